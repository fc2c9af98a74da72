/*
 * Moves values over time by stepping a shared list of running animations. Start enters an
 * animation in the list, lets Prepare fetch a start value and makes the first step at once; later
 * steps come from Tick, driven by a timer that runs while the list has entries. Step turns elapsed
 * time into a position, bends it through InterpolateProgress and hands the result to the
 * subclass's ProcessAnimation. Callbacks run inside UiApplication::Guard, so an exception in one
 * does not keep the other animations from stepping.
 */
#include "platform/ui/uUiAnimation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/model/uColors.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiControl.h"

namespace tarvo {

namespace {

std::vector<TAnimation*> Active; // running animations, in start order
UiAnimations::TClock Clock;
// Owned by the application object; the QPointer turns null when that dies, so Register can make a
// new timer under a later application.
QPointer<QTimer> FrameTimer;
constexpr int FrameMs = 16;

double MonotonicMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool IsActive(const TAnimation* A) {
    return std::find(Active.begin(), Active.end(), A) != Active.end();
}

// A restarted animation keeps its place in the list. Without an application object it is still
// listed, but then only direct calls to Tick advance it.
void Register(TAnimation* A) {
    if (!IsActive(A)) Active.push_back(A);
    if (!FrameTimer && QCoreApplication::instance()) {
        FrameTimer = new QTimer(QCoreApplication::instance());
        FrameTimer->setInterval(FrameMs);
        QObject::connect(FrameTimer.data(), &QTimer::timeout, [] { UiAnimations::Tick(); });
    }
    if (FrameTimer && !FrameTimer->isActive()) FrameTimer->start();
}

// Harmless for an animation that is not listed, so the destructor can call it in any state.
void Unregister(TAnimation* A) {
    Active.erase(std::remove(Active.begin(), Active.end(), A), Active.end());
    if (Active.empty() && FrameTimer) FrameTimer->stop();
}

float Curve(float T, TInterpolationType I) {
    switch (I) {
    case TInterpolationType::Quadratic:
        return T * T;
    case TInterpolationType::Cubic:
        return T * T * T;
    case TInterpolationType::Sinusoidal:
        return 1 - std::cos(T * float(M_PI) / 2);
    case TInterpolationType::Exponential:
        // The formula alone gives 2^-10, about 0.001, at T = 0, and the value would jump off its
        // start.
        return T <= 0 ? 0 : std::pow(2.0f, 10 * (T - 1));
    default:
        return T;
    }
}

} // namespace

float InterpolateProgress(float T, TInterpolationType I, TAnimationType A) {
    T = std::clamp(T, 0.0f, 1.0f);
    if (T >= 1) return 1; // every curve ends exactly at the stop value
    switch (A) {
    case TAnimationType::Out:
        // Out is the curve mirrored in time and value: Quadratic at T = 0.25 gives 1 - 0.75² =
        // 0.4375, against 0.0625 for In.
        return 1 - Curve(1 - T, I);
    case TAnimationType::InOut:
        return T < 0.5f ? Curve(2 * T, I) / 2 : 1 - Curve(2 * (1 - T), I) / 2;
    default:
        return Curve(T, I);
    }
}

namespace UiAnimations {

void SetClock(TClock C) {
    // Start times already taken are not converted, so replacing the clock during a run shifts that
    // run's elapsed time.
    Clock = std::move(C);
}

double Now() {
    return Clock ? Clock() : MonotonicMs();
}

void Tick() {
    double now = Now();
    // A step may start, stop or free animations (its own included).
    std::vector<TAnimation*> running = Active;
    // The copy may hold pointers to freed animations, so each is looked up in Active before it is
    // dereferenced.
    for (TAnimation* a : running)
        if (IsActive(a)) a->Step(now);
}

int32_t RunningCount() {
    return int32_t(Active.size());
}

} // namespace UiAnimations

// --- animation ---

TAnimation::TAnimation(TControl* ATarget) : FTarget(ATarget) {
    if (ATarget) FTargetAlive = ATarget->AliveToken();
}

TAnimation::~TAnimation() {
    Unregister(this);
}

TControl* TAnimation::Target() const {
    // Null both for an animation made without a target and for one whose target died; callers that
    // must tell these apart test FTarget itself.
    return FTarget && !FTargetAlive.expired() ? FTarget : nullptr;
}

void TAnimation::Start() {
    if (FTarget && FTargetAlive.expired()) return;
    FRunning = true;
    FStartMs = UiAnimations::Now();
    Register(this);
    // Must precede the first step, which may overwrite the property being read. With a Delay the
    // start value is therefore the one at Start, not at the end of the delay.
    UiApplication::Guard([&] { Prepare(); });
    Step(FStartMs);
}

void TAnimation::Stop() {
    if (!FRunning) return;
    if (!FTarget || !FTargetAlive.expired()) {
        // The same end as in Step: there-and-back ends at 0, a single run at 1, and Inverse swaps
        // them.
        float end = AutoReverse != Inverse ? 0.0f : 1.0f;
        UiApplication::Guard([&] { ProcessAnimation(end); });
    }
    Finish();
}

void TAnimation::StopAtCurrent() {
    FRunning = false;
    Unregister(this);
}

// The state is cleared before OnFinish so that the callback can call Start again. Nothing may
// touch members after the callback.
void TAnimation::Finish() {
    FRunning = false;
    Unregister(this);
    if (OnFinish) UiApplication::Guard([&] { OnFinish(this); }); // may free the animation
}

void TAnimation::Step(double NowMs) {
    if (!FRunning) return;
    if (FTarget && FTargetAlive.expired()) {
        StopAtCurrent();
        return;
    }
    double t = (NowMs - FStartMs) / 1000.0 - Delay;
    if (t < 0) return;
    // Runs elapsed; one there-and-back counts two runs.
    double runs = Duration > 0 ? t / Duration : HUGE_VAL;
    double total = AutoReverse ? 2 : 1;
    // A step at the very end finishes, whatever the rounding of a float duration.
    bool done = !Loop && runs >= total - 1e-6;
    double pos;
    if (done)
        pos = AutoReverse ? 0 : 1;
    else {
        // With AutoReverse and Duration 0.2, 0.3 s gives 1.5 runs and position 0.5 on the way
        // back; when looping, 0.5 s gives 2.5 runs, which wraps to 0.5 on the way out.
        double c = Loop ? std::fmod(runs, total) : runs;
        pos = c <= 1 ? c : 2 - c;
    }
    // Flipped before the curve is applied, so an inverse run retraces the same curve backwards.
    if (Inverse) pos = 1 - pos;
    float p = InterpolateProgress(float(pos), Interpolation, AnimationType);
    UiApplication::Guard([&] { ProcessAnimation(p); });
    if (OnProcess) UiApplication::Guard([&] { OnProcess(this); });
    // OnProcess may have stopped the animation already; the check keeps OnFinish from firing
    // twice.
    if (done && FRunning) Finish();
}

// --- float ---

TFloatAnimation::TFloatAnimation(TControl* ATarget, TProperty AProperty)
    : TAnimation(ATarget), Property(AProperty) {}

float TFloatAnimation::Get() const {
    TControl* c = Target();
    if (!c) return FCurrent;
    switch (Property) {
    case TProperty::Opacity:
        return c->Opacity();
    case TProperty::PositionX:
        return c->Position().X;
    case TProperty::PositionY:
        return c->Position().Y;
    case TProperty::Width:
        return c->Width();
    case TProperty::Height:
        return c->Height();
    case TProperty::RotationAngle:
        return c->RotationAngle();
    default:
        return FCurrent;
    }
}

void TFloatAnimation::Set(float V) {
    // Kept even without a target, so CurrentValue and Get still have the last value set.
    FCurrent = V;
    TControl* c = Target();
    switch (Property) {
    case TProperty::Opacity:
        if (c) c->SetOpacity(V);
        break;
    case TProperty::PositionX:
        if (c) c->SetPosition({V, c->Position().Y});
        break;
    case TProperty::PositionY:
        if (c) c->SetPosition({c->Position().X, V});
        break;
    case TProperty::Width:
        if (c) c->SetWidth(V);
        break;
    case TProperty::Height:
        if (c) c->SetHeight(V);
        break;
    case TProperty::RotationAngle:
        if (c) c->SetRotationAngle(V);
        break;
    case TProperty::Custom:
        if (OnValue) OnValue(V);
        break;
    }
}

void TFloatAnimation::Prepare() {
    if (StartFromCurrent) StartValue = Get();
}

void TFloatAnimation::ProcessAnimation(float P) {
    Set(StartValue + (StopValue - StartValue) * P);
}

// --- colour ---

TColorAnimation::TColorAnimation(TControl* ATarget, TProperty AProperty)
    : TAnimation(ATarget), Property(AProperty) {}

void TColorAnimation::ProcessAnimation(float P) {
    FCurrent = InterpolateColor(StartValue, StopValue, P);
    if (Property == TProperty::Custom) {
        if (OnValue) OnValue(FCurrent);
        return;
    }
    // Null for a lost target as well as for a node that is not a rectangle; only FCurrent changes
    // then.
    auto* r = dynamic_cast<TRectangle*>(Target());
    if (!r) return;
    (Property == TProperty::FillColor ? r->Fill.Color : r->Stroke.Color) = FCurrent;
    r->Repaint();
}

} // namespace tarvo
