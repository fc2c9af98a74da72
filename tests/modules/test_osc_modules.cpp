// The OSC send and receive modules: the bytes they build for each type (and
// what they refuse), the edge of "send", the network-off warning, the
// address and filter rules of reception, and both against liblo's tools and
// each other over loopback.
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uOscPackets.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSharedRecords.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/midi/uOscTranslator.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgOscLister.h"
#include "modules/network/pgOscReceive.h"
#include "modules/network/pgOscSend.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/OscTestSupport.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Encodes an OSC string: the text, at least one zero byte, then zeros up to a multiple of four.
// "abc" takes 4 bytes, "abcd" takes 8 because the terminator no longer fits in the first four, and
// an empty string still takes 4.
Bytes Pad(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    while (b.size() % 4)
        b.push_back(0);
    return b;
}

// Appends the most significant byte first, whatever the byte order of the host, since OSC numbers
// are big-endian: 0x3F800000 is stored as 3F 80 00 00.
void Put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// Joins the parts with no padding between them, so each part has to be a multiple of four bytes
// long already, as Pad and Words make it, for the OSC alignment to hold.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes floats as their bit patterns (0x3F000000 is 0.5) and needs a cast for negative integers,
// because braces refuse the narrowing: uint32_t(-2) is 0xFFFFFFFE.
Bytes Words(std::initializer_list<uint32_t> w) {
    Bytes b;
    for (uint32_t v : w)
        Put32(b, v);
    return b;
}

// One send with two data inlets. Type 3 reads texts and the other types read values, so the list
// in use must hold two entries. The liblo test leaves expected empty and uses name as the line to
// look for in oscdump's output.
struct TSendCase {
    const char* name;
    int32_t type; // "type" item
    std::vector<std::vector<float>> values;
    std::vector<std::string> texts;
    Bytes expected; // after the address
};

// Runs modules without a network: sent datagrams stay in OSCOutQueue, received ones are put into
// the rings by hand, and time moves only when a test moves it. These are globals, so the fixture
// saves or resets what it changes, and two of these tests can't run at once in one process.
class OscModules : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        // Messages left by an earlier test would otherwise be read by the first receive module
        // made here.
        OscInRing().Clear();
        NetworkPolicy.OSCOutQueue = new TGFlQueue<TOSCPaketToSend>(12);
        WasActive = NetworkPolicy.NetworkActive.IsOn();
        NetworkPolicy.NetworkActive = LongBoolTrue;
        // Counts one OSC server as open without opening a socket. With the count at 0 a send
        // module queues nothing; the old count is put back in TearDown.
        WasServers = OscServersOpen().exchange(1);
        TarvoSettings.EngineTickCountMs = 10000;
    }
    void TearDown() override {
        ModulesTest::TearDown();
        // The exchange sets the global pointer to null before the queue is freed, so it never
        // points to a deleted queue.
        delete std::exchange(NetworkPolicy.OSCOutQueue, nullptr);
        TarvoSettings.EngineTickCountMs = 0;
        OscInRing().Clear();
        NetworkPolicy.NetworkActive = WasActive ? LongBoolTrue : 0;
        OscServersOpen() = WasServers;
    }
    bool WasActive = false;
    int32_t WasServers = 0;
    // Looks the module number up in the network kinds and creates it in the global Patch. An
    // unknown number records a test failure and gives null, as does a kind whose class is not M.
    // Tests delete the returned module themselves.
    template <class M> M* Make(int32_t Num, int32_t Q1) {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == Num) return dynamic_cast<M*>(k.Create(Patch, 0, 0, Q1, -1));
        ADD_FAILURE() << "no kind " << Num;
        return nullptr;
    }
    // Makes an "OSC Send" with n data inlets and the given type. Setting the item index from code
    // is followed by the callback for it, which a test has to call by hand; "send" is left alone,
    // and as it starts switched on, the first Block already sends.
    TpgNetwork_OSC_Send* Sender(int32_t n, int32_t type) {
        TpgNetwork_OSC_Send* s = Make<TpgNetwork_OSC_Send>(277, n);
        s->DataType->setItemIndex(type);
        s->CallBack(s, MsgControl, 4, 0);
        return s;
    }
    // Sets a text the way a wire would, through an event. For settings such as the address or a
    // filter, callers follow it with the module's CallBack so that the module takes the new text
    // over.
    static void FeedText(TuFader* F, const std::string& S) {
        TEVT ev(nullptr, 1);
        ev.SetText(S);
        F->SetEVTValue(&ev);
    }
    // Moves the clock on by 10 ms before processing, so each call counts as a new block. To run
    // two modules within one block, move the clock once and call Process on both.
    static void Block(TuModule* M) {
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 10;
        M->Process();
    }
    // Empties the queue while reading it, so each call reports only what was sent since the one
    // before. An empty result means that nothing was sent.
    static std::vector<Bytes> Queued() {
        std::vector<Bytes> out;
        TOSCPaketToSend p;
        while (NetworkPolicy.OSCOutQueue->pop(p))
            out.push_back(p.bytes);
        return out;
    }
    // Puts an already decoded message into the ring without going through OscDecode. Use
    // PushPacket instead where the decoding itself, or a bundle, matters.
    static void Arrive(const std::string& address, std::vector<TOscArg> args,
                       const std::string& ip = "10.0.0.9", uint16_t localPort = 9000) {
        TTarvoOscMessage m;
        m.address = address;
        for (const TOscArg& a : args)
            m.tags.push_back(a.tag);
        // Has to come after the loop above, which reads the tags from args; the move empties it.
        m.args = std::move(args);
        m.senderIP = ip;
        m.localPort = localPort;
        OscInRing().Push(std::move(m));
    }
    // One argument with tag 'f'. Its value list goes to a single outlet, so F({1, 2}) is one
    // argument and not two.
    static TOscArg F(std::vector<float> v) { return {'f', std::move(v), {}}; }
    static TOscArg S(const std::string& s) { return {'s', {}, s}; }
    // The datagrams a two-value "OSC Send" to "/a" queues for the case's
    // type and inlets (an empty value list leaves its inlet empty).
    std::vector<Bytes> SentOnce(const TSendCase& K) {
        // The type is set before the inlets are fed, and the address is taken over by callback 0.
        // A single Block is enough, because "send" starts switched on.
        TpgNetwork_OSC_Send* s = Sender(2, K.type);
        FeedText(s->address, "/a");
        s->CallBack(s, MsgControl, 0, 0);
        for (size_t i = 0; i < 2; ++i) {
            if (K.type == 3)
                FeedText(s->data[i], K.texts[i]);
            else if (K.values[i].empty())
                s->data[i]->EVT->setLen(0); // an inlet left empty
            else
                FeedTo(s->data[i], E(K.values[i]));
        }
        Block(s);
        // The queue belongs to the fixture and keeps its own bytes, so the datagrams can be read
        // after the module is gone.
        delete s;
        return Queued();
    }
};


