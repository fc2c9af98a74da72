#pragma once
// The steps a person takes again and again in the journeys, each with what
// the person sees it did: the start page, a new workspace, the patch editor,
// the browser and the patch's search field. A step that finds its result
// missing fails the journey there, with its screenshot kept.
#include <set>
#include <string>
#include <vector>

#include "tests/journeys/JourneyHarness.h"

namespace tarvo::journey {

// The terminals of a module's box as a person sees them: the coloured
// squares along its left edge (inlets) or its right edge (outlets), top to
// bottom, by their centres (screen coordinates).
std::vector<TPoint> Terminals(const TShot& AShot, const TRect& ABox, bool AOutlets);

class TPersonJourney : public TJourney {
  protected:
    // The private bundle starts in god mode (WriteGodModeSetup), its traces
    // kept in the log without the trace window over the panels: a journey
    // that needs other setup lines writes its own.
    void SetUp() override;
    // Every journey ends with ExpectNoUntranslatedKey once the program ran.
    void AtJourneyEnd() override;
    // Starts the program without a workspace and waits for the start page.
    TShot StartOnTheStartPage();
    // Clicks the start page's entry at AEntry (window coordinates) and waits
    // for its workspace: the top header, then the first rack drawn; that screen.
    TShot OpenFromTheStartPage(const TShot& AStartPage, TPoint AEntry);
    // Clicks the start page's new workspace: the workspace with one rack.
    TShot NewWorkspace(const TShot& AStartPage);
    // Double clicks the rack's patch at APatch (window coordinates): the patch
    // editor opens beside the racks, with its title and tool bar, leaving the
    // top header and the left menu uncovered. Its bounds on the screen.
    TRect OpenPatchEditor(const TShot& AWorkspace, TPoint APatch);
    // The three steps above: the start page, a new workspace and its rack's
    // patch in the editor. The editor's bounds on the screen; FLastShot shows it empty.
    TRect OpenANewPatch();
    // Tab closes the patch editor: the screen once it went from right of the
    // racks and they are drawn, still for AQuiet.
    TShot ClosePatchEditorWithTab(std::chrono::milliseconds AQuiet = std::chrono::milliseconds(100));
    // A right click on the first rack's header: its menu, once the entry at
    // AEntry (window coordinates) shows (at once when it showed already); the
    // screen then.
    TShot OpenRackMenu(TPoint AEntry);
    // Clicks the left menu's setup button at AButton (window coordinates):
    // the setup shows at the window's right, below the header; the screen
    // once it is drawn there. Its tabs are then where a person clicks them.
    TShot OpenSetup(TPoint AButton);
    // The setup opened so, and its tab at ATab (window coordinates), called
    // AName, clicked: the screen once the tab is drawn.
    TShot OpenSetupTab(TPoint AButton, TPoint ATab, const std::string& AName);
    // Ctrl+B: the browser; its bounds on the screen.
    TRect OpenBrowser();
    // Ctrl+B again: the browser closes.
    void CloseBrowser();
    // Types AText into the search field of the browser's "Modules" tab; the
    // rows of the list it then shows (screen coordinates).
    std::vector<TRect> FindInBrowser(const TRect& ABrowser, const std::string& AText);
    // Alt + right click at AAt (window coordinates) in the patch editor,
    // a click into the search field that opens, AText typed and Return: the
    // rows it lists (screen coordinates).
    std::vector<TRect> FindInPatchSearch(TPoint AAt, const std::string& AText);
    // Alt + right click at AAt (window coordinates): waits for the search's
    // panel, its flat grey, to show within AAround (screen) where ABefore
    // had none or another, then for it to be still; the screen then.
    TShot AltRightClickForSearch(TPoint AAt, const TRect& AAround, const TShot& ABefore, const std::string& AWhat);
    // Clicks a row the search listed: the module is placed where the search
    // opened. The module's box on the screen.
    TRect PickFromPatchSearch(const TRect& ARow, const TRect& AEditor, const std::string& AStep);
    // Clicks a row the search listed for a module that asks a question as it
    // is placed: its window, titled ATitle, shows; a click on its "ok" takes
    // what it offers and closes it, and the module shows on the first rack's
    // control panel, where AEmpty (the screen before) showed none. The screen
    // once it is drawn there, kept as AStep.
    TShot PickAndTakeTheQuestion(const TRect& ARow, const std::string& ATitle, const TShot& AEmpty,
                                 const std::string& AStep);
    // The two above for a vertical fader, placed at the editor's fader place: it shows on the
    // rack's control panel. Its box on the screen; empty, with the failure added, when not placed.
    TRect PlaceAVerticalFader(const TRect& AEditor);
    // Drags from AFrom (screen) to ATo (window coordinates) and waits for the
    // patch editor to change there: what changed, on the screen.
    TRect DropOnPatch(TPoint AFrom, TPoint ATo, const TRect& AEditor, const std::string& AStep);
    // The patch editor AEditor above the lines at its foot that tell a
    // newcomer where a module's values live: they go once the patch holds a
    // module, so a module's box is measured above them.
    static TRect AboveTheEditorsFoot(const TRect& AEditor) {
        return {AEditor.X, AEditor.Y, AEditor.W, std::max(0, AEditor.H - 64)};
    }

    // With a button held, moves from AFrom (window coordinates) off and
    // across to ATo and keeps moving a little there until ATakes says, on a
    // new screen, that the target shows it takes the drop; that screen. The
    // button stays down: the caller releases it.
    TShot DragOver(TPoint AFrom, TPoint ATo, const std::function<bool(const TShot&)>& ATakes,
                   const std::string& AWhat);

    // Draws a wire with the mouse from one terminal to another (screen coordinates).
    void DrawWire(TPoint AFrom, TPoint ATo);

    // Ctrl+S, AFile typed over the name the save dialog offers, Return: true
    // once the file is there.
    bool SaveWorkspaceAs(const fs::path& AFile);
    // Waits for the dialog titled ATitle that the last input asked for to be
    // drawn (changed from ABefore, the screen before it, when given, then
    // still), and gives it the keyboard: its bounds on the screen.
    TRect TakeDialog(const std::string& ATitle, const TShot* ABefore = nullptr);
    // Answers the file dialog titled ATitle that the last key asked for
    // (ABefore: the screen before it): once the dialog is drawn and has the
    // keyboard, APath typed over its field's text (none: the name it
    // proposes kept) and Return, again while the dialog stays (a first Return
    // can take the name it offers to complete the typing). False when it did
    // not close.
    bool AnswerFileDialog(const std::string& ATitle, const fs::path& APath, const TShot& ABefore);

    // The setup the program starts with: god mode, in which it logs every key
    // it looks up without a translation, and AMore (lines of its section).
    void WriteGodModeSetup(const std::string& AMore = "");
    // The keys the program logged as looked up without a translation.
    std::set<std::string> UntranslatedKeys() const;
    // No caption showed a key in place of its English text: the log of a
    // program started with WriteGodModeSetup names none.
    void ExpectNoUntranslatedKey();

    // What the last of these steps saw.
    TShot FLastShot;
    // The patch's search panel as it last showed (screen coordinates).
    TRect FSearchPanel;
    TShot FBeforeSearch;
    // The boxes of the modules placed so far (screen coordinates): a change
    // of their look (a selection) is not taken for a new thing shown.
    std::vector<TRect> FPlaced;
    std::vector<TRect> Placed() const;
};

} // namespace tarvo::journey
