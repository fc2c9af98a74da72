#pragma once
// The setup files as start-up reads them: values of the "SETUP" section, taken
// from the loaded override setup when there is one, otherwise from the setup
// file with the additional setup file laid over it. The entry block, the
// start-up, the language and the colour style read their switches here, before
// (and besides) the setup panel; a missing file answers every key's default.
//
// Threads: reads may come from any thread; they are serialised here because an
// ini object is used by one thread at a time.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {

inline constexpr const char* SetupSection = "SETUP";

// The integer of key, or def when the key is absent or not a 32-bit number.
int32_t ReadSetupInteger(const std::string& key, int32_t def);
// The integers of keys (each with its default), as ReadSetupInteger gives
// them, from one look at the files: the values of one step come from one
// version of them, and a step reading many asks whether they changed once.
std::vector<int32_t> ReadSetupIntegers(const std::vector<std::pair<std::string, int32_t>>& keys);
// The text of key; empty when missing.
std::string ReadSetupString(const std::string& key);

// True when the "SETUP" section of the loaded override setup or of the
// additional setup file holds key (settings lines that such a file fixes are
// shown read-only).
bool SetupFileValueExists(const std::string& key);
// The additional setup file's path as the start-up found it in the package;
// empty when it is not there (a bare name is never looked for in the folder
// the program was started from).
std::string AdditionalSetupFile();

// Loads FileName as the override setup (SetupOverrideInifile of the setup
// policy), replacing one loaded before; false when it cannot be read.
bool LoadSetupOverride(const std::string& FileName);
// Forgets the loaded override setup.
void FreeSetupOverride();
bool SetupOverrideLoaded();

} // namespace tarvo
