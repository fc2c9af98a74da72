#pragma once
// What the file tree knows of files without showing them: the kinds (icon and
// caption of a path), the order of items, the search match, the emptiness
// test, and the folder reads. A folder read may walk a whole tree (a search,
// or the full emptiness test of a folder in the bundle), so the tree runs it
// on its scan worker (TTreeViewScanThread), which streams what it finds back
// in batches and stops as soon as it is cancelled.
//
// Threads: the free functions are pure or only read the file system and may
// run on any thread. TTreeViewScanThread: Submit, Cancel, CancelAll and Take
// on the owner's thread (the main thread); the worker calls only the notify
// function given at creation, which must merely post.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {

// The lower-case extension of the file name, without the dot; "" without one.
std::string TreeFileExt(const std::string& APath);
// The last component of a path (a trailing "/" ignored).
std::string TreeLastComponent(const std::string& APath);
bool IsSeparatorFile(const std::string& APath);
// The caption a file item shows.
std::string GetDisplayName(const std::string& APath);
// The icon file name of a file item.
std::string GetItemIconName(const std::string& APath);
// Folders before files, then the full paths, ignoring case; -1, 0 or 1, the
// signs swapped with AInverse (folders then come last).
int32_t CompareTreeItems(const std::string& A, bool AFolderA, const std::string& B, bool AFolderB,
                         bool AInverse);
// The caption of a search's find: its own caption followed by the first
// folder of its path below the root, "Const (Operators)"; the caption alone
// for a file lying in the root itself.
std::string SearchResultCaption(const std::string& ACaption, const std::string& ARelativePath);
// A search text as it is compared: ASCII letters lower-cased, blanks removed.
std::string NormalizeSearchText(const std::string& AText);
// A file matches when the normalized search text occurs in its normalized
// caption or file name; a separator never matches.
bool MatchesSearch(const std::string& APath, const std::string& ANormalizedSearch);
// True when AFolder is missing, or (AFull) holds no file of the filter at any
// depth, or (not AFull) holds no entry at all. Stops at the first hit or
// when ACancel turns true.
bool IsEmptyDir(const std::string& AFolder, const std::vector<std::string>& AFilter, bool AFull,
                const std::atomic<bool>* ACancel = nullptr);

// One entry a folder read found.
struct TScanEntry {
    std::string Path;
    bool IsFolder = false;
};

// What one folder read asks.
struct TScanRequest {
    std::string Dir;
    std::vector<std::string> Filter; // lower-case extensions, no dot
    std::string Search;              // normalized; empty: one level of folders and files
    bool FullEmptyTest = false;      // the recursive emptiness test of subfolders
};

// Why a read ended before its end.
enum class TScanEnd : int32_t { Done, Cancelled, Escaped };

// Reads one folder: without a search its subfolders that are not empty, then
// its files of the filter; with one, the matching files of the filter at any
// depth (no folders). Batches of at most ABatch entries go to ASink as they are
// found. Symbolic links to folders are not followed into (no loops).
TScanEnd ReadFolder(const TScanRequest& ARequest, const std::atomic<bool>& ACancel,
                    const std::function<void(std::vector<TScanEntry>&&)>& ASink, size_t ABatch = 256);

// The tree's scan worker: one thread, reads run one after the other in the
// order submitted. Results come back through Take in batches; a cancelled
// read gives no further batch. The notify function runs after each batch, and
// again every quarter second while the worker is idle and batches wait
// untaken (a posted notice may be dropped with its queue).
class TTreeViewScanThread {
  public:
    struct TBatch {
        int64_t Job = 0;
        std::vector<TScanEntry> Entries;
        bool Last = false; // the read ended with this batch
        TScanEnd End = TScanEnd::Done;
    };
    explicit TTreeViewScanThread(std::function<void()> ANotify);
    ~TTreeViewScanThread(); // cancels everything and joins
    TTreeViewScanThread(const TTreeViewScanThread&) = delete;
    TTreeViewScanThread& operator=(const TTreeViewScanThread&) = delete;

    // Queues a read; its job number (never 0).
    int64_t Submit(TScanRequest ARequest);
    void Cancel(int64_t AJob);
    void CancelAll();
    // The batches that arrived since the last call, in order.
    std::vector<TBatch> Take();
    // Reads queued or running.
    bool Busy() const;
    // While on, the worker waits after each batch of entries it has handed
    // over until it is turned off (or the read is cancelled): a read stays
    // half done for as long as a test looks at it. Off unless a test sets it.
    void SetHoldAfterBatch(bool AOn);

  private:
    void Run();
    struct TJob {
        int64_t Id;
        TScanRequest Request;
    };
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FJobs;
    std::vector<TBatch> FDone;
    int64_t FNextId = 1;
    int64_t FRunning = 0;
    int64_t FCancelBelow = 0; // jobs numbered below are cancelled
    std::vector<int64_t> FCancelled;
    std::atomic<bool> FCancelRunning{false};
    bool FStop = false;
    bool FHold = false;
    std::function<void()> FNotify;
    std::thread FThread;
    uint64_t FHeldStart = 0; // the thread's start while the program's start holds it back
};

} // namespace tarvo
