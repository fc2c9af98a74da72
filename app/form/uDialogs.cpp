/*
 * Wraps the platform's modal dialogs so that each one runs on the main thread with the program
 * prepared for it. A call goes through OnMainThread, which runs the body in place or carries it
 * over and waits, and inside that body a TDialogBracket pairs PrepareForDialog with
 * RestoreAfterDialog around the UiDialogs call. Answers are gathered in locals of the call and
 * copied to the caller's variables only after a confirmed dialog, so a cancelled one leaves them
 * as they were. The functions taking const char* at the end convert their texts and then use the
 * same wrappers.
 */
#include "app/form/uDialogs.h"

#include <filesystem>
#include <functional>

#include "app/form/fProgress.h"
#include "app/form/uForm.h"
#include "controls/panels/uPanel.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

// Runs AProc on the main thread: at once there, else carried over and waited for.
template <typename R> R OnMainThread(const std::function<R()>& AProc) {
    // Handing the call over from the main thread itself would make that thread wait for its own
    // work, so it runs directly.
    if (IsMainThread()) return AProc();
    // R must be default constructible and assignable, which rules out void. The lambda may capture
    // result and AProc by reference because this frame stays alive until the wait ends.
    R result{};
    RunOnMainThreadAndWait([&] { result = AProc(); });
    return result;
}

// PrepareForDialog now; RestoreAfterDialog however the scope is left.
class TDialogBracket {
  public:
    // Must be built inside the body given to OnMainThread, since both halves touch forms. The flag
    // is kept so that the closing half acts on the same choice as the opening half.
    explicit TDialogBracket(bool AActivate) : FActivate(AActivate) { PrepareForDialog(AActivate); }
    ~TDialogBracket() { RestoreAfterDialog(FActivate); }
    // A copy would run RestoreAfterDialog a second time.
    TDialogBracket(const TDialogBracket&) = delete;
    TDialogBracket& operator=(const TDialogBracket&) = delete;

  private:
    bool FActivate;
};

// "/a/b.wav" gives "/a", and a bare "b.wav" gives an empty folder. The size test keeps the root:
// "/b.wav" gives "/", not an empty text.
std::string FolderOf(const std::string& AFileName) {
    std::string folder = std::filesystem::path(AFileName).parent_path().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool InputBox(const std::string& ACaption, const std::string& APrompt, std::string& AValue, bool AMasked,
              bool AActivate) {
    // The platform box edits this copy, so whatever it leaves there after a cancel never reaches
    // AValue.
    std::string value = AValue; // this call's own copy
    bool ok = OnMainThread<bool>([&] {
        TDialogBracket bracket(AActivate);
        return UiDialogs::InputQuery(ACaption, APrompt, value, AMasked);
    });
    if (ok) AValue = value;
    return ok;
}

// Returns the modal result as a number, always activating the main window. ADefault names the
// preselected button.
int32_t ConfirmationBox(const char* msg, TMsgDlgButtons AButtons, TMsgDlgBtn ADefault) {
    return MessageDialogWithDefault(PAnsiCharToString(msg), TMsgDlgType::mtConfirmation, AButtons, ADefault,
                                    true);
}

} // namespace

// DialogShowing goes up first because ProcessMessages below can run other handlers, and they must
// already see it set. Pair each call with RestoreAfterDialog, best through TDialogBracket.
void PrepareForDialog(bool AActivate) {
    TarvoSettings.DialogShowing = true;
    if (TProgressForm* splash = SplashForm(); splash && splash->Form().Visible()) splash->HideForm();
    if (AActivate) {
        if (TuForm* main = ApplicationMainForm()) {
            ProcessMessages();
            main->Form().Activate();
        }
    }
}

void RestoreAfterDialog(bool AActivate) {
    TarvoSettings.DialogShowing = false;
    // The main form is looked up again rather than remembered, because it can have changed or gone
    // while the dialog was running. Its back panel may be null too.
    if (AActivate)
        if (TuForm* main = ApplicationMainForm(); main && main->backPanel) main->backPanel->SendOnTop();
}

TModalResult MessageDialogWithDefault(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                      TMsgDlgBtn ADefault, bool AActivate) {
    return OnMainThread<TModalResult>([&] {
        TDialogBracket bracket(AActivate);
        // The text is converted here, so callers pass it with its markers still in.
        return UiDialogs::MessageDlg(LineBreakMarkersToLF(AText), AType, AButtons, int32_t(ADefault));
    });
}

TModalResult MessageDialog(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           bool AActivate) {
    return OnMainThread<TModalResult>([&] {
        TDialogBracket bracket(AActivate);
        // The -1 stands where MessageDialogWithDefault passes a button, so no default is named.
        return UiDialogs::MessageDlg(LineBreakMarkersToLF(AText), AType, AButtons, -1);
    });
}

void ShowMessageDialog(const std::string& AText, bool AActivate) {
    OnMainThread<bool>([&] {
        TDialogBracket bracket(AActivate);
        UiDialogs::ShowMessage(LineBreakMarkersToLF(AText));
        // A dummy answer: OnMainThread needs a value to carry back.
        return true;
    });
}

bool InputQueryDialog(const std::string& ACaption, const std::string& APrompt, std::string& AValue,
                      bool AActivate) {
    return InputBox(ACaption, APrompt, AValue, false, AActivate);
}

