/*
 * Reads the computer's network adapters into a list, lets one be picked by name and shows its
 * settings in read-only text fields. Execute takes a fresh list from AdapterSource, rebuilds the
 * selector and ends in ShowAdapter, which fills the fields from the entry whose name is selected.
 * CallBack routes the selector to ShowAdapter and the button to Execute. The second module
 * inherits these controls, turns some into inputs and hides others, and answers both of its
 * buttons with a refusal.
 */
#include "modules/network/pgAdapterInfo.h"

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {

// Given to the controls through Id() and compared with WParam in CallBack, so the three must stay
// distinct.
constexpr intptr_t idAdapter = 0x7540, idRefresh = 0x7541, idEnableDHCP = 0x7542;

TuFader* InfoText(TuModule& M, const std::string& ACapt) {
    return TuFader::CreateTextField(&M, ACapt, AdapterFieldUnknown, 0, 0);
}

} // namespace

// Returned by reference to one shared static, so assigning to it changes the source for every
// module from its next Execute on.
std::function<std::vector<TNetworkAdapter>()>& TpgNetwork_Get_Adapter_Info::AdapterSource() {
    static std::function<std::vector<TNetworkAdapter>()> f = [] { return ReadNetworkAdapters(); };
    return f;
}

void TpgNetwork_Get_Adapter_Info::CreateControls() {
    Begin(false);
    SetBackColor(Palette(clNetworkModuleColor));
    SavedInPreset = 0;
    HasSaveInPresetOptions = 0;
    Selector = ComboBox(*this, "adapter", {});
    TArrTerm(*this, Selector, true, true).Id(idAdapter).NoSave();
    list = TArrTerm(*this, InfoText(*this, "adapters list"), false, true).ReadOnly().NoSave();
    name = TArrTerm(*this, InfoText(*this, "adapter name"), false, true).ReadOnly().NoSave().Sep();
    mac = TArrTerm(*this, InfoText(*this, "mac"), false, true).ReadOnly().NoSave();
    IP = TArrTerm(*this, InfoText(*this, "ip"), false, true).ReadOnly().NoSave();
    mask = TArrTerm(*this, InfoText(*this, "subnet mask"), false, true).ReadOnly().NoSave();
    gateway = TArrTerm(*this, InfoText(*this, "gateway"), false, true).ReadOnly().NoSave();
    dhcpEnabled = RightLed(*this, "dhcp");
    TArrTerm(*this, dhcpEnabled, false, true).ReadOnly().NoSave();
    dhcpaddr = TArrTerm(*this, InfoText(*this, "dhcp addr"), false, true).ReadOnly().NoSave();
    refresh = Button(*this, "refresh");
    TArrTerm(*this, refresh, true, false).Id(idRefresh);
    // Must come last: it writes to the selector and, through ShowAdapter, to the fields created
    // above. The call is virtual, so a derived class runs its own Execute here.
    Execute();
}

void TpgNetwork_Get_Adapter_Info::Execute() {
    Adapters = AdapterSource()();
    std::vector<std::string> names;
    std::string items = "\"\""; // the first item: no adapter chosen
    for (const TNetworkAdapter& a : Adapters) {
        names.push_back(a.Name);
        items += ",\"" + a.Name + "\"";
    }
    // The choice is carried over by name, since an adapter's index may differ in the new list.
    // With eth0 and wlan0 listed, wlan0 is item 2 after the empty item; if it has gone, keep is -1
    // and item 0 is selected.
    const std::string chosen = Selector->GetSelectedText();
    Selector->SetCommaText(items);
    const int32_t keep = chosen.empty() ? -1 : Selector->FindItemIndex(chosen);
    Selector->ForceItemIndexNoCallBack(keep < 0 ? 0 : keep);
    list->EVT->SetText(JoinCommaText(names, true));
    // The selection above was set without a callback, so the fields are refreshed explicitly.
    ShowAdapter();
}

void TpgNetwork_Get_Adapter_Info::ShowAdapter() {
    // The pointer found below refers into Adapters and holds only until Execute replaces that
    // list. If two adapters share a name, the last one is shown.
    const std::string chosen = Selector->GetSelectedText();
    const TNetworkAdapter* a = nullptr;
    for (const TNetworkAdapter& x : Adapters)
        if (!chosen.empty() && x.Name == chosen) a = &x;
    auto text = [](const std::string& S) { return S.empty() ? std::string(AdapterFieldUnknown) : S; };
    name->EVT->SetText(a ? a->Name : AdapterFieldUnknown);
    mac->EVT->SetText(a ? text(a->MAC) : AdapterFieldUnknown);
    IP->EVT->SetText(a ? text(a->Address) : NetworkPolicy.LocalIPAddressesCommaText);
    mask->EVT->SetText(a ? text(a->SubnetMask) : AdapterFieldUnknown);
    gateway->EVT->SetText(a ? text(a->Gateway) : AdapterFieldUnknown);
    // Whether an address came from DHCP is not kept by the system's interface list.
    dhcpEnabled->SetValueNoCallBack(0);
    dhcpaddr->EVT->SetText(AdapterFieldUnknown);
}

void TpgNetwork_Get_Adapter_Info::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    if (LParam == 0 && WParam == idAdapter)
        ShowAdapter();
    else if (LParam == 0 && WParam == idRefresh)
        Execute();
    else
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgNetwork_Set_IP_Address::CreateControls() {
    TpgNetwork_Get_Adapter_Info::CreateControls();
    // The same controls turned into the setting's inputs.
    auto hide = [this](TuFader* F) { re_registerControl(F->ParamOrder, F, false, false, false); };
    auto input = [this](TuFader* F) {
        re_registerControl(F->ParamOrder, F, true, false, true);
        F->SetEditEnabled(true);
    };
    for (TuFader* f :
         {static_cast<TuFader*>(Selector), list, mac, static_cast<TuFader*>(dhcpEnabled), dhcpaddr})
        hide(f);
    for (TuFader* f : {name, IP, mask, gateway})
        input(f);
    refresh->SetCaption("set fixed IP");
    enableDHCP = Button(*this, "enable DHCP");
    TArrTerm(*this, enableDHCP, true, false).Id(idEnableDHCP);
}

void TpgNetwork_Set_IP_Address::Refuse() {
    // The counter is 0 only on the first call, so repeated clicks don't fill the trace.
    if (FRefusalsTraced++ > 0) return;
    TraceWarning(GetCaption() +
                 " : changing an adapter's address needs administrator rights; nothing was changed");
}

// Also reached from the inherited CreateControls, so Adapters stays empty in this module.
void TpgNetwork_Set_IP_Address::Execute() {
    // Its fields are inputs here: nothing is read into them.
}

void TpgNetwork_Set_IP_Address::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                         intptr_t LParam) {
    // Caught before the base class, where idRefresh would run Execute: the relabelled button still
    // carries that id.
    if (LParam == 0 && (WParam == idRefresh || WParam == idEnableDHCP))
        Refuse();
    else
        TpgNetwork_Get_Adapter_Info::CallBack(Sender, Msg, WParam, LParam);
}

void AdapterInfoKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_Get_Adapter_Info>(Out, {754, "TpgNetwork_Get_Adapter_Info", "Get Adapter Info", "Network"});
    AddKind<TpgNetwork_Set_IP_Address>(Out, {755, "TpgNetwork_Set_IP_Address", "Set IP Adress", "Network"});
}

} // namespace tarvo
