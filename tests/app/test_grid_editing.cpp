// The grid's structure edits on a table of grids (element positions before
// and after, then undo and redo), the selection and clipboard operations,
// what they refuse, and edits made while another thread plays the grid; the
// grid control modules driving the grid from a patch on another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

#include "app/grid/pgGridModules.h"
#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/files/uFiles.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleIds.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uDurationUnits.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/audio/AudioTestSupport.h"

namespace tarvo::test {
namespace {

// An element as the tests see it: caption, line, start, duration.
using TEl = std::tuple<std::string, int32_t, double, double>;

// Gives each test a grid of five sections and five lines with nothing playing, hooked into the
// document as its grid. Positions and durations of elements are counted in sections, not in time:
// start 1.5 is the middle of section 1. With the format set here, one section of 128 ms is 6144
// samples, or 48 blocks of 128.
class GridEditTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        if (HasFatalFailure()) return;
        // Comes before the format is changed below, so what is kept is the format from before the
        // test.
        testing::KeepEngineFormat(Kept);
        SetEngineFormat(48000.0, 128);
        Synchro = new TuSynchroPanel(nullptr, 0, 0, 300, 65);
        Grid = new TuGridPanel(nullptr, &Main(), false, 0, 0, 1100, 200);
        Grid->SetSynchro(Synchro);
        Grid->MainIsOn = [] { return true; };
        // Document-side code, such as the control modules tested further down, reaches the grid
        // through this pointer. TearDown sets it back to null before the grid is freed.
        Main().GridPanel = Grid;
        Grid->SetNbSections(5);
        Grid->SetNbLines(5);
        for (TuGridSection* s : Grid->Sections) {
            s->DurationFormat = duMs;
            s->SetDuration(128);
        }
        // The selection is a shared list of plain pointers that outlives the fixture. It is
        // emptied here and again in TearDown, so no test starts with, or leaves behind, elements
        // of another test's grid.
        CurrentSelectedControl().clear();
    }
    void TearDown() override {
        CurrentSelectedControl().clear();
        Main().GridPanel = nullptr;
        // gtest runs TearDown even when SetUp stopped on a fatal failure, in which case both
        // pointers are still null. The grid goes first because it was given the synchro and may
        // not outlive it.
        if (Grid) Grid->Free();
        if (Synchro) Synchro->Free();
        DocumentTest::TearDown();
    }
    // The caption is the element's identity in these tests: Find, Select and the expected tables
    // go by it. The element has no target, so the structure edits are tested without any module or
    // audio file behind it.
    TuGridElement* Add(const TEl& AEl) {
        const auto& [caption, line, start, duration] = AEl;
        TuGridElement* e = Grid->AddElement(line, start, duration);
        e->SetAbstract(caption, "");
        return e;
    }
    // Gives the first match in list order, or null. After a paste or a duplicate several elements
    // share a caption, so a test that needs one particular copy has to make sure the others are
    // gone, as the cut in the paste test does.
    TuGridElement* Find(const std::string& ACaption) const {
        for (TuGridElement* e : Grid->ElementsList)
            if (e->FAbstractCaption == ACaption) return e;
        return nullptr;
    }
    // The grid's elements, sorted, with positions rounded off float noise.
    std::vector<TEl> Elements() const {
        std::vector<TEl> r;
        auto round = [](double v) { return std::nearbyint(v * 1e6) / 1e6; };
        for (const TuGridElement* e : Grid->ElementsList)
            r.emplace_back(e->FAbstractCaption, e->FLine, round(e->FStartSection), round(e->FDuration));
        // Tuples sort by caption, then line, start and duration. The comparison therefore does not
        // depend on the order of ElementsList, which an edit, an undo or a redo may change, and
        // two copies with one caption still have a fixed order.
        std::sort(r.begin(), r.end());
        return r;
    }
    // Section captions in order.
    std::vector<std::string> Captions() const {
        std::vector<std::string> r;
        for (const TuGridSection* s : Grid->Sections)
            r.push_back(s->SectionCaption());
        return r;
    }
    // Replaces the selection instead of adding to it. Each caption has to exist in the grid,
    // because the result of Find is pushed without a null check.
    void Select(const std::vector<std::string>& ACaptions) {
        CurrentSelectedControl().clear();
        for (const std::string& c : ACaptions)
            CurrentSelectedControl().push_back(Find(c));
    }
    // Checks what the structure edits must keep in step: the number stored in a section or line
    // header equals its index, the grid's counts equal the sizes of its vectors, and no element
    // lies on a line, or starts in a section, past the end.
    void ExpectConsistent() const {
        for (size_t i = 0; i < Grid->Sections.size(); ++i)
            EXPECT_EQ(Grid->Sections[i]->SectionNumber, int32_t(i));
        EXPECT_EQ(Grid->NbSections(), int32_t(Grid->Sections.size()));
        for (size_t i = 0; i < Grid->LineHeaders.size(); ++i)
            EXPECT_EQ(Grid->LineHeaders[i]->LineNumber, int32_t(i));
        EXPECT_EQ(Grid->NbLines(), int32_t(Grid->LineHeaders.size()));
        for (const TuGridElement* e : Grid->ElementsList) {
            EXPECT_LT(e->FLine, Grid->NbLines());
            EXPECT_LT(e->FStartSection, Grid->NbSections());
        }
    }

    TuSynchroPanel* Synchro = nullptr;
    TuGridPanel* Grid = nullptr;
};

