/*
 * Runs a report's query on the database and hands its rows on while they still arrive, and opens
 * report files as Report objects. A caller opens a file, may change its query, then calls start
 * for rows that stream in, or fetch or run for rows that are complete; rows saved with the file
 * take the query's place. A query is checked first, then read by a ReportFeed reader on a
 * connection of its own, which passes typed blocks on through a BlockSender. Faults up to the
 * arrival of the field names are thrown as VbError, while later ones wait in the data's failure.
 * The definition is shared with the layouts made from it and copied before a change.
 */
#include "reports/ReportEngine.h"

#include "core/GenConnectionClass.h"
#include "core/Settings.h"
#include "core/VbError.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportFeed.h"
#include "reports/ReportLayout.h"
#include "reports/ReportQueryCheck.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <cstring>
#include <mysql.h>
#include <utility>

namespace {

// At these limits a window that reads its grid and its report apart peaks at
// about 220 MB with both full and the PDF written: many short columns reach
// the row limit first, longer rows the byte limit.
std::atomic<quint64> maxReportRows{750000};
// 64 shifted left by 20 is 67,108,864 bytes. The readers count the lengths of the values as the
// server sends them, not the memory the blocks take.
std::atomic<quint64> maxReportBytes{64ull << 20};

} // namespace

namespace ReportLimits {
// Relaxed order is enough, since each number stands alone and no other data is published through
// it. A reader takes both limits once, before its first row, so a change reaches only reads that
// get there later.
quint64 maxRows() { return maxReportRows.load(std::memory_order_relaxed); }
void setMaxRows(quint64 rows) { maxReportRows.store(rows, std::memory_order_relaxed); }
quint64 maxBytes() { return maxReportBytes.load(std::memory_order_relaxed); }
void setMaxBytes(quint64 bytes) { maxReportBytes.store(bytes, std::memory_order_relaxed); }

// %L1 writes the number with the default locale's digit grouping, so 750000 reads as 750,000 in an
// English one.
QString tooLargeText(quint64 rows)
{
    return QStringLiteral("The report was stopped after %L1 rows were read, because it is too large to show. "
                          "Please narrow it (fewer rows or fewer columns) and run it again.")
        .arg(rows);
}
} // namespace ReportLimits

// ---------------------------------------------------------------------------

Report::Report(QString path, std::shared_ptr<ReportDefinition> def)
    : path_(std::move(path)), def_(std::move(def))
{
}

Report::~Report() = default;

// Every change to the definition goes through here. After a layOut the count is 2, so the first
// change copies the definition, and the next one writes to that copy in place. Take the reference
// anew for each change: one kept across a layOut would write into the definition that the layout
// holds.
ReportDefinition &Report::editable()
{
    // Layouts already made keep the definition they were made from.
    if (def_.use_count() > 1)
        def_ = std::make_shared<ReportDefinition>(*def_);
    return *def_;
}

QString Report::title() const { return def_->title; }
QString Report::queryText() const { return def_->query; }

// The values belong to the query's "?" marks, in their order. The saved rows must go with the old
// query, because fetch and start prefer them and would never run the new one.
void Report::setQueryText(const QString &sql, const QVariantList &values)
{
    ReportDefinition &d = editable();
    d.query = sql;
    values_ = values;
    d.hasSavedData = false;
    d.saved = ReportData();
}

bool Report::hasSavedData() const { return def_->hasSavedData; }

void Report::discardSavedData()
{
    // Returning here spares a copy of a shared definition when there is nothing to drop.
    if (!def_->hasSavedData)
        return;
    ReportDefinition &d = editable();
    d.hasSavedData = false;
    d.saved = ReportData();
}

std::shared_ptr<const ReportData> Report::fetch()
{
    // The result is a copy, so it stays whole when the report later drops its saved rows. Without
    // saved rows this call blocks until the query's last row is in.
    if (def_->hasSavedData)
        return std::make_shared<ReportData>(def_->saved);
    return runQuery();
}

