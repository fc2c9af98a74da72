#pragma once
// Templates: small text files (".tarvo-template") that name a situation of
// the patch editor (a terminal of some flow type, a wire, an empty zone, a
// dropped file, a user string) and hold internal command lines that build
// something for it. This unit reads and checks the files, scans the template
// folders, decides which templates fit a situation, runs one, and keeps and
// writes the templates learned from what users attach to terminals.
//
// A file is read as UTF-8 with its header keys checked and every command word
// looked up; a file that fails any check is kept with its error and never run,
// not even in part. Add-on folders are scanned only for the add-ons the user
// enabled.
//
// Threads: main thread (templates run commands that change patches).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr const char* TemplateExtension = ".tarvo-template";
// Menu entries listed for one situation, at most.
inline constexpr int32_t MaxTemplateEntries = 35;

struct TTemplateRec {
    std::string name;
    int32_t version = 0;
    std::string filenameExt;
    int32_t termIO = 0; // 0 any, 1 in, 2 out
    std::vector<int64_t> flowType;
    std::string termName;
    int32_t onWire = 0;
    int32_t emptyZone = 0;
    std::vector<int64_t> numIDSrc;
    std::vector<std::string> commands;
    std::string bitmapName = "module ico.png";
    std::string userString;
    int32_t count = 0;
    // Where it was read from, and why it is refused (empty: it may run).
    std::string FileName;
    std::string Error;
    bool IsSeparator() const { return name == "-"; }
};

// Reads the text of a template file. False when it is no template (no
// "[TEMPLATE]" section, Error empty) or is malformed (Error says why).
bool ReadTemplateText(const std::string& Text, TTemplateRec& Rec);
// ReadTemplateText of a file; an unreadable or oversized file is malformed.
bool ReadTemplateFile(const std::string& FileName, TTemplateRec& Rec);

// The folders scanned, in order: the user's templates, the delivered ones,
// the enabled add-ons (each its own folder) and the learned templates.
std::vector<std::string> TemplateFolders();
// The learned-templates folder.
std::string LearnedTemplatesFolder();
// Every template file below the folders (each folder with its sub-folders,
// its files in sorted order), malformed ones included with their error; files
// without a "[TEMPLATE]" section are left out. A folder that does not exist is
// skipped; a template file given in place of a folder is read itself.
std::vector<TTemplateRec> ScanTemplateFolders(const std::vector<std::string>& Folders);

// The situation a template list is asked for, as the patch editor set it in
// the internal command variables.
struct TTemplateSituation {
    int64_t OnWire = 0, EmptyZone = 0;
    int64_t FlowType = 0;   // SRC_TERM_FLOW_TYPE
    int64_t ModuleId = -1;  // SRC_MODULE_ID
    int64_t TermInOut = 0;  // SRC_TERM_IN_OUT
    std::string TermName;   // SRC_TERM_NAME
    std::string SavedName;  // SRC_SAVED_NAME
    std::string DropExt;    // DROP_FILEEXT
    std::string UserString; // lower-cased; empty for none
};
TTemplateSituation CurrentTemplateSituation(const std::string& AUserString);
// A terminal name without its trailing digits, "-", "_" and spaces, upper-cased.
std::string TemplateTermKey(const std::string& Name);
// Indices into Templates of the entries listed for the situation, in order,
// at most MaxTemplateEntries; refused templates are never listed, and a
// separator never comes first.
std::vector<int32_t> FittingTemplates(const std::vector<TTemplateRec>& Templates,
                                      const TTemplateSituation& S);

// Runs the template for the sender: STORE_FOR_UNDO, its lines while no line
// cancelled, the LOOP_COUNT repeats, then END_TEMPLATE (also for a refused
// template, which runs none of its lines). False when it was refused.
bool RunTemplate(const TTemplateRec& Rec, int64_t SenderUID);

// ---- Learned templates ----
// The template learned when a user wires a module of type Num (named Name) by
// its terminal OtherTerm to a terminal (direction StartIO, 1 in or 2 out, flow
// Flow, caption TermName): it fits that terminal, makes the module at the
// mouse and wires it the same way.
TTemplateRec AttachmentTemplate(int32_t Num, const std::string& Name, int32_t StartIO, uint32_t Flow,
                                const std::string& TermName, int32_t OtherTerm);
// Finds the learned record with the same name, direction, first flow type and
// terminal name (from the end) and counts one more use; false when none.
bool FindOrCountTemplate(const TTemplateRec& Rec);
// FindOrCountTemplate, else the record joins the list with one use.
void LearnTemplate(const TTemplateRec& Rec);
std::vector<TTemplateRec>& LearnedTemplates();
// The text WriteTemplateFile writes: the header of the record's name,
// version, direction, first flow type and terminal name, and its commands.
std::string TemplateFileText(const TTemplateRec& Rec);
// One template file; false (nothing written) for a file name (its last part)
// with characters outside letters, digits, space and "-.:/;\_" or when
// writing fails.
bool WriteTemplateFile(const std::string& FileName, const TTemplateRec& Rec);
// Writes the two separators and every learned record used more than 4 times
// into a new folder beside Folder, then swaps it in: the old templates stay
// whole until the new set is complete. False (the old folder untouched) when
// it could not be written; true and nothing done without learned records.
// APercent, when given, hears the progress: l × 100 / list size before the
// record l of the list is written.
bool SaveAllTemplates(const std::string& Folder, const std::function<void(float)>& APercent = {});
bool SaveAllTemplates(const std::function<void(float)>& APercent = {});

} // namespace tarvo
