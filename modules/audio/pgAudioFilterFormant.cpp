// The vowel filter: one formant recursion per channel, the vowel read from
// "type" every block. A vowel change keeps each channel's memory.
#include <algorithm>
#include <memory>

#include "audio/dsp/uDspFormantFilter.h"
#include "controls/standard/uListbox.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

class TFormantChannel : public TAudioChannelDSP {
  public:
    // Holds the memory of one channel's recursion, so each channel needs its own object: two
    // channels sharing one would mix their histories.
    dsp::TdspFormantFilter Filter;
};

class TpgAudio_Filter_Formant : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Formant";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        Typ = TuListBox::CreateComboBox(this, "type", 0, 0, "A,E,I,O,U");
        registerControlNoCallBack(Typ, true, false, true); // read each block
        Typ->CallBackID = -1;
        Typ->setItemIndex(0);
        SetSeparator(Typ, true, "");
    }
    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        // The factory builds one filter object per channel and ignores the channel number it is
        // given, since every channel starts out alike.
        SetChannelDSP([](int32_t) { return std::make_unique<TFormantChannel>(); });
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        // Process reads the vowel once, so all channels of a block use the same one. The clamp
        // turns an index below 0 into 0 (A), and a missing list box also gives A.
        const int32_t v = std::clamp(Typ ? Typ->getItemIndex() : 0, 0, dsp::TdspFormantFilter::Vowels - 1);
        ForEachChannelBlock(*this, [this, v](size_t c, const float* x, float* o, int32_t len) {
            // A channel that has no filter object is copied through unchanged, so its output still
            // gets written for this block.
            if (auto* ch = ChannelDSP<TFormantChannel>(int32_t(c)))
                ch->Filter.process(x, o, len, v, SilenceValue);
            else
                std::copy(x, x + len, o);
        });
    }

    TuListBox* Typ = nullptr;
};

} // namespace

void FormantFilterKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgAudio_Filter_Formant>({329, "TpgAudio_Filter_Formant", "Formant", "Audio Filters"}));
}

} // namespace tarvo
