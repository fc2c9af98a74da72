// The object file module: the tables of the objects whose names pass its
// filter saved into one file (one section each) and loaded back, with a
// dialog or straight from "filename". Its buttons report on the asynchronous
// queue, which runs the saves and loads; the "processing" led goes off on
// the main thread.
//
// "filename" may come from a wire: such a path is used only inside the
// user's document folders and the bundle unless "allow any path" is on
// (never in kiosk mode). A file is replaced through the save protocol (a
// temporary file renamed over it), and a file larger than the size setting
// is not read.
#include <algorithm>
#include <mutex>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/modules/uModuleOutside.h"
#include "modules/operators/pgTerminalBuilder.h"
#include "modules/utility/pgObject.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// Done posts this id to the module's own CallBack through the main queue, where it switches the
// "processing" led off. It shares one switch with the button ids 0xC200 to 0xC203, so it must
// differ from them.
enum : intptr_t { idDone = 0xC2FF };

std::mutex gFolderLock;
// Shared by the object file modules of the process: a folder confirmed in one module's dialog is
// where the next dialog starts, in whichever module. Empty until a first dialog is confirmed.
std::string gFolder;

// "/a/b/c.txt" gives "/a/b". A bare name gives an empty string, and so does a file directly under
// the root: "/c.txt" is cut at position 0.
std::string FolderOf(const std::string& APath) {
    const size_t p = APath.find_last_of('/');
    return p == std::string::npos ? std::string() : APath.substr(0, p);
}

// Every object that passes the filter, by id, in list order.
std::vector<uint64_t> ChosenObjects(const std::vector<std::string>& AFilters) {
    // Ids are collected instead of pointers because the list lock is released on return. An object
    // destroyed before its turn is then not found by WithObject and is skipped, where a kept
    // pointer would dangle.
    std::vector<uint64_t> ids;
    std::shared_lock g(ObjectListLock());
    for (TpgModule_Object* o : ObjectList())
        if (TpgModule_Object_Save_Load_File::NameMatchesFilter(o->FName, AFilters))
            ids.push_back(o->ObjectId);
    return ids;
}

bool ObjectsExist() {
    std::shared_lock g(ObjectListLock());
    return !ObjectList().empty();
}

} // namespace

std::string ObjectFileDialogFolder() {
    std::lock_guard g(gFolderLock);
    return gFolder;
}

void SetObjectFileDialogFolder(const std::string& AFolder) {
    std::lock_guard g(gFolderLock);
    gFolder = AFolder;
}

void TpgModule_Object_Save_Load_File::CreateControls() {
    SetBackColor(Palette(clInterfaceCtrlModuleColor));
    DontNeedProcess = true;
    const TCallBackProc async = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    const auto button = [&](const char* ACaption, intptr_t AId, bool ASep) {
        TArrTerm t(*this, Button(*this, ACaption), true, false);
        t.Id(AId);
        if (ASep) t.Sep();
        TuButton* b = static_cast<TuButton*>(t.Get());
        // The direct callback is emptied so that a press is reported through the asynchronous one:
        // dialogs and file work can take long and would hold up the thread that runs a direct
        // callback.
        b->DirectCallBackProc = {};
        b->AsyncCallBackProc = async;
        return b;
    };
    SaveBtn = button("save to file", idSave, true);
    LoadBtn = button("load from file", idLoad, false);
    FileExtension =
        TArrTerm(*this, TuFader::CreateTextField(this, "file extension", "module-object", 0, 0), true, false)
            .NoCallBack();
    SaveDirectBtn = button("save to file direct", idSaveDirect, true);
    LoadDirectBtn = button("load from file direct", idLoadDirect, false);
    filename = TArrTerm(
        *this, TuFader::CreateFileName(this, "filename", "module-object", "All files (*.*)| *.*", 0, 0, ""),
        true, true);
    processing = TriggerLed(*this, "processing");
    // The led shows work in progress. A stored lit state would come back with no save or load
    // running that could switch it off.
    TArrTerm(*this, processing, false, true).NoSave();
    isolateOnLoad = TArrTerm(*this, ArrayField(*this, "isolate on load", "%.0f"), true, false).Sep();
}

