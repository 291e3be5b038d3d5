// Reading a file without series into lines, and a line into its nine fields.
#include "dispatch/ImportWithoutSeries.h"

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
