#pragma once
// MIDI port modules: "MIDI In" (5) and "MIDI Out" (22) move MIDI messages and
// SysEx into and out of a patch, one TMIDI message per element of the port's
// event. Where the messages go depends on the patch:
//   - a top patch of a rack: an output port appends to the first output
//     strip's buffer, unless a later patch has a MIDI input port, which takes
//     the messages straight from it; an input port reads the first input
//     strip's buffer or the nearest earlier patch's MIDI output port;
//   - the device patch of a MIDI input device: the input port ("From MIDI
//     Device") reads the device's block buffer and SysEx queue, the output
//     port ("MIDI to Tarvo") appends to the workspace's global MIDI input;
//   - the device patch of a MIDI output device: the output port ("To MIDI
//     Device") sends to the device; the strip writes its input port;
//   - a sub-patch or procedure: the sub-patch module moves the events.
// Beside them: "MIDI Out Global" (853), "MIDI Out Name" (855), "MIDI Out ID"
// (856) send to devices directly, "MIDI to Tarvo" (252) injects into the
// program's own MIDI input (device 64), "MIDI In Global" (621) reads every
// input device, and "MIDI Unpack" (488) / "MIDI Get Msg" (487) release the
// messages of an event one at a time.
//
// A full block buffer (a strip's or the workspace's) refuses further
// messages, counts and traces them; nothing is overwritten.
//
// Threads: Process runs on the thread that processes the patch; SendSysEx at
// once on the thread that changes the "sysex" inlet. The master section's
// MIDI output list is reached through the hooks below (main form).
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uSharedRecords.h"
#include "engine/structure/uPortBase.h"

namespace tarvo {

class TuSwitch;
class TuListBox;
class TModuleTypeTable;

inline constexpr intptr_t idMIDISysExChanged = 0x9D400;
inline constexpr intptr_t idMIDIToTarvoDevice = 0xAF01;
// The device id of MIDI that patches send back into the program.
inline constexpr int32_t MIDIFromTarvoDeviceID = 64;

// What the MIDI ports need of the master section and the devices panel; each
// entry may be empty (no active output, nothing found).
struct TMIDIPortServices {
    // Device numbers of the active MIDI outputs, in list order.
    std::vector<int32_t> (*ActiveOutputIDs)() = nullptr;
    // Captions of the MIDI output devices (comma text).
    std::string (*OutputDevicesList)() = nullptr;
    // Number of the first active MIDI output whose caption ends with AName; -1 when none.
    int32_t (*OutputIDByCaption)(const std::string& AName) = nullptr;
    // Creates or finds the device patch of MIDI sent by patches.
    void (*AddNewDeviceMIDIFromTarvo)() = nullptr;
};
TMIDIPortServices& MIDIPortServices();

// Appends to the workspace's global MIDI input (any thread); false when full.
bool AppendWorkspaceMIDI(const TGlobalMIDIEvtDataElement& AElement);
// Empties the block's list before the MIDI input devices run (engine block).
void ClearWorkspaceMIDI();
// Messages the workspace's global MIDI input refused since the start.
uint64_t WorkspaceMIDIDrops();

class TpgOutput_Midi : public TpgInOut_Module {
  public:
    using TpgInOut_Module::TpgInOut_Module;
    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Sends the "sysex" inlet's bytes.
    virtual void SendSysEx();
    // Empties the port's event (a step of the patch's processing list).
    void ClearOut();

    TuListBox* midich = nullptr;
    TuFader* SysEx = nullptr;

  protected:
    void CreateOutputControls();
    // "channel" above "no change": the channel messages take its channel.
    void ApplyChannelOverride();
    // The all-notes-off event replaces the port's event, or the channel override applies.
    void NotesOffOrOverride();
    // Sends the port's messages at once to device AID.
    void SendAll(int32_t AID);
    std::string GetPortDeviceName();
    TArrayMIDI FSend; // scratch, grows once
};

class TpgOutput_Midi_Global : public TpgOutput_Midi {
  public:
    using TpgOutput_Midi::TpgOutput_Midi;
    void CreateControls() override;
    void Process() override;
    void SendSysEx() override;
};

class TpgOutput_Midi_Name : public TpgOutput_Midi_Global {
  public:
    using TpgOutput_Midi_Global::TpgOutput_Midi_Global;
    void CreateControls() override;
    void Process() override;
    void SendSysEx() override;
    TuFader* availableDevices = nullptr;
    TuFader* deviceName = nullptr;

  private:
    // Splits "device name" on commas and resolves each name (trimmed).
    void ResolveNames();
    std::vector<std::string> SLNames;
    std::vector<int32_t> SLID;
};

class TpgOutput_Midi_ID : public TpgOutput_Midi_Global {
  public:
    using TpgOutput_Midi_Global::TpgOutput_Midi_Global;
    void CreateControls() override;
    void Process() override;
    void SendSysEx() override;
    TuFader* deviceID = nullptr;
};

class TpgOutput_Midi_to_Tarvo : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuFader* midi = nullptr;
    bool testMIDIDevice = true;
};

class TpgInput_Midi : public TpgInOut_Module {
  public:
    using TpgInOut_Module::TpgInOut_Module;
    void CreateControls() override;
    void Process() override;
    // Writes the messages of AMidiIn to AMIDIOut and the unpack outlets,
    // releasing one every AWaitCycles blocks (release mode) or all at once.
    void ProcessUnpack(const TGlobalMIDIEvt& AMidiIn, TuFader* AMIDIOut, int32_t AWaitCycles);
    // The entries of ASrc that pass the port's filters, into ADest.
    void FilterMIDIMessages(const TGlobalMIDIEvt& ASrc, TGlobalMIDIEvt& ADest);

    TuFader *midimsg = nullptr, *midich_ = nullptr, *MIDIdata1 = nullptr, *MIDIdata2 = nullptr;
    TuFader *TimeStamp = nullptr, *deviceName = nullptr, *deviceID = nullptr;
    TuSwitch* receiveTrigger = nullptr;
    TuFader* SysEx = nullptr;
    TuSwitch* Unpack = nullptr;
    TuListBox *ChannelFilter = nullptr, *filter = nullptr;
    TGlobalMIDIEvt MIDIStack, MIDITmp, MIDITmp2;
    int32_t StackStart = 0, StackEnd = 0, CurrentWaitCount = 0;

  protected:
    // The unpack outlets ("channel" to "trigger"), shared with MIDI Unpack.
    void CreateUnpackOutlets();
    bool Passes(const TGlobalMIDIEvtDataElement& E) const;
    // The messages of an event into ADest (at most 512, message bytes only).
    static void EventToBuffer(const TEVT& AEvt, TGlobalMIDIEvt& ADest);
};

class TpgInput_Midi_Global : public TpgInput_Midi {
  public:
    using TpgInput_Midi::TpgInput_Midi;
    void CreateControls() override;
    void Process() override;
};

class TpgMIDI_unPack : public TpgInput_Midi {
  public:
    using TpgInput_Midi::TpgInput_Midi;
    void CreateControls() override;
    void Process() override;
    TuFader* midiOut = nullptr;
    TuFader* waitCycles = nullptr;
};

class TpgMIDI_Get_Message : public TpgMIDI_unPack {
  public:
    using TpgMIDI_unPack::TpgMIDI_unPack;
    void CreateControls() override;
};

// Registers the MIDI port modules with the module factory.
void RegisterMIDIPortModules(TModuleTypeTable& T);

} // namespace tarvo
