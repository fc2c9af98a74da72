/*
 * Embeds a web view in a control panel and exchanges text with the page in it. The module owns the
 * view; the panel's visual lays it over the visible part of the panel at each paint, and showing
 * it posts a delayed callback that loads the html text. Page messages go from the view's handler
 * through PagePosted into a locked queue, and each Process call takes at most one. The view has to
 * exist and be visible before LoadHTML does anything, so the order is View, ShowView, then the
 * posted load.
 */
#include "modules/network/pgWebPage.h"

#include "modules/network/pgWebBrowser.h"

#include <algorithm>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uPanelVisual.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/operators/pgOperators.h"
#include "platform/ui/uUiControl.h"

namespace tarvo {

namespace {

constexpr const char* BridgeName = "Tarvo";
constexpr size_t MaxMessageBytes = 64 * 1024;
constexpr int32_t ReloadDelayMs = 500;

// The web addresses "Web Browser" opens, and about: pages.
bool URLAllowed(const std::string& U) {
    // rfind from position 0 can only match at the very start, so this is a prefix test.
    return IsWebAddress(U) || LowerCaseASCII(U).rfind("about:", 0) == 0;
}

// What of the control shows in its window: the view is a window of its own
// laid over the drawing, so it must not reach past a parent that clips its
// children (a rack, a scrolled rack container), nor over a panel drawn later
// that covers a whole band of it (a rack's output strip over a control panel
// taller than the room above it). Empty when nothing of it shows.
TRectF ShownRect(const TControl& AControl) {
    TRectF r = AControl.AbsoluteRect();
    // Climbs from the control to the root. At each level the later siblings trim the rectangle
    // first, then the parent's own edges do if it clips.
    for (const TControl* at = &AControl; const TControl* parent = at->Parent(); at = parent) {
        const std::vector<TControl*>& kids = parent->Children();
        for (size_t i = size_t(std::max(at->Index(), 0)) + 1; i < kids.size(); ++i) {
            const auto* v = dynamic_cast<const TuControlBaseVisual*>(kids[i]);
            const TuControlBase* c = v && !v->IsDestroyed() ? v->ControlBase : nullptr;
            // Only a visible, fully opaque sibling (alpha 0xFF) hides what lies under it; a
            // translucent one leaves the rectangle alone.
            if (!c || !kids[i]->Visible() || (c->GetBackColor() >> 24) != 0xFF) continue;
            const TRectF o = kids[i]->AbsoluteRect();
            if (o.Left <= r.Left && o.Right >= r.Right) {
                // With r from 0 to 400 and a full-width sibling from 300 to 500, the second line
                // sets Bottom to 300. A sibling that covers everything first moves Top down to
                // Bottom, which leaves a height of 0. One that covers just a corner or a middle
                // band trims nothing, because the rest would no longer be a single rectangle
                // touching the covered edge.
                if (o.Top <= r.Top && o.Bottom > r.Top) r.Top = std::min(o.Bottom, r.Bottom);
                if (o.Bottom >= r.Bottom && o.Top < r.Bottom) r.Bottom = std::max(o.Top, r.Top);
            } else if (o.Top <= r.Top && o.Bottom >= r.Bottom) {
                if (o.Left <= r.Left && o.Right > r.Left) r.Left = std::min(o.Right, r.Right);
                if (o.Right >= r.Right && o.Left < r.Right) r.Right = std::max(o.Left, r.Left);
            }
        }
        if (parent->ClipChildren()) r = IntersectRect(r, parent->AbsoluteRect());
    }
    return r;
}

// Places the page's view over what shows of the panel wherever it is drawn.
class TuWebBrowserPanelVisual : public TuPanelVisual {
  public:
    explicit TuWebBrowserPanelVisual(TuWebBrowserPanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}
    void PaintToCanvas(TCanvas& Canvas) override {
        TuPanelVisual::PaintToCanvas(Canvas);
        TpgPanel_Embedded_Web_Page* m = P->PageModule();
        // View is asked for only while the panel is visible, so a paint can be what first creates
        // the view.
        TWebView* v = m && P->GetVisible() ? m->View() : nullptr;
        if (!v) return;
        const TRectF r = ShownRect(*this);
        if (r.Width() < 1 || r.Height() < 1) {
            if (v->Visible()) v->Hide();
            return;
        }
        // Bounds are set before the view is shown, so it does not appear at an old place. ShowView
        // runs only for a hidden view; calling it at every paint would post a reload each time.
        if (!(v->Bounds() == r)) v->SetBounds(r);
        if (!v->Visible()) P->ShowView(*v);
    }

