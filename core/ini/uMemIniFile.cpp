#include "core/ini/uMemIniFile.h"

#include <algorithm>
#include <cstdio>

#include "core/base/uBasicUtils.h"
#include "core/base/uBinaryToHexa.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uDocumentGate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"

namespace tarvo {

std::unique_ptr<TuMemIniFile> TuMemIniFile::LoadForRead(const std::string& FileName,
                                                        const std::string& Label) {
    try {
        auto ini = CreateForRead(FileName);
        ini->LoadValues();
        return ini;
    } catch (const std::exception& e) {
        TraceExceptionProc(Label, e);
    }
    return nullptr;
}

void TuMemIniFile::LayOver(const std::string& OverName) {
    if (!uFileExists(OverName)) return;
    auto over = LoadForRead(OverName, "InitLoadData");
    if (!over) return;
    TStringList sections, idents;
    over->ReadSections(sections);
    for (const std::string& s : sections) {
        over->ReadSection(s, idents);
        for (const std::string& id : idents)
            WriteString(s, id, over->ReadString(s, id, ""));
    }
}

std::unique_ptr<TuMemIniFile> TuMemIniFile::CreateForRead(const std::string& FileName) {
    return std::make_unique<TuMemIniFile>(FileName, ieUTF8);
}

std::unique_ptr<TuMemIniFile> TuMemIniFile::CreateForWrite(const std::string& FileName) {
    return std::make_unique<TuMemIniFile>(FileName, ieUTF8);
}

TuMemIniFile::TuMemIniFile(const std::string& FileName, TIniEncoding Encoding)
    : TFastIniFile(FileName, Encoding), CheckCode(IniAliveCode) {}

TuMemIniFile::~TuMemIniFile() {
    ForgetOutsideOf(this);
    CheckCode = 0;
}

void TuMemIniFile::Clear() {
    TFastIniFile::Clear();
}

void TuMemIniFile::TraceMalformed(std::string_view Section, std::string_view Ident, std::string_view Text) {
    const std::string msg = "Malformed value in " + FFileName + " [" + std::string(Section) + "] " +
                            std::string(Ident) + "=" + std::string(Text.substr(0, 64));
    TraceWarning(msg);
    TraceLog(msg, false);
}

int64_t TuMemIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int64_t Default) {
    const std::string_view s = FindValue(Section, Ident).value_or(std::string_view());
    if (s.empty()) return Default;
    int64_t v;
    if (TextToInt64(s, v)) return v;
    TraceMalformed(Section, Ident, s);
    return Default;
}

int64_t TuMemIniFile::ReadStoredCount(std::string_view Section, std::string_view Ident) {
    const int64_t n = ReadInteger(Section, Ident, 0);
    if (n <= 0) return 0;
    TStringList keys;
    ReadSection(Section, keys);
    return std::min<int64_t>(n, static_cast<int64_t>(keys.size()));
}

void TuMemIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int64_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TuMemIniFile::WriteData(std::string_view Section, std::string_view Ident, float Value) {
    WriteString(Section, Ident, IniFloatToText(static_cast<double>(Value), 15));
}

float TuMemIniFile::ReadData(std::string_view Section, std::string_view Name, float Default) {
    return static_cast<float>(ReadFloat(Section, Name, Default));
}

double TuMemIniFile::ReadFloat(std::string_view Section, std::string_view Name, double Default) {
    const std::string_view s = FindValue(Section, Name).value_or(std::string_view());
    if (s.empty()) return Default;
    double v;
    if (IniTextToDouble(s, v)) return v;
    std::string comma(s);
    std::replace(comma.begin(), comma.end(), ',', '.');
    if (IniTextToDouble(comma, v)) return v;
    TraceMalformed(Section, Name, s);
    return 0;
}

void TuMemIniFile::WriteColor(std::string_view Section, std::string_view Ident, uint32_t Value) {
    char b[16];
    std::snprintf(b, sizeof b, "$%.8X", Value);
    WriteString(Section, Ident, b);
}

uint32_t TuMemIniFile::ReadColor(std::string_view Section, std::string_view Ident, uint32_t Default) {
    const std::string_view s = FindValue(Section, Ident).value_or(std::string_view());
    if (s.empty()) return Default;
    int64_t v;
    if (SaveVersion >= 100) {
        if (TextToInt64(s, v)) return static_cast<uint32_t>(v);
        TraceMalformed(Section, Ident, s);
        return Default;
    }
    const int32_t named = ColorSetIndexOfName(s);
    if (named >= 0) return Palette(static_cast<TColorSet>(ConvertOldColorIndex(named)));
    if (!TextToInt64(s, v)) {
        TraceMalformed(Section, Ident, s);
        return Default;
    }
    // Below 20: an old palette number, which no longer names a colour.
    return static_cast<uint32_t>(v) < 20 ? Default : static_cast<uint32_t>(v);
}

