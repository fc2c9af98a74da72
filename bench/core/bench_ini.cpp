// Loading, reading and saving a large document (about 50,000 lines), against a
// plain split of the same file into lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

void BM_PlainLineSplit(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(Doc().file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') {
                lines.emplace_back(text, start, i - start);
                start = i + 1;
            }
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_PlainLineSplit)->Unit(benchmark::kMillisecond);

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

} // namespace
