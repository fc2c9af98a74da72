// A sample played across the keyboard: a person places a MIDI In Global, a MIDI
// Sampler and an Audio Out, wires them, drops a WAV recorded at c3 on the
// sampler's panel (it shows the zone it made: every key, every velocity,
// its root key), and a MIDI file played into the program's MIDI port sounds
// c3, c4 and c5 each at its interval from the sample's own pitch.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/journeys/JourneyJackMidi.h"
#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"
#include "tests/journeys/JourneyXdnd.h"

namespace tarvo::journey {
namespace {

namespace SamplerPlaces {
using namespace MidiTabPlaces;
// In the patch editor, from its top-left corner: where the modules go.
inline constexpr TPoint MidiInAt{60, 90};
inline constexpr TPoint SamplerAt{260, 90};
inline constexpr TPoint AudioOutAt{520, 120};
} // namespace SamplerPlaces

// The sample's own pitch: a sine at 220 Hz, recorded as the c3 of the keyboard.
inline constexpr double SampleHz = 220.0;

void PutLE(std::ofstream& o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        o.put(char((v >> (8 * i)) & 0xFF));
}

// Two seconds of a sine, 16-bit mono at 48 kHz.
void WriteSineWav(const fs::path& AFile) {
    const uint32_t rate = 48000, frames = rate * 2;
    std::ofstream o(AFile, std::ios::binary);
    o.write("RIFF", 4);
    PutLE(o, 36 + frames * 2, 4);
    o.write("WAVEfmt ", 8);
    PutLE(o, 16, 4);
    PutLE(o, 1, 2);
    PutLE(o, 1, 2);
    PutLE(o, rate, 4);
    PutLE(o, rate * 2, 4);
    PutLE(o, 2, 2);
    PutLE(o, 16, 2);
    o.write("data", 4);
    PutLE(o, frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        PutLE(o, uint32_t(uint16_t(int16_t(std::lround(16000 * std::sin(2 * M_PI * SampleHz * i / rate))))), 2);
}

// A MIDI file of one track: c3, c4 and c5 (notes 60, 72, 84) at velocity
// 90, one a second, each held 0.8 s.
void WriteMidiFile(const fs::path& AFile) {
    std::vector<uint8_t> track;
    auto delta = [&](uint32_t d) {
        uint8_t b[4];
        int n = 0;
        b[n++] = d & 0x7F;
        while (d >>= 7)
            b[n++] = uint8_t(0x80 | (d & 0x7F));
        while (n)
            track.push_back(b[--n]);
    };
    // 480 ticks a quarter at 120 beats a minute: 960 ticks a second.
    for (const uint8_t note : {60, 72, 84}) {
        delta(note == 60 ? 0 : 192);
        track.insert(track.end(), {0x90, note, 90});
        delta(768);
        track.insert(track.end(), {0x80, note, 0});
    }
    delta(0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::ofstream o(AFile, std::ios::binary);
    o.write("MThd", 4);
    for (const uint8_t b : {0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0})
        o.put(char(b));
    o.write("MTrk", 4);
    for (int i = 3; i >= 0; --i)
        o.put(char((track.size() >> (8 * i)) & 0xFF));
    o.write(reinterpret_cast<const char*>(track.data()), std::streamsize(track.size()));
}

// The note events of a one-track MIDI file of 480 ticks a quarter at 120
// beats a minute: (second, status, note, velocity).
struct TNoteEvent {
    double At;
    uint8_t Status, Note, Velocity;
};
std::vector<TNoteEvent> ReadMidiFile(const fs::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    std::vector<TNoteEvent> events;
    size_t p = 22; // past the header and the track's header
    double at = 0;
    while (p + 3 <= b.size()) {
        uint32_t d = 0;
        while (p < b.size() && (b[p] & 0x80))
            d = d << 7 | (b[p++] & 0x7F);
        if (p >= b.size()) break;
        d = d << 7 | b[p++];
        at += d / 960.0;
        if (b[p] == 0xFF) break;
        events.push_back({at, b[p], b[p + 1], b[p + 2]});
        p += 3;
    }
    return events;
}

class JourneySamplerDrop : public TPersonJourney {
  protected:
    TPoint InEditor(const TRect& AEditor, TPoint p) {
        const TRect e = InWindow(AEditor);
        return {e.X + p.X, e.Y + p.Y};
    }
    TRect Place(const TRect& AEditor, TPoint AAt, const std::string& AText, const std::string& AStep) {
        const std::vector<TRect> found = FindInPatchSearch(InEditor(AEditor, AAt), AText);
        if (found.empty()) return {};
        return PickFromPatchSearch(found.front(), AEditor, AStep);
    }
    TJackMidiSender Player;
};

TEST_F(JourneySamplerDrop, AWavDroppedOnASamplerPlaysC3C4AndC5FromAMidiFileAtTheirPitches) {
    const fs::path wav = Documents() / "sine c3.wav", mid = Documents() / "three octaves.mid";
    WriteSineWav(wav);
    WriteMidiFile(mid);
    const std::vector<TNoteEvent> song = ReadMidiFile(mid);
    ASSERT_EQ(song.size(), size_t(6)) << "three notes on and off in the MIDI file";
    std::string error;
    ASSERT_TRUE(Player.Open("journey-player", error)) << error;

    const TRect editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const TShot emptyPanel = WaitForStill(Places::ControlPanelArea, "the empty control panel");
    // MIDI In Global: the messages of every MIDI input switched on.
    const TRect midiIn =
        Place(editor, SamplerPlaces::MidiInAt, "midi in global", "pick-midi-in-global: it is placed");
    ASSERT_FALSE(midiIn.Empty()) << "the patch's search finds MIDI In Global";

    Step("place a MIDI Sampler: it asks for its channels, Return keeps two");
    const std::vector<TRect> samplers = FindInPatchSearch(InEditor(editor, SamplerPlaces::SamplerAt), "midi sampler");
    ASSERT_FALSE(samplers.empty()) << "the patch's search finds the MIDI Sampler";
    const TShot beforeSearch = FBeforeSearch;
    const size_t windows = TopWindows().size();
    const TRect row = InWindow(samplers.front());
    Click(row.X + 20, row.Y + row.H / 2);
    ASSERT_TRUE(WaitUntil([&] { return TopWindows().size() > windows; }, "the sampler's question"));
    TRect question;
    for (const TTopWindow& w : TopWindows())
        if (w.Bounds.W < 400 && w.Bounds.H < 200) question = w.Bounds;
    ASSERT_FALSE(question.Empty()) << "the question's small window";
    WaitForStill(InWindow(question), "the question to be drawn", 300ms);
    Shot("sampler-asks-its-channels");
    // Its "ok", at its bottom left.
    const TPoint ok = InWindow(TPoint{question.X + 61, question.Y + question.H - 20});
    Click(ok.X, ok.Y);
    ASSERT_TRUE(WaitUntil([&] { return TopWindows().size() <= windows; }, "the question to close"));
    const TShot placed = WaitForStill(InWindow(editor), "the sampler to be drawn", 300ms);
    const TShot withSampler = WaitForStill(Places::ControlPanelArea, "the sampler's panel", 300ms);
    Shot("sampler-placed");
    const TRect samplerPanel = ChangedBounds(emptyPanel, withSampler, OnScreen(Places::ControlPanelArea));
    ASSERT_FALSE(samplerPanel.Empty()) << "the sampler shows its panel on the rack's control panel";
    const TRect sampler = ChangedBounds(beforeSearch, placed, editor, 24, Placed());
    ASSERT_FALSE(sampler.Empty()) << "the sampler's box in the patch";
    FPlaced.push_back(sampler);

    const TRect audioOut = Place(editor, SamplerPlaces::AudioOutAt, "audio out", "pick-the-audio-output: it is placed");
    ASSERT_FALSE(audioOut.Empty());

    Step("wire MIDI In Global to the sampler's \"midi in\" and the sampler's first outlet to the audio output");
    TShot before = Grab();
    const std::vector<TPoint> midiOuts = Terminals(before, midiIn, true);
    const std::vector<TPoint> samplerIns = Terminals(before, sampler, false);
    const std::vector<TPoint> samplerOuts = Terminals(before, sampler, true);
    const std::vector<TPoint> audioIns = Terminals(before, audioOut, false);
    ASSERT_FALSE(midiOuts.empty());
    ASSERT_GE(samplerIns.size(), size_t(2)) << "show hide mapping, midi in";
    ASSERT_FALSE(samplerOuts.empty());
    ASSERT_FALSE(audioIns.empty());
    DrawWire(midiOuts.front(), samplerIns[1]);
    before = WaitForChange(before, InWindow(editor), "the MIDI wire", 30);
    DrawWire(samplerOuts.front(), audioIns.front());
    WaitForChange(before, InWindow(editor), "the audio wire", 30);
    Shot("wired");

    Step("drop the WAV on the sampler's panel: it shows one zone over every key, rooted at c3");
    Key("Tab");
    const TRect window = Window();
    before = WaitForStill(Places::Design(window), "the racks to show");
    {
        std::string why;
        const TRect screen = Screen();
        const TPoint on = samplerPanel.Centre();
        ASSERT_TRUE(DropFileFromOutside(DisplayName(), wav, {screen.X + 40, screen.Y + 40}, on, why)) << why;
    }
    WaitForChange(before, InWindow(samplerPanel), "the sampler's panel to take the drop", 200);
    MoveTo(window.W / 2, window.H / 2);
    // The drop's highlight gone, the panel draws the zone.
    TShot zone;
    WaitUntil(
        [&] {
            zone = WaitForStill(InWindow(samplerPanel), "the sampler's panel to be drawn", 300ms);
            return ColouredPixels(zone, samplerPanel) > ColouredPixels(before, samplerPanel) + 200 &&
                   ColouredPixels(zone, samplerPanel) < samplerPanel.W * samplerPanel.H / 2;
        },
        "the sampler's panel to show its zone");
    Shot("zone-shown");
    EXPECT_GT(ColouredPixels(zone, samplerPanel), ColouredPixels(before, samplerPanel) + 200)
        << "the zone is drawn over the keys";

    Step("the setup's MIDI tab: JACK, the player's port on");
    before = OpenSetup(Places::SetupButton);
    Click(Places::SetupMidiTab.X, Places::SetupMidiTab.Y);
    WaitForChange(before, SamplerPlaces::PortLines, "the MIDI tab's lines", 50);
    Click(SamplerPlaces::JackBackEnd.X, SamplerPlaces::JackBackEnd.Y);
    ASSERT_TRUE(WaitForLog("MIDI back end: JACK"));
    WaitForStill(SamplerPlaces::PortLines, "the MIDI tab's lines again", 300ms);
    Click(SamplerPlaces::SecondPortSwitch.X, SamplerPlaces::SecondPortSwitch.Y);
    ASSERT_TRUE(WaitUntil([&] { return Player.Connected(); }, "the program to connect to the player's port"));
    Shot("player-connected");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";

    Step("play the MIDI file: c3, c4 and c5 sound at 220, 440 and 880 Hz");
    for (size_t i = 0; i + 1 < song.size(); i += 2) {
        const double hz = SampleHz * std::pow(2.0, (int(song[i].Note) - 60) / 12.0);
        Player.Send(song[i].Status, song[i].Note, song[i].Velocity);
        const TSound heard = ListenUntil(
            [&](const TSound& s) {
                // A note the program's port missed while it was being connected is sent again.
                if (s.Rms < 0.001) Player.Send(song[i].Status, song[i].Note, song[i].Velocity);
                return std::fabs(s.Frequency - hz) < hz * 0.01 && s.Rms > 0.01;
            },
            "note " + std::to_string(song[i].Note) + " at " + std::to_string(hz) + " Hz", 0.3);
        EXPECT_NEAR(heard.Frequency, hz, hz * 0.01) << "note " << int(song[i].Note);
        Player.Send(song[i + 1].Status, song[i + 1].Note, song[i + 1].Velocity);
        ListenUntil([&](const TSound& s) { return s.Rms < 0.005; }, "the note to end", 0.3);
    }
}

} // namespace
} // namespace tarvo::journey
