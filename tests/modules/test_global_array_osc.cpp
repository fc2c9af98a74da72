// The OSC module of a data array: groups sent on change (checked against
// liblo's oscdump), messages received (from liblo's oscsend) written into the
// array, the echo guard, triggers and integers; and the datagram decoder on
// bundles and damaged input.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "core/model/uOscPackets.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSharedRecords.h"
#include "modules/globalarrays/pgGlobalArrayOSC.h"
#include "tests/core/temp_tree.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/OscTestSupport.h"

// Exercises an OSC module and a data array module joined by one array name, without the network
// except in the liblo test. Outgoing, a test changes the array and runs a block, then takes the
// module's packets from the shared output queue and decodes them. Incoming, messages are pushed
// into the shared input ring and the next block writes them into the array. Engine time is a
// global that the fixture moves by hand, so the echo guard is tested without waiting. The last
// test calls the encoder and decoder directly, without the fixture.
extern char** environ;

namespace tarvo::testing {
namespace {

// The array stores raw 32-bit patterns, so a value is reinterpreted, not converted: 0x3F800000
// becomes 1.0.
float AsFloat(uint32_t b) {
    return std::bit_cast<float>(b);
}

class GlobalArrayOSC : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        globalArrayCreateList();
        // The ring outlives a test, so messages left over from an earlier one would be read here.
        OscInRing().Clear();
        NetworkPolicy.OSCOutQueue = new TGFlQueue<TOSCPaketToSend>(10);
        TarvoSettings.EngineTickCountMs = 10000;
        Dir = tarvo::test::MakeTempFolder("tarvo-osc");
        for (const TModuleKind& k : GlobalArrayModuleKinds()) {
            if (k.Num == 730) Owner = dynamic_cast<TpgGlobal_Array_Data*>(k.Create(Patch, 0, 0, 4, -1));
            if (k.Num == 770) M = dynamic_cast<TpgGlobal_Array_Data_OSC*>(k.Create(Patch, 0, 0, -1, -1));
        }
        ASSERT_TRUE(Owner && M);
        for (TpgGlobal_Array_Common* c :
             {static_cast<TpgGlobal_Array_Common*>(Owner), static_cast<TpgGlobal_Array_Common*>(M)}) {
            // Typed in lower case while the helpers look up OSC: the module keeps the upper-case
            // form, and the hash must be taken from that form.
            c->globalArrayName->EVT->SetText("osc");
            c->CallBack(c, MsgControl, idGAName, 0);
        }
        Feed(Owner, 1, {0, 0, 0, 0});
    }
    void TearDown() override {
        // The base fixture is torn down first, while the array list and the queue that the modules
        // use still exist.
        ModulesTest::TearDown();
        globalArrayDestroyList();
        delete std::exchange(NetworkPolicy.OSCOutQueue, nullptr);
        TarvoSettings.EngineTickCountMs = 0;
        std::filesystem::remove_all(Dir);
    }
    void Set(int32_t i, float v) {
        // -1 means no remembered slot, so the lookup goes by name and hash.
        int32_t c = -1;
        globalArraySetValue("OSC", globalArrayHash("OSC"), c, i, std::bit_cast<uint32_t>(v), true, false);
    }
    float Get(int32_t i) {
        int32_t c = -1;
        return AsFloat(globalArrayGetValue("OSC", globalArrayHash("OSC"), c, i));
    }
    // Every queued packet, decoded.
    std::vector<TTarvoOscMessage> Sent(std::vector<std::vector<uint8_t>>* raw = nullptr) {
        std::vector<TTarvoOscMessage> out;
        TOSCPaketToSend p;
        // Popping empties the queue, so tests also call this and ignore the result, to drop what
        // earlier steps queued.
        while (NetworkPolicy.OSCOutQueue->pop(p)) {
            EXPECT_TRUE(OscDecode(p.bytes.data(), p.bytes.size(), out));
            if (raw) raw->push_back(p.bytes);
        }
        return out;
    }
    void Block() {
        // Each call moves engine time by 10 ms before the block, which is the clock the echo guard
        // measures against.
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 10;
        M->Process();
    }
    // The default sender is not the module's own destination, so it meets the timed echo guard and
    // not the permanent one. The message enters the ring already decoded.
    void Receive(const std::string& address, std::vector<float> values, const std::string& ip = "10.0.0.9",
                 uint16_t port = 7000) {
        TTarvoOscMessage m;
        m.address = address;
        m.values = std::move(values);
        m.senderIP = ip;
        m.senderPort = port;
        OscInRing().Push(std::move(m));
    }
    TpgGlobal_Array_Data* Owner = nullptr;
    TpgGlobal_Array_Data_OSC* M = nullptr;
    std::string Dir;
};

