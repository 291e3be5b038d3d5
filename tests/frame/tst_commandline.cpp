// pelquin --help and --version: answered on standard output, without a display,
// and the version is the project's. pelquin --first-administrator adds the
// first administrator to a new database only, never to one that has users, and
// the program itself (which loads the client library only when it connects)
// keeps the settings' TLS rules.
#include "TestEnv.h"
#include "core/ServerAccount.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A MariaDB server as far as its greeting, which offers no TLS; it records what
// it is sent.
class ServerWithoutTls {
public:
    ServerWithoutTls()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0
            || ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
            if (listen_ >= 0)
                ::close(listen_);
            listen_ = -1;
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~ServerWithoutTls()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    bool listening() const { return listen_ >= 0; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    int connections() const { return connections_; }
    QByteArray received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    static QByteArray greeting()
    {
        const quint16 low = 0xffff & ~2048 & ~32; // neither TLS nor compression
        QByteArray g;
        g.append(char(10)).append("5.5.5-10.11.0-MariaDB").append('\0');
        g.append("\x07\x00\x00\x00", 4).append("abcdefgh").append('\0');
        g.append(char(low & 0xff)).append(char(low >> 8)).append(char(45)).append("\x02\x00", 2);
        g.append("\xbf\x81", 2).append(char(21)).append(QByteArray(10, '\0'));
        g.append("ijklmnopqrst").append('\0').append("mysql_native_password").append('\0');
        QByteArray p;
        p.append(char(g.size() & 0xff)).append(char(g.size() >> 8 & 0xff)).append(char(g.size() >> 16)).append('\0');
        return p + g;
    }
    void serve(int fd)
    {
        ++connections_;
        const QByteArray hello = greeting();
        if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size()) {
            pollfd p{fd, POLLIN, 0};
            char buffer[4096];
            ssize_t n = 0;
            // Whatever comes until the client gives up (or 5 s pass).
            while (::poll(&p, 1, 5000) > 0 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buffer, n);
            }
        }
        ::close(fd);
    }
    void run()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    serve(fd);
            }
        }
    }

    int listen_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    QByteArray received_;
};

} // namespace

