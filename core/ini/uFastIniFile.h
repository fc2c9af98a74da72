#pragma once
// The ini engine under every text file the system saves: the whole file kept
// in memory as an ordered list of classified lines, sections found through a
// hash, ident lines split only when first touched. Comments, blank lines and
// the order of lines survive a read-modify-write cycle.
//
// Threads: an engine has no lock; one object is used by one thread at a time.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/uObject.h"
#include "core/ini/uIniTyped.h"

namespace tarvo {

using TStringList = std::vector<std::string>;

enum TIniKeyType : uint8_t { ikIdent, ikEmptyIdent, ikRawIdent, ikSection, ikComment, ikBlank };

// How a file's bytes are decoded and written. ieNone detects a byte-order mark
// on loading and writes UTF-8 with its mark.
enum TIniEncoding : int32_t { ieNone, ieUTF8, ieUTF16LE, ieUTF16BE };

struct TIniItem {
    TIniKeyType FKeyType = ikBlank;
    uint32_t FIdentHash = 0; // valid for ikIdent only
    std::string FIdentStr;   // ident, section name, comment, or the whole raw line
    std::string FValueStr;   // value of an ikIdent line
};

using TCompareFunc = bool (*)(std::string_view, std::string_view);
using THashOfFunc = uint32_t (*)(std::string_view);

inline constexpr int32_t IniBucketCount = 512;

// Per-section ident hash of the hash-all mode: line positions by bucket.
using TIdentBuckets = std::array<std::vector<int32_t>, IniBucketCount>;

struct TSectionItem {
    TSectionItem* FNext = nullptr;
    std::unique_ptr<TIdentBuckets> FIdentBuckets;
    int32_t FIndex = 0;  // first line after the header
    uint32_t FHash = 0;  // of FName, kept for growing the table
    std::string FName;
    // Idents read in file order: the line of the last one found and whether
    // every ident of the section differs, as of the list's edit count FSeen
    // (0: not known).
    int32_t FCursor = -1;
    uint64_t FSeen = 0;
    bool FUnique = false;
    // What one scan of the section found, valid while FIndexStamp is the list's
    // layout stamp: its idents, its last ident line (-1: none) and, for a long
    // section, its lines by hash (equal hashes in line order), counted below
    // the header (they hold while the section moves whole): a look-up in a
    // section of hundreds of keys is a search, not a scan, and a key added
    // costs a search too, not a move of the whole index.
    uint64_t FIndexStamp = 0;
    int32_t FIdentLines = 0;
    int32_t FLastIdentLine = -1;
    std::multimap<uint32_t, int32_t> FIdentIndex;
};

class TSectionItems : public TObject {
  public:
    TSectionItems();
    ~TSectionItems() override;
    TSectionItems(const TSectionItems&) = delete;
    TSectionItems& operator=(const TSectionItems&) = delete;
    TSectionItem* Add(const std::string& S, int32_t Index);
    void Clear();
    // Unlinks and frees the newest entry named S; returns whether one was found.
    bool Delete(const std::string& S);
    // Unlinks and frees Item, an entry of this table.
    void Remove(TSectionItem* Item);
    // Newest entry named S, or null.
    TSectionItem* Find(std::string_view S) const;
    // Every entry, in no particular order.
    template <class F> void ForEach(F&& f) const {
        for (TSectionItem* head : FBuckets)
            for (TSectionItem* it = head; it; it = it->FNext)
                f(*it);
    }
    // Moves every entry whose first line is below After by By lines. Only the
    // entries below After are visited: a line inserted into one of the last
    // sections of a long file touches those few, not all of them.
    void Shift(int32_t After, int32_t By);
    // Sets the first line of Item, an entry of this table.
    void SetIndex(TSectionItem* Item, int32_t Index);

    // Grows with the entries (a power of two, never below IniBucketCount), so
    // a file of thousands of sections keeps its chains short.
    std::vector<TSectionItem*> FBuckets = std::vector<TSectionItem*>(IniBucketCount);
    size_t FCount = 0;
    bool FCaseSensitive = false;
    TCompareFunc FCompareFunc = nullptr;
    bool FHashAll = false;
    THashOfFunc FHashOfFunc = nullptr;

