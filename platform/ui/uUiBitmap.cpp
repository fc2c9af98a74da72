#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiBitmapFirstUse.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <chrono>
#include <cstring>

#include "core/files/uFiles.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {
// 96 dpi, so that font sizes mean the same on bitmaps as on windows.
constexpr int DotsPerMeter96 = 3780;

QImage NewImage(int32_t W, int32_t H) {
    if (W <= 0 || H <= 0) return QImage();
    QImage img(W, H, QImage::Format_ARGB32);
    if (img.isNull()) return img;
    img.setDotsPerMeterX(DotsPerMeter96);
    img.setDotsPerMeterY(DotsPerMeter96);
    img.fill(0);
    return img;
}

// How long a change of the pixel memory waits for another thread's mapping.
constexpr auto MappedWait = std::chrono::milliseconds(2000);

// Replaces the pixel memory. A mapping held by another thread is waited for,
// since that thread may still be writing through it; a mapping held by the
// calling thread, or one that outlasts the wait, refuses the change and the
// picture stays as it was. ASet makes the change.
template <class TSet> bool ReplaceUnmapped(TUiBitmap::Impl& I, const char* What, TSet&& ASet) {
    if (I.Canvas && IsMainThread()) I.Canvas->Internal()->Pending.Flush();
    std::unique_lock<std::mutex> g(I.MapGuard);
    if (I.Mapped && I.MappedBy != std::this_thread::get_id())
        I.Unmapped.wait_for(g, MappedWait, [&] { return !I.Mapped; });
    if (I.Mapped) {
        g.unlock();
        TraceError(std::string("Bitmap ") + What + " refused: the bitmap is mapped", false);
        return false;
    }
    ASet();
    return true;
}

bool ReplaceImage(TUiBitmap::Impl& I, QImage&& Img, const char* What) {
    return ReplaceUnmapped(I, What, [&] { I.SetImage(std::move(Img)); });
}

