#pragma once
// Inside the user-interface layer only: buffered nodes' pictures laid over
// the pixels a painter draws into, without the painter's per-image set-up.
#include <QImage>
#include <QPainter>
#include <QRect>

#include <vector>

namespace tarvo {

struct TPicture;

// Pictures held back in the order they were drawn and laid over the image
// in one pass: a window of small nodes is laid in a tight loop that fetches
// each next picture while the last one is laid, instead of one stalled node
// after the other. Whoever draws on the same painter in any other way
// flushes first, so the order of drawing is kept.
class TPictureQueue {
  public:
    TPictureQueue() = default;
    TPictureQueue(const TPictureQueue&) = delete;
    TPictureQueue& operator=(const TPictureQueue&) = delete;
    ~TPictureQueue(); // drops what was never laid
    // Queues the inked part of Pic, its top left corner at whole pixel
    // (X, Y) of the painter's untransformed coordinates, to be laid inside
    // the painter's clip with the painter's own source-over arithmetic, so
    // the pixels equal those of P.drawImage. False, queueing nothing, where
    // P does not paint straight into an image of 32-bit pixels (another
    // engine, a clip of its own, a scaled device, another composition mode,
    // a straight-alpha image that is not opaque under the picture): the
    // caller flushes and lets the painter draw it.
    bool Add(QPainter& P, TPicture& Pic, int X, int Y);
    // Lays every queued picture. Before the painter draws anything else and
    // before it ends.
    void Flush() {
        if (!FItems.empty()) Lay();
        FTarget = nullptr; // the next painter may clip otherwise
    }
    bool Empty() const { return FItems.empty(); }

  private:
    struct TItem {
        const uint32_t* Src; // the picture's pixel at At's top left corner
        qsizetype Stride;    // of the picture, in pixels
        QRect At;            // in the image, inside it
        TPicture* Pic;
    };
    void Lay();
    QImage* FTarget = nullptr;
    bool FStraight = false;   // straight alpha: the painter rounds as for it
    std::vector<QRect> FClip; // the system's clip, or the whole image
    std::vector<TItem> FItems;
};

// A premultiplied picture as its owner keeps it for the queue, with what the
// queue reads at hand, away from the image's own data. The owner settles it
// before it changes or frees the pixels.
struct TPicture {
    const uint32_t* Bits = nullptr; // rows of Width pixels; none: drawn by the painter
    TPictureQueue* QueuedIn = nullptr;
    QRect Inked; // the part that is not clear
    int Width = 0, Height = 0;
    // Takes the pixels of Image, which must stay unchanged while queued.
    void Take(const QImage& Image);
    void Settle() {
        if (QueuedIn) QueuedIn->Flush();
    }
};

// The smallest rectangle holding every pixel of Pic that is not fully clear
// (empty for a clear picture): laying the rest over anything changes nothing.
QRect InkedRect(const QImage& Pic);

} // namespace tarvo
