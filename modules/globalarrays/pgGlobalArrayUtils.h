#pragma once
// Element helpers the global-array modules share: raw 32-bit cells read with
// wrap-around, the isolation mask, and single cells written without callback.
#include <algorithm>
#include <cstdint>

#include "controls/standard/uFader.h"
#include "core/model/uEVT.h"

namespace tarvo {

// Cell i of E read with wrap-around as raw bits; 0 when E is empty.
inline uint32_t WrappedBits(const TEVT* E, int32_t i) {
    if (!E || E->Flen <= 0) return 0;
    return E->RawCell(i % E->Flen);
}

inline bool Isolated(const TEVT* AIsolated, int32_t i) {
    if (!AIsolated || AIsolated->Flen <= 0) return false;
    return !(AIsolated->Pvalue[i % AIsolated->Flen] == 0.0f);
}

inline void PutRaw(TuFader& F, uint32_t bits) {
    TEVT& e = *F.EVT;
    e.setLen(1);
    e.SetRawCell(0, bits);
    F.NeedUpdate = LongBoolTrue;
}

// Element i of E becomes bits; E grows (with zeros) to i + 1 when shorter.
inline void PutElement(TEVT& E, int32_t i, uint32_t bits) {
    if (E.Flen < i + 1) {
        const int32_t old = std::max(E.Flen, 0);
        E.setLen(i + 1);
        for (int32_t k = old; k < i; ++k)
            E.SetRawCell(k, 0);
    }
    E.SetRawCell(i, bits);
}

} // namespace tarvo
