#include "engine/patch/uPatchProcessor.h"

#include <chrono>
#include <exception>
#include <thread>

#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

bool TPatchRunState::BeginBlock(double NowMs, bool PanelEnabled, bool& NotesOff) {
    NotesOff = false;
    if (loadingAt(NowMs)) return false;
    int32_t left = AboutToStop;
    if (left > 0) {
        --left;
        AboutToStop = left;
        NotesOff = left == 1;
    }
    return PanelEnabled || left > 0;
}

int32_t PortKindOfType(int32_t Num) {
    switch (Num) {
    case ModuleTypeAudioIn:
        return pkAudioInPort;
    case ModuleTypeAudioOut:
        return pkAudioOutPort;
    case ModuleTypeVideoIn:
        return pkVideoInPort;
    case ModuleTypeVideoOut:
        return pkVideoOutPort;
    case ModuleTypeMIDIIn:
        return pkMIDIInPort;
    case ModuleTypeMIDIOut:
        return pkMIDIOutPort;
    default:
        return -1;
    }
}

bool IsOtherOutputPortType(int32_t Num) {
    return Num == ModuleTypeDataOut || Num == ModuleTypeArrayOut || Num == ModuleTypeColorOut ||
           Num == ModuleTypeBitwiseOut || Num == ModuleTypeVideoOut;
}

