// Every entry of the Reports menu, opened by an administrator who holds every
// right, shows the report its name promises: its title, its first columns and
// its first rows on a small fixed data set. An entry that showed another list's
// rows (the pending orders under "All Sent Orders", the account types under the
// clients' orders) or nothing at all fails here.
#include "LoginFixture.h"
#include "MainCommands.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "dispatch/WatchedFolder.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"
#include "reports/DataGrid.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"
#include "reports/ReportWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Gives the first n column headings joined by '|', stopping early at the layout's own column
// count. Asked for four on the two-column custom report, it returns "Sort Code|Branch".
QString headings(const ReportLayout &l, int n)
{
    QStringList out;
    for (int c = 0; c < n && c < l.columnCount(); ++c)
        out << l.columnHeading(c);
    return out.join(QLatin1Char('|'));
}

// Joins a row's cells as headings() joins the titles. The row is not checked here, so the caller
// compares rowCount() first.
QString cells(const ReportLayout &l, int row, int n)
{
    QStringList out;
    for (int c = 0; c < n && c < l.columnCount(); ++c)
        out << l.cellText(row, c);
    return out.join(QLatin1Char('|'));
}

// Walks the menu depth first: an action with a submenu is entered rather than listed, and
// separators are dropped. Object names are kept, not the visible texts, because the caller finds
// each action again by that name.
void collect(QMenu *menu, QStringList &out)
{
    for (QAction *a : menu->actions()) {
        if (a->menu())
            collect(a->menu(), out);
        else if (!a->isSeparator())
            out << a->objectName();
    }
}

} // namespace

