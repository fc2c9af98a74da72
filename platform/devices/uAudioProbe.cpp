/*
 * Finds a sound back end by trial: FirstReachableBackEnd walks the candidates and hands each to
 * OpensInTime, which runs JackAnswers or Opens on another thread and reads the result from a
 * shared flag. gStuck outlives the calls and keeps later ones away from a probe that has not
 * returned. The other functions handle JACK servers by name, through their sockets and an
 * environment variable, and need no probe first.
 */
#include "platform/devices/uAudioProbe.h"

#include <RtAudio.h>
#include <jack/jack.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/uQuietAlsa.h"
#include "platform/devices/uQuietJack.h"
#include "platform/devices/uTimeLimited.h"

namespace tarvo::devices {

namespace {

int Silence(void*, void*, unsigned int, double, RtAudioStreamStatus, void*) {
    return 0;
}

// A JACK server answers and has somewhere to play: one client opened (the
// stream test below would open several, each costing a server round trip).
// The answer is given before the client is closed.
bool JackAnswers(TAnswered& answered, std::atomic<bool>& answer) {
    jack_client_t* client = OpenQuietJackClient("Tarvo probe");
    if (!client) return false;
    TQuietJack quiet;
    // An input port takes sound in, so a physical one is somewhere to play. The list ends with a
    // null pointer, hence the test of its first entry.
    const char** ports =
        jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    answer = ports && ports[0];
    jack_free(ports);
    answered();
    jack_client_close(client);
    return answer;
}

// Opens (never starts) a stream on the back end's default output device.
bool Opens(RtAudio::Api api) {
    try {
        RtAudio audio(api);
        audio.showWarnings(false);
        if (audio.getDeviceCount() == 0) return false;
        const unsigned int id = audio.getDefaultOutputDevice();
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
        if (!info.probed || info.outputChannels == 0) return false;
        RtAudio::StreamParameters out;
        out.deviceId = id;
        // Stereo when the device has it, else mono. One that states no preferred rate is tried at
        // 48000 Hz.
        out.nChannels = std::min(2u, info.outputChannels);
        unsigned int frames = 256;
        const unsigned int rate = info.preferredSampleRate ? info.preferredSampleRate : 48000;
        audio.openStream(&out, nullptr, RTAUDIO_FLOAT32, rate, &frames, Silence, nullptr);
        const bool ok = audio.isStreamOpen();
        if (ok) audio.closeStream();
        return ok;
    } catch (...) {
        return false;
    }
}

// Back ends whose probe is still blocked past its time limit.
std::atomic<bool> gStuck[3];

// Whether the back end answers, on a thread of its own within the time limit;
// false (and stuck set) when it did not answer in time.
bool OpensInTime(int index, RtAudio::Api api, int limitMs, bool& stuck) {
    // Shared with the probe's thread, which may still write to it after this function has given up
    // and returned.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    // Set before the probe starts, so that the probe's own reset comes later. Set only after a
    // timeout, it could overwrite the reset of a probe that had just finished, and the back end
    // would stay shut out. For JACK it also stays set until the client is closed, a little past
    // the answer.
    gStuck[index] = true;
    const bool inTime = RunTimeLimited(
        [index, api, answer](TAnswered& answered) {
            TQuietAlsa quiet;
            *answer = api == RtAudio::UNIX_JACK ? JackAnswers(answered, *answer) : Opens(api);
            gStuck[index] = false;
        },
        limitMs, 4 * limitMs);
    stuck = !inTime;
    return inTime && *answer;
}

} // namespace

std::string DefaultJackServer() {
    return DefaultJackServerName();
}

std::vector<std::string> RunningJackServers(const std::string& ASocketFolder) {
    // A server's request socket is "jack_" + its name + "_" + the user's id + "_0".
    const std::string prefix = "jack_", suffix = "_" + std::to_string(::getuid()) + "_0";
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(ASocketFolder, ec)) {
        const std::string file = e.path().filename().string();
        // The length test keeps prefix and suffix from sharing an underscore. For user 1000,
        // "jack_1000_0" has 11 characters, not more than 5 + 7, and is skipped;
        // "jack_default_1000_0" has 19 and yields the 7 characters of "default".
        if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        if (!JackSocketAnswers(e.path().string())) continue;
        found.push_back(file.substr(prefix.size(), file.size() - prefix.size() - suffix.size()));
    }
    std::sort(found.begin(), found.end());
    const auto def = std::find(found.begin(), found.end(), DefaultJackServer());
    // Moves the default to the front and leaves the rest sorted: alpha, default, studio becomes
    // default, alpha, studio.
    if (def != found.end()) std::rotate(found.begin(), def, def + 1);
    return found;
}

bool JackServerAnswers(const std::string& AName, const std::string& ASocketFolder) {
    return !AName.empty() && JackSocketAnswers(JackServerSocket(AName, ASocketFolder));
}

void UseJackServer(const std::string& AName) {
    if (!AName.empty() && AName != DefaultJackServer()) ::setenv("JACK_DEFAULT_SERVER", AName.c_str(), 1);
}

bool BackEndStuck(int index) {
    return index >= 0 && index < 3 && gStuck[index];
}

int FirstReachableBackEnd(std::string* report, int limitMs) {
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    // The position here is also the index into names, gStuck and AudioBackEnds, so all four must
    // keep one order.
    const RtAudio::Api order[] = {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA};
    const char* names[] = {"JACK", "PulseAudio", "ALSA"};
    std::string why;
    int found = -1;
    for (int i = 0; i < 3 && found < 0; ++i) {
        if (std::find(compiled.begin(), compiled.end(), order[i]) == compiled.end()) continue;
        if (gStuck[i]) {
            why += std::string(why.empty() ? "" : "; ") + names[i] + ": an earlier probe has not returned";
            continue;
        }
        bool stuck = false;
        // A back end that fails within the limit leaves stuck false and adds nothing to the
        // report.
        if (OpensInTime(i, order[i], limitMs, stuck))
            found = i;
        else if (stuck)
            why += std::string(why.empty() ? "" : "; ") + names[i] + ": no answer within " +
                   std::to_string(limitMs) + " ms";
    }
    if (report) *report = why.empty() ? std::string() : "audio device probe: " + why + ", next back end tried";
    return found;
}

} // namespace tarvo::devices
