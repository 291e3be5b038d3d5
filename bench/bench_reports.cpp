// bench_reports [PDF_DIR]: times a large report (the sent-orders report, grouped by
// branch and trace with totals) for 1,000 and 10,000 rows: the query, the page
// layout, opening it in the viewer (query, layout and the first page drawn), and
// writing its PDF. Needs the test database server (PELQUIN_DB_DIR or
// PELQUIN_TEST_DB_CNF, as the tests).
#include "TestEnv.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kMostRows = 10000;

bool fill(TestEnv &env)
{
    if (!env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                 "('10002', 'Kitwe Main'), ('10003', 'Ndola'), ('10004', 'Livingstone'), "
                                 "('10005', 'Chipata')")))
        return false;
    const QStringList types = {QStringLiteral("Current"), QStringLiteral("Savings"), QStringLiteral("Business")};
    for (int start = 0; start < kMostRows; start += 1000) {
        QStringList orders, sent;
        for (int i = start; i < start + 1000; ++i) {
            const QString sort = QStringLiteral("1000%1").arg(1 + i % 5);
            const QString client = QStringLiteral("%1").arg(100000 + i, 10, 10, QLatin1Char('0'));
            const QString id = QStringLiteral("EB-%1-%2-001_%3").arg(sort, client).arg(50 * (i + 1));
            orders << QStringLiteral("('%1', '%2', 'officer', '%3', '%4', 'ZMW', '2026-03-01', '%5', '50', 'Medium', "
                                     "'%6', '%7', 'Client number %8 Trading Ltd', '%9')")
                          .arg(QString::number(1 + i / 250), sort, id, types[i % 3], QString::number(1 + i % 4))
                          .arg(50 * i + 1, 7, 10, QLatin1Char('0'))
                          .arg(50 * (i + 1), 7, 10, QLatin1Char('0'))
                          .arg(i)
                          .arg(client);
            sent << QStringLiteral("('%1', '2026-03-02', 0)").arg(id);
        }
        if (!env.exec(QStringLiteral("INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                                     "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                     "EndChequeNo, ClientName, ClientNo) VALUES ")
                      + orders.join(QStringLiteral(", ")))
            || !env.exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, IsReceived) VALUES ")
                         + sent.join(QStringLiteral(", "))))
            return false;
    }
    return true;
}

double ms(QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir scratch;
    const QString pdfDir = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : scratch.path();
    QDir().mkpath(pdfDir);

    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        QTextStream(stderr) << "bench_reports: " << env.error() << "\n";
        return 1;
    }
    if (!fill(env)) {
        QTextStream(stderr) << "bench_reports: could not fill the orders\n";
        return 1;
    }

    const QString file = QStringLiteral(PELQUIN_SOURCE_DIR "/reports/SentOrdersReport.rpt");
    ReportApplication app;
    const QString base = app.openReport(file)->queryText();
    {
        // The connection opens once per application object; keep it out of the times.
        auto warm = app.openReport(file);
        warm->setQueryText(base + QStringLiteral(" LIMIT 1"), {});
        warm->fetch();
    }

    out << "rows    query ms  layout ms  viewer ms    pdf ms  pages  pdf KB   us/row (query layout viewer pdf)\n";
    for (int rows : {1000, kMostRows}) {
        auto report = app.openReport(file);
        report->setQueryText(base + QStringLiteral(" LIMIT %1").arg(rows), {});
        QElapsedTimer t;

        t.start();
        auto data = report->fetch();
        const double query = ms(t);

        t.restart();
        auto layout = report->layOut(data);
        const double lay = ms(t);

        // What a user waits for: query, layout and the first page on the screen.
        ReportViewer viewer;
        viewer.resize(1000, 700);
        viewer.zoom(94);
        viewer.setReportSource(report);
        viewer.show();
        t.restart();
        viewer.viewReport();
        viewer.grab();
        const double view = ms(t);

        const QString pdf = QDir(pdfDir).filePath(QStringLiteral("sentorders-%1.pdf").arg(rows));
        t.restart();
        const bool written = viewer.exportPdf(pdf);
        const double pdfMs = ms(t);
        if (!written || int(data->rows.size()) != rows) {
            QTextStream(stderr) << "bench_reports: " << data->rows.size() << " rows, pdf " << (written ? "written" : "failed")
                                << "\n";
            return 1;
        }
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7   %8 %9 %10 %11\n")
                   .arg(rows, -6)
                   .arg(query, 9, 'f', 1)
                   .arg(lay, 10, 'f', 1)
                   .arg(view, 10, 'f', 1)
                   .arg(pdfMs, 9, 'f', 1)
                   .arg(layout->pageCount(), 6)
                   .arg(QFileInfo(pdf).size() / 1024, 7)
                   .arg(1000 * query / rows, 0, 'f', 1)
                   .arg(1000 * lay / rows, 0, 'f', 1)
                   .arg(1000 * view / rows, 0, 'f', 1)
                   .arg(1000 * pdfMs / rows, 0, 'f', 1);
        out.flush();
    }
    return 0;
}
