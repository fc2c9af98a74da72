// The fader's value model: constructors, setters, positions, texts, events,
// display text.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "StandardTestSupport.h"
#include "TraceCatcher.h"
#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

namespace tarvo::testing {
namespace {

using TMake = std::function<TuFader*(TuComponent*)>;

struct TCtorCase {
    const char* name;
    TMake make;
    uint32_t flow;
    float lo, hi;
    bool integer, noLimit;
    const char* format;
    const char* symbol;
    int32_t len;  // event length after construction
    float value;  // first element (when len is 1)
    float height; // pixels
};

class FaderTest : public StandardTest {};

TEST_F(FaderTest, ConstructorsFixTheKindOfValue) {
    const TCtorCase cases[] = {
        {"int slider", [](TuComponent* o) { return TuFader::CreateIntSlider(o, "c", 0, 0, "Hz"); }, INTEGER,
         0, 100, true, false, "%.0f", "Hz", 1, 0, 14},
        {"float slider", [](TuComponent* o) { return TuFader::CreateFloatSlider(o, "c", 0, 0, "s", "%.2f"); },
         DATA_FLOAT, 0, 1, false, false, "%.2f", "s", 1, 0, 14},
        {"float slider %.0f",
         [](TuComponent* o) { return TuFader::CreateFloatSlider(o, "c", 0, 0, "", "%.0f"); }, DATA_FLOAT, 0,
         1, true, false, "%.0f", "", 1, 0, 14},
        {"float value", [](TuComponent* o) { return TuFader::CreateFloatValue(o, "c", 0, 0, "", "%.3f"); },
         DATA_FLOAT, 0, 1, false, false, "%.3f", "", 1, 0, 14},
        {"int value", [](TuComponent* o) { return TuFader::CreateIntValue(o, "c", 0, 0, ""); }, INTEGER, 0,
         100, true, false, "%.0f", "", 1, 0, 14},
        {"array", [](TuComponent* o) { return TuFader::CreateArrayValue(o, "c", 0, 0, "", "%.2f"); }, ARRAY,
         0, 1, false, false, "%.2f", "", 1, 0, 14},
        {"sysex", [](TuComponent* o) { return TuFader::CreateSysexValue(o, "c", 0, 0); }, SYSEX, 0, 255,
         false, false, "$%2.2x", "", 0, 0, 14},
        {"hexa", [](TuComponent* o) { return TuFader::CreateHexaValue(o, "c", 0, 0, ""); }, HEXA, 0, 100,
         true, true, "%.0f", "", 1, 0, 14},
        {"bitwise", [](TuComponent* o) { return TuFader::CreateBitwiseValue(o, "c", 0, 0, ""); }, BITWISE, 0,
         100, true, true, "", "", 1, 0, 14},
        {"pointer", [](TuComponent* o) { return TuFader::CreatePointerValue(o, "c", 0, 0); }, POINTER, 0, 100,
         true, true, "%.0f", "", 1, 0, 14},
        {"midi", [](TuComponent* o) { return TuFader::CreateMIDIFader(o, "c", 0, 0); }, MIDI, 0, 1, false,
         false, "", "", 0, 0, 12},
        {"bitmap", [](TuComponent* o) { return TuFader::CreateBitMapFader(o, "c", 0, 0); }, BITMAP, 0, 100,
         true, true, "%.0f", "", 0, 0, 14},
        {"timecode", [](TuComponent* o) { return TuFader::CreateTimecode(o, "c", 0, 0); }, TIMECODE, 0, 1,
         false, true, "", "", 1, 0, 14},
        {"gain", [](TuComponent* o) { return TuFader::CreateGainSlider(o, "c", 0, 0); }, GAIN, -84, 12, false,
         false, "%.1f", " dB", 1, 0, 14},
        {"vertical gain", [](TuComponent* o) { return TuFader::CreateVerticalGainSlider(o, "c", 0, 0); },
         GAIN, -84, 12, false, false, "%.1f", "dB", 1, 0, 14},
        {"midi note", [](TuComponent* o) { return TuFader::CreateMIDINoteSlider(o, "c", 0, 0); }, MIDINOTE, 0,
         127, true, false, "%.0f", "", 1, 0, 14},
        {"file name",
         [](TuComponent* o) { return TuFader::CreateFileName(o, "c", "wav", "*.wav", 0, 0, "/tmp"); },
         FILENAME, 1, 16384, false, false, "%.0f", "", 1, 1, 14},
    };
    for (const auto& c : cases) {
        TuFader* f = c.make(Owner);
        EXPECT_EQ(f->GetFlowType(), c.flow) << c.name;
        EXPECT_FLOAT_EQ(f->EVT->FMin, c.lo) << c.name;
        EXPECT_FLOAT_EQ(f->EVT->FMax, c.hi) << c.name;
        EXPECT_EQ(f->IsInteger != 0, c.integer) << c.name;
        EXPECT_EQ(f->EVT->MinMaxNoLimit != 0, c.noLimit) << c.name;
        EXPECT_EQ(f->FormatString, c.format) << c.name;
        EXPECT_EQ(f->GetSymbol(), c.symbol) << c.name;
        EXPECT_EQ(f->EVT->Flen, c.len) << c.name;
        if (c.len == 1) {
            EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], c.value) << c.name;
        }
        EXPECT_FLOAT_EQ(f->GetHeight(), c.height) << c.name;
        EXPECT_EQ(f->CallBackID, -1) << c.name; // nothing is reported until the owner says where
    }
}

