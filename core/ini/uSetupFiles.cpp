#include "core/ini/uSetupFiles.h"

#include <limits>
#include <memory>
#include <mutex>

#include "core/ini/uMemIniFile.h"
#include "core/ini/uPackageFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupRead.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
std::recursive_mutex gGuard;

TuMemIniFile* OverrideIni() {
    return static_cast<TuMemIniFile*>(SetupPolicy.SetupOverrideInifile);
}

// Runs Read on the ini that answers setup questions now.
template <class F> auto WithSetupIni(F Read) {
    std::lock_guard<std::recursive_mutex> g(gGuard);
    if (TuMemIniFile* over = OverrideIni()) return Read(*over);
    auto ini =
        InitLoadDataWithOverride(SetupPolicy.SetupFileName, SetupPolicy.additionalSetupFileName, false);
    if (!ini) {
        TuMemIniFile empty("");
        return Read(empty);
    }
    auto r = Read(*ini);
    FinalLoadData(ini, false);
    return r;
}
} // namespace

int32_t SetupFileReadInteger(const std::string& key, int32_t def) {
    try {
        int64_t v = WithSetupIni([&](TuMemIniFile& ini) { return ini.ReadInteger(SetupSection, key, def); });
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return def;
        return static_cast<int32_t>(v);
    } catch (...) {
        return def;
    }
}

std::string SetupFileReadString(const std::string& key) {
    try {
        return WithSetupIni([&](TuMemIniFile& ini) { return ini.ReadString(SetupSection, key, ""); });
    } catch (...) {
        return {};
    }
}

bool LoadSetupOverride(const std::string& FileName) {
    auto ini = InitLoadData(FileName, false);
    std::lock_guard<std::recursive_mutex> g(gGuard);
    FreeSetupOverride();
    if (!ini) return false;
    SetupPolicy.SetupOverrideInifile = ini.release();
    return true;
}

void FreeSetupOverride() {
    std::lock_guard<std::recursive_mutex> g(gGuard);
    delete OverrideIni();
    SetupPolicy.SetupOverrideInifile = nullptr;
}

bool SetupOverrideLoaded() {
    std::lock_guard<std::recursive_mutex> g(gGuard);
    return OverrideIni() != nullptr;
}

void InstallSetupFileReaders() {
    TSetupReaders readers;
    readers.ReadInteger = SetupFileReadInteger;
    readers.ReadString = SetupFileReadString;
    SetSetupReaders(readers);
    TPersistenceHooks hooks = GetPersistenceHooks();
    hooks.FindFileInPackage = FindFileInPackage;
    SetPersistenceHooks(hooks);
}

} // namespace tarvo
