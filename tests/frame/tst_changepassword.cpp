// The password change: its checks in order, the stored password, the main
// window enabled again, and no way into a dead window after a forced change.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/ServerAccount.h"
#include "core/GenModule.h"
#include "frame/frmChangePassword.h"
#include "frame/frmHelpAssistant.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"

#include <QLineEdit>
#include <QPointer>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

using namespace LoginFixture;

// Drives the change-password window against a real test database and checks what each attempt
// leaves behind. init() gives each test the same start: mwansa signed in with Old#Pass12, no
// change date, an empty log and a fresh recorder of message boxes. A test fills the three fields
// with type(), calls the button's handler directly, then compares the recorded box, the password
// of the server account, the change date and whether the main window is enabled. The database
// serves the whole run, so cleanup() has to undo windows, recorder and server address.
class tst_changepassword : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    // Tries a real logon instead of comparing stored text, so it needs a server that answers: a
    // test that changed the server address must restore it before calling this.
    bool storedPasswordIs(const QString &password) const
    {
        // The server's account logs on with it.
        return ServerAccount::checkPassword(env->dbName(), ServerAccount::accountName(env->dbName(), QStringLiteral("mwansa")),
                                            password)
            .ok;
    }
    bool changeDateSet() const
    {
        return env->count(QStringLiteral("users"),
                          QStringLiteral("UserName = 'mwansa' AND LastPasswordChangeDate IS NOT NULL"))
               == 1;
    }
    static void type(frmChangePassword *w, const QString &oldPass, const QString &newPass, const QString &confirm)
    {
        w->findChild<QLineEdit *>(QStringLiteral("txtOldPass"))->setText(oldPass);
        w->findChild<QLineEdit *>(QStringLiteral("txtNewPass"))->setText(newPass);
        w->findChild<QLineEdit *>(QStringLiteral("txtConfirmPass"))->setText(confirm);
    }