// One row of the table: the elements to place, one edit, and what the grid must hold after it.
// After may be written in any order since the test sorts it, but its values have to be exact to
// six decimals.
struct TEditCase {
    // Becomes the suffix of the gtest name, so it must be unique in the table and hold no spaces
    // or punctuation.
    const char* Name;
    std::vector<TEl> Before;
    // Takes the grid as an argument because the table is built before any fixture exists; each
    // test passes the grid its own SetUp made.
    std::function<void(TuGridPanel*)> Edit;
    std::vector<TEl> After;
    // Counts expected right after the edit. A row that leaves the structure's size alone repeats
    // the fixture's 5 and 5.
    int32_t Sections, Lines;
};

class GridEdits : public GridEditTest, public ::testing::WithParamInterface<TEditCase> {};

TEST_P(GridEdits, ElementsFollowTheEditAndUndoRedoIt) {
    const TEditCase& c = GetParam();
    // Distinct captions s0 to s4 make the order of the sections visible, so an undo that restored
    // the elements but not the sections would be noticed.
    for (size_t i = 0; i < Grid->Sections.size(); ++i)
        Grid->Sections[i]->SetCaption("s" + std::to_string(i));
    for (const TEl& e : c.Before)
        Add(e);
    // Read back from the grid instead of taken from c.Before, so that it is sorted and rounded
    // like the lists it is compared with later.
    const std::vector<TEl> before = Elements();
    const std::vector<std::string> captions = Captions();
    c.Edit(Grid);
    std::vector<TEl> after = c.After;
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Elements(), after);
    EXPECT_EQ(Grid->NbSections(), c.Sections);
    EXPECT_EQ(Grid->NbLines(), c.Lines);
    ExpectConsistent();
    // Not compared with a table value: it records the section order the edit gave, for the check
    // after the redo.
    const std::vector<std::string> editedCaptions = Captions();

    // One Undo has to take back the whole edit, elements and sections together, and one Redo has
    // to bring it all back. An edit that left two undo points would fail here.
    Grid->Undo();
    EXPECT_EQ(Elements(), before);
    EXPECT_EQ(Captions(), captions);
    Grid->Redo();
    EXPECT_EQ(Elements(), after);
    EXPECT_EQ(Captions(), editedCaptions);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GridEdits,
    ::testing::Values(
        // Spanning elements grow, later ones move; an element that ends in
        // the section after the new one keeps that part after it.
        TEditCase{"InsertSection",
                  {{"span", 0, 0.5, 3}, {"at", 1, 2, 1}, {"ends", 2, 1.5, 1}, {"before", 3, 0, 1}},
                  [](TuGridPanel* g) { g->InsertSection(2, true); },
                  {{"span", 0, 0.5, 4}, {"at", 1, 3, 1}, {"ends", 2, 1.5, 2}, {"before", 3, 0, 1}},
                  6,
                  5},
        TEditCase{"DeleteSection",
                  {{"span", 0, 0.5, 3},
                   {"inside", 1, 2.2, 0.5},
                   {"ends", 2, 1.5, 1},
                   {"starts", 3, 2.5, 2},
                   {"after", 4, 3, 1}},
                  [](TuGridPanel* g) { g->DeleteSection(2, true, true); },
                  {{"span", 0, 0.5, 2}, {"ends", 2, 1.5, 0.5}, {"starts", 3, 2, 1.5}, {"after", 4, 2, 1}},
                  4,
                  5},
        // Section 0 lands at index 2 with the element that starts in it;
        // elements passing through are not carried.
        TEditCase{"MoveSectionLater",
                  {{"in", 0, 0.25, 0.5}, {"next", 1, 1, 1}, {"far", 2, 4, 1}},
                  [](TuGridPanel* g) { g->MoveSection(0, 3); },
                  {{"in", 0, 2.25, 0.5}, {"next", 1, 0, 1}, {"far", 2, 4, 1}},
                  5,
                  5},
        TEditCase{"MoveSectionEarlier",
                  {{"in", 0, 3.5, 0.25}, {"first", 1, 0, 1}, {"third", 2, 2, 1}},
                  [](TuGridPanel* g) { g->MoveSection(3, 1); },
                  {{"in", 0, 1.5, 0.25}, {"first", 1, 0, 1}, {"third", 2, 3, 1}},
                  5,
                  5},
        // The copy holds what lay in the section: wholly inside, or the part of
        // an element that ended in it.
        TEditCase{"DuplicateSection",
                  {{"inside", 0, 1.2, 0.5}, {"ends", 1, 0.5, 1}, {"later", 2, 2, 1}, {"span", 3, 0.5, 2}},
                  [](TuGridPanel* g) { g->DuplicateSection(1, true); },
                  {{"inside", 0, 1.2, 0.5},
                   {"inside", 0, 2.2, 0.5},
                   {"ends", 1, 0.5, 1},
                   {"ends", 1, 2, 0.5},
                   {"later", 2, 3, 1},
                   {"span", 3, 0.5, 3}},
                  6,
                  5},
        TEditCase{"DuplicateLastSection",
                  {{"last", 0, 4.25, 0.5}},
                  [](TuGridPanel* g) { g->DuplicateSection(4, true); },
                  {{"last", 0, 4.25, 0.5}, {"last", 0, 5.25, 0.5}},
                  6,
                  5},
        TEditCase{"InsertLine",
                  {{"a", 0, 0, 1}, {"b", 1, 1, 1}, {"c", 3, 2, 1}},
                  [](TuGridPanel* g) { g->InsertLine(1); },
                  {{"a", 0, 0, 1}, {"b", 2, 1, 1}, {"c", 4, 2, 1}},
                  5,
                  6},
        TEditCase{"MoveLineDown",
                  {{"a", 0, 0, 1}, {"b", 1, 0, 1}, {"c", 2, 0, 1}, {"d", 3, 0, 1}},
                  [](TuGridPanel* g) { g->MoveLine(0, 2); },
                  {{"a", 2, 0, 1}, {"b", 0, 0, 1}, {"c", 1, 0, 1}, {"d", 3, 0, 1}},
                  5,
                  5},
        TEditCase{"MoveLineUp",
                  {{"a", 0, 0, 1}, {"b", 1, 0, 1}, {"c", 2, 0, 1}, {"d", 3, 0, 1}},
                  [](TuGridPanel* g) { g->MoveLine(3, 1); },
                  {{"a", 0, 0, 1}, {"b", 2, 0, 1}, {"c", 3, 0, 1}, {"d", 1, 0, 1}},
                  5,
                  5},
        TEditCase{"DeleteLine",
                  {{"a", 0, 0, 1}, {"b", 1, 0, 1}, {"b2", 1, 2, 1}, {"c", 2, 1, 1}},
                  [](TuGridPanel* g) { g->DeleteLine(1, true, true); },
                  {{"a", 0, 0, 1}, {"c", 1, 1, 1}},
                  5,
                  4}),
    [](const ::testing::TestParamInfo<TEditCase>& i) { return std::string(i.param.Name); });

