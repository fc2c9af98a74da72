// Replays every input kept for the audio-file fuzz target.
#include <filesystem>

#include "AudioTestSupport.h"
#include "fuzz/wave_fuzz_body.h"

namespace tarvo::test {
namespace {

TEST_F(AudioFilesTest, EveryKeptFuzzInputOpensWithoutFault) {
    const std::filesystem::path corpus = std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_wave_open";
    int inputs = 0;
    for (const auto& e : std::filesystem::directory_iterator(corpus)) {
        const std::string bytes = ReadFileBytes(e.path().string());
        // The outcome of the open is not checked, since a damaged input may be refused; a crash is
        // what fails here.
        tarvo::fuzz::FuzzWaveOpenOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    // Guards against a corpus folder that is empty, where the loop would pass without testing
    // anything.
    EXPECT_GE(inputs, 4);
}

} // namespace
} // namespace tarvo::test
