#pragma once
// The MIDI bus modules: Set MIDI Bus (118) writes the MIDI messages of its
// inlet into channel 0 of its bus once per block, Get MIDI Bus (119) copies
// them to its outlet once per block. They are the data bus modules with MIDI
// flow (uBusModules.h: naming, scope, creation, saving). Within one block the
// first writer replaces the bus content and later writers append, in the
// order they run; a reader gets in block k+1 what was written in block k.
// A Set module switched off empties the bus once; one whose patch is in its
// last block before stopping empties it after writing.
//
// Threads: Process on the thread of the patch, every bus access under the
// bus's lock; the Get module's resolution on the main thread.
#include <cstdint>

#include "engine/structure/uBusModules.h"

namespace tarvo {

inline constexpr int32_t ModuleTypeSetMIDIBus = 118;
inline constexpr int32_t ModuleTypeGetMIDIBus = 119;

class TpgBus_Set_MIDI : public TpgBus_Set_Data_or_Array {
  public:
    using TpgBus_Set_Data_or_Array::TpgBus_Set_Data_or_Array;
    void CreateControls() override;
    void Process() override;
    // The bus has been written since the module was last switched off.
    bool needClear = false;
};

class TpgBus_Get_MIDI : public TpgBus_Get_Data_or_Array {
  public:
    using TpgBus_Get_Data_or_Array::TpgBus_Get_Data_or_Array;
    void CreateControls() override;
    void Process() override;
};

// Registers 118 and 119 with the module factory.
void RegisterMIDIBusModules(TModuleTypeTable& Table);

} // namespace tarvo