TEST_F(GlobalArrayOSC, ChangedGroupsLeaveAsMessages) {
    FeedTo(M->sendActive, {1, 1, 1, 1});
    Block(); // the first check sends what differs from the initial single 0
    Sent();
    // Each case changes element 2. With groups of 1 that is group 3; with groups of 2 it is the
    // first value of group 2, and its unchanged neighbour is sent along. A group of 3 that covers
    // the whole three-value array has no number in its address.
    struct Case {
        float tag;
        int32_t len;
        std::string address;
        std::vector<float> values;
    } cases[] = {{1, 4, "/tarvo/3", {5}}, {2, 4, "/tarvo/2", {5, 0}}, {3, 3, "/tarvo/", {0, 0, 5}}};
    float v = 5;
    for (const Case& k : cases) {
        FeedTo(M->OSCtagSize, {k.tag});
        Feed(Owner, 1, E(std::vector<float>(size_t(k.len), 0.0f)));
        // The new group size and the refilled array may cause sending themselves; after this block
        // and the drain, the write below is the sole change.
        Block();
        Sent();
        Set(2, v);
        Block();
        const std::vector<TTarvoOscMessage> s = Sent();
        ASSERT_EQ(s.size(), 1u) << k.tag;
        EXPECT_EQ(s[0].address, k.address);
        std::vector<float> want = k.values;
        // The 5 in the table marks the place of v, which grows each round: the second case expects
        // {6, 0}, the third {0, 0, 7}.
        for (float& w : want)
            if (w == 5) w = v;
        EXPECT_EQ(s[0].values, want);
        Block();
        EXPECT_TRUE(Sent().empty()); // unchanged: nothing
        v += 1;
    }
    // Integer type rounds half to even; a group past the first 257 has an address too.
    M->dataType->setItemIndex(1);
    FeedTo(M->OSCtagSize, {1});
    FeedTo(M->sendActive, E(std::vector<float>(400, 1.0f)));
    Feed(Owner, 1, E(std::vector<float>(400, 0.0f)));
    Block();
    Sent();
    // Half to even gives 2 for 2.5 and 4 for 3.5; rounding halves up would give 3 for the first.
    Set(0, 2.5f);
    Set(1, 3.5f);
    Set(300, 1);
    Block();
    const std::vector<TTarvoOscMessage> s = Sent();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].values, std::vector<float>{2});
    EXPECT_EQ(s[1].values, std::vector<float>{4});
    EXPECT_EQ(s[2].address, "/tarvo/301");
}

// The title tells which array the module sends, and then the user's name.
TEST_F(GlobalArrayOSC, TheTitleNamesTheArrayAndTheUsersName) {
    EXPECT_EQ(M->GetCaption(), "GA Data OSC [OSC]");
    M->SetModuleUserName("desk");
    EXPECT_EQ(M->GetCaption(), "GA Data OSC [OSC] (desk)");
}

TEST_F(GlobalArrayOSC, ReceivedMessagesWriteTheArray) {
    FeedTo(M->receiveActive, {1, 1, 1, 1, 1, 1, 1, 1});
    FeedTo(M->baseIndex, {7});
    // Numbers in addresses count from 1, so 3 writes index 2.
    Receive("/tarvo/3", {0.25f});
    Block();
    EXPECT_EQ(Get(2), 0.25f);
    EXPECT_TRUE(Equal(Read(*M->indexReceived->EVT), {2}));
    EXPECT_TRUE(Equal(Read(*M->valuesReceived->EVT), {0.25f}));
    // A pair writes the next group too; inverse value; no number goes to the base index.
    FeedTo(M->isPair, {0, 0, 1});
    // Inverse stores 1 - v: 0.25 becomes 0.75 in both elements of the pair, while 0.5 stays 0.5.
    M->inverseValue = LongBoolTrue;
    Receive("/tarvo/3", {0.25f});
    Receive("/tarvo", {0.5f});
    Receive("/other/1", {9});
    Receive("/tarvo/0", {}); // no value: not taken
    Block();
    EXPECT_EQ(Get(2), 0.75f);
    EXPECT_EQ(Get(3), 0.75f);
    EXPECT_EQ(Get(7), 0.5f);
    // The pair reports both its indexes, then the base index follows; the foreign address and the
    // message without a value leave no entry.
    EXPECT_TRUE(Equal(Read(*M->indexReceived->EVT), {2, 3, 7}));
    M->inverseValue = 0;
    // Indexes out of the array store nothing.
    Receive("/tarvo/99999999999", {1});
    Block();
    EXPECT_TRUE(Equal(Read(*M->indexReceived->EVT), E::Empty()));
    // Trigger: 1 sets, the next block clears; 0.5 is reported only.
    M->dataType->setItemIndex(2);
    Receive("/tarvo/5", {1});
    Receive("/tarvo/6", {0.5f});
    Block();
    EXPECT_EQ(Get(4), 1.0f);
    EXPECT_EQ(Get(5), 0.0f);
    EXPECT_TRUE(Equal(Read(*M->valuesReceived->EVT), {1, 0.5f}));
    // No message arrives for this block; the module clears the element by itself.
    Block();
    EXPECT_EQ(Get(4), 0.0f);
}

