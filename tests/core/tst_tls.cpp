// TLS and the password methods on every connection: nothing reaches a server that
// offers no TLS when it is required, a certificate from the right authority for
// another host is refused, and a server (or whoever answers in its place) that
// asks for the password in clear does not get it. Both ways into the client
// library are tried: the program's connection through Qt's driver, and a client
// handle of our own given ConnectionSecurity::applyClientOptions.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/ServerAccount.h"
#include "admin/frmSystemConfigurator.h"
#include "core/ConnectionSecurity.h"
#include "core/GenConnectionClass.h"
#include "core/Settings.h"
#include "platform/RecordingDialogs.h"

#include <mysql.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket on host, port chosen by the system.
int listenOn(const char *host, quint16 *port)
{
    // SOCK_CLOEXEC keeps this descriptor out of the programs the tests start later.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &a.sin_addr);
    socklen_t length = sizeof a;
    // The address still has port 0 at bind, which lets the system pick a free one; getsockname
    // then overwrites it with the port chosen. On failure the caller gets -1 and its port is left
    // as it was.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Frames a payload as the MySQL protocol does: three length bytes, lowest first, then the sequence
// number. A payload of 300 bytes starts 2c 01 00. The length has room for payloads below 16 MiB
// only, far more than these tests send.
QByteArray packet(quint8 sequence, const QByteArray &payload)
{
    QByteArray p;
    p.append(char(payload.size() & 0xff)).append(char(payload.size() >> 8 & 0xff)).append(char(payload.size() >> 16));
    p.append(char(sequence));
    return p + payload;
}

// A MariaDB server as far as its greeting goes, which offers no TLS and records
// every byte it is sent. After the log-on packet it may ask for another
// password method, as a server (or someone in its place) can.
class PlainServer {
public:
    // The thread starts last, when the members it reads are set: switchTo_ does not change
    // afterwards, and listen_ changes only once the thread has been joined. Without a socket there
    // is no thread, and listening() tells the test so.
    explicit PlainServer(const QByteArray &switchTo = QByteArray()) : switchTo_(switchTo)
    {
        listen_ = listenOn("127.0.0.1", &port_);
        if (listen_ >= 0)
            thread_ = std::thread([this] { run(); });
    }
    ~PlainServer() { finish(); }
    bool listening() const { return listen_ >= 0; }
    quint16 port() const { return port_; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    // Waits until every connection made so far has ended.
    void finish()
    {
        // The flag is only looked at when no connection is waiting, so those already made are
        // served first. A second call does nothing more, as the thread is no longer joinable and
        // listen_ is -1; the destructor relies on that after a test has called this itself.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
        listen_ = -1;
    }
    // Gives a copy taken under the lock, because the server thread may be appending. A test that
    // wants the final bytes calls finish() first.
    QByteArray received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    int connections() const { return connections_; }

private:
    static QByteArray greeting()
    {
        // The lower 16 capability bits with TLS and compression taken out: 0xffff without 0x0800
        // and 0x0020 is 0xf7df, sent below as df f7. Without the TLS bit the client has nothing to
        // negotiate, and compression would hide the text the tests search for.
        const quint16 low = 0xffff & ~CLIENT_SSL & ~CLIENT_COMPRESS;
        QByteArray g;
        // Protocol version 10, then the server version as a zero-terminated string.
        g.append(char(10)).append("5.5.5-10.11.0-MariaDB").append('\0');
        // The connection number, 7, needs its length given, or append would stop at the first zero
        // byte. The first 8 bytes of the scramble follow.
        g.append("\x07\x00\x00\x00", 4).append("abcdefgh").append('\0');
        g.append(char(low & 0xff)).append(char(low >> 8)).append(char(45)).append("\x02\x00", 2);
        // The upper capability bits, then the length of the whole scramble: 8 bytes above, 12
        // below and the closing zero make 21. Changing either part means changing this number.
        g.append("\xbf\x81", 2).append(char(21)).append(QByteArray(10, '\0'));
        g.append("ijklmnopqrst").append('\0').append("mysql_native_password").append('\0');
        return packet(0, g);
    }
    // send may take only part of the bytes, so it loops until all are gone. MSG_NOSIGNAL turns a
    // write to a client that has hung up into an error; without it SIGPIPE would end the test
    // program. A failure is not reported: the next recv in serve() ends the connection.
    void sendAll(int fd, const QByteArray &bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }
    // Talks to one client from greeting to close. A server without a switch method refuses the
    // log-on packet at once; one with a method answers it with the switch request and refuses the
    // packet after that. A client that hangs up on reading the greeting leaves a counted
    // connection and no bytes.
    void serve(int fd)
    {
        ++connections_;
        sendAll(fd, greeting());
        // The bytes of this connection alone, for finding packet borders; received_ gathers those
        // of all connections.
        QByteArray mine;
        int packets = 0;
        for (;;) {
            // Five seconds of silence end the connection, so a client that neither speaks nor
            // closes cannot hold up finish() for ever.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            mine.append(buffer, n);
            {
                // Locked for the append only, so received() never waits while this thread waits
                // for the client.
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buffer, n);
            }
            // Whole packets so far.
            int whole = 0;
            // Counts from the start of the connection each time, since one recv may bring half a
            // packet or several. A packet counts once its 4 header bytes and its full length are
            // there: after 2c 01 00 01, 300 more bytes are needed.
            for (qsizetype at = 0; mine.size() - at >= 4;) {
                const qsizetype length = quint8(mine[at]) | quint8(mine[at + 1]) << 8 | quint8(mine[at + 2]) << 16;
                if (mine.size() - at - 4 < length)
                    break;
                at += 4 + length;
                ++whole;
            }
            // Only the first complete packet, the log-on, brings the switch request; packets is
            // still 0 then and becomes 1 below, so a later partial read does not send it again.
            if (whole == 1 && packets == 0 && !switchTo_.isEmpty()) {
                // The dialog method's question: the last one, a password.
                const QByteArray data = switchTo_ == "dialog" ? QByteArray("\x04Password: ")
                                                              : QByteArray("abcdefghijklmnopqrst") + '\0';
                // The greeting had sequence 0 and the log-on 1, so this is 2. The leading fe marks
                // a request to change the method; the method's name and its data follow.
                sendAll(fd, packet(2, QByteArray("\xfe") + switchTo_ + '\0' + data));
            } else if (whole > packets && (whole >= 2 || switchTo_.isEmpty())) {
                // Both sides number their packets in turn, so the refusal is 2 after one client
                // packet and 4 after two. The bytes 15 04 are error 1045, lowest byte first, and
                // 28000 is its SQL state.
                sendAll(fd, packet(quint8(whole * 2), QByteArray("\xff\x15\x04#28000Access denied")));
                break;
            }
            packets = whole;
        }
        ::close(fd);
    }
    // Serves one connection at a time, in the order they arrive. The 50 ms limit on poll is what
    // lets the thread notice stop_ when nobody connects.
    void run()
    {
        for (;;) {
            pollfd p{listen_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready > 0) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    serve(fd);
            } else if (stop_) {
                return; // and nothing waits to be accepted
            }
        }
    }

    // The password method to ask for after the log-on; empty means the log-on is refused straight
    // away.
    QByteArray switchTo_;
    // -1 stands for no socket, both before a successful listenOn and after finish().
    int listen_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    // Guards received_; mutable so that the const received() can lock it.
    mutable std::mutex mutex_;
    QByteArray received_;
};

