/*
 * Builds a database for one test, with its accounts, folders and settings, and removes them on
 * destruction. The constructor returns at the first step it finds failed, leaving ok_ false and
 * the reason in error_, so the destructor has to cope with a half-built environment. The helpers
 * for tests run their SQL on a named administrative connection, while the program's own
 * connections log on with the session handed to ServerAccount. The static signIn reaches the
 * current object through liveEnv and switches that session, and the environment variables pass it
 * on to child processes.
 */
#include "TestEnv.h"

#include "core/FirstAdministrator.h"
#include "core/GenModule.h"
#include "core/ServerAccount.h"
#include "core/SetupScript.h"
#include "frame/frmHelpAssistant.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtDebug>

namespace {

QString cnfPath()
{
    // The first variable names the file itself; the second names a folder that holds admin.cnf and
    // counts only when the first is empty.
    QString p = qEnvironmentVariable("PELQUIN_TEST_DB_CNF");
    if (p.isEmpty()) {
        QString dir = qEnvironmentVariable("PELQUIN_DB_DIR");
        if (dir.isEmpty())
            dir = QDir::homePath() + QStringLiteral("/.local/share/pelquin/mariadb");
        p = dir + QStringLiteral("/admin.cnf");
    }
    return p;
}

bool readCnf(QString *user, QString *password, QString *host, int *port, QString *error)
{
    QFile f(cnfPath());
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no server credentials at %1: start the server with scripts/db-server.sh start "
                                "(scripts/test.sh does)")
                     .arg(cnfPath());
        return false;
    }
    // A key must be followed directly by the equals sign: "port=3307" is read, "port = 3307" is
    // skipped like a section heading. A key that does not occur leaves the caller's value alone,
    // which is how host_ and port_ keep their defaults.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString l = QString::fromUtf8(line).trimmed();
        if (l.startsWith(QLatin1String("user=")))
            *user = l.mid(5);
        else if (l.startsWith(QLatin1String("password=")))
            *password = l.mid(9);
        else if (l.startsWith(QLatin1String("host=")))
            *host = l.mid(5);
        else if (l.startsWith(QLatin1String("port=")))
            *port = l.mid(5).toInt();
    }
    return true;
}

// Not an owner. The constructor sets it only after its checked steps have passed, and the
// destructor clears it only if it still points to the object being destroyed, so a newer
// environment keeps its place.
TestEnv *liveEnv = nullptr;

// The children a test starts (other workstations, programs it kills) log on as its
// signed-in user; they inherit the environment.
void handDownSession(const QString &user, const QString &password)
{
    // adoptParentSession reads these same two names in the child, so both places must change
    // together.
    qputenv("PELQUIN_TEST_SESSION_USER", user.toUtf8());
    qputenv("PELQUIN_TEST_SESSION_PASSWORD", password.toUtf8());
}

