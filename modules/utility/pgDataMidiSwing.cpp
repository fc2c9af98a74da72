// Swing of triggers and MIDI notes: an event that arrives on the off-beat half
// of a pair of note values (between 0.45 of the pair and the swung position)
// waits until the swung position of the synchro's beat; the others pass at
// once. The MIDI module holds each note-off back by as much as its note-on.
//
// Waiting events sit in a fixed pool (no allocation per event). When the pair
// starts again, every waiting position moves back by one pair: an event due
// past the end of a pair (a late note-off) is released in the next pair, and
// one whose position the synchro jumped over is released at once. The MIDI
// outlet takes at most one block size of messages a block; the rest wait.
#include <algorithm>
#include <array>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/generators/pgSyncedGenerators.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

inline constexpr int32_t SwingPoolSize = 255;
// Below this position in the pair an event is on the beat half.
inline constexpr double SwingOnBeatEnd = 0.45;

// The pending pool and the pair position, shared by both modules.
class TSwingPool {
  public:
    struct TEntry {
        double Start = 0, Due = 0;
        bool Pending = false;
    };
    // The position in the pair of the synchro's current beat position, for
    // base index n (0 "beat" ... 3 "32th"); 0 without a synchro.
    void Follow(const TuSynchroPanel* ASync, int32_t n) {
        double q = 0;
        if (ASync) {
            const double x = ASync->GetTimeInfo().PpqPos * std::ldexp(1.0, n - 1);
            q = std::isfinite(x) ? x - std::floor(x) : 0;
        }
        // A new pair: what waits is now one pair nearer.
        if (q < ppQ)
            for (int32_t i = 0; i < BufferLen; ++i)
                if (buffer[size_t(i)].Pending) buffer[size_t(i)].Due -= 1;
        ppQ = q;
    }
    static double SwungPosition(float ASwing) { return double(ASwing) * 0.166666 / 100 + 0.5; }
    // Where an event arriving now is due.
    double DueNow(double swv) const { return (ppQ > SwingOnBeatEnd && ppQ < swv) ? swv : ppQ; }
    // The slot the event takes.
    int32_t Add(double ADue) {
        int32_t slot = -1;
        for (int32_t i = 0; i < BufferLen && slot < 0; ++i)
            if (!buffer[size_t(i)].Pending) slot = i;
        if (slot < 0 && BufferLen < SwingPoolSize) slot = BufferLen++;
        if (slot < 0) slot = posBufferFull = (posBufferFull + 1) % BufferLen;
        buffer[size_t(slot)] = {ppQ, ADue, true};
        return slot;
    }
    // Releases the due slots in slot order, up to AMax of them, calling F(slot).
    template <class F> void Release(int32_t AMax, F&& Each) {
        for (int32_t i = 0; i < BufferLen && AMax > 0; ++i) {
            TEntry& e = buffer[size_t(i)];
            if (e.Pending && e.Due <= ppQ) {
                e.Pending = false;
                --AMax;
                Each(i);
            }
        }
    }
    double ppQ = 0;

  private:
    std::array<TEntry, SwingPoolSize> buffer{};
    int32_t BufferLen = 0;
    int32_t posBufferFull = -1;
};

// What both modules declare after their inlet and outlet.
void AddSwingControls(TuModule& M, TuFader*& ASwing, TuListBox*& ABase) {
    ASwing = TuFader::CreateFloatSlider<TuOpFader>(&M, "swing", 0, 0, "", "%.0f");
    ASwing->SetMinMax(0, 100);
    ASwing->SetValue(0, false);
    M.registerControl(ASwing, true, false, true);
    M.SetSeparator(ASwing, true, "");
    ABase = TuListBox::CreateComboBox(&M, "base", 0, 0, "beat,8th,16th,32th");
    M.registerControl(ABase, true, false, true);
    ABase->setItemIndex(0);
}

bool Bypassed(const TuModule& M) {
    return M.Bypass && M.Bypass->EVT->GetValue() != 0;
}

