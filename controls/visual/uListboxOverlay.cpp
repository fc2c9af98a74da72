// The shared pop-up list of the combo boxes.
#include "controls/visual/uListboxOverlay.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlServices.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uListboxVisual.h"
#include "controls/visual/uVisualServices.h"
#include "core/files/uFiles.h"
#include "core/model/uColors.h"
#include "core/services/uIDList.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

namespace {
// OpenComboPopup sets this and the panel's destructor clears it. Readers go through ComboPopup,
// which also checks that the panel is live.
TuGlobalListBoxPanel* gPopup = nullptr;

// The topmost control above C: the container the pop-up is laid into.
TuControlBase* RootContainer(TuControlBase& C, float& AX, float& AY) {
    TuControlBase* c = &C;
    AX = AY = 0;
    // Each control's place is added except the root's own, so the result is relative to the root:
    // a combo at 10 in a panel at 50 gives 60.
    while (c->Parent()) {
        AX += c->FLeft;
        AY += c->FTop;
        c = c->Parent();
    }
    return c;
}
} // namespace

TuGlobalListBoxPanel* ComboPopup() {
    return gPopup && IsLive(gPopup) ? gPopup : nullptr;
}

TuGlobalListBoxPanel::TuGlobalListBoxPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetShowHeader(false);
    FShowCaption = 0;
    CanEditSettings = 0;
    IgnoredInReorganization = LongBoolTrue;
    IsOnTop = 1;
    LB = TuListBox::CreateListBox(this, "", 0, 0, W, H, "");
    LB->SetVisible(true);
    LB->SetBackColor(Palette(clLiterPanelBack));
    LB->CanBeSelected = LongBoolTrue;
    LB->SetSelected(true);
    LB->dontDrawSelected = LongBoolTrue;
    LB->CanEditSettings = 0;
    LB->DisableCanRecordWarning = LongBoolTrue;
    LB->SetShowBorder(false);
    LB->SetBorderWidth(0);
}

TuGlobalListBoxPanel::~TuGlobalListBoxPanel() {
    // The test keeps an older panel that is destroyed late from clearing the pointer to its
    // successor.
    if (gPopup == this) gPopup = nullptr;
}

// The handlers hang on the list's visual, so without one nothing is bound. They capture this
// panel, which owns the list.
void TuGlobalListBoxPanel::BindListEvents() {
    auto* v = LB ? dynamic_cast<TuListBoxVisual*>(LB->ControlVisual()) : nullptr;
    if (!v) return;
    v->OnMouseEnter = [this](TControl*) {
        FMouseInside = true;
        // While the mouse is inside, the longer hold time applies; leaving starts the shorter
        // closing time through UpdateTimer.
        if (timer) NextCloseTime = VisualNowMs() + ListOverlayHoldMs;
    };
    v->OnMouseLeave = [this](TControl*) {
        FMouseInside = false;
        UpdateTimer();
    };
    v->OnMouseMove = [this](TControl*, TShiftState, float, float Y) { ShowItemHint(Y); };
}

// The source place is in zoomed form pixels and is divided by the global zoom: 200 at zoom 2
// becomes 100. At scale 1, five rows of height 20 make the panel 5 * 22 + 4 = 114 high.
void TuGlobalListBoxPanel::SetPanelBounds(float srcLeft, float srcTop, float srcWidth, float itemHeight,
                                          float Ascale, int32_t nbItemToDisp) {
    const auto& zoomOf = VisualServices().GlobalZoomScale;
    float z = zoomOf ? zoomOf() : 1.0f;
    if (z <= 0) z = 1;
    SetLeft(srcLeft / z);
    SetTop(srcTop / z);
    SetWidth(srcWidth * Ascale / z);
    SetHeight(Ascale * float(nbItemToDisp) * (itemHeight + 2) + 4);
    if (const auto& keep = ControlServices().KeepControlInParent) {
        keep(this);
    } else if (TuControlBase* parent = Parent()) {
        // Back inside the parent: overflow to the right or bottom, then a negative left or top.
        SetLeft(std::max(0.0f, std::min(FLeft, parent->GetWidth() - GetWidth())));
        SetTop(std::max(0.0f, std::min(FTop, parent->GetHeight() - GetHeight())));
    }
    // The list takes the panel's final size, so this comes after the panel has been fitted.
    if (LB) {
        LB->ScrollerWidth = 0.8f;
        LB->minScrollerHeight = 25.0f;
        LB->SetLeft(0);
        LB->SetTop(0);
        LB->SetWidth(GetWidth());
        LB->SetHeight(GetHeight());
        LB->ItemHeight = itemHeight * Ascale;
    }
    Aborted = false;
}

