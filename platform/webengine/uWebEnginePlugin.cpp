// The web page view over the browser engine, built as a library of its own
// (see platform/ui/uUiWebView.h): only Qt and the view's interface, no other
// part of the program, so opening it maps nothing twice.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/ui/uUiWebView.h"

namespace tarvo {

namespace {

// The length is passed along, so text with zero bytes inside is converted whole instead of
// stopping at the first one.
QString Q(const std::string& S) {
    return QString::fromUtf8(S.data(), qsizetype(S.size()));
}

// A message longer than this is dropped whole by the view.
constexpr qsizetype MaxMessageChars = 64 * 1024;

// The object a page script sees as channel.objects.bridge. Q_INVOKABLE is what lets the web
// channel call post by name, and Q_OBJECT inside a .cpp is why the .moc file is included at the
// end. It decides nothing itself: the view's constructor sets OnPost, where messages are filtered,
// and a post without OnPost set is dropped.
class TBridge : public QObject {
    Q_OBJECT
  public:
    std::function<void(const QString&)> OnPost;
    Q_INVOKABLE void post(const QString& AText) {
        if (OnPost) OnPost(AText);
    }
};

// Knows which navigations the view asked for itself: only a page loaded from
// its own HTML text may post messages.
class TPage : public QWebEnginePage {
  public:
    TPage(QWebEngineProfile* AProfile, QObject* AParent) : QWebEnginePage(AProfile, AParent) {}
    // OwnLoadPending and OwnLoadIsHTML describe a load the view has just asked for; Trusted
    // describes the page now in the main frame. Navigate and LoadHTML set the first two before
    // they start the load, and acceptNavigationRequest turns them into the third.
    bool OwnLoadPending = false, OwnLoadIsHTML = false, Trusted = false;

  protected:
    bool acceptNavigationRequest(const QUrl& AUrl, NavigationType AType, bool AMainFrame) override {
        (void)AUrl;
        (void)AType;
        // A pending request counts for one main-frame navigation. After LoadHTML the first request
        // finds both flags set and Trusted becomes true; a link followed later finds
        // OwnLoadPending false, so Trusted drops to false. Frames inside the page leave all three
        // flags alone, otherwise an embedded frame could use up the pending load.
        if (AMainFrame) {
            Trusted = OwnLoadPending && OwnLoadIsHTML;
            OwnLoadPending = false;
        }
        return true;
    }
};

// Holds the Qt objects behind one view and turns the engine's asynchronous signals into the plain
// calls of TWebView. Loading and Page->Trusted change as events are handled, so they are current
// only while the main thread's event loop runs.
class TWebEngineView final : public TWebView {
  public:
    explicit TWebEngineView(QWidget* AParent) {
        Profile = new QWebEngineProfile(AParent); // off the record: nothing kept on disk
        // Page gets no parent, so the destructor has to delete it itself, at the right moment
        // between View and Profile.
        Page = new TPage(Profile, nullptr);
        View = new QWebEngineView(AParent);
        View->setPage(Page);
        QWebEngineSettings* s = Page->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        Channel = new QWebChannel(Page);
        Bridge = new TBridge();
        // Bridge belongs to Channel and Channel to Page, so deleting Page frees all three.
        Bridge->setParent(Channel);
        Channel->registerObject(QStringLiteral("bridge"), Bridge);
        // The channel's transport object appears in one script world only. It has to be the world
        // the script of SetMessageHandler runs in, or that script finds no qt.webChannelTransport
        // and its queue is never sent.
        Page->setWebChannel(Channel, QWebEngineScript::MainWorld);
        // A message passes when the page came from LoadHTML or AnyPage is on, a handler is set,
        // and the text has at most 65536 UTF-16 units (64 * 1024). Exactly 65536 still passes. The
        // flags are read at the time of the post, so a changed AnyPage applies from the next
        // message on.
        Bridge->OnPost = [this](const QString& T) {
            if (!(Page->Trusted || AnyPage) || !OnMessage || T.size() > MaxMessageChars) return;
            OnMessage(T.toStdString());
        };
        QObject::connect(Page, &QWebEnginePage::loadStarted, [this] { Loading = true; });
        QObject::connect(Page, &QWebEnginePage::loadFinished, [this](bool) { Loading = false; });
        View->hide();
    }
    ~TWebEngineView() override {
        // View goes first because it still shows Page, and the engine requires a profile to
        // outlive the pages made from it.
        delete View;
        delete Page; // the channel with it; the profile goes last
        delete Profile;
    }

