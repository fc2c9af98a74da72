#pragma once
// Shared fixtures of the frame tests: trace capture, a controllable clock and
// small pixel helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log/uTrace.h"
#include "primitives/TuFrame.h"

namespace tarvo::frametest {

// Collects the trace lines written between construction and Lines().
class TraceCapture {
  public:
    TraceCapture() : FStart(TraceRingIndex()) {}
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (int32_t i = FStart; i != TraceRingIndex();) {
            i = (i + 1) % TraceRingSize;
            std::string text;
            bool lb = false;
            if (ReadTraceSlot(i, text, lb)) out.push_back(text);
        }
        return out;
    }
    bool Contains(const std::string& part) const {
        for (const auto& l : Lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

  private:
    int32_t FStart;
};

// The frame clock under the test's control.
struct ManualClock {
    static inline double Now = 10000.0;
    static double Read() { return Now; }
    ManualClock() {
        Now = 10000.0;
        SetFrameClock(&ManualClock::Read);
    }
    ~ManualClock() { SetFrameClock(nullptr); }
    void Advance(double ms) { Now += ms; }
};

inline TuPixel Px(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    TuPixel p;
    p.R = r, p.G = g, p.B = b, p.A = a;
    return p;
}

inline void Fill(TuFrame& f, TuPixel p) {
    for (int32_t y = 0; y < f.Height(); ++y)
        for (int32_t x = 0; x < f.Width(); ++x)
            f.SetPixelNoCheck(x, y, p);
}

// A frame whose pixels all differ: red = x, green = y, blue = x + y, alpha 255.
inline void FillPattern(TuFrame& f) {
    for (int32_t y = 0; y < f.Height(); ++y)
        for (int32_t x = 0; x < f.Width(); ++x)
            f.SetPixelNoCheck(x, y, Px(uint8_t(x), uint8_t(y), uint8_t(x + y)));
}

} // namespace tarvo::frametest