// The account the tests run under. The server's --user, its socket administrator and the login in
// sql() must all be this one name, or socket authentication refuses the statements.
QString ownerName()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

// Runs a program to its end and is true only if it started, finished within two minutes, did not
// crash and returned 0.
bool run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray(),
         QString *error = nullptr)
{
    QProcess p;
    // With both channels merged, the text put into error on failure includes what the program
    // wrote to standard error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    // Marks the end of the input; without it a program that reads to the end, as the mariadb
    // client does, would wait until the time limit.
    p.closeWriteChannel();
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return ok;
}

// A MariaDB server of the test's own on 127.0.0.2 (not a name the client library
// may treat as this machine's), with certificates made here: one for
// "otherhost" and one for 127.0.0.2, both from the authority ca.pem, and an
// authority of its own, other-ca.pem.
class TlsServer {
public:
    // Stops the server while its data directory still exists; dir_ removes that directory when it
    // is destroyed afterwards.
    ~TlsServer() { stop(); }
    QString host() const { return QStringLiteral("127.0.0.2"); }
    int port() const { return port_; }
    QString address() const { return QStringLiteral("%1:%2").arg(host()).arg(port_); }
    QString file(const QString &name) const { return dir_.filePath(name); }

    // The order matters: the certificates must lie in place before mariadbd reads them, the data
    // directory must be set up before the server opens it, and the accounts can be made only once
    // it answers. A false return leaves the reason in error where the failing step gives one.
    bool start(QString *error)
    {
        if (!dir_.isValid() || !makeCertificates(error) || !useCertificate(QStringLiteral("otherhost"), error))
            return false;
        quint16 port = 0;
        // Opened only to learn a free port number and closed again, so that mariadbd can bind to
        // it.
        const int fd = listenOn("127.0.0.2", &port);
        if (fd < 0) {
            *error = QStringLiteral("no free port on 127.0.0.2");
            return false;
        }
        ::close(fd);
        port_ = port;
        QDir().mkpath(file(QStringLiteral("tmp")));
        const QString owner = ownerName();
        // --no-defaults has to come first to be honoured; it keeps the machine's own MariaDB
        // configuration out of the test.
        const QStringList common{QStringLiteral("--no-defaults"), QStringLiteral("--user=") + owner,
                                 QStringLiteral("--datadir=") + file(QStringLiteral("data")),
                                 QStringLiteral("--tmpdir=") + file(QStringLiteral("tmp"))};
        // Makes the administrator an account that logs on through the socket by its system user,
        // so sql() needs no password.
        if (!run(QStringLiteral("mariadb-install-db"),
                 common
                     + QStringList{QStringLiteral("--auth-root-authentication-method=socket"),
                                   QStringLiteral("--auth-root-socket-user=") + owner, QStringLiteral("--skip-test-db"),
                                   QStringLiteral("--skip-name-resolve"), QStringLiteral("--force")},
                 QByteArray(), error))
            return false;
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(file(QStringLiteral("out.log")));
        server_.start(QStringLiteral("mariadbd"),
                      common
                          + QStringList{QStringLiteral("--socket=") + file(QStringLiteral("sock")),
                                        QStringLiteral("--port=%1").arg(port_), QStringLiteral("--bind-address=127.0.0.2"),
                                        QStringLiteral("--skip-name-resolve"),
                                        QStringLiteral("--ssl-ca=") + file(QStringLiteral("ca.pem")),
                                        QStringLiteral("--ssl-cert=") + file(QStringLiteral("server.pem")),
                                        QStringLiteral("--ssl-key=") + file(QStringLiteral("server-key.pem")),
                                        QStringLiteral("--pid-file=") + file(QStringLiteral("pid")),
                                        QStringLiteral("--log-error=") + file(QStringLiteral("err.log"))});
        server_.waitForStarted();
        // Tries up to 600 times, 100 ms apart, so the wait is at least a minute before it gives
        // up. It ends early if the server answers or exits. If the server runs but never answers,
        // the statements below fail and report it.
        for (int i = 0; i < 600 && server_.state() == QProcess::Running; ++i) {
            if (sql(QStringLiteral("SELECT 1")))
                break;
            QThread::msleep(100); // the server's start-up, as scripts/db-server.sh waits for it
        }
        // The server ended during start-up: its error text, exit code and the last 2000 bytes of
        // its log say why.
        if (server_.state() != QProcess::Running) {
            *error = QStringLiteral("mariadbd: %1, exit code %2; ").arg(server_.errorString()).arg(server_.exitCode());
            QFile log(file(QStringLiteral("err.log")));
            if (log.open(QIODevice::ReadOnly))
                *error += QString::fromLocal8Bit(log.readAll().right(2000));
            return false;
        }
        // The plugin must be loaded before an account can name ed25519. The account names carry
        // the "pq/" that connect() puts before the user, and the passwords are repeated in
        // certificateChecked(). Changing one here means changing it there.
        if (!sql(QStringLiteral("INSTALL SONAME 'auth_ed25519';"
                                "CREATE DATABASE pq;"
                                "CREATE USER 'pq/pqnative'@'%' IDENTIFIED BY 'Native#Pass1';"
                                "CREATE USER 'pq/pqed'@'%' IDENTIFIED VIA ed25519 USING PASSWORD('Ed#Pass1');"
                                "GRANT SELECT ON pq.* TO 'pq/pqnative'@'%', 'pq/pqed'@'%';"),
                 error))
            return false;
        return true;
    }
    // Does nothing when the server is not running, so cleanupTestCase and the destructor can both
    // call it, also after a failed start.
    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        // An orderly shutdown gets a minute before the process is killed; the last wait collects
        // it either way.
        server_.terminate();
        if (!server_.waitForFinished(60000))
            server_.kill();
        server_.waitForFinished();
    }
    // Through the socket, as the system account that owns the server.
    bool sql(const QString &statements, QString *error = nullptr) const
    {
        // The statements go in on standard input, and the client stops with a non-zero exit code
        // at the first one that fails. So true means that every statement worked, and false can
        // also mean that no server answered.
        return run(QStringLiteral("mariadb"),
                   {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + file(QStringLiteral("sock")),
                    QStringLiteral("-u") + ownerName()},
                   statements.toUtf8(), error);
    }
    // "otherhost" or "127.0.0.2": the server presents it from now on.
    bool useCertificate(const QString &name, QString *error)
    {
        // The server was started with the fixed names server.pem and server-key.pem, so a change
        // of certificate is a change of what these files hold. Both must be replaced, since
        // certificate and key belong together.
        for (const char *suffix : {".pem", "-key.pem"}) {
            const QString to = file(QStringLiteral("server") + QLatin1String(suffix));
            // QFile::copy does not overwrite an existing file, so the former one has to go first.
            QFile::remove(to);
            if (!QFile::copy(file(name + QLatin1String(suffix)), to)) {
                *error = QStringLiteral("cannot copy the certificate ") + name;
                return false;
            }
        }
        // Before the start the copies are enough, as mariadbd reads them itself. A running server
        // keeps the old certificate until FLUSH SSL makes it read the files again.
        return server_.state() == QProcess::NotRunning || sql(QStringLiteral("FLUSH SSL"), error);
    }

