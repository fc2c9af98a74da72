#pragma once
// The thread of a patch that runs on its own ("PatchThread"): a threaded
// device patch wakes it and goes on; a rack in threads mode wakes it with a
// completion callback, which the thread calls once its block is done. The
// thread sleeps until woken (no period).
//
// Threads: Wake and WakeWithCompletion may be called from any thread.
// Destruction waits for a running block to end.
#include <functional>
#include <memory>
#include <mutex>

#include "core/model/uSharedRecords.h"
#include "core/services/uRealTimeThread.h"

namespace tarvo {

class TuPatchThread {
  public:
    TuPatchThread(std::function<void()> Process, void* Owner);
    ~TuPatchThread();
    TuPatchThread(const TuPatchThread&) = delete;
    TuPatchThread& operator=(const TuPatchThread&) = delete;

    void Wake();
    // Done is called on the patch thread after the next block.
    void WakeWithCompletion(TDecThreadProc Done);

  private:
    void Cycle();
    std::function<void()> FProcess;
    std::mutex FLock;
    TDecThreadProc FDone; // guarded by FLock
    std::unique_ptr<TuRealTimeThread> FThread;
};

} // namespace tarvo
