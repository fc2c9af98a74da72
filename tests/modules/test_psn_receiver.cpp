// The PosiStageNet receiver module: the outlets for the selection rules,
// refused datagrams leaving the tracker list alone, and the listener: a group
// joined on the loopback interface and shared by two receivers, a unicast
// "multicast group", a sender outside the allow-list and a port change.
#include <gtest/gtest.h>

#include "controls/standard/uSwitch.h"
#include "core/services/uNetworkListeners.h"
#include "engine/modules/uModuleIds.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgPosiStageNet.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/TrackingTestSupport.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Sets just the position and status bits, so speed counts as never received. Both values follow
// from x: x = 2 gives the position 2, 4, 6 and the status 0.2, which lets a test tell trackers and
// axes apart.
TuTracker Tracker(uint16_t id, float x, uint64_t stamp) {
    TuTracker t;
    t.id = id;
    t.dataset = (1u << tdPos) | (1u << tdstatus);
    t.pos = {x, 2 * x, 3 * x};
    t.status = x / 10;
    t.timestamp = stamp;
    return t;
}

// Packets reach a module in two ways here: Arrive hands bytes straight to ReadDatagram, so the
// result is there on return, while the listener tests send real datagrams and have to wait for
// them. In both cases the outlets change only once Process has run.
class PsnReceiver : public ModulesTest {
  protected:
    void TearDown() override {
        for (TpgNetwork_PosiStageNet* m : Made)
            delete m;
        SetListenerPeerNetworks({{0x7F000000u, 0xFF000000u}});
        ModulesTest::TearDown();
    }
    TpgNetwork_PosiStageNet* Make() {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == 852) {
                // The fixture owns the module from here on and TearDown deletes it. If the cast
                // fails, a null is stored, and deleting that does nothing.
                Made.push_back(dynamic_cast<TpgNetwork_PosiStageNet*>(k.Create(Patch, 0, 0, -1, -1)));
                return Made.back();
            }
        return nullptr;
    }
    static void Arrive(TpgNetwork_PosiStageNet* M, const Bytes& b) {
        M->ReadDatagram(b.data(), b.size(), TUdpPeer{"127.0.0.1", 0x7F000001u, 9});
    }
    static void Text(TpgNetwork_PosiStageNet* M, TuFader* F, const std::string& s, intptr_t AId) {
        TEVT ev(nullptr, 1);
        ev.SetText(s);
        F->SetEVTValue(&ev);
        // The callback is made by hand with the control's id, so the module takes up the new text
        // before the next packet or block.
        M->CallBack(nullptr, 0, AId, 0);
    }
    static void SwitchOn(TpgNetwork_PosiStageNet* M, bool on) {
        M->OnOff->SetValueNoCallBack(on ? 1 : 0);
        M->CallBack(M->OnOff, 0, idOnOffChanged, 0);
    }
    // Trackers 1 "T1" and 2 "T2" with data, 3 "T3" only announced.
    static void Announce(TpgNetwork_PosiStageNet* M) {
        // The info packet has to come first: it replaces the list with trackers that have no data,
        // so sent second it would wipe the positions.
        Arrive(M, PsnInfoPacket({}, "sys", {{1, "T1"}, {2, "T2"}, {3, "T3"}}));
        // These two stamps must come out of the timestamp outlet as 0 and 1. T2 alone still gives
        // 1, so the result does not shift with the selection.
        Arrive(M, PsnDataPacket({}, {Tracker(1, 1, 16777215), Tracker(2, 2, 16777216)}));
    }
    std::vector<TpgNetwork_PosiStageNet*> Made;
};

TEST_F(PsnReceiver, CreatedOffWithItsTerminals) {
    TpgNetwork_PosiStageNet* m = Make();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "PosiStageNet");
    EXPECT_EQ(m->Num, 852);
    EXPECT_FALSE(m->OnOff->IsOn());
    EXPECT_EQ(m->IP->EVT->GetText(), "236.10.10.10");
    EXPECT_EQ(m->Port->EVT->GetIntegerValue(), 56565);
    EXPECT_EQ(m->ListeningPort(), 0);
    EXPECT_EQ(m->positionOut->EVT->Flen, -1);
}

TEST_F(PsnReceiver, SelectionRulesGiveTheOutlets) {
    TpgNetwork_PosiStageNet* m = Make();
    Announce(m);
    struct TCase {
        const char* names;
        const char* namesOut;
        std::vector<float> timestamps, posX;
    } cases[] = {
        // T3 has no data: never output, even with "*".
        {"*", "T1,T2", {0, 1}, {1, 2}},
        {"t2", "T2", {1}, {2}},
        {"t2,*", "T2,T1,T2", {1, 0, 1}, {2, 1, 2}},
    };
    for (const TCase& c : cases) {
        Text(m, m->namesToReceive, c.names, idTrackingNames);
        // An empty data packet alters no tracker but marks a packet as received, which makes the
        // next block rewrite the outlets under the new selection.
        Arrive(m, PsnDataPacket({}, {}));
        m->Process();
        EXPECT_EQ(m->allnamesOut->EVT->GetText(), "T1,T2,T3");
        // Names match without regard to case, and a tracker matched twice is output twice: "t2,*"
        // gives T2, then T1 and T2 again from the star.
        EXPECT_EQ(m->namesOut->EVT->GetText(), c.namesOut) << c.names;
        EXPECT_TRUE(Equal(Read(*m->timestampOut->EVT), E(c.timestamps))) << c.names;
        const size_t n = c.posX.size();
        ASSERT_EQ(m->positionOut->EVT->Flen, int32_t(3 * n));
        ASSERT_EQ(m->speedOut->EVT->Flen, int32_t(3 * n)); // never received: zeros
        for (size_t i = 0; i < n; ++i) {
            // Index 3 * i + 1 is the Y of the i-th selected tracker, which Tracker() made 2 * x.
            EXPECT_EQ(m->positionOut->EVT->Pvalue[3 * i + 1], 2 * c.posX[i]);
            EXPECT_EQ(m->statusOut->EVT->Pvalue[i], c.posX[i] / 10);
        }
    }
    // Nothing selected: "names" empties, the arrays keep the last selection.
    Text(m, m->namesToReceive, "nobody", idTrackingNames);
    Arrive(m, PsnDataPacket({}, {}));
    m->Process();
    EXPECT_EQ(m->namesOut->EVT->GetText(), "");
    // Three entries are left over from the last case, "t2,*".
    EXPECT_EQ(m->timestampOut->EVT->Flen, 3);
    // After a new info packet no tracker has data: nothing is output.
    Text(m, m->namesToReceive, "*", idTrackingNames);
    Arrive(m, PsnInfoPacket({}, "sys", {{1, "T1"}}));
    m->Process();
    EXPECT_EQ(m->namesOut->EVT->GetText(), "");
}

