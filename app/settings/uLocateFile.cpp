// The search for missing files: the search folders by kind of file, the
// folder index built on a worker thread, the renamed-files table and the
// missing-file prompt.
#include "app/settings/uLocateFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/base/uMaths.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Owned here. After FreeLocateFileForm the next LocateFileForm call builds a new form with an
// empty index and a freshly read rename table, so a reference kept from before must not be used.
std::unique_ptr<TLocateFileForm> gForm;
bool gIndexing = false; // an indexing runs (the wait pumps events, which may search again)

// "/music//" becomes "/music", while "/" stays as it is. Indexed folders are compared as plain
// strings, so they have to be stored in this one spelling.
std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The error_code overload makes an unreadable path count as no folder instead of throwing.
bool FolderExists(const std::string& F) {
    std::error_code ec;
    return !F.empty() && fs::is_directory(F, ec);
}

} // namespace

TLocateServices& LocateServices() {
    static TLocateServices s;
    return s;
}

TLocateFileForm& LocateFileForm() {
    if (!gForm) gForm = std::make_unique<TLocateFileForm>();
    return *gForm;
}

void FreeLocateFileForm() {
    gForm.reset();
}

TLocateFileForm::TLocateFileForm() {
    TraceLog("create LocateBox", false);
    TraceLog("start LoadRenamedFile", false);
    LoadRenamedFile();
    TraceLog("end LoadRenamedFile", false);
}

TLocateFileForm::~TLocateFileForm() = default;

// Without the file the table stays empty and GetRenamedFile gives names back unchanged.
void TLocateFileForm::LoadRenamedFile() {
    const std::string path = ResourcesFolder() + "/Renamed.txt";
    std::ifstream in(path);
    if (!in) {
        TraceError(Translate("error_file_not_found") + "/n" + path, true);
        return;
    }
    // Every ident=value line of every section, in file order: old name = value.
    std::string line;
    while (std::getline(in, line)) {
        line = TrimControls(line);
        if (line.empty() || line[0] == '[' || line[0] == ';') continue;
        // The split is at the first '=', so a value may itself contain one.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string ident = LowerCaseASCII(TrimControls(line.substr(0, eq)));
        const std::string value = TrimControls(line.substr(eq + 1));
        if (ident.empty()) continue;
        // emplace keeps the entry already there: of two lines with the same old name the first one
        // counts and the later one is just logged.
        if (!RenamedDic.emplace(ident, value).second) TraceLog("Translator duplicated:" + ident, false);
    }
}

std::string TLocateFileForm::GetRenamedFile(const std::string& fn) const {
    auto it = RenamedDic.find(LowerCaseASCII(uFileExtractName(fn)));
    return it == RenamedDic.end() ? fn : it->second;
}

std::string TLocateFileForm::FindInLatestSearchFolder(const std::string& fn) const {
    try {
        // The renaming comes before the comparison, so a file stored under its old name is looked
        // up under its new one. Folding is applied to the wanted name alone; the index keys stay
        // as read from the disk, apart from lower case.
        const std::string key1 = LowerCaseASCII(uFileExtractName(GetRenamedFile(uFileExtractName(fn))));
        const std::string key2 = FoldDecomposedAccents(key1);
        // Matches are taken in index order, so folders indexed earlier win over later ones with a
        // file of the same name. Existence is tested again because the index is not refreshed when
        // files disappear.
        for (const auto& [key, path] : LatestFolderFilesList)
            if ((key == key1 || key == key2) && uFileExists(path)) return path;
    } catch (...) {
    }
    return {};
}

bool TLocateFileForm::AddToLatestFolderFilesList(const std::string& ADir) {
    const std::string dir = WithoutTrailingSlash(ADir);
    if (dir.empty()) return false;
    if (std::find(LatestFoldersList.begin(), LatestFoldersList.end(), dir) != LatestFoldersList.end())
        return true;
    // Files inside the program are found through the package files.
    const std::string root = TarvoSettings.ApplicationPath;
    // The added "/" keeps a sibling out: with root "/opt/app", "/opt/app/x" is inside but
    // "/opt/app2" is not. Such a folder reports success without entering either list.
    if (!root.empty() && (dir == root || dir.rfind(root + "/", 0) == 0)) return true;
    // ProcessMessages below can run an event that searches again. That nested call gives up here,
    // so there is one worker at a time and FCancel and ProgressCnt belong to it.
    if (gIndexing) return false;
    gIndexing = true;
    // Cleared before the worker starts; a cancel left from an earlier indexing would otherwise end
    // this one at once.
    FCancel = false;
    ProgressCnt = 0;
    std::vector<std::pair<std::string, std::string>> found;
    std::atomic<bool> done{false};
    // While it runs, the worker alone touches found; the waiting thread reads just the atomics
    // ProgressCnt and done.
    std::thread worker([&] {
        std::error_code ec;
        // Failures arrive in ec rather than as exceptions, which would end the program if they
        // left the thread. FCancel is looked at between entries, so a cancel takes effect at the
        // next file or folder.
        for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end && !FCancel; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string name = it->path().filename().string();
            const std::string lower = LowerCaseASCII(name);
            // ".tarvo.peak" has 11 characters: "kick.wav.tarvo.peak" is skipped, "kick.wav" is
            // listed.
            if (lower.size() >= 11 && lower.compare(lower.size() - 11, 11, ".tarvo.peak") == 0) continue;
            found.emplace_back(lower, it->path().string());
            ++ProgressCnt;
        }
        done = true;
    });
    // The interface stays alive (and can cancel) while the folder is listed.
    // The progress shows at once and then about ten times a second; a
    // cancel at any of them drops the whole listing.
    int32_t turn = 0;
    do {
        if (turn++ % 50 == 0)
            if (const auto& progress = LocateServices().Progress) progress(ProgressCnt);
        if (IsMainThread()) ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (!done);
    // The join must come before found is read or this function returns, since the worker holds
    // references to its locals.
    worker.join();
    gIndexing = false;
    if (FCancel) {
        TraceLog("indexing cancelled: " + dir, false);
        return false;
    }
    // The folder and its files are recorded together, after a listing that was not cancelled, so a
    // cancelled folder is listed anew the next time it is asked for.
    LatestFoldersList.push_back(dir);
    LatestFolderFilesList.insert(LatestFolderFilesList.end(), found.begin(), found.end());
    return true;
}

