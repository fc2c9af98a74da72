#pragma once
// The expression parser of the formula module: a line of typed text becomes a
// tree of operator and value nodes once, and the tree is evaluated in single
// precision as often as wanted. The vocabulary is a run-time table, so owners
// add their own variables as operators without operands.
//
// Threads: parsing and the vocabulary belong to one thread. Evaluation reads
// the tree and the records only and keeps its index, errors and random
// generator in a TMPEvalState, so each thread that evaluates a tree brings
// its own state.
#include <cstdint>
#include <list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo {

enum TMPError : uint8_t {
    mpeNone = 0,
    mpeUnknownIdentifier = 1,
    mpeInvalidArgument = 2,
    mpeMissingArgument = 3,
    mpeUnexpectedArgument = 4,
    mpeBracketNotOpened = 5,
    mpeClosingBracketExpected = 6,
    mpeDivisionByZero = 7,
    mpeCustom = 8,
};
// The default description of a code ("" for mpeNone and mpeCustom).
std::string MPErrorDescription(TMPError E);

enum TMPArgument : uint8_t { mpaLeft = 0, mpaRight = 1 };
// Bit 0 left, bit 1 right.
using TMPArguments = uint8_t;
inline constexpr TMPArguments mpaSetLeft = 1, mpaSetRight = 2, mpaSetBoth = 3;

class TMathParser;
struct TMPEvalState;

using TMPOperatorFunction = float (*)(float LeftArg, float RightArg, TMPArguments AssignedArguments,
                                      TMPError& Error, std::string& ErrorDescription,
                                      TMPArguments& InvalidArguments, TMPEvalState& AState);

// An operator over a run of elements at once (CalcTreeBlock). An operand is
// one value per element (stride 1) or one value for all (stride 0).
struct TMPBlock {
    const float* L;
    int32_t LStride;
    const float* R;
    int32_t RStride;
    float* Out; // N cells the function may write
    // What the function gives: Out with stride 1 unless it sets otherwise
    // (storage that stays valid during the evaluation).
    const float* Result;
    int32_t ResultStride;
    int32_t Base, N; // elements Base .. Base + N - 1
    TMPArguments Assigned;
    TMPEvalState* State;
};
// Gives, for each element, exactly what the operator's function gives;
// returns the first element (0 .. N - 1) whose evaluation fails, N when none.
using TMPBlockFunction = int32_t (*)(TMPBlock& B);

struct TMPOperator {
    std::string OpName;
    TMPArguments OpArguments = 0;
    TMPOperatorFunction OpFunction = nullptr;
    int8_t OpPriority = 0;
    // Optional; without it a block calls OpFunction element by element.
    TMPBlockFunction OpBlock = nullptr;
    // Its results depend on the order of calls (a generator): a tree that
    // holds one is computed element by element.
    bool OpStateful = false;
};

struct TMPConstant {
    std::string CName;
    float CValue = 0;
};

enum TTermTreeNodeType : uint8_t { ttntValue = 0, ttntOperator = 1 };

struct TTermTreeNode {
    TTermTreeNodeType NodeType = ttntValue;
    TTermTreeNode* LeftNode = nullptr;
    TTermTreeNode* RightNode = nullptr;
    const TMPOperator* Operator = nullptr;
    float Value = 0;
    const TMPConstant* ValueConstant = nullptr;
    bool ValueAssigned = false;
    int32_t OperatorPos = 0, LeftArgPos = 0, LeftArgLength = 0, RightArgPos = 0, RightArgLength = 0;
};
using PTTermTreeNode = TTermTreeNode*;

// A run of operand values: one per element (stride 1) or one for all (0).
struct TMPRun {
    const float* P;
    int32_t Stride;
};

