// The listing window family, exercised once on the branch register: search
// options and texts, sorting, the toolbar, "Delete Unused", the row limit and
// the minimum size.
#include "RecordsTestCase.h"
#include "records/frmBranchRegisterDetails.h"
#include "records/frmBranchesRegister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

// Drives one listing window over a small branches table and compares the sort codes it lists, the
// rows left in the database and the message boxes it raised. The window fills its list while being
// constructed, so rows, account rights and row counts must be prepared before it is created. Later
// changes reach the list through typing, an option, the list command or a toolbar key, and several
// tests alter the table behind the window to tell a fresh list from a stale one. Table contents
// are restored before every data row.
class tst_listing_family : public RecordsTestCase {
    Q_OBJECT

    static QStringList listed(const ListingWindow &w) { return itemTexts(w.list()); }
    // Each row serves particular searches: 10003 has no name, 10001, 10003 and 10004 alone have an
    // address, 10005 and 10006 differ by one backslash, and 10007 and 10008 suit the wildcard
    // rows. Changing a value here can change the expected lists of several tests.
    void fillBranches()
    {
        env->truncate({QStringLiteral("branches")});
        // Backslashes are halved twice, by C++ and by the SQL string literal. The eight written
        // before "vault" become four in the statement and two in the stored address; the four in
        // 'A\\\\B' end as one. The doubled quote in O''Hara is stored as a single quote.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO branches (SortCode, BranchName, BranchCode, District, ContactName, Address, Province) VALUES "
            "('10001', 'Cairo Road', '001', 'Lusaka', 'Ann Phiri', 'Plot 5 Church Rd', 'Central'),"
            "('10002', 'Kitwe Main', '002', 'Copperbelt', NULL, NULL, 'Copperbelt'),"
            "('10003', NULL, '003', 'Ndola', NULL, 'Box 7 Ndola', 'Copperbelt'),"
            "('10004', 'O''Hara Street', '004', 'Lusaka', NULL, 'C:\\\\\\\\vault', 'Lusaka'),"
            "('10005', 'A\\\\B Centre', '005', 'Kabwe', NULL, NULL, 'Central'),"
            "('10006', 'AB Centre', '006', 'Kabwe', NULL, NULL, 'Central'),"
            "('10007', '50% Plaza', '007', 'Chipata', NULL, NULL, 'Eastern'),"
            "('10008', 'Plot 500', '008', 'Chipata', NULL, NULL, 'Eastern')")));
    }

