/*
 * Turns text files into outlet values and a module's items back into files. A request enters
 * CallBack, lights "processing" and posts idRun; the queue brings idRun back to the same CallBack,
 * which calls the virtual doProceed. The save module derives from the open module, so it inherits
 * that whole path and changes only the controls, the settings and the run itself. Each run copies
 * its inputs under the edit guard, does the file work without it, and ends in Done.
 */
#include "modules/utility/pgTextFiles.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/modules/uModuleOutside.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

const char* const AllFilesFilter = "All files (*.*)| *.*";

// The field is registered without a callback: its value is set or read by a run, so a change to it
// starts nothing.
TuFader* AddTextField(TuModule& M, const char* ACaption, bool AIn, bool AOut) {
    TuFader* f = TuFader::CreateTextField<TuOpFader>(&M, ACaption, "", 0, 0);
    f->AllowZeroLenAsInput = LongBoolTrue;
    f->EVT->MinMaxNoLimit = LongBoolTrue; // every UTF-16 code unit passes
    M.registerControlNoCallBack(f, AIn, AOut, true);
    return f;
}

TuButton* AddButton(TuModule& M, const char* ACaption) {
    TuButton* b = TuButton::CreateButton<TuOpButton>(&M, ACaption, 0, 0, false);
    b->SetFlowType(TRIGGER);
    M.registerControlNoCallBack(b, true, false, true);
    return b;
}

} // namespace

// The text travels as a TEXT event through SetEVTValue rather than as typed input, which is what
// keeps its line breaks.
void SetWholeText(TuFader* F, const std::string& S) {
    TEVT v(nullptr, 1);
    v.FlowType = TEXT;
    v.SetText(S);
    F->SetEVTValue(&v);
}

std::vector<std::string> ReadTextFileLines(const std::string& Path, int64_t AMaxBytes) {
    std::vector<std::string> lines;
    if (!uFileLoadLines(Path, lines, AMaxBytes)) {
        // errno must be read straight after the failed load, before another call can change it;
        // EFBIG is what tells a file over the limit from one that cannot be read.
        if (errno == EFBIG)
            throw std::runtime_error("the file is larger than the read limit (" + std::to_string(AMaxBytes) +
                                     " bytes) : " + Path);
        throw std::runtime_error("the file cannot be read : " + Path);
    }
    return lines;
}

void WriteTextFileLines(const std::string& Path, const std::vector<std::string>& Lines, bool AFinalBreak) {
    // The whole content is built in memory first, so the replacement happens in one step. Lines
    // {"a", "b"} give the mark, then "a\nb", and a last "\n" only with AFinalBreak. With no lines
    // the file holds just the three bytes of the mark.
    std::string bytes = "\xEF\xBB\xBF";
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i) bytes += '\n';
        bytes += Lines[i];
    }
    if (AFinalBreak && !Lines.empty()) bytes += '\n';
    uFileReplaceAtomically(Path, bytes);
}

// ---- Open text file ----

void TpgFile_Open_Text_File::CreateControls() {
    SetBackColor(Palette(clTextModuleColor));
    DontNeedProcess = true;
    SavedInPreset = LongBoolFalse;
    FileName = TuFader::CreateFileName<TuOpFader>(this, "file name", "", AllFilesFilter, 0, 0, "");
    FileName->AllowZeroLenAsInput = LongBoolTrue;
    FileName->EVT->MinMaxNoLimit = LongBoolTrue;
    registerControlDirectCallBack(FileName, true, false, true);
    // The name shares idProceed with "reload": a new name opens its file at once, and "reload"
    // reads the same name again.
    FileName->CallBackID = idProceed;
    commaText = AddTextField(*this, "comma text", false, true);
    SetSeparator(commaText, true, "output");
    StringOut = AddTextField(*this, "string", false, true);
    reload = AddButton(*this, "reload");
    SetSeparator(reload, true, "");
    // AddButton registers without a callback, so both buttons need this step before their
    // CallBackID can bring a press to CallBack.
    SetDirectCallBack(*this, reload);
    reload->CallBackID = idProceed;
    clear = AddButton(*this, "clear");
    SetDirectCallBack(*this, clear);
    clear->CallBackID = idClear;
    processing = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "processing", 0, 0);
    // The light belongs to a run in progress, so its state has no place in a saved patch.
    processing->DontNeedSave = LongBoolTrue;
    registerControlNoCallBack(processing, false, true, true);
}

void TpgFile_Open_Text_File::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineIntegerValue(t, &ReadLimitMiB, "read limit", 1, 2047, "MiB", float(DefaultTextReadLimitMiB));
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(t, &AllowAnyPath, "allow any path");
}