// A tree laid out for block evaluation: the operator nodes as post-order
// steps over a table of runs, which holds first the tree's values and a
// zero (read where they stand), then one run per stack position, then one
// per operand-less operator (a variable), computed once per pass. Valid as
// long as its tree and the operators it names.
struct TMPBlockStep {
    const TMPOperator* Op = nullptr;
    int32_t Run = 0;  // the run its value goes to (its stack position's)
    int32_t Slot = 0; // its stack position: scratch runs 2 Slot and 2 Slot + 1
    int32_t L = 0, R = 0;
    // An operand occupies the same position: the step writes the scratch
    // run that operand does not use.
    bool Here = false;
    TMPArguments Assigned = 0;
};
// A step of the arithmetic kernel: its operator and form, and its operands
// (a leaf or spill slot, or a scalar; for a step that folds one operator
// over leaves and scalars into its operand, that operator's).
struct TMPKernelStep {
    uint16_t Code = 0;
    int16_t L = 0, R = 0;
};
struct TMPBlockPlan {
    static constexpr int32_t MaxLeaves = 16;
    // Elements per pass of the kernel.
    static constexpr int32_t KernelChunk = 64;
    TMPBlockPlan() = default;
    // Moved, never copied: the kernel's scalars may point into the plan.
    TMPBlockPlan(TMPBlockPlan&&) = default;
    TMPBlockPlan& operator=(TMPBlockPlan&&) = default;
    TMPBlockPlan(const TMPBlockPlan&) = delete;
    TMPBlockPlan& operator=(const TMPBlockPlan&) = delete;
    PTTermTreeNode Tree = nullptr;
    std::vector<TMPRun> Fixed; // the values, then the zero
    int32_t Positions = 0;
    std::vector<const TMPOperator*> Leaves;
    std::vector<TMPBlockStep> Steps;
    int32_t Root = 0;
    bool Stateful = false;
    // The tree as one arithmetic kernel (uMathKernel.h) when it is one, else
    // empty: its steps, the scalars they read where they stand (the tree's
    // values, the parser's constants, the plan's folded KernelLiterals) and
    // the spill slots they need.
    std::vector<TMPKernelStep> Kernel;
    std::vector<const float*> KernelScalars;
    std::vector<float> KernelLiterals;
    int32_t KernelSlots = 0;
};

class EMathParserException : public std::exception {
  public:
    EMathParserException(TMPError AError, int32_t APos, int32_t ALength, std::string ADescription)
        : Error(AError), ErrorPos(APos), ErrorLength(ALength), ErrorDescription(std::move(ADescription)) {}
    const char* what() const noexcept override { return ErrorDescription.c_str(); }
    TMPError Error;
    int32_t ErrorPos, ErrorLength;
    std::string ErrorDescription;
};

// What one evaluating thread keeps: the element index that operator
// functions read, the last evaluation error and the generator of "random".
struct TMPEvalState {
    explicit TMPEvalState(const TMathParser* AParser);
    const TMathParser* Parser;
    int32_t EventIndex = 0;
    TMPError Error = mpeNone;
    int32_t ErrorPos = -1, ErrorLength = 0;
    std::string ErrorDescription;
    std::mt19937 Random;
    // What the caller's own operators read during one evaluation (the formula
    // module: its inputs); null outside it.
    const void* Context = nullptr;
    // The block evaluation's operand storage; grows only.
    std::vector<float> Scratch;
    std::vector<TMPRun> Runs;
    std::vector<const float*> KernelCells;
};

class TMathParser {
  public:
    // Operators and brackets nested deeper than this fail to parse (mpeCustom).
    static constexpr int32_t MaxTermDepth = 256;
    TMathParser();
    virtual ~TMathParser() = default;
    TMathParser(const TMathParser&) = delete;
    TMathParser& operator=(const TMathParser&) = delete;

    void AddOperatorEx(const std::string& Name, TMPOperatorFunction OperatorFunction, TMPArguments Arguments,
                       int16_t Priority, TMPBlockFunction Block = nullptr, bool Stateful = false);
    void AddOperator(const std::string& Name, TMPOperatorFunction OperatorFunction, TMPArguments Arguments);
    void DeleteOperator(const std::string& Name);
    int32_t OperatorCount() const { return int32_t(FOperatorList.size()); }
    void AddConstant(const std::string& Name, float Value);
    void DeleteConstant(const std::string& Name);
    int32_t ConstantCount() const { return int32_t(FConstantList.size()); }
    TMPOperator GetOperators(const std::string& Name) const;
    void SetOperators(const std::string& Name, const TMPOperator& Op);
    TMPConstant GetConstants(const std::string& Name) const;
    void SetConstants(const std::string& Name, const TMPConstant& C);
    float GetConstantValues(const std::string& Name) const;
    void SetConstantValues(const std::string& Name, float Value);