// A, R, G, B colour APixel (straight alpha) over the opaque AUnder.
uint32_t BlendOver(uint32_t APixel, uint32_t AUnder) {
    const uint32_t a = APixel >> 24;
    if (a == 255) return APixel;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (APixel >> shift) & 0xFF, u = (AUnder >> shift) & 0xFF;
        out |= ((c * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Reads a picture from a device (a file, or bytes read before): first as the
// format its name gives when the toolkit reads that format itself (asking the
// image plugins loads every plugin and the libraries behind them, a few
// milliseconds of the start), then by its content. ARGB32 at 96 dpi; null
// when it cannot be read.
QImage ReadPicture(QIODevice* Device, const QByteArray& Format) {
    QImage img;
    if (!Format.isEmpty()) {
        QImageReader reader(Device, Format);
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true);
        img = reader.read();
    }
    if (img.isNull() && Device->seek(0)) {
        QImageReader reader(Device);
        reader.setAutoTransform(true);
        img = reader.read();
    }
    if (img.isNull()) return img;
    img = img.convertToFormat(QImage::Format_ARGB32);
    img.setDotsPerMeterX(DotsPerMeter96);
    img.setDotsPerMeterY(DotsPerMeter96);
    return img;
}

// The width and height a PNG's header (its signature, then the IHDR chunk)
// gives; empty when the bytes do not start as a PNG does.
QSize PngSize(const QByteArray& Bytes) {
    static const char Signature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    if (Bytes.size() < 24 || std::memcmp(Bytes.constData(), Signature, 16) != 0) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(Bytes.constData()) + 16;
    const auto be = [](const uint8_t* q) {
        return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    };
    const uint32_t w = be(p), h = be(p + 4);
    // The format allows 2^31 - 1; the toolkit's images end far below.
    if (w == 0 || h == 0 || w > 32767 || h > 32767) return {};
    return QSize(int(w), int(h));
}

// The formats the toolkit reads without its plugins.
QByteArray BuiltInFormat(const QString& Name) {
    const QByteArray suffix = QFileInfo(Name).suffix().toLower().toLatin1();
    return suffix == "png" || suffix == "bmp" || suffix == "xpm" || suffix == "ppm" ? suffix : QByteArray();
}
} // namespace

void TUiBitmap::Impl::Defer(QByteArray&& Bytes, const QByteArray& Format, QSize Size, const QString& Name) {
    std::lock_guard<std::mutex> g(DecodeGuard);
    FImage = QImage();
    DeferredBytes = std::move(Bytes);
    DeferredFormat = Format;
    DeferredSize = Size;
    DeferredName = Name;
    Deferred.store(true, std::memory_order_release);
}

void TUiBitmap::Impl::Decode() {
    std::lock_guard<std::mutex> g(DecodeGuard);
    if (!Deferred.load(std::memory_order_relaxed)) return;
    QBuffer buf(&DeferredBytes);
    buf.open(QIODevice::ReadOnly);
    QImage img = ReadPicture(&buf, DeferredFormat);
    // Its header read, its pixels not: the picture keeps the size it gave,
    // transparent.
    if (img.isNull()) {
        TraceError("picture not readable: " + DeferredName.toStdString(), false);
        img = NewImage(DeferredSize.width(), DeferredSize.height());
    }
    FImage = std::move(img);
    DeferredBytes.clear();
    Deferred.store(false, std::memory_order_release);
}

void SettlePictures(const TUiBitmap& B) {
    // Only nodes queue pictures, and nodes paint on the main thread.
    if (!IsMainThread()) return;
    if (const auto& c = B.Internal()->Canvas) c->Internal()->Pending.Flush();
}

TUiReadyPicture::TUiReadyPicture(const TUiBitmap& Source, int32_t AWidth, int32_t AHeight,
                                 TAlphaColor ABackground)
    : FImpl(std::make_unique<Impl>()) {
    if (Source.IsEmpty() || AWidth <= 0 || AHeight <= 0) return;
    QImage& out = FImpl->Image;
    out = QImage(AWidth, AHeight, QImage::Format_RGB32);
    if (out.isNull()) return;
    const QImage& src = Source.Internal()->Image();
    if (src.width() == AWidth && src.height() == AHeight && src.format() == QImage::Format_ARGB32) {
        // At its own size it is blended over the background here, row by row:
        // the toolkit would first convert the whole picture on worker threads
        // of its own, started for this alone and kept for half a minute.
        const uint32_t back = ABackground | 0xFF000000u;
        for (int32_t y = 0; y < AHeight; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
            auto* to = reinterpret_cast<uint32_t*>(out.scanLine(y));
            for (int32_t x = 0; x < AWidth; ++x)
                to[x] = BlendOver(from[x], back);
        }
        return;
    }
    out.fill(ToQColor(ABackground | 0xFF000000u));
    // Scaled as a window's painter scales a picture it draws smoothly.
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(0, 0, AWidth, AHeight), src);
}

TUiReadyPicture::TUiReadyPicture(int32_t AWidth, int32_t AHeight, TAlphaColor ABackground)
    : FImpl(std::make_unique<Impl>()) {
    if (AWidth <= 0 || AHeight <= 0) return;
    QImage& out = FImpl->Image;
    out = QImage(AWidth, AHeight, QImage::Format_RGB32);
    if (!out.isNull()) out.fill(ToQColor(ABackground | 0xFF000000u));
}

TUiReadyPicture::TUiReadyPicture(const TUiReadyPicture& Source, int32_t ALeft, int32_t ATop, int32_t AWidth,
                                 int32_t AHeight)
    : FImpl(std::make_unique<Impl>()) {
    if (AWidth <= 0 || AHeight <= 0) return;
    FImpl->Image = Source.FImpl->Image.copy(ALeft, ATop, AWidth, AHeight);
}

