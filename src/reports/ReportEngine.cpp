#include "reports/ReportEngine.h"

#include "core/GenConnectionClass.h"
#include "core/Settings.h"
#include "core/VbError.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// The connection reports run on, made from the settings when the first report
// runs and shared by every report the application object opened. Its account may
// only read the program's database; the session is read-only besides, takes one
// statement per call and stops a statement that runs too long.
class ReportConnection {
public:
    GenConnectionClass &get()
    {
        if (!connection_)
            connection_ = std::make_unique<GenConnectionClass>(GenConnectionClass::Access::Report);
        return *connection_;
    }

private:
    std::unique_ptr<GenConnectionClass> connection_;
};

bool isReportQuery(const QString &sql)
{
    // The server runs what stands in /*! */ and /*M! */, and SET STATEMENT lifts
    // the session's read-only mode for one statement: neither belongs in a report.
    static const QRegularExpression executed(QStringLiteral("/\\*M?!|\\bset\\s+statement\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (executed.match(sql).hasMatch())
        return false;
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

Report::Report(QString path, std::shared_ptr<ReportDefinition> def, std::shared_ptr<ReportConnection> conn)
    : path_(std::move(path)), def_(std::move(def)), conn_(std::move(conn))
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

std::shared_ptr<const ReportData> Report::runQuery()
{
    const QString sql = def_->query;
    if (sql.trimmed().isEmpty())
        throw VbError(ReportErrors::QueryFailed, QStringLiteral("The report has no query to run."));
    if (!isReportQuery(sql))
        throw VbError(ReportErrors::QueryFailed, QStringLiteral("A report runs only a SELECT statement."));
    if (GenModule::ReadIni(QStringLiteral("ReportUserName"), QString()).isEmpty())
        throw VbError(ReportErrors::QueryFailed,
                      QStringLiteral("No report account is set up (ReportUserName and ReportPassWord in configs.ini), "
                                     "so reports cannot run. Please consult your administrator."));
    GenConnectionClass &c = conn_->get();
    const auto failed = [&c] {
        if (c.lastNativeCode() == QLatin1String("1969"))
            return VbError(ReportErrors::QueryFailed,
                           QStringLiteral("The report's query ran longer than %1 seconds and was stopped. Please "
                                          "narrow it (fewer rows or a simpler query) and run it again.")
                               .arg(GenConnectionClass::reportStatementSeconds()));
        const QString why = c.lastError().text().trimmed();
        return VbError(ReportErrors::QueryFailed,
                       QStringLiteral("The report's query could not be run") + (why.isEmpty() ? QStringLiteral(".")
                                                                                        : QStringLiteral(": ") + why));
    };
    if (!c.GetRecordSet(QStringLiteral("START TRANSACTION READ ONLY")))
        throw failed();
    // A query without values runs as plain text, as a file's own query always did.
    RecordSetPtr rs = values_.isEmpty() ? c.GetRecordSet(sql) : c.GetRecordSet(sql, values_);
    const VbError whyNot = failed();
    c.GetRecordSet(QStringLiteral("ROLLBACK"));
    if (!rs || !rs->isOpen())
        throw whyNot;
    auto data = std::make_shared<ReportData>();
    data->fields = rs->fieldNames();
    data->rows = rs->rows();
    return data;
}

std::unique_ptr<ReportLayout> Report::layOut(std::shared_ptr<const ReportData> data) const
{
    return std::make_unique<ReportLayout>(def_, std::move(data));
}

std::unique_ptr<ReportLayout> Report::run() { return layOut(fetch()); }

// ---------------------------------------------------------------------------

ReportApplication::ReportApplication() : conn_(std::make_shared<ReportConnection>()) {}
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
    return std::shared_ptr<Report>(new Report(path, std::move(def), conn_));
}