namespace {

// code: the server's error number, when known.
QString queryFailedText(const QString &why, int code = 0)
{
    if (code == 1969) // max_statement_time
        return QStringLiteral("The report's query ran longer than %1 seconds and was stopped. Please narrow it (fewer "
                              "rows or a simpler query) and run it again.")
            .arg(GenConnectionClass::reportStatementSeconds());
    // An empty reason closes the sentence with a full stop instead of leaving a colon with nothing
    // after it.
    const QString w = why.trimmed();
    return QStringLiteral("The report's query could not be run") + (w.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + w);
}

// Gives the client library's own connection, or null when the driver is of another kind. The type
// name has to be compared first, because constData is an untyped pointer and the cast would take
// whatever it points to for a MYSQL*. The connection still belongs to the database object, so it
// must not be closed through this pointer.
MYSQL *clientHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0)
        return nullptr;
    return *static_cast<MYSQL *const *>(handle.constData());
}

// A column's type and its values as Qt's driver gives them, so rows read here
// equal rows read through a QSqlQuery.
struct ColumnType {
    int meta = QMetaType::QString;

    // Takes the type and flags out of the field and keeps no pointer to it, so readBound may free
    // the metadata before the first row is read.
    explicit ColumnType(const MYSQL_FIELD &f)
    {
        const bool isUnsigned = f.flags & UNSIGNED_FLAG;
        switch (f.type) {
        case MYSQL_TYPE_TINY: meta = isUnsigned ? QMetaType::UChar : QMetaType::Char; break;
        case MYSQL_TYPE_SHORT: meta = isUnsigned ? QMetaType::UShort : QMetaType::Short; break;
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24: meta = isUnsigned ? QMetaType::UInt : QMetaType::Int; break;
        case MYSQL_TYPE_YEAR: meta = QMetaType::Int; break;
        case MYSQL_TYPE_BIT:
        case MYSQL_TYPE_LONGLONG: meta = isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong; break;
        // DECIMAL becomes a double too, so digits past about the fifteenth may be lost.
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: meta = QMetaType::Double; break;
        case MYSQL_TYPE_DATE: meta = QMetaType::QDate; break;
        // TIME stays text: it may lie outside a day.
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP: meta = QMetaType::QDateTime; break;
        // The flag has to decide between text and bytes, because TEXT columns arrive under the
        // BLOB codes as well.
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_GEOMETRY: meta = (f.flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString; break;
        default: meta = QMetaType::QString; break;
        }
    }

    // Adds a value to a block as the driver would give it.
    void put(ReportRows::Block &block, const char *data, unsigned long length) const
    {
        // A null pointer is SQL NULL; an empty text has a pointer and length 0, so the two stay
        // apart.
        if (!data) {
            block.putNull(meta);
            return;
        }
        const qsizetype n = qsizetype(length);
        switch (meta) {
        case QMetaType::QByteArray: block.putBytes(data, n); return;
        case QMetaType::QString: block.putText(data, n); return;
        // Numbers arrive as digits in both readers. Digits that do not parse give 0 here, while an
        // unreadable double further down becomes an empty value.
        case QMetaType::LongLong: block.putInt(meta, QByteArrayView(data, n).toLongLong()); return;
        // Kept apart from the signed case because values above 9223372036854775807 do not fit a
        // signed 64-bit number.
        case QMetaType::ULongLong: block.putUInt(meta, QByteArrayView(data, n).toULongLong()); return;
        // The driver gives the small types as int and uint.
        case QMetaType::Char:
        case QMetaType::Short:
        case QMetaType::Int: block.putInt(QMetaType::Int, QByteArrayView(data, n).toInt()); return;
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt: block.putUInt(QMetaType::UInt, QByteArrayView(data, n).toUInt()); return;
        case QMetaType::Double: {
            bool ok = false;
            const double d = QByteArrayView(data, n).toDouble(&ok);
            if (ok)
                block.putReal(d);
            else
                block.put(QVariant());
            return;
        }
        // "0000-00-00" passes the digit check as 0, 0, 0, but QDate knows no such day, so an
        // invalid date is put instead of a day number.
        case QMetaType::QDate: {
            const QDate d = dateOf(data, n);
            if (d.isValid())
                block.putDate(d.toJulianDay());
            else
                block.put(QVariant(d));
            return;
        }
        // A full value has 10 characters of date, one separator and 8 of time, hence 19, with the
        // time starting at 11. "2024-03-05 14:07:09.25" gives that day and 14:07:09.250, stored as
        // a day number and milliseconds without any time zone conversion. Zero dates become a null
        // date-time, and other shapes go through Qt's slower ISO parser.
        case QMetaType::QDateTime: {
            const QDate d = dateOf(data, n);
            const QTime t = n >= 19 ? timeOf(data + 11, n - 11) : QTime();
            if (d.isValid() && t.isValid())
                block.putLocalDateTime(d.toJulianDay(), t.msecsSinceStartOfDay());
            else
                block.put(n == 0 || QByteArrayView(data, n).startsWith("0000-00-00")
                              ? QVariant(QDateTime())
                              : QVariant(QDateTime::fromString(QString::fromUtf8(data, n), Qt::ISODate)));
            return;
        }
        default: block.put(QVariant(QString::fromUtf8(data, n))); return;
        }
    }

    // Reads exactly count digits, "07" as 7, and gives -1 at anything else, signs and blanks
    // included. It does not know where the text ends, so callers check the length first.
    static int digits(const char *p, int count)
    {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    }
    // "yyyy-MM-dd" at the start.
    static QDate dateOf(const char *p, qsizetype n)
    {
        // Ten characters are needed because the day is read from positions 8 and 9. What follows
        // them is ignored, which lets a date-time use this as well.
        if (n < 10 || p[4] != '-' || p[7] != '-')
            return QDate();
        const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
        return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
    }
    // "HH:mm:ss" with any fraction.
    static QTime timeOf(const char *p, qsizetype n)
    {
        if (n < 8 || p[2] != ':' || p[5] != ':')
            return QTime();
        const int h = digits(p, 2), m = digits(p + 3, 2), s = digits(p + 6, 2);
        int ms = 0;
        // The scale runs 100, 10, 1, so ".25" adds 200 and 50 for 250 ms, and ".123456" stops
        // after three digits at 123, cut and not rounded.
        if (n > 9 && p[8] == '.') {
            int scale = 100;
            for (qsizetype i = 9; i < n && i < 12; ++i, scale /= 10) {
                if (p[i] < '0' || p[i] > '9')
                    return QTime();
                ms += (p[i] - '0') * scale;
            }
        }
        // An hour above 23 makes an invalid QTime, which sends the caller to its fallback.
        return h < 0 || m < 0 || s < 0 ? QTime() : QTime(h, m, s, ms);
    }
};

// How a read ended.
struct ReadEnd {
    // The returns fill this struct by position, so a new member belongs at the end.
    QString failure;       // empty: every row was read
    bool tooLarge = false; // stopped past a limit
    bool dropped = false;  // the connection was dropped rather than the rest read
};

// The reader stops at its limits where each row arrives: counting costs an
// addition and a comparison a row. A reader stopped early drops the connection
// rather than read the rest; the server ends the statement and its transaction.
ReadEnd stopped(ReportFeed &feed, MYSQL *mysql, const BlockSender &sender)
{
    // This must come before the callers' scope guards free the result or close the statement:
    // freeing an unbuffered result first reads every row still on its way.
    mariadb_cancel(mysql);
    // A cancel is asked for and so carries no failure text. It is looked at first, so it wins when
    // a limit is passed at the same moment.
    if (feed.cancelled())
        return {QString(), false, true};
    return {ReportLimits::tooLargeText(sender.rowsRead()), true, true};
}

// A query without values, row by row from the server: Qt's driver would hold
// the whole result in memory before giving the first row.
ReadEnd readUnbuffered(ReportFeed &feed, MYSQL *mysql, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql, text.constData(), (unsigned long)text.size()) != 0)
        return {queryFailedText(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)))};
    // Only the column descriptions are read here; the rows stay on the connection until fetched.
    // No other statement can run on it meanwhile, which is why the ROLLBACK waits until this
    // function has returned.
    MYSQL_RES *result = mysql_use_result(mysql);
    if (!result) {
        // A statement that returns no rows is no report's query.
        const QString why = mysql_errno(mysql) ? QString::fromUtf8(mysql_error(mysql)) : QString();
        return {queryFailedText(why, int(mysql_errno(mysql)))};
    }
    // Runs on every way out from here, so the result is gone before readRows uses the connection
    // again.
    const auto freeing = qScopeGuard([result] { mysql_free_result(result); });
    const unsigned n = mysql_num_fields(result);
    const MYSQL_FIELD *fields = mysql_fetch_fields(result);
    QStringList names;
    std::vector<ColumnType> types;
    for (unsigned i = 0; i < n; ++i) {
        names << QString::fromUtf8(fields[i].name);
        types.emplace_back(fields[i]);
    }
    // The names go out before any row, because streamRows waits for them and can then return while
    // rows still arrive.
    feed.setFields(names);
    BlockSender sender(feed);
    sender.setLimits(ReportLimits::maxRows(), ReportLimits::maxBytes());
    for (;;) {
        if (feed.cancelled())
            return stopped(feed, mysql, sender);
        // A null row means either the end or an error; mysql_errno after the loop tells which.
        MYSQL_ROW values = mysql_fetch_row(result);
        if (!values)
            break;
        // The lengths and the values hold only until the next fetch. Values may contain zero
        // bytes, so their size cannot be found from the text itself.
        const unsigned long *lengths = mysql_fetch_lengths(result);
        ReportRows::Block &block = sender.block();
        block.beginRow();
        // A row of "12", "Oslo" and NULL counts 6 bytes, as NULL has length 0.
        quint64 bytes = 0;
        for (unsigned i = 0; i < n; ++i) {
            types[i].put(block, values[i], lengths[i]);
            bytes += lengths[i];
        }
        if (!sender.rowAdded(bytes))
            return stopped(feed, mysql, sender);
    }
    // The last block is rarely full and would be lost without this. It goes out before the error
    // check, so rows read ahead of a late failure still arrive.
    sender.send();
    if (mysql_errno(mysql))
        return {queryFailedText(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)))};
    return {};
}

