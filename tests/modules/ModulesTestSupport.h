#pragma once
// Test support of the module families: modules made by type number through
// the kinds the families list, events written as short tables, and inlets fed
// the way a wire feeds them (SetEVTValue).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "modules/arrays/pgArrays.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/flow/pgFlowControl.h"
#include "modules/midi/pgMIDIOperators.h"
#include "modules/mixing/pgMixing.h"
#include "modules/operators/pgOperators.h"
#include "modules/texts/pgTexts.h"
#include "modules/threed/pg3DPoints.h"
#include "modules/utility/pgUtility.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo::testing {

// A folder of the test's own holding "Documents", the user's document folder
// while it lives, and "elsewhere", outside every folder a module may use;
// at its end the folder goes with everything in it, the document folder is
// given back and the kiosk mode is off again.
class TTempDocuments {
  public:
    explicit TTempDocuments(const std::string& AName) {
        std::string tmpl = "/tmp/tarvo-" + AName + "-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        Root = tmpl;
        Docs = Root + "/Documents";
        Outside = Root + "/elsewhere";
        std::filesystem::create_directories(Docs);
        std::filesystem::create_directories(Outside);
        if (const char* d = std::getenv("XDG_DOCUMENTS_DIR")) FSavedDocs = d, FHadDocs = true;
        ::setenv("XDG_DOCUMENTS_DIR", Docs.c_str(), 1);
    }
    ~TTempDocuments() {
        if (FHadDocs)
            ::setenv("XDG_DOCUMENTS_DIR", FSavedDocs.c_str(), 1);
        else
            ::unsetenv("XDG_DOCUMENTS_DIR");
        KioskPolicy.State = LongBoolFalse;
        std::error_code ec;
        if (!Root.empty()) std::filesystem::remove_all(Root, ec);
    }
    TTempDocuments(const TTempDocuments&) = delete;
    TTempDocuments& operator=(const TTempDocuments&) = delete;
    bool Made() const { return !Root.empty(); }
    std::string Root, Docs, Outside;

  private:
    std::string FSavedDocs;
    bool FHadDocs = false;
};

// An event: Len -1 NULL, 0 empty, else the values.
struct E {
    int32_t Len;
    std::vector<float> V;
    E(std::initializer_list<float> v) : Len(int32_t(v.size())), V(v) {}
    explicit E(const std::vector<float>& v) : Len(int32_t(v.size())), V(v) {}
    static E Null() { return E(-1); }
    static E Empty() { return E(0); }
    explicit E(int32_t ALen) : Len(ALen) {}
};

inline std::string Show(const E& e) {
    if (e.Len < 0) return "NULL";
    std::string s = "[";
    for (float v : e.V)
        s += std::to_string(v) + " ";
    return s + "]";
}

inline bool Same(float a, float b) {
    if (a == b) return true;
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(b));
}

inline E Read(const TEVT& ev) {
    E e(ev.Flen);
    for (int32_t i = 0; i < ev.Flen; ++i)
        e.V.push_back(ev.Pvalue[i]);
    return e;
}

inline bool Equal(const E& a, const E& b) {
    if (a.Len != b.Len) return false;
    for (size_t i = 0; i < a.V.size(); ++i)
        if (!Same(a.V[i], b.V[i])) return false;
    return true;
}

class ModulesTest : public ModuleTest {
  protected:
    static std::vector<TModuleKind>& Kinds() {
        static std::vector<TModuleKind> k = [] {
            std::vector<TModuleKind> v = OperatorModuleKinds();
            FlowControlKinds(v);
            for (TModuleKind& a : ArrayModuleKinds())
                v.push_back(std::move(a));
            for (TModuleKind& a : UtilityModuleKinds())
                v.push_back(std::move(a));
            for (TModuleKind& a : TextModuleKinds())
                v.push_back(std::move(a));
            for (TModuleKind& a : MixingModuleKinds())
                v.push_back(std::move(a));
            for (TModuleKind& a : AudioOperatorKinds())
                v.push_back(std::move(a));
            for (TModuleKind& a : MIDIOperatorKinds())
                v.push_back(std::move(a));
            for (TModuleKind& a : ThreeDModuleKinds())
                v.push_back(std::move(a));
            return v;
        }();
        return k;
    }
    // A module of type Num on the test patch (query answer Q1, -1 for the default).
    TuModule* MakeNum(int32_t Num, int32_t Q1 = -1) {
        for (const TModuleKind& k : Kinds())
            if (k.Num == Num) return k.Create(Patch, 0, 0, Q1, -1);
        ADD_FAILURE() << "no kind " << Num;
        return nullptr;
    }
    static TuFader* T(TuModule* M, int32_t Terminal) { return M->TabFader(Terminal).Control; }
    // What a wire does: the event goes through the inlet's SetEVTValue.
    static void Feed(TuModule* M, int32_t Terminal, const E& e) { FeedTo(T(M, Terminal), e); }
    static void FeedTo(TuFader* F, const E& e) {
        TEVT ev(nullptr, std::max(1, e.Len));
        ev.setLen(e.Len);
        for (int32_t i = 0; i < e.Len; ++i)
            ev.Pvalue[i] = e.V[size_t(i)];
        F->SetEVTValue(&ev);
    }
    static E Out(TuModule* M, int32_t Terminal) { return Read(*T(M, Terminal)->EVT); }
    // The terminal captioned Capt.
    static TuFader* ByCaption(TuModule* M, const std::string& Capt) {
        for (int32_t i = 0; i < M->LengthTabFaders; ++i)
            if (T(M, i) && T(M, i)->GetCaption() == Capt) return T(M, i);
        ADD_FAILURE() << "no terminal " << Capt;
        return nullptr;
    }
};

} // namespace tarvo::testing
