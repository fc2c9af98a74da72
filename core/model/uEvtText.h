#pragma once
// Text forms of events by flow type and the exchange of event values with
// variants (the tagged values that controls and the object dictionary pass).
// TEVT::ToText and its list formatters are declared with the event record.
#include <cstdint>
#include <string>
#include <variant>

#include "core/base/uBasicUtils.h"
#include "core/model/uEVT.h"

namespace tarvo {

// A tagged value: empty, integer, unsigned 32-bit integer, floating point or text.
class TVariant {
  public:
    enum TKind : int32_t { vkEmpty, vkInteger, vkCardinal, vkFloat, vkText };

    TVariant() = default;
    static TVariant Integer(int64_t v) { return TVariant(Storage(std::in_place_index<1>, v)); }
    static TVariant Cardinal(uint32_t v) { return TVariant(Storage(std::in_place_index<2>, v)); }
    static TVariant Float(double v) { return TVariant(Storage(std::in_place_index<3>, v)); }
    static TVariant Text(std::string v) { return TVariant(Storage(std::in_place_index<4>, std::move(v))); }

    TKind Kind() const { return static_cast<TKind>(FValue.index()); }
    bool IsEmpty() const { return Kind() == vkEmpty; }

    // The usual conversions; false when the value has no such form (a text
    // that is not a number). Numbers in text use "." (or ",") as separator;
    // integers also accept "$" or "0x" hexadecimal.
    bool AsFloat(double& out) const;
    bool AsInteger(int32_t& out) const;   // floats round half to even
    bool AsCardinal(uint32_t& out) const; // low 32 bits of the integer value
    std::string AsText() const;

    // Direct reads for the kind it holds.
    int64_t IntegerValue() const { return std::get<1>(FValue); }
    uint32_t CardinalValue() const { return std::get<2>(FValue); }
    double FloatValue() const { return std::get<3>(FValue); }
    const std::string& TextValue() const { return std::get<4>(FValue); }

  private:
    using Storage = std::variant<std::monostate, int64_t, uint32_t, double, std::string>;
    explicit TVariant(Storage s) : FValue(std::move(s)) {}
    Storage FValue;
};

// Stores a variant into an event according to its flow type. Returns false
// when the variant has no form of the kind the type needs; the event is then
// set to one cell (numbers) or left unchanged (text and raw bits).
bool VariantToEVT(TEVT& event, const TVariant& value);
// The event's value as a variant according to its flow type.
TVariant EVTToVariant(const TEVT& event);

// (The general number form of event texts: FloatToStrGeneral, core/base/uBasicUtils.h.)

// Frame rate of the master synchro until the synchro panel gives its own.
inline constexpr double DefaultMasterFrameRate = 25.0;
// "-" for a negative time, then hours (modulo 24), minutes, seconds and frames
// (the fraction of the second times FrameRate, rounded), each at least two
// digits, joined by ":".
std::string MsToSignedTimeString(double Ms, double FrameRate = DefaultMasterFrameRate);

// The signed time text of a TIMECODE event. MsToSignedTimeString at the default
// frame rate until the synchro unit installs a formatter with the master's rate
// (nullptr restores the default).
using TSignedTimeFormatter = std::string (*)(double ms);
void SetSignedTimeFormatter(TSignedTimeFormatter formatter);

// A signed timecode "hh:mm:ss:ff" in milliseconds, the reverse of
// MsToSignedTimeString: the sign from a leading "-", hours limited to 24,
// minutes and seconds to 0..60, frames to 0..AFrameRate (a rate of 0 or below
// reads as the default); fields that are no number read 0; a text without ":"
// gives 0.
double TimecodeTextToMs(const std::string& AText, double AFrameRate);
// A timecode typed into or received by a control, in ms: at the default frame
// rate until the synchro unit installs a reader with the master's rate
// (nullptr restores the default).
using TTimecodeTextReader = double (*)(const std::string& text);
void SetTimecodeTextReader(TTimecodeTextReader reader);
double ReadTimecodeText(const std::string& AText);

} // namespace tarvo
