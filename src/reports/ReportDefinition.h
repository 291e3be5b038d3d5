#pragma once
// What a report file (.rpt) says: its title, its query, the columns with their
// headings, widths, alignment and display formats, grouping with totals, the page
// header and footer, and optionally rows saved with the file. The text format is
// described in reports/README.md.
#include <QList>
#include <QPageSize>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include "reports/ReportRows.h"

#include <memory>
#include <vector>

class ReportFeed;

// Rows as a report reads them: from its query or from the file's saved rows.
// Rows of a query may still be arriving from the server: the window's thread
// moves in those that have come (pull) and reads only those.
struct ReportData {
    QStringList fields;
    mutable ReportRows rows;
    std::shared_ptr<ReportFeed> feed; // none once every row is in

    // The column of a field, in any case; -1 when absent.
    int fieldIndex(const QString &name) const;
    // Moves in the rows that have arrived; with wait, waits until at least
    // atLeast rows are in or the read has ended.
    void pull(size_t atLeast = 0, bool wait = false) const;
    void pullAll() const { pull(size_t(-1), true); }
    // True once the read has ended and every row is in.
    bool complete() const;
    // Why the read stopped early; empty when it did not.
    QString failure() const;
    // True when it stopped at a limit of the read (ReportLimits).
    bool tooLarge() const;
};

// The most characters of one text a page or a grid shows: more would not fit
// across any page, and laying a text out costs memory by its length. A longer
// text is cut there and ends in an ellipsis.
constexpr qsizetype kShownChars = 2000;
QString shownText(const QString &text);

// How one value is written in a cell.
struct ReportFormat {
    enum Kind { Text, Number, Date, DateTime, Map };
    Kind kind = Text;
    int decimals = 0;                       // Number
    QString pattern;                        // Date, DateTime
    QList<QPair<QString, QString>> map;     // Map: stored text -> shown text

    // NULL is empty; a value the format cannot read is written as plain text.
    QString apply(const QVariant &value) const;
    // A value as plain text: dates in ISO form, NULL empty.
    static QString plainText(const QVariant &value);
    // Parses "text", "number 2", "date dd/MM/yyyy", "datetime ...", "map 1=Yes;0=No";
    // false with a reason for anything else.
    static bool parse(const QString &text, ReportFormat *out, QString *error);
};

struct ReportColumn {
    QString field;
    QString heading;
    double width = 10; // a share of the printable width, not a length
    Qt::Alignment align = Qt::AlignLeft;
    ReportFormat format;
};

struct ReportGroup {
    QString field;
    QString header;   // template, e.g. "Branch {BranchName}"
    QString footer;   // template; {count} is the group's number of rows
    QStringList sums; // fields totalled in the footer, under their columns
};

struct ReportSummary {
    bool present = false;
    QString text;
    QStringList sums;
};

struct ReportPageSetup {
    QPageSize::PageSizeId size = QPageSize::A4;
    bool landscape = false;
    double marginMm = 12;
    double fontSize = 9; // points
    QString header = QStringLiteral("{title}");
    QString subHeader;
    QString footerLeft = QStringLiteral("Printed {date} {time}");
    QString footerCenter;
    QString footerRight = QStringLiteral("Page {page} of {pages}");
};

struct ReportDefinition {
    QString title;
    QString query;
    std::vector<ReportColumn> columns; // none: every field of the rows, as text
    std::vector<ReportGroup> groups;   // outermost first
    ReportSummary summary;
    ReportPageSetup page;
    bool hasSavedData = false;
    ReportData saved;
};

// Reads a report file's text; on a fault returns false and says where ("line 7: ...").
bool parseReportText(const QString &text, ReportDefinition *out, QString *error);
