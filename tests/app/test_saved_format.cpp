// What a stored patch relies on, for every module type the program knows: the
// number a module is saved under, its class, each terminal's number in the
// file (wires name terminals by it) with its name, direction and flow, and the
// keys its save writes. Each type is made in a patch as the program makes it
// and the patch saved; what the save shows is compared with
// tests/app/reference/saved_format.txt. A change there changes what older
// files load into: reordering two controls in a module's CreateControls
// swaps the terminals its saved wires reach.
//
// Most numbers follow the answer to the type's creation question (a count of
// channels, inputs or elements, a choice from a list): each type is also made
// with the answers 1 and 3, and where that makes other terminals or keys
// than the default answer, they are kept in the reference too.
//
// TARVO_WRITE_SAVED_FORMAT=1 writes the reference from the current code
// instead of comparing (then review the diff before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "controls/standard/uFader.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatchFile.h"
#include "engine/patch/uPatchTypes.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/support/own_network.h"

namespace tarvo::test {
namespace {

constexpr const char* PatchSection = "PATCH";

std::string ReferenceFile() {
    std::string f = TARVO_TEST_SOURCE_DIR;
    f += "/tests/app/reference/saved_format.txt";
    return f;
}

// A flow by its caption and its bits (the caption alone may be shared).
std::string FlowName(uint32_t AFlow) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", AFlow);
    const std::string c = TFlowType(AFlow).getCaption();
    return (c.empty() ? std::string("?") : c) + " " + hex;
}

// Section and key of each line of a saved file; the module's section and
// those below it read "M" + what follows the module's own name, the
// patch's "P" + what follows the patch's.
std::set<std::string> SavedKeys(TuMemIniFile& AIni) {
    const std::string module = PatchModuleSection(PatchSection, 0);
    std::set<std::string> keys;
    std::istringstream in(AIni.Items().Text());
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::string s = line.substr(1, line.find(']') - 1);
            section = s.rfind(module, 0) == 0 ? "M" + s.substr(module.size()) : "P" + s.substr(5);
            continue;
        }
        const size_t eq = line.find('=');
        const std::string key = line.substr(0, eq);
        // The number the module is saved under is the one value kept: the
        // others are the module's state, its ids and where it sits.
        const bool kept = section == "P" && key == "ID0";
        keys.insert("key [" + section + "] " + (kept ? line : key));
    }
    return keys;
}

// The answers a type is made with besides the default one.
constexpr int32_t OtherAnswers[] = {1, 3};

// A type's number and, when it was made with one, the answer to its question.
std::string NumberAnswered(int32_t ANum, int32_t AAnswer) {
    return std::to_string(ANum) + (AAnswer >= 0 ? " answered " + std::to_string(AAnswer) : std::string());
}

// What the type's save shows: its header line, then its terminals in order,
// then its keys in order; empty when the type made nothing.
std::vector<std::string> Describe(TuPatch& P, int32_t ANum, const std::set<std::string>& AEmptyPatch,
                                  int32_t AAnswer = -1) {
    std::vector<std::string> out;
    TuModule* m = P.AddModule(ANum, 0, 0, "", "", false, AAnswer);
    if (!m) return out;
    ProcessMessagesQueue(qtMain);
    const TPatchNode* node = static_cast<TPatchModel&>(P).findModuleByIndex(0);
    out.push_back("module " + NumberAnswered(ANum, AAnswer) + " " + TModuleTypeTable::Global().RegisteredClassName(ANum) + " made as " +
                  std::to_string(m->Num) + " \"" + m->GetCaption() + "\"");
    for (int32_t t = 0; t < m->LengthTabFaders; ++t) {
        const TTabFaderElmt& e = m->TabFader(t);
        std::string dir = e.TerminalIn && e.TerminalOut ? "in/out"
                          : e.TerminalIn                ? "in"
                          : e.TerminalOut               ? "out"
                                                        : "none";
        const uint32_t flow = e.Control ? e.Control->GetFlowType() : e.FlowType;
        // The name a saved wire gives the terminal, and the one its keys carry when that differs.
        const std::string name = node->NodeTerminalName(t);
        const std::string keys = e.Control ? e.Control->SavedKeyName() : e.Caption;
        out.push_back("terminal " + std::to_string(t) + " " + dir + " " + FlowName(flow) + " \"" + name +
                      "\"" + (keys != name ? " keys \"" + keys + "\"" : "") +
                      (e.Control ? "" : " (setting)"));
    }
    TuMemIniFile ini("");
    P.SavePatchData(ini, PatchSection);
    for (const std::string& k : SavedKeys(ini))
        if (!AEmptyPatch.count(k)) out.push_back(k);
    P.ClearPatch();
    ProcessMessagesQueue(qtMain);
    return out;
}

// A type's lines by its number and the answer it was made with (-1: the default).
using TMade = std::pair<int32_t, int32_t>;
using TFormat = std::map<TMade, std::vector<std::string>>;

std::string Named(const TMade& AMade) {
    return "module type " + NumberAnswered(AMade.first, AMade.second);
}

TFormat ReadReference(const std::string& AFile) {
    TFormat f;
    std::ifstream in(AFile);
    std::string line;
    TMade made{-1, -1};
    while (std::getline(in, line)) {
        if (line.rfind("module ", 0) == 0) {
            std::istringstream head(line.substr(7));
            std::string word;
            made = {-1, -1};
            head >> made.first >> word;
            if (word == "answered") head >> made.second;
        }
        if (!line.empty() && made.first >= 0) f[made].push_back(line);
    }
    return f;
}

