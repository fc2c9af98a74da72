/*
 * Parses formula text into a tree of operators and values and evaluates it for one result or a
 * whole block of floats. ParseTerm checks the brackets, then ParseSub splits the text at its
 * loosest operator and recurses. CalcTree walks the tree; CompileBlockPlan flattens it into steps
 * that CalcBlockPlan runs in chunks, or through the arithmetic kernel where one could be compiled.
 * When a block pass fails at an element, CalcTree takes over there and raises the error with its
 * position. Trees point into the operator and constant lists and plans point into trees, so each
 * must outlive its users.
 */
#include "modules/utility/mathparser/uMathParser.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "core/base/uBasicUtils.h"
#include "core/base/uBlockLoops.h"
#include "modules/utility/mathparser/uMathKernel.h"

namespace tarvo {

namespace {

constexpr float kPi = 3.14159265358979f;

// Changes A to Z only, whatever the locale. Names are stored through it by AddOperatorEx and
// AddConstant and looked up through it by FindOperator and FindConstant, which makes them
// independent of case.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// Everything but digits, blanks, points, commas and brackets counts, so + and * are name
// characters just like letters. Neighbouring names without a blank therefore form one run, as
// "*sin" does in "2*sin 1", and PrevToken has to cut it.
bool IsNameChar(char c) {
    return !((c >= '0' && c <= '9') || c == ' ' || c == '.' || c == ',' || c == '(' || c == ')');
}

// Pascal's Trim: characters at or below the blank go on both sides.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    // The cast matters where char is signed: bytes above 127 would be negative there and be
    // trimmed as if they were blanks.
    while (a < b && uint8_t(s[a]) <= ' ')
        ++a;
    while (b > a && uint8_t(s[b - 1]) <= ' ')
        --b;
    return s.substr(a, b - a);
}

// Takes digits and at most one decimal separator, with no sign or exponent; a minus in a formula
// is an operator instead. The separator is rewritten as a point, the one std::from_chars reads,
// and a bare end is filled up: with a comma as separator, ",5" is read as "0.5" and "5," as "5.0".
bool ToNumber(const std::string& s, float& out) {
    const char sep = FormatDecimalSeparator();
    std::string n;
    bool digit = false, point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            n += c;
            digit = true;
        } else if (c == sep && !point) {
            n += '.';
            point = true;
        } else {
            return false;
        }
    }
    if (!digit) return false;
    if (n.front() == '.') n.insert(n.begin(), '0');
    if (n.back() == '.') n += '0';
    double d = 0;
    const auto r = std::from_chars(n.data(), n.data() + n.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the double range: an underflow when no digit before the point is non-zero.
        const bool tiny = n.find_first_not_of("0") == n.find('.');
        // std::from_chars leaves d untouched when the value is out of range, so the result is
        // chosen here. In a text like "0.000...1" the first character other than 0 is the point
        // itself, which means a tiny value; any other text was too large.
        d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc() || r.ptr != n.data() + n.size()) {
        return false;
    }
    out = float(d);
    return true;
}

// The operand tests: A right written, B both written, C either written.
enum TTest { tA, tB, tC, tNone };

// Returns true after storing the error, so an operator function can give up with any value:
// CalcTree looks at Error before it uses the result.
bool Missing(TTest T, TMPArguments Assigned, TMPError& Error, std::string& Desc, const char* Text) {
    const bool miss = T == tA   ? !(Assigned & mpaSetRight)
                      : T == tB ? (Assigned & mpaSetBoth) != mpaSetBoth
                      : T == tC ? (Assigned & mpaSetBoth) == 0
                                : false;
    if (miss) {
        Error = mpeMissingArgument;
        Desc = Text;
    }
    return miss;
}

// The constant true lets an operator chain this behind its range test with && and leave from the
// same if. The bit set in Invalid tells CalcTree which operand's text to mark.
bool Fail(TMPError E, TMPArgument About, const char* Text, TMPError& Error, std::string& Desc,
          TMPArguments& Invalid) {
    Error = E;
    Desc = Text;
    Invalid = TMPArguments(1u << About);
    return true;
}

// What the integer division's raise becomes: mpeCustom at the operator
// (no argument marked) with the run time's message.
float IntegerDivisionByZero(TMPError& Error, std::string& Desc, TMPArguments& Invalid) {
    Error = mpeCustom;
    Desc = "Division by zero";
    Invalid = 0;
    return 0;
}

// Truncation toward zero into the integer type, saturating (NaN gives 0).
template <class I> I Saturate(double v) {
    // Casting NaN or a value out of range to an integer is undefined, so both are settled before
    // the cast. The comparison is >= because the largest int64_t becomes 2^63 as a double, one
    // more than the type holds. For int32_t, 3e9 gives 2147483647.
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (v <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return I(v);
}

// Op over the operands, one value per element or one for all; the loops
// are plain enough to vectorise and compute what the scalar code does.
template <class Op>
__attribute__((always_inline)) inline void Loops(const float* L, int32_t LStride, const float* R,
                                                 int32_t RStride, float* O, int32_t N, Op op) {
    // At least one stride must be non-zero. The last branch reads R[i] for each element, while a
    // single value has just one cell; Apply takes the case of two single values out beforehand.
    if (LStride && RStride) {
        for (int32_t i = 0; i < N; ++i)
            O[i] = op(L[i], R[i]);
    } else if (LStride) {
        const float r = R[0];
        for (int32_t i = 0; i < N; ++i)
            O[i] = op(L[i], r);
    } else {
        const float l = L[0];
        for (int32_t i = 0; i < N; ++i)
            O[i] = op(l, R[i]);
    }
}
// Computes the first N elements. Two single values make a single result, marked by ResultStride 0
// so that later steps read one cell for the whole chunk. The return value is B.N even when N is
// smaller, so BlockDiv returns its own count of good elements.
template <class Op> __attribute__((always_inline)) inline int32_t Apply(TMPBlock& B, int32_t N, Op op) {
    if (!B.LStride && !B.RStride) {
        if (N > 0) B.Out[0] = op(B.L[0], B.R[0]);
        B.ResultStride = 0;
    } else
        Loops(B.L, B.LStride, B.R, B.RStride, B.Out, N, op);
    return B.N;
}

// A block function twice: as built, and eight lanes wide for processors that
// have them. Each lane rounds as the scalar operation does (no contraction
// into fused operations), so both give the same results.
#define MP_BLOCK(NAME, ...)                                                                                  \
    int32_t NAME(TMPBlock& B) __VA_ARGS__ __attribute__((target("avx2"))) int32_t NAME##Avx2(TMPBlock& B)    \
        __VA_ARGS__

// The choice is made once, when an operator is registered, so either build can end up in OpBlock.
// KernelOpOf therefore has to know both.
TMPBlockFunction Widest(TMPBlockFunction Plain, TMPBlockFunction Avx2) {
    return blockloops::HasAvx2() ? Avx2 : Plain;
}

// The tests of Missing without the error text; the two have to agree. A block function that finds
// an operand missing returns 0, the caller then evaluates element 0 with CalcTree, and Missing
// reports the error there.
bool MissingIn(TTest T, TMPArguments Assigned) {
    return T == tA   ? !(Assigned & mpaSetRight)
           : T == tB ? (Assigned & mpaSetBoth) != mpaSetBoth
                     : (Assigned & mpaSetBoth) == 0;
}

// The first element whose divisor is 0, N when none.
int32_t FirstZeroDivisor(const TMPBlock& B) {
    // One divisor shared by all elements fails at element 0 or nowhere. With a divisor per
    // element, the divisors 2, 0, 4 give 1, so element 0 still counts as computed.
    if (!B.RStride) return B.N > 0 && B.R[0] == 0 ? 0 : B.N;
    for (int32_t i = 0; i < B.N; ++i)
        if (B.R[i] == 0) return i;
    return B.N;
}

// These block functions use the same expressions and operand tests as the element functions
// registered beside them, because a block may be finished by either. Add and subtract need the
// right operand only; a missing left one reads as 0.
MP_BLOCK(BlockAdd,
         { return MissingIn(tA, B.Assigned) ? 0 : Apply(B, B.N, [](float l, float r) { return l + r; }); })
MP_BLOCK(BlockSub,
         { return MissingIn(tA, B.Assigned) ? 0 : Apply(B, B.N, [](float l, float r) { return l - r; }); })
MP_BLOCK(BlockMul,
         { return MissingIn(tB, B.Assigned) ? 0 : Apply(B, B.N, [](float l, float r) { return l * r; }); })
MP_BLOCK(BlockDiv, {
    if (MissingIn(tB, B.Assigned)) return 0;
    const int32_t ok = FirstZeroDivisor(B);
    // Multiplying costs a fraction of dividing.
    float inv = 0;
    if (!B.RStride && ok > 0 && mathkernel::ExactReciprocal(B.R[0], inv)) {
        // A shared divisor of 8 gives inv = 0.125, and l * 0.125 is the same float as l / 8. The
        // test ok > 0 also rules out a divisor of 0, for which FirstZeroDivisor returned 0.
        Apply(B, ok, [inv](float l, float) { return l * inv; });
        return ok;
    }
    Apply(B, ok, [](float l, float r) { return l / r; });
    return ok;
})
MP_BLOCK(BlockMax, {
    return MissingIn(tC, B.Assigned) ? 0 : Apply(B, B.N, [](float l, float r) { return l > r ? l : r; });
})
MP_BLOCK(BlockMin, {
    return MissingIn(tC, B.Assigned) ? 0 : Apply(B, B.N, [](float l, float r) { return l < r ? l : r; });
})
#undef MP_BLOCK

#define MP_ARGS                                                                                              \
    float L, float R, TMPArguments A, TMPError &E, std::string &D, TMPArguments &I, TMPEvalState &S
#define MP_UNUSED (void)L, (void)R, (void)A, (void)E, (void)D, (void)I, (void)S

// A function of one right operand under test C with its missing text.
#define MP_FN1(NAME, MISSING, EXPR)                                                                          \
    P.AddOperatorEx(                                                                                         \
        NAME,                                                                                                \
        [](MP_ARGS) -> float {                                                                               \
            MP_UNUSED;                                                                                       \
            if (Missing(tC, A, E, D, MISSING)) return 0;                                                     \
            const double r = R;                                                                              \
            (void)r;                                                                                         \
            return float(EXPR);                                                                              \
        },                                                                                                   \
        mpaSetRight, 4)

} // namespace

