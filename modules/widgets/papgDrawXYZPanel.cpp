/*
 * Manages a panel of objects that each hold one 3-D Position and are shown through one of five
 * views with zoom and scroll. Set3Dposition projects Position onto the screen and positionChanged
 * does the inverse, so code that changes one side must call the other. After a change the owner is
 * told in two ways: directly through CallOwner and by a queued message through NotifyModule.
 * Selection lives in the shared list from CurrentSelectedControl, of which CurrentSelectedShapes
 * is a copy refreshed on demand, while a group is just a number stored in its members.
 */
#include "modules/widgets/papgDrawXYZPanel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "core/base/uMaths.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {
// doZoom keeps the factor in this range, and the zoom line in CreateSettings offers the same 1 to
// 16. BoundCenterRange relies on a factor of at least 1 to have a range to clamp to.
constexpr float ZoomMin = 1, ZoomMax = 16;
// Handled in TuDrawXYZPanel::CallBack when LParam is 0. A derived panel that calls that method
// first must choose ids that differ from these, or both actions would run.
enum : intptr_t {
    idZoomSettings = 64001,
    idRandomizeColors = 65280,
    idSizePlus = 65282,
    idSizeMoins = 65283,
    idXYClearRecord = 65284,
    idSizeAndPos = 65285,
    idShowCaption = 65287,
    idLayout = 65288,
    idFontFactor = 65289,
    idCurveCleared = 0xFABD035,
    idResetPosition = 0xFABD058,
    idRandomizePosition = 0xFABD05B,
};
// Indexed by the view number in viewChanged, so the order must follow T3Dview.
const char* const ViewNames[] = {"top", "left", "right", "front", "rear"};

// Builds a mask with one bit per button: a button whose value is 3 sets bit 3, which is 8. The
// 16-bit result limits button values to 15.
uint16_t Bits(std::initializer_list<TToolBar> L) {
    uint16_t b = 0;
    for (TToolBar t : L)
        b |= uint16_t(1u << t);
    return b;
}
} // namespace

// Places object i of n on a circle of radius 0.42 around the middle, as fractions of the panel.
// One object sits in the middle, two sit left and right at 0.08 and 0.92. From three on, the first
// lies at -135 degrees, the upper left, since y grows downwards: (0.203, 0.203). A count of 0 must
// be excluded by the caller because the angle is divided by n.
TPointF GetDefaultCirclePosition(int32_t n, int32_t i) {
    if (n == 1) return {0.5f, 0.5f};
    const double a = n == 2 ? i * std::numbers::pi - std::numbers::pi
                            : 2 * std::numbers::pi * i / n - 3 * std::numbers::pi / 4;
    return {float(0.5 + 0.42 * std::cos(a)), float(0.5 + 0.42 * std::sin(a))};
}

// Puts each object in the middle of one of n equal slots: for four, x is 0.125, 0.375, 0.625 and
// 0.875.
TPointF GetDefaultLinePosition(int32_t n, int32_t i) {
    if (n <= 0) return {0.5f, 0.5f};
    return {1.f / (2 * n) + float(i) / n, 0.5f};
}

// ---- the drawn object ----

TuShapeDrawXYZPanel::TuShapeDrawXYZPanel(TuDrawXYZPanel* AOwner, float L, float T, float W, float H)
    : TuShapePanel(AOwner, L, T, W, H), Panel(AOwner) {
    SetShapeType(stOval);
    CanBeSelected = LongBoolTrue;
    FCanShow = LongBoolTrue;
    SetShowBorder(false);
    HasEditEnabledSettings = 0;
    CaptionFontSizeFactor = 0.7f;
    // Free floating: the drag bounds of the panel keep the centre in view.
    UpSideBounded = 0;
    reductionSizeFactor = 0.05f;
    CanZoom = LongBoolTrue;
    // The object receives its own mouse events, and its CallBack passes them on to the panel.
    CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
}

TuShapeDrawXYZPanel::~TuShapeDrawXYZPanel() {
    group = 0;
}

// Projects Position with the panel's view, zoom and centre. In the top view with zoom 2 and centre
// 0.5, X = 0.75 gives 0.5 + 2 * 0.25 = 1, the right edge. Height is subtracted from 0.5 because
// screen y grows downwards. The bool argument is not used, and nothing is posted to the module.
void TuShapeDrawXYZPanel::Set3Dposition(bool) {
    const TuDrawXYZPanel& p = *Panel;
    const float Z = p.ZoomFactor, Cx = p.ZoomCenter.X, Cy = p.ZoomCenter.Y, Cz = p.ZoomCenter.Z;
    const float X = Position.X, Y = Position.Y, Zp = Position.Z;
    float x = 0, y = 0;
    switch (p.view) {
    case t3dSideLeftView:
        x = Cy + Z * (Y - 0.5f), y = Cz + Z * (0.5f - Zp);
        break;
    case t3dSideRightView:
        // The mirror image of the left view: x is 1 minus the value computed there, so the zoom
        // centre is mirrored along with the offset.
        x = 1 - Cy + Z * (0.5f - Y), y = Cz + Z * (0.5f - Zp);
        break;
    case t3dFrontView:
        x = Cx + Z * (X - 0.5f), y = Cz + Z * (0.5f - Zp);
        break;
    case t3dRearView:
        x = 1 - Cx + Z * (0.5f - X), y = Cz + Z * (0.5f - Zp);
        break;
    default:
        x = Cx + Z * (X - 0.5f), y = Cy + Z * (Y - 0.5f);
        break;
    }
    SetCenterPosXYpc(x, y);
}

