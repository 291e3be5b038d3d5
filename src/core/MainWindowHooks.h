#pragma once
// Windows that live above the layer that opens them: the pending-order alert
// window, which the main window loads hidden and shows from its timer, and the
// send-order wizard, which the re-order window offers. The frame installs them;
// tests install their own.
#include <QString>
#include <functional>

namespace GenModule {

// The pending-order alert window: loaded hidden when the main window opens
// (show false), shown by the main window's timer (show true).
void setTasksWindowHook(std::function<void(bool show)> hook);
void tasksWindow(bool show);

// The send-order wizard, shown without waiting as the main window's send command
// shows it.
void setSendOrderWizardHook(std::function<void()> hook);
void showSendOrderWizard();

} // namespace GenModule
