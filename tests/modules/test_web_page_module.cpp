// "Web Page" against a web view of the test (its queue, the bridge, what is
// loaded when, refused addresses, a missing engine), then with the browser
// engine itself on the offscreen platform: the sample page's button, three
// messages in three blocks, a script filling the page, a url page that posts
// nothing. The engine part is skipped, saying why, when its library is not
// built or the engine cannot start here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgWebPage.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

struct TFakeView : TWebView {
    std::vector<std::string> Loaded, Navigated, Scripts;
    std::function<void(const std::string&)> Handler;
    std::string HandlerName;
    int32_t Handlers = 0;
    bool Shown = false, AnyPage = false;
    TRectF R;
    void Navigate(const std::string& U) override { Navigated.push_back(U); }
    void LoadHTML(const std::string& H) override { Loaded.push_back(H); }
    void ExecuteJavaScript(const std::string& S) override { Scripts.push_back(S); }
    void SetMessageHandler(const std::string& N, std::function<void(const std::string&)> A) override {
        HandlerName = N;
        Handler = std::move(A);
        ++Handlers;
    }
    void SetAcceptMessagesFromAnyPage(bool A) override { AnyPage = A; }
    void SetBounds(const TRectF& B) override { R = B; }
    TRectF Bounds() const override { return R; }
    void Show() override { Shown = true; }
    void Hide() override { Shown = false; }
    bool Visible() const override { return Shown; }
    bool WaitLoaded(int32_t) override { return true; }
    std::string Evaluate(const std::string&, int32_t) override { return {}; }
};

class WebPageModule : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Saved = TpgPanel_Embedded_Web_Page::ViewFactory();
        TpgPanel_Embedded_Web_Page::ViewFactory() = [this](TuWebBrowserPanel&, std::string& E) {
            if (NoEngine) {
                E = "no engine here";
                return std::unique_ptr<TWebView>();
            }
            auto v = std::make_unique<TFakeView>();
            View = v.get();
            return std::unique_ptr<TWebView>(std::move(v));
        };
    }
    void TearDown() override {
        TpgPanel_Embedded_Web_Page::ViewFactory() = Saved;
        ModulesTest::TearDown();
    }
    TpgPanel_Embedded_Web_Page* Make() {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == 893) return dynamic_cast<TpgPanel_Embedded_Web_Page*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << "no kind 893";
        return nullptr;
    }
    static void Press(TuModule* M, TuFader* F) { M->CallBack(F, MsgControl, F->CallBackID, 0); }
    // The panel shown, and the reload it posts delivered.
    void ShowPanel(TpgPanel_Embedded_Web_Page* M, size_t ALoads) {
        M->Panel()->SetVisible(true);
        for (int i = 0; i < 400 && View && View->Loaded.size() < ALoads; ++i)
            Drain(qtMain);
    }
    // A module with its panel shown and the page's handler registered; null
    // (the test failed) when not.
    TpgPanel_Embedded_Web_Page* MakeShown() {
        TpgPanel_Embedded_Web_Page* m = Make();
        if (!m) return nullptr;
        ShowPanel(m, 1);
        if (!View || !View->Handler) {
            ADD_FAILURE() << "no view with the page's handler";
            delete m;
            return nullptr;
        }
        return m;
    }
    TpgPanel_Embedded_Web_Page::TViewFactory Saved;
    TFakeView* View = nullptr;
    bool NoEngine = false;
};

