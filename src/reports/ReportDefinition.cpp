/*
 * Turns the text of a report file into a ReportDefinition, gives access to a report's rows, and
 * turns single values into display text. parseReportText walks the lines and feeds them to a
 * Parser, which tracks the current section and fills its definition; lines under [Query] and
 * [Data] bypass its key handling. The first error ends the parse, and the caller's definition is
 * written only on success. ReportFormat::parse reads a column's format, and ReportFormat::apply
 * later uses it on each value, falling back to plain text when the value does not fit. Saved rows
 * hold only text and nulls, so the formatters also read numbers and dates from text.
 */
#include "reports/ReportDefinition.h"

#include "reports/ReportFeed.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

// Case is ignored, and the first match wins: of two fields named "Total" and "total", only the
// first can be reached by name. Callers must check for -1 before using the result as an index.
int ReportData::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Const, so that code holding read-only data can still ask for more rows. Without a feed, the rows
// already held are all there are and nothing happens.
void ReportData::pull(size_t atLeast, bool wait) const
{
    if (feed)
        feed->take(rows, atLeast, wait);
}

// A finished feed is not enough: its pending count must also be zero. Data without a feed, such as
// saved rows, is complete from the start.
bool ReportData::complete() const { return !feed || (feed->finished() && feed->pending() == 0); }

QString ReportData::failure() const { return feed ? feed->error() : QString(); }

QString shownText(const QString &text)
{
    // The ellipsis comes on top of the limit, so a cut text is kShownChars + 1 characters long,
    // while one of exactly kShownChars stays whole.
    return text.size() <= kShownChars ? text : text.left(kShownChars) + QChar(0x2026);
}

bool ReportData::tooLarge() const { return feed && feed->tooLarge(); }

// ---------------------------------------------------------------------------
// Display formats

namespace {

// Bool is left out on purpose of the list: true under a Number format then fails to read as a
// number in numberOf and is shown as "true", not as 1.
bool isNumberType(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Text counts as a number if it reads as one with a decimal point: " 12.5 " gives 12.5, while
// "1,5" is refused. On false, *out has been overwritten too, so use it only when the result is
// true.
bool numberOf(const QVariant &v, double *out)
{
    if (isNumberType(v)) {
        *out = v.toDouble();
        return true;
    }
    bool ok = false;
    *out = v.toString().trimmed().toDouble(&ok);
    return ok;
}

// Real date types are taken directly; anything else goes through its text, tried as ISO first,
// then in the form plainText writes, then as a date alone. The result is invalid when nothing
// fits, which the caller must test.
QDateTime dateTimeOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    // A date without a time becomes the first moment of its day, which is not 00:00 where a clock
    // change skips midnight.
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString t = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            dt = d.startOfDay();
    }
    return dt;
}

} // namespace

// The form without any format, and also the key that Map entries are compared with, so changing it
// changes which entries match.
QString ReportFormat::plainText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", not
        // "0.30000000000000004". A whole 2.0 gives "2", so a Map entry for 2 matches it.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString ReportFormat::apply(const QVariant &value) const
{
    // Null is settled before the kind is looked at, so it is blank under every format and no Map
    // entry can replace it.
    if (value.isNull())
        return QString();
    switch (kind) {
    case Text:
        break;
    case Number: {
        double d = 0;
        // English is fixed so that the output does not follow the machine's settings: 1234.5 with
        // 2 decimals is "1,234.50" everywhere.
        if (numberOf(value, &d))
            return QLocale(QLocale::English).toString(d, 'f', decimals);
        break;
    }
    case Date:
    // Both kinds are shown alike through the pattern; they differ only in the default pattern that
    // parse gives them.
    case DateTime: {
        const QDateTime dt = dateTimeOf(value);
        if (dt.isValid())
            return dt.toString(pattern);
        break;
    }
    case Map: {
        const QString key = plainText(value);
        // The comparison is exact, including case, and the first of two equal keys wins. A value
        // without an entry is shown as its plain text.
        for (const auto &entry : map)
            if (entry.first == key)
                return entry.second;
        return key;
    }
    }
    // Reached by Text and by values that the Number or Date kinds could not read, so "n/a" in a
    // number column still shows as "n/a".
    return plainText(value);
}

