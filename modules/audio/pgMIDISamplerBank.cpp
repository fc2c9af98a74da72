// The MIDI sampler's bank: its layout in ini sections (bank files, module
// data, presets), loading, clearing, cleaning, comma texts, and the export
// of a bank file's samples.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/files/uStoredPaths.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/papgDrawMidiSampler.h"
#include "modules/audio/pgMIDISampler.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// SaveBank, BankCount, BuildBank, LoadPreset and the export take their element section names from
// here, so they must keep agreeing on it. "BANK" with i = 3 gives "BANKSAMP3"; numbering starts at
// 0.
std::string ElementSection(const std::string& nam, int32_t i) {
    return nam + "SAMP" + std::to_string(i);
}

// The elements a bank section names: its count, bounded by the element
// sections that are there.
int32_t BankCount(TuMemIniFile& AIniFile, const std::string& nam) {
    // A section without NBELEMENTS reads as 0, which makes an empty bank rather than an error.
    const int64_t n = AIniFile.ReadInteger(nam, "NBELEMENTS", int64_t(0));
    int32_t e = 0;
    // Stops at the first gap: a count of 5 with sections 0, 1 and 3 present gives 2. A huge count
    // in a damaged file therefore costs no more than the sections really there.
    while (e < n && e < 100000 && AIniFile.SectionExists(ElementSection(nam, e)))
        ++e;
    return e;
}

// The trailing slash is kept: "/kits/a.ini" gives "/kits/", and a name without a slash gives an
// empty string.
std::string FolderOf(const std::string& AFileName) {
    const size_t p = AFileName.find_last_of('/');
    return p == std::string::npos ? std::string() : AFileName.substr(0, p + 1);
}

} // namespace

// The count is written along with one section per element, because BankCount needs both to find an
// element again.
void TpgAudio_Sampler_MIDI::SaveBank(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteInteger(nam, "NBELEMENTS", int64_t(SamplersList.size()));
    for (size_t i = 0; i < SamplersList.size(); ++i)
        SamplersList[i]->SaveData(AIniFile, ElementSection(nam, int32_t(i)));
}

// Returns raw pointers that the caller must hand to SwapBank. SamplersList is not touched here, so
// the old bank stays in place while the new one is built.
std::vector<TMIDI_Sampler_Element*> TpgAudio_Sampler_MIDI::BuildBank(TuMemIniFile& AIniFile,
                                                                     const std::string& nam) {
    std::vector<TMIDI_Sampler_Element*> out;
    const int32_t E = BankCount(AIniFile, nam);
    try {
        for (int32_t i = 0; i < E; ++i) {
            // The element starts with an empty file and zero ranges, and LoadData fills it in. It
            // is in the list before LoadData runs, so a throw there does not lose the pointer.
            out.push_back(MakeElement("", 0, 0, 0, 0));
            out.back()->LoadData(AIniFile, ElementSection(nam, i));
        }
    } catch (const std::exception& X) {
        // What was built stays.
        TraceExceptionProc("TpgAudio_Sampler_MIDI.LoadBank", X);
    }
    return out;
}

// Every change of the whole bank passes through here. ANew is taken by value: after the swap it
// holds the old elements, which this function then frees.
void TpgAudio_Sampler_MIDI::SwapBank(std::vector<TMIDI_Sampler_Element*> ANew) {
    {
        // The list and the voices change under one lock, so a holder of LoadBankLocker never sees
        // the new list with voices still attached to old elements.
        std::lock_guard<std::recursive_mutex> lock(LoadBankLocker);
        SamplersList.swap(ANew);
        // The voices played the old elements: idle and detached, they stay for the next notes.
        for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList)
            v->Detach();
    }
    // The panel syncs to the new list while the old elements still exist; freeing them first could
    // leave it pointing at deleted ones. Both steps run after the lock is released, which keeps it
    // short.
    if (MIDISamplerPanel) MIDISamplerPanel->SyncElements();
    FreeElements(ANew);
    TopUpVoices();
}

void TpgAudio_Sampler_MIDI::LoadBank(TuMemIniFile& AIniFile, const std::string& nam) {
    SwapBank(BuildBank(AIniFile, nam));
}

