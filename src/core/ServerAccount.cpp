#include "core/ServerAccount.h"
#include "core/Settings.h"

#include <mysql.h>

#include <QByteArray>

namespace ServerAccount {

QString accountName(const QString &database, const QString &user)
{
    return database + QLatin1Char('/') + user.trimmed().toLower();
}

namespace {
// The same protection as the program's other connections: TLS whenever the server
// offers it, required and verified when the settings say so.
void secure(MYSQL *m)
{
    const QByteArray ca = GenModule::ReadIni(QStringLiteral("DBCAFile"), QString()).trimmed().toLocal8Bit();
    const bool required =
        GenModule::ReadIni(QStringLiteral("DBRequireTLS"), QStringLiteral("0")).trimmed() == QLatin1String("1")
        || !ca.isEmpty();
    if (!ca.isEmpty()) {
        mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.constData());
        my_bool verify = 1;
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    } else {
        mysql_optionsv(m, MYSQL_OPT_SSL_CIPHER, "DEFAULT");
    }
    if (required) {
        my_bool enforce = 1;
        mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &enforce);
    }
    // The password never travels in clear, whatever method the server asks for.
    mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, "client_ed25519,mysql_native_password");
}
} // namespace

Outcome changeOwnPassword(const QString &host, int port, const QString &database, const QString &account,
                          const QString &oldPassword, const QString &newPassword)
{
    Outcome out;
    MYSQL *m = mysql_init(nullptr);
    if (!m) {
        out.error = QStringLiteral("Out of memory");
        return out;
    }
    my_bool expiredOk = 1;
    mysql_optionsv(m, MYSQL_OPT_CAN_HANDLE_EXPIRED_PASSWORDS, &expiredOk);
    unsigned int timeout = 5;
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    secure(m);
    const QByteArray h = host.toUtf8(), u = account.toUtf8(), p = oldPassword.toUtf8(), d = database.toUtf8();
    if (!mysql_real_connect(m, h.constData(), u.constData(), p.constData(), d.constData(), unsigned(port), nullptr,
                            0)) {
        out.nativeCode = int(mysql_errno(m));
        out.error = QString::fromUtf8(mysql_error(m));
        mysql_close(m);
        return out;
    }
    // SET PASSWORD takes no bound value: the new password is escaped for the
    // connection's character set.
    const QByteArray pw = newPassword.toUtf8();
    QByteArray escaped(pw.size() * 2 + 1, '\0');
    escaped.resize(int(mysql_real_escape_string(m, escaped.data(), pw.constData(), static_cast<unsigned long>(pw.size()))));
    const QByteArray sql = "SET PASSWORD = PASSWORD('" + escaped + "')";
    if (mysql_real_query(m, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
        out.nativeCode = int(mysql_errno(m));
        out.error = QString::fromUtf8(mysql_error(m));
    } else {
        out.changed = true;
    }
    mysql_close(m);
    return out;
}

} // namespace ServerAccount
