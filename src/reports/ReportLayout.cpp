/*
 * Places the rows of a report as bands on pages and draws those pages on a painter or into a PDF.
 * The constructor turns field names into indices and fixes the page geometry; advance() then adds
 * bands for the rows that have arrived, carrying on from the state in the pager. Bands hold only
 * positions and indices, and their texts are made from the rows at drawing time. Drawing goes
 * through a Canvas, so both outputs share drawPage(). writePdf() draws on several threads, which
 * read the layout while only the calling thread extends it.
 */
#include "reports/ReportLayout.h"

#include "core/VbError.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/PdfDocument.h"

#include <QFileDevice>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

// One piece of a compiled template. The text is the literal itself or the name found between
// braces; the field index is set only for a Field part.
struct ReportLayout::Part {
    enum Kind { Literal, Field, Title, Page, Pages, Date, Time, Count };
    Kind kind;
    QString text;
    int field = -1;
};

// A column as drawn: x and w are in layout units, and field is an index into the rows' fields. No
// column keeps a field of -1, because the constructor throws for unknown names.
struct ReportLayout::Column {
    QString heading;
    int field = -1;
    Qt::Alignment align = Qt::AlignLeft;
    ReportFormat format;
    double x = 0, w = 0;
};

// What advance() needs to go on where its last call stopped. The summary and the open groups are
// indices into totals_ rather than pointers, since that vector grows as groups open; -1 means
// none.
struct ReportLayout::Pager {
    double y = 0;
    int laidRows = 0;           // rows placed so far
    int summary = -1;           // the summary's totals
    std::vector<int> open;      // each level's totals while its group is open
    bool finished = false;
};

// What a template is expanded against. The page counts from zero; a row of -1 makes field parts
// empty, and without totals the count is empty too.
struct ReportLayout::Context {
    int row = -1;
    int page = 0;
    const Totals *totals = nullptr;
};

// What a page is drawn on. Every text is one line, centred in its box from top
// to bottom; a shortened text ends in an ellipsis.
struct ReportLayout::Canvas {
    // The values index the arrays of fonts, metrics and PDF faces, all of which are filled in the
    // order body, bold, title.
    enum Face { Body, Bold, Title };
    // The page texts (a bit for each of header, sub-header and the three footers)
    // left for later, once the number of pages is known; set when one was.
    unsigned later = 0;
    bool deferred = false;
    virtual ~Canvas() = default;
    virtual void setFace(Face face) = 0;
    virtual void text(const QRectF &box, Qt::Alignment align, const QString &text, bool shorten) = 0;
    virtual void line(const QPointF &from, const QPointF &to) = 0; // a grey rule
    virtual void fill(const QRectF &box, const QColor &color) = 0;
};

// Keeps pointers to the caller's fonts, which must outlive it. setFace() has to come before the
// first text(), so that the painter's font and the metrics used for shortening belong to the same
// face.
struct ReportLayout::PainterCanvas : Canvas {
    QPainter &p;
    const QFont *fonts[3];
    QFontMetricsF metrics[3];
    Face face = Body;

    PainterCanvas(QPainter &painter, const QFont &body, const QFont &bold, const QFont &title)
        : p(painter), fonts{&body, &bold, &title}, metrics{QFontMetricsF(body), QFontMetricsF(bold),
                                                          QFontMetricsF(title)}
    {
    }
    void setFace(Face f) override
    {
        face = f;
        p.setFont(*fonts[f]);
    }
    void text(const QRectF &box, Qt::Alignment align, const QString &text, bool shorten) override
    {
        const int flags = int(align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip);
        if (!shorten) {
            p.drawText(box, flags, text);
            return;
        }
        // Shaped once for both its width and its drawing; only a text too wide for
        // its box is shaped again, shortened. Controls (tabs, line breaks) are left
        // to drawText's own handling.
        const bool plain = std::none_of(text.cbegin(), text.cend(),
                                        [](QChar c) { return c.unicode() < 0x20 || c == QChar::LineSeparator; });
        QTextLayout layout(text, p.font(), p.device());
        layout.setCacheEnabled(true); // else the glyphs are dropped after the measure
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // A text with control characters gets no line here; the invalid line then sends it to
        // drawText below, like a text that is too wide.
        const QTextLine line = plain ? layout.createLine() : QTextLine();
        layout.endLayout();
        const double width = line.isValid() ? line.naturalTextWidth() : 0;
        if (!line.isValid() || width > box.width()) {
            p.drawText(box, flags, metrics[face].elidedText(text, Qt::ElideRight, box.width()));
            return;
        }
        const double inner = box.width();
        // QTextLayout draws from a point, so the alignment is worked out by hand: a text 400 wide
        // in a box of 1000 starts 600 in when right-aligned and 300 in when centred.
        const double dx =
            (align & Qt::AlignRight) ? inner - width : (align & Qt::AlignHCenter) ? (inner - width) / 2 : 0;
        layout.draw(&p, QPointF(box.x() + dx, box.y() + (box.height() - line.height()) / 2));
    }
    void line(const QPointF &from, const QPointF &to) override
    {
        p.save();
        p.setPen(QPen(QColor(128, 128, 128), 5));
        p.drawLine(from, to);
        p.restore();
    }
    void fill(const QRectF &box, const QColor &color) override { p.fillRect(box, color); }
};

// Layout units are tenths of a point.
struct ReportLayout::PdfCanvas : Canvas {
    // The faces as the painter would measure them, taken once on the thread
    // that owns the fonts.
    struct Style {
        int ids[3];
        double sizes[3], ascents[3], heights[3];
        double ellipsisWidth[3];
        PdfDocument::Glyphs ellipsis[3];
    };
    const PdfDocument &doc;
    PdfDocument::Page &page;
    const Style &style;
    PdfDocument::Glyphs run;
    Face face = Body;

