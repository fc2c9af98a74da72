// The SysEx editor's grid on its settings page: opening the settings builds
// it on the module's panel line with one row per byte, an edited cell reaches
// the message that "send" emits, and the editors built on it (the legacy
// array editor, the 3-D editor) take typed cells the same way.
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "modules/threed/pg3DPoints.h"
#include "modules/utility/pgArrayEditorLegacy.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {
namespace {

class SysExEditorGrid : public test::QueuedInspectorFixture {
  protected:
    template <class T> T* Make(int32_t ANum, int32_t AQ1) {
        std::vector<TModuleKind> kinds;
        ArrayEditorLegacyKinds(kinds);
        Editor3DKinds(kinds);
        for (const TModuleKind& k : kinds)
            if (k.Num == ANum) return dynamic_cast<T*>(k.Create(Main->backPanel, 0, 0, AQ1, -1));
        return nullptr;
    }
    void Open(TpgMIDI_Sysex_Editor* m) {
        m->CreateSettingsIfNeeded();
        Inspector->Execute(m, "tab_properties", true, false, true);
    }
    static void Serve() {
        for (int pass = 0; pass < 5 && MessagesHandler(qtMain)->Queue.length() > 0; ++pass)
            ProcessMessagesQueue(qtMain);
    }
    static int32_t VisibleRows(const TpgMIDI_Sysex_Editor* m) {
        int32_t n = 0;
        for (TuFader* f : m->StringGrid.Column1)
            n += f->GetVisible();
        return n;
    }
};

TEST_F(SysExEditorGrid, TheSettingsShowTheMessageAndAnEditedByteIsSent) {
    auto* m = Make<TpgMIDI_Sysex_Editor>(125, 32);
    ASSERT_NE(m, nullptr);
    Open(m);
    ASSERT_NE(RowOf(m, "sysexpanel"), nullptr);
    ASSERT_EQ(m->StringGrid.Column1.size(), 32u);
    EXPECT_EQ(VisibleRows(m), 32);

    // A 6-byte message at the inlet: six rows, in hexadecimal.
    TEVT msg(nullptr, 6);
    msg.setLen(6);
    const float bytes[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
    for (int i = 0; i < 6; ++i)
        msg.Pvalue[i] = bytes[i];
    m->SysEx->SetEVTValue(&msg);
    Serve();
    EXPECT_EQ(m->size->EVT->GetValue(), 6.0f);
    EXPECT_EQ(VisibleRows(m), 6);
    EXPECT_EQ(m->StringGrid.Text(0, 5), "5");
    EXPECT_EQ(m->StringGrid.Text(1, 0), "$F0");
    EXPECT_EQ(m->StringGrid.Text(1, 5), "$F7");

    // Typed cells: "$7F" and 127 store 127, text that is no number 0.
    m->StringGrid.Column1[2]->SetTextValue("$7F");
    m->StringGrid.Column1[3]->SetTextValue("127");
    m->StringGrid.Column1[4]->SetTextValue("loud");
    Serve();
    EXPECT_EQ(m->SysEx->EVT->Pvalue[2], 127.0f);
    EXPECT_EQ(m->SysEx->EVT->Pvalue[3], 127.0f);
    EXPECT_EQ(m->SysEx->EVT->Pvalue[4], 0.0f);
    m->send->EVT->Pvalue[0] = 1;
    m->Process();
    ASSERT_EQ(m->SysExOut->EVT->Flen, 6);
    EXPECT_EQ(m->SysExOut->EVT->Pvalue[2], 127.0f);
    m->Process();
    EXPECT_EQ(m->SysExOut->EVT->Flen, 0) << "one block only";
}

TEST_F(SysExEditorGrid, TheEditorsBuiltOnItTakeTypedCells) {
    auto* legacy = Make<TpgArray_Editor_Legacy>(152, 4);
    ASSERT_NE(legacy, nullptr);
    Open(legacy);
    ASSERT_FALSE(legacy->StringGrid.Empty());
    legacy->StringGrid.Column1[1]->SetTextValue("2,5");
    Serve();
    ASSERT_GE(legacy->SysExOut->EVT->Flen, 2);
    EXPECT_EQ(legacy->SysExOut->EVT->Pvalue[1], 2.5f) << "the array leaves as soon as it changes";

    auto* points = Make<Tpg3D_Editor>(379, 2);
    ASSERT_NE(points, nullptr);
    Open(points);
    ASSERT_FALSE(points->StringGrid.Empty());
    EXPECT_EQ(points->StringGrid.Text(0, 4), "Y1");
    points->StringGrid.Column1[4]->SetTextValue("0.75");
    Serve();
    EXPECT_EQ(points->SysExOut->EVT->Pvalue[4], 0.75f);
}

} // namespace
} // namespace tarvo
