// The deliveries window: which order's history row a delivery lands on, the
// refusals before it, what the window shows of the chosen order, and that
// choosing orders leaves the working branch as it was.
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "core/helpAssistantModule.h"
#include "dispatch/frmRecievedBooks.h"
#include "orders/frmRequestOrder.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"
#include "reports/DataGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The order that the cases choose by default. Its client is stored as 123 while the identifier
// carries ten digits, and the same text must stand in the rows inserted by initTestCase and init.
const QString kStored = QStringLiteral("EB-10001-0000000123-001_50");
const QDate kDelivered(2026, 3, 9);

// Writes the branch setting that gridBranch varies; an empty value counts as nothing stored.
void storeBranchSetting(const QString &value)
{
    Platform::SaveSetting(Platform::appTitle(), QStringLiteral("Settings"), QStringLiteral("sortCode"), value);
}

} // namespace

// The database and its orders are shared by all cases, while the history rows, the branch values
// and the recorded boxes are set up again before each one. Members are destroyed in reverse order,
// so the home folder goes last.
class tst_deliveries : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    std::unique_ptr<TestEnv> env;
    // Replaced for each case, so titles() holds the boxes of the running case alone.
    std::unique_ptr<Platform::RecordingDialogService> boxes;

    // Picks trace 5 and types or picks an order identifier, as a user does.
    static void choose(frmRecievedBooks &w, const QString &orderId)
    {
        // The trace goes first, because the list of orders is filled from it.
        w.findChild<QComboBox *>(QStringLiteral("cboTrace"))->setEditText(QStringLiteral("5"));
        w.findChild<QComboBox *>(QStringLiteral("cboOrderId"))->setEditText(orderId);
    }
    // Matches the comment without the blanks that delivery() types round it, so a row stored with
    // its leading blanks would not be counted.
    int deliveredRows() const
    {
        return env->count(QStringLiteral("orderhistory"), QStringLiteral("DateReceived = ? AND Comments = ?"),
                          {kDelivered, QStringLiteral("Left at the counter")});
    }

