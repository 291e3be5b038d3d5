#pragma once
// The key under which the database encrypts user passwords (setting PasswordKey).
#include <QString>

namespace GenModule {

// The key; when the setting is absent or empty, an empty text after a box that
// says so. An empty key is never used: every password would then be stored and
// compared under a key anyone can guess.
QString passwordKeyOrWarn();

} // namespace GenModule
