/*
 * Drives OnTimer from a precise QTimer, through UiApplication::Guard; it starts disabled, and both
 * SetEnabled and SetInterval can start a period.
 */
#include "platform/ui/uUiTimer.h"

#include <QTimer>

#include "platform/ui/uUiApplication.h"

namespace tarvo {

struct TUiTimer::Impl {
    QTimer Timer;
    bool Enabled = false;
};

TUiTimer::TUiTimer() : FImpl(std::make_unique<Impl>()) {
    FImpl->Timer.setInterval(1000);
    FImpl->Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FImpl->Timer, &QTimer::timeout, [this] {
        if (OnTimer) UiApplication::Guard([this] { OnTimer(this); });
    });
}

TUiTimer::~TUiTimer() {
    FImpl->Timer.stop();
}

int32_t TUiTimer::Interval() const {
    return FImpl->Timer.interval();
}

void TUiTimer::SetInterval(int32_t Ms) {
    // A negative period becomes 0, with which Qt fires as soon as pending events are handled.
    FImpl->Timer.setInterval(std::max(0, Ms));
    if (FImpl->Enabled) FImpl->Timer.start(); // restarts the period, as a changed interval does
}

bool TUiTimer::Enabled() const {
    return FImpl->Enabled;
}

void TUiTimer::SetEnabled(bool E) {
    // Enabling a running timer again returns here, so its current period is not restarted.
    if (E == FImpl->Enabled) return;
    FImpl->Enabled = E;
    if (E)
        FImpl->Timer.start();
    else
        FImpl->Timer.stop();
}

} // namespace tarvo