  private:
    TSectionItem*& Head(uint32_t Hash) const {
        return const_cast<TSectionItem*&>(FBuckets[Hash & (FBuckets.size() - 1)]);
    }
    // One bit of the top five of a name's hash: a bucket's tag has the bits
    // of the names in its chain, so most names that are not there are told
    // from the tags alone, without reading an entry (documents ask whether
    // optional sections exist by the thousand).
    static uint32_t TagBit(uint32_t Hash) { return uint32_t(1) << (Hash >> 27); }
    uint32_t& Tag(uint32_t Hash) const {
        return const_cast<uint32_t&>(FTags[Hash & (FTags.size() - 1)]);
    }
    void Grow();
    // Beside FBuckets, bucket for bucket.
    std::vector<uint32_t> FTags = std::vector<uint32_t>(IniBucketCount);
    // The entries by first line (FIndex), ascending.
    std::vector<TSectionItem*> FByLine;
};

// The lines of an ini, in order, with a gap kept where the last line went
// in: keys added one after the other to a section that other sections follow
// go into the gap instead of moving every later line each time, and lines
// added at the end go after it. Only a gap that moves costs a move of the
// lines it passes.
class TIniLines {
  public:
    size_t size() const { return FBuf.size() - FGapLen; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return FBuf.capacity() - FGapLen; }
    void reserve(size_t N) { FBuf.reserve(N + FGapLen); }
    void clear() {
        FBuf.clear();
        FGapAt = FGapLen = 0;
    }
    void shrink_to_fit() { FBuf.shrink_to_fit(); }
    TIniItem& operator[](size_t I) { return FBuf[I < FGapAt ? I : I + FGapLen]; }
    const TIniItem& operator[](size_t I) const { return FBuf[I < FGapAt ? I : I + FGapLen]; }
    TIniItem& back() { return (*this)[size() - 1]; }
    void push_back(TIniItem&& Item) { FBuf.push_back(std::move(Item)); }
    void insert(size_t At, TIniItem&& Item);
    void erase(size_t At, size_t N);

    template <class Item, class Lines> class Iter {
      public:
        Iter(Lines& L, size_t I) : FL(&L), FI(I) {}
        Item& operator*() const { return (*FL)[FI]; }
        Iter& operator++() {
            ++FI;
            return *this;
        }
        bool operator!=(const Iter& O) const { return FI != O.FI; }

      private:
        Lines* FL;
        size_t FI;
    };
    Iter<TIniItem, TIniLines> begin() { return {*this, 0}; }
    Iter<TIniItem, TIniLines> end() { return {*this, size()}; }
    Iter<const TIniItem, const TIniLines> begin() const { return {*this, 0}; }
    Iter<const TIniItem, const TIniLines> end() const { return {*this, size()}; }

  private:
    void MoveGap(size_t To);
    // Lines [0, FGapAt) first, then FGapLen empty items, then the others.
    std::vector<TIniItem> FBuf;
    size_t FGapAt = 0, FGapLen = 0;
};

struct TStatistics {
    int32_t FBlankLines = 0;
    int32_t FComments = 0;
    int32_t FIdents = 0;
    int32_t FSections = 0;
};

// The ordered list of lines.
class TIniItems : public TObject {
  public:
    TIniItems();
    ~TIniItems() override;

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    int32_t Capacity() const { return static_cast<int32_t>(FList.capacity()); }
    void SetCapacity(int32_t N);
    bool HashAll() const { return FHashAll; }
    void SetHashAll(bool V) { FHashAll = V; }
    const TStatistics& Statistics() const { return FStatistics; }
    std::string Text() const;
    void SetText(std::string_view S); // S is UTF-8 already

    // Positions are 0-based; a position outside the list throws
    // std::out_of_range("List index out of bounds (%d)").
    void Put(int32_t Index, const std::string& S);
    // Loads a file; throws std::runtime_error when it exists but cannot be read.
    virtual void LoadFromFile(const std::string& AFileName);
    void LoadFromFile(const std::string& AFileName, TIniEncoding Encoding);
    void LoadFromBytes(std::string_view Bytes, TIniEncoding Encoding, const std::string& Origin);
    // Throws std::runtime_error("Cannot create file ...") when the file cannot be written.
    void SaveToFile(const std::string& AFileName, TIniEncoding Encoding);
    std::string SaveToBytes(TIniEncoding Encoding) const;

