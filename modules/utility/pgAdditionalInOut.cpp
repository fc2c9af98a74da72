// Add In and Add Out: a patch's own further input or output strip on the rack
// that holds it. The strip lives exactly as long as the module; its devices
// are chosen in the strip like those of the rack's own strips, and saved with
// the module. Each block the module moves the strip's audio channels (through
// a smoothed gain) and its MIDI between the strip and the patch.
//
// Threads: Process runs on the thread of the module's patch inside the rack's
// block (input strips run before the rack's patches, output strips after);
// the strip joins and leaves the rack's lists under the rack's lock.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/standard/uVuMeter.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uMix.h"
#include "engine/modules/uAudioChannels.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackInOut.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

inline constexpr int32_t AdditionalMaxChannels = 144;
// The strip's presets follow the module's under this suffix, as its devices do.
inline constexpr const char* PresetKey = "-DEVICES";

class TpgAdditional_input : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgAdditional_input() override { DropStrip(); }

    void onQuery() override {
        SetCaption(Output() ? "Additional Output" : "Additional Input");
        QueryLabel1 = "caption_number_of_channels";
        QueryMinValue1 = 0;
        QueryMaxValue1 = AdditionalMaxChannels;
        QueryDefaultValue1 = 2;
    }
    void CreateControls() override {
        SetBackColor(Palette(clAudioModuleColor));
        nbChannels = std::clamp(QueryIdx1, 0, AdditionalMaxChannels);
        const bool out = Output();
        for (int32_t i = 0; i < nbChannels; ++i) {
            VM[size_t(i)] = TuVuMeter::CreateHorPCM(this, "audio " + std::to_string(i + 1), 0, 0);
            registerControl(VM[size_t(i)], out, !out, true);
            VM[size_t(i)]->CallBackID = -1;
        }
        MIDI = TuFader::CreateMIDIFader(this, "midi", 0, 0);
        registerControl(MIDI, out, !out, true);
        MIDI->CallBackID = -1;
        Coeff = 1;
        if (nbChannels >= 1) {
            InGain = TuFader::CreateGainSlider(this, "gain", 0, 0);
            registerControl(InGain, true, false, true);
            if (!out)
                InGain->DirectCallBackProc =
                    MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
            Coeff = DBToGain(InGain->EVT->GetValue());
        }
        OldCoeff = Coeff;
        CurrCoeff = std::make_unique<TEVT>(this, 1);
        CurrCoeff->setLen(1);
        CurrCoeff->Pvalue[0] = Coeff;
        if (!out) {
            HasSaveInPresetOptions = LongBoolTrue;
            SavedInPreset = LongBoolTrue;
        }
        AttachStrip();
        updateDevicesList();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (InGain && WParam == InGain->CallBackID) {
            Coeff = DBToGain(InGain->EVT->GetValue());
            return;
        }
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe: the events grow only when their capacity is short.
    void Process() override {
        if (!RackIO) return;
        TuModuleOwner* p = Patch();
        const float f = p && p->PatchJustActivated() ? 0.0f : 0.9995f;
        SmoothValueToEVT(OldCoeff, *CurrCoeff, Coeff, f);
        for (int32_t i = 0; i < nbChannels; ++i)
            MoveChannel(i, *VM[size_t(i)]->EVT);
        MoveMIDI();
    }

    void CreateSettings() override {
        TuModule::CreateSettings();
        if (!RackIO) return;
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "caption", 0);
        AddPropertyString(t, "Caption", "name", RackIO);
        if (TuFader* g = RackIO->Gain) {
            AddLineFloat(t, &g->EVT->Pvalue[0], "gain master", 0, "dB", -80, 12, 0, "%.1f");
            SetLastSettingDirectCallback(g, g->DirectCallBackProc, g->CallBackID);
        }
        // The strip's own lines but its on/off switch, which the module's
        // existence stands for.
        RackIO->CreateSettingsIfNeeded();
        for (int32_t i = 0; i < RackIO->nbOfSettings; ++i) {
            TSettingsType line = RackIO->Settings[size_t(i)];
            if (line.SavedName == "on-off") continue;
            line.TabNum = AddSettingsTab(RackIO->GetSettingsTabName(line.TabNum));
            AddSetting(line);
        }
    }
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::SaveData(AIniFile, nam);
        if (RackIO) RackIO->SaveData(AIniFile, nam + "-DEVICES");
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::LoadData(AIniFile, nam);
        if (!RackIO) return;
        RackIO->LoadStrip(AIniFile, nam + "-DEVICES");
        RackIO->Reorganize();
        RackIO->AutoResize();
    }
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override {
        TuModule::SavePreset(AIniFile, context, AScope);
        if (RackIO) RackIO->GetPresetStrRecursif(AIniFile, context + PresetKey, AScope);
    }
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override {
        TuModule::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
        if (RackIO) RackIO->SetPresetStrRecursif(AIniFile, context + PresetKey, AFadeTime, AScope, AShape);
    }

    TuFader* InGain = nullptr;
    std::array<TuVuMeter*, AdditionalMaxChannels> VM{};
    TuFader* MIDI = nullptr;
    float OldCoeff = 1, Coeff = 1;
    std::unique_ptr<TEVT> CurrCoeff;
    TuRackInOutPanel* RackIO = nullptr;
    int32_t nbChannels = 0;

  protected:
    virtual bool Output() const { return false; }

    virtual void MoveChannel(int32_t i, TEVT& AChannel) {
        RackIO->copyFromAudioVuMeter(i, AChannel, CurrCoeff.get());
    }
    virtual void MoveMIDI() {
        const TGlobalMIDIEvt& in = RackIO->GlobalMIDI.Get();
        TEVT& e = *MIDI->EVT;
        const int32_t n = std::clamp(in.len, 0, TGlobalMIDIEvt::Capacity);
        e.setLen(n);
        for (int32_t k = 0; k < n; ++k)
            e.SetMIDIArrayValue(k, in.payload[size_t(k)].midi);
        if (n > 0 && RackIO->MIDIVumeter) RackIO->MIDIVumeter->AllumeMIDIorBitmap();
    }

  private:
    TuRack* TopRack() {
        TuModuleOwner* p = Patch();
        return p ? dynamic_cast<TuRack*>(p->ParentRack()) : nullptr;
    }
    void AttachStrip() {
        TuRack* rack = TopRack();
        if (!rack) {
            TraceErrorModule(tarvo::Translate("error_additional_not_allowed"), "");
            return;
        }
        const TRackInOutType typ = Output() ? tisOutput : tisInput;
        FRack = rack;
        RackIO = CreateRackStrip(*rack, typ);
        RackIO->SetBoundsFast(0, 0, 80, 185);
        RackIO->SetTyp(typ);
        RackIO->SetCaption(Output() ? "add out" : "add in");
        RackIO->FModuleParent = this;
        RackIO->IsAdditional = true;
        // The module's MIDI port passes through this strip on every block.
        RackIO->GlobalMIDI.Open();
        RackIO->CanEditCaption = LongBoolTrue;
        RackIO->HasHintStringOptions = LongBoolTrue;
        RackIO->SetVisible(true);
        RackIO->ReorderChilds();
        rack->Reorganize();
    }
    void DropStrip() {
        if (!RackIO || !FRack) return;
        // The rack takes the strip out under its lock; it is freed here, after.
        std::unique_ptr<TuRackStripIntf> gone = FRack->TakeStrip(RackIO);
        RackIO = nullptr;
        gone.reset();
        if (!FRack->IsDestroyed()) {
            FRack->Reorganize();
            updateDevicesList();
        }
    }

    TuRack* FRack = nullptr;
};

class TpgAdditional_output : public TpgAdditional_input {
  public:
    using TpgAdditional_input::TpgAdditional_input;

  protected:
    bool Output() const override { return true; }
    // Channels beyond the strip's are dropped.
    void MoveChannel(int32_t i, TEVT& AChannel) override {
        RackIO->CopyToAudioVuMeter(i, AChannel, CurrCoeff.get());
    }
    void MoveMIDI() override {
        const TEVT& e = *MIDI->EVT;
        if (e.Flen <= 0) return;
        TGlobalMIDIEvtDataElement el;
        for (int32_t k = 0; k < e.Flen; ++k) {
            el.midi = *e.GetMIDIArrayValue(k);
            RackIO->AppendMIDI(el);
        }
        if (RackIO->MIDIVumeter) RackIO->MIDIVumeter->AllumeMIDIorBitmap();
    }
};

} // namespace

void AdditionalInOutKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAdditional_input>(Out, {313, "TpgAdditional_input", "Add In", "Patch"});
    AddKind<TpgAdditional_output>(Out, {115, "TpgAdditional_output", "Add Out", "Patch"});
}

} // namespace tarvo
