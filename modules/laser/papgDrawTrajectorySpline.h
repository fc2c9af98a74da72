#pragma once
// TuDrawTrajectorySplinePanel: the editor of a spline trajectory. It draws the
// control points of its module as a Catmull-Rom curve, adds, deletes and drags
// them with the mouse, pans and zooms, and shows a cursor on the curve; in 3-D
// it shows the points from five directions. The points live in the module's
// coordinate arrays; the panel keeps lists rebuilt from them.
//
// Threads: mouse, painting, settings and resizing run on the main thread. The
// point lists (and the precision they are evaluated with) are published whole
// as one immutable snapshot swapped atomically, so processCursorPos may run on
// any thread (the engine thread for a wired "cursor pos" or a laser
// conversion) while the main thread rebuilds them.
#include <atomic>
#include <memory>
#include <vector>

#include "core/base/uAtomicShared.h"
#include "modules/laser/uSplineGeometry.h"
#include "modules/panels/papgDrawMultiTouchPanel.h"

namespace tarvo {

inline constexpr intptr_t idSplineAxisButton = 0xFABD059;

// The control points as published: points, and pointsCalc with the first
// and last doubled (points.size() + 2 entries).
struct TSplineLists {
    std::vector<TVector3D> points, pointsCalc;
    int32_t splinePrecision = 10;
};

// What the panel asks of its module.
class TSplinePanelOwner {
  public:
    virtual ~TSplinePanelOwner() = default;
    // APoints become the coordinate arrays, then the panel's lists.
    virtual void FillCoordsFromPanel(const std::vector<TVector3D>& APoints) = 0;
    // Writes point AIndex of the arrays in place (a drag), then rebuilds.
    virtual void MovePointInCoords(int32_t AIndex, const TVector3D& P) = 0;
    virtual void processCursorPos() = 0;
    // The value of "last clicked point".
    virtual void SetLastClickedOutlet(int32_t AIndex) = 0;
};

class TuDrawTrajectorySplinePanel : public TuMultiTouchPanel {
  public:
    TuDrawTrajectorySplinePanel(TuComponent* AOwner, float L, float T, float W, float H, bool Amode3D);
    std::string ClassName() const override { return "TuDrawTrajectorySplinePanel"; }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    bool CanShowCommentText() const override { return mode3D && ShowViewIndicator; }

    // Publishes APoints (any thread): the lists are rebuilt whole.
    void SetPoints(std::vector<TVector3D> APoints);
    std::shared_ptr<const TSplineLists> Lists() const { return FLists.load(std::memory_order_acquire); }
    // The curve at Apos (0..1); the cursor moves there and the panel repaints.
    // Any thread.
    TVector3D processCursorPos(float Apos);
    // The cursor's place (-1 for none), as last set.
    float CursorPos() const { return FCursorPos.load(std::memory_order_relaxed); }
    void viewChanged();
    void ClampZoom();
    TSplineView View() const;
    TVector3D PointToPix(const TVector3D& P) const { return SplinePointToPix(View(), P); }
    TVector3D PixToPoint(const TVector3D& Pix, const TVector3D& ADefault) const {
        return SplinePixToPoint(View(), Pix, ADefault);
    }
    float GetPointSize(const TVector3D& P, bool AForce) const {
        return SplinePointSize(mode3D, Enable3DSizeEffect != 0, AForce, PointWidth, view, P);
    }
    int32_t GetLastClickedPoint() const { return FLastClickedPoint; }
    void SetLastClickedPoint(int32_t V);
    TSplinePanelOwner* Owner() const;

    // Main thread (settings).
    float lineWidth = 1, cursorWidth = 5, PointWidth = 5, LastClickedPointLineWidth = 2;
    TAlphaColor lineColor = 0, cursorColor = 0, PointColor = 0, LastClickedPointColor = 0;
    TLongBool ShowCursor = LongBoolTrue, ShowLines = LongBoolTrue, ShowPoints = LongBoolTrue,
              PointRandomColor = 0, Enable3DSizeEffect = 0, showLastClickedPoint = LongBoolTrue,
              inverseYAxis = 0;
    int32_t splinePrecision = 10;
    // Main thread: the pixel list and curve must be rebuilt at the next paint.
    bool needPathCalc = true;
    std::string CommentText;

  private:
    TAtomicShared<const TSplineLists> FLists;
    std::atomic<float> FCursorPos{-1};
    int32_t FLastClickedPoint = -1;
};

} // namespace tarvo
