#pragma once
// The sonogram (430): a scrolling sonogram of one audio input on the patch's
// control panel. Each block feeds the input to the panel's analyser; each
// painting of the panel draws one new column of the analyser's latest
// spectrum into a bitmap that wraps around horizontally, with a black cursor
// column after it. The bottom row is the lower bin; frequency grows with the
// fourth power of the height.
//
// Threads: Process feeds the analyser on the patch's processing thread
// without a lock (the analyser publishes finished columns through its own two
// buffers), so painting never makes a block drop its samples. Painting reads
// the latest column on the main thread.
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "audio/dsp/uDspSonogram.h"
#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuVuMeter;

// Entry i: hue i / 255, saturation 0.5, lightness 0.6 × i / 255, alpha
// 255 × i / 256 rounded; entry 0 is transparent black.
const std::array<TAlphaColor, 256>& SonogramPalette();

class TuSonogramPanel : public TuModulePanel {
  public:
    TuSonogramPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuSonogramPanel() override;
    std::string ClassName() const override { return "TuSonogramPanel"; }
    void TestAndCreateCtrl() override;
    void EditSettingsCallBackProc() override;

    // Takes the analyser (owned from now on) and mirrors its bin layout.
    void SetAnalyser(std::unique_ptr<dsp::TBitmapSonogram32> ADSP);
    dsp::TBitmapSonogram32* Analyser() const { return DSP.get(); }
    // The lower bin and the bin range again, after the analyser's sample rate
    // or frequencies changed (its owner serialises that with feeding).
    void BinsChanged();
    // Painting: the latest column of the analyser into Column (main thread).
    const std::vector<float>& TakeColumn();

    // The analyser has been fed since creation; set by the module, never cleared.
    std::atomic<bool> bufferReady{false};
    std::atomic<int32_t> LowerBin{0}, BinRange{0};
    // The bitmap column written by the next painting (main thread).
    int32_t curCol = 0;

  private:
    std::unique_ptr<dsp::TBitmapSonogram32> DSP;
    std::vector<float> Column;
};

class TpgFFT_Sonogram : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
    void SetSamplerate(double ASampleRate) override;
    void Process() override;
    TuSonogramPanel* Panel() const;

    TuVuMeter* input = nullptr;
};

void SonogramKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