    static Style styleOf(const PdfDocument &doc, const int faceIds[3], const QFont *fonts[3])
    {
        Style s;
        for (int f = 0; f < 3; ++f) {
            s.ids[f] = faceIds[f];
            // A pixel of these fonts is one layout unit, so a pixel size of 90 is 9 points. The
            // document works in points, and the widths it returns are multiplied by 10 to compare
            // them with boxes.
            s.sizes[f] = fonts[f]->pixelSize() / 10.0;
            const QFontMetricsF fm(*fonts[f]);
            s.ascents[f] = fm.ascent();
            s.heights[f] = fm.ascent() + fm.descent();
            s.ellipsisWidth[f] = doc.glyphs(s.ids[f], u"\u2026", s.sizes[f], &s.ellipsis[f]) * 10;
        }
        return s;
    }
    PdfCanvas(const PdfDocument &d, PdfDocument::Page &p, const Style &s) : doc(d), page(p), style(s) {}
    void setFace(Face f) override { face = f; }
    void text(const QRectF &box, Qt::Alignment align, const QString &text, bool shorten) override
    {
        if (text.isEmpty())
            return;
        const int id = style.ids[face];
        const double size = style.sizes[face];
        const double ellipsisWidth = style.ellipsisWidth[face];
        double width = doc.glyphs(id, text, size, &run) * 10;
        int count = int(run.ids.size());
        if (shorten && width > box.width()) {
            // When not even the ellipsis fits, nothing is drawn, so that a narrow cell does not
            // spill into its neighbour.
            if (ellipsisWidth > box.width())
                return;
            // The longest start that leaves room for the ellipsis.
            double used = 0;
            count = 0;
            // With a box of 100, an ellipsis of 20 and glyphs of 30, the first two pass (50, then
            // 80) and the third would need 110; two glyphs are kept and the final width is 80.
            for (int i = 0; i < int(run.ids.size()); ++i) {
                const double w = doc.advance(id, run, i, size) * 10;
                if (used + w + ellipsisWidth > box.width())
                    break;
                used += w;
                ++count;
            }
            // The three arrays run in parallel, one entry per glyph, so they are cut and extended
            // together.
            run.ids.resize(size_t(count));
            run.chars.resize(size_t(count));
            run.kerns.resize(size_t(count));
            run.ids.push_back(style.ellipsis[face].ids.front());
            run.chars.push_back(style.ellipsis[face].chars.front());
            run.kerns.push_back(0);
            ++count;
            width = used + ellipsisWidth;
        }
        const double dx = (align & Qt::AlignRight)     ? box.width() - width
                          : (align & Qt::AlignHCenter) ? (box.width() - width) / 2
                                                       : 0;
        // The text is placed by its baseline: the line is centred in the box, then the ascent
        // added. A box at 1000 and 120 high, with a line height of 100 and an ascent of 80, gives
        // 1000 + 10 + 80 = 1090 units, or 109 points.
        const double baseline = box.y() + (box.height() - style.heights[face]) / 2 + style.ascents[face];
        page.text(id, size, QPointF((box.x() + dx) / 10, baseline / 10), run, count);
    }
    void line(const QPointF &from, const QPointF &to) override
    {
        // Half a point, the same as the painter canvas's pen of 5 units.
        page.line(from / 10, to / 10, 0.5, QColor(128, 128, 128));
    }
    void fill(const QRectF &box, const QColor &color) override
    {
        page.fill(QRectF(box.topLeft() / 10, box.size() / 10), color);
    }
};

namespace {

constexpr double kPadding = 30; // inside each cell, layout units

double unitsFromMm(double mm) { return mm / 25.4 * ReportLayout::UnitsPerInch; }

// The number a value adds to a total. Null and values that do not convert count as zero, so a
// single odd field does not spoil the sum; strings and byte arrays are read by VbText::Val.
double numericValue(const QVariant &v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return VbText::Val(v.toString());
    default: {
        const double d = v.toDouble(&ok);
        return ok ? d : 0;
    }
    }
}

// The pixel size is ten times the point size, to match layout units: 9 points give 90 pixels.
// Hinting is off because it would fit glyphs to a pixel grid, and the widths measured here must
// hold at whatever scale the page is drawn.
QFont reportFont(double points, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setStyleHint(QFont::SansSerif);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPixelSize(int(std::lround(points * 10)));
    f.setBold(bold);
    return f;
}

} // namespace

