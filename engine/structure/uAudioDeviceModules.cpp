/*
 * Connects patches to the device meters in two ways. The all-channel modules list the shared
 * meters as their own terminals and do no processing, while the selection modules copy chosen
 * channels in Process, scaled by coeff. Callbacks turn the gain, phase and output number controls
 * into coeff and outputNumberInteger ahead of time, so the block only reads the results. Modules
 * that write outputs switch the output meters to summing when their controls are made, because
 * several modules may write the same channel.
 */
#include "engine/structure/uAudioDeviceModules.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uPortModules.h"

namespace tarvo {

namespace {

// The lower limit is 0 although channels start at 1, so that 0 can stand for no channel. An empty
// event is accepted as well, which the Process methods treat as nothing selected. The starting
// value is set without a callback.
TuFader* ChannelNumber(TuModule* M, const std::string& Capt, float AMax) {
    TuFader* f = TuFader::CreateFloatSlider(M, Capt, 0, 0, "", "%.0f");
    f->SetMinMax(0, AMax);
    f->AllowZeroLenAsInput = LongBoolTrue;
    f->DefaultValue = 1;
    f->SetValue(1, false);
    return f;
}

// A channel number read from an event element (halves to even); 0 for none.
int32_t ChannelOf(float v) {
    // In the default rounding mode 2.5 gives 2, 3.5 gives 4 and 0.4 gives 0, hence no channel.
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

// ---- All-channel modules ----

void TpgDevice_Input_Audio::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    // The wires work on the meters themselves, so there is nothing to do per block.
    DontNeedProcess = true;
    DontNeedSave = LongBoolTrue;
    dontReconnectByName = true;
    registerTrackCtrl();
}

void TpgDevice_Output_Audio::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    DontNeedProcess = true;
    DontNeedSave = LongBoolTrue;
    dontReconnectByName = true;
    registerTrackCtrl();
}

void TpgDevice_Input_Audio::registerTrackCtrl() {
    // Old terminals go first because this may run again on a module that already has them. If no
    // channel set exists and none is promised, the module is left without terminals.
    unregisterAllControls();
    TuAudioDeviceChannels* ch = AudioDeviceChannelsForModules();
    if (!ch) return;
    // The output class derives from the input class and shares this method, so the dynamic type
    // tells which side to list.
    const bool output = dynamic_cast<TpgDevice_Output_Audio*>(this) != nullptr;
    try {
        // The meters are shared by every module of the kind and readied once;
        // each module only lists them, without touching them.
        ch->ReadyForDeviceModules(output);
        const auto& meters = output ? ch->outputsAudio : ch->inputsAudio;
        TabFaders.resize(size_t(DeviceAudioChannels));
        for (int32_t n = 0; n < DeviceAudioChannels; ++n) {
            TTabFaderElmt& e = TabFaders[size_t(n)];
            e.Control = meters[size_t(n)];
            e.TerminalIn = output;
            e.TerminalOut = !output;
            e.VisibleByDefault = true;
            // The meters belong to the device channels, not to the module.
            e.Location = OriginalLocation;
            e.NotDestroyed = true;
        }
        // The entries were filled directly rather than through registerControl, so the count has
        // to be set by hand.
        LengthTabFaders = DeviceAudioChannels;
    } catch (const std::exception& e) {
        TraceError("OBJECT:" + GetDebugName() + "/nPROC:RegisterTrackCtrl/nIDENT:/nERROR:" + e.what(), false);
    }
}

// ---- Gain and phase ----

void TpgDevice_Audio_Selection_Base::CreateGainAndPhase() {
    gain = TuFader::CreateGainSlider(this, "gain", 0, 0);
    gain->AllowZeroLenAsInput = LongBoolTrue;
    registerControl(gain, true, false, true);
    // Gain and phase share one callback id, since a change of either needs the whole of coeff
    // recomputed.
    gain->CallBackID = idDeviceGainPhase;
    SetSeparator(gain, true, "volume & phase");
    invertPhase = TuSwitch::CreateRightLed(this, "invert phase", 0, 0);
    invertPhase->AllowZeroLenAsInput = LongBoolTrue;
    invertPhase->canBeArray = true;
    registerControl(invertPhase, true, false, true);
    invertPhase->CallBackID = idDeviceGainPhase;
    // A single factor of 1 passes audio unchanged until the first UpdateCoeffs. The length must
    // never be 0, because the Process methods take an index modulo coeff.Flen.
    coeff.create(this, 1);
    coeff.setLen(1);
    coeff.Pvalue[0] = 1;
    EVTTmp.create(this, 1);
}

// Gain and phase lists of different lengths are combined by repeating the shorter one. Two gains
// and three phases give three coefficients, which use gains 0, 1, 0 and phases 0, 1, 2.
void TpgDevice_Audio_Selection_Base::UpdateCoeffs() {
    const TEVT& g = *gain->EVT;
    const TEVT& v = *invertPhase->EVT;
    const int32_t gl = g.Flen, vl = v.Flen;
    // The block reads coeff under the patch lock.
    LockPatch();
    // An empty gain list mutes with one zero factor, which also keeps gl from being a zero divisor
    // below. An empty phase list, by contrast, just means no inversion.
    if (gl <= 0) {
        coeff.setLen(1);
        coeff.Pvalue[0] = 0;
    } else {
        const int32_t n = vl > 0 ? std::max(gl, vl) : gl;
        coeff.setLen(n);
        for (int32_t i = 0; i < n; ++i) {
            float c = DBToGain(g.Pvalue[i % gl]);
            // Maps phase 0 to +1 and phase 1 to -1, so a gain of 0 dB with phase 1 gives -1.
            if (vl > 0) c *= 1.0f - 2.0f * v.Pvalue[i % vl];
            coeff.Pvalue[i] = c;
        }
    }
    unLockPatch();
}

void TpgDevice_Audio_Selection_Base::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (WParam == idDeviceGainPhase && LParam == 0) {
        UpdateCoeffs();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgDevice_Audio_Selection_Base::FadeForPatchState(TEVT& AEvt, bool ARootStop) {
    TuPatch* p = ModulePatch(*this);
    if (!p) return;
    // ARootStop chooses whose stop counts: the root patch, when its control is a TuPatch, or the
    // module's own patch. Activation is judged on the module's own patch in both cases.
    TuPatch* stopper = p;
    if (ARootStop)
        if (auto* r = dynamic_cast<TuPatch*>(p->getRootPatch()->PatchControl())) stopper = r;
    // A stop takes precedence, so a patch that is activated and stopped in the same block fades
    // out.
    if (stopper->AboutToStop == 1)
        AEvt.FadeOutAudio();
    else if (p->JustActivated())
        AEvt.FadeInAudio();
}

// ---- "Device In Audio Select" ----

void TpgDevice_Input_Audio_Selection::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    inputNumber = ChannelNumber(this, "input number", DeviceAudioChannels);
    registerControl(inputNumber, true, false, true);
    AudioOut = TuVuMeter::CreateHorPCM(this, "audio", 0, 0);
    registerControl(AudioOut, false, true, true);
    CreateGainAndPhase();
}

void TpgDevice_Input_Audio_Selection::Process() {
    TEVT& out = *AudioOut->EVT;
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    const TEVT& num = *inputNumber->EVT;
    // The output starts silent, which covers a missing channel set, an empty list and numbers out
    // of range. The list branch also adds onto it, so old samples would otherwise pile up.
    out.ClearAudio();
    if (ch && num.Flen == 1) {
        const int32_t c = num.GetIntegerValue();
        if (c >= 1 && c <= DeviceAudioChannels) {
            // The gain is applied to a private copy, because the input meter is shared with other
            // modules that read the same channel.
            ch->inputsAudio[size_t(c - 1)]->EVT->copyto(EVTTmp);
            EVTTmp.MultAudio(coeff.GetArrayValue(0));
            EVTTmp.copyto(out);
        }
    } else if (ch && num.Flen >= 2) {
        // Repeated channels add up. Numbers {3, 0, 3} with coefficients {1, 0.5} give channel 3
        // twice at factor 1: position 1 is skipped, and position 2 uses coefficient 2 % 2 = 0.
        for (int32_t i = 0; i < num.Flen; ++i) {
            const int32_t c = ChannelOf(num.Pvalue[i]);
            if (c < 1 || c > DeviceAudioChannels) continue;
            ch->inputsAudio[size_t(c - 1)]->EVT->copyto(EVTTmp);
            EVTTmp.MultAudio(coeff.Pvalue[i % coeff.Flen]);
            out.AddEVT(EVTTmp);
        }
    }
    // The fade comes last, so it acts once on the finished sum.
    FadeForPatchState(out, true);
}

// ---- "Device Out Audio Select" ----

void TpgDevice_Output_Audio_Selection::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    AudioIn = TuVuMeter::CreateHorPCM(this, "audio", 0, 0);
    registerControl(AudioIn, true, false, true);
    outputNumber = ChannelNumber(this, "output number", DeviceAudioChannels);
    registerControl(outputNumber, true, false, true);
    SetSeparator(outputNumber, true, "output selection");
    CreateGainAndPhase();
    // Without summing, a second module writing the same channel would replace the first one's
    // audio.
    if (TuAudioDeviceChannels* ch = AudioDeviceChannelsForModules()) ch->SetOutputMetersSumming();
}

