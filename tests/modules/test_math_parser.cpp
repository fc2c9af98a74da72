// The expression parser: a table of typed texts with their values or their
// errors (code, position, length, description; the descriptions are the ones
// users see, typos included), the locale's decimal separator, constants
// changed under an existing tree, the text written back, and the vocabulary.
#include <cstring>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/base/uBasicUtils.h"
#include "modules/utility/mathparser/uMathKernel.h"
#include "modules/utility/mathparser/uMathParser.h"

namespace tarvo::testing {
namespace {

struct FullParser : TMathParser {
    FullParser() {
        RegisterExtendedOperators();
        RegisterConversionOperators();
    }
};

// Parses and evaluates; on an error, tells where it was raised.
struct Outcome {
    bool Parsed = false, Ok = false;
    float Value = 0;
    TMPError Error = mpeNone;
    int32_t Pos = -1, Len = 0;
    std::string Desc;
};

Outcome Eval(TMathParser& P, const std::string& Text) {
    Outcome o;
    PTTermTreeNode t = nullptr;
    try {
        t = P.ParseTerm(Text);
        o.Parsed = true;
        o.Value = P.CalcTree(t);
        o.Ok = true;
    } catch (const EMathParserException& e) {
        o.Error = e.Error;
        o.Pos = e.ErrorPos;
        o.Len = e.ErrorLength;
        o.Desc = e.ErrorDescription;
        // The parser's properties say the same.
        EXPECT_EQ(P.ParseError(), e.Error) << Text;
        EXPECT_EQ(P.ParseErrorPos(), e.ErrorPos) << Text;
        EXPECT_EQ(P.ParseErrorLength(), e.ErrorLength) << Text;
        EXPECT_EQ(P.ParseErrorDescription(), e.ErrorDescription) << Text;
        EXPECT_STREQ(e.what(), e.ErrorDescription.c_str());
    }
    P.FreeTermTree(t);
    return o;
}

const float kPi = 3.14159265358979f;

TEST(MathParser, ValuesOfTexts) {
    FullParser p;
    const struct {
        const char* Text;
        float Value;
    } cases[] = {
        {"", 0},
        {"()", 0},
        {"(((2)))", 2},
        {" 3 ", 3},
        {"( 3 )", 3},
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"8/2/2", 2},
        {"2^3^2", 64},
        {"-2^2", -4},
        {"-(1)", -1},
        {"10 - 2 + 3", 11},
        {"10 + 2 - 3", 9},
        {"2^-1", 0},
        {"2 ^ (-1)", 0.5f},
        {"- 5", -5},
        {"+7", 7},
        {"max 5", 5},
        {"5 max", 5},
        {"3 min 2", 2},
        {"2 logn 8", 3},
        {"3 nsqrt 27", 3},
        {"2 nsqrt -4", -4},
        {"sin 1 * 2", float(std::sin(1.0) * 2)},
        {"pi sin 1", float(std::sin(1.0))},
        {"SIN(PI/2)", 1},
        {"sinpi", float(std::sin(double(kPi)))},
        {"log 100", 2},
        {"5 log 1000", 3},
        {"ln 1", 0},
        {"sqrt 16", 4},
        {"abs (0-3)", 3},
        {"exp 0", 1},
        {"7 div 2", 3},
        {"(0-7) div 2", -3},
        {"7 mod (0-3)", 1},
        {"(0-7) mod 3", -1},
        {"floor 2.5", 2},
        {"ceil 2.5", 3},
        {"floor (0-2.5)", -3},
        {"3 hypot 4", 5},
        // Digits are not name characters: «arctan2» reads as «arctan 2».
        {"arctan2", float(std::atan(2.0))},
        {"arccos 1", 0},
        {"arcsinh 0", 0},
        {"sec 0", 1},
        {"DegToRad 180", kPi},
        {"radtodeg pi", 180},
        {"GradToDeg 400", 360},
        {"DegToCycle 90", 0.25f},
        {"RadToGrad pi", 200},
        // Beyond the integer ranges the results saturate.
        {"floor (10^12)", 2147483647.0f},
        {"ceil (0-10^12)", -2147483648.0f},
        {"(10^30) div 1", 9223372036854775807.0f},
        {"(0-10^30) div (0-1)", 9223372036854775807.0f},
        {"(10^30) mod 7", 0},
    };
    for (const auto& c : cases) {
        const Outcome o = Eval(p, c.Text);
        ASSERT_TRUE(o.Ok) << "«" << c.Text << "»: " << o.Desc;
        EXPECT_NEAR(o.Value, c.Value, 1e-5f * std::max(1.0f, std::fabs(c.Value))) << "«" << c.Text << "»";
    }
}

TEST(MathParser, ErrorsOfTexts) {
    FullParser p;
    const struct {
        const char* Text;
        bool AtParse;
        TMPError Error;
        int32_t Pos, Len;
        const char* Desc;
    } cases[] = {
        // parse time
        {"(1+2", true, mpeClosingBracketExpected, 5, 0, "closing bracket excepted"},
        {"1+2)", true, mpeBracketNotOpened, 4, 1, "bracket not opened"},
        {"x+1", true, mpeUnknownIdentifier, 1, 1, "unknown identifier\\noperator=x"},
        {"1+x", true, mpeUnknownIdentifier, 2, 2, "unknown identifier\\noperator=+x"},
        {"1e5", true, mpeUnknownIdentifier, 2, 1, "unknown identifier\\noperator=e"},
        {"5 sin 1", true, mpeUnexpectedArgument, 1, 1,
         "unexpected argument\\noperator=sin\\nleft=5 \\nright= 1"},
        {"2pi", true, mpeInvalidArgument, 1, 3, "invalid argument\\noperator=pi"},
        {"1 2", true, mpeInvalidArgument, 1, 3, "invalid argument\\noperator="},
        {"1+(2 3)", true, mpeInvalidArgument, 4, 3, "invalid argument\\noperator="},
        // evaluation: the missing operands
        {"2*-3", false, mpeMissingArgument, 2, 1, "left or right is argument missing in *"},
        {"4/", false, mpeMissingArgument, 2, 1, "left or right is argument missing in /"},
        {"5 -", false, mpeMissingArgument, 3, 1, "right argument is missing in -"},
        {"1+", false, mpeMissingArgument, 2, 1, "right argument is missing in +"},
        {"max", false, mpeMissingArgument, 1, 3, "left or right argument is missing in max"},
        {"min", false, mpeMissingArgument, 1, 3, "left or right argument is missing in min"},
        {"^", false, mpeMissingArgument, 1, 1, "left or right argument is missing power"},
        {"log", false, mpeMissingArgument, 1, 3, "right argument ist missing in log"},
        {"ln", false, mpeMissingArgument, 1, 2, "right argument ist missing in ln"},
        {"2 logn", false, mpeMissingArgument, 3, 4, "left or right argument is missing in logn"},
        {"div", false, mpeMissingArgument, 1, 3, "left or right argument is missing in div"},
        {"mod", false, mpeMissingArgument, 1, 3, "left or right argument is missing in mod"},
        {"hypot", false, mpeMissingArgument, 1, 5, "left or right argument is missing in hypot"},
        {"nsqrt", false, mpeMissingArgument, 1, 5, "left or right argument is missing in Nsqrt"},
        {"arccosh", false, mpeMissingArgument, 1, 7, "right argument is missing arccosh"},
        {"sin cos 1", false, mpeMissingArgument, 1, 3, "right argument is missing in sin"},
        {"tan", false, mpeMissingArgument, 1, 3, "right argument is missing in tan"},
        {"DegToRad", false, mpeMissingArgument, 1, 8, "right argument is missing in deg2rad"},
        {"DegToCycle", false, mpeMissingArgument, 1, 10, "right argument is missing in deg2cycle"},
        {"DegToGrad", false, mpeMissingArgument, 1, 9, "right argument is missing in degtograd"},
        {"RadToDeg", false, mpeMissingArgument, 1, 8, "right argument is missing in rad2deg"},
        {"RadToCycle", false, mpeMissingArgument, 1, 10, "right argument is missing in rad2cycle"},
        {"RadToGrad", false, mpeMissingArgument, 1, 9, "right argument is missing in rad2grad"},
        {"GradToCycle", false, mpeMissingArgument, 1, 11, "right argument is missing in grad2cycle"},
        {"GradToRad", false, mpeMissingArgument, 1, 9, "right argument is missing in grad2rad"},
        {"GradToDeg", false, mpeMissingArgument, 1, 9, "right argument is missing in grad2deg"},
        // evaluation: the operands out of range, placed on the operand
        {"1/0", false, mpeDivisionByZero, 3, 1, ""},
        {"5 div 0", false, mpeCustom, 3, 3, "Division by zero"},
        {"5 mod (1-1)", false, mpeCustom, 3, 3, "Division by zero"},
        {"5 mod 0", false, mpeCustom, 3, 3, "Division by zero"},
        {"1 logn 8", false, mpeDivisionByZero, 1, 1, "division by zero: left argument musn't be 1 in logn"},
        {"0 logn 8", false, mpeInvalidArgument, 1, 1, "left argument must be greater then 0 in logn"},
        {"2 nsqrt (0-4)", false, mpeInvalidArgument, 9, 5,
         "right argument must be greater than or equal 0 in Nsqrt"},
        {"(0-2) nsqrt 4", false, mpeInvalidArgument, 1, 5,
         "left argument must be greater than or equal 0 in Nsqrt"},
        {"sqrt (0-1)", false, mpeInvalidArgument, 6, 5, "argument must be greater than or equal 0 in sqrt"},
        {"log 0", false, mpeInvalidArgument, 5, 1, "negative number in log"},
        {"ln 0", false, mpeInvalidArgument, 4, 1, "negative number in ln"},
        {"arccos 2", false, mpeInvalidArgument, 8, 1, "right argument must be between -1 and 1 inn arccos"},
        {"arcsin 2", false, mpeInvalidArgument, 8, 1, "right argument must be between -1 and 1 in arcsin"},
        {"arctanh 2", false, mpeInvalidArgument, 9, 1,
         "right argument must be between -1 and 1 in in arctanh"},
        {"arccosh 0", false, mpeInvalidArgument, 9, 1,
         "right argument must be greater than or equal to 1 in arccosh"},
        {"cotan 0", false, mpeInvalidArgument, 7, 1, "right argument mustn't be 0 in cotan"},
        // an error inside a subtree passes through unchanged
        {"1 + (2 * (3 / 0))", false, mpeDivisionByZero, 15, 1, ""},
    };
    for (const auto& c : cases) {
        const Outcome o = Eval(p, c.Text);
        EXPECT_FALSE(o.Ok) << "«" << c.Text << "» gave " << o.Value;
        EXPECT_EQ(o.Parsed, !c.AtParse) << "«" << c.Text << "»";
        EXPECT_EQ(int(o.Error), int(c.Error)) << "«" << c.Text << "»";
        EXPECT_EQ(o.Pos, c.Pos) << "«" << c.Text << "»";
        EXPECT_EQ(o.Len, c.Len) << "«" << c.Text << "»";
        EXPECT_EQ(o.Desc, c.Desc) << "«" << c.Text << "»";
    }
}

// "arctan2" is registered but no text reaches it (see above): its checks
// through its function.
TEST(MathParser, Arctan2Function) {
    FullParser p;
    const TMPOperator op = p.GetOperators("arctan2");
    EXPECT_EQ(op.OpPriority, 3);
    TMathParser& base = p;
    TMPEvalState s(&base);
    auto call = [&](float L, float R, TMPArguments A, TMPError& E, std::string& D, TMPArguments& I) {
        E = mpeNone;
        D.clear();
        I = 0;
        return op.OpFunction(L, R, A, E, D, I, s);
    };
    TMPError e;
    std::string d;
    TMPArguments inv;
    EXPECT_FLOAT_EQ(call(1, 1, mpaSetBoth, e, d, inv), float(std::atan2(1.0, 1.0)));
    EXPECT_EQ(e, mpeNone);
    call(1, 0, mpaSetBoth, e, d, inv);
    EXPECT_EQ(e, mpeInvalidArgument);
    EXPECT_EQ(d, "right argument mustn't be 0 in arctan2");
    EXPECT_EQ(inv, mpaSetRight);
    call(0, 0, 0, e, d, inv);
    EXPECT_EQ(e, mpeMissingArgument);
    EXPECT_EQ(d, "left or right argument is missing in arctan2");
}

TEST(MathParser, NestingIsBounded) {
    FullParser p;
    std::string deep(300, '(');
    deep += "1" + std::string(300, ')');
    EXPECT_EQ(Eval(p, deep).Error, mpeCustom);
    std::string chain = "1";
    for (int i = 0; i < 300; ++i)
        chain += "+1";
    EXPECT_EQ(Eval(p, chain).Error, mpeCustom);
    std::string fine = "1";
    for (int i = 0; i < 200; ++i)
        fine += "+1";
    EXPECT_FLOAT_EQ(Eval(p, fine).Value, 201);
    // A long run of name characters is not searched beyond the longest name.
    EXPECT_EQ(Eval(p, std::string(200000, 'x') + "+1").Error, mpeUnknownIdentifier);
}

TEST(MathParser, ParseStateAndLastTree) {
    FullParser p;
    EXPECT_EQ(p.ParseError(), mpeNone);
    EXPECT_EQ(p.ParseErrorPos(), -1);
    PTTermTreeNode t = p.ParseTerm("1+2");
    EXPECT_EQ(p.LastTermTree(), t);
    EXPECT_THROW(p.ParseTerm("(1"), EMathParserException);
    EXPECT_EQ(p.LastTermTree(), t); // a failed parse keeps the last tree
    EXPECT_EQ(p.ParseError(), mpeClosingBracketExpected);
    PTTermTreeNode u = p.ParseTerm("2");
    EXPECT_EQ(p.ParseError(), mpeNone);
    EXPECT_EQ(p.ParseErrorPos(), -1);
    p.FreeTermTree(t);
    EXPECT_EQ(p.LastTermTree(), u);
    p.FreeLastTermTree();
    EXPECT_EQ(p.LastTermTree(), nullptr);
    EXPECT_EQ(p.CalcTree(nullptr), 0);
    EXPECT_EQ(p.FormatTerm(nullptr), "");
}

TEST(MathParser, DecimalSeparatorOfTheLocale) {
    FullParser p;
    const char saved = FormatDecimalSeparator();
    SetFormatDecimalSeparator('.');
    EXPECT_FLOAT_EQ(Eval(p, "1.5").Value, 1.5f);
    EXPECT_EQ(Eval(p, "1,5").Error, mpeInvalidArgument);
    SetFormatDecimalSeparator(',');
    EXPECT_FLOAT_EQ(Eval(p, "1,5").Value, 1.5f);
    EXPECT_EQ(Eval(p, "1.5").Error, mpeInvalidArgument);
    PTTermTreeNode t = p.ParseTerm("0,25+1");
    EXPECT_EQ(p.FormatTerm(t), "0,25 + 1");
    p.FreeTermTree(t);
    SetFormatDecimalSeparator(saved);
}

TEST(MathParser, ConstantsChangeUnderAnExistingTree) {
    FullParser p;
    PTTermTreeNode t = p.ParseTerm("pi*2");
    EXPECT_FLOAT_EQ(p.CalcTree(t), 2 * kPi);
    p.SetConstantValues("PI", 3);
    EXPECT_FLOAT_EQ(p.CalcTree(t), 6);
    EXPECT_FLOAT_EQ(p.GetConstantValues("pi"), 3);
    p.FreeTermTree(t);
}

TEST(MathParser, TreesWrittenBack) {
    FullParser p;
    const std::pair<const char*, const char*> cases[] = {
        {"(1+2)*3", "(1 + 2) * 3"},    {"-5", "0 - 5"}, {"2*(3*4)", "2 * (3 * 4)"}, {"2*3*4", "2 * 3 * 4"},
        {"sin(pi/2)", "sin (pi / 2)"}, {"1.5", "1.5"},
    };
    const char saved = FormatDecimalSeparator();
    SetFormatDecimalSeparator('.');
    for (const auto& [text, written] : cases) {
        PTTermTreeNode t = p.ParseTerm(text);
        EXPECT_EQ(p.FormatTerm(t), written) << text;
        // What is written back parses to the same value.
        PTTermTreeNode u = p.ParseTerm(p.FormatTerm(t));
        EXPECT_FLOAT_EQ(p.CalcTree(u), p.CalcTree(t)) << text;
        p.FreeTermTree(u);
        p.FreeTermTree(t);
    }
    SetFormatDecimalSeparator(saved);
}

TEST(MathParser, RandomDrawsThousandthsFromItsOwnGenerator) {
    FullParser p;
    PTTermTreeNode t = p.ParseTerm("random");
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        const float v = p.CalcTree(t);
        ASSERT_GE(v, 0.001f);
        ASSERT_LE(v, 1.0f + 1e-6f);
        const int k = int(std::lround(v * 1000));
        EXPECT_NEAR(v, float(k) / 1000.0f, 1e-6f);
        seen.insert(k);
    }
    EXPECT_GT(seen.size(), 900u);
    // The process-wide generator is left alone.
    std::srand(42);
    const int a = std::rand();
    std::srand(42);
    p.RegisterExtendedOperators();
    p.CalcTree(t);
    EXPECT_EQ(std::rand(), a);
    p.FreeTermTree(t);
}

