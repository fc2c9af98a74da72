#pragma once
// Test support of the video modules: a pool of the test's own, a frame clock
// frozen at the start (leases never run out, references stay recent), small
// frames built in memory, and one job run the way the worker runs it: every
// inlet merged into its job frame, then ProcessVideo.
#include <functional>
#include <memory>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {

struct FrozenFrameClock {
    static inline double Now = 0;
    static double Read() { return Now; }
};

inline TuPixel Px(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    TuPixel p;
    p.R = r, p.G = g, p.B = b, p.A = a;
    return p;
}

inline bool SamePixel(TuPixel a, TuPixel b) {
    return a.I == b.I;
}

inline std::string Show(TuPixel p) {
    return "(" + std::to_string(p.R) + "," + std::to_string(p.G) + "," + std::to_string(p.B) + "," +
           std::to_string(p.A) + ")";
}

class VideoTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        OldVideoActive = VideoPolicy.VideoActive;
        VideoPolicy.VideoActive = LongBoolTrue; // no activation is posted
        SetMainFramePool(&Pool);
        FrozenFrameClock::Now = GetElapsedMs();
        SetFrameClock(&FrozenFrameClock::Read);
    }
    void TearDown() override {
        // As a patch frees a module: its worker ends before the module goes.
        for (TuModule* m : Made) {
            if (auto* v = dynamic_cast<TuVideoJobModule*>(m)) v->StopVideoJobs();
            delete m;
        }
        Made.clear();
        SetFrameClock(nullptr);
        SetMainFramePool(nullptr);
        VideoPolicy.VideoActive = OldVideoActive;
        ModuleTest::TearDown();
    }
    // A video module of type Num (creation answer Q1) on AOwner (the test patch by default).
    TuVideoJobModule* Make(int32_t Num, int32_t Q1 = -1, TuComponent* AOwner = nullptr) {
        static const std::vector<TModuleKind> kinds = VideoModuleKinds();
        for (const TModuleKind& k : kinds)
            if (k.Num == Num) {
                auto* m = dynamic_cast<TuVideoJobModule*>(k.Create(AOwner ? AOwner : Patch, 0, 0, Q1, -1));
                if (m) Made.push_back(m);
                return m;
            }
        ADD_FAILURE() << "no video kind " << Num;
        return nullptr;
    }
    // A W x H frame of the pool, every pixel AFill(x, y).
    TuFrame* Frame(int32_t W, int32_t H, const std::function<TuPixel(int32_t, int32_t)>& AFill) {
        TuFrame* f = Pool.getNewFrame(nullptr, W, H, 1e9);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                f->SetPixelNoCheck(x, y, AFill(x, y));
        return f;
    }
    TuFrame* Frame(int32_t W, int32_t H, TuPixel P) {
        return Frame(W, H, [P](int32_t, int32_t) { return P; });
    }
    // The references of AFrames (none: an empty inlet) in AEvent, stamped now
    // on the frame clock, which a job's merge reads them by: the event's own
    // stamp is the wall clock's, more than the merge's window away from the
    // frozen clock once a test has run for two seconds.
    static void SetReferences(TEVT& AEvent, const std::vector<TuFrame*>& AFrames) {
        AEvent.setLen(0);
        TEVT one(nullptr, 3);
        for (TuFrame* f : AFrames) {
            if (!f) continue;
            one.SetBitmapPointer(f);
            one.Pvalue[2] = static_cast<float>(FrameNowMs());
            const int32_t at = AEvent.Flen;
            AEvent.setLen(at + 3);
            for (int32_t i = 0; i < 3; ++i)
                AEvent.SetRawCell(at + i, one.RawCell(i));
        }
    }
    // One job as the worker runs it, with AInputs on the inlets in order.
    static void Run(TuVideoJobModule* M, const std::vector<TuFrame*>& AInputs) {
        for (size_t i = 0; i < AInputs.size(); ++i)
            SetReferences(*M->VideoIn[i + 1]->EVT, {AInputs[i]});
        RunJob(M);
    }
    static void RunJob(TuVideoJobModule* M) {
        TuVideoJobs* jobs = M->Jobs();
        for (int32_t i = 1; i <= M->NbVideoInputs; ++i)
            jobs->FramesToProcess[size_t(i)] = jobs->MergeInputFrames(i);
        // Under the job lock, as the pool's worker runs a job.
        Lock(jobs->JobThreadLocker, jobs);
        M->ProcessVideo();
        UnLock(jobs->JobThreadLocker);
    }
    // The live frame that outlet k references; none for an empty reference.
    // Read under the patch lock, as the block reads an outlet: a worker may be
    // publishing meanwhile.
    TuFrame* Out(TuVideoJobModule* M, int32_t k = 1) {
        TuModuleOwner* patch = M->Patch();
        if (patch) patch->LockPatch();
        const TEVT& e = *M->VideoOut[size_t(k)]->EVT;
        const void* ref = e.Flen < 3 ? nullptr : GetEVTPointerAt(e, 0);
        if (patch) patch->unLockPatch();
        if (!ref) return nullptr;
        TuFrame* f = nullptr;
        Pool.getFrameFromPointer(nullptr, ref, f);
        return f;
    }

    // How many of ABlocks engine blocks publish outlet 1 again.
    static int Republished(TuVideoJobModule* M, int ABlocks) {
        int n = 0;
        for (int block = 0; block < ABlocks; ++block) {
            M->VideoOut[1]->EVT->setLen(0);
            M->Process();
            n += M->VideoOut[1]->EVT->Flen == 3 ? 1 : 0;
        }
        return n;
    }

  public:
    static TuFader* Terminal(TuModule* M, const std::string& ACaption) {
        const int32_t i = M->findFaderIndexByCaption(ACaption);
        if (i < 0) {
            ADD_FAILURE() << "no terminal " << ACaption;
            return nullptr;
        }
        return M->TabFader(i).Control;
    }
    static void SetValue(TuModule* M, const std::string& ACaption, float AValue) {
        TuFader* f = Terminal(M, ACaption);
        if (auto* list = dynamic_cast<TuListBox*>(f))
            list->ForceItemIndexNoCallBack(int32_t(AValue));
        else if (f)
            f->SetValueNoCallBack(AValue);
    }

  protected:
    TuFramePoolNew Pool;
    std::vector<TuModule*> Made;
    int32_t OldVideoActive = 0;
};