TEST_F(FaderTest, ConstructorsOfTextsColoursAndVariants) {
    TuFader* text = TuFader::CreateTextField<TuFaderText>(Owner, "name", "hello", 0, 0);
    EXPECT_NE(dynamic_cast<TuFaderText*>(text), nullptr);
    EXPECT_EQ(text->EVT->GetText(), "hello");
    EXPECT_EQ(text->ValueText, "hello");
    EXPECT_FALSE(text->ShowBrackets);
    EXPECT_TRUE(text->AllowZeroLenAsInput);

    TuFader* dir = TuFader::CreateDir(Owner, "dir", "/data/x", 0, 0, "/data");
    EXPECT_EQ(dir->EVT->GetText(), "/data/x");
    EXPECT_EQ(dir->DefaultFolder, "/data");
    // A file name starts with the single element 1 left by its range: an empty text.
    TuFader* file = TuFader::CreateFileName(Owner, "f", "wav", "*.wav", 0, 0, "");
    EXPECT_EQ(file->EVT->GetText(), "");

    TuFader* colour = TuFader::CreateColorFader(Owner, "col", 0, 0);
    EXPECT_EQ(colour->EVT->RawCell(0), 0xFF000000u);
    EXPECT_FALSE(colour->HasFaderSettings);
    EXPECT_FALSE(colour->HasValueSettings);
    colour->SetColorValue(0xFFFFFFFFu, -1);
    EXPECT_EQ(colour->EVT->RawCell(0), 0xFFFFFFFFu); // never clipped

    TuFader* sysex = TuFader::CreateSysexValue(Owner, "sx", 0, 0);
    EXPECT_TRUE(sysex->AllowZeroLenAsInput);
    EXPECT_FALSE(sysex->AllowNullEvtAsInput);
    TuFader* midi = TuFader::CreateMIDIVumeter(Owner, "m", 0, 0);
    EXPECT_TRUE(midi->AllowNullEvtAsInput);
    EXPECT_TRUE(midi->ShowFader); // the meter turns the bar back on
    EXPECT_TRUE(midi->DontNeedSave);

    TuFaderVertical* vnew = TuFaderVertical::CreateFloatSliderVerticalNew(Owner, "v", 0, 0, "", "%.2f");
    EXPECT_TRUE(vnew->VerticalNew);
    EXPECT_FLOAT_EQ(vnew->faderWidthFactor, 0.85f);

    // The gain slider starts at 0 dB, three quarters up its exponential-like curve.
    TuFader* gain = TuFader::CreateGainSlider(Owner, "g", 0, 0);
    EXPECT_FLOAT_EQ(gain->EvtToFaderPosition(gain->EVT->Pvalue[0]), 0.765625f);
}

