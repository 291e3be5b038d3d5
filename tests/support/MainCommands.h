#pragma once
// The main window's commands as a user finds them: every menu item and toolbar
// button with a name, minus those that open no window of their own.
#include <QStringList>

class frmMain;

namespace MainCommands {

QStringList windowCommands(frmMain *main);

} // namespace MainCommands
