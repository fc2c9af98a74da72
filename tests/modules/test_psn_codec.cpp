// The PosiStageNet decoder and encoder: packets built by hand from the
// published layout, the tracker-list rules of info and data packets, round
// trips through the encoder, and hostile datagrams refused within their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/network/uPosistageNetDefs.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& h) {
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// Made once with python3 struct. Info: header (frame 7 of 1), system name "Sys",
// trackers 1 "T1" and 2 "t2". Data: header (timestamp 2000, frame 8), tracker 1
// with every field, a sub-chunk id 9 of 20 bytes after its position and the
// timestamp 16777216; tracker 2 with its position only.
const char* KnownInfo =
    "56672f8000000c00e8030000000000000200070101000300537973020014800100068000000200543102000680"
    "000002007432";
const char* KnownData =
    "5567a88000000c00d007000000000000020008010100948001007c8000000c000000803f000000400000404009"
    "001400111111111111111111111111111111111111111101000c00000080400000a0400000c04002000c000000"
    "e0400000004100001041030004000000003f04000c0000002041000030410000404105000c0000005041000060"
    "41000070410600080000000001000000000200108000000c00000080bf000000c0000040c0";

struct TDecoder {
    TPsnParser Parser;
    std::vector<TuTracker> List;
    std::vector<std::string> Dumps;
    TPsnResult Read(const Bytes& b, bool trace = false) {
        // Exactly the datagram's bytes, so AddressSanitizer sees any read past them.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() ? b.size() : 1]);
        if (!b.empty()) std::memcpy(exact.get(), b.data(), b.size());
        return Parser.Read(exact.get(), b.size(), trace, List, Dumps);
    }
};

bool Same3(const TFloat3& v, float x, float y, float z) {
    return v.X == x && v.Y == y && v.Z == z;
}

TEST(PsnCodec, KnownInfoAndDataPacketsFillTheList) {
    TDecoder d;
    ASSERT_EQ(d.Read(FromHex(KnownInfo), true), TPsnResult::Info);
    ASSERT_EQ(d.List.size(), 2u);
    EXPECT_EQ(d.List[0].id, 1);
    EXPECT_EQ(d.List[0].name, "T1");
    EXPECT_EQ(d.List[1].name, "t2"); // stored as received
    EXPECT_EQ(d.List[0].dataset, 0);
    EXPECT_EQ(d.Parser.PacketHeader.frame_id, 7);
    ASSERT_EQ(d.Read(FromHex(KnownData), true), TPsnResult::Data);
    ASSERT_EQ(d.List.size(), 2u);
    const TuTracker& t = d.List[0];
    EXPECT_EQ(t.dataset, 0x3F);
    EXPECT_TRUE(Same3(t.pos, 1, 2, 3)); // the id 9 sub-chunk after it was skipped
    EXPECT_TRUE(Same3(t.speed, 4, 5, 6));
    EXPECT_TRUE(Same3(t.ori, 7, 8, 9));
    EXPECT_EQ(t.status, 0.5f);
    EXPECT_TRUE(Same3(t.accel, 10, 11, 12));
    EXPECT_TRUE(Same3(t.trgtpos, 13, 14, 15));
    EXPECT_EQ(t.timestamp, 16777216u);
    EXPECT_EQ(d.List[1].dataset, 1u << tdPos);
    EXPECT_TRUE(Same3(d.List[1].pos, -1, -2, -3));
    EXPECT_EQ(d.Parser.PacketHeader.timestamp_usec, 2000u);
    ASSERT_EQ(d.Dumps.size(), 4u); // two headers, two trackers
    EXPECT_EQ(d.Dumps[0], "    Packet Header : timestamp=1000, version=20, frameid=7, packetcount=1");
    EXPECT_EQ(d.Dumps[3], "tracker: name=t2, id=2/n  pos: x=-1.00, y=-2.00, z=-3.00");
}

