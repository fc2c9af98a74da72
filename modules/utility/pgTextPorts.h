#pragma once
// The text ports of a sub-patch: "String In" (507) and "Comma Text In" (857)
// give the sub-patch a text inlet, "String Out" (508) and "Comma Text Out"
// (896) a text outlet. The port base moves the value across the boundary;
// in a sub-patch "Comma Text In" also gives "poly value", the item of its
// value that belongs to its voice (item PolyOrder - 1, modulo the count).
//
// Threads: as the port base (engine/structure/uPortBase.h); "poly value"
// follows the port's value on the thread that delivers it.
#include <string>
#include <vector>

#include "engine/structure/uPortBase.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TpgInput_String : public TpgInOut_Module {
  public:
    using TpgInOut_Module::TpgInOut_Module;
    void CreateControls() override;

  protected:
    // The port control, a text field saved as "text", shown as an inlet or an
    // outlet; the caption inlet, whose default names the port.
    void CreatePort(const std::string& ACaption, bool AInlet, const std::string& APortName, bool ADirect);
    void Finish();
};

class TpgInput_Comma_Text : public TpgInput_String {
  public:
    using TpgInput_String::TpgInput_String;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ForgetControl(const TuFader* AControl) override;

    TuFader* polyvalue = nullptr;
    int32_t order = 0; // the voice's item, from 0
};

class TpgOutput_String : public TpgInput_String {
  public:
    using TpgInput_String::TpgInput_String;
    void CreateControls() override;
};

class TpgOutput_Comma_text : public TpgInput_String {
  public:
    using TpgInput_String::TpgInput_String;
    void CreateControls() override;
};

void TextPortKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
