#pragma once
// The base of the multichannel audio modules: a channel count asked in the
// creation query (1 .. 144, 2 by default), one audio inlet and one audio
// outlet per channel (level meters whose events carry one block), the
// "bypass" switch and its step. Members work in Process, once per block.
#include <vector>

#include "controls/standard/uVuMeter.h"
#include "engine/modules/uModule.h"

namespace tarvo {

inline constexpr int32_t AudioModuleMaxChannels = 144;

class TpgAudioModule : public TuModule {
  public:
    using TuModule::TuModule;
    void onQuery() override;
    void CreateControls() override;
    // (Re)creates the channels' inlets and outlets.
    virtual void nbChannelsChanged();
    void CreateAudioIn(int32_t n);
    void CreateAudioOut(int32_t n);
    // The bypass step: with "bypass" on, each input is copied to its output
    // (silence without an input) and true comes back. Real-time safe.
    bool ProcessActive();

    std::vector<TuVuMeter*> input, output;
    int32_t nbChannels = 0;
    std::string QueryCaption;
};

} // namespace tarvo
