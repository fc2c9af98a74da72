// The light-network engine on loopback: the flush rules (coalescing, order,
// routing, protocol switches, universe limits, sACN sequences, a full ring),
// and the input side (allow-list, self-echo, sACN conversion, poll replies,
// the node list).
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "modules/light/uArtNetDMXManager.h"
#include "platform/net/uUdpServer.h"
#include "tests/modules/LightTestSupport.h"
#include "tests/support/child_process.h"

namespace tarvo {
namespace {

using testing::TLightPolicyScope;
using testing::TLightSocket;

uint32_t Addr(const char* AText) {
    uint32_t v = 0;
    ParseIPv4(AText, v);
    return v;
}

TuArtNetDMXPacket Frame(uint8_t AFirst) {
    TuArtNetDMXPacket f;
    f.Create();
    f.Payload[0] = AFirst;
    return f;
}

// Art-Net and sACN on, sending to the given ports, listening on ports of their own (sACN
// input only when asked), the DMX device off.
void SendTo(uint16_t AArtNetPort, uint16_t ASACNPort, bool ASACNIn) {
    TLightPolicy& L = LightPolicy;
    L.ArtNetActive = -1;
    L.SACNActive = -1;
    L.SACNInActive = ASACNIn ? -1 : 0;
    L.LightDMXActive = 0;
    L.ArtNetPortIn = 0;
    L.SACNPortIn = 0;
    L.ArtNetPortOut = AArtNetPort;
    L.SACNPortOut = ASACNPort;
    KioskPolicy.ModeNoLight = 0;
}

// The engine bound to 127.0.0.2, sending to receivers on 127.0.0.1.
class LightEngine : public ::testing::Test {
  protected:
    TLightPolicyScope Scope;
    TLightSocket ArtIn{"127.0.0.1"}, SACNIn{"127.0.0.1", 0};
    std::unique_ptr<TuArtNetDMXManager> E;
    std::mutex LearnedGuard; // both listeners hand frames on
    std::vector<TuArtNetDMXPacket> Learned;
    size_t LearnedCount() {
        std::lock_guard<std::mutex> g(LearnedGuard);
        return Learned.size();
    }
    int NodesChanged = 0;

    void SetUp() override {
        SendTo(ArtIn.port, SACNIn.port, true);
        LightPolicy.LightnbPlots = 2;
        TLightEngineHost h;
        h.PeerAllowed = [](uint32_t a) { return a != Addr("127.0.0.9"); };
        h.DMXIn = [this](const TuArtNetDMXPacket& f, uint32_t from) {
            EXPECT_EQ(from, Addr("127.0.0.3"));
            std::lock_guard<std::mutex> g(LearnedGuard);
            Learned.push_back(f);
        };
        h.NodesChanged = [this] { ++NodesChanged; };
        E = std::make_unique<TuArtNetDMXManager>(std::move(h));
        E->SetBindAddress("127.0.0.2");
        E->SetLocalAddresses({Addr("127.0.0.5")});
        ASSERT_TRUE(E->ActivateArtNet());
        ASSERT_TRUE(E->ActivateSACN());
    }

