// The order entry window: loading a client into its boxes, recomputing the series
// and identifier, and saving, including a save the database refuses and two
// workstations ordering for one client at the same time.
#include "TestEnv.h"
#include "core/ChildWindows.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "orders/OrderStore.h"
#include "orders/frmRequestOrder.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Reads what a box shows, by object name, whether it is a combo box or a line edit. Combo boxes
// are tried first, so for an editable one the result is its edit text, which need not be an item
// of its list.
QString text(const frmRequestOrder &w, const char *name)
{
    if (auto *box = w.findChild<QComboBox *>(QLatin1String(name)))
        return box->currentText();
    // The result is used without a null check, so the name must belong to a combo box or a line
    // edit of the window.
    return w.findChild<QLineEdit *>(QLatin1String(name))->text();
}

// Gives null when the window has no combo box of that name. Callers use the result at once, so a
// renamed box has to be renamed in these tests too.
QComboBox *combo(const frmRequestOrder &w, const char *name) { return w.findChild<QComboBox *>(QLatin1String(name)); }

// Picks the client's item from the list when it has one; otherwise types the
// number into the box and "clicks" it, as a user may.
void pick(frmRequestOrder &w, const QString &clientNo)
{
    // Items have the form number, tab, name, and the comparison takes the part before the tab. A
    // number that belongs to another branch, or that the list has not read yet, is not found here
    // and goes through the typed path below.
    QComboBox *box = combo(w, "cboClientNo");
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).section(QLatin1Char('\t'), 0, 0) == clientNo) {
            box->setCurrentIndex(i);
            // setCurrentIndex does not emit activated, the signal Qt sends for a user's choice, so
            // it is emitted by hand. The same goes for the size and account type boxes in the
            // tests below.
            emit box->activated(i);
            return;
        }
    }
    box->setEditText(clientNo);
    w.cboClientNo_Click();
}

// Sets the number of books and then sends a key release, because setText alone produces no key
// event. The key in the event is fixed and need not match the text: "2x" is sent with the same
// Key_0 as "3".
void typeBooks(frmRequestOrder &w, const QString &books)
{
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("txtNoOfBooks"));
    box->setText(books);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_0, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init and cleanup around each
