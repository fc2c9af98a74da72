// A grid element on a control's recorded curve: the element's cursor plays
// the curve while the element plays; after it the recorder is off and out
// of the grid. (Apart from the other grid tests: the recorder's duration
// units and the synchro's cannot share a translation unit.)
#include <gtest/gtest.h>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uCurveRecord.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "tests/app/GridTestSupport.h"

namespace tarvo::test {
namespace {

class GridCurveRecordTest : public GridDocumentTest {
  protected:
    void SetUp() override {
        GridDocumentTest::SetUp();
        if (HasFatalFailure()) return;
        // Three sections of 128 ms (48 blocks each), one after the other.
        Grid->SetNbSections(3);
        for (TuGridSection* s : Grid->Sections) {
            s->DurationFormat = 2;
            s->SetDuration(128);
            s->LoopMode = glmNext;
        }
    }
};

TEST_F(GridCurveRecordTest, ARecordedCurveFollowsItsElement) {
    TuFader* f = TuFader::CreateFloatSlider(Main().AddEmptyRack(), "f", 0, 0, "", "%.3f");
    f->CallBackID = -1;
    f->CanRecord = LongBoolTrue;
    f->CreateRecordCurvePanel();
    TuCurveRecord* rec = f->RecordCurve;
    ASSERT_NE(rec, nullptr);
    rec->Curves.push_back({"x", {{0, 0}, {1, 1}}, 0, 0, false});
    TuGridElement* e = Grid->AddElement(0, 1, 1);
    e->SetTargetObject(rec);
    EXPECT_EQ(GridTargetKindOf(rec), gtkCurveRecord);
    Grid->OnOffSwitch->SetValueNoCallBack(1);
    Grid->RequestGotoSection(0, true);
    Play(48 + 24); // half-way through section 1
    EXPECT_TRUE(rec->GetEnabled());
    EXPECT_TRUE(rec->GetIsInGrid());
    rec->process();
    EXPECT_NEAR(f->EVT->GetValue(), 0.5, 0.03);
    Play(24 + 3);
    EXPECT_FALSE(rec->GetEnabled());
    EXPECT_FALSE(rec->GetIsInGrid());
}

} // namespace
} // namespace tarvo::test