// Needs the field names of the data to be known already. Names are resolved before anything is
// laid out, so a report with unknown fields fails as a whole and leaves no half-made pages.
ReportLayout::ReportLayout(std::shared_ptr<const ReportDefinition> def, std::shared_ptr<const ReportData> data,
                           const QDateTime &printedAt)
    : def_(std::move(def)), data_(std::move(data)), printedAt_(printedAt)
{
    const ReportDefinition &d = *def_;
    const ReportData &rows = *data_;
    QStringList unknown;
    // Notes an unknown name once and returns -1 rather than throwing, so that the error further
    // down can list all of them together.
    const auto fieldOf = [&](const QString &name) {
        const int f = rows.fieldIndex(name);
        if (f < 0 && !unknown.contains(name))
            unknown << name;
        return f;
    };

    // A definition without columns shows every field of the rows under its own name; such columns
    // share the width equally.
    if (d.columns.empty()) {
        for (int f = 0; f < rows.fields.size(); ++f) {
            Column c;
            c.heading = rows.fields.at(f);
            c.field = f;
            columns_.push_back(c);
        }
    } else {
        for (const ReportColumn &rc : d.columns) {
            Column c;
            c.heading = rc.heading;
            c.field = fieldOf(rc.field);
            c.align = rc.align;
            c.format = rc.format;
            columns_.push_back(c);
        }
    }
    // Each field takes the format of the first column that shows it, so a placeholder in a header
    // reads like the cells below. The entries point into columns_, which must not grow or move
    // after this.
    fieldFormat_.assign(size_t(rows.fields.size()), nullptr);
    for (const Column &c : columns_)
        if (c.field >= 0 && !fieldFormat_[size_t(c.field)])
            fieldFormat_[size_t(c.field)] = &c.format;

    // Fills two lists in step: entry k of each is the field to add up and the column its total is
    // printed under, and the sums of Totals follow the same order. Where several columns show the
    // field, the last one gets the total.
    const auto sumColumns = [&](const QStringList &sums, std::vector<int> *fields, std::vector<int> *cols) {
        for (const QString &s : sums) {
            const int f = fieldOf(s);
            int col = -1;
            for (int i = 0; i < int(columns_.size()); ++i)
                if (f >= 0 && columns_[size_t(i)].field == f)
                    col = i;
            if (f >= 0 && col < 0)
                unknown << QStringLiteral("%1 (a total needs a column that shows it)").arg(s);
            fields->push_back(f);
            cols->push_back(col);
        }
    };
    for (const ReportGroup &g : d.groups) {
        groupField_.push_back(fieldOf(g.field));
        // A group without a header text shows the value it groups by: the field "region" gives the
        // template "{region}".
        groupHeader_.push_back(compile(g.header.isEmpty() ? QLatin1Char('{') + g.field + QLatin1Char('}') : g.header,
                                       &unknown));
        groupFooter_.push_back(compile(g.footer, &unknown));
        groupSumFields_.emplace_back();
        groupSumColumns_.emplace_back();
        sumColumns(g.sums, &groupSumFields_.back(), &groupSumColumns_.back());
    }
    if (d.summary.present) {
        summaryText_ = compile(d.summary.text, &unknown);
        sumColumns(d.summary.sums, &summarySumFields_, &summarySumColumns_);
    }
    header_ = compile(d.page.header, &unknown);
    subHeader_ = compile(d.page.subHeader, &unknown);
    footerLeft_ = compile(d.page.footerLeft, &unknown);
    footerCenter_ = compile(d.page.footerCenter, &unknown);
    footerRight_ = compile(d.page.footerRight, &unknown);
    if (!unknown.isEmpty())
        throw VbError(ReportErrors::UnknownField,
                      QStringLiteral("The report names fields that its query does not return: %1.")
                          .arg(unknown.join(QStringLiteral(", "))));

    // Page geometry.
    QSizeF paper = QPageSize(d.page.size).size(QPageSize::Point) * 10.0;
    if (d.page.landscape)
        paper.transpose();
    // From here on all measures are tenths of a point. An upright A4 page of 595 by 842 points is
    // 5950 by 8420 units.
    pageSize_ = paper;
    margin_ = unitsFromMm(d.page.marginMm);
    bodyFont_ = reportFont(d.page.fontSize, false);
    boldFont_ = reportFont(d.page.fontSize, true);
    titleFont_ = reportFont(d.page.fontSize + 5, true);
    lineHeight_ = std::ceil(QFontMetricsF(bodyFont_).height() * 1.3);
    titleHeight_ = std::ceil(QFontMetricsF(titleFont_).height() * 1.4);
    left_ = margin_;
    width_ = pageSize_.width() - 2 * margin_;

    // The header and sub-header take up room only when they have text. drawPageText() works out
    // their places by the same rule, so the two must change together.
    double y = margin_;
    if (!header_.empty())
        y += titleHeight_;
    if (!subHeader_.empty())
        y += lineHeight_;
    y += lineHeight_ * 0.4;
    headingsTop_ = y;
    headingsHeight_ = lineHeight_ * 1.2;
    bodyTop_ = headingsTop_ + headingsHeight_ + lineHeight_ * 0.2;
    // The footer is measured up from the bottom edge. With a height of 8420, a margin of 400 and
    // lines of 100, the footer starts at 7890 and bands may reach down to 7860.
    footerTop_ = pageSize_.height() - margin_ - lineHeight_ * 1.3;
    bodyBottom_ = footerTop_ - lineHeight_ * 0.3;

    // Column widths are weights, not lengths: weights of 10, 30 and 60 on a width of 5000 give
    // 500, 1500 and 3000. If they add up to zero, the columns get no width and drawCell() leaves
    // them blank.
    double totalWeight = 0;
    for (size_t i = 0; i < columns_.size(); ++i)
        totalWeight += d.columns.empty() ? 10 : d.columns[i].width;
    double x = left_;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const double weight = d.columns.empty() ? 10 : d.columns[i].width;
        columns_[i].x = x;
        columns_[i].w = totalWeight > 0 ? width_ * weight / totalWeight : 0;
        x += columns_[i].w;
    }

    // advance() and isComplete() use the pager without a test, so it has to exist before either
    // runs.
    pager_ = std::make_unique<Pager>();
    advance();
}

ReportLayout::~ReportLayout() = default;

int ReportLayout::rowCount() const { return int(data_->rows.size()); }
int ReportLayout::columnCount() const { return int(columns_.size()); }

