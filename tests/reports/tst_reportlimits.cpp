// What a report may not do to the others: lock rows that order entry writes
// (a locking query is refused before it is sent, and the report session waits
// little for a lock), and take in more than the workstation can hold (the read
// stops at its row and byte limits and the user is told, with nothing of the
// part read shown as if it were the whole report).
#include "LoginFixture.h"
#include "PdfText.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"
#include "reports/DataGrid.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportQueryCheck.h"
#include "reports/ReportViewer.h"
#include "reports/ReportWindow.h"
#include "reports/frmReportsViewer.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

constexpr int kManyRows = 5000; // rows of many_rows
constexpr int kWideRows = 300;  // rows of wide_rows, each with a note of kNoteBytes
constexpr int kNoteBytes = 10000;

// A second workstation's connection, on the test's database.
class OtherSession {
public:
    explicit OtherSession(const TestEnv &env)
        : name_(QStringLiteral("other-%1").arg(++count_))
    {
        db_ = QSqlDatabase::cloneDatabase(env.admin(), name_);
        db_.setDatabaseName(env.dbName());
        db_.open();
    }
    ~OtherSession()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString &sql, QSqlError *error = nullptr)
    {
        QSqlQuery q(db_);
        const bool ok = q.exec(sql);
        if (error)
            *error = q.lastError();
        return ok;
    }

private:
    static inline int count_ = 0;
    QString name_;
    QSqlDatabase db_;
};

} // namespace

class tst_reportlimits : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Platform::RecordingDialogService> boxes;
    QTemporaryDir dir;

    // A report of the program's reports folder, for the shared viewer.
    void writeProgramReport(const QString &name, const QByteArray &text)
    {
        QFile f(env->programDir() + QStringLiteral("/reports/") + name + QStringLiteral(".rpt"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(f.fileName()));
        f.write(text);
    }

    QString writeReport(const QString &name, const QString &query)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(QStringLiteral("[Report]\nTitle = %1\n[Query]\n%2\n").arg(name, query).toUtf8());
        return path;
    }

    quint64 defaultRows = 0, defaultBytes = 0;

    void restoreLimits()
    {
        ReportLimits::setMaxRows(defaultRows);
        ReportLimits::setMaxBytes(defaultBytes);
    }

