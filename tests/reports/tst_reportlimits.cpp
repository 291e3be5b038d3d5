// What a report may not do to the others: lock rows that order entry writes
// (a locking query is refused before it is sent, and the report session waits
// little for a lock).
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"
#include "reports/DataGrid.h"
#include "reports/ReportEngine.h"
#include "reports/ReportQueryCheck.h"
#include "reports/ReportViewer.h"
#include "reports/ReportWindow.h"
#include "reports/frmReportsViewer.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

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

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("reportlimits"));
        REQUIRE_ENV(*env);
        QVERIFY(env->installReports());
        QVERIFY(env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES ('10001', 0)")));
        writeProgramReport(QStringLiteral("Plain"), "[Report]\nTitle = Plain\n");
        GenModule::branchName = QStringLiteral("North");
        GenModule::currentUser = QStringLiteral("clerk");
    }
    void init()
    {
        boxes = std::make_unique<Platform::RecordingDialogService>();
    }
    void cleanup()
    {
        LoginFixture::disposeWindows();
        boxes.reset();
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
};

QTEST_MAIN(tst_reportlimits)
#include "tst_reportlimits.moc"