TEST_F(GlobalArrayOSC, EchoGuardHoldsBackWhatWasJustReceived) {
    FeedTo(M->receiveActive, {1, 1, 1, 1});
    FeedTo(M->sendActive, {1, 1, 1, 1});
    Block();
    Sent();
    // From the very host and port the module sends to: never sent back.
    Receive("/tarvo/1", {0.5f}, "127.0.0.1", 2002);
    // The first block takes the message in; the second would reveal a change that is sent one
    // block late.
    Block();
    Block();
    EXPECT_TRUE(Sent().empty());
    // From another sender: held back for 500 ms of engine time, local changes of that group too.
    Receive("/tarvo/2", {0.7f});
    Block();
    Set(1, 0.8f);
    Block();
    EXPECT_TRUE(Sent().empty());
    // Passes the 500 ms counted from the received message. The new value then leaves as one
    // message, and the held 0.8 does not follow it.
    TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 600;
    Set(1, 0.9f);
    Block();
    ASSERT_EQ(Sent().size(), 1u);
}

TEST_F(GlobalArrayOSC, InteroperatesWithLibloTools) {
    if (access("/usr/bin/oscdump", X_OK) != 0) GTEST_SKIP() << "liblo-tools missing";
    // Our group out to oscdump.
    int fd = -1;
    const uint16_t dumpPort = FreePort(fd);
    // The socket served to find a free port; it must be closed before oscdump can bind that port.
    close(fd);
    TTool dump({"oscdump", "-L", std::to_string(dumpPort)}, Dir + "/dump.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    FeedTo(M->sendActive, {1, 1, 1, 1});
    FeedTo(M->OSCtagSize, {2});
    Block();
    Sent();
    // Elements 2 and 3 form group 2, so two writes before one block give one message.
    Set(2, 0.25f);
    Set(3, 0.5f);
    Block();
    std::vector<std::vector<uint8_t>> raw;
    ASSERT_EQ(Sent(&raw).size(), 1u);
    SendUntilShown(dump, raw[0], dumpPort, "/tarvo/2");
    EXPECT_NE(dump.Output().find("/tarvo/2 ff 0.250000 0.500000"), std::string::npos) << dump.Output();
    // oscsend's message in, through the ring, into the array.
    const uint16_t inPort = FreePort(fd);
    TTool send({"oscsend", "localhost", std::to_string(inPort), "/tarvo/1", "fi", "0.125", "3"},
               Dir + "/send.txt");
    // The datagram waits in the buffer of the still open socket, so it can be read after the
    // sender has ended.
    send.Wait();
    const std::vector<uint8_t> got = ReceiveOne(fd);
    ASSERT_FALSE(got.empty());
    // Raw bytes go in here, so the decoder runs too. The group size is still 2, which places the
    // two values in elements 0 and 1, the integer 3 as 3.0.
    OscInRing().PushPacket(got.data(), got.size(), "127.0.0.1", 5555);
    FeedTo(M->receiveActive, {1, 1});
    Block();
    EXPECT_EQ(Get(0), 0.125f);
    EXPECT_EQ(Get(1), 3.0f);
}

TEST(OscPackets, DecoderReadsBundlesAndRefusesDamage) {
    const float v[2] = {1.5f, -2};
    // 20 bytes: the address padded to 8, the tags ",ff" padded to 4, and two floats.
    const std::vector<uint8_t> msg = OscEncode("/a/1", v, 2, false);
    std::vector<uint8_t> bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Appends one bundle element: its size as four bytes, highest first, then its content.
    const auto put = [&](std::vector<uint8_t>& b, const std::vector<uint8_t>& m) {
        const uint32_t n = uint32_t(m.size());
        b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        b.insert(b.end(), m.begin(), m.end());
    };
    put(bundle, msg);
    // Sent as an integer, 1.5 rounds to 2, and the decoder hands it back as a float.
    put(bundle, OscEncode("/b", v, 1, true));
    std::vector<TTarvoOscMessage> out;
    ASSERT_TRUE(OscDecode(bundle.data(), bundle.size(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].address, "/a/1");
    EXPECT_EQ(out[0].values, (std::vector<float>{1.5f, -2}));
    EXPECT_EQ(out[1].values, std::vector<float>{2});
    // Damaged: cut, a size past the end, an unknown tag, bundles nested too deep.
    std::vector<std::vector<uint8_t>> bad = {{msg.begin(), msg.end() - 4},
                                             {bundle.begin(), bundle.end() - 4}};
    // Byte 8 is the comma that starts the tags, so byte 9 is the first tag.
    std::vector<uint8_t> tag = msg;
    tag[8] = ',';
    tag[9] = 'x';
    bad.push_back(tag);
    // Each round wraps the previous result in the 16-byte bundle header, ending one level deeper
    // than the limit.
    std::vector<uint8_t> deep = msg;
    for (int i = 0; i < OscMaxBundleDepth + 1; ++i) {
        std::vector<uint8_t> b(bundle.begin(), bundle.begin() + 16);
        put(b, deep);
        deep = b;
    }
    bad.push_back(deep);
    // The shortened message lacks its second float, and the shortened bundle holds 8 of the 12
    // bytes its last element declares.
    for (const auto& b : bad) {
        std::vector<TTarvoOscMessage> o;
        EXPECT_FALSE(OscDecode(b.data(), b.size(), o));
    }
}

} // namespace
} // namespace tarvo::testing
