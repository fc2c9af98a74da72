// MIDI show control and "Create MIDI" on tables of messages: the bytes the
// generator builds for each command (the hours byte carrying the frame
// rate), what it refuses, the messages the decoder takes for this computer,
// and the messages "Create MIDI" makes from its lists.
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uMIDIText.h"
#include "engine/modules/uModuleServices.h"
#include "engine/synchro/uSynchroTime.h"
#include "modules/light/pgLight.h"
#include "modules/light/pgMIDIShowControl.h"
#include "tests/modules/MIDITestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<int>;

// Drives the show control generator, the show control decoder and the message creator one block at
// a time: a test sets a module's inlets, calls Process, then compares what the outlet holds or
// what the command service received. Make creates a module by its kind number, and Of turns an
// outlet's event into integers that can be compared. The frame rate, the device settings and the
// command service outlive a single test, so the fixture restores the first and the decoder test
// resets the other two.
class MIDIShowControl : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitMidiMessageTable();
        SavedFps = MasterFrameRate();
    }
    void TearDown() override {
        SetMasterFrameRate(SavedFps);
        ModulesTest::TearDown();
    }
    // Each value of the event holds one byte as a float; an event of length 0 gives an empty list.
    static Bytes Of(const TEVT& e) {
        Bytes b;
        for (int32_t i = 0; i < e.Flen; ++i)
            b.push_back(int(e.Pvalue[i]));
        return b;
    }
    static void Text(TuFader* f, const std::string& s) { f->EVT->SetText(s); }
    // Gives null for a number that no light module has. Callers pass the result through
    // dynamic_cast, which also turns a module of another class into null, so one null check covers
    // both.
    TuModule* Make(int32_t ANum) {
        for (const TModuleKind& k : LightModuleKinds())
            if (k.Num == ANum) return k.Create(Patch, 0, 0, -1, -1);
        return nullptr;
    }
    float SavedFps = 25;
};