    static PTuArtNetSettings Settings(bool AArtNet = true, bool ASACN = true,
                                      const std::string& AOverride = "") {
        auto s = std::make_shared<TuArtNetSettings>();
        s->ArtNetsend = AArtNet;
        s->sACNsend = ASACN;
        s->ArtNetIPAddress = "127.0.0.1";
        s->sACNUnicastIPAddress = "127.0.0.1";
        s->ArtNetIPAddressOverrideCommaText = AOverride;
        s->IPAddressesOverrideChanged();
        return s;
    }
};

TEST_F(LightEngine, FlushSendsTheNewestPlotFrameAfterTheDirectTokensInOrder) {
    const PTuArtNetSettings s = Settings(true, false);
    for (int k = 1; k <= 10; ++k) {
        const TuArtNetDMXPacket f = Frame(uint8_t(k));
        ASSERT_TRUE(E->EnqueueDMX(s, 0, 0, k, &f, false, TTARTNETDMX)); // routing of the last enqueue wins
    }
    const TuArtNetDMXPacket d1 = Frame(101), d2 = Frame(102);
    E->EnqueueDMX(s, 0, 0, 3, &d1, true, TTARTNETDMX);
    E->EnqueueDMX(s, 0, 0, 0, nullptr, true, TTARTNETSYNC);
    E->EnqueueDMX(s, 0, 0, 4, &d2, true, TTARTNETDMX);
    E->FlushDMXQueue();
    const auto got = ArtIn.Receive(5, 500);
    ASSERT_EQ(got.size(), 4u);
    TuArtNetDMXPacket r;
    ASSERT_TRUE(ReadArtDmx(got[0].data(), got[0].size(), r));
    EXPECT_EQ(r.Payload[0], 101);
    EXPECT_EQ(r.GetUniverseNum(), 3);
    ASSERT_TRUE(ReadArtDmx(got[1].data(), got[1].size(), r));
    EXPECT_EQ(r.Payload[0], 102);
    ASSERT_TRUE(ReadArtDmx(got[2].data(), got[2].size(), r));
    EXPECT_EQ(r.Payload[0], 10);
    EXPECT_EQ(r.GetUniverseNum(), 10);
    EXPECT_EQ(got[2].size(), 530u);
    // The ArtSync latches every frame of the flush, the plot's included: it comes last.
    EXPECT_EQ(ArtNetOpCode(got[3].data(), got[3].size()), ArtOpSync);
    EXPECT_EQ(got[3].size(), 14u);
    // Nothing left for the next flush.
    E->FlushDMXQueue();
    EXPECT_TRUE(ArtIn.Receive(1, 100).empty());
}

TEST_F(LightEngine, AHandOverKeepsOutTheBytesItsSlotTookLastUnlessForced) {
    const PTuArtNetSettings s = Settings(true, false);
    TuArtNetDMXPacket a = Frame(7), zeroes = Frame(0);
    uint8_t seqA = 0, seqZ = 0, seqOther = 0;
    const auto one = [&](size_t AWant, int AUniverse, uint8_t AFirst, uint8_t ASequence) {
        E->FlushDMXQueue();
        const auto got = ArtIn.Receive(int(AWant) + 1, 200);
        ASSERT_EQ(got.size(), AWant);
        if (!AWant) return;
        TuArtNetDMXPacket r;
        ASSERT_TRUE(ReadArtDmx(got[0].data(), got[0].size(), r));
        EXPECT_EQ(r.GetUniverseNum(), AUniverse);
        EXPECT_EQ(r.Payload[0], AFirst);
        EXPECT_EQ(r.Sequence, ASequence);
    };
    // A slot starts with zeroes: zeroes stay out; a slot out of range and a
    // missing frame are passed over.
    const TPlotFrameOut first[] = {{&s, &a, &seqA, 0, 0, 5},
                                   {&s, &zeroes, &seqZ, 1, 0, 6},
                                   {&s, &zeroes, &seqOther, LightPlotSlots, 0, 7, true},
                                   {&s, nullptr, &seqOther, 2, 0, 8, true}};
    EXPECT_EQ(E->EnqueuePlotFrames(first, 4), 1u);
    EXPECT_EQ(seqA, 1);
    EXPECT_EQ(seqZ, 0);
    EXPECT_EQ(seqOther, 0);
    one(1, 5, 7, 1);
    // The bytes sent already stay out; forced, the zeroes go with the next number.
    const TPlotFrameOut again[] = {{&s, &a, &seqA, 0, 0, 5}, {&s, &zeroes, &seqZ, 1, 0, 6, true}};
    EXPECT_EQ(E->EnqueuePlotFrames(again, 2), 1u);
    one(1, 6, 0, 1);
    // A frame queued on its own counts as the slot's last too.
    const TuArtNetDMXPacket b = Frame(9);
    E->EnqueueDMX(s, 0, 0, 5, &b, false, TTARTNETDMX);
    one(1, 5, 9, 2); // the universe's second frame out
    a.Payload[0] = 9;
    EXPECT_EQ(E->EnqueuePlotFrames(again, 1), 0u);
    one(0, 0, 0, 0);
}

TEST_F(LightEngine, FlushRoutesByProtocolPlotAndUniverse) {
    struct Case {
        const char* what;
        bool artnetOn, sacnOn, plotArtNet, plotSACN;
        int32_t plots, plot, universe;
        size_t artnet, sacn;
    };
    for (const Case c : {
             Case{"both", true, true, true, true, 2, 1, 7, 1, 1},
             Case{"Art-Net only", true, false, true, true, 2, 0, 7, 1, 0},
             Case{"plot's Art-Net off", true, false, false, true, 2, 0, 7, 0, 0},
             Case{"plots in use 25: plot 19 flushed", true, true, true, true, 25, 19, 7, 1, 1},
             Case{"plot beyond the plots in use", true, true, true, true, 2, 2, 7, 0, 0},
             Case{"universe 40000: sACN only", true, true, true, true, 2, 0, 40000, 0, 1},
             Case{"universe 63999: neither", true, true, true, true, 2, 0, 63999, 0, 0},
         }) {
        LightPolicy.ArtNetActive = c.artnetOn ? -1 : 0;
        LightPolicy.SACNActive = c.sacnOn ? -1 : 0;
        LightPolicy.LightnbPlots = c.plots;
        const TuArtNetDMXPacket f = Frame(9);
        E->EnqueueDMX(Settings(c.plotArtNet, c.plotSACN), c.plot, 0, c.universe, &f, false, TTARTNETDMX);
        E->FlushDMXQueue();
        EXPECT_EQ(ArtIn.Receive(2, 150).size(), c.artnet) << c.what;
        const auto sacn = SACNIn.Receive(2, 150);
        ASSERT_EQ(sacn.size(), c.sacn) << c.what;
        if (!sacn.empty()) {
            TSACNData d;
            ASSERT_EQ(CheckSACNPacket(sacn[0].data(), sacn[0].size(), d), E131_ERR_NONE);
            EXPECT_EQ(d.Universe, c.universe + 1) << c.what;
            EXPECT_EQ(d.Slots[0], 9);
        }
        E->FlushDMXQueue(); // a plot beyond the plots in use keeps its frame: drop it
        LightPolicy.LightnbPlots = 20;
        E->FlushDMXQueue();
        ArtIn.Receive(4, 50);
        SACNIn.Receive(4, 50);
    }
    EXPECT_FALSE(E->EnqueueDMX(Settings(), 20, 0, 0, nullptr, false, TTARTNETDMX));
}

TEST_F(LightEngine, PerUniverseAddressesAndSyncToEveryAddress) {
    TLightSocket other("127.0.0.4", ArtIn.port);
    const PTuArtNetSettings s = Settings(true, false, "5=127.0.0.4,x=127.0.0.6,7=127.0.0.4");
    for (int u : {4, 5, 6}) {
        const TuArtNetDMXPacket f = Frame(uint8_t(u));
        E->EnqueueDMX(s, 0, 0, u, &f, true, TTARTNETDMX);
    }
    E->EnqueueDMX(s, 0, 0, 0, nullptr, true, TTARTNETSYNC);
    E->FlushDMXQueue();
    const auto there = other.Receive(3, 300);
    ASSERT_EQ(there.size(), 2u);
    TuArtNetDMXPacket r;
    ASSERT_TRUE(ReadArtDmx(there[0].data(), there[0].size(), r));
    EXPECT_EQ(r.GetUniverseNum(), 5);
    EXPECT_EQ(ArtNetOpCode(there[1].data(), there[1].size()), ArtOpSync);
    const auto here = ArtIn.Receive(4, 300);
    ASSERT_EQ(here.size(), 3u); // universes 4 and 6, then the sync
    EXPECT_EQ(ArtNetOpCode(here[2].data(), here[2].size()), ArtOpSync);
}

TEST_F(LightEngine, SACNSequenceCountsPerUniverseWhoeverQueues) {
    const PTuArtNetSettings s = Settings(false, true);
    const TuArtNetDMXPacket f = Frame(1);
    E->EnqueueDMX(s, 0, 0, 3, &f, true, TTARTNETDMX);
    E->EnqueueDMX(s, 0, 0, 3, &f, true, TTARTNETDMX);
    E->EnqueueDMX(s, 0, 0, 8, &f, true, TTARTNETDMX);
    E->EnqueueDMX(s, 1, 0, 3, &f, false, TTARTNETDMX);
    E->FlushDMXQueue();
    const auto got = SACNIn.Receive(4, 300);
    ASSERT_EQ(got.size(), 4u);
    std::vector<std::pair<int, int>> seen;
    for (const auto& g : got) {
        TSACNData d;
        ASSERT_EQ(CheckSACNPacket(g.data(), g.size(), d), E131_ERR_NONE);
        seen.emplace_back(d.Universe, d.Sequence);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{4, 1}, {4, 2}, {9, 1}, {4, 3}}));
}

