// The Art-Net and sACN packets: byte layouts, the bounded readers, the sACN
// checker's order, universe and address conversions, and tshark's dissectors
// as the peer that reads what we build.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/model/uLightPackets.h"
#include "tests/modules/LightTestSupport.h"
#include "tests/modules/OscTestSupport.h"

namespace tarvo {
namespace {

using testing::OnPath;
using testing::WritePcap;

// Copies the packet's memory as it stands, so padding between fields would show up as a mismatch
// in the layout tests.
template <class P> std::vector<uint8_t> Bytes(const P& APacket) {
    const auto* b = reinterpret_cast<const uint8_t*>(&APacket);
    return {b, b + sizeof APacket};
}

TEST(LightPackets, ArtNetRecordsAreByteExact) {
    const std::vector<uint8_t> head = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
    TuArtNetSendPollPacket poll;
    poll.Create();
    std::vector<uint8_t> want = head;
    // After the eight id bytes comes the opcode, low byte first (0x2000 is 00 20), then the
    // protocol version 14, high byte first.
    want.insert(want.end(), {0x00, 0x20, 0, 14, 7, 0});
    EXPECT_EQ(Bytes(poll), want);
    TArtNetSyncPacket sync;
    sync.Create();
    want = head;
    want.insert(want.end(), {0x00, 0x52, 0, 14, 0, 0});
    EXPECT_EQ(Bytes(sync), want);

    TuArtNetDMXPacket dmx;
    dmx.Create();
    // 258 is 0x0102, and its two bytes differ so that a swap shows: the universe is stored low
    // byte first (2, 1), while the length behind it is high byte first (2, 0 for 512).
    dmx.SetUniverseNum(258);
    const std::vector<uint8_t> b = Bytes(dmx);
    want = head;
    want.insert(want.end(), {0x00, 0x50, 0, 14, 0, 0, 2, 1, 2, 0});
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 18), want);
    EXPECT_EQ(dmx.GetUniverseNum(), 258);
    EXPECT_EQ(dmx.GetSize(), 512);

    TMArtPollReplyPacket r;
    BuildArtPollReply(r, IPAddressToBytes("10.1.2.3"), 0x1936, "Tarvo", "stage-pc");
    const std::vector<uint8_t> rb = Bytes(r);
    // The address keeps its written order, but the port goes low byte first: 0x1936 becomes 36 19.
    EXPECT_EQ(std::vector<uint8_t>(rb.begin() + 8, rb.begin() + 16),
              (std::vector<uint8_t>{0x00, 0x21, 10, 1, 2, 3, 0x36, 0x19}));
    EXPECT_EQ(rb[22], 7);
    // These texts are read up to a zero byte. The fields start at 26, 44 and 108, so the short
    // name has 18 bytes and the long name 64.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rb[26])), "Tarvo");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rb[44])), "Tarvo stage-pc");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rb[108])), "Tarvo is ready");
    EXPECT_EQ(rb[172], 0);
    EXPECT_EQ(rb[173], 1);
    EXPECT_EQ(rb[174], 0x80);
    EXPECT_TRUE(std::all_of(rb.begin() + 175, rb.end(), [](uint8_t c) { return c == 0; }));
    // A short name as wide as its field fills it without a zero byte.
    BuildArtPollReply(r, 0, 6454, std::string(18, 'N'), "h");
    // With 18 letters there is no terminator inside the field, so the getter has to stop at the
    // field's width. The long name is wider and goes on with a space and the host.
    EXPECT_EQ(r.GetShortName(), std::string(18, 'N'));
    EXPECT_EQ(r.LongName[18], ' ');
}