namespace mathkernel {

// Identifies an operator by the address of its block function, not by its name, so the same
// function under a second name reaches the kernel too. The rows follow the order of TKOp, since
// the row number is cast to it; a null F matches nothing.
TKOp KernelOpOf(TMPBlockFunction F) {
    static const TMPBlockFunction forms[koNone][2] = {{&BlockAdd, &BlockAddAvx2}, {&BlockSub, &BlockSubAvx2},
                                                      {&BlockMul, &BlockMulAvx2}, {&BlockDiv, &BlockDivAvx2},
                                                      {&BlockMax, &BlockMaxAvx2}, {&BlockMin, &BlockMinAvx2}};
    for (int k = 0; k < koNone; ++k)
        if (F && (F == forms[k][0] || F == forms[k][1])) return TKOp(k);
    return koNone;
}

// The table follows the order of TKOp and repeats the test each operator makes itself: tA for +
// and -, tB for * and /, tC for max and min. Op is compared with koNone first because koNone would
// index past the end.
bool KernelOperandsMissing(TKOp Op, TMPArguments Assigned) {
    static const TTest tests[koNone] = {tA, tA, tB, tB, tC, tC};
    return Op >= koNone || MissingIn(tests[Op], Assigned);
}

} // namespace mathkernel

std::string MPErrorDescription(TMPError E) {
    switch (E) {
    case mpeUnknownIdentifier:
        return "unknown identifier";
    case mpeInvalidArgument:
        return "invalid argument";
    case mpeMissingArgument:
        return "missing argument";
    case mpeUnexpectedArgument:
        return "unexpected argument";
    case mpeBracketNotOpened:
        return "bracket not opened";
    case mpeClosingBracketExpected:
        return "closing bracket excepted";
    case mpeDivisionByZero:
        return "division by zero";
    default:
        return "";
    }
}

// Mixing the clock with the thread's id makes it unlikely that states created at the same tick on
// different threads draw the same random numbers.
TMPEvalState::TMPEvalState(const TMathParser* AParser)
    : Parser(AParser), Random(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                              uint32_t(std::hash<std::thread::id>()(std::this_thread::get_id()))) {}

// Registers the standard set alone. Operators such as max and random, and the angle conversions,
// become known to this parser once their own Register method has been called, which has to happen
// before a formula using them is parsed.
TMathParser::TMathParser() : FState(this) {
    RegisterStandardOperators();
}

void TMathParser::SetParseError(TMPError E) {
    FParseError = E;
    // mpeCustom has no text of its own, so the description stays as it was and the caller has to
    // supply one.
    if (E != mpeCustom) FParseErrorDescription = MPErrorDescription(E);
}

// SetParseError comes first because it may write the standard text, which Desc then replaces. The
// error is kept in the parser as well as thrown, and Pos counts from 1, as the callers in
// ParseTerm and ParseSub pass it.
void TMathParser::Raise(TMPError E, int32_t Pos, int32_t Len, const std::string& Desc) {
    SetParseError(E);
    FParseErrorDescription = Desc;
    FParseErrorPos = Pos;
    FParseErrorLength = Len;
    throw EMathParserException(E, Pos, Len, Desc);
}

// ---- vocabulary ----

void TMathParser::AddOperatorEx(const std::string& Name, TMPOperatorFunction OperatorFunction,
                                TMPArguments Arguments, int16_t Priority, TMPBlockFunction Block,
                                bool Stateful) {
    // Names are not checked for duplicates: a second entry goes behind the first, and FindOperator
    // returns the first. FLongestName must cover each name in both lists, because PrevToken tries
    // no longer piece of a run than that.
    FOperatorList.push_back({Lower(Name), Arguments, OperatorFunction, int8_t(Priority), Block, Stateful});
    FLongestName = std::max(FLongestName, int32_t(Name.size()));
}

void TMathParser::AddOperator(const std::string& Name, TMPOperatorFunction OperatorFunction,
                              TMPArguments Arguments) {
    // A higher number binds tighter. An operator with both operands gets 3 and so binds before *
    // and /, which have 2; one that takes a right operand gets 4, like sin.
    const int16_t p = Arguments == mpaSetBoth    ? 3
                      : Arguments == mpaSetLeft  ? 5
                      : Arguments == mpaSetRight ? 4
                                                 : 6;
    AddOperatorEx(Name, OperatorFunction, Arguments, p);
}