TEST_F(LightEngine, AFullDirectRingRefusesAndCounts) {
    const PTuArtNetSettings s = Settings(false, false);
    const TuArtNetDMXPacket f = Frame(1);
    for (size_t k = 0; k < LightQueueSlots; ++k)
        ASSERT_TRUE(E->EnqueueDMX(s, 0, 0, 0, &f, true, TTARTNETDMX));
    EXPECT_FALSE(E->EnqueueDMX(s, 0, 0, 0, &f, true, TTARTNETDMX));
    EXPECT_EQ(E->RefusedTokens(), 1u);
    E->FlushDMXQueue();
    EXPECT_TRUE(E->EnqueueDMX(s, 0, 0, 0, &f, true, TTARTNETDMX));
}

TEST_F(LightEngine, DMXDeviceGetsEveryFlushedFrame) {
    std::vector<std::pair<int32_t, int32_t>> calls;
    TLightEngineHost h;
    h.SendDMXOut = [&](int32_t id, int32_t u, const uint8_t* slots, int32_t n) {
        EXPECT_EQ(n, 512);
        EXPECT_EQ(slots[0], 5);
        calls.emplace_back(id, u);
    };
    TuArtNetDMXManager e(std::move(h));
    LightPolicy.LightDMXActive = -1;
    const TuArtNetDMXPacket f = Frame(5);
    e.EnqueueDMX(Settings(false, false), 1, 2, 0, &f, false, TTARTNETDMX);
    e.EnqueueDMX(Settings(false, false), 0, 3, 6, &f, true, TTARTNETDMX);
    e.FlushDMXQueue();
    // Universe 0 reaches the device as 1.
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{3, 6}, {2, 1}}));
}

