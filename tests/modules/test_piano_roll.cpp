// The piano roll: playback against the synchro in every loop mode (each note
// in the block whose beat window holds it, notes shorter than a block
// included), recording with quantize at two tempos, overdub and rewrite, the
// "events" array, the patterns saved and loaded, undo and its files, and
// edits racing the block.
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleServices.h"
#include "modules/midi/pgPianoRoll.h"
#include "modules/midi/uPianoRollDisplayPanel.h"
#include "modules/midi/uPianoRollMainPanel.h"
#include "modules/midi/uPianoRollPanel.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/modules/GeneratorsTestSupport.h"
#include "tests/modules/MIDITestSupport.h"

namespace tarvo::testing {
namespace {

// A patch that runs, as the engine's patches do while their blocks run.
class TRunningPatch : public TTestPatch {
  public:
    bool PatchIsRunning() override { return true; }
};

// One message collected by Run. Lo is the module's beat before the block and Hi the beat after it,
// so Lo is the larger of the two while the module plays in reverse.
struct TSent {
    int32_t Block;
    double Lo, Hi; // the block's beat window
    TMIDI M;
};

class PianoRoll : public GeneratorsTest {
  protected:
    // std::exchange puts the running patch into Patch before the old one is deleted, so the
    // pointer stays valid throughout. The swap belongs here, ahead of the test bodies, because the
    // modules they make must live in the running patch.
    void SetUp() override {
        GeneratorsTest::SetUp();
        delete std::exchange(Patch, new TRunningPatch());
    }
    // The second argument of MakeNum becomes the number of patterns. The check is an EXPECT
    // because an ASSERT can only be used in a function returning void.
    TpgMIDI_Piano_Roll* Make(int32_t Patterns = 1) {
        auto* m = dynamic_cast<TpgMIDI_Piano_Roll*>(MakeNum(275, Patterns));
        EXPECT_NE(m, nullptr);
        return m;
    }
    // Returns its argument. The work is the implicit conversion at the call: the module's list
    // fields are then driven through the plain TuListBox interface.
    static TuListBox* L(TuListBox* B) { return B; }
    // Feeds the flat "events" array, six values an event, as a cable into the module would; the
    // pattern it reaches is the module's current one.
    static void Notes(TpgMIDI_Piano_Roll* M, const std::vector<float>& Six) { FeedTo(M->Events, E(Six)); }
    // Blocks of the synchro and the module; every message sent with its block's window.
    std::vector<TSent> Run(TpgMIDI_Piano_Roll* M, int32_t Blocks, int32_t From = 0) {
        // From only shifts the block numbers stored in the result; the playhead goes on from where
        // the module stands.
        std::vector<TSent> sent;
        for (int32_t b = From; b < From + Blocks; ++b) {
            // Has to be read before Block, which moves the module on to its next window.
            const double lo = M->OldBeat;
            Block({M});
            // The output holds the messages of the block just run and no earlier ones, so it is
            // copied after every block.
            const TEVT& o = *M->MidiOut->EVT;
            for (int32_t i = 0; i < o.Flen; ++i)
                sent.push_back({b, lo, M->NewBeat, *o.GetMIDIArrayValue(i)});
        }
        return sent;
    }
    // Milliseconds to seconds, times beats a second: a 10 ms block at 120 beats a minute is 0.01 *
    // 120 / 60 = 0.02 beat. The tempo is read at each call, so a result kept from before SetTempo
    // no longer fits.
    double BeatsPerBlock() const { return BlockMs() / 1000.0 * Master->Tempo() / 60.0; }
    // Replaces what the input held. Tests call this once and then run several blocks, so they
    // count on the module taking each message a single time.
    static void MidiIn(TpgMIDI_Piano_Roll* M, std::initializer_list<TMIDI> Ms) {
        TEVT& in = *M->MidiIn->EVT;
        in.setLen(0);
        for (const TMIDI& m : Ms)
            in.ConcatMIDI(m);
    }
};

TEST_F(PianoRoll, IsAMIDIModuleWithItsPatternsAndEmptyEventsArray) {
    TpgMIDI_Piano_Roll* m = Make(4);
    EXPECT_EQ(m->Num, 275);
    EXPECT_EQ(m->GetCaption(), "Piano-Roll");
    ASSERT_TRUE(m->Editor);
    EXPECT_EQ(m->Editor->NbMIDIFiles, 4);
    EXPECT_EQ(m->Current(), m->Editor->PianoRollPanel[1]);
    // An empty pattern shows as an array holding the single value 1, not as an array of length 0.
    EXPECT_TRUE(Equal(Out(m, m->findFaderIndexByCaption("events")), E({1})));
    EXPECT_EQ(m->LoopMode->getItemIndex(), int32_t(prCycle));
    // The default pass is 8 beats long; the pass counts in the loop mode test below are worked out
    // from it.
    EXPECT_EQ(m->EndPos->EVT->GetValue(), 8);
}

// Every note of the pattern is sent in the block whose window holds its start
// (note-on) and its end (note-off), in every loop mode; the passes start where
// the mode says.
TEST_F(PianoRoll, PlaysEachNoteInTheBlockOfItsBeatInEveryLoopMode) {
    struct TCase {
        TPianoRollLoopMode Mode;
        int32_t PassesOfLastNote; // over 20 beats; the note at 5.5 plays only in passes of 8 beats
        int32_t MinPassesOfFirstNote;
    };
    // With passes of 8 beats the note at 0.5 sounds at 0.5, 8.5 and 16.5, so 3 times in 20 beats,
    // and the one at 5.5 at 5.5 and 13.5, so twice. prBar starts again every 4 beats: the first
    // note sounds 5 times and beat 5.5 is never reached.
    const TCase cases[] = {
        {prFreeLoop, 2, 3}, {prCycle, 2, 3}, {prBar, 0, 5}, {prLoopOnBar, 2, 3}, {prLoopOnBeat, 2, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        TpgMIDI_Piano_Roll* m = Make();
        L(m->LoopMode)->setItemIndex(c.Mode);
        // beat, duration, channel, message, note, velocity
        Notes(m, {0.5f, 0.25f, 1, 0x90, 60, 100, 2, 1, 2, 0x90, 64, 90, 5.5f, 1, 1, 0x90, 67, 80});
        // All cases share one synchro, which the earlier cases have already moved on; restarting
        // it gives every mode the same starting point to count passes from.
        Master->RestartClick();
        const int32_t blocks = int32_t(20 / BeatsPerBlock());
        const std::vector<TSent> sent = Run(m, blocks);
        std::map<int, int> ons, offs;
        // Start and end beat by note number, the end being beat plus duration as fed above. at()
        // throws for a note that is not listed, so a stray note fails the test.
        const std::map<int, std::pair<double, double>> span{
            {60, {0.5, 0.75}}, {64, {2, 3}}, {67, {5.5, 6.5}}};
        for (const TSent& s : sent) {
            if (s.M.Msg != 0x90 && s.M.Msg != 0x80) continue;
            const double at = s.M.Msg == 0x90 ? span.at(s.M.Data1).first : span.at(s.M.Data1).second;
            // A note-on with velocity 0 counts as a note-off, as MIDI has it.
            if (s.M.Msg == 0x90 && s.M.Data2 > 0) {
                ++ons[s.M.Data1];
                // The window is half open: a note exactly on the border of two blocks belongs to
                // the later one, so it is neither sent twice nor lost.
                EXPECT_TRUE(s.Lo <= at && at < s.Hi)
                    << "on " << int(s.M.Data1) << " block " << s.Block << " [" << s.Lo << "," << s.Hi << ")";
                EXPECT_EQ(s.M.Channel, s.M.Data1 == 64 ? 2 : 1);
            } else {
                ++offs[s.M.Data1];
            }
        }
        EXPECT_GE(ons[60], c.MinPassesOfFirstNote);
        EXPECT_EQ(ons[67], c.PassesOfLastNote);
        // In prBar the lookup above has left an entry of 0 for note 67; n - 1 is then -1 and the
        // check holds without a note-off.
        for (auto [note, n] : ons)
            EXPECT_GE(offs[note], n - 1) << note; // the last one may still sound
    }
}

TEST_F(PianoRoll, ANoteShorterThanABlockSendsItsNoteOffInTheSameBlock) {
    TpgMIDI_Piano_Roll* m = Make();
    L(m->LoopMode)->setItemIndex(prFreeLoop);
    Notes(m, {1, 0.0005f, 3, 0x90, 72, 100});
    // Two beats stay well inside the first pass of 8, so the note at beat 1 is met exactly once
    // and the count of two messages is exact.
    const std::vector<TSent> sent = Run(m, int32_t(2 / BeatsPerBlock()));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Block, sent[1].Block);
    EXPECT_EQ(sent[0].M, (TMIDI{3, 0x90, 72, 100}));
    EXPECT_EQ(sent[1].M, (TMIDI{3, 0x80, 72, 0}));
}

TEST_F(PianoRoll, ReversePlaysEachNoteFromItsEndToItsStart) {
    TpgMIDI_Piano_Roll* m = Make();
    L(m->LoopMode)->setItemIndex(prFreeLoop);
    Notes(m, {2, 1, 1, 0x90, 60, 100});
    m->Reverse->SetValue(1, false);
    // One block to let the reversal take effect; its messages are dropped so that the windows
    // checked below all run downwards.
    Run(m, 1);
    // Slightly more than a whole pass of 8 beats, so beats 3 and 2 are both crossed wherever the
    // playhead starts. The note may begin a second time, hence at least two messages rather than
    // exactly two.
    std::vector<TSent> sent = Run(m, int32_t(8.5 / BeatsPerBlock()));
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].M, (TMIDI{1, 0x90, 60, 100}));
    // The note covers beats 2 to 3. Going down, beat 3 is met first and gives the note-on, beat 2
    // gives the note-off. The lower end of the window, Hi, is the included one here.
    EXPECT_TRUE(sent[0].Hi <= 3 && 3 < sent[0].Lo) << sent[0].Hi << " " << sent[0].Lo; // the window runs down
    EXPECT_EQ(sent[1].M, (TMIDI{1, 0x80, 60, 0}));
    EXPECT_TRUE(sent[1].Hi <= 2 && 2 < sent[1].Lo);
    EXPECT_GT(sent[1].Block, sent[0].Block);
}

