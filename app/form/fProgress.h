#pragma once
// TProgressForm: the borderless splash and progress window of the start, and
// of any progress while the main window is hidden: a picture, the engine
// version, the workspace being loaded, the current text and a thin bar. Once
// start-up loading is done it hides itself CloseInterval after its last text;
// a press anywhere on it, the main window's HideProgress and every dialog hide
// it at once.
//
// Threads: main thread, except setText, which any thread may call: from
// another thread the text is posted to the main thread (a worker never waits
// for the main thread, which may be waiting for it).
#include <memory>
#include <string>
#include <thread>

#include "app/form/uForm.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

class TUiTimer;
class TUiBitmap;
class TSplashView;

// CallBack id that shortens the automatic closing to 200 ms.
inline constexpr intptr_t IdSplashCloseSoon = 0xAEF1;
inline constexpr int32_t SplashWidth = 651, SplashHeight = 235;

// One of the splash's single-line texts: where it stands, its colour, and what it shows.
struct TSplashText {
    TRectF Bounds;
    TAlphaColor Color = 0;
    std::string Text;
};
// The thin bar under the texts: where it stands and how full it is (0 to 1; 0 hides it).
struct TSplashBar {
    TRectF Bounds;
    float Value = 0;
    bool Shown() const { return Value > 0; }
};

class TProgressForm : public TuForm {
  public:
    explicit TProgressForm(TuComponent* AOwner = nullptr);
    ~TProgressForm() override;

    // Bar hidden, form shown and brought to front, automatic closing armed.
    void Affiche();
    // AutoClose 1 arms the automatic closing, anything else stops it; a hidden
    // form is shown; an empty text keeps the current line.
    void setText(const std::string& AText, int32_t AAutoClose = 1);
    // setText of SYNCHROText and SYNCHROAutoClose (main thread): how a text
    // traced on another thread reaches the form.
    void SynchronizedSetText();
    void setWorkspace(const std::string& AWorkspace);
    // A percentage; 0 or less hides the bar.
    void setProgress(float APercent);
    void HideForm();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The timer's step: hides the form once start-up loading is done and the time is up.
    void TimerTimer();

    float Progress() const { return ProgressBar.Value; }
    bool TimerEnabled() const;
    bool HasPicture() const;
    // A change of the text or the bar waits for the end of the frame of the last paint.
    bool RedrawWaiting() const;
    static constexpr double SplashFrameMs = 40;
    // The form's worker has drawn the lines over the picture: painted (main
    // thread).
    void LinesArrived();
    // The last paint showed the picture (or the background where there is
    // none) with the current lines.
    bool PictureShown() const;
    // The times the picture was painted, and the text it showed last.
    int32_t Paints() const;
    const std::string& PaintedText() const;

    // What the form shows (main thread): the engine's version, the workspace
    // being loaded, the current text and the bar; and the picture's file
    // (empty when there is none).
    TSplashText EngineVersion, DisplayedText, WorkspaceName;
    TSplashBar ProgressBar;
    std::string ImageName;
    // The last text shown.
    std::string LatestText;
    double NextCloseTime = 0; // ms of GetElapsedMs
    double CloseInterval = 2000;
    // Set while the form hides itself, so that a second request is ignored.
    bool Closing = false;
    // The text and closing flag handed over for SynchronizedSetText, written
    // on the main thread just before it runs.
    std::string SYNCHROText;
    int32_t SYNCHROAutoClose = 1;
    // Every 100 ms while armed: the automatic closing.
    std::unique_ptr<TUiTimer> Timer;

  private:
    void ArmAutoClose();
    void StartPictureWorker();
    void LinesChanged();
    void InvalidateTextAndBar();
    std::unique_ptr<TUiTimer> FRedrawTimer;
    std::thread FPictureWorker;
    TSplashView* FView = nullptr;
};

// The splash form while one exists (main thread).
TProgressForm* SplashForm();
// The face of the splash's three text lines.
TFont SplashTextFont();
// (sw - 651) / 2 and sh / 4, each rounded half to even.
TPointF SplashPosition(float AScreenWidth, float AScreenHeight);

} // namespace tarvo