// Errors of a prepared statement are kept on its own handle, so they are read from there and not
// from the connection.
QString statementFailure(MYSQL_STMT *stmt)
{
    return queryFailedText(QString::fromUtf8(mysql_stmt_error(stmt)), int(mysql_stmt_errno(stmt)));
}

// A value as the server compares it. A null text, date or byte array is NULL,
// as Qt's driver binds it.
bool nullValue(const QVariant &v)
{
    // In Qt 6 a QVariant holding a null text is not null itself, so each type is asked in turn
    // below. An empty text that is not null stays a value and is bound as ''.
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QTime: return v.toTime().isNull();
    case QMetaType::QDateTime: return v.toDateTime().isNull();
    default: return false;
    }
}

// The values of a statement's "?" marks, each bound with its own type.
class BoundValues {
public:
    // The binds point into held_, so both vectors get their full size here and must never grow.
    // The object has to live until the statement has been executed, and a copy of it would still
    // point into the first one.
    explicit BoundValues(const QVariantList &values) : binds_(size_t(values.size())), held_(size_t(values.size()))
    {
        for (size_t k = 0; k < binds_.size(); ++k) {
            const QVariant &v = values[qsizetype(k)];
            MYSQL_BIND &b = binds_[k];
            Held &h = held_[k];
            // The library also reads members that are not set below, and those have to be zero.
            std::memset(&b, 0, sizeof b);
            // A NULL still gets a buffer type from the switch, but the flag makes the buffer's
            // content irrelevant.
            h.null = nullValue(v);
            b.is_null = &h.null;
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::UShort:
            case QMetaType::UInt:
            case QMetaType::ULong:
            case QMetaType::ULongLong: {
                // Smaller unsigned types fit a signed 64-bit number. The 64-bit ones keep their
                // bits and need the flag: 18446744073709551615 is held as -1 and read back as
                // itself by the server.
                const bool isUnsigned = v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong;
                h.number = isUnsigned ? qint64(v.toULongLong()) : v.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &h.number;
                b.is_unsigned = isUnsigned;
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float:
                h.real = v.toDouble();
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &h.real;
                break;
            case QMetaType::QDate:
            case QMetaType::QTime:
            case QMetaType::QDateTime: {
                // The wall clock as given: the session compares it with stored wall-clock times.
                const QDateTime dt = v.toDateTime();
                // Date and time are picked apart because a QTime does not convert to a date-time.
                // The part a value lacks stays invalid and leaves its members at the zeros set
                // below.
                const QDate d = v.typeId() == QMetaType::QTime ? QDate() : v.typeId() == QMetaType::QDate ? v.toDate() : dt.date();
                const QTime t = v.typeId() == QMetaType::QTime ? v.toTime() : v.typeId() == QMetaType::QDate ? QTime() : dt.time();
                std::memset(&h.time, 0, sizeof h.time);
                if (d.isValid()) {
                    h.time.year = unsigned(d.year());
                    h.time.month = unsigned(d.month());
                    h.time.day = unsigned(d.day());
                }
                if (t.isValid()) {
                    h.time.hour = unsigned(t.hour());
                    h.time.minute = unsigned(t.minute());
                    h.time.second = unsigned(t.second());
                    // The server counts microseconds, so 250 ms becomes 250000.
                    h.time.second_part = unsigned(t.msec()) * 1000;
                }
                h.time.time_type = v.typeId() == QMetaType::QDate   ? MYSQL_TIMESTAMP_DATE
                                   : v.typeId() == QMetaType::QTime ? MYSQL_TIMESTAMP_TIME
                                                                    : MYSQL_TIMESTAMP_DATETIME;
                b.buffer_type = v.typeId() == QMetaType::QDate   ? MYSQL_TYPE_DATE
                                : v.typeId() == QMetaType::QTime ? MYSQL_TYPE_TIME
                                                                 : MYSQL_TYPE_DATETIME;
                b.buffer = &h.time;
                b.buffer_length = sizeof h.time;
                break;
            }
            case QMetaType::QByteArray:
                h.bytes = v.toByteArray();
                b.buffer_type = MYSQL_TYPE_BLOB;
                break;
            default:
                h.bytes = v.toString().toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
                break;
            }
            // Only these two types vary in size and need a length. The pointer goes to the held
            // copy, which must not change afterwards, since that could move its data.
            if (b.buffer_type == MYSQL_TYPE_BLOB || b.buffer_type == MYSQL_TYPE_STRING) {
                b.buffer = h.bytes.data();
                b.buffer_length = h.length = (unsigned long)h.bytes.size();
                b.length = &h.length;
            }
        }
    }
    MYSQL_BIND *binds() { return binds_.data(); }

private:
    // Owns what one bind points to; the bind's buffer_type tells which member is in use.
    struct Held {
        QByteArray bytes;
        unsigned long length = 0;
        qint64 number = 0;
        double real = 0;
        MYSQL_TIME time;
        my_bool null = 0;
    };
    std::vector<MYSQL_BIND> binds_;
    std::vector<Held> held_;
};

