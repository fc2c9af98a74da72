#include "core/model/uSharedRecords.h"

#include <system_error>

#include "core/base/uEngineFormat.h"

namespace tarvo {

void TObjectTimeProtected::SetObject(void* obj, double validityMs) {
    FVal = obj;
    FTime = EngineClockMs;
    FValidity = validityMs;
}

bool TObjectTimeProtected::isValid() const {
    return FVal != nullptr && EngineClockMs - FTime < FValidity;
}

TMIDIInBuffers::~TMIDIInBuffers() {
    WaitMade();
    delete FStorage.load(std::memory_order_acquire);
}

TMIDIInBuffers::TStorage& TMIDIInBuffers::Make() const {
    std::call_once(FOnce, [this] { FStorage.store(new TStorage(), std::memory_order_release); });
    return *FStorage.load(std::memory_order_acquire);
}

void TMIDIInBuffers::MakeLater() {
    std::lock_guard<std::mutex> g(FWorkerLock);
    if (Made() || FWorker.joinable()) return;
    try {
        FWorker = std::thread([this] { Make(); });
    } catch (const std::system_error&) {
        Make(); // no thread to be had: made here
    }
}

void TMIDIInBuffers::WaitMade() {
    std::lock_guard<std::mutex> g(FWorkerLock);
    if (FWorker.joinable()) FWorker.join();
}

} // namespace tarvo
