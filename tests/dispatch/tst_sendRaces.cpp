// The send-order wizard against other workstations on the same server: an order
// deleted, rejected, unauthorised or changed after it was listed is never sent; a
// send waits for, or runs again after, another writer of the branch's numbers and
// never takes a trace twice; a failed statement is told once, in plain words.
#include "DispatchFixture.h"
#include "OtherWorkstation.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "dispatch/OrderFile.h"
#include "dispatch/OrderSending.h"
#include "dispatch/frmSendOrderWizard.h"
#include "orders/OrderList.h"
#include "platform/RecordingDialogs.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTreeView>
#include <mutex>
#include <QtTest>

namespace {

// The client part is padded to ten digits, so sorting the IDs as text gives client order 777,
// 4242, 12345. That is why the expected lists below read kB, kC, kA.
const QString kA = QStringLiteral("EB-10001-0000012345-001_150");
const QString kB = QStringLiteral("EB-10001-0000000777-001_100");
const QString kC = QStringLiteral("EB-10001-0000004242-001_100");

// Another workstation's transaction, on its own connection and thread: it runs
// `holding` at once and keeps their locks; once let go, it runs `finishing`
// (first waiting, if asked, until a session of this database waits for a lock)
// and commits.
const OtherWorkstation::Statement kNumberingLock{
    QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES ('10001', 1) "
                   "ON DUPLICATE KEY UPDATE Writes = Writes + 1"),
    {}};

} // namespace

