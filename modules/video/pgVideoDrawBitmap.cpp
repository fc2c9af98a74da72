// The drawing modules that paint with the 2-D canvas: text, ellipses, paths
// and circles. The frame is copied into the module's bitmap, drawn on, and
// copied back into the output.
//
// Threads: the bitmap belongs to the module's worker, which makes, resizes and
// replaces it itself; the layer allows a bitmap on any thread, one at a time.
// Nothing waits for the main thread: that thread may be waiting for this
// worker while it destroys the module.
#include <algorithm>
#include <memory>

#include "controls/standard/uListbox.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideoDraw.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Holds the job that the canvas modules share: doProcess copies and dims the frame, moves it into
// the bitmap, lets the subclass draw through callProc and moves it back. Subclasses supply the
// controls and callProc and leave the pixel transfer to this class.
class TpgVideo_Draw_Bitmap_generic : public TpgVideo_Draw_Base {
  public:
    using TpgVideo_Draw_Base::TpgVideo_Draw_Base;
    // Each class of this family stops the jobs in its own destructor: the worker calls callProc
    // and reads members of the derived class, which are gone once that destructor has finished.
    ~TpgVideo_Draw_Bitmap_generic() override { StopVideoJobs(); }
    // Draws on BitMap's canvas for a frame of W x H; Arrays hold the parameters.
    virtual void callProc(TCanvas& /*ACanvas*/, double /*W*/, double /*H*/) {}

    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // The dimmer goes into our own copy: the input is someone else's published frame.
        D->CopyFrom(S);
        D->ApplyDimmer();
        const int32_t W = S->Width(), H = S->Height();
        if (W <= 0 || H <= 0) return;
        // The comma expression makes a fresh bitmap and tries once more when the first copy fails.
        // If the second try fails too, the output stays the dimmed copy with nothing drawn on it.
        if (!FrameIntoBitmap(D) && (recreateBitmap(W, H), !FrameIntoBitmap(D))) return;
        // Must run before callProc, which reads Arrays without taking the lock for them.
        TakeParams();
        TCanvas& c = BitMap->Canvas();
        // When the scene cannot begin, the bitmap still holds the copied frame and goes back with
        // nothing added.
        if (c.BeginScene()) {
            callProc(c, W, H);
            c.EndScene();
        }
        // If the bitmap cannot be read back, this job gives an opaque black frame and the fresh
        // bitmap waits for the next one.
        if (!BitmapIntoFrame(D)) {
            recreateBitmap(W, H);
            D->Clear(PixelOpaqueBlack);
        }
    }

  protected:
    // Assigning the new bitmap destroys the old one, so Canvas() has to be asked for again after
    // this call. doProcess takes its reference only once the frame is in the bitmap.
    void recreateBitmap(int32_t W, int32_t H) {
        if (BitMap && ExpertPolicy.GodMode.IsOn())
            TraceToPanel(ClassName() + " : recreate bitmap", true, tmTraceOnly);
        BitMap = std::make_unique<TUiBitmap>(W, H);
    }
    // A frame of another size replaces the bitmap, while equal sizes reuse it. The mapped size is
    // compared as well before copying, because the copy runs over d.Width x d.Height pixels and
    // would leave the frame's data if the two differed.
    bool FrameIntoBitmap(const TuFrame* F) {
        if (!BitMap || BitMap->Width() != F->Width() || BitMap->Height() != F->Height())
            recreateBitmap(F->Width(), F->Height());
        TBitmapData d;
        if (!BitMap->Map(TMapAccess::Write, d)) return false;
        const bool ok = d.Width == F->Width() && d.Height == F->Height();
        // Red and blue change places here and again in BitmapIntoFrame, so the two copies cancel
        // out.
        if (ok) CopyPixelsSwapRB(F->GetData(), d.Data, d.Width, d.Height);
        BitMap->Unmap(d);
        return ok;
    }
    bool BitmapIntoFrame(TuFrame* F) {
        TBitmapData d;
        if (!BitMap || !BitMap->Map(TMapAccess::Read, d)) return false;
        const bool ok = d.Width == F->Width() && d.Height == F->Height();
        if (ok) CopyPixelsSwapRB(d.Data, F->GetData(), d.Width, d.Height);
        // A mapped bitmap has to be unmapped on a size mismatch too, hence the flag instead of an
        // early return.
        BitMap->Unmap(d);
        F->HasAlpha = false;
        return ok;
    }
    // Parameter n, a plain value inlet on a logarithmic scale.
    void SizeParam(int32_t n, const std::string& ACaption, float AValue, uint32_t AFlow) {
        if (TuFaderFilter* f = SetParam(n, ACaption, 0, 1, AValue)) {
            f->SetFlowType(AFlow);
            f->LogScale = lsLog;
        }
    }

    std::unique_ptr<TUiBitmap> BitMap; // worker only
};

