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
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <mysql.h>
#include <utility>

bool isReportQuery(const QString &sql) { return ReportQueryCheck::check(sql) == ReportQueryCheck::Verdict::Accepted; }

// ---------------------------------------------------------------------------

Report::Report(QString path, std::shared_ptr<ReportDefinition> def)
    : path_(std::move(path)), def_(std::move(def))
{
}

Report::~Report() = default;

ReportDefinition &Report::editable()
{
    // Layouts already made keep the definition they were made from.
    if (def_.use_count() > 1)
        def_ = std::make_shared<ReportDefinition>(*def_);
    return *def_;
}

QString Report::title() const { return def_->title; }
QString Report::queryText() const { return def_->query; }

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
    if (!def_->hasSavedData)
        return;
    ReportDefinition &d = editable();
    d.hasSavedData = false;
    d.saved = ReportData();
}

std::shared_ptr<const ReportData> Report::fetch()
{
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
    const QString w = why.trimmed();
    return QStringLiteral("The report's query could not be run") + (w.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + w);
}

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
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: meta = QMetaType::Double; break;
        case MYSQL_TYPE_DATE: meta = QMetaType::QDate; break;
        // TIME stays text: it may lie outside a day.
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP: meta = QMetaType::QDateTime; break;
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
        if (!data) {
            block.putNull(meta);
            return;
        }
        const qsizetype n = qsizetype(length);
        switch (meta) {
        case QMetaType::QByteArray: block.putBytes(data, n); return;
        case QMetaType::QString: block.putText(data, n); return;
        case QMetaType::LongLong: block.putInt(meta, QByteArrayView(data, n).toLongLong()); return;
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
        case QMetaType::QDate: {
            const QDate d = dateOf(data, n);
            if (d.isValid())
                block.putDate(d.toJulianDay());
            else
                block.put(QVariant(d));
            return;
        }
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
        if (n > 9 && p[8] == '.') {
            int scale = 100;
            for (qsizetype i = 9; i < n && i < 12; ++i, scale /= 10) {
                if (p[i] < '0' || p[i] > '9')
                    return QTime();
                ms += (p[i] - '0') * scale;
            }
        }
        return h < 0 || m < 0 || s < 0 ? QTime() : QTime(h, m, s, ms);
    }
};

// A query without values, row by row from the server: Qt's driver would hold
// the whole result in memory before giving the first row.
QString readUnbuffered(ReportFeed &feed, MYSQL *mysql, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql, text.constData(), (unsigned long)text.size()) != 0)
        return queryFailedText(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)));
    MYSQL_RES *result = mysql_use_result(mysql);
    if (!result) {
        // A statement that returns no rows is no report's query.
        const QString why = mysql_errno(mysql) ? QString::fromUtf8(mysql_error(mysql)) : QString();
        return queryFailedText(why, int(mysql_errno(mysql)));
    }
    const unsigned n = mysql_num_fields(result);
    const MYSQL_FIELD *fields = mysql_fetch_fields(result);
    QStringList names;
    std::vector<ColumnType> types;
    for (unsigned i = 0; i < n; ++i) {
        names << QString::fromUtf8(fields[i].name);
        types.emplace_back(fields[i]);
    }
    feed.setFields(names);
    BlockSender sender(feed);
    while (!feed.cancelled()) {
        MYSQL_ROW values = mysql_fetch_row(result);
        if (!values)
            break;
        const unsigned long *lengths = mysql_fetch_lengths(result);
        ReportRows::Block &block = sender.block();
        block.beginRow();
        for (unsigned i = 0; i < n; ++i)
            types[i].put(block, values[i], lengths[i]);
        sender.rowAdded();
    }
    sender.send();
    const QString why = !feed.cancelled() && mysql_errno(mysql) ? queryFailedText(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)))
                                                                 : QString();
    // A reader stopped early drops the connection rather than read the rest.
    if (feed.cancelled())
        mariadb_cancel(mysql);
    mysql_free_result(result);
    return why;
}

// A query with values, through the driver's prepared statement.
QString readPrepared(ReportFeed &feed, QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ran = false;
    if (q.prepare(sql)) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ran = q.exec();
    }
    if (!ran || !q.isSelect())
        return queryFailedText(q.lastError().text(), q.lastError().nativeErrorCode().toInt());
    const QSqlRecord rec = q.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    feed.setFields(fields);
    BlockSender sender(feed);
    QVector<QVariant> row(rec.count());
    while (!feed.cancelled() && q.next()) {
        for (int i = 0; i < rec.count(); ++i)
            row[i] = q.value(i);
        sender.add(row);
    }
    sender.send();
    return !feed.cancelled() && q.lastError().isValid() ? queryFailedText(q.lastError().text(), q.lastError().nativeErrorCode().toInt()) : QString();
}