// The pool holds pointers into the package list, which avoids copying paths; they are used before
// the function returns. With no list, or no file of the kind, the result is empty.
std::string TLocateFileForm::RandomPackageFile(bool (*AKind)(const std::string&)) const {
    // Drawn among the files of the kind, so that the draw always ends.
    std::vector<const std::string*> pool;
    if (const TPackageFilesList* list = TarvoSettings.PackageFilesList)
        for (const auto& [name, path] : *list)
            if (AKind(path)) pool.push_back(&path);
    return pool.empty() ? std::string() : *pool[size_t(Random(int32_t(pool.size())))];
}

std::string TLocateFileForm::GetRandomWavFile() const {
    return RandomPackageFile(&uFileIsAudio);
}

std::string TLocateFileForm::GetRandomImageFile() const {
    return RandomPackageFile(&uFileIsImage);
}

// FileName changes only on success, and then becomes the relative form of the path found.
bool LocateInLatestFolders(std::string& FileName) {
    const std::string p = LocateFileForm().FindInLatestSearchFolder(FileName);
    if (p.empty()) return false;
    FileName = uFileAbsoluteToRelative(p);
    return true;
}

bool LocateInFolder(std::string& FileName, const std::string& Folder) {
    if (uFileExists(uFileRelativeToAbsolute(FileName))) return true;
    TLocateFileForm& form = LocateFileForm();
    try {
        const std::string dir = WithoutTrailingSlash(Folder);
        auto& known = form.LatestFoldersList;
        // A folder indexed before is answered from the index without touching the disk listing.
        // The lookup covers the whole index, so the match may lie in another indexed folder.
        if (std::find(known.begin(), known.end(), dir) != known.end() && LocateInLatestFolders(FileName))
            return true;
        const std::string lower = LowerCaseASCII(dir);
        // Tests the last seven characters in any case: "/home/me/Desktop" is not indexed itself,
        // though a "Medias" folder beside it is still tried below. The root is left out too, as
        // that would list the whole disk.
        const bool desktop = lower.size() >= 7 && lower.compare(lower.size() - 7, 7, "desktop") == 0;
        if (!dir.empty() && dir != "/" && !desktop && FolderExists(dir)) {
            form.AddToLatestFolderFilesList(dir);
            if (LocateInLatestFolders(FileName)) return true;
        }
        if (!Folder.empty() && Folder != "/") {
            // A "Medias" folder beside the workspace's or the patch's folder.
            std::string parent = Folder;
            if (parent.back() == '/')
                parent.pop_back();
            else
                parent = parent.substr(
                    0, parent.find_last_of('/') == std::string::npos ? 0 : parent.find_last_of('/'));
            const std::string medias = parent + "/Medias";
            if (FolderExists(medias)) {
                form.AddToLatestFolderFilesList(medias);
                if (LocateInLatestFolders(FileName)) return true;
            }
        }
    } catch (...) {
    }
    return false;
}