// init gives each test emptied tables, a fresh dialog recorder and fresh sign-in values; most
// tests then call listThree and interfere through env or an OtherWorkstation thread, before or
// while cmdContinueStep2_Click sends. Results are read from three places that must agree: the
// recorded boxes, the tables and the order files on disk. The click returns when the send is over,
// so whatever must happen during it is arranged beforehand or done in a hook.
class tst_sendRaces : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir home;
    Platform::RecordingDialogService *boxes = nullptr;
    frmSendOrderWizard *wizard = nullptr;
    // The wizard's one question before it stores the listed orders.
    const QString kAsk = QStringLiteral("Send confirmation");

    // Both places are searched, and files still under a .pending name count too, so comparing with
    // an exact list also catches a leftover or a second copy.
    QStringList orderFiles() const
    {
        return filesBelow(OrderFile::ordersFolder()) + filesBelow(home.path() + QStringLiteral("/Documents"));
    }
    int sentRows() const
    {
        // Counts are never negative, so a sum of 0 proves all five tables empty with one
        // comparison. Tests that plant a row in one of them cannot use it and count tables singly.
        return env->count(QStringLiteral("orders")) + env->count(QStringLiteral("orders_auto"))
               + env->count(QStringLiteral("sentorders")) + env->count(QStringLiteral("orderhistory"))
               + env->count(QStringLiteral("sentbatches"));
    }
    // The name of the first batch of the branch's three orders.
    static QString fileOfThree()
    {
        return OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("1"), 3);
    }
    OrderListModel *list() const
    {
        return OrderList::model(wizard->findChild<QTreeView *>(QStringLiteral("lstAuthorizeOrders")));
    }
    QStringList listed() const
    {
        list()->waitForRows();
        QStringList ids;
        for (int i = 0; i < list()->rowCount(); ++i)
            ids << list()->text(i, 0);
        ids.sort();
        return ids;
    }
    QString pendingValue(const QString &column, const QString &id) const
    {
        return env->scalar(QStringLiteral("SELECT %1 FROM cachedorders WHERE OrderID = ?").arg(column), {id}).toString();
    }
    QString sentValue(const QString &column, const QString &id) const
    {
        return env->scalar(QStringLiteral("SELECT %1 FROM orders WHERE OrderID = ?").arg(column), {id}).toString();
    }

    // Three authorised orders of branch 10001, listed by a new wizard in step 1.
    frmSendOrderWizard *listThree()
    {
        // clients and ids run in step: 12345 with kA, 777 with kB, 4242 with kC, the same clients
        // that init puts into clientdetails. A failed insert returns null, as QVERIFY cannot be
        // used in a function that returns a value; callers therefore check the result.
        const QStringList clients{QStringLiteral("12345"), QStringLiteral("777"), QStringLiteral("4242")};
        const QStringList ids{kA, kB, kC};
        for (int i = 0; i < 3; ++i) {
            PendingOrder o;
            o.id = ids[i];
            o.clientNo = clients[i];
            if (!insertPending(*env, o))
                return nullptr;
        }
        delete wizard;
        wizard = new frmSendOrderWizard;
        wizard->show();
        wizard->cmdContinueStep1_Click();
        list()->waitForRows();
        boxes->clear();
        return wizard;
    }

    // Nothing of the batch is stored and no file stands, pending or not.
    void checkNothingSent(int stillPending)
    {
        // A failed QCOMPARE leaves this helper but not its caller, which runs on with the test
        // already marked as failed. LastChequeNo still at init's 0 shows that the client's
        // numbering was rolled back with the rows or never touched.
        QCOMPARE(sentRows(), 0);
        QCOMPARE(env->count(QStringLiteral("cachedorders")), stillPending);
        QCOMPARE(env->scalar(QStringLiteral("SELECT LastChequeNo FROM clientdetails WHERE ClientNo = '12345'")).toString(),
                 QStringLiteral("0"));
        QCOMPARE(orderFiles(), QStringList());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(useTestUser(home));
        env = std::make_unique<TestEnv>(QStringLiteral("sendraces"));
        REQUIRE_ENV(*env);
        // The branch here, the sort code in kNumberingLock and the one in the order IDs must be
        // the same 10001; with another branch the lock would cover a different row and the waiting
        // tests would not wait.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // Emptying the numbering tables with the rest makes the first batch of a test take trace
        // 1; a test that plants trace 1 itself therefore expects 2. Clients are put back straight
        // after, with last cheque number 0.
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("cachedorders_rejected"), QStringLiteral("orders"),
                       QStringLiteral("orders_auto"), QStringLiteral("sentbatches"), QStringLiteral("sentorders"),
                       QStringLiteral("orderhistory"), QStringLiteral("clientdetails"), QStringLiteral("users_logs"),
                       QStringLiteral("numberingscopes")});
        QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                                         "('12345', 'Mwansa Trading', '10001', '0'), ('777', 'Mwansa Trading', '10001', "
                                         "'0'), ('4242', 'Mwansa Trading', '10001', '0')")));
        env->setSetting(QStringLiteral("Send For This Branch Only"), QStringLiteral("1"));
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::bankInitials = QStringLiteral("EB");
        GenModule::CanSendOrders = true;
        QVERIFY(QDir().mkpath(OrderFile::ordersFolder()));
    }
    void cleanup()
    {
        // The observer and the time limit are static and outlive the wizard. The observer goes
        // first because its lambda refers to local variables of the test that has just returned;
        // the limit goes back from the 1500 ms that one test sets.
        GenConnectionClass::setCommitObserver({});
        OrderSending::BatchSender::setRunAgainFor(60000);
        delete wizard;
        wizard = nullptr;
        delete boxes;
        boxes = nullptr;
        for (const QString &f : orderFiles())
            QFile::remove(f);
        env->exec(QStringLiteral("DROP TRIGGER IF EXISTS vanishing_order"));
        env->useAdminAccount();
    }
    void cleanupTestCase() { env.reset(); }

    // Another workstation acts on order B between the listing and Continue.
    void orderLeftOrChangedAfterListingIsNotSent_data()
    {
        // Each statement holds exactly one placeholder, which the test binds to kB; a new row must
        // keep to that.
        QTest::addColumn<QStringList>("change"); // statements on B's row
        QTest::addColumn<QString>("told");       // B's line in the box
        QTest::addColumn<bool>("listedAgain");
        const QString gone = QStringLiteral(" is no longer pending: it was deleted, rejected or sent by another workstation.");
        const QString unauthorised = QStringLiteral(" is no longer authorised.");
        const QString changed =
            QStringLiteral(" was changed: its series, books, client or authoriser are not as listed.");
        QTest::newRow("deleted") << QStringList{"DELETE FROM cachedorders WHERE OrderID = ?"} << gone << false;
        QTest::newRow("rejected")
            << QStringList{"INSERT INTO cachedorders_rejected (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                           "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                           "ClientName, ClientNo, AlternateClientNo, rejection_reason, date_rejected, rejected_by) "
                           "SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
                           "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                           "AlternateClientNo, 'wrong account', NOW(), 'supervisor' FROM cachedorders WHERE OrderID = ?",
                           "DELETE FROM cachedorders WHERE OrderID = ?"}
            << gone << false;
        QTest::newRow("authorisation cleared")
            << QStringList{"UPDATE cachedorders SET AuthorisedBy = '' WHERE OrderID = ?"} << unauthorised << false;
        // In SQL, NULL does not compare equal to '', so a check written for the empty string alone
        // would miss this row.
        QTest::newRow("authorisation withdrawn to NULL")
            << QStringList{"UPDATE cachedorders SET AuthorisedBy = NULL WHERE OrderID = ?"} << unauthorised << false;
        QTest::newRow("end cheque number changed")
            << QStringList{"UPDATE cachedorders SET EndChequeNo = '000250' WHERE OrderID = ?"} << changed << true;
        QTest::newRow("new series from the series editor")
            << QStringList{"UPDATE cachedorders SET StartingChequeNo = '301', EndChequeNo = '400' WHERE OrderID = ?"}
            << changed << true;
        QTest::newRow("authorised by another official")
            << QStringList{"UPDATE cachedorders SET AuthorisedBy = 'manager' WHERE OrderID = ?"} << changed << true;
        QTest::newRow("client name corrected")
            << QStringList{"UPDATE cachedorders SET ClientName = 'Mwansa Trading Ltd' WHERE OrderID = ?"} << changed
            << true;
        QTest::newRow("books changed")
            << QStringList{"UPDATE cachedorders SET NoofBooks = '3', BookSize = 'Large' WHERE OrderID = ?"} << changed
            << true;
    }
    void orderLeftOrChangedAfterListingIsNotSent()
    {
        QFETCH(QStringList, change);
        QFETCH(QString, told);
        QFETCH(bool, listedAgain);
        QVERIFY(listThree());
        QCOMPARE(listed(), (QStringList{kB, kC, kA}));
        for (const QString &sql : change)
            QVERIFY(env->exec(sql, {kB}));

        wizard->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Order Error")}));
        // The box has a heading, one line for each order at fault and a closing line; with B alone
        // at fault that is 3, and B's line is index 1.
        const QStringList lines = boxes->lastText().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], kB + told);
        QVERIFY(!boxes->lastText().contains(kA) && !boxes->lastText().contains(kC));
        // A deleted or rejected order leaves 2 rows in cachedorders. One that lost its authoriser
        // is off the list but its row stays, so 3 remain there while the list shows 2.
        checkNothingSent(told.contains(QLatin1String("no longer pending")) ? 2 : 3);

        // The list is what would be sent now, with the other workstation's values.
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Send Order Wizard - Step 2"));
        QCOMPARE(listed(), (listedAgain ? QStringList{kB, kC, kA} : QStringList{kC, kA}));
        if (listedAgain) {
            // With no match, value(0) gives an invalid index whose row is -1, and the next check
            // fails instead of reading a wrong row.
            const int b = list()->match(list()->index(0, 0), Qt::DisplayRole, kB, 1, Qt::MatchExactly).value(0).row();
            QVERIFY(b >= 0);
            QCOMPARE(list()->text(b, 4), pendingValue(QStringLiteral("ClientName"), kB));
            QCOMPARE(list()->text(b, 5), pendingValue(QStringLiteral("StartingChequeNo"), kB));
            QCOMPARE(list()->text(b, 6), pendingValue(QStringLiteral("EndChequeNo"), kB));
            QCOMPARE(list()->text(b, 7), pendingValue(QStringLiteral("NoofBooks"), kB));
        }

        // Continued again, the orders go as they now stand.
        const QString end = listedAgain ? pendingValue(QStringLiteral("EndChequeNo"), kB) : QString();
        // Read before the second Continue, since that takes the sent rows out of cachedorders and
        // leaves nothing to compare with.
        const QString by = listedAgain ? pendingValue(QStringLiteral("AuthorisedBy"), kB) : QString();
        boxes->clear();
        wizard->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(env->count(QStringLiteral("orders")), listedAgain ? 3 : 2);
        QCOMPARE(env->count(QStringLiteral("orders"), QStringLiteral("OrderID = ?"), {kB}), listedAgain ? 1 : 0);
        if (listedAgain) {
            QCOMPARE(sentValue(QStringLiteral("EndChequeNo"), kB), OrderSending::BatchSender::padWithZeros(end, 7));
            QCOMPARE(sentValue(QStringLiteral("AuthorisedBy"), kB), by);
        }
        const QStringList fileLines = orderFileLines(wizard->orderFilePath());
        QCOMPARE(fileLines.size(), listedAgain ? 3 : 2);
        QCOMPARE(fileLines.filter(QLatin1Char('\t') + kB + QLatin1Char('\t')).size(), listedAgain ? 1 : 0);
    }

    // Several orders gone or changed: one box names each, and none of the batch goes.
    void everyOrderThatLeftIsNamedInOneBox()
    {
        QVERIFY(listThree());
        // The orders are altered in the sequence A, B, C, one in each way; the box must name them
        // in ID order B, C, A.
        QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET EndChequeNo = '000199' WHERE OrderID = ?"), {kA}));
        QVERIFY(env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {kB}));
        QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET AuthorisedBy = NULL WHERE OrderID = ?"), {kC}));
        wizard->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Order Error")}));
        QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("Nothing was sent and no order file was written: another workstation changed listed "
                                "orders after they were listed.\r\n")
                     + kB
                     + QStringLiteral(" is no longer pending: it was deleted, rejected or sent by another workstation.\r\n")
                     + kC + QStringLiteral(" is no longer authorised.\r\n") + kA
                     + QStringLiteral(" was changed: its series, books, client or authoriser are not as listed.\r\n"
                                      "The list now shows the authorised orders as they are; check it and continue "
                                      "again to send them."));
        // Two rows remain: A, whose series changed, and C, which lost its authoriser but not its
        // row. A alone is still authorised, so the list holds nothing else.
        checkNothingSent(2);
        QCOMPARE(listed(), QStringList{kA});
    }

    // The other workstation's change is not yet committed when the send starts; the
    // send must wait for it and see it, not read around it.
    void changeCommittedWhileTheSendWaitsIsSeen_data()
    {
        QTest::addColumn<bool>("numberingLock");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("told");
        QTest::newRow("deleted by a workstation holding the order's row")
            << false << "DELETE FROM cachedorders WHERE OrderID = ?"
            << " is no longer pending: it was deleted, rejected or sent by another workstation.";
        // Here the send stops at the numbering lock. Were it to read the orders from a snapshot
        // taken before that wait, it would still see the old end number, so the row must be read
        // afresh once the lock is held.
        QTest::newRow("new series by a workstation holding the numbering lock")
            << true << "UPDATE cachedorders SET EndChequeNo = '000250' WHERE OrderID = ?"
            << " was changed: its series, books, client or authoriser are not as listed.";
    }
    void changeCommittedWhileTheSendWaitsIsSeen()
    {
        QFETCH(bool, numberingLock);
        QFETCH(QString, change);
        QFETCH(QString, told);
        QVERIFY(listThree());
        OtherWorkstation other;
        if (numberingLock)
            other.holding << kNumberingLock;
        other.holding << OtherWorkstation::Statement{change, {kB}};
        // This holds the commit back until a session waits for a lock. letGo has to come before
        // Continue, because Continue blocks this thread inside the lock wait and could not release
        // the other side any more.
        other.afterAWaiter = true;
        QVERIFY2(other.begin(), qPrintable(other.failure));
        other.letGo();
        int runs = 0;
        wizard->atAttemptStart = [&](int run, GenConnectionClass &) { runs = run; };
        wizard->cmdContinueStep2_Click();
        QVERIFY(other.join());
        // Without this the test could pass though the two transactions never met. One run is
        // expected: the wait ends with the lock granted, and an order found changed is reported,
        // not tried again.
        QVERIFY(other.sawAWaiter);
        QCOMPARE(runs, 1);
        QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Order Error")}));
        QCOMPARE(boxes->lastText().split(QStringLiteral("\r\n")).value(1), kB + told);
        checkNothingSent(numberingLock ? 3 : 2);
    }

    // Another workstation holds the branch's numbering lock while it sends a batch
    // of its own (trace 1). This send waits for it, or runs again after its lock
    // wait ran out, and then takes the next trace; or, the lock never free, stores
    // nothing and says so in plain words.
    void heldNumberingLock_data()
    {
        QTest::addColumn<QString>("release"); // "while waiting", "at the second run", "never"
        QTest::addColumn<int>("runs");
        QTest::newRow("released while the send waits") << "while waiting" << 1;
        QTest::newRow("lock wait time-out, then run again") << "at the second run" << 2;
        QTest::newRow("held through every run") << "never" << 2; // a lock wait is tried once more
    }
    void heldNumberingLock()
    {
        QFETCH(QString, release);
        QFETCH(int, runs);
        QVERIFY(listThree());
        OtherWorkstation other;
        // The planted trace 1 becomes visible to others together with the lock's release, so a
        // send that picked its number without waiting would also take 1.
        other.holding << kNumberingLock
                      << OtherWorkstation::Statement{
                             QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) "
                                            "VALUES ('1', CURDATE(), 'EB-10001-0000099999-001_050', '10001')"),
                             {}};
        other.afterAWaiter = release == QLatin1String("while waiting");
        QVERIFY2(other.begin(), qPrintable(other.failure));
        if (other.afterAWaiter)
            other.letGo();
        int seen = 0;
        wizard->atAttemptStart = [&](int run, GenConnectionClass &c) {
            seen = run;
            if (release == QLatin1String("while waiting"))
                return;
            // The one-second limit is set on the send's own connection, so run 1 fails after a
            // second and not after the server's much longer default. A session variable is not
            // undone by a rollback, so it still holds for a run 2 on the same connection. QVERIFY
            // in this lambda returns from the lambda alone.
            if (run == 1)
                QVERIFY(c.GetRecordSet(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
            // join waits until the other transaction has ended, so run 2 finds the lock free and
            // trace 1 already visible; with letGo alone the run could race the commit.
            if (run == 2 && release == QLatin1String("at the second run")) {
                other.letGo();
                QVERIFY(other.join());
            }
        };
        wizard->cmdContinueStep2_Click();
        // For "never" this is the first release, made after the send gave up. In the other two
        // cases letGo has been called before, and in one of them join as well, so both must bear a
        // second call.
        other.letGo();
        QVERIFY(other.join());
        QCOMPARE(other.failure, QString());
        QCOMPARE(seen, runs);
        QCOMPARE(env->count(QStringLiteral("orders_auto"), QStringLiteral("OrderTrace = '1'")), 1);
        if (release == QLatin1String("never")) {
            QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Order Error")}));
            QCOMPARE(boxes->lastText(), Transaction::busyText() + QStringLiteral("\r\n\r\nThe orders were not sent: "
                                                                                 "nothing of them is stored, and no "
                                                                                 "order file was written."));
            // The single row is the other workstation's trace 1, committed after the send gave up.
            // checkNothingSent would count it as sent, so the tables are compared one by one.
            QCOMPARE(env->count(QStringLiteral("orders_auto")), 1);
            QCOMPARE(env->count(QStringLiteral("cachedorders")), 3);
            QCOMPARE(orderFiles(), QStringList());
            return;
        }
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(wizard->batchTrace(), QStringLiteral("2"));
        // orders_auto takes one row per order, all with the batch's trace, while sentbatches takes
        // one row for the batch.
        QCOMPARE(env->count(QStringLiteral("orders_auto"), QStringLiteral("OrderTrace = '2'")), 3);
        QCOMPARE(env->count(QStringLiteral("sentbatches")), 1);
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        QCOMPARE(orderFiles(), QStringList{wizard->orderFilePath()});
        QVERIFY(wizard->orderFilePath().contains(QLatin1String("Trace =2,")));
    }

    // The transaction lost to another writer at COMMIT, after its file was written:
    // the next run writes its own file (another batch took trace 1 meanwhile) and the
    // first run's is gone.
    void runAgainAfterTheFileLeavesOneFile()
    {
        QVERIFY(listThree());
        int commits = 0;
        QString lostWith;
        int filesAtLoss = -1;
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &c) {
            // Moments other than Before are passed over without counting, as || stops at the first
            // true operand. The first commit goes on to lose, later ones return here, and commits
            // ends at 2 for two runs.
            if (m != GenConnectionClass::CommitMoment::Before || commits++ > 0)
                return false;
            // A lock wait that runs out ends this run as another writer would.
            env->exec(QStringLiteral("START TRANSACTION"));
            // Scope 99999 is locked by env's open transaction and is not the branch under test, so
            // the send meets this lock here and nowhere earlier. Its own scope 10001 would not do:
            // the send already holds that lock, and env would be the one to wait.
            env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES ('99999', 1)"));
            c.GetRecordSet(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
            c.GetRecordSet(QStringLiteral("SELECT Writes FROM numberingscopes WHERE SortCode = '99999' FOR UPDATE"));
            lostWith = c.lastNativeCode();
            env->exec(QStringLiteral("ROLLBACK"));
            // The file is counted before COMMIT: 1 shows that it was already on disk when the run
            // was lost, so the later check for one file proves a removal.
            filesAtLoss = int(orderFiles().size());
            return false;
        });
        // Trace 1 is taken between the runs, so run 2 gets trace 2 and a different file name. With
        // the same name it could write over the first file, and a forgotten removal would not
        // show.
        wizard->atAttemptStart = [&](int run, GenConnectionClass &) {
            if (run == 2)
                QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) "
                                                 "VALUES ('1', CURDATE(), 'EB-10001-0000099999-001_050', '10001')")));
        };
        wizard->cmdContinueStep2_Click();
        QCOMPARE(lostWith, QStringLiteral("1205"));
        QCOMPARE(filesAtLoss, 1);
        QCOMPARE(commits, 2);
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(wizard->batchTrace(), QStringLiteral("2"));
        QCOMPARE(orderFiles(), QStringList{wizard->orderFilePath()});
        QCOMPARE(orderFileLines(wizard->orderFilePath()).size(), 3);
        QCOMPARE(env->count(QStringLiteral("orders")), 3);
        QCOMPARE(env->count(QStringLiteral("sentbatches")), 1);
    }

    // The send loses a deadlock against a workstation that holds the listed rows
    // (for a column the send does not take) and then wants the numbering lock: its
    // work is rolled back and run again, and the batch goes once without a box.
    void deadlockedSendRunsAgain()
    {
        QVERIFY(listThree());
        OtherWorkstation other;
        // There is no WHERE clause, so all pending rows are locked by the other side. OrderDate is
        // not among the values whose change stops a send, so run 2 still sends all three orders.
        other.holding << OtherWorkstation::Statement{
            QStringLiteral("UPDATE cachedorders SET OrderDate = '2020-01-03'"), {}};
        // More work than the send's at that moment, so that the server rolls the send back.
        for (int i = 0; i < 20; ++i)
            other.holding << OtherWorkstation::Statement{
                QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES ('clerk2', 'x', ?)"),
                {i}};
        other.finishing << kNumberingLock;
        // The cycle needs this order: the send takes the numbering lock and stops at the rows, and
        // then the other side asks for the numbering lock. Without the wait the other side could
        // get that lock first, and the send would just queue behind it.
        other.afterAWaiter = true;
        QVERIFY2(other.begin(), qPrintable(other.failure));
        other.letGo();
        int runs = 0;
        wizard->atAttemptStart = [&](int run, GenConnectionClass &) { runs = run; };
        wizard->cmdContinueStep2_Click();
        QVERIFY(other.join());
        // An empty failure shows that the server rolled back the send and not the other
        // workstation; two runs show that the send then started over.
        QCOMPARE(other.failure, QString());
        QCOMPARE(runs, 2);
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(env->count(QStringLiteral("orders")), 3);
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        QCOMPARE(orderFiles(), QStringList{wizard->orderFilePath()});
    }

    // A send that loses to other writers again and again (a cluster's nodes
    // certifying the same rows) runs again with growing pauses until it goes; one
    // that can never go stops after its time, not after a count, and says that
    // nothing was sent.
    void sendThatKeepsLosingRunsAgainUntilItGoes_data()
    {
        QTest::addColumn<int>("losses"); // -1: every run
        QTest::addColumn<int>("limitMs");
        QTest::newRow("lost nine times, then goes") << 9 << 60000;
        QTest::newRow("lost every time until the time runs out") << -1 << 1500;
    }
    void sendThatKeepsLosingRunsAgainUntilItGoes()
    {
        QFETCH(int, losses);
        QFETCH(int, limitMs);
        QVERIFY(listThree());
        OrderSending::BatchSender::setRunAgainFor(limitMs);
        int runs = 0;
        wizard->atAttemptStart = [&](int run, GenConnectionClass &c) {
            runs = run;
            // SIGNAL raises the server's deadlock error 1213 without a second connection. It comes
            // at the start of a run, before a file is written, which is why the final text speaks
            // of no file written and not of one that was not kept.
            if (losses < 0 || run <= losses)
                c.GetRecordSet(QStringLiteral("SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = "
                                              "'Deadlock found when trying to get lock; try restarting transaction'"));
        };
        QElapsedTimer took;
        took.start();
        wizard->cmdContinueStep2_Click();
        if (losses >= 0) {
            // Nine lost runs and the one that goes make 10.
            QCOMPARE(runs, losses + 1);
            QCOMPARE(boxes->titles(), QStringList{kAsk});
            QCOMPARE(env->count(QStringLiteral("orders")), 3);
            QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
            QCOMPARE(orderFiles(), QStringList{wizard->orderFilePath()});
            return;
        }
        // More than six runs inside 1500 ms show that the pauses begin short and that no small
        // count ends the send, unlike a lock wait, which is tried just once more. The elapsed time
        // must reach the limit, and five seconds of slack allow for the last run and a slow
        // machine.
        QVERIFY2(runs > 6, qPrintable(QString::number(runs)));
        QVERIFY(took.elapsed() >= limitMs);
        QVERIFY(took.elapsed() < limitMs + 5000);
        QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Order Error")}));
        QCOMPARE(boxes->lastText(), Transaction::busyText() + QStringLiteral("\r\n\r\nThe orders were not sent: nothing "
                                                                             "of them is stored, and no order file was "
                                                                             "written."));
        checkNothingSent(3);
    }

    // Three workstations send their own orders of one branch at the same moment,
    // round after round: each batch goes, none gives up, no trace is taken twice.
    void threeWorkstationsSendingOneBranchNeverGiveUp()
    {
        const int workstations = 3, rounds = 8;
        // Workstation and round make 24 different IDs, 3 times 8, so no thread lists or sends
        // another's order; what they compete for is the branch's numbering.
        auto idOf = [](int w, int r) { return QStringLiteral("EB-10001-W%1-%2_050").arg(w).arg(r); };
        for (int w = 0; w < workstations; ++w)
            for (int r = 0; r < rounds; ++r) {
                PendingOrder o;
                o.id = idOf(w, r);
                QVERIFY(insertPending(*env, o));
            }
        std::mutex m;
        QStringList gaveUp;
        int sent = 0;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int w = 0; w < workstations; ++w) {
            // w is copied because the loop variable changes while the threads run; the rest is
            // captured by reference and is still needed until the waits below are over. The
            // connection is made inside the thread, so that no two threads share one.
            threads.emplace_back(QThread::create([&, w] {
                GenConnectionClass c;
                for (int r = 0; r < rounds; ++r) {
                    try {
                        RecordSetPtr listed = c.GetRecordSet(OrderSending::listingStatement(true)
                                                                 + QStringLiteral(" AND OrderID = ?"),
                                                             {QStringLiteral("10001"), idOf(w, r)});
                        // Thrown as a VbError so that a failed listing lands in gaveUp with its
                        // order ID; an exception that left the thread function would end the
                        // program.
                        if (!listed)
                            throw VbError::objectNotSet();
                        OrderSending::BatchSender sender(c);
                        sender.send(*listed, {QStringLiteral("10001"), QStringLiteral("EB"), QStringLiteral("note"),
                                              QStringLiteral("clerk%1").arg(w), QDate::currentDate()});
                        // Taken after send has returned: the mutex guards the counter and the
                        // list, and must not cover the send, or the threads would go one after
                        // another and never compete.
                        std::lock_guard lock(m);
                        ++sent;
                    } catch (const VbError &e) {
                        std::lock_guard lock(m);
                        gaveUp << idOf(w, r) + QStringLiteral(": ") + e.description;
                    }
                }
            }));
            threads.back()->start();
        }
        for (auto &t : threads)
            QVERIFY(t->wait(300000));
        QCOMPARE(gaveUp, QStringList());
        QCOMPARE(sent, workstations * rounds);
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        QCOMPARE(env->count(QStringLiteral("orders")), workstations * rounds);
        // 24 different traces for 24 batches leave no room for a duplicate. orderFiles is then
        // held to the same total, and none of the files may still carry its .pending name.
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(DISTINCT BatchTrace) FROM sentbatches")).toInt(),
                 workstations * rounds);
        QCOMPARE(orderFiles().size(), workstations * rounds);
        QCOMPARE(orderFiles().filter(QStringLiteral(".pending")), QStringList());
    }

    // A pending row that vanishes between the locked read and the DELETE (here a
    // trigger in the send's own transaction takes it): the whole batch stays.
    void deleteThatTakesFewerRowsStoresNothing()
    {
        QVERIFY(listThree());
        // The ID is written into the trigger text because DDL takes no bound values. The trigger
        // removes C's pending row alone, so A and B are moved normally and the DELETE finds 2 rows
        // where 3 were inserted.
        QVERIFY(env->exec(QStringLiteral("CREATE TRIGGER vanishing_order BEFORE INSERT ON orders FOR EACH ROW "
                                         "DELETE FROM cachedorders WHERE OrderID = NEW.OrderID AND NEW.OrderID = '%1'")
                              .arg(kC)));
        wizard->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Order Error")}));
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("Only 2 of the 3 orders being moved were still pending when they were taken off the "
                                "pending list; please list the orders again.\r\n\r\nThe orders were not sent: nothing "
                                "of them is stored, and their order file %1 was not kept.")
                     .arg(fileOfThree()));
        // Three are pending again: the trigger's delete belonged to the send's transaction, so the
        // rollback brings C back with A and B.
        checkNothingSent(3);
    }

    // The failure is told once, and then what is stored: the driver's words alone
    // never end the send.
    void failedStatementIsToldOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("text");
        // QtTest calls the data function before init, when no wizard exists to ask for a path, so
        // the file name is computed: today's date, trace 1, three orders.
        const QString notSent = QStringLiteral("The orders were not sent: nothing of them is stored, and their order "
                                               "file %1 was not kept.")
                                    .arg(fileOfThree());
        // GetRecordSet's own box tells the refusal; the send's box only what is stored.
        QTest::newRow("statement refused to the account")
            << "no DELETE grant" << QStringList{QStringLiteral("Error on data access"), QStringLiteral("Order Error")}
            << notSent;
        QTest::newRow("order already in the sent register")
            << "sent before" << QStringList{QStringLiteral("Order Error")}
            << QStringLiteral("Duplicate entry '%1' for key 'PRIMARY'.\r\n\r\n").arg(kC) + notSent;
    }
    void failedStatementIsToldOnce()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, titles);
        QFETCH(QString, text);
        // The account gets the other three rights but not DELETE, so the batch gets through its
        // inserts and its file and fails at taking the orders off the pending list. It is switched
        // before listThree, which makes the wizard.
        if (fault == QLatin1String("no DELETE grant"))
            QVERIFY(env->useLimitedAccount(QStringLiteral("sender"), QStringLiteral("SELECT, INSERT, UPDATE")));
        QVERIFY(listThree());
        // Planted after the listing, so that the list still shows all three orders and the clash
        // on C comes up in the send.
        if (fault == QLatin1String("sent before"))
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent) VALUES (?, '2024-3-7')"), {kC}));
        wizard->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{kAsk} + titles);
        QCOMPARE(boxes->lastText(), text);
        // checkNothingSent does not fit here, because the planted sentorders row would make
        // sentRows 1.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 3);
        QCOMPARE(env->count(QStringLiteral("orders")) + env->count(QStringLiteral("orders_auto")), 0);
        QCOMPARE(orderFiles(), QStringList());
    }
};

QTEST_MAIN(tst_sendRaces)
#include "tst_sendRaces.moc"
