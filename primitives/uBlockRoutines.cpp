#include "primitives/uBlockRoutines.h"

#include <cmath>
#include <cstring>

#include "core/base/uEvtBlockRoutines.h"
#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "vector/uVexaScalar.h"

namespace tarvo {

// ---------------------------------------------------------------------------
// Built-in routines: plain ascending loops in single precision. The 22 that
// core's event operations call are core's own (core/base/uEvtBlockRoutines.cpp).
// ---------------------------------------------------------------------------

void uVectorDIV1Native(float val, float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] /= val;
}
// The source divided by the destination.
void uVectorDIV2Native(const float* pSrc, float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] = pSrc[i] / pSrcDst[i];
}
void uVectorDIV3Native(const float* pSrc1, const float* pSrc2, float* pSrcDst3, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst3[i] = pSrc1[i] / pSrc2[i];
}

void uVectorABS1Native(float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] = std::fabs(pSrcDst[i]);
}

float uVectorMAXRMSNative(const float* pSrc, int32_t len) {
    const float m = uVectorMAXABSNative(pSrc, len);
    return m * m;
}
float uVectorSUMSQRNative(const float* pSrc, int32_t len) {
    float s = 0.0f;
    for (int32_t i = 0; i < len; ++i)
        s += pSrc[i] * pSrc[i];
    return s;
}
float uVectorSUMNative(const float* pSrc, int32_t len) {
    float s = 0.0f;
    for (int32_t i = 0; i < len; ++i)
        s += pSrc[i];
    return s;
}
float uVectorMEANNative(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    return uVectorSUMNative(pSrc, len) / static_cast<float>(len);
}
void uVectorMPYADDENVNative(const float* pSrc, float* pSrcDst, const float* pEnv, int32_t len,
                            int32_t envelopLen) {
    if (len <= 0) return;
    if (envelopLen != 1) {
        for (int32_t i = 0; i < len; ++i)
            pSrcDst[i] += pSrc[i] * pEnv[i];
        return;
    }
    const float e = pEnv[0];
    if (e <= 1e-10f) return;
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] += pSrc[i] * e;
}
float uVectorSTDDEVNative(const float* pSrc, int32_t len) {
    if (len < 2) return 0.0f;
    const float mean = uVectorSUMNative(pSrc, len) / static_cast<float>(len);
    float s = 0.0f;
    for (int32_t i = 0; i < len; ++i) {
        const float d = pSrc[i] - mean;
        s += d * d;
    }
    return std::sqrt(s / static_cast<float>(len - 1));
}

void uVectorSETInt32Native(int32_t val, int32_t* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = val;
}
void uVectorSETByteNative(uint8_t val, uint8_t* pDst, int64_t len) {
    if (len > 0) memset(pDst, val, static_cast<size_t>(len));
}
void uVectorMOVEByteNative(const uint8_t* pSrc, uint8_t* pDst, int64_t len) {
    if (len > 0) memmove(pDst, pSrc, static_cast<size_t>(len));
}

void uVectorInt32ToNormalizedFloat32Native(const int32_t* pSrc, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]) * 0x1p-31f;
}
// x * 2^31 rounded to nearest even; out of range saturates.
void uVectorNormalizedFloat32ToInt32Native(const float* pSrc, int32_t* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = vexa::TruncSatInt32(std::nearbyint(pSrc[i] * 2147483648.0f));
}
void uVectorFloat32ToInt32TruncNative(const float* pSrc, int32_t* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = vexa::TruncSatInt32(pSrc[i]);
}
// Rounds to nearest even (2.5 gives 2), unlike the library's half away from zero.
void uVectorFloat32ToInt32RoundNative(const float* pSrc, int32_t* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = vexa::TruncSatInt32(std::nearbyint(pSrc[i]));
}
// (s + 0.5) / (2^31 - 1) in extended precision, rounded to single.
void uVectorInt24ToNormalizedFloat32Native(const uint8_t* pSrc, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        const long double s = vexa::Int24Upper(pSrc + 3 * i);
        pDst[i] = static_cast<float>((s + 0.5L) / 2147483647.0L);
    }
}
void uVectorInt16ToFloat32Native(const int16_t* pSrc, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]) * 0x1p-15f;
}
void uVectorInt32ToFloat32Native(const int32_t* pSrc, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]);
}
void uVectorTwoFloatToCplxNative(const float* pSrc1, const float* pSrc2, float* pDstCplx, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        pDstCplx[2 * i] = pSrc1[i];
        pDstCplx[2 * i + 1] = pSrc2[i];
    }
}
void uVectorCplxToTwoFloatNative(const float* pSrcCplx, float* pDst1, float* pDst2, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        pDst1[i] = pSrcCplx[2 * i];
        pDst2[i] = pSrcCplx[2 * i + 1];
    }
}

