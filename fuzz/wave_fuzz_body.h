#pragma once
// The body of the audio-file fuzz target, shared with the audio tests that
// replay its kept inputs: arbitrary bytes saved as a ".wav", ".aif" or ".flac"
// file (chosen by the first byte), opened, and when the open succeeds, read
// from the start and from the middle. Promises: an accepted file has 1 to 144
// channels of a depth we convert, the frames our own walk found fit in the
// file's bytes, and every file is closed again.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/files/uFileWaveIn.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/private_folder.h"

namespace tarvo::fuzz {

namespace wave_detail {

struct TFuzzFolder {
    TFuzzFolder() : dir(PrivateFolder()) {
        if (!tarvo::GetGlobalIDList()) tarvo::SetGlobalIDList(&registry);
    }
    std::string dir;
    tarvo::TuIDList registry;
};

} // namespace wave_detail

inline void FuzzWaveOpenOnce(const uint8_t* data, size_t size) {
    using namespace tarvo;
    static wave_detail::TFuzzFolder folder;
    if (size < 1 || folder.dir.empty()) return;
    static const char* const exts[] = {".wav", ".aif", ".flac"};
    const std::string file = folder.dir + "/input" + exts[data[0] % 3];
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    {
        TuWaveFile w;
        bool ok = false;
        w.OpenForRead(file, ok);
        if (ok) {
            const auto& f = w.waveFormat.data;
            Check(f.nChannels >= 1 && f.nChannels <= MaxWaveChannels);
            Check(f.nBitsPerSample == 16 || f.nBitsPerSample == 24 || f.nBitsPerSample == 32);
            Check(w.numSamples() >= 0);
            // Where our own walk found the samples, it bounded the frames by the bytes.
            if (w.DecodePlan.raw && w.numSamples() > 0)
                Check(w.PosDebutData + w.numSamples() * f.nChannels * (f.nBitsPerSample / 8) <= int64_t(size - 1));
            // Decoded files (FLAC) may promise more than they hold: read a bounded part.
            const int64_t n = std::min<int64_t>(w.numSamples(), 1 << 16);
            int64_t got = 0;
            w.ReadSampleData(n, got);
            Check(got >= 0 && got <= n);
            TPCMDATA part;
            w.ReadData(w.PosDebutData + n / 2 * f.nChannels * (f.nBitsPerSample / 8), 64, got, part, true);
        }
    }
    Check(TarvoSettings.nbFilesOpened == 0);
}

} // namespace tarvo::fuzz
