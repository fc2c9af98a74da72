#include "engine/patch/uPatchProcessor.h"

#include <emmintrin.h>

#include <chrono>
#include <exception>
#include <thread>
#include <unordered_map>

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

// Scalar steps over W registers of four samples.
template <int W> inline void StepRegisters(__m128 (&x)[W], TScalarStep Step, float c) {
    const __m128 v = _mm_set1_ps(c);
    switch (Step) {
    case TScalarStep::Mul:
        for (__m128& r : x)
            r = _mm_mul_ps(r, v);
        break;
    case TScalarStep::Add:
        for (__m128& r : x)
            r = _mm_add_ps(r, v);
        break;
    case TScalarStep::Sub:
        for (__m128& r : x)
            r = _mm_sub_ps(r, v);
        break;
    default: { // Abs: the sign bit cleared
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (__m128& r : x)
            r = _mm_and_ps(r, magnitude);
        break;
    }
    }
}

// W registers of four samples, or one sample alone (Single) in the low lane.
template <int W, bool Single = false>
inline void StepTile(const float* In, float* Out, const TScalarStep* Steps, const float* Values, int32_t Count) {
    __m128 x[W];
    for (int k = 0; k < W; ++k)
        x[k] = Single ? _mm_load_ss(In) : _mm_loadu_ps(In + 4 * k);
    for (int32_t s = 0; s < Count; ++s)
        StepRegisters(x, Steps[s], Values[s]);
    for (int k = 0; k < W; ++k)
        Single ? _mm_store_ss(Out, x[k]) : _mm_storeu_ps(Out + 4 * k, x[k]);
}

// Every sample through the Count steps in order, one IEEE operation each, as
// the steps one by one would give; In and Out are the same array or apart
// (each tile is read whole before it is written).
void ScalarSteps(const float* In, float* Out, int32_t N, const TScalarStep* Steps, const float* Values,
                 int32_t Count) {
    int32_t i = 0;
    for (; i + 32 <= N; i += 32)
        StepTile<8>(In + i, Out + i, Steps, Values, Count);
    for (; i + 4 <= N; i += 4)
        StepTile<1>(In + i, Out + i, Steps, Values, Count);
    for (; i < N; ++i)
        StepTile<1, true>(In + i, Out + i, Steps, Values, Count);
}

} // namespace

TPatchProcessor::TPatchProcessor() {
    for (TEVT& b : FRunBuffer)
        b.create(nullptr, EVTBlockSize());
}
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
    for (const TRunEvent& r : FRunEvents)
        if (TEVT* e = r.Outlet ? r.Node->NodeOutletEVT(r.Terminal) : r.Node->NodeInletEVT(r.Terminal))
            e->FInRun.store(0, std::memory_order_relaxed);
    FRunEvents.clear();
    FPlain.clear();
    FRunLines = 0;
    FFused.clear();
    FLines.clear();
    FNodes.clear();
    for (auto& p : FPorts)
        p.clear();
    FOtherOutPorts.clear();
}

