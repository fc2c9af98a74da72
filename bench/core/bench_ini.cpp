// Loading, reading and saving a large document (about 50,000 lines), against a
// plain read of the same file in one sized read, cut into lines; and reading
// every value of it as a number against inih with strtod on the same file.
#include <benchmark/benchmark.h>
#include <ini.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ini/uSaveLoad.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

constexpr int Sections = 500;
constexpr int IdentsPerSection = 99;

struct Document {
    Document() {
        dir = fs::temp_directory_path() / ("tarvo-bench-ini-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        file = (dir / "big.pat").string();
        std::ofstream out(file, std::ios::binary);
        out << "[VERSION]\nsave version=124\ntarvo version=VA6\ndate tarvo=240701\n";
        for (int s = 0; s < Sections; ++s) {
            out << "\n[MODULE" << s << "]\n; module " << s << "\n";
            for (int i = 0; i < IdentsPerSection; ++i)
                out << "param" << i << "=" << (s * 1000 + i) * 0.25 << "\n";
        }
    }
    ~Document() { fs::remove_all(dir); }
    fs::path dir;
    std::string file;
};

const Document& Doc() {
    static Document d;
    return d;
}

std::vector<std::string> SectionNames() {
    std::vector<std::string> v;
    for (int s = 0; s < Sections; ++s)
        v.push_back("MODULE" + std::to_string(s));
    return v;
}

std::vector<std::string> IdentNames() {
    std::vector<std::string> v;
    for (int i = 0; i < IdentsPerSection; ++i)
        v.push_back("param" + std::to_string(i));
    return v;
}

// The reference: the file in one read of its size, cut into line views.
void BM_PlainSizedReadAndLineSplit(benchmark::State& state) {
    for (auto _ : state) {
        const int fd = ::open(Doc().file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            state.SkipWithError("cannot read the document");
            break;
        }
        std::string text(static_cast<size_t>(st.st_size), '\0');
        const ssize_t got = ::read(fd, text.data(), text.size());
        ::close(fd);
        if (got != st.st_size) {
            state.SkipWithError("short read");
            break;
        }
        std::vector<std::string_view> lines;
        lines.reserve(text.size() / 8);
        size_t start = 0;
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', start)) {
            lines.emplace_back(text.data() + start, i - start);
            start = i + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_PlainSizedReadAndLineSplit)->Unit(benchmark::kMillisecond);

void BM_IniLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto ini = InitLoadData(Doc().file, false);
        benchmark::DoNotOptimize(ini->Count());
    }
}
BENCHMARK(BM_IniLoad)->Unit(benchmark::kMillisecond);

void BM_IniLoadAndReadEveryValue(benchmark::State& state) {
    const auto sections = SectionNames();
    const auto idents = IdentNames();
    for (auto _ : state) {
        auto ini = InitLoadData(Doc().file, false);
        double sum = 0;
        for (const auto& s : sections)
            for (const auto& id : idents)
                sum += ini->ReadFloat(s, id, 0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_IniLoadAndReadEveryValue)->Unit(benchmark::kMillisecond);

// Every value of the document read as a number: loaded and read through the
// program's ini engine (ReadFloat by section and name), against inih parsing
// the same file and converting every value with strtod in its handler. Both
// sides by turns, 15 rounds each (a round is short); median and minimum of
// each side and their ratios (ours to the reference's).
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

template <class F> double TimedMs(F&& Work) {
    const auto t0 = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_IniEveryValueAsNumberBesideInih(benchmark::State& state) {
    const auto sections = SectionNames();
    const auto idents = IdentNames();
    constexpr int Rounds = 15;
    std::vector<double> ours, ref;
    double sumOurs = 0, sumRef = 0;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            ours.push_back(TimedMs([&] {
                auto ini = InitLoadData(Doc().file, false);
                for (const auto& s : sections)
                    for (const auto& id : idents)
                        sumOurs += ini->ReadFloat(s, id, 0);
            }));
            ref.push_back(TimedMs([&] {
                const auto handler = [](void* user, const char*, const char*, const char* value) -> int {
                    *static_cast<double*>(user) += std::strtod(value, nullptr);
                    return 1;
                };
                if (ini_parse(Doc().file.c_str(), handler, &sumRef) != 0) std::abort();
            }));
        }
    benchmark::DoNotOptimize(sumOurs);
    benchmark::DoNotOptimize(sumRef);
    const double om = Median(ours), rm = Median(ref);
    const double o0 = *std::min_element(ours.begin(), ours.end()),
                 r0 = *std::min_element(ref.begin(), ref.end());
    state.counters["ms_median"] = om;
    state.counters["ms_min"] = o0;
    state.counters["inih_ms_median"] = rm;
    state.counters["inih_ms_min"] = r0;
    state.counters["ratio_median"] = om / rm;
    state.counters["ratio_min"] = o0 / r0;
}
BENCHMARK(BM_IniEveryValueAsNumberBesideInih)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IniSaveDocument(benchmark::State& state) {
    const auto sections = SectionNames();
    const auto idents = IdentNames();
    const std::string target = (Doc().dir / "saved.rack").string();
    for (auto _ : state) {
        auto ini = InitSaveDataRewrite(target, false);
        for (int s = 0; s < Sections; ++s) {
            for (int i = 0; i < IdentsPerSection; ++i)
                ini->WriteData(sections[s], idents[i], static_cast<float>((s * 1000 + i) * 0.25));
            if (s % 50 == 49) FlushSaveData(ini.get(), "BENCH");
        }
        FinalSaveData(std::move(ini), "BENCH", false);
    }
}
BENCHMARK(BM_IniSaveDocument)->Unit(benchmark::kMillisecond);

// A quarter mebibyte whose every value byte is invalid UTF-8, against a
// valid file of the same size: the reference is the valid load.
std::string QuarterMebibyte(char fill) {
    std::string text = "[s]\n";
    for (int i = 0; text.size() < 256 * 1024; ++i)
        text += "k" + std::to_string(i) + "=" + std::string(60, fill) + "\n";
    return text;
}

void LoadBytes(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        TFastIniFile ini("");
        ini.Items().LoadFromBytes(bytes, ieNone, "bench");
        benchmark::DoNotOptimize(ini.Count());
    }
}

void BM_IniLoadValid256K(benchmark::State& state) {
    LoadBytes(state, QuarterMebibyte('v'));
}
BENCHMARK(BM_IniLoadValid256K)->Unit(benchmark::kMillisecond);

void BM_IniLoadInvalidUtf8256K(benchmark::State& state) {
    LoadBytes(state, QuarterMebibyte('\xFF'));
}
BENCHMARK(BM_IniLoadInvalidUtf8256K)->Unit(benchmark::kMillisecond);

} // namespace
