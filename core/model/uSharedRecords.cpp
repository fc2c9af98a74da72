#include "core/model/uSharedRecords.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "core/base/uEngineFormat.h"

namespace tarvo {

namespace {

// The fade items' pool: blocks of items handed out in address order, freed
// items reused last in first out (a purge frees a recall's items in list
// order, so the next recall gets them back side by side again). Once no item
// is alive, every block but the first is given back and the first starts
// over. Items are made and freed on any thread.
class TFadeItemPool {
  public:
    void* Take() {
        std::lock_guard<std::mutex> g(FGuard);
        if (FFree) {
            TSlot* s = FFree;
            FFree = s->Next;
            ++FLive;
            return s;
        }
        if (FBlocks.empty() || FUsed == BlockItems) {
            FBlocks.reserve(FBlocks.size() + 1);
            FBlocks.push_back(static_cast<TSlot*>(::operator new(sizeof(TSlot) * BlockItems)));
            FBlock = FBlocks.size() - 1;
            FUsed = 0;
        }
        ++FLive;
        return &FBlocks[FBlock][FUsed++];
    }
    void Give(void* AItem) noexcept {
        std::lock_guard<std::mutex> g(FGuard);
        if (--FLive == 0) {
            for (size_t b = 1; b < FBlocks.size(); ++b)
                ::operator delete(FBlocks[b]);
            FBlocks.resize(std::min<size_t>(FBlocks.size(), 1));
            FBlock = 0;
            FUsed = 0;
            FFree = nullptr;
            return;
        }
        auto* s = static_cast<TSlot*>(AItem);
        s->Next = FFree;
        FFree = s;
    }

  private:
    union TSlot {
        TSlot* Next;
        alignas(TFadeItem) unsigned char Item[sizeof(TFadeItem)];
    };
    static constexpr size_t BlockItems = 1024;
    std::mutex FGuard;
    std::vector<TSlot*> FBlocks;
    size_t FBlock = 0, FUsed = 0, FLive = 0;
    TSlot* FFree = nullptr;
};

// Never destroyed: items may be freed during the process's exit.
TFadeItemPool& FadeItemPool() {
    static auto* pool = new TFadeItemPool;
    return *pool;
}

} // namespace

void* TFadeItem::operator new(size_t ASize) {
    (void)ASize; // the type is final: always one item
    return FadeItemPool().Take();
}

void TFadeItem::operator delete(void* AItem) noexcept {
    if (AItem) FadeItemPool().Give(AItem);
}

void TObjectTimeProtected::SetObject(void* obj, double validityMs) {
    FVal = obj;
    FTime = EngineClockMs;
    FValidity = validityMs;
}

bool TObjectTimeProtected::isValid() const {
    return FVal != nullptr && EngineClockMs - FTime < FValidity;
}

TMIDIBufferOnDemand::~TMIDIBufferOnDemand() {
    delete FBuffer.exchange(nullptr, std::memory_order_acq_rel);
}

TGlobalMIDIEvt& TMIDIBufferOnDemand::Open() {
    if (TGlobalMIDIEvt* b = FBuffer.load(std::memory_order_acquire)) return *b;
    auto made = std::make_unique<TGlobalMIDIEvt>();
    TGlobalMIDIEvt* expected = nullptr;
    // Two first messages on two threads: one buffer wins.
    if (FBuffer.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
    return *expected;
}

namespace {
// Made by the compiler, in the program's data: no reader ever waits for it or
// writes its pages (the engine's blocks read it from their first).
constinit const TGlobalMIDIEvt NoMIDI{};
} // namespace

const TGlobalMIDIEvt& TMIDIBufferOnDemand::Empty() {
    return NoMIDI;
}

} // namespace tarvo