namespace {

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TPatchProcessor::TPatchProcessor() = default;
TPatchProcessor::~TPatchProcessor() = default;

void TPatchProcessor::Clear() {
    FLines.clear();
    FNodes.clear();
    for (auto& p : FPorts)
        p.clear();
    FOtherOutPorts.clear();
}

void TPatchProcessor::Bind(const TCompiledPatch& Compiled, const std::vector<TPatchNode*>& Nodes,
                           const std::vector<int32_t>& Nums) {
    Clear();
    FNodes = Nodes;
    FLastTraceMs.assign(Nodes.size(), -1e12);
    while (static_cast<int32_t>(FScratch.size()) < Compiled.ScratchCount) {
        FScratch.push_back(std::make_unique<TEVT>(nullptr, 0));
    }
    for (size_t m = 0; m < Nums.size() && m < Nodes.size(); ++m) {
        const int32_t k = PortKindOfType(Nums[m]);
        if (k >= 0 && static_cast<int32_t>(FPorts[k].size()) < MaxPortsPerKind)
            FPorts[k].push_back(static_cast<int32_t>(m));
        if (IsOtherOutputPortType(Nums[m])) FOtherOutPorts.push_back(static_cast<int32_t>(m));
    }
    FLines.reserve(Compiled.Lines.size());
    std::vector<char> started(static_cast<size_t>(Compiled.ScratchCount), 0);
    for (const TProcLine& l : Compiled.Lines) {
        TBoundLine b{l.Kind, l.Combine, l.Module, l.Terminal, nullptr, nullptr, nullptr, {}, {}};
        if (l.Module >= 0 && l.Module < static_cast<int32_t>(Nodes.size()))
            b.Node = Nodes[static_cast<size_t>(l.Module)];
        if (!b.Node) continue;
        if (l.Scratch >= 0) b.Scratch = FScratch[static_cast<size_t>(l.Scratch)].get();
        if (l.SrcModule >= 0) {
            TPatchNode* src = l.SrcModule < static_cast<int32_t>(Nodes.size())
                                  ? Nodes[static_cast<size_t>(l.SrcModule)]
                                  : nullptr;
            b.Src = src ? src->NodeOutletEVT(l.SrcTerminal) : nullptr;
            if (!b.Src) continue; // an outlet without event carries nothing
        }
        if (b.Scratch && (l.Kind == pkCopyToScratch || l.Kind == pkCombineWire)) {
            // The first wire that carries something starts the scratch event.
            char& s = started[static_cast<size_t>(l.Scratch)];
            b.Kind = s ? pkCombineWire : pkCopyToScratch;
            s = 1;
        }
        if (l.Kind == pkDeliverInlet && !started[static_cast<size_t>(l.Scratch)]) continue;
        if (b.Kind == pkCopyWire || b.Kind == pkDeliverInlet)
            b.Deliver = b.Node->NodeDeliverTarget(l.Terminal);
        if (b.Kind == pkRunModule) b.RunTarget = b.Node->NodeRunTarget();
        FLines.push_back(b);
    }
}

void TPatchProcessor::ClearOutputs() {
    for (int32_t m : FPorts[pkAudioOutPort])
        if (TEVT* e = FNodes[static_cast<size_t>(m)]->NodePortEVT()) e->ClearAudio();
    for (int32_t m : FPorts[pkMIDIOutPort])
        if (TEVT* e = FNodes[static_cast<size_t>(m)]->NodePortEVT()) e->SetNULL();
    for (int32_t m : FOtherOutPorts)
        if (TEVT* e = FNodes[static_cast<size_t>(m)]->NodePortEVT()) e->SetNULL();
}

void TPatchProcessor::PassThrough() {
    auto pass = [&](TPortKind In, TPortKind Out, bool Audio) {
        const auto& ins = FPorts[In];
        const auto& outs = FPorts[Out];
        for (size_t k = 0; k < outs.size(); ++k) {
            TEVT* o = FNodes[static_cast<size_t>(outs[k])]->NodePortEVT();
            if (!o) continue;
            TEVT* i = k < ins.size() ? FNodes[static_cast<size_t>(ins[k])]->NodePortEVT() : nullptr;
            if (i)
                i->copyto(*o);
            else if (Audio)
                o->ClearAudio();
            else
                o->Clear();
        }
    };
    pass(pkAudioInPort, pkAudioOutPort, true);
    pass(pkMIDIInPort, pkMIDIOutPort, false);
    for (int32_t m : FOtherOutPorts)
        if (TEVT* e = FNodes[static_cast<size_t>(m)]->NodePortEVT()) e->SetNULL();
}

void TPatchProcessor::Exception(int32_t Line, const std::string& Message) {
    const int32_t m = FLines[static_cast<size_t>(Line)].Module;
    if (OnException) {
        OnException(Line, m, Message);
        return;
    }
    // One trace per module every 5 s: a module that throws every block must not flood.
    const double now = NowMs();
    double& last = FLastTraceMs[static_cast<size_t>(m)];
    if (now - last < 5000) return;
    last = now;
    const TPatchNode* n = FLines[static_cast<size_t>(Line)].Node;
    TraceError("processException step " + std::to_string(Line) + " module " + std::to_string(m) + " " +
                   (n ? n->NodeName() : std::string()) + ": " + Message,
               true);
}

TBlockEnd TPatchProcessor::Run(TPatchRunState& State, bool DataOnly, const std::atomic<bool>* NeedRecompile) {
    const auto count = static_cast<int32_t>(FLines.size());
    for (int32_t i = 0; i < count; ++i) {
        const TBoundLine& l = FLines[static_cast<size_t>(i)];
        if (DataOnly && !IsDataStep(l.Kind)) continue;
        try {
            switch (l.Kind) {
            case pkOnOffTest:
                if (State.Desactivated) {
                    ClearOutputs();
                    return beDeactivated;
                }
                break;
            case pkBypassTest:
                if (State.Bypassed) {
                    PassThrough();
                    return beBypassed;
                }
                break;
            case pkClearMidiOut:
                if (TEVT* e = l.Node->NodePortEVT()) e->Clear();
                break;
            case pkGetSetting:
                l.Node->NodeReadSetting(l.Terminal);
                break;
            case pkCopyWire:
                l.Deliver.Proc(l.Deliver.Target, l.Terminal, *l.Src);
                break;
            case pkCopyToScratch:
                l.Src->copyto(*l.Scratch);
                break;
            case pkCombineWire:
                switch (l.Combine) {
                case cmSum:
                    l.Scratch->AddEVT(*l.Src);
                    break;
                case cmConcat:
                    l.Scratch->ConcatEVT(*l.Src);
                    break;
                case cmCommaText:
                    l.Scratch->ConcatEVTWithComma(*l.Src);
                    break;
                }
                break;
            case pkDeliverInlet:
                l.Deliver.Proc(l.Deliver.Target, l.Terminal, *l.Scratch);
                break;
            case pkRunModule:
                l.RunTarget.Proc(l.RunTarget.Target);
                break;
            case pkBreakPoint:
                // The continue path is the atomic flag alone: the engine waits
                // here holding its locks, so nothing that frees it may need them.
                while (TarvoSettings.BreakPoint && !(NeedRecompile && *NeedRecompile))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (NeedRecompile && *NeedRecompile) return beAbandoned;
                break;
            }
        } catch (const std::exception& e) {
            Exception(i, e.what());
        } catch (...) {
            Exception(i, "unknown exception");
        }
        if (State.processLoopCanceled.load(std::memory_order_relaxed)) {
            State.processLoopCanceled = false;
            return beCanceled;
        }
    }
    return beDone;
}

} // namespace tarvo
