// The order print preview: the pending-order statement it is given (run on the
// server), its caption, the report it opens, and where its viewer sits.
#include "DispatchFixture.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "frame/frmMain.h"
#include "dispatch/frmOrderPrinting.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"
#include "PdfText.h"

#include <QAction>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QtTest>

// Drives frmOrderPrinting against a real database with six seeded pending orders. Most tests take
// the statement and its bound values from frmMain::pendingOrdersStatement, hand them to
// loadReport, then look at the form, its viewer or the recorded boxes. The report loader and the
// print dialog runner are static hooks, so a test can either record the call or let the real
// engine draw. Settings in the environment outlive a test: one that changes the sort code puts
// 10001 back, and one that needs the branch filter sets it first.
class tst_orderprinting : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // A raw pointer made in init and deleted in cleanup, so each data row counts its boxes from
    // zero.
    Platform::RecordingDialogService *boxes = nullptr;

    // Built from env's program directory, so it can be called only after initTestCase has created
    // env. The loadReport test compares the loader's path with this exact string.
    QString reportFile() const { return env->programDir() + QStringLiteral("/reports/SendAnOrder.rpt"); }

private slots:
    // Seeds the rows shared by the whole run. The working branch is held twice: the sortCode
    // setting feeds the statement's filter, while GenModule::branchName and the signed-in user
    // feed the caption.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("orderprinting"));
        REQUIRE_ENV(*env);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Kitwe Main'), ('20001', 'Ndola')")));
        // Out of order on purpose: the statement sorts by branch, date, type, first number.
        const QList<QStringList> rows{
            {"K-1", "10002", "2024-01-05", "Current", "000101"}, {"C-3", "10001", "2024-01-06", "Current", "000001"},
            {"C-2", "10001", "2024-01-05", "Savings", "000050"}, {"C-1", "10001", "2024-01-05", "Current", "000201"},
            {"C-0", "10001", "2024-01-05", "Current", "000051"}, {"N-1", "20001", "2024-01-01", "Current", "000001"}};
        // The expected order comes from these rows. Within 10001, C-0 (000051) precedes C-1
        // (000201), both Current on 2024-01-05; C-2 follows as Savings, and C-3 is a day later.
        // N-1 has the earliest date of all yet comes last, because branch 20001 sorts before any
        // date is looked at.
        for (const QStringList &r : rows) {
            PendingOrder o;
            o.id = r[0];
            o.sortCode = r[1];
            o.orderDate = r[2];
            o.accountType = r[3];
            o.start = r[4];
            QVERIFY(insertPending(*env, o));
        }
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        GenModule::branchName = QStringLiteral("Cairo Road");
        TestEnv::signIn(QStringLiteral("clerk1"));
    }
    void init() { boxes = new Platform::RecordingDialogService; }
    // The hooks are static and the tests' lambdas capture locals by reference, so they must be
    // cleared before the next test could call them. Removing the report file lets the "report file
    // missing" row really find none after the row that created it.
    void cleanup()
    {
        delete boxes;
        frmOrderPrinting::setReportLoader({});
        ReportViewer::setPrintDialogRunner({});
        QFile::remove(reportFile());
    }
    void cleanupTestCase() { env.reset(); }

    void statementSelectsThePendingOrders_data()
    {
        QTest::addColumn<QString>("branchOnly");
        QTest::addColumn<QString>("sortCode");
        QTest::addColumn<QStringList>("orders");
        QTest::newRow("this branch only") << "1" << "10001" << QStringList{"C-0", "C-1", "C-2", "C-3"};
        QTest::newRow("every branch") << "0" << "10001" << QStringList{"C-0", "C-1", "C-2", "C-3", "K-1", "N-1"};
        // Pasted into the text, this value would close the literal and change the condition.
        // Bound, it is just a sort code that no branch has, hence the empty list.
        QTest::newRow("a quote and a backslash in the setting stay a value") << "1" << "1' OR '1'='1\\"
                                                                             << QStringList{};
    }
    void statementSelectsThePendingOrders()
    {
        QFETCH(QString, branchOnly);
        QFETCH(QString, sortCode);
        QFETCH(QStringList, orders);
        env->setSetting(QStringLiteral("Send For This Branch Only"), branchOnly);
        env->setSetting(QStringLiteral("sortCode"), sortCode);
        const ReportQuery q = frmMain::pendingOrdersStatement();
        // Put back before the first check, because a failed QVERIFY or QCOMPARE returns at once
        // and would leave the odd sort code to the tests that follow.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        // The setting travels as a bound value, never inside the statement.
        QVERIFY2(!q.sql.contains(QLatin1Char('\'')), qPrintable(q.sql));
        // With the filter on there is exactly one value, the sort code; over every branch there is
        // none, even though a sort code is still set.
        QCOMPARE(q.values, branchOnly == QLatin1String("1") ? QVariantList{sortCode} : QVariantList{});
        // Run as the report engine runs it: on a connection from the settings.
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(q.sql, q.values);
        QVERIFY2(rs, qPrintable(c.lastError().text()));
        // The number of columns is pinned as well as the rows, so a column added or dropped fails
        // here although the order ids still match.
        QCOMPARE(rs->fieldCount(), 16);
        QStringList got;
        for (; !rs->eof(); rs->moveNext())
            got << rs->text(QStringLiteral("OrderID"));
        QCOMPARE(got, orders);
    }

    void loadReport_data()
    {
        QTest::addColumn<bool>("reportPresent");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QString>("failure"); // start of the "Report Error" text, empty for none
        QTest::newRow("report shown") << true << true << "";
        QTest::newRow("report file missing") << false << true << "File not found";
    }
    // Runs loadReport with a recording loader in place of the engine. The loader's arguments must
    // be exactly what the form was given, plus the full report path and the form's own viewer.
    void loadReport()
    {
        QFETCH(bool, reportPresent);
        QFETCH(bool, engine);
        QFETCH(QString, failure);
        if (reportPresent) {
            QVERIFY(QDir(env->programDir()).mkpath(QStringLiteral("reports")));
            // An empty file is enough: the form needs it to exist, and the recording loader never
            // reads it. The file object closes it at the end of this block.
            QFile f(reportFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QString gotPath, gotSql;
        QVariantList gotValues;
        QWidget *gotViewer = nullptr;
        if (engine)
            frmOrderPrinting::setReportLoader(
                [&](QWidget *viewer, const QString &path, const QString &sql, const QVariantList &values) {
                    gotViewer = viewer;
                    gotPath = path;
                    gotSql = sql;
                    gotValues = values;
                });
        frmOrderPrinting w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Order Printing"));
        // The caption names the working branch even for a statement over every branch.
        env->setSetting(QStringLiteral("Send For This Branch Only"), QStringLiteral("0"));
        const ReportQuery q = frmMain::pendingOrdersStatement();
        w.loadReport(q.sql, q.values);
        // A child widget counts as visible only when its window is shown. Without this call the
        // viewer would look hidden in both rows, and the check in the failure branch would prove
        // nothing.
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("PRINT CURRENT ORDER(S)- Cairo Road-<user : clerk1>"));
        QCOMPARE(w.viewer()->objectName(), QStringLiteral("CRViewer"));
        if (failure.isEmpty()) {
            QCOMPARE(boxes->boxes.size(), 0);
            QCOMPARE(gotPath, reportFile());
            QCOMPARE(gotSql, q.sql);
            QCOMPARE(gotValues, q.values);
            QCOMPARE(gotViewer, w.viewer());
            QVERIFY(w.viewer()->isVisible());
        } else {
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Report Error")});
            QCOMPARE(boxes->lastStyle(), 48);
            QVERIFY2(boxes->lastText().startsWith(failure), qPrintable(boxes->lastText()));
            // The path is still empty because the loader was not called: the missing file is
            // noticed before the engine is reached.
            QVERIFY(gotPath.isEmpty());
            QVERIFY(!w.viewer()->isVisible());
        }
    }

    // No loader is set here, and cleanup cleared any earlier one, so the installed report runs
    // through the real engine and the test reads back the data behind the laid-out pages.
    void engineShowsThePendingOrders()
    {
        QVERIFY(env->installReports());
        env->setSetting(QStringLiteral("Send For This Branch Only"), QStringLiteral("1"));
        frmOrderPrinting w;
        w.resize(900, 640);
        const ReportQuery q = frmMain::pendingOrdersStatement();
        w.loadReport(q.sql, q.values);
        w.show();
        // Checked before the viewer is searched for, so that a failed load shows up as an
        // unexpected box and not merely as a missing child.
        QCOMPARE(boxes->boxes.size(), 0);
        auto *viewer = w.viewer()->findChild<ReportViewer *>();
        QVERIFY(viewer);
        QVERIFY(viewer->pageCount() >= 1);
        // The working branch's orders: the sort code reached the report bound.
        const ReportData &shown = viewer->layout()->data();
        QStringList ids;
        for (const auto &row : shown.rows)
            ids << row[shown.fieldIndex(QStringLiteral("OrderID"))].toString();
        QCOMPARE(ids, (QStringList{"C-0", "C-1", "C-2", "C-3"}));
        QVERIFY(viewer->displayOption(ReportViewer::ExportButton));
        QVERIFY(!viewer->displayOption(ReportViewer::GroupTree));
    }

    // The file has to exist, or the form would stop at "File not found" before calling the loader.
    // The VbError thrown there must end inside loadReport as a box with its description alone,
    // without the number. The statement text is never run.
    void engineFailureIsReported()
    {
        QVERIFY(QDir(env->programDir()).mkpath(QStringLiteral("reports")));
        QFile f(reportFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        frmOrderPrinting::setReportLoader([](QWidget *, const QString &, const QString &, const QVariantList &) {
            throw VbError(20515, QStringLiteral("Error in formula"));
        });
        frmOrderPrinting w;
        w.loadReport(QStringLiteral("SELECT nothing"), {});
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Report Error")});
        QCOMPARE(boxes->lastText(), QStringLiteral("Error in formula"));
    }

    void viewerFollowsTheWindowUntilItIsTooSmall()
    {
        frmOrderPrinting w;
        w.resize(600, 400);
        w.show();
        // Left 120, top 250, width less 350 and height less 900 twips, at 15 twips a pixel.
        QCOMPARE(w.viewer()->geometry(), QRect(120 / 15, 250 / 15, (600 * 15 - 350) / 15, (400 * 15 - 900) / 15));
        const QRect kept = w.viewer()->geometry();
        // 50 pixels are 750 twips, under the 800 limit, and the 55 pixels of the next step are 825
        // twips, under 900. In both cases the viewer must keep its last geometry rather than take
        // a tiny or negative size.
        w.resize(50, 400); // below 800 twips wide
        QCOMPARE(w.viewer()->geometry(), kept);
        w.resize(600, 55); // below 900 twips high
        QCOMPARE(w.viewer()->geometry(), kept);
    }

    // A long printout shows pages done of the total while it prints, stops at
    // Cancel or Escape leaving no file, and ends with one box.
    void printShowsProgressAndStops_data()
    {
        QTest::addColumn<QString>("stop"); // how the user stops it; empty: not at all
        QTest::newRow("printed whole") << QString();
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    void printShowsProgressAndStops()
    {
        QFETCH(QString, stop);
        QVERIFY(env->installReports());
        // Pages of orders, of a branch of their own.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('30001', 'Long Row')")));
        // Runs on every way out, a failed check included. Each data row inserts the same branch
        // and order ids again, and the other tests expect only the six seeded orders and sort code
        // 10001.
        const auto tidy = qScopeGuard([this] {
            env->exec(QStringLiteral("DELETE FROM cachedorders WHERE SortCode = '30001'"));
            env->exec(QStringLiteral("DELETE FROM branches WHERE SortCode = '30001'"));
            env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        });
        // MariaDB's sequence table seq_1_to_400 yields one order per number. Number 1 becomes
        // M-0001 with cheques 000100 to 000149, and number 400 becomes M-0400 with 040000 to
        // 040049.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
            "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
            "AlternateClientNo) SELECT '7', '30001', 'supervisor', CONCAT('M-', LPAD(seq, 4, '0')), 'Current', 'ZMW', "
            "'2024-01-05', '1', '50', 'Medium', LPAD(seq * 100, 6, '0'), LPAD(seq * 100 + 49, 6, '0'), "
            "'Mwansa Trading', '12345', 'ALT-1' FROM seq_1_to_400")));
        env->setSetting(QStringLiteral("Send For This Branch Only"), QStringLiteral("1"));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("30001"));
        frmOrderPrinting w;
        const ReportQuery q = frmMain::pendingOrdersStatement();
        w.loadReport(q.sql, q.values);
        w.show();
        auto *viewer = w.viewer()->findChild<ReportViewer *>();
        QVERIFY(viewer);
        const QString path = env->workDir() + QStringLiteral("/orders-%1.pdf").arg(stop);
        // A file left by an earlier run would make the later check that nothing was written fail
        // for the wrong reason.
        QFile::remove(path);
        // Takes the place of the print dialog: it points the printer at a PDF file and returns
        // true, as if the user had accepted.
        ReportViewer::setPrintDialogRunner([&path](QPrinter &printer, int, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });

        // Seen at the printing's first turn of the event loop; the bar's last
        // value tells how far it went.
        QString label;
        int maximum = -1, value = -1, last = -1;
        bool seen = false;
        // Must be armed before the print action is triggered, because the printing is over when
        // trigger returns. The timer fires when the printing lets the event loop run; if no
        // progress dialog exists by then, seen stays false and the test fails.
        QTimer::singleShot(0, viewer, [&] {
            auto *dialog = viewer->findChild<QProgressDialog *>(QStringLiteral("dlgPrintProgress"));
            if (!dialog)
                return;
            seen = true;
            label = dialog->labelText();
            maximum = dialog->maximum();
            value = dialog->value();
            // Connected before the stop is sent, so that any page counted after Cancel or Escape
            // would still reach last and be caught.
            if (auto *bar = dialog->findChild<QProgressBar *>())
                connect(bar, &QProgressBar::valueChanged, [&last](int v) { last = v; });
            if (stop == QLatin1String("cancel"))
                dialog->findChild<QPushButton *>()->click();
            else if (stop == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        viewer->findChild<QAction *>(QStringLiteral("actPrint"))->trigger();
        const int pages = viewer->pageCount();
        // The stop comes at the first turn of the event loop, so there must be pages left for it
        // to prevent.
        QVERIFY(pages > 2);
        QVERIFY(seen);
        QCOMPARE(maximum, pages);
        QVERIFY(value >= 0 && value < pages);
        QVERIFY2(label.endsWith(QStringLiteral(" of %1 pages.").arg(pages)), qPrintable(label));
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
        if (stop.isEmpty()) {
            QCOMPARE(last, pages);
            QCOMPARE(boxes->lastText(), QStringLiteral("The report was printed to the file %1.").arg(path));
            // Finding the first and the last order in the PDF text shows that both ends of the run
            // were printed, not just that the bar reached its maximum.
            const QString text = pdfText(path);
            QVERIFY2(text.contains(QLatin1String("M-0001")) && text.contains(QLatin1String("M-0400")),
                     qPrintable(text.left(2000)));
        } else {
            QVERIFY2(last < pages, qPrintable(QString::number(last))); // no page after the stop
            QCOMPARE(boxes->lastText(), QStringLiteral("The printing was stopped. Nothing was written to %1.").arg(path));
            QVERIFY(!QFile::exists(path));
        }
        QVERIFY(viewer->layout()); // the report still shows
    }
};

QTEST_MAIN(tst_orderprinting)
#include "tst_orderprinting.moc"
