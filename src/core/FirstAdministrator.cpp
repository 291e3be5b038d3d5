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

QString table(const QString &schema, const char *name)
{
    QString s = schema;
    s.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + s + QStringLiteral("`.") + QLatin1String(name);
}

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
    const QString name = admin.userName.trimmed();
    if (name.isEmpty() || admin.password.trimmed().isEmpty() || admin.passwordKey.isEmpty()) {
        if (error)
            *error = QStringLiteral("the first administrator needs a name, a password and the password key");
        return FirstAdministratorResult::Failed;
    }
    QSqlQuery q(db);
    if (!exec(q, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UserName = ?").arg(table(schema, "users")), {name},
              error))
        return FirstAdministratorResult::Failed;
    if (q.next() && q.value(0).toInt() > 0)
        return FirstAdministratorResult::Exists;

    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return FirstAdministratorResult::Failed;
    }
    // No LastPasswordChangeDate: the first login asks for a new password.
    bool ok = exec(q,
                   QStringLiteral("INSERT INTO %1 (UserName, GroupName, PassWord, Status, CanAuthorize, "
                                  "CanReviewOrders, CanSendOrders, CanModifySeries, PasswordDays, "
                                  "LastPasswordChangeDate) VALUES (?, ?, AES_ENCRYPT(?, ?), 'Enabled', 1, 1, 1, 1, 30, "
                                  "NULL)")
                       .arg(table(schema, "users")),
                   {name, firstAdministratorsGroup(), admin.password.trimmed(), admin.passwordKey}, error);
    const QString branch = admin.sortCode.trimmed();
    if (ok && !branch.isEmpty())
        ok = exec(q,
                  QStringLiteral("INSERT INTO %1 (UserName, SortCode) VALUES (?, ?)")
                      .arg(table(schema, "users_allowed_branches")),
                  {name, branch}, error);
    if (ok && db.commit())
        return FirstAdministratorResult::Added;
    if (ok && error)
        *error = db.lastError().text();
    db.rollback();
    return FirstAdministratorResult::Failed;
}

bool allowBranch(QSqlDatabase db, const QString &schema, const QString &userName, const QString &sortCode,
                 QString *error)
{
    if (sortCode.trimmed().isEmpty())
        return true;
    QSqlQuery q(db);
    return exec(q,
                QStringLiteral("INSERT INTO %1 (UserName, SortCode) SELECT ?, ? FROM DUAL WHERE NOT EXISTS "
                               "(SELECT 1 FROM %1 WHERE UserName = ? AND SortCode = ?)")
                    .arg(table(schema, "users_allowed_branches")),
                {userName, sortCode.trimmed(), userName, sortCode.trimmed()}, error);
}

int firstAdministratorCommand(QTextStream &in, QTextStream &err)
{
    FirstAdministrator admin;
    admin.userName = in.readLine().trimmed();
    admin.password = in.readLine();
    admin.passwordKey = ReadIni(QStringLiteral("PasswordKey"), QString());
    admin.sortCode = ReadIni(QStringLiteral("sortCode"), QString()).trimmed();
    if (admin.userName.isEmpty() || admin.password.trimmed().isEmpty()) {
        err << "first administrator: give the name and the password on standard input, one line each\n";
        return 2;
    }
    if (admin.passwordKey.isEmpty()) {
        err << "first administrator: configs.ini holds no PasswordKey\n";
        return 2;
    }
    const QString schema = ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client"));
    int result = 1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("pelquin-first-admin"));
        GenConnectionClass::useFirstAddress(db, ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
        db.setDatabaseName(schema);
        db.setUserName(ReadIni(QStringLiteral("DBUserName"), QStringLiteral("tarvoAdmin")));
        db.setPassword(ReadIni(QStringLiteral("DBPassWord"), QString()));
        db.setConnectOptions(ConnectionSecurity::connectOptions());
        QString refused;
        if (!db.open()) {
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
