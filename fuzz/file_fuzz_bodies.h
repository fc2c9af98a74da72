#pragma once
// Fuzz inputs through the readers of the files and texts that start-up takes
// from outside: the setup file with its additional and override files, colour
// sets, language files, the command line and the scrambler's texts. Shared by
// the libFuzzer targets and the regression replay of the tests. The file
// readers get real files, written to a private folder of the process.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/files/uScrambler.h"
#include "core/ini/uColorSets.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/startup/uInitTarvo.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/private_folder.h"

namespace tarvo::fuzz {

inline std::string WriteFile(const std::string& name, std::string_view bytes) {
    const std::string path = PrivateFolder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// The input cut in up to n parts at the lines "--8<--".
inline std::vector<std::string_view> Parts(std::string_view text, size_t n) {
    std::vector<std::string_view> out;
    constexpr std::string_view Cut = "\n--8<--\n";
    while (out.size() + 1 < n) {
        const size_t p = text.find(Cut);
        if (p == std::string_view::npos) break;
        out.push_back(text.substr(0, p));
        text.remove_prefix(p + Cut.size());
    }
    out.push_back(text);
    out.resize(n);
    return out;
}

// Setup file, additional setup file, override setup file; the first byte says
// which files exist. Every kiosk flag and the start-up's own values are read.
inline void FuzzSetupOnce(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t mode = data[0];
    const auto parts = Parts(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), 3);
    SetupPolicy.SetupFileName = WriteFile("Default-setup.ini", parts[0]);
    SetupPolicy.additionalSetupFileName =
        (mode & 1) ? WriteFile("additional-setup.ini", parts[1]) : PrivateFolder() + "/missing.ini";
    if (mode & 2) LoadSetupOverride(WriteFile("override-setup.ini", parts[2]));
    for (const std::string& key : KioskFlagKeys())
        (void)ReadSetupInteger(key, 0);
    for (const char* key : {"use local temp path", "god mode", "color style", "main language",
                            "hardware acceleration", "use intel ipp library"})
        (void)ReadSetupInteger(key, 0);
    for (const char* key : {"application name", "application version", "hidden setup tab"})
        (void)ReadSetupString(key);
    ParseIgnoredRacksNumber();
    FreeSetupOverride();
}

// A colour-set file: every set the first byte names, and the list of names.
inline void FuzzColorSetOnce(const uint8_t* data, size_t size) {
    if (size == 0) return;
    SetupPolicy.OverrideColorsFileName = PrivateFolder() + "/no-override-colorset.ini";
    SetupPolicy.ColorsFileName =
        WriteFile("colorset.ini", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    LoadColorSet(static_cast<int8_t>(data[0]));
    (void)GetColorSetNames();
}

// A language file: loaded, then every key it gave looked up.
inline void FuzzLanguageOnce(const uint8_t* data, size_t size) {
    const std::string file =
        WriteFile("language.en.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    TuTranslator t;
    t.LoadFile(file);
    for (const char* key : {"no name", "empty", "error_problem_when_saving", "#no name", ""})
        (void)t.GetTranslation(key);
    (void)TuTranslator::RemoveIndicators(std::string(reinterpret_cast<const char*>(data), size));
}

// Parameters separated by NUL bytes, after the program's name.
inline void FuzzCommandLineOnce(const uint8_t* data, size_t size) {
    std::vector<std::string> params{"tarvo"};
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            params.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    params.push_back(cur);
    SetProgramParameters(params);
    ParseCommandLine();
    CommandLine.WorkspaceToLoadAtStartupCommandLine.clear();
}

// Scrambled texts: any text comes back from its scrambled form, and any
// outside text unscrambles without fault. The first byte gives the key length.
inline void FuzzScramblerTextsOnce(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const size_t keyLength = std::min<size_t>(data[0] % 32, size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
    const std::string text(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);
    Check(DecryptString(EncryptString(text, key), key) == text);
    (void)DecryptString(text, key);
    (void)DecryptString(text, ScramblerKey());
    Check(Base64Decode(Base64Encode(text)) == text);
}

} // namespace tarvo::fuzz