// A query with values, through the server's prepared statement, row by row as
// well: Qt's driver would store the whole result first. Every column comes as
// text and is read as readUnbuffered reads it, so both give the same values.
ReadEnd readBound(ReportFeed &feed, MYSQL *mysql, const QString &sql, const QVariantList &values)
{
    // Without a statement there is no handle to ask, so this one error comes from the connection.
    MYSQL_STMT *stmt = mysql_stmt_init(mysql);
    if (!stmt)
        return {queryFailedText(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)))};
    const auto closing = qScopeGuard([stmt] { mysql_stmt_close(stmt); });
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(stmt, text.constData(), (unsigned long)text.size()) != 0)
        return {statementFailure(stmt)};
    // The library reads one bind for each mark, so three marks with two values would read past the
    // end of the array.
    if (mysql_stmt_param_count(stmt) != (unsigned long)values.size())
        return {queryFailedText(QStringLiteral("the query has %1 \"?\" marks for %2 values")
                                    .arg(mysql_stmt_param_count(stmt))
                                    .arg(values.size()))};
    BoundValues bound(values);
    if (mysql_stmt_bind_param(stmt, bound.binds()) != 0 || mysql_stmt_execute(stmt) != 0)
        return {statementFailure(stmt)};
    // Null here means the statement gives no rows. The result is never stored on the client, so
    // each fetch below takes its row from the connection.
    MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
    if (!meta)
        return {queryFailedText(QString())};
    const unsigned n = mysql_num_fields(meta);
    const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    QStringList names;
    std::vector<ColumnType> types;
    std::vector<QByteArray> buffers(n);
    std::vector<MYSQL_BIND> columns(n);
    std::vector<unsigned long> lengths(n);
    // my_bool is a char type, so these elements have addresses the binds can point to; a vector of
    // bool has none.
    std::vector<my_bool> nulls(n), truncated(n);
    // Buffers start between 33 and 4097 bytes: a column of length 11 gets 33, one of 400 gets 401,
    // and a LONGTEXT gets 4097. The vectors have their final size already, so the addresses stored
    // in the binds hold.
    for (unsigned k = 0; k < n; ++k) {
        names << QString::fromUtf8(fields[k].name);
        types.emplace_back(fields[k]);
        // Long texts grow their buffer when a value needs it.
        buffers[k].resize(qsizetype(qBound<unsigned long>(32, fields[k].length, 4096)) + 1);
        MYSQL_BIND &b = columns[k];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = buffers[k].data();
        b.buffer_length = (unsigned long)buffers[k].size();
        b.length = &lengths[k];
        b.is_null = &nulls[k];
        b.error = &truncated[k];
    }
    // Names and types have been copied out by now, and fetching does not need the metadata.
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(stmt, columns.data()) != 0)
        return {statementFailure(stmt)};
    feed.setFields(names);
    BlockSender sender(feed);
    sender.setLimits(ReportLimits::maxRows(), ReportLimits::maxBytes());
    for (;;) {
        if (feed.cancelled())
            return stopped(feed, mysql, sender);
        const int got = mysql_stmt_fetch(stmt);
        if (got == MYSQL_NO_DATA)
            break;
        // 1 is the library's code for an error; the end of the rows has a code of its own, so
        // nothing needs asking after the loop.
        if (got == 1)
            return {statementFailure(stmt)};
        // The length reported is the value's full one even when the buffer was too small. A value
        // of 10000 bytes in a buffer of 4097 makes it grow to 10001, and the column is then read
        // again from offset 0. Growing moves the buffer and the library keeps its own copy of the
        // binds, so without binding again the next row would be written to freed memory.
        if (got == MYSQL_DATA_TRUNCATED) {
            for (unsigned k = 0; k < n; ++k) {
                if (!truncated[k])
                    continue;
                buffers[k].resize(qsizetype(lengths[k]) + 1);
                columns[k].buffer = buffers[k].data();
                columns[k].buffer_length = (unsigned long)buffers[k].size();
                if (mysql_stmt_fetch_column(stmt, &columns[k], k, 0) != 0)
                    return {statementFailure(stmt)};
            }
            // The larger buffers serve the rows after this one.
            if (mysql_stmt_bind_result(stmt, columns.data()) != 0)
                return {statementFailure(stmt)};
        }
        ReportRows::Block &block = sender.block();
        block.beginRow();
        quint64 bytes = 0;
        for (unsigned k = 0; k < n; ++k) {
            // The flag must decide, because the buffer can still hold the text of an earlier row.
            if (nulls[k]) {
                types[k].put(block, nullptr, 0);
            } else {
                types[k].put(block, buffers[k].constData(), lengths[k]);
                bytes += lengths[k];
            }
        }
        if (!sender.rowAdded(bytes))
            return stopped(feed, mysql, sender);
    }
    sender.send();
    return {};
}

