// The MIDI device library: the system's MIDI ports through the ALSA sequencer
// and a running JACK server. The one the setup panel names in the creation's
// option text ("backend=ALSA" or "backend=JACK"; ALSA when none) comes first;
// the other one's ports follow when it is there too. When the chosen one is
// not available the other is taken; with neither, the chosen one is kept
// (without ports until a rescan finds some). The description names the back
// end in use and why it is not the chosen one, and the log says so too (a
// machine without MIDI is no fault to show). Every port found
// when the library is created gets a device id from 1 (inputs and outputs
// counted apart) and a switch; a switched-on input hands what arrives to the
// engine's MIDI callbacks from its own thread (the MIDI library's for the
// sequencer, the process thread of its JACK client for JACK), a switched-on
// output sends what the engine gives the exports.
//
// Parameters, in this order, so that parameter id + 2 is input device id's
// switch: "reset devices", "rescan devices", "MIDI lan" (device 0, the shared
// computers, served by the host), the input switches (saved as "In " + port),
// the output switches ("Out " + port). "reset devices" reopens every
// switched-on port; "rescan devices" looks for the ports again: a port that
// went away is closed, one that came back reopened, and a change of the list
// is told to the setup panel (0xFAB001); ports new since creation get a
// device id when the library is loaded again. The switched-on ports are saved
// by name as the chunk.
#include <RtMidi.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/uAudioProbe.h"
#include "platform/devices/uDeviceLibrary.h"
#include "platform/devices/uJackMidiPort.h"
#include "platform/devices/uQuietAlsa.h"
#include "platform/devices/uQuietJack.h"
#include "platform/devices/uTimeLimited.h"

using namespace tarvo::devices;

namespace {

enum { pReset = 0, pRescan = 1, pLan = 2, pFirstPort = 3 };

class TMidiDevice;

// An open port of either back end; its end closes it.
class TOpenPort {
  public:
    virtual ~TOpenPort() = default;
    virtual void Send(const unsigned char*, size_t) {}
};

// A port of the ALSA sequencer, through the MIDI library.
class TSequencerIn final : public TOpenPort {
  public:
    explicit TSequencerIn(std::unique_ptr<RtMidiIn> in) : In(std::move(in)) {}
    ~TSequencerIn() override {
        try {
            In->closePort();
            In->cancelCallback();
        } catch (const RtMidiError&) {
        }
    }

  private:
    std::unique_ptr<RtMidiIn> In;
};

class TSequencerOut final : public TOpenPort {
  public:
    explicit TSequencerOut(std::unique_ptr<RtMidiOut> out) : Out(std::move(out)) {}
    ~TSequencerOut() override {
        try {
            Out->closePort();
        } catch (const RtMidiError&) {
        }
    }
    void Send(const unsigned char* bytes, size_t n) override {
        try {
            Out->sendMessage(bytes, n);
        } catch (const RtMidiError&) {
        }
    }

  private:
    std::unique_ptr<RtMidiOut> Out;
};

// A port of the JACK server, a client of its own (see TJackMidiPort on why
// not the MIDI library's).
class TJackPort final : public TOpenPort {
  public:
    explicit TJackPort(std::unique_ptr<TJackMidiPort> port) : Port(std::move(port)) {}
    void Send(const unsigned char* bytes, size_t n) override { Port->Send(bytes, n); }

