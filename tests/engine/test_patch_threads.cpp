// Edits of a running patch from the main thread and from other threads: the
// module base's edit rule for every control a module owns, and a stress run
// of edits while the patch runs, starts and stops. The stress run lasts
// TARVO_STRESS_SECONDS (2 s unless set; the sanitizer checks set 60).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

using testing::TpgTestModule;

// The standard inlets every module may have, nothing else.
TpgTestModule* WithStandardInlets(TpgTestModule* m) {
    m->CreateBypass(false);
    m->CreateResetInlet();
    return m;
}

class EditRule : public testing::ModuleTest {};

// Who takes the patch lock for a value set into a module's standard inlets.
TEST_F(EditRule, EveryThreadButTheBlocksTakesThePatchLock) {
    TuFader* dragged = nullptr;
    TpgTestModule* m = Make([&](TpgTestModule& t) {
        WithStandardInlets(&t);
        dragged = TuFader::CreateFloatValue(&t, "dragged", 0, 0, "", "%g");
        t.registerControl(dragged, true, false, true);
    });
    const auto locksFor = [&](auto edit) {
        const int before = Patch->Locks;
        edit();
        return Patch->Locks - before;
    };
    const auto setBoth = [m](float v) {
        m->Bypass->SetValue(v, false);
        m->ResetBtn->SetValue(v, false);
    };
    // A fader moved by the mouse stores its value and runs its callback under the lock too.
    EXPECT_GE(locksFor([&] { dragged->SetFaderPosition(0.75f, false); }), 1) << "a fader dragged";
    EXPECT_GE(locksFor([&] { dragged->SetFaderPositionNoCallBack(0.25f); }), 1) << "a fader placed";
    EXPECT_GE(locksFor([&] { setBoth(1); }), 2) << "main thread";
    EXPECT_GE(locksFor([&] { std::thread([&] { setBoth(0); }).join(); }), 2) << "a queue thread";
    EXPECT_EQ(locksFor([&] {
                  std::thread([&] {
                      TModuleBlockScope block;
                      setBoth(1);
                  }).join();
              }),
              0)
        << "the thread running the block";
    EXPECT_EQ(Patch->LockDepth, 0);
    // A control no module owns takes nothing.
    TuSwitch* free = TuSwitch::CreateRightLed(Patch, "free", 0, 0);
    EXPECT_EQ(locksFor([&] { std::thread([&] { free->SetValue(1, false); }).join(); }), 0);
}

// A value set from another thread waits for the block that holds the lock.
TEST_F(EditRule, AnEditFromAnotherThreadLandsBetweenBlocks) {
    TpgTestModule* m = Make([](TpgTestModule& t) { WithStandardInlets(&t); });
    std::atomic<bool> done{false};
    Patch->LockPatch(); // the block runs
    std::thread edit([&] {
        m->Bypass->SetValue(1, false);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    EXPECT_EQ(m->Bypass->EVT->Pvalue[0], 0.0f);
    Patch->unLockPatch();
    edit.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(m->Bypass->EVT->Pvalue[0], 1.0f);
}

// ---- Stress: a running patch edited from the main thread and a queue thread ----

constexpr int32_t StressType = 9320;

// "in" -> "out" = in + resets, the bypass read every block; the reset count
// is a plain number that only the edit rule keeps apart from the block.
class TpgStressProbe : public TpgTestModule {
  public:
    using TpgTestModule::TpgTestModule;
    void Process() override {
        Out->EVT->setLen(1);
        Out->EVT->Pvalue[0] = In->EVT->GetValue() + float(Resets) + Bypass->EVT->Pvalue[0];
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idResetButton) ++Resets;
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    // Past the test module's recording, which is not for several threads.
    void BasicModuleCallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuModule::BasicModuleCallBack(Sender, Msg, WParam, LParam);
    }
    void AllNotesOFF() override { ++NotesOff; }
    TuFader* In = nullptr;
    TuFader* Out = nullptr;
    int Resets = 0, NotesOff = 0;
};

void RegisterStress(TModuleTypeTable& t) {
    t.Register({StressType, "TpgStressProbe", [](const TModuleCreateArgs& a) -> TuModule* {
                    return NewModule<TpgStressProbe>(
                        a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
                            auto& p = static_cast<TpgStressProbe&>(m);
                            p.In = TuFader::CreateFloatValue(&m, "in", 0, 0, "", "%g");
                            p.Out = TuFader::CreateFloatValue(&m, "out", 0, 0, "", "%g");
                            p.In->EVT->MinMaxNoLimit = LongBoolTrue;
                            p.Out->EVT->MinMaxNoLimit = LongBoolTrue;
                            m.registerControl(p.In, true, false, true);
                            m.registerControl(p.Out, false, true, true);
                            m.CreateBypass(true);
                            m.CreateResetInlet();
                        });
                }});
}