// ---- Draw Text -------------------------------------------------------------------------------

class TpgVideo_Draw_Text : public TpgVideo_Draw_Bitmap_generic {
  public:
    using TpgVideo_Draw_Bitmap_generic::TpgVideo_Draw_Bitmap_generic;
    ~TpgVideo_Draw_Text() override { StopVideoJobs(); }
    // These values index both FParams and Arrays, so their order and NBParams have to change
    // together.
    enum { pText, pX, pY, pSize, pColor, pOpacity };
    void AfterCreateControls() override {
        TextLayout = std::make_unique<TTextLayout>();
        NBParams = 6;
        CreateParams();
        if (TuFaderFilter* t = SetParam(pText, "text", 0, 1, 0)) {
            t->SetFlowType(TEXT);
            t->EVT->MinMaxNoLimit = LongBoolTrue;
            t->EVT->SetText("");
        }
        ArrayParam(pX, "X", 0);
        ArrayParam(pY, "Y", 0);
        // X and Y shift a box as large as the frame, so negative values have a use: -0.5 moves the
        // text half a frame to the left or up.
        for (int32_t k : {int32_t(pX), int32_t(pY)})
            FParams[size_t(k)]->SetMinMax(-1, 1);
        if (TuFaderFilter* f = SetParam(pSize, "font size", 1, 1080, 15, "%.0f", "pix")) {
            f->SetFlowType(ARRAY);
            f->LogScale = lsLog;
            f->DefaultValue = 1;
        }
        SetParam(pColor, "color", 0, 1, 0);
        SetFaderAsColor(pColor, PixelOpaqueWhite);
        ArrayParam(pOpacity, "opacity", 1);
        Bold = AddLed("bold");
        Italic = AddLed("italic");
        Underline = AddLed("underLine");
        std::vector<std::string> fonts = SplitCommaText(TarvoSettings.FontListCommaText, false);
        // The list needs at least one entry, because the insertion at begin() + 1 below is valid
        // only when it is not empty.
        if (fonts.empty()) fonts.push_back("Default");
        // "Arial" is the default face; fontconfig resolves it where it is not installed.
        if (std::find(fonts.begin(), fonts.end(), "Arial") == fonts.end())
            fonts.insert(fonts.begin() + 1, "Arial");
        // Kept in the order of the combo box, so that the chosen index picks the matching name in
        // callProc.
        FontNames = fonts;
        Font = TuListBox::CreateComboBox(this, "font", 0, 0, JoinCommaText(fonts, false));
        registerControl(Font, true, false, true);
        // Arial is in the list by now, so the search always finds it and the index is in range.
        Font->ForceItemIndexNoCallBack(
            int32_t(std::find(fonts.begin(), fonts.end(), "Arial") - fonts.begin()));
        MakeReprocessing(Font);
        HTextAlign = TuListBox::CreateComboBox(this, "H text align", 0, 0, "center,left,right");
        registerControl(HTextAlign, true, false, true);
        HTextAlign->ForceItemIndexNoCallBack(0);
        MakeReprocessing(HTextAlign);
        WordWrap = AddLed("multi lines");
        WordWrap->SetValueNoCallBack(1);
        WordWrap->DefaultValue = 1;
        FontList = TuFader::CreateTextField(this, "font list", TarvoSettings.FontListCommaText, 0, 0);
        registerControl(FontList, false, true, true);
    }
    // Draws one layout per item. The shortest of X, Y and font size sets the count: 3, 2 and 5
    // elements give 2 items, and an empty array gives none. Text lines, colour, opacity and the
    // three style switches repeat over that count.
    void callProc(TCanvas& C, double W, double H) override {
        const size_t n = std::min({Arrays[pX].Len(), Arrays[pY].Len(), Arrays[pSize].Len()});
        const int32_t fontIndex = Font ? Font->getItemIndex() : 0;
        const std::string family =
            fontIndex > 0 && size_t(fontIndex) < FontNames.size() ? FontNames[size_t(fontIndex)] : "";
        TakeText();
        // The style switches are not parameters, so TakeParams does not cover them; they are
        // copied here under the same lock.
        TArraySnapshot bold, italic, underline;
        const bool locked = LockPatchForJob();
        bold.Take(*Bold->EVT), italic.Take(*Italic->EVT), underline.Take(*Underline->EVT);
        if (locked) UnLockPatchForJob();
        // A negative index, as for no selection, becomes 0 and so means centre.
        const int32_t align = HTextAlign ? std::max(0, HTextAlign->getItemIndex()) : 0;
        const TTextAlign h = align == 1   ? TTextAlign::Leading
                             : align == 2 ? TTextAlign::Trailing
                                          : TTextAlign::Center;
        for (size_t i = 0; i < n; ++i) {
            TFont f;
            f.Family = family;
            f.Size = Arrays[pSize].Value(i);
            // A style is on only where the value is exactly 1. The cells repeat, so a switch
            // holding 1, 0 makes items 0, 2, 4 bold and leaves 1, 3, 5 plain.
            f.Style = (bold.Value(i) == 1 ? fsBold : 0u) | (italic.Value(i) == 1 ? fsItalic : 0u) |
                      (underline.Value(i) == 1 ? fsUnderline : 0u);
            C.Font = f;
            TextRect = TRectF{0, 0, float(W), float(H)};
            const std::string text = SL.empty() ? "" : LineBreakMarkersToLF(SL[i % SL.size()]);
            TextLayout->BeginUpdate();
            // With W = 1920, X = 0.25 puts the left edge of the box at 480. The box keeps the size
            // of the frame, so X = 0 and Y = 0 with centre alignment place the text in the middle
            // of the picture.
            TextLayout->SetTopLeft(TPointF{float(VideoRound(Arrays[pX].Value(i) * W)),
                                           float(VideoRound(Arrays[pY].Value(i) * H))});
            TextLayout->SetMaxSize(TSizeF{TextRect.Width(), TextRect.Height()});
            TextLayout->SetText(text);
            TextLayout->SetWordWrap(WordWrap && WordWrap->IsOn());
            TextLayout->SetOpacity(Arrays[pOpacity].Value(i));
            TextLayout->SetHorizontalAlign(h);
            TextLayout->SetVerticalAlign(TTextAlign::Center);
            TextLayout->SetFont(f);
            TextLayout->SetColor(GetGridFadeColor(Arrays[pColor].Color(i)));
            TextLayout->EndUpdate();
            TextLayout->RenderLayout(C);
        }
    }

