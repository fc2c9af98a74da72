#pragma once
// What the patch core needs of one module: its type and terminals for the
// compiler and the wires, its events and its block for the processing list,
// and its keys for patch files. The patch adapts each of its modules to it.
//
// Threads: the processing members (NodeOutletEVT, NodeDeliver,
// NodeReadSetting, NodeProcess, NodePortEVT) run on the thread that
// processes the patch; everything else on the main thread under the patch lock.
#include <cstdint>
#include <string>

#include "core/base/uBlockHeap.h"
#include "core/model/uEVT.h"
#include "core/model/uInletRoutine.h"
#include "engine/patch/uPatchCompiler.h"

namespace tarvo {

class TuMemIniFile;

// What a compiled step calls, fixed when the list is bound, so that a block
// goes straight to the control or module instead of through the node.
struct TDeliverTarget {
    void (*Proc)(void* Target, int32_t Terminal, const TEVT& Value);
    void* Target;
};
struct TRunTarget {
    void (*Proc)(void* Target);
    void* Target;
};
// What shows a value anew: Proc(Target); Reads the first thing it reads
// (fetched ahead when many are shown one after the other).
struct TShowTarget {
    void (*Proc)(void* Target) = nullptr;
    void* Target = nullptr;
    const void* Reads = nullptr;
};

class TPatchNode {
  public:
    TARVO_BLOCK_HEAP_OPERATORS

    virtual ~TPatchNode() = default;

    // The binding of a delivery into inlet Terminal and of the block; by
    // default through NodeDeliver and NodeProcess.
    virtual TDeliverTarget NodeDeliverTarget(int32_t /*Terminal*/) {
        return {[](void* n, int32_t t, const TEVT& v) { static_cast<TPatchNode*>(n)->NodeDeliver(t, v); },
                this};
    }
    virtual TRunTarget NodeRunTarget() {
        return {[](void* n) { static_cast<TPatchNode*>(n)->NodeProcess(); }, this};
    }
    // The event behind inlet Terminal as it is now (null when it has none or
    // the terminal is gone): the list lets go of its lends through it, since
    // the event it lent to may have been freed with a rebuilt control.
    virtual TEVT* NodeInletEVT(int32_t /*Terminal*/) { return nullptr; }
    // The step that lends one wire's source to inlet Terminal instead of
    // delivering a copy; Proc null (the default) when the inlet takes copies.
    virtual TInletRoutine NodeInletRoutine(int32_t /*Terminal*/) { return {}; }
    // The same lend without its recompute (Out null), for an inlet whose
    // module a later lend of the same block recomputes anyway; Proc null (the
    // default) keeps the recompute.
    virtual TInletRoutine NodeInletLendOnly(int32_t /*Terminal*/) { return {}; }
    // What that routine's recompute comes down to for a single-cell operand.
    virtual TScalarStep NodeInletScalarStep(int32_t /*Terminal*/) { return TScalarStep::None; }
    // The block as a routine over fixed events; Proc null (the default) runs NodeProcess.
    virtual TBlockRoutine NodeBlockRoutine() { return {}; }

    // ---- Processing ----
    // The event behind outlet Terminal; null when it has none.
    virtual TEVT* NodeOutletEVT(int32_t Terminal) = 0;
    // Hands Value to inlet Terminal (a control reports a change when it
    // differs; a settings line takes the value into its target).
    virtual void NodeDeliver(int32_t Terminal, const TEVT& Value) = 0;
    // Refreshes the event of a settings-line outlet from its line.
    virtual void NodeReadSetting(int32_t /*Terminal*/) {}
    // The module's block.
    virtual void NodeProcess() = 0;
    // What shows the value of terminal Terminal when a run that left its
    // event aside wrote it for the display (its control asked to show it
    // anew); Proc null (the default): nothing.
    virtual TShowTarget NodeShowTarget(int32_t /*Terminal*/) { return {}; }
    // The event of a port module's one value control; null for other modules.
    virtual TEVT* NodePortEVT() { return nullptr; }
    virtual void NodeAllNotesOff() {}
    // The port number the patch gives a port module (1..144 per kind; 0 beyond).
    virtual void NodeSetPortOrder(int32_t /*Order*/) {}

    // ---- Type and terminals ----
    virtual int32_t NodeNum() const = 0;
    virtual bool NodeNeedsProcess() const { return true; }
    virtual int32_t NodeTerminalCount() const = 0;
    virtual TGraphTerminal NodeTerminal(int32_t Terminal) const = 0;
    // The caption the terminal shows; -1 from the search when no terminal has
    // the name as its caption or as its saved name.
    virtual std::string NodeTerminalCaption(int32_t Terminal) const = 0;
    virtual int32_t NodeFindTerminal(const std::string& Caption) const = 0;
    // The name a wire end saves: what stays when the terminal's caption is
    // changed (a fader renamed on its panel); the caption by default.
    virtual std::string NodeTerminalName(int32_t Terminal) const { return NodeTerminalCaption(Terminal); }
    // The terminal's `connected` flag, kept by the patch.
    virtual void NodeSetConnected(int32_t /*Terminal*/, bool /*On*/) {}
    // A wire to or from the module was made (true) or removed (false).
    virtual void NodeWireChanged(bool /*Made*/) {}
    // Name for traces.
    virtual std::string NodeName() const { return {}; }

    // ---- Patch files ----
    virtual float NodeLeft() const { return 0; }
    virtual float NodeTop() const { return 0; }
    virtual int32_t NodeQIdx1() const { return -1; }
    virtual int32_t NodeQIdx2() const { return -1; }
    // The library a user module (or its placeholder) was made from.
    virtual std::string NodeUsr() const { return {}; }
    virtual void NodeSave(TuMemIniFile& Ini, const std::string& Section) = 0;
    virtual void NodeLoad(TuMemIniFile& Ini, const std::string& Section) = 0;
    // After the whole patch has loaded: collapse state, then the module's end-of-load step.
    virtual void NodeLoadDone(TuMemIniFile& /*Ini*/, const std::string& /*Section*/) {}
    virtual bool NodeDontReconnectByName() const { return false; }
    // New ids after a paste.
    virtual void NodeAfterPaste() {}
    virtual void NodeExportMedia(const std::string& /*Dir*/) {}
};

} // namespace tarvo
