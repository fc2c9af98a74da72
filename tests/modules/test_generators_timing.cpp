// The generators against the master clock over ten minutes of simulated time
// at tempos 60, 120.5 and 300: every LFO period, clock trigger, ramp start and
// sequencer step falls within one block of its ideal time, from the first to
// the last.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

class GeneratorsTiming : public GeneratorsTest {};

struct TStream {
    const char* Name;
    TuModule* M;
    int32_t Terminal;  // the outlet that marks an event
    double PerQuarter; // events per quarter note
    std::vector<int64_t> Blocks;
    int32_t Low = -1; // an outlet that must be below 0.5 too (a ramp's start, not its end)
};

TEST_F(GeneratorsTiming, TenMinutesWithoutDriftAtThreeTempos) {
    SetEngineFormat(44100.0, 512);
    for (float tempo : {60.0f, 120.5f, 300.0f}) {
        SetTempo(tempo);
        TuModule* lfo = Make(84);
        static_cast<TuListBox*>(T(lfo, 2))->setItemIndex(3); // beat
        TuModule* beat = Make(360);
        static_cast<TuListBox*>(T(beat, 1))->setItemIndex(3);
        TuModule* eighth = Make(360);
        static_cast<TuListBox*>(T(eighth, 1))->setItemIndex(4);
        TuModule* dotted = Make(360);
        static_cast<TuListBox*>(T(dotted, 1))->setItemIndex(6); // dotted sixteenth
        T(dotted, 2)->SetValue(1, false);
        TuModule* seq = Make(269);
        static_cast<TuListBox*>(T(seq, seq->findFaderIndexByCaption("synchro")))->setItemIndex(3); // bar
        Feed(seq, seq->findFaderIndexByCaption("values"), E({0, 1, 2, 3}));
        TuModule* ramp = Make(304);
        static_cast<TuListBox*>(T(ramp, 6))->setItemIndex(4); // beat
        T(ramp, 12)->SetValue(0, false);                      // a value a block
        std::vector<TStream> streams = {
            {"lfo", lfo, 11, 1, {}},
            {"clock beat", beat, 6, 1, {}},
            {"clock 8th", eighth, 6, 2, {}},
            {"clock dotted 16th", dotted, 6, 4 / 1.5, {}},
            {"step on bar", seq, seq->findFaderIndexByCaption("next step"), 1, {}},
            {"ramp on beat", ramp, 10, 1, {}, 1},
        };
        Master->RestartClick();
        const double B = BlockMs();
        const int64_t blocks = int64_t(std::ceil(600000.0 / B));
        for (int64_t j = 0; j < blocks; ++j) {
            Block({lfo, beat, eighth, dotted, seq, ramp});
            for (TStream& s : streams)
                if (V(s.M, s.Terminal) == 1 && (s.Low < 0 || V(s.M, s.Low) < 0.5f)) s.Blocks.push_back(j);
        }
        for (TStream& s : streams) {
            // The synchro counts its first two blocks after a restart as starts.
            if (s.Blocks.size() > 1 && s.Blocks[1] == 1) s.Blocks.erase(s.Blocks.begin() + 1);
            const double period = 60000.0 / tempo / s.PerQuarter;
            const size_t expected = size_t(std::floor((blocks - 1) * B / period)) + 1;
            EXPECT_NEAR(double(s.Blocks.size()), double(expected), 1) << s.Name << " at " << tempo;
            for (size_t k = 0; k < s.Blocks.size(); ++k)
                ASSERT_NEAR(s.Blocks[k] * B, k * period, B + 1e-6)
                    << s.Name << " at " << tempo << ", event " << k << " of " << s.Blocks.size();
        }
        for (TStream& s : streams)
            delete s.M;
    }
}

} // namespace
} // namespace tarvo::testing
