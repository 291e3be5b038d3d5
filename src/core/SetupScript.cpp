/*
 * Prepares and runs the SQL that sets up a database and its accounts. withDatabaseName fills in
 * the name, statements cuts the text into pieces and run executes them in order, each step taking
 * the result of the one before. makeAccount stands apart from the script and leans on
 * isPlainDatabaseName for the names it puts into its own statements.
 */
#include "core/SetupScript.h"
#include "platform/System.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>

namespace SetupScript {

QString defaultPath() { return QDir(Platform::programFolder()).filePath(QStringLiteral("data/InitScript.sql")); }
QString rightsPath() { return QDir(Platform::programFolder()).filePath(QStringLiteral("data/Rights.sql")); }

bool isPlainDatabaseName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // Code units are compared with ASCII ranges, so an accented letter is refused too.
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
// One line of SQL is enough: "-- note" followed by "SELECT 1" gives true, "-- note" alone false.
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
    // A line "DELIMITER x" changes what ends a statement, as in the mariadb client, so
    // that a routine's body may hold ";".
    QStringList out;
    QString delimiter = QStringLiteral(";");
    QString piece;
    const auto take = [&out](const QString &text) {
        if (holdsSql(text))
            out << text;
    };
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString t = line.trimmed();
        // Text still waiting is closed as a statement before the delimiter changes. The line is
        // trimmed before the test, so a match has a word after the blank and the delimiter is
        // never empty; an empty one would be found at 0 forever in the loop below.
        if (t.startsWith(QLatin1String("DELIMITER "), Qt::CaseInsensitive)) {
            take(piece);
            piece.clear();
            delimiter = t.mid(10).trimmed();
            continue;
        }
        QString rest = line;
        // With ";" the line "a; b; c" yields "a" and " b", while " c" waits in piece for the next
        // line.
        for (qsizetype at; (at = rest.indexOf(delimiter)) >= 0;) {
            take(piece + rest.left(at));
            piece.clear();
            rest = rest.mid(at + delimiter.size());
        }
        piece += rest;
        // The break that split removed goes back in, or a "--" comment would swallow the line
        // after it.
        if (i + 1 < lines.size())
            piece += QLatin1Char('\n');
    }
    take(piece);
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

QString programGrants() { return QStringLiteral("SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY TABLES"); }
QString reportGrants() { return QStringLiteral("SELECT"); }

QString randomSecret()
{
    QString out;
    // Each byte gives two digits, padded with a zero (10 becomes "0a"), so the length stays 32.
    for (int i = 0; i < 16; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

bool makeAccount(QSqlDatabase admin, const QString &user, const QString &host, const QString &password,
                 const QString &schema, const QString &grants, QString *error)
{
    // The schema later goes between backquotes without doubling, so this test must come first.
    if (!isPlainDatabaseName(user) || !isPlainDatabaseName(schema)) {
        if (error)
            *error = QStringLiteral("An account's and a database's name may hold only letters, digits and the "
                                    "underscore.");
        return false;
    }
    // Account statements take no bound values: the texts are quoted by the driver.
    const auto quoted = [&admin](const QString &text) {
        QSqlField f(QStringLiteral("v"), QMetaType(QMetaType::QString));
        f.setValue(text);
        return admin.driver()->formatValue(f);
    };
    const QString account = quoted(user) + QLatin1Char('@') + quoted(host);
    QSqlQuery q(admin);
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        if (error)
            *error = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
        return false;
    };
    // CREATE leaves an existing account as it is, so ALTER gives it the new password. Both texts
    // go into one arg call, so a "%1" within the password is not filled in.
    if (!run(QStringLiteral("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY %2").arg(account, quoted(password)))
        || !run(QStringLiteral("ALTER USER %1 IDENTIFIED BY %2").arg(account, quoted(password))))
        return false;
    // Whatever the account held on this database before goes; its other databases stay.
    q.exec(QStringLiteral("REVOKE ALL PRIVILEGES ON `%1`.* FROM %2").arg(schema, account));
    // The REVOKE goes unchecked, because the server refuses it for an account with nothing to
    // revoke here; the result rests on this GRANT.
    return run(QStringLiteral("GRANT %1 ON `%2`.* TO %3").arg(grants, schema, account));
}

} // namespace SetupScript