// Reads a report's query on a connection of the reader's own thread.
void readRows(ReportFeed &feed, const QString &sql, const QVariantList &values)
{
    // The report account may only read; its session stops a statement that runs
    // too long and waits little for a row lock.
    GenConnectionClass c(GenConnectionClass::Access::Report);
    QSqlDatabase db = c.database();
    MYSQL *mysql = c.isOpen() ? clientHandle(db) : nullptr;
    // Covers both a connection that did not open and a driver without a client handle. Every way
    // out of this function calls finish once; a return without it would leave the waiting side
    // without word that the read had ended.
    if (!mysql) {
        feed.finish(queryFailedText(c.lastError().text()));
        return;
    }
    // The server refuses writes to ordinary tables inside such a transaction, whatever the query
    // calls.
    if (!QSqlQuery(db).exec(QStringLiteral("START TRANSACTION READ ONLY"))) {
        feed.finish(queryFailedText(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql))));
        return;
    }
    const ReadEnd end = values.isEmpty() ? readUnbuffered(feed, mysql, sql) : readBound(feed, mysql, sql, values);
    // A dropped connection can carry no further statement. Otherwise the transaction is closed
    // here, before the feed is told that the read has ended.
    if (!end.dropped)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    feed.finish(end.failure, end.tooLarge);
}

} // namespace

