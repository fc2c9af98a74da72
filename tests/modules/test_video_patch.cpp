// Video modules in a real patch: a frame from the video input port through
// Combine, CrossFade and Dimmer to the video output port while blocks run
// headless, and through a flip and a delay line; a patch of video modules saved, loaded and saved again.
#include <chrono>
#include <thread>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortModulesVideo.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

// Each test builds its own headless TuPatch, names modules by type number and wires them by
// terminal caption. The shared fixture supplies the frame pool and the frame helpers.
class VideoPatch : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        // Both families are registered before a test builds a patch, because AddModule and
        // LoadPatchData are given nothing but type numbers or saved data to create modules from.
        TModuleTypeTable::AddFamily(RegisterVideoPortModules);
        TModuleTypeTable::AddFamily(RegisterVideoModules);
    }
    static int32_t Term(TuModule* M, const std::string& ACaption) {
        return M->findFaderIndexByCaption(ACaption);
    }
    // Turns modules and captions into the index pairs addConnexion takes, outlet side first. Both
    // modules must already be in P. The result is asserted by the callers, so a refused cable
    // stops the test at once instead of surfacing as a frame that never arrives.
    static bool Wire(TuPatch& P, TuModule* A, const std::string& AOut, TuModule* B, const std::string& AIn) {
        return P.addConnexion(P.findModuleIndexByModule(A), Term(A, AOut), TTout,
                              P.findModuleIndexByModule(B), Term(B, AIn), TTIn);
    }
};

