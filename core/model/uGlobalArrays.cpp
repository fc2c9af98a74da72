#include "core/model/uGlobalArrays.h"

#include <stdexcept>

#include "core/log/uTrace.h"

namespace tarvo {

TGlobalArraySlots* GlobalArrayList = nullptr;
TuSmallList<PTGlobalArray>* GlobalArrayHTPList = nullptr;
std::unordered_map<uint64_t, int32_t>* GlobalArrayHashIndex = nullptr;
std::recursive_mutex GlobalArrayRegistryLock;

TGlobalArray::TGlobalArray() {
    for (auto& v : valuesCardinal)
        v.store(0, std::memory_order_relaxed);
    CreateLocker(locker, nullptr, "globalArray");
}

TGlobalArray::~TGlobalArray() {
    FreeLocker(locker);
    delete SL;
    delete HTPvalues;
}

TGlobalArraySlots::~TGlobalArraySlots() {
    const int32_t n = Count();
    for (int32_t c = 0; c * ChunkSize < n; ++c) {
        PTGlobalArray* chunk = FChunks[size_t(c)].load();
        for (int32_t i = 0; i < ChunkSize && c * ChunkSize + i < n; ++i) {
            try {
                delete chunk[i];
            } catch (const std::exception& e) {
                TraceExceptionProc("globalArrayDestroyList", e);
            }
        }
        delete[] chunk;
    }
}

PTGlobalArray TGlobalArraySlots::Append() {
    const int32_t n = Count();
    const int32_t c = n / ChunkSize;
    if (c >= MaxChunks) return nullptr;
    PTGlobalArray* chunk = FChunks[size_t(c)].load(std::memory_order_acquire);
    if (!chunk) {
        chunk = new PTGlobalArray[ChunkSize]();
        FChunks[size_t(c)].store(chunk, std::memory_order_release);
    }
    chunk[n % ChunkSize] = new TGlobalArray();
    FCount.store(n + 1, std::memory_order_release);
    return chunk[n % ChunkSize];
}

void globalArrayCreateList() {
    std::lock_guard<std::recursive_mutex> g(GlobalArrayRegistryLock);
    if (!GlobalArrayList) GlobalArrayList = new TGlobalArraySlots();
    if (!GlobalArrayHTPList) GlobalArrayHTPList = new TuSmallList<PTGlobalArray>();
    if (!GlobalArrayHashIndex) GlobalArrayHashIndex = new std::unordered_map<uint64_t, int32_t>();
}

void globalArrayDestroyList() {
    std::lock_guard<std::recursive_mutex> g(GlobalArrayRegistryLock);
    delete GlobalArrayList;
    GlobalArrayList = nullptr;
    delete GlobalArrayHashIndex;
    GlobalArrayHashIndex = nullptr;
    delete GlobalArrayHTPList;
    GlobalArrayHTPList = nullptr;
}

} // namespace tarvo
