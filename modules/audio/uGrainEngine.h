#pragma once
// The grain engine of the granular players: two voices of one sampler, a new
// grain every half grain started where the other voice stands plus half the
// overlap, both windowed from one table and mixed into the outlets.
//
// Threads: the settings and requests may be written on any thread (the
// grain controls). Everything else runs on the processing thread, except
// SizeTable, which re-sizes the window table and runs off the audio thread
// only (creation, load, a new engine format); the table holds the largest
// grain, so a grain never reads past it.
#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvo {

class TEVT;
class TuCurrentSample;
class TuVuMeter;

// The grain windows ("window").
enum TGrainWindow : int32_t {
    gwHann = 0,
    gwGaussian = 1,
    gwBartlett = 2,
    gwBlackmanHarris = 3,
    gwNuttall = 4
};
inline constexpr const char* GrainWindowItems = "hanning (hann),gaussian,bartlett,blackman-harris,nuttall";
inline constexpr const char* GrainSpeedModeItems =
    "speed fader,cycle,bar,2 bars,3 bars,4 bars,8 bars,16 bars";

// The largest grain, ms.
inline constexpr float MaxGrainMs = 2000;

// Blocks of a grain of AMs at ARate with blocks of ABlock: at least 2, even.
int32_t GrainBlocks(float AMs, double ARate, int32_t ABlock);
// The first N values of AOut (which holds at least N) become window AType.
void FillGrainWindow(int32_t AType, int32_t N, float* AOut);
// The synchro duration (ms) that speed mode AMode (1 and up) stretches the
// selection to, from the synchro's cycle and bar durations; 0 for mode 0.
float GrainModeDuration(int32_t AMode, float ACycleMs, float ABarMs);

struct TGrainEngine {
    // ---- what the controls last said (any thread) ----
    std::atomic<float> GrainMs{50}, SpeedPc{100};
    std::atomic<int32_t> Window{gwHann}, SpeedMode{0};
    std::atomic<bool> ChangeGrainSizeRequest{false}, ChangeWindowRequest{false};

    // ---- the grain (processing thread) ----
    int32_t CptBloc = 0; // blocks into the half grain; a grain starts at 0
    int32_t NbBlocsGrain = 2, NbBlocsGrainDiv2 = 1;
    int32_t overlap = 0; // frames: (speed - increment) x grain
    int32_t GrainWidth = 0, GrainWidthDiv2 = 0;
    int32_t CurrentStream = 0;                     // the voice that started the current half grain
    int32_t GaussPos = 0;                          // voice 1's window index
    int32_t WindowType = gwHann, WindowWidth = -1; // what TabWindow holds
    std::vector<float> TabWindow;

    // Off the audio thread: room for the largest grain at this format.
    void SizeTable(double ARate, int32_t ABlock);
    // The grain length from GrainMs and the overlap for the voices'
    // increment AIncr, rounded to the nearest (AToNearest) or toward zero.
    void SetGrain(double ARate, int32_t ABlock, float AIncr, bool AToNearest);
    // The table holds Window (AForce) or the present type at the grain's width.
    void BuildWindow(bool AForce);
    // The voice CurrentStream restarts where the other one stands, plus
    // (forwards) or minus half the overlap, never before frame 0.
    void RestartVoice(TuCurrentSample& AFresh, const TuCurrentSample& AOther, bool AForward);
    // Voice 0's block A and voice 1's block B, windowed, into the first N
    // outlets; then the window index and the block counter move on.
    void Mix(int32_t N, TEVT* const* A, TEVT* const* B, TuVuMeter* const* Out, int32_t Frames);
    void ResetCycle() { CptBloc = GaussPos = CurrentStream = 0; }
    // The pending requests, on the processing thread: the window, then the
    // grain (ACalcGrain recomputes it), each restarting the window at its middle.
    template <class F> void ApplyRequests(F&& ACalcGrain) {
        if (ChangeWindowRequest.exchange(false)) {
            BuildWindow(true);
            GaussPos = GrainWidthDiv2;
        }
        if (ChangeGrainSizeRequest.exchange(false)) {
            ACalcGrain();
            BuildWindow(false);
            GaussPos = GrainWidthDiv2;
        }
    }
};

} // namespace tarvo
