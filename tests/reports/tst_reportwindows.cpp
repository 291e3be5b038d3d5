// The report windows of the Reports menu: each member's caption, report, grid and
// load order, its own failure box, the tabs, and the custom report, which must
// not let a chosen file change data.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"
#include "reports/DataGrid.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"
#include "reports/ReportWindow.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// End of the captions that name the branch and the user. It has to agree with init(), which sets
// the branch to North and signs in clerk.
const QString kCaptionTail = QStringLiteral("North-<user : clerk>");

// Wraps the bare pointer of the factory, so that a window is deleted when a test returns early or
// calls reset(). The window loads while it is being made: the tests look at boxes, grid and tabs
// straight afterwards, so report files and file answers have to be set before this call.
std::unique_ptr<ReportWindow> make(const QString &window)
{
    return std::unique_ptr<ReportWindow>(ReportWindows::make(window));
}

} // namespace

// Database, groups and users are built once for all tests, while the audit lines, the signed-in
// user and the dialog recorder are set anew by init(). A test prepares its report files, makes a
// window, and then compares what the window shows with the rows in the database and the boxes in
// the recorder.
class tst_reportwindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // No window is handed this object: its existence is enough for the boxes of the windows to be
    // recorded in it. It is made anew for each test, so titles and answers of an earlier test
    // cannot leak into the next.
    std::unique_ptr<Platform::RecordingDialogService> boxes;
    QTemporaryDir dir;

    // Writes a report file of two sections and returns its path; a file of the same name is
    // overwritten. Title and query are filled in by one arg() call, so a "%1" or "%2" inside the
    // title would not be replaced a second time.
    QString writeReport(const QString &name, const QString &title, const QString &query)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // QVERIFY returns without a value and so cannot stand in a function that returns a string;
        // qFatal ends the run instead.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(QStringLiteral("[Report]\nTitle = %1\n[Query]\n%2\n").arg(title, query).toUtf8());
        return path;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("reportwindows"));
        REQUIRE_ENV(*env);
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'North'), ('10002', 'South')")));
        // The first order carries the later date, 2026-03-02 against 2026-03-01, so a list sorted
        // by order date comes out in the opposite order to the traces and shows that the sort took
        // place.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, OrderID, AccountType, OrderDate, ClientNo) VALUES "
            "('1', '10001', 'EB-10001-A_50', 'Current', '2026-03-02', '0000000001'), "
            "('2', '10002', 'EB-10002-B_25', 'Savings', '2026-03-01', '0000000002')")));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderID, SortCode, AccountType, OrderDate, ClientNo) VALUES "
            "('P1', '10001', 'Current', '2026-04-01', '0000000001'), ('P2', '10001', 'Current', '2026-04-02', "
            "'0000000001'), ('P3', '10002', 'Savings', '2026-04-03', '0000000002')")));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO accounttypes (AccountType, AccountTypeAlias, IsEnabled, DateCreated) VALUES "
            "('Current', 'CA', 1, '2026-01-05'), ('Savings', 'SA', 1, '2026-01-06')")));
        // ZMW is the one currency entered here. Ben's USD below has no row of its own, which lets
        // the client list show what happens to a client whose currency is unknown.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO currencies (CurrencyName, Suffix, Prefix) VALUES ('ZMW', '', 'K')")));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency) VALUES "
            "('0000000001', 'Ann', '10001', 'Current', 'ZMW'), ('0000000002', 'Ben', '10002', 'Savings', 'USD')")));
        // The clerk may read the audit trail: the server lets only such users read it.
        QVERIFY(LoginFixture::addGroup(*env, QStringLiteral("Clerks"),
                                       {QStringLiteral("General"), QStringLiteral("SystemAudit")}));
        // A group without any privilege: its General flag reads "No" in the groups and users
        // grids, against "Yes" for Clerks.
        QVERIFY(LoginFixture::addGroup(*env, QStringLiteral("Viewers"), {}));
        LoginFixture::User clerk;
        clerk.name = QStringLiteral("clerk");
        clerk.password = QStringLiteral("Pass#word1");
        QVERIFY(LoginFixture::addUser(*env, clerk));
        // Copied from clerk so that the password carries over; name and group are then replaced.
        LoginFixture::User viewer = clerk;
        viewer.name = QStringLiteral("viewer");
        viewer.group = QStringLiteral("Viewers");
        QVERIFY(LoginFixture::addUser(*env, viewer));
        // The value found by the windows that read the sort code again. init() puts "stale" into
        // GenModule::sortCode, so afterwards 10001 means it was read again and "stale" that it was
        // left alone.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    }
    void init()
    {
        TestEnv::resetProgramState();
        // One test adds 60000 lines to this table; the audit trail's expected rows are just the
        // three written next, in this order.
        env->truncate({QStringLiteral("users_logs")});
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES "
                                         "('clerk', 'User Login', ''), ('clerk', 'Added Order', 'P1'), "
                                         "('clerk', 'Loging Out', '')")));
        GenModule::branchName = QStringLiteral("North");
        TestEnv::signIn(QStringLiteral("clerk"));
        GenModule::sortCode = QStringLiteral("stale");
        boxes = std::make_unique<Platform::RecordingDialogService>();
    }
    void cleanup()
    {
        // The windows go while the recorder still stands, so a box raised as one of them closes
        // still has somewhere to go.
        LoginFixture::disposeWindows();
        boxes.reset();
    }
    void cleanupTestCase() { env.reset(); }

    // Each member once with its reports in place and once without them.
    void members_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");   // "*" + text: prefix followed by the branch and user
        QTest::addColumn<QString>("report");    // title of the report in the viewer
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("table");     // whose rows the grid lists
        QTest::addColumn<int>("tab");           // in front after loading
        QTest::addColumn<bool>("rereadsSortCode");
        QTest::addColumn<QString>("failTitle");
        QTest::addColumn<int>("failStyle");
        QTest::addColumn<bool>("gridBeforeReport"); // the grid keeps its rows when the report fails

        // The values go in the order and with the types of the columns above, since QFETCH checks
        // a column's type when it reads it. The window's class name doubles as the name of the
        // row.
        auto row = [](const char *window, const char *caption, const char *report, const char *grid,
                      const char *table, int tab, bool rereads, const char *failTitle, int failStyle,
                      bool gridFirst) {
            QTest::newRow(window) << QString::fromUtf8(window) << QString::fromUtf8(caption)
                                  << QString::fromUtf8(report) << QString::fromUtf8(grid)
                                  << QString::fromUtf8(table) << tab << rereads
                                  << QString::fromUtf8(failTitle) << failStyle << gridFirst;
        };
        row("frmAllOrders", "*ALL ORDER(S) - ", "All Orders", "dtgAllOrders", "orders", 0, false, "Report error",
            48, true);
        row("frmAuditReport", "*ALL ORDER(S) - ", "Audit Trail", "dtgAllOrders", "users_logs", 0, false,
            "Report error", 48, true);
        row("frmRptAccountTypes", "*ACCOUNT TYPE(S) REPORT - ", "Account Types Report", "dtgAllOrders",
            "accounttypes", 1, false, "Error on report view", 64, false);
        row("frmRptAllCachedOrders", "*CASHED ORDER(S)REPORT - ", "Pending Orders", "dtgAllOrders", "cachedorders", 0,
            true, "Report Error", 48, true);
        row("frmRptAllSentOrders", "*ALL ORDER(S) - ", "Sent Orders", "dtgAllOrders", "orders", 0, true,
            "Report Error", 48, true);
        row("frmRptClientDetails", "*CLIENT DETAILS REPORT - ", "Client Details", "dtgAllClients", "clientdetails", 1,
            true, "Report error", 48, false);
        row("frmRptClientOrdering", "*ALL CLIENT ORDER(S) - ", "Clients Order History", "dtgAllOrders", "orders", 1,
            true, "Report Error", 48, true);
        // The one caption that is the title of the chosen file. "Branch Summary" and the branches
        // table therefore have to match the file that members() writes.
        row("frmRptCustomReport", "Branch Summary", "Branch Summary", "dtgAllOrders", "branches", 1, true,
            "Custom report error", 48, false);
        row("frmRptGroups", "Show All Groups", "User Groups and their Privileges", "dtgAllGroups", "groups", 1,
            false, "Report error", 48, true);
        row("frmRptUsers", "*ALL USERS REPORT - ", "Users and their Privileges", "dtgAllUsers", "users", 1, false,
            "Report error", 48, true);
    }
    // Makes the member twice. The first window finds its reports and is checked for caption,
    // report, grid, tab and page width; then the report directory is removed and the second window
    // has to show its failure box and still stand.
    void members()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QString, report);
        QFETCH(QString, grid);
        QFETCH(QString, table);
        QFETCH(int, tab);
        QFETCH(bool, rereadsSortCode);
        QFETCH(QString, failTitle);
        QFETCH(int, failStyle);
        QFETCH(bool, gridBeforeReport);
        // A star marks a prefix: "*ALL USERS REPORT - " becomes "ALL USERS REPORT - North-<user :
        // clerk>", while "Show All Groups" is compared as it is.
        const QString wantCaption = caption.startsWith(QLatin1Char('*')) ? caption.mid(1) + kCaptionTail : caption;
        const int rows = env->count(table);
        // With an empty table, a grid that loaded nothing would pass the row checks below.
        QVERIFY(rows > 0);

        // Needed for each data row, because the one before it ended by deleting the directory.
        QVERIFY(env->installReports());
        // Set for every member, as the test body is shared; the count of file dialogs is checked
        // for the custom report alone.
        boxes->fileAnswers = {writeReport(QStringLiteral("summary.rpt"), QStringLiteral("Branch Summary"),
                                          QStringLiteral("SELECT SortCode, BranchName FROM branches"))};
        auto w = make(window);
        QCOMPARE(boxes->titles(), QStringList());
        QCOMPARE(w->objectName(), window);
        QCOMPARE(w->windowTitle(), wantCaption);
        QVERIFY(w->viewer()->reportSource());
        QCOMPARE(w->viewer()->reportSource()->title(), report);
        QVERIFY(w->viewer()->pageCount() > 0);
        QCOMPARE(w->grid()->objectName(), grid);
        QCOMPARE(w->grid()->rowCount(), rows);
        QCOMPARE(w->tabs()->currentIndex(), tab);
        QCOMPARE(w->tabs()->tabText(0), QStringLiteral("View As Report"));
        QCOMPARE(w->tabs()->tabText(1), QStringLiteral("View As Grid"));
        QCOMPARE(GenModule::sortCode, rereadsSortCode ? QStringLiteral("10001") : QStringLiteral("stale"));
        if (window == QLatin1String("frmRptCustomReport")) {
            QCOMPARE(boxes->fileCaptions.size(), 1);
        }
        // A whole page across the viewer, whatever the window's width.
        auto *pages = w->viewer()->findChild<QAbstractScrollArea *>(QStringLiteral("pageView"));
        for (const QSize &size : {QSize(700, 500), QSize(1200, 700)}) {
            // Members that open on the grid have the viewer hidden behind it. It is brought to the
            // front so that the page is laid out at the new size before it is measured.
            w->tabs()->setCurrentIndex(0);
            w->resize(size);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            // A maximum of 0 means there is nothing to scroll sideways. The zoom check after it
            // rules out a page that fits merely because it was shrunk to almost nothing.
            QCOMPARE(pages->horizontalScrollBar()->maximum(), 0);
            QVERIFY2(w->viewer()->zoomPercent() > 30, qPrintable(QString::number(w->viewer()->zoomPercent())));
        }
        w.reset();

        // Without the report files: the member's own box, and the window stays.
        QVERIFY(QDir(env->programDir() + QStringLiteral("/reports")).removeRecursively());
        // Drops what the first window recorded, so the title list below holds the second window's
        // box alone. The custom report's own file lies in dir and outlives the removal; its
        // failure comes from having no new file answer, as when its dialog is cancelled.
        boxes->clear();
        w = make(window);
        QCOMPARE(boxes->titles(), QStringList{failTitle});
        QCOMPARE(boxes->lastStyle(), failStyle);
        QVERIFY(!boxes->lastText().isEmpty());
        const ReportWindowMember &m = w->member();
        // After a failure the caption comes from the member's own description. For the custom
        // report this differs from the first half: no title was read, so the prefix with branch
        // and user appears in place of "Branch Summary".
        QCOMPARE(w->windowTitle(), m.captionPrefix.isEmpty() ? m.designCaption : m.captionPrefix + kCaptionTail);
        // A member that fills its grid before it opens the report still has the rows when the
        // report fails; one that opens the report first never gets to the grid and shows 0.
        QCOMPARE(w->grid()->rowCount(), gridBeforeReport ? rows : 0);
        // With no report to show, the grid's tab is in front, also for the members that normally
        // open on the report.
        QCOMPARE(w->tabs()->currentIndex(), 1);
    }

    // What the grid shows: its columns in their order, and its rows in the order
    // the window sorts them (the fields named, joined by "|").
    void gridColumnsAndOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("rows");
        // Shared by the groups and the users grids, which put these columns in the same order
        // after their own. The lists are compared whole, so the order here counts.
        const QStringList flags{"Insertgrp", "Updategrp", "Deletegrp", "Printgrp", "Admin", "PlaceOrder",
                                "CreateReport", "CaptureData", "ShutDown", "Backup", "General"};
        QTest::newRow("all orders, by order date")
            << "frmAllOrders"
            << QStringList{"OrderTrace", "SortCode", "AuthorisedBy", "OrderID", "AccountType", "CurrencyName",
                           "OrderDate", "NoOfBooks", "NoOfLeaves", "BookSize", "StartingChequeNo", "EndChequeNo",
                           "ClientName", "ClientNo"}
            << QStringList{"OrderID", "OrderDate", "SortCode"}
            << QStringList{"EB-10002-B_25|2026-03-01|10002", "EB-10001-A_50|2026-03-02|10001"};
        QTest::newRow("audit trail, as written")
            << "frmAuditReport" << QStringList{"users_log_serial", "UserName", "log_date", "log_action", "log_details"}
            << QStringList{"UserName", "log_action", "log_details"}
            << QStringList{"clerk|User Login|", "clerk|Added Order|P1", "clerk|Loging Out|"};
        QTest::newRow("pending orders, by order date")
            << "frmRptAllCachedOrders"
            << QStringList{"OrderTrace", "AuthorisedBy", "OrderID", "AccountType", "CurrencyName", "OrderDate",
                           "NoofBooks", "NoOfLeaves", "BookSize", "StartingChequeNo", "EndChequeNo", "ClientNo"}
            << QStringList{"OrderID", "OrderDate", "AccountType"}
            << QStringList{"P1|2026-04-01|Current", "P2|2026-04-02|Current", "P3|2026-04-03|Savings"};
        // Ben's currency has no row in currencies: he must still be listed, with an empty Prefix,
        // hence the bare "|" at the end of his row.
        QTest::newRow("clients with their currency's signs, by account type")
            << "frmRptClientDetails"
            << QStringList{"ClientName", "ClientNo", "DateRegistered", "AccountType", "PreferedCurrency",
                           "PreferedBookSize", "Suffix", "Prefix"}
            << QStringList{"ClientName", "AccountType", "PreferedCurrency", "Prefix"}
            << QStringList{"Ann|Current|ZMW|K", "Ben|Savings|USD|"};
        // "No" sorts before "Yes", so Viewers comes first. The other two groups tie on "Yes", and
        // their names are masked with a star.
        QTest::newRow("groups, by the general flag")
            << "frmRptGroups" << QStringList{"GroupName"} + flags << QStringList{"GroupName", "General"}
            << QStringList{"Viewers|No", "*|Yes", "*|Yes"};
        // Sorted by group name: Administrators, Clerks, Viewers. The admin user is not added by
        // this class but comes with the environment.
        QTest::newRow("users with their group's flags, by group")
            << "frmRptUsers" << QStringList{"UserName", "GroupName", "Status"} + flags
            << QStringList{"UserName", "GroupName", "General"}
            << QStringList{"admin|Administrators|Yes", "clerk|Clerks|Yes", "viewer|Viewers|No"};
    }
    void gridColumnsAndOrder()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, rows);
        QVERIFY(env->installReports());
        auto w = make(window);
        QCOMPARE(boxes->titles(), QStringList());
        const DataGrid *grid = w->grid();
        QStringList shownColumns;
        // Takes every header of the model, so a column that is missing, added or moved fails the
        // comparison, even if it is not among the fields compared below.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            shownColumns << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shownColumns, columns);
        QStringList shownRows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (const QString &f : fields)
                cells << grid->text(r, f);
            shownRows << cells.join(QLatin1Char('|'));
        }
        // "*" stands for a value that ties in the sort and so may come in any order.
        for (int r = 0; r < rows.size() && r < shownRows.size(); ++r)
            if (rows.at(r).startsWith(QLatin1Char('*')))
                shownRows[r] = QStringLiteral("*|") + shownRows.at(r).section(QLatin1Char('|'), 1);
        QCOMPARE(shownRows, rows);
    }

    void tabsSwitchBetweenViewerAndGrid()
    {
        QVERIFY(env->installReports());
        frmAllOrders w;
        QCOMPARE(w.tabs()->currentWidget(), static_cast<QWidget *>(w.viewer()));
        w.tabs()->setCurrentIndex(1);
        QCOMPARE(w.tabs()->currentWidget(), static_cast<QWidget *>(w.grid()));
        // The argument is the tab being left, not the one wanted: 1 brings the viewer to the front
        // and 0 the grid.
        w.tbTab_Click(1); // left the grid's tab
        QCOMPARE(w.tabs()->currentWidget(), static_cast<QWidget *>(w.viewer()));
        w.tbTab_Click(0); // left the report's tab
        QCOMPARE(w.tabs()->currentWidget(), static_cast<QWidget *>(w.grid()));
        w.tabs()->setCurrentIndex(0);
        QCOMPARE(w.tabs()->currentWidget(), static_cast<QWidget *>(w.viewer()));
    }

    // The chosen file's query runs where it cannot change data: the load fails
    // with the custom report's box and every row stays.
    void customReportCannotChangeData_data()
    {
        QTest::addColumn<QString>("query");
        // Two statements in one query text, the second of which would empty the table.
        QTest::newRow("second statement") << "(SELECT 1); DELETE FROM users";
        QTest::newRow("update in a versioned comment")
            << "/*!UPDATE users SET Status = 'Off' WHERE UserName <> (*/ SELECT 'nobody' /*!)*/";
        // Read by the server as CREATE TABLE stolen SELECT UserName FROM users. Creating a table
        // commits implicitly in MySQL, so a rollback afterwards would not take it away.
        QTest::newRow("table made from a select") << "/*!CREATE TABLE stolen */ SELECT UserName FROM users";
    }
    void customReportCannotChangeData()
    {
        QFETCH(QString, query);
        // Counted before the window exists, because the query runs while the window is being made.
        const int users = env->count(QStringLiteral("users"));
        boxes->fileAnswers = {writeReport(QStringLiteral("evil.rpt"), QStringLiteral("Evil"), query)};
        frmRptCustomReport w;
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Custom report error")});
        QCOMPARE(w.grid()->rowCount(), 0);
        QCOMPARE(env->count(QStringLiteral("users")), users);
        // One check for each kind of change: the row count shows a deletion, this one the update,
        // which leaves the count as it was, and the next one the new table.
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("Status = 'Off'")), 0);
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                            "DATABASE() AND table_name = 'stolen'"))
                     .toInt(),
                 0);
    }

    void customReportCancelledShowsItsBox()
    {
        frmRptCustomReport w; // no file answer: the dialog is cancelled
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Custom report error")});
        QCOMPARE(boxes->lastStyle(), 48);
        // No file was read and so there is no title; the caption falls back to the prefix with
        // branch and user.
        QCOMPARE(w.windowTitle(), QStringLiteral("CUSTOMS REPORT - ") + kCaptionTail);
    }

    // A report file that holds saved rows: the grid lists what its query reads
    // now, and the viewer shows the same once the saved rows are dropped.
    // The audit trail's grid and report read the same statement: one read feeds
    // both. A window whose grid reads other rows keeps them apart.
    void gridAndReportShareOneRead_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("shared");
        QTest::newRow("audit trail") << "frmAuditReport" << true;
        QTest::newRow("all orders") << "frmAllOrders" << false;
    }
    void gridAndReportShareOneRead()
    {
        QFETCH(QString, window);
        QFETCH(bool, shared);
        QVERIFY(env->installReports());
        auto w = make(window);
        QCOMPARE(boxes->titles(), QStringList());
        const ReportLayout *pages = w->viewer()->layout();
        QVERIFY(pages);
        const auto &gridRows = w->grid()->gridModel()->reportData();
        QVERIFY(gridRows);
        // Compares addresses, not contents: the grid and the pages share a read when both point at
        // the very same data object. Equal rows from two reads would still count as apart, which
        // is what the orders window has to show.
        QCOMPARE(gridRows.get() == &pages->data(), shared);
        // Holds for both windows: even when read separately, grid and report list the same number
        // of rows.
        QCOMPARE(w->grid()->rowCount(), pages->rowCount());
    }

    // Far more audit lines than a first page needs: the window shows its report
    // without waiting for them, and grid and pages take the rest as they come.
    void manyLinesArriveAfterTheFirstPage()
    {
        const int lines = 60000;
        // seq_1_to_60000 is a table of MariaDB's sequence engine with one row per number, so a
        // single statement writes the details P1 to P60000.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) "
                                         "SELECT 'clerk', 'Added Order', CONCAT('P', seq) FROM seq_1_to_%1")
                              .arg(lines)));
        // The three lines of init() come on top of the 60000, so the total is counted rather than
        // taken from lines.
        const int total = env->count(QStringLiteral("users_logs"));
        QVERIFY(env->installReports());
        auto w = make(QStringLiteral("frmAuditReport"));
        QCOMPARE(boxes->titles(), QStringList());
        QCOMPARE(w->tabs()->currentIndex(), 0);
        // Checked straight after the window is made, with no event loop in between: pages are
        // there and the viewer is not busy, whether or not all the lines have been read.
        QVERIFY(!w->viewer()->isBusy());
        const ReportLayout *pages = w->viewer()->layout();
        QVERIFY(pages && pages->pageCount() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(pages->isComplete(), 60000);
        // The grid hears of the last rows on its own turn of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(w->grid()->rowCount(), total, 10000);
        QCOMPARE(pages->rowCount(), total);
        QCOMPARE(w->viewer()->pageCount(), pages->pageCount());

        // The same pages as the report read whole, down to the last line's.
        ReportApplication app;
        // run() gives the whole report in one go and serves as the yardstick for the pages that
        // grew bit by bit: page count, bands of the last page and last cell are compared.
        const auto whole = app.openReport(env->programDir() + QStringLiteral("/reports/AuditReport.rpt"))->run();
        QCOMPARE(pages->pageCount(), whole->pageCount());
        const int last = pages->pageCount() - 1;
        const auto lastBands = pages->bandsOfPage(last);
        QCOMPARE(lastBands.size(), whole->bandsOfPage(last).size());
        QCOMPARE(lastBands.back().kind, ReportLayout::Band::Summary);
        // The summary is the last band of the last page. Its count shows that it was worked out
        // after the last line had come in, not from the first rows alone.
        QCOMPARE(pages->bandText(lastBands.back(), last), QStringLiteral("Audit lines: %1").arg(total));
        QCOMPARE(pages->cellText(total - 1, 0), whole->cellText(total - 1, 0));
        // The trail is listed in the order it was written, so the last row holds the last inserted
        // line, P60000.
        QCOMPARE(w->grid()->text(total - 1, QStringLiteral("log_details")), QStringLiteral("P%1").arg(lines));
    }

    void customReportDropsSavedRows()
    {
        const QString path = dir.filePath(QStringLiteral("saved.rpt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written by hand because writeReport() makes no [Data] section. The saved sort code 99999
        // belongs to no branch: a grid of saved rows would have one row, while the query finds
        // two, North and South.
        f.write("[Report]\nTitle = Saved\n[Query]\nSELECT SortCode FROM branches\n[Data]\nSortCode\n99999\n");
        // Closed before the window reads the file, so that the buffered text is on disk.
        f.close();
        boxes->fileAnswers = {path};
        frmRptCustomReport w;
        QCOMPARE(boxes->titles(), QStringList());
        QCOMPARE(w.grid()->rowCount(), 2);
        QVERIFY(!w.report()->hasSavedData());
        QCOMPARE(w.windowTitle(), QStringLiteral("Saved"));
    }
};

QTEST_MAIN(tst_reportwindows)
#include "tst_reportwindows.moc"