void TpgDevice_Output_Audio_Selection::Process() {
    TEVT& in = *AudioIn->EVT;
    // Fades the inlet's own event once, before it is copied to however many outputs are chosen.
    FadeForPatchState(in, true);
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    const TEVT& num = *outputNumber->EVT;
    if (!ch || num.Flen <= 0) return;
    if (num.Flen == 1) {
        const int32_t c = num.GetIntegerValue();
        if (c >= 1 && c <= DeviceAudioChannels)
            ch->outputsAudio[size_t(c - 1)]->SetEVTValueAndMult(&in, coeff.GetArrayValue(0));
        return;
    }
    for (int32_t i = 0; i < num.Flen; ++i) {
        const int32_t c = ChannelOf(num.Pvalue[i]);
        if (c < 1 || c > DeviceAudioChannels) continue;
        // Copied afresh for each output, since Mult changes EVTTmp and the factors would otherwise
        // multiply from one output to the next.
        in.copyto(EVTTmp);
        EVTTmp.Mult(coeff.Pvalue[i % coeff.Flen]);
        ch->outputsAudio[size_t(c - 1)]->SetEVTValue(&EVTTmp);
    }
}

// ---- "Device Out Audio Select Multi" ----

void TpgDevice_Output_Audio_Selection_Multi::onQuery() {
    QueryLabel1 = "caption_number_of_channels";
    QueryMinValue1 = 1;
    QueryMaxValue1 = DeviceSelectMultiMax;
    QueryDefaultValue1 = 2;
}

