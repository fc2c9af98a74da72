/*
 * Finds the JSON header in a shader's text and turns its inputs into a list of inlets plus
 * matching GLSL uniform lines. FindISFHeader collects the text, and ParseISF checks its size and
 * nesting, parses it and walks INPUTS in order. For each input the type and the name are checked
 * before ReadValues fills in defaults and ranges. Problems are gathered in the result instead of
 * being thrown, so one bad input usually costs only itself. The uniform lines are built last, from
 * the finished list of inlets.
 */
#include "modules/video/uISFHeader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"

namespace tarvo {

namespace {

using json = nlohmann::json;

// One text serves three causes: a header that is too long, nested too deep or not valid JSON.
const char* const SyntaxError = "Invalid Syntax in ISF Json definitions";

bool EndsWith(const std::string& S, const char* E) {
    // The length is tested first, because S.size() - n would wrap around for a text shorter than
    // the ending.
    const size_t n = std::char_traits<char>::length(E);
    return S.size() >= n && S.compare(S.size() - n, n, E) == 0;
}

// Deeper nesting than any header needs is refused before the reader sees it.
bool NestingWithin(const std::string& S, int32_t AMax) {
    // Brackets inside strings do not count: {"a":"[["} has depth 1. The escape flag keeps a \"
    // from ending the string early.
    int32_t depth = 0;
    bool inString = false, escaped = false;
    for (const char c : S) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 32, the 32nd open bracket passes and the 33rd is refused.
            if (++depth > AMax) return false;
        } else if (c == ']' || c == '}') {
            // Pairs are not matched here, and a stray closer may take the depth below zero; the
            // JSON parser rejects such text later.
            --depth;
        }
    }
    return true;
}

// A value's text: numbers and strings as written, true and false as words.
std::string ValueText(const json& V) {
    // Taken directly, because dump() would put quotes around a string.
    if (V.is_string()) return V.get<std::string>();
    if (V.is_boolean()) return V.get<bool>() ? "true" : "false";
    return V.dump();
}

// Going through the text lets 0.5 and "0.5" give the same number.
double Number(const json& V) {
    return StrToFloatSafe(ValueText(V));
}