TEST(PsnCodec, ListRulesOfInfoAndDataPackets) {
    TDecoder d;
    TuPosistageNetPacketHeader h;
    TuTracker t3;
    t3.id = 3;
    t3.dataset = 1u << tdPos;
    t3.pos = {1, 2, 3};
    // Data before any info: tracker 3 is added unnamed, then updated in place.
    ASSERT_EQ(d.Read(PsnDataPacket(h, {t3})), TPsnResult::Data);
    t3.pos = {4, 5, 6};
    ASSERT_EQ(d.Read(PsnDataPacket(h, {t3})), TPsnResult::Data);
    ASSERT_EQ(d.List.size(), 1u);
    EXPECT_EQ(d.List[0].name, "");
    EXPECT_TRUE(Same3(d.List[0].pos, 4, 5, 6));
    // Only the speed now: the position and its bit stay.
    TuTracker speed = t3;
    speed.dataset = 1u << tdSpeed;
    speed.speed = {7, 7, 7};
    ASSERT_EQ(d.Read(PsnDataPacket(h, {speed})), TPsnResult::Data);
    EXPECT_EQ(d.List[0].dataset, (1u << tdPos) | (1u << tdSpeed));
    EXPECT_TRUE(Same3(d.List[0].pos, 4, 5, 6));
    // An info packet replaces the list; its trackers have no data yet.
    ASSERT_EQ(d.Read(PsnInfoPacket(h, "sys", {{1, "one"}, {2, "two"}})), TPsnResult::Info);
    ASSERT_EQ(d.List.size(), 2u);
    EXPECT_EQ(d.List[0].dataset, 0);
    EXPECT_EQ(d.List[1].name, "two");
    // A frame split over two info packets adds up; the next frame replaces it.
    TuPosistageNetPacketHeader split;
    split.frame_id = 9;
    split.frame_packet_count = 2;
    ASSERT_EQ(d.Read(PsnInfoPacket(split, "sys", {{10, "a"}, {11, "b"}})), TPsnResult::Info);
    ASSERT_EQ(d.Read(PsnInfoPacket(split, "sys", {{12, "c"}})), TPsnResult::Info);
    ASSERT_EQ(d.List.size(), 3u);
    EXPECT_EQ(d.List[2].name, "c");
    split.frame_id = 10;
    ASSERT_EQ(d.Read(PsnInfoPacket(split, "sys", {{13, "d"}})), TPsnResult::Info);
    ASSERT_EQ(d.List.size(), 1u);
    EXPECT_EQ(d.List[0].id, 13);
}

TEST(PsnCodec, EncoderRoundTripsATableOfTrackers) {
    std::vector<TuTracker> table(4);
    for (size_t i = 0; i < table.size(); ++i) {
        TuTracker& t = table[i];
        t.id = uint16_t(100 + i);
        t.dataset = uint8_t((1u << (i + 2)) - 1); // 1, 2, 3 and 4 fields
        const float f = float(i + 1);
        t.pos = {f, -f, 0.5f * f};
        t.speed = {2 * f, 0, 0};
        t.ori = {0, 3 * f, 0};
        t.accel = {0, 0, 4 * f};
        t.status = f / 10;
        t.timestamp = i == 3 ? 0xFFFFFFFFFFull : 0;
    }
    TDecoder d;
    ASSERT_EQ(d.Read(PsnDataPacket({}, table)), TPsnResult::Data);
    ASSERT_EQ(d.List.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const TuTracker &a = table[i], &b = d.List[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.dataset, a.dataset) << i;
        EXPECT_TRUE(Same3(b.pos, a.pos.X, a.pos.Y, a.pos.Z));
        if (a.Has(tdSpeed)) {
            EXPECT_TRUE(Same3(b.speed, a.speed.X, a.speed.Y, a.speed.Z));
        }
        if (a.Has(tdAccel)) {
            EXPECT_TRUE(Same3(b.accel, a.accel.X, a.accel.Y, a.accel.Z));
        }
        EXPECT_EQ(b.timestamp, a.timestamp);
    }
    // Names are cut at 255 bytes.
    ASSERT_EQ(d.Read(PsnInfoPacket({}, "", {{1, std::string(300, 'n')}})), TPsnResult::Info);
    EXPECT_EQ(d.List[0].name.size(), 255u);
}

TEST(PsnCodec, HostileDatagramsAreRefusedAndReadNothingOutside) {
    const Bytes info = FromHex(KnownInfo), data = FromHex(KnownData);
    // Cut at every byte: the root's length then runs past the datagram.
    for (const Bytes* b : {&info, &data})
        for (size_t n = 0; n < b->size(); ++n) {
            TDecoder d;
            EXPECT_EQ(d.Read(Bytes(b->begin(), b->begin() + std::ptrdiff_t(n))), TPsnResult::Refused) << n;
        }
    auto patched = [](Bytes b, size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
        return b;
    };
    // Offsets in the known data packet: root 0, header chunk 4, list 20, tracker 1 at 24,
    // its position chunk at 28; in the info packet the list is at 27, tracker 1 at 31.
    struct TCase {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"root 0x1234", patched(data, 0, 0x1234)},
        {"root longer than the datagram", patched(data, 2, 0x80A9)},
        {"header chunk shorter than its fields", patched(patched(data, 6, 4), 2, 0x80A8)},
        {"list longer than the root", patched(data, 22, 0x8095)},
        {"tracker longer than the list", patched(data, 26, 0x8095)},
        {"position shorter than three floats", patched(data, 30, 8)},
        {"info tracker longer than its list", patched(info, 33, 0x8015)},
        {"info name longer than its tracker", patched(info, 37, 0x0005)},
    };
    for (const TCase& c : cases) {
        TDecoder d;
        EXPECT_EQ(d.Read(c.bytes), TPsnResult::Refused) << c.what;
    }
}

} // namespace
} // namespace tarvo::testing
