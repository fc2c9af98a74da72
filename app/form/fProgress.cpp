#include "app/form/fProgress.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <utility>

#include "controls/base/uImagePool.h"
#include "controls/panels/uPanel.h"
#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uSetupFiles.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiBitmapFirstUse.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

// The picture with the three text lines and the bar, painted in one node over
// the whole client area.
class TSplashView : public TControl {
  public:
    static constexpr float Margin = 9, LineWidth = SplashWidth - 2 * Margin, LineHeight = 17;
    static constexpr float WorkspaceTop = SplashHeight - 64; // 171
    static constexpr float TextTop = WorkspaceTop + 2 * LineHeight,
                           BarTop = WorkspaceTop + 3 * LineHeight + 4;

    // What a new text or progress changes: the text's line, the bar and the
    // margin below them, from a little above the line (glyphs may reach out of it).
    static TRectF TextAndBarArea() { return {0, TextTop - 4, float(SplashWidth), float(SplashHeight)}; }

    std::unique_ptr<TUiBitmap> Picture;
    // The picture at the view's size, made on the worker: painted as it is,
    // without scaling the file's pixels on this thread. The paints before it
    // is ready show the window's background in its place: the start never
    // waits for it (on a busy machine the worker may get its turn late).
    std::unique_ptr<TUiReadyPicture> Shown;
    std::atomic<bool> ShownReady{false}; // Shown set (or given up) by the worker
    bool Coming = false;                 // a worker makes Shown
    bool PictureDrawn = false;           // by the last paint
    std::string Version = "engine version 6.0.240701";
    const std::string* Workspace = nullptr;
    const std::string* Text = nullptr;
    const float* Progress = nullptr;
    double PaintedAt = -1e9; // ms of GetElapsedMs
    int32_t Paints = 0;
    std::string PaintedText;

    void Paint(TCanvas& C) override {
        PaintedAt = GetElapsedMs();
        ++Paints;
        PaintedText = *Text;
        const TRectF all = LocalRect();
        const bool ready = !Coming || ShownReady.load(std::memory_order_acquire);
        PictureDrawn = ready;
        if (!ready) {
            // the window's background until the picture comes
        } else if (Shown && Shown->Width() == int32_t(all.Width()) && Shown->Height() == int32_t(all.Height())) {
            C.DrawReadyPicture(*Shown, all, 1);
        } else if (Picture && !Picture->IsEmpty()) {
            C.DrawBitmap(*Picture, Picture->BoundsF(), all, 1);
        } else {
            C.ClearRect(all, 0xFF1E1E1E);
        }
        C.Font = SplashTextFont();
        auto line = [&](float x, float y, const std::string& s, TAlphaColor colour) {
            C.Fill.Color = colour;
            C.FillText({x, y, x + LineWidth, y + LineHeight}, s, false, 1, 0, TTextAlign::Leading);
        };
        line(8, WorkspaceTop, *Workspace, 0xFFC1C1C1);
        line(8, WorkspaceTop + LineHeight, Version, 0xFFCCCCCC);
        line(Margin, TextTop, *Text, 0xFFC1C1C1);
        if (*Progress > 0) {
            C.Fill.Color = 0xFF3A3A3A;
            C.FillRect({Margin, BarTop, Margin + LineWidth, BarTop + 2}, 0, 0, 0, 1);
            C.Fill.Color = 0xFFC1C1C1;
            C.FillRect({Margin, BarTop, Margin + LineWidth * std::min(*Progress, 1.0f), BarTop + 2}, 0, 0, 0,
                       1);
        }
    }
};

namespace {

TProgressForm* gSplash = nullptr;

bool SplashExistsHook() {
    return gSplash != nullptr;
}

void ShowSplashHook(const std::string& AText, int32_t AAutoClose) {
    if (IsMainThread()) {
        if (gSplash) gSplash->setText(AText, AAutoClose);
        return;
    }
    QueueOnMainThread([AText, AAutoClose] {
        if (gSplash) gSplash->setText(AText, AAutoClose);
    });
}

} // namespace

TFont SplashTextFont() {
    return TFont{"Arial", 12, 0};
}

