#pragma once
// "JSON String": learns the path of every number, string and Boolean of the
// JSON texts that arrive and gives each learned path an outlet.
//
// Threads: a parse runs on the thread that set "json string" (the patch
// thread when wired, the main thread when edited) and fills the outlets
// under FLock, which save and load also take. New paths are learned there;
// captions and terminal flags change only on the main thread, in the posted
// callback 56789. Process reads one atomic flag.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TuMemIniFile;

inline constexpr intptr_t idJsonString = 2561, idJsonClear = 2562, idJsonReparse = 2563,
                          idJsonRefresh = 56789;
inline constexpr int32_t JsonMaxParams = 128;
// Nesting and size past which a text is refused (the values read before stay).
inline constexpr int32_t JsonMaxDepth = 256;
inline constexpr size_t JsonMaxText = 4u << 20;

class TpgNetwork_JSON_String_Parser : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // False when the text was refused or broke off (what was read stays stored).
    bool ParseJson(const std::string& AText);
    void ClearAll();

    // One value found at a path (lower-cased); the parser's SAX handler calls it.
    void AddNumber(const std::string& APath, float AValue, uint32_t AFlow);
    void AddString(const std::string& APath, const std::string& AValue);

    TuFader* StringIn = nullptr;
    std::vector<TuFader*> params;
    std::vector<std::string> Paths; // learned paths, outlet order
    TuButton *rescanbtn = nullptr, *ClearBtn = nullptr;
    TuSwitch *LedReceived = nullptr, *learn = nullptr;
    int32_t totCount = 0;

  private:
    int32_t Slot(const std::string& APath, uint32_t AFlow);
    void ApplyCaptions();
    void PostRefresh();
    std::mutex FLock;
    std::vector<int32_t> FCount; // values of this parse per outlet
    bool FDataReceived = false, FLearned = false;
    std::atomic<bool> FActivity{false};
};

void JsonKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
