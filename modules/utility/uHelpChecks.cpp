/*
 * Checks the bundle's help against what the program contains: tutorials, short descriptions, hints
 * for modules and panels, and waves that nothing names. RunHelpCheck maps a command id to one
 * check and runs it on the application's own bundle. Most checks write what they found and what is
 * missing into report files in the help folder, trace the gaps and return them as a list. An empty
 * list can also mean that a report could not be opened. The colour contrast commands share the
 * same entry point.
 */
#include "modules/utility/uHelpChecks.h"

#include <algorithm>
#include <fstream>
#include <tuple>
#include <vector>

#include "controls/base/uControlBase.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/uHelpProcess.h"

namespace tarvo {

namespace {

// The highest module number the checks try. A type registered above it is passed over until this
// is raised.
inline constexpr int32_t LastModuleType = 950;

std::string HelpFolder(const std::string& ABundle) {
    return ABundle + "/Contents/Resources/Help";
}

std::string Trimmed(std::string_view s) {
    return TrimControls(s);
}

std::string NameOnly(const std::string& APath) {
    const size_t k = APath.find_last_of("/\\");
    return k == std::string::npos ? APath : APath.substr(k + 1);
}

} // namespace

// At most one prefix is removed, and "tpg" is tried first: "TpgFile_Open_Text_File" gives
// "file_open_text_file" and "TuModule" gives "module".
std::string ClassNameToHelpName(const std::string& AClassName) {
    std::string s = LowerCaseASCII(AClassName);
    for (const char* p : {"tpg", "tu"})
        if (s.rfind(p, 0) == 0) return s.substr(std::char_traits<char>::length(p));
    return s;
}

bool PatchFileUsesModuleType(int32_t ANum, const std::string& AFile) {
    std::ifstream f(AFile);
    if (!f) return false;
    // The "=" is part of the tail so that whole numbers are compared: for type 5 the tail is "=5",
    // which "ID=15" does not end with.
    const std::string tail = "=" + std::to_string(ANum);
    std::string line;
    while (std::getline(f, line)) {
        // Patch files may have CR LF line ends. getline leaves the CR, which would spoil the
        // comparison at the end of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("ID", 0) == 0 && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

std::vector<int32_t> VerifyTutorials(const std::string& ABundle) {
    std::vector<int32_t> missing;
    TStringList tutorials;
    uFileFindAllFilesInDir(ABundle + "/Contents/Resources/Library/Tutorial", "*.pat", tutorials, true, true);
    uFileForceDir(HelpFolder(ABundle));
    std::unique_ptr<TuMemIniFile> found = InitSaveDataRewrite(HelpFolder(ABundle) + "/tutorials.txt", false);
    std::unique_ptr<TuMemIniFile> absent =
        InitSaveDataRewrite(HelpFolder(ABundle) + "/missing-tutorials.txt", false);
    // Both reports are needed; if either cannot be made, nothing is checked and the list returned
    // is empty.
    if (!found || !absent) return missing;
    const TModuleTypeTable& table = TModuleTypeTable::Global();
    for (int32_t t = 0; t <= LastModuleType; ++t) {
        const auto entry = table.Resolve(t, -1, -1);
        // Numbers run from 0 without regard to gaps, so those that resolve to no class are skipped
        // here.
        if (!entry || entry->Entry.ClassName.empty()) continue;
        const std::string section = std::to_string(t), name = ClassNameToHelpName(entry->Entry.ClassName);
        found->WriteString(section, "name", name);
        TraceLog(section + " (" + name + ")", false);
        // Serves as key index and as count: two matching tutorials give "tutorial-0", "tutorial-1"
        // and a count of 2. Each type reads the tutorials afresh, so the time grows with types
        // times files.
        int32_t j = 0;
        for (const std::string& file : tutorials)
            if (PatchFileUsesModuleType(t, file)) {
                found->WriteString(section, "tutorial-" + std::to_string(j++), NameOnly(file));
                TraceLog(section + "=" + NameOnly(file), false);
            }
        found->WriteInteger(section, "count", j);
        if (j == 0) {
            absent->WriteString(section, "name", name);
            TraceLog("NOT FOUND", false);
            missing.push_back(t);
        }
    }
    // FinalSaveData takes over the report object, so nothing can be written to it after this
    // point.
    FinalSaveData(std::move(found), "TUTORIAL-MODULES", false);
    FinalSaveData(std::move(absent), "MISSING-TUTORIAL-MODULES", false);
    return missing;
}

std::vector<std::string> VerifyShortDescriptions(const std::string& ABundle) {
    std::vector<std::string> missing;
    TStringList files;
    const std::string modules = ABundle + "/Contents/Resources/Modules";
    // The two user module extensions come from the settings and may be empty; the test below keeps
    // an empty one from becoming the pattern "*.".
    for (const std::string& ext : {std::string("plg"), TarvoSettings.UserModuleExtension,
                                   TarvoSettings.UserModuleUniversalExtension, std::string("pat"),
                                   std::string("fastscript")})
        if (!ext.empty()) uFileFindAllFilesInDir(modules, "*." + ext, files, false, true);
    uFileFindAllFilesInDir(ABundle + "/Contents/Resources/Library", "*.pat", files, false, true);
    uFileForceDir(HelpFolder(ABundle));
    std::unique_ptr<TuMemIniFile> found =
        InitSaveDataRewrite(HelpFolder(ABundle) + "/short-descriptions-browser.txt", false);
    std::unique_ptr<TuMemIniFile> absent =
        InitSaveDataRewrite(HelpFolder(ABundle) + "/missing-short-descriptions-browser.txt", false);
    if (!found || !absent) return missing;
    int32_t i = 0;
    for (const std::string& file : files) {
        // The number is taken before a file can be skipped, so it stays the file's position in the
        // list and the progress trace ends at the list's size.
        const int32_t n = i++;
        // Tests the whole path, so a file is left out when a folder above it has "Tutorial" in its
        // name, not only when the file itself has.
        if (file.find("Tutorial") != std::string::npos) continue;
        try {
            std::string name = NameOnly(file);
            TraceLog(name, false);
            // A copy, because GetFileOnlineDescription also shortens the name it is given, and
            // that reduced form becomes the key below.
            std::string reduced = file;
            const std::string description = GetFileOnlineDescription(reduced);
            TraceLog(std::to_string(n + 1) + "/" + std::to_string(files.size()) + ":" + description, false);
            // "=" separates key and value in the report, so it is replaced in keys: "a=b.pat"
            // becomes "a$$b.pat". The list returned carries this replaced form too.
            name = ReplaceAllText(name, "=", "$$");
            if (!description.empty()) {
                // Keyed as the browser looks it up: the name reduced (no extension), in any case.
                found->WriteString("DESCRIPTION", UpperCaseASCII(ReplaceAllText(reduced, "=", "$$")),
                                   description);
            } else {
                absent->WriteInteger("NOT FOUND HELP", name, n);
                TraceError("helpfile not found for :" + name, false);
                missing.push_back(name);
            }
        } catch (const std::exception&) {
            // One unreadable file leaves the others.
        }
    }
    FinalSaveData(std::move(found), "SHORT-DESCRIPTIONS", false);
    FinalSaveData(std::move(absent), "MISSING-SHORT-DESCRIPTIONS", false);
    return missing;
}

// Unlike the checks above, this one writes no report: the names of the modules without help are
// only returned.
std::vector<std::string> VerifyUserModulesHelp(const std::string& ABundle) {
    std::vector<std::string> missing;
    TStringList files;
    uFileFindAllFilesInDir(ABundle + "/Contents/Resources/Modules", "*.plg", files, true, true);
    for (const std::string& f : files)
        if (!ShowFileHelp(f, true)) missing.push_back(NameOnly(f));
    return missing;
}

namespace {

// The hint text under "<h4>" + caption + "</h4>" in a help page, or empty. A
// control known by an inner name (a header's "toolbar-close") has a heading
// a reader understands, the name it is found by in its data-name.
std::string HintUnder(const std::string& APage, const std::string& ACaption) {
    std::string page = APage;
    // The caption is put in lower case and the page is not, so a page must write its data-name in
    // lower case to be found.
    const std::string caption = LowerCaseASCII(ACaption);
    if (std::string text = ExtractHTMLBetween(page, "<h4>" + caption + "</h4>", "</p>"); !text.empty())
        return text;
    // The second search starts from a fresh copy, so it does not depend on what the first one left
    // in page.
    page = APage;
    const size_t at = page.find("<h4 data-name=\"" + caption + "\">");
    // If the heading was not found, end becomes npos as well, and one test covers both a missing
    // heading and an unclosed one.
    const size_t end = at == std::string::npos ? at : page.find("</h4>", at);
    if (end == std::string::npos) return {};
    // Cuts everything before this heading's own "</h4>". The extraction then starts at the right
    // heading, whatever visible words it holds, and takes the text up to the next "</p>".
    page.erase(0, end);
    return ExtractHTMLBetween(page, "</h4>", "</p>");
}

} // namespace

// Makes one module of each type in a private patch, looks up its help page and seeks a hint for
// each visible control and setting. Hints found are stored under the lower-case class name; gaps
// go to the list and to a text file of their own.
std::vector<std::string> VerifyHintsModules(const std::string& ABundle) {
    std::vector<std::string> missing;
    uFileForceDir(HelpFolder(ABundle));
    std::unique_ptr<TuMemIniFile> hints =
        InitSaveDataRewrite(HelpFolder(ABundle) + "/hints-modules.txt", false);
    if (!hints) return missing;
    // Rewrites the complete list after each new gap, so the file on disk is up to date even if a
    // later module stops the run.
    auto saveMissing = [&] {
        std::ofstream out(HelpFolder(ABundle) + "/missing-hints-modules.txt", std::ios::trunc);
        for (const std::string& l : missing)
            out << l << "\n";
    };
    // A patch of its own: the user's workspace is left as it is.
    TuPatch test(nullptr);
    for (int32_t t = LastModuleType; t >= 0; --t) {
        TuModule* m = test.AddModule(t, 0, 0, "", "", false, 2, 2);
        // A number without a module type gives no module.
        if (!m) continue;
        // Under the name its number is registered with, which the patch view's
        // hint looks up: the types that share a class (the colour filters) each
        // keep their own words.
        const std::string registered = TModuleTypeTable::Global().RegisteredClassName(t);
        const std::string cls = registered.empty() ? m->ClassName() : registered, section = LowerCaseASCII(cls);
        // Types may share a registered name. Once that name is in the list its gaps are recorded,
        // and a further type of the same name would only repeat them.
        const bool listed = std::find(missing.begin(), missing.end(), cls) != missing.end();
        const bool skipped =
            section.size() >= 7 && (section.ends_with("_legacy") || section.ends_with("_settings"));
        if (!listed && !skipped) {
            const std::string url = GetControlHelpURL(m);
            if (url.empty()) {
                missing.push_back(cls + "  help not found");
                saveMissing();
            } else {
                const std::string page = GetHelpContent(url);
                hints->WriteString(section, "module description",
                                   WrapTextWithMarkers(ExtractHelpDescription(page), 60));
                bool named = false;
                // The table holds controls and settings alike. An entry without a Control is a
                // setting and carries its caption itself.
                for (int32_t i = 0; i < m->LengthTabFaders; ++i) {
                    const TTabFaderElmt& e = m->TabFader(i);
                    // Hidden controls need no hint, such as "string" and "clear" in the text file
                    // save module.
                    if (e.Control && e.Location == IsInvisible) continue;
                    const std::string caption = Trimmed(e.Control ? e.Control->GetCaption() : e.Caption);
                    const std::string name = Trimmed(RemoveTrailingIndex(caption));
                    std::string text = HintUnder(page, caption);
                    // The exact caption is tried first and then the name without its trailing
                    // index, so numbered controls can share one heading yet may also have their
                    // own. Either way the hint is stored under the name without the index.
                    if (text.empty()) text = HintUnder(page, name);
                    if (!text.empty()) {
                        hints->WriteString(section, LowerCaseASCII(name), WrapTextWithMarkers(text, 60));
                        continue;
                    }
                    // The class name goes in once, ahead of its first gap, and the indented lines
                    // that follow belong to it. The same entry is what the listed test above looks
                    // for.
                    if (!named) missing.push_back(cls);
                    named = true;
                    // Only a setting that is not shown on the module gets the [SETTING] mark; a
                    // visible one is reported like an inlet.
                    const bool hiddenSetting = !e.Control && !m->GetSettingVisibility(e.Caption);
                    const std::string line =
                        std::string(hiddenSetting ? "   [SETTING]  " : "   [INLET]    ") + name;
                    missing.push_back(line);
                    saveMissing();
                    TraceError("tlet help not found:\n   " + cls + "\n  " + line, false);
                }
            }
        }
        // Reached for skipped modules too, so the test patch holds one module at a time. m must
        // not be used after this.
        test.delModule(m);
    }
    FinalSaveData(std::move(hints), "HINTS-MODULES", false);
    return missing;
}

// Works on the panels alive at the time of the call, so a window that has not been opened yet may
// have none to check. For each one it looks up the help page, then tests the settings and the
// child controls through the same lambda.
std::vector<std::string> VerifyHintsPanels(const std::string& ABundle) {
    std::vector<std::string> missing;
    TuIDList* ids = GetGlobalIDList();
    if (!ids) return missing;
    uFileForceDir(HelpFolder(ABundle));
    std::unique_ptr<TuMemIniFile> hints =
        InitSaveDataRewrite(HelpFolder(ABundle) + "/hints-panels.txt", false);
    std::unique_ptr<TuMemIniFile> absent =
        InitSaveDataRewrite(HelpFolder(ABundle) + "/missing-hints-panels.txt", false);
    if (!hints || !absent) return missing;
    TuSmallList<TuComponent*> list;
    ids->findAllClasses<TuPanel>(list);
    // By help key, class and caption: the file comes out the same from run to
    // run, whatever order the panels were made in.
    struct TNamedPanel {
        std::string Name, Class, Caption;
        TuPanel* Panel;
    };
    std::vector<TNamedPanel> panels;
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* p = dynamic_cast<TuPanel*>(list[i]);
        // Modules are panels as well, but VerifyHintsModules covers them. Panels already destroyed
        // may still be in the list and must not be asked for their names.
        if (!p || p->IsDestroyed() || dynamic_cast<TuModule*>(p)) continue;
        std::string name = p->GetHelpKey();
        // A panel without a help key is listed under its class name, so that it still has a
        // section in the reports.
        if (name.empty()) name = p->ClassName();
        panels.push_back({LowerCaseASCII(name), p->ClassName(), p->GetCaption(), p});
    }
    std::stable_sort(panels.begin(), panels.end(), [](const TNamedPanel& A, const TNamedPanel& B) {
        return std::tie(A.Name, A.Class, A.Caption) < std::tie(B.Name, B.Class, B.Caption);
    });
    for (const TNamedPanel& entry : panels) {
        TuPanel* p = entry.Panel;
        const std::string& name = entry.Name;
        const std::string url = GetControlHelpURL(p);
        if (url.empty()) {
            const std::string line = name + "(" + p->GetCaption() + ")  help not found";
            absent->WriteString("MISSING", name, line);
            TraceError(line, false);
            missing.push_back(line);
            // Without a page there is nothing to search, so the panel gets one line for itself
            // instead of one for each control.
            continue;
        }
        const std::string page = GetHelpContent(url);
        hints->WriteString(name, "main description", WrapTextWithMarkers(ExtractHelpDescription(page), 60));
        // Stores the hint for one caption or records the gap. AMissingKey carries the position of
        // the line or child, which keeps several gaps of one panel apart in its section.
        auto check = [&](const std::string& ACaption, const std::string& AMissingKey) {
            // A line without a name only spaces the others: nothing to explain.
            if (ACaption.empty()) return;
            const std::string text = HintUnder(page, ACaption);
            if (!text.empty()) {
                hints->WriteString(name, ACaption, WrapTextWithMarkers(text, 60));
                return;
            }
            absent->WriteString(name, AMissingKey, ACaption);
            TraceError(p->ClassName() + "." + ACaption + "  help not found", false);
            missing.push_back(p->ClassName() + "." + ACaption);
        };
        // The settings are built on demand; before this call there may be none to count.
        p->CreateSettingsIfNeeded();
        for (int32_t j = 0; j < p->nbOfSettings; ++j) {
            const TSettingsType& line = p->Settings[size_t(j)];
            // Only lines of the first tab are checked, and caption lines are left out because they
            // set nothing.
            if (line.TabNum != 0 || line.SettingType == llCaption) continue;
            check(line.SavedName, "missing " + std::to_string(j));
        }
        for (int32_t j = 0; j < p->ComponentCount(); ++j) {
            auto* c = dynamic_cast<TuControlBase*>(p->Components(j));
            // A child panel is not a control of this one to explain: it has its own entry when it
            // is in the global list.
            if (!c || dynamic_cast<TuPanel*>(c)) continue;
            check(Trimmed(RemoveTrailingIndex(c->GetCaption())), "missing child " + std::to_string(j));
        }
    }
    FinalSaveData(std::move(hints), "HINTS-PANELS", false);
    FinalSaveData(std::move(absent), "MISSING-HINTS-PANELS", false);
    return missing;
}

// A wave counts as used when its bare file name, without the folder, turns up in a sampler bank, a
// patch or a workspace file. The searches run in that order and stop at the first hit, so a wave
// nobody uses costs all three.
std::vector<std::string> FindUnusedWaves(const std::string& ABundle) {
    std::vector<std::string> unused;
    TStringList waves;
    uFileFindAllFilesInDir(ABundle + "/Contents/Resources/Medias/Audio", "*.wav", waves, true, true);
    const std::string banks = ABundle + "/Contents/Resources/Medias/Banks";
    const std::string library = ABundle + "/Contents/Resources/Library";
    for (const std::string& w : waves) {
        const std::string name = NameOnly(w);
        if (uFileFindStringInAllFiles(banks, name, "*.samplerbank") ||
            uFileFindStringInAllFiles(library, name, "*.pat") ||
            uFileFindStringInAllFiles(library, name, "*.wkp"))
            continue;
        TraceError("wave not used : " + name, true);
        unused.push_back(name);
    }
    return unused;
}

// Changes the colours of the living controls in place. RunHelpCheck passes 1.05 to raise and
// 0.9523 to lower the contrast; their product is about 0.9999, so the factors are near
// reciprocals.
void AdjustAllModuleColors(float AFactor) {
    TuIDList* ids = GetGlobalIDList();
    if (!ids) return;
    TuSmallList<TuComponent*> list;
    ids->findAllClasses<TuControlBase>(list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* c = dynamic_cast<TuControlBase*>(list[i]);
        if (!c || c->IsDestroyed()) continue;
        // Colours are reached through the settings lines, so these must exist before the loop
        // below.
        c->CreateSettingsIfNeeded();
        for (TSettingsType& s : c->Settings) {
            if (s.SettingType != llColor || SameTextASCII(s.SavedName, "global color")) continue;
            // A settings line may edit a property of another object; its name must then be looked
            // up on that object, not on c.
            TuControlBase* target = s.PropTarget ? s.PropTarget : c;
            PPropInfo prop = s.PropName.empty() ? nullptr : target->PublishedProps().Find(s.PropName);
            // A colour can be kept in three places, tried in this order: a published property, a
            // plain colour variable, a shared integer. The property comes first so that the change
            // goes through SetOrdProp. An opaque colour is negative as a signed 32-bit number,
            // hence the cast to uint32_t before it is taken as a colour.
            if (prop)
                SetOrdProp(*target, prop,
                           AdjustColorContrast(TAlphaColor(uint32_t(GetOrdProp(*target, prop))), AFactor));
            else if (s.PValColor)
                *s.PValColor = AdjustColorContrast(*s.PValColor, AFactor);
            else if (s.PValSharedInteger)
                s.PValSharedInteger->store(int32_t(
                    AdjustColorContrast(TAlphaColor(uint32_t(s.PValSharedInteger->load())), AFactor)));
            c->uFullPaint();
        }
    }
}

// The result says whether AId belongs to this group, not whether the check went well: it is also
// true when another check is running or when this one failed. The lists of gaps are dropped here,
// so the reports and the trace are what remains of a run.
bool RunHelpCheck(intptr_t AId) {
    static bool running = false;
    // A new check needs its id in this test as well as in the chain below. An id added only here
    // would fall into the last branch and change the colours.
    if (AId != IdVerifyTutorials && AId != IdFindUnusedWaves && AId != IdRaiseColorContrast &&
        AId != IdLowerColorContrast && AId != IdVerifyShortDescriptions && AId != IdVerifyHintsModules &&
        AId != IdVerifyHintsPanels)
        return false;
    if (running) return true; // one check at a time
    running = true;
    try {
        if (AId == IdVerifyTutorials)
            VerifyTutorials(TarvoSettings.ApplicationPath);
        else if (AId == IdFindUnusedWaves)
            FindUnusedWaves(TarvoSettings.ApplicationPath);
        else if (AId == IdVerifyShortDescriptions)
            VerifyShortDescriptions(TarvoSettings.ApplicationPath);
        else if (AId == IdVerifyHintsModules)
            VerifyHintsModules(TarvoSettings.ApplicationPath);
        else if (AId == IdVerifyHintsPanels)
            VerifyHintsPanels(TarvoSettings.ApplicationPath);
        else
            AdjustAllModuleColors(AId == IdRaiseColorContrast ? 1.05f : 0.9523f);
    } catch (const std::exception& E) {
        TraceExceptionProc("RunHelpCheck", E);
    }
    // Stands after the catch so that a check ended by a standard exception does not block the next
    // one.
    running = false;
    return true;
}

} // namespace tarvo
