/*
 * Turns a control, module, library file or topic into a key, looks the key up in the bundle's help
 * index and opens the page found or extracts its description. Names are first brought to the
 * index's spelling, FindHelpIndexEntry then yields a page path, and PageAddress makes that a site
 * address or a bundle file. The Show functions hand the address to OpenURL, which picks the system
 * browser or the installed page window. The description functions read the page as a file and take
 * its first paragraph as plain text. An empty string means "not found" at each of these steps. The
 * site address and the page window are the state kept between calls.
 */
#include "modules/utility/uHelpProcess.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <mutex>
#include <cstdlib>
#include <unistd.h>

#include "controls/base/uControlBase.h"
#include "core/base/uPolicies.h"
#include "core/base/uWebServicePolicy.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uOpenCommand.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatchTypes.h"
#include "modules/utility/uHelpChecks.h"

namespace tarvo {

namespace {

// These paths are appended to ApplicationPath, so they keep their leading slash.
constexpr const char* IndexFile = "/Contents/Resources/Help/online-index.html";
constexpr const char* ShortDescriptionsFile = "/Contents/Resources/Help/short-descriptions-browser.txt";
constexpr const char* IndexLineStart = "<li><a href=\"";

std::mutex& SiteLock() {
    static std::mutex m;
    return m;
}
// Set by SetHelpSiteAddress; until then the setup's "help site address".
std::optional<std::string>& Site() {
    static std::optional<std::string> s;
    return s;
}

std::string HelpFolder() {
    return TarvoSettings.ApplicationPath + "/Contents/Resources/Help";
}

// The page of an index path: on the help site, or with no site set the
// bundle's own copy of it.
std::string PageAddress(const std::string& APath) {
    // Returned before anything is added: otherwise a failed look-up would become the bare site
    // address and ShowAddress would report a page. A path such as "/en/reverb" gets ".html" only
    // for the bundle's copy.
    if (APath.empty()) return {};
    const std::string site = HelpSiteAddress();
    return site.empty() ? HelpFolder() + APath + ".html" : site + APath;
}

// A local page opens only from the bundle's help folder.
bool IsLocalHelpPage(const std::string& A) {
    std::error_code ec;
    const auto page = std::filesystem::weakly_canonical(A, ec);
    const auto folder = std::filesystem::weakly_canonical(HelpFolder(), ec);
    if (ec || !std::filesystem::is_regular_file(page, ec)) return false;
    // Both paths are resolved first, so ".." parts and links are judged by where they lead. The
    // added slash keeps a sibling folder such as "Help-old" from matching "Help".
    const std::string p = page.string(), f = folder.string() + "/";
    return p.compare(0, f.size(), f) == 0;
}

std::string Trimmed(std::string_view s) {
    return TrimControls(s);
}

// A file name without folder and extension, and only what follows a first "$".
std::string ReducedName(const std::string& AName) {
    std::string n = uFileRemoveExt(uFileExtractName(AName));
    // The extension goes before the "$" cut, and only the first "$" counts: "A$B$C.x" gives "B$C".
    // A name without "$" stays whole.
    if (size_t d = n.find('$'); d != std::string::npos) n = n.substr(d + 1);
    return n;
}

std::string UnderscoresToHyphens(std::string s) {
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
}

std::string LanguageFolder() {
    const int32_t i = TarvoSettings.LanguageIndex;
    // An index outside 0 to 5 falls back to the first language code.
    return LanguageCodes[i >= 0 && i < 6 ? i : 0];
}

size_t FindNoCase(const std::string& AText, const std::string& ATag) {
    if (ATag.empty()) return 0;
    const auto it = std::search(AText.begin(), AText.end(), ATag.begin(), ATag.end(), [](char a, char b) {
        // The casts matter for UTF-8 text: std::tolower is undefined for negative char values.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it == AText.end() ? std::string::npos : size_t(it - AText.begin());
}

bool IsWebAddress(const std::string& A) {
    const std::string l = LowerCaseASCII(A.substr(0, 8));
    return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0;
}

bool ShowAddress(const std::string& AAddress, const std::string& AName, bool ACheckOnly) {
    if (AAddress.empty()) {
        TraceHelpNotFound(AName);
        return false;
    }
    // True says that an address was found, not that a page was shown: OpenURL reports a refusal
    // only to the trace.
    if (!ACheckOnly) OpenURL(AAddress);
    return true;
}

} // namespace

std::string HelpSiteAddress() {
    {
        std::lock_guard g(SiteLock());
        // The optional tells "not set" from "set to empty": an empty address set on purpose hides
        // the setup's one and sends PageAddress to the bundle's pages.
        if (Site()) return *Site();
    }
    return WebServicePolicy.HelpSiteAddress;
}

void SetHelpSiteAddress(const std::string& AAddress) {
    std::lock_guard g(SiteLock());
    Site() = AAddress;
}

std::string GetFileDescription(const std::string& AFileName) {
    std::ifstream in(AFileName);
    std::string line;
    // Only the head of a file is read: the key sits in its first section.
    for (int i = 0; i < 200 && std::getline(in, line); ++i) {
        // Lines ending in CR LF keep the CR after getline; it would otherwise end up in the
        // description.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "description=" is 12 characters long. The key matches in any case but must start the
        // line; the value keeps its own case.
        if (LowerCaseASCII(line.substr(0, 12)) == "description=") return line.substr(12);
    }
    return {};
}

std::string GetBrowserShortDescription(const std::string& AItemName) {
    const std::string file = TarvoSettings.ApplicationPath + ShortDescriptionsFile;
    if (!uFileExists(file)) return {};
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(file, false);
    // A missing file, a failed load and an item without an entry all give an empty string.
    return ini ? ini->ReadString("DESCRIPTION", ReducedName(AItemName), "") : std::string();
}

std::string HelpKeyToSlug(const std::string& AText) {
    std::string s = LowerCaseASCII(AText);
    // Brackets are removed before trimming, so a space next to one at either end goes too and
    // leaves no stray hyphen.
    s.erase(std::remove(s.begin(), s.end(), ')'), s.end());
    s.erase(std::remove(s.begin(), s.end(), '('), s.end());
    s = Trimmed(s);
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        const bool keep = c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '[' ||
                          c == ']' || (c >= 'a' && c <= 'z');
        // Every byte of a non-ASCII UTF-8 character becomes a hyphen of its own.
        if (!keep || u >= 0x80) c = '-';
    }
    // Shortens the hyphen runs left by the loop above: "audio & midi" becomes "audio---midi" and
    // ends as "audio-midi".
    for (int pass = 0; pass < 2; ++pass)
        s = ReplaceAllText(s, "--", "-");
    return s;
}

std::string FindHelpIndexEntry(const std::string& AKey) {
    if (AKey.empty()) return {};
    const std::string file = TarvoSettings.ApplicationPath + IndexFile;
    if (!uFileExists(file)) {
        TraceError("help index file not found", false);
        return {};
    }
    const std::string language = "/" + LanguageFolder() + "/";
    // The slash and the closing quote tie the key to the whole last part of the path: "Flip_H"
    // searches for "/flip-h">", which "/en/flip-h-2">" does not match. The index lines are not
    // lower-cased, so their paths must already be lower case.
    const std::string search = LowerCaseASCII("/" + UnderscoresToHyphens(AKey) + "\">");
    // The first pass accepts only the current language's folder, the second any language. The file
    // is opened again because the first pass has read it to its end.
    for (int pass = 0; pass < 2; ++pass) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find(search) == std::string::npos || line.find(IndexLineStart) == std::string::npos)
                continue;
            if (pass == 0 && line.find(language) == std::string::npos) continue;
            return ExtractHTMLBetween(line, "href=\"", "\">");
        }
    }
    return {};
}

