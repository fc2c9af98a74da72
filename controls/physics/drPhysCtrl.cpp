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

void AddRect(TBody& body, TVector2 origin, float x0, float y0, float x1, float y1) {
    const TVector2 v[4] = {Vec2Sub({x0, y0}, origin), Vec2Sub({x0, y1}, origin), Vec2Sub({x1, y1}, origin),
                           Vec2Sub({x1, y0}, origin)};
    PolyCreate(body, v, 4);
}

void MarkCollide(TuControlBase& c, int32_t info) {
    c.SetCollide(true);
    c.FCollideInfo = info;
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
    FBody.m = FBody.i = INFINITY;
    FBody.e = FBody.f = 1;
    FBody._static = true;
    const TVector2 o = FBody.position;
    AddRect(FBody, o, 0, h + 1, W, h + 2); // top
    AddRect(FBody, o, 0, H, W, H + 2);     // bottom
    AddRect(FBody, o, 0, 0, 1, H);         // left
    AddRect(FBody, o, W - 1, 0, W, H);     // right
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
    body->i += PolyMomentOfInertia(v, 4, 100);
    FCtrlsList.push_back(TBodyVis::Create(std::move(body), ctrl));
}

void TPhysCtrl::UpdateSettings(bool SameMasses) {
    for (TBodyVis& c : FCtrlsList) {
        if (!IsLive(c.Ctrl)) continue; // freed since the world was built
        TBody& b = *c.Body;
        b.f = Friction;
        b.e = Elasticity;
        if (b._static)
            b.m = 1000000;
        else if (SameMasses)
            b.m = 100;
        else // a control of no area would weigh nothing and take an infinite impulse
            b.m = std::max(c.Ctrl->FWidth * c.Ctrl->GetHeight() / 100, MinimumMass);
        b.angle = c.Ctrl->FRotationAngle * TwoPi;
    }
}

int32_t TPhysCtrl::SubSteps() const {
    const double n = std::nearbyint(static_cast<double>(Speed) * 20);
    if (!(n > 0)) return 0;
    return static_cast<int32_t>(std::min(n, static_cast<double>(std::max(MaxSubSteps, 0))));
}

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

void TPhysCtrl::Update() {
    if (FCtrlsList.empty()) return;
    try {
        DoUpdate();
    } catch (...) {
        NeedRecreate = true;
    }
}

void TPhysCtrl::DoUpdate() {
    // Controls freed since the world was built are asked of the registry
    // (IsLive), never read.
    Owner->SetCollide(false);
    for (TBodyVis& c : FCtrlsList) {
        if (!IsLive(c.Ctrl)) continue;
        c.Ctrl->SetCollide(false);
        if (c.Body->_static) {
            c.Body->position = CentreOf(*c.Ctrl);
            BodyIntegrate(*c.Body, {0, 0}, 0);
        }
    }
    const int32_t n = SubSteps(), count = static_cast<int32_t>(FCtrlsList.size());
    const TVector2 g{GravityX, GravityY};
    for (int32_t step = 0; step < n; ++step) {
        for (TBodyVis& c : FCtrlsList) {
            TBody& b = *c.Body;
            if (b._static) continue;
            BodyIntegrate(b, g, SubStepTime);
            if (!IsLive(c.Ctrl)) continue;
            TuControlBase& ctrl = *c.Ctrl;
            if (ctrl.IsMouseDownLeft()) {
                b.angle = 0;
                b.w = 0;
                b.position = CentreOf(ctrl);
                b.velocity = {ctrl.SpeedX * 40, ctrl.SpeedY * 40};
            } else if (ctrl.FloatingPanelX && !ctrl.FloatingPanelY) {
                b.position.y = CentreOf(ctrl).y;
                b.velocity.x += b.velocity.y;
                b.velocity.y = 0;
            } else if (ctrl.FloatingPanelY && !ctrl.FloatingPanelX) {
                b.position.x = CentreOf(ctrl).x;
                b.velocity.y += b.velocity.x;
                b.velocity.x = 0;
            }
        }
        for (int32_t j = 0; j < count; ++j) {
            TBodyVis& a = FCtrlsList[static_cast<size_t>(j)];
            const bool aLive = IsLive(a.Ctrl);
            for (int32_t k = j + 1; k < count; ++k) {
                TBodyVis& b = FCtrlsList[static_cast<size_t>(k)];
                if (BodiesCollide(*a.Body, *b.Body) > 0) {
                    if (aLive) MarkCollide(*a.Ctrl, k);
                    if (IsLive(b.Ctrl)) MarkCollide(*b.Ctrl, j);
                }
            }
            const int32_t r = BodiesCollide(*a.Body, FBody);
            if (r > 0) {
                if (aLive) MarkCollide(*a.Ctrl, 1000 + r);
                MarkCollide(*Owner, j);
            }
        }
    }
    for (TBodyVis& c : FCtrlsList)
        ChecklBodyPos(c);
    for (TBodyVis& c : FCtrlsList) {
        if (!IsLive(c.Ctrl)) continue;
        TuControlBase& ctrl = *c.Ctrl;
        TBody& b = *c.Body;
        if (ctrl.IsMouseDownLeft()) {
            b.angle = 0;
            b.position = CentreOf(ctrl);
            continue;
        }
        if (b._static) continue;
        ctrl.SetLeftTopFast(b.position.x - ctrl.FWidth / 2, b.position.y - ctrl.GetHeight() / 2, true, true);
        float a = b.angle / TwoPi;
        a -= std::trunc(a);
        if (a < 0) a += 1;
        ctrl.SetRotationAngle(a);
        ctrl.SpeedX = Speed * b.velocity.x / 400;
        ctrl.SpeedY = Speed * b.velocity.y / 400;
        ctrl.AngularSpeed = Speed * b.w;
        ctrl.ProcessRecord(ctrl.FLeftpc, ctrl.FToppc, ctrl.FRotationAngle);
    }
}

} // namespace tarvo
