#pragma once
// The first patch as a person makes it: a sine oscillator found by name,
// placed, wired to the patch's audio output and heard; its level played from
// a fader on the rack's control panel. Other journeys start from it.
#include <algorithm>
#include <cmath>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {

// The sine oscillator's own frequency and amplitude as it is placed.
inline constexpr double OscillatorHz = 200.0;
inline constexpr double OscillatorAmplitude = 1.0;
// The master volume of a new workspace, in dB.
inline constexpr double MasterVolumeDb = -6.0;
// The level heard from the program's first output: the sine's RMS through the master volume.
inline const double ExpectedRms = OscillatorAmplitude / std::sqrt(2.0) * std::pow(10.0, MasterVolumeDb / 20.0);

class JourneyFirstPatch : public TPersonJourney {
  protected:
    // The journey up to a sine oscillator wired to the patch's audio output,
    // heard at its frequency and level. The editor's bounds on the screen.
    void PlaceAndHearTheOscillator() {
        PlaceAndWireTheOscillator();
        ASSERT_FALSE(HasFailure());
        SwitchOnAndHearTheOscillator();
    }

    // The program started, a new workspace's patch with a sine oscillator
    // wired to its audio output; the engine not switched on yet.
    void PlaceAndWireTheOscillator() {
        const TShot start = StartOnTheStartPage();
        ASSERT_FALSE(HasFatalFailure());
        const TShot workspace = NewWorkspace(start);
        ASSERT_FALSE(HasFailure());
        Editor = OpenPatchEditor(workspace, Places::FirstRackPatch);
        ASSERT_FALSE(HasFailure());

        const TRect browser = OpenBrowser();
        ASSERT_FALSE(HasFailure());
        const std::vector<TRect> rows = FindInBrowser(browser, "oscillator");
        ASSERT_GT(rows.size(), size_t(Places::BrowserSineOscillatorRow))
            << "the browser lists the oscillators by their captions";
        EXPECT_GE(rows.size(), size_t(Places::BrowserSineOscillatorRow + 1)) << "the sine oscillator among them";
        CloseBrowser();
        ASSERT_FALSE(HasFailure());

        // The patch's search matches captions ("Oscil Simple", "Oscillator VPS"), the browser file names too.
        const std::vector<TRect> found = FindInPatchSearch(InEditor(Places::PatchSearchAt), "oscil");
        EXPECT_GE(found.size(), size_t(5)) << "the patch's search lists the oscillators by their captions";
        Key("Escape");
        WaitForStill(InWindow(Editor), "the search to close");
        const std::vector<TRect> sine = FindInPatchSearch(InEditor(Places::PatchOscillatorAt), "oscil simple");
        ASSERT_FALSE(sine.empty()) << "the patch's search finds the sine oscillator by its caption";
        Oscillator = PickFromPatchSearch(sine.front(), Editor, "pick-the-sine-oscillator: it is placed where the search opened");
        ASSERT_FALSE(Oscillator.Empty());

        const std::vector<TRect> out = FindInPatchSearch(InEditor(Places::PatchAudioOutAt), "audio out");
        ASSERT_FALSE(out.empty()) << "the patch's search finds the patch's audio output";
        AudioOut = PickFromPatchSearch(out.front(), Editor, "pick-the-audio-output: it is placed where the search opened");
        ASSERT_FALSE(AudioOut.Empty());

        Step("drag a wire from the oscillator's outlet to the audio output's inlet");
        Deselect();
        const TShot unwired = Grab();
        const std::vector<TPoint> outlets = Terminals(unwired, Oscillator, true);
        const std::vector<TPoint> inlets = Terminals(unwired, AudioOut, false);
        ASSERT_FALSE(outlets.empty()) << "the oscillator shows its outlet (its box at " << Oscillator.X << ","
                                      << Oscillator.Y << " " << Oscillator.W << "x" << Oscillator.H << ")";
        ASSERT_FALSE(inlets.empty()) << "the audio output shows its inlet";
        DrawWire(outlets.front(), inlets.front());
        WaitForChange(unwired, InWindow(Editor), "the wire to be drawn", 30);
        const TShot wired = Shot("wired");
        EXPECT_GT(ColouredPixels(wired, Between(outlets.front(), inlets.front())),
                  ColouredPixels(unwired, Between(outlets.front(), inlets.front())) + 10)
            << "a wire runs from the oscillator to the audio output";
        Unwired = unwired;
    }

    // Space, the oscillator heard at its level, the master meters moving.
    void SwitchOnAndHearTheOscillator() {
        const TShot unwired = Unwired;

        Step("press Space: the main switch runs the engine");
        Key("space");
        ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";

        Step("listen: the program's output carries the oscillator");
        Level = HearTheOscillator("the oscillator's 200 Hz at its level").Rms;

        Step("look at the master section: its meters move");
        const TRect meters = OnScreen(Places::MasterMeters);
        const TShot sounding = WaitForChange(unwired, Places::MasterMeters, "the master meters to move", 20);
        Shot("master-meters-move");
        EXPECT_GT(ColouredPixels(sounding, meters), ColouredPixels(unwired, meters))
            << "the meters light up while the oscillator sounds";
    }

