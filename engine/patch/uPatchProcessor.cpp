#include "engine/patch/uPatchProcessor.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uInletLend.h"

namespace tarvo {

namespace {
thread_local bool BreakPointsPassed = false;
} // namespace

TBreakPointsPassedScope::TBreakPointsPassedScope() : FWas(std::exchange(BreakPointsPassed, true)) {}

TBreakPointsPassedScope::~TBreakPointsPassedScope() {
    BreakPointsPassed = FWas;
}

bool TBreakPointsPassedScope::Active() {
    return BreakPointsPassed;
}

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

// What a step of a fused group does to a block, as the block's operands
// decide: with a single-cell operand (or none), or with an operand of the
// block's length read cell by cell (the V kinds).
enum TStepOp : uint8_t { opMul, opAdd, opSub, opAbs, opMulV, opAddV, opSubV };

// A step over W registers of four samples from sample I.
template <int W, bool Single>
[[gnu::always_inline]] inline void StepRegisters(__m128 (&x)[W], const TFusedStep& S, int32_t I) {
    switch (static_cast<TStepOp>(S.Op)) {
    case opMul: {
        const __m128 v = _mm_set1_ps(S.Value);
        for (__m128& r : x)
            r = _mm_mul_ps(r, v);
        break;
    }
    case opAdd: {
        const __m128 v = _mm_set1_ps(S.Value);
        for (__m128& r : x)
            r = _mm_add_ps(r, v);
        break;
    }
    case opSub: {
        const __m128 v = _mm_set1_ps(S.Value);
        for (__m128& r : x)
            r = _mm_sub_ps(r, v);
        break;
    }
    case opAbs: { // the sign bit cleared
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (__m128& r : x)
            r = _mm_and_ps(r, magnitude);
        break;
    }
    case opMulV:
        for (int k = 0; k < W; ++k)
            x[k] = _mm_mul_ps(x[k], Single ? _mm_load_ss(S.Cells + I) : _mm_loadu_ps(S.Cells + I + 4 * k));
        break;
    case opAddV:
        for (int k = 0; k < W; ++k)
            x[k] = _mm_add_ps(x[k], Single ? _mm_load_ss(S.Cells + I) : _mm_loadu_ps(S.Cells + I + 4 * k));
        break;
    case opSubV:
        for (int k = 0; k < W; ++k)
            x[k] = _mm_sub_ps(x[k], Single ? _mm_load_ss(S.Cells + I) : _mm_loadu_ps(S.Cells + I + 4 * k));
        break;
    }
}

// W registers of four samples from sample I, or one sample alone (Single) in
// the low lane.
template <int W, bool Single = false>
[[gnu::always_inline]] inline void StepTile(const float* In, float* Out, int32_t I, const TFusedStep* Steps,
                                            int32_t Count) {
    __m128 x[W];
    for (int k = 0; k < W; ++k)
        x[k] = Single ? _mm_load_ss(In + I) : _mm_loadu_ps(In + I + 4 * k);
    for (int32_t s = 0; s < Count; ++s)
        StepRegisters<W, Single>(x, Steps[s], I);
    for (int k = 0; k < W; ++k)
        Single ? _mm_store_ss(Out + I, x[k]) : _mm_storeu_ps(Out + I + 4 * k, x[k]);
}

// Every sample from From on through the Count steps in order, one IEEE
// operation each, as the steps one by one would give; In and Out are the same
// array or apart (each tile is read whole before it is written).
void ScalarSteps(const float* In, float* Out, int32_t From, int32_t N, const TFusedStep* Steps,
                 int32_t Count) {
    int32_t i = From;
    for (; i + 32 <= N; i += 32)
        StepTile<8>(In, Out, i, Steps, Count);
    for (; i + 4 <= N; i += 4)
        StepTile<1>(In, Out, i, Steps, Count);
    for (; i < N; ++i)
        StepTile<1, true>(In, Out, i, Steps, Count);
}

// The same over W registers of eight samples, where the processor has them:
// half the loads and passes over the steps. The operations are the same IEEE
// ones, so the cells are the same bits.
template <int W>
[[gnu::always_inline, gnu::target("avx")]] inline void StepTileAvx(const float* In, float* Out, int32_t I,
                                                                   const TFusedStep* Steps, int32_t Count) {
    __m256 x[W];
    for (int k = 0; k < W; ++k)
        x[k] = _mm256_loadu_ps(In + I + 8 * k);
    for (int32_t s = 0; s < Count; ++s) {
        const TFusedStep& f = Steps[s];
        const __m256 v = _mm256_set1_ps(f.Value);
        switch (static_cast<TStepOp>(f.Op)) {
        case opMul:
            for (__m256& r : x)
                r = _mm256_mul_ps(r, v);
            break;
        case opAdd:
            for (__m256& r : x)
                r = _mm256_add_ps(r, v);
            break;
        case opSub:
            for (__m256& r : x)
                r = _mm256_sub_ps(r, v);
            break;
        case opAbs: {
            const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
            for (__m256& r : x)
                r = _mm256_and_ps(r, magnitude);
            break;
        }
        case opMulV:
            for (int k = 0; k < W; ++k)
                x[k] = _mm256_mul_ps(x[k], _mm256_loadu_ps(f.Cells + I + 8 * k));
            break;
        case opAddV:
            for (int k = 0; k < W; ++k)
                x[k] = _mm256_add_ps(x[k], _mm256_loadu_ps(f.Cells + I + 8 * k));
            break;
        case opSubV:
            for (int k = 0; k < W; ++k)
                x[k] = _mm256_sub_ps(x[k], _mm256_loadu_ps(f.Cells + I + 8 * k));
            break;
        }
    }
    for (int k = 0; k < W; ++k)
        _mm256_storeu_ps(Out + I + 8 * k, x[k]);
}

// Starts on a cache line: the step's dispatch ran a chain of alternating
// steps at half the speed when the code before it moved this one elsewhere.
[[gnu::target("avx"), gnu::aligned(64)]] void ScalarStepsAvx(const float* In, float* Out, int32_t N, const TFusedStep* Steps,
                                           int32_t Count) {
    int32_t i = 0;
    for (; i + 64 <= N; i += 64)
        StepTileAvx<8>(In, Out, i, Steps, Count);
    for (; i + 8 <= N; i += 8)
        StepTileAvx<1>(In, Out, i, Steps, Count);
    ScalarSteps(In, Out, i, N, Steps, Count);
}

const bool HasAvx = __builtin_cpu_supports("avx");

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
    FStretches.clear();
    FModuleSteps.clear();
    FRoutineSteps.clear();
    FLendRunSteps.clear();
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
    // the outlet before the last one has run. Of two such lines side by side,
    // the one fed by the outlet the nearest recompute before writes is made
    // the last, so that a chain of them may form a run (FormRuns).
    std::vector<char> lendOnly(FLines.size(), 0);
    const auto lendOnlyOf = [&](size_t k) {
        return FNodes[static_cast<size_t>(FLines[k].Module)]->NodeInletLendOnly(
            Compiled.Lines[static_cast<size_t>(origin[k])].Terminal);
    };
    const TEVT* chainOut = nullptr; // what the nearest recompute writes
    for (size_t k = 0; k < FLines.size(); ++k) {
        TBoundLine& l = FLines[k];
        if (l.Kind != pkLendWire || !l.Lend.Out) continue;
        for (size_t j = k + 1; j < FLines.size(); ++j) {
            const TBoundLine& o = FLines[j];
            if (o.Kind == pkGetSetting) continue;
            if (o.Module != l.Module) break;
            if (o.Kind != pkLendWire || o.Lend.Out != l.Lend.Out) continue;
            if (j == k + 1 && chainOut && l.Src == chainOut && o.Src != chainOut) {
                const TInletRoutine other = lendOnlyOf(j);
                if (other.Proc && other.Inlet == o.Lend.Inlet) {
                    std::swap(FLines[k], FLines[j]);
                    std::swap(origin[k], origin[j]);
                    FLines[k].Lend = other;
                    lendOnly[k] = 1;
                    break;
                }
            }
            const TInletRoutine lend = lendOnlyOf(k);
            if (lend.Proc && lend.Inlet == l.Lend.Inlet) {
                l.Lend = lend;
                lendOnly[k] = 1;
            }
            break;
        }
        if (!lendOnly[k]) chainOut = l.Lend.Out;
    }
    // A lend straight before its module's block routine runs both from one
    // dispatch: the block follows the value it waits for.
    for (size_t k = 0; k + 1 < FLines.size(); ++k)
        if (FLines[k].Kind == pkLendWire && FLines[k + 1].Kind == pkRunRoutine &&
            FLines[k].Module == FLines[k + 1].Module)
            FLines[k].Kind = pkLendThenRun;
    FormRuns(origin, lendOnly, Compiled, runsAllowed);
    FormStretches();
}

