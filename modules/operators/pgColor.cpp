// Colour operators: colours to and from their channels (RGB, RGBW, CMYK,
// HSL), byte-order and YUV conversion, a dimmer, the complementary colour and
// two palette sources. A colour travels as the raw 32 bits of one cell (alpha,
// red, green, blue from the top byte down); channels travel as 0..1 (1 = 255).
// Inputs of different lengths are read cyclically up to the result's length.
#include <algorithm>
#include <cmath>

#include "controls/base/uControlServices.h"
#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// A byte as a channel, divided in double precision and stored as a Single.
float Chan(int32_t Byte) {
    // The mask keeps the low 8 bits, so the result stays within 0..1 whatever integer comes in: 51
    // gives 0.2 and 255 gives exactly 1.
    return static_cast<float>(static_cast<double>(Byte & 0xFF) / 255.0);
}

// round(min(255, v * 255)); a product that is not above 0 (NaN too) gives 0.
int32_t ChannelByte(float v) {
    const double p = static_cast<double>(v) * 255.0;
    // Written as a negated test because comparisons with NaN are false: a plain p <= 0 would let
    // NaN through to the integer cast.
    if (!(p > 0)) return 0;
    // The limit comes before the cast, so an infinite channel becomes 255 and the cast stays in
    // range. In the default rounding mode halves go to even: 0.5 gives 127.5, stored as 128.
    return static_cast<int32_t>(std::nearbyint(std::min(255.0, p)));
}

// The nearest integer of x, halves to even, saturating: NaN gives 0 and
// values past the 64-bit range its ends.
int64_t RoundSat(double x) {
    int64_t v = 0;
    if (RoundToInt64(x, v)) return v;
    // Reached when RoundToInt64 refuses the value. NaN has to be tested first, since x > 0 is
    // false for it and it would otherwise end up as INT64_MIN.
    return std::isnan(x) ? 0 : (x > 0 ? INT64_MAX : INT64_MIN);
}

// The longest input sets the number of results, and shorter ones are then read cyclically. With
// all inputs empty this is 0, which empties the outlet as well.
int32_t MaxLen(std::initializer_list<const TEVT*> Evs) {
    int32_t n = 0;
    for (const TEVT* e : Evs)
        n = std::max(n, e->Flen);
    return n;
}

// The start colour of a fresh colour field, taken from the ALL_DATA flow. A module that needs
// another one overwrites cell 0 after ColorField, as TpgRGB_To_Color_Legacy does.
TAlphaColor DefaultColor() {
    return TFlowType(ALL_DATA).getFlowColor();
}

// The colour family's base: colour fields and channel sliders, and a
// CallBack that converts for the ids a module names and hands every other
// notice to the module base.
class TpgColorOperator : public TpgOperator {
  public:
    using TpgOperator::TpgOperator;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // WParam is the id of the control that sent the notice. Ids the module does not convert
        // for must still reach TuModule, so the call is forwarded with its arguments unchanged.
        if (!Converts(WParam)) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        // The guard lives until Convert returns, so the outlets written by one conversion all
        // change while it is held.
        TModuleEditGuard g(this);
        Convert(WParam);
    }

  protected:
    // An override narrows this to the ids whose change calls for a new result. A control with
    // CallBackID -1 falls outside the range, and its notices go to TuModule.
    virtual bool Converts(intptr_t WParam) const { return WParam >= 0 && WParam < OperatorOwnIdLimit; }
    // Receives the id that Converts accepted. Two-way modules use it to tell which side changed
    // and so which side to rewrite; one-way modules ignore it.
    virtual void Convert(intptr_t WParam) = 0;
    // Common start of CreateControls in this family. DontNeedProcess is set because the
    // conversions run from CallBack, when a control reports a change.
    void Begin() {
        SetBackColor(Palette(clColorModuleColor));
        DontNeedProcess = true;
    }
    // In and Out choose the terminals, and Direct attaches the direct callback. AcceptEmpty lets a
    // list of length 0 come in, which the conversions pass on by giving their outlets length 0.
    TuFader* ColorField(const std::string& Capt, bool In, bool Out, bool Direct, bool AcceptEmpty) {
        TuFader* f = TuFader::CreateColorFader<TuOpFader>(this, Capt, 0, 0);
        registerControl(f, In, Out, true);
        f->EVT->SetRawCell(0, DefaultColor());
        if (AcceptEmpty) f->AllowZeroLenAsInput = LongBoolTrue;
        if (Direct) SetDirectCallBack(*this, f);
        return f;
    }
    // A 0..1 slider whose events stay unclamped: channels past the range are
    // the conversions' business.
    TuFader* Slider(const std::string& Capt, bool In, bool Out, bool Direct) {
        TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, Capt, 0, 0, "", "%g");
        registerControl(f, In, Out, true);
        f->SetMinMax(0, 1);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        if (Direct) SetDirectCallBack(*this, f);
        return f;
    }
    // Items is a comma-separated list, and the conversions compare the item's position, not its
    // text. Reordering the list therefore changes what a selection does.
    TuListBox* ModeBox(const std::string& Capt, const std::string& Items, bool Visible) {
        TuListBox* b = TuListBox::CreateComboBox<TuListBox>(this, Capt, 0, 0, Items);
        registerControl(b, true, false, Visible);
        b->setItemIndex(0);
        return b;
    }
};

