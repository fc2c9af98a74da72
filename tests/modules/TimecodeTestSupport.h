#pragma once
// Test support of the timecode modules: the modules made by type number on a
// patch with an installed master synchro, and LTC audio run through the coder
// block by block with the master time moving with the samples.
#include <ltc.h>

#include <cmath>
#include <functional>
#include <vector>

#include "controls/standard/uListbox.h"
#include "engine/synchro/uSynchroTime.h"
#include "modules/timecode/pgTimecode.h"
#include "modules/timecode/uLTCCoder.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {

class TimecodeTest : public GeneratorsTest {
  protected:
    TuModule* MakeTimecode(int32_t Num) {
        for (const TModuleKind& k : TimecodeModuleKinds())
            if (k.Num == Num) return k.Create(Patch, 0, 0, -1, -1);
        ADD_FAILURE() << "no kind " << Num;
        return nullptr;
    }
};

// ASamples of LTC from AStartMs on, in blocks of ABlock, the master time of
// each block being AStartMs plus the samples before it.
inline std::vector<float> EncodeLTC(TuLTCCoder& C, double ASr, float AFps, double AStartMs, int64_t ASamples,
                                    int32_t ABlock = 64, double AOffset = 0) {
    std::vector<float> out;
    out.reserve(size_t(ASamples));
    TEVT e(nullptr, ABlock);
    for (int64_t done = 0; done < ASamples; done += ABlock) {
        TLTCClock clock{ASr, AFps, AStartMs + double(done) * 1000.0 / ASr, ABlock};
        C.TimecodeEncode_LTC(e, AOffset, clock);
        out.insert(out.end(), e.Pvalue, e.Pvalue + e.Flen);
    }
    return out;
}

// libltc's reading of float audio: each frame with its first sample.
struct TDecodedFrame {
    TTimecodeFields T;
    int64_t Start;
    bool Reverse;
};
inline std::vector<TDecodedFrame> DecodeWithLibltc(std::vector<float> AAudio, double ASr, float AFps) {
    std::vector<TDecodedFrame> frames;
    LTCDecoder* d = ltc_decoder_create(int(std::lround(ASr / AFps)), 64);
    LTCFrameExt f;
    for (size_t at = 0; at < AAudio.size(); at += 1024) {
        const size_t n = std::min<size_t>(1024, AAudio.size() - at);
        ltc_decoder_write_float(d, AAudio.data() + at, n, ltc_off_t(at));
        while (ltc_decoder_read(d, &f) > 0) {
            const LTCFrame& l = f.ltc;
            frames.push_back({{l.frame_tens * 10 + l.frame_units, l.secs_tens * 10 + l.secs_units,
                               l.mins_tens * 10 + l.mins_units, l.hours_tens * 10 + l.hours_units},
                              f.off_start,
                              f.reverse != 0});
        }
    }
    ltc_decoder_free(d);
    return frames;
}

inline bool operator==(const TTimecodeFields& a, const TTimecodeFields& b) {
    return a.frames == b.frames && a.seconds == b.seconds && a.minutes == b.minutes && a.hours == b.hours;
}

} // namespace tarvo::testing
