/*
 * Keeps one replaceable callback for each window, so that code in lower layers can ask for a
 * window without depending on it; a request made while no callback is installed does nothing.
 */
#include "core/MainWindowHooks.h"

namespace GenModule {

namespace {
std::function<void(bool)> &tasksHook()
{
    static std::function<void(bool)> hook;
    return hook;
}
std::function<void()> &sendWizardHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setTasksWindowHook(std::function<void(bool)> hook) { tasksHook() = std::move(hook); }

void tasksWindow(bool show)
{
    if (tasksHook())
        tasksHook()(show);
}

void setSendOrderWizardHook(std::function<void()> hook) { sendWizardHook() = std::move(hook); }

void showSendOrderWizard()
{
    if (sendWizardHook())
        sendWizardHook()();
}

} // namespace GenModule
