/*
 * Keeps one process-wide channel layout behind a mutex and numbers its publications with an atomic
 * generation. Writers limit the values, replace them under the lock and then raise the generation.
 * A reader can poll the generation without the lock and try for a copy when it has changed.
 */
#include "core/model/uAudioDriverLayout.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tarvo {

namespace {

struct TShared {
    std::mutex Lock;
    TAudioDriverLayout Layout;
    std::atomic<uint32_t> Generation{1};
};

TShared& Shared() {
    static TShared s;
    return s;
}

int32_t Count(int32_t N) {
    return std::clamp(N, 0, AudioDriverMaxChannels);
}

void Limit(std::vector<float>& V) {
    if (V.size() > size_t(AudioDriverMaxChannels)) V.resize(size_t(AudioDriverMaxChannels));
}

} // namespace

void PublishAudioDriverCounts(int32_t AInputs, int32_t AOutputs) {
    TShared& s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    // Only the counts change here; names and active lists stay as last published.
    s.Layout.Inputs = Count(AInputs);
    s.Layout.Outputs = Count(AOutputs);
    s.Generation.fetch_add(1, std::memory_order_release);
}

void PublishAudioDriverLayout(const TAudioDriverLayout& ALayout) {
    // Built outside the lock so that a reader is held off only for the swap.
    TAudioDriverLayout l = ALayout;
    l.Inputs = Count(l.Inputs);
    l.Outputs = Count(l.Outputs);
    Limit(l.InputActive);
    Limit(l.OutputActive);
    TShared& s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    // The old layout lands in l, which outlives the guard, so its strings and lists are freed
    // after the unlock.
    std::swap(s.Layout, l);
    s.Generation.fetch_add(1, std::memory_order_release);
}

void ClearAudioDriverLayout() {
    PublishAudioDriverLayout(TAudioDriverLayout{});
}

uint32_t AudioDriverLayoutGeneration() {
    return Shared().Generation.load(std::memory_order_acquire);
}

bool TryReadAudioDriverLayout(TAudioDriverLayout& AOut, uint32_t& AGeneration) {
    TShared& s = Shared();
    std::unique_lock<std::mutex> g(s.Lock, std::try_to_lock);
    if (!g.owns_lock()) return false;
    AOut.Inputs = s.Layout.Inputs;
    AOut.Outputs = s.Layout.Outputs;
    AOut.InputNames = s.Layout.InputNames;
    AOut.OutputNames = s.Layout.OutputNames;
    AOut.InputActive = s.Layout.InputActive;
    AOut.OutputActive = s.Layout.OutputActive;
    // Relaxed is enough: the generation is raised only under this lock, so it matches the copy.
    AGeneration = s.Generation.load(std::memory_order_relaxed);
    return true;
}

} // namespace tarvo
