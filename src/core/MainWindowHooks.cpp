#include "core/MainWindowHooks.h"

namespace GenModule {

namespace {
std::function<void(bool)> &tasksHook()
{
    static std::function<void(bool)> hook;
    return hook;
}
} // namespace

void setTasksWindowHook(std::function<void(bool)> hook) { tasksHook() = std::move(hook); }

void tasksWindow(bool show)
{
    if (tasksHook())
        tasksHook()(show);
}

} // namespace GenModule
