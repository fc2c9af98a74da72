/*
 * Reads template text files into records, picks those that fit the situation held in the internal
 * variables, and runs their command lines. Scanning keeps a broken template with its Error set,
 * which makes fitting skip it and running refuse it. Commands and runner share the process-wide
 * variables and the TemplateCancelled flag, so a line can set loop values for later passes or stop
 * the run. A second path builds small templates from attachments, counts repeats in a static list
 * and writes the frequent ones to a folder that scanning also covers.
 */
#include "engine/commands/uTemplates.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "controls/base/uEnabledAddons.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalMessageText.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/commands/uInternalVars.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// A template is a few dozen lines; anything far larger is no template.
constexpr std::uintmax_t MaxTemplateFileSize = 1 << 20;

// V is written only on success. IntVar depends on that to keep its default when the text is no
// integer.
bool ParseInt(const std::string& S, int64_t& V) {
    int64_t v = 0;
    if (InternalIntegerLiteral(S, v)) {
        V = v;
        return true;
    }
    return false;
}

// Splits at white space; runs of it count as one gap, and blank text gives an empty list.
std::vector<std::string> Words(const std::string& S) {
    std::vector<std::string> w;
    std::istringstream in(S);
    for (std::string t; in >> t;)
        w.push_back(t);
    return w;
}

// An unknown caption gives 0, and the reader keeps that 0 in the list. The list is then not empty,
// so the template is still limited, though a 0 shares no bit with any flow type.
int64_t FlowTypeOfCaption(const std::string& Caption) {
    for (const TFL_LIST_TOKEN& t : FlowTypeTable)
        if (SameTextASCII(t.caption, Caption)) return int64_t(t.flowtype);
    return 0;
}

// Matches the whole value, not single bits. A value outside the table gives empty text, and an
// empty FLOWTYPE reads back as an empty list.
std::string CaptionOfFlowType(int64_t V) {
    for (const TFL_LIST_TOKEN& t : FlowTypeTable)
        if (int64_t(t.flowtype) == V) return t.caption;
    return {};
}

