// The login window on the real server: the account outcomes, the limit of three
// checks, the forced password change and the announcement of rejected orders.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/ConnectionSecurity.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/SetupScript.h"
#include "frame/frmChangePassword.h"
#include "frame/frmLogin.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace LoginFixture;

// Drives the login window against a real database and compares three things afterwards: the dialog
// boxes recorded, the rows left in the tables and the static login state in GenModule. Groups,
// branches and settings are created once and shared by all tests, while init and cleanup run
// around each data row, so a row starts without users other than admin and with empty log, branch
// and rejection tables. A typical test stores a User, passes typed values to login and checks the
// outcome; the slots ending in _data feed the slot of the same name. Settings changed inside a
// test are not restored by init, so such a test has to put them back itself.
class tst_login : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned here through a raw pointer: init allocates it and cleanup deletes and nulls it, so it
    // may be used only while a test row is running.
    Platform::RecordingDialogService *boxes = nullptr;

    // The action is bound to the placeholder and must match in full. Since init empties
    // users_logs, the result counts only lines written during the current row.
    int auditLines(const QString &action) const
    {
        return env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = ?"), {action});
    }

    // Gives title and text of the recorded boxes, joined by a bar. It serves as the failure
    // message of many checks, because the box usually tells why a login did not go through, and
    // logsOnOverTls also searches it for a word.
    QString allTexts() const
    {
        QStringList out;
        for (const auto &b : boxes->boxes)
            out << b.title + QStringLiteral(": ") + b.text;
        return out.join(QLatin1Char('|'));
    }

