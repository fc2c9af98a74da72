// The RTTrPM decoder and encoder: a packet built by hand from the published
// layout decoding to its records, round trips through the encoder, the
// acceptance test, and hostile datagrams refused without a read outside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/network/uRTTPrPMDefs.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Two digits make one byte, in reading order: "5441" gives 0x54, 0x41. An odd last digit is
// dropped, and std::stoi throws on a pair that does not start with a hex digit.
Bytes FromHex(const std::string& h) {
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// Made once with python3 struct: packet id 1234, context 0xBEEF, two trackables.
// " ab c " (type 0x51, timestamp 16777216): centroid (latency 5), quaternion,
// an unknown type 0x07 with 4 body bytes, Euler (order 6), points 0, 1 and 40,
// centroid acc/vel, point acc/vel index 2, zone collision with no zones.
// "Prop" (type 0x01, no timestamp): a centroid with 2 trailing bytes, a quaternion.
const char* KnownPacket =
    "544134430200d2040000009b01efbe000002513c0106206162206320000000010a021d000500000000000000f83f0000"
    "0000000002c0000000000000084003250001009a9999999999b93f9a9999999999c93f333333333333d33fcdcccccccc"
    "ccec3f07070001020304041f0002000600000000000000244000000000000034400000000000003e40061e0000000000"
    "00000000f03f0000000000000040000000000000084000061e0000000000000000001040000000000000144000000000"
    "0000184001061e0000000000000000001c40000000000000204000000000000022402820330000000000000026400000"
    "0000000028400000000000002a400000003f0000803e0000003e000080bf000000c0000040c021340000000000000035"
    "40000000000000364000000000000037400000c03f0000204000006040000090400000b0400000d0400222040000014d"
    "000450726f7002021f0000000000000000001c4000000000000020400000000000002240eeee03250000000000000000"
    "00000000000000000000000000000000000000000000000000f03f";

// A parser with the store and log it fills. The log is cleared before each read but the store is
// not, so a second read on the same object shows whether the parser itself clears what the first
// one left.
struct TDecoded {
    TRTTrPParser Parser;
    TRTTrPStore Store;
    TRTTrPLog Log;
    TRTTrPResult Result = TRTTrPResult::Ignored;
    TRTTrPResult Read(const Bytes& b, bool trace = false) {
        Log.Clear();
        // A copy of exactly the datagram's size, so AddressSanitizer sees any read past it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() ? b.size() : 1]);
        // An empty datagram still gets a one-byte buffer, so the parser receives a valid pointer
        // with size 0, and memcpy is never given the null pointer an empty vector may return.
        if (!b.empty()) std::memcpy(exact.get(), b.data(), b.size());
        return Result = Parser.Read(exact.get(), b.size(), trace, Store, Log);
    }
};

TEST(RTTrPCodec, KnownPacketDecodesToItsRecords) {
    TDecoded d;
    const Bytes b = FromHex(KnownPacket);
    // The same number stands in the packet at bytes 11 and 12, low byte first: 9b 01 is 0x019B, or
    // 411. The size counts the whole datagram, header included.
    ASSERT_EQ(b.size(), 411u);
    ASSERT_EQ(d.Read(b, true), TRTTrPResult::Accepted);
    ASSERT_EQ(d.Store.NumOfDataPacket, 2);
    const TDataPacket& a = d.Store.DataPacket[0];
    // The stored name is trimmed and in capitals, with its inner space kept; the trace below shows
    // it as it was sent.
    EXPECT_EQ(a.name, "AB C");
    EXPECT_EQ(a.timestamp, 16777216u);
    EXPECT_EQ(a.centroidx, 1.5);
    EXPECT_EQ(a.centroidy, -2.25);
    EXPECT_EQ(a.centroidz, 3.0);
    // 0.1 has no exact binary form, yet exact equality holds because the eight bytes of the double
    // arrive unchanged.
    EXPECT_EQ(a.quaternionx, 0.1);
    EXPECT_EQ(a.quaternionw, 0.9);
    EXPECT_EQ(a.eulerorder, 6);
    EXPECT_EQ(a.eulerr1, 10.0);
    EXPECT_EQ(a.eulerr3, 30.0);
    // Index 40 is past the 32 slots: ignored.
    EXPECT_EQ(a.numtrackedpositions, 2);
    EXPECT_EQ(a.positionx[0], 1.0);
    EXPECT_EQ(a.positionz[1], 6.0);
    EXPECT_EQ(a.accvelx, 11.0);
    EXPECT_EQ(a.accvelaccz, 0.125f);
    EXPECT_EQ(a.accvelvelx, -1.0f);
    // The count is of points received, not the highest index plus one: the only point sits in slot
    // 2, so a loop from 0 up to the count would miss it.
    EXPECT_EQ(a.numtrackedaccvel, 1);
    EXPECT_EQ(a.trackedaccvelx[2], 21.0);
    EXPECT_EQ(a.trackedaccvelaccy[2], 2.5f);
    EXPECT_EQ(a.trackedaccvelvelz[2], 6.5f);
    const TDataPacket& p = d.Store.DataPacket[1];
    EXPECT_EQ(p.name, "PROP");
    EXPECT_EQ(p.timestamp, 0u);
    EXPECT_EQ(p.centroidx, 7.0); // read although the module carries trailing bytes
    EXPECT_EQ(p.quaternionw, 1.0);
    EXPECT_EQ(p.numtrackedpositions, 0);
    // The unknown type 0x07 was skipped by its size, once.
    EXPECT_EQ(d.Log.Messages, std::vector<std::string>{"Invald module type"});
    // The dumps are asked for by the trace flag passed to Read. The size is asserted first, as the
    // next lines index the first three.
    ASSERT_GE(d.Log.Dumps.size(), 3u);
    EXPECT_EQ(d.Log.Dumps[0], "RTTrP Header: ID=1234, context=beef, num of modules=2");
    // The ten modules are those the packet declares, so the skipped type 0x07 and the ignored
    // point 40 are among them.
    EXPECT_EQ(d.Log.Dumps[1], "  Trackable Module: name= ab c , timestamp=16777216, num of modules=10");
    EXPECT_EQ(d.Log.Dumps[2], "    Centroid: x=1.50, y=-2.25, z=3.00, lantency=5");
}

TEST(RTTrPCodec, EncoderRoundTripsATableOfTrackables) {
    // Modules are added to the trackable begun last, and Finish returns the whole packet. The
    // first argument is the packet id, checked at the end.
    TRTTrPWriter w(7, 0x10);
    w.BeginTrackable("alpha", true, 42);
    w.Centroid(1, 0.5, 1.5, 2.5);
    w.Euler(3, 4, -1, -2, -3);
    w.BeginTrackable("b", false);
    w.Quaternion(0, 1, 2, 3, 4);
    w.Point(0, 1, 1, 1, 31);
    w.Point(0, 2, 2, 2, 0);
    w.Point(0, 3, 3, 3, 31); // a repeated index counts once
    // The edges of both fields: a name of no characters and the largest 32-bit timestamp.
    w.BeginTrackable("", true, 0xFFFFFFFF);
    w.AccVel(9, 8, 7, 1, 2, 3, 4, 5, 6);
    // The arguments run position, acceleration, velocity, then index, so the 7 must come back as
    // the x velocity of slot 5.
    w.TrackedAccVel(1, 2, 3, 4, 5, 6, 7, 8, 9, 5);
    w.Zone(3);
    w.Module(0x55, {1, 2, 3});
    TDecoded d;
    ASSERT_EQ(d.Read(w.Finish()), TRTTrPResult::Accepted);
    ASSERT_EQ(d.Store.NumOfDataPacket, 3);
    const auto& s = d.Store.DataPacket;
    EXPECT_EQ(s[0].name, "ALPHA");
    EXPECT_EQ(s[0].timestamp, 42u);
    EXPECT_EQ(s[0].centroidy, 1.5);
    EXPECT_EQ(s[0].eulerorder, 4);
    EXPECT_EQ(s[0].eulerr2, -2.0);
    EXPECT_EQ(s[1].name, "B");
    EXPECT_EQ(s[1].quaternionz, 3.0);
    EXPECT_EQ(s[1].numtrackedpositions, 2);
    // Index 31 was sent twice, first with 1 and then with 3: the later point replaces the earlier
    // one, while the count stays at two distinct indexes.
    EXPECT_EQ(s[1].positionx[31], 3.0);
    EXPECT_EQ(s[1].positionx[0], 2.0);
    EXPECT_EQ(s[2].name, "");
    EXPECT_EQ(s[2].timestamp, 0xFFFFFFFFu);
    EXPECT_EQ(s[2].accvelz, 7.0);
    EXPECT_EQ(s[2].accvelvelz, 6.0f);
    EXPECT_EQ(s[2].numtrackedaccvel, 1);
    EXPECT_EQ(s[2].trackedaccvelvelx[5], 7.0f);
    // The single message is for the unknown type 0x55; the zone module before it is a known type
    // and logs nothing.
    EXPECT_EQ(d.Log.Messages.size(), 1u);
    EXPECT_EQ(d.Parser.PacketHeader.pID, 7u);
}

TEST(RTTrPCodec, PacketsOfNoAndOfAllTrackables) {
    TDecoded d;
    TRTTrPWriter empty;
    const Bytes b18 = empty.Finish();
    // A packet without trackables is the bare header, the shortest datagram accepted; the
    // acceptance test below has 17 bytes ignored.
    ASSERT_EQ(b18.size(), 18u);
    EXPECT_EQ(d.Read(b18), TRTTrPResult::Accepted);
    EXPECT_EQ(d.Store.NumOfDataPacket, 0);

    TRTTrPWriter all;
    // 255 is the most the one-byte trackable count can hold. Each trackable takes 34 bytes plus
    // its name, 9598 bytes in all with the header, which still fits the two-byte size field.
    for (int i = 0; i < 255; ++i) {
        all.BeginTrackable("t" + std::to_string(i), false);
        all.Centroid(0, i, 0, 0);
    }
    ASSERT_EQ(d.Read(all.Finish()), TRTTrPResult::Accepted);
    ASSERT_EQ(d.Store.NumOfDataPacket, 255);
    EXPECT_EQ(d.Store.DataPacket[254].name, "T254");
    EXPECT_EQ(d.Store.DataPacket[254].centroidx, 254.0);
}

TEST(RTTrPCodec, EveryPacketStartsFromClearedSlots) {
    TDecoded d;
    TRTTrPWriter w;
    w.BeginTrackable("A", false);
    w.Quaternion(0, 1, 2, 3, 4);
    w.Point(0, 5, 5, 5, 3);
    ASSERT_EQ(d.Read(w.Finish()), TRTTrPResult::Accepted);
    // The writer is used again after Finish and must start an empty packet: if the first trackable
    // were still in it, slot 0 would show its quaternion again.
    w.BeginTrackable("A", false);
    w.Centroid(0, 1, 1, 1);
    ASSERT_EQ(d.Read(w.Finish()), TRTTrPResult::Accepted);
    const TDataPacket& s = d.Store.DataPacket[0];
    // The second packet carries neither a quaternion nor a point, so anything but zero here would
    // be left from the first.
    EXPECT_EQ(s.quaternionx, 0.0);
    EXPECT_EQ(s.quaternionw, 0.0);
    EXPECT_EQ(s.numtrackedpositions, 0);
    EXPECT_EQ(s.positionx[3], 0.0);
}

TEST(RTTrPCodec, AcceptanceTestRefusesByHeaderAndSize) {
    TRTTrPWriter w;
    w.BeginTrackable("A", false);
    const Bytes good = w.Finish();
    // Overwrites bytes of a copy from the given offset; the length stays the same, so each case
    // differs from the valid packet only in the field it names.
    auto with = [&](size_t at, std::vector<uint8_t> v) {
        Bytes b = good;
        std::copy(v.begin(), v.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    // The valid packet has 24 bytes: 18 of header and 6 for a trackable with a one-letter name and
    // no modules. The size cases therefore declare 23 and 25, and a high byte of 0 is enough.
    struct TCase {
        const char* what;
        Bytes bytes;
        TRTTrPResult result;
    } cases[] = {
        {"17 bytes", Bytes(good.begin(), good.begin() + 17), TRTTrPResult::Ignored},
        {"big-endian integer signature", with(0, {0x41, 0x54}), TRTTrPResult::NotLittleEndian},
        {"big-endian float signature", with(2, {0x43, 0x34}), TRTTrPResult::NotLittleEndian},
        {"other signature", with(0, {0x00, 0x54}), TRTTrPResult::BadHeader},
        {"size one short", with(11, {uint8_t(good.size() - 1), 0}), TRTTrPResult::BadSize},
        {"size one long", with(11, {uint8_t(good.size() + 1), 0}), TRTTrPResult::BadSize},
        {"valid", good, TRTTrPResult::Accepted},
    };
    for (const TCase& c : cases) {
        TDecoded d;
        EXPECT_EQ(d.Read(c.bytes), c.result) << c.what;
    }
    EXPECT_STREQ(RTTrPRefusalText(TRTTrPResult::BadSize), "Invald packet size");
    EXPECT_STREQ(RTTrPRefusalText(TRTTrPResult::NotLittleEndian), "The packet is not Little-Endian");
    EXPECT_STREQ(RTTrPRefusalText(TRTTrPResult::BadHeader), "Invald RTTrPM header format");
}

// A datagram whose declared size is set to its length, so only the bounds refuse it.
Bytes Sized(Bytes b) {
    // The size field ends at byte 12, so anything shorter than 13 bytes has no room for it and is
    // returned unchanged.
    if (b.size() >= 13) {
        b[11] = uint8_t(b.size() & 0xFF);
        b[12] = uint8_t(b.size() >> 8);
    }
    return b;
}

TEST(RTTrPCodec, HostileDatagramsAreRefusedWithinTheirBytes) {
    const Bytes known = FromHex(KnownPacket);
    // Cut at every byte past the header, the size field following the cut.
    for (size_t n = 18; n < known.size(); ++n) {
        TDecoded d;
        EXPECT_EQ(d.Read(Sized(Bytes(known.begin(), known.begin() + std::ptrdiff_t(n)))),
                  TRTTrPResult::BadSize)
            << "cut at " << n;
    }
    TRTTrPWriter one;
    one.BeginTrackable("abc", false);
    one.Centroid(0, 1, 2, 3);
    const Bytes base =
        one.Finish(); // trackable at 18: typ, size(19..20), nameLen 21, name, numMods 25, module 26
    // Edits single bytes of the base packet by offset, after adding the extra zero bytes at its
    // end. The size field is rewritten last, so an edit to bytes 11 or 12 would be lost.
    auto patched = [&](std::initializer_list<std::pair<size_t, uint8_t>> edits, size_t extra = 0) {
        Bytes b = base;
        b.resize(b.size() + extra);
        for (auto [at, v] : edits)
            b[at] = v;
        return Sized(b);
    };
    // In the base packet the trackable takes 37 bytes, 8 of head and 29 of centroid module, and
    // ends with the packet at 55. A trackable size of 7 is thus one short of the head, 200 would
    // end at 218, a module size of 28 is one short of its body, and a second trackable would begin
    // where no bytes are left.
    struct TCase {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"255 trackables, no bodies", Sized([] {
             // The writer's empty packet with its trackable count, byte 17, raised to 255: the
             // header is complete and nothing follows it.
             TRTTrPWriter w;
             Bytes b = w.Finish();
             b[17] = 255;
             return b;
         }())},
        {"255 sub-modules, one body", patched({{25, 255}})},
        {"trackable size 0", patched({{19, 0}, {20, 0}})},
        {"trackable smaller than its head", patched({{19, 7}, {20, 0}})},
        {"trackable past the packet", patched({{19, 200}, {20, 0}})},
        {"name past the end", patched({{21, 250}})},
        {"module size 0", patched({{27, 0}, {28, 0}})},
        {"module shorter than its body", patched({{27, 28}})},
        {"module past its trackable", patched({{27, 40}}, 8)},
        {"second trackable counted, absent", patched({{17, 2}})},
    };
    // A new decoder for each case, so no result rests on what an earlier datagram left behind.
    for (const TCase& c : cases) {
        TDecoded d;
        EXPECT_EQ(d.Read(c.bytes), TRTTrPResult::BadSize) << c.what;
    }
}

} // namespace
} // namespace tarvo::testing
