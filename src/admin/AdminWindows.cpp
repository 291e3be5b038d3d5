/*
 * Registers two callbacks with GenModule, which can then open these windows through its hooks;
 * install() has to run before either hook is needed.
 */
#include "admin/AdminWindows.h"
#include "admin/frmSystemConfigurator.h"
#include "admin/frmTasks.h"
#include "core/GenConnectionClass.h"
#include "core/MainWindowHooks.h"

namespace AdminWindows {

void install()
{
    GenModule::setSetupWizardLauncher([] { frmSystemConfigurator::showWizard(); });
    GenModule::setTasksWindowHook([](bool show) {
        if (show)
            frmTasks::showTasks();
        else
            frmTasks::loadHidden();
    });
}

} // namespace AdminWindows