// The value event knows whether its fader is shown, so that a value lent to
// a hidden fader asks no repaint; shown again, the fader reads it anew.
TEST_F(FaderTest, TheValueEventKnowsWhetherItsFaderIsShown) {
    UseVisuals();
    TuFader* f = TuFader::CreateFloatValue(Owner, "f", 0, 0, "", "%.2f");
    EXPECT_EQ(f->EVT->FShown, 0);
    f->NeedUpdate = 0;
    f->SetVisible(true);
    EXPECT_EQ(f->EVT->FShown, 1);
    EXPECT_TRUE(f->NeedUpdate.IsOn());
    f->SetVisible(false);
    EXPECT_EQ(f->EVT->FShown, 0);
    // Left aside by a run of the processing list: shown, it asks for its value at the next block.
    const uint32_t shown = TEVT::RunEventsShown();
    f->SetVisible(true);
    f->SetVisible(false);
    EXPECT_EQ(TEVT::RunEventsShown(), shown);
    f->EVT->FInRun = 1;
    f->SetVisible(true);
    EXPECT_EQ(TEVT::RunEventsShown(), shown + 1);
    f->SetVisible(true);
    EXPECT_EQ(TEVT::RunEventsShown(), shown + 1);
}

TEST_F(FaderTest, SetValueReportsChangesOnly) {
    TuFader* f = Watch(TuFader::CreateIntSlider(Owner, "n", 0, 0, ""));
    f->SetMinMax(0, 10);
    f->SetValue(2.5f, false);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 2); // halves to even
    f->SetValue(3.5f, false);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 4);
    EXPECT_EQ(Reports(0), 2);
    f->SetValue(4, false); // the stored value: nothing
    EXPECT_EQ(Reports(), 2);
    f->SetValue(40, false); // differs, clips to 10
    f->SetValue(50, false); // differs, clips to the stored 10: still reported
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 10);
    EXPECT_EQ(Reports(), 4);
    f->CallBackID = -1; // no reports at all
    f->SetValue(1, false);
    EXPECT_EQ(Reports(), 4);
}

TEST_F(FaderTest, ReversedRangesClipInTheOrderOfEachSetter) {
    TuFader* f = Watch(TuFader::CreateFloatSlider(Owner, "r", 0, 0, "", "%.2f"));
    f->EVT->FMin = 10;
    f->EVT->FMax = 0;
    f->ForceFloatValue(5);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 0);
    f->SetValueNoCallBack(5);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 10);
    EXPECT_EQ(Reports(), 1); // SetValueNoCallBack never reports
    TEVT in(nullptr, 1);
    in.Pvalue[0] = 20;
    f->SetEVTValue(&in);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 10); // an event is limited to FMax..FMin
}

TEST_F(FaderTest, NoLimitSettersAndThePairedFader) {
    TuFader* f = Watch(TuFader::CreateFloatSlider(Owner, "a", 0, 0, "", "%.2f"));
    TuFader* g = TuFader::CreateFloatSlider(Owner, "b", 0, 0, "", "%.2f");
    f->SetValueNoLimit(7);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 7);
    EXPECT_EQ(Reports(), 1);
    f->PendingParam = g;
    f->SetValue(0.25f, false);
    EXPECT_FLOAT_EQ(g->EVT->Pvalue[0], 0.25f);
    g->SetValue(0.5f, false);
    f->SetValue(0.25f, false); // f itself unchanged, the pair is brought back
    EXPECT_FLOAT_EQ(g->EVT->Pvalue[0], 0.25f);
    f->SetFaderPosition(1, false);
    EXPECT_FLOAT_EQ(g->GetFaderPosition(), 1);
    EXPECT_FLOAT_EQ(g->EVT->Pvalue[0], 1);
    delete g; // a freed pair is left alone
    f->SetValue(0.75f, false);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 0.75f);
}