bool ValidUTF8(const std::string& S) {
    for (size_t i = 0; i < S.size();) {
        const size_t n = UTF8SequenceLength(S, i);
        // Zero marks an invalid sequence and has to end the loop, since adding it would never move
        // i forward.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : Text) {
        if (c == '\n') {
            lines.push_back(TrimControls(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The rest after the last line feed is a line too: "a\nb" gives two lines, and empty text
    // gives one empty line. Blank lines are kept, so that an index in the list still yields the
    // line number for error texts.
    lines.push_back(TrimControls(cur));
    return lines;
}

bool IsSection(const std::string& L) {
    // The size is tested first because front and back are undefined on an empty string.
    return L.size() >= 2 && L.front() == '[' && L.back() == ']';
}

// Returns false so that a reader can fail in one statement. A false result with an empty Error
// means something else: the text is no template at all, which scanning drops silently.
bool Fail(TTemplateRec& Rec, const std::string& Why) {
    Rec.Error = Why;
    return false;
}

// Integer, float or text value of a variable; Default when there is none.
int64_t IntVar(const std::string& N, int64_t Default) {
    TInternalVarType t;
    if (!InternalVarType(N, t)) return Default;
    if (t == ivtInteger) return GetIntegerVar(N);
    // The conversion cuts toward zero: 3.9 becomes 3.
    if (t == ivtFloat) return int64_t(GetFloatVar(N));
    int64_t v = Default;
    // A string "12" gives 12 and "abc" leaves Default in v. Patch, module and event variables give
    // Default as well.
    if (t == ivtString) ParseInt(GetVariableText(N), v);
    return v;
}

std::string TextVar(const std::string& N) {
    TInternalVarType t;
    // GetVariableText would return the name itself for a missing variable; testing first yields
    // empty text, so a name such as SRC_TERM_NAME is never taken for a value.
    if (!InternalVarType(N, t)) return {};
    if (t == ivtString || t == ivtEvt) return GetVariableText(N);
    if (t == ivtInteger) return std::to_string(GetIntegerVar(N));
    return {};
}

bool Holds(const std::vector<int64_t>& L, int64_t V) {
    return std::find(L.begin(), L.end(), V) != L.end();
}

bool TerminalFits(const TTemplateRec& T, const TTemplateSituation& S) {
    // A termIO of 0 accepts both inlets and outlets.
    if (T.termIO > 0 && T.termIO != S.TermInOut) return false;
    if (T.flowType.empty()) return true;
    bool any = false;
    // One shared bit is enough: a listed 6 fits a terminal of 4, as 6 & 4 is 4, but not one of 1.
    // Negative entries are left out because their bits would overlap with almost everything.
    for (int64_t v : T.flowType)
        if (v >= 0 && (v == S.FlowType || (v & S.FlowType) != 0)) any = true;
    if (!any) return false;
    // For a GENERIC terminal an overlap is not enough, the template has to list GENERIC itself. An
    // ALL_NUMBER terminal likewise needs one of the four wide types by name.
    if (S.FlowType == int64_t(GENERIC) && !Holds(T.flowType, int64_t(GENERIC))) return false;
    if (S.FlowType == int64_t(ALL_NUMBER) && !Holds(T.flowType, int64_t(ALL_DATA)) &&
        !Holds(T.flowType, int64_t(GENERIC)) && !Holds(T.flowType, int64_t(ALL)) &&
        !Holds(T.flowType, int64_t(ALL_NUMBER)))
        return false;
    return true;
}

bool SourceFits(const TTemplateRec& T, const TTemplateSituation& S) {
    // A request by user string is decided by that string alone, at the end of Listed.
    if (!S.UserString.empty()) return false;
    if (!T.filenameExt.empty()) {
        const std::string ext = UpperCaseASCII(S.DropExt);
        // The extension is put in capitals and sought as part of the header's text, which is kept
        // as written: "wav" fits "WAV AIF". A star accepts any drop, and also the lack of one.
        const bool hit = !ext.empty() && T.filenameExt.find(ext) != std::string::npos;
        if (!hit && T.filenameExt.find('*') == std::string::npos) return false;
    }
    // An empty list accepts every source module.
    return T.numIDSrc.empty() || Holds(T.numIDSrc, S.ModuleId);
}

bool Listed(const TTemplateRec& T, const TTemplateSituation& S) {
    if (SourceFits(T, S) && TerminalFits(T, S)) {
        // Names are compared without their trailing numbers, so a template for "FREQ" fits a
        // terminal called "Freq 2". The saved name is accepted as an alternative to the current
        // one.
        const bool nameFits = T.termName.empty() || T.termName == "*" ||
                              T.termName == TemplateTermKey(S.TermName) ||
                              T.termName == TemplateTermKey(S.SavedName);
        if (nameFits && T.onWire == S.OnWire && T.emptyZone == S.EmptyZone && T.userString.empty())
            return true;
    }
    if (!S.UserString.empty()) return S.UserString == T.userString;
    // Reached without a user string when the full fit failed. A template listing ALL is still
    // offered for its exact direction, whatever the name or place; the separators written by
    // SaveAllTemplates, with FLOWTYPE=ALL and an IO line, qualify here.
    return Holds(T.flowType, int64_t(ALL)) && T.termIO == S.TermInOut;
}

void RunLines(const TTemplateRec& Rec, int64_t UID) {
    for (const std::string& c : Rec.commands) {
        // Tested before each line, so a cancel lets the line that caused it finish and skips the
        // rest.
        if (TemplateCancelled) return;
        ProcessInternalMessageText(c, UID);
    }
}

bool FileNameAllowed(const std::string& N) {
    if (N.empty()) return false;
    // The unsigned type is needed because isalnum is undefined for negative char values.
    for (unsigned char c : N)
        if (!std::isalnum(c) && std::string(" -./:;\\_").find(char(c)) == std::string::npos) return false;
    return true;
}

// A value written on one line: only a line feed ends a line when read back.
std::string OneLine(const std::string& S) {
    // Without this a name holding a line feed would add header lines of its own: "A\nIO=in" is
    // written as "A IO=in".
    std::string r;
    for (char c : S)
        r += c == '\n' ? ' ' : c;
    return r;
}

} // namespace

// Writes the fields that AttachmentTemplate fills and no others. Only the first flow type is kept,
// and limits such as ON-WIRE or SOURCE-MODULE-ID are not written, so this is no general copy of a
// record read from a file.
std::string TemplateFileText(const TTemplateRec& Rec) {
    std::string t =
        "[TEMPLATE]\nVERSION=" + std::to_string(Rec.version) + "\nNAME=" + OneLine(Rec.name) + "\n";
    if (Rec.termIO == 1) t += "IO=in\n";
    if (Rec.termIO == 2) t += "IO=out\n";
    t +=
        "FLOWTYPE=" + (Rec.flowType.empty() ? std::string() : CaptionOfFlowType(Rec.flowType.front())) + "\n";
    t += "TERMINAL-NAME=" + OneLine(Rec.termName) + "\n\n[COMMANDS]\n";
    for (const std::string& c : Rec.commands)
        t += OneLine(c) + "\n";
    return t;
}

namespace {

bool WriteText(const std::string& FileName, const std::string& Text) {
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    out << Text;
    // Closing before the test lets an error while flushing the last data, such as a full disk,
    // show in the stream state.
    out.close();
    return bool(out);
}

} // namespace

// ---- Reading ------------------------------------------------------------------------------

bool ReadTemplateText(const std::string& Text, TTemplateRec& Rec) {
    // Clears everything, including FileName, which ReadTemplateFile therefore sets again
    // afterwards.
    Rec = TTemplateRec{};
    std::string t = Text;
    // A leading byte order mark would keep the first line from matching "[TEMPLATE]".
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.erase(0, 3);
    const std::vector<std::string> lines = Lines(t);
    const auto header = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& L) { return SameTextASCII(L, "[TEMPLATE]"); });
    // Error stays empty here, which marks a file that is no template. The encoding is tested only
    // after this, so foreign files are not reported as broken templates.
    if (header == lines.end()) return false;
    if (!ValidUTF8(t)) return Fail(Rec, "the file is not UTF-8 text");

    static const char* const keys[] = {"VERSION",    "NAME",        "FILENAME-EXTENSION", "BITMAP",
                                       "IO",         "FLOWTYPE",    "TERMINAL-NAME",      "ON-WIRE",
                                       "EMPTY-ZONE", "USER-STRING", "SOURCE-MODULE-ID"};
    std::vector<std::pair<std::string, std::string>> values;
    // The header ends at the next bracketed line of any name.
    for (auto it = header + 1; it != lines.end() && !IsSection(*it); ++it) {
        const std::string& L = *it;
        if (L.empty() || L[0] == ';' || L[0] == '#') continue;
        // Only the first equals sign divides the line, so "NAME=a=b" gives the value "a=b".
        const size_t eq = L.find('=');
        if (eq == std::string::npos) return Fail(Rec, "header line without \"=\": " + L);
        const std::string key = UpperCaseASCII(TrimControls(L.substr(0, eq)));
        // A misspelled limit would otherwise be ignored and the template offered where it does not
        // belong.
        if (std::none_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; }))
            return Fail(Rec, "unknown header key \"" + key + "\"");
        // The first of a repeated key counts, as an ini file reads it.
        if (std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.first == key; }))
            values.emplace_back(key, TrimControls(L.substr(eq + 1)));
    }
    const auto get = [&](const char* k) {
        for (const auto& v : values)
            if (v.first == k) return v.second;
        return std::string();
    };
    if (const std::string v = get("VERSION"); !v.empty()) {
        int64_t n = 0;
        // The range is tested before the value is narrowed to 32 bits.
        if (!ParseInt(v, n) || n < INT32_MIN || n > INT32_MAX)
            return Fail(Rec, "VERSION is not a whole number: " + v);
        Rec.version = int32_t(n);
    }
    Rec.name = get("NAME");
    Rec.filenameExt = get("FILENAME-EXTENSION");
    if (const std::string b = get("BITMAP"); !b.empty()) Rec.bitmapName = b;
    const std::string io = LowerCaseASCII(get("IO"));
    Rec.termIO = io == "in" ? 1 : io == "out" ? 2 : 0;
    for (const std::string& w : Words(get("FLOWTYPE")))
        Rec.flowType.push_back(FlowTypeOfCaption(w));
    // Capitals here and lower case for the user string match the forms that TemplateTermKey and
    // CurrentTemplateSituation produce; the later comparisons are exact.
    Rec.termName = UpperCaseASCII(get("TERMINAL-NAME"));
    Rec.onWire = LowerCaseASCII(get("ON-WIRE")) == "true" ? 1 : 0;
    Rec.emptyZone = LowerCaseASCII(get("EMPTY-ZONE")) == "true" ? 1 : 0;
    Rec.userString = LowerCaseASCII(get("USER-STRING"));
    for (const std::string& w : Words(get("SOURCE-MODULE-ID"))) {
        int64_t n = 0;
        // The list ends at the first word that is no integer, and values below 1 are dropped: "12
        // 0 -3 40 x 7" gives 12 and 40.
        if (!ParseInt(w, n)) break;
        if (n > 0) Rec.numIDSrc.push_back(n);
    }

    const auto cmds = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& L) { return SameTextASCII(L, "[COMMANDS]"); });
    if (cmds != lines.end() && cmds != lines.begin()) {
        // All lines to the end of the text are commands; no later section ends the list.
        for (auto it = cmds + 1; it != lines.end(); ++it) {
            if (it->empty()) continue;
            TParsedMsg m;
            SplitInternalMessage(*it, m);
            // Unknown commands are found while reading, so a template is refused whole instead of
            // stopping halfway through its changes. Lines starting with "//" are exempt and stay
            // in the record.
            if (m.msg.rfind("//", 0) != 0 && !InternalCommandExists(m.msg))
                return Fail(Rec, "line " + std::to_string(it - lines.begin() + 1) + ": unknown command \"" +
                                     m.msg + "\"");
            Rec.commands.push_back(*it);
        }
    }
    return true;
}

