#pragma once
// Inside the user-interface layer only: a buffered node's picture laid over
// the pixels a painter draws into, without the painter's per-image set-up.
#include <QImage>
#include <QPainter>

namespace tarvo {

// Lays the part Part of the premultiplied picture Pic over what P paints on,
// the picture's top left corner at whole pixel (X, Y) of the painter's
// untransformed coordinates, inside the painter's clip, with the
// painter's own source-over arithmetic, so the pixels equal those of
// P->drawImage. False, touching nothing, where P does not paint straight into
// an image of 32-bit pixels (another engine, a clip of its own, a scaled
// device, another composition mode): the caller lets the painter draw it.
bool BlendPicture(QPainter& P, const QImage& Pic, const QRect& Part, int X, int Y);

// The smallest rectangle holding every pixel of Pic that is not fully clear
// (empty for a clear picture): laying the rest over anything changes nothing.
QRect InkedRect(const QImage& Pic);

} // namespace tarvo
