/*
 * Builds one in-memory ini document from the input, then reads it, edits it and turns it back into
 * text, in that order. The section names collected at the start drive both the typed reads and the
 * later edits. No result is compared, so a run can only reveal a crash, a hang or a sanitizer
 * report.
 */
#pragma once
// One fuzz input through the ini loader and every typed reader. Shared by the
// libFuzzer target and the regression replay of the tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ini/uMemIniFile.h"

namespace tarvo {

inline void FuzzIniOnce(const uint8_t* data, size_t size) {
    // Without a first byte there is no mode, and size - 1 below would wrap.
    if (size == 0) return;
    // The first byte chooses the encoding and the reading mode.
    const uint8_t mode = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // The low two bits pick the encoding and bits 2 to 5 are separate switches: 42 (32 + 8 + 2)
    // gives encoding 2, CurrentSaveVersion, hash all and strip quotes.
    TuMemIniFile ini("fuzz.ini", static_cast<TIniEncoding>(mode % 4));
    ini.Items().LoadFromBytes(bytes, ini.Encoding(), "fuzz");
    ini.SaveVersion = (mode & 4) ? 99 : CurrentSaveVersion;
    ini.SetHashAll((mode & 8) != 0);
    ini.SetInlineCommentsEnabled((mode & 16) != 0);
    ini.SetStripQuotes((mode & 32) != 0);

    TStringList sections, idents, values;
    ini.ReadSections(sections);
    // With the same cap on idents, at most 64 * 64 = 4096 pairs go through the readers.
    if (sections.size() > 64) sections.resize(64);
    for (const std::string& s : sections) {
        ini.ReadSection(s, idents);
        if (idents.size() > 64) idents.resize(64);
        for (const std::string& id : idents) {
            (void)ini.ReadString(s, id, "");
            (void)ini.ReadInteger(s, id, 0);
            (void)ini.ReadFloat(s, id, 0);
            (void)ini.ReadColor(s, id, 0);
            (void)ini.ReadReal(s, id, 0);
            (void)ini.ReadPoint(s, id, {});
            (void)ini.ReadRect(s, id, {});
            (void)ini.ReadFixedDateTime(s, id, 0);
            (void)ini.ReadSimplePassword(s, id, "");
            (void)ini.ReadInlineComment(s, id, "");
            int32_t a, b, c, d, e, f;
            ini.Read2Int(s, id, a, b);
            ini.Read6Int(s, id, a, b, c, d, e, f);
            std::string name = id;
            if (!name.empty()) name.pop_back(); // "xL" / "xV" pairs name the array "x"
            TDataArray arr;
            ini.ReadDataArray(s, name, arr);
            TStringList list;
            // An eight-character ident is seven here and loses four more, leaving three; the
            // length test keeps the subtraction from wrapping.
            ini.ReadStrings(s, name.size() >= 5 ? name.substr(0, name.size() - 4) : name, list);
        }
        ini.ReadSectionValues(s, values);
    }
    ini.ReadAllSeparateSectionValues(idents, values);
    // Edits keep the lines and the section index consistent.
    if (!sections.empty()) {
        ini.WriteString(sections.front(), "fuzz", "1");
        ini.InsertComment(sections.front(), "fuzz", "c", ipBeforeIdent, imCanCreateKey);
        ini.InsertSection(sections.front(), "fuzz-new", ipBeforeSection);
        ini.DeleteKey(sections.back(), idents.empty() ? "x" : idents.front());
        ini.ClearSection(sections.back());
        ini.EraseSection(sections.front(), true);
        // The names are copies, so they stay usable after the erase.
        for (const std::string& s : sections)
            (void)ini.ReadString(s, "fuzz", "");
    }
    (void)ini.GetHash();
    const std::string text = ini.Items().Text();
    ini.Items().SetText(text);
}

} // namespace tarvo
