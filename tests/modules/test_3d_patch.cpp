// The 3-D point modules in a running patch: blocks computed headless, the
// patch saved, loaded and saved again, and main-thread edits racing the patch
// thread on one module.
#include <atomic>
#include <cmath>
#include <thread>

#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

using Patch3D = PatchModulesTest<RegisterThreeDModules>;

TEST_F(Patch3D, TransformsSplitAndSphericalRunSavedLoadedAndSavedAgain) {
    // translation -> free rotation -> split -> Cartesian to spherical
    for (int32_t num : {382, 624, 736, 775})
        ASSERT_NE(patch->AddModule(num, 0, 0, "", "", false, -1), nullptr) << num;
    auto wire = [&](int32_t f, int32_t o, int32_t t, int32_t i) {
        ASSERT_TRUE(patch->addConnexion(f, o, TTout, t, i, TTIn)) << f << "->" << t;
    };
    wire(0, 1, 1, 0);
    wire(1, 1, 2, 0);
    for (int32_t c = 0; c < 3; ++c)
        wire(2, 1 + c, 3, c);
    Feed(M(0), 2, {0.5f});  // translation x
    Feed(M(0), 4, {-0.2f}); // translation z
    Feed(M(1), 4, {0.25f}); // rotation z
    Feed(M(1), 2, {0.1f});  // rotation x
    ProcessMessagesQueue(qtMain);
    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    const std::string saved = ini.Items().Text();

    const std::vector<std::pair<int32_t, int32_t>> watched = {{0, 1}, {1, 1}, {2, 1}, {2, 3},
                                                              {3, 3}, {3, 4}, {3, 5}};
    auto run = [&](std::vector<E>& outs) {
        for (int k = 0; k < 6; ++k) {
            std::vector<float> pts;
            for (int i = 0; i < 3 * (2 + k); ++i)
                pts.push_back(float((i * 7 + k) % 11) / 10);
            Feed(M(0), 0, E(pts));
            patch->Process(false);
            patch->Process(false); // the delivery along the chain
            for (const auto& [m, t] : watched)
                outs.push_back(Out(M(m), t));
        }
    };
    std::vector<E> before, after;
    run(before);
    // The chain ran: the last block's seven points reached the radius.
    EXPECT_EQ(Out(M(3), 5).Len, 7);
    EXPECT_EQ(Out(M(0), 1).Len, 21);
    // The split and spherical arrays are control values: saved as they ran.
    TuMemIniFile ran("");
    patch->SavePatchData(ran, "PATCH");

    NewPatch();
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ProcessMessagesQueue(qtMain);
    TuMemIniFile loaded("");
    patch->SavePatchData(loaded, "PATCH");
    EXPECT_EQ(loaded.Items().Text(), saved);
    ASSERT_EQ(patch->TabModulesLength(), 4);
    EXPECT_EQ(M(1)->GetCaption(), "3DRotation");
    EXPECT_FLOAT_EQ(T(M(1), 4)->EVT->GetValue(), 0.25f);
    // The loaded values mark the transforms: their first block computes.
    for (int32_t i : {0, 1})
        EXPECT_TRUE(dynamic_cast<Tpg3DTransform*>(M(i))->changed) << i;
    run(after);
    ExpectSameBlocks(before, after, watched);
    TuMemIniFile again("");
    patch->SavePatchData(again, "PATCH");
    EXPECT_EQ(again.Items().Text(), ran.Items().Text());
}

using Threads3D = ArrayModulesTest;

// A rotation keeps every point's distance to the centre, whatever angle a
// block uses: a torn matrix or an outlet resized under the block does not.
TEST_F(Threads3D, RotationEditsOnTheMainThreadLandBetweenBlocks) {
    ASSERT_TRUE(IsMainThread());
    auto* m = dynamic_cast<Tpg3DTransform*>(MakeNum(624));
    ASSERT_NE(m, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, blocks{0};
    std::thread patchThread([&] {
        for (int k = 1; !stop; ++k) {
            Patch->LockPatch(); // what the block does
            std::vector<float> in(size_t(3 * (4 + k % 5)));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = float((i * 5 + size_t(k)) % 9) / 8;
            Feed(m, 0, E(in));
            m->Process();
            const E out = Out(m, 1);
            if (out.Len != int32_t(in.size())) ++torn;
            for (size_t p = 0; 3 * p + 2 < out.V.size() && p * 3 + 2 < in.size(); ++p) {
                double r0 = 0, r1 = 0;
                for (size_t j = 0; j < 3; ++j) {
                    r0 += std::pow(double(in[3 * p + j]) - 0.5, 2);
                    r1 += std::pow(double(out.V[3 * p + j]) - 0.5, 2);
                }
                if (std::fabs(std::sqrt(r0) - std::sqrt(r1)) > 1e-5) ++torn;
            }
            Patch->unLockPatch();
            ++blocks;
        }
    });
    for (int i = 0; blocks < 2000; ++i)
        T(m, 2 + i % 3)->SetValue(float(i % 17) / 17 - 0.5f, false); // typed on the main thread
    stop = true;
    patchThread.join();
    EXPECT_EQ(torn, 0);
}

// Set point computes in its callback: an index typed on the main thread
// never rewrites the outlet while a block delivers a new array.
TEST_F(Threads3D, SetPointEditsOnTheMainThreadLandBetweenBlocks) {
    TuModule* m = MakeNum(392);
    Feed(m, 2, {-1});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, blocks{0};
    std::thread patchThread([&] {
        for (int k = 1; !stop; ++k) {
            Patch->LockPatch();
            std::vector<float> in(size_t(3 * (1 + k % 7)), float(k));
            Feed(m, 0, E(in));
            const E out = Out(m, 5);
            for (int spin = 0; spin < 200; ++spin) {
                asm volatile("");
            }
            int minus = 0;
            for (float v : Out(m, 5).V)
                minus += v == -1;
            if (out.Len != int32_t(in.size()) || Out(m, 5).Len != out.Len || minus > 1) ++torn;
            Patch->unLockPatch();
            ++blocks;
        }
    });
    for (int i = 0; blocks < 2000; ++i)
        T(m, 1)->SetValue(float(i % 9), false);
    stop = true;
    patchThread.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace tarvo::testing