TEST_F(GridEditTest, MovedSectionsKeepTheirSettings) {
    Grid->Section(0)->SetCaption("intro");
    Grid->Section(0)->SetDuration(300);
    // The cursor is moved under the grid's lock, as playing would, and away from section 0;
    // otherwise the check that the move resets it to 0 would prove nothing.
    CallLocked(Grid->GridLocker, Grid, [&] { Grid->ProcessGotoSection(3, true); });
    Grid->GlobalSpeed->SetValueNoCallBack(2);
    Grid->MoveSection(0, 3);
    // The cursor starts again at section 0; the grid's speed stays.
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, 0);
    EXPECT_FLOAT_EQ(Grid->GlobalSpeed->EVT->GetValue(), 2);
    EXPECT_EQ(Captions()[2], "intro");
    EXPECT_FLOAT_EQ(Grid->Section(2)->Duration(), 300);
    // Onto itself or onto the slot right after it: nothing, no undo point.
    for (int32_t to : {2, 3})
        Grid->MoveSection(2, to);
    EXPECT_EQ(Captions()[2], "intro");
    // A single undo has to bring "intro" back to index 0. Had either of the two moves above left
    // an undo point, this call would be spent on it and "intro" would still be at index 2.
    Grid->Undo();
    EXPECT_EQ(Captions()[0], "intro");
}

TEST_F(GridEditTest, RefusedAndImpossibleDeletesChangeNothing) {
    Add({"a", 1, 2, 1});
    bool asked = false;
    DocumentServices().Confirm = [&](const std::string& t) {
        asked = true;
        EXPECT_NE(t.find(" 2 ?"), std::string::npos) << t;
        return false;
    };
    EXPECT_FALSE(Grid->DeleteSection(2, false, true));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(Grid->DeleteLine(1, false, true));
    EXPECT_EQ(Grid->NbSections(), 5);
    EXPECT_EQ(Grid->NbLines(), 5);
    EXPECT_EQ(Elements(), (std::vector<TEl>{{"a", 1, 2, 1}}));
    // An empty section goes without a question.
    asked = false;
    EXPECT_TRUE(Grid->DeleteSection(0, false, true));
    EXPECT_FALSE(asked);
    // The element has not changed section; its start drops from 2 to 1 because section 0 before it
    // is gone.
    EXPECT_EQ(Elements(), (std::vector<TEl>{{"a", 1, 1, 1}}));

    // The last remaining section cannot be deleted, even when the second argument is true and no
    // question is asked.
    Grid->SetNbSections(1);
    EXPECT_FALSE(Grid->DeleteSection(0, true, true));
    EXPECT_EQ(Grid->NbSections(), 1);
}

TEST_F(GridEditTest, CommandsOfSectionsAndHeadersEditTheGridFromTheQueue) {
    Add({"a", 1, 2, 1});
    DocumentServices().Confirm = [](const std::string&) { return true; };
    Grid->Section(2)->CallBack(Grid->Section(2), MsgControl, TuGridSection::idSectionDelete, 0);
    // The section is still there until the queue runs: it asked from its own callback.
    EXPECT_EQ(Grid->NbSections(), 5);
    // Runs the delete that the callback posted. Done inside the callback, it would destroy the
    // section whose method is still executing. The element "a" filled exactly section 2, so it
    // disappears with it.
    MessagesHandler(qtMain)->ProcessPostedMsg();
    EXPECT_EQ(Grid->NbSections(), 4);
    EXPECT_TRUE(Grid->ElementsList.empty());
    // Inserting does not remove the header that asked for it, and the new count is there at once,
    // without running the queue. The delete below is followed by a queue run before its result is
    // read.
    Grid->LineHeader(0)->CallBack(Grid->LineHeader(0), MsgControl, TuLineHeader::idInsertLine, 0);
    EXPECT_EQ(Grid->NbLines(), 6);
    Grid->LineHeader(5)->CallBack(Grid->LineHeader(5), MsgControl, TuLineHeader::idDeleteLine, 0);
    MessagesHandler(qtMain)->ProcessPostedMsg();
    EXPECT_EQ(Grid->NbLines(), 5);
}

