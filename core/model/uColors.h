#pragma once
// The palette of named user-interface colours and the colour arithmetic every
// panel uses (the colour-set files that fill the palette: core/ini/uColorSets.h).
// Colours are 32-bit ARGB.
//
// Threads: the palette is written on the main thread (start-up, setup panel)
// and read without a lock from any thread; a reader during a reload may see a
// mix of old and new entries. The arithmetic keeps no state.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

using TAlphaColor = uint32_t;

// The palette's entries; the order is also the order of a colour-set file.
enum TColorSet : int32_t {
    clg0,
    clg1,
    clg2,
    clg3,
    clg4,
    clg5,
    clg6,
    clg7,
    clg8,
    clg9,
    clg10,
    clg11,
    clWhite,
    cl0,
    cl1,
    cl2,
    cl3,
    cl4,
    cl5,
    cl6,
    cl7,
    cl8,
    cl9,
    cl10,
    cl11,
    cl12,
    cl13,
    cl14,
    cl15,
    cl16,
    cl17,
    cl18,
    cl19,
    cl20,
    cl21,
    cl22,
    cl23,
    clRed,
    clMainBack,
    clDarkPanelBack,
    clLiterPanelBack,
    clMoreLitePanelBack,
    clVeryLitePanelBack,
    clFontLight,
    clFontLowNOTUSED,
    clFontMediumNOTUSED,
    clFontColored,
    clSwitchOnColored,
    clButtonNOTUSED,
    clDataFlow,
    clMIDIFlow,
    clAudioFlow,
    clArrayFlow,
    clTextFlow,
    clColorFlow,
    clPointerFlow,
    clVuMeterMIDI,
    clVuMeterAudio,
    clBitwiseFlow,
    clVideoFlow,
    clSwitchFlow,
    clTriggerFlow,
    clListboxflow,
    clSelected,
    clDragOver,
    clMouseOver,
    clMIDIlearning,
    clMIDILearnedIcon,
    clQuantizedIconNOTUSED,
    clNotStoredIconNOTUSED,
    clCursor,
    clInvalidLink,
    clInterfaceDesignModuleColor,
    clVideoModuleColor,
    clAudioModuleColor,
    clPluginModuleColor,
    clMIDIModuleColor,
    clEventModuleColor,
    clDataModuleColor,
    clArrayModuleColor,
    clMathModuleColor,
    clSubPatchModuleColor,
    clScriptModuleColor,
    clOSCModuleColor,
    clInterfaceCtrlModuleColor,
    clTextModuleColor,
    clFixtureModuleColor,
    clColorModuleColor,
    clLiterAUDIOflow,
    clLiterMIDIflow,
    clLiterDATAflow,
    clLiterARRAYflow,
    clLiterTextflow,
    clLiterColorflow,
    clLiterPointerFlow,
    clLiterBitwiseFlow,
    clLiterVideoFlow,
    clLiterSwitchflow,
    clLiterTriggerflow,
    clLiterListboxflow,
    clGridColor,
    clNetworkModuleColor,
    clMenuForeGround,
    clMenuMouseOver,
    clHintsBack,
    clHintsFont,
    cl3DModules
};
inline constexpr int32_t ColorSetCount = 107;

// The enumerator name of an entry ("clMainBack"); empty outside 0..106.
std::string_view ColorSetName(int32_t Index);
// The position of an enumerator name (exact, case-sensitive), or -1.
int32_t ColorSetIndexOfName(std::string_view Name);
// Legacy palette positions of files of save version 99 and below.
int32_t ConvertOldColorIndex(int32_t Index);

// Current colours, all 0 until the first colour set loads.
extern std::array<std::atomic<TAlphaColor>, ColorSetCount> PaletteColors;
extern std::atomic<int32_t> clRecursiveBackgroundIncrement; // default 5
extern std::atomic<float> clGlobalColorBackGroundFactor;    // default 0.3
inline TAlphaColor Palette(TColorSet C) {
    return PaletteColors[C].load(std::memory_order_relaxed);
}

// The entries derived from the loaded ones (the colour-set files: core/ini/uColorSets.h).
void DeriveComputedColors();
TAlphaColor GetCycledColor(int32_t I); // cl0..cl15 in an interleaved order; I >= 0 (negative: as 0)
TAlphaColor GetRandomCycledColor();

// Channels and construction.
inline uint8_t ColorAlpha(TAlphaColor C) {
    return static_cast<uint8_t>(C >> 24);
}
inline uint8_t ColorRed(TAlphaColor C) {
    return static_cast<uint8_t>(C >> 16);
}
inline uint8_t ColorGreen(TAlphaColor C) {
    return static_cast<uint8_t>(C >> 8);
}
inline uint8_t ColorBlue(TAlphaColor C) {
    return static_cast<uint8_t>(C);
}
TAlphaColor MakeColorARGB(uint8_t A, int32_t R, int32_t G, int32_t B);

// HSL, each component 0..1.
void ColorToHSL(TAlphaColor C, float& H, float& S, float& L);
TAlphaColor HSLToColor(float H, float S, float L);
uint8_t HueToChannel(float P, float Q, float T);

TAlphaColor InvertColor(TAlphaColor C);
TAlphaColor InterpolateColor(TAlphaColor C1, TAlphaColor C2, float X);
float ColorLuminance(TAlphaColor C);
TAlphaColor ContrastFontColor(TAlphaColor C);
TAlphaColor AdjustColorLightSat(TAlphaColor C, float F1, float F2, float M);
TAlphaColor AdjustColorLight(TAlphaColor C, float F, float M);
TAlphaColor AdjustColorSat(TAlphaColor C, float F);
TAlphaColor ShiftColorHue(TAlphaColor C, float X);
TAlphaColor HueShiftThird(TAlphaColor C);
TAlphaColor HueShiftTwoThirds(TAlphaColor C);
TAlphaColor LighterColor(TAlphaColor C);
TAlphaColor MuchLighterColor(TAlphaColor C);
TAlphaColor VeryLightColor(TAlphaColor C);
TAlphaColor SlightlyDarkerColor(TAlphaColor C);
TAlphaColor DarkerColor(TAlphaColor C);
TAlphaColor DarkColor(TAlphaColor C);
TAlphaColor VeryDarkColor(TAlphaColor C);
TAlphaColor AdjustColorContrast(TAlphaColor C, float F);
TAlphaColor AddToColor(TAlphaColor C, int32_t N);
TAlphaColor AddRecursiveColorIncrement(TAlphaColor C, int32_t N);
TAlphaColor ColorWithOpacity(TAlphaColor C, float O);
TAlphaColor ColorAlpha40(TAlphaColor C);
TAlphaColor FlattenAlpha(TAlphaColor C);
TAlphaColor FadeColorAlpha(TAlphaColor C, float X);

} // namespace tarvo
