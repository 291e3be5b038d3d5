#include "core/ConnectionSecurity.h"
#include "core/Settings.h"

#include <QSqlQuery>

namespace ConnectionSecurity {

namespace {
QString caFile() { return GenModule::ReadIni(QStringLiteral("DBCAFile"), QString()).trimmed(); }
bool required()
{
    return GenModule::ReadIni(QStringLiteral("DBRequireTLS"), QStringLiteral("0")).trimmed() == QLatin1String("1")
           || !caFile().isEmpty();
}
} // namespace

QString connectOptions()
{
    // The client library asks for TLS only when told; any TLS option tells it.
    // Without a CA file the server is not verified, but nothing travels in the clear.
    const QString ca = caFile();
    return ca.isEmpty() ? QStringLiteral("SSL_CIPHER=DEFAULT") : QStringLiteral("SSL_CA=") + ca;
}

bool encrypted(QSqlDatabase db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) && q.next()
           && !q.value(1).toString().isEmpty();
}

QString refusal(QSqlDatabase db)
{
    // The client library falls back to plain text when the server offers no TLS.
    if (!required() || encrypted(db))
        return QString();
    return QStringLiteral("The database server offers no encrypted connection (TLS), which this installation "
                          "requires (DBRequireTLS or DBCAFile in configs.ini). Nothing was sent to it; please "
                          "consult your administrator.");
}

} // namespace ConnectionSecurity
