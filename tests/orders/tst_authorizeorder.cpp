// The authorisation window: which pending orders it lists and how, authorising
// and deleting ticked orders with their audit lines (also when another officer
// got there first), and the statement its printout is made from.
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "reports/frmReportsViewer.h"
#include "orders/OrderListModel.h"
#include "orders/frmAuthorizeOrder.h"
#include "platform/RecordingDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {

// The four orders that init() inserts afresh for each test. A1, A2 and A3 belong to branch 10001
// and B1 to branch 10002. A1 and B1 have an empty authoriser and A2 has NULL, so these three are
// pending; A3 is already authorised and must stay out of each listing. By identifier they sort A1,
// A2, B1, and the expected lists rely on that order.
const QString A1 = QStringLiteral("XB-10001-0000000001-001_150");
const QString A2 = QStringLiteral("XB-10001-0000000002-001_50");
const QString A3 = QStringLiteral("XB-10001-0000000003-001_25");
const QString B1 = QStringLiteral("XB-10002-0000000009-001_75");

// The list once its listing has ended.
OrderListModel *list(frmAuthorizeOrder &w)
{
    w.waitForRows();
    return w.listModel();
}

// Identifiers from column 0 in the order of the rows, so comparing the result checks the sorting
// as well as the choice of orders.
QStringList listed(frmAuthorizeOrder &w)
{
    QStringList ids;
    for (int r = 0; r < list(w)->rowCount(); ++r)
        ids << w.listModel()->text(r, 0);
    return ids;
}

// Reads the model without waiting for the listing, so a caller has to go through list() or
// listed() first. The check state comes out of the model as an int, hence the conversion before
// the cast.
Qt::CheckState tickOf(frmAuthorizeOrder &w, int row)
{
    return Qt::CheckState(w.listModel()->index(row, 0).data(Qt::CheckStateRole).toInt());
}

// Ticks through setData with the check state role, the way a view does when a box is clicked, and
// fails if the model refuses. An identifier that is not listed is passed over without a failure.
void tick(frmAuthorizeOrder &w, const QStringList &ids)
{
    OrderListModel *m = list(w);
    for (int r = 0; r < m->rowCount(); ++r)
        if (ids.contains(m->text(r, 0)))
            QVERIFY(m->setData(m->index(r, 0), Qt::Checked, Qt::CheckStateRole));
}

// Writes the text as if typed, so a test can enter text that matches no item, such as " 10001 ".
// It does not start a listing; the caller does that afterwards.
void setBranch(frmAuthorizeOrder &w, const QString &branch)
{
    w.findChild<QComboBox *>(QStringLiteral("cboBranch"))->setEditText(branch);
}

} // namespace