  private:
    std::unique_ptr<TJackMidiPort> Port;
};

// One port of the snapshot with its switch.
struct TPort {
    TMidiDevice* Owner = nullptr;
    RtMidi::Api Api = RtMidi::UNSPECIFIED; // the back end it is a port of
    int32_t DeviceID = 0;                  // from 1
    std::string Name;
    bool Present = true; // found by the last scan
    std::unique_ptr<TOpenPort> In, Out;
    std::mutex Guard; // the output's sender against its opening and closing
};

std::vector<std::string> PortNames(RtMidi& m) {
    std::vector<std::string> v;
    for (unsigned int i = 0; i < m.getPortCount(); ++i)
        v.push_back(m.getPortName(i));
    return v;
}

// The system has an ALSA sequencer to open (a machine without one is no fault).
bool AlsaSequencerOpens() {
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
    snd_seq_close(seq);
    return true;
}

// A JACK server answers a client within the probe's time limit; one that
// answered gets longer to let the client go.
bool JackAnswers() {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const bool inTime = RunTimeLimited(
        [answered](TAnswered& said) {
            jack_client_t* client = OpenQuietJackClient("Tarvo probe");
            if (!client) return;
            *answered = true;
            said();
            TQuietJack quiet;
            jack_client_close(client);
        },
        ProbeTimeLimitMs, 4 * ProbeTimeLimitMs);
    return inTime && *answered;
}

// The input and output ports of a back end, listed on a thread of their own
// within ListTimeLimitMs (a JACK server that stalls would hold the caller for
// good); false with the reason in error (when given) otherwise. A server that
// answered gets longer to list its ports (each listing opens a client of its own).
constexpr int ListTimeLimitMs = 3 * ProbeTimeLimitMs;
bool ListPorts(RtMidi::Api api, std::vector<std::string>& ins, std::vector<std::string>& outs,
               std::string* error) {
    // A JACK server is first asked whether it answers at all: the JACK
    // back end of the MIDI library does not survive a server that does not.
    if (api == RtMidi::UNIX_JACK && !JackAnswers()) {
        if (error) *error = "the JACK server does not answer";
        return false;
    }
    // Asked first: the MIDI library writes its own failure to standard error.
    if (api == RtMidi::LINUX_ALSA && !AlsaSequencerOpens()) {
        if (error) *error = "the ALSA sequencer is not available";
        return false;
    }
    struct TFound {
        std::atomic<bool> Listed{false};
        std::vector<std::string> Ins, Outs;
        std::string Error;
    };
    auto found = std::make_shared<TFound>();
    const bool inTime = RunTimeLimited(
        [found, api] {
            TQuietAlsa quiet;
            try {
                RtMidiIn in(api, "Tarvo");
                RtMidiOut out(api, "Tarvo");
                found->Ins = PortNames(in);
                found->Outs = PortNames(out);
                found->Listed = true;
            } catch (const RtMidiError& e) {
                found->Error = e.getMessage();
            }
        },
        ListTimeLimitMs);
    if (!inTime || !found->Listed) {
        if (error)
            *error = inTime ? found->Error
                            : "the ports were not listed within " + std::to_string(ListTimeLimitMs) + " ms";
        return false;
    }
    ins = found->Ins;
    outs = found->Outs;
    return true;
}

// The MIDI ports of a JACK server that answers within the probe's time limit;
// false when none does (no server, or one that hangs: it is not waited for).
bool JackPorts(std::vector<std::string>& ins, std::vector<std::string>& outs) {
    return ListPorts(RtMidi::UNIX_JACK, ins, outs, nullptr);
}

class TMidiDevice {
  public:
    THostLink Link;
    std::vector<TParamDef> Params;
    std::vector<std::unique_ptr<TPort>> Inputs, Outputs;
    RtMidi::Api Api = RtMidi::UNSPECIFIED;

    explicit TMidiDevice(const std::string& options = {}) {
        const bool jackWanted = ChunkValue(options, "backend") == "JACK";
        const RtMidi::Api wanted = jackWanted ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
        const RtMidi::Api other = jackWanted ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
        std::vector<std::string> ins, outs;
        std::string why;
        if (Available(wanted, ins, outs)) {
            Api = wanted;
        } else if (Available(other, ins, outs)) {
            Api = other;
            why = " instead of " + NameOf(wanted);
            FReport = std::string("MIDI device: ") +
                      (jackWanted ? "no JACK server answers" : "the ALSA sequencer is not available") + ", " +
                      NameOf(other) + " is used instead of " + NameOf(wanted);
        } else {
            Api = wanted;
            why = ", none available";
            FReport = std::string("MIDI device: neither the ALSA sequencer nor a JACK server is available; ") +
                      NameOf(wanted) + " is kept, without ports until a rescan finds some";
        }
        FDescription = (Api == RtMidi::UNIX_JACK ? "MIDI ports of the JACK server"
                                                 : "MIDI ports of the ALSA sequencer") +
                       why;
        Snapshot(ins, Inputs, Api);
        Snapshot(outs, Outputs, Api);
        // The chosen back end is there: the other one's ports follow when it is there too.
        std::vector<std::string> otherIns, otherOuts;
        if (Api == wanted && why.empty() && Available(other, otherIns, otherOuts)) {
            Second = other;
            FDescription += other == RtMidi::UNIX_JACK ? " and of the JACK server" : " and of the ALSA sequencer";
            Snapshot(otherIns, Inputs, other);
            Snapshot(otherOuts, Outputs, other);
        }
        Params = {{ptButton, "reset devices"},
                  {ptButton, "rescan devices"},
                  {ptSwitch, "MIDI lan", 0, 1, 0, "", "In MIDI lan"}};
        for (auto& p : Inputs)
            Params.push_back({ptSwitch, p->Name, 0, 1, 0, "", "In " + p->Name});
        for (auto& p : Outputs)
            Params.push_back({ptSwitch, p->Name, 0, 1, 0, "", "Out " + p->Name});
    }

