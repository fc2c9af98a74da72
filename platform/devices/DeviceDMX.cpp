// The DMX device library: up to four DMX outputs, numbered 1 to 4 as the
// plots' "DMX USB device" numbers, each off, null (keeps the last frame of
// each universe, for a computer without an interface) or a USB DMX interface
// on a serial device: a "DMX USB Pro" widget or an "Open DMX" interface.
// Every output has a writer thread of its own, so a stalled interface never
// holds up the light engine's flush; the newest frame wins.
//
// Parameters per output N: "output N" (off, null, DMX USB Pro, Open DMX) and
// "output N port" (the serial devices found when the library was created:
// /dev/ttyUSB*, /dev/ttyACM*, and those of the creation's "ports=" option,
// comma separated). The chosen ports are saved by name as the chunk.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/uDMXSerial.h"
#include "platform/devices/uDeviceLibrary.h"

using namespace tarvo::devices;

namespace {

constexpr int32_t Outputs = 4;
const std::string BackEnds = "off,null,DMX USB Pro,Open DMX";

std::vector<std::string> FindPorts(const std::string& AExtra) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("ttyUSB", 0) == 0 || n.rfind("ttyACM", 0) == 0) found.push_back(e.path().string());
    }
    std::sort(found.begin(), found.end());
    for (const std::string& p : CommaItems(AExtra))
        if (!p.empty()) found.push_back(p);
    return found;
}

std::string Joined(const std::vector<std::string>& AItems) {
    std::string s;
    for (const std::string& i : AItems)
        s += (s.empty() ? "" : ",") + i;
    return s.empty() ? std::string("none") : s;
}

struct TOutput {
    int32_t BackEnd = 0; // index into BackEnds
    std::string Port;
    TDMXSerialPort Serial;
    std::mutex NullGuard;
    std::map<int32_t, std::vector<uint8_t>> LastFrames; // the null back end's
};

class TDMXDevice {
  public:
    THostLink Link;
    std::vector<std::string> Ports;
    std::vector<TParamDef> Params;
    std::array<TOutput, Outputs> Out;

    explicit TDMXDevice(const std::string& AOptions) : Ports(FindPorts(ChunkValue(AOptions, "ports"))) {
        for (int32_t k = 1; k <= Outputs; ++k) {
            Params.emplace_back(ptListBox, "output " + std::to_string(k), 0, 3, 0, BackEnds);
            Params.back().DontSave = false;
            Params.emplace_back(ptListBox, "output " + std::to_string(k) + " port", 0,
                                float(std::max<size_t>(Ports.size(), 1) - 1), 0, Joined(Ports));
        }
    }

    void Describe(TSDKModuleInfo& info) const {
        info.Name = "DMX USB device";
        info.Description = "DMX outputs on USB DMX interfaces";
        info.ModuleType = mtDMXDevice;
    }

    std::string Chunk() const {
        std::string s;
        for (int32_t k = 0; k < Outputs; ++k)
            s += "port" + std::to_string(k + 1) + "=" + Out[size_t(k)].Port + "\n";
        return s;
    }
    // The ports by name: the list's order may differ from the last run.
    void SetChunk(const std::string& AText) {
        for (int32_t k = 0; k < Outputs; ++k) {
            const std::string p = ChunkValue(AText, "port" + std::to_string(k + 1));
            const auto it = std::find(Ports.begin(), Ports.end(), p);
            if (it != Ports.end()) Link.SetValue(size_t(2 * k + 1), float(it - Ports.begin()));
        }
    }

    // Opens output k after its two parameters.
    void Apply(int32_t k) {
        TOutput& o = Out[size_t(k)];
        const int32_t backEnd = std::clamp(Link.IntValue(size_t(2 * k)), 0, 3);
        const int32_t port = Link.IntValue(size_t(2 * k + 1));
        const std::string path =
            port >= 0 && size_t(port) < Ports.size() ? Ports[size_t(port)] : std::string();
        o.Serial.Close();
        o.BackEnd = backEnd;
        o.Port = path;
        if (backEnd < 2) return;
        std::string error;
        if (path.empty() ||
            !o.Serial.Open(path, backEnd == 2 ? TDMXBackEnd::UsbPro : TDMXBackEnd::OpenDmx, error))
            Link.Error("DMX device output " + std::to_string(k + 1) + ": " +
                       (path.empty() ? "no port" : error));
    }

    void Send(int32_t ANumID, const uint8_t* ASlots, int32_t ALen, int32_t AUniverse) {
        if (ANumID < 1 || ANumID > Outputs || !ASlots || ALen <= 0) return;
        TOutput& o = Out[size_t(ANumID - 1)];
        if (o.BackEnd == 1) {
            std::lock_guard<std::mutex> g(o.NullGuard);
            o.LastFrames[AUniverse].assign(ASlots, ASlots + std::min(ALen, 512));
        } else if (o.BackEnd >= 2) {
            o.Serial.Send(ASlots, size_t(ALen));
        }
    }
};

TDMXDevice* Self(void* m) {
    return static_cast<TDMXDevice*>(m);
}

} // namespace

TARVO_DEVICE_LIBRARY_ENTRIES(TDMXDevice)

TSDK_EXPORT void InitModule(void* Module, TSDKMasterInfo*, TSDKModuleInfo*) {
    TDMXDevice* d = Self(Module);
    d->Link.Log("DMX device: " + std::to_string(d->Ports.size()) + " serial ports");
    for (int32_t k = 0; k < Outputs; ++k)
        d->Apply(k);
}

TSDK_EXPORT void CallBack(void* Module, TMessage* mess) {
    if (mess->Msg == TSDK_MSG_VALUE_CHANGE && mess->WParam >= 0 && mess->WParam < 2 * Outputs)
        Self(Module)->Apply(int32_t(mess->WParam / 2));
}

TSDK_EXPORT void DMXSendOut(void* Module, int32_t numID, void* ByteArray, int32_t len, int32_t UniverseNum) {
    Self(Module)->Send(numID, static_cast<const uint8_t*>(ByteArray), len, UniverseNum);
}