// Both inlets travel in one message: a comma with one type letter per inlet, then the arguments in
// the same order. Integers are cut toward zero, so -2.9 goes out as -2 (0xFFFFFFFE) and not as -3.
TEST_F(OscModules, SendEncodesEachTypeAsTheWireExpects) {
    // A colour travels as the 32 bits of a float cell. Converting it as a number would destroy it,
    // so the case feeds it with bit_cast and expects the same bits back.
    const uint32_t c = 0xFF102030u;
    const std::vector<TSendCase> cases = {
        {"integer truncates", 0, {{2.9f}, {-2.9f}}, {}, Cat({Pad(",ii"), Words({2, uint32_t(-2)})})},
        {"float", 1, {{0.5f}, {-1}}, {}, Cat({Pad(",ff"), Words({0x3F000000u, 0xBF800000u})})},
        {"array: byte count then floats, an empty one its count 0",
         2,
         {{1, 2, 3}, {}},
         {},
         Cat({Pad(",bb"), Words({12, 0x3F800000u, 0x40000000u, 0x40400000u, 0})})},
        {"string", 3, {}, {"abc", "abcd"}, Cat({Pad(",ss"), Pad("abc"), Pad("abcd")})},
        {"colour raw bits", 4, {{std::bit_cast<float>(c)}, {0}}, {}, Cat({Pad(",rr"), Words({c, 0})})},
    };
    for (const TSendCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Bytes> q = SentOnce(k);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], Cat({Pad("/a"), k.expected}));
    }
}

// The main form's outgoing translator rewrites the address and rescales the
// numbers of what a send module builds: /midi* leaves as /cc*, 0..1 as 0..127.
TEST_F(OscModules, SendGoesThroughTheOutgoingTranslator) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "osc-send-translator";
    std::filesystem::create_directories(dir);
    // The section name is the address that leaves, and target is the address the module writes.
    // The star carries the rest over, so "/midi/7" becomes "/cc/7".
    std::ofstream(dir / "t.osc-translator") << "[/cc*]\ntarget=/midi*\nmin-source=0\nmax-source=127\n";
    TuOscTranslator translator;
    translator.LoadTranslatorFile(dir / "t.osc-translator");
    ASSERT_EQ(translator.TranslatorRecSize(), 1);
    // Registers a pointer to a local object, so it has to be reset to null below before translator
    // goes out of scope.
    SetOscOutTranslator(&translator);
    // The scaling comes before the conversion to the wire type: 0.5 becomes 63.5, which the float
    // type keeps and the integer type cuts to 63. Cutting first would turn 0.5 into 0 and send 0.
    for (const auto& [type, tag, word] : {std::tuple{1, ",ff", std::bit_cast<uint32_t>(63.5f)},
                                          std::tuple{0, ",ii", uint32_t(63)}}) {
        TpgNetwork_OSC_Send* s = Sender(2, type);
        FeedText(s->address, "/midi/7");
        s->CallBack(s, MsgControl, 0, 0);
        FeedTo(s->data[0], {0.5f});
        FeedTo(s->data[1], {1});
        Block(s);
        const std::vector<Bytes> q = Queued();
        ASSERT_EQ(q.size(), 1u) << tag;
        EXPECT_EQ(q[0], Cat({Pad("/cc/7"), Pad(tag), Words({word, type == 1 ? std::bit_cast<uint32_t>(127.0f)
                                                                             : uint32_t(127)})}))
            << tag;
        delete s;
    }
    SetOscOutTranslator(nullptr);
    std::filesystem::remove_all(dir);
}