TUiReadyPicture::~TUiReadyPicture() = default;

void TUiReadyPicture::Draw(const std::function<void(TCanvas&)>& APaint) {
    if (FImpl->Image.isNull() || !APaint) return;
    QPainter p(&FImpl->Image);
    // As a window's paint (TNativeWindow::paintEvent) sets its painter.
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    TCanvas c;
    AttachPainter(c, &p);
    APaint(c);
    DetachPainter(c);
}

int32_t TUiReadyPicture::Width() const {
    return FImpl->Image.width();
}
int32_t TUiReadyPicture::Height() const {
    return FImpl->Image.height();
}
bool TUiReadyPicture::IsEmpty() const {
    return FImpl->Image.isNull();
}

TUiBitmap::TUiBitmap() : FImpl(std::make_unique<Impl>()) {}

TUiBitmap::TUiBitmap(int32_t AWidth, int32_t AHeight) : TUiBitmap() {
    SetSize(AWidth, AHeight);
}

TUiBitmap::~TUiBitmap() {
    if (FImpl->Canvas && FImpl->Canvas->InScene()) FImpl->Canvas->EndScene();
}

int32_t TUiBitmap::Width() const {
    return FImpl->Size().width();
}
int32_t TUiBitmap::Height() const {
    return FImpl->Size().height();
}
bool TUiBitmap::IsEmpty() const {
    return FImpl->Size().isEmpty();
}

bool TUiBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
    if (AWidth == Width() && AHeight == Height()) return true;
    bool painting = FImpl->Canvas && FImpl->Canvas->InScene();
    if (painting) FImpl->Canvas->EndScene();
    return ReplaceImage(*FImpl, NewImage(AWidth, AHeight), "resize");
}

bool TUiBitmap::Map(TMapAccess Access, TBitmapData& Data) {
    Data = TBitmapData{};
    SettlePictures(*this);
    std::lock_guard<std::mutex> g(FImpl->MapGuard);
    if (FImpl->Image().isNull() || FImpl->Mapped) return false;
    // Rows of a 32-bit image are 4-byte aligned, so they carry no padding.
    Data.Data =
        Access == TMapAccess::Read ? const_cast<uint8_t*>(FImpl->Image().constBits()) : FImpl->Image().bits();
    Data.Pitch = int32_t(FImpl->Image().bytesPerLine());
    Data.Width = Width();
    Data.Height = Height();
    FImpl->Mapped = true;
    FImpl->MappedBy = std::this_thread::get_id();
    return true;
}

void TUiBitmap::Unmap(TBitmapData& Data) {
    {
        std::lock_guard<std::mutex> g(FImpl->MapGuard);
        FImpl->Mapped = false;
        FImpl->MappedBy = {};
    }
    FImpl->Unmapped.notify_all();
    Data = TBitmapData{};
}

bool TUiBitmap::IsMapped() const {
    std::lock_guard<std::mutex> g(FImpl->MapGuard);
    return FImpl->Mapped;
}

void TUiBitmap::Clear(TAlphaColor Color) {
    SettlePictures(*this);
    if (!FImpl->Image().isNull()) FImpl->Image().fill(uint32_t(Color));
}

void TUiBitmap::Assign(const TUiBitmap& Source) {
    if (&Source == this) return;
    SettlePictures(Source);
    ReplaceImage(*FImpl, Source.FImpl->Image().copy(), "copy");
}

TAlphaColor TUiBitmap::Pixel(int32_t X, int32_t Y) const {
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
    SettlePictures(*this);
    return reinterpret_cast<const uint32_t*>(FImpl->Image().constScanLine(Y))[X];
}

void TUiBitmap::SetPixel(int32_t X, int32_t Y, TAlphaColor Color) {
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
    SettlePictures(*this);
    reinterpret_cast<uint32_t*>(FImpl->Image().scanLine(Y))[X] = Color;
}

