#include "reports/ReportEngine.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportFeed.h"
#include "reports/ReportLayout.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <utility>

bool isReportQuery(const QString &sql)
{
    // Leading blanks, comments and opening brackets do not count.
    static const QRegularExpression lead(QStringLiteral("^(?:\\s+|\\(|--[^\\n]*(?:\\n|$)|#[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString rest = sql.mid(lead.match(sql).capturedLength());
    static const QRegularExpression select(QStringLiteral("^select\\b"), QRegularExpression::CaseInsensitiveOption);
    // A read-only transaction still lets a SELECT write a file on the server. The
    // word is looked for anywhere, comments included, as the server reads some of them.
    static const QRegularExpression toFile(QStringLiteral("\\b(?:outfile|dumpfile)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return select.match(rest).hasMatch() && !toFile.match(sql).hasMatch();
}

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

QString queryFailedText(const QString &why)
{
    const QString w = why.trimmed();
    return QStringLiteral("The report's query could not be run") + (w.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + w);
}

// Reads a report's query on a connection of the reader's own thread, handing
// the rows over in blocks: small ones first, so the first page need not wait
// for the rest, then larger ones.
void readRows(ReportFeed &feed, const QString &sql, const QVariantList &values)
{
    GenConnectionClass c(GenConnectionClass::Access::ReadOnly);
    if (!c.isOpen()) {
        feed.finish(queryFailedText(c.lastError().text()));
        return;
    }
    QSqlDatabase db = c.database();
    QString failure;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("START TRANSACTION READ ONLY"))) {
            feed.finish(queryFailedText(q.lastError().text()));
            return;
        }
        q.setForwardOnly(true);
        bool ran = false;
        if (values.isEmpty()) {
            // A query without values runs as plain text, as a file's own query always did.
            ran = q.exec(sql);
        } else if (q.prepare(sql)) {
            for (const QVariant &v : values)
                q.addBindValue(v);
            ran = q.exec();
        }
        if (!ran || !q.isSelect()) {
            failure = queryFailedText(q.lastError().text());
        } else {
            const QSqlRecord rec = q.record();
            QStringList fields;
            for (int i = 0; i < rec.count(); ++i)
                fields << rec.fieldName(i);
            feed.setFields(fields);
            const int n = rec.count();
            QVector<QVariant> row(n);
            auto block = std::make_shared<ReportRows::Block>();
            size_t limit = 64;
            QElapsedTimer sinceLast;
            sinceLast.start();
            while (!feed.cancelled() && q.next()) {
                for (int i = 0; i < n; ++i)
                    row[i] = q.value(i);
                block->append(row.constData(), n);
                if (block->size() >= limit || (block->size() % 64 == 0 && sinceLast.elapsed() > 50)) {
                    feed.put(std::move(block));
                    block = std::make_shared<ReportRows::Block>();
                    limit = qMin<size_t>(limit * 4, 8192);
                    sinceLast.restart();
                }
            }
            feed.put(std::move(block));
            if (!feed.cancelled() && q.lastError().isValid())
                failure = queryFailedText(q.lastError().text());
        }
    }
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    feed.finish(failure);
}

} // namespace

std::shared_ptr<const ReportData> streamRows(const QString &sql, const QVariantList &values)
{
    if (sql.trimmed().isEmpty())
        throw VbError(ReportErrors::QueryFailed, QStringLiteral("The report has no query to run."));
    if (!isReportQuery(sql))
        throw VbError(ReportErrors::QueryFailed, QStringLiteral("A report runs only a SELECT statement."));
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
