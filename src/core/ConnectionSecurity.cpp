#include "core/ConnectionSecurity.h"
#include "core/Settings.h"

#include <errmsg.h>
#include <mysql.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlQuery>

#include <cstring>

#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ConnectionSecurity {

namespace {

thread_local std::optional<Policy> overridden;

// Both sides prove the password without sending it; mysql_clear_password and
// dialog would hand it over to whoever answers in the server's place.
constexpr const char *kAllowedMethods = "mysql_native_password,client_ed25519";

QString noTlsText(const char *after)
{
    return QStringLiteral("The database server offers no encrypted connection (TLS), which this connection "
                          "requires (DBRequireTLS or DBCAFile in configs.ini, and always the set-up wizard's). ")
           + QLatin1String(after);
}

// The client library talks to "localhost" (or no host) through the local socket:
// nothing of it crosses a network.
bool localSocket(const char *host)
{
    return !host || !*host || qstrcmp(host, "localhost") == 0;
}

void refuse(MYSQL *mysql, const QString &text)
{
    // As the library's SET_CLIENT_ERROR, without its fallback to the message table,
    // which the shared library does not export.
    mysql->net.last_errno = CR_SSL_CONNECTION_ERROR;
    std::strncpy(mysql->net.sqlstate, "HY000", SQLSTATE_LENGTH);
    mysql->net.sqlstate[SQLSTATE_LENGTH] = 0;
    std::strncpy(mysql->net.last_error, text.toUtf8().constData(), MYSQL_ERRMSG_SIZE - 1);
    mysql->net.last_error[MYSQL_ERRMSG_SIZE - 1] = 0;
}

// Waits until fd is ready for events or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// The greeting's capability flags, once enough of it has arrived (the bytes so
// far, its packet header first); kNoGreeting for an error packet (too many
// connections, a blocked host) or anything else.
enum { kIncomplete = -2, kNoGreeting = -1 };
long capabilities(const QByteArray &b)
{
    if (b.size() < 5)
        return kIncomplete;
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + 4;
    const qsizetype n = b.size() - 4;
    if (p[0] != 10) // protocol version 10; 0xff opens an error packet
        return kNoGreeting;
    // version text, NUL; connection id (4); scramble (8); filler (1); flags (2)
    const qsizetype nul = b.indexOf('\0', 5) - 4;
    if (nul < 0)
        return n > 256 ? kNoGreeting : kIncomplete;
    if (n < nul + 16)
        return kIncomplete;
    return long(p[nul + 14]) | long(p[nul + 15]) << 8;
}

TlsOffer greetingAt(const addrinfo *a, const QDeadlineTimer &deadline)
{
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0)
        return TlsOffer::NoAnswer;
    TlsOffer result = TlsOffer::NoAnswer;
    int error = 0;
    socklen_t length = sizeof error;
    if ((::connect(fd, a->ai_addr, a->ai_addrlen) == 0
         || (errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)
             && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0))) {
        QByteArray got;
        long flags = kIncomplete;
        char buffer[512];
        while (flags == kIncomplete && got.size() < 4096 && waitFor(fd, POLLIN, deadline)) {
            const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
            if (r <= 0 && !(r < 0 && (errno == EINTR || errno == EAGAIN)))
                break;
            if (r > 0)
                got.append(buffer, r);
            flags = capabilities(got);
        }
        if (flags >= 0)
            result = (flags & CLIENT_SSL) ? TlsOffer::Offered : TlsOffer::NotOffered;
    }
    ::close(fd);
    return result;
}

} // namespace

Policy settingsPolicy()
{
    Policy p;
    p.caFile = GenModule::ReadIni(QStringLiteral("DBCAFile"), QString()).trimmed();
    p.required = !p.caFile.isEmpty()
                 || GenModule::ReadIni(QStringLiteral("DBRequireTLS"), QStringLiteral("0")).trimmed()
                        == QLatin1String("1");
    return p;
}

Policy policy()
{
    if (overridden)
        return *overridden;
    return settingsPolicy();
}

Override::Override(const Policy &p) : previous_(overridden)
{
    overridden = p;
    overridden->required = p.required || !p.caFile.isEmpty();
}

Override::~Override() { overridden = previous_; }

QString connectOptions()
{
    // The client library asks for TLS only when told; any TLS option tells it.
    const QString ca = policy().caFile;
    return ca.isEmpty() ? QStringLiteral("SSL_CIPHER=DEFAULT") : QStringLiteral("SSL_CA=") + ca;
}

bool applyClientOptions(MYSQL *mysql, const char *host, unsigned int port)
{
    const Policy p = policy();
    const my_bool on = 1;
    // The challenge methods only, and TLS whenever the server offers it.
    bool ok = mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, kAllowedMethods) == 0
              && mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &on) == 0;
    // Verifying also makes the library refuse a server without TLS before it sends
    // anything; without it, it would send the log-on in the clear.
    const QByteArray ca = QFile::encodeName(p.caFile);
    if (ok && !ca.isEmpty())
        ok = mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ca.constData()) == 0
             && mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) == 0;
    if (!ok) {
        refuse(mysql, QStringLiteral("The database client library refused the connection's security options."));
        return false;
    }
    if (!p.required || !ca.isEmpty() || localSocket(host))
        return true;
    // Nothing to verify the server with, so the library would not refuse a plain
    // one: the server's greeting is read first, on a connection that sends nothing.
    unsigned int timeout = 0;
    mysql_get_optionv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    switch (serverOffersTls(QString::fromUtf8(host), port ? int(port) : MYSQL_PORT, timeout ? int(timeout) : 10)) {
    case TlsOffer::Offered:
        return true;
    case TlsOffer::NotOffered:
        refuse(mysql, noTlsText("Nothing was sent to it; please consult your administrator."));
        return false;
    case TlsOffer::NoAnswer:
        // Let the library tell why (server down, refused); should it reach a
        // server after all, one without TLS is refused before anything is sent.
        return mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) == 0;
    }
    return false;
}

TlsOffer serverOffersTls(const QString &host, int port, int timeoutSeconds)
{
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return TlsOffer::NoAnswer;
    TlsOffer result = TlsOffer::NoAnswer;
    for (const addrinfo *a = found; a && result == TlsOffer::NoAnswer && !deadline.hasExpired(); a = a->ai_next)
        result = greetingAt(a, deadline);
    ::freeaddrinfo(found);
    return result;
}

bool encrypted(QSqlDatabase db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) && q.next()
           && !q.value(1).toString().isEmpty();
}

QString refusal(QSqlDatabase db)
{
    // Reached only when someone in the path stripped TLS after the server's
    // greeting had offered it.
    if (!policy().required || localSocket(db.hostName().toUtf8().constData()) || encrypted(db))
        return QString();
    return noTlsText("The connection was closed; please consult your administrator.");
}

} // namespace ConnectionSecurity
