#pragma once
// The fields of an import line and the checks that keep a value from reaching
// a column it does not fit as it stands (the session's SQL mode would cut or
// guess it without a word).
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace ImportFields {

// The count fields of one line: its first character is skipped and every field
// is followed by the delimiter; whatever follows the last one is ignored.
// Nothing when a delimiter is missing or the delimiter is empty.
std::optional<QStringList> split(const QString &line, const QString &delimiter, int count);

enum class Kind {
    Text,
    Count,  // a whole number from 1 to 2147483647, blanks around it allowed
    Digits, // digits only, kept as text, at most 2147483647
    Date,   // year-month-day
};

struct Field {
    const char *name;
    int width;     // characters the column holds; 0 when the kind bounds it
    bool required; // empty (or blanks only) is refused
    Kind kind = Kind::Text;
};

// The first field that cannot be stored as it stands, with the reason: a
// control character, empty where required, wider than its column, or not of
// its kind. Nothing when every field is sound.
std::optional<QString> fault(const QStringList &values, std::span<const Field> fields);

// The value of a Count field, 0 when it is not one.
qint64 wholeNumber(const QString &text);

} // namespace ImportFields
