#pragma once
// Shared by the GL tests: a context of each profile, or the reason there is none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gl/uGLContext.h"

namespace tarvo::gltest {

inline std::string& NoContextReason() {
    static std::string reason;
    return reason;
}

inline std::unique_ptr<TGLContext>* Contexts() {
    static std::unique_ptr<TGLContext> contexts[2];
    return contexts;
}

// Before the application goes: a context outliving it would crash at exit.
inline void ReleaseContexts() {
    Contexts()[0].reset();
    Contexts()[1].reset();
}

// The context of AProfile, made once; nil with the reason in AReason.
inline TGLContext* Context(TGLProfile AProfile, std::string& AReason) {
    std::unique_ptr<TGLContext>* contexts = Contexts();
    static std::string reasons[2];
    static bool tried[2] = {};
    const int i = AProfile == TGLProfile::Core33 ? 1 : 0;
    if (!tried[i]) {
        tried[i] = true;
        if (NoContextReason().empty())
            contexts[i] = TGLContext::Create(AProfile, &reasons[i]);
        else
            reasons[i] = NoContextReason();
    }
    AReason = reasons[i];
    return contexts[i].get();
}

#define TARVO_GL_CONTEXT_OR_SKIP(var, profile)                                                               \
    std::string var##Reason;                                                                                 \
    TGLContext* var = ::tarvo::gltest::Context(profile, var##Reason);                                        \
    if (!var) GTEST_SKIP() << "no OpenGL context: " << var##Reason

// B, G, R, A of pixel (x, y) of an upright read-back of width W.
inline uint32_t PixelAt(const std::vector<uint8_t>& P, int32_t W, int32_t X, int32_t Y) {
    const uint8_t* p = &P[(static_cast<size_t>(Y) * W + X) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

} // namespace tarvo::gltest
