// The stored points of a breakpoint curve (a hexadecimal text read from patch
// and panel files): a text is either refused with the curve kept, or read
// into sorted finite points that write back to the same text and answer every
// look-up.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/modules/uWaveCurve.h"
#include "fuzz/fuzz_check.h"

using namespace tarvo;

using tarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TuWaveCurve c;
    c.caption = "fuzz";
    c.Default = 0.5f;
    c.ResetCurve();
    const std::string before = c.GetAsString();
    if (!c.FromString(text)) {
        Check(c.GetAsString() == before);
        return 0;
    }
    for (int32_t i = 0; i < c.Count(); ++i) {
        Check(std::isfinite(c.Points(i).Point.X) && std::isfinite(c.Points(i).Point.Y));
        if (i > 0) Check(c.Points(i - 1).Point.X <= c.Points(i).Point.X);
    }
    const std::string stored = c.GetAsString();
    TuWaveCurve d;
    Check(d.FromString(stored) && d.GetAsString() == stored);
    for (int32_t m : {dmCurve, dmstep, dmTrigger}) {
        c.DisplayMode = m;
        for (float p : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f})
            c.GetValue(p);
        c.GetBarycentre(0, 1);
        c.CalcSurface(0, 1);
    }
    return 0;
}