// The same check as in startRows, for callers that want an answer instead of an exception.
bool isReportQuery(const QString &sql) { return ReportQueryCheck::check(sql) == ReportQueryCheck::Verdict::Accepted; }

std::shared_ptr<ReportData> startRows(const QString &sql, const QVariantList &values)
{
    // Refused before anything is sent.
    if (const auto verdict = ReportQueryCheck::check(sql); verdict != ReportQueryCheck::Verdict::Accepted)
        throw VbError(ReportErrors::QueryFailed, ReportQueryCheck::refusal(verdict));
    // Asked on the caller's thread, where it can be thrown at once; the reader can report only
    // through the feed.
    if (!GenConnectionClass::reportAccountSet())
        throw VbError(ReportErrors::QueryFailed,
                      QStringLiteral("Nobody is logged on, so reports cannot run. Please log in first."));
    auto data = std::make_shared<ReportData>();
    data->feed = std::make_shared<ReportFeed>();
    // The query and values are captured by copy, because the reader may still need them after this
    // function has returned.
    data->feed->start([sql, values](ReportFeed &f) { readRows(f, sql, values); });
    // The fields are still empty here; streamRows fills them once the server has described the
    // columns.
    return data;
}

std::shared_ptr<const ReportData> streamRows(const QString &sql, const QVariantList &values)
{
    std::shared_ptr<ReportData> data = startRows(sql, values);
    QString why;
    // Blocks until the names are known, so a query the server rejects outright is thrown here with
    // its reason.
    if (!data->feed->waitForFields(&data->fields, &why))
        throw VbError(ReportErrors::QueryFailed, why);
    return data;
}