// The exact inverse of Set3Dposition: with zoom 2 and centre 0.5 in the top view, a screen x of 1
// gives X = 0.75 again. Each view sets two coordinates; the third cannot be known from the screen
// and keeps its value. A change to one formula must be made in both methods.
void TuShapeDrawXYZPanel::positionChanged() {
    const TuDrawXYZPanel& p = *Panel;
    const float Z = p.ZoomFactor, Cx = p.ZoomCenter.X, Cy = p.ZoomCenter.Y, Cz = p.ZoomCenter.Z;
    // The formulas divide by the zoom. Written this way, the test also turns away a zoom that is
    // not a number.
    if (!(Z > 0)) return;
    const float x = GetCenterPosXpc(), y = GetCenterPosYpc();
    switch (p.view) {
    case t3dSideLeftView:
        Position.Y = (x - Cy) / Z + 0.5f;
        Position.Z = 0.5f - (y - Cz) / Z;
        break;
    case t3dSideRightView:
        Position.Y = 0.5f - (x - (1 - Cy)) / Z;
        Position.Z = 0.5f - (y - Cz) / Z;
        break;
    case t3dFrontView:
        Position.X = 0.5f + (x - Cx) / Z;
        Position.Z = 0.5f - (y - Cz) / Z;
        break;
    case t3dRearView:
        Position.X = 0.5f - (x - (1 - Cx)) / Z;
        Position.Z = 0.5f - (y - Cz) / Z;
        break;
    default:
        Position.X = (x - Cx) / Z + 0.5f;
        Position.Y = (y - Cy) / Z + 0.5f;
        break;
    }
}

// A flat panel uses the stored opacity. In 3-D the opacity follows the depth seen from the current
// view, or is 1 when the effect is off. d grows towards the viewer: from the left, an object at X
// = 0 is nearest and gets 1.
float TuShapeDrawXYZPanel::GetOpacity() const {
    if (!Panel->mode3D) return TuShapePanel::GetOpacity();
    if (!Panel->Enable3DOpacityEffect) return 1;
    float d = Position.Z;
    switch (Panel->view) {
    case t3dSideLeftView:
        d = 1 - Position.X;
        break;
    case t3dSideRightView:
        d = Position.X;
        break;
    case t3dFrontView:
        d = Position.Y;
        break;
    case t3dRearView:
        d = 1 - Position.Y;
        break;
    default:
        break;
    }
    return mode3DOpacityFactor(d);
}

bool TuShapeDrawXYZPanel::IsMouseDownLeft() const {
    // The physics thread asks too; the selection list is the main thread's,
    // so there only the object's own button counts.
    if (!IsMainThread()) return TuShapePanel::IsMouseDownLeft();
    // Any held member makes the whole selection count as held. SetPosition, the reset and the
    // randomizing skip held objects, so they leave a dragged selection alone.
    return GetSelected() && Panel->OneSelectedMemberIsMouseDown();
}

int32_t TuShapeDrawXYZPanel::WheelMouseActive() const {
    return GetSelected() ? Panel->OneSelectedMemberWheelMouse() : 0;
}

// Makes a selection turn as its centre orbits the zoom centre, as if it were fixed to an arm. The
// rotation is the change of the centre's angle: moving from the right of the zoom centre to
// straight below it turns the selection by a quarter.
void TuShapeDrawXYZPanel::ProcessPolar() {
    TuDrawXYZPanel& p = *Panel;
    const TPointF c = p.getSelectedItemsCenterPoint();
    const TPointF old = p.selectedItemsCenterPoint;
    // An unmoved centre means no turn, and returning here also saves the messages.
    if (c.X == old.X && c.Y == old.Y) return;
    const TXYPanelOwner* o = p.Owner();
    if (p.view == t3dTopView && o && o->PolarForSelected()) {
        const float px = p.GetBorderWidth() + p.GetWidth() * p.ZoomCenter.X;
        const float py = p.GetRealCaptionHeight() + p.GetHeight() * p.ZoomCenter.Y;
        p.RotateSelection(std::atan2(c.Y - py, c.X - px) - std::atan2(old.Y - py, old.X - px));
        // Taken again after the turn, so the next call measures from where the selection now
        // stands.
        p.selectedItemsCenterPoint = p.getSelectedItemsCenterPoint();
    }
    // Does nothing for an object without a group, whose number is 0.
    p.ForceUpdatePositions(group);
}

// The search keeps an object from entering the shared list twice. The panel's copy is not updated
// here; callers finish with RefreshSelection.
void TuShapeDrawXYZPanel::AddToSelection() {
    auto& sel = CurrentSelectedControl();
    if (std::find(sel.begin(), sel.end(), this) == sel.end()) sel.push_back(this);
    FSelected = LongBoolTrue;
    uInvalidate();
}

// Also called before an object is deleted, so that the shared list keeps no pointer to it.
void TuShapeDrawXYZPanel::RemoveFromSelection() {
    std::erase(CurrentSelectedControl(), this);
    FSelected = 0;
    uInvalidate();
}

void TuShapeDrawXYZPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuShapePanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed()) return;
    // The polar message is recognised by WParam, so it must be tested before the switch on LParam.
    if (WParam == idXYPolar) {
        ProcessPolar();
        return;
    }
    switch (LParam) {
    case ncMouseDown:
        if (TarvoSettings.CtrlPressed.IsOn()) {
            // With Ctrl held, a press empties the shared list, selects this object and then
            // refreshes the panel's copy, without which countSelection would still see the old
            // selection.
            CurrentSelectedControl().clear();
            SetSelected(true);
            Panel->RefreshSelection();
        }
        [[fallthrough]];
    case ncMouseUp:
    case ncMoved:
    case ncWheelUp:
    case ncWheelDown:
    case ncWheelStill:
        // Just a move changes the screen place; the other events go straight to the message.
        if (LParam == ncMoved) positionChanged();
        // An object in a group reports -1 instead of its index, because its group may have moved
        // with it.
        Panel->NotifyModule(idXYObjectsChanged, group == 0 ? index : -1);
        break;
    // A replayed value reports the object's own index, even when it belongs to a group.
    case ncRecordedValue:
        Panel->Hilited = false;
        positionChanged();
        Panel->NotifyModule(idXYObjectsChanged, index);
        break;
    default:
        break;
    }
}

void TuShapeDrawXYZPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuShapePanel::SaveData(AIniFile, nam);
    AIniFile.WriteData(nam, "SIZEPC", Sizepc);
    AIniFile.WriteInteger(nam, "GROUP", group);
}

void TuShapeDrawXYZPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuShapePanel::LoadData(AIniFile, nam);
    Sizepc = AIniFile.ReadData(nam, "SIZEPC", Sizepc);
    // Without the key the object is loaded as ungrouped, whatever group it had; a missing size, in
    // contrast, keeps the present one.
    group = int32_t(AIniFile.ReadInteger(nam, "GROUP", 0));
}

void TuShapeDrawXYZPanel::CreateSettings() {
    TuShapePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineSeparator(t);
    AddLineCaption(t, "general", 0);
    AddLineSeparator(t);
    AddLineString(t, &FCaption, "caption");
    // Lines are removed by their label, so these texts must match the labels used by the base
    // settings.
    for (const char* l : {"on top", "vertical", "round size", "caption align"})
        DeleteSettingLine(l);
    // GetOpacity ignores the stored opacity in 3-D mode, so the line would have no effect.
    if (Panel->mode3D) DeleteSettingLine("opacity");
}

// ---- the panel ----

TuDrawXYZPanel::TuDrawXYZPanel(TuComponent* AOwner, float L, float T, float W, float H, bool Amode3D)
    : TuMultiTouchPanel(AOwner, L, T, W, H) {
    mode3D = Amode3D;
    CanRecord = LongBoolTrue;
    SetShowHeader(true);
    SetShowCaption(true);
    HasPhysicalEngine = LongBoolTrue;
    CanZoom = LongBoolTrue;
    LassoColor = Palette(clSelected);
    // A module panel has neither border nor face: without a face of its own
    // the pad shows the control panel through it, and only its header's mark
    // tells where it lies.
    SetBackColor(Palette(clDarkPanelBack));
    SetQuickColor(Palette(cl22));
    // A 3-D panel gets the axis button to change its view. A flat one gets randomize and reset
    // buttons instead.
    SetToolBarSetBits(Amode3D ? Bits({tbsLock, tbsAxis, tbsGroup})
                              : Bits({tbsLock, tbsRandomize, tbsReset, tbsGroup}));
    ShowViewIndicator = Enable3DOpacityEffect = LongBoolTrue;
}

TuDrawXYZPanel::~TuDrawXYZPanel() {
    // The objects are owned components; the base frees them. Forget them first
    // so no callback sees a half-freed list.
    Shapes.clear();
    ShapesSorted.clear();
    CurrentSelectedShapes.clear();
}

// Null when the parent does not implement TXYPanelOwner, so callers must test the result.
TXYPanelOwner* TuDrawXYZPanel::Owner() const {
    return dynamic_cast<TXYPanelOwner*>(GetModuleParent());
}

void TuDrawXYZPanel::NotifyModule(intptr_t AId, intptr_t AValue) {
    // Any owner, not only a module: the owner contract is all the panel needs.
    // Always the main queue: the module's answer places the objects, which
    // only the main thread may touch (the real-time queue has its own thread).
    TuControlBase* m = GetModuleParent();
    // The parent may already be gone when the panel still has something to report; the message is
    // then dropped.
    if (!IsLive(m)) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(m, m, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(m)), MsgControl,
                        AId, AValue, 0);
}

void TuDrawXYZPanel::CallOwner(int32_t AIndex) {
    // Runs at once, unlike NotifyModule, whose message waits in the queue. Callers pass -1 after
    // changing several objects.
    if (TXYPanelOwner* o = Owner()) o->UpdatePositionAndSymmetry(AIndex);
}

// Gives null for a bad index, which turns the setters that take an index into no-ops.
TuShapeDrawXYZPanel* TuDrawXYZPanel::Shape(int32_t N) const {
    return N >= 0 && N < GetNumObjectsMax() ? Shapes[size_t(N)] : nullptr;
}

// The pointer is compared but not followed, so any control may be passed. One that is not in
// Shapes gives -1, and Shape(-1) is null, so the two calls can be chained.
int32_t TuDrawXYZPanel::GetShapeIndex(const TuControlBase* AShape) const {
    for (size_t i = 0; i < Shapes.size(); ++i)
        if (Shapes[i] == AShape) return int32_t(i);
    return -1;
}

// Creates or deletes objects, while SetNumObjects just shows or hides them. New objects get the
// places of a circle of N; the existing ones keep theirs. Growing from 2 to 4 puts the new ones at
// 45 and 135 degrees. The visible count is not raised, so objects beyond it start hidden.
void TuDrawXYZPanel::SetNumObjectsMax(int32_t N) {
    N = std::max(N, 0);
    const int32_t old = GetNumObjectsMax();
    for (int32_t i = old; i < N; ++i) {
        auto* s = new TuShapeDrawXYZPanel(this, 0, 0, 10, 10);
        s->SetQuickColor(Palette(cl22));
        s->SetCaption(std::to_string(i + 1));
        s->index = i;
        Shapes.push_back(s);
        s->Sizepc = 0.15f;
        s->SetWidth(0.15f * SelectorSizeFactor * GetWidth());
        s->SetHeight(s->GetWidth());
        const bool show = i < FNumObjectsVisible;
        s->FCanShow = ToLongBool(show);
        s->SetVisible(show);
        const TPointF c = GetDefaultCirclePosition(N, i);
        s->Position = {c.X, c.Y, 0.5f};
        s->Set3Dposition(true);
    }
    while (GetNumObjectsMax() > N) {
        TuShapeDrawXYZPanel* s = Shapes.back();
        // The object is taken out of all four lists that may hold it before the delete, so that no
        // later loop meets a freed pointer.
        Shapes.pop_back();
        std::erase(ShapesSorted, s);
        std::erase(CurrentSelectedShapes, s);
        s->RemoveFromSelection();
        delete s;
    }
    FNumObjectsVisible = std::min(FNumObjectsVisible, N);
}