TEST_F(PianoRoll, WithoutAnEditorTheModulePassesItsInputThrough) {
    TpgMIDI_Piano_Roll* m = Make();
    m->CurMIDIPanel = nullptr;
    m->Editor = nullptr; // as after a failed creation (the editor stays the module's child)
    L(m->LoopMode)->setItemIndex(prFreeLoop);
    // Each of these callbacks works on the editor or its patterns when there is one; without one
    // they must all return without touching the null pointers.
    for (intptr_t id : {idPRPlay, idPRNumFile, idPRClear, idPRUndo, idPRStartPos, idPRShow, idPRLoadDirect})
        m->CallBack(m, MsgControl, id, 0);
    Notes(m, {1, 1, 1, 0x90, 60, 100});
    // There is no pattern to take the notes, so the array still reads as that of an empty pattern.
    EXPECT_TRUE(Equal(Out(m, m->findFaderIndexByCaption("events")), E({1})));
    // Recording is asked for as well: with nowhere to record to, the input must still reach the
    // output, and just once over the three blocks.
    m->Rec->SetValue(1, false);
    MidiIn(m, {{1, 0x90, 61, 90}});
    const std::vector<TSent> sent = Run(m, 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].M, (TMIDI{1, 0x90, 61, 90}));
}

TEST_F(PianoRoll, StepByStepAndPpqSlaveFollowTheirInputs) {
    TpgMIDI_Piano_Roll* m = Make();
    L(m->LoopMode)->setItemIndex(prStepByStep);
    Notes(m, {1, 0.5f, 1, 0x90, 60, 100, 3, 0.5f, 1, 0x90, 62, 100});
    Run(m, 1); // the clock's first block moves nothing
    std::vector<int> notes;
    // One callback moves one step. There are two notes and three steps, so the third step has to
    // come round to note 60 again. Note-offs are left out of the list, since they may fall in the
    // blocks of a later step.
    for (int step = 0; step < 3; ++step) {
        m->CallBack(m, MsgControl, idPRNextStep, 0);
        for (const TSent& s : Run(m, 2))
            if (s.M.Msg == 0x90) notes.push_back(s.M.Data1);
    }
    EXPECT_EQ(notes, (std::vector<int>{60, 62, 60})); // wraps to the first step

    TpgMIDI_Piano_Roll* s = Make();
    L(s->LoopMode)->setItemIndex(prPpqSlave);
    Notes(s, {1, 0.5f, 1, 0x90, 60, 100});
    // The first block takes 0.9 as the position to start from. The next one then covers 0.9 to
    // 1.2, which holds the note's start at 1 but not its end at 1.5, so exactly one message is
    // sent.
    s->PpqPos->SetValue(0.9f, false);
    Run(s, 1);
    s->PpqPos->SetValue(1.2f, false);
    const std::vector<TSent> sent = Run(s, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].M.Msg, 0x90);
}

