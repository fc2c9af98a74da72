// List and combo boxes: items from comma texts, the choice and its limits,
// mapping, item operations, saved keys and list files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "StandardTestSupport.h"
#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"

namespace tarvo::testing {
namespace {

// Each list here is built by a factory and driven through its own methods, and the tests then
// compare the items, the stored number and the reports it sent. Forget() clears the counted
// reports, so a test calls it before the step whose reports it wants to count, and Reports(code)
// counts those sent since then. The choice lives in EVT->Pvalue as a float, while getItemIndex()
// gives an integer and FindDispItemIndex() the row, and the three can differ. The save tests add
// an ini object, which lists write their keys to and read them from.
class ListBoxTest : public StandardTest {
  protected:
    TuListBox* List(const std::string& items) {
        return Watch(TuListBox::CreateListBox(Owner, "list", 0, 0, 100, 56, items));
    }
};

TEST_F(ListBoxTest, CommaTexts) {
    TuListBox* l = List("a, b,,c");
    EXPECT_EQ(l->Items(), (TStringList{"a", " b", "", "c"}));
    // The text is x,"y,z","say ""hi""". Quotes keep the comma inside one item, and a doubled quote
    // inside quotes stands for one quote, so three items result and GetCommaText must rebuild the
    // same text.
    l->SetCommaText("x,\"y,z\",\"say \"\"hi\"\"\"");
    EXPECT_EQ(l->Items(), (TStringList{"x", "y,z", "say \"hi\""}));
    EXPECT_EQ(l->GetCommaText(), "x,\"y,z\",\"say \"\"hi\"\"\"");
    l->SetCommaText("");
    EXPECT_EQ(l->Count(), 0);
    // An empty text means no items, so a single empty item has to be written as a pair of quotes.
    // Without that difference a list holding one empty item would read back as an empty list.
    l->SetCommaText("\"\"");
    EXPECT_EQ(l->Items(), (TStringList{""}));
    EXPECT_EQ(l->GetCommaText(), "\"\"");
    EXPECT_EQ(Reports(), 0); // replacing the items reports nothing
}

TEST_F(ListBoxTest, ChoiceIsLimitedToTheList) {
    TuListBox* l = List("a,b,c");
    EXPECT_EQ(l->getItemIndex(), -1); // a new list chooses nothing
    EXPECT_EQ(l->GetSelectedText(), "");
    // Three rows allow 0 to 2. Without AllowNoChoice a request outside goes to the nearest end, 5
    // to 2 and -3 to 0; with it both become -1. A request inside the range is stored unchanged
    // either way.
    const struct {
        int32_t request;
        bool noChoice;
        int32_t stored;
    } cases[] = {{5, false, 2}, {5, true, -1}, {-3, false, 0}, {-3, true, -1}, {1, false, 1}, {1, true, 1}};
    for (const auto& c : cases) {
        l->AllowNoChoice = c.noChoice;
        // Start from row 0, or from row 1 where 0 is expected, so that a request that was ignored
        // cannot look like the right result.
        l->setItemIndex(0 == c.stored ? 1 : 0); // start elsewhere
        l->setItemIndex(c.request);
        EXPECT_EQ(l->getItemIndex(), c.stored) << c.request << (c.noChoice ? " no choice" : "");
    }
    Forget();
    // The last case left row 1 chosen, so both of these calls repeat the held value.
    l->setItemIndex(1);
    l->setItemIndex(1); // the value held: nothing
    EXPECT_EQ(Reports(0), 0);
    l->AllowNoChoice = 0;
    l->setItemIndex(2);
    EXPECT_EQ(Reports(0), 1);
    EXPECT_EQ(l->GetSelectedText(), "c");

    // Row 5 of 3: the choice is limited and reported, then the value is 5.
    Forget();
    l->SetDispItemIndex(5, false);
    // The value keeps the requested 5 although the choice was limited to 2, so Pvalue can lie past
    // the last row.
    EXPECT_FLOAT_EQ(l->EVT->Pvalue[0], 5);
    EXPECT_EQ(Reports(0), 0); // 2 was already chosen
    // An empty list: -1 stores 0, clearing ends at -1.
    TuListBox* e = List("");
    // Written directly, past the setter and its limits, so that the 0 below must come from
    // setItemIndex.
    e->EVT->Pvalue[0] = 3;
    e->setItemIndex(-1);
    EXPECT_FLOAT_EQ(e->EVT->Pvalue[0], 0);
    e->ClearAllItems();
    EXPECT_FLOAT_EQ(e->EVT->Pvalue[0], -1);
    e->FDispItemIndex = -1;
    e->NextItem();
    EXPECT_FLOAT_EQ(e->EVT->Pvalue[0], 0);
}

TEST_F(ListBoxTest, MappedItems) {
    TuListBox* l = List("a=1,b=2.5,c");
    EXPECT_TRUE(l->UseMapping);
    EXPECT_FLOAT_EQ(l->maxMappingValue, 2.5f);
    // Row 1 carries 2.5, which reads as the integer 2, the same number row 2 maps to. Only
    // FindDispItemIndex tells the two rows apart.
    l->SetDispItemIndex(1, false);
    EXPECT_FLOAT_EQ(l->EVT->Pvalue[0], 2.5f);
    EXPECT_EQ(l->getItemIndex(), 2);
    EXPECT_EQ(l->FindDispItemIndex(), 1);
    l->SetDispItemIndex(2, false);
    EXPECT_FLOAT_EQ(l->EVT->Pvalue[0], 2);
    EXPECT_EQ(l->GetItemLabel(0), "a");
    EXPECT_EQ(l->GetItemLabel(2), "c");
    l->setItemIndex(1000); // mapped numbers are not limited to the rows
    EXPECT_EQ(l->getItemIndex(), 1000);
    // The lower limit still holds for mapped numbers: -5 becomes 0.
    l->setItemIndex(-5);
    EXPECT_EQ(l->getItemIndex(), 0);
    // Switched off, items are plain and map to their rows.
    std::string target = "a=1,b";
    TuListBox* ed = TuListBox::CreateCommatextEditor(Owner, "ed", 0, 0, 100, 100, &target);
    EXPECT_FALSE(ed->UseMapping);
    EXPECT_EQ(ed->GetItemLabel(0), "a=1");
    // Unlike the mapped list above, this one limits 1000 to its last row, 1.
    ed->setItemIndex(1000);
    EXPECT_EQ(ed->getItemIndex(), 1);
}

TEST_F(ListBoxTest, NavigationWraps) {
    TuListBox* l = List("a,b,c");
    l->SetDispItemIndex(2, false);
    l->NextItem();
    EXPECT_EQ(l->getItemIndex(), 0);
    l->PreviousItem();
    EXPECT_EQ(l->getItemIndex(), 2);
    // The row is random, so the draws can be checked for their range but not for a certain row.
    for (int i = 0; i < 20; ++i) {
        l->Randomize();
        EXPECT_GE(l->getItemIndex(), 0);
        EXPECT_LE(l->getItemIndex(), 2);
    }
    l->SetBorderWidth(1);
    EXPECT_EQ(l->GetItemIndexAtYPos(-13), 1); // above the top border it mirrors
}

TEST_F(ListBoxTest, ItemOperations) {
    TuListBox* l = List("a,b");
    l->addItem("", true); // ignored
    EXPECT_EQ(l->Count(), 2);
    l->addItem("c", true); // chosen
    EXPECT_EQ(l->GetSelectedText(), "c");
    Forget();
    // The chosen "c" goes from row 2 to row 1 and the choice follows it. Code 7 reports the new
    // order.
    l->MoveItemUp();
    EXPECT_EQ(l->Items(), (TStringList{"a", "c", "b"}));
    EXPECT_EQ(l->GetSelectedText(), "c");
    EXPECT_EQ(Reports(7), 1);
    // The target is the row the item has afterwards: "a" leaves row 0 and ends at row 2, the last
    // valid one.
    l->MoveItem(0, 2);
    EXPECT_EQ(l->Items(), (TStringList{"c", "b", "a"}));
    l->MoveItem(0, 3); // outside: nothing
    EXPECT_EQ(Reports(7), 2);
    l->SetDispItemIndex(1, false);
    l->SetTextValue("B");
    EXPECT_EQ(l->Items()[1], "B");
    // The new item goes in at the chosen row 1 and pushes "B" down to row 2.
    l->InsertItem("new", false);
    EXPECT_EQ(l->Items(), (TStringList{"c", "new", "B", "a"}));
    l->remItem(9);
    l->remItem(0);
    EXPECT_EQ(l->Count(), 3);
    // Removing row 0 has brought "B" back to row 1, and it is the item that goes.
    l->ProcessSendToTrash(l);
    EXPECT_EQ(l->Items(), (TStringList{"new", "a"}));
    // Only the chosen item stays.
    TuListBox* r = List("a,,b");
    r->setItemIndex(2);
    r->RemoveEmptyItems();
    EXPECT_EQ(r->Items(), (TStringList{"b"}));
    EXPECT_EQ(r->GetSelectedText(), "b");
    TuListBox* c = TuListBox::CreateComboBox(Owner, "", 0, 0, "a,,b");
    c->setItemIndex(2);
    c->RemoveEmptyItems();
    EXPECT_EQ(c->Items(), (TStringList{"b"}));
    EXPECT_EQ(c->getItemIndex(), -1); // a combo box adds without choosing
    TuListBox* f = List("/a/b/one.wav,two.aif,three");
    // Folder and extension are both cut off; "three" has neither and stays as it is.
    f->SubExtAndExtractFilesName();
    EXPECT_EQ(f->Items(), (TStringList{"one", "two", "three"}));
    int cleared = 0;
    f->onClear = [&](TuListBox*) { ++cleared; };
    f->ClearAllItems();
    EXPECT_EQ(cleared, 1);
}

TEST_F(ListBoxTest, WireEvents) {
    TuListBox* l = List("a,b,c");
    TEVT one(nullptr, 1), arr(nullptr, 3);
    one.Pvalue[0] = 1.9f;
    l->SetEVTValue(&one);
    EXPECT_EQ(l->getItemIndex(), 1); // truncated
    arr.Pvalue[0] = 2;
    arr.Pvalue[1] = 4.7f;
    arr.Pvalue[2] = -1.5f;
    Forget();
    l->SetEVTValue(&arr);
    ASSERT_EQ(l->EVT->Flen, 3);
    // Each element is cut toward zero, so -1.5 gives -1 and not -2. The 4 is kept although the
    // list has three rows: array elements are not limited to the rows.
    EXPECT_FLOAT_EQ(l->EVT->Pvalue[0], 2);
    EXPECT_FLOAT_EQ(l->EVT->Pvalue[1], 4);
    EXPECT_FLOAT_EQ(l->EVT->Pvalue[2], -1);
    l->SetEVTValue(&arr); // the same event again
    // One report covers the whole array, and the repeated event adds none, because its numbers are
    // equal to the held ones once truncated.
    EXPECT_EQ(Reports(0), 1);
}

TEST_F(ListBoxTest, ConstructorsAndLook) {
    TuListBox* c = TuListBox::CreateComboBox(Owner, "", 0, 0, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    EXPECT_EQ(c->nbItemsDisplayCombo, 10);
    EXPECT_FALSE(c->GetShowCaption());
    EXPECT_EQ(c->GetSettingsExtension(), "tucombobox");
    TuListBox* l = List("a");
    EXPECT_EQ(l->GetSettingsExtension(), "tulistbox");
    EXPECT_EQ(l->nbItemsDisp, 4);
    EXPECT_EQ(l->FDispItemIndex, -2);
    // Items are not saved by default, so the tests that save them first set DontSaveList to 0.
    EXPECT_TRUE(l->DontSaveList);
    l->SetQuickColor(0xFF808080u);
    EXPECT_EQ(l->AscColor, 0xFF808080u);
    float h, s, light, hs, ss, ls;
    ColorToHSL(l->ValueFontColor, h, s, light);
    ColorToHSL(l->GetBackColor(), hs, ss, ls);
    float fh, fs, fl;
    ColorToHSL(l->FaderColor, fh, fs, fl);
    // The checks compare lightness and not exact colours: light text, a dark fader and a
    // background darker still. The shades may change as long as this order holds.
    EXPECT_GT(light, 0.5f);
    EXPECT_LT(fl, 0.5f);
    EXPECT_LT(ls, fl);
    l->CanEditDesign = LongBoolTrue;
    l->CreateBasicDesignSettings();
    EXPECT_TRUE(l->SettingNameExists("items are images"));
    EXPECT_TRUE(l->SettingNameExists("rearrange order enabled"));
    EXPECT_FALSE(l->SettingNameExists("show fader"));
}

class ListBoxSaveTest : public ListBoxTest {
  protected:
    TuMemIniFile Ini{"/nonexistent/list-test.ini"};
    // Returns the key names in the order the section holds them, so comparing the result checks
    // the order of writing too.
    std::vector<std::string> Keys(const std::string& S) {
        TStringList keys;
        Ini.ReadSection(S, keys);
        return keys;
    }
};

TEST_F(ListBoxSaveTest, KeysInOrderAndReadBack) {
    TuListBox* l = List("a,b");
    l->SavedName = "Mode";
    l->DontSaveList = 0;
    l->setItemIndex(1);
    l->SaveDataPreset(Ini, "S");
    // SavedName ends the key names, with the row added for items: the count first, then the items,
    // then the choice.
    EXPECT_EQ(Keys("S"), (std::vector<std::string>{"CNTMode", "IMode_0", "IMode_1", "INDEXMode", "SZDMode"}));
    // The default -9 is no possible choice, so a missing key fails the test.
    EXPECT_EQ(Ini.ReadInteger("S", "INDEXMode", int64_t{-9}), 1);

    TuListBox* c = TuListBox::CreateComboBox(Owner, "Mode", 0, 0, "a,b");
    c->DontSaveList = 0;
    c->StoreByName = LongBoolTrue;
    c->SetDispItemIndex(1, false);
    // Without this the SZDMode key of the first list would still be in the section, and the
    // comparison below would fail.
    Ini.Clear();
    c->SaveDataPreset(Ini, "S");
    EXPECT_EQ(Keys("S"),
              (std::vector<std::string>{"CNTMode", "IMode_0", "IMode_1", "NAMEMode", "INDEXMode"}));

    // Read back into a list with other items: the file's items replace them.
    TuListBox* d = List("x,y,z");
    d->SavedName = "Mode";
    d->DontSaveList = 0;
    d->LoadDataPreset(Ini, "S");
    EXPECT_EQ(d->Items(), (TStringList{"a", "b"}));
    EXPECT_EQ(d->getItemIndex(), 1);
}

TEST_F(ListBoxSaveTest, ChoiceByNameAndProgramItems) {
    Ini.WriteString("S", "NAMEMode", "b");
    Ini.WriteInteger("S", "INDEXMode", int64_t{1});
    const struct {
        const char* items;
        // The name wins over the saved index 1: "b" is found at row 0 in "b,a". Of two equal names
        // the last counts, and a name not in the list gives row 0, not the saved index.
        int32_t chosen;
    } cases[] = {{"b,a", 0}, {"a,b", 1}, {"b,x,b", 2}, {"x,y", 0}};
    for (const auto& c : cases) {
        TuListBox* l = List(c.items);
        l->SavedName = "Mode";
        l->StoreByName = LongBoolTrue;
        l->setItemIndex(1);
        // DontSaveList is still on here, yet the choice is loaded: it governs the items, not the
        // choice.
        l->LoadDataPreset(Ini, "S");
        EXPECT_EQ(l->getItemIndex(), c.chosen) << c.items;
    }
    // No "CNT" key: the program's items stay, only the choice comes back.
    TuListBox* p = List("p,q,r");
    p->SavedName = "Mode";
    p->DontSaveList = 0;
    p->LoadDataPreset(Ini, "S");
    EXPECT_EQ(p->Count(), 3);
    EXPECT_EQ(p->getItemIndex(), 1);
    // A hostile count makes no more items than the section holds keys.
    Ini.WriteInteger("S", "CNTMode", int64_t{2000000000});
    p->LoadDataPreset(Ini, "S");
    // The section holds three keys by now: NAMEMode, INDEXMode and CNTMode. The bound leaves the
    // exact number open.
    EXPECT_LE(p->Count(), 4);
}

TEST_F(ListBoxSaveTest, ListFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvo-list-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "items.list").string();
    TuListBox* src = List("one,\"t,wo\",three");
    ASSERT_TRUE(src->SaveList(file));
    std::unique_ptr<TuMemIniFile> ini = TuMemIniFile::LoadForRead(file, "test");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadInteger("LIST", "CNTDISPLAY", int64_t{0}), 3);
    // Each item has its own key, so its comma needs no quotes in the file.
    EXPECT_EQ(ini->ReadString("LIST", "IDISPLAY_1", ""), "t,wo");