// A double click on a line's header folds the line to a strip and a second
// one gives it back the height it had; the lines below follow.
TEST_F(GridEditTest, ADoubleClickOnALineHeaderFoldsTheLineAndUnfoldsIt) {
    // The same header pointer is used through both double clicks, so folding has to resize the
    // existing header and not replace it.
    TuLineHeader* h = Grid->LineHeader(1);
    Grid->SetLineHeight(1, 55);
    const float below = Grid->LineHeader(2)->GetTop() - h->GetTop();
    const auto doubleClick = [&] {
        // The notification may leave its work in the main queue, so the queue is run before any
        // height is read.
        h->Notify(ncDblClick);
        MessagesHandler(qtMain)->ProcessPostedMsg();
    };
    doubleClick();
    EXPECT_FLOAT_EQ(h->GetHeight(), TuLineHeader::ReducedLineHeight);
    EXPECT_FLOAT_EQ(h->MemoLineHeight, 55);
    EXPECT_LT(Grid->LineHeader(2)->GetTop() - h->GetTop(), below) << "the next line moves up";
    doubleClick();
    EXPECT_FLOAT_EQ(h->GetHeight(), 55);
    EXPECT_FLOAT_EQ(Grid->LineHeader(2)->GetTop() - h->GetTop(), below);
}

TEST_F(GridEditTest, PastingTwicePlacesTheSecondGroupAfterTheFirst) {
    Add({"a", 0, 1, 0.5});
    Add({"b", 1, 1.25, 0.5});
    Add({"c", 2, 0, 1});
    Select({"a", "b"});
    ASSERT_TRUE(Grid->CopySelection());
    Grid->LatestClickedSectionPos = 3;
    Grid->PasteSelection();
    // The pasted elements become the selection and replace the two originals; were both kept, this
    // would be 4.
    EXPECT_EQ(Grid->SelectedGridElements().size(), 2u);
    Grid->PasteSelection();
    // The copied group reaches from 1 to 1.75, so it is 0.75 long. The first paste puts its start
    // at the clicked position 3, giving 3 and 3.25; the second begins where that one ended, 3 +
    // 0.75 = 3.75, giving 3.75 and 4. Lines and the 0.25 offset between the two elements are kept.
    EXPECT_EQ(Elements(), (std::vector<TEl>{{"a", 0, 1, 0.5},
                                            {"a", 0, 3, 0.5},
                                            {"a", 0, 3.75, 0.5},
                                            {"b", 1, 1.25, 0.5},
                                            {"b", 1, 3.25, 0.5},
                                            {"b", 1, 4, 0.5},
                                            {"c", 2, 0, 1}}));
    // Takes back the second paste as one step: seven elements become five, not six.
    Grid->Undo();
    EXPECT_EQ(Grid->ElementsList.size(), 5u);
    // Cut: copied, then gone from the grid.
    Select({"c"});
    Grid->CutSelection();
    EXPECT_EQ(Find("c"), nullptr);
    Grid->LatestClickedSectionPos = 2;
    Grid->PasteSelection();
    ASSERT_NE(Find("c"), nullptr);
    EXPECT_DOUBLE_EQ(Find("c")->FStartSection, 2);
}

TEST_F(GridEditTest, DuplicateAndSplitTheSelection) {
    Add({"dup", 0, 1, 1});
    Add({"split", 1, 1.5, 2});
    Add({"one", 2, 3.2, 0.5});
    Select({"dup"});
    Grid->DuplicateSelection();
    Grid->DuplicateSelection(); // the copy is selected: a third one follows it
    Select({"split", "one"});
    Grid->SplitSelection();
    // "split" covers 1.5 to 3.5 and is cut at the first section boundary inside it, which is 2,
    // giving 0.5 and 1.5. The boundary at 3 is left alone: one call makes one cut. "one" covers
    // 3.2 to 3.7, crosses no boundary and stays whole.
    EXPECT_EQ(Elements(), (std::vector<TEl>{{"dup", 0, 1, 1},
                                            {"dup", 0, 2, 1},
                                            {"dup", 0, 3, 1},
                                            {"one", 2, 3.2, 0.5},
                                            {"split", 1, 1.5, 0.5},
                                            {"split", 1, 2, 1.5}}));
    // Nothing selected, nothing done.
    CurrentSelectedControl().clear();
    Grid->DuplicateSelection();
    Grid->SplitSelection();
    EXPECT_FALSE(Grid->CopySelection());
    EXPECT_EQ(Grid->ElementsList.size(), 6u);
}

TEST_F(GridEditTest, WhatTheElementOperationsRefuse) {
    // Ends at 5, exactly the end of the five-section grid, so a copy placed after it would have to
    // start where there is no section.
    TuGridElement* last = Add({"last", 0, 4, 1});
    EXPECT_EQ(last->Duplicate(), nullptr); // past the last section
    EXPECT_EQ(last->Split(), nullptr);     // one section only
    ASSERT_TRUE(last->Copy(TuGridElement::ClipboardFile()));
    // Position 5 is one past the last section. The clipboard file was written successfully just
    // above, so it is the position that makes the paste give null. Below, the position is valid
    // and the missing file is the cause.
    Grid->LatestClickedSectionPos = 5;
    EXPECT_EQ(Grid->PasteSingleGridElement(TuGridElement::ClipboardFile()), nullptr);
    Grid->LatestClickedSectionPos = 1;
    EXPECT_EQ(Grid->PasteSingleGridElement(Dir + "/missing.tmp"), nullptr);
    // A locked element ignores Delete, which returns without removing it.
    last->Locked = 1;
    last->Delete();
    EXPECT_EQ(Grid->ElementsList.size(), 1u);
    // The clipboard files are private to this run, not shared names.
    for (const std::string& f : {TuGridElement::ClipboardFile(), TuGridPanel::ClipboardFile()}) {
        EXPECT_NE(f.find("/run-"), std::string::npos) << f;
        EXPECT_NE(uFileExtractName(f), "TuGridElement.tmp");
    }
}

