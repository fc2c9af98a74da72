#pragma once
// The keyed scrambler: an XOR stream driven by a text key. It only keeps files
// and short texts from being readable as plain text; it protects nothing.
// The same operation scrambles and unscrambles. Stateless apart from the key
// setting: every call may run on any thread.
#include <cstdint>
#include <string>

namespace tarvo {

// The key used for ".Encrypted." files and the shipped scrambled files. It is a
// setting whose default is the key earlier builds used, so their files still load.
std::string ScramblerKey();
void SetScramblerKey(const std::string& Key);
extern const char* const DefaultScramblerKey;

// Scrambles Count bytes in place. Returns false (and changes nothing) for an
// empty key; a count of 0 or less does nothing and returns true.
bool EncryptBuffer(void* Buffer, int32_t Count, const std::string& Key);

// Reads Source whole, scrambles it and writes Dest (created or replaced; Source
// and Dest may be the same file). Returns false, traced, when the key is empty
// or a file cannot be read or written; Dest is then not written.
bool EncryptFile(const std::string& Source, const std::string& Dest, const std::string& Key);
bool DecryptFile(const std::string& Source, const std::string& Dest, const std::string& Key);

// Text form: the scrambled bytes of the text's UTF-8, each taken as one 8-bit
// character, encoded in UTF-8 and then in unpadded Base64. An empty key gives
// the argument unchanged.
std::string EncryptString(const std::string& Text, const std::string& Key);
std::string DecryptString(const std::string& Text, const std::string& Key);

// Standard Base64 without line breaks; Base64Decode accepts missing padding and
// skips characters outside the alphabet.
std::string Base64Encode(const std::string& Bytes);
std::string Base64Decode(const std::string& Text);

} // namespace tarvo