    std::unique_ptr<TTextLayout> TextLayout; // worker only after creation
    TuSwitch* WordWrap = nullptr;
    TuSwitch *Bold = nullptr, *Italic = nullptr, *Underline = nullptr;
    TuListBox* Font = nullptr;
    TuListBox* HTextAlign = nullptr;
    TuFader* FontList = nullptr;
    std::vector<std::string> SL; // the lines of OldText
    std::string OldText;
    TRectF TextRect;

  private:
    // The text of "text", split into lines when it changed.
    void TakeText() {
        // The lock covers only the copy of the text. Comparing and splitting work on the local
        // string, and an unchanged text returns before it is split again.
        std::string t;
        const bool locked = LockPatchForJob();
        if (FParams[pText]) t = FParams[pText]->EVT->GetText();
        if (locked) UnLockPatchForJob();
        if (t == OldText) return;
        SL = SplitLines(t);
        OldText = t;
    }
    std::vector<std::string> FontNames;
};

// ---- Ellipses ----------------------------------------------------------------------------------

class TpgVideo_Draw_BitMap_4xCoords : public TpgVideo_Draw_Bitmap_generic {
  public:
    ~TpgVideo_Draw_BitMap_4xCoords() override { StopVideoJobs(); }
    TpgVideo_Draw_BitMap_4xCoords(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A,
                                  bool AFilled)
        : TpgVideo_Draw_Bitmap_generic(O, L, T, Q1, Q2, A), Filled(AFilled) {}
    // pThickness exists only for the outline: the filled form has 6 parameters, so
    // Arrays[pThickness] must not be read there.
    enum { pX1, pY1, pX2, pY2, pColor, pOpacity, pThickness };
    void AfterCreateControls() override {
        CornerParams(6);
        ArrayParam(pOpacity, "opacity", 1);
        if (!Filled) {
            // The parameter list has to grow before index 6 can be set up and dereferenced.
            AddParam();
            ArrayParam(pThickness, "thickness", 0.01f);
            FParams[pThickness]->LogScale = lsLog;
        }
    }
    void callProc(TCanvas& C, double W, double H) override {
        const TArraySnapshot &x1 = Arrays[pX1], &y1 = Arrays[pY1], &x2 = Arrays[pX2], &y2 = Arrays[pY2];
        // Value gives 0 for an empty array, so without this test a missing corner would count as
        // position 0.
        if (x1.Empty() || y1.Empty() || x2.Empty() || y2.Empty()) return;
        // The longest corner array sets the count: 4 values in X1 and one in each of the others
        // give 4 ellipses that share the single values.
        const size_t n = std::max({x1.Len(), y1.Len(), x2.Len(), y2.Len()});
        for (size_t i = 0; i < n; ++i) {
            const TRectF r{float(VideoRound(x1.Value(i) * W)), float(VideoRound(y1.Value(i) * H)),
                           float(VideoRound(x2.Value(i) * W)), float(VideoRound(y2.Value(i) * H))};
            const TAlphaColor color = GetGridFadeColor(Arrays[pColor].Color(i));
            if (Filled) {
                C.Fill.Color = color;
                C.FillEllipse(r, Arrays[pOpacity].Value(i));
            } else {
                C.Stroke.Color = color;
                // Thickness is a share of the mean of width and height: at 1920 x 1080, 0.01 gives
                // 1500 * 0.01 = 15 pixels.
                C.Stroke.Thickness = float(VideoRound((W + H) / 2 * Arrays[pThickness].Value(i)));
                C.DrawEllipse(r, Arrays[pOpacity].Value(i));
            }
        }
    }
    bool Filled;
};

