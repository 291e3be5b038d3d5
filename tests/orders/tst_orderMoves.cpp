// Another workstation between a window's listing and its action: the action
// changes nothing and says in one box what it found. The writers of numbers
// (series editor, resend, re-order, older editor) wait for the branch's
// numbering lock, and the resend reads only after it holds it.
#include "../dispatch/DispatchFixture.h"
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "core/Transaction.h"
#include "orders/OrderMoves.h"
#include "orders/OrderListModel.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmModifySeries.h"
#include "orders/frmPlaceOrders.h"
#include "orders/frmRejectedOrders.h"
#include "orders/frmResendOrder.h"
#include "orders/frmReviewOrders.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSemaphore>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// T and U are inserted as pending orders by init() before each test. R and S have no row until a
// test inserts one itself.
const QString T = QStringLiteral("EB-10001-0000000001-001_150"); // the listed order
const QString U = QStringLiteral("EB-10001-0000000002-001_50");  // another, left alone
const QString R = QStringLiteral("EB-10001-0000000003-001_200"); // rejected
const QString S = QStringLiteral("EB-10001-0000000004-001_300"); // sent

// These fifteen columns serve both as an INSERT list and as a SELECT list, so a row can be copied
// between tables without its OrderTrace or dates changing. The literal VALUES lists further down
// follow this order by position; a column added or moved here must be added or moved in each of
// them.
const char *const kOrderColumns = "OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
                                  "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                                  "ClientNo, AlternateClientNo";

template <typename Tree> void selectRow(Tree *list, const QString &id)
{
    // Column 0 is taken to hold the order's ID. When no row matches, the current item stays as it
    // was, so a missing order shows up later, in the test's comparison of boxes or tables.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == id)
            list->setCurrentItem(list->topLevelItem(i));
}

// The review window's row, once its listing has ended.
void selectRow(frmReviewOrders &w, const QString &id)
{
    // Without the wait the loop could run over a model that is still being filled and select
    // nothing. This overload takes the window by reference, so calls that pass a tree pointer
    // still go to the template.
    w.waitForRows();
    OrderListModel *m = w.listModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->text(r, 0) == id)
            w.findChild<QTreeView *>(QStringLiteral("lstReviewOrders"))->setCurrentIndex(m->index(r, 0));
}

} // namespace

// One test database serves the whole class, while the rows, the sign-in and the dialog recorder
// are made anew around each test row. Most tests open a window or take a listing, change the
// database behind its back, run the action, and compare a text snapshot of the tables with one
// taken just before.
class tst_orderMoves : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by the class: made in init() and deleted in cleanup(). Tests load it with answers
    // before an action and read the titles and texts of the boxes afterwards.
    Platform::RecordingDialogService *boxes = nullptr;

    // Every table an order can stand in, and the audit lines, as text.
    QString tables() const
    {
        // The snapshot takes in users_logs, so an action that changed no order but still wrote an
        // audit line also fails the comparison.
        QStringList out;
        for (const char *table :
             {"cachedorders", "cachedorders_rejected", "orders", "sentorders", "reorders", "users_logs"}) {
            QSqlQuery q(env->admin());
            // Sorting by the first four columns keeps the text the same for the same rows,
            // whatever order the server would otherwise return them in.
            q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4").arg(QLatin1String(table)));
            while (q.next()) {
                QStringList cells;
                // NULL is spelt out so that it differs from an empty string. Without this, an
                // action that turned the NULL in AuthorisedBy into '' would go unnoticed.
                for (int c = 0; c < q.record().count(); ++c)
                    cells << (q.isNull(c) ? QStringLiteral("NULL") : q.value(c).toString());
                // The table's name in front of each row makes a move between tables visible even
                // if the cells were identical.
                out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        }
        return out.join(QLatin1Char('\n'));
    }

    // What another workstation does to the listed order.
    void interfere(const QString &kind, const QString &id)
    {
        // "rejected" and "sent" first copy the order and then fall through to the DELETE at the
        // end; "deleted" matches no branch and goes straight there. "series", "books" and
        // "authorised" leave the order pending and return early.
        const QString columns = QLatin1String(kOrderColumns);
        if (kind == QLatin1String("rejected")) {
            // The copy has to come before the DELETE, because it reads the row out of
            // cachedorders.
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (%1, rejection_reason, date_rejected, "
                                             "rejected_by) SELECT %1, 'elsewhere', now(), 'other' FROM cachedorders "
                                             "WHERE OrderID = ?")
                                  .arg(columns),
                              {id}));
        } else if (kind == QLatin1String("sent")) {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (%1) SELECT %1 FROM cachedorders WHERE OrderID = ?")
                                  .arg(columns),
                              {id}));
            // A sent order stands in two tables, its data in orders and its dispatch in
            // sentorders, so both rows are written.
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer) VALUES "
                                             "(?, CURDATE(), 'other')"),
                              {id}));
        } else if (kind == QLatin1String("series")) {
            // The new range 000301 to 000350 is again 50 numbers, so it still fits one book of 50
            // leaves and only the numbers differ from the listing.
            QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET StartingChequeNo = '000301', EndChequeNo = "
                                             "'000350' WHERE OrderID = ?"),
                              {id}));
            return;
        } else if (kind == QLatin1String("books")) {
            // Two books of 25 leaves make the same 50 numbers as one book of 50. The range 000101
            // to 000150 therefore stays right, and the action must notice the change from the
            // books and leaves alone.
            QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET NoofBooks = '2', NoOfLeaves = '25' WHERE "
                                             "OrderID = ?"),
                              {id}));
            return;
        } else if (kind == QLatin1String("authorised")) {
            QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET AuthorisedBy = 'other' WHERE OrderID = ?"), {id}));
            return;
        }
        // Reached by "deleted", "rejected" and "sent"; afterwards the order is no longer pending.
        QVERIFY(env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {id}));
    }

    // Holds the branch's numbering lock on the administrative connection, as a
    // workstation in the middle of a save does.
    void holdNumbering(const QString &sortCode)
    {
        // The transaction is left open on purpose, since the row lock lasts only as long as it
        // does. The caller has to end it with ROLLBACK; cleanup() does so as well, for a test that
        // stopped at a failed check.
        QVERIFY(env->exec(QStringLiteral("START TRANSACTION")));
        // The upsert locks the branch's row whether or not it exists yet, so the first save of a
        // branch is held up just like a later one.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES (?, 1) "
                                         "ON DUPLICATE KEY UPDATE Writes = Writes + 1"),
                          {sortCode}));
    }

