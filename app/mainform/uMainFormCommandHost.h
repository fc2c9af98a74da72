#pragma once
// Binds the internal command language to the main form: posted lines reach
// the form's CallBack, PAUSE delivers its queues, the target-patch positions
// count in its current workspace, dialogs are the platform's, and the patch
// editor's template variables are the commands' own.
//
// Threads: main thread (start-up and clean-up).
namespace tarvo {

class TMainForm;

void InstallMainFormCommandHost(TMainForm& AForm);
void RemoveMainFormCommandHost();

} // namespace tarvo
