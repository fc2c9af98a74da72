#pragma once
// A MIDI device of the journey on its JACK server: one MIDI output port that
// sends the last three-byte message asked for once, in its next cycle, as a
// controller or a player plugged into the program does.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "tests/journeys/JourneyHarness.h"

namespace tarvo::journey {

// The setup's MIDI tab, in the main window's coordinates at its first size
// with a workspace open: the switch of its second port line (the first is
// the program's own network port), the port lines, and the "JACK" item of
// the MIDI back end's list.
namespace MidiTabPlaces {
inline constexpr TPoint SecondPortSwitch{1206, 233};
inline constexpr TRect PortLines{990, 205, 240, 50};
inline constexpr TPoint JackBackEnd{1015, 324};
} // namespace MidiTabPlaces

class TJackMidiSender {
  public:
    TJackMidiSender() = default;
    TJackMidiSender(const TJackMidiSender&) = delete;
    TJackMidiSender& operator=(const TJackMidiSender&) = delete;
    ~TJackMidiSender() {
        if (FClient) {
            jack_deactivate(FClient);
            jack_client_close(FClient);
        }
    }
    // A client named AName with its port "out".
    bool Open(const std::string& AName, std::string& AError) {
        FClient = OpenJourneyJackClient(AName, AError);
        if (!FClient) return false;
        FPort = jack_port_register(FClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(FClient, &Process, this);
        if (!FPort || jack_activate(FClient) != 0) {
            AError = "cannot make the MIDI port of " + AName;
            return false;
        }
        return true;
    }
    void Send(uint8_t AStatus, uint8_t AData1, uint8_t AData2) {
        FNext.store(uint32_t(AStatus) | uint32_t(AData1) << 8 | uint32_t(AData2) << 16, std::memory_order_release);
    }
    bool Connected() const { return FPort && jack_port_connected(FPort) > 0; }

  private:
    static int Process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<TJackMidiSender*>(arg);
        void* buffer = jack_port_get_buffer(self->FPort, n);
        jack_midi_clear_buffer(buffer);
        const uint32_t m = self->FNext.exchange(0, std::memory_order_acq_rel);
        if (m) {
            const jack_midi_data_t bytes[3] = {jack_midi_data_t(m), jack_midi_data_t(m >> 8), jack_midi_data_t(m >> 16)};
            jack_midi_event_write(buffer, 0, bytes, 3);
        }
        return 0;
    }
    jack_client_t* FClient = nullptr;
    jack_port_t* FPort = nullptr;
    std::atomic<uint32_t> FNext{0};
};

} // namespace tarvo::journey