TEST_F(PianoRoll, TransformsWhatItSends) {
    TpgMIDI_Piano_Roll* m = Make();
    L(m->LoopMode)->setItemIndex(prFreeLoop);
    Notes(m, {0.5f, 0.25f, 1, 0x90, 120, 100, 1, 0, 1, 0xB0, 0, 77, 1.5f, 0, 1, 0xB0, 0, 55});
    // The indexes rely on the events being sorted by beat: 0 is the note, 1 the controller value
    // 77, 2 the value 55. A status of 1 marks a committed note, and a lane's points carry the lane
    // number plus 1.
    m->Current()->MIDIfile.EventsDS[1].status = 2; // a point of lane 1
    m->Current()->MIDIfile.EventsDS[2].status = 3; // lane 2 has no controller: silent
    // The stored index is one above the controller number, which leaves room for an entry meaning
    // no controller.
    m->Current()->CCNumIndex[1] = 8;               // controller 7
    // 120 + 10 is 130, limited to 127. The note-off must get the same shift and limit, or the note
    // sounding at 127 would never be released.
    m->Pitch->SetValue(10, false);
    // The gain is in decibels: -6 is a factor of about 0.501, which turns velocity 100 into 50.
    // The controller value 77 is not scaled.
    m->Gain->SetValue(-6, false);
    // Replaces the channel of everything sent, controllers included; the events themselves were
    // fed with channel 1.
    L(m->ChannelOut)->setItemIndex(5);
    std::vector<TMIDI> sent;
    for (const TSent& s : Run(m, int32_t(2 / BeatsPerBlock())))
        sent.push_back(s.M);
    ASSERT_EQ(sent.size(), 3u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], (TMIDI{5, 0x90, 127, 50}));
    EXPECT_EQ(sent[1], (TMIDI{5, 0x80, 127, 0}));
    EXPECT_EQ(sent[2], (TMIDI{5, 0xB0, 7, 77}));
}

// Recording at two tempos with every quantize value: the note lands on the
// quantized beat of its block; a note-off sets the duration from there.
TEST_F(PianoRoll, RecordsNotesQuantizedAtTwoTempos) {
    // Steps a beat for each entry of the Quantiz list, in list order; 0 stands for no quantizing.
    const double steps[] = {0, 1, 2, 3, 4, 6, 8, 16, 32};
    for (float tempo : {90.0f, 140.0f}) {
        for (int32_t q = 0; q < 9; ++q) {
            SCOPED_TRACE(std::to_string(tempo) + " quantize " + std::to_string(q));
            // Set before BeatsPerBlock is used below, since the block counts depend on the tempo.
            SetTempo(tempo);
            TpgMIDI_Piano_Roll* m = Make();
            L(m->LoopMode)->setItemIndex(prFreeLoop);
            L(m->Quantiz)->setItemIndex(q);
            L(m->RecMode)->setItemIndex(1); // overdub: keeps the section
            m->Rec->SetValue(1, false);
            // Recording begins in a block, not in SetValue, so the light can only be checked after
            // one has run.
            Run(m, 1);
            ASSERT_EQ(m->IsRecordingLed->EVT->GetValue(), 1);
            const int32_t onBlock = int32_t(1.37 / BeatsPerBlock());
            Run(m, onBlock);
            MidiIn(m, {{1, 0x90, 61, 99}});
            Run(m, 1);
            // A recorded message gets the beat at the end of its block, so NewBeat is read after
            // the block that took the note in.
            const double xOn = m->NewBeat;
            const int32_t held = int32_t(0.6 / BeatsPerBlock());
            Run(m, held);
            MidiIn(m, {{1, 0x80, 61, 0}});
            Run(m, 1);
            const double xOff = m->NewBeat;
            // The playhead follows the tempo (within the free loop's snap to quarter beats).
            EXPECT_NEAR(xOff - xOn, (held + 1) * BeatsPerBlock(), 0.13);
            // Stopping also needs a block: that is where the recorded events are committed to the
            // pattern and the light goes out.
            m->Rec->SetValue(0, false);
            Run(m, 1);
            EXPECT_EQ(m->IsRecordingLed->EVT->GetValue(), 0);
            const TEventTokenDSarray& ev = m->Current()->MIDIfile.EventsDS;
            ASSERT_EQ(ev.size(), 1u);
            // With 4 steps a beat, an xOn of 1.37 gives 5.48, rounded to 5, so the note lands at
            // 1.25. With 2 steps it gives 2.74, rounded to 3, and the note lands later than
            // played, at 1.5.
            const double want = steps[q] == 0 ? xOn : std::nearbyint(xOn * steps[q]) / steps[q];
            EXPECT_NEAR(ev[0].beat, want, 1e-5);
            // The end stays where it was played and only the start is moved, so rounding lengthens
            // or shortens the note. A note never gets shorter than an eighth of a beat.
            EXPECT_NEAR(ev[0].duration, std::max(0.125, xOff - want), 1e-4);
            EXPECT_EQ(ev[0].midi, (TMIDI{1, 0x90, 61, 99}));
            EXPECT_EQ(ev[0].status, 1);
        }
    }
}

