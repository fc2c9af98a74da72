/*
 * Turns Markdown into HTML with cmark and filters what the result may contain. The parsed tree
 * goes through MakeSafe, which rewrites raw HTML by way of SafeRawHTML and SafeTag and tests
 * addresses with SafeAddress, and only then to the renderer. MarkdownToHTMLPage wraps that
 * fragment in a fixed head and end, and both the file writer and ShowMarkdownAsHTML take their
 * page from it. ShowMarkdownAsHTML first copies the images into the temporary folder, then opens
 * an address or shows the page.
 */
#include "app/panels/uMarkdown.h"

#include <cmark.h>

#include <cctype>
#include <memory>
#include <set>

#include "controls/base/uImagePool.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/utility/uHelpProcess.h"
#include "platform/ui/uUiHtmlView.h"

namespace tarvo {

namespace {

// The page is PageHead, the title, PageHeadEnd, the fragment and PageEnd in this order. The
// elements PageHeadEnd leaves open are closed by PageEnd, so the two must change together.
constexpr const char* PageHead = "<head><meta charset=\"utf-8\" /><title>";
constexpr const char* PageHeadEnd =
    "</title><meta name=\"viewport\" content=\"width=device-width, initial-scale=1, maximum-scale=1, "
    "user-scalable=no, shrink-to-fit=no\" /><link href=\"nucleus.css\" type=\"text/css\" rel=\"stylesheet\" "
    "/><link href=\"theme.css\" type=\"text/css\" rel=\"stylesheet\" /><link href=\"notices.css\" "
    "type=\"text/css\" rel=\"stylesheet\" /></head><body><section id=\"body\"><div class=\"padding "
    "highlightable\"><div id=\"body-inner\">";
constexpr const char* PageEnd = "</div></div></section></body>";

// Lets unique_ptr release the tree on every way out; freeing the document node frees its children
// too.
struct TNodeFree {
    void operator()(cmark_node* N) const { cmark_node_free(N); }
};

// Raw HTML of a page is drawn as HTML, but only the tags and attributes that
// lay out text and pictures: anything that could run, load or send (scripts,
// frames, forms, event handlers, other link schemes) stays visible text.
const std::set<std::string>& SafeTags() {
    // Names are in lower case because SafeTag lowers a name before it looks here; an upper-case
    // entry would never match.
    static const std::set<std::string> tags = {
        "a",      "abbr",   "b",       "big",        "blockquote", "br",   "caption", "center", "code",
        "dd",     "del",    "details", "div",        "dl",         "dt",   "em",      "figcaption",
        "figure", "font",   "h1",      "h2",         "h3",         "h4",   "h5",      "h6",     "hr",
        "i",      "img",    "ins",     "kbd",        "li",         "mark", "ol",      "p",      "pre",
        "s",      "small",  "span",    "strike",     "strong",     "sub",  "summary", "sup",    "table",
        "tbody",  "td",     "tfoot",   "th",         "thead",      "tr",   "tt",      "u",      "ul"};
    return tags;
}

const std::set<std::string>& SafeAttributes() {
    static const std::set<std::string> attrs = {
        "align", "alt",  "bgcolor", "border", "cellpadding", "cellspacing", "class", "color", "colspan",
        "face",  "height", "href",  "id",     "name",        "rowspan",     "size",  "src",   "style",
        "title", "valign", "width"};
    return attrs;
}

// A link or picture address the page may hold: relative, an anchor, or http,
// https and mail addresses.
bool SafeAddress(const std::string& AUrl) {
    // Blanks and control characters go first, since browsers skip tabs and line ends inside a
    // scheme: "java", a tab and "script:x" are tested as "javascript:x" and refused.
    std::string u;
    for (char c : AUrl)
        if (static_cast<unsigned char>(c) > 32) u += char(std::tolower(static_cast<unsigned char>(c)));
    const size_t colon = u.find(':');
    if (colon == std::string::npos) return true;
    // "a/b:c" has its slash at 1 and its colon at 3, so it is a relative path; in "x:a/b" the
    // colon comes first and x must be one of the schemes below.
    const size_t stop = u.find_first_of("/?#");
    if (stop != std::string::npos && stop < colon) return true; // a colon inside a relative path
    return u.starts_with("http:") || u.starts_with("https:") || u.starts_with("mailto:");
}

// The single quote stays as it is, so a value escaped here must stand between double quotes, as
// SafeTag writes it.
std::string EscapeHTML(const std::string& AText) {
    std::string out;
    for (char c : AText) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// One tag (AText from "<" to ">" included) rebuilt from its safe parts; empty
// when the tag is not one a page may draw.
std::string SafeTag(const std::string& AText) {
    // An img tag with SRC='a.png' and onload=x comes back with src="a.png" alone: names are
    // lowered, unknown attributes dropped and values put in double quotes.
    size_t i = 1;
    const bool closing = i < AText.size() && AText[i] == '/';
    if (closing) ++i;
    std::string name;
    while (i < AText.size() && std::isalnum(static_cast<unsigned char>(AText[i])))
        name += char(std::tolower(static_cast<unsigned char>(AText[i++])));
    if (name.empty() || !SafeTags().contains(name)) return {};
    if (closing) return "</" + name + ">";
    std::string out = "<" + name;
    // The scans below stop before this last character, so neither a name nor an unclosed quote can
    // take in the ">".
    const size_t end = AText.size() - 1; // the ">"
    bool selfClosing = end > 0 && AText[end - 1] == '/';
    while (i < end) {
        while (i < end && (std::isspace(static_cast<unsigned char>(AText[i])) || AText[i] == '/'))
            ++i;
        std::string attr;
        while (i < end && !std::isspace(static_cast<unsigned char>(AText[i])) && AText[i] != '=' &&
               AText[i] != '/')
            attr += char(std::tolower(static_cast<unsigned char>(AText[i++])));
        while (i < end && std::isspace(static_cast<unsigned char>(AText[i])))
            ++i;
        std::string value;
        bool hasValue = false;
        if (i < end && AText[i] == '=') {
            hasValue = true;
            ++i;
            while (i < end && std::isspace(static_cast<unsigned char>(AText[i])))
                ++i;
            if (i < end && (AText[i] == '"' || AText[i] == '\'')) {
                const char q = AText[i++];
                while (i < end && AText[i] != q)
                    value += AText[i++];
                if (i < end) ++i;
            } else {
                while (i < end && !std::isspace(static_cast<unsigned char>(AText[i])))
                    value += AText[i++];
            }
        }
        // The value has been read by now, so skipping the attribute leaves i behind it and the tag
        // keeps its other attributes.
        if (attr.empty() || !SafeAttributes().contains(attr)) continue;
        if ((attr == "href" || attr == "src") && !SafeAddress(value)) continue;
        if (attr == "style") {
            const std::string low = LowerCaseASCII(value);
            if (low.find("url(") != std::string::npos || low.find("expression") != std::string::npos) continue;
        }
        out += " " + attr;
        // Escaping "&" as well means the browser does not decode a character reference in the
        // value: it reads the same characters that SafeAddress tested.
        if (hasValue) out += "=\"" + EscapeHTML(value) + "\"";
    }
    // These elements have no content and no end tag, so they get the closed form however the text
    // wrote them.
    if (name == "br" || name == "hr" || name == "img") selfClosing = true;
    return out + (selfClosing ? " />" : ">");
}

// A raw HTML passage of the text with every tag made safe: comments go, a
// tag that is not safe is shown as the text it is.
std::string SafeRawHTML(const std::string& AHtml) {
    std::string out;
    size_t i = 0;
    while (i < AHtml.size()) {
        const size_t lt = AHtml.find('<', i);
        if (lt == std::string::npos) {
            out += AHtml.substr(i);
            break;
        }
        out += AHtml.substr(i, lt - i);
        if (AHtml.compare(lt, 4, "<!--") == 0) {
            const size_t close = AHtml.find("-->", lt + 4);
            // A comment without an end takes the rest of the passage with it; otherwise the search
            // goes on after the three characters of "-->".
            i = close == std::string::npos ? AHtml.size() : close + 3;
            continue;
        }
        // The tag's end, past any quoted attribute value.
        size_t j = lt + 1;
        // Holds the open quote character, or 0 outside a value, so that in title="a > b" the inner
        // ">" does not end the tag.
        char quote = 0;
        for (; j < AHtml.size(); ++j) {
            const char c = AHtml[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>' || c == '<') {
                break;
            }
        }
        if (j >= AHtml.size() || AHtml[j] != '>') {
            out += "&lt;";
            // Only one step on: when the scan stopped at another "<", that one may begin a real
            // tag and still gets its own check.
            i = lt + 1;
            continue;
        }
        const std::string tag = AHtml.substr(lt, j - lt + 1);
        const std::string safe = SafeTag(tag);
        out += safe.empty() ? EscapeHTML(tag) : safe;
        i = j + 1;
    }
    return out;
}

// Every raw HTML passage made safe, every link and picture address checked.
void MakeSafe(cmark_node* ADocument) {
    cmark_iter* it = cmark_iter_new(ADocument);
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        // Links and images come up again on leaving them; taking only the entry handles each once.
        if (ev != CMARK_EVENT_ENTER) continue;
        cmark_node* n = cmark_iter_get_node(it);
        const cmark_node_type t = cmark_node_get_type(n);
        if (t == CMARK_NODE_HTML_BLOCK || t == CMARK_NODE_HTML_INLINE) {
            const char* literal = cmark_node_get_literal(n);
            // Replacing the text leaves the shape of the tree alone, so the running iterator stays
            // valid.
            cmark_node_set_literal(n, SafeRawHTML(literal ? literal : "").c_str());
        } else if (t == CMARK_NODE_LINK || t == CMARK_NODE_IMAGE) {
            const char* url = cmark_node_get_url(n);
            // The node stays, with an empty address, so a link's text is still drawn.
            if (url && !SafeAddress(url)) cmark_node_set_url(n, "");
        }
    }
    cmark_iter_free(it);
}

// The part of a dropped path after its last "/" or "\"; empty for a name
// that would leave the folder.
std::string BareName(const std::string& APath) {
    // "C:\pics\a.png" gives "a.png"; "pics/" gives an empty name, which the caller skips.
    const size_t cut = APath.find_last_of("/\\");
    std::string name = cut == std::string::npos ? APath : APath.substr(cut + 1);
    return name == "." || name == ".." ? std::string() : name;
}

} // namespace

std::string MarkdownToHTMLFragment(const std::string& AMarkdown) {
    // Without CMARK_OPT_UNSAFE dangerous link schemes are dropped as well.
    std::unique_ptr<cmark_node, TNodeFree> doc(
        cmark_parse_document(AMarkdown.data(), AMarkdown.size(), CMARK_OPT_DEFAULT));
    if (!doc) return {};
    MakeSafe(doc.get());
    // Unsafe for the renderer only: MakeSafe has already done its checks.
    char* html = cmark_render_html(doc.get(), CMARK_OPT_UNSAFE);
    std::string out = html ? html : "";
    // cmark leaves the string to its caller to free; free accepts the null of a failed render.
    free(html);
    return out;
}

std::string MarkdownToHTMLPage(const std::string& AMarkdown, const std::string& ATitle) {
    // An existing file "/docs/intro.md" gives the title "intro"; any other text is the title as it
    // stands.
    const std::string title =
        !ATitle.empty() && uFileExists(ATitle) ? uFileRemoveExt(uFileExtractName(ATitle)) : ATitle;
    return PageHead + title + PageHeadEnd + MarkdownToHTMLFragment(AMarkdown) + PageEnd;
}

void MarkdownToHTMLFile(const std::string& AMarkdown, const std::string& AFileName,
                        const std::string& ATitle) {
    uFileWriteAllText(AFileName, MarkdownToHTMLPage(AMarkdown, ATitle));
}

std::string ShowMarkdownAsHTML(const std::string& AInfo, const std::vector<TInfoImage>& AImages) {
    const std::string temp = TarvoSettings.TempPath;
    for (const TInfoImage& img : AImages) {
        const std::string name = BareName(img.filename);
        const std::string cached = TuImagePool::HexToCachedImageFile(img.imageAsString);
        // An image without a usable name or cached file is left out; the other images and the page
        // still go on.
        if (name.empty() || cached.empty()) continue;
        if (!uFileCopy(cached, temp + name, true)) TraceError("info image not copied : " + name, true);
    }
    std::string text;
    // Each line gets its line end back, since line breaks and empty lines carry meaning in
    // Markdown.
    for (const std::string& line : SplitCommaText(AInfo, true))
        text += line + "\n";
    if (text.starts_with("http://") || text.starts_with("https://")) {
        // The loop above put a line end after the address, so it is trimmed first. No page is
        // written on this path, hence the empty result.
        OpenURL(TrimControls(text));
        return {};
    }
    const std::string page = uFileGetTempFileNameExt("", "html");
    const std::string html = MarkdownToHTMLPage(text, "");
    uFileWriteAllText(page, html);
    // Set before Show, so the handler is in place when the page appears.
    UiHtmlView::SetLinkHandler([](const std::string& AAddress) { OpenURL(AAddress); });
    UiHtmlView::Show("info", html, temp);
    return page;
}

} // namespace tarvo
