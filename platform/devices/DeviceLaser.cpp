// The laser device library: laser outputs with device IDs 0 to 7, each off,
// null (keeps the last frame, for a computer without a laser) or a network
// DAC, streamed by a thread of its own that repeats the last frame. The
// safety rules of uLaserDAC.h hold for every output; the engine keeps the
// library alive through LaserKeepAlive, and LaserEmergencyStop latches a
// stop that blanks every output and reaches the DACs at once.
//
// Parameters per output N: "device N" (off, null, network DAC), "device N
// DAC" (the first DAC that announces itself, or one of the creation's
// "dacs=" option, comma-separated host[:port] texts), "device N max pps" (0:
// no limit of its own) and "device N static beam guard" (on by default).
// DACs announce themselves on UDP 7654; only those of this computer's own
// subnets (or loopback) are taken.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/uDeviceLibrary.h"
#include "platform/devices/uLaserDAC.h"

using namespace tarvo::devices;

namespace {

constexpr int32_t Devices = 8;
constexpr int32_t ParamsPerDevice = 4;
const std::string BackEnds = "off,null,network DAC";

// A DAC's host and port from "host" or "host:port".
void SplitAddress(const std::string& AText, std::string& AHost, uint16_t& APort) {
    const size_t colon = AText.rfind(':');
    AHost = AText.substr(0, colon);
    APort = DACCommandPort;
    if (colon != std::string::npos) {
        const long p = std::strtol(AText.c_str() + colon + 1, nullptr, 10);
        if (p > 0 && p < 65536) APort = uint16_t(p);
    }
}

// Loopback or an address of one of this computer's own IPv4 subnets.
bool IsLocalPeer(in_addr APeer) {
    if ((ntohl(APeer.s_addr) >> 24) == 127) return true;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool ok = false;
    for (ifaddrs* i = list; i && !ok; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t m = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        ok = (a & m) == (APeer.s_addr & m);
    }
    ::freeifaddrs(list);
    return ok;
}

// Listens for the DACs' announcements (36 bytes: MAC, two revisions, buffer
// capacity, maximum point rate, status) on a thread of its own.
class TDACFinder {
  public:
    explicit TDACFinder(uint16_t APort) {
        FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (FFd < 0) return;
        const int one = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(APort);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(FFd);
            FFd = -1;
            return;
        }
        FWake = ::eventfd(0, EFD_CLOEXEC);
        FThread = std::thread([this] { Run(); });
    }
    ~TDACFinder() {
        FStop = true;
        if (FWake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t w = ::write(FWake, &one, sizeof one);
        }
        if (FThread.joinable()) FThread.join();
        if (FFd >= 0) ::close(FFd);
        if (FWake >= 0) ::close(FWake);
    }
    bool First(TDACAnnounce& AOut) const {
        std::lock_guard<std::mutex> g(FLock);
        if (FFound.empty()) return false;
        AOut = FFound.front();
        return true;
    }

  private:
    void Run() {
        uint8_t b[64];
        // Asleep until an announcement or the stop comes; without the stop's
        // descriptor it looks at the stop flag five times a second.
        pollfd p[2] = {{FFd, POLLIN, 0}, {FWake, POLLIN, 0}};
        const nfds_t n = FWake >= 0 ? 2 : 1;
        while (!FStop) {
            if (::poll(p, n, FWake >= 0 ? -1 : 200) <= 0 || p[0].revents == 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(FFd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n != 36 || !IsLocalPeer(from.sin_addr)) continue; // the allow-list before any parsing
            TDACAnnounce d;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            d.Address = text;
            d.Capacity = uint16_t(b[10] | (b[11] << 8));
            d.MaxRate = uint32_t(b[12] | (b[13] << 8) | (b[14] << 16) | (uint32_t(b[15]) << 24));
            std::lock_guard<std::mutex> g(FLock);
            bool known = false;
            for (const TDACAnnounce& k : FFound)
                known = known || k.Address == d.Address;
            if (!known) FFound.push_back(d);
        }
    }
    int FFd = -1;
    int FWake = -1; // written once to stop the thread
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::vector<TDACAnnounce> FFound;
    std::thread FThread;
};

class TLaserDevice {
  public:
    THostLink Link;
    std::vector<TParamDef> Params;
    std::vector<std::string> StaticDACs;
    std::array<TLaserFeed, Devices> Feeds;
    std::array<std::unique_ptr<TLaserDACStream>, Devices> Streams;
    std::mutex StreamsLock; // the streams change on the main thread; the stop reads them anywhere
    std::unique_ptr<TDACFinder> Finder;

