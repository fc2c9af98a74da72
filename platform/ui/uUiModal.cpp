// Modal use of a form and its native handle.
#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

void TForm::SetModalResult(TModalResult R) {
    FModalResult = R;
    // Wakes the modal loop when the result comes from outside an event.
    if (R != mrNone && FModalDepth > 0)
        if (auto* app = QCoreApplication::instance())
            QCoreApplication::postEvent(app, new QEvent(QEvent::User));
}

TModalResult TForm::ShowModal() {
    QWidget* w = NativeWindowOf(*this);
    // The root node lives exactly as long as the form: a form freed by a
    // handler inside the loop must not be touched afterwards.
    std::weak_ptr<int> alive = Root()->AliveToken();
    if (w->isVisible()) w->hide(); // modality is taken when the window is shown
    Qt::WindowModality before = w->windowModality();
    w->setWindowModality(Qt::ApplicationModal);
    FModalResult = mrNone;
    ++FModalDepth;
    // A stop request ends the window with the safe answer, whatever its close query says.
    bool stopped = false;
    TModalStopWatch stop([this, &stopped, alive] {
        stopped = true;
        if (!alive.expired()) SetModalResult(mrCancel);
    });
    Show();
    Activate();
    while (!alive.expired()) {
        if (!Visible() || stopped) break;
        if (FModalResult != mrNone) {
            bool canClose = true;
            if (OnCloseQuery) UiApplication::Guard([&] { OnCloseQuery(this, canClose); });
            if (alive.expired()) break;
            if (canClose) break;
            FModalResult = mrNone;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (alive.expired()) return mrCancel;
    --FModalDepth;
    if (FModalResult == mrNone || stopped) FModalResult = mrCancel;
    Hide();
    w->setWindowModality(before);
    return FModalResult;
}

uintptr_t TForm::NativeHandle() const {
    return uintptr_t(NativeWindowOf(*this)->winId());
}

} // namespace tarvo