void TPatchProcessor::FormStretches() {
    const size_t n = FLines.size();
    for (size_t k = 0; k < n;) {
        const TProcKind kind = FLines[k].Kind;
        if (kind == pkLendThenRun) {
            // Each pair is a lend and its module's routine on the next line.
            // The flat array serves routines that ask for their lines ahead;
            // the others keep their lines.
            size_t e = k;
            while (e + 1 < n && FLines[e].Kind == pkLendThenRun && FLines[e + 1].Block.Ahead)
                e += 2;
            const size_t pairs = (e - k) / 2;
            if (pairs >= 2 && FStretches.size() < 0xFFFF) {
                TStretch st{static_cast<int32_t>(k), static_cast<int32_t>(FLendRunSteps.size()),
                            static_cast<int32_t>(pairs)};
                for (size_t j = k; j < e; j += 2)
                    FLendRunSteps.push_back({FLines[j].Lend, FLines[j].Src, FLines[j + 1].Block});
                FLines[k].Kind = pkLendThenRuns;
                FStretches.push_back(st);
                FLines[k].Fused = static_cast<uint16_t>(FStretches.size());
            }
            k = std::max(e, k + 1);
            continue;
        }
        // The routine after a lend-then-run runs from the lend's line.
        const auto member = [&](size_t j) {
            return FLines[j].Kind == kind && (j == 0 || FLines[j - 1].Kind != pkLendThenRun);
        };
        if ((kind != pkRunModule && kind != pkRunRoutine) || !member(k)) {
            ++k;
            continue;
        }
        size_t e = k + 1;
        while (e < n && member(e))
            ++e;
        if (e - k >= 2 && FStretches.size() < 0xFFFF) {
            TStretch st{static_cast<int32_t>(k), 0, static_cast<int32_t>(e - k)};
            if (kind == pkRunModule) {
                st.First = static_cast<int32_t>(FModuleSteps.size());
                for (size_t j = k; j < e; ++j)
                    FModuleSteps.push_back(FLines[j].W.RunTarget);
                FLines[k].Kind = pkRunModules;
            } else {
                st.First = static_cast<int32_t>(FRoutineSteps.size());
                for (size_t j = k; j < e; ++j)
                    FRoutineSteps.push_back(FLines[j].Block);
                FLines[k].Kind = pkRunRoutines;
            }
            FStretches.push_back(st);
            FLines[k].Fused = static_cast<uint16_t>(FStretches.size());
        }
        k = e;
    }
}