uint8_t ColorByte(const json& V) {
    const double v = std::nearbyint(Number(V) * 255.0);
    // NaN is the one value unequal to itself. It must be caught before the cast, since clamp lets
    // it through and converting it to an integer is undefined.
    if (!(v == v)) return 0;
    // Out-of-range parts saturate: 1.2 becomes 306 and then 255, and -0.1 becomes 0.
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// The pointer leads into O, so it is valid only as long as the parsed document lives.
const json* Member(const json& O, const char* AKey) {
    const auto it = O.find(AKey);
    return it == O.end() ? nullptr : &*it;
}

// The values of one input into C (and C2 for a point); throws when one cannot be read.
void ReadValues(const json& In, const std::string& AType, TISFControl& C, TISFControl* C2) {
    // The at() calls below throw when an array is too short, which is how a malformed value
    // reaches the catch in ParseISF.
    const json* def = Member(In, "DEFAULT");
    if (AType == "float") {
        if (def) C.HasDefault = true, C.Default = Number(*def);
        if (const json* v = Member(In, "MIN")) C.HasMin = true, C.Min = Number(*v);
        if (const json* v = Member(In, "MAX")) C.HasMax = true, C.Max = Number(*v);
    } else if (AType == "bool") {
        if (def) {
            // Accepts both the JSON words and strings such as "True"; other text is read as a
            // number.
            const std::string t = LowerCaseASCII(ValueText(*def));
            C.HasDefault = true;
            C.Default = t == "true" ? 1.0 : t == "false" ? 0.0 : StrToFloatSafe(t);
        }
    } else if (AType == "event") {
        // An event starts at 0 whatever its DEFAULT says.
        C.HasDefault = true;
        C.Default = 0;
    } else if (AType == "color") {
        if (def && def->is_array()) {
            // All four parts are read before anything is stored, so a colour of three parts throws
            // and leaves C without a default.
            const uint8_t r = ColorByte(def->at(0)), g = ColorByte(def->at(1)), b = ColorByte(def->at(2)),
                          a = ColorByte(def->at(3));
            // Red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF8000.
            C.Color = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            C.HasDefault = true;
        }
    } else if (AType == "long") {
        const json* values = Member(In, "VALUES");
        const json* labels = Member(In, "LABELS");
        if (values && labels && values->is_array() && labels->is_array()) {
            // Surplus labels or values are dropped. LABELS ["A","B"] with VALUES [0,1,2] gives
            // "A=0,B=1,", including the final comma.
            const size_t n = std::min(values->size(), labels->size());
            for (size_t k = 0; k < n; ++k)
                C.Items += ValueText((*labels)[k]) + "=" + ValueText((*values)[k]) + ",";
        }
        if (def) C.HasDefault = true, C.DefaultIndex = StrToIntFast(ValueText(*def));
    } else if (AType == "point2d" && C2) {
        if (def && def->is_array()) {
            C.HasDefault = true, C.Default = Number(def->at(0));
            C2->HasDefault = true, C2->Default = Number(def->at(1));
        }
        const json* mn = Member(In, "MIN");
        const json* mx = Member(In, "MAX");
        // Unlike a float, where MIN and MAX count separately, a point takes its range only when
        // both are arrays.
        if (mn && mx && mn->is_array() && mx->is_array()) {
            C.HasMin = C.HasMax = true;
            C.Min = Number(mn->at(0)), C.Max = Number(mx->at(0));
            C2->HasMin = C2->HasMax = true;
            C2->Min = Number(mn->at(1)), C2->Max = Number(mx->at(1));
        }
    }
}

// The match is exact, so the caller passes the type in lower case. K is written only when the type
// is found.
bool KnownType(const std::string& T, TISFKind& K) {
    static const struct {
        const char* Name;
        TISFKind Kind;
    } types[] = {{"float", isfFloat},     {"bool", isfBool},   {"event", isfEvent},
                 {"color", isfColor},     {"long", isfLong},   {"image", isfImage},
                 {"point2d", isfPoint2D}, {"audio", isfAudio}, {"audiofft", isfAudio}};
    for (const auto& t : types)
        if (T == t.Name) {
            K = t.Kind;
            return true;
        }
    return false;
}

std::string Declaration(const TISFControl& C) {
    // The GLSL type of each kind, in kind order.
    static const char* const types[] = {"float", "bool",      "bool", "vec4",
                                        "int",   "sampler2D", "vec2", "sampler2D"};
    // A point's "-Y" inlet shares the uniform its "-X" inlet declares.
    if (C.Kind == isfPoint2D && !EndsWith(C.Caption, "-X")) return {};
    // A point named pos gives "uniform vec2 pos;" once, although it has two inlets. The kind is
    // the index, so the table must follow the order of TISFKind.
    return std::string("uniform ") + types[C.Kind] + " " + C.Uniform + ";\n";
}

} // namespace

