#include "platform/ui/uUiApplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/uBasicUtils.h"
#include "core/base/uUncheckedLibraryCall.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiFonts.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {

std::function<void()> InputHook; // main thread

bool IsUserInput(const QEvent* Event) {
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Qt leaves the upper halves of the AVX registers in use (its start, showing
// and painting windows). Plain SSE code that then calls the maths library's
// AVX routines (cosf, expf ...) pays a state transition on each call: the
// engine's fade tables, made at start, took 0.6 to 1.8 ms instead of 35 us.
// Cleared when the application is made (the threads started later inherit the
// state), before each event is handed on and after pending events are served.
void ClearUpperVectorState() {
#if defined(__x86_64__)
    // The registers are named so that no value is kept in them across it.
    if (__builtin_cpu_supports("avx"))
        asm volatile("vzeroupper" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                           "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
#endif
}

// The application object: exceptions that escape an event handler end here
// instead of ending the program.
class TQtApplication : public QApplication {
  public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* Receiver, QEvent* Event) override {
        try {
            if (InputHook && IsUserInput(Event)) InputHook();
            ClearUpperVectorState();
            return QApplication::notify(Receiver, Event);
        } catch (const std::exception& E) {
            UiApplication::HandleException(E.what());
        } catch (...) {
            UiApplication::HandleException("Unknown exception");
        }
        return false;
    }
};

TQtApplication* App = nullptr;
int AppArgc = 1;
char AppName[] = "tarvo";
char* AppArgv[] = {AppName, nullptr};
TForm* TheMainForm = nullptr;
bool Hints = false;
std::mutex HandlerGuard;
UiApplication::TExceptionHandler Handler;

void ShowExceptionNow(const std::string& Message) {
    UiApplication::TExceptionHandler h;
    {
        std::lock_guard<std::mutex> g(HandlerGuard);
        h = Handler;
    }
    if (h) {
        try {
            h(Message);
        } catch (...) {
            TraceError(Message, true);
        }
        return;
    }
    TraceError(Message, true);
    if (App && !UiApplication::IsHeadless()) {
        // Not modal: the program goes on while the message is shown.
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Tarvo"), ToQString(Message));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
}

} // namespace

namespace UiApplication {

void Initialize(int argc, char** argv) {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc > 0 && argv) {
        // The application keeps referring to argc and argv for its whole life.
        static std::vector<std::string> args(argv, argv + argc);
        static std::vector<char*> ptrs;
        for (auto& a : args)
            ptrs.push_back(a.data());
        ptrs.push_back(nullptr);
        AppArgc = argc;
        App = new TQtApplication(AppArgc, ptrs.data());
    } else {
        App = new TQtApplication(AppArgc, AppArgv);
    }
    App->setQuitOnLastWindowClosed(false);
    ClearUpperVectorState();
    MarkMainThread();
    TMainThreadHooks hooks;
    hooks.ApplicationExists = &Exists;
    hooks.HandlePendingEvents = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ClearUpperVectorState();
    };
    hooks.RunOnMainThreadAndWait = &RunOnMainThreadAndWait;
    SetMainThreadHooks(hooks);
}

bool Exists() {
    return QCoreApplication::instance() != nullptr;
}

int Run() {
    if (!App) return -1;
    return App->exec();
}

void Quit(int ExitCode) {
    if (!App) return;
    QMetaObject::invokeMethod(
        App, [ExitCode] { QCoreApplication::exit(ExitCode); }, Qt::QueuedConnection);
}

void RunAtFirstIdle(std::function<void()> Proc) {
    QAbstractEventDispatcher* d = App ? QAbstractEventDispatcher::instance(App->thread()) : nullptr;
    if (!d || !Proc) return;
    auto link = std::make_shared<QMetaObject::Connection>();
    *link = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, App, [link, Proc = std::move(Proc)] {
        const std::function<void()> proc = Proc; // the slot goes with the link
        QObject::disconnect(*link);
        Guard(proc);
    });
}

void RunAfterFirstIdle(std::function<void()> Proc) {
    if (!Proc) return;
    RunAtFirstIdle([Proc = std::move(Proc)] { QueueOnMainThread(Proc); });
}

void SetUserInputHook(std::function<void()> Hook) {
    InputHook = std::move(Hook);
}

