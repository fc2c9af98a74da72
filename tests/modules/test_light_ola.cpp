// OLA's daemon as the live peer of the light engine, on loopback only: our
// ArtDmx and unicast sACN land in its universes, its ArtDmx reaches our
// engine (bound to 127.0.0.2:6454) once our ArtPollReply subscribed it, and a
// sender outside the allow-list is ignored. The test and the daemon run in a
// network namespace of their own: the Art-Net port and the daemon's RPC port
// are theirs whatever else on the machine holds them. Skipped without olad.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "modules/light/uArtNetDMXManager.h"
#include "platform/net/uUdpServer.h"
#include "tests/modules/LightTestSupport.h"
#include "tests/modules/OscTestSupport.h"
#include "tests/support/own_network.h"

namespace tarvo {
namespace {

using testing::OnPath;
using testing::TLightPolicyScope;
using testing::TLightSocket;
using testing::TTool;

// olad with a configuration of its own: Art-Net on 127.0.0.1 with loopback,
// E1.31, every other plugin off. As nobody when we are root (it refuses
// root), in a folder of nobody's own: the test's temporary folder is closed
// to other users, and a daemon that cannot read its configuration runs on
// its defaults.
struct TOlaDaemon {
    std::string Dir;
    std::unique_ptr<TTool> Daemon;
    int ArtNetDevice = -1, E131Device = -1;

