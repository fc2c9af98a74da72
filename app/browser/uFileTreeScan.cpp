// File kinds, order, search match and the folder reads of the file tree, and
// its scan worker.
#include "app/browser/uFileTreeScan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <utility>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uEscapeFlag.h"
#include "core/model/uGlobals.h"
#include "core/services/uThreadStarts.h"
#include "engine/usermodules/uModuleFiles.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// An exact, case-sensitive comparison, so AExt must arrive lower-cased and without its dot, as
// TreeFileExt returns it.
bool InList(const std::string& AExt, std::initializer_list<const char*> AList) {
    for (const char* e : AList)
        if (AExt == e) return true;
    return false;
}

bool IsUserModuleExt(const std::string& AExt) {
    // A user module extension left blank in the settings would otherwise equal the empty extension
    // and turn files without an extension into user modules.
    if (AExt.empty()) return false;
    return AExt == "usr-osx64" || AExt == "usr-macos64uni" ||
           AExt == LowerCaseASCII(TarvoSettings.UserModuleExtension) ||
           AExt == LowerCaseASCII(TarvoSettings.UserModuleUniversalExtension);
}

const std::initializer_list<const char*> SoundExts = {"wav", "aiff", "aif", "mp3", "flac", "bwf"};
const std::initializer_list<const char*> MediaExts = {
    "avi", "wmv",  "mov", "mp4",  "m4p",  "mjpeg", "mpeg", "mpg",  "m4v", "mkv",  "flv", "vob",  "qt",
    "hap", "webm", "gif", "h264", "m2ts", "png",   "jpg",  "jpeg", "bmp", "tiff", "ico", "webp", "fs"};

std::string FileNameOf(const std::string& APath) {
    const size_t p = APath.find_last_of('/');
    return p == std::string::npos ? APath : APath.substr(p + 1);
}

// A dot in first place is not taken as the start of an extension: "Kick.pat" gives "Kick", while
// ".hidden" stays whole instead of becoming an empty caption.
std::string WithoutExt(const std::string& AName) {
    const size_t p = AName.find_last_of('.');
    return p == std::string::npos || p == 0 ? AName : AName.substr(0, p);
}

// An empty filter matches nothing, so a tree without filters lists no files, and the full
// emptiness test then finds its folders empty.
bool ExtInFilter(const std::string& AExt, const std::vector<std::string>& AFilter) {
    return std::find(AFilter.begin(), AFilter.end(), AExt) != AFilter.end();
}

} // namespace

std::string TreeFileExt(const std::string& APath) {
    // The dot is looked for in the file name alone, so one in a folder's name does not count:
    // "/My.Set/readme" gives "", and "/a/Loop.v2.WAV" gives "wav".
    const std::string name = FileNameOf(APath);
    const size_t p = name.find_last_of('.');
    return p == std::string::npos ? std::string() : LowerCaseASCII(name.substr(p + 1));
}

std::string TreeLastComponent(const std::string& APath) {
    std::string p = APath;
    // The size test keeps a lone "/" from being stripped to nothing; "/Sounds/Drums//" ends as
    // "Drums".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return FileNameOf(p);
}

bool IsSeparatorFile(const std::string& APath) {
    return TreeFileExt(APath) == "separator";
}

std::string GetDisplayName(const std::string& APath) {
    try {
        const std::string ext = TreeFileExt(APath);
        const std::string name = FileNameOf(APath);
        // These kinds lose their extension. "usr-macos64uni" is kept out even when the settings
        // name it as the user module extension, so such a file falls through and shows its full
        // name.
        if (InList(ext, {"plugin", "pat", "rack", "dmx", "samplerbank", "wkp", "vst", "au", "tarvo-subpatch",
                         "tarvo-procedure", "usr-osx64"}) ||
            (ext != "usr-macos64uni" && ext == LowerCaseASCII(TarvoSettings.UserModuleExtension) &&
             !ext.empty()))
            return WithoutExt(name);
        if (ext == "plg" || ext == "separator") {
            // The caption comes from the module file itself; the file name without its extension
            // stands in when that caption is empty.
            std::string c = GetModuleFileCaption(APath);
            return c.empty() ? WithoutExt(name) : c;
        }
        if (ext == "fastscript") return WithoutExt(name) + " [script]";
        return name;
    } catch (const std::exception& e) {
        // A file that cannot be read for its caption still gets a row, under its plain file name.
        // MatchesSearch also comes through here on the scan worker, where an exception let out
        // would end the whole read.
        TraceExceptionProcArg("TuFileTreeViewPanel.GetDisplayName", APath, e);
        return FileNameOf(APath);
    }
}