    ~TMidiDevice() {
        for (auto& p : Inputs)
            CloseIn(*p);
        for (auto& p : Outputs)
            CloseOut(*p);
    }

    void Describe(TSDKModuleInfo& info) const {
        info.Name = "MIDI device";
        info.Description = FDescription.c_str();
        info.ModuleType = mtMIDIDevice;
    }

    std::string BackEnd() const { return NameOf(Api); }
    // The back end listed after the first one; UNSPECIFIED while only one is.
    RtMidi::Api Second = RtMidi::UNSPECIFIED;
    RtMidi::Api Other() const { return Api == RtMidi::UNIX_JACK ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }
    static std::string NameOf(RtMidi::Api api) {
        return api == RtMidi::LINUX_ALSA ? "ALSA" : api == RtMidi::UNIX_JACK ? "JACK" : "none";
    }
    // Why the back end in use is not the chosen one; empty when it is.
    std::string FReport;
    // The back end in use and, when it is not the chosen one, why.
    std::string FDescription;
    int32_t FReportedOpen = 0;

    size_t ParamOf(const TPort& p, bool input) const {
        return pFirstPort + (input ? 0 : Inputs.size()) + static_cast<size_t>(p.DeviceID - 1);
    }

    // Opens or closes the port as its switch says.
    void Apply(TPort& p, bool input) {
        const bool on = Link.Value(ParamOf(p, input)) >= 0.5f && p.Present;
        if (input)
            on ? OpenIn(p) : CloseIn(p);
        else
            on ? OpenOut(p) : CloseOut(p);
    }

    void ParamChanged(intptr_t n) {
        if (n == pReset && Link.Value(pReset) >= 0.5f) Reset();
        if (n == pRescan && Link.Value(pRescan) >= 0.5f) Rescan();
        if (n >= pFirstPort) {
            const size_t k = static_cast<size_t>(n - pFirstPort);
            if (k < Inputs.size())
                Apply(*Inputs[k], true);
            else if (k - Inputs.size() < Outputs.size())
                Apply(*Outputs[k - Inputs.size()], false);
        }
        ReportOpenPorts();
    }

    // Tells the setup panel how many ports are open (the network's input
    // counting as one) whenever that changes: the audio clock keeps every
    // block at its own time while MIDI goes in or out.
    void ReportOpenPorts() {
        int32_t open = Link.Value(pLan) >= 0.5f ? 1 : 0;
        for (auto& p : Inputs)
            open += p->In ? 1 : 0;
        for (auto& p : Outputs)
            open += p->Out ? 1 : 0;
        if (open == FReportedOpen) return;
        FReportedOpen = open;
        Link.Notify(MsgMIDIPortsOpen, open);
    }

    void Reset() {
        for (auto& p : Inputs) {
            CloseIn(*p);
            Apply(*p, true);
        }
        for (auto& p : Outputs) {
            CloseOut(*p);
            Apply(*p, false);
        }
        Link.Log("MIDI device: ports reset");
    }

    void Rescan() {
        bool changed = false;
        std::vector<std::string> ins, outs;
        std::string error;
        if (ListPorts(Api, ins, outs, &error))
            changed = Mark(ins, Inputs, true, Api) | Mark(outs, Outputs, false, Api);
        else
            Link.Error("MIDI device: rescan failed/n" + error);
        // The other back end: its ports that came or went (all of them when it went).
        const RtMidi::Api other = Other();
        ins.clear();
        outs.clear();
        if (!Available(other, ins, outs)) {
            ins.clear();
            outs.clear();
        }
        changed = Mark(ins, Inputs, true, other) | Mark(outs, Outputs, false, other) | changed;
        Link.Log(std::string("MIDI device: rescanned") + (changed ? ", the ports have changed" : ""));
        if (changed) Link.Notify(MsgMIDIDriverChanged, 0);
    }

    void Send(int32_t deviceID, const unsigned char* bytes, size_t n) {
        if (deviceID < 1 || static_cast<size_t>(deviceID) > Outputs.size() || n == 0) return;
        TPort& p = *Outputs[static_cast<size_t>(deviceID - 1)];
        // Never wait for a port being opened or closed on the main thread.
        std::unique_lock<std::mutex> lock(p.Guard, std::try_to_lock);
        if (lock && p.Out) p.Out->Send(bytes, n);
    }

