// What a script does to its parameters: attributes (terminals, range,
// colours, lists, callbacks, module colour) and values (arrays past their
// length, texts, MIDI clamping, colour bits, bounds), bad indexes ignored.
#include <cstring>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "tests/modules/ScriptTestSupport.h"

namespace tarvo::testing {
namespace {

// Init runs the parameter calls and stores what it reads back in cells of its 'results' array; the
// first test compares those cells, then checks the attributes on the C++ controls. Param(n) and
// TabFader(n) follow the order of the CreateParam calls, so 'arr' is 0, 'results' 4 and 'fast' 7,
// and a call inserted between them shifts the checks. The second test has its own script, which
// walks an array through a raw pointer.
const char* const kAttributes = R"(
var a, t, f, m, r, l, lst, k: TParameter;
    mi: TMIDI;
    s: string;
procedure Init;
begin
  a := CreateParam('arr', ptArray);
  t := CreateParam('text', ptTextField);
  f := CreateParam('fader', ptDataFader);
  m := CreateParam('midi', ptMIDI);
  r := CreateParam('results', ptArray, pioOutput);
  l := CreateParam('led', ptLed);
  lst := CreateParam('list', ptListBox);
  k := CreateParam('fast', ptDataField);
  r.Length(12);
  a.Length(4);
  SetDataArrayValue(a, 10, 7.5);
  r.asArray(0, a.Length);
  r.asArray(1, GetDataArrayValue(a, 10));
  a.Length(11);
  r.asArray(2, GetDataArrayValue(a, 10));
  t.asString('hello');
  s := 'kept';
  s := f.asString;
  if s = '' then r.asArray(3, 1);
  mi.Channel := 300; mi.Msg := 144; mi.Data1 := 200; mi.Data2 := -5;
  m.Length(1);
  m.asMidi(0, mi);
  mi := m.asMidi(0);
  r.asArray(4, mi.Channel);
  r.asArray(5, mi.Data1);
  r.asArray(6, mi.Data2);
  f.Min(0.5);
  r.asArray(7, f.asFloat);
  a.asColor($3F800000);
  r.asArray(8, GetDataArrayValue(a, 0));
  r.asArray(9, GetDataArrayValue(99, 0) + 5);
  SetMin(99, 3);
  SetCaption(-1, 'none');
  SetLength(a, 100000000);
  r.asArray(10, a.Length);
  l.Color($FFFF0000);
  f.OffColor($FF00FF00);
  lst.ListBoxString('a,b,c');
  SetModuleColor($00FF0000);
  f.IsInput(false);
  k.FastCallBack(false);
  k.FastCallBack(true);
  t.IsOutput(false);
  r.Visible(false);
  f.SavedName('level');
end;
)";

TEST_F(ScriptTest, AttributesAndValuesOfParameters) {
    TpgScript* m = Script(kAttributes);
    ASSERT_TRUE(m && m->Compiled()) << (m ? m->LastCompileMessage() : "");
    ASSERT_EQ(m->ParamCount(), 8);
    const TEVT& r = *m->Param(4)->EVT;
    // Stops here if r.Length(12) did not take, since the loop below indexes Pvalue directly.
    ASSERT_EQ(r.Flen, 12);
    // Channel 300 is 256 + 44, so 44 remains; $3F800000 is the IEEE bit pattern of 1.0; cell 9
    // holds 0 + 5, which also shows that Init went on after the bad index. The 7.5 written to
    // index 10 at length 4 reads as 0 until Length(11) brings it in range.
    const struct {
        int Cell;
        float Value;
        const char* What;
    } results[] = {{0, 4, "writing past the length keeps the length"},
                   {1, 0, "past the length reads 0"},
                   {2, 7.5f, "the reserved cell once the length reaches it"},
                   {3, 1, "GetStringValue of a fader writes no result"},
                   {4, 44, "channel: its low byte"},
                   {5, 127, "Data1 clamped"},
                   {6, 0, "Data2 clamped"},
                   {7, 0.5f, "the minimum clamps the value"},
                   {8, 1.0f, "colour bits read as a float"},
                   {9, 5, "an unknown parameter reads 0"},
                   {10, 11, "a length past the quota is refused"}};
    for (const auto& c : results)
        EXPECT_EQ(r.Pvalue[c.Cell], c.Value) << c.What;
    EXPECT_EQ(m->Param(1)->EVT->GetText(), "hello");
    EXPECT_EQ(m->Param(1)->ValueText, "hello");
    EXPECT_EQ(dynamic_cast<TuSwitch*>(m->Param(5))->FOnColor, 0xFFFF0000u);
    EXPECT_NE(m->Param(2)->GetBackColor(), 0xFF00FF00u); // not a switch: no off colour
    auto* list = dynamic_cast<TuListBox*>(m->Param(6));
    EXPECT_EQ(list->GetCommaText(), "a,b,c");
    EXPECT_EQ(list->nbItemsDisplayCombo, 3);
    // The script passed $00FF0000, with a zero alpha byte; the module colour comes back opaque.
    EXPECT_EQ(m->GetBackColor(), 0xFFFF0000u);
    EXPECT_FALSE(m->TabFader(2).TerminalIn);
    EXPECT_EQ(m->Param(2)->CallBackID, -1);
    // Switched off and then on by the script: the last call decides.
    EXPECT_TRUE(bool(m->Param(7)->DirectCallBackProc));
    EXPECT_FALSE(m->TabFader(1).TerminalOut);
    EXPECT_EQ(m->TabFader(4).Location, IsInvisible);
    EXPECT_EQ(m->Param(2)->SavedName, "level");
    // SetCaption(-1, 'none') must not fall back to the first parameter.
    EXPECT_EQ(m->Param(0)->GetCaption(), "arr");
}

// Each inc moves the pointer by one float, so the loop writes 0, 2 and 4 and leaves it one past
// the end. The write of 9 there raises an exception inside the script, whose handler sets 'r' to 1
// as the sign read from C++.
TEST_F(ScriptTest, PointersReachTheValuesAndNothingPastTheirLength) {
    TpgScript* m = Script(R"(
var a, r: TParameter;
procedure Init;
var p: pfloat; i: integer;
begin
  a := CreateParam('arr', ptArray);
  r := CreateParam('r', ptDataField);
  a.Length(3);
  p := a.asPointer;
  for i := 0 to 2 do begin p^ := i * 2; inc(p); end;
  try
    p^ := 9;
  except
    r.asFloat(1);
  end;
end;
)");
    ASSERT_TRUE(m && m->Compiled());
    const TEVT& a = *m->Param(0)->EVT;
    ASSERT_EQ(a.Flen, 3);
    EXPECT_EQ(a.Pvalue[0], 0);
    EXPECT_EQ(a.Pvalue[2], 4);
    EXPECT_EQ(Get(m, 1), 1); // the write past the end was refused
}

} // namespace
} // namespace tarvo::testing
