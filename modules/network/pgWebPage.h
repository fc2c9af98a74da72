#pragma once
// "Web Page" shows a web page inside the patch's control panel and lets the
// patch and the page talk: "url" navigates (http, https and about: only),
// "html" loads a whole HTML text with the bridge script in front of it, and
// "javascript" runs in the page on "execute". The page's sendTarvo(text)
// posts to the program; the module hands the messages out one per block on
// "messages", oldest first. Only the page loaded through "html" is heard,
// unless the "accept messages from url pages" setting is on; the waiting list
// keeps at most 1,024 messages (the oldest go, counted).
//
// The page is drawn by the platform's web view (uUiWebView.h), made the first
// time the panel shows; without the browser engine the module says so once and
// does nothing else.
//
// Threads: the view and every callback run on the main thread; the page's
// messages are appended there under Locker, and Process takes them under it
// on the patch thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/model/uLockers.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/operators/pgOperators.h"
#include "platform/ui/uUiWebView.h"

namespace tarvo {

class TuButton;
class TuSwitch;
class TpgPanel_Embedded_Web_Page;

inline constexpr intptr_t idWebPageURL = 0x43F01, idWebPageHTML = 0x43F02, idWebPageExecute = 0x43F03;
inline constexpr size_t WebPageMaxMessages = 1024;

// The script put in front of every HTML text: sendTarvo posts to the handler AName.
std::string MakeBridgeScript(const std::string& AName);
// The sample page "html" starts with (one line).
std::string WebPageSamplePage();

class TuWebBrowserPanel : public TuModulePanel {
  public:
    TuWebBrowserPanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuWebBrowserPanel"; }
    void TestAndCreateCtrl() override;
    void SetVisible(bool V) override;
    TpgPanel_Embedded_Web_Page* PageModule() const;
    // Shows the view and has the page loaded into it shortly after.
    void ShowView(TWebView& AView);
};

class TpgPanel_Embedded_Web_Page : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgPanel_Embedded_Web_Page() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    // Where views come from: the platform's, over the panel's window, unless
    // a test gives its own. Null with the reason when there is none; null
    // without a reason while none can be made yet (asked again later).
    using TViewFactory =
        std::function<std::unique_ptr<TWebView>(TuWebBrowserPanel& APanel, std::string& AError)>;
    static TViewFactory& ViewFactory();

    TuWebBrowserPanel* Panel() const { return dynamic_cast<TuWebBrowserPanel*>(panCtrl); }
    // The view, made on first need; null (said once) without the engine.
    TWebView* View();
    TWebView* ViewIfAny() const { return WebBrowserPanel.get(); }
    // The page's message, as the view hands it over (main thread).
    void PagePosted(const std::string& AText);
    size_t Waiting();
    uint64_t Dropped() const { return FDropped; }

    TuFader *URL = nullptr, *HTML = nullptr, *messages = nullptr, *javaScript = nullptr;
    TuSwitch* messageReceived = nullptr;
    TuButton* execute = nullptr;
    std::string ScriptHeader;
    // Setting: messages from pages reached through "url" are taken too.
    TLongBool AcceptURLPageMessages = 0;

  private:
    void LoadHTML();
    void Navigate();

    std::unique_ptr<TWebView> WebBrowserPanel;
    bool BridgeRegistered = false, ViewRefused = false;
    TuLocker* Locker = nullptr;
    std::deque<std::string> msgList; // under Locker
    uint64_t FDropped = 0;           // under Locker
};

void WebPageKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
