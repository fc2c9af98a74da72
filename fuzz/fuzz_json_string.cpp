// libFuzzer target: arbitrary bytes as the text of a "JSON String" module
// (learning on, so new paths fill its outlets until they run out), then
// saved and loaded back.
#include "core/ini/uMemIniFile.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/network/pgJSON.h"
#include "modules/network/pgNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvo;
    static TpgNetwork_JSON_String_Parser* m = [] {
        static TuIDList ids;
        if (!GetGlobalIDList()) SetGlobalIDList(&ids);
        if (!MessagesHandler(qtMain)) CreateMessagesHandlers();
        TModuleTypeTable::AddFamily(RegisterNetworkModules);
        auto* patch = new TuPatch(nullptr);
        return dynamic_cast<TpgNetwork_JSON_String_Parser*>(patch->AddModule(680, 0, 0));
    }();
    if (!m) __builtin_trap();
    m->ParseJson(std::string(reinterpret_cast<const char*>(data), size));
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    m->LoadData(ini, "M");
    if (m->totCount > JsonMaxParams) __builtin_trap();
    if (m->totCount == JsonMaxParams) m->ClearAll();
    return 0;
}