// With a packet size of 0 the message carries no arguments, but its type tag string is still
// there: a lone comma padded to four bytes.
TEST_F(OscModules, SendPadsAddressesAndEmptyTypeTags) {
    TpgNetwork_OSC_Send* s = Sender(2, 1);
    FeedTo(s->PacketSize, {0});
    s->CallBack(s, MsgControl, 5, 0);
    for (const char* a : {"/abc", "/a"}) {
        FeedText(s->address, a);
        s->CallBack(s, MsgControl, 0, 0);
        // A block with "send" off and then one with it on make a fresh edge for each address. The
        // single datagram expected below also shows that the block with "send" off sent nothing.
        FeedTo(s->send, {0});
        Block(s);
        FeedTo(s->send, {1});
        Block(s);
        const std::vector<Bytes> q = Queued();
        ASSERT_EQ(q.size(), 1u);
        // Four zero bytes after a name of four characters, two after one of two.
        EXPECT_EQ(q[0], Cat({Pad(a), Bytes{',', 0, 0, 0}})) << a;
    }
    delete s;
}

// The first block sends because "send" is on, and the second does not because nothing changed. A
// change on either inlet then sends one more message, and with "send" off a change stays unsent.
TEST_F(OscModules, SendGoesOutOnTheEdgeAndOnChangesOnly) {
    TpgNetwork_OSC_Send* s = Sender(2, 1);
    FeedTo(s->data[0], {1});
    Block(s);
    Block(s);
    EXPECT_EQ(Queued().size(), 1u);
    FeedTo(s->data[1], {5});
    Block(s);
    Block(s);
    EXPECT_EQ(Queued().size(), 1u);
    FeedTo(s->send, {0});
    FeedTo(s->data[0], {2});
    Block(s);
    EXPECT_EQ(Queued().size(), 0u);
    delete s;
}

// The network switched off, or no OSC server open: one warning, nothing
// queued, and the switch-on kept pending until it can go.
TEST_F(OscModules, NetworkOffOrNoServerWarnsOnceAndSendsWhenItComesBack) {
    for (const bool noServer : {false, true}) {
        SCOPED_TRACE(noServer ? "no server" : "network off");
        TpgNetwork_OSC_Send* s = Sender(1, 1);
        if (noServer)
            OscServersOpen() = 0;
        else
            NetworkPolicy.NetworkActive = 0;
        // The trace index wraps around, so lines are counted modulo the ring size. With a ring of
        // 100, going from 99 to 0 gives (0 - 99 + 100) % 100 = 1 line.
        const int32_t before = TraceRingIndex();
        // Five blocks in a row fail, yet only one warning may appear: the module must not write a
        // trace line in each block.
        for (int i = 0; i < 5; ++i)
            Block(s);
        EXPECT_EQ(Queued().size(), 0u);
        EXPECT_EQ((TraceRingIndex() - before + TraceRingSize) % TraceRingSize, 1);
        // Both conditions are restored whichever one was switched off, so the next pass of the
        // loop starts with a working network.
        OscServersOpen() = 1;
        NetworkPolicy.NetworkActive = LongBoolTrue;
        Block(s);
        EXPECT_EQ(Queued().size(), 1u); // the switch-on was kept pending
        delete s;
    }
}

// Each 300-character text is cut to 255 and takes 256 bytes with its terminator. Sixteen of them
// fill 4096 bytes before the address and the type tags are counted, so the whole message is
// refused instead of being sent in part.
TEST_F(OscModules, SendRefusesMessagesPastThePacketAndSplitsNothing) {
    // Sixteen strings of 255 characters need more than 4096 bytes.
    TpgNetwork_OSC_Send* s = Sender(16, 3);
    for (TuFader* d : s->data)
        FeedText(d, std::string(300, 'x'));
    const int32_t before = TraceRingIndex();
    Block(s);
    Block(s);
    EXPECT_EQ(Queued().size(), 0u);
    // Both blocks refuse the message, but only the first one writes a warning.
    EXPECT_EQ((TraceRingIndex() - before + TraceRingSize) % TraceRingSize, 1);
    // One shorter string makes it fit; strings are cut to 255 bytes.
    FeedText(s->data[15], "y");
    // Now 15 * 256 + 4 = 3844 bytes of strings, and the address and tags fit in the rest. The
    // changed inlet is enough to trigger the send; "send" needs no new edge.
    Block(s);
    const std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    std::vector<TTarvoOscMessage> m;
    ASSERT_TRUE(OscDecode(q[0].data(), q[0].size(), m));
    ASSERT_EQ(m[0].args.size(), 16u);
    EXPECT_EQ(m[0].args[0].text, std::string(255, 'x'));
    delete s;
}

// One list on the array inlet is spread over the single data inlets, one value each, starting from
// the first.
TEST_F(OscModules, DataArraySpreadsAndThreeHundredValuesStopAtTheInlets) {
    TpgNetwork_OSC_Send* s = Sender(255, 1);
    std::vector<float> v(300);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i);
    FeedTo(s->ValArray, E(v));
    // The spreading happens in this callback, so it has to run before the block that sends.
    s->CallBack(s, MsgControl, idOscSendDataArray, 0);
    Block(s);
    const std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    std::vector<TTarvoOscMessage> m;
    ASSERT_TRUE(OscDecode(q[0].data(), q[0].size(), m));
    // All 255 type characters go out; the last 45 values are not sent.
    EXPECT_EQ(m[0].tags, std::string(255, 'f'));
    // The values count up from 0, so the last of 255 inlets holds 254. A higher number here would
    // mean values past the inlets were sent.
    EXPECT_EQ(m[0].values.back(), 254.0f);
    delete s;
}

