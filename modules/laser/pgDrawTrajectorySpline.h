#pragma once
// The spline trajectory modules: "Trajectory Spline" (708) in the plane and
// "Trajectory Spline 3D" (737) in space hold a list of control points in their
// "coords X/Y/Z" arrays (inlets and outlets), edit them on the spline editor
// panel, and move a cursor along the curve ("cursor pos" 0..1) to their
// position outlets. "Spline to Laser" (830) samples the plane curve into a
// laser frame on the three laser arrays.
//
// Threads: "cursor pos", the buttons and the coordinate arrays call back at
// once on the thread that set them (the engine thread for wires); mouse edits
// come from the panel on the main thread. Rewrites and reads of the arrays
// hold the patch lock (the module edit guard) off the engine block; the panel
// publishes its lists whole, so the cursor never reads a half-built list.
// The laser conversion runs in Process on the engine thread and allocates
// nothing.
#include <atomic>
#include <vector>

#include "engine/modules/uModuleWithCtrl.h"
#include "modules/laser/papgDrawTrajectorySpline.h"
#include "modules/laser/uILDAFile.h"

namespace tarvo {

class TuButton;
class TuListBox;

class TpgPanel_Draw_Trajectory_Spline : public TuModuleWithCtrl, public TSplinePanelOwner {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override { InitTrajectory(); }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;

    // TSplinePanelOwner
    void FillCoordsFromPanel(const std::vector<TVector3D>& APoints) override;
    void MovePointInCoords(int32_t AIndex, const TVector3D& P) override;
    void processCursorPos() override;
    void SetLastClickedOutlet(int32_t AIndex) override;

    virtual void FillPanelFromCoords();
    void CreateTrajectoryControls();
    void ClearCoords();
    void InitCoords(float s);
    void InitTrajectory();
    void ClearTrajectory();
    void AddPoint(float x, float y, float z);
    void AddPointFromInlets();
    void AddPointFromPix(float px, float py);
    void ViewListChanged();

    TuDrawTrajectorySplinePanel* SplinePanel() const {
        return dynamic_cast<TuDrawTrajectorySplinePanel*>(panCtrl);
    }
    // The control points as the arrays hold them (the longest array's length;
    // shorter ones read cyclically, empty ones as 0).
    std::vector<TVector3D> CoordsPoints() const;

    bool mode3D = false;
    TuFader *cursorpos = nullptr, *posXin = nullptr, *posYin = nullptr, *posZin = nullptr, *posXout = nullptr,
            *posYout = nullptr, *posZout = nullptr, *coordsX = nullptr, *coordsY = nullptr,
            *coordsZ = nullptr, *lastClickedPoint = nullptr;
    TuButton *addBtn = nullptr, *initBtn = nullptr;
    TuListBox* View3D = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // Refused with the locked warning when the panel is locked.
    bool PanelLocked() const;
};

class TpgPanel_Draw_Trajectory_Spline_3D : public TpgPanel_Draw_Trajectory_Spline {
  public:
    using TpgPanel_Draw_Trajectory_Spline::TpgPanel_Draw_Trajectory_Spline;
    void CreateControls() override;
};

// Room of the laser frame; points past it are dropped.
inline constexpr int32_t SplineLaserMaxPoints = 65535;

class TpgLaser_Spline_To_Laser : public TpgPanel_Draw_Trajectory_Spline {
  public:
    using TpgPanel_Draw_Trajectory_Spline::TpgPanel_Draw_Trajectory_Spline;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void FillCoordsFromPanel(const std::vector<TVector3D>& APoints) override;
    void FillPanelFromCoords() override;
    // Rebuilds the frame when asked since the last block. Real-time safe.
    void Process() override;
    // The conversion itself (Process without the flag). Real-time safe.
    void ConvertToLaser();

    std::atomic<bool> needCalc{true};
    TuFader *dwell = nullptr, *XYZOut = nullptr, *Status = nullptr, *ColorsOut = nullptr, *XYZin = nullptr,
            *StatusIn = nullptr, *ColorsIn = nullptr, *FrameColor = nullptr;
    TuILDAFrame ILDAFrameOut;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    bool FOverflowTraced = false;
};

} // namespace tarvo
