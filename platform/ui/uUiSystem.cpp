#include "platform/ui/uUiSystem.h"

#include <QFontDatabase>

#include "core/base/uBasicUtils.h"
#include "core/base/uFontsList.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

std::vector<std::string> UiFontFamilies() {
    if (!UiApplication::Exists()) {
        if (!IsMainThread()) return {};
        UiApplication::Initialize();
    }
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
