// TuControlBaseVisual: screenshots, thumbnails and the frame-pool branch that
// turns a control into a frame.
#include <cmath>
#include <exception>

#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uListboxEditorPanel.h"
#include "core/base/uBinaryToHexa.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {
constexpr float ThumbnailWidth = 100;
std::string gScreenshotFolder; // the folder last chosen in the screenshot dialog
} // namespace

// Gives a picture no wider than MaxWidth, with the proportions kept before the limits: 400 x 300
// with MaxWidth 100 gives 100 x 75. The value of h on entry is not read; on return it holds the
// height used. The caller owns the bitmap.
TuBitMap* TuControlBaseVisual::doMakeScreenshot(float MaxWidth, float& h, float minH, float maxH) {
    TarvoSettings.CancelAllDrawSelected = LongBoolTrue;
    const TuControlBase& c = *ControlBase;
    float w;
    if (MaxWidth < c.FWidth) {
        w = MaxWidth;
        h = std::max(c.GetHeight() * MaxWidth / c.FWidth, 2.0f);
    } else {
        w = c.FWidth;
        h = c.GetHeight();
    }
    // maxH has the last word when minH is larger, which the thumbnail relies on.
    h = std::min(std::max(h, minH), maxH);
    auto bmp = std::make_unique<TuBitMap>(int32_t(std::nearbyint(w)), int32_t(std::nearbyint(h)));
    try {
        // An empty bitmap or a scene that does not begin gives back a bitmap without the control
        // painted in it.
        if (!bmp->IsEmpty() && bmp->Canvas().BeginScene()) {
            try {
                bmp->Canvas().Clear(0);
                PaintTo(bmp->Canvas(), {0, 0, w, h});
            } catch (...) {
                // A begun scene must be ended on the way out of an exception too.
                bmp->Canvas().EndScene();
                throw;
            }
            bmp->Canvas().EndScene();
        }
    } catch (...) {
        // The flag is global, so a failed painting has to clear it before passing the exception
        // on.
        TarvoSettings.CancelAllDrawSelected = 0;
        throw;
    }
    TarvoSettings.CancelAllDrawSelected = 0;
    return bmp.release();
}

std::string TuControlBaseVisual::doMakeThumbnailScreenshotAsString() {
    const float W = TControl::Width(), H = TControl::Height();
    // Written this way round so that a NaN is refused as well; it also keeps the division by W
    // below from meeting 0.
    if (!(W > 0) || !(H > 0)) return {};
    float h = H;
    // minH is the full height and maxH the scaled one. For 400 x 300 that is 300 and 75, and 75
    // wins. For 50 x 20 the size stays, as 20 lies between 20 and 40.
    std::unique_ptr<TuBitMap> shot(doMakeScreenshot(ThumbnailWidth, h, H, H * ThumbnailWidth / W));
    std::vector<uint8_t> png;
    if (!shot || !shot->SaveToPngStream(png) || png.empty()) return {};
    // Two digits per byte: the string gets its full length first and is then filled in place.
    std::string hex(png.size() * 2, '0');
    BinaryToHexa(png.data(), hex.data(), int32_t(png.size()));
    return hex;
}

// Paints into a canvas of the caller's, unscaled by this method; W and H just bound the area. It
// does nothing if the scene does not begin.
void TuControlBaseVisual::doMakeScreenshotToCanvas(float W, float H, TCanvas& Canv) {
    if (!Canv.BeginScene()) return;
    try {
        PaintTo(Canv, {0, 0, W, H});
    } catch (...) {
        Canv.EndScene();
        throw;
    }
    Canv.EndScene();
}

void TuControlBaseVisual::createScreenShot() {
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    try {
        std::string name;
        // A cancelled dialog ends here without a message.
        if (!UiDialogs::SavePanel("", gScreenshotFolder, "PNG Image | *.png;", "png", name)) return;
        if (const size_t slash = name.rfind('/'); slash != std::string::npos)
            gScreenshotFolder = name.substr(0, slash);
        const size_t dot = name.rfind('.');
        // A dot counts as the start of an extension only after the last slash: "/a.b/shot" keeps
        // its folder and becomes "/a.b/shot.png", and "shot.jpg" becomes "shot.png".
        if (dot != std::string::npos && (name.rfind('/') == std::string::npos || dot > name.rfind('/')))
            name.erase(dot);
        name += ".png";
        float h = c.GetHeight();
        // MaxWidth equal to the control's width means no scaling, and equal limits pin the height.
        std::unique_ptr<TuBitMap> shot(doMakeScreenshot(c.FWidth, h, c.GetHeight(), c.GetHeight()));
        if (shot && !shot->SaveToFile(name))
            TraceError("CreateScreenShots/n" + c.FCaption + "/n" + name, true);
    } catch (const std::exception& e) {
        // A standard exception from the dialog, painting or saving ends as a trace entry and does
        // not reach the caller.
        TraceExceptionObjProcIdent(&c, "CreateScreenShots", c.FCaption, e);
    }
}

