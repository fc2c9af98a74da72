#pragma once
// TStepTable: the value tables of the step panel, read by module threads
// while the main thread may grow them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo {

// A table of Singles that other threads read while the main thread may grow
// it. Storage only grows; grown storage is published whole and the earlier
// storage stays until the table goes, so a reader that took the old storage
// reads it safely. Cells are relaxed atomics: any thread may read and write
// them. Resize runs on one thread at a time (the main thread).
class TStepTable {
  public:
    TStepTable();
    ~TStepTable();
    TStepTable(const TStepTable&) = delete;
    TStepTable& operator=(const TStepTable&) = delete;

    // The number of elements (at least the panel's size).
    int32_t Length() const { return FLength.load(std::memory_order_acquire); }
    // Element i; 0 outside the table. Any thread.
    float operator[](int32_t i) const;
    // Writes element i; nothing outside the table. Any thread.
    void Set(int32_t i, float v);
    // The table gets exactly n elements (n < 0 as 0); elements that join are 0.
    void Resize(int32_t n);
    // At least n elements; never shrinks.
    void Grow(int32_t n) {
        if (n > Length()) Resize(n);
    }
    std::vector<float> Copy() const;
    void Assign(const std::vector<float>& V);

  private:
    struct TBlock {
        explicit TBlock(int32_t ACapacity);
        int32_t Capacity;
        std::unique_ptr<std::atomic<float>[]> Cells;
    };
    std::atomic<TBlock*> FCurrent{nullptr};
    std::atomic<int32_t> FLength{0};
    std::mutex FGrow;                           // serialises Resize
    std::vector<std::unique_ptr<TBlock>> FKept; // every block published, freed with the table
};

} // namespace tarvo
