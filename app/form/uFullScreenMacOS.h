#pragma once
// Lets a window take the desktop's own full-screen state (the window manager's,
// not a borderless window sized by hand), so that SetFullScreen and the
// desktop's full-screen key agree. Main thread.
namespace tarvo {

class TuForm;

void EnableFullScreenMacOS(TuForm* AForm);

} // namespace tarvo