// Returns false only when the person declines. An empty bank is cleared without asking, and the
// question's default button is No.
bool TpgAudio_Sampler_MIDI::ClearBank(bool ANoPrompt) {
    if (!ANoPrompt && !SamplersList.empty() &&
        UiDialogs::MessageDlg(tarvo::Translate("cmd_clear_bank") + " ?", TMsgDlgType::mtConfirmation, mbYesNo,
                              int32_t(TMsgDlgBtn::mbNo)) != mrYes)
        return false;
    SwapBank({});
    // An empty name also resets the captions, so the sampler's panel reads "MIDI Sampler" again.
    doSetFileName("");
    return true;
}

void TpgAudio_Sampler_MIDI::CleanBank() {
    if (UiDialogs::MessageDlg(tarvo::Translate("cmd_clean_bank") + " ? ", TMsgDlgType::mtConfirmation,
                              mbYesNo) != mrYes)
        return;
    {
        // The lists reload their files: no voice may read them meanwhile.
        std::lock_guard<std::recursive_mutex> lock(LoadBankLocker);
        for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList)
            v->Detach();
    }
    // The question was asked once for the whole bank, hence the variant without a prompt for each
    // list. Elements without a list are skipped.
    for (TMIDI_Sampler_Element* e : SamplersList)
        if (e->FilesList) e->FilesList->cleanNoPrompt();
}

bool TpgAudio_Sampler_MIDI::TakesDroppedFile(const std::string& AFileName) const {
    return uFileIsSamplerBank(AFileName);
}

// The consent comes first: if it is refused, OpenName is not called and the current bank stays.
bool TpgAudio_Sampler_MIDI::OpenDroppedFile(const std::string& AFileName) {
    return ConsentToFileFolder(AFileName) && OpenName(AFileName);
}

// The current bank stays untouched until the new one is fully built, so a missing or unreadable
// file returns false and changes no sample. Once the ini is open the result is true, even if an
// exception ended the build early; the bank then holds the elements built so far.
bool TpgAudio_Sampler_MIDI::OpenName(const std::string& AFilename, bool AFromInlet) {
    std::string name = uFileRelativeToAbsolute(AFilename);
    if (AFromInlet) {
        // A name from a wire: only a bank inside the allowed folders, or one whose folder the person allows.
        name = ModuleFilePath(*this, AFilename, false);
        if (name.empty()) return false;
    }
    if (!uFileExists(name)) {
        // A name from a wire is never searched for with a dialog.
        if (AFromInlet || !LocateDocumentFile(name, this) || !uFileExists(name)) {
            // The message shows the name as it was given, since name may have been changed by
            // then.
            TraceError(tarvo::Translate("error_file_not_found") + " " + AFilename, true);
            return false;
        }
    }
    TarvoSettings.LastBankPath = FolderOf(name);
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(name, false);
    if (!ini) return false;
    std::vector<TMIDI_Sampler_Element*> bank;
    try {
        bank = BuildBank(*ini, "BANK");
    } catch (const std::exception& X) {
        TraceExceptionProc("TpgAudio_Sampler_MIDI.OpenName", X);
    }
    // Outside the try block, so the ini is finished with whether or not the build threw.
    FinalLoadData(ini, false);
    SwapBank(std::move(bank));
    doSetFileName(name);
    return true;
}

bool TpgAudio_Sampler_MIDI::SaveName(const std::string& AFilename) {
    // Without a name the dialog takes over and calls back with the chosen one. SaveAs never passes
    // an empty name, so the two cannot call each other endlessly. This outer call returns false
    // whatever the dialog led to.
    if (AFilename.empty()) {
        SaveAs();
        return false;
    }
    const std::string name = uFileRelativeToAbsolute(AFilename);
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(name, false);
    if (!ini) return false;
    try {
        SaveBank(*ini, "BANK");
    } catch (const std::exception& X) {
        TraceExceptionProc("TpgAudio_Sampler_MIDI.SaveName", X);
    }
    const bool ok = FinalSaveData(std::move(ini), name, false);
    doSetFileName(name);
    return ok;
}

void TpgAudio_Sampler_MIDI::Open() {
    std::vector<std::string> files;
    if (UiDialogs::OpenPanel("", TarvoSettings.LastBankPath, "", SamplerBankFilter, false, files) &&
        !files.empty())
        OpenName(files[0]);
}