// The channel outlets of an RGB or RGBW split: w = min(r, g, b), taken off
// the three in RGBW mode.
void WriteChannels(TEVT& R, TEVT& G, TEVT& B, TEVT& W, int32_t i, float r, float g, float b, bool Rgbw) {
    float w = 0;
    if (Rgbw) {
        // The white part is what the three channels share. For example 1, 0.6, 0.2 becomes 0.8,
        // 0.4, 0 with w = 0.2; at least one of the three ends at 0. In RGB mode w stays 0.
        w = std::min({r, g, b});
        r -= w;
        g -= w;
        b -= w;
    }
    // The cells are written without a length check, so the caller must have given all four outlets
    // a length above i beforehand.
    R.Pvalue[i] = r;
    G.Pvalue[i] = g;
    B.Pvalue[i] = b;
    W.Pvalue[i] = w;
}

// Splits a list of colours into five channel lists of the same length. It works one way: the
// channel sliders are outlets and never change the colour.
class TpgColor_To_RGB_Legacy : public TpgColorOperator {
  public:
    using TpgColorOperator::TpgColorOperator;
    void CreateControls() override {
        Begin();
        Color = ColorField("color", true, false, true, true);
        R = Slider("R", false, true, false);
        G = Slider("G", false, true, false);
        B = Slider("B", false, true, false);
        W = Slider("W", false, true, false);
        A = Slider("A", false, true, false);
        ModeCalc = ModeBox("mode", "RGB,RGBW", false);
        // The mode box shares id 0 with "color", so switching between RGB and RGBW reruns the same
        // conversion on the current colours.
        ModeCalc->CallBackID = 0;
    }
    bool Converts(intptr_t WParam) const override { return WParam == 0; }
    // Alpha goes to "A" as well: the outlet is there to carry it.
    void Convert(intptr_t) override {
        const TEVT& c = *Color->EVT;
        const int32_t n = c.Flen;
        // The lengths are set before the loop because WriteChannels and the alpha line store
        // straight into the cells. An empty colour list leaves the five outlets empty.
        for (TuFader* f : {R, G, B, W, A})
            f->EVT->setLen(n);
        const bool rgbw = ModeCalc->getItemIndex() == 1;
        for (int32_t i = 0; i < n; ++i) {
            const TAlphaColor k = c.RawCell(i);
            WriteChannels(*R->EVT, *G->EVT, *B->EVT, *W->EVT, i, Chan(ColorRed(k)), Chan(ColorGreen(k)),
                          Chan(ColorBlue(k)), rgbw);
            A->EVT->Pvalue[i] = Chan(ColorAlpha(k));
        }
    }
    TuFader *Color = nullptr, *R = nullptr, *G = nullptr, *B = nullptr, *W = nullptr, *A = nullptr;
    TuListBox* ModeCalc = nullptr;
};