const TMPOperator* TMathParser::FindOperator(const std::string& Name) const {
    const std::string n = Lower(Name);
    for (const TMPOperator& o : FOperatorList)
        if (o.OpName == n) return &o;
    return nullptr;
}

const TMPConstant* TMathParser::FindConstant(const std::string& Name) const {
    const std::string n = Lower(Name);
    for (const TMPConstant& c : FConstantList)
        if (c.CName == n) return &c;
    return nullptr;
}

namespace {
[[noreturn]] void NoOperator(const std::string& Name) {
    throw std::runtime_error("There is no operator named \"" + Name + "\".");
}
[[noreturn]] void NoConstant(const std::string& Name) {
    throw std::runtime_error("There is no constant named \"" + Name + "\".");
}
} // namespace

void TMathParser::DeleteOperator(const std::string& Name) {
    const TMPOperator* o = FindOperator(Name);
    if (!o) NoOperator(Name);
    // Comparing addresses removes just the entry found and keeps a later one of the same name.
    // Trees and plans hold pointers to it, so they must not be evaluated or formatted afterwards.
    // FLongestName keeps its value, which at worst makes PrevToken try a few more pieces.
    FOperatorList.remove_if([o](const TMPOperator& x) { return &x == o; });
}

void TMathParser::AddConstant(const std::string& Name, float Value) {
    FConstantList.push_back({Lower(Name), Value});
    FLongestName = std::max(FLongestName, int32_t(Name.size()));
}

void TMathParser::DeleteConstant(const std::string& Name) {
    const TMPConstant* c = FindConstant(Name);
    if (!c) NoConstant(Name);
    // Nodes point to their constant, and a plan points straight to its value, so neither may be
    // used once the constant they name is gone.
    FConstantList.remove_if([c](const TMPConstant& x) { return &x == c; });
}

TMPOperator TMathParser::GetOperators(const std::string& Name) const {
    const TMPOperator* o = FindOperator(Name);
    if (!o) NoOperator(Name);
    return *o;
}

void TMathParser::SetOperators(const std::string& Name, const TMPOperator& Op) {
    // The entry is overwritten where it stands, so trees parsed earlier call the new function at
    // their next evaluation. A compiled plan keeps the steps and the kernel that were laid out for
    // the old one.
    const TMPOperator* o = FindOperator(Name);
    if (!o) NoOperator(Name);
    *const_cast<TMPOperator*>(o) = Op;
}

TMPConstant TMathParser::GetConstants(const std::string& Name) const {
    const TMPConstant* c = FindConstant(Name);
    if (!c) NoConstant(Name);
    return *c;
}

void TMathParser::SetConstants(const std::string& Name, const TMPConstant& C) {
    const TMPConstant* c = FindConstant(Name);
    if (!c) NoConstant(Name);
    *const_cast<TMPConstant*>(c) = C;
}

float TMathParser::GetConstantValues(const std::string& Name) const {
    return GetConstants(Name).CValue;
}

void TMathParser::SetConstantValues(const std::string& Name, float Value) {
    // Writes to the constant's own cell, which trees and plans read through pointers. The new
    // value therefore shows at the next evaluation without parsing or compiling again.
    const TMPConstant* c = FindConstant(Name);
    if (!c) NoConstant(Name);
    const_cast<TMPConstant*>(c)->CValue = Value;
}

// ---- built-in sets ----

void TMathParser::RegisterStandardOperators() {
    // The last number of each entry is the priority, and the lowest is split off first. As - has 1
    // and + has 0, "8 - 3 + 2" splits at the + into (8 - 3) + 2 = 7, and "8 + 3 - 2" becomes 8 +
    // (3 - 2) with the same total as reading from left to right.
    TMathParser& P = *this;
    P.AddOperatorEx(
        "+",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            return Missing(tA, A, E, D, "right argument is missing in +") ? 0 : L + R;
        },
        mpaSetBoth, 0, Widest(&BlockAdd, &BlockAddAvx2));
    // Test tA lets the left operand be absent, which is how a negative number is written: "-5"
    // parses as an operator with an empty left side of value 0 and gives 0 - 5.
    P.AddOperatorEx(
        "-",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            return Missing(tA, A, E, D, "right argument is missing in -") ? 0 : L - R;
        },
        mpaSetBoth, 1, Widest(&BlockSub, &BlockSubAvx2));
    P.AddOperatorEx(
        "*",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            return Missing(tB, A, E, D, "left or right is argument missing in *") ? 0 : L * R;
        },
        mpaSetBoth, 2, Widest(&BlockMul, &BlockMulAvx2));
    P.AddOperatorEx(
        "/",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tB, A, E, D, "left or right is argument missing in /")) return 0;
            // The comparison is also true for a negative zero, just as in FirstZeroDivisor, so
            // element and block evaluation stop at the same divisor.
            if (R == 0 && Fail(mpeDivisionByZero, mpaRight, "", E, D, I)) return 0;
            return L / R;
        },
        mpaSetBoth, 2, Widest(&BlockDiv, &BlockDivAvx2));
    MP_FN1("sin", "right argument is missing in sin", std::sin(r));
    MP_FN1("cos", "right argument is missing in cos", std::cos(r));
    P.AddOperatorEx(
        "tan",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "right argument is missing in tan")) return 0;
            if (std::cos(double(R)) == 0 &&
                Fail(mpeDivisionByZero, mpaRight, "right argument out of range in tan", E, D, I))
                return 0;
            return float(std::tan(double(R)));
        },
        mpaSetRight, 4);
    P.AddOperatorEx(
        "sqrt",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "right argument is missing in sqrt")) return 0;
            if (R < 0 && Fail(mpeInvalidArgument, mpaRight,
                              "argument must be greater than or equal 0 in sqrt", E, D, I))
                return 0;
            return float(std::sqrt(double(R)));
        },
        mpaSetRight, 4);
    P.AddOperatorEx(
        "^",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            return Missing(tC, A, E, D, "left or right argument is missing power")
                       ? 0
                       : float(std::pow(double(L), double(R)));
        },
        mpaSetBoth, 3);
    P.AddOperatorEx(
        "log",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tA, A, E, D, "right argument ist missing in log")) return 0;
            if (R <= 0 && Fail(mpeInvalidArgument, mpaRight, "negative number in log", E, D, I)) return 0;
            return float(std::log10(double(R)));
        },
        mpaSetBoth, 4);
    P.AddOperatorEx(
        "logn",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tB, A, E, D, "left or right argument is missing in logn")) return 0;
            // The left operand is the base: 2 logn 8 is ln 8 / ln 2 = 3. A base of 1 is refused
            // because ln 1 = 0 would become the divisor.
            if (L == 1 && Fail(mpeDivisionByZero, mpaLeft,
                               "division by zero: left argument musn't be 1 in logn", E, D, I))
                return 0;
            if (L <= 0 &&
                Fail(mpeInvalidArgument, mpaLeft, "left argument must be greater then 0 in logn", E, D, I))
                return 0;
            return float(std::log(double(R)) / std::log(double(L)));
        },
        mpaSetBoth, 3);
    P.AddOperatorEx(
        "ln",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tA, A, E, D, "right argument ist missing in ln")) return 0;
            if (R <= 0 && Fail(mpeInvalidArgument, mpaRight, "negative number in ln", E, D, I)) return 0;
            return float(std::log(double(R)));
        },
        mpaSetRight, 4);
    P.AddOperatorEx(
        "arccos",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "right argument is missing in arccos")) return 0;
            if ((R < -1 || R > 1) && Fail(mpeInvalidArgument, mpaRight,
                                          "right argument must be between -1 and 1 inn arccos", E, D, I))
                return 0;
            return float(std::acos(double(R)));
        },
        mpaSetRight, 4);
    P.AddOperatorEx(
        "arcsin",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "right argument is missing in arcsin")) return 0;
            if ((R < -1 || R > 1) && Fail(mpeInvalidArgument, mpaRight,
                                          "right argument must be between -1 and 1 in arcsin", E, D, I))
                return 0;
            return float(std::asin(double(R)));
        },
        mpaSetRight, 4);
    MP_FN1("arctan", "right argument is missing in arctan", std::atan(r));
    MP_FN1("sinh", "right argument is missing in sinh", std::sinh(r));
    MP_FN1("cosh", "right argument is missing in cosh", std::cosh(r));
    MP_FN1("tanh", "right argument is missing in tanh", std::tanh(r));
    // A zero divisor of the integer division raises, and the raise becomes
    // mpeCustom at the operator, as any raise of an operator does (never a
    // processor fault).
    P.AddOperatorEx(
        "div",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "left or right argument is missing in div")) return 0;
            // Both operands lose their fraction before the division, not after it: 7.9 div 2.9 is
            // 7 / 2 = 3. A divisor such as 0.5 becomes 0 and is reported as a division by zero.
            const int64_t l = Saturate<int64_t>(L), r = Saturate<int64_t>(R);
            if (r == 0) return IntegerDivisionByZero(E, D, I);
            // The smallest int64_t divided by -1 has no int64_t result, which is undefined in C++,
            // so that one case gives the largest value and the others are simply negated.
            if (r == -1)
                return l == std::numeric_limits<int64_t>::min() ? float(std::numeric_limits<int64_t>::max())
                                                                : float(-l);
            return float(l / r);
        },
        mpaSetBoth, 3);
    P.AddOperatorEx(
        "mod",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "left or right argument is missing in mod")) return 0;
            const int64_t l = Saturate<int64_t>(L), r = Saturate<int64_t>(R);
            if (r == 0) return IntegerDivisionByZero(E, D, I);
            // Every remainder by -1 is 0, and returning it here avoids l % -1, which is undefined
            // for the smallest int64_t. Otherwise the sign follows the left operand: L = -7 and R
            // = 3 give -1.
            if (r == -1) return 0;
            return float(l % r);
        },
        mpaSetBoth, 3);
    MP_FN1("abs", "right argument is missing in abs", std::fabs(r));
    MP_FN1("exp", "right argument is missing in exp", std::exp(r));
    // floor and ceil pass through int32_t, so their results are limited to its range and NaN
    // becomes 0. For 3e9 the integer is 2147483647, which the conversion to float then rounds to
    // 2147483648.
    MP_FN1("floor", "right argument is missing in floor", Saturate<int32_t>(std::floor(r)));
    MP_FN1("ceil", "right argument is missing in ceil", Saturate<int32_t>(std::ceil(r)));
    P.AddConstant("pi", kPi);
}

