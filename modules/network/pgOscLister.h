#pragma once
// "OSC Lister": learns the addresses that arrive (each argument position of
// a message with several its own name) and gives each learned name an outlet.
//
// Threads: Process (patch thread) learns names into SList and posts the
// module's own callback 56789 on the main queue; captions, terminal flags and
// the patch's recompilation change only there, on the main thread, under
// TModuleEditGuard, so the patch thread never edits the module's terminals.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TuMemIniFile;
struct TTarvoOscMessage;

inline constexpr intptr_t idOscListerRefresh = 56789, idOscListerAddresses = 48641;
// The terminal of the first outlet.
inline constexpr int32_t OscListerFirstParam = 8;

class TpgNetwork_Osc_Lister : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // The caption form of a learned name.
    std::string ShortAddressName(const std::string& AName) const;

    std::vector<std::string> SList; // learned names, outlet order
    TuFader *AddressesList = nullptr, *SubStr = nullptr, *portFilter = nullptr;
    std::vector<TuFader*> params;
    TuButton* ClearBtn = nullptr;
    TuSwitch *separateBundles = nullptr, *shortNames = nullptr, *sort = nullptr, *learn = nullptr;
    std::string SubStrTxt;
    bool Processed = false;
    int32_t totCount = 0, nbParams = 16, ReadPosition = 0;
    int64_t PacketCounter = 0;

  private:
    int32_t IndexOf(const std::string& AName) const;
    int32_t Learn(const std::string& AName);
    void Deliver(int32_t N, const TTarvoOscMessage& m, size_t k);
    void ClearAddressList();
    void ApplyAddressList();
    void ApplyCaptions();
    void PostRefresh();
    std::vector<uint8_t> FMarked;
};

void OscListerKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
