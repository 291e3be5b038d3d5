/*
 * Converts between Windows-1252 bytes and UTF-16 text through one table for the range 0x80 to
 * 0x9F; other byte values equal their code points. Decoding never fails, while encoding either
 * stops at the first character without a byte or puts a question mark in its place.
 */
#include "platform/Cp1252.h"

namespace Platform {

namespace {
// 0x80..0x9F; 0 marks the five unassigned bytes, read as the C1 control of the same number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
} // namespace

QString decodeCp1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Without the cast, bytes from 0x80 up could be negative and miss the table.
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            out.append(QChar(kHigh[b - 0x80]));
        else
            out.append(QChar(char16_t(b)));
    }
    return out;
}

int cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // For example, U+2019 is found at index 18 and gives 0x92. Zero entries cannot match, as
    // U+0000 has already returned.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    if (c >= 0x80 && c <= 0x9F && kHigh[c - 0x80] == 0)
        return c; // the unassigned bytes round-trip
    return -1;
}

bool fitsCp1252(QChar c) { return cp1252Byte(c.unicode()) >= 0; }

QByteArray encodeCp1252(const QString &text, bool *ok, qsizetype *badIndex)
{
    QByteArray out;
    out.reserve(text.size());
    if (ok)
        *ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = cp1252Byte(text.at(i).unicode());
        if (b < 0) {
            if (ok)
                *ok = false;
            if (badIndex)
                *badIndex = i;
            // The caller gets the bytes before the bad character; badIndex is written in this case
            // alone.
            return out;
        }
        out.append(char(b));
    }
    return out;
}

} // namespace Platform

namespace Platform {
// Works per UTF-16 unit, so a character stored as a surrogate pair becomes two question marks.
QByteArray encodeCp1252Lossy(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = cp1252Byte(c.unicode());
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}
} // namespace Platform
