#include "app/form/uFullScreenMacOS.h"

#include "app/form/uForm.h"

namespace tarvo {

void EnableFullScreenMacOS(TuForm* AForm) {
    if (!AForm) return;
    // The desktop offers full screen only to a window that may be resized and maximised.
    TForm& F = AForm->Form();
    F.SetBorderIcons(F.BorderIcons() | biMaximize);
    if (F.BorderStyle() == TFormBorderStyle::Single || F.BorderStyle() == TFormBorderStyle::ToolWindow)
        F.SetBorderStyle(TFormBorderStyle::Sizeable);
}

} // namespace tarvo
