/*
 * Holds the shared colour palette and the arithmetic that makes one ARGB colour from another.
 * Palette entries are relaxed atomics found by enum position or by name, and DeriveComputedColors
 * fills further entries from those already loaded, so it has to run after the base colours are in
 * place. The light and saturation helpers go to HSL, scale there, come back and put the source
 * alpha on the result. The simpler helpers work straight on the channel bytes.
 */
#include "core/model/uColors.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/base/uMaths.h"

namespace tarvo {

std::array<std::atomic<TAlphaColor>, ColorSetCount> PaletteColors{};
std::atomic<int32_t> clRecursiveBackgroundIncrement{5};
std::atomic<float> clGlobalColorBackGroundFactor{0.3f};

namespace {

// Must keep the order of TColorSet, because a position in this table is the enum value. A name
// left out at the end would compile and leave an empty text.
constexpr std::string_view Names[ColorSetCount] = {"clg0",
                                                   "clg1",
                                                   "clg2",
                                                   "clg3",
                                                   "clg4",
                                                   "clg5",
                                                   "clg6",
                                                   "clg7",
                                                   "clg8",
                                                   "clg9",
                                                   "clg10",
                                                   "clg11",
                                                   "clWhite",
                                                   "cl0",
                                                   "cl1",
                                                   "cl2",
                                                   "cl3",
                                                   "cl4",
                                                   "cl5",
                                                   "cl6",
                                                   "cl7",
                                                   "cl8",
                                                   "cl9",
                                                   "cl10",
                                                   "cl11",
                                                   "cl12",
                                                   "cl13",
                                                   "cl14",
                                                   "cl15",
                                                   "cl16",
                                                   "cl17",
                                                   "cl18",
                                                   "cl19",
                                                   "cl20",
                                                   "cl21",
                                                   "cl22",
                                                   "cl23",
                                                   "clRed",
                                                   "clMainBack",
                                                   "clDarkPanelBack",
                                                   "clLiterPanelBack",
                                                   "clMoreLitePanelBack",
                                                   "clVeryLitePanelBack",
                                                   "clFontLight",
                                                   "clFontLowNOTUSED",
                                                   "clFontMediumNOTUSED",
                                                   "clFontColored",
                                                   "clSwitchOnColored",
                                                   "clButtonNOTUSED",
                                                   "clDataFlow",
                                                   "clMIDIFlow",
                                                   "clAudioFlow",
                                                   "clArrayFlow",
                                                   "clTextFlow",
                                                   "clColorFlow",
                                                   "clPointerFlow",
                                                   "clVuMeterMIDI",
                                                   "clVuMeterAudio",
                                                   "clBitwiseFlow",
                                                   "clVideoFlow",
                                                   "clSwitchFlow",
                                                   "clTriggerFlow",
                                                   "clListboxflow",
                                                   "clSelected",
                                                   "clDragOver",
                                                   "clMouseOver",
                                                   "clMIDIlearning",
                                                   "clMIDILearnedIcon",
                                                   "clQuantizedIconNOTUSED",
                                                   "clNotStoredIconNOTUSED",
                                                   "clCursor",
                                                   "clInvalidLink",
                                                   "clInterfaceDesignModuleColor",
                                                   "clVideoModuleColor",
                                                   "clAudioModuleColor",
                                                   "clPluginModuleColor",
                                                   "clMIDIModuleColor",
                                                   "clEventModuleColor",
                                                   "clDataModuleColor",
                                                   "clArrayModuleColor",
                                                   "clMathModuleColor",
                                                   "clSubPatchModuleColor",
                                                   "clScriptModuleColor",
                                                   "clOSCModuleColor",
                                                   "clInterfaceCtrlModuleColor",
                                                   "clTextModuleColor",
                                                   "clFixtureModuleColor",
                                                   "clColorModuleColor",
                                                   "clLiterAUDIOflow",
                                                   "clLiterMIDIflow",
                                                   "clLiterDATAflow",
                                                   "clLiterARRAYflow",
                                                   "clLiterTextflow",
                                                   "clLiterColorflow",
                                                   "clLiterPointerFlow",
                                                   "clLiterBitwiseFlow",
                                                   "clLiterVideoFlow",
                                                   "clLiterSwitchflow",
                                                   "clLiterTriggerflow",
                                                   "clLiterListboxflow",
                                                   "clGridColor",
                                                   "clNetworkModuleColor",
                                                   "clMenuForeGround",
                                                   "clMenuMouseOver",
                                                   "clHintsBack",
                                                   "clHintsFont",
                                                   "cl3DModules"};

void SetEntry(TColorSet e, TAlphaColor c) {
    PaletteColors[e].store(c, std::memory_order_relaxed);
}

// Follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
inline float RoundF(float x) {
    return std::nearbyint(x);
}

// Limits first and then drops the fraction, so 127.9 gives 127; callers that want rounding do it
// before the call.
uint8_t ClampByte(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Alpha from the first colour, red, green and blue from the second. The HSL helpers need it
// because HSLToColor returns an opaque colour.
TAlphaColor WithAlphaOf(TAlphaColor from, TAlphaColor rgb) {
    return (from & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

// Runs f over red, green and blue and limits each result to a byte; alpha passes through
// unchanged. f is a plain function pointer, so a lambda given here cannot capture and gets its
// parameter through arg.
TAlphaColor MapChannels(TAlphaColor c, double (*f)(double, double), double arg) {
    return MakeColorARGB(ColorAlpha(c), ClampByte(f(ColorRed(c), arg)), ClampByte(f(ColorGreen(c), arg)),
                         ClampByte(f(ColorBlue(c), arg)));
}

} // namespace

std::string_view ColorSetName(int32_t Index) {
    return Index >= 0 && Index < ColorSetCount ? Names[Index] : std::string_view();
}

int32_t ColorSetIndexOfName(std::string_view Name) {
    for (int32_t i = 0; i < ColorSetCount; ++i)
        if (Names[i] == Name) return i;
    return -1;
}

// Only cl0 to cl15 are remapped, any other index comes back as it is. For example cl2 (15) becomes
// cl4 (17). Apply it once per stored index: cl5 and cl6 both become cl8, and a second pass would
// move cl8 on to cl12.
int32_t ConvertOldColorIndex(int32_t Index) {
    static constexpr TColorSet Old[16] = {cl5,  cl3,  cl4,  cl6, cl7,  cl8, cl8, cl9,
                                          cl12, cl13, cl15, cl0, cl14, cl0, cl1, cl2};
    if (Index >= cl0 && Index <= cl15) return Old[Index - cl0];
    return Index;
}

// Part of the entries are constants, the rest are copies or lighter versions of the flow colours.
// The copies do not follow later changes, so this must run again whenever a flow colour is set.
void DeriveComputedColors() {
    SetEntry(clInvalidLink, 0xFFFF0000);
    SetEntry(clInterfaceDesignModuleColor, 0xFFD68CFF);
    SetEntry(clVideoModuleColor, Palette(clVideoFlow));
    SetEntry(clAudioModuleColor, Palette(clAudioFlow));
    SetEntry(clPluginModuleColor, 0xFFBCBCCC);
    SetEntry(clMIDIModuleColor, Palette(clMIDIFlow));
    SetEntry(clEventModuleColor, 0xFFA0FFE9);
    SetEntry(clDataModuleColor, Palette(clDataFlow));
    SetEntry(clArrayModuleColor, Palette(clArrayFlow));
    SetEntry(clMathModuleColor, 0xFFF4F471);
    SetEntry(clSubPatchModuleColor, 0xFFE9C7A8);
    SetEntry(clScriptModuleColor, 0xFFCCCCCC);
    SetEntry(clInterfaceCtrlModuleColor, 0xFFCCCCFC);
    SetEntry(clTextModuleColor, Palette(clTextFlow));
    SetEntry(clFixtureModuleColor, 0xFFBBBBBB);
    SetEntry(clColorModuleColor, Palette(clColorFlow));
    SetEntry(clNetworkModuleColor, 0xFFFF8787);
    SetEntry(cl3DModules, 0xFFC780E8);
    static constexpr std::pair<TColorSet, TColorSet> Lighter[] = {
        {clLiterAUDIOflow, clAudioFlow},     {clLiterMIDIflow, clMIDIFlow},
        {clLiterDATAflow, clDataFlow},       {clLiterARRAYflow, clArrayFlow},
        {clLiterTextflow, clTextFlow},       {clLiterColorflow, clColorFlow},
        {clLiterPointerFlow, clPointerFlow}, {clLiterVideoFlow, clVideoFlow},
        {clLiterBitwiseFlow, clBitwiseFlow}, {clLiterSwitchflow, clSwitchFlow},
        {clLiterTriggerflow, clTriggerFlow}, {clLiterListboxflow, clListboxflow}};
    // No target in this table is also a source, so the order of the pairs does not matter.
    for (const auto& [to, from] : Lighter)
        SetEntry(to, LighterColor(Palette(from)));
}

TAlphaColor GetCycledColor(int32_t I) {
    if (I < 0) I = 0;
    // Even indexes walk the lower eight colours and odd ones the upper eight, so neighbours
    // differ: 0, 1, 2, 3 give cl0, cl8, cl1, cl9. From 16 on the halves change places: 16 gives
    // cl8 and 17 gives cl0.
    const int32_t k = I / 2 + (I % 2 ? 8 : 0);
    return Palette(static_cast<TColorSet>(cl0 + k % 16));
}

TAlphaColor GetRandomCycledColor() {
    // One generator per thread, seeded at its first use, so no lock is needed. Indexes 16 to 23
    // land again on cl0 to cl3 and cl8 to cl11, which therefore come up about twice as often as
    // the other eight.
    thread_local std::minstd_rand rng{std::random_device{}()};
    return GetCycledColor(static_cast<int32_t>(rng() % 24));
}

// Red, green and blue are masked, not limited: 256 would become 0. Callers bring the values into 0
// to 255 first.
TAlphaColor MakeColorARGB(uint8_t A, int32_t R, int32_t G, int32_t B) {
    return static_cast<TAlphaColor>(A) << 24 | static_cast<TAlphaColor>(R & 0xFF) << 16 |
           static_cast<TAlphaColor>(G & 0xFF) << 8 | static_cast<TAlphaColor>(B & 0xFF);
}

// Alpha is ignored. Lightness is the middle between the strongest and the weakest channel, and the
// hue is counted in sixths of the circle from the strongest one: red at 0, green at 2, blue at 4.
// Pure green gives L 0.5, S 1 and H 2 / 6 = 0.333.
void ColorToHSL(TAlphaColor C, float& H, float& S, float& L) {
    const float r = ColorRed(C) / 255.0f, g = ColorGreen(C) / 255.0f, b = ColorBlue(C) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    L = (mx + mn) / 2;
    // A grey has no hue; leaving here also avoids the division by d, which would be zero.
    if (mx == mn) {
        H = 0;
        S = 0;
        return;
    }
    const float d = mx - mn;
    S = L < 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
    if (r == mx)
        H = (g - b) / d;
    else if (g == mx)
        H = (b - r) / d + 2;
    else
        H = (r - g) / d + 4;
    H /= 6;
    // A red with more blue than green comes out negative: channels 1, 0, 0.5 give -0.083, which
    // becomes 0.917.
    if (H < 0) H += 1;
}

// One channel of an HSL colour, where P is the low and Q the high level at full range. Along the
// hue circle the value rises from P to Q in the first sixth, stays at Q up to one half, falls back
// to P by two thirds and stays there.
uint8_t HueToChannel(float P, float Q, float T) {
    double t = T;
    // A single turn is enough for a hue of 0 to 1 moved by a third either way.
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    double c;
    if (6 * t < 1)
        c = P + (Q - P) * 6 * t;
    else if (2 * t < 1)
        c = Q;
    else if (3 * t < 2)
        c = P + (Q - P) * (2.0 / 3.0 - t) * 6;
    else
        c = P;
    return ClampByte(std::nearbyint(c * 255));
}

// The result is opaque. Red, green and blue read the same curve a third of the circle apart. H 0,
// S 1, L 0.5 gives q 1 and p 0; red reads at 0.333 and gets 255, green at 0 and blue at -0.333 get
// 0.
TAlphaColor HSLToColor(float H, float S, float L) {
    if (S == 0) {
        const uint8_t v = ClampByte(std::nearbyint(static_cast<double>(L) * 255));
        return MakeColorARGB(255, v, v, v);
    }
    const float q = L <= 0.5f ? L * (1 + S) : L + S - L * S;
    const float p = 2 * L - q;
    const double third = 1.0 / 3.0;
    return MakeColorARGB(255, HueToChannel(p, q, static_cast<float>(H + third)), HueToChannel(p, q, H),
                         HueToChannel(p, q, static_cast<float>(H - third)));
}

// Flips the colour bits and keeps alpha, so a second call restores the colour: 0xFF102030 becomes
// 0xFFEFDFCF.
TAlphaColor InvertColor(TAlphaColor C) {
    return C ^ 0x00FFFFFFu;
}

// Blends alpha in the same way as the colour channels. X 0 gives C1 and X 1 gives C2; a channel
// going from 0 to 200 is 50 at X 0.25.
TAlphaColor InterpolateColor(TAlphaColor C1, TAlphaColor C2, float X) {
    const auto mix = [&](int shift) {
        const float a = static_cast<float>((C1 >> shift) & 0xFF),
                    b = static_cast<float>((C2 >> shift) & 0xFF);
        // Clamped rounding: an extreme X (event interpolation) must not overflow the conversion.
        return static_cast<TAlphaColor>(RoundClamped(a + X * (b - a)) & 0xFF) << shift;
    };
    return mix(24) | mix(16) | mix(8) | mix(0);
}

float ColorLuminance(TAlphaColor C) {
    // The weights add up to 256, so the shift by 8 gives a weighted mean: white gives 255 and thus
    // 1, pure green 255 * 151 >> 8 = 150 and thus 0.59.
    return static_cast<float>((ColorRed(C) * 77 + ColorGreen(C) * 151 + ColorBlue(C) * 28) >> 8) / 255.0f;
}

TAlphaColor ContrastFontColor(TAlphaColor C) {
    // Both answers come from the palette and follow the loaded colour set. Pure green, at 0.59,
    // still counts as dark and gets clFontLight.
    return ColorLuminance(C) < 0.7f ? Palette(clFontLight) : Palette(clg3);
}

TAlphaColor AdjustColorLightSat(TAlphaColor C, float F1, float F2, float M) {
    float h, s, l;
    ColorToHSL(C, h, s, l);
    // Lightness may pass 1 here; HSLToColor then limits every channel to 255, which is white. The
    // floor M is applied last, so it wins over the factor.
    l = std::max(std::min(l * F1, 2.0f), M);
    s = std::clamp(s * F2, 0.0f, 1.0f);
    return WithAlphaOf(C, HSLToColor(h, s, l));
}

TAlphaColor AdjustColorLight(TAlphaColor C, float F, float M) {
    float h, s, l;
    ColorToHSL(C, h, s, l);
    l = std::max(std::min(l * F, 2.0f), M);
    return WithAlphaOf(C, HSLToColor(h, s, l));
}

TAlphaColor AdjustColorSat(TAlphaColor C, float F) {
    float h, s, l;
    ColorToHSL(C, h, s, l);
    s = std::clamp(s * F, 0.0f, 1.0f);
    return WithAlphaOf(C, HSLToColor(h, s, l));
}

TAlphaColor ShiftColorHue(TAlphaColor C, float X) {
    float h, s, l;
    ColorToHSL(C, h, s, l);
    // A shift past the end of the circle comes round again: hue 0.9 moved by 0.2 gives 0.1.
    h = std::fmod(h + X, 1.0f);
    return WithAlphaOf(C, HSLToColor(h, s, l));
}

// Turns red into green, a third of the way round the hue circle. Unlike ShiftColorHue the result
// is opaque whatever the alpha of C.
TAlphaColor HueShiftThird(TAlphaColor C) {
    float h, s, l;
    ColorToHSL(C, h, s, l);
    const float x = h + 0.33333f;
    return HSLToColor(x - std::trunc(x), s, l);
}

TAlphaColor HueShiftTwoThirds(TAlphaColor C) {
    float h, s, l;
    ColorToHSL(C, h, s, l);
    const float x = h + 0.66666f;
    return HSLToColor(x - std::trunc(x), s, l);
}

// The factor multiplies the lightness, so black stays black here; only VeryLightColor has a floor
// that lifts it.
TAlphaColor LighterColor(TAlphaColor C) {
    return AdjustColorLightSat(C, 1.3f, 1, 0);
}
TAlphaColor MuchLighterColor(TAlphaColor C) {
    return AdjustColorLightSat(C, 1.6f, 1, 0);
}
TAlphaColor VeryLightColor(TAlphaColor C) {
    // The floor of 0.5 turns even black into a middle grey, 0xFF808080.
    return AdjustColorLightSat(C, 1.9f, 1, 0.5f);
}
TAlphaColor SlightlyDarkerColor(TAlphaColor C) {
    return AdjustColorLightSat(C, 0.8f, 1, 0);
}
TAlphaColor DarkerColor(TAlphaColor C) {
    // From here down the presets also take out saturation, not only light.
    return AdjustColorLightSat(C, 0.7f, 0.5f, 0);
}
TAlphaColor DarkColor(TAlphaColor C) {
    return AdjustColorLightSat(C, 0.5f, 0.5f, 0);
}
TAlphaColor VeryDarkColor(TAlphaColor C) {
    return AdjustColorLightSat(C, 0.3f, 0.35f, 0);
}

// Spreads the channels around 128, or draws them together when F is below 1. With F 1.5 a channel
// of 200 becomes 1.5 * 72 + 128 = 236, and one of 20 would be -34 and is limited to 0.
TAlphaColor AdjustColorContrast(TAlphaColor C, float F) {
    return MapChannels(
        C, [](double x, double f) { return std::nearbyint(static_cast<float>(f) * (x - 128) + 128); }, F);
}

// Each channel stops at 0 or 255 by itself, so a large N can change the hue: 0xFF10F080 plus 32
// gives 0xFF30FFA0.
TAlphaColor AddToColor(TAlphaColor C, int32_t N) {
    return MapChannels(
        C, [](double x, double n) { return x + n; }, N);
}

TAlphaColor AddRecursiveColorIncrement(TAlphaColor C, int32_t N) {
    // N is a number of steps: with the default increment of 5, N 3 adds 15 to each channel. The
    // increment is read at each call, so a change shows from the next call on.
    return AddToColor(C, N * clRecursiveBackgroundIncrement.load());
}

TAlphaColor ColorWithOpacity(TAlphaColor C, float O) {
    const TAlphaColor a = static_cast<TAlphaColor>(static_cast<int64_t>(RoundF(O * 255)) & 0xFF);
    // Alpha is masked, not multiplied: an opaque C ends with exactly the wanted alpha, so 0.5
    // gives 128. FadeColorAlpha is the one that scales an alpha already there.
    return C & ((a << 24) | 0x00FFFFFFu);
}

TAlphaColor ColorAlpha40(TAlphaColor C) {
    return C & 0x66FFFFFFu;
}

// Gives the opaque colour that C would show over black: a channel of 200 at alpha 128 becomes 200
// * 128 >> 8 = 100.
TAlphaColor FlattenAlpha(TAlphaColor C) {
    const uint32_t a = ColorAlpha(C);
    // Without this return an opaque colour would lose a little, since 255 * 255 >> 8 is 254.
    if (a == 255) return C;
    return MakeColorARGB(255, static_cast<int32_t>(ColorRed(C) * a >> 8),
                         static_cast<int32_t>(ColorGreen(C) * a >> 8),
                         static_cast<int32_t>(ColorBlue(C) * a >> 8));
}

TAlphaColor FadeColorAlpha(TAlphaColor C, float X) {
    // Full strength must return C itself, because the shift below would take 255 down to 254.
    if (X >= 1) return C;
    const uint32_t v =
        static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(RoundF(X * 255)))) & 0xFF;
    // Scales the alpha C already has: opaque at X 0.5 gives 255 * 128 >> 8 = 127. A negative X was
    // raised to 0 and gives full transparency.
    const uint32_t a = ColorAlpha(C) * v >> 8;
    return (a << 24) | (C & 0x00FFFFFFu);
}

} // namespace tarvo
