#pragma once
// TuFilterPanel: a step panel turned into a read-only display of a filter's
// magnitude response (its value array, 0..1 with 0 dB at 0.5, drawn as a
// filled line), with round selectors over it marking each band's frequency
// and Q or gain. The owning module writes the curve and the selectors; the
// mouse on the panel reaches the module as the control notifications (1
// down, 2 double click, 4 up, 5 move, 13 and 14 wheel), and the module moves
// its parameters.
//
// Threads: painting, settings and the mouse run on the main thread. A
// selector's X and Y may be written by the owning module on the processing
// thread (its design) while the painter reads them: each is a relaxed
// atomic, so a reader sees an old or a new position, never a torn one.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "modules/panels/papgDrawStep.h"

namespace tarvo {

// One band's mark: X and Y as fractions of the working area (Y 0 at the top).
struct TFilterSelector {
    std::atomic<float> X{0}, Y{0};
    std::atomic<bool> enabled{false};
    std::string caption;
};

// The recorded-gesture entry of a module that owns a filter panel: a point
// X, Y (fractions, Y from the bottom) and the band Z it was recorded on.
class TFilterPanelOwner {
  public:
    virtual ~TFilterPanelOwner() = default;
    virtual void SetRecordedPoint(float X, float Y, int32_t Band) = 0;
};

class TuFilterPanel : public TuStepPanel {
  public:
    // ANbSelectors selectors at (0, 0); with several, captions "L", "H", "1",
    // "2" ...; selector 0 enabled. A display only: the user cannot draw.
    TuFilterPanel(TuComponent* AOwner, float L, float T, float W, float H, int32_t ANbSelectors);
    ~TuFilterPanel() override;

    // The index of the selector nearest to (X, Y) given as fractions of the
    // panel, or -1 when none is within SelectorsSize / 2 + 3 pixels; the
    // lower index wins a tie.
    int32_t GetSelectedEQ(float X, float Y) const;
    TAlphaColor GetSelectorColor(int32_t selectorNum) const;
    int32_t SelectorCount() const { return int32_t(Selectors.size()); }
    // Any thread: selector I's position (ignored past the list).
    void SetSelector(int32_t I, float X, float Y);

    // A recorded gesture goes to the owning module (TFilterPanelOwner), the
    // band in Z; a floating panel keeps the step panel's own playback.
    // The panel's own settings only: the curve is its module's, made again
    // after every load, so a saved curve would only be a stale copy.
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SetRecordedValue(float X, float Y, float Z) override;
    void Randomize() override;
    void doReset() override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;

    // A deque: selectors hold atomics and are never moved once made.
    std::deque<TFilterSelector> Selectors;
    float SelectorsFontSize = 0.4f;
    float SelectorsSize = 14;
    TAlphaColor SelectorsFontColor = 0, SelectorsLowCutColor = 0, SelectorsHiSelfColor = 0,
                SelectorsColor = 0;
    TLongBool SelectorsEnabled = LongBoolTrue;
    TLongBool ShowSelectorCaption = 0;
};

} // namespace tarvo
