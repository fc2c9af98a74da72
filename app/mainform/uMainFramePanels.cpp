// The top header and the left menu of the main window.
#include "app/mainform/uMainFramePanels.h"

#include "controls/base/uControlMessages.h"
#include "core/ini/uTranslate.h"

namespace tarvo {

// The switches and margins are set before doReorganize(false), so that first layout already works
// with them. OnZoomed and OnResized are still empty at this point and are tested before each call
// for that reason.
TuTop_Header_Panel::TuTop_Header_Panel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetSnapshotName("TARVO_TOP_HEADER_PANEL");
    FHelpKey = "top-header-panel";
    SetAlign(TAlignLayout::Top);
    SetAutoReorganization(true);
    SetShowHeader(false);
    SetShowCaption(false);
    CanEditCommands = CanEditSettings = CanZoom = LongBoolTrue;
    ReorgAdjustHeightForAll = LongBoolTrue;
    ReorganizeMargin = 0;
    ReorgBottomMargin = 0;
    // Sized to what it holds, but never folded out of sight when that is
    // little (full screen re-lays it out).
    MinHeight = StandardHeaderHeight;
    SetRoundSize(0);
    CanReorganize = CanAutoSize = LongBoolTrue;
    doReorganize(false);
    SetCaption(tarvo::Translate("caption_top_header"));
    Handlers().OnResize = [this](TuControlBase*) { DoOnResize(); };
}

// The base class handles the message first, so OnZoomed runs after the panel's own reaction. Only
// a MsgControl with LParam 0 and one of the two zoom commands gets through.
void TuTop_Header_Panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg == MsgControl && LParam == 0 && (WParam == idZoomIn || WParam == idZoomOut) && OnZoomed)
        OnZoomed();
}

// Runs the panel's own resize work before telling the main form, whose re-layout then follows it.
void TuTop_Header_Panel::DoOnResize() {
    TuPanel::DoOnResize();
    if (OnResized) OnResized();
}

// Unlike the top header, this panel lets its commands be edited but not its settings, and it does
// no layout of its own here. The height of 600 is a starting value, as the panel is aligned to the
// left side.
TuMenuLeftPanel::TuMenuLeftPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetSnapshotName("TARVO_PANEL_LEFTMENU");
    FHelpKey = "main-menu-panel";
    SetAlign(TAlignLayout::Left);
    SetAutoReorganization(true);
    SetShowHeader(false);
    SetShowCaption(false);
    CanEditCommands = LongBoolTrue;
    CanEditSettings = 0;
    ReorganizeMargin = 1.0f;
    ReorgTopMargin = -1.0f;
    ReorganizeInterspaceV = 0;
    ReorgSeparatorSize = 0;
    MinWidth = 20;
    SetHeight(600);
    SetShowBorder(false);
    SetBorderWidth(0);
    SetPadding(0);
    SetBackColor(0);
    dontDrawSelected = LongBoolTrue;
    SetCaption(tarvo::Translate("caption_main_menu"));
    Handlers().OnResize = [this](TuControlBase*) { DoOnResize(); };
}

} // namespace tarvo
