#pragma once
// Help look-up: short descriptions of library items, the "description=" line
// of library files, and the address of the help page of a control, a module,
// a library file or a topic, found through the local copy of the online help
// index ("Contents/Resources/Help/online-index.html" in the bundle). Every
// look-up reads its file afresh; all run on the main thread. Pages are opened
// over http or https, or from the bundle's help folder, through an argument
// vector (never a shell).
#include <functional>
#include <string>

namespace tarvo {

class TuControlBase;

// The scheme and host put in front of every page path of the index (the
// setup's "help site address" until one is set here; a local folder works
// too). With none, a page path is the bundle's own page, "Help" + path + ".html".
std::string HelpSiteAddress();
void SetHelpSiteAddress(const std::string& AAddress);

// The "description=" value in the head of a library file (its first 200 lines); empty when none.
std::string GetFileDescription(const std::string& AFileName);
// The short description of a library item (its name reduced as GetFileHelpURL does).
std::string GetBrowserShortDescription(const std::string& AItemName);
// A title in its help-key form: "Audio Filter (Stereo)" gives "audio-filter-stereo".
std::string HelpKeyToSlug(const std::string& AText);
// The page path of a key in the index (this language's folder first); empty when none.
std::string FindHelpIndexEntry(const std::string& AKey);
std::string GetHelpURLFromKey(const std::string& AKey);
std::string GetControlHelpURL(TuControlBase* AControl);
// The name is reduced in place: no folder, no extension, only what follows a first "$".
std::string GetFileHelpURL(std::string& AFileName);
// True when a page exists; it is opened unless ACheckOnly.
bool ShowControlHelp(TuControlBase* AControl, bool ACheckOnly);
bool ShowFileHelp(const std::string& AFileName, bool ACheckOnly);
bool ShowHelpTopic(const std::string& AKey, bool ACheckOnly);
// Opens an http or https address, or a page of the bundle's help folder, with
// the system's browser when there is one; without one a local page (a page
// of the help site: its bundle copy) opens in the program's own page window.
// Anything else is refused (traced).
void OpenURL(const std::string& AAddress);
// Whether the system has a browser the desktop's opener can start: xdg-open
// on the PATH and either $BROWSER or Debian's x-www-browser.
bool SystemBrowserAvailable();
// The program's page window (the main window installs it): shows the local
// page AFile; false when it could not.
void SetHelpPageWindow(std::function<bool(const std::string& AFile)> AShow);
// The page's text: a local file is read; a remote page needs the web-service client.
std::string GetHelpContent(const std::string& AAddress);
// The plain text between two tags; AText loses everything up to the start tag.
std::string ExtractHTMLBetween(std::string& AText, const std::string& AStartTag, const std::string& AEndTag);
std::string HTMLToPlainText(const std::string& AHTML);
// The first non-empty paragraph of a page, as plain text.
std::string ExtractHelpDescription(const std::string& AHTML);
std::string GetHelpDescriptionFromURL(const std::string& AAddress);
std::string GetFileOnlineDescription(std::string& AFileName);
// "Help not found : " + name, as a warning, in god mode only.
void TraceHelpNotFound(const std::string& AName);

} // namespace tarvo
