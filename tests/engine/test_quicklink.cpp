// Quick links: a Get delivers its Set's value in the same block whatever
// their module order, also from inside a sub-patch; the last Set of a name
// wins; a link stays inside its root patch; links in patch files.
#include <gtest/gtest.h>

#include <memory>

#include "engine/structure/uQuickLink.h"
#include "engine/structure/uSubPatch.h"
#include "tests/engine/structure_test_support.h"

namespace tarvo {
namespace {

using testing::StructureTest;
using testing::TpgTestBlock;
using testing::TypeDataSource;
using testing::TypeProbe;

class QuickLink : public StructureTest {
  protected:
    void SetUp() override {
        StructureTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterQuickLinkModules);
        TModuleTypeTable::AddFamily(RegisterSubPatchModules);
    }
    void TearDown() override {
        StructureTest::TearDown();
        for (int32_t n : {ModuleTypeQuickLinkSet, ModuleTypeQuickLinkGet, ModuleTypeSubPatch})
            TModuleTypeTable::Global().Unregister(n);
    }
    template <class M> static M* Link(TuPatch& P, int32_t Num, const std::string& Name) {
        auto* m = Add<M>(P, Num);
        m->QLname->SetTextValue(Name);
        return m;
    }
    // A source feeding a Set of Name in P.
    TpgTestBlock* Feed(TuPatch& P, const std::string& Name) {
        auto* s = Add(P, TypeDataSource);
        EXPECT_TRUE(Wire(P, s, "out", Link<TpgQuickLink_Set>(P, ModuleTypeQuickLinkSet, Name), "value"));
        return s;
    }
    static void Set(TpgTestBlock* Source, float V) {
        Source->Out->EVT->setLen(1);
        Source->Out->EVT->Pvalue[0] = V;
    }
};

TEST_F(QuickLink, DeliversInTheSameBlockWhateverTheModuleOrder) {
    // The Get and its reader come before the Set in module order.
    auto* get = Link<TpgQuickLink_Get>(*patch, ModuleTypeQuickLinkGet, "level");
    auto* probe = Add(*patch, TypeProbe);
    ASSERT_TRUE(Wire(*patch, get, "value", probe, "in"));
    auto* first = Feed(*patch, "other");
    auto* src = Feed(*patch, "Level");
    Set(first, 1);
    Set(src, 5);
    patch->Process(false);
    Set(src, 7);
    patch->Process(false);
    EXPECT_EQ(probe->Seen, (std::vector<std::string>{"5.000000", "7.000000"}));

    // Of two Sets of one name the last in module order wins.
    auto* later = Feed(*patch, "LEVEL");
    Set(later, 9);
    patch->Process(false);
    patch->Process(false);
    EXPECT_EQ(probe->Seen.back(), "9.000000");

    // Another root patch does not see the link.
    TuPatch& other = *AnotherPatch();
    auto* far = Link<TpgQuickLink_Get>(other, ModuleTypeQuickLinkGet, "level");
    other.Process(false);
    EXPECT_EQ(far->Value->EVT->Flen, -1);
}

TEST_F(QuickLink, FromInsideASubPatchAndAfterItsSetIsGone) {
    auto* get = Link<TpgQuickLink_Get>(*patch, ModuleTypeQuickLinkGet, "deep");
    auto* probe = Add(*patch, TypeProbe);
    ASSERT_TRUE(Wire(*patch, get, "value", probe, "in"));
    auto* sp = Add<TpgSub_Patch>(*patch, ModuleTypeSubPatch, 1);
    auto* src = Feed(*sp->patch(), "deep");
    Set(src, 3);
    patch->Process(false);
    EXPECT_EQ(probe->Seen, (std::vector<std::string>{"3.000000"}));
    // The Set goes: the Get gives nothing, and nothing reads freed memory.
    sp->patch()->delModule(1);
    patch->Process(false);
    patch->Process(false);
    EXPECT_EQ(get->Value->EVT->Flen, -1);
}

TEST_F(QuickLink, IntoASubPatchFromALaterSetOfItsHolder) {
    auto* sp = Add<TpgSub_Patch>(*patch, ModuleTypeSubPatch, 1);
    TSubPatch& in = *sp->patch();
    auto* get = Link<TpgQuickLink_Get>(in, ModuleTypeQuickLinkGet, "down");
    auto* probe = Add(in, TypeProbe);
    ASSERT_TRUE(Wire(in, get, "value", probe, "in"));
    Set(Feed(*patch, "down"), 6);
    patch->Process(false);
    EXPECT_EQ(probe->Seen, (std::vector<std::string>{"6.000000"}));
}

TEST_F(QuickLink, SavedAndLoadedByName) {
    auto* get = Link<TpgQuickLink_Get>(*patch, ModuleTypeQuickLinkGet, "saved");
    auto* probe = Add(*patch, TypeProbe);
    ASSERT_TRUE(Wire(*patch, get, "value", probe, "in"));
    Feed(*patch, "saved");
    TuPatch* loaded = SavedAndLoaded("ql");
    auto* lget = dynamic_cast<TpgQuickLink_Get*>(loaded->findModuleByIndex(0));
    ASSERT_NE(lget, nullptr);
    EXPECT_EQ(lget->QLname->EVT->GetText(), "saved");
    Set(dynamic_cast<TpgTestBlock*>(loaded->findModuleByIndex(2)), 4);
    loaded->Process(false);
    EXPECT_EQ(dynamic_cast<TpgTestBlock*>(loaded->findModuleByIndex(1))->Seen,
              (std::vector<std::string>{"4.000000"}));
}

} // namespace
} // namespace tarvo
