/*
 * Publishes a new engine format, runs InitMix and then calls the registered listeners, which are
 * kept in one mutex-guarded list under increasing handles.
 */
#include "core/model/uSetEngineFormat.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/model/uMix.h"

namespace tarvo {

namespace {
struct TListeners {
    std::mutex Guard; // guards the list, not the calls
    std::vector<std::pair<int32_t, TEngineFormatListener>> List;
    int32_t NextHandle = 1;
};
TListeners& Listeners() {
    static TListeners l;
    return l;
}
} // namespace

void SetEngineFormat(double SampleRate, int32_t BlockSize) {
    const TEngineFormat f = MakeEngineFormat(SampleRate, BlockSize);
    PublishEngineFormat(f);
    InitMix();
    // The calls use a copy with the lock released, since a listener that adds or removes one would
    // otherwise lock the same non-recursive mutex again. One removed during the round still gets
    // this round's call.
    std::vector<std::pair<int32_t, TEngineFormatListener>> calls;
    {
        std::lock_guard<std::mutex> g(Listeners().Guard);
        calls = Listeners().List;
    }
    for (auto& [handle, listener] : calls)
        listener(f);
}

int32_t AddEngineFormatListener(TEngineFormatListener Listener) {
    std::lock_guard<std::mutex> g(Listeners().Guard);
    const int32_t h = Listeners().NextHandle++;
    Listeners().List.emplace_back(h, std::move(Listener));
    return h;
}

void RemoveEngineFormatListener(int32_t Handle) {
    std::lock_guard<std::mutex> g(Listeners().Guard);
    auto& l = Listeners().List;
    std::erase_if(l, [Handle](const auto& e) { return e.first == Handle; });
}

} // namespace tarvo
