#pragma once
// "Get Adapter Info" shows the settings of one of the computer's network
// adapters: its name, hardware address, IPv4 address and mask and default
// gateway; with no adapter chosen, "ip" lists every local address of the
// network settings. "Set IP Adress" takes an address, mask and gateway (or
// DHCP) for an adapter; changing them needs administrator rights, so it
// changes nothing and says so once. Neither is saved with the patch.
#include <functional>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"
#include "platform/net/uNetworkAdapters.h"

namespace tarvo {

inline constexpr const char* AdapterFieldUnknown = "n/a";

class TpgNetwork_Get_Adapter_Info : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Lists the adapters again and shows the chosen one.
    virtual void Execute();
    void RefreshAllIPModules() {}

    // Where the adapters come from (the system unless a test replaces it).
    static std::function<std::vector<TNetworkAdapter>()>& AdapterSource();

    TuListBox* Selector = nullptr;
    TuFader *list = nullptr, *name = nullptr, *mac = nullptr, *IP = nullptr, *mask = nullptr,
            *gateway = nullptr, *dhcpaddr = nullptr;
    TuSwitch* dhcpEnabled = nullptr;
    TuButton* refresh = nullptr;

  protected:
    void ShowAdapter();
    std::vector<TNetworkAdapter> Adapters; // main thread
};

class TpgNetwork_Set_IP_Address : public TpgNetwork_Get_Adapter_Info {
  public:
    using TpgNetwork_Get_Adapter_Info::TpgNetwork_Get_Adapter_Info;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Execute() override;
    // Times the refusal was traced (once per module).
    int32_t RefusalsTraced() const { return FRefusalsTraced; }

    TuButton* enableDHCP = nullptr;

  private:
    void Refuse();
    int32_t FRefusalsTraced = 0;
};

void AdapterInfoKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
