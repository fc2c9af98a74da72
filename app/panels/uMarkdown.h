#pragma once
// Markdown pages: a patch's info text turned into an HTML page and shown in
// the program's page window. Raw HTML in the text is drawn when it only lays
// out text and pictures; what could run, load or send is shown as text. Links
// leave the program only as http or https addresses opened by the desktop.
// Main thread only.
#include <string>
#include <vector>

#include "core/model/uSharedRecords.h"

namespace tarvo {

// TInfoImage (core/model/uSharedRecords.h): one image of an info page, the
// path it was dropped from and the file's bytes as upper-case hexadecimal text.

// The HTML fragment of a Markdown text (raw HTML made safe).
std::string MarkdownToHTMLFragment(const std::string& AMarkdown);
// The whole page: head with ATitle (the bare name when ATitle names an existing file), then the fragment.
std::string MarkdownToHTMLPage(const std::string& AMarkdown, const std::string& ATitle);
// Writes MarkdownToHTMLPage to AFileName (UTF-8, replacing the file).
void MarkdownToHTMLFile(const std::string& AMarkdown, const std::string& AFileName,
                        const std::string& ATitle);
// AInfo in comma-text form: the images go to the temporary folder under
// their bare names, the page is written there and shown in the page window;
// a text that starts with "http://" or "https://" is an address and opened.
// Returns the page file written (empty for an address).
std::string ShowMarkdownAsHTML(const std::string& AInfo, const std::vector<TInfoImage>& AImages);

} // namespace tarvo
