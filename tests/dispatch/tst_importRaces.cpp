// Imports beside other workstations on one server. A file whose transaction the
// server ends (a deadlock, a lock wait time-out) is rolled back whole and
// imported again from its start; when every attempt is lost nothing of it stays
// and the user is told in plain words; no statement of the file runs after the
// server ended its transaction. Two workstations that take the same file store it
// once, and an import waits for the numbering lock that order entry holds.
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "dispatch/ImportFiles.h"
#include "dispatch/ImportWithSeries.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/WatchedFolder.h"
#include "dispatch/frmReceiveTextOrders.h"
#include "orders/OrderStore.h"
#include "platform/Cp1252.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <deque>
#include <limits>

namespace {

enum class Kind { WithSeries, WithoutSeries, Watched };

QString clientNo(int client) { return QStringLiteral("%1").arg(client, 10, 10, QLatin1Char('0')); }

// Each client's line; with series, client n orders n001 to n100.
QString orderLine(Kind kind, int client, const QString &branch = QStringLiteral("10001"))
{
    if (kind == Kind::WithSeries)
        return QStringLiteral("|%5|%1|CLIENT %2|CA|KWACHA|Medium|2|50|%3|%4|2024-03-05|ALT%2|")
            .arg(clientNo(client))
            .arg(client)
            .arg(client * 1000 + 1, 6, 10, QLatin1Char('0'))
            .arg(client * 1000 + 100, 6, 10, QLatin1Char('0'))
            .arg(branch);
    return QStringLiteral("|%3|%1|CLIENT %2|CURRENT|KWACHA|2|50|2024-03-05|ALT%2|")
        .arg(clientNo(client))
        .arg(client)
        .arg(branch);
}

const char kHoldClient2[] =
    "SELECT ClientNo FROM clientdetails WHERE SortCode = '10001' AND ClientNo = '0000000002' FOR UPDATE";
// A session found running this while another holds the branch's row waits for it.
const char kAtTheLock[] = "INFO LIKE 'INSERT INTO numberingscopes %'";
const char kTakeNumberingLock[] =
    "INSERT INTO numberingscopes (SortCode, Writes) VALUES ('10001', 1) ON DUPLICATE KEY UPDATE Writes = Writes + 1";

// Another workstation's session: its statements run one after the other on a
// connection and a thread of its own, so that one may wait for a lock while the
// test goes on. Its locks go with it.
class OtherSession {
public:
    OtherSession(const QString &adminConnection, const QString &database)
    {
        thread_.reset(QThread::create([this, adminConnection, database] { work(adminConnection, database); }));
        thread_->start();
    }
    ~OtherSession()
    {
        {
            QMutexLocker lock(&mutex_);
            stop_ = true;
            changed_.wakeAll();
        }
        thread_->wait();
    }
    // Runs after the statements sent before it; returns at once.
    void send(const QString &sql)
    {
        QMutexLocker lock(&mutex_);
        queue_.push_back(sql);
        changed_.wakeAll();
    }
    bool run(const QString &sql)
    {
        send(sql);
        return finished();
    }
    // Waits until every statement sent has run; false when one failed.
    bool finished()
    {
        QMutexLocker lock(&mutex_);
        QDeadlineTimer deadline(60000);
        while (!queue_.empty() || busy_)
            if (!changed_.wait(&mutex_, deadline))
                return false;
        return !failed_;
    }

private:
    void work(const QString &adminConnection, const QString &database)
    {
        const QString name = adminConnection + QStringLiteral("-other");
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(adminConnection, name);
            db.setDatabaseName(database);
            const bool open = db.open();
            QMutexLocker lock(&mutex_);
            for (;;) {
                while (queue_.empty() && !stop_)
                    changed_.wait(&mutex_);
                if (queue_.empty())
                    break;
                const QString sql = queue_.front();
                queue_.pop_front();
                busy_ = true;
                lock.unlock();
                QSqlQuery q(db);
                const bool ok = open && q.exec(sql);
                if (!ok)
                    qWarning() << "other session:" << q.lastError().text() << sql;
                lock.relock();
                busy_ = false;
                failed_ = failed_ || !ok;
                changed_.wakeAll();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::unique_ptr<QThread> thread_;
    QMutex mutex_;
    QWaitCondition changed_;
    std::deque<QString> queue_;
    bool busy_ = false, failed_ = false, stop_ = false;
};

void setLineObserver(const std::function<void(int, GenConnectionClass &)> &observer)
{
    ImportWithSeries::setLineObserver(observer);
    ImportWithoutSeries::setLineObserver(observer);
}

// The other workstation of sameFileOnTwoWorkstationsIsStoredOnce: imports the
// file and writes the boxes it showed, one a line.
int importAsAnotherWorkstation(const QString &path)
{
    Platform::RecordingDialogService boxes;
    GenModule::bankInitials = QStringLiteral("XB");
    TestEnv::signIn(QStringLiteral("clerk2"));
    GenConnectionClass c;
    ImportWithSeries::importFile(c, path, QStringLiteral("|"), ImportWithSeries::Watcher());
    for (const auto &box : std::as_const(boxes.boxes))
        std::printf("%s\n", qPrintable(box.title + QLatin1Char('\t') + QString(box.text).replace('\n', ' ')));
    return 0;
}

} // namespace

class tst_importRaces : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    // One line for each client, and a last line without its last delimiter when asked.
    QString writeFile(Kind kind, int clients, bool badLast = false, const QString &branch = QStringLiteral("10001"))
    {
        const QString folder =
            kind == Kind::Watched ? ImportWithoutSeries::watchedFolderPath() : env->workDir() + QStringLiteral("/hand");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/day.txt");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        for (int client = 1; client <= clients; ++client)
            f.write(Platform::encodeCp1252(orderLine(kind, client, branch) + QStringLiteral("\r\n")));
        if (badLast)
            f.write(Platform::encodeCp1252(orderLine(kind, clients + 1).chopped(1) + QStringLiteral("\r\n")));
        return path;
    }