void TuDrawXYZPanel::SetNumObjects(int32_t N) {
    FNumObjectsVisible = std::clamp(N, 0, GetNumObjectsMax());
    for (int32_t i = 0; i < GetNumObjectsMax(); ++i) {
        TuShapeDrawXYZPanel* s = Shapes[size_t(i)];
        // A size of 0 keeps an object hidden even when it lies within the count. SetSize applies
        // the same two conditions, so they must stay alike.
        const bool show = i < FNumObjectsVisible && s->Sizepc > 0;
        s->FCanShow = ToLongBool(show);
        s->SetVisible(show);
    }
}

void TuDrawXYZPanel::SetPosition(int32_t N, float X, float Y, float Z, bool ANotify) {
    TuShapeDrawXYZPanel* s = Shape(N);
    // A position from outside must not pull an object away from the mouse that holds it.
    if (!s || s->IsMouseDownLeft()) return;
    s->Position = {X, Y, Z};
    s->Set3Dposition(ANotify);
}

// S is a fraction of the panel's width: 0.15 with a size factor of 1 on 400 pixels gives 60 by 60.
// A negative size is drawn as 0 but stored as given. The size also decides visibility, so going
// from 0 to a positive value makes an object within the count appear.
void TuDrawXYZPanel::SetSize(int32_t N, float S, bool doCallback) {
    TuShapeDrawXYZPanel* s = Shape(N);
    if (!s) return;
    const float w = std::max(SelectorSizeFactor * S * GetWidth(), 0.f);
    s->SetWidth(w);
    s->SetHeight(w);
    s->Sizepc = S;
    const bool show = S > 0 && N < FNumObjectsVisible;
    if (s->GetVisible() != show) {
        s->FCanShow = ToLongBool(show);
        s->SetVisible(show);
    }
    if (doCallback) NotifyModule(idXYObjectsChanged, -1);
}

void TuDrawXYZPanel::SetShapeColor(int32_t N, TAlphaColor AColor) {
    if (TuShapeDrawXYZPanel* s = Shape(N)) s->ChangeColor(AColor);
}

TAlphaColor TuDrawXYZPanel::GetShapeColor(int32_t N) const {
    const TuShapeDrawXYZPanel* s = Shape(N);
    // Opaque black stands for an object that does not exist.
    return s ? s->GetBackColor() : TAlphaColor(0xFF000000);
}

void TuDrawXYZPanel::SetShapeType(int32_t N, int32_t AShapeType) {
    if (TuShapeDrawXYZPanel* s = Shape(N)) s->SetShapeType(std::clamp(AShapeType, 0, 4));
}

void TuDrawXYZPanel::SetLayoutType() {
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->SetLayoutType(LayoutType);
}

void TuDrawXYZPanel::UpdateOnePos(int32_t N) {
    // Projects the object's own Position again after the panel or the view has changed. Going
    // through SetPosition leaves a held object where the mouse has it.
    if (TuShapeDrawXYZPanel* s = Shape(N)) SetPosition(N, s->Position.X, s->Position.Y, s->Position.Z, true);
}

void TuDrawXYZPanel::UpdateAllPos() {
    for (int32_t i = 0; i < GetNumObjects(); ++i)
        UpdateOnePos(i);
}

void TuDrawXYZPanel::UpdateAllSizeAndPos() {
    for (int32_t i = 0; i < GetNumObjects(); ++i) {
        // The size comes first and the centre is then placed for it. The callback is off because a
        // resize of the panel is not a change the module has to hear about.
        SetSize(i, Shapes[size_t(i)]->Sizepc, false);
        UpdateOnePos(i);
    }
}

void TuDrawXYZPanel::UpdateSelectorFontSizeFactor() {
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->ParentFontSizeFactor = SelectorFontSizeFactor;
    uFullPaint();
}

void TuDrawXYZPanel::UpdateShowCaption() {
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->SetShowCaption(SelectorShowCaption != 0);
}

void TuDrawXYZPanel::SetWidth(float W) {
    TuMultiTouchPanel::SetWidth(W);
    // Object sizes and places are stored as fractions, so each new panel size needs them turned
    // into pixels again. The call is virtual and lets a derived panel place its own objects.
    UpdateAllSizeAndPos();
}

void TuDrawXYZPanel::SetHeight(float H) {
    TuMultiTouchPanel::SetHeight(H);
    UpdateAllSizeAndPos();
}

// ---- view ----

bool TuDrawXYZPanel::CanShowCommentText() const {
    return ShowViewIndicator && mode3D;
}

// Run after each change of zoom or centre too, not just after a change of view, because the
// projection depends on all three. The clamp keeps a view number outside 0 to 4 from reading past
// ViewNames.
void TuDrawXYZPanel::viewChanged() {
    CommentText = ViewNames[std::clamp<int32_t>(view, 0, 4)];
    SetCommentText(CanShowCommentText() ? CommentText : std::string());
    SetShapesView();
    uFullPaint();
}

// Sorts a copy by depth from the far to the near, then raises the objects in that order, so the
// nearest ends on top. From the left the nearest has the smallest X, hence the minus sign. Shapes
// itself keeps its order, since its positions are the object numbers.
void TuDrawXYZPanel::SetShapesView() {
    ShapesSorted = Shapes;
    auto depth = [this](const TuShapeDrawXYZPanel* s) {
        switch (view) {
        case t3dSideLeftView:
            return -s->Position.X;
        case t3dSideRightView:
            return s->Position.X;
        case t3dFrontView:
            return s->Position.Y;
        case t3dRearView:
            return -s->Position.Y;
        default:
            return s->Position.Z;
        }
    };
    // A stable sort leaves objects of equal depth in their list order, so they do not change
    // places on screen from one call to the next.
    std::stable_sort(
        ShapesSorted.begin(), ShapesSorted.end(),
        [&](const TuShapeDrawXYZPanel* a, const TuShapeDrawXYZPanel* b) { return depth(a) < depth(b); });
    for (TuShapeDrawXYZPanel* s : ShapesSorted)
        s->BringToFront();
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->Set3Dposition(true);
}

