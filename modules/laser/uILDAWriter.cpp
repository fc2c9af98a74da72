/*
 * Turns sections of raw records into the bytes of a laser file and parses such bytes back, without
 * converting colours or coordinates. Both directions walk the same layout, a 32-byte header and
 * then fixed-size records, so a change to one needs the matching change in the other. The parser
 * is strict: it refuses bytes that WriteILDA could not reproduce.
 */
#include "modules/laser/uILDAWriter.h"

#include "modules/laser/uILDAFile.h"

namespace tarvo {

namespace {

void Put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(uint8_t(v >> 8));
    o.push_back(uint8_t(v));
}
// Longer text is cut to 8 bytes, so the fields after it keep their offsets.
void PutText8(std::vector<uint8_t>& o, const std::string& s) {
    for (size_t i = 0; i < 8; ++i)
        o.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
// The 8 bytes without their zero padding (inner zeros kept, so that writing gives them back).
std::string Text8(const uint8_t* p) {
    size_t n = 8;
    while (n > 0 && p[n - 1] == 0)
        --n;
    return std::string(reinterpret_cast<const char*>(p), n);
}
int16_t S16(const uint8_t* p) {
    return int16_t(uint16_t((uint16_t(p[0]) << 8) | p[1]));
}

} // namespace

std::vector<uint8_t> WriteILDA(const std::vector<TILDASection>& ASections) {
    std::vector<uint8_t> o;
    for (const TILDASection& s : ASections) {
        o.insert(o.end(), {'I', 'L', 'D', 'A', 0, 0, 0, s.Format});
        PutText8(o, s.Name);
        PutText8(o, s.Company);
        // The count field has 16 bits, so a section may hold at most 65535 records.
        Put16(o, uint16_t(s.Records.size()));
        Put16(o, s.Number);
        Put16(o, s.TotalFrames);
        o.push_back(s.Projector);
        o.push_back(0);
        for (const TILDARecord& r : s.Records) {
            if (s.Format == 2) {
                o.insert(o.end(), {r.R, r.G, r.B});
                continue;
            }
            Put16(o, uint16_t(r.X));
            Put16(o, uint16_t(r.Y));
            if (s.Format == 0 || s.Format == 4) Put16(o, uint16_t(r.Z));
            o.push_back(r.Status);
            if (s.Format == 0 || s.Format == 1)
                o.push_back(r.ColorIndex);
            else
                o.insert(o.end(), {r.B, r.G, r.R});
        }
    }
    return o;
}

// Empty input succeeds with no sections. On failure ASections keeps the whole sections read before
// the bad one.
bool ReadILDASections(const uint8_t* AData, size_t ASize, std::vector<TILDASection>& ASections) {
    ASections.clear();
    size_t pos = 0;
    while (pos < ASize) {
        if (ASize - pos < ILDAHeaderSize) return false;
        const uint8_t* h = AData + pos;
        const TILDAHeaderFields f = ILDAHeaderAt(h);
        const size_t rec = ILDARecordSize(f.Format);
        // Non-zero reserved bytes are refused because the writer puts zeros there. Testing rec
        // here also keeps the division below from dividing by zero.
        if (!f.Signature || rec == 0 || h[4] || h[5] || h[6] || h[31]) return false;
        pos += ILDAHeaderSize;
        // With 20 bytes left, format 1 has room for 20 / 6 = 3 records, so a header announcing 4
        // fails.
        if ((ASize - pos) / rec < f.NumOfRecords) return false;
        TILDASection s;
        s.Format = f.Format;
        s.Name = Text8(h + 8);
        s.Company = Text8(h + 16);
        s.Number = f.Number;
        s.TotalFrames = f.TotalFrames;
        s.Projector = h[30];
        s.Records.resize(f.NumOfRecords);
        for (TILDARecord& r : s.Records) {
            const uint8_t* p = AData + pos;
            pos += rec;
            if (s.Format == 2) {
                r.R = p[0], r.G = p[1], r.B = p[2];
                continue;
            }
            r.X = S16(p);
            r.Y = S16(p + 2);
            const bool threeD = s.Format == 0 || s.Format == 4;
            if (threeD) r.Z = S16(p + 4);
            p += threeD ? 6 : 4;
            r.Status = p[0];
            if (s.Format == 0 || s.Format == 1)
                r.ColorIndex = p[1];
            else
                r.B = p[1], r.G = p[2], r.R = p[3];
        }
        ASections.push_back(std::move(s));
    }
    return true;
}

} // namespace tarvo
