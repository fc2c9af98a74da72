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

struct TMPOperator {
    std::string OpName;
    TMPArguments OpArguments = 0;
    TMPOperatorFunction OpFunction = nullptr;
    int8_t OpPriority = 0;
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
                       int16_t Priority);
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
