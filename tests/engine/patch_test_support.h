/*
 * Provides nodes, a node factory and a temporary bundle for testing patches without real modules.
 * TTestFactory turns a TNodeRequest into a TTestNode or a TTestPlaceholder. The patch code then
 * drives the node through its virtual methods, which move values between the node's own events and
 * count the calls for the test to check. PatchBundle keeps a TTempBundle alive from SetUp to
 * TearDown, so files written through the settings' paths land in its folder and vanish with it.
 */
#pragma once
// Test helpers of the patch core: a temporary bundle, so that undo steps,
// clipboard files and saved patches land in a folder of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatchFile.h"
#include "engine/patch/uPatchModel.h"
#include "engine/patch/uPatchNode.h"
#include "tests/core/temp_tree.h"

namespace tarvo::testing {

// A temporary bundle for as long as it lives: the application and temp paths
// point into it, and it goes with everything written there.
struct TTempBundle {
    // The old paths are saved in the initialiser list, before the body replaces them. Bundles that
    // overlap have to end in reverse order, or an outer path is restored too early.
    explicit TTempBundle(const std::string& APrefix)
        : root(test::MakeTempFolder(APrefix)), oldRoot(TarvoSettings.ApplicationPath),
          oldTemp(TarvoSettings.TempPath) {
        TarvoSettings.ApplicationPath = root;
        TarvoSettings.TempPath = root + "/Contents/Config/Temp/";
        std::filesystem::create_directories(TarvoSettings.TempPath);
    }
    ~TTempBundle() {
        TarvoSettings.ApplicationPath = oldRoot;
        TarvoSettings.TempPath = oldTemp;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // A copy would restore the paths and remove the folder a second time, while the first bundle
    // is still in use.
    TTempBundle(const TTempBundle&) = delete;
    TTempBundle& operator=(const TTempBundle&) = delete;
    std::string root, oldRoot, oldTemp;
};

class PatchBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        bundle = std::make_unique<TTempBundle>("tarvo-patch");
        root = bundle->root;
        ASSERT_FALSE(root.empty());
    }
    // Ends the bundle here, so the paths are restored before the next test. The root string
    // remains, but its folder is gone.
    void TearDown() override { bundle.reset(); }
    std::unique_ptr<TTempBundle> bundle;
    std::string root;
};

// A module for the patch tests: named terminals with an event each; its
// block runs OnProcess (by default: outlet 1 := inlet 0 + Add). It saves Add.
class TTestNode : public TPatchNode {
  public:
    struct TTerm {
        std::string caption;
        TGraphTerminal kind;
    };
    TTestNode(int32_t ANum, std::vector<TTerm> ATerms) : Num(ANum), Terms(std::move(ATerms)) {
        // Reads the member Terms, since ATerms has been moved from. Events, Connected and Terms
        // share one index, the terminal number, and so have to stay the same length.
        Events.resize(Terms.size());
        for (TEVT& e : Events) {
            // Each event starts with one element of 0, so a node that runs before a delivery works
            // on a defined value.
            e.create(nullptr, 1);
            e.SetArrayValue(0, 0);
        }
        Connected.assign(Terms.size(), false);
    }
    // Inlet "in" and outlet "out" of Flow.
    static std::unique_ptr<TTestNode> InOut(int32_t Num, uint32_t Flow = DATA_FLOAT, float Add = 0) {
        // The inlet comes first: the default block in NodeProcess reads event 0 and writes event
        // 1.
        auto n = std::make_unique<TTestNode>(
            Num, std::vector<TTerm>{{"in", {true, false, Flow, false}}, {"out", {false, true, Flow, false}}});
        n->Add = Add;
        return n;
    }
    // Points into Events, so the address holds only while that vector is not resized.
    TEVT* NodeOutletEVT(int32_t t) override { return &Events[static_cast<size_t>(t)]; }
    // Copies into the node's own event, where the value stays until the next delivery replaces it.
    void NodeDeliver(int32_t t, const TEVT& v) override { v.copyto(Events[static_cast<size_t>(t)]); }
    // Runs counts every call, also when OnProcess takes the place of the default block. A node
    // with fewer than two terminals, such as a port, does nothing more.
    void NodeProcess() override {
        ++Runs;
        if (OnProcess) {
            OnProcess(*this);
        } else if (Events.size() >= 2) {
            // The copy comes first, so the loop runs over the delivered values and the inlet stays
            // unchanged: with Add 1, an inlet of 2 and 5 gives an outlet of 3 and 6.
            Events[0].copyto(Events[1]);
            for (int32_t i = 0; i < Events[1].Flen; ++i)
                Events[1].Pvalue[i] += Add;
        }
    }
    // A port has a single terminal, so its event is number 0. Other nodes answer null.
    TEVT* NodePortEVT() override { return IsPort ? &Events[0] : nullptr; }
    void NodeAllNotesOff() override { ++NotesOff; }
    void NodeSetPortOrder(int32_t o) override { PortOrder = o; }
    int32_t NodeNum() const override { return Num; }
    bool NodeNeedsProcess() const override { return NeedsProcess; }
    int32_t NodeTerminalCount() const override { return static_cast<int32_t>(Terms.size()); }
    TGraphTerminal NodeTerminal(int32_t t) const override { return Terms[static_cast<size_t>(t)].kind; }
    std::string NodeTerminalCaption(int32_t t) const override {
        return Terms[static_cast<size_t>(t)].caption;
    }
    // With equal captions the first terminal wins; -1 when none matches.
    int32_t NodeFindTerminal(const std::string& c) const override {
        for (size_t t = 0; t < Terms.size(); ++t)
            if (Terms[t].caption == c) return static_cast<int32_t>(t);
        return -1;
    }
    void NodeSetConnected(int32_t t, bool on) override { Connected[static_cast<size_t>(t)] = on; }
    // Counts wires made and wires removed separately, so a wire made and then removed leaves 1 in
    // each.
    void NodeWireChanged(bool made) override { (made ? Made : Removed) += 1; }
    float NodeLeft() const override { return L; }
    float NodeTop() const override { return T; }
    int32_t NodeQIdx1() const override { return Q1; }
    int32_t NodeQIdx2() const override { return Q2; }
    void NodeSave(TuMemIniFile& ini, const std::string& s) override { ini.WriteData(s, "ADD", Add); }
    // A section without ADD gives 0, which also replaces the 1 that the factory sets for type 10.
    void NodeLoad(TuMemIniFile& ini, const std::string& s) override { Add = ini.ReadData(s, "ADD", 0); }
    void NodeLoadDone(TuMemIniFile&, const std::string&) override { ++LoadDone; }
    void NodeAfterPaste() override { ++Pasted; }
    void NodeExportMedia(const std::string& dir) override { ExportedTo = dir; }