TEST_F(FaderTest, PositionsFollowTheCurveAndTheRange) {
    TuFader* gain = Watch(TuFader::CreateGainSlider(Owner, "g", 0, 0));
    gain->SetFaderPosition(0.5f, false);
    EXPECT_NEAR(gain->EVT->Pvalue[0], -16.12f, 0.01f);
    EXPECT_EQ(Reports(), 1);
    gain->SetFaderPosition(0.5f, false); // the same position: nothing
    EXPECT_EQ(Reports(), 1);
    gain->ForceFaderPositionNoCallBack(2); // limited to 0..1
    EXPECT_FLOAT_EQ(gain->GetFaderPosition(), 1);
    EXPECT_FLOAT_EQ(gain->EVT->Pvalue[0], 12);
    EXPECT_EQ(Reports(), 1);
    gain->SetValue(-36, false);
    gain->CheckFaderPosition();
    EXPECT_FLOAT_EQ(gain->GetFaderPosition(), 0.25f);

    TuFader* flat = TuFader::CreateFloatSlider(Owner, "flat", 0, 0, "", "%.2f");
    flat->SetValue(0.5f, false);
    flat->EVT->FMin = flat->EVT->FMax = 0.5f;
    EXPECT_FLOAT_EQ(flat->EvtToFaderPosition(0.5f), 0);
    flat->SetFaderPosition(0.9f, false);
    EXPECT_FLOAT_EQ(flat->EVT->Pvalue[0], 0.5f); // an empty range leaves the value
}

TEST_F(FaderTest, TextsByFlowType) {
    TTraceCatcher traces;
    TuFader* arr = Watch(TuFader::CreateArrayValue(Owner, "a", 0, 0, "", "%.2f"));
    arr->SetMinMax(-10, 10);
    arr->SetTextValue("1,5;2");
    ASSERT_EQ(arr->EVT->Flen, 2);
    EXPECT_FLOAT_EQ(arr->EVT->Pvalue[0], 1.5f);
    EXPECT_FLOAT_EQ(arr->EVT->Pvalue[1], 2);
    EXPECT_EQ(arr->ValueText, "1.5;2;");
    arr->SetTextValue("x;3");
    ASSERT_EQ(arr->EVT->Flen, 1);
    EXPECT_FLOAT_EQ(arr->EVT->Pvalue[0], 3);

    // A number text that is accepted reports even when the numbers did not change.
    TuFader* n = Watch(TuFader::CreateFloatValue(Owner, "n", 0, 0, "", "%.2f"));
    n->SetMinMax(-10, 10);
    n->ValueNegativeByDefault = LongBoolTrue;
    Forget();
    n->SetTextValue("3");
    EXPECT_FLOAT_EQ(n->EVT->Pvalue[0], -3);
    n->SetTextValue("3");
    EXPECT_EQ(Reports(), 2);
    n->SetTextValue("+3");
    EXPECT_FLOAT_EQ(n->EVT->Pvalue[0], 3);

    const struct {
        const char* text;
        uint32_t bits;
    } colours[] = {{"ff", 0xFF}, {"255", 0x255}, {"$FF", 0xFF}};
    TuFader* col = Watch(TuFader::CreateColorFader(Owner, "c", 0, 0));
    for (const auto& c : colours) {
        col->SetTextValue(c.text);
        EXPECT_EQ(col->EVT->RawCell(0), c.bits) << c.text;
        EXPECT_EQ(col->ValueText, c.text);
    }
    // Not a number: traced, ignored, nothing raised to the caller.
    Forget();
    EXPECT_NO_THROW(col->SetTextValue("zz"));
    EXPECT_EQ(col->EVT->RawCell(0), 0xFFu);
    EXPECT_EQ(col->ValueText, "$FF");
    EXPECT_EQ(Reports(), 0);
    EXPECT_TRUE(traces.Has("zz"));

    TuFader* text = TuFader::CreateTextField(Owner, "t", "", 0, 0);
    text->SetTextValue("two\r\nlines\n");
    EXPECT_EQ(text->EVT->GetText(), "two lines ");

    TuFader* tc = TuFader::CreateTimecode(Owner, "tc", 0, 0);
    tc->SetTextValue("00:01:02:00");
    EXPECT_FLOAT_EQ(tc->EVT->Pvalue[0], 62000);
    EXPECT_EQ(tc->ValueText, "00:01:02:00");
}

