// The rejected-orders window: which rejections it lists and how, and resending,
// which puts the order back and marks the row together or not at all (also when
// the connection breaks, or the order is pending already).
#include "../dispatch/DispatchFixture.h"
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "orders/OrderMoves.h"
#include "orders/frmRejectedOrders.h"
#include "platform/RecordingDialogs.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

namespace {

// init() stores A and B for the working branch 10001 and C for 10002. A has a reason and an
// authoriser and B has neither, so together they cover both forms of a listed row.
const QString A = QStringLiteral("EB-10001-0000000001-001_200");
const QString B = QStringLiteral("EB-10001-0000000002-001_25");
const QString C = QStringLiteral("EB-10002-0000000003-001_50");

// Returns null if the window has no such list, and the helpers below use the result unchecked.
QTreeWidget *list(const QWidget &w) { return w.findChild<QTreeWidget *>(QStringLiteral("lstReviewOrders")); }

// Returns the cells of the first line whose first column is the identifier, or an empty list if
// there is none. Callers that take last() therefore need the order to be listed.
QStringList row(const QWidget &w, const QString &id)
{
    for (int i = 0; i < list(w)->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list(w)->topLevelItem(i);
        if (item->text(0) != id)
            continue;
        QStringList cells;
        for (int c = 0; c < item->columnCount(); ++c)
            cells << item->text(c);
        return cells;
    }
    return {};
}

// An unknown identifier leaves the current line as it was, without any failure. If the order is
// listed more than once, the last matching line ends up current.
void select(QWidget &w, const QString &id)
{
    for (int i = 0; i < list(w)->topLevelItemCount(); ++i)
        if (list(w)->topLevelItem(i)->text(0) == id)
            list(w)->setCurrentItem(list(w)->topLevelItem(i));
}

} // namespace

// Each test starts from the same three rejected orders, signed in as clerk2 in branch 10001.
// Results are read back from the database through resentState() and pendingRow() rather than from
// the window alone, because the order and its mark live in two tables that must agree.
class tst_rejectedorders : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    // Stores one rejection. Whatever is not a parameter is the same for each order, including the
    // cheque range: 2 books of 50 leaves make 100 numbers, 000101 to 000200. The refusal tests
    // calculate their overlaps from that range.
    bool reject(const QString &id, const QString &sortCode, const QString &reason, const QString &authoriser,
                const QString &when)
    {
        // The values are bound in the order of the placeholders, which is not the order of the
        // parameters: the authoriser comes before the identifier.
        return env->exec(
            QStringLiteral("INSERT INTO cachedorders_rejected (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                           "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                           "ClientName, ClientNo, AlternateClientNo, rejection_reason, date_rejected, rejected_by) "
                           "VALUES ('7', ?, ?, ?, 'Current', 'ZMW', '2026-03-05', '2', '50', 'Medium', '000101', "
                           "'000200', 'Mwansa Trading', '0000000001', 'ALT-1', ?, ?, 'officer1')"),
            {sortCode, authoriser, id, reason, when});
    }
    // Gives one group per rejection of the order, oldest first, joined by commas: flag, who resent
    // it, and whether a date is set. An untouched row reads 0|-|0 and one resent by clerk2 reads
    // 1|clerk2|1. The dash stands in for NULL, which CONCAT_WS would otherwise leave out, shifting
    // the fields.
    QString resentState(const QString &id) const
    {
        return env->scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', is_resent, IFNULL(resent_by, '-'), "
                                          "date_resent IS NOT NULL) ORDER BY date_rejected) FROM cachedorders_rejected "
                                          "WHERE OrderID = ?"),
                           {id})
            .toString();
    }
    // The pending order as one line of text, empty if it is not pending. IFNULL keeps the place of
    // a missing authoriser, so such an order reads 7|10001||000101 and so on, with two bars
    // together.
    QString pendingRow(const QString &id) const
    {
        return env->scalar(QStringLiteral("SELECT CONCAT_WS('|', OrderTrace, SortCode, IFNULL(AuthorisedBy, ''), StartingChequeNo, "
                                          "EndChequeNo, AlternateClientNo) FROM cachedorders WHERE OrderID = ?"),
                           {id})
            .toString();
    }

