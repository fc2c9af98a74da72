#include "engine/commands/uFolderConsent.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uDocumentGate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOutside.h"
#include "platform/ui/uUiApplication.h"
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

// Where files are read from: the folders commands use, and the person's
// music and video folders, which the browser lists.
std::vector<std::string> ReadFolders() {
    std::vector<std::string> folders = CommandAllowedFolders();
    for (const std::string& f : {uFileGetMusicFolder(), uFileGetMoviesFolder()})
        if (!f.empty()) folders.push_back(f);
    return folders;
}

// The folders a name from the patch asked about this run, with their
// document, and their questions waiting for the main thread (file, folder).
std::mutex AskedLock;
std::set<std::string> Asked;
std::vector<std::pair<std::string, std::string>> Pending;

// The modal question on the main thread; true when the folder is allowed now.
bool AskForFolder(const std::string& AFile, const std::string& AFolder,
                  const std::vector<std::string>& AAllowed) {
    // Return answers No: a folder is allowed only by the person's choice.
    if (UiDialogs::MessageDlg(FolderConsentQuestion(AFile, AAllowed), TMsgDlgType::mtConfirmation, mbYesNo,
                              int32_t(TMsgDlgBtn::mbNo)) != mrYes)
        return false;
    AllowFolderForDocument(OutsideDocumentFile(), AFolder);
    return PathInsideFolders(AFile, ReadFolders());
}

// Queues the question for a name from the patch, the first time its folder
// comes. One question waits at a time: a patch naming one folder after
// another opens no stack of boxes; a folder not asked yet is asked when its
// name comes again after the answer.
void QueueQuestion(const std::string& AFile, const std::string& AFolder) {
    {
        std::lock_guard<std::mutex> g(AskedLock);
        if (!Pending.empty() || !Asked.insert(OutsideDocumentFile() + '\n' + AFolder).second) return;
        Pending.emplace_back(AFile, AFolder);
    }
    if (UiApplication::Exists()) QueueOnMainThread(AskPendingFolderQuestions);
}

} // namespace

std::string FolderConsentQuestion(const std::string& AFile, const std::vector<std::string>& AAllowed) {
    return "The file " + AFile + " is outside the allowed folders. Files are read from:" + FolderList(AAllowed) +
           "\n\nAllow the folder " + uFileExtractDir(AFile) + " for this document?";
}

bool ConsentToFileFolder(const std::string& AFile, TFileFrom AFrom) {
    const std::vector<std::string> allowed = ReadFolders();
    if (AFile.empty() || PathInsideFolders(AFile, allowed)) return true;
    const std::string folder = uFileExtractDir(AFile);
    if (!KioskPolicy.State.IsOn() && !folder.empty() && folder != "/") {
        if (AFrom == TFileFrom::Person && IsMainThread()) {
            if (AskForFolder(AFile, folder, allowed)) return true;
        } else {
            QueueQuestion(AFile, folder);
        }
    }
    TraceError("the file is outside the allowed folders : " + AFile + "/nFiles are read from:" +
                   FolderList(allowed),
               true);
    return false;
}

void AskPendingFolderQuestions() {
    for (;;) {
        std::pair<std::string, std::string> q;
        {
            std::lock_guard<std::mutex> g(AskedLock);
            if (Pending.empty()) return;
            q = Pending.front();
        }
        // The question stays pending while its box shows, so no other opens over it.
        const std::vector<std::string> allowed = ReadFolders();
        if (!PathInsideFolders(q.first, allowed)) AskForFolder(q.first, q.second, allowed);
        std::lock_guard<std::mutex> g(AskedLock);
        Pending.erase(Pending.begin());
    }
}

std::string ModuleFilePath(const TuModule& M, const std::string& Text, bool AAllowAnyPath, bool AForWrite,
                           TFileFrom AFrom) {
    if (Text.empty()) return {};
    const std::string path = CommandAbsolutePath(Text);
    const bool anyPath = AAllowAnyPath && OutsideGranted(M);
    if (AForWrite) {
        std::string why;
        if (DocumentMayWrite(path, anyPath, why)) return path;
        M.TraceErrorModule("the file may not be written", why);
        return {};
    }
    if (anyPath || ConsentToFileFolder(path, AFrom)) return path;
    M.TraceErrorModule("the file is outside the allowed folders", "file : " + Text);
    return {};
}

} // namespace tarvo