private:
    bool openssl(const QStringList &arguments, QString *error)
    {
        return run(QStringLiteral("openssl"), arguments, QByteArray(), error);
    }
    // Makes a self-signed certificate and its key as name.pem and name-key.pem. -nodes leaves the
    // key without a passphrase, which nobody would be there to type.
    bool makeAuthority(const QString &name, QString *error)
    {
        return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                        QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-keyout"),
                        file(name + QStringLiteral("-key.pem")), QStringLiteral("-out"), file(name + QStringLiteral(".pem"))},
                       error);
    }
    // Makes a key and a request, then has the authority "ca" sign it. The host goes into
    // subjectAltName through the .ext file, given to the signing step because that is where the
    // certificate's extensions are set. The files are named after name, which is how
    // useCertificate finds them.
    bool makeCertificate(const QString &name, const QString &altName, QString *error)
    {
        QFile ext(file(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=" + altName.toLatin1() + "\n") <= 0)
            return false;
        // Closing writes the buffered line to disk before openssl reads the file.
        ext.close();
        return openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                        QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                        QStringLiteral("-keyout"), file(name + QStringLiteral("-key.pem")), QStringLiteral("-out"),
                        file(name + QStringLiteral(".csr"))},
                       error)
               && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                           file(name + QStringLiteral(".csr")), QStringLiteral("-CA"), file(QStringLiteral("ca.pem")),
                           QStringLiteral("-CAkey"), file(QStringLiteral("ca-key.pem")), QStringLiteral("-CAcreateserial"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext.fileName(),
                           QStringLiteral("-out"), file(name + QStringLiteral(".pem"))},
                          error);
    }
    bool makeCertificates(QString *error)
    {
        // "ca" comes first because both certificates are signed with its key. "other-ca" signs
        // nothing, so naming it as the CA file must make either certificate fail. An address needs
        // an IP: entry; a DNS: entry would not match it.
        return makeAuthority(QStringLiteral("ca"), error) && makeAuthority(QStringLiteral("other-ca"), error)
               && makeCertificate(QStringLiteral("otherhost"), QStringLiteral("DNS:otherhost"), error)
               && makeCertificate(QStringLiteral("127.0.0.2"), QStringLiteral("IP:127.0.0.2"), error);
    }

    // Declared before server_, so it is destroyed after it: the directory outlives the process
    // that uses it.
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};

