#pragma once
// Texts of MIDI messages: the message-type table and its quoted list, note
// names, the white-key test, the short one-line form of a message held in an
// event, the long form of a raw message with an optional SysEx dump, and the
// hexadecimal and character dumps. All texts are UTF-8.
#include <cstdint>
#include <string>

#include "core/model/uEVT.h"

namespace tarvo {

struct TMidiMessageName {
    const char* name;
    uint8_t status;
};
inline constexpr int32_t MidiMessageCount = 18;

// Fills the message table and builds the message list (start-up, main thread,
// before any reader); FinalizeMidiMessageTable releases them at the end.
void InitMidiMessageTable();
void FinalizeMidiMessageTable();
// The quoted names joined by commas, in table order; empty before the table is filled.
std::string MidiMessageList();
// Entry index (0 .. MidiMessageCount - 1) of the table; a blank entry outside.
TMidiMessageName MidiMessageEntry(int32_t index);
// Name of the table entry whose status equals status exactly, else "UNKNOW".
std::string MidiStatusName(int32_t status);

std::string NoteNumberToText(int32_t n);
bool IsWhiteKey(int32_t n);
// Short one-line text of the message in cell index of the event.
std::string MidiEventToText(int32_t index, const TEVT& event);
// Long text of a raw message with an optional block of length SysEx bytes.
std::string MidiBytesToText(TMIDI message, int32_t length, const uint8_t* data);
// Hexadecimal and character dumps: at most 1024 bytes, then "...".
std::string BytesToHexText(const uint8_t* data, int32_t count);
std::string BytesToCharText(const uint8_t* data, int32_t count);

} // namespace tarvo
