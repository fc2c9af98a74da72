#pragma once
// Pen tablet events: every window of the program hands a tablet pen event
// (press, move, release) to the newest registered receiver instead of
// treating it as mouse input; with no receiver the pen acts as a mouse. Qt
// delivers the pen on X11 and Wayland without extra permissions, to the
// window under it.
//
// Threads: main thread only (registration and delivery).
#include <cstdint>
#include <functional>

namespace tarvo {

// One pen event: position (screen pixels, whole numbers), height above the
// tablet, pressure 0..1, tangential (barrel) pressure -1..1, rotation -1..1
// (half turns), each tilt mapped from -60..60 degrees to 0..1, twist (0);
// and whether the tip touches and the two barrel buttons are held.
struct TTabletPoint {
    float X = 0, Y = 0, Z = 0, Pressure = 0, TangentialPressure = 0, Rotation = 0, TiltX = 0.5f, TiltY = 0.5f,
          Twist = 0;
    bool Contact = false, Button1 = false, Button2 = false;
};

using TTabletReceiver = std::function<void(const TTabletPoint&)>;

// Registers a receiver; the newest one receives. The token removes exactly it.
int64_t AddTabletReceiver(TTabletReceiver AReceiver);
void RemoveTabletReceiver(int64_t AToken);
// True while a receiver is registered.
bool IsTabletActive();
// Hands P to the newest receiver; false when there is none (the event layer's call).
bool DeliverTabletPoint(const TTabletPoint& P);
// The record of a pen event's raw values (tilts in degrees, rotation in degrees).
TTabletPoint TabletPointOf(double AScreenX, double AScreenY, double AZ, double APressure, double ATangential,
                           double ARotationDeg, double ATiltXDeg, double ATiltYDeg, bool AContact,
                           bool AButton1, bool AButton2);

} // namespace tarvo