// The factory settings: frames to 127.0.0.1, the same port in and out, a
// socket on every interface. Six flushes of Art-Net and sACN frames reach
// neither the input queue nor DMX learn; another sender on loopback does.
TEST_F(LightEngine, OwnFramesOnLoopbackAreNeverInput) {
    E.reset();
    std::atomic<int> learned{0}; // counted on the engine's socket thread
    TLightEngineHost h;
    h.DMXIn = [&](const TuArtNetDMXPacket&, uint32_t) { ++learned; };
    E = std::make_unique<TuArtNetDMXManager>(std::move(h));
    E->SetBindAddress("0.0.0.0");
    E->SetLocalAddresses({Addr("10.9.8.7")});
    ASSERT_TRUE(E->ActivateArtNet());
    ASSERT_TRUE(E->ActivateSACN());
    LightPolicy.ArtNetPortOut = E->ArtNetLocalPort();
    LightPolicy.SACNPortOut = E->SACNLocalPort();
    auto s = std::make_shared<TuArtNetSettings>();
    s->ArtNetsend = s->sACNsend = true;
    TLightSocket witness("127.0.0.1", 0);
    for (int k = 0; k < 6; ++k) {
        const TuArtNetDMXPacket f = Frame(uint8_t(k + 1));
        E->EnqueueDMX(s, 0, 0, 1, &f, false, TTARTNETDMX);
        E->FlushDMXQueue();
    }
    // A frame of another program on loopback, sent last, marks the end.
    TuArtNetDMXPacket other = Frame(200);
    other.SetUniverseNum(9);
    witness.SendTo("127.0.0.1", E->ArtNetLocalPort(), &other, sizeof other);
    for (int k = 0; k < 2000 && E->DMXInCount() == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(E->DMXInCount(), 1u);
    TuArtNetDMXPacket r;
    ASSERT_TRUE(E->PopDMXIn(r));
    EXPECT_EQ(r.Payload[0], 200);
    EXPECT_EQ(learned.load(), 1);
}

// Another port in, set while Art-Net is on, takes effect at once: the listener opens again
// there and hears a desk sending to it.
TEST_F(LightEngine, ANewPortInMovesTheListener) {
    uint16_t free = 0;
    {
        const TLightSocket probe("127.0.0.2");
        free = probe.port;
    }
    ASSERT_NE(free, E->ArtNetLocalPort());
    LightPolicy.ArtNetPortIn = free;
    ASSERT_TRUE(E->ActivateArtNet());
    ASSERT_EQ(E->ArtNetLocalPort(), free);
    const TLightSocket desk("127.0.0.3");
    const TuArtNetDMXPacket f = Frame(42);
    desk.SendTo("127.0.0.2", free, &f, sizeof f);
    for (int k = 0; k < 12000 && LearnedCount() < 1; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(LearnedCount(), 1u);
    {
        std::lock_guard<std::mutex> g(LearnedGuard);
        EXPECT_EQ(Learned[0].Payload[0], 42);
    }
    // The same port again keeps the listener as it is.
    ASSERT_TRUE(E->ActivateArtNet());
    EXPECT_EQ(E->ArtNetLocalPort(), free);
}

TEST_F(LightEngine, InputTakesAllowedSendersOnly) {
    TLightSocket good("127.0.0.3"), blocked("127.0.0.9"), self("127.0.0.5");
    TuArtNetDMXPacket f = Frame(77);
    f.SetUniverseNum(12);
    for (const TLightSocket* s : {&blocked, &self, &good})
        s->SendTo("127.0.0.2", E->ArtNetLocalPort(), &f, sizeof f);
    TSACNPacket p;
    std::array<uint8_t, 512> slots{};
    slots[1] = 66;
    ASSERT_EQ(BuildSACNPacket(p, {}, 257, slots.data(), 1, 100, 512), 0);
    for (const TLightSocket* s : {&blocked, &self, &good})
        s->SendTo("127.0.0.2", E->SACNLocalPort(), p.Bytes.data(), p.Bytes.size());
    for (int k = 0; k < 12000 && LearnedCount() < 2; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(E->DMXInCount(), 2u);
    TuArtNetDMXPacket a, b;
    ASSERT_TRUE(E->PopDMXIn(a));
    ASSERT_TRUE(E->PopDMXIn(b));
    if (a.GetUniverseNum() != 12) std::swap(a, b); // two listeners: either may come first
    EXPECT_EQ(a.GetUniverseNum(), 12);
    EXPECT_EQ(a.Payload[0], 77);
    EXPECT_EQ(b.GetUniverseNum(), 256);
    EXPECT_EQ(b.Payload[1], 66);
    EXPECT_EQ(b.GetSize(), 512);
    EXPECT_EQ(LearnedCount(), 2u);
    EXPECT_FALSE(E->PopDMXIn(a));

    // "nolight": nothing received is processed.
    KioskPolicy.ModeNoLight = -1;
    E->ReadArtNet(reinterpret_cast<const uint8_t*>(&f), sizeof f,
                  TUdpPeer{"127.0.0.3", Addr("127.0.0.3"), 1});
    EXPECT_EQ(E->DMXInCount(), 0u);
}

TEST_F(LightEngine, InputRingDropsItsOldest) {
    const TUdpPeer from{"127.0.0.3", Addr("127.0.0.3"), 6454};
    for (size_t k = 0; k < LightQueueSlots + 3; ++k) {
        TuArtNetDMXPacket f = Frame(0);
        f.SetUniverseNum(int32_t(k));
        E->ReadArtNet(reinterpret_cast<const uint8_t*>(&f), sizeof f, from);
    }
    EXPECT_EQ(E->DMXInCount(), LightQueueSlots);
    TuArtNetDMXPacket f;
    ASSERT_TRUE(E->PopDMXIn(f));
    EXPECT_EQ(f.GetUniverseNum(), 3);
}

TEST_F(LightEngine, PollRepliesFillTheNodeList) {
    const TUdpPeer from{"127.0.0.3", Addr("127.0.0.3"), 6454};
    auto reply = [&](const char* ip, const std::string& name) {
        TMArtPollReplyPacket r;
        BuildArtPollReply(r, IPAddressToBytes(ip), 6454, name, "host");
        E->ReadArtNet(reinterpret_cast<const uint8_t*>(&r), sizeof r, from);
    };
    reply("10.0.0.7", "dim:mer=1");
    reply("10.0.0.7", "again");
    reply("10.0.0.8", "rack");
    EXPECT_EQ(NodesChanged, 3);
    EXPECT_EQ(E->ArtNetDevicesCount(), 2u);
    EXPECT_EQ(E->ArtNetDevicesListToCommaText(), "\"[10.0.0.7] dim-mer-1\",\"[10.0.0.8] rack\"");
    EXPECT_TRUE(E->ArtNetDevicesListIPExists(IPAddressToBytes("10.0.0.8")));
    EXPECT_EQ(E->ArtNetDevicesListGetIP(1), "10.0.0.8");
    EXPECT_EQ(E->ArtNetDevicesListGetIP(-1), "");
    EXPECT_EQ(E->ArtNetDevicesListGetIP(2), "");
    for (int k = 0; k < 1100; ++k)
        reply(("10.1." + std::to_string(k / 256) + "." + std::to_string(k % 256)).c_str(), "n");
    EXPECT_EQ(E->ArtNetDevicesCount(), ArtNetNodesMax);
}

TEST_F(LightEngine, APollGetsOneReplyOnThePortOut) {
    // Replies are broadcast: a receiver on every interface hears them where
    // the machine has a route for broadcast.
    TLightSocket probe("0.0.0.0");
    TLightSocket any("0.0.0.0");
    probe.SendTo("255.255.255.255", any.port, "x", 1);
    if (any.Receive(1, 300).empty()) GTEST_SKIP() << "no broadcast route";
    E.reset();
    TLightEngineHost h;
    E = std::make_unique<TuArtNetDMXManager>(std::move(h));
    E->SetLocalAddresses({Addr("10.9.8.7")});
    E->SetHostName("stage-pc");
    LightPolicy.ArtNetPortOut = any.port;
    ASSERT_TRUE(E->ActivateArtNet());
    TuArtNetSendPollPacket poll;
    poll.Create();
    TLightSocket poller("127.0.0.3");
    poller.SendTo("127.0.0.1", E->ArtNetLocalPort(), &poll, sizeof poll);
    const auto got = any.Receive(2, 500);
    ASSERT_EQ(got.size(), 1u);
    TMArtPollReplyPacket r;
    ASSERT_TRUE(ReadArtPollReply(got[0].data(), got[0].size(), r));
    EXPECT_EQ(got[0].size(), 240u);
    EXPECT_EQ(r.IPAddress[0], 10);
    EXPECT_EQ(r.IPAddress[3], 7);
    EXPECT_EQ(r.PortL | r.PortH << 8, any.port);
    EXPECT_EQ(r.NumPortsL, 1);
    EXPECT_EQ(r.PortTypes[0], 0x80);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.NodeReport)), "Tarvo is ready");
    EXPECT_EQ(r.GetLongName(), "Tarvo stage-pc");
}