class TpgSynchro_Swing_Trigger : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        CreateBypass(false);
        input = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "in", 0, 0);
        input->EVT->setLen(0);
        registerControl(input, true, false, true);
        SetSeparator(input, true, "");
        output = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "out", 0, 0);
        registerControl(output, false, true, true);
        AddSwingControls(*this, Swing, BaseQuantiz);
        SetBackColor(Palette(clDataModuleColor));
    }

    void Process() override {
        TEVT& out = *output->EVT;
        if (Bypassed(*this)) {
            input->EVT->copyto(out);
            return;
        }
        Pool.Follow(GetSynchro(*this).Sync, std::clamp(BaseQuantiz->getItemIndex(), 0, 3));
        const double swv = TSwingPool::SwungPosition(Swing->EVT->GetValue());
        out.setLen(1);
        out.Pvalue[0] = 0;
        if (input->EVT->Flen > 0 && input->EVT->Pvalue[0] == 1) {
            input->Flash();
            Pool.Add(Pool.DueNow(swv));
        }
        Pool.Release(SwingPoolSize, [&](int32_t) { out.Pvalue[0] = 1; });
        if (out.Pvalue[0] == 1) output->Flash();
    }

    TuSwitch *input = nullptr, *output = nullptr;
    TuFader* Swing = nullptr;
    TuListBox* BaseQuantiz = nullptr;
    TSwingPool Pool;
};

class TpgMIDI_Swing : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        CreateBypass(false);
        input = TuFader::CreateMIDIFader<TuOpFader>(this, "midi in", 0, 0);
        input->SetFlowType(MIDI);
        registerControl(input, true, false, true);
        SetSeparator(input, true, "");
        output = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
        output->SetFlowType(MIDI);
        registerControl(output, false, true, true);
        AddSwingControls(*this, Swing, BaseQuantiz);
        BaseQuantiz->SavedName = "quantiz";
        SetBackColor(Palette(clMIDIModuleColor));
    }

    void Process() override {
        TEVT& in = *input->EVT;
        TEVT& out = *output->EVT;
        if (Bypassed(*this)) {
            in.copyto(out);
            return;
        }
        Pool.Follow(GetSynchro(*this).Sync, std::clamp(BaseQuantiz->getItemIndex(), 0, 3));
        const double swv = TSwingPool::SwungPosition(Swing->EVT->GetValue());
        for (int32_t i = 0; i < in.Flen; ++i) {
            const TMIDI m = *in.GetMIDIArrayValue(i);
            double due;
            if (m.Msg == 144)
                due = Pool.DueNow(swv);
            else if (m.Msg == 128 && m.Data1 < 128)
                due = Pool.ppQ + NoteOFFDelay[m.Data1];
            else
                continue;
            if (m.Data1 < 128) NoteOFFDelay[m.Data1] = due - Pool.ppQ;
            bufferMIDI[size_t(Pool.Add(due))] = m;
        }
        const int32_t room = std::max<int32_t>(1, TarvoSettings.BLOC);
        out.setMaxLen(room);
        int32_t n = 0;
        Pool.Release(room, [&](int32_t slot) {
            const TMIDI& m = bufferMIDI[size_t(slot)];
            if (m.Msg == 128 && m.Data1 < 128) NoteOFFDelay[m.Data1] = 0;
            out.setLen(n + 1);
            out.SetMIDIArrayValue(n++, m);
        });
        out.setLen(n);
    }

    TuFader *input = nullptr, *output = nullptr;
    TuFader* Swing = nullptr;
    TuListBox* BaseQuantiz = nullptr;
    TSwingPool Pool;
    std::array<TMIDI, SwingPoolSize> bufferMIDI{};
    std::array<double, 128> NoteOFFDelay{};
};

} // namespace

void SwingKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgSynchro_Swing_Trigger>(Out, {485, "TpgSynchro_Swing_Trigger", "Swing", "Generators"});
    AddKind<TpgMIDI_Swing>(Out, {486, "TpgMIDI_Swing", "Swing", "MIDI"});
}

} // namespace tarvo
