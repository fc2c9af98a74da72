#pragma once
// A MIDI port of a JACK server's, opened for one of the server's ports: a
// client of its own with one port, connected to that port. An input hands
// each event to its receiver on the client's process thread; an output sends
// what is queued for it in the next cycle.
//
// Closing is the client's close and nothing before it. The client library
// stops the client's notice thread first and only then gives the port back;
// unregistering the port of a live client instead races that thread, which
// walks the client's port list on every latency notice (another client that
// comes or goes at the same moment: a crash now and then).
//
// Threads: opened, sent to and closed from any thread, one at a time; the
// receiver runs on the client's process thread.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/uAudioProbe.h"
#include "platform/devices/uQuietJack.h"
#include "platform/devices/uTimeLimited.h"

namespace tarvo::devices {

// What an input hands on: one event's bytes and the seconds since the one before (0 for the first).
using TJackMidiReceive = void (*)(double delta, std::vector<unsigned char>* message, void* user);

class TJackMidiPort {
  public:
    // An input fed by the server's port other (its full name), or an output
    // feeding it; the own port is named ownName. Null, with the reason in
    // error, when no server answers or it refuses the port or the connection;
    // null with error empty when the server has no port other (any more).
    static std::unique_ptr<TJackMidiPort> Open(bool input, const std::string& other, const std::string& ownName,
                                               TJackMidiReceive receive, void* user, std::string& error) {
        auto s = std::make_shared<TState>();
        s->Receive = receive;
        s->User = user;
        s->Client = OpenQuietJackClient("Tarvo");
        if (!s->Client) {
            error = "no JACK server answers";
            return nullptr;
        }
        std::unique_ptr<TJackMidiPort> port(new TJackMidiPort(s));
        if (!jack_port_by_name(s->Client, other.c_str())) {
            error.clear();
            return nullptr;
        }
        s->Port = jack_port_register(s->Client, ownName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                     input ? JackPortIsInput : JackPortIsOutput, 0);
        if (!s->Port) {
            error = "the server refuses the port " + ownName;
            return nullptr;
        }
        if (!input && !(s->Queue = jack_ringbuffer_create(QueueBytes))) {
            error = "no memory for the port's queue";
            return nullptr;
        }
        if (input) s->Message.reserve(256);
        if (jack_set_process_callback(s->Client, input ? ProcessIn : ProcessOut, s.get()) != 0 ||
            jack_activate(s->Client) != 0) {
            error = "the server does not run the port's client";
            return nullptr;
        }
        const char* own = jack_port_name(s->Port);
        const int connected = input ? jack_connect(s->Client, other.c_str(), own)
                                    : jack_connect(s->Client, own, other.c_str());
        if (connected != 0 && connected != EEXIST) {
            error = "the server does not connect " + std::string(own) + (input ? " from " : " to ") + other;
            return nullptr;
        }
        return port;
    }

    // Closes the client, waiting for it at most ProbeTimeLimitMs: a server
    // that hangs leaves the close behind on a thread that keeps the state.
    ~TJackMidiPort() {
        S->Closing = true;
        RunTimeLimited([s = S] { jack_client_close(s->Client); }, ProbeTimeLimitMs);
    }
    TJackMidiPort(const TJackMidiPort&) = delete;
    TJackMidiPort& operator=(const TJackMidiPort&) = delete;

    // The own port's full name on the server.
    std::string Name() const { return jack_port_name(S->Port); }

    // Queues one message for the next cycle; false when it does not fit.
    // One sender at a time.
    bool Send(const unsigned char* bytes, size_t n) {
        if (!S->Queue || n == 0 || n > UINT32_MAX) return false;
        const uint32_t size = static_cast<uint32_t>(n);
        if (jack_ringbuffer_write_space(S->Queue) < sizeof size + n) return false;
        jack_ringbuffer_write(S->Queue, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(S->Queue, reinterpret_cast<const char*>(bytes), n);
        return true;
    }

  private:
    static constexpr size_t QueueBytes = 64 * 1024;

    struct TState {
        jack_client_t* Client = nullptr;
        jack_port_t* Port = nullptr;
        jack_ringbuffer_t* Queue = nullptr; // an output's messages: length, then bytes
        TJackMidiReceive Receive = nullptr;
        void* User = nullptr;
        std::vector<unsigned char> Message;
        jack_nframes_t LastFrame = 0;
        bool First = true;
        std::atomic<bool> Closing{false};
        ~TState() {
            if (Queue) jack_ringbuffer_free(Queue);
        }
    };

    explicit TJackMidiPort(std::shared_ptr<TState> s) : S(std::move(s)) {}

    static int ProcessIn(jack_nframes_t frames, void* arg) {
        TState& s = *static_cast<TState*>(arg);
        void* buffer = jack_port_get_buffer(s.Port, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        if (count == 0 || !s.Receive) return 0;
        const jack_nframes_t start = jack_last_frame_time(s.Client);
        const double rate = jack_get_sample_rate(s.Client);
        for (uint32_t i = 0; i < count && !s.Closing; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
            const jack_nframes_t at = start + event.time;
            const double delta = s.First || rate <= 0 ? 0.0 : double(at - s.LastFrame) / rate;
            s.First = false;
            s.LastFrame = at;
            s.Message.assign(event.buffer, event.buffer + event.size);
            s.Receive(delta, &s.Message, s.User);
        }
        return 0;
    }

    static int ProcessOut(jack_nframes_t frames, void* arg) {
        TState& s = *static_cast<TState*>(arg);
        void* buffer = jack_port_get_buffer(s.Port, frames);
        jack_midi_clear_buffer(buffer);
        uint32_t size = 0;
        bool wrote = false;
        while (jack_ringbuffer_read_space(s.Queue) >= sizeof size) {
            jack_ringbuffer_peek(s.Queue, reinterpret_cast<char*>(&size), sizeof size);
            if (jack_ringbuffer_read_space(s.Queue) < sizeof size + size) break;
            // A message that does not fit after others waits for the next
            // cycle; one that does not fit an empty buffer never will: dropped.
            const bool fits = size <= jack_midi_max_event_size(buffer);
            if (!fits && wrote) break;
            jack_midi_data_t* place = fits ? jack_midi_event_reserve(buffer, 0, size) : nullptr;
            if (!place && wrote) break;
            jack_ringbuffer_read_advance(s.Queue, sizeof size);
            if (place)
                jack_ringbuffer_read(s.Queue, reinterpret_cast<char*>(place), size);
            else
                jack_ringbuffer_read_advance(s.Queue, size);
            wrote = wrote || place != nullptr;
        }
        return 0;
    }

    std::shared_ptr<TState> S;
};

} // namespace tarvo::devices
