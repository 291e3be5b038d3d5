#pragma once
// A database of the test's own on the test server (made from data/InitScript.sql),
// a working folder holding its configs.ini, and a program folder. A server that
// cannot be reached fails the test.
#include <QSqlDatabase>
#include <QString>
#include <QHash>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <memory>

class GenConnectionClass;

class TestEnv {
public:
    // tag names the database (pqt_<tag>_<pid>); extraSettings are written to configs.ini.
    explicit TestEnv(const QString &tag);
    ~TestEnv();
    TestEnv(const TestEnv &) = delete;
    TestEnv &operator=(const TestEnv &) = delete;

    bool ok() const { return ok_; }
    QString error() const { return error_; }

    QString dbName() const { return dbName_; }
    QString workDir() const;    // the current folder while the environment lives
    QString programDir() const; // Platform::programFolder() while it lives
    QString passwordKey() const { return passwordKey_; }
    QString adminUser() const { return QStringLiteral("admin"); }
    QString adminPassword() const { return QStringLiteral("First#Login1"); }
    QString serverUser() const { return serverUser_; }
    // The administrator's own server account, which the program's connections use.
    QString adminAccount() const;
    QString serverPassword() const { return serverPassword_; }
    // The certificate authority of the test server's TLS certificate (beside its credentials).
    static QString serverCaFile();

    // The server of the administrative account file (host= of PELQUIN_TEST_DB_CNF,
    // default 127.0.0.1) and the database addresses the program's settings get:
    // on a cluster, every node's (PELQUIN_TEST_DB_HOSTS, separated by commas).
    QString serverHost() const { return host_; }
    static QStringList clusterAddresses();
    QString programAddresses() const;

    // The administrative connection, on the test's database.
    QSqlDatabase admin() const;
    // Runs a statement on it; false (and a warning) on failure.
    bool exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    int count(const QString &table, const QString &where = QString(), const QVariantList &values = {}) const;
    // Every row of a table as text (fields joined by "|", rows by line breaks) in
    // the given order, to see that nothing in it changed.
    QString tableText(const QString &table, const QString &orderBy = QStringLiteral("1")) const;
    // An order's columns in a table (OrderID = id), each as "Column=value", so that a
    // copy that mixes two columns up names them.
    QStringList orderColumns(const QString &table, const QString &id) const;
    // Empties the tables a test writes (every table but groups and users' first rows).
    void truncate(const QStringList &tables) const;

    // The program's connections log on as this user's own account from now on, and
    // the login state names him, as after his login: a user the test has not made is
    // made in Administrators with every order right; one it made keeps his rights.
    static void signIn(const QString &user);
    // In a child process a test started: logs on as the test's signed-in user did.
    static void adoptParentSession();
    // The password a test gave a user (LoginFixture::addUser), for signIn.
    void rememberPassword(const QString &user, const QString &password) const { passwords_[user] = password; }

    // A server account limited to the given grant on the test database, e.g.
    // "SELECT, INSERT"; the program's connections log on with it through the settings
    // file, as a workstation of an earlier version did.
    bool useLimitedAccount(const QString &user, const QString &grants);
    // The program's connections log on as the administrator's own account again.
    void useAdminAccount();
    // The program's sessions that wait for a locked table: the lists' readers.
    QList<qint64> waitingReaders() const;
    // Breaks a connection of the program as the server going away would; called
    // on the thread that uses the connection.
    bool killConnection(GenConnectionClass &connection) const;
    // Forgets the login state and the module's connection.
    static void resetProgramState();

    // Copies the project's report files into the program folder's reports/.
    bool installReports() const;

    // Writes one key of configs.ini.
    void setSetting(const QString &key, const QString &value) const;

    // Drops the server accounts of this database's program users but those named.
    void dropUserAccounts(const QStringList &keep) const;
    // Drops the users and roles of the program's users of a database.
    static void dropAccountsOf(QSqlDatabase db, const QString &dbName);

private:
    bool ok_ = false;
    QString error_;
    QString dbName_;
    QString adminConnection_;
    QString passwordKey_;
    QString serverUser_, serverPassword_;
    QString host_ = QStringLiteral("127.0.0.1");
    int port_ = 3306;
    QString previousDir_;
    std::unique_ptr<QTemporaryDir> work_, program_;
    QStringList extraUsers_;
    mutable QHash<QString, QString> passwords_;
    bool actAs(const QString &user);
};

// Fails the calling test function when the environment could not be made.
#define REQUIRE_ENV(env)                                                                   \
    do {                                                                                   \
        if (!(env).ok())                                                                   \
            QFAIL(qPrintable(QStringLiteral("test database: ") + (env).error()));          \
    } while (0)
