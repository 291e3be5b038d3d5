// Reading a file without series into lines, and a line into its nine fields.
#include "dispatch/ImportWithoutSeries.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <limits>

namespace ImportWithoutSeries {

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

std::optional<QStringList> parseLine(const QString &line, const QString &delimiter)
{
    if (delimiter.isEmpty())
        return std::nullopt;
    QStringList fields;
    qsizetype from = 1;
    qsizetype at = line.indexOf(delimiter, from);
    if (at < 0)
        return std::nullopt;
    fields.append(line.mid(from, at - from));
    for (int i = 2; i <= 9; ++i) {
        from = at + delimiter.size();
        at = line.indexOf(delimiter, from);
        if (at < 0)
            return std::nullopt;
        fields.append(line.mid(from, at - from));
    }
    return fields;
}

} // namespace ImportWithoutSeries

namespace ImportWithoutSeries {

namespace {

struct Field {
    const char *name;
    int width;      // characters the column holds
    bool required;  // empty (or blanks only) is refused
};

// In the order of the line; the widths are those of the columns the fields go to.
const Field kFields[9] = {
    {"sort code", 10, true},       {"client number", 30, true},   {"client name", 255, false},
    {"account type", 100, false},  {"currency", 50, false},       {"number of books", 20, true},
    {"number of leaves", 20, true}, {"order date", 0, true},      {"alternate client number", 50, false},
};

QString named(int i)
{
    return QStringLiteral("The %1 (field %2)").arg(QLatin1String(kFields[i].name)).arg(i + 1);
}

// A whole number above zero, blanks around it allowed; 0 when it is not one or
// is beyond 32 bits.
qint64 wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 10)
        return 0;
    qint64 value = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= std::numeric_limits<qint32>::max() ? value : 0;
}

bool readableDate(const QString &text)
{
    // Year-month-day, as the server reads it without guessing.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    return m.hasMatch() && QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid()
           && m.captured(1).toInt() >= 1000;
}

} // namespace

std::optional<QString> lineFault(const QStringList &f)
{
    if (f.size() < 9)
        return QStringLiteral("The line does not hold nine fields");
    for (int i = 0; i < 9; ++i) {
        const QString &text = f.at(i);
        for (const QChar c : text)
            if (c.category() == QChar::Other_Control)
                return named(i) + QStringLiteral(" holds a control character (code %1).").arg(c.unicode());
        if (kFields[i].required && text.trimmed().isEmpty())
            return named(i) + QStringLiteral(" is empty.");
        if (kFields[i].width > 0 && text.size() > kFields[i].width)
            return named(i) + QStringLiteral(" does not fit: it holds %1 characters, at most %2 fit.")
                                  .arg(text.size())
                                  .arg(kFields[i].width);
    }
    for (int i : {5, 6})
        if (wholeNumber(f.at(i)) == 0)
            return named(i) + QStringLiteral(" is not a whole number from 1 to 2147483647: \"%1\".").arg(f.at(i));
    if (wholeNumber(f.at(5)) * wholeNumber(f.at(6)) > std::numeric_limits<qint32>::max())
        return QStringLiteral("The number of books (field 6) times the number of leaves (field 7) is beyond "
                              "2147483647 cheques.");
    if (!readableDate(f.at(7)))
        return named(7) + QStringLiteral(" cannot be read as a date (year-month-day): \"%1\".").arg(f.at(7));
    return std::nullopt;
}

QByteArray withoutByteOrderMark(const QByteArray &content)
{
    return content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content;
}

std::optional<QString> unreadableFile(const QString &path, bool refuseLinks)
{
    const QFileInfo info(path);
    if (refuseLinks && info.isSymLink())
        return QStringLiteral("it is a link, not a regular file");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (info.size() > kMaxFileBytes)
        return QStringLiteral("it is larger than %1 MiB").arg(kMaxFileBytes / (1024 * 1024));
    return std::nullopt;
}

} // namespace ImportWithoutSeries
