/*
 * Reads the text a remote page sends into a checked command, and hides the identifier in what is
 * traced or sent back. Both functions that take page text go through one parser, which gives null
 * for anything but a JSON object of permitted size, so one null test covers every bad form. Only
 * the gate keeps state between calls: its count of wrong identifiers and the time until which it
 * stays shut.
 */
#include "app/mainform/uRemoteCommand.h"

#include <algorithm>

#include <limits>

#include <nlohmann/json.hpp>

#include "core/base/uBasicUtils.h"

namespace tarvo {

namespace {

// Equality that takes as long whatever the first differing character.
bool SameText(std::string_view A, std::string_view B) {
    // Unequal lengths set a bit that the later ORs cannot clear, so a common prefix never counts
    // as equality.
    unsigned char diff = A.size() == B.size() ? 0 : 1;
    const size_t n = A.size() < B.size() ? A.size() : B.size();
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(A[i] ^ B[i]);
    return diff == 0;
}

nlohmann::ordered_json ParseObject(std::string_view AText) {
    // The length is tested before parsing, so an oversized text costs no parse. The parser is told
    // not to throw: bad JSON gives a discarded value, which is not an object and so ends as null
    // too.
    if (AText.size() > RemoteCommandMaxBytes) return nullptr;
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(AText, nullptr, false);
    return j.is_object() ? j : nullptr;
}

bool SectionOf(const nlohmann::ordered_json& AValue, int32_t& ASection) {
    int64_t v = 0;
    if (AValue.is_number_integer()) {
        // An unsigned number above the 64-bit signed range is clamped, not converted:
        // 18446744073709551615 would otherwise turn into -1 and pass the 32-bit test below.
        v = AValue.is_number_unsigned() &&
                    AValue.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
                ? std::numeric_limits<int64_t>::max()
                : AValue.get<int64_t>();
    } else if (AValue.is_string()) {
        const std::string& s = AValue.get_ref<const std::string&>();
        if (!IsIntegerText(s) || !TextToInt64(s, v)) return false;
    } else {
        return false;
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    ASection = int32_t(v);
    return true;
}

} // namespace

void TWrongIdGate::Wrong(TClock::time_point ANow) {
    constexpr int32_t Free = 5;
    if (++FWrong <= Free) return;
    // The sixth wrong identifier in a row gives 0 doublings and 1 second, the seventh 2 seconds,
    // the fourteenth 256; the fifteenth would give 512 and is cut to 300. The cap on doublings
    // also keeps the shift within an int however long the row gets.
    const int32_t doublings = std::min(FWrong - Free - 1, 9); // 2^9 s beyond five minutes
    FUntil =
        ANow + std::min<std::chrono::seconds>(std::chrono::seconds(1 << doublings), std::chrono::minutes(5));
}

TRemoteCommand ParseRemoteCommand(std::string_view AText, std::string_view AId) {
    TRemoteCommand c;
    if (AId.empty()) return c;
    const nlohmann::ordered_json j = ParseObject(AText);
    if (j.is_null()) return c;
    const auto id = j.find("id");
    if (id == j.end() || !id->is_string() || !SameText(id->get_ref<const std::string&>(), AId)) return c;
    // From here the command stands. A section that cannot be read only leaves HasSection false,
    // and "onoff" still counts.
    c.Accepted = true;
    if (const auto s = j.find("section"); s != j.end()) c.HasSection = SectionOf(*s, c.Section);
    c.OnOff = j.contains("onoff");
    return c;
}

std::string RemoteCommandForTrace(std::string_view AText) {
    nlohmann::ordered_json j = ParseObject(AText);
    if (j.is_null()) return "(" + std::to_string(AText.size()) + " bytes, not a JSON object)";
    if (j.contains("id")) j["id"] = "***";
    // Invalid UTF-8 is replaced in the output; the default handler would throw on it.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string RemoteStatusForClient(const std::string& AStatus) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(AStatus, nullptr, false);
    if (j.is_discarded()) return "";
    // The tests come before the indexing because operator[] would add a missing key, or throw on a
    // value that is not an object.
    if (j.is_object() && j.contains("info") && j["info"].is_object() && j["info"].contains("remoteid"))
        j["info"]["remoteid"] = "";
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tarvo
