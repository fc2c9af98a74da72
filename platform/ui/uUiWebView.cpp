#include "platform/ui/uUiWebView.h"

#include <unistd.h>

#include <cstdlib>

#include <QWidget>

#include "core/files/uDynamicLibraries.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {

// The library's one entry: a view over a native parent, or null with the reason.
using TCreateView = TWebView* (*)(QWidget* AParent, std::string* AError);

TCreateView EngineEntry(std::string& AError) {
    static TCreateView entry = nullptr;
    static std::string error;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (TLibHandle h = LoadDynamicLibrary(WebEngineLibraryName))
            BindLibraryEntry(entry, "tarvo_web_view_create", h);
        if (!entry) {
            error = "the web engine library ";
            error += WebEngineLibraryName;
            error += " is not installed";
        }
    }
    AError = error;
    return entry;
}

} // namespace

std::unique_ptr<TWebView> CreateWebView(TForm* AParent, std::string& AError) {
    AError.clear();
    if (!AParent) {
        AError = "no window for the web page";
        return nullptr;
    }
    // The engine's sandbox refuses to start for the superuser and the engine
    // then takes the program down: said instead, unless the sandbox was
    // switched off on purpose for this run.
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        AError = "the web engine does not run as the superuser with its sandbox on";
        return nullptr;
    }
    TCreateView create = EngineEntry(AError);
    if (!create) return nullptr;
    QWidget* parent = NativeWindowOf(*AParent);
    if (!parent) {
        AError = "no window for the web page";
        return nullptr;
    }
    return std::unique_ptr<TWebView>(create(parent, &AError));
}

} // namespace tarvo