// Builds colours from channel lists, one way. Out-of-range channels wrap around here, unlike in
// TpgColor_RGB, where ChannelByte limits them to 0..255.
class TpgRGB_To_Color_Legacy : public TpgColorOperator {
  public:
    using TpgColorOperator::TpgColorOperator;
    void CreateControls() override {
        Begin();
        R = Slider("R", true, false, true);
        G = Slider("G", true, false, true);
        B = Slider("B", true, false, true);
        A = Slider("A", true, false, true);
        A->EVT->Pvalue[0] = 1;
        // The four channels share one id because a change in any of them calls for the same full
        // conversion.
        for (TuFader* f : {R, G, B, A})
            f->CallBackID = 0;
        Color = ColorField("color", false, true, false, false);
        // Opaque black in place of the default field colour, so that its alpha agrees with the 1
        // that "A" starts with.
        Color->EVT->SetRawCell(0, 0xFF000000u);
    }
    bool Converts(intptr_t WParam) const override { return WParam == 0; }
    // The low 8 bits of each rounded channel: 1.2 gives 306, kept as 50.
    void Convert(intptr_t) override {
        // "A" does not count towards the length: one value each in R, G and B with three alphas
        // gives one colour, which uses the first alpha.
        const int32_t n = MaxLen({R->EVT, G->EVT, B->EVT});
        TEVT& out = *Color->EVT;
        out.setLen(n);
        auto byte = [](const TEVT& e, int32_t i) {
            // The rounding is done in 64 bits and saturates, so the mask always works on a defined
            // integer. Negative values wrap too: -1 gives -255, kept as 1.
            return static_cast<int32_t>(RoundSat(static_cast<double>(e.GetArrayValue(i)) * 255.0) & 0xFF);
        };
        for (int32_t i = 0; i < n; ++i)
            out.SetRawCell(i, MakeColorARGB(static_cast<uint8_t>(byte(*A->EVT, i)), byte(*R->EVT, i),
                                            byte(*G->EVT, i), byte(*B->EVT, i)));
    }
    TuFader *Color = nullptr, *R = nullptr, *G = nullptr, *B = nullptr, *A = nullptr;
};

// Converts both ways between a colour and its four inks. The way back writes alpha 255, so the
// transparency of an incoming colour is not carried by the ink channels.
class TpgColor_CMYK : public TpgColorOperator {
  public:
    using TpgColorOperator::TpgColorOperator;
    void CreateControls() override {
        Begin();
        C = Slider("C", true, true, true);
        M = Slider("M", true, true, true);
        Y = Slider("Y", true, true, true);
        K = Slider("K", true, true, true);
        Color = ColorField("color", true, true, true, true);
    }
    // Ids 0 to 3 are the inks and 4 is the colour, following the order of creation in
    // CreateControls. Moving a control there means changing these tests too.
    bool Converts(intptr_t WParam) const override { return WParam >= 0 && WParam <= 4; }
    void Convert(intptr_t WParam) override {
        if (WParam == 4) {
            const TEVT& c = *Color->EVT;
            for (TuFader* f : {C, M, Y, K})
                f->EVT->setLen(c.Flen);
            for (int32_t i = 0; i < c.Flen; ++i) {
                const TAlphaColor x = c.RawCell(i);
                const float r = Chan(ColorRed(x)), g = Chan(ColorGreen(x)), b = Chan(ColorBlue(x));
                // Black is what the brightest channel lacks. Bytes 128, 64, 0 give k of about
                // 0.498 and d of about 0.502, hence C = 0, M = 0.5 and Y = 1.
                const float k = 1 - std::max({r, g, b});
                const float d = 1 - k;
                // For pure black d is 0 and the quotient would be 0/0, a NaN. The test gives the
                // inks 0 instead, so black reads as 0, 0, 0, 1.
                C->EVT->Pvalue[i] = d == 0 ? 0 : (1 - r - k) / d;
                M->EVT->Pvalue[i] = d == 0 ? 0 : (1 - g - k) / d;
                Y->EVT->Pvalue[i] = d == 0 ? 0 : (1 - b - k) / d;
                K->EVT->Pvalue[i] = k;
            }
            return;
        }
        const int32_t n = MaxLen({C->EVT, M->EVT, Y->EVT, K->EVT});
        TEVT& out = *Color->EVT;
        out.setLen(n);
        for (int32_t i = 0; i < n; ++i) {
            // Here k is the light that black leaves over, not the ink itself. With C = 0, M = 0.5,
            // Y = 1 and K = 0.5 the bytes are 128, 64 and 0.
            const float k = 1 - K->EVT->GetArrayValue(i);
            auto byte = [&](const TuFader* f) { return ChannelByte((1 - f->EVT->GetArrayValue(i)) * k); };
            out.SetRawCell(i, MakeColorARGB(255, byte(C), byte(M), byte(Y)));
        }
    }
    TuFader *Color = nullptr, *C = nullptr, *M = nullptr, *Y = nullptr, *K = nullptr;
};

