// TuPanel: the tool bar in its header (switches and buttons that close,
// minimise, reduce, lock, enable, reset ... the panel), its layout, its
// showing under the mouse, its saved data and the menus' show switches.
#include <array>

#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uCastCache.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {

// Selects the factory used in CreateToolBarMember. It has to suit the type of the panel's pointer
// field: SetToolBarMember casts to a switch or a button, and a mismatch stores null.
enum class TMemberKind { ToolBarSwitch, CircleSwitch, MenuButton };
// What becomes of a member's control when the member leaves the set.
enum class TDropAction { Hide, Free };

// One member as the panel makes it.
struct TMemberRow {
    TToolBar Member;
    TMemberKind Kind;
    const char* Caption;
    const char* Icon; // first background image; empty: none
    // Handed to the factories of tool bar switches and menu buttons; a circle switch takes neither
    // this nor the icon.
    bool MouseOver;
    // Becomes the control's CallBackID and is the value ToolBarCallBack compares with WParam.
    intptr_t Id;
    // Hide keeps the control and its pointer, so its settings survive until the member returns.
    // Free deletes it, and UpdateToolBarSet builds a new one when the member is wanted again.
    TDropAction Drop;
    // Appended to the panel's section name when saving and loading, so changing it cuts the link
    // to data already saved.
    const char* SaveKey;
};

// In the order of a rebuild.
constexpr std::array<TMemberRow, 15> Rows{{
    {tbsEnable, TMemberKind::CircleSwitch, "toolbar-enabled", "", false, idToolBarEnable, TDropAction::Hide,
     "TBENABLE"},
    {tbsClose, TMemberKind::ToolBarSwitch, "toolbar-close", "toolbar close.png", true, idToolBarClose,
     TDropAction::Hide, "TBCLOSE"},
    {tbsMinimize, TMemberKind::ToolBarSwitch, "toolbar-minimize", "toolbar minimize.png", true,
     idToolBarMinimize, TDropAction::Free, "TBMINIMIZE"},
    {tbsReduce, TMemberKind::ToolBarSwitch, "toolbar-reduce", "toolbar moins.png", true, idToolBarReduce,
     TDropAction::Free, "TBREDUCE"},
    {tbsLock, TMemberKind::ToolBarSwitch, "toolbar-lock", "toolbar lock.png", true, idToolBarLock,
     TDropAction::Hide, "TBLOCK"},
    {tbsPopup, TMemberKind::ToolBarSwitch, "toolbar-popup", "toolbar setup.png", true, idToolBarPopup,
     TDropAction::Free, "TBPOPUP"},
    {tbsPreset, TMemberKind::ToolBarSwitch, "toolbar-preset", "toolbar preset.png", true, idToolBarPreset,
     TDropAction::Free, "TBPRESET"},
    {tbsInfo, TMemberKind::MenuButton, "toolbar-info", "toolbar info.png", true, idToolBarInfo,
     TDropAction::Hide, "TBINFO"},
    {tbsPrevious, TMemberKind::ToolBarSwitch, "toolbar-previous", "toolbar arrow left.png", true,
     idToolBarPrevious, TDropAction::Hide, "TBPREVIOUS"},
    {tbsNext, TMemberKind::ToolBarSwitch, "toolbar-next", "toolbar arrow right.png", true, idToolBarNext,
     TDropAction::Hide, "TBNEXT"},
    {tbslist, TMemberKind::ToolBarSwitch, "toolbar-list", "toolbar list.png", true, idToolBarList,
     TDropAction::Hide, "TBLIST"},
    {tbsRandomize, TMemberKind::MenuButton, "toolbar-randomize", "toolbar random.png", true,
     idToolBarRandomize, TDropAction::Hide, "TBRANDOMIZE"},
    {tbsReset, TMemberKind::MenuButton, "toolbar-reset", "toolbar reset.png", true, idToolBarReset,
     TDropAction::Hide, "TBRESET"},
    {tbsAxis, TMemberKind::MenuButton, "toolbar-axis", "toolbar axis.png", true, idToolBarAxis,
     TDropAction::Hide, "TBAXIS"},
    {tbsGroup, TMemberKind::MenuButton, "toolbar-group", "toolbar group.png", true, idToolBarGroup,
     TDropAction::Hide, "TBGROUP"},
}};

