// The LTC and MTC modules. Each generator writes its outlet every block from
// the master synchro's timecode; each decoder reads its inlet every block and,
// for a time above 1 ms, writes "timecode out", may set the master timecode
// and shows the time as text in its settings.
#include "modules/timecode/pgTimecode.h"

#include <atomic>
#include <memory>

#include "controls/standard/uVuMeter.h"
#include "core/model/uColors.h"
#include "core/model/uEvtText.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uSynchroTime.h"
#include "modules/timecode/uLTCCoder.h"
#include "modules/timecode/uMTCCoder.h"

namespace tarvo {

namespace {

// The decoders' own callback: the time text, refreshed on the main thread.
constexpr intptr_t idTimecodeAsString = 1;
// Decoded times of 1 ms or less are no time (nothing received yet).
constexpr double MinDecodedMs = 1;

// The master frame rate, in the synchro panel and in the shared word that
// timecode texts read.
void SetMasterTimecodeFrameRate(float AFps) {
    if (TuSynchroPanel* s = MasterSynchro()) s->frameRate = AFps;
    SetMasterFrameRate(AFps);
}

double MasterTimecodePos() {
    TuSynchroPanel* s = MasterSynchro();
    return s ? static_cast<double>(s->GlobTimecodePos) : 0.0;
}

void Quiet(TuControlBase* C) {
    RemoveCallBacks(C);
    C->CallBackID = -1;
}

// What the two decoders share: "timecode out", the master-timecode switches
// and the time text.
class TTimecodeDecoderPart {
  public:
    void Create(TuModule& M) {
        TimecodeOut = TuFader::CreateTimecode<TuOpFader>(&M, "timecode out", 0, 0);
        M.registerControlNoCallBack(TimecodeOut, false, true, true);
        Quiet(TimecodeOut);
        TimecodeOut->SetMinMax(0, 2147483648.0f);
        TimecodeOut->SetEditEnabled(false);
        TimecodeOut->DontNeedSave = LongBoolTrue;
        TimecodeOut->EVT->setLen(1);
        SetMainTimecode = LongBoolTrue;
        AutoStartEngineOnMTC = LongBoolTrue;
        TimecodeAsString = MsToTimeString(0);
    }
    void AddSettings(TuModule& M, int32_t ATab) {
        M.AddLineString(ATab, &TimecodeAsString, "as string");
        M.LastSetting().DontSave = LongBoolTrue;
        M.LastSetting().ReadOnly = LongBoolTrue;
        M.AddLineCaption(ATab, "main timecode", 0);
        M.AddLineLongBool(ATab, &SetMainTimecode, "set main timecode");
        M.AddLineLongBool(ATab, &AutoStartEngineOnMTC, "start main engine on receive");
    }
    // A decoded time (processing thread). The text is a string the settings
    // inspector reads on the main thread, so it is written there.
    void Deliver(TuModule& M, double AMs, bool ASigned) {
        TimecodeOut->EVT->setLen(1);
        TimecodeOut->EVT->Pvalue[0] = static_cast<float>(AMs);
        if (SetMainTimecode)
            if (TuSynchroPanel* s = MasterSynchro()) s->Timecode_SetTimeCode(AMs, AutoStartEngineOnMTC != 0);
        FLast.store(AMs);
        FSigned = ASigned;
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(&M, &M, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&M)),
                            MsgControl, idTimecodeAsString, 0, 0);
    }
    // The main thread's half of Deliver; true when WParam was its id.
    bool CallBack(intptr_t WParam, intptr_t LParam) {
        if (LParam != 0 || WParam != idTimecodeAsString) return false;
        const double t = FLast.load();
        TimecodeAsString = FSigned ? MasterSignedTimeString(t) : MsToTimeString(t);
        return true;
    }

    TuFader* TimecodeOut = nullptr;
    TLongBool SetMainTimecode = LongBoolTrue, AutoStartEngineOnMTC = LongBoolTrue;
    std::string TimecodeAsString;

  private:
    std::atomic<double> FLast{0};
    std::atomic<bool> FSigned{false};
};

// The four modules' start: the colour, the "on" switch and the offset setting.
class TpgTimecode_Base : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateSettings() override {
        TuModule::CreateSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "offset", 0);
        AddLineTimecode(t, &TimecodeOffset, "timecode offset");
    }

    float TimecodeOffset = 0;

  protected:
    void CreateBase(TColorSet AColor) {
        SetBackColor(Palette(AColor));
        CreateOnOff();
    }
};

// A decoder on base B: its settings and its main-thread callback.
template <class B> class TTimecodeDecoderOf : public B {
  public:
    using B::B;
    void CreateSettings() override {
        B::CreateSettings();
        Out.AddSettings(*this, this->AddSettingsTab("tab_properties"));
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (!Out.CallBack(WParam, LParam)) B::CallBack(Sender, Msg, WParam, LParam);
    }

    TTimecodeDecoderPart Out;
};

// ---- LTC ----

class TpgAudio_LTC_Base : public TpgTimecode_Base {
  public:
    using TpgTimecode_Base::TpgTimecode_Base;
    void CreateControls() override {
        CreateBase(clAudioModuleColor);
        LTCCoder = std::make_unique<TuLTCCoder>();
    }