TEST_F(VideoPatch, AFrameRunsFromTheInputPortThroughMixersToTheOutputPort) {
    TuPatch patch(nullptr);
    TuModule* in = patch.AddModule(ModuleTypeVideoIn, 0, 0);
    TuModule* combine = patch.AddModule(511, 0, 0);
    TuModule* cross = patch.AddModule(541, 0, 0);
    TuModule* dimmer = patch.AddModule(542, 0, 0);
    auto* out = static_cast<TpgOutput_Video*>(patch.AddModule(ModuleTypeVideoOut, 0, 0));
    ASSERT_TRUE(in && combine && cross && dimmer && out);
    ASSERT_TRUE(Wire(patch, in, "video in", combine, "video in 1"));
    ASSERT_TRUE(Wire(patch, in, "video in", combine, "video in 2"));
    ASSERT_TRUE(Wire(patch, combine, "video out 1", cross, "video in 1"));
    // The input's single outlet feeds three inlets: both of combine's and this one, so the
    // cross-fade mixes the sum with the untouched frame.
    ASSERT_TRUE(Wire(patch, in, "video in", cross, "video in 2"));
    ASSERT_TRUE(Wire(patch, cross, "video out 1", dimmer, "video in 1"));
    ASSERT_TRUE(Wire(patch, dimmer, "video out 1", out, "video in"));
    SetValue(cross, "cross", 0.5f);
    SetValue(dimmer, "dimmer", 0.5f);
    // Red traced through the chain: 40 + 40 = 80 in combine, halfway between 80 and 40 is 60 after
    // the cross-fade, and 60 * 0.5 = 30 after the dimmer. No stage reaches 255, so clipping cannot
    // hide a wrong step.
    TuFrame* frame = Frame(8, 6, Px(40, 60, 80));
    auto* port = static_cast<TpgInput_Video*>(in);
    // (p + p) cross-faded with p at 0.5, then dimmed by 0.5.
    const TuPixel expected = Px(30, 45, 60);
    // Polled between blocks, so it must accept an outlet that has nothing yet: an event under
    // three values is not read as a pointer, and f is tested before its pixels. The pixel compared
    // is the last one of the 8 x 6 frame.
    auto arrived = [&] {
        const TEVT& e = *out->inOutFader->EVT;
        if (e.Flen < 3) return false;
        TuFrame* f = nullptr;
        Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(e, 0), f);
        return f && f->Width() == 8 && SamePixel(f->GetPixelNoCheck(7, 5), expected);
    };
    // Stops as soon as the result is there. The 12000 rounds of 5 ms are a ceiling of at least a
    // minute for a slow machine, not an expected duration.
    for (int block = 0; block < 12000 && !arrived(); ++block) {
        port->inOutFader->EVT->SetBitmapPointer(frame); // what the input strip hands the port
        patch.Process(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(arrived());
}

TEST_F(VideoPatch, AFrameRunsThroughAFlipAndADelayLine) {
    TuPatch patch(nullptr);
    TuModule* in = patch.AddModule(ModuleTypeVideoIn, 0, 0);
    TuModule* flip = patch.AddModule(512, 0, 0);
    TuModule* delay = patch.AddModule(599, 0, 0);
    auto* out = static_cast<TpgOutput_Video*>(patch.AddModule(ModuleTypeVideoOut, 0, 0));
    ASSERT_TRUE(in && flip && delay && out);
    ASSERT_TRUE(Wire(patch, in, "video in", flip, "video in 1"));
    ASSERT_TRUE(Wire(patch, flip, "video out 1", delay, "video in 1"));
    ASSERT_TRUE(Wire(patch, delay, "video out 1", out, "video in"));
    SetValue(delay, "delay", 2);
    // Each pixel holds its own coordinates, so a mirrored picture can be told from an unchanged
    // one: output pixel (0, 1) must read (3, 1, 9), which is the source's column 3 in the same
    // row.
    TuFrame* frame = Frame(4, 2, [](int32_t x, int32_t y) { return Px(uint8_t(x), uint8_t(y), 9); });
    auto* port = static_cast<TpgInput_Video*>(in);
    auto arrived = [&] {
        const TEVT& e = *out->inOutFader->EVT;
        if (e.Flen < 3) return false;
        TuFrame* f = nullptr;
        Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(e, 0), f);
        return f && f->Width() == 4 && SamePixel(f->GetPixelNoCheck(0, 1), Px(3, 1, 9));
    };
    for (int block = 0; block < 12000 && !arrived(); ++block) {
        // The same frame goes in before every block, so whichever one the delay line lets out
        // carries the expected picture.
        port->inOutFader->EVT->SetBitmapPointer(frame);
        patch.Process(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(arrived());
}

TEST_F(VideoPatch, APatchOfVideoModulesSavesLoadsAndSavesTheSame) {
    const int32_t nums[] = {511, 690, 576, 574, 541, 542, 593, 514, 556, 524, 526, 528, 536, 531, 532, 533,
                            692, 534, 535, 669, 546, 632, 660, 628, 629, 630, 631, 691, 873, 636, 547};
    TuPatch first(nullptr);
    for (int32_t n : nums)
        ASSERT_NE(first.AddModule(n, 0, 0), nullptr) << n;
    // The last argument sets the input count. The loaded copy is later checked for the same 5,
    // which it can only have taken from the saved data.
    ASSERT_NE(first.AddModule(590, 0, 0, "", "", false, 5), nullptr);
    ASSERT_NE(first.AddModule(777, 0, 0, "", "", false, 4), nullptr);
    // Values away from the defaults.
    SetValue(first.findModuleByIndex(0), "combine type", 14);
    SetValue(first.findModuleByIndex(0), "tolerance", 0.25f);
    // The 31 modules from the list take indices 0 to 30, so the two added after them are 31 and
    // 32.
    SetValue(first.findModuleByIndex(int32_t(std::size(nums))), "selector", 3);
    SetValue(first.findModuleByIndex(int32_t(std::size(nums)) + 1), "position 2", 0.7f);
    // Returns the patch as text lines without those starting with "UID=", which would differ
    // between two equal patches.
    auto save = [](TuPatch& P) {
        TuMemIniFile ini("");
        P.SavePatchData(ini, "PA-");
        TStringList lines, kept;
        ini.GetStrings(lines);
        // A module's run-time identity is made anew by each instance.
        for (const std::string& l : lines)
            if (l.rfind("UID=", 0) != 0) kept.push_back(l);
        return kept;
    };
    const TStringList saved = save(first);
    TuMemIniFile ini("");
    first.SavePatchData(ini, "PA-");
    TuPatch second(nullptr);
    ASSERT_TRUE(second.LoadPatchData(ini, "PA-"));
    auto* selector = dynamic_cast<TuVideoJobModule*>(second.findModuleByIndex(int32_t(std::size(nums))));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->NbVideoInputs, 5);
    const TStringList again = save(second);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the first one's
    // length.
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(again[i], saved[i]) << i;
}

} // namespace
} // namespace tarvo::testing
