#pragma once
// Maintenance checks of what the bundle delivers: which module types have a
// tutorial patch, and which delivered audio files nothing uses; and the
// contrast of every control's colour settings raised or lowered. They read the
// bundle's files only (nothing is downloaded, no workspace is touched), write
// their findings to the bundle's "Contents/Resources/Help" folder and to the
// trace, and run on the main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// The setup's command ids that run them.
inline constexpr intptr_t IdVerifyTutorials = 0xCFFFDF;
inline constexpr intptr_t IdFindUnusedWaves = 0xCFFFBF;
inline constexpr intptr_t IdVerifyShortDescriptions = 0xCFFFCF;
inline constexpr intptr_t IdVerifyHintsModules = 0xCFFFEF;
inline constexpr intptr_t IdVerifyHintsPanels = 0xCFFFEE;
inline constexpr intptr_t IdRaiseColorContrast = 0xAFFFE1;
inline constexpr intptr_t IdLowerColorContrast = 0xAFFFE2;

// A class name lower-cased, without its "tpg" or "tu" prefix.
std::string ClassNameToHelpName(const std::string& AClassName);
// The patch file holds a line beginning with "ID" and ending with "=" and the number.
bool PatchFileUsesModuleType(int32_t ANum, const std::string& AFile);
// Writes "tutorials.txt" and "missing-tutorials.txt" below ABundle's help
// folder; returns the numbers of the types that have none.
std::vector<int32_t> VerifyTutorials(const std::string& ABundle);
// The delivered audio files no sampler bank, patch or workspace of the bundle
// names (each also traced as an error).
std::vector<std::string> FindUnusedWaves(const std::string& ABundle);
// Writes the online first paragraph of every delivered module, user module and
// library file (tutorials aside) to "short-descriptions-browser.txt", those without
// one to "missing-short-descriptions-browser.txt"; returns the latter's names.
std::vector<std::string> VerifyShortDescriptions(const std::string& ABundle);
// The delivered user modules whose help page the index does not list.
std::vector<std::string> VerifyUserModulesHelp(const std::string& ABundle);
// Every module type made in a patch of the check's own: its page's first
// paragraph and the hint of each shown inlet, outlet and setting go to
// "hints-modules.txt", what has none to "missing-hints-modules.txt" (returned).
std::vector<std::string> VerifyHintsModules(const std::string& ABundle);
// The same for every panel that is not a module: "hints-panels.txt" and
// "missing-hints-panels.txt".
std::vector<std::string> VerifyHintsPanels(const std::string& ABundle);
// Every colour settings line of every control (but "global color" lines)
// through AdjustColorContrast with AFactor: bound properties through their
// accessors, the others in place; each control is repainted.
void AdjustAllModuleColors(float AFactor);
// Runs the check of a setup command id on the application's bundle; false for another id.
bool RunHelpCheck(intptr_t AId);

} // namespace tarvo