// Keeps the zoomed area, which spans centre - Z / 2 to centre + Z / 2, covering the whole panel.
// At zoom 1 the centre can only be 0.5, at 2 it may go from 0 to 1, at 4 from -1 to 2. Below 1 the
// lower limit would exceed the upper one, which std::clamp does not allow, so the middle is used.
void TuDrawXYZPanel::BoundCenterRange() {
    const float Z = ZoomFactor;
    for (float* c : {&ZoomCenter.X, &ZoomCenter.Y, &ZoomCenter.Z})
        *c = Z < 1 ? 0.5f : std::clamp(*c, 1 - Z / 2, Z / 2);
}

void TuDrawXYZPanel::resetZoom() {
    ZoomFactor = 1;
    // At zoom 1 this brings all three centres back to 0.5, so they need no reset of their own.
    BoundCenterRange();
    viewChanged();
}

void TuDrawXYZPanel::doZoom(float AFactor) {
    // Turns away zero, negative factors and a factor that is not a number, each of which would
    // spoil the product.
    if (!(AFactor > 0)) return;
    ZoomFactor = std::clamp(ZoomFactor * AFactor, ZoomMin, ZoomMax);
    BoundCenterRange();
    viewChanged();
}

// Takes pixels and turns them into fractions: 40 pixels on a width of 400 move the centre by 0.1.
// The right and rear views subtract dx because Set3Dposition uses 1 minus the centre there; adding
// it would scroll against the mouse.
void TuDrawXYZPanel::ScrollBy(float dx, float dy) {
    if (!ZoomScrollEnabled || GetWidth() <= 0 || GetHeight() <= 0) return;
    dx /= GetWidth();
    dy /= GetHeight();
    TPoint3DF& c = ZoomCenter;
    switch (view) {
    case t3dSideLeftView:
        c.Y += dx, c.Z += dy;
        break;
    case t3dSideRightView:
        c.Y -= dx, c.Z += dy;
        break;
    case t3dFrontView:
        c.X += dx, c.Z += dy;
        break;
    case t3dRearView:
        c.X -= dx, c.Z += dy;
        break;
    default:
        c.X += dx, c.Y += dy;
        break;
    }
    BoundCenterRange();
    viewChanged();
}

// ---- commands ----

void TuDrawXYZPanel::RandomizePositions() {
    for (TuShapeDrawXYZPanel* s : Shapes) {
        // An object being dragged stays under the mouse.
        if (s->IsMouseDownLeft()) continue;
        const float x = RandomFloat(), y = RandomFloat(), z = RandomFloat();
        s->Position = {x, y, z};
        s->Set3Dposition(true);
    }
    // The owner is brought up to date directly before the message is queued.
    CallOwner(-1);
    NotifyModule(idXYObjectsChanged, -1);
    uFullPaint();
}

// Spreads the visible objects over the whole circle, so hidden ones leave no gap: three visible
// out of five sit a third of a turn apart.
void TuDrawXYZPanel::ResetPositionPositions() {
    std::vector<TuShapeDrawXYZPanel*> shown;
    for (int32_t i = 0; i < GetNumObjects(); ++i)
        if (Shapes[size_t(i)]->GetVisible()) shown.push_back(Shapes[size_t(i)]);
    const int32_t n = int32_t(shown.size());
    if (n == 0) return;
    for (int32_t j = 0; j < n; ++j) {
        // A held object is not moved, but its slot stays reserved because j still advances.
        if (shown[size_t(j)]->IsMouseDownLeft()) continue;
        const TPointF c = GetDefaultCirclePosition(n, j);
        shown[size_t(j)]->Position = {c.X, c.Y, 0.5f};
        shown[size_t(j)]->Set3Dposition(true);
    }
    CallOwner(-1);
    NotifyModule(idXYObjectsChanged, -1);
    uFullPaint();
}

void TuDrawXYZPanel::RandomizeColors() {
    // The modulo covers a random value of 1, where 100 would fall just outside 0 to 99 and becomes
    // 0.
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->SetQuickColor(GetCycledColor(int32_t(RandomFloat() * 100) % 100));
    NotifyModule(idXYObjectsChanged, -1);
    uFullPaint();
}

void TuDrawXYZPanel::ChangeSizePlus() {
    // Changes the stored fractions of all objects, hidden ones included; a size of 0 stays 0. The
    // pixels follow in UpdateAllSizeAndPos. ChangeSizeMoins divides by the same 1.2, so one step
    // each way returns to the start apart from rounding.
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->Sizepc *= 1.2f;
    UpdateAllSizeAndPos();
    NotifyModule(idXYObjectsChanged, -1);
    uFullPaint();
}

void TuDrawXYZPanel::ChangeSizeMoins() {
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->Sizepc /= 1.2f;
    UpdateAllSizeAndPos();
    NotifyModule(idXYObjectsChanged, -1);
    uFullPaint();
}

// ---- groups and selection ----

bool TuDrawXYZPanel::SelectedLive(const TuShapeDrawXYZPanel* S) const {
    return S && !S->IsDestroyed() && S->GetSelected();
}

void TuDrawXYZPanel::RefreshSelection() {
    // Takes a copy. Later changes to the shared list stay unseen by countSelection and
    // AllselectionAlreadyGrouped until the next call.
    CurrentSelectedShapes = CurrentSelectedControl();
}