// ---- Paths and circles ----------------------------------------------------------------------------

enum TPathKind { pkFillPath, pkPath, pkFillCircle };

// Kind decides which controls are made and how callProc draws: circles take one item per point,
// while both path kinds join all the points into a single path.
class TpgVideo_Draw_BitMap_2xCoords : public TpgVideo_Draw_Bitmap_generic {
  public:
    ~TpgVideo_Draw_BitMap_2xCoords() override { StopVideoJobs(); }
    TpgVideo_Draw_BitMap_2xCoords(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A,
                                  TPathKind AKind)
        : TpgVideo_Draw_Bitmap_generic(O, L, T, Q1, Q2, A), Kind(AKind) {}
    // pSize is the thickness of a path or the diameter of a circle. A filled path has no such
    // parameter, and its branch in callProc does not read it.
    enum { pX1, pY1, pColor, pOpacity, pSize };
    void AfterCreateControls() override {
        NBParams = 4;
        CreateParams();
        ArrayParam(pX1, "X1", 0);
        ArrayParam(pY1, "Y1", 0);
        SetParam(pColor, "color", 0, 1, 0);
        SetFaderAsColor(pColor, PixelOpaqueWhite);
        ArrayParam(pOpacity, "opacity", 1);
        smooth = AddLed("smooth");
        closed = true;
        switch (Kind) {
        case pkFillPath:
            break;
        case pkPath:
            AddParam();
            SizeParam(pSize, "thickness", 0.01f, DATA_FLOAT);
            closedSwitch = AddLed("closed");
            break;
        case pkFillCircle:
            AddParam();
            SizeParam(pSize, "diameter", 0.01f, DATA_FLOAT);
            // A circle has no path to smooth. The null pointer left behind reads as off in IsOn.
            unregisterControl(smooth);
            smooth = nullptr;
            break;
        }
    }
    // The path through the points of "X1"/"Y1" in pixels, straight or smoothed.
    void FillPath(double W, double H) {
        // The path object is reused from job to job, so the points of the last one must go first.
        path.Clear();
        const TArraySnapshot &x1 = Arrays[pX1], &y1 = Arrays[pY1];
        // Signed, because the open smoothed case subtracts 2: a single point gives -1 and the loop
        // does not run, where an unsigned count would wrap to a huge number.
        int64_t n = int64_t(std::min(x1.Len(), y1.Len()));
        if (n == 0) return;
        auto P = [&](int64_t k) {
            return TPointF{float(x1.Value(size_t(k)) * W), float(y1.Value(size_t(k)) * H)};
        };
        auto M = [&](int64_t a, int64_t b) {
            const TPointF pa = P(a), pb = P(b);
            return TPointF{(pa.X + pb.X) / 2, (pa.Y + pb.Y) / 2};
        };
        // The smoothed path runs between midpoints, with the points themselves as control points.
        // For 4 points in each array the closed form starts at M(0,1) and draws 4 curves; the
        // indices wrap, so the last has P(0) as control and ends at M(0,1) again. The open form
        // draws 2 curves, from M(0,1) to M(2,3), and so does not reach the first and last points.
        if (IsOn(smooth)) {
            path.MoveTo(M(0, 1));
            if (!closed) n -= 2;
            for (int64_t k = 0; k < n; ++k)
                path.QuadCurveTo(P(k + 1), M(k + 1, k + 2));
        } else {
            path.MoveTo(P(0));
            for (int64_t k = 1; k < n; ++k)
                path.LineTo(P(k));
            if (closed) path.ClosePath();
        }
    }
    void callProc(TCanvas& C, double W, double H) override {
        const TArraySnapshot &x1 = Arrays[pX1], &y1 = Arrays[pY1];
        if (x1.Empty() || y1.Empty()) return;
        if (Kind == pkFillCircle) {
            // The diameter is a share of the width, and ratio turns it into a share of the height
            // to keep the circle round. At 1920 x 1080 a diameter of 0.1 gives r = 0.05 and ry =
            // 0.0889, which is 96 pixels on both axes.
            const double ratio = W / H;
            for (size_t i = 0, n = std::min(x1.Len(), y1.Len()); i < n; ++i) {
                const double r = Arrays[pSize].Value(i) / 2, ry = r * ratio;
                const TRectF rect{
                    float(VideoRound((x1.Value(i) - r) * W)), float(VideoRound((y1.Value(i) - ry) * H)),
                    float(VideoRound((x1.Value(i) + r) * W)), float(VideoRound((y1.Value(i) + ry) * H))};
                C.Fill.Color = GetGridFadeColor(Arrays[pColor].Color(i));
                C.FillEllipse(rect, Arrays[pOpacity].Value(i));
            }
            return;
        }
        // Read again for each path job, as the switch can change. A filled path has no switch and
        // IsOn(nullptr) is false, so the kind is tested first.
        closed = Kind == pkFillPath || IsOn(closedSwitch);
        FillPath(W, H);
        if (Kind == pkFillPath) {
            // There is one path per job, so only element 0 of colour, opacity and thickness
            // counts.
            C.Fill.Color = GetGridFadeColor(Arrays[pColor].Color(0));
            C.FillPath(path, Arrays[pOpacity].Value(0));
        } else {
            C.Stroke.Color = GetGridFadeColor(Arrays[pColor].Color(0));
            C.Stroke.Thickness = float(VideoRound((W + H) / 2 * Arrays[pSize].Value(0)));
            C.DrawPath(path, Arrays[pOpacity].Value(0));
        }
    }