private slots:
    void initTestCase()
    {
        // A fixed locale keeps numbers and dates formatted through QLocale's default the same on
        // any machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        env = std::make_unique<TestEnv>(QStringLiteral("ordermoves"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // Every table that tables() reads is emptied here, so counts such as "one audit line"
        // start from zero. clientdetails is not among them; the test that fills it empties it
        // itself.
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("cachedorders_rejected"),
                       QStringLiteral("orders"), QStringLiteral("sentorders"), QStringLiteral("reorders"),
                       QStringLiteral("users_logs")});
        // The two pending series lie apart: U has 1 to 50 and T has 101 to 150. A 50-leaf series
        // from 51 fits exactly between them, while one from 26 runs to 75 and meets U.
        PendingOrder t;
        t.id = T;
        t.authorisedBy = QString();
        t.clientNo = QStringLiteral("0000000001");
        t.books = QStringLiteral("1");
        t.start = QStringLiteral("000101");
        t.end = QStringLiteral("000150");
        QVERIFY(insertPending(*env, t));
        PendingOrder u;
        u.id = U;
        u.authorisedBy = QVariant(); // NULL: unauthorised as well
        u.clientNo = QStringLiteral("0000000002");
        u.books = QStringLiteral("1");
        u.start = QStringLiteral("000001");
        u.end = QStringLiteral("000050");
        QVERIFY(insertPending(*env, u));
        GenModule::resetSharedConnection();
        GenModule::sortCode = QStringLiteral("10001");
        TestEnv::signIn(QStringLiteral("officer1"));
        // The series editor is used under this right. The "Running" type set next is what the
        // tests rely on unless they set another, and setting it here undoes the change made by a
        // previous data row.
        GenModule::CanModifySeries = true;
        GenModule::SeriesType = QStringLiteral("Running");
        // The hook does nothing, so an action that calls for the wizard opens no window in the
        // middle of a test.
        GenModule::setSendOrderWizardHook([] {});
    }
    void cleanup()
    {
        // Ends a transaction that holdNumbering() opened in a test that left early. Otherwise the
        // branch's lock would still be held when the next test writes numbers.
        env->exec(QStringLiteral("ROLLBACK"));
        // The observer set by resendReadsAfterTheLock() refers to that test's local variables, so
        // it must not outlive the test.
        OrderMoves::setObserver({});
        GenModule::setSendOrderWizardHook({});
        // The windows go first and the recorder of their boxes after them.
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // Each action on a listed pending order, after another workstation deleted,
    // rejected, sent, re-numbered or authorised it.
    void listedOrderChangedElsewhere_data()
    {
        // Six actions times six kinds of change give 36 rows, named for example "review: delete,
        // sent". "found" is a piece of text that the last box must contain.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("found");
        const QList<std::pair<const char *, QString>> kinds = {
            {"deleted", T + QStringLiteral(" is no longer pending; it was deleted")},
            {"rejected", T + QStringLiteral(" is no longer pending; it was rejected")},
            {"sent", T + QStringLiteral(" is no longer pending; it was sent")},
            {"series", QStringLiteral("its cheque series is now 000301 to 000350 in 1 books of 50 leaves")},
            {"books", QStringLiteral("its cheque series is now 000101 to 000150 in 2 books of 25 leaves")},
            {"authorised", QStringLiteral("it has been authorised by other")},
        };
        for (const char *action : {"review: delete", "review: reject", "authorisation: authorise",
                                   "authorisation: delete", "series editor", "older editor: delete"})
            for (const auto &[kind, found] : kinds)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(action), QLatin1String(kind))))
                    << QString::fromLatin1(action) << QString::fromLatin1(kind) << found;
    }
    void listedOrderChangedElsewhere()
    {
        // The window is opened and T listed first, but the action itself is only stored in "act".
        // That leaves room to change the order between the listing and the action, which is the
        // moment under test.
        QFETCH(QString, action);
        QFETCH(QString, kind);
        QFETCH(QString, found);
        QString confirmation;
        std::function<void()> act;
        std::unique_ptr<QWidget> window;

        if (action.startsWith(QLatin1String("review"))) {
            auto *w = new frmReviewOrders;
            window.reset(w);
            selectRow(*w, T);
            const bool deleting = action.endsWith(QLatin1String("delete"));
            confirmation = deleting ? QStringLiteral("Delete Confirmation") : QStringLiteral("Reject Confirmation");
            boxes->inputAnswers = {QStringLiteral("Signature missing")};
            act = [w, deleting] {
                w->tblReviewOrders_ButtonClick(deleting ? QStringLiteral("Delete") : QStringLiteral("Reject Order"));
            };
        } else if (action.startsWith(QLatin1String("authorisation"))) {
            auto *w = new frmAuthorizeOrder;
            window.reset(w);
            w->cmdList_Click();
            w->waitForRows();
            OrderListModel *list = w->listModel();
            // The row is ticked through the model's check state, as a click on its box would do.
            // Only T is ticked, so U has to come through unchanged.
            for (int i = 0; i < list->rowCount(); ++i)
                if (list->text(i, 0) == T)
                    list->setData(list->index(i, 0), Qt::Checked, Qt::CheckStateRole);
            // Authorising expects no question beforehand, so "confirmation" stays empty and the
            // race box is then the only title.
            const bool deleting = action.endsWith(QLatin1String("delete"));
            if (deleting)
                confirmation = QStringLiteral("Delete confirmation");
            act = [w, deleting] { deleting ? w->cmdDeleteSelected_Click() : w->cmdAuthorizeSelected_Click(); };
        } else if (action == QLatin1String("series editor")) {
            auto *w = new frmModifySeries;
            window.reset(w);
            w->loadClientSeries(T);
            // The number typed, 201 to 250 for 50 leaves, is held by no order in this test. The
            // refusal can therefore come only from the change to T itself, not from a clash of
            // numbers.
            act = [w] {
                w->findChild<QLineEdit *>(QStringLiteral("txtStartingNumber"))->setText(QStringLiteral("201"));
                w->cmdOkey_Click();
            };
        } else {
            auto *w = new frmPlaceOrders;
            window.reset(w);
            auto *grid = w->findChild<QTableWidget *>(QStringLiteral("dtgUnsentOrders"));
            // The cell is found by its text in any column, so the test does not depend on where
            // the grid shows the order's ID.
            for (int r = 0; r < grid->rowCount(); ++r)
                for (int c = 0; c < grid->columnCount(); ++c)
                    if (grid->item(r, c) && grid->item(r, c)->text() == T)
                        grid->setCurrentCell(r, c);
            w->findChild<QLineEdit *>(QStringLiteral("txtClientName"))->setText(QStringLiteral("Mwansa Trading"));
            confirmation = QStringLiteral("Deletion confirmation");
            act = [w] { w->tblPlaceorders_ButtonClick(QStringLiteral("Delete")); };
        }

        // The change comes after the listing and before the snapshot. Taken earlier, the snapshot
        // would also differ by what the other workstation did.
        interfere(kind, T);
        const QString before = tables();
        // Drops boxes shown while the window was opening, so the titles compared below belong to
        // the action alone. At most two boxes are expected, and a Yes is ready for both.
        boxes->clear();
        boxes->answers = {Platform::vbYes, Platform::vbYes};
        act();

        QCOMPARE(tables(), before);
        QStringList titles;
        if (!confirmation.isEmpty())
            titles << confirmation;
        // The series editor reports the change under its own "Not Allowed" title, while the other
        // actions share the title from OrderMoves.
        titles << (action == QLatin1String("series editor") ? QStringLiteral("Not Allowed") : OrderMoves::raceTitle());
        QCOMPARE(boxes->titles(), titles);
        // The titles were compared first, so the last box is known to be the one that reports the
        // change and not the confirmation.
        QVERIFY2(boxes->lastText().contains(found), qPrintable(boxes->lastText()));
        QVERIFY(boxes->lastText().contains(QStringLiteral("Nothing was changed")));
    }

    // The series editor opened on an order that was no longer pending says
    // where it went, whatever the empty boxes hold.
    void seriesEditorOnAnOrderGoneBeforeItOpened_data()
    {
        // Three ways of leaving the pending list, each with and without a typed number, give six
        // rows.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        for (const char *kind : {"sent", "rejected", "deleted"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, nothing typed").arg(QLatin1String(kind))))
                << QString::fromLatin1(kind) << QString();
            QTest::newRow(qPrintable(QStringLiteral("%1, a starting number typed").arg(QLatin1String(kind))))
                << QString::fromLatin1(kind) << QStringLiteral("201");
        }
    }
    void seriesEditorOnAnOrderGoneBeforeItOpened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        // Unlike the test before, the order is gone before the window exists, so the editor has no
        // listed values to compare with and must find out by itself where the order went.
        interfere(kind, T);
        frmModifySeries w;
        w.loadClientSeries(T);
        // Nothing was loaded, so the box is empty. Text left in it here would mean that the editor
        // showed data of an order that is not pending.
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("txtStartingNumber"))->text(), QString());
        if (!typed.isEmpty())
            w.findChild<QLineEdit *>(QStringLiteral("txtStartingNumber"))->setText(typed);
        const QString before = tables();
        boxes->clear();
        w.cmdOkey_Click();
        QCOMPARE(tables(), before);
        // One box in both cases: with nothing typed, the editor must name the order's fate rather
        // than complain about the missing number.
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Not Allowed")});
        QVERIFY2(boxes->lastText().contains(T + QStringLiteral(" is no longer pending; it was ") + kind),
                 qPrintable(boxes->lastText()));
    }

    // The series editor gives no cheque number that another pending or sent
    // order of the order's series scope holds.
    void seriesEditorRefusesHeldNumbers_data()
    {
        // "setup" holds SQL that is run in order before the editor opens. The order has one book
        // of 50 leaves, so "start" stands for the range from that number to 49 above it.
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("heldBy"); // "pending X" / "sent X"; empty: saved
        // The first arg() fills in the column list at once and leaves %2 to %6 for later. The
        // calls below then give, in turn, the order's ID, account type, first number, last number
        // and client number.
        const QString sent = QStringLiteral("INSERT INTO orders (%1) VALUES ('5', '10001', 'supervisor', '%2', "
                                            "'%3', 'ZMW', '2026-03-01', '1', '50', 'Medium', '%4', '%5', 'Sent Ltd', "
                                            "'%6', '')")
                                 .arg(QLatin1String(kOrderColumns));
        const QString s4 = sent.arg(S, QStringLiteral("Current"), QStringLiteral("000201"), QStringLiteral("000250"),
                                    QStringLiteral("0000000004"));
        // A sent order of T's own client with 51 to 100, which ends right below T's 101.
        const QString own = QStringLiteral("EB-10001-0000000001-000_100");
        const QString ownSent = sent.arg(own, QStringLiteral("Current"), QStringLiteral("000051"),
                                         QStringLiteral("000100"), QStringLiteral("0000000001"));
        // This sent order stands under client number 0000000009, which the clientdetails row below
        // gives as the former number of T's client. The editor has to follow OldClientNo to see
        // that both belong to one client.
        const QString former = QStringLiteral("EB-10001-0000000009-001_350");
        const QString formerSent = sent.arg(former, QStringLiteral("Current"), QStringLiteral("000301"),
                                            QStringLiteral("000350"), QStringLiteral("0000000009"));
        const QString renumbered = QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, OldClientNo) VALUES "
            "('0000000001', 'Mwansa Trading', '10001', 'Current', '0000000009')");
        // A re-order carries the ID of the order it repeats with "*R" at the end. The setup
        // therefore stores the sent order, copies it to the pending table, and only then renames
        // the copy; another sequence would leave nothing to copy or rename.
        const QString x = QStringLiteral("EB-10001-0000000005-001_500");
        const QString reorder = QStringLiteral("INSERT INTO cachedorders (%1) SELECT %1 FROM orders WHERE OrderID = '%2'")
                                    .arg(QLatin1String(kOrderColumns), x);
        const QString rejected =
            QStringLiteral("INSERT INTO cachedorders_rejected (%1, rejection_reason, date_rejected, rejected_by) "
                           "VALUES ('7', '10001', '', '%2', 'Current', 'ZMW', '2026-03-05', '1', '50', 'Medium', "
                           "'000301', '000350', 'Banda Farms', '0000000003', '', 'Closed', now(), 'officer2')")
                .arg(QLatin1String(kOrderColumns), R);

        // 26 to 75 overlaps U's 1 to 50, and under "Running" it does not matter that U belongs to
        // another client.
        QTest::newRow("running: another client's pending order")
            << "Running" << QStringList() << T << "26" << QStringLiteral("pending ") + U;
        // 51 to 100 touches neither U, which ends at 50, nor T's old range, which begins at 101,
        // so it is saved.
        QTest::newRow("running: next to it") << "Running" << QStringList() << T << "51" << "";
        // 102 to 151 overlaps T's present 101 to 150, but an order does not stand in its own way.
        QTest::newRow("running: over its own numbers") << "Running" << QStringList() << T << "102" << "";
        // 226 to 275 runs into the sent 201 to 250.
        QTest::newRow("running: a sent order") << "Running" << QStringList{s4} << T << "226"
                                               << QStringLiteral("sent ") + S;
        // 301 to 350 is exactly the rejected order's series, and it is still given out: rejection
        // releases the numbers.
        QTest::newRow("running: a rejected order's numbers are free")
            << "Running" << QStringList{rejected} << T << "301" << "";
        // The same 26 to 75 that "Running" refuses is accepted here, because U belongs to a
        // different client.
        QTest::newRow("individual: another client's order") << "Individual" << QStringList() << T << "26" << "";
        // 100 to 149 shares a single number with the sent 51 to 100. This catches a comparison
        // that leaves out the last number of a range.
        QTest::newRow("individual: the client's sent order")
            << "Individual" << QStringList{ownSent} << T << "100" << QStringLiteral("sent ") + own;
        // Again one shared number: 350 to 399 meets the former number's 301 to 350 at 350.
        QTest::newRow("individual: the client's order under its former number")
            << "Individual" << QStringList{renumbered, formerSent} << T << "350" << QStringLiteral("sent ") + former;
        // 50 to 99 meets U's range at its last number, 50. The next row moves U to Savings and the
        // same start is then accepted.
        QTest::newRow("account type running: the same type")
            << "Account Type Running" << QStringList() << T << "50" << QStringLiteral("pending ") + U;
        QTest::newRow("account type running: another type")
            << "Account Type Running"
            << QStringList{QStringLiteral("UPDATE cachedorders SET AccountType = 'Savings' WHERE OrderID = '%1'").arg(U)}
            << T << "50" << "";
        // 461 to 510 overlaps the 451 to 500 of the sent order, yet it is saved, since a re-order
        // may cover the numbers of the order it repeats.
        QTest::newRow("a re-order over the sent order it repeats")
            << "Running"
            << QStringList{sent.arg(x, QStringLiteral("Current"), QStringLiteral("000451"), QStringLiteral("000500"),
                                    QStringLiteral("0000000005")),
                           reorder,
                           QStringLiteral("UPDATE cachedorders SET OrderID = CONCAT(OrderID, '*R'), AuthorisedBy = '' "
                                          "WHERE OrderID = '%1'")
                               .arg(x)}
            << x + QStringLiteral("*R") << "461" << "";
    }
    void seriesEditorRefusesHeldNumbers()
    {
        QFETCH(QString, seriesType);
        QFETCH(QStringList, setup);
        QFETCH(QString, order);
        QFETCH(QString, start);
        QFETCH(QString, heldBy);
        // init() does not empty this table. A row left by the former-number case would tie client
        // 1 to client 9 in later data rows as well.
        env->truncate({QStringLiteral("clientdetails")});
        for (const QString &sql : std::as_const(setup))
            QVERIFY2(env->exec(sql), qPrintable(sql));
        // Replaces the "Running" set by init(), and must be done before the window is used.
        GenModule::SeriesType = seriesType;
        frmModifySeries w;
        w.loadClientSeries(order);
        w.findChild<QLineEdit *>(QStringLiteral("txtStartingNumber"))->setText(start);
        // 50 leaves counted from the start include the start itself, hence 49: 226 ends at 275. No
        // zeros are put in front, because the stored series and the box are expected to show plain
        // numbers such as "51-100".
        const QString end = QString::number(start.toInt() + 49);
        const QString before = tables();
        boxes->clear();
        w.cmdOkey_Click();
        const QString series = env->scalar(QStringLiteral("SELECT CONCAT(StartingChequeNo, '-', EndChequeNo) FROM "
                                                          "cachedorders WHERE OrderID = ?"),
                                           {order})
                                   .toString();
        // An empty "heldBy" means the save goes through: no box at all, the new series in the row,
        // and one audit line.
        if (heldBy.isEmpty()) {
            QCOMPARE(boxes->titles(), QStringList());
            QCOMPARE(series, start + QLatin1Char('-') + end);
            QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Modified Serial In Order'")),
                     1);
            return;
        }
        QCOMPARE(tables(), before);
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Not Allowed")});
        // "heldBy" is split at its first space into state and ID. For the first row the box must
        // contain "26 to 75 are held by the pending order EB-10001-0000000002-001_50".
        QVERIFY2(boxes->lastText().contains(QStringLiteral("%1 to %2 are held by the %3 order %4")
                                                .arg(start, end, heldBy.section(QLatin1Char(' '), 0, 0),
                                                     heldBy.section(QLatin1Char(' '), 1))),
                 qPrintable(boxes->lastText()));
    }

    // Each move's audit line is stored by the move's own COMMIT: a program
    // killed right after it leaves the line with the change.
    void auditLineCommittedWithTheMove_data()
    {
        // "action" is the log_action expected for the move. A resend is also logged as "Rejected
        // Order".
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("action");
        QTest::newRow("delete") << "delete" << "Deleted Order";
        QTest::newRow("reject") << "reject" << "Rejected Order";
        QTest::newRow("authorise") << "authorise" << "Authorised Order";
        QTest::newRow("series change") << "series" << "Modified Serial In Order";
        QTest::newRow("resend") << "resend" << "Rejected Order";
    }
    void auditLineCommittedWithTheMove()
    {
        QFETCH(QString, move);
        QFETCH(QString, action);
        // The rejected order has 000151 to 000200, which neither T nor U holds, so the resend has
        // free numbers to go back to. The other moves leave this row alone.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (%1, rejection_reason, date_rejected, "
                                         "rejected_by) VALUES ('7', '10001', '', ?, 'Current', 'ZMW', '2026-03-05', "
                                         "'1', '50', 'Medium', '000151', '000200', 'Banda Farms', '0000000003', '', "
                                         "'Closed', now(), 'officer2')")
                              .arg(QLatin1String(kOrderColumns)),
                          {R}));
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT * FROM cachedorders WHERE OrderID = ?"), {T});
        QVERIFY(rs && !rs->eof());
        // The listed state is read before the move, as a window does, and nothing changes in
        // between, so every move here is expected to succeed.
        const OrderMoves::Listed t = OrderMoves::listedFrom(*rs);
        // Stays at -1 if the observer never hears of a commit, which then fails the comparison
        // with 1 instead of passing unnoticed.
        int atCommit = -1;
        // The count is taken at the moment of COMMIT and through env, not through the connection
        // that makes the move. A line written afterwards as a separate step would still count 0
        // here. Returning false lets the commit go its normal way.
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
            if (m == GenConnectionClass::CommitMoment::Committed)
                atCommit = env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = ?"), {action});
            return false;
        });
        OrderMoves::Result r;
        if (move == QLatin1String("delete"))
            r = OrderMoves::deletePending(c, t);
        else if (move == QLatin1String("reject"))
            r = OrderMoves::rejectPending(c, t, QStringLiteral("Closed"));
        else if (move == QLatin1String("authorise"))
            r = OrderMoves::authorise(c, t);
        else if (move == QLatin1String("series"))
            r = OrderMoves::changeSeries(c, t, {QStringLiteral("201"), QStringLiteral("250"), QStringLiteral("1"),
                                                QStringLiteral("50")},
                                         GenModule::SeriesType);
        else
            r = OrderMoves::resendRejected(c, R, QStringLiteral("10001"), GenModule::SeriesType);
        // The observer refers to local variables, so it is removed before any check can leave the
        // function.
        GenConnectionClass::setCommitObserver({});
        QVERIFY2(r.done(), qPrintable(r.message));
        QCOMPARE(atCommit, 1);
        // Counts all log lines, not just those of this action, so a second line added after the
        // commit is found too.
        QCOMPARE(env->count(QStringLiteral("users_logs")), 1);
    }

    // Authorising a list acts on the orders still as listed and names the others
    // together in one box.
    void authoriseActsOnTheRest()
    {
        frmAuthorizeOrder w;
        w.cmdList_Click();
        w.waitForRows();
        OrderListModel *list = w.listModel();
        // Both orders must be listed, or the loop below would tick fewer than the test is about.
        QCOMPARE(list->rowCount(), 2);
        for (int i = 0; i < list->rowCount(); ++i)
            list->setData(list->index(i, 0), Qt::Checked, Qt::CheckStateRole);
        // T now differs from its ticked row while U is as listed. One run has to refuse the first
        // and carry out the second.
        interfere(QStringLiteral("series"), T);
        w.cmdAuthorizeSelected_Click();
        QCOMPARE(env->scalar(QStringLiteral("SELECT AuthorisedBy FROM cachedorders WHERE OrderID = ?"), {U}).toString(),
                 QStringLiteral("officer1"));
        QVERIFY(env->scalar(QStringLiteral("SELECT AuthorisedBy FROM cachedorders WHERE OrderID = ?"), {T})
                    .toString()
                    .isEmpty());
        // The refusal of T gives one box, and the success of U gives none.
        QCOMPARE(boxes->titles(), QStringList{OrderMoves::raceTitle()});
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Authorised Order'")), 1);
    }

    // When the connection breaks at COMMIT, the server is asked whether the
    // rejection is in; the audit line and what the user hears follow its answer.
    void rejectionWhoseCommitAnswerWasLost_data()
    {
        // The two rows give the same broken answer with opposite truths on the server, so the
        // program cannot settle the matter by assuming either one.
        QTest::addColumn<bool>("committed");
        QTest::newRow("answer lost after the commit") << true;
        QTest::newRow("connection lost before the commit") << false;
    }
    void rejectionWhoseCommitAnswerWasLost()
    {
        QFETCH(bool, committed);
        frmReviewOrders w;
        selectRow(w, T);
        // For the lost answer, returning true once the commit is done makes it look as if no reply
        // came. For the lost connection, the session is killed just before COMMIT, so the server
        // rolls the move back and the failure is real.
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &c) {
            if (committed)
                return m == GenConnectionClass::CommitMoment::Committed;
            if (m == GenConnectionClass::CommitMoment::Before)
                env->killConnection(c);
            return false;
        });
        boxes->answers = {Platform::vbYes};
        boxes->inputAnswers = {QStringLiteral("Closed")};
        w.tblReviewOrders_ButtonClick(QStringLiteral("Reject Order"));
        // Removed before the checks, because a failed check returns at once and the observer
        // refers to a local variable.
        GenConnectionClass::setCommitObserver({});
        QStringList titles{QStringLiteral("Reject Confirmation"), QStringLiteral("Fatal error on data source")};
        // The connection error is shown in both cases. The second box, saying that nothing was
        // stored, may appear only when the server's answer is that the rejection is not in.
        if (!committed)
            titles << QStringLiteral("Loading Error");
        QCOMPARE(boxes->titles(), titles);
        if (!committed)
            QVERIFY2(boxes->lastText().contains(QStringLiteral("nothing of it was stored")),
                     qPrintable(boxes->lastText()));
        // The order must stand in exactly one of the two tables: rejected if the commit went
        // through, pending if not.
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ?"), {T}), committed ? 0 : 1);
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected"), QStringLiteral("OrderID = ?"), {T}),
                 committed ? 1 : 0);
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Rejected Order'")),
                 committed ? 1 : 0);
    }

    // Each writer of numbers waits for the branch's numbering lock; while
    // another workstation holds it past the wait, the action fails in plain
    // words and changes nothing.
    void numberWritersWaitForTheBranchLock_data()
    {
        // Each window reports the failed wait under its own title, so the title is part of the
        // row.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("series editor") << "series editor" << "Loading Error";
        QTest::newRow("resend") << "resend" << "Listing Error";
        QTest::newRow("re-order") << "re-order" << "Re-Order";
        QTest::newRow("older editor: add") << "older editor" << "Place orders error";
    }
    void numberWritersWaitForTheBranchLock()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        // The rejected order is there for the resend and the sent one below for the re-order. Both
        // are stored before the lock is taken and before the snapshot, so they do not count as
        // changes.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (%1, rejection_reason, date_rejected, "
                                         "rejected_by) VALUES ('7', '10001', '', ?, 'Current', 'ZMW', '2026-03-05', "
                                         "'1', '50', 'Medium', '000151', '000200', 'Banda Farms', '0000000003', '', "
                                         "'Closed', now(), 'officer2')")
                              .arg(QLatin1String(kOrderColumns)),
                          {R}));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (%1) VALUES ('5', '10001', 'supervisor', ?, 'Current', "
                                         "'ZMW', '2026-03-01', '1', '50', 'Medium', '000201', '000250', 'Kitwe Mills', "
                                         "'0000000004', '')")
                              .arg(QLatin1String(kOrderColumns)),
                          {S}));
        // Set at the start of the move, on the connection that makes it, so that a held lock is
        // reported without sitting out the server's usual wait.
        OrderMoves::setObserver([](OrderMoves::Moment m, GenConnectionClass &c) {
            if (m == OrderMoves::Moment::Starting)
                c.GetRecordSet(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 0"));
        });

        std::unique_ptr<QWidget> window;
        std::function<void()> act;
        // The lock must be held for the branch that the action will write to. The older editor
        // shows its own sort code in a box, so that case reads it from there.
        QString branch = QStringLiteral("10001");
        if (action == QLatin1String("series editor")) {
            auto *w = new frmModifySeries;
            window.reset(w);
            w->loadClientSeries(T);
            w->findChild<QLineEdit *>(QStringLiteral("txtStartingNumber"))->setText(QStringLiteral("201"));
            act = [w] { w->cmdOkey_Click(); };
        } else if (action == QLatin1String("resend")) {
            auto *w = new frmRejectedOrders;
            window.reset(w);
            selectRow(w->findChild<QTreeWidget *>(QStringLiteral("lstReviewOrders")), R);
            boxes->answers = {Platform::vbYes};
            act = [w] { w->cmdReSendOrder_Click(); };
        } else if (action == QLatin1String("re-order")) {
            auto *w = new frmResendOrder;
            window.reset(w);
            // The re-order window lists by a condition, here OrderID = S, and the action needs
            // that one row in the grid.
            w->findChild<QComboBox *>(QStringLiteral("cboField"))->setCurrentText(QStringLiteral("OrderID"));
            w->findChild<QComboBox *>(QStringLiteral("cboOperator"))->setCurrentText(QStringLiteral("="));
            w->findChild<QLineEdit *>(QStringLiteral("txtValue"))->setText(S);
            w->cmdListCriteria_Click();
            QCOMPARE(w->findChild<QTableWidget *>(QStringLiteral("dtgResendOrder"))->rowCount(), 1);
            boxes->answers = {Platform::vbOK, Platform::vbNo};
            act = [w] { w->cmdResend_Click(); };
        } else {
            auto *w = new frmPlaceOrders;
            window.reset(w);
            // The window is put into adding and the boxes are filled before the lock is held; the
            // save itself waits in "act".
            w->tblPlaceorders_ButtonClick(QStringLiteral("AddNewOrder"));
            branch = w->findChild<QLineEdit *>(QStringLiteral("txtSortCode"))->text();
            w->findChild<QLineEdit *>(QStringLiteral("txtOrderID"))->setText(QStringLiteral("TYPED-1"));
            w->findChild<QLineEdit *>(QStringLiteral("txtClientName"))->setText(QStringLiteral("Typed Ltd"));
            act = [w] { w->tblPlaceorders_ButtonClick(QStringLiteral("UpdateRecord")); };
        }

        // The snapshot comes before the lock and the action after it, with everything typed or
        // selected beforehand, so the action is the one thing that meets the lock.
        const QString before = tables();
        holdNumbering(branch);
        boxes->clear();
        act();
        // Ends the other workstation's save before anything is compared, so tables() reads outside
        // that transaction and the lock is released even if a check below fails.
        QVERIFY(env->exec(QStringLiteral("ROLLBACK")));

        QCOMPARE(tables(), before);
        QVERIFY2(boxes->titles().contains(title), qPrintable(boxes->titles().join(',')));
        // An action may show more than one box, so all are searched, but title and busy text must
        // be found together in the same one.
        bool told = false;
        for (const auto &b : boxes->boxes)
            told = told || (b.title == title && b.text.contains(Transaction::busyText()));
        QVERIFY2(told, qPrintable(boxes->lastText()));
    }

    // A resend reads what it checks only once it holds the lock: an order that
    // another workstation stored under the lock while the resend waited is seen,
    // and its numbers are not handed out twice.
    void resendReadsAfterTheLock()
    {
        // R wants back 151 to 200. The other workstation will store NEW-1 with 190 to 239, so the
        // two clash on 190 to 200, but only for a resend that looks after NEW-1 is committed.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (%1, rejection_reason, date_rejected, "
                                         "rejected_by) VALUES ('7', '10001', '', ?, 'Current', 'ZMW', '2026-03-05', "
                                         "'1', '50', 'Medium', '000151', '000200', 'Banda Farms', '0000000003', '', "
                                         "'Closed', now(), 'officer2')")
                              .arg(QLatin1String(kOrderColumns)),
                          {R}));
        frmRejectedOrders w;
        selectRow(w.findChild<QTreeWidget *>(QStringLiteral("lstReviewOrders")), R);
        // Written on the main thread when the resend starts and read by the other thread, hence
        // atomic. It stays 0 until then and becomes -1 if the query fails.
        std::atomic<qint64> session{0};
        OrderMoves::setObserver([&](OrderMoves::Moment m, GenConnectionClass &c) {
            if (m != OrderMoves::Moment::Starting)
                return;
            RecordSetPtr id = c.GetRecordSet(QStringLiteral("SELECT CONNECTION_ID() AS id"));
            session = id ? id->field(QStringLiteral("id")).toLongLong() : -1;
        });

        // Copied here because the other thread should not touch env's connection: a Qt SQL
        // connection may be used only in the thread that created it. cloneDatabase() is given the
        // name instead.
        const QString adminName = env->admin().connectionName();
        const QString database = env->dbName();
        QSemaphore held;
        std::atomic<bool> sawWait{false}, stored{false};
        // No check stands between here and join(): a QVERIFY that returned early would destroy a
        // thread still running, which ends the program.
        std::thread other([&] {
            const QString name = QStringLiteral("other-workstation");
            {
                // The inner block makes the query and the connection go away before
                // removeDatabase(), which needs the connection to be out of use.
                QSqlDatabase db = QSqlDatabase::cloneDatabase(adminName, name);
                db.setDatabaseName(database);
                const bool opened = db.open();
                QSqlQuery q(db);
                // The chain stops at the first failure, so "stored" is true only when the lock is
                // held and NEW-1 is written, though not yet committed.
                stored = opened && q.exec(QStringLiteral("START TRANSACTION"))
                         && q.exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES ('10001', 1) "
                                                  "ON DUPLICATE KEY UPDATE Writes = Writes + 1"))
                         && q.exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, ClientNo, AccountType, "
                                                  "StartingChequeNo, EndChequeNo) VALUES ('NEW-1', '10001', "
                                                  "'0000000042', 'Current', '000190', '000239')"));
                // Released on failure too; otherwise the main thread would wait for ever in
                // acquire().
                held.release();
                // Commits once the resend waits for the lock (bounded, for a
                // resend that never asks for it). The processlist, not
                // INNODB_TRX, whose copy the server refreshes only when idle.
                QElapsedTimer waited;
                waited.start();
                // Looks about every 2 ms, for at most 20 seconds, and skips the loop if storing
                // failed.
                while (stored && !sawWait && waited.elapsed() < 20000) {
                    // Looks for the resend's own session while its current statement is the
                    // numbering upsert. Since this thread holds that row, finding the statement
                    // there shows that the resend has reached the lock.
                    q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ? "
                                             "AND INFO LIKE 'INSERT INTO numberingscopes%'"));
                    q.addBindValue(session.load());
                    sawWait = q.exec() && q.next() && q.value(0).toInt() > 0;
                    if (!sawWait)
                        QThread::msleep(2);
                }
                // Makes NEW-1 visible and releases the lock in one step, so the resend goes on
                // with the clash already in the table.
                q.exec(QStringLiteral("COMMIT"));
            }
            QSqlDatabase::removeDatabase(name);
        });
        // The resend may start only when the lock is held; otherwise it could finish before NEW-1
        // exists.
        held.acquire();
        boxes->answers = {Platform::vbYes};
        // Blocks the main thread in the wait for the lock until the other thread commits.
        w.cmdReSendOrder_Click();
        // Joined before any check, and before the variables the thread refers to go out of scope.
        other.join();

        QVERIFY(stored);
        // Without this the test could pass for the wrong reason, for example if the resend looked
        // only after the 20 seconds had run out.
        QVERIFY(sawWait);
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Reject Confirmation"), QStringLiteral("Listing Error")}));
        QVERIFY2(boxes->lastText().contains(QStringLiteral("the pending order NEW-1")), qPrintable(boxes->lastText()));
        // The refused resend must leave R out of the pending orders, and the rejected row must not
        // be marked as resent.
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ?"), {R}), 0);
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected"), QStringLiteral("is_resent = 1")), 0);
    }
};

// Provides main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_orderMoves)
#include "tst_orderMoves.moc"