void StopHelperThreads() {
    QThreadPool::globalInstance()->waitForDone();
}

void Finalize() {
    WaitForFontWorker(); // it uses the toolkit's font database
    // The toolkit's own teardown: the X platform plugin ends its event
    // reader thread, waits for it through the toolkit's own futexes, and
    // frees the events that thread allocated last. The race checker sees
    // neither that wait nor any name in the plugin's frames, and the
    // plugin's own calls cannot be left out by library without losing the
    // locks of the X libraries it shares with the reader: the checker does
    // not look into this call. What the program frees itself is freed
    // before it (the main form, the engine).
    UncheckedLibraryCall([] { delete App; });
    App = nullptr;
    TheMainForm = nullptr;
}

void SetMainForm(TForm* F) {
    TheMainForm = F;
}
TForm* MainForm() {
    return TheMainForm;
}
void SetShowHints(bool B) {
    Hints = B;
}
bool ShowHints() {
    return Hints;
}

bool IsHeadless() {
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

void SetExceptionHandler(TExceptionHandler H) {
    std::lock_guard<std::mutex> g(HandlerGuard);
    Handler = std::move(H);
}

void HandleException(const std::string& Message) {
    if (IsMainThread() || !App)
        ShowExceptionNow(Message);
    else
        QueueOnMainThread([Message] { ShowExceptionNow(Message); });
}

void Guard(const std::function<void()>& Proc) {
    try {
        Proc();
    } catch (const std::exception& E) {
        HandleException(E.what());
    } catch (...) {
        HandleException("Unknown exception");
    }
}

namespace {
std::function<bool()> ModalStopAsked;
} // namespace

void SetModalStop(std::function<bool()> Requested) {
    ModalStopAsked = std::move(Requested);
}

bool ModalStopRequested() {
    return ModalStopAsked && ModalStopAsked();
}

} // namespace UiApplication

struct TModalStopWatch::Impl {
    std::function<void()> OnStop;
    QTimer Poll;
    bool Done = false;
    void Check() {
        if (Done || !UiApplication::ModalStopRequested()) return;
        Done = true;
        Poll.stop();
        OnStop();
    }
};

// A timer rather than a watch on the request's descriptor: the main loop
// watches that one already, and two watches on one descriptor are not
// served alike by every event dispatcher. A stop that came already ends the
// window as soon as its loop runs.
TModalStopWatch::TModalStopWatch(std::function<void()> OnStop) : FImpl(std::make_unique<Impl>()) {
    FImpl->OnStop = std::move(OnStop);
    if (!QCoreApplication::instance()) return;
    FImpl->Poll.setInterval(50);
    QObject::connect(&FImpl->Poll, &QTimer::timeout, [i = FImpl.get()] { i->Check(); });
    FImpl->Poll.start();
    QTimer::singleShot(0, &FImpl->Poll, [i = FImpl.get()] { i->Check(); });
}

TModalStopWatch::~TModalStopWatch() = default;

namespace {

// Qt's queue orders a post before its call with locks of its own, which the
// thread sanitizer cannot see: it would find the poster's writes and the
// call's reads of the same data unordered. A post is made under our lock and
// its call takes that lock first, which orders them where the sanitizer sees.
std::mutex gPosting;

template <class TProc> void PostToMainThread(QObject* App, TProc&& Proc) {
    std::lock_guard<std::mutex> posting(gPosting);
    QMetaObject::invokeMethod(
        App,
        [Proc = std::forward<TProc>(Proc)]() mutable {
            { std::lock_guard<std::mutex> posted(gPosting); }
            Proc();
        },
        Qt::QueuedConnection);
}

} // namespace

void RunOnMainThreadAndWait(const std::function<void()>& Proc) {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Proc();
        return;
    }
    // The hand-over waits on our own lock rather than a blocking Qt
    // connection, whose locks the thread sanitizer cannot see either.
    struct TCall {
        std::mutex guard;
        std::condition_variable doneSignal;
        bool done = false;
        std::exception_ptr failure;
    };
    auto call = std::make_shared<TCall>();
    PostToMainThread(app, [call, &Proc] {
        std::exception_ptr failure;
        try {
            Proc();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> g(call->guard);
        call->failure = failure;
        call->done = true;
        call->doneSignal.notify_one();
    });
    std::unique_lock<std::mutex> g(call->guard);
    call->doneSignal.wait(g, [&] { return call->done; });
    if (call->failure) std::rethrow_exception(call->failure);
}