bool ReadTemplateFile(const std::string& FileName, TTemplateRec& Rec) {
    Rec = TTemplateRec{};
    // Set before the first test so that a failure report can name the file.
    Rec.FileName = FileName;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(FileName, ec);
    if (ec) return Fail(Rec, "cannot read the file");
    if (size > MaxTemplateFileSize) return Fail(Rec, "the file is too large for a template");
    std::ifstream in(FileName, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // Catches a file that could not be opened. An empty file passes and is then turned away for
    // lacking a header.
    if (!in && !in.eof()) return Fail(Rec, "cannot read the file");
    const bool ok = ReadTemplateText(s.str(), Rec);
    Rec.FileName = FileName;
    return ok;
}

// ---- Folders ------------------------------------------------------------------------------

std::string LearnedTemplatesFolder() {
    return TarvoSettings.ApplicationPath + "/Contents/Resources/Templates/AI";
}

std::vector<std::string> TemplateFolders() {
    // The order matters: scanning keeps it and FittingTemplates stops at a maximum number of
    // entries, so earlier folders win and the learned templates come last.
    std::vector<std::string> f{uFileGetConfigPath() + "/Templates",
                               TarvoSettings.ApplicationPath + "/Contents/Resources/Templates/IML"};
    for (const std::string& a : EnabledAddons())
        f.push_back(uFileGetConfigPath() + "/Addons/" + a);
    f.push_back(LearnedTemplatesFolder());
    return f;
}

std::vector<TTemplateRec> ScanTemplateFolders(const std::vector<std::string>& Folders) {
    std::vector<TTemplateRec> out;
    for (const std::string& folder : Folders) {
        std::error_code ec;
        std::vector<std::string> files;
        // An add-on of one file is that file.
        if (fs::is_regular_file(folder, ec) && fs::path(folder).extension() == TemplateExtension)
            files.push_back(folder);
        else if (!fs::is_directory(folder, ec))
            continue;
        // Errors arrive in ec and end the walk of this folder, keeping the files found so far. For
        // an add-on that is a single file the iterator fails at once, so that file is not added
        // twice.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            // Names starting with "._" are companion files that macOS writes on some volumes; they
            // carry the same extension but hold no template text.
            if (p.extension() == TemplateExtension && p.filename().string().rfind("._", 0) != 0 &&
                it->is_regular_file(ec))
                files.push_back(p.string());
        }
        // Directory order is unspecified. Sorting makes the list repeatable and lets number
        // prefixes in file names set the order.
        std::sort(files.begin(), files.end());
        for (const std::string& f : files) {
            try {
                TTemplateRec r;
                // Good and broken templates are both kept; only files that are no template at all
                // are dropped.
                if (ReadTemplateFile(f, r) || !r.Error.empty()) {
                    if (!r.Error.empty()) TraceError("Template " + f + " refused: " + r.Error, true);
                    out.push_back(std::move(r));
                }
            } catch (const std::exception& e) {
                // A file that throws is traced and left out, and the scan goes on with the next.
                TraceExceptionProcArg("ScanTemplates", f, e);
            }
        }
    }
    return out;
}