TEST_F(FaderTest, EventsFromWires) {
    TuFader* f = Watch(TuFader::CreateArrayValue(Owner, "a", 0, 0, "", "%.2f"));
    TEVT empty(nullptr, 0), null(nullptr, 0), pair(nullptr, 2);
    null.SetNULL();
    pair.Pvalue[0] = 0.5f;
    pair.Pvalue[1] = 3; // clipped to 1
    f->SetEVTValue(&pair);
    ASSERT_EQ(f->EVT->Flen, 2);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[1], 1);
    f->SetEVTValue(&empty); // not accepted without AllowZeroLenAsInput
    f->SetEVTValue(&null);
    EXPECT_EQ(f->EVT->Flen, 2);
    EXPECT_EQ(Reports(), 1);
    f->AllowZeroLenAsInput = f->AllowNullEvtAsInput = LongBoolTrue;
    f->SetEVTValue(&empty);
    EXPECT_EQ(f->EVT->Flen, 0);
    f->SetEVTValue(&null);
    EXPECT_EQ(f->EVT->Flen, -1);
    EXPECT_EQ(Reports(), 3);

    // Only changes against the last accepted event count.
    TuFader* g = Watch(TuFader::CreateFloatSlider(Owner, "g", 0, 0, "", "%.2f"));
    g->SetValueOnlyIfChanged = LongBoolTrue;
    TEVT one(nullptr, 1);
    one.Pvalue[0] = 0.5f;
    Forget();
    g->SetEVTValue(&one);
    g->SetValue(0, false); // the value moved elsewhere, the last accepted event stays
    Forget();
    g->SetEVTValue(&one);
    EXPECT_EQ(Reports(), 0);
    EXPECT_FLOAT_EQ(g->EVT->Pvalue[0], 0);
}

// A direct report may free controls. The delivery then goes on only when its
// own fader survived: it stores the accepted event as the last one after the
// report, which the next equal delivery is compared with.
TEST_F(FaderTest, DeliveryGoesOnOnlyWhenItsFaderSurvivesTheReport) {
    class TFreeing : public TuRecControl {
      public:
        using TuRecControl::TuRecControl;
        void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
            TuRecControl::CallBack(Sender, Msg, WParam, LParam);
            if (TuComponent* v = std::exchange(Victim, nullptr)) v->Free();
        }
        TuComponent* Victim = nullptr;
    };
    auto* receiver = new TFreeing(nullptr);
    auto make = [&] {
        TuFader* f = TuFader::CreateFloatSlider(Owner, "g", 0, 0, "", "%.2f");
        f->CallBackID = Id;
        f->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(receiver));
        f->SetValueOnlyIfChanged = LongBoolTrue;
        return f;
    };
    TEVT one(nullptr, 1);
    one.Pvalue[0] = 0.5f;
    auto reports = [&] { return static_cast<int>(receiver->Got().size()); };

    // Another control freed: the fader lives on and keeps the event.
    TuFader* f = make();
    receiver->Victim = TuFader::CreateFloatSlider(Owner, "other", 0, 0, "", "%.2f");
    f->SetEVTValue(&one);
    f->SetEVTValue(&one);
    EXPECT_EQ(reports(), 1);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 0.5f);

    // The fader itself freed: nothing more of it is touched (the sanitizer build checks).
    TuFader* g = make();
    receiver->Victim = g;
    g->SetEVTValue(&one);
    EXPECT_EQ(reports(), 2);
    EXPECT_EQ(receiver->Victim, nullptr);
    delete receiver;
}

TEST_F(FaderTest, ColourElements) {
    TuFader* c = Watch(TuFader::CreateColorFader(Owner, "c", 0, 0));
    c->SetColorValue(0xFF00FF00u, 2); // the event grows to three colours
    ASSERT_EQ(c->EVT->Flen, 3);
    EXPECT_EQ(c->EVT->RawCell(2), 0xFF00FF00u);
    c->SetColorValue(0xFF00FF00u, 5); // 5 wraps to 2: the same colour, nothing
    EXPECT_EQ(Reports(), 1);
    c->SetColorValue(0xFF123456u, -1);
    EXPECT_EQ(c->EVT->Flen, 1);
    EXPECT_EQ(c->EVT->RawCell(0), 0xFF123456u);
}