void TMathParser::RegisterExtendedOperators() {
    TMathParser& P = *this;
    // If either operand is NaN the comparison is false and R is returned; BlockMax has the same
    // expression and so the same outcome. Test tC accepts a single operand and the absent one
    // counts as 0: L = -3 without a right operand gives 0.
    P.AddOperatorEx(
        "max",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            return Missing(tC, A, E, D, "left or right argument is missing in max") ? 0 : (L > R ? L : R);
        },
        mpaSetBoth, 3, Widest(&BlockMax, &BlockMaxAvx2));
    P.AddOperatorEx(
        "min",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            return Missing(tC, A, E, D, "left or right argument is missing in min") ? 0 : (L < R ? L : R);
        },
        mpaSetBoth, 3, Widest(&BlockMin, &BlockMinAvx2));
    P.AddOperatorEx(
        "arccosh",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "right argument is missing arccosh")) return 0;
            if (R < 1 && Fail(mpeInvalidArgument, mpaRight,
                              "right argument must be greater than or equal to 1 in arccosh", E, D, I))
                return 0;
            return float(std::acosh(double(R)));
        },
        mpaSetRight, 4);
    // The inverse functions built on 1 / r test no range. In double, 1 / 0 is infinity, from which
    // arccot gets pi / 2, and a value outside the domain, such as arccsc of 0.5, gives NaN instead
    // of an error.
    MP_FN1("arccot", "right argument is missing in arccot", std::atan(1 / r));
    MP_FN1("arccoth", "right argument is missing in arccoth", std::atanh(1 / r));
    MP_FN1("arccsc", "right argument is missing in arccsc", std::asin(1 / r));
    MP_FN1("arccsch", "right argument is missing in arccsch", std::asinh(1 / r));
    MP_FN1("arcsec", "right argument is missing in arcsec", std::acos(1 / r));
    MP_FN1("arcsech", "right argument is missing in arcsech", std::acosh(1 / r));
    MP_FN1("arcsinh", "right argument is missing in arcsinh", std::asinh(r));
    P.AddOperatorEx(
        "arctanh",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "right argument is missing in arctanh")) return 0;
            if ((R < -1 || R > 1) && Fail(mpeInvalidArgument, mpaRight,
                                          "right argument must be between -1 and 1 in in arctanh", E, D, I))
                return 0;
            return float(std::atanh(double(R)));
        },
        mpaSetRight, 4);
    P.AddOperatorEx(
        "arctan2",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "left or right argument is missing in arctan2")) return 0;
            if (R == 0 &&
                Fail(mpeInvalidArgument, mpaRight, "right argument mustn't be 0 in arctan2", E, D, I))
                return 0;
            return float(std::atan2(double(L), double(R)));
        },
        mpaSetBoth, 3);
    MP_FN1("cot", "right argument is missing in cot", 1 / std::tan(r));
    P.AddOperatorEx(
        "cotan",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "right argument is missing in cotan")) return 0;
            if (R == 0 && Fail(mpeInvalidArgument, mpaRight, "right argument mustn't be 0 in cotan", E, D, I))
                return 0;
            return float(1 / std::tan(double(R)));
        },
        mpaSetRight, 4);
    MP_FN1("coth", "right argument is missing in coth", 1 / std::tanh(r));
    MP_FN1("csc", "right argument is missing in csc", 1 / std::sin(r));
    MP_FN1("csch", "right argument is missing in csch", 1 / std::sinh(r));
    P.AddOperatorEx(
        "hypot",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            // The squares are formed in double: for L = 1e30 the square 1e60 fits, while in single
            // precision it would already be infinite.
            return Missing(tC, A, E, D, "left or right argument is missing in hypot")
                       ? 0
                       : float(std::sqrt(double(L) * L + double(R) * R));
        },
        mpaSetBoth, 3);
    MP_FN1("sec", "right argument is missing in sec", 1 / std::cos(r));
    MP_FN1("sech", "right argument is missing in sech", 1 / std::cosh(r));
    // Each evaluating thread draws from the generator of its own state.
    P.AddOperatorEx(
        "random",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            // A draw from 0 to 999 becomes a value from about 0.001 to 1 in steps of a thousandth,
            // so 0 does not occur. The operator is registered as stateful, which sends the whole
            // formula through CalcTree element by element and gives each element a draw of its
            // own.
            return float(std::uniform_int_distribution<int32_t>(0, 999)(S.Random)) / 1000.0f + 0.001f;
        },
        0, 6, nullptr, true);
    P.AddOperatorEx(
        "nsqrt",
        [](MP_ARGS) -> float {
            MP_UNUSED;
            if (Missing(tC, A, E, D, "left or right argument is missing in Nsqrt")) return 0;
            if (R < 0 && Fail(mpeInvalidArgument, mpaRight,
                              "right argument must be greater than or equal 0 in Nsqrt", E, D, I))
                return 0;
            if (L < 0 && Fail(mpeInvalidArgument, mpaLeft,
                              "left argument must be greater than or equal 0 in Nsqrt", E, D, I))
                return 0;
            // The left operand is the degree of the root: 3 nsqrt 8 is 8 to the power of 1 / 3,
            // which is 2.
            return float(std::pow(double(R), 1.0 / double(L)));
        },
        mpaSetBoth, 3);
    // Seeds the parser's own state again, which the CalcTree without a state argument uses. States
    // created elsewhere keep the seed from their constructor.
    FState.Random.seed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void TMathParser::RegisterConversionOperators() {
    TMathParser& P = *this;
    // Degrees and grads go through radians in single precision.
    MP_FN1("DegToRad", "right argument is missing in deg2rad", float(r * kPi / 180.0f));
    // The inner float() rounds the radians before they are scaled on; dropping it could change the
    // last bits of the result. 180 degrees become kPi and then, divided by 2 * kPi, 0.5 cycles.
    MP_FN1("DegToCycle", "right argument is missing in deg2cycle",
           float(float(r * kPi / 180.0f) / (2 * kPi)));
    MP_FN1("DegToGrad", "right argument is missing in degtograd",
           float(float(r * kPi / 180.0f) * 200.0f / kPi));
    MP_FN1("RadToDeg", "right argument is missing in rad2deg", r * 180.0f / kPi);
    MP_FN1("RadToCycle", "right argument is missing in rad2cycle", r / (2 * kPi));
    MP_FN1("RadToGrad", "right argument is missing in rad2grad", r * 200.0f / kPi);
    MP_FN1("GradToCycle", "right argument is missing in grad2cycle",
           float(float(r * kPi / 200.0f) / (2 * kPi)));
    MP_FN1("GradToRad", "right argument is missing in grad2rad", float(r * kPi / 200.0f));
    MP_FN1("GradToDeg", "right argument is missing in grad2deg",
           float(float(r * kPi / 200.0f) * 180.0f / kPi));
}