float Twice(float, float R, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState&) {
    return 2 * R;
}
float Throws(float, float, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState&) {
    throw std::runtime_error("it broke");
}
float Index(float, float, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState& S) {
    return float(S.EventIndex);
}

TEST(MathParser, VocabularyAtRunTime) {
    TMathParser p;
    const int32_t n = p.OperatorCount();
    p.AddOperator("Twice", &Twice, mpaSetRight);
    EXPECT_EQ(p.OperatorCount(), n + 1);
    EXPECT_EQ(p.GetOperators("TWICE").OpName, "twice");
    EXPECT_EQ(p.GetOperators("twice").OpPriority, 4);
    EXPECT_FLOAT_EQ(Eval(p, "twice 3 + 1").Value, 7);
    p.AddOperator("boom", &Throws, 0);
    EXPECT_EQ(p.GetOperators("boom").OpPriority, 6);
    const Outcome o = Eval(p, "1 + boom");
    EXPECT_EQ(o.Error, mpeCustom);
    EXPECT_EQ(o.Pos, 5);
    EXPECT_EQ(o.Len, 4);
    EXPECT_EQ(o.Desc, "it broke");
    p.DeleteOperator("Twice");
    EXPECT_EQ(Eval(p, "twice 3").Error, mpeUnknownIdentifier);
    try {
        p.DeleteOperator("Nope");
        ADD_FAILURE();
    } catch (const EMathParserException&) {
        ADD_FAILURE() << "not a parser error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "There is no operator named \"Nope\".");
    }
    try {
        p.GetConstantValues("Tau");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "There is no constant named \"Tau\".");
    }
    p.AddConstant("Tau", 2 * kPi);
    EXPECT_EQ(p.ConstantCount(), 2);
    EXPECT_FLOAT_EQ(Eval(p, "TAU/2").Value, kPi);
    p.DeleteConstant("tau");
    EXPECT_EQ(p.ConstantCount(), 1);

    // Two evaluation states read one tree each with its own index.
    p.AddOperator("i", &Index, 0);
    PTTermTreeNode t = p.ParseTerm("i*10");
    TMPEvalState s1(&p), s2(&p);
    s1.EventIndex = 2;
    s2.EventIndex = 5;
    EXPECT_FLOAT_EQ(p.CalcTree(t, s1), 20);
    EXPECT_FLOAT_EQ(p.CalcTree(t, s2), 50);
    p.FreeTermTree(t);
}

} // namespace
// A block computes what the elements compute one by one: the same bits, the
// same first error (code, place, text and element) with the same cells
// written before it, and the same draws of "random". Two inputs of 300
// elements (more than one pass of a block): "a" with its own block form,
// "b" without one; a has a 0 at element 5, b one at 270, and b is negative
// from element 100 on. Arithmetic over block forms runs as one kernel: it is
// checked in each vector width, and with denormals flushed on a plan laid
// out without (as the main thread lays out what the audio thread runs).
std::vector<float> gBlockA, gBlockB;