// ---- Fitting ------------------------------------------------------------------------------

std::string TemplateTermKey(const std::string& Name) {
    std::string s = Name;
    // Takes the ending off one character at a time: "Freq 12" becomes "FREQ". A name made only of
    // digits becomes empty.
    while (!s.empty() && (std::isdigit(static_cast<unsigned char>(s.back())) || s.back() == '-' ||
                          s.back() == '_' || s.back() == ' '))
        s.pop_back();
    return UpperCaseASCII(s);
}

TTemplateSituation CurrentTemplateSituation(const std::string& AUserString) {
    TTemplateSituation s;
    s.OnWire = IntVar("ON_WIRE", 0);
    s.EmptyZone = IntVar("EMPTY_ZONE", 0);
    s.FlowType = IntVar("SRC_TERM_FLOW_TYPE", 0);
    // The default -1 matches no SOURCE-MODULE-ID list, since the reader keeps positive numbers
    // only.
    s.ModuleId = IntVar("SRC_MODULE_ID", -1);
    s.TermInOut = IntVar("SRC_TERM_IN_OUT", 0);
    s.TermName = TextVar("SRC_TERM_NAME");
    s.SavedName = TextVar("SRC_SAVED_NAME");
    s.DropExt = TextVar("DROP_FILEEXT");
    s.UserString = LowerCaseASCII(AUserString);
    return s;
}