TEST_F(PianoRoll, RewriteReplacesThePatternAndOverdubAddsWhilePlaying) {
    // The values are the entries of the RecMode list: 0 rewrites, 1 overdubs.
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "rewrite" : "overdub");
        TpgMIDI_Piano_Roll* m = Make();
        L(m->LoopMode)->setItemIndex(prFreeLoop);
        L(m->RecMode)->setItemIndex(mode);
        Notes(m, {0.25f, 0.5f, 1, 0x90, 50, 100});
        m->Rec->SetValue(1, false);
        // Half a beat is enough to pass the pattern's own note at 0.25, which decides whether it
        // is played during the recording.
        std::vector<TSent> sent = Run(m, int32_t(0.5 / BeatsPerBlock()));
        // Both messages arrive in one block and so share a beat; this is what makes the order by
        // data 1, the controller's 1 before note 70, visible below.
        MidiIn(m, {{2, 0x90, 70, 90}, {2, 0xB0, 1, 33}});
        const std::vector<TSent> more = Run(m, 1);
        sent.insert(sent.end(), more.begin(), more.end());
        int played = 0;
        for (const TSent& s : sent)
            played += s.M.Data1 == 50 && s.M.Msg == 0x90;
        EXPECT_EQ(played, mode == 0 ? 0 : 1); // a rewrite plays nothing
        m->Rec->SetValue(0, false);
        Run(m, 1);
        std::vector<int> notes;
        for (const TEventTokenDS& e : m->Current()->MIDIfile.EventsDS) {
            notes.push_back(e.midi.Data1);
            EXPECT_EQ(e.status, 1); // committed
        }
        if (mode == 0)
            EXPECT_EQ(notes, (std::vector<int>{1, 70})); // sorted by beat, then data 1
        else
            EXPECT_EQ(notes.size(), 3u);
        EXPECT_EQ(m->StartPos->EVT->GetValue(), 0);
    }
}

TEST_F(PianoRoll, TheInputBeforeARecordStartLandsAtBeatZero) {
    TpgMIDI_Piano_Roll* m = Make();
    L(m->LoopMode)->setItemIndex(prFreeLoop);
    MidiIn(m, {{1, 0x90, 40, 80}});
    // The message comes while recording is off and is not fed again, so the event checked below
    // can only come from input the module has kept. It was played before beat 0 and must not get a
    // negative beat.
    Run(m, 3);
    m->Rec->SetValue(1, false);
    Run(m, 1);
    ASSERT_FALSE(m->Current()->MIDIfile.EventsDS.empty());
    EXPECT_EQ(m->Current()->MIDIfile.EventsDS[0].beat, 0);
    EXPECT_EQ(m->Current()->MIDIfile.EventsDS[0].midi.Data1, 40);
}

TEST_F(PianoRoll, TheEventsArrayGoesInAndOutSixValuesAnEvent) {
    TpgMIDI_Piano_Roll* m = Make();
    const int32_t ev = m->findFaderIndexByCaption("events");
    // The second group is out of range in every value: beat -4 and duration -1 become 0, channel
    // 40 becomes 16, message 999 becomes 240, and the data values 300 and -2 become 127 and 0. The
    // closing 7 is the partial group.
    Notes(m, {1, 2, 3, 0x90, 64, 100, -4, -1, 40, 999, 300, -2, 7});
    EXPECT_TRUE(Equal(Out(m, ev), E({0, 0, 16, 240, 127, 0, 1, 2, 3, 0x90, 64, 100})))
        << Show(Out(m, ev)); // clamped, sorted by beat, the last partial group ignored
    Notes(m, {1, 2, 3});
    EXPECT_EQ(Out(m, ev).Len, 12); // shorter than one event: ignored
    Notes(m, {0, 1, 1, 0x90, 60, 0});
    Notes(m, std::vector<float>(6, 0.0f));
    EXPECT_EQ(m->Current()->MIDIfile.EventsDS.size(), 1u);
}

