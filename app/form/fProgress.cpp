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
    // The form's texts and bar (main thread; the worker gets copies of the texts).
    const TSplashText* Version = nullptr;
    const TSplashText* Workspace = nullptr;
    const TSplashText* Text = nullptr;
    const TSplashBar* Bar = nullptr;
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

    TLines CurrentLines() const { return {Workspace->Text, Text->Text}; }

    // The bounds and colours never change once the form is made: the worker reads them as they are.
    void DrawLines(TCanvas& C, const TLines& L, float Dy) const {
        C.Font = SplashTextFont();
        auto line = [&](const TSplashText& ALine, const std::string& s) {
            const TRectF& b = ALine.Bounds;
            C.Fill.Color = ALine.Color;
            C.FillText({b.Left, b.Top + Dy, b.Right, b.Bottom + Dy}, s, false, 1, 0, TTextAlign::Leading);
        };
        line(*Workspace, L.Workspace);
        line(*Version, Version->Text);
        line(*Text, L.Text);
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

    // Main thread, once the worker has ended: what it made goes (the picture at
    // the view's size and the bands, about 0.8 MB), and the next showing starts
    // a worker again, as the first did.
    void Forget() {
        std::lock_guard<std::mutex> g(Guard);
        Stopping = false;
        WantedGeneration = MadeGeneration = 0;
        Made.reset();
        Shown.reset();
        MadeLines = {};
        Band.reset();
        BandLines = {};
        Working = false;
        PictureDrawn = false;
    }

    void Paint(TCanvas& C) override {
        PaintedAt = GetElapsedMs();
        ++Paints;
        const TRectF all = LocalRect();
        if (!Working) {
            // No worker (or it could make nothing): all of it drawn here.
            PaintedText = Text->Text;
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
        if (Bar->Shown()) {
            const TRectF& b = Bar->Bounds;
            C.Fill.Color = 0xFF3A3A3A;
            C.FillRect(b, 0, 0, 0, 1);
            C.Fill.Color = 0xFFC1C1C1;
            C.FillRect({b.Left, b.Top, b.Left + b.Width() * std::min(Bar->Value, 1.0f), b.Bottom}, 0, 0, 0, 1);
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
    // Handed over on the main thread itself: two tracing threads never
    // write the fields at once.
    QueueOnMainThread([AText, AAutoClose] {
        if (!gSplash) return;
        gSplash->SYNCHROText = AText;
        gSplash->SYNCHROAutoClose = AAutoClose;
        if (!gSplash->Form().Visible()) gSplash->Affiche();
        gSplash->SynchronizedSetText();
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
    : TuForm(AOwner), Timer(std::make_unique<TUiTimer>()), FRedrawTimer(std::make_unique<TUiTimer>()) {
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

    // The lines and the bar where the form shows them: the workspace, the
    // engine's version under it, the current text, then the bar.
    {
        constexpr float m = TSplashView::Margin, w = TSplashView::LineWidth, lh = TSplashView::LineHeight;
        constexpr float top = TSplashView::WorkspaceTop;
        WorkspaceName = {{8, top, 8 + w, top + lh}, 0xFFC1C1C1, ""};
        EngineVersion = {{8, top + lh, 8 + w, top + 2 * lh}, 0xFFCCCCCC, "engine version 6.0.240701"};
        DisplayedText = {{m, top + 2 * lh, m + w, top + 3 * lh}, 0xFFC1C1C1, ""};
        ProgressBar.Bounds = {m, top + 3 * lh + 4, m + w, top + 3 * lh + 6};
    }

    auto view = std::make_unique<TSplashView>();
    FView = view.get();
    FView->Version = &EngineVersion;
    FView->Workspace = &WorkspaceName;
    FView->Text = &DisplayedText;
    FView->Bar = &ProgressBar;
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
        if (LoadFromFileOnFirstUse(*bmp, file)) {
            FView->Picture = std::move(bmp);
            ImageName = file;
        }
    }

    Timer->SetInterval(100);
    Timer->SetEnabled(false);
    Timer->OnTimer = [this](TUiTimer*) { TimerTimer(); };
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
    Timer->SetEnabled(false);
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
    return Timer->Enabled();
}

bool TProgressForm::HasPicture() const {
    return FView->Picture && !FView->Picture->IsEmpty();
}

void TProgressForm::ArmAutoClose() {
    // During start-up the form stays, however long a step takes.
    if (!TarvoSettings.StartupLoadingDone) return;
    Timer->SetEnabled(true);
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
            Timer->SetEnabled(false);
        if (!Form().Visible()) Affiche();
        // Only the text's line is drawn again, and only when it changes.
        if (!AText.empty()) {
            LatestText = AText;
            if (AText != DisplayedText.Text) {
                DisplayedText.Text = AText;
                LinesChanged();
            }
        }
        Form().BringToFront();
        if (TuForm* main = ApplicationMainForm(); main && main != this && main->Form().Visible())
            main->Form().Activate();
    } catch (...) {
    }
}

void TProgressForm::SynchronizedSetText() {
    setText(SYNCHROText, SYNCHROAutoClose);
}

void TProgressForm::setWorkspace(const std::string& AWorkspace) {
    if (AWorkspace == WorkspaceName.Text) return;
    WorkspaceName.Text = AWorkspace;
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
    if (progress == ProgressBar.Value) return;
    ProgressBar.Value = progress;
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
    if (!Form().Visible() || Closing) return;
    Closing = true;
    try {
        Timer->SetEnabled(false);
        setProgress(0);
        // Hidden, it holds neither its window's pixel buffer nor its pictures:
        // a later showing makes them again, the picture from its file's
        // bytes, decoded on the worker as at the first showing.
        Form().HideAndRelease();
        if (FPictureWorker.joinable()) {
            FView->Stop();
            FPictureWorker.join();
            FView->Forget();
        }
        if (FView->Picture && !ImageName.empty()) {
            auto bmp = std::make_unique<TUiBitmap>();
            if (LoadFromFileOnFirstUse(*bmp, ImageName)) FView->Picture = std::move(bmp);
        }
        TraceLog("progress window hidden", false);
        if (TuForm* main = ApplicationMainForm(); main && main != this && main->Form().Visible())
            main->Form().Activate();
    } catch (...) {
    }
    Closing = false;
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
