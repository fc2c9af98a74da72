#include "platform/devices/uAudioProbe.h"

#include <RtAudio.h>

#include <algorithm>
#include <vector>

#include "platform/devices/uQuietAlsa.h"

namespace tarvo::devices {

namespace {

int Silence(void*, void*, unsigned int, double, RtAudioStreamStatus, void*) {
    return 0;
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

} // namespace

int FirstReachableBackEnd() {
    TQuietAlsa quiet;
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    const RtAudio::Api order[] = {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA};
    for (int i = 0; i < 3; ++i)
        if (std::find(compiled.begin(), compiled.end(), order[i]) != compiled.end() && Opens(order[i]))
            return i;
    return -1;
}

} // namespace tarvo::devices