// Module 170 sends the bare bytes, with no address or type tags. Values are limited to 0..255 and
// halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where rounding half up would
// give 13 and 14.
TEST_F(OscModules, SendBytesClampsAndRounds) {
    TpgNetwork_OSC_Send* s = Make<TpgNetwork_OSC_Send>(170, -1);
    FeedTo(s->data[0], {-4, 12.5f, 13.5f, 300});
    Block(s);
    const std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (Bytes{0, 12, 14, 255}));
    delete s;
}

// The receiver keeps the address it was created with. The comparison is case-sensitive and takes
// neither a longer path nor a shorter one. The refused addresses also show that "receive" falls
// back to 0 in a block without a match.
TEST_F(OscModules, ReceiveMatchesTheAddressWithOneTrailingSlash) {
    auto* r = Make<TpgNetwork_OSC_Receive>(278, 2);
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/tarvo", true}, {"/tarvo/", true}, {"/TARVO", false}, {"/tarvo/x", false}, {"/tarv", false}};
    for (const auto& [a, match] : cases) {
        Arrive(a, {F({1})});
        Block(r);
        EXPECT_EQ(r->receive->EVT->GetValue(), match ? 1.0f : 0.0f) << a;
    }
    delete r;
}

// The two arrays hold the same values in different order: DataArray goes outlet by outlet (1, 2,
// then 10, 20) and DataArrayCombined message by message (1, 10, then 2, 20). The surplus 99 is in
// neither.
TEST_F(OscModules, ReceiveGathersOneBlocksMessagesPerOutlet) {
    auto* r = Make<TpgNetwork_OSC_Receive>(278, 2);
    Arrive("/tarvo", {F({1}), F({10}), F({99})}); // the third argument has no outlet
    Arrive("/tarvo", {F({2}), F({20})});
    Block(r);
    EXPECT_TRUE(Equal(Read(*r->data[0]->EVT), E({1, 2})));
    EXPECT_TRUE(Equal(Read(*r->data[1]->EVT), E({10, 20})));
    EXPECT_TRUE(Equal(Read(*r->DataArray->EVT), E({1, 2, 10, 20})));
    EXPECT_TRUE(Equal(Read(*r->DataArrayCombined->EVT), E({1, 10, 2, 20})));
    Arrive("/tarvo", {S("a")});
    Arrive("/tarvo", {S("b")});
    Block(r);
    EXPECT_EQ(r->data[0]->EVT->GetText(), "a,b");
    // Without a message the outlets keep their values, unless asked to pass NULL.
    Block(r);
    EXPECT_EQ(r->data[0]->EVT->GetText(), "a,b");
    FeedTo(r->addPassIfChanged, {1});
    Block(r);
    // Length -1 marks NULL, which is different from an empty list of length 0.
    EXPECT_EQ(r->data[0]->EVT->Flen, -1);
    delete r;
}

// Both filters have to match. The first message fails only on the address and the second only on
// the port, so each filter is tested alone.
TEST_F(OscModules, ReceiveFiltersNarrowTheSenders) {
    auto* r = Make<TpgNetwork_OSC_Receive>(278, 1);
    FeedText(r->IPFilter, "10.0.0.9");
    FeedTo(r->portFilter, {9001});
    // Takes over both filter texts; they are fed before this call.
    r->CallBack(r, MsgControl, idOscReceiveFilter, 0);
    Arrive("/tarvo", {F({1})}, "10.0.0.8", 9001);
    Arrive("/tarvo", {F({2})}, "10.0.0.9", 9000);
    Arrive("/tarvo", {F({3})}, "10.0.0.9", 9001);
    Block(r);
    EXPECT_TRUE(Equal(Read(*r->data[0]->EVT), E({3})));
    delete r;
}

// Reading does not remove a message from the ring: what decides is the block in which it was first
// taken.
TEST_F(OscModules, ModulesOfOneBlockShareAMessageAndLaterOnesDoNot) {
    auto* a = Make<TpgNetwork_OSC_Receive>(278, 1);
    auto* b = Make<TpgNetwork_OSC_Receive>(278, 1);
    Arrive("/tarvo", {F({7})});
    // The clock moves once for both Process calls, which puts a and b in the same block. Calling
    // Block for each would make b a later reader, like c below.
    TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 10;
    a->Process();
    b->Process();
    EXPECT_EQ(b->receive->EVT->GetValue(), 1.0f);
    auto* c = Make<TpgNetwork_OSC_Receive>(278, 1);
    Block(c); // a new module walks from 0 but the message was taken in an earlier block
    EXPECT_EQ(c->receive->EVT->GetValue(), 0.0f);
    delete a;
    delete b;
    delete c;
}

