// The shared procedures, the audit trail, and the loading of a group's privileges.
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"

#include <QtTest>

using namespace GenModule;

// Tests the free functions of GenModule, which work on global variables and a shared connection.
// The text helpers are checked by tables, while WriteLog(), Main() and LoadPrivileges() run
// against the database from TestEnv and are judged by stored rows, globals, recorded boxes and
// launcher calls. Because the globals outlive a test, init() resets the program's state and makes
// a new dialog recorder first. Settings written to the environment need their own care.
class tst_genmodule : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Platform::RecordingDialogService> boxes;

    static QStringList allFlags()
    {
        QStringList out;
        // The table holds pointers to the global flags, so this reads their present values, in the
        // order of the table.
        for (const auto &f : privilegeFlags())
            out << *f.flag;
        return out;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("genmodule"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        boxes = std::make_unique<Platform::RecordingDialogService>();
        TestEnv::resetProgramState();
    }
    void cleanup() { boxes.reset(); }
    void cleanupTestCase() { env.reset(); }

    void escapeQuotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quote") << "O'Brien" << "O\\'Brien";
        // Left single, the last backslash would escape the closing quote of the literal, and the
        // statement would run on past it.
        QTest::newRow("trailing backslash") << "C:\\dir\\" << "C:\\\\dir\\\\";
        // Backslash and quote are each escaped: a\'b becomes a, two backslashes, a backslash with
        // the quote, and b. Escaping the quote alone would leave a\\'b, where the quote ends the
        // literal.
        QTest::newRow("backslash before quote") << "a\\'b" << "a\\\\\\'b";
        QTest::newRow("nothing to do") << "Plain text" << "Plain text";
        QTest::newRow("empty") << "" << "";
    }
    void escapeQuotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(EscapeQuotes(text), expected);
    }

    void escapedLiteralMeansTheText()
    {
        // The escaped text stands in a quoted literal and reads back as itself.
        const QString text = QStringLiteral("it's \\ 'quoted' \\'");
        // The server itself is the judge here: it parses the escaped literal and must return the
        // text that went in.
        QCOMPARE(env->scalar(QStringLiteral("SELECT '%1'").arg(EscapeQuotes(text))).toString(), text);
    }

    void padZeros_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("filled") << "12" << 3 << "012";
        QTest::newRow("zeros read away first") << "007" << 3 << "007";
        // Leading zeros are taken off before the padding: 00012 becomes 12 and then 012 at width
        // 3. The width is a minimum, so 123 at width 2 is not cut.
        QTest::newRow("extra zeros dropped") << "00012" << 3 << "012";
        QTest::newRow("longer kept") << "123" << 2 << "123";
        QTest::newRow("blanks") << " 45 " << 4 << "0045";
        QTest::newRow("zero") << "000" << 4 << "0000";
        // Seventeen digits remain after the leading zeros, more than a double can hold exactly:
        // 12345678901234567 would come back ending in 8. The digits must not pass through a
        // floating-point number.
        QTest::newRow("long account number stays exact") << "0012345678901234567" << 20 << "00012345678901234567";
    }
    void padZeros()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(PadZeros(text, width), expected);
    }

    void padZerosRefusesText()
    {
        try {
            // Text that is not a number is refused with an error and not padded, so a caller
            // passing unchecked input has to expect a VbError.
            PadZeros(QStringLiteral("12a"), 3);
            QFAIL("a text that is no number must raise");
        } catch (const VbError &e) {
            QCOMPARE(e.number, VbError::TypeMismatch);
        }
    }

    void accessDenied()
    {
        AccessDenied(QStringLiteral("Place Orders"));
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastStyle(), 48);
        // The name of the control goes into the title, while the text of the box stays the same
        // for whatever was refused.
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Access denied on Place Orders"));
        QCOMPARE(boxes->lastText(), QStringLiteral("You do not have privileges to access this application control. "
                                                   "For further details, please consult your administrator"));
    }

    void writeLogStoresExactly_data()
    {
        QTest::addColumn<QString>("details");
        QTest::newRow("quote") << "XB-10001-0000123456-004_150 for O'Brien";
        QTest::newRow("backslashes") << "C:\\orders\\ \\' \\\\";
        QTest::newRow("empty") << "";
    }
    void writeLogStoresExactly()
    {
        QFETCH(QString, details);
        // Emptied first, because the queries below name no row and rely on the new entry being the
        // one in the table.
        env->truncate({QStringLiteral("users_logs")});
        // The user name holds a quote as well, so the name column is tested for exact storage
        // along with the details.
        TestEnv::signIn(QStringLiteral("o'neil"));
        QVERIFY(WriteLog(QString::fromLatin1(AuditAction::AddedOrder), details));
        QCOMPARE(env->count(QStringLiteral("users_logs")), 1);
        QCOMPARE(env->scalar(QStringLiteral("SELECT log_details FROM users_logs")).toString(), details);
        QCOMPARE(env->scalar(QStringLiteral("SELECT UserName FROM users_logs")).toString(), QStringLiteral("o'neil"));
        QCOMPARE(env->scalar(QStringLiteral("SELECT log_action FROM users_logs")).toString(),
                 QStringLiteral("Added Order"));
        // The server fills the serial and the time.
        QVERIFY(!env->scalar(QStringLiteral("SELECT log_date FROM users_logs")).isNull());
        QVERIFY(env->scalar(QStringLiteral("SELECT users_log_serial FROM users_logs")).toLongLong() > 0);
    }

    void writeLogOnAStoppedConnectionReportsAndStoresNothing()
    {
        env->truncate({QStringLiteral("users_logs")});
        int wizard = 0;
        setSetupWizardLauncher([&] { ++wizard; });
        // WriteLog() sends its entry over the shared connection, so that is the one to break. The
        // entry is not sent again after the failure: the function returns false and the table
        // stays empty.
        QVERIFY(env->killConnection(sharedConnection()));
        QVERIFY(!WriteLog(QStringLiteral("User Login"), QString()));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Fatal error on data source")});
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
        QCOMPARE(wizard, 1);
    }

    void mainReadsTrimmedSettings()
    {
        // The blanks around the stored values have to be gone from the globals after Main(), since
        // other code compares or prints them as they are.
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("  Example Bank "));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("SeriesType"), QStringLiteral(" Running"));
        bool loginShown = false;
        setLoginWindowLauncher([&] { loginShown = true; });
        Main();
        // The launcher holds loginShown by reference and must not outlive this test.
        setLoginWindowLauncher({});
        QVERIFY(loginShown);
        QCOMPARE(bankName, QStringLiteral("Example Bank"));
        QCOMPARE(sortCode, QStringLiteral("10001"));
        QCOMPARE(SeriesType, QStringLiteral("Running"));
        QCOMPARE(bankInitials, QString());
        // Stored settings stay in the environment after the test, so the series type is set to
        // Individual for those that follow.
        env->setSetting(QStringLiteral("SeriesType"), QStringLiteral("Individual"));
    }

    void loadPrivileges_data()
    {
        QTest::addColumn<QString>("groupValues"); // Insertgrp, Deletegrp, PlaceOrder, BranchRegister
        QTest::addColumn<bool>("branchExists");
        QTest::addColumn<QStringList>("expectedFlags"); // the same four flags after the load
        QTest::addColumn<QString>("expectedBox");       // title, "" for none
        QTest::addColumn<bool>("wizard");
        QTest::addColumn<QString>("expectedBranch");

        // Flags are kept in lower case and three characters wide, whatever the case in the table:
        // 'YES' becomes "yes" and 'no' becomes "no " with a blank at the end.
        QTest::newRow("Yes and No") << "'Yes','No','YES','no'" << true
                                    << QStringList{"yes", "no ", "yes", "no "} << "" << false << "Cairo Road";
        // A Null column stops the load there: earlier flags loaded, the rest blank.
        QTest::newRow("Null flag") << "'Yes','No',NULL,'Yes'" << true << QStringList{"yes", "no ", "", ""}
                                   << "Critical Error" << false << "";
        QTest::newRow("missing group") << "" << true << QStringList{"", "", "", ""} << "Critical Error" << true << "";
        // The group is read before the branch, so the flags are already filled in when the missing
        // branch is found. The box and the wizard follow all the same.
        QTest::newRow("missing branch") << "'Yes','No','Yes','Yes'" << false << QStringList{"yes", "no ", "yes", "yes"}
                                        << "Critical Error" << true << "";
    }
    void loadPrivileges()
    {
        QFETCH(QString, groupValues);
        QFETCH(bool, branchExists);
        QFETCH(QStringList, expectedFlags);
        QFETCH(QString, expectedBox);
        QFETCH(bool, wizard);
        QFETCH(QString, expectedBranch);

        // Clears what the previous row left, so that an empty groupValues really means no such
        // group and branchExists alone decides about the branch.
        env->exec(QStringLiteral("DELETE FROM groups WHERE GroupName = 'Clerks'"));
        env->truncate({QStringLiteral("branches")});
        if (!groupValues.isEmpty())
            QVERIFY(env->exec(QStringLiteral("INSERT INTO groups (GroupName, Insertgrp, Deletegrp, PlaceOrder, "
                                             "BranchRegister) VALUES ('Clerks', %1)")
                                  .arg(groupValues)));
        if (branchExists)
            QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')")));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));

        // A previous user's rights must not survive into this login.
        for (const auto &f : privilegeFlags())
            *f.flag = QStringLiteral("yes");
        int wizardShown = 0;
        // Counts the calls, so that a wizard shown twice fails as well as one not shown.
        setSetupWizardLauncher([&] { ++wizardShown; });

        LoadPrivileges(QStringLiteral("Clerks"), QStringLiteral("Clerk1"));

        QCOMPARE((QStringList{Insertgrp, Deletegrp, PlaceOrder, BranchRegister}), expectedFlags);
        // With no group the load must blank the whole table and not just the four flags looked at
        // above. The 16 is the number of flags, so it has to change when one is added or removed.
        if (groupValues.isEmpty())
            QCOMPARE(allFlags(), QStringList(16, QString()));
        QCOMPARE(wizardShown, wizard ? 1 : 0);
        QCOMPARE(branchName, expectedBranch);
        if (expectedBox.isEmpty()) {
            QVERIFY(boxes->boxes.isEmpty());
            // Signed in as Clerk1, the user is kept in lower case.
            QCOMPARE(currentUser, QStringLiteral("clerk1"));
            QCOMPARE(sortCode, QStringLiteral("10001"));
            // isNo() has to accept the stored form with its trailing blank; a plain comparison
            // with "no" would miss it.
            QVERIFY(isNo(Deletegrp));
            QVERIFY(!isYes(Deletegrp));
        } else {
            QCOMPARE(boxes->titles(), QStringList{expectedBox});
            QCOMPARE(boxes->lastStyle(), 16);
            const bool firstTime = boxes->lastText().endsWith(
                QStringLiteral("If this is your first time, please enter bank and branch details"));
            // The hint about a first start belongs to the cases that open the wizard, a missing
            // group or branch. A Null flag gives the same title and style but neither hint nor
            // wizard.
            QCOMPARE(firstTime, wizard);
        }
    }
};

QTEST_MAIN(tst_genmodule)
#include "tst_genmodule.moc"