std::string GetItemIconName(const std::string& APath) {
    const std::string ext = TreeFileExt(APath);
    if (ext == "pat")
        return APath.find("/Contents/Resources/Library/Tutorial") != std::string::npos ? "tuto ico.png"
                                                                                       : "patch ico.png";
    if (InList(ext, SoundExts)) return "wave ico.png";
    if (ext == "plg") return ModuleFileIsInGrid(APath) ? "module in grid.png" : "module ico.png";
    if (ext == "fastscript") return "script ico.png";
    if (ext == "mid" || ext == "midi") return "midi ico.png";
    // Tested before the table below, so an extension the settings give to user modules wins over a
    // table entry of the same name. The tests run from top to bottom and the first match decides.
    if (IsUserModuleExt(ext)) return "user ico.png";
    static const std::array<std::pair<const char*, const char*>, 9> direct = {
        {{"wkp", "wkp ico.png"},
         {"plugin", "plugin ico.png"},
         {"rack", "rack ico.png"},
         {"playlist", "playlist ico.png"},
         {"device", "device ico.png"},
         {"deviceset", "devices set ico.png"},
         {"list", "list ico.png"},
         {"dmx", "fixture ico.png"},
         {"grid", "grid ico.png"}}};
    for (const auto& [e, icon] : direct)
        if (ext == e) return icon;
    if (InList(ext, MediaExts)) return "video ico.png";
    if (ext == "samplerbank") return "bank ico.png";
    if (ext == "tarvo-procedure") return "procedure ico.png";
    if (ext == "tarvo-subpatch") return "subpatch ico.png";
    return "file ico.png";
}

int32_t CompareTreeItems(const std::string& A, bool AFolderA, const std::string& B, bool AFolderB,
                         bool AInverse) {
    int32_t r;
    if (AFolderA != AFolderB) {
        r = AFolderA ? -1 : 1;
    } else {
        const std::string a = LowerCaseASCII(A), b = LowerCaseASCII(B);
        r = a < b ? -1 : (a > b ? 1 : 0);
        // Paths that differ in case alone are put in order by their exact bytes, "/a/Kick.wav"
        // before "/a/kick.wav". Only identical paths compare as 0, which keeps the order the same
        // from one read to the next.
        if (r == 0) r = A < B ? -1 : (A > B ? 1 : 0);
    }
    return AInverse ? -r : r;
}

std::string SearchResultCaption(const std::string& ACaption, const std::string& ARelativePath) {
    const size_t from = ARelativePath.find_first_not_of('/');
    if (from == std::string::npos) return ACaption;
    // With "/Operators/Math/" the name starts at 1 and the next "/" is at 10, so nine characters,
    // "Operators", are taken. A path of nothing but "/" has already returned the bare caption.
    const std::string family = ARelativePath.substr(from, ARelativePath.find('/', from) - from);
    if (family.empty()) return ACaption;
    return ACaption + " (" + family + ")";
}