// Sends each type through the real encoder and decoder. Neither module is given an address, so
// this also checks that their defaults match each other.
TEST_F(OscModules, SendAndReceiveAgreeOnEveryType) {
    const uint32_t colour = 0xFF102030u;
    for (int32_t type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        OscInRing().Clear();
        TpgNetwork_OSC_Send* s = Sender(1, type);
        auto* r = Make<TpgNetwork_OSC_Receive>(278, 1);
        if (type == 3)
            FeedText(s->data[0], "héllo");
        else if (type == 4)
            FeedTo(s->data[0], E({std::bit_cast<float>(colour)}));
        else
            FeedTo(s->data[0], type == 2 ? E({1, 2, 3}) : E({-7}));
        Block(s);
        const std::vector<Bytes> q = Queued();
        ASSERT_EQ(q.size(), 1u);
        OscInRing().PushPacket(q[0].data(), q[0].size(), "127.0.0.1", 4000, 9000);
        Block(r);
        const TEVT& e = *r->data[0]->EVT;
        if (type == 3)
            EXPECT_EQ(e.GetText(), "héllo");
        else if (type == 4)
            EXPECT_EQ(e.RawCell(0), colour);
        else if (type == 2)
            EXPECT_TRUE(Equal(Read(e), E({1, 2, 3})));
        else
            EXPECT_TRUE(Equal(Read(e), E({-7})));
        delete s;
        delete r;
    }
}

// Unlike OSC messages, which several modules of a block share, a raw datagram goes to the first
// module whose filters let it through, and the next module gets what follows.
TEST_F(OscModules, ReceiveBytesHandsEachDatagramToOneModuleInPieces) {
    auto* a = Make<TpgNetwork_OSC_Receive>(249, -1);
    auto* b = Make<TpgNetwork_OSC_Receive>(249, -1);
    auto* other = Make<TpgNetwork_OSC_Receive>(249, -1);
    FeedText(other->IPFilter, "10.1.1.1");
    other->CallBack(other, MsgControl, idOscReceiveFilter, 0);
    // Longer than the 4096 bytes a module takes in one block, so the datagram has to be split:
    // 4096 + 904 = 5000.
    Bytes big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    OscRawRing().Push(big.data(), big.size(), "127.0.0.1", 9000);
    const Bytes small{1, 2, 255};
    OscRawRing().Push(small.data(), small.size(), "127.0.0.1", 9000);
    Block(other); // filtered out: takes nothing
    EXPECT_EQ(other->receive->EVT->GetValue(), 0.0f);
    std::vector<int32_t> lengths;
    // a takes the first piece, b the rest and a the small datagram; the last rounds find nothing.
    // An outlet keeps its old data in such a block, so a length is noted only while "receive" is
    // 1, or it would be counted again.
    for (int i = 0; i < 3; ++i) {
        Block(a);
        if (a->receive->EVT->GetValue() == 1) lengths.push_back(a->DataArray->EVT->Flen);
        Block(b);
        if (b->receive->EVT->GetValue() == 1) lengths.push_back(b->DataArray->EVT->Flen);
    }
    // One datagram a block, each piece to one module: 4096 and 904 bytes, then 3.
    EXPECT_EQ(lengths, (std::vector<int32_t>{4096, 904, 3}));
    // The second piece continues at offset 4096 of the datagram, and b still holds it although its
    // later blocks brought nothing.
    EXPECT_EQ(b->DataArray->EVT->Pvalue[0], float(uint8_t(4096 * 7)));
    EXPECT_TRUE(Equal(Read(*a->DataArray->EVT), E({1, 2, 255})));
    delete a;
    delete b;
    delete other;
}

// The messages are given in order of arrival, the captions in the expected order of the outlets.
struct TListerCase {
    const char* name;
    bool sorted, shortNames, split;
    std::vector<std::pair<std::string, int32_t>> messages; // address, argument count
    std::vector<std::string> captions;
};

// An address with several arguments gets one entry per argument with a two-digit suffix, so that
// "-10" sorts after "-09"; a single argument gets no suffix. Names that differ only in case share
// one entry, which keeps the spelling that came first.
TEST_F(OscModules, ListerLearnsATableOfAddresses) {
    const std::vector<TListerCase> cases = {
        {"argument positions", false, false, false, {{"/a/b", 2}}, {"/a/b-01", "/a/b-02"}},
        {"short names", false, true, false, {{"/a/b", 2}}, {"b-01", "b-02"}},
        {"alphabetic order", true, false, false, {{"/c", 1}, {"/a", 1}}, {"/a", "/c"}},
        {"learning order", false, false, false, {{"/c", 1}, {"/a", 1}}, {"/c", "/a"}},
        {"case is one name", false, false, false, {{"/A", 1}, {"/a", 1}}, {"/A"}},
        {"ten and more arguments",
         false,
         false,
         false,
         {{"/m", 10}},
         {"/m-01", "/m-02", "/m-03", "/m-04", "/m-05", "/m-06", "/m-07", "/m-08", "/m-09", "/m-10"}},
    };
    for (const TListerCase& c : cases) {
        SCOPED_TRACE(c.name);
        OscInRing().Clear();
        auto* l = Make<TpgNetwork_Osc_Lister>(333, 16);
        FeedTo(l->sort, {c.sorted ? 1.0f : 0.0f});
        FeedTo(l->shortNames, {c.shortNames ? 1.0f : 0.0f});
        for (const auto& [a, n] : c.messages)
            Arrive(a, std::vector<TOscArg>(size_t(n), F({1})));
        Block(l);
        // The patch thread learns; captions change only on the main thread's refresh.
        EXPECT_EQ(l->params[0]->GetCaption(), "");
        // Stands in for the refresh on the main thread, which carries the learned names over to
        // the captions.
        l->CallBack(l, MsgControl, idOscListerRefresh, 0);
        std::vector<std::string> got;
        for (size_t i = 0; i < l->SList.size(); ++i)
            got.push_back(l->params[i]->GetCaption());
        EXPECT_EQ(got, c.captions);
        // The parameter number and the params array have to agree: the last learned name is
        // reached through both.
        EXPECT_EQ(l->TabFader(OscListerFirstParam + int32_t(got.size()) - 1).Control,
                  l->params[got.size() - 1]);
        delete l;
    }
}