// What a listener on every address of a port receives, with the address each datagram was sent to.
struct TAddressedListener {
    TLightSocket S{"0.0.0.0"};
    TAddressedListener() {
        int on = 1;
        ::setsockopt(S.fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Receive(size_t ACount, int AWaitMs) const {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> got;
        while (got.size() < ACount) {
            pollfd p{S.fd, POLLIN, 0};
            if (::poll(&p, 1, AWaitMs) <= 0) break;
            std::vector<uint8_t> b(2048);
            iovec io{b.data(), b.size()};
            alignas(cmsghdr) char control[256];
            msghdr m{};
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(S.fd, &m, 0);
            if (n < 0) break;
            b.resize(size_t(n));
            std::string to;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    char text[INET_ADDRSTRLEN] = {};
                    const auto* info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c));
                    ::inet_ntop(AF_INET, &info->ipi_addr, text, sizeof text);
                    to = text;
                }
            got.emplace_back(to, std::move(b));
        }
        return got;
    }
};

// Bound to a loopback address, the engine broadcasts to loopback's own broadcast address,
// never to the limited broadcast that would leave by the default route; and only when a poll
// was asked for or a plot broadcasts.
TEST_F(LightEngine, BroadcastsGoToTheBoundInterfacesBroadcastAddress) {
    TAddressedListener any;
    LightPolicy.ArtNetPortOut = any.S.port;
    E->FlushDMXQueue();
    EXPECT_TRUE(any.Receive(1, 200).empty()); // nothing asked, nothing sent
    E->SendArtNetPoll();
    auto broadcast = std::make_shared<TuArtNetSettings>(*Settings(true, false));
    broadcast->ArtNetBroadcast = true;
    const PTuArtNetSettings s = broadcast;
    const TuArtNetDMXPacket f = Frame(33);
    E->EnqueueDMX(s, 0, 0, 2, &f, true, TTARTNETDMX);
    E->EnqueueDMX(s, 0, 0, 0, nullptr, true, TTARTNETSYNC);
    E->FlushDMXQueue();
    const auto got = any.Receive(4, 500);
    ASSERT_EQ(got.size(), 3u);
    const uint16_t ops[] = {ArtOpPoll, ArtOpDmx, ArtOpSync};
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].first, "127.255.255.255") << k;
        EXPECT_EQ(ArtNetOpCode(got[k].second.data(), got[k].second.size()), ops[k]) << k;
    }
    // A plot's own broadcast mask is the user's choice and is kept.
    auto masked = std::make_shared<TuArtNetSettings>(*broadcast);
    masked->ArtNetBroadcastMask = "127.0.0.1";
    E->EnqueueDMX(PTuArtNetSettings(masked), 0, 0, 2, &f, true, TTARTNETDMX);
    E->FlushDMXQueue();
    const auto toMask = any.Receive(2, 300);
    ASSERT_EQ(toMask.size(), 1u);
    EXPECT_EQ(toMask[0].first, "127.0.0.1");
}