    std::unique_ptr<TuLTCCoder> LTCCoder;
    TuVuMeter* LTC = nullptr;
};

class TpgTimecode_Generator_LTC : public TpgAudio_LTC_Base {
  public:
    using TpgAudio_LTC_Base::TpgAudio_LTC_Base;
    void CreateControls() override {
        TpgAudio_LTC_Base::CreateControls();
        LTC = TuVuMeter::CreateHorPCM(this, "LTC out", 0, 0);
        registerControlNoCallBack(LTC, false, true, true);
        Quiet(LTC);
        LTC->EVT->ClearAudio();
    }
    void Process() override {
        if (IsOn())
            LTCCoder->TimecodeEncode_LTC(*LTC->EVT, TimecodeOffset);
        else
            LTC->EVT->ClearAudio();
    }
};

class TpgTimecode_Decoder_LTC : public TTimecodeDecoderOf<TpgAudio_LTC_Base> {
  public:
    using TTimecodeDecoderOf::TTimecodeDecoderOf;
    void CreateControls() override {
        TTimecodeDecoderOf::CreateControls();
        LTC = TuVuMeter::CreateHorPCM(this, "LTC in", 0, 0);
        registerControlNoCallBack(LTC, true, false, true);
        Quiet(LTC);
        LTC->EVT->ClearAudio();
        Out.Create(*this);
    }
    void Process() override {
        if (!IsOn()) return;
        double result = 0;
        LTCCoder->TimecodeDecode_LTC(*LTC->EVT, TimecodeOffset, result);
        if (result > MinDecodedMs) Out.Deliver(*this, result, false);
    }
};

// ---- MTC ----

class TpgMIDI_MTC_Base : public TpgTimecode_Base {
  public:
    using TpgTimecode_Base::TpgTimecode_Base;
    void CreateControls() override { CreateBase(clMIDIModuleColor); }

    TuFader* MTC = nullptr;
};

class TpgTimecode_Generator_MTC : public TpgMIDI_MTC_Base {
  public:
    using TpgMIDI_MTC_Base::TpgMIDI_MTC_Base;
    void CreateControls() override {
        TpgMIDI_MTC_Base::CreateControls();
        MTC = TuFader::CreateMIDIFader<TuOpFader>(this, "MTC out", 0, 0);
        registerControlNoCallBack(MTC, false, true, true);
        Quiet(MTC);
        MTC->EVT->setMaxLen(16);
        MTC->EVT->setLen(0);
    }
    void Process() override {
        TEVT& out = *MTC->EVT;
        out.setLen(0);
        if (!IsOn()) {
            FSender.Reset();
            return;
        }
        const int32_t c = FPSToTimecodeType(MasterFrameRate());
        const float fps = TimecodeTypeToFPS(c);
        if (fps != MasterFrameRate()) SetMasterTimecodeFrameRate(fps);
        FSender.Send(out, MasterTimecodePos() + TimecodeOffset, fps, c);
    }

  private:
    TMTCQuarterFrameSender FSender;
};

class TpgTimecode_Decoder_MTC : public TTimecodeDecoderOf<TpgMIDI_MTC_Base> {
  public:
    using TTimecodeDecoderOf::TTimecodeDecoderOf;
    void CreateControls() override {
        TTimecodeDecoderOf::CreateControls();
        MTC = TuFader::CreateMIDIFader<TuOpFader>(this, "MTC in", 0, 0);
        registerControlNoCallBack(MTC, true, false, true);
        Quiet(MTC);
        Out.Create(*this);
    }
    void Process() override {
        ++FBlock;
        if (!IsOn()) return;
        const TEVT& in = *MTC->EVT;
        for (int32_t i = 0; i < in.Flen; ++i) {
            double result = 0;
            if (!FAssembler.Feed(*in.GetMIDIArrayValue(i), FBlock, TimecodeOffset, result) ||
                result <= MinDecodedMs)
                continue;
            Out.Deliver(*this, result, true);
            if (Out.SetMainTimecode) SetMasterTimecodeFrameRate(FAssembler.FrameRate);
        }
    }

  private:
    TMTCAssembler FAssembler;
    int64_t FBlock = 0;
};

} // namespace

std::vector<TModuleKind> TimecodeModuleKinds() {
    return {
        MakeKind<TpgTimecode_Generator_LTC>({878, "TpgTimecode_Generator_LTC", "LTC Generator", "Timecode"}),
        MakeKind<TpgTimecode_Decoder_LTC>({879, "TpgTimecode_Decoder_LTC", "LTC Decoder", "Timecode"}),
        MakeKind<TpgTimecode_Generator_MTC>({880, "TpgTimecode_Generator_MTC", "MTC Generator", "Timecode"}),
        MakeKind<TpgTimecode_Decoder_MTC>({881, "TpgTimecode_Decoder_MTC", "MTC Decoder", "Timecode"})};
}

void RegisterTimecodeModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, TimecodeModuleKinds());
}

} // namespace tarvo
