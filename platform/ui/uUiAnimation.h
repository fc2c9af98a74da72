#pragma once
// Animations of a node's property: a float (opacity, position, size, angle) or
// a colour (fill, stroke) runs from a start to a stop value over a duration,
// then fires OnFinish. All running animations advance together on one frame
// timer of the main thread, reading the animation clock; tests replace the
// clock and advance it by hand. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TControl;

// How time maps to progress: the curve, and whether it eases in, out or both.
enum class TInterpolationType : int32_t { Linear, Quadratic, Cubic, Sinusoidal, Exponential };
enum class TAnimationType : int32_t { In, Out, InOut };
// Progress (0..1) of a linear time fraction T (0..1) on the curve.
float InterpolateProgress(float T, TInterpolationType I, TAnimationType A);

namespace UiAnimations {
// Milliseconds on a monotonic clock; an empty clock restores the default.
using TClock = std::function<double()>;
void SetClock(TClock C);
double Now();
// Advances every running animation to Now() (the frame timer calls it).
void Tick();
int32_t RunningCount();
} // namespace UiAnimations

class TAnimation {
  public:
    // The animation acts on ATarget until the node is destroyed; it stops then,
    // without finishing.
    explicit TAnimation(TControl* ATarget);
    virtual ~TAnimation();
    TAnimation(const TAnimation&) = delete;
    TAnimation& operator=(const TAnimation&) = delete;

    TControl* Target() const; // nullptr once the node is gone
    float Duration = 0.2f;    // seconds of one run
    float Delay = 0;          // seconds before the first run
    bool AutoReverse = false; // each run goes there and back
    bool Loop = false;        // runs again and again, never finishes
    bool Inverse = false;     // from the stop value to the start value
    TInterpolationType Interpolation = TInterpolationType::Linear;
    TAnimationType AnimationType = TAnimationType::In;

    // Starts from the beginning (a running animation restarts).
    void Start();
    // Ends at once at the end value, firing OnFinish.
    void Stop();
    // Ends where it is, without finishing.
    void StopAtCurrent();
    bool Running() const { return FRunning; }

    std::function<void(TAnimation*)> OnProcess; // after each step has set the value
    std::function<void(TAnimation*)> OnFinish;

    // For the frame timer: the step at time NowMs.
    void Step(double NowMs);

  protected:
    // Sets the property at progress P (0 start value, 1 stop value).
    virtual void ProcessAnimation(float P) = 0;
    // Called by Start before the first step (a start value taken from the property).
    virtual void Prepare() {}

  private:
    void Finish();
    std::weak_ptr<int> FTargetAlive;
    TControl* FTarget;
    bool FRunning = false;
    double FStartMs = 0;
};

class TFloatAnimation : public TAnimation {
  public:
    enum class TProperty : int32_t { Opacity, PositionX, PositionY, Width, Height, RotationAngle, Custom };
    TFloatAnimation(TControl* ATarget, TProperty AProperty);
    TProperty Property;
    float StartValue = 0, StopValue = 1;
    bool StartFromCurrent = false;      // the property's value at Start replaces StartValue
    std::function<void(float)> OnValue; // sets a Custom property
    float CurrentValue() const { return FCurrent; }

  protected:
    void ProcessAnimation(float P) override;
    void Prepare() override;

  private:
    float Get() const;
    void Set(float V);
    float FCurrent = 0;
};

class TColorAnimation : public TAnimation {
  public:
    // Fill and stroke colours are those of a rectangle node.
    enum class TProperty : int32_t { FillColor, StrokeColor, Custom };
    TColorAnimation(TControl* ATarget, TProperty AProperty);
    TProperty Property;
    TAlphaColor StartValue = claBlack, StopValue = claWhite;
    std::function<void(TAlphaColor)> OnValue; // sets a Custom property
    TAlphaColor CurrentValue() const { return FCurrent; }

  protected:
    void ProcessAnimation(float P) override;

  private:
    TAlphaColor FCurrent = 0;
};

} // namespace tarvo
