/*
 * Shows the current picture of an image or video player under the wave panel's top bar, and turns
 * mouse and command input into requests to that player. Painting takes the frame the player
 * published in ThumbNail, copies and scales it, and draws it through the visual's own bitmap.
 * Mouse moves with the left button down, and its release, set the play position, while the
 * commands go to the parent on the main queue. Features for video alone go through Player, the
 * rest through Source.
 */
#include "modules/video/uVideoPlayerPanel.h"

#include <cmath>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/video/pgVideoPlayer.h"
#include "primitives/TuBitMap.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

TuVideoPlayerPanel::TuVideoPlayerPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuWavePanel(AOwner, L, T, W, H) {
    SetBackColor(0xFF000000);
    fullHeightSelector = 0;
    ReportEnabledOpacity = LongBoolTrue;
    HasEnabledSettings = 0;
    CanHaveMarkers = 0;
    CanHaveGrid = 0;
    CanRecord = 0;
}

// Null when the parent is an image player; the panel uses this to choose between its video and
// image behaviour.
TpgVideo_Player* TuVideoPlayerPanel::Player() const {
    return dynamic_cast<TpgVideo_Player*>(FModuleParent);
}

TpgImage_Player_Base* TuVideoPlayerPanel::Source() const {
    return dynamic_cast<TpgImage_Player_Base*>(FModuleParent);
}

void TuVideoPlayerPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuVideoPlayerPanelVisual(*this));
    // Files dropped on the panel go to the collection's list display; doOnDragDrop then informs
    // the player.
    if (TpgImage_Player_Base* p = Source(); p && p->FileCollection())
        DropTarget = p->FileCollection()->ListDisplay;
}

void TuVideoPlayerPanel::CreateSettings() {
    TuWavePanel::CreateSettings();
}

namespace {
enum : intptr_t { idOpenVideoFile = 0xFABD3A0, idShowFileList = 0xFABD3A1 };
} // namespace

void TuVideoPlayerPanel::CreateCommands() {
    // The player's own commands come first: opening a file is what its panel is for.
    if (TpgImage_Player_Base* p = Source(); p && p->FileCollection()) {
        const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        const bool video = Player() != nullptr;
        AddCommSep(video ? "cmd_video_files" : "cmd_image_files");
        AddCommand(video ? "cmd_open_video_file" : "cmd_open_image_file", cb, idOpenVideoFile, 0, "cm-open.png",
                   false, false);
        AddCommand("cmd_show_file_list", cb, idShowFileList, 0, "", false, false);
    }
    TuCursorPanel::CreateCommands();
}

void TuVideoPlayerPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The commands' buttons call back on the async queue: the dialog and the
    // window are the main thread's, where the player takes them.
    if (LParam == 0 && (WParam == idOpenVideoFile || WParam == idShowFileList)) {
        if (Source() && Source()->FileCollection())
            doCallBackParent(WParam == idOpenVideoFile ? idVideoPlayerOpenFiles : idVideoPlayerShowList, 0, qtMain);
        // The panel's own commands end here even when there is no collection to act on.
        return;
    }
    TuWavePanel::CallBack(Sender, Msg, WParam, LParam);
}

// Maps X over the panel's width to a position from 0 to 1: X = 300 on a width of 400 gives 0.75. A
// drag past either side is clamped to the start or the end.
void TuVideoPlayerPanel::ProcessMouseMove(float X, float Y) {
    TpgVideo_Player* p = Player();
    if (!p || !p->Position || GetWidth() <= 0) return;
    // Clicks on the caption or the top bar, with a margin of 2, must not move the play position.
    if (Y <= GetRealCaptionHeight() + TopBarHeight + 2) return;
    p->Position->SetValue(std::clamp(X / GetWidth(), 0.0f, 1.0f), true);
}

TuVideoPlayerPanelVisual::TuVideoPlayerPanelVisual(TuVideoPlayerPanel& APanel)
    : TuWavePanelVisual(APanel), FPanel(APanel), DisplayedImage(new TuBitMap(10, 10)) {}

TuVideoPlayerPanelVisual::~TuVideoPlayerPanelVisual() {
    delete DisplayedImage;
}

void TuVideoPlayerPanelVisual::PaintBackToCanvas(TCanvas& Canvas) {
    SetTopBottomMargins();
    DrawBasics(Canvas);
    if (FPanel.GetMinimized()) return;
    DrawTopBar(Canvas);
    drawLoopSection(Canvas);
    TpgImage_Player_Base* player = FPanel.Source();
    TuFramePoolNew* pool = LeasingFramePool();
    if (!player || !pool) return;
    // The player's frame, held while it is drawn; none once its lease ended.
    TFrameHolds held(*pool);
    const TuFrame* published = held.Leased(player->ThumbNail.load());
    if (!published || published->Width() <= 0 || published->Height() <= 0) return;
    // Scaling applies the frame's transparency to it: to a copy, the frame is the player's.
    TuFrame* frame = held.NewFrame(&FPanel, published);
    if (!frame) return;
    published->CopyTo(frame);
    const float top = FPanel.GetRealCaptionHeight() + FPanel.TopBarHeight;
    const float w = TControl::Width(), h = TControl::Height() - top;
    if (w < 1 || h < 1) return;
    // The fit is computed for the area under the top bar alone, then moved down by the bar's
    // height.
    TRectF fit = FitRectF(float(frame->Width()), float(frame->Height()), w, h);
    fit.Offset(0, top);
    // The frame needs whole pixels, while fit keeps its fractions for DrawBitmap: a height of
    // 224.6 gives a frame of 225 rows drawn into 224.6.
    TuFrame* scaled =
        held.NewFrame(&FPanel, int32_t(std::nearbyint(fit.Width())), int32_t(std::nearbyint(fit.Height())));
    if (!scaled) return;
    ScaleFrameIntoFrame(frame, scaled);
    // The dimmer is carried over before FrameToBitmap turns the scaled frame into the bitmap.
    scaled->Dimmer = frame->Dimmer;
    FrameToBitmap(scaled, DisplayedImage);
    Canvas.DrawBitmap(*DisplayedImage, DisplayedImage->BoundsF(), fit, Opacity());
    // The time code is for video players only, at the bottom left of the picture rather than of
    // the panel.
    if (FPanel.showTimeCode && FPanel.Player()) {
        Canvas.Fill.Color = Palette(clFontLight);
        Canvas.Font.Size = 12;
        Canvas.FillText(TRectF(fit.Left + 2, fit.Top, fit.Right, fit.Bottom - 2),
                        FPanel.Player()->GetpositionString(), false, Opacity(), 0, TTextAlign::Leading,
                        TTextAlign::Trailing);
    }
}

void TuVideoPlayerPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    // An exception from the base or the player stops here and does not reach the control
    // framework.
    try {
        TuWavePanelVisual::MouseMove(Shift, X, Y);
        if (MouseLeftDown) FPanel.ProcessMouseMove(X, Y);
    } catch (...) {
    }
}

void TuVideoPlayerPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    try {
        // Read before the base call, which handles the release and may clear MouseLeftDown.
        const bool left = MouseLeftDown;
        TuWavePanelVisual::MouseUp(Button, Shift, X, Y);
        if (left && Button == TMouseButton::mbLeft) FPanel.ProcessMouseMove(X, Y);
    } catch (...) {
    }
}

void TuVideoPlayerPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    TuWavePanelVisual::doOnDragDrop(Sender, Data, Point);
    // The player is told last, once the base class has handled the drop.
    if (TpgImage_Player_Base* p = FPanel.Source()) p->FilesDropped();
}

} // namespace tarvo
