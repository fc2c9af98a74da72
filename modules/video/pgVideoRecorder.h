#pragma once
// "Recorder": writes the frames of its video inlet into a movie file, one
// file frame per input frame, fitted into the take's size with black bars.
// Threads: the "record" switch starts and stops a take on the thread that
// delivers it; frames are encoded on the module's worker; both under locker,
// which is taken after the patch lock, never before it.
#include <memory>
#include <mutex>

#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideo.h"
#include "modules/video/uVideoRecorder.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

inline constexpr intptr_t VideoRecorderRecordId = 41259;

class TpgVideo_Recorder : public TpgVideo_Filter_Simple_10 {
  public:
    using TpgVideo_Filter_Simple_10::TpgVideo_Filter_Simple_10;
    ~TpgVideo_Recorder() override {
        StopVideoJobs();
        // A take still running is closed, so the file stays playable.
        std::lock_guard guard(locker);
        StopTake();
    }

    void AfterCreateControls() override {
        NBParams = 3;
        CreateParams();
        SetParam(0, "width", 50, 3840, 720, "%.0f", "pix");
        SetParam(1, "height", 50, 2160, 480, "%.0f", "pix");
        SetParam(2, "framerate", 10, 60, 25, "%.0f", "fps");
        Path = TuFader::CreateTextField(this, "path", TarvoSettings.RecordVideoDir, 0, 0);
        Path->SetFlowType(DIRECTORY);
        registerControl(Path, true, true, true);
        MakeReprocessing(Path);
        FileName = TuFader::CreateTextField(this, "file name", "tarvo.mov", 0, 0);
        registerControl(FileName, true, true, true);
        MakeReprocessing(FileName);
        rec = TuSwitch::CreateSwitch(this, "record", 0, 0);
        registerControl(rec, true, false, true);
        rec->CallBackID = VideoRecorderRecordId;
        // A loaded patch never starts recording by itself.
        rec->DontNeedSave = LongBoolTrue;
        current = Outlet("time", "ms");
        realFrameRate = Outlet("real framerate", "fps");
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == VideoParamsInletId) {
            // Settings apply to the next take only: no job, so the current
            // input is not written a second time.
            FParamsChanged = true;
            std::lock_guard guard(locker);
            if (recording && Settings() != FTakeSettings)
                TraceWarning("impossible to change settings when recording video");
            return;
        }
        if (WParam != VideoRecorderRecordId) {
            TpgVideo_Filter_Simple_10::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        bool refused = false;
        {
            std::lock_guard guard(locker);
            const bool on = rec && rec->IsOn();
            if (on && !recording) refused = !StartTake();
            if (!on && recording) StopTake();
        }
        // The switch is set under the patch lock, which is taken before locker.
        if (refused && rec) rec->SetValueNoCallBack(0);
    }

    // The input's size changed during a take (parameter changes warn in CallBack).
    void doParamsChanged(TuFrame* ASrc, TuFrame*) override {
        if (!recording) return;
        const int64_t pixels = ASrc ? int64_t(ASrc->Width()) * ASrc->Height() : 0;
        if (FTakePixels < 0) FTakePixels = pixels;
        if (pixels != FTakePixels) {
            FTakePixels = pixels;
            TraceWarning("impossible to change settings when recording video");
        }
    }

    void doProcess(TuFrame*& ASrc, TuFrame*&) override {
        if (!recording || !ASrc) return;
        std::lock_guard guard(locker);
        if (!recording || !recorder || !tmp) return;
        ResizeBitMap(this, ASrc, tmp, W, H, true);
        recorder->PutFrame(tmp);
        ++count;
        const double time = GetElapsedMs() - startRecTime;
        SetValueOut(current, float(time));
        if (count > 20 && time > 0) SetValueOut(realFrameRate, float(double(count) * 1000 / time));
    }

    // Under locker (tests and the worker read through it).
    uint64_t Count() {
        std::lock_guard guard(locker);
        return count;
    }
    bool Recording() const { return recording; }
    TuSwitch* Rec() const { return rec; }
    std::string TakeFile() {
        std::lock_guard guard(locker);
        return recorder ? recorder->FileName() : LastFile;
    }

  protected:
    void ForgetControl(const TuFader* AControl) override {
        for (TuFader** f : {&Path, &FileName, &current, &realFrameRate})
            if (*f == AControl) *f = nullptr;
        if (AControl == rec) rec = nullptr;
        TpgVideo_Filter_Simple_10::ForgetControl(AControl);
    }

  private:
    struct TTakeSettings {
        int32_t W = 0, H = 0, FPS = 0;
        std::string Path, Name;
        bool operator==(const TTakeSettings&) const = default;
    };
    TTakeSettings Settings() const {
        TTakeSettings s;
        // 4:2:0 pictures need even sizes.
        s.W = VideoRound(Param(0)) & ~1;
        s.H = VideoRound(Param(1)) & ~1;
        s.FPS = VideoRound(Param(2));
        s.Path = Path ? Path->EVT->GetText() : "";
        s.Name = FileName ? FileName->EVT->GetText() : "";
        return s;
    }
    TuFader* Outlet(const char* ACaption, const char* ASymbol) {
        TuFader* f = TuFader::CreateFloatValue(this, ACaption, 0, 0, ASymbol, "%.2f");
        registerControl(f, false, true, true);
        f->SetMinMax(0, 2147483648.0f);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetEditEnabled(false);
        f->DontNeedSave = LongBoolTrue;
        return f;
    }
    static void SetValueOut(TuFader* F, float AValue) {
        if (!F) return;
        F->EVT->setLen(1);
        F->EVT->Pvalue[0] = AValue;
    }
    // False when nothing can be written (the take ends at once).
    bool StartTake() {
        FTakeSettings = Settings();
        FTakePixels = -1;
        W = std::max(FTakeSettings.W, 2), H = std::max(FTakeSettings.H, 2),
        FPS = std::max(FTakeSettings.FPS, 1);
        TuFramePoolNew* pool = LeasingFramePool();
        tmp = pool ? pool->getNewFramePermanent(this, W, H) : nullptr;
        recorder = std::make_unique<TVideoRecorder>();
        if (!tmp || !recorder->PrepareRec(FTakeSettings.Path, FTakeSettings.Name, W, H, FPS)) {
            StopTake();
            return false;
        }
        recording = true;
        count = 0;
        startRecTime = GetElapsedMs();
        return true;
    }
    void StopTake() {
        recording = false;
        if (recorder) {
            recorder->FinaliseRec();
            LastFile = recorder->FileName();
        }
        recorder.reset();
        if (tmp)
            if (TuFramePoolNew* pool = MainFramePool()) pool->ReleaseFrame(tmp, this);
        tmp = nullptr;
    }

    uint64_t count = 0;
    double startRecTime = 0;
    std::mutex locker;
    std::atomic<bool> recording{false};
    int32_t W = 720, H = 480, FPS = 25;
    std::unique_ptr<TVideoRecorder> recorder;
    TuSwitch* rec = nullptr;
    TuFader* realFrameRate = nullptr;
    TuFader* current = nullptr;
    TuFader* Path = nullptr;
    TuFader* FileName = nullptr;
    TuFrame* tmp = nullptr;
    TTakeSettings FTakeSettings;
    int64_t FTakePixels = -1;
    std::string LastFile;
};

void VideoRecorderKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
