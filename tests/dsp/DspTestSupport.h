#pragma once
// Small helpers shared by the DSP library's tests.
#include <exception>
#include <functional>
#include <string>

namespace tarvo::dsp::testing {

// The message of what the call raised, or "" when it raised nothing.
inline std::string ErrorOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace tarvo::dsp::testing
