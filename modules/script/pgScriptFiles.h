#pragma once
// Script sources as line lists, as comma text (how a patch keeps them) and as
// script files (".fastscript": one source line per text line; read with a
// UTF-8 or UTF-16 byte-order mark, else as UTF-8, any line end; written as
// UTF-8 through the save protocol).
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

class TuModule;

// The comma text of a source, the strict rule: a line holding "," or a double
// quote is quoted, every other line kept as it is; one empty line is "".
std::string JoinScriptLines(const std::vector<std::string>& ALines);
std::vector<std::string> SplitScriptLines(const std::string& ACommaText);

// Largest script file read.
inline constexpr int64_t MaxScriptFileBytes = 4 << 20;
// The lines of a script file; false when it cannot be read.
bool ReadScriptFile(const std::string& APath, std::vector<std::string>& ALines);
// Writes the lines (each ended by a line break); a failure is traced for
// AModule (or plainly when none) and false is returned.
bool WriteScriptFile(const std::string& APath, const std::vector<std::string>& ALines,
                     const TuModule* AModule);

// True for a file of the add-ons folder (their scripts compile only once the
// add-on is enabled; no add-on can be yet).
bool IsAddOnScript(const std::string& AFileName);

// The file dialogs of the script module, installed by the application
// (empty: the dialog counts as cancelled). Name and folder in and out.
struct TScriptFileDialogs {
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter)> Open;
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter,
                       const std::string& ADefaultExt)>
        Save;
    // The main window's info line: a text for some milliseconds.
    std::function<void(const std::string& AText, int32_t AMs)> InfoLine;
    // The main window saves the application state and then the workspaces.
    std::function<void()> SaveWorkspace;
};
TScriptFileDialogs& ScriptFileDialogs();

inline constexpr const char* ScriptFileFilter = "Tarvo script files (*.fastscript)| *.fastscript";
inline constexpr const char* ScriptFileExt = "fastscript";

} // namespace tarvo
