// The RTTrPM receiver module: the outlets for the selection rules of "names to
// receive", refused datagrams leaving the shown trackables alone, and the
// listener on loopback (allow-list, port change, off).
#include <gtest/gtest.h>

#include <atomic>

#include "controls/standard/uSwitch.h"
#include "core/services/uNetworkListeners.h"
#include "engine/modules/uModuleIds.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgRTTrPM.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/TrackingTestSupport.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Trackables A, B, C with timestamps 1, 16777215, 16777216, each with a centroid
// (k, 10k, 100k) and a quaternion; no acceleration module.
Bytes ThreeTrackables() {
    TRTTrPWriter w;
    // The third stamp is 2 to the power 24. The selection test expects 1, 0 and 1 on the timestamp
    // outlet for these three, which are their remainders modulo 16777215.
    const uint32_t stamps[] = {1, 16777215, 16777216};
    for (int k = 1; k <= 3; ++k) {
        w.BeginTrackable(std::string(1, char('A' + k - 1)), true, stamps[k - 1]);
        // For k = 3 this is (3, 30, 300), so any cell read back tells both its trackable and its
        // axis.
        w.Centroid(0, k, 10 * k, 100 * k);
        w.Quaternion(0, 0, 0, 0, k);
    }
    return w.Finish();
}

// Holds one module per test. Most tests hand bytes straight to the module through Arrive, then
// call Process to bring the result to the outlets; only the loopback test goes through a real
// socket.
class RTTrPReceiver : public ModulesTest {
  protected:
    void TearDown() override {
        delete M;
        // The loopback test narrows this list to a single address; the whole loopback block is put
        // back so that later tests don't inherit the narrow one.
        SetListenerPeerNetworks({{0x7F000000u, 0xFF000000u}});
        ModulesTest::TearDown();
    }
    // Looks the module up by number in the kinds table and keeps it in M, which TearDown deletes.
    // Call it once per test, since a second call would overwrite M.
    TpgNetwork_RTTrPM* Make() {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == 831) return M = dynamic_cast<TpgNetwork_RTTrPM*>(k.Create(Patch, 0, 0, -1, -1));
        return nullptr;
    }
    void Arrive(const Bytes& b) {
        M->ReadDatagram(b.data(), b.size(), TUdpPeer{"127.0.0.1", 0x7F000001u, 9});
    }
    // Sets the inlet's text, then calls the module's callback directly with the names id, as
    // SwitchOn does with the on/off id.
    void Names(const std::string& s) {
        TEVT ev(nullptr, 1);
        ev.SetText(s);
        M->namesToReceive->SetEVTValue(&ev);
        M->CallBack(nullptr, 0, idTrackingNames, 0);
    }
    void SwitchOn(bool on) {
        M->OnOff->SetValueNoCallBack(on ? 1 : 0);
        M->CallBack(M->OnOff, 0, idOnOffChanged, 0);
    }
    // The tests tell two lengths apart: -1 is a NULL outlet, 0 an empty one.
    static int32_t Len(TuFader* f) { return f->EVT->Flen; }
    TpgNetwork_RTTrPM* M = nullptr;
};

TEST_F(RTTrPReceiver, CreatedOffWithItsTerminals) {
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(M->GetCaption(), "RTTrPM");
    EXPECT_EQ(M->Num, 831);
    EXPECT_FALSE(M->OnOff->IsOn());
    EXPECT_EQ(M->ListeningPort(), 0);
    EXPECT_EQ(M->Port->EVT->GetIntegerValue(), 24002);
    EXPECT_EQ(M->namesToReceive->EVT->GetText(), "*");
    EXPECT_EQ(Len(M->centroidOut), -1);
}

