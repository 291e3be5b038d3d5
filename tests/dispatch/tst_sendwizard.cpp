// The send-order wizard on the real server: the listing, every row a send writes
// in its stored form, the order file, and the batch as a whole when a send fails,
// is repeated, or meets another workstation's send.
#include "DispatchFixture.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "dispatch/OrderFile.h"
#include "dispatch/OrderSending.h"
#include "dispatch/frmSendOrderWizard.h"
#include "orders/OrderList.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {
// findChild searches the whole widget tree by object name, so the view must keep the name
// lstAuthorizeOrders. The pointer belongs to the window's list; fetch it again after openWizard()
// has replaced the window.
OrderListModel *listOf(const QWidget *w)
{
    return OrderList::model(w->findChild<QTreeView *>(QStringLiteral("lstAuthorizeOrders")));
}
// The list's rows come in from a reader of their own; this waits for the last.
void waitForList(const QWidget *w)
{
    // Call this between step 1 and whatever reads the list or continues to step 2. Straight after
    // the click the model may hold just part of the rows, and a row count taken then would depend
    // on timing.
    listOf(w)->waitForRows();
}
} // namespace

// Qt Test runs init() and cleanup() around each test function and, where there is a _data
// function, around each of its rows. The environment lasts for the whole run, while the wizard,
// the recorded boxes, the table contents and the GenModule globals are set up afresh, so a test
// may leave them in whatever state it likes.
class tst_sendwizard : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Stands in for the user's home during the run. documents() lies below it, so an order file
    // that ends up there is found and removed like one in the orders folder.
    QTemporaryDir home;
    // Created in init() and deleted in cleanup(). Tests read what was shown from it and queue
    // replies in answers (message boxes) and fileAnswers (file dialogs) before the step that asks.
    Platform::RecordingDialogService *boxes = nullptr;
    // Owned here, not by a parent widget: openWizard() and cleanup() delete it. A local pointer
    // from an earlier openWizard() is dangling after the next one.
    frmSendOrderWizard *wizard = nullptr;

    // Written in the same yyyy-MM-dd form that row() gives to date columns, so stored dates can be
    // compared as plain strings.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The one question before the listed orders are stored.
    const QString kAsk = QStringLiteral("Send confirmation");

    // The second place, besides the orders folder, where tests look for order files and clear them
    // away.
    QString documents() const { return home.path() + QStringLiteral("/Documents"); }

    frmSendOrderWizard *openWizard()
    {
        // Deleting nullptr does nothing, so the first opening in a test needs no special case. A
        // second opening gets a newly built window, with nothing carried over from the one before.
        delete wizard;
        wizard = new frmSendOrderWizard;
        // The tests check isVisible() on the window and its buttons, which is false for children
        // of a window that was not shown.
        wizard->show();
        return wizard;
    }

    // The stored values of one row, dates as yyyy-MM-dd, NULL as "<null>".
    QStringList row(const QString &sql, const QString &key) const
    {
        // Reads through the environment's admin connection, not through the wizard's code, so a
        // stored form is checked independently of the program that wrote it.
        QSqlQuery q(env->admin());
        q.prepare(sql);
        q.addBindValue(key);
        // A statement that fails and a key that is not found give the same single entry, so the
        // caller's comparison fails with a readable value. The key is bound, since order IDs and
        // client numbers come in as text.
        if (!q.exec() || !q.next())
            return {QStringLiteral("<no row>")};
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            // NULL has to be tested first: a null QVariant also converts to an empty string, and a
            // stored NULL could then not be told from a stored ''. Banda Farms' alternate number
            // is expected as '', which this keeps apart from "<null>".
            values << (v.isNull()                            ? QStringLiteral("<null>")
                       : v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                            : v.toString());
        }
        return values;
    }

    int sentTables() const
    {
        // A sent order adds one row to each of the four tables, so three sent orders give 12 and a
        // send that stored nothing gives 0. Rows a test seeds into orders_auto itself count as
        // well.
        return env->count(QStringLiteral("orders")) + env->count(QStringLiteral("orders_auto"))
               + env->count(QStringLiteral("sentorders")) + env->count(QStringLiteral("orderhistory"));
    }

    // Lists what is there under whatever name, so a comparison with one expected path also proves
    // that no pending or second file stayed behind in either folder.
    QStringList orderFiles() const { return filesBelow(OrderFile::ordersFolder()) + filesBelow(documents()); }

    QString expectedFileName(const QString &trace, int count) const
    {
        // The branch in the name is the sending one, 10001 from the sortCode setting, even for a
        // batch made up of another branch's orders. The trace and the number of orders are the
        // parts that vary between tests.
        return OrderFile::ordersFolder() + QLatin1Char('/')
               + OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), trace, count);
    }

    // The two parameters reach the third order alone, so a test can spoil one row and see what
    // becomes of two good ones beside it. Fields not set here keep PendingOrder's defaults, such
    // as trace 7 and start 000101, which the row-by-row test expects. A failed QVERIFY returns
    // from this helper only; the test is marked failed but its caller runs on.
    void insertThreeOrders(const QVariant &lastEnd = QStringLiteral("000200"),
                           const QVariant &lastName = QStringLiteral("Kitwe Traders"))
    {
        PendingOrder a;
        a.id = QStringLiteral("EB-10001-0000012345-001_150");
        a.books = QStringLiteral("1");
        a.end = QStringLiteral("000150");
        // The apostrophe would end a string literal in SQL put together by hand, so this name
        // arriving whole in the tables shows that values are passed properly.
        a.clientName = QStringLiteral("O'Neil Ltd");
        QVERIFY(insertPending(*env, a));
        PendingOrder b;
        b.id = QStringLiteral("EB-10001-0000000777-001_100");
        b.start = QStringLiteral("000001");
        b.end = QStringLiteral("000100");
        b.books = QStringLiteral("4");
        b.leaves = QStringLiteral("25");
        b.bookSize = QStringLiteral("Small");
        b.clientNo = QStringLiteral("777");
        b.clientName = QStringLiteral("Banda Farms");
        // An empty alternate number, not a missing one: it has to come out of orders and
        // orderhistory as '' again.
        b.alternate = QStringLiteral("");
        QVERIFY(insertPending(*env, b));
        PendingOrder c;
        c.id = QStringLiteral("EB-10001-0000004242-003_200*R");
        c.trace = QStringLiteral("8");
        // Given without leading zeros, unlike the other two orders, to show that the stored form
        // does not depend on how the number was typed: "151" is stored as 0000151.
        c.start = QStringLiteral("151");
        c.end = lastEnd;
        c.clientNo = QStringLiteral("4242");
        c.clientName = lastName;
        c.accountType = QStringLiteral("Savings");
        QVERIFY(insertPending(*env, c));
    }

    // count authorised orders of three clients, each ordering many times.
    void insertManyOrders(int count)
    {
        // Clients take turns by i % 3, so neighbouring rows belong to different clients and a
        // count divisible by three gives each the same share: 1203 orders make 401 per client.
        const QStringList clients{QStringLiteral("12345"), QStringLiteral("777"), QStringLiteral("4242")};
        // The cheque numbers jump about on purpose. The term (i * 37) % count * 50 gives a
        // different multiple of 50 for each i as long as count has no factor 37. With 1203 orders,
        // i = 32 ends at 61200 but i = 33 wraps round to 2900, so a client's last order need not
        // have its highest number. Start and end differ by 49, which makes the 50 leaves the row
        // states.
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows << QStringLiteral("('7', '10001', 'supervisor', 'EB-10001-%1-%2_%3', 'Current', 'ZMW', '2020-01-02', "
                                   "'1', '50', 'Medium', '%4', '%3', 'Client', '%1', 'ALT')")
                        .arg(clients.at(i % 3))
                        .arg(i, 4, 10, QLatin1Char('0'))
                        .arg(2000 + (i * 37) % count * 50)
                        .arg(1951 + (i * 37) % count * 50);
        // One INSERT carries all the rows, which keeps thousands of orders quick to set up.
        // OrderID stays unique because it contains i.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                         "AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, "
                                         "StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ")
                          + rows.join(QLatin1Char(','))));
    }

    // Runs the wizard from step 1 to the end of the send. The wait in between matters because step
    // 2 sends what is listed. The send runs inside cmdContinueStep2_Click(), so its results can be
    // checked as soon as this returns. With no reply queued, the confirmation lets the send go on.
    void sendAll(frmSendOrderWizard *w)
    {
        w->cmdContinueStep1_Click();
        waitForList(w);
        w->cmdContinueStep2_Click();
    }

