#pragma once
// MIDI show control and made-up MIDI messages: the MSC generator builds one
// show-control message from its lists and fields when "create" fires, the
// decoder drives the transport and the main workspace's grid from received
// ones (GO, STOP, RESUME, ALL_OFF), and "Create MIDI" builds channel and
// system messages. Placed in a grid element, both generators send straight to
// the MIDI output devices whose name the "MIDI device" list selects.
//
// Threads: Process runs on the patch's thread; the decoder's actions go to
// the main thread through ModuleServices().ShowControlCommand.
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuButton;
class TuListBox;

class TpgMIDI_Generator_MSC : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idCommandChanged = 3841, idCueTextChanged = 3842;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void CreateControlsGrid() override;
    void ActivateGrid() override;
    void UpdateDevicesList();
    // The message of the current fields (from 0x7F on), or empty with the
    // error traced when the command, format or device is not chosen.
    std::vector<uint8_t> BuildMessage() const;

    TuFader* sysExOut = nullptr;
    TuListBox *deviceID = nullptr, *cmd_format = nullptr, *cmd = nullptr, *midiDevicesOut = nullptr;
    TuFader *Qnumber = nullptr, *Qlist = nullptr, *Qpath = nullptr, *time = nullptr, *macroNumber = nullptr,
            *ctrlNumber = nullptr, *ctrlValue = nullptr;
    TuButton* createMessage = nullptr;

  private:
    void ShowCommandInlets();
};

class TpgMIDI_MSC_Base : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;

    TuFader* MSC = nullptr;
};

class TpgMIDI_Decoder_MSC : public TpgMIDI_MSC_Base {
  public:
    using TpgMIDI_MSC_Base::TpgMIDI_MSC_Base;
    void CreateControls() override;
    void Process() override;
    // The command a message asks of this computer (1 GO, 2 STOP, 3 RESUME,
    // 8 ALL_OFF, or another), or -1 when it is not for it. With or without
    // the SysEx start and end bytes.
    static int32_t CommandFor(const TEVT& AMessage, int32_t ADeviceID, int32_t AGroup);
};

class TpgMIDI_Generator_Create : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    void CreateControlsGrid() override;
    void ActivateGrid() override;
    void UpdateDevicesList();

    TuFader *midiOut = nullptr, *MIDIdata1 = nullptr, *MIDIdata2 = nullptr;
    TuListBox *midimsg = nullptr, *midich = nullptr, *midiDevicesOut = nullptr;
    TuButton* createMessage = nullptr;
};

void MIDIShowControlKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