void TpgAudio_Sampler_MIDI::SaveAs() {
    // The dialog starts from the bare bank name, as FBankName holds neither folder nor extension.
    std::string name = FBankName;
    if (UiDialogs::SavePanel("", TarvoSettings.LastBankPath, SamplerBankFilter, "samplerbank", name) &&
        !name.empty()) {
        TarvoSettings.LastBankPath = FolderOf(name);
        SaveName(name);
    }
}

// "/kits/Drums.samplerbank" becomes "Drums"; the full path is not kept in FBankName.
void TpgAudio_Sampler_MIDI::doSetFileName(const std::string& AFilename) {
    FBankName = uFileRemoveExt(uFileExtractName(AFilename));
    if (TuOscilloscopePanel* p = DisplayPanel()) p->SetCaption(FBankName);
    if (MIDISamplerPanel) MIDISamplerPanel->SetCaption(FBankName.empty() ? "MIDI Sampler" : FBankName);
}

std::string TpgAudio_Sampler_MIDI::BankName() const {
    return FBankName;
}

void TpgAudio_Sampler_MIDI::SetCommaText(const std::string& ACommaText) {
    const std::string text = TrimControls(ACommaText);
    // Blank text leaves the current bank as it is; it does not clear it.
    if (text.empty()) return;
    try {
        const std::vector<std::string> items = SplitCommaText(text, true);
        std::vector<TMIDI_Sampler_Element*> bank;
        // Items go on successive notes from 36 up, each on a single note at velocities 0 to 127:
        // "a.wav,b.wav" puts a.wav on 36 and b.wav on 37. The bound takes at most 92 items, the
        // last on 127, and ignores the rest.
        for (size_t i = 0; i < items.size() && 36 + i <= 127; ++i) {
            std::string f = items[i];
            LocateDocumentFile(f, this);
            bank.push_back(MakeElement(f, uint8_t(36 + i), uint8_t(36 + i), 0, 127));
        }
        SwapBank(std::move(bank));
        doSetFileName("");
    } catch (const std::exception& X) {
        TraceExceptionProc("TpgAudio_Sampler_MIDI.SetCommaText", X);
    }
}

// The sums are combined by XOR, so the order of the elements does not matter: sums 304 and 305
// give 1 either way round. An empty bank gives 0, and the modulo keeps the result within 0 to
// 2147483646.
int32_t TpgAudio_Sampler_MIDI::GetBankCRC() {
    int64_t a = 0;
    for (TMIDI_Sampler_Element* e : SamplersList) {
        const TRangeBytes r = e->Range();
        a ^= e->UID() + int64_t(e->LongFileName->EVT->getCRC()) + r.NoteMin + r.NoteMax + r.VeloMin +
             r.VeloMax;
    }
    return int32_t(std::llabs(a) % 2147483647);
}

void TpgAudio_Sampler_MIDI::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    SaveBank(AIniFile, nam);
}

void TpgAudio_Sampler_MIDI::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The base class goes first because the gain and polyphony values read below come from the
    // controls it restores.
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    LoadBank(AIniFile, nam);
    CoeffGain = ElementGainFactor(Gain->EVT->GetValue());
    // Rounded and held to at least one voice: 0.4 rounds to 0 and becomes 1.
    PolyValueInteger = std::max(1, int32_t(std::nearbyint(polyphony->EVT->GetValue())));
    // LoadBank already topped up the voices, but with the polyphony from before this load, so it
    // is done again with the new value.
    TopUpVoices();
}

void TpgAudio_Sampler_MIDI::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    // LoadPreset compares this number with the current bank's to skip a needless reload.
    AIniFile.WriteInteger(context, "CRC", int64_t(GetBankCRC()));
    AIniFile.WriteString(context, "FNAME", FBankName);
    SaveBank(AIniFile, context);
}