    void Navigate(const std::string& AURL) override {
        Page->Trusted = false; // some loads (about:) ask no navigation of the page
        Page->OwnLoadPending = true;
        Page->OwnLoadIsHTML = false;
        // Set here and not left to loadStarted, which may arrive later: a WaitLoaded called
        // straight after would otherwise see no load under way and return true at once.
        Loading = true;
        Page->setUrl(QUrl(Q(AURL)));
    }
    void LoadHTML(const std::string& AHTML) override {
        Page->Trusted = false;
        Page->OwnLoadPending = true;
        // The flags are set before setHtml, so they are in place whenever the engine asks
        // acceptNavigationRequest about this load.
        Page->OwnLoadIsHTML = true;
        Loading = true;
        Page->setHtml(Q(AHTML), QUrl(QStringLiteral("about:blank")));
    }
    void ExecuteJavaScript(const std::string& AScript) override { Page->runJavaScript(Q(AScript)); }
    void SetMessageHandler(const std::string& AName, std::function<void(const std::string&)> AOn) override {
        OnMessage = std::move(AOn);
        QWebEngineScriptCollection& scripts = Page->scripts();
        // The previous script is taken out first, so a second call replaces the handler name
        // instead of leaving two scripts in each new page. The loop walks the list returned by
        // find, not the collection it removes from.
        for (const QWebEngineScript& old : scripts.find(QStringLiteral("tarvo-bridge")))
            scripts.remove(old);
        QFile lib(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString source;
        if (lib.open(QIODevice::ReadOnly)) source = QString::fromUtf8(lib.readAll());
        // The handler the pages call, queueing until the channel is up.
        source +=
            QStringLiteral(
                "\n(function(){var q=[],t=null;function send(v){var s=(typeof v==='string')?v:"
                "JSON.stringify(v);if(t)t.post(s);else q.push(s);}"
                "window.webkit=window.webkit||{};window.webkit.messageHandlers="
                "window.webkit.messageHandlers||{};window.webkit.messageHandlers[%1]={postMessage:send};"
                "if(typeof qt!=='undefined'&&qt.webChannelTransport)new QWebChannel(qt.webChannelTransport,"
                "function(c){t=c.objects.bridge;q.forEach(function(s){t.post(s);});q=[];});})();")
                .arg(QString::fromUtf8(
                         QJsonDocument::fromVariant(QVariantList{Q(AName)}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1));
        // The script runs as a document is created, ahead of the page's own scripts, so these can
        // post at once. A page that is already loaded does not get it: set the handler before the
        // load. The name goes in as JSON, where a list holding log is written ["log"] and loses
        // its brackets to leave "log", so quotes in a name cannot break the script.
        QWebEngineScript s;
        s.setName(QStringLiteral("tarvo-bridge"));
        s.setInjectionPoint(QWebEngineScript::DocumentCreation);
        s.setWorldId(QWebEngineScript::MainWorld);
        s.setRunsOnSubFrames(false);
        s.setSourceCode(source);
        scripts.insert(s);
    }
    void SetAcceptMessagesFromAnyPage(bool A) override { AnyPage = A; }
    void SetBounds(const TRectF& R) override {
        // Edges are cut to whole pixels and the size is kept at 1 or more. Left 10.6 and Right
        // 20.4 give x 10 and width int(9.8) = 9, which Bounds then reports as 10 to 19.
        View->setGeometry(int(R.Left), int(R.Top), std::max(1, int(R.Right - R.Left)),
                          std::max(1, int(R.Bottom - R.Top)));
    }
    TRectF Bounds() const override {
        // Right and bottom are built from the width and height, because QRect::right() and
        // bottom() name the last pixel inside, one less than the edge.
        const QRect g = View->geometry();
        return TRectF{float(g.left()), float(g.top()), float(g.left() + g.width()),
                      float(g.top() + g.height())};
    }
    void Show() override {
        View->show();
        View->raise();
    }
    void Hide() override { View->hide(); }
    bool Visible() const override { return View->isVisible(); }

    bool WaitLoaded(int32_t ATimeoutMs) override {
        QElapsedTimer t;
        t.start();
        // Events are handled in slices of up to 20 ms, as the signals that clear Loading arrive
        // through this thread's event loop. Other handlers of the program can therefore run during
        // the wait. A failed load also ends it with true, since loadFinished ignores its result.
        while (Loading && t.elapsed() < ATimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !Loading;
    }
    std::string Evaluate(const std::string& AScript, int32_t ATimeoutMs) override {
        bool done = false;
        QString result;
        Page->runJavaScript(Q(AScript), [&](const QVariant& V) {
            result = V.toString();
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < ATimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A script that did not answer in time and a script whose value has no text form both give
        // an empty string.
        return done ? result.toStdString() : std::string();
    }

  private:
    QWebEngineProfile* Profile = nullptr;
    TPage* Page = nullptr;
    QWebEngineView* View = nullptr;
    QWebChannel* Channel = nullptr;
    TBridge* Bridge = nullptr;
    std::function<void(const std::string&)> OnMessage;
    bool AnyPage = false, Loading = false;
};

} // namespace

} // namespace tarvo

// The C linkage keeps the name unmangled, so that it matches the text EngineEntry looks up, and
// the visibility attribute exports it. The caller owns the returned view; CreateWebView puts it in
// a unique_ptr.
extern "C" __attribute__((visibility("default"))) tarvo::TWebView*
tarvo_web_view_create(QWidget* AParent, std::string* AError) {
    try {
        // The program makes no shared OpenGL context at start (it would cost every start a GL
        // driver): the engine draws through the scene graph's software renderer.
        static const bool once = [] {
            // The engine's start-up report reads a shared OpenGL context the program does not make.
            QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
            // The graphics interface has to be chosen before the first Quick window exists, hence
            // before the first view is made. A QT_QUICK_BACKEND already set in the environment
            // wins.
            if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
                QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        (void)once;
        return new tarvo::TWebEngineView(AParent);
    } catch (const std::exception& E) {
        // A standard exception becomes a null result with its reason here, so it does not travel
        // through the C entry into the program.
        if (AError) *AError = std::string("the web engine cannot start: ") + E.what();
        return nullptr;
    }
}

#include "uWebEnginePlugin.moc"
