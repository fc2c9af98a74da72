#include "core/model/uFlowTypes.h"

#include <atomic>

namespace tarvo {

const TFL_LIST_TOKEN FlowTypeTable[FlowTypeTableCount] = {
    {NONE, "NONE", clg1, clg2, "", 0, -1},
    {ALL_DATA, "ALL_DATA", clDataFlow, clLiterDATAflow, "", -1, -1},
    {ALL_DATA_DISCRETE, "ALL_DATA_DISCRETE", clDataFlow, clLiterDATAflow, "", -1, -1},
    {DATA_FLOAT, "DATA_FLOAT", clDataFlow, clLiterDATAflow, "Type: data float", 6, -1},
    {AUDIO, "AUDIO", clAudioFlow, clLiterAUDIOflow, "Type: audio", -1, 1},
    {GAIN, "GAIN", clDataFlow, clLiterDATAflow, "Type: gain", 1, -1},
    {SWITCH, "SWITCH", clSwitchFlow, clLiterSwitchflow, "Type: switch", 3, -1},
    {TRIGGER, "TRIGGER", clTriggerFlow, clLiterTriggerflow, "Type: trigger", 4, -1},
    {MIDINOTE, "MIDINOTE", clDataFlow, clLiterDATAflow, "Type: midinote", 13, -1},
    {TIMECODE, "TIMECODE", clDataFlow, clLiterDATAflow, "Type: timecode", 11, -1},
    {INTEGER, "INTEGER", clDataFlow, clLiterDATAflow, "Type: integer", -1, -1},
    {LISTBOX, "LISTBOX", clListboxflow, clLiterListboxflow, "Type: listbox", 8, -1},
    {ALL_TEXT, "ALL_TEXT", clTextFlow, clLiterTextflow, "", -1, -1},
    {TEXT, "TEXT", clTextFlow, clLiterTextflow, "Type: text", -1, 7},
    {FILENAME, "FILENAME", clTextFlow, clLiterTextflow, "Type: filename", 12, -1},
    {DIRECTORY, "DIRECTORY", clTextFlow, clLiterTextflow, "Type: directory", 2, -1},
    {PASSWORD, "PASSWORD", clTextFlow, clLiterTextflow, "Type: password", 16, -1},
    {ALL_CARDINAL, "ALL_CARDINAL", clPointerFlow, clLiterPointerFlow, "", -1, -1},
    {HEXA, "HEXA", clPointerFlow, clLiterPointerFlow, "Type: hexadecimal", -1, -1},
    {BITWISE, "BITWISE", clBitwiseFlow, clLiterBitwiseFlow, "Type: bitwise", -1, 9},
    {COLOR, "COLOR", clColorFlow, clLiterColorflow, "Type: color", 7, 12},
    {MIDI, "MIDI", clMIDIFlow, clLiterMIDIflow, "Type: midi", -1, 4},
    {POINTER, "POINTER", clPointerFlow, clLiterPointerFlow, "Type: pointer", 11, -1},
    {BITMAP, "BITMAP", clVideoFlow, clLiterVideoFlow, "Type: video", -1, 8},
    {ARRAY, "ARRAY", clArrayFlow, clLiterARRAYflow, "Type: array", 9, 5},
    {SYSEX, "SYSEX", clArrayFlow, clLiterARRAYflow, "Type: sysex", -1, -1},
    {MIDI2, "MIDI2", clMIDIFlow, clLiterMIDIflow, "Type: midi2", -1, -1},
    {GENERIC, "GENERIC", clg10, clg11, "Type: generic (all flows)", -1, -1},
    {ALL_NUMBER, "ALL_NUMBER", clg5, clg6, "Type: generic number (all numbers)", -1, -1},
    {ALL, "ALL", clg10, clg11, "Type: generic (all flows)", -1, -1},
};

const TFlowCompatibility FlowCompatibilityTable[FlowCompatibilityCount] = {
    {AUDIO, ALL_DATA},
    {AUDIO, ALL_NUMBER},
    {AUDIO, ARRAY},
    {ALL_DATA, ALL_DATA_DISCRETE},
    {ALL_DATA, ALL_NUMBER},
    {ALL_DATA, ARRAY},
    {ALL_DATA, LISTBOX},
    {BITWISE, ALL_CARDINAL},
    {ALL_DATA_DISCRETE, ALL_DATA},
    {ALL_DATA_DISCRETE, ALL_NUMBER},
    {ALL_DATA_DISCRETE, ARRAY},
    {ALL_NUMBER, ARRAY},
    {ALL_DATA, SWITCH},
    {LISTBOX, ALL_DATA_DISCRETE},
    {LISTBOX, SWITCH},
    {LISTBOX, ALL_NUMBER},
    {LISTBOX, ARRAY},
    {ALL_DATA, ALL_DATA},
    {ALL_TEXT, ALL_TEXT},
    {SWITCH, TRIGGER},
    {ARRAY, SYSEX},
};

namespace {

const TFL_LIST_TOKEN* FindRow(uint32_t v) {
    for (const auto& row : FlowTypeTable)
        if (row.flowtype == v) return &row;
    return nullptr;
}

} // namespace

TAlphaColor FlowPaletteColor(TColorSet entry) {
    return Palette(entry);
}

bool TFlowType::isInSet(const TFlowTypeSet& set) const {
    for (uint32_t m : set)
        if (isType(m)) return true;
    return false;
}

TAlphaColor TFlowType::getFlowColor() const {
    const TFL_LIST_TOKEN* row = FindRow(Value);
    return FlowPaletteColor(row ? row->color : clDataFlow);
}

TAlphaColor TFlowType::getLiteFlowColor() const {
    const TFL_LIST_TOKEN* row = FindRow(Value);
    return FlowPaletteColor(row ? row->liteColor : clLiterDATAflow);
}

std::string TFlowType::getHelpStr() const {
    const TFL_LIST_TOKEN* row = FindRow(Value);
    return row ? row->helpStr : "";
}

std::string TFlowType::getCaption() const {
    const TFL_LIST_TOKEN* row = FindRow(Value);
    return row ? row->caption : "";
}

bool FlowTypesCompatible(uint32_t a, uint32_t b) {
    if (a == b || a == GENERIC || b == GENERIC) return true;
    const TFlowType fa(a), fb(b);
    for (const auto& pair : FlowCompatibilityTable)
        if ((fa.isType(pair.src) && fb.isType(pair.dst)) || (fb.isType(pair.src) && fa.isType(pair.dst)))
            return true;
    return false;
}

std::string GetFlowTypeHelpStr(uint32_t v) {
    return TFlowType(v).getHelpStr();
}

} // namespace tarvo
