// The administration windows, alone and inside the main window as their
// commands open them.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "admin/AdminWindows.h"
#include "admin/frmConfigureWindow.h"
#include "admin/frmGroups.h"
#include "admin/frmLogin1.h"
#include "admin/frmSystemConfigurator.h"
#include "admin/frmTasks.h"
#include "admin/frmUsers.h"
#include "core/ChildWindows.h"
#include "core/MainWindowHooks.h"
#include "frame/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

namespace {

// Registers pictures of the administration windows, each either standing alone or opened inside a
// main window. A registration's lambda runs only when the tool reaches it, by which time the
// fixture database is filled, and hands back a window the tool then settles, grabs and deletes.
// The shots share that one database, so the helper here first removes the orders it is about to
// add; both task list shots call it, and the second would otherwise insert them again.
void addPendingOrders(TestEnv *env)
{
    env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID LIKE 'EB-10001-000012345%'"));
    // The order numbers are built from fixture values: EB is the bank's initials, 10001 the sort
    // code, 0000123456 a client number. Two orders have no authoriser, one as an empty string and
    // one as NULL, and the third is already authorised by admin. The pattern deleted above has to
    // keep matching all three.
    env->exec(QStringLiteral(
        "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate) "
        "VALUES ('4', '10001', '', 'EB-10001-0000123456-002_1200', 'Current', 'ZMW', '2026-03-02'), "
        "('4', '10001', NULL, 'EB-10001-0000123457-001_50', 'Savings', 'ZMW', '2026-03-02'), "
        "('3', '10001', 'admin', 'EB-10001-0000123456-001_1100', 'Current', 'ZMW', '2026-02-27')"));
}

// A help window left standing by itself from an earlier shot would be moved into
// the main window while the offscreen platform still delivers its activation.
void dropLooseHelpWindow()
{
    // Deleting a null pointer does nothing, so this also works when no help window is open. The
    // events are then run so that nothing left over from it reaches the next main window.
    delete ChildWindows::find(QStringLiteral("frmHelpAssistant"));
    QApplication::processEvents();
}

// Returns a main window that is already visible, so the tool does not show it again. The command
// is the object name of a QAction that must exist under the main window, as the result of the
// lookup is used directly. Waiting for rows is left to the tool.
QWidget *insideMain(const char *command)
{
    dropLooseHelpWindow();
    frmMain *main = frmMain::load();
    main->setCaptionFromLogin();
    main->resize(1000, 720);
    main->show();
    main->findChild<QAction *>(QLatin1String(command))->trigger();
    return main;
}

} // namespace

static ShotRegistrar users(QStringLiteral("frmUsers"), [](ShotContext &) {
    auto *w = new frmUsers;
    auto *list = w->findChild<QListWidget *>(QStringLiteral("lstUsers"));
    // Selects the first user so that the picture shows the window with a current row; an empty
    // list is left as it is.
    if (list->count() > 0)
        list->setCurrentRow(0);
    return w;
});
static ShotRegistrar usersInMain(QStringLiteral("frmUsers-in-frmMain"),
                                 [](ShotContext &) { return insideMain("mnuUsers"); });

static ShotRegistrar groups(QStringLiteral("frmGroups"), [](ShotContext &) { return new frmGroups; });
static ShotRegistrar groupsInMain(QStringLiteral("frmGroups-in-frmMain"),
                                  [](ShotContext &) { return insideMain("mnuUsergroups"); });

static ShotRegistrar configure(QStringLiteral("frmConfigureWindow"), [](ShotContext &) { return new frmConfigureWindow; });
static ShotRegistrar configureHelp(QStringLiteral("frmConfigureWindow-help"), [](ShotContext &) {
    auto *w = new frmConfigureWindow;
    // Tab indexes start at 0, so this is the second page; the branch shot below takes the third.
    w->findChild<QTabWidget *>(QStringLiteral("stbWindowConfiguration"))->setCurrentIndex(1);
    return w;
});
static ShotRegistrar configureBranch(QStringLiteral("frmConfigureWindow-branch"), [](ShotContext &) {
    auto *w = new frmConfigureWindow;
    w->findChild<QTabWidget *>(QStringLiteral("stbWindowConfiguration"))->setCurrentIndex(2);
    return w;
});
static ShotRegistrar configureInMain(QStringLiteral("frmConfigureWindow-in-frmMain"),
                                     [](ShotContext &) { return insideMain("mnuConfigurationsConfigWindow"); });

static ShotRegistrar wizard(QStringLiteral("frmSystemConfigurator"), [](ShotContext &) {
    auto *w = new frmSystemConfigurator;
    w->findChild<QLineEdit *>(QStringLiteral("txtAdminName"))->setText(QStringLiteral("admin"));
    return w;
});
static ShotRegistrar wizardStep2(QStringLiteral("frmSystemConfigurator-step2"), [](ShotContext &) {
    auto *w = new frmSystemConfigurator;
    // Calls the button's handler directly, so the wizard has already moved on when the tool first
    // shows it.
    w->cmdNextStep1_Click();
    return w;
});
static ShotRegistrar wizardInMain(QStringLiteral("frmSystemConfigurator-in-frmMain"), [](ShotContext &) {
    QWidget *main = insideMain("mnuConfigurationsConfigWindow");
    // The wizard is reached from the configuration window, so that window must already be open
    // inside main; insideMain() has triggered its command by the time it returns.
    main->findChild<frmConfigureWindow *>()->cmdUseWizard_Click();
    return main;
});

static ShotRegistrar tasks(QStringLiteral("frmTasks"), [](ShotContext &ctx) {
    // Added before the window is made, so the orders are there whenever it reads them.
    addPendingOrders(ctx.env);
    auto *w = new frmTasks;
    w->waitForRows();
    return w;
});
static ShotRegistrar tasksInMain(QStringLiteral("frmTasks-in-frmMain"), [](ShotContext &ctx) {
    addPendingOrders(ctx.env);
    AdminWindows::install();
    dropLooseHelpWindow();
    frmMain *main = frmMain::load();
    main->setCaptionFromLogin();
    main->resize(1000, 720);
    main->show();
    // The task list is opened by this call and not by a menu command, which is why the steps of
    // insideMain() are repeated here instead of calling it.
    GenModule::tasksWindow(true);
    if (auto *w = ChildWindows::findWindow<frmTasks>(QStringLiteral("frmTasks")))
        w->waitForRows();
    return main;
});

static ShotRegistrar login1(QStringLiteral("frmLogin1"), [](ShotContext &) {
    auto *w = new frmLogin1;
    // Filled in before the window is shown, so the picture has text in the password field.
    w->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("secret"));
    return w;
});
