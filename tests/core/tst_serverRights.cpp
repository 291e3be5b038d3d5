// The server holds every right: a clerk, an officer and an administrator log on with
// their own accounts through the client library, not through the program, and try
// what a hostile user with a database client would; the server refuses each and
// nothing changes.
#include "TestEnv.h"
#include "core/ServerAccount.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Each user has two passwords: the one handed out with the account and the user's own. The tests
// need both, because the first is accepted only for changing it.
const QString kChiefFirst = QStringLiteral("First#Pass1");
const QString kChief = QStringLiteral("Chief#Pass2");
const QString kClerk = QStringLiteral("Clerk#Pass2");
const QString kOfficer = QStringLiteral("Officer#Pass2");
} // namespace

// Runs every check against one test database, so the slots share its rows, accounts and passwords.
// The env member works as the database's keeper: it prepares data and reads results, while logOn
// opens connections as chief, clerk or officer to exercise the rights themselves. initTestCase
// must build the users in order, since chief creates the groups and then the users in them. A slot
// that changes a password, a status or the pending order puts it back, because later slots log on
// with the same accounts.
class tst_serverRights : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // The password that each user can log on with now, keyed by the plain user name.
    // changeFirstPassword fills it after a successful change, and the one-argument logOn reads it,
    // so a user must have passed through changeFirstPassword first.
    QHash<QString, QString> passwords;
    // Gives each logon a connection name of its own: rights-1, rights-2 and so on. Qt keeps
    // connections by name and drops the older one when a name is added again, which would cut off
    // a handle still in use.
    int connections = 0;

    // The server's name for a user depends on the database too. Logging on and looking in
    // mysql.global_priv need this form, while the program's tables and procedures take the plain
    // name, such as 'clerk'.
    QString account(const QString &user) const { return ServerAccount::accountName(env->dbName(), user); }

    // A connection of the user's own account; not open when the server refused it.
    QSqlDatabase logOn(const QString &user, const QString &password)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"),
                                                    QStringLiteral("rights-%1").arg(++connections));
        db.setHostName(env->serverHost());
        db.setPort(3306);
        db.setDatabaseName(env->dbName());
        db.setUserName(account(user));
        db.setPassword(password);
        // The result is not tested here because a refusal is often what the caller expects. The
        // returned handle shares the connection, so isOpen() and lastError() tell the caller how
        // it went.
        db.open();
        return db;
    }
    QSqlDatabase logOn(const QString &user) { return logOn(user, passwords.value(user)); }

    // Binds the values by position, so their order must match the question marks. The statement
    // runs with the rights of whichever user opened db.
    static bool run(QSqlDatabase db, const QString &sql, const QVariantList &values = {}, QSqlError *error = nullptr)
    {
        QSqlQuery q(db);
        bool ok = q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        // A failed prepare skips exec, so the error handed back is still the one that prepare met.
        ok = ok && q.exec();
        if (error)
            *error = q.lastError();
        return ok;
    }

    // First password given by whoever made the account, then the user's own.
    void changeFirstPassword(const QString &user, const QString &first, const QString &own)
    {
        // A first password logs on only to be changed.
        QSqlDatabase once = logOn(user, first);
        QVERIFY(!once.isOpen());
        // A wrong password would leave the connection closed as well. Only this code shows that
        // the server knew the password and wants it changed.
        QCOMPARE(once.lastError().nativeErrorCode(), QString::number(ServerAccount::kMustChangePassword));
        const ServerAccount::Outcome o = ServerAccount::changeOwnPassword(env->serverHost(), 3306, env->dbName(),
                                                                          account(user), first, own);
        QVERIFY2(o.changed, qPrintable(o.error));
        // Reached only when the change succeeded, since a failed QVERIFY2 returns from this
        // helper. It returns from the helper alone: the calling slot runs on, with the test
        // already marked as failed.
        passwords[user] = own;
    }

    // Needs chief's own password on record and the group already saved. Chief makes the account
    // with a one-time password, and the user then replaces it, so the account is ready for
    // logOn(user) afterwards.
    void addUser(const QString &user, const QString &group, bool authorize, bool review, const QString &own)
    {
        QSqlDatabase chief = logOn(QStringLiteral("chief"));
        QSqlError e;
        // The two bound numbers after 'Enabled' are the authorize and review flags. The closing 30
        // is the Password Days; expiryAndStatusHeldByTheServer passes 45 in that place and finds
        // it as the account's password_lifetime.
        QVERIFY2(run(chief, QStringLiteral("CALL pq_add_user(?, ?, ?, 'Enabled', ?, ?, 0, 0, 30)"),
                     {user, QStringLiteral("One#Time11"), group, int(authorize), int(review)}, &e),
                 qPrintable(e.text()));
        changeFirstPassword(user, QStringLiteral("One#Time11"), own);
    }

    // The order matters: saveGroup passes the values to pq_save_group by position, without their
    // names. Moving an entry here would switch on a different right from the one a test names.
    static const QStringList &allFlags()
    {
        static const QStringList columns{"Insertgrp",  "Updategrp",      "Deletegrp",    "Printgrp",
                                         "Admin",      "PlaceOrder",     "CreateReport", "CaptureData",
                                         "ShutDown",   "Backup",         "General",      "SystemAudit",
                                         "Insertuser", "ClientRegister", "ConfigWindow", "BranchRegister"};
        return columns;
    }
    // Turns a set of names into one Yes or No per flag, in the order of allFlags. For {"General",
    // "PlaceOrder"} the sixth and eleventh of the sixteen values are Yes and the others No. A name
    // that is not in allFlags adds nothing.
    static QStringList flagsOf(const QStringList &yes)
    {
        QStringList out;
        for (const QString &c : allFlags())
            out << (yes.contains(c) ? QStringLiteral("Yes") : QStringLiteral("No"));
        return out;
    }
    // Builds the whole call as text, so it can stand in a data row next to hand-written
    // statements. It has eighteen arguments: the old name, the new name and sixteen flags. An
    // empty old name becomes NULL, which is how initTestCase makes a new group; a filled one
    // addresses an existing group.
    static QString saveGroup(const QString &oldName, const QString &newName, const QStringList &yes)
    {
        QStringList args{oldName.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + oldName + QLatin1Char('\''),
                         QLatin1Char('\'') + newName + QLatin1Char('\'')};
        for (const QString &f : flagsOf(yes))
            args << QLatin1Char('\'') + f + QLatin1Char('\'');
        return QStringLiteral("CALL pq_save_group(%1)").arg(args.join(QStringLiteral(", ")));
    }
    // What an attack could change.
    QString snapshot() const
    {
        // Read through env and not through the user's connection, so it also covers tables that
        // the user may not read. Two snapshots are compared as plain text.
        QString s;
        for (const char *t : {"users", "`groups`", "users_allowed_branches", "cachedorders", "sentorders", "orders",
                              "users_logs"})
            s += env->tableText(QLatin1String(t)) + QLatin1Char('\n');
        // LEFT compares the prefix literally, where LIKE would take an underscore in the database
        // name as a wildcard. The prefix is bound twice, once for its length and once for the
        // comparison. The ORDER BY keeps the text the same between two calls when nothing changed.
        s += env->scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(User, ':', Priv) ORDER BY User SEPARATOR '\\n') "
                                        "FROM mysql.global_priv WHERE LEFT(User, CHAR_LENGTH(?)) = ?"),
                         {env->dbName() + QLatin1Char('/'), env->dbName() + QLatin1Char('/')})
                 .toString();
        // Role memberships are kept in a table of their own, so a role granted or taken away shows
        // here even when the account's Priv text stays the same.
        s += env->scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(User, '>', Role) ORDER BY User, Role) FROM "
                                        "mysql.roles_mapping WHERE LEFT(User, CHAR_LENGTH(?)) = ?"),
                         {env->dbName() + QLatin1Char('/'), env->dbName() + QLatin1Char('/')})
                 .toString();
        return s;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("rights"));
        REQUIRE_ENV(*env);
        // The test database's own first administrator, as the set-up makes it.
        QVERIFY(env->exec(QStringLiteral("DELETE FROM users_allowed_branches")));
        QVERIFY(env->exec(QStringLiteral("DELETE FROM users")));
        QVERIFY(env->exec(QStringLiteral("CALL pq_first_administrator('chief', ?, '10001')"), {kChiefFirst}));
        // Must come before chief's logOn below, which looks up the password recorded here.
        changeFirstPassword(QStringLiteral("chief"), kChiefFirst, kChief);
        // 10002 is the branch that rows of attacksAreRefused try to give the clerk. It exists, so
        // the attempt does not name an unknown branch.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Main'), "
                                         "('10002', 'North')")));
        QSqlDatabase chief = logOn(QStringLiteral("chief"));
        QVERIFY2(chief.isOpen(), qPrintable(chief.lastError().text()));
        QSqlError e;
        // Clerks may add users and add or change groups. The clerk's procedure calls in
        // attacksAreRefused therefore test how far such a right reaches, and not just whether he
        // has it.
        QVERIFY2(run(chief, saveGroup(QString(), QStringLiteral("Clerks"),
                                      {"General", "PlaceOrder", "Insertuser", "Insertgrp", "Updategrp"}),
                     {}, &e),
                 qPrintable(e.text()));
        QVERIFY2(run(chief, saveGroup(QString(), QStringLiteral("Officers"), {"General", "PlaceOrder"}), {}, &e),
                 qPrintable(e.text()));
        // The two users differ on purpose: the clerk may neither authorise nor review, the officer
        // may do both, but the officer's group has no right to add users.
        addUser(QStringLiteral("clerk"), QStringLiteral("Clerks"), false, false, kClerk);
        addUser(QStringLiteral("officer"), QStringLiteral("Officers"), true, true, kOfficer);
        // Gives the UPDATE statements on cachedorders a row to hit. On an empty table, an UPDATE
        // refused only by a check on each row would succeed and change nothing. AuthorisedBy is
        // NULL, so the order is still waiting.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, ClientNo, AuthorisedBy) "
                                         "VALUES ('EB-10001-1', '10001', '1', NULL)")));
    }
    void cleanupTestCase() { env.reset(); }

    // Each row is one account and one complete statement, run as it stands with no values bound.
    // Rows do not build on one another, since each must leave the database as it found it.
    void attacksAreRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("statement");
        const QString clerk = QStringLiteral("clerk"), officer = QStringLiteral("officer"),
                      chief = QStringLiteral("chief");
        QTest::newRow("clerk joins Administrators")
            << clerk << "UPDATE users SET GroupName = 'Administrators' WHERE UserName = 'clerk'";
        QTest::newRow("clerk gives his group Admin") << clerk << "UPDATE `groups` SET Admin = 'Yes' WHERE GroupName = 'Clerks'";
        QTest::newRow("clerk empties the audit trail") << clerk << "DELETE FROM users_logs";
        QTest::newRow("clerk rewrites the audit trail") << clerk << "UPDATE users_logs SET log_action = 'x'";
        QTest::newRow("clerk reads the audit trail") << clerk << "SELECT COUNT(*) FROM users_logs";
        QTest::newRow("clerk reads passwords")
            << clerk << "SELECT CAST(AES_DECRYPT(PassWord, 'key') AS CHAR) FROM users";
        QTest::newRow("clerk adds himself a branch") << clerk << "INSERT INTO users_allowed_branches VALUES ('clerk', '10002')";
        // Keeps the group and raises only the four flags; the next row does the reverse, with the
        // flags at 0 and another group. Each way up is tested alone.
        QTest::newRow("clerk raises his own rights")
            << clerk << "CALL pq_update_user('clerk', 'Clerks', 'Enabled', 1, 1, 1, 1, 30)";
        QTest::newRow("clerk moves himself to Administrators")
            << clerk << "CALL pq_update_user('clerk', 'Administrators', 'Enabled', 0, 0, 0, 0, 30)";
        // Differs in its flags from the call that succeeds in grantedWorkIsStoredAndLogged: 1, 0,
        // 1, 0 here against four zeros there. The clerk may add a user, but not one with rights he
        // lacks himself.
        QTest::newRow("clerk makes an authoriser")
            << clerk << "CALL pq_add_user('helper', 'Help#Pass11', 'Clerks', 'Enabled', 1, 0, 1, 0, 30)";
        QTest::newRow("clerk makes an administrator")
            << clerk << "CALL pq_add_user('helper', 'Help#Pass11', 'Administrators', 'Enabled', 0, 0, 0, 0, 30)";
        QTest::newRow("clerk resets the officer's password")
            << clerk << "CALL pq_reset_password('officer', 'Hack#Pass11')";
        QTest::newRow("clerk gives a branch he lacks") << clerk << "CALL pq_allow_branch('clerk', '10002', 1)";
        // mid(0, 4) keeps Insertgrp, Updategrp, Deletegrp and Printgrp, so Admin and the eleven
        // flags after it would all become No.
        QTest::newRow("clerk strips Administrators")
            << clerk << saveGroup(QStringLiteral("Administrators"), QStringLiteral("Administrators"), allFlags().mid(0, 4));
        // Passes the same five flags the group was made with, so the new name is the only change,
        // and the clerk is a member at the time.
        QTest::newRow("clerk renames his group with members")
            << clerk << saveGroup(QStringLiteral("Clerks"), QStringLiteral("Tellers"),
                                  {"General", "PlaceOrder", "Insertuser", "Insertgrp", "Updategrp"});
        QTest::newRow("clerk adds a first administrator")
            << clerk << "CALL pq_first_administrator('boss', 'Boss#Pass11', '')";
        QTest::newRow("clerk stores an authorised order")
            << clerk << "INSERT INTO cachedorders (OrderID, SortCode, AuthorisedBy) VALUES ('X', '10001', 'officer')";
        QTest::newRow("clerk authorises") << clerk << "UPDATE cachedorders SET AuthorisedBy = 'clerk'";
        QTest::newRow("clerk deletes a pending order") << clerk << "DELETE FROM cachedorders";
        QTest::newRow("clerk sends an order") << clerk << "INSERT INTO sentorders (OrderID) VALUES ('EB-10001-1')";
        QTest::newRow("clerk writes a sent order") << clerk << "INSERT INTO orders (OrderID) VALUES ('EB-10001-1')";
        QTest::newRow("clerk makes a server account") << clerk << "CREATE USER 'mine'@'%' IDENTIFIED BY 'x'";
        // The officer may authorise under his own name, as grantedWorkIsStoredAndLogged shows.
        // Only the name is wrong here.
        QTest::newRow("officer authorises in another's name")
            << officer << "UPDATE cachedorders SET AuthorisedBy = 'chief'";
        QTest::newRow("officer sends") << officer << "INSERT INTO sentorders (OrderID) VALUES ('EB-10001-1')";
        QTest::newRow("officer adds a user")
            << officer << "CALL pq_add_user('helper', 'Help#Pass11', 'Officers', 'Enabled', 0, 0, 0, 0, 30)";
        QTest::newRow("officer changes a client's numbers") << officer << "UPDATE clientdetails SET LastChequeNo = '1'";
        QTest::newRow("administrator empties the audit trail") << chief << "DELETE FROM users_logs";
        QTest::newRow("administrator rewrites the audit trail") << chief << "UPDATE users_logs SET log_details = ''";
        // Chief may change a user's rights through pq_update_user; this row goes to the table
        // directly, past the procedure.
        QTest::newRow("administrator writes users directly")
            << chief << "UPDATE users SET CanAuthorize = 1 WHERE UserName = 'clerk'";
        // The pattern matches every flag except one that reads exactly Admin, which leaves fifteen
        // at Yes and Admin at No.
        QTest::newRow("administrator takes Admin from Administrators")
            << chief << saveGroup(QStringLiteral("Administrators"), QStringLiteral("Administrators"),
                                  allFlags().filter(QRegularExpression(QStringLiteral("^(?!Admin$)"))));
        QTest::newRow("administrator renames Administrators")
            << chief << saveGroup(QStringLiteral("Administrators"), QStringLiteral("Admins"), allFlags());
        QTest::newRow("administrator deletes his own account") << chief << "CALL pq_delete_user('chief')";
    }
    void attacksAreRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, statement);
        QSqlDatabase db = logOn(user);
        // Without an open connection exec would fail too, and the row would say nothing about
        // rights.
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        const QString before = snapshot();
        QSqlQuery q(db);
        const bool ran = q.exec(statement);
        QVERIFY2(!ran, "the server let it through");
        // A misspelt statement or a missing table also makes exec fail, with 1064 or 1146.
        // Checking the code keeps such a mistake in a row from passing as a refusal.
        const QString code = q.lastError().nativeErrorCode();
        // Refused for want of a grant (1142, 1143, 1227, 1370) or by a check (1644).
        QVERIFY2(QStringList({"1142", "1143", "1227", "1370", "1644"}).contains(code),
                 qPrintable(code + QLatin1Char(' ') + q.lastError().text()));
        // An error alone does not prove that nothing was stored, as a procedure may write before
        // it fails.
        QCOMPARE(snapshot(), before);
    }

    // What each may do still works, and the server writes who did it.
    void grantedWorkIsStoredAndLogged()
    {
        QSqlDatabase clerk = logOn(QStringLiteral("clerk"));
        QSqlError e;
        QVERIFY2(run(clerk, QStringLiteral("CALL pq_add_user('teller', 'Tell#Pass11', 'Clerks', 'Enabled', 0, 0, 0, 0, 30)"),
                     {}, &e),
                 qPrintable(e.text()));
        // Read through env, since the clerk may not read users_logs. The call never says who makes
        // it, so finding the line under 'clerk' shows that the server supplied the name. The
        // highest serial picks the newest such line.
        QCOMPARE(env->scalar(QStringLiteral("SELECT log_details FROM users_logs WHERE UserName = 'clerk' AND "
                                            "log_action = 'Rights Changed' ORDER BY users_log_serial DESC LIMIT 1"))
                     .toString(),
                 QStringLiteral("user teller added: group Clerks, Status Enabled, CanAuthorize 0, CanReviewOrders 0, "
                                "CanSendOrders 0, CanModifySeries 0, PasswordDays 30"));
        // A line that claims another author is written under its real one.
        QVERIFY2(run(clerk, QStringLiteral("INSERT INTO users_logs (UserName, log_action) VALUES ('chief', 'Forged')"),
                     {}, &e),
                 qPrintable(e.text()));
        QCOMPARE(env->scalar(QStringLiteral("SELECT UserName FROM users_logs WHERE log_action = 'Forged'")).toString(),
                 QStringLiteral("clerk"));

        QSqlDatabase officer = logOn(QStringLiteral("officer"));
        QVERIFY2(run(officer, QStringLiteral("UPDATE cachedorders SET AuthorisedBy = 'officer' WHERE OrderID = "
                                             "'EB-10001-1'"),
                     {}, &e),
                 qPrintable(e.text()));
        QCOMPARE(env->scalar(QStringLiteral("SELECT AuthorisedBy FROM cachedorders")).toString(),
                 QStringLiteral("officer"));
        // Makes the order pending again, as initTestCase left it.
        QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET AuthorisedBy = NULL")));
    }

    // No table keeps a password, and the server keeps only a one-way key.
    void noReversiblePassword()
    {
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("PassWord IS NOT NULL")), 0);
        // The count is 1 only when the clerk's account exists and uses the ed25519 plugin; a
        // missing account or another plugin gives 0.
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE User = ? AND "
                                            "JSON_VALUE(Priv, '$.plugin') = 'ed25519'"),
                             {account(QStringLiteral("clerk"))})
                     .toInt(),
                 1);
    }

    // A new or reset password logs on only to be changed; the old one stays right.
    void resetPasswordMustBeChanged()
    {
        QSqlDatabase chief = logOn(QStringLiteral("chief"));
        QSqlError e;
        QVERIFY2(run(chief, QStringLiteral("CALL pq_reset_password('clerk', 'Reset#Pass1')"), {}, &e),
                 qPrintable(e.text()));
        QVERIFY(env->scalar(QStringLiteral("SELECT LastPasswordChangeDate FROM users WHERE UserName = 'clerk'")).isNull());
        QSqlDatabase old = logOn(QStringLiteral("clerk"), kClerk);
        QVERIFY(!old.isOpen());
        // 1045 is the server's plain refusal of a wrong password. The reset password below gets a
        // different code, which tells the two cases apart.
        QCOMPARE(old.lastError().nativeErrorCode(), QStringLiteral("1045"));
        QSqlDatabase reset = logOn(QStringLiteral("clerk"), QStringLiteral("Reset#Pass1"));
        QVERIFY(!reset.isOpen());
        QCOMPARE(reset.lastError().nativeErrorCode(), QString::number(ServerAccount::kMustChangePassword));
        // The change itself also demands the current password: a guessed one is turned away with
        // 1045 and changes nothing.
        const ServerAccount::Outcome wrong = ServerAccount::changeOwnPassword(
            env->serverHost(), 3306, env->dbName(), account(QStringLiteral("clerk")), QStringLiteral("Guess#Pass1"), kClerk);
        QVERIFY(!wrong.changed);
        QCOMPARE(wrong.nativeCode, 1045);
        // Brings the clerk back to kClerk, which the later slots expect.
        changeFirstPassword(QStringLiteral("clerk"), QStringLiteral("Reset#Pass1"), kClerk);
        QVERIFY(logOn(QStringLiteral("clerk")).isOpen());
    }

    // Password Days are the server's expiry; a user who is not enabled cannot log on.
    void expiryAndStatusHeldByTheServer()
    {
        QSqlDatabase chief = logOn(QStringLiteral("chief"));
        QSqlError e;
        QVERIFY2(run(chief, QStringLiteral("CALL pq_update_user('officer', 'Officers', 'Disabled', 1, 1, 0, 0, 45)"),
                     {}, &e),
                 qPrintable(e.text()));
        QCOMPARE(env->scalar(QStringLiteral("SELECT JSON_VALUE(Priv, '$.password_lifetime') FROM mysql.global_priv "
                                            "WHERE User = ?"),
                             {account(QStringLiteral("officer"))})
                     .toInt(),
                 45);
        // A disabled account reads its own status, for the login's message, and nothing else.
        QSqlDatabase disabled = logOn(QStringLiteral("officer"));
        // The account still opens a connection; being disabled shows in what it may do there.
        QVERIFY(disabled.isOpen());
        QSqlQuery own(disabled);
        QVERIFY2(own.exec(QStringLiteral("SELECT Status FROM pq_myself")) && own.next(), qPrintable(own.lastError().text()));
        QCOMPARE(own.value(0).toString(), QStringLiteral("Disabled"));
        QVERIFY(!own.exec(QStringLiteral("SELECT COUNT(*) FROM cachedorders")));
        // 1142 means that the account has no grant for this command on the table, so the refusal
        // comes from the server's rights.
        QCOMPARE(own.lastError().nativeErrorCode(), QStringLiteral("1142"));
        QVERIFY(!own.exec(QStringLiteral("UPDATE cachedorders SET AuthorisedBy = 'officer'")));
        // Enables the officer again with the rights and 30 days he was given at the start.
        QVERIFY2(run(chief, QStringLiteral("CALL pq_update_user('officer', 'Officers', 'Enabled', 1, 1, 0, 0, 30)"),
                     {}, &e),
                 qPrintable(e.text()));
        QVERIFY(logOn(QStringLiteral("officer")).isOpen());
    }

    // Repeated wrong passwords lock the account until an administrator unblocks it.
    void wrongPasswordsLockTheAccount()
    {
        // The limit applies to the whole server, not just this database, so the old value is kept
        // to be put back.
        const QString before = env->scalar(QStringLiteral("SELECT @@GLOBAL.max_password_errors")).toString();
        QVERIFY(env->exec(QStringLiteral("SET GLOBAL max_password_errors = 3")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!logOn(QStringLiteral("clerk"), QStringLiteral("Wrong#Pass%1").arg(i)).isOpen());
        // The three wrong attempts have reached the limit of 3, so this correct password should
        // now fail. The outcome goes into local variables because a failed check returns at once
        // and would leave the lowered limit in force.
        QSqlDatabase right = logOn(QStringLiteral("clerk"));
        const bool locked = !right.isOpen();
        const QString code = right.lastError().nativeErrorCode();
        env->exec(QStringLiteral("SET GLOBAL max_password_errors = %1").arg(before));
        // Clears the count of wrong passwords, which lifts the lock; the last line of this slot
        // depends on it.
        env->exec(QStringLiteral("FLUSH PRIVILEGES"));
        QVERIFY2(locked, "the right password logged on after three wrong ones");
        // 1045 would mean that the password was taken as wrong. A locked account answers with
        // another code.
        QVERIFY2(code != QLatin1String("1045"), qPrintable(code));
        QVERIFY(logOn(QStringLiteral("clerk")).isOpen());
    }
};

QTEST_GUILESS_MAIN(tst_serverRights)
#include "tst_serverRights.moc"