namespace {

// The searches of one kind of file; true when found.
bool SearchByKind(std::string& F, const std::string& W, const std::string& P) {
    TLocateFileForm& form = LocateFileForm();
    auto in = [&](const std::string& folder) { return !folder.empty() && LocateInFolder(F, folder); };
    const bool god = ExpertPolicy.GodMode.IsOn();
    // Changes F but the search still reports failure. LocateFile then finds that the substitute
    // exists and returns before the prompt.
    auto substitute = [&](bool AFlag, const std::string& ARandom) {
        // A debugging aid of god mode only, and it says what it did.
        if (!AFlag || !god || ARandom.empty()) return;
        TraceWarning("missing file " + F + " replaced by the random file " + ARandom);
        F = ARandom;
    };
    if (uFileIsAudio(F)) {
        if (in(TarvoSettings.LastBankPath) || in(W) || in(P) || LocateInLatestFolders(F)) return true;
        substitute(ExpertPolicy.DebugReplaceNoFoundWavesByRandom.IsOn(), form.GetRandomWavFile());
        return false;
    }
    if (uFileIsUserModule(F)) {
        // The new name stays in F even when the searches fail; LocateFile keeps the earlier path
        // in orig.
        F = form.GetRenamedFile(F);
        return in(TarvoSettings.UserModuleDir) || in(W) || in(P) || LocateInLatestFolders(F);
    }
    const std::string addons = uFileGetConfigPath() + "/Addons";
    if (uFileIsVideo(F) || uFileIsScript(F) || uFileIsImage(F)) {
        if (in(W) || in(P) || in(addons) || LocateInLatestFolders(F)) return true;
        if (uFileIsImage(F) && !uFileIsVideo(F))
            substitute(ExpertPolicy.DebugReplaceNoFoundImagesByRandom.IsOn(), form.GetRandomImageFile());
        return false;
    }
    if (uFileIsPatch(F) || uFileIsFastScript(F)) return in(W) || in(P);
    return in(W) || in(P) || LocateInLatestFolders(F);
}

} // namespace

// FileName is made absolute first, and that form is what remains if anything throws. The outer
// loop repeats only when the user chooses retry.
void LocateFile(std::string& FileName, TuComponent* Control, bool NoDialog) {
    std::string expanded = uFileRelativeToAbsolute(FileName);
    FileName = expanded;
    try {
        TLocateServices& svc = LocateServices();
        std::string patchFile, patchCaption;
        if (svc.PatchOf && Control) svc.PatchOf(Control, patchFile, patchCaption);
        std::string W = svc.WorkspaceFileOf ? uFileExtractDir(svc.WorkspaceFileOf(Control)) : std::string();
        W = WithoutTrailingSlash(W);
        if (!FolderExists(W)) W.clear();
        std::string P = WithoutTrailingSlash(uFileExtractDir(patchFile));
        // A patch saved beside its workspace would have the same folder searched twice, so P is
        // dropped then. Empty W and P are skipped by SearchByKind.
        if (!FolderExists(P) || P == W) P.clear();
        for (;;) {
            if (FileName.empty() || FileName == "-" || uFileExists(FileName)) return;
            // A drive-letter path written on another system.
            if (FileName.size() > 1 && FileName[1] == ':') FileName = "/" + uFileRemoveDrive(FileName);
            if (FindFileInPackage(FileName, true)) return;
            // Taken before SearchByKind, which may rename or replace FileName. The prompt shows
            // this path, and the skip and retry answers restore it.
            const std::string orig = FileName;
            if (SearchByKind(FileName, W, P)) return;
            if (NoDialog) return;
            if (uFileExists(uFileRelativeToAbsolute(FileName)) || ExpertPolicy.DisableLocateAudioFile.IsOn())
                return;
            TLocateFileForm& form = LocateFileForm();
            const std::string name = uFileExtractName(orig);
            // LastLocateDir is filled by an answer to the prompt. Once the user has pointed at a
            // folder, further missing files that lie in the index are resolved without asking
            // again.
            if (!form.LastLocateDir.empty())
                if (std::string p = form.FindInLatestSearchFolder(name); !p.empty()) {
                    FileName = p;
                    return;
                }
            // Tested after the searches, so files that can be found are still resolved when
            // prompts are switched off.
            if (TarvoSettings.SkipAllLocateFile) {
                FileName = orig;
                return;
            }
            bool retry = false;
            // The prompt comes back when a chooser is cancelled or the chosen folder lacks the
            // file. Retry leaves this loop and runs the whole search again, for a file that has
            // been put back meanwhile.
            while (!retry) {
                ProcessMessages();
                const TModalResult r = UiDialogs::LocateFilePrompt(patchCaption, name, uFileExtractDir(orig));
                if (r == mrLocateFolder) {
                    std::string folder;
                    if (UiDialogs::FolderChooser(Translate("caption_search_in_folder") + " " + name,
                                                 form.LastLocateDir, folder) &&
                        !folder.empty()) {
                        form.LastLocateDir = folder;
                        form.AddToLatestFolderFilesList(WithoutTrailingSlash(folder) + "/");
                        if (std::string p = form.FindInLatestSearchFolder(name); !p.empty()) {
                            FileName = uFileAbsoluteToRelative(p);
                            return;
                        }
                    }
                } else if (r == mrLocateFile) {
                    std::vector<std::string> files;
                    if (UiDialogs::OpenPanel(Translate("caption_locate_file"), form.LastLocateDir, name,
                                             "*." + uFileGetExt(orig), false, files) &&
                        !files.empty()) {
                        form.LastLocateDir = uFileExtractDir(files[0]);
                        FileName = uFileAbsoluteToRelative(files[0]);
                        return;
                    }
                } else if (r == mrLocateRetry) {
                    FileName = orig;
                    retry = true;
                } else if (r == mrLocateSkipAll) {
                    TarvoSettings.SkipAllLocateFile = true;
                    FileName = orig;
                    return;
                } else {
                    FileName = orig;
                    return;
                }
            }
        }
    } catch (...) {
        FileName = expanded;
    }
}

} // namespace tarvo