// A wire on the "/c" outlet stays on "/c" when learning "/a" moves it down
// the sorted table: the refresh reconnects the wires by outlet name.
TEST_F(OscModules, ListerWiresFollowTheirAddressWhenLearningMovesIt) {
    // AddModule finds modules by number in the type table, so the network family has to be
    // registered first.
    TModuleTypeTable::AddFamily(RegisterNetworkModules);
    // This test needs real wires, so it uses a patch of its own and AddModule instead of Make, and
    // does not delete the modules itself.
    TuPatch patch(nullptr);
    auto* l = dynamic_cast<TpgNetwork_Osc_Lister*>(patch.AddModule(333, 0, 0, "", "", false, 4));
    auto* s = dynamic_cast<TpgNetwork_OSC_Send*>(patch.AddModule(277, 0, 0, "", "", false, 1));
    ASSERT_TRUE(l && s);
    FeedTo(l->sort, {1});
    FeedText(l->AddressesList, "/b,/c");
    l->CallBack(l, MsgControl, idOscListerAddresses, 0);
    l->CallBack(l, MsgControl, idOscListerRefresh, 0);
    ASSERT_EQ(l->params[1]->GetCaption(), "/c");
    // Wires are stored by the position of the outlet (ParamOrder) and not by its name, which is
    // why a moved name needs the wire to be rewritten.
    ASSERT_TRUE(patch.addConnexion(0, l->params[1]->ParamOrder, TTout, 1, s->data[0]->ParamOrder, TTIn));
    FeedTo(l->learn, {1});
    OscInRing().Clear();
    Arrive("/a", {F({1})});
    Block(l);
    // The table changes from "/b", "/c" to "/a", "/b", "/c", so "/c" moves from outlet 1 to outlet
    // 2. Without the reconnection the wire would now carry "/b".
    l->CallBack(l, MsgControl, idOscListerRefresh, 0);
    ASSERT_EQ(l->params[2]->GetCaption(), "/c");
    ASSERT_EQ(patch.Wires().size(), 1u);
    EXPECT_EQ(patch.Wires()[0].SrcTerm, l->params[2]->ParamOrder);
}

TEST_F(OscModules, ListerDeliversPerNameAndStopsLearningWhenFull) {
    auto* l = Make<TpgNetwork_Osc_Lister>(333, 16);
    // Keeps the order of arrival, so "/n3" is on outlet 3. Sorted as text, "/n10" and "/n11" would
    // come before "/n2" and "/n3" would be elsewhere.
    FeedTo(l->sort, {0});
    for (int i = 0; i < 17; ++i)
        Arrive("/n" + std::to_string(i), {F({float(i)})});
    // A known name still receives values while the table is full. Both values of this block are
    // gathered: 3, then 30.
    Arrive("/n3", {F({30})});
    Arrive("/s", {S("a")});
    Block(l);
    EXPECT_EQ(l->SList.size(), 16u);
    EXPECT_EQ(std::count(l->SList.begin(), l->SList.end(), "/n16"), 0);
    EXPECT_TRUE(Equal(Read(*l->params[3]->EVT), E({3, 30})));
    // Bundled messages apart when asked: /x at position 2 of its bundle.
    l->CallBack(l, MsgControl, 0, 0); // "clear"
    EXPECT_TRUE(l->SList.empty());
    FeedTo(l->separateBundles, {1});
    const Bytes m = Cat({Pad("/x"), Pad(",f"), Words({0x3F800000u})});
    // A bundle starts with its name in 8 bytes and a time tag of two words, where 0, 1 means
    // "immediately". After that each element is preceded by its size, here 12 bytes for the "/x"
    // message.
    Bytes bundle = Cat({Pad("#bundle"), Words({0, 1})});
    for (int i = 0; i < 2; ++i) {
        Put32(bundle, uint32_t(m.size()));
        bundle.insert(bundle.end(), m.begin(), m.end());
    }
    OscInRing().PushPacket(bundle.data(), bundle.size(), "127.0.0.1", 4000, 9000);
    Block(l);
    // With separation on, the two equal addresses get an entry each, numbered from 1 by their
    // place in the bundle.
    EXPECT_EQ(l->SList, (std::vector<std::string>{"/x #1", "/x #2"}));
    delete l;
}