TEST_F(GridEditTest, ASplitAudioElementGoesOnInItsFileWhereTheFirstPartEnds) {
    const std::string wav = Dir + "/long.wav";
    // 4 sections of 128 ms at 48 kHz.
    WriteFileBytes(wav, MakeWav16(4 * 6144, 1, 48000, [](int64_t, int32_t) { return 1000; }));
    TuGridElement* e = Grid->AddElement(0, 1.5, 2);
    ASSERT_TRUE(e->setAudioFile(wav));
    e->SetWaveStartPos(0);
    e->SetWaveEndPos(0.5);
    // Start and duration are stated again after the file is set, so the numbers below do not
    // depend on what loading did to them. RecalcSamplePos comes last because it derives sample
    // positions from these values, and the lock keeps the three steps together for anyone playing
    // the grid.
    CallLocked(Grid->GridLocker, Grid, [&] {
        e->SetStartSection(1.5);
        e->SetDuration(2);
        e->RecalcSamplePos();
    });
    // The file lasts four sections and the element plays its first half over two. The cut falls at
    // section 2, after half a section, so the first part ends at 0.5 / 4 = 0.125 of the file. The
    // second plays 0.125 to 0.5, which is 0.375 x 4 = 1.5 sections: the speed of the sound is
    // unchanged.
    TuGridElement* c = e->Split();
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(e->FDuration, 0.5);
    EXPECT_DOUBLE_EQ(c->FStartSection, 2);
    EXPECT_NEAR(c->FDuration, 1.5, 1e-9);
    // Half a section of a four-section file: an eighth of it.
    EXPECT_NEAR(e->FWaveEndPos, 0.125, 1e-6);
    EXPECT_DOUBLE_EQ(c->FWaveStartPos, e->FWaveEndPos);
    EXPECT_DOUBLE_EQ(c->FWaveEndPos, 0.5);
    EXPECT_EQ(c->WaveFileName, e->WaveFileName);
}

TEST_F(GridEditTest, EditsWhileAnotherThreadPlaysTheGrid) {
    for (int32_t i = 0; i < 8; ++i)
        Add({"e" + std::to_string(i), i % 4, 0.5 * i, 0.75});
    Grid->OnOffSwitch->SetValueNoCallBack(1);
    Grid->RequestGotoSection(0, true);
    // These two are what the threads share besides the grid itself, hence atomic. The grid's own
    // data relies on the locking inside ProcessGrid and the edit methods.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread player([&] {
        while (!stop) {
            Grid->ProcessGrid();
            ++blocks;
        }
    });
    // Each round adds and removes one section and one line, so the counts end at 5. The inserted
    // line is moved from 0 to 3 and deleted there. Sections differ: moving section 0 to slot 2
    // lands it at index 1, behind the inserted one, and that moved section is the one deleted.
    // Elements may thus vanish, which is why their list is not compared.
    for (int32_t round = 0; round < 20; ++round) {
        Grid->InsertSection(1, false);
        Grid->InsertLine(0);
        Grid->MoveLine(0, 3);
        Grid->MoveSection(0, 2);
        Grid->DeleteSection(1, true, false);
        Grid->DeleteLine(3, true, false);
    }
    // The edits could finish before the player thread has run at all. Waiting for 100 blocks in
    // total makes sure it did play.
    while (blocks < 100)
        std::this_thread::yield();
    stop = true;
    // Joined before the checks, which walk the grid's lists without taking a lock.
    player.join();
    ExpectConsistent();
    EXPECT_EQ(Grid->NbSections(), 5);
    EXPECT_EQ(Grid->NbLines(), 5);
}

// ---- Grid control modules ----

class GridModulesTest : public GridEditTest {
  protected:
    // The terminal of M captioned ACaption.
    static TuFader* Term(TuModule* M, const std::string& ACaption) {
        // The cast passes over terminals whose control is not a fader or is null. Null comes back
        // when no caption matches exactly, so a caller needs a caption the module really has.
        for (int32_t i = 0; i < M->LengthTabFaders; ++i)
            if (auto* f = dynamic_cast<TuFader*>(M->TabFader(i).Control); f && f->GetCaption() == ACaption)
                return f;
        return nullptr;
    }
    // The value reaches the terminal as a wire brings it, on the patch's own
    // thread; the module hears of it from the main queue.
    static void SetFromPatchThread(TuFader* F, float V) {
        // The value is set on a thread that is not the main one, so the module's reaction is
        // posted instead of run directly. The join comes before the queue is run; otherwise the
        // queue could be emptied before the message is in it.
        std::thread t([F, V] {
            TEVT ev(nullptr, 1);
            ev.setLen(1);
            ev.Pvalue[0] = V;
            F->SetEVTValue(&ev);
        });
        t.join();
        MessagesHandler(qtMain)->ProcessPostedMsg();
    }
    // Advances the workspace grid by blocks of 128 samples. It does not run modules outside the
    // grid; a test that wants their outlets refreshed calls Process on them itself.
    void Play(int32_t ABlocks) {
        for (int32_t i = 0; i < ABlocks; ++i)
            Grid->ProcessGrid();
    }
    // The captions of M's terminals, in order.
    static std::vector<std::string> Captions(TuModule* M) {
        // Having the same name, this hides the fixture's Captions() for section captions inside
        // the module tests.
        std::vector<std::string> c;
        for (int32_t i = 0; i < M->LengthTabFaders; ++i)
            if (M->TabFader(i).Control) c.push_back(M->TabFader(i).Control->GetCaption());
        return c;
    }
    // The field a settings line of M edits.
    static std::string& Str(TuModule* M, const std::string& AName) {
        // A line that is missing, or that edits no string, reads as empty instead of crashing the
        // test. Write only through a line the module has, as the caption edits below do.
        static std::string none;
        PTSettingsType l = M->GetSetting(AName);
        return l && l->PValString ? *l->PValString : none;
    }
    static int32_t Int(TuModule* M, const std::string& AName) {
        PTSettingsType l = M->GetSetting(AName);
        // -99 stands for a line that is missing or edits no integer; it cannot be mistaken for the
        // section indexes the tests expect.
        return l && l->PValInteger ? *l->PValInteger : -99;
    }
};