// Each test starts from the same four orders, builds its own window and mostly drives it by
// calling the click handlers directly. Results are then checked in up to four places: the window's
// list model, the cachedorders rows, the audit lines in users_logs and the message boxes that were
// recorded. Listings may still be running when a handler returns, which is why rows are read
// through the helpers above that wait first.
class tst_authorizeorder : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made in init() and deleted in cleanup(), so neither recorded boxes nor prepared answers
    // carry over from one test to the next.
    Platform::RecordingDialogService *boxes = nullptr;

    // Returns the variant rather than a string so that a test can tell NULL from an empty
    // authoriser, as authoriseTickedRows() does for A2.
    QVariant authoriser(const QString &id) const
    {
        return env->scalar(QStringLiteral("SELECT AuthorisedBy FROM cachedorders WHERE OrderID = ?"), {id});
    }
    // Each line reads user, bar, details, for example "officer1|XB-10001-0000000001-001_150".
    // Sorting by the serial gives the lines in the order they were written, so a comparison also
    // checks the sequence of the actions.
    QStringList audit(const char *action) const
    {
        QSqlQuery q(env->admin());
        q.prepare(QStringLiteral("SELECT CONCAT(UserName, '|', log_details) FROM users_logs WHERE log_action = ? "
                                 "ORDER BY users_log_serial"));
        q.addBindValue(QLatin1String(action));
        q.exec();
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        return lines;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("authorizeorder"));
        REQUIRE_ENV(*env);
        // The branches are inserted once, because init() empties only the orders and the logs. The
        // names sort the other way round from the sort codes, which lets opening() see that the
        // branch box is ordered by name.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Main'), "
                                         "('10002', 'Aardvark')")));
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // The logs are emptied along with the orders, since the tests compare the whole list of
        // audit lines for an action.
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("users_logs")});
        const QString insert = QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
            "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES ");
        // The four placeholders take A1, A2, A3 and B1 in that order. The values differ on
        // purpose: numbers with leading zeros, numbers with a leading blank, an empty and a NULL
        // authoriser, and client names whose order differs from that of the identifiers.
        QVERIFY(env->exec(insert + QStringLiteral(
            "('3', '10001', '', ?, 'Current', 'ZMW', '2026-03-05', '1', '50', 'Medium', '000101', '000150', "
            "'Zulu Traders', '0000000001'), "
            "('3', '10001', NULL, ?, 'Savings', 'USD', '2026-03-06', '2', '25', 'Small', '000001', '000050', "
            "'Alpha Stores', '0000000002'), "
            "('3', '10001', 'officer', ?, 'Current', 'ZMW', '2026-03-06', '1', '25', 'Small', '000001', '000025', "
            "'Authorised Ltd', '0000000003'), "
            "('8', '10002', '', ?, 'Current', 'ZMW', '2026-03-07', '1', '25', 'Small', ' 51', ' 75', "
            "'Mid Farm', '0000000009')"),
                          {A1, A2, A3, B1}));
        // Has to be set before a test constructs its window, which shows this sort code in its
        // branch box from the start.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        GenModule::resetSharedConnection();
        // This name is expected later in the window title, in AuthorisedBy and at the start of the
        // audit lines.
        TestEnv::signIn(QStringLiteral("officer1"));
        // Takes away a launcher left by an earlier test. The one set in
        // printStatementCarriesTheTypedValuesBound() refers to local variables that are gone once
        // that test returns, and printWithoutViewerReportsError() needs there to be none.
        Reports::setReportsLauncher({});
    }
    // Runs after the test function has returned and its local window is destroyed, so the box
    // service outlives the window that uses it.
    void cleanup()
    {
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void opening()
    {
        frmAuthorizeOrder w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Authorize Order - AUTHORIZE ORDER(S)- USER:--officer1"));
        auto *branch = w.findChild<QComboBox *>(QStringLiteral("cboBranch"));
        QStringList items;
        for (int i = 0; i < branch->count(); ++i)
            items << branch->itemText(i);
        // Ordered by branch name, with "All" last. A tab separates the sort code from the name.
        QCOMPARE(items, (QStringList{"10002\tAardvark", "10001\tMain", "All"}));
        // The box holds the bare sort code, not the item text "10001\tMain".
        QCOMPARE(branch->currentText(), QStringLiteral("10001"));
        auto *sort = w.findChild<QComboBox *>(QStringLiteral("cboSortBy"));
        QCOMPARE(sort->currentText(), QStringLiteral("OrderID"));
        QCOMPARE(sort->count(), 11);
        QVERIFY(!sort->isEditable());
        // Opening the window lists nothing by itself, although two orders of the working branch
        // are pending.
        QCOMPARE(list(w)->rowCount(), 0);
        QVERIFY(!w.findChild<QCheckBox *>(QStringLiteral("chkFilterAsYouType"))->isChecked());
        QVERIFY(boxes->boxes.isEmpty());
    }

    void listing_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("working branch: empty and NULL authoriser, not authorised")
            << "10001" << "" << "OrderID" << QStringList{A1, A2};
        QTest::newRow("all branches") << "All" << "" << "OrderID" << QStringList{A1, A2, B1};
        QTest::newRow("picked item reduced to its sort code") << "10002\tAardvark" << "" << "OrderID" << QStringList{B1};
        QTest::newRow("branch text trimmed") << " 10001 " << "" << "OrderID" << QStringList{A1, A2};
        // The blanks around the word are dropped and case is ignored, so " alpha " finds "Alpha
        // Stores".
        QTest::newRow("search in client names, any case") << "All" << " alpha " << "OrderID" << QStringList{A2};
        // A3 is in ZMW too, but a search must not bring back an authorised order.
        QTest::newRow("search in currencies") << "All" << "ZMW" << "OrderID" << QStringList{A1, B1};
        QTest::newRow("search in traces") << "All" << "8" << "OrderID" << QStringList{B1};
        // Taken as a LIKE wildcard, the percent sign would match all three pending orders; as
        // plain text it occurs in none of them.
        QTest::newRow("wildcards searched as text") << "All" << "%" << "OrderID" << QStringList{};
        // Alpha Stores, Mid Farm, Zulu Traders: an order that sorting by identifier could not
        // produce.
        QTest::newRow("sorted by client name") << "All" << "" << "ClientName" << QStringList{A2, B1, A1};
    }
    void listing()
    {
        QFETCH(QString, branch);
        QFETCH(QString, search);
        QFETCH(QString, sortBy);
        frmAuthorizeOrder w;
        setBranch(w, branch);
        w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"))->setText(search);
        w.findChild<QComboBox *>(QStringLiteral("cboSortBy"))->setCurrentText(sortBy);
        w.cmdList_Click();
        QTEST(listed(w), "expected");
        // Listing also rewrites the branch box, so a picked "10002\tAardvark" no longer contains
        // its tab and name afterwards.
        QVERIFY(!w.findChild<QComboBox *>(QStringLiteral("cboBranch"))->currentText().contains(QLatin1Char('\t')));
        QVERIFY(boxes->boxes.isEmpty());
    }

    // The identifier column is wide enough for the longest identifier listed,
    // its tick box included, however the rows arrive.
    void identifiersAreNotCut_data()
    {
        QTest::addColumn<QString>("longId");
        // An empty text means that no further order is inserted and only the seeded ones are
        // measured.
        QTest::newRow("identifiers of the entry window") << QString();
        QTest::newRow("an import's long client number")
            << QStringLiteral("WWBANKX-10001-WW0000000000000000012345678901234567-0000000001_999999999");
        // A run of M is wide in a proportional font, so a column width guessed from the number of
        // characters would fall short here.
        QTest::newRow("a re-order of a long identifier")
            << QStringLiteral("MMMM-10001-MMMMMMMMMMMM00000000000000001234567-001_1000150*R");
    }
    void identifiersAreNotCut()
    {
        QFETCH(QString, longId);
        if (!longId.isEmpty())
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                             "AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, "
                                             "StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES ('3', "
                                             "'10001', '', ?, 'Current', 'ZMW', '2026-03-05', '1', '50', 'Medium', "
                                             "'000101', '000150', 'Long Id', '1')"),
                              {longId}));
        frmAuthorizeOrder w;
        w.resize(800, 400);
        w.show();
        setBranch(w, QStringLiteral("All"));
        w.cmdList_Click();
        OrderListModel *m = list(w);
        auto *view = w.findChild<QTreeView *>(QStringLiteral("lstAuthorizeOrders"));
        const QFontMetrics fm(view->font());
        // The text, the tick box and the cell's margins on either side.
        const int chrome = view->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4
                           + 4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
        // Without this check an empty list would pass, since the loop below would have nothing to
        // compare.
        QVERIFY(m->rowCount() > 0);
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString id = m->text(r, 0);
            // With an indicator of 16 px and a focus margin of 2 px, chrome is 16 + 4 + 4 * 2 =
            // 28, so an identifier 300 px wide needs a column of at least 328 px.
            QVERIFY2(view->columnWidth(0) >= fm.horizontalAdvance(id) + chrome,
                     qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                    .arg(id)
                                    .arg(view->columnWidth(0))
                                    .arg(fm.horizontalAdvance(id))));
        }
    }

    void rowShowsNumbersAndDate()
    {
        frmAuthorizeOrder w;
        setBranch(w, QStringLiteral("All"));
        w.cmdList_Click();
        OrderListModel *m = list(w);
        QStringList shown;
        for (int c = 0; c < m->columnCount(); ++c)
            shown << m->text(0, c);
        // The cheque numbers lose their leading zeros, '000101' becoming 101, and the date
        // '2026-03-05' becomes "2026-Mar,05". The client number is an identifier and keeps its
        // zeros.
        QCOMPARE(shown, (QStringList{A1, "3", "10001", "0000000001", "Zulu Traders", "101", "150", "1", "2026-Mar,05",
                                     "Current", "ZMW"}));
        QCOMPARE(tickOf(w, 0), Qt::Unchecked);
        QVERIFY(m->flags(m->index(0, 0)) & Qt::ItemIsUserCheckable);
        // Row 2 is B1, the last of the three by identifier, and column 5 is the starting cheque
        // number.
        QCOMPARE(m->text(2, 5), QStringLiteral("51")); // " 51" as the import stores it
    }

    void nonNumericNumberStopsListing()
    {
        // The first order has an empty starting number, the second is sound. Both sort after A1
        // and A2, so the two seeded rows are listed before the bad one is met, and the sound order
        // behind it is never reached.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (SortCode, AuthorisedBy, OrderID, NoofBooks, "
                                         "StartingChequeNo, EndChequeNo) VALUES ('10001', '', 'XB-10001-5', '1', '', "
                                         "'000010'), ('10001', '', 'XB-10001-6', '1', '1', '10')")));
        frmAuthorizeOrder w;
        w.cmdList_Click();
        QCOMPARE(listed(w), (QStringList{A1, A2}));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Listing error")});
        QCOMPARE(boxes->lastStyle(), 64);
    }

    // The read fails: the same box as ever, and the list stays empty.
    void failedReadShowsItsBox()
    {
        frmAuthorizeOrder w;
        // Renamed only after the window has been built, so it is the listing that fails and not
        // the opening.
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE cachedorders TO cachedorders_away")));
        // The guard restores the table even when a failed comparison leaves the function early.
        // Otherwise init() would find no cachedorders table for the tests that follow.
        const auto back = qScopeGuard([&] { env->exec(QStringLiteral("RENAME TABLE cachedorders_away TO cachedorders")); });
        w.cmdList_Click();
        QVERIFY(listed(w).isEmpty());
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Listing error")});
        QCOMPARE(boxes->boxes.at(0).text, QStringLiteral("Object variable or With block variable not set"));
        QCOMPARE(boxes->lastStyle(), 64);
    }

    void listHasNoRowLimit()
    {
        QStringList rows;
        for (int i = 0; i < 3000; ++i)
            rows << QStringLiteral("('10002', '', 'BULK-%1', '1', '1', '25')").arg(i, 5, 10, QLatin1Char('0'));
        // All 3000 orders, BULK-00000 to BULK-02999, go in with a single statement.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (SortCode, AuthorisedBy, OrderID, NoofBooks, "
                                         "StartingChequeNo, EndChequeNo) VALUES ")
                          + rows.join(QLatin1Char(','))));
        frmAuthorizeOrder w;
        setBranch(w, QStringLiteral("10002"));
        w.cmdList_Click();
        // The 3000 new orders and B1, which was already pending in that branch.
        QCOMPARE(list(w)->rowCount(), 3001);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void authoriseTickedRows()
    {
        frmAuthorizeOrder w;
        setBranch(w, QStringLiteral("All"));
        w.cmdList_Click();
        // Ticks one order in each branch and leaves A2 unticked, to show that only ticked rows are
        // changed.
        tick(w, {A1, B1});
        w.cmdAuthorizeSelected_Click();
        QCOMPARE(authoriser(A1).toString(), QStringLiteral("officer1"));
        QCOMPARE(authoriser(B1).toString(), QStringLiteral("officer1"));
        // The unticked order must still hold NULL; an empty string written there would fail.
        QVERIFY(authoriser(A2).isNull());
        QCOMPARE(audit("Authorised Order"), (QStringList{"officer1|" + A1, "officer1|" + B1}));
        // The list is refreshed after authorising, so the two orders are gone without another
        // click on the list button.
        QCOMPARE(listed(w), QStringList{A2});
        // Authorising asks for no confirmation, unlike deleting.
        QVERIFY(boxes->boxes.isEmpty());
    }

    void deleteAsksForEachTickedRow()
    {
        frmAuthorizeOrder w;
        setBranch(w, QStringLiteral("All"));
        w.cmdList_Click();
        // The rows must be there before the select-all handler runs, or it might have nothing to
        // tick.
        w.waitForRows();
        auto *all = w.findChild<QCheckBox *>(QStringLiteral("chkSelectAll"));
        // setChecked() does not emit clicked(), so the handler is called by hand on the next line.
        // selectAllTicksAndUnticks() uses click() and so covers the connection too.
        all->setChecked(true);
        w.chkSelectAll_Click();
        // One answer for each box, in the order of the list: A1 yes, A2 no, B1 yes.
        boxes->answers = {Platform::vbYes, Platform::vbNo, Platform::vbYes};
        w.cmdDeleteSelected_Click();
        QCOMPARE(boxes->boxes.size(), 3);
        // The second box belongs to A2, the order that is refused, so its identifier is the one
        // expected in the text.
        QCOMPARE(boxes->boxes.at(1).style, 36);
        QCOMPARE(boxes->boxes.at(1).title, QStringLiteral("Delete confirmation"));
        QCOMPARE(boxes->boxes.at(1).text, QStringLiteral("This order will be deleted from the cached orders. The order "
                                                         "is identified by the Order ID ")
                                              + A2 + QStringLiteral(". Do you want to proceed deleting it?"));
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID IN (?, ?)"), {A1, B1}), 0);
        // The refused order leaves no audit line.
        QCOMPARE(audit("Deleted Order"), (QStringList{"officer1|" + A1, "officer1|" + B1}));
        QCOMPARE(listed(w), QStringList{A2});
    }

    void selectAllTicksAndUnticks()
    {
        frmAuthorizeOrder w;
        setBranch(w, QStringLiteral("All"));
        w.cmdList_Click();
        auto *all = w.findChild<QCheckBox *>(QStringLiteral("chkSelectAll"));
        QCOMPARE(list(w)->rowCount(), 3);
        all->click();
        for (int i = 0; i < list(w)->rowCount(); ++i)
            QCOMPARE(tickOf(w, i), Qt::Checked);
        all->click();
        for (int i = 0; i < list(w)->rowCount(); ++i)
            QCOMPARE(tickOf(w, i), Qt::Unchecked);
    }

    // Space ticks the current row, as a click on its box does.
    void spaceTicksTheCurrentRow()
    {
        frmAuthorizeOrder w;
        w.cmdList_Click();
        QCOMPARE(listed(w), (QStringList{A1, A2}));
        auto *view = w.findChild<QTreeView *>(QStringLiteral("lstAuthorizeOrders"));
        // Only makes the second row current; the tick has to come from the key press.
        view->setCurrentIndex(w.listModel()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(tickOf(w, 1), Qt::Checked);
        QCOMPARE(tickOf(w, 0), Qt::Unchecked);
        w.cmdAuthorizeSelected_Click();
        QCOMPARE(authoriser(A2).toString(), QStringLiteral("officer1"));
        // The unticked order keeps its empty authoriser.
        QCOMPARE(authoriser(A1).toString(), QString());
        QCOMPARE(listed(w), QStringList{A1});
        QVERIFY(boxes->boxes.isEmpty());
    }

    // Between the listing and the action another officer authorises one order
    // and another order leaves the pending table.
    void changedElsewhereSinceListing_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("authorise") << false;
        QTest::newRow("delete") << true;
    }
    void changedElsewhereSinceListing()
    {
        QFETCH(bool, deleting);
        frmAuthorizeOrder w;
        setBranch(w, QStringLiteral("All"));
        w.cmdList_Click();
        // All three are ticked while still pending. The two statements below then change the table
        // behind the window, which goes on to act with ticks that are out of date.
        tick(w, {A1, A2, B1});
        QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET AuthorisedBy = 'other' WHERE OrderID = ?"), {A1}));
        QVERIFY(env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {B1}));
        if (deleting) {
            w.cmdDeleteSelected_Click();
            QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ?"), {A2}), 0);
        } else {
            w.cmdAuthorizeSelected_Click();
            QCOMPARE(authoriser(A2).toString(), QStringLiteral("officer1"));
        }
        // Holds for both actions: A1 is neither authorised again under the new name nor deleted,
        // since it was no longer pending.
        QCOMPARE(authoriser(A1).toString(), QStringLiteral("other"));
        // An audit line is written only for the order that was really changed, so the ticks on A1
        // and B1 leave none.
        QCOMPARE(audit(deleting ? "Deleted Order" : "Authorised Order"), QStringList{"officer1|" + A2});
        // Nothing is pending any more: A1 is authorised, B1 is gone and A2 has just been dealt
        // with.
        QCOMPARE(listed(w), QStringList());
    }

    void filterAsYouType()
    {
        frmAuthorizeOrder w;
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"));
        auto *filter = w.findChild<QCheckBox *>(QStringLiteral("chkFilterAsYouType"));
        // Checks that typing has started the timer, then calls its handler directly, so the test
        // need not wait for the interval to pass.
        auto paused = [&] {
            QVERIFY(w.typingTimer()->isActive());
            w.typingPaused();
        };
        search->setText(QStringLiteral("alpha"));
        w.cmdList_Click();
        QCOMPARE(listed(w), QStringList{A2});
        filter->click(); // empties the search box, which relists the whole branch
        QCOMPARE(search->text(), QString());
        paused();
        QCOMPARE(listed(w), (QStringList{A1, A2}));
        search->setText(QStringLiteral("zulu"));
        paused();
        QCOMPARE(listed(w), QStringList{A1});
        filter->click();
        search->setText(QStringLiteral("alpha"));
        // With the filter off again, typing starts no timer and the list keeps the result for
        // "zulu", as the next line checks.
        QVERIFY(!w.typingTimer()->isActive());
        QCOMPARE(listed(w), QStringList{A1});
        // The event is sent straight to the search box, because the window is never shown and
        // could not get the focus itself. Entering the box empties it.
        QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(search, &focus);
        QCOMPARE(search->text(), QString());
    }

    void printStatementCarriesTheTypedValuesBound()
    {
        // The client name stored is O'Brien followed by one backslash; the C++ literal doubles it.
        // Both characters would upset a statement that had the text pasted into it.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
            "OrderDate, ClientName, ClientNo) VALUES ('9', '10002', NULL, 'XB-OB', 'Current', 'ZMW', '2026-03-08', ?, "
            "'0000000010')"),
                          {QStringLiteral("O'Brien\\")}));
        struct {
            QString name, statement;
            QVariantList values;
        } printed;
        int prints = 0;
        // The launcher keeps what it is handed instead of opening a viewer, so the statement can
        // be examined and run below.
        Reports::setReportsLauncher([&](const QString &name, const QString &statement, const QVariantList &values) {
            ++prints;
            printed = {name, statement, values};
        });
        // Run as the report engine runs it: on a connection from the settings.
        auto printedRows = [&] {
            GenConnectionClass c;
            RecordSetPtr rs = c.GetRecordSet(printed.statement, printed.values);
            // The error text is returned as a row, so that a failing comparison shows what the
            // database said.
            if (!rs)
                return QStringList{QStringLiteral("failed: ") + c.lastError().text()};
            QStringList rows;
            for (; !rs->eof(); rs->moveNext())
                rows << rs->text(QStringLiteral("OrderID")) + QLatin1Char('/') + rs->text(QStringLiteral("BranchName"));
            // A different number of fields adds a row, which makes the comparison in the caller
            // fail and names the count.
            if (rs->fieldCount() != 12)
                rows << QStringLiteral("fields: %1").arg(rs->fieldCount());
            return rows;
        };

        frmAuthorizeOrder w;
        w.findChild<QComboBox *>(QStringLiteral("cboSortBy"))->setCurrentText(QStringLiteral("ClientName"));
        // No listing comes first: the statement is made from what the boxes hold, not from rows
        // already shown.
        w.cmdPrintList_Click();
        QCOMPARE(prints, 1);
        QCOMPARE(printed.name, QStringLiteral("AuthorisationReports"));
        // The sort code may appear only among the bound values, never in the statement itself.
        QVERIFY2(!printed.statement.contains(QLatin1String("10001")), qPrintable(printed.statement));
        QVERIFY(printed.values.contains(QStringLiteral("10001")));
        QCOMPARE(printedRows(), (QStringList{A2 + "/Main", A1 + "/Main"}));

        // A search text with an apostrophe and a backslash is a value, found as typed.
        w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"))->setText(QStringLiteral("O'Brien\\"));
        // The matching order is in branch 10002, so the working branch alone would not find it.
        setBranch(w, QStringLiteral("All"));
        w.cmdPrintList_Click();
        QCOMPARE(prints, 2);
        QVERIFY2(!printed.statement.contains(QLatin1String("Brien")), qPrintable(printed.statement));
        // Each placeholder needs exactly one value, also when one search text is compared with
        // several columns.
        QCOMPARE(printed.statement.count(QLatin1Char('?')), printed.values.size());
        QCOMPARE(printedRows(), QStringList{QStringLiteral("XB-OB/Aardvark")});
        QVERIFY(boxes->boxes.isEmpty());
    }

    // init() has removed the launcher, so printing has nowhere to go and must say so in a box.
    void printWithoutViewerReportsError()
    {
        frmAuthorizeOrder w;
        w.cmdPrintList_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Printing List Error")});
        QCOMPARE(boxes->lastStyle(), 64);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_authorizeorder)
#include "tst_authorizeorder.moc"