TPointF SplashPosition(float AScreenWidth, float AScreenHeight) {
    return {float(std::nearbyint((AScreenWidth - SplashWidth) / 2.0)),
            float(std::nearbyint(AScreenHeight / 4.0))};
}

TProgressForm::TProgressForm(TuComponent* AOwner)
    : TuForm(AOwner), FTimer(std::make_unique<TUiTimer>()), FRedrawTimer(std::make_unique<TUiTimer>()) {
    checkcode = FormCheckCode;
    TForm& F = Form();
    F.SetBorderIcons(TBorderIcons(0));
    F.SetBorderStyle(TFormBorderStyle::None);
    F.SetFormStyle(TFormStyle::StayOnTop);
    F.PositionKind = TFormPosition::Designed;
    F.SetClientSize(SplashWidth, SplashHeight);
    const TPointF screen = GetUiScreenSize();
    const TPointF at = SplashPosition(screen.X, screen.Y);
    F.SetPosition(int32_t(at.X), int32_t(at.Y));

    auto view = std::make_unique<TSplashView>();
    FView = view.get();
    FView->Workspace = &FWorkspaceName;
    FView->Text = &FLatestText;
    FView->Progress = &FProgress;
    FView->SetAlign(TAlignLayout::Client);
    FView->SetBounds(0, 0, SplashWidth, SplashHeight);
    FView->OnMouseDown = [this](TControl*, TMouseButton, TShiftState, float, float) { HideForm(); };
    FView->SetParent(F.Root());
    view.release();
    FView->BringToFront();

    // A deployed installation may bring its own picture.
    std::string picture = "progressbar.png";
    if (CountDeployedWorkspaces() > 0) {
        const std::string own = ReadSetupString("splash image");
        if (!own.empty()) picture = own;
    }
    const std::string file = TuImagePool::ResolveImageFileName(picture, nullptr);
    if (!file.empty() && uFileExists(file)) {
        auto bmp = std::make_unique<TUiBitmap>();
        if (LoadFromFileOnFirstUse(*bmp, file)) FView->Picture = std::move(bmp);
    }

    FTimer->SetInterval(100);
    FTimer->SetEnabled(false);
    FTimer->OnTimer = [this](TUiTimer*) { TimerTimer(); };
    FRedrawTimer->SetEnabled(false);
    FRedrawTimer->OnTimer = [this](TUiTimer* T) {
        T->SetEnabled(false);
        FView->InvalidateRect(TSplashView::TextAndBarArea());
    };

    gSplash = this;
    TTraceHooks h = GetTraceHooks();
    h.SplashExists = &SplashExistsHook;
    h.ShowSplash = &ShowSplashHook;
    SetTraceHooks(h);
}

TProgressForm::~TProgressForm() {
    if (FPictureWorker.joinable()) FPictureWorker.join();
    FTimer->SetEnabled(false);
    FRedrawTimer->SetEnabled(false);
    if (gSplash == this) {
        gSplash = nullptr;
        TTraceHooks h = GetTraceHooks();
        h.SplashExists = nullptr;
        h.ShowSplash = nullptr;
        SetTraceHooks(h);
    }
    // The view is the form's own, no control's visual: the window leaves
    // those to their controls as it goes.
    delete std::exchange(FView, nullptr);
    checkcode = 0;
}

TProgressForm* SplashForm() {
    return gSplash;
}

bool TProgressForm::TimerEnabled() const {
    return FTimer->Enabled();
}

bool TProgressForm::HasPicture() const {
    return FView->Picture && !FView->Picture->IsEmpty();
}

void TProgressForm::ArmAutoClose() {
    // During start-up the form stays, however long a step takes.
    if (!TarvoSettings.StartupLoadingDone) return;
    FTimer->SetEnabled(true);
    NextCloseTime = GetElapsedMs() + CloseInterval;
}

void TProgressForm::Affiche() {
    setProgress(0);
    Form().Show();
    StartPictureWorker();
    Form().BringToFront();
    CloseInterval = 2000;
    ArmAutoClose();
    if (TuForm* main = ApplicationMainForm(); main && main != this && main->Form().Visible())
        main->Form().Activate();
}

