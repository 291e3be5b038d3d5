// The client register, the client dialog it opens for each use, and a client's
// order series list.
#include "RecordsTestCase.h"
#include "core/GenConnectionClass.h"
#include "records/frmClientRegisterDetails.h"
#include "records/frmClientSeries.h"
#include "records/frmClientsRegister.h"
#include "reports/ReportEngine.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

// Each case drives the register window, the client dialog or the series window through the slots
// its buttons call, then checks three things: the recorded boxes, the list's rows, and the tables
// read back through env. Qt Test runs init() and cleanup() around each data row as well as each
// plain case, so no case may lean on rows or windows another one left. Windows made on the stack
// are gone before cleanup() runs; a series window opened by the register is left for endCase().
class tst_clients : public RecordsTestCase {
    Q_OBJECT

    static QStringList listed(const RecordList *list) { return itemTexts(list); }
    // One "action|details" string per audit line, ordered by serial so that the order of writing
    // can be compared. A query that fails gives the single item "<failed>", so an isEmpty() check
    // fails on it instead of passing.
    QStringList auditLines() const
    {
        return rowsOf(QStringLiteral("SELECT log_action, log_details FROM users_logs ORDER BY users_log_serial"));
    }
    // Reads one stored column of one client. Number and sort code are both needed, because client
    // 0000000101 is seeded in both branches and the number alone would match two rows.
    QString clientField(const QString &clientNo, const QString &column, const QString &sortCode = "10001") const
    {
        // The column name goes in with arg() since SQL cannot bind an identifier; the number and
        // sort code are bound, so a leading space in a number reaches the server unaltered.
        return env->scalar(QStringLiteral("SELECT %1 FROM clientdetails WHERE ClientNo = ? AND SortCode = ?").arg(column),
                           {clientNo, sortCode}).toString();
    }
    // Puts text in a dialog box by its name, where the prefix "cbo" picks the combo box and
    // anything else a line edit. Both calls replace the whole text, and setText() emits
    // textChanged only if the text differs from what is there, which matters to a case that types
    // the same value again.
    static void type(DetailsWindow &d, const char *box, const QString &text)
    {
        if (QLatin1String(box).startsWith(QLatin1String("cbo")))
            d.combo(QLatin1String(box))->setEditText(text);
        else
            d.line(QLatin1String(box))->setText(text);
    }

