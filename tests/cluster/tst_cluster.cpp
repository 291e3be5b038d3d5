// The program on a Galera cluster of three nodes (scripts/cluster.sh): the reads
// that decide what happened after a failure never take a node that is behind for
// the truth, and a conflict with another node's commit runs the work again.
// PELQUIN_TEST_DB_CNF names the cluster's account file (its first node) and
// PELQUIN_TEST_DB_HOSTS the nodes' addresses; without a cluster the test fails.
#include "../dispatch/DispatchFixture.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithoutSeries.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "dispatch/ImportFiles.h"
#include "dispatch/OrderFile.h"
#include "dispatch/OrderSending.h"
#include "dispatch/ImportWithSeries.h"
#include "dispatch/ReceiveOrders.h"
#include "dispatch/frmReceiveOrders.h"
#include "orders/OrderStore.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTreeWidget>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class tst_cluster : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;
    QStringList nodes;

    // A session of the test's own on one node.
    QSqlDatabase node(int index, const QString &name)
    {
        const QString id = QStringLiteral("cluster-%1").arg(name);
        QSqlDatabase db = QSqlDatabase::contains(id) ? QSqlDatabase::database(id, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), id);
        const QString address = nodes.at(index);
        db.setHostName(address.section(QLatin1Char(':'), 0, 0));
        db.setPort(address.contains(QLatin1Char(':')) ? address.section(QLatin1Char(':'), 1).toInt() : 3306);
        db.setUserName(env->serverUser());
        db.setPassword(env->serverPassword());
        db.setDatabaseName(env->dbName());
        if (!db.isOpen())
            db.open();
        return db;
    }
    // The same on a session opened anew, for a node that may have been cut off since.
    QSqlDatabase freshNode(int index, const QString &name)
    {
        QSqlDatabase::database(QStringLiteral("cluster-%1").arg(name), false).close();
        return node(index, name);
    }
    static bool run(QSqlDatabase db, const QString &sql)
    {
        QSqlQuery q(db);
        if (q.exec(sql))
            return true;
        qWarning() << sql << q.lastError().text();
        return false;
    }
    // The second node stops applying what the others commit (its replication is
    // paused while a session holds the global read lock), and a read that waits
    // for the cluster's commits gives up there after a second.
    bool heldBack = false;
    bool holdBack()
    {
        heldBack = run(node(1, QStringLiteral("lagger")), QStringLiteral("FLUSH TABLES WITH READ LOCK"));
        return heldBack;
    }
    bool catchUp()
    {
        heldBack = false;
        return run(node(1, QStringLiteral("lagger")), QStringLiteral("UNLOCK TABLES"));
    }
    // scripts/cluster.sh on the cluster of PELQUIN_CLUSTER_DIR.
    static bool cluster(const QStringList &args)
    {
        return QProcess::execute(QStringLiteral(PELQUIN_SOURCE_DIR "/scripts/cluster.sh"), args) == 0;
    }
    // The program's settings: the second node first.
    void onSecondNode() { env->setSetting(QStringLiteral("DBipNum"), nodes.at(1)); }
    // The second node first, the others after it.
    void secondNodeFirst()
    {
        env->setSetting(QStringLiteral("DBipNum"), QStringList{nodes.at(1), nodes.at(2), nodes.at(0)}.join(QLatin1Char(',')));
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const auto &b : boxes->boxes)
            out << b.title + QStringLiteral(": ") + b.text;
        return out;
    }
    // What a user must never read: the server's words about its cluster or its connection.
    static bool rawServerText(const QString &text)
    {
        static const QRegularExpression raw(QStringLiteral("wsrep|primary component|provider status|deadlock found|"
                                                           "lock wait timeout"),
                                            QRegularExpression::CaseInsensitiveOption);
        return raw.match(text).hasMatch();
    }
    // A count as every node holds it once it has applied what the cluster committed;
    // -1 when the nodes differ.
    int onEveryNode(const QString &sql)
    {
        int seen = -2;
        for (int i = 0; i < nodes.size(); ++i) {
            QSqlDatabase db = freshNode(i, QStringLiteral("check%1").arg(i));
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1")) || !q.exec(sql) || !q.next()) {
                qWarning() << "node" << i + 1 << q.lastError().text();
                return -1;
            }
            const int n = q.value(0).toInt();
            if (seen != -2 && n != seen)
                return -1;
            seen = n;
        }
        return seen;
    }