TEST_F(PsnReceiver, RefusedDatagramsLeaveTheList) {
    TpgNetwork_PosiStageNet* m = Make();
    Announce(m);
    m->Process();
    Bytes data = PsnDataPacket({}, {Tracker(1, 50, 0)});
    Bytes root = data;
    root[0] = 0x34, root[1] = 0x12;
    // One byte short, so the root's length runs past the end of the datagram.
    Bytes cut(data.begin(), data.end() - 1);
    for (const Bytes& b : {root, cut}) {
        Arrive(m, b);
        // Counted as received all the same: the block rewrites the outlets.
        EXPECT_TRUE(m->PacketReceived);
        m->Process();
    }
    EXPECT_TRUE(Traced("Invald PosiStageNet Packet format"));
    ASSERT_EQ(m->trackersList.size(), 3u);
    // Still 1 from Announce; had either packet been taken, it would be 50.
    EXPECT_EQ(m->trackersList[0].pos.X, 1.0f);
    EXPECT_EQ(m->namesOut->EVT->GetText(), "T1,T2");
}

TEST_F(PsnReceiver, TwoReceiversShareAGroupOnLoopback) {
    const std::string group = "239.255.77.77";
    if (!LoopbackMulticastWorks(group)) GTEST_SKIP() << "no multicast route on the loopback interface";
    const uint16_t port = FreeLoopbackPort();
    TpgNetwork_PosiStageNet *a = Make(), *b = Make();
    for (TpgNetwork_PosiStageNet* m : {a, b}) {
        Text(m, m->IP, group, idTrackingServer);
        Text(m, m->ListenOn, "127.0.0.1", idTrackingServer);
        // Set without a callback while the module is still off, so the listener first opens on
        // this port when switched on.
        m->Port->SetValueNoCallBack(port);
        SwitchOn(m, true);
        ASSERT_EQ(m->ListeningPort(), port);
    }
    ASSERT_TRUE(SendDatagram(PsnDataPacket({}, {Tracker(4, 4, 0)}), "127.0.0.1", group, port, "127.0.0.1"));
    for (TpgNetwork_PosiStageNet* m : {a, b}) {
        // The datagram comes in through the listener, so the flag has to be awaited before a block
        // can output it.
        ASSERT_TRUE(WaitFor([&] { return m->PacketReceived.load(); }));
        m->Process();
        EXPECT_EQ(m->positionOut->EVT->Flen, 3);
    }
}

TEST_F(PsnReceiver, UnicastGroupAllowListAndPortChange) {
    TpgNetwork_PosiStageNet* m = Make();
    Text(m, m->IP, "192.168.1.10", idTrackingServer); // not a group: nothing joined
    const uint16_t p1 = FreeLoopbackPort();
    m->Port->SetValueNoCallBack(p1);
    SwitchOn(m, true);
    ASSERT_EQ(m->ListeningPort(), p1);
    ASSERT_TRUE(SendDatagram(PsnDataPacket({}, {Tracker(5, 5, 0)}), "127.0.0.1", "127.0.0.1", p1));
    ASSERT_TRUE(WaitFor([&] { return m->PacketReceived.load(); }));
    m->Process();
    EXPECT_EQ(m->positionOut->EVT->Flen, 3);

    SetListenerPeerNetworks({{0x7F000001u, 0xFFFFFFFFu}});
    ASSERT_TRUE(SendDatagram(PsnDataPacket({}, {Tracker(6, 6, 0)}), "127.0.0.2", "127.0.0.1", p1));
    // Waiting for the count proves that the datagram arrived and was turned away. Without it, the
    // two checks below could pass merely because nothing had come in yet.
    ASSERT_TRUE(WaitFor([&] { return m->Strangers.load() == 1; }));
    // This relies on the earlier Process having cleared the flag set by tracker 5.
    EXPECT_FALSE(m->PacketReceived);
    EXPECT_EQ(IndexOfTracker(m->trackersList, 6), -1);

    const uint16_t p2 = FreeLoopbackPort();
    TEVT ev(nullptr, 1);
    ev.Pvalue[0] = p2;
    // Unlike SetValueNoCallBack above, this moves the running listener to the new port at once,
    // without switching off and on.
    m->Port->SetEVTValue(&ev);
    ASSERT_EQ(m->ListeningPort(), p2);
    ASSERT_TRUE(SendDatagram(PsnDataPacket({}, {Tracker(7, 7, 0)}), "127.0.0.1", "127.0.0.1", p2));
    EXPECT_TRUE(WaitFor([&] { return m->PacketReceived.load(); }));
    SwitchOn(m, false);
    EXPECT_EQ(m->ListeningPort(), 0);
}

} // namespace
} // namespace tarvo::testing
