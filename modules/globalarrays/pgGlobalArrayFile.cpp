// The save and load module of global-array value files. A job runs in a
// thread of its own; it keeps copies of what it needs of the module and
// reaches every array through the registry, calling its owner under the
// array's lock so that an owner destroyed meanwhile is skipped, never touched.
#include <chrono>
#include <thread>

#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/modules/uModuleOutside.h"
#include "modules/globalarrays/pgGlobalArrayClients.h"
#include "modules/globalarrays/uGlobalArrayLists.h"
#include "modules/operators/pgTerminalBuilder.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// Handled in the same switch as the button ids, so its value must differ from theirs.
constexpr intptr_t idGAJobDone = 0xC210;

// The folder the data-file dialogs opened last (main thread).
std::string& LastDataFileDir() {
    static std::string dir;
    return dir;
}

// Filled by StartJob before the thread starts, so that edits of lists, mask or fade time during a
// job don't affect it. The busy flag is shared and not borrowed: the thread can still clear it
// when the module is gone.
struct TJob {
    bool save = false;
    std::string path;
    std::string filter, reject, isolate;
    std::vector<float> defaultMask;
    float fadeMs = 0;
    bool silent = false;
    std::shared_ptr<std::atomic<bool>> busy;
    TuComponent* module = nullptr; // only as the target of the posted end message
};

TuButton* PushButton(TuModule& M, const char* ACaption, intptr_t AId) {
    TuButton* b = Button(M, ACaption);
    b->SetFlowType(TRIGGER);
    M.registerControl(b, true, false, true);
    b->CallBackID = AId;
    return b;
}

// Stops the job's thread for a moment; it serves the "WAIT" entries, with which a list can spread
// its work over time.
void Wait() {
    std::this_thread::sleep_for(std::chrono::milliseconds(GlobalArrayListWaitMs));
}

// The owner of the array name leads to, under that array's lock; nothing when not registered.
template <class F> void WithOwner(const std::string& name, F&& f) {
    // The array may vanish between this lookup and the lock, hence the second test on the record.
    // An owner of another type, or none, is skipped without a message. The action runs with the
    // lock held, and SavePreset and LoadPresetIsolated take it once more, so the lock has to allow
    // nesting in one thread.
    int32_t cache = globalArrayFind(name, globalArrayHash(name), true);
    if (cache < 0) return;
    TGlobalArrayLock l(name, globalArrayHash(name), cache);
    if (!l.Record()) return;
    if (auto* o = dynamic_cast<TpgGlobal_Array_Data*>(l.Record()->notifyModule.load())) f(*o);
}

void InfoLine(const std::string& key, const std::string& path) {
    TraceToPanel(Translate(key) + " : " + uFileExtractName(path), false, tmTraceOnly);
}

void RunJob(const TJob& J) {
    std::vector<std::string> list, reject, isolate;
    try {
        list = globalArrayExpandListText(nullptr, J.filter);
        reject = globalArrayExpandListText(nullptr, J.reject);
        if (J.save) {
            std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(J.path, false);
            if (ini) {
                for (const std::string& raw : list) {
                    // Brings the entry into the form SetGlobalVariableName gives to names, upper
                    // case and trimmed, so that "level" in a list finds LEVEL.
                    const std::string n = UpperCaseASCII(TrimControls(raw));
                    // The word is reserved: an array with exactly this name can't be reached
                    // through a list.
                    if (n == "WAIT") {
                        Wait();
                        continue;
                    }
                    if (n.empty() || !globalArrayIsNotInList(n, reject)) continue;
                    WithOwner(n, [&](TpgGlobal_Array_Data& o) { o.SavePreset(*ini, o.FName, 0); });
                }
                // The file is handed over for good here, and the line in the trace appears when
                // the final step reports success and the module isn't silent.
                if (FinalSaveData(std::move(ini), "GlobalArraySaveFile", false) && !J.silent)
                    InfoLine("trace_saved", J.path);
            }
        } else {
            isolate = globalArrayExpandListText(nullptr, J.isolate);
            std::unique_ptr<TuMemIniFile> ini = InitLoadData(J.path, false);
            // One mask serves all rounds, so each array must refill it, from its isolate array or
            // from the default, before it is used. Otherwise the mask of the previous array would
            // apply.
            TEVT mask(nullptr, 1);
            for (size_t i = 0; ini && i < list.size(); ++i) {
                const std::string n = UpperCaseASCII(TrimControls(list[i]));
                if (n == "WAIT") {
                    Wait();
                    continue;
                }
                if (n.empty() || !globalArrayIsNotInList(n, reject)) continue;
                // Tested before the isolate lookup, so an array that isn't registered causes no
                // messages about its mask.
                if (globalArrayFind(n, globalArrayHash(n), true) < 0) continue;
                bool found = false;
                // Filter and isolate lists are paired by position, and skipped entries count as
                // well: with the filter A, WAIT, B and the isolate list X, Y, Z, array B gets Z.
                if (i < isolate.size()) {
                    const std::string iso = UpperCaseASCII(TrimControls(isolate[i]));
                    // The mask is copied and this array's lock released before the target's lock
                    // is taken below, so this code doesn't hold the two together.
                    WithOwner(iso, [&](TpgGlobal_Array_Data& o) {
                        o.theInOutFader->EVT->copyto(mask);
                        found = true;
                    });
                    if (!found) TraceError("isolate GA not found : " + iso, true);
                } else if (!isolate.empty()) {
                    TraceWarning("isolate GA not found for GA: " + n + "\\ndefault inlet is used");
                }
                // Reached with no isolate list, with one that is too short, or when the named
                // isolate array has no owner; the values copied from the module's inlet then
                // decide.
                if (!found) {
                    mask.setLen(int32_t(J.defaultMask.size()));
                    for (size_t k = 0; k < J.defaultMask.size(); ++k)
                        mask.Pvalue[k] = J.defaultMask[k];
                }
                WithOwner(n, [&](TpgGlobal_Array_Data& o) {
                    o.LoadPresetIsolated(*ini, o.FName, J.fadeMs, 0, 0, &mask);
                });
            }
            if (ini) {
                FinalLoadData(ini, false);
                if (!J.silent) InfoLine("trace_loaded", J.path);
            }
        }
    } catch (const std::exception& e) {
        // An exception must not leave the thread function, since that would end the program.
        // Caught here, it also lets StartJob's thread go on to clear the busy flag.
        TraceExceptionProc(J.save ? "GlobalArraySaveJob" : "GlobalArrayLoadJob", e);
    }
}

} // namespace

