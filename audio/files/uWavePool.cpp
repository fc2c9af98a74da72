/*
 * Keeps the entries in one vector and finds them by linear scan, by key for file names and by
 * pointer for waves already handed out. Methods that take a file name build the key before
 * locking, so path resolution never holds up other threads at FLock. An entry starts in Share,
 * gains users through Acquire or Share, and leaves through Release, DetachIfSole or Delete. An
 * index holds only until a removal, which shifts later entries down by one.
 */
#include "audio/files/uWavePool.h"

#include <filesystem>
#include <system_error>

#include "audio/files/uFileWaveIn.h"

namespace tarvo {

TuWavePool::TuWavePool(TuComponent* AOwner) : TuComponent(AOwner) {}

TuWavePool::~TuWavePool() = default;

std::string TuWavePool::KeyOf(const std::string& fn) {
    if (fn.empty()) return fn;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(fn), ec);
    // When resolving fails, the name is tidied as text alone: "/a/./b/../c.wav" becomes
    // "/a/c.wav", links are not followed and a relative name stays relative.
    if (ec) return std::filesystem::path(fn).lexically_normal().string();
    return p.string();
}

namespace {
int32_t Find(const std::vector<TWavePoolRec>& L, const std::string& key) {
    for (size_t i = 0; i < L.size(); ++i)
        if (L[i].fileName == key || L[i].orginalFileName == key) return int32_t(i);
    return -1;
}
int32_t FindWave(const std::vector<TWavePoolRec>& L, const TuWaveFile* w) {
    for (size_t i = 0; i < L.size(); ++i)
        if (L[i].Wav == w) return int32_t(i);
    return -1;
}
} // namespace

int32_t TuWavePool::getWavePoolIndex(const std::string& fn) const {
    const std::string key = KeyOf(fn);
    std::lock_guard g(FLock);
    return Find(WaveList, key);
}

TWavePoolRec TuWavePool::getWavePoolRec(int32_t idx) const {
    std::lock_guard g(FLock);
    if (idx < 0 || size_t(idx) >= WaveList.size()) return {};
    return WaveList[size_t(idx)];
}

void TuWavePool::replaceInWavePool(const std::string& fn, TuWaveFile* AWav) {
    const std::string key = KeyOf(fn);
    std::lock_guard g(FLock);
    const int32_t i = Find(WaveList, key);
    if (i >= 0) WaveList[size_t(i)].Wav = AWav;
}

void TuWavePool::Delete(int32_t idx) {
    TuWaveFile* w = nullptr;
    {
        std::lock_guard g(FLock);
        if (idx < 0 || size_t(idx) >= WaveList.size()) return;
        // LockCount is not consulted, so the caller must know that no sample object still uses
        // this wave.
        w = WaveList[size_t(idx)].Wav;
        WaveList.erase(WaveList.begin() + idx);
    }
    delete w;
}

int32_t TuWavePool::UsedOnce(const std::string& fn) const {
    const std::string key = KeyOf(fn);
    std::lock_guard g(FLock);
    const int32_t i = Find(WaveList, key);
    return i >= 0 && WaveList[size_t(i)].LockCount <= 1 ? i : -1;
}

int32_t TuWavePool::Count() const {
    std::lock_guard g(FLock);
    return int32_t(WaveList.size());
}

TuWaveFile* TuWavePool::Acquire(const std::string& fn) {
    const std::string key = KeyOf(fn);
    std::lock_guard g(FLock);
    const int32_t i = Find(WaveList, key);
    if (i < 0) return nullptr;
    ++WaveList[size_t(i)].LockCount;
    return WaveList[size_t(i)].Wav;
}

TuWaveFile* TuWavePool::Share(const std::string& fn, TuWaveFile* AWav, bool AAlways) {
    const std::string key = KeyOf(fn);
    std::lock_guard g(FLock);
    // Two threads can both miss in Acquire and load the same file: the first to get here adds an
    // entry with count 1, the second finds it, raises it to 2 and gets the first wave. With
    // AAlways two entries may carry one key, and lookups by name then see the earlier.
    if (!AAlways) {
        const int32_t i = Find(WaveList, key);
        if (i >= 0) {
            ++WaveList[size_t(i)].LockCount;
            return WaveList[size_t(i)].Wav;
        }
    }
    WaveList.push_back(TWavePoolRec{1, key, key, AWav});
    return AWav;
}

bool TuWavePool::Release(TuWaveFile* AWav) {
    {
        std::lock_guard g(FLock);
        const int32_t i = FindWave(WaveList, AWav);
        if (i < 0) return false;
        if (--WaveList[size_t(i)].LockCount > 0) return true;
        WaveList.erase(WaveList.begin() + i);
    }
    delete AWav;
    return true;
}

bool TuWavePool::DetachIfSole(TuWaveFile* AWav) {
    std::lock_guard g(FLock);
    const int32_t i = FindWave(WaveList, AWav);
    if (i < 0 || WaveList[size_t(i)].LockCount > 1) return false;
    WaveList.erase(WaveList.begin() + i);
    return true;
}

TuWavePool& WavePool() {
    static TuWavePool* pool = new TuWavePool(nullptr); // lives as long as the process
    return *pool;
}

} // namespace tarvo
