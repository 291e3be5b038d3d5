// The shared report viewer window and the viewer control: load_Reports, the
// report files shipped in reports/ over their callers' statements, printing,
// export, and finding one's way through the pages.
#include "PdfText.h"
#include "ReportFiles.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "frame/frmMain.h"
#include "dispatch/ReceiveOrders.h"
#include "orders/frmAuthorizeOrder.h"
#include "records/frmAccountTypesListing.h"
#include "records/frmClientsRegister.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"
#include "reports/frmReportsViewer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

// QFETCH and addColumn carry a ReportQuery through QVariant, which needs the type declared to Qt's
// meta-type system. The macro specialises a Qt template, so it has to stand at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(ReportQuery)

namespace {

// The macro must expand to a string literal, as it is joined to the next one at compile time.
// initTestCase copies the reports from here, while shippedReportsFitTheirRows opens them here
// directly.
const QString kShipped = QStringLiteral(PELQUIN_SOURCE_DIR "/reports");

} // namespace

// The tests share one database, filled once by initTestCase, and one temporary folder; windows and
// recorded boxes are renewed around each test. QtTest runs the private slots in the order they are
// declared, so a setting or file that one test leaves behind is seen by the tests after it. Some
// tests go through the shared window by way of load(), others drive a ReportViewer of their own on
// a report opened by path.
class tst_reportsviewer : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Replaced before each test, so the box counts compared in a test start from zero.
    std::unique_ptr<Platform::RecordingDialogService> boxes;
    // Kept for the whole run and not emptied between tests. A test that checks whether a file
    // exists has to remove an older one of that name first.
    QTemporaryDir dir;

    // Each report over the statement its caller builds, so that a caller and its
    // report file cannot drift apart unnoticed.
    static ReportQuery statement(const char *report)
    {
        const QString name = QString::fromLatin1(report);
        if (name == QLatin1String("Account Types"))
            return frmAccountTypesListing::printStatement(QString());
        if (name == QLatin1String("ClietsRegisterdetails"))
            return frmClientsRegister::printStatement(
                {QStringLiteral("optSearchAll"), QStringLiteral("10001"), QString(), QStringLiteral("ClientName")});
        // The filter asks for all orders with no search text. The order expected from it is the
        // seeded one whose AuthorisedBy is NULL.
        if (name == QLatin1String("AuthorisationReports"))
            return frmAuthorizeOrder::printStatement(QStringLiteral("All"), QString(), QStringLiteral("OrderID"));
        if (name == QLatin1String("SentOrdersReport")) {
            ReceiveOrders::Filter all;
            all.kind = ReceiveOrders::FilterKind::All;
            all.sortCode = QStringLiteral("10001");
            return ReceiveOrders::printStatement(all);
        }
        // No branch is passed here. The expected order belongs to branch 10002, so the sortCode
        // setting made at the end of initTestCase has to be in place first; QtTest calls the _data
        // function after that.
        if (name == QLatin1String("SendAnOrder"))
            return frmMain::pendingOrdersStatement();
        // Aborts the run instead of returning an empty query. An empty query means "use the file's
        // own query" in the data table, so a misspelt report name would otherwise test the wrong
        // statement without a word.
        qFatal("no caller statement for %s", report);
    }

    // Hands over the SQL text and its values separately, as the callers do, so that typed values
    // reach the report as bound parameters.
    static void load(frmReportsViewer *w, const QString &report, const ReportQuery &q)
    {
        w->load_Reports(report, q.sql, q.values);
    }

    // Goes through all top-level widgets, hidden ones included, so a second viewer window is found
    // even if it was never shown. The list is a snapshot, which lets cleanup delete the windows
    // while walking it.
    static QList<frmReportsViewer *> openViewers()
    {
        QList<frmReportsViewer *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<frmReportsViewer *>(w))
                out << v;
        return out;
    }

    // 90 numbered rows in sets of 10: a few pages with groups to navigate.
    QString longReport()
    {
        // The report carries its own rows under [Data], the first line there naming the fields and
        // tabs parting the values, so it needs no statement and no database.
        QByteArray text = "[Report]\nTitle = Numbers\n[Column]\nField = N\nHeading = Number\n[Column]\nField = S\n"
                          "Heading = Set\n[Group]\nField = S\nHeader = Set {S}\n[Data]\nN\tS\n";
        // Integer division makes the sets: row 0 is n0 in s0, row 60 is n60 and the first of s6,
        // row 75 is n75 in s7. findGroupsAndZoomKeepTheirPage counts on these positions.
        for (int i = 0; i < 90; ++i)
            text += "n" + QByteArray::number(i) + "\ts" + QByteArray::number(i / 10) + '\n';
        // The same file name is used on each call, so a later test writes numbers.rpt over again.
        return writeReportFile(dir, QStringLiteral("numbers.rpt"), text);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("reportsviewer"));
        REQUIRE_ENV(*env);
        // load_Reports is given a bare report name, not a path, so the tests that use the shared
        // window need the shipped files under the program folder.
        QDir().mkpath(env->programDir() + QStringLiteral("/reports"));
        // QFile::copy does not overwrite: it returns false when the target exists, so the check
        // below also fails if the environment's folder was not fresh.
        for (const QFileInfo &f : QDir(kShipped).entryInfoList({QStringLiteral("*.rpt")}, QDir::Files))
            QVERIFY(QFile::copy(f.filePath(), env->programDir() + QStringLiteral("/reports/") + f.fileName()));

        // Two branches, so that a statement limited to one of them gives a different result from
        // one that is not.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'North'), "
                                         "('10002', 'South')")));
        // The description "Closed for use" marks the Dormant row. It has to appear in the full
        // list and be absent when the list is searched for another name.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO accounttypes (AccountType, AccountTypeAlias, AccountTypeIdentifier, IsEnabled, DateCreated, "
            "Description) VALUES ('Current', 'CA', 1, 1, '2026-01-05', 'Current account'), "
            "('Dormant', 'DO', 2, 0, '2026-01-06', 'Closed for use')")));
        // A name typed with an apostrophe and a backslash, found by searching for it.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType, AccountTypeAlias, "
                                         "AccountTypeIdentifier, IsEnabled, DateCreated, Description) VALUES "
                                         "(?, 'OB', 3, 1, '2026-01-07', 'Members club')"),
                          {QStringLiteral("O'Brien\\")}));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName, Prefix, Suffix) VALUES ('ZMW', 'K', '')")));
        // One client in each branch: the register statement for 10001 must give one row, where an
        // unfiltered query would give two.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, DateRegistered, "
            "PreferedBookSize, LastChequeNo) VALUES "
            "('0000123456', 'Mwansa Trading', '10001', 'Current', 'ZMW', '2026-02-01', 'Medium', '150'), "
            "('0000123457', 'Banda Farms', '10002', 'Current', 'ZMW', '2026-02-03', 'Small', '0')")));
        // The two pending orders differ in branch and in AuthorisedBy. The first, not yet
        // authorised, is what the authorisation list must show; the second, in 10002, is what the
        // print preview must show.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
            "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
            "(NULL, '10001', NULL, 'EB-10001-0000123456-001_200', 'Current', 'ZMW', '2026-03-01', '1', '50', 'Medium', "
            "'000151', '000200', 'Mwansa Trading', '0000123456'), "
            "(NULL, '10002', 'officer', 'EB-10002-0000123457-001_25', 'Current', 'ZMW', '2026-03-02', '1', '25', 'Small', "
            "'000001', '000025', 'Banda Farms', '0000123457')")));
        // The numbers fit together: 3 books of 50 leaves use cheques 1 to 150, which is the
        // client's LastChequeNo, and the pending order for the same client goes on from 151 to
        // 200.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
            "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
            "('1', '10001', 'officer', 'EB-10001-0000123456-000_150', 'Current', 'ZMW', '2026-02-10', '3', '50', "
            "'Medium', '0000001', '0000150', 'Mwansa Trading', '0000123456')")));
        // Refers to the order above by its OrderID. With IsReceived at 0 it still counts as
        // awaiting receipt, which the SentOrdersReport row depends on.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, IsReceived) VALUES "
                                         "('EB-10001-0000123456-000_150', '2026-02-10', 0)")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES "
                                         "('admin', 'User Login', '')")));
        // The window captions compared below end in the name signed in here.
        TestEnv::signIn(QStringLiteral("admin"));
        // The print preview lists the working branch's pending orders only.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10002"));
    }
    // QtTest calls this before each test and, for a test with a data table, before each row of it.
    void init() { boxes = std::make_unique<Platform::RecordingDialogService>(); }
    void cleanup()
    {
        // Deleted at once and not by deleteLater, so the next test starts without a viewer window
        // and its first call of frmReportsViewer::shared() has to yield a usable new one.
        qDeleteAll(openViewers());
        // The runner set by the printing test captures that test's local variables by reference.
        // If a check fails there and the test returns early, the runner would outlive them, so it
        // is dropped here whatever the outcome.
        ReportViewer::setPrintDialogRunner({});
        boxes.reset();
    }
    void cleanupTestCase() { env.reset(); }

    // A row with a statement tests the pair of caller and report file; a row with an empty
    // ReportQuery tests the file's own query. The column "shows" holds a text that must turn up in
    // the exported PDF, mostly a value seeded by initTestCase.
    void shippedReportsFitTheirRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ReportQuery>("statement"); // empty: the file's own query
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shows");

        QTest::newRow("account types list") << "Account Types" << statement("Account Types") << "Account Types"
                                            << "Closed for use";
        QTest::newRow("client register") << "ClietsRegisterdetails" << statement("ClietsRegisterdetails")
                                         << "Clients Register" << "Mwansa Trading";
        QTest::newRow("authorisation") << "AuthorisationReports" << statement("AuthorisationReports")
                                       << "Orders Awaiting Authorisation" << "EB-10001-0000123456-001_200";
        QTest::newRow("receipt") << "SentOrdersReport" << statement("SentOrdersReport") << "Sent Orders Awaiting Receipt"
                                 << "EB-10001-0000123456-000_150";
        QTest::newRow("print preview") << "SendAnOrder" << statement("SendAnOrder") << "Current Orders"
                                       << "EB-10002-0000123457-001_25";
        QTest::newRow("all orders") << "all_orders" << ReportQuery() << "All Orders" << "EB-10001-0000123456-000_150";
        QTest::newRow("audit") << "AuditReport" << ReportQuery() << "Audit Trail" << "User Login";
        QTest::newRow("account types") << "AccountTypes" << ReportQuery() << "Account Types Report" << "Dormant";
        QTest::newRow("pending orders") << "CachedOrders" << ReportQuery() << "Pending Orders"
                                        << "Awaiting authorisation";
        QTest::newRow("client details") << "ClientDetails" << ReportQuery() << "Client Details" << "Banda Farms";
        // "Administrators" is not among the rows initTestCase inserts, so this row and the next
        // depend on the groups the test environment starts with or on the report itself.
        QTest::newRow("groups") << "Groups" << ReportQuery() << "User Groups and their Privileges" << "Administrators";
        QTest::newRow("users") << "Users" << ReportQuery() << "Users and their Privileges" << "Group: Administrators";
    }
    // Takes each report the whole way: open the file, put the caller's statement in place of the
    // file's query if there is one, run it, export it, and read the text back out of the PDF.
    void shippedReportsFitTheirRows()
    {
        QFETCH(QString, file);
        QFETCH(ReportQuery, statement);
        QFETCH(QString, title);
        QFETCH(QString, shows);
        ReportApplication app;
        auto report = app.openReport(kShipped + QLatin1Char('/') + file + QStringLiteral(".rpt"));
        QCOMPARE(report->title(), title);
        // Windows that fill a grid from the file's own query run it themselves.
        QVERIFY(isReportQuery(report->queryText()));
        // Has to come after the check above, which is meant for the query in the file and would
        // otherwise look at the caller's statement.
        if (!statement.sql.isEmpty())
            report->setQueryText(statement.sql, statement.values);
        ReportViewer viewer;
        viewer.setReportSource(report);
        // viewReport raises VbError when the statement and the report do not fit. Catching it here
        // puts the error's own description in the test log, and QFAIL then leaves the test.
        try {
            viewer.viewReport();
        } catch (const VbError &e) {
            QFAIL(qPrintable(e.description));
        }
        QVERIFY(viewer.layout()->rowCount() > 0);
        const QString pdf = dir.filePath(file + QStringLiteral(".pdf"));
        QVERIFY(viewer.exportPdf(pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(title), qPrintable(text));
        QVERIFY2(text.contains(shows), qPrintable(text));
        // Columns wide enough for their values and headings: nothing is cut short.
        QVERIFY2(!text.contains(QChar(0x2026)), qPrintable(text));
        // exportPdf works without telling the user anything, unlike exportReport, which ends in a
        // box.
        QVERIFY(boxes->boxes.isEmpty());
    }

    void loadTwiceKeepsOneWindowNamingTheLastReport()
    {
        load(frmReportsViewer::shared(), QStringLiteral("Account Types"), statement("Account Types"));
        // value(0) gives a null pointer for an empty list, where at(0) would assert; the next line
        // tests for it.
        frmReportsViewer *first = openViewers().value(0);
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Report viewer - Account Types<user : admin>"));

        load(frmReportsViewer::shared(), QStringLiteral("ClietsRegisterdetails"), statement("ClietsRegisterdetails"));
        // Compares pointers, so it asks for two things at once: no second window was opened, and
        // the one left is the same object as before.
        QCOMPARE(openViewers(), QList<frmReportsViewer *>({first}));
        QCOMPARE(first->windowTitle(), QStringLiteral("Report viewer - ClietsRegisterdetails<user : admin>"));
        QCOMPARE(first->viewer()->layout()->definition().title, QStringLiteral("Clients Register"));
        QCOMPARE(first->viewer()->layout()->rowCount(), 1); // branch 10001 only: the statement, not the file's query
    }

    void typedValueStaysBoundThroughRefreshAndPdf()
    {
        const QString typed = QStringLiteral("O'Brien\\");
        const ReportQuery q = frmAccountTypesListing::printStatement(typed);
        // Looks for the middle of the name, without its apostrophe and backslash, so that a value
        // put into the SQL in some escaped form would be caught too.
        QVERIFY2(!q.sql.contains(QLatin1String("Brien")), qPrintable(q.sql));
        frmReportsViewer *w = frmReportsViewer::shared();
        load(w, QStringLiteral("Account Types"), q);
        ReportViewer *v = w->viewer();
        // Asks the viewer for its layout on each call and keeps no pointer to it, since a refresh
        // may put another layout in its place.
        auto shownTypes = [v] {
            QStringList out;
            const ReportData &d = v->layout()->data();
            for (const auto &row : d.rows)
                out << row[d.fieldIndex(QStringLiteral("AccountType"))].toString();
            return out;
        };
        QCOMPARE(shownTypes(), QStringList{typed});
        // Running the report again must use the bound value again; if the value were lost, the
        // list would be empty or show the other account types.
        v->refreshReport();
        QCOMPARE(shownTypes(), QStringList{typed});
        const QString pdf = dir.filePath(QStringLiteral("typed.pdf"));
        QVERIFY(v->exportPdf(pdf));
        const QString text = pdfText(pdf);
        // "Members club" is the description stored with the typed name and "Closed for use"
        // belongs to Dormant, so the two checks together show that the export holds the filtered
        // rows.
        QVERIFY2(text.contains(typed) && text.contains(QLatin1String("Members club")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("Closed for use")), qPrintable(text));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void missingReportLeavesEmptyViewerAndCallersBox()
    {
        // A good report is loaded first. Without it, the empty viewer checked at the end could
        // simply be a window that had never shown anything.
        frmReportsViewer *w = frmReportsViewer::shared();
        load(w, QStringLiteral("Account Types"), statement("Account Types"));
        QVERIFY(w->viewer()->pageCount() > 0);
        try { // as a caller's error trap does
            load(frmReportsViewer::shared(), QStringLiteral("No Such List"), statement("Account Types"));
            QFAIL("a missing report file must raise");
        } catch (const VbError &e) {
            // The box comes from this call, made by the caller. The count of one below shows that
            // load_Reports adds none of its own before raising.
            ErrorBoxes::trapped(e, QStringLiteral("Printing List Error"));
        }
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Printing List Error"));
        QVERIFY(boxes->lastText().contains(QStringLiteral("No Such List.rpt")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->viewer()->pageCount(), 0);
        // layout() is null after a failed load, so code that uses it has to test it first. The
        // window itself stays open and is captioned with the report that was asked for.
        QVERIFY(!w->viewer()->layout());
        QCOMPARE(w->windowTitle(), QStringLiteral("Report viewer - No Such List<user : admin>"));
    }

    // The report file exists here, but the statement returns AccountType alone while the report
    // also needs AccountTypeSerial. The error must name the missing field, leave no pages, and
    // show no box, as that is left to the caller.
    void statementTheReportCannotRunIsTheCallersError()
    {
        frmReportsViewer *w = frmReportsViewer::shared();
        try {
            w->load_Reports(QStringLiteral("Account Types"), QStringLiteral("SELECT AccountType FROM accounttypes"),
                            {});
            QFAIL("a statement without the report's fields must raise");
        } catch (const VbError &e) {
            QCOMPARE(e.number, ReportErrors::UnknownField);
            QVERIFY(e.description.contains(QLatin1String("AccountTypeSerial")));
        }
        QCOMPARE(w->viewer()->pageCount(), 0);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void sortCodeIsReadAgain()
    {
        // The spaces are deliberate: the value must arrive trimmed as "10002". The setting is not
        // put back and holds for the tests that follow.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("  10002 "));
        // A different value in memory, so that the comparison can succeed only if loading a report
        // replaces it from the setting.
        GenModule::sortCode = QStringLiteral("10001");
        load(frmReportsViewer::shared(), QStringLiteral("Account Types"), statement("Account Types"));
        QCOMPARE(GenModule::sortCode, QStringLiteral("10002"));
    }

    void displayOptionsAndResizeRule()
    {
        frmReportsViewer *w = frmReportsViewer::shared();
        load(w, QStringLiteral("Account Types"), statement("Account Types"));
        ReportViewer *v = w->viewer();
        QVERIFY(!v->displayOption(ReportViewer::GroupTree));
        QVERIFY(!v->displayOption(ReportViewer::SearchBox));
        QVERIFY(!v->displayOption(ReportViewer::RefreshButton));
        QVERIFY(!v->displayOption(ReportViewer::StatusBar));
        QVERIFY(v->displayOption(ReportViewer::ExportButton));
        // isVisibleTo asks whether the tree would show if the viewer did, so the answer does not
        // depend on whether the window is on screen.
        QVERIFY(!v->findChild<QTreeWidget *>(QStringLiteral("trvGroups"))->isVisibleTo(v));

        // In twips (15 a pixel) of the whole window: left 100, top 100, width W - 300, height H - 800.
        w->resize(600, 400);
        // Lets the resize events be delivered before the geometry is read.
        QApplication::processEvents();
        const QSize outer = w->frameGeometry().size();
        // Whole-number division throughout, rounding down. With a window of 600 by 400 pixels
        // including its frame, this gives left and top 6, width (9000 - 300) / 15 = 580 and height
        // (6000 - 800) / 15 = 346.
        const QRect fitted(100 / 15, 100 / 15, (outer.width() * 15 - 300) / 15, (outer.height() * 15 - 800) / 15);
        QCOMPARE(v->geometry(), fitted);
        // Off after loading, as checked above, and on once the window has been resized.
        QVERIFY(v->displayOption(ReportViewer::StatusBar));

        w->resize(40, 400); // under 800 twips wide: the viewer keeps its place and size
        QApplication::processEvents();
        // Makes sure the window really became that narrow, as a platform may hold it at a minimum
        // width. The limit lies between 53 pixels (795 twips) and 54 (810).
        QVERIFY(w->frameGeometry().width() * 15 < 800);
        QCOMPARE(v->geometry(), fitted);
    }

    void printedPagesAreTheExportedPages()
    {
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(longReport()));
        viewer.viewReport();
        // Pages 2 and 3 are printed and compared below, so the report must have at least three.
        QVERIFY(viewer.pageCount() >= 3);

        const QString exported = dir.filePath(QStringLiteral("exported.pdf"));
        QVERIFY(viewer.exportPdf(exported));
        const QStringList exportedPages = pdfText(exported).split(QLatin1Char('\f'));

        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        int offeredPages = 0;
        // Takes the place of the print dialog: it receives the printer and the number of pages on
        // offer, sets up the printer as a user would, and returns true for OK.
        ReportViewer::setPrintDialogRunner([&](QPrinter &printer, int pages, QWidget *) {
            offeredPages = pages;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            printer.setPrintRange(QPrinter::PageRange);
            // Printer pages count from 1 and the split lists from 0, so page 2 here is
            // exportedPages[1] and becomes printedPages[0].
            printer.setFromTo(2, 3);
            return true;
        });
        viewer.printReport();
        QCOMPARE(offeredPages, viewer.pageCount());
        const QStringList printedPages = pdfText(printed).split(QLatin1Char('\f'));
        QCOMPARE(printedPages.size(), 3); // two pages and what follows the last form feed
        QCOMPARE(printedPages[0].simplified(), exportedPages[1].simplified());
        QCOMPARE(printedPages[1].simplified(), exportedPages[2].simplified());
        // The page keeps its number and total from the whole report, though it is the first one
        // printed.
        QVERIFY(printedPages[0].contains(QStringLiteral("Page 2 of %1").arg(viewer.pageCount())));
        // Printed to a file: the user is told which, and only the user may read it.
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Print")});
        QCOMPARE(boxes->lastText(), QStringLiteral("The report was printed to the file %1.").arg(printed));
        // Qt may report the current user's rights next to the owner's, so the User flags are
        // masked out. What is left must be read and write for the owner, and any bit for group or
        // others fails the comparison.
        QCOMPARE(QFile::permissions(printed) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // A cancelled dialog prints nothing.
        QFile::remove(printed);
        // Returning false stands for Cancel. The earlier file was removed just above, so finding
        // one afterwards would mean that something was printed.
        ReportViewer::setPrintDialogRunner([](QPrinter &, int, QWidget *) { return false; });
        viewer.printReport();
        QVERIFY(!QFile::exists(printed));
    }

    void exportAsksForFileAndReportsFailure()
    {
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(longReport()));
        viewer.viewReport();

        // One answer is used up by each export. The first lies in a folder that does not exist and
        // must fail; the second has no extension, and the file is expected as chosen.pdf.
        boxes->fileAnswers = {dir.filePath(QStringLiteral("no/such/folder/x.pdf")), dir.filePath(QStringLiteral("chosen"))};
        viewer.exportReport();
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastStyle(), int(Platform::vbExclamation));
        QVERIFY(boxes->lastText().contains(QLatin1String("x.pdf")));

        viewer.exportReport();
        QCOMPARE(boxes->boxes.size(), 2);
        const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Export Completed. 90 rows were saved as %1.").arg(chosen));
        QVERIFY(pdfText(chosen).contains(QLatin1String("Numbers")));
        QCOMPARE(QFile::permissions(chosen) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A long export shows rows done of the rows read while it writes, stops at
    // Cancel or Escape leaving no file, and ends with one box.
    void exportShowsProgressAndStops_data()
    {
        QTest::addColumn<QString>("stop"); // how the user stops it; empty: not at all
        QTest::newRow("written whole") << QString();
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    void exportShowsProgressAndStops()
    {
        QFETCH(QString, stop);
        // Enough rows that the export gives the event loop a turn before it is done, which the
        // timer below relies on.
        const int rows = 5000;
        QByteArray text = "[Report]\nTitle = Many\n[Column]\nField = N\nHeading = Number\n[Data]\nN\n";
        for (int i = 0; i < rows; ++i)
            text += "line " + QByteArray::number(i) + '\n';
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(writeReportFile(dir, QStringLiteral("many.rpt"), text)));
        viewer.viewReport();
        const QString path = dir.filePath(QStringLiteral("many-%1.pdf").arg(stop));
        QFile::remove(path);
        boxes->fileAnswers = {path};

        // Seen at the export's first turn of the event loop.
        QString label;
        int maximum = -1, value = -1;
        bool seen = false;
        // Must be set up before exportReport, which returns only when the export is over. The
        // timer fires when the export first lets events through, while the progress dialog is up.
        QTimer::singleShot(0, &viewer, [&] {
            auto *dialog = viewer.findChild<QProgressDialog *>(QStringLiteral("dlgExportProgress"));
            // Leaves seen at false, so a missing dialog is reported by the check after the export
            // and is not a crash in here.
            if (!dialog)
                return;
            seen = true;
            // Copied out now, because the dialog may be gone by the time exportReport returns.
            label = dialog->labelText();
            maximum = dialog->maximum();
            value = dialog->value();
            // Takes the first push button found in the dialog, so this holds as long as that is
            // Cancel.
            if (stop == QLatin1String("cancel"))
                dialog->findChild<QPushButton *>()->click();
            else if (stop == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        viewer.exportReport();
        QVERIFY(seen);
        QCOMPARE(maximum, rows);
        // Below the total, so the dialog was seen with work still to do.
        QVERIFY(value >= 0 && value < rows);
        // The count is written in the user's locale, for instance 5,000 in US English, so the
        // expected text is built the same way.
        QVERIFY2(label.endsWith(QStringLiteral(" of %1 rows.").arg(QLocale().toString(rows))), qPrintable(label));
        QCOMPARE(boxes->boxes.size(), 1);
        // Stopping is the user's own choice and gets the information style, as success does; the
        // failed export in the test above gets an exclamation.
        QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
        if (stop.isEmpty()) {
            QCOMPARE(boxes->lastText(),
                     QStringLiteral("Export Completed. %1 rows were saved as %2.").arg(QLocale().toString(rows), path));
            QVERIFY(pdfText(path).contains(QStringLiteral("line %1").arg(rows - 1)));
        } else {
            QCOMPARE(boxes->lastText(), QStringLiteral("The export was stopped. Nothing was written to %1.").arg(path));
            QVERIFY(!QFile::exists(path));
        }
        QVERIFY(viewer.layout()); // the report still shows
    }

    // Without a documents folder the export offers one, made for it, and never
    // the working folder that holds the settings.
    void exportOffersTheDocumentsFolder()
    {
        // Neither "home" nor "Documents" exists yet, so the folder found at the end must have been
        // made by the export.
        const QString documents = dir.filePath(QStringLiteral("home/Documents"));
        Platform::setDocumentsFolderOverride(documents);
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(longReport()));
        viewer.viewReport();
        viewer.exportReport(); // cancelled
        // Taken back before the checks, since a failing check returns at once and would leave the
        // override in force for later tests.
        Platform::setDocumentsFolderOverride(QString());
        QCOMPARE(boxes->fileDirs.size(), 1);
        // The dialog is offered a folder with a proposed file name; absolutePath drops the name
        // and leaves the folder to compare.
        QCOMPARE(QFileInfo(boxes->fileDirs.at(0)).absolutePath(), documents);
        QVERIFY(QFileInfo(documents).isDir());
        QVERIFY(boxes->boxes.isEmpty());
    }

    void findGroupsAndZoomKeepTheirPage()
    {
        ReportApplication app;
        ReportViewer viewer;
        viewer.resize(700, 500);
        viewer.setReportSource(app.openReport(longReport()));
        viewer.viewReport();
        viewer.show();
        const ReportLayout *l = viewer.layout();
        QCOMPARE(viewer.currentPage(), 0);

        auto *find = viewer.findChild<QLineEdit *>(QStringLiteral("txtSearch"));
        // The rows are written with a small n, so finding this one shows that the search ignores
        // case.
        find->setText(QStringLiteral("N75"));
        viewer.findNext();
        QCOMPARE(viewer.currentPage(), l->pageOfRow(75));
        // Guards the comparison above, which would prove nothing if row 75 were on the page the
        // viewer started from.
        QVERIFY(viewer.currentPage() > 0);

        find->setText(QStringLiteral("n999"));
        viewer.findNext();
        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY(boxes->lastText().contains(QLatin1String("n999")));

        auto *tree = viewer.findChild<QTreeWidget *>(QStringLiteral("trvGroups"));
        // 90 rows in sets of 10 make 9 groups.
        QCOMPARE(tree->topLevelItemCount(), 9);
        // Back to the start, so that the click below has to move the viewer itself. Emitting the
        // signal stands in for a mouse click on the tree.
        viewer.firstPage();
        emit tree->itemClicked(tree->topLevelItem(6), 0);
        QCOMPARE(tree->topLevelItem(6)->text(0), QStringLiteral("Set s6"));
        // Group 6 is the seventh and begins at row 60, after six sets of 10.
        QCOMPARE(viewer.currentPage(), l->pageOfRow(60));

        const int page = viewer.currentPage();
        // Zooming changes the size of the pages on screen and with it the scroll positions; the
        // viewer has to stay on the page it showed before.
        viewer.zoom(94);
        QCOMPARE(viewer.currentPage(), page);
        viewer.zoom(50);
        QCOMPARE(viewer.currentPage(), page);
    }
};

// Creates the QApplication that the widgets need before any test runs. The .moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_reportsviewer)
#include "tst_reportsviewer.moc"
