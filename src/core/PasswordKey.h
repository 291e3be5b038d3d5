#pragma once
// The key under which the database encrypts user passwords (setting PasswordKey).
#include <QString>

class GenConnectionClass;

namespace GenModule {

// The key; when the setting is absent or empty, an empty text after a box that
// says so. An empty key is never used: every password would then be stored and
// compared under a key anyone can guess.
QString passwordKeyOrWarn();

// True when password, encrypted under key by the database, is the one stored for
// user. Throws VbError when the check cannot run, so that a failure never passes.
bool passwordMatches(GenConnectionClass &c, const QString &user, const QString &password, const QString &key);

// Reasons of a refused login, as the audit line gives them.
inline constexpr const char *kUnknownUser = "unknown user";
inline constexpr const char *kWrongPassword = "wrong password";
inline constexpr const char *kWrongGroup = "wrong group";
inline constexpr const char *kAccountDisabled = "disabled account";
inline constexpr const char *kAccountSuspended = "suspended account";

// The audit line of a refused login: the name as typed, without control
// characters (a line break in it would forge a line of its own), and the
// reason. Nobody is logged in, so the line has no user.
void logFailedLogin(GenConnectionClass &c, const QString &typedName, const char *reason);

} // namespace GenModule
