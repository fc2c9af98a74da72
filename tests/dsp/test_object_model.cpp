// The object model: sample rate with change notification, update counting,
// assignment, the class list and the registries.
#include "audio/dsp/uDspComponents.h"
#include "audio/dsp/uDspFilterBasics.h"

#include <gtest/gtest.h>

#include "DspTestSupport.h"

#include <cmath>
#include <functional>

using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;

namespace {

// Counts SampleRateChanged calls.
class TRateProbe : public TDspSampleRatePersistent {
public:
    // Tells a rate that was merely stored from one that also ran the change hook.
    int Calls = 0;

protected:
    void SampleRateChanged() override {
        ++Calls;
        // The base handling still has to run, so that the probe only observes a change and doesn't
        // replace the reaction to it.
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
    // A NaN is dropped silently: it is neither stored nor reported, and unlike 0 it doesn't throw.
    p.SetSampleRate(NAN);
    EXPECT_EQ(p.Calls, 1);
    EXPECT_EQ(p.SampleRate(), 48000.0);
    // Both signs of zero must be refused. The try block, rather than EXPECT_THROW, lets the
    // message be checked, and ADD_FAILURE is reached only if nothing was thrown.
    for (double zero : {0.0, -0.0}) {
        try {
            p.SetSampleRate(zero);
            ADD_FAILURE() << "a rate of 0 was taken";
        } catch (const EDspError& e) {
            EXPECT_STREQ(e.what(), "Invalid Samplerate!");
        }
    }
    // A refused rate leaves the object as it was: the old rate stays and the hook doesn't run.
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
    // This lifts the counter from -1 to 0, so the next change is reported even though an update
    // was just opened. Changed speaks only at exactly 0, which is why every EndUpdate needs its
    // own BeginUpdate.
    p.BeginUpdate();
    p.SetSampleRate(22050);
    EXPECT_EQ(notified, 2);
}

TEST(DspObjectModel, AssignCopiesTheRateWithoutNotifyingAndRefusesOtherClasses) {
    TRateProbe a, b;
    a.SetSampleRate(96000);
    b.Assign(a);
    EXPECT_EQ(b.SampleRate(), 96000.0);
    // The hook doesn't run on the target, so whatever a subclass derives from the rate in
    // SampleRateChanged isn't refreshed by Assign alone.
    EXPECT_EQ(b.Calls, 0);

    class TOther : public TPersistent {} other;
    try {
        other.Assign(a);
        ADD_FAILURE() << "an unrelated class took the assignment";
    } catch (const EConvertError& e) {
        // The text holds both class names, source first, so renaming either class changes the
        // expected message.
        EXPECT_STREQ(e.what(), "Cannot assign a TRateProbe to a TOther.");
    }
}

TEST(DspObjectModel, ClassListFindsExactNamesAndRegistriesHoldTheTwelveBiquads) {
    TClassList list;
    list.Add(&TBasicPeakFilter::ClassInfo);
    // Inserting at 0 puts the gain filter ahead of the peak filter added before it, which is the
    // order GetClassNames must return.
    list.Insert(0, &TBasicGainFilter::ClassInfo);
    EXPECT_EQ(list.Find("TBasicPeakFilter"), &TBasicPeakFilter::ClassInfo);
    // Names are matched with their case, and a miss gives null rather than an exception.
    EXPECT_EQ(list.Find("tbasicpeakfilter"), nullptr);
    std::vector<std::string> names;
    list.GetClassNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"TBasicGainFilter", "TBasicPeakFilter"}));
    // Remove returns the index the entry had. The peak filter then moves up to 0, so index 1 is
    // out of range and Items throws.
    EXPECT_EQ(list.Remove(&TBasicGainFilter::ClassInfo), 0);
    EXPECT_EQ(list.First(), &TBasicPeakFilter::ClassInfo);
    EXPECT_THROW(list.Items(1), EDspError);

    const std::vector<std::string> expected = {
        "TBasicGainFilter",       "TBasicPeakFilter",       "TBasicAllpassFilter", "TBasicLowShelfFilter",
        "TBasicLowShelfAFilter",  "TBasicLowShelfBFilter",  "TBasicHighShelfAFilter",
        "TBasicHighShelfBFilter", "TBasicHighcutFilter",    "TBasicLowcutFilter",  "TBasicBandpassFilter",
        "TBasicNotchFilter"};
    for (const auto* registry : {&DspProcessorClasses32(), &DspProcessorClasses64()}) {
        // At least, not exactly: the registries are shared by the whole process and can hold later
        // additions, such as the two entries this test leaves behind. The twelve must still come
        // first and in this order.
        ASSERT_GE(registry->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*registry)[i]->ClassName, expected[i]);
            // Each class creates an object of its own class through the registry.
            const auto made = (*registry)[i]->Create();
            // The name comes from the new object, so an entry whose Create builds a different
            // class is caught.
            EXPECT_EQ(made->ClassName(), expected[i]);
            EXPECT_EQ(made->SampleRate(), 44100.0);
        }
    }
    const size_t before = DspProcessorClasses32().size();
    AddDspProcessorClass32(&TBasicPeakFilter::ClassInfo);
    AddDspProcessorClass32(&TBasicPeakFilter::ClassInfo);
    EXPECT_EQ(DspProcessorClasses32().size(), before + 2); // no duplicate check
}

