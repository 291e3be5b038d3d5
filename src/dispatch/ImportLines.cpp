// Reading a file without series into lines, and a line into its nine fields.
#include "dispatch/ImportWithoutSeries.h"

#include "dispatch/ImportFields.h"

#include <QFileInfo>
#include <limits>

namespace ImportWithoutSeries {

// Blank lines are kept as empty entries, so that an entry's position still gives its line number
// in the file. A line end at the very end adds no entry: "a", CR LF, "b", LF gives two lines.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF is one line end; without this step its LF would add a blank line and shift the
            // numbers after it.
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
    return ImportFields::split(line, delimiter, 9);
}

namespace {

using ImportFields::Kind;

// In the order of the line; the widths are those of the columns the fields go to.
const ImportFields::Field kFields[9] = {
    {"sort code", 10, true},
    {"client number", 30, true},
    {"client name", 255, false},
    {"account type", 100, false},
    {"currency", 50, false},
    {"number of books", 20, true, Kind::Count},
    {"number of leaves", 20, true, Kind::Count},
    {"order date", 0, true, Kind::Date},
    {"alternate client number", 50, false},
};

} // namespace

// Gives the first fault found, or nothing for a good line. The count of fields comes first because
// the later checks read them by position.
std::optional<QString> lineFault(const QStringList &f)
{
    if (f.size() < 9)
        return QStringLiteral("The line does not hold nine fields");
    if (const auto fault = ImportFields::fault(f, kFields))
        return fault;
    // Each count can pass alone while the product does not: 50000 books of 50000 leaves make
    // 2500000000 cheques.
    if (ImportFields::wholeNumber(f.at(5)) * ImportFields::wholeNumber(f.at(6)) > std::numeric_limits<qint32>::max())
        return QStringLiteral("The number of books (field 6) times the number of leaves (field 7) is beyond "
                              "2147483647 cheques.");
    return std::nullopt;
}

QByteArray withoutByteOrderMark(const QByteArray &content)
{
    return content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content;
}

std::optional<QString> unreadableFile(const QString &path, bool refuseLinks)
{
    const QFileInfo info(path);
    // This has to come before isFile(), which follows a link and would accept one that leads to a
    // regular file.
    if (refuseLinks && info.isSymLink())
        return QStringLiteral("it is a link, not a regular file");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (info.size() > kMaxFileBytes)
        return QStringLiteral("it is larger than %1 MiB").arg(kMaxFileBytes / (1024 * 1024));
    return std::nullopt;
}

} // namespace ImportWithoutSeries