TEST_F(RTTrPReceiver, SelectionRulesGiveTheOutlets) {
    Make();
    struct TCase {
        const char* names;
        const char* namesOut;
        std::vector<float> orders, timestamps, centroidX;
    } cases[] = {
        {"*", "*,*,*", {0, 0, 0}, {1, 0, 1}, {1, 2, 3}},
        // The second entry keeps its leading space and selects nothing.
        {"b, a", "b", {0}, {0}, {2}},
        {"A,*", "A,*,*,*", {0, 1, 1, 1}, {1, 1, 0, 1}, {1, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        Names(c.names);
        Arrive(ThreeTrackables());
        M->Process();
        EXPECT_EQ(M->allnamesOut->EVT->GetText(), "A,B,C") << c.names;
        // "names" gives the entries, upper-cased; "b" came in lower case.
        EXPECT_EQ(UpperCaseASCII(M->namesOut->EVT->GetText()), UpperCaseASCII(c.namesOut)) << c.names;
        // Each cell is the index of the entry that selected the trackable. With "A,*", A comes
        // once from entry 0 and again from entry 1, ahead of B and C, giving 0, 1, 1, 1.
        EXPECT_TRUE(Equal(Read(*M->orderOut->EVT), E(c.orders))) << c.names;
        EXPECT_TRUE(Equal(Read(*M->timestampOut->EVT), E(c.timestamps))) << c.names;
        const size_t n = c.orders.size();
        // Three cells per selected trackable, four for the quaternion: "A,*" selects four, so 12
        // and 16.
        ASSERT_EQ(Len(M->centroidOut), int32_t(3 * n)) << c.names;
        ASSERT_EQ(Len(M->quaternionOut), int32_t(4 * n)) << c.names;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(M->centroidOut->EVT->Pvalue[3 * i], c.centroidX[i]) << c.names;
            EXPECT_EQ(M->centroidOut->EVT->Pvalue[3 * i + 2], 100 * c.centroidX[i]) << c.names;
            EXPECT_EQ(M->quaternionOut->EVT->Pvalue[4 * i + 3], c.centroidX[i]) << c.names;
        }
        // No acceleration module: the three outlets are NULL, the Euler one all zeros.
        EXPECT_EQ(Len(M->accvelOut), -1);
        EXPECT_EQ(Len(M->accvelaccOut), -1);
        EXPECT_EQ(Len(M->accvelvelOut), -1);
        EXPECT_EQ(Len(M->eulerOut), -1);
        EXPECT_EQ(Len(M->positionOut), 0);
    }
    // A name that matches nothing empties the order and timestamp outlets (length 0), while the
    // vector outlets go NULL (-1).
    Names("nobody");
    Arrive(ThreeTrackables());
    M->Process();
    EXPECT_EQ(M->namesOut->EVT->GetText(), "");
    EXPECT_EQ(Len(M->timestampOut), 0);
    EXPECT_EQ(Len(M->orderOut), 0);
    for (TuFader* f :
         {M->accvelOut, M->accvelaccOut, M->accvelvelOut, M->centroidOut, M->quaternionOut, M->eulerOut})
        EXPECT_EQ(Len(f), -1);
}

TEST_F(RTTrPReceiver, PointsAndTrackedAccelerationsFollowTheirCounts) {
    Make();
    TRTTrPWriter w;
    w.BeginTrackable("P", false);
    w.Point(0, 1, 2, 3, 0);
    w.Point(0, 4, 5, 6, 1);
    w.TrackedAccVel(7, 8, 9, 1, 2, 3, 4, 5, 6, 0);
    w.AccVel(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Arrive(w.Finish());
    M->Process();
    // The two points are joined in sending order, three cells each; the last argument of Point is
    // not among the cells.
    EXPECT_TRUE(Equal(Read(*M->positionOut->EVT), E({1, 2, 3, 4, 5, 6})));
    EXPECT_TRUE(Equal(Read(*M->trackedaccvelOut->EVT), E({7, 8, 9})));
    // Velocity is the last three of the nine values given to TrackedAccVel, while the acceleration
    // checked below is the middle three given to AccVel.
    EXPECT_TRUE(Equal(Read(*M->trackedaccvelvelOut->EVT), E({4, 5, 6})));
    EXPECT_TRUE(Equal(Read(*M->accvelaccOut->EVT), E({4, 5, 6})));
}

std::atomic<int> Flashes{0};

TEST_F(RTTrPReceiver, RefusedDatagramsLeaveTheShownTrackables) {
    Make();
    // The master section's LED flashes for every datagram, refused ones too.
    Flashes = 0;
    SetNetworkInFlashHook([] { ++Flashes; });
    Arrive(ThreeTrackables());
    // Takes up the good datagram, so PacketReceived is down before the refused ones arrive and the
    // checks in the loop mean something.
    M->Process();
    const Bytes good = ThreeTrackables();
    Bytes cut(good.begin(), good.end() - 5);
    // The size field is low byte first: byte 11 holds the low part, byte 12 the high part.
    cut[11] = uint8_t(cut.size()); // the size field agrees: only the bounds refuse it
    cut[12] = uint8_t(cut.size() >> 8);
    Bytes wrongSize = good;
    // Flipping the lowest bit puts the stated size off by exactly one.
    wrongSize[11] ^= 1;
    Bytes badSignature = good;
    badSignature[0] = 0;
    // The last case is ten bytes long, so it ends before the size field at byte 11.
    for (const Bytes& b : {cut, wrongSize, badSignature, Bytes(good.begin(), good.begin() + 10)}) {
        Arrive(b);
        EXPECT_FALSE(M->PacketReceived);
    }
    EXPECT_TRUE(Traced("Invald packet size"));
    EXPECT_TRUE(Traced("Invald RTTrPM header format"));
    EXPECT_EQ(M->DataPacket->NumOfDataPacket, 3);
    EXPECT_EQ(M->DataPacket->DataPacket[2].name, "C");
    EXPECT_EQ(M->DataPacket->DataPacket[2].centroidz, 300.0);
    // One good datagram and four refused ones.
    EXPECT_EQ(Flashes, 5);
    SetNetworkInFlashHook(nullptr);
}

TEST_F(RTTrPReceiver, ListensOnLoopbackForAllowedSendersOnly) {
    Make();
    const uint16_t p1 = FreeLoopbackPort();
    // Set without a callback while the module is off, so the port is in place before SwitchOn
    // opens the listener.
    M->Port->SetValueNoCallBack(p1);
    SwitchOn(true);
    ASSERT_EQ(M->ListeningPort(), p1);
    ASSERT_TRUE(SendDatagram(ThreeTrackables(), "127.0.0.1", "127.0.0.1", p1));
    // The datagram arrives through the socket at its own time, so the test waits for the flag
    // before calling Process.
    ASSERT_TRUE(WaitFor([&] { return M->PacketReceived.load(); }));
    M->Process();
    EXPECT_EQ(M->allnamesOut->EVT->GetText(), "A,B,C");

    // A wire that reports the same port again keeps the listener (and what it read).
    Arrive(ThreeTrackables());
    TEVT same(nullptr, 1);
    same.Pvalue[0] = p1;
    M->Port->SetEVTValue(&same);
    EXPECT_TRUE(M->PacketReceived);
    EXPECT_EQ(M->ListeningPort(), p1);
    // Lowers PacketReceived again; otherwise the check after the stranger's datagram would see the
    // flag left by this one.
    M->Process();

    // Only 127.0.0.1 on the list: a sender at 127.0.0.2 is counted and never read.
    SetListenerPeerNetworks({{0x7F000001u, 0xFFFFFFFFu}});
    TRTTrPWriter w;
    w.BeginTrackable("STRANGER", false);
    ASSERT_TRUE(SendDatagram(w.Finish(), "127.0.0.2", "127.0.0.1", p1));
    // Waiting for the count proves the datagram did arrive; without it, a lowered PacketReceived
    // could just mean it was still on its way.
    ASSERT_TRUE(WaitFor([&] { return M->Strangers.load() == 1; }));
    EXPECT_FALSE(M->PacketReceived);

    // A port change moves the listener.
    const uint16_t p2 = FreeLoopbackPort();
    TEVT ev(nullptr, 1);
    ev.Pvalue[0] = p2;
    // Unlike the silent set before switching on, this delivery makes the running listener move by
    // itself.
    M->Port->SetEVTValue(&ev);
    ASSERT_EQ(M->ListeningPort(), p2);
    ASSERT_TRUE(SendDatagram(ThreeTrackables(), "127.0.0.1", "127.0.0.1", p2));
    EXPECT_TRUE(WaitFor([&] { return M->PacketReceived.load(); }));

    // The datagram received on the second port was never processed, so switching off has to drop
    // the pending flag as well as close the port.
    SwitchOn(false);
    EXPECT_EQ(M->ListeningPort(), 0);
    EXPECT_FALSE(M->PacketReceived);
}

} // namespace
} // namespace tarvo::testing
