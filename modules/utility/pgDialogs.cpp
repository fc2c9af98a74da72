// The dialog modules: an open-file panel, the yes/no and yes/no/cancel
// questions, a message box, an input box and an instant message in the main
// window's info line.
//
// Every start button reports on the asynchronous queue, so each dialog opens
// on the main thread outside the engine's block; the engine keeps running its
// blocks while a modal dialog waits. The questions hand their answer to the
// patch's thread through one 32-bit value, which Process delivers as a
// one-block pulse on the chosen outlet.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalCommandHost.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uTriggerButtons.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// A message as the dialogs show it: "#key" translated, "/n" a line break.
std::string DialogText(const std::string& AText) {
    // Translation comes first, so a "/n" inside the translated text becomes a line break too.
    std::string s = TranslateText(AText);
    // Every "/n" counts, even inside a word or path: "a/nb" becomes two lines, and so would
    // "/new". The loop ends because each pass turns two characters into one.
    for (size_t p; (p = s.find("/n")) != std::string::npos;)
        s.replace(p, 2, "\n");
    return s;
}

// The shape every dialog module shares: box colour, text fields and buttons
// whose reports go to the asynchronous queue.
class TpgDialog_Base : public TuModule {
  public:
    using TuModule::TuModule;

  protected:
    // Switches block processing off for all dialogs. A module that overrides Process has to switch
    // it on again after this call.
    void Begin() {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
    }
    TuButton* StartButton(const char* ACaption) {
        // The start button has id 0, so in each dialog's CallBack a WParam of 0 means "open the
        // dialog". All other controls need a nonzero id.
        TuButton* b = AddTriggerButton(*this, ACaption, 0);
        // The direct report is emptied so that the asynchronous one set below is the only way a
        // press arrives; a direct one could open a modal dialog on the thread that reports the
        // press.
        b->DirectCallBackProc = {};
        b->AsyncCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        return b;
    }
    // Each text is an inlet; AOut makes it an outlet as well. AId must not be 0, or a report from
    // the text would be taken for the start button.
    TuFader* Text(const char* ACaption, const char* AText, bool AOut, intptr_t AId) {
        TuFader* f = TuFader::CreateTextField<TuOpFader>(this, ACaption, AText, 0, 0);
        f->AllowZeroLenAsInput = LongBoolTrue;
        registerControl(f, true, AOut, true);
        f->CallBackID = AId;
        return f;
    }
    TuButton* AnswerOutlet(const char* ACaption, intptr_t AId) {
        return AddTriggerButton(*this, ACaption, AId, false);
    }
};

class TpgDialog_File_Open : public TpgDialog_Base {
  public:
    using TpgDialog_Base::TpgDialog_Base;
    static constexpr intptr_t idReset = 40962;
    void CreateControls() override {
        Begin();
        open = StartButton("open");
        Filename = Text("filename", "", true, 1);
        shortFileName = Text("short filename", "", true, 2);
        Path = Text("path", "", true, 3);
        Filter = Text("filter", "All files (*.*)| *.*", false, 4);
        completed = TuSwitch::CreateActivityLed<TuSwitch>(this, "completed", 0, 0);
        completed->DontNeedSave = LongBoolTrue;
        completed->SetOnValueOnFlash = LongBoolTrue;
        completed->FlashEvenNotVisible = true;
        registerControl(completed, false, true, true);
        completed->CallBackID = 5;
        resetFilename = TuButton::CreateButton<TuOpButton>(this, "reset filename", 0, 0, false);
        resetFilename->SetFlowType(TRIGGER);
        // Unlike "open", this button reports directly: resetting only empties texts and waits for
        // no dialog.
        registerControlDirectCallBack(resetFilename, true, false, false); // hidden by default
        resetFilename->CallBackID = idReset;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Ids other than 0 and idReset, such as those of the text fields, go to the base class and
        // neither open the panel nor clear anything.
        if (LParam != 0 || (WParam != 0 && WParam != idReset)) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        } else if (WParam == idReset) {
            for (TuFader* f : {Filename, Path, shortFileName})
                f->SetTextValue("");
        } else {
            // After a successful choice "path" holds the chosen file's folder, so the next panel
            // starts there. The first sound folder is used only while "path" is empty.
            std::string folder = Path->EVT->GetText();
            if (folder.empty()) folder = TarvoSettings.SoundDir[0];
            std::vector<std::string> files;
            // A cancelled panel leaves all three texts as they were and gives no flash.
            if (!UiDialogs::OpenPanel("", folder, "", Filter->EVT->GetText(), false, files) || files.empty())
                return;
            const std::string& f = files[0];
            // Splits at the last slash: "/a/b.wav" gives the path "/a/" and the short name
            // "b.wav". The path keeps its slash, so the two joined give the full name again.
            // Without a slash the path is empty and the short name is the whole text.
            const size_t sep = f.rfind('/');
            Filename->SetTextValue(f);
            Path->SetTextValue(sep == std::string::npos ? std::string() : f.substr(0, sep + 1));
            shortFileName->SetTextValue(sep == std::string::npos ? f : f.substr(sep + 1));
            // The texts reach the wires before the flash says they are there.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            completed->Flash();
        }
    }
    TuFader *Filter = nullptr, *Path = nullptr, *shortFileName = nullptr, *Filename = nullptr;
    TuButton *open = nullptr, *resetFilename = nullptr;
    TuSwitch* completed = nullptr;
};