TEST_F(PianoRoll, PatternsAreSavedAndLoadedWithTheWorkspace) {
    TpgMIDI_Piano_Roll* m = Make(3);
    // The array goes to the current pattern, here 1; pattern 2 is filled directly below, so the
    // two can be told apart after loading.
    Notes(m, {1, 1, 1, 0x90, 60, 100});
    // The low four bits of the message hold the channel counted from 0, so 0x91 is a note-on of
    // channel 2 and reads back as {2, 0x90, ...}.
    m->Editor->PianoRollPanel[2]->MIDIfile.addEventDS(2, 0.5f, 0x91, 62, 90, 1, false);
    m->Editor->PianoRollPanel[2]->MIDIfile.DS2RT(true);
    m->Editor->PianoRollPanel[2]->CCNumIndex[3] = 11;
    m->Editor->PianoRollPanel[2]->EndPosLoop = 12;
    m->Editor->PianoRollPanel[2]->SetNbDisplayedBeat(16);
    L(m->Editor->Quantize)->setItemIndex(7);
    m->Editor->ApplySelectedFile(2);
    TuMemIniFile ini("");
    m->SaveData(ini, "P");
    // The section names are part of the saved format: the module's own name plus "EDITOR" for the
    // editor, with "M-2-" in front for pattern 2. Changing how they are built would leave stored
    // patterns unread.
    EXPECT_EQ(ini.ReadInteger("PEDITOR", "SEL", 0), 2);
    EXPECT_EQ(ini.ReadInteger("M-2-PEDITOR", "CCNUM3", 0), 11);

    TpgMIDI_Piano_Roll* l = Make(3);
    l->LoadData(ini, "P");
    Run(l, 1); // the selection is served at the next block
    EXPECT_EQ(l->Current(), l->Editor->PianoRollPanel[2]);
    EXPECT_EQ(l->NumFile->EVT->GetValue(), 2);
    // The module's end position takes its value from the loop end stored in the selected pattern.
    EXPECT_EQ(l->EndPos->EVT->GetValue(), 12);
    EXPECT_EQ(l->Editor->GetQuantize(), 8);
    const TuPianoRollPanel* p2 = l->Editor->PianoRollPanel[2];
    EXPECT_EQ(p2->CCNumIndex[3], 11);
    EXPECT_EQ(p2->FnbDisplayedBeat, 16);
    ASSERT_EQ(p2->MIDIfile.EventsDS.size(), 1u);
    EXPECT_EQ(p2->MIDIfile.EventsDS[0].midi, (TMIDI{2, 0x90, 62, 90}));
    ASSERT_EQ(l->Editor->PianoRollPanel[1]->MIDIfile.EventsDS.size(), 1u);

    // A stored selection beyond the patterns is brought back to the last one.
    ini.WriteInteger("PEDITOR", "SEL", 40);
    TpgMIDI_Piano_Roll* c = Make(3);
    c->LoadData(ini, "P");
    Run(c, 1);
    EXPECT_EQ(c->Editor->SelectedFile, 3);
    EXPECT_EQ(c->Current(), c->Editor->PianoRollPanel[3]);
}

TEST_F(PianoRoll, EditorSelectsPatternsAndLoadsFilesWithWholeBarLoops) {
    TpgMIDI_Piano_Roll* m = Make(4);
    TuPianoRollMainPanel& ed = *m->Editor;
    ed.ApplySelectedFile(4);
    // From the last pattern it wraps to the first. The module's current pattern changes at once,
    // while the editor's SelectedFile follows only when the main queue is served.
    ed.NextFile();
    EXPECT_EQ(m->Current(), ed.PianoRollPanel[1]);
    Drain(qtMain);
    EXPECT_EQ(ed.SelectedFile, 1);
    ed.PrevFile();
    Drain(qtMain);
    EXPECT_EQ(ed.SelectedFile, 4);
    // A pattern without a file is captioned with the module's name and its number; once a file is
    // loaded, the file name without its extension takes that place.
    EXPECT_EQ(ed.WindowCaption, "Piano-Roll [4]");

    TTempDocuments docs("pianoroll");
    ASSERT_TRUE(docs.Made());
    // Files whose last event ends at these beats get loops of whole 4-beat bars.
    for (auto [end, loop] :
         std::vector<std::pair<float, float>>{{9.5f, 12}, {3.5f, 4}, {8.5f, 8}, {12.5f, 16}}) {
        TuMIDIFile f;
        f.addEventDS(0, end, 0x90, 60, 100, 1, false);
        f.DS2RT(true);
        const std::string fn = docs.Docs + "/song.mid";
        ASSERT_TRUE(f.SaveAsMIDIFile(fn));
        ed.AddFile(3, fn);
        // This is not a plain rounding up to the next bar: 12.5 gives 16, but 8.5 gives 8, half a
        // beat before the event ends.
        EXPECT_EQ(ed.PianoRollPanel[3]->EndPosLoop, loop) << end;
        EXPECT_EQ(ed.PianoRollPanel[3]->StartPosLoop, 0);
    }
    ed.ApplySelectedFile(3);
    EXPECT_EQ(ed.WindowCaption, "song [3]");
}