void TProgressForm::setText(const std::string& AText, int32_t AAutoClose) {
    if (!IsMainThread()) {
        ShowSplashHook(AText, AAutoClose);
        return;
    }
    try {
        CloseInterval = 2000;
        if (AAutoClose == 1)
            ArmAutoClose();
        else
            FTimer->SetEnabled(false);
        if (!Form().Visible()) Affiche();
        // Only the text's line is drawn again, and only when it changes.
        if (!AText.empty() && AText != FLatestText) {
            FLatestText = AText;
            InvalidateTextAndBar();
        }
        Form().BringToFront();
        if (TuForm* main = ApplicationMainForm(); main && main != this && main->Form().Visible())
            main->Form().Activate();
    } catch (...) {
    }
}

void TProgressForm::setWorkspace(const std::string& AWorkspace) {
    if (AWorkspace == FWorkspaceName) return;
    FWorkspaceName = AWorkspace;
    FView->Repaint();
}

void TProgressForm::setProgress(float APercent) {
    const float progress = APercent <= 0 ? 0 : APercent / 100;
    if (progress == FProgress) return;
    FProgress = progress;
    InvalidateTextAndBar();
}

void TProgressForm::InvalidateTextAndBar() {
    // The steps of a start or a load change the text far more often than
    // anyone reads it, and each time the window's events are let through the
    // splash would be painted again: a change within a frame of the last
    // paint waits for that frame's end, the latest text then shown.
    const double since = GetElapsedMs() - FView->PaintedAt;
    if (since >= SplashFrameMs) {
        FRedrawTimer->SetEnabled(false);
        FView->InvalidateRect(TSplashView::TextAndBarArea());
    } else if (!FRedrawTimer->Enabled()) {
        FRedrawTimer->SetInterval(std::max(1, int32_t(std::ceil(SplashFrameMs - since))));
        FRedrawTimer->SetEnabled(true);
    }
}

void TProgressForm::StartPictureWorker() {
    // Decoded and brought to the window's size meanwhile on a worker, then
    // painted (the form waits for the worker before it goes). Started once the
    // window shows: the decoding looks through the toolkit's image plugins
    // under a lock that showing the first window takes too.
    if (!FView->Picture || FPictureWorker.joinable() || FView->Coming) return;
    try {
        FView->Coming = true;
        FPictureWorker = std::thread([v = FView, back = Form().FillColor] {
            try {
                DecodeNow(*v->Picture);
                v->Shown = std::make_unique<TUiReadyPicture>(*v->Picture, SplashWidth, SplashHeight, back);
            } catch (const std::exception&) {
                // painted from the picture itself instead
            }
            v->ShownReady.store(true, std::memory_order_release);
            QueueOnMainThread([] {
                if (gSplash) gSplash->PictureArrived();
            });
        });
    } catch (const std::system_error&) {
        FView->Coming = false;
    }
}

void TProgressForm::PictureArrived() {
    if (!FView->PictureDrawn) FView->Repaint();
}

bool TProgressForm::PictureShown() const {
    return FView->PictureDrawn;
}

bool TProgressForm::RedrawWaiting() const {
    return FRedrawTimer->Enabled();
}

int32_t TProgressForm::Paints() const {
    return FView->Paints;
}

const std::string& TProgressForm::PaintedText() const {
    return FView->PaintedText;
}

void TProgressForm::HideForm() {
    if (!Form().Visible() || FClosing) return;
    FClosing = true;
    try {
        FTimer->SetEnabled(false);
        setProgress(0);
        Form().Hide();
        TraceLog("progress window hidden", false);
        if (TuForm* main = ApplicationMainForm(); main && main != this && main->Form().Visible())
            main->Form().Activate();
    } catch (...) {
    }
    FClosing = false;
}

void TProgressForm::TimerTimer() {
    if (Form().Visible() && TarvoSettings.StartupLoadingDone && GetElapsedMs() > NextCloseTime) HideForm();
}

void TProgressForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == IdSplashCloseSoon) {
        CloseInterval = 200;
        ArmAutoClose();
        return;
    }
    TuForm::CallBack(Sender, Msg, WParam, LParam);
}

} // namespace tarvo