// What one attempt to connect came to, in the same form for both ways in, so that a test can check
// either with the same lines. The code is text because Qt's driver gives it so; encrypted is true
// only for an opened connection.
struct Outcome {
    bool opened = false;
    bool encrypted = false;
    QString code;
    QString text;
};

// A client handle of our own, given the options and then the library's own
// connect (not the program's, which would give them itself).
Outcome ownHandle(const QString &address, const QString &user, const QString &password, const QString &database)
{
    using Connect = MYSQL *(STDCALL *)(MYSQL *, const char *, const char *, const char *, const char *, unsigned int,
                                       const char *, unsigned long);
    // RTLD_NEXT takes the definition that follows this binary in the search order, so one of the
    // same name linked into the test is passed over. It is looked up once, at the first call.
    static const auto library = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "mysql_real_connect"));
    const QByteArray host = address.section(QLatin1Char(':'), 0, 0).toUtf8();
    const unsigned int port = address.section(QLatin1Char(':'), 1).toUInt();
    Outcome out;
    MYSQL *mysql = mysql_init(nullptr);
    const unsigned int timeout = 5;
    // Options take effect only if set before the connect; this one keeps a silent server from
    // holding up the test.
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // If the options are refused, the && keeps the library from connecting at all. The temporary
    // byte arrays live until the whole expression is done, so the pointers stay good during the
    // call.
    out.opened = ConnectionSecurity::applyClientOptions(mysql, host.constData(), port)
                 && library(mysql, host.constData(), user.toUtf8().constData(), password.toUtf8().constData(),
                            database.toUtf8().constData(), port, nullptr, 0);
    // The library gives no cipher name for a connection in clear.
    out.encrypted = out.opened && mysql_get_ssl_cipher(mysql);
    // Code and text are read before mysql_close, which frees the handle that holds them.
    out.code = QString::number(mysql_errno(mysql));
    out.text = QString::fromUtf8(mysql_error(mysql));
    mysql_close(mysql);
    return out;
}

} // namespace

