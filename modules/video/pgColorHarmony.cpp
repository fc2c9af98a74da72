// Palettes from colours: "Transf Color" turns each input colour into its
// complement, two triadic partners, a contrasting text colour and lighter and
// darker shades; "Sat Lum" scales the saturation and lightness of each. Both
// compute when a control changes and need no block step.
//
// Threads: CallBack computes under TModuleEditGuard on the thread that set
// the control (direct callbacks), so a main-thread edit never meets a block.
#include <cmath>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/operators/pgOperators.h"
#include "modules/video/pgVideo.h"

namespace tarvo {

namespace {

// Base of both palette modules: a derived class builds its controls with ColorIn and ColorOut and
// puts its whole calculation in Compute, which runs after each callback that the edit guard lets
// through.
class TpgColorPalette : public TuModule {
  public:
    using TuModule::TuModule;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        TModuleEditGuard g(this);
        // When the guard refuses, the outlets keep their last colours until a later callback.
        if (!g.Refused()) Compute();
    }

  protected:
    virtual void Compute() = 0;
    void Begin() {
        SetBackColor(Palette(clColorModuleColor));
        DontNeedProcess = true;
        HasSaveInPresetOptions = 0;
    }
    TuFader* ColorIn(bool AOutlet) {
        TuFader* f = TuFader::CreateColorFader(this, "color in", 0, 0);
        registerControl(f, true, AOutlet, true);
        f->SavedName = "in";
        // Gives the input a colour to work on before any array has been written to it.
        f->EVT->SetRawCell(0, TFlowType(ALL_DATA).getFlowColor());
        // Compute turns an input of length 0 into outlets of length 0.
        f->AllowZeroLenAsInput = LongBoolTrue;
        SetDirectCallBack(*this, f);
        return f;
    }
    TuFader* ColorOut(const std::string& ACaption, const std::string& ASavedName = "") {
        TuFader* f = TuFader::CreateColorFader(this, ACaption, 0, 0);
        // Registered without a callback, so adding an outlet doesn't start Compute while later
        // ones are still missing.
        registerControlNoCallBack(f, false, true, true);
        if (!ASavedName.empty()) f->SavedName = ASavedName;
        return f;
    }
};

class TpgColor_Transformer : public TpgColorPalette {
  public:
    using TpgColorPalette::TpgColorPalette;
    void CreateControls() override {
        Begin();
        // Qualified because the field ColorIn hides the base method of the same name.
        ColorIn = TpgColorPalette::ColorIn(true);
        CompColor = ColorOut("complementary");
        triadicColor1 = ColorOut("triadic 1");
        triadicColor2 = ColorOut("triadic 2");
        ContrastedColor = ColorOut("contrasted");
        LiterColor = ColorOut("lighter", "liter");
        veryLiterColor = ColorOut("very lighter", "very liter");
        HiLiterColor = ColorOut("hi lighter", "hi liter");
        DarkerColor = ColorOut("darker");
        VeryDarkerColor = ColorOut("very darker");
        // Fills the outlets at once; without it they would wait for the first callback.
        Compute();
    }

    TuFader *ColorIn = nullptr, *CompColor = nullptr, *LiterColor = nullptr, *HiLiterColor = nullptr,
            *veryLiterColor = nullptr, *ContrastedColor = nullptr, *DarkerColor = nullptr,
            *VeryDarkerColor = nullptr, *triadicColor1 = nullptr, *triadicColor2 = nullptr;

  protected:
    // Applies one rule per outlet to each input cell, so the outlets keep the length and order of
    // the input: three colours in give three colours on each outlet.
    void Compute() override {
        using TRule = TAlphaColor (*)(TAlphaColor);
        // The pairs are made at each call because they copy the current outlet pointers.
        // tarvo::DarkerColor is qualified since the field DarkerColor hides the function.
        const std::pair<TuFader*, TRule> rules[] = {
            {CompColor, &InvertColor},           {triadicColor1, &HueShiftThird},
            {triadicColor2, &HueShiftTwoThirds}, {ContrastedColor, &ContrastFontColor},
            {LiterColor, &LighterColor},         {veryLiterColor, &MuchLighterColor},
            {HiLiterColor, &VeryLightColor},     {DarkerColor, &tarvo::DarkerColor},
            {VeryDarkerColor, &DarkColor},
        };
        const TEVT& in = *ColorIn->EVT;
        const int32_t n = std::max(0, in.Flen);
        for (const auto& [out, rule] : rules) {
            // An outlet not made yet is passed over, so a callback during CreateControls does no
            // harm here.
            if (!out) continue;
            out->EVT->setLen(n);
            for (int32_t i = 0; i < n; ++i)
                out->EVT->SetRawCell(i, rule(in.RawCell(i)));
        }
    }
};

class TpgColor_Saturation_Luminance : public TpgColorPalette {
  public:
    using TpgColorPalette::TpgColorPalette;
    void CreateControls() override {
        Begin();
        ColorIn = TpgColorPalette::ColorIn(false);
        Saturation = Factor("saturation");
        Luminance = Factor("luminance");
        Output = ColorOut("color out");
        Compute();
    }

    TuFader *ColorIn = nullptr, *Saturation = nullptr, *Luminance = nullptr, *Output = nullptr;

  protected:
    void Compute() override {
        // Output is the last control made, so once it exists the three inputs read below have been
        // made too.
        if (!Output) return;
        const float s = Saturation->EVT->GetValue(), l = Luminance->EVT->GetValue();
        const TEVT& in = *ColorIn->EVT;
        const int32_t n = std::max(0, in.Flen);
        Output->EVT->setLen(n);
        // The lightness factor is the square of 2 * l, the saturation factor just 2 * s: at the
        // default 0.5 both are 1, at 1 they are 4 and 2, at 0.25 they are 0.25 and 0.5.
        for (int32_t i = 0; i < n; ++i)
            Output->EVT->SetRawCell(i, AdjustColorLightSat(in.RawCell(i), (2 * l) * (2 * l), 2 * s, 0));
    }

  private:
    TuFader* Factor(const std::string& ACaption) {
        TuFader* f = TuFader::CreateFloatSlider(this, ACaption, 0, 0, "", "%.3f");
        registerControl(f, true, false, true);
        f->SetMinMax(0, 1);
        // Set before SetDirectCallBack and without a callback, so giving the slider its default
        // doesn't start Compute.
        f->SetValueNoCallBack(0.5f);
        f->DefaultValue = 0.5f;
        SetDirectCallBack(*this, f);
        return f;
    }
};

} // namespace

void ColorHarmonyKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgColor_Transformer>(Out, {499, "TpgColor_Transformer", "Transf Color", "Video"});
    AddKind<TpgColor_Saturation_Luminance>(Out, {914, "TpgColor_Saturation_Luminance", "Sat Lum", "Video"});
}

} // namespace tarvo
