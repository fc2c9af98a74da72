#pragma once
// Files named by internal commands. A command reads and writes only inside the
// application bundle, the program's writable folder, the user's document
// folder and the personal library folders of the setup; module plug-ins load
// only from the plug-ins folder. Paths are compared after "..", "." and
// symbolic links are resolved, so no spelling of a path leaves those folders.
//
// A file argument that names no existing file is searched by its name below
// the command's folders; the first hit is used.
//
// Threads: the thread running the command.
#include <string>
#include <vector>

namespace tarvo {

// The user's document folder ($XDG_DOCUMENTS_DIR, else ~/Documents).
std::string DocumentsFolder();
// The folders inside which commands may read and write, with those the
// person allowed for the open document (uDocumentGate).
std::vector<std::string> CommandAllowedFolders();
// The program's own folders: the bundle's Contents (its Config, Devices,
// Modules and Resources with the rest) and the writable Config. No document,
// command or peer writes there, whatever its settings allow.
std::vector<std::string> ProgramOwnFolders();
// Path (absolute) may be written for a document, a command or a peer: inside
// the allowed folders unless AnyPath, never inside the program's own folders
// nor the file of the person's answers about documents. Why says otherwise.
bool DocumentMayWrite(const std::string& Path, bool AnyPath, std::string& Why);
// The plug-ins folder (application root + "/Contents/Config/Plug-Ins").
std::string CommandPluginFolder();
// The text as an absolute path: "./" against the application root, a relative
// path below the application root.
std::string CommandAbsolutePath(const std::string& Text);
// Path (absolute) lies inside one of Folders.
bool PathInsideFolders(const std::string& Path, const std::vector<std::string>& Folders);
// Answers the refusal and returns false when Path may not be written (DocumentMayWrite).
bool CheckCommandWritePath(const std::string& What, const std::string& Path);
// Answers the refusal and returns false when Path lies outside Folders.
bool CheckCommandPath(const std::string& What, const std::string& Path,
                      const std::vector<std::string>& Folders);
// The file of a file argument (already text-resolved): at its path, else
// found by name below SearchFolders. Answers "The file ... doesn't exist" or
// the refusal and returns false when there is none inside Allowed.
bool ResolveCommandFile(const std::string& What, const std::string& Text,
                        const std::vector<std::string>& SearchFolders,
                        const std::vector<std::string>& Allowed, std::string& Out);

} // namespace tarvo