QString randomHex(int bytes)
{
    QString out;
    // Two digits with a leading zero for each byte: 10 becomes "0a", and 16 bytes give 32
    // characters.
    for (int i = 0; i < bytes; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

} // namespace

TestEnv::TestEnv(const QString &tag)
{
    // Drops the login state and the shared connection that an earlier environment in the same
    // process may have left.
    resetProgramState();
    frmHelpAssistant::install(); // the program installs its help window at start, too
    if (!readCnf(&serverUser_, &serverPassword_, &host_, &port_, &error_))
        return;
    // The process id keeps test programs that run side by side apart: tag "login" in process 4711
    // gives pqt_login_4711. Two environments alive in one process need different tags, as the
    // second would drop the first one's database below.
    dbName_ = QStringLiteral("pqt_%1_%2").arg(tag).arg(QCoreApplication::applicationPid());
    passwordKey_ = randomHex(16);

    adminConnection_ = QStringLiteral("testenv-admin-") + dbName_;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), adminConnection_);
    db.setHostName(host_);
    db.setPort(port_);
    db.setUserName(serverUser_);
    db.setPassword(serverPassword_);
    if (!db.open()) {
        error_ = QStringLiteral("the test server does not answer on %1:%2: ").arg(host_).arg(port_)
                 + db.lastError().text();
        return;
    }
    QSqlQuery q(db);
    // This replaces the whole mode list, so strict mode is off on the administrative connection;
    // other sessions keep their own modes.
    q.exec(QStringLiteral("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'"));
    // On a cluster the checks see every node's commits, not only this node's.
    if (!clusterAddresses().isEmpty())
        q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    // Clears what a run with the same tag and process id left behind if it ended without its
    // destructor.
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(dbName_));
    dropAccountsOf(db, dbName_);

    QFile script(QStringLiteral(PELQUIN_SOURCE_DIR "/data/InitScript.sql"));
    if (!script.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read data/InitScript.sql");
        return;
    }
    // The same script and the same first administrator as a new installation gets.
    const QString text = SetupScript::withDatabaseName(QString::fromLatin1(script.readAll()), dbName_);
    // Only the first error is kept, since later statements may fail merely as a result of it.
    QString failed;
    SetupScript::run(db, SetupScript::statements(text), [&failed](const QString &sql, const QSqlError &e) {
        if (failed.isEmpty())
            failed = QStringLiteral("set-up script failed: %1 in %2").arg(e.text(), sql.left(200));
    });
    if (!failed.isEmpty()) {
        error_ = failed;
        return;
    }
    // The rights script as the set-up runs it: on the program's database.
    QFile rights(QStringLiteral(PELQUIN_SOURCE_DIR "/data/Rights.sql"));
    if (!rights.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read data/Rights.sql");
        return;
    }
    // This stays the connection's default database, and exec, scalar and count rely on it for
    // table names without a database in front.
    q.exec(QStringLiteral("USE `%1`").arg(dbName_));
    SetupScript::run(db, SetupScript::statements(QString::fromUtf8(rights.readAll())),
                     [&failed](const QString &sql, const QSqlError &e) {
                         if (failed.isEmpty())
                             failed = QStringLiteral("rights script failed: %1 in %2").arg(e.text(), sql.left(200));
                     });
    if (!failed.isEmpty()) {
        error_ = failed;
        return;
    }
    QString adminError;
    if (GenModule::addFirstAdministrator(db, dbName_, {adminUser(), adminPassword(), QString()},
                                         &adminError)
        != GenModule::FirstAdministratorResult::Added) {
        error_ = QStringLiteral("first administrator: ") + adminError;
        return;
    }
    // His first password is his own from now on (the program's own check still asks
    // for a change at his first login through the window).
    const ServerAccount::Outcome changed = ServerAccount::changeOwnPassword(
        host_, port_, dbName_, ServerAccount::accountName(dbName_, adminUser()), adminPassword(), adminPassword());
    // The old and the new password passed above are the same, so adminPassword() still holds for
    // later logons.
    if (!changed.changed) {
        error_ = QStringLiteral("first administrator's password: ") + changed.error;
        return;
    }

    // The old folder is noted before the switch so that the destructor can go back to it; after an
    // earlier return previousDir_ is empty and the current folder is left alone. The switch must
    // also come before useAdminAccount, which writes configs.ini.
    work_ = std::make_unique<QTemporaryDir>();
    program_ = std::make_unique<QTemporaryDir>();
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(work_->path());
    Platform::setProgramFolder(program_->path());
    // What the program writes lands in the same temporary folder.
    Platform::setDataFolder(program_->path());
    // The program's connections, reports' too, log on as the administrator's own
    // account, as after his login.
    useAdminAccount();
    liveEnv = this;
    ok_ = true;
}

TestEnv::~TestEnv()
{
    if (liveEnv == this)
        liveEnv = nullptr;
    // The session and the shared connection go before the database and the accounts they use are
    // dropped.
    ServerAccount::clearSession();
    resetProgramState();
    {
        // The inner block ends the life of db and q before removeDatabase, because Qt requires
        // that nothing still uses a connection being removed. The false keeps database() from
        // opening it; if the constructor returned before adding the connection, db is invalid and
        // the drops are skipped.
        QSqlDatabase db = QSqlDatabase::database(adminConnection_, false);
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(dbName_));
            for (const QString &u : extraUsers_)
                q.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(u));
            dropAccountsOf(db, dbName_);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(adminConnection_);
    if (!previousDir_.isEmpty())
        QDir::setCurrent(previousDir_);
    Platform::setProgramFolder(QString());
    Platform::setDataFolder(QString());
}

