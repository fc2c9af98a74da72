/*
 * Turns a snapshot of modules and wires into a flat list of steps by sorting a graph of indices.
 * Usable wires are filed twice, per target module for copying values and per source module for
 * ordering. On/off and bypass modules are listed first, then the MIDI clears. The other modules
 * are grouped into strongly connected components, so that feedback loops become single nodes, and
 * a queue releases each component after those feeding it. Nothing is kept between calls.
 */
#include "engine/patch/uPatchCompiler.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

#include "core/model/uFlowTypes.h"

namespace tarvo {

// The tests run in order, so a flow with bits from several groups takes the first match: GENERIC
// with MIDI gives cmSum, MIDI with text gives cmConcat. A flow with none of these bits is summed.
TCombineMode CombineModeForFlow(uint32_t Flow) {
    if (Flow == ALL || (Flow & GENERIC) != 0) return cmSum;
    if ((Flow & (MIDI | MIDI2 | SYSEX | ARRAY)) != 0) return cmConcat;
    if ((Flow & ALL_TEXT) != 0) return cmCommaText;
    return cmSum;
}

namespace {

// CompilePatch indexes modules and terminals without further checks, so every wire must pass here
// first. Negative indices are refused before the casts, since -1 as size_t would be a huge index.
bool WireUsable(const std::vector<TGraphModule>& M, const TPatchWire& w) {
    if (!w.valid) return false;
    const auto n = static_cast<int32_t>(M.size());
    if (w.SrcModule < 0 || w.SrcModule >= n || w.DstModule < 0 || w.DstModule >= n) return false;
    const auto& src = M[static_cast<size_t>(w.SrcModule)].Terminals;
    const auto& dst = M[static_cast<size_t>(w.DstModule)].Terminals;
    if (w.SrcTerm < 0 || w.SrcTerm >= static_cast<int32_t>(src.size())) return false;
    if (w.DstTerm < 0 || w.DstTerm >= static_cast<int32_t>(dst.size())) return false;
    return src[static_cast<size_t>(w.SrcTerm)].Out && dst[static_cast<size_t>(w.DstTerm)].In;
}

// Strongly connected components of the wire graph over the modules in Keep
// (iterative Tarjan: long chains must not exhaust the stack).
std::vector<int32_t> Components(int32_t n, const std::vector<std::vector<int32_t>>& Succ,
                                const std::vector<char>& Keep, int32_t& Count) {
    // An index of -1 means not visited yet. low holds the smallest visit number known to be
    // reachable within the open part of the search.
    std::vector<int32_t> index(static_cast<size_t>(n), -1), low(static_cast<size_t>(n), 0),
        comp(static_cast<size_t>(n), -1);
    std::vector<char> onStack(static_cast<size_t>(n), 0);
    std::vector<int32_t> stack;
    std::vector<std::pair<int32_t, size_t>> call; // module, next successor
    int32_t next = 0;
    Count = 0;
    for (int32_t root = 0; root < n; ++root) {
        if (!Keep[static_cast<size_t>(root)] || index[static_cast<size_t>(root)] >= 0) continue;
        call.push_back({root, 0});
        while (!call.empty()) {
            auto& [v, k] = call.back();
            const auto uv = static_cast<size_t>(v);
            if (k == 0 && index[uv] < 0) {
                index[uv] = low[uv] = next++;
                stack.push_back(v);
                onStack[uv] = 1;
            }
            if (k < Succ[uv].size()) {
                // k is advanced before the push below, because push_back may move the vector and
                // leave v and k dangling. For the same reason the pass ends right after it and
                // takes call.back() afresh.
                const int32_t w = Succ[uv][k++];
                const auto uw = static_cast<size_t>(w);
                if (index[uw] < 0)
                    call.push_back({w, 0});
                else if (onStack[uw])
                    low[uv] = std::min(low[uv], index[uw]);
                continue;
            }
            // v is the first visited module of its component, and everything above it on the stack
            // belongs with it. With wires 0 to 1, 1 to 2 and 2 to 1, module 2 gets low 1, so 2 and
            // 1 are popped together as component 0, and module 0 becomes component 1.
            if (low[uv] == index[uv]) {
                int32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[static_cast<size_t>(w)] = 0;
                    comp[static_cast<size_t>(w)] = Count;
                } while (w != v);
                ++Count;
            }
            // Copied because pop_back ends the life of the pair v refers to; the caller's low then
            // takes over the finished module's, as a recursive return would do.
            const int32_t done = v;
            call.pop_back();
            if (!call.empty()) {
                const auto up = static_cast<size_t>(call.back().first);
                low[up] = std::min(low[up], low[static_cast<size_t>(done)]);
            }
        }
    }
    return comp;
}

} // namespace

