// The network manager's OSC side: datagrams decoded once and handed to the
// objects named under "/uobject/", the remote panel, the devices and the OSC
// ring; messages of values sent through the OSC queue; liblo's tools as the
// real peer both ways.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "NetworkTestSupport.h"
#include "app/mainform/uNetworkManager.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uOscPackets.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSharedRecords.h"
#include "engine/modules/uTarvoObject.h"
#include "platform/net/uUdpServer.h"
#include "tests/core/OscBytes.h"
#include "tests/modules/OscTestSupport.h"

namespace tarvo::testing {
namespace {

using Bytes = OscBytes;

// Raw datagrams built byte by byte go into a real manager, and the results are read from the lists
// its host callbacks fill, from the OSC input ring and from the controls registered under "mix.".
// Outgoing messages are read back from a local queue that a test puts into NetworkPolicy and takes
// out again. The ring and the policies belong to the whole process, so the fixture clears the ring
// on both sides of a test and the tests that send put back what they replaced. A ring position has
// to be taken before parsing, since reading walks on from it.
Bytes Float(const std::string& AAddress, float V) {
    return OscEncode(AAddress, &V, 1, false);
}

// Each element follows its own byte count, behind a 16-byte head of name and time tag: Float("/a",
// 1) takes 12 bytes, so three such elements make 16 + 3 * 16 = 64. Elements go in as they are,
// which lets a test place a damaged message inside a sound bundle.
Bytes Bundle(std::initializer_list<Bytes> AElements) {
    Bytes b = Cat({Pad("#bundle"), Word(0), Word(1)});
    for (const Bytes& e : AElements)
        b = Cat({b, Word(uint32_t(e.size())), e});
    return b;
}

// The three controls differ in flow type, so the same object address path can be tried on a float,
// a HEXA number and a switch.
class NetworkOsc : public NetworkControlsTest {
  protected:
    void SetUp() override {
        NetworkControlsTest::SetUp();
        Level = TuFader::CreateFloatSlider(Main->backPanel, "level", 0, 0, "", "%.2f");
        Level->SetMinMax(0, 1);
        Code = TuFader::CreateFloatSlider(Main->backPanel, "code", 0, 0, "", "%.0f");
        Code->EVT->FlowType.Value = HEXA;
        On = TuSwitch::CreateSwitch(Main->backPanel, "on", 0, 0);
        Objects = std::make_shared<TuTarvoObject>(nullptr, "", false);
        Objects->AddControl(Level, "mix.level");
        Objects->AddControl(Code, "mix.code");
        Objects->AddControl(On, "mix.on");
        // The callbacks capture this fixture, so the manager must not outlive it; TearDown drops
        // the manager before anything else.
        TNetworkManagerHost h;
        h.CurrentObjects = [this] { return Objects; };
        h.ToRemote = [this](const TTarvoOscMessage& M) { Record(Remote, M); };
        h.ToDevices = [this](const TTarvoOscMessage& M) { Record(Devices, M); };
        h.FlashNetworkOut = [this] { ++Flashes; };
        Manager = std::make_unique<TuNetworkManager>(h);
        OscInRing().Clear();
    }
    void TearDown() override {
        // The order matters: the manager's callbacks hand out Objects, and Objects refers to
        // controls on Main's panel, which belongs to the base class.
        Manager.reset();
        Objects.reset();
        OscInRing().Clear();
        NetworkControlsTest::TearDown();
    }
    void Record(std::vector<TTarvoOscMessage>& AList, const TTarvoOscMessage& M) {
        // The liblo test parses on the server's listener while the test itself waits and reads, so
        // the lists change only under the lock.
        std::lock_guard<std::mutex> g(Guard);
        AList.push_back(M);
    }
    void Parse(const Bytes& P) {
        // The text and the number name the same address, 0x7F000001 being 127.0.0.1. The number
        // and the local port 9000 come back in the decoded message.
        TUdpPeer from{"127.0.0.1", 0x7F000001, 5555};
        Manager->ParseOSCPacket(P.data(), P.size(), from, 9000);
    }
    std::vector<TTarvoOscMessage> RingSince(int32_t& APosition) {
        std::vector<TTarvoOscMessage> out;
        // Messages are copied out, so the result stays valid when the ring is written again.
        OscInRing().Walk(APosition, [&](TTarvoOscMessage& M) { out.push_back(M); });
        return out;
    }