namespace {
// The server accounts and roles of a database's program users, as (user, host): a role has no host.
QList<QPair<QString, QString>> accountsOf(QSqlDatabase db, const QString &dbName)
{
    QSqlQuery list(db);
    // LEFT compares literally, whereas LIKE would treat the underscores in the database name as
    // wildcards. The slash closes the prefix, so pqt_a_12 does not match the accounts of
    // pqt_a_123.
    list.prepare(QStringLiteral("SELECT User, Host FROM mysql.global_priv WHERE LEFT(User, CHAR_LENGTH(?)) = ?"));
    const QString prefix = dbName + QLatin1Char('/');
    list.addBindValue(prefix);
    list.addBindValue(prefix);
    QList<QPair<QString, QString>> out;
    if (list.exec())
        while (list.next())
            out.append({list.value(0).toString(), list.value(1).toString()});
    return out;
}

// Doubles single quotes, so o'neil becomes 'o''neil'. Needed because account names stand in the
// text of the DROP statements and are not bound as values.
QString quoted(QString name) { return QLatin1Char('\'') + name.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); }
} // namespace

void TestEnv::dropUserAccounts(const QStringList &keep) const
{
    // One more for the slash: with pqt_a_12 the prefix is 9, and "pqt_a_12/Mary" yields "Mary",
    // the form used in keep and as the key of passwords_.
    const qsizetype prefix = dbName_.size() + 1;
    for (const auto &[user, host] : accountsOf(admin(), dbName_)) {
        if (host.isEmpty() || keep.contains(user.mid(prefix)))
            continue;
        exec(QStringLiteral("DROP USER IF EXISTS %1@%2").arg(quoted(user), quoted(host)));
        // With the password forgotten too, a later actAs sets the user up afresh with its fixed
        // password.
        passwords_.remove(user.mid(prefix));
    }
}

void TestEnv::dropAccountsOf(QSqlDatabase db, const QString &dbName)
{
    // The database's users and roles are the server's, not the database's: they outlive it.
    QSqlQuery q(db);
    // accountsOf has read the whole list before the first DROP runs, so no result is still open on
    // this connection.
    for (const auto &[user, host] : accountsOf(db, dbName))
        q.exec(host.isEmpty() ? QStringLiteral("DROP ROLE IF EXISTS %1").arg(quoted(user))
                              : QStringLiteral("DROP USER IF EXISTS %1@%2").arg(quoted(user), quoted(host)));
}

QString TestEnv::serverCaFile() { return QFileInfo(cnfPath()).absolutePath() + QStringLiteral("/tls/ca.pem"); }

QString TestEnv::workDir() const { return work_ ? work_->path() : QString(); }
QString TestEnv::programDir() const { return program_ ? program_->path() : QString(); }

// Hands out the connection without opening it. It may be used only on the thread that built the
// environment, which is why killConnection makes its own elsewhere.
QSqlDatabase TestEnv::admin() const { return QSqlDatabase::database(adminConnection_, false); }

bool TestEnv::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(admin());
    bool ok;
    // Without values the statement is sent unprepared, so a question mark in it is no placeholder.
    // With values, a failed prepare skips the execution and ends in the same warning.
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok)
        qWarning() << "TestEnv::exec failed:" << q.lastError().text() << sql;
    return ok;
}

QList<qint64> TestEnv::waitingReaders() const
{
    QSqlQuery q(admin());
    // Looks for the server's state text, such as "Waiting for table metadata lock", among sessions
    // of the administrator's account only; sessions of another user passed to signIn are not
    // listed. A failed query gives an empty list.
    q.prepare(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = ? AND STATE LIKE "
                             "'Waiting for table%'"));
    q.addBindValue(adminAccount());
    QList<qint64> ids;
    if (q.exec())
        while (q.next())
            ids << q.value(0).toLongLong();
    return ids;
}

QVariant TestEnv::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(admin());
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok) {
        qWarning() << "TestEnv::scalar failed:" << q.lastError().text() << sql;
        return {};
    }
    // No row and a failed statement both give an invalid QVariant, which count turns into 0; only
    // the failure leaves a warning.
    return q.next() ? q.value(0) : QVariant();
}