// ArtDmx numbers count up by one for each frame a universe sends, however many frames were
// queued and replaced between two flushes, and each universe counts on its own.
TEST_F(LightEngine, ArtDmxSequencesCountTheFramesEachUniverseSends) {
    const PTuArtNetSettings s = Settings(true, false);
    uint8_t plotSequence = 0;
    std::vector<std::pair<int, int>> seen; // universe, sequence
    for (int flush = 0; flush < 300; ++flush) {
        // Several blocks a light frame: the plot's slot keeps the newest.
        for (int block = 0; block < 3; ++block) {
            TuArtNetDMXPacket f = Frame(uint8_t(flush * 3 + block));
            const TPlotFrameOut out[] = {{&s, &f, &plotSequence, 0, 0, 4, true}};
            E->EnqueuePlotFrames(out, 1);
        }
        if (flush % 4 == 0) {
            const TuArtNetDMXPacket d = Frame(7);
            E->EnqueueDMX(s, 0, 0, 9, &d, true, TTARTNETDMX);
        }
        E->FlushDMXQueue();
        for (const auto& d : ArtIn.Receive(flush % 4 == 0 ? 2 : 1, 500)) {
            TuArtNetDMXPacket r;
            ASSERT_TRUE(ReadArtDmx(d.data(), d.size(), r));
            seen.emplace_back(r.GetUniverseNum(), r.Sequence);
        }
    }
    std::map<int, int> next;
    size_t frames = 0;
    for (const auto& [u, q] : seen) {
        const int want = (next[u] + 1) % 256;
        EXPECT_EQ(q, want) << "universe " << u << " frame " << frames;
        next[u] = q;
        ++frames;
    }
    EXPECT_EQ(frames, 300u + 75u);
}