// ---- parsing ----

bool TMathParser::PrevToken(const std::string& S, int32_t End, int32_t& Start, int32_t& Len) const {
    // Finds the last name before End that stands outside all brackets. The walk goes from right to
    // left, so a closing bracket opens a level and an opening one ends it. In "2*(a+b)" the + is
    // passed over and the * at index 1 is returned.
    int32_t depth = 0;
    for (int32_t i = End - 1; i >= 0; --i) {
        const char c = S[size_t(i)];
        if (c == ')') {
            ++depth;
            continue;
        }
        if (c == '(') {
            --depth;
            continue;
        }
        if (depth != 0 || !IsNameChar(c)) continue;
        int32_t a = i;
        while (a > 0 && IsNameChar(S[size_t(a - 1)]))
            --a;
        const std::string run = S.substr(size_t(a), size_t(i - a + 1));
        Start = a;
        Len = int32_t(run.size());
        // A run that is no name as a whole may end in one. Pieces are tried from the longest down,
        // so "*arcsin" yields "arcsin" and not "sin"; the next call, with End at the new Start,
        // finds the "*". If no ending is a name, the whole run is returned and ParseSub reports it
        // as unknown.
        if (!IsName(run))
            for (int32_t k = std::max(1, int32_t(run.size()) - FLongestName); k < int32_t(run.size()); ++k)
                if (IsName(run.substr(size_t(k)))) {
                    Start = a + k;
                    Len = int32_t(run.size()) - k;
                    break;
                }
        return true;
    }
    return false;
}

PTTermTreeNode TMathParser::ParseTerm(const std::string& ATerm) {
    FParseError = mpeNone;
    FParseErrorDescription.clear();
    FParseErrorPos = -1;
    // The brackets are checked over the whole text before anything is split, because PrevToken's
    // level count needs them balanced. A missing closing bracket is reported one place behind the
    // end with length 0, as there is no character to mark.
    int32_t depth = 0;
    for (size_t i = 0; i < ATerm.size(); ++i) {
        if (ATerm[i] == '(') ++depth;
        if (ATerm[i] == ')' && --depth < 0)
            Raise(mpeBracketNotOpened, int32_t(i) + 1, 1, MPErrorDescription(mpeBracketNotOpened));
    }
    if (depth != 0)
        Raise(mpeClosingBracketExpected, int32_t(ATerm.size()) + 1, 0,
              MPErrorDescription(mpeClosingBracketExpected));
    FDepth = 0;
    PTTermTreeNode t = ParseSub(ATerm, 1);
    // This just remembers the newest tree. The one remembered before is not freed here, and
    // FreeTermTree clears the pointer when it frees that node.
    FLastTermTree = t;
    return t;
}

