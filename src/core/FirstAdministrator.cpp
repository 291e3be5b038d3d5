/*
 * Creates the first user of a new database through a stored procedure on the server, either on a
 * connection the caller holds or from a command fed by standard input. The command opens a named
 * connection as the server's administrator, checks its encryption, sets the session mode and stops
 * if a user is already there, in that order. Schema names are quoted into the statement text,
 * while names, passwords and branches are bound. Failure text comes back through an error pointer,
 * which the command turns into a line on err and an exit code.
 */
#include "core/FirstAdministrator.h"
#include "core/ConnectionSecurity.h"
#include "core/GenConnectionClass.h"
#include "core/Settings.h"
#include "core/SetupScript.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace GenModule {

namespace {

// An identifier cannot be a bound value, so the schema is quoted, with backticks inside it
// doubled: a`b and users give `a``b`.users. The table name goes in unquoted and must be a literal
// of the code.
QString table(const QString &schema, const char *name)
{
    QString s = schema;
    s.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + s + QStringLiteral("`.") + QLatin1String(name);
}

// Values are bound by position, so their order must follow the question marks. A failed prepare
// skips the execution and is reported the same way; error may be null.
bool exec(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error)
{
    bool ok = q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok && error)
        *error = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
    return ok;
}

} // namespace

QString firstAdministratorsGroup() { return QStringLiteral("Administrators"); }

FirstAdministratorResult addFirstAdministrator(QSqlDatabase db, const QString &schema, const FirstAdministrator &admin,
                                               QString *error)
{
    // The lookup and the procedure both get this form, so " Admin " is checked and created as
    // "admin".
    const QString name = admin.userName.trimmed().toLower();
    if (name.isEmpty() || admin.password.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("the first administrator needs a name and a password");
        return FirstAdministratorResult::Failed;
    }
    QSqlQuery q(db);
    if (!exec(q, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UserName = ?").arg(table(schema, "users")), {name},
              error))
        return FirstAdministratorResult::Failed;
    if (q.next() && q.value(0).toInt() > 0)
        return FirstAdministratorResult::Exists;
    // The server makes the user and his account of its own (its password one-way,
    // expired at once so that the first login asks for a new one), and only while
    // the database has no user.
    QString schemaName = schema;
    schemaName.replace(QLatin1Char('`'), QLatin1String("``"));
    if (!exec(q, QStringLiteral("CALL `%1`.pq_first_administrator(?, ?, ?)").arg(schemaName),
              {name, admin.password.trimmed(), admin.sortCode.trimmed()}, error))
        return FirstAdministratorResult::Failed;
    return FirstAdministratorResult::Added;
}

bool allowBranch(QSqlDatabase db, const QString &schema, const QString &userName, const QString &sortCode,
                 QString *error)
{
    // No branch counts as success, without a statement.
    if (sortCode.trimmed().isEmpty())
        return true;
    QSqlQuery q(db);
    // The SELECT yields one row or none, so a repeated call succeeds and adds nothing. The first
    // two values are the new row, the last two the check for it.
    return exec(q,
                QStringLiteral("INSERT INTO %1 (UserName, SortCode) SELECT ?, ? FROM DUAL WHERE NOT EXISTS "
                               "(SELECT 1 FROM %1 WHERE UserName = ? AND SortCode = ?)")
                    .arg(table(schema, "users_allowed_branches")),
                {userName, sortCode.trimmed(), userName, sortCode.trimmed()}, error);
}

// Returns 2 when input is missing, before any connection is tried, and 1 when nothing was added
// afterwards.
int firstAdministratorCommand(QTextStream &in, QTextStream &err)
{
    FirstAdministrator admin;
    admin.userName = in.readLine().trimmed();
    admin.password = in.readLine();
    // Accounts are made by the server's administrator, whose name and password come
    // after, and are not kept.
    const QString serverAdmin = in.readLine().trimmed();
    // Not trimmed, since spaces may belong to the server's password.
    QString serverPassword = in.readLine();
    admin.sortCode = ReadIni(QStringLiteral("sortCode"), QString()).trimmed();
    if (admin.userName.isEmpty() || admin.password.trimmed().isEmpty() || serverAdmin.isEmpty()) {
        err << "first administrator: give on standard input, one line each, the name and the password of the first "
               "administrator, then the name and the password of the server's administrator\n";
        return 2;
    }
    const QString schema = ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client"));
    // Stays 1 on each path that only writes a message.
    int result = 1;
    {
        // The enclosing block destroys db and the query before removeDatabase, which Qt requires
        // to run with no object still using the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("pelquin-first-admin"));
        // Only the first listed address is tried; GenConnectionClass would go on to the next.
        GenConnectionClass::useFirstAddress(db, ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
        db.setDatabaseName(schema);
        db.setUserName(serverAdmin);
        db.setPassword(serverPassword);
        serverPassword.fill(QLatin1Char(' '));
        db.setConnectOptions(ConnectionSecurity::connectOptions());
        QString refused;
        if (!db.open()) {
            // Can be asked only after opening, because it may query the session for its cipher;
            // empty text means the connection may be used.
            err << "first administrator: cannot connect: " << db.lastError().text() << "\n";
        } else if (!(refused = ConnectionSecurity::refusal(db)).isEmpty()) {
            err << "first administrator: " << refused << "\n";
            db.close();
        } else {
            SetupScript::setSessionMode(db);
            QString error;
            // Only a new database gets its first administrator here; anywhere
            // else this would be a way round the Users window's rules.
            QSqlQuery q(db);
            // Any user stops the command, a stricter test than addFirstAdministrator's, which
            // counts only the given name.
            if (!exec(q, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table(schema, "users")), {}, &error)) {
                err << "first administrator: " << error << "\n";
            } else if (q.next() && q.value(0).toLongLong() > 0) {
                err << "first administrator: the database " << schema
                    << " already has users; nothing was added. Add users in the Users window.\n";
            } else {
                switch (addFirstAdministrator(db, schema, admin, &error)) {
                case FirstAdministratorResult::Added:
                    result = 0;
                    break;
                case FirstAdministratorResult::Exists:
                    err << "first administrator: " << admin.userName << " exists already; left as it is\n";
                    break;
                case FirstAdministratorResult::Failed:
                    err << "first administrator: " << error << "\n";
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pelquin-first-admin"));
    return result;
}

} // namespace GenModule
