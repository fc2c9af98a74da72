#pragma once
// Inside the user-interface layer only: the toolkit objects behind the pimpls.
// Never include this outside platform/ui.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiBlend.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

// While it lives, a stop request (UiApplication::SetModalStop) calls OnStop
// once, on the main thread, from the event loop that runs meanwhile.
class TModalStopWatch {
  public:
    explicit TModalStopWatch(std::function<void()> OnStop);
    ~TModalStopWatch();
    TModalStopWatch(const TModalStopWatch&) = delete;
    TModalStopWatch& operator=(const TModalStopWatch&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

struct TUiReadyPicture::Impl {
    QImage Image; // Format_RGB32, opaque
};

struct TUiBitmap::Impl {
    // Format_ARGB32: little-endian bytes B, G, R, A, straight alpha. A picture
    // file read on first use is decoded by the first call (any thread).
    QImage& Image() {
        if (Deferred.load(std::memory_order_acquire)) Decode();
        return FImage;
    }
    // The picture's size without decoding a file read on first use.
    QSize Size() const {
        return Deferred.load(std::memory_order_acquire) ? DeferredSize : FImage.size();
    }
    // Replaces the picture; a file still to decode is dropped.
    void SetImage(QImage&& Img) {
        std::lock_guard<std::mutex> g(DecodeGuard);
        FImage = std::move(Img);
        DeferredBytes.clear();
        Deferred.store(false, std::memory_order_release);
    }
    // Decode on first use: the file's bytes, their format, the size their
    // header gives and the file's name (for the trace of a failure).
    void Defer(QByteArray&& Bytes, const QByteArray& Format, QSize Size, const QString& Name);
    std::unique_ptr<TCanvas> Canvas;
    // Mapping state: a thread may be writing through a mapping while another
    // resizes, so the pixel memory is only replaced while nobody has it mapped.
    std::mutex MapGuard;
    std::condition_variable Unmapped;
    bool Mapped = false;
    std::thread::id MappedBy;

  private:
    void Decode();
    QImage FImage;
    std::mutex DecodeGuard;
    std::atomic<bool> Deferred{false};
    QByteArray DeferredBytes, DeferredFormat;
    QSize DeferredSize;
    QString DeferredName;
};

struct TCanvas::Impl {
    QPainter* Painter = nullptr; // the active painter (own or a window's)
    QPainter OwnPainter;
    TUiBitmap* Target = nullptr; // bitmap canvas
    bool InScene = false;
    QRectF Dirty;          // area being painted, in target pixels; null: all of it
    TPictureQueue Pending; // buffered pictures not yet laid on the target
    // While a buffered node paints (into its picture, or onto the target in
    // place of it): the picture's place in the painter's world coordinates,
    // and whether anything drawn may have reached beyond it or cleared pixels.
    struct TConfinement {
        bool Confined = false, InPlace = false, Escaped = false;
        QRectF Bounds;
    } Confinement;
    TFont FontKey;
    QFont QtFont;
    bool FontValid = false;
    struct TStaticEntry {
        QFont Font;
        QStaticText Text;
        // Where its glyphs lie, from the text's top left corner: measured the
        // first time a confined paint asks (a second shaping of the text).
        QRectF Ink;
        bool HasInk = false;
    };
    std::unordered_map<QString, TStaticEntry> StaticTexts;
};

inline QColor ToQColor(TAlphaColor C) {
    return QColor(RedOf(C), GreenOf(C), BlueOf(C), AlphaOf(C));
}
inline QString ToQString(const std::string& S) {
    return QString::fromUtf8(S.data(), qsizetype(S.size()));
}
inline std::string FromQString(const QString& S) {
    return S.toStdString();
}
inline QRectF ToQRect(const TRectF& R) {
    return QRectF(R.Left, R.Top, R.Width(), R.Height());
}
inline QTransform ToQTransform(const TMatrix& M) {
    return QTransform(M.M11, M.M12, M.M21, M.M22, M.M31, M.M32);
}
inline TMatrix FromQTransform(const QTransform& T) {
    return {float(T.m11()), float(T.m12()), float(T.m21()), float(T.m22()), float(T.dx()), float(T.dy())};
}
QFont ToQFont(const TFont& F);
int ToQtAlignFlags(TTextAlign H, TTextAlign V, bool WordWrap);
Qt::CursorShape ToQtCursor(TCursor C);

class TForm;
// The native window of a form.
QWidget* NativeWindowOf(const TForm& F);
class TMemo;
class TCodeEditor;
QWidget* NativeWidgetOf(const TMemo& M);
QWidget* NativeWidgetOf(const TCodeEditor& E);

// Makes a canvas draw with an outside painter (a window's paint event).
void AttachPainter(TCanvas& C, QPainter* P);
void DetachPainter(TCanvas& C);
// Notes on a confined canvas whether the area Local (in the painter's current
// coordinates, grown by Pad pixels) may lie beyond the picture.
inline void Reach(TCanvas::Impl& I, const QRectF& Local, qreal Pad) {
    auto& c = I.Confinement;
    if (!c.Confined || c.Escaped) return;
    const QRectF r = I.Painter->worldTransform().mapRect(Local).adjusted(-Pad, -Pad, Pad, Pad);
    if (!c.Bounds.contains(r)) c.Escaped = true;
}
// Lays the buffered pictures still queued on the bitmap's own canvas: before
// its pixels are read, written or replaced.
void SettlePictures(const TUiBitmap& B);

} // namespace tarvo
