#pragma once
// TPhysCtrl: the physics world of one panel. Every shown control of the panel
// that takes part becomes a rectangular body (a control floating in x or y
// moves, the others follow their control and only push); the panel's edges are
// four thin walls of one static body. Update runs one step and writes the new
// places, rotations, speeds and collision codes back to the controls.
//
// Threads: the controls are read and written on the main thread only: the
// world is built there, Gather copies what a step needs of each control and
// Apply writes a step's results back. Step works on those copies alone and
// may run on another thread (the panel's physics thread), one at a time and
// never beside Gather or Apply (the panel's cycle guard). Update is the three
// in a row, for a caller on the main thread. NeedRecreate may be raised from
// any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/physics/p_body.h"

namespace tarvo {

class TuControlBase;

// What a step needs of a control (Gather) and what it gives back (Apply).
struct TBodyInput {
    bool Live = false; // the control still exists
    TVector2 Centre;
    float W = 0, H = 0, Rotation = 0, SpeedX = 0, SpeedY = 0;
    bool Held = false, FloatX = false, FloatY = false;
};
struct TBodyOutput {
    bool Moved = false, Collide = false;
    int32_t CollideInfo = 0;
    float Left = 0, Top = 0, Rotation = 0, SpeedX = 0, SpeedY = 0, AngularSpeed = 0;
};

struct TBodyVis {
    std::unique_ptr<TBody> Body;
    TuControlBase* Ctrl = nullptr; // not owned
    TBodyInput In;
    TBodyOutput Out;
    static TBodyVis Create(std::unique_ptr<TBody> ABody, TuControlBase* ACtrl) {
        return {std::move(ABody), ACtrl, {}, {}};
    }
};

// Collision codes written to a control's FCollideInfo for the walls.
inline constexpr int32_t CollideTopWall = 1001, CollideBottomWall = 1002, CollideLeftWall = 1003,
                         CollideRightWall = 1004;

class TPhysCtrl {
  public:
    TPhysCtrl(TuControlBase* AOwner, bool ABlowUp);
    ~TPhysCtrl();
    TPhysCtrl(const TPhysCtrl&) = delete;
    TPhysCtrl& operator=(const TPhysCtrl&) = delete;

    // Whether floating bodies weigh the same (taken at the next step).
    void UpdateSettings(bool SameMasses);
    // Main thread: copies the controls' state for the next step.
    void Gather();
    // One step on the gathered copies (any thread, see above).
    void Step();
    // Main thread: writes the last step's results to the controls.
    void Apply();
    // Gather, Step and Apply (main thread).
    void Update();
    void ChecklBodyPos(TBodyVis& c);

    // The substeps of one Update: Speed × 20, at most MaxSubSteps.
    int32_t SubSteps() const;

    std::vector<TBodyVis> FCtrlsList;
    TBody FBody; // the walls
    bool FBlowUp = false;
    float Speed = 1;
    float GravityX = 0, GravityY = 0;
    float Friction = 0;
    float Elasticity = 1;
    float Width = 0, Height = 0, headerSize = 0;
    TuControlBase* Owner = nullptr;
    std::atomic<bool> NeedRecreate{false};
    // Bounds the work of one step whatever the speed asks (the owner sets it).
    int32_t MaxSubSteps = DefaultMaxSubSteps;
    static constexpr int32_t DefaultMaxSubSteps = 400;
    // The least mass of a floating body weighed by its area.
    static constexpr float MinimumMass = 0.01f;

  private:
    void AddControlBody(TuControlBase* ctrl);
    void ApplySettings();
    void DoUpdate();
    bool FSameMasses = true;
    // The walls' collision for the owner panel, as the bodies' Out.
    bool FOwnerCollide = false;
    int32_t FOwnerCollideInfo = 0;
};

} // namespace tarvo
