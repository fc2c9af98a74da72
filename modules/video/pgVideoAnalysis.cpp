// The analysis modules: frame size, average colour, colours at points and a
// grid of brightness densities. Their results are parameter faders turned
// into outlets, written straight into the events (the patch carries them on
// at its next block); only the long "grid density" is written under the patch lock.
#include <algorithm>
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/model/uFlowTypes.h"
#include "modules/video/pgVideo.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Makes the outlet a single value whatever length it had before. A missing fader is skipped, so
// callers need not test for it.
void SetOut(TuFader* F, float AValue) {
    if (!F) return;
    F->EVT->setLen(1);
    F->EVT->Pvalue[0] = AValue;
}

class TpgVideo_Analysis : public TpgVideo_Filter_Simple_10 {
  public:
    using TpgVideo_Filter_Simple_10::TpgVideo_Filter_Simple_10;

  protected:
    // Parameter n as a visible outlet.
    TuFaderFilter* Outlet(int32_t n, const std::string& ACaption, float AMin, float AMax, float AValue,
                          const std::string& AFormat, const std::string& ASymbol = "") {
        TuFaderFilter* f = SetParam(n, ACaption, AMin, AMax, AValue, AFormat, ASymbol);
        if (!f) return nullptr;
        SetTerm(f, false, true, true);
        // CreateParams gives each fader a direct callback that starts a job. A result must not
        // keep it, or writing the outlet could ask again for the processing that has just produced
        // it.
        f->DirectCallBackProc = {};
        return f;
    }
    // Passes a missing fader through, so it can wrap SetParam and Outlet calls directly.
    TuFaderFilter* ArrayParam(TuFaderFilter* F) {
        if (F) F->SetFlowType(ARRAY);
        return F;
    }
    // The starting state is set without callback and the re-processing callback is attached last,
    // so building the switch starts no job; a later change processes the current input again.
    TuSwitch* AddSwitch(const std::string& ACaption, bool AOn) {
        TuSwitch* s = TuSwitch::CreateSwitch(this, ACaption, 0, 0);
        registerControl(s, true, false, true);
        s->SetValueNoCallBack(AOn ? 1.0f : 0.0f);
        s->DefaultValue = AOn ? 1.0f : 0.0f;
        MakeReprocessing(s);
        return s;
    }
};

class TpgVideo_Geometric_Get_Size : public TpgVideo_Analysis {
  public:
    using TpgVideo_Analysis::TpgVideo_Analysis;
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        // The values given here show until a first frame has been measured. The limit is 2^31
        // because a float cannot hold 2147483647 exactly.
        Outlet(0, "width", 0, 2147483648.0f, 720, "%.0f", "pix");
        Outlet(1, "height", 0, 2147483648.0f, 480, "%.0f", "pix");
    }
    void doProcess(TuFrame*& ASrc, TuFrame*&) override {
        SetOut(FParams[0], float(ASrc->Width()));
        SetOut(FParams[1], float(ASrc->Height()));
    }
};

class TpgVideo_Color_Get_Average_Color : public TpgVideo_Analysis {
  public:
    using TpgVideo_Analysis::TpgVideo_Analysis;
    void AfterCreateControls() override {
        NBParams = 4;
        CreateParams();
        Outlet(0, "R", 0, 1, 0, "%.0f");
        Outlet(1, "G", 0, 1, 0, "%.0f");
        Outlet(2, "B", 0, 1, 0, "%.0f");
        Outlet(3, "color", 0, 1, 0, "%.0f");
        SetFaderAsColor(3, PixelOpaqueBlack);
    }
    void doProcess(TuFrame*& ASrc, TuFrame*&) override {
        const int64_t n = ASrc->NbPixels();
        const TuPixel* p = ASrc->GetData();
        // The sums need 64 bits: 32 would overflow at about 16.8 million full-bright pixels. A
        // frame without pixels or data leaves them at 0 and reports black.
        uint64_t r = 0, g = 0, b = 0;
        for (int64_t i = 0; p && i < n; ++i)
            r += p[i].R, g += p[i].G, b += p[i].B;
        // Integer division drops the fraction: red values 10 and 13 average to 11, so R reads 11 /
        // 255 = 0.043. Each mean stays within 255, which lets the three be packed into one colour
        // below without overlapping.
        if (n > 0) r /= uint64_t(n), g /= uint64_t(n), b /= uint64_t(n);
        SetOut(FParams[0], float(r) / 255.0f);
        SetOut(FParams[1], float(g) / 255.0f);
        SetOut(FParams[2], float(b) / 255.0f);
        if (FParams[3]) FParams[3]->EVT->SetColorValue(0xFF000000u + uint32_t(r << 16 | g << 8 | b));
    }
};

