/*
 * Grabs a visible window's pixels through its screen and stores them in Out as ARGB32.
 */
#include "platform/ui/uUiShown.h"

#include <QPixmap>
#include <QScreen>

#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

bool GrabShownPixels(const TForm& F, TUiBitmap& Out) {
    QWidget* w = NativeWindowOf(F);
    QScreen* screen = w && w->isVisible() ? w->screen() : nullptr;
    if (!screen) return false;
    const QImage shot = screen->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    // Out is touched only after this check, so a failed grab leaves it unchanged.
    if (shot.isNull()) return false;
    Out.SetSize(shot.width(), shot.height());
    Out.Internal()->SetImage(QImage(shot));
    return true;
}

} // namespace tarvo
