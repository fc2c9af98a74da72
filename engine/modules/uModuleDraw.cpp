// TuModule: the module box of the patch editor (geometry and painting in
// uModuleBox.cpp; here the module's entries and look are handed to it).
#include "controls/standard/uFader.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModule.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

// Returns a row for each entry in TabFaders order, hidden ones too, because the painter stores the
// row index as numterminal. Entry points into TabFaders, so the rows must not outlive a change to
// that list; callers build them afresh for each use.
std::vector<TModuleBoxRow> TuModule::BoxRows() const {
    std::vector<TModuleBoxRow> rows;
    rows.reserve(size_t(LengthTabFaders));
    for (int32_t i = 0; i < LengthTabFaders; ++i) {
        const TTabFaderElmt& e = TabFaders[size_t(i)];
        TModuleBoxRow r;
        r.Entry = &e;
        const TuFader* c = e.Control;
        // A missing or destroyed control leaves the entry's own caption and the colour of its flow
        // type.
        if (c && !c->IsDestroyed()) {
            r.Text = c->GetCaption() + c->PolyOrderCaption;
            r.Color = c->EVT->FlowColor;
        } else {
            r.Text = e.Caption;
            r.Color = TFlowType(e.FlowType).getFlowColor();
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

TModuleBoxLook TuModule::BoxLook() const {
    TModuleBoxLook l;
    l.Caption = GetCaption();
    l.FontFamily = FCaptionFontName;
    l.BodyColor = GetModuleBackColor();
    l.HeaderColor = GetBackColor();
    l.CaptionColor = GetCaptionFontColor();
    l.CaptionStyle = GetCaptionFontStyle();
    l.RoundSize = ModuleRoundSize;
    l.CanExpand = CanExpand;
    // Without a patch both icons stay null and the header is painted without them.
    if (TuModuleOwner* p = Patch()) {
        l.ExpandIcon = p->ExpandIcon();
        l.SearchIcon = p->SearchIcon();
    }
    l.FastIcons = TarvoSettings.GraphicQuality == 1;
    return l;
}

// Text is measured on the bitmap's canvas before the box size is known, so a small bitmap stands
// in until doCreateModuleBitMap resizes it.
void TuModule::EnsureBitmap() {
    if (!Bitmap) Bitmap = std::make_unique<TuBitMap>(2, 2);
}

float TuModule::GetModuleWidth() {
    if (IsDestroyed()) return 0;
    EnsureBitmap();
    return ModuleBoxWidth(Bitmap->Canvas(), BoxLook(), BoxRows(), ExpandState);
}

float TuModule::GetModuleHeight() {
    if (IsDestroyed()) return 0;
    return ModuleBoxHeight(BoxRows(), ExpandState, FSearchFilter);
}

// Has to run before drawTerminalNames and drawModuleHeader: it sets the size they read from the
// bitmap, and its body layer clears what they paint.
void TuModule::doCreateModuleBitMap() {
    EnsureBitmap();
    const int32_t W = ModuleBoxPixels(GetModuleWidth());
    const int32_t H = ModuleBoxPixels(GetModuleHeight());
    Bitmap->SetSize(W, H);
    // The control takes the rounded size, so it matches the bitmap exactly; an unchanged size is
    // not set again.
    if (GetWidth() != float(W)) SetWidth(float(W));
    if (GetHeight() != float(H)) SetHeight(float(H));
    PaintModuleBoxBody(*Bitmap, BoxLook());
}

void TuModule::drawTerminalNames() {
    EnsureBitmap();
    TerminalPosition = PaintModuleBoxTerminals(*Bitmap, BoxLook(), BoxRows(), ExpandState, FSearchFilter);
}

void TuModule::drawModuleHeader() {
    EnsureBitmap();
    PaintModuleBoxHeader(*Bitmap, BoxLook(), ExpandState);
}

} // namespace tarvo