template <class Step, class Call>
bool TPatchProcessor::RunStretch(TPatchRunState& State, const TStretch& S, const Step* Steps, Call C) {
    std::atomic<bool>& canceled = State.processLoopCanceled;
    for (int32_t k = 0; k < S.Count; ++k) {
        try {
            C(Steps[k]);
        } catch (const std::exception& e) {
            Exception(S.Line + k, e.what());
        } catch (...) {
            Exception(S.Line + k, "unknown exception");
        }
        if (canceled.load(std::memory_order_relaxed)) {
            canceled = false;
            return false;
        }
    }
    return true;
}

// How many steps ahead of the one it runs a lend stretch asks for a
// block's lines: the next one, while this one computes.
constexpr int32_t AheadSteps = 1;

bool TPatchProcessor::RunLendStretch(TPatchRunState& State, const TStretch& S, bool DataOnly) {
    std::atomic<bool>& canceled = State.processLoopCanceled;
    const TLendRunStep* const steps = FLendRunSteps.data() + S.First;
    for (int32_t k = 0; k < S.Count; ++k) {
        const TLendRunStep& s = steps[k];
        int32_t line = S.Line + 2 * k;
        try {
            s.Lend.Proc(s.Lend, *s.Src);
            if (!DataOnly && !canceled.load(std::memory_order_relaxed)) {
                if (k + AheadSteps < S.Count)
                    if (const TBlockRoutine& a = steps[k + AheadSteps].Block; a.Ahead) a.Ahead(a);
                ++line;
                s.Block.Proc(s.Block);
            }
        } catch (const std::exception& e) {
            Exception(line, e.what());
        } catch (...) {
            Exception(line, "unknown exception");
        }
        if (canceled.load(std::memory_order_relaxed)) {
            canceled = false;
            return false;
        }
    }
    return true;
}

