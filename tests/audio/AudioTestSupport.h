#pragma once
// Audio-file tests: a temporary folder per test (removed at its end, and the
// bundle's peak folder inside it), the real sox and ffmpeg programs run with
// argument vectors, and sox's own float output of a file to compare with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/files/uFileWaveIn.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uIDList.h"

namespace tarvo::test {

// Runs a program with its arguments (no shell), its output thrown away. The exit code.
inline int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            ::dup2(fileno(null), 1);
            ::dup2(fileno(null), 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline void PutLE16(std::string& b, size_t at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void PutLE32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
inline void PutBE32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char((v >> (8 * (3 - i))) & 0xFF);
}

// A 16-bit WAV: RIFF, fmt, the given chunks, then data with value(frame, channel).
template <class F>
std::string MakeWav16(int64_t frames, int32_t channels, int32_t rate, F value, const std::string& between = "") {
    std::string b(36, '\0');
    b.replace(0, 4, "RIFF");
    b.replace(8, 8, "WAVEfmt ");
    PutLE32(b, 16, 16);
    PutLE16(b, 20, 1);
    PutLE16(b, 22, uint16_t(channels));
    PutLE32(b, 24, uint32_t(rate));
    PutLE32(b, 28, uint32_t(rate * 2 * channels));
    PutLE16(b, 32, uint16_t(2 * channels));
    PutLE16(b, 34, 16);
    b += between;
    const size_t data = b.size();
    b += "data    ";
    PutLE32(b, data + 4, uint32_t(frames * 2 * channels));
    b.resize(data + 8 + size_t(frames * 2 * channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            PutLE16(b, data + 8 + size_t((i * channels + c) * 2), uint16_t(value(i, c)));
    PutLE32(b, 4, uint32_t(b.size() - 8));
    return b;
}

class AudioFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedList = GetGlobalIDList();
        SetGlobalIDList(&registry);
        SetEngineFormat(48000.0, 256);
        savedApp = TarvoSettings.ApplicationPath;
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-audio-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        TarvoSettings.ApplicationPath = dir + "/bundle";
        std::filesystem::create_directories(dir + "/bundle/Contents/Config/AudioPeaks");
    }
    void TearDown() override {
        TarvoSettings.ApplicationPath = savedApp;
        SetGlobalIDList(savedList);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

  public:
    std::string Path(const std::string& name) const { return dir + "/" + name; }

  protected:

    // sox's own reading of a file, as interleaved 32-bit floats.
    std::vector<float> SoxFloats(const std::string& file) {
        const std::string out = Path("sox-out.f32");
        EXPECT_EQ(RunProgram({"sox", file, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", out}), 0) << file;
        const std::string bytes = ReadFileBytes(out);
        std::filesystem::remove(out);
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }

    // sox's 32-bit integers scaled to -1..1 (exact in double, rounded once to float).
    std::vector<float> SoxIntegers(const std::string& file) {
        const std::string out = Path("sox-out.s32");
        EXPECT_EQ(RunProgram({"sox", file, "-t", "raw", "-e", "signed-integer", "-b", "32", "-L", out}), 0);
        const std::string bytes = ReadFileBytes(out);
        std::filesystem::remove(out);
        std::vector<float> v(bytes.size() / 4);
        for (size_t i = 0; i < v.size(); ++i) {
            int32_t x;
            std::memcpy(&x, bytes.data() + 4 * i, 4);
            v[i] = float(double(x) / 2147483648.0);
        }
        return v;
    }

    // ffmpeg's reading of a file as 32-bit floats (lossless for float files).
    std::vector<float> FfmpegFloats(const std::string& file) {
        const std::string out = Path("ffmpeg-out.f32");
        EXPECT_EQ(RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-i", file, "-f", "f32le", "-c:a", "pcm_f32le", out}), 0);
        const std::string bytes = ReadFileBytes(out);
        std::filesystem::remove(out);
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }

    // Opens a file and loads all its frames into the wave's memory.
    static ::testing::AssertionResult LoadWhole(TuWaveFile& w, const std::string& file) {
        bool ok = false;
        w.OpenForRead(file, ok);
        if (!ok) return ::testing::AssertionFailure() << file << " did not open";
        int64_t got = 0;
        if (!w.ReadSampleData(w.numSamples(), got) || got != w.numSamples())
            return ::testing::AssertionFailure() << file << ": " << got << " of " << w.numSamples() << " frames read";
        w.location = 1;
        w.CloseFileR();
        return ::testing::AssertionSuccess();
    }

    // The wave's samples in memory, interleaved.
    static std::vector<float> Interleaved(const TuWaveFile& w) {
        const int32_t nch = w.waveFormat.data.nChannels;
        std::vector<float> v(size_t(w.numSamples() * nch));
        for (int64_t i = 0; i < w.numSamples(); ++i)
            for (int32_t c = 0; c < nch; ++c)
                v[size_t(i * nch + c)] = w.PCM[size_t(c)][size_t(i)];
        return v;
    }

    TuIDList registry;
    TuIDList* savedList = nullptr;
    std::string savedApp;
    std::string dir;
};

} // namespace tarvo::test
