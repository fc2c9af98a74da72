#pragma once
// What the workspace and rack documents ask of the user interface (the
// questions and file dialogs, which only the application can show), and the
// rules for file names made from captions.
//
// Without an installed service every question answers its default button
// (No) and every dialog answers "cancelled": a program without a user never
// overwrites or replaces anything on its own.
//
// Threads: main thread.
#include <functional>
#include <string>

namespace tarvo {

class TuControlBase;
class TuMemIniFile;

struct TDocumentServices {
    // A Yes/No question whose default button is No; true for Yes.
    std::function<bool(const std::string& AText)> Confirm;
    // Asks for a file to open / save. AName and AFolder come in as the
    // proposal and go out as the choice; false when cancelled.
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter)> OpenFile;
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter,
                       const std::string& ADefaultExt)>
        SaveFile;
    std::function<bool(const std::string& ACaption, std::string& AFolder)> SelectFolder;
    // A message shown for a while in the main window's information line.
    std::function<void(const std::string& AText, int32_t AMs)> InfoLine;
    // The master synchro's part of the main workspace (section "GLOBSYNC"),
    // read and written by the synchro itself; without it the section is kept
    // as read and written back unchanged.
    std::function<void(TuMemIniFile& AIniFile)> SaveSynchroSection;
    std::function<void(TuMemIniFile& AIniFile)> LoadSynchroSection;
    // The direct-to-disk recorder's rows (section "DIRECTTODISK" of the main
    // workspace); without them the section is kept as read.
    std::function<void(TuMemIniFile& AIniFile)> SaveDirectToDiskSection;
    std::function<void(TuMemIniFile& AIniFile)> LoadDirectToDiskSection;
    // The panel-level cords that AOwner (a patch, rack or workspace) saves,
    // in section ASection; loading runs once the owner's modules exist.
    // Without them the sections are kept as read and written back unchanged.
    std::function<void(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection)>
        SaveModularWires;
    std::function<void(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection)>
        LoadModularWires;
    // Unplugs every panel-level cord of the patch's modular modules.
    std::function<void(TuControlBase* APatch)> ClearModularWires;
    // Writes the templates learned so far (after a workspace was opened while
    // templates are being learned).
    std::function<void()> SaveLearnedTemplates;
};

TDocumentServices& DocumentServices();

bool DocumentConfirm(const std::string& AText);
void DocumentInfoLine(const std::string& AText, int32_t AMs = 3000);

// A caption reduced to a file name that stays inside the folder it is joined
// to: no folder separators, no control characters, no name made only of dots
// and no leading dot; AFallback when nothing usable is left.
std::string SafeDocumentFileName(const std::string& ACaption, const std::string& AFallback);

} // namespace tarvo
