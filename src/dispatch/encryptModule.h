#pragma once
// The order scrambler. The security printer's reader undoes these steps with the
// same constants, so they must never change once order files have gone out.
#include <QByteArray>
#include <QString>
#include <array>

namespace encryptModule {

struct ScramblerConstants {
    int shift;                   // added to every 8-bit character code
    int firstPeriod;             // a first marker before every character at a multiple of it
    char firstMarker;
    int secondPeriod;            // a second marker likewise, counted after the first markers
    char secondMarker[3];
    char padChar;                // fills the text up to a multiple of the segment count
    int segmentCount;            // at most 10, so the pad count is one digit
    std::array<int, 10> segmentOrder; // 1-based: piece k of the result is piece segmentOrder[k] of the text
};

const ScramblerConstants &constants();

// The scrambled form of 8-bit text. A byte whose code plus the shift passes 255
// cannot be shifted: VbError 5.
QByteArray scrambleBytes(const QByteArray &plain);

// mode "file" (exactly): text is the path of an 8-bit text file whose content is
// scrambled (VbError 53 when it cannot be opened); any other mode: text itself,
// in Windows-1252 (VbError 5 for a character outside it). The result is the
// scrambled bytes read back as Windows-1252.
QString encryptText(const QString &text, const QString &mode);

} // namespace encryptModule