// Runs. A lend whose routine recomputes its module's outlet from the inlet
// and fixed operands alone (TInletRoutine::Out), when that outlet's one wire
// is the next line's, a lend of the same kind, hands its block to that line
// through one of two run buffers instead of through the outlet: a chain of
// such stages computes in two buffers that stay in the first-level cache,
// where it would write one block per outlet. A module of a run has no other
// line (nothing else writes its outlet or reads its inlets) but, with both
// operands wired, the lend of its other operand straight before, which stays
// a plain lend between the run's lines; the audio
// outlets and inlets between its lines are left aside (TEVT::FInRun): a
// hidden one keeps the value it had, so a reader from outside the list sees
// an earlier block; a shown one takes the block's value at display rate
// (ShownRefreshMs), and at the next block when its control was just shown,
// so an open editor costs the block path a copy now and then, not a copy a
// block.
void TPatchProcessor::FormRuns(const std::vector<int32_t>& Origin, const std::vector<char>& LendOnly,
                               const TCompiledPatch& Compiled, bool Allowed) {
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
    // A recompute whose module has no other line, or one only lending to it
    // straight before (both operands lent): its lend-only line stays a plain
    // lend between the run's lines.
    const size_t n = FLines.size();
    const auto recomputes = [&](size_t k) {
        if (k >= n) return false;
        const TBoundLine& l = FLines[k];
        if (l.Kind != pkLendWire || !l.Lend.Out || LendOnly[k]) return false;
        const int32_t lines = linesOf[l.Module];
        return lines == 1 || (lines == 2 && k > 0 && LendOnly[k - 1] && FLines[k - 1].Module == l.Module);
    };
    // The recompute a line's block goes to next, past a line only lending to it.
    const auto successor = [&](size_t k) { return k + 1 < n && LendOnly[k + 1] ? k + 2 : k + 1; };
    // Marked, so that a control shown later asks for its value at the next
    // block (TEVT::NoteRunEventShown).
    const auto leaveAside = [](TEVT& out, TEVT& in) {
        out.FInRun.store(1);
        in.FInRun.store(1);
        return true;
    };
    // A line's input is audio when its source is, or when it reads the outlet
    // of the recompute before it, whose input is audio (a module that
    // recomputes from lent inlets keeps its flow).
    std::vector<char> hands(n, 0), audio(n, 0);
    for (size_t k = 0; k < n; ++k) {
        const TBoundLine& a = FLines[k];
        const size_t p = k > 0 && LendOnly[k - 1] ? k - 2 : k - 1; // wraps past 0: none
        const bool fed = k > 0 && p < k && recomputes(p) &&
                         Compiled.Lines[static_cast<size_t>(Origin[k])].SrcModule == FLines[p].Module;
        audio[k] = (a.Src && a.Src->FlowType.isType(AUDIO)) || (fed && audio[p]);
        const size_t j = successor(k);
        hands[k] = recomputes(k) && recomputes(j) && FLines[j].Src == a.Lend.Out && audio[k] &&
                   readers[FLines[j].Src] == 1 && leaveAside(*a.Lend.Out, *FLines[j].Lend.Inlet);
    }
    int32_t held = -1; // the run buffer the recompute before handed on
    for (size_t k = 0; k < n; ++k) {
        TBoundLine& l = FLines[k];
        TPatchNode* node = FNodes[static_cast<size_t>(l.Module)];
        if (LendOnly[k]) {
            // Inside a run: a plain lend the run's display pass runs too.
            if (held >= 0) FPlain[k] = {l.Lend, l.Src, node, -1, -1, {}, {}, true};
            continue;
        }
        const int32_t next = hands[k] ? (held == 0 ? 1 : 0) : -1;
        if (held >= 0 || next >= 0) FPlain[k] = {l.Lend, l.Src, node, -1, -1, {}, {}};
        if (held < 0 && next >= 0) {
            // The run's first inlet is lent every block, shown or not, and
            // its control asked to show it at display rate, as the others.
            FPlain[k].InTerminal = Compiled.Lines[static_cast<size_t>(Origin[k])].Terminal;
            FPlain[k].InShow = node->NodeShowTarget(FPlain[k].InTerminal);
            FRunEvents.push_back({node, FPlain[k].InTerminal, false});
            l.Lend.Inlet->FInRun.store(1);
        }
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
            FPlain[k].OutTerminal = Compiled.Lines[static_cast<size_t>(Origin[successor(k)])].SrcTerminal;
            FPlain[k].OutShow = node->NodeShowTarget(FPlain[k].OutTerminal);
            FRunEvents.push_back({node, FPlain[k].OutTerminal, true});
            l.Lend.Out = &FRunBuffer[next];
            if (l.Kind == pkLendWire) l.Kind = pkLendIntoRun;
        }
        if (held >= 0 || next >= 0) ++FRunLines;
        held = next;
    }
    FuseScalarSteps(Origin, LendOnly, Compiled);
}