std::string GetHelpURLFromKey(const std::string& AKey) {
    const std::string path = FindHelpIndexEntry(HelpKeyToSlug(UnderscoresToHyphens(AKey)));
    return PageAddress(path);
}

// Modules are tested first because their page comes from a file name or a registered class name;
// other controls use their help key, or their class name if they have none. A null control gives
// an empty address.
std::string GetControlHelpURL(TuControlBase* AControl) {
    if (!AControl) return {};
    if (auto* m = dynamic_cast<TuModule*>(AControl)) {
        if (m->Num == 123 || m->Num == 273 || m->Num == 355) // a script: its script file names the page
            return GetHelpURLFromKey(uFileRemoveExt(uFileExtractName(m->GetFileName())));
        if (m->Num == ModuleTypeUserModule)
            return GetHelpURLFromKey(uFileRemoveExt(uFileExtractName(m->OptionalFileName)));
        // A class that serves several numbers (Flip H and Mirror H) is
        // registered under one name a number: that name finds the page.
        std::string cls = TModuleTypeTable::Global().RegisteredClassName(m->Num);
        if (cls.empty()) cls = m->ClassName();
        // Drops a three-character class prefix; a name of three characters or fewer gives an empty
        // key and so no page.
        return PageAddress(FindHelpIndexEntry(cls.size() > 3 ? cls.substr(3) : std::string()));
    }
    std::string key = AControl->GetHelpKey();
    if (key.empty()) key = ClassNameToHelpName(AControl->ClassName());
    return GetHelpURLFromKey(key);
}

