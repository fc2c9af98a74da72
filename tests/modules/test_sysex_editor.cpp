// The SysEx editor: its size following "size" and an arriving message, the
// grid's cells shown in hexadecimal and read back, "send" emitting the message
// for one block, and the saved message being the one last sent.
#include "core/ini/uMemIniFile.h"
#include "core/services/uMessages.h"
#include "modules/utility/pgArrayEditorLegacy.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

enum { SShow = 0, SIn = 1, SSize = 2, SOut = 3, SSend = 4 };

class SysExEditor : public ModulesTest {
  protected:
    TpgMIDI_Sysex_Editor* Make(int32_t Q1 = -1) {
        auto* m = dynamic_cast<TpgMIDI_Sysex_Editor*>(MakeNum(125, Q1));
        EXPECT_NE(m, nullptr);
        return m;
    }
    static void OpenEditor(TpgMIDI_Sysex_Editor* m) { m->CallBack(m, MsgControl, 9966255, 0); }
};

TEST_F(SysExEditor, FollowsItsSizeAndTheMessagesThatArrive) {
    TpgMIDI_Sysex_Editor* m = Make();
    EXPECT_EQ(m->QueryLabel1, "Size max of SysEx");
    EXPECT_EQ(m->GetCaption(), "Sysex Edit");
    EXPECT_EQ(T(m, SSize)->EVT->GetValue(), 32);
    EXPECT_EQ(T(m, SIn)->EVT->Flen, 32);
    EXPECT_EQ(T(m, SOut)->EVT->Flen, 32);
    OpenEditor(m);
    EXPECT_EQ(m->Cells.size(), 32u);

    Feed(m, SIn, E({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    Drain(qtMain);
    EXPECT_EQ(T(m, SSize)->EVT->GetValue(), 6);
    ASSERT_EQ(m->Cells.size(), 6u);
    EXPECT_EQ(m->Cells[0], "$F0");
    EXPECT_EQ(m->Cells[5], "$F7");

    m->CallBack(m, MsgControl, SSize, 0);
    T(m, SSize)->EVT->Pvalue[0] = 3.5f; // a wire's value: halves to even
    m->CallBack(m, MsgControl, SSize, 0);
    EXPECT_EQ(T(m, SIn)->EVT->Flen, 4);
    EXPECT_EQ(T(m, SOut)->EVT->Flen, 4);
    EXPECT_EQ(T(m, SIn)->EVT->Pvalue[3], 0x06);
}

TEST_F(SysExEditor, TypedCellsAreReadAndSendEmitsOnce) {
    TpgMIDI_Sysex_Editor* m = Make(4);
    OpenEditor(m);
    m->Cells = {"$7F", "127", "text", "$f0"};
    m->GetFromForm();
    EXPECT_TRUE(Equal(Out(m, SIn), E({127, 127, 0, 240}))) << Show(Out(m, SIn));
    m->Process();
    EXPECT_EQ(T(m, SOut)->EVT->Flen, 0); // nothing before "send"
    T(m, SSend)->SetValue(1, false);
    m->Process();
    EXPECT_TRUE(Equal(Out(m, SOut), E({127, 127, 0, 240})));
    m->Process();
    EXPECT_EQ(T(m, SOut)->EVT->Flen, 0);
    EXPECT_EQ(T(m, SSend)->EVT->GetValue(), 0);
}

TEST_F(SysExEditor, SavesTheMessageLastSentNotAnEditSinceThen) {
    TpgMIDI_Sysex_Editor* m = Make(4);
    m->Cells = {"1", "2", "3", "4"};
    m->GetFromForm();
    T(m, SSend)->SetValue(1, false);
    m->Process();
    m->Process(); // "out" is empty again
    m->Cells = {"9", "9", "9", "9"};
    m->GetFromForm(); // not sent
    TuMemIniFile ini("");
    m->SaveData(ini, "S");
    EXPECT_EQ(ini.ReadInteger("S", "LEN", -1), 4);
    TpgMIDI_Sysex_Editor* loaded = Make(4);
    loaded->LoadData(ini, "S");
    EXPECT_TRUE(Equal(Out(loaded, SIn), E({1, 2, 3, 4}))) << Show(Out(loaded, SIn));
    // A message longer than the grid keeps what the grid does not show.
    Feed(loaded, SIn, E({1, 2, 3, 4, 5, 6}));
    Drain(qtMain);
    loaded->Cells.resize(2);
    loaded->Cells[0] = "$10";
    loaded->GetFromForm();
    EXPECT_TRUE(Equal(Out(loaded, SIn), E({16, 2, 3, 4, 5, 6}))) << Show(Out(loaded, SIn));
}

} // namespace
} // namespace tarvo::testing