    bool Start() {
        std::string tmpl = "/tmp/tarvo-ola-peer-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return false;
        Dir = tmpl;
        const bool root = ::geteuid() == 0;
        const passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
        if (root && !nobody) return false;
        auto own = [&](const std::string& APath) {
            if (nobody && ::chown(APath.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
            return true;
        };
        if (!own(Dir)) return false;
        auto conf = [&](const std::string& AName, const std::string& AText) {
            const std::string f = Dir + "/ola-" + AName + ".conf";
            std::ofstream(f) << AText;
            own(f);
        };
        conf("artnet", "enabled = true\nip = 127.0.0.1\nuse_loopback = true\nalways_broadcast = false\n"
                       "use_limited_broadcast = false\nshort_name = olapeer\n");
        conf("e131", "enabled = true\nip = 127.0.0.1\n");
        for (const char* p :
             {"usbserial", "opendmx",   "dummy",  "espnet",     "shownet", "sandnet",          "osc",
              "pathport",  "kinet",     "usbdmx", "stageprofi", "uartdmx", "ftdidmx",          "spi",
              "gpio",      "dmx4linux", "renard", "milinst",    "karate",  "openpixelcontrol", "nanoleaf"})
            conf(p, "enabled = false\n");
        std::vector<std::string> args = {"olad", "-c", Dir, "--no-http", "--no-register-with-dns-sd",
                                         "-l",   "2"};
        if (root)
            args.insert(args.begin(), {"setpriv", "--reuid=nobody",
                                       "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
        Daemon = std::make_unique<TTool>(args, Dir + "/olad.log");
        for (int k = 0; k < 100; ++k) {
            const std::string info = Run({"ola_dev_info"});
            std::smatch m;
            if (std::regex_search(info, m, std::regex("Device (\\d+): ArtNet")))
                ArtNetDevice = std::stoi(m[1]);
            if (std::regex_search(info, m, std::regex("Device (\\d+): E1.31"))) E131Device = std::stoi(m[1]);
            if (ArtNetDevice > 0 && E131Device > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string Run(std::vector<std::string> AArgs) const {
        TTool t(std::move(AArgs), Dir + "/tool.txt");
        t.Wait();
        return t.Output();
    }
    ~TOlaDaemon() {
        if (Daemon) Daemon->Stop();
        std::error_code ec;
        if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
    }
};

TEST(LightOla, FramesBothWaysWithOlaOnLoopback) {
    if (!OnPath("olad") || !OnPath("ola_patch") || !OnPath("ola_recorder") || !OnPath("ola_streaming_client"))
        GTEST_SKIP() << "OLA missing";
    // Another program of the machine on the Art-Net port of both addresses
    // the test uses (a desk, a visualiser, a second copy of ours).
    testing::TUdpPortHolder desk(6454, {"127.0.0.1", "127.0.0.2"});
    // (Where a program holds them alone already, it binds fewer: the same case.)
    ::testing::Test::RecordProperty("ports_held_outside", desk.Bound());
    // Every olad listens on the same RPC port (its tools know no other) and
    // Art-Net on the same port: this one and the test have a network of their own.
    testing::TOwnNetwork net;
    ASSERT_TRUE(net.Entered()) << net.Error();
    // The daemon's E1.31 wants an interface besides loopback for its multicast.
    ASSERT_TRUE(net.AddInterface("10.177.0.1/24")) << net.Error();
    TLightPolicyScope scope;
    TOlaDaemon ola;
    ASSERT_TRUE(ola.Start()) << test::ReadBytes(ola.Dir + "/olad.log");
    const std::string art = std::to_string(ola.ArtNetDevice), e131 = std::to_string(ola.E131Device);
    // Its universe 1 takes Art-Net universe 1, its universe 2 sACN universe 2;
    // its universe 0 goes out over Art-Net universe 0.
    ola.Run({"ola_patch", "-d", art, "-p", "0", "-i", "-u", "1"});
    ola.Run({"ola_patch", "-d", e131, "-p", "0", "-i", "-u", "2"});
    ola.Run({"ola_patch", "-d", art, "-p", "0", "-u", "0"});

    TLightPolicy& L = LightPolicy;
    L.ArtNetActive = -1;
    L.SACNActive = -1;
    L.SACNInActive = 0;
    L.LightnbPlots = 2;
    L.ArtNetPortIn = 6454;
    L.ArtNetPortOut = 6454;
    L.SACNPortIn = 0;
    L.SACNPortOut = 5568;
    KioskPolicy.ModeNoLight = 0;
    std::atomic<bool> blockOla{false};
    TLightEngineHost h;
    h.PeerAllowed = [&](uint32_t a) { return !(blockOla && a == 0x7F000001u); };
    TuArtNetDMXManager e(std::move(h));
    e.SetBindAddress("127.0.0.2");
    ASSERT_TRUE(e.ActivateArtNet());
    ASSERT_TRUE(e.ActivateSACN());

    auto artnet = std::make_shared<TuArtNetSettings>();
    artnet->sACNsend = false;
    auto sacn = std::make_shared<TuArtNetSettings>();
    sacn->ArtNetsend = false;
    sacn->sACNsend = true;
    TuArtNetDMXPacket a, s;
    a.Create();
    s.Create();
    a.Payload[0] = 11;
    a.Payload[1] = 22;
    a.Payload[2] = 33;
    s.Payload[0] = 44;
    s.Payload[1] = 55;
    {
        TTool rec({"ola_recorder", "--record", ola.Dir + "/rec.txt", "--universes", "1,2"},
                  ola.Dir + "/rec.log");
        for (int k = 0; k < 25; ++k) {
            e.EnqueueDMX(artnet, 0, 0, 1, &a, false, TTARTNETDMX);
            e.EnqueueDMX(sacn, 0, 0, 1, &s, true, TTARTNETDMX);
            e.FlushDMXQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The recorder saves what it saw when told to stop.
        rec.Stop();
    }
    const std::string recorded = test::ReadBytes(ola.Dir + "/rec.txt");
    EXPECT_NE(recorded.find("\n1 11,22,33,0,"), std::string::npos) << recorded.substr(0, 400);
    EXPECT_NE(recorded.find("\n2 44,55,0,"), std::string::npos) << recorded.substr(0, 400);

    // Our reply subscribes 127.0.0.2 to Art-Net universe 0.
    TMArtPollReplyPacket reply;
    BuildArtPollReply(reply, IPAddressToBytes("127.0.0.2"), 6454, "Tarvo", "test");
    TLightSocket us("127.0.0.2");
    for (int k = 0; k < 300 && e.DMXInCount() == 0; ++k) {
        us.SendTo("127.0.0.1", 6454, &reply, sizeof reply);
        ola.Run({"ola_streaming_client", "-u", "0", "-d", "7,8,9"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    TuArtNetDMXPacket in;
    ASSERT_TRUE(e.PopDMXIn(in)) << test::ReadBytes(ola.Dir + "/olad.log");
    EXPECT_EQ(in.GetUniverseNum(), 0);
    EXPECT_EQ(in.Payload[0], 7);
    EXPECT_EQ(in.Payload[2], 9);

    blockOla = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (e.PopDMXIn(in)) {
    }
    for (int k = 0; k < 3; ++k) {
        ola.Run({"ola_streaming_client", "-u", "0", "-d", "1,2,3"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(e.DMXInCount(), 0u);
}

} // namespace
} // namespace tarvo
