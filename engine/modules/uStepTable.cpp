// TStepTable: cells, growth by publication, copies.
#include "engine/modules/uStepTable.h"

#include <algorithm>

namespace tarvo {

TStepTable::TBlock::TBlock(int32_t ACapacity)
    : Capacity(ACapacity), Cells(new std::atomic<float>[static_cast<size_t>(ACapacity)]) {
    for (int32_t i = 0; i < Capacity; ++i) Cells[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
}

TStepTable::TStepTable() {
    FKept.push_back(std::make_unique<TBlock>(16));
    FCurrent.store(FKept.back().get(), std::memory_order_release);
}

TStepTable::~TStepTable() = default;

// The block is loaded once and its own capacity also bounds the index, so a reader still holding
// the old block of 16 cells after a growth to 20 gets 0 for cell 18 instead of reading past the
// end.
float TStepTable::operator[](int32_t i) const {
    const TBlock* b = FCurrent.load(std::memory_order_acquire);
    if (i < 0 || i >= std::min(Length(), b->Capacity)) return 0;
    return b->Cells[static_cast<size_t>(i)].load(std::memory_order_relaxed);
}

void TStepTable::Set(int32_t i, float v) {
    TBlock* b = FCurrent.load(std::memory_order_acquire);
    if (i < 0 || i >= std::min(Length(), b->Capacity)) return;
    b->Cells[static_cast<size_t>(i)].store(v, std::memory_order_relaxed);
}

void TStepTable::Resize(int32_t n) {
    n = std::max(n, 0);
    std::lock_guard<std::mutex> g(FGrow);
    TBlock* b = FCurrent.load(std::memory_order_acquire);
    const int32_t old = Length();
    if (n > b->Capacity) {
        // The new storage is complete before it is published; the old one stays.
        auto grown = std::make_unique<TBlock>(std::max({n, b->Capacity * 2, 16}));
        for (int32_t i = 0; i < std::min(old, b->Capacity); ++i)
            grown->Cells[static_cast<size_t>(i)].store(b->Cells[static_cast<size_t>(i)].load(std::memory_order_relaxed),
                                                       std::memory_order_relaxed);
        b = grown.get();
        FKept.push_back(std::move(grown));
        // The block goes out before the new length, and this release pairs with the acquire loads,
        // so a thread that sees the block also sees the cells copied into it.
        FCurrent.store(b, std::memory_order_release);
    }
    // Cells reused after a shrink still hold their old values: going from 16 to 10 and back to 16
    // stays in the same block and clears cells 10 to 15 here.
    for (int32_t i = old; i < n; ++i) b->Cells[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
    FLength.store(n, std::memory_order_release);
}

std::vector<float> TStepTable::Copy() const {
    std::vector<float> v(static_cast<size_t>(Length()));
    // The bounds are checked again for each element, so if the table shrinks during the loop the
    // rest of the copy is 0.
    for (size_t i = 0; i < v.size(); ++i) v[i] = (*this)[static_cast<int32_t>(i)];
    return v;
}

void TStepTable::Assign(const std::vector<float>& V) {
    Resize(static_cast<int32_t>(V.size()));
    for (size_t i = 0; i < V.size(); ++i) Set(static_cast<int32_t>(i), V[i]);
}

} // namespace tarvo
