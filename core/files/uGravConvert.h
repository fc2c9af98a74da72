#pragma once
// Turns the pages of a Markdown documentation tree into flat text files, one
// "<page folder>.en.txt" beside each page folder. Run from a setup command on
// the main thread.
#include <string>

namespace tarvo {

// The folder chooser of the application forms: (caption, starting folder,
// chosen folder, restore the main window) -> false when cancelled or failed.
// The forms layer installs it; until then no folder can be chosen.
using TSelectDirectoryDialogProc = bool (*)(const std::string& caption, const std::string& root,
                                            std::string& folder, bool restoreMainWindow);
void SetSelectDirectoryDialog(TSelectDirectoryDialogProc proc);
bool SelectDirectoryDialog(const std::string& caption, const std::string& root, std::string& folder,
                           bool restoreMainWindow);

// Asks for the folder ("select GRAV folder") and converts it.
void ConvertGravDocumentation();
// Copies every "*.md" below folder to its page folder's path + ".en.txt"; when a
// page folder holds several, the last one listed wins.
void ConvertGravFolder(const std::string& folder);

} // namespace tarvo
