// Modules that act outside the patch when a button is pressed: the clipboard
// (set and get its text) and the file modules (delete, rename, copy).
//
// The file modules act only on files inside the user's document folder and
// the setup's library folders (links and ".." resolved), unless the module's
// "allow any path" setting is on, which kiosk mode overrides: a patch from
// elsewhere cannot delete or overwrite the computer's other files. A refused
// path is traced and left alone. The buttons' reports reach the module on
// the main thread.
#include <string>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/modules/uModuleOutside.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uTriggerButtons.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

// AIn alone picks the direction: the field is registered either as an inlet or as an outlet, never
// as both. Its callback id of -1 matches no button id in these modules, so a report from the text
// falls through to TuModule::CallBack and cannot start an action.
TuFader* AddTextTerminal(TuModule& M, const char* ACaption, bool AIn) {
    TuFader* f = TuFader::CreateTextField<TuOpFader>(&M, ACaption, "", 0, 0);
    f->AllowZeroLenAsInput = LongBoolTrue;
    M.registerControl(f, AIn, !AIn, true);
    f->CallBackID = -1;
    return f;
}

TuButton* AddButton(TuModule& M, const char* ACaption, intptr_t AId) {
    return AddTriggerButton(M, ACaption, AId);
}

class TpgSystem_Clipboard : public TuModule {
  public:
    using TuModule::TuModule;
    // CallBack tells the two buttons apart by these ids alone, so they must stay different from
    // each other and from the text fields' -1.
    static constexpr intptr_t idSet = 51969, idGet = 51970;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        // There is no work per block here: both actions run from CallBack when a button reports.
        DontNeedProcess = true;
        fromClipboard = AddTextTerminal(*this, "from clipboard", false);
        toClipboard = AddTextTerminal(*this, "to clipboard", true);
        getClipboardBtn = AddButton(*this, "get", idGet);
        setClipboardBtn = AddButton(*this, "set", idSet);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && WParam == idSet)
            ClipboardSetText(toClipboard->EVT->GetText());
        else if (LParam == 0 && WParam == idGet) {
            // The text goes straight into the event rather than through a setter of the fader, so
            // the repaint is asked for explicitly on the next line.
            fromClipboard->EVT->SetText(ClipboardGetText());
            fromClipboard->uFullPaint();
        } else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    TuFader *toClipboard = nullptr, *fromClipboard = nullptr;
    TuButton *setClipboardBtn = nullptr, *getClipboardBtn = nullptr;
};

// The folders the file modules act in without "allow any path".
std::vector<std::string> FileModuleFolders() {
    // The list is rebuilt on each call, so a changed library setting counts from the next action
    // on. The documents folder comes first and empty library entries are skipped.
    std::vector<std::string> out{DocumentsFolder()};
    for (const std::string& f : TarvoSettings.LibraryDir)
        if (!f.empty()) out.push_back(f);
    return out;
}

