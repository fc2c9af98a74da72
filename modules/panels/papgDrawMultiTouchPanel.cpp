/*
 * Runs a panel whose child controls can be moved by a physics world and picked by the nearest
 * touch. A background thread steps the world, while the controls are read and written on the main
 * thread. The two sides take turns through a posted exchange message: the main thread applies the
 * last step and gathers fresh inputs, and the thread steps only once those are there. FCycleGuard
 * covers the cycle and the exchange, and the flags FWorldWanted, FInputsFresh and FOutputsFresh
 * say whose turn it is.
 */
#include "modules/panels/papgDrawMultiTouchPanel.h"

#include <cfloat>
#include <cmath>

#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uModuleServices.h"

namespace tarvo {

namespace {
// IdlePeriodMs is the wait while the run conditions fail, so they are tested again about five
// times a second.
constexpr uint32_t IdlePeriodMs = 200, OffPeriodMs = 2000;

// A period of zero or less falls back to 40 ms, or 25 cycles a second.
uint32_t RefreshPeriod() {
    const int32_t p = RefreshPeriodMs.load(std::memory_order_relaxed);
    return p > 0 ? static_cast<uint32_t>(p) : 40;
}

bool FloatsIn(const TuControlBase& c) {
    return c.FloatingPanelX || c.FloatingPanelY;
}
} // namespace

// Doubles the spacing until it reaches minSpace, then lists the centre, the lines below it and the
// lines above it, so the result is not sorted. With c = 100, s = 4 and minSpace = 10 the spacing
// becomes 16, giving 100, 84, 68 and so on, then 116, 132 and so on.
std::vector<float> GridLinePositions(float c, float s, float lo, float hi, float minSpace) {
    std::vector<float> r;
    // The negated test also turns away a NaN spacing; a zero one would keep the doubling loop
    // running forever.
    if (!(s > 0) || !std::isfinite(c)) return r;
    // At least 1, because positions are rounded: with a spacing under half a pixel, nearbyint
    // would return the same y and the loops would not end.
    const float least = std::max(minSpace, 1.f);
    while (s < least)
        s *= 2;
    for (float y = c; y >= lo; y = std::nearbyint(y - s))
        r.push_back(y);
    for (float y = c + s; y <= hi; y = std::nearbyint(y + s))
        r.push_back(y);
    return r;
}

TuMultiTouchPanel::TuMultiTouchPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanRemote = 0;
    CanRecord = ReportCanvasChanged = CanChangeToolBarSettings = CanResize = ResizeGripEnabled =
        CanChangeGlobalColor = LongBoolTrue;
    ResetRemoteLine();
    RunConditions = [](const TuMultiTouchPanel& P) { return P.DefaultRunConditions(); };
}

// The thread goes before the world because a running cycle still uses PhysCtrl.
TuMultiTouchPanel::~TuMultiTouchPanel() {
    Thread.reset(); // stops the thread and waits for a running cycle
    PhysCtrl.reset();
}

void TuMultiTouchPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == CallBackResetPositions) {
        ResetPositions();
        return;
    }
    if (WParam == CallBackPhysicsExchange) {
        // Cleared before waiting for the guard, so that a cycle ending meanwhile can already post
        // the next exchange.
        FExchangePosted = false;
        // ProcessThread holds the same guard for its whole cycle, so the world is not stepped
        // while its results are applied. ResetPositions takes the guard itself and is therefore
        // called above without it.
        std::lock_guard<std::mutex> cycle(FCycleGuard);
        Exchange();
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

// Locking passes at any time; unlocking only while the resize grip is enabled.
void TuMultiTouchPanel::SetLocked(bool V) {
    if (V || ResizeGripEnabled) TuPanel::SetLocked(V);
}

void TuMultiTouchPanel::Randomize() {
    if (TuControlBase* m = GetModuleParent()) m->Randomize();
}

// The loaded settings may switch physics on, and the call after loading is what starts the thread
// for them.
void TuMultiTouchPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuPanel::LoadData(AIniFile, nam);
    EditSettingsCallBackProc();
}

// The grid and centre colours are derived anew here, so they replace whatever was set before.
void TuMultiTouchPanel::SetQuickColor(TAlphaColor Col) {
    TuPanel::SetQuickColor(Col);
    gridColor = Palette(clGridColor);
    CenterPointColor = InvertColor(Col);
    centerCircleColor = LighterColor(CenterPointColor);
}

