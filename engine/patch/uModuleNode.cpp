#include "engine/patch/uModuleNode.h"

#include "controls/standard/uFader.h"
#include "engine/modules/uInletLend.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "engine/modules/uVideoJobModule.h"
#include "engine/patch/uUserModuleTypes.h"

namespace tarvo {

TModuleNode::~TModuleNode() {
    // A video module's worker may be inside the module's own code: it ends
    // while the module is still whole, before any of its destructors runs.
    if (auto* v = dynamic_cast<TuVideoJobModule*>(M)) v->StopVideoJobs();
    delete M;
}

TEVT* TModuleNode::NodeOutletEVT(int32_t t) {
    const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
    if (e.Control) return e.Control->EVT;
    return M->SettingValueToEVT(e.SettingIndex);
}

TEVT* TModuleNode::NodeInletEVT(int32_t t) {
    if (t < 0 || t >= M->LengthTabFaders) return nullptr;
    const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
    return e.Control ? e.Control->EVT : nullptr;
}

TInletRoutine TModuleNode::NodeInletLendOnly(int32_t t) {
    TInletRoutine r = M->InletRoutine(t);
    // Only a direct recompute over a fader inlet: its lend stands alone.
    if (!r.Out || !r.Control) return {};
    r.Proc = LendPlain;
    r.Other = nullptr;
    r.Out = nullptr;
    return r;
}

TShowTarget TModuleNode::NodeShowTarget(int32_t t) {
    TuFader* f = t >= 0 && t < M->LengthTabFaders ? M->TabFaders[static_cast<size_t>(t)].Control : nullptr;
    if (!f) return {};
    return {[](void* c) {
                // Asked already and not painted since: nothing to add.
                auto* f = static_cast<TuFader*>(c);
                if (f->NeedUpdate.IsOn()) return;
                f->NeedUpdate = LongBoolTrue;
                if (f->GetVisible()) f->uFullPaint();
            },
            f, &f->NeedUpdate};
}

void TModuleNode::NodeDeliver(int32_t t, const TEVT& Value) {
    const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
    // The setters take a writable pointer but only read the source.
    TEVT* v = const_cast<TEVT*>(&Value);
    if (e.Control)
        e.Control->SetEVTValue(v);
    else
        M->SetSettingValue(e.SettingIndex, v);
}

TDeliverTarget TModuleNode::NodeDeliverTarget(int32_t t) {
    TuFader* f = M->TabFaders[static_cast<size_t>(t)].Control;
    if (!f) return TPatchNode::NodeDeliverTarget(t); // a settings line
    return {
        [](void* c, int32_t, const TEVT& v) { static_cast<TuFader*>(c)->SetEVTValue(const_cast<TEVT*>(&v)); },
        f};
}

TRunTarget TModuleNode::NodeRunTarget() {
    return {[](void* m) { static_cast<TuModule*>(m)->Process(); }, M};
}

void TModuleNode::NodeReadSetting(int32_t t) {
    const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
    if (!e.Control) M->SettingValueToEVT(e.SettingIndex);
}

TEVT* TModuleNode::NodePortEVT() {
    if (M->LengthTabFaders < 1 || !M->TabFaders[0].Control) return nullptr;
    return M->TabFaders[0].Control->EVT;
}

TGraphTerminal TModuleNode::NodeTerminal(int32_t t) const {
    const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
    return {e.TerminalIn, e.TerminalOut, e.Control ? e.Control->GetFlowType() : e.FlowType,
            e.Control == nullptr};
}

std::string TModuleNode::NodeTerminalCaption(int32_t t) const {
    const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
    return e.Control ? e.Control->GetCaption() : e.Caption;
}

std::string TModuleNode::NodeTerminalName(int32_t t) const {
    // The control a module puts on its patch's panel is renamed there and
    // through the module's caption: its saved name stays. The other
    // terminals are known by their captions (modules that rebuild theirs
    // reconnect their wires by caption).
    const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
    const auto* withCtrl = dynamic_cast<const TuModuleWithCtrl*>(M);
    if (e.Control && withCtrl && e.Control == withCtrl->PanelControl() && !e.Control->SavedName.empty())
        return e.Control->SavedName;
    return NodeTerminalCaption(t);
}

int32_t TModuleNode::NodeFindTerminal(const std::string& Caption) const {
    const int32_t i = M->findFaderIndexByCaption(Caption);
    if (i >= 0) return i;
    if (Caption.empty()) return -1;
    for (int32_t t = 0; t < M->LengthTabFaders; ++t) {
        const TTabFaderElmt& e = M->TabFaders[static_cast<size_t>(t)];
        if (!e.Control && e.Caption == Caption) return t;
    }
    for (int32_t t = 0; t < M->LengthTabFaders; ++t)
        if (NodeTerminalName(t) == Caption) return t;
    return -1;
}

void TModuleNode::NodeSetConnected(int32_t t, bool On) {
    M->TabFaders[static_cast<size_t>(t)].connected = On;
}

void TModuleNode::NodeWireChanged(bool Made) {
    if (Made)
        M->OnConnectModule();
    else
        M->OnDisConnectModule();
}

std::string TModuleNode::NodeUsr() const {
    return ModuleUsrFileName(*M);
}

void TModuleNode::NodeLoadDone(TuMemIniFile& Ini, const std::string& Section) {
    (void)Ini;
    (void)Section;
    if (M->ExpandState != 0) M->ApplyCollapseState();
    M->LoadDataAtTheEnd();
}

} // namespace tarvo