// Consecutive lines of a run that take their block in place and whose
// recompute is one operation with a single-cell operand, or an operand of the
// block's length lent to its module just before (TScalarStep), are computed
// together: each tile of samples goes through all of them in registers and is
// stored once, where one by one every step stores the whole block. What each
// step gives is unchanged, and the blocks between them were never seen (they
// live in the run buffers).
void TPatchProcessor::FuseScalarSteps(const std::vector<int32_t>& Origin, const std::vector<char>& LendOnly,
                                      const TCompiledPatch& Compiled) {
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
        size_t e = k, last = k;
        for (;;) {
            // Between two steps, the lend of the next step's other operand.
            const bool lends = e > k && e + 1 < n && LendOnly[e] && FLines[e + 1].Module == FLines[e].Module;
            const size_t at = lends ? e + 1 : e;
            const TScalarStep s = at < n ? step(at) : TScalarStep::None;
            if (s == TScalarStep::None) break;
            // Cell by cell only where the lent inlet is the first operand: the
            // rule's own order of operands.
            TFusedStep f;
            f.Operand = FLines[at].Lend.Other;
            f.Step = s;
            f.ByCell = s != TScalarStep::Div && s != TScalarStep::Abs &&
                       Compiled.Lines[static_cast<size_t>(Origin[at])].Terminal == 0;
            f.Lend = lends ? static_cast<int32_t>(e) : -1;
            if (lends) {
                f.Src = FLines[e].Src;
                f.PlainLend = FLines[e].Lend.Proc == LendPlain && FLines[e].Lend.Inlet == f.Operand;
            }
            g.Steps.push_back(f);
            last = at;
            e = at + 1;
        }
        const size_t count = g.Steps.size();
        if (count >= 2 && FFused.size() < UINT16_MAX) {
            g.First = static_cast<int32_t>(k);
            g.Count = static_cast<int32_t>(count);
            g.Span = static_cast<int32_t>(last - k + 1);
            FFused.push_back(std::move(g));
            FLines[k].Kind = pkRunFused;
            FLines[k].Fused = static_cast<uint16_t>(FFused.size());
        }
        k = count ? last + 1 : k + 1;
    }
}

