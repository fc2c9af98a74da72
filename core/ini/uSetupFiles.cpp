#include "core/ini/uSetupFiles.h"

#include <limits>
#include <memory>
#include <mutex>

#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"

namespace tarvo {

namespace {
std::recursive_mutex gGuard;

TuMemIniFile* OverrideIni() {
    return SetupPolicy.SetupOverrideInifile;
}

// Runs Read on the ini that answers setup questions now.
template <class F> auto WithSetupIni(F Read) {
    std::lock_guard<std::recursive_mutex> g(gGuard);
    if (TuMemIniFile* over = OverrideIni()) return Read(*over);
    auto ini = TuMemIniFile::LoadForRead(SetupPolicy.SetupFileName, "InitLoadData");
    if (!ini) {
        TuMemIniFile empty("");
        return Read(empty);
    }
    ini->LayOver(SetupPolicy.additionalSetupFileName);
    return Read(*ini);
}
} // namespace

int32_t ReadSetupInteger(const std::string& key, int32_t def) {
    try {
        int64_t v = WithSetupIni([&](TuMemIniFile& ini) { return ini.ReadInteger(SetupSection, key, def); });
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return def;
        return static_cast<int32_t>(v);
    } catch (...) {
        return def;
    }
}

std::string ReadSetupString(const std::string& key) {
    try {
        return WithSetupIni([&](TuMemIniFile& ini) { return ini.ReadString(SetupSection, key, ""); });
    } catch (...) {
        return {};
    }
}

bool SetupFileValueExists(const std::string& key) {
    try {
        std::lock_guard<std::recursive_mutex> g(gGuard);
        if (TuMemIniFile* over = OverrideIni(); over && over->ValueExists(SetupSection, key)) return true;
        if (!uFileExists(SetupPolicy.additionalSetupFileName, true)) return false;
        auto ini = TuMemIniFile::LoadForRead(SetupPolicy.additionalSetupFileName, "InitLoadData");
        return ini && ini->ValueExists(SetupSection, key);
    } catch (...) {
        return false;
    }
}

bool LoadSetupOverride(const std::string& FileName) {
    auto ini = TuMemIniFile::LoadForRead(FileName, "InitLoadData");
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

} // namespace tarvo
