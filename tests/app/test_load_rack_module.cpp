// The Load Rack module in a workspace: a rack file loaded into the rack it
// names or into a new one, a bare name found in the bundle's library, and a
// missing or unreadable file leaving every rack as it was.
#include <fstream>

#include "core/ini/uTranslate.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class LoadRackModule : public DocumentTest {
  protected:
    // A rack file of one patch holding a "*" and a "+".
    std::string SavedRack(const std::string& AFile) {
        TuRack* r = Main().AddEmptyRack();
        r->SetCaption("saved");
        r->Patches[0]->AddModule(38, 10, 10);
        r->Patches[0]->AddModule(35, 60, 10);
        EXPECT_TRUE(r->doSaveName(AFile, false));
        Saved = ModulesIn(r);
        Main().RemoveRack(r);
        return AFile;
    }
    // A Load Rack module in the first patch of a rack of its own.
    TuModule* LoadRack() {
        TuRack* host = Main().AddEmptyRack();
        host->SetCaption("host");
        return host->Patches[0]->AddModule(402, 10, 10);
    }
    static void Press(TuModule* M) { M->CallBack(M, MsgControl, 0, 0); }
    static void SetText(TuModule* M, int32_t T, const std::string& S) { M->TabFader(T).Control->EVT->SetText(S); }
    static int32_t ModulesIn(TuRack* R) { return R->Patches[0]->TabModulesLength(); }
    int32_t Saved = 0;
};

TEST_F(LoadRackModule, LoadsIntoTheRackItNamesOrIntoANewOne) {
    const std::string file = SavedRack(Dir + "/two.rack");
    TuRack* first = Main().AddEmptyRack();
    TuModule* m = LoadRack();
    ASSERT_NE(m, nullptr);
    SetText(m, 1, file);
    Set(m, 2, float(Main().Racks().size() - 1)); // the rack before the host: "first"
    const size_t racks = Main().Racks().size();
    Press(m);
    EXPECT_EQ(Main().Racks().size(), racks);
    EXPECT_EQ(ModulesIn(first), Saved);
    EXPECT_EQ(m->TabFader(3).Control->EVT->GetValue(), 1); // "loaded"

    Set(m, 2, 200); // no such rack: a new one
    Press(m);
    ASSERT_EQ(Main().Racks().size(), racks + 1);
    EXPECT_EQ(ModulesIn(Main().Racks().back()), Saved);
}

TEST_F(LoadRackModule, ABareNameIsFoundAndAMissingOrBadFileChangesNothing) {
    std::filesystem::create_directories(Dir + "/Contents/Resources/Library/racks");
    SavedRack(Dir + "/Contents/Resources/Library/racks/lib.rack");
    TuRack* target = Main().AddEmptyRack();
    target->Patches[0]->AddModule(41, 0, 0);
    const int32_t before = ModulesIn(target);
    ASSERT_NE(before, Saved);
    TuModule* m = LoadRack();
    Set(m, 2, float(Main().Racks().size() - 1));

    for (const std::string& bad : {std::string("nowhere.rack"), Dir + "/empty.rack"}) {
        std::ofstream(Dir + "/empty.rack") << "not a rack\n";
        SetText(m, 1, bad);
        const size_t racks = Main().Racks().size();
        Press(m);
        EXPECT_EQ(Main().Racks().size(), racks) << bad;
        EXPECT_EQ(ModulesIn(target), before) << bad; // untouched
        EXPECT_EQ(m->TabFader(3).Control->EVT->GetValue(), 0) << bad;
    }
    EXPECT_TRUE(Traced(tarvo::Translate("error_file_not_found")) || Traced("error_file_not_found"));

    SetText(m, 1, "somewhere/else/lib.rack");
    Press(m);
    EXPECT_EQ(ModulesIn(target), Saved);
}

} // namespace
} // namespace tarvo::test