// The saved data keeps its own order (enable ... group, info last).
constexpr std::array<TToolBar, 15> SaveOrder{tbsEnable,    tbsClose,  tbsMinimize, tbsReduce, tbsLock,
                                             tbsPopup,     tbsPreset, tbsPrevious, tbsNext,   tbslist,
                                             tbsRandomize, tbsReset,  tbsAxis,     tbsGroup,  tbsInfo};

// A member without a row gets the first row, so the caller has a valid reference and needs no null
// test. A new member therefore needs its own row, or it would be built as the enable switch.
const TMemberRow& RowOf(TToolBar AMember) {
    for (const TMemberRow& r : Rows)
        if (r.Member == AMember) return r;
    return Rows[0];
}

// Null and controls that are not switches both count as off, so callers can pass a member that was
// not made.
bool SwitchIsOn(const TuFader* F) {
    const auto* s = dynamic_cast<const TuSwitch*>(F);
    return s && s->IsOn();
}

} // namespace

// Lets the loops over Rows and SaveOrder reach the separate pointer fields. Its cases must match
// those of SetToolBarMember: a member missing here would look unmade, and UpdateToolBarSet would
// create it again on each call.
TuFader* TuPanel::ToolBarMember(TToolBar AMember) const {
    switch (AMember) {
    case tbsClose:
        return TBClose;
    case tbsMinimize:
        return TBMinimize;
    case tbsReduce:
        return TBReduce;
    case tbsLock:
        return TBLock;
    case tbsEnable:
        return TBEnable;
    case tbsPopup:
        return TBPopup;
    case tbsPreset:
        return TBPreset;
    case tbsPrevious:
        return TBPrevious;
    case tbsNext:
        return TBNext;
    case tbslist:
        return TBList;
    case tbsRandomize:
        return TBRandomize;
    case tbsReset:
        return TBReset;
    case tbsInfo:
        return TBInfo;
    case tbsAxis:
        return TBAxis;
    case tbsGroup:
        return TBGroup;
    }
    return nullptr;
}

// Passing null clears the field, since both casts then give null. The old control is not freed, so
// a caller that replaces or drops one has to keep its pointer and free it.
void TuPanel::SetToolBarMember(TToolBar AMember, TuFader* AControl) {
    auto* s = dynamic_cast<TuSwitch*>(AControl);
    auto* b = dynamic_cast<TuButton*>(AControl);
    switch (AMember) {
    case tbsClose:
        TBClose = s;
        break;
    case tbsMinimize:
        TBMinimize = s;
        break;
    case tbsReduce:
        TBReduce = s;
        break;
    case tbsLock:
        TBLock = s;
        break;
    case tbsEnable:
        TBEnable = s;
        break;
    case tbsPopup:
        TBPopup = s;
        break;
    case tbsPreset:
        TBPreset = s;
        break;
    case tbsPrevious:
        TBPrevious = s;
        break;
    case tbsNext:
        TBNext = s;
        break;
    case tbslist:
        TBList = s;
        break;
    case tbsRandomize:
        TBRandomize = b;
        break;
    case tbsReset:
        TBReset = b;
        break;
    case tbsInfo:
        TBInfo = b;
        break;
    case tbsAxis:
        TBAxis = b;
        break;
    case tbsGroup:
        TBGroup = b;
        break;
    }
}

// ---- building ----

void TuPanel::SetToolBarSet(TToolBarSet V) {
    if (V == FToolBarSet) return;
    FToolBarSet = V;
    NeedCalcSizes = true;
    // An empty set frees the controls even on a hidden panel. Other changes reach the controls
    // from here only when the panel and its parents are visible.
    if (V.Bits() == 0) FreeToolBarSet();
    if (isVisibleAndParentsVisible()) UpdateToolBarSet();
}