class TpgVideo_Color_Get_Pixel_Color : public TpgVideo_Analysis {
  public:
    using TpgVideo_Analysis::TpgVideo_Analysis;
    void AfterCreateControls() override {
        NBParams = 6;
        CreateParams();
        ArrayParam(SetParam(0, "X", 0, 1, 0));
        ArrayParam(SetParam(1, "Y", 0, 1, 0));
        for (int32_t i = 2; i < 5; ++i)
            ArrayParam(Outlet(i, std::string(1, "RGB"[i - 2]), 0, 1, 0, "%.6f"));
        Outlet(5, "color", 0, 1, 0, "$%.8x");
        SetFaderAsColor(5, PixelOpaqueBlack);
        ArrayParam(FParams[5]);
    }
    void doProcess(TuFrame*& ASrc, TuFrame*&) override {
        if (!FParams[0] || !FParams[1]) return;
        const TEVT& X = *FParams[0]->EVT;
        const TEVT& Y = *FParams[1]->EVT;
        const int32_t k = std::max(X.Flen, Y.Flen);
        // The outlets get their length before the loop, which writes their cells directly. The
        // longer of X and Y decides; when both are empty the outlets become empty too.
        for (int32_t i = 2; i < 6; ++i)
            if (FParams[size_t(i)]) FParams[size_t(i)]->EVT->setLen(std::max(0, k));
        for (int32_t i = 0; i < k; ++i) {
            // X and Y are fractions of the frame: on a width of 640, 0.5 reads column 320, while 1
            // gives 640, one past the last column, so the bounded read is needed.
            const TuPixel p = ASrc->GetPixelBounded(VideoRound(double(X.GetArrayValue(i)) * ASrc->Width()),
                                                    VideoRound(double(Y.GetArrayValue(i)) * ASrc->Height()));
            const uint8_t ch[3] = {p.R, p.G, p.B};
            for (int32_t c = 0; c < 3; ++c)
                if (FParams[size_t(2 + c)]) FParams[size_t(2 + c)]->EVT->Pvalue[i] = float(ch[c]) / 255.0f;
            if (FParams[5]) FParams[5]->EVT->SetRawCell(i, PixelToAlphaColor(p.I));
        }
    }
};

