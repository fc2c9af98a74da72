#pragma once
// TPhysCtrl: the physics world of one panel. Every shown control of the panel
// that takes part becomes a rectangular body (a control floating in x or y
// moves, the others follow their control and only push); the panel's edges are
// four thin walls of one static body. Update runs one step and writes the new
// places, rotations, speeds and collision codes back to the controls.
//
// Threads: one thread at a time uses a world (the panel's physics thread
// creates, steps and frees it). It writes controls only through their
// any-thread setters and plain float fields. NeedRecreate may be raised from
// any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/physics/p_body.h"

namespace tarvo {

class TuControlBase;

struct TBodyVis {
    std::unique_ptr<TBody> Body;
    TuControlBase* Ctrl = nullptr; // not owned
    static TBodyVis Create(std::unique_ptr<TBody> ABody, TuControlBase* ACtrl) {
        return {std::move(ABody), ACtrl};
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

    void UpdateSettings(bool SameMasses);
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
    void DoUpdate();
};

} // namespace tarvo