// A pattern button's menu imports the chosen files from the selected pattern
// on (whichever button it was), one file a pattern, as far as patterns go.
TEST_F(PianoRoll, APatternButtonImportsFilesFromTheSelectedPatternOn) {
    TpgMIDI_Piano_Roll* m = Make(4);
    TuPianoRollMainPanel& ed = *m->Editor;
    Drain(qtMain);
    // With pattern 3 of 4 selected and three files chosen, the first two go into 3 and 4 and the
    // third has nowhere to go.
    ed.ApplySelectedFile(3);
    TTempDocuments docs("pianoroll-import");
    ASSERT_TRUE(docs.Made());
    std::vector<std::string> files;
    for (int32_t i = 1; i <= 3; ++i) {
        TuMIDIFile f;
        // The note number, 60 plus the file's number, tells which file a pattern received.
        f.addEventDS(0, float(i), 0x90, uint8_t(60 + i), 100, 1, false);
        f.DS2RT(true);
        files.push_back(docs.Docs + "/f" + std::to_string(i) + ".mid");
        ASSERT_TRUE(f.SaveAsMIDIFile(files.back()));
    }
    TuButton* first = nullptr;
    // The search goes on after a match, so the last button with this id is kept. Any of them will
    // do, since the import starts at the selected pattern and not at the button's own.
    for (int32_t i = 0; i < ed.ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TuButton*>(ed.Components(i)); b && b->CallBackID == 60160) first = b;
    ASSERT_NE(first, nullptr);
    first->ClearCommands();
    first->CreateCommands();
    // Points into the button's own command list, so it is valid only as long as the commands are
    // not built again.
    const TCommandType* import = nullptr;
    for (const TCommandType& c : first->Commands)
        if (c.CallbackID == 720641) import = &c;
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->Caption, "cmd_import_midi_files");
    // Answers the file dialog in place of a user. It refers to the local file list, so it is taken
    // away again right after the call.
    UiDialogs::SetResponder([&](const TDialogRequest& R) {
        TDialogAnswer a;
        EXPECT_TRUE(R.MultiSelect);
        a.Result = mrOk;
        a.Files = files;
        return a;
    });
    import->CallBack(first, MsgControl, import->CallbackID, 0);
    UiDialogs::SetResponder(nullptr);
    Drain(qtMain);
    EXPECT_TRUE(ed.IsEmptyFile(1));
    EXPECT_TRUE(ed.IsEmptyFile(2));
    ASSERT_EQ(ed.PianoRollPanel[3]->MIDIfile.EventsDS.size(), 1u);
    EXPECT_EQ(ed.PianoRollPanel[3]->MIDIfile.EventsDS[0].midi.Data1, 61);
    ASSERT_EQ(ed.PianoRollPanel[4]->MIDIfile.EventsDS.size(), 1u);
    EXPECT_EQ(ed.PianoRollPanel[4]->MIDIfile.EventsDS[0].midi.Data1, 62);
    EXPECT_EQ(ed.SelectedFile, 3);
}

// A file dropped on the editor's pattern goes to the selected pattern while
// that one is empty, else to the next one; the last one is replaced.
TEST_F(PianoRoll, AFileDroppedOnThePatternFillsTheSelectedOneOrTheNext) {
    TpgMIDI_Piano_Roll* m = Make(4);
    TuPianoRollMainPanel& ed = *m->Editor;
    TTempDocuments docs("pianoroll-pattern-drop");
    ASSERT_TRUE(docs.Made());
    const std::string fn = docs.Docs + "/song.mid";
    ASSERT_TRUE(WriteOneNoteMIDIFile(fn));
    // All drops go to the panel of pattern 1, which is never selected here; that it is still empty
    // at the end shows that the selection, not the panel, decides.
    TuPianoRollPanel& shown = *ed.PianoRollPanel[1];
    EXPECT_FALSE(shown.DropFile(docs.Docs + "/song.txt"));
    EXPECT_TRUE(ed.IsEmptyFile(1));
    struct TCase {
        int32_t Selected, LoadsInto;
    };
    // The cases build on each other: 2 is empty and filled, then it is full and 3 takes the file,
    // 4 is filled, and at last 4 is full with nothing after it and is replaced, still holding one
    // event.
    for (const TCase c : {TCase{2, 2}, TCase{2, 3}, TCase{4, 4}, TCase{4, 4}}) {
        // Needed in each round, because a drop that goes on to the next pattern selects that one
        // too.
        ed.ApplySelectedFile(c.Selected);
        ASSERT_TRUE(shown.DropFile(fn));
        Drain(qtMain);
        EXPECT_EQ(ed.SelectedFile, c.LoadsInto);
        EXPECT_EQ(ed.PianoRollPanel[size_t(c.LoadsInto)]->MIDIfile.EventsDS.size(), 1u);
        EXPECT_EQ(ed.WindowCaption, "song [" + std::to_string(c.LoadsInto) + "]");
    }
    EXPECT_TRUE(ed.IsEmptyFile(1));
}