// Rewrites each colour with its channels in another order, or as luma and two colour differences.
// Alpha stays in its place in all formats.
class TpgColor_Change_Format : public TpgColorOperator {
  public:
    using TpgColorOperator::TpgColorOperator;
    void CreateControls() override {
        Begin();
        ColorIn = ColorField("color in", true, false, true, true);
        ColorOut = ColorField("color out", false, true, false, false);
        // Takes the outlet out of the range Converts accepts, so a notice from it does not start
        // another conversion.
        ColorOut->CallBackID = -1;
        ColorOut->DontNeedSave = LongBoolTrue;
        // The position of each name is the case number in Reorder, so the list and the switch must
        // change together.
        ColorFormat = ModeBox("format", "RGB,BRG,BGR,GBR,GRB,RBG,YUV", true);
    }
    bool Converts(intptr_t WParam) const override { return WParam >= 0 && WParam <= 3; }
    // The letters of a format name which source channel lands in the red, green and blue places.
    // With format 1 (BRG), 0xFF102030 becomes 0xFF301020.
    static TAlphaColor Reorder(TAlphaColor c, int32_t f) {
        const int32_t R = ColorRed(c), G = ColorGreen(c), B = ColorBlue(c);
        const uint8_t a = ColorAlpha(c);
        switch (f) {
        case 1:
            return MakeColorARGB(a, B, R, G);
        case 2:
            return MakeColorARGB(a, B, G, R);
        case 3:
            return MakeColorARGB(a, G, B, R);
        case 4:
            return MakeColorARGB(a, G, R, B);
        case 5:
            return MakeColorARGB(a, R, B, G);
        case 6: {
            // The weights add up to 256, so the shift by 8 brings y back to 0..255, rounded down.
            // Pure red gives 77 * 255 >> 8 = 76.
            const int32_t y = (77 * R + 151 * G + 28 * B) >> 8;
            // y, the blue difference and the red difference take the red, green and blue places.
            // Negative differences are cut to 0 before the shift, so each fits a byte: pure red
            // gives 76, 0, 156.
            return MakeColorARGB(a, y, std::max(0, 125 * (B - y)) >> 8, std::max(0, 224 * (R - y)) >> 8);
        }
        default:
            return c;
        }
    }
    void Convert(intptr_t) override {
        const TEVT& in = *ColorIn->EVT;
        TEVT& out = *ColorOut->EVT;
        // An index below 0, meaning no item is selected, counts as 0, and the colours pass through
        // unchanged.
        const int32_t f = std::max(0, ColorFormat->getItemIndex());
        out.setLen(in.Flen);
        for (int32_t i = 0; i < in.Flen; ++i)
            out.SetRawCell(i, Reorder(in.RawCell(i), f));
    }
    TuFader *ColorIn = nullptr, *ColorOut = nullptr;
    TuListBox* ColorFormat = nullptr;
};