void TpgDevice_Output_Audio_Selection_Multi::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    // A negative QueryIdx1 counts as unanswered and takes the default, 2 once onQuery has run. An
    // answer of 200 is cut to 144, the size of the AudioIn and outputNumberInteger arrays.
    nbOut = std::clamp(QueryIdx1 >= 0 ? QueryIdx1 : QueryDefaultValue1, 0, DeviceSelectMultiMax);
    for (int32_t i = 0; i < nbOut; ++i) {
        TuVuMeter* m = TuVuMeter::CreateHorPCM(this, "audio " + std::to_string(i + 1), 0, 0);
        registerControl(m, true, false, true);
        if (i == 0) SetSeparator(m, true, "to audio outputs");
        AudioIn[size_t(i)] = m;
    }
    outputNumber = TuFader::CreateArrayValue(this, "output number", 0, 0, "", "%.0f");
    outputNumber->SetMinMax(0, DeviceSelectMultiMax);
    outputNumber->AllowZeroLenAsInput = LongBoolTrue;
    // Starts with input i on channel i + 1, so three inputs give the list {1, 2, 3}.
    outputNumber->EVT->setLen(nbOut);
    for (int32_t i = 0; i < nbOut; ++i)
        outputNumber->EVT->Pvalue[i] = static_cast<float>(i + 1);
    registerControlDirectCallBack(outputNumber, true, false, true);
    outputNumber->CallBackID = idDeviceOutputNumbers;
    SetSeparator(outputNumber, true, "output selection");
    CreateGainAndPhase();
    // As arrays, gain and phase can hold a separate value for each audio input.
    gain->SetFlowType(ARRAY);
    invertPhase->SetFlowType(ARRAY);
    calcVumeter = TuSwitch::CreateRightLed(this, "calc vu-meters out", 0, 0);
    registerControl(calcVumeter, true, false, true);
    calcVumeter->CallBackID = -1;
    SetSeparator(calcVumeter, true, "vumeters");
    vuMeterOutput = TuFader::CreateArrayValue(this, "vu-meters", 0, 0, "", "%.2f");
    registerControl(vuMeterOutput, false, true, true);
    vuMeterOutput->CallBackID = -1;
    vuMeterOutput->EVT->setLen(nbOut);
    scaleLB = TuListBox::CreateComboBox(this, "scale", 0, 0, "dB,linear,rms");
    registerControl(scaleLB, true, false, false);
    scaleLB->ForceItemIndexNoCallBack(0);
    // The list above was written straight into the event, so the integer table is filled here
    // explicitly.
    UpdateOutputNumbers();
    if (TuAudioDeviceChannels* ch = AudioDeviceChannelsForModules()) ch->SetOutputMetersSumming();
}