// One environment and one TLS server serve the whole run, as setting up a database server is slow.
// Each data row gets its own dialog recorder and, where it needs one, its own PlainServer;
// cleanup() blanks the TLS settings, so no row depends on the one before.
class tst_tls : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    TlsServer tlsServer;
    QString tlsServerError;
    // Made in init() and deleted in cleanup(), so the titles and texts in it come from the current
    // row only.
    Platform::RecordingDialogService *boxes = nullptr;

    // The program's connection, or a handle of our own, with the settings as they are.
    Outcome connect(const QString &path, const QString &address, const QString &user, const QString &password,
                    const QString &database)
    {
        // Each user logs on as the account "<database>/<user>".
        if (path == QLatin1String("own handle"))
            return ownHandle(address, database + QLatin1Char('/') + user, password, database);
        env->setSetting(QStringLiteral("DBipNum"), address);
        env->setSetting(QStringLiteral("DBName"), database);
        ServerAccount::setSession(user, password); // as after his login
        // Puts the administrator's account back however this function is left. It is declared
        // before the connection, so the connection is gone by the time it runs.
        const auto restore = qScopeGuard([this] { env->useAdminAccount(); });
        GenConnectionClass c;
        Outcome out;
        out.opened = c.isOpen();
        out.encrypted = out.opened && ConnectionSecurity::encrypted(c.database());
        out.code = c.lastError().nativeErrorCode();
        out.text = c.lastError().text();
        return out;
    }
    // Sets both settings every time, so a test never keeps half of an earlier pair. Empty strings
    // mean no CA file and TLS not required.
    void setTls(const QString &caFile, const QString &required)
    {
        env->setSetting(QStringLiteral("DBCAFile"), caFile);
        env->setSetting(QStringLiteral("DBRequireTLS"), required);
    }
    // Turns "ca" or "other-ca" into the path of that authority's certificate; an empty name stays
    // empty instead of becoming the path of a file called ".pem".
    QString caFile(const QString &which) const
    {
        return which.isEmpty() ? QString() : tlsServer.file(which + QStringLiteral(".pem"));
    }
    // Stops the whole test program when the form has no such box, so callers can use the pointer
    // unchecked.
    static QLineEdit *box(QWidget *w, const char *name)
    {
        auto *e = w->findChild<QLineEdit *>(QLatin1String(name));
        if (!e)
            qFatal("no box %s", name);
        return e;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("tls"));
        REQUIRE_ENV(*env);
        // A failure here makes Qt Test skip the test functions; cleanupTestCase still runs and
        // copes with a server that never started.
        if (!tlsServer.start(&tlsServerError))
            QFAIL(qPrintable(QStringLiteral("the test's TLS server: ") + tlsServerError));
    }
    void init() { boxes = new Platform::RecordingDialogService; }
    void cleanup()
    {
        // The windows go before the recorder is deleted, and the settings are restored last, when
        // no window is left to use them.
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
        setTls(QString(), QString());
        env->useAdminAccount();
    }
    void cleanupTestCase()
    {
        tlsServer.stop();
        env.reset();
    }

    // With TLS required, a server that offers none gets no log-on: not the user
    // name, not a byte. The library itself would send it in clear.
    void plainServerGetsNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("required");
        QTest::newRow("TLS required") << "program" << "" << "1";
        QTest::newRow("TLS required, own handle") << "own handle" << "" << "1";
        // DBRequireTLS stays empty here: naming a CA file must be enough to demand TLS.
        QTest::newRow("CA file named") << "program" << "ca" << "";
        QTest::newRow("CA file named, own handle") << "own handle" << "ca" << "";
    }
    void plainServerGetsNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, ca);
        QFETCH(QString, required);
        PlainServer server;
        QVERIFY(server.listening());
        setTls(caFile(ca), required);
        const Outcome out = connect(path, server.address(), QStringLiteral("clerk_name"), QStringLiteral("Clerk#Pass1"),
                                    QStringLiteral("pq"));
        // Joins the server's thread, so the count and the bytes checked below are final.
        server.finish();
        QVERIFY(!out.opened);
        // 2026 is the client library's own code for a failed TLS connection; a refusal by the
        // server would show 1045.
        QCOMPARE(out.code, QStringLiteral("2026"));
        QVERIFY2(out.text.contains(QLatin1String("TLS")), qPrintable(out.text));
        // Without this an empty record would also pass if the client had never reached the server.
        QVERIFY(server.connections() >= 1); // it was asked, and answered
        QCOMPARE(server.received(), QByteArray());
    }

    // A server that asks for the password in clear (mysql_clear_password) or by
    // the dialog method never gets it, whatever the TLS settings.
    void passwordNeverInClear_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("clear password") << "program" << QByteArray("mysql_clear_password");
        QTest::newRow("clear password, own handle") << "own handle" << QByteArray("mysql_clear_password");
        QTest::newRow("dialog") << "program" << QByteArray("dialog");
        QTest::newRow("dialog, own handle") << "own handle" << QByteArray("dialog");
    }
    void passwordNeverInClear()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        // No TLS setting is made in this test, so the log-on goes out to a server without TLS and
        // the method question is reached.
        PlainServer server(method);
        QVERIFY(server.listening());
        const Outcome out = connect(path, server.address(), QStringLiteral("clerk_name"), QStringLiteral("Clerk#Pass1"),
                                    QStringLiteral("pq"));
        server.finish();
        QVERIFY(!out.opened);
        QVERIFY(server.received().contains("clerk_name")); // the log-on came, so the method was asked
        QVERIFY2(!server.received().contains("Clerk#Pass1"), "the password arrived as it was typed");
    }

    // A certificate from the named authority is taken only for the name the
    // server is addressed by; without a CA file the connection is encrypted but
    // the server unverified. The allowed password methods still log on.
    void certificateChecked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("opens");
        // Only the host name is wrong here, so this row fails if the authority alone is checked.
        // DBRequireTLS is empty, which shows that the CA file by itself turns the check on.
        QTest::newRow("right authority, another host's name")
            << "program" << "otherhost" << "ca" << "" << "pqnative" << false;
        QTest::newRow("right authority, another host's name, own handle")
            << "own handle" << "otherhost" << "ca" << "1" << "pqnative" << false;
        // The opposite case: the certificate names the right host, but the CA file is not the one
        // that signed it.
        QTest::newRow("another authority") << "program" << "127.0.0.2" << "other-ca" << "1" << "pqnative" << false;
        QTest::newRow("right authority and name") << "program" << "127.0.0.2" << "ca" << "1" << "pqnative" << true;
        QTest::newRow("right authority and name, own handle")
            << "own handle" << "127.0.0.2" << "ca" << "" << "pqnative" << true;
        QTest::newRow("right authority and name, ed25519 account")
            << "program" << "127.0.0.2" << "ca" << "1" << "pqed" << true;
        // The certificate for another host is presented on purpose: with no CA file the name must
        // not be checked, yet the connection must still be encrypted.
        QTest::newRow("TLS required, no CA file: encrypted, not verified")
            << "program" << "otherhost" << "" << "1" << "pqed" << true;
    }
    void certificateChecked()
    {
        QFETCH(QString, path);
        QFETCH(QString, certificate);
        QFETCH(QString, ca);
        QFETCH(QString, required);
        QFETCH(QString, user);
        QFETCH(bool, opens);
        QString error;
        // Has to come before the connection, since the server presents the new certificate only to
        // those made after the change.
        QVERIFY2(tlsServer.useCertificate(certificate, &error), qPrintable(error));
        setTls(caFile(ca), required);
        const Outcome out = connect(path, tlsServer.address(), user,
                                    user == QLatin1String("pqed") ? QStringLiteral("Ed#Pass1")
                                                                  : QStringLiteral("Native#Pass1"),
                                    QStringLiteral("pq"));
        // The accounts and passwords are right in all rows, so whether the connection opens
        // depends on the certificate alone.
        QVERIFY2(out.opened == opens, qPrintable(out.code + QStringLiteral(" ") + out.text));
        if (opens) {
            QVERIFY(out.encrypted);
        } else {
            // Refused at TLS, before the log-on (which would have worked).
            QCOMPARE(out.code, QStringLiteral("2026"));
        }
    }

    // The set-up wizard sends the server administrator's password only over TLS,
    // verified with the CA file typed into it.
    void wizardRefusesBeforeSending_data()
    {
        QTest::addColumn<QString>("server"); // "plain" or the TLS server's certificate
        QTest::addColumn<QString>("ca");
        // Neither a CA file nor DBRequireTLS is given, so the wizard has to insist on TLS by
        // itself.
        QTest::newRow("plain server") << "plain" << "";
        QTest::newRow("plain server, CA file given") << "plain" << "ca";
        QTest::newRow("certificate for another host") << "otherhost" << "ca";
    }
    void wizardRefusesBeforeSending()
    {
        QFETCH(QString, server);
        QFETCH(QString, ca);
        // Made for each row but addressed only by the "plain" ones; for the others it just sees no
        // connection.
        PlainServer plain;
        QVERIFY(plain.listening());
        QString error;
        if (server != QLatin1String("plain"))
            QVERIFY2(tlsServer.useCertificate(server, &error), qPrintable(error));
        auto *w = new frmSystemConfigurator;
        box(w, "txtServerIP")->setText(server == QLatin1String("plain") ? plain.address() : tlsServer.address());
        box(w, "txtCAFile")->setText(caFile(ca));
        box(w, "txtDatabaseName")->setText(QStringLiteral("pq_new"));
        box(w, "txtAdminName")->setText(QStringLiteral("chief"));
        box(w, "txtAdminPassword")->setText(QStringLiteral("First#Pass1"));
        box(w, "txtAdminConfirm")->setText(QStringLiteral("First#Pass1"));
        box(w, "txtServerAdmin")->setText(QStringLiteral("pqnative"));
        box(w, "txtServerAdminPassword")->setText(QStringLiteral("Native#Pass1"));
        // Calls the button's handler directly, so whatever the wizard shows lands in boxes.
        w->cmdGenerateDB_Click();
        plain.finish();
        // Comparing the whole list also makes sure that no second box followed the error.
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("General System Configurator error")});
        QVERIFY2(boxes->lastText().startsWith(QLatin1String("2026: ")), qPrintable(boxes->lastText()));
        if (server == QLatin1String("plain")) {
            QVERIFY(plain.connections() >= 1);
            QCOMPARE(plain.received(), QByteArray());
        }
        // Asked through the socket as the server's administrator, so a failure means that the
        // database does not exist, not that a right is missing.
        QVERIFY(!tlsServer.sql(QStringLiteral("USE pq_new")));
    }

    // Next writes the CA file typed, and DBRequireTLS=1 when the server offers TLS.
    void wizardWritesTlsSettings_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("required"); // DBRequireTLS afterwards, "absent" when not written
        QTest::newRow("server with TLS, CA file given") << "tls" << "ca" << "1";
        QTest::newRow("server with TLS, no CA file") << "tls" << "" << "1";
        QTest::newRow("plain server") << "plain" << "" << "absent";
    }
    void wizardWritesTlsSettings()
    {
        QFETCH(QString, server);
        QFETCH(QString, ca);
        QFETCH(QString, required);
        PlainServer plain;
        QVERIFY(plain.listening());
        // Both settings are removed, not blanked, so that ReadIni falls back to "absent" for one
        // that Next did not write.
        QVERIFY(LoginFixture::removeSetting(QStringLiteral("DBRequireTLS")));
        QVERIFY(LoginFixture::removeSetting(QStringLiteral("DBCAFile")));
        auto *w = new frmSystemConfigurator;
        QCOMPARE(box(w, "txtCAFile")->text(), QString());
        box(w, "txtServerIP")->setText(server == QLatin1String("plain") ? plain.address() : tlsServer.address());
        box(w, "txtCAFile")->setText(caFile(ca));
        w->cmdNextStep1_Click();
        plain.finish();
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->lastText()));
        QVERIFY(!w->onStep1());
        // In the rows without a CA file this expects an empty value and not "absent": DBCAFile is
        // written even when the box is empty, unlike DBRequireTLS for a plain server.
        QCOMPARE(GenModule::ReadIni(QStringLiteral("DBCAFile"), QStringLiteral("absent")), caFile(ca));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("DBRequireTLS"), QStringLiteral("absent")), required);
        // Shown again when the wizard next opens.
        auto *again = new frmSystemConfigurator;
        // A second form is needed, since the first would show the typed text whether or not it had
        // been saved.
        QCOMPARE(box(again, "txtCAFile")->text(), caFile(ca));
    }
};

QTEST_MAIN(tst_tls)
#include "tst_tls.moc"
