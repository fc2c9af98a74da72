#pragma once
// The bases of the multichannel audio modules: a channel count asked in the
// creation query (1 .. 144, 2 by default), one audio inlet and one audio
// outlet per channel (level meters whose events carry one block), the
// "bypass" switch and its step, and one per-channel processing object per
// used channel in DSP. TpgAudioModule stands on TuModule,
// TpgAudioModuleWithCtrl on TuModuleWithCtrl (modules that show a control);
// they behave alike except where a member says otherwise.
//
// Per-block contract for subclasses: Process starts with ProcessActive (or
// ProcessOnOff first) and returns when it answers true; otherwise it writes
// every outlet below nbChannels. An inlet may hold cells lent by the wire's
// source, so Process never writes an inlet: in-place work runs on the outlet
// (copy the inlet there first) or on a scratch block.
//
// Threads: Process, ProcessActive and ProcessOnOff run on the thread that
// runs the patch. Jack rebuilds (nbChannelsChanged, the rebuild message) and
// the DSP replacement hold the patch lock for the change only; new objects
// are built before it is taken and the replaced ones freed after their swap
// (outside the lock unless the caller holds it, as the rebuild message does).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/standard/uVuMeter.h"
#include "engine/modules/uAudioChannels.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TuSwitch;
class TuListBox;

// WParam (LParam 0) of the message that makes a TpgAudioModule rebuild its
// jacks for its current nbChannels, under the patch lock.
inline constexpr intptr_t idAudioChannelsChanged = 0xFABD08E;

// A channel's processing object, owned by its module's DSP slot.
class TAudioChannelDSP {
  public:
    virtual ~TAudioChannelDSP() = default;
};

// One audio jack: a level meter captioned Capt, silent, not saved,
// registered as an inlet (In) or an outlet without a callback (Process reads
// and writes it).
TuVuMeter* CreateAudioJack(TuModule& Owner, const std::string& Capt, bool In);

// The audio jacks of a module: Items holds N meters captioned "in 1" ..
// "in N" (or "out ..."), registered as inlets (or outlets) without a
// callback; the first has the separator "audio in" (or "audio out"). Meters
// already in Items are kept up to N, so their wires stay, and the ones past N
// are deleted; empty entries (controls the module base freed) are made anew.
void CreateAudioInlets(TuModule& Owner, std::vector<TuVuMeter*>& Items, int32_t N);
void CreateAudioOutlets(TuModule& Owner, std::vector<TuVuMeter*>& Items, int32_t N);
// Inlets as above, captioned Prefix + " 1" .. and with the separator Prefix.
void CreateAudioInlets(TuModule& Owner, std::vector<TuVuMeter*>& Items, int32_t N, const std::string& Prefix);

template <class TBase> class TAudioModuleBase : public TBase {
  public:
    using TBase::TBase;
    // The caption from QueryCaption, then the channel query.
    void onQuery() override;
    // Builds the jacks for nbChannels and frees the DSP objects past it; a
    // subclass with per-channel state calls it first, then SetChannelDSP.
    virtual void nbChannelsChanged();
    void CreateAudioIn(int32_t AnbIn) { CreateAudioInlets(*this, input, AnbIn); }
    void CreateAudioOut(int32_t AnbOut) { CreateAudioOutlets(*this, output, AnbOut); }
    // The bypass step: with "bypass" on, each input is copied to its output
    // (silence without an input) and true comes back. Real-time safe.
    bool ProcessActive();

    // Fills DSP 0 .. nbChannels-1 with Make(c), built before the patch lock
    // is taken (Make reads the controls as they stand); the swap is made
    // under it, and the objects replaced or past nbChannels are freed after.
    void SetChannelDSP(const std::function<std::unique_ptr<TAudioChannelDSP>(int32_t)>& Make);
    template <class T> T* ChannelDSP(int32_t c) const {
        return c >= 0 && c < AudioModuleMaxChannels ? static_cast<T*>(DSP[size_t(c)].get()) : nullptr;
    }

    std::vector<TuVuMeter*> input, output;
    int32_t nbChannels = 0;
    std::string QueryCaption;
    std::array<std::unique_ptr<TAudioChannelDSP>, AudioModuleMaxChannels> DSP;

  protected:
    // Frees the DSP slots from nbChannels up, after the patch lock.
    void FreeDSPFromCount();
    void ForgetControl(const TuFader* AControl) override;
};

class TpgAudioModule : public TAudioModuleBase<TuModule> {
  public:
    using TAudioModuleBase<TuModule>::TAudioModuleBase;
    // Back colour, nbChannels from the query answer (0 when none), "bypass",
    // then nbChannelsChanged.
    void CreateControls() override;
    // idAudioChannelsChanged rebuilds the jacks under the patch lock; the rest
    // goes to the module base.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
};

class TpgAudioModuleWithCtrl : public TAudioModuleBase<TuModuleWithCtrl> {
  public:
    using TAudioModuleBase<TuModuleWithCtrl>::TAudioModuleBase;
    // Back colour, nbChannels at least the query minimum, "where", "bypass"
    // with a separator, then nbChannelsChanged.
    void CreateControls() override;
    // The on/off step, for subclasses that created "on": with it off, every
    // outlet is silence and true comes back. Real-time safe.
    bool ProcessOnOff();
};

// The hidden inlets "smooth" (a switch, on) and "smooth speed" (the list
// below, "medium slow"), after a separator "smoothing"; their changes reach
// the module's CallBack through the main queue.
void CreateSmoothControls(TuModule& M, TuSwitch*& Smooth, TuListBox*& Mode);

// The per-sample glide factor of a "smooth speed" item of the list
// "fast,medium,medium slow,slow,very slow" ("very slow" for any other index).
float SmoothSpeedFactor(int32_t Index);

extern template class TAudioModuleBase<TuModule>;
extern template class TAudioModuleBase<TuModuleWithCtrl>;

} // namespace tarvo