// Stopping at the end of a pass moves the grid on when "at the end" asks for
// it (never while looping, nor in a kiosk without grid); an edit realigns it.
TEST_F(PianoRoll, TheEndOfAPassMovesTheGridOnAndAnEditRealignsIt) {
    // Copies the process-wide services and the kiosk setting when made and puts them back on every
    // way out of the test, a failed ASSERT included. The callbacks set below refer to local
    // vectors and must not outlive them.
    struct TRestore {
        TModuleServices Services = ModuleServices();
        int32_t NoGrid = KioskPolicy.ModeNoGrid.load();
        ~TRestore() {
            ModuleServices() = Services;
            KioskPolicy.ModeNoGrid = NoGrid;
        }
    } restore;
    std::vector<TuModule*> moves, realigns;
    ModuleServices().GridNextSection = [&](TuModule* M) { moves.push_back(M); };
    ModuleServices().RealignGrid = [&](TuModule* M) { realigns.push_back(M); };
    struct TCase {
        int32_t AtTheEnd;
        bool Loop, NoGrid;
        size_t Moves;
    };
    // The grid moves only when all three agree: "at the end" is 1, the loop is off and the kiosk
    // allows a grid. Each other case changes one of them.
    for (const TCase c : {TCase{1, false, false, 1}, TCase{0, false, false, 0}, TCase{1, true, false, 0},
                          TCase{1, false, true, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.AtTheEnd << c.Loop << c.NoGrid);
        moves.clear();
        KioskPolicy.ModeNoGrid = c.NoGrid ? LongBoolTrue : LongBoolFalse;
        TpgMIDI_Piano_Roll* m = Make();
        L(m->LoopMode)->setItemIndex(prFreeLoop);
        L(m->AtTheEnd)->setItemIndex(c.AtTheEnd);
        m->PlayLoop->SetValueNoCallBack(c.Loop ? 1 : 0);
        Notes(m, {1, 1, 1, 0x90, 60, 100});
        Master->RestartClick();
        m->PlayBtn->SetValueNoCallBack(1); // a loop starts by itself, one pass by the play button
        // The button was set without its callback, so the play command is given here by hand,
        // once.
        m->CallBack(m->PlayBtn, MsgControl, idPRPlay, 0);
        // Three times the end position, 24 beats for the default 8: one pass is long over, and a
        // loop has come past its end more than once without a move.
        Run(m, int32_t(3 * m->EndPos->EVT->GetValue() / BeatsPerBlock()));
        if (!c.Loop) {
            EXPECT_GT(m->TickPosition, m->EndPos->EVT->GetValue());
        }
        EXPECT_EQ(moves.size(), c.Moves);
        for (TuModule* x : moves)
            EXPECT_EQ(x, m);
    }
    for (const bool noGrid : {false, true}) {
        KioskPolicy.ModeNoGrid = noGrid ? LongBoolTrue : LongBoolFalse;
        TpgMIDI_Piano_Roll* m = Make();
        // Making the module may itself queue notices; they are served and then cleared, so the
        // list holds only what NotifyChanged causes.
        Drain(qtMain);
        realigns.clear();
        m->Current()->NotifyChanged();
        Drain(qtMain);
        EXPECT_EQ(realigns, noGrid ? std::vector<TuModule*>{} : std::vector<TuModule*>{m});
    }
}

TEST_F(PianoRoll, TheDisplayPanelTakesDroppedMIDIFilesShowsThePlayheadAndSwitchesPatterns) {
    TpgMIDI_Piano_Roll* m = Make(2);
    ASSERT_NE(m->Display, nullptr);
    EXPECT_EQ(m->panCtrl, m->Display);
    TTempDocuments docs("pianoroll-drop");
    ASSERT_TRUE(docs.Made());
    const std::string fn = docs.Docs + "/drop.mid";
    ASSERT_TRUE(WriteOneNoteMIDIFile(fn));
    EXPECT_FALSE(m->Display->DropFile(docs.Docs + "/drop.txt"));
    m->AllowDropSwitch->SetValueNoCallBack(0);
    EXPECT_FALSE(m->Display->DropFile(fn));
    m->AllowDropSwitch->SetValueNoCallBack(1);
    EXPECT_TRUE(m->Display->DropFile(fn));
    EXPECT_EQ(m->Current()->MIDIfile.EventsDS.size(), 1u);
    EXPECT_EQ(m->Current()->EndPosLoop, 4);

    L(m->LoopMode)->setItemIndex(prFreeLoop);
    Drain(qtMain);
    Run(m, int32_t(1 / BeatsPerBlock()));
    // The cursor is a fraction of the loop, whose length of 4 beats came with the dropped file.
    // After about one beat it stands near 0.25, with two blocks' worth of tolerance.
    EXPECT_NEAR(m->Display->CursorPos(), m->TickPosition / 4, 2 * BeatsPerBlock());
    EXPECT_GT(m->Display->CursorPos(), 0.2);

    m->Display->CallBack(m->Display, MsgControl, idToolBarNext, 0);
    EXPECT_EQ(m->Current(), m->Editor->PianoRollPanel[2]); // at once; the editor follows on the main queue
    // Lets the editor catch up on pattern 2 before the step back is asked for.
    Drain(qtMain);
    m->Display->CallBack(m->Display, MsgControl, idToolBarPrevious, 0);
    EXPECT_EQ(m->Current(), m->Editor->PianoRollPanel[1]);
}

TEST_F(PianoRoll, DirectFileNamesStayInsideTheUsersFolders) {
    TTempDocuments docs("pianoroll-direct");
    ASSERT_TRUE(docs.Made());
    TuMIDIFile f;
    f.addEventDS(0, 1, 0x90, 64, 100, 1, false);
    f.DS2RT(true);
    // The same file is put inside and outside the user's folder, so only its place can make the
    // difference when loading.
    for (const std::string& d : {docs.Docs, docs.Outside})
        ASSERT_TRUE(f.SaveAsMIDIFile(d + "/in.mid"));
    TpgMIDI_Piano_Roll* m = Make();
    // Gives the number of events after the attempt: a refused file leaves the pattern as it was,
    // which is empty the first time.
    auto load = [&](const std::string& fn) {
        m->FileName->EVT->SetText(fn);
        m->CallBack(m, MsgControl, idPRLoadDirect, 0);
        return m->Current()->MIDIfile.EventsDS.size();
    };
    EXPECT_EQ(load(docs.Outside + "/in.mid"), 0u);
    EXPECT_EQ(load(docs.Docs + "/in.mid"), 1u);
    // Two events, unlike the one in the loaded file, so the file read back below is known to hold
    // this pattern.
    Notes(m, {0, 1, 1, 0x90, 70, 100, 1, 1, 1, 0x90, 71, 100});
    m->FileName->EVT->SetText(docs.Outside + "/out.mid");
    m->CallBack(m, MsgControl, idPRSaveDirect, 0);
    EXPECT_FALSE(std::filesystem::exists(docs.Outside + "/out.mid"));
    m->FileName->EVT->SetText(docs.Docs + "/out.mid");
    m->CallBack(m, MsgControl, idPRSaveDirect, 0);
    TuMIDIFile back;
    ASSERT_TRUE(back.ReadFile(docs.Docs + "/out.mid"));
    EXPECT_EQ(back.EventsDS.size(), 2u);
    m->AllowAnyPath = LongBoolTrue;
    EXPECT_EQ(load(docs.Outside + "/in.mid"), 1u);
}

TEST_F(PianoRoll, UndoRestoresStepsAndKeepsItsFilesBounded) {
    struct TRestore {
        TModuleServices Services = ModuleServices();
        ~TRestore() { ModuleServices() = Services; }
    } restore;
    std::vector<std::string> info;
    ModuleServices().InfoLine = [&](const std::string& AText, int32_t AMs, int32_t AColor) {
        EXPECT_EQ(AMs, 3000);
        EXPECT_EQ(AColor, int32_t(clHintsBack));
        info.push_back(AText);
    };
    TpgMIDI_Piano_Roll* m = Make();
    TuPianoRollPanel& p = *m->Current();
    Notes(m, {1, 1, 1, 0x90, 60, 100});
    // The undo step is written on the main queue, so the queue is served after each edit to have
    // the step stored before the next one.
    Drain(qtMain);
    p.SelectAll();
    p.CopySelection();
    p.setCursorPos(4);
    p.PasteSelection(); // step 1
    Drain(qtMain);
    p.SelectAll();
    p.DeleteSelection(); // step 2
    Drain(qtMain);
    EXPECT_TRUE(p.MIDIfile.EventsDS.empty());
    p.Undo();
    EXPECT_EQ(p.MIDIfile.EventsDS.size(), 2u);
    p.Undo();
    ASSERT_EQ(p.MIDIfile.EventsDS.size(), 1u);
    EXPECT_EQ(p.MIDIfile.EventsDS[0].beat, 1);
    const int32_t before = p.UndoCount;
    // These are undos three to five. At most two steps are left, so the last is refused; the count
    // stops at 0 and the refusal still gives its own information line.
    p.Undo(); // the array's own clear
    p.Undo();
    p.Undo();
    EXPECT_EQ(p.UndoCount, 0);
    EXPECT_LE(before, 2);
    // Each undo says so in the information line, and so does each refused one.
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[0], Translate("cmd_undo"));
    EXPECT_EQ(info[1], Translate("cmd_undo"));
    EXPECT_EQ(info.back(), Translate("warning_cant_undo"));

    // A gesture that changed nothing drops its own step, even before that step is written.
    p.StoreForUndo();
    Drain(qtMain);
    const int32_t kept = p.UndoCount;
    // The file names are indexed by the step count, so the entry at UndoCount belongs to the
    // newest step.
    const std::string keptFile = p.UnDoFileNameTab.at(size_t(kept));
    p.StoreForUndo();
    // The queue is deliberately not served between the two calls: the new step is still pending,
    // and it is this one that must go, not the stored step before it.
    p.InvalidateLastUndo();
    Drain(qtMain);
    EXPECT_EQ(p.UndoCount, kept);
    EXPECT_EQ(p.UnDoFileNameTab.at(size_t(kept)), keptFile);
    EXPECT_TRUE(std::filesystem::exists(keptFile));

    // Ten steps more than allowed: the count has to stop at the limit and the files of the oldest
    // steps have to go, or the folder would grow with every edit.
    for (int32_t i = 0; i < PianoRollMaxUndoSteps + 10; ++i) {
        p.StoreForUndo();
        Drain(qtMain);
    }
    EXPECT_EQ(p.UndoCount, PianoRollMaxUndoSteps);
    int32_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(PianoRollUndoFolder()))
        files += e.is_regular_file();
    EXPECT_LE(files, PianoRollMaxUndoSteps);
}