// Builds the node for one piece of the formula. Base is the position, from 1, of ATerm's first
// character in the whole text, and o counts what is cut off in front, so b plus an index into t is
// a position an error can report.
PTTermTreeNode TMathParser::ParseSub(const std::string& ATerm, int32_t Base) {
    std::string t = ATerm;
    int32_t o = 0;
    auto leading = [&] {
        size_t n = 0;
        while (n < t.size() && t[n] == ' ')
            ++n;
        t.erase(0, n);
        return int32_t(n);
    };
    auto trailing = [&] {
        while (!t.empty() && uint8_t(t.back()) <= ' ')
            t.pop_back();
    };
    o += leading();
    trailing();
    int32_t s = 0, l = 0;
    int32_t pairs = 0;
    // An outer pair goes only while no name is found outside brackets: in "(a)+(b)" the + is found
    // and both pairs stay. The pairs removed here are added to FDepth for the limit, so a long row
    // of brackets is refused like deep nesting.
    while (t.size() >= 2 && t.front() == '(' && t.back() == ')' && !PrevToken(t, int32_t(t.size()), s, l)) {
        if (FDepth + ++pairs > MaxTermDepth) Raise(mpeCustom, Base + o, 1, "formula nested too deeply");
        t = t.substr(1, t.size() - 2);
        o += 1 + leading();
        trailing();
    }
    const int32_t b = Base + o;
    // Name tokens right to left: the loosest operator wins, the rightmost on a tie.
    const TMPOperator* op = nullptr;
    int32_t opStart = 0, opLen = 0;
    std::string lastConstant;
    for (int32_t end = int32_t(t.size()); PrevToken(t, end, s, l); end = s) {
        const std::string tok = t.substr(size_t(s), size_t(l));
        if (const TMPConstant* c = FindConstant(tok)) {
            (void)c;
            // Constants are looked up before operators, so a name in both lists is a constant. The
            // name is kept for the error text alone: "2 pi" has no operator and is no number, and
            // its message names pi.
            lastConstant = tok;
            continue;
        }
        const TMPOperator* f = FindOperator(tok);
        if (!f)
            Raise(mpeUnknownIdentifier, b + s, l,
                  MPErrorDescription(mpeUnknownIdentifier) + "\\noperator=" + tok);
        // The strict comparison keeps the operator met first, which is the rightmost, when
        // priorities are equal. Equal operators so group to the left: "8 / 4 * 2" splits at the *
        // into (8 / 4) * 2 = 4.
        if (!op || f->OpPriority < op->OpPriority) {
            op = f;
            opStart = s;
            opLen = l;
        }
    }
    auto* n = new TTermTreeNode;
    if (!op) {
        n->NodeType = ttntValue;
        n->Value = 0;
        // An empty text returns before ValueAssigned is set. That is how an absent operand, though
        // it reads as 0, stays distinct from a written 0 in the operand tests and in Bare.
        if (t.empty()) return n;
        n->ValueAssigned = true;
        if (const TMPConstant* c = FindConstant(t)) {
            n->ValueConstant = c;
            return n;
        }
        float v = 0;
        if (!ToNumber(t, v)) {
            // Raise throws and nothing else holds the node yet, so it has to be freed first.
            delete n;
            Raise(mpeInvalidArgument, b, int32_t(t.size()),
                  MPErrorDescription(mpeInvalidArgument) + "\\noperator=" + lastConstant);
        }
        n->Value = v;
        return n;
    }
    // Trees are walked recursively: a text from a file must not nest deeper
    // than the stack allows.
    if (FDepth >= MaxTermDepth) {
        delete n;
        Raise(mpeCustom, b + opStart, opLen, "formula nested too deeply");
    }
    const std::string left = t.substr(0, size_t(opStart)), right = t.substr(size_t(opStart + opLen));
    const std::string tl = Trim(left), tr = Trim(right);
    auto unexpected = [&](const std::string& side, bool takes) {
        int32_t ss = 0, ll = 0;
        return !takes && !Trim(side).empty() && !PrevToken(side, int32_t(side.size()), ss, ll);
    };
    // An operand on a side the operator does not take would otherwise go unnoticed: in "2 sin 1"
    // the 2 is reported at the position of the text's start with length 1.
    const bool badL = unexpected(left, op->OpArguments & mpaSetLeft);
    const bool badR = !badL && unexpected(right, op->OpArguments & mpaSetRight);
    if (badL || badR) {
        delete n;
        const bool onRight = op->OpArguments & mpaSetLeft;
        Raise(mpeUnexpectedArgument, onRight ? b + opStart + opLen : b,
              onRight ? int32_t(tr.size()) : int32_t(tl.size()),
              MPErrorDescription(mpeUnexpectedArgument) + "\\noperator=" + op->OpName + "\\nleft=" + left +
                  "\\nright=" + right);
    }
    n->NodeType = ttntOperator;
    n->Operator = op;
    n->Value = -1;
    n->ValueAssigned = true;
    // The positions are kept in the node because the text is gone when CalcTree needs to mark an
    // operand. For "4 / 0", b is 1, opStart 2, opLen 1 and rb 1, so the right operand is at
    // position 5 with length 1.
    n->OperatorPos = b + opStart;
    n->LeftArgPos = b;
    n->LeftArgLength = int32_t(tl.size());
    size_t rb = 0;
    while (rb < right.size() && right[rb] == ' ')
        ++rb;
    n->RightArgPos = b + opStart + opLen + int32_t(rb);
    n->RightArgLength = int32_t(tr.size());
    ++FDepth;
    // The left child already hangs on n when the right side raises, so deleting n's tree frees
    // both. The depth is taken back on this way out too, which keeps it matched to the nesting.
    try {
        n->LeftNode = ParseSub(left, b);
        n->RightNode = ParseSub(right, b + opStart + opLen);
    } catch (...) {
        --FDepth;
        DeleteTermTree(n);
        throw;
    }
    --FDepth;
    return n;
}

// ---- evaluation ----

float TMathParser::CalcTree(PTTermTreeNode ATreeRootNode) {
    // Evaluates with the parser's own state and copies a failure into the fields that parse errors
    // use, so a caller finds both kinds in one place; the exception still goes on. Through the
    // shared FState, two such calls must not run at the same time.
    try {
        return CalcTree(ATreeRootNode, FState);
    } catch (const EMathParserException& e) {
        SetParseError(e.Error);
        FParseErrorDescription = e.ErrorDescription;
        FParseErrorPos = e.ErrorPos;
        FParseErrorLength = e.ErrorLength;
        throw;
    }
}

float TMathParser::CalcTree(PTTermTreeNode N, TMPEvalState& S) const {
    if (!N) return 0;
    if (N->NodeType == ttntValue) return N->ValueConstant ? N->ValueConstant->CValue : N->Value;
    const TMPArguments assigned =
        TMPArguments((N->LeftNode && N->LeftNode->ValueAssigned ? mpaSetLeft : 0) |
                     (N->RightNode && N->RightNode->ValueAssigned ? mpaSetRight : 0));
    // Both operands are evaluated before the operator looks at them, left first. If both would
    // fail, the left one's error is raised, and random numbers are drawn in that order.
    const float l = CalcTree(N->LeftNode, S);
    const float r = CalcTree(N->RightNode, S);
    TMPError err = mpeNone;
    std::string desc;
    TMPArguments invalid = 0;
    float v = 0;
    auto raise = [&](TMPError E, int32_t Pos, int32_t Len, const std::string& D) {
        S.Error = E;
        S.ErrorPos = Pos;
        S.ErrorLength = Len;
        S.ErrorDescription = D;
        throw EMathParserException(E, Pos, Len, D);
    };
    // Only the operator's own call is inside the try. An error from an operand has been raised
    // above with its exact position and must not be turned into mpeCustom at this operator.
    try {
        v = N->Operator->OpFunction(l, r, assigned, err, desc, invalid, S);
    } catch (const std::exception& e) {
        raise(mpeCustom, N->OperatorPos, int32_t(N->Operator->OpName.size()), e.what());
    }
    if (err != mpeNone) {
        // The marked operand decides what the error points at, and without a mark it is the
        // operator's name. For "sqrt (-4)" that is position 6 with length 4, the brackets
        // included.
        if (invalid & mpaSetRight)
            raise(err, N->RightArgPos, N->RightArgLength, desc);
        else if (invalid & mpaSetLeft)
            raise(err, N->LeftArgPos, N->LeftArgLength, desc);
        raise(err, N->OperatorPos, int32_t(N->Operator->OpName.size()), desc);
    }
    return v;
}