void QueueOnMainThread(const std::function<void()>& Proc, int32_t DelayMs) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        TraceWarning("QueueOnMainThread: no application object");
        return;
    }
    auto guarded = [Proc] { UiApplication::Guard(Proc); };
    if (DelayMs <= 0) {
        PostToMainThread(app, guarded);
        return;
    }
    // The single-shot timer must be started by the main thread.
    PostToMainThread(app, [app, guarded, DelayMs] { QTimer::singleShot(DelayMs, app, guarded); });
}

TPointF GetUiScreenSize() {
    QScreen* s = App ? QGuiApplication::primaryScreen() : nullptr;
    if (!s) return {1280, 720};
    return {float(std::nearbyint(s->size().width())), float(std::nearbyint(s->size().height()))};
}

float GetUiScreenScale() {
    QScreen* s = App ? QGuiApplication::primaryScreen() : nullptr;
    if (!s) return 1;
    return float(std::nearbyint(s->devicePixelRatio()));
}

TRectF GetUiScreenWorkArea() {
    QScreen* s = App ? QGuiApplication::primaryScreen() : nullptr;
    if (!s) return {0, 0, 1280, 720};
    QRect r = s->availableGeometry();
    return {float(r.left()), float(r.top()), float(r.left() + r.width()), float(r.top() + r.height())};
}

std::vector<TRectF> GetUiScreens() {
    std::vector<TRectF> out;
    if (App) {
        QList<QScreen*> screens = QGuiApplication::screens();
        // The primary display first, the others in the system's order.
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary) screens.removeAll(primary), screens.prepend(primary);
        for (QScreen* s : screens) {
            QRect r = s->geometry();
            out.push_back(
                {float(r.left()), float(r.top()), float(r.left() + r.width()), float(r.top() + r.height())});
        }
    }
    if (out.empty()) out.push_back({0, 0, 1280, 720});
    return out;
}

TPointF GetUiCursorPos() {
    QPoint p = QCursor::pos();
    return {float(p.x()), float(p.y())};
}

void SetUiCursorPos(const TPointF& P) {
    if (App) QCursor::setPos(int(std::lround(P.X)), int(std::lround(P.Y)));
}

std::string ClipboardGetText() {
    if (!App) return {};
    return FromQString(QGuiApplication::clipboard()->text());
}

void ClipboardSetText(const std::string& S) {
    if (App) QGuiApplication::clipboard()->setText(ToQString(S));
}

Qt::CursorShape ToQtCursor(TCursor C) {
    switch (C) {
    case TCursor::crHandPoint:
        return Qt::PointingHandCursor;
    case TCursor::crIBeam:
        return Qt::IBeamCursor;
    case TCursor::crCross:
        return Qt::CrossCursor;
    case TCursor::crSizeWE:
        return Qt::SizeHorCursor;
    case TCursor::crSizeNS:
        return Qt::SizeVerCursor;
    case TCursor::crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case TCursor::crSizeNESW:
        return Qt::SizeBDiagCursor;
    case TCursor::crSizeAll:
        return Qt::SizeAllCursor;
    case TCursor::crDrag:
        return Qt::DragMoveCursor;
    case TCursor::crNo:
        return Qt::ForbiddenCursor;
    case TCursor::crHelp:
        return Qt::WhatsThisCursor;
    case TCursor::crHourGlass:
        return Qt::WaitCursor;
    case TCursor::crNone:
        return Qt::BlankCursor;
    case TCursor::crHSplit:
        return Qt::SplitHCursor;
    case TCursor::crVSplit:
        return Qt::SplitVCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void SetOverrideCursor(TCursor C) {
    if (App) QGuiApplication::setOverrideCursor(QCursor(ToQtCursor(C)));
}

void RestoreOverrideCursor() {
    if (App) QGuiApplication::restoreOverrideCursor();
}

int32_t DoubleClickTimeMs() {
    return App ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 400;
}

} // namespace tarvo
