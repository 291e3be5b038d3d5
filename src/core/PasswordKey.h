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

} // namespace GenModule