QString TestEnv::tableText(const QString &table, const QString &orderBy) const
{
    QSqlQuery q(admin());
    // The error text takes the place of the rows, so it shows up in the caller's comparison.
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, orderBy)))
        return q.lastError().text();
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        // NULL turns into an empty field just like an empty string: (1, NULL, x) reads "1||x".
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.value(i).toString();
        rows << fields.join(u'|');
    }
    return rows.join(u'\n');
}

int TestEnv::count(const QString &table, const QString &where, const QVariantList &values) const
{
    // The condition goes into the text as it stands, without the word WHERE, and the values fill
    // its question marks in order.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                  values)
        .toInt();
}

// Works through the tables in the order given and goes on after a failure, which exec reports.
// DELETE leaves an AUTO_INCREMENT counter where it was, while TRUNCATE starts it again.
void TestEnv::truncate(const QStringList &tables) const
{
    // The audit trail refuses DELETE, whoever asks.
    for (const QString &t : tables)
        exec(t == QLatin1String("users_logs") ? QStringLiteral("TRUNCATE TABLE users_logs")
                                               : QStringLiteral("DELETE FROM %1").arg(t));
}

QStringList TestEnv::clusterAddresses()
{
    // Skipping empty parts makes an unset variable an empty list, not a list of one empty string;
    // callers take the empty list to mean a single server.
    return qEnvironmentVariable("PELQUIN_TEST_DB_HOSTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString TestEnv::programAddresses() const
{
    const QStringList cluster = clusterAddresses();
    if (!cluster.isEmpty())
        return cluster.join(QLatin1Char(','));
    return port_ == 3306 ? host_ : QStringLiteral("%1:%2").arg(host_).arg(port_);
}

bool TestEnv::useLimitedAccount(const QString &user, const QString &grants)
{
    const QString password = randomHex(12);
    if (!exec(QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(user, password)))
        return false;
    // CREATE USER IF NOT EXISTS leaves the password of an existing account as it was, so it is set
    // here to the one the session will use.
    exec(QStringLiteral("ALTER USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(user, password));
    // Noted before the GRANT, so the destructor drops the account even if that fails. These names
    // lack the database prefix, so dropAccountsOf would not find them.
    extraUsers_ << user;
    if (!exec(QStringLiteral("GRANT %1 ON `%2`.* TO '%3'@'127.0.0.1'").arg(grants, dbName_, user)))
        return false;
    // An account outside the program's roles, to see what the windows do with
    // refused statements.
    ServerAccount::setAccountSession(user, password);
    return true;
}

void TestEnv::useAdminAccount()
{
    // Written on each call, so signing in as the administrator also puts back an address or
    // database name that a test has changed.
    setSetting(QStringLiteral("DBipNum"), programAddresses());
    setSetting(QStringLiteral("DBName"), dbName_);
    ServerAccount::setSession(adminUser(), adminPassword());
    handDownSession(adminUser(), adminPassword());
}

void TestEnv::adoptParentSession()
{
    const QString user = qEnvironmentVariable("PELQUIN_TEST_SESSION_USER");
    if (!user.isEmpty())
        ServerAccount::setSession(user, qEnvironmentVariable("PELQUIN_TEST_SESSION_PASSWORD"));
}

void TestEnv::signIn(const QString &user)
{
    // The name is set even when no environment is live or the switch of accounts fails; the latter
    // only gives a warning.
    GenModule::currentUser = user;
    if (liveEnv && !liveEnv->actAs(user))
        qWarning() << "TestEnv::signIn: no account for" << user;
}

bool TestEnv::actAs(const QString &user)
{
    if (user == adminUser()) {
        useAdminAccount();
        GenModule::resetSharedConnection();
        return true;
    }
    // IGNORE keeps the row and the rights of a user the test has already stored; only a missing
    // one gets this group and all four rights.
    exec(QStringLiteral("INSERT IGNORE INTO users (UserName, GroupName, Status, CanAuthorize, CanReviewOrders, "
                        "CanSendOrders, CanModifySeries, PasswordDays, LastPasswordChangeDate) VALUES (?, "
                        "'Administrators', 'Enabled', 1, 1, 1, 1, 30, NOW())"),
                 {user});
    const QString account = ServerAccount::accountName(dbName_, user);
    const bool exists = scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE User = ? AND Host = '%'"),
                               {account})
                            .toInt()
                        > 0;
    // An account whose password is not in passwords_ is of as little use for logging on as a
    // missing one, so both cases go through the procedure with a known password.
    if (!exists || !passwords_.contains(user)) {
        passwords_[user] = QStringLiteral("Test#Pass1");
        if (!exec(QStringLiteral("CALL pq_move_user_over(?, ?)"), {user, passwords_[user]}))
            return false;
    }
    // A password the user never changed logs on only to be changed: the test's user
    // has changed it.
    const QString password = passwords_[user];
    const ServerAccount::Outcome o = ServerAccount::changeOwnPassword(host_, port_, dbName_, account, password, password);
    if (!o.changed)
        return false;
    ServerAccount::setSession(user, password);
    handDownSession(user, password);
    // Comes after setSession, so that the shared connection's next logon uses the new account.
    GenModule::resetSharedConnection();
    return true;
}

QString TestEnv::adminAccount() const { return ServerAccount::accountName(dbName_, adminUser()); }

bool TestEnv::killConnection(GenConnectionClass &connection) const
{
    // The connection is asked for its own id, so one that is already broken returns false here.
    QSqlQuery q(connection.database());
    if (!q.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !q.next())
        return false;
    const qlonglong id = q.value(0).toLongLong();
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return exec(QStringLiteral("KILL CONNECTION %1").arg(id));
    // A connection belongs to the thread that made it: a program's thread gets an
    // administrative connection of its own for the kill.
    static QAtomicInt next;
    // The counter gives each kill its own connection name, so two threads can do this at the same
    // time.
    const QString name = adminConnection_ + QStringLiteral("-killer-%1").arg(next.fetchAndAddRelaxed(1));
    bool killed = false;
    {
        // Cloning by name is the form Qt offers for use from another thread. The clone starts
        // closed, and the block ends its life before removeDatabase.
        QSqlDatabase killer = QSqlDatabase::cloneDatabase(adminConnection_, name);
        killed = killer.open() && QSqlQuery(killer).exec(QStringLiteral("KILL CONNECTION %1").arg(id));
        killer.close();
    }
    QSqlDatabase::removeDatabase(name);
    return killed;
}

void TestEnv::resetProgramState()
{
    using namespace GenModule;
    resetSharedConnection();
    clearPrivilegeFlags();
    clearOrderRights();
    currentUser.clear();
    bankInitials.clear();
    sortCode.clear();
    bankName.clear();
    branchName.clear();
    allowedBranches.clear();
    // These two go back to a start value where the texts above are emptied.
    SeriesType = QStringLiteral("Individual");
    ShowHelp = QStringLiteral("Yes");
    setSetupWizardLauncher({});
}

void TestEnv::setSetting(const QString &key, const QString &value) const { GenModule::WriteIniChecked(key, value); }

bool TestEnv::installReports() const
{
    const QDir source(QStringLiteral(PELQUIN_SOURCE_DIR "/reports"));
    const QDir target(programDir() + QStringLiteral("/reports"));
    if (!QDir().mkpath(target.path()))
        return false;
    for (const QString &name : source.entryList({QStringLiteral("*.rpt")}, QDir::Files)) {
        // QFile::copy does not overwrite, so an earlier copy has to go first for a repeated call
        // to succeed.
        QFile::remove(target.filePath(name));
        if (!QFile::copy(source.filePath(name), target.filePath(name)))
            return false;
    }
    return true;
}

QStringList TestEnv::orderColumns(const QString &table, const QString &id) const
{
    QStringList out;
    // A column name cannot be bound, so it goes into the text while the id is bound. NULL shows as
    // "SortCode=<null>", whereas an order that is not in the table gives a bare "SortCode=".
    for (const char *column : {"OrderTrace", "SortCode", "AuthorisedBy", "OrderID", "AccountType", "CurrencyName",
                               "OrderDate", "NoofBooks", "NoOfLeaves", "BookSize", "StartingChequeNo", "EndChequeNo",
                               "ClientName", "ClientNo", "AlternateClientNo"})
        out << QLatin1String(column) + QLatin1Char('=')
                   + scalar(QStringLiteral("SELECT IFNULL(%1, '<null>') FROM %2 WHERE OrderID = ?")
                                .arg(QLatin1String(column), table),
                            {id})
                         .toString();
    return out;
}
