#pragma once
// Small global routines used everywhere: the millisecond clock, number texts,
// date-time stamps, hashes and the checksum (the main thread:
// core/log/uMainThread.h; auxiliary programs: core/files/uProcesses.h; geometry
// and screen: core/model/uGeometry.h). All are safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// ---- Threads ----

void SleepMicro(int32_t n);
// Not available on this platform: they do nothing.
void ShutdownComputer();
void RebootComputer();
// The library's symbol Name, else "_" + Name; nullptr when neither exists.
void* GetProcAddressUnderscore(void* Lib, const char* Name);
void EmptyDebugHook();
// Resident memory of the process in GiB; 0 when it cannot be read.
float GetUsedMemoryGB();
// Gives the system back the pages the allocator keeps free, in every
// thread's heap and between the blocks in use, not only at each heap's end
// (the start's temporary texts and tables). Takes each heap's lock in turn:
// not on a real-time thread.
void GiveBackFreedHeapMemory();

// ---- Clock: the monotonic clock in units of 100 ns, counted from InitStartTime ----
double InitStartTime();
double GetElapsedTicks();
double GetElapsedMs();

// ---- Float formats and number text ----
std::string GetFloatFormat(int32_t Decimals);
int32_t GetFloatFormatDecimals(const std::string& Format);
// The decimal separator of the process's format settings ("." unless changed).
char FormatDecimalSeparator();
void SetFormatDecimalSeparator(char c);
// General format with 7 significant digits (exponent form as "1.234568E15").
std::string FloatToStr7(double Value);
// General format with Precision significant digits (1 to 17; 15 is the form of
// floats in traces), exponent form as "1.234568E15", the process's decimal
// separator. Event texts use it with 7 and 15.
std::string FloatToStrGeneral(double Value, int32_t Precision = 15);
double StrToFloatSafe(const std::string& S);
bool IsFloatText(const std::string& S);
int64_t StrToIntSafe(const std::string& S);
int32_t StrToIntFast(const std::string& S);
bool IsIntegerText(const std::string& S);
// The one integer-text reader of the program (setup, ini and document files
// too): optional leading blanks and sign, then decimal digits, or hexadecimal
// after "$" or "0x". False when the whole text is not such a number or a
// decimal overflows 64 bits; hexadecimal takes the full 64 bits as two's
// complement ("$FFFFFFFFFFFFFFFF" is -1), leading zeros allowed.
bool TextToInt64(std::string_view S, int64_t& Value);
std::string IntToBinaryText(uint32_t Value);
// S becomes the decimal text of Value (as std::to_string), in the room S
// already has: ids are rewritten by the thousand when a workspace opens.
void AssignDecimal(std::string& S, int64_t Value);

// ---- Network ----
bool IsMulticastAddress(const std::string& Address);

// ---- Date-time stamp ----
// "yyyy-mm-dd", followed unless DateOnly by "-" and the local time "hh-mm-ss".
// The separator argument is not used: date and time are always joined by "-".
std::string GetDateTimeStamp(const std::string& Separator, bool DateOnly);
// Local time of day in the long time format, "hh:mm:ss".
std::string TimeOfDayText();
// Seconds east of UTC of the local time, as last seen by TimeOfDayText (read
// by code that must not call the time-zone routines, such as signal handlers).
long LastUtcOffsetSeconds();

// ---- Hashes and checksum ----
// A text contributes the low byte of each of its UTF-16 code units.
// The CRC of exactly Count bytes (reflected table of 0xEDB88320, start 0, no
// final inversion): "abc" gives 0xCA6598D0. 0 for Count <= 0.
uint64_t CRC32Buffer(const void* Data, int32_t Count);
// The same sum over Count bytes: "abc" gives 0xCA6598D0. 0 for no bytes.
uint32_t CRC32Bytes(const void* Data, size_t Count);
// The one CRC loop: folds Count bytes into the register Reg. Starting from
// 0xFFFFFFFF and inverting the result gives the usual CRC-32.
uint32_t CRC32Continue(uint32_t Reg, const void* Data, size_t Count);
uint32_t RotateXorHash(const void* Data, int32_t Count);
int64_t HashText(const std::string& S);
int64_t HashBuffer(const void* Data, int32_t Count);
std::string HashTextToStr(const std::string& S);
std::string HashBufferToStr(const void* Data, int32_t Count);
std::string HashTextToHexTag(const std::string& S);

// New 64-bit component ids.
int64_t NewRandomId();

} // namespace tarvo