TEST_F(WebPageModule, HTMLLoadsOnlyWhileShownWithTheBridgeInFrontAndUrlsAreHeldToTheWeb) {
    TpgPanel_Embedded_Web_Page* m = Make();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Web Page");
    EXPECT_EQ(SplitCommaText(m->HTML->EVT->GetText(), true), std::vector<std::string>{WebPageSamplePage()});
    EXPECT_EQ(m->ScriptHeader, "<script>\r" + MakeBridgeScript("Tarvo") + "\r</script>\r");
    EXPECT_NE(MakeBridgeScript("Tarvo").find("window.webkit.messageHandlers.Tarvo.postMessage(v);"),
              std::string::npos);

    // Hidden: a new text waits; showing the panel loads it half a second later.
    m->HTML->EVT->SetText(JoinCommaText({"<p>one</p>", "<p>two</p>"}, true));
    Press(m, m->HTML);
    if (View) {
        EXPECT_TRUE(View->Loaded.empty());
    }
    ShowPanel(m, 1);
    ASSERT_NE(View, nullptr);
    ASSERT_EQ(View->Loaded.size(), 1u);
    EXPECT_EQ(View->Loaded[0], m->ScriptHeader + "<p>one</p>\n<p>two</p>");
    EXPECT_EQ(View->HandlerName, "Tarvo");
    Press(m, m->HTML);
    EXPECT_EQ(View->Loaded.size(), 2u);
    EXPECT_EQ(View->Handlers, 1) << "the bridge is registered once";
    EXPECT_FALSE(View->AnyPage);

    const struct {
        const char* URL;
        bool Opens;
    } urls[] = {{"https://example.org/", true}, {"HTTP://example.org", true},   {"about:blank", true},
                {"file:///etc/passwd", false},  {"javascript:alert(1)", false}, {"data:text/html,x", false},
                {"ftp://example.org/", false}};
    for (const auto& u : urls) {
        const size_t before = View->Navigated.size();
        m->URL->EVT->SetText(u.URL);
        Press(m, m->URL);
        EXPECT_EQ(View->Navigated.size(), before + (u.Opens ? 1 : 0)) << u.URL;
    }
    m->AcceptURLPageMessages = LongBoolTrue;
    m->URL->EVT->SetText("https://example.org/");
    Press(m, m->URL);
    EXPECT_TRUE(View->AnyPage);

    m->javaScript->EVT->SetText("document.getElementById('idexample').innerHTML = 'hi';");
    Press(m, m->execute);
    EXPECT_EQ(View->Scripts,
              std::vector<std::string>{"document.getElementById('idexample').innerHTML = 'hi';"});
    m->Panel()->SetVisible(false);
    EXPECT_FALSE(View->Visible());
    delete m;
}

TEST_F(WebPageModule, MessagesComeOutOnePerBlockAndTheWaitingListIsBounded) {
    TpgPanel_Embedded_Web_Page* m = MakeShown();
    ASSERT_NE(m, nullptr);
    for (const char* t : {"a", "b", "c"})
        View->Handler(t);
    for (const char* t : {"a", "b", "c"}) {
        m->Process();
        EXPECT_EQ(m->messages->EVT->GetText(), t);
        EXPECT_TRUE(m->messageReceived->IsOn());
    }
    m->Process();
    EXPECT_FALSE(m->messageReceived->IsOn());
    EXPECT_EQ(m->messages->EVT->GetText(), "c");

    for (size_t i = 0; i < WebPageMaxMessages + 6; ++i)
        View->Handler("m" + std::to_string(i));
    View->Handler(std::string(64 * 1024 + 1, 'x'));
    EXPECT_EQ(m->Waiting(), WebPageMaxMessages);
    EXPECT_EQ(m->Dropped(), 7u);
    m->Process();
    EXPECT_EQ(m->messages->EVT->GetText(), "m6") << "the oldest went";
    delete m;
}

// The engine calls the view's handler on the main thread while the blocks
// take the messages on the engine's thread: each comes out once, in order.
TEST_F(WebPageModule, MessagesPostedOnTheMainThreadComeOutOnTheBlocksThread) {
    TpgPanel_Embedded_Web_Page* m = MakeShown();
    ASSERT_NE(m, nullptr);
    std::atomic<bool> posted{false};
    std::vector<std::string> got;
    std::thread blocks([&] {
        while (!posted || m->Waiting() > 0) {
            m->Process();
            if (m->messageReceived->IsOn()) got.push_back(m->messages->EVT->GetText());
            std::this_thread::yield();
        }
    });
    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i) {
        sent.push_back("m" + std::to_string(i));
        View->Handler(sent.back());
        // One waiting at a time: none is dropped for the list's bound.
        while (m->Waiting() > 0)
            std::this_thread::yield();
    }
    posted = true;
    blocks.join();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(m->Dropped(), 0u);
    delete m;
}