TEST(LightPackets, ReadersTakeOnlyWhatArrived) {
    TuArtNetDMXPacket out;
    TuArtNetDMXPacket f;
    f.Create();
    f.SetUniverseNum(7);
    for (size_t i = 0; i < DMXSlots; ++i)
        f.Payload[i] = uint8_t(i + 1);
    std::vector<uint8_t> b = Bytes(f);
    // declared length, received bytes -> frame length
    struct Case {
        int declared;
        size_t received;
        int size;
    };
    // The frame length is the smallest of the declared length, the bytes behind the 18-byte header
    // and 512. For {512, 22} that is 22 - 18 = 4; for {600, 530} it is 512. A bare header is a
    // valid frame of length 0.
    for (const Case c : {Case{512, 530, 512}, Case{24, 530, 24}, Case{512, 22, 4}, Case{3, 21, 3},
                         Case{0, 18, 0}, Case{600, 530, 512}}) {
        std::vector<uint8_t> d(b.begin(), b.begin() + ptrdiff_t(c.received));
        d[16] = uint8_t(c.declared >> 8);
        d[17] = uint8_t(c.declared & 0xFF);
        // Filled with a non-zero pattern so that slots the reader leaves untouched would show:
        // everything past the frame length must come out as 0.
        std::memset(&out, 0xEE, sizeof out);
        ASSERT_TRUE(ReadArtDmx(d.data(), d.size(), out)) << c.declared << "/" << c.received;
        EXPECT_EQ(out.GetSize(), c.size);
        EXPECT_EQ(out.GetUniverseNum(), 7);
        for (size_t i = 0; i < DMXSlots; ++i)
            ASSERT_EQ(out.Payload[i], i < size_t(c.size) ? uint8_t(i + 1) : 0) << i;
    }
    // One byte short of the header.
    EXPECT_FALSE(ReadArtDmx(b.data(), 17, out));
    b[8] = 0x01; // another opcode
    EXPECT_FALSE(ReadArtDmx(b.data(), b.size(), out));
    EXPECT_EQ(ArtNetOpCode(b.data(), b.size()), 0);
    // The opcode is put back first, so the damaged id is the only reason for the 0.
    b[8] = 0x00;
    b[7] = 'x';
    EXPECT_EQ(ArtNetOpCode(b.data(), b.size()), 0);

    TMArtPollReplyPacket r;
    BuildArtPollReply(r, IPAddressToBytes("2.3.4.5"), 6454, "node", "x");
    const std::vector<uint8_t> rb = Bytes(r);
    TMArtPollReplyPacket got;
    // The name starts at 26, so 30 bytes end right after its fourth letter and bring no terminator
    // with them.
    ASSERT_TRUE(ReadArtPollReply(rb.data(), 30, got));
    EXPECT_EQ(got.IPAddress[3], 5);
    EXPECT_EQ(got.GetShortName(), "node"); // cut inside the name
    // The address occupies offsets 10 to 13, so 13 bytes lack its last octet.
    EXPECT_FALSE(ReadArtPollReply(rb.data(), 13, got));
}

// Sixteen different bytes, A0 to AF, so a shifted or reordered copy shows; the tshark test looks
// for the same sequence.
TSACNCid TestCid() {
    TSACNCid c;
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = uint8_t(0xA0 + i);
    return c;
}

