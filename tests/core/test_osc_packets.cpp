// The OSC codec's bounds and argument forms, and the gate of the send queue.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/model/uEVT.h"
#include "core/model/uOscPackets.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSharedRecords.h"
#include "tests/core/OscBytes.h"

namespace tarvo::testing {
namespace {

using Bytes = OscBytes;

// The limits are tested in pairs, the largest accepted size beside the first refused one: 255 and
// 256 for characters and tags, 4095 and 4096 for the floats of an array. The other rows cover data
// that ends before its declared length or padding, and a tag the decoder does not know.
TEST(OscPacketsCodec, StringsArraysAndTagsAreBounded) {
    struct TRow {
        const char* What;
        Bytes Packet;
        bool Ok;
    } rows[] = {
        {"string of 4 then a float", Cat({Pad("/a/b"), Pad(",sf"), Pad("abcd"), Word(0x3F000000)}), true},
        {"string of 255", Cat({Pad("/t"), Pad(",s"), Pad(std::string(255, 'x'))}), true},
        {"string of 256", Cat({Pad("/t"), Pad(",s"), Pad(std::string(256, 'x'))}), false},
        {"address of 256", Cat({Pad("/" + std::string(255, 'a')), Pad(",")}), false},
        {"255 tags", Cat({Pad("/t"), Pad("," + std::string(255, 'T'))}), true},
        {"256 tags", Cat({Pad("/t"), Pad("," + std::string(256, 'T'))}), false},
        {"array of 4095 ('b' byte count before the data)",
         [] {
             Bytes b = Cat({Pad("/b"), Pad(",b"), Word(4095 * 4)});
             b.resize(b.size() + 4095 * 4, 0);
             return b;
         }(),
         true},
        {"array of 4096", Cat({Pad("/b"), Pad(",b"), Word(4096 * 4), Bytes(4096 * 4, 0)}), false},
        {"array past the end", Cat({Pad("/b"), Pad(",b"), Word(12), Word(0)}), false},
        {"blob of 5 bytes, padded", Cat({Pad("/b"), Pad(",bi"), Word(5), Bytes(8, 0), Word(7)}), true},
        {"blob of 5 bytes, padding missing", Cat({Pad("/b"), Pad(",b"), Word(5), Bytes(5, 0)}), false},
        {"an unknown tag", Cat({Pad("/x"), Pad(",q"), Word(0)}), false},
        {"a float cut short", Cat({Pad("/x"), Pad(",f"), Bytes{0, 0}}), false},
    };
    for (const TRow& r : rows) {
        // OscDecode appends to the vector it is given, so each row gets a fresh one.
        std::vector<TTarvoOscMessage> out;
        EXPECT_EQ(OscDecode(r.Packet.data(), r.Packet.size(), out), r.Ok) << r.What;
    }
    std::vector<TTarvoOscMessage> out;
    // Rows are picked by index here and for the blob below (0 and 9), so a row inserted ahead of
    // them shifts both.
    const Bytes& four = rows[0].Packet;
    ASSERT_TRUE(OscDecode(four.data(), four.size(), out));
    ASSERT_EQ(out[0].args.size(), 2u);
    EXPECT_EQ(out[0].args[0].text, "abcd");
    EXPECT_EQ(out[0].args[1].values, std::vector<float>{0.5f});
    // A blob's whole floats are its elements; the argument after it is read
    // past its padding.
    out.clear();
    const Bytes& five = rows[9].Packet;
    ASSERT_TRUE(OscDecode(five.data(), five.size(), out));
    ASSERT_EQ(out[0].args.size(), 2u);
    // Five bytes hold one whole float, and the fifth byte yields no element. The data fills 8
    // bytes with padding, so the integer 7 is read from the word after those, and it arrives as
    // the float 7.
    EXPECT_EQ(out[0].args[0].values, std::vector<float>{0});
    EXPECT_EQ(out[0].args[1].values, std::vector<float>{7});
}

TEST(OscPacketsCodec, MidiWordsReadPortStatusAndDataInWireOrder) {
    // Port 0, note on channel 4, note 64, velocity 100.
    const Bytes p = Cat({Pad("/m"), Pad(",m"), Bytes{0x00, 0x93, 0x40, 0x64}});
    std::vector<TTarvoOscMessage> out;
    ASSERT_TRUE(OscDecode(p.data(), p.size(), out));
    // The four MIDI bytes travel as the bit pattern of one float, so they are recovered by a bit
    // cast; a numeric conversion would destroy them.
    const TMIDI m = std::bit_cast<TMIDI>(out[0].args[0].values[0]);
    // Channels count from 1: the low four bits of 0x93 are 3, which gives channel 4. Msg still
    // holds the whole status byte.
    EXPECT_EQ(m.Channel, 4);
    EXPECT_EQ(m.Msg, 0x93);
    EXPECT_EQ(m.Data1, 0x40);
    EXPECT_EQ(m.Data2, 0x64);
}

TEST(OscPacketsCodec, ABareAddressIsKeptWithoutTypeTags) {
    std::vector<TTarvoOscMessage> out;
    const Bytes bare = Pad("/bare");
    const Bytes none = Cat({Pad("/none"), Pad(",")});
    // Both packets are decoded into the same vector, so out[0] is the bare address and out[1] the
    // one with an empty tag string.
    ASSERT_TRUE(OscDecode(bare.data(), bare.size(), out));
    ASSERT_TRUE(OscDecode(none.data(), none.size(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].hasTypeTags);
    EXPECT_TRUE(out[1].hasTypeTags);
}

TEST(OscPacketsCodec, EncodingRoundsIntegersHalfToEvenAndRefusesWhatDoesNotFit) {
    // The padded size includes the terminating zero: 4 characters need 5 bytes and 5 need 6, and
    // both round up to 8.
    EXPECT_EQ(OscPadString(4), 8u);
    EXPECT_EQ(OscPadString(5), 8u);
    const float v[] = {2.5f, 3.5f, -2.5f};
    const Bytes b = OscEncode("/i", v, 3, true);
    // Ties go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2. Rounding
    // halves away from zero would give 3, 4 and -3.
    EXPECT_EQ(b, Cat({Pad("/i"), Pad(",iii"), Word(2), Word(4), Word(uint32_t(-2))}));
    const std::vector<float> many(255, 1.0f);
    // The encoder stops at 254 values, one below the 255 tags the decoder accepts. A refusal is an
    // empty result, also for an address of 256 characters or a negative count.
    EXPECT_FALSE(OscEncode("/f", many.data(), 254, false).empty());
    EXPECT_TRUE(OscEncode("/f", many.data(), 255, false).empty()); // one tag too many
    EXPECT_TRUE(OscEncode("/" + std::string(255, 'a'), v, 1, false).empty());
    EXPECT_TRUE(OscEncode("/f", v, -1, false).empty());
}

TEST(OscPacketsCodec, QueuedOnlyWhileNetworkOscAndAServerAreOn) {
    TGFlQueue<TOSCPaketToSend> queue(4);
    TGFlQueue<TOSCPaketToSend>* saved = NetworkPolicy.OSCOutQueue;
    NetworkPolicy.OSCOutQueue = &queue;
    const float v = 0.25f;
    auto send = [&] { return OscQueueValues(&v, 1, "/q", "127.0.0.1", 9000, false, false); };
    // Each refused send has one condition against it while the other two allow it, so a failure
    // points to the condition that was not checked.
    NetworkPolicy.NetworkActive = 0;
    OscServersOpen() = 1;
    EXPECT_FALSE(send());
    NetworkPolicy.NetworkActive = LongBoolTrue;
    OscServersOpen() = 0;
    EXPECT_FALSE(send());
    OscServersOpen() = 1;
    KioskPolicy.ModeNoOSC = LongBoolTrue;
    EXPECT_FALSE(send());
    KioskPolicy.ModeNoOSC = 0;
    EXPECT_TRUE(send());
    TOSCPaketToSend p;
    ASSERT_TRUE(queue.pop(p));
    EXPECT_EQ(p.bytes, OscEncode("/q", &v, 1, false));
    EXPECT_EQ(p.DestHost, "127.0.0.1");
    EXPECT_EQ(p.DestPort, 9000);
    // Four sends were tried and one packet came out, so the three refused ones left nothing in the
    // queue.
    EXPECT_FALSE(queue.pop(p));
    // The queue is local to this test, so the global pointer must stop referring to it before it
    // is destroyed.
    NetworkPolicy.OSCOutQueue = saved;
    NetworkPolicy.NetworkActive = 0;
    OscServersOpen() = 0;
}

} // namespace
} // namespace tarvo::testing
