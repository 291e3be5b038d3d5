/*
 * Lists the object names of the main window's enabled menu and toolbar actions, and puts the
 * program's global state in a condition where those commands can run in a test. prepare sets up
 * the database, the sort code setting and two global hooks, which stay in place until release
 * clears them. grantEverything writes the rights and signs in through TestEnv, which switches
 * accounts only while an environment is live.
 */
#include "MainCommands.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "dispatch/WatchedFolder.h"
#include "frame/frmMain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace MainCommands {

namespace {

const QStringList kNoWindow = {
    QStringLiteral("mnuFileExit"),
    QStringLiteral("mnuConfigurationsTileCascVertical"),
    QStringLiteral("mnuConfigurationsTileCascTileHorizontal"),
    QStringLiteral("mnuConfigurationsTileCascArrange"),
    QStringLiteral("mnuConfigurationsTileCascCascade"),
};

// Walks the menu depth first: an action that carries a submenu contributes its children instead of
// itself.
void collect(QMenu *menu, QList<QAction *> &out)
{
    for (QAction *a : menu->actions()) {
        if (a->menu())
            collect(a->menu(), out);
        else if (!a->isSeparator() && !a->objectName().isEmpty())
            out << a;
    }
}

} // namespace

QStringList windowCommands(frmMain *main)
{
    QList<QAction *> actions;
    for (QAction *a : main->menuBar()->actions())
        if (a->menu())
            collect(a->menu(), actions);
    // An action that sits both in a menu and on a toolbar is added twice, so names in the result
    // can repeat.
    for (QToolBar *bar : main->findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (!a->objectName().isEmpty())
                actions << a;
    QStringList out;
    for (QAction *a : actions)
        if (a->isEnabled() && !kNoWindow.contains(a->objectName()))
            out << a->objectName();
    return out;
}

void grantEverything(const QString &branchName)
{
    for (const auto &f : GenModule::privilegeFlags())
        *f.flag = QStringLiteral("yes");
    GenModule::CanReviewOrders = GenModule::CanAuthorize = GenModule::CanSendOrders = GenModule::CanModifySeries = true;
    TestEnv::signIn(QStringLiteral("admin"));
    GenModule::sortCode = QStringLiteral("10001");
    GenModule::branchName = branchName;
}

bool prepare(TestEnv &env)
{
    // Either failure returns before the hooks are touched.
    if (!env.installReports()
        || !env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')")))
        return false;
    env.setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    GenModule::setTasksWindowHook([](bool) {});
    WatchedFolder::setImporter([](const QString &, const QString &) {});
    return true;
}

void release()
{
    GenModule::setTasksWindowHook({});
    WatchedFolder::setImporter({});
}

} // namespace MainCommands
