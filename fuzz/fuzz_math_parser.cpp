// Formulas as typed or loaded from patch files: parsed with the whole
// vocabulary and evaluated. A text either parses or raises a parser error
// placed inside the text; an evaluation gives a value or a parser error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "modules/utility/mathparser/uMathParser.h"

using namespace tarvo;

using tarvo::fuzz::Check;

namespace {

float Variable(float, float, TMPArguments, TMPError&, std::string&, TMPArguments&, TMPEvalState& S) {
    return float(S.EventIndex);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMathParser* parser = [] {
        auto* p = new TMathParser;
        p->RegisterExtendedOperators();
        p->RegisterConversionOperators();
        for (const char* v : {"a", "b", "c", "d", "e", "f"})
            p->AddOperatorEx(v, &Variable, 0, 6);
        return p;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int32_t n = int32_t(size);
    PTTermTreeNode tree = nullptr;
    try {
        tree = parser->ParseTerm(text);
    } catch (const EMathParserException& e) {
        Check(e.Error != mpeNone);
        Check(e.ErrorPos >= 1 && e.ErrorLength >= 0 && e.ErrorPos + e.ErrorLength <= n + 1);
        Check(parser->ParseError() == e.Error && parser->ParseErrorPos() == e.ErrorPos);
        return 0;
    }
    TMPEvalState state(parser);
    for (int32_t i = 0; i < 3; ++i) {
        state.EventIndex = i;
        try {
            (void)parser->CalcTree(tree, state);
        } catch (const EMathParserException& e) {
            Check(e.Error != mpeNone);
            Check(e.ErrorPos >= 1 && e.ErrorLength >= 0 && e.ErrorPos + e.ErrorLength <= n + 1);
        }
    }
    (void)parser->FormatTerm(tree);
    parser->FreeTermTree(tree);
    return 0;
}
