/*
 * Simulates a panel's controls as rectangles that bounce off each other and off the panel's walls.
 * The constructor builds the bodies; each round then goes Gather, Step, Apply, with In and Out of
 * a TBodyVis carrying the data across. Step renews mass and angle from the copies, runs short
 * substeps of motion and collision, then fills the results. Floating bodies keep their own
 * position and velocity from one step to the next.
 */
#include "controls/physics/drPhysCtrl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

#include "controls/base/uControlBase.h"

namespace tarvo {

namespace {

constexpr float SubStepTime = 0.005f;
constexpr float TwoPi = 2 * std::numbers::pi_v<float>;

// Each world-building thread draws from its own generator, reseeded before
// every body from the clock mixed with its last output.
uint32_t RandomBelow(uint32_t n) {
    thread_local std::minstd_rand gen;
    thread_local uint32_t last = 0;
    const auto now = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    gen.seed(now ^ (last * 2654435761u));
    last = static_cast<uint32_t>(gen());
    return last % n;
}

TVector2 CentreOf(const TuControlBase& c) {
    return {c.FLeft + c.FWidth / 2, c.FTop + c.GetHeight() / 2};
}

bool Floats(const TuControlBase& c) {
    return c.FloatingPanelX || c.FloatingPanelY;
}

// Corners run down the left side first so that PolyCreate's edge normals point outwards, and are
// taken relative to the body's position, as its polygons are.
void AddRect(TBody& body, TVector2 origin, float x0, float y0, float x1, float y1) {
    const TVector2 v[4] = {Vec2Sub({x0, y0}, origin), Vec2Sub({x0, y1}, origin), Vec2Sub({x1, y1}, origin),
                           Vec2Sub({x1, y0}, origin)};
    PolyCreate(body, v, 4);
}

} // namespace

TPhysCtrl::TPhysCtrl(TuControlBase* AOwner, bool ABlowUp) : FBlowUp(ABlowUp), Owner(AOwner) {
    Width = AOwner->FWidth;
    Height = AOwner->GetHeight();
    headerSize = AOwner->GetRealCaptionHeight();
    for (int32_t n = 0; n < AOwner->ComponentCount(); ++n) {
        auto* c = dynamic_cast<TuControlBase*>(AOwner->Components(n));
        if (c && !c->IgnoredInPhysicalEngine && c->FCanShow) AddControlBody(c);
    }
    const float W = Width, H = Height, h = headerSize;
    FBody.position = {W / 2, H + 1};
    // Infinite mass and inertia give inverses of 0; with e and f at 1, a bounce off a wall uses
    // the control's own elasticity and friction.
    FBody.m = FBody.i = INFINITY;
    FBody.e = FBody.f = 1;
    FBody._static = true;
    const TVector2 o = FBody.position;
    // The order fixes the codes: BodiesCollide gives 1 to 4 for these walls and DoUpdate adds
    // 1000, so the left one reports 1003.
    AddRect(FBody, o, 0, h + 1, W, h + 2); // top
    AddRect(FBody, o, 0, H, W, H + 2);     // bottom
    AddRect(FBody, o, 0, 0, 1, H);         // left
    AddRect(FBody, o, W - 1, 0, W, H);     // right
    Gather();
}

TPhysCtrl::~TPhysCtrl() = default;

void TPhysCtrl::AddControlBody(TuControlBase* ctrl) {
    const float w = ctrl->FWidth, h = ctrl->GetHeight();
    auto body = std::make_unique<TBody>();
    body->position = CentreOf(*ctrl);
    body->m = 100;
    body->i = 1;
    body->f = Friction;
    body->e = Elasticity;
    body->angle = ctrl->FRotationAngle * TwoPi;
    body->_static = !Floats(*ctrl);
    body->OriginalPosition = body->position;
    if (FBlowUp && !body->_static) {
        const float vx = 5.f - static_cast<float>(RandomBelow(10));
        const float vy = 5.f - static_cast<float>(RandomBelow(10));
        body->velocity = {vx, vy};
        body->w = static_cast<float>(RandomBelow(4) + 4) / 10;
    }
    const TVector2 v[4] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}};
    PolyCreate(*body, v, 4);
    // Adds to the 1 set above, so a control of no area still has inertia to divide by.
    body->i += PolyMomentOfInertia(v, 4, 100);
    // The polygon holds a plain pointer to its body, which stays valid when the list grows because
    // the body itself is on the heap.
    FCtrlsList.push_back(TBodyVis::Create(std::move(body), ctrl));
}

