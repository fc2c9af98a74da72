// Saving and opening a workspace file of 32 racks x 8 patches x 32 modules
// ("*" and "+" operators in a wired chain), against the plain ini engine
// writing and then reading back the very keys of that file (the format's own
// floor: the same text without racks, patches or modules behind it). The two
// run in interleaved rounds in the same program; the last line gives the
// median and the minimum of the per-round ratios, of wall-clock time and of
// this thread's CPU time (which a loaded machine disturbs far less).
// A third series in the same rounds clears the opened workspace as a close
// does and builds the same racks, patches, modules and wires in memory
// through the calls a load makes, without any file: the part of an open that
// is the objects alone. Its ratios to the plain round, and its share of our
// save and open, are given beside the others.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ini/uFastIniFile.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/operators/pgOperators.h"

using namespace tarvo;

namespace {

constexpr int32_t Racks = 32, PatchesPerRack = 8, ModulesPerPatch = 32;
constexpr int Rounds = 7;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The CPU time of the calling thread so far; ms.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string Folder() {
    static const std::string f = [] {
        std::string t = (std::filesystem::temp_directory_path() / "tarvo-bench-XXXXXX").string();
        return std::string(::mkdtemp(t.data()));
    }();
    return f;
}

// Clears W as a close does and fills it with the racks, patches, modules and
// wires of the file, through the calls a load makes.
void Build(TuWorkspace_panel& W) {
    W.ClearAll(true, false);
    for (int32_t r = 0; r < Racks; ++r) {
        TuRack* rack = W.AddEmptyRack();
        rack->SetCaption("rack " + std::to_string(r + 1));
        while (int32_t(rack->Patches.size()) < PatchesPerRack)
            rack->AddPatch();
        for (TuPatch* p : rack->Patches) {
            for (int32_t m = 0; m < ModulesPerPatch; ++m)
                p->AddModule(m % 2 ? 35 : 38, float(m * 20), 0);
            for (int32_t m = 1; m < ModulesPerPatch; ++m)
                p->addConnexion(m - 1, 2, TTout, m, 0, TTIn);
        }
    }
}

TuWorkspaceList* Workspace() {
    static TuWorkspaceList* list = nullptr;
    if (list) return list;
    static TuIDList ids;
    if (!GetGlobalIDList()) SetGlobalIDList(&ids);
    TModuleTypeTable::AddFamily(RegisterOperatorModules);
    TarvoSettings.StartupLoadingDone = true;
    list = new TuWorkspaceList;
    list->CreateWorkspaces();
    Build(*list->mainWorkspace);
    return list;
}

// Our save then open of the file; ms (the save's share in SaveMs, the CPU
// time in LastCpuMs).
double SaveMs = 0, LastCpuMs = 0;
double SaveAndOpen(TuWorkspace_panel& W, const std::string& File) {
    const double c = CpuMs();
    const auto a = Clock::now();
    W.SaveName(File, true, false);
    const auto b = Clock::now();
    W.OpenName(File, false, false, true, -1);
    SaveMs = Ms(a, b);
    const double ms = Ms(a, Clock::now());
    LastCpuMs = CpuMs() - c;
    return ms;
}

// The objects alone: the opened workspace cleared and built again in memory;
// ms (the CPU time in LastCpuMs).
double ClearAndBuild(TuWorkspace_panel& W) {
    const double c = CpuMs();
    const auto a = Clock::now();
    Build(W);
    const double ms = Ms(a, Clock::now());
    LastCpuMs = CpuMs() - c;
    return ms;
}

// The plain engine: the same keys written to a file, then the file read and
// every key looked up; ms.
struct TKeys {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> Sections;
};
TKeys KeysOf(const std::string& File) {
    TFastIniFile ini(File);
    ini.LoadValues();
    TKeys k;
    TStringList sections, idents;
    ini.ReadSections(sections);
    for (const std::string& s : sections) {
        ini.ReadSection(s, idents);
        auto& v = k.Sections.emplace_back(s, decltype(k.Sections)::value_type::second_type{}).second;
        for (const std::string& id : idents)
            v.emplace_back(id, ini.ReadString(s, id, ""));
    }
    return k;
}
double PlainWriteAndRead(const TKeys& K, const std::string& File) {
    const double c = CpuMs();
    const auto a = Clock::now();
    {
        TFastIniFile out(File);
        for (const auto& [s, values] : K.Sections)
            for (const auto& [id, v] : values)
                out.WriteString(s, id, v);
        out.SaveValues();
    }
    size_t seen = 0;
    {
        TFastIniFile in(File);
        in.LoadValues();
        for (const auto& [s, values] : K.Sections)
            for (const auto& [id, v] : values)
                seen += in.ReadString(s, id, "").size();
    }
    benchmark::DoNotOptimize(seen);
    const double ms = Ms(a, Clock::now());
    LastCpuMs = CpuMs() - c;
    return ms;
}

void BM_WorkspaceFileSaveOpen(benchmark::State& state) {
    TuWorkspace_panel& w = *Workspace()->mainWorkspace;
    const std::string ours = Folder() + "/show.wkp", plain = Folder() + "/plain.ini";
    SaveAndOpen(w, ours); // warm: every module kind made once
    const TKeys keys = KeysOf(ours);
    std::vector<double> ratios, oursMs, plainMs, saveMs, cpuRatios;
    std::vector<double> buildMs, buildRatios, buildCpuRatios, buildShares;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            const double o = SaveAndOpen(w, ours);
            const double oCpu = LastCpuMs;
            const double p = PlainWriteAndRead(keys, plain);
            const double pCpu = LastCpuMs;
            const double b = ClearAndBuild(w);
            const double bCpu = LastCpuMs;
            oursMs.push_back(o);
            saveMs.push_back(SaveMs);
            plainMs.push_back(p);
            buildMs.push_back(b);
            ratios.push_back(o / p);
            cpuRatios.push_back(oCpu / pCpu);
            buildRatios.push_back(b / p);
            buildCpuRatios.push_back(bCpu / pCpu);
            buildShares.push_back(bCpu / oCpu);
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_ms_median"] = median(oursMs);
    state.counters["ours_save_ms_median"] = median(saveMs);
    state.counters["plain_ms_median"] = median(plainMs);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["cpu_ratio_median"] = median(cpuRatios);
    state.counters["cpu_ratio_min"] = *std::min_element(cpuRatios.begin(), cpuRatios.end());
    state.counters["build_ms_median"] = median(buildMs);
    state.counters["build_ratio_median"] = median(buildRatios);
    state.counters["build_ratio_min"] = *std::min_element(buildRatios.begin(), buildRatios.end());
    state.counters["build_cpu_ratio_median"] = median(buildCpuRatios);
    state.counters["build_cpu_ratio_min"] = *std::min_element(buildCpuRatios.begin(), buildCpuRatios.end());
    state.counters["build_cpu_share_median"] = median(buildShares);
    state.counters["racks"] = double(w.Racks().size());
    state.counters["file_kb"] = double(std::filesystem::file_size(ours)) / 1024;
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
}
BENCHMARK(BM_WorkspaceFileSaveOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