private slots:
    void initTestCase()
    {
        defaultRows = ReportLimits::maxRows();
        defaultBytes = ReportLimits::maxBytes();
        env = std::make_unique<TestEnv>(QStringLiteral("reportlimits"));
        REQUIRE_ENV(*env);
        QVERIFY(env->installReports());
        QVERIFY(env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES ('10001', 0)")));
        QVERIFY(env->exec(QStringLiteral("CREATE TABLE many_rows (id INT PRIMARY KEY, label VARCHAR(20))")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO many_rows SELECT seq, CONCAT('row ', seq) FROM seq_1_to_%1")
                              .arg(kManyRows)));
        QVERIFY(env->exec(QStringLiteral("CREATE TABLE wide_rows (id INT PRIMARY KEY, note TEXT)")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO wide_rows SELECT seq, REPEAT(CHAR(65 + seq MOD 26), %1) "
                                         "FROM seq_1_to_%2")
                              .arg(kNoteBytes)
                              .arg(kWideRows)));
        // Tables made after the rights were set up are read only once granted.
        QVERIFY(env->exec(QStringLiteral("GRANT SELECT ON many_rows TO '%1/cap:read'").arg(env->dbName())));
        QVERIFY(env->exec(QStringLiteral("GRANT SELECT ON wide_rows TO '%1/cap:read'").arg(env->dbName())));
        writeProgramReport(QStringLiteral("Plain"), "[Report]\nTitle = Plain\n");
        GenModule::branchName = QStringLiteral("North");
        TestEnv::signIn(QStringLiteral("clerk"));
    }
    void init()
    {
        restoreLimits();
        boxes = std::make_unique<Platform::RecordingDialogService>();
    }
    void cleanup()
    {
        LoginFixture::disposeWindows();
        boxes.reset();
        restoreLimits();
    }
    void cleanupTestCase() { env.reset(); }

    // A report asking for a share lock on the numbering row is refused with its
    // reason, and while its window is open another workstation locks that row
    // for an order at once. Had the query been sent, its read would hold the
    // lock past the first page (a row far behind it takes 5 s), and the other
    // workstation would fail with a lock wait time-out.
    void lockingReportRefusedAndLocksNothing_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariantList>("values");
        const QString read = QStringLiteral(
            "SELECT n.SortCode, s.seq FROM numberingscopes AS n JOIN seq_1_to_30000 AS s "
            "WHERE n.SortCode = %1 AND (s.seq <> 20000 OR SLEEP(5) = 0) ");
        QTest::newRow("shared viewer, values bound")
            << "viewer" << read.arg(QStringLiteral("?")) + QStringLiteral("LOCK IN SHARE MODE")
            << QVariantList{QStringLiteral("10001")};
        QTest::newRow("shared viewer, read as text, lower case")
            << "viewer" << read.arg(QStringLiteral("'10001'")) + QStringLiteral("lock in share mode") << QVariantList();
        QTest::newRow("custom report window, comments between the words")
            << "custom" << read.arg(QStringLiteral("'10001'")) + QStringLiteral("LOCK/* keep */IN -- it\nSHARE MODE")
            << QVariantList();
    }
    void lockingReportRefusedAndLocksNothing()
    {
        QFETCH(QString, via);
        QFETCH(QString, query);
        QFETCH(QVariantList, values);
        const QString refusal = ReportQueryCheck::refusal(ReportQueryCheck::Verdict::TakesLocks);
        std::unique_ptr<ReportWindow> custom;
        frmReportsViewer *viewer = nullptr;
        if (via == QLatin1String("viewer")) {
            viewer = frmReportsViewer::shared();
            try {
                viewer->load_Reports(QStringLiteral("Plain"), query, values);
                QFAIL("the locking query must be refused");
            } catch (const VbError &e) {
                QCOMPARE(e.description, refusal);
            }
            QVERIFY(viewer->isVisible());
            QVERIFY(!viewer->viewer()->layout());
        } else {
            boxes->fileAnswers = {writeReport(QStringLiteral("Scopes.rpt"), query)};
            custom.reset(ReportWindows::make(QStringLiteral("frmRptCustomReport")));
            QCOMPARE(boxes->boxes.size(), 1);
            QCOMPARE(boxes->lastText(), refusal);
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Custom report error"));
            QCOMPARE(boxes->lastStyle(), int(Platform::vbExclamation));
            QCOMPARE(custom->grid()->rowCount(), 0);
        }

        OtherSession other(*env);
        QVERIFY(other.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        QVERIFY(other.exec(QStringLiteral("START TRANSACTION")));
        QElapsedTimer t;
        t.start();
        QSqlError error;
        const bool locked =
            other.exec(QStringLiteral("SELECT SortCode FROM numberingscopes WHERE SortCode = '10001' FOR UPDATE"), &error);
        const qint64 waited = t.elapsed();
        other.exec(QStringLiteral("ROLLBACK"));
        QVERIFY2(locked, qPrintable(error.text()));
        QVERIFY2(waited < 900, qPrintable(QString::number(waited)));
    }

    // Past the check, a report's session still gives up on a row lock within
    // about a second rather than the server's 50: a report never stands long
    // behind an order being saved.
    void reportSessionWaitsLittleForLocks()
    {
        OtherSession writer(*env);
        QVERIFY(writer.exec(QStringLiteral("START TRANSACTION")));
        QVERIFY(writer.exec(QStringLiteral("SELECT SortCode FROM numberingscopes WHERE SortCode = '10001' FOR UPDATE")));
        GenConnectionClass report(GenConnectionClass::Access::Report);
        QVERIFY(report.isOpen());
        QElapsedTimer t;
        t.start();
        QVERIFY(!report.GetRecordSet(
            QStringLiteral("SELECT SortCode FROM numberingscopes WHERE SortCode = '10001' LOCK IN SHARE MODE")));
        const qint64 waited = t.elapsed();
        writer.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(report.lastNativeCode(), QStringLiteral("1205"));
        QVERIFY2(waited < 3000, qPrintable(QString::number(waited)));
    }

    // The reader stops where the rows arrive, one row past a limit: what it
    // holds stays within the limit, and it says how many rows it read. A report
    // just at the limit is read whole.
    void readerStopsAtItsLimits_data()
    {
        QTest::addColumn<QString>("query"); // "?" takes the value 0 when bound
        QTest::addColumn<bool>("bound");
        QTest::addColumn<quint64>("maxRows");
        QTest::addColumn<quint64>("maxBytes");
        QTest::addColumn<int>("rowsRead"); // when stopped; 0: read whole
        const QString many = QStringLiteral("SELECT id, label FROM many_rows WHERE id > %1 ORDER BY id");
        const QString wide = QStringLiteral("SELECT id, note FROM wide_rows WHERE id > %1 ORDER BY id");
        // Each wide row brings 10,001 to 10,003 bytes: the tenth passes 100,000.
        for (bool bound : {false, true}) {
            const QString mark = bound ? QStringLiteral("?") : QStringLiteral("0");
            const char *how = bound ? "values bound" : "read as text";
            QTest::addRow("row limit, %s", how) << many.arg(mark) << bound << quint64(100) << quint64(1048576) << 101;
            QTest::addRow("byte limit, %s", how) << wide.arg(mark) << bound << quint64(1000) << quint64(100000) << 10;
            QTest::addRow("just at the row limit, %s", how)
                << many.arg(mark) << bound << quint64(kManyRows) << quint64(1048576) << 0;
        }
    }
    void readerStopsAtItsLimits()
    {
        QFETCH(QString, query);
        QFETCH(bool, bound);
        QFETCH(quint64, maxRows);
        QFETCH(quint64, maxBytes);
        QFETCH(int, rowsRead);
        ReportLimits::setMaxRows(maxRows);
        ReportLimits::setMaxBytes(maxBytes);
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("limits.rpt"), query));
        if (bound)
            report->setQueryText(query, {0});
        const auto data = report->stream();
        data->pullAll();
        QVERIFY(data->complete());
        if (rowsRead == 0) {
            QVERIFY2(data->failure().isEmpty(), qPrintable(data->failure()));
            QCOMPARE(int(data->rows.size()), kManyRows);
            return;
        }
        QVERIFY(data->tooLarge());
        QCOMPARE(data->failure(), ReportLimits::tooLargeText(quint64(rowsRead)));
        QVERIFY2(data->rows.size() < size_t(rowsRead), qPrintable(QString::number(data->rows.size())));
        // runQuery tells the caller so.
        try {
            report->runQuery();
            QFAIL("a report past its limit must not be read whole");
        } catch (const VbError &e) {
            QCOMPARE(e.number, int(ReportErrors::TooLarge));
            QCOMPARE(e.description, ReportLimits::tooLargeText(quint64(rowsRead)));
        }
    }

    // The shared viewer over a report past a limit: an information box says so,
    // and the viewer is left empty rather than showing the rows read.
    void viewerShowsNothingOfAStoppedReport_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<quint64>("maxRows");
        QTest::addColumn<quint64>("maxBytes");
        QTest::addColumn<int>("rowsRead");
        QTest::newRow("rows, values bound") << "SELECT id, label FROM many_rows WHERE id > ? ORDER BY id"
                                            << QVariantList{0} << quint64(100) << quint64(1048576) << 101;
        QTest::newRow("bytes, read as text") << "SELECT id, note FROM wide_rows ORDER BY id" << QVariantList()
                                             << quint64(1000) << quint64(100000) << 10;
    }
    void viewerShowsNothingOfAStoppedReport()
    {
        QFETCH(QString, query);
        QFETCH(QVariantList, values);
        QFETCH(quint64, maxRows);
        QFETCH(quint64, maxBytes);
        QFETCH(int, rowsRead);
        ReportLimits::setMaxRows(maxRows);
        ReportLimits::setMaxBytes(maxBytes);
        frmReportsViewer *w = frmReportsViewer::shared();
        try {
            w->load_Reports(QStringLiteral("Plain"), query, values);
        } catch (const VbError &e) {
            QFAIL(qPrintable(e.description));
        }
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastText(), ReportLimits::tooLargeText(quint64(rowsRead)));
        QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
        QVERIFY(boxes->lastText().contains(QLatin1String("too large")));
        QVERIFY(!w->viewer()->layout());
        QCOMPARE(w->viewer()->pageCount(), 0);
        QVERIFY(w->isVisible());

        // The same report within the limits shows.
        restoreLimits();
        w->load_Reports(QStringLiteral("Plain"), query, values);
        QVERIFY(w->viewer()->layout());
        w->viewer()->lastPage();
        QTRY_VERIFY_WITH_TIMEOUT(w->viewer()->layout()->isComplete(), 30000);
        QCOMPARE(w->viewer()->layout()->rowCount(), query.contains(QLatin1String("wide")) ? kWideRows : kManyRows);
        QCOMPARE(w->viewer()->currentPage(), w->viewer()->pageCount() - 1);
        QCOMPARE(boxes->boxes.size(), 1);
    }

    // A report stopped while its PDF is being written leaves no file: its pages
    // would end where the read stopped, with totals as if that were all.
    void pdfOfAStoppedReportNotWritten()
    {
        ReportLimits::setMaxRows(3000);
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("many.rpt"),
                                                 QStringLiteral("SELECT id, label FROM many_rows ORDER BY id")));
        ReportViewer viewer;
        viewer.setReportSource(report);
        viewer.viewReport();
        const QString pdf = dir.filePath(QStringLiteral("many.pdf"));
        QVERIFY(!viewer.exportPdf(pdf));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!viewer.layout());
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastText(), ReportLimits::tooLargeText(3001));
        QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
    }

    // A report window reads its grid and its report apart; both past the limit
    // tell the user once, and neither keeps rows.
    void windowTellsOnceAndShowsNothing_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fill"); // 300 rows
        QTest::newRow("grid and report read apart")
            << "frmAllOrders" << "orders"
            << "INSERT INTO orders (OrderTrace, SortCode, OrderID, AccountType, OrderDate, ClientNo) "
               "SELECT seq, '10001', CONCAT('EB-', seq), 'Current', '2026-03-01', '0000000001' FROM seq_1_to_300";
        QTest::newRow("grid and report share their read")
            << "frmAuditReport" << "users_logs"
            << "INSERT INTO users_logs (UserName, log_action, log_details) SELECT 'clerk', 'Login', seq "
               "FROM seq_1_to_300";
        QTest::newRow("grid from the report's own query")
            << "frmRptAccountTypes" << "accounttypes"
            << "INSERT INTO accounttypes (AccountType, AccountTypeAlias, IsEnabled, DateCreated) "
               "SELECT CONCAT('Type ', seq), 'T', 1, '2026-01-05' FROM seq_1_to_300";
    }
    void windowTellsOnceAndShowsNothing()
    {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QString, fill);
        env->truncate({table});
        const auto emptied = qScopeGuard([&] { env->truncate({table}); });
        QVERIFY(env->exec(fill));
        ReportLimits::setMaxRows(100);
        std::unique_ptr<ReportWindow> w(ReportWindows::make(window));
        // Rows still on their way are told of on the next turns of the event loop.
        QTRY_VERIFY(!w->viewer()->layout() && w->grid()->rowCount() == 0);
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastText(), ReportLimits::tooLargeText(101));
        QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
        QCOMPARE(w->grid()->gridModel()->columnCount(), 0);
    }

    // A long text is cut to what a page or the grid can show before it is laid
    // out, which costs memory by its length (four texts of 15 MB took 1.5 GB):
    // the grid ends it in an ellipsis, the page shows its start as before, and
    // finding a row still looks at the whole text.
    void longTextsCutToWhatCanShow()
    {
        QVERIFY(env->exec(QStringLiteral("UPDATE wide_rows SET note = CONCAT(REPEAT('a', 5000), 'needle') "
                                         "WHERE id = 1")));
        const auto restore = qScopeGuard([this] {
            env->exec(QStringLiteral("UPDATE wide_rows SET note = REPEAT('B', %1) WHERE id = 1").arg(kNoteBytes));
        });
        boxes->fileAnswers = {writeReport(QStringLiteral("Long.rpt"),
                                          QStringLiteral("SELECT id, note FROM wide_rows WHERE id = 1"))};
        std::unique_ptr<ReportWindow> w(ReportWindows::make(QStringLiteral("frmRptCustomReport")));
        QCOMPARE(boxes->titles(), QStringList());
        const QString shown = w->grid()->text(0, QStringLiteral("note"));
        QCOMPARE(shown, QString(kShownChars, QLatin1Char('a')) + QChar(0x2026));
        const ReportLayout *pages = w->viewer()->layout();
        QVERIFY(pages);
        QCOMPARE(pages->cellText(0, 1).size(), 5006);
        QCOMPARE(pages->findRow(QStringLiteral("needle"), 0), 0);
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        QVERIFY(w->viewer()->exportPdf(pdf));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("aaaaaaaaaa") + QChar(0x2026)));
    }
};

QTEST_MAIN(tst_reportlimits)
#include "tst_reportlimits.moc"
