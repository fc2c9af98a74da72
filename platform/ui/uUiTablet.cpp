/*
 * Keeps the pen receivers in order of registration and passes each point to the last one. Removing
 * that one gives the pen back to the receiver registered before it. TabletPointOf prepares the
 * record and does not touch the list.
 */
#include "platform/ui/uUiTablet.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tarvo {

namespace {

constexpr double TiltRangeDeg = 60; // the pen's tilt limit as Qt reports it

struct TEntry {
    int64_t Token;
    TTabletReceiver Receiver;
};
std::vector<TEntry>& Receivers() {
    static std::vector<TEntry> r;
    return r;
}
int64_t gNextToken = 1;

} // namespace

int64_t AddTabletReceiver(TTabletReceiver AReceiver) {
    // Tokens count up and are not reused, so removing one twice cannot hit a later receiver.
    const int64_t t = gNextToken++;
    Receivers().push_back({t, std::move(AReceiver)});
    return t;
}

void RemoveTabletReceiver(int64_t AToken) {
    std::erase_if(Receivers(), [&](const TEntry& e) { return e.Token == AToken; });
}

bool IsTabletActive() {
    return !Receivers().empty();
}

bool DeliverTabletPoint(const TTabletPoint& P) {
    if (Receivers().empty()) return false;
    // A copy: the receiver may register or remove receivers.
    const TTabletReceiver r = Receivers().back().Receiver;
    // An empty function still counts as a receiver: the point is dropped and the result is true.
    if (r) r(P);
    return true;
}

TTabletPoint TabletPointOf(double AScreenX, double AScreenY, double AZ, double APressure, double ATangential,
                           double ARotationDeg, double ATiltXDeg, double ATiltYDeg, bool AContact,
                           bool AButton1, bool AButton2) {
    // Maps -60 degrees to 0, 0 to 0.5 and 30 to 0.75; 75 is clamped and gives 1.
    const auto tilt = [](double d) { return float((std::clamp(d / TiltRangeDeg, -1.0, 1.0) + 1) / 2); };
    TTabletPoint p;
    p.X = float(std::round(AScreenX));
    p.Y = float(std::round(AScreenY));
    p.Z = float(std::round(AZ));
    p.Pressure = float(APressure);
    p.TangentialPressure = float(ATangential);
    p.Rotation = float(ARotationDeg / 180.0);
    p.TiltX = tilt(ATiltXDeg);
    p.TiltY = tilt(ATiltYDeg);
    p.Twist = 0;
    p.Contact = AContact, p.Button1 = AButton1, p.Button2 = AButton2;
    return p;
}

} // namespace tarvo
