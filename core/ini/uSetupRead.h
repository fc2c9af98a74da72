#pragma once
// Reading single values of the "SETUP" section before (and besides) the setup
// panel: the entry block, the start-up, the language and the colour style read
// their switches here. The setup unit installs the readers that open the setup
// files; until then every key is missing, so each reader answers its default.
#include <cstdint>
#include <string>

namespace tarvo {

struct TSetupReaders {
    // The value of key, or def when the key is absent or not a number.
    int32_t (*ReadInteger)(const std::string& key, int32_t def) = nullptr;
    // The text of key; empty when missing.
    std::string (*ReadString)(const std::string& key) = nullptr;
};
void SetSetupReaders(const TSetupReaders& readers);

int32_t ReadSetupInteger(const std::string& key, int32_t def);
std::string ReadSetupString(const std::string& key);

} // namespace tarvo
