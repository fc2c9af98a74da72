#pragma once
// Collects the lines traced to the panel while it lives (warnings and errors
// reach the ring only when a trace panel exists, so it pretends one does).
// Beside a program that set hooks of its own, it keeps them and passes each
// line on to the program's panel as well; the hooks before it are given back.
#include <mutex>
#include <string>
#include <vector>

#include "core/log/uTrace.h"

namespace tarvo::testing {

class TTraceCatcher {
  public:
    enum TBeside { Alone, BesideTheProgram };
    explicit TTraceCatcher(TBeside ABeside = Alone) : FBefore(GetTraceHooks()) {
        std::lock_guard<std::mutex> g(Guard());
        Lines().clear();
        TTraceHooks h = ABeside == BesideTheProgram ? FBefore : TTraceHooks{};
        Forward() = h.PostToPanel;
        if (!h.TracePanelExists) h.TracePanelExists = [] { return true; };
        h.PostToPanel = [](int32_t slot) {
            std::string text;
            bool lb = false;
            if (ReadTraceSlot(slot, text, lb)) {
                std::lock_guard<std::mutex> g(Guard());
                Lines().push_back(text);
            }
            if (Forward()) Forward()(slot);
        };
        SetTraceHooks(h);
    }
    ~TTraceCatcher() { SetTraceHooks(FBefore); }
    TTraceCatcher(const TTraceCatcher&) = delete;
    TTraceCatcher& operator=(const TTraceCatcher&) = delete;
    // True when a line holding the text was traced.
    bool Has(const std::string& AText) const {
        std::lock_guard<std::mutex> g(Guard());
        for (const std::string& l : Lines())
            if (l.find(AText) != std::string::npos) return true;
        return false;
    }
    // The lines holding both texts.
    size_t CountOf(const std::string& AText, const std::string& AAlso = {}) const {
        std::lock_guard<std::mutex> g(Guard());
        size_t n = 0;
        for (const std::string& l : Lines())
            if (l.find(AText) != std::string::npos && l.find(AAlso) != std::string::npos) ++n;
        return n;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> g(Guard());
        return Lines().size();
    }
    // The lines holding the text.
    std::vector<std::string> LinesWith(const std::string& AText) const {
        std::lock_guard<std::mutex> g(Guard());
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.find(AText) != std::string::npos) out.push_back(l);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(Guard());
        Lines().clear();
    }

  private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex& Guard() {
        static std::mutex m;
        return m;
    }
    using TPost = void (*)(int32_t);
    static TPost& Forward() {
        static TPost f = nullptr;
        return f;
    }
    TTraceHooks FBefore;
};

} // namespace tarvo::testing