// The margins given out are zero because the layout already keeps its own margin inside the page;
// a device margin would be added to it.
QPageLayout ReportLayout::pageLayout() const
{
    return QPageLayout(QPageSize(def_->page.size), def_->page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// Splits a text at its {name} marks: "Page {page} of {pages}" becomes a literal, Page, a literal
// and Pages. Reserved names match in any letter case and win over a field of the same name. Braces
// around anything that is not a name stay as literal text, and an empty text gives an empty
// template, which callers take as absent.
ReportLayout::Template ReportLayout::compile(const QString &text, QStringList *unknown) const
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    static const QList<QPair<QString, Part::Kind>> reserved = {
        {QStringLiteral("title"), Part::Title}, {QStringLiteral("page"), Part::Page},
        {QStringLiteral("pages"), Part::Pages}, {QStringLiteral("date"), Part::Date},
        {QStringLiteral("time"), Part::Time},   {QStringLiteral("count"), Part::Count}};
    Template t;
    qsizetype at = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > at)
            t.push_back({Part::Literal, text.mid(at, m.capturedStart() - at)});
        const QString name = m.captured(1);
        Part part{Part::Field, name};
        bool isReserved = false;
        for (const auto &r : reserved)
            if (r.first.compare(name, Qt::CaseInsensitive) == 0) {
                part.kind = r.second;
                isReserved = true;
            }
        if (!isReserved) {
            part.field = data_->fieldIndex(name);
            if (part.field < 0 && !unknown->contains(name))
                *unknown << name;
        }
        t.push_back(part);
        at = m.capturedEnd();
    }
    if (at < text.size())
        t.push_back({Part::Literal, text.mid(at)});
    return t;
}

// The text of a field as shown, used for cells and templates alike. A row outside the data or a
// negative field gives an empty text, which is how a context without a row is handled.
QString ReportLayout::fieldText(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0)
        return QString();
    const ReportRows::Row r = data_->rows[size_t(row)];
    const ReportFormat *f = fieldFormat_[size_t(field)];
    // A date is written as stored: read as the wall clock it is, it needs no
    // time zone, whose look-up costs more than the rest of the line.
    QDate day;
    QTime time;
    const bool plain = !f || f->kind == ReportFormat::Text;
    if ((plain || f->kind == ReportFormat::Date || f->kind == ReportFormat::DateTime)
        && r.wallClock(field, &day, &time)) {
        const QDateTime at(day, time.isValid() ? time : QTime(0, 0), Qt::UTC);
        if (plain)
            return time.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                  : day.toString(QStringLiteral("yyyy-MM-dd"));
        // In a Qt pattern a t can ask for the time zone. The UTC used above is only a means to
        // format the wall clock and would show as a zone, so such patterns go the longer way
        // through the value.
        if (!f->pattern.contains(QLatin1Char('t')))
            return at.toString(f->pattern);
    }
    const QVariant v = r.value(field);
    return f ? f->apply(v) : ReportFormat::plainText(v);
}

// Only reads the layout, since the threads of writePdf() call it too. Until the last row is laid
// out, the number of pages comes out as dots, which is why that writer leaves such texts for
// later.
QString ReportLayout::expand(const Template &t, const Context &c) const
{
    QString out;
    for (const Part &p : t) {
        switch (p.kind) {
        case Part::Literal: out += p.text; break;
        case Part::Field: out += fieldText(c.row, p.field); break;
        case Part::Title: out += def_->title; break;
        case Part::Page: out += QString::number(c.page + 1); break;
        // Known once every row is in; the screen shows it then.
        case Part::Pages: out += isComplete() ? QString::number(pageCount()) : QStringLiteral("..."); break;
        case Part::Date: out += printedAt_.toString(QStringLiteral("d MMM yyyy")); break;
        case Part::Time: out += printedAt_.toString(QStringLiteral("HH:mm")); break;
        case Part::Count: out += c.totals ? QString::number(c.totals->count()) : QString(); break;
        }
    }
    return out;
}

void ReportLayout::place(Band::Kind kind, int level, int index, double h, double keepWithNext)
{
    Pager &s = *pager_;
    // A band that does not fit, or a group header that would end a page, starts the next page.
    if (s.y + h + keepWithNext > bodyBottom_ + 0.01 && s.y > bodyTop_) {
        // A page is stored as the index of its first band, so this comes before the band is added.
        pages_.push_back(int(bands_.size()));
        s.y = bodyTop_;
    }
    // Only the stored position is rounded; the running height keeps its fraction, so rounding
    // errors do not add up down the page.
    bands_.push_back({kind, level, index, int(std::lround(s.y)), int(std::lround(h))});
    s.y += h;
}

// Closes the groups from the innermost out to the given level, so footers appear in nesting order.
// The last row is set first, because the footer's fields are read from it. A group with neither
// footer text nor sums takes no space.
void ReportLayout::closeGroups(int level, int lastRow)
{
    Pager &s = *pager_;
    const int groups = int(groupField_.size());
    for (int g = groups - 1; g >= level; --g) {
        totals_[size_t(s.open[size_t(g)])].lastRow = lastRow;
        if (!groupFooter_[size_t(g)].empty() || !groupSumFields_[size_t(g)].empty())
            place(Band::GroupFooter, g, s.open[size_t(g)], lineHeight_ * 1.4, 0);
        s.open[size_t(g)] = -1;
    }
}

// True while advance() has something to do: rows not yet laid out, or a finished read whose
// closing bands are still due.
bool ReportLayout::behind() const
{
    return !pager_->finished && (pager_->laidRows < int(data_->rows.size()) || data_->complete());
}

