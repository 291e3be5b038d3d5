#pragma once
// A report's rows laid out in pages. Page breaks are found in one pass over the
// rows (every line has a fixed height), as far as the rows have arrived: a
// large report's first page shows while its later rows are still being read.
// The texts of a page are formatted only when the page is painted or searched.
// One painter routine draws a page, so the screen, the printer and PDF show the
// same pages.
#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

struct ReportData;
struct ReportDefinition;
struct ReportColumn;
struct ReportFormat;
class QIODevice;
class QPainter;
class QPagedPaintDevice;

class ReportLayout {
public:
    // Layout units per inch: a tenth of a point.
    static constexpr double UnitsPerInch = 720.0;

    // VbError (ReportErrors::UnknownField) when a column, group, total or
    // placeholder names a field the rows do not have.
    ReportLayout(std::shared_ptr<const ReportDefinition> def, std::shared_ptr<const ReportData> data,
                 const QDateTime &printedAt = QDateTime::currentDateTime());
    ~ReportLayout();
    ReportLayout(const ReportLayout &) = delete;
    ReportLayout &operator=(const ReportLayout &) = delete;

    const ReportDefinition &definition() const { return *def_; }
    const ReportData &data() const { return *data_; }
    // Rows and pages laid out so far; all of them once isComplete().
    int rowCount() const;
    int pageCount() const { return int(pages_.size()); }
    // Lays out the rows that have arrived, at most `budget` of them; true when
    // anything changed.
    bool advance(int budget = std::numeric_limits<int>::max());
    // Rows have arrived that are not laid out yet.
    bool behind() const;
    bool isComplete() const;
    // Waits until at least `rows` rows are laid out or every row is in.
    void waitForRows(int rows);
    // Waits for every row and lays out the last page.
    void layOutAll();
    QSizeF pageSize() const { return pageSize_; } // layout units
    QPageLayout pageLayout() const;               // the paper, for printers and PDF

    // Draws one page (0-based) in layout units with its top-left corner at the
    // painter's origin; the caller scales and fills the paper.
    void paintPage(QPainter &painter, int page) const;
    // Pages fromPage..toPage (0-based, inclusive) onto a printer or PDF writer,
    // each scaled to fit the device's page.
    bool render(QPagedPaintDevice *device, int fromPage, int toPage) const;
    // Every page as a PDF file, on the program's own writer: pages go out as
    // the rows that fill them arrive, and the rest once all are in. Qt's writer
    // when the report's font cannot show its texts. False when the device
    // refused a write or progress stopped it; otherwise every row is laid out
    // on return.
    // Told after each page written: the rows on the pages so far, and the rows
    // read so far (all of them once the read has ended). False stops the writing.
    using Progress = std::function<bool(int rowsDone, int rowsRead)>;
    bool writePdf(QIODevice *out, const QString &title, const QString &creator, const Progress &progress = {});

    struct Band {
        enum Kind : quint8 { GroupHeader, Detail, GroupFooter, Summary };
        Kind kind;
        int level; // group level, outermost 0; a file may nest any number
        int index;    // Detail, GroupHeader: the row; GroupFooter, Summary: the totals
        int y;        // top, layout units
        int height;
    };
    struct Totals {
        int firstRow = 0;
        int lastRow = -1;
        std::vector<double> sums; // in the order of the group's (or summary's) Sum fields
        int count() const { return lastRow - firstRow + 1; }
    };

    std::vector<Band> bandsOfPage(int page) const;
    const Totals &totals(int index) const { return totals_.at(index); }
    // The text a band shows at its left (header, footer or summary line).
    QString bandText(const Band &band, int page) const;
    // A detail cell as written on the page (before it is shortened to fit).
    QString cellText(int row, int column) const;
    int columnCount() const;
    QString columnHeading(int column) const;
    int pageOfRow(int row) const;
    // The first row from `fromRow` on with a cell that contains text (any case); -1 if none.
    int findRow(const QString &text, int fromRow) const;

    struct GroupEntry {
        int level;
        QString text;
        int page;
    };
    std::vector<GroupEntry> groupEntries() const;

private:
    struct Part;
    using Template = std::vector<Part>;
    struct Column;
    struct Context;
    struct Canvas;
    struct PainterCanvas;
    struct PdfCanvas;

    Template compile(const QString &text, QStringList *unknown) const;
    QString expand(const Template &t, const Context &c) const;
    QString fieldText(int row, int field) const;
    struct Pager;
    void place(Band::Kind kind, int level, int index, double h, double keepWithNext);
    void closeGroups(int level, int lastRow);
    Context pageContext(int page) const;
    // The first row laid out on the page or after it.
    int rowsBefore(int page) const;
    void drawPageText(Canvas &canvas, int slot, const Context &c) const;
    void drawPage(Canvas &canvas, int page) const;
    void drawBand(Canvas &canvas, const Band &b, int page) const;
    void drawSums(Canvas &canvas, const std::vector<int> &sumColumns, const Totals &t, double y, double h) const;
    void drawCell(Canvas &canvas, double x, double y, double w, double h, Qt::Alignment align,
                  const QString &text) const;
    QString sumText(int column, double value) const;

    std::shared_ptr<const ReportDefinition> def_;
    std::shared_ptr<const ReportData> data_;
    QDateTime printedAt_;

    std::vector<Column> columns_;
    std::vector<const ReportFormat *> fieldFormat_; // by field: the format of a column that shows it
    std::vector<int> groupField_;
    std::vector<Template> groupHeader_, groupFooter_;
    std::vector<std::vector<int>> groupSumFields_, groupSumColumns_;
    Template summaryText_;
    std::vector<int> summarySumFields_, summarySumColumns_;
    Template header_, subHeader_, footerLeft_, footerCenter_, footerRight_;

    QFont bodyFont_, boldFont_, titleFont_;
    QSizeF pageSize_;
    double margin_ = 0, lineHeight_ = 0, titleHeight_ = 0;
    double headingsTop_ = 0, headingsHeight_ = 0, bodyTop_ = 0, bodyBottom_ = 0, footerTop_ = 0;
    double left_ = 0, width_ = 0;

    // Grown a row at a time to a million and more: in pieces, not moved whole.
    std::deque<Band> bands_;
    std::vector<int> pages_; // index of each page's first band
    std::vector<Totals> totals_;
    std::deque<int> rowPage_;
    std::unique_ptr<Pager> pager_;
};