// The shared selection may hold controls of other panels, which add 0 here.
int32_t TuDrawXYZPanel::countSelection() const {
    int32_t n = 0;
    for (const TuControlBase* c : CurrentSelectedShapes)
        n += isChildShape(c);
    return n;
}

// True for an empty selection. A selected control that is not one of this panel's objects makes it
// false, since its index is -1 and Shape gives null.
bool TuDrawXYZPanel::AllselectionAlreadyGrouped() const {
    for (const TuControlBase* c : CurrentSelectedShapes) {
        const TuShapeDrawXYZPanel* s = Shape(GetShapeIndex(c));
        if (!s || s->group <= 0) return false;
    }
    return true;
}

bool TuDrawXYZPanel::groupNumberAlreadyUsed(int32_t n) const {
    return std::any_of(Shapes.begin(), Shapes.end(),
                       [n](const TuShapeDrawXYZPanel* s) { return s->group == n; });
}

// Finds the lowest free number from 1 up, since 0 means no group: with 1 and 3 in use it gives 2.
// The loop ends because there cannot be more groups than objects.
int32_t TuDrawXYZPanel::getFirstAvailableGroupNum() const {
    int32_t n = 1;
    while (groupNumberAlreadyUsed(n))
        ++n;
    return n;
}

int32_t TuDrawXYZPanel::getLastGroupNumber() const {
    int32_t n = 0;
    for (const TuShapeDrawXYZPanel* s : Shapes)
        n = std::max(n, s->group);
    return n;
}

void TuDrawXYZPanel::GroupSelection() {
    // Ungrouping first frees the old numbers: regrouping the whole of group 1 gives 1 again.
    // Members of an old group that are not selected stay in it.
    unGroupSelection();
    const int32_t n = getFirstAvailableGroupNum();
    for (TuShapeDrawXYZPanel* s : Shapes)
        if (SelectedLive(s)) s->group = n;
    CallOwner(-1);
    NotifyModule(idXYObjectsChanged, -1);
}

void TuDrawXYZPanel::unGroupSelection() {
    for (TuShapeDrawXYZPanel* s : Shapes)
        if (SelectedLive(s)) s->group = 0;
    CallOwner(-1);
    NotifyModule(idXYObjectsChanged, -1);
}

// Ungroups when every selected object is already in a group, even if the groups differ. Otherwise
// it groups them, provided there are at least two.
void TuDrawXYZPanel::toggleGroupSelection() {
    if (AllselectionAlreadyGrouped())
        unGroupSelection();
    else if (countSelection() > 1)
        GroupSelection();
    uFullPaint();
}

void TuDrawXYZPanel::SelectGroup(int32_t n) {
    // Zero marks ungrouped objects, so without this test all of them would be selected together.
    if (n == 0) return;
    selectedItemsCenterPoint = getSelectedItemsCenterPoint();
    for (TuShapeDrawXYZPanel* s : Shapes)
        if (s->group == n) s->AddToSelection();
    RefreshSelection();
}

void TuDrawXYZPanel::UnSelectGroup(int32_t n) {
    for (TuShapeDrawXYZPanel* s : Shapes)
        if (s->group == n) s->RemoveFromSelection();
    RefreshSelection();
}

namespace {
// Averages the centres, in pixels, of the objects that satisfy P. No match gives (0, 0), which
// cannot be told from a real centre at the origin; a single match needs no division.
template <class Pred> TPointF CentreOf(const std::vector<TuShapeDrawXYZPanel*>& L, Pred P) {
    TPointF c{};
    int32_t n = 0;
    for (const TuShapeDrawXYZPanel* s : L)
        if (P(s)) {
            c.X += s->GetCenterPosX();
            c.Y += s->GetCenterPosY();
            ++n;
        }
    if (n > 1) c = {c.X / n, c.Y / n};
    return c;
}
} // namespace

TPointF TuDrawXYZPanel::getSelectedItemsCenterPoint() const {
    return CentreOf(Shapes, [this](const TuShapeDrawXYZPanel* s) { return SelectedLive(s); });
}

TPointF TuDrawXYZPanel::getGroupCenterPoint(int32_t n) const {
    // Group 0 is not a group, so it has no centre.
    if (n <= 0) return {};
    return CentreOf(Shapes, [n](const TuShapeDrawXYZPanel* s) { return !s->IsDestroyed() && s->group == n; });
}

// Turns the selected objects around their common centre by an angle in radians. A positive angle
// looks clockwise because y grows downwards: with pi / 2, an object 10 pixels to the right ends 10
// pixels below. Working in pixels keeps the figure undistorted in a panel that is not square.
void TuDrawXYZPanel::RotateSelection(float angle) {
    // Must be computed before the loop, since each moved object would shift the average for the
    // next.
    const TPointF c = getSelectedItemsCenterPoint();
    for (TuShapeDrawXYZPanel* s : Shapes) {
        if (!SelectedLive(s)) continue;
        const float dx = s->GetCenterPosX() - c.X, dy = s->GetCenterPosY() - c.Y;
        const float d = std::hypot(dx, dy), t = std::atan2(dy, dx);
        s->SetCenterPosX(c.X + d * std::cos(t + angle));
        s->SetCenterPosY(c.Y + d * std::sin(t + angle));
        // The objects were moved on the screen, so Position has to be read back before the owner
        // is told.
        s->positionChanged();
    }
    CallOwner(-1);
    NotifyModule(idXYObjectsChanged, -1);
}

// Scales the distances from the common centre and leaves the objects' sizes alone: 2 doubles the
// distances, 1 changes nothing, 0 gathers all objects in the centre.
void TuDrawXYZPanel::EnlargeSelection(float factor) {
    const TPointF c = getSelectedItemsCenterPoint();
    for (TuShapeDrawXYZPanel* s : Shapes) {
        if (!SelectedLive(s)) continue;
        s->SetCenterPosX(c.X + factor * (s->GetCenterPosX() - c.X));
        s->SetCenterPosY(c.Y + factor * (s->GetCenterPosY() - c.Y));
        s->positionChanged();
    }
    NotifyModule(idXYObjectsChanged, -1);
    CallOwner(-1);
}