// The answer codes the patch's thread reads.
inline constexpr int32_t arCancel = 2, arYes = 6, arNo = 7, arDelivered = -1;

// CallBack, on the main thread, stores the answer in MResult; Process, on the patch's thread,
// turns it into a pulse. MResult is all they share for the answer, and the outlets are written by
// Process alone.
class TpgDialog_Confirmation_yes_no : public TpgDialog_Base {
  public:
    using TpgDialog_Base::TpgDialog_Base;
    void CreateControls() override {
        Begin();
        // Begin has just switched processing off, but the answer pulses are made in Process.
        DontNeedProcess = false;
        confirm = StartButton("confirm");
        DisplayedMessage = Text("message", "message do display/non two lines", false, 1);
        yes = AnswerOutlet("yes", 2);
        SetSeparator(yes, true, "result");
        no = AnswerOutlet("no", 3);
        // Without a cancel choice this pointer stays null, which Process relies on. WithCancel is
        // asked here and not in a constructor, so the derived class's answer counts.
        if (WithCancel()) cancel = AnswerOutlet("cancel", 4);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam != 0 || WParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        const std::string text = DialogText(DisplayedMessage->EVT->GetText());
        const TModalResult r = WithCancel()
                                   ? UiDialogs::MessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNoCancel,
                                                           int32_t(TMsgDlgBtn::mbCancel))
                                   : UiDialogs::MessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo,
                                                           int32_t(TMsgDlgBtn::mbNo));
        // In the version with cancel, any result other than yes or no counts as cancel. In the
        // plain version such a result stores nothing, so no outlet fires.
        if (r == ModalResultOf(TMsgDlgBtn::mbYes))
            MResult = arYes;
        else if (r == ModalResultOf(TMsgDlgBtn::mbNo))
            MResult = arNo;
        else if (WithCancel())
            MResult = arCancel;
    }
    // Real-time safe.
    void Process() override {
        // Read once, so that all outlets in this block follow the same answer even if the main
        // thread stores another one meanwhile.
        const int32_t r = MResult.load();
        const bool isYes = r == arYes, isNo = r == arNo, isCancel = WithCancel() && r == arCancel;
        // The outlets are written in every block, also with 0, which is what ends the pulse: an
        // MResult of 6 sets "yes" to 1 and becomes -1, and the next block matches no answer and
        // sets "yes" back to 0.
        yes->SetValue(isYes ? 1 : 0, false);
        no->SetValue(isNo ? 1 : 0, false);
        if (cancel) cancel->SetValue(isCancel ? 1 : 0, false);
        // Only the answer read here is taken: one written meanwhile waits for the next block.
        if (isYes || isNo || isCancel) {
            int32_t seen = r;
            // Swaps only if MResult still holds the value read above. If 6 was read and the main
            // thread has since stored 7, the swap fails, 7 stays, and the next block pulses "no".
            // The copy is needed because a failed swap overwrites its first argument.
            MResult.compare_exchange_strong(seen, arDelivered);
        }
    }
    // Starts at 0, which is none of the answer codes, so nothing fires before the first dialog.
    std::atomic<int32_t> MResult{0};
    TuFader* DisplayedMessage = nullptr;
    TuButton *confirm = nullptr, *yes = nullptr, *no = nullptr, *cancel = nullptr;

  protected:
    // Decides three things that must agree: whether the outlet exists, which buttons the dialog
    // shows and how its result is read.
    virtual bool WithCancel() const { return false; }
};