// Expects that the member has no control yet, as the new pointer overwrites the old one. Both
// UpdateToolBarSet and LoadToolBar test this before calling.
void TuPanel::CreateToolBarMember(TToolBar AMember) {
    const TMemberRow& r = RowOf(AMember);
    TuFader* c = nullptr;
    switch (r.Kind) {
    case TMemberKind::CircleSwitch: {
        auto* s = TuSwitch::CreateCircleSwitch(this, r.Caption, 0, 0);
        s->SetBackColor(0);
        s->SetBorderWidth(2);
        s->FOnColor = AdjustColorLightSat(Palette(clVuMeterAudio), 1.3f, 1.0f, 0);
        // The panel reacts at once, not through a queue.
        s->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        c = s;
        break;
    }
    case TMemberKind::ToolBarSwitch:
        c = TuSwitch::CreateToolBarSwitch(this, r.Caption, 0, 0, r.Icon, r.MouseOver);
        break;
    case TMemberKind::MenuButton:
        c = TuButton::CreateSmallMenuButton(this, r.Caption, 0, 0, r.Icon, r.MouseOver);
        break;
    }
    // Set on whatever the factory made, so the members report to the panel through one callback
    // and are told apart by their id.
    c->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    c->CallBackID = r.Id;
    c->dontDrawSelected = LongBoolTrue;
    switch (AMember) {
    case tbsEnable:
        c->IgnoredInReorganization = c->isToolBarControl = c->CanRecord = LongBoolTrue;
        // The first state is set silently here and in the cases below, so that showing the panel's
        // present state does not start the action behind the switch.
        SetSwitchSilently(c, GetEnabled());
        break;
    case tbsClose:
        c->CanEditSettings = c->CanRemote = 0;
        break;
    case tbsMinimize:
        c->CanEditSettings = 0;
        c->SetUserBackGroundBitmapName2("toolbar minimize on.png");
        SetSwitchSilently(c, FMinimized != 0);
        break;
    case tbsReduce:
        c->CanEditSettings = 0;
        SetSwitchSilently(c, FReduced != 0);
        break;
    case tbsLock:
        c->SetUserBackGroundBitmapName2("toolbar lock on.png");
        // The switch is on when editing is off. ToolBarCallBack turns the value round again when
        // the user presses it.
        SetSwitchSilently(c, FEditEnabled == 0);
        break;
    case tbsPopup:
        SetSwitchSilently(c, false);
        break;
    case tbsInfo:
        c->isToolBarControl = LongBoolTrue;
        break;
    case tbsPrevious:
    case tbsNext:
        c->DontNeedSave = c->CanQuantize = LongBoolTrue;
        break;
    case tbslist:
        c->DontNeedSave = LongBoolTrue;
        break;
    // Reset differs from randomize only in its back colour, so it sets that and falls through to
    // share the flags.
    case tbsReset:
        c->SetBackColor(0);
        [[fallthrough]];
    case tbsRandomize:
        c->DontNeedSave = c->isToolBarControl = c->IgnoredInReorganization = c->CanQuantize = LongBoolTrue;
        break;
    case tbsAxis:
    case tbsGroup:
        c->SetBackColor(0);
        c->DontNeedSave = c->isToolBarControl = c->IgnoredInReorganization = LongBoolTrue;
        break;
    // Its on or off state comes from the preset panel and is set in UpdateToolBarSet.
    case tbsPreset:
        break;
    }
    SetToolBarMember(AMember, c);
}

void TuPanel::DropToolBarMember(TToolBar AMember) {
    TuFader* c = ToolBarMember(AMember);
    if (!c) return;
    if (RowOf(AMember).Drop == TDropAction::Hide) {
        // The pointer stays in its field, so ToolBarMember still finds the control and no second
        // one is made if the member comes back.
        c->SetCanShow(false);
        return;
    }
    if (AMember == tbsPopup) {
        c->SetCanShow(false);
        c->SetVisible(false);
    }
    // The field is emptied before the control is freed, so code that runs during the release
    // cannot reach it through the panel.
    SetToolBarMember(AMember, nullptr);
    c->Free();
}