    // Listens until the oscillator sounds at its pitch and level, within bound.
    TSound HearTheOscillator(const std::string& what, std::chrono::milliseconds bound = HangBound) {
        const TSound heard = ListenUntil(
            [](const TSound& s) {
                return std::fabs(s.Frequency - OscillatorHz) < 2.0 && std::fabs(Db(s.Rms / ExpectedRms)) < 1.0;
            },
            what, 0.5, bound);
        EXPECT_NEAR(heard.Frequency, OscillatorHz, 2.0) << what;
        EXPECT_NEAR(Db(heard.Rms / ExpectedRms), 0.0, 1.0) << what << ": heard " << heard.Rms << " RMS";
        return heard;
    }

    // A fader placed, wired to the oscillator's amplitude and dragged on the
    // rack's control panel to half its travel: the level heard halves.
    void PlayTheLevelFromAFader() {
        PlaceAndHearTheOscillator();
        ASSERT_FALSE(HasFailure());
        const double full = Level;

        const std::vector<TRect> found = FindInPatchSearch(InEditor(Places::PatchFaderAt), "fader vert");
        ASSERT_GT(found.size(), size_t(Places::SearchVerticalFaderRow)) << "the patch's search finds the faders";
        Deselect();
        const TRect fader = PickFromPatchSearch(found[size_t(Places::SearchVerticalFaderRow)], Editor,
                                                "pick-the-vertical-fader: it is placed where the search opened");
        ASSERT_FALSE(fader.Empty());

        Step("wire the fader's outlet to the oscillator's amplitude inlet");
        Deselect();
        TShot before = Grab();
        const std::vector<TPoint> outlets = Terminals(before, fader, true);
        const std::vector<TPoint> inlets = Terminals(before, Oscillator, false);
        ASSERT_FALSE(outlets.empty()) << "the fader shows its outlet (its box at " << fader.X << "," << fader.Y << " "
                                      << fader.W << "x" << fader.H << ")";
        ASSERT_GT(inlets.size(), size_t(Places::OscillatorAmplitudeInlet)) << "the oscillator shows its amplitude inlet";
        DrawWire(outlets.front(), inlets[size_t(Places::OscillatorAmplitudeInlet)]);
        WaitForChange(before, InWindow(Editor), "the wire to be drawn", 30);
        Shot("fader-wired");

        Step("drag the fader on the rack's control panel from its foot up to half its travel");
        before = Grab();
        // The fader's groove, the one flat grey block of the control panel.
        const TRect groove = ColourBounds(before, OnScreen(Places::ControlPanelArea), Places::ControlFaderGroove, 30);
        ASSERT_FALSE(groove.Empty()) << "the rack's control panel shows the fader";
        EXPECT_LT(groove.W, 100) << "one fader's groove";
        const TRect panelFader = InWindow(groove);
        Drag({panelFader.X + panelFader.W / 2, panelFader.Y + panelFader.H - 3},
             {panelFader.X + panelFader.W / 2, panelFader.Y + panelFader.H / 2});
        WaitForChange(before, panelFader, "the fader to move", 20);
        Shot("fader-at-half");
        const TSound half = ListenUntil([&](const TSound& s) { return std::fabs(Db(s.Rms / (full * 0.5))) < 1.5; },
                                        "the level to follow the fader to half");
        EXPECT_NEAR(Db(half.Rms / full), Db(0.5), 1.5) << "heard " << half.Rms << " RMS after " << full;
        EXPECT_NEAR(half.Frequency, OscillatorHz, 2.0) << "the fader plays the level, not the pitch";
        Level = half.Rms;
    }

    // A point of the patch editor given from the top-left corner of the part
    // the browser leaves free, in window coordinates.
    TPoint Inside(TPoint p) {
        const TRect e = InWindow(Editor);
        return {e.X + p.X, e.Y + p.Y};
    }
    // A point of the patch editor given from its top-left corner, in window coordinates.
    TPoint InEditor(TPoint p) {
        const TRect e = InWindow(Editor);
        return {e.X + p.X, e.Y + p.Y};
    }
    // A click on the editor's empty corner: nothing stays selected.
    void Deselect() {
        const TShot before = Grab();
        const TPoint p = InEditor(Places::PatchEmptyCorner);
        Click(p.X, p.Y);
        WaitForStill(InWindow(Editor), "the selection to be cleared");
        (void)before;
    }
    // The rectangle two points span, with a margin (screen coordinates).
    static TRect Between(TPoint a, TPoint b) {
        const int x0 = std::min(a.X, b.X), y0 = std::min(a.Y, b.Y);
        return {x0 + 6, y0 - 6, std::abs(a.X - b.X) - 12, std::abs(a.Y - b.Y) + 12};
    }

    TRect Editor, Oscillator, AudioOut;
    // The patch before its wire was drawn (the meters still).
    TShot Unwired;
    double Level = 0;
};

} // namespace tarvo::journey