// Messages with a non-zero LParam, and ids not handled here, go to the base class. idProceed only
// posts, so the calling thread does not wait for the disk; idRun is the posted message coming
// back.
void TpgFile_Open_Text_File::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    } else if (WParam == idClear) {
        doClear();
    } else if (WParam == idProceed) {
        // "processing" is the last control made in CreateControls, so a request arriving before
        // that finds it null.
        if (processing) {
            processing->SetValue(1, false);
            processing->Flash();
        }
        TuMessagesHandler* h = MessagesHandler(qtAsync);
        // Without an asynchronous queue no run will follow, so Done puts the light out here
        // instead of leaving it on.
        if (h)
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idRun, 0, 0);
        else
            Done();
    } else if (WParam == idRun) {
        doProceed();
    } else {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgFile_Open_Text_File::Done() {
    if (processing) processing->SetValue(0, false);
}

void TpgFile_Open_Text_File::doProceed() {
    try {
        reload->SetValue(0, false);
        std::string text;
        {
            // The guard covers only the copy of the name. It ends with this block, before the slow
            // file access, so edits of the module do not wait for the disk.
            TModuleEditGuard g(this);
            text = FileName->EVT->GetText();
        }
        const std::string path = ModuleFilePath(*this, uFileRelativeToAbsolute(text), AllowAnyPath != 0);
        // An empty path means the name was refused. Then, as with a file not found or a failed
        // read, the outlets keep their former values.
        if (!path.empty()) {
            if (!uFileExists(path)) {
                TraceErrorModule("file not found", "file : " + path);
            } else {
                // The limit is in MiB and the shift makes it bytes: 16 becomes 16 << 20 =
                // 16777216. A value below 1 counts as 1.
                const std::vector<std::string> lines =
                    ReadTextFileLines(path, int64_t(std::max(1, ReadLimitMiB)) << 20);
                std::string joined;
                for (size_t i = 0; i < lines.size(); ++i)
                    joined += (i ? "\n" : "") + lines[i];
                // The comma text is set before the string, so whatever follows the first outlet
                // runs while the second still has its old value.
                SetWholeText(commaText, JoinCommaText(lines, true));
                SetWholeText(StringOut, joined);
            }
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("TpgFile_Open_Text_File.doProceed", e);
    }
    Done();
}

void TpgFile_Open_Text_File::doClear() {
    SetWholeText(commaText, "");
    SetWholeText(StringOut, "");
}

// ---- Save text file ----

void TpgFile_Save_Text_File::CreateControls() {
    // The open module's controls are built first and then turned round: "comma text" becomes an
    // inlet and "reload" becomes "save". The "string" and "clear" controls are hidden but still
    // exist, so inherited code that uses their pointers keeps working.
    TpgFile_Open_Text_File::CreateControls();
    // A new name does nothing by itself: "save" writes.
    FileName->CallBackID = -1;
    SetTerm(commaText, true, false, true);
    SetSeparator(commaText, true, "input");
    for (TuFader* f : {static_cast<TuFader*>(StringOut), static_cast<TuFader*>(clear)}) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    reload->SetCaption("save");
}

void TpgFile_Save_Text_File::CreateSettings() {
    // Calls TuModule directly, passing over the open module's settings, because a "read limit" has
    // no use when writing.
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(t, &AllowAnyPath, "allow any path");
}

void TpgFile_Save_Text_File::doProceed() {
    try {
        reload->SetValue(0, false);
        std::string text, items;
        {
            // Name and items are copied under one guard, so the pair written belongs together even
            // if an edit follows at once.
            TModuleEditGuard g(this);
            text = FileName->EVT->GetText();
            items = commaText->EVT->GetText();
        }
        const std::string path =
            ModuleFilePath(*this, uFileRelativeToAbsolute(text), AllowAnyPath != 0, true);
        // Split with the same second argument that the open module gives JoinCommaText, so items
        // read there come back as the same lines. No final LF is added.
        if (!path.empty()) WriteTextFileLines(path, SplitCommaText(items, true), false);
    } catch (const std::exception& e) {
        TraceExceptionProc("TpgFile_Save_Text_File.doProceed", e);
    }
    Done();
}

void TextFileKinds(std::vector<TModuleKind>& Out) {
    // The number identifies the type: PatchFileUsesModuleType looks for it on the "ID" lines of
    // patch files, so a changed number no longer matches the patches that use the module.
    Out.push_back(
        MakeKind<TpgFile_Open_Text_File>({688, "TpgFile_Open_Text_File", "Open text File", "Texts"}));
    Out.push_back(
        MakeKind<TpgFile_Save_Text_File>({771, "TpgFile_Save_Text_File", "Save Text File", "Texts"}));
}

} // namespace tarvo