double StressSeconds() {
    const char* s = std::getenv("TARVO_STRESS_SECONDS");
    const double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 2.0;
}

class PatchStress : public testing::ModuleTest, public testing::TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        OpenPatch({RegisterStress}, {}, ForgetFamilies);
    }
    void TearDown() override {
        ClosePatch();
        ModuleTest::TearDown();
    }
    TpgStressProbe* Add() { return static_cast<TpgStressProbe*>(patch->AddModule(StressType, 0, 0)); }
};

TEST_F(PatchStress, EditsWhileThePatchRunsStartsAndStops) {
    TpgStressProbe* fixed = Add(); // module 0 stays: the queue thread edits it
    Add();
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0};

    std::thread engine([&] {
        while (!stop) {
            patch->Process(false);
            const uint64_t b = ++blocks;
            if (b % 50 == 0) patch->SetAboutToStop(); // notes off two blocks later
            if (b % 50 == 10) patch->SetJustActivated();
        }
    });
    std::thread queue([&] {
        float v = 0;
        while (!stop) {
            fixed->Bypass->SetValue(float(int(v) % 2), true);
            fixed->ResetBtn->SetValue(1, true);
            fixed->ResetBtn->SetValue(0, true);
            fixed->In->SetValue(v += 1, true);
            patch->AllNotesOFF();
            std::this_thread::yield();
        }
    });

    std::mt19937 rnd(44);
    // The edits go on for the stress time and until both sides have done
    // enough (a loaded machine gives each thread little of it); a minute more
    // only a hang takes.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(StressSeconds());
    const auto hang = end + std::chrono::seconds(60);
    int edits = 0;
    const auto enough = [&] { return edits > 100 && blocks.load() > 100; };
    for (auto now = start; now < hang && (now < end || !enough()); now = std::chrono::steady_clock::now()) {
        const int32_t n = patch->TabModulesLength();
        switch (rnd() % 6) {
        case 0:
        case 1:
            if (n < 24) {
                Add();
                patch->addConnexion(int32_t(rnd() % uint32_t(n)), 1, TTout, n, 0, TTIn);
            }
            break;
        case 2:
            if (n > 2) patch->delModule(1 + int32_t(rnd() % uint32_t(n - 1)));
            break;
        case 3:
            if (auto* m =
                    static_cast<TpgStressProbe*>(patch->findModuleByIndex(int32_t(rnd() % uint32_t(n))))) {
                m->Bypass->SetValue(float(rnd() % 2), true);
                m->In->SetValue(float(rnd() % 100), true);
            }
            break;
        case 4:
            patch->doReset();
            patch->Randomize();
            break;
        default: {
            TuMemIniFile ini("");
            patch->SavePatchData(ini, "PA-");
        }
        }
        ++edits;
        if (edits % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    engine.join();
    queue.join();
    EXPECT_TRUE(enough()) << blocks.load() << " blocks, " << edits << " edits";
    EXPECT_GT(fixed->NotesOff, 0); // the stops of a hundred blocks
    patch->Process(false); // and it still runs
}

} // namespace
} // namespace tarvo
