#pragma once
// What a document may do outside the program (run a program, read and write
// outside the user's folders, take commands from the network) is the person's
// decision, never the document's. A module that a loaded document switches to
// such a behaviour says so with AskOutside while it loads; FinalLoadData then
// shows the person the whole list once and records the answer on the grant
// every such module of that document holds. The answer is remembered for the
// file's content (its SHA-256): the same content opens without a question,
// changed content asks again. A text that is no document file (an undo
// step, a paste) asking exactly what was answered in this run gets the same
// answer without a question. Until the answer, and after a refusal, the
// modules act as if their settings were off; the settings stay in the file.
// In kiosk mode nothing is asked and nothing is granted.
//
// Threads: a grant is read from any thread (an atomic); the asking runs on
// the thread that loads, which for documents is the main thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

class TuMemIniFile;

enum class TOutsideState : int32_t { Pending = 0, Allowed = 1, Refused = 2 };

struct TOutsideGrant {
    std::atomic<TOutsideState> State{TOutsideState::Pending};
    std::atomic<bool> Asked{false}; // something read from the document asked
    // Nothing asked, or the person allowed it.
    bool Grants() const { return !Asked.load() || State.load() == TOutsideState::Allowed; }
};
using TOutsideGrantRef = std::shared_ptr<TOutsideGrant>;

// The grant of the document Ini reads (made on the first call).
TOutsideGrantRef OutsideGrantOf(TuMemIniFile& Ini);
// Adds What (one line: which module, what it would do, with the program and
// its arguments, the folder, or the port and interface) to what Ini's
// document asks.
void AskOutside(TuMemIniFile& Ini, const std::string& What);
// Drops what Ini asked without deciding (its grant stays pending, which
// grants nothing); the ini's destructor calls it.
void ForgetOutsideOf(const TuMemIniFile* Ini);
// Decides Ini's grant: allowed when nothing was asked, else from the memory
// of the content, else from the person. Run by FinalLoadData.
void DecideOutside(TuMemIniFile& Ini);

// A module's hold on the answer about the document it was read from. Its
// LoadData runs between BeginLoad and EndLoad; EndLoad asks when the module
// (its settings now read) would act outside. Granted is false while the
// module loads, in kiosk mode, and for a document that asked and was not
// allowed; a module the person made here (never loaded) is granted.
// Threads: written by the loading thread while the module loads; Granted is
// read from any thread.
class TOutsideHold {
  public:
    void BeginLoad(TuMemIniFile& Ini);
    void EndLoad(TuMemIniFile& Ini, bool Asks, const std::string& What);
    bool Granted() const;
    // The person allowed the document (or the module was never loaded).
    bool DocumentAllowed() const { return !FGrant || FGrant->State.load() == TOutsideState::Allowed; }
    // The document asked and the person allowed it (or the module was never
    // loaded): what a document never asked about stays refused.
    bool DocumentAskedAndAllowed() const {
        return !KioskOn() && (!FGrant || (FGrant->Asked.load() && FGrant->State.load() == TOutsideState::Allowed));
    }
    // This module itself asked while it loaded and its document was allowed
    // (or it was never loaded): the acts it named may happen.
    bool OwnAskAllowed() const {
        return !FLoading.load() && !KioskOn() &&
               (!FGrant || (FAsked.load() && FGrant->State.load() == TOutsideState::Allowed));
    }
    // Not loading, and the module's document asked nothing or was allowed
    // (kiosk mode aside): what the module does by itself may happen.
    bool DocumentGrants() const { return !FLoading.load() && (!FGrant || FGrant->Grants()); }
    // A module that Maker made (an internal command of Maker's) answers as Maker does.
    void InheritFrom(const TOutsideHold& Maker);

  private:
    static bool KioskOn();
    TOutsideGrantRef FGrant;
    std::atomic<bool> FLoading{false};
    std::atomic<bool> FAsked{false};
};

// The question to the person: true to allow. FileName is empty for a text
// that is not a file (a paste). Without an asker everything asked is refused.
using TOutsideAsker = std::function<bool(const std::string& FileName, const std::vector<std::string>& What)>;
void SetOutsideAsker(TOutsideAsker Asker);
// Where the answers are kept between runs (a file of "allow"/"refuse" lines
// with the content's digest); empty keeps them for this run only.
void SetOutsideMemoryFile(const std::string& FileName);
// Forgets every answer of this run (the file stays).
void ForgetOutsideAnswers();
// The file of the kept answers (empty when none). Nothing but the person's
// answer writes it: no document, command or peer may name it.
std::string OutsideMemoryFile();

// Folders into which peers put files (a server's receive folder). A document
// found there came from the network: it asks before it opens, each run
// anew, whatever was answered for its content before.
void AddNetworkReceiveFolder(const std::string& Folder);
bool CameFromNetwork(const std::string& FileName);
// Asks the person before a document from the network opens; true to open.
// Refused (and traced) without an asker and off the main thread's asker.
bool AskToOpenFromNetwork(const std::string& FileName);

// Folders outside the allowed ones that the person let one document read
// from. They are remembered like the answers: by the document's content
// (its digest, in the same memory file) and, for this run, by its file name,
// so a document not saved yet keeps them until it is saved. Kiosk mode
// allows none. Threads: any (a short lock; the digest reads the file).
void AllowFolderForDocument(const std::string& FileName, const std::string& Folder);
std::vector<std::string> FoldersAllowedForDocument(const std::string& FileName);
// A document was saved from OldName (empty for a new one) into NewName: its
// folders are remembered for the content now on disk.
void DocumentSavedAs(const std::string& OldName, const std::string& NewName);
// The open document whose folders the file checks allow (the main
// workspace's file; empty while it has none). Each call forgets what was
// allowed for a document not saved.
void SetOutsideDocument(const std::string& FileName);
std::string OutsideDocumentFile();

} // namespace tarvo