bool InputPasswordDialog(const std::string& ACaption, const std::string& APrompt, std::string& AValue,
                         bool AActivate) {
    return InputBox(ACaption, APrompt, AValue, true, AActivate);
}

bool OpenFileDialog(std::string& AFileName, std::string& AFolder, const std::string& AFilter,
                    std::vector<std::string>* AList, bool AActivate) {
    std::vector<std::string> files;
    bool ok = OnMainThread<bool>([&] {
        // An exception counts as a cancel. It is caught inside the body, after the bracket has
        // been unwound, so it does not have to cross from one thread to the other.
        try {
            TDialogBracket bracket(AActivate);
            return UiDialogs::OpenPanel("", AFolder, AFileName, AFilter, true, files);
        } catch (...) {
            return false;
        }
    });
    // A confirmed panel without files is treated as a cancel, which also makes front() below
    // valid.
    if (!ok || files.empty()) return false;
    AFileName = files.front();
    AFolder = FolderOf(AFileName);
    // Moving comes last because the first name is read from files above.
    if (AList) *AList = std::move(files);
    return true;
}

// AExt comes without its dot. With "wav", "song.wav" stays as it is, while "song" becomes
// "song.wav" and "song.WAV" becomes "song.WAV.wav".
std::string AppendDefaultExtension(const std::string& AName, const std::string& AExt) {
    if (AExt.empty()) return AName;
    const std::string tail = "." + AExt;
    // The length test must come first: for a name shorter than the tail the unsigned subtraction
    // would wrap round.
    if (AName.size() >= tail.size() && AName.compare(AName.size() - tail.size(), tail.size(), tail) == 0)
        return AName;
    return AName + tail;
}

bool SaveFileDialog(std::string& AFileName, std::string& AFolder, const std::string& AFilter,
                    const std::string& ADefaultExt, bool AActivate) {
    std::string name = AFileName;
    bool ok = OnMainThread<bool>([&] {
        try {
            TDialogBracket bracket(AActivate);
            return UiDialogs::SavePanel("", AFolder, AFilter, ADefaultExt, name);
        } catch (...) {
            return false;
        }
    });
    if (!ok) return false;
    // The folder is taken from the completed name, so both outputs describe the same file.
    AFileName = AppendDefaultExtension(name, ADefaultExt);
    AFolder = FolderOf(AFileName);
    return true;
}

bool SelectDirectoryDialog(const std::string& ACaption, const std::string& ARoot, std::string& AFolder,
                           bool AActivate) {
    // Starts empty: AFolder is only an output here, and ARoot is what the chooser gets to start
    // from.
    std::string folder;
    bool ok = OnMainThread<bool>([&] {
        try {
            TDialogBracket bracket(AActivate);
            return UiDialogs::FolderChooser(ACaption, ARoot, folder);
        } catch (...) {
            return false;
        }
    });
    if (ok) AFolder = folder;
    return ok;
}

// In the entries that offer a choice the default is the button that declines, so a hasty
// confirmation does not agree to anything.
int32_t DialogConfirmationYesNoCancel(const char* msg) {
    return ConfirmationBox(msg, mbYesNoCancel, TMsgDlgBtn::mbCancel);
}
int32_t DialogConfirmationYesNo(const char* msg) {
    return ConfirmationBox(msg, mbYesNo, TMsgDlgBtn::mbNo);
}
int32_t DialogInformationOk(const char* msg) {
    return ConfirmationBox(msg, mbOKOnly, TMsgDlgBtn::mbOK);
}
int32_t DialogConfirmationOKCancel(const char* msg) {
    return ConfirmationBox(msg, mbOKCancel, TMsgDlgBtn::mbCancel);
}

const char* DialogInputBoxAnsi(const char* ACaption, const char* APrompt, const char* ADefault) {
    std::string value = PAnsiCharToString(ADefault);
    // The answer is not needed: a cancel leaves value at ADefault, so the caller gets the default
    // text back and cannot tell a cancel from an unchanged confirmation.
    InputQueryDialog(PAnsiCharToString(ACaption), PAnsiCharToString(APrompt), value, true);
    return StringToPAnsiChar(StringToUTF8(value));
}

// Returns 1 with *filename pointing to the chosen name, or 0 with *filename untouched. On entry
// *filename is the proposed name.
uint8_t OpenDialog(const char** filename, const char* initialDir, const char* filter) {
    if (!filename) return 0;
    std::string name = PAnsiCharToString(*filename), folder = PAnsiCharToString(initialDir);
    if (!OpenFileDialog(name, folder, PAnsiCharToString(filter), nullptr, true)) return 0;
    *filename = StringToPAnsiChar(name);
    return 1;
}

uint8_t SaveDialog(const char** filename, const char* initialDir, const char* filter) {
    if (!filename) return 0;
    std::string name = PAnsiCharToString(*filename), folder = PAnsiCharToString(initialDir);
    // Without a starting folder the first sound folder is used. The empty extension passed below
    // leaves the name exactly as entered.
    if (folder.empty()) folder = TarvoSettings.SoundDir[0];
    if (!SaveFileDialog(name, folder, PAnsiCharToString(filter), "", true)) return 0;
    *filename = StringToPAnsiChar(name);
    return 1;
}

} // namespace tarvo