// Modules made on a patch of their own that does not fade (the test patch
// fades its grid to 0.25), and array inlets set in one call.
class VideoUnfadedTest : public VideoTest {
  protected:
    struct TUnfaded : TTestPatch {
        float GetGridFadeCoeff(TGetGridFadeMode) override { return 1; }
    };
    void SetUp() override {
        VideoTest::SetUp();
        Unfaded = std::make_unique<TUnfaded>(); // registered once the test's registry stands
    }
    void TearDown() override {
        // The modules go while their patch stands, then the patch.
        // As a patch frees a module: its worker ends before the module goes.
        for (TuModule* m : Made) {
            if (auto* v = dynamic_cast<TuVideoJobModule*>(m)) v->StopVideoJobs();
            delete m;
        }
        Made.clear();
        Unfaded.reset();
        VideoTest::TearDown();
    }
    TuVideoJobModule* Make(int32_t ANum) { return VideoTest::Make(ANum, -1, Unfaded.get()); }
    // Under the patch lock, as the block writes an inlet: a worker may be reading it.
    static void SetArray(TuModule* M, const std::string& ACaption, const std::vector<float>& AValues) {
        TEVT& e = *Terminal(M, ACaption)->EVT;
        TuModuleOwner* patch = M->Patch();
        if (patch) patch->LockPatch();
        e.setLen(int32_t(AValues.size()));
        for (size_t i = 0; i < AValues.size(); ++i)
            e.SetArrayValue(int32_t(i), AValues[i]);
        if (patch) patch->unLockPatch();
    }
    std::unique_ptr<TUnfaded> Unfaded;
};

} // namespace tarvo::testing
