#pragma once
// What the main window's two periodic jobs hand over to windows of their own:
// the pending-order alert window and the import of the watched folder. The
// program installs both at start-up; tests install their own to observe them.
#include <QString>
#include <functional>

namespace GenModule {

// The pending-order alert window: loaded hidden when the main window opens
// (show false), shown by the main window's timer (show true).
void setTasksWindowHook(std::function<void(bool show)> hook);
void tasksWindow(bool show);

// Imports one file of the watched folder, with its field separator.
void setWatchedFileImporter(std::function<void(const QString &path, const QString &separator)> importer);
void importWatchedFile(const QString &path, const QString &separator);

} // namespace GenModule
