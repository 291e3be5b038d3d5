#pragma once
// The first administrator of a new database: made once, after the set-up script
// has created the tables, by the set-up wizard, the run command and the tests
// alike. Its name and password reach the database only as bound values; the
// first login asks for a new password.
#include <QSqlDatabase>
#include <QString>

class QTextStream;

namespace GenModule {

struct FirstAdministrator {
    QString userName;
    QString password;
    QString sortCode; // the working branch, made one of its allowed branches; empty for none
};

// The group the set-up script creates with every privilege.
QString firstAdministratorsGroup();

enum class FirstAdministratorResult { Added, Exists, Failed };

// Adds the account to schema's users (and its branch) on db, all or nothing.
// An account of that name is left as it is (Exists). *error names a failure.
FirstAdministratorResult addFirstAdministrator(QSqlDatabase db, const QString &schema, const FirstAdministrator &admin,
                                               QString *error);

// Makes sortCode one of the user's allowed branches unless it is already.
bool allowBranch(QSqlDatabase db, const QString &schema, const QString &userName, const QString &sortCode,
                 QString *error);

// The program's command mode: reads the name and the password, one line each,
// from in, and makes the first administrator in the database of configs.ini
// (connection, sortCode). 0 when it was made.
int firstAdministratorCommand(QTextStream &in, QTextStream &err);

} // namespace GenModule
