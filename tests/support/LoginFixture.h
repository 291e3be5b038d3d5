#pragma once
// Groups, users and a login through the login window, for the tests of the
// frame's windows.
#include <QString>
#include <QStringList>
#include <QVariant>

class TestEnv;
class frmLogin;

namespace LoginFixture {

// A group whose listed flag columns are "Yes" and all others "No".
bool addGroup(const TestEnv &env, const QString &name, const QStringList &yesFlags);

struct User {
    QString name;
    QVariant password;  // an invalid QVariant stores NULL
    QString group = QStringLiteral("Clerks");
    QVariant status = QStringLiteral("Enabled");
    QString lastChangeSql = QStringLiteral("NOW()"); // an expression: NULL, NOW() - INTERVAL 31 DAY, ...
    int passwordDays = 30;
    bool canReview = false, canAuthorize = false, canSend = false, canModify = false;
};
// Stores the user and makes his own server account with the password.
bool addUser(const TestEnv &env, const User &user);

// Types into a new login window and presses OK; the window (nullptr once it closed).
frmLogin *login(const QString &user, const QString &password, const QString &group);
// Presses OK in a login window after typing the three values.
void pressOk(frmLogin *window, const QString &user, const QString &password, const QString &group);

// Takes the key out of configs.ini, so that readers get their defaults (an
// empty value is not absent).
bool removeSetting(const QString &key);

// Deletes every window left from a test and the deferred deletions.
void disposeWindows();

} // namespace LoginFixture