// Base of the three file modules. It owns the "filename" inlet, the path check and the exception
// handling; a derived module replaces doDelete for the action and Declare for the controls that
// follow "filename".
class TpgFile_Delete : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idGo = 48385;
    void CreateControls() override {
        SetBackColor(Palette(clTextModuleColor));
        filename = AddTextTerminal(*this, "filename", true);
        // Called last, so "filename" is the first control in every variant. The call is made here
        // and not in a constructor, so it reaches the derived class's Declare.
        Declare();
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        AddLineLongBool(0, &AllowAnyPath, "allow any path");
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && WParam == idGo) {
            // Rename and copy override doDelete and not this method, so their exceptions are
            // caught and traced here too. When deleting a list, an exception ends the run: lines
            // already handled stay deleted and the rest are not tried.
            try {
                doDelete();
            } catch (const std::exception& E) {
                TraceExceptionObjProc(this, "doDelete", E);
            }
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }
    // Deletes the file of every line of "filename".
    virtual void doDelete() {
        // Lines are independent: one that is missing or refused is traced and the loop goes on. A
        // file listed twice is deleted at its first line, and the second line is then traced as
        // not existing.
        for (const std::string& line : SplitLines(filename->EVT->GetText())) {
            const std::string& name = line;
            // Blank pieces are normal: the text "a\r\nb" splits into "a", "" and "b", because both
            // line-end characters cut.
            if (name.empty()) continue;
            if (!uFileExists(name))
                TraceErrorModule("the file doesn't exist", "file : " + name);
            else if (Allowed(name))
                uFileDeleteFile(name);
        }
    }

    TuFader* filename = nullptr;
    TuButton* go = nullptr;
    TLongBool AllowAnyPath = 0;

  protected:
    virtual void Declare() { go = AddButton(*this, "delete", idGo); }
    // Path may be acted on; a refusal is traced.
    bool Allowed(const std::string& APath) {
        // Both the setting and OutsideGranted must agree to lift the folder limit. If either says
        // no, the path is not refused outright but still has to pass the folder test below.
        if (AllowAnyPath && OutsideGranted(*this)) return true;
        if (PathInsideFolders(APath, FileModuleFolders())) return true;
        TraceErrorModule("the file is outside the allowed folders", "file : " + APath);
        return false;
    }
    static std::vector<std::string> SplitLines(const std::string& S) {
        std::vector<std::string> out;
        std::string cur;
        for (char c : S) {
            if (c == '\n' || c == '\r') {
                out.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        // The last piece is added even without a line end after it, so the result has at least one
        // entry: an empty text gives one empty string.
        out.push_back(cur);
        return out;
    }
};

// Keeps the base's button id and CallBack, and turns doDelete into a fixed sequence of checks that
// ends in Act, the one step that copying replaces.
class TpgFile_Rename : public TpgFile_Delete {
  public:
    using TpgFile_Delete::TpgFile_Delete;
    void doDelete() override {
        // Each field is taken whole as a single path; unlike the delete module, nothing is split
        // into lines here.
        const std::string source = filename->EVT->GetText(), target = newname->EVT->GetText();
        if (!uFileExists(source)) {
            TraceErrorModule(MissingText(), "file : " + source);
            return;
        }
        // The target needs the check as much as the source, since Act may replace a file there. A
        // refused source ends the test at once, so the target is then neither checked nor traced.
        if (!Allowed(source) || !Allowed(target)) return;
        Act(source, target);
    }
    TuFader* newname = nullptr;

  protected:
    void Declare() override {
        // The captions come from virtual methods, so the copy module gets its own texts without
        // overriding Declare.
        newname = AddTextTerminal(*this, TargetCaption(), true);
        go = AddButton(*this, ButtonCaption(), idGo);
    }
    virtual const char* TargetCaption() const { return "new name"; }
    virtual const char* ButtonCaption() const { return "rename"; }
    virtual const char* MissingText() const { return "the file doesn't exists"; }
    virtual void Act(const std::string& ASource, const std::string& ATarget) {
        if (uFileExists(ATarget)) uFileDeleteFile(ATarget);
        if (!uFileRename(ASource, ATarget))
            TraceErrorModule("the file could not be renamed", "file : " + ASource);
    }
};

// Only the texts and Act differ from renaming; the existence test and both path checks in the
// inherited doDelete run before this Act is reached.
class TpgFile_Copy : public TpgFile_Rename {
  public:
    using TpgFile_Rename::TpgFile_Rename;

  protected:
    const char* TargetCaption() const override { return "destination"; }
    const char* ButtonCaption() const override { return "copy"; }
    const char* MissingText() const override { return "the file doesn't exist"; }
    void Act(const std::string& ASource, const std::string& ATarget) override {
        if (!uFileCopy(ASource, ATarget, true))
            TraceErrorModule("the file could not be copied", "file : " + ASource);
    }
};

} // namespace

// The module classes sit in an unnamed namespace, so this function is how code outside reaches
// them.
void ClipboardFileKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgSystem_Clipboard>(Out, {837, "TpgSystem_Clipboard", "Clipboard", "System"});
    AddKind<TpgFile_Delete>(Out, {842, "TpgFile_Delete", "File Delete", "System"});
    AddKind<TpgFile_Rename>(Out, {843, "TpgFile_Rename", "File Rename", "System"});
    AddKind<TpgFile_Copy>(Out, {844, "TpgFile_Copy", "File Copy", "System"});
}

} // namespace tarvo