// Ignores the Drop column: members that are normally just hidden are freed here as well.
// FToolBarSet is not changed, so UpdateToolBarSet can build the same members again later.
void TuPanel::FreeToolBarSet() {
    for (const TMemberRow& r : Rows)
        if (TuFader* c = ToolBarMember(r.Member)) {
            SetToolBarMember(r.Member, nullptr);
            c->Free();
        }
}

void TuPanel::UpdateToolBarSet() {
    // Turning off either the header or the tool bar removes the controls entirely, while the
    // wanted set is kept for when both are on again.
    if (!FShowHeader || !ShowToolBar) {
        FreeToolBarSet();
    } else {
        for (const TMemberRow& r : Rows) {
            const bool wanted = FToolBarSet.Contains(r.Member);
            if (wanted && !ToolBarMember(r.Member))
                CreateToolBarMember(r.Member);
            else if (!wanted)
                DropToolBarMember(r.Member);
        }
        // The enable switch is only hidden when its member leaves the set, so an existing one has
        // to be shown again when the member returns.
        if (FToolBarSet.Contains(tbsEnable) && TBEnable) {
            TBEnable->SetCanShow(true);
            TBEnable->SetVisible(true);
        }
        if (TBPreset && !KioskPolicy.ModeNoPreset.IsOn() && PresetPanel && IsLive(PresetPanel))
            SetSwitchSilently(TBPreset, PresetPanel->FCanShow != 0);
        PlaceToolBarControls();
    }
    // With the mouse-over effect in use, the bar starts with its passing controls hidden. When the
    // effect is disabled this step is left out and they stay in view.
    if (!ExpertPolicy.DisableMouseOverEffect.IsOn()) HideToolBarControls();
}

// ---- showing under the mouse ----

void TuPanel::ShowToolBarControls() {
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = CachedCast<TuControlBase>(Components(i));
            c && c->isToolBarControl && !c->GetVisible()) {
            // CanShow is restored first, since HideToolBarControls takes it away.
            c->SetCanShow(true);
            c->SetVisible(true);
        }
    uFullPaint();
    // Follows the showing because the layout skips invisible controls; placing first would leave
    // the new ones at their old positions.
    PlaceToolBarControls();
}

void TuPanel::HideToolBarControls() {
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (!c || !c->isToolBarControl || !c->GetVisible()) continue;
        // These three stay in view without the mouse. The reduce switch is not among them, so the
        // caption can start further left once it is hidden.
        if (c == TBEnable || c == TBClose || c == TBMinimize) continue;
        c->SetCanShow(false);
    }
    uFullPaint();
    PlaceToolBarControls();
}

// ---- layout ----