    explicit TLaserDevice(const std::string& AOptions) {
        for (const std::string& d : CommaItems(ChunkValue(AOptions, "dacs")))
            if (!d.empty()) StaticDACs.push_back(d);
        std::string dacs = "first found";
        for (const std::string& d : StaticDACs)
            dacs += "," + d;
        for (int32_t k = 0; k < Devices; ++k) {
            const std::string n = "device " + std::to_string(k);
            Params.emplace_back(ptListBox, n, 0, 2, 0, BackEnds);
            Params.emplace_back(ptListBox, n + " DAC", 0, float(StaticDACs.size()), 0, dacs);
            Params.emplace_back(ptDataField, n + " max pps", 0, 100000, 0);
            Params.emplace_back(ptSwitch, n + " static beam guard", 0, 1, 1);
            for (size_t i = Params.size() - ParamsPerDevice; i < Params.size(); ++i)
                Params[i].DontSave = false;
        }
        const std::string discovery = ChunkValue(AOptions, "discovery");
        if (discovery != "off") {
            const long port =
                discovery.empty() ? DACDiscoveryPort : std::strtol(discovery.c_str(), nullptr, 10);
            Finder =
                std::make_unique<TDACFinder>(uint16_t(port > 0 && port < 65536 ? port : DACDiscoveryPort));
        }
    }
    ~TLaserDevice() {
        std::lock_guard<std::mutex> g(StreamsLock);
        for (auto& s : Streams)
            s.reset(); // each goes dark and stops its DAC
    }

    void Describe(TSDKModuleInfo& info) const {
        info.Name = "Laser device";
        info.Description = "Laser outputs: null or network DACs";
        info.ModuleType = mtLaserDevice;
    }
    std::string Chunk() const { return {}; }
    void SetChunk(const std::string&) {}

    size_t P(int32_t k, int32_t i) const { return size_t(k * ParamsPerDevice + i); }

    void Apply(int32_t k) {
        TLaserFeed& feed = Feeds[size_t(k)];
        feed.SetMaxRate(uint32_t(std::max(Link.IntValue(P(k, 2)), 0)));
        feed.SetStaticBeamGuard(Link.Value(P(k, 3)) >= 0.5f);
        const int32_t backEnd = Link.IntValue(P(k, 0));
        const int32_t dac = Link.IntValue(P(k, 1));
        std::unique_ptr<TLaserDACStream> next;
        if (backEnd == 2) {
            TDACAnnounce a;
            std::string host;
            uint16_t port = DACCommandPort;
            if (dac >= 1 && size_t(dac) <= StaticDACs.size()) {
                SplitAddress(StaticDACs[size_t(dac - 1)], host, port);
            } else if (Finder && Finder->First(a)) {
                host = a.Address;
            }
            if (host.empty())
                Link.Error("laser device " + std::to_string(k) + ": no DAC found");
            else
                next = std::make_unique<TLaserDACStream>(feed, host, port, a.MaxRate,
                                                         a.Capacity ? a.Capacity : 1799);
        }
        std::unique_ptr<TLaserDACStream> old;
        {
            std::lock_guard<std::mutex> g(StreamsLock);
            old = std::move(Streams[size_t(k)]);
            Streams[size_t(k)] = std::move(next);
        }
        old.reset();
    }

    void EmergencyStop(bool ALatched) {
        for (TLaserFeed& f : Feeds)
            f.EmergencyStop(ALatched);
        std::lock_guard<std::mutex> g(StreamsLock);
        for (auto& s : Streams)
            if (s) s->Wake();
    }
};

TLaserDevice* Self(void* m) {
    return static_cast<TLaserDevice*>(m);
}

} // namespace

TARVO_DEVICE_LIBRARY_ENTRIES(TLaserDevice)

TSDK_EXPORT void InitModule(void* Module, TSDKMasterInfo*, TSDKModuleInfo*) {
    for (int32_t k = 0; k < Devices; ++k)
        Self(Module)->Apply(k);
}

TSDK_EXPORT void CallBack(void* Module, TMessage* mess) {
    if (mess->Msg == TSDK_MSG_VALUE_CHANGE && mess->WParam >= 0 && mess->WParam < Devices * ParamsPerDevice)
        Self(Module)->Apply(int32_t(mess->WParam / ParamsPerDevice));
}

TSDK_EXPORT void LaserSendOut(void* Module, int32_t deviceID, void* ArrayPoint, int32_t size,
                              int32_t speedPPS) {
    if (deviceID < 0 || deviceID >= Devices || (!ArrayPoint && size > 0)) return;
    Self(Module)->Feeds[size_t(deviceID)].SetFrame(static_cast<const TLaserPoint*>(ArrayPoint), size,
                                                   speedPPS);
}

TSDK_EXPORT void LaserKeepAlive(void* Module) {
    const int64_t now = NowMs();
    for (TLaserFeed& f : Self(Module)->Feeds)
        f.KeepAlive(now);
}

TSDK_EXPORT void LaserEmergencyStop(void* Module, int32_t Latched) {
    Self(Module)->EmergencyStop(Latched != 0);
}
