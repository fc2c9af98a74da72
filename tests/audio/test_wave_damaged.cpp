// Damaged files: each opens as far as its bytes allow, or is refused; a WAV
// file whose chunks do not lead to its samples is read after the rescue scan,
// which the log records.
#include <algorithm>
#include <functional>

#include "AudioTestSupport.h"
#include "core/log/uTrace.h"

namespace tarvo::test {
namespace {

constexpr int32_t Frames = 3000;

int16_t Pattern(int64_t i, int32_t c) { return int16_t((i * 37 + c * 1000) % 20000 - 10000); }

std::string Chunk(const char* id, const std::string& body) {
    std::string h(id, 4);
    h.resize(8);
    PutLE32(h, 4, uint32_t(body.size()));
    return h + body;
}

// A 16-bit WAV at 8000 Hz with the pattern, the given chunks before its data.
std::string MakeWav(const std::string& between = "", int32_t channels = 2) {
    return MakeWav16(Frames, channels, 8000, &Pattern, between);
}

struct TDamageCase {
    const char* name;
    const char* ext;
    std::function<std::string(AudioFilesTest&)> make;
    bool opens;
    int64_t frames;      // expected numSamples when it opens; -1: not checked
    int64_t posDebut;    // expected PosDebutData; -1: not checked
    bool rescueTrace;    // the log names the file in rescue mode
    bool patternChecked; // the samples are the pattern
    bool raw = false;    // libsndfile refused the header: the samples our walk found are read as raw PCM
};

void PrintTo(const TDamageCase& c, std::ostream* os) { *os << c.name; }

std::vector<TDamageCase> DamageCases() {
    return {
        {"plain", "wav", [](AudioFilesTest&) { return MakeWav(); }, true, Frames, 44, false, true},
        {"short_data", "wav",
         [](AudioFilesTest&) {
             std::string b = MakeWav();
             b.resize(b.size() - 4 * 500 - 3); // 500 frames and 3 bytes missing
             return b;
         },
         true, Frames - 501, 44, false, true},
        {"broken_sizes_data_inside", "wav",
         [](AudioFilesTest&) {
             std::string list = Chunk("LIST", "INFOISFT\x04\0\0\0abcd");
             PutLE32(list, 4, 0x7FFFFFF0u); // a size far past the end
             return MakeWav(list);
         },
         true, Frames, -1, true, true, true},
        {"no_data", "wav",
         [](AudioFilesTest&) {
             std::string b = MakeWav();
             b.replace(b.find("data"), 4, "dxta");
             return b;
         },
         false, 0, -1, true, false},
        {"zero_channels", "wav",
         [](AudioFilesTest&) {
             std::string b = MakeWav();
             PutLE16(b, 22, 0);
             return b;
         },
         false, 0, -1, false, false},
        {"145_channels", "wav",
         [](AudioFilesTest&) {
             std::string b = MakeWav();
             PutLE16(b, 22, 145);
             return b;
         },
         false, 0, -1, false, false},
        {"144_channels", "wav", [](AudioFilesTest&) { return MakeWav("", 144); }, true, Frames, 44, false, true},
        {"odd_list_with_pad", "wav",
         [](AudioFilesTest&) { return MakeWav(Chunk("LIST", "abc") + std::string(1, '\0')); }, true, Frames,
         44 + 8 + 3 + 1, false, true},
        {"odd_list_without_pad", "wav", [](AudioFilesTest&) { return MakeWav(Chunk("LIST", "abc")); }, true,
         Frames, 44 + 8 + 3, false, true, true},
        {"huge_aiff_frame_count", "aif",
         [](AudioFilesTest& t) {
             const std::string f = t.Path("src.aif");
             EXPECT_EQ(RunProgram({"sox", "-n", "-r", "8000", "-b", "16", "-c", "1", f, "synth", "0.5", "sine", "300"}), 0);
             std::string b = ReadFileBytes(f);
             PutBE32(b, b.find("COMM") + 10, 0x7FFFFFFFu);
             return b;
         },
         true, 4000, -1, false, false},
    };
}

class DamagedWave : public AudioFilesTest, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(DamagedWave, OpensAsFarAsItsBytesAllowOrIsRefused) {
    const TDamageCase& c = GetParam();
    ASSERT_TRUE(StartNewLogFile(Path("log")));
    const std::string file = Path(std::string("damaged.") + c.ext);
    WriteFileBytes(file, c.make(*this));
    TuWaveFile w;
    bool ok = !c.opens;
    w.OpenForRead(file, ok);
    const std::string log = ReadFileBytes(CurrentLogFileName());
    CloseLogFile();
    EXPECT_EQ(log.find("bad file format, rescue mode :" + file) != std::string::npos, c.rescueTrace) << log;
    ASSERT_EQ(ok, c.opens);
    if (!ok) {
        EXPECT_EQ(w.numSamples(), 0);
        return;
    }
    EXPECT_EQ(w.DecodePlan.raw, c.raw);
    if (c.frames >= 0) {
        EXPECT_EQ(w.numSamples(), c.frames);
    }
    if (c.posDebut >= 0) {
        EXPECT_EQ(w.PosDebutData, c.posDebut);
    }
    int64_t got = 0;
    ASSERT_TRUE(w.ReadSampleData(w.numSamples(), got));
    ASSERT_EQ(got, w.numSamples());
    if (c.patternChecked) {
        int64_t wrong = 0;
        for (int64_t i = 0; i < got; ++i)
            for (int32_t ch = 0; ch < w.waveFormat.data.nChannels; ++ch)
                wrong += w.PCM[size_t(ch)][size_t(i)] != float(Pattern(i, ch)) / 32768.0f;
        EXPECT_EQ(wrong, 0);
    } else {
        // The AIFF keeps the samples it holds: sox's reading of the intact file.
        const std::vector<float> sox = SoxFloats(Path("src.aif"));
        ASSERT_EQ(int64_t(sox.size()), got);
        EXPECT_TRUE(std::equal(sox.begin(), sox.end(), w.PCM[0].begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedWave, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvo::test
