// The OSC translator's rules: read from an ini-form file, matched on the
// start and end of an address, and applied to addresses and numeric values.
#include "modules/midi/uOscTranslator.h"

#include <algorithm>

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

std::string Cut(std::string s) {
    // The limit counts bytes, not characters, so a multi-byte character can be split at the end.
    if (s.size() > OscTranslatorMaxText) s.resize(OscTranslatorMaxText);
    return s;
}

// The text before and after the first "*" (all of it before when there is none).
void SplitAtStar(const std::string& s, std::string& start, std::string& end) {
    const size_t p = s.find('*');
    start = s.substr(0, p);
    end = p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool StartsAndEnds(const std::string& a, const std::string& start, const std::string& end) {
    // An empty end matches any address, so a pattern without a star is a prefix: "/fader" also
    // takes "/fader1". The two halves may overlap in a short address.
    return a.starts_with(start) && a.ends_with(end);
}

// start + the part of the address between fromStart and fromEnd (one
// trailing "/" removed) + end, cut to 255 characters.
std::string Rewrite(const std::string& a, size_t fromStart, size_t fromEnd, const std::string& start,
                    const std::string& end) {
    std::string middle;
    // The test keeps the unsigned subtraction from wrapping when the halves overlap: "/aba"
    // matches "/ab*ba", but 3 + 2 exceeds its 4 characters, so the middle stays empty.
    if (a.size() > fromStart + fromEnd) middle = a.substr(fromStart, a.size() - fromStart - fromEnd);
    if (!middle.empty() && middle.back() == '/') middle.pop_back();
    return Cut(start + middle + end);
}

// lo2 + (hi2 - lo2) * (v - lo1) / (hi1 - lo1); an empty range maps to lo2.
float Scale(float v, float lo1, float hi1, float lo2, float hi2) {
    // Equal bounds would divide by zero. Values outside the range are not clamped: 2 from 0..1 to
    // 0..100 gives 200.
    if (hi1 == lo1) return lo2;
    return lo2 + (hi2 - lo2) * (v - lo1) / (hi1 - lo1);
}

// Outgoing rules run backwards: the address is matched on the target and rewritten to the source.
// The first match wins; -1 means the address is unchanged.
int32_t OutRule(const TuOscTranslatorRules& rules, std::string& AAddress) {
    for (size_t i = 0; i < rules.size(); ++i) {
        const TuOscTranslatorRec& r = rules[i];
        if (!r.modeout || !StartsAndEnds(AAddress, r.targetstartmsg, r.targetendmsg)) continue;
        AAddress = Rewrite(AAddress, r.targetstartmsg.size(), r.targetendmsg.size(), r.sourcestartmsg,
                           r.sourceendmsg);
        return int32_t(i);
    }
    return -1;
}

void ScaleOut(const TuOscTranslatorRules& rules, float& value, int32_t recIndex, int32_t tagIndex) {
    // Covers the -1 of an unmatched address and an index taken from a longer rule set.
    if (recIndex < 0 || size_t(recIndex) >= rules.size()) return;
    const TuOscTranslatorRec& r = rules[size_t(recIndex)];
    if (!r.needConversion) return;
    // Tags past the last slot wrap round to the first, which keeps k inside the arrays.
    const size_t k = size_t(tagIndex) % OscTranslatorSlots;
    value = Scale(value, r.targetmin[k], r.targetmax[k], r.sourcemin[k], r.sourcemax[k]);
}

} // namespace

TuOscTranslator::TuOscTranslator() {
    Clear();
}

void TuOscTranslator::Clear() {
    // Stores a new empty set instead of emptying the old one, which a reader may still hold. The
    // constructor relies on this too, as readers dereference the pointer unchecked.
    FRules.store(std::make_shared<const TuOscTranslatorRules>());
}

int32_t TuOscTranslator::TranslatorRecSize() const {
    return int32_t(FRules.load()->size());
}

void TuOscTranslator::LoadTranslatorFile(const std::string& AFileName) {
    // Done first, so a missing or unreadable file leaves no rules instead of the previous ones.
    Clear();
    if (uFileExists(AFileName)) {
        std::unique_ptr<TuMemIniFile> ini = TuMemIniFile::LoadForRead(AFileName, "LoadTranslatorFile");
        if (ini) ParseTranslatorFile(*ini);
        return;
    }
    // An empty name, or one that is just two quote marks, counts as no file chosen and raises no
    // error.
    if (!AFileName.empty() && AFileName != "\"\"")
        TraceError(Translate("error_OSC_translator_file_not_found") + "/n" + AFileName, true);
}

