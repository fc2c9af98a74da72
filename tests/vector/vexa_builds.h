#pragma once
// Opens the builds of the vector library and the probe from the test bundle.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/uCPUinfo.h"
#include "primitives/uBlockRoutines.h"

namespace vexatest {

inline std::string FrameworkPath(const std::string& file) {
    return std::string(TARVO_TEST_BUNDLE) + "/Contents/Frameworks/" + file;
}

// Every export of one build, resolved by name.
struct TVexaBuild {
    std::string name;
    void* handle = nullptr;
    int resolved = 0;
#define VEXATEST_FIELD(n, ret, params) tarvo::TuVector##n n = nullptr;
    VEXA_BOUND(VEXATEST_FIELD)
    VEXA_UNBOUND(VEXATEST_FIELD)
#undef VEXATEST_FIELD
};

inline TVexaBuild OpenBuild(const std::string& name) {
    TVexaBuild b;
    b.name = name;
    b.handle = dlopen(FrameworkPath("libvexa" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!b.handle) return b;
#define VEXATEST_RESOLVE(n, ret, params)                                                                     \
    b.n = reinterpret_cast<tarvo::TuVector##n>(dlsym(b.handle, "uVector" #n));                               \
    b.resolved += b.n != nullptr;
    VEXA_BOUND(VEXATEST_RESOLVE)
    VEXA_UNBOUND(VEXATEST_RESOLVE)
#undef VEXATEST_RESOLVE
    return b;
}

inline tarvo::TuCPUInfo ProbeFromBundle() {
    tarvo::TuCPUInfo info{};
    void* h = dlopen(FrameworkPath("libcorespy.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return info;
    auto get = reinterpret_cast<tarvo::TuGetCpuInfo>(dlsym(h, "uGetCPUInfo"));
    if (get) info = get();
    return info;
}

// The builds that this processor can run, by the probe's flags.
inline std::vector<std::string> ExecutableBuilds() {
    const auto info = ProbeFromBundle();
    std::vector<std::string> r;
    if (info.HW_SSE42) r.push_back("SSE42");
    if (info.HW_AVX) r.push_back("AVX");
    if (info.HW_AVX512F) r.push_back("AVX512F");
    return r;
}

// A test run once for each build (the parameter names it), skipped where this
// processor cannot run that build; b holds the build's exports.
class TBuildTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        const auto builds = ExecutableBuilds();
        if (std::find(builds.begin(), builds.end(), GetParam()) == builds.end())
            GTEST_SKIP() << "this processor cannot run the " << GetParam() << " build";
        b = OpenBuild(GetParam());
        ASSERT_NE(b.handle, nullptr) << dlerror();
    }
    TVexaBuild b;
};

} // namespace vexatest