    // n more clients of branch 10001, named in an order other than their numbers'.
    bool addClients(int n) const
    {
        // The seq_1_to_N table is MariaDB's sequence engine, so thousands of rows take one
        // statement. Number 12 becomes client C000000012 named "Client 21", and 10 becomes
        // C000000010 named "Client 01". The names are all different, so a sort by name has one
        // possible order, and the "C" keeps the numbers clear of the seeded ones.
        return env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                        "PreferedCurrency, DateRegistered, PreferedBookSize) SELECT CONCAT('C', LPAD(seq, 9, '0')), "
                                        "CONCAT('Client ', REVERSE(seq)), '10001', 'Current', 'ZMW', '2010-01-02', "
                                        "'Small' FROM seq_1_to_%1").arg(n));
    }
    // The client numbers the window's last listing statement gives, read here.
    static QStringList statementRows(const frmClientsRegister &w)
    {
        // listSql() is called first because it fills values along with returning the SQL, and the
        // two must go to the query together. The read uses a connection object of its own and
        // applies no row limit, so the result can be longer than what the window lists. If no
        // record set comes back the list is empty, which the callers' size and row checks catch.
        QVariantList values;
        const QString sql = frmClientsRegister::listSql(w.lastCondition(), values);
        GenConnectionClass c;
        QStringList out;
        if (RecordSetPtr rs = c.GetRecordSet(sql, values))
            for (const auto &row : rs->rows())
                out << row[0].toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        openEnv(QStringLiteral("clients"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        // A new recorder for each case, made before any window, so a check that boxes is empty or
        // holds one title counts this case alone.
        beginCase();
        env->truncate({QStringLiteral("branches"), QStringLiteral("clientdetails"), QStringLiteral("users_logs"),
                       QStringLiteral("orders"), QStringLiteral("currencies"), QStringLiteral("accounttypes")});
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Arcades')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW'), ('USD')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType) VALUES ('Current'), ('Savings')")));
        // The rows are chosen for their edges: a client with no name, an apostrophe, an ampersand,
        // one alternate number among NULLs, and number 0000000101 in both branches with different
        // names. Four belong to 10001 and one to 10002; the row counts in the cases below are
        // worked out from these, so a row added here changes them.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, AlternateClientNo, ClientName, SortCode, AccountType, "
            "PreferedCurrency, DateRegistered, PreferedBookSize, LastChequeNo) VALUES "
            "('0000000101', NULL, 'Banda Farms', '10001', 'Current', 'ZMW', '2005-03-07', 'Small', '25'),"
            "('0000000102', 'ALT-9', 'Phiri & Sons', '10001', 'Savings', 'USD', '2006-04-01', 'Large', '0'),"
            "('0000000210', NULL, 'O''Hara Ltd', '10001', 'Current', 'ZMW', '2007-05-02', 'Very Small', '300'),"
            "('0000000310', NULL, NULL, '10001', 'Current', 'ZMW', '2008-01-01', 'Medium', '0'),"
            "('0000000101', NULL, 'Other Branch', '10002', 'Current', 'ZMW', '2005-03-07', 'Small', '0')")));
        frmClientsRegister::setDialogRunner({});
    }
    void cleanup()
    {
        // The runner is static and the cases give it lambdas that capture their locals by
        // reference. Those locals are gone once the case returns, so the runner has to be dropped
        // before another window can call it.
        frmClientsRegister::setDialogRunner({});
        endCase();
    }
    void cleanupTestCase() { env.reset(); }

    void registerOpensWithoutListing()
    {
        // The sort code shown at the start is the one openEnv() put in GenModule::sortCode, not
        // the first item of the box.
        frmClientsRegister w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Clients Register - Head Office-<user : clerk1>"));
        QCOMPARE(w.branchBox()->count(), 2);
        // An item holds sort code and name parted by a tab, while the box's own text is the code
        // alone. Arcades comes first though it was inserted second.
        QCOMPARE(w.branchBox()->itemText(0), QStringLiteral("10002\tArcades"));
        QCOMPARE(w.branchBox()->currentText(), QStringLiteral("10001"));
        QCOMPARE(w.sortBy()->itemText(0), QStringLiteral("ClientNo"));
        // The starting sort column is not ClientNo, so a case that relies on row positions sets
        // the sort column before it lists.
        QCOMPARE(w.sortBy()->currentIndex(), w.sortBy()->count() - 1); // the last column described
        QVERIFY(w.option(QStringLiteral("optSearchAll"))->isChecked());
        QCOMPARE(w.list()->count(), 0);
        // Choosing a branch leaves its sort code alone.
        w.branchBox()->setCurrentIndex(0);
        QCOMPARE(w.branchBox()->currentText(), QStringLiteral("10002"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void searchWithinTheBranch_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("clients");
        // Every row searches branch 10001. A listing that forgot the branch would show 0000000101
        // twice here, once for each branch that has it.
        QTest::newRow("all, empty") << "optSearchAll" << ""
                                    << QStringList{"0000000101", "0000000102", "0000000210", "0000000310"};
        // In SQL a NULL does not match LIKE, not even an empty search, so client 0000000310 drops
        // out of a search by name although a search by its number finds it.
        QTest::newRow("name, empty skips a nameless client")
            << "optSerchFromName" << "" << QStringList{"0000000101", "0000000102", "0000000210"};
        // All four numbers contain "10": 0101 and 0102 in the middle, 0210 and 0310 at the end.
        QTest::newRow("number contains 10") << "optSearchFromNo" << "10"
                                            << QStringList{"0000000101", "0000000102", "0000000210", "0000000310"};
        QTest::newRow("number contains 210") << "optSearchFromNo" << "210" << QStringList{"0000000210"};
        QTest::newRow("all, by currency") << "optSearchAll" << "USD" << QStringList{"0000000102"};
        QTest::newRow("all, by book size") << "optSearchAll" << "very" << QStringList{"0000000210"};
        QTest::newRow("name with quote") << "optSerchFromName" << "O'Hara" << QStringList{"0000000210"};
        // "r%s" needs an r with an s somewhere after it: "Farms" and "Phiri & Sons" have that,
        // "O'Hara Ltd" has no s.
        QTest::newRow("percent is a wildcard") << "optSerchFromName" << "r%s" << QStringList{"0000000101", "0000000102"};
        // "0_01" is a zero, one character of any kind, then "01". The tail 0001 inside 0000000101
        // and 0000000102 fits; 0000000210 and 0000000310 contain no "01" at all.
        QTest::newRow("underscore is a wildcard") << "optSearchFromNo" << "0_01" << QStringList{"0000000101", "0000000102"};
        // Spaces at both ends are dropped before the search, and the match ignores case: "banda"
        // finds "Banda Farms".
        QTest::newRow("trimmed") << "optSerchFromName" << "  banda  " << QStringList{"0000000101"};
    }
    void searchWithinTheBranch()
    {
        QFETCH(QString, option);
        QFETCH(QString, text);
        QFETCH(QStringList, clients);
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        w.option(option)->setChecked(true);
        w.searchBox()->setText(text);
        w.cmdListClients_Click();
        // The rows arrive after the click has returned, so the list may be compared only once
        // waitForRows() is done. The same wait follows the other listings of this window.
        w.list()->waitForRows();
        QCOMPARE(listed(w.list()), clients);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void rowsShowAsStored()
    {
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        QCOMPARE(w.list()->itemText(1, 1), QStringLiteral("ALT-9"));
        QCOMPARE(w.list()->itemText(0, 1), QString()); // NULL alternate number
        // Column 5 is the registration date, shown as year, short month name, comma, day:
        // 2005-03-07 becomes 2005-Mar,07.
        QCOMPARE(w.list()->itemText(0, 5), QStringLiteral("2005-Mar,07"));
        w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        // The server puts NULL before any text in an ascending sort, so the nameless client leads
        // the list by name.
        QCOMPARE(w.list()->itemText(0), QStringLiteral("0000000310")); // NULL name first
    }

    void incompleteBranch_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("list") << "list";
        QTest::newRow("double-click") << "dblclick";
        QTest::newRow("list series") << "series";
    }
    // A listing is made and a row selected while the branch is still complete. The refusal can
    // then come only from the branch text, not from a missing selection, and the four rows must
    // still be there afterwards.
    void incompleteBranch()
    {
        QFETCH(QString, action);
        frmClientsRegister w;
        w.cmdListClients_Click();
        w.list()->waitForRows();
        w.list()->selectRow(0);
        // One digit short of 10001, so it names no seeded branch.
        w.branchBox()->setEditText(QStringLiteral("1000"));
        bool dialogShown = false;
        frmClientsRegister::setDialogRunner([&](frmClientRegisterDetails &) { dialogShown = true; });
        if (action == QLatin1String("list"))
            w.cmdListClients_Click();
        else if (action == QLatin1String("dblclick"))
            w.lstClientsRegister_DblClick();
        else
            w.cmdListSeries_Click();
        QCOMPARE(boxes->titles(), QStringList{"Incomplete Data"});
        QCOMPARE(boxes->lastText(), QStringLiteral("You have not specified the branch to list clients in. Please choose "
                                                   "from the drop doen box."));
        QVERIFY(!dialogShown);
        // The series window must not even be created. This relies on endCase() having deleted any
        // such window left by an earlier case.
        QVERIFY(!ChildWindows::findWindow<frmClientSeries>(QStringLiteral("frmClientSeries")));
        QCOMPARE(w.list()->count(), 4);
    }

    void deleteTakesOnlyTheChosenBranchesClient()
    {
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        // Sorted by number, row 0 is 0000000101, the client that also exists in branch 10002.
        w.list()->selectRow(0);
        boxes->answers = {Platform::vbYes};
        w.tblClientRegister_ButtonClick(QStringLiteral("Delete"));
        // The confirmed delete lists the branch again, so the new rows have to be waited for
        // before they are counted.
        w.list()->waitForRows();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Delete confirmation"));
        QCOMPARE(boxes->lastText(), QStringLiteral("This action will permanently delete this client account records."
                                                   "Please confirm if you want to delete it."));
        // Two rows had this number and one is left; the next check shows that it is the one of
        // 10002.
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("ClientNo = '0000000101'")), 1);
        QCOMPARE(clientField(QStringLiteral("0000000101"), QStringLiteral("ClientName"), QStringLiteral("10002")),
                 QStringLiteral("Other Branch"));
        QCOMPARE(w.list()->count(), 3);
        // Deleting from the register writes no audit line, unlike deleting from the client dialog,
        // which writes one.
        QVERIFY(auditLines().isEmpty());
        boxes->clear();
        w.tblClientRegister_ButtonClick(QStringLiteral("Edit")); // nothing selected after the relist
        QCOMPARE(boxes->titles(), QStringList{"Toolbar activation error"});
        QCOMPARE(boxes->lastStyle(), 64);
        // Delete asks before it looks for the selected client.
        boxes->clear();
        // The answers are used up in order. No ends the first try after one box; Yes lets the
        // second go on to find that nothing is selected, which adds the error box as a third
        // title.
        boxes->answers = {Platform::vbNo, Platform::vbYes};
        w.tblClientRegister_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->titles(), QStringList{"Delete confirmation"});
        w.tblClientRegister_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->titles(), (QStringList{"Delete confirmation", "Delete confirmation", "Toolbar activation error"}));
        // Five clients were seeded over both branches and one was deleted, so neither of the later
        // tries removed anything.
        QCOMPARE(env->count(QStringLiteral("clientdetails")), 4);
    }

    void registerLoadFailureKeepsTheCaption()
    {
        // An account that may not read branches: the branch box cannot be filled.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pqt_nocl_%1").arg(QCoreApplication::applicationPid()),
                                       QStringLiteral("INSERT")));
        // The failed read reports itself first and the window's own loading box follows, yet the
        // constructor still gets as far as setting the caption. endCase() goes back to the admin
        // account, so the limited one does not reach the next case.
        frmClientsRegister w;
        QCOMPARE(boxes->titles(), (QStringList{"Error on data access", "Loading Error"}));
        QCOMPARE(boxes->lastStyle(), 64);
        QCOMPARE(w.windowTitle(), QStringLiteral("Clients Register - Head Office-<user : clerk1>"));
    }

    void updatedClientWrittenOnlyWhenStored_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QStringList>("audit");
        QTest::newRow("changed") << "Phiri & Sons Ltd" << true << QStringList{"Updated Client|0000000102"};
        // The row is matched and stored as it was: that is a stored update too.
        QTest::newRow("saved unchanged") << "Phiri & Sons" << true << QStringList{"Updated Client|0000000102"};
        QTest::newRow("closed without Update") << "Phiri & Sons" << false << QStringList{};
    }
    // The audit line comes from the register, after the dialog has closed: the dialog's own update
    // case below finds the log empty. The register therefore has to learn from the dialog that a
    // row was stored, and closing without Update must leave no line.
    void updatedClientWrittenOnlyWhenStored()
    {
        QFETCH(QString, newName);
        QFETCH(bool, update);
        QFETCH(QStringList, audit);
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        w.list()->selectRow(1);
        QString loaded;
        // The runner receives the dialog with the client already loaded and plays the user's part.
        // The old name is copied out and compared after the click, because a failed QCOMPARE
        // inside the lambda would leave only the lambda.
        frmClientsRegister::setDialogRunner([&](frmClientRegisterDetails &d) {
            loaded = d.line(QStringLiteral("txtClientName"))->text();
            d.tblDetails_ButtonClick(QStringLiteral("Edit"));
            type(d, "txtClientName", newName);
            if (update)
                d.tblDetails_ButtonClick(QStringLiteral("Update"));
            d.tblDetails_ButtonClick(QStringLiteral("Close"));
        });
        w.tblClientRegister_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(loaded, QStringLiteral("Phiri & Sons"));
        QCOMPARE(auditLines(), audit);
        QCOMPARE(clientField(QStringLiteral("0000000102"), QStringLiteral("ClientName")), newName);
        // The row keeps the old name even where the table has the new one, since an update does
        // not list the branch again.
        QCOMPARE(w.list()->itemText(1, 2), QStringLiteral("Phiri & Sons")); // not relisted
    }

    void searchKeyPutsTheHint()
    {
        // The hint is ordinary text in the search box, so it starts the filter timer as typing
        // does, and the listing that follows searches for the hint itself. Getting the focus has
        // to undo that, which shows in all four clients being listed again.
        frmClientsRegister w;
        w.tblClientRegister_ButtonClick(QStringLiteral("Search"));
        QCOMPARE(w.searchBox()->text(), QStringLiteral("Type letters or digits to search for a client"));
        QVERIFY(w.filterTimer()->isActive());
        // The timer's slot is called directly, so the case need not wait for the interval to run
        // out.
        w.tmrFilter_Timer();
        w.list()->waitForRows();
        QCOMPARE(w.list()->count(), 0); // listed, matching nothing
        QVERIFY(boxes->boxes.isEmpty());
        w.txtSearchStr_GotFocus();
        QVERIFY(w.filterTimer()->isActive());
        w.tmrFilter_Timer();
        w.list()->waitForRows();
        QCOMPARE(w.list()->count(), 4);
    }

    void dialogLoadsAClient()
    {
        frmClientRegisterDetails d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Details - Head Office-<user : clerk1>"));
        QCOMPARE(d.combo(QStringLiteral("cboPreferedCurrency"))->count(), 2);
        QCOMPARE(d.combo(QStringLiteral("cboAccountType"))->itemText(1), QStringLiteral("Savings"));
        // The book size has a starting value before any client is loaded; loading then replaces it
        // with the stored "Small".
        QCOMPARE(d.combo(QStringLiteral("cboPreferedBookSize"))->currentText(), QStringLiteral("Medium"));
        // Number and sort code together pick the client: with 10002 the same number would load
        // "Other Branch".
        d.loadClient(QStringLiteral("0000000101"), QStringLiteral("10001"));
        QCOMPARE(d.mode(), QStringLiteral("view"));
        QCOMPARE(d.line(QStringLiteral("txtAlternateClientNo"))->text(), QString());
        QCOMPARE(d.line(QStringLiteral("txtClientName"))->text(), QStringLiteral("Banda Farms"));
        QCOMPARE(d.combo(QStringLiteral("cboPreferedBookSize"))->currentText(), QStringLiteral("Small"));
        QCOMPARE(d.date(QStringLiteral("dtpDateRegistered"))->date(), QDate(2005, 3, 7));
        QCOMPARE(d.line(QStringLiteral("txtLastChequeNo"))->text(), QStringLiteral("25"));
        // Filling the number box while loading already counts as a change. The flag tells
        // something about the user only after Edit, which clears it.
        QVERIFY(d.clientNoChanged());
        QVERIFY(boxes->boxes.isEmpty());
    }

    void dialogSavesANewClient()
    {
        // The boxes differ in how their text is stored. Name and account type lose the spaces
        // around them, while client number and alternate number keep theirs, so the lookups below
        // need the leading space. The cheque number typed here is not stored: a new client starts
        // at 0.
        frmClientRegisterDetails d;
        // Shown first, so that the dialog being hidden after Save proves that Save closed it.
        d.show();
        d.addClient(QStringLiteral("10001"));
        QCOMPARE(d.line(QStringLiteral("txtSortCode"))->text(), QStringLiteral("10001"));
        QCOMPARE(d.date(QStringLiteral("dtpDateRegistered"))->date(), QDate::currentDate());
        type(d, "txtClientNo", QStringLiteral(" 0000000999"));
        type(d, "txtClientName", QStringLiteral("  Mwale Stores "));
        type(d, "cboAccountType", QStringLiteral("Savings "));
        type(d, "cboPreferedCurrency", QStringLiteral("USD"));
        type(d, "txtAlternateClientNo", QStringLiteral("A 1 "));
        type(d, "txtLastChequeNo", QStringLiteral("123"));
        d.tblDetails_ButtonClick(QStringLiteral("Save"));
        QCOMPARE(boxes->titles(), QStringList{"Saving Confirmation"});
        QCOMPARE(boxes->lastText(), QStringLiteral("Your request for adding a new client was accomplished successfully."));
        QVERIFY(!d.isVisible());
        const QString no = QStringLiteral(" 0000000999"); // as typed
        QCOMPARE(clientField(no, QStringLiteral("ClientName")), QStringLiteral("Mwale Stores"));
        QCOMPARE(clientField(no, QStringLiteral("AccountType")), QStringLiteral("Savings"));
        // The book size was not touched, so the dialog's starting value is what gets stored.
        QCOMPARE(clientField(no, QStringLiteral("PreferedBookSize")), QStringLiteral("Medium"));
        QCOMPARE(clientField(no, QStringLiteral("AlternateClientNo")), QStringLiteral("A 1 "));
        QCOMPARE(clientField(no, QStringLiteral("LastChequeNo")), QStringLiteral("0"));
        // An added client is logged by its trimmed name, a deleted or updated one by its number.
        QCOMPARE(auditLines(), QStringList{"Added Client|Mwale Stores"});
    }

    void dialogRefusedSaveIsNotReported()
    {
        frmClientRegisterDetails d;
        d.show();
        d.addClient(QStringLiteral("10001"));
        // The number is taken within branch 10001 only; the seeded rows show that two branches may
        // share one.
        type(d, "txtClientNo", QStringLiteral("0000000102")); // the branch has this client
        type(d, "txtClientName", QStringLiteral("Impostor"));
        d.tblDetails_ButtonClick(QStringLiteral("Save"));
        // The server's own message is shown, and nothing else of a successful save may happen: no
        // confirmation, no audit line, no closing. The dialog stays in add mode with the typed
        // text, so the user can correct the number and save again.
        QCOMPARE(boxes->titles(), QStringList{"Toolbar Activation Error"});
        QCOMPARE(boxes->lastStyle(), 64);
        QVERIFY2(boxes->lastText().contains(QLatin1String("Duplicate")), qPrintable(boxes->lastText()));
        QVERIFY(auditLines().isEmpty());
        QVERIFY(d.isVisible());
        QCOMPARE(d.mode(), QStringLiteral("add"));
        QCOMPARE(clientField(QStringLiteral("0000000102"), QStringLiteral("ClientName")), QStringLiteral("Phiri & Sons"));
    }

    // Whether the number box was changed after Edit decides what Update stores. Untouched, the new
    // alternate number is saved. Changed, the number is saved and the alternate stays ALT-9, even
    // where the number typed is the old one again. The last cheque number is stored either way,
    // without its spaces.
    void dialogUpdateChoosesItsStatement_data()
    {
        QTest::addColumn<QString>("newNo");   // empty: the number box is not touched after Edit
        QTest::addColumn<QString>("storedNo");
        QTest::addColumn<QString>("storedAlternate");
        QTest::newRow("alternate only") << "" << "0000000102" << "NEW-ALT";
        QTest::newRow("number and alternate") << "0000000777" << "0000000777" << "ALT-9";
        QTest::newRow("number typed back") << "0000000102" << "0000000102" << "ALT-9";
    }
    void dialogUpdateChoosesItsStatement()
    {
        QFETCH(QString, newNo);
        QFETCH(QString, storedNo);
        QFETCH(QString, storedAlternate);
        frmClientRegisterDetails d;
        d.loadClient(QStringLiteral("0000000102"), QStringLiteral("10001"));
        d.tblDetails_ButtonClick(QStringLiteral("Edit"));
        QCOMPARE(boxes->lastText(), QStringLiteral("The system is ready for editing this record."));
        QCOMPARE(boxes->lastStyle(), 0);
        QVERIFY(!d.clientNoChanged());
        if (!newNo.isEmpty()) {
            // The step through "0" is needed for "number typed back": setting 0000000102 over the
            // same text would signal no change, and the case would take the path of an untouched
            // number.
            type(d, "txtClientNo", QStringLiteral("0")); // as a user edits, character by character
            type(d, "txtClientNo", newNo);
        }
        type(d, "txtAlternateClientNo", QStringLiteral("NEW-ALT"));
        type(d, "txtLastChequeNo", QStringLiteral(" 450 "));
        d.tblDetails_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(d.mode(), QStringLiteral("view"));
        QVERIFY(d.updatedClient());
        QCOMPARE(clientField(storedNo, QStringLiteral("AlternateClientNo")), storedAlternate);
        QCOMPARE(clientField(storedNo, QStringLiteral("LastChequeNo")), QStringLiteral("450"));
        // Still four clients, so a new number renames the row and does not add a second one.
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("SortCode = '10001'")), 4);
        // The one box is the message from Edit; a successful Update says nothing.
        QCOMPARE(boxes->boxes.size(), 1);
        // The dialog leaves the audit line for an update to the register that opened it.
        QVERIFY(auditLines().isEmpty());
    }

    void dialogDeleteWritesOneLinePerDeletedRow()
    {
        frmClientRegisterDetails d;
        d.show();
        d.loadClient(QStringLiteral("0000000101"), QStringLiteral("10001"));
        // One answer for each of the three clicks: refused, confirmed, then confirmed again for a
        // row that is already gone.
        boxes->answers = {Platform::vbNo, Platform::vbYes, Platform::vbYes};
        d.tblDetails_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("ClientNo = '0000000101'")), 2);
        d.tblDetails_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("ClientNo = '0000000101'")), 1);
        // The fields keep the deleted client's text, so a further Delete still has a number to ask
        // about.
        QCOMPARE(d.line(QStringLiteral("txtClientName"))->text(), QStringLiteral("Banda Farms"));
        d.tblDetails_ButtonClick(QStringLiteral("Delete")); // asks again, deletes nothing
        QCOMPARE(boxes->boxes.size(), 3);
        QCOMPARE(boxes->lastText(), QStringLiteral("This action will cause deletion of this active client details "
                                                   "record. Please confirm if you want to delete anyway."));
        // One line from two confirmed deletes: the line depends on a row having been removed, not
        // on the answer.
        QCOMPARE(auditLines(), QStringList{"Deleted Client|0000000101"});
        QVERIFY(d.isVisible());
        QCOMPARE(d.mode(), QStringLiteral("view"));
    }

    void dialogAddThenCancelAddressesOnlyNamelessNumbers()
    {
        frmClientRegisterDetails d;
        d.addClient(QStringLiteral("10001"));
        type(d, "txtClientName", QStringLiteral("Typed"));
        // Cancel returns to view mode but leaves the typed text in the boxes. Edit and Update then
        // run with no client ever loaded, match no stored row and must not report an update.
        d.tblDetails_ButtonClick(QStringLiteral("Cancel"));
        QCOMPARE(d.mode(), QStringLiteral("view"));
        QCOMPARE(d.line(QStringLiteral("txtClientName"))->text(), QStringLiteral("Typed"));
        d.tblDetails_ButtonClick(QStringLiteral("Edit"));
        d.tblDetails_ButtonClick(QStringLiteral("Update"));
        QVERIFY(!d.updatedClient());
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("ClientName = 'Typed'")), 0);
    }

    void registerOpensTheSeriesOfTheSelectedClient()
    {
        const QDate today = QDate::currentDate();
        // A failed QVERIFY in here returns from the lambda only: the failure is recorded, but the
        // case goes on with the order missing.
        auto order = [&](const QString &id, const QString &sortCode, const QString &clientNo, int daysAgo) {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (SortCode, AuthorisedBy, OrderID, OrderDate, NoofBooks, "
                                             "NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                                             "CurrencyName) VALUES (?, 'boss', ?, ?, '20', '20', 'Very Small', "
                                             "'0000001', '0000400', 'Banda Farms', ?, 'ZMW')"),
                              {sortCode, id, today.addDays(-daysAgo).toString(Qt::ISODate), clientNo}));
        };
        // Orders of 0 and 90 days ago sit on the two ends of the window's starting range and 91
        // lies just outside it. The other two fall inside the range but differ in branch or
        // client, so each tests one condition alone.
        order(QStringLiteral("A-today"), QStringLiteral("10001"), QStringLiteral("0000000101"), 0);
        order(QStringLiteral("A-90"), QStringLiteral("10001"), QStringLiteral("0000000101"), 90);
        order(QStringLiteral("A-91"), QStringLiteral("10001"), QStringLiteral("0000000101"), 91);
        order(QStringLiteral("other-branch"), QStringLiteral("10002"), QStringLiteral("0000000101"), 1);
        order(QStringLiteral("other-client"), QStringLiteral("10001"), QStringLiteral("0000000102"), 1);

        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        w.list()->selectRow(0);
        w.cmdListSeries_Click();
        auto *s = ChildWindows::findWindow<frmClientSeries>(QStringLiteral("frmClientSeries"));
        QVERIFY(s && s->isVisible());
        QCOMPARE(s->windowTitle(), QStringLiteral("Client Series - Head Office-<user : clerk1>"));
        // The range starts 90 days back and includes both its ends, as A-90 and A-today are both
        // listed.
        QCOMPARE(s->fromDate()->date(), today.addDays(-90));
        QCOMPARE(s->toDate()->date(), today);
        QStringList ids = listed(s->list());
        // Sorted before comparing, so the case checks which orders are listed and not their
        // sequence.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QStringList{"A-90", "A-today"}));
        QCOMPARE(s->list()->itemText(0, 6), QStringLiteral("20")); // 20 books of 20 leaves
        QCOMPARE(s->list()->itemText(0, 8), QStringLiteral("boss"));

        // Both ends move by one day: A-91 comes in and A-today drops out.
        s->fromDate()->setDate(today.addDays(-91));
        s->toDate()->setDate(today.addDays(-1));
        s->cmdList_Click();
        ids = listed(s->list());
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QStringList{"A-90", "A-91"}));

        // Another client through the register: the same window, the dates kept.
        w.list()->selectRow(1);
        w.cmdListSeries_Click();
        QCOMPARE(ChildWindows::findWindow<frmClientSeries>(QStringLiteral("frmClientSeries")), s);
        QCOMPARE(s->fromDate()->date(), today.addDays(-91));
        // This order is one day old, so it lies inside the kept range, and on its last day.
        QCOMPARE(listed(s->list()), QStringList{"other-client"});

        // No client selected: nothing listed, no message.
        w.cmdListClients_Click();
        w.list()->waitForRows();
        w.cmdListSeries_Click();
        QCOMPARE(s->list()->count(), 0);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void bigListsHoldTheStatementsRows_data()
    {
        QTest::addColumn<int>("added"); // to the branch's four clients
        QTest::addColumn<bool>("overflows");
        QTest::newRow("more than one block") << 5000 << false;
        // 32763 added and 4 seeded make 32767 rows, the most the list holds without the Overflow
        // box; one more makes 32768.
        QTest::newRow("exactly the limit") << 32763 << false;
        QTest::newRow("one more") << 32764 << true;
    }
    void bigListsHoldTheStatementsRows()
    {
        QFETCH(int, added);
        QFETCH(bool, overflows);
        QVERIFY(addClients(added));
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        QStringList expected = statementRows(w);
        QCOMPARE(expected.size(), added + 4);
        // The statement itself has no limit, so in the "one more" case it gives a row that the
        // list must leave out. For the shorter lists mid() returns everything.
        expected = expected.mid(0, Records::MaxListRows);
        QCOMPARE(listed(w.list()), expected);
        // Row 2 is the first added client, since "Client" sorts between "Banda" and "O'Hara"; its
        // date shows that the other columns are filled too.
        QCOMPARE(w.list()->itemText(2, 5), QStringLiteral("2010-Jan,02")); // after the nameless and Banda
        if (overflows) {
            QCOMPARE(boxes->titles(), QStringList{"Clients Listing Error"});
            QCOMPARE(boxes->lastText(), QStringLiteral("Overflow"));
        } else {
            QVERIFY(boxes->boxes.isEmpty());
        }
    }

    // A branch with more clients than the list holds: the server sorts and sends
    // one row past the list's limit and no more. Allowed only that many rows, the
    // reader still gives the list its rows, and the window's own session reads none.
    void largeBranchReadsOneRowPastTheList()
    {
        QVERIFY(addClients(40000));
        // The row limit is shared by the whole process, and a failed check returns early, so a
        // scope guard puts it back. The old value is captured on this line and therefore has to
        // come before the new limit is set.
        const auto restore = qScopeGuard([before = ReportLimits::maxRows()] { ReportLimits::setMaxRows(before); });
        // 32767 + 1 rows: the extra one is how the reader can tell that the branch overflows. A
        // read that asked for all 40004 rows would run into this limit.
        ReportLimits::setMaxRows(quint64(Records::MaxListRows) + 1);
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        QCOMPARE(w.list()->count(), Records::MaxListRows);
        QVERIFY(!w.list()->listModel()->recordSet()); // not read again on the window's session
        QCOMPARE(boxes->titles(), QStringList{"Clients Listing Error"});
        QCOMPARE(boxes->lastText(), QStringLiteral("Overflow"));
    }

    void typingListsOnceItPauses()
    {
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        // A listing resets the model once, so the count of resets is the count of listings.
        QSignalSpy listings(w.list()->listModel(), &QAbstractItemModel::modelReset);
        // Six keys, each one a change of text, must end in a single listing after the pause.
        // Nothing may be listed yet when keyClicks() returns.
        QTest::keyClicks(w.searchBox(), QStringLiteral("nda Fa"));
        QCOMPARE(w.searchBox()->text(), QStringLiteral("nda Fa"));
        QCOMPARE(listings.count(), 0);
        QVERIFY(w.filterTimer()->isActive());
        QCOMPARE(w.filterTimer()->interval(), 300);
        QTRY_COMPARE(listings.count(), 1);
        w.list()->waitForRows();
        QCOMPARE(listed(w.list()), QStringList{"0000000101"});
        QVERIFY(!w.filterTimer()->isActive());
        // Enter lists at once, and the pending pause lists nothing more.
        QTest::keyClicks(w.searchBox(), QStringLiteral("r"));
        // The text is now "nda Far", still part of "Banda Farms". The click has to stop the timer
        // that the last key started, or the same search would be listed a third time.
        w.cmdListClients_Click();
        QVERIFY(!w.filterTimer()->isActive());
        QCOMPARE(listings.count(), 2);
        w.list()->waitForRows();
        QCOMPARE(listed(w.list()), QStringList{"0000000101"});
        QVERIFY(boxes->boxes.isEmpty());
    }

    void actionDuringFillTakesTheSelectedClient()
    {
        QVERIFY(addClients(30000));
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
        w.cmdListClients_Click();
        // Waits for the first rows only, so the selection and the Edit click happen with the rest
        // of the 30004 rows possibly still to come.
        QTRY_VERIFY(w.list()->count() > 0);
        const int row = w.list()->count() - 1;
        const QString shown = w.list()->itemText(row);
        w.list()->selectRow(row);
        QString loaded;
        frmClientsRegister::setDialogRunner(
            [&](frmClientRegisterDetails &d) { loaded = d.line(QStringLiteral("txtClientNo"))->text(); });
        w.tblClientRegister_ButtonClick(QStringLiteral("Edit"));
        QCOMPARE(loaded, shown);
        w.list()->waitForRows();
        QCOMPARE(w.list()->count(), 30004);
        // Rows added later must neither move nor drop the selection. The next check finds the same
        // client at the same place in the full result, so rows arrive in their final order.
        QCOMPARE(w.list()->selectedText(), shown);
        QCOMPARE(statementRows(w).at(row), shown);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void failedReadShowsTheListingBox()
    {
        frmClientsRegister w;
        // Renamed after the window has opened, so the listing is what fails and not the loading.
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE clientdetails TO clientdetails_away")));
        w.cmdListClients_Click();
        // The table may come back only after this wait: the window's connection tries again when
        // the reader fails, and with the table restored too early that second try would list the
        // clients.
        w.list()->waitForRows();
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE clientdetails_away TO clientdetails")));
        // The window's own connection reads again and fails as it always did.
        QCOMPARE(boxes->titles(), QStringList{"Clients Listing Error"});
        QCOMPARE(boxes->lastText(), QStringLiteral("Object variable or With block variable not set"));
        QCOMPARE(w.list()->count(), 0);
    }

    void brokenReadListsThroughTheWindowsConnection()
    {
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        // The write lock holds up the reader's SELECT, which gives the case time to find the
        // reader's connection and end it in the middle of a listing.
        QVERIFY(env->exec(QStringLiteral("LOCK TABLES clientdetails WRITE")));
        // The click returns although the read waits for the table.
        w.cmdListClients_Click();
        QVERIFY(w.list()->listModel()->listing());
        QList<qint64> readers;
        // The list is fetched again on every try until exactly one reader is waiting, and the last
        // fetch is the one used below.
        QTRY_COMPARE((readers = env->waitingReaders()).size(), 1);
        // The order matters. Unlocking first would let the read succeed and the case would test
        // nothing; without unlocking, the second read on the window's connection would wait for
        // the table as well.
        QVERIFY(env->exec(QStringLiteral("KILL CONNECTION %1").arg(readers.first())));
        QVERIFY(env->exec(QStringLiteral("UNLOCK TABLES")));
        w.list()->waitForRows();
        QCOMPARE(listed(w.list()), (QStringList{"0000000101", "0000000102", "0000000210", "0000000310"}));
        // A read that the window's connection makes good is not reported to the user.
        QVERIFY(boxes->boxes.isEmpty());
    }
};

// The class is declared in this source file, so the moc output for its Q_OBJECT has to be included
// here, after the class.
QTEST_MAIN(tst_clients)
#include "tst_clients.moc"
