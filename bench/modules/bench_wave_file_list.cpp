// How long an engine block waits for MainAudioLock while the samplers' audio
// list reloads 20 entries and renames a 200 MB file (there and back), beside
// the same engine waiting while the main thread only swaps a 20-element
// pointer array under the lock 22 times, 300 us apart (the least any list
// change costs the engine). An engine thread takes the lock every 100 us as a block does and
// records its longest wait; each round runs both sides by turns, and the
// counters give the median and minimum longest waits (us) and their ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "bench/reference/bench_stats.h"
#include "controls/standard/uListbox.h"
#include "core/model/uLockers.h"
#include "modules/filelists/uFileCollectionWave.h"
#include "platform/ui/uUiDialogs.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 5;

void WriteWav(const std::string& APath, int64_t AFrames) {
    FILE* f = std::fopen(APath.c_str(), "wb");
    if (!f) return;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = static_cast<uint32_t>(AFrames * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fclose(f);
    std::filesystem::resize_file(APath, 44 + bytes); // silence, written sparse
}

// The longest wait of an engine thread for the lock while Work runs (us).
template <class F> double LongestWait(F&& Work) {
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    double longest = 0;
    std::thread engine([&] {
        while (!stop) {
            ++blocks;
            const auto t0 = std::chrono::steady_clock::now();
            Lock(Lockers.MainAudioLock, nullptr);
            const double w =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            UnLock(Lockers.MainAudioLock);
            longest = std::max(longest, w);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    while (blocks < 10)
        std::this_thread::yield();
    Work();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    engine.join();
    return longest;
}

void BM_WaveListLockWait(benchmark::State& state) {
    char tmpl[] = "/tmp/tarvo-bench-wavelist-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = tmpl;
    auto* list = new TuWaveFileCollection(nullptr, 0, 0, 400, 300);
    for (int i = 0; i < 20; ++i) {
        std::string f = dir + "/s" + std::to_string(i) + ".wav";
        WriteWav(f, 44100);
        list->addItem(f);
        list->addWave(f, false);
    }
    std::string big = dir + "/big.wav";
    WriteWav(big, 100'000'000); // 200 MB
    list->location = 2;         // streamed, as a sampler keeps such a file
    list->addItem(big);
    list->addWave(big, false);
    list->ListDisplay->setItemIndex(20);
    std::string other = dir + "/big2.wav";
    UiDialogs::SetResponder([&](const TDialogRequest&) {
        TDialogAnswer a;
        a.Result = mrOk;
        a.Files = {other};
        std::swap(big, other);
        return a;
    });
    std::vector<TuAudioFile*> fake(20, nullptr), spare(20, nullptr);
    std::vector<double> ours, ref;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            ours.push_back(LongestWait([&] {
                list->ReloadAll();
                list->rename();
            }));
            ref.push_back(LongestWait([&] {
                for (int i = 0; i < 22; ++i) {
                    CallLocked(Lockers.MainAudioLock, nullptr, [&] { fake.swap(spare); });
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
            }));
        }
    UiDialogs::SetResponder(nullptr);
    delete list;
    std::filesystem::remove_all(dir);
    bench::ReportRounds(state, ours, ref);
}
BENCHMARK(BM_WaveListLockWait)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
