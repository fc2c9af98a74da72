/*
 * Copies each Markdown page to a text file named after its folder, with the folder chosen through
 * a dialog that another layer installs as a function pointer.
 */
#include "core/files/uGravConvert.h"

#include <atomic>

#include "core/files/uFiles.h"

namespace tarvo {

namespace {
std::atomic<TSelectDirectoryDialogProc> gSelectDirectory{nullptr};
}

void SetSelectDirectoryDialog(TSelectDirectoryDialogProc proc) {
    gSelectDirectory.store(proc);
}

bool SelectDirectoryDialog(const std::string& caption, const std::string& root, std::string& folder,
                           bool restoreMainWindow) {
    // Loaded once, so the pointer tested is the pointer called.
    TSelectDirectoryDialogProc p = gSelectDirectory.load();
    if (!p) return false;
    try {
        return p(caption, root, folder, restoreMainWindow);
    } catch (...) {
        return false;
    }
}

// A page docs/intro/page.md is copied to docs/intro.en.txt, replacing an earlier copy.
void ConvertGravFolder(const std::string& folder) {
    for (const auto& page : uFileFindFilesArray("*.md", folder, true))
        uFileCopy(page, uFileExtractDir(page) + ".en.txt", true);
}

void ConvertGravDocumentation() {
    std::string folder;
    if (!SelectDirectoryDialog("select GRAV folder", "", folder, true)) return;
    ConvertGravFolder(folder);
}

} // namespace tarvo