void TpgDevice_Output_Audio_Selection_Multi::UpdateOutputNumbers() {
    // Zeroing first unroutes the inputs beyond a shortened list. A list {5, 200, 0.4} gives 5, 0,
    // 0: 200 is above 144 and 0.4 rounds to 0. Negative numbers stay as they are, and Process
    // skips them together with 0.
    outputNumberInteger.fill(0);
    const TEVT& e = *outputNumber->EVT;
    const int32_t n = std::min(std::max(e.Flen, 0), DeviceSelectMultiMax);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = ChannelOf(e.Pvalue[i]);
        outputNumberInteger[size_t(i)] = c > DeviceSelectMultiMax ? 0 : c;
    }
}

void TpgDevice_Output_Audio_Selection_Multi::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                                      intptr_t LParam) {
    if (WParam == idDeviceOutputNumbers && LParam == 0) {
        UpdateOutputNumbers();
        return;
    }
    // The base class handles the gain and phase id, so skipping this call would freeze coeff.
    TpgDevice_Audio_Selection_Base::CallBack(Sender, Msg, WParam, LParam);
}

void TpgDevice_Output_Audio_Selection_Multi::Process() {
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    for (int32_t i = 0; i < nbOut; ++i) {
        TEVT& in = *AudioIn[size_t(i)]->EVT;
        // Fading comes before the channel test, so an unrouted input is faded too and its meter
        // value below follows.
        FadeForPatchState(in, false);
        const int32_t c = outputNumberInteger[size_t(i)];
        if (!ch || c <= 0) continue;
        in.copyto(EVTTmp);
        EVTTmp.Mult(coeff.GetArrayValue(i));
        // The table holds at most 144, below the 256 meters, so testing for c <= 0 is enough to
        // keep the index in range.
        ch->outputsAudio[size_t(c - 1)]->SetEVTValue(&EVTTmp);
    }
    // Levels are worked out only with the switch on and at a refresh, not in every block.
    if (!calcVumeter->IsOn() || !needCptRefresh()) return;
    const int32_t scale = scaleLB->getItemIndex();
    TEVT& out = *vuMeterOutput->EVT;
    out.setLen(nbOut);
    for (int32_t i = 0; i < nbOut; ++i) {
        TuVuMeter* m = AudioIn[size_t(i)];
        m->CalcAudioPeak();
        // The gain is in dB, so it is added to a level: gain -6 and level -10 give -16. The linear
        // scale multiplies by coeff instead.
        const float g = gain->EVT->GetArrayValue(i);
        if (scale == 1)
            out.Pvalue[i] = coeff.GetArrayValue(i) * m->GetFaderPosition();
        else if (scale == 2)
            out.Pvalue[i] = g + m->peak;
        else
            out.Pvalue[i] = g + m->DisplayValue;
    }
}

void RegisterAudioDeviceModules(TModuleTypeTable& T) {
    T.Register({330, "TpgDevice_Input_Audio", "Device In Audio", "Audio Mixing",
                MakeModuleOf<TpgDevice_Input_Audio>});
    T.Register({331, "TpgDevice_Output_Audio", "Device Out Audio", "Audio Mixing",
                MakeModuleOf<TpgDevice_Output_Audio>});
    T.Register({715, "TpgDevice_Input_Audio_Selection", "Device In Audio Select", "Audio Mixing",
                MakeModuleOf<TpgDevice_Input_Audio_Selection>});
    T.Register({757, "TpgDevice_Output_Audio_Selection", "Device Out Audio Select", "Audio Mixing",
                MakeModuleOf<TpgDevice_Output_Audio_Selection>});
    T.Register({813, "TpgDevice_Output_Audio_Selection_Multi", "Device Out Audio Select Multi",
                "Audio Mixing", MakeModuleOf<TpgDevice_Output_Audio_Selection_Multi>});
}

} // namespace tarvo