// Returns indexes into Templates in their original order, so the result is valid only as long as
// that list is unchanged.
std::vector<int32_t> FittingTemplates(const std::vector<TTemplateRec>& Templates,
                                      const TTemplateSituation& S) {
    std::vector<int32_t> listed;
    for (size_t i = 0; i < Templates.size() && listed.size() < size_t(MaxTemplateEntries); ++i) {
        const TTemplateRec& t = Templates[i];
        if (!t.Error.empty() || !Listed(t, S)) continue;
        // Drops separators ahead of the first real entry: separator, A, separator, B is listed as
        // A, separator, B.
        if (t.IsSeparator() && listed.empty()) continue;
        listed.push_back(int32_t(i));
    }
    return listed;
}

// ---- Running ------------------------------------------------------------------------------

bool RunTemplate(const TTemplateRec& Rec, int64_t SenderUID) {
    // A cancel left from an earlier template would otherwise stop this one before its first line.
    TemplateCancelled = false;
    const bool runs = Rec.Error.empty();
    if (runs) {
        if (IsConsoleTraceOn()) ConsoleTrace(std::string(40, '-'));
        // Stored before the first line, so that the undo step holds the patch as it was before the
        // template.
        ProcessInternalMessageText("STORE_FOR_UNDO", SenderUID);
        RunLines(Rec, SenderUID);
        // Read after the first pass, so the template's own lines may set it. A LOOP_COUNT of 2
        // gives three passes: one with the plain variables, then one each with the _LOOP1 and
        // _LOOP2 values.
        const int64_t loops = IntVar("LOOP_COUNT", 0);
        for (int64_t i = 1; i <= loops && !TemplateCancelled; ++i) {
            const std::string n = std::to_string(i);
            for (const char* v : {"SRC_TERM_NAME", "SRC_SYMBOL", "SRC_FORMAT"})
                SetStringVar(v, TextVar(std::string(v) + "_LOOP" + n));
            for (const char* v : {"SRC_TERM_NUM", "SRC_SCALE", "SRC_DEFAULT_VALUE", "SRC_PRECISION_INDEX"})
                SetIntegerVar(v, IntVar(std::string(v) + "_LOOP" + n, 0));
            for (const char* v : {"SRC_MIN", "SRC_MAX"}) {
                TInternalVarType t;
                const std::string src = std::string(v) + "_LOOP" + n;
                // The type is looked up first because GetFloatVar traces a missing name.
                SetFloatVar(v, InternalVarType(src, t) ? GetFloatVar(src) : 0.0);
            }
            // Moves each pass 35 further down, so modules placed at MOUSE_Y do not cover each
            // other: 100, 135, 170.
            SetIntegerVar("MOUSE_Y", IntVar("MOUSE_Y", 0) + 35);
            RunLines(Rec, SenderUID);
        }
    } else {
        TraceError("Template " + Rec.FileName + " refused: " + Rec.Error, true);
    }
    // Sent after refused and cancelled templates as well.
    ProcessInternalMessageText("END_TEMPLATE", SenderUID);
    // Tells whether the template was accepted, not whether it finished: a cancelled run returns
    // true.
    return runs;
}