    TuFader* Level = nullptr;
    TuFader* Code = nullptr;
    TuSwitch* On = nullptr;
    std::shared_ptr<TuTarvoObject> Objects;
    std::unique_ptr<TuNetworkManager> Manager;
    std::mutex Guard;
    std::vector<TTarvoOscMessage> Remote, Devices;
    int Flashes = 0;
};

TEST_F(NetworkOsc, MessagesReachTheRemoteTheDevicesAndTheRingWithoutTheTrailingSlash) {
    int32_t at = OscInRing().WritePosition();
    Parse(Float("/mix/level", 0.5f));
    Parse(Float("/mix/level/", 0.25f));
    Parse(Pad("/bare")); // no type tags: for the modules only
    ASSERT_EQ(Remote.size(), 2u);
    EXPECT_EQ(Remote[0].address, "/mix/level");
    EXPECT_EQ(Remote[0].args[0].values, std::vector<float>{0.5f});
    EXPECT_EQ(Remote[1].address, "/mix/level");
    EXPECT_EQ(Remote[1].senderIPValue, 0x7F000001u);
    EXPECT_EQ(Remote[1].localPort, 9000);
    EXPECT_EQ(Devices.size(), 2u);
    // Two of three datagrams count: the one without type tags reaches the ring, but neither this
    // counter nor the remote list.
    EXPECT_EQ(Manager->PacketCounter(), 2u);
    const auto ring = RingSince(at);
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[1].address, "/mix/level");
    EXPECT_EQ(ring[2].address, "/bare");

    // Kiosk "no device": the remote panel still hears it.
    KioskPolicy.ModeNoDevice = LongBoolTrue;
    Parse(Float("/x/y", 1));
    // Put back before the checks, because the policy is process-wide and would otherwise hold for
    // later tests.
    KioskPolicy.ModeNoDevice = 0;
    EXPECT_EQ(Remote.size(), 3u);
    EXPECT_EQ(Devices.size(), 2u);
}

TEST_F(NetworkOsc, ABundleOfThreeFillsThreeSlotsInOrder) {
    int32_t at = OscInRing().WritePosition();
    Parse(Bundle({Float("/a", 1), Float("/b", 2), Float("/c", 3)}));
    const auto ring = RingSince(at);
    ASSERT_EQ(ring.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The order counts from 1 within the bundle, so the first slot holds order 1 and value 1.
        EXPECT_EQ(ring[size_t(i)].bundleOrder, i + 1);
        EXPECT_EQ(ring[size_t(i)].values, std::vector<float>{float(i + 1)});
    }
}

TEST_F(NetworkOsc, ObjectAddressesSetTheirObjectByItsFlowType) {
    Parse(Float("/uobject/mix.on", 0.7f)); // a switch takes the value rounded
    EXPECT_TRUE(On->IsOn());
    Parse(Float("/uobject/mix.level", 0.25f));
    EXPECT_FLOAT_EQ(Level->EVT->GetValue(), 0.25f);
    // The argument's bytes are 00 00 00 FF. Taken as the bits of a float they would be a number
    // near zero, not 255.
    Parse(Cat({Pad("/uobject/mix.code"), Pad(",i"), Word(255)}));
    EXPECT_EQ(Code->EVT->GetCardinalValue(), 255u); // the number, not a float's bits
    // This value has more significant bits than a float can hold exactly, so a conversion to float
    // on the way would change its low bits.
    Parse(Cat({Pad("/uobject/mix.code"), Pad(",r"), Word(0xFF102030u)}));
    EXPECT_EQ(Code->EVT->GetCardinalValue(), 0xFF102030u); // a colour keeps its bits
    // Objects are not remote controls; an unknown one is traced.
    EXPECT_TRUE(Remote.empty());
    // Object messages leave the counter alone as well as the remote list.
    EXPECT_EQ(Manager->PacketCounter(), 0u);
    Parse(Float("/uobject/mix.nothing", 1));
    const auto errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("OBJECT command : [mix.nothing] not found in the workspace"),
              std::string::npos);
}