// For a group moved on the screen without a callback for each member: brings every member's
// Position up to date, then reports once.
void TuDrawXYZPanel::ForceUpdatePositions(int32_t n) {
    if (n <= 0) return;
    for (TuShapeDrawXYZPanel* s : Shapes)
        if (!s->IsDestroyed() && s->group == n) s->positionChanged();
    CallOwner(-1);
    NotifyModule(idXYObjectsChanged, -1);
}

bool TuDrawXYZPanel::OneSelectedMemberIsMouseDown() const {
    return std::any_of(Shapes.begin(), Shapes.end(), [this](const TuShapeDrawXYZPanel* s) {
        // Asks the base class by name. The object's own IsMouseDownLeft calls this method, so a
        // plain call would recurse without end.
        return SelectedLive(s) && s->TuControlBase::IsMouseDownLeft();
    });
}

void TuDrawXYZPanel::SetLastClickedIndex(const TuControlBase* AShape) {
    const int32_t i = GetShapeIndex(AShape);
    // A control that is not one of the panel's objects leaves the last click as it was and sends
    // nothing.
    if (i < 0) return;
    LastClickedObjectIndex = i;
    CallOwner(i);
    NotifyModule(idXYObjectsChanged, i);
}

bool TuDrawXYZPanel::InBounds(float v) const {
    // The limits are strict and lie symmetrically around 0.5: 0 to 1 at zoom 1, -0.5 to 1.5 at
    // zoom 2.
    return v > (1 - ZoomFactor) / 2 && v < (1 + ZoomFactor) / 2;
}

// Call this before a move. Afterwards the two out-of-bounds tests tell which axis was left, and
// the matching reaffect method puts the selection back on that axis. Keeping X and Y apart lets a
// selection slide along an edge instead of stopping.
void TuDrawXYZPanel::memorizeOldPositions() {
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->lastPositionBeforeMove = {s->GetLeftpc(), s->GetToppc()};
}

bool TuDrawXYZPanel::OneShapeIsOutOfBoundsX() const {
    return std::any_of(Shapes.begin(), Shapes.end(), [this](const TuShapeDrawXYZPanel* s) {
        return SelectedLive(s) && !InBounds(s->GetCenterPosXpc());
    });
}

bool TuDrawXYZPanel::OneShapeIsOutOfBoundsY() const {
    return std::any_of(Shapes.begin(), Shapes.end(), [this](const TuShapeDrawXYZPanel* s) {
        return SelectedLive(s) && !InBounds(s->GetCenterPosYpc());
    });
}

void TuDrawXYZPanel::reaffectOldPositionsX() {
    // Restores the place on the screen and no more; Position is not recomputed here.
    for (TuShapeDrawXYZPanel* s : Shapes)
        if (SelectedLive(s)) s->SetLeftpc(s->lastPositionBeforeMove.X);
}

void TuDrawXYZPanel::reaffectOldPositionsY() {
    for (TuShapeDrawXYZPanel* s : Shapes)
        if (SelectedLive(s)) s->SetToppc(s->lastPositionBeforeMove.Y);
}

// Acts on the first selected object in list order and leaves the others where they are. The centre
// is set only if clamping changed it.
void TuDrawXYZPanel::BoundsXY() {
    const auto first =
        std::find_if(Shapes.begin(), Shapes.end(), [this](auto* s) { return SelectedLive(s); });
    if (first == Shapes.end()) return;
    TuShapeDrawXYZPanel* s = *first;
    const float lo = (1 - ZoomFactor) / 2, hi = (1 + ZoomFactor) / 2;
    const float x = s->GetCenterPosXpc(), y = s->GetCenterPosYpc();
    const float cx = std::clamp(x, lo, hi), cy = std::clamp(y, lo, hi);
    if (cx != x || cy != y) s->SetCenterPosXYpc(cx, cy);
}

// ---- callbacks, settings, persistence ----

void TuDrawXYZPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuMultiTouchPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed()) return;
    if (LParam == ncWheelUp || LParam == ncWheelDown || LParam == ncWheelStill) {
        NotifyModule(idXYObjectsChanged, -1);
        return;
    }
    // Commands and settings arrive with LParam 0. Other values are events, whose WParam must not
    // be taken for an id.
    if (LParam != 0) return;
    switch (WParam) {
    case idZoomSettings:
        // The settings write the zoom and centre fields directly, so the limits are applied here,
        // before anything is projected with them.
        BoundCenterRange();
        viewChanged();
        break;
    case idRandomizeColors:
        RandomizeColors();
        break;
    case idSizePlus:
        ChangeSizePlus();
        break;
    case idSizeMoins:
        ChangeSizeMoins();
        break;
    case idXYClearRecord:
        // The recordings are kept by each object as well as by the panel, so both are cleared.
        for (TuShapeDrawXYZPanel* s : Shapes)
            if (!s->IsDestroyed()) s->ClearRecord();
        ClearRecord();
        break;
    case idSizeAndPos:
        UpdateAllSizeAndPos();
        break;
    case idShowCaption:
        UpdateShowCaption();
        break;
    case idLayout:
        SetLayoutType();
        break;
    case idFontFactor:
        UpdateSelectorFontSizeFactor();
        break;
    case idCurveCleared:
        NotifyModule(idXYObjectsChanged, -1);
        break;
    case idXYAxisButton:
        // Steps through the five views and returns from rear to top: (4 + 1) % 5 = 0. The module
        // is told as well.
        view = T3Dview((int32_t(view) + 1) % 5);
        viewChanged();
        NotifyModule(idXYAxisButton, 0);
        break;
    case idXYGroupButton:
        toggleGroupSelection();
        break;
    case idResetPosition:
        ResetPositionPositions();
        break;
    case idRandomizePosition:
        RandomizePositions();
        break;
    default:
        break;
    }
}

