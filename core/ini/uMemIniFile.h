#pragma once
// The document ini: every document and settings file is read and written
// through it. Adds to the engine the typed value forms of saved files (float
// text, "$AARRGGBB" colours, float arrays as hexadecimal, packed small
// integers), the save version of the content, and the fields of the save
// protocol (uSaveLoad.h). Numbers are formatted and parsed independently of
// the process locale. A malformed value is traced with its file, section and
// ident and read as the form's fallback.
//
// Threads: an object belongs to the thread that created it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/uAlignedArray.h"
#include "core/files/uFiles.h"
#include "core/ini/uFastIniFile.h"

namespace tarvo {

inline constexpr int32_t IniAliveCode = 0xABC123;
inline constexpr int32_t CurrentSaveVersion = 124;
// Largest float count an array value may declare; a larger count is malformed.
inline constexpr int64_t MaxIniDataArrayCount = 16 * 1024 * 1024;

#pragma pack(push, 1)
struct TSaved2 {
    int16_t s1, s2;
};
struct TSaved3 {
    int16_t s1, s2, s3;
};
struct TSaved4 {
    int16_t s1, s2, s3, s4;
};
struct TSaved6 {
    int16_t s1, s2, s3, s4, s5, s6;
};
#pragma pack(pop)
static_assert(sizeof(TSaved2) == 4 && sizeof(TSaved3) == 6 && sizeof(TSaved4) == 8 && sizeof(TSaved6) == 12);

class TuMemIniFile : public TFastIniFile {
  public:
    // Reads and writes with the UTF-8 encoding chosen.
    static std::unique_ptr<TuMemIniFile> CreateForRead(const std::string& FileName);
    static std::unique_ptr<TuMemIniFile> CreateForWrite(const std::string& FileName);
    // FileName read into a new ini (empty for a missing file); null, with the
    // failure traced under Label, when it cannot be read.
    static std::unique_ptr<TuMemIniFile> LoadForRead(const std::string& FileName, const std::string& Label);
    // Writes every value of the ini file OverName over this one's, when that file exists.
    void LayOver(const std::string& OverName);
    // No encoding chosen: detected on loading, UTF-8 with its mark on saving.
    explicit TuMemIniFile(const std::string& FileName, TIniEncoding Encoding = ieNone);
    ~TuMemIniFile() override;

    void Clear() override;

    int64_t ReadInteger(std::string_view Section, std::string_view Ident, int64_t Default);
    void WriteInteger(std::string_view Section, std::string_view Ident, int64_t Value);
    // A count of numbered keys stored under Ident, from 0 and never more than
    // the keys the section holds: a damaged or hostile file cannot make a
    // reader look up millions of keys that are not there.
    int64_t ReadStoredCount(std::string_view Section, std::string_view Ident);
    // Up to 15 significant digits of the value widened to double, "." separator.
    void WriteData(std::string_view Section, std::string_view Ident, float Value);
    float ReadData(std::string_view Section, std::string_view Name, float Default);
    // Accepts "." or "," as separator; an empty text gives Default, an
    // unreadable one 0 (traced).
    double ReadFloat(std::string_view Section, std::string_view Name, double Default) override;
    void WriteColor(std::string_view Section, std::string_view Ident, uint32_t Value);
    uint32_t ReadColor(std::string_view Section, std::string_view Ident, uint32_t Default);
    // Name + "L" holds the count, Name + "V" the little-endian floats in hexadecimal.
    void WriteDataArray(std::string_view Section, std::string_view Name, const TDataArray& Value,
                        int32_t Len = -1);
    void ReadDataArray(std::string_view Section, std::string_view Name, TDataArray& Value);
    // For the event record: E.setLen(n), then fills E.DATA (floats).
    template <class TEVTLike>
    void ReadEVTArray(std::string_view Section, std::string_view Name, TEVTLike& EVT) {
        int32_t n;
        std::string bytes;
        if (!ReadArrayBytes(Section, Name, n, bytes)) return;
        EVT.setLen(n);
        std::memcpy(EVT.DATA.data(), bytes.data(), std::min(bytes.size(), EVT.DATA.size() * sizeof(float)));
    }
    void Write2Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2);
    void Write3Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2, int32_t s3);
    void Write4Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2, int32_t s3,
                   int32_t s4);
    void Write6Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2, int32_t s3,
                   int32_t s4, int32_t s5, int32_t s6);
    void Read2Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2);
    void Read3Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2, int32_t& s3);
    void Read4Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2, int32_t& s3,
                  int32_t& s4);
    void Read6Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2, int32_t& s3,
                  int32_t& s4, int32_t& s5, int32_t& s6);
    // A 64-bit digest of the content's lines.
    uint64_t GetHash();

    std::string tempFileName;                    // save protocol: the ini's own temporary name
    std::string finalName;                       // save protocol: the document's file name
    std::string concatFileName;                  // save protocol: the assembly file
    std::unique_ptr<TuAtomicReplace> concatFile; // save protocol: the assembly file, open
    int32_t CheckCode = 0;
    int32_t SaveVersion = 0;

  private:
    void TraceMalformed(std::string_view Section, std::string_view Ident, std::string_view Text);
    bool ReadArrayBytes(std::string_view Section, std::string_view Name, int32_t& N, std::string& Bytes);
    void WritePacked(std::string_view Section, std::string_view Name, const int32_t* v, int n);
    void ReadPacked(std::string_view Section, std::string_view Name, int32_t* v, int n);

    std::string Stream; // scratch buffer of the array values
};

} // namespace tarvo
