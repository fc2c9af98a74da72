// The points of a waveform display: magnitudes with alternating signs, so a
// line drawn through them shows a filled waveform. In-memory samples are
// squared as they are read (only the first quarter of each point's frames);
// a streamed file reads its peak cache, which holds squared peaks already.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "audio/files/uAudioFile.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"

namespace tarvo {

// Fills waveForm with SizeMax points per drawn channel over the part of the wave between minpos
// and maxpos, given as fractions of its length. The early returns and an empty range leave
// waveForm as the caller passed it.
void TuAudioFile::CreateWaveForm(TuWaveFile* Wav, TEVT& waveForm, float minpos, float maxpos, int32_t SizeMax,
                                 int32_t AnbChannels) {
    if (IsDestroyed() || WaveFormMode == twmNone || !Wav) return;
    if (FileName.empty() && Wav->location != 1) return;
    std::unique_ptr<TPeakDATA> peaks;
    try {
        const TPCMDATA* src = nullptr;
        int64_t count = 0;
        bool squared = false;
        if (Wav->location == 1) {
            src = &Wav->PCM;
            count = Wav->numSamples();
        } else if (Wav->location == 0) {
            peaks = std::make_unique<TPeakDATA>();
            Wav->GetFilePeaks(FileName, *peaks, true, true);
            src = &peaks->pcm;
            count = peaks->header.nbPeaks;
            squared = true;
        } else {
            return;
        }
        if (SizeMax <= 0) return;
        // With fewer frames or peaks than points the display is not stretched: the result is a
        // single zero.
        if (count < SizeMax) {
            waveForm.setLen(1);
            waveForm.SetArrayValue(0, 0);
        } else {
            minpos = std::clamp(minpos, 0.0f, 1.0f);
            maxpos = std::clamp(maxpos, 0.0f, 1.0f);
            // For count 1000, minpos 0.25 and maxpos 0.75, lo is 250 and hi is 750, so 100 points
            // give a step of 5. Past 2^24 the float product is rounded and hi may exceed count;
            // peak therefore stops at the array's size.
            const int64_t lo = int64_t(std::nearbyint(float(count) * minpos));
            const int64_t hi = int64_t(std::nearbyint(float(count) * maxpos));
            const double step = double(hi - lo) / double(SizeMax);
            if (step > 0) {
                int64_t width = int64_t(step);
                // A step of 400 reads 100 frames per point in memory but all 400 cached peaks.
                // Small steps would divide down to 0, hence the minimum of 1 below.
                if (!squared) width /= 4;
                width = std::max<int64_t>(1, width);
                const int32_t channels = std::clamp(std::min(NBChannels(), AnbChannels), 0, MaxWaveChannels);
                // The largest squared value of frames start.. of channels c0..c1 (counting from 0).
                auto peak = [&](int64_t start, int32_t c0, int32_t c1) {
                    float A = 0;
                    for (int32_t c = c0; c <= c1; ++c) {
                        const TDataArray& a = (*src)[size_t(c)];
                        const int64_t end = std::min<int64_t>(start + width, int64_t(a.size()));
                        for (int64_t f = std::max<int64_t>(start, 0); f < end; ++f) {
                            const float v = a[size_t(f)];
                            A = std::max(A, squared ? v : v * v);
                        }
                    }
                    return A;
                };
                float sign = 1;
                // Mono mode takes the loudest channel for each point; otherwise the channels'
                // values are interleaved point by point.
                const bool mono = WaveFormMode == twmMono || channels == 1;
                waveForm.setLen(mono ? SizeMax : channels * SizeMax);
                for (int32_t i = 0; i < SizeMax; ++i) {
                    const int64_t start = int64_t(double(lo) + double(i) * step);
                    // The sign flips once per point, so all channels of a point share it. The
                    // first point is negative.
                    sign = -sign;
                    if (mono) {
                        // The square root brings both sources back to plain magnitudes.
                        waveForm.SetArrayValue(i, sign * std::sqrt(peak(start, 0, channels - 1)));
                    } else {
                        for (int32_t c = 0; c < channels; ++c)
                            waveForm.SetArrayValue(i * channels + c, sign * std::sqrt(peak(start, c, c)));
                    }
                }
            }
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "CreateWaveForm", E);
    }
    if (peaks) TuWaveFile::ClearFilePeaks(*peaks);
}

// Draws this object's own wave with its full channel count; a null theWave leaves WaveForm
// untouched.
void TuAudioFile::CreateSelfWaveForm(TEVT& WaveForm, float minpos, float maxpos, int32_t SizeMax) {
    CreateWaveForm(theWave, WaveForm, minpos, maxpos, SizeMax, NBChannels());
}

} // namespace tarvo
