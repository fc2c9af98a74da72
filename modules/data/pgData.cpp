/*
 * Shared helpers of the data modules: replaceable clocks, outlet writing, value box creation and
 * the list of module kinds. Each clock reader asks its atomic hook first and falls back to the
 * system clock when the hook is null. DataModuleKinds gathers what each unit appends, and
 * RegisterDataModules hands that list to the table.
 */
#include "modules/data/pgData.h"

#include <atomic>
#include <chrono>

#include "core/base/uBasicUtils.h"

namespace tarvo {

namespace {

int64_t SystemWallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<TMsClock> MsClockHook{nullptr};
std::atomic<TWallClockMs> WallClockHook{nullptr};

} // namespace

void SetTimeModulesClocks(TMsClock MsClock, TWallClockMs WallClock) {
    MsClockHook = MsClock;
    WallClockHook = WallClock;
}

double TimeModulesMsClock() {
    // Loaded once, so the null test and the call use the same pointer even if the hook is replaced
    // between them.
    const TMsClock c = MsClockHook.load();
    return c ? c() : GetElapsedMs();
}

int64_t TimeModulesWallClockMs() {
    const TWallClockMs c = WallClockHook.load();
    return c ? c() : SystemWallClockMs();
}

void PutOutletValue(TuFader& F, float V) {
    TEVT& e = *F.EVT;
    // The event may hold an array or nothing, so its length becomes one before the first element
    // is written.
    e.setLen(1);
    e.Pvalue[0] = V;
    F.NeedUpdate = LongBoolTrue;
}

TuFader* AddDataValue(TuModule& M, const std::string& Capt, bool In, float Default) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->SetValue(Default, false);
    f->DefaultValue = Default;
    if (In)
        M.registerControlDirectCallBack(f, true, false, true);
    else
        M.registerControlNoCallBack(f, false, true, true);
    return f;
}

std::vector<TModuleKind> DataModuleKinds() {
    std::vector<TModuleKind> k;
    SmoothKinds(k);
    KalmanKinds(k);
    CounterKinds(k);
    MapperKinds(k);
    TimeKinds(k);
    return k;
}

void RegisterDataModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, DataModuleKinds());
}

} // namespace tarvo