void TpgAudio_Sampler_MIDI::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                       float /*AFadeTime*/, int32_t /*AScope*/, int32_t /*AShape*/) {
    // A preset without a CRC carries no bank, so the current one stays.
    if (!AIniFile.ValueExists(context, "CRC")) return;
    // The same bank is already loaded: skipping the swap leaves the sounding voices attached.
    if (AIniFile.ReadInteger(context, "CRC", int64_t(0)) == GetBankCRC()) return;
    // The preset's own copy: the caller's ini is not kept past this call.
    auto copy = std::make_shared<TuMemIniFile>("");
    const int32_t E = BankCount(AIniFile, context);
    auto copySection = [&](const std::string& S) {
        TStringList keys;
        AIniFile.ReadSection(S, keys);
        for (const std::string& k : keys)
            copy->WriteString(S, k, AIniFile.ReadString(S, k, ""));
    };
    // The context section holds NBELEMENTS, CRC and FNAME, so BankCount and LoadPendingPreset can
    // work on the copy alone.
    copySection(context);
    for (int32_t i = 0; i < E; ++i)
        copySection(ElementSection(context, i));
    {
        std::lock_guard<std::mutex> lock(FPendingLock);
        // A newer preset replaces one still waiting, so only the latest gets loaded.
        FPendingPreset = std::move(copy);
        FPendingContext = context;
    }
    if (IsMainThread()) return LoadPendingPreset();
    // Never waited for from here: the caller may hold locks the main thread needs.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idMSLoadPendingPreset, 0, 0);
}

void TpgAudio_Sampler_MIDI::LoadPendingPreset() {
    std::shared_ptr<TuMemIniFile> ini;
    std::string context;
    {
        std::lock_guard<std::mutex> lock(FPendingLock);
        ini.swap(FPendingPreset);
        context = FPendingContext;
    }
    // With two presets posted before the main thread gets here, the first message loads the later
    // preset and the second finds nothing.
    if (!ini) return;
    const std::string name = ini->ReadString(context, "FNAME", "");
    LoadBank(*ini, context);
    FBankName = name;
    if (TuOscilloscopePanel* p = DisplayPanel()) p->SetCaption(name);
}

// ---- export of a bank file's samples ----

void ExportSamplerBankSamples(const std::string& ABank, const std::string& ADir) {
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(ABank, false);
    if (!ini) return;
    try {
        const int32_t E = BankCount(*ini, "BANK");
        std::string dir = ADir;
        // The slash lets the file name be appended directly. An empty folder stays empty, since
        // adding a slash would point at the root.
        if (!dir.empty() && dir.back() != '/') dir += '/';
        for (int32_t i = 0; i < E; ++i) {
            const std::string S = ElementSection("BANK", i);
            // The element's sample list as its list box stores it.
            const int64_t F = ini->ReadStoredCount(S, "CNTDISPLAY");
            for (int64_t j = 0; j < F; ++j) {
                std::string f = uFileFromStoredForm(ini->ReadString(S, "IDISPLAY_" + std::to_string(j), ""), ABank);
                if (f.empty()) continue;
                LocateDocumentFile(f, nullptr);
                // By its file name only: a bank names no place inside the export.
                const std::string base = uFileExtractName(f);
                if (base.empty() || base == "." || base == "..") continue;
                const std::string target = dir + base;
                // The first file of a given name wins: with /a/kick.wav and /b/kick.wav only the
                // first is copied, and files already in the folder are not overwritten.
                if (uFileExists(target) || !uFileExists(f)) continue;
                // Made only when there is a file to copy, so a bank without usable samples creates
                // no folder.
                uFileForceDir(dir);
                if (f != target) uFileCopy(f, target, true);
            }
        }
    } catch (const std::exception& X) {
        TraceExceptionProc("ExportSamplerBankSamples", X);
    }
    FinalLoadData(ini, false);
}

// ---- registration ----

void MIDISamplerKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgAudio_Sampler_MIDI>({406, "TpgAudio_Sampler_MIDI", "MIDI Sampler", "Audio Sources"}));
}

void RegisterMIDISamplerModules(TModuleTypeTable& Table) {
    std::vector<TModuleKind> k;
    MIDISamplerKinds(k);
    ExportSamplerBankSamplesHook() = ExportSamplerBankSamples;
    // A dropped bank opens in the new sampler.
    RegisterKindsTakingFiles(Table, std::move(k), [](TuModule* m, const std::string& f) {
        // The cast gives null for another kind of module, which then ignores the file.
        if (auto* s = dynamic_cast<TpgAudio_Sampler_MIDI*>(m)) s->OpenName(f);
    });
}

} // namespace tarvo