    int32_t Add(const std::string& S);
    void Insert(int32_t Index, const std::string& S);
    void Delete(int32_t Index);
    void Delete(int32_t Index, int32_t N);
    void Clear();
    int32_t IndexOfSection(std::string_view Section, bool Force);
    int32_t IndexOfIdent(std::string_view Section, std::string_view Ident, bool Force);
    const TIniItem& GetItem(int32_t Index);
    std::string Get(int32_t Index) const;
    std::string GetName(int32_t Index);
    std::string GetValue(int32_t Index);
    void SetValue(int32_t Index, const std::string& S);

    // Internals shared with TFastIniFile.
    void CheckIndex(int32_t Index, int32_t Limit) const;
    void SplitItem(TIniItem& Item) const;
    void InsertClassified(int32_t Index, std::string_view Line);
    void ShiftSections(int32_t After, int32_t By);
    int32_t HashedIndexOfIdent(std::string_view Section, std::string_view Ident, bool Force);
    void AppendLineText(const TIniItem& Item, std::string& Out) const;
    // Every change of the lines or of how names compare counts here, so that
    // what a section remembers of its idents (TSectionItem::FSeen) is known stale.
    void Edited() { ++FEdits; }
    void LearnIdents(TSectionItem& Sec);
    uint64_t FEdits = 1;

    TIniLines FList;
    TCompareFunc FCompareFunc;
    bool FDirtyHash = false;
    bool FFlushFileBuffers = false;
    bool FHashAll = false;
    THashOfFunc FHashOfFunc;
    TSectionItem* FLastSectionItem = nullptr;
    TSectionItems FSections;
    TStatistics FStatistics;
    std::string FFileName;
    // Changes whenever lines move or an ident may have changed; the sections'
    // scans taken at another stamp are taken again.
    uint64_t FLayoutStamp = 1;

  private:
    void IndexSection(TSectionItem& Sec);
    void CountKind(TIniKeyType Kind, int32_t By);
    void ParseText(std::string_view S);
    // A new line of the trimmed Ident of hash H after the last ident of Sec,
    // a section found by the caller.
    int32_t CreateIdent(TSectionItem& Sec, std::string_view Ident, uint32_t H);
    void BuildIdentHash(TSectionItem& Sec);
};

// The engine. Texts are UTF-8.
class TFastIniFile : public TObject {
  public:
    explicit TFastIniFile(const std::string& AFileName, TIniEncoding Encoding = ieNone);
    ~TFastIniFile() override;
    TFastIniFile(const TFastIniFile&) = delete;
    TFastIniFile& operator=(const TFastIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }
    int32_t Count() const { return FIniItems.Count(); }
    TIniEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TIniEncoding E) { FEncoding = E; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool V);
    bool UseAnsiCompare() const { return FUseAnsiCompare; }
    void SetUseAnsiCompare(bool V);
    bool HashAll() const { return FIniItems.HashAll(); }
    void SetHashAll(bool V) { FIniItems.SetHashAll(V); }
    // Every save is flushed to disk before it replaces the file (it is
    // replaced whole), whatever this says; kept for the callers that set it.
    bool FlushFileBuffers() const { return FIniItems.FFlushFileBuffers; }
    void SetFlushFileBuffers(bool V) { FIniItems.FFlushFileBuffers = V; }
    bool InlineCommentsEnabled() const { return FInlineCommentsEnabled; }
    void SetInlineCommentsEnabled(bool V) { FInlineCommentsEnabled = V; }
    bool StripQuotes() const { return FStripQuotes; }
    void SetStripQuotes(bool V) { FStripQuotes = V; }
    int32_t PasswordSeed() const { return FPasswordSeed; }
    void SetPasswordSeed(int32_t V) { FPasswordSeed = V; }
    int32_t PasswordMod() const { return FPasswordMod; }
    void SetPasswordMod(int32_t V) { FPasswordMod = V; }
    const TStatistics& Statistics() const { return FIniItems.Statistics(); }
    bool Modified() const { return FModified; }
    bool Loaded() const { return FLoaded; }
    TIniItems& Items() { return FIniItems; }

    // Life cycle and file.
    virtual void LoadValues();
    virtual void SaveValues();
    virtual void Clear();
    void UpdateFile() { SaveValues(); }
    void Release();
    void Rename(const std::string& AFileName) { FFileName = AFileName; }

