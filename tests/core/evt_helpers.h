#pragma once
// Small builders for event tests.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/model/uEVT.h"

namespace evttest {

// An event holding exactly these cells; {} gives an empty event.
inline tarvo::TEVT Ev(std::initializer_list<float> cells) {
    tarvo::TEVT e(nullptr, 0);
    int32_t i = 0;
    for (float v : cells)
        e.SetArrayValue(i++, v);
    return e;
}

inline tarvo::TEVT NullEv() {
    return tarvo::TEVT(nullptr, -1);
}

inline std::vector<float> Cells(const tarvo::TEVT& e) {
    std::vector<float> out;
    for (int32_t i = 0; i < e.Flen; ++i)
        out.push_back(e.Pvalue[i]);
    return out;
}

inline uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

inline float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

} // namespace evttest
