// What the account-type, currency and client listings do differently from the
// branch register, and the account-type and currency windows behind them.
#include "RecordsTestCase.h"
#include "core/GenConnectionClass.h"
#include "core/helpAssistantModule.h"
#include "reports/frmReportsViewer.h"
#include "records/frmAccountTypeProperties.h"
#include "records/frmAccountTypesListing.h"
#include "records/frmClientsRegister.h"
#include "records/frmCurrencies.h"
#include "records/frmCurrenciesListing.h"
#include "records/frmcurrencyDetails.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>

using Factory = std::function<ListingWindow *()>;
// Makes Factory known to Qt's meta-type system, which addColumn<Factory> and QFETCH need to carry
// it in a QVariant. The macro has to stand at namespace scope, ahead of the class that uses the
// type.
Q_DECLARE_METATYPE(Factory)

class tst_listing_members : public RecordsTestCase {
    Q_OBJECT
    struct Printed {
        // recordReports fills Printed by position, and these two have the same type, so swapping
        // their order would still compile and mix up the report's name with its SQL.
        QString name, statement;
        // One entry for each question mark in the statement, in the order in which they are bound.
        QVariantList values;
    };
    QList<Printed> reports; // each list handed to the report viewer

    // Puts a launcher in place that only notes what it is given, so printing opens no viewer and
    // the test can run the statement itself. The lambda captures this, so cleanupTestCase has to
    // take it out again.
    void recordReports()
    {
        Reports::setReportsLauncher([this](const QString &name, const QString &statement, const QVariantList &values) {
            reports << Printed{name, statement, values};
        });
    }

