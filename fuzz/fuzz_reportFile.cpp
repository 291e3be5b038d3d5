// libFuzzer target for the reader of report files: sections, keys, display
// formats, saved rows, and then what lays the rows out from the file's texts
// (placeholders, groups, totals, pages). A file that is read must say what the
// format allows; one that is refused must say why.
#include "core/VbError.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

void mustHold(bool condition)
{
    if (!condition)
        std::abort();
}

bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

void checkRead(const ReportDefinition &d)
{
    mustHold(within(d.page.marginMm, 0, 50));
    mustHold(within(d.page.fontSize, 5, 24));
    for (const ReportColumn &c : d.columns) {
        mustHold(!c.field.isEmpty());
        mustHold(within(c.width, 0.1, 1000));
        mustHold(c.format.kind != ReportFormat::Number || (c.format.decimals >= 0 && c.format.decimals <= 10));
        mustHold(c.format.kind != ReportFormat::Map || !c.format.map.isEmpty());
    }
    for (const ReportGroup &g : d.groups)
        mustHold(!g.field.isEmpty());
    mustHold(d.hasSavedData || d.saved.rows.empty());
    for (const auto &row : d.saved.rows)
        mustHold(row.size() == d.saved.fields.size());
}

// The same definition, field by field, as far as the layout uses it.
bool sameDefinition(const ReportDefinition &a, const ReportDefinition &b)
{
    if (a.title != b.title || a.query != b.query || a.columns.size() != b.columns.size()
        || a.groups.size() != b.groups.size() || a.summary.text != b.summary.text
        || a.page.header != b.page.header || a.page.footerRight != b.page.footerRight
        || a.saved.fields != b.saved.fields || a.saved.rows != b.saved.rows)
        return false;
    for (size_t i = 0; i < a.columns.size(); ++i)
        if (a.columns[i].field != b.columns[i].field || a.columns[i].heading != b.columns[i].heading)
            return false;
    return true;
}

// Rows for a file without saved ones: a few values of the kinds a query returns,
// under every name the file uses.
std::shared_ptr<ReportData> sampleRows(const ReportDefinition &d)
{
    auto data = std::make_shared<ReportData>();
    const auto add = [&](const QString &name) {
        if (data->fieldIndex(name) < 0)
            data->fields << name;
    };
    for (const ReportColumn &c : d.columns)
        add(c.field);
    for (const ReportGroup &g : d.groups) {
        add(g.field);
        for (const QString &s : g.sums)
            add(s);
    }
    for (const QString &s : d.summary.sums)
        add(s);
    const QVariant values[] = {QVariant(QStringLiteral("000101")), QVariant(QDate(2026, 3, 2)), QVariant(),
                               QVariant(qint64(7)), QVariant(QStringLiteral("x"))};
    for (int r = 0; r < 4; ++r) {
        QVector<QVariant> row;
        for (int f = 0; f < data->fields.size(); ++f)
            row << values[(r / 2 + f) % 5];
        data->rows.push_back(row);
    }
    return data;
}

void layOut(const ReportDefinition &parsed)
{
    auto def = std::make_shared<ReportDefinition>(parsed);
    std::shared_ptr<const ReportData> data =
        def->hasSavedData ? std::make_shared<ReportData>(def->saved) : sampleRows(*def);
    std::unique_ptr<ReportLayout> layout;
    try {
        layout = std::make_unique<ReportLayout>(def, data, QDateTime(QDate(2026, 3, 9), QTime(10, 30)));
    } catch (const VbError &e) {
        mustHold(e.number == ReportErrors::UnknownField);
        return;
    }
    mustHold(layout->pageCount() >= 1);
    const int innermost = int(def->groups.size()) - 1;
    int rowsSeen = 0;
    ReportLayout::Band previous{ReportLayout::Band::Summary, 0, -1, 0, 0};
    for (int page = 0; page < layout->pageCount(); ++page)
        for (const ReportLayout::Band &b : layout->bandsOfPage(page)) {
            (void)layout->bandText(b, page);
            if (b.kind == ReportLayout::Band::Detail) {
                mustHold(b.index == rowsSeen++);
                // A row's headers end with the innermost group's, right above it.
                if (innermost >= 0 && b.index == 0)
                    mustHold(previous.kind == ReportLayout::Band::GroupHeader);
                if (previous.kind == ReportLayout::Band::GroupHeader)
                    mustHold(previous.level == innermost && previous.index == b.index);
                for (int c = 0; c < layout->columnCount(); ++c)
                    (void)layout->cellText(b.index, c);
            }
            previous = b;
        }
    mustHold(rowsSeen == layout->rowCount());
    (void)layout->groupEntries();
    (void)layout->findRow(QStringLiteral("1"), 0);
    // The first and the last page drawn small, as the viewer's thumbnails are.
    QImage image(60, 85, QImage::Format_RGB32);
    QPainter p(&image);
    p.scale(60 / layout->pageSize().width(), 85 / layout->pageSize().height());
    layout->paintPage(p, 0);
    if (layout->pageCount() > 1)
        layout->paintPage(p, layout->pageCount() - 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // fonts for the layout; lives for the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // As the engine opens a file: a NUL byte means it is not a text file.
    if (bytes.contains('\0'))
        return 0;
    const QString text = QString::fromUtf8(bytes);
    ReportDefinition def;
    QString error;
    const bool read = parseReportText(text, &def, &error);
    mustHold(read == error.isEmpty());
    // A query that is not a single SELECT is refused before it runs; the check
    // must finish on any text.
    (void)isReportQuery(def.query);
    if (!read)
        return 0;
    checkRead(def);
    // Line ends and a byte-order mark change nothing.
    if (!text.contains(QLatin1Char('\r')) && !text.startsWith(QChar(0xFEFF))) {
        ReportDefinition again;
        QString why;
        QString windows = text;
        windows.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        mustHold(parseReportText(QChar(0xFEFF) + windows, &again, &why));
        mustHold(sameDefinition(def, again));
    }
    layOut(def);
    return 0;
}