float BlockVarA(float, float, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState& S) {
    return gBlockA[size_t(S.EventIndex) % gBlockA.size()];
}
float BlockVarB(float, float, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState& S) {
    return gBlockB[size_t(S.EventIndex) % gBlockB.size()];
}
void BlockVarBBlockCopy(TMPBlock& B) {
    for (int32_t i = 0; i < B.N; ++i)
        B.Out[i] = gBlockB[size_t(B.Base + i) % gBlockB.size()];
}
int32_t BlockVarABlock(TMPBlock& B) {
    for (int32_t i = 0; i < B.N; ++i)
        B.Out[i] = gBlockA[size_t(B.Base + i) % gBlockA.size()];
    return B.N;
}

// c reads b's cells where they stand, as an inlet does; k is one -0 for all.
int32_t BlockVarCBlock(TMPBlock& B) {
    if (B.Base + B.N <= int32_t(gBlockB.size()))
        B.Result = gBlockB.data() + B.Base;
    else
        BlockVarBBlockCopy(B);
    return B.N;
}
const float kMinusZero = -0.0f;
float BlockVarK(float, float, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState&) {
    return kMinusZero;
}
int32_t BlockVarKBlock(TMPBlock& B) {
    B.Result = &kMinusZero;
    B.ResultStride = 0;
    return B.N;
}

