// Script sources as comma text and as files, and the script module's file
// operations.
#include "modules/script/pgScriptFiles.h"

#include <system_error>

#include "controls/base/uEnabledAddons.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/script/pgScript.h"

namespace tarvo {

// Gives the form in which ScriptSource is kept. The flag must stay the same here and in
// SplitScriptLines, or a script would not come back as the lines it was made from.
std::string JoinScriptLines(const std::vector<std::string>& ALines) {
    return JoinCommaText(ALines, true);
}

std::vector<std::string> SplitScriptLines(const std::string& ACommaText) {
    return SplitCommaText(ACommaText, true);
}

// ALines is assigned only after a successful load, so on failure the caller's list is unchanged.
bool ReadScriptFile(const std::string& APath, std::vector<std::string>& ALines) {
    TStringList lines;
    if (!uFileLoadLines(APath, lines, MaxScriptFileBytes)) return false;
    ALines.assign(lines.begin(), lines.end());
    return true;
}

// Ends every line with a line feed: the lines a and b are written as "a\nb\n", and no lines give
// an empty text. Exceptions stop here and become a trace and false, so callers need only test the
// result. AModule may be null; the trace is then not tied to a module.
bool WriteScriptFile(const std::string& APath, const std::vector<std::string>& ALines,
                     const TuModule* AModule) {
    try {
        std::string text;
        for (const std::string& l : ALines)
            text += l + "\n";
        TuAtomicReplace out(APath);
        out.Write(text);
        // Reached only if Write did not throw; a failed write goes to the catch uncommitted.
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        const std::string why =
            tarvo::Translate("error_problem_when_saving") + " : " + APath + "/n" + e.what();
        if (AModule)
            AModule->TraceErrorModule("script file", why);
        else
            TraceError(why, true);
        return false;
    }
}

// One set of hooks for the whole program, made on the first call. A hook may be unset, so callers
// test it before calling it.
TScriptFileDialogs& ScriptFileDialogs() {
    static TScriptFileDialogs d;
    return d;
}

// ---- The module's files ------------------------------------------------------------------

std::string TpgScript::EmptyScriptTemplate() {
    return TarvoSettings.ApplicationPath + "/Contents/Resources/Templates//Scripts/Empty Script.fastscript";
}

std::string TpgScript::RenamedLibraryScript(const std::string& ASavedFileName) {
    static const struct {
        const char* Old;
        const char* New;
    } renamed[] = {{"get comma text elt.script", "Get Comma Text Element.script"},
                   {"get comma text multi.script", "Get Comma Text Multi.script"},
                   {"get comma text multi float.script", "Get Comma Text Multi Float.script"}};
    // Only the file's name counts, whatever its folder or case, so the Old names in the table must
    // be lower case. "Get Comma Text Elt.script" from any folder gives the path of "Get Comma Text
    // Element.script"; a name not in the table gives an empty string.
    const std::string last = LowerCaseASCII(uFileExtractName(ASavedFileName));
    for (const auto& r : renamed)
        if (last == r.Old)
            return TarvoSettings.ApplicationPath + "/Contents/Resources/Modules" + "/" + "Strings" + "/" +
                   r.New;
    return {};
}

// A file of the add-ons folder outside every enabled add-on.
bool IsAddOnScript(const std::string& AFileName) {
    const std::string addons = uFileGetConfigPath() + "/Addons/";
    if (AFileName.compare(0, addons.size(), addons) != 0) return false;
    for (const std::string& a : EnabledAddons()) {
        // The closing slash makes the whole folder name count: with an add-on "Synth" enabled, a
        // file in "Synth/" gives false, while one in "SynthX/" still gives true.
        const std::string folder = addons + a + "/";
        if (AFileName.compare(0, folder.size(), folder) == 0) return false;
    }
    return true;
}

void TpgScript::LoadFile(const std::string& AFileName) {
    if (AFileName.empty() || !uFileExists(AFileName, true)) return;
    std::vector<std::string> lines;
    // The file is read before the module changes, so a failed read leaves its file name and source
    // as they were.
    if (!ReadScriptFile(AFileName, lines)) {
        TraceErrorModule(tarvo::Translate("error_file_not_found"), "file :" + AFileName);
        return;
    }
    SetFileName(AFileName);
    ScriptSource = JoinScriptLines(lines);
    UpdateEditorFromSource();
    NeedFullRepaint = LongBoolTrue;
    // An add-on's code runs only once the add-on is enabled.
    if (IsAddOnScript(AFileName)) {
        // By now the name, the source and the editor already hold the new script, so it can be
        // read and edited; only the compilation is skipped.
        ScriptWarning("", "the script of an add-on that is not enabled is not compiled : " + AFileName);
        return;
    }
    // True, so that values set for the previous script are not loaded into the new one's
    // parameters.
    doCompile(true);
}

void TpgScript::SaveName(const std::string& AFileName, const std::vector<std::string>& ALines) {
    try {
        SetFileName(AFileName);
        ScriptSource = JoinScriptLines(ALines);
        // WriteScriptFile has already traced the reason, so a failure only skips the message that
        // the script was saved.
        if (!WriteScriptFile(AFileName, ALines, this)) return;
        const std::string msg = tarvo::Translate("trace_script_saved") + " : " + uFileExtractName(AFileName);
        TraceLog(msg, false);
        if (ScriptFileDialogs().InfoLine) ScriptFileDialogs().InfoLine(msg, 3000);
        NeedFullRepaint = LongBoolTrue;
    } catch (const std::exception& e) {
        TraceErrorModule("script file", e.what());
    }
}

// Falls back to asking for a name when the module has none yet or its file no longer exists.
void TpgScript::Save(const std::vector<std::string>& ALines) {
    const std::string f = GetFileName();
    if (!f.empty() && uFileExists(f, true))
        SaveName(f, ALines);
    else
        SaveAs(ALines);
}

void TpgScript::SaveAs(const std::vector<std::string>& ALines) {
    // Proposes the present name without folder or extension. The hook may change both name and
    // folder, and what it leaves in name is the path written. If it is unset or returns false,
    // nothing is changed, not even LastPatchPath.
    std::string name = uFileRemoveExt(uFileExtractName(GetFileName()));
    std::string folder = TarvoSettings.LastPatchPath;
    if (!ScriptFileDialogs().Save || !ScriptFileDialogs().Save(name, folder, ScriptFileFilter, ScriptFileExt))
        return;
    TarvoSettings.LastPatchPath = folder;
    SaveName(name, ALines);
}

void TpgScript::Open() {
    std::string name;
    std::string folder = TarvoSettings.LastPatchPath;
    if (!ScriptFileDialogs().Open || !ScriptFileDialogs().Open(name, folder, ScriptFileFilter)) return;
    TarvoSettings.LastPatchPath = folder;
    LoadFile(name);
}

void TpgScript::Reload() {
    // Existence is tested here as well because LoadFile returns silently for a missing file,
    // whereas someone asking for a reload should get a trace.
    const std::string f = GetFileName();
    if (!f.empty() && uFileExists(f, true))
        LoadFile(f);
    else
        TraceErrorModule(tarvo::Translate("error_file_not_found"), "file :" + f);
}

} // namespace tarvo