TEST_F(NetworkOsc, DamagedAndOversizedDatagramsAreCountedAndHandNothingOn) {
    // This takes 12 bytes. The oversized row below starts with it and adds 4988 zeros to reach
    // 5000, so an empty Remote shows that not even its sound beginning was handed on.
    const Bytes good = Float("/ok", 1);
    const Bytes rows[] = {
        Cat({Pad("/x"), Pad(",q"), Word(0)}),        // unknown tag
        Cat({Pad("/x"), Pad(",f"), Bytes{0, 0}}),    // cut short
        Cat({Pad("/x"), Pad(",b"), Word(1u << 30)}), // an array past the end
        Cat({good, Bytes(5000 - good.size(), 0)}),   // longer than one buffer: not decoded
        Bytes{},
    };
    int32_t at = OscInRing().WritePosition();
    for (const Bytes& r : rows)
        Parse(r);
    // One refusal for each row, the empty datagram included.
    EXPECT_EQ(Manager->RefusedPackets(), std::size(rows));
    EXPECT_TRUE(Remote.empty());
    EXPECT_TRUE(RingSince(at).empty());
    // What a bundle held before its damage stays handed on.
    Parse(Bundle({Float("/first", 1), Cat({Pad("/x"), Pad(",q")})}));
    ASSERT_EQ(Remote.size(), 1u);
    EXPECT_EQ(Remote[0].address, "/first");
}

TEST_F(NetworkOsc, ValuesLeaveThroughTheQueueAsFloatsOrRoundedIntegers) {
    TGFlQueue<TOSCPaketToSend> queue(4);
    // The policy holds a bare pointer to a queue on this test's stack, so the former pointer must
    // be back before the test ends.
    TGFlQueue<TOSCPaketToSend>* saved = NetworkPolicy.OSCOutQueue;
    NetworkPolicy.OSCOutQueue = &queue;
    NetworkPolicy.NetworkActive = LongBoolTrue;
    // The count is set by hand to stand for an open server; no socket is opened in this test.
    OscServersOpen() = 1;
    // 2.5 leaves as 2, where rounding halves upwards would give 3.
    EXPECT_TRUE(Manager->SendOscIntValues({2.5f, 7}, "/out/i", "10.0.0.9", 7000, true));
    EXPECT_TRUE(Manager->SendOscFloatValues({0.5f}, "/out/f", "10.0.0.9", 7001, false));
    // 300 floats would make 8 bytes of address, 304 of tags and 1200 of values, 1512 in all. The
    // call is refused, flashes nothing and leaves nothing in the queue.
    EXPECT_FALSE(Manager->SendOscFloatValues(std::vector<float>(300, 1), "/out/f", "10.0.0.9", 7001, false));
    EXPECT_EQ(Flashes, 2);
    TOSCPaketToSend p;
    ASSERT_TRUE(queue.pop(p));
    EXPECT_EQ(p.bytes, Cat({Pad("/out/i"), Pad(",ii"), Word(2), Word(7)}));
    EXPECT_TRUE(p.broadcast);
    EXPECT_EQ(p.DestPort, 7000);
    ASSERT_TRUE(queue.pop(p));
    EXPECT_EQ(p.bytes, Float("/out/f", 0.5f));
    EXPECT_FALSE(queue.pop(p));
    // The queue is still in place here, so the refusal comes from the inactive network alone.
    NetworkPolicy.NetworkActive = 0;
    EXPECT_FALSE(Manager->SendOscFloatValues({0.5f}, "/out/f", "10.0.0.9", 7001, false));
    NetworkPolicy.OSCOutQueue = saved;
    OscServersOpen() = 0;
}

