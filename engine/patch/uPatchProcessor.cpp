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
TPatchProcessor::~TPatchProcessor() {
    Clear();
}

void TPatchProcessor::Clear() {
    // Every inlet keeps the value it was lent: the wire may be gone next. An
    // event freed with its control has unlinked itself already; the node
    // answers with what stands there now (the nodes outlive the binding).
    for (const TLentInlet& l : FLentInlets)
        if (TEVT* e = l.Node->NodeInletEVT(l.Terminal)) e->LinkLender(nullptr);
    FLentInlets.clear();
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
        TBoundLine b;
        b.Kind = l.Kind;
        b.Combine = l.Combine;
        b.Module = l.Module;
        b.W.Terminal = l.Terminal;
        if (l.Module >= 0 && l.Module < static_cast<int32_t>(Nodes.size()))
            b.W.Node = Nodes[static_cast<size_t>(l.Module)];
        if (!b.W.Node) continue;
        if (l.Scratch >= 0) b.W.Scratch = FScratch[static_cast<size_t>(l.Scratch)].get();
        TEVT* src = nullptr;
        if (l.SrcModule >= 0) {
            TPatchNode* n = l.SrcModule < static_cast<int32_t>(Nodes.size())
                                ? Nodes[static_cast<size_t>(l.SrcModule)]
                                : nullptr;
            src = n ? n->NodeOutletEVT(l.SrcTerminal) : nullptr;
            if (!src) continue; // an outlet without event carries nothing
            b.Src = src;
        }
        if (b.W.Scratch && (l.Kind == pkCopyToScratch || l.Kind == pkCombineWire)) {
            // The first wire that carries something starts the scratch event.
            char& s = started[static_cast<size_t>(l.Scratch)];
            b.Kind = s ? pkCombineWire : pkCopyToScratch;
            s = 1;
        }
        if (l.Kind == pkDeliverInlet && !started[static_cast<size_t>(l.Scratch)]) continue;
        if (b.Kind == pkCopyWire && !l.ToSetting && l.SrcModule != l.Module) {
            // A single wire between two modules: lent when the inlet can take it.
            const TInletRoutine r = b.W.Node->NodeInletRoutine(l.Terminal);
            if (r.Proc && r.Inlet && r.Inlet != src && !r.Inlet->FLender &&
                b.W.Node->NodeInletEVT(l.Terminal) == r.Inlet) {
                r.Inlet->LinkLender(src);
                FLentInlets.push_back({b.W.Node, l.Terminal});
                b.Kind = pkLendWire;
                b.Lend = r;
                FLines.push_back(b);
                continue;
            }
        }
        if (b.Kind == pkCopyWire || b.Kind == pkDeliverInlet)
            b.W.Deliver = b.W.Node->NodeDeliverTarget(l.Terminal);
        if (b.Kind == pkRunModule) {
            if (const TBlockRoutine r = b.W.Node->NodeBlockRoutine(); r.Proc) {
                b.Kind = pkRunRoutine;
                b.Block = r;
            } else {
                b.W.RunTarget = b.W.Node->NodeRunTarget();
            }
        }
        FLines.push_back(b);
    }
    // A lend straight before its module's block routine runs both from one
    // dispatch: the block follows the value it waits for.
    for (size_t k = 0; k + 1 < FLines.size(); ++k)
        if (FLines[k].Kind == pkLendWire && FLines[k + 1].Kind == pkRunRoutine &&
            FLines[k].Module == FLines[k + 1].Module)
            FLines[k].Kind = pkLendThenRun;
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
    if (m < 0 || m >= static_cast<int32_t>(FLastTraceMs.size())) return;
    double& last = FLastTraceMs[static_cast<size_t>(m)];
    if (now - last < 5000) return;
    last = now;
    const TPatchNode* n = FNodes[static_cast<size_t>(m)]; // bound lines name a node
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
                if (TEVT* e = l.W.Node->NodePortEVT()) e->Clear();
                break;
            case pkGetSetting:
                l.W.Node->NodeReadSetting(l.W.Terminal);
                break;
            case pkLendWire:
                l.Lend.Proc(l.Lend, *l.Src);
                break;
            case pkLendThenRun:
                l.Lend.Proc(l.Lend, *l.Src);
                if (DataOnly || State.processLoopCanceled.load(std::memory_order_relaxed)) break;
                ++i; // the next line is the routine
                FLines[static_cast<size_t>(i)].Block.Proc(FLines[static_cast<size_t>(i)].Block);
                break;
            case pkCopyWire:
                l.W.Deliver.Proc(l.W.Deliver.Target, l.W.Terminal, *l.Src);
                break;
            case pkCopyToScratch:
                l.Src->copyto(*l.W.Scratch);
                break;
            case pkCombineWire:
                switch (l.Combine) {
                case cmSum:
                    l.W.Scratch->AddEVT(*l.Src);
                    break;
                case cmConcat:
                    l.W.Scratch->ConcatEVT(*l.Src);
                    break;
                case cmCommaText:
                    l.W.Scratch->ConcatEVTWithComma(*l.Src);
                    break;
                }
                break;
            case pkDeliverInlet:
                l.W.Deliver.Proc(l.W.Deliver.Target, l.W.Terminal, *l.W.Scratch);
                break;
            case pkRunModule:
                l.W.RunTarget.Proc(l.W.RunTarget.Target);
                break;
            case pkRunRoutine:
                l.Block.Proc(l.Block);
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
