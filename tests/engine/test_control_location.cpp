// The registries of additional containers and the texts of the "where" list.
#include <gtest/gtest.h>

#include "core/model/uGlobals.h"
#include "core/startup/uInitTarvo.h"
#include "engine/modules/uControlLocation.h"

namespace tarvo::testing {
namespace {

// Each test gets freshly created registries and a caption callback that answers from Members, so
// moving a module to another workspace takes one assignment and no real modules.
class ControlLocationRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        // Creates just the two lists these tests use, picked by name. TearDown repeats the same
        // condition, and the two must stay in step or a list created here is not freed there.
        for (const TOwnedSharedList& l : OwnedSharedLists())
            if (std::string(l.Name) == "AdditionalContainersList" ||
                std::string(l.Name) == "IsInAdditionalContainerList")
                l.Create();
        SetContainerCaptionProc([this](void* m, void* w, std::string& c) {
            for (const auto& [mod, ws, cap] : Members)
                if (mod == m) {
                    // The caption is filled in before the workspace is compared, so a caller may
                    // trust it only when the result is true.
                    c = cap;
                    return ws == w;
                }
            return false;
        });
    }
    void TearDown() override {
        // The callback captures this, and gtest builds a new fixture object for each test; left
        // installed, it would point to a destroyed one.
        SetContainerCaptionProc(nullptr);
        for (const TOwnedSharedList& l : OwnedSharedLists())
            if (std::string(l.Name) == "AdditionalContainersList" ||
                std::string(l.Name) == "IsInAdditionalContainerList")
                l.Free();
    }
    // Which workspace each fake module belongs to now, and its caption.
    std::vector<std::tuple<void*, void*, std::string>> Members;
    // Only the addresses matter, as distinct identities for modules and workspaces.
    int ModA = 0, ModB = 0, WsA = 0, WsB = 0;
};

TEST_F(ControlLocationRegistry, WhereListNamesEveryContainer) {
    BuildControlLocationLists();
    const std::string& s = TarvoSettings.ControlLocationCommaText;
    // rfind with position 0 matches at the start of the text only, so this checks the first two
    // items and their order.
    EXPECT_EQ(s.rfind("\"invisible\",\"control panel\",", 0), 0u) << s;
    EXPECT_NE(s.find("\"main menu\",\"container 1: n/a\","), std::string::npos);
    EXPECT_NE(s.find(",\"container 16: n/a\""), std::string::npos);
    EXPECT_EQ(TarvoSettings.AdditionalContainersCommaText, "no,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_EQ(ControlLocationShortCommaText(),
              "\"invisible\",\"control panel\",\"parent control panel\",\"top parent control panel\","
              "\"container\",\"parent container\",\"top parent container\",\"popup window\"");
}

TEST_F(ControlLocationRegistry, NamesComeFromModulesStillInTheirWorkspace) {
    Members = {{&ModA, &WsA, "stage"}, {&ModB, &WsB, "side, \"left\""}};
    AddAdditionalContainer({&WsA, nullptr, &ModA, 2});
    AddAdditionalContainer({&WsB, nullptr, &ModB, 3});
    BuildControlLocationLists();
    const std::string& s = TarvoSettings.ControlLocationCommaText;
    EXPECT_NE(s.find(",\"container 2: stage\","), std::string::npos) << s;
    // The caption contains a comma and quotes: the item is quoted as a whole and each inner quote
    // doubled, so it stays one item.
    EXPECT_NE(s.find(",\"container 3: side, \"\"left\"\"\","), std::string::npos) << s;
    // Module A moved to another workspace: its number shows n/a again.
    std::get<1>(Members[0]) = &WsB;
    // The lists are not rebuilt here. The entry still holds WsA while Members now says WsB, so the
    // callback returns false and the name falls back, even though "stage" was written.
    EXPECT_EQ(GetAdditionalContainerName(2), "n/a");
}

TEST_F(ControlLocationRegistry, LookupsAndRemovalKeepOtherEntries) {
    // Number 2 is used in both workspaces, and ModB has two entries, so look-ups must match
    // workspace and number together, and one removal must not take both.
    AddAdditionalContainer({&WsA, nullptr, &ModA, 2});
    AddAdditionalContainer({&WsB, nullptr, &ModB, 2});
    AddAdditionalContainer({&WsA, nullptr, &ModB, 5});
    ASSERT_TRUE(FindAdditionalContainer(&WsB, 2));
    EXPECT_EQ(FindAdditionalContainer(&WsB, 2)->module, &ModB);
    EXPECT_FALSE(FindAdditionalContainer(&WsB, 5));
    // The module's first entry goes, the others stay in their order.
    EXPECT_TRUE(RemoveAdditionalContainer(&ModB));
    EXPECT_FALSE(FindAdditionalContainer(&WsB, 2));
    EXPECT_EQ(FindAdditionalContainer(&WsA, 5)->module, &ModB);
    // This look-up ignores the workspace; ModA's entry is the only one left with number 2.
    EXPECT_EQ(FindAdditionalContainerByNum(2)->module, &ModA);
    AddToIsInAdditionalContainerList(&ModB);
    // Added twice on purpose: after ForgetModuleLocations not even a duplicate may remain.
    AddToIsInAdditionalContainerList(&ModB);
    EXPECT_TRUE(IsInAdditionalContainer(&ModB));
    // A destroyed module leaves no trace in either registry.
    ForgetModuleLocations(&ModB);
    EXPECT_FALSE(FindAdditionalContainer(&WsA, 5));
    EXPECT_FALSE(IsInAdditionalContainer(&ModB));
    EXPECT_TRUE(FindAdditionalContainer(&WsA, 2));
}

// A plain TEST runs no fixture SetUp, so the lists are not created here: adding has no effect, and
// look-ups and removal report nothing found.
TEST(ControlLocationNoRegistry, WithoutStartUpListsNothingIsRegistered) {
    int m = 0, w = 0;
    AddAdditionalContainer({&w, nullptr, &m, 1});
    EXPECT_FALSE(FindAdditionalContainer(&w, 1));
    EXPECT_EQ(GetAdditionalContainerName(1), "n/a");
    EXPECT_FALSE(RemoveAdditionalContainer(&m));
}

} // namespace
} // namespace tarvo::testing