// Reads a format name and, after the first blank, its argument: "number 2" gives kind "number" and
// argument "2". Later blanks stay in the argument, so "date d MMM yyyy" keeps its whole pattern.
// *out is written only on success, *error only on failure.
bool ReportFormat::parse(const QString &text, ReportFormat *out, QString *error)
{
    const QString s = text.trimmed();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QString kind = (blank < 0 ? s : s.left(blank)).toLower();
    const QString arg = blank < 0 ? QString() : s.mid(blank + 1).trimmed();
    ReportFormat f;
    if (kind.isEmpty() || kind == QLatin1String("text")) {
        f.kind = Text;
    } else if (kind == QLatin1String("number")) {
        f.kind = Number;
        // Starts true because toInt is not called for an empty argument; a bare "number" means 0
        // decimals.
        bool ok = true;
        f.decimals = arg.isEmpty() ? 0 : arg.toInt(&ok);
        if (!ok || f.decimals < 0 || f.decimals > 10) {
            *error = QStringLiteral("\"number\" takes a count of decimals from 0 to 10");
            return false;
        }
    } else if (kind == QLatin1String("date") || kind == QLatin1String("datetime")) {
        f.kind = kind == QLatin1String("date") ? Date : DateTime;
        f.pattern = arg.isEmpty() ? (f.kind == Date ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"))
                                  : arg;
    } else if (kind == QLatin1String("map")) {
        f.kind = Map;
        // "1=Open; 2=Closed;" gives two entries, as the empty part after the last semicolon is
        // dropped. Only the first equals sign splits a pair, so the shown text may contain others
        // but never a semicolon.
        for (const QString &pair : arg.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq < 0) {
                *error = QStringLiteral("\"map\" takes value=text pairs separated by \";\"");
                return false;
            }
            f.map.append({pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed()});
        }
        if (f.map.isEmpty()) {
            *error = QStringLiteral("\"map\" needs at least one value=text pair");
            return false;
        }
    } else {
        *error = QStringLiteral("unknown format \"%1\"").arg(kind);
        return false;
    }
    *out = f;
    return true;
}

// ---------------------------------------------------------------------------
// The file

namespace {

// The values also index Parser::seen, whose 8 slots fit None to Data exactly; another section
// needs a larger array there.
enum class Section { None, Report, Page, Query, Column, Group, Summary, Data };

Section sectionNamed(const QString &name)
{
    static const QList<QPair<QString, Section>> names = {
        {QStringLiteral("report"), Section::Report}, {QStringLiteral("page"), Section::Page},
        {QStringLiteral("query"), Section::Query},   {QStringLiteral("column"), Section::Column},
        {QStringLiteral("group"), Section::Group},   {QStringLiteral("summary"), Section::Summary},
        {QStringLiteral("data"), Section::Data}};
    for (const auto &n : names)
        if (n.first == name.toLower())
            return n.second;
    // None stands for an unknown name. Inside [Query] the caller treats such a line as query text,
    // elsewhere as an error.
    return Section::None;
}

// A field that is exactly \N is null. Otherwise \t and \n become a tab and a line break, and a
// backslash before any other character is dropped: \\N gives the text \N, not null. A lone
// backslash at the end stays.
QString unescapeField(const QString &raw, bool *isNull)
{
    *isNull = raw == QLatin1String("\\N");
    if (*isNull || !raw.contains(QLatin1Char('\\')))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar n = raw.at(++i);
            out += n == QLatin1Char('t') ? QChar(QLatin1Char('\t')) : n == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : n;
        } else {
            out += c;
        }
    }
    return out;
}

// The first non-empty line names the fields, and each later one must have as many tab-separated
// values. firstLineNo is the file's line number of lines[0], so that errors point into the whole
// file.
bool parseSavedRows(const QStringList &lines, int firstLineNo, ReportData *data, QString *error)
{
    bool haveHeader = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (!haveHeader) {
            for (const QString &p : parts)
                data->fields << p.trimmed();
            haveHeader = true;
            continue;
        }
        if (parts.size() != data->fields.size()) {
            *error = QStringLiteral("line %1: a saved row has %2 values for %3 fields")
                         .arg(firstLineNo + i).arg(parts.size()).arg(data->fields.size());
            return false;
        }
        QVector<QVariant> row;
        row.reserve(parts.size());
        for (const QString &p : parts) {
            bool isNull = false;
            // Unescaping comes after the split at tabs; done before it, a tab inside a value would
            // be taken for a separator.
            const QString v = unescapeField(p, &isNull);
            row.append(isNull ? QVariant() : QVariant(v));
        }
        data->rows.push_back(std::move(row));
    }
    if (!haveHeader) {
        *error = QStringLiteral("line %1: [Data] has no line of field names").arg(firstLineNo);
        return false;
    }
    return true;
}