std::string NormalizeSearchText(const std::string& AText) {
    std::string s = LowerCaseASCII(AText);
    // Blanks go from both sides of the comparison, so a search can run across a word gap: "pse"
    // finds "Step Seq.pat", compared as "stepseq.pat".
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

bool MatchesSearch(const std::string& APath, const std::string& ANormalizedSearch) {
    if (IsSeparatorFile(APath)) return false;
    if (ANormalizedSearch.empty()) return true;
    // The file name is tried first because it needs no more than the path; the caption of a module
    // may have to be asked of the file.
    if (NormalizeSearchText(FileNameOf(APath)).find(ANormalizedSearch) != std::string::npos) return true;
    return NormalizeSearchText(GetDisplayName(APath)).find(ANormalizedSearch) != std::string::npos;
}

bool IsEmptyDir(const std::string& AFolder, const std::vector<std::string>& AFilter, bool AFull,
                const std::atomic<bool>* ACancel) {
    std::error_code ec;
    if (!fs::is_directory(AFolder, ec)) return true;
    if (!AFull) {
        fs::directory_iterator it(AFolder, ec);
        // The quick test counts entries of whatever kind, so a folder holding just files outside
        // the filter is not empty here. A folder that cannot be opened counts as empty.
        return ec || it == fs::directory_iterator();
    }
    fs::recursive_directory_iterator it(AFolder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // The answer after a cancel means nothing: TReader::Read tests the same flag afterwards
        // and reports the read as cancelled.
        if (ACancel && ACancel->load(std::memory_order_relaxed)) return true;
        // A separate error code, so that an entry whose type cannot be read does not end the walk,
        // which ec would do.
        std::error_code e2;
        if (it->is_regular_file(e2) && ExtInFilter(TreeFileExt(it->path().string()), AFilter)) return false;
    }
    return true;
}

namespace {

// The state of one ReadFolder call. It holds references to the caller's arguments and is filled by
// position there, so the order of the fields matters.
struct TReader {
    const TScanRequest& Q;
    const std::atomic<bool>& Cancel;
    const std::function<void(std::vector<TScanEntry>&&)>& Sink;
    size_t Batch;
    std::vector<TScanEntry> Pending;

    void Add(std::string APath, bool AFolder) {
        Pending.push_back({std::move(APath), AFolder});
        // With a batch of 256, a read of 600 entries goes out as 256, 256 and, from the closing
        // Flush in ReadFolder, 88.
        if (Pending.size() >= Batch) Flush();
    }
    void Flush() {
        if (Pending.empty()) return;
        Sink(std::move(Pending));
        // The sink may have moved the contents away; clearing brings the vector back to a known
        // empty state for the next batch.
        Pending.clear();
    }
    // One folder: its folders (listed in the order the system gives), then its files.
    TScanEnd Read(const std::string& ADir) {
        // In a search this method calls itself for each subfolder, so cancel and Escape are looked
        // at once per folder, and an early end is handed up through all the levels.
        if (Cancel.load(std::memory_order_relaxed)) return TScanEnd::Cancelled;
        if (TakeEscapePressed()) return TScanEnd::Escaped;
        std::error_code ec;
        // The listing is gathered before it is worked on, so the directory is closed again when
        // the search goes down a level, and a deep tree does not hold one open directory per
        // level.
        std::vector<std::string> folders, files;
        for (fs::directory_iterator it(ADir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            const std::string p = it->path().string();
            // is_directory follows links, so a link to a folder has to be caught before the folder
            // test. A link to a file passes on and is listed like the file.
            if (it->is_symlink(e2) && it->is_directory(e2)) continue;
            if (it->is_directory(e2))
                folders.push_back(p);
            else if (it->is_regular_file(e2))
                files.push_back(p);
        }
        for (const std::string& f : folders) {
            if (Cancel.load(std::memory_order_relaxed)) return TScanEnd::Cancelled;
            if (!Q.Search.empty()) {
                // A search does not list the folder itself, and the finds of the subfolders come
                // before those of this folder. Merge puts them in order later.
                if (const TScanEnd e = Read(f); e != TScanEnd::Done) return e;
            } else if (!IsEmptyDir(f, Q.Filter, Q.FullEmptyTest, &Cancel)) {
                Add(f, true);
            }
        }
        for (const std::string& f : files) {
            if (!ExtInFilter(TreeFileExt(f), Q.Filter)) continue;
            if (!Q.Search.empty() && !MatchesSearch(f, Q.Search)) continue;
            Add(f, false);
        }
        // The last emptiness test may have been cut short by a cancel, so the flag is read once
        // more before the folder is reported as done.
        return Cancel.load(std::memory_order_relaxed) ? TScanEnd::Cancelled : TScanEnd::Done;
    }
};

} // namespace

TScanEnd ReadFolder(const TScanRequest& ARequest, const std::atomic<bool>& ACancel,
                    const std::function<void(std::vector<TScanEntry>&&)>& ASink, size_t ABatch) {
    std::error_code ec;
    if (ARequest.Dir.empty() || !fs::is_directory(ARequest.Dir, ec)) return TScanEnd::Done;
    TReader r{ARequest, ACancel, ASink, std::max<size_t>(ABatch, 1), {}};
    const TScanEnd e = r.Read(ARequest.Dir);
    // After Escape the entries found so far are still handed over; after a cancel nobody wants
    // them and they are dropped.
    if (e != TScanEnd::Cancelled) r.Flush();
    return e;
}

// ---- the worker ----

TTreeViewScanThread::TTreeViewScanThread(std::function<void()> ANotify) : FNotify(std::move(ANotify)) {
    // Reads submitted before the thread exists wait in the queue.
    const auto launch = [this] { FThread = std::thread([this] { Run(); }); };
    // A handle of 0 means the start is not held back and the thread is launched here. This comes
    // in the body, when the members that Run uses have been built.
    FHeldStart = HoldThreadStart(launch);
    if (FHeldStart == 0) launch();
}

TTreeViewScanThread::~TTreeViewScanThread() {
    {
        std::lock_guard<std::mutex> g(FLock);
        FStop = true;
        FJobs.clear();
        // Set under the lock together with FStop, so the worker leaves its current read and then
        // finds the stop. The lock must be free again before the join, since the worker needs it
        // to get there.
        FCancelRunning = true;
    }
    FWake.notify_all();
    // The held start captures this object, so it is withdrawn before the object goes. If the
    // thread was never launched there is nothing to join.
    CancelThreadStart(FHeldStart);
    if (FThread.joinable()) FThread.join();
}

int64_t TTreeViewScanThread::Submit(TScanRequest ARequest) {
    int64_t id;
    {
        std::lock_guard<std::mutex> g(FLock);
        // Numbers start at 1 and rise, which leaves 0 free to mean "no job" in FRunning and in an
        // item's PendingJob.
        id = FNextId++;
        FJobs.push_back({id, std::move(ARequest)});
    }
    FWake.notify_all();
    return id;
}

// A job may be waiting, running, or have batches lying uncollected, and each of the three places
// is cleared. A running read is merely flagged and stops at its next look at the flag.
void TTreeViewScanThread::Cancel(int64_t AJob) {
    std::lock_guard<std::mutex> g(FLock);
    FJobs.erase(std::remove_if(FJobs.begin(), FJobs.end(), [&](const TJob& j) { return j.Id == AJob; }),
                FJobs.end());
    FDone.erase(std::remove_if(FDone.begin(), FDone.end(), [&](const TBatch& b) { return b.Job == AJob; }),
                FDone.end());
    if (FRunning == AJob) FCancelRunning = true;
    FWake.notify_all(); // a held worker lets go
}

void TTreeViewScanThread::CancelAll() {
    std::lock_guard<std::mutex> g(FLock);
    FJobs.clear();
    FDone.clear();
    // Batches of jobs numbered below this are refused on delivery. With 7 as the next number, jobs
    // 1 to 6 are dropped and a read submitted afterwards, number 7, is accepted.
    FCancelBelow = FNextId;
    if (FRunning) FCancelRunning = true;
    FWake.notify_all(); // a held worker lets go
}

std::vector<TTreeViewScanThread::TBatch> TTreeViewScanThread::Take() {
    std::lock_guard<std::mutex> g(FLock);
    // The list is swapped for an empty one, so the lock is held briefly and no batch is handed out
    // twice.
    return std::exchange(FDone, {});
}

bool TTreeViewScanThread::Busy() const {
    std::lock_guard<std::mutex> g(FLock);
    // FRunning stays set until the last batch has been stored, so false means that the results are
    // ready for Take, not that they have been taken.
    return FRunning != 0 || !FJobs.empty();
}

void TTreeViewScanThread::SetHoldAfterBatch(bool AOn) {
    {
        std::lock_guard<std::mutex> g(FLock);
        FHold = AOn;
    }
    FWake.notify_all();
}

void TTreeViewScanThread::Run() {
    for (;;) {
        TJob job;
        {
            std::unique_lock<std::mutex> g(FLock);
            // Opening a workspace empties the message queues: a notice lost
            // that way is sent again while what it announced lies uncollected.
            while (!FStop && FJobs.empty()) {
                if (FDone.empty() || !FNotify) {
                    FWake.wait(g);
                } else if (FWake.wait_for(g, std::chrono::milliseconds(250)) == std::cv_status::timeout &&
                           !FDone.empty()) {
                    // The notify function runs without the lock, so it cannot block callers of
                    // Submit or Take. The loop tests its conditions afresh afterwards, as a job
                    // may have come in meanwhile.
                    g.unlock();
                    FNotify();
                    g.lock();
                }
            }
            if (FStop) return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
            FRunning = job.Id;
            // Reset under the same lock that makes the job the running one, so a Cancel for this
            // job cannot fall in between and be wiped out.
            FCancelRunning = false;
        }
        // A batch is kept only while its job is still wanted.
        auto deliver = [&](TBatch&& b) {
            // Read before the batch is moved into FDone, after which its contents may no longer be
            // relied on.
            const bool last = b.Last;
            bool posted = false;
            {
                std::lock_guard<std::mutex> g(FLock);
                if (!FCancelRunning && job.Id >= FCancelBelow) {
                    FDone.push_back(std::move(b));
                    posted = true;
                }
            }
            if (posted && FNotify) FNotify();
            if (!posted || last) return;
            std::unique_lock<std::mutex> g(FLock);
            // A stop or a cancel ends the wait too; otherwise a held worker could not be joined.
            FWake.wait(g, [&] { return !FHold || FStop || FCancelRunning; });
        };
        TScanEnd end = TScanEnd::Done;
        try {
            // The read gets the flag itself, not its value, so a cancel from the main thread is
            // seen while the read is under way.
            end = ReadFolder(job.Request, FCancelRunning, [&](std::vector<TScanEntry>&& e) {
                deliver({job.Id, std::move(e), false, TScanEnd::Done});
            });
        } catch (const std::exception& e) {
            TraceExceptionProc("TTreeViewScanThread.Execute", e);
        }
        // The closing batch is empty and is sent after an exception as well, because the tree
        // keeps the job in its list until a batch marked as last arrives.
        deliver({job.Id, {}, true, end});
        std::lock_guard<std::mutex> g(FLock);
        FRunning = 0;
    }
}

} // namespace tarvo
