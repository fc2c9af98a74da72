// What a person sets on the grid stays with the workspace: the grid shows it
// as soon as it is set and has it again once the workspace is opened.
#include <gtest/gtest.h>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uFader.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "tests/app/GridTestSupport.h"

namespace tarvo::test {
namespace {

class GridKeeps : public GridDocumentTest {
  protected:
    // Line AName of the grid given AValue as the settings inspector gives it:
    // the value, then the line's own reaction.
    void SetLine(const std::string& AName, float AValue) {
        Grid->CreateSettingsIfNeeded();
        for (int32_t i = 0; i < int32_t(Grid->Settings.size()); ++i) {
            TSettingsType& s = Grid->Settings[size_t(i)];
            if (s.SavedName != AName) continue;
            TEVT ev(nullptr, 1);
            ev.setLen(1);
            ev.Pvalue[0] = AValue;
            Grid->SetSettingValue(i, &ev);
            Grid->EditSettingsCallBackProc();
            if (s.CallbackProc) s.CallbackProc(Grid, MsgControl, s.CallbackID, 0);
            return;
        }
        ADD_FAILURE() << "no line " << AName;
    }
    void SaveAndReopen() {
        const std::string file = Dir + "/grid.wkp";
        ASSERT_TRUE(Main().SaveName(file, true, false));
        ASSERT_TRUE(Main().ClearAll(true, false));
        ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
        EXPECT_FALSE(Main().LastLoadPartial);
    }
};

// The "number of lines" line makes the grid that many lines, more or fewer.
TEST_F(GridKeeps, TheNumberOfLinesGivesTheGridItsLines) {
    for (int32_t n : {12, 3}) {
        SCOPED_TRACE(n);
        SetLine("number of lines", float(n));
        EXPECT_EQ(Grid->LineHeaders.size(), size_t(n));
        SaveAndReopen();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Grid->NbLines(), n);
        EXPECT_EQ(Grid->LineHeaders.size(), size_t(n));
    }
}

// A cleared grid's sections show the lines of their modes again: a section
// set to go on to the next one shows its "repeat" line, once cleared it
// loops again and the line goes; the same after an open.
TEST_F(GridKeeps, ASectionShowsTheLinesOfItsModesAfterAClearAndAnOpen) {
    TuGridSection* s = Grid->Sections[0];
    s->CreateSettingsIfNeeded();
    s->LoopMode = glmNext;
    s->NextSectionMode = gnmGoto;
    s->TempoMode = 1;
    s->ApplyLinesShown();
    const char* lines[] = {"repeat", "next section number", "tempo", "bar list"};
    for (const char* l : lines)
        EXPECT_TRUE(s->GetSettingVisibility(l)) << l;
    Grid->Clear(true, true);
    s = Grid->Sections[0];
    for (const char* l : lines)
        EXPECT_FALSE(s->GetSettingVisibility(l)) << l << " after a clear";
    s->LoopMode = glmNext;
    SaveAndReopen();
    ASSERT_FALSE(HasFatalFailure());
    s = Grid->Sections[0];
    s->CreateSettingsIfNeeded();
    EXPECT_TRUE(s->GetSettingVisibility("repeat")) << "after an open";
    EXPECT_FALSE(s->GetSettingVisibility("tempo")) << "after an open";
}

// An element that plays an outlet of a module that keeps nothing else (the
// date's "month") finds that outlet again once the workspace is opened.
TEST_F(GridKeeps, AnElementFindsTheOutletOfAModuleThatSavesNothingElse) {
    TuModule* date = Main().AddEmptyRack()->Patches[0]->AddModule(701, 0, 0);
    ASSERT_NE(date, nullptr);
    ASSERT_TRUE(date->DontNeedSave);
    TuFader* month = date->findFaderByCaption("month");
    ASSERT_NE(month, nullptr);
    TuGridElement* e = Grid->AddElement(0, 1, 2);
    ASSERT_NE(e, nullptr);
    e->SetTargetObject(month);
    SaveAndReopen();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Grid->ElementsList.size(), 1u);
    TuModule* back = Main().Racks()[0]->Patches[0]->findModuleByIndex(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Grid->ElementsList[0]->Target(), back->findFaderByCaption("month"));
}

// The saved form of a line header without its identity, which every header
// has of its own.
std::string HeaderState(TuLineHeader& AHeader) {
    TuMemIniFile ini("");
    AHeader.SaveData(ini, "H");
    std::string out = "height=" + std::to_string(AHeader.GetHeight()) + "\n";
    for (const std::string& line : SplitLines(ini.Items().Text()))
        if (line.rfind("UID=", 0) != 0 && line.rfind("PRESETUID=", 0) != 0) out += line + "\n";
    return out;
}

// A cleared grid's lines are new lines: none keeps the caption, the switch,
// the folded height or the height to unfold to that a loaded file gave it.
// The clear keeps the first two header objects and makes the others anew:
// the kept two are as new as the others.
TEST_F(GridKeeps, EveryLineOfAClearedGridIsANewLine) {
    TuGridPanel* fresh = MakeGrid();
    std::vector<std::string> want;
    for (TuLineHeader* h : fresh->LineHeaders)
        want.push_back(HeaderState(*h));
    fresh->Free();
    TuMemIniFile ini("");
    Grid->SaveData(ini, "GR");
    for (size_t i = 0; i < Grid->LineHeaders.size(); ++i) {
        const std::string se = "GRHEADER-" + std::to_string(i) + "SE";
        ini.WriteString(se, "caption", "drums");
        ini.WriteString(se, "active", "0");
        ini.WriteString(se, "memo line height", "70");
        ini.WriteFloat("GR", "LINEHEIGHT" + std::to_string(i), TuLineHeader::ReducedLineHeight);
    }
    ASSERT_TRUE(Grid->LoadGridRecord(ini, "GR"));
    ASSERT_EQ(Grid->LineHeaders.size(), want.size());
    for (TuLineHeader* h : Grid->LineHeaders)
        ASSERT_NE(HeaderState(*h), want[0]) << "the file reached line " << h->LineNumber;
    Grid->Clear(true, true);
    ASSERT_EQ(Grid->LineHeaders.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        TuLineHeader& h = *Grid->LineHeaders[i];
        EXPECT_EQ(HeaderState(h), want[i]) << "line " << i;
        EXPECT_EQ(h.GetCaption(), std::to_string(i + 1)) << "line " << i;
    }
}

} // namespace
} // namespace tarvo::test