    int32_t Num;
    std::vector<TTerm> Terms;
    std::vector<TEVT> Events;
    std::vector<bool> Connected;
    std::function<void(TTestNode&)> OnProcess;
    float Add = 0;
    float L = 0, T = 0;
    int32_t Q1 = -1, Q2 = -1;
    bool NeedsProcess = true;
    bool IsPort = false;
    int32_t PortOrder = -1;
    int32_t Runs = 0, NotesOff = 0, Made = 0, Removed = 0, LoadDone = 0, Pasted = 0;
    std::string ExportedTo;
};

// What a module of an unknown type becomes: it keeps its number, answers,
// library and section as they were stored.
class TTestPlaceholder : public TTestNode {
  public:
    // Has no terminals, so Events is empty and the terminal methods have no valid index.
    explicit TTestPlaceholder(const TNodeRequest& r) : TTestNode(r.Num, {}), Usr(r.FileName) {
        L = r.L;
        T = r.T;
        Q1 = r.QIdx1;
        Q2 = r.QIdx2;
    }
    std::string NodeUsr() const override { return Usr; }
    // Writes back the lines that NodeLoad read, in place of the base's ADD, so a section of
    // unknown content survives loading and saving.
    void NodeSave(TuMemIniFile& ini, const std::string& s) override { WriteRawSection(ini, s, Lines); }
    void NodeLoad(TuMemIniFile& ini, const std::string& s) override { Lines = ReadRawSection(ini, s); }
    std::string Usr;
    std::vector<std::string> Lines;
};

// Types 10 (data in/out, adds 1), 11 (audio in/out), 12 (text in/out), 13 (MIDI
// in/out) and the ports 1, 2, 5, 22; other numbers become placeholders when
// one is wanted. Made records every module made.
struct TTestFactory {
    // Plain pointers for the test to look at; the caller of the factory owns the nodes, and a
    // pointer is good only while its node lives. A copy of the factory records into its own list,
    // not into this one.
    std::vector<TTestNode*> Made;
    std::unique_ptr<TPatchNode> operator()(const TNodeRequest& r) {
        std::unique_ptr<TTestNode> n;
        switch (r.Num) {
        case 10:
            n = TTestNode::InOut(10, DATA_FLOAT, 1);
            break;
        case 11:
            // Add stays 0 here and for types 12 and 13, so the default block passes the values on
            // unchanged.
            n = TTestNode::InOut(11, AUDIO);
            break;
        case 12:
            n = TTestNode::InOut(12, TEXT);
            break;
        case 13:
            n = TTestNode::InOut(13, MIDI);
            break;
        // Source ports: one outlet, audio for 1 and MIDI for 5.
        case 1:
        case 5:
            n = std::make_unique<TTestNode>(
                r.Num,
                std::vector<TTestNode::TTerm>{{"out", {false, true, r.Num == 1 ? AUDIO : MIDI, false}}});
            n->IsPort = true;
            break;
        // The counterparts with one inlet: audio for 2 and MIDI for 22.
        case 2:
        case 22:
            n = std::make_unique<TTestNode>(
                r.Num,
                std::vector<TTestNode::TTerm>{{"in", {true, false, r.Num == 2 ? AUDIO : MIDI, false}}});
            n->IsPort = true;
            break;
        default:
            // Without CreateEmpty an unknown number gives null, and nothing is added to Made.
            if (!r.CreateEmpty) return nullptr;
            n = std::make_unique<TTestPlaceholder>(r);
        }
        n->L = r.L;
        n->T = r.T;
        // Ports keep -1 in both fields, while a placeholder has already taken its values from the
        // request in its constructor.
        if (r.Num >= 10 && r.Num <= 13) {
            n->Q1 = r.QIdx1;
            n->Q2 = r.QIdx2;
        }
        Made.push_back(n.get());
        return n;
    }
};

} // namespace tarvo::testing
