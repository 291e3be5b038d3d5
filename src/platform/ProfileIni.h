#pragma once
// A reader and writer of the private-profile (INI) format: sections in brackets,
// "key=value" lines, section and key names compared without regard to case,
// keys holding blanks written as they are. The file is 8-bit (Windows-1252); a
// file that starts with a byte-order mark is read in the encoding the mark names.
#include <QString>

namespace Platform {

// The value of key in section, or defaultValue when the file, section or key
// is absent. At most maxChars characters come back (the classic 255-character
// buffer holds 254 and the terminator).
QString readProfileString(const QString &file, const QString &section, const QString &key,
                          const QString &defaultValue, int maxChars = 254);

// True when text holds a carriage return or a line feed, which no value of the
// format can hold.
bool holdsLineBreak(const QString &text);
// True when every character of text has a byte in the files' code page (Windows-1252).
bool fitsFile(const QString &text);

// Stores value under key, creating the file (owner read and write only), the
// section or the key as needed. The file is replaced whole through a temporary
// file, or written in place when its folder takes no new file. False when the
// file cannot be written, or when the value (or the key) holds a line break:
// nothing is written then.
bool writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value);

} // namespace Platform
