// Sound from the machine's inputs through a patch: a small JACK client of the
// journey plays a tone into the program's capture side; a person sees the
// AUDIO tab's two inputs, brings the devices panel's "Stereo In" into the
// rack's input strip, places an audio input and an audio output in the
// rack's patch and wires them; the program's output carries the tone.
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/journeys/JourneyFirstPatch.h"

namespace tarvo::journey {
namespace {

// In the main window's coordinates at its first size with a workspace open:
// the devices panel and its "Stereo In" item, the rack's input strip, the
// AUDIO tab's lines.
namespace InputPlaces {
inline constexpr TRect DevicesPanel{420, 150, 400, 300};
inline constexpr TPoint StereoInItem{463, 278};
inline constexpr TRect RackIn{216, 60, 199, 80};
inline constexpr TPoint RackInStrip{249, 75};
inline constexpr TRect AudioLines{990, 200, 240, 100};
} // namespace InputPlaces

constexpr double ToneHz = 440.0;
constexpr double ToneAmplitude = 0.5;

// The sound coming in: a JACK client whose one output plays a sine into
// every audio input of the program, summed there with what the server's
// capture ports bring (silence on the dummy server).
class TJackTone {
  public:
    ~TJackTone() {
        if (FClient) {
            jack_deactivate(FClient);
            jack_client_close(FClient);
        }
    }
    bool Open(std::string& AError) {
        FClient = OpenJourneyJackClient("journey-tone", AError);
        if (!FClient) return false;
        FRate = double(jack_get_sample_rate(FClient));
        FPort = jack_port_register(FClient, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(FClient, &Process, this);
        if (!FPort || jack_activate(FClient) != 0) {
            AError = "cannot make the tone's port";
            return false;
        }
        return true;
    }
    // Connects the tone to the audio inputs of the program's client; their count.
    int ConnectToProgram() {
        const char** ports = jack_get_ports(FClient, "^Tarvo", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        int n = 0;
        for (size_t i = 0; ports && ports[i]; ++i) {
            const int r = jack_connect(FClient, jack_port_name(FPort), ports[i]);
            n += r == 0 || r == EEXIST ? 1 : 0;
        }
        jack_free(ports);
        return n;
    }

  private:
    static int Process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<TJackTone*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->FPort, n));
        const double step = 2.0 * M_PI * ToneHz / self->FRate;
        for (jack_nframes_t i = 0; i < n; ++i) {
            out[i] = float(ToneAmplitude * std::sin(self->FPhase));
            self->FPhase = std::fmod(self->FPhase + step, 2.0 * M_PI);
        }
        return 0;
    }
    jack_client_t* FClient = nullptr;
    jack_port_t* FPort = nullptr;
    double FRate = 48000, FPhase = 0;
};

class JourneyAudioInput : public JourneyFirstPatch {
  protected:
    TJackTone Tone;
};

TEST_F(JourneyAudioInput, ATonePlayedIntoTheInputsComesOutThroughAPatch) {
    std::string error;
    ASSERT_TRUE(Tone.Open(error)) << error;
    Editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());

    const std::vector<TRect> in = FindInPatchSearch(InEditor(Places::PatchOscillatorAt), "audio in");
    ASSERT_FALSE(in.empty()) << "the patch's search finds the patch's audio input";
    const TRect audioIn = PickFromPatchSearch(in.front(), Editor, "pick-the-audio-input: it is placed where the search opened");
    ASSERT_FALSE(audioIn.Empty());
    const std::vector<TRect> out = FindInPatchSearch(InEditor(Places::PatchAudioOutAt), "audio out");
    ASSERT_FALSE(out.empty()) << "the patch's search finds the patch's audio output";
    AudioOut = PickFromPatchSearch(out.front(), Editor, "pick-the-audio-output: it is placed where the search opened");
    ASSERT_FALSE(AudioOut.Empty());

    Step("drag a wire from the audio input's outlet to the audio output's inlet");
    Deselect();
    const TShot unwired = Grab();
    const std::vector<TPoint> outlets = Terminals(unwired, audioIn, true);
    const std::vector<TPoint> inlets = Terminals(unwired, AudioOut, false);
    ASSERT_FALSE(outlets.empty()) << "the audio input shows its outlet";
    ASSERT_FALSE(inlets.empty()) << "the audio output shows its inlet";
    DrawWire(outlets.front(), inlets.front());
    WaitForChange(unwired, InWindow(Editor), "the wire to be drawn", 30);
    Shot("wired");

    Step("close the patch editor with Tab, open the setup's AUDIO tab: the device has two inputs");
    const TRect window = Window();
    ClosePatchEditorWithTab();
    TShot before = OpenSetup(Places::SetupButton);
    Click(Places::SetupAudioTab.X, Places::SetupAudioTab.Y);
    WaitForChange(before, InputPlaces::AudioLines, "the AUDIO tab's lines", 100, "audio-tab-two-inputs");
    EXPECT_NE(Log().find(", 2 in, 2 out, "), std::string::npos) << "the stream opened with two inputs";
    Click(Places::SetupButton.X, Places::SetupButton.Y);

    Step("open the devices panel from the left menu and drag its \"Stereo In\" onto the rack's input strip");
    before = Grab();
    Click(Places::DevicesButton.X, Places::DevicesButton.Y);
    before = WaitForChange(before, InputPlaces::DevicesPanel, "the devices panel to open", 200, "devices-panel");
    WaitForStill(InputPlaces::DevicesPanel, "the devices panel's items", 300ms);
    Drag(InputPlaces::StereoInItem, InputPlaces::RackInStrip);
    // The strip lights while the drag is over it, then shows the device's item.
    WaitForChange(before, InputPlaces::RackIn, "the input strip to take the device", 50);
    WaitForStill(InputPlaces::RackIn, "the input strip to show the device", 500ms);
    Shot("stereo-in-in-the-rack");
    Click(Places::DevicesButton.X, Places::DevicesButton.Y);
    WaitForStill(Places::Design(window), "the devices panel to close");

    Step("press Space and play the tone into the program's inputs: its output carries it");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    EXPECT_EQ(Tone.ConnectToProgram(), 2) << "the program's two inputs";
    const double expected = ToneAmplitude / std::sqrt(2.0) * std::pow(10.0, MasterVolumeDb / 20.0);
    const TSound heard = ListenUntil(
        [&](const TSound& s) { return std::fabs(s.Frequency - ToneHz) < 2.0 && std::fabs(Db(s.Rms / expected)) < 1.0; },
        "the tone at the output");
    EXPECT_NEAR(heard.Frequency, ToneHz, 2.0);
    EXPECT_NEAR(Db(heard.Rms / expected), 0.0, 1.0) << "heard " << heard.Rms << " RMS";
    Shot("the-tone-through-the-patch");
}

} // namespace
} // namespace tarvo::journey
