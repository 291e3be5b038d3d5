// A report's PDF as a viewer reads it: the words the pages show, where they
// show them, every row once and in order, however many pages.
#include "PdfText.h"
#include "ReportFiles.h"
#include "TestEnv.h"
#include "platform/RecordingDialogs.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFeed.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A word and its box, measured from the page's top left. The bottom edge is left out because no
// test compares it.
struct Word {
    QString text;
    double left, top, right;
};

// The words of one page with their boxes (points), as pdftotext finds them.
// Ligatures are read as their letters: Qt's writer draws some, ours none.
QList<Word> wordsOf(const QString &pdf, int page)
{
    QProcess p;
    // The same number as first and last page limits the output to that page; the final dash sends
    // it to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    // If the tool cannot start or prints nothing, the list comes back empty, and the caller's
    // check on the number of words fails.
    p.waitForFinished(60000);
    // Static, so it is compiled once. Escaped characters stay as the tool writes them: an
    // ampersand reads as "&amp;amp;" in both files alike, which does not disturb the comparison.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<Word> out;
    auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    while (it.hasNext()) {
        const auto m = it.next();
        // The captures come as left, top, right, text, hence the reordering. Normalising to KC
        // splits a ligature into its letters and turns an ellipsis sign into three dots, which the
        // mark "123456..." relies on.
        out.append({m.captured(4).normalized(QString::NormalizationForm_KC), m.captured(1).toDouble(),
                    m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return out;
}

// Tells when the first bytes of a file reach it: the writer has begun.
class WatchedBuffer : public QBuffer {
public:
    // Blocks until the first write. The predicate covers a write that came before the call as well
    // as a spurious wake-up, and since the flag is never cleared, later calls return at once.
    void waitForWrites()
    {
        std::unique_lock<std::mutex> held(lock_);
        wrote_.wait(held, [this] { return written_; });
    }

protected:
    // Raises the flag before the bytes are stored, so a woken thread may conclude only that
    // writing has begun, not that the buffer holds anything yet.
    qint64 writeData(const char *data, qint64 length) override
    {
        {
            // The inner scope frees the mutex before notify_all(), so the woken thread can take it
            // straight away.
            std::lock_guard<std::mutex> held(lock_);
            written_ = true;
        }
        wrote_.notify_all();
        return QBuffer::writeData(data, length);
    }

private:
    // Guards written_ alone, not the buffer's bytes; the test reads those only after the writer
    // has returned.
    std::mutex lock_;
    std::condition_variable wrote_;
    bool written_ = false;
};

} // namespace

class tst_reportpdf : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Kept for the whole run. Members are destroyed in reverse order, so it goes before env.
    std::unique_ptr<Platform::RecordingDialogService> boxes;
    QTemporaryDir dir;

    QString writeReport(const QString &name, const QByteArray &text) { return writeReportFile(dir, name, text); }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("reportpdf"));
        REQUIRE_ENV(*env);
        boxes = std::make_unique<Platform::RecordingDialogService>();
    }

    // The exported file shows each page's words where Qt's painter puts them on
    // paper and screen: same words, each within half a point.
    void wordsStandWhereThePainterPutsThem_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("mark"); // a word the page must show
        // Left, centred and right columns together, with accented and Cyrillic names. Pairs such
        // as AV are ones that fonts often kern, where a difference in spacing would move a word's
        // edge. The mark is an accented word, so losing the accent fails too.
        QTest::newRow("aligned columns")
            << QByteArray("[Report]\nTitle = Aligned Columns\n[Column]\nField = Name\nWidth = 30\n"
                          "[Column]\nField = Code\nAlign = Center\n[Column]\nField = Amount\nAlign = Right\n"
                          "[Data]\nName\tCode\tAmount\nAnn Banda\tCA\t7\nCaf\xc3\xa9 Kwach\xc3\xa0 Stores\tSAV\t123456.75\n"
                          "\xd0\x9c\xd0\xb2\xd0\xb0\xd0\xbc\xd0\xb1\xd0\xb0 & Sons (Pty)\tX\t40\nAVAVA Tyre Works\tTAV\t77\n")
            << QString::fromUtf8("Kwach\xc3\xa0");
        QTest::newRow("shortened to its column")
            << QByteArray("[Report]\nTitle = Narrow\n[Column]\nField = Long\nWidth = 3\n[Column]\nField = Pad\n"
                          "Width = 30\n[Data]\nLong\tPad\n12345678901234567890123456789012345678901234567890\tend\n")
            << QStringLiteral("123456..."); // the ellipsis, read as its three dots
        // The mark is the grand total: North gives 2 + 3 = 5, South gives 5, and the summary adds
        // them to 10.
        QTest::newRow("groups and totals")
            << QByteArray("[Report]\nTitle = Books By Branch\n[Page]\nHeader = {title}\nSubHeader = For the North\n"
                          "FooterLeft = Printed {date} {time}\nFooterRight = Page {page} of {pages}\n[Column]\nField = B\n"
                          "Heading = Branch\n[Column]\nField = N\nHeading = Books\nAlign = Right\n"
                          "[Group]\nField = B\nHeader = Branch {B}\nFooter = {count} orders\nSum = N\n"
                          "[Summary]\nText = All: {count}\nSum = N\n[Data]\nB\tN\nNorth\t2\nNorth\t3\nSouth\t5\n")
            << QStringLiteral("10");
        // Joined script and a sign the report's face lacks: drawn as the painter draws them.
        QTest::newRow("text the face cannot show")
            << QByteArray("[Report]\nTitle = Scripts\n[Column]\nField = Name\n[Data]\nName\n"
                          "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 Trading\nSavings \xf0\x9f\x92\xb0 Club\n")
            << QStringLiteral("Trading");
    }
    // Produces two PDFs from the viewer's one layout, the exporter's and one painted through
    // QPdfWriter, then compares their first pages word by word. The painted file is the reference.
    void wordsStandWhereThePainterPutsThem()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, mark);
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(writeReport(QStringLiteral("words.rpt"), report)));
        viewer.viewReport();
        const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
        QVERIFY(viewer.exportPdf(ours));
        const QString painted = dir.filePath(QStringLiteral("painted.pdf"));
        {
            // The block ends the writer's life, so the file is finished before pdftotext reads it.
            QPdfWriter writer(painted);
            // One device unit then equals one layout unit, and with the same page layout the two
            // files' coordinates can be compared directly.
            writer.setResolution(int(ReportLayout::UnitsPerInch));
            writer.setPageLayout(viewer.layout()->pageLayout());
            // Page indexes start at 0 and the last one is included, hence pageCount() - 1.
            QVERIFY(viewer.layout()->render(&writer, 0, viewer.pageCount() - 1));
        }
        const QList<Word> want = wordsOf(painted, 1), got = wordsOf(ours, 1);
        // Two empty lists would be equal; this makes sure that there is something to compare.
        QVERIFY(want.size() > 5);
        QStringList wantTexts, gotTexts;
        for (const Word &w : want)
            wantTexts << w.text;
        for (const Word &w : got)
            gotTexts << w.text;
        // Must come before the loop below: equal lists have equal lengths, so got[i] is valid for
        // each index of want.
        QCOMPARE(gotTexts, wantTexts);
        QVERIFY2(gotTexts.contains(mark), qPrintable(gotTexts.join(QLatin1Char(' '))));
        for (qsizetype i = 0; i < want.size(); ++i) {
            const Word &w = want[i], &g = got[i];
            // Half a point is 1/144 inch. Left, right and top are each compared, so a word that
            // starts in place but is spaced wider still fails.
            QVERIFY2(qAbs(g.left - w.left) < 0.5 && qAbs(g.right - w.right) < 0.5 && qAbs(g.top - w.top) < 0.5,
                     qPrintable(QStringLiteral("%1 at %2,%3-%4, painted at %5,%6-%7")
                                    .arg(g.text)
                                    .arg(g.left)
                                    .arg(g.top)
                                    .arg(g.right)
                                    .arg(w.left)
                                    .arg(w.top)
                                    .arg(w.right)));
        }
    }

    // Pages are drawn on several threads and written by one: every row is in
    // the file once, in order, each page numbered as the viewer counts it.
    void everyRowOnceInOrder()
    {
        // There is no [Page] section, yet "Page x of y" is looked for on each page below, so the
        // test counts on the report's default page text.
        QByteArray text = "[Report]\nTitle = Many Pages\n[Column]\nField = N\nHeading = Row\n[Column]\nField = T\n"
                          "[Data]\nN\tT\n";
        const int rows = 1500;
        for (int i = 0; i < rows; ++i)
            text += "row" + QByteArray::number(i).rightJustified(5, '0') + "\tline " + QByteArray::number(i) + '\n';
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(writeReport(QStringLiteral("many.rpt"), text)));
        viewer.viewReport();
        const int pages = viewer.pageCount();
        QVERIFY(pages > 20); // more than are drawn ahead of the one written
        const QString pdf = dir.filePath(QStringLiteral("many.pdf"));
        QVERIFY(viewer.exportPdf(pdf));
        const QString all = pdfText(pdf);
        QCOMPARE(pdfPageCount(all), pages);

        static const QRegularExpression row(QStringLiteral("row(\\d{5})\\s+line (\\d+)"));
        // pdftotext ends each page with a form feed, so the split leaves one empty piece after the
        // last page; the loop therefore runs to pages, not to the list's size.
        const QStringList pageTexts = all.split(QLatin1Char('\f'));
        // The row number expected next, carried from page to page. A row that is missing, repeated
        // or out of place breaks the match at that point.
        int next = 0;
        for (int p = 0; p < pages; ++p) {
            QVERIFY2(pageTexts[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages)),
                     qPrintable(QString::number(p)));
            auto it = row.globalMatch(pageTexts[p]);
            while (it.hasNext()) {
                const auto m = it.next();
                QCOMPARE(m.captured(1).toInt(), next);
                QCOMPARE(m.captured(2).toInt(), next);
                ++next;
            }
        }
        // Rows lost after the last one found would not trouble the loop; only this count shows
        // them.
        QCOMPARE(next, rows);
    }

    // A PDF begun while rows still arrive: the pages written before the last
    // row came give the final number of pages, as the later ones do, and
    // every row is there once, in order.
    void writtenWhileRowsArrive()
    {
        QByteArray text = "[Report]\nTitle = Arriving\n[Page]\nFooterLeft = Report {title}\n"
                          "FooterRight = Page {page} of {pages}\n[Column]\nField = N\n[Column]\nField = T\n[Data]\nN\tT\n";
        const int rows = 2000;
        for (int i = 0; i < rows; ++i)
            text += "row" + QByteArray::number(i).rightJustified(5, '0') + "\tline " + QByteArray::number(i) + '\n';
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("arriving.rpt"), text));
        // The same report run in one go supplies both the rows to feed and the page count to
        // expect.
        const auto whole = report->run();
        // A reference into the data that whole holds, also read by the second thread, so whole
        // must outlive that thread.
        const ReportRows &all = whole->data().rows;

        // The growing report gets the same fields but no rows of its own; they reach it in blocks
        // through the feed.
        auto feed = std::make_shared<ReportFeed>();
        auto data = std::make_shared<ReportData>();
        data->fields = whole->data().fields;
        data->feed = feed;
        const auto growing = report->layOut(data);
        auto first = std::make_shared<ReportRows::Block>();
        // The first 400 of 2000 rows are laid out before writing starts, so there are finished
        // pages to write while 1600 rows are still to come.
        for (size_t r = 0; r < 400; ++r)
            first->append(all[r].toVector());
        feed->put(first);
        growing->advance();
        QVERIFY(growing->pageCount() > 3);

        WatchedBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Holds the remaining rows back until bytes reach the buffer, which proves that writing
        // began before the last row came. A writer that waited for all rows before its first byte
        // would hang here, as each side would wait for the other.
        std::thread rest([&] {
            out.waitForWrites();
            // Blocks start at rows 400, 700, 1000, 1300, 1600 and 1900: five of 300 rows and a
            // last one of 100, cut short by qMin.
            for (size_t from = 400; from < all.size(); from += 300) {
                auto block = std::make_shared<ReportRows::Block>();
                for (size_t r = from; r < qMin(all.size(), from + 300); ++r)
                    block->append(all[r].toVector());
                feed->put(block);
            }
            // Announces that no more rows follow, which the isComplete() check after the join
            // depends on.
            feed->finish();
        });
        // The result is only stored here and checked after join(): a failing QVERIFY returns at
        // once, and destroying a thread that is still joinable ends the program.
        const bool written = growing->writePdf(&out, QStringLiteral("Arriving"), QStringLiteral("Pelquin"));
        rest.join();
        QVERIFY(written);
        QVERIFY(growing->isComplete());
        const int pages = growing->pageCount();
        // Feeding the rows in pieces must break the pages into the same number as the single run.
        QCOMPARE(pages, whole->pageCount());

        const QString pdf = dir.filePath(QStringLiteral("arriving.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(out.data());
        // Closing flushes the bytes to disk before pdfText() opens the file by its path.
        file.close();
        const QStringList pageTexts = pdfText(pdf).split(QLatin1Char('\f'));
        // One more than the pages, for the empty piece after the final form feed.
        QCOMPARE(pageTexts.size(), pages + 1);
        static const QRegularExpression row(QStringLiteral("row(\\d{5})\\s+line (\\d+)"));
        int next = 0;
        for (int p = 0; p < pages; ++p) {
            // The total must be the final one even on pages written while rows were still
            // arriving. On failure the last 200 characters of the page are printed, rather than
            // its rows.
            QVERIFY2(pageTexts[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages)),
                     qPrintable(pageTexts[p].right(200)));
            QVERIFY2(pageTexts[p].contains(QLatin1String("Report Arriving")), qPrintable(QString::number(p)));
            auto it = row.globalMatch(pageTexts[p]);
            while (it.hasNext()) {
                const auto m = it.next();
                QCOMPARE(m.captured(1).toInt(), next);
                QCOMPARE(m.captured(2).toInt(), next);
                ++next;
            }
        }
        QCOMPARE(next, rows);
    }

    // Dates read from the server are written as stored, formatted or not.
    void datesAsStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // In British local time 01:30:05 on this day does not exist, as the clocks go from 01:00
        // to 02:00. A value converted through such a zone would come out changed.
        QTest::newRow("date and time, formatted") << "stamp" << "datetime dd MMM yyyy HH:mm:ss" << "29 Mar 2026 01:30:05";
        QTest::newRow("date and time, plain") << "stamp" << "" << "2026-03-29 01:30:05";
        QTest::newRow("date, formatted") << "day" << "date dd/MM/yyyy" << "01/03/2026";
        QTest::newRow("date, plain") << "day" << "" << "2026-03-01";
        // A date without a time shows midnight when the format asks for hours.
        QTest::newRow("date as date and time") << "day" << "datetime dd MMM yyyy HH:mm" << "01 Mar 2026 00:00";
        // NULL must give an empty cell, even with a format set.
        QTest::newRow("empty") << "nothing" << "datetime dd MMM yyyy" << "";
    }
    void datesAsStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        // The query in the file only fills its place; setQueryText() replaces it before the run.
        // The single column makes cell (0, 0) the field under test, though the query returns
        // three.
        QByteArray text = "[Report]\nTitle = Dates\n[Query]\nSELECT 1\n[Column]\nField = " + field.toUtf8() + '\n';
        // The plain cases leave the Format line out altogether instead of writing an empty one.
        if (!format.isEmpty())
            text += "Format = " + format.toUtf8() + '\n';
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("dates.rpt"), text));
        // The casts give typed values, a typed NULL among them, without needing a table.
        report->setQueryText(QStringLiteral("SELECT CAST('2026-03-29 01:30:05' AS DATETIME) AS stamp, "
                                            "CAST('2026-03-01' AS DATE) AS day, CAST(NULL AS DATETIME) AS nothing"),
                             {});
        const auto layout = report->run();
        QCOMPARE(layout->rowCount(), 1);
        QCOMPARE(layout->cellText(0, 0), shown);
    }
};

QTEST_MAIN(tst_reportpdf)
#include "tst_reportpdf.moc"