    PTTermTreeNode ParseTerm(const std::string& ATerm);
    // Evaluates with the parser's own state; its errors become the parser's.
    float CalcTree(PTTermTreeNode ATreeRootNode);
    // Evaluates with the caller's state (another thread's); the parser is not written.
    float CalcTree(PTTermTreeNode ATreeRootNode, TMPEvalState& AState) const;
    // Out[i] := the tree at AState.EventIndex = i for i = 0 .. N - 1, one node
    // over many elements at a time: the same results and the same first error
    // (raised with Out filled before the failing element, AState.EventIndex
    // on it) as evaluating element by element; EventIndex is N after success.
    // A tree with a stateful operator is evaluated element by element.
    static TMPBlockPlan CompileBlockPlan(PTTermTreeNode ATreeRootNode);
    void CalcBlockPlan(const TMPBlockPlan& APlan, TMPEvalState& AState, float* Out, int32_t N) const;
    void CalcTreeBlock(PTTermTreeNode ATreeRootNode, TMPEvalState& AState, float* Out, int32_t N) const {
        CalcBlockPlan(CompileBlockPlan(ATreeRootNode), AState, Out, N);
    }
    std::string FormatTerm(PTTermTreeNode ATermTree) const;
    void FreeTermTree(PTTermTreeNode ATermTree);
    void FreeLastTermTree() { FreeTermTree(FLastTermTree); }
    // Frees a tree without touching any parser.
    static void DeleteTermTree(PTTermTreeNode ATermTree);

    void RegisterStandardOperators();
    void RegisterExtendedOperators();
    void RegisterConversionOperators();

    TMPError ParseError() const { return FParseError; }
    void SetParseError(TMPError E);
    int32_t ParseErrorPos() const { return FParseErrorPos; }
    int32_t ParseErrorLength() const { return FParseErrorLength; }
    const std::string& ParseErrorDescription() const { return FParseErrorDescription; }
    void SetParseErrorDescription(const std::string& D) { FParseErrorDescription = D; }
    PTTermTreeNode LastTermTree() const { return FLastTermTree; }

    int32_t& EventIndex() { return FState.EventIndex; }

  private:
    const TMPOperator* FindOperator(const std::string& Name) const;
    const TMPConstant* FindConstant(const std::string& Name) const;
    bool IsName(const std::string& Name) const { return FindOperator(Name) || FindConstant(Name); }
    // The last name token ending before End (0-based, exclusive); false when none.
    bool PrevToken(const std::string& S, int32_t End, int32_t& Start, int32_t& Len) const;
    PTTermTreeNode ParseSub(const std::string& ATerm, int32_t Base);
    // CalcBlockPlan with the plan's arithmetic kernel.
    void CalcKernel(const TMPBlockPlan& APlan, TMPEvalState& AState, float* Out, int32_t N) const;
    // Out[AFrom..N) element by element, so the first failing element raises
    // its error as it does alone.
    void CalcElementsFrom(const TMPBlockPlan& APlan, TMPEvalState& AState, float* Out, int32_t AFrom,
                          int32_t N) const;
    [[noreturn]] void Raise(TMPError E, int32_t Pos, int32_t Len, const std::string& Desc);

    std::list<TMPConstant> FConstantList;
    std::list<TMPOperator> FOperatorList;
    TMPError FParseError = mpeNone;
    int32_t FParseErrorPos = -1, FParseErrorLength = 0;
    std::string FParseErrorDescription;
    PTTermTreeNode FLastTermTree = nullptr;
    TMPEvalState FState;
    int32_t FLongestName = 0, FDepth = 0;
};

} // namespace tarvo
