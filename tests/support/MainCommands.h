#pragma once
// The main window's commands as a user finds them: every menu item and toolbar
// button with a name, minus those that open no window of their own.
#include <QString>
#include <QStringList>

class frmMain;

namespace MainCommands {

QStringList windowCommands(frmMain *main);

// Every group flag and order right, the test's administrator signed in, working in
// the branch given: every command opens its window.
void grantEverything(const QString &branchName = QStringLiteral("Cairo Road"));

} // namespace MainCommands