struct Parser {
    ReportDefinition def;
    QString error;
    Section section = Section::None;
    int sectionLine = 0;
    // Lower-cased keys met in the current section; setKey uses them to refuse repeats and to see
    // whether a heading was given.
    QStringList seenKeys;
    bool seen[8] = {};

    // Returns false so that callers can fail and return in one statement. The message goes in
    // last, so a "%1" in quoted file text is not taken for a placeholder.
    bool fail(int line, const QString &what)
    {
        error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    }

    // Checks what can be known only once a section has ended. back() is that section's own entry,
    // because begin adds one on opening it. The error names the header's line, as a missing key
    // has none.
    bool finishSection()
    {
        if (section == Section::Column && def.columns.back().field.isEmpty())
            return fail(sectionLine, QStringLiteral("[Column] has no Field"));
        if (section == Section::Group && def.groups.back().field.isEmpty())
            return fail(sectionLine, QStringLiteral("[Group] has no Field"));
        return true;
    }

    bool begin(Section s, const QString &name, int line)
    {
        // The old section must be checked before section and sectionLine change below.
        if (!finishSection())
            return false;
        const bool repeatable = s == Section::Column || s == Section::Group;
        if (!repeatable && seen[int(s)])
            return fail(line, QStringLiteral("[%1] appears twice").arg(name));
        seen[int(s)] = true;
        section = s;
        sectionLine = line;
        // Cleared for each section, so every [Column] may have its own Field.
        seenKeys.clear();
        if (s == Section::Column)
            def.columns.emplace_back();
        else if (s == Section::Group)
            def.groups.emplace_back();
        else if (s == Section::Summary)
            def.summary.present = true;
        return true;
    }

    static QStringList fieldList(const QString &v)
    {
        QStringList out;
        for (const QString &f : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!f.trimmed().isEmpty())
                out << f.trimmed();
        return out;
    }

    // Both limits are allowed. *out changes only on success, so a refused value leaves the setting
    // as it was.
    bool number(int line, const QString &key, const QString &v, double lo, double hi, double *out)
    {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Written so that "nan", which reads as a number, is refused too.
        if (!ok || !(d >= lo && d <= hi))
            return fail(line, QStringLiteral("%1 must be a number from %2 to %3").arg(key).arg(lo).arg(hi));
        *out = d;
        return true;
    }

    bool setKey(int line, const QString &keyText, const QString &v)
    {
        const QString key = keyText.toLower();
        if (seenKeys.contains(key))
            return fail(line, QStringLiteral("%1 is given twice in one section").arg(keyText));
        seenKeys << key;
        const auto unknown = [&] { return fail(line, QStringLiteral("unknown key \"%1\"").arg(keyText)); };
        switch (section) {
        case Section::Report:
            if (key == QLatin1String("title")) {
                def.title = v;
            } else if (key == QLatin1String("pagesize")) {
                static const QList<QPair<QString, QPageSize::PageSizeId>> sizes = {
                    {QStringLiteral("a3"), QPageSize::A3}, {QStringLiteral("a4"), QPageSize::A4},
                    {QStringLiteral("a5"), QPageSize::A5}, {QStringLiteral("letter"), QPageSize::Letter},
                    {QStringLiteral("legal"), QPageSize::Legal}};
                bool found = false;
                for (const auto &s : sizes)
                    if (s.first == v.toLower()) {
                        def.page.size = s.second;
                        found = true;
                    }
                if (!found)
                    return fail(line, QStringLiteral("PageSize must be A3, A4, A5, Letter or Legal"));
            } else if (key == QLatin1String("orientation")) {
                if (v.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
                    def.page.landscape = true;
                else if (v.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0)
                    def.page.landscape = false;
                else
                    return fail(line, QStringLiteral("Orientation must be Portrait or Landscape"));
            } else if (key == QLatin1String("margin")) {
                return number(line, keyText, v, 0, 50, &def.page.marginMm);
            } else if (key == QLatin1String("fontsize")) {
                return number(line, keyText, v, 5, 24, &def.page.fontSize);
            } else {
                return unknown();
            }
            return true;
        case Section::Page: {
            QString *target = key == QLatin1String("header")         ? &def.page.header
                              : key == QLatin1String("subheader")    ? &def.page.subHeader
                              : key == QLatin1String("footerleft")   ? &def.page.footerLeft
                              : key == QLatin1String("footercenter") ? &def.page.footerCenter
                              : key == QLatin1String("footerright")  ? &def.page.footerRight
                                                                     : nullptr;
            if (!target)
                return unknown();
            *target = v;
            return true;
        }
        case Section::Column: {
            ReportColumn &c = def.columns.back();
            if (key == QLatin1String("field")) {
                c.field = v;
                // Makes the order of keys irrelevant: a Heading before Field is kept, even an
                // empty one, and a later Heading replaces this default.
                if (!seenKeys.contains(QLatin1String("heading")))
                    c.heading = v;
            } else if (key == QLatin1String("heading")) {
                c.heading = v;
            } else if (key == QLatin1String("width")) {
                return number(line, keyText, v, 0.1, 1000, &c.width);
            } else if (key == QLatin1String("align")) {
                const QString a = v.toLower();
                if (a == QLatin1String("left"))
                    c.align = Qt::AlignLeft;
                else if (a == QLatin1String("right"))
                    c.align = Qt::AlignRight;
                else if (a == QLatin1String("center") || a == QLatin1String("centre"))
                    c.align = Qt::AlignHCenter;
                else
                    return fail(line, QStringLiteral("Align must be Left, Center or Right"));
            } else if (key == QLatin1String("format")) {
                QString why;
                if (!ReportFormat::parse(v, &c.format, &why))
                    return fail(line, why);
            } else {
                return unknown();
            }
            return true;
        }
        case Section::Group: {
            ReportGroup &g = def.groups.back();
            if (key == QLatin1String("field"))
                g.field = v;
            else if (key == QLatin1String("header"))
                g.header = v;
            else if (key == QLatin1String("footer"))
                g.footer = v;
            else if (key == QLatin1String("sum"))
                g.sums = fieldList(v);
            else
                return unknown();
            return true;
        }
        case Section::Summary:
            if (key == QLatin1String("text"))
                def.summary.text = v;
            else if (key == QLatin1String("sum"))
                def.summary.sums = fieldList(v);
            else
                return unknown();
            return true;
        // Only lines before the first header get here, since parseReportText handles [Query] and
        // [Data] lines itself.
        default:
            return fail(line, QStringLiteral("a setting outside a section"));
        }
    }
};

} // namespace

