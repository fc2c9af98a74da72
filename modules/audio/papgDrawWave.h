#pragma once
// TuWaveCloudPanel: the wave panel of the grain-cloud player. It shows the
// sound's waveform like any wave panel but, in place of one play cursor, one
// faint vertical line per playing grain at the place the grain is reading, so
// that the cloud of grains shows over the waveform. No curves, top bar or
// markers; its tool bar holds the previous, next and list buttons of the
// player's file list, and files dropped on it go to that list.
//
// The panel reads its module's grain table (TuGrainCloudSource) once per paint
// of the cursor layer, without a lock.
//
// Threads: main thread only.
#include "engine/modules/uGrainTable.h"
#include "engine/modules/uWavePanel.h"

namespace tarvo {

class TuWaveCloudPanel : public TuWavePanel {
  public:
    TuWaveCloudPanel(TuComponent* AOwner, float L, float T, float W, float H);
    void TestAndCreateCtrl() override;
    void CreateSettings() override;

    // The grain table of the module; null when the module has none.
    const TuGrainCloudSource* GrainSource() const;
};

class TuWaveCloudPanelVisual : public TuWavePanelVisual {
  public:
    explicit TuWaveCloudPanelVisual(TuWaveCloudPanel& APanel);
    // One line per grain across the waveform area.
    void PaintCursorToCanvas(TCanvas& ACanvas) override;

    TPointF P1, P2; // the ends of the grain line being drawn

  private:
    TuWaveCloudPanel* FCloudPanel;
};

} // namespace tarvo