void TuMemIniFile::WriteDataArray(std::string_view Section, std::string_view Name, const TDataArray& Value,
                                  int32_t Len) {
    const int64_t n = Len < 0 ? static_cast<int64_t>(Value.size()) : std::min<int64_t>(Len, Value.size());
    if (n <= 0) return;
    Stream.assign(reinterpret_cast<const char*>(Value.data()), static_cast<size_t>(n) * sizeof(float));
    WriteBinaryStream(Section, std::string(Name) + "V", Stream);
    WriteInteger(Section, std::string(Name) + "L", n);
}

bool TuMemIniFile::ReadArrayBytes(std::string_view Section, std::string_view Name, int32_t& N,
                                  std::string& Bytes) {
    const std::string lName = std::string(Name) + "L";
    const int64_t n = ReadInteger(Section, lName, 0);
    if (n <= 0) return false;
    if (n > MaxIniDataArrayCount) {
        TraceMalformed(Section, lName, std::to_string(n));
        return false;
    }
    N = static_cast<int32_t>(n);
    Stream = ReadBinaryStream(Section, std::string(Name) + "V");
    if (Stream.size() > static_cast<size_t>(n) * sizeof(float))
        Stream.resize(static_cast<size_t>(n) * sizeof(float));
    Bytes = Stream;
    return true;
}

void TuMemIniFile::ReadDataArray(std::string_view Section, std::string_view Name, TDataArray& Value) {
    int32_t n;
    std::string bytes;
    if (!ReadArrayBytes(Section, Name, n, bytes)) return;
    Value.resize(static_cast<size_t>(n));
    std::memcpy(Value.data(), bytes.data(), bytes.size());
}

void TuMemIniFile::WritePacked(std::string_view Section, std::string_view Name, const int32_t* v, int n) {
    std::string bytes(static_cast<size_t>(n) * 2, '\0');
    for (int i = 0; i < n; ++i) {
        const auto u = static_cast<uint16_t>(v[i]);
        bytes[2 * i] = static_cast<char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
    WriteString(Section, Name, BytesToHexaString(bytes));
}

void TuMemIniFile::ReadPacked(std::string_view Section, std::string_view Name, int32_t* v, int n) {
    const std::string s = ReadString(Section, Name, "");
    std::string bytes(static_cast<size_t>(2 * n), '\0');
    if (s.size() == static_cast<size_t>(4 * n))
        bytes = HexaStringToBytes(s);
    else if (!s.empty())
        TraceMalformed(Section, Name, s);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
}

void TuMemIniFile::Write2Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2) {
    const int32_t v[] = {s1, s2};
    WritePacked(Section, Name, v, 2);
}

void TuMemIniFile::Write3Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2,
                             int32_t s3) {
    const int32_t v[] = {s1, s2, s3};
    WritePacked(Section, Name, v, 3);
}

void TuMemIniFile::Write4Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2,
                             int32_t s3, int32_t s4) {
    const int32_t v[] = {s1, s2, s3, s4};
    WritePacked(Section, Name, v, 4);
}

void TuMemIniFile::Write6Int(std::string_view Section, std::string_view Name, int32_t s1, int32_t s2,
                             int32_t s3, int32_t s4, int32_t s5, int32_t s6) {
    const int32_t v[] = {s1, s2, s3, s4, s5, s6};
    WritePacked(Section, Name, v, 6);
}

void TuMemIniFile::Read2Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2) {
    int32_t v[2];
    ReadPacked(Section, Name, v, 2);
    s1 = v[0];
    s2 = v[1];
}

void TuMemIniFile::Read3Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2,
                            int32_t& s3) {
    int32_t v[3];
    ReadPacked(Section, Name, v, 3);
    s1 = v[0];
    s2 = v[1];
    s3 = v[2];
}

void TuMemIniFile::Read4Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2,
                            int32_t& s3, int32_t& s4) {
    int32_t v[4];
    ReadPacked(Section, Name, v, 4);
    s1 = v[0];
    s2 = v[1];
    s3 = v[2];
    s4 = v[3];
}

void TuMemIniFile::Read6Int(std::string_view Section, std::string_view Name, int32_t& s1, int32_t& s2,
                            int32_t& s3, int32_t& s4, int32_t& s5, int32_t& s6) {
    int32_t v[6];
    ReadPacked(Section, Name, v, 6);
    s1 = v[0];
    s2 = v[1];
    s3 = v[2];
    s4 = v[3];
    s5 = v[4];
    s6 = v[5];
}

uint64_t TuMemIniFile::GetHash() {
    TStringList lines;
    GetStrings(lines);
    uint64_t sum = 0;
    for (const std::string& line : lines) {
        uint64_t h = 2166136261u;
        for (char16_t u : UTF8ToUTF16(line))
            h = (h ^ (u & 0xFF)) * 16777619u;
        sum += h & 0x0FFFFFFF;
    }
    return sum;
}

} // namespace tarvo