bool parseReportText(const QString &textIn, ReportDefinition *out, QString *error)
{
    static const QRegularExpression header(QStringLiteral("^\\s*\\[\\s*([A-Za-z]+)\\s*\\]\\s*$"));
    static const QRegularExpression keyValue(QStringLiteral("^\\s*([A-Za-z]+)\\s*=(.*)$"));

    QString text = textIn;
    // A byte order mark would keep the header pattern from matching the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // A carriage return left here would stick to the last value of a saved row, and a null there
    // would no longer equal \N.
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);

    Parser p;
    QStringList query;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString &line = lines.at(i);
        const auto h = header.match(line);
        const Section named = h.hasMatch() ? sectionNamed(h.captured(1)) : Section::None;

        // Query lines are kept as they are, blank ones and those starting with # or ; included.
        // Only a known section name ends the query: [Orders] alone on a line stays part of it.
        if (p.section == Section::Query && named == Section::None) {
            query << line;
            continue;
        }
        // All lines after [Data] are rows, so it has to be the file's last section.
        if (named == Section::Data) {
            if (!p.begin(named, h.captured(1), lineNo))
                break;
            p.def.hasSavedData = true;
            if (!parseSavedRows(lines.mid(i + 1), lineNo + 1, &p.def.saved, &p.error))
                break;
            i = int(lines.size());
            break;
        }
        if (h.hasMatch()) {
            if (named == Section::None) {
                p.fail(lineNo, QStringLiteral("unknown section [%1]").arg(h.captured(1)));
                break;
            }
            if (!p.begin(named, h.captured(1), lineNo))
                break;
            continue;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')))
            continue;
        const auto kv = keyValue.match(line);
        if (!kv.hasMatch()) {
            p.fail(lineNo, QStringLiteral("not a \"Key = value\" line: %1").arg(trimmed.left(60)));
            break;
        }
        if (!p.setKey(lineNo, kv.captured(1), kv.captured(2).trimmed()))
            break;
    }
    // The last section has no following header to trigger its check. After an error the check is
    // skipped, so that the first message is not replaced.
    if (p.error.isEmpty())
        p.finishSection();
    if (p.error.isEmpty() && !p.seen[int(Section::Report)])
        p.error = QStringLiteral("no [Report] section, so this is not a report file");
    if (!p.error.isEmpty()) {
        *error = p.error;
        return false;
    }
    p.def.query = query.join(QLatin1Char('\n')).trimmed();
    *out = std::move(p.def);
    return true;
}
