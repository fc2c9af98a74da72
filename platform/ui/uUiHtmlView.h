#pragma once
// The program's page window: an HTML page shown inside the program in a
// read-only text view (no scripts, no remote content). Images named by a
// relative path are read from the page's folder; a link is handed to
// AOnLink, never followed by the view itself. One window, reused by every
// page. Main thread only.
#include <functional>
#include <string>

namespace tarvo {

namespace UiHtmlView {

// Shows AHtml under the window title ATitle; relative image paths resolve in ABaseFolder.
void Show(const std::string& ATitle, const std::string& AHtml, const std::string& ABaseFolder);
// A link of the shown page was clicked (its address as written).
void SetLinkHandler(std::function<void(const std::string& AAddress)> AOnLink);
bool Visible();
void Close();
// What the window shows now: the page's text as the reader sees it, and its title.
std::string ShownText();
std::string ShownTitle();

} // namespace UiHtmlView

} // namespace tarvo