void TuGlobalListBoxPanel::UpdateTimer() {
    if (!timer) {
        // The tick that retired this timer is over by now, so it can be freed.
        FRetiredTimer.reset();
        timer = std::make_unique<TUiTimer>();
        timer->SetInterval(1000);
        timer->OnTimer = [this](TUiTimer*) { TimerTick(); };
        timer->SetEnabled(true);
    }
    // Every call pushes the closing time out again, also when the timer already runs. It ticks
    // once a second, so the closing can come up to about a second after this time.
    NextCloseTime = VisualNowMs() + ListOverlayCloseMs;
}

void TuGlobalListBoxPanel::TimerTick() {
    // Aborted ends the wait at the next tick, whatever the closing time.
    if (!(VisualNowMs() > NextCloseTime || Aborted)) return;
    // The timer runs this tick: it is stopped here and freed later (at the
    // next UpdateTimer or with the panel), never inside its own callback.
    if (timer) {
        timer->SetEnabled(false);
        // Moving it out leaves timer null, which makes the next UpdateTimer start a new one.
        FRetiredTimer = std::move(timer);
    }
    SetCanShow(false);
}

void TuGlobalListBoxPanel::ShowItemHint(float Y) {
    // A move over the list keeps it open as long as the mouse stays on it:
    // the 20 s count starts when the mouse leaves.
    UpdateTimer();
    // This has to follow UpdateTimer, which has just set the shorter closing time.
    if (FMouseInside) NextCloseTime = VisualNowMs() + ListOverlayHoldMs;
    if (!LB) return;
    const int32_t i = LB->GetItemIndexAtYPos(Y);
    const std::vector<std::string>& items = *LB->Listvalue;
    // An index outside the items, such as a negative one, gives an empty text and so no hint.
    const std::string text = i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : std::string();
    auto* v = dynamic_cast<TuControlBaseVisual*>(LB->ControlVisual());
    // A row short enough to read in the list sets an empty text, which makes ShowDragHint hide the
    // hint left by a longer row.
    SetDragHintText(v, text.size() > ListOverlayHintChars ? text : std::string(), false);
    ShowDragHint(LB);
}

TuListBox* TuGlobalListBoxPanel::Target() const {
    TuIDList* reg = GetGlobalIDList();
    // The combo is looked up by its id on each use and not held by pointer, so a combo freed while
    // the list is open comes back as null.
    auto* c = reg && TargetID ? dynamic_cast<TuListBox*>(reg->FindByOriginalUID(TargetID)) : nullptr;
    return IsLive(c) ? c : nullptr;
}

TuListBoxVisual* TuGlobalListBoxPanel::TargetVisual() const {
    TuListBox* c = Target();
    auto* v = c ? dynamic_cast<TuListBoxVisual*>(c->ControlVisual()) : nullptr;
    return v && !v->IsDestroyed() ? v : nullptr;
}

void CloseComboPopupOf(int64_t AComboID) {
    TuGlobalListBoxPanel* p = ComboPopup();
    // An id of 0 matches nothing, since a panel without a target also holds 0.
    if (p && AComboID != 0 && p->TargetID == AComboID) p->SetCanShow(false);
}

bool CloseOpenComboPopup() {
    TuGlobalListBoxPanel* p = ComboPopup();
    // Closing only hides the panel; it stays allocated until the next opening frees it. A hidden
    // one therefore counts as not open.
    if (!p || !p->GetVisible()) return false;
    p->Aborted = true;
    p->SetCanShow(false);
    return true;
}