TEST(DspObjectModel, SinkPointsAtWhatItIsFedAndAdvances) {
    class TSink : public TDspSampleRateSink {
    public:
        std::vector<float> Seen;
        std::vector<int32_t> Frames;
        TSink() {
            // Reads a float, so this handler fits only the 32-bit sample path. The block handler
            // records just the count and never touches the data, which is what lets a null block
            // be passed below.
            FProcessSampleFrame = [this] { Seen.push_back(*static_cast<float*>(InputData())); };
            FProcessSampleFrames = [this](int32_t n) { Frames.push_back(n); };
        }
    } sink;
    float data[200] = {1.5f, 2.5f};
    sink.SetInputData(data);
    sink.SetAutoAdvancePointers(true);
    sink.ProcessSample32();
    sink.ProcessSample32();
    EXPECT_EQ(sink.Seen, (std::vector<float>{1.5f, 2.5f}));
    // Each sample is read before the pointer moves, so 1.5 and 2.5 were seen and the pointer now
    // stands two floats on.
    EXPECT_EQ(sink.InputData(), data + 2);
    EXPECT_EQ(sink.DataType(), TFloatingPointAccuracy::fpaSingle);
    sink.ProcessBlock32(100);
    // Measured in bytes: 100 frames of 4 bytes each.
    EXPECT_EQ(static_cast<char*>(sink.InputData()) - reinterpret_cast<char*>(data + 2), 400);
    sink.ProcessSample32(7.0f);
    EXPECT_EQ(sink.Seen.back(), 7.0f);
    // After a sample passed by value the pointer is null and doesn't return to data, so
    // SetInputData is needed before the next call without an argument.
    EXPECT_EQ(sink.InputData(), nullptr);
    sink.ProcessBlock64(nullptr, 3);
    EXPECT_EQ(sink.DataType(), TFloatingPointAccuracy::fpaDouble);
    EXPECT_EQ(sink.Frames, (std::vector<int32_t>{100, 3}));
}

TEST(DspComponents, SampleRateSourcesAndAudioComponents) {
    TSampleRateSource source;
    EXPECT_EQ(source.SampleRateReciprocal(), 1 / 44100.0);
    EXPECT_EQ(ErrorOf([&] { source.SetSampleRate(0); }), "SampleRate must be larger than 0!");
    source.SetSampleRate(-96000);
    EXPECT_EQ(source.SampleRate(), 96000.0);
    // The reciprocal has to follow each accepted rate, including one given as a negative number.
    EXPECT_EQ(source.SampleRateReciprocal(), 1 / 96000.0);

    TAudioComponent component;
    component.SetSampleRate(48000);
    EXPECT_EQ(component.SampleRate(), 48000.0);
    component.SetSampleRateSource(&source);
    component.SetSampleRate(22050); // ignored: the external source rules
    EXPECT_EQ(component.SampleRate(), 96000.0);
    component.SetSampleRateSource(nullptr); // an own source with the external one's settings
    // Only the settings were copied, so moving the old external source no longer reaches the
    // component.
    source.SetSampleRate(44100);
    EXPECT_EQ(component.SampleRate(), 96000.0);

    // Assign shares the source; the copy does not free it.
    {
        TAudioComponent copy;
        copy.Assign(component);
        EXPECT_EQ(copy.SampleRate(), 96000.0);
        // The component has its own source again, so its setter works, and the copy sees the new
        // rate because both read the same source.
        component.SetSampleRate(32000);
        EXPECT_EQ(copy.SampleRate(), 32000.0);
    }
    // The copy is gone by now. Had it freed the shared source, this would read freed memory.
    EXPECT_EQ(component.SampleRate(), 32000.0);
}

TEST(DspComponents, ChangesTravelUpTheOwnerChain) {
    TDAVUpdateAbleObject top;
    // Declared after its owner, so it is destroyed first.
    TDAVUpdateAbleObject child(&top);
    int topNotified = 0, childNotified = 0;
    top.SetOnNotifyChange([&](TPersistent*) { ++topNotified; });
    child.SetOnNotifyChange([&](TPersistent*) { ++childNotified; });
    child.BeginUpdate();
    child.NotifyChange(&child); // silent while updating
    EXPECT_EQ(childNotified, 0);
    // Here closing the update does raise the handler, once, unlike EndUpdate on the rate probe,
    // which stays quiet.
    child.EndUpdate();
    EXPECT_EQ(childNotified, 1);
    EXPECT_EQ(topNotified, 0); // the top has no owner: it passes nothing on and raises nothing
    TDAVUpdateAbleObject orphan;
    // Shares the child's counter, so a handler raised without an owner would show as 2.
    orphan.SetOnNotifyChange([&](TPersistent*) { ++childNotified; });
    orphan.NotifyChange(&orphan);
    EXPECT_EQ(childNotified, 1);

    // Owned components are freed with their owner.
    auto* owner = new TNotifiableComponent;
    // The owner holds this object from here on; deleting it separately as well would risk freeing
    // it twice, and the pointer is invalid once the owner is gone.
    auto* owned = new TNotifiableComponent(owner);
    EXPECT_EQ(owned->Owner(), owner);
    delete owner; // frees owned too (the leak checker of sanitised builds sees it)
}

} // namespace
