#pragma once
// The shared module: start-up, the module's own connection, loading the
// privileges after a good login, and the small procedures every window uses.
#include "core/AuditActions.h"
#include "core/GenConnectionClass.h"
#include "core/LoginState.h"
#include "core/Settings.h"

#include <QString>
#include <functional>

namespace GenModule {

// The program's entry: shows the login window without waiting, then reads the
// bank settings into the login state.
void Main();
// What Main shows first; the login window installs itself here.
void setLoginWindowLauncher(std::function<void()> launcher);
// Shows a new login window (the set-up wizard ends there too).
void showLoginWindow();
// The splash window after a good check; the frame installs it at start.
void setSplashWindowLauncher(std::function<void()> launcher);
void showSplashWindow();

// The module's connection, made on first use.
GenConnectionClass &sharedConnection();
// Drops it, so the next use connects from the settings as they are then.
void resetSharedConnection();

// Loads the group's sixteen flags and the working branch's name after a good login.
void LoadPrivileges(const QString &groupName, const QString &userName);

// Every backslash doubled, then every ' written \'.
QString EscapeQuotes(const QString &text);
// The text read as a number, written without leading zeros and filled with "0"
// to width; VbError 13 when the text is not a number.
QString PadZeros(const QString &text, int width);
// The one refusal message of the system.
void AccessDenied(const QString &controlName);
// Appends one line to the audit trail on the module's connection; false when
// the line was not stored.
bool WriteLog(const QString &action, const QString &details);

// "Major.Minor.Revision" of the program.
QString versionText();

} // namespace GenModule
