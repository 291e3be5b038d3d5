#pragma once
// The main window's commands as a user finds them: every menu item and toolbar
// button with a name, minus those that open no window of their own.
#include <QString>
#include <QStringList>

class TestEnv;
class frmMain;

namespace MainCommands {

QStringList windowCommands(frmMain *main);

// Every group flag and order right, the test's administrator signed in, working in
// the branch given: every command opens its window.
void grantEverything(const QString &branchName = QStringLiteral("Cairo Road"));

// The database and hooks under which every command opens its window and no more:
// the report files, the branch 10001 "Cairo Road" worked in, no tasks window and
// no import from the watched folder. False when the database could not be made so.
bool prepare(TestEnv &env);
// Gives the hooks back.
void release();

} // namespace MainCommands