class tst_reportmenu : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made in init() and deleted in cleanup(), which Qt Test runs around each test function and
    // each data row, so no recorded title carries over.
    Platform::RecordingDialogService *boxes = nullptr;
    QTemporaryDir dir;


    // Writes the definition that the custom report entry is given to open. Truncate lets the loop
    // over the entries call it again on the same path. It stops with qFatal because QVERIFY
    // contains a bare return and cannot stand in a function that returns a value.
    QString customReport()
    {
        const QString path = dir.filePath(QStringLiteral("branches.rpt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write("[Report]\nTitle = Branch Summary\n[Query]\nSELECT SortCode, BranchName FROM branches ORDER BY "
                "SortCode\n[Column]\nField = SortCode\nHeading = Sort Code\n[Column]\nField = BranchName\n"
                "Heading = Branch\n");
        return path;
    }

private slots:
    // Runs once, so all the tests share these rows and must leave them as they are. Several tables
    // are filled out of order on purpose, so a report that merely kept the insertion order would
    // fail.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("reportmenu"));
        REQUIRE_ENV(*env);
        QVERIFY(env->installReports());
        GenModule::setTasksWindowHook([](bool) {});
        WatchedFolder::setImporter([](const QString &, const QString &) {});
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'North'), ('10002', 'South')")));
        // Sent orders, in an order that neither their dates nor their branches follow.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
            "NoOfBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
            "('3', '10001', 'sup', 'EB-10001-C_50', 'Current', 'ZMW', '2026-03-05', '1', '50', '50', '000051', "
            "'000100', 'Ann', '0000000001'), "
            "('1', '10002', 'sup', 'EB-10002-B_25', 'Savings', 'ZMW', '2026-03-01', '1', '25', '25', '000101', "
            "'000125', 'Ben', '0000000002'), "
            "('2', '10001', 'sup', 'EB-10001-A_50', 'Current', 'ZMW', '2026-03-02', '1', '50', '50', '000001', "
            "'000050', 'Ann', '0000000001')")));
        // Sent dates run B_25, A_50, C_50, while the report is expected by order ID: A_50, C_50,
        // B_25. The client names and account types it shows are not in this table but in the
        // matching rows of orders.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO sentorders (OrderID, DateSent, Authorizer, IsReceived) VALUES "
            "('EB-10001-A_50', '2026-03-03', 'sup', 1), ('EB-10002-B_25', '2026-03-02', 'sup', 0), "
            "('EB-10001-C_50', '2026-03-06', 'sup', 0)")));
        // Pending orders: what the cached orders report lists and the sent ones must not.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderID, SortCode, AccountType, CurrencyName, OrderDate, NoofBooks, BookSize, "
            "StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
            "('EB-10002-P2_25', '10002', 'Savings', 'ZMW', '2026-04-03', '1', '25', '000126', '000150', 'Ben', "
            "'0000000002'), "
            "('EB-10001-P1_50', '10001', 'Current', 'ZMW', '2026-04-01', '1', '50', '000101', '000150', 'Ann', "
            "'0000000001')")));
        // Savings goes in first and is expected with serial 1, yet Current, with serial 2, must
        // head the report.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO accounttypes (AccountType, AccountTypeAlias, AccountTypeIdentifier, IsEnabled, DateCreated) "
            "VALUES ('Savings', 'SA', '2', 1, '2026-01-06'), ('Current', 'CA', '1', 1, '2026-01-05')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName, Suffix, Prefix) VALUES ('ZMW', '', 'K')")));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, DateRegistered) "
            "VALUES ('0000000002', 'Ben', '10002', 'Savings', 'ZMW', '2026-02-02'), "
            "('0000000001', 'Ann', '10001', 'Current', 'ZMW', '2026-02-01')")));
        QVERIFY(LoginFixture::addGroup(*env, QStringLiteral("Clerks"), {QStringLiteral("General")}));
        LoginFixture::User clerk;
        clerk.name = QStringLiteral("clerk");
        clerk.password = QStringLiteral("Pass#word1");
        QVERIFY(LoginFixture::addUser(*env, clerk));
        // Emptied after the user is added, because the audit report must list exactly the two
        // entries inserted next, with serials 1 and 2.
        env->truncate({QStringLiteral("users_logs")});
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO users_logs (UserName, log_date, log_action, log_details) VALUES "
            "('clerk', '2026-03-01 08:00:00', 'User Login', ''), "
            "('clerk', '2026-03-01 08:05:00', 'Added Order', 'EB-10001-A_50')")));
    }
    // Rights are granted after the reset, so that they are in force when a test loads the main
    // window.
    void init()
    {
        TestEnv::resetProgramState();
        MainCommands::grantEverything(QStringLiteral("North"));
        boxes = new Platform::RecordingDialogService;
    }
    // Qt Test also calls this after a failed check. Windows go before the dialog service, so a box
    // raised while they close still finds it.
    void cleanup()
    {
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase()
    {
        GenModule::setTasksWindowHook({});
        WatchedFolder::setImporter({});
        env.reset();
    }

    // Every entry under Reports opens a window for an administrator: none is
    // refused, none does nothing.
    void administratorOpensEveryEntry()
    {
        QPointer<frmMain> main = frmMain::load();
        QStringList entries;
        collect(main->findChild<QMenu *>(QStringLiteral("mnuReports")), entries);
        // With an empty list the loop below would pass without opening anything.
        QVERIFY(!entries.isEmpty());
        // Failures are gathered rather than checked one by one, so a single run names all the
        // entries that do not open.
        QStringList failed;
        for (const QString &entry : entries) {
            // One recorder serves the whole loop; a title left from the previous entry would count
            // against this one.
            boxes->clear();
            // Set before each trigger, since the loop does not know which entry will ask for a
            // file.
            boxes->fileAnswers = {customReport()};
            // A new spy for each entry starts its count at zero, so a window opened earlier cannot
            // stand in for this one.
            QSignalSpy opened(main, &frmMain::windowOpened);
            main->findChild<QAction *>(entry)->trigger();
            // An entry fails if no window was announced, and also if a box appeared beside its
            // window. When nothing happened at all, the message is just the entry's name and a
            // colon.
            if (opened.isEmpty() || !boxes->titles().isEmpty())
                failed << entry + QStringLiteral(": ") + boxes->titles().join(QLatin1Char(','));
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("; "))));
    }

    void entryShowsItsRows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("columns"); // the first four headings
        QTest::addColumn<QStringList>("rows"); // the first rows, four cells each
        // The entry's name is also the data row's tag, so a failure names the menu entry it
        // belongs to.
        auto row = [](const char *entry, const char *window, const char *title, const char *columns,
                      const QStringList &rows) {
            QTest::newRow(entry) << QString::fromUtf8(entry) << QString::fromUtf8(window) << QString::fromUtf8(title)
                                 << QString::fromUtf8(columns) << rows;
        };
        // Trace order 1, 2, 3, though the orders were inserted as 3, 1, 2.
        row("mnuReportsOrdersAll", "frmAllOrders", "All Orders", "Trace|Sort Code|Order ID|Client No",
            {"1|10002|EB-10002-B_25|0000000002", "2|10001|EB-10001-A_50|0000000001",
             "3|10001|EB-10001-C_50|0000000001"});
        row("mnuReportsOrdersAllCached", "frmRptAllCachedOrders", "Pending Orders",
            "Order ID|Client No|Client Name|Account Type",
            {"EB-10001-P1_50|0000000001|Ann|Current", "EB-10002-P2_25|0000000002|Ben|Savings"});
        row("mnuReportsOrdersAllSent", "frmRptAllSentOrders", "Sent Orders",
            "Order ID|Client No|Client Name|Account Type",
            {"EB-10001-A_50|0000000001|Ann|Current", "EB-10001-C_50|0000000001|Ann|Current",
             "EB-10002-B_25|0000000002|Ben|Savings"});
        // Two entries lead to the same window and the same rows. Orders are grouped by client and
        // dated within each group: Ann's of 2 and 5 March precede Ben's of 1 March, the oldest of
        // all.
        for (const char *entry : {"mnuReportsOrdersClientHistory", "mnuReportsOrdersClientOrders"})
            row(entry, "frmRptClientOrdering", "Clients Order History", "Order Date|Order ID|Account Type|Currency",
                {"02 Mar 2026|EB-10001-A_50|Current|ZMW", "05 Mar 2026|EB-10001-C_50|Current|ZMW",
                 "01 Mar 2026|EB-10002-B_25|Savings|ZMW"});
        row("mnuReportsAccountTypes", "frmRptAccountTypes", "Account Types Report", "Serial|Account Type|Alias|Identifier",
            {"2|Current|CA|1", "1|Savings|SA|2"});
        row("mnuReportsClientsDetails", "frmRptClientDetails", "Client Details",
            "Client No|Client Name|Sort Code|Date Registered",
            {"0000000001|Ann|10001|01 Feb 2026", "0000000002|Ben|10002|02 Feb 2026"});
        // The admin user, like the Administrators group in the next case, is not added by
        // initTestCase(), so the test database must already hold it.
        row("mnuReportsUsersControlsUsers", "frmRptUsers", "Users and their Privileges", "User|Status|Authorise|Review",
            {"admin|Enabled|Yes|Yes", "clerk|Enabled|No|No"});
        row("mnuReportsUsersControlsGroups", "frmRptGroups", "User Groups and their Privileges",
            "Group|General|Admin|Insert", {"Administrators|Yes|Yes|Yes", "Clerks|Yes|No|No"});
        // Only this report's content comes from customReport(): its title, its two headings and
        // its query on branches.
        row("mnuReportsCustom", "frmRptCustomReport", "Branch Summary", "Sort Code|Branch", {"10001|North", "10002|South"});
        // An entry logged before the report reads the table, for instance by opening the window,
        // would make a third row and fail the row count.
        row("mnuAuditReport", "frmAuditReport", "Audit Trail", "Serial|Date|User|Action",
            {"1|01 Mar 2026 08:00:00|clerk|User Login", "2|01 Mar 2026 08:05:00|clerk|Added Order"});
    }
    void entryShowsItsRows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(QString, columns);
        QFETCH(QStringList, rows);
        QPointer<frmMain> main = frmMain::load();
        boxes->fileAnswers = {customReport()};
        main->findChild<QAction *>(entry)->trigger();
        // Checked before the window is looked for, so a refusal fails with the title of its box
        // and not merely with a missing window.
        QCOMPARE(boxes->titles(), QStringList());
        // Finds the window by object name and type among the main window's children; a report
        // opened under another name gives null here.
        auto *w = main->findChild<ReportWindow *>(window);
        QVERIFY2(w, qPrintable(window));
        QVERIFY(w->viewer()->reportSource());
        QCOMPARE(w->viewer()->reportSource()->title(), title);
        const ReportLayout *layout = w->viewer()->layout();
        QVERIFY(layout);
        QCOMPARE(headings(*layout, 4), columns);
        // The whole count must match, not just the leading rows, and this also keeps the row index
        // passed to cells() within range.
        QCOMPARE(layout->rowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(cells(*layout, r, 4), rows.at(r));
        // The grid beside it lists the same rows.
        QCOMPARE(w->grid()->rowCount(), rows.size());
    }
};

QTEST_MAIN(tst_reportmenu)
#include "tst_reportmenu.moc"