// Lays out at most budget more rows and tells whether anything was added. Bands and page starts
// are only appended, so every page before the last is final once a later one exists.
bool ReportLayout::advance(int budget)
{
    Pager &s = *pager_;
    if (s.finished)
        return false;
    data_->pull();
    const int arrived = int(data_->rows.size());
    // Comparing the difference keeps a very large budget from overflowing the sum. With 1000 rows
    // arrived, 400 laid out and a budget of 250, this call stops at 650.
    const int n = arrived - s.laidRows > budget ? s.laidRows + budget : arrived;
    // The closing bands may come only after the very last row, so a pass cut short by the budget
    // leaves them to a later call even when the read has ended.
    const bool ending = n == arrived && data_->complete();
    if (n == s.laidRows && !ending)
        return false;
    const int groups = int(groupField_.size());
    const double headerH = lineHeight_ * 1.4;
    // The first pass that gets this far opens the first page. A query without rows gets here when
    // its read ends, and so still yields a page with headings. The summary's totals go in first,
    // hence index 0.
    if (pages_.empty()) {
        pages_.push_back(0);
        s.y = bodyTop_;
        if (def_->summary.present) {
            totals_.push_back({0, -1, std::vector<double>(summarySumFields_.size(), 0.0)});
            s.summary = 0;
        }
        s.open.assign(size_t(groups), -1);
    }

    const auto &rows = data_->rows;
    std::vector<QVariant> keys(static_cast<size_t>(groups)), previous(static_cast<size_t>(groups));
    // The keys of the last row laid out are read again, so that a group running across two calls
    // is not broken at the seam.
    if (s.laidRows > 0)
        for (int g = 0; g < groups; ++g)
            previous[size_t(g)] = rows[size_t(s.laidRows - 1)].value(groupField_[size_t(g)]);
    for (int r = s.laidRows; r < n; ++r) {
        const ReportRows::Row row = rows[size_t(r)];
        for (int g = 0; g < groups; ++g)
            keys[size_t(g)] = row.value(groupField_[size_t(g)]);
        // The outermost level whose key changed; every level inside it breaks too, even with an
        // equal key. Grouped by region and city, going from North/York to South/York gives level 0
        // and restarts both, while a new city alone gives 1. The first row opens all levels.
        int breakLevel = r == 0 ? 0 : groups;
        for (int g = 0; r > 0 && g < groups; ++g)
            if (keys[size_t(g)] != previous[size_t(g)]) {
                breakLevel = g;
                break;
            }
        if (r > 0 && breakLevel < groups)
            closeGroups(breakLevel, r - 1);
        for (int g = breakLevel; g < groups; ++g) {
            totals_.push_back({r, r - 1, std::vector<double>(groupSumFields_[size_t(g)].size(), 0.0)});
            s.open[size_t(g)] = int(totals_.size()) - 1;
            // A header asks for room for the headers nested in it and one detail row. With two
            // levels and lines of 100, the outer header is 140 high and keeps 240 more, so it
            // needs 380 units.
            place(Band::GroupHeader, g, r, headerH, (groups - 1 - g) * headerH + lineHeight_);
        }
        place(Band::Detail, 0, r, lineHeight_, 0);
        // Recorded after place(), which may have just started a new page for this row.
        rowPage_.push_back(int(pages_.size()) - 1);
        for (int g = 0; g < groups; ++g) {
            Totals &t = totals_[size_t(s.open[size_t(g)])];
            t.lastRow = r;
            const auto &fields = groupSumFields_[size_t(g)];
            for (size_t k = 0; k < fields.size(); ++k)
                t.sums[k] += numericValue(row.value(fields[k]));
        }
        if (s.summary >= 0) {
            Totals &t = totals_[size_t(s.summary)];
            t.lastRow = r;
            for (size_t k = 0; k < summarySumFields_.size(); ++k)
                t.sums[k] += numericValue(row.value(summarySumFields_[k]));
        }
        // This row's keys become the previous ones without copying; the other vector is
        // overwritten in full for the next row.
        std::swap(keys, previous);
    }
    s.laidRows = n;
    // Groups close before the summary so that the grand totals come last. Without rows no group
    // was ever opened, and closeGroups() would use an index of -1.
    if (ending) {
        if (n > 0)
            closeGroups(0, n - 1);
        if (s.summary >= 0)
            place(Band::Summary, 0, s.summary, lineHeight_ * 1.8, 0);
        s.finished = true;
    }
    return true;
}

bool ReportLayout::isComplete() const { return pager_->finished; }

// The index of the first detail row at or after the start of a page equals the number of rows
// before it. The search runs past the page's end, as a page may hold only footers; with no detail
// row left, all rows count.
int ReportLayout::rowsBefore(int page) const
{
    for (size_t b = size_t(pages_[size_t(page)]); b < bands_.size(); ++b)
        if (bands_[b].kind == Band::Detail)
            return bands_[b].index;
    return rowCount();
}

// Waits until that many rows have come or the read has ended; a negative number waits for the end.
// advance() then lays out what arrived, as far as its budget goes.
void ReportLayout::waitForRows(int rows)
{
    if (pager_->finished)
        return;
    data_->pull(rows < 0 ? size_t(-1) : size_t(rows), true);
    advance();
}

// Loops because one advance() may stop at its budget with rows still to lay out.
void ReportLayout::layOutAll()
{
    while (!pager_->finished) {
        data_->pullAll();
        advance();
    }
}

std::vector<ReportLayout::Band> ReportLayout::bandsOfPage(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    // With page starts 0, 40 and 85, page 1 has the bands 40 to 84; the last page runs to the end
    // of the list.
    const size_t from = size_t(pages_[size_t(page)]);
    const size_t to = page + 1 < pageCount() ? size_t(pages_[size_t(page) + 1]) : bands_.size();
    return std::vector<Band>(bands_.begin() + qsizetype(from), bands_.begin() + qsizetype(to));
}

