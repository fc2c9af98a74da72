// List modules: the items, the selection and its text, the editing inlets of
// the list box, reset, arrows, and the items kept in the module's section.
#include "core/ini/uMemIniFile.h"
#include "modules/controls/pgListBox.h"
#include "tests/modules/controls/ControlModuleSupport.h"

namespace tarvo::testing {
namespace {

// Runs the combo box, list box and list button modules through their inlets and checks that the
// control's items, its chosen index and the module's text outlets stay in step. Choosing, adding
// and resetting are read at once; moving, deleting, stepping and replacing the list are read after
// Drain(qtMain), and clearing after Drain(qtAsync). Indexes count from 0, and -1 means that
// nothing is chosen.
class ListModules : public ControlModulesTest {
  protected:
    // Every list kind is handled as a TpgControl_Combobox; the cast is unchecked, so Num must be
    // one of the list kinds.
    TpgControl_Combobox* List(int32_t Num) { return static_cast<TpgControl_Combobox*>(Make(Num)); }
    static std::string TextOf(TuFader* F) { return F->EVT->GetText(); }
};

TEST_F(ListModules, EachKindHoldsTheDefaultItemsWithNothingChosen) {
    struct TCase {
        int32_t Num;
        const char* Caption;
        float W, H;
        bool Editing;
    };
    for (TCase c : {TCase{68, "Combobox", 160, 20, false}, {177, "Listbox", 160, 76, true},
                    {212, "List Btn", 77, 76, true}}) {
        SCOPED_TRACE(c.Caption);
        TpgControl_Combobox* m = List(c.Num);
        TuListBox* l = m->List();
        EXPECT_EQ(m->GetCaption(), c.Caption);
        EXPECT_EQ(m->Num, c.Num);
        EXPECT_EQ(l->GetCommaText(), "A,B,C,D");
        EXPECT_EQ(l->getItemIndex(), -1);
        EXPECT_EQ(l->IsComboBox != 0, c.Num == 68);
        EXPECT_FLOAT_EQ(l->GetWidth(), c.W);
        EXPECT_FLOAT_EQ(l->GetHeight(), c.H);
        EXPECT_EQ(TextOf(m->CommaText), "A,B,C,D");
        EXPECT_FLOAT_EQ(m->nbElements->EVT->GetValue(), 0); // until the list changes
        for (const char* name : {"delete item", "move up", "move down", "scroll up", "scroll down"})
            EXPECT_EQ(m->findFaderByCaption(name) != nullptr, c.Editing) << name;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the number after it open.
        EXPECT_EQ(l->GetCaption().rfind("list ", 0), 0u);
    }
}

TEST_F(ListModules, SelectionTextAndTheEditingInlets) {
    TpgControl_Combobox* m = List(177);
    TuListBox* l = m->List();
    // The main inlet bears the control's caption, which contains a number, so the name is read
    // from the control instead of being written out.
    Wire(m, l->GetCaption(), {2});
    EXPECT_EQ(TextOf(m->Text), "C");
    WireText(m, "item to add", "E");
    Press(m, "add item");
    EXPECT_EQ(l->getItemIndex(), 4); // appended and chosen
    EXPECT_EQ(TextOf(m->CommaText), "A,B,C,D,E");
    EXPECT_FLOAT_EQ(m->nbElements->EVT->GetValue(), 5);
    EXPECT_EQ(TextOf(m->Text), "E");

    // The choice travels with the row: E moves from index 4 to 3 and stays chosen, which is why
    // the delete below removes E and not D.
    Press(m, "move up");
    Drain(qtMain);
    EXPECT_EQ(l->GetCommaText(), "A,B,C,E,D");
    EXPECT_EQ(TextOf(m->CommaText), "A,B,C,E,D");
    Press(m, "delete item");
    Drain(qtMain);
    EXPECT_EQ(TextOf(m->CommaText), "A,B,C,D");
    EXPECT_FLOAT_EQ(m->nbElements->EVT->GetValue(), 4);

    Wire(m, l->GetCaption(), {0});
    Press(m, "previous");
    Drain(qtMain);
    EXPECT_EQ(TextOf(m->Text), "D"); // from the first to the last
    Press(m, "next");
    Drain(qtMain);
    EXPECT_EQ(TextOf(m->Text), "A");

    // Replaces the whole list, so the count drops from 4 to 2.
    WireText(m, "comma text", "x,y");
    Drain(qtMain);
    EXPECT_EQ(l->GetCommaText(), "x,y");
    EXPECT_FLOAT_EQ(m->nbElements->EVT->GetValue(), 2);
    Press(m, "clear");
    // Clearing runs on the qtAsync queue, unlike the other edits; draining qtMain here would not
    // run it.
    Drain(qtAsync);
    EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(TextOf(m->CommaText), "");
    EXPECT_EQ(TextOf(m->Text), "");
}

TEST_F(ListModules, ResetChoosesTheResetValueAndArrowsStep) {
    TpgControl_Combobox* m = List(68);
    TuListBox* l = m->List();
    Wire(m, "reset value", {2});
    Press(m, "reset");
    EXPECT_EQ(l->getItemIndex(), 2);
    EXPECT_EQ(TextOf(m->Text), "C");
    l->KeyboardArrowsEnabled = LongBoolTrue;
    // Up moves towards the first row and so lowers the index, 2 to 1, whereas on a fader it raises
    // the value.
    m->CallBack(l, MsgControl, idKeyDown, KeyArrowUp);
    EXPECT_EQ(l->getItemIndex(), 1);
    m->CallBack(l, MsgControl, idKeyDown, KeyArrowDown);
    m->CallBack(l, MsgControl, idKeyDown, KeyArrowDown);
    EXPECT_EQ(l->getItemIndex(), 3);
    EXPECT_EQ(TextOf(m->Text), "D");
}

TEST_F(ListModules, ItemsAreSavedUnderListAndAMissingKeyGivesTheDefaults) {
    TpgControl_Combobox* m = List(177);
    m->StrCommaText = "one,two,three";
    // Assigning StrCommaText alone doesn't fill the control; this message makes the module pass
    // the text on to its list.
    m->CallBack(m, MsgControl, idListEdition, 0);
    EXPECT_EQ(m->List()->GetCommaText(), "one,two,three");
    // Chooses a row other than the default -1, so that the loaded index below proves that the
    // choice was saved with the items.
    Wire(m, m->List()->GetCaption(), {1});
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "LIST", ""), "one,two,three");

    TpgControl_Combobox* n = List(177);
    n->LoadData(ini, "M");
    EXPECT_EQ(n->List()->GetCommaText(), "one,two,three");
    EXPECT_EQ(n->List()->getItemIndex(), 1);
    EXPECT_EQ(TextOf(n->Text), "two");

    TuMemIniFile empty("");
    TpgControl_Combobox* o = List(68);
    o->LoadData(empty, "M");
    EXPECT_EQ(o->List()->GetCommaText(), "A,B,C,D");
}

} // namespace
} // namespace tarvo::testing