    // Appends, skips empty entries, chooses row 0, reports 6.
    {
        // The block closes the stream, so the text is in the file before LoadList reads it.
        std::ofstream out(file, std::ios::trunc);
        out << "[LIST]\nCNTDISPLAY=3\nIDISPLAY_0=a\nIDISPLAY_1=\nIDISPLAY_2=c\n";
    }
    TuListBox* l = List("old");
    int dropped = 0;
    l->onAfterDrop = [&](TuComponent*) { ++dropped; };
    Forget();
    l->LoadList(file);
    EXPECT_EQ(l->Items(), (TStringList{"old", "a", "c"}));
    EXPECT_EQ(l->getItemIndex(), 0);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(Reports(6), 1);
    l->LoadList((dir / "missing.list").string()); // still reported
    EXPECT_EQ(Reports(6), 2);
    std::filesystem::remove_all(dir);
}

TEST_F(ListBoxSaveTest, ExportRenamesOnlyCopiedImages) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvo-export-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "src");
    const std::string present = (dir / "src" / "a.png").string();
    // The temporary stream closes at the end of this statement, so the image is complete on disk
    // before the export copies it.
    std::ofstream(present) << "png";
    const std::string missing = (dir / "src" / "gone.png").string();
    TuListBox* l = List("");
    l->SetCommaText(present + "," + missing);
    l->setImageMode(true);
    // The missing file counts here as well: there is one entry for each item, whether or not its
    // file exists.
    EXPECT_EQ(l->imagesList.size(), 2u);
    // The result is the number of files copied, not the number of items.
    EXPECT_EQ(l->ExportMedia((dir / "out").string()), 1);
    EXPECT_EQ(l->Items()[0], (dir / "out").string() + "/Medias/Images/a.png");
    EXPECT_TRUE(std::filesystem::exists(l->Items()[0]));
    EXPECT_EQ(l->Items()[1], missing); // not copied: not renamed
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tarvo::testing