// ---- the control's own forwards ----

TuBitMap* ControlScreenshot(const TuControlBase& AControl, float MaxWidth, float& h, float minH, float maxH) {
    TuControlBaseVisual* v = VisualOf(&AControl);
    return v ? v->doMakeScreenshot(MaxWidth, h, minH, maxH) : nullptr;
}

std::string GetThumbnailScreenshotAsString(const TuControlBase& AControl) {
    TuControlBaseVisual* v = VisualOf(&AControl);
    return v && AControl.GetVisible() ? v->doMakeThumbnailScreenshotAsString() : std::string();
}

// ---- frames from controls ----

namespace {

// Null also for a control that is hidden or has no visual yet.
TuControlBase* LiveVisibleControl(const void* APointer) {
    auto* comp = static_cast<const TuComponent*>(APointer);
    if (!IsLive(comp)) return nullptr; // asked of the registry first, never of the memory
    auto* c = dynamic_cast<TuControlBase*>(const_cast<TuComponent*>(comp));
    return c && c->GetVisible() && VisualOf(c) ? c : nullptr;
}

// Serves the frame pool from whatever thread it asks on. The work on the control is done on the
// main thread while the caller waits, so the caller must not hold anything the main thread needs
// meanwhile.
class TuControlFrameSource : public TFrameControlSource {
  public:
    TuFrame* FrameFromControl(TuFramePoolNew& APool, TObject* AOwner, const void* APointer) override {
        // An early way out before the switch of threads. The test is repeated inside, because the
        // control can be hidden or freed before the main thread gets to it.
        if (!LiveVisibleControl(APointer)) return nullptr;
        TuFrame* result = nullptr;
        // Capturing locals by reference is sound because the call returns after the lambda has
        // run.
        RunOnMainThreadAndWait([&] {
            TuControlBase* c = LiveVisibleControl(APointer);
            TuControlBaseVisual* v = c ? VisualOf(c) : nullptr;
            if (!v) return;
            TuBitMap* b = v->DrawBitMapTotal();
            if (!b || b->IsDestroyed()) return;
            TuFrame* f = APool.getNewFrame(AOwner, b->Width(), b->Height());
            if (!f) return;
            // If the copy fails, the buffer is made anew, the control painted again and the copy
            // tried once more into the same frame.
            if (!BitmapToFrame(b, f)) {
                v->RecreateBitMapBuffer();
                b = v->DrawBitMapTotal();
                if (!b || !BitmapToFrame(b, f)) return;
            }
            // Set after a successful copy; the earlier returns leave null.
            result = f;
        });
        return result;
    }
    // On false both sizes are left as the caller had them.
    bool ControlSize(const void* APointer, int32_t& AWidth, int32_t& AHeight) override {
        bool ok = false;
        RunOnMainThreadAndWait([&] {
            if (TuControlBase* c = LiveVisibleControl(APointer)) {
                AWidth = int32_t(std::nearbyint(c->FWidth));
                AHeight = int32_t(std::nearbyint(c->GetHeight()));
                ok = true;
            }
        });
        return ok;
    }
};

// Static, because InstallControlVisuals hands out the addresses of both objects.
TuControlVisualFactory gFactory;
TuControlFrameSource gFrameSource;

} // namespace

void InstallControlVisuals() {
    SetVisualFactory(&gFactory);
    SetFrameControlSource(&gFrameSource);
    StandardControlServices().ProcessClick = [](TuControlBase* C) {
        // The cast gives null for a control without a visual or with another kind of visual, and
        // the click is then ignored.
        if (auto* v = dynamic_cast<TuFaderVisual*>(VisualOf(C))) v->ProcessClick();
    };
    ControlServices().ListBoxEditorEditing = ListEditorEditing;
}

// The hooks go first and the factory last, so no hook remains that expects visuals.
void RemoveControlVisuals() {
    StandardControlServices().ProcessClick = nullptr;
    ControlServices().ListBoxEditorEditing = nullptr;
    SetFrameControlSource(nullptr);
    SetVisualFactory(nullptr);
}

} // namespace tarvo