// Every index in the result is a position in Modules as passed, so the list fits only that
// numbering. No modules give an empty list.
TCompiledPatch CompilePatch(const std::vector<TGraphModule>& Modules, const std::vector<TPatchWire>& Wires,
                            const TCompileOptions& Options) {
    TCompiledPatch out;
    const auto n = static_cast<int32_t>(Modules.size());
    std::vector<std::vector<int32_t>> inWires(static_cast<size_t>(n));
    std::vector<std::vector<int32_t>> succ(static_cast<size_t>(n));
    for (size_t j = 0; j < Wires.size(); ++j) {
        const TPatchWire& w = Wires[j];
        if (!WireUsable(Modules, w)) continue;
        inWires[static_cast<size_t>(w.DstModule)].push_back(static_cast<int32_t>(j));
        // A module wired to itself still gets its copy step, but no ordering edge. The copy comes
        // before its run step, so it reads the outlet as the previous block left it.
        if (w.SrcModule != w.DstModule) succ[static_cast<size_t>(w.SrcModule)].push_back(w.DstModule);
    }
    // These edges affect order only and add no copy step. Entries out of range or naming the
    // module itself are ignored. One that runs against a wire closes a loop, where module index
    // decides the order.
    for (int32_t m = 0; m < n; ++m)
        for (int32_t first : Modules[static_cast<size_t>(m)].RunAfter)
            if (first >= 0 && first < n && first != m) succ[static_cast<size_t>(first)].push_back(m);

    // Inlets are served in the order of their first wire. If the wires end on inlets 0, 1, 0, the
    // steps are copy to scratch, combine and deliver for inlet 0, then a plain copy for inlet 1,
    // then the run. Call it once per module, after inWires is complete.
    auto emitModule = [&](int32_t m) {
        const TGraphModule& mod = Modules[static_cast<size_t>(m)];
        const auto& ins = inWires[static_cast<size_t>(m)];
        std::vector<char> done(ins.size(), 0);
        for (size_t a = 0; a < ins.size(); ++a) {
            if (done[a]) continue;
            const int32_t term = Wires[static_cast<size_t>(ins[a])].DstTerm;
            std::vector<int32_t> group;
            for (size_t b = a; b < ins.size(); ++b)
                if (!done[b] && Wires[static_cast<size_t>(ins[b])].DstTerm == term) {
                    group.push_back(ins[b]);
                    done[b] = 1;
                }
            const TGraphTerminal& dst = mod.Terminals[static_cast<size_t>(term)];
            // Scratch numbers are not reused, so ScratchCount ends as the number of events to
            // provide. The -1 of a single wire also selects the direct copy below.
            const int32_t scratch = group.size() > 1 ? out.ScratchCount++ : -1;
            for (size_t g = 0; g < group.size(); ++g) {
                const TPatchWire& w = Wires[static_cast<size_t>(group[g])];
                // The read must stand right before the step that uses its event. It is added per
                // wire, so two wires from one settings outlet give two reads.
                if (Modules[static_cast<size_t>(w.SrcModule)]
                        .Terminals[static_cast<size_t>(w.SrcTerm)]
                        .Setting) {
                    TProcLine get;
                    get.Kind = pkGetSetting;
                    get.Module = w.SrcModule;
                    get.Terminal = w.SrcTerm;
                    out.Lines.push_back(get);
                }
                TProcLine l;
                l.Kind = scratch < 0 ? pkCopyWire : (g == 0 ? pkCopyToScratch : pkCombineWire);
                l.Combine = CombineModeForFlow(dst.Flow);
                l.Module = m;
                l.Terminal = term;
                l.SrcModule = w.SrcModule;
                l.SrcTerminal = w.SrcTerm;
                l.Scratch = scratch;
                l.ToSetting = dst.Setting;
                out.Lines.push_back(l);
            }
            if (scratch >= 0) {
                TProcLine d;
                d.Kind = pkDeliverInlet;
                d.Module = m;
                d.Terminal = term;
                d.Scratch = scratch;
                d.ToSetting = dst.Setting;
                out.Lines.push_back(d);
            }
        }
        // A module that needs no processing still receives its inlet values and its place in
        // Order.
        if (mod.NeedsProcess) {
            TProcLine r;
            r.Kind = pkRunModule;
            r.Module = m;
            out.Lines.push_back(r);
            if (Options.BreakPoints) {
                TProcLine b;
                b.Kind = pkBreakPoint;
                b.Module = m;
                out.Lines.push_back(b);
            }
        }
        out.Order.push_back(m);
    };

    // 1 marks modules still to be sorted; those emitted in the loop below are set to 0.
    std::vector<char> rest(static_cast<size_t>(n), 1);
    for (int32_t m = 0; m < n; ++m) {
        const int32_t num = Modules[static_cast<size_t>(m)].Num;
        if (num != ModuleTypePatchOnOff && num != ModuleTypePatchBypass) continue;
        rest[static_cast<size_t>(m)] = 0;
        emitModule(m);
        TProcLine t;
        t.Kind = num == ModuleTypePatchOnOff ? pkOnOffTest : pkBypassTest;
        t.Module = m;
        out.Lines.push_back(t);
    }

    // MIDI outputs start each block empty, so that nothing repeats when no wire refreshes them.
    for (int32_t m = 0; m < n; ++m)
        if (Modules[static_cast<size_t>(m)].Num == ModuleTypeMIDIOut) {
            TProcLine c;
            c.Kind = pkClearMidiOut;
            c.Module = m;
            out.Lines.push_back(c);
        }

    // Sources before targets over the components of the wire graph; a
    // component is ready when every component feeding it has run.
    int32_t compCount = 0;
    const std::vector<int32_t> comp = Components(n, succ, rest, compCount);
    std::vector<std::vector<int32_t>> members(static_cast<size_t>(compCount));
    // Scanning upwards keeps members ascending, which sets the run order inside a loop. For a loop
    // between modules 2 and 4, 2 runs first, and its copy from 4 reads the value of the previous
    // block.
    for (int32_t m = 0; m < n; ++m)
        if (rest[static_cast<size_t>(m)])
            members[static_cast<size_t>(comp[static_cast<size_t>(m)])].push_back(m);
    std::vector<std::vector<int32_t>> compSucc(static_cast<size_t>(compCount));
    std::vector<int32_t> indegree(static_cast<size_t>(compCount), 0);
    for (int32_t m = 0; m < n; ++m) {
        if (!rest[static_cast<size_t>(m)]) continue;
        const int32_t cm = comp[static_cast<size_t>(m)];
        for (int32_t d : succ[static_cast<size_t>(m)]) {
            if (!rest[static_cast<size_t>(d)]) continue;
            const int32_t cd = comp[static_cast<size_t>(d)];
            // An edge inside a component would keep its count above zero for good, and the loop's
            // modules would never be emitted.
            if (cd == cm) continue;
            // Parallel edges are entered in both places, so the counts balance: two wires raise
            // indegree to 2, and two decrements bring it back to 0.
            compSucc[static_cast<size_t>(cm)].push_back(cd);
            ++indegree[static_cast<size_t>(cd)];
        }
    }
    // Ready components by their lowest module index (members are ascending).
    using TReady = std::pair<int32_t, int32_t>;
    // std::greater puts the lowest index on top. If 0 and 5 are ready and 0 feeds 3, the order is
    // 0, 3, 5, as 3 enters the queue before 5 is taken.
    std::priority_queue<TReady, std::vector<TReady>, std::greater<TReady>> ready;
    for (int32_t c = 0; c < compCount; ++c)
        if (indegree[static_cast<size_t>(c)] == 0) ready.push({members[static_cast<size_t>(c)].front(), c});
    while (!ready.empty()) {
        const int32_t c = ready.top().second;
        ready.pop();
        for (int32_t m : members[static_cast<size_t>(c)])
            emitModule(m);
        for (int32_t d : compSucc[static_cast<size_t>(c)])
            if (--indegree[static_cast<size_t>(d)] == 0)
                ready.push({members[static_cast<size_t>(d)].front(), d});
    }
    return out;
}

} // namespace tarvo
