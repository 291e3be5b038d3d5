// Work that several workstations do on the same rows: a transaction the server
// has ended runs nothing more and is never committed, a lost race is run again
// whole, and what the user is told is plain words, not the server's text.
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"

#include <QSqlQuery>
#include <QtTest>

class tst_transaction : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    // Another workstation holding the numbering lock of a branch.
    void holdLock(const QString &sortCode)
    {
        QVERIFY(env->exec(QStringLiteral("START TRANSACTION")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES (?, 1) "
                                         "ON DUPLICATE KEY UPDATE Writes = Writes + 1"),
                          {sortCode}));
    }
    void release() { QVERIFY(env->exec(QStringLiteral("COMMIT"))); }
    int rows(const QString &like) { return env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName LIKE ?"), {like}); }
    static bool insert(GenConnectionClass &c, const QString &name)
    {
        return c.GetRecordSet(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES (?)"), {name}) != nullptr;
    }
    static void shortWaits(GenConnectionClass &c)
    {
        QVERIFY(c.GetRecordSet(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("transaction"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        env->truncate({QStringLiteral("currencies"), QStringLiteral("numberingscopes")});
    }
    void cleanup()
    {
        env->exec(QStringLiteral("ROLLBACK"));
        env->exec(QStringLiteral("DROP TRIGGER IF EXISTS nodeOut"));
        env->useAdminAccount();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // A caller that goes on after a lock wait must neither reach the server again
    // nor commit the part of the work done before it.
    void abortedTransactionRunsNothingMore()
    {
        GenConnectionClass c;
        shortWaits(c);
        holdLock(QStringLiteral("10001"));
        QVERIFY(c.beginTrans());
        QVERIFY(insert(c, QStringLiteral("before")));
        QVERIFY_THROWS_EXCEPTION(VbError, Transaction::lockNumbering(c, {QStringLiteral("10001")}));
        QCOMPARE(c.transactionLostCode(), QStringLiteral("1205"));
        QVERIFY(!insert(c, QStringLiteral("after")));
        QVERIFY(!c.commitTrans());
        release();
        QVERIFY(c.rollbackTrans());
        QCOMPARE(rows(QStringLiteral("%")), 0);
        QVERIFY(boxes->boxes.isEmpty());
        // The connection works again once the transaction is rolled back.
        QVERIFY(insert(c, QStringLiteral("later")));
        QCOMPARE(rows(QStringLiteral("later")), 1);
    }

    // COMMIT is not sent for a transaction the server no longer holds.
    void endedByTheServer()
    {
        GenConnectionClass c;
        QVERIFY(c.beginTrans());
        QVERIFY(insert(c, QStringLiteral("first")));
        QVERIFY(c.GetRecordSet(QStringLiteral("ROLLBACK")));
        QVERIFY(!c.commitTrans());
        QVERIFY(c.rollbackTrans());
        QCOMPARE(rows(QStringLiteral("%")), 0);
    }

    // The loser of a race runs its whole work again and stores it once; when the
    // other side keeps the lock, nothing is stored and the words are plain.
    void lostRaceIsRunAgain_data()
    {
        QTest::addColumn<int>("releaseAtAttempt");
        QTest::addColumn<int>("stored");
        QTest::newRow("the lock is free at the second attempt") << 2 << 1;
        QTest::newRow("the lock is never released") << 0 << 0;
    }
    void lostRaceIsRunAgain()
    {
        QFETCH(int, releaseAtAttempt);
        QFETCH(int, stored);
        GenConnectionClass c;
        shortWaits(c);
        holdLock(QStringLiteral("10001"));
        int attempts = 0;
        auto work = [&] {
            ++attempts;
            if (attempts == releaseAtAttempt)
                release();
            if (!insert(c, QStringLiteral("try %1").arg(attempts)))
                throw VbError(1, QStringLiteral("insert"));
            Transaction::lockNumbering(c, {QStringLiteral("10001")});
            if (!insert(c, QStringLiteral("done %1").arg(attempts)))
                throw VbError(1, QStringLiteral("insert"));
            return true;
        };
        if (stored) {
            QCOMPARE(Transaction::run(c, work), Transaction::Outcome::Committed);
            QCOMPARE(attempts, releaseAtAttempt);
            QCOMPARE(rows(QStringLiteral("try %")), 1);
            QCOMPARE(rows(QStringLiteral("done %")), 1);
            QCOMPARE(rows(QStringLiteral("% %1").arg(attempts)), 2);
        } else {
            try {
                Transaction::run(c, work);
                QFAIL("a lock never released cannot end in a commit");
            } catch (const VbError &e) {
                QCOMPARE(e.description, Transaction::busyText());
                QVERIFY(!e.description.contains(QLatin1String("Lock wait")));
            }
            release();
            QCOMPARE(rows(QStringLiteral("%")), 0);
        }
        QVERIFY(boxes->boxes.isEmpty());
        QCOMPARE(env->scalar(QStringLiteral("SELECT Writes FROM numberingscopes WHERE SortCode = '10001'")).toInt(),
                 1 + stored);
    }

    // With several database addresses, work whose connection broke before COMMIT
    // stored nothing and runs again on the connection opened on the next address,
    // without a box; with one address the user is told, and nothing is stored.
    void brokenWorkRunsAgainOnTheNextAddress_data()
    {
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<bool>("runsAgain");
        QTest::addColumn<int>("brokenTries");
        QTest::newRow("several addresses") << "127.0.0.1, 127.0.0.1:3306" << true << 1;
        QTest::newRow("one address") << "127.0.0.1" << false << 1;
        QTest::newRow("several addresses, broken at every try") << "127.0.0.1, 127.0.0.1:3306" << false << 99;
    }
    void brokenWorkRunsAgainOnTheNextAddress()
    {
        QFETCH(QString, addresses);
        QFETCH(bool, runsAgain);
        QFETCH(int, brokenTries);
        env->setSetting(QStringLiteral("DBipNum"), addresses);
        GenConnectionClass c;
        int attempts = 0;
        auto work = [&] {
            ++attempts;
            if (!insert(c, QStringLiteral("try %1").arg(attempts)))
                Transaction::fail(c);
            if (attempts <= brokenTries && !env->killConnection(c))
                throw VbError(1, QStringLiteral("kill"));
            if (!insert(c, QStringLiteral("done %1").arg(attempts)))
                Transaction::fail(c);
            return true;
        };
        if (runsAgain) {
            QCOMPARE(Transaction::run(c, work), Transaction::Outcome::Committed);
            QCOMPARE(attempts, 2);
            QVERIFY(boxes->boxes.isEmpty());
            QCOMPARE(rows(QStringLiteral("% 2")), 2);
        } else {
            try {
                Transaction::run(c, work);
                QFAIL("a broken connection with nowhere else to go ends the work");
            } catch (const VbError &e) {
                QCOMPARE(e.number, Transaction::kBroken);
                if (brokenTries == 1) {
                    QVERIFY(e.description.isEmpty()); // the box told it
                } else {
                    // Plain words once the other addresses were tried, not the server's.
                    QCOMPARE(e.description, Transaction::unavailableText());
                }
            }
            QCOMPARE(boxes->titles(), brokenTries == 1 ? QStringList{QStringLiteral("Fatal error on data source")}
                                                       : QStringList());
            QCOMPARE(rows(QStringLiteral("%")), 0);
        }
        QCOMPARE(rows(QStringLiteral("% 1")), 0);
    }

    // A cluster's node that has left the primary component (a member died or the
    // network split) refuses statements until the cluster settles, with 1047 or,
    // at a COMMIT, under other numbers with its own words: the whole work runs
    // again, and if the node stays out the user is told that, neither that other
    // workstations were busy nor the server's text. Another failure of a COMMIT
    // is no reason to run again. A trigger gives the node's answer.
    void nodeOutOfTheClusterIsTriedAgain_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refusedAttempts");
        QTest::addColumn<bool>("outOfCluster");
        const QString notReady = QStringLiteral("WSREP has not yet prepared node for application use");
        const QString fragment = QStringLiteral("Error while appending streaming replication fragment(provider status: "
                                                "Not connected to Primary Component)");
        QTest::newRow("out for one attempt") << 1047 << notReady << 1 << true;
        QTest::newRow("out for good") << 1047 << notReady << 99 << true;
        QTest::newRow("a fragment refused for want of a primary, once") << 1180 << fragment << 1 << true;
        QTest::newRow("the same words under another number, for good") << 1105 << fragment << 99 << true;
        QTest::newRow("a node not ready, under the deadlock's number") << 1213 << notReady << 99 << true;
        QTest::newRow("a commit's own failure is no cluster's")
            << 1180 << QStringLiteral("Got error 5 \"Input/output error\" during COMMIT") << 99 << false;
    }
    void nodeOutOfTheClusterIsTriedAgain()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, refusedAttempts);
        QFETCH(bool, outOfCluster);
        QVERIFY(env->exec(QStringLiteral(
            "CREATE TRIGGER nodeOut BEFORE INSERT ON currencies FOR EACH ROW IF NEW.CurrencyName LIKE 'out%' THEN "
            "SIGNAL SQLSTATE '%1' SET MYSQL_ERRNO = %2, MESSAGE_TEXT = '%3'; END IF")
                              .arg(code == 1047 ? QStringLiteral("08S01") : QStringLiteral("HY000"))
                              .arg(code)
                              .arg(text)));
        GenConnectionClass c;
        int attempts = 0;
        auto work = [&] {
            ++attempts;
            if (!insert(c, QStringLiteral("try %1").arg(attempts)))
                Transaction::fail(c);
            if (!insert(c, QStringLiteral("%1 %2").arg(attempts <= refusedAttempts ? "out" : "in").arg(attempts)))
                Transaction::fail(c);
            return true;
        };
        try {
            QCOMPARE(Transaction::run(c, work, 3), Transaction::Outcome::Committed);
            QVERIFY(outOfCluster);
            QCOMPARE(attempts, refusedAttempts + 1);
            QCOMPARE(rows(QStringLiteral("try %")), 1);
            QCOMPARE(rows(QStringLiteral("in %")), 1);
        } catch (const VbError &e) {
            if (outOfCluster) {
                QVERIFY2(refusedAttempts > 3, qPrintable(e.description));
                QCOMPARE(attempts, 3);
                QCOMPARE(e.description, Transaction::unavailableText());
            } else {
                QCOMPARE(attempts, 1);
                QCOMPARE(e.description, text);
            }
            QCOMPARE(rows(QStringLiteral("%")), 0);
        }
        QVERIFY(boxes->boxes.isEmpty());
        QVERIFY(env->exec(QStringLiteral("DROP TRIGGER nodeOut")));
    }

    // Work that stops by itself stores nothing and is no error; stopping right
    // after a failed statement is one, even when work forgets to say so.
    void stoppedWork_data()
    {
        QTest::addColumn<bool>("afterFailure");
        QTest::newRow("declined") << false;
        QTest::newRow("after a refused statement") << true;
    }
    void stoppedWork()
    {
        QFETCH(bool, afterFailure);
        GenConnectionClass c;
        QVERIFY(insert(c, QStringLiteral("ZMW")));
        auto work = [&] {
            insert(c, QStringLiteral("new"));
            if (afterFailure)
                insert(c, QStringLiteral("ZMW"));
            return false;
        };
        if (afterFailure) {
            try {
                Transaction::run(c, work);
                QFAIL("a failed statement must not end as declined work");
            } catch (const VbError &e) {
                QCOMPARE(e.number, 1062);
                QVERIFY(e.description.contains(QLatin1String("Duplicate")));
            }
        } else {
            QCOMPARE(Transaction::run(c, work), Transaction::Outcome::Declined);
        }
        QCOMPARE(rows(QStringLiteral("%")), 1);
    }
};

QTEST_MAIN(tst_transaction)
#include "tst_transaction.moc"