void TuPanel::PlaceToolBarControls() {
    // Works in two passes: close, minimize and reduce run from the left border, the others from
    // the right border inwards. The caption gets the space between, given by CaptionLeftPosition
    // and CaptionRightPositionMax.
    const float b = RealTopIconsMargin();
    const float bw = GetBorderWidth();
    const float f = ToolBarSizeFactor;
    // The side of a square button. A header height of 18, top margin of 2, border of 1 and factor
    // of 1 give 16; a factor of 0.5 gives 8.
    const float s = (HeaderHeight - b - 1 + bw) * f;
    // A control that is missing or hidden takes no room, so the next one closes the gap.
    auto placed = [](TuFader* c) { return c && c->GetVisible(); };
    // Left, width, height, then top, in that order.
    auto place = [b](TuFader* c, float L, float W, float H) {
        c->SetLeft(L);
        c->SetWidth(W);
        c->SetHeight(H);
        c->SetTop(b);
    };
    // With a border of 1 and s at 16, close sits at 2, minimize at 19 and reduce at 30, which
    // leaves x at 48 for the caption.
    float x = bw + 1;
    if (placed(TBClose)) {
        place(TBClose, x, s, s);
        x += s + 2;
    }
    if (placed(TBMinimize)) {
        // Ten pixels wide whatever the size factor.
        place(TBMinimize, x - 1, 10, s + 1);
        x += 10;
    }
    if (placed(TBReduce)) {
        place(TBReduce, x, s, s);
        x += s + 2;
    }
    // With no button on the left x is just the border plus 1, so the caption start is held at 12
    // or more.
    CaptionLeftPosition = x > 12 ? x : 12;

    // Here x is the left edge of the last control placed. For a width of 200, a border of 1 and s
    // at 16, enable goes to 182 and the next control to 164.
    x = FWidth - bw;
    if (placed(TBEnable)) {
        x -= 15 + 2;
        place(TBEnable, x, 15 * f, 15 * f);
    }
    const bool folded = FMinimized || FReduced;
    // The order of this list is the order on screen from right to left: axis is nearest the right
    // border, group nearest the caption.
    for (TuFader* c :
         {static_cast<TuFader*>(TBAxis), static_cast<TuFader*>(TBLock), static_cast<TuFader*>(TBPopup),
          static_cast<TuFader*>(TBPreset), static_cast<TuFader*>(TBInfo), static_cast<TuFader*>(TBNext),
          static_cast<TuFader*>(TBPrevious), static_cast<TuFader*>(TBList),
          static_cast<TuFader*>(TBRandomize), static_cast<TuFader*>(TBReset),
          static_cast<TuFader*>(TBGroup)}) {
        if (!placed(c)) continue;
        // Popup, preset and info leave the header of a folded panel without
        // pushing the others.
        if (folded && (c == TBPopup || c == TBPreset || c == TBInfo)) {
            // Moved out by its top alone, so it remains visible as far as the layout is concerned.
            // Once the panel is unfolded, the next placement gives it a normal top again.
            c->SetTop(32345);
            continue;
        }
        x -= s + 2;
        place(c, x, s, s);
    }
    CaptionRightPositionMax = x;
}

// ---- the members' actions ----

bool TuPanel::ToolBarCallBack(intptr_t WParam, intptr_t LParam) {
    // True means the id belongs to the tool bar, even when a non-zero LParam kept the action from
    // running. Popup, previous, next, list, axis and group have no case here and return false,
    // which leaves them to the caller.
    switch (WParam) {
    case idToolBarClose:
        if (LParam == 0) SetCanShow(false);
        return true;
    case idToolBarMinimize:
        // Takes the switch's state instead of toggling the panel, so a repeated notification asks
        // for the same state again.
        SetMinimized(SwitchIsOn(TBMinimize));
        PostToPanel(idShowToolBar);
        return true;
    case idToolBarReduce:
        if (LParam == 0) {
            ToggleReduceState();
            FReduceMouseUpProtection = true;
        }
        return true;
    case idToolBarLock:
        // A switch that is on means locked, hence the negation: on disables editing, off enables
        // it.
        if (LParam == 0) SetEditEnabled(!SwitchIsOn(TBLock));
        return true;
    case idToolBarEnable:
        if (LParam == 0) SetEnabled(SwitchIsOn(TBEnable));
        return true;
    case idToolBarPreset:
        if (LParam == 0 && !KioskPolicy.ModeNoPreset.IsOn() && PresetPanel && IsLive(PresetPanel)) {
            const bool on = SwitchIsOn(TBPreset);
            PresetPanel->SetCanShow(on);
            PresetPanel->SetVisible(on);
            PresetPanel->SetLeft(GetBorderWidth());
            // The preset panel appearing or leaving changes the room the content needs, so the
            // panel is resized, its children arranged, and the preset panel placed last, against
            // the final layout.
            doAutoResize(false);
            doReorganize(false);
            PlacePresetPanel();
        }
        return true;
    case idToolBarInfo:
        if (LParam == 0) ShowInfo();
        return true;
    case idToolBarRandomize:
        if (LParam == 0) Randomize();
        return true;
    case idToolBarReset:
        if (LParam == 0) doReset();
        return true;
    case idHideToolBar:
        // Both conditions are tested when the message is handled, as the panel may have changed
        // since it was sent.
        if (!IsDestroyed() && !ExpertPolicy.DisableMouseOverEffect.IsOn()) HideToolBarControls();
        return true;
    case idShowToolBar:
        ShowToolBarControls();
        return true;
    case idRebuildToolBar:
        UpdateToolBarSet();
        return true;
    default:
        return false;
    }
}

