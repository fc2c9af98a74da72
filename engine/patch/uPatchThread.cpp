#include "engine/patch/uPatchThread.h"

namespace tarvo {

namespace {
// Wait until woken: a period of 0 would run back to back.
constexpr uint32_t WaitUntilWoken = 0xFFFFFFFFu;
} // namespace

TuPatchThread::TuPatchThread(std::function<void()> Process, void* Owner) : FProcess(std::move(Process)) {
    FThread = std::make_unique<TuRealTimeThread>(
        "PatchThread", [this](TuRealTimeThread*) { Cycle(); }, Owner, WaitUntilWoken, tpRealTime);
}

TuPatchThread::~TuPatchThread() {
    FThread.reset(); // joins before FProcess and FDone go
}

void TuPatchThread::Wake() {
    FThread->Restart();
}

void TuPatchThread::WakeWithCompletion(TDecThreadProc Done) {
    {
        std::lock_guard<std::mutex> g(FLock);
        FDone = std::move(Done);
    }
    FThread->Restart();
}

void TuPatchThread::Cycle() {
    AdoptEngineThreadScheduling();
    // Taken before the block: a callback stored during it belongs to the next one.
    TDecThreadProc done;
    {
        std::lock_guard<std::mutex> g(FLock);
        done.swap(FDone);
    }
    FProcess();
    if (done) done();
}

} // namespace tarvo