    // Sections and idents.
    bool SectionExists(std::string_view Section);
    std::string ReadString(std::string_view Section, std::string_view Ident, const std::string& Default);
    // The text ReadString would give, seen in place (no copy), or nothing when
    // the key is absent; valid until the file is next changed.
    std::optional<std::string_view> FindValue(std::string_view Section, std::string_view Ident);
    void WriteString(std::string_view Section, std::string_view Ident, const std::string& Value);
    bool ValueExist(std::string_view Section, std::string_view Ident);
    bool ValueExists(std::string_view Section, std::string_view Ident);
    void ReadSection(std::string_view Section, TStringList& Strings);
    void ReadSections(TStringList& Strings);
    // The sections named Section + "\\" + something, by their whole names, in file order.
    void ReadSections(std::string_view Section, TStringList& Strings);
    // The names below Section ("a" of "Section\\a", once each, in file order);
    // with Recurse the deeper levels too ("a\\b").
    void ReadSubSections(std::string_view Section, TStringList& Strings, bool Recurse = false);
    void ReadSectionValues(std::string_view Section, TStringList& Strings);
    void ReadAllSeparateSectionValues(TStringList& IdentStrings, TStringList& ValueStrings);
    int32_t GetSectionItemCount(std::string_view Section);
    bool AppendSection(std::string_view Section);
    void ClearSection(std::string_view Section);
    void EraseSection(std::string_view Section, bool RemoveLeadingCommentLines = false);
    void DeleteKey(std::string_view Section, std::string_view Ident);
    bool RenameSection(std::string_view OldName, std::string_view NewName);
    void GetStrings(TStringList& List);
    void SetStrings(const TStringList& List, bool ForceUpdate);
    static int32_t CompareLists(const TStringList& List1, const TStringList& List2);