private slots:
    // Runs once and sets up what the tests share. ShowHelp is No so that help windows stay out of
    // the logins; the one test about help switches it on in GenModule itself.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("changepw"));
        REQUIRE_ENV(*env);
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"), {QStringLiteral("General")}));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')")));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    }
    void init()
    {
        TestEnv::resetProgramState();
        // cancel() counts log rows exactly, so rows of earlier tests must be gone.
        env->truncate({QStringLiteral("users_logs")});
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Old#Pass12");
        // SQL text, not a value. NULL means the password was never changed, which is what makes
        // the login in forcedChangeThenNextLogin() demand a change.
        u.lastChangeSql = QStringLiteral("NULL");
        QVERIFY(addUser(*env, u));
        TestEnv::signIn(QStringLiteral("mwansa"));
        GenModule::branchName = QStringLiteral("Cairo Road");
        boxes = new Platform::RecordingDialogService;
    }
    // Runs after a failed test as well, so a dead server address does not reach the next one. The
    // windows go before the recorder, which they may still use while closing.
    void cleanup()
    {
        disposeWindows();
        delete boxes;
        boxes = nullptr;
        env->useAdminAccount();
    }
    void cleanupTestCase() { env.reset(); }

    void caption()
    {
        frmChangePassword w;
        QCOMPARE(w.windowTitle(), QStringLiteral("CHANGE PASSWORD - Cairo Road-<user : mwansa>"));
    }

    // The rows also fix the order of the checks: confirmation, then old password, then length. A
    // row that breaks two rules expects the box of the earlier one. In the last column a refused
    // row expects the old password, a good row the new one.
    void passwordRules_data()
    {
        QTest::addColumn<QString>("oldPass");
        QTest::addColumn<QString>("newPass");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("refusal"); // the box's title; empty when stored
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("stored");  // what the next login types

        const QString old = QStringLiteral("Old#Pass12");
        QTest::newRow("good") << old << "New#Pass12" << "New#Pass12" << "" << 0 << "New#Pass12";
        QTest::newRow("eight characters") << old << "Ab#45678" << "Ab#45678" << "" << 0 << "Ab#45678";
        // 10 letters, # and 9 digits make 20, the greatest length accepted; the later row ending
        // in 1234567890 has 21 and is refused.
        QTest::newRow("twenty characters") << old << "Abcdefghij#123456789" << "Abcdefghij#123456789" << "" << 0
                                           << "Abcdefghij#123456789";
        // Old and new password both lose their outer blanks before they are compared and stored.
        QTest::newRow("blanks trimmed") << " Old#Pass12 " << "  New#Pass12 " << "New#Pass12" << "" << 0
                                        << "New#Pass12";
        // The literal stands for It's\#New1, ten characters. A quote and a backslash would break
        // SQL built without escaping, and they are accepted beside the required #.
        QTest::newRow("quote and backslash") << old << "It's\\#New1" << "It's\\#New1" << "" << 0 << "It's\\#New1";
        QTest::newRow("confirmation in other case")
            << old << "New#Pass12" << "new#Pass12" << "Un-confirmed password" << 69 << old;
        QTest::newRow("confirmation checked before the old password")
            << "Wrong#Old1" << "New#Pass12" << "New#Pass1" << "Un-confirmed password" << 69 << old;
        // Differs from Old#Pass12 in case alone, so the comparison must be case-sensitive.
        QTest::newRow("wrong old password") << "old#pass12" << "New#Pass12" << "New#Pass12" << "Wrong old password"
                                            << 64 << old;
        QTest::newRow("old password checked before the length")
            << "Wrong#Old1" << "Ab#4567" << "Ab#4567" << "Wrong old password" << 64 << old;
        QTest::newRow("seven characters") << old << "Ab#4567" << "Ab#4567" << "Invalid password" << 64 << old;
        QTest::newRow("twenty-one characters") << old << "Abcdefghij#1234567890" << "Abcdefghij#1234567890"
                                               << "Invalid password" << 64 << old;
        // This row and the three after it are 10 characters long and lack one required kind of
        // character, so the length check cannot be what refuses them.
        QTest::newRow("no upper-case letter") << old << "abcdef#123" << "abcdef#123" << "Invalid password" << 64
                                              << old;
        QTest::newRow("no lower-case letter") << old << "ABCDEF#123" << "ABCDEF#123" << "Invalid password" << 64
                                              << old;
        QTest::newRow("no digit") << old << "Abcdefg#hi" << "Abcdefg#hi" << "Invalid password" << 64 << old;
        QTest::newRow("special character outside the set")
            << old << "Abcdefg*12" << "Abcdefg*12" << "Invalid password" << 64 << old;
    }
    void passwordRules()
    {
        QFETCH(QString, oldPass);
        QFETCH(QString, newPass);
        QFETCH(QString, confirm);
        QFETCH(QString, refusal);
        QFETCH(int, style);
        QFETCH(QString, stored);
        frmMain *main = frmMain::load();
        // The state a forced change starts from; without it, finding the main window enabled after
        // a success would prove nothing.
        main->setEnabled(false);
        QPointer<frmChangePassword> w = frmChangePassword::showForced();
        type(w, oldPass, newPass, confirm);
        w->cmdChange_Click();
        // A window that closes itself is destroyed only when this event is delivered, as no event
        // loop runs here. After that the QPointer is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY(storedPasswordIs(stored));
        if (refusal.isEmpty()) {
            QCOMPARE(boxes->lastText(), QStringLiteral("Password Updated Successfully"));
            QCOMPARE(boxes->lastStyle(), 0);
            QVERIFY(changeDateSet());
            QVERIFY(main->isEnabled());
            QVERIFY(!w);
        } else {
            QCOMPARE(boxes->lastTitle(), refusal);
            QCOMPARE(boxes->lastStyle(), style);
            QVERIFY(!changeDateSet());
            QVERIFY(!main->isEnabled());
            QVERIFY(w && w->isVisible());
        }
    }

    // The length and strength refusals share the title Invalid password, so passwordRules() cannot
    // tell them apart; their texts are compared here.
    void refusalTexts_data()
    {
        QTest::addColumn<QString>("newPass");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("text");
        QTest::newRow("confirmation") << "New#Pass12" << "New#Pass1"
                                      << "The new password given is not properly confirmed.Ensure it's in the correct "
                                         "case and confirm it.";
        QTest::newRow("length") << "Ab#4567" << "Ab#4567"
                                << "The password must be between 8 and 20 characters. Please try again";
        QTest::newRow("strength") << "abcdef#123" << "abcdef#123"
                                  << "The password must be between 8 and 20 characters and must Contain At least 1 "
                                     "number , 1 lowercase letter, 1 uppercase letter,1 special character.\rSpecial "
                                     "charaters include !@#$%^&+=.Please try again";
    }
    void refusalTexts()
    {
        QFETCH(QString, newPass);
        QFETCH(QString, confirm);
        QFETCH(QString, text);
        // On the stack, which is right only while each row is refused: a successful change closes
        // the window, and it would delete itself.
        frmChangePassword w;
        type(&w, QStringLiteral("Old#Pass12"), newPass, confirm);
        w.cmdChange_Click();
        QCOMPARE(boxes->lastText(), text);
    }

    // The rule a new password must meet is in the window before the first try,
    // in the words of the refusal that enforces it, not a looser one.
    void ruleStatedBeforeTheFirstTry()
    {
        frmChangePassword w;
        const QString before = w.findChild<QLabel *>(QStringLiteral("Label1"))->text();
        // Ten characters without a capital draw the strength refusal, whose text holds the whole
        // rule, lengths included.
        type(&w, QStringLiteral("Old#Pass12"), QStringLiteral("abcdef#123"), QStringLiteral("abcdef#123"));
        w.cmdChange_Click();
        QString rule = boxes->lastText();
        // The closing request is not part of the rule, so its 16 characters are cut off; checking
        // the ending first keeps chop() from cutting anything else. The carriage return then
        // becomes the line feed the label uses.
        QVERIFY(rule.endsWith(QLatin1String("Please try again")));
        rule.chop(int(qstrlen("Please try again")));
        rule.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QVERIFY2(before.contains(rule), qPrintable(before));
    }

    // The help names the lengths the window accepts: those its length refusal names.
    void helpNamesTheCheckedLengths_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("new password") << "txtNewPass_GotFocus";
        QTest::newRow("confirmation") << "txtConfirmPass_GotFocus";
        QTest::newRow("Change button") << "cmdChange_MouseMove";
    }
    void helpNamesTheCheckedLengths()
    {
        QFETCH(QString, entry);
        const QRegularExpression lengths(QStringLiteral("between (\\d+) and (\\d+) characters"));
        frmChangePassword w;
        type(&w, QStringLiteral("Old#Pass12"), QStringLiteral("Ab#4567"), QStringLiteral("Ab#4567"));
        w.cmdChange_Click();
        const QRegularExpressionMatch refused = lengths.match(boxes->lastText());
        QVERIFY2(refused.hasMatch(), qPrintable(boxes->lastText()));

        // Without Yes in this exact spelling no help window would open, and the search below would
        // find none.
        GenModule::ShowHelp = QStringLiteral("Yes");
        // invokeMethod() returns false for a name that is no slot or invokable method, so a
        // renamed handler fails here.
        QVERIFY(QMetaObject::invokeMethod(&w, entry.toLatin1().constData()));
        auto *help = ChildWindows::findWindow<frmHelpAssistant>(QStringLiteral("frmHelpAssistant"));
        QVERIFY(help);
        const QString text = help->findChild<QTextEdit *>(QStringLiteral("rtfMessage"))->toPlainText();
        const QRegularExpressionMatch told = lengths.match(text);
        QVERIFY2(told.hasMatch(), qPrintable(text));
        QCOMPARE(told.captured(1), refused.captured(1));
        QCOMPARE(told.captured(2), refused.captured(2));
    }

    void forcedChangeThenNextLogin()
    {
        // The change date is NULL, so this login is accepted but brings up the forced window over
        // a disabled main window.
        login(QStringLiteral("mwansa"), QStringLiteral("Old#Pass12"), QStringLiteral("Clerks"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Your password has has not been changed. Please change it."));
        frmMain *main = frmMain::instance();
        QVERIFY(main && !main->isEnabled());
        auto *w = ChildWindows::findWindow<frmChangePassword>(QStringLiteral("frmChangePassword"));
        QVERIFY(w && w->isForced());
        type(w, QStringLiteral("Old#Pass12"), QStringLiteral("New#Pass12"), QStringLiteral("New#Pass12"));
        w->cmdChange_Click();
        QVERIFY(main->isEnabled());

        // From here a second run of the program is played: no windows, no boxes and fresh state,
        // while the database keeps the new password and its date.
        disposeWindows();
        boxes->clear();
        TestEnv::resetProgramState();
        login(QStringLiteral("mwansa"), QStringLiteral("New#Pass12"), QStringLiteral("Clerks"));
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->titles().join(QLatin1Char('|'))));
        QVERIFY(frmMain::instance()->isEnabled());
        QVERIFY(!ChildWindows::find(QStringLiteral("frmChangePassword")));
    }

    void refusedUpdateIsNotReportedAsSuccess()
    {
        frmMain *main = frmMain::load();
        // No server answers: the change cannot be made (cleanup() points back at it).
        env->setSetting(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1:1"));
        main->setEnabled(false);
        QPointer<frmChangePassword> w = frmChangePassword::showForced();
        type(w, QStringLiteral("Old#Pass12"), QStringLiteral("New#Pass12"), QStringLiteral("New#Pass12"));
        w->cmdChange_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!boxes->titles().contains(QStringLiteral("Pelquin")));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Change Password error"));
        QCOMPARE(boxes->lastStyle(), 48);
        // The logon check needs the server, so the address is restored here and not left to
        // cleanup().
        env->useAdminAccount();
        QVERIFY(storedPasswordIs(QStringLiteral("Old#Pass12")));
        QVERIFY(w && w->isVisible());
        QVERIFY(!main->isEnabled());
    }

    // An answer of 0 means that none is queued, because cancelling from the menu asks nothing.
    // Only leaving the program writes the log row and requests the program's end.
    void cancel_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("leavesProgram");
        QTest::newRow("from the menu") << false << 0 << true << false;
        QTest::newRow("forced, stay") << true << int(Platform::vbNo) << false << false;
        QTest::newRow("forced, leave") << true << int(Platform::vbYes) << true << true;
    }
    void cancel()
    {
        QFETCH(bool, forced);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, leavesProgram);
        frmMain *main = frmMain::load();
        main->setEnabled(!forced);
        QPointer<frmChangePassword> w = forced ? frmChangePassword::showForced() : new frmChangePassword;
        w->show();
        if (answer)
            boxes->answers = {answer};
        w->cmdCancel_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(boxes->boxes.size(), forced ? 1 : 0);
        if (forced) {
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Password change required"));
            QCOMPARE(boxes->lastStyle(), 292);
        }
        QCOMPARE(!w, closes);
        // The recorder counts requests to end the program and lets the test run on.
        QCOMPARE(boxes->endProgramCalls, leavesProgram ? 1 : 0);
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Loging Out'")),
                 leavesProgram ? 1 : 0);
        QVERIFY(storedPasswordIs(QStringLiteral("Old#Pass12")));
    }
};

QTEST_MAIN(tst_changepassword)
#include "tst_changepassword.moc"
