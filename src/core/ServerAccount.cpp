#include "core/ServerAccount.h"
#include "core/GenConnectionClass.h"
#include "core/Settings.h"

#include <mysql.h>

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

namespace ServerAccount {

QString accountName(const QString &database, const QString &user)
{
    return database + QLatin1Char('/') + user.trimmed().toLower();
}

// 1698: for a name it has no account of, the server at times answers without the
// "using password" part; it is the same refusal.
bool isWrongPassword(int nativeCode)
{
    return nativeCode == 1045 || nativeCode == 1698 || nativeCode == 4150 || nativeCode == 4151;
}

namespace {
struct Session {
    QMutex lock;
    QString user, password;
    bool set = false;
    bool named = false; // user is the server's account name itself
};
Session &session()
{
    static Session s;
    return s;
}
} // namespace

// Connections are opened on the threads of work too.
void setSession(const QString &user, const QString &password)
{
    QMutexLocker l(&session().lock);
    session().user = user.trimmed().toLower();
    session().password = password;
    session().set = true;
    session().named = false;
}

void setAccountSession(const QString &account, const QString &password)
{
    QMutexLocker l(&session().lock);
    session().user = account;
    session().password = password;
    session().set = true;
    session().named = true;
}

void clearSession()
{
    QMutexLocker l(&session().lock);
    session().user.fill(QLatin1Char(' '));
    session().password.fill(QLatin1Char(' '));
    session().user.clear();
    session().password.clear();
    session().set = false;
    session().named = false;
}

bool hasSession()
{
    QMutexLocker l(&session().lock);
    return session().set;
}

QString sessionUser()
{
    QMutexLocker l(&session().lock);
    return session().user;
}

QString sessionPassword()
{
    QMutexLocker l(&session().lock);
    return session().password;
}

QString sessionAccount(const QString &database)
{
    QMutexLocker l(&session().lock);
    if (!session().set)
        return QString();
    return session().named ? session().user : accountName(database, session().user);
}

bool sessionIsUsers()
{
    QMutexLocker l(&session().lock);
    return session().set && !session().named;
}


namespace {
// Logs on with password (an expired one too); nullptr and out filled when refused.
MYSQL *logOn(const QString &host, int port, const QString &database, const QString &account, const QString &password,
             Outcome &out)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m) {
        out.error = QStringLiteral("Out of memory");
        return nullptr;
    }
    my_bool expiredOk = 1;
    mysql_optionsv(m, MYSQL_OPT_CAN_HANDLE_EXPIRED_PASSWORDS, &expiredOk);
    unsigned int timeout = 5;
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // TLS and the allowed password methods are set on every handle by the client
    // library hook, from the settings, before anything is sent.
    const QByteArray h = host.toUtf8(), u = account.toUtf8(), p = password.toUtf8(), d = database.toUtf8();
    if (!mysql_real_connect(m, h.constData(), u.constData(), p.constData(), d.constData(), unsigned(port), nullptr,
                            0)) {
        out.nativeCode = int(mysql_errno(m));
        out.error = QString::fromUtf8(mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    out.ok = true;
    return m;
}

bool unreachable(int code)
{
    // No server at the address, or it went away: the next address may answer.
    return code == 2002 || code == 2003 || code == 2005 || code == 2006 || code == 2013;
}

template <typename Work> Outcome onFirstServer(Work work)
{
    Outcome out;
    for (const QString &address : GenConnectionClass::serverAddresses()) {
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        out = work(address.left(colon), address.mid(colon + 1).toInt());
        if (!unreachable(out.nativeCode))
            break;
    }
    return out;
}
} // namespace

Outcome checkPassword(const QString &database, const QString &account, const QString &password)
{
    return onFirstServer([&](const QString &host, int port) {
        Outcome out;
        if (MYSQL *m = logOn(host, port, database, account, password, out))
            mysql_close(m);
        return out;
    });
}

Outcome changeOwnPassword(const QString &database, const QString &account, const QString &oldPassword,
                          const QString &newPassword)
{
    return onFirstServer([&](const QString &host, int port) {
        return changeOwnPassword(host, port, database, account, oldPassword, newPassword);
    });
}

Outcome changeOwnPassword(const QString &host, int port, const QString &database, const QString &account,
                          const QString &oldPassword, const QString &newPassword)
{
    Outcome out;
    MYSQL *m = logOn(host, port, database, account, oldPassword, out);
    if (!m)
        return out;
    // SET PASSWORD takes no bound value: the new password is escaped for the
    // connection's character set.
    const QByteArray pw = newPassword.toUtf8();
    QByteArray escaped(pw.size() * 2 + 1, '\0');
    escaped.resize(
        int(mysql_real_escape_string(m, escaped.data(), pw.constData(), static_cast<unsigned long>(pw.size()))));
    const QByteArray sql = "SET PASSWORD = PASSWORD('" + escaped + "')";
    if (mysql_real_query(m, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
        out.ok = false;
        out.nativeCode = int(mysql_errno(m));
        out.error = QString::fromUtf8(mysql_error(m));
    } else {
        out.changed = true;
    }
    mysql_close(m);
    return out;
}

} // namespace ServerAccount