// Children marked ignoredInParentGlobalColor keep their colours.
void TuMultiTouchPanel::SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) {
    TuPanel::SetGlobalColor(Col, RecursiveIndex);
    for (int32_t n = 0; n < ComponentCount(); ++n) {
        auto* c = dynamic_cast<TuControlBase*>(Components(n));
        if (!c || c->ignoredInParentGlobalColor) continue;
        if (c != this && c->IsPanel()) c->SetGlobalColor(Col, RecursiveIndex + 1);
        if (!c->isToolBarControl) c->SetGlobalColor(AddRecursiveColorIncrement(Col, 1), RecursiveIndex + 1);
    }
    uFullPaint();
}

void TuMultiTouchPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    if (HasPhysicalEngine) {
        const int32_t t = AddSettingsTab("tab_size");
        AddLineCaption(t, "physics engine", 0);
        AddLineSharedBool(t, &PhysicsEnabled, "physics enabled");
        AddLineFloat(t, &PhysicsSpeed, "physics speed", 1, "", 0, 100, 0, "%.4f");
        AddLineInteger(t, &PhysicsMaxSubSteps, "physics max substeps", 1, 2000, 0, "", 0);
        AddLineFloat(t, &PhysicsGravityX, "gravity x", 0, "", -5, 5, 0, "%.4f");
        AddLineFloat(t, &PhysicsGravityY, "gravity y", 0, "", -5, 5, 0, "%.4f");
        AddLineFloat(t, &PhysicsFriction, "friction", 1, "", 0, 10, 0, "%.4f");
        AddLineFloat(t, &PhysicsElasticity, "elasticity", 0, "", 0, 1, 0, "%.4f");
        AddLineFloat(t, &PhysicsResetPosX, "reset pos x", 0, "", 0, 1, 0, "%.4f");
        AddLineFloat(t, &PhysicsResetPosY, "reset pos y", 0, "", 0, 1, 0, "%.4f");
        // The button comes back through this panel's CallBack, which tells it from other messages
        // by the id.
        AddLineButton(t, "reset positions", own, CallBackResetPositions);
        AddLineSeparator(t);
        AddLineLongBool(t, &PhysicsStartWithRandom, "init with random speed");
        AddLineLongBool(t, &PhysicsMassesEqual, "same masses");
    }
    const int32_t p = AddSettingsTab("tab_properties");
    AddLineCaption(p, "touch select mode", 0);
    // The order of the entries matters: GetBestTouchControl does nothing at 0, picks at 1, and
    // picks and moves at 2.
    AddLineListBox(p, &TouchSelectMode, "select by", "\"exact position\",\"nearest\",\"nearest & move\"");
    // Bound to the same value as the line in the physics tab, and present even without
    // HasPhysicalEngine.
    AddLineSharedBool(p, &PhysicsEnabled, "physics enabled");
    RenameSettingLine("resize grip enabled", "resize grip enabled (global)");
    CreateRandomizeOptionsSettings();
    CreateResetOptionsSettings();
}

void TuMultiTouchPanel::CreateGridAndCenterPointSettings() {
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "grid", 0);
    AddLineLongBool(t, &showGrid, "show grid");
    AddLineColor(t, &gridColor, "grid color");
    AddLineFloat(t, &gridXStep, "grid X step", 1, "", 0.01f, 1, 0, "%.4f");
    AddLineFloat(t, &gridYStep, "grid Y step", 1, "", 0.01f, 1, 0, "%.4f");
    if (mode3D) AddLineFloat(t, &gridZStep, "grid Z step", 1, "", 0.01f, 1, 0, "%.4f");
    AddLineFloat(t, &minGridSpace, "min grid space", 0, "pix", 0, 100, 0, "%.0f");
    AddLineCaption(t, "center", 0);
    AddLineFloat(t, &centerPositionX, "center position X", 0, "", 0, 1, 0, "%.4f");
    AddLineFloat(t, &centerPositionY, "center position Y", 0, "", 0, 1, 0, "%.4f");
    if (mode3D) AddLineFloat(t, &centerPositionZ, "center position Z", 0, "", 0, 1, 0, "%.4f");
    AddLineLongBool(t, &showCenterPoint, "show center point");
    AddLineColor(t, &CenterPointColor, "center point color");
    AddLineFloat(t, &centerPointSize, "center point size", 1, "pix", 0, 100, 0, "%.0f");
    AddLineLongBool(t, &showCenterCircle, "show center circle");
    AddLineFloat(t, &centerCircleDiameter, "center circle diameter", 1, "", 0, 1, 0, "%.4f");
    AddLineColor(t, &centerCircleColor, "center circle color");
    AddLineFloat(t, &centerCircleLineWidth, "center circle line width", 0, "", 1, 10, 0, "%.0f");
    if (mode3D) {
        AddLineCaption(t, "axis", 0);
        AddLineLongBool(t, &showAxis, "show axis");
        AddLineFloat(t, &AxisSize, "axis size", 0, "pix", 0, 300, 0, "%.0f");
        AddLineFloat(t, &AxisOpacity, "axis opacity", 0, "", 0, 1, 0, "%.2f");
        AddLineLongBool(t, &ShowOrthogonalAxis, "show orthogonal axis");
        AddLineLongBool(t, &invertYAxis, "invert Y axis");
    }
}

