// The colour filters: one table of rows (type, caption, parameters, pixel
// rule) over one filter class. Every rule writes every pixel of the output.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "modules/video/pgVideo.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

class TpgVideo_Color_Filter;

// One filter of the table. Setup and Rule are plain function pointers, so their lambdas can
// capture nothing: what they need comes through M, and state that must outlive a frame has to be a
// member of the class, like RandSeed.
struct TColorFilterRow {
    int32_t Num;
    const char* ClassName;
    const char* Caption;
    const char* Family; // the module browser's folder
    // Must cover each index that Setup hands to SetParam and that Rule reads, since CreateParams
    // runs on this count before Setup.
    int32_t NbParams;
    // Captions, ranges and defaults of the parameters, and the other controls.
    void (*Setup)(TpgVideo_Color_Filter& M);
    void (*Rule)(TpgVideo_Color_Filter& M, const TuFrame& ASrc, TuFrame& ADest);
};

class TpgVideo_Color_Filter : public TpgVideo_Filter_Simple_11 {
  public:
    TpgVideo_Color_Filter(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A,
                          const TColorFilterRow* ARow)
        : TpgVideo_Filter_Simple_11(O, L, T, Q1, Q2, A), Row(ARow) {}
    void AfterCreateControls() override {
        NBParams = Row->NbParams;
        CreateParams();
        Row->Setup(*this);
    }
    // A rule indexes both frames with the size of one, so none runs unless SameShape accepts the
    // pair; otherwise ADest is left as it was.
    void doProcess(TuFrame*& ASrc, TuFrame*& ADest) override {
        if (SameShape(ASrc, ADest)) Row->Rule(*this, *ASrc, *ADest);
    }
    TuSwitch* AddSwitch(const std::string& ACaption) {
        TuSwitch* s = TuSwitch::CreateSwitch(this, ACaption, 0, 0);
        registerControl(s, true, false, true);
        MakeReprocessing(s);
        return s;
    }
    bool SwitchOn() const { return Switch && Switch->IsOn(); }

    const TColorFilterRow* Row;
    TuSwitch* Switch = nullptr; // "only lines", "black and white" or "inverse"
    TuListBox* Mode = nullptr;
    uint32_t RandSeed = 0; // the noise sequence, kept from frame to frame (worker only)
};

// ---- Pixel helpers --------------------------------------------------------------------

