#pragma once
// TuDrawTrajectoryPanel: the panel of the "Trajectory" module, on which the
// user draws a path with the mouse; it shows the path (straight or smooth,
// open or closed) and a cursor disc on one of its points.
//
// Threads: painting and the mouse run on the main thread. The path is copied
// in whole by SetPoints and published as one snapshot, and the cursor index
// is atomic, so the module may set both from the engine thread (a wired
// "cursor pos" or "coords in") while the main thread paints.
#include <atomic>
#include <memory>
#include <vector>

#include "core/base/uAtomicShared.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

// What the panel asks of its module: a mouse point (panel pixels) for the path.
class TDrawTrajectoryOwner {
  public:
    virtual ~TDrawTrajectoryOwner() = default;
    virtual void AddPoint(float px, float py) = 0;
};

class TuDrawTrajectoryPanel : public TuModulePanel {
  public:
    TuDrawTrajectoryPanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuDrawTrajectoryPanel"; }
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;

    // Any thread.
    void SetPoints(std::vector<TPointF> APoints);
    std::shared_ptr<const std::vector<TPointF>> Points() const {
        return FPoints.load(std::memory_order_acquire);
    }
    void SetCursorPosition(int32_t K);
    int32_t GetCursorPosition() const { return FCursorPosition.load(std::memory_order_relaxed); }
    TDrawTrajectoryOwner* Owner() const;

    // "inverse Y axis" as the module's cursor reads it (any thread); follows
    // the setting after every settings edit and load.
    bool InverseY() const { return FInverseY.load(std::memory_order_relaxed); }
    void SettingsChanged() { FInverseY.store(inverseYAxis != 0, std::memory_order_relaxed); }

    // Settings (main thread).
    float lineWidth = 1, cursorWidth = 5;
    TAlphaColor lineColor = 0, cursorColor = 0;
    TLongBool ShowCursor = LongBoolTrue, ShowLines = LongBoolTrue, inverseYAxis = 0, smoothline = 0,
              closepath = 0, pointMode = LongBoolTrue;

  private:
    TAtomicShared<const std::vector<TPointF>> FPoints;
    std::atomic<int32_t> FCursorPosition{-1};
    std::atomic<bool> FInverseY{false};
    void EditSettingsCallBackProc() override;
};

} // namespace tarvo