void TPhysCtrl::UpdateSettings(bool SameMasses) {
    FSameMasses = SameMasses;
}

void TPhysCtrl::Gather() {
    for (TBodyVis& c : FCtrlsList) {
        TBodyInput& in = c.In;
        in.Live = IsLive(c.Ctrl); // freed since the world was built: asked of the registry, never read
        if (!in.Live) continue;
        const TuControlBase& ctrl = *c.Ctrl;
        in.Centre = CentreOf(ctrl);
        in.W = ctrl.FWidth;
        in.H = ctrl.GetHeight();
        in.Rotation = ctrl.FRotationAngle;
        in.SpeedX = ctrl.SpeedX;
        in.SpeedY = ctrl.SpeedY;
        in.Held = ctrl.IsMouseDownLeft();
        in.FloatX = ctrl.FloatingPanelX != 0;
        in.FloatY = ctrl.FloatingPanelY != 0;
    }
}

void TPhysCtrl::ApplySettings() {
    for (TBodyVis& c : FCtrlsList) {
        if (!c.In.Live) continue;
        TBody& b = *c.Body;
        b.f = Friction;
        b.e = Elasticity;
        if (b._static)
            b.m = 1000000;
        else if (FSameMasses)
            b.m = 100;
        else // a control of no area would weigh nothing and take an infinite impulse
            b.m = std::max(c.In.W * c.In.H / 100, MinimumMass);
        // The angle restarts from the control at every step; a floating body's position does not,
        // unless the control is held or pinned on an axis.
        b.angle = c.In.Rotation * TwoPi;
    }
}

int32_t TPhysCtrl::SubSteps() const {
    // Speed 1 gives 20 substeps of 0.005 s, a tenth of a second. The negated test also stops NaN,
    // and the limit is applied before the cast so a huge speed cannot overflow it.
    const double n = std::nearbyint(static_cast<double>(Speed) * 20);
    if (!(n > 0)) return 0;
    return static_cast<int32_t>(std::min(n, static_cast<double>(std::max(MaxSubSteps, 0))));
}

// Catches a body that got through a thin wall. It limits the centre, not the edges, so half a
// control may still stick out.
void TPhysCtrl::ChecklBodyPos(TBodyVis& c) {
    TVector2& p = c.Body->position;
    TVector2& v = c.Body->velocity;
    if (p.x < 0) {
        p.x = 0;
        v.x = -v.x;
    }
    if (p.y < headerSize) {
        p.y = headerSize;
        v.y = -v.y;
    }
    if (p.x > Width) {
        p.x = Width;
        v.x = -v.x;
    }
    if (p.y > Height) {
        p.y = Height;
        v.y = -v.y;
    }
}

void TPhysCtrl::Step() {
    if (FCtrlsList.empty()) return;
    try {
        ApplySettings();
        DoUpdate();
    } catch (...) {
        // An exception leaving a thread would end the program, so it becomes a request for a new
        // world.
        NeedRecreate = true;
    }
}

void TPhysCtrl::Update() {
    Gather();
    Step();
    Apply();
}