TEST_F(WebPageModule, WithoutTheEngineTheModuleSaysSoOnceAndDoesNothing) {
    NoEngine = true;
    TpgPanel_Embedded_Web_Page* m = Make();
    ASSERT_NE(m, nullptr);
    TracedLines().clear();
    m->Panel()->SetVisible(true);
    m->URL->EVT->SetText("https://example.org/");
    Press(m, m->URL);
    Press(m, m->execute);
    size_t said = 0;
    for (const std::string& l : TracedLines())
        said += l.find("no engine here") != std::string::npos;
    EXPECT_EQ(said, 1u);
    m->Process();
    EXPECT_FALSE(m->messageReceived->IsOn());
    delete m;
}

// ---- The engine itself ----

// The engine's threads are stopped only when the application object goes,
// and a test process never deletes it: left running, they still used the
// heap while the process's exit took down what they use (an abort at exit,
// once in many runs). A process that started the engine ends the
// application once its tests have run.
bool EngineStarted = false;
class TEndTheEngine : public ::testing::Environment {
  public:
    void TearDown() override {
        if (EngineStarted && UiApplication::Exists()) UiApplication::Finalize();
    }
};
[[maybe_unused]] const ::testing::Environment* const EndTheEngine =
    ::testing::AddGlobalTestEnvironment(new TEndTheEngine);

class WebEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Chromium's sandbox needs privileges the test machine's user may lack: off in tests only.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 1);
        Saved = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = TARVO_TEST_BUNDLE;
        Form = uitest::NewForm(640, 480);
        Form->Show();
        std::string error;
        View = CreateWebView(Form.get(), error);
        if (!View) GTEST_SKIP() << "no web engine: " << error;
        EngineStarted = true;
        View->SetBounds({0, 0, 600, 400});
        View->Show();
    }
    void TearDown() override {
        View.reset();
        Form.reset();
        TarvoSettings.ApplicationPath = Saved;
    }
    bool Load(const std::string& AHTML) {
        View->LoadHTML(AHTML);
        return View->WaitLoaded(20000);
    }
    // Waits for AN messages (handling events).
    bool Receive(size_t AN) {
        return uitest::PumpUntil([&] { return Got.size() >= AN; }, 10000);
    }
    std::string Saved;
    std::unique_ptr<TForm> Form;
    std::unique_ptr<TWebView> View;
    std::vector<std::string> Got;
};

TEST_F(WebEngine, ThePagesOwnHTMLTalksToTheProgramAndAUrlPageDoesNot) {
    View->SetMessageHandler("Tarvo", [this](const std::string& T) { Got.push_back(T); });
    const std::string header = "<script>\r" + MakeBridgeScript("Tarvo") + "\r</script>\r";
    if (!Load(header + WebPageSamplePage())) GTEST_SKIP() << "the engine did not load a page in time";
    // The sample page's first button.
    View->Evaluate("document.getElementsByTagName('button')[0].click(); 1", 10000);
    ASSERT_TRUE(Receive(1));
    EXPECT_EQ(Got[0], "{name: \"Alice\", mail: \"alice@example.org\"}");
    // Three calls in a row, in order.
    View->ExecuteJavaScript("sendTarvo('one'); sendTarvo('two'); sendTarvo('three');");
    ASSERT_TRUE(Receive(4));
    EXPECT_EQ(std::vector<std::string>(Got.begin() + 1, Got.end()),
              (std::vector<std::string>{"one", "two", "three"}));
    // A script fills the paragraph without a reload.
    View->ExecuteJavaScript("document.getElementById('idexample').innerHTML = 'from the patch';");
    EXPECT_EQ(View->Evaluate("document.getElementById('idexample').innerHTML", 10000), "from the patch");
    EXPECT_EQ(View->Evaluate("typeof sendTarvo", 10000), "function") << "the page was not reloaded";

    // A page the view navigated to by address is not heard, even posting the same way.
    Got.clear();
    View->Navigate("about:blank");
    ASSERT_TRUE(View->WaitLoaded(20000));
    View->ExecuteJavaScript("window.webkit.messageHandlers.Tarvo.postMessage('from a url page');");
    uitest::PumpUntil([] { return false; }, 1000);
    EXPECT_TRUE(Got.empty());
}

} // namespace
} // namespace tarvo::testing