// The setup's translator files rewrite what arrives (but object addresses)
// and what leaves as values.
TEST_F(NetworkOsc, TranslatorFilesRewriteMessagesBothWays) {
    // The process id keeps test runs that go on at the same time from sharing one file.
    const std::string file = "/tmp/tarvo-translator-" + std::to_string(::getpid()) + ".osc-translator";
    {
        std::ofstream(file)
            << "[/track*/volume]\ntarget=/ch*/fader\nmax-source=127\n[/uobject/*]\ntarget=/x*\n";
    }
    const std::string savedIn = NetworkPolicy.OSCInTranslatorFile,
                      savedOut = NetworkPolicy.OSCOutTranslatorFile;
    // The paths come before the loads, which take their file from the policy. One file serves both
    // directions: incoming goes from source to target, outgoing from target to source.
    NetworkPolicy.OSCInTranslatorFile = NetworkPolicy.OSCOutTranslatorFile = file;
    Manager->LoadOscTranslator(true);
    Manager->LoadOscTranslator(false);
    // The star carries the 3 across, and max-source scales the value: 63.5 / 127 = 0.5.
    Parse(Float("/track3/volume", 63.5f));
    ASSERT_EQ(Remote.size(), 1u);
    EXPECT_EQ(Remote[0].address, "/ch3/fader");
    EXPECT_FLOAT_EQ(Remote[0].args[0].values[0], 0.5f);
    Parse(Float("/uobject/mix.level", 0.25f));
    EXPECT_FLOAT_EQ(Level->EVT->GetValue(), 0.25f);

    TGFlQueue<TOSCPaketToSend> queue(4);
    TGFlQueue<TOSCPaketToSend>* saved = NetworkPolicy.OSCOutQueue;
    NetworkPolicy.OSCOutQueue = &queue;
    NetworkPolicy.NetworkActive = LongBoolTrue;
    OscServersOpen() = 1;
    // The same rule backwards: "/ch9/fader" becomes "/track9/volume" and 0.5 * 127 = 63.5.
    EXPECT_TRUE(Manager->SendOscFloatValues({0.5f}, "/ch9/fader", "10.0.0.9", 7001, false));
    TOSCPaketToSend p;
    ASSERT_TRUE(queue.pop(p));
    EXPECT_EQ(p.bytes, Float("/track9/volume", 63.5f));
    NetworkPolicy.NetworkActive = 0;
    NetworkPolicy.OSCOutQueue = saved;
    OscServersOpen() = 0;
    NetworkPolicy.OSCInTranslatorFile = savedIn;
    NetworkPolicy.OSCOutTranslatorFile = savedOut;
    Manager->LoadOscTranslator(true);
    Manager->LoadOscTranslator(false);
    std::filesystem::remove(file);
}

