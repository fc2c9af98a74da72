#pragma once
// A file the person chose that lies outside the allowed folders: the program
// names the folders it may read from and asks whether the file's folder may
// be added for the open document. The answer is the document gate's
// (uDocumentGate): remembered for the document's content like its other
// answers. In kiosk mode nothing is asked and nothing is allowed.
//
// Threads: main thread (it asks with a modal box).
#include <string>
#include <vector>

namespace tarvo {

// The question's text for AFile and the folders that are allowed now.
std::string FolderConsentQuestion(const std::string& AFile, const std::vector<std::string>& AAllowed);
// True when AFile lies inside the allowed folders, or the person allowed its
// folder for the open document now; false (and traced, naming the allowed
// folders) when not.
bool ConsentToFileFolder(const std::string& AFile);

} // namespace tarvo
