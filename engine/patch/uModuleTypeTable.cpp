#include "engine/patch/uModuleTypeTable.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Numbers that are another number under an older name.
struct TAlias {
    int32_t From, To;
};
constexpr TAlias Aliases[] = {
    {200, 304}, {63, 179},  {201, 332}, {112, 418}, // ramp, synchro master, Linkwitz-Riley, limiter
    {123, 355}, {273, 355},                         // scripts
};

// Classes created with a fixed answer for these numbers.
struct TFixedAnswers {
    int32_t Num, QIdx1, QIdx2;
};
constexpr TFixedAnswers Fixed[] = {
    {558, 1, KeepQueryAnswer}, {69, 2, KeepQueryAnswer},  {108, 2, KeepQueryAnswer},
    {213, 2, KeepQueryAnswer}, {214, 2, KeepQueryAnswer}, {215, 2, KeepQueryAnswer},
    {303, 2, KeepQueryAnswer}, {317, 2, KeepQueryAnswer}, {316, KeepQueryAnswer, 6},
};

// Families being added on a worker: who uses the table first joins it. It is
// joined, never left to run: the globals it fills (and this lock) must not go
// at exit while it still writes them.
std::mutex gFamiliesLock; // guards gFamiliesWorker
std::thread gFamiliesWorker;
std::atomic<bool> gFamiliesPending{false};
thread_local bool gOnFamiliesWorker = false;

void JoinFamiliesWorker() {
    std::lock_guard<std::mutex> g(gFamiliesLock);
    if (gFamiliesWorker.joinable()) gFamiliesWorker.join();
    gFamiliesPending.store(false, std::memory_order_release);
}

// A process that ends without having used the table still joins the worker,
// before the table and the lock (made before this was registered) go.
void JoinFamiliesWorkerAtExit() {
    if (!gOnFamiliesWorker) JoinFamiliesWorker();
}

} // namespace

TuModule* MakeModuleOfType(const TModuleTypeEntry& E, const TModuleCreateArgs& A) {
    TModuleIdentityScope scope(E);
    return E.Create(A);
}

TModuleTypeTable& TModuleTypeTable::Global() {
    WaitForFamilies();
    static TModuleTypeTable table;
    return table;
}

void TModuleTypeTable::AddFamiliesMeanwhile(void (*Families)()) {
    // Joins an earlier worker and makes the table before the exit join is registered.
    Global();
    std::lock_guard<std::mutex> g(gFamiliesLock);
    static bool joinRegistered = false;
    if (!std::exchange(joinRegistered, true)) std::atexit(&JoinFamiliesWorkerAtExit);
    gFamiliesPending.store(true, std::memory_order_release);
    try {
        gFamiliesWorker = std::thread([Families] {
            gOnFamiliesWorker = true;
            Families();
            // The globals the families made as they went (their lists, the
            // hooks they set) go at exit before whatever was registered
            // earlier: a join registered after them runs before they go.
            std::atexit(&JoinFamiliesWorkerAtExit);
        });
    } catch (const std::system_error&) {
        // No thread: added here, the waiters held on the lock meanwhile.
        gOnFamiliesWorker = true;
        Families();
        gOnFamiliesWorker = false;
        gFamiliesPending.store(false, std::memory_order_release);
    }
}

void TModuleTypeTable::WaitForFamilies() {
    if (!gFamiliesPending.load(std::memory_order_acquire) || gOnFamiliesWorker) return;
    JoinFamiliesWorker();
}

void TModuleTypeTable::AddFamily(TFamily F) {
    F(Global());
}

void TModuleTypeTable::Register(TModuleTypeEntry Entry) {
    std::lock_guard<std::mutex> g(FLock);
    auto it = FEntries.find(Entry.Num);
    if (it != FEntries.end()) {
        TraceWarning("module type " + std::to_string(Entry.Num) + " registered again: " + Entry.ClassName +
                     " replaces " + it->second.ClassName);
        FReplaced.emplace_back(it->second, Entry);
    }
    const int32_t n = Entry.Num;
    FEntries[n] = std::move(Entry);
}

void TModuleTypeTable::Unregister(int32_t Num) {
    std::lock_guard<std::mutex> g(FLock);
    FEntries.erase(Num);
}

int32_t TModuleTypeTable::SavedNumber(int32_t Num) {
    for (const TAlias& a : Aliases)
        if (a.From == Num) return a.To;
    return Num;
}

bool TModuleTypeTable::Known(int32_t Num) const {
    std::lock_guard<std::mutex> g(FLock);
    return FEntries.count(SavedNumber(Num)) != 0;
}

std::optional<TModuleTypeResolved> TModuleTypeTable::Resolve(int32_t Num, int32_t QIdx1,
                                                             int32_t QIdx2) const {
    TModuleTypeResolved r;
    r.Num = SavedNumber(Num);
    r.QIdx1 = QIdx1;
    r.QIdx2 = QIdx2;
    {
        std::lock_guard<std::mutex> g(FLock);
        auto it = FEntries.find(r.Num);
        if (it == FEntries.end()) return std::nullopt;
        r.Entry = it->second;
    }
    if (r.Entry.Variant != KeepQueryAnswer) r.QIdx1 = r.Entry.Variant;
    for (const TFixedAnswers& f : Fixed)
        if (f.Num == Num) {
            if (f.QIdx1 != KeepQueryAnswer) r.QIdx1 = f.QIdx1;
            if (f.QIdx2 != KeepQueryAnswer) r.QIdx2 = f.QIdx2;
        }
    return r;
}

std::string TModuleTypeTable::RegisteredClassName(int32_t Num) const {
    std::lock_guard<std::mutex> g(FLock);
    auto it = FEntries.find(SavedNumber(Num));
    return it == FEntries.end() ? std::string() : it->second.ClassName;
}

std::optional<TModuleIdentity> TModuleTypeTable::Identity(int32_t Num) const {
    std::lock_guard<std::mutex> g(FLock);
    auto it = FEntries.find(Num);
    if (it == FEntries.end()) return std::nullopt;
    return static_cast<const TModuleIdentity&>(it->second);
}

std::vector<std::pair<TModuleIdentity, TModuleIdentity>> TModuleTypeTable::Replaced() const {
    std::lock_guard<std::mutex> g(FLock);
    return FReplaced;
}

std::vector<int32_t> TModuleTypeTable::Numbers() const {
    std::lock_guard<std::mutex> g(FLock);
    std::vector<int32_t> out;
    for (const auto& [n, e] : FEntries)
        out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace tarvo