TEST_F(FaderTest, DisplayedText) {
    TuFader* vg = TuFader::CreateVerticalGainSlider(Owner, "v", 0, 0);
    vg->SetValue(-84, false);
    vg->UpdDisp();
    EXPECT_NE(vg->TxtToDisp, "-inf") << "array display shows the number";
    vg->DisplayArrayValues = 0;
    vg->UpdDisp();
    EXPECT_EQ(vg->TxtToDisp, "-inf");
    TuFader* hg = TuFader::CreateGainSlider(Owner, "h", 0, 0);
    hg->DisplayArrayValues = 0;
    hg->SetValue(-50, false);
    hg->UpdDisp();
    EXPECT_EQ(hg->TxtToDisp, "-50.0");

    // Empty values show in red, null values keep the text shown before.
    TuFader* f = TuFader::CreateFloatValue(Owner, "f", 0, 0, "", "%.2f");
    f->ValueFontColor = 0xFF112233u;
    f->SetValue(0.5f, false);
    f->UpdDisp();
    EXPECT_EQ(f->TxtToDisp, "0.50");
    EXPECT_EQ(f->DisplayedValueFontColor, 0xFF112233u);
    f->EVT->SetNULL();
    f->UpdDisp();
    EXPECT_EQ(f->TxtToDisp, "0.50");
    EXPECT_EQ(f->DisplayedValueFontColor, Palette(clRed));
    f->EVT->Clear();
    f->UpdDisp();
    EXPECT_EQ(f->TxtToDisp, "");
    ExpertPolicy.DisableRedDisplayWhenLenIsZero = LongBoolTrue;
    f->UpdDisp();
    EXPECT_EQ(f->DisplayedValueFontColor, 0xFF112233u);
    ExpertPolicy.DisableRedDisplayWhenLenIsZero = 0;
    // A video line without a frame is idle, not in fault: plain "no frame".
    TuFader* v = TuFader::CreateBitMapFader(Owner, "video", 0, 0);
    v->ValueFontColor = 0xFF112233u;
    v->EVT->Clear();
    v->UpdDisp();
    EXPECT_EQ(v->TxtToDisp, "no frame");
    EXPECT_EQ(v->DisplayedValueFontColor, 0xFF112233u);

    TuFader* t = TuFader::CreateTextField(Owner, "t", std::string(300, 'x'), 0, 0);
    t->UpdDisp();
    EXPECT_EQ(t->TxtToDisp.size(), 256u);

    // A list value: the displayed text is the whole item, GetDisplayText its label.
    TuFader* l = TuFader::CreateIntValue(Owner, "l", 0, 0, "");
    l->SetFlowType(LISTBOX);
    l->Listvalue = std::make_unique<TStringList>(TStringList{"Saw=0", "Sine=1"});
    l->SetValue(1, false);
    l->UpdDisp();
    EXPECT_EQ(l->TxtToDisp, "Sine=1");
    EXPECT_EQ(l->GetDisplayText(), "Sine");
    l->SetValue(5, false);
    EXPECT_EQ(l->GetDisplayText(), "");
}

// A preset fade steps the value on its own thread while the paint makes the
// text and the position on the main thread.
TEST_F(FaderTest, TheTextIsMadeWhileAFadeStepStoresTheValue) {
    TuFader* f = TuFader::CreateFloatValue(Owner, "f", 0, 0, "", "%.2f");
    TuFader* g = TuFader::CreateGainSlider(Owner, "g", 0, 0);
    g->DisplayArrayValues = 0;
    std::atomic<bool> stop{false};
    std::thread fade([&] {
        for (uint32_t k = 0; !stop.load(); ++k) {
            f->SetValueFadeStep(k & 1 ? 0.75f : 0.25f);
            g->SetValueFadeStep(k & 1 ? -90.0f : -6.0f);
        }
        f->SetValueFadeStep(0.5f);
        g->SetValueFadeStep(-12.0f);
    });
    for (int32_t i = 0; i < 200; ++i) {
        f->UpdDisp();
        g->UpdDisp();
        f->uPaintIfChanged();
        EXPECT_TRUE(f->TxtToDisp == "0.25" || f->TxtToDisp == "0.75" || f->TxtToDisp == "0.00") << f->TxtToDisp;
    }
    stop = true;
    fade.join();
    f->UpdDisp();
    g->UpdDisp();
    EXPECT_EQ(f->TxtToDisp, "0.50");
    EXPECT_EQ(g->TxtToDisp, "-12.0");
}

