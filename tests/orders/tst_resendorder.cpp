// The re-order window: listing the branch's sent orders by a field condition or
// by date, and re-ordering from the current row to the last, each order's two
// rows stored together or not at all.
#include "../dispatch/DispatchFixture.h"
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "core/helpAssistantModule.h"
#include "dispatch/frmSendOrderWizard.h"
#include "orders/frmResendOrder.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

namespace {

// S1, S2 and S3 belong to branch 10001 and S4 to branch 10002. S2 and S4 share the middle number
// 0000000012, so a search for "12" that forgot the branch would list both.
const QString S1 = QStringLiteral("EB-10001-0000000001-001_200");
const QString S2 = QStringLiteral("EB-10001-0000000012-001_50");
const QString S3 = QStringLiteral("EB-10001-0000000003-002_300");
const QString S4 = QStringLiteral("EB-10002-0000000012-001_25");

// The grid is looked up by its object name on each call, so the tests depend on that name and need
// no access to the window's members.
QTableWidget *grid(const QWidget &w) { return w.findChild<QTableWidget *>(QStringLiteral("dtgResendOrder")); }

// Reads the OrderID of each listed row from top to bottom. The column is found by its header text,
// so the grid's columns may be moved, but a grid with rows must have a header reading exactly
// "OrderID". An empty grid gives an empty list.
QStringList listed(const QWidget &w)
{
    QStringList ids;
    int column = -1;
    for (int c = 0; c < grid(w)->columnCount(); ++c)
        if (grid(w)->horizontalHeaderItem(c)->text() == QLatin1String("OrderID"))
            column = c;
    for (int r = 0; r < grid(w)->rowCount(); ++r)
        ids << grid(w)->item(r, column)->text();
    return ids;
}

// Counts back from today in the form the orders table is given: day(0) is today and day(1)
// yesterday. The date cases stay right on whatever day the tests run.
QString day(int back) { return QDate::currentDate().addDays(-back).toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// QtTest runs the private slots in the order they are declared. It calls init and cleanup around
// each row of a _data slot, so no data row sees the re-orders of the one before.
class tst_resendorder : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // A member, so the directory stays on disk for as long as the test object lives and is removed
    // with it.
    QTemporaryDir home;
    // Made anew in init and deleted in cleanup, so each test sees only the boxes it raised itself.
    // A test sets the answers before the call that raises the boxes.
    Platform::RecordingDialogService *boxes = nullptr;
    // Counts the calls of the hook set in init. It stays at 0 in reorderIsSentLikeAnyOrder, which
    // puts its own hook in place.
    int wizardOpened = 0;

    // Stores one sent order; whatever is not a parameter is the same for all of them. The values
    // are bound in the order of the question marks (sort code, id, date, client), which is not the
    // order of the parameters. The trace '07' and cheque '0000101' carry leading zeros on purpose
    // of the later comparison, where the pending row reads 7 and 101.
    bool sent(const QString &id, const QString &sortCode, const QString &date, const QString &client)
    {
        return env->exec(QStringLiteral("INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                                        "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                        "EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ('07', ?, "
                                        "'supervisor', ?, 'Current', 'ZMW', ?, '2', '50', 'Medium', '0000101', "
                                        "'0000200', ?, '0000000001', 'ALT-1')"),
                         {sortCode, id, date, client});
    }
    // Returns the first column of each result row as text, in the order of the query. Callers that
    // need several columns join them with CONCAT_WS. A statement that gives no rows, or does not
    // run, yields an empty list.
    QStringList rows(const QString &sql) const
    {
        QSqlQuery q(env->admin());
        q.exec(sql);
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // The window with the ids listed in this order by a LIKE on OrderID.
    frmResendOrder *listedByCriteria(const QString &field, const QString &op, const QString &value)
    {
        // The caller owns the window. The texts must match entries of the two combo boxes: on a
        // combo that is not editable, setCurrentText leaves the selection as it was when nothing
        // matches. The click handler is called directly, so the window need not be shown.
        auto *w = new frmResendOrder;
        w->findChild<QComboBox *>(QStringLiteral("cboField"))->setCurrentText(field);
        w->findChild<QComboBox *>(QStringLiteral("cboOperator"))->setCurrentText(op);
        w->findChild<QLineEdit *>(QStringLiteral("txtValue"))->setText(value);
        w->cmdListCriteria_Click();
        return w;
    }

private slots:
    // The four orders are stored once and shared by all tests; init keeps them and removes any
    // others. S1 and S4 are dated today and S2 yesterday. S3 has a fixed date, which must lie
    // before yesterday for the date cases to leave it out.
    void initTestCase()
    {
        QVERIFY(useTestUser(home));
        env = std::make_unique<TestEnv>(QStringLiteral("resendorder"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        QVERIFY(sent(S1, QStringLiteral("10001"), day(0), QStringLiteral("Mwansa Trading")));
        QVERIFY(sent(S2, QStringLiteral("10001"), day(1), QStringLiteral("O'Brien & Sons")));
        QVERIFY(sent(S3, QStringLiteral("10001"), QStringLiteral("2026-01-10"), QStringLiteral("Banda Farms")));
        QVERIFY(sent(S4, QStringLiteral("10002"), day(0), QStringLiteral("Kitwe Mills")));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    }
    // Puts the tables and the global session values back to a known state before each data row,
    // since windows and GenModule share them across tests.
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("reorders")});
        // The "refused" case of reorderEachOrderWhole creates this trigger and does not drop it
        // itself. Left in place, it would refuse S2 in the tests that follow.
        env->exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_reorder"));
        env->truncate({QStringLiteral("orders_auto"), QStringLiteral("sentorders"), QStringLiteral("orderhistory")});
        // The orders table cannot simply be emptied, because the four shared orders are stored
        // only in initTestCase. Only what a test added, such as a re-order sent through the
        // wizard, is deleted.
        env->exec(QStringLiteral("DELETE FROM orders WHERE OrderID NOT IN (?, ?, ?, ?)"), {S1, S2, S3, S4});
        GenModule::resetSharedConnection();
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::branchName = QStringLiteral("Cairo Road");
        TestEnv::signIn(QStringLiteral("admin"));
        wizardOpened = 0;
        GenModule::setSendOrderWizardHook([this] { ++wizardOpened; });
    }
    // Windows are disposed of before the dialog service is deleted. The hook is cleared as well,
    // because a test may have set one that refers to its own local variables, which are gone by
    // now.
    void cleanup()
    {
        LoginFixture::disposeWindows();
        GenModule::setSendOrderWizardHook({});
        delete boxes;
        boxes = nullptr;
    }
    // Members are destroyed in reverse order of declaration, so without this reset the home
    // directory would be removed before the environment. Here the environment ends first.
    void cleanupTestCase() { env.reset(); }

    // Checks the state of a fresh window: both pickers on today, no day chosen and the field
    // conditions in front. listingByDate relies on that unset day when it leaves the combo alone.
    void opening()
    {
        frmResendOrder w;
        QCOMPARE(w.windowTitle(), QStringLiteral("RE - ORDER(S) - Cairo Road-<user : admin>"));
        auto *fields = w.findChild<QComboBox *>(QStringLiteral("cboField"));
        QCOMPARE(fields->count(), 15);
        QCOMPARE(fields->itemText(0), QStringLiteral("OrderTrace"));
        QCOMPARE(fields->itemText(3), QStringLiteral("OrderID"));
        QCOMPARE(w.findChild<QDateEdit *>(QStringLiteral("dtpFrom"))->date(), QDate::currentDate());
        QCOMPARE(w.findChild<QDateEdit *>(QStringLiteral("dtpTo"))->date(), QDate::currentDate());
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("cboDay"))->currentIndex(), -1);
        // The window is never shown in this test, so isVisible() would be false for both group
        // boxes. isHidden() still tells which of them was itself hidden.
        QVERIFY(!w.findChild<QGroupBox *>(QStringLiteral("fraFields"))->isHidden());
        QVERIFY(w.findChild<QGroupBox *>(QStringLiteral("fraDate"))->isHidden());
        // setChecked does not emit clicked(), so the handler is called by hand on the next line to
        // swap the two group boxes.
        w.findChild<QRadioButton *>(QStringLiteral("optFilterByDates"))->setChecked(true);
        w.optFilterByDates_Click();
        QVERIFY(w.findChild<QGroupBox *>(QStringLiteral("fraFields"))->isHidden());
        QVERIFY(!w.findChild<QGroupBox *>(QStringLiteral("fraDate"))->isHidden());
        QCOMPARE(grid(w)->rowCount(), 0);