// In a network namespace of the test's own, with a second interface beside loopback: an
// engine bound to loopback polls, answers, broadcasts and sends, and that interface sees none
// of it. The test runs itself again inside the namespace.
TEST(LightEngineInterfaces, NothingLeavesByAnInterfaceButTheBoundOne) {
    if (!std::getenv("TARVO_LIGHT_NETNS")) {
        const pid_t probe = test::SpawnTied({"unshare", "-rn", "true"}, "/dev/null");
        int probed = 0;
        if (probe <= 0 || ::waitpid(probe, &probed, 0) != probe || !WIFEXITED(probed) || WEXITSTATUS(probed) != 0)
            GTEST_SKIP() << "this machine gives no network namespace of our own";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.emplace_back("TARVO_LIGHT_NETNS=1");
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const pid_t pid =
            test::SpawnTied({"unshare", "-rn", "--", self, "--gtest_filter=LightEngineInterfaces.*"}, {}, &env);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace of our own here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }
    // Inside: loopback up and a pair of linked interfaces with an address of their own.
    const auto run = [](std::vector<std::string> AArgv) {
        const pid_t p = test::SpawnTied(AArgv);
        int st = 0;
        return p > 0 && ::waitpid(p, &st, 0) == p && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    };
    if (!run({"ip", "link", "set", "lo", "up"})) std::_Exit(77);
    ASSERT_TRUE(run({"ip", "link", "add", "tv0", "type", "veth", "peer", "name", "tv1"}));
    ASSERT_TRUE(run({"ip", "addr", "add", "10.77.0.1/24", "dev", "tv0"}));
    ASSERT_TRUE(run({"ip", "link", "set", "tv0", "up"}));
    ASSERT_TRUE(run({"ip", "link", "set", "tv1", "up"}));
    // Every IPv4 or ARP frame on either end of the pair (the links' own IPv6 chatter aside).
    std::vector<int> captures;
    for (const char* name : {"tv0", "tv1"}) {
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(ETH_P_ALL));
        ASSERT_GE(fd, 0);
        sockaddr_ll a{};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(ETH_P_ALL);
        a.sll_ifindex = int(if_nametoindex(name));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        captures.push_back(fd);
    }
    const auto captured = [&] {
        int n = 0;
        for (int fd : captures) {
            uint8_t b[2048];
            for (ssize_t k; (k = ::recv(fd, b, sizeof b, 0)) > 0;)
                if (k >= 14 && ((b[12] == 0x08 && b[13] == 0x00) || (b[12] == 0x08 && b[13] == 0x06))) ++n;
        }
        return n;
    };
    EXPECT_EQ(captured(), 0);

    TLightPolicyScope scope;
    TLightSocket listener("0.0.0.0");
    SendTo(listener.port, listener.port, false);
    TuArtNetDMXManager e{TLightEngineHost{}};
    e.SetBindAddress("127.0.0.1");
    ASSERT_TRUE(e.ActivateArtNet());
    ASSERT_TRUE(e.ActivateSACN());
    auto s = std::make_shared<TuArtNetSettings>();
    s->ArtNetsend = s->sACNsend = true;
    s->ArtNetBroadcast = true;
    s->sACNNetworkMode = 2; // broadcast
    for (int k = 0; k < 5; ++k) {
        e.SendArtNetPoll();
        const TuArtNetDMXPacket f = Frame(uint8_t(k));
        e.EnqueueDMX(s, 0, 0, k, &f, true, TTARTNETDMX);
        e.EnqueueDMX(s, 0, 0, 0, nullptr, true, TTARTNETSYNC);
        e.FlushDMXQueue();
    }
    // A poll from a peer on loopback is answered, by broadcast too.
    TuArtNetSendPollPacket poll;
    poll.Create();
    poll.TalkToMe = 2; // not the bytes of the engine's own polls, which it takes for its echo
    TLightSocket peer("127.0.0.3");
    peer.SendTo("127.0.0.1", e.ArtNetLocalPort(), &poll, sizeof poll);
    // Everything arrived on loopback: 5 polls, 5 frames by each protocol, 5 syncs, 1 reply.
    EXPECT_EQ(listener.Receive(22, 500).size(), 21u);
    EXPECT_EQ(captured(), 0);
    for (int fd : captures)
        ::close(fd);
}

} // namespace
} // namespace tarvo