private slots:
    // QtTest runs none of the test slots when this one fails, so the checks here guard the groups
    // and branches that later expectations are built on.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("login"));
        REQUIRE_ENV(*env);
        // The difference between the two groups matters: Clerks may place orders and therefore
        // hear of rejected ones, Viewers may not. noAnnouncementWithoutPlaceOrder depends on
        // PlaceOrder staying out of the Viewers list.
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"),
                         {QStringLiteral("PlaceOrder"), QStringLiteral("General"), QStringLiteral("Insertgrp")}));
        QVERIFY(addGroup(*env, QStringLiteral("Viewers"), {QStringLiteral("General")}));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Kitwe Main')")));
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        // Makes 10001 the workstation's own branch. The expected captions contain its name, Cairo
        // Road, and the rejection test expects orders of 10002 to stay unannounced because of it.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    }
    // Runs before each data row, not just once per test slot, so rows cannot see each other's
    // users, log lines or remembered groups.
    void init()
    {
        TestEnv::resetProgramState();
        GenModule::ShowHelp = QString(); // as a run starts: no help before the main window opens
        // Most tests store a user named mwansa again with other values, so the one from the row
        // before has to go first. The admin row is kept.
        env->exec(QStringLiteral("DELETE FROM users WHERE UserName <> 'admin'"));
        env->truncate({QStringLiteral("users_logs"), QStringLiteral("users_allowed_branches"),
                       QStringLiteral("cachedorders_rejected")});
        boxes = new Platform::RecordingDialogService;
        // These two keys live outside the database, so truncating tables does not reach them. A
        // good login writes the user's group there, and a value left over would preselect a group
        // in a later row.
        for (const char *key : {"UserGroups", "Groups"})
            Platform::SaveSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QLatin1String(key), QString());
    }
    // QtTest calls this after a failed row too. The windows go before the recorder, so that none
    // of them is still alive when the recorder is deleted.
    void cleanup()
    {
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // The typed password and the password key travel encrypted: the test server
    // offers TLS (scripts/db-server.sh gives it a certificate) and the program's
    // connections use it, verified against the server's authority when the
    // settings name one; a certificate from another authority is refused before
    // anything is sent.
    void logsOnOverTls_data()
    {
        QTest::addColumn<QString>("ca"); // "server", "other" or empty
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("logsOn");
        QTest::newRow("offered, nothing set") << "" << "" << true;
        QTest::newRow("required") << "" << "1" << true;
        QTest::newRow("verified against the server's authority") << "server" << "1" << true;
        // DBRequireTLS stays empty in this row, so the refusal has to come from the authority file
        // alone.
        QTest::newRow("certificate of another authority") << "other" << "" << false;
    }
    void logsOnOverTls()
    {
        QFETCH(QString, ca);
        QFETCH(QString, required);
        QFETCH(bool, logsOn);
        // Declared at function level so that the files in it outlive the login further down; the
        // directory and the key in it are removed when the function returns.
        QTemporaryDir other;
        QString caFile;
        if (ca == QLatin1String("server")) {
            caFile = TestEnv::serverCaFile();
        } else if (ca == QLatin1String("other")) {
            caFile = other.filePath(QStringLiteral("ca.pem"));
            // Creates a self-signed certificate that has no part in the server's one. The key is
            // written without a passphrase so that nothing prompts, and the openssl program must
            // be on the path: if it cannot be started, execute returns a negative number and the
            // comparison with 0 fails before a setting has been changed.
            QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                       {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                        QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Other CA"),
                                        QStringLiteral("-keyout"), other.filePath(QStringLiteral("ca-key.pem")),
                                        QStringLiteral("-out"), caFile}),
                     0);
        }
        env->setSetting(QStringLiteral("DBCAFile"), caFile);
        env->setSetting(QStringLiteral("DBRequireTLS"), required);
        // QVERIFY and QCOMPARE leave the function on failure, and the refused row returns early.
        // The guard clears both settings on each of these ways out; otherwise the following tests
        // would connect with a foreign authority.
        const auto restore = qScopeGuard([this] {
            env->setSetting(QStringLiteral("DBCAFile"), QString());
            env->setSetting(QStringLiteral("DBRequireTLS"), QString());
        });
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        QVERIFY(addUser(*env, u));
        // The QPointer turns null once the window is destroyed, so a null w means the login closed
        // its window, and a non-null one that it still waits for input.
        QPointer<frmLogin> w = login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        // A refused connection must leave no trace of a login: no current user, a box that
        // mentions the certificate and no line in the log.
        if (!logsOn) {
            QVERIFY(GenModule::currentUser.isEmpty());
            QVERIFY2(allTexts().contains(QLatin1String("certificate")),
                     qPrintable(allTexts()));
            QCOMPARE(auditLines(QStringLiteral("User Login")), 0);
            return;
        }
        QVERIFY2(!w, qPrintable(allTexts()));
        QCOMPARE(GenModule::currentUser, QStringLiteral("mwansa"));
        // Asks the server about this very session: Ssl_cipher is empty when the connection is not
        // encrypted. That proves more than reading the client's options, which say only what was
        // asked for.
        for (GenConnectionClass *c : {&GenModule::sharedConnection()}) {
            RecordSetPtr rs = c->GetRecordSet(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
            QVERIFY(rs && !rs->eof());
            QVERIFY2(!rs->text(QStringLiteral("Value")).isEmpty(), "the login's connection is not encrypted");
        }
        // Reports use a connection object of their own, so encryption of the shared connection
        // says nothing about this one and it is checked separately.
        GenConnectionClass reports(GenConnectionClass::Access::Report);
        QVERIFY(ConnectionSecurity::encrypted(reports.database()));
    }

    // The program's own account holds only what the set-up grants it, and that is
    // enough to log on and write the audit trail.
    void logsOnWithTheProgramsGrants()
    {
        // The grants come from SetupScript rather than from a list kept here, so a right that the
        // login needs and that is dropped from the set-up makes this test fail.
        QVERIFY(env->useLimitedAccount(env->dbName() + QStringLiteral("_app"), SetupScript::programGrants()));
        // Later tests expect the administrator's account, so the switch back must happen even when
        // a check below fails and leaves the function.
        const auto restore = qScopeGuard([this] { env->useAdminAccount(); });
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        QVERIFY(addUser(*env, u));
        QPointer<frmLogin> w = login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        QVERIFY2(!w, qPrintable(allTexts()));
        QCOMPARE(auditLines(QStringLiteral("User Login")), 1);
        // What the account cannot do.
        GenConnectionClass &c = GenModule::sharedConnection();
        // A refused statement is expected to give a null record set. The count after both attempts
        // still has to be 1: a replaced table would be empty and a dropped one could not be
        // counted.
        QVERIFY(!c.GetRecordSet(QStringLiteral("CREATE OR REPLACE TABLE users_logs (a INT)")));
        QVERIFY(!c.GetRecordSet(QStringLiteral("DROP TABLE users_logs")));
        QCOMPARE(auditLines(QStringLiteral("User Login")), 1);
    }

    // A row holds the stored account, the typed values and the expected outcome. Password and
    // status are QVariant columns so that a row can store NULL, which is different from an empty
    // text. An empty refusal asks for a good login, and an empty failedLine for no audit line
    // other than that of a good login.
    void accountOutcomes_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QVariant>("storedPassword");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("typedGroup");
        QTest::addColumn<QString>("refusal"); // the box's title; empty for a good login
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("failedLine"); // the details of the audit line of a refusal

        const QVariant good = QStringLiteral("Good#Pass1");
        const QVariant enabled = QStringLiteral("Enabled");
        QTest::newRow("good") << "mwansa" << good << enabled << "mwansa" << "Good#Pass1" << "Clerks" << "" << 0 << "";
        // The current user is compared with the stored name, so typing "  MWANSA " must still end
        // as "mwansa". The blanks around the password are dropped as well.
        QTest::newRow("name typed in capitals, blanks around")
            << "mwansa" << good << enabled << "  MWANSA " << " Good#Pass1 " << "Clerks" << "" << 0 << "";
        QTest::newRow("group typed in capitals") << "mwansa" << good << enabled << "mwansa" << "Good#Pass1" << "CLERKS"
                                                 << "" << 0 << "";
        // A user has one group: the server knows it once he is on.
        QTest::newRow("group left empty") << "mwansa" << good << enabled << "mwansa" << "Good#Pass1" << "" << "" << 0
                                          << "";
        // Leaving the group empty must not change how a wrong password is reported.
        QTest::newRow("group left empty, wrong password") << "mwansa" << good << enabled << "mwansa" << "Good#Pass2"
                                                          << "" << "Wrong password or group" << 48 << "";
        QTest::newRow("quote in name and password")
            << "o'brien" << QVariant(QStringLiteral("It's#Mine1")) << enabled << "O'Brien" << "It's#Mine1" << "Clerks"
            << "" << 0 << "";
        // The server checks the password and does not say whether the name exists (that
        // would tell anyone the users' names): these refusals look alike, and the server,
        // not the program, counts them (no audit line: nobody is logged on to write it).
        QTest::newRow("unknown user") << "mwansa" << good << enabled << "banda" << "Good#Pass1" << "Clerks"
                                      << "Wrong password or group" << 48 << "";
        // Pasted into the text of a statement, this name would close the quote and add a condition
        // that is true for all rows. The ordinary refusal shows that it was taken as a plain name.
        QTest::newRow("name that rewrites the statement")
            << "mwansa" << good << enabled << "x' OR '1'='1" << "Good#Pass1" << "Clerks" << "Wrong password or group"
            << 48 << "";
        QTest::newRow("wrong password") << "mwansa" << good << enabled << "mwansa" << "Good#Pass2" << "Clerks"
                                        << "Wrong password or group" << 48 << "";
        // Case counts in the password, although it does not in the name or the group.
        QTest::newRow("password in other case") << "mwansa" << good << enabled << "mwansa" << "good#pass1" << "Clerks"
                                                << "Wrong password or group" << 48 << "";
        QTest::newRow("password that rewrites the statement")
            << "mwansa" << good << enabled << "mwansa" << "' OR '1'='1" << "Clerks" << "Wrong password or group" << 48 << "";
        // The user sees the same box as for a wrong password, but here the password was right, so
        // the attempt does leave an audit line with the reason.
        QTest::newRow("wrong group") << "mwansa" << good << enabled << "mwansa" << "Good#Pass1" << "Viewers"
                                     << "Wrong password or group" << 48 << "mwansa: wrong group";
        // A user without an account of his own logs on with no password.
        QTest::newRow("no account, typed empty")
            << "mwansa" << QVariant() << enabled << "mwansa" << "" << "Clerks" << "Wrong password or group" << 48 << "";
        QTest::newRow("no account, typed text")
            << "mwansa" << QVariant() << enabled << "mwansa" << "Good#Pass1" << "Clerks" << "Wrong password or group"
            << 48 << "";
        QTest::newRow("suspended") << "mwansa" << good << QVariant(QStringLiteral("Suspended")) << "mwansa"
                                   << "Good#Pass1" << "Clerks" << "Account Suspended" << 16 << "mwansa: suspended account";
        QTest::newRow("closed") << "mwansa" << good << QVariant(QStringLiteral("Closed")) << "mwansa" << "Good#Pass1"
                                << "Clerks" << "Account disabled" << 16 << "mwansa: disabled account";
        // The capitals show that the status is compared without regard to case. Closed and
        // disabled accounts share one title and one audit text, whereas a suspended account has
        // its own.
        QTest::newRow("disabled") << "mwansa" << good << QVariant(QStringLiteral("DISABLED")) << "mwansa"
                                  << "Good#Pass1" << "Clerks" << "Account disabled" << 16 << "mwansa: disabled account";
        QTest::newRow("control characters in the name")
            << "mwansa" << good << enabled << QStringLiteral("ban\nda\r\t\x01\u2028") << "Good#Pass1" << "Clerks"
            << "Wrong password or group" << 48 << "";
        // The status cannot be read: the login fails instead of going on.
        QTest::newRow("status NULL") << "mwansa" << good << QVariant() << "mwansa" << "Good#Pass1" << "Clerks"
                                     << "Login error" << 48 << "";
    }
    // Runs one row of the table above: stores the account, logs in once and then checks the
    // window, the program state and the log together.
    void accountOutcomes()
    {
        QFETCH(QString, storedName);
        QFETCH(QVariant, storedPassword);
        QFETCH(QVariant, status);
        QFETCH(QString, typedName);
        QFETCH(QString, typedPassword);
        QFETCH(QString, typedGroup);
        QFETCH(QString, refusal);
        QFETCH(int, style);
        QFETCH(QString, failedLine);
        User u;
        u.name = storedName;
        u.password = storedPassword;
        u.status = status;
        QVERIFY(addUser(*env, u));

        QPointer<frmLogin> w = login(typedName, typedPassword, typedGroup);
        // A good login shows no box at all, closes the window and opens the main one. Comparing
        // with storedName rather than typedName checks that the stored spelling is kept.
        if (refusal.isEmpty()) {
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->titles().join(QLatin1Char('|'))));
            QVERIFY(!w); // closed after a good login
            QCOMPARE(GenModule::currentUser, storedName);
            QCOMPARE(auditLines(QStringLiteral("User Login")), 1);
            QVERIFY(frmMain::instance());
        } else {
            // Comparing the whole list of titles also fails when a second box follows the right
            // one.
            QCOMPARE(boxes->titles(), QStringList{refusal});
            QCOMPARE(boxes->lastStyle(), style);
            QVERIFY(w); // still open for another try
            QVERIFY(GenModule::currentUser.isEmpty());
            QCOMPARE(auditLines(QStringLiteral("User Login")), 0);
            QVERIFY(!frmMain::instance());
        }
        // Counts lines of any action other than a good login, so an unexpected entry under another
        // name is noticed too.
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action <> 'User Login'")),
                 failedLine.isEmpty() ? 0 : 1);
        if (failedLine.isEmpty())
            return;
        // The check above has proved that exactly one line exists, so no condition is needed here.
        // For the wrong group the text is "Failed Login|mwansa|mwansa: wrong group". IFNULL keeps
        // the name readable on failure, since CONCAT gives NULL as soon as one part is NULL.
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT(log_action, '|', IFNULL(UserName, 'NULL'), '|', "
                                            "log_details) FROM users_logs"))
                     .toString(),
                 QStringLiteral("Failed Login|") + storedName + QLatin1Char('|') + failedLine);
        // The typed password must not end up in the log. An empty one is left out because the
        // pattern would become '%%' and match the line whatever it says. A new row whose password
        // contains % or _ would have these act as wildcards here.
        if (!typedPassword.isEmpty())
            QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_details LIKE CONCAT('%', ?, '%')"),
                                {typedPassword}),
                     0);
    }

    // The group box offers the group the typed name had at its last login here, or
    // the only group there is; a name not known leaves the choice to the user.
    void groupPreselected_data()
    {
        QTest::addColumn<QString>("known");  // the store's name<TAB>group lines
        QTest::addColumn<QString>("groups"); // the groups the last login listed
        QTest::addColumn<QStringList>("names"); // typed in turn
        QTest::addColumn<QString>("selected");
        const QString known = QStringLiteral("banda\tClerks\nmwansa\tViewers");
        const QString both = QStringLiteral("Clerks\nViewers");
        QTest::newRow("the name's group") << known << both << QStringList{"mwansa"} << "Viewers";
        QTest::newRow("the other name's group") << known << both << QStringList{"banda"} << "Clerks";
        QTest::newRow("name in capitals, blanks around") << known << both << QStringList{" MWANSA "} << "Viewers";
        QTest::newRow("unknown name") << known << both << QStringList{"zulu"} << "";
        // The first name selects Viewers and the second has no entry, so the box must go back to
        // empty instead of keeping the group of the name typed before.
        QTest::newRow("unknown name after a known one") << known << both << QStringList{"mwansa", "zulu"} << "";
        QTest::newRow("the only group") << QString() << "Clerks" << QStringList{"zulu"} << "Clerks";
        // A remembered group counts only while it is in the list of groups: Auditors is stored for
        // the name but not offered, so nothing is selected.
        QTest::newRow("a group no longer listed") << "mwansa\tAuditors" << both << QStringList{"mwansa"} << "";
    }
    void groupPreselected()
    {
        QFETCH(QString, known);
        QFETCH(QString, groups);
        QFETCH(QStringList, names);
        QFETCH(QString, selected);
        // Both values are stored before the window is constructed, so it finds them no matter at
        // which point it reads them.
        Platform::SaveSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("UserGroups"), known);
        Platform::SaveSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("Groups"), groups);
        auto *w = new frmLogin;
        auto *name = w->findChild<QLineEdit *>(QStringLiteral("txtUserName"));
        for (const QString &typed : names) {
            // Without clearing, the second name would be added to the first and give "mwansazulu".
            name->clear();
            // Key clicks change the text letter by letter, as a user does, so the choice passes
            // through unknown beginnings such as "mwans" before the full name is there. Only the
            // selection after the last letter is checked.
            QTest::keyClicks(name, typed);
        }
        QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("cboGroup"))->currentText(), selected);
    }

    // A good login keeps the user's group for the next one, whatever case it was typed in.
    void groupKeptForTheNextLogin()
    {
        // Starts the store with another user's entry, so that the end of the test can tell adding
        // an entry from overwriting the whole store.
        Platform::SaveSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("UserGroups"),
                              QStringLiteral("banda\tViewers"));
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        QVERIFY(addUser(*env, u));
        QVERIFY(!login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("CLERKS")));
        QVERIFY(boxes->boxes.isEmpty());
        // Stands for ending and restarting the program: windows and static state are gone, while
        // the stored settings remain, because init does not run in between.
        disposeWindows();
        TestEnv::resetProgramState();
        auto *w = new frmLogin;
        auto *name = w->findChild<QLineEdit *>(QStringLiteral("txtUserName"));
        auto *group = w->findChild<QComboBox *>(QStringLiteral("cboGroup"));
        name->setText(QStringLiteral("mwansa"));
        // CLERKS was typed, yet the group comes back in the spelling of the groups table. The
        // check for banda below shows that his entry survived the login of mwansa.
        QCOMPARE(group->currentText(), QStringLiteral("Clerks"));
        name->setText(QStringLiteral("banda"));
        QCOMPARE(group->currentText(), QStringLiteral("Viewers"));
    }

    // One login is used to check all that it leaves behind: branches, personal rights, group
    // rights, the audit line and the captions.
    void goodLoginFillsLoginState()
    {
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        u.canAuthorize = u.canModify = true;
        QVERIFY(addUser(*env, u));
        // The row of the other user is there to be left out: a query that forgot the name would
        // bring 10003 into the list.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_allowed_branches (UserName, SortCode) VALUES "
                                         "('mwansa', '10002'), ('other', '10003'), ('mwansa', '10004')")));
        login(QStringLiteral("Mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("clerks"));
        QVERIFY(boxes->boxes.isEmpty());
        // The list starts with 00000 and goes on with the user's own codes, so 10002 and 10004
        // give "00000,10002,10004".
        QCOMPARE(GenModule::allowedBranches, QStringLiteral("00000,10002,10004"));
        QVERIFY(GenModule::CanAuthorize && GenModule::CanModifySeries);
        // These two rights were not set on the user, which shows that each flag is read for
        // itself.
        QVERIFY(!GenModule::CanReviewOrders && !GenModule::CanSendOrders);
        // PlaceOrder and Admin come from the group, not from the user's row: Clerks was created
        // with the first and without the second.
        QVERIFY(GenModule::isYes(GenModule::PlaceOrder));
        QVERIFY(GenModule::isNo(GenModule::Admin));
        // The expected "mwansa|" says two things: the log has the stored name although Mwansa was
        // typed, and the details are empty rather than NULL, since NULL would make the whole
        // CONCAT result NULL.
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT(UserName, '|', log_details) FROM users_logs "
                                            "WHERE log_action = 'User Login'"))
                     .toString(),
                 QStringLiteral("mwansa|"));
        frmMain *main = frmMain::instance();
        QVERIFY(main && main->isVisible() && main->isEnabled());
        QCOMPARE(main->windowTitle(), QStringLiteral("Pelquin_CLIENT - Example Bank-Cairo Road-<User: mwansa>"));
        QVERIFY(!ChildWindows::find(QStringLiteral("frmChangePassword")));
    }

    // With no rows for the user the list still holds 00000, so it never becomes an empty text
    // after a login.
    void userWithoutAllowedBranches()
    {
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        QVERIFY(addUser(*env, u));
        login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        QCOMPARE(GenModule::allowedBranches, QStringLiteral("00000"));
    }

    void fourthOkEndsProgramWithoutCheck()
    {
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        QVERIFY(addUser(*env, u));
        // One window receives all four attempts, the way a user would retry, instead of a new
        // window for each.
        auto *w = new frmLogin;
        for (int i = 0; i < 3; ++i)
            pressOk(w, QStringLiteral("mwansa"), QStringLiteral("nope"), QStringLiteral("Clerks"));
        // Each wrong password has shown its own box and the program still runs, so the limit takes
        // effect on the fourth OK and not on the third failure.
        QCOMPARE(boxes->boxes.size(), 3);
        QCOMPARE(boxes->endProgramCalls, 0);
        // The right password no longer counts.
        pressOk(w, QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        QCOMPARE(boxes->boxes.size(), 4);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Login failure"));
        QCOMPARE(boxes->lastStyle(), 48);
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("You have attempted to login more than 3 times, the application will quit"));
        // The recorder counts the request to end the program, so the test goes on and can check
        // that the right password led to no login.
        QCOMPARE(boxes->endProgramCalls, 1);
        QCOMPARE(auditLines(QStringLiteral("User Login")), 0);
        QVERIFY(GenModule::currentUser.isEmpty());
    }

    void cancelEndsWithoutAuditLine()
    {
        auto *w = new frmLogin;
        w->cmdCancel_Click();
        QCOMPARE(boxes->endProgramCalls, 1);
        // Counts the whole table instead of one action, because cancelling should not write a line
        // of any kind.
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    // A new or reset password logs on at the server only to be changed: the login
    // asks for the change first and goes on with the new password.
    void firstLoginChangesThePasswordFirst()
    {
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        // This field takes an SQL expression, not a value; passwordAge uses it for date
        // arithmetic.
        u.lastChangeSql = QStringLiteral("NULL");
        QVERIFY(addUser(*env, u));
        QPointer<frmLogin> w = login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastText(), QStringLiteral("Your password has has not been changed. Please change it."));
        // Here the login stops halfway: its window stays, there is no main window and no current
        // user. An expired password is handled differently, as passwordAge shows, with the login
        // completed first.
        QVERIFY(w);
        QVERIFY(!frmMain::instance());
        QVERIFY(GenModule::currentUser.isEmpty());
        auto *change = ChildWindows::findWindow<frmChangePassword>(QStringLiteral("frmChangePassword"));
        QVERIFY(change && change->isVisible() && change->isForced());
        QCOMPARE(change->windowTitle(), QStringLiteral("CHANGE PASSWORD - <user : mwansa>"));
        change->findChild<QLineEdit *>(QStringLiteral("txtOldPass"))->setText(QStringLiteral("Good#Pass1"));
        change->findChild<QLineEdit *>(QStringLiteral("txtNewPass"))->setText(QStringLiteral("Mine#Pass2"));
        change->findChild<QLineEdit *>(QStringLiteral("txtConfirmPass"))->setText(QStringLiteral("Mine#Pass2"));
        change->cmdChange_Click();
        // Windows closed through deleteLater are destroyed only when their deferred delete event
        // is delivered. No event loop runs inside the test, so the events are sent by hand;
        // otherwise w could still be set in the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(boxes->lastText(), QStringLiteral("Password Updated Successfully"));
        QVERIFY(!w); // the login went on with the new password
        QCOMPARE(GenModule::currentUser, QStringLiteral("mwansa"));
        frmMain *main = frmMain::instance();
        QVERIFY(main && main->isVisible() && main->isEnabled());
        // The date was NULL before, and that is what caused the demand; once it is filled, the
        // same reason no longer applies at the next login.
        QVERIFY(!env->scalar(QStringLiteral("SELECT LastPasswordChangeDate FROM users WHERE UserName = 'mwansa'"))
                     .isNull());
        // One line in all: the first, halted attempt is not logged as a login.
        QCOMPARE(auditLines(QStringLiteral("User Login")), 1);
    }

    void passwordAge_data()
    {
        QTest::addColumn<QString>("lastChange");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("message"); // empty: no change asked for

        // A password expires as soon as its age reaches the limit: with 30 days allowed, ages of
        // 31 and 30 are refused and 29 passes. By the same rule a limit of 0 expires a password
        // changed just now.
        QTest::newRow("expired") << "NOW() - INTERVAL 31 DAY" << 30 << "Your password has expired. Please change it.";
        QTest::newRow("expires today") << "NOW() - INTERVAL 30 DAY" << 30
                                       << "Your password has expired. Please change it.";
        QTest::newRow("zero days") << "NOW()" << 0 << "Your password has expired. Please change it.";
        QTest::newRow("still valid") << "NOW() - INTERVAL 29 DAY" << 30 << "";
    }
    void passwordAge()
    {
        QFETCH(QString, lastChange);
        QFETCH(int, days);
        QFETCH(QString, message);
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        u.lastChangeSql = lastChange;
        u.passwordDays = days;
        QVERIFY(addUser(*env, u));
        QPointer<frmLogin> w = login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        // Whether or not the password has expired, the login itself is complete: its window is
        // gone and the main window is shown.
        QVERIFY(!w);
        frmMain *main = frmMain::instance();
        QVERIFY(main && main->isVisible());
        // The caption carries the branch and user also after a forced change.
        QCOMPARE(main->windowTitle(), QStringLiteral("Pelquin_CLIENT - Example Bank-Cairo Road-<User: mwansa>"));
        auto *change = ChildWindows::findWindow<frmChangePassword>(QStringLiteral("frmChangePassword"));
        if (message.isEmpty()) {
            QVERIFY(boxes->boxes.isEmpty());
            QVERIFY(main->isEnabled());
            QVERIFY(!change);
        } else {
            QCOMPARE(boxes->boxes.size(), 1);
            QCOMPARE(boxes->lastText(), message);
            QCOMPARE(boxes->lastStyle(), 0);
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Pelquin"));
            // The main window is visible but disabled, so the user can do nothing there while the
            // forced change is open.
            QVERIFY(!main->isEnabled());
            QVERIFY(change && change->isVisible() && change->isForced());
            // The branch name is part of this caption because the login was completed; in
            // firstLoginChangesThePasswordFirst it is missing.
            QCOMPARE(change->windowTitle(), QStringLiteral("CHANGE PASSWORD - Cairo Road-<user : mwansa>"));
        }
        // The line is written in the expired case too, without waiting for the new password.
        QCOMPARE(auditLines(QStringLiteral("User Login")), 1);
    }

    void rejectedOrdersAnnouncedOnce()
    {
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        QVERIFY(addUser(*env, u));
        // The server lets him write in his workstation's branch only when it is one of his.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_allowed_branches (UserName, SortCode) VALUES "
                                         "('mwansa', '10001')")));
        // Of these four rows only the first two qualify, being of branch 10001 and not yet
        // announced. The third belongs to another branch. The fourth has the same OrderID as the
        // first but was announced before.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders_rejected (OrderID, SortCode, ClientName, StartingChequeNo, EndChequeNo, "
            "rejection_reason, is_alerted, alert_date, alert_user) VALUES "
            "('EB-10001-A', '10001', 'Mwansa Trading Ltd', '000151', '000200', 'Bad signature', 0, NULL, NULL), "
            "('EB-10001-B', '10001', 'Banda Farms', '000001', '000025', NULL, 0, NULL, NULL), "
            "('EB-10002-C', '10002', 'Kitwe Stores', '000001', '000050', 'Closed account', 0, NULL, NULL), "
            // Rejected, announced, resent and rejected again: the old row keeps its announcement.
            "('EB-10001-A', '10001', 'Mwansa Trading Ltd', '000151', '000200', 'Old reason', 1, "
            "'2020-01-02 03:04:05', 'zulu')")));

        login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        QCOMPARE(boxes->boxes.size(), 2);
        QCOMPARE(boxes->boxes.at(0).text,
                 QStringLiteral("This book was rejected Mwansa Trading Ltd : 000151 to 000200 : Bad signature"));
        QCOMPARE(boxes->boxes.at(0).style, 0);
        QCOMPARE(boxes->boxes.at(0).title, QStringLiteral("Pelquin"));
        // The reason of this order is NULL, which must appear as nothing after the last colon and
        // must not suppress the message.
        QCOMPARE(boxes->boxes.at(1).text, QStringLiteral("This book was rejected Banda Farms : 000001 to 000025 : "));
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected"),
                            QStringLiteral("SortCode = '10001' AND is_alerted = 1 AND alert_user = 'mwansa' "
                                           "AND alert_date IS NOT NULL")),
                 2);
        // Shows that marking does not go by OrderID alone: EB-10001-A occurs twice, and the older
        // row must keep its own user and date.
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected"),
                            QStringLiteral("alert_user = 'zulu' AND alert_date = '2020-01-02 03:04:05'")),
                 1);
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected"), QStringLiteral("SortCode = '10002' AND is_alerted = 0")),
                 1);

        // The next login announces nothing.
        disposeWindows();
        // Only the windows and the recorded boxes are cleared. The table stays as the first login
        // left it, so it is the marks in is_alerted that keep the second login quiet.
        boxes->clear();
        login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void noAnnouncementWithoutPlaceOrder()
    {
        User u;
        u.name = QStringLiteral("viewer");
        u.password = QStringLiteral("Good#Pass1");
        // Set explicitly because the other tests leave the group at the fixture's default, with
        // which they log on as Clerks.
        u.group = QStringLiteral("Viewers");
        QVERIFY(addUser(*env, u));
        // This order would be announced to a clerk, so the silence can only come from the missing
        // right. The insert names no is_alerted value, and the last check relies on the column's
        // default being 0.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (OrderID, SortCode, ClientName) VALUES "
                                         "('EB-10001-A', '10001', 'Mwansa Trading Ltd')")));
        login(QStringLiteral("viewer"), QStringLiteral("Good#Pass1"), QStringLiteral("Viewers"));
        QVERIFY(boxes->boxes.isEmpty());
        // The order must stay unmarked, or a later login by someone who may place orders would not
        // hear of it.
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected"), QStringLiteral("is_alerted = 0")), 1);
    }
};

// Generates the main function with an application object and runs the class. The moc file has to
// be included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_login)
#include "tst_login.moc"
