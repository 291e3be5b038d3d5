#pragma once
// The set-up script data/InitScript.sql: statements ended by ";", run one by one
// on a connection of their own. Plain text handling; the runner takes any connection.
#include <QSqlError>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace SetupScript {

// The script's path in the program's folder.
QString defaultPath();
// The rights script, run after it (and after an upgrade) on the program's database.
QString rightsPath();

// True when name can be a database's name: letters, digits and underscores
// only, 1 to 64 of them. The script is split at ";" after the name is put in,
// so no other name may reach it.
bool isPlainDatabaseName(const QString &name);

// The script with {{DBName}} filled: the name stands between backquotes in the
// script, so a backquote in it is doubled.
QString withDatabaseName(const QString &script, const QString &databaseName);

// The statements of the text: the characters up to each ";" (or the delimiter a
// "DELIMITER" line sets) and after the last one. Pieces that hold nothing but blanks and "--" comment lines are no
// statements (a line break after the last ";" is not refused as an empty query).
QStringList statements(const QString &script);

// Runs each statement on db, in order; each failure goes to onFailure and the
// run goes on with the next. The number of failures.
int run(QSqlDatabase db, const QStringList &statements,
        const std::function<void(const QString &statement, const QSqlError &error)> &onFailure);

// The session settings every connection of the program uses.
void setSessionMode(QSqlDatabase db);

// What the program's own account may do on its database: change data and use
// temporary tables; never change the schema, grants or files. Creating and
// upgrading the schema is the server administrator's.
QString programGrants();
// The reports' account only reads.
QString reportGrants();

// Makes (or takes over) the account user@host on admin's server with password,
// holding exactly grants on schema; user and schema are plain names
// (isPlainDatabaseName). *error names a failure.
bool makeAccount(QSqlDatabase admin, const QString &user, const QString &host, const QString &password,
                 const QString &schema, const QString &grants, QString *error);

// A new random password or key: 32 hexadecimal digits.
QString randomSecret();

} // namespace SetupScript
