// The text ports of sub-patches: a string and a comma text cross a sub-patch
// through its terminals, each voice of a polyphonic sub-patch takes its item
// of the comma text, and outside a sub-patch the comma-text port is a plain
// string port.
#include <gtest/gtest.h>

#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"
#include "modules/utility/pgTextPorts.h"
#include "modules/utility/pgUtility.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo {
namespace {

class TextPorts : public testing::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterSubPatchModules);
        std::vector<TModuleKind> k;
        TextPortKinds(k);
        RegisterModuleKinds(TModuleTypeTable::Global(), k);
    }
    void TearDown() override {
        for (int32_t n : {507, 857, 508, 896, int32_t(ModuleTypeSubPatch)})
            TModuleTypeTable::Global().Unregister(n);
        ModuleTest::TearDown();
    }
    static TuFader* Terminal(TuModule* M, const std::string& Capt) {
        TuFader* f = M->findFaderByCaption(Capt);
        EXPECT_NE(f, nullptr) << Capt;
        return f;
    }
};

TEST_F(TextPorts, TextCrossesASubPatchThroughItsTerminals) {
    TuPatch top(nullptr);
    auto* sp = dynamic_cast<TpgSub_Patch*>(top.AddModule(ModuleTypeSubPatch, 0, 0, "", "", false, 1));
    ASSERT_NE(sp, nullptr);
    TuPatch& in = *sp->patch();
    TuModule* sIn = in.AddModule(507, 0, 0);
    TuModule* cIn = in.AddModule(857, 0, 0);
    TuModule* sOut = in.AddModule(508, 0, 0);
    TuModule* cOut = in.AddModule(896, 0, 0);
    for (auto [m, caption] : {std::pair{sIn, "String In"},
                              {cIn, "Comma Text In"},
                              {sOut, "String Out"},
                              {cOut, "Comma Text Out"}}) {
        EXPECT_EQ(m->GetCaption(), caption);
        EXPECT_TRUE(m->DontNeedProcess);
        EXPECT_FALSE(m->SavedInPreset);
        EXPECT_EQ(static_cast<TpgInOut_Module*>(m)->inOutFader->SavedName, "text");
    }
    // Inside, each port's own value wires from input port to output port.
    ASSERT_TRUE(in.addConnexion(0, 0, TTout, 2, 0, TTIn));
    ASSERT_TRUE(in.addConnexion(1, 0, TTout, 3, 0, TTIn));
    // Outside: one text terminal per port, named by the ports' caption inlets.
    static_cast<TpgInOut_Module*>(cIn)->PanCtrlCaption->SetTextValue("list");
    Drain(qtMain, 2);
    TuFader* a = Terminal(sp, "text in");
    TuFader* b = Terminal(sp, "list");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(TFlowType(a->GetFlowType()).isType(ALL_TEXT));
    a->SetTextValue("h\xC3\xA9llo");
    b->SetTextValue("x,\"y,z\"");
    top.Process(false);
    top.Process(false);
    int32_t outs = 0;
    std::vector<std::string> seen;
    // The settings terminals (an address, a caption) have no control of their own.
    for (int32_t i = 0; i < sp->LengthTabFaders; ++i)
        if (sp->TabFader(i).TerminalOut && sp->TabFader(i).Control &&
            sp->TabFader(i).Control->GetCaption().rfind("out", 0) == 0) {
            ++outs;
            seen.push_back(sp->TabFader(i).Control->EVT->GetText());
        }
    EXPECT_EQ(outs, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"h\xC3\xA9llo", "x,\"y,z\""}));
}

TEST_F(TextPorts, EachVoiceTakesItsItemOfTheCommaText) {
    struct TCase {
        int32_t Voice;
        std::string Text;
        std::string Item; // "NULL" for no value
    } cases[] = {{1, "a,b", "a"},         {2, "a,b", "b"}, {3, "a,b", "a"}, {2, "\"b,c\",d", "d"},
                 {1, "\"b,c\",d", "b,c"}, {1, "", "NULL"}, {3, "", "NULL"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE("voice " + std::to_string(c.Voice) + " of «" + c.Text + "»");
        TuPatch voice(nullptr, ptSubpatch);
        voice.PolyOrder = c.Voice;
        auto* port = dynamic_cast<TpgInput_Comma_Text*>(voice.AddModule(857, 0, 0));
        ASSERT_NE(port, nullptr);
        ASSERT_NE(port->polyvalue, nullptr);
        EXPECT_EQ(port->order, c.Voice - 1);
        TEVT v(nullptr, 1);
        v.FlowType = TEXT;
        v.SetText("before");
        port->inOutFader->SetEVTValue(&v);
        v.SetText(c.Text);
        port->inOutFader->SetEVTValue(&v);
        const TEVT& pv = *port->polyvalue->EVT;
        EXPECT_EQ(pv.Flen < 0 ? std::string("NULL") : pv.GetText(), c.Item);
    }
    // Through a real polyphonic sub-patch: each voice's copy of the port.
    TuPatch top(nullptr);
    auto* sp = dynamic_cast<TpgSub_Patch*>(top.AddModule(ModuleTypeSubPatch, 0, 0, "", "", false, 3));
    ASSERT_NE(sp, nullptr);
    sp->patch()->AddModule(857, 0, 0);
    Terminal(sp, "text in")->SetTextValue("a,b");
    top.Process(false);
    for (int32_t k = 1; k <= 3; ++k) {
        auto* port = dynamic_cast<TpgInput_Comma_Text*>(sp->Voice(k)->findModuleByIndex(0));
        ASSERT_NE(port, nullptr) << k;
        EXPECT_EQ(port->polyvalue->EVT->GetText(), k == 2 ? "b" : "a") << "voice " << k;
    }
}

TEST_F(TextPorts, OutsideASubPatchTheCommaTextPortIsAStringPort) {
    TuPatch patch(nullptr);
    auto* port = dynamic_cast<TpgInput_Comma_Text*>(patch.AddModule(857, 0, 0));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->polyvalue, nullptr);
    EXPECT_LT(port->findFaderIndexByCaption("poly value"), 0);
    TEVT v(nullptr, 1);
    v.SetText("a,b");
    port->inOutFader->SetEVTValue(&v);
    EXPECT_EQ(port->inOutFader->EVT->GetText(), "a,b");
    // Only procedures offer the loop, as for the other ports.
    TuPatch proc(nullptr, ptProcedure);
    for (int32_t n : {507, 857, 508, 896})
        EXPECT_GE(proc.AddModule(n, 0, 0)->GetSettingIndex("loop on each element"), 0) << n;
    EXPECT_LT(patch.AddModule(507, 0, 0)->GetSettingIndex("loop on each element"), 0);
}

} // namespace
} // namespace tarvo
