/*
 * Wraps a Qt read notifier whose signal runs OnReadable through UiApplication::Guard; a negative
 * descriptor gets no notifier, so Enabled stays false and SetEnabled does nothing.
 */
#include "platform/ui/uUiReadWatch.h"

#include <QSocketNotifier>

#include "platform/ui/uUiApplication.h"

namespace tarvo {

struct TUiReadWatch::Impl {
    std::unique_ptr<QSocketNotifier> Notifier;
};

TUiReadWatch::TUiReadWatch(int Fd) : FImpl(std::make_unique<Impl>()) {
    if (Fd < 0) return;
    FImpl->Notifier = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    QObject::connect(FImpl->Notifier.get(), &QSocketNotifier::activated, [this] {
        // OnReadable is looked up at each activation, so it may be set after construction.
        if (OnReadable) UiApplication::Guard([this] { OnReadable(this); });
    });
}

TUiReadWatch::~TUiReadWatch() = default;

bool TUiReadWatch::Enabled() const {
    return FImpl->Notifier && FImpl->Notifier->isEnabled();
}

void TUiReadWatch::SetEnabled(bool E) {
    if (FImpl->Notifier) FImpl->Notifier->setEnabled(E);
}

} // namespace tarvo