private slots:
    void initTestCase()
    {
        // The listing test expects an English month name in 2026-Mar,06, which must not depend on
        // the language of the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        env = std::make_unique<TestEnv>(QStringLiteral("rejectedorders"));
        REQUIRE_ENV(*env);
    }
    // The tables are emptied before the rejections are inserted, and branch, user and series type
    // are set before any test constructs its window.
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("cachedorders_rejected"),
                       QStringLiteral("users_logs")});
        QVERIFY(reject(A, QStringLiteral("10001"), QStringLiteral("Insufficient Funds"), QStringLiteral("supervisor"),
                       QStringLiteral("2026-03-06 10:00:00")));
        QVERIFY(reject(B, QStringLiteral("10001"), QString(), QString(), QStringLiteral("2026-03-07 11:00:00")));
        QVERIFY(reject(C, QStringLiteral("10002"), QStringLiteral("Closed"), QString(),
                       QStringLiteral("2026-03-07 12:00:00")));
        // One data row of resendIsWholeOrNothing() kills a connection on purpose, so each test
        // begins with the shared one reset.
        GenModule::resetSharedConnection();
        GenModule::sortCode = QStringLiteral("10001");
        // This name is expected later in resent_by and in the list's last column.
        TestEnv::signIn(QStringLiteral("clerk2"));
        GenModule::SeriesType = QStringLiteral("Individual");
        // Resending looks in these tables for the same order or for numbers already given out. A
        // row left by an earlier refusal case, such as NEW-1 with 000150 to 000160, could make a
        // later resend fail.
        env->truncate({QStringLiteral("orders"), QStringLiteral("sentorders"), QStringLiteral("clientdetails")});
    }
    void cleanup()
    {
        // The observer set by a test refers to that test's local variables, so it must be gone
        // before anything else can call it.
        OrderMoves::setObserver({});
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // Checks all twelve columns of A, then only the last three of B. The date shown is the day of
    // rejection, 2026-03-06, and not the order date, 2026-03-05.
    void listing()
    {
        // Done before the window is constructed, because the list is read without a refresh.
        env->exec(QStringLiteral("UPDATE cachedorders_rejected SET is_alerted = 1, alert_user = 'teller' WHERE OrderID = ?"),
                  {A});
        frmRejectedOrders w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Rejected Orders"));
        QCOMPARE(list(w)->topLevelItemCount(), 2); // the working branch only
        QCOMPARE(row(w, A), (QStringList{A, "7", "Mwansa Trading", "0000000001", "000101", "000200", "2", "2026-Mar,06",
                                         "ZMW", "Insufficient Funds", "Alerted To teller", "Not Resent"}));
        // From column 9 on: reason, alert and resent state. A rejection without a reason shows an
        // empty cell.
        QCOMPARE(row(w, B).mid(9), (QStringList{"", "No Alert", "Not Resent"}));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void resending_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("pending");
        QTest::newRow("an authorised order comes back authorised") << A << "7|10001|supervisor|000101|000200|ALT-1";
        QTest::newRow("an unauthorised one unauthorised") << B << "7|10001||000101|000200|ALT-1";
    }
    // Follows a successful resend through everything it touches: the question, the pending copy,
    // the mark on the rejection, the line in the list and the log. The pending copy is compared
    // twice, once against a few fixed values and once column by column with the rejected row, so a
    // column dropped while copying is noticed.
    void resending()
    {
        QFETCH(QString, id);
        frmRejectedOrders w;
        select(w, id);
        boxes->answers = {Platform::vbYes};
        w.cmdReSendOrder_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Reject Confirmation")});
        QCOMPARE(boxes->lastText(), QStringLiteral("Are you sure you want to resend this rejected order? "));
        QTEST(pendingRow(id), "pending");
        QCOMPARE(env->orderColumns(QStringLiteral("cachedorders"), id),
                 env->orderColumns(QStringLiteral("cachedorders_rejected"), id));
        QCOMPARE(resentState(id), QStringLiteral("1|clerk2|1"));
        // The window is not refreshed by the test, so the resend itself must update the list.
        QCOMPARE(row(w, id).last(), QStringLiteral("Resent By clerk2"));
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Rejected Order' AND "
                                                                         "log_details = ?"),
                            {id}),
                 1);

    }

    // No line is selected here, so the handler works with whatever line the window made current.
    // After a no there must be neither a pending order nor a log entry.
    void resendAnsweredNoChangesNothing()
    {
        frmRejectedOrders w;
        boxes->answers = {Platform::vbNo};
        w.cmdReSendOrder_Click();
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        QCOMPARE(resentState(A), QStringLiteral("0|-|0"));
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    // Two rejections share one identifier, but only one pending order may result. It takes the
    // authoriser of the later rejection, manager, and both rejections are marked, so that the
    // older one cannot be resent afterwards.
    void orderRejectedTwiceComesBackOnce()
    {
        QVERIFY(reject(A, QStringLiteral("10001"), QStringLiteral("Signature missing"), QStringLiteral("manager"),
                       QStringLiteral("2026-03-09 09:00:00")));
        frmRejectedOrders w;
        select(w, A);
        boxes->answers = {Platform::vbYes};
        w.cmdReSendOrder_Click();
        QVERIFY2(boxes->boxes.size() == 1, qPrintable(boxes->lastText()));
        QCOMPARE(pendingRow(A).section('|', 2, 2), QStringLiteral("manager")); // as last rejected
        QCOMPARE(resentState(A), QStringLiteral("1|clerk2|1,1|clerk2|1"));
    }

    // A rejected row marked as resent must always have its pending order, and
    // a pending order never comes back twice.
    void resendIsWholeOrNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("box");
        QTest::newRow("connection killed between copy and marking") << "kill" << "Fatal error on data source";
        QTest::newRow("refused by the key: the order is pending already") << "pending" << "Listing Error";
    }
    // Breaks the resend in one of two ways, checks that nothing was changed, then removes the
    // cause and resends the same order. The second part shows that a failed attempt leaves neither
    // a half-made state nor an unusable connection behind.
    void resendIsWholeOrNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, box);
        PendingOrder already;
        already.id = A;
        // An authoriser of its own, different from that of the rejected order A.
        already.authorisedBy = QStringLiteral("someone");
        if (fault == QLatin1String("pending"))
            QVERIFY(insertPending(*env, already));
        frmRejectedOrders w;
        select(w, A);
        if (fault == QLatin1String("kill"))
            OrderMoves::setObserver([&](OrderMoves::Moment m, GenConnectionClass &c) {
                if (m == OrderMoves::Moment::Copied)
                    QVERIFY(env->killConnection(c));
            });
        boxes->answers = {Platform::vbYes};
        w.cmdReSendOrder_Click();
        // One box after the question: the broken connection's own, or the refusal.
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Reject Confirmation"), box}));
        if (fault == QLatin1String("pending"))
            QCOMPARE(boxes->lastText(), QStringLiteral("The order ") + A
                                            + QStringLiteral(" is already pending, so it was not resent."));
        QCOMPARE(resentState(A), QStringLiteral("0|-|0"));
        // The one row allowed in the pending case is the order inserted beforehand, not a second
        // copy.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), fault == QLatin1String("pending") ? 1 : 0);
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
        QCOMPARE(row(w, A).last(), QStringLiteral("Not Resent"));

        // Without this the second attempt would have its connection killed as well.
        OrderMoves::setObserver({});
        // Removes the order that caused the refusal; after a killed connection there is nothing to
        // delete.
        env->exec(QStringLiteral("DELETE FROM cachedorders"));
        boxes->clear();
        w.cmdRefresh_Click();
        select(w, A);
        boxes->answers = {Platform::vbYes};
        w.cmdReSendOrder_Click();
        QCOMPARE(resentState(A), QStringLiteral("1|clerk2|1"));
    }

    // The same rejected order resent from two workstations, or resent after
    // others took its numbers, would print one cheque number twice. The rejected
    // order A: branch 10001, client 0000000001, Current, cheques 000101 to 000200.
    void resendRefusals_data()
    {
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("refusal"); // empty: resent
        // The start of the message about numbers in use; each row adds whether the holder is
        // pending or sent, and its identifier.
        const QString overlap = QStringLiteral("its cheque numbers 000101 to 000200 have been given to the ");
        // Takes plain text for the first three values but a QString for the refusal, since an
        // empty one has a meaning: the resend must succeed.
        auto row = [](const char *name, const char *type, const char *situation, const QString &refusal) {
            QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(situation) << refusal;
        };
        row("pending already", "Individual", "pending",
            QStringLiteral("The order ") + A + QStringLiteral(" is already pending, so it was not resent."));
        row("sent already", "Individual", "sentorders",
            QStringLiteral("The order ") + A + QStringLiteral(" has been sent already, so it was not resent."));
        row("sent already, in orders", "Individual", "orders",
            QStringLiteral("The order ") + A + QStringLiteral(" has been sent already, so it was not resent."));
        row("resent already", "Individual", "resent",
            QStringLiteral("The order ") + A + QStringLiteral(" has been resent already, so it was not resent again."));
        row("individual: the client's pending order holds them", "Individual", "pending same client",
            overlap + QStringLiteral("pending order NEW-1"));
        row("individual: the client's sent order holds them", "Individual", "sent same client",
            overlap + QStringLiteral("sent order NEW-1"));
        // With individual series, numbers count per client. Client 0000000042 may hold 000150 to
        // 000160 although A covers them for client 0000000001.
        row("individual: another client's numbers are its own", "Individual", "pending other client", QString());
        // The client renumbered since its order was rejected: its series went on under the new number.
        row("individual: the client's later number holds them", "Individual", "renumbered to",
            overlap + QStringLiteral("pending order NEW-1"));
        row("individual: the client's former number holds them", "Individual", "renumbered from",
            overlap + QStringLiteral("pending order NEW-1"));
        row("running: another client of the branch holds them", "Running", "pending other client",
            overlap + QStringLiteral("pending order NEW-1"));
        row("running in capitals", "RUNNING", "pending other client", overlap + QStringLiteral("pending order NEW-1"));
        row("running: stored with blanks as an import stores them", "Running", "blanks",
            overlap + QStringLiteral("pending order NEW-1"));
        row("running: another branch's numbers are its own", "Running", "other branch", QString());
        row("running: a re-order repeats numbers by design", "Running", "reorder", QString());
        row("running: the next numbers touch, no overlap", "Running", "adjacent", QString());
        row("account type running: the same type holds them", "Account Type Running", "pending other client",
            overlap + QStringLiteral("pending order NEW-1"));
        row("account type running: another type's numbers are its own", "Account Type Running", "other type",
            QString());
    }
    // Sets up one competing order or mark, tries to resend A, and expects either a full success or
    // a refusal that leaves both tables and the log as they were.
    void resendRefusals()
    {
        QFETCH(QString, seriesType);
        QFETCH(QString, situation);
        QFETCH(QString, refusal);
        GenModule::SeriesType = seriesType;
        // The standard competitor holds 000150 to 000160, which lies wholly inside A's 000101 to
        // 000200. The branches below change only what their situation needs, so the other fields
        // keep the defaults of PendingOrder.
        PendingOrder holder;
        holder.id = QStringLiteral("NEW-1");
        holder.clientNo = QStringLiteral("0000000001");
        holder.start = QStringLiteral("000150");
        holder.end = QStringLiteral("000160");
        if (situation == QLatin1String("pending")) {
            holder.id = A;
            QVERIFY(insertPending(*env, holder));
        } else if (situation == QLatin1String("sentorders")) {
            // This row carries no cheque numbers, so the refusal can only come from the
            // identifier.
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent) VALUES (?, CURDATE())"), {A}));
        } else if (situation == QLatin1String("orders") || situation == QLatin1String("sent same client")) {
            // One insert serves two situations. Under A's own identifier the message must say that
            // the order was sent already, even though the numbers overlap too; under NEW-1 only
            // the overlap can be the reason.
            QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, AccountType, "
                                             "StartingChequeNo, EndChequeNo) VALUES (?, '10001', '0000000001', "
                                             "'Current', '000150', '000160')"),
                              {situation == QLatin1String("orders") ? A : holder.id}));
        } else if (situation == QLatin1String("resent")) {
            // Marked directly in the table as resent by another user, before the window is
            // constructed. No date is set, so the state reads 1|other|0 and must still read so
            // after the refusal.
            QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders_rejected SET is_resent = 1, resent_by = 'other' "
                                             "WHERE OrderID = ?"),
                              {A}));
        } else {
            // Every remaining situation except this one involves a different client, the
            // renumbered ones included.
            if (situation != QLatin1String("pending same client"))
                holder.clientNo = QStringLiteral("0000000042");
            // The ranges share the single number 200. Compared as text, a leading blank sorts
            // before a zero, so " 249" would fall below "000101" and the overlap would be missed;
            // the numbers have to be compared by value.
            if (situation == QLatin1String("blanks")) {
                holder.start = QStringLiteral(" 200");
                holder.end = QStringLiteral(" 249");
            }
            if (situation == QLatin1String("other branch"))
                holder.sortCode = QStringLiteral("10002");
            if (situation == QLatin1String("reorder"))
                holder.id = QStringLiteral("NEW-1*R");
            // A ends at 000200 and this range starts at 000201. Treating touching ranges as
            // overlapping would refuse a legitimate resend.
            if (situation == QLatin1String("adjacent")) {
                holder.start = QStringLiteral("000201");
                holder.end = QStringLiteral("000250");
            }
            if (situation == QLatin1String("other type"))
                holder.accountType = QStringLiteral("Savings");
            if (situation.startsWith(QLatin1String("renumbered"))) {
                // The direction decides who is the newer client. For "renumbered to", 0000000042
                // is the current number and 0000000001 the old one; for "renumbered from" it is
                // the reverse. Both must lead from A's client to the holder's pending order.
                const bool to = situation == QLatin1String("renumbered to");
                QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (SortCode, ClientNo, OldClientNo, "
                                                 "ClientName) VALUES ('10001', ?, ?, 'Renumbered Client')"),
                                  {to ? holder.clientNo : QStringLiteral("0000000001"),
                                   to ? QStringLiteral("0000000001") : holder.clientNo}));
            }
            QVERIFY(insertPending(*env, holder));
        }
        // Taken after the set-up, because the situation itself may already have marked the
        // rejection or added a pending order.
        const QString before = resentState(A);
        const int pendingBefore = env->count(QStringLiteral("cachedorders"));

        frmRejectedOrders w;
        select(w, A);
        boxes->answers = {Platform::vbYes};
        w.cmdReSendOrder_Click();
        if (refusal.isEmpty()) {
            // The question alone: a successful resend shows no further box.
            QCOMPARE(boxes->boxes.size(), 1);
            QCOMPARE(pendingRow(A), QStringLiteral("7|10001|supervisor|000101|000200|ALT-1"));
            QCOMPARE(resentState(A), QStringLiteral("1|clerk2|1"));
            return;
        }
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Reject Confirmation"), QStringLiteral("Listing Error")}));
        // Only part of the text is compared, as the overlap messages name the numbers and the
        // holder within a longer sentence.
        QVERIFY2(boxes->lastText().contains(refusal), qPrintable(boxes->lastText()));
        QCOMPARE(env->count(QStringLiteral("cachedorders")), pendingBefore);
        QCOMPARE(resentState(A), before);
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    // With an empty list there is no line to act on. The question is still asked, and the failure
    // must then be reported rather than passed over in silence.
    void resendWithoutRowNamesTheFailure()
    {
        env->exec(QStringLiteral("DELETE FROM cachedorders_rejected"));
        frmRejectedOrders w;
        boxes->answers = {Platform::vbYes};
        w.cmdReSendOrder_Click();
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Reject Confirmation"), QStringLiteral("Listing Error")}));
        QCOMPARE(boxes->lastStyle(), 65);
    }

    // The search text occurs only in B, so B must become the current line without being selected,
    // and the resend must act on it. Checking both the count for B and the total shows that no
    // other order came back with it.
    void searchNarrowsTheRowThatActs()
    {
        frmRejectedOrders w;
        w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"))->setText(QStringLiteral("_25"));
        QCOMPARE(list(w)->currentItem()->text(0), B);
        boxes->answers = {Platform::vbYes};
        w.cmdReSendOrder_Click();
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ?"), {B}), 1);
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 1);
    }
};

QTEST_MAIN(tst_rejectedorders)
#include "tst_rejectedorders.moc"