TEST_F(GridModulesTest, MainGridSettingsDriveTheWorkspaceGrid) {
    TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(341, 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Captions(m),
              (std::vector<std::string>{"on-off", "restart from top", "replay current", "previous", "next",
                                        "goto last", "continue", "elapsed time", "remaining time", "sections",
                                        "speed", "goto section"}));
    SetFromPatchThread(Term(m, "on-off"), 1);
    EXPECT_TRUE(Grid->OnOffIsOn());
    Grid->RequestGotoSection(0, true);
    Play(2);
    ASSERT_EQ(Grid->cursor.CurrentSectionNum, 0);

    struct TStep {
        const char* Terminal;
        float Value;
        int32_t Section; // after the next blocks
    };
    // The steps run in this order and each starts from the section the one before reached: 0 to 1,
    // to the last (4), back to 3, jump to 1, stay at 1, back to 0. A negative "goto section" is no
    // jump.
    for (const TStep& st : std::vector<TStep>{{"next", 1, 1},
                                              {"goto last", 1, 4},
                                              {"previous", 1, 3},
                                              {"goto section", 1, 1},
                                              {"goto section", -1, 1},
                                              {"restart from top", 1, 0}}) {
        SetFromPatchThread(Term(m, st.Terminal), st.Value);
        Play(2);
        EXPECT_EQ(Grid->cursor.CurrentSectionNum, st.Section) << st.Terminal << " " << st.Value;
        // A button returns to 0 as a pulse would.
        if (st.Value > 0 && std::string(st.Terminal) != "goto section")
            SetFromPatchThread(Term(m, st.Terminal), 0);
    }
    // The section already playing is not restarted by a jump to it.
    SetFromPatchThread(Term(m, "goto section"), 2);
    Play(10);
    // After ten blocks the cursor is well inside section 2. The -1 below makes the second 2 a
    // change of value and not a repeat, and the position must still grow; a restart would put it
    // back to one block's worth.
    const double pos = Grid->Section(2)->CursorPos;
    EXPECT_GT(pos, 0);
    SetFromPatchThread(Term(m, "goto section"), -1);
    SetFromPatchThread(Term(m, "goto section"), 2);
    Play(1);
    EXPECT_GT(Grid->Section(2)->CursorPos, pos);

    SetFromPatchThread(Term(m, "speed"), 2.5f);
    EXPECT_FLOAT_EQ(Grid->GlobalSpeed->EVT->GetValue(), 2.5f);
    // The grid's own switch shows on the outlet.
    Grid->SetOnOff(false);
    // The outlet is refreshed when the module runs, so the switch's new state is read after a
    // Process.
    m->Process();
    EXPECT_FLOAT_EQ(Term(m, "on-off")->EVT->GetValue(), 0);
}

TEST_F(GridModulesTest, MainGridSettingsShowTheSectionTimesAndList) {
    for (TuGridSection* s : Grid->Sections) {
        s->DurationFormat = duSeconds;
        s->SetDuration(10);
    }
    Grid->Section(1)->SetCaption("verse");
    TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(341, 0, 0);
    ASSERT_NE(m, nullptr);
    auto* sections = dynamic_cast<TuListBox*>(Term(m, "sections"));
    ASSERT_NE(sections, nullptr);
    // Brings the list up to date before counting it: Process sees that the sections have changed,
    // and the queue is run for whatever it posted. Calling Count alone could give the old items.
    auto items = [&] {
        m->Process();
        MessagesHandler(qtMain)->ProcessPostedMsg();
        return sections->Count();
    };
    EXPECT_EQ(items(), 5);
    EXPECT_EQ(sections->Items()[1], "1 verse");
    Grid->OnOffSwitch->SetValueNoCallBack(1);
    Grid->RequestGotoSection(1, true);
    // 2.5 s into a 10 s section: whole seconds shown.
    Play(int32_t(2.5 * 48000 / 128));
    // 2.5 s is 937.5 blocks, cut to 937, or about 2.499 s. Elapsed shows 02 and the remaining
    // 7.501 s shows 07: both are cut to whole seconds, so they need not add up to 10.
    m->Process();
    EXPECT_EQ(Term(m, "elapsed time")->EVT->GetText(), "02s ");
    EXPECT_EQ(Term(m, "remaining time")->EVT->GetText(), "07s ");
    EXPECT_EQ(sections->getItemIndex(), 1);
    // An item chosen on the inlet plays that section from its start.
    SetFromPatchThread(sections, 3);
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 3);
    // Exactly one block past the section's first sample: the jump took effect at the start of that
    // block and not part-way through or one block late.
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(3)->PosStartSample + 128);
    m->Process();
    EXPECT_EQ(Term(m, "elapsed time")->EVT->GetText(), "00s ");
    EXPECT_EQ(sections->getItemIndex(), 3);
    // A renamed section and a new one reach the items.
    Grid->Section(4)->SetCaption("end");
    Grid->AddSection();
    EXPECT_EQ(items(), 6);
    EXPECT_EQ(sections->Items()[4], "4 end");
}