// Reads a report's query on a connection of the reader's own thread.
void readRows(ReportFeed &feed, const QString &sql, const QVariantList &values)
{
    // The report account may only read; its session stops a statement that runs too long.
    GenConnectionClass c(GenConnectionClass::Access::Report);
    QSqlDatabase db = c.database();
    MYSQL *mysql = c.isOpen() ? clientHandle(db) : nullptr;
    if (!mysql) {
        feed.finish(queryFailedText(c.lastError().text()));
        return;
    }
    if (!QSqlQuery(db).exec(QStringLiteral("START TRANSACTION READ ONLY"))) {
        feed.finish(queryFailedText(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql))));
        return;
    }
    const QString failure = values.isEmpty() ? readUnbuffered(feed, mysql, sql) : readPrepared(feed, db, sql, values);
    if (!feed.cancelled())
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    feed.finish(failure);
}

} // namespace

std::shared_ptr<const ReportData> streamRows(const QString &sql, const QVariantList &values)
{
    // Refused before anything is sent.
    if (const auto verdict = ReportQueryCheck::check(sql); verdict != ReportQueryCheck::Verdict::Accepted)
        throw VbError(ReportErrors::QueryFailed, ReportQueryCheck::refusal(verdict));
    if (GenModule::ReadIni(QStringLiteral("ReportUserName"), QString()).isEmpty())
        throw VbError(ReportErrors::QueryFailed,
                      QStringLiteral("No report account is set up (ReportUserName and ReportPassWord in configs.ini), "
                                     "so reports cannot run. Please consult your administrator."));
    auto feed = std::make_shared<ReportFeed>();
    feed->start([sql, values](ReportFeed &f) { readRows(f, sql, values); });
    auto data = std::make_shared<ReportData>();
    QString why;
    if (!feed->waitForFields(&data->fields, &why))
        throw VbError(ReportErrors::QueryFailed, why);
    data->feed = std::move(feed);
    return data;
}

std::shared_ptr<const ReportData> Report::stream()
{
    if (sharedRows_ && sharedSql_ == def_->query.simplified() && values_.isEmpty())
        return std::exchange(sharedRows_, nullptr);
    sharedRows_.reset();
    return streamRows(def_->query, values_);
}

void Report::shareRows(const QString &sql, std::shared_ptr<const ReportData> rows)
{
    sharedSql_ = sql.simplified();
    sharedRows_ = std::move(rows);
}

std::shared_ptr<const ReportData> Report::runQuery()
{
    auto data = stream();
    data->pullAll();
    if (!data->failure().isEmpty())
        throw VbError(ReportErrors::QueryFailed, data->failure());
    return data;
}

std::shared_ptr<const ReportData> Report::start()
{
    if (def_->hasSavedData)
        return std::make_shared<ReportData>(def_->saved);
    return stream();
}

std::unique_ptr<ReportLayout> Report::layOut(std::shared_ptr<const ReportData> data) const
{
    return std::make_unique<ReportLayout>(def_, std::move(data));
}

std::unique_ptr<ReportLayout> Report::run() { return layOut(fetch()); }

// ---------------------------------------------------------------------------

ReportApplication::ReportApplication() = default;
ReportApplication::~ReportApplication() = default;

std::shared_ptr<Report> ReportApplication::openReport(const QString &path)
{
    if (path.trimmed().isEmpty())
        throw VbError(ReportErrors::BadFileName, QStringLiteral("No report file was named."));
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        throw VbError(ReportErrors::FileNotFound, QStringLiteral("The report file \"%1\" was not found.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VbError(ReportErrors::FileAccess, QStringLiteral("The report file \"%1\" could not be read.").arg(path));
    const QByteArray bytes = file.readAll();
    auto def = std::make_shared<ReportDefinition>();
    QString why;
    if (bytes.contains('\0') || !parseReportText(QString::fromUtf8(bytes), def.get(), &why)) {
        if (why.isEmpty())
            why = QStringLiteral("it is not a text file");
        throw VbError(ReportErrors::InvalidReport,
                      QStringLiteral("The report file \"%1\" is not a valid report: %2.").arg(path, why));
    }
    return std::shared_ptr<Report>(new Report(path, std::move(def)));
}
