#include "core/SetupScript.h"
#include "platform/System.h"

#include <QDir>
#include <QSqlQuery>

namespace SetupScript {

QString defaultPath() { return QDir(Platform::programFolder()).filePath(QStringLiteral("data/InitScript.sql")); }

bool isPlainDatabaseName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'))
            return false;
    }
    return true;
}

QString withDatabaseName(const QString &script, const QString &databaseName)
{
    QString name = databaseName;
    name.replace(QLatin1Char('`'), QLatin1String("``"));
    QString out = script;
    out.replace(QLatin1String("{{DBName}}"), name);
    return out;
}

namespace {
bool holdsSql(const QString &piece)
{
    for (const QString &line : piece.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("--")))
            return true;
    }
    return false;
}
} // namespace

QStringList statements(const QString &script)
{
    QStringList out;
    for (const QString &piece : script.split(QLatin1Char(';')))
        if (holdsSql(piece))
            out << piece;
    return out;
}

int run(QSqlDatabase db, const QStringList &statements,
        const std::function<void(const QString &statement, const QSqlError &error)> &onFailure)
{
    int failures = 0;
    for (const QString &statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            ++failures;
            if (onFailure)
                onFailure(statement, q.lastError());
        }
    }
    return failures;
}

void setSessionMode(QSqlDatabase db)
{
    // The statements rely on the lenient dialect: no strict mode, no
    // ONLY_FULL_GROUP_BY, backslash escapes on.
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'"));
}

} // namespace SetupScript