    TPathKind Kind;
    TPathData path; // worker only
    TuSwitch* smooth = nullptr;
    bool closed = true;
    TuSwitch* closedSwitch = nullptr;
};

} // namespace

// One class serves several modules: the value after the identity goes on to the constructor as
// AFilled or AKind, while the identity carries the number and names that tell them apart.
void VideoDrawBitmapKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Draw_Text>(Out, {650, "TpgVideo_Draw_Text", "Draw Text", "Video"});
    AddKind<TpgVideo_Draw_BitMap_4xCoords>(Out, {648, "TpgVideo_Draw_Fill_Ellipse", "Draw Fill Ellipse", "Video"}, true);
    AddKind<TpgVideo_Draw_BitMap_4xCoords>(Out, {649, "TpgVideo_Draw_Ellipse", "Draw Ellipse", "Video"}, false);
    AddKind<TpgVideo_Draw_BitMap_2xCoords>(Out, {651, "TpgVideo_Draw_Fill_Path", "Draw FillPath", "Video"}, pkFillPath);
    AddKind<TpgVideo_Draw_BitMap_2xCoords>(Out, {652, "TpgVideo_Draw_Path", "Draw Path", "Video"}, pkPath);
    AddKind<TpgVideo_Draw_BitMap_2xCoords>(Out, {874, "TpgVideo_Draw_Fill_Circle", "Draw Fill Circle", "Video"}, pkFillCircle);
}

} // namespace tarvo
