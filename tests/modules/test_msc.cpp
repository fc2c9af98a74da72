// MIDI Show Control messages on a table of standard messages: the bytes a
// command builds, the time with its rate bits, the clamped values, refused
// selections, and the reader with and without the SysEx bytes.
#include <gtest/gtest.h>

#include "modules/light/uMSC.h"

namespace tarvo {
namespace {

using B = std::vector<uint8_t>;

TEST(MSC, StandardMessagesByteForByte) {
    auto go = [] {
        TMSCFields f;
        f.QNumber = "12.5";
        f.QList = "3";
        return f;
    };
    TMSCFields timed = go();
    timed.Command = MSC_TIMED_GO;
    MsToMSCTime(3723500, 25, timed);
    TMSCFields set;
    set.Command = MSC_SET;
    set.ControlNumber = 300;
    set.ControlValue = 5;
    set.RateCode = 3;
    TMSCFields fire;
    fire.Command = MSC_FIRE;
    fire.Macro = 200;
    TMSCFields path = go();
    path.Command = MSC_OPEN_CUE_PATH;
    path.QPath = "P";
    TMSCFields all = go();
    all.Command = MSC_ALL_OFF;
    all.Device = 0x7F;
    TMSCFields clock;
    clock.Command = MSC_SET_CLOCK;
    clock.QList = "9";
    TMSCFields full = go();
    full.QPath = "7";
    full.Format = 0x10;
    struct Case {
        const char* what;
        TMSCFields f;
        B bytes;
    };
    for (const Case& c : {
             Case{"GO", go(), {0x7F, 1, 2, 1, 1, '1', '2', '.', '5', 0, '3'}},
             Case{"GO with a path, sound", full, {0x7F, 1, 2, 0x10, 1, '1', '2', '.', '5', 0, '3', 0, '7'}},
             // 25 fps: rate code 1 in the hours byte.
             Case{"TIMED_GO", timed, {0x7F, 1, 2, 1, 4, 0x21, 2, 3, 12, 0, '1', '2', '.', '5', 0, '3'}},
             Case{"SET", set, {0x7F, 1, 2, 1, 6, 0x2C, 0x02, 5, 0, 0x60, 0, 0, 0, 0}},
             Case{"FIRE", fire, {0x7F, 1, 2, 1, 7, 0x7F}},
             Case{"ALL_OFF to all", all, {0x7F, 0x7F, 2, 1, 8}},
             Case{"OPEN_CUE_PATH", path, {0x7F, 1, 2, 1, 0x1D, 'P'}},
             Case{"SET_CLOCK", clock, {0x7F, 1, 2, 1, 0x18, 0, 0, 0, 0, 0, '9'}},
         })
        EXPECT_EQ(BuildMSCMessage(c.f), c.bytes) << c.what;
    for (auto zero : {&TMSCFields::Command, &TMSCFields::Format, &TMSCFields::Device}) {
        TMSCFields f = go();
        f.*zero = 0;
        EXPECT_TRUE(BuildMSCMessage(f).empty());
    }
}

TEST(MSC, ReaderTakesMSCOnlyWithOrWithoutSysExBytes) {
    TMSCMessage m;
    const B go = {0x7F, 5, 2, 1, 1, '1'};
    ASSERT_TRUE(ReadMSCMessage(go.data(), go.size(), m));
    EXPECT_EQ(m.Device, 5);
    EXPECT_EQ(m.Command, MSC_GO);
    const B framed = {0xF0, 0x7F, 0x7F, 2, 1, 8, 0xF7};
    ASSERT_TRUE(ReadMSCMessage(framed.data(), framed.size(), m));
    EXPECT_EQ(m.Command, MSC_ALL_OFF);
    EXPECT_EQ(m.Device, 0x7F);
    // An MTC full frame is universal real-time too, but no MSC: never a GO.
    const B mtc = {0xF0, 0x7F, 0x7F, 1, 1, 0x21, 2, 3, 4, 0xF7};
    EXPECT_FALSE(ReadMSCMessage(mtc.data(), mtc.size(), m));
    const B shortOne = {0x7F, 1, 2, 1};
    EXPECT_FALSE(ReadMSCMessage(shortOne.data(), shortOne.size(), m));
    const B other = {0x7E, 1, 2, 1, 1};
    EXPECT_FALSE(ReadMSCMessage(other.data(), other.size(), m));
    EXPECT_FALSE(ReadMSCMessage(nullptr, 5, m));
    // Device 5 in group 0x71: its own id, its group and all-call.
    for (auto [device, mine] :
         {std::pair<int, bool>{5, true}, {0x71, true}, {0x7F, true}, {6, false}, {0x72, false}})
        EXPECT_EQ(MSCForMe(device, 5, 0x71), mine) << device;
}

} // namespace
} // namespace tarvo