bool TPatchProcessor::RunFused(TFusedSteps& G) {
    const TEVT& in = *FLines[static_cast<size_t>(G.First)].Lend.Inlet;
    const int32_t n = in.Flen;
    if (n < 1) return false;
    TFusedStep* const steps = G.Steps.data();
    for (int32_t s = 0; s < G.Count; ++s) {
        TFusedStep& f = steps[s];
        // The operands and their cells lie apart from each other: fetched a
        // few steps ahead, the cells once their event has arrived.
        if (s + 16 < G.Count) __builtin_prefetch(steps[s + 16].Operand);
        if (s + 8 < G.Count && steps[s + 8].Operand) __builtin_prefetch(steps[s + 8].Operand->Pvalue);
        if (f.Lend >= 0) {
            // The operand's lend first, as the lines one by one would; nothing
            // to do when it lends the same cells as in the block before.
            const TEVT& o = *f.Operand;
            const TEVT& src = *f.Src;
            if (!f.PlainLend || !o.FBorrowed || o.Pvalue != src.Pvalue || o.Flen != src.Flen ||
                src.Flen < 2 || !o.MinMaxNoLimit || o.FlowType.isType(MIDI) ||
                o.FShown.load(std::memory_order_relaxed)) {
                const TBoundLine& l = FLines[static_cast<size_t>(f.Lend)];
                l.Lend.Proc(l.Lend, *l.Src);
            }
        }
        if (f.Step == TScalarStep::Abs) {
            f.Op = opAbs;
            continue;
        }
        const TEVT& o = *f.Operand;
        if (o.Flen == n && n >= 2 && f.ByCell) {
            f.Op = f.Step == TScalarStep::Mul ? opMulV : f.Step == TScalarStep::Add ? opAddV : opSubV;
            f.Cells = o.Pvalue;
            continue;
        }
        if (o.Flen != 1) return false;
        const float c = o.Pvalue[0];
        if (f.Step == TScalarStep::Div) {
            // "/" multiplies a block by the divisor's reciprocal; a single
            // cell or a zero divisor is its rule's own case.
            if (n < 2 || c == 0) return false;
            f.Op = opMul;
            f.Value = 1.0f / c;
        } else {
            f.Op = f.Step == TScalarStep::Mul ? opMul : f.Step == TScalarStep::Add ? opAdd : opSub;
            f.Value = c;
        }
    }
    TEVT& out = *FLines[static_cast<size_t>(G.First + G.Span - 1)].Lend.Out;
    out.setLen(n);
    if (HasAvx)
        ScalarStepsAvx(in.Pvalue, out.Pvalue, n, G.Steps.data(), G.Count);
    else
        ScalarSteps(in.Pvalue, out.Pvalue, 0, n, G.Steps.data(), G.Count);
    return true;
}

bool TPatchProcessor::RunShown(size_t First) const {
    for (size_t k = First; k < FPlain.size() && FPlain[k].Node; ++k) {
        const TPlainLine& p = FPlain[k];
        if (p.LendOnly) continue;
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
        if (p.LendOnly) {
            r.Proc(r, *p.Src);
            continue;
        }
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
                if (TEVT& in = *l.Lend.Inlet; in.FShown.load(std::memory_order_relaxed) && l.Src->Flen >= 2 &&
                                              in.MinMaxNoLimit && !in.FlowType.isType(MIDI)) {
                    // Shown: lent all the same, the refreshes show it.
                    in.BorrowFrom(*l.Src);
                    l.Lend.Proc(l.Lend, in);
                    break;
                }
                l.Lend.Proc(l.Lend, *l.Src);
                // Taken through the inlet's own delivery (which recomputed the
                // module's own outlet, or refused the value): into the run too.
                if (!l.Lend.Inlet->Borrowed()) l.Lend.Proc(l.Lend, *l.Lend.Inlet);
                break;
            case pkRunFused:
                if (RunFused(FFused[l.Fused - 1u])) {
                    i += FFused[l.Fused - 1u].Span - 1;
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
            case pkRunModules:
            case pkRunRoutines: {
                const TStretch st = FStretches[l.Fused - 1u];
                const bool done =
                    l.Kind == pkRunModules
                        ? RunStretch(State, st, FModuleSteps.data() + st.First,
                                     [](const TRunTarget& t) { t.Proc(t.Target); })
                        : RunStretch(State, st, FRoutineSteps.data() + st.First,
                                     [](const TBlockRoutine& r) { r.Proc(r); });
                if (!done) return beCanceled;
                i = st.Line + st.Count - 1;
                break;
            }
            case pkLendThenRuns: {
                const TStretch st = FStretches[l.Fused - 1u];
                if (!RunLendStretch(State, st, DataOnly)) return beCanceled;
                i = st.Line + 2 * st.Count - 1;
                break;
            }
            case pkBreakPoint:
                if (BreakPointsPassed) break;
                // A halt never waits here: this may be the audio device's own
                // thread. The rest of the cycle is abandoned and the engine
                // holds its blocks (silence) until the break point continues.
                if (State.WireMonitors && State.WireMonitors->Pass()) return beAbandoned;
                if (TarvoSettings.BreakPoint || (NeedRecompile && *NeedRecompile)) return beAbandoned;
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
