// The multi-sample MIDI sampler with real files: element choice by note and
// velocity, polyphony and voice stealing, note offs, all notes off, the note
// offset, pitch bend, the attack and release envelope, output gains on more
// outputs than the sample has channels, a chord with no allocation on the
// processing thread, a block while the bank is being changed, and the bank:
// files, comma texts, untrusted counts and ranges, presets, the export of a
// bank's samples and a dropped bank.
#include <cmath>
#include <fstream>
#include <set>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "fuzz/sampler_bank_fuzz_body.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/papgDrawMidiSampler.h"
#include "modules/audio/pgMIDISampler.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/uBlockRoutines.h"
#include "tests/audio/CountingAllocator.h"
#include "tests/modules/FileListTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

// Block length in samples. SetUp gives it to the engine and Block advances the clock by it, so
// both must use this constant: 64 samples at 48 kHz are 64 / 48 = 1.333 ms.
constexpr int32_t B = 64;

// Velocity filters first: a range that does not hold it is out, and -1 means none is left. The
// note never rejects a range, it only ranks them by distance to the nearer edge. Note 30 is 6 from
// 36 and 18 from 48, so the first range plays it although it lies outside both. In the fifth case
// the wide range contains note 48 yet loses, because its nearest edge is farther away.
TEST(MIDISamplerChoice, NearestEdgeAmongTheRangesHoldingTheVelocity) {
    struct TCase {
        std::vector<TRangeBytes> Ranges;
        int32_t Note, Velo, Want;
    };
    const std::vector<TCase> cases = {
        {{{36, 47, 0, 127}, {48, 59, 0, 127}}, 47, 100, 0},
        {{{36, 47, 0, 127}, {48, 59, 0, 127}}, 48, 100, 1},
        {{{36, 47, 0, 127}, {48, 59, 0, 127}}, 30, 100, 0},
        {{{36, 47, 0, 127}, {48, 59, 0, 127}}, 70, 100, 1},
        {{{36, 72, 0, 127}, {50, 50, 0, 127}}, 48, 100, 1}, // edge distance 2 against 12
        {{{36, 36, 0, 63}, {36, 36, 64, 127}}, 36, 64, 1},
        {{{36, 36, 0, 63}, {36, 36, 64, 127}}, 36, 63, 0},
        {{{36, 36, 64, 127}}, 36, 0, -1},
        {{}, 60, 100, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(
            ChooseElement(
                int32_t(c.Ranges.size()), [&](int32_t k) { return c.Ranges[size_t(k)]; }, c.Note, c.Velo),
            c.Want)
            << c.Note << "/" << c.Velo;
}

// Fixture for a sampler driven by hand, with no audio device or running message loop. A test loads
// MIDI and renders with Block, reads the last output with Peak and the voices with States, Count
// and VoiceOn, and calls Serve when work posted to the main thread has to run. The engine format
// and the engine clock are globals shared with other tests, so SetUp sets them and TearDown puts
// them back.
class MIDISampler : public ModulesTest, public TPatchFixture {
  protected:
    // The format must be 48 kHz with blocks of B samples, since Block converts samples to
    // milliseconds with those numbers and File writes its sounds at 48000.
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, B);
        ASSERT_TRUE(Dir.Made());
        TarvoSettings.EngineTickCountMs = 1000;
    }
    void TearDown() override {
        ClosePatch();
        TarvoSettings.EngineTickCountMs = 0;
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    // Module 406 is the MIDI sampler, and Channels is its number of outputs. A failed cast is
    // recorded as a test failure, but the null pointer is still returned to the caller.
    TpgAudio_Sampler_MIDI* Make(int32_t Channels = 2) {
        auto* s = dynamic_cast<TpgAudio_Sampler_MIDI*>(MakeNum(406, Channels));
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Writes a test sound into the documents folder and returns its path. The default is one
    // second at 48 kHz, so a voice does not run out of samples during the few blocks most tests
    // render. Level is a 16-bit sample value: 8000 / 32768 is about 0.24, well above the 0.1 that
    // a playing note is checked against.
    std::string File(const std::string& Name, int32_t Frames = 48000, int16_t Channels = 1,
                     int16_t Level = 8000) {
        const std::string p = Dir.Docs + "/" + Name;
        WriteWav(p, Frames, 48000, Channels, Level);
        return p;
    }
    // Fills the MIDI input without rendering. The length is set before the values are written into
    // it. Tests that count allocations or need a fixed clock call this and Process separately
    // instead of using Block.
    static void Midi(TpgAudio_Sampler_MIDI* S, std::vector<TMIDI> M) {
        TEVT& e = *S->MIDIIn->EVT;
        e.setLen(int32_t(M.size()));
        for (size_t i = 0; i < M.size(); ++i)
            e.SetMIDIArrayValue(int32_t(i), M[i]);
    }
    // One block of 64 samples at 48 kHz, the engine time advanced with it.
    static void Block(TpgAudio_Sampler_MIDI* S, std::vector<TMIDI> M = {}) {
        // The order matters: Process sees the clock as it stood before this block, and the clock
        // moves on afterwards. A test that wants the time the last block worked with must
        // therefore subtract B / 48.0. Emptying the input after Process keeps the same notes from
        // being played again by a later bare Process.
        Midi(S, std::move(M));
        S->Process();
        S->MIDIIn->EVT->setLen(0);
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + B / 48.0;
    }
    // Largest absolute sample in the last rendered block of one output. It says nothing about
    // earlier blocks.
    static float Peak(TpgAudio_Sampler_MIDI* S, int32_t Chan = 0) {
        const TEVT& e = *S->OutPut[size_t(Chan)]->EVT;
        float p = 0;
        for (int32_t i = 0; i < e.Flen; ++i)
            p = std::max(p, std::fabs(e.Pvalue[i]));
        return p;
    }
    static std::vector<TPlayState> States(TpgAudio_Sampler_MIDI* S) {
        std::vector<TPlayState> v;
        for (int32_t i = 0; i < S->VoiceCount(); ++i)
            v.push_back(S->Voice(i)->PlayState());
        return v;
    }
    static int32_t Count(TpgAudio_Sampler_MIDI* S, TPlayState St) {
        int32_t n = 0;
        for (TPlayState s : States(S))
            n += s == St ? 1 : 0;
        return n;
    }
    // Finds the first busy voice holding this note, including one in its release or stop fade, or
    // null if there is none. CurrentNote is the note after the note offset and its clamp, so a
    // test with an offset must look for the transposed number.
    static TMIDI_Sampler_Element_current* VoiceOn(TpgAudio_Sampler_MIDI* S, uint8_t Note) {
        for (int32_t i = 0; i < S->VoiceCount(); ++i)
            if (S->Voice(i)->PlayState() != stNone && S->Voice(i)->CurrentNote == Note) return S->Voice(i);
        return nullptr;
    }
    // Runs the work queued for the main thread, which nothing else does during a test. Needed
    // after changes whose effect is posted, such as a larger voice pool or a preset loaded from
    // another thread.
    static void Serve() {
        for (int i = 0; i < 3; ++i)
            ProcessMessagesQueue(qtMain);
    }
    // Reads a whole file into a string. A file that cannot be opened gives an empty string and no
    // error.
    static std::string Slurp(const std::string& P) {
        std::ifstream f(P);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    // Docs counts as an allowed folder for names arriving from a wire and Outside does not; the
    // test of untrusted bank files relies on that difference.
    TTempDocuments Dir{"midisampler"};
};

TEST_F(MIDISampler, NotesPlayTheElementTheyChooseAndAnEmptyBankStaysSilent) {
    auto* s = Make();
    // With no element to choose, the note must not occupy a voice at all, so both the output and
    // the voice states are checked.
    Block(s, {{0, 0x90, 60, 100}});
    EXPECT_LT(Peak(s), 1e-6f);
    EXPECT_EQ(Count(s, stNone), s->VoiceCount());

    TMIDI_Sampler_Element* low = s->addSample(File("low.wav"), 36, 47, 0, 127);
    TMIDI_Sampler_Element* high = s->addSample(File("high.wav"), 48, 59, 0, 127);
    // Note 30 lies below both zones and goes to the nearer one, 6 keys from 36 against 18 from 48.
    Block(s, {{0, 0x90, 30, 127}, {0, 0x90, 48, 127}});
    ASSERT_NE(VoiceOn(s, 30), nullptr);
    EXPECT_EQ(VoiceOn(s, 30)->source, low);
    EXPECT_EQ(VoiceOn(s, 48)->source, high);
    Block(s);
    EXPECT_GT(Peak(s), 0.1f);
    // A zone made without a root key of its own is rooted at its lowest note.
    EXPECT_FLOAT_EQ(VoiceOn(s, 30)->OriginalPitchOfset, -6);
    // The offset is the note minus the root key: 30 - 36 = -6 for the low zone and 48 - 48 = 0 for
    // the high one.
    EXPECT_FLOAT_EQ(VoiceOn(s, 48)->OriginalPitchOfset, 0);
}

TEST_F(MIDISampler, ADroppedSoundCoversTheKeyboardAndPlaysEachKeyAtItsIntervalFromTheRootKey) {
    auto* s = Make();
    // The bank is empty, so the layer argument 7 does not narrow the zone: it takes all keys and
    // velocities, and just the root key comes from the drop position.
    TMIDI_Sampler_Element* e = s->AddDroppedSound(File("tone.wav"), 60, 7);
    ASSERT_NE(e, nullptr);
    const TRangeBytes r = e->Range();
    EXPECT_EQ(std::vector<int>({r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax}), std::vector<int>({0, 127, 0, 127}));
    EXPECT_EQ(e->RootKey(), 60);
    s->polyphony->SetValue(8, true);
    struct Case {
        uint8_t Note, Velo;
        float Semitones;
    };
    // Semitones is the note minus root key 60, so 72 gives 12 and 48 gives -12. The velocities run
    // from 1 to 127 to show that the single zone answers over the whole range, and that the
    // softest note still produces sound.
    for (const Case& k : {Case{60, 64, 0}, Case{72, 40, 12}, Case{84, 100, 24}, Case{48, 1, -12}, Case{61, 127, 1}}) {
        Block(s, {{0, 0x90, k.Note, k.Velo}});
        ASSERT_NE(VoiceOn(s, k.Note), nullptr) << int(k.Note);
        EXPECT_FLOAT_EQ(VoiceOn(s, k.Note)->OriginalPitchOfset, k.Semitones) << int(k.Note);
        Block(s);
        EXPECT_GT(Peak(s), 0.0f) << int(k.Note);
        Block(s, {{0, 0x80, k.Note, 0}});
    }
    // Moving the root key moves every key with it.
    e->RootKeyFader->SetValue(48, true);
    // The zone's keys stay as they were and only the reference moves: note 60 now sounds 60 - 48 =
    // 12 semitones up.
    EXPECT_EQ(e->RootKey(), 48);
    Block(s, {{0, 0x90, 60, 90}});
    EXPECT_FLOAT_EQ(VoiceOn(s, 60)->OriginalPitchOfset, 12);

    // Into a bank that has zones, a sound gets the one key and layer it was dropped on.
    TMIDI_Sampler_Element* f = s->AddDroppedSound(File("hit.wav"), 50, 3);
    const TRangeBytes g = f->Range();
    // A layer is 16 velocities wide, so layer 3 starts at 3 x 16 = 48. The zone reaches from there
    // up to 127 rather than ending at 63 with its layer.
    EXPECT_EQ(std::vector<int>({g.NoteMin, g.NoteMax, g.VeloMin, g.VeloMax}), std::vector<int>({50, 50, 48, 127}));
    EXPECT_EQ(f->RootKey(), 50);
    // The octave in a note name is note / 12 - 2. Note 0 is c-2; 127 is 10 octaves and 7
    // semitones, so g8; the root key was moved to 48 above, which gives c2.
    EXPECT_EQ(ZoneSummary(r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax, e->RootKey()), "keys c-2..g8, vel 0..127, root c2");
}

// Three samplers in turn: the first saves, the second loads the saved file, the third loads it
// with its root key lines cut out. Each is deleted before the next one is made.
TEST_F(MIDISampler, TheRootKeyIsKeptInTheBankAndOlderBanksPlayFromTheirLowestNote) {
    auto* s = Make();
    s->AddDroppedSound(File("tone.wav"), 67, 0);
    const std::string bank = Dir.Docs + "/rooted.samplerbank", old = Dir.Docs + "/old.samplerbank";
    ASSERT_TRUE(s->SaveName(bank));
    delete s;
    auto* t = Make();
    ASSERT_TRUE(t->OpenName(bank));
    ASSERT_EQ(t->ElementCount(), 1);
    EXPECT_EQ(t->Element(0)->RootKey(), 67);
    // The fader and RootKey() must agree after a load, otherwise the panel would show another key
    // than the one that plays.
    EXPECT_EQ(int(t->Element(0)->RootKeyFader->EVT->GetValue()), 67);
    // The same bank without its root key, as banks were written before.
    std::string text = Slurp(bank);
    // Cuts every ROOTKEY line together with its newline, searching from the start again until none
    // is left.
    for (size_t p = text.find("ROOTKEY="); p != std::string::npos; p = text.find("ROOTKEY="))
        text.erase(p, text.find('\n', p) - p + 1);
    std::ofstream(old) << text;
    delete t;
    auto* u = Make();
    ASSERT_TRUE(u->OpenName(old));
    ASSERT_EQ(u->ElementCount(), 1);
    // The dropped sound covers the keyboard from note 0, so its lowest note, and with it the
    // fallback root key, is 0. Note 12 then plays 12 semitones up.
    EXPECT_EQ(u->Element(0)->RootKey(), 0);
    Block(u, {{0, 0x90, 12, 100}});
    EXPECT_FLOAT_EQ(VoiceOn(u, 12)->OriginalPitchOfset, 12);
}

TEST_F(MIDISampler, PolyphonyReleasesTheOldestPlayingVoices) {
    auto* s = Make();
    // A release of 500 ms keeps a stolen voice in stRelease long after the 1.33 ms block in which
    // it was taken. With no release time it would go to stStop instead and the state checks below
    // would not hold.
    s->addSample(File("a.wav"), 36, 96, 0, 127)->ReleaseTime->SetValue(500, false);
    s->polyphony->SetValue(1, false);
    Serve();
    Block(s, {{0, 0x90, 60, 100}});
    Block(s, {{0, 0x90, 62, 100}});
    EXPECT_EQ(VoiceOn(s, 60)->PlayState(), stRelease);
    EXPECT_EQ(VoiceOn(s, 62)->PlayState(), stPlay);

    // This sampler keeps its initial polyphony. Four notes play together and a fifth does not
    // raise the count, so that limit is 4.
    auto* p = Make();
    p->addSample(File("b.wav"), 36, 96, 0, 127)->ReleaseTime->SetValue(500, false);
    for (uint8_t n : {60, 61, 62, 63})
        Block(p, {{0, 0x90, n, 100}});
    EXPECT_EQ(Count(p, stPlay), 4);
    Block(p, {{0, 0x90, 64, 100}});
    // The oldest goes to its release (not idle yet): five voices are busy.
    EXPECT_EQ(VoiceOn(p, 60)->PlayState(), stRelease);
    EXPECT_EQ(Count(p, stPlay), 4);
    // Busy means any state but stNone: four playing plus one releasing. The pool therefore has to
    // hold more voices than the polyphony, or the fifth note would find no voice and be counted in
    // DroppedNotes.
    EXPECT_EQ(p->VoiceCount() - Count(p, stNone), 5);
    EXPECT_EQ(p->DroppedNotes.load(), 0);
}

// A note off is matched to sounding voices by note, not sent through the element choice. If it
// were, velocity 0 would select the soft layer or nothing, and the loud voice would hang.
TEST_F(MIDISampler, NoteOffReleasesTheNoteWhateverItsVelocityAndAllNotesOffStopsEverything) {
    auto* s = Make();
    s->addSample(File("soft.wav"), 36, 36, 0, 63);
    s->addSample(File("loud.wav"), 36, 36, 64, 127);
    s->addSample(File("c.wav"), 48, 48, 64, 127);
    Block(s, {{0, 0x90, 36, 64}, {0, 0x90, 48, 100}});
    EXPECT_EQ(VoiceOn(s, 36)->source, s->Element(1));
    // A note off of velocity 0 lies outside the loud layer: the note still ends.
    Block(s, {{0, 0x80, 36, 0}, {0, 0x80, 48, 0}});
    EXPECT_EQ(Count(s, stPlay), 0);

    // With this switch on, a note off leaves the voice in stPlay. It stays on for the rest of the
    // test, so controller 123 (all notes off) is shown to override it.
    s->IgnoreNoteOFF->SetValue(1, false);
    Block(s, {{0, 0x90, 48, 100}});
    Block(s, {{0, 0x80, 48, 0}});
    EXPECT_EQ(Count(s, stPlay), 1);
    // Changed while note 48 is sounding. The stop must reach voices started under another offset,
    // and 123 is a controller number that must not be transposed like a note.
    s->NoteOffset->SetValue(30, false);
    Block(s, {{0, 0xB0, 123, 0}}); // whatever the note offset
    EXPECT_EQ(Count(s, stPlay), 0);
    EXPECT_EQ(Count(s, stRelease), 0);
}

// Note 120 plus offset 12 is 132, held at 127, which is why the voice is looked up as 127. The
// micro-tuning slot belongs to the played note as well: 127 % 12 = 7. The zone is rooted at its
// lowest note 100, so the base offset is 27 semitones.
TEST_F(MIDISampler, NoteOffsetClampsPitchBendAndMicroTuning) {
    auto* s = Make();
    s->addSample(File("a.wav"), 100, 127, 0, 127);
    s->NoteOffset->SetValue(12, false);
    s->globalPitch->SetValue(3, false);
    s->microTuning->EVT->Pvalue[127 % 12] = 0.5f;
    Block(s, {{0, 0x90, 120, 100}});
    TMIDI_Sampler_Element_current* v = VoiceOn(s, 127);
    ASSERT_NE(v, nullptr);
    struct TBend {
        uint8_t LSB, MSB;
        float Want;
    };
    // The bend is a 14-bit number, MSB x 128 + LSB, over a range of two semitones each way. 64 and
    // 0 give 8192, the centre, so 0. Both bytes 0 give -2. Both 127 give 16383, one step short of
    // the full range, so about 1.9998 and not quite 2.
    for (const TBend& b :
         {TBend{0, 64, 0.0f}, TBend{0, 0, -2.0f}, TBend{127, 127, float(2 * (16383.0 / 16384 - 0.5) * 2)}}) {
        // No new note is sent: the bend must retune the voice that is already sounding, so the
        // same pointer is read every time.
        Block(s, {{0, 0xE0, b.LSB, b.MSB}});
        EXPECT_FLOAT_EQ(s->PitchBandValue, b.Want);
        // The bend keeps the transposition, the global pitch and the note's micro-tuning.
        EXPECT_FLOAT_EQ(v->PitchOffset, 27 + b.Want + 3 + 0.5f);
    }
}

TEST_F(MIDISampler, EnvelopesFollowTheEngineTime) {
    auto* s = Make();
    TMIDI_Sampler_Element* e = s->addSample(File("a.wav"), 60, 60, 0, 127);
    // No envelope: the note ends through the player's stop fade.
    Block(s, {{0, 0x90, 60, 127}});
    // Taken while the note sounds, because VoiceOn skips idle voices and could not find it once it
    // has ended. The voice is reused, not destroyed, so the pointer can still be read then.
    TMIDI_Sampler_Element_current* v = VoiceOn(s, 60);
    Block(s, {{0, 0x80, 60, 0}});
    EXPECT_EQ(v->PlayState(), stStop);
    Block(s);
    EXPECT_EQ(v->PlayState(), stNone);

    // A 500 ms release after a full attack: the square root of the elapsed fraction.
    e->ReleaseTime->SetValue(500, false);
    Block(s, {{0, 0x90, 60, 127}});
    v = VoiceOn(s, 60);
    Block(s, {{0, 0x80, 60, 0}});
    const double start = v->StartReleaseTime;
    while (TarvoSettings.EngineTickCountMs < start + 125)
        Block(s);
    // The clock has already moved past the block that computed the gain, hence one block is taken
    // off. With t close to 125 ms the gain is about sqrt(1 - 125 / 500) = 0.87: the root is taken
    // of the part of the release that remains.
    const double t = TarvoSettings.EngineTickCountMs - B / 48.0 - start;
    EXPECT_NEAR(v->CoeffFadeRe, std::sqrt(1 - t / 500), 1e-4);
    // The bound of 2000 ms ends the loop if the voice never becomes idle, so a broken release
    // fails the next check instead of hanging the test.
    while (v->PlayState() != stNone && TarvoSettings.EngineTickCountMs < start + 2000)
        Block(s);
    EXPECT_EQ(v->PlayState(), stNone);
    // Guards the other direction: the voice must not fall idle before its full release time has
    // passed.
    EXPECT_GT(TarvoSettings.EngineTickCountMs, start + 500);
    EXPECT_LT(v->OldCoeffFade, 1e-10f);

    // Released 50 ms into a 200 ms attack: from sqrt(0.0625) over 0.0625 x 500 ms.
    e->AttackTime->SetValue(200, false);
    // A round start time makes the attack begin exactly here. Blocks of 1.333 ms do not land on 50
    // ms: the loop stops at about 10050.67, and the clock is then set back to 10050.
    TarvoSettings.EngineTickCountMs = 10000;
    Block(s, {{0, 0x90, 60, 127}});
    v = VoiceOn(s, 60);
    while (TarvoSettings.EngineTickCountMs < 10050)
        Block(s);
    TarvoSettings.EngineTickCountMs = 10050; // the release block sees exactly 50 ms
    // Block is avoided here because it would advance the clock after the release starts. The note
    // off left in the input is not sent twice, since the later Block first replaces the input with
    // an empty list.
    Midi(s, {{0, 0x80, 60, 0}});
    s->Process();
    // The attack had reached (50 / 200) squared = 0.0625, and the audible gain is its square root,
    // 0.25. The release is shortened by the same factor to 0.0625 x 500 = 31.25 ms, so 1 ms after
    // that the gain must be exactly zero.
    EXPECT_NEAR(v->CoeffFadeAt, 0.0625f, 0.003f);
    EXPECT_NEAR(v->CoeffFadeRe, 0.25f, 0.006f);
    TarvoSettings.EngineTickCountMs = 10050 + 0.0625 * 500 + 1;
    Block(s);
    EXPECT_EQ(v->CoeffFadeRe, 0.0f);
}

TEST_F(MIDISampler, AMonoSampleOnFourOutputsTakesEachOutputGain) {
    auto* s = Make(4);
    TMIDI_Sampler_Element* e = s->addSample(File("mono.wav", 48000, 1, 16000), 60, 60, 0, 127);
    // Gains follow the outputs of the sampler, not the channels of the file: one channel, four
    // gains.
    ASSERT_EQ(e->OutPutGains.size(), 4u);
    // The bottom of the gain range means off. By the decibel formula -84 would leave a factor of
    // about 0.00006, but the coefficient is expected to be exactly 0.
    e->OutPutGains[1]->SetValue(-84, false);
    e->OutPutGains[2]->SetValue(-6, false);
    // Turns the decibel values into the coefficients the block multiplies by.
    e->CalcCoeffsOutput();
    EXPECT_EQ(e->OutPutGainsCoeffs[0].load(), 1.0f);
    EXPECT_EQ(e->OutPutGainsCoeffs[1].load(), 0.0f);
    Block(s, {{0, 0x90, 60, 127}});
    for (int i = 0; i < 40; ++i)
        Block(s);
    const float one = Peak(s, 0);
    EXPECT_NEAR(one, 16000 / 32768.0f, 0.01f);
    EXPECT_LT(Peak(s, 1), 1e-6f);
    // 0.115129255 is ln(10) / 20, so the expression converts decibels to a factor: -6 dB is about
    // 0.501.
    EXPECT_NEAR(Peak(s, 2), one * std::exp(0.115129255f * -6), 1e-4f);
    EXPECT_EQ(Peak(s, 3), one);
}

// Eight zones of eight keys cover notes 36 to 99, exactly the 64 notes of the chord. The chord is
// built and loaded into the input before the counter is read, because both may allocate and only
// Process is being measured.
TEST_F(MIDISampler, AChordOnAFreshSamplerAllocatesNothingOnTheBlock) {
    auto* s = Make();
    for (int32_t k = 0; k < 8; ++k)
        s->addSample(File("k" + std::to_string(k) + ".wav"), uint8_t(36 + 8 * k), uint8_t(43 + 8 * k), 0,
                     127);
    Block(s); // the first block sizes what it keeps
    std::vector<TMIDI> chord;
    for (uint8_t n = 0; n < 64; ++n)
        chord.push_back({0, 0x90, uint8_t(36 + n), 100});
    Midi(s, chord);
    // The counter belongs to the calling thread, so Process must run on this same thread for the
    // comparison to mean anything.
    const int64_t before = test::ThreadAllocations();
    s->Process();
    EXPECT_EQ(test::ThreadAllocations(), before);
    EXPECT_EQ(s->DroppedNotes.load(), 0);
    EXPECT_GT(Peak(s), 0.01f);
    // The main thread tops the pool up for the polyphony asked.
    s->polyphony->SetValue(64, false);
    Serve();
    EXPECT_GE(s->VoiceCount(), 64 + SpareVoices);
    // Ends the first chord, and the next block lets its stop fade finish. The 64 playing voices
    // counted at the end then all belong to the second chord.
    Block(s, {{0, 0xB0, 123, 0}});
    Block(s);
    Midi(s, chord);
    const int64_t again = test::ThreadAllocations();
    s->Process();
    EXPECT_EQ(test::ThreadAllocations(), again);
    EXPECT_EQ(Count(s, stPlay), 64);
}

// A sounding note is confirmed first, so the silence afterwards comes from the lock and not from
// an idle sampler.
TEST_F(MIDISampler, ABlockWhileTheBankIsLockedIsSilentAndDropsItsNotes) {
    auto* s = Make();
    s->addSample(File("a.wav"), 60, 60, 0, 127);
    Block(s, {{0, 0x90, 60, 127}});
    Block(s);
    ASSERT_GT(Peak(s), 0.01f);
    std::thread t([&] {
        // The mutex is recursive, so the thread that holds it could enter again; Process therefore
        // runs on a third thread. That thread is joined while the lock is still held, so a Process
        // that waited for the lock would never return.
        std::lock_guard<std::recursive_mutex> lock(s->LoadBankLocker);
        // Note 61 would otherwise choose the zone at 60 as its nearest, so finding no voice for it
        // shows that the note was dropped.
        Midi(s, {{0, 0x90, 61, 127}});
        std::thread([&] { s->Process(); }).join();
    });
    t.join();
    EXPECT_LT(Peak(s), 1e-6f);
    EXPECT_EQ(VoiceOn(s, 61), nullptr);
}

// ---- the bank ----

TEST_F(MIDISampler, ABankFileHasItsSectionsInOrderAndSavesTheSameAfterALoad) {
    auto* s = Make();
    s->addSample(File("a.wav"), 36, 40, 0, 63);
    s->addSample(File("b.wav"), 41, 50, 64, 127)->ReleaseTime->SetValue(250, false);
    s->addSample("", 51, 60, 16, 127);
    const std::string bank = Dir.Docs + "/kit.samplerbank", again = Dir.Docs + "/again.samplerbank";
    ASSERT_TRUE(s->SaveName(bank));
    EXPECT_EQ(s->BankName(), "kit");
    const std::string text = Slurp(bank);
    size_t at = 0;
    // The search for each section starts where the previous one was found, which checks their
    // order as well as their presence.
    for (const char* sec : {"[VERSION]", "[BANK]", "[BANKSAMP0]", "[BANKSAMP1]", "[BANKSAMP2]"}) {
        const size_t p = text.find(sec, at);
        ASSERT_NE(p, std::string::npos) << sec;
        at = p;
    }
    EXPECT_NE(text.find("NBELEMENTS=3"), std::string::npos);

    // The ids of the bank's components are its own again once the first sampler is gone.
    delete s;
    auto* t = Make();
    ASSERT_TRUE(t->OpenName(bank));
    ASSERT_EQ(t->ElementCount(), 3);
    const TRangeBytes r = t->Element(1)->Range();
    EXPECT_EQ(std::vector<int>({r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax}),
              std::vector<int>({41, 50, 64, 127}));
    EXPECT_EQ(t->Element(1)->ReleaseTime->EVT->GetValue(), 250);
    EXPECT_EQ(t->Element(1)->FilesList->Count(), 1);
    ASSERT_TRUE(t->SaveName(again));
    // Compares from [BANK] onward, leaving out whatever stands before it, such as the [VERSION]
    // section.
    auto body = [&](const std::string& P) {
        std::string b = Slurp(P);
        return b.substr(b.find("[BANK]"));
    };
    EXPECT_EQ(body(again), body(bank));
    // Notes play after the load.
    Block(t, {{0, 0x90, 45, 100}});
    Block(t);
    EXPECT_GT(Peak(t), 0.01f);
}

TEST_F(MIDISampler, BankFilesAreUntrusted) {
    const std::string bank = Dir.Docs + "/odd.samplerbank";
    {
        std::ofstream f(bank);
        // The declared count is far beyond the sections present. Reading ends at the first missing
        // section, here BANKSAMP2, so the huge number costs nothing and two elements result.
        f << "[BANK]\nNBELEMENTS=100000000\n"
          << "[BANKSAMP0]\n" // every range key missing
          << "[BANKSAMP1]\nNOTEMIN=-5\nNOTEMAX=300\nVELOMIN=200\nVELOMAX=9999\n"
          << "[BANKSAMP3]\nNOTEMIN=1\n"; // past the gap: not an element
    }
    auto* s = Make();
    ASSERT_TRUE(s->OpenName(bank));
    ASSERT_EQ(s->ElementCount(), 2);
    // Missing keys fall back to note 36 alone at all velocities.
    TRangeBytes r = s->Element(0)->Range();
    EXPECT_EQ(std::vector<int>({r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax}),
              std::vector<int>({36, 36, 0, 127}));
    // Each value is held to 0..127 on its own: -5 becomes 0, while 300, 200 and 9999 become 127.
    r = s->Element(1)->Range();
    EXPECT_EQ(std::vector<int>({r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax}),
              std::vector<int>({0, 127, 127, 127}));
    // A missing bank keeps the present one; a name from a wire searches nothing.
    EXPECT_FALSE(s->OpenName(Dir.Docs + "/none.samplerbank", true));
    EXPECT_EQ(s->ElementCount(), 2);
    // A name from a wire opens only inside the allowed folders.
    const std::string outside = Dir.Outside + "/odd.samplerbank";
    // The copy is identical to a bank that opens, so its refusal can only come from the folder.
    // The last line of the test opens the same path without the wire flag.
    std::filesystem::copy_file(bank, outside);
    EXPECT_FALSE(s->OpenName(outside, true));
    EXPECT_TRUE(Traced("odd.samplerbank"));
    s->BankNameField->EVT->SetText(bank);
    // The reloaded bank also has two elements, so the count cannot show that a load took place.
    // The old pointer is kept for comparison only and is not dereferenced after the reload.
    TMIDI_Sampler_Element* before = s->Element(0);
    s->CallBack(nullptr, 0, idMSBankName, 0); // "bank name" from a wire
    EXPECT_EQ(s->ElementCount(), 2);
    EXPECT_NE(s->Element(0), before);
    EXPECT_TRUE(s->OpenName(outside));
}

// Each file gets one key, counted up from 36, at all velocities. The text replaces the present
// bank, and blanks are trimmed at the ends of the text but kept inside names.
TEST_F(MIDISampler, CommaTextsBuildABankFromNote36) {
    auto* s = Make();
    s->addSample(File("old.wav"), 60, 60, 0, 127);
    s->SetCommaText("  " + File("a.wav") + "," + File("b c.wav") + "  ");
    ASSERT_EQ(s->ElementCount(), 2);
    EXPECT_EQ(s->Element(0)->Range().NoteMin, 36);
    EXPECT_EQ(s->Element(1)->Range().NoteMax, 37);
    EXPECT_EQ(s->Element(1)->Range().VeloMax, 127);
    EXPECT_EQ(s->Element(1)->FilesList->Count(), 1); // the blank inside the name stays
    std::string hundred;
    const std::string f = File("x.wav", 100);
    for (int i = 0; i < 100; ++i)
        hundred += (i ? "," : "") + f;
    s->SetCommaText(hundred);
    // Keys 36 to 127 make 127 - 36 + 1 = 92 places, so the last 8 of the 100 files are left out
    // instead of running past the highest note.
    ASSERT_EQ(s->ElementCount(), 92);
    EXPECT_EQ(s->Element(91)->Range().NoteMin, 127);
    // A text of blanks names no file and must not wipe the bank.
    s->SetCommaText("   ");
    EXPECT_EQ(s->ElementCount(), 92);
}

TEST_F(MIDISampler, TheBankCommandsAskFirst) {
    auto* s = Make();
    s->addSample(File("a.wav"), 36, 40, 0, 127);
    std::vector<TDialogKind> asked;
    TModalResult answer = mrNo;
    std::string saveAs = Dir.Docs + "/chosen.samplerbank";
    // Stands in for the user. The responder captures answer by reference, so changing that
    // variable later changes what the next message box returns.
    UiDialogs::SetResponder([&](const TDialogRequest& R) {
        asked.push_back(R.Kind);
        TDialogAnswer a;
        a.Result = R.Kind == TDialogKind::Message ? answer : mrOk;
        if (R.Kind == TDialogKind::SaveFile) a.Files = {saveAs};
        if (R.Kind == TDialogKind::OpenFile) a.Files = {saveAs};
        return a;
    });
    s->CallBack(nullptr, 0, idMSClear, 0);
    EXPECT_EQ(s->ElementCount(), 1); // answered No
    // An empty name asks where to save.
    EXPECT_FALSE(s->SaveName(""));
    // The call with no name returns false even though the dialog path saved the bank, so the
    // result is checked through the file and the new bank name.
    EXPECT_TRUE(uFileExists(saveAs));
    EXPECT_EQ(s->BankName(), "chosen");
    answer = mrYes;
    s->CallBack(nullptr, 0, idMSClear, 0);
    EXPECT_EQ(s->ElementCount(), 0);
    s->CallBack(nullptr, 0, idMSOpen, 0);
    EXPECT_EQ(s->ElementCount(), 1);
    // The responder is global and refers to local variables of this test, so it is removed before
    // they go out of scope.
    UiDialogs::SetResponder({});
    EXPECT_EQ(asked, std::vector<TDialogKind>({TDialogKind::Message, TDialogKind::SaveFile,
                                               TDialogKind::Message, TDialogKind::OpenFile}));
}

TEST_F(MIDISampler, APresetOfTheBankInMemoryReloadsNothingAndOtherwiseRestoresItsBank) {
    auto* s = Make();
    s->addSample(File("a.wav"), 36, 40, 0, 127);
    s->addSample(File("b.wav"), 41, 50, 0, 127);
    TuMemIniFile ini("");
    s->SavePreset(ini, "P1", 0);
    TMIDI_Sampler_Element* first = s->Element(0);
    // The preset holds a checksum of the bank. It matches the one in memory, so the elements, and
    // any voices on them, stay in place: the pointer is unchanged.
    s->LoadPreset(ini, "P1", 0, 0, 0);
    EXPECT_EQ(s->Element(0), first);
    // Any edit changes the checksum, so the same preset now rebuilds the bank and the upper key
    // returns from 45 to 40.
    first->SetRange(36, 45, 0, 127);
    s->LoadPreset(ini, "P1", 0, 0, 0);
    ASSERT_EQ(s->ElementCount(), 2);
    EXPECT_NE(s->Element(0), first);
    EXPECT_EQ(s->Element(0)->Range().NoteMax, 40);
    // Without a checksum the bank stays.
    TMIDI_Sampler_Element* now = s->Element(0);
    TuMemIniFile empty("");
    s->LoadPreset(empty, "P1", 0, 0, 0);
    EXPECT_EQ(s->Element(0), now);
    // Off the main thread the load is posted, never waited for.
    s->SetCommaText(File("c.wav"));
    // The main thread is blocked in join here. A load that waited for it would deadlock, and the
    // bank still has its one element until Serve runs the queue.
    std::thread([&] { s->LoadPreset(ini, "P1", 0, 0, 0); }).join();
    EXPECT_EQ(s->ElementCount(), 1);
    Serve();
    EXPECT_EQ(s->ElementCount(), 2);
}

TEST_F(MIDISampler, TheExportCopiesABanksSamplesByTheirNamesOnly) {
    const std::string a = File("a.wav", 100), out = Dir.Root + "/export/Audio/";
    std::filesystem::create_directories(out);
    // This sample already lies in the export folder, so source and target are the same file.
    // Copying it onto itself could destroy it; its size must stay 44 header bytes plus 50 frames
    // of 2 bytes.
    const std::string here = out + "b.wav";
    WriteWav(here, 50);
    const std::string bank = Dir.Docs + "/k.samplerbank";
    // A sample named from the bank's folder, as a bank saved beside its sounds names it.
    std::filesystem::create_directories(Dir.Docs + "/Sounds");
    WriteWav(Dir.Docs + "/Sounds/c.wav", 20);
    {
        std::ofstream f(bank);
        // A count far beyond the element's lines: what is there is exported, at once.
        f << "[BANK]\nNBELEMENTS=2\n[BANKSAMP0]\nCNTDISPLAY=2000000000\nIDISPLAY_0=" << a
          << "\nIDISPLAY_1=../../up.wav\n"
          << "[BANKSAMP1]\nCNTDISPLAY=2\nIDISPLAY_0=" << here << "\nIDISPLAY_1=Sounds/c.wav\n";
    }
    ExportSamplerBankSamples(bank, out);
    EXPECT_TRUE(uFileExists(out + "a.wav"));
    EXPECT_TRUE(uFileExists(out + "c.wav"));
    // Taken as written, ../../up.wav would climb from export/Audio to the root folder. Only the
    // file name may be used in building the target.
    EXPECT_FALSE(uFileExists(Dir.Root + "/up.wav"));
    EXPECT_EQ(std::filesystem::file_size(here), 44u + 100u); // already there: untouched
}

TEST_F(MIDISampler, ADroppedBankOpensInANewSampler) {
    auto* s = Make();
    s->addSample(File("a.wav"), 36, 40, 0, 127);
    const std::string bank = Dir.Docs + "/drop.samplerbank";
    ASSERT_TRUE(s->SaveName(bank));
    // The drop rule for bank files is looked up from registered modules, so the family has to be
    // registered before FindPatchDropRule is asked.
    TModuleTypeTable::AddFamily(RegisterAudioOperatorModules);
    ASSERT_NE(FindPatchDropRule(bank), nullptr);
    NewPatch();
    ASSERT_EQ(DropFilesOnPatch(*patch, {bank}, 10, 10), 1);
    auto* t = dynamic_cast<TpgAudio_Sampler_MIDI*>(patch->findModuleByIndex(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ElementCount(), 1);
    EXPECT_EQ(t->BankName(), "drop");
    // The patch carries the whole bank.
    EXPECT_TRUE(Reload());
    // Reload rebuilds the patch, so t must not be used any more and the sampler is looked up
    // again.
    auto* u = dynamic_cast<TpgAudio_Sampler_MIDI*>(patch->findModuleByIndex(0));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->ElementCount(), 1);
    EXPECT_EQ(u->Element(0)->Range().NoteMax, 40);
    ClosePatch();
}

TEST_F(MIDISampler, TheKeptFuzzInputsLoadPlayAndSave) {
    TSamplerBankFuzzRig rig;
    rig.root = Dir.Docs;
    rig.sampler = Make();
    const std::filesystem::path dir =
        std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_sampler_bank";
    int inputs = 0;
    std::set<TSamplerBankFuzzReader> readers;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = Slurp(entry.path().string());
        // The first byte of an input selects the reader that gets the rest, so an empty file could
        // not be assigned to one.
        ASSERT_FALSE(bytes.empty());
        readers.insert(SamplerBankFuzzReaderOf(uint8_t(bytes[0])));
        FuzzSamplerBankOnce(rig, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // One sampler serves all inputs. It must be left empty after each, or an input's result
        // would depend on those run before it.
        EXPECT_EQ(rig.sampler->ElementCount(), 0);
        ++inputs;
    }
    EXPECT_GE(inputs, 3);
    // The bank file's reader, the module data's and the preset's each start from a kept input.
    EXPECT_EQ(readers.size(), 3u);
}

} // namespace
} // namespace tarvo::testing