std::string GetFileHelpURL(std::string& AFileName) {
    AFileName = ReducedName(AFileName);
    return GetHelpURLFromKey(AFileName);
}

bool ShowControlHelp(TuControlBase* AControl, bool ACheckOnly) {
    return ShowAddress(GetControlHelpURL(AControl), AControl ? AControl->ClassName() : std::string(),
                       ACheckOnly);
}

bool ShowFileHelp(const std::string& AFileName, bool ACheckOnly) {
    // A copy, because GetFileHelpURL shortens its argument; the trace then shows the shortened
    // name.
    std::string name = AFileName;
    const std::string url = GetFileHelpURL(name);
    return ShowAddress(url, name, ACheckOnly);
}

// The key skips HelpKeyToSlug, so it must already be in index form, apart from upper case and
// underscores: "audio filter" with a space does not find "audio-filter".
bool ShowHelpTopic(const std::string& AKey, bool ACheckOnly) {
    return ShowAddress(PageAddress(FindHelpIndexEntry(AKey)), AKey, ACheckOnly);
}

namespace {

std::function<bool(const std::string&)>& PageWindow() {
    static std::function<bool(const std::string&)> w;
    return w;
}

bool OnPath(const std::string& AProgram) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // Stepping to end + 1 ends the loop: "/usr/bin:/bin" is 13 long, its parts start at 0 and 9,
    // and 14 stops it. Empty entries are skipped.
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(at, end - at);
        if (!dir.empty() && access((dir + "/" + AProgram).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The bundle's copy of a page of the help site, or empty.
std::string LocalCopyOf(const std::string& AAddress) {
    const std::string site = HelpSiteAddress();
    if (site.empty() || AAddress.rfind(site, 0) != 0) return {};
    std::string path = AAddress.substr(site.size());
    // A query or fragment is not part of the file name: "/en/reverb?x=1" must lead to
    // "/en/reverb.html".
    if (const size_t cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
    const std::string file = HelpFolder() + path + ".html";
    return IsLocalHelpPage(file) ? file : std::string();
}

} // namespace

bool SystemBrowserAvailable() {
    if (!OnPath("xdg-open")) return false;
    if (const char* b = std::getenv("BROWSER"); b && *b) return true;
    return OnPath("x-www-browser");
}

void SetHelpPageWindow(std::function<bool(const std::string&)> AShow) {
    PageWindow() = std::move(AShow);
}

void OpenURL(const std::string& AAddress) {
    const bool local = !IsWebAddress(AAddress) && IsLocalHelpPage(AAddress);
    if (!IsWebAddress(AAddress) && !local) {
        TraceError("not a web address, not opened : " + AAddress, false);
        return;
    }
    if (SystemBrowserAvailable()) {
        OpenCommand("xdg-open", AAddress, "");
        return;
    }
    const std::string file = local ? AAddress : LocalCopyOf(AAddress);
    // The window function is empty until one is installed, and calling an empty std::function
    // throws, so it is tested first.
    if (!file.empty() && PageWindow() && PageWindow()(file)) {
        TraceLog("help page shown : " + file, false);
        return;
    }
    TraceError("no web browser to open " + AAddress, false);
}

std::string GetHelpContent(const std::string& AAddress) {
    std::string text;
    if (!AAddress.empty() && uFileExists(AAddress) && uFileReadAllBytes(AAddress, text)) return text;
    // Remote pages come through the web-service client, which this program does not have.
    TraceError("Impossible to get help content : " + AAddress, false);
    return {};
}

std::string ExtractHTMLBetween(std::string& AText, const std::string& AStartTag, const std::string& AEndTag) {
    const size_t at = FindNoCase(AText, AStartTag);
    if (at == std::string::npos) return {};
    // AText moves forward so that repeated calls walk through a page: "<p>One</p><p>Two</p>" gives
    // "One" and leaves "One</p><p>Two</p>", where the next call finds "Two". Without a start tag
    // AText stays unchanged.
    AText = Trimmed(std::string_view(AText).substr(at + AStartTag.size()));
    const size_t end = AText.find(AEndTag);
    // With no end tag, the rest of the text is taken.
    return HTMLToPlainText(end == std::string::npos ? AText
                                                    : Trimmed(std::string_view(AText).substr(0, end)));
}

std::string HTMLToPlainText(const std::string& AHTML) {
    // Bold marks are replaced before the loop drops the tags, so they survive as brackets:
    // "<strong>Gain</strong> &amp; <em>Pan</em>" gives "[Gain] & Pan".
    std::string s = ReplaceAllText(AHTML, "<strong>", "[");
    s = ReplaceAllText(s, "</strong>", "]");
    s = ReplaceAllText(s, "&amp;", "&");
    std::string out;
    out.reserve(s.size());
    bool inTag = false;
    for (char c : s) {
        if (inTag) {
            if (c == '>') inTag = false;
        } else if (c == '<') {
            inTag = true;
        } else {
            out += c;
        }
    }
    return Trimmed(RemoveLineBreaks(out));
}

std::string ExtractHelpDescription(const std::string& AHTML) {
    try {
        std::string rest = AHTML;
        // Up to three paragraphs are tried, so one or two empty ones before the text are passed
        // over.
        for (int i = 0; i < 3; ++i)
            if (std::string p = ExtractHTMLBetween(rest, "<p>", "</p>"); !p.empty()) return p;
        TraceError("empty description", false);
    } catch (const std::exception&) {
        // A page that cannot be read has no description.
    }
    return {};
}

std::string GetHelpDescriptionFromURL(const std::string& AAddress) {
    return ExtractHelpDescription(GetHelpContent(AAddress));
}

std::string GetFileOnlineDescription(std::string& AFileName) {
    try {
        const std::string url = GetFileHelpURL(AFileName);
        // An empty address stops here, so a file without a page causes no read and no content
        // errors in the trace. AFileName comes back shortened either way.
        return url.empty() ? std::string() : GetHelpDescriptionFromURL(url);
    } catch (const std::exception&) {
        return {};
    }
}

void TraceHelpNotFound(const std::string& AName) {
    if (ExpertPolicy.GodMode.IsOn()) TraceWarning("Help not found : " + AName);
}

} // namespace tarvo