void TPatchProcessor::Bind(const TCompiledPatch& Compiled, const std::vector<TPatchNode*>& Nodes,
                           const std::vector<int32_t>& Nums) {
    const bool runsAllowed = !FRunBroken;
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
    std::vector<int32_t> origin; // the compiled line of each bound one
    origin.reserve(Compiled.Lines.size());
    std::vector<char> started(static_cast<size_t>(Compiled.ScratchCount), 0);
    for (const TProcLine& l : Compiled.Lines) {
        const auto here = static_cast<int32_t>(&l - Compiled.Lines.data());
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
                origin.push_back(here);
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
        origin.push_back(here);
    }
    // A module whose outlet several lent inlets recompute (both operands
    // wired to audio) computes it once a block, at the last of them: the
    // lines before only lend. A module's inlet lines follow each other, with
    // at most other modules' settings read between them, and nothing reads
    // the outlet before the last one has run.
    for (size_t k = 0; k < FLines.size(); ++k) {
        TBoundLine& l = FLines[k];
        if (l.Kind != pkLendWire || !l.Lend.Out) continue;
        for (size_t j = k + 1; j < FLines.size(); ++j) {
            const TBoundLine& o = FLines[j];
            if (o.Kind == pkGetSetting) continue;
            if (o.Module != l.Module) break;
            if (o.Kind != pkLendWire || o.Lend.Out != l.Lend.Out) continue;
            const TInletRoutine lend = FNodes[static_cast<size_t>(l.Module)]->NodeInletLendOnly(
                Compiled.Lines[static_cast<size_t>(origin[k])].Terminal);
            if (lend.Proc && lend.Inlet == l.Lend.Inlet) l.Lend = lend;
            break;
        }
    }
    // A lend straight before its module's block routine runs both from one
    // dispatch: the block follows the value it waits for.
    for (size_t k = 0; k + 1 < FLines.size(); ++k)
        if (FLines[k].Kind == pkLendWire && FLines[k + 1].Kind == pkRunRoutine &&
            FLines[k].Module == FLines[k + 1].Module)
            FLines[k].Kind = pkLendThenRun;
    FormRuns(origin, Compiled, runsAllowed);
}

// Runs. A lend whose routine recomputes its module's outlet from the inlet
// and fixed operands alone (TInletRoutine::Out), when that outlet's one wire
// is the next line's, a lend of the same kind, hands its block to that line
// through one of two run buffers instead of through the outlet: a chain of
// such stages computes in two buffers that stay in the first-level cache,
// where it would write one block per outlet. A module of a run has no other
// line (nothing else writes its outlet or reads its inlets), and the audio
// outlets and inlets between its lines are left aside (TEVT::FInRun): a
// hidden one keeps the value it had, so a reader from outside the list sees
// an earlier block; a shown one takes the block's value at display rate
// (ShownRefreshMs), and at the next block when its control was just shown,
// so an open editor costs the block path a copy now and then, not a copy a
// block.
void TPatchProcessor::FormRuns(const std::vector<int32_t>& Origin, const TCompiledPatch& Compiled,
                               bool Allowed) {
    FRunBroken = false;
    FPlain.assign(FLines.size(), TPlainLine{});
    FSinceRefreshMs = ShownRefreshMs; // shown events take their value at the first block
    if (!Allowed) return;
    std::unordered_map<int32_t, int32_t> linesOf;
    std::unordered_map<const TEVT*, int32_t> readers;
    for (const TBoundLine& l : FLines) {
        ++linesOf[l.Module];
        if (l.Src) ++readers[l.Src];
    }
    const auto recomputes = [&](const TBoundLine& l) {
        return l.Kind == pkLendWire && l.Lend.Out && linesOf[l.Module] == 1;
    };
    // Marked, so that a control shown later asks for its value at the next
    // block (TEVT::NoteRunEventShown).
    const auto leaveAside = [](TEVT& out, TEVT& in) {
        out.FInRun.store(1);
        in.FInRun.store(1);
        return true;
    };
    const size_t n = FLines.size();
    // A line's input is audio when its source is, or when it reads the outlet
    // of the lend before it, whose input is audio (a module that recomputes
    // from one lent inlet keeps its flow).
    std::vector<char> hands(n, 0);
    bool audio = false;
    for (size_t k = 0; k + 1 < n; ++k) {
        const TBoundLine &a = FLines[k], &b = FLines[k + 1];
        const bool fed = k > 0 && FLines[k - 1].Kind == pkLendWire && linesOf[FLines[k - 1].Module] == 1 &&
                         Compiled.Lines[static_cast<size_t>(Origin[k])].SrcModule == FLines[k - 1].Module;
        audio = (a.Src && a.Src->FlowType.isType(AUDIO)) || (audio && fed);
        hands[k] = recomputes(a) && recomputes(b) && b.Src == a.Lend.Out && audio && readers[b.Src] == 1 &&
                   leaveAside(*a.Lend.Out, *b.Lend.Inlet);
    }
    int32_t held = -1; // the run buffer the line before handed on
    for (size_t k = 0; k < n; ++k) {
        TBoundLine& l = FLines[k];
        TPatchNode* node = FNodes[static_cast<size_t>(l.Module)];
        const int32_t next = hands[k] ? (held == 0 ? 1 : 0) : -1;
        if (held >= 0 || next >= 0) FPlain[k] = {l.Lend, l.Src, node, -1, -1, {}, {}};
        if (held >= 0) {
            // The block waits in the run buffer: the inlet is left aside (it
            // stays linked to its lender for the refreshes).
            FPlain[k].InTerminal = Compiled.Lines[static_cast<size_t>(Origin[k])].Terminal;
            FPlain[k].InShow = node->NodeShowTarget(FPlain[k].InTerminal);
            FRunEvents.push_back({node, FPlain[k].InTerminal, false});
            l.Lend.Inlet = &FRunBuffer[held];
            l.Src = l.Lend.Inlet;
            l.Kind = pkRunInPlace;
        }
        if (next >= 0) {
            FPlain[k].OutTerminal = Compiled.Lines[static_cast<size_t>(Origin[k + 1])].SrcTerminal;
            FPlain[k].OutShow = node->NodeShowTarget(FPlain[k].OutTerminal);
            FRunEvents.push_back({node, FPlain[k].OutTerminal, true});
            l.Lend.Out = &FRunBuffer[next];
            if (l.Kind == pkLendWire) l.Kind = pkLendIntoRun;
        }
        if (held >= 0 || next >= 0) ++FRunLines;
        held = next;
    }
    FuseScalarSteps(Origin, Compiled);
}