TEST_F(MIDIShowControl, TheGeneratorBuildsEachCommandsData) {
    // The rate is part of the expected bytes: at 25 fps an hour count of 1 gives 0x20 + 1 = 0x21,
    // and a time of zero still gives 0x20.
    SetMasterFrameRate(25);
    // Control numbers and values go out as two 7-bit halves, low half first: 300 is 2 * 128 + 44,
    // hence 0x2C, 0x02, while 65535 is held to 16383, hence 0x7F, 0x7F. Texts go out as ASCII with
    // a 0x00 between them; an empty list adds no separator, so cue 1 with path 7 gives 0x31, 0x00,
    // 0x37.
    struct Case {
        const char* what;
        int32_t command;
        std::string number, list, path;
        float timeMs, macro, ctrlNumber, ctrlValue;
        Bytes data; // after the five header bytes
    } cases[] = {
        {"GO with a cue and a list", 0x01, "12.5", "3", "", 0, 0, 0, 0, {0x31, 0x32, 0x2E, 0x35, 0x00, 0x33}},
        {"GO with a path too", 0x01, "1", "", "7", 0, 0, 0, 0, {0x31, 0x00, 0x37}},
        // 3,723,500 ms at 25 fps: 1 h 2 min 3 s 12 frames; 25 fps is rate 1 in bits 5 and 6.
        {"TIMED_GO", 0x04, "1", "", "", 3723500, 0, 0, 0, {0x21, 0x02, 0x03, 0x0C, 0x00, 0x31}},
        {"SET", 0x06, "", "", "", 0, 0, 300, 5, {0x2C, 0x02, 0x05, 0x00, 0x20, 0, 0, 0, 0}},
        {"SET limits to 14 bits", 0x06, "", "", "", 0, 0, 65535, 0, {0x7F, 0x7F, 0, 0, 0x20, 0, 0, 0, 0}},
        {"FIRE limits its macro", 0x07, "", "", "", 0, 200, 0, 0, {0x7F}},
        {"ALL_OFF has no data", 0x08, "9", "9", "9", 0, 0, 0, 0, {}},
        {"SET_CLOCK: time and list", 0x18, "", "4", "", 1000, 0, 0, 0, {0x20, 0, 1, 0, 0, 0x34}},
        {"OPEN_CUE_PATH: the path", 0x1D, "1", "2", "3", 0, 0, 0, 0, {0x33}},
        {"START_CLOCK: the list", 0x15, "1", "2", "3", 0, 0, 0, 0, {0x32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* m = dynamic_cast<TpgMIDI_Generator_MSC*>(Make(622));
        ASSERT_NE(m, nullptr);
        // The item index doubles as the command byte, which is why the same number appears in the
        // expected header below.
        m->cmd->setItemIndex(c.command);
        Text(m->Qnumber, c.number);
        Text(m->Qlist, c.list);
        Text(m->Qpath, c.path);
        m->time->SetValue(c.timeMs, false);
        m->macroNumber->SetValue(c.macro, false);
        m->ctrlNumber->SetValue(c.ctrlNumber, false);
        m->ctrlValue->SetValue(c.ctrlValue, false);
        m->createMessage->EVT->Pvalue[0] = 1;
        m->Process();
        // Real-time id, device 1, show control sub-id, command format 1, then the command. Device
        // and format are what a new module's lists give. The start and end bytes F0 and F7 are not
        // part of the event.
        Bytes want = {0x7F, 0x01, 0x02, 0x01, c.command};
        want.insert(want.end(), c.data.begin(), c.data.end());
        EXPECT_EQ(Of(*m->sysExOut->EVT), want);
        // Process clears the trigger itself; if it stayed set, the next block would send the
        // message again.
        EXPECT_EQ(m->createMessage->EVT->GetValue(), 0.0f);
        m->Process();
        EXPECT_EQ(m->sysExOut->EVT->Flen, 0) << "one block only";
    }
}

TEST_F(MIDIShowControl, TheGeneratorShowsTheInletsOfItsCommandAndRefusesUnchosenFields) {
    auto* m = dynamic_cast<TpgMIDI_Generator_MSC*>(Make(622));
    ASSERT_NE(m, nullptr);
    const auto shown = [&](TuFader* f) { return m->GetLocation(f) == InModulePanel; };
    EXPECT_TRUE(shown(m->Qnumber) && shown(m->Qlist) && shown(m->Qpath)) << "GO at creation";
    EXPECT_FALSE(shown(m->time) || shown(m->macroNumber));
    m->cmd->setItemIndex(0x07);
    // The test sends this callback itself, because the choice of visible inlets is made in answer
    // to it.
    m->CallBack(m->cmd, MsgControl, TpgMIDI_Generator_MSC::idCommandChanged, 0);
    EXPECT_TRUE(shown(m->macroNumber));
    EXPECT_FALSE(shown(m->Qnumber));
    Text(m->Qnumber, "  12 \t");
    m->CallBack(m->Qnumber, MsgControl, TpgMIDI_Generator_MSC::idCueTextChanged, 0);
    EXPECT_EQ(m->Qnumber->EVT->GetText(), "12");
    // Each pass first puts all three lists on a valid item and then only one on item 0, so an
    // empty outlet can be blamed on that list alone.
    for (TuListBox* l : {m->cmd, m->cmd_format, m->deviceID}) {
        m->cmd->setItemIndex(1);
        m->cmd_format->setItemIndex(1);
        m->deviceID->setItemIndex(1);
        l->setItemIndex(0);
        m->createMessage->EVT->Pvalue[0] = 1;
        m->Process();
        EXPECT_EQ(m->sysExOut->EVT->Flen, 0) << l->GetCaption();
        // A refused request is used up as well, so it is not tried again in each later block.
        EXPECT_EQ(m->createMessage->EVT->GetValue(), 0.0f);
    }
    EXPECT_TRUE(Traced("error_invalid_MSC_message"));
}

TEST_F(MIDIShowControl, TheDecoderTakesMessagesForThisComputer) {
    std::vector<int32_t> commands;
    // The function holds a reference to the local vector, so it must be removed before the test
    // returns.
    ModuleServices().ShowControlCommand = [&](int32_t c) { commands.push_back(c); };
    // The decoder should accept device 5, group 0x71 and the all-call address 0x7F; the rows below
    // vary the address byte around these.
    TarvoSettings.MSCdeviceID = 5;
    TarvoSettings.MSCGroup = 0x71;
    auto* m = dynamic_cast<TpgMIDI_Decoder_MSC*>(Make(883));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->OnOff, nullptr);
    m->OnOff->SetValue(1, false);
    const struct {
        Bytes in;
        int32_t want; // -1: nothing
    } rows[] = {
        {{0x7F, 5, 2, 1, 0x01}, 1},
        {{0xF0, 0x7F, 0x71, 2, 1, 0x02, 0x31, 0xF7}, 2}, // the group, with start and end bytes
        {{0x7F, 0x7F, 2, 1, 0x03}, 3},                   // all-call
        {{0x7F, 5, 2, 1, 0x08}, 8},
        {{0x7F, 6, 2, 1, 0x01}, -1},   // another device
        {{0x7F, 0x72, 2, 1, 0x01}, -1}, // another group
        {{0x7E, 5, 2, 1, 0x01}, -1},   // not real time
        {{0x7F, 5, 2, 1}, -1},         // too short
        {{0xF0, 0x7F, 5, 2, 0xF7}, -1},
        {{0x7F, 5, 2, 1, 0x05}, -1}, // LOAD: ignored
    };
    for (const auto& r : rows) {
        // Emptied for each row, so a command left from the row before can't pass for an answer to
        // this one.
        commands.clear();
        TEVT& e = *m->MSC->EVT;
        e.setLen(int32_t(r.in.size()));
        for (size_t i = 0; i < r.in.size(); ++i)
            e.Pvalue[i] = float(r.in[i]);
        m->Process();
        if (r.want < 0)
            EXPECT_TRUE(commands.empty()) << ::testing::PrintToString(r.in);
        else
            EXPECT_EQ(commands, std::vector<int32_t>{r.want}) << ::testing::PrintToString(r.in);
    }
    m->OnOff->SetValue(0, false);
    commands.clear();
    m->Process();
    EXPECT_TRUE(commands.empty()) << "switched off";
    ModuleServices().ShowControlCommand = nullptr;
    TarvoSettings.MSCdeviceID = 0;
    TarvoSettings.MSCGroup = 0;
}

TEST_F(MIDIShowControl, CreateMIDIMakesMessagesFromItsLists) {
    // EXPECT_NE and not ASSERT_NE: a fatal assertion returns without a value, which a lambda
    // returning a pointer does not allow.
    const auto make = [&] {
        auto* m = dynamic_cast<TpgMIDI_Generator_Create*>(Make(78));
        EXPECT_NE(m, nullptr);
        return m;
    };
    // Triggers one block and copies its messages out, since the next Process replaces what the
    // outlet holds.
    const auto run = [](TpgMIDI_Generator_Create* m) {
        m->createMessage->EVT->Pvalue[0] = 1;
        m->Process();
        std::vector<TMIDI> out;
        for (int32_t i = 0; i < m->midiOut->EVT->Flen; ++i)
            out.push_back(*m->midiOut->EVT->GetMIDIArrayValue(i));
        return out;
    };
    TpgMIDI_Generator_Create* m = make();
    m->midich->setItemIndex(3);
    m->MIDIdata1->SetValue(60, false);
    m->MIDIdata2->SetValue(100, false);
    EXPECT_EQ(run(m), (std::vector<TMIDI>{{3, 0x90, 60, 100}}));
    EXPECT_EQ(m->midiOut->EVT->Flen, 1);
    m->Process();
    EXPECT_EQ(m->midiOut->EVT->Flen, 0) << "one block only";

    // Item 0 stands for all channels, so one request gives 16 messages, in order from channel 1 to
    // 16.
    m->midich->setItemIndex(0);
    m->midimsg->setItemIndex(3); // control change
    const std::vector<TMIDI> all = run(m);
    ASSERT_EQ(all.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(all[i].Channel, i + 1);
    // The channel list still stands at all channels, yet a system message has no channel and must
    // not be repeated 16 times.
    m->midimsg->setItemIndex(13); // start: a system message, once
    EXPECT_EQ(run(m), (std::vector<TMIDI>{{1, 0xFA, 60, 100}}));

    // Arrays: channel, then type, then data 1 (data 2 read modulo its length).
    TpgMIDI_Generator_Create* a = make();
    FeedTo(a->midich, {1, 2});
    FeedTo(a->midimsg, {0, 1});
    FeedTo(a->MIDIdata1, {10, 11, 12});
    FeedTo(a->MIDIdata2, {1, 2});
    const std::vector<TMIDI> grid = run(a);
    // 2 channels * 2 types * 3 first data values = 12. The first data value changes fastest, so
    // the last entry is at (1 * 2 + 1) * 3 + 2 = 11; its second data value is item 2 modulo 2 = 0,
    // which is 1.
    ASSERT_EQ(grid.size(), 12u);
    EXPECT_EQ(grid[0], (TMIDI{1, 0x90, 10, 1}));
    EXPECT_EQ(grid[2], (TMIDI{1, 0x90, 12, 1}));
    EXPECT_EQ(grid[3], (TMIDI{1, 0x80, 10, 1}));
    EXPECT_EQ(grid[11], (TMIDI{2, 0x80, 12, 1}));
    a->MIDIdata1->EVT->setLen(0);
    EXPECT_TRUE(run(a).empty()) << "an empty data 1 makes nothing";
}

} // namespace
} // namespace tarvo::testing
