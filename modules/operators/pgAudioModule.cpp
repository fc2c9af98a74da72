#include "modules/operators/pgAudioModule.h"

#include <algorithm>

#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

void TpgAudioModule::onQuery() {
    if (!QueryCaption.empty()) SetCaption(QueryCaption);
    QueryLabel1 = "caption_number_of_channels";
    QueryMinValue1 = 1;
    QueryMaxValue1 = AudioModuleMaxChannels;
    QueryDefaultValue1 = 2;
}

void TpgAudioModule::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    nbChannels = std::clamp(QueryIdx1 >= 0 ? QueryIdx1 : 2, 0, AudioModuleMaxChannels);
    CreateBypass(false);
    nbChannelsChanged();
}

void TpgAudioModule::nbChannelsChanged() {
    CreateAudioIn(nbChannels);
    CreateAudioOut(nbChannels);
    NeedFullRepaint = LongBoolTrue;
}

namespace {

void CreateMeters(TuModule& M, std::vector<TuVuMeter*>& Meters, int32_t n, bool In) {
    for (TuVuMeter* m : Meters)
        M.DeleteControl(m);
    Meters.clear();
    for (int32_t c = 1; c <= n; ++c) {
        TuVuMeter* m = TuVuMeter::CreateHorPCM(&M, (In ? "in " : "out ") + std::to_string(c), 0, 0);
        m->EVT->ClearAudio();
        m->DontNeedSave = LongBoolTrue;
        // A new block never calls the module: it works in Process.
        M.registerControlNoCallBack(m, In, !In, true);
        Meters.push_back(m);
    }
}

} // namespace

void TpgAudioModule::CreateAudioIn(int32_t n) {
    CreateMeters(*this, input, n, true);
}

void TpgAudioModule::CreateAudioOut(int32_t n) {
    CreateMeters(*this, output, n, false);
}

bool TpgAudioModule::ProcessActive() {
    if (!Bypass || Bypass->EVT->GetValue() != 1.0f) return false;
    for (size_t c = 0; c < output.size(); ++c) {
        if (c < input.size())
            input[c]->EVT->copyto(*output[c]->EVT);
        else
            output[c]->EVT->ClearAudio();
    }
    return true;
}

} // namespace tarvo
