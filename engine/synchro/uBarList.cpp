#include "engine/synchro/uBarList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "core/base/uBasicUtils.h"
#include "core/base/uMaths.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// The items of a comma list: only commas separate; double quotes group (and
// are dropped); each item trimmed of control characters and blanks.
std::vector<std::string> CommaItems(const std::string& S) {
    std::vector<std::string> items;
    std::string cur;
    bool quoted = false;
    auto flush = [&] {
        size_t b = 0, e = cur.size();
        while (b < e && static_cast<unsigned char>(cur[b]) < 33)
            ++b;
        while (e > b && static_cast<unsigned char>(cur[e - 1]) < 33)
            --e;
        if (e > b) items.push_back(cur.substr(b, e - b));
        cur.clear();
    };
    for (char c : S) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            flush();
        else
            cur += c;
    }
    flush();
    return items;
}

TBarRec CompileBar(const std::string& AItem) {
    std::string num = AItem, den, tempo;
    bool hasTempo = false;
    if (const size_t slash = AItem.find('/'); slash != std::string::npos) {
        num = AItem.substr(0, slash);
        const std::string rest = AItem.substr(slash + 1);
        const size_t eq = rest.find('=');
        den = rest.substr(0, eq);
        if (eq != std::string::npos) {
            tempo = rest.substr(eq + 1);
            hasTempo = true;
        }
    }
    float n = static_cast<float>(StrToFloatSafe(num));
    float d = static_cast<float>(StrToFloatSafe(den));
    float t = hasTempo ? static_cast<float>(StrToFloatSafe(tempo)) : 0.0f;
    if (!std::isfinite(n) || n <= 0) n = 1;
    // A negative denominator would give a bar of negative length, which the
    // clock would leave at once in every block: it reads as a missing one.
    if (!std::isfinite(d) || d <= 0) d = 4;
    if (!std::isfinite(t) || t < 0) t = 0;
    // A length no float can hold (a huge numerator over a tiny denominator) reads as one 4/4 bar.
    if (!std::isfinite(n / (d / 4.0f)) || d / 4.0f <= 0) {
        n = 4;
        d = 4;
    }
    TBarRec r;
    r.numerator = n;
    r.denominator = d / 4.0f;
    r.tempo = t;
    r.DurPPQPos = static_cast<double>(n / r.denominator);
    return r;
}

TBarList Compiled(const std::string& S) {
    TBarList l;
    CompileBarList(S, DefaultBarList, l);
    return l;
}

} // namespace

void CompileBarList(const std::string& S, const std::string& AFallback, TBarList& ABarList) {
    ABarList.clear();
    try {
        bool blank = true;
        for (char c : S)
            if (static_cast<unsigned char>(c) >= 33) blank = false;
        for (const std::string& item : CommaItems(blank ? AFallback : S))
            ABarList.push_back(CompileBar(item));
    } catch (const std::exception&) {
        TraceError(Translate("error_invalid_bar_list"), true);
    }
    if (ABarList.empty()) {
        ABarList.push_back(CompileBar("4/4"));
        ABarList.push_back(CompileBar("4/4"));
    }
}

float CycleLengthPPQ(const TBarList& ABarList) {
    float sum = 0;
    for (const TBarRec& b : ABarList)
        sum += static_cast<float>(b.DurPPQPos);
    return sum;
}

double TempoToDelayms(float ATempo) {
    const float t = ATempo <= 0 || std::isnan(ATempo) ? 1e-7f : ATempo;
    return static_cast<double>(15000.0f / t);
}

int32_t GetNbTicksCycle(const std::string& ABarList) {
    // Bar lists come from other computers too: every step stays within 32 bits,
    // so no sum of huge bars can overflow.
    int64_t sum = 0;
    for (const TBarRec& b : Compiled(ABarList)) {
        const int64_t ticks = std::clamp<int64_t>(
            RoundClamped(static_cast<double>(b.numerator * 16.0f / b.denominator)), INT32_MIN, INT32_MAX);
        sum = std::clamp<int64_t>(sum + ticks, INT32_MIN, INT32_MAX);
    }
    return sum == 0 ? 16 : static_cast<int32_t>(sum);
}

int32_t GetNbBarsCycle(const std::string& ABarList) {
    const TBarList l = Compiled(ABarList);
    if (l.size() <= 1) return 2;
    const int64_t n = RoundClamped(l[0].numerator);
    return n == 0 ? 2 : static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

TSynchroInfo GetSyncInfo(const std::string& ABarList, float ATempo) {
    const TBarList l = Compiled(ABarList);
    const double q = TempoToDelayms(ATempo) * 4;
    const double sum = CycleLengthPPQ(l);
    TSynchroInfo r;
    r.nbbars = static_cast<int32_t>(l.size());
    r.bardurationMs = l[0].DurPPQPos * q;
    r.cycledurationMs = sum * q;
    r.BeatDurationMs = r.bardurationMs / l[0].DurPPQPos;
    r.bardurationPPQ = l[0].DurPPQPos;
    r.cycledurationPPQ = sum;
    return r;
}

std::string TempoToText(float ATempo) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, ATempo);
    return std::string(buf, res.ptr);
}

float TextToTempo(const std::string& AText) {
    return static_cast<float>(StrToFloatSafe(AText));
}

} // namespace tarvo
