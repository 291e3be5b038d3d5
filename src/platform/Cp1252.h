#pragma once
// The Western Windows code page, for the 8-bit files the system reads and writes.
#include <QByteArray>
#include <QString>

namespace Platform {

QString decodeCp1252(const QByteArray &bytes);
// Sets *ok to false (and stops) at the first character the code page cannot hold;
// *badIndex then names its position in the text.
QByteArray encodeCp1252(const QString &text, bool *ok = nullptr, qsizetype *badIndex = nullptr);
bool fitsCp1252(QChar c);
// The byte for one character, or -1 when the code page has none.
int cp1252Byte(char16_t c);

} // namespace Platform

namespace Platform {
// For text the user chose freely (settings): a character outside the code page becomes "?".
QByteArray encodeCp1252Lossy(const QString &text);
}
