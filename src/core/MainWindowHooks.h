#pragma once
// The pending-order alert window, which the main window loads hidden and shows
// from its timer. The program installs it at start-up; tests install their own.
#include <QString>
#include <functional>

namespace GenModule {

// The pending-order alert window: loaded hidden when the main window opens
// (show false), shown by the main window's timer (show true).
void setTasksWindowHook(std::function<void(bool show)> hook);
void tasksWindow(bool show);

} // namespace GenModule
