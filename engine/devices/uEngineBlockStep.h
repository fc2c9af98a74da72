#pragma once
// TuEngineBlockStep: the one entry through which every engine driver (the audio
// device callback, clock mode, the no-audio steps) reaches the engine above it.
// The main form installs its per-block step here; tests install their own.
//
// Per block, always with MainAudioLock held and on the thread that drives the
// engine, a driver calls, in this order:
//   ActiveInputsCount / ActiveInputEvent   the master section's active input
//                                          channels: device input i goes into
//                                          the event of entry i;
//   ClearAudioOut                          the master section clears its outputs;
//   Process                                one engine step (MIDI input, devices,
//                                          buses, workspaces, device outputs);
//   ProcessAudioOut                        the master volume on the outputs;
//   ActiveOutputsCount / ActiveOutputEvent entry j's event goes to device output j.
// The no-audio steps and clock mode call Process alone (no device channels).
//
// Every method above runs inside the audio block: real-time safe, as the engine
// step itself is. An exception escaping one is caught and traced by the driver.
//
// A change of block size or sample rate (main thread) also goes through here:
// the transport is switched off around a block-size change when it was on
// (MainIsOn, MainOff, MainOn), and the engine is told the new format
// (SetBlocSize under MainAudioLock, SetSamplerate).
#include <cstdint>

#include "core/model/uEVT.h"

namespace tarvo {

class TuEngineBlockStep {
  public:
    virtual ~TuEngineBlockStep() = default;

    virtual int32_t ActiveInputsCount() = 0;
    virtual TEVT& ActiveInputEvent(int32_t i) = 0;
    virtual int32_t ActiveOutputsCount() = 0;
    virtual TEVT& ActiveOutputEvent(int32_t i) = 0;

    virtual void ClearAudioOut() = 0;
    virtual void Process() = 0;
    virtual void ProcessAudioOut() = 0;

    virtual bool MainIsOn() { return false; }
    virtual void MainOff() {}
    virtual void MainOn() {}
    virtual void SetBlocSize(int32_t /*size*/) {}
    // The master synchro's transport record and the workspaces.
    virtual void SetSamplerate(double /*rate*/) {}
};

// Installs the engine's step (null removes it). Takes MainAudioLock, so once it
// returns no block runs the previous step any more. Main thread.
void SetEngineBlockStep(TuEngineBlockStep* step);
// The installed step; read by the drivers under MainAudioLock.
TuEngineBlockStep* EngineBlockStep();

} // namespace tarvo