class TpgVideo_Pixel_Density : public TpgVideo_Analysis {
  public:
    using TpgVideo_Analysis::TpgVideo_Analysis;
    ~TpgVideo_Pixel_Density() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 10;
        CreateParams();
        SetParam(0, "grid width", 1, 1024, 20, "%.0f");
        SetParam(1, "grid height", 1, 1024, 20, "%.0f");
        SetParam(2, "threshold", 0, 1, 0.5f, "%.3f");
        ArrayParam(Outlet(3, "grid density", 0, 1, 0, "%.3f"));
        FParams[3]->EVT->setLen(400);
        FParams[3]->EVT->Erase();
        Outlet(4, "barycenter x", 0, 1, 0, "%.6f");
        Outlet(5, "barycenter y", 0, 1, 0, "%.6f");
        Outlet(6, "nb pixels", 0, 2147483648.0f, 0, "%.0f");
        ArrayParam(Outlet(7, "array points x", 0, 1, 0, "%.3f"));
        ArrayParam(Outlet(8, "array points y", 0, 1, 0, "%.3f"));
        ArrayParam(Outlet(9, "array points density", 0, 1, 0, "%.3f"));
        autoscale = AddSwitch("auto scale", true);
        contrasted = AddSwitch("contrasted", false);
    }
    void doProcess(TuFrame*& ASrc, TuFrame*&) override {
        const int32_t W = ASrc->Width(), H = ASrc->Height();
        const int32_t cols = std::clamp(VideoRound(Param(0)), 1, 1024),
                      rows = std::clamp(VideoRound(Param(1)), 1, 1024);
        // Each cell reads a whole number of pixels but starts at its fractional position. With W =
        // 100 and 30 columns, cw is 3 and fx 3.33: cell 1 reads columns 3 to 5, cell 2 reads 7 to
        // 9, and column 6 is in neither. More cells than pixels makes cw or ch 0, so nothing is
        // counted and the clamps to W - 1 and H - 1 are not reached.
        const int32_t cw = W / cols, ch = H / rows;
        const double fx = double(W) / cols, fy = double(H) / rows;
        // The comparison below is strict. A threshold of 0.5 gives 127.5, rounded to the even 128,
        // so luminance 129 is the first to count; a threshold of 1 lets nothing count.
        const int32_t t = std::min(VideoRound(double(Param(2)) * 255), 255);
        const size_t cells = size_t(cols) * size_t(rows);
        // Only the first cells entries belong to this frame, as a finer grid may have left the
        // vector longer. The loops below therefore stop at cells, not at its size.
        if (Counter.size() < cells) Counter.resize(cells);
        std::fill_n(Counter.begin(), cells, 0.0f);
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t k = 0; k < cols; ++k) {
                float& e = Counter[size_t(j) * size_t(cols) + size_t(k)];
                for (int32_t l = 0; l < ch; ++l) {
                    const int32_t y = std::clamp(VideoRound(j * fy + l), 0, H - 1);
                    for (int32_t m = 0; m < cw; ++m) {
                        const int32_t x = std::clamp(VideoRound(k * fx + m), 0, W - 1);
                        const int32_t v = PixelLuminance(ASrc->GetPixelNoCheck(x, y));
                        if (v > t) e += float(v) / 255.0f;
                    }
                }
            }
        // Taken before the contrast step, so that switch does not alter it. It adds up brightness
        // rather than counting heads: a pixel of luminance 200 adds 0.78.
        double total = 0;
        for (size_t i = 0; i < cells; ++i)
            total += Counter[i];
        SetOut(FParams[6], float(total));
        // Squaring widens the gaps between cells: densities 2 and 4 become 4 and 16, so the weaker
        // falls from a half to a quarter of the stronger. Points and barycenter use the squared
        // values.
        if (contrasted && contrasted->IsOn())
            for (size_t i = 0; i < cells; ++i)
                Counter[i] *= Counter[i];
        float cmax = 0;
        for (size_t i = 0; i < cells; ++i)
            cmax = std::max(cmax, Counter[i]);
        // Emptied first, so that lit cells of the previous frame leave no entries behind; with no
        // lit cell the three lists stay empty.
        for (int32_t i = 7; i < 10; ++i)
            if (FParams[size_t(i)]) FParams[size_t(i)]->EVT->setLen(0);
        double sx = 0, sy = 0, sw = 0;
        int32_t points = 0;
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t k = 0; k < cols; ++k) {
                const float e = Counter[size_t(j) * size_t(cols) + size_t(k)];
                if (!(e > 0)) continue;
                // The centre of the cell: column 3 of 20 gives 0.15 + 0.025 = 0.175.
                if (FParams[7]) FParams[7]->EVT->SetArrayValue(points, float(k) / cols + 0.5f / cols);
                if (FParams[8]) FParams[8]->EVT->SetArrayValue(points, float(j) / rows + 0.5f / rows);
                if (FParams[9]) FParams[9]->EVT->SetArrayValue(points, cmax > 0 ? e / cmax : 0.0f);
                ++points;
                // The barycenter weighs cell numbers counted from 1, so a single lit cell in
                // column 3 of 20 gives 4 / 20 = 0.2.
                sx += double(e) * (k + 1);
                sy += double(e) * (j + 1);
                sw += e;
            }
        // Scaling has to follow the loop above, which divides by cmax itself and would otherwise
        // scale the point densities twice. It changes the grid outlet alone.
        if (autoscale && autoscale->IsOn() && cmax > 0)
            for (size_t i = 0; i < cells; ++i)
                Counter[i] /= cmax;
        SetOut(FParams[4], sw > 0 ? float(sx / sw / cols) : 0.0f);
        SetOut(FParams[5], sw > 0 ? float(sy / sw / rows) : 0.0f);
        if (!FParams[3]) return;
        // The patch may be copying this long array at the same moment.
        const bool locked = LockPatchForJob();
        TEVT& grid = *FParams[3]->EVT;
        grid.setLen(int32_t(cells));
        std::copy_n(Counter.begin(), cells, grid.Pvalue);
        if (locked) UnLockPatchForJob();
    }

  private:
    TuSwitch* autoscale = nullptr;
    TuSwitch* contrasted = nullptr;
    std::vector<float> Counter; // one entry per cell in row order; grows, never shrinks
};

} // namespace

void VideoAnalysisKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Geometric_Get_Size>(Out, {631, "TpgVideo_Geometric_Get_Size", "Get Size", "Video"});
    AddKind<TpgVideo_Color_Get_Average_Color>(Out, {691, "TpgVideo_Color_Get_Average_Color", "Average Color", "Video"});
    AddKind<TpgVideo_Color_Get_Pixel_Color>(Out, {873, "TpgVideo_Color_Get_Pixel_Color", "Pixel Color", "Video"});
    AddKind<TpgVideo_Pixel_Density>(Out, {636, "TpgVideo_Pixel_Density", "Pixel Density", "Video"});
}

} // namespace tarvo