    std::string Chunk() const {
        std::string s = "backend=" + BackEnd() + "\n";
        for (auto& p : Inputs)
            if (Link.Value(ParamOf(*p, true)) >= 0.5f) s += "in=" + p->Name + "\n";
        for (auto& p : Outputs)
            if (Link.Value(ParamOf(*p, false)) >= 0.5f) s += "out=" + p->Name + "\n";
        return s;
    }

    void SetChunk(const std::string& chunk) {
        auto listed = [&](const std::string& key, const std::string& name) {
            return chunk.find(key + "=" + name + "\n") != std::string::npos;
        };
        for (auto& p : Inputs) {
            Link.SetValue(ParamOf(*p, true), listed("in", p->Name) ? 1.0f : 0.0f);
            Apply(*p, true);
        }
        for (auto& p : Outputs) {
            Link.SetValue(ParamOf(*p, false), listed("out", p->Name) ? 1.0f : 0.0f);
            Apply(*p, false);
        }
        ReportOpenPorts();
    }

  private:
    // The ports of a back end that is there: the ALSA sequencer when the
    // system has one, JACK when a server answers in time.
    static bool Available(RtMidi::Api api, std::vector<std::string>& ins, std::vector<std::string>& outs) {
        ins.clear();
        outs.clear();
        if (api == RtMidi::UNIX_JACK) return JackPorts(ins, outs);
        TQuietAlsa quiet;
        // Asked first: the MIDI library writes its own failure to standard error.
        if (!AlsaSequencerOpens()) return false;
        try {
            RtMidiIn in(api, "Tarvo");
            RtMidiOut out(api, "Tarvo");
            ins = PortNames(in);
            outs = PortNames(out);
            return true;
        } catch (const RtMidiError&) {
            ins.clear();
            return false;
        }
    }

    void Snapshot(const std::vector<std::string>& names, std::vector<std::unique_ptr<TPort>>& ports,
                  RtMidi::Api api) {
        for (const std::string& name : names) {
            if (name.find(',') != std::string::npos) continue; // captions travel in comma texts
            // A name is one switch: a port of the same name on the other back end is left out.
            if (std::any_of(ports.begin(), ports.end(), [&](auto& q) { return q->Name == name; })) continue;
            auto p = std::make_unique<TPort>();
            p->Owner = this;
            p->Api = api;
            p->DeviceID = static_cast<int32_t>(ports.size()) + 1;
            p->Name = name;
            ports.push_back(std::move(p));
        }
    }

    // Marks which ports of a back end are still there and follows their
    // switches; true when its list differs.
    bool Mark(const std::vector<std::string>& names, std::vector<std::unique_ptr<TPort>>& ports, bool input,
              RtMidi::Api api) {
        bool changed = false;
        for (auto& p : ports) {
            if (p->Api != api) continue;
            const bool present = std::find(names.begin(), names.end(), p->Name) != names.end();
            changed = changed || present != p->Present;
            p->Present = present;
            Apply(*p, input);
        }
        for (const std::string& name : names)
            changed = changed || (name.find(',') == std::string::npos &&
                                  std::none_of(ports.begin(), ports.end(), [&](auto& p) { return p->Name == name; }));
        return changed;
    }

    static int PortIndex(RtMidi& m, const std::string& name) {
        for (unsigned int i = 0; i < m.getPortCount(); ++i)
            if (m.getPortName(i) == name) return static_cast<int>(i);
        return -1;
    }

    // A JACK port: a client of its own; null when it is not opened (the
    // reason told, unless the server's port is gone).
    std::unique_ptr<TOpenPort> OpenJack(TPort& p, bool input) {
        std::string error;
        auto port = TJackMidiPort::Open(input, p.Name, (input ? "in " : "out ") + std::to_string(p.DeviceID),
                                        &TMidiDevice::Incoming, &p, error);
        if (port) return std::make_unique<TJackPort>(std::move(port));
        if (!error.empty())
            Link.Error(std::string("MIDI device: cannot open ") + (input ? "input " : "output ") + p.Name + "/n" +
                       error);
        return nullptr;
    }

    void OpenIn(TPort& p) {
        if (p.In) return;
        if (p.Api == RtMidi::UNIX_JACK) {
            p.In = OpenJack(p, true);
            return;
        }
        try {
            auto in = std::make_unique<RtMidiIn>(p.Api, "Tarvo");
            const int i = PortIndex(*in, p.Name);
            if (i < 0) return;
            in->ignoreTypes(false, false, false);
            in->setCallback(&TMidiDevice::Incoming, &p);
            in->openPort(static_cast<unsigned int>(i), "in " + std::to_string(p.DeviceID));
            p.In = std::make_unique<TSequencerIn>(std::move(in));
        } catch (const RtMidiError& e) {
            Link.Error("MIDI device: cannot open input " + p.Name + "/n" + e.getMessage());
        }
    }

