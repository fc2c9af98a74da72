/*
 * Redirects the process-wide trace hooks into two static lists for the length of a test and puts
 * the previous hooks back afterwards. One mutex guards each write, clear and read of the lists,
 * and readers get copies, so a test can poll them with WaitUntil while other threads trace.
 */
#pragma once
// Test helpers: collects error traces and trace-panel lines through the trace
// hooks, and waits on conditions with generous limits (the machine may be slow).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/uTrace.h"

namespace tarvo::testing {

// The condition is tested before the clock, so even a zero limit gives it one try.
template <class Pred> bool WaitUntil(Pred p, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!p()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TraceCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = GetTraceHooks();
        TTraceHooks h = saved;
        h.AddToErrors = [](const std::string& text) { Store(Errs(), text); };
        h.TracePanelExists = [] { return true; };
        h.PostToPanel = [](int32_t slot) {
            // A slot that ReadTraceSlot refuses adds no line; lb is read but not kept.
            std::string text;
            bool lb = false;
            if (ReadTraceSlot(slot, text, lb)) Store(Lines(), text);
        };
        SetTraceHooks(h);
        // The lists are static and outlive each fixture, so what an earlier test left must go.
        std::lock_guard<std::mutex> g(Guard());
        Errs().clear();
        Lines().clear();
    }
    void TearDown() override { SetTraceHooks(saved); }

    static std::vector<std::string> Errors() {
        std::lock_guard<std::mutex> g(Guard());
        return Errs();
    }
    static std::vector<std::string> PanelLines() {
        std::lock_guard<std::mutex> g(Guard());
        return Lines();
    }

  private:
    static std::mutex& Guard() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Errs() {
        static std::vector<std::string> v;
        return v;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> v;
        return v;
    }
    static void Store(std::vector<std::string>& v, const std::string& s) {
        std::lock_guard<std::mutex> g(Guard());
        v.push_back(s);
    }
    TTraceHooks saved;
};

} // namespace tarvo::testing
