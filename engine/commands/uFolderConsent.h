#pragma once
// A file outside the allowed folders (those commands use, with the person's
// music and video folders): the program names the folders it may read from
// and asks whether the file's folder may be added for the open document. The answer is the document gate's (uDocumentGate): remembered
// for the document's content like its other answers. In kiosk mode nothing
// is asked and nothing is allowed.
//
// Every module that reads or plays a file goes through here, for files the
// person chose (a dialog, a drop) and for names that came from a wire or the
// document alike. The person's own choice asks at once, each time its folder
// is not allowed. A name from the patch is refused at once and its question
// follows on the main thread, once a run for each folder and document (a
// wire repeating the name asks no more, whatever the answer); once the
// folder is allowed, the next try of the name passes.
//
// Threads: any; the questions are modal boxes on the main thread.
#include <string>
#include <vector>

namespace tarvo {

class TuModule;

enum class TFileFrom { Person, Patch };

// The question's text for AFile and the folders that are allowed now.
std::string FolderConsentQuestion(const std::string& AFile, const std::vector<std::string>& AAllowed);
// True when AFile lies inside the allowed folders, or the person allowed its
// folder for the open document now; false (and traced, naming the allowed
// folders) when not. An empty name is no file: true.
bool ConsentToFileFolder(const std::string& AFile, TFileFrom AFrom = TFileFrom::Person);
// Asks the questions that names from the patch left (main thread; the
// refusal queues it there itself).
void AskPendingFolderQuestions();
// Text (a file name a module was given: typed, wired or saved with the
// patch; a relative one against the application root, CommandAbsolutePath) as the absolute path
// the module may use: any path when AAllowAnyPath (its "allow any path",
// granted for its document; never in kiosk mode), else one inside the
// allowed folders or whose folder the person allows (ConsentToFileFolder,
// AFrom). Empty when refused, the refusal traced; empty text gives empty. A
// path to write (AForWrite) is never inside the program's own folders nor the
// file of the answers about documents, whatever the setting, and asks nothing.
std::string ModuleFilePath(const TuModule& M, const std::string& Text, bool AAllowAnyPath,
                           bool AForWrite = false, TFileFrom AFrom = TFileFrom::Patch);

} // namespace tarvo