void OpenComboPopup(TuListBoxVisual& ACombo) {
    TuListBox& c = *ACombo.listbox;
    if (TuGlobalListBoxPanel* old = ComboPopup()) old->Free();
    if (c.onPopupOpening) {
        c.onPopupOpening(&c);
        // The handler may have destroyed the combo. It runs before the items are read, so it can
        // still change them.
        if (ACombo.IsDestroyed() || !IsLive(&c)) return;
    }
    float x = 0, y = 0;
    TuControlBase* root = RootContainer(c, x, y);
    auto* p = new TuGlobalListBoxPanel(root, 0, 0, 100, 100);
    gPopup = p;
    TuListBox& lb = *p->LB;
    std::vector<std::string> items;
    // Each item is copied, so the combo keeps its full names. With both options set, a path ending
    // in kick.wav is shown as kick.
    for (std::string s : c.Items()) {
        if (c.HideFileNamePath) s = uFileExtractName(s);
        if (c.HideFileNameExt) s = uFileRemoveExt(s);
        items.push_back(s);
    }
    *lb.Listvalue = items;
    lb.UseMapping = c.UseMapping;
    lb.DisableMapping = c.DisableMapping;
    lb.AnalyseMappingValues();
    lb.SourceSettings = lb.SourceCommands = &c;
    // Rows as high as the combo's text, as many as it asks for, just below it
    // (positions on the zoomed form, as the combo box is shown).
    const auto& zoomOf = VisualServices().GlobalZoomScale;
    const float z = zoomOf && zoomOf() > 0 ? zoomOf() : 1.0f;
    const float H = c.GetHeight();
    // A combo 30 high with factor 1 and a BorderWidthx2 of 2 gives rows of 31; very small combos
    // still get rows of 8.
    const float row = std::max(8.0f, H * c.ValueFontSizeFactor - c.BorderWidthx2 + 3);
    // Up to 10 rows are shown when the combo asks for no number. Three items give 3 rows, and an
    // empty list still gives one.
    const int32_t rows =
        std::max(1, std::min(c.nbItemsDisplayCombo > 0 ? c.nbItemsDisplayCombo : 10, c.Count()));
    // The place is multiplied by the zoom here because SetPanelBounds divides by it.
    p->SetPanelBounds(x * z, (y + H) * z, c.FWidth, row, z, rows);
    lb.SetDispItemIndex(c.FindDispItemIndex(), true);
    lb.FaderColor = c.FaderColor;
    lb.ValueFontColor = c.ValueFontColor;
    lb.ValueFontBold = c.ValueFontBold;
    lb.ValueFontItalic = c.ValueFontItalic;
    lb.ValueFontUnderline = c.ValueFontUnderline;
    lb.showSelector = c.showSelector;
    lb.SetRoundSize(c.FRoundSize);
    lb.ReportMouseMove = LongBoolTrue;
    lb.FModuleParent = c.FModuleParent;
    // A fully transparent combo would leave the list see-through, so the colour from the
    // constructor stays.
    if (AlphaOf(c.GetBackColor()) != 0) lb.SetBackColor(c.GetBackColor());
    lb.CanAnimate = 0;
    lb.ValueFontName = c.ValueFontName;
    lb.setImageMode(c.getImageMode());
    lb.FLocked = LongBoolTrue;
    p->SetCanShow(true);
    p->SetVisible(true);
    p->PatchParent = c.PatchParent;
    p->IsOnTop = 1;
    p->BringToFront();
    p->TargetID = c.OriginalUID;
    // The handler captures nothing: ComboPopupChoice finds the current pop-up itself, so no stale
    // panel can be reached through it.
    if (auto* v = dynamic_cast<TuListBoxVisual*>(lb.ControlVisual()))
        v->OnDblClick = [](TControl*) { ComboPopupChoice(); };
    p->BindListEvents();
    // The closing time starts last, once the list is in place, so an untouched pop-up closes by
    // itself.
    p->UpdateTimer();
}

void ComboPopupChoice() {
    TuGlobalListBoxPanel* p = ComboPopup();
    if (!p) return;
    if (!p->TargetVisual() || !IsLive(p->LB)) {
        // Its combo box is gone or hidden: nothing to apply the row to.
        p->SetCanShow(false);
        return;
    }
    // TargetVisual has just found the same combo, so Target is not null here.
    TuListBox& c = *p->Target();
    TuListBox& lb = *p->LB;
    c.StartZoneDisplay = lb.StartZoneDisplay;
    const int32_t row = lb.FDispItemIndex;
    // Choosing the row already shown counts as a second choice only if the combo has a handler for
    // it; otherwise it is applied like any other row.
    const bool again = c.onChosenAgain && row == c.FindDispItemIndex();
    if (again) {
        if (TuGlobalListBoxPanel* still = ComboPopup()) still->SetCanShow(false);
        // The handler is copied before the call, so it stays whole even if it replaces itself or
        // frees the combo. The list is hidden first, and nothing is touched afterwards.
        const auto chosenAgain = c.onChosenAgain;
        chosenAgain(&c);
        return;
    }
    // A choice accepted by the queue is not applied here; otherwise the row is set, processed and
    // painted at once.
    if (!QueueQuantized(c, float(row))) {
        c.SetDispItemIndex(row, true);
        c.ProcessPatchDataOnly();
        c.uFullPaint();
    }
    // Applying the choice may have freed or replaced the pop-up, so it is looked up again.
    if (TuGlobalListBoxPanel* still = ComboPopup()) {
        // This makes sure a timer is running; with Aborted set after it, the next tick stops and
        // retires that timer.
        still->UpdateTimer();
        still->Aborted = true;
        still->SetCanShow(false);
    }
}

} // namespace tarvo