void TuOscTranslator::ParseTranslatorFile(TuMemIniFile& AIni) {
    TStringList sections;
    AIni.ReadSections(sections);
    std::stable_sort(sections.begin(), sections.end(), [](const std::string& a, const std::string& b) {
        return LowerCaseASCII(a) < LowerCaseASCII(b);
    });
    auto rules = std::make_shared<TuOscTranslatorRules>();
    for (const std::string& s : sections) {
        TuOscTranslatorRec r;
        // Only the pattern is cut; the ini reads below need the full section name s.
        r.sourcemsg = Cut(s);
        SplitAtStar(r.sourcemsg, r.sourcestartmsg, r.sourceendmsg);
        struct TRange {
            const char* key;
            float def;
            std::array<float, OscTranslatorSlots>& slots;
        };
        const TRange ranges[] = {{"min-source", 0, r.sourcemin},
                                 {"max-source", 1, r.sourcemax},
                                 {"min-target", 0, r.targetmin},
                                 {"max-target", 1, r.targetmax}};
        for (const TRange& g : ranges) {
            float previous = g.def;
            for (int32_t n = 0; n < OscTranslatorSlots; ++n) {
                // Each slot takes its numbered key, else the plain key, else the slot before. With
                // only "max-source2" = 5, the first slot keeps 1 and the later ones get 5; adding
                // "max-source" = 10 makes every slot but the second 10.
                const std::string numbered = g.key + std::to_string(n + 1);
                if (AIni.ValueExists(s, numbered))
                    previous = AIni.ReadData(s, numbered, previous);
                else if (AIni.ValueExists(s, g.key))
                    previous = AIni.ReadData(s, g.key, previous);
                g.slots[size_t(n)] = previous;
            }
        }
        const std::string mode = LowerCaseASCII(Trimmed(AIni.ReadString(s, "mode", "")));
        if (mode == "in") r.modeout = false;
        if (mode == "out") r.modein = false;
        for (size_t k = 0; k < OscTranslatorSlots; ++k)
            if (r.sourcemin[k] != r.targetmin[k] || r.sourcemax[k] != r.targetmax[k]) r.needConversion = true;
        // A missing target leaves both halves empty, so outgoing matching accepts any address and
        // incoming rewriting keeps just the middle.
        r.targetmsg = Cut(Trimmed(AIni.ReadString(s, "target", "")));
        SplitAtStar(r.targetmsg, r.targetstartmsg, r.targetendmsg);
        rules->push_back(std::move(r));
    }
    // Published in one step once complete, so a concurrent reader sees the empty set or the full
    // one, never a partial list.
    FRules.store(std::move(rules));
}

void TuOscTranslator::ChangeScaleIn(const TuOscTranslatorRec& rule, float& value, int32_t tagIndex) {
    const size_t k = size_t(tagIndex) % OscTranslatorSlots;
    value = Scale(value, rule.sourcemin[k], rule.sourcemax[k], rule.targetmin[k], rule.targetmax[k]);
}

void TuOscTranslator::TranslateInMessage(TTarvoOscMessage& Amessage) const {
    // Holding the pointer keeps these rules alive if a load replaces the set meanwhile.
    const std::shared_ptr<const TuOscTranslatorRules> rules = FRules.load();
    for (const TuOscTranslatorRec& r : *rules) {
        if (!r.modein || !StartsAndEnds(Amessage.address, r.sourcestartmsg, r.sourceendmsg)) continue;
        Amessage.address = Rewrite(Amessage.address, r.sourcestartmsg.size(), r.sourceendmsg.size(),
                                   r.targetstartmsg, r.targetendmsg);
        if (!r.needConversion) return;
        // The numeric arguments are also kept in order in values.
        size_t numeric = 0;
        for (size_t i = 0; i < Amessage.args.size(); ++i) {
            TOscArg& a = Amessage.args[i];
            const bool number = std::string_view("fidhTF").find(a.tag) != std::string_view::npos;
            if ((a.tag == 'f' || a.tag == 'i') && !a.values.empty()) {
                // The slot follows the position among all arguments, while numeric counts only
                // number tags. For a string then a float, the float uses slot index 1 but is
                // mirrored in values[0].
                ChangeScaleIn(r, a.values[0], int32_t(i));
                if (numeric < Amessage.values.size()) Amessage.values[numeric] = a.values[0];
            }
            // Unscaled number tags count too, or later values would land in the wrong place.
            numeric += number;
        }
        return;
    }
}

// The index belongs to the set loaded here; ChangeScaleOut loads again, so it fits only while no
// reload comes between.
int32_t TuOscTranslator::TranslateOutMessageAndGetRecIndex(std::string& AAddress) const {
    return OutRule(*FRules.load(), AAddress);
}

void TuOscTranslator::ChangeScaleOut(float& value, int32_t recIndex, int32_t tagIndex) const {
    ScaleOut(*FRules.load(), value, recIndex, tagIndex);
}

// One rule set for the address and the values.
void TuOscTranslator::TranslateOutMessage(std::string& AAddress, std::vector<float>& Values) const {
    const std::shared_ptr<const TuOscTranslatorRules> rules = FRules.load();
    const int32_t rec = OutRule(*rules, AAddress);
    // Every value uses the first slot's ranges, whatever its position.
    for (float& v : Values)
        ScaleOut(*rules, v, rec, 0);
}

namespace {
std::atomic<const TuOscTranslator*> gOutTranslator{nullptr};
} // namespace

const TuOscTranslator* OscOutTranslator() {
    return gOutTranslator.load(std::memory_order_acquire);
}

void SetOscOutTranslator(const TuOscTranslator* ATranslator) {
    // Release pairs with the acquire in OscOutTranslator, so a reader sees the translator as set
    // up before this call. The pointer is not owned.
    gOutTranslator.store(ATranslator, std::memory_order_release);
}

void ReleaseOscOutTranslator(const TuOscTranslator* ATranslator) {
    // Clears the pointer only if it is still this translator; one registered since stays in place.
    gOutTranslator.compare_exchange_strong(ATranslator, nullptr);
}

} // namespace tarvo
