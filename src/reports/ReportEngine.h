#pragma once
// The report engine: an application object opens report files; a report object
// gives its title and query, lets a caller replace the query (in memory only) or
// drop the rows saved with the file, and runs into laid-out pages. Reports read
// on the report account of the settings, which may only read the program's
// database, each run on a read-only connection of its own reader thread; a report
// file carries no credentials.
// Every failure is a VbError for the caller's own error trap.
#include <QString>
#include <QVariantList>
#include <QtGlobal>
#include <memory>

struct ReportData;
struct ReportDefinition;
class ReportLayout;

// A statement for a report with the values bound to its "?" marks, in order.
// Values go only where the server compares them (WHERE, ON), never into the
// select list: a prepared SELECT whose column is computed from a parameter
// cannot be fetched.
struct ReportQuery {
    QString sql;
    QVariantList values;
};

namespace ReportErrors {
constexpr int BadFileName = 52;      // no path given
constexpr int FileNotFound = 53;
constexpr int FileAccess = 75;       // present but unreadable
constexpr int InvalidReport = 20001; // not a report file, or a fault in it
constexpr int QueryFailed = 20002;   // the query did not run or is not a query
constexpr int UnknownField = 20003;  // the layout names a field the rows lack
constexpr int TooLarge = 20004;      // the read went past a limit of ReportLimits
} // namespace ReportErrors

// The most one report's read takes in: past either limit the reader stops, and
// the report is not shown (a part would pass for the whole). Bytes are those of
// the fields as they come from the server. The defaults keep a workstation
// showing the largest report below 300 MB; tests lower them.
namespace ReportLimits {
quint64 maxRows();
void setMaxRows(quint64 rows);
quint64 maxBytes();
void setMaxBytes(quint64 bytes);
// What the user is told of a report stopped after `rows` rows.
QString tooLargeText(quint64 rows);
} // namespace ReportLimits

class Report {
public:
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    QString filePath() const { return path_; }
    QString title() const;

    // The query stored in the file, or the one that replaced it, and the values
    // bound to it (a file's own query has none).
    QString queryText() const;
    QVariantList queryValues() const { return values_; }
    // Replaces the query for this object only; rows saved with the file belong to
    // the old query and are dropped. Every later run binds the same values.
    void setQueryText(const QString &sql, const QVariantList &values);

    bool hasSavedData() const;
    void discardSavedData();

    const ReportDefinition &definition() const { return *def_; }

    // The rows to show: the saved ones while the report holds any, else the query's.
    std::shared_ptr<const ReportData> fetch();
    // The query's rows, saved ones or not, all of them. The query runs in a
    // read-only transaction on a connection that takes one statement per call.
    // A read stopped at a limit is VbError ReportErrors::TooLarge.
    std::shared_ptr<const ReportData> runQuery();
    // Starts reading the query's rows on a thread of its own and returns once
    // their field names are known (VbError when the query fails before); the
    // rows arrive while the caller goes on.
    std::shared_ptr<const ReportData> stream();
    // The rows to show as fetch() says, without waiting for the query's rows.
    std::shared_ptr<const ReportData> start();
    // Rows of a statement the caller is already reading: when it is this
    // report's query (no values bound), the next run takes them rather than
    // reading the same rows again.
    void shareRows(const QString &sql, std::shared_ptr<const ReportData> rows);
    // The rows laid out in pages.
    std::unique_ptr<ReportLayout> layOut(std::shared_ptr<const ReportData> data) const;
    // Both.
    std::unique_ptr<ReportLayout> run();

private:
    friend class ReportApplication;
    Report(QString path, std::shared_ptr<ReportDefinition> def);
    ReportDefinition &editable();

    QString path_;
    std::shared_ptr<ReportDefinition> def_;
    QVariantList values_;
    QString sharedSql_;
    std::shared_ptr<const ReportData> sharedRows_;
};

class ReportApplication {
public:
    ReportApplication();
    ~ReportApplication();
    ReportApplication(const ReportApplication &) = delete;
    ReportApplication &operator=(const ReportApplication &) = delete;

    // Opens a report file by its full path.
    std::shared_ptr<Report> openReport(const QString &path);
};

// Starts reading a query's rows on a read-only connection of a thread of its
// own; returns once the field names are known (VbError QueryFailed when the
// query failed first, or is none a report may run: see ReportQueryCheck, which
// refuses it before it is sent). The rows arrive while the caller goes on, up
// to the limits of ReportLimits.
std::shared_ptr<const ReportData> streamRows(const QString &sql, const QVariantList &values = {});

// The same read, started without waiting for anything: the field names come
// through the feed (ReportFeed::waitForFields), for a window whose thread must
// not wait for the server. VbError QueryFailed for a query refused before it is sent.
std::shared_ptr<ReportData> startRows(const QString &sql, const QVariantList &values = {});

// True when ReportQueryCheck accepts the statement: the only kind a report runs.
bool isReportQuery(const QString &sql);
