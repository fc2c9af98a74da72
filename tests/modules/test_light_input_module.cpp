// "ArtNet SACN In": one frame a block from the engine's input queue, with the
// universe of that very frame; two modules take turns; short frames give
// short arrays.
#include <gtest/gtest.h>

#include "modules/light/pgLight.h"
#include "modules/light/pgLightInput.h"
#include "modules/light/uArtNetDMXManager.h"
#include "platform/net/uUdpServer.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo {
namespace {

// The host's peer predicate accepts every address, so the made-up sender used by Receive cannot be
// refused by it.
TLightEngineHost AllowAll() {
    TLightEngineHost h;
    h.PeerAllowed = [](uint32_t) { return true; };
    return h;
}

class LightInputModule : public testing::ModulesTest {
  protected:
    TuArtNetDMXManager Engine{AllowAll()};
    void SetUp() override {
        ModulesTest::SetUp();
        SetLightEngine(&Engine);
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown, so the pointer is taken back
        // while Engine still exists.
        SetLightEngine(nullptr);
        ModulesTest::TearDown();
    }
    // Looks the module up by its number, 675, and yields null when no kind has it or the created
    // object is of another type.
    TpgLight_ArtNet_SACN_Input* Make() {
        for (const TModuleKind& k : LightModuleKinds())
            if (k.Num == 675) return dynamic_cast<TpgLight_ArtNet_SACN_Input*>(k.Create(Patch, 0, 0, -1, -1));
        return nullptr;
    }
    // An ArtDmx of ASlots slots as it arrives from a node.
    void Receive(int32_t AUniverse, size_t ASlots, uint8_t AFirst) {
        TuArtNetDMXPacket f;
        f.Create();
        f.SetUniverseNum(AUniverse);
        // The length goes high byte first: 512 is 2, 0 and 24 is 0, 24. Only the header and ASlots
        // bytes are handed over, so ASlots may be at most 512.
        f.LengthHi = uint8_t(ASlots >> 8);
        f.LengthLo = uint8_t(ASlots & 0xFF);
        for (size_t i = 0; i < ASlots; ++i)
            f.Payload[i] = uint8_t(AFirst + i);
        Engine.ReadArtNet(reinterpret_cast<const uint8_t*>(&f), ArtDmxHeaderSize + ASlots,
                          TUdpPeer{"10.0.0.9", 0x0A000009, 6454});
    }
};

TEST_F(LightInputModule, OneFrameABlockWithItsOwnUniverse) {
    auto* m = Make();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "ArtNet SACN In");
    EXPECT_EQ(m->ArrayOut->EVT->Flen, 512) << "a whole frame of zeros before the first";
    // All three frames are queued before the first Process, so the loop below shows one leaving
    // per call, in order of arrival. Universe 300 needs both universe bytes.
    Receive(3, 512, 10);
    Receive(300, 24, 50);
    Receive(7, 512, 90);
    struct Step {
        int32_t universe, len;
        float first;
    };
    for (const Step s : {Step{3, 512, 10}, Step{300, 24, 50}, Step{7, 512, 90}}) {
        m->Process();
        EXPECT_EQ(m->universe->EVT->GetIntegerValue(), s.universe);
        EXPECT_EQ(m->ArrayOut->EVT->Flen, s.len);
        EXPECT_EQ(m->ArrayOut->EVT->GetArrayValue(0), s.first);
        EXPECT_EQ(m->receiveTrigger->EVT->GetValue(), 1);
    }
    // Nothing waits: the trigger drops, the outlets keep the last frame.
    m->Process();
    EXPECT_EQ(m->receiveTrigger->EVT->GetValue(), 0);
    EXPECT_EQ(m->universe->EVT->GetIntegerValue(), 7);
}

TEST_F(LightInputModule, TwoModulesTakeTurnsAndNoLightStopsThem) {
    auto* a = Make();
    auto* b = Make();
    Receive(1, 512, 1);
    Receive(2, 512, 2);
    a->Process();
    b->Process();
    EXPECT_EQ(a->universe->EVT->GetIntegerValue(), 1);
    EXPECT_EQ(b->universe->EVT->GetIntegerValue(), 2);
    Receive(5, 512, 5);
    // With -1 a waiting frame is neither taken nor signalled: the trigger falls to 0 and the count
    // stays 1. KioskPolicy outlives the test, so the flag is put back at once.
    KioskPolicy.ModeNoLight = -1;
    a->Process();
    KioskPolicy.ModeNoLight = 0;
    EXPECT_EQ(a->receiveTrigger->EVT->GetValue(), 0);
    EXPECT_EQ(Engine.DMXInCount(), 1u);
}

} // namespace
} // namespace tarvo
