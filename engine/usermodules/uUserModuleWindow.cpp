// The editor-window services of the host table: one window per module, of
// the program's own form class, whose native handle the library draws into.
// On this platform the handle is the user-interface layer's window id, 0 when
// the program runs without that layer. Interface thread only.
#include <exception>
#include <memory>
#include <string>

#include "controls/visual/uVisualForm.h"
#include "core/log/uTrace.h"
#include "engine/usermodules/uUserModule.h"
#include "engine/usermodules/uUserModuleHost.h"
#include "engine/usermodules/uUserModuleServices.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

namespace {

void* Handle(const TuVisualForm& F) {
    return reinterpret_cast<void*>(F.Form().NativeHandle());
}

// The module's window, or null.
TuVisualForm* WindowOf(void* ModuleInfo) {
    TpgUser* m = UserModuleOfInfo(ModuleInfo);
    return m ? m->Form.get() : nullptr;
}

} // namespace

extern "C" {

void* SDKCreateWindow(void* ModuleInfo) {
    return HostGuarded<void*>("Can't CreateWindow", nullptr, [&]() -> void* {
        TpgUser* m = UserModuleOfInfo(ModuleInfo);
        if (!m || !UiApplication::Exists()) return nullptr;
        if (m->Form) {
            ConsoleTrace("Can't create user module Window :already created...");
            return Handle(*m->Form);
        }
        m->Form = std::make_unique<TuVisualForm>();
        TForm& f = m->Form->Form();
        f.SetClientSize(300, 300);
        f.OnClose = [m](TForm*, TCloseAction&) { m->doOnFormClose(); };
        f.OnResize = [m](TForm* F) { m->doOnFormResize(F->ClientWidth(), F->ClientHeight()); };
        return Handle(*m->Form);
    });
}

void* SDKShowWindow(void* ModuleInfo) {
    return HostGuarded<void*>("Can't ShowWindow", nullptr, [&]() -> void* {
        TuVisualForm* w = WindowOf(ModuleInfo);
        if (!w) return nullptr;
        w->Form().Show();
        w->Form().BringToFront();
        return Handle(*w);
    });
}

void SDKHideWindow(void* ModuleInfo) {
    HostGuarded<int>("Can't HideWindow", 0, [&] {
        if (TuVisualForm* w = WindowOf(ModuleInfo)) w->Form().Hide();
        return 0;
    });
}

void SDKDestroyWindow(void* ModuleInfo) {
    HostGuarded<int>("Can't DestroyWindow", 0, [&] {
        // The reference goes first: a close handler that runs meanwhile finds no window.
        if (TpgUser* m = UserModuleOfInfo(ModuleInfo))
            std::unique_ptr<TuVisualForm> gone = std::move(m->Form);
        return 0;
    });
}

void SDKSetWindowCaption(void* ModuleInfo, const char* caption) {
    HostGuarded<int>("Can't SetWindowCaption", 0, [&] {
        if (TuVisualForm* w = WindowOf(ModuleInfo)) w->Form().SetCaption(caption ? caption : "");
        return 0;
    });
}

void SDKSetWindowClientSize(void* ModuleInfo, int32_t width, int32_t height) {
    HostGuarded<int>("Can't SetWindowClientSize", 0, [&] {
        if (TuVisualForm* w = WindowOf(ModuleInfo)) {
            w->Form().SetClientWidth(width);
            w->Form().SetClientHeight(height);
        }
        return 0;
    });
}

uintptr_t SDKGetTarvoMainWindow() {
    TForm* f = UiApplication::Exists() ? UiApplication::MainForm() : nullptr;
    return f ? f->NativeHandle() : 0;
}

void* SDKGetNSView() {
    return reinterpret_cast<void*>(SDKGetTarvoMainWindow());
}

} // extern "C"

} // namespace tarvo
