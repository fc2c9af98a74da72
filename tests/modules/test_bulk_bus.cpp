// The bulk audio buses: jacks tied to consecutive channels (and left untied
// past the bus), writers summed or the last one winning, readers before the
// writer or in a later block silent, and a writer and a reader on two threads
// never passing on a torn block.
#include <atomic>
#include <cmath>
#include <thread>

#include "core/model/uGlobals.h"
#include "modules/audio/pgBulkBus.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class BulkBuses : public AudioEffectsTest {
  protected:
    void SetUp() override {
        AudioEffectsTest::SetUp();
        TarvoSettings.EngineCount = ++Count;
    }
    TpgBulk_Bus_Set_Audio* Setter(int32_t Channels, int32_t Bus, int32_t Index, bool Multi = false) {
        auto* m = dynamic_cast<TpgBulk_Bus_Set_Audio*>(Make(721, Channels));
        Tie(m, Bus, Index);
        if (Multi) FeedTo(m->multiWriter, E{1});
        return m;
    }
    TpgBulk_Bus_Get_Audio* Getter(int32_t Channels, int32_t Bus, int32_t Index) {
        auto* m = dynamic_cast<TpgBulk_Bus_Get_Audio*>(Make(720, Channels));
        Tie(m, Bus, Index);
        return m;
    }
    static void Tie(TpgBulk_Bus* M, int32_t Bus, int32_t Index) {
        ASSERT_NE(M, nullptr);
        FeedTo(M->busNum, E{float(Bus)});
        FeedTo(M->channelNum, E{float(Index)});
    }
    // Jack j (from 0) of S carries Base + j in every sample.
    void Write(TpgBulk_Bus_Set_Audio* S, float Base) {
        for (size_t j = 0; j < S->bus.size(); ++j) {
            TEVT& e = *S->bus[j]->EVT;
            e.setLen(Block);
            std::fill(e.Pvalue, e.Pvalue + Block, Base + float(j));
        }
        S->Process();
    }
    // The value of jack J of G (NaN when its samples differ).
    static float Jack(TpgBulk_Bus_Get_Audio* G, size_t J) {
        const TEVT& e = *G->bus[J]->EVT;
        for (int32_t i = 1; i < e.Flen; ++i)
            if (e.Pvalue[i] != e.Pvalue[0]) return NAN;
        return e.Flen > 0 ? e.Pvalue[0] : NAN;
    }
    void NextBlock() { TarvoSettings.EngineCount = ++Count; }
    static inline uint64_t Count = 1000;
};

TEST_F(BulkBuses, JacksAreTiedToConsecutiveChannelsOfTheBus) {
    struct TCase {
        int32_t Index, Tied;
    };
    // 8 jacks: an index past the jack count ties jack 1 alone; a bus has 144
    // channels.
    for (const TCase c :
         {TCase{1, 8}, TCase{3, 6}, TCase{10, 1}, TCase{144, 1}, TCase{145, 0}, TCase{200, 0}}) {
        SCOPED_TRACE(c.Index);
        NextBlock();
        TpgBulk_Bus_Set_Audio* s = Setter(8, 7, c.Index);
        TpgBulk_Bus_Get_Audio* g = Getter(8, 7, c.Index);
        EXPECT_EQ(s->ChannelsToProcess(), c.Tied);
        EXPECT_EQ(g->ChannelsToProcess(), c.Tied);
        Write(s, 1);
        g->Process();
        for (int32_t j = 0; j < 8; ++j)
            EXPECT_EQ(Jack(g, size_t(j)), j < c.Tied ? float(1 + j) : 0.0f) << j;
        // A reader two channels further finds the same channels two jacks earlier.
        if (c.Tied > 2) {
            TpgBulk_Bus_Get_Audio* later = Getter(2, 7, c.Index + 2);
            later->Process();
            EXPECT_EQ(Jack(later, 0), 3.0f);
        }
    }
    // Another bus, same channel: nothing there.
    TpgBulk_Bus_Get_Audio* other = Getter(1, 8, 3);
    other->Process();
    EXPECT_EQ(Jack(other, 0), 0.0f);
}

TEST_F(BulkBuses, WritersSumOrTheLastWinsAndAChannelLastsOneBlock) {
    for (bool multi : {true, false}) {
        SCOPED_TRACE(multi);
        NextBlock();
        TpgBulk_Bus_Set_Audio* a = Setter(1, 2, 9, multi);
        TpgBulk_Bus_Set_Audio* b = Setter(1, 2, 9, multi);
        TpgBulk_Bus_Get_Audio* early = Getter(1, 2, 9);
        TpgBulk_Bus_Get_Audio* late = Getter(1, 2, 9);
        early->Process(); // before the writers of the block
        Write(a, 0.25f);
        Write(b, 0.5f);
        late->Process();
        EXPECT_EQ(Jack(early, 0), 0.0f);
        EXPECT_EQ(Jack(late, 0), multi ? 0.75f : 0.5f);
        // The next block without a write: silence; with one, a new sum.
        NextBlock();
        late->Process();
        EXPECT_EQ(Jack(late, 0), 0.0f);
        Write(a, 1);
        late->Process();
        EXPECT_EQ(Jack(late, 0), 1.0f);
    }
}

// A writer and a reader of one channel on two threads within one block: the
// reader passes on whole blocks of one write or silence, never a mixture.
TEST_F(BulkBuses, AReaderOnAnotherThreadNeverPassesOnATornBlock) {
    TpgBulk_Bus_Set_Audio* s = Setter(1, 32, 144);
    TpgBulk_Bus_Get_Audio* g = Getter(1, 32, 144);
    std::atomic<bool> done{false};
    std::atomic<int> whole{0};
    int last = 0;
    // The writer goes on until the reader has caught a block beside it (whole
    // or refused as torn), however the machine schedules the two.
    std::thread writer([&] {
        for (int k = 1; k <= 20000 || (whole.load() + int(g->TornBlocks.load()) == 0 && k < 4000000); ++k) {
            Write(s, float(k));
            last = k;
        }
        done = true;
    });
    int mixed = 0;
    while (!done) {
        g->Process();
        const float v = Jack(g, 0);
        if (std::isnan(v))
            ++mixed;
        else if (v != 0)
            ++whole;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
    g->Process();
    EXPECT_EQ(Jack(g, 0), float(last));
    EXPECT_GT(whole + int(g->TornBlocks.load()), 0);
}

} // namespace
} // namespace tarvo::testing
