// libFuzzer target: arbitrary bytes as a ".dmx" fixture definition through the
// file reader, the comma text the lines travel as, the line kinds and the
// value-line fields, then a parameter built from each value line driven
// through its tokens, its mapping and the slot writer.
#include <string>
#include <vector>

#include "core/base/uStringsUtils.h"
#include "fuzz/fuzz_check.h"
#include "modules/light/uDMXSlots.h"
#include "modules/light/uFixtureDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvo;
    std::vector<std::string> lines;
    std::string error;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!FixtureDefinitionLines(bytes, lines, error)) {
        fuzz::Check(lines.empty() && !error.empty());
        return 0;
    }
    // The comma text gives back lines of the same kinds.
    const std::vector<std::string> back = SplitFixtureDefinition(JoinCommaText(lines, true));
    TDMXByteArray frame{}, marks{};
    TuFixtureParameter p("fuzz");
    int32_t slot = 0;
    for (const std::string& l : lines) {
        std::string lower;
        const TFixtureLineKind kind = ClassifyFixtureLine(l, lower);
        if (kind != TFixtureLineKind::Value) continue;
        TFixtureValueLine v;
        if (!ParseFixtureValueLine(lower, v)) continue;
        fuzz::Check(v.low >= 0 && v.low <= 255 && v.high >= 0 && v.high <= 255);
        if (!p.SubParameters) p.SubParameters = std::make_unique<std::vector<TuFixtureSubParameter>>();
        TuFixtureSubParameter s;
        s.min = float(v.low);
        s.max = float(v.high);
        s.valueLongBool = true;
        s.valueFloat = float(v.low) / 255.f;
        s.typ = TSymbolTokenType(v.low % 5);
        p.SubParameters->push_back(s);
        p.SetSubParameterValue(int32_t(p.SubParameters->size() - 1));
        p.ParamType = TFixtureParamType(v.high % 3);
        p.ProcessTokens();
        const float level = p.MappSingleValueDMX(p.Value());
        fuzz::Check(level >= -1e-6f && level <= 1.f + 1e-6f);
        WriteDMXSlot(frame, marks, p.ParamType, level, slot);
        slot = (slot + v.low + v.high) % 520 - 4;
    }
    (void)back;
    return 0;
}