// Converts both ways between a colour and its R, G, B and A channels. A byte survives the round
// trip: Chan divides by 255, and ChannelByte multiplies and rounds back to the same value.
class TpgColor_RGB : public TpgColorOperator {
  public:
    using TpgColorOperator::TpgColorOperator;
    void CreateControls() override {
        Begin();
        R = Slider("R", true, true, true);
        G = Slider("G", true, true, true);
        B = Slider("B", true, true, true);
        A = Slider("A", true, true, true);
        A->EVT->Pvalue[0] = 1;
        Color = ColorField("color", true, true, true, true);
    }
    bool Converts(intptr_t WParam) const override { return WParam >= 0 && WParam <= 4; }
    void Convert(intptr_t WParam) override {
        // Id 4 is "color", the fifth control created, so the channels are rewritten from it. Ids 0
        // to 3 are the channels and lead to the part below.
        if (WParam == 4) {
            const TEVT& c = *Color->EVT;
            for (TuFader* f : {R, G, B, A})
                f->EVT->setLen(c.Flen);
            for (int32_t i = 0; i < c.Flen; ++i) {
                const TAlphaColor x = c.RawCell(i);
                A->EVT->Pvalue[i] = Chan(ColorAlpha(x));
                R->EVT->Pvalue[i] = Chan(ColorRed(x));
                G->EVT->Pvalue[i] = Chan(ColorGreen(x));
                B->EVT->Pvalue[i] = Chan(ColorBlue(x));
            }
            return;
        }
        // Alpha counts towards the length here: one value each in R, G and B with three alphas
        // gives three colours of the same hue.
        const int32_t n = MaxLen({R->EVT, G->EVT, B->EVT, A->EVT});
        TEVT& out = *Color->EVT;
        out.setLen(n);
        for (int32_t i = 0; i < n; ++i) {
            auto byte = [&](const TuFader* f) { return ChannelByte(f->EVT->GetArrayValue(i)); };
            out.SetRawCell(i, MakeColorARGB(static_cast<uint8_t>(byte(A)), byte(R), byte(G), byte(B)));
        }
    }
    TuFader *Color = nullptr, *R = nullptr, *G = nullptr, *B = nullptr, *A = nullptr;
};

