#pragma once
// The questions and file dialogs of the workspace and rack documents, shown
// through the platform's dialogs. The main form installs them when it is made.
//
// Threads: main thread.
namespace tarvo {

void InstallDocumentDialogs();

} // namespace tarvo