    // The import as a user starts it: the window, the window without series, or
    // the watched folder's job (which sees the file, then imports it on its thread).
    void import(Kind kind, const QString &path)
    {
        if (kind == Kind::WithSeries) {
            frmReceiveTextOrders w;
            w.show();
            w.findChild<QLineEdit *>("txtTextFile")->setText(path);
            w.findChild<QLineEdit *>("txtDelimiter")->setText("|");
            w.cmdNext_Click();
        } else if (kind == Kind::WithoutSeries) {
            GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        } else {
            for (int run = 0; run < 2; ++run) {
                WatchedFolder::tick();
                QVERIFY(QTest::qWaitFor([] { return !WatchedFolder::importing(); }, 120000));
            }
        }
    }

    // Client number and count of the pending orders, by client.
    QStringList ordersByClient() const
    {
        QStringList rows;
        QSqlQuery q(env->admin());
        q.exec(QStringLiteral("SELECT ClientNo, COUNT(*) FROM cachedorders GROUP BY ClientNo ORDER BY ClientNo"));
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        return rows;
    }
    // Every write of a client row or a pending order, up to the given one: the
    // client number, and whether it ran inside a transaction.
    QStringList written(int upTo = std::numeric_limits<int>::max()) const
    {
        QStringList rows;
        QSqlQuery q(env->admin());
        q.prepare(QStringLiteral("SELECT ClientNo, InTransaction FROM writelog WHERE Seq <= ? ORDER BY Seq"));
        q.addBindValue(upTo);
        q.exec();
        while (q.next())
            rows << q.value(0).toString() + (q.value(1).toInt() ? QString() : QStringLiteral(" on its own"));
        return rows;
    }
    // Sessions on the test's database waiting for a numbering lock that another holds.
    int sessionsAtTheLock() const
    {
        return env->count(QStringLiteral("information_schema.PROCESSLIST"),
                          QStringLiteral("DB = DATABASE() AND ") + QLatin1String(kAtTheLock));
    }
    int lastWrite() const { return env->scalar(QStringLiteral("SELECT IFNULL(MAX(Seq), 0) FROM writelog")).toInt(); }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("importraces"));
        REQUIRE_ENV(*env);
        // A log the server keeps whatever is rolled back.
        QVERIFY(env->exec("CREATE TABLE writelog (Seq INT AUTO_INCREMENT PRIMARY KEY, Session BIGINT, ClientNo "
                          "VARCHAR(30), InTransaction INT) ENGINE=MyISAM"));
        for (const char *write : {"AFTER INSERT ON cachedorders", "AFTER INSERT ON clientdetails",
                                  "AFTER UPDATE ON clientdetails"})
            QVERIFY(env->exec(QStringLiteral("CREATE TRIGGER log_%1 %2 FOR EACH ROW INSERT INTO writelog (Session, "
                                             "ClientNo, InTransaction) VALUES (CONNECTION_ID(), NEW.ClientNo, "
                                             "@@in_transaction)")
                                  .arg(QString::fromLatin1(write).split(' ').mid(1).join('_'), write)));
        // What makes the other workstation the heavier side of a deadlock, the one the server keeps.
        QVERIFY(env->exec("CREATE TABLE ballast (n INT PRIMARY KEY) ENGINE=InnoDB"));
    }
    void init()
    {
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("orders"), QStringLiteral("cachedorders"),
                       QStringLiteral("orders_auto"), QStringLiteral("importedfiles")});
        for (int client = 1; client <= 4; ++client)
            QVERIFY(env->exec("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                              "(?, ?, '10001', '0')",
                              {clientNo(client), QStringLiteral("CLIENT %1").arg(client)}));
        QVERIFY(env->exec("DELETE FROM writelog"));
        QDir(ImportWithoutSeries::watchedFolderPath()).removeRecursively();
        QDir(env->workDir() + QStringLiteral("/hand")).removeRecursively();
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::bankInitials = QStringLiteral("XB");
        GenModule::SeriesType = QStringLiteral("Running");
        TestEnv::signIn(QStringLiteral("clerk1"));
        env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("1"));
        WatchedFolder::reset();
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        WatchedFolder::waitForImport();
        setLineObserver({});
        ImportFiles::setAttemptObserver({});
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // Another workstation holds client 2's row. Lock wait: the import's session
    // gives up after a second, and the row is free from the second attempt's
    // first line on. Deadlock: after the first line the other also asks for the
    // numbering lock the import holds, and the server ends the import's
    // transaction, the lighter one. The file's last line is bad: what the import
    // says of it, and the rest it writes, come once, from the attempt that stored.
    void lostTransactionImportsTheFileAgainWhole_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("deadlock");
        QTest::newRow("with series, lock wait") << Kind::WithSeries << false;
        QTest::newRow("with series, deadlock") << Kind::WithSeries << true;
        QTest::newRow("without series, lock wait") << Kind::WithoutSeries << false;
        QTest::newRow("without series, deadlock") << Kind::WithoutSeries << true;
    }
    void lostTransactionImportsTheFileAgainWhole()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, deadlock);
        const QString path = writeFile(kind, 4, true);
        OtherSession other(env->admin().connectionName(), env->dbName());
        if (deadlock) {
            QVERIFY(other.run("CREATE TEMPORARY TABLE heavy (n INT) ENGINE=MEMORY"));
            QVERIFY(other.run("START TRANSACTION"));
            QVERIFY(other.run("INSERT INTO heavy VALUES (1)"));
            QVERIFY(other.run("INSERT INTO ballast (n) SELECT seq FROM seq_1_to_300"));
        } else {
            QVERIFY(other.run("START TRANSACTION"));
        }
        QVERIFY(other.run(kHoldClient2));

        int attempts = 0, beforeSecond = -1;
        ImportFiles::setAttemptObserver([&](int attempt, GenConnectionClass &c) {
            attempts = attempt;
            if (attempt == 2)
                beforeSecond = lastWrite();
            if (!deadlock)
                QVERIFY(c.GetRecordSet(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        });
        setLineObserver([&](int line, GenConnectionClass &) {
            if (line != 1)
                return;
            if (deadlock && attempts == 1) {
                other.send(kTakeNumberingLock);
                other.send(QStringLiteral("ROLLBACK"));
            } else if (!deadlock && attempts == 2) {
                QVERIFY(other.run(QStringLiteral("ROLLBACK")));
            }
        });
        import(kind, path);
        QVERIFY(other.finished());

        QCOMPARE(attempts, 2);
        QCOMPARE(ordersByClient(), (QStringList{"0000000001|1", "0000000002|1", "0000000003|1", "0000000004|1"}));
        QCOMPARE(env->count("importedfiles", "FileName = 'day.txt' AND LinesStored = 4"), 1);
        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        QVERIFY2(boxes->lastText().contains("Line: 5"), qPrintable(boxes->lastText()));
        QVERIFY2(!boxes->lastText().contains("Nothing of"), qPrintable(boxes->lastText()));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), (kind == Kind::WithSeries
                                                                               ? QStringList{"day from line 5.txt", "day.txt"}
                                                                               : QStringList{"day from line 5.txt"}));
        QFile rest(QFileInfo(path).absolutePath() + QStringLiteral("/day from line 5.txt"));
        QVERIFY(rest.open(QIODevice::ReadOnly));
        QCOMPARE(rest.readAll(), Platform::encodeCp1252(orderLine(kind, 5).chopped(1) + QStringLiteral("\r\n")));
        // The first attempt wrote client 1 only, the line before the lost write,
        // and nothing ran outside the file's transaction.
        const QStringList first = written(beforeSecond);
        QVERIFY(!first.isEmpty());
        QCOMPARE(first, QStringList(first.size(), QStringLiteral("0000000001")));
        QVERIFY2(!written().join(',').contains(QStringLiteral("on its own")), qPrintable(written().join(',')));
    }

    // The other workstation holds client 2's row throughout: every attempt loses.
    void nothingStaysWhenEveryAttemptIsLost_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("where");
        QTest::newRow("with series") << Kind::WithSeries << "it can be imported again";
        QTest::newRow("without series") << Kind::WithoutSeries << "it stays where it is";
        QTest::newRow("watched folder") << Kind::Watched << "it stays in the watched folder";
    }
    void nothingStaysWhenEveryAttemptIsLost()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, where);
        const QString path = writeFile(kind, 4);
        OtherSession other(env->admin().connectionName(), env->dbName());
        QVERIFY(other.run("START TRANSACTION"));
        QVERIFY(other.run(kHoldClient2));
        std::atomic<int> attempts = 0;
        ImportFiles::setAttemptObserver([&](int attempt, GenConnectionClass &c) {
            attempts = attempt;
            c.GetRecordSet(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
        });
        import(kind, path);
        QVERIFY(other.run("ROLLBACK"));

        QCOMPARE(attempts, ImportFiles::kAttempts);
        QCOMPARE(env->count("cachedorders"), 0);
        QCOMPARE(env->count("clientdetails", "LastChequeNo <> '0'"), 0);
        QCOMPARE(env->count("importedfiles"), 0);
        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        const QString text = boxes->lastText();
        QVERIFY2(text.startsWith(Transaction::busyText()), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Nothing of this file was stored (0 orders); ") + where), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Lock wait")), qPrintable(text));
        QVERIFY(QFile::exists(path));
        QVERIFY(!QDir(ImportWithoutSeries::failedFolderPath()).exists());
        // Each attempt ended at the write it lost: nothing after it ran, and
        // nothing ran outside the transaction.
        const QStringList writes = written();
        QCOMPARE(writes, QStringList(writes.size(), QStringLiteral("0000000001")));
    }

    // This workstation is in the file, holding the numbering lock; the other
    // starts the same file meanwhile, waits for the lock, and then finds the file
    // stored.
    void sameFileOnTwoWorkstationsIsStoredOnce()
    {
        const QString path = writeFile(Kind::WithSeries, 4);
        QProcess other;
        other.setWorkingDirectory(QDir::currentPath());
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PELQUIN_HOME"), Platform::dataFolder());
        other.setProcessEnvironment(e);
        bool waited = false;
        setLineObserver([&](int line, GenConnectionClass &) {
            if (line != 1 || other.state() != QProcess::NotRunning)
                return;
            other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import-with-series"), path});
            waited = QTest::qWaitFor([&] { return sessionsAtTheLock() == 1; }, 60000);
        });
        import(Kind::WithSeries, path);
        QVERIFY(other.waitForFinished(60000));
        QVERIFY(waited);

        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        const QStringList told = QString::fromLocal8Bit(other.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("File Already Imported\t")), qPrintable(told.first()));
        QVERIFY2(told.first().contains(QStringLiteral("were imported meanwhile")), qPrintable(told.first()));
        QCOMPARE(ordersByClient(), (QStringList{"0000000001|1", "0000000002|1", "0000000003|1", "0000000004|1"}));
        QCOMPARE(env->scalar("SELECT GROUP_CONCAT(ImportedBy) FROM importedfiles").toString(), QStringLiteral("clerk1"));
        // The other looked only once it had the lock: it wrote nothing, not even what it rolled back.
        QCOMPARE(env->count("writelog"), 8);
        QCOMPARE(env->count("(SELECT DISTINCT Session FROM writelog) AS s"), 1);
    }

    // The server refuses line 3's order (its identifier is another branch's), so
    // the lines before it are stored again one by one: in the same transaction,
    // under the lock, so that an order entry waiting for the lock stores its
    // order after them and not between.
    void refusedLineIsStoredAgainUnderTheLock()
    {
        QVERIFY(env->exec("INSERT INTO cachedorders (OrderID, SortCode, ClientNo) VALUES "
                          "('XB-10001-0000000003-0001', '99999', 'X')"));
        const QString path = writeFile(Kind::WithoutSeries, 4);
        OtherSession entry(env->admin().connectionName(), env->dbName());
        setLineObserver([&](int line, GenConnectionClass &) {
            if (line != 4)
                return;
            entry.send(kTakeNumberingLock);
            entry.send(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, ClientNo, StartingChequeNo, "
                                      "EndChequeNo) VALUES ('E1', '10001', '0000000009', '901', '1000')"));
            entry.send(QStringLiteral("COMMIT"));
            QVERIFY(QTest::qWaitFor([&] { return sessionsAtTheLock() == 1; }, 60000));
        });
        QVERIFY(entry.run("START TRANSACTION"));
        import(Kind::WithoutSeries, path);
        QVERIFY(entry.finished());

        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        QVERIFY2(boxes->lastText().contains("Line: 3"), qPrintable(boxes->lastText()));
        QCOMPARE(ordersByClient(), (QStringList{"0000000001|1", "0000000002|1", "0000000009|1", "X|1"}));
        const QStringList writes = written();
        QCOMPARE(writes.last(), QStringLiteral("0000000009"));
        QCOMPARE(writes.count(QStringLiteral("0000000009")), 1);
    }

    // Order entry on another workstation holds the branch's numbering lock while
    // the import starts: the import waits, and its numbers come after the entry's.
    // A file of another branch waits too when the import registers its clients
    // in the entry's branch, the working branch.
    void importWaitsForOrderEntrysNumbers_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("fileBranch");
        QTest::addColumn<QString>("firstId"); // of the import's order for client 1
        QTest::newRow("with series") << Kind::WithSeries << "10001" << "XB-10001-0000000001-002_001100";
        QTest::newRow("without series") << Kind::WithoutSeries << "10001" << "XB-10001-0000000001-0002";
        QTest::newRow("without series, another branch's file")
            << Kind::WithoutSeries << "20002" << "XB-20002-0000000001-0001";
    }
    void importWaitsForOrderEntrysNumbers()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, fileBranch);
        QFETCH(QString, firstId);
        QVERIFY(env->exec("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES ('S1', '10001', "
                          "'0000000009', '600')"));
        const QString path = writeFile(kind, 2, false, fileBranch);
        std::atomic<qint64> importSession = 0;
        ImportFiles::setAttemptObserver([&](int, GenConnectionClass &c) {
            RecordSetPtr id = c.GetRecordSet(QStringLiteral("SELECT CONNECTION_ID() AS id"));
            QVERIFY(id);
            importSession = id->field(QStringLiteral("id")).toLongLong();
        });
        QSemaphore locked;
        bool waited = false;
        OrderStore::Numbers entered;
        std::unique_ptr<QThread> entry(QThread::create([&] {
            GenConnectionClass c;
            const OrderStore::NewOrder o{QStringLiteral("10001"), QStringLiteral("XB"), QStringLiteral("Running"),
                                         clientNo(1), 10, QStringLiteral("CLIENT 1"), QString(),
                                         QStringLiteral("CURRENT"), QStringLiteral("KWACHA"),
                                         QDate::currentDate().toString(Qt::ISODate), QStringLiteral("2"),
                                         QStringLiteral("50"), QStringLiteral("Medium")};
            Transaction::run(c, [&] {
                Transaction::lockNumbering(c, {o.sortCode});
                locked.release();
                for (QDeadlineTimer deadline(30000); !waited && !deadline.hasExpired(); QThread::msleep(5)) {
                    RecordSetPtr rs = c.GetRecordSet(
                        QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE ID = ? AND ")
                            + QLatin1String(kAtTheLock),
                        {qint64(importSession)});
                    waited = rs && rs->field(QStringLiteral("n")).toInt() == 1;
                }
                entered = OrderStore::numbersFor(c, o);
                return bool(c.GetRecordSet(
                    QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                   "AccountType, StartingChequeNo, EndChequeNo, ClientNo) VALUES (?, ?, '', ?, ?, ?, "
                                   "?, ?)"),
                    {entered.trace, o.sortCode, entered.orderId, o.accountType, entered.start, entered.end,
                     o.clientNo}));
            });
        }));
        entry->start();
        QVERIFY(locked.tryAcquire(1, 60000));
        import(kind, path);
        QVERIFY(entry->wait(60000));

        QVERIFY(waited);
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        QCOMPARE(entered.start, QStringLiteral("000601"));
        QCOMPARE(entered.end, QStringLiteral("000700"));
        QCOMPARE(env->count("cachedorders", "OrderID = ?", {firstId}), 1);
        // One running series for the branch: no cheque number twice.
        QCOMPARE(env->count("cachedorders a JOIN cachedorders b ON a.OrderID < b.OrderID",
                            "CAST(a.StartingChequeNo AS SIGNED) <= CAST(b.EndChequeNo AS SIGNED) AND "
                            "CAST(b.StartingChequeNo AS SIGNED) <= CAST(a.EndChequeNo AS SIGNED)"),
                 0);
        QCOMPARE(env->count("cachedorders"), 3);
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--import-with-series") == 0) {
        QCoreApplication app(argc, argv);
        TestEnv::adoptParentSession();
        return importAsAnotherWorkstation(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    tst_importRaces test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importRaces.moc"
