// The audio-file entries of the host table, driven by the C test library:
// create, load, read, resize, save, then bad handles, channels 0 and 145 and
// position -1 (the address sanitizer build runs the same test).
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ModuleTestSupport.h"
#include "UserModuleTestSupport.h"
#include "audio/files/uAudioFile.h"
#include "audio/files/uWavePool.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/usermodules/uUserModuleAudioFiles.h"
#include "tests/audio/AudioTestSupport.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

class UserModuleAudioFiles : public UserModuleInPatch {
  protected:
    static int32_t CountTraced(const std::string& AText) {
        int32_t n = 0;
        for (const std::string& l : TracedLines())
            n += l.find(AText) != std::string::npos;
        return n;
    }
};

// Reading a whole file back.
struct TReadBack : test::AudioFilesTest {
    using test::AudioFilesTest::LoadWhole;
};

TEST_F(UserModuleAudioFiles, ALibraryMakesReadsChangesAndSavesASample) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-umaf-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string in = tmpl + "/in.wav", out = tmpl + "/out.wav";
    auto value = [](int64_t i, int32_t c) { return int16_t((i * 61 + c * 7000) % 30000 - 15000); };
    test::WriteFileBytes(in, test::MakeWav16(500, 2, 44100, value));
    SetEngineFormat(48000.0, 256);
    const int32_t handles = SDKAudioFileHandles();

    TumProbe probe("tum_plain");
    ASSERT_NE(Make("tum_plain"), nullptr);
    void* h = ::dlopen(TestUserModule("tum_plain").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    auto run = reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(h, "tum_audio_file"));
    ::dlclose(h);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run(in.c_str(), out.c_str()), 0);
    EXPECT_EQ(SDKAudioFileHandles(), handles) << "the library's sample was freed";
    EXPECT_EQ(WavePool().Count(), 0) << "its wave was given back";

    // Written at the rate of its samples (the file's), not the engine's.
    TuWaveFile back;
    ASSERT_TRUE(TReadBack::LoadWhole(back, out));
    EXPECT_EQ(back.waveFormat.data.nSamplesPerSec, 44100u);
    ASSERT_EQ(back.waveFormat.data.nChannels, 4);
    ASSERT_EQ(back.numSamples(), 1000);
    for (int64_t i = 0; i < 500; i += 13)
        for (int32_t c = 0; c < 2; ++c)
            ASSERT_EQ(back.PCM[size_t(c)][size_t(i)], float(value(i, c)) / 32768.0f) << i;
    EXPECT_EQ(back.PCM[0][700], 0.0f) << "new frames are silent";
    EXPECT_EQ(back.PCM[2][10], 0.0f) << "new channels are silent";
    EXPECT_EQ(back.PCM[3][999], 0.5f);

    EXPECT_TRUE(Traced("bad pointer in SetSizeAudioFile"));
    EXPECT_TRUE(Traced("bad pointer in SetChannelsAudioFile"));
    EXPECT_TRUE(Traced("bad pointer in SetSampleRateAudioFile"));
    // Reads and writes outside the sample are said once for the handle.
    EXPECT_EQ(CountTraced("outside the sample"), 1);
    std::filesystem::remove_all(tmpl);
}

} // namespace
} // namespace tarvo
