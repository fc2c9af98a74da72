// The Perlin noise module: one smoothly wandering value per block (or per
// trigger) from the one-dimensional octave sum, scaled between "min" and
// "max". "restart" and "random seed" only leave a request that the next block
// takes up, so the noise time and the tables belong to the patch thread.
#include <atomic>
#include <cmath>
#include <memory>

#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uPerlinNoise.h"

namespace tarvo {

namespace {

class TpgData_Generator_Perlin_Noise : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idRestart = 0x9E4101;
    static constexpr intptr_t idSeed = 0x9E4102;

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        DataOut = TuFader::CreateFloatValue<TuOpFader>(this, "out", 0, 0, "", "%g");
        DataOut->EVT->MinMaxNoLimit = LongBoolTrue;
        DataOut->SetEditEnabled(false);
        registerControl(DataOut, false, true, true);
        SetSeparator(DataOut, true, "");
        RemoveCallBacks(DataOut);
        min = Value("min", 0);
        max = Value("max", 1);
        frequency = Slider("frequency", 0.1f, 10, 1, lsLog, "%.2f");
        octaves = TuFader::CreateIntSlider<TuOpFader>(this, "octaves", 0, 0, "");
        octaves->SetMinMax(1, 10);
        octaves->LogScale = lsLog;
        Inlet(octaves, 10);
        persistence = Slider("persistence", 0.01f, 1, 0.6f, lsLinear, "%.2f");
        incrementT = Slider("increment time", 0, 1000, 10, lsLog, "%.2f");
        Synchro = TuListBox::CreateComboBox(this, "synchro", 0, 0, "trigger input,always");
        Synchro->SavedName = "sync";
        registerControl(Synchro, true, false, true);
        Synchro->setItemIndex(1);
        RemoveCallBacks(Synchro);
        Generate = TuButton::CreateButton<TuOpButton>(this, "trigger in", 0, 0, false);
        Generate->SetFlowType(TRIGGER);
        registerControl(Generate, true, false, true);
        RemoveCallBacks(Generate);
        restart = TuButton::CreateButton<TuOpButton>(this, "restart", 0, 0, false);
        registerControl(restart, true, false, true);
        restart->CallBackID = idRestart;
        Seed = TuButton::CreateButton<TuOpButton>(this, "random seed", 0, 0, false);
        registerControl(Seed, true, false, true);
        Seed->CallBackID = idSeed;
        generator = std::make_unique<TuPerlinNoiseGenerator>();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idSeed && LParam == 0)
            PendingSeed.store(tarvo::Random((1 << 24) - 1));
        else if (WParam == idRestart && LParam == 0)
            RestartAsked.store(true);
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void Process() override {
        const int32_t seed = PendingSeed.exchange(-1);
        if (seed >= 0) generator->initnoise(seed);
        if (RestartAsked.exchange(false)) T = 0;
        TEVT& out = *DataOut->EVT;
        if (OnOff && OnOff->EVT->GetValue() == 0) {
            out.SetNULL();
            return;
        }
        if (Synchro->getItemIndex() == 0) {
            TEVT& g = *Generate->EVT;
            if (g.Flen <= 0 || g.Pvalue[0] != 1) return;
            g.Pvalue[0] = 0;
        }
        T += double(incrementT->EVT->GetValue() / 1000.0f);
        const double n = generator->perlinNoise1D(T, int32_t(std::lround(octaves->EVT->GetValue())),
                                                  frequency->EVT->GetValue(), persistence->EVT->GetValue());
        const float lo = min->EVT->GetValue(), hi = max->EVT->GetValue();
        out.setLen(1);
        out.Pvalue[0] = float(lo + n * (hi - lo));
    }

    TuFader *DataOut = nullptr, *min = nullptr, *max = nullptr, *persistence = nullptr, *frequency = nullptr,
            *octaves = nullptr, *incrementT = nullptr;
    TuButton *Seed = nullptr, *restart = nullptr, *Generate = nullptr;
    TuListBox* Synchro = nullptr;
    double T = 0;

  private:
    void Inlet(TuFader* F, float AValue) {
        registerControl(F, true, false, true);
        F->SetValue(AValue, false);
        F->DefaultValue = AValue;
        RemoveCallBacks(F);
    }
    TuFader* Value(const char* ACaption, float AValue) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, ACaption, 0, 0, "", "%g");
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        registerControl(f, true, true, true);
        f->SetValue(AValue, false);
        f->DefaultValue = AValue;
        return f;
    }
    TuFader* Slider(const char* ACaption, float AMin, float AMax, float AValue, TLogScale AScale,
                    const char* AFormat) {
        TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, ACaption, 0, 0, "", AFormat);
        f->SetMinMax(AMin, AMax);
        f->LogScale = AScale;
        Inlet(f, AValue);
        return f;
    }

    std::unique_ptr<TuPerlinNoiseGenerator> generator;
    std::atomic<int32_t> PendingSeed{-1};
    std::atomic<bool> RestartAsked{false};
};

} // namespace

void PerlinNoiseKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Generator_Perlin_Noise>(Out, {845, "TpgData_Generator_Perlin_Noise", "Perlin Noise", "Generators"});
}

} // namespace tarvo
