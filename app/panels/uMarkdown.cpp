#include "app/panels/uMarkdown.h"

#include <cmark.h>

#include <memory>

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

constexpr const char* PageHead = "<head><meta charset=\"utf-8\" /><title>";
constexpr const char* PageHeadEnd =
    "</title><meta name=\"viewport\" content=\"width=device-width, initial-scale=1, maximum-scale=1, "
    "user-scalable=no, shrink-to-fit=no\" /><link href=\"nucleus.css\" type=\"text/css\" rel=\"stylesheet\" "
    "/><link href=\"theme.css\" type=\"text/css\" rel=\"stylesheet\" /><link href=\"notices.css\" "
    "type=\"text/css\" rel=\"stylesheet\" /></head><body><section id=\"body\"><div class=\"padding "
    "highlightable\"><div id=\"body-inner\">";
constexpr const char* PageEnd = "</div></div></section></body>";

struct TNodeFree {
    void operator()(cmark_node* N) const { cmark_node_free(N); }
};

// Raw HTML of the text becomes the text it is: a block turns into a code
// block, inline HTML into plain text, both escaped when rendered.
void HTMLToText(cmark_node* ADocument) {
    std::vector<cmark_node*> raw;
    cmark_iter* it = cmark_iter_new(ADocument);
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        cmark_node* n = cmark_iter_get_node(it);
        const cmark_node_type t = cmark_node_get_type(n);
        if (ev == CMARK_EVENT_ENTER && (t == CMARK_NODE_HTML_BLOCK || t == CMARK_NODE_HTML_INLINE))
            raw.push_back(n);
    }
    cmark_iter_free(it);
    for (cmark_node* n : raw) {
        const bool block = cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK;
        cmark_node* text = cmark_node_new(block ? CMARK_NODE_CODE_BLOCK : CMARK_NODE_TEXT);
        const char* literal = cmark_node_get_literal(n);
        cmark_node_set_literal(text, literal ? literal : "");
        cmark_node_replace(n, text);
        cmark_node_free(n);
    }
}

// The part of a dropped path after its last "/" or "\"; empty for a name
// that would leave the folder.
std::string BareName(const std::string& APath) {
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
    HTMLToText(doc.get());
    char* html = cmark_render_html(doc.get(), CMARK_OPT_DEFAULT);
    std::string out = html ? html : "";
    free(html);
    return out;
}

std::string MarkdownToHTMLPage(const std::string& AMarkdown, const std::string& ATitle) {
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
        if (name.empty() || cached.empty()) continue;
        if (!uFileCopy(cached, temp + name, true)) TraceError("info image not copied : " + name, true);
    }
    std::string text;
    for (const std::string& line : SplitCommaText(AInfo, true))
        text += line + "\n";
    if (text.starts_with("http://") || text.starts_with("https://")) {
        OpenURL(TrimControls(text));
        return {};
    }
    const std::string page = uFileGetTempFileNameExt("", "html");
    const std::string html = MarkdownToHTMLPage(text, "");
    uFileWriteAllText(page, html);
    UiHtmlView::SetLinkHandler([](const std::string& AAddress) { OpenURL(AAddress); });
    UiHtmlView::Show("info", html, temp);
    return page;
}

} // namespace tarvo