// A band's index is a row for headers and details but an entry of totals_ for footers and the
// summary. The fields of a footer or summary therefore come from the last row it covers.
QString ReportLayout::bandText(const Band &b, int page) const
{
    Context c;
    c.page = page;
    switch (b.kind) {
    case Band::GroupHeader:
        c.row = b.index;
        return expand(groupHeader_[b.level], c);
    case Band::GroupFooter:
        c.totals = &totals_[size_t(b.index)];
        c.row = c.totals->lastRow;
        return expand(groupFooter_[b.level], c);
    case Band::Summary:
        c.totals = &totals_[size_t(b.index)];
        c.row = c.totals->lastRow;
        return expand(summaryText_, c);
    case Band::Detail:
        break;
    }
    return QString();
}

QString ReportLayout::cellText(int row, int column) const
{
    if (column < 0 || column >= columnCount())
        return QString();
    return fieldText(row, columns_[size_t(column)].field);
}

QString ReportLayout::columnHeading(int column) const
{
    return column >= 0 && column < columnCount() ? columns_[size_t(column)].heading : QString();
}

int ReportLayout::pageOfRow(int row) const
{
    return row >= 0 && row < int(rowPage_.size()) ? rowPage_[size_t(row)] : -1;
}

// Searches the texts as shown, formats included, from fromRow itself onwards and without wrapping
// round. It covers all rows held, so a hit may not be laid out yet, and pageOfRow() then gives -1.
int ReportLayout::findRow(const QString &text, int fromRow) const
{
    if (text.isEmpty())
        return -1;
    for (int r = qMax(0, fromRow); r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (cellText(r, c).contains(text, Qt::CaseInsensitive))
                return r;
    return -1;
}

std::vector<ReportLayout::GroupEntry> ReportLayout::groupEntries() const
{
    std::vector<GroupEntry> out;
    for (int page = 0; page < pageCount(); ++page)
        for (const Band &b : bandsOfPage(page))
            if (b.kind == Band::GroupHeader)
                out.push_back({b.level, bandText(b, page), page});
    return out;
}

// A total uses its column's number format if there is one. Otherwise 1250 is written without
// decimals and 12.5 as 12.50; the bound of 1e15 keeps the conversion to an integer within range.
QString ReportLayout::sumText(int column, double value) const
{
    const ReportFormat &f = columns_[size_t(column)].format;
    if (f.kind == ReportFormat::Number)
        return f.apply(value);
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

void ReportLayout::drawCell(Canvas &canvas, double x, double y, double w, double h, Qt::Alignment align,
                            const QString &text) const
{
    // A cell no wider than its padding on both sides, 60 units, draws nothing.
    const double inner = w - 2 * kPadding;
    if (text.isEmpty() || inner <= 0)
        return;
    canvas.text(QRectF(x + kPadding, y, inner, h), align, shownText(text), true);
}

void ReportLayout::drawSums(Canvas &canvas, const std::vector<int> &sumColumns, const Totals &t, double y,
                            double h) const
{
    for (size_t k = 0; k < sumColumns.size(); ++k) {
        const Column &c = columns_[size_t(sumColumns[k])];
        drawCell(canvas, c.x, y, c.w, h, c.align, sumText(sumColumns[k], t.sums[k]));
    }
}

// Expects the body face on entry and restores it after bold text, as drawPage() sets the face only
// once before all the bands.
void ReportLayout::drawBand(Canvas &canvas, const Band &b, int page) const
{
    const double y = b.y, h = b.height;
    switch (b.kind) {
    case Band::Detail:
        for (const Column &c : columns_)
            drawCell(canvas, c.x, y, c.w, h, c.align, fieldText(b.index, c.field));
        return;
    case Band::GroupHeader: {
        canvas.setFace(Canvas::Bold);
        const double indent = b.level * 200.0;
        drawCell(canvas, left_ + indent, y + h - lineHeight_, width_ - indent, lineHeight_, Qt::AlignLeft,
                 bandText(b, page));
        canvas.setFace(Canvas::Body);
        return;
    }
    case Band::GroupFooter:
    case Band::Summary: {
        canvas.setFace(Canvas::Bold);
        const double lineY = y + (b.kind == Band::Summary ? lineHeight_ * 0.3 : lineHeight_ * 0.15);
        canvas.line(QPointF(left_, lineY), QPointF(left_ + width_, lineY));
        if (b.kind == Band::Summary)
            canvas.line(QPointF(left_, lineY + 15), QPointF(left_ + width_, lineY + 15));
        const std::vector<int> &sumColumns = b.kind == Band::Summary ? summarySumColumns_ : groupSumColumns_[b.level];
        // The text keeps left of the first total.
        double textWidth = width_;
        // The text may reach as far as the leftmost total. If that leaves less than a quarter of
        // the width, the full width is used: with a width of 5000 and a total starting 1000 in,
        // 1000 is under 1250, so the text gets 5000.
        for (int col : sumColumns)
            textWidth = qMin(textWidth, columns_[size_t(col)].x - left_);
        if (textWidth < width_ / 4)
            textWidth = width_;
        const double rowY = y + h - lineHeight_;
        drawCell(canvas, left_, rowY, textWidth, lineHeight_, Qt::AlignLeft, bandText(b, page));
        drawSums(canvas, sumColumns, totals_[size_t(b.index)], rowY, lineHeight_);
        canvas.setFace(Canvas::Body);
        return;
    }
    }
}

// The page texts take their fields from the first header or detail row on the page. A page holding
// only footers or the summary has no such row, and its fields stay empty.
ReportLayout::Context ReportLayout::pageContext(int page) const
{
    Context c;
    c.page = page;
    for (const Band &b : bandsOfPage(page))
        if (b.kind == Band::Detail || b.kind == Band::GroupHeader) {
            c.row = b.index;
            break;
        }
    return c;
}

// The slot numbers are the bits of Canvas::later and the order of the same list in writePdf(); all
// three must agree. A slot left for later only marks the canvas, and the caller draws it over the
// page afterwards.
void ReportLayout::drawPageText(Canvas &canvas, int slot, const Context &c) const
{
    const Template *const templates[5] = {&header_, &subHeader_, &footerLeft_, &footerCenter_, &footerRight_};
    const Template &t = *templates[slot];
    if (slot < 2 && t.empty())
        return;
    if (canvas.later & (1u << slot)) {
        canvas.deferred = true;
        return;
    }
    // The three footer texts share one box and differ only in alignment. They are not shortened,
    // so long ones can run into each other.
    const QRectF footer(left_, footerTop_ + lineHeight_ * 0.15, width_, lineHeight_);
    switch (slot) {
    case 0:
        canvas.setFace(Canvas::Title);
        canvas.text(QRectF(left_, margin_, width_, titleHeight_), Qt::AlignHCenter, shownText(expand(t, c)), true);
        break;
    case 1:
        canvas.setFace(Canvas::Body);
        canvas.text(QRectF(left_, margin_ + (header_.empty() ? 0 : titleHeight_), width_, lineHeight_),
                    Qt::AlignHCenter, shownText(expand(t, c)), true);
        break;
    default:
        canvas.setFace(Canvas::Body);
        canvas.text(footer, slot == 2 ? Qt::AlignLeft : slot == 3 ? Qt::AlignHCenter : Qt::AlignRight,
                    shownText(expand(t, c)), false);
        break;
    }
}

// Draws one finished page in layout units. It runs on several threads at once when a PDF is
// written, so it may change nothing but the canvas it is given.
void ReportLayout::drawPage(Canvas &canvas, int page) const
{
    const std::vector<Band> bands = bandsOfPage(page);
    const Context c = pageContext(page);
    drawPageText(canvas, 0, c);
    drawPageText(canvas, 1, c);

    // Column headings on every page.
    canvas.fill(QRectF(left_, headingsTop_, width_, headingsHeight_), QColor(232, 232, 232));
    canvas.setFace(Canvas::Bold);
    for (const Column &col : columns_)
        drawCell(canvas, col.x, headingsTop_, col.w, headingsHeight_, col.align, col.heading);
    canvas.line(QPointF(left_, headingsTop_ + headingsHeight_), QPointF(left_ + width_, headingsTop_ + headingsHeight_));

    canvas.setFace(Canvas::Body);
    for (const Band &b : bands)
        drawBand(canvas, b, page);

    // Page footer.
    canvas.line(QPointF(left_, footerTop_), QPointF(left_ + width_, footerTop_));
    for (int slot = 2; slot < 5; ++slot)
        drawPageText(canvas, slot, c);
}

// Expects a painter already scaled to layout units. Its state is saved and restored, so the pen,
// font and hints set here do not reach the caller.
void ReportLayout::paintPage(QPainter &p, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::black);
    PainterCanvas canvas(p, bodyFont_, boldFont_, titleFont_);
    drawPage(canvas, page);
    p.restore();
}

namespace {

// The PDF writer takes and frees buffers of megabytes for every page; glibc
// would give them back to the system and fault them in again page after page.
void keepPageBuffers()
{
#ifdef __GLIBC__
    // The settings hold for the whole process, so they are made once, on the first page output;
    // the static makes that hold across threads too.
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 48 << 20);
        return true;
    }();
    Q_UNUSED(once);
#endif
}

} // namespace