namespace {

// Elements per pass of the block evaluation: the scratch stays small
// whatever the length.
constexpr int32_t BlockChunk = 256;

// Serves as the operand where none exists; read with stride 0, this one cell does for any number
// of elements.
const float kZero = 0;

using mathkernel::AssignedOf;

// While laying out, an operand is a kind and an index; the run number is
// known once the stack's depth is.
enum TLayKind : int32_t { lkFixed, lkStack, lkLeaf };
// Index counts within its kind: an entry of Fixed, a stack position or a leaf. With lkFixed, -1
// means no operand at all, which CompileBlockPlan maps to the shared zero.
struct TLaid {
    TLayKind Kind;
    int32_t Index;
};

// Lays a tree out so that each step comes after the steps of its operands. Pos is where the result
// goes; a left operand on the stack uses Pos as well and pushes the right one to Pos + 1. For a *
// b + c * d the products land at 0 and 1, the sum at 0, and Positions is 2. Ops gets one entry for
// each step, in the same order.
TLaid LayOut(PTTermTreeNode N, int32_t Pos, TMPBlockPlan& P, std::vector<std::pair<TLaid, TLaid>>& Ops) {
    if (!N) return {lkFixed, -1};
    if (N->NodeType == ttntValue) {
        // The address is stored, not the value, so a constant changed later is seen without
        // compiling again. The tree must therefore live as long as the plan.
        P.Fixed.push_back({N->ValueConstant ? &N->ValueConstant->CValue : &N->Value, 0});
        return {lkFixed, int32_t(P.Fixed.size()) - 1};
    }
    const TMPOperator* op = N->Operator;
    if (op->OpStateful) P.Stateful = true;
    // A name without operands ("a") is read once per pass.
    if (mathkernel::Bare(N->LeftNode) && mathkernel::Bare(N->RightNode) && op->OpBlock && !op->OpStateful) {
        // A name used twice, as in a + a, shares one leaf and is evaluated once for each pass.
        // Once MaxLeaves is reached, a further name becomes an ordinary step, with the same
        // result.
        const auto at = std::find(P.Leaves.begin(), P.Leaves.end(), op);
        if (at != P.Leaves.end()) return {lkLeaf, int32_t(at - P.Leaves.begin())};
        if (int32_t(P.Leaves.size()) < TMPBlockPlan::MaxLeaves) {
            P.Leaves.push_back(op);
            return {lkLeaf, int32_t(P.Leaves.size()) - 1};
        }
    }
    TMPBlockStep st;
    st.Op = op;
    st.Slot = Pos;
    st.Assigned = AssignedOf(N);
    const TLaid l = LayOut(N->LeftNode, Pos, P, Ops);
    const TLaid r = LayOut(N->RightNode, Pos + (l.Kind == lkStack ? 1 : 0), P, Ops);
    // True when an operand occupies this step's own position, which holds for a left operand on
    // the stack and for a right one if the left is not. CalcBlockPlan must then write the result
    // elsewhere, as the operand is still being read.
    st.Here = l.Kind == lkStack || r.Kind == lkStack;
    P.Positions = std::max(P.Positions, Pos + 1);
    P.Steps.push_back(st);
    Ops.push_back({l, r});
    return {lkStack, Pos};
}

// An operator without a block form, element by element.
int32_t ElementByElement(const TMPOperator& Op, TMPBlock& B) {
    // Returns the index of the first failing element, or B.N if none fails. The error itself is
    // dropped: the caller evaluates that element again with CalcTree, which raises it with its
    // position. EventIndex counts over the whole block, not from the start of the chunk.
    TMPEvalState& S = *B.State;
    TMPError err = mpeNone;
    std::string desc;
    TMPArguments invalid = 0;
    for (int32_t i = 0; i < B.N; ++i) {
        S.EventIndex = B.Base + i;
        try {
            B.Out[i] =
                Op.OpFunction(B.L[i * B.LStride], B.R[i * B.RStride], B.Assigned, err, desc, invalid, S);
        } catch (const std::exception&) {
            return i;
        }
        if (err != mpeNone) return i;
    }
    return B.N;
}

} // namespace

TMPBlockPlan TMathParser::CompileBlockPlan(PTTermTreeNode Tree) {
    TMPBlockPlan p;
    p.Tree = Tree;
    std::vector<std::pair<TLaid, TLaid>> ops;
    const TLaid root = Tree ? LayOut(Tree, 0, p, ops) : TLaid{lkFixed, -1};
    // Run numbers go to the fixed operands first, then to the shared zero, the stack positions and
    // the leaves. With 2 fixed operands and 2 positions, zero is 2, the stack has 3 and 4, and
    // leaves start at 5. They can be given only now, because LayOut still changes these counts.
    const int32_t zero = int32_t(p.Fixed.size());
    p.Fixed.push_back({&kZero, 0});
    const auto run = [&](const TLaid& o) {
        switch (o.Kind) {
        case lkStack:
            return zero + 1 + o.Index;
        case lkLeaf:
            return zero + 1 + p.Positions + o.Index;
        default:
            return o.Index < 0 ? zero : o.Index;
        }
    };
    for (size_t i = 0; i < p.Steps.size(); ++i) {
        p.Steps[i].L = run(ops[i].first);
        p.Steps[i].R = run(ops[i].second);
        p.Steps[i].Run = run({lkStack, p.Steps[i].Slot});
    }
    p.Root = run(root);
    // Compiled last because its operands refer to P.Leaves, which is complete at this point. If
    // the tree does not qualify, Kernel stays empty and CalcBlockPlan uses the steps made above.
    mathkernel::CompileKernel(Tree, p);
    return p;
}

void TMathParser::CalcBlockPlan(const TMPBlockPlan& P, TMPEvalState& S, float* Out, int32_t N) const {
    // A stateful formula has to run its operators in element order, so it takes the plain path,
    // and so does an absent tree, which gives zeros. EventIndex is the loop counter itself: after
    // an exception it names the failing element, after a full run it is N.
    if (!P.Tree || P.Stateful) {
        for (S.EventIndex = 0; S.EventIndex < N; ++S.EventIndex)
            Out[S.EventIndex] = CalcTree(P.Tree, S);
        return;
    }
    if (!P.Kernel.empty()) {
        CalcKernel(P, S, Out, N);
        return;
    }
    // Two scratch runs per stack position (a step writes into the one its
    // operand at the same position does not occupy), then one per leaf.
    const int32_t fixed = int32_t(P.Fixed.size()), leaves = int32_t(P.Leaves.size());
    const size_t need = size_t(2 * P.Positions + leaves) * BlockChunk;
    // The buffers grow and never shrink here, so repeated calls with the same plan and state do
    // not allocate again. With 2 positions and 1 leaf, Scratch needs 5 * 256 = 1280 floats.
    if (S.Scratch.size() < need) S.Scratch.resize(need);
    const size_t runs = size_t(fixed + P.Positions + leaves);
    if (S.Runs.size() < runs) S.Runs.resize(runs);
    float* scratch = S.Scratch.data();
    TMPRun* run = S.Runs.data();
    // The fixed operands go into the same array as the stack and the leaves, so a step reaches any
    // operand through one index. They need copying once only, as no step writes to them.
    std::copy(P.Fixed.begin(), P.Fixed.end(), run);
    TMPRun* leafRun = run + fixed + P.Positions;
    float* leafScratch = scratch + size_t(2 * P.Positions) * BlockChunk;
    for (int32_t base = 0; base < N; base += BlockChunk) {
        const int32_t want = std::min(BlockChunk, N - base);
        int32_t n = want;
        for (int32_t k = 0; k < leaves; ++k) {
            float* out = leafScratch + size_t(k) * BlockChunk;
            TMPBlock b{&kZero, 0, &kZero, 0, out, out, 1, base, n, 0, &S};
            const int32_t ok = P.Leaves[size_t(k)]->OpBlock(b);
            // A leaf that fails at element ok shortens the pass for the leaves after it and for
            // all steps, since no result from there on is used.
            if (ok < n) n = ok;
            leafRun[k] = {b.Result, b.ResultStride};
        }
        // One block for every step: only the operands and the result change.
        TMPBlock b{&kZero, 0, &kZero, 0, scratch, scratch, 1, base, n, 0, &S};
        for (const TMPBlockStep& st : P.Steps) {
            const TMPRun l = run[st.L], r = run[st.R];
            float* a = scratch + size_t(2 * st.Slot) * BlockChunk;
            // Run st.Run may hold an operand and is about to hold the result. If the operand lies
            // in the first scratch run of this position, the result goes to the second, so the
            // block function does not overwrite what it reads. The entry itself is replaced after
            // the call.
            float* out = st.Here && run[st.Run].P == a ? a + BlockChunk : a;
            b.L = l.P;
            b.LStride = l.Stride;
            b.R = r.P;
            b.RStride = r.Stride;
            b.Out = out;
            b.Result = out;
            b.ResultStride = 1;
            b.Assigned = st.Assigned;
            const int32_t ok = st.Op->OpBlock ? st.Op->OpBlock(b) : ElementByElement(*st.Op, b);
            // Elements from the first failure on are not wanted any more.
            if (ok < b.N) b.N = ok;
            run[st.Run] = {b.Result, b.ResultStride};
        }
        n = b.N;
        const TMPRun v = run[P.Root];
        // A stride of 0 means the chunk has one common value, which is spread over all its
        // elements.
        if (v.Stride)
            std::copy(v.P, v.P + n, Out + base);
        else
            std::fill(Out + base, Out + base + n, v.P[0]);
        // A short pass ends the block evaluation. With N = 600 and a failure at element 300, the
        // second pass has base 256 and n = 44; Out is filled up to 299 and CalcTree starts at 300,
        // where it raises the error.
        if (n == want) continue;
        CalcElementsFrom(P, S, Out, base + n, N);
        return;
    }
    S.EventIndex = N;
}