// A typed list fills the table and the captions in the callback itself, with no refresh needed. A
// message for a listed address then lands on the outlet of that name.
TEST_F(OscModules, ListerTakesAnAddressListAndKeepsItInThePatchFile) {
    auto* l = Make<TpgNetwork_Osc_Lister>(333, 16);
    FeedText(l->AddressesList, "/x,/y");
    l->CallBack(l, MsgControl, idOscListerAddresses, 0);
    EXPECT_EQ(l->params[0]->GetCaption(), "/x");
    EXPECT_EQ(l->params[1]->GetCaption(), "/y");
    Arrive("/y", {F({5})});
    Block(l);
    EXPECT_TRUE(Equal(Read(*l->params[1]->EVT), E({5})));
    TuMemIniFile ini("");
    l->SaveData(ini, "M");
    // A second, fresh module reads the section that the first one wrote, so the names can only
    // have come from the saved data.
    auto* back = Make<TpgNetwork_Osc_Lister>(333, 16);
    back->LoadData(ini, "M");
    EXPECT_EQ(back->SList, (std::vector<std::string>{"/x", "/y"}));
    EXPECT_EQ(back->params[1]->GetCaption(), "/y");
    delete l;
    delete back;
}

// A patch section that does not name "send" loads with sending on, as a
// new module has it.
TEST_F(OscModules, SendIsOnAfterLoadingASectionWithoutIt) {
    TuMemIniFile ini("");
    // Writes one unrelated key, so that the section exists but says nothing about "send". Reading
    // the absent key as 0 would switch sending off.
    ini.WriteInteger("M", "Vport", 9001);
    TpgNetwork_OSC_Send* s = Sender(1, 1);
    s->LoadData(ini, "M");
    EXPECT_EQ(s->send->EVT->GetValue(), 1);
    delete s;
}

// Needs no fixture, since OscDecode works only on the bytes and the output list it is given.
TEST(OscDecoding, ArgumentsKeepTheirTypesAndBundlesSplit) {
    // /m ,mTsb: a MIDI word, true, a string, an array of one float; in a bundle with /n ,i.
    const Bytes m =
        Cat({Pad("/m"), Pad(",mTsb"), Bytes{1, 0x90, 60, 100}, Pad("hi"), Words({4, 0x3F800000u})});
    const Bytes n = Cat({Pad("/n"), Pad(",i"), Words({5})});
    // Both messages go into one bundle, and the decoder has to return them as two entries in their
    // order.
    Bytes bundle = Cat({Pad("#bundle"), Words({0, 1})});
    for (const Bytes* p : {&m, &n}) {
        Put32(bundle, uint32_t(p->size()));
        bundle.insert(bundle.end(), p->begin(), p->end());
    }
    std::vector<TTarvoOscMessage> out;
    ASSERT_TRUE(OscDecode(bundle.data(), bundle.size(), out));
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].args.size(), 4u);
    // The four MIDI bytes are packed into the bits of one float, so they are read back with
    // bit_cast and not as a number.
    TMIDI midi = std::bit_cast<TMIDI>(out[0].args[0].values[0]);
    EXPECT_EQ(midi.Msg, 0x90);
    EXPECT_EQ(midi.Data1, 60);
    // T has no bytes in the datagram; its value 1 comes from the tag alone. The string that
    // follows is read correctly only if the decoder does not skip any data for it.
    EXPECT_EQ(out[0].args[1].values, std::vector<float>{1});
    EXPECT_EQ(out[0].args[2].text, "hi");
    EXPECT_EQ(out[0].args[3].values, std::vector<float>{1});
    EXPECT_EQ(out[1].values, std::vector<float>{5});
    // An array whose count runs past the datagram is refused.
    const Bytes bad = Cat({Pad("/b"), Pad(",b"), Words({1000, 0})});
    out.clear();
    EXPECT_FALSE(OscDecode(bad.data(), bad.size(), out));
}

TEST_F(OscModules, InteroperatesWithLibloTools) {
    if (access("/usr/bin/oscdump", X_OK) != 0) GTEST_SKIP() << "liblo-tools missing";
    const std::string dir = tarvo::test::MakeTempFolder("tarvo-oscmod");
    int fd = -1;
    // FreePort leaves a socket open on the port it found. It is closed here so that oscdump can
    // bind the same port.
    const uint16_t dumpPort = FreePort(fd);
    close(fd);
    TTool dump({"oscdump", "-L", std::to_string(dumpPort)}, dir + "/dump.txt");
    TpgNetwork_OSC_Send* s = Sender(2, 0);
    FeedTo(s->data[0], {3});
    FeedTo(s->data[1], {-4});
    Block(s);
    const std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    SendUntilShown(dump, q[0], dumpPort, "/tarvo/");
    EXPECT_NE(dump.Output().find("/tarvo/ ii 3 -4"), std::string::npos) << dump.Output();
    // oscsend's string, integer and float into "OSC Receive".
    const uint16_t inPort = FreePort(fd);
    TTool send({"oscsend", "localhost", std::to_string(inPort), "/tarvo/in", "sif", "word", "12", "0.5"},
               dir + "/send.txt");
    send.Wait();
    const Bytes got = ReceiveOne(fd);
    ASSERT_FALSE(got.empty());
    // No OSC server runs in the test, so the received datagram is handed to the ring directly,
    // with the port it came in on.
    OscInRing().PushPacket(got.data(), got.size(), "127.0.0.1", 5555, inPort);
    auto* r = Make<TpgNetwork_OSC_Receive>(278, 3);
    FeedText(r->address, "/tarvo/in");
    r->CallBack(r, MsgControl, 0, 0);
    Block(r);
    EXPECT_EQ(r->data[0]->EVT->GetText(), "word");
    EXPECT_TRUE(Equal(Read(*r->data[1]->EVT), E({12})));
    EXPECT_TRUE(Equal(Read(*r->data[2]->EVT), E({0.5f})));
    delete s;
    delete r;
    std::filesystem::remove_all(dir);
}