    void CloseIn(TPort& p) { p.In.reset(); }

    void OpenOut(TPort& p) {
        std::lock_guard<std::mutex> g(p.Guard);
        if (p.Out) return;
        if (p.Api == RtMidi::UNIX_JACK) {
            p.Out = OpenJack(p, false);
            return;
        }
        try {
            auto out = std::make_unique<RtMidiOut>(p.Api, "Tarvo");
            const int i = PortIndex(*out, p.Name);
            if (i < 0) return;
            out->openPort(static_cast<unsigned int>(i), "out " + std::to_string(p.DeviceID));
            p.Out = std::make_unique<TSequencerOut>(std::move(out));
        } catch (const RtMidiError& e) {
            Link.Error("MIDI device: cannot open output " + p.Name + "/n" + e.getMessage());
        }
    }

    void CloseOut(TPort& p) {
        std::lock_guard<std::mutex> g(p.Guard);
        p.Out.reset();
    }

    // The input's thread (the MIDI library's, or the JACK client's process
    // thread): SysEx whole, everything else as one message with
    // the status byte split into message and channel.
    static void Incoming(double delta, std::vector<unsigned char>* message, void* user) {
        TPort& p = *static_cast<TPort*>(user);
        TSDKMasterInfo* host = p.Owner->Link.Host;
        if (!message || message->empty() || !host) return;
        std::vector<unsigned char>& m = *message;
        if (m[0] == 0xF0) {
            if (host->midiSysexDeviceCallback)
                host->midiSysexDeviceCallback(p.DeviceID, delta, m.data(), static_cast<int32_t>(m.size()));
            return;
        }
        const unsigned char status = m[0];
        TSDKMIDI code{};
        code.Msg = status < 0xF0 ? static_cast<uint8_t>(status & 0xF0) : status;
        code.Channel = status < 0xF0 ? static_cast<uint8_t>(status & 0x0F) : 0;
        code.Data1 = m.size() > 1 ? m[1] : 0;
        code.Data2 = m.size() > 2 ? m[2] : 0;
        if (host->midiDeviceCallback) host->midiDeviceCallback(p.DeviceID, delta, code);
    }
};

TMidiDevice* Self(void* m) {
    return static_cast<TMidiDevice*>(m);
}

// Bytes of a message with this status.
size_t MessageLength(uint8_t status) {
    if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    if (status == 0xF2) return 3;
    return 1;
}

void SendCode(TMidiDevice* d, int32_t deviceID, TSDKMIDI code) {
    const uint8_t status =
        code.Msg < 0xF0 ? static_cast<uint8_t>((code.Msg & 0xF0) | (code.Channel & 0x0F)) : code.Msg;
    if (status < 0x80) return;
    const unsigned char bytes[3] = {status, code.Data1, code.Data2};
    d->Send(deviceID, bytes, MessageLength(status));
}

} // namespace

TARVO_DEVICE_LIBRARY_ENTRIES(TMidiDevice)

TSDK_EXPORT void InitModule(void* Module, TSDKMasterInfo*, TSDKModuleInfo*) {
    TMidiDevice* d = Self(Module);
    if (!d->FReport.empty()) d->Link.Log(d->FReport);
    const std::string second = d->Second == RtMidi::UNSPECIFIED ? "" : " and " + TMidiDevice::NameOf(d->Second);
    d->Link.Log("MIDI device: " + d->BackEnd() + second + ", " + std::to_string(d->Inputs.size()) + " inputs, " +
                std::to_string(d->Outputs.size()) + " outputs");
}

TSDK_EXPORT void CallBack(void* Module, TMessage* mess) {
    if (mess->Msg == TSDK_MSG_VALUE_CHANGE) Self(Module)->ParamChanged(mess->WParam);
}

TSDK_EXPORT void MidiSendOut(void* Module, int32_t deviceID, TSDKMIDI Code) {
    SendCode(Self(Module), deviceID, Code);
}

TSDK_EXPORT void MidiSendOutArray(void* Module, int32_t deviceID, TSDKMIDI* ArrayCode, int32_t size) {
    for (int32_t i = 0; ArrayCode && i < size; ++i)
        SendCode(Self(Module), deviceID, ArrayCode[i]);
}

TSDK_EXPORT void MidiSysexSendOut(void* Module, int32_t deviceID, uint8_t* SysEx, int32_t SysExSize) {
    if (SysEx && SysExSize > 0) Self(Module)->Send(deviceID, SysEx, static_cast<size_t>(SysExSize));
}