TEST_F(FaderTest, ActivityLevelFadesOverPaintCallbacks) {
    TuFader* m = TuFader::CreateMIDIFader(Owner, "m", 0, 0);
    m->AllumeMIDIorBitmap();
    EXPECT_FLOAT_EQ(m->GetFaderPosition(), 1);
    int paints = 0;
    while (m->GetFaderPosition() > 0.01f && paints < 100) {
        m->CallBackPaint(m, MsgControl, idPaint, 0);
        ++paints;
    }
    EXPECT_EQ(paints, 44); // 0.9^43 is still above 0.01
    // A colour fader keeps its position when its colour changes.
    TuFader* c = TuFader::CreateColorFader(Owner, "c", 0, 0);
    c->FFaderPosition = 0.3f;
    c->SetColorValue(0xFFFF0000u, -1);
    c->UpdDisp();
    EXPECT_FLOAT_EQ(c->GetFaderPosition(), 0.3f);
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

TEST_F(FaderTest, DesignLinesByKind) {
    const struct {
        const char* name;
        TMake make;
        bool fader, value, colour, textAlign;
    } cases[] = {
        {"slider", [](TuComponent* o) { return TuFader::CreateFloatSlider(o, "c", 0, 0, "", "%.2f"); }, true,
         true, false, true},
        {"text", [](TuComponent* o) { return TuFader::CreateTextField(o, "c", "", 0, 0); }, false, true,
         false, true},
        {"colour", [](TuComponent* o) { return TuFader::CreateColorFader(o, "c", 0, 0); }, false, false, true,
         false},
    };
    for (const auto& c : cases) {
        TuFader* f = c.make(Owner);
        f->CanEditDesign = LongBoolTrue;
        f->CreateOptionalDesignSettings();
        EXPECT_EQ(f->SettingNameExists("symetric fader"), c.fader) << c.name;
        EXPECT_EQ(f->SettingNameExists("show cursor"), c.fader) << c.name;
        EXPECT_EQ(f->SettingNameExists("show value"), c.value) << c.name;
        EXPECT_EQ(f->SettingNameExists("color zone proportion"), c.colour) << c.name;
        EXPECT_EQ(f->SettingNameExists("text align"), c.textAlign) << c.name;
        EXPECT_EQ(f->SettingNameExists("value font name"), c.value || c.colour) << c.name;
    }
    // The font list's choice is not saved: the font comes back by its name.
    TuFader* f = TuFader::CreateFloatSlider(Owner, "c", 0, 0, "", "%.2f");
    f->CanEditDesign = LongBoolTrue;
    f->CreateOptionalDesignSettings();
    EXPECT_TRUE(f->GetSetting("value font")->DontSave);
    EXPECT_FALSE(f->GetSetting("value font name")->DontSave);
    EXPECT_TRUE(f->GetSetting("value font name")->Invisible);
    // A vertical text field offers no caption placement.
    TuFader* t = TuFader::CreateTextField(Owner, "t", "", 0, 0);
    t->CanEditDesign = t->VerticalNew = LongBoolTrue;
    t->CreateOptionalDesignSettings();
    EXPECT_FALSE(t->SettingNameExists("text align"));
    // Fine mouse settings come with the sliders.
    TuFader* s = TuFader::CreateIntSlider(Owner, "s", 0, 0, "");
    s->CreateOptionalDesignSettings();
    EXPECT_TRUE(s->SettingNameExists("precision factor"));
    EXPECT_EQ(s->GetSettingsTabName(s->GetSetting("precision factor")->TabNum), "tab_mouse");
}

TEST_F(FaderTest, QuickColourKeepsTextsLight) {
    TuFader* f = TuFader::CreateFloatSlider(Owner, "c", 0, 0, "", "%.2f");
    f->SetQuickColor(0xFF3366CCu);
    EXPECT_EQ(f->ValueFontColor, Palette(clFontLight));
    EXPECT_EQ(f->GetCaptionFontColor(), Palette(clFontLight));
    EXPECT_EQ(f->GetQuickColor(), f->FaderColor);
    EXPECT_EQ(f->FaderColor, AdjustColorLightSat(0xFF3366CCu, 0.8f, 1, 0));
    EXPECT_EQ(f->GetBackColor(), AdjustColorLightSat(0xFF3366CCu, 0.5f, 0.5f, 0));
}

} // namespace
} // namespace tarvo::testing