std::shared_ptr<const ReportData> Report::stream()
{
    // Shared rows serve one call only: the exchange empties the member, and the next call runs the
    // query again. Texts are compared with runs of white space folded, so a line break in place of
    // a blank still matches. Shared rows carry no values, so a query with values never takes them.
    if (sharedRows_ && sharedSql_ == def_->query.simplified() && values_.isEmpty())
        return std::exchange(sharedRows_, nullptr);
    // Rows that do not match are let go before the new read starts, so the report does not hold
    // both.
    sharedRows_.reset();
    return streamRows(def_->query, values_);
}

// Offers rows from a read begun elsewhere to the next stream call, so the same query need not run
// twice. They may still be arriving, and a later offer replaces an earlier one.
void Report::shareRows(const QString &sql, std::shared_ptr<const ReportData> rows)
{
    sharedSql_ = sql.simplified();
    sharedRows_ = std::move(rows);
}

std::shared_ptr<const ReportData> Report::runQuery()
{
    auto data = stream();
    // The failure is known for certain only once the read has ended, so the wait comes first. Rows
    // that came before a failure are given up with the exception.
    data->pullAll();
    if (!data->failure().isEmpty())
        throw VbError(data->tooLarge() ? ReportErrors::TooLarge : ReportErrors::QueryFailed, data->failure());
    return data;
}

// Works like fetch but does not wait for the rows, so the caller has to look at the data's failure
// once they are complete.
std::shared_ptr<const ReportData> Report::start()
{
    if (def_->hasSavedData)
        return std::make_shared<ReportData>(def_->saved);
    return stream();
}

std::unique_ptr<ReportLayout> Report::layOut(std::shared_ptr<const ReportData> data) const
{
    // Handing over def_ raises its use count, which is what makes editable copy before the next
    // change.
    return std::make_unique<ReportLayout>(def_, std::move(data));
}

std::unique_ptr<ReportLayout> Report::run() { return layOut(fetch()); }

// ---------------------------------------------------------------------------

ReportApplication::ReportApplication() = default;
ReportApplication::~ReportApplication() = default;

// Checks name, existence, access and content in that order, each with an error code of its own.
// The query is only read here; whether it may run is decided when its rows are asked for.
std::shared_ptr<Report> ReportApplication::openReport(const QString &path)
{
    if (path.trimmed().isEmpty())
        throw VbError(ReportErrors::BadFileName, QStringLiteral("No report file was named."));
    // A folder is reported as not found, like a missing file.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        throw VbError(ReportErrors::FileNotFound, QStringLiteral("The report file \"%1\" was not found.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VbError(ReportErrors::FileAccess, QStringLiteral("The report file \"%1\" could not be read.").arg(path));
    const QByteArray bytes = file.readAll();
    auto def = std::make_shared<ReportDefinition>();
    QString why;
    // A zero byte rejects binary files before they are parsed. The parser then gives no reason, so
    // the general one below fills in.
    if (bytes.contains('\0') || !parseReportText(QString::fromUtf8(bytes), def.get(), &why)) {
        if (why.isEmpty())
            why = QStringLiteral("it is not a text file");
        throw VbError(ReportErrors::InvalidReport,
                      QStringLiteral("The report file \"%1\" is not a valid report: %2.").arg(path, why));
    }
    return std::shared_ptr<Report>(new Report(path, std::move(def)));
}
