/*
 * Cuts an import line into fields and finds the first value that cannot be stored as it stands.
 * split yields the raw texts, blanks included; fault tests them in order against the field
 * descriptions and words the reason. Count and Digits share one limit, the largest signed 32-bit
 * number.
 */
#include "dispatch/ImportFields.h"

#include <QDate>
#include <QRegularExpression>
#include <limits>

namespace ImportFields {

namespace {

constexpr qint64 kLargest = std::numeric_limits<qint32>::max();

bool readableDate(const QString &text)
{
    // Year-month-day, as the server reads it without guessing.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    // The form alone would let 2023-02-29 through; QDate refuses it. Years such as 0999 also have
    // four digits and are refused by the last test.
    return m.hasMatch() && QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid()
           && m.captured(1).toInt() >= 1000;
}

bool digitsInRange(const QString &text)
{
    if (text.isEmpty())
        return false;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
        // Testing after each digit stops the loop long before value could overflow, however long
        // the text is: 2147483648 is refused at its last digit.
        if (value > kLargest)
            return false;
    }
    return true;
}

// "The <name> (field N)", N counted from 1.
QString named(std::span<const Field> fields, int index)
{
    return QStringLiteral("The %1 (field %2)").arg(QLatin1String(fields[index].name)).arg(index + 1);
}

} // namespace

std::optional<QStringList> split(const QString &line, const QString &delimiter, int count)
{
    if (delimiter.isEmpty())
        return std::nullopt;
    QStringList fields;
    // With ";" and a count of 2, "xA;B;" gives A and B, while "xA;B" gives nothing, as no
    // delimiter follows B.
    qsizetype from = 1;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = line.indexOf(delimiter, from);
        if (at < 0)
            return std::nullopt;
        fields.append(line.mid(from, at - from));
        from = at + delimiter.size();
    }
    return fields;
}

qint64 wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    // Leading zeros count towards the ten characters, so 00000000012 gives 0, just as a plain 0
    // does.
    if (t.size() > 10 || !digitsInRange(t))
        return 0;
    return t.toLongLong();
}

std::optional<QString> fault(const QStringList &values, std::span<const Field> fields)
{
    for (int i = 0; i < int(fields.size()); ++i) {
        // A list that is too short yields empty texts here, which fail for required and Count
        // fields and pass for the others.
        const QString text = values.value(i);
        const Field &field = fields[i];
        // This comes before the test for emptiness, so a lone tab is reported as a control
        // character.
        for (const QChar c : text)
            if (c.category() == QChar::Other_Control)
                return named(fields, i) + QStringLiteral(" holds a control character (code %1).").arg(c.unicode());
        if (field.required && text.trimmed().isEmpty())
            return named(fields, i) + QStringLiteral(" is empty.");
        if (field.width > 0 && text.size() > field.width)
            return named(fields, i) + QStringLiteral(" does not fit: it holds %1 characters, at most %2 fit.")
                                          .arg(text.size())
                                          .arg(field.width);
        switch (field.kind) {
        case Kind::Text:
            break;
        case Kind::Count:
            if (wholeNumber(text) == 0)
                return named(fields, i)
                       + QStringLiteral(" is not a whole number from 1 to 2147483647: \"%1\".").arg(text);
            break;
        case Kind::Digits:
            if (!text.isEmpty() && !digitsInRange(text))
                return named(fields, i)
                       + QStringLiteral(" is not a number of digits only up to 2147483647: \"%1\".").arg(text);
            break;
        case Kind::Date:
            if (!text.isEmpty() && !readableDate(text))
                return named(fields, i)
                       + QStringLiteral(" cannot be read as a date (year-month-day): \"%1\".").arg(text);
            break;
        }
    }
    return std::nullopt;
}

} // namespace ImportFields