TEST(LightPackets, SACNBuildAndCheck) {
    std::array<uint8_t, 512> slots{};
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = uint8_t(255 - i);
    TSACNPacket p;
    p.Bytes.fill(0x5A);
    // Values just outside the accepted ranges: universe 0 and 64000, slot counts 0 and 513. A
    // refused build returns -1 and must leave the packet as it was, which the 0x5A fill reveals.
    for (auto [u, n] : {std::pair<int, int>{0, 512}, {64000, 512}, {1, 0}, {1, 513}}) {
        EXPECT_EQ(BuildSACNPacket(p, TestCid(), uint16_t(u), slots.data(), 1, 100, uint16_t(n)), -1);
        EXPECT_TRUE(std::all_of(p.Bytes.begin(), p.Bytes.end(), [](uint8_t c) { return c == 0x5A; }));
    }
    ASSERT_EQ(BuildSACNPacket(p, TestCid(), 1, slots.data(), 9, 150, 512), 0);
    const auto& b = p.Bytes;
    // Reads a two-byte field, high byte first, as sACN stores them.
    auto w = [&](size_t at) { return b[at] << 8 | b[at + 1]; };
    EXPECT_EQ(w(0), 0x0010);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "ASC-E1.17");
    EXPECT_EQ(w(16), 0x726E);
    EXPECT_EQ(w(38), 0x7258);
    EXPECT_EQ(w(115), 0x720B);
    // The count includes the start code at 125, hence 512 + 1. The slots follow from 126, so the
    // last one is at 126 + 511 = 637, where 255 - 511 wraps to 0.
    EXPECT_EQ(w(123), 513);
    EXPECT_EQ(b[22], 0xA0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[44])), "pendrakovist-tarvo");
    EXPECT_EQ(b[108], 150);
    EXPECT_EQ(b[111], 9);
    EXPECT_EQ(w(113), 1);
    EXPECT_EQ(b[126], 255);
    EXPECT_EQ(b[637], 0);

    TSACNData d;
    const std::vector<uint8_t> good(b.begin(), b.end());
    ASSERT_EQ(CheckSACNPacket(good.data(), good.size(), d), E131_ERR_NONE);
    EXPECT_EQ(d.SlotCount, 512);
    EXPECT_EQ(d.Universe, 1);
    EXPECT_EQ(d.Slots, slots);
    EXPECT_EQ(good, std::vector<uint8_t>(b.begin(), b.end())); // the checker never rewrites

    // one fault each (offset, value) -> the error; in table order
    struct Fault {
        size_t at;
        uint8_t value;
        Te131_error error;
    };
    for (const Fault f : {Fault{1, 0x11, E131_ERR_PREAMBLE_SIZE}, Fault{3, 1, E131_ERR_POSTAMBLE_SIZE},
                          Fault{6, 'X', E131_ERR_ACN_PID}, Fault{21, 5, E131_ERR_VECTOR_ROOT},
                          Fault{43, 3, E131_ERR_VECTOR_FRAME}, Fault{117, 1, E131_ERR_VECTOR_DMP},
                          Fault{118, 0xA2, E131_ERR_TYPE_DMP}, Fault{120, 1, E131_ERR_FIRST_ADDR_DMP},
                          Fault{122, 2, E131_ERR_ADDR_INC_DMP}}) {
        // Each case starts again from the good packet, so a single byte is wrong at a time.
        std::vector<uint8_t> bad = good;
        bad[f.at] = f.value;
        EXPECT_EQ(CheckSACNPacket(bad.data(), bad.size(), d), f.error) << f.at;
    }
    std::vector<uint8_t> two = good;
    // With two faults the earlier check decides: the postamble is reported, not the root vector.
    two[3] = 1;
    two[21] = 5;
    EXPECT_EQ(CheckSACNPacket(two.data(), two.size(), d), E131_ERR_POSTAMBLE_SIZE);
    EXPECT_EQ(CheckSACNPacket(nullptr, 638, d), E131_ERR_NULLPTR);
    // 125 bytes end just before the start code.
    EXPECT_EQ(CheckSACNPacket(good.data(), 125, d), E131_ERR_LENGTH);
}

TEST(LightPackets, SACNToFrameUniversesAndShortPackets) {
    std::array<uint8_t, 512> slots{};
    slots.fill(200);
    TSACNPacket p;
    TSACNData d;
    TuArtNetDMXPacket f;
    // sACN universes count from 1 and Art-Net ones from 0, so the conversion subtracts one; 256 to
    // 255 and 257 to 256 cover the step into the high byte.
    for (auto [s, u] : {std::pair<int, int>{1, 0}, {256, 255}, {257, 256}}) {
        ASSERT_EQ(BuildSACNPacket(p, TestCid(), uint16_t(s), slots.data(), 1, 100, 512), 0);
        ASSERT_EQ(CheckSACNPacket(p.Bytes.data(), p.Bytes.size(), d), E131_ERR_NONE);
        f.Create();
        SACNPacketToArtNetPacket(d, f);
        EXPECT_EQ(f.GetUniverseNum(), u);
    }
    // 24 slots with a start code that is not 0, sent as 150 bytes.
    ASSERT_EQ(BuildSACNPacket(p, TestCid(), 3, slots.data(), 1, 100, 24), 0);
    p.Bytes[125] = 0xCC;
    ASSERT_EQ(CheckSACNPacket(p.Bytes.data(), 126 + 24, d), E131_ERR_NONE);
    f.Create();
    SACNPacketToArtNetPacket(d, f);
    // Unlike ReadArtDmx, which shortens the frame to what arrived, this conversion gives a full
    // 512-slot frame with zeros after the 24 received.
    EXPECT_EQ(f.GetSize(), 512);
    for (size_t i = 0; i < DMXSlots; ++i)
        ASSERT_EQ(f.Payload[i], i < 24 ? 200 : 0) << i;
    // A count larger than what arrived takes only what arrived.
    ASSERT_EQ(BuildSACNPacket(p, TestCid(), 3, slots.data(), 1, 100, 512), 0);
    // The packet declares 512 slots, but only 10 bytes follow the 126 in front of them.
    ASSERT_EQ(CheckSACNPacket(p.Bytes.data(), 126 + 10, d), E131_ERR_NONE);
    EXPECT_EQ(d.SlotCount, 10);
}