        QStringList help;
        GenModule::ShowHelp = QStringLiteral("Yes");
        // The observer writes to the local list by reference, so it is removed right after the one
        // call, before the list can go out of scope.
        helpAssistantModule::setObserver([&](const QString &title, const QString &text, const QString &style) {
            help << title + QLatin1Char('|') + text + QLatin1Char('|') + style;
        });
        w.cboOperator_GotFocus();
        helpAssistantModule::setObserver({});
        QCOMPARE(help, QStringList{QStringLiteral("Operator symbol| Choose an appropriate operator to compare values.\r\r"
                                                  " The following operators are supported\r\t=  equals\r\t>= greater "
                                                  "than equals+\r\t<= Less than equals\r\t<> and != not equals\r\t"
                                                  "LIKE contains in field|normal")});
    }

    void listingByField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        // S2 and S4 both contain "12", but S4 belongs to branch 10002 and must not appear.
        QTest::newRow("LIKE is contains, the branch only") << "OrderID" << "LIKE" << "12" << QStringList{S2};
        QTest::newRow("an apostrophe compared as text") << "ClientName" << "=" << "O'Brien & Sons" << QStringList{S2};
        // S4 also has a client other than Banda Farms, so its absence shows that the branch
        // condition holds together with the one the user chose.
        QTest::newRow("not equal") << "ClientName" << "<>" << "Banda Farms" << QStringList{S1, S2};
        // The whole string is compared as a client name, and no order has that name. Were it
        // pasted into the statement, the OR part would be true for every row.
        QTest::newRow("quotes cannot widen the condition") << "ClientName" << "=" << "x' OR '1'='1" << QStringList{};
        // With day(1) as the limit, yesterday's S2 is included by the equals part and today's S1
        // by the greater part. S3 is older.
        QTest::newRow("on or after a date") << "OrderDate" << ">=" << day(1) << QStringList{S1, S2};
    }
    // Both lists are sorted before comparing, so the order in which the window lists the rows is
    // not fixed here. An empty result must not raise a box either.
    void listingByField()
    {
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        std::unique_ptr<frmResendOrder> w(listedByCriteria(field, op, value));
        QStringList got = listed(*w);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void listingByDate_data()
    {
        QTest::addColumn<QString>("dayChosen");
        QTest::addColumn<int>("fromBack");
        QTest::addColumn<int>("toBack");
        QTest::addColumn<QStringList>("expected");
        // S4 is dated today too, but listing by date keeps to the branch as well.
        QTest::newRow("no day, both pickers today") << "" << 0 << 0 << QStringList{S1};
        QTest::newRow("a range takes both ends") << "" << 1 << 0 << QStringList{S1, S2};
        QTest::newRow("from after to lists nothing") << "" << 0 << 1 << QStringList{};
        // The pickers stand on today, which alone would list S1. Getting S2 shows that the chosen
        // day wins over them.
        QTest::newRow("yesterday, pickers ignored") << "Yesterday" << 0 << 0 << QStringList{S2};
        // Both pickers stand five days back, where no order is expected, so S1 can only come from
        // the chosen day.
        QTest::newRow("today") << "Today" << 5 << 5 << QStringList{S1};
    }
    void listingByDate()
    {
        QFETCH(QString, dayChosen);
        QFETCH(int, fromBack);
        QFETCH(int, toBack);
        QFETCH(QStringList, expected);
        frmResendOrder w;
        w.findChild<QDateEdit *>(QStringLiteral("dtpFrom"))->setDate(QDate::currentDate().addDays(-fromBack));
        w.findChild<QDateEdit *>(QStringLiteral("dtpTo"))->setDate(QDate::currentDate().addDays(-toBack));
        // An empty dayChosen leaves the combo with no selection, the state in which the two
        // pickers count.
        if (!dayChosen.isEmpty())
            w.findChild<QComboBox *>(QStringLiteral("cboDay"))->setCurrentText(dayChosen);
        w.cmdListDate_Click();
        QStringList got = listed(w);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // Three orders are listed, so the number re-ordered is 3 minus the current row: row 0 gives 3,
    // row 1 gives 2 and row 2 gives 1. The answer decides only whether the wizard starts; the
    // orders are stored after a No as well.
    void reorderFromCurrentRowToLast_data()
    {
        QTest::addColumn<int>("currentRow"); // -1: nothing listed
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("reordered");
        QTest::newRow("from the first row, wizard started") << 0 << int(Platform::vbYes) << 3;
        QTest::newRow("from the third row only it") << 2 << int(Platform::vbNo) << 1;
        QTest::newRow("from the second row") << 1 << int(Platform::vbNo) << 2;
        QTest::newRow("nothing listed") << -1 << int(Platform::vbYes) << 0;
    }
    void reorderFromCurrentRowToLast()
    {
        QFETCH(int, currentRow);
        QFETCH(int, answer);
        QFETCH(int, reordered);
        // QPointer turns null if the window deletes itself while closing, so the check after the
        // click does not touch a dead object. It does not own the window.
        QPointer<frmResendOrder> w = currentRow < 0 ? new frmResendOrder
                                                    : listedByCriteria(QStringLiteral("SortCode"), QStringLiteral("="),
                                                                       QStringLiteral("10001"));
        // Shown so that the later check for a window no longer visible has something to prove.
        w->show();
        QStringList expected;
        if (currentRow >= 0) {
            QCOMPARE(grid(*w)->rowCount(), 3);
            grid(*w)->setCurrentCell(currentRow, 2);
            // Taken from the grid before the click, because the window may be gone afterwards.
            // Reading the ids from the current row down also avoids assuming how the listing is
            // sorted.
            expected = listed(*w).mid(currentRow);
        }
        boxes->answers = {answer};
        w->cmdResend_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Resend question")});
        QCOMPARE(boxes->lastStyle(), 292);
        QCOMPARE(boxes->lastText(), QStringLiteral("This form will close and start 'Send Order Wizard'. Note, all resent "
                                                   "orders have an R at end or orderid. Do you want to start sending "
                                                   "order?"));
        QCOMPARE(wizardOpened, answer == Platform::vbYes ? 1 : 0);
        // The window must be closed after either answer; being deleted and being merely hidden
        // both count.
        QVERIFY(!w || !w->isVisible());

        QCOMPARE(env->count(QStringLiteral("cachedorders")), reordered);
        QStringList pendingIds = rows(QStringLiteral("SELECT OrderID FROM cachedorders ORDER BY OrderID"));
        // Joins each log row into one text. The comparison with CURDATE() becomes 1 when the order
        // was logged as re-ordered today, which is the last "1" in the expected rows.
        QStringList logged = rows(QStringLiteral("SELECT CONCAT_WS('|', OrderID, Re_OrderID, OrderTrace, UserName, "
                                                 "DateReordered = CURDATE()) FROM reorders ORDER BY OrderID"));
        QStringList wantPending, wantLogged;
        // The grid's order is dropped here, as both queries return their rows sorted by OrderID.
        std::sort(expected.begin(), expected.end());
        for (const QString &id : expected) {
            // The two tables mark a re-order differently: the pending row's OrderID ends in *R,
            // while Re_OrderID in the log ends in -R.
            wantPending << id + QStringLiteral("*R");
            wantLogged << QStringList{id, id + QStringLiteral("-R"), "7", "admin", "1"}.join('|');
        }
        QCOMPARE(pendingIds, wantPending);
        QCOMPARE(logged, wantLogged);
        // Each order field must reach the pending row. S3 is used for its fixed date, which shows
        // that the pending row keeps the original order date and not today's.
        if (expected.contains(S3))
            QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT_WS('|', OrderTrace, SortCode, AuthorisedBy, AccountType, "
                                                "CurrencyName, OrderDate, NoOfBooks, NoOfLeaves, BookSize, "
                                                "StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                                                "IFNULL(AlternateClientNo, 'none')) FROM cachedorders WHERE OrderID = ?"),
                                 {S3 + QStringLiteral("*R")})
                         .toString(),
                     QStringLiteral("7|10001|supervisor|Current|ZMW|2026-01-10|2|50|Medium|101|200|Banda Farms|"
                                    "0000000001|ALT-1"));
    }

    // An order whose pending row cannot be stored keeps no reorders row, and the
    // others are re-ordered all the same; the user hears which were not.
    void reorderEachOrderWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("already pending as a re-order") << "pending";
        QTest::newRow("its reorders row refused") << "refused";
    }
    // S2 fails in one of two ways, either on its pending row or on its log row, while S1 and S3
    // must go through. No row is made current here, yet all three listed orders are tried.
    void reorderEachOrderWhole()
    {
        QFETCH(QString, fault);
        if (fault == QLatin1String("pending"))
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode) VALUES (?, '10001')"),
                              {S2 + QStringLiteral("*R")}));
        else
            QVERIFY(env->exec(QStringLiteral("CREATE TRIGGER refuse_reorder BEFORE INSERT ON reorders FOR EACH ROW "
                                             "IF NEW.OrderID = '%1' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                             "'refused'; END IF")
                                  .arg(S2)));
        std::unique_ptr<frmResendOrder> w(
            listedByCriteria(QStringLiteral("SortCode"), QStringLiteral("="), QStringLiteral("10001")));
        // The box naming the failed orders comes first and takes the OK; the question about the
        // wizard follows and takes the No.
        boxes->answers = {Platform::vbOK, Platform::vbNo};
        w->cmdResend_Click();
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Re-Order"), QStringLiteral("Resend question")}));
        QVERIFY2(boxes->boxes.first().text.contains(S2), qPrintable(boxes->boxes.first().text));
        QCOMPARE(rows(QStringLiteral("SELECT OrderID FROM reorders ORDER BY OrderID")), (QStringList{S1, S3}));
        // In the "pending" case the row stored beforehand must survive. In the "refused" case the
        // count of 0 shows that no pending row is left behind without its log row.
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ?"), {S2 + QStringLiteral("*R")}),
                 fault == QLatin1String("pending") ? 1 : 0);
        // S1 and S3 give two pending rows; the "pending" case adds the one that was there before,
        // making three.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), fault == QLatin1String("pending") ? 3 : 2);
    }

    // An order is re-ordered once while its re-order holds its cheques, pending
    // or sent: one box says so and nothing is stored; once the re-order is
    // deleted or rejected it may be re-ordered again.
    void reorderedOnlyOnce_data()
    {
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<bool>("refused");
        const QString r = S2 + QStringLiteral("*R");
        const QString pending = QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode) VALUES ('%1', '10001')").arg(r);
        QTest::newRow("its re-order pending") << QStringList{pending} << true;
        // A sent re-order has a row in orders and one in sentorders. Its sort code 10009 is used
        // by no other order here, so the test can delete it by that code.
        QTest::newRow("its re-order sent")
            << QStringList{QStringLiteral("INSERT INTO orders (OrderID, SortCode) VALUES ('%1', '10009')").arg(r),
                           QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer) VALUES ('%1', "
                                          "CURDATE(), 'supervisor')")
                               .arg(r)}
            << true;
        // There is no row in orders this time, so the row in sentorders alone must be enough to
        // refuse.
        QTest::newRow("its re-order known as sent only by the send's record")
            << QStringList{QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer) VALUES ('%1', "
                                          "CURDATE(), 'supervisor')")
                               .arg(r)}
            << true;
        // A rejected re-order no longer holds the cheques, so its row in cachedorders_rejected
        // must not stand in the way.
        QTest::newRow("its re-order rejected")
            << QStringList{QStringLiteral("INSERT INTO cachedorders_rejected (OrderID, SortCode) VALUES ('%1', "
                                          "'10001')")
                               .arg(r)}
            << false;
    }
    void reorderedOnlyOnce()
    {
        QFETCH(QStringList, meanwhile);
        QFETCH(bool, refused);
        // init does not empty this table, so the test does so itself, before and after.
        env->truncate({QStringLiteral("cachedorders_rejected")});
        for (const QString &sql : std::as_const(meanwhile))
            QVERIFY2(env->exec(sql), qPrintable(sql));
        // Taken after the prepared rows are in: 1 when the re-order is pending, otherwise 0. The
        // checks below then ask only what the click added.
        const int pendingBefore = env->count(QStringLiteral("cachedorders"));
        std::unique_ptr<frmResendOrder> w(listedByCriteria(QStringLiteral("OrderID"), QStringLiteral("="), S2));
        QCOMPARE(listed(*w), QStringList{S2});
        boxes->answers = {Platform::vbOK, Platform::vbNo};
        w->cmdResend_Click();
        // Tidied up before the checks, because a failing QCOMPARE returns from the function at
        // once and would skip it.
        env->exec(QStringLiteral("DELETE FROM orders WHERE SortCode = '10009'"));
        env->truncate({QStringLiteral("cachedorders_rejected")});
        if (!refused) {
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Resend question")});
            QCOMPARE(env->count(QStringLiteral("cachedorders")), pendingBefore + 1);
            QCOMPARE(rows(QStringLiteral("SELECT OrderID FROM reorders")), QStringList{S2});
            return;
        }
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Re-Order"), QStringLiteral("Resend question")}));
        QCOMPARE(boxes->boxes.first().text,
                 QStringLiteral("These orders were not re-ordered:\n") + S2
                     + QStringLiteral(": it has been re-ordered already as ") + S2
                     + QStringLiteral("*R, which is pending or sent; the same cheques must not be printed a third "
                                      "time."));
        QCOMPARE(env->count(QStringLiteral("cachedorders")), pendingBefore);
        QCOMPARE(rows(QStringLiteral("SELECT OrderID FROM reorders")), QStringList());
    }

    // A re-order goes on through the real send wizard with the other authorised
    // orders of the branch; a sent order without an alternate number gives an
    // empty one, which the wizard can send.
    void reorderIsSentLikeAnyOrder_data()
    {
        QTest::addColumn<QVariant>("alternate");
        QTest::addColumn<QString>("sentAlternate");
        // A default QVariant is bound as NULL, unlike the empty string in the next row; both must
        // come out as an empty alternate number.
        QTest::newRow("no alternate number") << QVariant() << "";
        QTest::newRow("an empty alternate number") << QVariant(QStringLiteral("")) << "";
        QTest::newRow("an alternate number") << QVariant(QStringLiteral("ALT-9")) << "ALT-9";
    }
    // Follows one re-order all the way: listed, stored as pending, sent by the wizard beside an
    // ordinary pending order, then checked in the tables and in the order file.
    void reorderIsSentLikeAnyOrder()
    {
        QFETCH(QVariant, alternate);
        QFETCH(QString, sentAlternate);
        const QString id = QStringLiteral("EB-10001-0000000055-001_100");
        const QString reorder = id + QStringLiteral("*R");
        const QString today = day(0);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                                         "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                         "EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ('5', '10001', "
                                         "'supervisor', ?, 'Savings', 'ZMW', '2026-01-10', ' 1', ' 100', 'Large', "
                                         "'0000001', '0000100', 'Chanda Stores', '0000000055', ?)"),
                          {id, alternate}));
        PendingOrder other;
        other.id = QStringLiteral("EB-10001-0000012345-001_150");
        other.end = QStringLiteral("000150");
        QVERIFY(insertPending(*env, other));
        QVERIFY(QDir(env->programDir()).mkpath(QStringLiteral("orders")));
        // Replaces the admin signed in by init, and must come before the windows are made so that
        // they open under this user and these settings.
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::bankInitials = QStringLiteral("EB");
        GenModule::CanSendOrders = true;
        QPointer<frmSendOrderWizard> wizard;
        // Takes the place of the counting hook and makes a real wizard, which the test then drives
        // step by step. The pointer is set during cmdResend_Click and checked right after it.
        GenModule::setSendOrderWizardHook([&] {
            wizard = new frmSendOrderWizard;
            wizard->show();
        });

        std::unique_ptr<frmResendOrder> w(
            listedByCriteria(QStringLiteral("OrderID"), QStringLiteral("="), id));
        QCOMPARE(listed(*w), QStringList{id});
        boxes->answers = {Platform::vbYes};
        w->cmdResend_Click();
        QVERIFY(wizard);
        // The QPointer only watches the wizard; from here on this pointer deletes it when the test
        // ends, also after a failed check.
        std::unique_ptr<frmSendOrderWizard> owned(wizard.data());
        wizard->cmdContinueStep1_Click();
        wizard->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Resend question"), QStringLiteral("Send confirmation")}));
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Send Order Wizard - Step 3"));

        // Both pending orders must be gone, the re-order and the ordinary one, since the wizard
        // sends them together.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        QCOMPARE(rows(QStringLiteral("SELECT OrderID FROM sentorders ORDER BY OrderID")),
                 (QStringList{reorder, other.id}));
        // IFNULL makes a missing alternate number read "none", so an empty string and NULL cannot
        // be mistaken for each other. The first two data rows expect the empty string.
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT_WS('|', OrderTrace, AccountType, NoOfBooks, NoOfLeaves, "
                                            "BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                                            "IFNULL(AlternateClientNo, 'none')) FROM orders WHERE OrderID = ?"),
                             {reorder})
                     .toString(),
                 QStringLiteral("5|Savings| 1| 100|Large|0000001|0000100|Chanda Stores|0000000055|") + sentAlternate);
        QCOMPARE(env->scalar(QStringLiteral("SELECT IFNULL(AlternateClientNo, 'none') FROM orderhistory "
                                            "WHERE orderID = ?"),
                             {reorder})
                     .toString(),
                 sentAlternate);
        bool unscrambled = false;
        const QStringList lines = orderFileLines(wizard->orderFilePath(), &unscrambled);
        QVERIFY(unscrambled);
        QCOMPARE(lines.size(), 2);
        // The file line differs from the stored row: it carries today's date instead of the
        // original order date, and the cheque numbers appear as " 1" and " 100" where the table
        // has 0000001 and 0000100. With no alternate number the line ends in a tab.
        QVERIFY2(lines.contains(QStringLiteral(" 5\tEB\t10001\tsupervisor\t") + reorder + QStringLiteral("\tSavings\tZMW\t")
                                + today + QStringLiteral("\t 1\t 100\tLarge\t 1\t 100\tChanda Stores\t0000000055\t")
                                + sentAlternate),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QFile::remove(wizard->orderFilePath());
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_resendorder)
#include "tst_resendorder.moc"
