#pragma once
// The port base: a port module is a module through which a patch exchanges
// one value with what lies outside it (the rack's strips for a top patch, the
// holding module for a sub-patch or procedure, a device for a device patch).
// Each port holds exactly one value control, inOutFader, registered first, so
// that it is terminal 0 and its event is the port's value (the patch finds the
// event there, TPatchNode::NodePortEVT). An input port shows the control as an
// outlet inside its patch, an output port as an inlet.
//
// The port's name is the text of its "caption" inlet: a change renames the
// port control and tells the patch holding the port (TPortHolder), whose
// holder module renames its terminal. The control keeps its saved name, so a
// renamed port still loads its value.
//
// This unit also holds the two simplest ports, the data input (type 20) and
// the colour input (type 567); the other ports derive from them or from the
// base.
//
// Threads: creation, callbacks and renaming on the main thread; the port's
// event is read and written by the thread that processes the patch.
#include <cstdint>
#include <string>

#include "controls/standard/uFader.h"
#include "engine/modules/uModule.h"

namespace tarvo {

class TModuleTypeTable;
class TuListBox;
class TpgInOut_Module;

// WParam of a port: its patch is a procedure whose ports changed.
inline constexpr intptr_t idParentProcedureChanged = 0xFABD01C;

inline constexpr int32_t ModuleTypeDataInPort = 20;
inline constexpr int32_t ModuleTypeColorInPort = 567;

// A patch that holds ports and must hear of their renaming: the inner patch
// of a sub-patch or procedure module implements it and tells its holder.
class TPortHolder {
  public:
    virtual ~TPortHolder() = default;
    virtual void PortRenamed(TpgInOut_Module* APort) = 0;
};

class TpgInOut_Module : public TuModule {
  public:
    using TuModule::TuModule;

    // Marks the port's terminal visible on the holder's module.
    void CreateControls() override;
    // Caption inlet (0xFABD01B, LParam 0): the port control takes its text as
    // caption and the holder hears of it; 0xFABD01C: the procedure's calls
    // rebuild their terminals. Everything else goes to the module base.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // In a procedure, a port that can repeat offers "loop on each element".
    void CreateBasicModuleSettings() override;
    // A loaded caption inlet names the port.
    void LoadDataAtTheEnd() override;
    // The port's value becomes NULL.
    void SetNullFlow();
    // The port's name: the caption of its control.
    std::string PortName() const;

    TuFader* inOutFader = nullptr;

  protected:
    // Gives the control the caption inlet's text; true when it changed.
    bool ApplyPortCaption();
    void ForgetControl(const TuFader* AControl) override;
};

// Data input port (type 20): a float value "in" as an outlet, with hidden
// "symbol" and "precision" inlets for its display and the caption inlet "in".
class TpgInput_Data : public TpgInOut_Module {
  public:
    using TpgInOut_Module::TpgInOut_Module;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ForgetControl(const TuFader* AControl) override;

    TuFader* Symbol = nullptr;
    TuListBox* Precision = nullptr;

  private:
    int32_t FSymbolId = -1, FPrecisionId = -1;
};

// Colour input port (type 567): a colour value "in" as an outlet and the
// caption inlet "in"; in a sub-patch also "poly value", the colour of the
// port's value that belongs to the voice (element PolyOrder - 1, modulo the
// count).
class TpgInput_Color : public TpgInOut_Module {
  public:
    using TpgInOut_Module::TpgInOut_Module;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ForgetControl(const TuFader* AControl) override;
    // Recomputes "poly value" from the port's value.
    void UpdatePolyValue();

    TuFader* PolyValue = nullptr;
};

// The voice (from 1) of the patch holding M, 0 outside a polyphonic voice.
int32_t PortVoice(const TuModule& M);

// Registers the data and colour input ports with the module factory.
void RegisterPortBaseModules(TModuleTypeTable& Table);

} // namespace tarvo