bool IsISFUniformName(const std::string& N) {
    if (N.empty() || N.size() > 256 || N.compare(0, 3, "gl_") == 0) return false;
    // The cast is needed because isalpha is undefined for negative char values.
    if (!(std::isalpha(static_cast<unsigned char>(N[0])) || N[0] == '_')) return false;
    return std::all_of(N.begin(), N.end(), [](char c) {
        // Plain ASCII ranges keep the result independent of the locale.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

TISFHeaderText FindISFHeader(const std::string& AFragment) {
    TISFHeaderText r;
    const std::vector<std::string> lines = SplitLines(AFragment);
    // The last index to search, at most 20; a text without lines gives -1 and the loop does not
    // run.
    const int32_t n = std::min<int32_t>(int32_t(lines.size()) - 1, 20);
    for (int32_t i = 0; i <= n; ++i) {
        const std::string t = TrimControls(lines[size_t(i)]);
        if (t.compare(0, 2, "/*") != 0) continue;
        const std::string rest = TrimControls(t.substr(2));
        // A comment closed on its own line: a header when it holds an object ("/*{ ... }*/"),
        // else an ordinary comment that leaves the collection as it is.
        if (const size_t close = rest.rfind("*/"); close != std::string::npos) {
            const std::string inner = TrimControls(rest.substr(0, close));
            // The search goes on after a hit, so a later one-line header replaces an earlier one.
            if (inner.compare(0, 1, "{") == 0) {
                r.Json = inner;
                r.CloseLine = i;
                r.Found = true;
            }
            continue;
        }
        // The object may start on the opening line; other text there is dropped.
        if (rest.compare(0, 1, "{") == 0)
            r.Json = rest;
        else if (t != "/*")
            r.Json = "{";
        // Only the opening is bound to the first 21 lines; the closing line may lie further down.
        for (size_t j = size_t(i) + 1; j < lines.size(); ++j) {
            const std::string tj = TrimControls(lines[j]);
            if (EndsWith(tj, "*/")) {
                r.Json += ReplaceAllText(tj, "*/", "");
                r.CloseLine = int32_t(j);
                r.Found = true;
                break;
            }
            // Lines are joined without a separator, which JSON allows between its tokens.
            r.Json += tj;
            // Past the limit the text is refused anyway: stop collecting.
            if (r.Json.size() > ISFMaxHeaderBytes) break;
        }
    }
    return r;
}

TISFParse ParseISF(const std::string& AJson) {
    TISFParse r;
    // Sets Log as well, so Log holds the latest message sent through here, while errors pushed
    // directly reach only Errors.
    auto fail = [&r](const std::string& AMessage) {
        r.Errors.push_back(AMessage);
        r.Log = AMessage;
    };
    if (AJson.size() > ISFMaxHeaderBytes || !NestingWithin(AJson, ISFMaxDepth)) {
        fail(SyntaxError);
        return r;
    }
    // With exceptions turned off, bad text comes back as a discarded value.
    const json doc = json::parse(AJson, nullptr, false);
    if (doc.is_discarded()) {
        fail(SyntaxError);
        return r;
    }
    // Valid JSON that is not an object gives an empty result without an error.
    if (!doc.is_object()) return r;
    for (const char* key : {"PASSES", "PERSISTENT_BUFFERS", "IMPORTED"})
        if (doc.contains(key)) r.Warnings.push_back(std::string("ISF key not handled : ") + key);
    const json* inputs = Member(doc, "INPUTS");
    if (!inputs || !inputs->is_array()) return r;

    for (const json& in : *inputs) {
        if (!in.is_object()) {
            // The parse ends here; the inlets made so far stay, without declarations.
            r.Errors.push_back("TpgVideo_OpenGL_Shader.ParseISF : an element of INPUTS is no object");
            return r;
        }
        const json* typ = Member(in, "TYPE");
        const std::string type = typ ? LowerCaseASCII(ValueText(*typ)) : std::string();
        TISFKind kind;
        if (!KnownType(type, kind)) {
            r.Errors.push_back("ISF not handeled by Tarvo : " + type);
            continue;
        }
        const json* nam = Member(in, "NAME");
        const std::string name = nam ? ValueText(*nam) : std::string();
        // Both inlets of a point are counted up front, so it is never made with only its "-X"
        // half. With 224 of 225 inlets used, a point is skipped but a later float still fits.
        const int32_t want = kind == isfPoint2D ? 2 : 1;
        if (!IsISFUniformName(name)) {
            fail("Invalid Json value in : " + type);
            continue;
        }
        if (int32_t(r.Controls.size()) + want > ISFMaxControls) {
            fail("ISF inputs beyond " + std::to_string(ISFMaxControls) + " inlets : " + type);
            continue;
        }
        TISFControl c;
        c.Kind = kind;
        c.Uniform = name;
        c.Caption = kind == isfPoint2D ? name + "-X" : name;
        // Copied before the values are read, so both halves share kind and uniform but get their
        // own default and range.
        TISFControl c2 = c;
        c2.Caption = name + "-Y";
        try {
            ReadValues(in, type, c, kind == isfPoint2D ? &c2 : nullptr);
        } catch (const std::exception&) {
            // The inlet is still added below, with whatever was read before the failure, so its
            // uniform gets declared too.
            fail("Invalid Json value in : " + type);
        }
        r.Controls.push_back(c);
        if (kind == isfPoint2D) r.Controls.push_back(c2);
    }
    // Reached only when the loop has run to its end, which is why an early return leaves
    // Declarations empty.
    for (const TISFControl& c : r.Controls)
        r.Declarations += Declaration(c);
    return r;
}

} // namespace tarvo
