/*
 * Collects what a document asks to do outside the program while it loads, gets one decision for
 * the whole list and publishes it through a grant shared by the document's modules. The path runs
 * from BeginLoad and EndLoad through AskOutside to DecideOutside, which consults the remembered
 * answers before it calls the asker. Folder permissions use the same memory file, and documents
 * from a receive folder have a separate question of their own. One mutex guards the shared tables;
 * it is released while a person is asked and while a document is read for its digest.
 */
#include "core/ini/uDocumentGate.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uPasswordHash.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Not recursive. ReadMemory, WriteMemory and AskedOf expect the caller to hold it, while the
// public functions take it themselves and so must not be called with it held.
std::mutex GateLock;
TOutsideAsker Asker;
std::string MemoryFile;
// True once MemoryFile was read into the maps; cleared when the file changes or the answers are
// forgotten, so the next lookup reads again.
bool MemoryRead = false;
std::map<std::string, bool> ByDigest;   // content digest -> allowed
std::map<std::string, bool> ByRequests; // this run: the asked lines of a text that is no document -> allowed
// Folders the person allowed a document to read from: by its content digest
// (kept in the memory file), and by its file name for this run (a document
// not saved yet, or changed since).
std::map<std::string, std::vector<std::string>> FoldersByDigest;
std::map<std::string, std::vector<std::string>> FoldersByName;
std::string OutsideDocument; // the document whose folders CommandAllowedFolders adds

// What each ini being read asks, until it is decided or goes.
struct TAsked {
    std::vector<std::string> What;
    TOutsideGrantRef Grant;
};
// Keyed by address, so an entry must go before its ini does: a later ini at the same address would
// otherwise take over its requests and grant.
std::map<const TuMemIniFile*, TAsked> Asked;
std::vector<std::string> ReceiveFolders; // canonical
std::map<std::string, bool> NetworkAnswers; // this run: digest of a document from the network -> open