// Gives all objects one colour, which replaces colours set one by one or at random. The group
// links take the inverse colour to stand out, and a separate message reports that colours, not
// just positions, have changed.
void TuDrawXYZPanel::SetQuickColor(TAlphaColor Col) {
    TuMultiTouchPanel::SetQuickColor(Col);
    for (TuShapeDrawXYZPanel* s : Shapes)
        s->SetQuickColor(Col);
    groupLinkColor = InvertColor(Col);
    NotifyModule(idXYObjectsChanged, -1);
    NotifyModule(idXYObjectColorsChanged, 0);
}

void TuDrawXYZPanel::CreateSettings() {
    TuMultiTouchPanel::CreateSettings();
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    auto on = [&](intptr_t id) { SetLastSettingCallback(this, own, id); };
    const int32_t d = AddSettingsTab("tab_design");
    AddLineCaption(d, "selector", 0);
    AddLineFloat(d, &SelectorSizeFactor, "selector size factor", 1, "", 0, 10, 1, "%.2f");
    on(idSizeAndPos);
    AddLineFloat(d, &SelectorFontSizeFactor, "selector font size factor", 1, "", 0, 10, 1, "%.2f");
    on(idFontFactor);
    AddLineLongBool(d, &SelectorShowCaption, "selector show caption");
    on(idShowCaption);
    AddLineComboBox(d, &LayoutType, "layout type", "manual,plain,empty");
    on(idLayout);
    // Offered in 3-D mode alone, because GetOpacity returns the stored opacity before it looks at
    // this flag otherwise.
    if (mode3D) AddLineLongBool(d, &Enable3DOpacityEffect, "enable 3D opacity effect");
    CreateGridAndCenterPointSettings();
    AddLineCaption(d, "groups", 0);
    AddLineFloat(d, &groupLinkThickness, "group link thickness", 0, "", 1, 10, 0, "%.3f");
    AddLineFloat(d, &groupLinkOpacity, "group link opacity", 0, "", 0, 1, 1, "%.2f");
    AddLineColor(d, &groupLinkColor, "group link color");
    AddLineLongBool(d, &ZoomOnGroupsEnabled, "mouse wheel active");
    AddLineCaption(d, "lasso", 0);
    AddLineFloat(d, &LassoOpacity, "lasso opacity", 0, "", 0, 1, 1, "%.2f");
    AddLineColor(d, &LassoColor, "lasso color");
    if (mode3D) {
        AddLineCaption(d, "indicator", 0);
        AddLineLongBool(d, &ShowViewIndicator, "show view indicator");
    }
    const int32_t s = AddSettingsTab("tab_size");
    AddLineCaption(s, "zoom & scroll", 0);
    // The zoom lines share one id because any of them needs the same treatment: limit the centre,
    // then project all objects again.
    AddLineFloat(s, &ZoomFactor, "zoom factor", 0, "", 1, 16, 0, "%.3f");
    on(idZoomSettings);
    AddLineLongBool(s, &ZoomScrollEnabled, "scroll enabled");
    AddLineFloat(s, &ZoomCenter.X, "zoom center X", 0, "", 0, 8, 0, "%.3f");
    on(idZoomSettings);
    AddLineFloat(s, &ZoomCenter.Y, "zoom center Y", 0, "", 0, 8, 0, "%.3f");
    on(idZoomSettings);
    // No view of a flat panel needs the Z centre, so the line is left out there.
    if (mode3D) {
        AddLineFloat(s, &ZoomCenter.Z, "zoom center Z", 0, "", 0, 8, 0, "%.3f");
        on(idZoomSettings);
    }
}

void TuDrawXYZPanel::CreateCommands() {
    TuMultiTouchPanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_objects");
    AddCommand("cmd_reset_position", own, idResetPosition, 0, "cm-reset.png", false, false);
    AddCommand("cmd_randomize_position", own, idRandomizePosition, 0, "cm-randomize.png", false, false);
    AddCommand("cmd_randomize_colors", own, idRandomizeColors, 0, "", false, false);
    AddCommand("cmd_size_+", own, idSizePlus, 0, "", false, false);
    AddCommand("cmd_size_-", own, idSizeMoins, 0, "", false, false);
    AddCommand("cmd_clear_record", own, idXYClearRecord, 0, "", false, false);
}

void TuDrawXYZPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuMultiTouchPanel::SaveData(AIniFile, nam);
    // Writes the number in use, but the loop saves every object, so hidden ones keep their data
    // too. Each has its own section: with nam "P" the first is "PS0".
    AIniFile.WriteInteger(nam, "NBOBJECTS", GetNumObjects());
    for (size_t i = 0; i < Shapes.size(); ++i)
        Shapes[i]->SaveData(AIniFile, nam + "S" + std::to_string(i));
}

void TuDrawXYZPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuMultiTouchPanel::LoadData(AIniFile, nam);
    // The count is limited to the objects that exist; none are created here. The owner must
    // therefore call SetNumObjectsMax before loading.
    SetNumObjects(int32_t(AIniFile.ReadInteger(nam, "NBOBJECTS", GetNumObjects())));
    for (size_t i = 0; i < Shapes.size(); ++i)
        Shapes[i]->LoadData(AIniFile, nam + "S" + std::to_string(i));
    // The objects have just read their size fractions. This turns them into pixels, and through
    // SetSize also decides again which objects are visible.
    UpdateAllSizeAndPos();
    NotifyModule(idXYObjectsChanged, -1);
    NotifyModule(idXYObjectColorsChanged, 0);
    EditSettingsCallBackProc();
}

} // namespace tarvo
