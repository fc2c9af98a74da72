#pragma once
// TuMultiTouchPanel: the panel of a module whose child controls are touched
// and dragged directly. Over a module panel it adds a background (grid,
// centre point, centre circle and, for 3-D content, axes), a touch rule that
// sends a touch to the nearest floating control, and a physics world that
// moves the floating controls from the panel's "PhysicsThread".
//
// Threads: the physics thread steps the world and frees it; the controls are
// read and written on the main thread only. A world is built there when the
// physics thread asks for one, and each exchange there writes the last step's
// results to the controls and copies their state for the next step (posted
// by the physics thread after each step; a cycle run on the main thread does
// all of it at once). Steps, exchanges and resets hold FCycleGuard. Settings
// fields are plain values read afresh at each cycle; PhysicsEnabled is shared.
// Everything else is main-thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "controls/physics/drPhysCtrl.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuRealTimeThread;

inline constexpr intptr_t CallBackResetPositions = 64001;
inline constexpr intptr_t CallBackPhysicsExchange = 64002;

// The positions of the grid lines through c with spacing s between lo and hi:
// s is doubled until it reaches minSpace (at least one pixel, so the walk
// always ends); each next line is rounded to a whole pixel. None when s is
// not positive.
std::vector<float> GridLinePositions(float c, float s, float lo, float hi, float minSpace);

class TuMultiTouchPanel : public TuModulePanel {
  public:
    TuMultiTouchPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuMultiTouchPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetLocked(bool V) override;
    void Randomize() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;

    void CreateGridAndCenterPointSettings();
    // One cycle of the physics thread (thread may be null when a caller steps
    // the panel itself).
    void ProcessThread(TuRealTimeThread* thread);
    void ResetPositions();
    void ReInitPhys();
    // The control a touch at (X, Y) goes to, or null for the panel itself;
    // in mode "nearest & move" the chosen control jumps under the finger.
    TuControlBase* GetBestTouchControl(float X, float Y);
    // Whether the world may run now (module on, patch loaded and running,
    // main window on and unlocked). Replaceable for a panel without module.
    std::function<bool(const TuMultiTouchPanel&)> RunConditions;
    bool DefaultRunConditions() const;
    // The physics thread exists (made the first time physics is switched on).
    bool HasPhysicsThread() const { return Thread != nullptr; }
    // A world exists (published by the physics thread).
    bool HasWorld() const { return FHasWorld.load(std::memory_order_acquire); }

    T3Dview view = t3dTopView;
    bool mode3D = false;
    float gridXStep = 0.1f, gridYStep = 0.1f, gridZStep = 0.1f;
    float minGridSpace = 10;
    float ZoomFactor = 1;
    TPoint3DF ZoomCenter{0.5f, 0.5f, 0.5f};
    TLongBool ZoomScrollEnabled = LongBoolTrue, ShowViewIndicator = 0;
    TLongBool showGrid = 0;
    TAlphaColor gridColor = 0;
    TLongBool showCenterPoint = 0;
    float centerPointSize = 3;
    TLongBool showAxis = 0;
    float AxisSize = 30, AxisOpacity = 0.5f;
    TLongBool ShowOrthogonalAxis = 0, invertYAxis = 0;
    TAlphaColor CenterPointColor = 0;
    TLongBool showCenterCircle = 0;
    TAlphaColor centerCircleColor = 0;
    float centerCircleDiameter = 0.1f, centerCircleLineWidth = 1;
    float centerPositionX = 0.5f, centerPositionY = 0.5f, centerPositionZ = 0.5f;
    TLongBool HasPhysicalEngine = 0;
    // Written on the main thread, read by the physics thread at each cycle.
    TSharedBool32 PhysicsEnabled;
    float PhysicsGravityX = 0, PhysicsGravityY = 0, PhysicsFriction = 0, PhysicsElasticity = 1;
    float PhysicsResetPosX = 0, PhysicsResetPosY = 0;
    bool PhysicsNeedReset = false;
    float PhysicsSpeed = 1;
    TLongBool PhysicsStartWithRandom = LongBoolTrue, PhysicsMassesEqual = LongBoolTrue;
    // Bounds the substeps of one cycle, so a high speed cannot take a core.
    int32_t PhysicsMaxSubSteps = TPhysCtrl::DefaultMaxSubSteps;
    int32_t TouchSelectMode = 2; // 0 exact position, 1 nearest, 2 nearest and move

  private:
    void FreeWorld();
    void MakeWorld();
    // The main thread's part of a cycle (under FCycleGuard), and its request
    // from the physics thread (once until it ran).
    void Exchange();
    void PostExchange();
    std::unique_ptr<TPhysCtrl> PhysCtrl; // under FCycleGuard
    std::unique_ptr<TuRealTimeThread> Thread;
    std::mutex FCycleGuard;
    // Under FCycleGuard: a world is asked for, the world holds copies not yet
    // stepped, results not yet written to the controls.
    bool FWorldWanted = false, FInputsFresh = false, FOutputsFresh = false;
    std::atomic<bool> FHasWorld{false}, FRecreateRequest{false}, FExchangePosted{false};
};

// The panels of the container and popup modules: multi-touch panels that
// hold the controls a patch's modules send there.
class TuContainerPanel : public TuMultiTouchPanel {
  public:
    using TuMultiTouchPanel::TuMultiTouchPanel;
    std::string ClassName() const override { return "TuContainerPanel"; }
};

class TuPopupPanel : public TuMultiTouchPanel {
  public:
    using TuMultiTouchPanel::TuMultiTouchPanel;
    std::string ClassName() const override { return "TuPopupPanel"; }
    void SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) override;
};

} // namespace tarvo