// Every argument type through liblo's tools on loopback: what the send
// module builds of each of its types reads back in oscdump as sent, and
// every type oscsend writes decodes to its value. (liblo refuses a colour
// "r" argument of any kind, so that type has no peer here.)
TEST_F(OscModules, EveryArgumentTypeRoundTripsThroughLibloTools) {
    if (access("/usr/bin/oscdump", X_OK) != 0 || access("/usr/bin/oscsend", X_OK) != 0)
        GTEST_SKIP() << "liblo-tools missing";
    const std::string dir = tarvo::test::MakeTempFolder("tarvo-oscall");
    int fd = -1;
    const uint16_t dumpPort = FreePort(fd);
    close(fd);
    TTool dump({"oscdump", "-L", std::to_string(dumpPort)}, dir + "/dump.txt");
    // What each shows in oscdump goes in the case's name.
    const TSendCase outs[] = {
        {"/a ii 3 -4", 0, {{3}, {-4}}, {}, {}},
        {"/a ff 0.500000 -1.000000", 1, {{0.5f}, {-1}}, {}, {}},
        {"/a bb [12b 0x3f 0x80 00 00 0x40 00 00 00 0x40 0x40 00 00] [0b ]", 2, {{1, 2, 3}, {}}, {}, {}},
        {"/a ss \"abc\" \"h\xC3\xA9llo\"", 3, {}, {"abc", "h\xC3\xA9llo"}, {}},
    };
    int out = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(dumpPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const TSendCase& o : outs) {
        SCOPED_TRACE(o.name);
        const std::vector<Bytes> q = SentOnce(o);
        ASSERT_EQ(q.size(), 1u);
        // oscdump may still be starting: resent until it shows (a hang detector only).
        for (int i = 0; i < 600 && dump.Output().find(o.name) == std::string::npos; ++i) {
            // Looks every 20 ms but sends only on every tenth pass, that is every 200 ms, for at
            // most 12 seconds. Repeated datagrams do no harm, as the check only asks whether the
            // line appears.
            if (i % 10 == 0)
                sendto(out, q[0].data(), q[0].size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_NE(dump.Output().find(o.name), std::string::npos) << dump.Output();
        EXPECT_EQ(dump.Output().find("Invalid"), std::string::npos) << dump.Output();
    }
    close(out);
    dump.Stop();

    const uint16_t inPort = FreePort(fd);
    TTool send({"oscsend", "127.0.0.1", std::to_string(inPort), "/all", "ihfdsScmTFNI", "3", "-5", "0.5", "0.25",
                "word", "sym", "x", "01934064"},
               dir + "/send.txt");
    send.Wait();
    const Bytes got = ReceiveOne(fd);
    ASSERT_FALSE(got.empty());
    std::vector<TTarvoOscMessage> msgs;
    ASSERT_TRUE(OscDecode(got.data(), got.size(), msgs));
    ASSERT_EQ(msgs.size(), 1u);
    const TTarvoOscMessage& m = msgs[0];
    EXPECT_EQ(m.address, "/all");
    EXPECT_EQ(m.tags, "ihfdsScmTFNI");
    // The four types without data still count as arguments, which keeps args in step with the
    // letters in tags.
    ASSERT_EQ(m.args.size(), 12u);
    // The 64-bit integer and the double are stored as floats too. These numbers fit a float
    // exactly, so they can be compared for equality.
    const float numbers[] = {3, -5, 0.5f, 0.25f};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(m.args[size_t(k)].values, std::vector<float>{numbers[k]}) << k;
    EXPECT_EQ(m.args[4].text, "word");
    EXPECT_EQ(m.args[5].text, "sym");
    EXPECT_EQ(m.args[6].values, std::vector<float>{float('x')});
    // Port 1, note on channel 4, note 64, velocity 100, in wire order.
    const TMIDI midi = std::bit_cast<TMIDI>(m.args[7].values.at(0));
    // The low half of the status byte counts channels from 0 while Channel counts from 1, so 0x93
    // is channel 4.
    EXPECT_EQ(midi.Msg, 0x93);
    EXPECT_EQ(midi.Channel, 4);
    EXPECT_EQ(midi.Data1, 0x40);
    EXPECT_EQ(midi.Data2, 0x64);
    EXPECT_EQ(m.args[8].values, std::vector<float>{1});
    EXPECT_EQ(m.args[9].values, std::vector<float>{0});
    EXPECT_EQ(m.args[10].values, std::vector<float>{0});
    EXPECT_EQ(m.args[11].values, std::vector<float>{std::numeric_limits<float>::max()});
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tarvo::testing