TEST_F(NetworkOsc, LibloToolsDriveObjectsAndReadWhatIsSent) {
    if (access("/usr/bin/oscsend", X_OK) != 0 || access("/usr/bin/oscdump", X_OK) != 0)
        GTEST_SKIP() << "liblo-tools missing";
    const std::string dir = tarvo::test::MakeTempFolder("tarvo-netosc");
    // A listener on loopback hands what it receives to the manager, as the main form's servers do.
    TUdpServer in(OscPacketSize);
    in.OnRead = [this](const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t local) {
        Manager->ParseOSCPacket(d, n, from, local);
    };
    std::string error;
    // Port 0 lets the system choose a free port, which is known only once the socket is open.
    ASSERT_TRUE(in.Open("127.0.0.1", 0, error)) << error;
    const std::string port = std::to_string(in.LocalPort());
    int32_t at = OscInRing().WritePosition();
    // Waiting for each tool to end before the next starts keeps the datagrams in order; the checks
    // below rely on the MIDI message being Remote[0].
    TTool({"oscsend", "localhost", port, "/uobject/mix.level", "f", "0.75"}, dir + "/1.txt").Wait();
    TTool({"oscsend", "localhost", port, "/uobject/mix.on", "T"}, dir + "/2.txt").Wait();
    TTool({"oscsend", "localhost", port, "/midi/in", "m", "00914064"}, dir + "/3.txt").Wait();
    // Messages of one time tag leave oscsendfile as one bundle.
    {
        std::FILE* f = std::fopen((dir + "/bundle.txt").c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("00000000.00000001 /b/one i 1\n00000000.00000001 /b/two s word\n", f);
        std::fclose(f);
    }
    TTool({"oscsendfile", "localhost", port, dir + "/bundle.txt"}, dir + "/4.txt").Wait();
    // Five messages are sent, but the two object messages never enter Remote. The third entry is
    // the bundle's last message, so by then the earlier ones have been handled.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(Guard);
        return Remote.size() >= 3;
    })) << Remote.size();
    EXPECT_FLOAT_EQ(Level->EVT->GetValue(), 0.75f);
    EXPECT_TRUE(On->IsOn());
    {
        std::lock_guard<std::mutex> g(Guard);
        // The four MIDI bytes travel in the bits of a float, so they are copied bit for bit; a
        // numeric conversion would destroy them. Status 0x91 has channel nibble 1, which counts as
        // channel 2.
        const TMIDI m = std::bit_cast<TMIDI>(Remote[0].args[0].values[0]);
        EXPECT_EQ(m.Msg, 0x91);
        EXPECT_EQ(m.Channel, 2);
        EXPECT_EQ(m.Data1, 0x40);
        EXPECT_EQ(Remote[1].address, "/b/one");
        EXPECT_EQ(Remote[1].bundleOrder, 1);
        EXPECT_EQ(Remote[2].args[0].text, "word");
        EXPECT_EQ(Remote[2].bundleOrder, 2);
    }
    // Unlike Remote, the ring takes the object messages too: two objects, one MIDI and two from
    // the bundle.
    EXPECT_EQ(RingSince(at).size(), 5u);
    in.Close();

    // What the manager queues, sent as the OSC send thread sends it, reads back in oscdump.
    TGFlQueue<TOSCPaketToSend> queue(4);
    TGFlQueue<TOSCPaketToSend>* saved = NetworkPolicy.OSCOutQueue;
    NetworkPolicy.OSCOutQueue = &queue;
    NetworkPolicy.NetworkActive = LongBoolTrue;
    OscServersOpen() = 1;
    int fd = -1;
    const uint16_t dumpPort = FreePort(fd);
    // The port is given up just before oscdump starts, so that the tool can bind it.
    close(fd);
    TTool dump({"oscdump", "-L", std::to_string(dumpPort)}, dir + "/dump.txt");
    ASSERT_TRUE(Manager->SendOscIntValues({2.5f, -3}, "/tarvo/ints", "127.0.0.1", dumpPort, false));
    ASSERT_TRUE(Manager->SendOscFloatValues({0.5f}, "/tarvo/float", "127.0.0.1", dumpPort, false));
    TOSCPaketToSend a, b;
    ASSERT_TRUE(queue.pop(a));
    ASSERT_TRUE(queue.pop(b));
    NetworkPolicy.OSCOutQueue = saved;
    NetworkPolicy.NetworkActive = 0;
    OscServersOpen() = 0;
    // Both messages share one datagram, so once the float is shown the integers have arrived as
    // well.
    const Bytes both = Bundle({a.bytes, b.bytes});
    SendUntilShown(dump, both, dumpPort, "/tarvo/float");
    const std::string out = dump.Output();
    EXPECT_NE(out.find("/tarvo/ints ii 2 -3"), std::string::npos) << out;
    EXPECT_NE(out.find("/tarvo/float f 0.5"), std::string::npos) << out;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tarvo::testing
