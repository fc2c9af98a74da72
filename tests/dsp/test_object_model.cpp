// The object model: sample rate with change notification, update counting,
// assignment, the class list and the registries.
#include "audio/dsp/ZEZ_DspFilterBasics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvo::dsp;

namespace {

// Counts SampleRateChanged calls.
class TRateProbe : public TDspSampleRatePersistent {
public:
    int Calls = 0;

protected:
    void SampleRateChanged() override {
        ++Calls;
        TDspSampleRatePersistent::SampleRateChanged();
    }
};

TEST(DspObjectModel, SampleRateChangesOnlyOnARealChange) {
    TRateProbe p;
    EXPECT_EQ(p.SampleRate(), 44100.0);
    p.SetSampleRate(-44100); // the absolute value equals the stored rate
    EXPECT_EQ(p.Calls, 0);
    p.SetSampleRate(48000);
    EXPECT_EQ(p.Calls, 1);
    p.SetSampleRate(48000);
    p.SetSampleRate(-48000);
    p.SetSampleRate(NAN);
    EXPECT_EQ(p.Calls, 1);
    EXPECT_EQ(p.SampleRate(), 48000.0);
    for (double zero : {0.0, -0.0}) {
        try {
            p.SetSampleRate(zero);
            ADD_FAILURE() << "a rate of 0 was taken";
        } catch (const EDspError& e) {
            EXPECT_STREQ(e.what(), "Invalid Samplerate!");
        }
    }
    EXPECT_EQ(p.SampleRate(), 48000.0);
    EXPECT_EQ(p.Calls, 1);
}

TEST(DspObjectModel, UpdatesSilenceChangedUntilTheCounterIsBackAtZero) {
    TRateProbe p;
    int notified = 0;
    p.SetOnChange([&](TNotifiablePersistent* Sender) {
        EXPECT_EQ(Sender, &p);
        ++notified;
    });
    p.SetSampleRate(48000);
    EXPECT_EQ(notified, 1);
    p.BeginUpdate();
    p.SetSampleRate(96000);
    p.EndUpdate(); // closing does not notify
    EXPECT_EQ(notified, 1);
    p.EndUpdate(); // unpaired: the counter goes to -1 and silences Changed
    EXPECT_EQ(p.UpdateCount(), -1);
    p.SetSampleRate(44100);
    EXPECT_EQ(notified, 1);
    p.BeginUpdate();
    p.SetSampleRate(22050);
    EXPECT_EQ(notified, 2);
}

TEST(DspObjectModel, AssignCopiesTheRateWithoutNotifyingAndRefusesOtherClasses) {
    TRateProbe a, b;
    a.SetSampleRate(96000);
    b.Assign(a);
    EXPECT_EQ(b.SampleRate(), 96000.0);
    EXPECT_EQ(b.Calls, 0);

    class TOther : public TPersistent {} other;
    try {
        other.Assign(a);
        ADD_FAILURE() << "an unrelated class took the assignment";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TRateProbe to a TOther.");
    }
}

TEST(DspObjectModel, ClassListFindsExactNamesAndRegistriesHoldTheTwelveBiquads) {
    TClassList list;
    list.Add(&TBasicPeakFilter::ClassInfo);
    list.Insert(0, &TBasicGainFilter::ClassInfo);
    EXPECT_EQ(list.Find("TBasicPeakFilter"), &TBasicPeakFilter::ClassInfo);
    EXPECT_EQ(list.Find("tbasicpeakfilter"), nullptr);
    std::vector<std::string> names;
    list.GetClassNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"TBasicGainFilter", "TBasicPeakFilter"}));
    EXPECT_EQ(list.Remove(&TBasicGainFilter::ClassInfo), 0);
    EXPECT_EQ(list.First(), &TBasicPeakFilter::ClassInfo);
    EXPECT_THROW(list.Items(1), EDspError);

    const std::vector<std::string> expected = {
        "TBasicGainFilter",       "TBasicPeakFilter",       "TBasicAllpassFilter", "TBasicLowShelfFilter",
        "TBasicLowShelfAFilter",  "TBasicLowShelfBFilter",  "TBasicHighShelfAFilter",
        "TBasicHighShelfBFilter", "TBasicHighcutFilter",    "TBasicLowcutFilter",  "TBasicBandpassFilter",
        "TBasicNotchFilter"};
    for (const auto* registry : {&DspProcessorClasses32(), &DspProcessorClasses64()}) {
        ASSERT_GE(registry->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*registry)[i]->ClassName, expected[i]);
            // Each class creates an object of its own class through the registry.
            const auto made = (*registry)[i]->Create();
            EXPECT_EQ(made->ClassName(), expected[i]);
            EXPECT_EQ(made->SampleRate(), 44100.0);
        }
    }
    const size_t before = DspProcessorClasses32().size();
    AddDspProcessorClass32(&TBasicPeakFilter::ClassInfo);
    AddDspProcessorClass32(&TBasicPeakFilter::ClassInfo);
    EXPECT_EQ(DspProcessorClasses32().size(), before + 2); // no duplicate check
}

} // namespace