// Consecutive lines of a run that take their block in place and whose
// recompute is one operation with a single-cell operand (TScalarStep) are
// computed together: each tile of samples goes through all of them in
// registers and is stored once, where one by one every step stores the whole
// block. What each step gives is unchanged, and the blocks between them were
// never seen (they live in the run buffers).
void TPatchProcessor::FuseScalarSteps(const std::vector<int32_t>& Origin, const TCompiledPatch& Compiled) {
    const auto step = [&](size_t k) {
        const TBoundLine& l = FLines[k];
        if (l.Kind != pkRunInPlace) return TScalarStep::None;
        const TScalarStep s = FNodes[static_cast<size_t>(l.Module)]->NodeInletScalarStep(
            Compiled.Lines[static_cast<size_t>(Origin[k])].Terminal);
        return s == TScalarStep::Abs || l.Lend.Other ? s : TScalarStep::None;
    };
    const size_t n = FLines.size();
    for (size_t k = 0; k < n;) {
        TFusedSteps g;
        size_t e = k;
        for (TScalarStep s; e < n && (s = step(e)) != TScalarStep::None; ++e) {
            g.Steps.push_back(s);
            g.Operands.push_back(FLines[e].Lend.Other);
        }
        if (e - k >= 2 && FFused.size() < UINT16_MAX) {
            g.First = static_cast<int32_t>(k);
            g.Count = static_cast<int32_t>(e - k);
            g.Values.resize(e - k);
            FFused.push_back(std::move(g));
            FLines[k].Kind = pkRunFused;
            FLines[k].Fused = static_cast<uint16_t>(FFused.size());
        }
        k = e > k ? e : k + 1;
    }
}

bool TPatchProcessor::RunFused(TFusedSteps& G) {
    const TEVT& in = *FLines[static_cast<size_t>(G.First)].Lend.Inlet;
    const int32_t n = in.Flen;
    if (n < 1) return false;
    for (int32_t s = 0; s < G.Count; ++s) {
        const TEVT* o = G.Operands[static_cast<size_t>(s)];
        if (G.Steps[static_cast<size_t>(s)] == TScalarStep::Abs) continue;
        if (o->Flen != 1) return false;
        G.Values[static_cast<size_t>(s)] = o->Pvalue[0];
    }
    TEVT& out = *FLines[static_cast<size_t>(G.First + G.Count - 1)].Lend.Out;
    out.setLen(n);
    ScalarSteps(in.Pvalue, out.Pvalue, n, G.Steps.data(), G.Values.data(), G.Count);
    return true;
}