// data row. The client, branch, account type and currency tables are filled once and shared by the
// tests, so a test that changes them has to put them back. The order and log tables start empty
// for each row.
class tst_requestorder : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned here as a plain pointer: init creates it and cleanup deletes it, so the boxes and
    // prepared answers of one test cannot reach the next.
    Platform::RecordingDialogService *boxes = nullptr;
    // Filled by the observer set in initTestCase, one entry of title, text and style for each help
    // text shown.
    QList<QStringList> helpShown;

    // Counts the waiting orders of all branches and clients. Tests that insert a row of their own
    // therefore compare with a count taken beforehand, not with zero.
    int orderCount() const { return env->count(QStringLiteral("cachedorders")); }
    // Counts just the log lines for added orders, so other actions logged during a test do not
    // disturb the result.
    int auditCount() const
    {
        return env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Added Order'"));
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("requestorder"));
        REQUIRE_ENV(*env);
        // The second branch is there to show that rows are filtered by sort code: one client and
        // one trace number belong to it and must not turn up in the window of branch 10001.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Main'), "
                                         "('10002', 'North')")));
        // Savings is disabled on purpose. The window lists it all the same, and a client with this
        // type loads without a complaint.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType, IsEnabled) VALUES ('Current', 1), "
                                         "('Savings', 0)")));
        // With just these two currencies, a client who prefers EUR is the case of a currency
        // outside the list.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW'), ('USD')")));
        // Each client stands for a case: 0001234567 has a last cheque number of 100 and blanks
        // around its alternate number, 0001234569 has a type, currency and size that are not
        // known, and 0001234570 has a NULL currency. 1234 is one character below the least width
        // of 5 and 12345 is just at it. 0009999999 belongs to the other branch.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
            "PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "
            "('0001234567', 'Mwansa Trading', '10001', 'Current', 'ZMW', 'Medium', ' ALT-1 ', '100'), "
            "('0001234568', 'Banda Farms', '10001', 'Savings', 'USD', 'Large', '', '0'), "
            "('0001234569', 'Odd Client', '10001', 'Gold', 'EUR', 'Jumbo', '', '0'), "
            "('0001234570', 'Null Currency', '10001', 'Current', NULL, 'Small', '', '0'), "
            "('1234', 'Short Number', '10001', 'Current', 'ZMW', 'Small', '', '0'), "
            "('12345', 'Five Digits', '10001', 'Current', 'ZMW', 'Medium', '', '0'), "
            "('0009999999', 'Other Branch', '10002', 'Current', 'ZMW', 'Medium', '', '0')")));
        helpAssistantModule::setObserver([this](const QString &title, const QString &text, const QString &style) {
            helpShown << QStringList{title, text, style};
        });
    }
    // Runs before each data row and puts back what tests change: tables, account, settings and the
    // globals of GenModule. The table cachedorders_rejected is not among those emptied, so the
    // test that fills it clears it itself.
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        helpShown.clear();
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("orders"), QStringLiteral("orders_auto"),
                       QStringLiteral("users_logs")});
        // Undoes the limited account that a row of saveRefused switches to. Without it the tests
        // after that row could not write.
        env->useAdminAccount();
        // Tests set other sort codes and widths, such as 10003 or 9.5, and rely on these two lines
        // to restore the usual values for the next one.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("AccountSize"), QStringLiteral("10"));
        // Comes after the account and settings are back, so that the shared connection of the last
        // test, perhaps opened with the limited account, is not used again.
        GenModule::resetSharedConnection();
        GenModule::bankInitials = QStringLiteral("XB");
        GenModule::branchName = QStringLiteral("Main");
        TestEnv::signIn(QStringLiteral("clerk"));
        // The usual numbering in these tests: the series goes on from the client's own last cheque
        // number. Tests of the other series types overwrite this before they build the window.
        GenModule::SeriesType = QStringLiteral("Individual");
    }
    void cleanup()
    {
        delete boxes;
        // Cleared so that the member does not point to a deleted object between two tests.
        boxes = nullptr;
    }
    void cleanupTestCase()
    {
        // The observer captures this object, so it is removed before the object goes away.
        helpAssistantModule::setObserver({});
        env.reset();
    }

    // Checks a fresh window: the title is made from branch and user, the lists hold the branch's
    // data, no client is chosen, and no box is shown.
    void opening()
    {
        // The last trace of branch 10001 is 4, so the window must offer 5. Had it looked at both
        // branches, the 12 would have given 13.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, SortCode) VALUES ('4', '10001'), "
                                         "('12', '10002')")));
        GenModule::sortCode = QStringLiteral("10002"); // the window reads the setting again
        frmRequestOrder w;
        QCOMPARE(w.windowTitle(), QStringLiteral("REQUEST ORDER(S) - Main-<user : clerk>"));
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
        QComboBox *clients = combo(w, "cboClientNo");
        QStringList items;
        for (int i = 0; i < clients->count(); ++i)
            items << clients->itemText(i);
        // Six of the seven clients, without the one of branch 10002. The numbers are sorted as
        // text, so 1234 comes before 12345 and both come after those starting with zeros.
        QCOMPARE(items, (QStringList{"0001234567\tMwansa Trading", "0001234568\tBanda Farms", "0001234569\tOdd Client",
                                     "0001234570\tNull Currency", "1234\tShort Number", "12345\tFive Digits"}));
        QCOMPARE(clients->currentText(), QString());
        QCOMPARE(combo(w, "cboAccountType")->count(), 2); // disabled types included
        QCOMPARE(combo(w, "cboCurrency")->count(), 2);
        QCOMPARE(text(w, "cboAccountType"), QString());
        QCOMPARE(text(w, "cboNumberOfLeaves"), QString());
        QCOMPARE(text(w, "txtNoOfBooks"), QStringLiteral("1"));
        QCOMPARE(w.findChild<QDateEdit *>(QStringLiteral("dtpdate"))->date(), QDate::currentDate());
        QCOMPARE(text(w, "txtOrderNumber"), QStringLiteral("5"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    // Each row names a client to load first, or none, and the client under test, then what the
    // window must show afterwards. The last column is whether the load ran to its end, which the
    // window reports as no longer loading.
    void clientLoad_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("leaves");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<bool>("loaded");

        // The last registered number is 100, so the series starts at 101 and one book of 50 leaves
        // ends at 101 + 50 - 1 = 150. The boxes pad to six digits, but the identifier ends in the
        // plain number: serial 001, then 150.
        QTest::newRow("medium book, registered number 100")
            << "" << "0001234567" << QStringList() << "Mwansa Trading" << "50" << "000101" << "000150"
            << "XB-10001-0001234567-001_150" << true;
        // A size that is not known sets no leaves. With none chosen before, the count is 0 and the
        // end becomes 1 + 0 - 1 = 0, hence 000000 and an identifier ending in _0. The two boxes
        // are warnings, and the load still completes.
        QTest::newRow("type and currency outside the lists, unknown size")
            << "" << "0001234569" << QStringList{"Unsupported account type", "Unsupported currency detected"}
            << "Odd Client" << "" << "000001" << "000000" << "XB-10001-0001234569-001_0" << true;
        // The first client's size Large set 100 leaves, and the unknown size does not change that.
        // The end is therefore 1 + 100 - 1 = 100.
        QTest::newRow("unknown size keeps the last leaves")
            << "0001234568" << "0001234569"
            << QStringList{"Unsupported account type", "Unsupported currency detected"} << "Odd Client" << "100"
            << "000001" << "000100" << "XB-10001-0001234569-001_100" << true;
        // The name is already in its box when the load stops, but leaves, series and identifier
        // are not. The window goes on reporting that it is loading, which is what a later save
        // goes by.
        QTest::newRow("NULL currency stops the load")
            << "" << "0001234570" << QStringList{"Pelquin"} << "Null Currency" << "" << "" << "" << "" << false;
        // The number is too short for a series, but the client exists, so name and leaves (25 for
        // Small) are replaced. The load counts as complete, and the first client's series and
        // identifier must be gone.
        QTest::newRow("four characters: the last client's series is cleared")
            << "0001234567" << "1234" << QStringList{"Incomplete Request"} << "Short Number" << "25" << ""
            << "" << "" << true;
        // Nothing of the first client is overwritten here, yet the window counts as still loading.
        // The boxes then show a client that does not match the number typed, and the flag is what
        // keeps them from being saved.
        QTest::newRow("number not registered at this branch")
            << "0001234567" << "0009999999" << QStringList{"Unrecognised account"} << "Mwansa Trading" << "50"
            << "000101" << "000150" << "XB-10001-0001234567-001_150" << false;
        // A single character brings up no box and fills nothing, and the window does not count as
        // loaded.
        QTest::newRow("one character") << "" << "7" << QStringList() << "" << "" << "" << "" << "" << false;
    }
    void clientLoad()
    {
        QFETCH(QString, previous);
        QFETCH(QString, client);
        QFETCH(QStringList, titles);
        frmRequestOrder w;
        // The first client has to load completely. Otherwise values left in the boxes could come
        // from a stopped load and the row would prove nothing about the second one.
        if (!previous.isEmpty()) {
            pick(w, previous);
            QVERIFY(!w.isLoadingClient());
        }
        // Drops the boxes of the first load, so that the titles compared below belong to the
        // client under test.
        boxes->clear();
        pick(w, client);
        QCOMPARE(boxes->titles(), titles);
        QTEST(text(w, "txtClientName"), "name");
        QTEST(text(w, "cboNumberOfLeaves"), "leaves");
        QTEST(text(w, "txtStartingLeafNo"), "start");
        QTEST(text(w, "txtEndingLeafNo"), "end");
        QTEST(text(w, "txtOrderID"), "orderId");
        QTEST(!w.isLoadingClient(), "loaded");
        if (client.size() > 1)
            QCOMPARE(text(w, "cboClientNo"), client); // the name is cut off the picked item
    }

    // The client number must have from 5 characters up to AccountSize, read as a
    // whole number rounded half to even.
    void widthCheck_data()
    {
        QTest::addColumn<QString>("accountSize");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("start");
        QTest::newRow("ten characters, width 10") << "10" << "0001234567" << QStringList() << "000101";
        // The upper limit counts characters, leading zeros included: ten are more than 9, so the
        // series stays empty.
        QTest::newRow("ten characters, width 9") << "9" << "0001234567" << QStringList{"Incomplete Request"} << "";
        // 9.5 lies midway between 9 and 10 and goes to the even 10, so ten characters still fit.
        QTest::newRow("width 9.5 rounds up") << "9.5" << "0001234567" << QStringList() << "000101";
        // 4.5 goes to the even 4, not to 5. The five characters of 12345 are then one too many,
        // although they meet the lower limit. Rounding half up would let this client pass.
        QTest::newRow("width 4.5 rounds to even") << "4.5" << "12345" << QStringList{"Incomplete Request"} << "";
        // Lower and upper limit are both 5 here and both are inclusive, so exactly five characters
        // pass. The last cheque number is 0, so the series starts at 1.
        QTest::newRow("five characters, width 5") << "5" << "12345" << QStringList() << "000001";
    }
    void widthCheck()
    {
        QFETCH(QString, accountSize);
        QFETCH(QString, client);
        env->setSetting(QStringLiteral("AccountSize"), accountSize);
        frmRequestOrder w;
        pick(w, client);
        QTEST(boxes->titles(), "titles");
        QTEST(text(w, "txtStartingLeafNo"), "start");
    }

    // Loads two clients in turn in one window, so that each box must be overwritten and not just
    // filled once.
    void loadFillsEveryBox()
    {
        frmRequestOrder w;
        pick(w, QStringLiteral("0001234568"));
        QCOMPARE(text(w, "txtAlternateAccountNo"), QString());
        QCOMPARE(text(w, "cboAccountType"), QStringLiteral("Savings"));
        QCOMPARE(text(w, "cboCurrency"), QStringLiteral("USD"));
        QCOMPARE(text(w, "cboBookSize"), QStringLiteral("Large"));
        QCOMPARE(text(w, "cboNumberOfLeaves"), QStringLiteral("100"));
        pick(w, QStringLiteral("0001234567"));
        // The alternate number is shown as stored, with the blanks around it, not trimmed.
        QCOMPARE(text(w, "txtAlternateAccountNo"), QStringLiteral(" ALT-1 "));
        QCOMPARE(text(w, "cboBookSize"), QStringLiteral("Medium"));
    }

    // The next numbers come from pending and sent orders together with the registered number, and
    // a pending order is announced but does not stop the load.
    void pendingOrderIsAnnounced()
    {
        // This pending order ends at 300, the sent one below at 200, and the client's registered
        // last number is 100. The highest of them counts, so the next series starts at 301.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                         "ClientNo, EndChequeNo) VALUES ('1', '10001', '', 'X1', '0001234567', "
                                         "'000300')")));
        // The end has seven digits here, not six. It must be read as the number 200, since the
        // widths of stored cheque numbers may differ.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (SortCode, OrderID, ClientNo, EndChequeNo) VALUES "
                                         "('10001', 'S1', '0001234567', '0000200')")));
        frmRequestOrder w;
        pick(w, QStringLiteral("0001234567"));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Existing Order")});
        QCOMPARE(boxes->lastStyle(), 64);
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("You have another request pending(not sent) for this customer 0001234567"));
        // One pending and one sent order give the serial 3. With 50 leaves the series is 301 to
        // 350, and both numbers appear in the identifier as 003_350.
        QCOMPARE(w.orderSerial(), QStringLiteral("3"));
        QCOMPARE(text(w, "txtStartingLeafNo"), QStringLiteral("000301"));
        QCOMPARE(text(w, "txtOrderID"), QStringLiteral("XB-10001-0001234567-003_350"));
    }

    // Follows one client through changes of books, leaves, size and date. The start stays at 101
    // throughout, so the end is 100 + books x leaves at each step.
    void changesRecompute()
    {
        frmRequestOrder w;
        pick(w, QStringLiteral("0001234567"));
        // 3 books of 50 leaves are 150 cheques, so the end is 101 + 150 - 1 = 250.
        typeBooks(w, QStringLiteral("3"));
        QCOMPARE(text(w, "txtEndingLeafNo"), QStringLiteral("000250"));
        QCOMPARE(text(w, "txtOrderID"), QStringLiteral("XB-10001-0001234567-001_250"));
        // The leading digits count and the rest is ignored: "2x" is read as 2, so the end is 101 +
        // 100 - 1 = 200.
        typeBooks(w, QStringLiteral("2x"));
        QCOMPARE(text(w, "txtEndingLeafNo"), QStringLiteral("000200"));
        // Leaves may be typed freely and need not be picked from the list. 2 books of 25 leaves
        // end at 101 + 50 - 1 = 150.
        combo(w, "cboNumberOfLeaves")->setEditText(QStringLiteral("25"));
        QCOMPARE(text(w, "txtEndingLeafNo"), QStringLiteral("000150"));
        QComboBox *size = combo(w, "cboBookSize");
        // Choosing Large replaces the typed 25 by 100 leaves, so 2 books end at 101 + 200 - 1 =
        // 300.
        size->setCurrentIndex(size->findText(QStringLiteral("Large")));
        emit size->activated(size->currentIndex());
        QCOMPARE(text(w, "cboNumberOfLeaves"), QStringLiteral("100"));
        QCOMPARE(text(w, "txtOrderID"), QStringLiteral("XB-10001-0001234567-001_300"));
        // The date is no part of the identifier, so changing it must leave the identifier as it
        // was.
        w.findChild<QDateEdit *>(QStringLiteral("dtpdate"))->setDate(QDate(2020, 1, 2));
        QCOMPARE(text(w, "txtOrderID"), QStringLiteral("XB-10001-0001234567-001_300"));
        // A double-click reloads the client and computes the same values again.
        QLineEdit *clientBox = combo(w, "cboClientNo")->lineEdit();
        // With one book and the 100 leaves of Large the identifier ends in 200. It has to differ
        // from the 150 due after the reload, or the double-click would show no effect.
        typeBooks(w, QStringLiteral("1"));
        const QString idBefore = text(w, "txtOrderID");
        // In an editable combo box the mouse events over the text go to its inner line edit, so
        // the double-click is sent there and not to the combo box.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), clientBox->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(clientBox, &dbl);
        QCOMPARE(text(w, "txtOrderID"), QStringLiteral("XB-10001-0001234567-001_150"));
        QVERIFY(idBefore != text(w, "txtOrderID")); // the Medium size set the leaves back to 50
        QVERIFY(boxes->boxes.isEmpty());
    }

    // In this series type the numbers run on per account type, whoever the client is, so changing
    // the type has to compute the series afresh.
    void accountTypeRecomputesRunningSeries()
    {
        GenModule::SeriesType = QStringLiteral("Account Type Running");
        // A pending order of another client, 777, has used Savings numbers up to 700.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (SortCode, AuthorisedBy, OrderID, AccountType, "
                                         "ClientNo, EndChequeNo) VALUES ('10001', '', 'X1', 'Savings', '777', "
                                         "'000700')")));
        frmRequestOrder w;
        pick(w, QStringLiteral("0001234567"));
        // There is no Current order yet, so the series starts at 1. The client's registered number
        // 100 plays no part in this series type.
        QCOMPARE(text(w, "txtStartingLeafNo"), QStringLiteral("000001"));
        QComboBox *types = combo(w, "cboAccountType");
        types->setCurrentIndex(types->findText(QStringLiteral("Savings")));
        emit types->activated(types->currentIndex());
        // Savings goes on at 701 and ends at 701 + 50 - 1 = 750. The serial stays 001, since it
        // counts this client's orders and not those of the type.
        QCOMPARE(text(w, "txtStartingLeafNo"), QStringLiteral("000701"));
        QCOMPARE(text(w, "txtOrderID"), QStringLiteral("XB-10001-0001234567-001_750"));
    }

    // Saves one order and checks the stored row column by column, then the log line, the two boxes
    // and the closing of the window.
    void saveStoresOrderAndAsksForAnother()
    {
        // A width of 12 tells the two paddings apart: the stored client number is filled to this
        // width, 000000012345, while the identifier keeps ten digits, 0000012345.
        env->setSetting(QStringLiteral("AccountSize"), QStringLiteral("12"));
        frmRequestOrder w;
        w.show();
        pick(w, QStringLiteral("12345"));
        // Answers to boxes are laid down before the action that shows them. No to the question
        // about another order makes the window close.
        boxes->answers = {Platform::vbNo};
        w.cmdRequestOrders_Click();

        QSqlQuery q(env->admin());
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM cachedorders")));
        QVERIFY(q.next());
        QCOMPARE(q.value("OrderTrace").toString(), QStringLiteral("1"));
        QCOMPARE(q.value("SortCode").toString(), QStringLiteral("10001"));
        // A NULL also reads as an empty string in Qt, so the next check alone would not notice
        // one. The column must hold an empty string.
        QVERIFY(!q.value("AuthorisedBy").isNull());
        QCOMPARE(q.value("AuthorisedBy").toString(), QString());
        QCOMPARE(q.value("OrderID").toString(), QStringLiteral("XB-10001-0000012345-001_50"));
        QCOMPARE(q.value("ClientNo").toString(), QStringLiteral("000000012345"));
        QCOMPARE(q.value("ClientName").toString(), QStringLiteral("Five Digits"));
        QCOMPARE(q.value("AccountType").toString(), QStringLiteral("Current"));
        QCOMPARE(q.value("CurrencyName").toString(), QStringLiteral("ZMW"));
        QCOMPARE(q.value("OrderDate").toDate(), QDate::currentDate());
        QCOMPARE(q.value("NoofBooks").toString(), QStringLiteral("1"));
        QCOMPARE(q.value("NoOfLeaves").toString(), QStringLiteral("50"));
        QCOMPARE(q.value("BookSize").toString(), QStringLiteral("Medium"));
        QCOMPARE(q.value("StartingChequeNo").toString(), QStringLiteral("000001"));
        QCOMPARE(q.value("EndChequeNo").toString(), QStringLiteral("000050"));
        QVERIFY(!q.next());

        // The log detail is the trace, a blank and the identifier. The trace is 1 because init
        // emptied orders_auto.
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT(UserName, '|', log_details) FROM users_logs WHERE "
                                            "log_action = 'Added Order'"))
                     .toString(),
                 QStringLiteral("clerk|1 XB-10001-0000012345-001_50"));
        // The question comes first. The second box is the reminder shown on closing, so the list
        // also proves the order of the two.
        QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        QCOMPARE(boxes->boxes.first().style, 292);
        QCOMPARE(boxes->boxes.first().text, QStringLiteral("Do you want to place another order? If yes, click yes button."));
        QCOMPARE(boxes->lastStyle(), 64);
        QVERIFY(boxes->lastText().startsWith(QStringLiteral("Before you send this Order, it is important")));
        QVERIFY(!w.isVisible());
    }

    // A branch of many clients: the list reads them a batch at a time as it is
    // scrolled, each once and in number order, and a typed number is offered
    // from all of them, read or not.
    void longClientList()
    {
        // Builds the expected items in number order while the rows are inserted in descending
        // order. A list that merely kept the order of insertion would not match.
        QStringList all;
        QString sql = QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                     "PreferedCurrency, PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES ");
        for (int i = 449; i >= 0; --i) {
            // Ten digits padded with zeros: i = 447 gives 0000500447. The equal width makes text
            // order and number order the same.
            const QString no = QStringLiteral("%1").arg(500000 + i, 10, 10, QLatin1Char('0'));
            // The first value set, for 449, gets no comma before it; the others do, so the text is
            // one valid INSERT for 450 clients.
            sql += QStringLiteral("%1('%2', 'Client %3', '10003', 'Current', 'ZMW', 'Medium', '', '0')")
                       .arg(i < 449 ? QStringLiteral(", ") : QString(), no)
                       .arg(i);
            all.prepend(no + QStringLiteral("\tClient ") + QString::number(i));
        }
        QVERIFY(env->exec(sql));
        // A branch of its own keeps these clients out of the lists the other tests count.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10003"));
        frmRequestOrder w;
        w.show();
        QComboBox *box = combo(w, "cboClientNo");
        auto items = [box] {
            QStringList listed;
            for (int i = 0; i < box->count(); ++i)
                listed << box->itemText(i);
            return listed;
        };
        // Fewer items than clients proves that the list was not read in one go; the next check
        // proves that what is there is the beginning, with no gap.
        QVERIFY(box->count() < all.size());
        QCOMPARE(items(), all.mid(0, box->count()));
        QCOMPARE(box->currentText(), QString());
        // Typing a number offers the clients beginning with it, those not read yet too.
        QLineEdit *typed = box->lineEdit();
        typed->setFocus();
        // Nine digits leave the last one open, which matches the ten clients 0000500440 to
        // 0000500449. In the expected list these are the entries 440 to 449, well past the part
        // read so far.
        QTest::keyClicks(typed, QStringLiteral("000050044"));
        QCompleter *completer = typed->completer();
        QVERIFY(completer);
        QStringList offered;
        for (int i = 0; i < completer->model()->rowCount(); ++i)
            offered << completer->model()->index(i, 0).data().toString();
        QCOMPARE(offered, all.mid(440, 10));
        // Stands for a choice from the completer's popup. It hands over the whole item with tab
        // and name, and the box must keep the number and load the client, just as for a pick from
        // the list.
        emit completer->activated(all.at(447));
        QCOMPARE(box->currentText(), QStringLiteral("0000500447"));
        QCOMPARE(text(w, "txtClientName"), QStringLiteral("Client 447"));
        QVERIFY(!w.isLoadingClient());

        // As the list's view asks when it is scrolled to its end.
        for (int batches = 0; box->model()->canFetchMore(QModelIndex()) && batches < 10; ++batches)
            box->model()->fetchMore(QModelIndex());
        QCOMPARE(items(), all);

        // After a reset the list is read again from its start, once.
        w.cmdCancel_Click();
        // The count must drop below the full number again. If the reset appended to the old items,
        // the comparison below would find clients twice.
        QVERIFY(box->count() < all.size());
        for (int batches = 0; box->model()->canFetchMore(QModelIndex()) && batches < 10; ++batches)
            box->model()->fetchMore(QModelIndex());
        QCOMPARE(items(), all);
        // init does not empty clientdetails, so the test removes its own clients.
        QVERIFY(env->exec(QStringLiteral("DELETE FROM clientdetails WHERE SortCode = '10003'")));
    }

    // After Yes the window stays open and is prepared for the next order. Some boxes are emptied
    // and others keep their text, and the lists must not grow by being filled again.
    void anotherOrderResetsWindow()
    {
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, SortCode) VALUES ('7', '10001')")));
        frmRequestOrder w;
        w.show();
        pick(w, QStringLiteral("0001234567"));
        boxes->answers = {Platform::vbYes};
        w.cmdRequestOrders_Click();
        QCOMPARE(orderCount(), 1);
        QVERIFY(w.isVisible());
        // Sent batches count for the trace, and the last one was 7. The order just saved is still
        // waiting, so the number stays at 8.
        QCOMPARE(text(w, "txtOrderNumber"), QStringLiteral("8"));
        QCOMPARE(text(w, "txtClientName"), QString());
        QCOMPARE(text(w, "txtStartingLeafNo"), QString());
        QCOMPARE(text(w, "txtNoOfBooks"), QStringLiteral("1"));
        QCOMPARE(combo(w, "cboCurrency")->count(), 2);
        QCOMPARE(combo(w, "cboAccountType")->count(), 2);
        QCOMPARE(combo(w, "cboClientNo")->count(), 6);
        // The account type and the identifier stay as they were, although name and series are
        // empty. The identifier shown is that of the order already stored.
        QCOMPARE(text(w, "cboAccountType"), QStringLiteral("Current"));
        QCOMPARE(text(w, "txtOrderID"), QStringLiteral("XB-10001-0001234567-001_150"));

        boxes->clear();
        // Saving again without picking a client is refused because the name is empty. The old
        // identifier in its box must not lead to a second order.
        w.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Unspecified client name")});
        QCOMPARE(orderCount(), 1);
    }

    // Each row names a situation that saveRefused sets up, and the box that must explain the
    // refusal.
    void saveRefused_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("no client picked") << "no client" << QStringList{"Unspecified client name"};
        QTest::newRow("half-loaded client") << "half loaded" << QStringList{"Incomplete client details"};
        QTest::newRow("identifier already stored") << "duplicate" << QStringList{"General data error"};
        QTest::newRow("write not permitted") << "read only" << QStringList{"Error on data access"};
    }
    void saveRefused()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, titles);
        // Switched before the window is built, so the window works with an account that can read
        // but not write. The process id in the account name keeps test runs at the same time
        // apart.
        if (situation == QLatin1String("read only"))
            QVERIFY(env->useLimitedAccount(QStringLiteral("pqt_ordro_%1").arg(QCoreApplication::applicationPid()),
                                           QStringLiteral("SELECT")));
        frmRequestOrder w;
        w.show();
        if (situation != QLatin1String("no client"))
            pick(w, QStringLiteral("0001234567"));
        // After a complete load, a number of another branch is picked. The boxes still show the
        // first client in full, so just the loading state tells that they must not be saved.
        if (situation == QLatin1String("half loaded"))
            pick(w, QStringLiteral("0009999999"));
        // Stored after the window has computed its identifier, under another branch and another
        // client. It changes none of the numbers due for this client, so the save gets as far as
        // the write, where the identifier already exists.
        if (situation == QLatin1String("duplicate"))
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (SortCode, OrderID, ClientNo) VALUES "
                                             "('10002', ?, 'someone else')"),
                              {text(w, "txtOrderID")}));
        // Taken after the setup: it is 1 in the duplicate row, which put an order in itself, and 0
        // in the others.
        const int before = orderCount();
        boxes->clear();
        w.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), titles);
        // Nothing stored, nothing logged, no further question, the window stays.
        QCOMPARE(orderCount(), before);
        QCOMPARE(auditCount(), 0);
        QVERIFY(w.isVisible());
    }

    // A client that loaded completely is saved with the boxes as they stand, even
    // when its series could not be computed: the series box told why, and the
    // refusal meant for a half-loaded client would blame the wrong thing.
    void saveAfterSeriesBox_data()
    {
        // The columns are the series type, the client loaded first or none, the client saved, the
        // box its load shows, and then the four values expected in the stored order.
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("loadTitle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QString>("clientNo");
        // The last client's series and identifier must not be stored for this one.
        QTest::newRow("four characters take no other client's series")
            << "Individual" << "0001234567" << "1234" << "Incomplete Request" << "Short Number" << ""
            << "" << "0000001234";
        // Monthly is not a series type the window knows. The box appears, name and details are
        // loaded, and start and identifier are stored empty and not carried over from the first
        // client.
        QTest::newRow("unsupported series type after another client")
            << "Monthly" << "0001234567" << "0001234568" << "Unsupported Series" << "Banda Farms" << "" << ""
            << "0001234568";
        QTest::newRow("unsupported series type") << "Monthly" << "" << "0001234567" << "Unsupported Series"
                                                 << "Mwansa Trading" << "" << "" << "0001234567";
    }
    void saveAfterSeriesBox()
    {
        QFETCH(QString, seriesType);
        QFETCH(QString, previous);
        QFETCH(QString, client);
        QFETCH(QString, loadTitle);
        GenModule::SeriesType = seriesType;
        frmRequestOrder w;
        w.show();
        if (!previous.isEmpty())
            pick(w, previous);
        // The first client's load may show a box too, as it does under Monthly, and must not be
        // counted with the second.
        boxes->clear();
        pick(w, client);
        QCOMPARE(boxes->titles(), QStringList{loadTitle});
        // This is the difference from the half-loaded case in saveRefused: the load ended, so the
        // save goes through although the series is missing.
        QVERIFY(!w.isLoadingClient());

        boxes->clear();
        boxes->answers = {Platform::vbNo};
        w.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        QCOMPARE(orderCount(), 1);
        QCOMPARE(auditCount(), 1);
        QSqlQuery q(env->admin());
        QVERIFY(q.exec(QStringLiteral("SELECT ClientName, StartingChequeNo, OrderID, ClientNo FROM cachedorders")));
        QVERIFY(q.next());
        QTEST(q.value(0).toString(), "name");
        QTEST(q.value(1).toString(), "start");
        QTEST(q.value(2).toString(), "orderId");
        QTEST(q.value(3).toString(), "clientNo");
        QVERIFY(!w.isVisible());
    }

    // What another workstation did between the window's numbers and the save:
    // nothing is stored, the window shows what is due now and the box says why;
    // saving again stores exactly what was shown.
    void numbersTakenMeanwhile_data()
    {
        // The statement in the second column runs after the client is loaded and before the save.
        // The other columns are what the window must show after the refusal and store at the
        // second try.
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("orderId");
        // The window first computes a start of 1, since there are no orders. The other order takes
        // 1 to 25, so 26 is due, ending at 26 + 50 - 1 = 75. The serial stays 001 because the
        // order belongs to another client.
        QTest::newRow("running: an order for another client took the series")
            << "Running"
            << "INSERT INTO cachedorders (OrderTrace, SortCode, OrderID, StartingChequeNo, EndChequeNo, ClientNo) "
               "VALUES ('1', '10001', 'XB-10001-0001234568-001_025', '000001', '000025', '0001234568')"
            << "1" << "000026" << "XB-10001-0001234567-001_75";
        // The other client's order has the type Current, the same as this client's, so it uses up
        // the same series: 40 is taken, 41 is due and the end is 90.
        QTest::newRow("account type running: the same type took the series")
            << "Account Type Running"
            << "INSERT INTO cachedorders (OrderTrace, SortCode, OrderID, AccountType, StartingChequeNo, EndChequeNo, "
               "ClientNo) VALUES ('1', '10001', 'XB-10001-0001234570-001_040', 'Current', '000001', '000040', "
               "'0001234570')"
            << "1" << "000041" << "XB-10001-0001234567-001_90";
        // The imported identifier has another form and does not equal the one on screen, so a
        // check for equal identifiers would not notice it. The cheque numbers do overlap: 101 to
        // 120 are taken, so 121 to 170 is due, and the serial moves to 002.
        QTest::newRow("individual: an import gave the client an order")
            << "Individual"
            << "INSERT INTO cachedorders (OrderTrace, SortCode, OrderID, StartingChequeNo, EndChequeNo, ClientNo) "
               "VALUES ('1', '10001', 'XB-10001-1234567-1', '000101', '000120', '0001234567')"
            << "1" << "000121" << "XB-10001-0001234567-002_170";
    }
    void numbersTakenMeanwhile()
    {
        QFETCH(QString, seriesType);
        QFETCH(QString, meanwhile);
        GenModule::SeriesType = seriesType;
        frmRequestOrder w;
        w.show();
        pick(w, QStringLiteral("0001234567"));
        // Runs after the window has computed its numbers. Run earlier, it would just be part of
        // what the window loads.
        QVERIFY(env->exec(meanwhile));
        const int before = orderCount();
        boxes->clear();
        w.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Order numbers taken")});
        QCOMPARE(orderCount(), before);
        QCOMPARE(auditCount(), 0);
        QTEST(text(w, "txtOrderNumber"), "trace");
        QTEST(text(w, "txtStartingLeafNo"), "start");
        QTEST(text(w, "txtOrderID"), "orderId");

        // The second try needs no change in the window: the refusal has already replaced the
        // numbers on screen, and these are the ones saved.
        boxes->clear();
        boxes->answers = {Platform::vbNo};
        w.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        QSqlQuery q(env->admin());
        // The imported order has the same client number. Its identifier ends in -1, while those of
        // the window end in an underscore and the last cheque number, so the pattern leaves just
        // the saved order.
        QVERIFY(q.exec(QStringLiteral("SELECT OrderTrace, StartingChequeNo FROM cachedorders WHERE ClientNo = "
                                      "'0001234567' AND OrderID NOT LIKE '%-1'")));
        QVERIFY(q.next());
        QTEST(q.value(0).toString(), "trace");
        QTEST(q.value(1).toString(), "start");
        QVERIFY(!q.next());
    }

    // A send of the branch between the window's numbers and the save moves only
    // the trace: the order is saved at once with the trace due then, and its
    // audit line names that trace.
    void sendMeanwhileMovesOnlyTheTrace_data()
    {
        // The statements in the second column are run one by one. When there are several, the
        // first runs before the window opens and the others between load and save.
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("orderId");
        const QString batch = QStringLiteral("INSERT INTO orders_auto (OrderTrace, SortCode) VALUES ('1', '10001')");
        // Another client's pending order sent in that batch: its numbers stay taken.
        const QString pending = QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, OrderID, StartingChequeNo, EndChequeNo, ClientNo) "
            "VALUES ('1', '10001', 'XB-10001-0001234568-001_25', '000001', '000025', '0001234568')");
        // Together with the deletion below, this moves the pending order to the sent ones. Its
        // numbers 1 to 25 stay taken, since sent orders count for the series as well.
        const QString sendIt = QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, OrderID, StartingChequeNo, EndChequeNo, ClientNo) "
            "SELECT '1', SortCode, OrderID, StartingChequeNo, EndChequeNo, ClientNo FROM cachedorders");
        const QString unpend = QStringLiteral("DELETE FROM cachedorders");
        // The batch changes nothing the client's series depends on, so 101 to 150 remains due and
        // just the trace goes from 1 to 2.
        QTest::newRow("individual: a batch of the branch")
            << "Individual" << QStringList{batch} << "000101" << "XB-10001-0001234567-001_150";
        // The start is 26 while the order is pending and still 26 once it is sent. That is why the
        // save has no reason to refuse.
        QTest::newRow("running: another client's order sent")
            << "Running" << QStringList{pending, batch, sendIt, unpend} << "000026" << "XB-10001-0001234567-001_75";
    }
    void sendMeanwhileMovesOnlyTheTrace()
    {
        QFETCH(QString, seriesType);
        QFETCH(QStringList, meanwhile);
        QFETCH(QString, start);
        QFETCH(QString, orderId);
        GenModule::SeriesType = seriesType;
        if (meanwhile.size() > 1)
            QVERIFY(env->exec(meanwhile.first())); // pending before the window opens
        frmRequestOrder w;
        w.show();
        pick(w, QStringLiteral("0001234567"));
        QCOMPARE(text(w, "txtOrderNumber"), QStringLiteral("1"));
        QCOMPARE(text(w, "txtStartingLeafNo"), start);
        // Skips the first statement when it has already run above; with a single statement the
        // list is taken from its start.
        for (const QString &sql : meanwhile.mid(meanwhile.size() > 1 ? 1 : 0))
            QVERIFY2(env->exec(sql), qPrintable(sql));
        boxes->answers = {Platform::vbNo};
        w.cmdRequestOrders_Click();
        // There is no box about taken numbers: a moved trace alone must not send the user back to
        // the window.
        QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        // The window showed trace 1, but the order is stored with 2, the one due at the save.
        // Start and identifier are those shown when the client was loaded.
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT_WS('|', OrderTrace, StartingChequeNo, OrderID) FROM "
                                            "cachedorders WHERE ClientNo = '0001234567'"))
                     .toString(),
                 QStringLiteral("2|") + start + QLatin1Char('|') + orderId);
        QCOMPARE(env->scalar(QStringLiteral("SELECT log_details FROM users_logs WHERE log_action = 'Added Order'"))
                     .toString(),
                 QStringLiteral("2 ") + orderId);
    }

    // A rejected order that can still be resent keeps its identifier: a new
    // order of the client takes the next serial, as it does past a pending one.
    void serialMovesPastRejectedOrders_data()
    {
        // A flat list read in pairs, an identifier followed by its is_resent value. An empty list
        // means no rejected orders.
        QTest::addColumn<QStringList>("rejected"); // identifier, is_resent
        QTest::addColumn<QString>("orderId");
        QTest::newRow("none") << QStringList() << "XB-10001-0001234567-001_150";
        // The serial moves to 002, but the end stays at 150: a rejected order holds its
        // identifier, not its cheque numbers.
        QTest::newRow("rejected, not resent") << QStringList{"XB-10001-0001234567-001_150", "0"}
                                              << "XB-10001-0001234567-002_150";
        // Two rows share one identifier, and one of them was not resent, so it is still held. It
        // counts once: the next serial is 002 and not 003.
        QTest::newRow("rejected twice, the last not resent")
            << QStringList{"XB-10001-0001234567-001_150", "1", "XB-10001-0001234567-001_150", "0"}
            << "XB-10001-0001234567-002_150";
        QTest::newRow("two rejected") << QStringList{"XB-10001-0001234567-001_150", "0",
                                                     "XB-10001-0001234567-002_200", "0"}
                                      << "XB-10001-0001234567-003_150";
        // With is_resent at 1 and no such order waiting or sent, nothing holds the identifier any
        // more and 001 is given again.
        QTest::newRow("resent and deleted since") << QStringList{"XB-10001-0001234567-001_150", "1"}
                                                  << "XB-10001-0001234567-001_150";
        // The rejected identifier ends in *R and so differs from the one a new order would get. It
        // does not move the serial.
        QTest::newRow("a rejected re-order") << QStringList{"XB-10001-0001234567-001_150*R", "0"}
                                             << "XB-10001-0001234567-001_150";
    }
    void serialMovesPastRejectedOrders()
    {
        QFETCH(QStringList, rejected);
        QFETCH(QString, orderId);
        // Emptied here and again at the end, because init leaves this table alone and rows left in
        // it would shift the serials of other tests.
        env->truncate({QStringLiteral("cachedorders_rejected")});
        // Steps by two through the pairs; the test on i + 1 makes sure that both values are there
        // and skips the loop for an empty list.
        for (int i = 0; i + 1 < rejected.size(); i += 2)
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (OrderTrace, SortCode, OrderID, "
                                             "StartingChequeNo, EndChequeNo, ClientNo, is_resent) VALUES ('1', "
                                             "'10001', ?, '000101', '000150', '0001234567', ?)"),
                              {rejected.at(i), rejected.at(i + 1).toInt()}));
        frmRequestOrder w;
        w.show();
        pick(w, QStringLiteral("0001234567"));
        QCOMPARE(text(w, "txtOrderID"), orderId);
        boxes->answers = {Platform::vbNo};
        w.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        QCOMPARE(env->scalar(QStringLiteral("SELECT OrderID FROM cachedorders")).toString(), orderId);
        env->truncate({QStringLiteral("cachedorders_rejected")});
    }

    // Numbers that differ only past their leading zeros are different clients:
    // each counts its own sent orders (and those whose identifier holds its
    // number), not the other's.
    void serialOfZeroFilledNumbers_data()
    {
        QTest::addColumn<QString>("clientNo");
        QTest::addColumn<QString>("orderId");
        // Sent: 0000000001 twice, 0000012345 three times, and an order of a longer
        // number whose identifier holds 0000000001.
        QTest::newRow("0000000001") << "0000000001" << "XB-10001-0000000001-004_50";
        // Its three sent orders give 004. None of the other identifiers holds this number.
        QTest::newRow("0000012345") << "0000012345" << "XB-10001-0000012345-004_50";
        // One sent order gives 002. This number holds 0000000001 as its beginning, but not the
        // other way round, so the shorter client's two orders are not counted here.
        QTest::newRow("00000000012 holds no other") << "00000000012" << "XB-10001-00000000012-002_50";
    }
    void serialOfZeroFilledNumbers()
    {
        QFETCH(QString, clientNo);
        QFETCH(QString, orderId);
        // The third number has eleven characters and would fail the usual width of 10 before any
        // serial was computed.
        env->setSetting(QStringLiteral("AccountSize"), QStringLiteral("11"));
        const QString removeClients = QStringLiteral(
            "DELETE FROM clientdetails WHERE ClientName IN ('First Zero', 'Second Zero', 'Long Zero')");
        // Removes clients that an earlier row may have left, so that the insert below starts from
        // the same state for each row.
        QVERIFY(env->exec(removeClients));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
            "PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "
            "('0000000001', 'First Zero', '10001', 'Current', 'ZMW', 'Medium', '', '0'), "
            "('0000012345', 'Second Zero', '10001', 'Current', 'ZMW', 'Medium', '', '0'), "
            "('00000000012', 'Long Zero', '10001', 'Current', 'ZMW', 'Medium', '', '0')")));
        // For 0000000001 three orders count: its own two and the last one, whose identifier holds
        // nine zeros and a 1. That gives the 004 expected. Two clients reading as the same number,
        // or a count by client number alone, would give another serial.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, OrderID, AccountType, ClientNo, EndChequeNo) VALUES "
            "('1', '10001', 'XB-10001-0000000001-001_50', 'Current', '0000000001', '000050'), "
            "('1', '10001', 'XB-10001-0000000001-002_100', 'Current', '0000000001', '000100'), "
            "('1', '10001', 'XB-10001-0000012345-001_50', 'Current', '0000012345', '000050'), "
            "('1', '10001', 'XB-10001-0000012345-002_100', 'Current', '0000012345', '000100'), "
            "('1', '10001', 'XB-10001-0000012345-003_150', 'Current', '0000012345', '000150'), "
            "('1', '10001', 'XB-10001-00000000012-001_60', 'Current', '00000000012', '000060')")));
        // In a running series the cheque numbers follow the branch's orders and not the client's,
        // so the part of the identifier after the underscore is left out of the comparisons below.
        GenModule::SeriesType = QStringLiteral("Running");
        {
            // The window lives in a block of its own, so it is gone before its client is deleted.
            frmRequestOrder w;
            w.show();
            pick(w, clientNo);
            QCOMPARE(text(w, "txtOrderID").section(QLatin1Char('_'), 0, 0), orderId.section(QLatin1Char('_'), 0, 0));
            boxes->answers = {Platform::vbNo};
            w.cmdRequestOrders_Click();
            QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        }
        QCOMPARE(env->scalar(QStringLiteral("SELECT OrderID FROM cachedorders")).toString().section(QLatin1Char('_'), 0, 0),
                 orderId.section(QLatin1Char('_'), 0, 0));
        QVERIFY(env->exec(removeClients));
    }

    // While the branch is locked each statement of a save goes to the server
    // once: a connection prepares them at its first save and runs them again at
    // the next; a connection that broke and opened anew prepares them again.
    void savesReuseTheirStatements()
    {
        // Calls the store without a window. No cheque numbers are set in the order, so the same
        // object can be saved again and again, and each save takes the numbers due at that moment.
        OrderStore::NewOrder o;
        o.sortCode = QStringLiteral("10001");
        o.bankInitials = QStringLiteral("XB");
        o.seriesType = QStringLiteral("Running");
        o.clientNo = QStringLiteral("0001234567");
        o.clientName = QStringLiteral("Mwansa Trading");
        o.accountType = QStringLiteral("Current");
        o.currency = QStringLiteral("ZMW");
        o.orderDate = QStringLiteral("2026-03-05");
        o.books = QStringLiteral("1");
        o.leaves = QStringLiteral("50");
        o.bookSize = QStringLiteral("Medium");
        // A connection of its own: the counters read below belong to one session, so the work of
        // other connections does not count.
        GenConnectionClass c;
        // The statements this session prepared; the server prepares a kept one
        // again by itself when a table it reads has been reloaded meanwhile.
        auto prepared = [&c] {
            RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN "
                                                            "('Com_stmt_prepare', 'Com_stmt_reprepare')"));
            // The -1 stays if the server does not report the counter, and the check for first > 0
            // then fails instead of comparing empty values.
            qint64 asked = -1, again = 0;
            // The conditional picks the variable that receives the value, so the two rows may come
            // in either order.
            for (; rs && !rs->eof(); rs->moveNext())
                (rs->text(QStringLiteral("Variable_name")) == QLatin1String("Com_stmt_prepare") ? asked : again) =
                    rs->field(QStringLiteral("Value")).toLongLong();
            return std::pair{asked, again};
        };
        QCOMPARE(int(OrderStore::saveOrder(c, o).status), int(OrderStore::SaveStatus::Saved));
        const auto [first, firstAgain] = prepared();
        QVERIFY(first > 0);
        QCOMPARE(int(OrderStore::saveOrder(c, o).status), int(OrderStore::SaveStatus::Saved));
        const auto [second, secondAgain] = prepared();
        // New prepares at the second save may not exceed those the server did by itself. If the
        // counter rises by 2 and the server's own count by 2 as well, the save prepared nothing.
        QVERIFY2(second - first <= secondAgain - firstAgain,
                 qPrintable(QStringLiteral("%1 statements prepared at the second save").arg(second - first)));
        QCOMPARE(orderCount(), 2);

        // The next save has to fail with an exception and a box. The one after it, on the same
        // object, must work, so a statement prepared on the lost connection may not be used again.
        QVERIFY(env->killConnection(c));
        try {
            OrderStore::saveOrder(c, o);
            QFAIL("a save on a broken connection reported success");
        } catch (const VbError &) {
        }
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Fatal error on data source")});
        QCOMPARE(int(OrderStore::saveOrder(c, o).status), int(OrderStore::SaveStatus::Saved));
        QCOMPARE(orderCount(), 3);
        // Three saves of 50 cheques follow each other without a gap, so the failed save in between
        // used up no numbers.
        QCOMPARE(env->scalar(QStringLiteral("SELECT GROUP_CONCAT(EndChequeNo ORDER BY EndNo) FROM cachedorders"))
                     .toString(),
                 QStringLiteral("000050,000100,000150"));
    }

    // The "Added Order" line is stored by the order's own COMMIT: a program
    // killed right after it leaves the line with the order.
    void auditLineCommittedWithTheOrder()
    {
        frmRequestOrder w;
        w.show();
        pick(w, QStringLiteral("0001234567"));
        // Stays at -1 if no commit is ever reported, which differs from a commit that happened
        // without its log line, where it becomes 0.
        int atCommit = -1;
        // Looks at the log at the very moment the commit is done, before the program can write
        // anything afterwards. Lines written later would still be missing here.
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
            if (m == GenConnectionClass::CommitMoment::Committed)
                atCommit = auditCount();
            return false;
        });
        boxes->answers = {Platform::vbNo};
        w.cmdRequestOrders_Click();
        // The observer holds references to local variables, so it is removed before the function
        // ends.
        GenConnectionClass::setCommitObserver({});
        QCOMPARE(orderCount(), 1);
        // One line at the commit and one line at the end: it was there in time and was not written
        // a second time.
        QCOMPARE(atCommit, 1);
        QCOMPARE(auditCount(), 1);
    }

    // A client renumbered or deleted on another workstation after it was loaded:
    // no order is stored under a number the branch no longer has.
    void clientGoneMeanwhile_data()
    {
        // Each row pairs a change made by another workstation with the statement that brings the
        // client back.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("restore");
        QTest::newRow("renumbered") << "UPDATE clientdetails SET ClientNo = '0007654321', OldClientNo = ClientNo "
                                       "WHERE ClientNo = '0001234567' AND SortCode = '10001'"
                                    << "UPDATE clientdetails SET ClientNo = '0001234567', OldClientNo = NULL "
                                       "WHERE ClientNo = '0007654321'";
        // The restoring insert repeats the values of initTestCase, blanks around ALT-1 included,
        // since later tests and loadFillsEveryBox compare with them.
        QTest::newRow("deleted") << "DELETE FROM clientdetails WHERE ClientNo = '0001234567' AND SortCode = '10001'"
                                 << "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                    "PreferedCurrency, PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "
                                    "('0001234567', 'Mwansa Trading', '10001', 'Current', 'ZMW', 'Medium', ' ALT-1 ', "
                                    "'100')";
    }
    void clientGoneMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, restore);
        frmRequestOrder w;
        w.show();
        pick(w, QStringLiteral("0001234567"));
        QVERIFY(env->exec(meanwhile));
        boxes->clear();
        w.cmdRequestOrders_Click();
        // Runs before the checks: a failing check leaves the function at once, and the client
        // would then be missing for the tests that follow.
        QVERIFY(env->exec(restore)); // the client back for the other tests
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Unrecognised account")});
        // The box must name the number, so that the clerk can tell which client is gone.
        QVERIFY(boxes->lastText().contains(QStringLiteral("0001234567")));
        QCOMPARE(orderCount(), 0);
        QCOMPARE(auditCount(), 0);
    }

    // Two clerks with the same numbers on screen: the second save finds them
    // taken, stores nothing, shows the numbers now due and saves those when asked
    // again, so no cheque number is given twice.
    void twoWorkstationsOrderForOneClient()
    {
        frmRequestOrder first, second;
        first.show();
        second.show();
        pick(first, QStringLiteral("0001234567"));
        pick(second, QStringLiteral("0001234567"));
        const QString id = text(first, "txtOrderID");
        // Both windows must show the same identifier, or the second save would have nothing to
        // collide with.
        QCOMPARE(text(second, "txtOrderID"), id);

        boxes->answers = {Platform::vbNo};
        first.cmdRequestOrders_Click();
        boxes->clear();
        second.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Order numbers taken")});
        QCOMPARE(boxes->lastStyle(), 48);
        QCOMPARE(orderCount(), 1);
        QCOMPARE(auditCount(), 1);
        // The first order took 101 to 150, so 151 to 200 is due and the client's second order has
        // the serial 002. The box repeats these numbers, as checked below.
        QCOMPARE(text(second, "txtStartingLeafNo"), QStringLiteral("000151"));
        QCOMPARE(text(second, "txtEndingLeafNo"), QStringLiteral("000200"));
        QCOMPARE(text(second, "txtOrderID"), QStringLiteral("XB-10001-0001234567-002_200"));
        QVERIFY(boxes->lastText().contains(QStringLiteral("000151 to 000200")));
        QVERIFY(boxes->lastText().contains(QStringLiteral("XB-10001-0001234567-002_200")));

        boxes->clear();
        boxes->answers = {Platform::vbNo};
        second.cmdRequestOrders_Click();
        QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        QCOMPARE(orderCount(), 2);
        QCOMPARE(auditCount(), 2);
        // The two series follow each other with neither overlap nor gap, so the refused try used
        // up no numbers.
        QCOMPARE(env->scalar(QStringLiteral("SELECT GROUP_CONCAT(StartingChequeNo, '-', EndChequeNo ORDER BY "
                                            "StartingChequeNo) FROM cachedorders"))
                     .toString(),
                 QStringLiteral("000101-000150,000151-000200"));
    }

    // Closes the window inside an MDI area and checks that its frame does not stay behind empty.
    void closeShowsReminderAndLeavesNoFrame()
    {
        QMdiArea area;
        ChildWindows::setMdiArea(&area);
        // Created on the heap, unlike in the other tests, because the window is deleted after
        // closing and must not also be destroyed as a local variable.
        auto *w = new frmRequestOrder;
        ChildWindows::show(w);
        QCOMPARE(area.subWindowList().size(), 1);
        // A QPointer turns null when the frame is deleted, so the check below can ask about it
        // without touching a deleted object.
        QPointer<QMdiSubWindow> frame = area.subWindowList().first();
        w->cmdClose_Click();
        // The window goes first, then its frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The second round handles deletions that the first one posted; one call alone could leave
        // the frame waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The area is a local variable, so ChildWindows must let go of it before the function
        // ends.
        ChildWindows::setMdiArea(nullptr);
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Pelquin")});
        QVERIFY(boxes->lastText().endsWith(QStringLiteral("Click OK to continue")));
        QVERIFY(frame.isNull() || !frame->isVisible());
        QVERIFY(area.subWindowList().isEmpty());
    }

    void contextHelp_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("begins");
        // Fields show their help when they get the focus, buttons when the mouse moves onto them.
        // The column tells contextHelp which of the two to produce.
        const int focus = QEvent::FocusIn, enter = QEvent::Enter;
        QTest::newRow("client") << "cboClientNo" << focus << "Client No"
                                << "The client number must be unique for each and every client";
        QTest::newRow("name") << "txtClientName" << focus << "Client Name" << "Once the client No. has been selected";
        QTest::newRow("type") << "cboAccountType" << focus << "Account Type" << "All the account types";
        QTest::newRow("size") << "cboBookSize" << focus << "Book Size" << "Different Banks have different policies";
        QTest::newRow("currency") << "cboCurrency" << focus << "Currency" << "Different Banks have also different";
        QTest::newRow("date") << "dtpdate" << focus << "Order Date" << "The user should always select order dates";
        QTest::newRow("place order") << "cmdRequestOrders" << enter << "Add Button" << "This button allow you to add";
        QTest::newRow("cancel") << "cmdCancel" << enter << "Cancel" << "This button is used to cancel a Client No.";
        QTest::newRow("close") << "cmdClose" << enter << "Close Button" << "This button is used to close the request";
    }
    void contextHelp()
    {
        QFETCH(QString, control);
        QFETCH(int, event);
        frmRequestOrder w;
        w.show();
        // Qt delivers focus events just to widgets of the active window, so the test waits until
        // the window is active.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Moves the focus away first: a control that already has it would get no focus event. The
        // help shown on opening is then dropped, so the count below belongs to the target alone.
        w.findChild<QWidget *>(QStringLiteral("txtNoOfBooks"))->setFocus(); // a field without help
        helpShown.clear();
        QWidget *target = w.findChild<QWidget *>(control);
        QVERIFY(target);
        if (event == QEvent::FocusIn) {
            target->setFocus(Qt::TabFocusReason);
        } else {
            // Built and sent by hand, so the test does not depend on where the real mouse pointer
            // is.
            QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(target, &e);
        }
        // Exactly one text: a control that showed its help twice, or set off that of another,
        // would fail here.
        QCOMPARE(helpShown.size(), 1);
        QTEST(helpShown.first().at(0), "title");
        QFETCH(QString, begins);
        QVERIFY(helpShown.first().at(1).startsWith(begins));
        QVERIFY(helpShown.first().at(1).contains(QLatin1Char('\r')));
        QCOMPARE(helpShown.first().at(2), QStringLiteral("Normal"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its .moc file has to be included below,
// after the class.
QTEST_MAIN(tst_requestorder)
#include "tst_requestorder.moc"
