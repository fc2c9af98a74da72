// The port base with the data and colour input ports: the port's value is
// terminal 0 and reaches wires, the caption inlet renames the port and tells
// the holding patch, a renamed port keeps its value through a save and load,
// the colour port's voice colour in sub-patches, and the loop option that only
// procedures offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortBase.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo {
namespace {

// A patch that records the ports it hears renamed, as a sub-patch's inner patch would.
class THoldingPatch : public TuPatch, public TPortHolder {
  public:
    using TuPatch::TuPatch;
    void PortRenamed(TpgInOut_Module* APort) override { Renamed.push_back(APort->PortName()); }
    std::vector<std::string> Renamed;
};

class PortBase : public testing::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterPortBaseModules);
        root = test::MakeTempFolder("tarvo-ports");
    }
    void TearDown() override {
        TModuleTypeTable::Global().Unregister(ModuleTypeDataInPort);
        TModuleTypeTable::Global().Unregister(ModuleTypeColorInPort);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        ModuleTest::TearDown();
    }
    static void Rename(TpgInOut_Module* P, const std::string& Name) {
        P->PanCtrlCaption->SetTextValue(Name);
        Drain(qtMain, 2);
    }
    std::string root;
};

TEST_F(PortBase, DataInputIsAnOutletWhoseValueTheWireCarries) {
    THoldingPatch patch(nullptr);
    auto* in = dynamic_cast<TpgInput_Data*>(patch.AddModule(ModuleTypeDataInPort, 0, 0));
    auto* in2 = dynamic_cast<TpgInput_Data*>(patch.AddModule(ModuleTypeDataInPort, 0, 0));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in2, nullptr);
    EXPECT_EQ(in->Num, ModuleTypeDataInPort);
    EXPECT_TRUE(in->InOutLetVisible);
    EXPECT_TRUE(in->DontNeedProcess);
    // The port control is terminal 0, an outlet shown by default.
    EXPECT_EQ(in->TabFaders[0].Control, in->inOutFader);
    EXPECT_TRUE(in->TabFaders[0].TerminalOut);
    EXPECT_FALSE(in->TabFaders[0].TerminalIn);
    EXPECT_EQ(in->PortName(), "in");
    // The hidden inlets: "symbol" and "precision" change the display only.
    const int32_t prec = in->findFaderIndexByCaption("precision");
    ASSERT_GE(prec, 0);
    EXPECT_FALSE(in->TabFaders[size_t(prec)].VisibleByDefault);
    in->Precision->setItemIndex(2);
    Drain(qtMain);
    EXPECT_EQ(in->inOutFader->FormatString, "%.2f");

    // Port 1's value into port 2's precision inlet, moved by the patch.
    ASSERT_TRUE(patch.addConnexion(0, 0, TTout, 1, prec, TTIn));
    in->inOutFader->SetValue(3, false);
    patch.Process(false);
    Drain(qtMain);
    EXPECT_EQ(in2->inOutFader->FormatString, "%.3f");
    in->SetNullFlow();
    EXPECT_EQ(in->inOutFader->EVT->Flen, -1);
}

TEST_F(PortBase, CaptionInletRenamesThePortAndTellsTheHolder) {
    THoldingPatch patch(nullptr, ptSubpatch);
    auto* in = static_cast<TpgInOut_Module*>(patch.AddModule(ModuleTypeDataInPort, 0, 0));
    Rename(in, "cutoff");
    EXPECT_EQ(in->PortName(), "cutoff");
    EXPECT_EQ(patch.Renamed, std::vector<std::string>{"cutoff"});
    // The same name again, or an empty one, renames nothing.
    Rename(in, "");
    Rename(in, "cutoff");
    EXPECT_EQ(patch.Renamed.size(), 1u);
    EXPECT_EQ(in->PortName(), "cutoff");
}

TEST_F(PortBase, RenamedPortKeepsNameAndValueThroughSaveAndLoad) {
    const std::string file = root + "/ports.pat";
    {
        TuPatch patch(nullptr);
        auto* d = static_cast<TpgInOut_Module*>(patch.AddModule(ModuleTypeDataInPort, 0, 0));
        auto* c = static_cast<TpgInOut_Module*>(patch.AddModule(ModuleTypeColorInPort, 0, 0));
        Rename(d, "gain");
        Rename(c, "tint");
        d->inOutFader->SetValue(0.75f, false);
        c->inOutFader->SetColorValue(0xFF112233, -1);
        ASSERT_TRUE(patch.SavePatch(file));
    }
    TuPatch loaded(nullptr);
    ASSERT_TRUE(loaded.openPatch(file));
    ASSERT_EQ(loaded.TabModulesLength(), 2);
    auto* d = dynamic_cast<TpgInput_Data*>(loaded.findModuleByIndex(0));
    auto* c = dynamic_cast<TpgInput_Color*>(loaded.findModuleByIndex(1));
    ASSERT_NE(d, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(d->PortName(), "gain");
    EXPECT_EQ(c->PortName(), "tint");
    EXPECT_FLOAT_EQ(d->inOutFader->EVT->GetValue(), 0.75f);
    EXPECT_EQ(c->inOutFader->EVT->GetCardinalValue(), 0xFF112233u);
}

TEST_F(PortBase, ColorPortGivesEachVoiceItsColour) {
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    struct TCase {
        int32_t Voice;
        int32_t Count;
        uint32_t Expected;
    } cases[] = {{1, 3, colours[0]}, {2, 3, colours[1]}, {3, 3, colours[2]},
                 {4, 3, colours[0]}, {3, 2, colours[0]}, {2, 1, colours[0]}};
    for (const TCase& tc : cases) {
        SCOPED_TRACE("voice " + std::to_string(tc.Voice) + " of " + std::to_string(tc.Count));
        TuPatch patch(nullptr, ptSubpatch);
        patch.PolyOrder = tc.Voice;
        auto* c = static_cast<TpgInput_Color*>(patch.AddModule(ModuleTypeColorInPort, 0, 0));
        ASSERT_NE(c->PolyValue, nullptr);
        TEVT v(nullptr, tc.Count);
        v.FlowType = COLOR;
        for (int32_t i = 0; i < tc.Count; ++i)
            v.SetCardinalArrayValue(i, colours[i]);
        c->inOutFader->SetEVTValue(&v);
        EXPECT_EQ(c->PolyValue->EVT->GetCardinalValue(), tc.Expected);
    }
    // Outside a sub-patch there is no voice colour.
    TuPatch top(nullptr);
    auto* c = static_cast<TpgInput_Color*>(top.AddModule(ModuleTypeColorInPort, 0, 0));
    EXPECT_EQ(c->PolyValue, nullptr);
    EXPECT_LT(c->findFaderIndexByCaption("poly value"), 0);
}

TEST_F(PortBase, OnlyRepeatingPortsOfProceduresOfferTheLoop) {
    struct TCase {
        TPatchType Type;
        int32_t Num;
        bool Offered;
    } cases[] = {{ptProcedure, ModuleTypeColorInPort, true},
                 {ptNormal, ModuleTypeColorInPort, false},
                 {ptSubpatch, ModuleTypeColorInPort, false},
                 {ptProcedure, ModuleTypeDataInPort, false}};
    for (const TCase& tc : cases) {
        TuPatch patch(nullptr, tc.Type);
        TuModule* m = patch.AddModule(tc.Num, 0, 0);
        EXPECT_EQ(m->GetSettingIndex("loop on each element") >= 0, tc.Offered)
            << "type " << tc.Num << " in patch type " << tc.Type;
    }
}

} // namespace
} // namespace tarvo