// Scales the red, green and blue of each colour by a dimmer value and gives the result both as a
// colour and as separate channels, with an optional white part.
class TpgColor_Dimmer : public TpgColorOperator {
  public:
    using TpgColorOperator::TpgColorOperator;
    static constexpr intptr_t idMode = 161;
    void CreateControls() override {
        Begin();
        ColorIn = ColorField("color in", true, false, true, true);
        D = Slider("dimmer", true, false, true);
        // An empty dimmer list is accepted on purpose: Convert answers it by emptying its outlets.
        D->AllowZeroLenAsInput = LongBoolTrue;
        D->EVT->Pvalue[0] = 1;
        ColorOut = ColorField("color out", false, true, true, false);
        R = Slider("R", false, true, false);
        G = Slider("G", false, true, false);
        B = Slider("B", false, true, false);
        W = Slider("W", false, true, false);
        for (TuFader* f : {R, G, B, W})
            f->CallBackID = -1;
        SetSeparator(R, true, "");
        ModeCalc = ModeBox("mode", "RGB,RGBW", false);
        ModeCalc->CallBackID = idMode;
        // Brings the outlets in line with the start values before any notice arrives. It has to
        // come last, because Convert reads the mode box and writes to all five outlets.
        Convert(0);
    }
    bool Converts(intptr_t WParam) const override { return WParam == 0 || WParam == 1 || WParam == idMode; }
    // Each channel byte times the dimmer, truncated and limited to 255 above
    // (a negative dimmer keeps the low 8 bits of its negative product).
    static int32_t Dim(int32_t Byte, float d) {
        // For example 200 dimmed by 0.5 gives 100, and by 2 gives 400, limited to 255. A byte of
        // 100 dimmed by -0.5 gives -50, which the mask turns into 206.
        const double p = static_cast<double>(Byte) * d;
        return static_cast<int32_t>(TruncToInt64Sat(std::isnan(p) ? 0.0 : std::min(255.0, p)) & 0xFF);
    }
    void Convert(intptr_t) override {
        const TEVT& c = *ColorIn->EVT;
        const TEVT& d = *D->EVT;
        TuFader* outs[] = {ColorOut, R, G, B, W};
        // Past this test both lists hold at least one element, so the cyclic reads below have
        // something to repeat.
        if (c.Flen <= 0 || d.Flen <= 0) {
            for (TuFader* f : outs)
                f->EVT->setLen(0);
            return;
        }
        // Two colours with three dimmer values give three results, the third being the first
        // colour with the third value.
        const int32_t n = std::max(c.Flen, d.Flen);
        for (TuFader* f : outs)
            f->EVT->setLen(n);
        const bool rgbw = ModeCalc->getItemIndex() == 1;
        for (int32_t i = 0; i < n; ++i) {
            const TAlphaColor k = c.GetColorArrayValue(i);
            const float v = d.GetArrayValue(i);
            const int32_t r = Dim(ColorRed(k), v), g = Dim(ColorGreen(k), v), b = Dim(ColorBlue(k), v);
            // Alpha passes undimmed. The colour keeps its full red, green and blue in RGBW mode
            // too; the white part is taken off the channel outlets alone.
            ColorOut->EVT->SetRawCell(i, MakeColorARGB(ColorAlpha(k), r, g, b));
            WriteChannels(*R->EVT, *G->EVT, *B->EVT, *W->EVT, i, Chan(r), Chan(g), Chan(b), rgbw);
        }
    }
    TuFader *ColorOut = nullptr, *ColorIn = nullptr, *R = nullptr, *G = nullptr, *B = nullptr, *W = nullptr,
            *D = nullptr;
    TuListBox* ModeCalc = nullptr;
};