  private:
    TuWebBrowserPanel* P;
};

} // namespace

// For "Tarvo" this defines sendTarvo, which posts to messageHandlers.Tarvo and returns quietly
// where that handler is absent. N is pasted in unescaped, so it must be valid inside a JavaScript
// identifier.
std::string MakeBridgeScript(const std::string& N) {
    const std::string CR = "\r";
    return "var send" + N + " = function(parameters) {" + CR + "  var v = parameters;" + CR +
           "  if (!window.webkit || !window.webkit.messageHandlers || !window.webkit.messageHandlers." + N +
           ") {" + CR + "    return;" + CR + "  }" + CR + "  window.webkit.messageHandlers." + N +
           ".postMessage(v);" + CR + "};";
}

// The buttons pass one string that merely looks like an object. The &quot; entities become double
// quotes only after the attribute is parsed, so they do not end onclick early.
std::string WebPageSamplePage() {
    return "<h1>Send to Tarvo</h1>"
           "<button onclick=\"sendTarvo('{name: &quot;Alice&quot;, mail: &quot;alice@example.org&quot;}')\">"
           "Alice</button> "
           "<button onclick=\"sendTarvo('{name: &quot;Bob&quot;, mail: &quot;bob@example.org&quot;}')\">"
           "Bob</button>"
           "<h1>Get from Tarvo</h1><p id=\"idexample\"></p>";
}

// ---- TuWebBrowserPanel ----

TuWebBrowserPanel::TuWebBrowserPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanHaveHeader = 0;
    CanRecord = 0;
    SetShowHeader(false);
    SetToolBarSet(TToolBarSet{});
    MinWidth = 20;
    MinHeight = 20;
}

// Null when the panel has no module or one of another type; the callers here test for it.
TpgPanel_Embedded_Web_Page* TuWebBrowserPanel::PageModule() const {
    return dynamic_cast<TpgPanel_Embedded_Web_Page*>(Module());
}

void TuWebBrowserPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuWebBrowserPanelVisual(*this));
}

void TuWebBrowserPanel::SetVisible(bool V) {
    TuModulePanel::SetVisible(V);
    TpgPanel_Embedded_Web_Page* m = PageModule();
    if (!m) return;
    if (V) {
        // Without a window yet, the view comes with the panel's first drawing.
        if (TWebView* v = m->View()) ShowView(*v);
    } else if (TWebView* v = m->ViewIfAny()) {
        // ViewIfAny is used here instead of View, so hiding a panel never creates a view.
        v->Hide();
    }
}

void TuWebBrowserPanel::ShowView(TWebView& AView) {
    TpgPanel_Embedded_Web_Page* m = PageModule();
    // Show comes before the posted load because LoadHTML ignores a hidden view. The message
    // carries the id of the html inlet, so the delayed load takes the same path through CallBack
    // as an edit of that text.
    AView.Show();
    // The page is loaded again once it can be drawn.
    if (TuMessagesHandler* h = m ? MessagesHandler(qtMain) : nullptr)
        h->uPostMessage(this, m, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(m)),
                        MsgControl, idWebPageHTML, 0, ReloadDelayMs);
}

// ---- TpgPanel_Embedded_Web_Page ----

TpgPanel_Embedded_Web_Page::TViewFactory& TpgPanel_Embedded_Web_Page::ViewFactory() {
    static TViewFactory f = [](TuWebBrowserPanel& P, std::string& AError) -> std::unique_ptr<TWebView> {
        TControl* visual = dynamic_cast<TControl*>(P.ControlVisual());
        TForm* form = visual ? visual->Form() : nullptr;
        // Not in a window yet (the panel is being placed): asked again when it is drawn.
        if (!form) return nullptr;
        return CreateWebView(form, AError);
    };
    return f;
}

TpgPanel_Embedded_Web_Page::~TpgPanel_Embedded_Web_Page() {
    // The view goes first: its message handler captures this module and takes Locker in
    // PagePosted.
    WebBrowserPanel.reset();
    FreeLocker(Locker);
}

void TpgPanel_Embedded_Web_Page::CreateControls() {
    FModuleBackColor = Palette(clInterfaceCtrlModuleColor);
    SetBackColor(FModuleBackColor);
    SavedInPreset = HasSaveInPresetOptions = 0;
    HasHintStringOptions = 0;
    CreateLocker(Locker, this, "web page");
    CreateControlLocation();
    URL = TuFader::CreateTextField(this, "url", "", 0, 0);
    registerControl(URL, true, false, true);
    URL->CallBackID = idWebPageURL;
    // The inlet holds comma text. The sample page is wrapped as a single entry, so the commas and
    // quotes in it survive the split in LoadHTML.
    HTML = TuFader::CreateTextField(this, "html", JoinCommaText({WebPageSamplePage()}, true), 0, 0);
    registerControl(HTML, true, false, true);
    HTML->CallBackID = idWebPageHTML;
    messages = TuFader::CreateTextField(this, "messages", "", 0, 0);
    registerControl(messages, false, true, true);
    messages->DontNeedSave = LongBoolTrue;
    SetSeparator(messages, true, "receive messages");
    messageReceived = TuSwitch::CreateActivityLed(this, "received", 0, 0);
    registerControl(messageReceived, false, true, true);
    messageReceived->DontNeedSave = LongBoolTrue;
    javaScript = TuFader::CreateTextField(this, "javascript", "", 0, 0);
    registerControl(javaScript, true, false, true);
    SetSeparator(javaScript, true, "execute");
    execute = TuButton::CreateButton(this, "execute", 0, 0, false);
    registerControl(execute, true, false, true);
    execute->CallBackID = idWebPageExecute;

    // Without an owning patch to suggest a free spot, the panel lands at 2, 2.
    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuWebBrowserPanel(this, x, y, 600, 400);
    p->FModuleParent = this;
    panCtrl = p;
    ScriptHeader = "<script>\r" + MakeBridgeScript(BridgeName) + "\r</script>\r";
}