// ---- Learned templates --------------------------------------------------------------------

std::vector<TTemplateRec>& LearnedTemplates() {
    // Lives as long as the process and has no lock of its own, so calls that touch it must not
    // overlap.
    static std::vector<TTemplateRec> list;
    return list;
}

bool FindOrCountTemplate(const TTemplateRec& Rec) {
    auto& l = LearnedTemplates();
    const auto firstFlow = [](const TTemplateRec& r) {
        return r.flowType.empty() ? int64_t(-1) : r.flowType[0];
    };
    // Looks from the newest entry back and raises the count of the match. The commands are not
    // compared, so records with the same name, direction, first flow type and terminal name count
    // as one.
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        if (it->name == Rec.name && it->termIO == Rec.termIO && firstFlow(*it) == firstFlow(Rec) &&
            it->termName == Rec.termName) {
            ++it->count;
            return true;
        }
    return false;
}

// Builds two lines. With Num 12, StartIO 1 and OtherTerm 0 they are "CREATE_MODULE M12 12 MOUSE_X
// MOUSE_Y" and "CREATE_LINK M12 0 SRC_MODULE SRC_TERM_NUM". The variable names stay in the text
// and take their values when the template runs.
TTemplateRec AttachmentTemplate(int32_t Num, const std::string& Name, int32_t StartIO, uint32_t Flow,
                                const std::string& TermName, int32_t OtherTerm) {
    TTemplateRec r;
    r.name = Name;
    r.version = 1;
    r.termIO = StartIO == 1 || StartIO == 2 ? StartIO : 0;
    r.flowType = {int64_t(Flow)};
    r.termName = TemplateTermKey(TermName);
    // This name ties the two lines together: creating the module sets a module variable of that
    // name, which the link command then finds.
    const std::string made = "M" + std::to_string(Num);
    r.commands.push_back("CREATE_MODULE " + made + " " + std::to_string(Num) + " MOUSE_X MOUSE_Y");
    const std::string other = made + " " + std::to_string(OtherTerm);
    // An inlet is fed by the new module; an outlet feeds it.
    r.commands.push_back(r.termIO == 1 ? "CREATE_LINK " + other + " SRC_MODULE SRC_TERM_NUM"
                                       : "CREATE_LINK SRC_MODULE SRC_TERM_NUM " + other);
    return r;
}

