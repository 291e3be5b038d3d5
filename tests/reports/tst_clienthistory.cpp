// One client's order history: a row per trace of the working branch, sorted only
// by a column the server listed, and a box for a lookup that fails.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"
#include "reports/DataGrid.h"
#include "reports/frmSpecificClientOrderHistory.h"

#include <QComboBox>
#include <QSettings>
#include <QtTest>

// Opens the history form against one seeded database and checks its client list, its sort column
// and its grid. initTestCase fills the tables once; init then gives every data row the working
// branch 10001 and an empty box recorder, and each case builds its own form afterwards, because
// the form fills its lists while it is constructed.
class tst_clienthistory : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Nothing hands this object to the form, so it has to exist before the form is built. It is
    // made anew for each data row, so the titles a case sees are its own.
    std::unique_ptr<Platform::RecordingDialogService> boxes;
    QTemporaryDir store; // the per-user settings store, away from the real one

    // Reads the rows from top to bottom, so the list shows the sorted order as well as the
    // content.
    static QStringList column(const DataGrid *grid, const QString &field)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->text(r, field);
        return out;
    }

private slots:
    void initTestCase()
    {
        // Qt applies the path to QSettings objects created afterwards, so this comes before the
        // environment and the first form.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
        env = std::make_unique<TestEnv>(QStringLiteral("clienthistory"));
        REQUIRE_ENV(*env);
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode) VALUES ('0000000001', 'Ann', '10001'), "
            "('0000000002', 'Ben', '10001'), ('0000000001', 'Other Ann', '10002')")));
        // Trace 7 holds two orders of the client; trace 3 of the other branch has the same client number.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, OrderID, NoofBooks, ClientNo) VALUES "
            "('7', '10001', 'A1', '1', '0000000001'), ('7', '10001', 'A2', '2', '0000000001'), "
            "('8', '10001', 'A3', '1', '0000000001'), ('3', '10002', 'B1', '1', '0000000001')")));
        // The values make the sort columns disagree: A3 of trace 8 is earliest and has the lowest
        // leaf, so date and leaf give 8, 7, while order IDs give 7, 8. B1 has the earliest date of
        // all, so a row leaking from the other branch would come first.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orderhistory (clientNo, orderID, dateOrdered, SortCode, LastLeafNo) VALUES "
            "('0000000001', 'A1', '2026-05-01', '10001', '9'), ('0000000001', 'A2', '2026-05-01', '10001', '9'), "
            "('0000000001', 'A3', '2026-02-01', '10001', '1'), ('0000000001', 'B1', '2026-01-01', '10002', '5')")));
    }
    void init()
    {
        TestEnv::resetProgramState();
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::branchName = QStringLiteral("North");
        boxes = std::make_unique<Platform::RecordingDialogService>();
    }
    void cleanup()
    {
        // The windows go before the recorder, so it is still there while they are disposed.
        LoginFixture::disposeWindows();
        boxes.reset();
    }
    void cleanupTestCase() { env.reset(); }

    void display_data()
    {
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QStringList>("traces"); // empty with a box: refused
        QTest::newRow("by date ordered") << "dateOrdered" << QStringList{"8", "7"};
        QTest::newRow("name in another case") << "DateOrdered" << QStringList{"8", "7"};
        QTest::newRow("by last leaf") << "LastLeafNo" << QStringList{"8", "7"};
        QTest::newRow("by order") << "orderID" << QStringList{"7", "8"};
        // The text begins with a real column name, so comparing just its start with the list would
        // let it through.
        QTest::newRow("not a column") << "dateOrdered DESC, (SELECT 1)" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void display()
    {
        QFETCH(QString, sortBy);
        QFETCH(QStringList, traces);
        frmSpecificClientOrderHistory w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Specific Client Order History - North"));
        auto *clients = w.findChild<QComboBox *>(QStringLiteral("cboClientNumber"));
        auto *sort = w.findChild<QComboBox *>(QStringLiteral("cboSortBy"));
        // Ann and Ben; a list that ignored the branch would also hold the client of 10002 and
        // count 3.
        QCOMPARE(clients->count(), 2);
        QCOMPARE(sort->itemText(0), QStringLiteral("clientNo"));
        QCOMPARE(sort->count(), 11);
        clients->setCurrentText(QStringLiteral(" 0000000001 "));
        // A list-only combo box ignores setCurrentText for a text that is not among its items, so
        // the refused names would never reach the form.
        sort->setEditable(true);
        sort->setCurrentText(sortBy);
        w.cmdDisplay_Click();
        if (traces.isEmpty()) {
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("General Error")});
            QCOMPARE(boxes->lastStyle(), 48);
            QCOMPARE(w.grid()->rowCount(), 0);
            return;
        }
        QVERIFY(boxes->boxes.isEmpty());
        // Trace 7 has two orders but appears once, and trace 3 of branch 10002 does not appear.
        QCOMPARE(column(w.grid(), QStringLiteral("OrderTrace")), traces);
        QCOMPARE(w.grid()->gridModel()->fields(),
                 QStringList({"ClientNo", "OrderID", "DateOrdered", "DatePrinted", "DateReceived", "LastLeafNo",
                              "OrderTrace", "AuthorisedBy", "CurrencyName", "NoOfBooks", "NoOfLeaves",
                              "StartingChequeNo", "EndChequeNo"}));
    }

    void failedLookupShowsABox()
    {
        QVERIFY(env->useLimitedAccount(QStringLiteral("pq_history"), QStringLiteral("INSERT")));
        frmSpecificClientOrderHistory w;
        // The usual account returns before the first check, because a failing check leaves the
        // function at once.
        env->useAdminAccount();
        QVERIFY(boxes->titles().contains(QStringLiteral("General Error")));
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("cboClientNumber"))->count(), 0);
    }

    // Nothing in the program writes the stored sort code; without one the
    // working branch must stay the working branch.
    void storedSortCode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("clients");
        QTest::newRow("none stored") << "" << 2;
        // Branch 10002 has one client; the blanks around the code must not spoil the match.
        QTest::newRow("stored") << " 10002 " << 1;
    }
    void storedSortCode()
    {
        QFETCH(QString, stored);
        QFETCH(int, clients);
        // The setting is written before the form is built, since the list is checked without any
        // click.
        Platform::SaveSetting(Platform::appTitle(), QStringLiteral("Settings"), QStringLiteral("sortCode"), stored);
        const QString working = GenModule::sortCode;
        frmSpecificClientOrderHistory w;
        // The stored branch chooses the list; the program's working branch stays.
        QCOMPARE(GenModule::sortCode, working);
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("cboClientNumber"))->count(), clients);
        Platform::SaveSetting(Platform::appTitle(), QStringLiteral("Settings"), QStringLiteral("sortCode"), QString());
    }
};

QTEST_MAIN(tst_clienthistory)
#include "tst_clienthistory.moc"