TEST(LightPackets, AddressTexts) {
    struct Case {
        const char* text;
        std::array<uint8_t, 4> bytes;
    };
    // Each octet is parsed on its own: one that is no number, negative, above 255 or too long to
    // hold becomes 0 and leaves its neighbours intact. Missing octets are 0, a fifth is ignored,
    // and leading zeros do not mean octal.
    for (const Case& c : {Case{"192.168.1.20", {192, 168, 1, 20}}, Case{"10.0.x.300", {10, 0, 0, 0}},
                          Case{"1.2.3", {1, 2, 3, 0}}, Case{"1.2.3.4.5", {1, 2, 3, 4}},
                          Case{"", {0, 0, 0, 0}}, Case{"007.1.99999999999.-1", {7, 1, 0, 0}}}) {
        const uint32_t v = IPAddressToBytes(c.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(uint8_t(v >> (8 * i)), c.bytes[size_t(i)]) << c.text;
    }
    EXPECT_EQ(BytesToIPAddress(IPAddressToBytes("192.168.1.20")), "192.168.1.20");
    // Takes the Art-Net number and adds one for sACN; the result fills the last two octets, high
    // byte first, so 255 becomes 256 and ends in 1.0.
    EXPECT_EQ(FormatSACNMultiCastIP(0), "239.255.0.1");
    EXPECT_EQ(FormatSACNMultiCastIP(255), "239.255.1.0");
}

TEST(LightPackets, TsharkDissectsWhatWeBuild) {
    if (!OnPath("tshark")) GTEST_SKIP() << "tshark missing";
    const std::string dir = ::testing::TempDir() + "light_pcap";
    std::filesystem::create_directories(dir);
    const std::string pcap = dir + "/light.pcap";
    TuArtNetSendPollPacket poll;
    poll.Create();
    TArtNetSyncPacket sync;
    sync.Create();
    TuArtNetDMXPacket dmx;
    dmx.Create();
    // 0x0123 is the 291 expected in tshark's text; swapped bytes would read 8961.
    dmx.SetUniverseNum(0x0123);
    dmx.Payload[0] = 0xAB;
    TMArtPollReplyPacket reply;
    BuildArtPollReply(reply, IPAddressToBytes("10.0.0.1"), 6454, "Tarvo", "stage");
    TSACNPacket sacn;
    std::array<uint8_t, 512> slots{};
    slots[0] = 0xCD;
    ASSERT_EQ(BuildSACNPacket(sacn, TestCid(), 77, slots.data(), 5, 100, 512), 0);
    // Each packet is stored with its protocol's UDP port, 6454 for Art-Net and 5568 for sACN.
    WritePcap(pcap, {{6454, Bytes(poll)},
                     {6454, Bytes(reply)},
                     {6454, Bytes(dmx)},
                     {6454, Bytes(sync)},
                     {5568, std::vector<uint8_t>(sacn.Bytes.begin(), sacn.Bytes.end())}});
    {
        // The ACN dissector is switched on as a heuristic, and its DMX option is set so that the
        // slot values are printed too.
        testing::TTool t({"tshark", "-r", pcap, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE",
                          "-V", "-O", "artnet,acn"},
                         dir + "/out.txt");
        // The output file is complete only once tshark has ended, so it is read after this wait.
        t.Wait();
    }
    const std::string out = test::ReadBytes(dir + "/out.txt");
    for (const char* want : {"ArtPoll (0x2000)", "ArtPollReply (0x2100)", "ArtDMX (0x5000)",
                             "ArtSync (0x5200)", "Tarvo is ready", "Universe: 291", "Length: 512",
                             "Source: pendrakovist-tarvo", "Universe: 77", "Seq No: 5", "Priority: 100",
                             "Count: 513", "CID: a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf", "001-020: CD"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out.substr(0, 6000);
    {
        // A second pass over the same capture lists tshark's own complaints from warning level up.
        // Only errors and malformed packets fail the test; plain warnings do not.
        testing::TTool t({"tshark", "-r", pcap, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE",
                          "-q", "-z", "expert,warn"},
                         dir + "/expert.txt");
        t.Wait();
    }
    const std::string expert = test::ReadBytes(dir + "/expert.txt");
    EXPECT_EQ(expert.find("Error"), std::string::npos) << expert;
    EXPECT_EQ(expert.find("Malformed"), std::string::npos) << expert;
}

} // namespace
} // namespace tarvo