// The thread is made the first time physics is on and kept from then on. Later calls only renew
// its period and restart it, so a changed refresh rate is taken over here.
void TuMultiTouchPanel::EditSettingsCallBackProc() {
    try {
        TuPanel::EditSettingsCallBackProc();
        if (PhysicsEnabled.IsOn()) {
            if (!Thread)
                Thread = std::make_unique<TuRealTimeThread>(
                    "PhysicsThread", [this](TuRealTimeThread* t) { ProcessThread(t); }, this, RefreshPeriod(),
                    tpMedium);
            Thread->TimeOut = RefreshPeriod();
            Thread->Restart();
        } else if (Thread) {
            Thread->TimeOut = OffPeriodMs; // the world goes in the next cycle
        }
    } catch (...) {
    }
}

// Physics runs only while the main form runs animations, the module is live and on, and its patch
// is running. A missing hook, module or patch answers false; a missing root patch does not, but
// one that is still loading does.
bool TuMultiTouchPanel::DefaultRunConditions() const {
    const auto& mainOn = ModuleServices().MainFormRunsAnimations;
    if (!mainOn || !mainOn()) return false;
    auto* m = dynamic_cast<TuModule*>(GetModuleParent());
    if (!m || !IsLive(m) || !m->IsOn()) return false;
    TuModuleOwner* patch = m->Patch();
    if (!patch) return false;
    TuModuleOwner* root = patch->getRootPatch();
    if (root && root->loading()) return false;
    return patch->PatchIsRunning();
}

// Clears the flags together with the world, so that results of the old one are not applied to the
// next. Called with FCycleGuard held.
void TuMultiTouchPanel::FreeWorld() {
    PhysCtrl.reset();
    FWorldWanted = FInputsFresh = FOutputsFresh = false;
    FHasWorld.store(false, std::memory_order_release);
}

// Reads the controls, so it is reached only from Exchange or from a cycle on the main thread.
// Marking the inputs fresh lets the next cycle step without another exchange.
void TuMultiTouchPanel::MakeWorld() {
    PhysCtrl = std::make_unique<TPhysCtrl>(this, PhysicsStartWithRandom != 0);
    FWorldWanted = false;
    FInputsFresh = true; // the new world copied the controls
    FHasWorld.store(true, std::memory_order_release);
}

void TuMultiTouchPanel::PostExchange() {
    // A true answer means that a message is still waiting, so a slow main thread gets one exchange
    // and not a queue of them.
    if (FExchangePosted.exchange(true)) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, CallBackPhysicsExchange, 0, 0);
}

// The main thread's half of a cycle. It makes a world if one is wanted; otherwise it applies the
// finished step and gathers the controls for the next.
void TuMultiTouchPanel::Exchange() {
    if (IsDestroyed()) return;
    if (!PhysCtrl) {
        if (FWorldWanted) MakeWorld();
        return;
    }
    if (FOutputsFresh) {
        // Results are written before Gather reads the controls; the other way round, the next step
        // would start from the positions before this one.
        PhysCtrl->Apply();
        FOutputsFresh = false;
        uFullPaint();
    }
    PhysCtrl->Gather();
    FInputsFresh = true;
}