void WriteReference(const std::string& AFile, const TFormat& AFormat) {
    std::ofstream out(AFile, std::ios::trunc);
    out << "# Written by the SavedFormat test (tests/app/test_saved_format.cpp): see there.\n";
    for (const auto& [made, lines] : AFormat) {
        for (const std::string& l : lines)
            out << l << "\n";
        out << "\n";
    }
}

// The lines of a type that moved: a terminal by its number, a key by its name.
std::string Moved(const std::vector<std::string>& AWas, const std::vector<std::string>& ANow) {
    std::ostringstream o;
    const auto terminals = [](const std::vector<std::string>& L) {
        std::map<std::string, std::string> t;
        for (const std::string& l : L)
            if (l.rfind("terminal ", 0) == 0) t[l.substr(0, l.find(' ', 9))] = l;
        return t;
    };
    const auto others = [](const std::vector<std::string>& L) {
        std::set<std::string> s;
        for (const std::string& l : L)
            if (l.rfind("terminal ", 0) != 0) s.insert(l);
        return s;
    };
    const auto tw = terminals(AWas), tn = terminals(ANow);
    for (const auto& [id, line] : tw)
        if (auto it = tn.find(id); it == tn.end())
            o << "\n  " << id << " is gone, was: " << line;
        else if (it->second != line)
            o << "\n  " << id << " moved, was: " << line << "\n    now: " << it->second;
    for (const auto& [id, line] : tn)
        if (!tw.count(id)) o << "\n  " << id << " is new: " << line;
    const auto ow = others(AWas), on = others(ANow);
    for (const std::string& l : ow)
        if (!on.count(l)) o << "\n  gone: " << l;
    for (const std::string& l : on)
        if (!ow.count(l)) o << "\n  new: " << l;
    const std::string s = o.str();
    return s.empty() ? s : AWas.front() + s;
}

class SavedFormat : public OneRackTest {
  protected:
    void SetUp() override {
        OneRackTest::SetUp();
        if (HasFatalFailure()) return;
        testing::KeepEngineFormat(Kept);
        SetEngineFormat(48000.0, 128);
    }
};

TEST_F(SavedFormat, EveryModuleTypeKeepsItsNumberTerminalsAndKeys) {
    TuMemIniFile empty("");
    P->SavePatchData(empty, PatchSection);
    const std::set<std::string> emptyPatch = SavedKeys(empty);

    // The web socket, Modbus and TCP servers listen on their factory ports
    // as they are made: in a network of the test's own those ports are its
    // alone. Without one (no root) those types are left out.
    testing::TOwnNetwork net;
    const std::set<int32_t> listening = {679, 712, 789};
    if (!net.Entered())
        std::cout << "no network of its own (" << net.Error() << "): the servers are left out\n";

    std::vector<int32_t> numbers = TModuleTypeTable::Global().Numbers();
    std::sort(numbers.begin(), numbers.end());
    ASSERT_FALSE(numbers.empty());
    TFormat now;
    std::set<int32_t> leftOut;
    for (int32_t n : numbers) {
        // Plug-ins and user modules are made from a library a person names:
        // their terminals and keys are the library's (the user-module tests
        // keep theirs).
        if (n == ModuleTypePlugin || n == ModuleTypeUserModule || (!net.Entered() && listening.count(n))) {
            leftOut.insert(n);
            continue;
        }
        SCOPED_TRACE("module type " + std::to_string(n));
        std::vector<std::string> d = Describe(*P, n, emptyPatch);
        if (d.empty()) {
            ADD_FAILURE() << "module type " << n << " made nothing";
            continue;
        }
        // Kept where the answer makes other terminals or keys (the header aside).
        for (const int32_t a : OtherAnswers) {
            std::vector<std::string> o = Describe(*P, n, emptyPatch, a);
            if (!o.empty() && !std::equal(o.begin() + 1, o.end(), d.begin() + 1, d.end())) now[{n, a}] = std::move(o);
        }
        now[{n, -1}] = std::move(d);
    }

    if (const char* w = std::getenv("TARVO_WRITE_SAVED_FORMAT"); w && *w) {
        WriteReference(ReferenceFile(), now);
        GTEST_SKIP() << "wrote " << ReferenceFile();
    }
    const TFormat was = ReadReference(ReferenceFile());
    ASSERT_FALSE(was.empty()) << ReferenceFile() << " holds no module type";
    for (const auto& [made, lines] : was)
        if (!now.count(made) && !leftOut.count(made.first))
            ADD_FAILURE() << Named(made)
                          << (made.second < 0 ? " is no longer made ("
                                              : " now makes the default answer's terminals and keys, no longer (")
                          << lines.front() << ")";
    for (const auto& [made, lines] : now) {
        const auto it = was.find(made);
        if (it == was.end()) {
            ADD_FAILURE() << Named(made) << " is new (" << lines.front()
                          << "): write the reference with TARVO_WRITE_SAVED_FORMAT=1";
            continue;
        }
        if (const std::string m = Moved(it->second, lines); !m.empty()) ADD_FAILURE() << m;
    }
}

} // namespace
} // namespace tarvo::test
