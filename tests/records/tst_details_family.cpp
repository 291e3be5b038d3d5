// The details window family: the mode word and the toolbar it enables on each
// member, and the branch member's bound row.
#include "RecordsTestCase.h"
#include "records/frmAccountTypeProperties.h"
#include "records/frmBranchRegisterDetails.h"
#include "records/frmClientRegisterDetails.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

// Checks three members of a window family against the same toolbar rules, then follows the branch
// member through its writes to the branches table. Tests put text into the boxes, press toolbar
// keys by name, and compare the window's mode, the stored row and the message boxes that were
// recorded. Data tests come as a pair, a _data slot giving rows and a slot of the same name that
// runs once for each of them. The database environment is opened once and shared, so init() puts
// the same rows back before every run. Scripted answers have to be set before the key that raises
// the question.
class tst_details_family : public RecordsTestCase {
    Q_OBJECT

    static QStringList enabledKeys(const DetailsWindow &w)
    {
        // The result keeps the order of this key list, so the expected lists in
        // modesEnableTheToolbar_data must name their keys in the same order. For example, view
        // mode gives Edit, Delete, Print, Preview, Close. The pointer from toolbarButton is used
        // unchecked, so a member needs a button for all eight keys.
        QStringList on;
        for (const char *k : {"Edit", "Update", "Save", "Cancel", "Delete", "Print", "Preview", "Close"})
            if (w.toolbarButton(QLatin1String(k))->isEnabled())
                on << QLatin1String(k);
        return on;
    }
    // Reads one column of a branch straight from the database, past the window. The column name is
    // pasted into the SQL because a placeholder can stand for a value but not for a name; the sort
    // code is bound. A NULL comes back as an empty string, so tests that must tell NULL from ''
    // count rows with a condition instead.
    QString branchField(const QString &sortCode, const QString &column) const
    {
        return env->scalar(QStringLiteral("SELECT %1 FROM branches WHERE SortCode = ?").arg(column), {sortCode}).toString();
    }
    static void type(DetailsWindow &w, const char *box, const QString &text)
    {
        // setText emits textChanged but not textEdited, and it clears the line edit's modified
        // flag. Typing made this way can therefore be noticed by a window through the text itself,
        // not through those two.
        w.line(QLatin1String(box))->setText(text);
    }

private slots:
    void initTestCase()
    {
        openEnv(QStringLiteral("details"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        // Qt calls init() before each data row as well as before each plain test, so a row that
        // stores or deletes a branch leaves nothing behind for the next one.
        beginCase();
        env->truncate({QStringLiteral("branches"), QStringLiteral("accounttypes"), QStringLiteral("clientdetails")});
        // Two branches are the base for the later counts: 3 after one is added, 1 after one is
        // deleted. Address, ContactName, Province and Country are left out so that they stay NULL,
        // which the tests of untouched columns rely on.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName, BranchCode, Town) VALUES "
                                         "('10001', 'Cairo Road', '001', 'Lusaka'), ('10002', 'Kitwe', '002', 'Kitwe')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountTypeSerial, AccountType, IsEnabled) VALUES "
                                         "(5, 'Current', 1)")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) "
                                         "VALUES ('0000000001', 'Banda', '10001', '7')")));
    }
    void cleanup() { endCase(); }
    void cleanupTestCase() { env.reset(); }

    // Mode words are compared with regard to case: the account member says "View", "Add" and
    // "Edit", while the branch and client members use lower case. The three key lists are shared,
    // since the same mode must enable the same buttons on all three members.
    void modesEnableTheToolbar_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("blank");     // opened for a new record rather than loaded
        QTest::addColumn<QStringList>("keys"); // toolbar keys pressed afterwards
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("enabled");
        const QStringList view = {"Edit", "Delete", "Print", "Preview", "Close"};
        const QStringList add = {"Save", "Cancel", "Close"};
        const QStringList edit = {"Update", "Cancel", "Close"};
        QTest::newRow("branch loaded") << "branch" << false << QStringList{} << "view" << view;
        QTest::newRow("branch new") << "branch" << true << QStringList{} << "add" << add;
        QTest::newRow("branch edit") << "branch" << false << QStringList{"Edit"} << "edit" << edit;
        QTest::newRow("branch update") << "branch" << false << QStringList{"Edit", "Update"} << "view" << view;
        QTest::newRow("branch saved") << "branch" << true << QStringList{"Save"} << "view" << view;
        QTest::newRow("account loaded") << "account" << false << QStringList{} << "View" << view;
        QTest::newRow("account new") << "account" << true << QStringList{} << "Add" << add;
        QTest::newRow("account edit") << "account" << false << QStringList{"Edit"} << "Edit" << edit;
        QTest::newRow("account saved") << "account" << true << QStringList{"Save"} << "View" << view;
        QTest::newRow("client loaded") << "client" << false << QStringList{} << "view" << view;
        QTest::newRow("client new") << "client" << true << QStringList{} << "add" << add;
        QTest::newRow("client edit") << "client" << false << QStringList{"Edit"} << "edit" << edit;
        QTest::newRow("client cancel") << "client" << false << QStringList{"Edit", "Cancel"} << "view" << view;
        QTest::newRow("client new cancelled") << "client" << true << QStringList{"Cancel"} << "view" << view;
        QTest::newRow("client print") << "client" << false << QStringList{"Print"} << "view" << view;
    }
    // Builds the member named by the row, opens it blank or loaded, presses the row's keys in
    // order and then compares mode and toolbar. Any member name other than "branch" or "account"
    // takes the client path.
    void modesEnableTheToolbar()
    {
        QFETCH(QString, member);
        QFETCH(bool, blank);
        QFETCH(QStringList, keys);
        QFETCH(QString, mode);
        QFETCH(QStringList, enabled);
        DetailsWindow *w = nullptr;
        if (member == QLatin1String("branch")) {
            auto *b = new frmBranchRegisterDetails;
            b->loadBranch(blank ? QStringLiteral("new") : QStringLiteral("10001"));
            // Gives the blank record a sort code that no seeded branch has, so that the row
            // pressing Save does not collide with '10001' or '10002'.
            if (blank)
                type(*b, "txtSortCode", QStringLiteral("10009"));
            w = b;
        } else if (member == QLatin1String("account")) {
            auto *a = new frmAccountTypeProperties;
            // The key is passed with a leading space, while the seeded serial is the number 5.
            blank ? a->addNewAccountType() : a->loadAccountType(QStringLiteral(" 5"));
            w = a;
        } else {
            auto *c = new frmClientRegisterDetails;
            blank ? c->addClient(QStringLiteral("10001")) : c->loadClient(QStringLiteral("0000000001"),
                                                                         QStringLiteral("10001"));
            w = c;
        }
        // Frees the window even when a QCOMPARE below fails, because a failing check returns from
        // the test function at once. None of the rows presses Close, so the window is still there
        // to be asked for its mode.
        std::unique_ptr<DetailsWindow> owner(w);
        for (const QString &k : keys)
            w->toolbarButtonClick(k);
        QCOMPARE(w->mode(), mode);
        QCOMPARE(enabledKeys(*w), enabled);
        for (const auto &b : boxes->boxes)
            QVERIFY2(!b.title.contains(QLatin1String("Error")), qPrintable(b.text));
    }

    // Uses one window for three loads in a row, to show that caption, mode and boxes follow the
    // latest load and keep nothing of the one before.
    void branchCaptionFollowsEachLoad()
    {
        auto *w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("new"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Branch Details - new"));
        QVERIFY(w->isVisible());
        w->toolbarButtonClick(QStringLiteral("Cancel"));
        w->loadBranch(QStringLiteral("10002"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Branch Details - 10002"));
        QCOMPARE(w->mode(), QStringLiteral("view"));
        QCOMPARE(w->line(QStringLiteral("txtBranchName"))->text(), QStringLiteral("Kitwe"));
        w->loadBranch(QStringLiteral("99999")); // none: the boxes stay empty
        // The load before this one put "Kitwe" in the box, so an empty text shows that a load
        // which finds no row still clears what was there.
        QCOMPARE(w->line(QStringLiteral("txtBranchName"))->text(), QString());
    }

    // Makes the same change twice and leaves by different doors: the cmdClose_Click handler must
    // keep the stored 'Lusaka', the toolbar's Close must store 'Chilenje'. Each half needs its own
    // window, as the first one has been closed.
    void branchTypingIsWrittenByToolbarCloseOnly()
    {
        QPointer<frmBranchRegisterDetails> w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("10001"));
        type(*w, "txtTown", QStringLiteral("Chilenje"));
        w->cmdClose_Click(); // writes nothing itself
        QCOMPARE(branchField(QStringLiteral("10001"), QStringLiteral("Town")), QStringLiteral("Lusaka"));

        w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("10001"));
        type(*w, "txtTown", QStringLiteral("Chilenje")); // in view mode: the boxes are never locked
        w->toolbarButtonClick(QStringLiteral("Close"));
        QCOMPARE(branchField(QStringLiteral("10001"), QStringLiteral("Town")), QStringLiteral("Chilenje"));
        QCOMPARE(branchField(QStringLiteral("10001"), QStringLiteral("BranchName")), QStringLiteral("Cairo Road"));
        // A deferred delete normally waits for the event loop, which does not run between these
        // statements. Delivering the pending deletions by hand lets the QPointer turn null before
        // the next check; without it the window could still exist there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w); // closing unloads it
        QVERIFY(boxes->boxes.isEmpty());
    }

    // An empty box over a NULL column is no typing: writing '' there would put the
    // branch into the register's name and location searches, which skip NULLs.
    void branchWritesOnlyTyping_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("box");   // empty: nothing typed
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("where"); // what the row must then hold
        // Columns that no row types into, apart from the combo row, which changes Province and so
        // spells out its own conditions.
        const QString untouched = QStringLiteral("ContactName IS NULL AND Province IS NULL AND Country IS NULL");
        QTest::newRow("Update, nothing typed") << "Update" << "" << ""
                                               << "Address IS NULL AND Town = 'Kitwe' AND " + untouched;
        QTest::newRow("toolbar Close, nothing typed") << "Close" << "" << ""
                                                      << "Address IS NULL AND Town = 'Kitwe' AND " + untouched;
        QTest::newRow("one box typed") << "Update" << "txtAddress" << "Plot 5, Freedom Way"
                                       << "Address = 'Plot 5, Freedom Way' AND Town = 'Kitwe' AND " + untouched;
        // The counterpart of the rows with nothing typed: Town held 'Kitwe', so emptying its box
        // is a change and must be stored as ''. Address, whose box was empty over a NULL from the
        // start, must remain NULL.
        QTest::newRow("a value cleared") << "Close" << "txtTown" << ""
                                         << "Address IS NULL AND Town = '' AND " + untouched;
        QTest::newRow("a combo typed") << "Update" << "cboProvince" << "Copperbelt"
                                       << "Address IS NULL AND Province = 'Copperbelt' AND ContactName IS NULL "
                                          "AND Country IS NULL";
    }
    // Loads '10002', enters edit mode, changes at most one box and leaves through the row's key.
    // The prefix of the box name decides whether it is reached as a combo or as a line edit.
    void branchWritesOnlyTyping()
    {
        QFETCH(QString, key);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, where);
        auto *w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("10002"));
        w->toolbarButtonClick(QStringLiteral("Edit"));
        if (box.startsWith(QLatin1String("cbo")))
            w->combo(box)->setEditText(typed);
        else if (!box.isEmpty())
            w->line(box)->setText(typed);
        w->toolbarButtonClick(key);
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->lastText()));
        // Counting with the whole condition tests all named columns at once and keeps NULL apart
        // from '', which branchField cannot do. The count is 1 when the row matches and 0 when any
        // part differs.
        QCOMPARE(env->count(QStringLiteral("branches"), QStringLiteral("SortCode = '10002' AND ") + where), 1);
        QCOMPARE(branchField(QStringLiteral("10002"), QStringLiteral("BranchName")), QStringLiteral("Kitwe"));
        // Update leaves the window open, so it is closed here; the rows that pressed Close have
        // already done so.
        if (key == QLatin1String("Update"))
            w->toolbarButtonClick(QStringLiteral("Close"));
    }

    // Closing a new record with nothing typed still adds a row, taking the count from 2 to 3. The
    // condition demands empty strings, because a comparison of NULL with '' is not true in SQL and
    // such a row would not be counted.
    void branchBlankRowStoredByClose()
    {
        auto *w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("new"));
        w->toolbarButtonClick(QStringLiteral("Close"));
        QCOMPARE(env->count(QStringLiteral("branches")), 3);
        QCOMPARE(env->count(QStringLiteral("branches"), QStringLiteral("SortCode = '' AND BranchName = '' AND BranchCode = ''")), 1);
    }

    void branchSaveThenUpdateChangesTheNewRow()
    {
        auto *w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("new"));
        type(*w, "txtSortCode", QStringLiteral("10003"));
        type(*w, "txtBranchName", QStringLiteral("Ndola"));
        w->toolbarButtonClick(QStringLiteral("Save"));
        QCOMPARE(boxes->titles(), QStringList{"Saving Confirmation"});
        QCOMPARE(boxes->lastText(), QStringLiteral("Your request for adding a new branch was accomplished successfully."));
        QCOMPARE(branchField(QStringLiteral("10003"), QStringLiteral("BranchName")), QStringLiteral("Ndola"));
        // Save has put the window back in view mode, where Update is disabled, so editing has to
        // be entered again before the second change.
        w->toolbarButtonClick(QStringLiteral("Edit"));
        type(*w, "txtBranchName", QStringLiteral("Ndola Central"));
        w->toolbarButtonClick(QStringLiteral("Update"));
        QCOMPARE(branchField(QStringLiteral("10003"), QStringLiteral("BranchName")), QStringLiteral("Ndola Central"));
        // The two seeded branches plus the saved one make 3. A fourth row would mean that Update
        // had added a branch instead of changing the one just saved.
        QCOMPARE(env->count(QStringLiteral("branches")), 3);
    }

    void branchRefusedSaveIsNotConfirmed()
    {
        auto *w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("new"));
        type(*w, "txtSortCode", QStringLiteral("10002")); // taken
        type(*w, "txtBranchName", QStringLiteral("Copy"));
        w->toolbarButtonClick(QStringLiteral("Save"));
        // A single title shows that the error box came up and no saving confirmation followed it.
        QCOMPARE(boxes->titles(), QStringList{"Loading error"});
        QCOMPARE(boxes->lastStyle(), 64);
        QVERIFY2(boxes->lastText().contains(QLatin1String("Duplicate")), qPrintable(boxes->lastText()));
        // The window stays in add mode after the refusal, so Save and Cancel remain available for
        // the record being entered.
        QCOMPARE(w->mode(), QStringLiteral("add"));
        QCOMPARE(branchField(QStringLiteral("10002"), QStringLiteral("BranchName")), QStringLiteral("Kitwe"));
    }

    void branchDeleteThenCloseWritesNothingBack_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << int(Platform::vbYes) << 1;
        // Two branches are seeded, so a Yes leaves 1 and a No leaves 2.
        QTest::newRow("no") << int(Platform::vbNo) << 2;
    }
    void branchDeleteThenCloseWritesNothingBack()
    {
        QFETCH(int, answer);
        QFETCH(int, left);
        auto *w = new frmBranchRegisterDetails;
        w->loadBranch(QStringLiteral("10002"));
        boxes->answers = {answer};
        w->toolbarButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->boxes.first().style, 36);
        QCOMPARE(boxes->boxes.first().text,
                 QStringLiteral("Are you sure you want to delete this branch? Click Yes to delete or No to escape."));
        QCOMPARE(env->count(QStringLiteral("branches")), left);
        QCOMPARE(w->mode(), QStringLiteral("view"));
        QVERIFY(w->isVisible());
        // A Yes is followed by a second box reporting the deletion. After a No the question is the
        // sole box, so there is nothing more to compare.
        if (answer == Platform::vbYes) {
            QCOMPARE(boxes->lastStyle(), 0);
            QCOMPARE(boxes->lastTitle(), Platform::appTitle());
            QCOMPARE(boxes->lastText(), QStringLiteral("The active branch was deleted successfully."));
        }
        // The deleted branch must not come back through Close, nor Close fail.
        boxes->clear();
        // Typing gives Close something to write. After a Yes there is no row left to take it, so
        // no Town reads 'Changed'; after a No the branch still exists and one does.
        type(*w, "txtTown", QStringLiteral("Changed"));
        w->toolbarButtonClick(QStringLiteral("Close"));
        QVERIFY(boxes->boxes.isEmpty());
        QVERIFY(!w->isVisible());
        QCOMPARE(env->count(QStringLiteral("branches")), left);
        QCOMPARE(env->count(QStringLiteral("branches"), QStringLiteral("Town = 'Changed'")), answer == Platform::vbYes ? 0 : 1);
    }
};

QTEST_MAIN(tst_details_family)
#include "tst_details_family.moc"
