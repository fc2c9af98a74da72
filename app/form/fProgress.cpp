#include "app/form/fProgress.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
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
#include "platform/ui/uUiFonts.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

// The picture with the three text lines and the bar, painted in one node over
// the whole client area.
//
// The picture and the lines are made on the form's worker: the picture
// decoded and brought to the view's size once, then, for each change of the
// lines, the band of the picture under them with the lines drawn over it, in
// the worker's own font (a font's engine is made by each thread that draws
// with it, and the splash's face is the start's costliest). The main thread
// paints what the worker made as it is, and the bar over it; until the worker's
// first band is there the window shows its background. Without a worker the
// main thread draws it all itself.
class TSplashView : public TControl {
  public:
    static constexpr float Margin = 9, LineWidth = SplashWidth - 2 * Margin, LineHeight = 17;
    static constexpr float WorkspaceTop = SplashHeight - 64; // 171
    static constexpr float TextTop = WorkspaceTop + 2 * LineHeight,
                           BarTop = WorkspaceTop + 3 * LineHeight + 4;
    // The band the worker draws the lines in: from a little above the first
    // line (glyphs may reach out of it) to the bottom.
    static constexpr int32_t BandTop = int32_t(WorkspaceTop) - 4;

    // What a new text, workspace or progress changes: the band.
    static TRectF TextAndBarArea() { return {0, float(BandTop), float(SplashWidth), float(SplashHeight)}; }

    struct TLines {
        std::string Workspace, Text;
        bool operator==(const TLines&) const = default;
    };

    std::unique_ptr<TUiBitmap> Picture;
    const std::string Version = "engine version 6.0.240701";
    const std::string* Workspace = nullptr;
    const std::string* Text = nullptr;
    const float* Progress = nullptr;
    double PaintedAt = -1e9; // ms of GetElapsedMs
    int32_t Paints = 0;
    std::string PaintedText;
    bool PictureDrawn = false; // by the last paint, with the current lines
    TLines PaintedLines;       // the lines the last paint showed

    // Main thread: whether a worker makes the picture and the lines, and the
    // last band it made (with its lines).
    bool Working = false;
    std::unique_ptr<TUiReadyPicture> Band;
    TLines BandLines;

    // Shared with the worker, under Guard.
    std::mutex Guard;
    std::condition_variable Wake;
    TLines Wanted;
    uint64_t WantedGeneration = 0, MadeGeneration = 0;
    std::unique_ptr<TUiReadyPicture> Made;
    TLines MadeLines;
    bool Stopping = false;
    // The picture at the view's size over the background, made by the worker
    // before its first band and never changed after it: the main thread reads
    // it once it has a band.
    std::unique_ptr<TUiReadyPicture> Shown;

    TLines CurrentLines() const { return {*Workspace, *Text}; }

    void DrawLines(TCanvas& C, const TLines& L, float Dy) const {
        C.Font = SplashTextFont();
        auto line = [&](float x, float y, const std::string& s, TAlphaColor colour) {
            C.Fill.Color = colour;
            C.FillText({x, y + Dy, x + LineWidth, y + Dy + LineHeight}, s, false, 1, 0, TTextAlign::Leading);
        };
        line(8, WorkspaceTop, L.Workspace, 0xFFC1C1C1);
        line(8, WorkspaceTop + LineHeight, Version, 0xFFCCCCCC);
        line(Margin, TextTop, L.Text, 0xFFC1C1C1);
    }

    // The worker's run: the picture, then a band for each new set of lines
    // until the view stops it. Back: the window's background.
    void Work(TAlphaColor Back, const std::function<void()>& Arrived) {
        std::unique_ptr<TUiReadyPicture> shown;
        try {
            if (Picture) {
                DecodeNow(*Picture);
                shown = std::make_unique<TUiReadyPicture>(*Picture, SplashWidth, SplashHeight, Back);
            }
            if (!shown || shown->IsEmpty())
                shown = std::make_unique<TUiReadyPicture>(SplashWidth, SplashHeight, NoPictureColour);
        } catch (const std::exception&) {
            shown.reset();
        }
        // The lines are the worker's first text.
        WaitForFontConfiguration();
        std::unique_lock<std::mutex> l(Guard);
        Shown = std::move(shown);
        for (;;) {
            Wake.wait(l, [this] { return Stopping || WantedGeneration != MadeGeneration; });
            if (Stopping) return;
            const TLines lines = Wanted;
            const uint64_t generation = WantedGeneration;
            l.unlock();
            std::unique_ptr<TUiReadyPicture> band;
            try {
                if (Shown) {
                    band = std::make_unique<TUiReadyPicture>(*Shown, 0, BandTop, SplashWidth, SplashHeight - BandTop);
                    band->Draw([&](TCanvas& C) { DrawLines(C, lines, -float(BandTop)); });
                }
            } catch (const std::exception&) {
                band.reset();
            }
            l.lock();
            Made = std::move(band);
            MadeLines = lines;
            MadeGeneration = generation;
            l.unlock();
            Arrived();
            l.lock();
        }
    }

