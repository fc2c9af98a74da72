/*
 * Fills the shared CPUInfo record by calling one entry point of a library opened at run time, then
 * logs three of its flags.
 */
#include "core/files/uCPUinfo.h"

#include <cstring>
#include <string>

#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"

namespace tarvo {

const char* const CPUProbeLibraryName = "libcorespy.so";

TuCPUInfo CPUInfo{};

namespace {
TLibHandle gProbeHandle = nullptr;
TuGetCpuInfo gGetCPUInfo = nullptr;

void LogFlag(const char* name, uint8_t flag) {
    TraceLog(std::string(name) + (flag ? "=true" : "=false"), false);
}
} // namespace

void LoadCPUInfo() {
    // Cleared first, so a call that finds no library or entry point leaves zeros rather than the
    // flags of an earlier call.
    std::memset(&CPUInfo, 0, sizeof CPUInfo);
    gProbeHandle = LoadDynamicLibrary(CPUProbeLibraryName);
    gGetCPUInfo = reinterpret_cast<TuGetCpuInfo>(GetLibraryFunction("uGetCPUInfo", gProbeHandle));
    if (gGetCPUInfo) {
        TuCPUInfo read = gGetCPUInfo();
        std::memcpy(&CPUInfo, &read, sizeof CPUInfo);
    }
    LogFlag("HW_AVX512F", CPUInfo.HW_AVX512F);
    LogFlag("HW_AVX", CPUInfo.HW_AVX);
    LogFlag("HW_SSE42", CPUInfo.HW_SSE42);
}

} // namespace tarvo