// ---- saved data ----

void TuPanel::SaveToolbar(TuMemIniFile& AIniFile, const std::string& AName) {
    // A member without a control writes nothing. The order comes from SaveOrder, not from Rows, so
    // rearranging the rows does not alter the order of the saved data.
    for (TToolBar m : SaveOrder)
        if (TuFader* c = ToolBarMember(m)) c->SaveSettingsData(AIniFile, AName + RowOf(m).SaveKey);
}

void TuPanel::LoadToolBar(TuMemIniFile& AIniFile, const std::string& AName) {
    for (TToolBar m : SaveOrder) {
        // For a panel section P1 the close switch has the key P1TBCLOSE, and the section looked
        // for below is P1TBCLOSESE.
        const std::string key = AName + RowOf(m).SaveKey;
        // A panel not shown yet has made no tool-bar control: one the file
        // gives lines to is made now, so that they are not lost.
        if (!ToolBarMember(m) && FToolBarSet.Contains(m) && FShowHeader && ShowToolBar &&
            AIniFile.SectionExists(key + "SE"))
            CreateToolBarMember(m);
        // Read after the possible creation above, so a control made for the file's sake receives
        // its settings in the same pass.
        if (TuFader* c = ToolBarMember(m)) c->LoadSettingsData(AIniFile, key);
    }
}

// ---- show switches ----

void TuPanel::CreateShowSwitch(TuShowSwitch*& sw, TuComponent* AOwner, const std::string& Caption, float W,
                               float H) {
    // The new switch is stored through the reference, in a pointer the caller supplies. AOwner
    // owns it, but its presses are reported to this panel.
    sw = TuSwitch::CreateRightLed<TuShowSwitch>(AOwner, Caption, 0, 0);
    sw->panel = this;
    sw->SetHeight(H);
    sw->SetWidth(W);
    // The switch is the opposite of the panel: it is offered while the panel is hidden and
    // withheld while it is visible.
    if (!GetVisible())
        sw->SetVisible(true);
    else
        sw->SetCanShow(false);
    sw->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    sw->CallBackID = idShowSwitchPressed;
    sw->CanEditCommands = LongBoolTrue;
    sw->CaptionHAlignment = 1;
    sw->FOnColor = Palette(clSwitchOnColored);
    sw->CanRemote = LongBoolTrue;
    sw->CanBind = 0;
    sw->ShowSmallLed = LongBoolTrue;
    sw->SetBackColor(Palette(clDataFlow));
}

void TuPanel::CreateShowSwitchMenu(TuShowSwitch*& sw, TuComponent* AOwner, const std::string& Caption) {
    // Has to run first, because the lines after it override values it sets, such as the caption
    // alignment and the small led.
    CreateShowSwitch(sw, AOwner, Caption, 45, 14);
    sw->BackGroundBitmapFitSize = 0;
    sw->layout = 0;
    sw->CaptionHAlignment = 0;
    sw->FShowCaption = LongBoolTrue;
    sw->CanBind = 0;
    sw->ShowSmallLed = 0;
    sw->CanAnimate = LongBoolTrue;
    sw->FOffColor = Palette(clg1);
    // Ends hidden in both cases, including when CreateShowSwitch has just shown it for a hidden
    // panel.
    sw->SetCanShow(false);
}

} // namespace tarvo