TpgGlobal_Array_Save_Load_File::~TpgGlobal_Array_Save_Load_File() = default;

void TpgGlobal_Array_Save_Load_File::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = LongBoolTrue;
    SaveBtn = PushButton(*this, "save to file", idGASaveDialog);
    SetSeparator(SaveBtn, true, "");
    LoadBtn = PushButton(*this, "load from file", idGALoadDialog);
    FileExtension = TuFader::CreateTextField(this, "file extension", "global-array", 0, 0);
    registerControlNoCallBack(FileExtension, true, false, true);
    SaveDirectBtn = PushButton(*this, "save to file direct", idGASaveDirect);
    SetSeparator(SaveDirectBtn, true, "");
    LoadDirectBtn = PushButton(*this, "load from file direct", idGALoadDirect);
    filename = TuFader::CreateTextField(this, "filename", "", 0, 0);
    filename->EVT->FlowType = FILENAME;
    registerControl(filename, true, true, true);
    // Shows that a job is running: StartJob lights it and the job's end message puts it out.
    processing = TriggerLed(*this, "processing");
    registerControlNoCallBack(processing, false, true, true);
    processing->DontNeedSave = LongBoolTrue;
    isolateOnLoad =
        TArrTerm(*this, ArrayField(*this, "isolate on load", "%.0f"), true, false).Unbounded().Sep();
    FadeDuration = TArrTerm(*this, FloatSlider(*this, "fade duration", "%.2f", "s"), true, false, false)
                       .Range(0, 180)
                       .Sep("loading fade time");
}

void TpgGlobal_Array_Save_Load_File::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "list to save or load", 0);
    AddLineCommaText(t, &FilterList, "filter list", 120, true);
    AddLineCaption(t, "list to reject", 0);
    AddLineCommaText(t, &RejectList, "reject list", 120, true);
    AddLineCaption(t, "list of isolate GA", 0);
    AddLineCommaText(t, &IsolateList, "isolate list", 120, true);
    AddLineCaption(t, "edition", 0);
    AddLineLongBool(t, &SilentEdit, "silent edit");
    SetLastSettingInOutletMode(siomNone);
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(t, &AllowAnyPath, "allow any path");
}

bool TpgGlobal_Array_Save_Load_File::PathAllowed(const std::string& APath) {
    // The setting alone isn't enough, OutsideGranted has to agree. Otherwise the decision falls to
    // the consent for the file's folder, and a refusal is reported with the path.
    if (AllowAnyPath && OutsideGranted(*this)) return true;
    if (ConsentToFileFolder(APath, TFileFrom::Patch)) return true;
    TraceError("the global-array file is outside the allowed folders : " + APath, true);
    return false;
}