TCanvas& TUiBitmap::Canvas() {
    if (!FImpl->Canvas) {
        FImpl->Canvas = std::make_unique<TCanvas>();
        FImpl->Canvas->Internal()->Target = this;
    }
    return *FImpl->Canvas;
}

bool TUiBitmap::LoadFromFile(const std::string& FileName) {
    QFile file(ToQString(FileName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QImage img = ReadPicture(&file, BuiltInFormat(file.fileName()));
    return !img.isNull() && ReplaceImage(*FImpl, std::move(img), "load");
}

bool LoadFromFileOnFirstUse(TUiBitmap& Bitmap, const std::string& FileName) {
    const QString name = ToQString(FileName);
    // The bytes are read now, so the picture stays what the file held: one
    // open, one status and the reads (the toolkit's file asks its status thrice).
    std::string read;
    if (BuiltInFormat(name) != "png" || !uFileReadAllBytes(FileName, read)) return Bitmap.LoadFromFile(FileName);
    QByteArray bytes = QByteArray::fromStdString(read);
    // The size from the header read here: the toolkit's reader would first
    // look through its image plugins, which the start does not need.
    const QSize size = PngSize(bytes);
    if (size.isEmpty()) return Bitmap.LoadFromFile(FileName);
    TUiBitmap::Impl& I = *Bitmap.Internal();
    return ReplaceUnmapped(I, "load", [&] { I.Defer(std::move(bytes), "png", size, name); });
}

void DecodeNow(TUiBitmap& Bitmap) {
    Bitmap.Internal()->Image();
}

bool TUiBitmap::LoadFromMemory(const uint8_t* Data, size_t Size) {
    QImage img;
    if (!Data || !img.loadFromData(Data, int(Size))) return false;
    return ReplaceImage(*FImpl, img.convertToFormat(QImage::Format_ARGB32), "load");
}

bool TUiBitmap::SaveToFile(const std::string& FileName) const {
    if (FImpl->Image().isNull()) return false;
    SettlePictures(*this);
    QString name = ToQString(FileName);
    QByteArray fmt = QFileInfo(name).suffix().toLower().toLatin1();
    if (fmt == "jpg" || fmt == "jpeg") // no alpha in JPEG: flatten on white
    {
        QImage flat(FImpl->Image().size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, FImpl->Image());
        p.end();
        return flat.save(name, "JPG");
    }
    return FImpl->Image().save(name, fmt.isEmpty() ? "PNG" : fmt.constData());
}

bool TUiBitmap::SaveToPngStream(std::vector<uint8_t>& Out) const {
    if (FImpl->Image().isNull()) return false;
    SettlePictures(*this);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!FImpl->Image().save(&buf, "PNG")) return false;
    Out.assign(bytes.begin(), bytes.end());
    return true;
}

bool UiLoadImageFile(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
                     std::string& AError) {
    TUiBitmap b;
    if (!b.LoadFromFile(AFileName)) {
        AError = "cannot read the image file " + AFileName;
        return false;
    }
    AW = b.Width(), AH = b.Height();
    const QImage& img = b.Internal()->Image();
    APixels.resize(size_t(AW) * AH);
    for (int32_t y = 0; y < AH; ++y)
        std::memcpy(APixels.data() + size_t(y) * AW, img.constScanLine(y), size_t(AW) * 4);
    return true;
}

bool UiSaveImageFile(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                     std::string& AError) {
    TUiBitmap b(AW, AH);
    if (b.IsEmpty() || !APixels) {
        AError = "no picture to save";
        return false;
    }
    QImage& img = b.Internal()->Image();
    for (int32_t y = 0; y < AH; ++y)
        std::memcpy(img.scanLine(y), APixels + size_t(y) * AW, size_t(AW) * 4);
    if (!b.SaveToFile(AFileName)) {
        AError = "cannot write the image file " + AFileName;
        return false;
    }
    return true;
}

} // namespace tarvo