void TMathParser::CalcElementsFrom(const TMPBlockPlan& P, TMPEvalState& S, float* Out, int32_t AFrom,
                                   int32_t N) const {
    // CalcTree repeats the element that stopped the pass, to raise its error with the position in
    // the text. Should it give a value after all, the rest of the block is completed here.
    // EventIndex stays at the failing element when the exception leaves.
    for (S.EventIndex = AFrom; S.EventIndex < N; ++S.EventIndex)
        Out[S.EventIndex] = CalcTree(P.Tree, S);
}

void TMathParser::CalcKernel(const TMPBlockPlan& P, TMPEvalState& S, float* Out, int32_t N) const {
    constexpr int32_t C = TMPBlockPlan::KernelChunk;
    const int32_t leaves = int32_t(P.Leaves.size());
    // A pass's cells: each leaf's, the spill slots', a spare result; on a
    // cache line's start, so no vector straddles two.
    const size_t cells = size_t(leaves + P.KernelSlots + 1) * C + 16;
    if (S.Scratch.size() < cells) S.Scratch.resize(cells);
    float* leafCells = S.Scratch.data();
    // Moves to the next multiple of 64 bytes, that is 16 floats; the 16 extra cells in the size
    // leave room for it. If the address counted in floats is 5 modulo 16, the pointer moves on by
    // 11, and the outer % 16 keeps an aligned one where it is.
    leafCells += (16 - reinterpret_cast<uintptr_t>(leafCells) / sizeof(float) % 16) % 16;
    float* slots = leafCells + size_t(leaves) * C;
    float* spare = slots + size_t(P.KernelSlots) * C;
    const size_t vecs = size_t(leaves + P.KernelSlots);
    if (S.KernelCells.size() < vecs) S.KernelCells.resize(vecs);
    const float** vec = S.KernelCells.data();
    // The slots follow the leaves because the kernel compiler numbers them from P.Leaves.size()
    // on. Their addresses hold for all passes, while the leaves' entries are set anew in each.
    for (int32_t k = 0; k < P.KernelSlots; ++k)
        vec[leaves + k] = slots + size_t(k) * C;
    for (int32_t base = 0; base < N; base += C) {
        const int32_t want = std::min(C, N - base);
        int32_t n = want;
        for (int32_t k = 0; k < leaves; ++k) {
            float* out = leafCells + size_t(k) * C;
            TMPBlock b{&kZero, 0, &kZero, 0, out, out, 1, base, n, 0, &S};
            const int32_t ok = P.Leaves[size_t(k)]->OpBlock(b);
            // The kernel reads whole passes: a leaf's own cells when it gave
            // them all, else a copy with the rest zero.
            if (!b.ResultStride) {
                // A single value is spread over the chunk, since the kernel steps through cells
                // and knows no stride.
                std::fill(out, out + C, b.Result[0]);
                vec[k] = out;
            } else if (b.N == C) {
                vec[k] = b.Result;
            } else {
                if (b.Result != out) std::copy(b.Result, b.Result + b.N, out);
                // In a last pass of 10 elements the other cells would hold values from before.
                // Zeros give the kernel defined input there; what it computes from them is beyond
                // n and not used.
                std::fill(out + b.N, out + C, 0.0f);
                vec[k] = out;
            }
            n = std::min(n, ok);
        }
        // The kernel returns its first failing division, or the whole chunk size if there is none.
        // Taking the smaller value keeps a failure that a leaf reported earlier, and also the
        // limit of a short last pass.
        n = std::min(n, mathkernel::RunKernel(P, vec, slots, Out + base, spare, n));
        if (n == want) continue;
        CalcElementsFrom(P, S, Out, base + n, N);
        return;
    }
    S.EventIndex = N;
}

// ---- text and freeing ----

std::string TMathParser::FormatTerm(PTTermTreeNode N) const {
    // Writes a tree as formula text, with brackets placed by priority instead of as they were
    // typed.
    if (!N) return "";
    if (N->NodeType == ttntValue) {
        if (N->ValueConstant) return N->ValueConstant->CName;
        char buf[64];
        // The float is printed with 15 digits, so 0.1 appears as 0.100000001490116. The point is
        // then replaced by the separator that ToNumber expects.
        std::snprintf(buf, sizeof buf, "%.15g", double(N->Value));
        std::string s = buf;
        for (char& c : s)
            if (c == '.') c = FormatDecimalSeparator();
        return s;
    }
    // An absent operand is written out as 0, so a formula entered as "-5" comes back as "0 - 5".
    auto child = [&](PTTermTreeNode C) { return C && C->ValueAssigned ? FormatTerm(C) : std::string("0"); };
    // Equal priority needs brackets on the right side only, because ParseSub groups equal
    // operators to the left: a - (b - c) keeps them, while (a - b) - c is written without.
    auto isLooser = [&](PTTermTreeNode C, bool orEqual) {
        return C && C->NodeType == ttntOperator &&
               (C->Operator->OpPriority < N->Operator->OpPriority ||
                (orEqual && C->Operator->OpPriority == N->Operator->OpPriority));
    };
    std::string s;
    if (N->Operator->OpArguments & mpaSetLeft)
        s = isLooser(N->LeftNode, false) ? "(" + child(N->LeftNode) + ") " : child(N->LeftNode) + " ";
    s += N->Operator->OpName;
    if (N->Operator->OpArguments & mpaSetRight)
        s += isLooser(N->RightNode, true) ? " (" + child(N->RightNode) + ")" : " " + child(N->RightNode);
    return s;
}

// Also frees a tree that ParseSub could not finish, where a child may still be null. The recursion
// goes no deeper than the nesting that MaxTermDepth allowed while parsing.
void TMathParser::DeleteTermTree(PTTermTreeNode N) {
    if (!N) return;
    DeleteTermTree(N->LeftNode);
    DeleteTermTree(N->RightNode);
    delete N;
}

// Unlike DeleteTermTree it clears FLastTermTree when that node goes, so the parser does not keep a
// dangling pointer. A plan compiled from the tree points to its nodes and must not be used
// afterwards.
void TMathParser::FreeTermTree(PTTermTreeNode N) {
    if (!N) return;
    FreeTermTree(N->LeftNode);
    FreeTermTree(N->RightNode);
    if (N == FLastTermTree) FLastTermTree = nullptr;
    delete N;
}

} // namespace tarvo
