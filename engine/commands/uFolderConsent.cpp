#include "engine/commands/uFolderConsent.h"

#include <algorithm>

#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uDocumentGate.h"
#include "core/log/uTrace.h"
#include "engine/commands/uCommandFiles.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// One line a folder, each folder once.
std::string FolderList(const std::vector<std::string>& AFolders) {
    std::string list;
    std::vector<std::string> seen;
    for (const std::string& f : AFolders)
        if (std::find(seen.begin(), seen.end(), f) == seen.end()) {
            seen.push_back(f);
            list += "\n  " + f;
        }
    return list;
}

} // namespace

std::string FolderConsentQuestion(const std::string& AFile, const std::vector<std::string>& AAllowed) {
    return "The file " + AFile + " is outside the allowed folders. Files are read from:" + FolderList(AAllowed) +
           "\n\nAllow the folder " + uFileExtractDir(AFile) + " for this document?";
}

bool ConsentToFileFolder(const std::string& AFile) {
    const std::vector<std::string> allowed = CommandAllowedFolders();
    if (AFile.empty() || PathInsideFolders(AFile, allowed)) return true;
    const std::string folder = uFileExtractDir(AFile);
    if (!KioskPolicy.State.IsOn() && !folder.empty() && folder != "/" &&
        // Return answers No: a folder is allowed only by the person's choice.
        UiDialogs::MessageDlg(FolderConsentQuestion(AFile, allowed), TMsgDlgType::mtConfirmation, mbYesNo,
                              int32_t(TMsgDlgBtn::mbNo)) == mrYes) {
        AllowFolderForDocument(OutsideDocumentFile(), folder);
        if (PathInsideFolders(AFile, CommandAllowedFolders())) return true;
    }
    TraceError("the file is outside the allowed folders : " + AFile + "/nFiles are read from:" +
                   FolderList(allowed),
               true);
    return false;
}

} // namespace tarvo
