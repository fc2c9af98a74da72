#pragma once
// The platform's modal dialogs: message and input boxes, the open and save
// panels, the folder chooser, the missing-file prompt and the fatal-message
// box; and handing a document or page to the desktop's viewer. Each call waits
// for the answer. Main thread (the fatal-message box: any thread).
//
// A responder, when installed, answers every dialog in place of the user: the
// dialog hands it the request and no window opens (tests; programs run without
// a user). Without a responder on the offscreen platform nobody could answer,
// so the dialogs answer "cancelled" at once and trace that they were skipped.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/uUiForm.h"

namespace tarvo {

enum class TMsgDlgType : int32_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn : int32_t {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = uint32_t; // bit n for button n
inline constexpr TMsgDlgButtons ButtonBit(TMsgDlgBtn B) {
    return TMsgDlgButtons(1) << uint32_t(B);
}
inline constexpr TMsgDlgButtons mbYesNoCancel =
    ButtonBit(TMsgDlgBtn::mbYes) | ButtonBit(TMsgDlgBtn::mbNo) | ButtonBit(TMsgDlgBtn::mbCancel);
inline constexpr TMsgDlgButtons mbYesNo = ButtonBit(TMsgDlgBtn::mbYes) | ButtonBit(TMsgDlgBtn::mbNo);
inline constexpr TMsgDlgButtons mbOKCancel = ButtonBit(TMsgDlgBtn::mbOK) | ButtonBit(TMsgDlgBtn::mbCancel);
inline constexpr TMsgDlgButtons mbOKOnly = ButtonBit(TMsgDlgBtn::mbOK);
// The modal result a button gives (mbYes: mrYes ...).
TModalResult ModalResultOf(TMsgDlgBtn B);

// The answers of the missing-file prompt.
inline constexpr TModalResult mrLocateFolder = 11, mrLocateSkip = 12, mrLocateSkipAll = 13,
                              mrLocateRetry = 14, mrLocateFile = 15;

// One field of a file filter: "Workspace files (*.wkp)| *.wkp" is one field
// with the mask *.wkp; "MIDI files | *.mid; *.midi" one with two masks. A
// filter of a lone mask ("*.wav") is its own description.
struct TFileFilter {
    std::string Description;
    std::vector<std::string> Masks;
};
std::vector<TFileFilter> ParseFileFilter(const std::string& Filter);

enum class TDialogKind : int32_t {
    Message,
    Input,
    OpenFile,
    SaveFile,
    SelectFolder,
    LocateFile,
    OpenDocument
};

// What a dialog asks; the fields its kind uses are filled.
struct TDialogRequest {
    TDialogKind Kind = TDialogKind::Message;
    std::string Caption = {}; // window title (input box, folder chooser, file panels)
    std::string Text = {};    // message text, input prompt, or the document to open
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    TMsgDlgButtons Buttons = mbOKOnly;
    int32_t DefaultButton = -1; // a TMsgDlgBtn, -1: none named
    std::string Value = {};     // input box: the proposed text
    bool Masked = false;        // input box: what is typed is hidden
    // File panels and folder chooser (Folder: start folder or root); missing-file
    // prompt: FileName and Folder of the missing file, Patch that needs it.
    std::string FileName = {}, Folder = {}, Filter = {}, DefaultExt = {}, Patch = {};
    bool MultiSelect = false;
};

// The user's answer. Boxes and the missing-file prompt: the button's modal
// result; the other dialogs confirm with mrOk.
struct TDialogAnswer {
    TModalResult Result = mrCancel;
    std::string Value;              // input box: the text
    std::vector<std::string> Files; // file panels: the chosen files (one for save)
    std::string Folder;             // folder chooser
};

using TDialogResponder = std::function<TDialogAnswer(const TDialogRequest&)>;

namespace UiDialogs {

// Installs (or, empty, removes) the responder.
void SetResponder(TDialogResponder R);

// Message box with the buttons of Buttons; returns the modal result of the
// button chosen (mrCancel when the box was closed otherwise).
TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons,
                        int32_t DefaultButton = -1);
void ShowMessage(const std::string& Text);
// One-line input box; Value is the proposal and, when confirmed, the answer.
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                bool Masked = false);
// Open panel in Folder proposing FileName; Files receives the chosen files.
bool OpenPanel(const std::string& Caption, const std::string& Folder, const std::string& FileName,
               const std::string& Filter, bool MultiSelect, std::vector<std::string>& Files);
// Save panel (asks before overwriting); a chosen name without extension gets
// "." and DefaultExt when one is given.
bool SavePanel(const std::string& Caption, const std::string& Folder, const std::string& Filter,
               const std::string& DefaultExt, std::string& FileName);
// Folder chooser starting at Root; Folder receives the choice.
bool FolderChooser(const std::string& Caption, const std::string& Root, std::string& Folder);
// The missing-file prompt: names the file, its folder and the patch that needs
// it, and answers mrLocateFolder, mrLocateFile, mrLocateSkip (also Escape and
// closing), mrLocateSkipAll or mrLocateRetry.
TModalResult LocateFilePrompt(const std::string& Patch, const std::string& FileName,
                              const std::string& Folder);
// The modal information box of fatal messages: "/n" markers become line
// breaks. Any thread (shown on the main thread, which the caller waits for).
void ShowFatalMessage(const std::string& Text);
// Hands a file or a web page (a path or URL) to the desktop's viewer; false
// when none takes it.
bool OpenDocument(const std::string& PathOrUrl);

} // namespace UiDialogs

} // namespace tarvo