    // Main thread: the lines to show changed.
    void WantLines() {
        {
            std::lock_guard<std::mutex> g(Guard);
            Wanted = CurrentLines();
            ++WantedGeneration;
        }
        Wake.notify_one();
    }

    // Main thread: takes the worker's last band; false when nothing new came.
    // A worker that could not make the picture is stopped, and the main
    // thread draws it all from then on.
    bool TakeBand() {
        {
            std::lock_guard<std::mutex> g(Guard);
            if (MadeGeneration == 0) return false;
            if (Shown) {
                if (!Made) return false;
                Band = std::move(Made);
                BandLines = MadeLines;
                return true;
            }
            Working = false;
            Stopping = true;
        }
        Wake.notify_one();
        return true;
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> g(Guard);
            Stopping = true;
        }
        Wake.notify_one();
    }

    void Paint(TCanvas& C) override {
        PaintedAt = GetElapsedMs();
        ++Paints;
        const TRectF all = LocalRect();
        if (!Working) {
            // No worker (or it could make nothing): all of it drawn here.
            PaintedText = *Text;
            PaintedLines = CurrentLines();
            PictureDrawn = true;
            if (Picture && !Picture->IsEmpty())
                C.DrawBitmap(*Picture, Picture->BoundsF(), all, 1);
            else
                C.ClearRect(all, NoPictureColour);
            DrawLines(C, CurrentLines(), 0);
        } else if (Band) {
            // Shown is the worker's no more once a band is there.
            C.DrawReadyPicture(*Shown, all, 1);
            C.DrawReadyPicture(*Band, TextAndBarArea(), 1);
            PaintedText = BandLines.Text;
            PaintedLines = BandLines;
            PictureDrawn = BandLines == CurrentLines();
        } else {
            // the window's background until the worker's first band comes
            PaintedText.clear();
            PictureDrawn = false;
        }
        if (*Progress > 0) {
            C.Fill.Color = 0xFF3A3A3A;
            C.FillRect({Margin, BarTop, Margin + LineWidth, BarTop + 2}, 0, 0, 0, 1);
            C.Fill.Color = 0xFFC1C1C1;
            C.FillRect({Margin, BarTop, Margin + LineWidth * std::min(*Progress, 1.0f), BarTop + 2}, 0, 0, 0,
                       1);
        }
    }

    static constexpr TAlphaColor NoPictureColour = 0xFF1E1E1E;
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
    FView->Stop();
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
            LinesChanged();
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
    LinesChanged();
}

void TProgressForm::LinesChanged() {
    // The worker draws them; its band is painted once it is there.
    if (FView->Working)
        FView->WantLines();
    else
        InvalidateTextAndBar();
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
    // The picture decoded and brought to the window's size, then the lines
    // drawn over it, meanwhile on a worker (the form stops it and waits for it
    // before it goes). Started once the window shows: the decoding looks
    // through the toolkit's image plugins under a lock that showing the first
    // window takes too.
    if (FPictureWorker.joinable()) return;
    FView->Working = true;
    FView->WantLines();
    try {
        FPictureWorker = std::thread([v = FView, back = Form().FillColor] {
            v->Work(back, [] {
                QueueOnMainThread([] {
                    if (gSplash) gSplash->LinesArrived();
                });
            });
        });
    } catch (const std::system_error&) {
        FView->Working = false;
        FView->Repaint();
    }
}

void TProgressForm::LinesArrived() {
    const bool first = !FView->Band;
    if (!FView->TakeBand()) return;
    if (first)
        FView->Repaint();
    else
        InvalidateTextAndBar();
}

bool TProgressForm::PictureShown() const {
    // Lines changed since that paint are not shown yet, whatever it showed.
    return FView->PictureDrawn && FView->PaintedLines == FView->CurrentLines();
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