void LearnTemplate(const TTemplateRec& Rec) {
    if (FindOrCountTemplate(Rec)) return;
    LearnedTemplates().push_back(Rec);
    // Counting starts at 1 here, whatever count the record brought along.
    LearnedTemplates().back().count = 1;
}

bool WriteTemplateFile(const std::string& FileName, const TTemplateRec& Rec) {
    // The folder is ours; the name made from a record is what is checked.
    if (!FileNameAllowed(fs::path(FileName).filename().string())) return false;
    try {
        return WriteText(FileName, TemplateFileText(Rec));
    } catch (const std::exception& e) {
        TraceExceptionProcArg("WriteTemplateFile", FileName, e);
        return false;
    }
}

bool SaveAllTemplates(const std::string& Folder, const std::function<void(float)>& APercent) {
    const auto& list = LearnedTemplates();
    // With nothing learned, the existing folder is left as it is.
    if (list.empty()) return true;
    TraceLog("save all templates", true);
    const fs::path target(Folder);
    // Everything is written to a sibling folder first and swapped in at the end, so a failed write
    // leaves the present templates untouched.
    const fs::path fresh = target.string() + ".new";
    const fs::path old = target.string() + ".old";
    std::error_code ec;
    // Clears what an interrupted save may have left, so that no stale files join the new set.
    fs::remove_all(fresh, ec);
    fs::create_directories(fresh, ec);
    bool ok = !ec;
    for (const char* io : {"in", "out"}) {
        const std::string text = std::string("[TEMPLATE]\nVERSION=1\nNAME=-\nIO=") + io + "\nFLOWTYPE=ALL\n";
        // The space after the zeros sorts before the hyphen used in the names below, which puts
        // the separators ahead of the templates.
        ok = ok &&
             WriteText((fresh / ("00000 - " + std::string(io) + " separator.tarvo-template")).string(), text);
    }
    int32_t most = 0;
    for (const TTemplateRec& r : list)
        most = std::max(most, r.count);
    for (size_t l = 0; ok && l < list.size(); ++l) {
        const TTemplateRec& r = list[l];
        // Only templates used at least five times are written.
        if (r.count <= 4) continue;
        if (APercent) APercent(float(l * 100 / list.size()));
        char num[16];
        // The prefix counts down from the most used, so sorting by name puts frequent templates
        // first: with a highest count of 20, a count of 20 gives 00000 and a count of 5 gives
        // 00015.
        std::snprintf(num, sizeof num, "%.5d", most - r.count);
        std::string name;
        for (unsigned char c : r.name)
            name += (std::isalnum(c) || c == ' ' || c == '-' || c == '.') ? char(c) : '_';
        const std::string file =
            (fresh / (std::string(num) + "-" + std::to_string(l) + "-" + name + TemplateExtension)).string();
        ok = WriteTemplateFile(file, r);
    }
    if (ok) {
        fs::remove_all(old, ec);
        ec.clear();
        const bool had = fs::exists(target, ec);
        // The present folder has to be moved aside first, as a rename onto a folder with content
        // fails.
        if (had) fs::rename(target, old, ec);
        if (!ec) fs::rename(fresh, target, ec);
        ok = !ec;
        // If the new folder could not take its place, the previous one is moved back.
        if (!ok && had && !fs::exists(target, ec)) fs::rename(old, target, ec);
        fs::remove_all(old, ec);
    }
    if (!ok) {
        fs::remove_all(fresh, ec);
        TraceError("save all templates: cannot write " + Folder, true);
        return false;
    }
    TraceLog("save all templates done", true);
    return true;
}

bool SaveAllTemplates(const std::function<void(float)>& APercent) {
    return SaveAllTemplates(LearnedTemplatesFolder(), APercent);
}

} // namespace tarvo
