#include "core/MainWindowHooks.h"

namespace GenModule {

namespace {
std::function<void(bool)> &tasksHook()
{
    static std::function<void(bool)> hook;
    return hook;
}
std::function<void(const QString &, const QString &)> &fileImporter()
{
    static std::function<void(const QString &, const QString &)> importer;
    return importer;
}
} // namespace

void setTasksWindowHook(std::function<void(bool)> hook) { tasksHook() = std::move(hook); }

void tasksWindow(bool show)
{
    if (tasksHook())
        tasksHook()(show);
}

void setWatchedFileImporter(std::function<void(const QString &, const QString &)> importer)
{
    fileImporter() = std::move(importer);
}

void importWatchedFile(const QString &path, const QString &separator)
{
    if (fileImporter())
        fileImporter()(path, separator);
}

} // namespace GenModule
