// The combo boxes' pop-up list.
#include "controls/visual/uComboPopup.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uListboxVisual.h"
#include "core/files/uFiles.h"
#include "core/model/uColors.h"
#include "core/services/uIDList.h"

namespace tarvo {

namespace {
// Builds the list that drops from a combo box, fills it from that box and carries the chosen row
// back. OpenComboPopup replaces the panel held in gPopup, and ComboPopup hands that panel out
// while it is live. ComboPopupChoice finds the combo box again through TargetID, applies the row
// or queues it, then hides the panel. Hiding does not clear gPopup: the panel stays there until it
// is freed.
TuComboPopupPanel* gPopup = nullptr;

// The topmost control above C: the container the pop-up is laid into.
TuControlBase* RootContainer(TuControlBase& C, float& AX, float& AY) {
    TuControlBase* c = &C;
    AX = AY = 0;
    // Sums the offsets up to the root, leaving out the root's own position: a combo box at (10,
    // 20) in a panel at (5, 30) on the root gives (15, 50).
    while (c->Parent()) {
        AX += c->FLeft;
        AY += c->FTop;
        c = c->Parent();
    }
    return c;
}
} // namespace

TuComboPopupPanel* ComboPopup() {
    return gPopup && IsLive(gPopup) ? gPopup : nullptr;
}

TuComboPopupPanel::TuComboPopupPanel(TuComponent* AOwner) : TuPanel(AOwner, 0, 0, 100, 100) {
    SetShowHeader(false);
    FShowCaption = 0;
    IgnoredInReorganization = LongBoolTrue;
    LB = TuListBox::CreateListBox(this, "popup", 0, 0, 100, 100, "");
    LB->SetAlign(TAlignLayout::Client);
}

TuComboPopupPanel::~TuComboPopupPanel() {
    // Clears the pointer just for the current pop-up, so an older panel that is destroyed late
    // cannot wipe out its successor.
    if (gPopup == this) gPopup = nullptr;
}

TuListBox* TuComboPopupPanel::Target() const {
    TuIDList* reg = GetGlobalIDList();
    auto* c = reg && TargetID ? dynamic_cast<TuListBox*>(reg->FindByOriginalUID(TargetID)) : nullptr;
    return IsLive(c) ? c : nullptr;
}

TuListBoxVisual* TuComboPopupPanel::TargetVisual() const {
    TuListBox* c = Target();
    auto* v = c ? dynamic_cast<TuListBoxVisual*>(c->ControlVisual()) : nullptr;
    return v && !v->IsDestroyed() ? v : nullptr;
}

void CloseComboPopupOf(int64_t AComboID) {
    TuComboPopupPanel* p = ComboPopup();
    if (p && AComboID != 0 && p->TargetID == AComboID) p->SetCanShow(false);
}

void OpenComboPopup(TuListBoxVisual& ACombo) {
    TuListBox& c = *ACombo.listbox;
    if (TuComboPopupPanel* old = ComboPopup()) old->Free();
    float x = 0, y = 0;
    TuControlBase* root = RootContainer(c, x, y);
    auto* p = new TuComboPopupPanel(root);
    gPopup = p;
    TuListBox& lb = *p->LB;
    std::vector<std::string> items;
    for (std::string s : c.Items()) {
        // Path and extension are cut from the copies alone. Rows keep their order and number, so a
        // row index means the same in both lists.
        if (c.HideFileNamePath) s = uFileExtractName(s);
        if (c.HideFileNameExt) s = uFileRemoveExt(s);
        items.push_back(s);
    }
    *lb.Listvalue = items;
    lb.UseMapping = c.UseMapping;
    lb.DisableMapping = c.DisableMapping;
    lb.AnalyseMappingValues();
    lb.SourceSettings = lb.SourceCommands = &c;
    // Rows as high as the combo's text, as many as it asks for.
    const float H = c.GetHeight();
    // A height of 20, a text factor of 0.7 and borders of 2 together give rows of 15; very low
    // combo boxes still get rows of 8.
    const float row = std::max(8.0f, H * c.ValueFontSizeFactor - c.BorderWidthx2 + 3);
    // Without a wish of its own the combo box gets at most 10 rows: 25 items show 10, 3 items show
    // 3, and an empty list still shows 1.
    const int32_t rows =
        std::max(1, std::min(c.nbItemsDisplayCombo > 0 ? c.nbItemsDisplayCombo : 10, c.Count()));
    lb.ItemHeight = row;
    p->SetLeft(x);
    p->SetTop(y + H);
    p->SetWidth(c.FWidth);
    p->SetHeight(row * float(rows) + 2);
    lb.SetDispItemIndex(c.FindDispItemIndex(), true);
    lb.FaderColor = c.FaderColor;
    lb.ValueFontColor = c.ValueFontColor;
    lb.ValueFontBold = c.ValueFontBold;
    lb.ValueFontItalic = c.ValueFontItalic;
    lb.ValueFontUnderline = c.ValueFontUnderline;
    lb.showSelector = c.showSelector;
    lb.SetBorderWidth(1);
    lb.SetShowBorder(true);
    lb.SetBorderColor(Palette(clSelected));
    lb.SetRoundSize(c.FRoundSize);
    lb.ReportMouseMove = LongBoolTrue;
    lb.FModuleParent = c.FModuleParent;
    if (AlphaOf(c.GetBackColor()) != 0) lb.SetBackColor(c.GetBackColor());
    lb.CanAnimate = 0;
    lb.ScrollerWidth = c.ScrollerWidth * 1.5f;
    lb.ValueFontName = c.ValueFontName;
    lb.setImageMode(c.getImageMode());
    lb.FLocked = LongBoolTrue;
    p->SetCanShow(true);
    p->SetVisible(true);
    p->PatchParent = c.PatchParent;
    p->IsOnTop = 1;
    p->BringToFront();
    // Until the stamp is set, Target() returns null and CloseComboPopupOf does not match this
    // panel.
    p->TargetID = c.OriginalUID;
    if (auto* v = dynamic_cast<TuListBoxVisual*>(lb.ControlVisual()))
        v->OnDblClick = [](TControl*) { ComboPopupChoice(); };
}

void ComboPopupChoice() {
    TuComboPopupPanel* p = ComboPopup();
    if (!p) return;
    if (!p->TargetVisual() || !IsLive(p->LB)) {
        // Its combo box is gone or hidden: nothing to apply the row to.
        p->SetCanShow(false);
        return;
    }
    TuListBox& c = *p->Target();
    TuListBox& lb = *p->LB;
    c.StartZoneDisplay = lb.StartZoneDisplay;
    const int32_t row = lb.FDispItemIndex;
    // A false result means the row was not queued and has to take effect now: select it, process
    // the patch, repaint.
    if (!QueueQuantized(c, float(row))) {
        c.SetDispItemIndex(row, true);
        c.ProcessPatchDataOnly();
        c.uFullPaint();
    }
    // The pop-up is looked up again because applying the row can run code that frees it; p may be
    // stale here.
    if (TuComboPopupPanel* still = ComboPopup()) {
        still->Aborted = true;
        still->SetCanShow(false);
    }
}

} // namespace tarvo
