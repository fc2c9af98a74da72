#include "core/ini/uDocumentGate.h"

#include <algorithm>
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

std::mutex GateLock;
TOutsideAsker Asker;
std::string MemoryFile;
bool MemoryRead = false;
std::map<std::string, bool> ByDigest;   // content digest -> allowed
std::map<std::string, bool> ByRequests; // this run: the asked lines of a text that is no document -> allowed

// What each ini being read asks, until it is decided or goes.
struct TAsked {
    std::vector<std::string> What;
    TOutsideGrantRef Grant;
};
std::map<const TuMemIniFile*, TAsked> Asked;

TAsked& AskedOf(const TuMemIniFile& Ini) {
    TAsked& a = Asked[&Ini];
    if (!a.Grant) a.Grant = std::make_shared<TOutsideGrant>();
    return a;
}

bool IsDocumentFile(const std::string& FileName) {
    const std::string ext = uFileGetExt(FileName);
    return ext == "pat" || ext == "wkp" || ext == "rack";
}

void ReadMemory() {
    if (MemoryRead || MemoryFile.empty()) return;
    MemoryRead = true;
    std::ifstream in(MemoryFile);
    std::string word, digest;
    while (in >> word >> digest)
        if ((word == "allow" || word == "refuse") && digest.size() == 64) ByDigest[digest] = word == "allow";
}

void WriteMemory() {
    if (MemoryFile.empty()) return;
    std::string text;
    for (const auto& [digest, allowed] : ByDigest)
        text += std::string(allowed ? "allow " : "refuse ") + digest + "\n";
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

std::string Joined(std::vector<std::string> What) {
    std::sort(What.begin(), What.end());
    std::string all;
    for (const std::string& w : What)
        all += w + "\n";
    return all;
}

} // namespace

TOutsideGrantRef OutsideGrantOf(TuMemIniFile& Ini) {
    std::lock_guard<std::mutex> g(GateLock);
    return AskedOf(Ini).Grant;
}

void AskOutside(TuMemIniFile& Ini, const std::string& What) {
    std::lock_guard<std::mutex> g(GateLock);
    TAsked& a = AskedOf(Ini);
    a.Grant->Asked = true;
    std::vector<std::string>& list = a.What;
    if (std::find(list.begin(), list.end(), What) == list.end()) list.push_back(What);
}

void ForgetOutsideOf(const TuMemIniFile* Ini) {
    std::lock_guard<std::mutex> g(GateLock);
    Asked.erase(Ini);
}

void DecideOutside(TuMemIniFile& Ini) {
    TAsked asked;
    {
        std::lock_guard<std::mutex> g(GateLock);
        const auto it = Asked.find(&Ini);
        if (it == Asked.end()) return; // nothing read from it holds a grant
        asked = std::move(it->second);
        Asked.erase(it);
    }
    const TOutsideGrantRef grant = asked.Grant;
    if (grant->State.load() != TOutsideState::Pending) return;
    if (asked.What.empty()) {
        grant->State = TOutsideState::Allowed;
        return;
    }
    const std::string name = Ini.FileName();
    std::string list;
    for (const std::string& w : asked.What)
        list += "\n  " + w;
    if (KioskPolicy.State.IsOn()) {
        grant->State = TOutsideState::Refused;
        TraceLog("kiosk mode: not granted to " + name + ":" + list, false);
        return;
    }
    const bool document = IsDocumentFile(name);
    const std::string digest = ContentDigest(document ? FileBytes(name) : Ini.Items().Text());
    const std::string requests = Joined(asked.What);
    TOutsideAsker ask;
    {
        std::lock_guard<std::mutex> g(GateLock);
        ReadMemory();
        std::optional<bool> known;
        if (auto d = ByDigest.find(digest); !digest.empty() && d != ByDigest.end()) known = d->second;
        if (auto r = ByRequests.find(requests); !known && !document && r != ByRequests.end())
            known = r->second;
        if (known) {
            grant->State = *known ? TOutsideState::Allowed : TOutsideState::Refused;
            return;
        }
        ask = Asker;
    }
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
    FLoading = true;
    FGrant = OutsideGrantOf(Ini);
}

void TOutsideHold::EndLoad(TuMemIniFile& Ini, bool Asks, const std::string& What) {
    if (Asks) AskOutside(Ini, What);
    FLoading = false;
}

bool TOutsideHold::Granted() const {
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

void ForgetOutsideAnswers() {
    std::lock_guard<std::mutex> g(GateLock);
    ByDigest.clear();
    ByRequests.clear();
    MemoryRead = false;
}

} // namespace tarvo