namespace {

// The caller must already have claimed the busy flag passed in. True means that the job was
// started; errors while it runs go to the trace and not to the caller.
bool StartJob(TpgGlobal_Array_Save_Load_File& M, bool ASave, const std::string& APath,
              std::shared_ptr<std::atomic<bool>> ABusy) {
    TJob j;
    j.save = ASave;
    j.path = APath;
    j.filter = M.FilterList;
    j.reject = M.RejectList;
    j.isolate = M.IsolateList;
    const TEVT& m = *M.isolateOnLoad->EVT;
    for (int32_t i = 0; i < m.Flen; ++i)
        j.defaultMask.push_back(m.Pvalue[i]);
    // The slider is in seconds, the job counts in milliseconds: 2.5 becomes 2500.
    j.fadeMs = M.FadeDuration->EVT->GetValue() * 1000.0f;
    j.silent = M.SilentEdit != 0;
    j.busy = std::move(ABusy);
    j.module = &M;
    // Lit before the thread starts; done afterwards, the end message of a short job could come
    // first and the light would stay on.
    M.processing->SetValueNoCallBack(1);
    std::thread([j] {
        RunJob(j);
        // Runs after a failed job too, because RunJob catches standard exceptions; with the flag
        // still set, every later save or load would be turned away.
        j.busy->store(false);
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(j.module, j.module, MakeCallBack<&TuComponent::CallBack>(j.module), MsgControl,
                            idGAJobDone, 0, 0);
    }).detach();
    return true;
}

} // namespace

bool TpgGlobal_Array_Save_Load_File::GlobalArraySaveFile(const std::string& APath) {
    if (FBusy->load()) {
        TraceWarning("Global-Array-Save-Load-File busy : save aborted");
        return false;
    }
    if (APath.empty()) {
        TraceWarning("Filename empty in Save Global-Array-Save-Load-File");
        return false;
    }
    const std::string path = CommandAbsolutePath(APath);
    if (std::string why; !DocumentMayWrite(path, AllowAnyPath && OutsideGranted(*this), why)) {
        TraceError("the global-array file may not be written : " + why, true);
        return false;
    }
    // The first test merely ends early. This exchange makes the claim, and of two callers at once
    // one alone sees false. It comes last because a return after it without a started job would
    // leave the flag set.
    if (FBusy->exchange(true)) {
        TraceWarning("Global-Array-Save-Load-File busy : save aborted");
        return false;
    }
    return StartJob(*this, true, path, FBusy);
}

bool TpgGlobal_Array_Save_Load_File::GlobalArrayLoadFile(const std::string& APath) {
    if (FBusy->load()) {
        TraceWarning("Global-Array-Save-Load-File busy : load aborted");
        return false;
    }
    std::string path = APath.empty() ? std::string() : CommandAbsolutePath(APath);
    // A path that doesn't lead to a file is given to the search, which may replace it; the
    // existence test is then made again on the result.
    if (!path.empty() && !uFileExists(path)) LocateDocumentFile(path, nullptr);
    if (path.empty() || !uFileExists(path)) {
        TraceError(tarvo::Translate("error_ga_save_load_file_not_found") + "/n" + APath, true);
        return false;
    }
    // Asked after the search, so that the permission concerns the file that will really be opened.
    if (!PathAllowed(path)) return false;
    if (FBusy->exchange(true)) {
        TraceWarning("Global-Array-Save-Load-File busy : load aborted");
        return false;
    }
    return StartJob(*this, false, path, FBusy);
}

void TpgGlobal_Array_Save_Load_File::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // Cancelling the panel returns before anything changes. Otherwise folder and filename are kept
    // first and the job is started second, so the control shows the choice even if the job is
    // refused.
    const auto dialog = [&](bool save) {
        std::string ext = TrimControls(FileExtension->EVT->GetText());
        // An empty extension admits all files. With "global-array" the filter reads "file
        // (*.global-array)| *.global-array".
        if (ext.empty()) ext = "*";
        const std::string filter = "file (*." + ext + ")| *." + ext;
        const std::string current = filename->EVT->GetText();
        std::string chosen;
        if (save) {
            chosen = uFileExtractName(current);
            if (!UiDialogs::SavePanel("", LastDataFileDir(), filter, ext, chosen)) return;
        } else {
            std::vector<std::string> files;
            if (!UiDialogs::OpenPanel("", LastDataFileDir(), uFileExtractName(current), filter, false,
                                      files) ||
                files.empty())
                return;
            chosen = files[0];
        }
        LastDataFileDir() = uFileExtractDir(chosen);
        filename->EVT->SetText(chosen);
        filename->NeedUpdate = LongBoolTrue;
        if (save)
            GlobalArraySaveFile(chosen);
        else
            GlobalArrayLoadFile(chosen);
    };
    switch (WParam) {
    case idGASaveDialog:
        dialog(true);
        break;
    case idGALoadDialog:
        dialog(false);
        break;
    case idGASaveDirect:
        GlobalArraySaveFile(filename->EVT->GetText());
        break;
    case idGALoadDirect:
        GlobalArrayLoadFile(filename->EVT->GetText());
        break;
    case idGAJobDone:
        // Sent by the job through the main queue, so the light is switched there and not on the
        // job's thread.
        processing->SetValueNoCallBack(0);
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

void GlobalArrayFileKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgGlobal_Array_Save_Load_File>(Out, {759, "TpgGlobal_Array_Save_Load_File", "GA Save Load File", "Global Arrays"});
}

} // namespace tarvo
