#pragma once
// What a window shows, read back from the window system (on the offscreen
// platform, the window's own backing store): what its paints so far have
// left there, whichever parts each of them drew.
#include "platform/ui/uUiBitmap.h"

namespace tarvo {

class TForm;

// The window's client area as shown now; false when it cannot be read (a
// window never shown). Main thread.
bool GrabShownPixels(const TForm& F, TUiBitmap& Out);

} // namespace tarvo