// H runs over 0..HMax for one turn; L over 0..2 (1 the pure colour).
class TpgColor_HSL_base : public TpgColorOperator {
  public:
    // HMax is fixed at construction, since CreateControls uses it for the range of "H" and Convert
    // for scaling in both directions.
    TpgColor_HSL_base(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                      float AHMax)
        : TpgColorOperator(AOwner, L, T, Q1, Q2, AAbstract), HMax(AHMax) {}
    void CreateControls() override {
        Begin();
        H = Slider("H", true, true, true);
        H->FormatString = "%.2f";
        H->SetMinMax(0, HMax);
        // A hue strip: the cursor marks the hue, no bar.
        H->ShowFader = 0;
        H->ShowCursor = LongBoolTrue;
        H->ValueFontColor = H->CursorColor;
        S = Slider("S", true, true, true);
        this->L = Slider("L", true, true, true);
        this->L->SetMinMax(0, 2);
        A = Slider("A", true, true, true);
        A->EVT->Pvalue[0] = 1;
        Color = ColorField("color", true, true, true, true);
        // Full saturation and lightness 1 make the start a pure colour. The values are set after
        // "color" exists, because a conversion they set off would write to it.
        S->SetValue(1, false);
        this->L->SetValue(1, false);
    }
    bool Converts(intptr_t WParam) const override { return WParam >= 0 && WParam <= 4; }
    void Convert(intptr_t WParam) override {
        if (WParam == 4) {
            const TEVT& c = *Color->EVT;
            for (TuFader* f : {H, S, L, A})
                f->EVT->setLen(c.Flen);
            for (int32_t i = 0; i < c.Flen; ++i) {
                const TAlphaColor x = c.RawCell(i);
                float hue = 0, sat = 0, light = 0;
                ColorToHSL(x, hue, sat, light);
                float h = HMax * hue;
                // A full turn is the same hue as none, so the top end is folded to 0.
                if (h == HMax) h = 0;
                H->EVT->Pvalue[i] = h;
                S->EVT->Pvalue[i] = sat;
                // ColorToHSL works with lightness 0..1, the slider with 0..2. The factor of 2 here
                // and the division by 2 on the way back must stay a pair.
                L->EVT->Pvalue[i] = 2 * light;
                A->EVT->Pvalue[i] = Chan(ColorAlpha(x));
            }
            return;
        }
        // The length comes from H, S and L; alpha is read cyclically and adds no colours of its
        // own.
        const int32_t n = MaxLen({H->EVT, S->EVT, L->EVT});
        TEVT& out = *Color->EVT;
        out.setLen(n);
        for (int32_t i = 0; i < n; ++i) {
            // The offset of 1 (not HMax) turns the legacy scale by 1/12.
            double hue = std::fmod((static_cast<double>(H->EVT->GetArrayValue(i)) - 1) / HMax, 1.0);
            // fmod keeps the sign of its dividend, so hues below the offset come out negative.
            // With HMax 1, H = 0.25 gives -0.75 and then 0.25; with HMax 12, H = 0 gives -1/12 and
            // then 11/12.
            if (hue < 0) hue += 1;
            // An infinite or NaN "H" makes fmod return NaN, which the sign test lets through. It
            // becomes hue 0 before HSLToColor sees it.
            if (!std::isfinite(hue)) hue = 0;
            const TAlphaColor rgb =
                HSLToColor(static_cast<float>(hue), S->EVT->GetArrayValue(i), L->EVT->GetArrayValue(i) / 2);
            const auto alpha = static_cast<uint8_t>(ChannelByte(A->EVT->GetArrayValue(i)));
            // The mask drops the alpha byte that came with rgb and the one from "A" takes its
            // place. The cast to 32 unsigned bits comes before the shift, so an alpha of 128 or
            // more cannot run into a sign bit.
            out.SetRawCell(i, (rgb & 0x00FFFFFFu) | static_cast<TAlphaColor>(alpha) << 24);
        }
    }
    float HMax;
    TuFader *Color = nullptr, *H = nullptr, *S = nullptr, *L = nullptr, *A = nullptr;
};

// Runs each colour of the list through InvertColor. The result has as many colours as the input,
// and an empty input empties it.
class TpgColor_Complementary : public TpgColorOperator {
  public:
    using TpgColorOperator::TpgColorOperator;
    void CreateControls() override {
        Begin();
        ColorIn = ColorField("color in", true, false, false, true);
        ColorOut = ColorField("complementary", false, true, false, false);
    }
    bool Converts(intptr_t WParam) const override { return WParam == 0; }
    void Convert(intptr_t) override {
        const TEVT& in = *ColorIn->EVT;
        TEVT& out = *ColorOut->EVT;
        out.setLen(in.Flen);
        for (int32_t i = 0; i < in.Flen; ++i)
            out.SetRawCell(i, InvertColor(in.RawCell(i)));
    }
    TuFader *ColorIn = nullptr, *ColorOut = nullptr;
};

// The outlet as a palette swatch.
void MakeSwatch(TuFader* F) {
    F->SetCaption("color out");
    F->SetFlowType(COLOR);
    F->ShowFader = LongBoolTrue;
    F->SetEditEnabled(false);
    // The colour is marked for saving. In TpgColor_Palette there is no inlet to compute it from
    // again.
    F->DontNeedSave = 0;
    F->ShowValue = 0;
}

