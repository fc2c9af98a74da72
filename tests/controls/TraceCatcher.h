#pragma once
// Collects the lines traced to the panel while it lives (warnings and errors
// reach the ring only when a trace panel exists, so it pretends one does).
#include <mutex>
#include <string>
#include <vector>

#include "core/log/uTrace.h"

namespace tarvo::testing {

class TTraceCatcher {
  public:
    TTraceCatcher() {
        Lines().clear();
        TTraceHooks h;
        h.TracePanelExists = [] { return true; };
        h.PostToPanel = [](int32_t slot) {
            std::string text;
            bool lb = false;
            if (ReadTraceSlot(slot, text, lb)) {
                std::lock_guard<std::mutex> g(Guard());
                Lines().push_back(text);
            }
        };
        SetTraceHooks(h);
    }
    ~TTraceCatcher() { SetTraceHooks(TTraceHooks{}); }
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

  private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex& Guard() {
        static std::mutex m;
        return m;
    }
};

} // namespace tarvo::testing