bool TPatchProcessor::RunShown(size_t First) const {
    for (size_t k = First; k < FPlain.size() && FPlain[k].Node; ++k) {
        const TPlainLine& p = FPlain[k];
        if ((p.InTerminal >= 0 && p.Lend.Inlet->FShown.load(std::memory_order_relaxed)) ||
            (p.OutTerminal >= 0 && p.Lend.Out->FShown.load(std::memory_order_relaxed)))
            return true;
        if (p.OutTerminal < 0) break; // the run's last line
    }
    return false;
}

size_t TPatchProcessor::RunPlain(size_t First) {
    size_t k = First;
    for (; k < FPlain.size() && FPlain[k].Node; ++k) {
        const TPlainLine& p = FPlain[k];
        const TInletRoutine& r = p.Lend;
        // The controls lie apart from each other: fetched a few lines ahead.
        if (k + 8 < FPlain.size()) {
            __builtin_prefetch(FPlain[k + 8].InShow.Reads);
            __builtin_prefetch(FPlain[k + 8].OutShow.Reads);
        }
        TEVT& in = *r.Inlet;
        if (p.InTerminal >= 0 && p.Src->Flen >= 2 && in.MinMaxNoLimit && !in.FlowType.isType(MIDI)) {
            // Lent, shown or not: the list tells the control below, as a
            // display refresh does, instead of a copy compared a block.
            in.BorrowFrom(*p.Src);
            r.Proc(r, in);
        } else {
            r.Proc(r, *p.Src);
        }
        if (p.InShow.Proc && in.FShown.load(std::memory_order_relaxed)) p.InShow.Proc(p.InShow.Target);
        if (p.OutTerminal < 0) break;
        if (p.OutShow.Proc && r.Out->FShown.load(std::memory_order_relaxed)) p.OutShow.Proc(p.OutShow.Target);
    }
    return k;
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
    // The runs whose events are shown run through their events in this block.
    bool refresh = false;
    if (!FRunEvents.empty()) {
        const uint32_t shown = TEVT::RunEventsShown();
        FSinceRefreshMs += 1000.0 * TarvoSettings.BLOC / TarvoSettings.SampleRate;
        if (shown != FRefreshShown || FSinceRefreshMs >= ShownRefreshMs) {
            refresh = true;
            FRefreshShown = shown;
            FSinceRefreshMs = 0;
        }
    }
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
            case pkLendIntoRun:
                if (refresh && RunShown(static_cast<size_t>(i))) {
                    // The run's stages one by one through their own events.
                    i = static_cast<int32_t>(RunPlain(static_cast<size_t>(i)));
                    break;
                }
                l.Lend.Proc(l.Lend, *l.Src);
                // Taken through the inlet's own delivery (which recomputed the
                // module's own outlet, or refused the value): into the run too.
                if (!l.Lend.Inlet->Borrowed()) l.Lend.Proc(l.Lend, *l.Lend.Inlet);
                break;
            case pkRunFused:
                if (RunFused(FFused[l.Fused - 1u])) {
                    i += FFused[l.Fused - 1u].Count - 1;
                    break;
                }
                [[fallthrough]]; // one by one for this block
            case pkRunInPlace:
                // The lines of a run follow each other back to back: their
                // recomputes neither end nor cancel the block. An inlet's own
                // delivery refuses NULL: this block hands it on, the next
                // binding forms no runs.
                {
                    const TBoundLine* const first = FLines.data();
                    const TBoundLine* const end = first + count;
                    bool broken = false;
                    for (const TBoundLine* r = &l;;) {
                        broken |= r->Src->Flen < 0;
                        r->Lend.Proc(r->Lend, *r->Src);
                        if (++r == end || r->Kind != pkRunInPlace) break;
                        i = static_cast<int32_t>(r - first);
                    }
                    if (broken) FRunBroken = true;
                }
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
