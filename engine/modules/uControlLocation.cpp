/*
 * Records which modules offer a container panel and which are placed in one, and turns the first
 * set into the comma texts of the "where" choices. The lists belong to TarvoSettings and may be
 * null: additions then do nothing and lookups find nothing. Container names come from a
 * replaceable callback, so it has to be set before BuildControlLocationLists for names other than
 * "n/a" to appear. The texts are snapshots, and a later registration shows only after the next
 * build.
 */
#include "engine/modules/uControlLocation.h"

#include <array>
#include <mutex>

#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

// Recursive because ForgetModuleLocations holds the guard while it calls functions that take it
// again. The function-local static is created on first use, so it is ready even for callers that
// run during static initialization.
std::recursive_mutex& Guard() {
    static std::recursive_mutex g;
    return g;
}

TContainerCaptionProc& CaptionProc() {
    static TContainerCaptionProc p;
    return p;
}

// The position in this array is the "where" index. Container 1 follows the last entry as index 14,
// which is FirstContainerLocation, so an added or moved text shifts the meaning of stored indices.
const std::array<std::string, ControlLocationFixedCount> LocationTexts = {"invisible",
                                                                          "control panel",
                                                                          "parent control panel",
                                                                          "top parent control panel",
                                                                          "container",
                                                                          "parent container",
                                                                          "top parent container",
                                                                          "popup window",
                                                                          "top header",
                                                                          "toolbox",
                                                                          "ib only",
                                                                          "workspace",
                                                                          "current rack",
                                                                          "main menu"};

// Doubles inner quotes and wraps the text, so a caption with commas or quotes stays one item: a"b
// becomes "a""b".
std::string Quoted(const std::string& S) {
    std::string r = "\"";
    for (char c : S) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

} // namespace

const std::string& ControlLocationText(int32_t AIndex) {
    // A static empty string, so the returned reference stays valid for an index out of range.
    static const std::string none;
    if (AIndex < 0 || AIndex >= ControlLocationFixedCount) return none;
    return LocationTexts[size_t(AIndex)];
}

void AddAdditionalContainer(const TAdditionalContainerRec& ARec) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    if (auto* l = TarvoSettings.AdditionalContainersList) l->Add(ARec);
}

bool RemoveAdditionalContainer(const void* AModule) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    auto* l = TarvoSettings.AdditionalContainersList;
    if (!l) return false;
    for (int32_t i = 0; i < l->Count(); ++i)
        if ((*l)[i].module == AModule) {
            l->Delete(i);
            // Returning right after the deletion means the loop never goes on with shifted
            // indices.
            return true;
        }
    return false;
}

// Hands back a copy made under the guard, so the result stays usable after another thread changes
// the list.
std::optional<TAdditionalContainerRec> FindAdditionalContainer(const void* AWorkspace, int32_t ANum) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    if (auto* l = TarvoSettings.AdditionalContainersList)
        for (const TAdditionalContainerRec& r : *l)
            if (r.num == ANum && r.workspace == AWorkspace) return r;
    return std::nullopt;
}

std::optional<TAdditionalContainerRec> FindAdditionalContainerByNum(int32_t ANum) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    if (auto* l = TarvoSettings.AdditionalContainersList)
        for (const TAdditionalContainerRec& r : *l)
            if (r.num == ANum) return r;
    return std::nullopt;
}

void AddToIsInAdditionalContainerList(void* AModule) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    // The cast from void* does not adjust the address, so callers must pass the module's TObject
    // pointer. With multiple inheritance another base's address could differ and never match.
    if (auto* l = TarvoSettings.IsInAdditionalContainerList) l->AddUnique(static_cast<TObject*>(AModule));
}

void RemoveFromIsInAdditionalContainerList(const void* AModule) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    if (auto* l = TarvoSettings.IsInAdditionalContainerList)
        l->RemoveAll(static_cast<TObject*>(const_cast<void*>(AModule)));
}

bool IsInAdditionalContainer(const void* AModule) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    if (auto* l = TarvoSettings.IsInAdditionalContainerList)
        for (TObject* o : *l)
            if (o == AModule) return true;
    return false;
}

void ForgetModuleLocations(const void* AModule) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    // A module may be registered several times and each call removes one entry, so this repeats
    // until none is left.
    while (RemoveAdditionalContainer(AModule)) {
    }
    RemoveFromIsInAdditionalContainerList(AModule);
}

void SetContainerCaptionProc(TContainerCaptionProc AProc) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    CaptionProc() = std::move(AProc);
}

std::string GetAdditionalContainerName(int32_t ANum) {
    std::lock_guard<std::recursive_mutex> g(Guard());
    auto* l = TarvoSettings.AdditionalContainersList;
    if (!l) return "n/a";
    for (const TAdditionalContainerRec& r : *l) {
        if (r.num != ANum) continue;
        std::string cap;
        // Runs with the guard held: the callback may call this unit again on the same thread, but
        // must not wait for another thread that needs the guard. On false the search moves on to
        // the next entry with this number.
        if (CaptionProc() && CaptionProc()(r.module, r.workspace, cap)) return cap;
    }
    return "n/a";
}

void BuildControlLocationLists() {
    std::string where, containers = "no";
    for (int32_t i = 0; i < ControlLocationFixedCount; ++i) {
        if (i > 0) where += ",";
        where += Quoted(LocationTexts[size_t(i)]);
    }
    // Each number gets an item even when nothing is registered, such as "container 3: n/a", so
    // item positions always match the "where" indices. The second text starts with "no", which
    // makes its item index equal the container number.
    for (int32_t n = 1; n <= AdditionalContainersCount; ++n) {
        where += "," + Quoted("container " + std::to_string(n) + ": " + GetAdditionalContainerName(n));
        containers += "," + std::to_string(n);
    }
    TarvoSettings.ControlLocationCommaText = where;
    TarvoSettings.AdditionalContainersCommaText = containers;
}

std::string ControlLocationShortCommaText() {
    std::string s;
    for (int32_t i = 0; i < 8; ++i) {
        if (i > 0) s += ",";
        s += Quoted(LocationTexts[size_t(i)]);
    }
    return s;
}

} // namespace tarvo
