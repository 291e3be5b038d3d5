// The set-up wizard: its script runner, the boxes of a failing statement and of a
// missing script, and a whole new database made through it that the login then
// accepts with the first administrator it made.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/frmSystemConfigurator.h"
#include "core/ChildWindows.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/ServerAccount.h"
#include "core/Settings.h"
#include "core/SetupScript.h"
#include "frame/frmChangePassword.h"
#include "frame/frmLogin.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QtTest>

using namespace LoginFixture;

// Runs the set-up wizard against the test server and compares the boxes shown, the settings file
// and the databases and accounts that result. A typical test puts a script where the wizard looks,
// fills step 1 through wizardForNewDatabase, changes the boxes it is about and calls
// cmdGenerateDB_Click. init removes the script and the new database, so a test has to write the
// script it needs; cleanup removes what was made on the server. The longest test goes on through
// the second step, the login and the forced change of password.
class tst_setupwizard : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made in init and deleted in cleanup, so the boxes a test sees are its own.
    Platform::RecordingDialogService *boxes = nullptr;
    // The test database's name with "_new" added. It is dropped before and after each test, so it
    // must never name a database that is to be kept.
    QString newDb;
    // Raised by the launcher set in initTestCase, which stands in for opening a real login window.
    int loginWindowsShown = 0;

    // A misspelt name stops the whole run with that name in the message, instead of failing later
    // on a null pointer. A box that is expected to be absent must therefore be looked up with
    // findChild directly.
    static QLineEdit *box(QWidget *w, const char *name)
    {
        auto *e = w->findChild<QLineEdit *>(QLatin1String(name));
        if (!e)
            qFatal("no box %s", name);
        return e;
    }
    // Gives true only if every byte was taken. An earlier script at the path is replaced, and the
    // file is closed on return, so the wizard can read it at once.
    bool writeScript(const QString &path, const QByteArray &text) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }
    // Where the wizard looks first; missingScript relies on nothing being there.
    QString scriptPath() const { return env->programDir() + QStringLiteral("/data/InitScript.sql"); }
    // Reads the script from the source tree, so these tests run the statements the program ships
    // with. An unreadable file gives an empty array.
    static QByteArray projectScript()
    {
        QFile f(QStringLiteral(PELQUIN_SOURCE_DIR "/data/InitScript.sql"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Step 1 filled for a database of the test's own, with its first administrator.
    frmSystemConfigurator *wizardForNewDatabase(const QString &admin = QStringLiteral("chief"),
                                                const QString &password = QStringLiteral("First#Pass1"))
    {
        // Has no parent and is not deleted by the tests; disposeWindows in cleanup takes care of
        // it.
        auto *w = new frmSystemConfigurator;
        box(w, "txtDatabaseName")->setText(newDb);
        box(w, "txtAdminName")->setText(admin);
        box(w, "txtAdminPassword")->setText(password);
        // The confirmation repeats the password, so a test of differing passwords has to overwrite
        // this box afterwards.
        box(w, "txtAdminConfirm")->setText(password);
        box(w, "txtServerAdmin")->setText(env->serverUser());
        box(w, "txtServerAdminPassword")->setText(env->serverPassword());
        return w;
    }
    // The raw bytes let a test compare the whole file, or look for a secret under whatever key it
    // might stand. A file that cannot be opened reads as empty.
    static QByteArray settingsFile()
    {
        QFile f(GenModule::settingsFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Counts rows in the new database whatever database the connection is on. Table and condition
    // go into the statement as plain text, so pass only fixed text; the default condition 1 counts
    // all rows.
    int countIn(const QString &table, const QString &where = QStringLiteral("1")) const
    {
        return env->scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`.%2 WHERE %3").arg(newDb, table, where)).toInt();
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("wizard"));
        REQUIRE_ENV(*env);
        newDb = env->dbName() + QStringLiteral("_new");
        // Captures this object, so cleanupTestCase replaces it with an empty launcher.
        GenModule::setLoginWindowLauncher([this] { ++loginWindowsShown; });
    }
    void init()
    {
        TestEnv::resetProgramState();
        // cleanup drops it too, but a run that broke off may have left it, and users in it would
        // make the wizard refuse it as an existing database.
        env->exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(newDb));
        QFile::remove(scriptPath());
        QDir().mkpath(env->programDir() + QStringLiteral("/data"));
        // QFile::copy does not overwrite, so the old copy goes first. Fresh copies keep one test's
        // files from reaching the next.
        for (const char *file : {"Rights.sql", "Upgrade.sql"}) {
            const QString name = QLatin1String(file);
            QFile::remove(env->programDir() + QStringLiteral("/data/") + name);
            QVERIFY(QFile::copy(QStringLiteral(PELQUIN_SOURCE_DIR "/data/") + name,
                                env->programDir() + QStringLiteral("/data/") + name));
        }
        loginWindowsShown = 0;
        boxes = new Platform::RecordingDialogService;
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    }
    void cleanup()
    {
        // Same order as at the end of any test here: windows first, then the recorder they may
        // still report to.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
        env->exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(newDb));
        // Accounts belong to the server and not to a database, so dropping the database alone
        // would leave them behind.
        TestEnv::dropAccountsOf(env->admin(), newDb);
        // Made by cannotCreateDatabases. Dropping it here also clears it when that test stops
        // halfway.
        env->exec(QStringLiteral("DROP USER IF EXISTS '%1_weak'@'127.0.0.1'").arg(newDb));
        env->useAdminAccount();
    }
    void cleanupTestCase()
    {
        GenModule::setLoginWindowLauncher({});
        env.reset();
    }

    void statements_data()
    {
        // Each row pairs a script with the exact list of statements it must split into.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("line break after the last") << "A;B;\r\n" << QStringList{"A", "B"};
        QTest::newRow("no final semicolon") << "A;B" << QStringList{"A", "B"};
        // Comments with no statement after them give nothing to run, while the next row shows that
        // a comment before a statement stays part of it.
        QTest::newRow("comments alone") << "-- one\n;A;\n-- two\n" << QStringList{"A"};
        QTest::newRow("comment before a statement") << "-- note\nA;" << QStringList{"-- note\nA"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only semicolons") << ";;\r\n;" << QStringList{};
        // A routine's body holds ";": the client's DELIMITER lines say where it ends.
        QTest::newRow("delimiter")
            << "A;\nDELIMITER $$\nCREATE P() BEGIN a; b; END$$\nDELIMITER ;\nC;"
            << QStringList{"A", "CREATE P() BEGIN a; b; END", "C"};
        // The delimiter is never set back, which must not matter. The two line breaks after the
        // first $$ stay at the head of the second routine, but the one after the last $$ makes no
        // statement.
        QTest::newRow("two routines") << "DELIMITER $$\nP BEGIN x; END$$\n\nQ BEGIN y; END$$\n"
                                      << QStringList{"P BEGIN x; END", "\n\nQ BEGIN y; END"};
    }
    void statements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(SetupScript::statements(script), statements);
    }

    void databaseNameStaysOneName()
    {
        // Inside backticks a backtick is written twice, so a`b becomes a``b and the semicolon
        // after it stays part of the name instead of ending the statement.
        QCOMPARE(SetupScript::withDatabaseName(QStringLiteral("USE `{{DBName}}`;"), QStringLiteral("a`b; DROP")),
                 QStringLiteral("USE `a``b; DROP`;"));
    }

    void openingOnEmptySettings()
    {
        // init has just written ShowHelp to the settings, so the file is removed again, and before
        // the window is made, to see the wizard's own defaults.
        QFile::remove(QStringLiteral("configs.ini"));
        auto *w = new frmSystemConfigurator;
        QCOMPARE(box(w, "txtServerIP")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(box(w, "txtDatabaseName")->text(), QStringLiteral("tarvo_pelquin_client"));
        QCOMPARE(box(w, "txtServerAdmin")->text(), QString());
        // No account of the program's own is typed or kept; every secret is typed unseen.
        QVERIFY(!w->findChild<QLineEdit *>(QStringLiteral("txtPassword")));
        for (const char *secret : {"txtServerAdminPassword", "txtAdminPassword", "txtAdminConfirm", "txtPasswordKey"})
            QCOMPARE(box(w, secret)->echoMode(), QLineEdit::Password);
        // -1 is Qt's index for no entry chosen.
        QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("cboODBC"))->currentIndex(), -1);
        QVERIFY(w->onStep1());
    }

    void steps()
    {
        // Set before the window is made, since the wizard shows the series it finds at that
        // moment.
        env->setSetting(QStringLiteral("SeriesType"), QStringLiteral("Running"));
        auto *w = new frmSystemConfigurator;
        // The blanks on both sides must be gone from the stored value.
        box(w, "txtServerIP")->setText(QStringLiteral(" 127.0.0.1 "));
        w->cmdNextStep1_Click();
        QVERIFY(!w->onStep1());
        QCOMPARE(GenModule::ReadIni(QStringLiteral("DBipNum")), QStringLiteral("127.0.0.1"));
        // A missing key would give back "absent"; the empty answer shows that the key was written
        // without a value.
        QCOMPARE(GenModule::ReadIni(QStringLiteral("fileDSN"), QStringLiteral("absent")), QString());
        // Going back and forward again must neither lose the step nor open the login window early,
        // which the count of 1 further down confirms.
        w->cmdPreviousStep2_Click();
        QVERIFY(w->onStep1());
        w->cmdNextStep1_Click();
        box(w, "txtSortCode")->setText(QStringLiteral(" 10001 "));
        w->cmdNextStep2_Click();
        QCOMPARE(GenModule::ReadIni(QStringLiteral("sortCode")), QStringLiteral("10001"));
        // The series shown was the one in force, so Next keeps it.
        QCOMPARE(GenModule::ReadIni(QStringLiteral("SeriesType")), QStringLiteral("Running"));
        QCOMPARE(loginWindowsShown, 1);
        QVERIFY(GenModule::sortCode.isEmpty()); // the login state is not changed
        QVERIFY(boxes->boxes.isEmpty());
    }

    void lineBreakIsRefusedAndSaid_data()
    {
        // The slot's name without "_Click", which the test adds before calling it. The label
        // column is the wording the message uses for the box.
        QTest::addColumn<QString>("step"); // the button pressed
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("label");
        QTest::newRow("next, server") << "cmdNextStep1" << "txtServerIP" << "Server IP No.";
        QTest::newRow("create, database") << "cmdGenerateDB" << "txtDatabaseName" << "Database";
        QTest::newRow("next, sort code") << "cmdNextStep2" << "txtSortCode" << "Sort Code";
    }
    void lineBreakIsRefusedAndSaid()
    {
        // Written as typed, the text after the line break became a key of its own.
        QFETCH(QString, step);
        QFETCH(QString, control);
        QFETCH(QString, label);
        QFile f(QStringLiteral("configs.ini"));
        auto *w = wizardForNewDatabase();
        // The sort code belongs to step 2, so step 1 is saved first. The copy of the file is read
        // only after that, because this Next writes settings too.
        if (step == QLatin1String("cmdNextStep2"))
            w->cmdNextStep1_Click();
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray atStep = f.readAll();
        // The same QFile is opened again after the press, and open fails on a file that is already
        // open.
        f.close();
        const bool onStep1 = w->onStep1();
        box(w, qPrintable(control))->setText(QStringLiteral("x\nPasswordKey=chosen"));
        // Called by name so that the table can choose the button. The result is checked because an
        // unknown slot only returns false.
        QVERIFY(QMetaObject::invokeMethod(w, qPrintable(step + QStringLiteral("_Click"))));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Settings not saved")});
        QCOMPARE(boxes->lastText(), QStringLiteral("The ") + label
                                        + QStringLiteral(" holds a line break, which the settings file configs.ini "
                                                         "cannot keep. Nothing was saved; please type it on one line."));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte by byte: neither the box with the line break nor the good boxes beside it
        // may have been saved.
        QCOMPARE(f.readAll(), atStep);
        QCOMPARE(w->onStep1(), onStep1); // the wizard stays where it was
        QCOMPARE(loginWindowsShown, 0);
        // Matters most for the create row, where the refusal has to come before the server is
        // asked for anything.
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = ?"),
                             {newDb})
                     .toInt(),
                 0);
    }

    void oneWizardWindow()
    {
        // Asking twice must give back the window already open, not a second one.
        frmSystemConfigurator *a = frmSystemConfigurator::showWizard();
        QCOMPARE(frmSystemConfigurator::showWizard(), a);
    }

    void newDatabaseAcceptedByTheLogin()
    {
        QVERIFY(writeScript(scriptPath(), projectScript()));
        // The database is made before any sort code is known, so the administrator's branch can
        // only come from step 2, as checked further down.
        LoginFixture::removeSetting(QStringLiteral("sortCode"));
        // An earlier version kept shared accounts and the password key here.
        for (const char *key : {"DBUserName", "DBPassWord", "ReportUserName", "ReportPassWord", "PasswordKey"})
            env->setSetting(QLatin1String(key), QStringLiteral("old-shared-secret"));
        // The session's connection is open on the database of the settings before.
        RecordSetPtr before = GenModule::sharedConnection().GetRecordSet(QStringLiteral("SELECT DATABASE() AS d"));
        // Proves that the connection was open on the old database; otherwise finding it on the new
        // one later would show nothing.
        QVERIFY2(before, qPrintable(GenModule::sharedConnection().lastError().text()));
        QCOMPARE(before->text(QStringLiteral("d")), env->dbName());
        // As at a first start, nobody has logged in.
        ServerAccount::clearSession();
        auto *w = wizardForNewDatabase();
        w->cmdGenerateDB_Click();
        // Success shows no box at all; if one appears, its title and text become the failure
        // message.
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->lastTitle() + QStringLiteral(": ") + boxes->lastText()));
        // The settings name the server and the database, and no account, password
        // or key: neither the earlier ones nor the server administrator typed.
        QCOMPARE(GenModule::ReadIni(QStringLiteral("DBName")), newDb);
        for (const char *key : {"DBUserName", "DBPassWord", "ReportUserName", "ReportPassWord", "PasswordKey"})
            QCOMPARE(GenModule::ReadIni(QLatin1String(key), QString()), QString());
        // Looks through the whole file, since reading the known keys would miss a secret kept
        // under another one.
        QVERIFY(!settingsFile().contains("old-shared-secret"));
        QVERIFY(!settingsFile().contains(env->serverPassword().toUtf8()));
        // The equals sign and the carriage return make this match only a whole value, so a user
        // name that happens to be part of a longer value does not count.
        QVERIFY(!settingsFile().contains(("=" + env->serverUser() + "\r").toUtf8()));
        QCOMPARE(box(w, "txtServerAdminPassword")->text(), QString());
        // The first administrator is an account of his own, and the only one made.
        QCOMPARE(env->scalar(QStringLiteral("SELECT GROUP_CONCAT(User) FROM mysql.global_priv WHERE User LIKE "
                                            "CONCAT(?, '/%') AND JSON_VALUE(Priv, '$.is_role') IS NULL"),
                             {newDb})
                     .toString(),
                 newDb + QStringLiteral("/chief"));
        // Every connection of this session now goes to the new database.
        QCOMPARE(GenModule::sharedConnection().databaseName(), newDb);
        QCOMPARE(countIn(QStringLiteral("groups"), QStringLiteral("GroupName = 'Administrators' AND Admin = 'Yes'")), 1);
        // The empty change date marks a password never changed by its owner, which goes with the
        // demand for a new one at the first login below.
        QCOMPARE(countIn(QStringLiteral("users"),
                         QStringLiteral("UserName = 'chief' AND GroupName = 'Administrators' AND "
                                        "LastPasswordChangeDate IS NULL AND Status = 'Enabled'")),
                 1);
        // The one-time password leaves the screen once stored.
        QCOMPARE(box(w, "txtAdminPassword")->text(), QString());

        w->cmdNextStep1_Click();
        box(w, "txtBankName")->setText(QStringLiteral("Example Bank"));
        box(w, "txtBankInitials")->setText(QStringLiteral("EB"));
        box(w, "txtSortCode")->setText(QStringLiteral("20001"));
        // Index 2 is the entry saved as "Running", so reordering the list would break this test.
        w->findChild<QComboBox *>(QStringLiteral("cboSeries"))->setCurrentIndex(2);
        w->cmdNextStep2_Click();
        QCOMPARE(loginWindowsShown, 1);
        QCOMPARE(GenModule::ReadIni(QStringLiteral("SeriesType")), QStringLiteral("Running"));
        // Step 2 gives the administrator the branch just typed; creating the database could not,
        // as no sort code was set.
        QCOMPARE(countIn(QStringLiteral("users_allowed_branches"), QStringLiteral("UserName = 'chief' AND SortCode = '20001'")), 1);

        // The wizard stores only the right to the branch. The branch itself is added here so that
        // the login can find the name Head Office.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO `%1`.branches (SortCode, BranchName) VALUES ('20001', 'Head Office')")
                              .arg(newDb)));
        // Comes after both steps so that the login below works with the settings they saved.
        GenModule::Main();
        QPointer<frmLogin> login = LoginFixture::login(QStringLiteral("chief"), QStringLiteral("First#Pass1"),
                                                       QStringLiteral("Administrators"));
        // The server made its password expired: the first login asks for a new one
        // before anything else, and nobody is logged in yet.
        QVERIFY(login);
        QCOMPARE(boxes->titles().contains(QStringLiteral("Wrong password or group")), false);
        QCOMPARE(boxes->lastText(), QStringLiteral("Your password has has not been changed. Please change it."));
        QVERIFY(GenModule::currentUser.isEmpty());
        auto *change = ChildWindows::findWindow<frmChangePassword>(QStringLiteral("frmChangePassword"));
        QVERIFY(change);
        // Completes the login from the password window: the old password is the one-time one typed
        // in the wizard, and currentUser, empty until now, must be set once the change is
        // accepted.
        box(change, "txtOldPass")->setText(QStringLiteral("First#Pass1"));
        box(change, "txtNewPass")->setText(QStringLiteral("Chief#Pass2"));
        box(change, "txtConfirmPass")->setText(QStringLiteral("Chief#Pass2"));
        change->cmdChange_Click();
        // Sends the pending deleteLater calls, which would otherwise wait for an event loop that
        // does not run here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(GenModule::currentUser, QStringLiteral("chief"));
        QCOMPARE(GenModule::branchName, QStringLiteral("Head Office"));
        // 00000 stands in the list beside the one branch stored for him.
        QCOMPARE(GenModule::allowedBranches, QStringLiteral("00000,20001"));
        // Looks at every title since the start of the test, so a refusal followed by another box
        // would still be found.
        QVERIFY(!boxes->titles().contains(QStringLiteral("Wrong password or group")));
    }

    // The server commits around the statements that make an account: a failure
    // after the account was made leaves neither the account nor a row that would
    // refuse the next try as "already has users".
    void failedAdministratorLeavesNothing()
    {
        // The trigger is added behind the project's own script. It raises an error on the first
        // insert into users_allowed_branches, which makes the administrator fail at a known point.
        QVERIFY(writeScript(scriptPath(), projectScript()
                                              + "\nCREATE TRIGGER stop_branches BEFORE INSERT ON users_allowed_branches "
                                                "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused here';\n"));
        auto *w = wizardForNewDatabase();
        // Gives the administrator a branch, so that the insert the trigger stops is tried at all.
        box(w, "txtSortCode")->setText(QStringLiteral("20001"));
        w->cmdGenerateDB_Click();
        QVERIFY2(boxes->lastText().contains(QLatin1String("refused here")), qPrintable(boxes->lastText()));
        // The row in users has to be gone as well, or the second try would find a database with
        // users.
        QCOMPARE(countIn(QStringLiteral("users")), 0);
        // mysql.global_priv is MariaDB's table of accounts. It lies outside the new database, so
        // the account has to be looked for there.
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE User = ?"),
                             {newDb + QStringLiteral("/chief")})
                     .toInt(),
                 0);
        // The database from the first try still exists, and writing a script without the trigger
        // does not remove the one already made.
        env->exec(QStringLiteral("DROP TRIGGER `%1`.stop_branches").arg(newDb));
        QVERIFY(writeScript(scriptPath(), projectScript()));
        // Only the boxes of the second try are to be judged.
        boxes->boxes.clear();
        // Typed again so that the second try does not depend on what the first left in these
        // boxes.
        box(w, "txtAdminPassword")->setText(QStringLiteral("First#Pass1"));
        box(w, "txtAdminConfirm")->setText(QStringLiteral("First#Pass1"));
        w->cmdGenerateDB_Click();
        // A database that exists but has no users must be taken for unfinished and filled, not
        // refused.
        QVERIFY2(!boxes->titles().contains(QStringLiteral("Existing Database")), qPrintable(boxes->lastText()));
        QCOMPARE(countIn(QStringLiteral("users"), QStringLiteral("UserName = 'chief'")), 1);
    }

    // A database others already use gets no administrator of the typer's choice;
    // one an earlier version set up has its users moved to accounts of their own
    // with the key typed, and with nothing else.
    void existingDatabase_data()
    {
        QTest::addColumn<bool>("earlier");    // a user whose password the database keeps
        QTest::addColumn<QString>("key");     // typed in the Password Key box
        QTest::addColumn<QString>("said");    // a part of the box's text
        QTest::addColumn<bool>("moved");
        // These rows use the test's own database, which already has users, instead of a new one.
        // Only the last row, with the right key, may move anybody.
        QTest::newRow("accounts of their own") << false << "" << "already holds users" << false;
        QTest::newRow("earlier version, no key") << true << "" << "type the password key" << false;
        QTest::newRow("earlier version, wrong key") << true << "not-the-key" << "did not open the passwords of the other 1"
                                                    << false;
        QTest::newRow("earlier version, its key") << true << "the-shared-key" << "1 of the 1 users" << true;
    }
    void existingDatabase()
    {
        QFETCH(bool, earlier);
        QFETCH(QString, key);
        QFETCH(QString, said);
        QFETCH(bool, moved);
        const QString clerk = QStringLiteral("oldclerk");
        // The server account's name is built from the database and the user, in the form
        // database/user.
        const QString account = ServerAccount::accountName(env->dbName(), clerk);
        // cleanup drops only the accounts of the new database, so this test clears its own, both
        // here and at the end. Without that the last row's account could be counted in a later
        // run.
        env->exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(account));
        env->exec(QStringLiteral("DELETE FROM users WHERE UserName = ?"), {clerk});
        // Stores the password as an earlier version did, encrypted with a shared key. The last row
        // types that same key, so only there can it be decrypted and moved.
        if (earlier)
            QVERIFY(env->exec(QStringLiteral("INSERT INTO users (UserName, PassWord, GroupName, Status, PasswordDays, "
                                             "LastPasswordChangeDate) VALUES (?, AES_ENCRYPT('Old#Pass1', "
                                             "'the-shared-key'), 'Administrators', 'Enabled', 30, NOW())"),
                              {clerk}));
        QVERIFY(writeScript(scriptPath(), projectScript()));
        // Both tables are kept as text so that a change in any row shows up, not only a change in
        // their number.
        const QString groupsBefore = env->tableText(QStringLiteral("`groups`"));
        const QString usersBefore = env->tableText(QStringLiteral("users"));
        // The administrator typed here must never reach the table: whoever runs the wizard on a
        // used database may not add himself.
        auto *w = wizardForNewDatabase(QStringLiteral("mole"), QStringLiteral("Mole#Pass1"));
        // Replaces the new name filled in by the helper with the database that is in use.
        box(w, "txtDatabaseName")->setText(env->dbName());
        box(w, "txtPasswordKey")->setText(key);
        w->cmdGenerateDB_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Existing Database")});
        QVERIFY2(boxes->lastText().contains(said), qPrintable(boxes->lastText()));
        QCOMPARE(env->tableText(QStringLiteral("`groups`")), groupsBefore);
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mole'")), 0);
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE User = ?"), {account}).toInt(),
                 moved ? 1 : 0);
        // Covers the two rows without a key, where the wizard must leave the users exactly as they
        // were.
        if (!moved && key.isEmpty())
            QCOMPARE(env->tableText(QStringLiteral("users")), usersBefore);
        if (moved) {
            // He logs on as before, and no copy of his password stays in the table.
            QVERIFY(ServerAccount::checkPassword(env->dbName(), account, QStringLiteral("Old#Pass1")).ok);
            QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'oldclerk' AND PassWord IS NULL")), 1);
            // The key leaves the screen once it has done its work.
            QCOMPARE(box(w, "txtPasswordKey")->text(), QString());
        }
        env->exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(account));
        env->exec(QStringLiteral("DELETE FROM users WHERE UserName = ?"), {clerk});
    }

    // An account that cannot create databases: the server's words are shown and
    // the settings still name the database that works.
    void cannotCreateDatabases()
    {
        QVERIFY(writeScript(scriptPath(), projectScript()));
        const QString weak = newDb + QStringLiteral("_weak");
        QVERIFY(env->exec(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'Weak#Pass1'").arg(weak)));
        // With this right the account can log on and read the working database, so the failure
        // comes from creating the new one and not from the logon.
        QVERIFY(env->exec(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'127.0.0.1'").arg(env->dbName(), weak)));
        const QByteArray settingsBefore = settingsFile();
        auto *w = wizardForNewDatabase();
        box(w, "txtServerAdmin")->setText(weak);
        box(w, "txtServerAdminPassword")->setText(QStringLiteral("Weak#Pass1"));
        w->cmdGenerateDB_Click();
        QVERIFY(!boxes->boxes.isEmpty());
        // The first box must carry the server's own words, and the last one must speak of the
        // denial too.
        QVERIFY2(boxes->boxes[0].text.contains(QLatin1String("Access denied")), qPrintable(boxes->boxes[0].text));
        QVERIFY2(boxes->lastText().contains(QLatin1String("denied")), qPrintable(boxes->lastText()));
        // Still naming the old database means that the program keeps working after the failed
        // attempt.
        QCOMPARE(settingsFile(), settingsBefore);
        // No row gives a null value. An underscore in LIKE stands for any one character, so the
        // pattern can match too much but cannot miss the database.
        QVERIFY(env->scalar(QStringLiteral("SHOW DATABASES LIKE '%1'").arg(newDb)).isNull());
    }

    void failingStatementIsReportedAndTheRestRuns()
    {
        // Five statements with the fourth not being SQL. The wizard puts the typed name in place
        // of {{DBName}}, and the insert behind the bad statement shows whether the run went on.
        QVERIFY(writeScript(scriptPath(), "CREATE DATABASE IF NOT EXISTS `{{DBName}}`;USE `{{DBName}}`;"
                                          "CREATE TABLE t1 (a INT);THIS IS NOT SQL;INSERT INTO t1 VALUES (1);\r\n"));
        auto *w = wizardForNewDatabase();
        w->cmdGenerateDB_Click();
        QVERIFY(boxes->boxes.size() >= 1);
        QCOMPARE(boxes->boxes[0].title, QStringLiteral("Database creation error"));
        QCOMPARE(boxes->boxes[0].style, 64);
        QVERIFY2(boxes->boxes[0].text.contains(QLatin1String("SQL syntax")), qPrintable(boxes->boxes[0].text));
        // The one row comes from the insert after the syntax error.
        QCOMPARE(countIn(QStringLiteral("t1")), 1);
        // No box for the line break after the last statement; the one after the
        // syntax error says that no administrator could be added to a database without users.
        QCOMPARE(boxes->boxes.size(), 2);
        QCOMPARE(boxes->boxes[1].title, QStringLiteral("Database creation error"));
    }

    void missingScript_data()
    {
        QTest::addColumn<bool>("chooseOne");
        QTest::newRow("cancelled") << false;
        QTest::newRow("chosen") << true;
    }
    void missingScript()
    {
        QFETCH(bool, chooseOne);
        // Lies outside the program's data folder, so it can only be found through the file dialog.
        const QString other = env->workDir() + QStringLiteral("/elsewhere.sql");
        QVERIFY(writeScript(other, projectScript()));
        // The recorder answers the file dialog in the user's place: the other script's path for
        // the chosen row, nothing for the cancelled one.
        boxes->fileAnswers = {chooseOne ? other : QString()};
        auto *w = wizardForNewDatabase();
        w->cmdGenerateDB_Click();
        QCOMPARE(boxes->fileCaptions.size(), 1);
        // The missing script is announced in both cases, before the user's choice makes a
        // difference.
        QCOMPARE(boxes->boxes[0].title, QStringLiteral("Database creation error"));
        QCOMPARE(boxes->boxes[0].style, 64);
        if (chooseOne) {
            // No further box, and the administrator exists: the chosen script did the whole job.
            QCOMPARE(boxes->boxes.size(), 1);
            QCOMPARE(countIn(QStringLiteral("users"), QStringLiteral("UserName = 'chief'")), 1);
        } else {
            // Giving up adds a second box with the error as number and text, here 53.
            QCOMPARE(boxes->boxes.size(), 2);
            QCOMPARE(boxes->lastTitle(), QStringLiteral("General System Configurator error"));
            QCOMPARE(boxes->lastStyle(), 48);
            QCOMPARE(boxes->lastText(), QStringLiteral("53: File not found"));
        }
    }

    void refusedBeforeAnythingRuns_data()
    {
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        // Each row spoils one thing and leaves the server administrator right, so the refusal
        // cannot come from the logon.
        QTest::newRow("no name") << "" << "First#Pass1" << "First#Pass1";
        QTest::newRow("no password") << "chief" << "" << "";
        QTest::newRow("passwords differ") << "chief" << "First#Pass1" << "First#Pass2";
    }
    void refusedBeforeAnythingRuns()
    {
        QFETCH(QString, admin);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QVERIFY(writeScript(scriptPath(), projectScript()));
        auto *w = wizardForNewDatabase(admin, password);
        // The helper put the password in both boxes; this sets them apart for the last row.
        box(w, "txtAdminConfirm")->setText(confirm);
        w->cmdGenerateDB_Click();
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Incomplete Request"));
        // Exactly one box and no database: the check comes before the script is run.
        QVERIFY(env->scalar(QStringLiteral("SHOW DATABASES LIKE '%1'").arg(newDb)).isNull());
    }

    void databaseNameIsPlain_data()
    {
        // "%db" stands for the test's database, "%new" for a new one's name 64 long
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        // The backtick would close the quoted name and the rest would run as a statement of its
        // own, making the table "injected" that the test looks for.
        QTest::newRow("a second statement") << "pq`;CREATE TABLE %db.injected (a INT);#" << false;
        // The server allows 64 characters in a database name, so this row and the last one stand
        // on either side of the limit.
        QTest::newRow("65 characters") << QString(65, QLatin1Char('q')) << false;
        // A blank or a hyphen could be used between backticks, but the wizard accepts only
        // letters, digits and the underscore.
        QTest::newRow("a blank") << "pq client" << false;
        QTest::newRow("a hyphen") << "pq-client" << false;
        QTest::newRow("64 characters") << "%new" << true;
    }
    void databaseNameIsPlain()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // leftJustified fills the new name up with underscores to 64 characters, the longest one
        // accepted.
        name.replace(QLatin1String("%db"), env->dbName()).replace(QLatin1String("%new"), newDb.leftJustified(64, QLatin1Char('_')));
        QVERIFY(writeScript(scriptPath(), projectScript()));
        const QString before = GenModule::ReadIni(QStringLiteral("DBName"));
        auto *w = wizardForNewDatabase();
        box(w, "txtDatabaseName")->setText(name);
        w->cmdGenerateDB_Click();
        // Counted and dropped before the checks, because a failing check leaves the function at
        // once and cleanup does not drop this longer name.
        const int schemas = env->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata "
                                                       "WHERE schema_name = ?"),
                                        {name})
                                .toInt();
        if (schemas)
            env->exec(QStringLiteral("DROP DATABASE `%1`").arg(name));
        // Asked for every row, accepted or not: no name may have made a table in the test's
        // database.
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                            "WHERE table_schema = ? AND table_name = 'injected'"),
                             {env->dbName()})
                     .toInt(),
                 0);
        if (accepted) {
            QVERIFY(boxes->boxes.isEmpty());
            QCOMPARE(schemas, 1);
            return;
        }
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Invalid Database Name")});
        QCOMPARE(boxes->lastText(), QStringLiteral("The database name may hold only letters, digits and the "
                                                   "underscore, at most 64 of them. Nothing was saved; please type "
                                                   "another name."));
        QCOMPARE(schemas, 0);
        // A refused name must not replace the one in the settings.
        QCOMPARE(GenModule::ReadIni(QStringLiteral("DBName")), before);
        QVERIFY(w->onStep1());
    }

    void serverRefusesTheAccount()
    {
        QVERIFY(writeScript(scriptPath(), projectScript()));
        auto *w = wizardForNewDatabase();
        // A real account with a wrong password, so the server itself refuses the logon.
        box(w, "txtServerAdminPassword")->setText(QStringLiteral("not the password"));
        const QByteArray settingsBefore = settingsFile();
        w->cmdGenerateDB_Click();
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("General System Configurator error"));
        // 1045 is the server's code for a refused logon. Only the beginning is compared, as the
        // user and host that follow depend on the test server.
        QVERIFY2(boxes->lastText().startsWith(QLatin1String("1045: Access denied for user")), qPrintable(boxes->lastText()));
        QCOMPARE(settingsFile(), settingsBefore);
    }
};

// Makes this file a test program of its own. The class is declared in a .cpp file, so the moc
// output has to be included below it.
QTEST_MAIN(tst_setupwizard)
#include "tst_setupwizard.moc"