class TpgDialog_Confirmation_yes_no_cancel : public TpgDialog_Confirmation_yes_no {
  public:
    using TpgDialog_Confirmation_yes_no::TpgDialog_Confirmation_yes_no;

  protected:
    bool WithCancel() const override { return true; }
};

// Handles the button and the text; derived modules change only what is displayed first, through
// DefaultText, and how the message appears, through Show.
class TpgDialog_Message_Box : public TpgDialog_Base {
  public:
    using TpgDialog_Base::TpgDialog_Base;
    void CreateControls() override {
        Begin();
        showMessage = StartButton("show message");
        DisplayedMessage = Text("message", DefaultText(), false, 1);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam != 0 || WParam != 0)
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        else
            Show(DialogText(DisplayedMessage->EVT->GetText()));
    }
    TuFader* DisplayedMessage = nullptr;
    TuButton* showMessage = nullptr;

  protected:
    virtual const char* DefaultText() const { return "message do display/non two lines"; }
    virtual void Show(const std::string& AText) {
        // The result is dropped: with a single button there is no choice to pass on to the patch.
        UiDialogs::MessageDlg(AText, TMsgDlgType::mtInformation, mbOKOnly);
    }
};

// Replaces the modal box by a call to the host's progress display, so no dialog waits for the
// user; button, text field and CallBack are inherited.
class TpgDialog_Instant_Message : public TpgDialog_Message_Box {
  public:
    using TpgDialog_Message_Box::TpgDialog_Message_Box;

  protected:
    const char* DefaultText() const override { return "message do display"; }
    void Show(const std::string& AText) override {
        // Progress may be unset, and then the press shows nothing.
        if (const auto& progress = InternalCommandHost().Progress)
            progress(AText, true, 3000, int32_t(Palette(clHintsBack)));
    }
};

class TpgDialog_Input_Box : public TpgDialog_Base {
  public:
    using TpgDialog_Base::TpgDialog_Base;
    void CreateControls() override {
        Begin();
        showInputBox = StartButton("show input box");
        CaptionDlg = Text("caption", "the caption", false, 1);
        PromptDlg = Text("prompt", "the prompt", false, 2);
        // Being an inlet too, the result can be preset from a wire before the box opens.
        ResultString = Text("result", "", true, 3);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam != 0 || WParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        // The current result is offered as the starting text and edited in this local copy. It is
        // written back only when the box is confirmed, so cancelling keeps the old result.
        std::string value = ResultString->EVT->GetText();
        if (UiDialogs::InputQuery(CaptionDlg->EVT->GetText(), PromptDlg->EVT->GetText(), value))
            ResultString->SetTextValue(value);
    }
    TuFader *CaptionDlg = nullptr, *PromptDlg = nullptr, *ResultString = nullptr;
    TuButton* showInputBox = nullptr;
};

} // namespace

// Both confirmation modules carry the same caption, so only the number and the class name tell
// them apart here.
void DialogKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgDialog_File_Open>(Out, {302, "TpgDialog_File_Open", "Open File", "System"});
    AddKind<TpgDialog_Confirmation_yes_no>(Out, {794, "TpgDialog_Confirmation_yes_no", "Confirmation", "System"});
    AddKind<TpgDialog_Confirmation_yes_no_cancel>(Out, {797, "TpgDialog_Confirmation_yes_no_cancel", "Confirmation", "System"});
    AddKind<TpgDialog_Message_Box>(Out, {795, "TpgDialog_Message_Box", "Message Box", "System"});
    AddKind<TpgDialog_Input_Box>(Out, {877, "TpgDialog_Input_Box", "Input Box", "System"});
    AddKind<TpgDialog_Instant_Message>(Out, {796, "TpgDialog_Instant_Message", "Instant Message", "System"});
}

} // namespace tarvo
