#include "platform/ui/uUiSystem.h"

#include <QFontDatabase>

#include "core/base/uBasicUtils.h"
#include "core/base/uFontsList.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiFonts.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

std::vector<std::string> UiFontFamilies() {
    if (!UiApplication::Exists()) {
        if (!IsMainThread()) return {};
        UiApplication::Initialize();
    }
    // The start's font worker loads the toolkit's font database meanwhile:
    // the list is read once it is done, never beside it.
    WaitForFontWorker();
    std::vector<std::string> out;
    for (const QString& f : QFontDatabase::families())
        out.push_back(FromQString(f));
    return out;
}

void InstallUiCoreServices() {
    SetFontFamiliesProvider(&UiFontFamilies);
    TTraceHooks h = GetTraceHooks();
    h.ShowFatalMessage = [](const std::string& Text) { UiDialogs::ShowFatalMessage(Text); };
    SetTraceHooks(h);
}

} // namespace tarvo