// Holds one colour picked by the user. The button makes Out1 the target of the colour chooser, and
// later notices bring the swatch in line with the colour in the outlet.
class TpgColor_Palette : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(clColorModuleColor));
        MakeSwatch(Out1);
        Out1->EVT->SetRawCell(0, Palette(clDataFlow));
        // The cell holds the colour that is sent and FaderColor the one that is painted, so both
        // have to be set.
        Out1->FaderColor = Palette(clDataFlow);
        select = TuButton::CreateButton<TuOpButton>(this, "open palette", 0, 0, "");
        select->SavedName = "open selector";
        registerControl(select, true, false, true);
        // Moves the button's handler to the asynchronous slot. The copy must come before the
        // clearing, and the clearing leaves the handler in one slot, not both.
        select->AsyncCallBackProc = select->CallBackProc;
        select->CallBackProc = {};
        DontNeedProcess = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        if (WParam == 1) {
            const TControlServices& s = ControlServices();
            // The chooser is a service that may not be installed, so the hook is tested before the
            // call. Without it, pressing the button leaves the colour as it is.
            if (s.SetColorChooserTarget) s.SetColorChooserTarget(Out1);
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
        // Runs after the base has handled the notice, so the swatch is painted from the value the
        // outlet holds by then.
        Out1->FaderColor = Out1->EVT->GetColorValue();
    }
    TuButton* select = nullptr;
};

// The palette's contrasting colours by number. The interleaved order repeats
// every 32 numbers, so any number (a negative one from a wire too) is brought
// into 0..31 first.
class TpgColor_Palette_Number : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    // Limits the range set on the inlet to 0..15. Compute does not rely on that range, as
    // PaletteIndex wraps whatever number arrives.
    static constexpr int32_t PaletteSize = 16;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clColorModuleColor));
        In1->SetCaption("palette number");
        In1->SavedName = "color num";
        In1->SetMinMax(0, PaletteSize - 1);
        MakeSwatch(Out1);
        Out1->DisplayArrayValues = 0;
        Out1->EVT->SetRawCell(0, GetCycledColor(0));
        Out1->FaderColor = GetCycledColor(0);
        SetPureCompute();
    }
    static int32_t PaletteIndex(float x) {
        // The remainder takes the sign of its dividend, so negative numbers need 32 added: -1
        // gives 31, while 33 gives 1. Halves round to even, so 2.5 picks colour 2, and NaN picks
        // colour 0.
        const int64_t k = RoundSat(x) % 32;
        return static_cast<int32_t>(k < 0 ? k + 32 : k);
    }
    void Compute() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        // One colour per number; an empty list of numbers gives an empty list of colours.
        out.setLen(in.Flen);
        for (int32_t i = 0; i < in.Flen; ++i)
            out.SetRawCell(i, GetCycledColor(PaletteIndex(in.Pvalue[i])));
    }
};

} // namespace

void ColorKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgColor_To_RGB_Legacy>(Out, {375, "TpgColor_To_RGB_Legacy", "Color to RGB Legacy", "Colors"});
    AddKind<TpgRGB_To_Color_Legacy>(Out, {704, "TpgRGB_To_Color_Legacy", "RGB to Color Legacy", "Colors"});
    AddKind<TpgColor_CMYK>(Out, {480, "TpgColor_CMYK", "CMYK Color", "Colors"});
    AddKind<TpgColor_Change_Format>(Out, {862, "TpgColor_Change_Format", "Change Format", "Colors"});
    AddKind<TpgColor_RGB>(Out, {376, "TpgColor_RGB", "RGB Color", "Colors"});
    AddKind<TpgColor_Dimmer>(Out, {592, "TpgColor_Dimmer", "Color Dimmer", "Colors"});
    // Both HSL kinds share one class. The trailing argument is the constructor's AHMax: hue 0..1
    // here and 0..12 for the legacy kind below.
    AddKind<TpgColor_HSL_base>(Out, {477, "TpgColor_HSL", "HSL Color", "Colors"}, 1.0f);
    AddKind<TpgColor_HSL_base>(Out, {478, "TpgColor_HSL_Legacy", "HSL Color Legacy", "Colors"}, 12.0f);
    AddKind<TpgColor_Complementary>(Out, {479, "TpgColor_Complementary", "Complementary Color", "Colors"});
    AddKind<TpgColor_Palette>(Out, {223, "TpgColor_Palette", "Color Palette", "Colors"});
    AddKind<TpgColor_Palette_Number>(Out, {399, "TpgColor_Palette_Number", "Color Palette Num", "Colors"});
}

} // namespace tarvo