private slots:
    void initTestCase()
    {
        nodes = TestEnv::clusterAddresses();
        QVERIFY2(nodes.size() == 3, "PELQUIN_TEST_DB_HOSTS must name the cluster's three nodes");
        env = std::make_unique<TestEnv>(QStringLiteral("cluster"));
        REQUIRE_ENV(*env);
        QVERIFY(run(node(1, QStringLiteral("setup")),
                    QStringLiteral("SET GLOBAL wsrep_provider_options = 'repl.causal_read_timeout=PT1S'")));
    }
    void init() { boxes = new Platform::RecordingDialogService; }
    void cleanup()
    {
        if (heldBack)
            catchUp();
        cluster({QStringLiteral("rejoin-node"), QStringLiteral("2")}); // after a failed test that stopped it
        cluster({QStringLiteral("start-node"), QStringLiteral("2")}); // after a failed test that killed it
        ReceiveOrders::setBetweenWritesObserver({});
        ImportWithoutSeries::setLineObserver({});
        GenConnectionClass::setCommitObserver({});
        delete boxes;
        boxes = nullptr;
        env->useAdminAccount();
    }
    void cleanupTestCase()
    {
        if (env && env->ok())
            run(node(1, QStringLiteral("reset")),
                QStringLiteral("SET GLOBAL wsrep_provider_options = 'repl.causal_read_timeout=PT30S'"));
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name.startsWith(QLatin1String("cluster-"))) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        env.reset();
    }

    // Work stored through the first node, asked after on the second while that
    // node has not applied it yet: the answer is "stored" or "cannot tell", never
    // "not stored" (which deletes an order file or lets a file be imported twice).
    void aNodeBehindNeverAnswersNotStored_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("an import file") << "import";
        QTest::newRow("a send's order file") << "send";
    }
    void aNodeBehindNeverAnswersNotStored()
    {
        QFETCH(QString, read);
        onSecondNode();
        GenConnectionClass c;
        QVERIFY(c.isOpen());
        QVERIFY(c.onCluster());
        const QByteArray content = QByteArrayLiteral("|10001|0000100001|Alpha|CA|\r\n") + read.toLatin1();
        const ImportFiles::FileIdentity id = ImportFiles::FileIdentity::of(QStringLiteral("orders.txt"), content);
        const QString orderFile = QStringLiteral("10001_%1.plq").arg(read);
        const QDir folder(OrderFile::ordersFolder());
        QVERIFY(QDir().mkpath(folder.path()));
        QFile pending(folder.filePath(orderFile + QStringLiteral(".pending")));
        QVERIFY(pending.open(QIODevice::WriteOnly));
        pending.close();

        QVERIFY(holdBack());
        if (read == QLatin1String("import")) {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO importedfiles (FileName, FileSize, ContentHash, LinesStored, "
                                             "DateImported, ImportedBy) VALUES (?, ?, ?, 1, NOW(), 'clerk')"),
                              {id.name, id.size, id.hash}));
            QVERIFY(ImportFiles::identityStored(c, id) != ImportFiles::Stored::No);
        } else {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentbatches (FileName, SortCode, BatchTrace, OrderCount, "
                                             "DateSent, SentBy) VALUES (?, '10001', '7', 1, NOW(), 'clerk')"),
                              {orderFile}));
            OrderSending::reconcileOrdersFolder(c);
            QVERIFY2(pending.exists() || folder.exists(orderFile), "the order file of a stored batch was deleted");
        }
        QVERIFY(catchUp());
        if (read == QLatin1String("import")) {
            QCOMPARE(ImportFiles::identityStored(c, id), ImportFiles::Stored::Yes);
        } else {
            OrderSending::reconcileOrdersFolder(c);
            QVERIFY(folder.exists(orderFile));
            QVERIFY(!pending.exists());
        }
    }

    // After a lost answer to COMMIT every read of the caller, whatever it asks,
    // sees what the cluster committed until the next transaction.
    void readsAfterALostCommitSeeTheCluster()
    {
        onSecondNode();
        GenConnectionClass c;
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
            if (m != GenConnectionClass::CommitMoment::Committed)
                return false;
            // Meanwhile another workstation stores through the first node, which
            // the second has not applied when the caller asks.
            return holdBack() && env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('OTHER')"));
        });
        const auto outcome = Transaction::run(c, [&] {
            return c.GetRecordSet(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('MINE')")) != nullptr;
        });
        GenConnectionClass::setCommitObserver({});
        QCOMPARE(outcome, Transaction::Outcome::CommitUnknown);
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM currencies WHERE CurrencyName = 'OTHER'"));
        QVERIFY2(!rs || rs->field(QStringLiteral("n")).toInt() == 1, "a node behind answered for the cluster");
        QVERIFY(catchUp());
        rs = c.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM currencies WHERE CurrencyName IN ('MINE', 'OTHER')"));
        QVERIFY(rs);
        QCOMPARE(rs->field(QStringLiteral("n")).toInt(), 2);
        // The next transaction reads as every other does.
        QCOMPARE(Transaction::run(c, [] { return true; }), Transaction::Outcome::Committed);
        QCOMPARE(c.GetRecordSet(QStringLiteral("SELECT @@wsrep_sync_wait AS w"))->field(QStringLiteral("w")).toInt(), 0);
    }

    // Two workstations on two nodes change the same row: the second node's
    // transaction loses to the first's commit (at its COMMIT, or rolled back
    // under it by the applier) and runs again whole; the user is told nothing.
    void conflictWithAnotherNodeRunsAgain()
    {
        QVERIFY(env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES ('10009', 1)")));
        onSecondNode();
        GenConnectionClass c;
        int attempts = 0;
        const auto outcome = Transaction::run(c, [&] {
            ++attempts;
            Transaction::lockNumbering(c, {QStringLiteral("10009")});
            if (attempts == 1) {
                // The other node's commit, applied on the second node before this
                // work goes on: the applier rolls this transaction back under it.
                QSqlDatabase watcher = node(1, QStringLiteral("watcher"));
                if (!env->exec(QStringLiteral("UPDATE numberingscopes SET Writes = Writes + 100 WHERE SortCode = '10009'"))
                    || !run(watcher, QStringLiteral("SET SESSION wsrep_sync_wait = 1"))
                    || !run(watcher, QStringLiteral("SELECT Writes FROM numberingscopes WHERE SortCode = '10009'")))
                    throw VbError(1, QStringLiteral("the other node's write"));
            }
            return c.GetRecordSet(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES (?)"),
                                  {QStringLiteral("try %1").arg(attempts)})
                   != nullptr;
        });
        QCOMPARE(outcome, Transaction::Outcome::Committed);
        QCOMPARE(attempts, 2);
        QVERIFY(boxes->boxes.isEmpty());
        QCOMPARE(env->scalar(QStringLiteral("SELECT Writes FROM numberingscopes WHERE SortCode = '10009'")).toInt(), 102);
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName LIKE 'try %'")), 1);
    }

    // Now and then a node rolls a transaction back for another node's commit and
    // no statement reports it; the statements after it would each be stored on
    // their own, without the lock. Here the rollback is sent behind the
    // connection's back: nothing of the first try may stay, and the work runs
    // again and is stored once.
    void aRollbackNobodyReportedStoresNothing_data()
    {
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("amid the work") << false;
        QTest::newRow("as the work is being committed") << true;
    }
    void aRollbackNobodyReportedStoresNothing()
    {
        QFETCH(bool, atCommit);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES ('10008', 1) "
                                         "ON DUPLICATE KEY UPDATE Writes = 1")));
        QVERIFY(env->exec(QStringLiteral("DELETE FROM currencies WHERE CurrencyName LIKE 'unseen %'")));
        onSecondNode();
        GenConnectionClass c;
        int attempts = 0;
        const auto rollBackUnseen = [&c] { QSqlQuery(c.database()).exec(QStringLiteral("ROLLBACK")); };
        if (atCommit)
            GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment moment, GenConnectionClass &) {
                if (moment == GenConnectionClass::CommitMoment::Before && attempts == 1)
                    rollBackUnseen();
                return false;
            });
        const auto outcome = Transaction::run(c, [&] {
            ++attempts;
            Transaction::lockNumbering(c, {QStringLiteral("10008")});
            if (attempts == 1 && !atCommit)
                rollBackUnseen();
            for (const char *what : {"first", "second"})
                if (!c.GetRecordSet(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES (?)"),
                                    {QStringLiteral("unseen try %1, %2").arg(attempts).arg(QLatin1String(what))}))
                    return false;
            return true;
        });
        QCOMPARE(outcome, Transaction::Outcome::Committed);
        QCOMPARE(attempts, 2);
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName LIKE 'unseen try %'")), 2);
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName LIKE 'unseen try 2, %'")), 2);
        QCOMPARE(env->scalar(QStringLiteral("SELECT Writes FROM numberingscopes WHERE SortCode = '10008'")).toInt(), 2);
        // And the connection commits single statements again afterwards.
        QVERIFY(c.GetRecordSet(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('unseen after')")));
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName = 'unseen after'")), 1);
        QVERIFY(boxes->boxes.isEmpty());
    }

    // The workstation's node dies (kill -9) in the middle of a send or an import,
    // and is started again afterwards. The workstation goes on through the next
    // node: the send's transaction runs again there and sends every order once;
    // the import tells that nothing of the file was stored, and the same file
    // imported again is stored once.
    void aNodeDiesMidWork_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("a send") << "send";
        QTest::newRow("an import without series") << "import";
        QTest::newRow("an import with series") << "series";
        QTest::newRow("a receipt") << "receipt";
    }
    void aNodeDiesMidWork()
    {
        QFETCH(QString, work);
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("orders"), QStringLiteral("orders_auto"),
                       QStringLiteral("sentbatches"), QStringLiteral("sentorders"), QStringLiteral("orderhistory"),
                       QStringLiteral("importedfiles")});
        env->setSetting(QStringLiteral("DBipNum"), QStringList{nodes.at(1), nodes.at(2), nodes.at(0)}.join(QLatin1Char(',')));
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::SeriesType = QStringLiteral("Individual");
        bool killed = false;
        const auto kill = [&] {
            if (!killed)
                killed = cluster({QStringLiteral("kill-node"), QStringLiteral("2")});
        };
        if (work == QLatin1String("send")) {
            constexpr int kOrders = 40;
            for (int i = 1; i <= kOrders; ++i) {
                PendingOrder o;
                o.id = QStringLiteral("EB-10001-%1-001_050").arg(i, 10, 10, QLatin1Char('0'));
                QVERIFY(insertPending(*env, o));
            }
            QVERIFY(QDir().mkpath(OrderFile::ordersFolder()));
            GenConnectionClass c;
            QCOMPARE(c.currentAddress().section(QLatin1Char(':'), 0, 0), nodes.at(1).section(QLatin1Char(':'), 0, 0));
            RecordSetPtr listed = c.GetRecordSet(OrderSending::listingStatement(false));
            QVERIFY(listed);
            OrderSending::BatchSender sender(c);
            sender.afterEachOrder = [&](int, GenConnectionClass &) { kill(); };
            const auto result = sender.send(*listed, {QStringLiteral("10001"), QStringLiteral("EB"), QString(),
                                                      QStringLiteral("clerk1"), QDate::currentDate()});
            QVERIFY(killed);
            QVERIFY(QFile::exists(result.filePath));
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->titles().join(QLatin1Char(','))));
            QCOMPARE(env->count(QStringLiteral("orders")), kOrders);
            QCOMPARE(env->count(QStringLiteral("sentorders")), kOrders);
            QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
            QCOMPARE(env->count(QStringLiteral("sentbatches")), 1);
        } else if (work == QLatin1String("series") || work == QLatin1String("import")) {
            const bool series = work == QLatin1String("series");
            QByteArray content;
            QString path;
            if (series) {
                env->truncate({QStringLiteral("clientdetails")});
                for (int i = 1; i <= 20; ++i) {
                    QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, "
                                                     "LastChequeNo) VALUES (?, ?, '10001', '0')"),
                                      {QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')),
                                       QStringLiteral("CLIENT %1").arg(i)}));
                    content += QStringLiteral("|10001|%1|CLIENT %2|CA|KWACHA|Medium|2|50|%3|%4|2024-03-05|ALT%2|\r\n")
                                   .arg(i, 10, 10, QLatin1Char('0'))
                                   .arg(i)
                                   .arg(i * 1000 + 1, 6, 10, QLatin1Char('0'))
                                   .arg(i * 1000 + 100, 6, 10, QLatin1Char('0'))
                                   .toLatin1();
                }
                path = env->workDir() + QStringLiteral("/series.txt");
            } else {
                const QString folder = ImportWithoutSeries::watchedFolderPath();
                QVERIFY(QDir().mkpath(folder));
                for (int i = 1; i <= 20; ++i)
                    content += QStringLiteral("|10001|%1|Client %1|CURRENT|KWACHA|2|50|2024-03-05|ALT%1|\r\n").arg(i).toLatin1();
                path = folder + QStringLiteral("/day.txt");
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
            f.close();
            GenConnectionClass c;
            const auto importFile = [&] {
                if (series)
                    ImportWithSeries::importFile(c, path, QStringLiteral("|"), ImportWithSeries::Watcher());
                else
                    GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
            };
            const auto atLine = [&](int line, GenConnectionClass &) {
                if (line == 10)
                    kill();
            };
            if (series)
                ImportWithSeries::setLineObserver(atLine);
            else
                ImportWithoutSeries::setLineObserver(atLine);
            importFile();
            ImportWithSeries::setLineObserver({});
            ImportWithoutSeries::setLineObserver({});
            QVERIFY(killed);
            // The import goes on through another node and stores the file anew by
            // itself: the user is told only that it was imported.
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("File Imported")});
            QCOMPARE(env->count(QStringLiteral("cachedorders")), 20);
            QCOMPARE(env->count(QStringLiteral("importedfiles")), 1);
            if (!series)
                QVERIFY(!QFile::exists(path));
        } else if (work == QLatin1String("receipt")) {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer, Comments, IsReceived) "
                                             "VALUES ('EB-10001-RECEIVED', CURDATE(), 'clerk1', '', 0)")));
            env->truncate({QStringLiteral("finishedorders")});
            ReceiveOrders::setBetweenWritesObserver([&](GenConnectionClass &) { kill(); });
            GenConnectionClass c;
            const auto first = ReceiveOrders::markOrderReceived(c, QStringLiteral("EB-10001-RECEIVED"),
                                                                QStringLiteral("DN-1"), QStringLiteral("clerk1"),
                                                                QDate::currentDate());
            ReceiveOrders::setBetweenWritesObserver({});
            QVERIFY(killed);
            // The receipt ran again through another node, and was stored once.
            QCOMPARE(first, ReceiveOrders::Receipt::Received);
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->titles().join(QLatin1Char(','))));
            QCOMPARE(env->count(QStringLiteral("finishedorders"), QStringLiteral("OrderID = 'EB-10001-RECEIVED'")), 1);
            QCOMPARE(env->scalar(QStringLiteral("SELECT IsReceived FROM sentorders WHERE OrderID = 'EB-10001-RECEIVED'"))
                         .toInt(),
                     1);
        }
        QVERIFY(cluster({QStringLiteral("start-node"), QStringLiteral("2")}));
    }

    // The workstation's node is cut off as its COMMIT is on the way, and the
    // other nodes, the primary component, took the work (here the test writes
    // what the work's write set would have done there: its row and the session's
    // raised mark). The node refuses the COMMIT when it wakes; the truth is asked
    // of a node of the primary component, which says the work is in: the user is
    // told it is stored, and it is not run a second time.
    void aRefusedCommitIsDecidedOnThePrimary()
    {
        QVERIFY(env->exec(QStringLiteral("DELETE FROM currencies WHERE CurrencyName LIKE 'primary %'")));
        QVERIFY(env->exec(QStringLiteral("DELETE FROM sessionmarks")));
        secondNodeFirst();
        QVERIFY(cluster({QStringLiteral("rejoin-node"), QStringLiteral("2")}));
        GenConnectionClass c;
        QCOMPARE(c.currentAddress().section(QLatin1Char(':'), 0, 0), nodes.at(1).section(QLatin1Char(':'), 0, 0));
        // The session's row of sessionmarks comes with its first transaction.
        QCOMPARE(Transaction::run(c, [] { return true; }), Transaction::Outcome::Committed);
        bool cut = false;
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
            if (m != GenConnectionClass::CommitMoment::Before || cut)
                return false;
            cut = cluster({QStringLiteral("cut-node"), QStringLiteral("2")});
            QSqlDatabase primary = freshNode(0, QStringLiteral("primary"));
            run(primary, QStringLiteral("UPDATE sessionmarks SET Mark = Mark + 1"));
            run(primary, QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('primary took it')"));
            cluster({QStringLiteral("wake-node"), QStringLiteral("2"), QStringLiteral("1")});
            return false;
        });
        int attempts = 0;
        Transaction::Outcome outcome = Transaction::Outcome::Declined;
        QString told;
        try {
            outcome = Transaction::run(c, [&] {
                ++attempts;
                return c.GetRecordSet(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES (?)"),
                                      {QStringLiteral("primary try %1").arg(attempts)})
                       != nullptr;
            });
        } catch (const VbError &e) {
            told = e.description;
        }
        GenConnectionClass::setCommitObserver({});
        QVERIFY(cluster({QStringLiteral("rejoin-node"), QStringLiteral("2")}));
        QVERIFY(cut);
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QCOMPARE(outcome, Transaction::Outcome::Committed);
        QCOMPARE(attempts, 1);
        QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM currencies WHERE CurrencyName LIKE 'primary try %'")), 0);
        QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM currencies WHERE CurrencyName = 'primary took it'")), 1);
        QVERIFY(boxes->boxes.isEmpty());
    }

    // Two workstations receive the same delivered list on two nodes: the other
    // node's receipt of an order this one has marked rolls this one back under it.
    // The receipt runs again and ends as "Already Received" for that order, never
    // as orders that could not be received.
    void aReceiptConflictOnTwoNodesRunsAgain()
    {
        env->truncate({QStringLiteral("orders"), QStringLiteral("sentorders"), QStringLiteral("finishedorders")});
        QVERIFY(env->exec(QStringLiteral("INSERT IGNORE INTO branches (SortCode, BranchName) VALUES ('10001', 'Main')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (OrderID, SortCode, OrderTrace, ClientNo, OrderDate) VALUES "
                                         "('R1', '10001', '5', '0000000001', CURDATE() - INTERVAL 1 DAY), "
                                         "('R2', '10001', '5', '0000000002', CURDATE())")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, IsReceived) VALUES ('R1', 0), ('R2', 0)")));
        secondNodeFirst();
        TestEnv::signIn(QStringLiteral("clerk1"));
        frmReceiveOrders w;
        auto *sortCodes = w.findChild<QComboBox *>(QStringLiteral("cboSortCode"));
        sortCodes->setCurrentIndex(sortCodes->findText(QStringLiteral("10001")));
        w.cboSortCode_Click();
        auto *listBy = w.findChild<QComboBox *>(QStringLiteral("cboListBy"));
        listBy->setCurrentIndex(listBy->findText(QStringLiteral("List All")));
        w.cboListBy_Click();
        w.cmdList_Click();
        auto *list = w.findChild<QTreeWidget *>(QStringLiteral("lstReceiveOrders"));
        QCOMPARE(list->topLevelItemCount(), 2);
        for (int i = 0; i < 2; ++i)
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
        w.findChild<QLineEdit *>(QStringLiteral("txtDeliveryNoteNo"))->setText(QStringLiteral("DN-here"));
        int marks = 0;
        ReceiveOrders::setBetweenWritesObserver([&](GenConnectionClass &) {
            if (++marks != 2)
                return;
            // R2 is marked here and not yet committed; the other workstation, on
            // the first node, receives it and commits first.
            QSqlDatabase other = freshNode(0, QStringLiteral("otherDesk"));
            if (!run(other, QStringLiteral("UPDATE sentorders SET IsReceived = 1 WHERE OrderID = 'R2' AND IsReceived = 0"))
                || !run(other, QStringLiteral("INSERT INTO finishedorders (OrderID, DateReceived, DateFinished, "
                                              "ReceivedBy, DeliveryNoteNo, IsReceived) VALUES ('R2', CURDATE(), "
                                              "CURDATE(), 'clerk2', 'DN-other', 1)")))
                QFAIL("the other workstation's receipt");
            // Applied on the second node before this receipt goes on.
            QSqlDatabase watcher = freshNode(1, QStringLiteral("watcher"));
            run(watcher, QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
            run(watcher, QStringLiteral("SELECT IsReceived FROM sentorders WHERE OrderID = 'R2'"));
        });
        w.cmdReceiveSelected_Click();
        ReceiveOrders::setBetweenWritesObserver({});
        QVERIFY(marks >= 2);
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Already Received")});
        QVERIFY2(boxes->lastText().startsWith(QStringLiteral("1 order was received."))
                     && boxes->lastText().endsWith(QStringLiteral("left as they are:\nR2")),
                 qPrintable(boxes->lastText()));
        QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM finishedorders WHERE OrderID = 'R1' AND "
                                            "DeliveryNoteNo = 'DN-here'")),
                 1);
        QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM finishedorders WHERE OrderID = 'R2'")), 1);
        QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM finishedorders WHERE OrderID = 'R2' AND "
                                            "DeliveryNoteNo = 'DN-other'")),
                 1);
        QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM sentorders WHERE IsReceived = 1")), 2);
        QCOMPARE(list->topLevelItemCount(), 0);
    }

    // The workstation's node is cut off from the others (its process stopped until
    // the other two go on without it, then let run again) while the workstation
    // enters an order, sends or imports through it, amid the work or while its
    // COMMIT is on the way. What the workstation tells is what every node holds,
    // in plain words.
    void aNodeCutOffTellsTheTruth_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("an entry, at its COMMIT") << "entry" << true;
        QTest::newRow("a send, amid the orders") << "send" << false;
        QTest::newRow("a send, at its COMMIT") << "send" << true;
        QTest::newRow("an import, amid the lines") << "import" << false;
        QTest::newRow("an import, at its COMMIT") << "import" << true;
    }
    void aNodeCutOffTellsTheTruth()
    {
        QFETCH(QString, work);
        QFETCH(bool, atCommit);
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("orders"), QStringLiteral("orders_auto"),
                       QStringLiteral("sentbatches"), QStringLiteral("sentorders"), QStringLiteral("orderhistory"),
                       QStringLiteral("importedfiles"), QStringLiteral("clientdetails")});
        secondNodeFirst();
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::SeriesType = QStringLiteral("Individual");
        bool cut = false;
        // When the work has ended: the node back in the cluster, and what the user read.
        const auto settle = [&](QStringList &told) {
            GenConnectionClass::setCommitObserver({});
            cluster({QStringLiteral("rejoin-node"), QStringLiteral("2")});
            told += boxTexts();
        };
        const auto report = [&](const QStringList &told, bool stored) {
            qInfo().noquote() << work << (atCommit ? "at COMMIT:" : "amid:") << (stored ? "stored" : "not stored")
                              << "| told:" << told.join(QStringLiteral(" / "));
        };
        const auto cutOff = [&] {
            if (cut)
                return;
            cut = cluster({QStringLiteral("cut-node"), QStringLiteral("2")});
            // Amid the work its next statement meets the node as it wakes; at COMMIT
            // the COMMIT waits on the stopped node, which wakes a second later.
            cluster({QStringLiteral("wake-node"), QStringLiteral("2"), atCommit ? QStringLiteral("1") : QStringLiteral("0")});
        };
        if (atCommit)
            GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
                if (m == GenConnectionClass::CommitMoment::Before)
                    cutOff();
                return false;
            });
        QStringList told; // what the user read, boxes and the caller's message
        bool toldStored = false;
        int stored = -1;
        if (work == QLatin1String("entry")) {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) "
                                             "VALUES ('0000000042', 'CUT CLIENT', '10001', '0')")));
            GenConnectionClass c;
            const OrderStore::NewOrder o{QStringLiteral("10001"), QStringLiteral("EB"), QStringLiteral("Individual"),
                                         QStringLiteral("0000000042"), 10, QStringLiteral("CUT CLIENT"), QString(),
                                         QStringLiteral("CURRENT"), QStringLiteral("KWACHA"),
                                         QDate::currentDate().toString(Qt::ISODate), QStringLiteral("2"),
                                         QStringLiteral("50"), QStringLiteral("Medium")};
            try {
                toldStored = OrderStore::saveOrder(c, o).status == OrderStore::SaveStatus::Saved;
            } catch (const VbError &e) {
                told << e.description;
            }
            settle(told);
            report(told, toldStored);
            stored = onEveryNode(QStringLiteral("SELECT COUNT(*) FROM cachedorders WHERE ClientNo = '0000000042'"));
            QCOMPARE(stored, toldStored ? 1 : 0);
        } else if (work == QLatin1String("send")) {
            constexpr int kOrders = 30;
            for (int i = 1; i <= kOrders; ++i) {
                PendingOrder o;
                o.id = QStringLiteral("EB-10001-%1-001_050").arg(i, 10, 10, QLatin1Char('0'));
                QVERIFY(insertPending(*env, o));
            }
            // The tables start again, and so do the batches' traces and file names.
            QDir(OrderFile::ordersFolder()).removeRecursively();
            QVERIFY(QDir().mkpath(OrderFile::ordersFolder()));
            GenConnectionClass c;
            RecordSetPtr listed = c.GetRecordSet(OrderSending::listingStatement(false));
            QVERIFY(listed);
            OrderSending::BatchSender sender(c);
            if (!atCommit)
                sender.afterEachOrder = [&](int n, GenConnectionClass &) {
                    if (n == kOrders / 2)
                        cutOff();
                };
            try {
                const auto result = sender.send(*listed, {QStringLiteral("10001"), QStringLiteral("EB"), QString(),
                                                          QStringLiteral("clerk1"), QDate::currentDate()});
                toldStored = true;
                QVERIFY(QFile::exists(result.filePath));
            } catch (const VbError &e) {
                told << e.description;
            }
            settle(told);
            report(told, toldStored);
            stored = onEveryNode(QStringLiteral("SELECT COUNT(*) FROM sentorders"));
            QCOMPARE(stored, toldStored ? kOrders : 0);
            QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM cachedorders")), toldStored ? 0 : kOrders);
            QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM sentbatches")), toldStored ? 1 : 0);
        } else {
            const QString folder = ImportWithoutSeries::watchedFolderPath();
            QVERIFY(QDir().mkpath(folder));
            QByteArray content;
            for (int i = 1; i <= 20; ++i)
                content += QStringLiteral("|10001|%1|Client %1|CURRENT|KWACHA|2|50|2024-03-05|ALT%1|\r\n").arg(i).toLatin1();
            const QString path = folder + QStringLiteral("/cut.txt");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
            f.close();
            if (!atCommit)
                ImportWithoutSeries::setLineObserver([&](int line, GenConnectionClass &) {
                    if (line == 10)
                        cutOff();
                });
            GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
            ImportWithoutSeries::setLineObserver({});
            settle(told);
            stored = onEveryNode(QStringLiteral("SELECT COUNT(*) FROM cachedorders"));
            report(told, stored == 20);
            QVERIFY2(stored == 0 || stored == 20, "half a file stored, or the nodes differ");
            QCOMPARE(onEveryNode(QStringLiteral("SELECT COUNT(*) FROM importedfiles")), stored == 20 ? 1 : 0);
            const QString all = boxTexts().join(QLatin1Char('\n'));
            const bool toldNothing = all.contains(QLatin1String("Nothing of")) || all.contains(QLatin1String("None of"));
            QVERIFY2(toldNothing == (stored == 0), qPrintable(all));
            toldStored = stored == 20;
        }
        QVERIFY(cut);
        for (const QString &text : told)
            QVERIFY2(!rawServerText(text), qPrintable(text));
    }
};

QTEST_MAIN(tst_cluster)
#include "tst_cluster.moc"