private slots:
    void initTestCase()
    {
        openEnv(QStringLiteral("listing"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        beginCase();
        fillBranches();
    }
    void cleanup() { endCase(); }
    void cleanupTestCase() { env.reset(); }

    void opensListedWithCaption()
    {
        frmBranchesRegister w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Branches Register - Head Office-<user : clerk1>"));
        QCOMPARE(w.sortBy()->currentText(), QStringLiteral("SortCode"));
        QCOMPARE(w.sortMethod()->currentText(), QStringLiteral("ASC"));
        QVERIFY(w.filterBox()->isChecked());
        QVERIFY(w.option(QStringLiteral("optAll"))->isChecked());
        // No list command has been given and the window has not been shown, so these eight rows
        // come from the constructor.
        QCOMPARE(listed(w).size(), 8);
        // Columns in design order; ClearingCode is read but not shown.
        QCOMPARE(w.list()->itemText(0, 1), QStringLiteral("Cairo Road"));
        // Only the District of 10001 is 'Lusaka'; its Province is 'Central' and its Town is not
        // set. The text therefore identifies the column and not just some place name.
        QCOMPARE(w.list()->itemText(0, 7), QStringLiteral("Lusaka"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void searchOptionsAndTexts_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // All branches but 10003, whose name is NULL. A LIKE on NULL is never true, so a search by
        // name passes over it even when the search text is empty.
        const QStringList named = {"10001", "10002", "10004", "10005", "10006", "10007", "10008"};
        QTest::newRow("all, empty") << "optAll" << "" << QStringList{"10001", "10002", "10003", "10004", "10005",
                                                                      "10006", "10007", "10008"};
        QTest::newRow("name, empty skips a branch without name") << "optBranch" << "" << named;
        QTest::newRow("location, empty skips branches without address")
            << "optLocation" << "" << QStringList{"10001", "10003", "10004"};
        // The text has blanks at both ends and a small c, yet must find 'Cairo Road': the blanks
        // are dropped and case does not count.
        QTest::newRow("all, text trimmed") << "optAll" << "  cairo " << QStringList{"10001"};
        // 10002 has this word as its District. 10003 has it as its Province and is not expected,
        // so the search over all fields leaves Province out.
        QTest::newRow("all finds a district") << "optAll" << "copperbelt" << QStringList{"10002"};
        QTest::newRow("all finds a contact") << "optAll" << "phiri" << QStringList{"10001"};
        QTest::newRow("all finds a sort code") << "optAll" << "1000" << QStringList{"10001", "10002", "10003", "10004",
                                                                                   "10005", "10006", "10007", "10008"};
        QTest::newRow("location is the address alone") << "optLocation" << "Ndola" << QStringList{"10003"};
        QTest::newRow("location ignores the name") << "optLocation" << "Cairo" << QStringList{};
        QTest::newRow("quote matches a quote") << "optBranch" << "O'Hara" << QStringList{"10004"};
        // If the backslash were taken as an escape sign, the pattern would read "AB" and find
        // 10006. Finding 10005 alone shows that it is matched as a character.
        QTest::newRow("backslash matches a backslash") << "optBranch" << "A\\B" << QStringList{"10005"};
        QTest::newRow("backslash in the address") << "optLocation" << "C:\\\\vault" << QStringList{"10004"};
        // The stored name is '50% Plaza', with a blank before the P, so "50%Pla" does not occur in
        // it literally. It matches because % covers the "% " in between.
        QTest::newRow("percent is a wildcard") << "optBranch" << "50%Pla" << QStringList{"10007"};
        // The underscore stands for the blank in 'Plot 500'. The address 'Plot 5 Church Rd' of
        // 10001 would fit too, but this option looks at names.
        QTest::newRow("underscore is a wildcard") << "optBranch" << "Plot_5" << QStringList{"10008"};
        QTest::newRow("injection attempt is plain text") << "optBranch" << "' OR '1'='1" << QStringList{};
    }
    void searchOptionsAndTexts()
    {
        QFETCH(QString, option);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        frmBranchesRegister w;
        // The option is set before the text because choosing one by a click empties the search
        // box. setChecked does not emit clicked, unlike the click() used in
        // optionEmptiesSearchAndRelists.
        w.option(option)->setChecked(true);
        w.searchBox()->setText(text);
        // Asks for the list explicitly, since putting an empty text into an empty box emits no
        // textChanged and the rows with empty text would otherwise rest on what was listed before.
        w.cmdList_Click();
        QCOMPARE(listed(w), expected);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void optionEmptiesSearchAndRelists()
    {
        frmBranchesRegister w;
        w.searchBox()->setText(QStringLiteral("Kitwe"));
        // With the filter box ticked, as it is at opening, changing the text relists without any
        // command.
        QCOMPARE(listed(w), QStringList{"10002"});
        w.option(QStringLiteral("optLocation"))->click();
        QCOMPARE(w.searchBox()->text(), QString());
        QCOMPARE(listed(w), (QStringList{"10001", "10003", "10004"}));
    }

    void untickedFilterWaitsForList()
    {
        frmBranchesRegister w;
        w.filterBox()->setChecked(false);
        w.searchBox()->setText(QStringLiteral("Kitwe"));
        // With the filter box unticked the new text is left waiting, so all eight branches are
        // still shown until the list command applies it.
        QCOMPARE(listed(w).size(), 8);
        w.cmdList_Click();
        QCOMPARE(listed(w), QStringList{"10002"});
    }

    void sortColumnAndDirection_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("firstThree");
        QTest::newRow("sort code desc") << "SortCode" << "DESC" << QStringList{"10008", "10007", "10006"};
        // The server sorts NULL before any text, then '50% Plaza'. Expecting 'AB Centre' ahead of
        // 'A\B Centre' relies on a collation that places B before the backslash.
        QTest::newRow("name asc, NULL first") << "BranchName" << "ASC" << QStringList{"10003", "10007", "10006"};
        // 10001 and 10004 share the district 'Lusaka' and are expected in rising sort code order,
        // even though the chosen column runs downwards.
        QTest::newRow("district desc") << "District" << "DESC" << QStringList{"10003", "10001", "10004"};
    }
    void sortColumnAndDirection()
    {
        QFETCH(QString, column);
        QFETCH(QString, method);
        QFETCH(QStringList, firstThree);
        frmBranchesRegister w;
        w.sortBy()->setCurrentText(column);
        w.sortMethod()->setCurrentText(method);
        // The choices in the two sort boxes are followed by a Refresh, so the check covers the
        // list as it stands after that key.
        w.tblAccountTypes_ButtonClick(QStringLiteral("Refresh"));
        QCOMPARE(listed(w).mid(0, 3), firstThree);
    }

    void deleteAsksAndRelistsEitherWay_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << int(Platform::vbYes) << 7;
        QTest::newRow("no") << int(Platform::vbNo) << 8;
    }
    void deleteAsksAndRelistsEitherWay()
    {
        QFETCH(int, answer);
        QFETCH(int, left);
        frmBranchesRegister w;
        // Rows count from 0 and the list opens sorted by SortCode, so row 1 is branch 10002.
        w.list()->selectRow(1);
        // Changes a branch behind the window's back. The list still holds 'Cairo Road', so reading
        // 'Renamed' later proves that it was filled again.
        env->exec(QStringLiteral("UPDATE branches SET BranchName = 'Renamed' WHERE SortCode = '10001'"));
        boxes->answers = {answer};
        w.tblAccountTypes_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastStyle(), 36);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Delete Confirmation"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Are you sure you want to delete the selected branch? To delete "
                                                   "click 'Yes' else click 'No'."));
        QCOMPARE(env->count(QStringLiteral("branches")), left);
        // Turns the expected total into the expected count of 10002: 7 rows left gives 0, as it
        // was deleted, and 8 gives 1.
        QCOMPARE(env->count(QStringLiteral("branches"), QStringLiteral("SortCode = '10002'")), left - 7);
        // Relisted after either answer.
        QCOMPARE(w.list()->itemText(0, 1), QStringLiteral("Renamed"));
    }

    void commandsWithoutSelectionShowTheirBox_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("edit") << "Edit" << 0 << QStringList{"Action error"};
        // Delete asks first; only a Yes needs the selected branch.
        QTest::newRow("delete, yes") << "Delete" << int(Platform::vbYes)
                                     << QStringList{"Delete Confirmation", "Action error"};
        QTest::newRow("delete, no") << "Delete" << int(Platform::vbNo) << QStringList{"Delete Confirmation"};
        // An empty key stands for the double-click, which is a handler of its own and not a
        // toolbar button.
        QTest::newRow("double-click") << "" << 0 << QStringList{"Loading error"};
    }
    void commandsWithoutSelectionShowTheirBox()
    {
        QFETCH(QString, key);
        QFETCH(int, answer);
        QFETCH(QStringList, titles);
        frmBranchesRegister w;
        env->exec(QStringLiteral("UPDATE branches SET BranchName = 'Renamed' WHERE SortCode = '10001'"));
        // An answer of 0 marks a command that asks nothing, so no reply is prepared for it.
        if (answer)
            boxes->answers = {answer};
        if (key.isEmpty())
            w.lstBranchesRegister_DblClick();
        else
            w.tblAccountTypes_ButtonClick(key);
        QCOMPARE(boxes->titles(), titles);
        // Tells the rows that fail from the one answered No, whose last title is the question
        // itself and which has no error text to compare.
        if (titles.last().endsWith(QLatin1String("error"))) {
            QCOMPARE(boxes->lastStyle(), 64);
            QCOMPARE(boxes->lastText(), QStringLiteral("Object variable or With block variable not set"));
        }
        QCOMPARE(env->count(QStringLiteral("branches")), 8);
        // A failure ends the handler before it relists; No relists.
        QCOMPARE(w.list()->itemText(0, 1), answer == Platform::vbNo ? QStringLiteral("Renamed")
                                                                    : QStringLiteral("Cairo Road"));
    }

    void addEditAndDoubleClickOpenTheDetails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("caption");
        QTest::newRow("add") << "Add" << "Branch Details - new";
        QTest::newRow("edit") << "Edit" << "Branch Details - 10002";
        QTest::newRow("double-click") << "" << "Branch Details - 10002";
    }
    void addEditAndDoubleClickOpenTheDetails()
    {
        QFETCH(QString, key);
        QFETCH(QString, caption);
        frmBranchesRegister w;
        // The selection is made for Add as well, which must ignore it and open a new record.
        w.list()->selectRow(1);
        if (key.isEmpty())
            w.lstBranchesRegister_DblClick();
        else
            w.tblAccountTypes_ButtonClick(key);
        // The command hands back no window, so the opened one is looked up by its name.
        auto *d = ChildWindows::findWindow<frmBranchRegisterDetails>(QStringLiteral("frmBranchRegisterDetails"));
        QVERIFY(d);
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowTitle(), caption);
    }

    void deleteUnusedRemovesOnlyBlankBranches_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        // A branch is removed when both its name and its code are NULL or ''. 10003 and 20004 have
        // no name but do have a code, and 20001 has a name, so these stay; 20002, 20003 and 20005
        // have neither.
        const QStringList kept = {"10001", "10002", "10003", "20001", "20004"};
        QTest::newRow("yes") << int(Platform::vbYes) << kept;
        QTest::newRow("no") << int(Platform::vbNo) << (kept + QStringList{"20002", "20003", "20005"});
    }
    void deleteUnusedRemovesOnlyBlankBranches()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        // SortCode is compared as text; this takes out 10004 to 10008 and leaves three ordinary
        // branches beside the five added next.
        env->exec(QStringLiteral("DELETE FROM branches WHERE SortCode > '10003'"));
        env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName, BranchCode) VALUES "
                                 "('20001', 'Named', NULL), ('20002', NULL, NULL), ('20003', '', ''),"
                                 "('20004', NULL, 'C4'), ('20005', '', NULL)"));
        frmBranchesRegister w;
        boxes->answers = {answer};
        w.cmdDeleteUnused_Click();
        QCOMPARE(boxes->lastStyle(), 36);
        QCOMPARE(boxes->lastText(), QStringLiteral("Are you sure you want to delete the un-used branches. These are "
                                                   "branches that have no name and branch code."));
        // The list for No has its three extra codes appended after 20004, so it must be put in
        // order before it can equal the two sorted results.
        std::sort(left.begin(), left.end());
        QCOMPARE(rowsOf(QStringLiteral("SELECT SortCode FROM branches ORDER BY SortCode")), left);
        QCOMPARE(listed(w), left);
    }

    void refusedListShowsListingBox()
    {
        // An account that may not read branches: the list gets no record set.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pqt_nobr_%1").arg(QCoreApplication::applicationPid()),
                                       QStringLiteral("INSERT")));
        // Constructing the window triggers the refused read, so the account has to be switched
        // before this line. The general data access box comes first, then the listing's own box,
        // and the list stays empty.
        frmBranchesRegister w;
        QCOMPARE(boxes->titles(), (QStringList{"Error on data access", "Branch listing error"}));
        QCOMPARE(boxes->lastStyle(), 64);
        QCOMPARE(boxes->lastText(), QStringLiteral("Object variable or With block variable not set"));
        QCOMPARE(w.list()->count(), 0);
    }

    void rowLimitOfTheList_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("overflows");
        // 32767 is the largest value of a signed 16-bit integer, so the next row is the first that
        // such a counter cannot hold.
        QTest::newRow("exactly the limit") << 32767 << false;
        QTest::newRow("one more") << 32768 << true;
    }
    void rowLimitOfTheList()
    {
        QFETCH(int, rows);
        QFETCH(bool, overflows);
        // Removes the eight usual branches, which would otherwise add to the exact number of rows
        // wanted.
        env->truncate({QStringLiteral("branches")});
        // seq_1_to_N is a virtual table of MariaDB's Sequence engine that yields the numbers 1 to
        // N. Padding them to six digits makes text order equal number order, so index 32766 holds
        // '032767'.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) "
                                         "SELECT LPAD(seq, 6, '0'), 'Branch' FROM seq_1_to_%1").arg(rows)));
        frmBranchesRegister w;
        // The count is the same for both rows: on overflow the branches listed up to the limit are
        // kept, and the box reports that the filling stopped.
        QCOMPARE(w.list()->count(), 32767);
        QCOMPARE(w.list()->itemText(32766), QStringLiteral("032767"));
        if (overflows) {
            QCOMPARE(boxes->titles(), QStringList{"Branch listing error"});
            QCOMPARE(boxes->lastText(), QStringLiteral("Overflow"));
        } else {
            QVERIFY(boxes->boxes.isEmpty());
        }
    }

    void minimumSize_data()
    {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("kept");
        // 15 twips to a pixel: 9900 twips is 660 px, 9915 is 661; 5805 is 387, 5850 is 390.
        QTest::newRow("too small both ways") << QSize(500, 300) << QSize(661, 390);
        QTest::newRow("exactly the limit") << QSize(660, 387) << QSize(660, 387);
        // Width and height are judged separately. 659 is below 660 and becomes 661, while the
        // height of 500 is above 387 and is kept.
        QTest::newRow("one pixel narrower") << QSize(659, 500) << QSize(661, 500);
        QTest::newRow("large") << QSize(900, 700) << QSize(900, 700);
    }
    void minimumSize()
    {
        QFETCH(QSize, asked);
        QFETCH(QSize, kept);
        frmBranchesRegister w;
        // Qt holds back the resize event of a hidden widget until it is shown. Showing the window
        // first lets the resize below take effect at once, before the size is compared.
        w.show();
        w.resize(asked);
        QCOMPARE(w.size(), kept);
    }
};

QTEST_MAIN(tst_listing_family)
#include "tst_listing_family.moc"