bool ReportLayout::render(QPagedPaintDevice *device, int fromPage, int toPage) const
{
    keepPageBuffers();
    fromPage = qMax(0, fromPage);
    toPage = qMin(pageCount() - 1, toPage);
    QPainter p;
    if (!device || !p.begin(device))
        return false;
    // The smaller of the two ratios fits the whole page without distorting it. A page of 5950 by
    // 8420 units on a device of 2975 by 5000 is drawn at 0.5.
    const double scale = qMin(device->width() / pageSize_.width(), device->height() / pageSize_.height());
    for (int page = fromPage; page <= toPage; ++page) {
        if (page > fromPage && !device->newPage()) {
            p.end();
            return false;
        }
        p.save();
        p.scale(scale, scale);
        paintPage(p, page);
        p.restore();
    }
    return p.end();
}

bool ReportLayout::writePdf(QIODevice *out, const QString &title, const QString &creator, const Progress &progress)
{
    PdfDocument doc(out);
    const QFont *fonts[3] = {&bodyFont_, &boldFont_, &titleFont_};
    int ids[3];
    for (int f = 0; f < 3; ++f)
        ids[f] = doc.addFont(*fonts[f]);
    // The slower way, through Qt's own PDF writer. It lays out every row first, since render()
    // draws only the pages that exist.
    const auto byQt = [&] {
        layOutAll();
        QPdfWriter writer(out);
        writer.setResolution(int(UnitsPerInch));
        writer.setPageLayout(pageLayout());
        writer.setTitle(title);
        writer.setCreator(creator);
        return render(&writer, 0, pageCount() - 1);
    };
    // One face the document cannot take is enough to hand the whole file to Qt's writer.
    if (std::find(std::begin(ids), std::end(ids), -1) != std::end(ids))
        return byQt();
    doc.setTitle(title);
    doc.setCreator(creator);
    const PdfCanvas::Style style = PdfCanvas::styleOf(doc, ids, fonts);
    const QSizeF points = pageSize_ / 10;

    const auto counts = [](const Template &t) {
        return std::any_of(t.begin(), t.end(), [](const Part &p) { return p.kind == Part::Pages; });
    };
    unsigned later = 0;
    const Template *const pageTexts[5] = {&header_, &subHeader_, &footerLeft_, &footerCenter_, &footerRight_};
    for (int slot = 0; slot < 5; ++slot)
        if (counts(*pageTexts[slot]))
            later |= 1u << slot;
    // Only the five page texts can be drawn over a page later. A page count inside a band rules
    // out writing before the last row is in.
    bool early = !counts(summaryText_);
    for (size_t g = 0; g < groupHeader_.size(); ++g)
        early = early && !counts(groupHeader_[g]) && !counts(groupFooter_[g]);

    // Pages are drawn and packed on a few threads, a window of them ahead of
    // the one this thread writes in order. While rows still arrive, the pages
    // they have filled are drawn (every page but the last is final) and this
    // thread takes more rows only when those are written: the rows are not
    // added to while they are read. A page text that shows the number of
    // pages is then left for a form drawn over its page at the end; when a
    // band shows it, the pages wait for the last row instead.
    const int threads = qBound(1, QThread::idealThreadCount() / 2, 4);
    const int window = threads * 4;
    struct Slot {
        QByteArray packed;
        bool deferred = false;
        bool ready = false;
    };
    // A ring indexed by page modulo window. With a window of 16, page 17 reuses the slot of page
    // 1, and the test against taken + window lets it start only after page 1 has been taken out.
    std::vector<Slot> finished(static_cast<size_t>(window));
    std::vector<PdfDocument::Page> drawn(static_cast<size_t>(threads));
    std::mutex lock;
    std::condition_variable changed;
    // The next page to draw, the pages taken for writing and the pages that are final. Workers use
    // them under the lock; only this thread changes taken and limit, so it may read those two
    // without it.
    int next = 0, taken = 0, limit = 0;
    unsigned leave = 0;  // the page texts left for later on the pages up to limit
    bool missed = false; // a text the faces cannot show: Qt's writer takes over
    bool closing = false;
    bool stopped = false; // the caller stopped the writing
    const auto draw = [&](int t) {
        PdfDocument::Page &page = drawn[size_t(t)];
        PdfCanvas canvas(doc, page, style);
        for (;;) {
            int p;
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return closing || missed || (next < limit && next < taken + window); });
                if (closing || missed)
                    return;
                p = next++;
                // Copied under the lock together with the page number, because leave drops to 0
                // once the number of pages is known.
                canvas.later = leave;
            }
            doc.beginPage(page, points);
            canvas.setFace(Canvas::Body);
            canvas.deferred = false;
            drawPage(canvas, p);
            if (canvas.deferred)
                page.drawForm();
            QByteArray packed = PdfDocument::pack(page);
            {
                std::lock_guard<std::mutex> held(lock);
                finished[size_t(p % window)] = {std::move(packed), canvas.deferred, true};
                missed = missed || page.missedGlyphs();
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(draw, t);
    std::vector<std::pair<int, int>> overlays; // page, its form
    for (;;) {
        if (!early)
            layOutAll();
        const bool complete = isComplete();
        {
            std::lock_guard<std::mutex> held(lock);
            // While rows are still to come, the last page may grow and is held back.
            limit = complete ? pageCount() : pageCount() - 1;
            leave = complete ? 0 : later;
        }
        changed.notify_all();
        for (; taken < limit;) {
            Slot got;
            {
                std::unique_lock<std::mutex> held(lock);
                Slot &slot = finished[size_t(taken % window)];
                changed.wait(held, [&] { return slot.ready || missed; });
                if (missed)
                    break;
                // The slot is emptied under the lock, but the page is written after its release,
                // so workers go on drawing during the output.
                got = std::move(slot);
                slot.ready = false;
                ++taken;
            }
            changed.notify_all();
            int form = 0;
            if (got.deferred) {
                // The page is written now and has to name its form, so the form's number is
                // reserved here and its content follows at the end.
                form = doc.reserveObject();
                overlays.emplace_back(taken - 1, form);
            }
            doc.addPage(points, got.packed, form);
            if (progress) {
                // The rows of the pages written: up to the first row of the next page.
                const int done = taken < pageCount() ? rowsBefore(taken) : rowCount();
                if (!progress(done, rowCount())) {
                    stopped = true;
                    break;
                }
            }
        }
        if (missed || complete || stopped)
            break;
        // All pages up to limit have been taken by now, so no worker is reading the layout and it
        // may be extended. One row more than are held is asked for, which waits for new rows or
        // the end.
        waitForRows(rowCount() + 1);
    }
    {
        // Set under the lock, so a worker between its test and its wait cannot miss it. The
        // workers use this function's locals and must be joined before any return.
        std::lock_guard<std::mutex> held(lock);
        closing = true;
    }
    changed.notify_all();
    for (std::thread &w : workers)
        w.join();
    if (stopped)
        return false;
    if (missed) {
        // Pages may already be written, so the output is emptied before Qt's writer starts over.
        // That is possible only for a file; for other devices the result is false.
        auto *file = qobject_cast<QFileDevice *>(out);
        return file && file->seek(0) && file->resize(0) && byQt();
    }
    PdfDocument::Page here;
    PdfCanvas canvas(doc, here, style);
    // The page texts left for later, each page's over it.
    canvas.later = 0;
    // All rows are laid out here, so the number of pages is final. Only the texts left out earlier
    // are drawn, each with its own page's context.
    for (const auto &[page, form] : overlays) {
        doc.beginPage(here, points);
        const Context c = pageContext(page);
        for (int slot = 0; slot < 5; ++slot)
            if (later & (1u << slot))
                drawPageText(canvas, slot, c);
        doc.addForm(form, points, PdfDocument::pack(here));
    }
    // Glyphs were noted separately by each worker's page and by the one used for the forms; all
    // are gathered before the document is finished.
    doc.takeGlyphs(here);
    for (const PdfDocument::Page &page : drawn)
        doc.takeGlyphs(page);
    return doc.finish();
}