// A grid module plays a grid of its own behind the same terminals, as its
// patch runs it or as an outer grid element plays it; the grid is saved
// with the module.
TEST_F(GridModulesTest, AGridModulePlaysAGridOfItsOwn) {
    TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(779, 0, 0);
    ASSERT_NE(m, nullptr);
    TuGridPanel* own = OwnGridOf(m);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, Grid);
    EXPECT_EQ(Captions(m),
              (std::vector<std::string>{"show hide grid", "show grid", "hide grid", "caption", "color",
                                        "on-off", "restart from top", "replay current", "previous", "next",
                                        "goto last", "continue", "elapsed time", "remaining time", "sections",
                                        "speed", "goto section", "bitmap in", "bitmap out"}));
    EXPECT_TRUE(own->StandAloneGrid);
    EXPECT_TRUE(own->OnOffIsOn()) << "a grid of its own is on from the start";
    m->CreateSettingsIfNeeded();
    EXPECT_NE(m->GetSetting("number of lines"), nullptr) << "the grid's settings are the module's";
    EXPECT_EQ(m->GetSetting("wkp name"), nullptr) << "it opens no other workspace";
    EXPECT_NE(m->GetSetting("show when active"), nullptr);
    for (TuGridSection* s : own->Sections) {
        s->DurationFormat = duMs;
        s->SetDuration(128);
    }
    // Started by hand because here the module is run by direct calls to Process, not by an engine
    // or an outer element.
    m->StartAudioEngine();
    for (int i = 0; i < 10; ++i)
        m->Process();
    EXPECT_EQ(own->cursor.CurrentSectionNum, 0);
    // Each Process of the module plays one block of its own grid, so ten calls give 1280 samples.
    EXPECT_EQ(own->cursor.GlobalSamplePos, 10 * 128);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, 0) << "the workspace's grid is not the module's";
    SetFromPatchThread(Term(m, "goto section"), 2);
    m->Process();
    EXPECT_EQ(own->cursor.CurrentSectionNum, 2);
    // The workspace grid has never been played in this test, so it has no current section, shown
    // as -1. The jump sent to the module must not reach it.
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, -1);

    // Saved with the module and read back with it.
    own->Section(1)->SetCaption("bridge");
    own->AddElement(1, 0.5, 1)->SetAbstract("cue", "stage");
    const std::string file = Dir + "/gridmodule.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    // The module is searched for again after the open instead of being used through m or own,
    // which belong to the document as it was before. Modules for which OwnGridOf gives null are
    // passed over.
    TuModule* again = nullptr;
    for (TuRack* r : Main().Racks())
        for (TuPatch* p : r->Patches)
            for (int32_t i = 0; i < p->TabModulesLength(); ++i)
                if (OwnGridOf(p->findModuleByIndex(i))) again = p->findModuleByIndex(i);
    ASSERT_NE(again, nullptr);
    TuGridPanel* read = OwnGridOf(again);
    EXPECT_EQ(read->Section(1)->SectionCaption(), "bridge");
    EXPECT_EQ(read->ElementsList.size(), 1u);

    // As an outer element's target: it starts from the top and plays in the outer block.
    TuGridElement* e = Grid->AddElement(0, 0, 1);
    ASSERT_TRUE(e->SetModule(779));
    TuGridPanel* inner = OwnGridOf(static_cast<TuModule*>(e->Target()));
    ASSERT_NE(inner, nullptr);
    // Its colour goes to its grid's line headers, new ones too, and to the outer element.
    auto* target = static_cast<TuModule*>(e->Target());
    constexpr TAlphaColor teal = 0xFF208080u;
    // Setting the value on the terminal is not enough here: the module's callback is then called
    // directly, as for the caption further down, and that is what passes the colour on.
    Term(target, "color")->EVT->SetColorValue(teal);
    target->CallBack(Term(target, "color"), MsgControl, 0x9812AD, 0);
    EXPECT_EQ(inner->LineHeader(0)->globalColor, teal);
    // A header made after the colour was set has to take it too, so the grid must remember the
    // colour and not just paint the headers it had.
    inner->SetNbLines(inner->NbLines() + 1);
    EXPECT_EQ(inner->LineHeader(inner->NbLines() - 1)->globalColor, teal);
    EXPECT_EQ(e->globalColor, teal);
    // The caption inlet names its grid.
    Term(target, "caption")->EVT->SetText("lights cues");
    target->CallBack(Term(target, "caption"), MsgControl, idCaptionInletChanged, 0);
    EXPECT_EQ(inner->GetCaption(), "lights cues");
    Grid->OnOffSwitch->SetValueNoCallBack(1);
    Grid->RequestGotoSection(0, true);
    // Plays the outer grid alone. The inner cursor can move only because the outer element runs
    // its target module.
    Play(3);
    EXPECT_EQ(inner->cursor.CurrentSectionNum, 0);
    EXPECT_GT(inner->cursor.GlobalSamplePos, 0);
}