private slots:
    void initTestCase()
    {
        // The per-user settings store of a home of our own.
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        env = std::make_unique<TestEnv>(QStringLiteral("deliveries"));
        REQUIRE_ENV(*env);
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Main'), ('10002', 'North')")));
        // Each row serves a case: client 123 has orders in two traces, so an update by client
        // instead of by order would show; 12345678901 is longer than ten digits; 777 has a
        // one-character name; 888 gets no history row; 999 belongs to the other branch.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, OrderID, ClientNo, ClientName, AccountType, OrderDate) VALUES "
            "('5', '10001', 'EB-10001-0000000123-001_50', '123', 'Mwansa Trading', 'Current', '2026-03-02'), "
            "('5', '10001', 'EB-10001-12345678901-001_25', '12345678901', 'Banda Farms', 'Savings', '2026-03-02'), "
            "('5', '10001', 'EB-10001-0000000777-001_25', '777', 'A', 'Current', '2026-03-02'), "
            "('5', '10001', 'EB-10001-0000000888-001_25', '888', 'Phiri Motors', 'Current', '2026-03-02'), "
            "('5', '10002', 'EB-10002-0000000999-001_25', '999', 'Tembo Holdings', 'Current', '2026-03-02'), "
            "('6', '10001', 'EB-10001-0000000123-002_100', '123', 'Mwansa Trading', 'Current', '2026-03-04')")));
    }
    void init()
    {
        boxes = std::make_unique<Platform::RecordingDialogService>();
        // This has to come before the truncate and the insert: refusedUpdate leaves the
        // environment on an account that may only read, and both statements would be refused under
        // it.
        env->useAdminAccount();
        env->truncate({QStringLiteral("orderhistory")});
        // Order 888 was never given a history row.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orderhistory (clientNo, orderID, SortCode) VALUES ('123', 'EB-10001-0000000123-001_50', "
            "'10001'), ('12345678901', 'EB-10001-12345678901-001_25', '10001'), ('777', "
            "'EB-10001-0000000777-001_25', '10001'), ('123', 'EB-10001-0000000123-002_100', '10001')")));
        // Undoes what gridBranch stored; a branch left over would change which orders the grid
        // lists in later cases.
        storeBranchSetting(QString());
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::branchName = QStringLiteral("Main");
        TestEnv::signIn(QStringLiteral("clerk"));
    }
    // Released here because init builds the new recorder before its assignment would free the old
    // one, and two would then exist at once.
    void cleanup() { boxes.reset(); }
    void cleanupTestCase()
    {
        storeBranchSetting(QString());
        env.reset();
    }

    // The traces of every sent order, each once and in ascending order; a trace
    // lists its orders of every branch.
    void tracesAndTheirOrders()
    {
        frmRecievedBooks w;
        auto *traces = w.findChild<QComboBox *>(QStringLiteral("cboTrace"));
        QStringList listed;
        for (int i = 0; i < traces->count(); ++i)
            listed << traces->itemText(i);
        // Five orders share trace 5 and one has trace 6, so six rows must shrink to two entries.
        QCOMPARE(listed, (QStringList{"5", "6"}));

        auto *orders = w.findChild<QComboBox *>(QStringLiteral("cboOrderId"));
        // The blanks round the number must not keep the trace from being found.
        traces->setEditText(QStringLiteral(" 5 "));
        QStringList ids;
        for (int i = 0; i < orders->count(); ++i)
            ids << orders->itemText(i);
        // Sorted because the case checks which orders are listed, not in what sequence; the list
        // includes 999 of branch 10002.
        ids.sort();
        QCOMPARE(ids, (QStringList{"EB-10001-0000000123-001_50", "EB-10001-0000000777-001_25",
                                   "EB-10001-0000000888-001_25", "EB-10001-12345678901-001_25",
                                   "EB-10002-0000000999-001_25"}));
        traces->setEditText(QStringLiteral("6"));
        // A count of 1 shows that a new trace replaces the list; adding to it would give 6.
        QCOMPARE(orders->count(), 1);
        QCOMPARE(orders->itemText(0), QStringLiteral("EB-10001-0000000123-002_100"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    // "Update successful" only when a history row took the delivery.
    void delivery_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<QString>("title");
        // The number of history rows that must hold the delivery afterwards, including one stored
        // beforehand.
        QTest::addColumn<int>("delivered");
        QTest::newRow("as stored") << kStored << false << "Update successful" << 1;
        QTest::newRow("typed in another case") << kStored.toLower() << false << "Update successful" << 1;
        // The row already holds these very values, so the update alters nothing in it. Success
        // must therefore depend on the row being found, not on its being changed.
        QTest::newRow("same delivery stored again") << kStored << true << "Update successful" << 1;
        // Order 888 is in the orders table with a full client name, so the refusal can come only
        // from the missing history row.
        QTest::newRow("order without a history row")
            << "EB-10001-0000000888-001_25" << false << "Order not found" << 0;
        QTest::newRow("one-character client name")
            << "EB-10001-0000000777-001_25" << false << "Unspecified client name" << 0;
        // Typing stops short of a whole identifier: the previous client must not
        // lend its name to it.
        QTest::newRow("identifier of no order") << "EB-10001-0000000123" << false << "Unspecified client name" << 0;
    }
    void delivery()
    {
        QFETCH(QString, typed);
        QFETCH(bool, storedBefore);
        QFETCH(QString, title);
        QFETCH(int, delivered);
        // Puts the delivery in place beforehand, with the comment already trimmed, so that the
        // click repeats it exactly.
        if (storedBefore)
            QVERIFY(env->exec(QStringLiteral("UPDATE orderhistory SET DateReceived = ?, Comments = ? WHERE orderID = ?"),
                              {kDelivered, QStringLiteral("Left at the counter"), kStored}));
        frmRecievedBooks w;
        // A known order is chosen first in every row, so the window already shows Mwansa Trading
        // when the identifier under test arrives.
        choose(w, kStored);
        choose(w, typed);
        w.findChild<QDateEdit *>(QStringLiteral("dtpDateDelivered"))->setDate(kDelivered);
        w.findChild<QLineEdit *>(QStringLiteral("txtcomment"))->setText(QStringLiteral("  Left at the counter "));
        w.cmdRequestOrders_Click();

        QCOMPARE(boxes->titles(), QStringList{title});
        // Checks the right values in the right number of rows; the next count also catches a row
        // that was given a date but another comment.
        QCOMPARE(deliveredRows(), delivered);
        // The other order of the same client keeps its history as it was.
        QCOMPARE(env->count(QStringLiteral("orderhistory"), QStringLiteral("DateReceived IS NOT NULL")), delivered);
        if (title == QLatin1String("Update successful")) {
            // The message repeats the identifier as it was typed, so the lower-case row expects it
            // in lower case although the stored one has capitals.
            QCOMPARE(boxes->lastText(), QStringLiteral("Your request for updating this ") + typed
                                            + QStringLiteral("' record was successfuly"));
            QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
        } else if (title == QLatin1String("Unspecified client name")) {
            QCOMPARE(boxes->lastText(), QStringLiteral("You have not specified the client name. Please select the "
                                                       "client number from the combo."));
        }
    }

    // A refused statement is never reported as a stored delivery.
    void refusedUpdate()
    {
        // With SELECT alone the window can still load its orders, but the update is refused. The
        // process id in the account name keeps test programs that run side by side from sharing an
        // account.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pqt_dlro_%1").arg(QCoreApplication::applicationPid()),
                                       QStringLiteral("SELECT")));
        frmRecievedBooks w;
        choose(w, kStored);
        w.findChild<QDateEdit *>(QStringLiteral("dtpDateDelivered"))->setDate(kDelivered);
        w.cmdRequestOrders_Click();
        QVERIFY(!boxes->titles().contains(QStringLiteral("Update successful")));
        // Checks the last box, so the refusal must be what the user is left with, whatever was
        // shown before it.
        QCOMPARE(boxes->lastTitle(), QStringLiteral("General data error"));
        QCOMPARE(env->count(QStringLiteral("orderhistory"), QStringLiteral("DateReceived IS NOT NULL")), 0);
    }

    void clientNumber_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QString>("shown");
        // The stored 123 is shown with seven zeros before it, ten digits in all.
        QTest::newRow("short number zero-filled") << kStored << "0000000123";
        // Eleven digits already exceed the width of ten, so nothing may be added or cut off.
        QTest::newRow("longer number kept whole") << "EB-10001-12345678901-001_25" << "12345678901";
    }
    void clientNumber()
    {
        QFETCH(QString, orderId);
        QFETCH(QString, shown);
        frmRecievedBooks w;
        choose(w, orderId);
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("cboClientNo"))->currentText(), shown);
    }

    // The stored branch, when there is one, picks the orders the grid lists; the
    // working branch of the whole program stays as the login made it.
    void gridBranch_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("listed");
        // With nothing stored, the working branch 10001 decides: four of the five orders of trace
        // 5 are listed and the one of branch 10002 is left out.
        QTest::newRow("nothing stored")
            << "" << QStringList{"EB-10001-0000000123-001_50", "EB-10001-0000000777-001_25",
                                 "EB-10001-0000000888-001_25", "EB-10001-12345678901-001_25"};
        // The blanks round the stored code must be ignored, or no order would match it.
        QTest::newRow("another branch stored") << " 10002 " << QStringList{"EB-10002-0000000999-001_25"};
    }
    void gridBranch()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, listed);
        storeBranchSetting(stored);
        frmRecievedBooks w;
        // Two orders are chosen in turn, because a change that the first choice made to the
        // working branch would carry over into the second.
        choose(w, kStored);
        choose(w, QStringLiteral("EB-10001-0000000777-001_25"));

        auto *grid = w.findChild<DataGrid *>(QStringLiteral("dtgsentorders"));
        QStringList ids;
        for (int r = 0; r < grid->rowCount(); ++r)
            ids << grid->text(r, QStringLiteral("OrderID"));
        ids.sort();
        QCOMPARE(ids, listed);
        // Both stay with the login's branch even in the row where the grid lists the orders of
        // branch 10002.
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Manage Deliveries - Main"));
    }

    // The help of a field or button is the order-entry window's text under the
    // same title, never an empty box.
    void help_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focus"); // else the mouse comes over it
        QTest::addColumn<QString>("title");
        QTest::newRow("client number") << "cboClientNo" << true << "Client No";
        QTest::newRow("order date") << "txtorderdate" << true << "Order Date";
        QTest::newRow("cancel") << "cmdCancel" << false << "Cancel";
        QTest::newRow("close") << "cmdClose" << false << "Close Button";
    }
    void help()
    {
        QFETCH(QString, control);
        QFETCH(bool, focus);
        QFETCH(QString, title);
        QStringList shown;
        // The observer adds three strings for each help call: title, text and style.
        helpAssistantModule::setObserver([&shown](const QString &t, const QString &text, const QString &style) {
            shown << t << text << style;
        });
        frmRecievedBooks w;
        QWidget *target = w.findChild<QWidget *>(control);
        QVERIFY(target);
        // The events are made by hand and sent straight to the control, so the case needs neither
        // a visible window nor a real mouse or keyboard focus.
        QFocusEvent focusIn(QEvent::FocusIn);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(target, focus ? static_cast<QEvent *>(&focusIn) : &enter);
        helpAssistantModule::setObserver({});
        // Three strings mean that help was asked for exactly once; none would leave 0 and a second
        // call would give 6.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0), title);
        QVERIFY(!shown.at(1).isEmpty());
        QCOMPARE(shown.at(1), frmRequestOrder::helpText(title));
        QCOMPARE(shown.at(2), QStringLiteral("Normal"));
    }
};

QTEST_MAIN(tst_deliveries)
#include "tst_deliveries.moc"