void uVectorWaveShaperNative(const float* pSrc, float* pDst, float factor, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        const float x = pSrc[i], ax = std::fabs(x);
        pDst[i] = x * (ax + factor) / (x * x + 1.0f + ax * (factor - 1.0f));
    }
}
void uVectorCrossFadeNative(const float* pSrc1, const float* pSrc2, float* pDest, const float* pCoeff,
                            int32_t len, int32_t coeffLen) {
    if (len < 1) return;
    if (len == coeffLen) {
        for (int32_t i = 0; i < len; ++i)
            pDest[i] = pSrc2[i] * pCoeff[i] + pSrc1[i] * (1.0f - pCoeff[i]);
        return;
    }
    const float w = pCoeff[0] + 1e-10f;
    for (int32_t i = 0; i < len; ++i)
        pDest[i] = pSrc2[i] * w + pSrc1[i] * (1.0f - w);
}
void uVectorSoftClippingNative(float* pSrcDst, int32_t len) {
    constexpr float K = 0.04f;
    for (int32_t i = 0; i < len; ++i) {
        const float x = pSrcDst[i];
        if (x > 0.8f)
            pSrcDst[i] = 1.0f - K / (x - 0.6f);
        else if (x < -0.8f)
            pSrcDst[i] = K / (-0.6f - x) - 1.0f;
    }
}

namespace {
// Clamp table of the saturating byte add, indexed by the sum of two bytes.
struct TByteClampTable {
    uint8_t v[511];
    constexpr TByteClampTable() : v() {
        for (int i = 0; i < 511; ++i)
            v[i] = static_cast<uint8_t>(i > 255 ? 255 : i);
    }
};
constexpr TByteClampTable ByteClamp;
} // namespace

void uVectorADD2ByteNative(const uint8_t* pSrc, uint8_t* PSrcdst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        PSrcdst[i] = ByteClamp.v[PSrcdst[i] + pSrc[i]];
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

namespace {

TLibHandle gLibHandle = nullptr;
std::string gLibFileName;
TLoadCPUInfoProc gLoadCPUInfo = nullptr;

TuCPUInfo LoadCPUInfoOfThisProcessor() {
    LoadCPUInfo();
    return CPUInfo;
}

// The name under which an entry is looked up: the exponential never binds.
template <size_t N> std::string LookupName(const char (&name)[N]) {
    return std::strcmp(name, "EXP1") == 0 ? std::string("EXP1 disabled") : "uVector" + std::string(name);
}

void BindAll(TLibHandle handle) {
#define TARVO_VEXA_BIND(name, ret, params)                                                                   \
    uVector##name.set(GetLibraryFunctionAs(LookupName(#name), &uVector##name##Native, handle));
    VEXA_BOUND(TARVO_VEXA_BIND)
#undef TARVO_VEXA_BIND
}

void BindNativeSilently() {
#define TARVO_VEXA_NATIVE_BIND(name, ret, params) uVector##name.set(&uVector##name##Native);
    VEXA_BOUND(TARVO_VEXA_NATIVE_BIND)
#undef TARVO_VEXA_NATIVE_BIND
}

// At program end the library is closed; the entries go back to the built-in
// routines first so that nothing is left pointing into unloaded code.
struct TVectorLibraryFinalizer {
    ~TVectorLibraryFinalizer() {
        if (gLibHandle) {
            BindNativeSilently();
            FreeDynamicLibrary(gLibHandle);
            gLibHandle = nullptr;
        }
        gLibFileName.clear();
    }
} gVectorLibraryFinalizer;

} // namespace

void SetLoadCPUInfoProc(TLoadCPUInfoProc proc) {
    gLoadCPUInfo = proc;
}

std::string VectorLibraryFileName(const TuCPUInfo& info) {
    if (info.HW_AVX512F) return "libvexaAVX512F.so";
    if (info.HW_AVX) return "libvexaAVX.so";
    if (info.HW_SSE42) return "libvexaSSE42.so";
    return {};
}

std::string CurrentVectorLibraryFileName() {
    return gLibFileName;
}
bool VectorLibraryLoaded() {
    return gLibHandle != nullptr;
}

void InitVector(bool load) {
    gLibHandle = nullptr; // an earlier build stays open: calls may still be running in it
    if (load && TarvoSettings.noOptimization == 0) { // "-nooptimization" keeps the loops
        const TuCPUInfo info = gLoadCPUInfo ? gLoadCPUInfo() : LoadCPUInfoOfThisProcessor();
        gLibFileName = VectorLibraryFileName(info);
        // A bare name: the loader opens it from the bundle's Frameworks folder
        // by absolute path, never through the system's search path.
        if (!gLibFileName.empty()) gLibHandle = LoadDynamicLibrary(gLibFileName);
    }
    if (!gLibHandle) TraceLog("no optimization", false);
    Lock(Lockers.MainAudioLock, nullptr);
    try {
        BindAll(gLibHandle);
    } catch (...) {
        UnLock(Lockers.MainAudioLock);
        throw;
    }
    UnLock(Lockers.MainAudioLock);
}

} // namespace tarvo
