#pragma once
// The OSC translator: rules read from a translator file rewrite OSC addresses
// ("/track*/volume" to "/ch*/fader": the part matched by "*" carries over) and
// rescale numeric arguments slot by slot (argument i uses slot i mod 8), for
// incoming messages source to target and for outgoing ones target to source.
// Rules are tried in the order of their section names, sorted without regard
// to letter case; only the first matching rule applies.
//
// Threads: loading (main thread) publishes a new rule set as a whole; the
// translations (listener threads, module processing) each work on the set
// they took, so a reload never changes rules under a running translation.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/uAtomicShared.h"
#include "core/model/uOscPackets.h"

namespace tarvo {

class TuMemIniFile;

inline constexpr int32_t OscTranslatorSlots = 8;
inline constexpr size_t OscTranslatorMaxText = 255;

struct TuOscTranslatorRec {
    std::string sourcemsg, sourcestartmsg, sourceendmsg, targetmsg, targetstartmsg, targetendmsg;
    std::array<float, OscTranslatorSlots> sourcemin{}, sourcemax{}, targetmin{}, targetmax{};
    bool modein = true;
    bool modeout = true;
    bool needConversion = false; // some slot's source range differs from its target range
};

using TuOscTranslatorRules = std::vector<TuOscTranslatorRec>;

class TuOscTranslator {
  public:
    TuOscTranslator();
    // No rules: messages pass unchanged.
    void Clear();
    // Replaces the rules by those of the file; a missing file (other than an
    // empty name or "\"\"") is traced and leaves no rules.
    void LoadTranslatorFile(const std::string& AFileName);
    // Replaces the rules by those of an ini already read.
    void ParseTranslatorFile(TuMemIniFile& AIni);
    int32_t TranslatorRecSize() const;
    std::shared_ptr<const TuOscTranslatorRules> Rules() const { return FRules.load(); }

    // The first matching incoming rule on the address and the f and i arguments.
    void TranslateInMessage(TTarvoOscMessage& Amessage) const;
    // The first matching outgoing rule on the address (cut to 255 characters);
    // the rule's index, or -1.
    int32_t TranslateOutMessageAndGetRecIndex(std::string& AAddress) const;
    // One outgoing value by rule recIndex and slot tagIndex mod 8; nothing for
    // a negative or unknown index or a rule that needs no conversion.
    void ChangeScaleOut(float& value, int32_t recIndex, int32_t tagIndex) const;
    // The address, then every value by the first slot of the rule.
    void TranslateOutMessage(std::string& AAddress, std::vector<float>& Values) const;
    static void ChangeScaleIn(const TuOscTranslatorRec& rule, float& value, int32_t tagIndex);

  private:
    TAtomicShared<const TuOscTranslatorRules> FRules;
};

// The main form's outgoing translator, for the modules that build their OSC
// packets themselves (any thread); null while there is none. Set and cleared
// by the network manager that owns it.
const TuOscTranslator* OscOutTranslator();
void SetOscOutTranslator(const TuOscTranslator* ATranslator);
// Clears it only while it is ATranslator.
void ReleaseOscOutTranslator(const TuOscTranslator* ATranslator);

} // namespace tarvo