private slots:
    // Runs once. The temporary home is set before the environment is built. The sort code and bank
    // name set here hold for the whole run, since init() does not set them again.
    void initTestCase()
    {
        QVERIFY(useTestUser(home));
        env = std::make_unique<TestEnv>(QStringLiteral("sendwizard"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
    }
    // Gives each test the same start: empty tables, three clients, a signed-in user with the right
    // to send, and an orders folder.
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // orders_auto and sentbatches both decide the next batch trace, so rows left from an
        // earlier test would shift the trace, and with it the file name, that a later test
        // expects.
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("orders"), QStringLiteral("orders_auto"), QStringLiteral("sentbatches"),
                       QStringLiteral("sentorders"), QStringLiteral("orderhistory"), QStringLiteral("clientdetails"),
                       QStringLiteral("users_logs")});
        // The three clients start from '0', '5' and NULL, so that setting the last cheque number
        // is tried from each of these. Numbers for the sending branch 10001 alone are kept here.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                                         "('12345', 'O''Neil Ltd', '10001', '0'), ('777', 'Banda Farms', '10001', '5'), "
                                         "('4242', 'Kitwe Traders', '10001', NULL)")));
        // Set for each test because batchTrace() and batchesOfOtherBranchesNeverShareAFile()
        // change it.
        env->setSetting(QStringLiteral("Send For This Branch Only"), QStringLiteral("1"));
        // The signed-in name is what the wizard puts into its authoriser field, and it ends up in
        // the audit lines and in sentorders.
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::bankInitials = QStringLiteral("EB");
        // A global that step1Refusals() switches off; without this line the tests after it would
        // be refused at step 1.
        GenModule::CanSendOrders = true;
        // mkpath also succeeds when the folder already exists, so this holds for the first test
        // and for later ones.
        QVERIFY(QDir(env->programDir()).mkpath(QStringLiteral("orders")));
    }
    // Runs after a failed test too, where the test function returned early. Whatever a test may
    // have left switched on therefore has to be undone here and not at the end of the test.
    void cleanup()
    {
        // The observer captures locals of the test function by reference. Those are gone by now,
        // so it has to be removed before another commit can call it.
        GenConnectionClass::setCommitObserver({});
        // The window goes before the dialog service, and with it the afterEachOrder hook and the
        // locals that hook refers to.
        delete wizard;
        wizard = nullptr;
        delete boxes;
        boxes = nullptr;
        // Write access comes back before the files are removed, since a file cannot be deleted
        // from a folder that refuses changes.
        setFolderReadOnly(OrderFile::ordersFolder(), false);
        setFolderReadOnly(documents(), false);
        for (const QString &f : orderFiles())
            QFile::remove(f);
        GenModule::setSetupWizardLauncher({});
    }
    // Without this, env would outlive home: members are destroyed in reverse order of declaration,
    // and home is declared after env. Here the last wizard is already gone and the temporary
    // folder still exists.
    void cleanupTestCase() { env.reset(); }

    void step1Refusals_data()
    {
        // Each row breaks one condition and leaves the other in order, so the text shows which
        // check refused. The texts are compared letter for letter, spelling included; a change to
        // the wizard's wording has to be made here too.
        QTest::addColumn<QString>("official");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("text");
        QTest::newRow("official of two characters") << "ab" << true
            << "There must be an authorising official for the order. Please loggin with an account that can send an "
               "order. To login with a different name, exit the application and login again";
        QTest::newRow("no right to send") << "clerk1" << false
            << "You do not have order placing permisions. To login with a different name, exit the application and "
               "login again";
    }
    void step1Refusals()
    {
        QFETCH(QString, official);
        QFETCH(bool, canSend);
        QFETCH(QString, text);
        // Orders that could be sent are present, so the refusal cannot come from an empty list.
        insertThreeOrders();
        GenModule::CanSendOrders = canSend;
        frmSendOrderWizard *w = openWizard();
        // Replaces the signed-in name that the wizard filled in when it opened, so it has to come
        // after openWizard().
        w->findChild<QLineEdit *>(QStringLiteral("txtAuthoriser"))->setText(official);
        w->cmdContinueStep1_Click();
        // Should the refusal let a listing start all the same, this gives it time to finish, so
        // that its effects show in the checks below.
        waitForList(w);
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Permision denied"));
        QCOMPARE(boxes->lastStyle(), 48);
        QCOMPARE(boxes->lastText(), text);
        QCOMPARE(w->windowTitle(), QStringLiteral("Send Order Wizard - Step 1"));
        // A refused step leaves no audit line at all, whatever its action.
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    void sendsThreeOrdersRowByRow()
    {
        // Three orders should go. The two added next should not: one has no authorising name, the
        // other belongs to branch 10002 while the wizard sends for its own branch only.
        insertThreeOrders();
        PendingOrder unauthorised;
        unauthorised.id = QStringLiteral("EB-10001-0000012345-002_250");
        unauthorised.authorisedBy = QStringLiteral("");
        QVERIFY(insertPending(*env, unauthorised));
        PendingOrder otherBranch;
        otherBranch.id = QStringLiteral("EB-10002-0000000001-001_050");
        otherBranch.sortCode = QStringLiteral("10002");
        QVERIFY(insertPending(*env, otherBranch));
        // Traces are text: the next after 9 and 10 is 11, not 10.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, SortCode, OrderID) VALUES "
                                         "('9', '10001', 'old-1'), ('10', '10001', 'old-2'), ('50', '10002', 'old-3')")));

        frmSendOrderWizard *w = openWizard();
        QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("txtAuthoriser"))->text(), QStringLiteral("clerk1"));
        w->cmdContinueStep1_Click();
        waitForList(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Send Order Wizard - Step 2"));
        // The order without an authorising name is announced once at listing time; the other
        // branch's order is left out without a word.
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Unauthorised Orders")});
        OrderListModel *list = listOf(w);
        QCOMPARE(list->rowCount(), 3);
        // Looks the order up by its ID instead of assuming a row, because the order in which the
        // listing sorts is not what this test is about.
        const QModelIndexList found = list->match(list->index(0, 0), Qt::DisplayRole,
                                                  QStringLiteral("EB-10001-0000012345-001_150"), 1, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QStringList shown;
        for (int col = 0; col < list->columnCount(); ++col)
            shown << list->text(found[0].row(), col);
        // The list shows numbers as they are pending, with six digits and the plain client number.
        // The padded forms expected further down arise when the order is sent.
        QCOMPARE(shown, (QStringList{QStringLiteral("EB-10001-0000012345-001_150"), "7", "10001", "12345", "O'Neil Ltd",
                                     "000101", "000150", "1",
                                     QLocale().toString(QDate::currentDate(), QStringLiteral("yyyy-MMM,dd")), "Current",
                                     "ZMW"}));
        // Listed is not sent: the audit lines come with the orders' move.
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Sent Order'")), 0);

        // Drops the box from the listing, so that the titles checked next are those of the send
        // alone.
        boxes->clear();
        w->cmdContinueStep2_Click();
        QCOMPARE(env->count(QStringLiteral("users_logs"),
                            QStringLiteral("log_action = 'Sent Order' AND UserName = 'clerk1'")),
                 3);
        QCOMPARE(env->count(QStringLiteral("users_logs"),
                            QStringLiteral("log_details = 'EB-10001-0000000777-001_100 for 777'")),
                 1);
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(boxes->lastStyle(), 292);
        // The question already names the file with trace 11 and count 3, and the batch must then
        // really get that name. The same path is compared with orderFilePath() below.
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("Send 3 order(s) of branch 10001 to the security printer?\r\n\r\nThey will be moved to "
                                "the sent orders and written to the order file\r\n")
                     + expectedFileName(QStringLiteral("11"), 3)
                     + QStringLiteral("\r\n\r\nSent orders cannot be taken back or sent again from this wizard."));
        QCOMPARE(w->windowTitle(), QStringLiteral("Send Order Wizard - Step 3"));
        // The seeded traces of branch 10001 are 9 and 10, so the next is 11. Trace 50 belongs to
        // 10002 and does not count while only this branch's orders are sent.
        QCOMPARE(w->batchTrace(), QStringLiteral("11"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblProgress"))->text(),
                 QStringLiteral("Encrypting and writing to file :::: finished"));
        QCOMPARE(w->findChild<QProgressBar *>(QStringLiteral("pbProgress"))->value(), 100);
        QVERIFY(!w->findChild<QTimer *>(QStringLiteral("tmrTimer"))->isActive());

        const QString a = QStringLiteral("EB-10001-0000012345-001_150");
        const QString b = QStringLiteral("EB-10001-0000000777-001_100");
        const QString c = QStringLiteral("EB-10001-0000004242-003_200*R");
        const QString auto_ = QStringLiteral("SELECT OrderTrace, TraceDate, SortCode FROM orders_auto WHERE OrderID = ?");
        for (const QString &id : {a, b, c})
            QCOMPARE(row(auto_, id), (QStringList{"11", today, "10001"}));
        // OrderTrace in this table stays the order's own, 7 or 8. The batch trace 11 appears in
        // orders_auto instead.
        const QString orders = QStringLiteral("SELECT OrderTrace, SortCode, AuthorisedBy, AccountType, CurrencyName, "
                                              "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                                              "ClientName, ClientNo, AlternateClientNo FROM orders WHERE OrderID = ?");
        // The table keeps fixed text forms: numbers of books and leaves with a leading blank ("
        // 1"), cheque numbers padded to seven digits (000101 becomes 0000101), client numbers to
        // ten (12345 becomes 0000012345).
        QCOMPARE(row(orders, a), (QStringList{"7", "10001", "supervisor", "Current", "ZMW", today, " 1", " 50", "Medium",
                                              "0000101", "0000150", "O'Neil Ltd", "0000012345", "ALT-1"}));
        QCOMPARE(row(orders, b), (QStringList{"7", "10001", "supervisor", "Current", "ZMW", today, " 4", " 25", "Small",
                                              "0000001", "0000100", "Banda Farms", "0000000777", ""}));
        QCOMPARE(row(orders, c), (QStringList{"8", "10001", "supervisor", "Savings", "ZMW", today, " 2", " 50", "Medium",
                                              "0000151", "0000200", "Kitwe Traders", "0000004242", "ALT-1"}));
        const QString last = QStringLiteral("SELECT LastChequeNo FROM clientdetails WHERE ClientNo = ?");
        // The end of the client's order, as a number with a leading blank: 000150 becomes " 150".
        // The old value 0, 5 or NULL has no influence on it.
        QCOMPARE(row(last, QStringLiteral("12345")), QStringList{" 150"});
        QCOMPARE(row(last, QStringLiteral("777")), QStringList{" 100"});
        QCOMPARE(row(last, QStringLiteral("4242")), QStringList{" 200"});
        const QString sent = QStringLiteral("SELECT DateSent, Authorizer, Comments, IsReceived FROM sentorders "
                                            "WHERE OrderID = ?");
        for (const QString &id : {a, b, c})
            QCOMPARE(row(sent, id), (QStringList{today, "clerk1", "Find attached order", "0"}));
        // The history mixes two forms: the client number stays unpadded, unlike in orders, while
        // the end number has the seven digits.
        const QString history = QStringLiteral("SELECT clientNo, dateOrdered, accountType, SortCode, EndLeafNo, "
                                               "AlternateClientNo FROM orderhistory WHERE orderID = ?");
        QCOMPARE(row(history, a), (QStringList{"12345", today, "Current", "10001", "0000150", "ALT-1"}));
        QCOMPARE(row(history, b), (QStringList{"777", today, "Current", "10001", "0000100", ""}));
        QCOMPARE(row(history, c), (QStringList{"4242", today, "Savings", "10001", "0000200", "ALT-1"}));
        // Only the unauthorised order and the other branch's stay pending.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 2);
        // The count alone would also be right if two wrong orders had stayed behind, so the
        // remaining two are checked by their IDs.
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID IN (?, ?)"),
                            {unauthorised.id, otherBranch.id}),
                 2);

        // The file: one line per listed order, in the listing's order.
        QCOMPARE(w->orderFilePath(), expectedFileName(QStringLiteral("11"), 3));
        // One file in both folders together: no pending file is left next to the finished one.
        QCOMPARE(orderFiles(), QStringList{w->orderFilePath()});
        // orderFileLines() reports through this flag whether the content could be turned back into
        // plain lines; it starts false so that an untouched flag fails the test.
        bool unscrambled = false;
        const QStringList lines = orderFileLines(w->orderFilePath(), &unscrambled);
        QVERIFY(unscrambled);
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Fifteen tabs separate sixteen fields. Section 4, counted from zero, is the order ID,
            // which ties line i to row i of the list.
            QCOMPARE(lines[i].count(QLatin1Char('\t')), 15);
            QCOMPARE(lines[i].section(QLatin1Char('\t'), 4, 4), list->text(i, 0));
        }
        // The file writes cheque numbers in yet another form, " 101" where the orders table has
        // 0000101, and has the bank initials as its second field.
        QVERIFY(lines.contains(QStringLiteral(" 7\tEB\t10001\tsupervisor\t") + a + QStringLiteral("\tCurrent\tZMW\t") + today
                               + QStringLiteral("\t 1\t 50\tMedium\t 101\t 150\tO'Neil Ltd\t12345\tALT-1")));
    }

    // A batch larger than one set of statements, each client ordering many times
    // within a set and across sets: every order moves once, and each client's last
    // number is that of its last listed order, as when orders were moved one by one.
    void largeBatchMovesEveryOrderOnceAndKeepsTheLastNumber()
    {
        const QStringList clients{QStringLiteral("12345"), QStringLiteral("777"), QStringLiteral("4242")};
        const int count = 1203;
        insertManyOrders(count);
        frmSendOrderWizard *w = openWizard();
        // The hook adds each index it is given to a set. A size of 1203 means that the hook ran
        // for that many different orders; repeats would not show here but in the table counts
        // below.
        QSet<int> seen;
        w->afterEachOrder = [&](int i, GenConnectionClass &) { seen.insert(i); };
        sendAll(w);
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(seen.size(), count);

        OrderListModel *list = listOf(w);
        QCOMPARE(list->rowCount(), count);
        // Column 3 is the client number and column 6 the end number. Walking down the list
        // overwrites earlier entries, so what remains is the end of each client's last listed
        // order, which need not be the highest.
        QMap<QString, QString> lastEnd;
        for (int i = 0; i < list->rowCount(); ++i)
            lastEnd[list->text(i, 3)] = list->text(i, 6);
        for (const QString &client : clients)
            QCOMPARE(row(QStringLiteral("SELECT LastChequeNo FROM clientdetails WHERE ClientNo = ?"), client),
                     QStringList{OrderFile::numberText(lastEnd.value(client))});
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        for (const char *table : {"orders", "orders_auto", "sentorders", "orderhistory"})
            QCOMPARE(env->count(QLatin1String(table)), count);
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Sent Order'")), count);
        // The batch is recorded as one row with the full number of orders, although its statements
        // went out in several sets.
        QCOMPARE(env->scalar(QStringLiteral("SELECT OrderCount FROM sentbatches")).toInt(), count);
    }

    // A long send shows the orders moved of the total and lets the window go on
    // (a timer posted during the send fires before it ends); Cancel, Escape or
    // closing before COMMIT stops it, stores nothing and says so.
    void longSendShowsProgressAndCanBeStopped_data()
    {
        QTest::addColumn<QString>("stop"); // how the user stops it; empty: not at all
        QTest::newRow("goes to its end") << "";
        QTest::newRow("stopped with Cancel") << "Cancel";
        QTest::newRow("stopped with Escape") << "Escape";
        QTest::newRow("window closed") << "close";
    }
    void longSendShowsProgressAndCanBeStopped()
    {
        QFETCH(QString, stop);
        const int count = 1203;
        insertManyOrders(count);
        frmSendOrderWizard *w = openWizard();
        auto *bar = w->findChild<QProgressBar *>(QStringLiteral("pbProgress"));
        auto *label = w->findChild<QLabel *>(QStringLiteral("lblProgress"));
        bool timerFired = false;
        QString shown;
        int barValue = -1, barMaximum = -1;
        // Runs inside the send, in the window's own thread, after order i (counted from zero). Its
        // locals are captured by reference, which holds because sendAll() returns before they go
        // out of scope.
        w->afterEachOrder = [&](int i, GenConnectionClass &) {
            if (i == 0) {
                // Nothing in this test turns the event loop between here and the check, so the
                // timer can only fire if the send itself lets events through.
                QTimer::singleShot(0, w, [&] { timerFired = true; });
                QThread::msleep(250); // the window's next refresh is due
                if (stop == QLatin1String("Cancel"))
                    w->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
                else if (stop == QLatin1String("Escape"))
                    QTest::keyClick(w, Qt::Key_Escape);
                else if (stop == QLatin1String("close"))
                    w->close();
            }
            // This is the 501st call. The label and the bar still show the 500 orders before it,
            // which is why 500 is expected with the maximum at 1203.
            if (i == 500) {
                shown = label->text();
                barValue = bar->value();
                barMaximum = bar->maximum();
            }
        };
        sendAll(w);
        // True for "close" as well: closing the window during a send stops the send but leaves the
        // window open to tell the outcome.
        QVERIFY(w->isVisible());
        const QString file = expectedFileName(QStringLiteral("1"), count);
        if (stop.isEmpty()) {
            QCOMPARE(boxes->titles(), QStringList{kAsk});
            QVERIFY(timerFired);
            QCOMPARE(shown, QStringLiteral("500 of 1203 orders moved"));
            QCOMPARE(barValue, 500);
            QCOMPARE(barMaximum, count);
            // While orders move, the bar counts them up to 1203; at the end it stands at 100.
            QCOMPARE(bar->value(), 100);
            QCOMPARE(env->count(QStringLiteral("orders")), count);
            QCOMPARE(orderFiles(), QStringList{file});
            return;
        }
        QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Send stopped")}));
        // The text names the file by the name it would have had, trace 1 and 1203 orders. That no
        // such file exists is checked a few lines on.
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("The send was stopped before the orders were stored.\r\n\r\nThe orders were not sent: "
                                "nothing of them is stored, and their order file %1 was not kept.")
                     .arg(QFileInfo(file).fileName()));
        QCOMPARE(label->text(), QStringLiteral("Stopped: nothing was sent"));
        // The orders moved before the stop are pending again, so the whole batch was one
        // transaction; the audit lines were undone with it.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), count);
        QCOMPARE(sentTables(), 0);
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Sent Order'")), 0);
        QCOMPARE(orderFiles(), QStringList());
        // Stopped is not sent: the same listing goes when continued again.
        w->afterEachOrder = nullptr;
        // Goes back and continues without listing again. The resulting file has the same name as
        // before, so the stopped send used up no trace.
        boxes->clear();
        w->cmdBackStep3_Click();
        w->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(env->count(QStringLiteral("orders")), count);
        QCOMPARE(orderFiles(), QStringList{file});
    }

    // The listing reads its rows off the window's thread: the window serves its
    // events before the last row is in, and what is listed is what goes.
    void listingLeavesTheWindowFree()
    {
        // Enough rows that reading them is still under way when the window gets to its first
        // event.
        const int count = 5000;
        insertManyOrders(count);
        frmSendOrderWizard *w = openWizard();
        OrderListModel *list = listOf(w);
        bool servedWhileListing = false;
        w->cmdContinueStep1_Click();
        // Fires on the first turn of the event loop after the click and notes whether rows are
        // still coming in. If step 1 read the rows itself, the listing would be over by then and
        // the flag would stay false.
        QTimer::singleShot(0, w, [&] { servedWhileListing = list->listing(); });
        // Waits by running the event loop, which the timer above needs in order to fire. The
        // minute is an upper limit, not a delay.
        QVERIFY(QTest::qWaitFor([&] { return !list->listing(); }, 60000));
        QVERIFY(servedWhileListing);
        QCOMPARE(list->rowCount(), count);
        QCOMPARE(boxes->titles(), QStringList());
        w->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(env->count(QStringLiteral("orders")), count);
        QCOMPARE(orderFileLines(w->orderFilePath()).size(), count);
    }

    // With "branchOnly" at 0 the pending order of branch 10002 goes along, which makes four orders
    // instead of three.
    void batchTrace_data()
    {
        QTest::addColumn<QString>("existing");   // orders_auto rows as sort code:trace
        QTest::addColumn<QString>("batches");    // earlier batches (sentbatches) as sending sort code:trace
        QTest::addColumn<QString>("branchOnly");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<int>("sent");
        // Branch 10001 has no trace yet, and 4 belongs to a branch that is not being sent, so the
        // count begins at 1.
        QTest::newRow("first batch of the branch") << "10002:4" << "" << "1" << "1" << 3;
        // 5 + 1 = 6; the 40 of branch 10002 does not matter while its orders stay behind.
        QTest::newRow("after trace 5") << "10001:5,10002:40" << "" << "1" << "6" << 3;
        // A batch writes each order under its own branch, so it must pass every branch's trace.
        QTest::newRow("a batch with another branch's orders passes that branch's trace")
            << "10001:5,10002:40" << "" << "0" << "41" << 4;
        // Both branches are sent, so the higher of 50 and 40 counts, plus one: 51.
        QTest::newRow("the branch's own trace is the higher") << "10001:50,10002:40" << "" << "0" << "51" << 4;
        // An earlier batch of only another branch's orders left its trace in no
        // orders_auto row of the sending branch: its file would be named again.
        QTest::newRow("an earlier batch of other branches' orders") << "10001:5,10002:7" << "10001:7" << "1" << "8" << 3;
        // The 9 was given out by sending branch 10002, whose files have another branch in their
        // name, so 10001 goes from 5 to 6.
        QTest::newRow("earlier batches of another sending branch do not count")
            << "10001:5" << "10002:9" << "1" << "6" << 3;
    }
    void batchTrace()
    {
        QFETCH(QString, existing);
        QFETCH(QString, batches);
        QFETCH(QString, branchOnly);
        QFETCH(QString, trace);
        QFETCH(int, sent);
        // Each pair is cut at the colon: "10001:5" gives the sort code 10001 and the trace 5. The
        // order ID 'old' marks the seeded rows, so that the count below can leave them out.
        for (const QString &pair : existing.split(QLatin1Char(',')))
            QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (SortCode, OrderTrace, OrderID) VALUES (?, ?, 'old')"),
                              {pair.section(QLatin1Char(':'), 0, 0), pair.section(QLatin1Char(':'), 1, 1)}));
        // Most rows have no earlier batches. Splitting an empty string gives one empty part, which
        // without SkipEmptyParts would be inserted as a batch without branch or trace.
        for (const QString &pair : batches.split(QLatin1Char(','), Qt::SkipEmptyParts))
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentbatches (FileName, SortCode, BatchTrace, OrderCount, "
                                             "DateSent) VALUES (CONCAT('earlier ', ?), ?, ?, 1, NOW())"),
                              {pair, pair.section(QLatin1Char(':'), 0, 0), pair.section(QLatin1Char(':'), 1, 1)}));
        env->setSetting(QStringLiteral("Send For This Branch Only"), branchOnly);
        insertThreeOrders();
        // Pending in each row of the test; whether it is sent depends on the setting alone.
        PendingOrder other;
        other.id = QStringLiteral("EB-10002-0000000001-001_050");
        other.sortCode = QStringLiteral("10002");
        QVERIFY(insertPending(*env, other));

        sendAll(openWizard());
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(wizard->batchTrace(), trace);
        QCOMPARE(env->count(QStringLiteral("orders_auto"), QStringLiteral("OrderID <> 'old' AND OrderTrace = ?"), {trace}),
                 sent);
        // Each order keeps its own branch in every table.
        if (sent == 4)
            for (const char *table : {"orders_auto", "orders", "orderhistory"})
                QCOMPARE(env->count(QLatin1String(table), QStringLiteral("OrderID = ? AND SortCode = '10002'"), {other.id}),
                         1);
        // Even with an order of branch 10002 in it, the file is named after the sending branch
        // 10001, with the full count of the batch.
        QCOMPARE(wizard->orderFilePath(), expectedFileName(trace, sent));
    }

    void failedSendLeavesEveryOrderPending_data()
    {
        // The index of the order after which the connection is killed, counted from zero: 0 is the
        // first of three, 2 the last.
        QTest::addColumn<int>("killAfter");      // -1: no kill
        QTest::addColumn<QString>("badEnd");
        QTest::addColumn<QString>("badName");
        QTest::addColumn<bool>("noFolder");
        QTest::addColumn<bool>("retrySends");
        QTest::addColumn<QStringList>("told"); // the boxes' titles
        // The box may begin with words from the driver or the system, so only its fixed ending is
        // compared. It must also tell apart a file that was begun and dropped from one that was
        // never written.
        QTest::addColumn<QString>("lastEnds"); // how the last box ends: what is stored, and the file
        // The broken connection's own box has only the driver's words; the next says what is stored.
        const QStringList broken{kAsk, QStringLiteral("Fatal error on data source"), QStringLiteral("Order Error")};
        const QStringList orderError{kAsk, QStringLiteral("Order Error")};
        const QString brokenText =
            QStringLiteral("The connection to the server broke while the orders were being sent.\r\n\r\nThe orders "
                           "were not sent: nothing of them is stored, and their order file %1 was not kept.")
                .arg(OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("1"), 3));
        const QString noFile =
            QStringLiteral("\r\n\r\nThe orders were not sent: nothing of them is stored, and no order file was written.");
        QTest::newRow("server gone after the first order")
            << 0 << "000200" << "Kitwe" << false << true << broken << brokenText;
        // All three orders have gone through the hook, but nothing is committed, so they have to
        // be pending again just as after the first.
        QTest::newRow("server gone after the last order, before commit")
            << 2 << "000200" << "Kitwe" << false << true << broken << brokenText;
        // The end number is a 2 followed by two letters O, not zeros. The listing stops at that
        // row with its own box, and the send of what is listed fails as well. The row stays in the
        // table, so a retry cannot succeed.
        QTest::newRow("cheque number that is no number")
            << -1 << "2OO" << "Kitwe" << false << false << QStringList{QStringLiteral("General error")} + orderError
            << noFile;
        // The order file has one line per order, so a line break within a name would split its
        // record in two. Listing the name works; sending it does not, and a retry meets the same
        // name.
        QTest::newRow("client name with a line break")
            << -1 << "000200" << "Kitwe\r\nTraders" << false << false << orderError << noFile;
        // The orders folder and Documents are both read-only and the folder dialog is cancelled,
        // so no place is left. Once the folders can be written again, the retry goes through.
        QTest::newRow("no folder takes the file")
            << -1 << "000200" << "Kitwe" << true << true << orderError
            << QStringLiteral("\r\n\r\nThe orders were not sent: nothing of them is stored, and their order file %1 "
                              "was not kept.")
                   .arg(OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("1"), 3));
    }
    void failedSendLeavesEveryOrderPending()
    {
        QFETCH(int, killAfter);
        QFETCH(QString, badEnd);
        QFETCH(QString, badName);
        QFETCH(bool, noFolder);
        QFETCH(bool, retrySends);
        QFETCH(QStringList, told);
        QFETCH(QString, lastEnds);
        insertThreeOrders(badEnd, badName);
        if (noFolder) {
            QVERIFY(setFolderReadOnly(OrderFile::ordersFolder(), true));
            QVERIFY(setFolderReadOnly(documents(), true));
            boxes->fileAnswers.push_back(QString()); // "Choose Folder" cancelled
        }
        // Read before the send, for the client of a good order: a change that survived the failure
        // would show up as a difference afterwards.
        const QStringList lastCheques = {row(QStringLiteral("SELECT LastChequeNo FROM clientdetails WHERE ClientNo = ?"),
                                             QStringLiteral("12345"))};
        frmSendOrderWizard *w = openWizard();
        // With killAfter at -1 no index matches, so the rows about bad data run with the
        // connection intact.
        w->afterEachOrder = [&](int i, GenConnectionClass &c) {
            if (i == killAfter)
                QVERIFY(env->killConnection(c));
        };
        sendAll(w);

        // A row that cannot be listed stops the listing there; the rows before it stay
        // listed. Nothing was sent, so no order has its "Sent Order" line.
        const int listed = listOf(w)->rowCount();
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Sent Order'")), 0);
        // Both sides are booleans: the list is complete exactly when no "General error" was shown.
        QCOMPARE(listed == 3, !boxes->titles().contains(QStringLiteral("General error")));
        QVERIFY(listed > 0);

        QCOMPARE(boxes->titles(), told);
        QVERIFY2(boxes->lastText().endsWith(lastEnds), qPrintable(boxes->lastText()));
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 3);
        QCOMPARE(sentTables(), 0);
        QCOMPARE(row(QStringLiteral("SELECT LastChequeNo FROM clientdetails WHERE ClientNo = ?"), QStringLiteral("12345")),
                 lastCheques);
        QCOMPARE(orderFiles(), QStringList());
        QVERIFY(w->orderFilePath().isEmpty());

        // Nothing was half done, so sending again once the cause is gone moves
        // each order exactly once.
        setFolderReadOnly(OrderFile::ordersFolder(), false);
        setFolderReadOnly(documents(), false);
        // Takes the kill away; left in place, it would break the second send at the same order
        // again.
        w->afterEachOrder = nullptr;
        boxes->clear();
        w->cmdBackStep3_Click();
        w->cmdContinueStep2_Click();
        // The unsuitable order is still pending, so the send fails again. "General error" is
        // missing this time because going back one step does not read the list anew.
        if (!retrySends) {
            QCOMPARE(boxes->titles(), (QStringList{kAsk, QStringLiteral("Order Error")}));
            QCOMPARE(sentTables(), 0);
            return;
        }
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        for (const char *table : {"orders", "orders_auto", "sentorders", "orderhistory"})
            QCOMPARE(env->count(QLatin1String(table)), 3);
        // The failed attempt took no number with it: the first batch that is stored is still
        // number 1.
        QCOMPARE(w->batchTrace(), QStringLiteral("1"));
        QCOMPARE(orderFiles(), QStringList{expectedFileName(QStringLiteral("1"), 3)});
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Sent Order'")), 3);
    }

    // The answer to COMMIT lost after the server committed, or the connection gone
    // just before COMMIT: the program asks the server and keeps the order file
    // exactly when the orders are stored; sending again never moves an order twice.
    void commitFailureIsSettledByAskingTheServer_data()
    {
        // Two failures that look alike from the program's side, with opposite outcomes: in the
        // first the orders are stored, in the second they are not.
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("answer to COMMIT lost") << true;
        QTest::newRow("connection killed just before COMMIT") << false;
    }
    void commitFailureIsSettledByAskingTheServer()
    {
        QFETCH(bool, answerLost);
        insertThreeOrders();
        int commits = 0;
        // Called around COMMIT with the moment and the connection. In the "killed" case commits
        // stays 0, so the observer would kill the next commit too; it is removed before the retry
        // for that reason.
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &c) {
            if (m == GenConnectionClass::CommitMoment::Before && !answerLost && commits == 0)
                env->killConnection(c);
            // Returning true makes the answer count as lost. The conditions are evaluated from
            // left to right, so commits goes up only at a Committed moment of the lost-answer
            // case, and only the first such answer is lost.
            return answerLost && m == GenConnectionClass::CommitMoment::Committed && commits++ == 0;
        });
        frmSendOrderWizard *w = openWizard();
        sendAll(w);
        GenConnectionClass::setCommitObserver({});
        // The break is reported in both cases; what tells them apart is whether "Order Error"
        // follows.
        QVERIFY(boxes->titles().contains(QStringLiteral("Fatal error on data source")));
        if (answerLost) {
            QVERIFY2(!boxes->titles().contains(QStringLiteral("Order Error")), qPrintable(boxes->titles().join(',')));
            QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
            // Three orders in four tables. A program that took the lost answer for a failure and
            // sent again would show more, or leave orders pending.
            QCOMPARE(sentTables(), 12);
            QCOMPARE(orderFiles(), QStringList{expectedFileName(QStringLiteral("1"), 3)});
            QCOMPARE(w->orderFilePath(), expectedFileName(QStringLiteral("1"), 3));
            return;
        }
        QVERIFY(boxes->titles().contains(QStringLiteral("Order Error")));
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("The connection to the server broke as the orders were being stored; the server was "
                                "asked, and it does not hold them.\r\n\r\nThe orders were not sent: nothing of them is "
                                "stored, and their order file %1 was not kept.")
                     .arg(QFileInfo(expectedFileName(QStringLiteral("1"), 3)).fileName()));
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 3);
        QCOMPARE(sentTables(), 0);
        // The batch record must be gone as well, because a record left behind would push the next
        // batch to trace 2.
        QCOMPARE(env->count(QStringLiteral("sentbatches")), 0);
        QCOMPARE(orderFiles(), QStringList());
        boxes->clear();
        w->cmdBackStep3_Click();
        w->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(sentTables(), 12);
        QCOMPARE(orderFiles(), QStringList{expectedFileName(QStringLiteral("1"), 3)});
    }

    // What a killed send leaves: a pending file. Its batch stored, it becomes the
    // order file; not stored, it goes; a real order file is never touched.
    void reconciliationSettlesPendingFiles()
    {
        // Three situations: trace 4 has a pending file and a stored batch, trace 5 a pending file
        // without a batch, and trace 3 a finished file that has no batch record either.
        const QString stored = OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("4"), 2);
        const QString lost = OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("5"), 2);
        const QString older = OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("3"), 1);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO sentbatches (FileName, SortCode, BatchTrace, OrderCount, DateSent) "
                                         "VALUES (?, '10001', '4', 2, NOW())"),
                          {stored}));
        // The files are empty, since what happens to them is decided by name and batch record, not
        // by content. Each is closed when f goes out of scope, before the reconciliation has to
        // rename or remove it.
        for (const QString &name : {OrderSending::pendingName(stored), OrderSending::pendingName(lost), older}) {
            QFile f(OrderFile::ordersFolder() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        GenConnectionClass c;
        // Returns the full paths of the files that were turned into order files; the one removed
        // and the one left alone are not in the list.
        QCOMPARE(OrderSending::reconcileOrdersFolder(c), QStringList{OrderFile::ordersFolder() + QLatin1Char('/') + stored});
        QStringList left = orderFiles();
        left.sort();
        // The finished file stays although no batch in sentbatches has its name: a missing record
        // is a reason to remove pending files only.
        QStringList expected{OrderFile::ordersFolder() + QLatin1Char('/') + stored,
                             OrderFile::ordersFolder() + QLatin1Char('/') + older};
        expected.sort();
        QCOMPARE(left, expected);
    }

    // A send killed on this or another workstation left a pending file: opening
    // the wizard settles it by the stored batch, even with nothing to send, and
    // tells what became of it.
    void openingTheWizardSettlesAKilledSend_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("ordersToSend");
        QTest::newRow("batch stored, nothing to send") << true << false;
        QTest::newRow("batch stored, orders to send") << true << true;
        QTest::newRow("batch not stored") << false << false;
    }
    void openingTheWizardSettlesAKilledSend()
    {
        QFETCH(bool, stored);
        QFETCH(bool, ordersToSend);
        const QString name = OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("4"), 2);
        const QString folder = OrderFile::ordersFolder() + QLatin1Char('/');
        if (stored)
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentbatches (FileName, SortCode, BatchTrace, OrderCount, "
                                             "DateSent) VALUES (?, '10001', '4', 2, NOW())"),
                              {name}));
        {
            // The inner block closes the file before the wizard opens and has to rename or remove
            // it.
            QFile f(folder + OrderSending::pendingName(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (ordersToSend)
            insertThreeOrders();
        // Opening is enough; no step is pressed before the box is expected.
        openWizard();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Order file settled")});
        // A file that was kept is given with its full path, so that it can be found; one that was
        // removed is given by name only.
        QCOMPARE(boxes->lastText(),
                 stored ? QStringLiteral("A send that was cut off had stored its orders: they were sent, and their order "
                                         "file is %1.")
                              .arg(QDir::toNativeSeparators(folder + name))
                        : QStringLiteral("A send that was cut off stored nothing: its orders were not sent and are still "
                                         "pending, and its unfinished order file %1 was removed.")
                              .arg(name));
        QCOMPARE(orderFiles(), stored ? QStringList{folder + name} : QStringList());

        // Settled once: the next opening has nothing to tell.
        boxes->clear();
        openWizard();
        QCOMPARE(boxes->titles(), QStringList());
        if (!ordersToSend)
            return;
        // The next batch passes the settled one's trace.
        sendAll(wizard);
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        // orders_auto is empty here, so the 5 comes from the batch record with trace 4 alone.
        QCOMPARE(wizard->batchTrace(), QStringLiteral("5"));
    }

    // The orders folder refuses the file: the folder dialog offers the order
    // file's own name, and the file chosen there gets it once the orders are in.
    void chosenFolderIsOfferedTheOrderFileName()
    {
        insertThreeOrders();
        // Documents stays writable, yet the dialog is expected: the program does not quietly move
        // there when the orders folder refuses.
        QVERIFY(setFolderReadOnly(OrderFile::ordersFolder(), true));
        QTemporaryDir chosen;
        const QString name = QFileInfo(expectedFileName(QStringLiteral("1"), 3)).fileName();
        // The answer has to be queued before the send, because the dialog opens in the middle of
        // it.
        boxes->fileAnswers.push_back(chosen.filePath(name));
        frmSendOrderWizard *w = openWizard();
        sendAll(w);
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(boxes->fileCaptions, QStringList{QStringLiteral("Choose Folder")});
        // value(0) gives an empty string if no dialog was opened, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(QFileInfo(boxes->fileDirs.value(0)).fileName(), name);
        QCOMPARE(w->orderFilePath(), chosen.filePath(name));
        // The chosen folder holds the one finished file, with no pending one next to it.
        QCOMPARE(filesBelow(chosen.path()), QStringList{chosen.filePath(name)});
        QCOMPARE(orderFileLines(w->orderFilePath()).size(), 3);
    }

    // The step-2 note wraps and keeps room for all its lines at the window's
    // least size.
    void stepTwoNoteIsWholeAtTheLeastSize()
    {
        frmSendOrderWizard *w = openWizard();
        w->cmdContinueStep1_Click();
        waitForList(w);
        // A window has a minimum from its layout and one set by hand; the larger of the two in
        // each direction is the least size a user can reach.
        w->resize(w->minimumSizeHint().expandedTo(w->minimumSize()));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Resizing posts layout requests. They are delivered and the layout is activated before
        // measuring, since the labels would otherwise still have the sizes of the larger window.
        QApplication::sendPostedEvents();
        w->layout()->activate();
        for (const char *name : {"lblInfo", "lblMsg"}) {
            auto *label = w->findChild<QLabel *>(QLatin1String(name));
            QVERIFY(label && label->isVisible());
            QVERIFY(label->wordWrap());
            // For a label that wraps, heightForWidth() is the height its text needs at the present
            // width; a smaller label would cut lines off.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1: %2 high, its text needs %3 at width %4")
                                    .arg(QLatin1String(name))
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))
                                    .arg(label->width())));
        }
    }

    // Two batches of another branch's orders sent the same day: two traces, two files.
    void batchesOfOtherBranchesNeverShareAFile()
    {
        // Without this the orders of branch 10002 would not be listed at branch 10001 at all.
        env->setSetting(QStringLiteral("Send For This Branch Only"), QStringLiteral("0"));
        QStringList files;
        for (const char *id : {"EB-10002-0000000001-001_050", "EB-10002-0000000001-051_100"}) {
            PendingOrder o;
            o.id = QLatin1String(id);
            o.sortCode = QStringLiteral("10002");
            QVERIFY(insertPending(*env, o));
            // Each round sends a single order from a new wizard, so each must show the question
            // exactly once.
            boxes->clear();
            sendAll(openWizard());
            QCOMPARE(boxes->titles(), QStringList{kAsk});
            files << wizard->orderFilePath();
        }
        // Both files have the same date, the same sending branch and the count 1. The trace is all
        // that separates their names; if it repeated, the second file would take the place of the
        // first.
        QCOMPARE(files, (QStringList{expectedFileName(QStringLiteral("1"), 1), expectedFileName(QStringLiteral("2"), 1)}));
        QCOMPARE(orderFiles().size(), 2);
        QCOMPARE(env->count(QStringLiteral("orders_auto"), QStringLiteral("SortCode = '10002'")), 2);
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(DISTINCT OrderTrace) FROM orders_auto")).toInt(), 2);
    }

    // Once the orders are stored, the wizard offers nothing that would undo or
    // repeat them: no Back, no Cancel, Close without a question, and Continue
    // (should it be pressed) sends nothing twice.
    void afterTheSendOnlyFinishOrClose()
    {
        insertThreeOrders();
        frmSendOrderWizard *w = openWizard();
        sendAll(w);
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        const QString file = w->orderFilePath();
        // Checks the buttons as the user sees them. The slots are called directly further down,
        // since a hidden button could not be clicked.
        auto visible = [w](const char *name) { return w->findChild<QPushButton *>(QLatin1String(name))->isVisible(); };
        QVERIFY(!visible("cmdBackStep3"));
        QVERIFY(!visible("cmdCancel"));
        QVERIFY(visible("cmdFinish"));
        QVERIFY(visible("cmdClose"));
        // One message ends the send: how many orders went, and the file's name and folder.
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblOrderFile"))->text(),
                 QStringLiteral("3 order(s) were sent. Their order file %1 is in the folder %2: %3")
                     .arg(QFileInfo(file).fileName(), QDir::toNativeSeparators(QFileInfo(file).absolutePath()),
                          QDir::toNativeSeparators(file)));

        // Back has no effect once the orders are stored: the title stays at step 3.
        w->cmdBackStep3_Click();
        QCOMPARE(w->windowTitle(), QStringLiteral("Send Order Wizard - Step 3"));
        // Pressed again, it neither asks nor sends: the boxes, the rows in orders_auto and the
        // file are the same as before.
        w->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(env->count(QStringLiteral("orders_auto")), 3);
        QCOMPARE(w->orderFilePath(), file);
        QCOMPARE(orderFiles(), QStringList{file});

        // During a send Escape stops it; after the send it closes the window, and no question is
        // added to the boxes.
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Sent Order'")), 3);
    }

    // With nothing listed nothing is stored, so nothing is asked: the user picks
    // a file to send.
    void emptyListingAsksForAFile()
    {
        frmSendOrderWizard *w = openWizard();
        w->cmdContinueStep1_Click();
        waitForList(w);
        QCOMPARE(listOf(w)->rowCount(), 0);
        const QString picked = OrderFile::ordersFolder() + QStringLiteral("/picked.plq");
        // The file need not exist for this test: what is checked is that the chosen path is taken
        // over, not that anything is read from it.
        boxes->fileAnswers.push_back(picked);
        w->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles().join(QLatin1Char('|')), QStringLiteral("Choose the order file"));
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("The list of Cached Orders seem empty. You can select the orders file you want to send"));
        QCOMPARE(w->orderFilePath(), picked);
        // A trace is shown for the picked file too, although no row is written for it.
        QCOMPARE(w->batchTrace(), QStringLiteral("1"));
        QCOMPARE(sentTables(), 0);
    }

    // No to the question stores nothing and stays on the list; the note typed
    // there is the one the batch keeps when it is sent.
    void declinedQuestionStoresNothing()
    {
        insertThreeOrders();
        frmSendOrderWizard *w = openWizard();
        w->cmdContinueStep1_Click();
        waitForList(w);
        w->findChild<QLineEdit *>(QStringLiteral("txtNote"))->setText(QStringLiteral("Urgent: branch reopening"));
        QVERIFY(w->findChild<QLineEdit *>(QStringLiteral("txtNote"))->isVisible());
        // One reply for one question. The second press below finds none queued and is let through.
        boxes->answers = {Platform::vbNo};
        w->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(w->windowTitle(), QStringLiteral("Send Order Wizard - Step 2"));
        QCOMPARE(sentTables(), 0);
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 3);
        QCOMPARE(orderFiles(), QStringList());

        // Still on step 2 with the same list, so the send goes on from there without listing
        // again.
        w->cmdContinueStep2_Click();
        QCOMPARE(sentTables(), 12);
        // The typed text takes the place of "Find attached order", the comment that the row-by-row
        // test finds when nothing is typed.
        QCOMPARE(env->count(QStringLiteral("sentorders"), QStringLiteral("Comments = 'Urgent: branch reopening'")), 3);
    }

    void concurrentSendsTakeDifferentTraces()
    {
        PendingOrder a1, a2, b1;
        a1.id = QStringLiteral("A-1");
        a2.id = QStringLiteral("A-2");
        b1.id = QStringLiteral("B-1");
        for (const PendingOrder &o : {a1, a2})
            QVERIFY(insertPending(*env, o));
        frmSendOrderWizard *w = openWizard();
        w->cmdContinueStep1_Click();
        waitForList(w); // lists A-1 and A-2
        // Inserted after the listing, so the first workstation does not send it: a batch consists
        // of what was listed, not of what is pending when it is sent.
        QVERIFY(insertPending(*env, b1));

        // The second workstation sends B-1 for the same branch while the first is
        // between its orders.
        QString traceB, errorB;
        std::unique_ptr<QThread> second;
        bool secondWaited = false;
        // Acts once, after the first order. At that moment the first workstation has its trace but
        // has not committed, which is when a second one could pick the same number.
        w->afterEachOrder = [&](int i, GenConnectionClass &) {
            if (i != 0)
                return;
            second.reset(QThread::create([&] {
                // The connection is created inside the thread that uses it, as Qt requires of its
                // SQL connections.
                GenConnectionClass c;
                // A-1 and A-2 still look pending to this connection, because the first batch is
                // not committed. The added condition keeps them out of the second batch.
                RecordSetPtr listed = c.GetRecordSet(OrderSending::listingStatement(true)
                                                         + QStringLiteral(" AND OrderID = ?"),
                                                     {QStringLiteral("10001"), QStringLiteral("B-1")});
                // An exception leaving the thread's function would end the whole program, so the
                // error is kept as text and compared after the thread has finished.
                try {
                    if (!listed)
                        throw VbError::objectNotSet();
                    OrderSending::BatchSender sender(c);
                    traceB = sender.send(*listed, {QStringLiteral("10001"), QStringLiteral("EB"), QStringLiteral("note"),
                                                   QStringLiteral("clerk2"), QDate::currentDate()})
                                 .batchTrace;
                } catch (const VbError &e) {
                    errorB = e.description;
                }
            }));
            second->start();
            // It must wait for the first workstation's batch, not read the same trace.
            QDeadlineTimer deadline(15000);
            // Ends when the second workstation is seen waiting, when the time is up, or when the
            // thread has finished without waiting; in the last two cases secondWaited stays false
            // and the test fails.
            while (!secondWaited && !deadline.hasExpired() && !second->isFinished()) {
                // Looks in the server's process list for a statement on numberingscopes in this
                // test's database. The query contains that word itself, hence the exclusion of its
                // own connection. Once the hook returns, the first batch can commit and let the
                // second go on.
                QSqlQuery q(env->admin());
                q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                      "WHERE DB = '%1' AND INFO LIKE '%numberingscopes%' AND ID <> CONNECTION_ID()")
                           .arg(env->dbName()));
                secondWaited = q.next() && q.value(0).toInt() > 0;
                if (!secondWaited)
                    QThread::msleep(20);
            }
        };
        w->cmdContinueStep2_Click();
        // Still null if the hook never ran, so it has to be checked before it is used.
        QVERIFY(second);
        // traceB and errorB are written by the other thread without a lock; they may be read only
        // after it has ended.
        QVERIFY(second->wait(30000));
        QVERIFY(secondWaited);
        QCOMPARE(errorB, QString());
        QCOMPARE(boxes->titles(), QStringList{kAsk});
        QCOMPARE(w->batchTrace(), QStringLiteral("1"));
        QCOMPARE(traceB, QStringLiteral("2"));
        // Both orders of the first batch share trace 1, and the single order of the second has 2,
        // so neither batch took a number or an order from the other.
        QCOMPARE(env->count(QStringLiteral("orders_auto"), QStringLiteral("OrderTrace = '1'")), 2);
        QCOMPARE(env->count(QStringLiteral("orders_auto"), QStringLiteral("OrderTrace = '2' AND OrderID = 'B-1'")), 1);
        QStringList files = orderFiles();
        files.sort();
        QCOMPARE(files, (QStringList{expectedFileName(QStringLiteral("1"), 2), expectedFileName(QStringLiteral("2"), 1)}));
    }

    void cancelAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("open");
        QTest::newRow("yes closes") << int(Platform::vbYes) << false;
        QTest::newRow("no returns to step 1") << int(Platform::vbNo) << true;
    }
    void cancelAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, open);
        frmSendOrderWizard *w = openWizard();
        w->cmdContinueStep1_Click();
        waitForList(w);
        boxes->clear();
        // Queued after the clear and before the cancel, so that the exit question is the one that
        // gets it.
        boxes->answers.push_back(answer);
        w->cmdCancel_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Exit confirmation"));
        QCOMPARE(boxes->lastStyle(), 292);
        QCOMPARE(boxes->lastText(), QStringLiteral("Are you sure you want to exit send order wizard?"));
        // The question comes because nothing has been sent yet; after a send the wizard closes
        // without it.
        QCOMPARE(w->isVisible(), open);
        // No does not stay where the user was: from step 2 the wizard goes back to step 1.
        if (open)
            QCOMPARE(w->windowTitle(), QStringLiteral("Send Order Wizard - Step 1"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after the class because the Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(tst_sendwizard)
#include "tst_sendwizard.moc"
