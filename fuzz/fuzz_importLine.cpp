// libFuzzer target for the readers of order files, without and with cheque
// series: framing, splitting into fields and the checks a line must pass before
// it is stored. A line the checks let through must fit the columns it goes to.
#include "dispatch/ImportWithSeries.h"
#include "dispatch/ImportWithoutSeries.h"
#include "platform/Cp1252.h"

#include <QDate>
#include <cstdlib>

namespace {

// A broken rule aborts the process, which libFuzzer reports as a crash together with the input
// that caused it; unlike assert, this also works in a build with NDEBUG.
void mustHold(bool condition)
{
    if (!condition)
        std::abort();
}

// Restates the limits for a line without series apart from lineFault, so a line that check lets
// through by mistake ends in an abort.
void checkAccepted(const QStringList &f)
{
    static const int widths[9] = {10, 30, 255, 100, 50, 20, 20, 10, 50};
    for (int i = 0; i < 9; ++i) {
        // Index 7 is the date. It is exempt from the width because its trimmed text is judged
        // below, where blanks around it do not count.
        mustHold(f.at(i).size() <= widths[i] || i == 7);
        for (const QChar c : f.at(i))
            mustHold(c.category() != QChar::Other_Control);
    }
    mustHold(!f.at(0).trimmed().isEmpty() && !f.at(1).trimmed().isEmpty());
    bool books = false, leaves = false;
    const qint64 b = f.at(5).trimmed().toLongLong(&books), l = f.at(6).trimmed().toLongLong(&leaves);
    // The product is limited as well: 50000 books of 50000 leaves are small numbers, but
    // 2500000000 is beyond the signed 32-bit limit.
    mustHold(books && leaves && b > 0 && l > 0 && b * l <= 2147483647);
    mustHold(QDate::fromString(f.at(7).trimmed(), QStringLiteral("yyyy-M-d")).isValid());
}

bool digitsUpTo32Bits(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong also takes signs and surrounding blanks, so they are ruled out by hand: "-0"
    // converts to 0 and would pass the range test. Leading zeros are allowed: "000123" holds,
    // "2147483648" does not.
    return ok && !text.isEmpty() && value >= 0 && value <= 2147483647 && !text.contains(QLatin1Char('+'))
           && !text.contains(QLatin1Char('-')) && !text.contains(QLatin1Char(' '));
}

void checkAcceptedWithSeries(const QStringList &f)
{
    static const int widths[12] = {10, 30, 255, 100, 50, 20, 20, 20, 20, 20, 10, 50};
    for (int i = 0; i < 12; ++i) {
        mustHold(f.at(i).size() <= widths[i] || i == 10);
        for (const QChar c : f.at(i))
            mustHold(c.category() != QChar::Other_Control);
    }
    for (int i : {0, 1, 2})
        mustHold(!f.at(i).trimmed().isEmpty());
    bool books = false, leaves = false;
    const qint64 b = f.at(6).trimmed().toLongLong(&books), l = f.at(7).trimmed().toLongLong(&leaves);
    mustHold(books && leaves && b > 0 && l > 0 && b <= 2147483647 && l <= 2147483647);
    mustHold(digitsUpTo32Bits(f.at(8)) && digitsUpTo32Bits(f.at(9)));
    mustHold(QDate::fromString(f.at(10).trimmed(), QStringLiteral("yyyy-M-d")).isValid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the delimiter and the reader, the rest is the file.
    const QString delimiter = (data[0] & 1) ? QStringLiteral("\t") : QStringLiteral("|");
    // The mark is removed from the raw bytes, before decoding turns them into ordinary characters
    // of the first field.
    const QByteArray content = ImportWithoutSeries::withoutByteOrderMark(
        QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    const QStringList lines = ImportWithoutSeries::splitLines(Platform::decodeCp1252(content));
    for (const QString &line : lines) {
        mustHold(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        // A first byte of 3 means tabs and the reader with series, 0 means "|" and the reader
        // without.
        if (data[0] & 2) {
            const auto fields = ImportWithSeries::parseLine(line, delimiter);
            if (!fields)
                continue;
            mustHold(fields->size() == 12);
            if (!ImportWithSeries::lineFault(*fields))
                checkAcceptedWithSeries(*fields);
            continue;
        }
        const auto fields = ImportWithoutSeries::parseLine(line, delimiter);
        if (!fields)
            continue;
        mustHold(fields->size() == 9);
        if (!ImportWithoutSeries::lineFault(*fields))
            checkAccepted(*fields);
    }
    return 0;
}