// Edits on the main thread race a block thread that holds the patch lock as
// the engine does; under ThreadSanitizer this shows any unguarded access.
TEST_F(PianoRoll, EditsRacePlaybackSafely) {
    TpgMIDI_Piano_Roll* m = Make();
    L(m->LoopMode)->setItemIndex(prFreeLoop);
    Notes(m, {0, 0.1f, 1, 0x90, 60, 100, 0.5f, 0.1f, 1, 0x90, 62, 100});
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0};
    std::thread block([&] {
        while (!stop.load()) {
            // The lock covers both the block and the read of its output, which the next block or
            // an edit may change. The sum is not checked; it makes the thread read the output as
            // the engine would.
            m->LockPatch();
            m->Process();
            sent += m->MidiOut->EVT->Flen;
            m->unLockPatch();
        }
    });
    TuPianoRollPanel& p = *m->Current();
    for (int32_t i = 0; i < 200; ++i) {
        p.SelectAll();
        p.CopySelection();
        p.setCursorPos(float(i % 4));
        p.PasteSelection();
        p.SelectAll();
        p.DeleteSelection();
        // Refills the pattern that the delete has just emptied, so the block has something to play
        // again. The second duration grows by 0.001 a round, so no two feeds are alike.
        Notes(m, {0, 0.1f, 1, 0x90, 60, 100, 0.5f, 0.1f + float(i) / 1000, 1, 0x90, 62, 100});
    }
    // The block thread ends after its current round, and joining it leaves the main thread alone
    // with the pattern. The last feed was the last edit, so exactly its two events must remain.
    stop = true;
    block.join();
    Drain(qtMain);
    EXPECT_EQ(p.MIDIfile.EventsDS.size(), 2u);
}

} // namespace
} // namespace tarvo::testing