// Resolves links in the part of the path that exists, so that two spellings of one folder compare
// equal. On an error it falls back to tidying the text alone. The trailing "/" goes because
// CameFromNetwork expects the separator right after the folder's name.
std::string CanonicalPath(const std::string& P) {
    std::error_code ec;
    std::filesystem::path c = std::filesystem::weakly_canonical(std::filesystem::path(P), ec);
    if (ec) c = std::filesystem::path(P).lexically_normal();
    std::string s = c.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

TAsked& AskedOf(const TuMemIniFile& Ini) {
    TAsked& a = Asked[&Ini];
    if (!a.Grant) a.Grant = std::make_shared<TOutsideGrant>();
    return a;
}

bool IsDocumentFile(const std::string& FileName) {
    const std::string ext = uFileGetExt(FileName);
    return ext == "pat" || ext == "wkp" || ext == "rack";
}

// Reads the file at most once, adding to the maps rather than replacing them. A file that cannot
// be opened simply yields no lines.
void ReadMemory() {
    if (MemoryRead || MemoryFile.empty()) return;
    MemoryRead = true;
    std::ifstream in(MemoryFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, digest;
        // A SHA-256 digest is 64 hex digits; a line whose second word has another length is
        // skipped.
        if (!(words >> word >> digest) || digest.size() != 64) continue;
        if (word == "allow" || word == "refuse") ByDigest[digest] = word == "allow";
        // "folder <digest> <path>": the path is the rest of the line, spaces and all.
        if (std::string folder; word == "folder" && std::getline(words >> std::ws, folder) && !folder.empty()) {
            std::vector<std::string>& list = FoldersByDigest[digest];
            if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
        }
    }
}

// Rewrites the whole file from the maps, so ReadMemory must have run first or the answers kept
// from earlier runs would be lost. When writing fails, the answers still hold in memory for this
// run.
void WriteMemory() {
    if (MemoryFile.empty()) return;
    std::string text;
    for (const auto& [digest, allowed] : ByDigest)
        text += std::string(allowed ? "allow " : "refuse ") + digest + "\n";
    for (const auto& [digest, folders] : FoldersByDigest)
        for (const std::string& f : folders)
            text += "folder " + digest + " " + f + "\n";
    try {
        uFileReplaceAtomically(MemoryFile, text);
    } catch (const std::exception& e) {
        TraceWarning("the answers about documents could not be kept: " + std::string(e.what()));
    }
}

std::string FileBytes(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorted, so the order in which modules asked does not matter: "b", "a" and "a", "b" both give
// "a\nb\n".
std::string Joined(std::vector<std::string> What) {
    std::sort(What.begin(), What.end());
    std::string all;
    for (const std::string& w : What)
        all += w + "\n";
    return all;
}

} // namespace

// The caller shares ownership, so the grant outlives both the entry in Asked and the ini, and a
// module holding it sees the decision when DecideOutside stores it.
TOutsideGrantRef OutsideGrantOf(TuMemIniFile& Ini) {
    std::lock_guard<std::mutex> g(GateLock);
    return AskedOf(Ini).Grant;
}

void AskOutside(TuMemIniFile& Ini, const std::string& What) {
    std::lock_guard<std::mutex> g(GateLock);
    TAsked& a = AskedOf(Ini);
    // From here Grants() is false until the state becomes Allowed; before the first request it is
    // true even while the state is Pending.
    a.Grant->Asked = true;
    std::vector<std::string>& list = a.What;
    if (std::find(list.begin(), list.end(), What) == list.end()) list.push_back(What);
}

void ForgetOutsideOf(const TuMemIniFile* Ini) {
    std::lock_guard<std::mutex> g(GateLock);
    Asked.erase(Ini);
}

// Settles the grant in this order: nothing asked, kiosk mode, remembered answer, the person. Each
// outcome is stored in the shared grant, which is how the modules learn of it.
void DecideOutside(TuMemIniFile& Ini) {
    TAsked asked;
    {
        std::lock_guard<std::mutex> g(GateLock);
        const auto it = Asked.find(&Ini);
        if (it == Asked.end()) return; // nothing read from it holds a grant
        // The entry is moved out under the lock, so the rest can work on it without holding the
        // lock while the person thinks.
        asked = std::move(it->second);
        Asked.erase(it);
    }
    const TOutsideGrantRef grant = asked.Grant;
    if (grant->State.load() != TOutsideState::Pending) return;
    if (asked.What.empty()) {
        // Grants() would be true anyway, but DocumentAllowed() looks at the state alone.
        grant->State = TOutsideState::Allowed;
        return;
    }
    const std::string name = Ini.FileName();
    std::string list;
    for (const std::string& w : asked.What)
        list += "\n  " + w;
    // Returns before anything is recorded, so a refusal due to kiosk mode is not remembered as the
    // person's answer.
    if (KioskPolicy.State.IsOn()) {
        grant->State = TOutsideState::Refused;
        TraceLog("kiosk mode: not granted to " + name + ":" + list, false);
        return;
    }
    const bool document = IsDocumentFile(name);
    // A document is known by its bytes on disk, other text by the ini's lines.
    const std::string digest = ContentDigest(document ? FileBytes(name) : Ini.Items().Text());
    const std::string requests = Joined(asked.What);
    TOutsideAsker ask;
    {
        std::lock_guard<std::mutex> g(GateLock);
        ReadMemory();
        std::optional<bool> known;
        // The exact content is looked up first. Matching by the list of requests alone is kept to
        // texts that are no document: a changed document asks again even when its requests are the
        // same.
        if (auto d = ByDigest.find(digest); !digest.empty() && d != ByDigest.end()) known = d->second;
        if (auto r = ByRequests.find(requests); !known && !document && r != ByRequests.end())
            known = r->second;
        if (known) {
            grant->State = *known ? TOutsideState::Allowed : TOutsideState::Refused;
            return;
        }
        ask = Asker;
    }
    // An empty asker counts as a refusal.
    const bool allowed = ask && ask(document ? name : std::string(), asked.What);
    grant->State = allowed ? TOutsideState::Allowed : TOutsideState::Refused;
    TraceLog(std::string(allowed ? "allowed" : "refused") + " for " + name + ":" + list, false);
    if (!ask) TraceError("Not allowed (nobody was asked):" + list, true);
    std::lock_guard<std::mutex> g(GateLock);
    // An undo step or a paste of what was just answered asks no second time in this run.
    ByRequests[requests] = allowed;
    if (!digest.empty()) {
        ByDigest[digest] = allowed;
        if (document) WriteMemory();
    }
}

void TOutsideHold::BeginLoad(TuMemIniFile& Ini) {
    // Raised before the grant is replaced, so Granted says false from the start of the load.
    FLoading = true;
    FGrant = OutsideGrantOf(Ini);
}

void TOutsideHold::EndLoad(TuMemIniFile& Ini, bool Asks, const std::string& What) {
    if (Asks) {
        // The request must be recorded before FLoading falls. The other way round, Granted could
        // briefly be true, as a grant without requests grants.
        AskOutside(Ini, What);
        FAsked = true;
    }
    FLoading = false;
}

void TOutsideHold::InheritFrom(const TOutsideHold& Maker) {
    // Shares the maker's grant instead of copying its state, so a decision made later reaches
    // both. FAsked is copied as it is now.
    FGrant = Maker.FGrant;
    FAsked = Maker.FAsked.load();
    FLoading = false;
}

bool TOutsideHold::KioskOn() {
    return KioskPolicy.State.IsOn();
}

bool TOutsideHold::Granted() const {
    // Kiosk mode is looked up on each call, so switching it on withdraws what was granted before.
    // No grant at all means the module was never loaded from a document.
    return !FLoading.load() && !KioskPolicy.State.IsOn() && (!FGrant || FGrant->Grants());
}

void SetOutsideAsker(TOutsideAsker A) {
    std::lock_guard<std::mutex> g(GateLock);
    Asker = std::move(A);
}

void SetOutsideMemoryFile(const std::string& FileName) {
    std::lock_guard<std::mutex> g(GateLock);
    MemoryFile = FileName;
    MemoryRead = false;
}

void SetOutsideDocument(const std::string& FileName) {
    std::lock_guard<std::mutex> g(GateLock);
    OutsideDocument = FileName;
    // What was allowed for a document never saved went with it (a save has
    // moved it to the file's name first).
    FoldersByName.erase(std::string());
}

std::string OutsideDocumentFile() {
    std::lock_guard<std::mutex> g(GateLock);
    return OutsideDocument;
}

namespace {

// Adds AFolder to AList once, with no trailing separator.
void AddFolder(std::vector<std::string>& AList, std::string AFolder) {
    // Stops at one character, so "/" itself survives.
    while (AFolder.size() > 1 && AFolder.back() == '/')
        AFolder.pop_back();
    if (!AFolder.empty() && std::find(AList.begin(), AList.end(), AFolder) == AList.end())
        AList.push_back(AFolder);
}

// The digest of a document file on disk; empty for no document or no file.
std::string DocumentDigest(const std::string& FileName) {
    return IsDocumentFile(FileName) && uFileExists(FileName) ? ContentDigest(FileBytes(FileName)) : std::string();
}

} // namespace

void AllowFolderForDocument(const std::string& FileName, const std::string& Folder) {
    if (Folder.empty() || KioskPolicy.State.IsOn()) return;
    // Taken before the lock because it reads the whole file.
    const std::string digest = DocumentDigest(FileName);
    std::lock_guard<std::mutex> g(GateLock);
    ReadMemory();
    AddFolder(FoldersByName[FileName], Folder);
    TraceLog("folder allowed for " + (FileName.empty() ? std::string("the new document") : FileName) + ": " +
                 Folder,
             false);
    // A document without a file on disk has no digest, so its folder is kept by name for this run
    // and not written.
    if (digest.empty()) return;
    AddFolder(FoldersByDigest[digest], Folder);
    WriteMemory();
}

// Joins the folders known by name and by content, each once. After an edit on disk the digest no
// longer matches but the name still does; after a move to another name it is the reverse.
std::vector<std::string> FoldersAllowedForDocument(const std::string& FileName) {
    if (KioskPolicy.State.IsOn()) return {};
    const std::string digest = DocumentDigest(FileName);
    std::lock_guard<std::mutex> g(GateLock);
    ReadMemory();
    std::vector<std::string> out;
    if (const auto n = FoldersByName.find(FileName); n != FoldersByName.end())
        for (const std::string& f : n->second)
            AddFolder(out, f);
    if (const auto d = FoldersByDigest.find(digest); !digest.empty() && d != FoldersByDigest.end())
        for (const std::string& f : d->second)
            AddFolder(out, f);
    return out;
}

// Call it once the new file is written, since the digest is taken from disk, and before
// SetOutsideDocument, which drops the folders of the empty name. Example: "/Music" allowed for ""
// and saved as "/a/b.wkp" is then listed under that name and under the digest of its content.
void DocumentSavedAs(const std::string& OldName, const std::string& NewName) {
    // The folders allowed for what was saved stay allowed for the content now on disk.
    std::vector<std::string> folders = FoldersAllowedForDocument(OldName);
    for (const std::string& f : FoldersAllowedForDocument(NewName))
        AddFolder(folders, f);
    const std::string digest = DocumentDigest(NewName);
    if (folders.empty()) return;
    // Taken only now because FoldersAllowedForDocument locks the same mutex.
    std::lock_guard<std::mutex> g(GateLock);
    for (const std::string& f : folders)
        AddFolder(FoldersByName[NewName], f);
    if (digest.empty()) return;
    for (const std::string& f : folders)
        AddFolder(FoldersByDigest[digest], f);
    WriteMemory();
}

void ForgetOutsideAnswers() {
    std::lock_guard<std::mutex> g(GateLock);
    ByDigest.clear();
    ByRequests.clear();
    NetworkAnswers.clear();
    FoldersByDigest.clear();
    FoldersByName.clear();
    // Lets the next lookup load the kept answers from the file again; those held only for this run
    // are gone.
    MemoryRead = false;
}

std::string OutsideMemoryFile() {
    std::lock_guard<std::mutex> g(GateLock);
    return MemoryFile;
}

void AddNetworkReceiveFolder(const std::string& Folder) {
    if (Folder.empty()) return;
    const std::string c = CanonicalPath(Folder);
    std::lock_guard<std::mutex> g(GateLock);
    if (std::find(ReceiveFolders.begin(), ReceiveFolders.end(), c) == ReceiveFolders.end())
        ReceiveFolders.push_back(c);
}

bool CameFromNetwork(const std::string& FileName) {
    if (FileName.empty()) return false;
    {
        // Without a receive folder there is no path to resolve (every file the
        // start reads asks).
        std::lock_guard<std::mutex> g(GateLock);
        if (ReceiveFolders.empty()) return false;
    }
    // Resolved without the lock, as it touches the file system.
    const std::string p = CanonicalPath(FileName);
    std::lock_guard<std::mutex> g(GateLock);
    // The character after the prefix must be "/": the folder "/srv/in" matches "/srv/in/a.wkp" but
    // not "/srv/inbox/a.wkp".
    for (const std::string& f : ReceiveFolders)
        if (f != "/" && p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/') return true;
    return false;
}

// Keeps its answers apart from ByDigest and never writes them to the memory file, so an answer
// about outside acts does not open a network document, nor the other way round.
bool AskToOpenFromNetwork(const std::string& FileName) {
    const std::string digest = ContentDigest(FileBytes(FileName));
    TOutsideAsker ask;
    {
        std::lock_guard<std::mutex> g(GateLock);
        // Asked once in this run for this content (a version check reads the file before it opens).
        if (auto it = NetworkAnswers.find(digest); it != NetworkAnswers.end()) return it->second;
        // Kiosk mode leaves the asker empty, which the next step treats as a refusal.
        ask = KioskPolicy.State.IsOn() ? TOutsideAsker{} : Asker;
    }
    const bool open =
        ask && ask(FileName, {"it came from a computer on the network (a receive folder): it is a new "
                              "document that nobody here has opened yet"});
    TraceLog(std::string(open ? "opened" : "not opened") + " (from the network): " + FileName, false);
    if (!open) TraceError("Not opened: " + FileName + " came from the network and was not allowed", true);
    std::lock_guard<std::mutex> g(GateLock);
    NetworkAnswers[digest] = open;
    return open;
}

} // namespace tarvo
