// Trace modules: Trace Data, Trace String and Trace Midi write what arrives on
// their inlet as trace lines; Get Trace keeps the last trace lines that match
// its filter and offers them as a comma text and as the last line.
//
// The writers run in the thread that delivers the value, often a patch's
// processing thread: each keeps to a budget of lines per second and reports
// how many it dropped once the next second begins, so that a fast flow cannot
// flood the trace. Get Trace receives lines on the main thread and hands them
// to its outlets in its per-block step, on the patch thread, through a small
// mailbox; the step never waits for the main thread. Trace Settings has no
// terminals: its settings window shows the trace panel's own settings lines,
// which point at the panel, so editing them there edits the panel.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uMIDIText.h"
#include "engine/modules/uModuleIds.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// Lines a writer may trace in one second.
inline constexpr int32_t TraceLinesPerSecond = 100;

enum class TTraceKind { Data, String, Midi };

class TpgTarvo_Trace_Data : public TuModule {
  public:
    TpgTarvo_Trace_Data(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                        TTraceKind AKind)
        : TuModule(AOwner, L, T, Q1, Q2, AAbstract), Kind(AKind) {}
    void CreateControls() override {
        SetBackColor(Palette(Kind == TTraceKind::Midi ? clMIDIModuleColor : clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        CreateTraceInlet();
        traceMode = TuListBox::CreateComboBox(this, "trace mode", 0, 0, "trace,trace & log file,log file only");
        registerControl(traceMode, true, false, false);
        traceMode->setItemIndex(0);
        onChanged = TuSwitch::CreateRightLed<TuOpSwitch>(this, "on change", 0, 0);
        registerControl(onChanged, true, false, false);
        onChanged->SetValue(1, false);
        const char* capt = Kind == TTraceKind::Data ? "data" : Kind == TTraceKind::String ? "text" : "midi";
        CreatePanCtrlCaption(capt);
        CaptionString = capt;
    }
    virtual void CreateTraceInlet() {
        switch (Kind) {
        case TTraceKind::Data:
            toTrace = TuFader::CreateFloatValue<TuOpFader>(this, "data", 0, 0, "", "%g");
            toTrace->EVT->MinMaxNoLimit = LongBoolTrue;
            toTrace->AllowZeroLenAsInput = LongBoolTrue;
            break;
        case TTraceKind::String:
            toTrace = TuFader::CreateTextField<TuOpFader>(this, "string", "", 0, 0);
            toTrace->SavedName = "text";
            toTrace->AllowZeroLenAsInput = LongBoolTrue;
            break;
        case TTraceKind::Midi:
            toTrace = TuFader::CreateMIDIVumeter<TuOpFader>(this, "midi", 0, 0);
            break;
        }
        registerControl(toTrace, true, false, true);
        SetDirectCallBack(*this, toTrace);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        if (WParam == 0) {
            TraceValue();
        } else if (WParam == idCaptionInletChanged && PanCtrlCaption) {
            CaptionString = PanCtrlCaption->EVT->GetText();
            ShowValueAsCaption(*this, *toTrace, CaptionString);
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

  private:
    void TraceValue() {
        const TEVT& e = *toTrace->EVT;
        switch (Kind) {
        case TTraceKind::Data:
            doTrace(CaptionString + "[" + std::to_string(std::max(0, e.Flen)) + "]  " + e.EVTtoString(32, ""));
            break;
        case TTraceKind::String: {
            const std::u16string t = e.GetText16();
            doTrace(CaptionString + "[" + std::to_string(t.size()) + "]  " + UTF16ToUTF8(t));
            break;
        }
        case TTraceKind::Midi:
            for (int32_t i = 0; i < e.Flen; ++i)
                doTrace(MidiEventToText(i, e));
            break;
        }
    }
    // One line in the chosen mode, within the budget of the current second.
    void doTrace(const std::string& S) {
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        const auto mode = static_cast<TTraceMode>(std::clamp(traceMode->getItemIndex(), 0, 2));
        if (now != Second) {
            Second = now;
            Spent = 0;
            if (Dropped > 0) {
                TraceToPanel(GetCaption() + ": " + std::to_string(Dropped) + " trace lines dropped", false, mode);
                Dropped = 0;
            }
        }
        if (Spent >= TraceLinesPerSecond) {
            ++Dropped;
            return;
        }
        ++Spent;
        TraceToPanel(S, false, mode);
    }

    TTraceKind Kind;
    TuFader* toTrace = nullptr;
    TuSwitch* onChanged = nullptr;
    std::string CaptionString;
    TuListBox* traceMode = nullptr;
    int64_t Second = 0;
    int32_t Spent = 0, Dropped = 0;
};

class TpgTarvo_Get_Trace : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgTarvo_Get_Trace() override { RemoveTraceReceiver(this); }
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        Filter = TuFader::CreateTextField<TuOpFader>(this, "filter", "", 0, 0);
        registerControl(Filter, true, false, true);
        nbLines = TuFader::CreateIntValue<TuOpFader>(this, "num of lines max", 0, 0, "");
        registerControl(nbLines, true, false, false);
        nbLines->SetValue(10, false);
        nbLines->DefaultValue = 10;
        CommaText = OutText("comma text");
        LastLine = OutText("last line");
        AddTraceReceiver(this, [this](const std::string& S) { ProcessTrace(S); });
    }

    // A line the trace panel shows (main thread).
    void ProcessTrace(const std::string& S) {
        const std::string filter = Filter->EVT->GetText();
        if (!filter.empty() && S.find(filter) == std::string::npos) return;
        const int32_t most = nbLines->EVT->GetIntegerValue();
        while (!SL.empty() && static_cast<int32_t>(SL.size()) >= most)
            SL.erase(SL.begin());
        SL.push_back(S);
        std::lock_guard<std::mutex> g(FMailLock);
        FMailText = JoinCommaText(SL, true);
        FMailLast = S;
        FMailFull = true;
    }

    // The newest lines reach the outlets in the patch's block.
    void Process() override {
        std::unique_lock<std::mutex> g(FMailLock, std::try_to_lock);
        if (!g.owns_lock() || !FMailFull) return;
        FMailFull = false;
        CommaText->EVT->SetText(FMailText);
        LastLine->EVT->SetText(FMailLast);
    }

    TuFader *CommaText = nullptr, *LastLine = nullptr, *Filter = nullptr, *nbLines = nullptr;
    std::vector<std::string> SL; // the kept lines, oldest first (main thread)

  private:
    TuFader* OutText(const std::string& Capt) {
        TuFader* f = TuFader::CreateTextField<TuOpFader>(this, Capt, "", 0, 0);
        registerControl(f, false, true, true);
        f->SetEditEnabled(false);
        f->DontNeedSave = LongBoolTrue;
        return f;
    }
    std::mutex FMailLock;
    std::string FMailText, FMailLast;
    bool FMailFull = false;
};

class TpgTarvo_Trace_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        DontNeedSave = LongBoolTrue;
        CanShowInfo = LongBoolTrue;
        ExpandState = 2;
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        CreateInfoEditorSettings();
        TuTracePanel* panel = TracePanel();
        if (!panel) return;
        panel->CreateSettingsIfNeeded();
        MergeSettings(panel, true, false, false);
        // The panel's size belongs to the window that holds it.
        for (const char* name : {"size", "width", "height"})
            DeleteSettingLine(name);
    }
};

} // namespace

void TraceKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgTarvo_Trace_Data>(Out, {10, "TpgTarvo_Trace_Data", "Trace Data", "System"}, TTraceKind::Data);
    AddKind<TpgTarvo_Trace_Data>(Out, {799, "TpgTarvo_Trace_String", "Trace String", "System"},
                                                TTraceKind::String);
    AddKind<TpgTarvo_Trace_Data>(Out, {580, "TpgTarvo_Trace_MIDI", "Trace Midi", "System"},
                                                TTraceKind::Midi);
    AddKind<TpgTarvo_Get_Trace>(Out, {573, "TpgTarvo_Get_Trace", "Get Trace", "System"});
    AddKind<TpgTarvo_Trace_Settings>(Out, {839, "TpgTarvo_Trace_Settings", "Trace Settings", "System"});
}

} // namespace tarvo
