#pragma once
// The oscilloscope modules:
// - "Oscilloscope" (672): the recent history of 1 to 8 data inputs as
//   scrolling traces, one value per block, normalised between "min" and
//   "max" (widened by "auto scale");
// - "Oscilloscope Audio" (615): one audio input, every sample queued, over a
//   scrolling window ("fixed duration") or as a capture of four periods that
//   starts at a rising zero crossing ("fixed wave form");
// - "Oscilloscope XY" (446): pairs of "X" and "Y" values plotted as pixels of
//   an XY panel with an afterglow.
//
// Threads: Process runs on the patch's processing thread; CallBack, settings
// edits and the buffer sizing (UpdateQueueSize) on the main thread. A new
// ring size is built on the main thread and taken over by the next block
// (TuOscilloscopePanel::ApplyBuffersSize); the audio scope's capture storage
// is replaced under the patch lock. Process neither allocates nor waits.
#include <atomic>
#include <vector>

#include "engine/modules/uModuleWithCtrl.h"
#include "modules/operators/pgOperators.h"
#include "modules/panels/papgDrawOscilloscope.h"

namespace tarvo {

class TuListBox;
class TuSwitch;

class TpgPanel_Oscilloscope_Data : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    static constexpr intptr_t idMin = 163, idMax = 164, idDuration = 165, idColor = 167;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;
    void Process() override;
    void EditSettingsCallBackProcModule() override;
    // QueueSize := round(duration × rate / 1000 / block size) and the rings resized (main thread).
    virtual void UpdateQueueSize();
    // The inlets, outlets and the display panel of n = nbInputs channels.
    void CreateDataControls();
    TuOscilloscopePanel* Panel() const;
    int32_t GetQueueSize() const { return QueueSize.load(std::memory_order_relaxed); }

    std::array<TuFader*, OscilloscopeMaxBuffers> Input{};
    TuFader *MaxVal = nullptr, *MinVal = nullptr, *Duration = nullptr, *Couleur = nullptr;
    std::atomic<int32_t> QueueSize{0};
    bool audiorate = false;
    float CurVal = 0;
    TuSwitch* AutoScale = nullptr;
    int32_t nbInputs = 1;

  protected:
    // Entries each ring has room for beyond its shown size (the audio capture).
    virtual int32_t BufferRoom() const { return 0; }
};

enum TAudioInState : int32_t { tainWaiting, tainFilling, tainFinished };

class TpgPanel_Oscilloscope_Audio : public TpgPanel_Oscilloscope_Data {
  public:
    using TpgPanel_Oscilloscope_Data::TpgPanel_Oscilloscope_Data;
    void onQuery() override {}
    void CreateControls() override;
    void Process() override;
    void UpdateQueueSize() override;
    // The longest capture: the room of the longest duration (10 s at the present rate).
    int32_t CaptureRoom() const { return int32_t(FCapture.size()); }
    int32_t CaptureLength() const { return FCaptureLen; }

    TuFader* ScaleY = nullptr;
    int32_t formCount = 0;
    TAudioInState state = tainWaiting;
    TuListBox* DisplayMode = nullptr;

  protected:
    int32_t BufferRoom() const override { return CaptureRoom(); }

  private:
    void ProcessWaveForm(const TEVT& in, float s);
    // The capture (EVTtmp): storage made on the main thread, written by Process.
    std::vector<float> FCapture;
    int32_t FCaptureLen = 0;
    bool FCaptureDone = false; // complete, waiting for the ring
};

class TpgPanel_Oscilloscope_XY : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    static constexpr intptr_t idAfterglow = 0xAF02, idMinMax = 0xAF03;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void UpdateXYSettings();
    TuOscilloscopeXYPanel* Panel() const;

    TuFader *Input1 = nullptr, *Input2 = nullptr, *MaxVal = nullptr, *MinVal = nullptr, *afterglow = nullptr;
    // Written on the main thread, read by the next block.
    std::atomic<float> FMaxMin{0}, FMin{0}, FMax{0};
    int32_t FAfterglow = 90;
    TOsciloXYToken TokTmp;
    TOsciloXYTokenList Pixels; // room for OscilloscopeXYMaxPoints, shared with the panel
};

void OscilloscopeKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
