/*
 * Makes the module's outlets and fills them from a private copy of the driver layout.
 * CreateControls tries a first refresh and keeps in FPending whether it failed; Process tries
 * again at each block until one succeeds, then waits for the next tick or activation. A refresh
 * writes all the layout outlets or none.
 */
#include "modules/audio/pgAudioDriverSettings.h"

#include <algorithm>

#include "core/model/uColors.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

void TpgDevice_Audio_Driver_settings::CreateControls() {
    auto outlet = [this](TuFader* f) {
        registerControlNoCallBack(f, false, true, true);
        f->DontNeedSave = LongBoolTrue;
        return f;
    };
    auto count = [&](const char* Capt, const char* Group) {
        TuFader* f = outlet(TuFader::CreateIntValue(this, Capt, 0, 0, ""));
        f->SetMinMax(0, 512);
        f->SetEditEnabled(false);
        SetSeparator(f, true, Group);
        return f;
    };
    auto array = [&](const char* Capt) {
        TuFader* f = outlet(TuFader::CreateArrayValue(this, Capt, 0, 0, "", "%g"));
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        // Room for every channel, so that a refresh never grows it.
        f->EVT->setMaxLen(AudioDriverMaxChannels);
        // The list is empty, not zero-filled, until a refresh succeeds.
        f->EVT->setLen(0);
        return f;
    };
    nbInputs = count("num of inputs", "inputs");
    inputCaptionsList = outlet(TuFader::CreateTextField(this, "inputs names", "", 0, 0));
    inputActive = array("inputs active");
    nbOutputs = count("num of outputs", "outputs");
    outputCaptionsList = outlet(TuFader::CreateTextField(this, "outputs names", "", 0, 0));
    outputActive = array("outputs active");
    FPending = !RefreshOutlets();
    for (size_t i = 0; i < dummy.size(); ++i) {
        dummy[i] = TuFader::CreateFloatValue(this, "not available " + std::to_string(i), 0, 0, "", "%g");
        registerControlNoCallBack(dummy[i], true, true, true);
    }
    SetBackColor(Palette(clAudioModuleColor));
}

bool TpgDevice_Audio_Driver_settings::RefreshOutlets() {
    uint32_t generation = 0;
    // Leaving before the first write keeps the outlets on the previous layout together, never half
    // old and half new.
    if (!TryReadAudioDriverLayout(FLayout, generation)) return false;
    inputCaptionsList->EVT->SetText(FLayout.InputNames);
    outputCaptionsList->EVT->SetText(FLayout.OutputNames);
    auto active = [](TuFader* F, const std::vector<float>& V) {
        TEVT& e = *F->EVT;
        // Cut to the room CreateControls reserved: a longer list loses its tail rather than making
        // the outlet grow on the patch's thread.
        const int32_t n = std::min<int32_t>(int32_t(V.size()), AudioDriverMaxChannels);
        e.setLen(n);
        std::copy_n(V.begin(), n, e.Pvalue);
    };
    active(inputActive, FLayout.InputActive);
    active(outputActive, FLayout.OutputActive);
    nbInputs->EVT->SetIntegerValue(FLayout.Inputs);
    nbOutputs->EVT->SetIntegerValue(FLayout.Outputs);
    return true;
}

void TpgDevice_Audio_Driver_settings::Process() {
    TuModuleOwner* p = Patch();
    // FPending takes the result of each attempt, so one success ends the retries.
    if (FPending || needSlowCptRefresh() || (p && p->PatchJustActivated())) FPending = !RefreshOutlets();
}

void AudioDriverSettingsKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgDevice_Audio_Driver_settings>(Out, {838, "TpgDevice_Audio_Driver_settings", "Audio Driver", "System"});
}

} // namespace tarvo