void TpgModule_Object_Save_Load_File::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "filter list", 0);
    AddLineCommaText(t, &FilterList, "filterlist", 60, false);
    AddLineCaption(t, "loading fade time", 0);
    // Entered in seconds, 0 to 180; doLoad multiplies it by 1000 for the object's loader.
    AddLineFloat(t, &FadeDuration, "fade duration", 0, "s", 0, 180, 0, "%.2f");
    AddLineCaption(t, "files", 0);
    // Names from the inlet stay inside the user's folders unless this is
    // on; kiosk mode never offers it.
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(t, &AllowAnyPath, "allow any path");
    AddLineIntegerValue(t, &MaxFileSizeMiB, "max file size", 1, 1024, "MiB", 16);
}

void TpgModule_Object_Save_Load_File::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                               intptr_t LParam) {
    // The ids below count as this module's commands only when LParam is 0; a message with another
    // LParam goes to the base class even if its WParam equals one of them.
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    try {
        switch (WParam) {
        case idSave:
            SaveWithDialog();
            break;
        case idLoad:
            LoadWithDialog();
            break;
        case idSaveDirect:
            // The text of "filename" is treated as coming from the inlet whatever put it there, a
            // dialog included, so the direct buttons go through AllowedPath.
            doSave(filename->EVT->GetText());
            break;
        case idLoadDirect:
            doLoad(filename->EVT->GetText());
            break;
        case idDone:
            processing->SetValue(0, false);
            break;
        default:
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "CallBack", E);
    }
}

// "syn,,Bass" becomes "SYN" and "BASS". Upper case is needed because object names are kept
// upper-cased and the comparison is exact. Empty items are dropped, since an empty prefix would
// match every name.
std::vector<std::string> TpgModule_Object_Save_Load_File::ParseFilterList() const {
    std::vector<std::string> out;
    for (const std::string& item : SplitCommaText(FilterList, true)) {
        std::string s = UpperCaseASCII(TrimControls(item));
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

// A filter is a prefix: "SYN" accepts "SYN" and "SYNTH1" but not "SY", as compare clamps to the
// shorter name and then finds the lengths unequal. Without filters every object passes.
bool TpgModule_Object_Save_Load_File::NameMatchesFilter(const std::string& Name,
                                                        const std::vector<std::string>& Filters) {
    if (Filters.empty()) return true;
    return std::any_of(Filters.begin(), Filters.end(),
                       [&](const std::string& f) { return Name.compare(0, f.size(), f) == 0; });
}

// With the extension "module-object" the result is "file (*.module-object)| *.module-object"; an
// empty extension gives "file (*.*)| *.*".
std::string TpgModule_Object_Save_Load_File::GetObjectFileFilter() const {
    std::string ext = FileExtension->EVT->GetText();
    if (ext.empty()) ext = "*";
    return "file (*." + ext + ")| *." + ext;
}

std::string TpgModule_Object_Save_Load_File::AllowedPath(const std::string& APath, bool AForWrite) const {
    return ModuleFilePath(*this, APath, AllowAnyPath != 0, AForWrite);
}

void TpgModule_Object_Save_Load_File::SaveWithDialog() {
    std::string name = filename->EVT->GetText();
    // Keeps the file name alone, as the dialog gets its folder separately. Without a slash
    // find_last_of returns npos, and npos + 1 wraps to 0, so the whole text stays.
    name = name.substr(name.find_last_of('/') + 1);
    const std::string ext = FileExtension->EVT->GetText();
    // The panel hands the chosen path back in name, replacing the suggestion. On cancel neither
    // the remembered folder nor "filename" changes.
    if (!UiDialogs::SavePanel("", ObjectFileDialogFolder(), GetObjectFileFilter(), ext, name)) return;
    SetObjectFileDialogFolder(FolderOf(name));
    filename->SetTextValue(name);
    doSave(name, false);
}

void TpgModule_Object_Save_Load_File::LoadWithDialog() {
    std::string name = filename->EVT->GetText();
    name = name.substr(name.find_last_of('/') + 1);
    std::vector<std::string> files;
    if (!UiDialogs::OpenPanel("", ObjectFileDialogFolder(), name, GetObjectFileFilter(), false, files) ||
        files.empty())
        return;
    SetObjectFileDialogFolder(FolderOf(files[0]));
    filename->SetTextValue(files[0]);
    doLoad(files[0], false);
}

// Ends the "processing" state from whichever thread ran the work. Once doSave or doLoad has lit
// the led, each return has to pass through here or the led stays on.
void TpgModule_Object_Save_Load_File::Done() {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)), 0,
                        idDone, 0, 0);
    else
        processing->SetValue(0, false);
}

