#pragma once
// A web page shown over a window: navigation, HTML text, scripts run in the
// page, and text messages the page posts to a named handler
// (window.webkit.messageHandlers.<name>.postMessage(value)).
//
// The browser engine is large: it lives in a library of its own in the
// bundle's Frameworks folder, opened the first time a view is made, so a
// program that shows no page never maps it. Without that library (a build
// without the engine), when the engine cannot start, or for the superuser
// while the engine's sandbox is on (it would not start and takes the program
// down), no view is made and the caller is told why.
//
// Messages are taken only from a page this view loaded through LoadHTML (a
// page it then navigates to by itself no longer counts), or from any page
// once SetAcceptMessagesFromAnyPage(true). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TForm;

class TWebView {
  public:
    virtual ~TWebView() = default;
    virtual void Navigate(const std::string& AURL) = 0;
    virtual void LoadHTML(const std::string& AHTML) = 0;
    // Runs without a report of its result or errors.
    virtual void ExecuteJavaScript(const std::string& AScript) = 0;
    // Messages posted to the handler AName reach AOnMessage as text (values
    // that are not strings as their JSON text); one handler per view.
    virtual void SetMessageHandler(const std::string& AName,
                                   std::function<void(const std::string& AText)> AOnMessage) = 0;
    virtual void SetAcceptMessagesFromAnyPage(bool AAccept) = 0;
    virtual void SetBounds(const TRectF& R) = 0; // client coordinates of the parent window
    virtual TRectF Bounds() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;

    // For tests and tools: waits, handling events, until the last load
    // finished (false after ATimeoutMs), and evaluates a script to its text.
    virtual bool WaitLoaded(int32_t ATimeoutMs) = 0;
    virtual std::string Evaluate(const std::string& AScript, int32_t ATimeoutMs) = 0;
};

// A view over AParent; null, with AError saying why, when the engine's
// library is missing or the engine cannot start.
std::unique_ptr<TWebView> CreateWebView(TForm* AParent, std::string& AError);
// The library's file name in the Frameworks folder.
inline constexpr const char* WebEngineLibraryName = "libtarvo_webengine.so";

} // namespace tarvo