    // Typed accessors of the ini base, through ReadString and WriteString.
    int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default);
    void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
    int64_t ReadInt64(std::string_view Section, std::string_view Ident, int64_t Default);
    void WriteInt64(std::string_view Section, std::string_view Ident, int64_t Value);
    bool ReadBool(std::string_view Section, std::string_view Ident, bool Default);
    void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
    virtual double ReadFloat(std::string_view Section, std::string_view Ident, double Default);
    void WriteFloat(std::string_view Section, std::string_view Ident, double Value);
    // Bytes as two upper-case hexadecimal digits each; the reader stops at the
    // first pair that is not hexadecimal and returns the bytes decoded so far.
    std::string ReadBinaryStream(std::string_view Section, std::string_view Ident);
    void WriteBinaryStream(std::string_view Section, std::string_view Ident, std::string_view Bytes);

    // Layout editing and typed accessors in fixed text forms (uIniTyped.cpp).
    bool InsertComment(std::string_view Section, std::string_view Ident, const std::string& Comment,
                       TInsertPosition Where, TInsertModes Mode);
    bool InsertBlankLine(std::string_view Section, std::string_view Ident, TInsertPosition Where);
    bool InlineComment(std::string_view Section, std::string_view Ident, const std::string& Comment,
                       int32_t Where, TInsertModes Mode);
    std::string ReadInlineComment(std::string_view Section, std::string_view Ident,
                                  const std::string& Default);
    bool InsertSection(std::string_view Section, std::string_view NewSection, TInsertPosition Where);
    bool ReadBoolean(std::string_view Section, std::string_view Ident, bool Default);
    void WriteBoolean(std::string_view Section, std::string_view Ident, bool Value);
    void WriteIntHex2(std::string_view Section, std::string_view Ident, int32_t Value);
    void WriteIntHex3(std::string_view Section, std::string_view Ident, int32_t Value);
    void WriteIntHex4(std::string_view Section, std::string_view Ident, int32_t Value);
    void WriteIntHex8(std::string_view Section, std::string_view Ident, int32_t Value);
    void WriteReal(std::string_view Section, std::string_view Ident, double Value);
    void WriteRealF(std::string_view Section, std::string_view Ident, double Value, int32_t MinDecimals);
    double ReadReal(std::string_view Section, std::string_view Ident, double Default);
    void WritePoint(std::string_view Section, std::string_view Ident, TIniPoint Value);
    TIniPoint ReadPoint(std::string_view Section, std::string_view Ident, TIniPoint Default);
    void WriteRect(std::string_view Section, std::string_view Ident, const TIniRect& Value);
    TIniRect ReadRect(std::string_view Section, std::string_view Ident, const TIniRect& Default);
    void WriteStrings(std::string_view Section, std::string_view Ident, const TStringList& S);
    void ReadStrings(std::string_view Section, std::string_view Ident, TStringList& S);
    void WriteFixedDate(std::string_view Section, std::string_view Ident, TDateTime Value);
    void WriteFixedDateTime(std::string_view Section, std::string_view Ident, TDateTime Value);
    void WriteFixedTime(std::string_view Section, std::string_view Ident, TDateTime Value);
    TDateTime ReadFixedDate(std::string_view Section, std::string_view Ident, TDateTime Default);
    TDateTime ReadFixedDateTime(std::string_view Section, std::string_view Ident, TDateTime Default);
    TDateTime ReadFixedTime(std::string_view Section, std::string_view Ident, TDateTime Default);
    // The date and time accessors of the base, in the fixed forms above whatever
    // the process's locale: the same values on every machine.
    TDateTime ReadDate(std::string_view Section, std::string_view Ident, TDateTime Default) {
        return ReadFixedDate(Section, Ident, Default);
    }
    TDateTime ReadDateTime(std::string_view Section, std::string_view Ident, TDateTime Default) {
        return ReadFixedDateTime(Section, Ident, Default);
    }
    TDateTime ReadTime(std::string_view Section, std::string_view Ident, TDateTime Default) {
        return ReadFixedTime(Section, Ident, Default);
    }
    void WriteDate(std::string_view Section, std::string_view Ident, TDateTime Value) {
        WriteFixedDate(Section, Ident, Value);
    }
    void WriteDateTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
        WriteFixedDateTime(Section, Ident, Value);
    }
    void WriteTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
        WriteFixedTime(Section, Ident, Value);
    }
    void WriteSimplePassword(std::string_view Section, std::string_view Ident, const std::string& Password);
    std::string ReadSimplePassword(std::string_view Section, std::string_view Ident,
                                   const std::string& Default);

  protected:
    int32_t IdentIndex(std::string_view Section, std::string_view Ident, bool Force);

    std::string FFileName;
    bool FAllowBlankLine = false;
    bool FCaseSensitive = false;
    TIniEncoding FEncoding = ieNone;
    TIniItems FIniItems;
    bool FInlineCommentsEnabled = false;
    bool FLoaded = false;
    bool FModified = false;
    int32_t FPasswordSeed = 0x5A;
    int32_t FPasswordMod = 0x25;
    bool FUseAnsiCompare = false;
    bool FStripQuotes = false;

  private:
    void SelectNameFunctions();
    void RemoveSectionLines(std::string_view Section, bool Erase, bool RemoveLeadingCommentLines);
    std::string CommentLineText(const std::string& Comment) const;
};

// An engine bound to a caller's memory buffer instead of a file name.
class TFastIniStream : public TFastIniFile {
  public:
    explicit TFastIniStream(std::string* Stream);
    void LoadValues() override;
    void SaveValues() override;

  private:
    std::string* FStream;
};

// Name functions of the default mode: the 26 ASCII letters fold, nothing else.
uint32_t IniHashAscii(std::string_view S);

// A float text with "." as decimal separator, independent of the locale.
bool IniTextToDouble(std::string_view S, double& Value);
// General float text with up to Digits significant digits, "." separator:
// fixed notation for 1E-5 <= |v| < 10^Digits, else mantissa "E" exponent.
std::string IniFloatToText(double Value, int32_t Digits);
// Position of the first ";" outside double quotes (an inline comment), or npos.
size_t IniInlineCommentPos(std::string_view V);
// Trims characters 1..32 (or 0..32 with IncludeNul) at both ends.
std::string_view IniTrim(std::string_view S, bool IncludeNul = false);

// Each ident with its value, in the file's order, as a TFastIniFile made for
// the file in that encoding would list them (ReadAllSeparateSectionValues),
// whatever their section, without the file's index: for a file read once
// into a table of its own. False, with nothing given, when the file is
// missing, not a regular file, or cannot be read.
bool ReadIniIdentValues(const std::string& AFileName, TIniEncoding Encoding,
                        const std::function<void(std::string_view, std::string_view)>& AEach);

} // namespace tarvo
