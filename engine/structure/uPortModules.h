#pragma once
// The audio port modules "Audio In" (type 1) and "Audio Out" (type 2): one
// audio meter each (inOutFader), an outlet of the input port and an inlet of
// the output port. In a top patch of a rack they move blocks between the
// patch and the rack's first input and output strips, or, in a rack that runs
// its patches in series, from one patch to the next through the output
// strip's buses; in a device patch of a strip they carry the device's
// channels (the strip reads and writes them); in a sub-patch or a procedure
// the holding module moves their blocks and they only keep the block length.
//
// Threads: Process runs on the thread that processes the patch (a rack thread
// or a patch thread); several output ports of patches on different threads
// may add into one strip bus, which the strip's bus lock serialises.
#include <cstdint>

#include "engine/patch/uModuleTypeTable.h"
#include "engine/structure/uPortBase.h"

namespace tarvo {

class TuVuMeter;
class TuPatch;
class TuRackStripHost;

// The creation entry of a module class for the module factory.
template <class M> TuModule* MakeModuleOf(const TModuleCreateArgs& a) {
    return NewModule<M>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
}

// The patch that holds a module, its rack host, and a port's audio buses.
TuPatch* ModulePatch(const TuModule& M);
TuRackStripHost* ModuleRackHost(const TuModule& M);

class TpgInput_Audio : public TpgInOut_Module {
  public:
    using TpgInOut_Module::TpgInOut_Module;
    void CreateControls() override;
    void Process() override;
    // One block of silence (a step of the patch's processing list).
    void ClearAudio();

  protected:
    void CreateMeter(bool AOutlet);
};

class TpgOutput_Audio : public TpgInput_Audio {
  public:
    using TpgInput_Audio::TpgInput_Audio;
    void CreateControls() override;
    void Process() override;
    // The first sample changed since the last call (a NaN counts as unchanged).
    bool AudioIsActive();
    float OldVuMeterVal = 0;
    float FadeCoeffPatch = 1;
};

// The output ports of values: no block step, the patch and the sub-patch
// module copy their values. Each is its input port turned into an inlet.
class TpgOutput_Data : public TpgInput_Data {
  public:
    using TpgInput_Data::TpgInput_Data;
    void CreateControls() override;

  protected:
    // The port control becomes an inlet named ACaption, and the caption inlet says so.
    void TurnIntoInlet(const std::string& ACaption);
};

class TpgOutput_Array : public TpgOutput_Data {
  public:
    using TpgOutput_Data::TpgOutput_Data;
    void CreateControls() override;
};

class TpgOutput_Color : public TpgInput_Color {
  public:
    using TpgInput_Color::TpgInput_Color;
    void CreateControls() override;

  protected:
    void TurnIntoInlet(const std::string& ACaption);
};

class TpgOutput_Bitwise : public TpgOutput_Color {
  public:
    using TpgOutput_Color::TpgOutput_Color;
    void CreateControls() override;
};

// Registers the audio and value output port modules with the module factory.
void RegisterAudioPortModules(TModuleTypeTable& T);

} // namespace tarvo