void TpgPanel_Embedded_Web_Page::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "web page", 0);
    AddLineLongBool(t, &AcceptURLPageMessages, "accept messages from url pages");
}

TWebView* TpgPanel_Embedded_Web_Page::View() {
    // A refusal is final for this module and keeps returning null. A null without an error text
    // leaves ViewRefused false, so the next paint or callback tries again.
    if (WebBrowserPanel || ViewRefused) return WebBrowserPanel.get();
    TuWebBrowserPanel* p = Panel();
    if (!p) return nullptr;
    std::string error;
    WebBrowserPanel = ViewFactory()(*p, error);
    if (!WebBrowserPanel && !error.empty()) {
        // Said once: without the engine the module does nothing else.
        ViewRefused = true;
        TraceWarningModule("web page off", error);
    }
    return WebBrowserPanel.get();
}

void TpgPanel_Embedded_Web_Page::PagePosted(const std::string& AText) {
    // A text of exactly 65,536 bytes is still taken; one byte more and it is dropped whole, never
    // cut, and counted like an entry pushed out of a full queue.
    if (AText.size() > MaxMessageBytes) {
        Lock(Locker, this);
        ++FDropped;
        UnLock(Locker);
        return;
    }
    Lock(Locker, this);
    msgList.push_back(AText);
    // With 1,024 texts waiting, a new one is appended first and then the oldest is removed, so the
    // newest is kept.
    while (msgList.size() > WebPageMaxMessages) {
        msgList.pop_front();
        ++FDropped;
    }
    UnLock(Locker);
}

size_t TpgPanel_Embedded_Web_Page::Waiting() {
    Lock(Locker, this);
    const size_t n = msgList.size();
    UnLock(Locker);
    return n;
}

void TpgPanel_Embedded_Web_Page::LoadHTML() {
    TWebView* v = WebBrowserPanel.get();
    // While hidden the change waits: showing the panel loads it.
    if (!v || !v->Visible()) return;
    // Done once, since a view that was made is kept until the module ends, and before the load, so
    // that the handler is in place when the page's own scripts start.
    if (!BridgeRegistered) {
        BridgeRegistered = true;
        v->SetMessageHandler(BridgeName, [this](const std::string& T) { PagePosted(T); });
    }
    // The setting is read again at each load and navigation; changing it does not touch the page
    // already shown until then.
    v->SetAcceptMessagesFromAnyPage(AcceptURLPageMessages != 0);
    std::string text;
    // Entries become lines: "a" and "b" give "a", a line feed, then "b". An empty inlet still
    // loads the script header alone.
    const std::vector<std::string> lines = SplitCommaText(HTML->EVT->GetText(), true);
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    v->LoadHTML(ScriptHeader + text);
}

void TpgPanel_Embedded_Web_Page::Navigate() {
    // Unlike LoadHTML, this may create the view and also navigates while it is hidden. An empty
    // url leaves the current page as it is.
    TWebView* v = View();
    if (!v) return;
    const std::string u = URL->EVT->GetText();
    if (u.empty()) return;
    if (!URLAllowed(u)) {
        TraceWarningModule("url refused (http, https and about: only)", u);
        return;
    }
    v->SetAcceptMessagesFromAnyPage(AcceptURLPageMessages != 0);
    v->Navigate(u);
}

void TpgPanel_Embedded_Web_Page::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                          intptr_t LParam) {
    if (LParam == 0 && WParam == idWebPageURL) {
        Navigate();
    } else if (LParam == 0 && WParam == idWebPageHTML) {
        LoadHTML();
    } else if (LParam == 0 && WParam == idWebPageExecute) {
        if (TWebView* v = View()) v->ExecuteJavaScript(javaScript->EVT->GetText());
    } else {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgPanel_Embedded_Web_Page::Process() {
    std::string next;
    bool any = false;
    Lock(Locker, this);
    if (!msgList.empty()) {
        // The text is moved out under the lock and written to the outlet after it, so PagePosted
        // never waits for whatever the outlet sets off.
        next = std::move(msgList.front());
        msgList.pop_front();
        any = true;
    }
    UnLock(Locker);
    if (any) {
        messages->EVT->SetText(next);
        // The led stays at 1 for as many calls as there are texts waiting: three queued texts give
        // three calls at 1, then 0. The last text remains on the outlet.
        messageReceived->SetValueNoCallBack(1);
        messageReceived->Flash();
    } else {
        messageReceived->SetValueNoCallBack(0);
    }
}

void WebPageKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgPanel_Embedded_Web_Page>({893, "TpgPanel_Embedded_Web_Page", "Web Page", "Network"}));
}

} // namespace tarvo