// One cycle, with a null thread when called by hand. From the thread, the first cycle asks for a
// world and posts; the main thread builds it; the second cycle steps and posts; the main thread
// applies and gathers; the third steps again. When the main thread is late, the cycle skips its
// step and the physics waits.
void TuMultiTouchPanel::ProcessThread(TuRealTimeThread* thread) {
    try {
        std::lock_guard<std::mutex> cycle(FCycleGuard);
        if (IsDestroyed()) return;
        const bool run = PhysicsEnabled.IsOn() && RunConditions && RunConditions(*this);
        if (!run) {
            // The world is dropped while stopped, so a later start builds a new one from the
            // controls as they are then.
            FreeWorld();
            if (thread) thread->TimeOut = IdlePeriodMs;
            return;
        }
        // The request is used up even without a world, since a world made later reads the current
        // controls anyway.
        if (FRecreateRequest.exchange(false) && PhysCtrl) PhysCtrl->NeedRecreate = true;
        if (PhysCtrl && PhysCtrl->NeedRecreate) {
            // Only frees; the next cycle finds no world and takes the path that builds one.
            FreeWorld();
            return;
        }
        // Cycled on the main thread (by hand): the whole cycle at once.
        const bool onMain = !thread || IsMainThread();
        if (thread) thread->TimeOut = RefreshPeriod();
        if (!PhysCtrl) {
            // Built where the controls are read: on the main thread.
            FWorldWanted = true;
            if (onMain) {
                MakeWorld();
            } else {
                PostExchange();
                return;
            }
        }
        TPhysCtrl& w = *PhysCtrl;
        // Copied in each cycle, so a changed setting works without building the world again.
        w.GravityX = PhysicsGravityX;
        w.GravityY = PhysicsGravityY;
        w.Friction = PhysicsFriction;
        w.Elasticity = PhysicsElasticity;
        w.Speed = PhysicsSpeed;
        w.MaxSubSteps = PhysicsMaxSubSteps;
        w.UpdateSettings(PhysicsMassesEqual != 0);
        if (onMain) {
            w.Update();
            // Update has done the exchange as well, so nothing may be left marked for a later one.
            FInputsFresh = FOutputsFresh = false;
            uFullPaint();
            return;
        }
        // Steps only on copies the main thread made since the last step.
        if (FInputsFresh) {
            w.Step();
            FInputsFresh = false;
            FOutputsFresh = true;
        }
        // Posted even when no step was made, since the thread can't step again until an exchange
        // has refreshed the inputs.
        PostExchange();
    } catch (...) {
        // The exception ends here, so a failed cycle does not carry it out into the thread; the
        // guard is already released.
        TraceError("MultiTouchPanel.ProcessThread", true);
    }
}

// Moves each control only along the axes on which it floats, and does nothing without a running
// world.
void TuMultiTouchPanel::ResetPositions() {
    if (!PhysicsEnabled.IsOn() || !HasWorld()) return;
    // Under the cycle guard: no step writes the controls while they move.
    std::lock_guard<std::mutex> cycle(FCycleGuard);
    for (int32_t n = 0; n < ComponentCount(); ++n) {
        auto* c = dynamic_cast<TuControlBase*>(Components(n));
        if (!c || c->IgnoredInPhysicalEngine) continue;
        if (c->FloatingPanelX) c->SetLeftpc(PhysicsResetPosX);
        if (c->FloatingPanelY) c->SetToppc(PhysicsResetPosY);
    }
    // The world works on its own copies of the controls, so it has to be made again from the moved
    // ones.
    FRecreateRequest = true;
}

void TuMultiTouchPanel::ReInitPhys() {
    if (PhysicsEnabled.IsOn() && HasWorld()) FRecreateRequest = true;
}

// Finds the floating control whose centre is nearest to the touch. On equal distances the first
// one wins, and null means that nothing was picked.
TuControlBase* TuMultiTouchPanel::GetBestTouchControl(float X, float Y) {
    if (TouchSelectMode <= 0 || !GetEnabled()) return nullptr;
    float best = FLT_MAX;
    TuControlBase* answer = nullptr;
    for (int32_t n = 0; n < ComponentCount(); ++n) {
        auto* c = dynamic_cast<TuControlBase*>(Components(n));
        // A control already held down is passed over, so a second finger takes another one.
        if (!c || !c->GetVisible() || !c->ControlVisual() || c->IsMouseDownLeft() || !FloatsIn(*c)) continue;
        const float d = std::hypot(X - (c->FLeft + c->FWidth / 2), Y - (c->FTop + c->GetHeight() / 2));
        if (d < best) {
            best = d;
            answer = c;
        }
    }
    // Centres the control on the touch: with X = 100 and a width of 20, its left edge goes to 90.
    if (answer && TouchSelectMode == 2) {
        answer->SetLeft(X - answer->FWidth / 2);
        answer->SetTop(Y - answer->GetHeight() / 2);
    }
    return answer;
}

// Takes the colour for the panel itself too, after its children have been coloured.
void TuPopupPanel::SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) {
    TuMultiTouchPanel::SetGlobalColor(Col, RecursiveIndex);
    SetQuickColor(Col);
}

} // namespace tarvo
