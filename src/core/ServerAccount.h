#pragma once
// Each user of the program logs on to the database server as an account of his own,
// whose password the server checks, expires and locks.
#include <QString>

namespace ServerAccount {

// The server account of a program user of a database: "<database>/<user>" (host '%').
QString accountName(const QString &database, const QString &user);

// The account the program's connections log on with after a login: the user and his
// password, held in memory only (never in a file). Without one, connections are
// refused: no file names an account.
void setSession(const QString &user, const QString &password);
// An account named as the server knows it, for work that is no program user's
// (tools run by the server's administrator).
void setAccountSession(const QString &account, const QString &password);
void clearSession();
bool hasSession();
QString sessionUser();
QString sessionPassword();
// The server account of the session on a database; empty without a session.
QString sessionAccount(const QString &database);
// True when the session is a program user's own account, which holds his roles.
bool sessionIsUsers();

// The native code of a refused log-on that asks for a new password first: the
// password is new, was reset or has expired.
inline constexpr int kMustChangePassword = 1820;

// A log-on the server refused for its password: a wrong one, or no such account (the
// server does not say which), or an account blocked after too many wrong passwords.
bool isWrongPassword(int nativeCode);

struct Outcome {
    bool ok = false;      // logged on (and, for a change, changed)
    bool changed = false;
    int nativeCode = 0; // the server's error number, 0 when none
    QString error;      // the server's text
};

// True (changed stays false) when the password logs the account on, an expired one
// included; otherwise the server's refusal.
Outcome checkPassword(const QString &database, const QString &account, const QString &password);

// Changes the account's own password on the server, on the first of the settings'
// addresses that answers. The old one logs on (the server
// checks it; an expired one is let in for this alone), then the new one is set. The
// connection takes the settings' TLS options; nothing is sent before they hold.
Outcome changeOwnPassword(const QString &database, const QString &account, const QString &oldPassword,
                          const QString &newPassword);
// The same on one server.
Outcome changeOwnPassword(const QString &host, int port, const QString &database, const QString &account,
                          const QString &oldPassword, const QString &newPassword);

} // namespace ServerAccount

namespace GenModule {
// Reasons of a refused login, as its audit line gives them.
inline constexpr const char *kUnknownUser = "unknown user";
inline constexpr const char *kWrongGroup = "wrong group";
inline constexpr const char *kAccountDisabled = "disabled account";
inline constexpr const char *kAccountSuspended = "suspended account";
} // namespace GenModule