    // Reads a row cell by cell as displayed text. The model's column count sets the length, so a
    // column too many or too few fails the comparison as well as a wrong value.
    static QStringList row(const ListingWindow &w, int r)
    {
        QStringList cells;
        for (int c = 0; c < w.list()->model()->columnCount(); ++c)
            cells << w.list()->itemText(r, c);
        return cells;
    }
    static QStringList headings(const ListingWindow &w)
    {
        QStringList h;
        for (int c = 0; c < w.list()->model()->columnCount(); ++c)
            h << w.list()->model()->headerData(c, Qt::Horizontal).toString();
        return h;
    }
    // Looks the window up by its object name, which lets a test see whether two actions reached
    // the same instance. Callers check the result before using it, since the window need not be
    // open.
    static frmAccountTypeProperties *properties()
    {
        return ChildWindows::findWindow<frmAccountTypeProperties>(QStringLiteral("frmAccountTypeProperties"));
    }

private slots:
    void initTestCase()
    {
        openEnv(QStringLiteral("members"));
        // Dereferences env, so openEnv has to come first.
        REQUIRE_ENV(*env);
        recordReports();
    }
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts from the same records, whatever the one before it added or deleted.
    void init()
    {
        beginCase();
        // The printing test expects exactly one recorded report per data row, so those of earlier
        // rows must go.
        reports.clear();
        env->truncate({QStringLiteral("accounttypes"), QStringLiteral("currencies"), QStringLiteral("clientdetails"),
                       QStringLiteral("branches")});
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO accounttypes (AccountTypeSerial, AccountType, AccountTypeAlias, AccountTypeIdentifier, "
            "DateCreated, IsEnabled, Description) VALUES "
            "(5, 'Current', 'CA', 11, '2005-03-07', 1, 'Cheque account'),"
            "(6, 'Savings', 'SA', 12, '2006-11-20', 0, 'Deposit account'),"
            "(7, 'O''Brien\\\\ Club', 'OB', 13, '2007-01-02', 1, 'Members')")));
        // USD has no suffix and KES no prefix, so both kinds of NULL reach the windows. USD is
        // stored first but listed second, which shows that the listing sorts by name.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO currencies (CurrencyName, Description, Suffix, Prefix, FontName, AsciiPosition, FontSize) "
            "VALUES ('USD', 'US dollar', NULL, '$', 'Arial', '36', '10'), ('KES', 'Kenya shilling', 'Ksh', NULL, "
            "'Arial', '75', '12')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')")));
        // Both clients belong to the branch stored above. The second name is stored as C:\Vault,
        // with one backslash, for the printing test that searches for it.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, AlternateClientNo, ClientName, SortCode, AccountType, "
            "PreferedCurrency, DateRegistered, PreferedBookSize, LastChequeNo) VALUES "
            "('0000000101', NULL, 'Banda', '10001', 'Current', 'USD', '2005-03-07', 'Small', '25'),"
            "('0000000102', NULL, 'C:\\\\Vault', '10001', 'Current', 'USD', '2005-03-07', 'Small', '30')")));
    }
    void cleanup() { endCase(); }
    void cleanupTestCase()
    {
        // Takes out the lambda that points at this object before the object goes away.
        Reports::setReportsLauncher({});
        env.reset();
    }

    // Each row streams its values in the order of the addColumn calls, and memberDifferences
    // fetches them by these column names, so a new column needs a change in all three places.
    void memberDifferences_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("toolbar");
        // Pixels, for a window asked to be 100 x 100; a width of 0 where the layout is wider than the rule.
        QTest::addColumn<QSize>("smallest");
        // Serial and identifier are shown with a blank in front, 5 as " 5" and 11 as " 11". The
        // date 2005-03-07 appears as 2005-Mar,07 and IsEnabled 1 as Enabled.
        QTest::newRow("account types")
            << Factory([] { return new frmAccountTypesListing; }) << "Account Types Listing" << "lstAccountTypesListing"
            << QStringList{"Serial", "Account Type", "DateCreated", "Status", "Identifier", "Alias", "Description"}
            << QStringList{" 5", "Current", "2005-Mar,07", "Enabled", " 11", "CA", "Cheque account"}
            << QStringList{"cmdPrintList", "cmdList", "cmdClose"}
            << QStringList{"Add", "Edit", "Update", "Cancel", "Delete", "Search", "Refresh"} << QSize(638, 291);
        // KES comes before USD by name. Its NULL prefix is shown as an empty cell, and its
        // position 75 gets the leading blank while the font size 12 does not.
        QTest::newRow("currencies")
            << Factory([] { return new frmCurrenciesListing; }) << "Currencies Listing" << "lstCurrencies"
            << QStringList{"Currency", "Description", "Suffix", "Prefix", "Font", "Ascii Pos", "Font Size"}
            << QStringList{"KES", "Kenya shilling", "Ksh", "", "Arial", " 75", "12"} << QStringList{"cmdClose"}
            << QStringList{"Add", "Edit", "Refresh"} << QSize(661, 390);
        QTest::newRow("clients, after a listing")
            << Factory([] {
                   auto *w = new frmClientsRegister;
                   // The row describes the window after a listing, so the factory makes one here
                   // and waits for its rows before the test reads the first of them.
                   w->cmdListClients_Click();
                   w->list()->waitForRows();
                   return w;
               })
            << "Clients Register - Head Office-<user : clerk1>" << "lstClientsRegister"
            << QStringList{"Client No", "Alternate Account", "Client Name", "Account Type", "Prefered Currency",
                           "Date Registered", "Book Size", "Last Cheque No"}
            << QStringList{"0000000101", "", "Banda", "Current", "USD", "2005-Mar,07", "Small", "25"}
            << QStringList{"cmdListClients", "cmdListSeries", "cmdPrintList", "cmdClose"}
            << QStringList{"Add", "Edit", "Update", "Cancel", "Delete", "Search", "Refresh"} << QSize(0, 340);
    }
    // One body for the three windows: it compares title, list, first row, buttons and toolbar, and
    // only then shows the window to measure it.
    void memberDifferences()
    {
        QFETCH(Factory, make);
        QFETCH(QString, caption);
        QFETCH(QString, listName);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, firstRow);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, toolbar);
        QFETCH(QSize, smallest);
        // The factory hands over a bare pointer; the unique_ptr owns it, so the window is
        // destroyed at the end of the row even when a comparison fails and returns early.
        std::unique_ptr<ListingWindow> w(make());
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->list()->objectName(), listName);
        // The class name is needed because the fetched variable headings hides the function of the
        // same name.
        QCOMPARE(tst_listing_members::headings(*w), headings);
        // Makes sure there is a first row before the next line reads it.
        QVERIFY(w->list()->count() > 0);
        QCOMPARE(row(*w, 0), firstRow);
        QStringList found;
        // The search goes through nested widgets too and the order counts, so a push button added
        // anywhere in the window has to be added to the row at its place.
        for (QPushButton *b : w->findChildren<QPushButton *>())
            found << b->objectName();
        QCOMPARE(found, buttons);
        QStringList keys;
        // Separators are actions as well and would add their own names to the list, so the
        // comparison also notices one being put in.
        for (QAction *a : w->findChild<QToolBar *>()->actions())
            keys << a->objectName();
        QCOMPARE(keys, toolbar);
        w->show();
        // Asks for less than the window allows, so the size it ends up with is its smallest: 638 x
        // 291 for the account types.
        w->resize(100, 100);
        QCOMPARE(w->height(), smallest.height());
        if (smallest.width())
            QCOMPARE(w->width(), smallest.width());
        QVERIFY(boxes->boxes.isEmpty());
    }

    void accountTypeSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("empty, by type") << "" << "AccountType" << "ASC" << QStringList{" 5", " 7", " 6"};
        // The search sees the date as 2006-11-20, the form it was stored in, and not in the form
        // with the month's name that the list displays.
        QTest::newRow("by date text") << "2006-11" << "AccountType" << "ASC" << QStringList{" 6"};
        // Matches Cheque account and Deposit account but not Members. Descending by IsEnabled puts
        // the enabled 5 before the disabled 6.
        QTest::newRow("by description") << "account" << "IsEnabled" << "DESC" << QStringList{" 5", " 6"};
        // The listing searches for the text as typed, so the leading blank finds nothing. Printing
        // differs: it trims the text first.
        QTest::newRow("blanks are kept") << " Current" << "AccountType" << "ASC" << QStringList{};
        QTest::newRow("quote") << "O'Brien" << "AccountType" << "ASC" << QStringList{" 7"};
        // CA is the alias of Current and occurs in none of its searched columns, so no row may
        // come back.
        QTest::newRow("alias is not searched") << "CA" << "AccountType" << "ASC" << QStringList{};
    }
    void accountTypeSearch()
    {
        QFETCH(QString, text);
        QFETCH(QString, sortBy);
        QFETCH(QString, method);
        QFETCH(QStringList, serials);
        frmAccountTypesListing w;
        w.sortBy()->setCurrentText(sortBy);
        w.sortMethod()->setCurrentText(method);
        // Set after the sort field and direction because typing already starts a search; the click
        // that follows lists once more with the same settings.
        w.searchBox()->setText(text);
        w.cmdList_Click();
        QStringList got;
        // itemText with a row alone gives the first column, here the serial with its leading
        // blank.
        for (int i = 0; i < w.list()->count(); ++i)
            got << w.list()->itemText(i);
        QCOMPARE(got, serials);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void accountTypeFailureBoxes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        QTest::newRow("delete, nothing selected") << "Delete" << "Action Error" << 48 << "";
        QTest::newRow("double-click, nothing selected") << "dblclick" << "Loading Error" << 48 << "";
        // The comparison is exact, so the two blanks before 91 are part of the expected text.
        QTest::newRow("search without record set")
            << "search" << "Searching Error" << 48
            << "There was a system object referencing error. If the problem persists, inform your system vendor this "
               "error number  91";
    }
    void accountTypeFailureBoxes()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(int, style);
        QFETCH(QString, text);
        if (action == QLatin1String("search")) {
            // Must come before the window is made, because the window reads the account types as
            // it opens. The account may only insert, so that read fails. The process number in its
            // name keeps test runs at the same time apart.
            QVERIFY(env->useLimitedAccount(QStringLiteral("pqt_noat_%1").arg(QCoreApplication::applicationPid()),
                                           QStringLiteral("INSERT")));
        }
        frmAccountTypesListing w;
        if (action == QLatin1String("search")) {
            // Opening already failed the same way, under its own title.
            QCOMPARE(boxes->titles(), (QStringList{"Error on data access", "Listing Error"}));
            boxes->clear();
            // One typed letter is enough to start the search; no button is clicked.
            w.searchBox()->setText(QStringLiteral("C"));
        } else if (action == QLatin1String("dblclick")) {
            w.lstAccountTypesListing_DblClick();
        } else {
            w.tblAccountTypes_ButtonClick(action);
        }
        QCOMPARE(boxes->lastTitle(), title);
        QCOMPARE(boxes->lastStyle(), style);
        QCOMPARE(boxes->lastText(), text);
        // Whichever action failed, none of the three account types may be gone.
        QCOMPARE(env->count(QStringLiteral("accounttypes")), 3);
    }

    void accountTypeDeleteBySerial()
    {
        frmAccountTypesListing w;
        w.list()->selectRow(2); // " 6", Savings
        // The answer has to be waiting before the click, since the question is asked and answered
        // inside that call.
        boxes->answers = {Platform::vbYes};
        w.tblAccountTypes_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->lastText(), QStringLiteral("This action will delete the selected account type permanently. Do "
                                                   "you want to proceed with this action?"));
        QCOMPARE(boxes->lastStyle(), 36);
        QCOMPARE(env->count(QStringLiteral("accounttypes"), QStringLiteral("AccountTypeSerial = 6")), 0);
        // The window lists again by itself after deleting: three rows before, two now.
        QCOMPARE(w.list()->count(), 2);
    }

    // Takes one properties window through load, Add, Save, Edit and Update, to show that it keeps
    // track of which row it stands for at each step.
    void accountTypeLoadAddSaveUpdate()
    {
        frmAccountTypesListing w;
        w.list()->selectRow(0);
        w.lstAccountTypesListing_DblClick(); // passes " 5": the load reads the number from it
        frmAccountTypeProperties *p = properties();
        QVERIFY(p);
        QVERIFY(p->isVisible());
        QCOMPARE(p->windowTitle(), QStringLiteral("Account Type Properties"));
        // The window keeps the serial just as the list passed it, blank included, although the
        // load reads it as a number.
        QCOMPARE(p->loadedSerial(), QStringLiteral(" 5"));
        QCOMPARE(p->line(QStringLiteral("txtAccountType"))->text(), QStringLiteral("Current"));
        QCOMPARE(p->date(QStringLiteral("dtpDateCreated"))->date(), QDate(2005, 3, 7));

        w.tblAccountTypes_ButtonClick(QStringLiteral("Add"));
        QCOMPARE(properties(), p); // one instance, reused
        QCOMPARE(p->mode(), QStringLiteral("Add"));
        QCOMPARE(p->line(QStringLiteral("txtAccountType"))->text(), QString());
        // Alias and identifier keep what the account type shown before had.
        QCOMPARE(p->line(QStringLiteral("txtAccountTypeAlias"))->text(), QStringLiteral("CA"));
        QCOMPARE(p->line(QStringLiteral("txtAccountTypeIdentifier"))->text(), QStringLiteral("11"));
        p->line(QStringLiteral("txtAccountType"))->setText(QStringLiteral("Loan"));
        // Only the leading digits count: 42b is stored as 42, as checked below.
        p->line(QStringLiteral("txtAccountTypeIdentifier"))->setText(QStringLiteral("42b"));
        p->check(QStringLiteral("chkIsEnabled"))->setChecked(false);
        p->tblAccountTypeProperties_ButtonClick(QStringLiteral("Save"));
        QVERIFY(boxes->boxes.isEmpty());
        const int serial = env->scalar(QStringLiteral("SELECT AccountTypeSerial FROM accounttypes WHERE AccountType = "
                                                      "'Loan'")).toInt();
        // No serial was typed; the new row's must lie above 7, the highest that init stored.
        QVERIFY(serial > 7);
        QCOMPARE(env->scalar(QStringLiteral("SELECT AccountTypeIdentifier FROM accounttypes WHERE AccountTypeSerial = ?"),
                             {serial}).toInt(), 42);
        QCOMPARE(env->scalar(QStringLiteral("SELECT IsEnabled FROM accounttypes WHERE AccountTypeSerial = ?"), {serial})
                     .toInt(), 0);
        // Update after Save changes the new row, not the one loaded before.
        p->tblAccountTypeProperties_ButtonClick(QStringLiteral("Edit"));
        p->line(QStringLiteral("txtDescription"))->setText(QStringLiteral("Loan account"));
        p->tblAccountTypeProperties_ButtonClick(QStringLiteral("Update"));
        // Exactly one row has the new description, and the next check shows that it is not row 5,
        // the one loaded at the start.
        QCOMPARE(env->count(QStringLiteral("accounttypes"), QStringLiteral("Description = 'Loan account'")), 1);
        QCOMPARE(env->scalar(QStringLiteral("SELECT Description FROM accounttypes WHERE AccountTypeSerial = 5")).toString(),
                 QStringLiteral("Cheque account"));
        QCOMPARE(p->mode(), QStringLiteral("View"));
    }

    // No account type has the serial 99, so the load finds no row and must answer with a box
    // instead of showing a record.
    void accountTypeLoadWithoutSingleRow()
    {
        frmAccountTypeProperties p;
        p.loadAccountType(QStringLiteral(" 99"));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Loading Error"));
        QCOMPARE(boxes->lastStyle(), 48);
        QCOMPARE(boxes->lastText(), QStringLiteral("You request resulted to an erroneous response."));
        QCOMPARE(p.mode(), QString());
    }

    void printedListsBindTheSearchText_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows"); // the first column of the printed rows, sorted
        QTest::newRow("account types") << "accounts" << "Account Types" << " O'Brien\\ "
                                       << QStringList{"O'Brien\\ Club"};
        // An empty search with the filter off prints all three, the disabled Savings among them.
        // The order here does not matter, as the test sorts both lists.
        QTest::newRow("account types, all") << "accounts" << "Account Types" << ""
                                            << QStringList{"Savings", "Current", "O'Brien\\ Club"};
        QTest::newRow("clients") << "clients" << "ClietsRegisterdetails" << "Banda" << QStringList{"0000000101"};
        // No client name has this text, so the result must be empty, yet still a result: an
        // unbound quote would break the statement instead.
        QTest::newRow("clients, quote") << "clients" << "ClietsRegisterdetails" << "B'" << QStringList{};
        // The typed text is C:\V. The backslash is also the escape character of LIKE in MySQL, so
        // the pattern has to escape it to find C:\Vault.
        QTest::newRow("clients, backslash") << "clients" << "ClietsRegisterdetails" << "C:\\V"
                                            << QStringList{"0000000102"};
    }
    // Prints from the window, takes the recorded statement and values, and runs them on a fresh
    // connection. By then the window is gone, so the two must be complete in themselves.
    void printedListsBindTheSearchText()
    {
        QFETCH(QString, window);
        QFETCH(QString, report);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        if (window == QLatin1String("accounts")) {
            frmAccountTypesListing w;
            w.filterBox()->setChecked(false);
            w.searchBox()->setText(search);
            w.cmdPrintList_Click();
        } else {
            frmClientsRegister w;
            // No listing is made first: printing builds its statement from the search box, not
            // from rows already in the list.
            w.searchBox()->setText(search);
            w.cmdPrintList_Click();
        }
        QCOMPARE(reports.size(), 1);
        const Printed &p = reports.first();
        QCOMPARE(p.name, report);
        // The typed text travels as a bound value, never inside the statement.
        if (!search.trimmed().isEmpty()) {
            // An empty search is left out of this check because every string contains the empty
            // one, and it would fail each time.
            QVERIFY2(!p.statement.contains(search.trimmed()), qPrintable(p.statement));
            QVERIFY(p.values.contains(Records::likePattern(search.trimmed())));
        }
        // Each question mark must have its value. The count takes in the whole statement, so a
        // question mark inside a quoted text would upset it.
        QCOMPARE(p.statement.count(QLatin1Char('?')), p.values.size());
        // Run as the report engine runs it: on a connection from the settings.
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(p.statement, p.values);
        // A null record set means that the statement failed, which is different from one without
        // rows.
        QVERIFY2(rs, qPrintable(c.lastError().text()));
        QStringList got;
        for (; !rs->eof(); rs->moveNext())
            got << rs->field(0).toString();
        got.sort();
        rows.sort();
        QCOMPARE(got, rows);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void printWithoutReportFileShowsBox()
    {
        // The test's program folder holds no report files.
        Reports::setReportsLauncher({});
        frmClientsRegister w;
        w.cmdPrintList_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Loading Error"));
        QCOMPARE(boxes->lastStyle(), 64);
        // Only initTestCase installs the recorder, not init, so it is put back here for the tests
        // that follow.
        recordReports();
    }

    void currencyDetailsUpdateInsertsThenUpdates()
    {
        frmCurrenciesListing w;
        w.tblAccountTypes_ButtonClick(QStringLiteral("Add"));
        auto *d = ChildWindows::findWindow<frmcurrencyDetails>(QStringLiteral("frmcurrencyDetails"));
        QVERIFY(d && d->isVisible());
        // Nothing is loaded yet, which is what makes the first Update insert a row. From then on
        // the window stands for that row and Update changes it.
        QVERIFY(!d->currencyLoaded());
        d->line(QStringLiteral("txtName"))->setText(QStringLiteral("ZMW"));
        d->line(QStringLiteral("txtPrefix"))->setText(QStringLiteral("K"));
        d->tblCurrency_ButtonClick(QStringLiteral("Update"));
        d->line(QStringLiteral("txtDescription"))->setText(QStringLiteral("Kwacha"));
        d->tblCurrency_ButtonClick(QStringLiteral("Update"));
        // Two rows here would mean that the second Update had inserted again.
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName = 'ZMW'")), 1);
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("Description = 'Kwacha' AND Prefix = 'K'")), 1);
        // Renamed through Update, then updated again under the new name.
        d->line(QStringLiteral("txtName"))->setText(QStringLiteral("ZMK"));
        // The row has to be found under its old name ZMW while the new one is written. The window
        // must then remember ZMK, or the Update after this would miss the row.
        d->tblCurrency_ButtonClick(QStringLiteral("Update"));
        d->line(QStringLiteral("txtFontName"))->setText(QStringLiteral("Symbol"));
        d->tblCurrency_ButtonClick(QStringLiteral("Update"));
        // The two currencies from init and the renamed one; a rename that inserted would give
        // four.
        QCOMPARE(env->count(QStringLiteral("currencies")), 3);
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName = 'ZMK' AND FontName = 'Symbol'")), 1);
        QVERIFY(boxes->boxes.isEmpty());
        // The listing changes only when it relists.
        QCOMPARE(w.list()->count(), 2);
        w.tblAccountTypes_ButtonClick(QStringLiteral("Refresh"));
        QCOMPARE(w.list()->count(), 3);
    }

    void currencyEditLoadsAndDeleteCloses()
    {
        frmCurrenciesListing w;
        w.lstCurrencies_DblClick(); // nothing selected: nothing happens
        QVERIFY(!ChildWindows::findWindow<frmcurrencyDetails>(QStringLiteral("frmcurrencyDetails")));
        w.list()->selectRow(1); // USD
        w.tblAccountTypes_ButtonClick(QStringLiteral("Edit"));
        auto *d = ChildWindows::findWindow<frmcurrencyDetails>(QStringLiteral("frmcurrencyDetails"));
        QVERIFY(d);
        QCOMPARE(d->line(QStringLiteral("txtSuffix"))->text(), QString());
        QCOMPARE(d->line(QStringLiteral("txtPrefix"))->text(), QStringLiteral("$"));
        // In this window txtAppearance holds the stored font size, 10 for USD. In frmCurrencies
        // the box of the same name shows a character.
        QCOMPARE(d->line(QStringLiteral("txtAppearance"))->text(), QStringLiteral("10"));
        QCOMPARE(d->loadedCurrencyName(), QStringLiteral("USD"));
        d->tblCurrency_ButtonClick(QStringLiteral("Delete")); // no question asked
        QCOMPARE(boxes->lastText(), QStringLiteral("Selected currency has been deleted. Please refresh the currencies list."));
        QCOMPARE(boxes->lastStyle(), 0);
        QCOMPARE(env->count(QStringLiteral("currencies")), 1);
        QVERIFY(!d->isVisible());
    }

    void currencyDeleteOfNewWindowTouchesOnlyNamelessRows()
    {
        // Gives the delete a row it may take: three rows before, two after, with USD and KES
        // untouched.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('')")));
        frmcurrencyDetails d;
        d.show();
        d.tblCurrency_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(env->count(QStringLiteral("currencies")), 2);
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName = ''")), 0);
        QVERIFY(!d.isVisible());
    }

    void olderCurrencyEditor()
    {
        QStringList help;
        // The observer refers to the local list help, so it is taken out at the end of the test
        // before that list goes away.
        helpAssistantModule::setObserver([&](const QString &t, const QString &, const QString &s) { help << t + '/' + s; });
        frmCurrencies w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Surported Currencies"));
        // Lists the enabled toolbar buttons in toolbar order, so that a whole state can be
        // compared at once.
        auto enabled = [&] {
            QStringList on;
            for (QAction *a : w.findChild<QToolBar *>(QStringLiteral("tblCurrency"))->actions())
                if (a->isEnabled())
                    on << a->objectName();
            return on;
        };
        QCOMPARE(enabled(), (QStringList{"Add", "Edit", "Update", "Search", "Refresh"}));
        QCOMPARE(w.grid()->model()->rowCount(), 2);
        QCOMPARE(w.box(QStringLiteral("txtName"))->text(), QStringLiteral("KES"));

        w.tblCurrency_ButtonClick(QStringLiteral("Add"));
        // Add turns on Cancel and Deletecurrency and turns off Edit and Search.
        QCOMPARE(enabled(), (QStringList{"Add", "Update", "Cancel", "Deletecurrency", "Refresh"}));
        w.box(QStringLiteral("txtName"))->setText(QStringLiteral("gbp"));
        QFocusEvent out(QEvent::FocusOut);
        // Sent straight to the box, as the window is never shown and gets no real focus. Leaving
        // the box is what turns gbp into GBP.
        QApplication::sendEvent(w.box(QStringLiteral("txtName")), &out);
        QCOMPARE(w.box(QStringLiteral("txtName"))->text(), QStringLiteral("GBP"));
        w.box(QStringLiteral("txtAsciiPosition"))->setText(QStringLiteral("163"));
        w.box(QStringLiteral("txtFontName"))->setText(QStringLiteral("Arial"));
        // 163 is hexadecimal A3, the pound sign, so the box shows the character at the typed
        // position.
        QCOMPARE(w.box(QStringLiteral("txtAppearance"))->text(), QString(QChar(0xA3)));
        w.tblCurrency_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Changes successfully made"));
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName = 'GBP' AND AsciiPosition = '163'")), 1);

        // A refused write is not announced as made.
        boxes->clear();
        w.tblCurrency_ButtonClick(QStringLiteral("Add"));
        w.box(QStringLiteral("txtName"))->setText(QStringLiteral("USD"));
        w.tblCurrency_ButtonClick(QStringLiteral("Update"));
        // Just the one box with the database's complaint; a second one would be the success
        // message after a write that did not happen.
        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY2(boxes->lastText().contains(QLatin1String("Duplicate")), qPrintable(boxes->lastText()));
        QCOMPARE(env->count(QStringLiteral("currencies")), 3);

        boxes->clear();
        // 300 is refused where 163 was accepted. The two edits raise one box between them, which
        // is the one that mid(1) skips further down.
        w.box(QStringLiteral("txtAsciiPosition"))->setText(QStringLiteral("300"));
        w.box(QStringLiteral("txtFontName"))->setText(QStringLiteral("Courier"));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Invalid ASCII value"));

        boxes->answers = {Platform::vbNo};
        w.tblCurrency_ButtonClick(QStringLiteral("Deletecurrency"));
        QCOMPARE(boxes->titles().mid(1), (QStringList{"Deletion confirmation", "Deletion cancelled"}));
        QCOMPARE(env->count(QStringLiteral("currencies")), 3);
        boxes->answers = {Platform::vbYes};
        // Sorted by name, GBP now stands before KES and USD, so it is the row the editor deletes.
        w.tblCurrency_ButtonClick(QStringLiteral("Deletecurrency")); // the first row, GBP
        QCOMPARE(env->count(QStringLiteral("currencies"), QStringLiteral("CurrencyName = 'GBP'")), 0);

        w.tblCurrency_ButtonClick(QStringLiteral("Add"));
        w.tblCurrency_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(boxes->lastText(), QStringLiteral("This action is not allowed because you cannot update a blank record. "
                                                   "Please enter all details before you click update button."));
        QCOMPARE(env->count(QStringLiteral("currencies")), 2);

        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(w.box(QStringLiteral("txtSuffix")), &in);
        // The list holds this entry alone, so none of the earlier steps, the focus-out event
        // included, asked for help.
        QCOMPARE(help, QStringList{"Currency suffix/normal"});
        helpAssistantModule::setObserver({});
    }
};

// Supplies main with the QApplication that the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_listing_members)
#include "tst_listing_members.moc"
