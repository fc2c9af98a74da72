#pragma once
// What the video module benchmarks set up: the video family in the factory,
// a pool of their own with the jumping clock, a patch, and a permanent
// W x H input of a fixed pattern beside a permanent frame for the reference.
#include <memory>

#include "bench/video/bench_video_clock.h"
#include "core/base/uPolicies.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"

namespace tarvo::bench {

struct TVideoBenchSetup {
    TVideoBenchSetup(int32_t AW, int32_t AH) {
        static const bool registered = [] {
            TModuleTypeTable::AddFamily(RegisterVideoModules);
            return true;
        }();
        (void)registered;
        VideoPolicy.VideoActive = LongBoolTrue;
        SetMainFramePool(&Pool);
        SetFrameClock(&JumpingClock);
        In = Pool.getNewFramePermanent(nullptr, AW, AH);
        for (int32_t y = 0; y < AH; ++y)
            for (int32_t x = 0; x < AW; ++x) {
                TuPixel p;
                p.R = uint8_t(x * 7 + y), p.G = uint8_t(x ^ y), p.B = uint8_t(y * 3), p.A = 255;
                In->SetPixelNoCheck(x, y, p);
            }
        Ref = Pool.getNewFramePermanent(nullptr, AW, AH);
    }
    ~TVideoBenchSetup() {
        Patch.reset();
        SetFrameClock(nullptr);
        SetMainFramePool(nullptr);
    }
    TVideoBenchSetup(const TVideoBenchSetup&) = delete;
    TVideoBenchSetup& operator=(const TVideoBenchSetup&) = delete;

    TuFramePoolNew Pool;
    std::unique_ptr<TuPatch> Patch = std::make_unique<TuPatch>(nullptr);
    TuFrame* In = nullptr;
    TuFrame* Ref = nullptr;
};

} // namespace tarvo::bench
