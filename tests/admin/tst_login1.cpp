// The older login window: its check with bound values, its refusals, and a
// check that fails on any error instead of letting the user in.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/frmLogin1.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

using namespace LoginFixture;

// Drives the older login window through its input boxes and cmdOkey_Click, then judges the outcome
// by the recorded boxes, the GenModule state, the splash count and the rows of users_logs. The
// tests share one database, filled once in initTestCase with a group, a branch and three users,
// while init and cleanup renew the program state and the dialog recorder around each test. The
// table in check_data feeds check, where an empty title means a login that must succeed. The
// remaining tests take single refusal paths.
class tst_login1 : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by hand: init makes one for each test or data row, and cleanup deletes it.
    Platform::RecordingDialogService *boxes = nullptr;
    int splashes = 0;

    // The controls are found by object name, so renaming one in the form breaks these tests. The
    // group goes in as free text, which lets a row try a group or spelling that the list does not
    // offer.
    static void type(frmLogin1 *w, const QString &user, const QString &password, const QString &group)
    {
        w->findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(user);
        w->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
        w->findChild<QComboBox *>(QStringLiteral("cboGroup"))->setEditText(group);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("login1"));
        REQUIRE_ENV(*env);
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"), {QStringLiteral("General")}));
        // The branch's sort code equals the setting below; that pair is why a good login can
        // expect the branch name Cairo Road.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')")));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
        // One object serves all three users and keeps its fields between them: "closed" has
        // mwansa's password, and "nopass" must be set back to Enabled.
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Pass#1234");
        u.canAuthorize = true;
        QVERIFY(addUser(*env, u));
        u.name = QStringLiteral("closed");
        u.status = QStringLiteral("Closed");
        QVERIFY(addUser(*env, u));
        u.name = QStringLiteral("nopass");
        u.password = QVariant();
        u.status = QStringLiteral("Enabled");
        QVERIFY(addUser(*env, u));
        // The lambda holds this object's address, so cleanupTestCase takes it out again.
        GenModule::setSplashWindowLauncher([this] { ++splashes; });
    }
    void init()
    {
        TestEnv::resetProgramState();
        // check expects exactly 0 or 1 audit lines, so a line left by the row before would spoil
        // the count.
        env->truncate({QStringLiteral("users_logs")});
        splashes = 0;
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        // The windows go while the recorder still exists, so a box raised during closing has
        // somewhere to go.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase()
    {
        GenModule::setSplashWindowLauncher({});
        env.reset();
    }

    void check_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("title"); // of the refusal; empty for a good login
        QTest::addColumn<QString>("failedLine"); // the details of the refusal's audit line

        // The blanks, the capital M and the small c are on purpose: the login must still succeed
        // and keep the user as "mwansa".
        QTest::newRow("good") << " Mwansa " << "Pass#1234" << "clerks" << "" << "";
        // The server refuses these alike and counts them; nobody is logged on to
        // write a line.
        QTest::newRow("unknown") << "tembo" << "Pass#1234" << "Clerks" << "Wrong password or group" << "";
        QTest::newRow("quote in the name") << "x' OR '1'='1" << "Pass#1234" << "Clerks" << "Wrong password or group"
                                           << "";
        QTest::newRow("control characters in the name")
            << QStringLiteral("tem\r\nbo\x7f\u2029") << "Pass#1234" << "Clerks" << "Wrong password or group" << "";
        // Differs from the right password only in the case of its first letter.
        QTest::newRow("wrong password") << "mwansa" << "pass#1234" << "Clerks" << "Wrong password or group" << "";
        QTest::newRow("quote in the password") << "mwansa" << "' OR '1'='1" << "Clerks" << "Wrong password or group"
                                               << "";
        // Name and password are right here, so the user does reach the server and an audit line
        // can be written.
        QTest::newRow("wrong group") << "mwansa" << "Pass#1234" << "Administrators" << "Wrong password or group"
                                     << "mwansa: wrong group";
        QTest::newRow("closed") << "closed" << "Pass#1234" << "Clerks" << "Account disabled"
                                << "closed: disabled account";
        QTest::newRow("no account") << "nopass" << "" << "Clerks" << "Wrong password or group" << "";
    }
    void check()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, group);
        QFETCH(QString, title);
        QFETCH(QString, failedLine);
        QPointer<frmLogin1> w = new frmLogin1;
        QCOMPARE(w->windowTitle(), QStringLiteral("Pelquin Login"));
        type(w, user, password, group);
        w->cmdOkey_Click();
        // No event loop runs inside a test function, so a window waiting for deleteLater would
        // stay alive and the pointer would not turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (title.isEmpty()) {
            QVERIFY(boxes->boxes.isEmpty());
            QVERIFY(!w);
            QCOMPARE(splashes, 1);
            QCOMPARE(GenModule::currentUser, QStringLiteral("mwansa"));
            QCOMPARE(GenModule::General, QStringLiteral("yes"));
            QCOMPARE(GenModule::branchName, QStringLiteral("Cairo Road"));
            // This window sets no order rights and writes no audit line.
            QVERIFY(!GenModule::CanAuthorize);
            QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
        } else {
            QCOMPARE(boxes->lastTitle(), title);
            QVERIFY(w);
            QCOMPARE(splashes, 0);
            QVERIFY(GenModule::currentUser.isEmpty());
            QCOMPARE(env->count(QStringLiteral("users_logs")), failedLine.isEmpty() ? 0 : 1);
            // For "mwansa: wrong group" the part before the colon is the user, so the line must
            // read "Failed Login|mwansa|mwansa: wrong group".
            if (!failedLine.isEmpty())
                QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT(log_action, '|', IFNULL(UserName, 'NULL'), '|', "
                                                    "log_details) FROM users_logs"))
                             .toString(),
                         QStringLiteral("Failed Login|") + failedLine.section(QLatin1Char(':'), 0, 0) + QLatin1Char('|')
                             + failedLine);
            // The typed password must not appear in the audit line. An empty one is skipped
            // because the pattern '%%' matches any text.
            if (!password.isEmpty())
                QCOMPARE(env->count(QStringLiteral("users_logs"),
                                    QStringLiteral("log_details LIKE CONCAT('%', ?, '%')"), {password}),
                         0);
        }
    }

    void refusedStatementFailsTheCheck()
    {
        // A user whose own row the server does not show him (no program user of this
        // database): nobody gets in.
        QVERIFY(env->exec(QStringLiteral("CREATE USER IF NOT EXISTS '%1/stranger'@'%' IDENTIFIED BY 'Pass#1234'")
                              .arg(env->dbName())));
        QPointer<frmLogin1> w = new frmLogin1;
        type(w, QStringLiteral("stranger"), QStringLiteral("Pass#1234"), QStringLiteral("Clerks"));
        w->cmdOkey_Click();
        QVERIFY2(!boxes->titles().isEmpty(), "refused without a word");
        QVERIFY(w);
        QCOMPARE(splashes, 0);
        QVERIFY(GenModule::currentUser.isEmpty());
        env->useAdminAccount();
    }

    void namesWithoutAnAccountAreAWrongPassword()
    {
        // For a name it has no account of, the server varies the code of its
        // refusal; every one of them must read as a wrong password, never as a
        // broken connection.
        for (int i = 0; i < 40; ++i) {
            QPointer<frmLogin1> w = new frmLogin1;
            const QString name = QStringLiteral("nobody%1\r\n").arg(i);
            type(w, name, QStringLiteral("Pass#1234"), QStringLiteral("Clerks"));
            w->cmdOkey_Click();
            QVERIFY2(boxes->lastTitle() == QLatin1String("Wrong password or group"),
                     qPrintable(name.trimmed() + QLatin1String(": ") + boxes->lastText()));
            // A new window for each name also keeps the presses per window below the four that end
            // the program.
            delete w;
        }
    }

    void fourthPressEndsTheProgram()
    {
        auto *w = new frmLogin1;
        type(w, QStringLiteral("mwansa"), QStringLiteral("wrong"), QStringLiteral("Clerks"));
        // Three wrong tries are only refused; the fourth press asks for the end of the program,
        // which the recorder counts instead of carrying out.
        for (int i = 0; i < 3; ++i)
            w->cmdOkey_Click();
        QCOMPARE(boxes->endProgramCalls, 0);
        w->cmdOkey_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Login failure"));
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("You have attempted to login more than 3 times, the application will quit"));
        QCOMPARE(boxes->endProgramCalls, 1);
    }
};

QTEST_MAIN(tst_login1)
#include "tst_login1.moc"