// The elements of a grid module's grid take the fade of the outer element
// that plays the module.
TEST_F(GridModulesTest, AGridModulesElementsFollowTheOuterElementsFade) {
    TuGridElement* outer = Grid->AddElement(0, 0, 2);
    ASSERT_TRUE(outer->SetModule(779));
    outer->FadeInDurationFormat = 2; // ms
    outer->FadeInDuration = 100;
    // The fade fields were written directly, so the sample positions derived from them have to be
    // recalculated before playing.
    outer->RecalcSamplePos();
    TuGridPanel* own = OwnGridOf(static_cast<TuModule*>(outer->Target()));
    ASSERT_NE(own, nullptr);
    TuGridElement* inner = own->AddElement(0, 0, 1);
    inner->SetAbstract("cue", "");
    Grid->OnOffSwitch->SetValueNoCallBack(1);
    Grid->RequestGotoSection(0, true);
    // Ten blocks are 1280 samples, about 27 ms of a 100 ms fade. The coefficient is therefore
    // strictly between 0 and 1, where inheriting it can be told from a default at either end.
    Play(10);
    ASSERT_EQ(outer->GridFadeState, 1);
    EXPECT_GT(outer->GridFadeCoeff, 0);
    EXPECT_LT(outer->GridFadeCoeff, 1);
    // No fade was set on the inner element, so an equal coefficient has to come from the outer
    // one.
    EXPECT_FLOAT_EQ(inner->GridFadeCoeff, outer->GridFadeCoeff);
}

TEST_F(GridModulesTest, SectionSettingsFollowThePlayedSectionAndEditIt) {
    Grid->Section(1)->SetCaption("verse");
    Grid->Section(1)->description = "dim lights";
    Grid->OnOffSwitch->SetValueNoCallBack(1);
    Grid->RequestGotoSection(1, true);
    Play(4);
    TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(345, 0, 0);
    ASSERT_NE(m, nullptr);
    auto* sm = m;
    // Runs the module off the main thread, as a patch would, and joins before the settings it
    // filled are read.
    std::thread([sm] { sm->Process(); }).join();
    m->CreateSettingsIfNeeded();
    EXPECT_EQ(Int(m, "index"), 1);
    EXPECT_EQ(Str(m, "caption"), "1 verse");
    // The number and the space are there even though section 2 has no caption.
    EXPECT_EQ(Str(m, "next caption"), "2 ");
    EXPECT_EQ(m->GetDescription(), "dim lights");
    EXPECT_GT(Term(m, "cursor pos")->EVT->GetValue(), 0);
    // An edited caption "number name" renames the section to the name.
    Str(m, "caption") = "1 chorus";
    // Writing the string changes just the module's field; this call applies it to the section. A
    // leading number is dropped, so "1 chorus" gives "chorus", while "bridge" below has no number
    // and is taken whole.
    m->EditSettingsCallBackProcModule();
    EXPECT_EQ(Grid->Section(1)->SectionCaption(), "chorus");
    Str(m, "caption") = "bridge";
    m->EditSettingsCallBackProcModule();
    EXPECT_EQ(Grid->Section(1)->SectionCaption(), "bridge");
    // The jump inlet moves the grid.
    SetFromPatchThread(Term(m, "goto section"), 3);
    Play(2);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 3);
    // The module follows the grid when it runs, so its index is 3 only after this call.
    m->Process();
    EXPECT_EQ(Int(m, "index"), 3);
}

TEST_F(GridModulesTest, TheActiveElementsListFiltersTheRunningElements) {
    // Elements captioned by their source line alone.
    for (const auto& [caption, line, start] : std::vector<std::tuple<std::string, int32_t, double>>{
             {"Drums - loop", 2, 0}, {"bass", 3, 0}, {"drums later", 1, 2}})
        Grid->AddElement(line, start, 1)->SetAbstract("", caption);
    TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(851, 0, 0);
    ASSERT_NE(m, nullptr);
    // "drums" matches two captions whatever their case, but "drums later" starts in section 2 and
    // is not running while section 0 plays. That leaves one element, so the filter and the running
    // state are both tested.
    Term(m, "name filter")->SetTextValue("drums");
    MessagesHandler(qtMain)->ProcessPostedMsg();
    Grid->OnOffSwitch->SetValueNoCallBack(1);
    Grid->RequestGotoSection(0, true);
    Play(3);
    // The list runs in its patch after the grid, on the rack's thread.
    std::thread([m] { m->Process(); }).join();
    // The matched name and the dash after it are left out and the rest is in capitals: "Drums -
    // loop" becomes "LOOP".
    EXPECT_EQ(Term(m, "captions list")->EVT->GetText(), "LOOP");
    ASSERT_EQ(Term(m, "lines number")->EVT->Flen, 1);
    // The element's line index counted from 0, not the caption on the line header, which would be
    // 3. The length is asserted first because index 0 exists only in a list that is not empty.
    EXPECT_FLOAT_EQ(Term(m, "lines number")->EVT->Pvalue[0], 2);
    EXPECT_EQ(Term(m, "fade coeffs")->EVT->Flen, 1);
    EXPECT_EQ(Term(m, "fade state")->EVT->Flen, 1);
    // Without a filter: every running element, in the order they ran.
    Term(m, "name filter")->SetTextValue("");
    MessagesHandler(qtMain)->ProcessPostedMsg();
    m->Process();
    // With no filter nothing is cut from the captions. The list is comma-separated, and the
    // caption that contains spaces is put in quotes.
    EXPECT_EQ(Term(m, "captions list")->EVT->GetText(), "\"DRUMS - LOOP\",BASS");
}

} // namespace
} // namespace tarvo::test