class tst_commandline : public QObject {
    Q_OBJECT

private slots:
    void answersAndExits_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("expected"); // lines of standard output, in order
        const QString version = QStringLiteral("pelquin " PELQUIN_PROJECT_VERSION);
        QTest::newRow("--version") << "--version" << QStringList{version};
        QTest::newRow("-v") << "-v" << QStringList{version};
        const QStringList help{"Usage: pelquin [--first-administrator | --help | --version]",
                               "  --first-administrator  adds the first administrator to the database of the",
                               "  --help                 shows this help and exits",
                               "  --version              shows the version and exits"};
        QTest::newRow("--help") << "--help" << help;
        QTest::newRow("-h") << "-h" << help;
    }
    void answersAndExits()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, expected);
        QTemporaryDir work;
        QProcess p;
        p.setWorkingDirectory(work.path());
        // No display at all: a program that made its windows' application would stop here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PELQUIN_EXECUTABLE), {option});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QString());
        const QStringList lines = out.split(QLatin1Char('\n'));
        qsizetype at = 0;
        for (const QString &line : expected) {
            at = lines.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(line, out)));
        }
        if (expected.size() == 1)
            QCOMPARE(out, expected.first() + QLatin1Char('\n'));
        // Asking for help makes no settings file and no folders in the working folder.
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void firstAdministratorOnlyForANewDatabase_data()
    {
        QTest::addColumn<bool>("hasUsers");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error"); // standard error
        QTest::newRow("a new database") << false << 0 << "";
        QTest::newRow("a database with users")
            << true << 1
            << "first administrator: the database %1 already has users; nothing was added. Add users in the Users "
               "window.\n";
    }
    void firstAdministratorOnlyForANewDatabase()
    {
        QFETCH(bool, hasUsers);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        TestEnv env(QStringLiteral("commandline"));
        REQUIRE_ENV(env);
        // The set-up made the environment's own administrator; a new database has none.
        if (!hasUsers)
            QVERIFY(env.exec(QStringLiteral("DELETE FROM users")));
        const QString users = env.tableText(QStringLiteral("users")) + env.tableText(QStringLiteral("users_allowed_branches"));
        QProcess p;
        p.setWorkingDirectory(env.workDir());
        p.start(QStringLiteral(PELQUIN_EXECUTABLE), {QStringLiteral("--first-administrator")});
        QVERIFY(p.waitForStarted(30000));
        // The first administrator's name and password, then the server administrator's.
        p.write(QStringLiteral("boss\nBoss#Pass12\n%1\n%2\n").arg(env.serverUser(), env.serverPassword()).toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), error.contains(u'%') ? error.arg(env.dbName()) : error);
        QCOMPARE(p.exitCode(), exitCode);
        if (hasUsers) {
            QCOMPARE(env.tableText(QStringLiteral("users")) + env.tableText(QStringLiteral("users_allowed_branches")),
                     users);
        } else {
            QCOMPARE(env.count(QStringLiteral("users")), 1);
            QCOMPARE(env.count(QStringLiteral("users"),
                               QStringLiteral("UserName = 'boss' AND GroupName = 'Administrators' AND "
                                              "PassWord IS NULL AND LastPasswordChangeDate IS NULL")),
                     1);
            // His own account, whose one-time password logs on only to be changed.
            const ServerAccount::Outcome once = ServerAccount::checkPassword(
                env.dbName(), ServerAccount::accountName(env.dbName(), QStringLiteral("boss")), QStringLiteral("Boss#Pass12"));
            QVERIFY2(once.ok, qPrintable(once.error));
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("boss"));
            db.setHostName(env.serverHost());
            db.setDatabaseName(env.dbName());
            db.setUserName(ServerAccount::accountName(env.dbName(), QStringLiteral("boss")));
            db.setPassword(QStringLiteral("Boss#Pass12"));
            QVERIFY(!db.open());
            QCOMPARE(db.lastError().nativeErrorCode(), QString::number(ServerAccount::kMustChangePassword));
        }
    }

    // The program's own connections (here the first administrator's, through Qt's
    // driver) take the TLS settings: a server without TLS gets nothing when TLS is
    // required or a CA file is named, and the test server, whose certificate the
    // CA file verifies, takes the work.
    void firstAdministratorKeepsTlsSettings_data()
    {
        QTest::addColumn<bool>("withoutTls"); // a server that offers no TLS, else the test server
        QTest::addColumn<QString>("required");  // DBRequireTLS
        QTest::addColumn<bool>("caFile");       // DBCAFile names the test server's authority
        QTest::addColumn<int>("exitCode");
        QTest::newRow("TLS required, server without TLS") << true << "1" << false << 1;
        QTest::newRow("CA file named, server without TLS") << true << "" << true << 1;
        QTest::newRow("TLS required and verified, the test server") << false << "1" << true << 0;
    }
    void firstAdministratorKeepsTlsSettings()
    {
        QFETCH(bool, withoutTls);
        QFETCH(QString, required);
        QFETCH(bool, caFile);
        QFETCH(int, exitCode);
        TestEnv env(QStringLiteral("commandline"));
        REQUIRE_ENV(env);
        QVERIFY(env.exec(QStringLiteral("DELETE FROM users")));
        ServerWithoutTls plain;
        QVERIFY(plain.listening());
        if (withoutTls)
            env.setSetting(QStringLiteral("DBipNum"), plain.address());
        env.setSetting(QStringLiteral("DBRequireTLS"), required);
        env.setSetting(QStringLiteral("DBCAFile"), caFile ? TestEnv::serverCaFile() : QString());
        QProcess p;
        p.setWorkingDirectory(env.workDir());
        p.start(QStringLiteral(PELQUIN_EXECUTABLE), {QStringLiteral("--first-administrator")});
        QVERIFY(p.waitForStarted(30000));
        p.write(QStringLiteral("boss\nBoss#Pass12\n%1\n%2\n").arg(env.serverUser(), env.serverPassword()).toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        const QString error = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(p.exitCode() == exitCode, qPrintable(error));
        QCOMPARE(env.count(QStringLiteral("users"), QStringLiteral("UserName = 'boss'")), exitCode == 0 ? 1 : 0);
        if (withoutTls) {
            QVERIFY2(error.contains(QLatin1String("TLS")), qPrintable(error));
            QVERIFY(plain.connections() >= 1); // asked, and it answered
            QCOMPARE(plain.received(), QByteArray()); // not even the user name
        }
    }
};

QTEST_MAIN(tst_commandline)
#include "tst_commandline.moc"
