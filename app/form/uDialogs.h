#pragma once
// uDialogs: every modal dialog of the program goes through these wrappers.
// Around the platform's dialog they raise DialogShowing (the main form's idle
// handler keeps draining the posted queues while it is set), hide the splash
// form so that it cannot cover the dialog, and, with AActivate, bring the main
// window forward before and after. Message texts get their "/n" markers turned
// into line feeds; saved names get their default extension; the file dialogs
// hand back the folder of the chosen file for the next dialog.
//
// Threads: the dialogs run on the main thread. A call from another thread is
// carried to the main thread and waits for the answer there; every call has
// its own value and result storage.
#include <string>
#include <vector>

#include "platform/ui/uUiDialogs.h"

namespace tarvo {

void PrepareForDialog(bool AActivate);
void RestoreAfterDialog(bool AActivate);

// Modal results: mrOk 1, mrCancel 2, mrYes 6, mrNo 7.
TModalResult MessageDialogWithDefault(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                      TMsgDlgBtn ADefault, bool AActivate);
TModalResult MessageDialog(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           bool AActivate);
void ShowMessageDialog(const std::string& AText, bool AActivate);
// AValue is the proposal; it changes only when the box is confirmed.
bool InputQueryDialog(const std::string& ACaption, const std::string& APrompt, std::string& AValue,
                      bool AActivate);
bool InputPasswordDialog(const std::string& ACaption, const std::string& APrompt, std::string& AValue,
                         bool AActivate);
// On a choice AFileName is the (first) chosen file, AFolder its folder without
// a trailing "/", and AList, when given, every chosen file in order.
bool OpenFileDialog(std::string& AFileName, std::string& AFolder, const std::string& AFilter,
                    std::vector<std::string>* AList, bool AActivate);
// A name that does not end with "." + ADefaultExt (case counts) gets it appended.
bool SaveFileDialog(std::string& AFileName, std::string& AFolder, const std::string& AFilter,
                    const std::string& ADefaultExt, bool AActivate);
bool SelectDirectoryDialog(const std::string& ACaption, const std::string& ARoot, std::string& AFolder,
                           bool AActivate);

// AName with "." + AExt appended unless it already ends so; unchanged without AExt.
std::string AppendDefaultExtension(const std::string& AName, const std::string& AExt);

// The dialog entries of the user modules' host table (8-bit texts). The
// returned texts live in storage of the calling thread until its next call.
int32_t DialogConfirmationYesNoCancel(const char* msg);
int32_t DialogConfirmationYesNo(const char* msg);
int32_t DialogInformationOk(const char* msg);
int32_t DialogConfirmationOKCancel(const char* msg);
const char* DialogInputBoxAnsi(const char* ACaption, const char* APrompt, const char* ADefault);
uint8_t OpenDialog(const char** filename, const char* initialDir, const char* filter);
uint8_t SaveDialog(const char** filename, const char* initialDir, const char* filter);

} // namespace tarvo