inline uint8_t Clamp255(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

inline uint32_t Avg(TuPixel p) {
    // Divides by three as 341 / 1024, which falls just short: a grey of 255 gives 765 * 341 >> 10
    // = 254, so the result never reaches 255.
    return ((uint32_t(p.R) + p.G + p.B) * 341u >> 10) & 0xFFu;
}

// Every output pixel from the input pixel at the same place.
template <class F> void MapPixels(const TuFrame& ASrc, TuFrame& ADest, F AFunc) {
    // Each pixel is read before its own place is written, so both arguments may be the same frame,
    // as in Split Light. If either has no data, nothing is written.
    const TuPixel* s = ASrc.GetData();
    TuPixel* d = ADest.GetData();
    if (!s || !d) return;
    const int64_t n = ASrc.NbPixels();
    for (int64_t i = 0; i < n; ++i)
        d[i] = AFunc(s[i]);
}

// Each of R, G, B through AFunc; the alpha copied.
template <class F> void MapChannels(const TuFrame& ASrc, TuFrame& ADest, F AFunc) {
    MapPixels(ASrc, ADest, [&](TuPixel p) {
        p.R = AFunc(p.R), p.G = AFunc(p.G), p.B = AFunc(p.B);
        return p;
    });
}

void Copy(const TuFrame& ASrc, TuFrame& ADest) {
    MovePixels(ASrc.GetData(), ADest.GetData(), ASrc.NbPixels());
}

// The key colour of Extract and Exclude: its largest channel raised to 255.
TuPixel NormalisedKey(TAlphaColor AColor) {
    TuPixel k;
    k.I = AlphaColorToPixel(AColor);
    const int32_t top = std::max({int32_t(k.R), int32_t(k.G), int32_t(k.B)});
    // Scaling by 255 / v keeps the ratio of the channels: (85, 17, 0) becomes (255, 51, 0). Black
    // has no channel to raise, so the divisor 1 avoids a division by zero and leaves it black.
    const int32_t v = top == 0 ? 1 : top;
    k.R = uint8_t(VideoRound(k.R * 255.0 / v)), k.G = uint8_t(VideoRound(k.G * 255.0 / v)),
    k.B = uint8_t(VideoRound(k.B * 255.0 / v));
    return k;
}

void KeyRule(TpgVideo_Color_Filter& M, const TuFrame& ASrc, TuFrame& ADest, bool AKeep) {
    const TuPixel k = NormalisedKey(M.ParamColor(0));
    const uint32_t t = uint32_t(LevelToByte(M.Param(1))) & 0xFFu;
    // AKeep picks the side: true keeps the pixels within tolerance of the key, false those outside
    // it, and the rest turn opaque black. Only the key is normalised; p is compared as it stands.
    MapPixels(ASrc, ADest, [&](TuPixel p) {
        TuPixel black;
        black.I = PixelOpaqueBlack;
        return ColorsWithinTolerance(p, k, t) == AKeep ? p : black;
    });
}

// "threshold" parameter at index n with value and default 0.5.
void ThresholdParam(TpgVideo_Color_Filter& M, int32_t n) {
    M.SetParam(n, "threshold", 0, 1, 0.5f);
}

void GrowParams(TpgVideo_Color_Filter& M, const std::string& ACaption) {
    M.SetParam(0, ACaption, 1, 20, 1, "%.0f");
    ThresholdParam(M, 1);
}

int32_t Passes(const TpgVideo_Color_Filter& M) {
    return std::clamp(VideoRound(M.Param(0)), 0, 20);
}

std::array<int32_t, 256> MakeSinPixs() {
    std::array<int32_t, 256> t{};
    // A quarter sine wave: 0 and 255 map to themselves while the middle is lifted, 128 to 181. No
    // entry leaves 0 to 255, which the uint8_t cast in Split Light relies on.
    for (int32_t i = 0; i < 256; ++i)
        t[size_t(i)] = VideoRound(std::sin(i / 255.0 * std::numbers::pi / 2) * 255);
    return t;
}
const std::array<int32_t, 256> sinpixs = MakeSinPixs();

// ---- The table ------------------------------------------------------------------------

const TColorFilterRow ColorFilterRows[] = {
    {514, "TpgVideo_Color_Semi_Opaque", "Semi Opaque", "Video", 2,
     [](TpgVideo_Color_Filter& M) {
         M.SetParam(0, "pixels", 0, 8, 1, "%.0f", "pix");
         M.SetParam(1, "backcolor", 0, 1, 0);
         M.SetFaderAsColor(1, PixelOpaqueBlack);
         M.Switch = M.AddSwitch("only lines");
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         // a is the gap between copied rows, b the step along a row. With a = 2, rows 0, 3, 6 are
         // copied, at columns 0, 3, 6 or, with the switch on, in full; a = 0 copies the whole
         // picture.
         const int32_t a = std::clamp(VideoRound(M.Param(0)), 0, 8), b = M.SwitchOn() ? 1 : a + 1;
         D.Clear(M.ParamColor(1));
         for (int32_t y = 0; y < S.Height(); y += a + 1)
             for (int32_t x = 0; x < S.Width(); x += b)
                 D.SetPixelNoCheck(x, y, S.GetPixelNoCheck(x, y));
     }},
    {556, "TpgVideo_Color_Random_noise", "random noise", "Video", 1,
     [](TpgVideo_Color_Filter& M) {
         M.SetParam(0, "amount", 0, 1, 0.2f, "%.2f");
         M.Switch = M.AddSwitch("black and white");
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         const int64_t s = LevelToByte(M.Param(0));
         uint32_t seed = M.RandSeed;
         // The sequence wraps in unsigned arithmetic; the draw is read as signed.
         auto next = [&] {
             seed = seed * 134775813u + 1u;
             // Keeping the upper 32 bits of the product scales the signed draw to about half of s
             // each way: s = 100 gives -50 to 49. The product needs 64 bits.
             return int32_t((s * int64_t(int32_t(seed))) >> 32);
         };
         // One draw shared by the three channels shifts the pixel's brightness; the other branch
         // draws for each channel, which gives coloured noise.
         if (M.SwitchOn())
             MapPixels(S, D, [&](TuPixel p) {
                 const int32_t n = next();
                 p.R = Clamp255(p.R + n), p.G = Clamp255(p.G + n), p.B = Clamp255(p.B + n);
                 return p;
             });
         else
             MapChannels(S, D, [&](uint8_t c) { return Clamp255(c + next()); });
         // Stored for the next frame; without it each frame would repeat the same pattern.
         M.RandSeed = seed;
     }},
    {524, "TpgVideo_Color_RGB", "RGB", "Video", 3,
     [](TpgVideo_Color_Filter& M) {
         M.SetParam(0, "R", 0, 1, 1);
         M.SetParam(1, "G", 0, 1, 1);
         M.SetParam(2, "B", 0, 1, 1);
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         const uint32_t r = uint32_t(LevelToByte(M.Param(0))) & 0xFFu,
                        g = uint32_t(LevelToByte(M.Param(1))) & 0xFFu,
                        b = uint32_t(LevelToByte(M.Param(2))) & 0xFFu;
         MapPixels(S, D, [=](TuPixel p) {
             p.R = uint8_t(p.R * r >> 8), p.G = uint8_t(p.G * g >> 8), p.B = uint8_t(p.B * b >> 8), p.A = 255;
             return p;
         });
     }},
    {526, "TpgVideo_Color_Saturation", "Saturation", "Video", 1,
     [](TpgVideo_Color_Filter& M) { M.SetParam(0, "saturation", 0, 1, 0); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         const float v = M.Param(0);
         // Fixed point with 256 as 1, on a squared scale: 0 gives grey, about 0.354 leaves the
         // colours unchanged, 0.5 doubles their distance from the average and 1 makes it
         // eightfold.
         const int32_t k = VideoRound(double(v) * v * 2048);
         MapPixels(S, D, [k](TuPixel p) {
             const int32_t m = int32_t(Avg(p));
             auto ch = [&](int32_t c) {
                 // Splitting on the sign lets both branches scale a positive distance and round it
                 // toward zero. With m = 100 and k = 512, 120 goes to 140 and 80 to 60.
                 return Clamp255(m < c ? m + ((c - m) * k >> 8) : m - (k * (m - c)) / 256);
             };
             p.R = ch(p.R), p.G = ch(p.G), p.B = ch(p.B);
             return p;
         });
     }},
    {528, "TpgVideo_Color_Contrast", "Contrast", "Video", 1,
     [](TpgVideo_Color_Filter& M) { M.SetParam(0, "contrast", 0, 1, 0); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         const int32_t e = LevelToByte(M.Param(0)) & 0xFF;
         MapChannels(S, D, [e](uint8_t c) {
             // Channels move away from 127 by up to nearly their own distance to it: with e = 128,
             // 200 becomes 200 + 36 = 236 and 54 becomes 54 - 36 = 18.
             return Clamp255(c > 126 ? c + (e * (c - 127) >> 8) : c - ((127 - c) * e >> 8));
         });
     }},
    {536, "TpgVideo_Color_Lightness", "Lightness", "Video", 1,
     [](TpgVideo_Color_Filter& M) { M.SetParam(0, "lightness", 0, 1, 0.5f); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         const double l = M.Param(0);
         // The halves meet at 0.5, where k = 0 changes nothing. Above it channels go toward 255:
         // 0.75 gives k = 128 and turns 100 into 177. Below it they go toward 0: 0.2 gives k = 153
         // and turns 100 into 41.
         if (l >= 0.5) {
             const int32_t k = VideoRound((l - 0.5) * 511);
             MapChannels(S, D, [k](uint8_t c) { return uint8_t(std::min(c + ((255 - c) * k >> 8), 255)); });
         } else {
             const int32_t k = VideoRound((1 - 2 * l) * 255);
             MapChannels(S, D, [k](uint8_t c) { return uint8_t(std::max(c - (k * c) / 256, 0)); });
         }
     }},
    {531, "TpgVideo_Color_Solarize", "Solarize", "Video", 1,
     [](TpgVideo_Color_Filter& M) { M.SetParam(0, "solarize", 0, 1, 0); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         const float v = M.Param(0);
         // At 0 the limit below would be 255, which Avg never reaches, so a plain copy gives the
         // same picture without a test per pixel. A setting of 1 gives the limit 0 and inverts the
         // whole picture.
         if (v == 0) return Copy(S, D);
         const uint32_t c = uint32_t(VideoRound((1.0 - v) * 255)) & 0xFFu;
         MapPixels(S, D, [c](TuPixel p) {
             if (Avg(p) >= c) p.R = uint8_t(255 - p.R), p.G = uint8_t(255 - p.G), p.B = uint8_t(255 - p.B);
             return p;
         });
     }},
    {532, "TpgVideo_Color_Posterize", "Posterize", "Video", 1,
     [](TpgVideo_Color_Filter& M) { M.SetParam(0, "posterize", 0, 1, 0.5f); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         if (M.Param(0) == 0) return Copy(S, D);
         PosterizeFrame(&S, &D, M.Param(0));
     }},
    {533, "TpgVideo_Color_Extract", "Extract", "Video", 2,
     [](TpgVideo_Color_Filter& M) {
         M.SetParam(0, "extract", 0, 1, 0);
         M.SetFaderAsColor(0, PixelOpaqueWhite);
         M.SetParam(1, "tolerance", 0, 1, 0);
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) { KeyRule(M, S, D, true); }},
    {692, "TpgVideo_Color_Subtract", "Subtract", "Video", 1,
     [](TpgVideo_Color_Filter& M) {
         M.SetParam(0, "subtract", 0, 1, 0);
         M.SetFaderAsColor(0, PixelOpaqueWhite);
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         TuPixel k;
         k.I = AlphaColorToPixel(M.ParamColor(0));
         MapPixels(S, D, [k](TuPixel p) {
             // Compared before subtracting, since 10 - 20 would wrap to 246 in a byte. The colour
             // is used as picked, without NormalisedKey.
             p.R = p.R > k.R ? uint8_t(p.R - k.R) : 0, p.G = p.G > k.G ? uint8_t(p.G - k.G) : 0;
             p.B = p.B > k.B ? uint8_t(p.B - k.B) : 0;
             return p;
         });
     }},
    {534, "TpgVideo_Color_Exclude", "Exclude", "Video", 2,
     [](TpgVideo_Color_Filter& M) {
         M.SetParam(0, "exclude", 0, 1, 0);
         M.SetFaderAsColor(0, PixelOpaqueWhite);
         M.SetParam(1, "tolerance", 0, 1, 0);
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) { KeyRule(M, S, D, false); }},
    {535, "TpgVideo_Color_Gray_Scale", "Gray Scale", "Video", 0, [](TpgVideo_Color_Filter&) {},
     [](TpgVideo_Color_Filter&, const TuFrame& S, TuFrame& D) { GrayScaleFrame(&S, &D); }},
    {669, "TpgVideo_Color_Change_Pixel_Mode", "Change Pixel", "Video", 0,
     [](TpgVideo_Color_Filter& M) {
         // The rule casts the item index to TChangePixelColor, so the order of these items must
         // follow that enum; the first one is the plain copy.
         M.Mode = TuListBox::CreateComboBox(&M, "mode", 0, 0, "RGB(no change),BRG,BGR,GBR,GRB,RBG,YUV");
         M.registerControl(M.Mode, true, false, true);
         M.Mode->SetValueNoCallBack(0);
         M.MakeReprocessing(M.Mode);
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         const int32_t mode = M.Mode ? M.Mode->getItemIndex() : 0;
         // Covers a missing list box, a negative index and one past YUV, so the cast below gets
         // just 1 to YUV.
         if (mode <= 0 || mode > YUV) return Copy(S, D);
         ChangePixelColor(&S, &D, TChangePixelColor(mode), true);
     }},
    {546, "TpgVideo_Color_Black_And_White", "Black & White", "Video", 1,
     [](TpgVideo_Color_Filter& M) { ThresholdParam(M, 0); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) { ThresholdFrame(&S, &D, M.Param(0)); }},
    {632, "TpgVideo_Color_Threshold", "Threshold", "Video", 1,
     [](TpgVideo_Color_Filter& M) {
         ThresholdParam(M, 0);
         M.Switch = M.AddSwitch("inverse");
     },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         ThresholdKeepFrame(&S, &D, M.SwitchOn(), M.Param(0));
     }},
    {660, "TpgVideo_Color_Split_light", "Split Light", "Video", 1,
     [](TpgVideo_Color_Filter& M) { M.SetParam(0, "split light", 0, 1, 0.5f); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         // The level picks 0 to 5: 0.6 gives 3. n is both the number of brightening passes and the
         // divisor of the lift, so 0 must leave before the division, with the copy as the result.
         const int32_t n = std::clamp(VideoRound(M.Param(0) * 5.0), 0, 5);
         Copy(S, D);
         if (n == 0) return;
         for (int32_t pass = 0; pass < n; ++pass)
             MapChannels(D, D, [](uint8_t c) { return uint8_t(sinpixs[c]); });
         // This is 1 / n in 20-bit fixed point, so s is about Avg / n: n = 2 lifts a pixel of
         // average 200 by 100 rows. The product stays below 2^28 and fits 32 bits.
         const uint32_t a = 1048576u / uint32_t(n);
         for (int32_t y = 0; y < S.Height(); ++y)
             for (int32_t x = 0; x < S.Width(); ++x) {
                 // Read from S, since D already holds brightened and lifted pixels. Where two
                 // pixels land on one place, the one from the higher row number is written later
                 // and wins; those lifted past row 0 are dropped.
                 const TuPixel p = S.GetPixelNoCheck(x, y);
                 const int32_t s = int32_t((a * Avg(p)) >> 20);
                 if (y >= s) D.SetPixelNoCheck(x, y - s, p);
             }
     }},
    {628, "TpgVideo_Color_Dilate", "Dilate", "Video", 2,
     [](TpgVideo_Color_Filter& M) { GrowParams(M, "nb iterations"); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         GrowWhiteFrame(&S, &D, Passes(M), true, M.Param(1));
     }},
    {629, "TpgVideo_Color_Erode", "Erode", "Video", 2,
     [](TpgVideo_Color_Filter& M) { GrowParams(M, "nb iterations"); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         GrowBlackFrame(&S, &D, Passes(M), true, M.Param(1));
     }},
    {630, "TpgVideo_Color_Contour", "Contour", "Video", 2,
     [](TpgVideo_Color_Filter& M) { GrowParams(M, "width"); },
     [](TpgVideo_Color_Filter& M, const TuFrame& S, TuFrame& D) {
         // OutlineFrame takes a third frame beside S and D, leased after the shape of the source;
         // if the lease fails, D is not written.
         M.btmp = M.LeaseFrame(&S);
         if (M.btmp) OutlineFrame(&S, &D, M.btmp, Passes(M), M.Param(1));
     }},
};

} // namespace

void VideoColorFilterKinds(std::vector<TModuleKind>& Out) {
    // By reference, since each kind is given the address of its row; a copy in the loop variable
    // would be gone after the loop.
    for (const TColorFilterRow& row : ColorFilterRows)
        Out.push_back(
            MakeKind<TpgVideo_Color_Filter>({row.Num, row.ClassName, row.Caption, row.Family}, &row));
}

} // namespace tarvo
