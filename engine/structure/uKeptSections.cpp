/*
 * Copies chosen sections out of an ini into memory and appends them to another on saving. Take
 * does the copying; TakePrefix only selects names, then hands them to Take with a test that
 * accepts each one. Without a caller's list, the selection uses a sorted name index that is kept
 * per thread between calls.
 */
#include "engine/structure/uKeptSections.h"

#include <algorithm>

#include "core/ini/uMemIniFile.h"

namespace tarvo {

namespace {

// Sorted pairs each name with its position in Names, which leads from a name match back to file
// order. Ini is only compared as an address, never dereferenced.
struct TSectionIndex {
    const TuMemIniFile* Ini = nullptr;
    int32_t Lines = -1;
    std::vector<std::string> Names;                  // file order
    std::vector<std::pair<std::string, size_t>> Sorted; // by name
};

thread_local TSectionIndex idx;

// One index per thread, rebuilt when another ini (or a changed one) asks.
const TSectionIndex& SectionIndexOf(TuMemIniFile& AIni) {
    // The index is reused while the address, the count and the presence of the last section all
    // agree. A new document at a reused address could pass these tests, hence ForgetIndex.
    if (idx.Ini != &AIni || idx.Lines != AIni.Count() ||
        (!idx.Names.empty() && !AIni.SectionExists(idx.Names.back()))) {
        idx.Ini = &AIni;
        idx.Lines = AIni.Count();
        AIni.ReadSections(idx.Names);
        idx.Sorted.clear();
        idx.Sorted.reserve(idx.Names.size());
        for (size_t i = 0; i < idx.Names.size(); ++i)
            idx.Sorted.emplace_back(idx.Names[i], i);
        std::sort(idx.Sorted.begin(), idx.Sorted.end());
    }
    return idx;
}

} // namespace

void TuKeptSections::ForgetIndex() {
    idx = TSectionIndex{};
}

void TuKeptSections::Take(TuMemIniFile& AIni, const std::function<bool(const std::string&)>& AOwns,
                          const std::vector<std::string>* ASections) {
    FSections.clear();
    std::vector<std::string> own;
    if (!ASections) {
        AIni.ReadSections(own);
        ASections = &own;
    }
    std::vector<std::string> idents;
    for (const std::string& s : *ASections) {
        if (!AOwns(s)) continue;
        AIni.ReadSection(s, idents);
        // This reference points into FSections and holds only until the next emplace_back there.
        auto& kept = FSections.emplace_back(s, decltype(FSections)::value_type::second_type{}).second;
        kept.reserve(idents.size());
        for (const std::string& id : idents)
            kept.emplace_back(id, AIni.ReadString(s, id, ""));
    }
}

void TuKeptSections::TakePrefix(TuMemIniFile& AIni, const std::string& APrefix,
                                const std::vector<std::string>* ASections) {
    if (ASections) {
        Take(
            AIni, [&](const std::string& s) { return s.compare(0, APrefix.size(), APrefix) == 0; }, ASections);
        return;
    }
    // A document holds thousands of sections and every rack asks for its own
    // few: the names are looked up in a sorted index instead of scanned.
    const TSectionIndex& idx = SectionIndexOf(AIni);
    std::vector<size_t> hits;
    // Names sharing a prefix are adjacent once sorted: for "RACK1" the scan takes "RACK1" and
    // "RACK10" and stops at "RACK2".
    for (auto it = std::lower_bound(idx.Sorted.begin(), idx.Sorted.end(), APrefix,
                                    [](const auto& e, const std::string& p) { return e.first < p; });
         it != idx.Sorted.end() && it->first.compare(0, APrefix.size(), APrefix) == 0; ++it)
        hits.push_back(it->second);
    // The hits are file positions in name order; sorting them restores the file order that Write
    // later reproduces.
    std::sort(hits.begin(), hits.end());
    std::vector<std::string> names;
    names.reserve(hits.size());
    for (size_t h : hits)
        names.push_back(idx.Names[h]);
    Take(
        AIni, [](const std::string&) { return true; }, &names);
}

void TuKeptSections::Write(TuMemIniFile& AIni) const {
    for (const auto& [section, values] : FSections) {
        // Called before the values so that a section without any is appended too.
        AIni.AppendSection(section);
        for (const auto& [ident, value] : values)
            AIni.WriteString(section, ident, value);
    }
}

} // namespace tarvo