void TpgModule_Object_Save_Load_File::doSave(const std::string& APath, bool AFromInlet) {
    if (APath.empty() || !ObjectsExist()) {
        SaveWithDialog();
        return;
    }
    const std::string path = AFromInlet ? AllowedPath(APath, true) : CommandAbsolutePath(APath);
    // AllowedPath has already traced the refusal, and the led is not lit yet, so there is nothing
    // to undo.
    if (path.empty()) return;
    processing->SetONValue();
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(path, false);
    if (!ini) {
        TraceErrorModule(tarvo::Translate("error_problem_when_saving"), path);
        Done();
        return;
    }
    try {
        // Each object writes its own section, named by its FName. WithObject pins the object
        // meanwhile, so its destruction waits for the section to be finished.
        for (uint64_t id : ChosenObjects(ParseFilterList()))
            WithObject(id, [&](TpgModule_Object& o) { o.SavePreset(*ini, o.FName, 0); });
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "doSave", path, E);
    }
    FinalSaveData(std::move(ini), "MODULE-OBJECT", false);
    Done();
}

void TpgModule_Object_Save_Load_File::doLoad(const std::string& APath, bool AFromInlet) {
    if (APath.empty() || !ObjectsExist()) {
        LoadWithDialog();
        return;
    }
    const std::string path = AFromInlet ? AllowedPath(APath, false) : CommandAbsolutePath(APath);
    if (path.empty()) return;
    // Widened to 64 bits before the shift; 16 MiB gives 16777216 bytes, and a file of exactly that
    // size is still read. The floor of 1 keeps a zero or negative setting from refusing every file
    // that has content.
    const int64_t limit = int64_t(std::max(MaxFileSizeMiB, 1)) << 20;
    if (uFileExists(path) && uFileGetSize(path) > limit) {
        TraceErrorModule("the file is larger than the size limit", path);
        return;
    }
    processing->SetONValue();
    // The isolation array as it is now; a wire may change it meanwhile.
    TEVT isolated(nullptr, 1);
    {
        TModuleEditGuard g(this);
        isolateOnLoad->EVT->copyto(isolated);
    }
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(path, false);
    if (ini) {
        try {
            for (uint64_t id : ChosenObjects(ParseFilterList()))
                WithObject(id, [&](TpgModule_Object& o) {
                    // Every object of this load gets the same isolation snapshot, so a change on
                    // the wire cannot treat two objects differently. A fade of 2.5 s is passed as
                    // 2500.
                    o.LoadPresetIsolated(*ini, o.FName, FadeDuration * 1000, 0, 0, &isolated);
                });
        } catch (const std::exception& E) {
            TraceExceptionObjProcIdent(this, "doLoad", path, E);
        }
        FinalLoadData(ini, false);
    }
    Done();
}

} // namespace tarvo