struct BlockRun {
    std::vector<float> Out;
    bool Failed = false;
    TMPError Error = mpeNone;
    int32_t Pos = 0, Len = 0, At = -1;
    std::string Desc;
    uint32_t NextDraw = 0;
};

TEST(MathParser, BlocksComputeWhatElementsCompute) {
    constexpr int32_t N = 300;
    gBlockA.clear();
    gBlockB.clear();
    for (int32_t i = 0; i < N; ++i) {
        gBlockA.push_back(i == 5 ? 0.0f : float(i) * 0.37f - 20.0f);
        gBlockB.push_back(i == 270 ? 0.0f : i < 100 ? float(N - i) * 0.5f : -float(i) / 7.0f);
    }
    FullParser p;
    p.AddOperatorEx("a", &BlockVarA, 0, 6, &BlockVarABlock);
    p.AddOperatorEx("b", &BlockVarB, 0, 6);
    p.AddOperatorEx("c", &BlockVarB, 0, 6, &BlockVarCBlock);
    p.AddOperatorEx("k", &BlockVarK, 0, 6, &BlockVarKBlock);
    p.AddConstant("nought", 0);
    // 1e-37, 2^127 and 2^-126, written out: the parser takes no exponents.
    const std::string small = "0." + std::string(36, '0') + "1",
                      big = "170141183460469231731687303715884105728",
                      least = "0." + std::string(37, '0') + "11754944";
    std::vector<std::string> formulas = {
        "a*b+a/2-b*3+a*a-b/4+a/2+b*b-a+b*2+a-1+a*b", // the benchmark's
        "-a",
        "a",
        "2",
        "pi*a+2",
        "(a max b) min 3",
        "a min -b",
        "b/a*0+1",
        "sin(a)*b",
        "a/b",         // fails at 270, in the second pass
        "1/a+sqrt(b)", // 1/a fails first, at 5
        "sqrt(b)+1/a", // the same element, but sqrt in the tree's order
        "sqrt(b)*2",   // fails at 100
        "a/(b-b)",     // at 0
        "a/0.5",       // by powers of two through their reciprocals
        "b/-4",
        "a/3", // not a power of two: divided
        "2/4",
        "a*" + small + "/1024", // quotients below the normal range
        "a/" + big,             // a reciprocal below the normal range
        "b/" + least,           // and one just inside it
        "1+",                   // a missing operand: at 0
        "random*a",             // one generator
        "random+a*random",      // two: element by element
        "floor(a)+ceil(b) mod 3",
        "a*c+a/2-c*3+a*a-c/4+a/2+c*c-a+c*2+a-1+a*c", // in the kernel
        "((a+c)*(a-c))/((a*2)-(c+1))-((c max a)*(a min 3)-(c-a)/(a+1))",
        "2/4+a*(3-3)", // folded
        "1/0+a",       // a literal divisor of 0: at 0
        "a/nought",    // a constant one, read when evaluated
        "nought/nought+a",
        "a*((" + small + "*0.001)*1" + std::string(30, '0') + ")", // not folded: flushed in the kernel
        "c/" + least + "-a*" + small,
    };
    // Each operator with its operands in each place: a variable, a literal
    // or constant, a computed value, one held while the other side is
    // computed, and one operator over variables folded into the step of its
    // neighbour (dividing by it or divided by it too).
    for (const char* op : {"+", "-", "*", "/", " max ", " min "})
        for (const char* shape : {"a@c", "a@2", "2@c", "pi@2", "(a*c)@c", "(a*c)@3", "c@(a*c)", "3@(a-c)",
                                  "(a-c)@(c*a)", "(a-c)@((c*a)-(a/c))", "k@a", "a@k", "(a@c)@(k@a)",
                                  "((a-c)*c)@(a-c)", "(a*c-a)@(c/4)", "(c/4)@(a*c-a)", "(a*c-2)@(pi-a)"}) {
            std::string f = shape;
            for (size_t at; (at = f.find('@')) != std::string::npos;)
                f.replace(at, 1, op);
            formulas.push_back(f);
        }
    const auto flushed = [](bool On) {
#if defined(__x86_64__)
        const unsigned ftzDaz = 0x8040;
        _mm_setcsr(On ? _mm_getcsr() | ftzDaz : _mm_getcsr() & ~ftzDaz);
#else
        (void)On;
#endif
    };
    for (const int32_t lanes : {16, 8, 4})
        for (const bool flush : {false, true})
            for (const std::string& f : formulas) {
                PTTermTreeNode t = p.ParseTerm(f);
                const TMPBlockPlan plan = TMathParser::CompileBlockPlan(t);
                mathkernel::LimitKernelWidth(lanes);
                flushed(flush);
                const auto run = [&](bool Block) {
                    BlockRun r;
                    r.Out.assign(N, -7.0f);
                    TMPEvalState s(&p);
                    s.Random.seed(11);
                    try {
                        if (Block)
                            p.CalcBlockPlan(plan, s, r.Out.data(), N);
                        else
                            for (s.EventIndex = 0; s.EventIndex < N; ++s.EventIndex)
                                r.Out[size_t(s.EventIndex)] = p.CalcTree(t, s);
                    } catch (const EMathParserException& e) {
                        r.Failed = true;
                        r.Error = e.Error;
                        r.Pos = e.ErrorPos;
                        r.Len = e.ErrorLength;
                        r.Desc = e.ErrorDescription;
                    }
                    r.At = s.EventIndex;
                    r.NextDraw = uint32_t(s.Random());
                    return r;
                };
                const BlockRun one = run(false), block = run(true);
                flushed(false);
                mathkernel::LimitKernelWidth(16);
                SCOPED_TRACE(f + " in " + std::to_string(lanes) + " lanes" +
                             (flush ? ", denormals flushed" : ""));
                EXPECT_EQ(block.Failed, one.Failed) << f;
                EXPECT_EQ(block.Error, one.Error) << f;
                EXPECT_EQ(block.Pos, one.Pos) << f;
                EXPECT_EQ(block.Len, one.Len) << f;
                EXPECT_EQ(block.Desc, one.Desc) << f;
                EXPECT_EQ(block.At, one.At) << f;
                EXPECT_EQ(block.NextDraw, one.NextDraw) << f;
                EXPECT_EQ(std::memcmp(block.Out.data(), one.Out.data(), sizeof(float) * N), 0) << f;
                p.FreeTermTree(t);
            }
}

} // namespace tarvo::testing