void TPhysCtrl::DoUpdate() {
    FOwnerCollide = false;
    for (TBodyVis& c : FCtrlsList) {
        c.Out = TBodyOutput{};
        if (!c.In.Live) continue;
        if (c.Body->_static) {
            c.Body->position = c.In.Centre;
            // A time step of 0 moves nothing but recomputes the corners at the new centre.
            BodyIntegrate(*c.Body, {0, 0}, 0);
        }
    }
    const int32_t n = SubSteps(), count = static_cast<int32_t>(FCtrlsList.size());
    const TVector2 g{GravityX, GravityY};
    auto markCollide = [](TBodyOutput& o, int32_t info) {
        o.Collide = true;
        o.CollideInfo = info;
    };
    for (int32_t step = 0; step < n; ++step) {
        for (TBodyVis& c : FCtrlsList) {
            TBody& b = *c.Body;
            if (b._static) continue;
            BodyIntegrate(b, g, SubStepTime);
            const TBodyInput& in = c.In;
            if (!in.Live) continue;
            // A held control stays upright at its gathered centre; its own speed times 40 becomes
            // the velocity, so bodies it meets are knocked along.
            if (in.Held) {
                b.angle = 0;
                b.w = 0;
                b.position = in.Centre;
                b.velocity = {in.SpeedX * 40, in.SpeedY * 40};
            } else if (in.FloatX && !in.FloatY) {
                b.position.y = in.Centre.y;
                b.velocity.x += b.velocity.y;
                b.velocity.y = 0;
            } else if (in.FloatY && !in.FloatX) {
                b.position.x = in.Centre.x;
                b.velocity.y += b.velocity.x;
                b.velocity.x = 0;
            }
        }
        for (int32_t j = 0; j < count; ++j) {
            TBodyVis& a = FCtrlsList[static_cast<size_t>(j)];
            for (int32_t k = j + 1; k < count; ++k) {
                TBodyVis& b = FCtrlsList[static_cast<size_t>(k)];
                if (BodiesCollide(*a.Body, *b.Body) > 0) {
                    if (a.In.Live) markCollide(a.Out, k);
                    if (b.In.Live) markCollide(b.Out, j);
                }
            }
            const int32_t r = BodiesCollide(*a.Body, FBody);
            if (r > 0) {
                // For each body the wall test comes last in a substep, so a wall code replaces the
                // index of a body hit before it.
                if (a.In.Live) markCollide(a.Out, 1000 + r);
                FOwnerCollide = true;
                FOwnerCollideInfo = j;
            }
        }
    }
    for (TBodyVis& c : FCtrlsList)
        ChecklBodyPos(c);
    for (TBodyVis& c : FCtrlsList) {
        const TBodyInput& in = c.In;
        if (!in.Live) continue;
        TBody& b = *c.Body;
        // Collisions and limits may have shifted it since. Moved stays false, so Apply leaves its
        // place and speed alone.
        if (in.Held) {
            b.angle = 0;
            b.position = in.Centre;
            continue;
        }
        if (b._static) continue;
        TBodyOutput& o = c.Out;
        o.Moved = true;
        o.Left = b.position.x - in.W / 2;
        o.Top = b.position.y - in.H / 2;
        float a = b.angle / TwoPi;
        // Drops whole turns and makes the rest positive: -1.25 becomes -0.25, then 0.75.
        a -= std::trunc(a);
        if (a < 0) a += 1;
        o.Rotation = a;
        o.SpeedX = Speed * b.velocity.x / 400;
        o.SpeedY = Speed * b.velocity.y / 400;
        o.AngularSpeed = Speed * b.w;
    }
}

void TPhysCtrl::Apply() {
    Owner->SetCollide(false);
    if (FOwnerCollide) {
        Owner->SetCollide(true);
        Owner->FCollideInfo = FOwnerCollideInfo;
    }
    for (TBodyVis& c : FCtrlsList) {
        // Asked again because the control may have been freed since Gather, while Step ran.
        if (!c.In.Live || !IsLive(c.Ctrl)) continue;
        TuControlBase& ctrl = *c.Ctrl;
        const TBodyOutput& o = c.Out;
        ctrl.SetCollide(false);
        if (o.Collide) {
            ctrl.SetCollide(true);
            ctrl.FCollideInfo = o.CollideInfo;
        }
        if (!o.Moved) continue;
        ctrl.SetLeftTopFast(o.Left, o.Top, true, true);
        ctrl.SetRotationAngle(o.Rotation);
        ctrl.SpeedX = o.SpeedX;
        ctrl.SpeedY = o.SpeedY;
        ctrl.AngularSpeed = o.AngularSpeed;
        ctrl.ProcessRecord(ctrl.FLeftpc, ctrl.FToppc, ctrl.FRotationAngle);
    }
}

} // namespace tarvo
