#pragma once
// The patch's view of one of its modules (TPatchNode over a TuModule): the
// terminals are the module's TabFaders entries, an outlet's event is its
// control's event (or its settings line's), a delivery is the control's
// SetEVTValue (or the line's value), the block is Process.
//
// The node owns its module: destroying the node frees the module.
#include "engine/modules/uModule.h"
#include "engine/patch/uPatchNode.h"

namespace tarvo {

class TModuleNode final : public TPatchNode {
  public:
    explicit TModuleNode(TuModule* AModule) : M(AModule) {}
    ~TModuleNode() override;
    TModuleNode(const TModuleNode&) = delete;
    TModuleNode& operator=(const TModuleNode&) = delete;

    TuModule* Module() const { return M; }

    TEVT* NodeOutletEVT(int32_t Terminal) override;
    TEVT* NodeInletEVT(int32_t Terminal) override;
    void NodeDeliver(int32_t Terminal, const TEVT& Value) override;
    void NodeReadSetting(int32_t Terminal) override;
    void NodeProcess() override { M->Process(); }
    TShowTarget NodeShowTarget(int32_t Terminal) override;
    TDeliverTarget NodeDeliverTarget(int32_t Terminal) override;
    TRunTarget NodeRunTarget() override;
    TInletRoutine NodeInletRoutine(int32_t Terminal) override { return M->InletRoutine(Terminal); }
    TInletRoutine NodeInletLendOnly(int32_t Terminal) override;
    TScalarStep NodeInletScalarStep(int32_t Terminal) override { return M->InletScalarStep(Terminal); }
    TBlockRoutine NodeBlockRoutine() override { return M->BlockRoutine(); }
    TEVT* NodePortEVT() override;
    void NodeAllNotesOff() override { M->AllNotesOFF(); }
    void NodeSetPortOrder(int32_t Order) override { M->Order = Order; }

    int32_t NodeNum() const override { return M->Num; }
    bool NodeNeedsProcess() const override { return !M->DontNeedProcess; }
    int32_t NodeTerminalCount() const override { return M->LengthTabFaders; }
    TGraphTerminal NodeTerminal(int32_t Terminal) const override;
    std::string NodeTerminalCaption(int32_t Terminal) const override;
    std::string NodeTerminalName(int32_t Terminal) const override;
    int32_t NodeFindTerminal(const std::string& Caption) const override;
    void NodeSetConnected(int32_t Terminal, bool On) override;
    void NodeWireChanged(bool Made) override;
    std::string NodeName() const override { return M->GetDebugName(); }

    float NodeLeft() const override { return M->GetLeft(); }
    float NodeTop() const override { return M->GetTop(); }
    int32_t NodeQIdx1() const override { return M->QueryIdx1; }
    int32_t NodeQIdx2() const override { return M->QueryIdx2; }
    std::string NodeUsr() const override;
    void NodeSave(TuMemIniFile& Ini, const std::string& Section) override { M->SaveData(Ini, Section); }
    void NodeLoad(TuMemIniFile& Ini, const std::string& Section) override { M->LoadData(Ini, Section); }
    void NodeLoadDone(TuMemIniFile& Ini, const std::string& Section) override;
    bool NodeDontReconnectByName() const override { return M->dontReconnectByName; }
    void NodeAfterPaste() override { M->AfterPaste(); }
    void NodeExportMedia(const std::string& Dir) override { M->ExportMedia(Dir); }

  private:
    TuModule* M;
};

} // namespace tarvo
