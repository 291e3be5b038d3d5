/*
 * Builds the application's main window, an MDI frame whose menus, toolbar and timers lead to the
 * program's other windows. A menu command tests the user's rights, which are read as shared state,
 * and then opens its window; a toolbar button looks up its key and runs the same handler as the
 * menu, so both routes pass the same tests. There is one window at a time, registered by its own
 * constructor and reached through load or instance. Two timers poll the watched folder and the
 * task alert once loading is done. Closing runs through one exit question that can veto it, and a
 * running import is waited for before the end.
 */
#include "frame/frmMain.h"
#include "admin/frmConfigureWindow.h"
#include "admin/frmGroups.h"
#include "admin/frmUsers.h"
#include "dispatch/frmOrderPrinting.h"
#include "dispatch/frmSendOrderWizard.h"
#include "dispatch/WatchedFolder.h"
#include "dispatch/frmReceiveOrders.h"
#include "dispatch/frmReceiveTextOrders.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmRejectedOrders.h"
#include "orders/frmRequestOrder.h"
#include "orders/frmResendOrder.h"
#include "orders/frmReviewOrders.h"
#include "records/frmAccountTypesListing.h"
#include "reports/ReportWindow.h"
#include "reports/frmVerifyCheckDetails.h"
#include "records/frmBranchesRegister.h"
#include "records/frmClientsRegister.h"
#include "records/frmCurrenciesListing.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "frame/MdiArrange.h"
#include "frame/Twips.h"
#include "core/VbError.h"
#include "frame/frmAbout.h"
#include "frame/frmChangePassword.h"
#include "frame/frmOpenBranches.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

using namespace GenModule;

namespace {

// The one registration of the main window, set by the constructor and read by instance and load. A
// QPointer becomes null by itself when the window is destroyed, so instance then returns null
// instead of a stale pointer, and load builds a new window.
QPointer<frmMain> &theMain()
{
    static QPointer<frmMain> main;
    return main;
}

// Names of refused rights, handed to AccessDenied through granted. They do not take part in the
// test itself, so changing one alters only what the refusal says.
constexpr const char *kGeneralAccess = "general access";
constexpr const char *kCaptureOrInsertion = "capture data or insertion denied";
constexpr const char *kOrderingPrivilege = "Ordering privilege";
constexpr const char *kViewReports = "view reports";

} // namespace

// The order matters: the MDI area is registered with ChildWindows before MDIForm_Load runs, and
// the status panel exists before that method writes the version into it. The timers start last, so
// no tick can be due while the window is still being built.
frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    theMain() = this;
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);
    ChildWindows::setMdiArea(mdiArea_);

    buildMenus();
    buildToolbar();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusPanel1 = new QLabel(this);
    statusPanel1->setObjectName(QStringLiteral("StatusBar1Panel1"));
    statusBar()->addWidget(statusPanel1, 1);

    tmrReceiveTextOrders = new QTimer(this);
    tmrReceiveTextOrders->setObjectName(QStringLiteral("tmrReceiveTextOrders"));
    // Milliseconds: the watched folder is looked at every 10 seconds, the task alert below every
    // 60.
    tmrReceiveTextOrders->setInterval(10000);
    connect(tmrReceiveTextOrders, &QTimer::timeout, this, &frmMain::tmrReceiveTextOrders_Timer);
    tmrTasks = new QTimer(this);
    tmrTasks->setObjectName(QStringLiteral("tmrTasks"));
    tmrTasks->setInterval(60000);
    connect(tmrTasks, &QTimer::timeout, this, &frmMain::tmrTasks_Timer);

    MDIForm_Load();
    tmrReceiveTextOrders->start();
    tmrTasks->start();
}

// The window can be destroyed without the exit question having run, so the wait for a running
// import is repeated here. The body runs before Qt deletes the child widgets, which means mdiArea_
// is still valid for the comparison.
frmMain::~frmMain()
{
    WatchedFolder::waitForImport();
    // Cleared only when the registered area is this window's own; if another area has been
    // registered since, that one stays in place.
    if (ChildWindows::mdiArea() == mdiArea_)
        ChildWindows::setMdiArea(nullptr);
}

frmMain *frmMain::instance() { return theMain(); }

QSize frmMain::leastUsableSize() { return {1000, 700}; }

// Returns the existing window or builds the first one. The result of new is not kept here because
// the constructor registers itself in theMain, which the return then reads. The window has no
// parent, so no other widget deletes it.
frmMain *frmMain::load()
{
    if (!theMain())
        new frmMain;
    return theMain();
}

// Restores position and size from the settings, corrects them, then prepares the help setting, the
// tasks window and the version text. It is called once, from the constructor.
void frmMain::MDIForm_Load()
{
    // The settings hold twips, 1440 to the inch, so the pixel count depends on this window's
    // resolution. At 96 dots per inch a pixel is 15 twips, and the default 6500 becomes 433
    // pixels. expandedTo then works on width and height separately: 433 x 433 grows to 1000 x 700,
    // while 1200 x 600 grows to 1200 x 700.
    auto twips = [this](const char *key, const char *fallback) {
        return Twips::toPixels(VbText::Val(ReadIni(QLatin1String(key), QLatin1String(fallback))), this);
    };
    move(twips("MainLeft", "1000"), twips("MainTop", "1000"));
    resize(twips("MainWidth", "6500"), twips("MainHeight", "6500"));
    // The settings may hold another screen's size, or the default's 433 x 433
    // pixels in which no child window fits: the window is brought to at least its
    // least usable size and wholly onto its screen.
    resize(size().expandedTo(leastUsableSize()));
    // Comes after the last resize, because whether the window fits on its screen depends on its
    // final size.
    ChildWindows::placeOnScreen(this);

    ShowHelp = ReadIni(QStringLiteral("ShowHelp"), QStringLiteral("Yes"));
    tasksWindow(false);
    statusPanel1->setText(QStringLiteral("Version: ") + versionText());
}

// Reads the bank, branch and user names as they stand at the call and does not follow later
// changes. It has to be called after the login has filled them, and again if one of them changes.
void frmMain::setCaptionFromLogin()
{
    setWindowTitle(QStringLiteral("Pelquin_CLIENT - ") + bankName + QLatin1Char('-') + branchName
                   + QStringLiteral("-<User: ") + currentUser + QLatin1Char('>'));
}

// Builds the menu bar from tables of object name, caption and handler. A new command needs a row
// here and a handler, and the handler must do its own rights test, since the menu items are not
// hidden or disabled according to rights.
void frmMain::buildMenus()
{
    struct Item {
        const char *name;  // objectName; nullptr for a separator
        const char *caption;
        void (frmMain::*handler)();
    };
    // Handles three kinds of row: a null name gives a separator and its other fields are not read,
    // a null handler gives an item that is not connected to anything, and a full row is connected
    // to its handler on this window.
    auto addItems = [this](QMenu *menu, std::initializer_list<Item> items) {
        for (const Item &it : items) {
            if (!it.name) {
                menu->addSeparator();
                continue;
            }
            QAction *a = menu->addAction(QString::fromUtf8(it.caption));
            a->setObjectName(QString::fromUtf8(it.name));
            if (it.handler)
                connect(a, &QAction::triggered, this, it.handler);
        }
    };
    // Adds a submenu when parent is given and a top-level menu otherwise. Just one of parent and
    // bar is used, so callers pass null for the other.
    auto addMenu = [](QMenu *parent, QMenuBar *bar, const char *name, const char *caption) {
        QMenu *m = parent ? parent->addMenu(QString::fromUtf8(caption)) : bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromUtf8(name));
        return m;
    };
    QMenuBar *bar = menuBar();

    QMenu *file = addMenu(nullptr, bar, "mnuFile", "&File");
    addItems(file, {{"mnuFileStartBranch", "Start A Branch", &frmMain::mnuFileStartBranch_Click},
                    {"mnuFileExit", "E&xit", &frmMain::mnuFileExit_Click}});

    QMenu *records = addMenu(nullptr, bar, "mnuRecords", "Re&cords");
    // The name mnuRecordsChangeAccountNumbers is looked up again below to disable that item, and
    // the result is used without a null test. Renaming it in one place only would crash the
    // program while the window is being built.
    addItems(records, {{"mnuRecordsBranchesRegister", "Branches Register", &frmMain::mnuRecordsBranchesRegister_Click},
                       {"mnuRecordsClientsRegister", "Clients Register", &frmMain::mnuRecordsClientsRegister_Click},
                       {"mnuRecordsChangeAccountNumbers", "Change Account Numbers", nullptr},
                       {"mnuRecordsAccountTypes", "Account Types", &frmMain::mnuRecordsAccountTypes_Click},
                       {"mnuRecordsCurrencies", "Currencies", &frmMain::mnuRecordsCurrencies_Click},
                       {"mnuVerifyCheckDetails", "Verify Check Details", &frmMain::mnuVerifyCheckDetails_Click}});
    // It carries no command.
    records->findChild<QAction *>(QStringLiteral("mnuRecordsChangeAccountNumbers"))->setEnabled(false);

    QMenu *orders = addMenu(nullptr, bar, "mnuOrderControls", "&Order controls");
    addItems(orders,
             {{"mnuOrderControlsPlaceOrder", "Place an order", &frmMain::mnuOrderControlsPlaceOrder_Click},
              {"mnuOrderControlsReceiveTextOrders", "Receive Text Orders",
               &frmMain::mnuOrderControlsReceiveTextOrders_Click},
              {"mnuOrderControlsReceiveTextOrdersWithoutSeries", "Receive Text Orders(Without Series)",
               &frmMain::mnuOrderControlsReceiveTextOrdersWithoutSeries_Click},
              {"mnuOrderControlsReview", "Review Orders", &frmMain::mnuOrderControlsReview_Click},
              {"mnuOrderControlsAuthorize", "Authorize Orders", &frmMain::mnuOrderControlsAuthorize_Click},
              {"mnufax", "Print Current Order", &frmMain::mnufax_Click},
              {"mnuOrderControlsSendOrder", "Send Order", &frmMain::mnuOrderControlsSendOrder_Click},
              {"mnuOrderControlsRejectedOrders", "Review Rejected Orders",
               &frmMain::mnuOrderControlsRejectedOrders_Click},
              {"mnuOrderControlsResend", "Re - Edit Sent Order", &frmMain::mnuOrderControlsResend_Click},
              {"mnuOrderControlsReceive", "Receive Sent Orders", &frmMain::mnuOrderControlsReceive_Click}});

    QMenu *reports = addMenu(nullptr, bar, "mnuReports", "&Reports");
    QMenu *orderReports = addMenu(reports, nullptr, "mnuReportsOrders", "Order Reports");
    addItems(orderReports,
             {{"mnuReportsOrdersAll", "All Orders", &frmMain::mnuReportsOrdersAll_Click},
              {"mnuReportsOrdersAllCached", "All Cached Orders", &frmMain::mnuReportsOrdersAllCached_Click},
              {"mnuReportsOrdersAllSent", "All Sent Orders", &frmMain::mnuReportsOrdersAllSent_Click},
              {"mnuReportsOrdersClientHistory", "Clients Order History", &frmMain::mnuReportsOrdersClientHistory_Click},
              {"mnuReportsOrdersClientOrders", "Clients Orders", &frmMain::mnuReportsOrdersClientOrders_Click}});
    addItems(reports, {{"mnuReportsAccountTypes", "Account Types", &frmMain::mnuReportsAccountTypes_Click}});
    QMenu *clients = addMenu(reports, nullptr, "mnuReportsClients", "Clients");
    addItems(clients, {{"mnuReportsClientsDetails", "Client Details", &frmMain::mnuReportsClientsDetails_Click}});
    QMenu *usersControls = addMenu(reports, nullptr, "mnuReportsUsersControls", "Users and their Controls");
    addItems(usersControls,
             {{"mnuReportsUsersControlsUsers", "View Users List", &frmMain::mnuReportsUsersControlsUsers_Click},
              {"mnuReportsUsersControlsGroups", "View Groups List", &frmMain::mnuReportsUsersControlsGroups_Click}});
    // The row of three nulls draws the separator above the audit report. Adding these rows in a
    // separate call after the submenus is what places them below those submenus.
    addItems(reports, {{"mnuReportsCustom", "Custom Reports", &frmMain::mnuReportsCustom_Click},
                       {nullptr, nullptr, nullptr},
                       {"mnuAuditReport", "Audit Report", &frmMain::mnuAuditReport_Click}});

    QMenu *config = addMenu(nullptr, bar, "mnuConfigurations", "&Configurations");
    addItems(config,
             {{"mnuConfigurationsConfigWindow", "Configure Window", &frmMain::mnuConfigurationsConfigWindow_Click},
              {"mnuUsergroups", "U&ser Groups", &frmMain::mnuUsergroups_Click},
              {"mnuUsers", "Use&rs", &frmMain::mnuUsers_Click},
              {"mnuConfigurationsChangePass", "Change Password", &frmMain::mnuConfigurationsChangePass_Click}});
    QMenu *arrange = addMenu(config, nullptr, "mnuConfigurationsTileCasc", "Tile and Cascade Window");
    addItems(arrange,
             {{"mnuConfigurationsTileCascVertical", "Tile Vertical", &frmMain::mnuConfigurationsTileCascVertical_Click},
              {"mnuConfigurationsTileCascTileHorizontal", "Tile Horizontal",
               &frmMain::mnuConfigurationsTileCascTileHorizontal_Click},
              {"mnuConfigurationsTileCascArrange", "Auto Arrange", &frmMain::mnuConfigurationsTileCascArrange_Click},
              {"mnuConfigurationsTileCascCascade", "Cascade", &frmMain::mnuConfigurationsTileCascCascade_Click}});

    QMenu *help = addMenu(nullptr, bar, "mnuHelp", "&Help");
    addItems(help, {{"mnuHelpAbout", "Help &About", &frmMain::mnuHelpAbout_Click}});
}

// Each button carries a key that must match an entry in tblMain_ButtonClick letter for letter,
// case included, as in Receiveorder with its small o. The description goes to the status bar while
// the mouse is over the button, and the toolTip appears beside it.
void frmMain::buildToolbar()
{
    tblMain = addToolBar(QStringLiteral("tblMain"));
    tblMain->setObjectName(QStringLiteral("tblMain"));
    tblMain->setMovable(false);
    tblMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    struct Button {
        const char *caption, *key, *description, *toolTip;
        QStyle::StandardPixmap icon;
    };
    static const Button buttons[] = {
        {"Client Register", "ClientReg", "Register Clients", "Open the clients register(records)",
         QStyle::SP_FileDialogDetailedView},
        {"Place Order", "PlaceOrder", "Place a Cheque", "Place an order. This takes you to the order pool",
         QStyle::SP_FileIcon},
        {"Authorize Orders", "AuthorizeOrders", "Authorize Current Orders", "Authorize orders. ",
         QStyle::SP_DialogApplyButton},
        {"Send Orders", "SendOrder", "Send Authorized Orders", "Send Order to DUREVEVA VOR", QStyle::SP_ArrowForward},
        {"Account Types", "AccountTypes", "Create Account Types", "Open Account Types",
         QStyle::SP_FileDialogListView},
        {"Receive Order", "Receiveorder", "Receive Sent Orders", "Receive Sent Orders", QStyle::SP_DialogSaveButton},
        {"Open Branch", "ClientOrderHist", "Client Order History", "Start a Branch", QStyle::SP_DirOpenIcon},
        {"Group Settings", "GroupSettings", "Group Settings", "Open group Settings", QStyle::SP_ComputerIcon},
    };
    for (const Button &b : buttons) {
        QAction *a = tblMain->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        const QString key = QString::fromUtf8(b.key);
        a->setObjectName(key);
        a->setData(key);
        a->setToolTip(QString::fromUtf8(b.toolTip));
        a->setStatusTip(QString::fromUtf8(b.description));
        // The key is captured by value because both it and the loop variable are gone by the time
        // the button is clicked.
        connect(a, &QAction::triggered, this, [this, key] { tblMain_ButtonClick(key); });
    }
}

// The key alone decides the command, whatever the caption says: ClientOrderHist, for example, runs
// the command that starts a branch. For an unknown key, value returns a null member pointer and
// the click does nothing.
void frmMain::tblMain_ButtonClick(const QString &key)
{
    static const QHash<QString, void (frmMain::*)()> commands = {
        {QStringLiteral("ClientReg"), &frmMain::mnuRecordsClientsRegister_Click},
        {QStringLiteral("PlaceOrder"), &frmMain::mnuOrderControlsPlaceOrder_Click},
        {QStringLiteral("AuthorizeOrders"), &frmMain::mnuOrderControlsAuthorize_Click},
        {QStringLiteral("SendOrder"), &frmMain::mnuOrderControlsSendOrder_Click},
        {QStringLiteral("AccountTypes"), &frmMain::mnuRecordsAccountTypes_Click},
        {QStringLiteral("Receiveorder"), &frmMain::mnuOrderControlsReceive_Click},
        {QStringLiteral("ClientOrderHist"), &frmMain::mnuFileStartBranch_Click},
        {QStringLiteral("GroupSettings"), &frmMain::mnuUsergroups_Click},
    };
    if (auto command = commands.value(key))
        (this->*command)();
}

// Passes the test result through and announces a refusal on the way. In a chain joined with &&,
// the first failed test stops the evaluation, so the user gets one refusal and not one for each
// missing right.
bool frmMain::granted(bool test, const char *deniedName)
{
    if (!test)
        AccessDenied(QString::fromUtf8(deniedName));
    return test;
}

// For rights with three outcomes: No is refused under noName, Yes is granted, and a flag that is
// neither is refused under otherName. The No case has to come first, or it would be refused under
// otherName too.
bool frmMain::yesNoOther(const QString &flag, const char *noName, const char *otherName)
{
    if (isNo(flag))
        return granted(false, noName);
    return granted(isYes(flag), otherName);
}

// Three conditions in a row: the right to place orders, general access, and at least one of the
// delete, update and insert group rights. The first two announce their refusal; the last is
// outside granted, so failing it returns false without a message.
bool frmMain::orderingSteps(const char *placeDenied, const char *generalDenied)
{
    return granted(isYes(PlaceOrder), placeDenied) && granted(isYes(General), generalDenied)
           && (isYes(Deletegrp) || isYes(Updategrp) || isYes(Insertgrp));
}

// An administrator passes at once, with none of the steps tested and no refusal announced.
// Everyone else needs all of orderingSteps.
bool frmMain::orderingGate(const char *placeDenied, const char *generalDenied)
{
    return isYes(Admin) || orderingSteps(placeDenied, generalDenied);
}

// --- File

void frmMain::mnuFileStartBranch_Click()
{
    if (granted(isYes(General), kGeneralAccess))
        openChild<frmOpenBranches>(QStringLiteral("frmOpenBranches"));
}

// Goes through close, so closeEvent and its exit question run just as they do for the window's own
// close button.
void frmMain::mnuFileExit_Click() { close(); }

// --- Records

void frmMain::mnuRecordsBranchesRegister_Click()
{
    if (yesNoOther(BranchRegister, kGeneralAccess, kCaptureOrInsertion))
        openChild<frmBranchesRegister>(QStringLiteral("frmBranchesRegister"));
}

void frmMain::mnuRecordsClientsRegister_Click()
{
    if (yesNoOther(ClientRegister, kGeneralAccess, kCaptureOrInsertion))
        openChild<frmClientsRegister>(QStringLiteral("frmClientsRegister"));
}

void frmMain::mnuRecordsAccountTypes_Click()
{
    // General and Admin are joined in one test, so lacking either gives the same refusal. The
    // capture right is tested only after both are held.
    if (granted(isYes(General) && isYes(Admin), kGeneralAccess) && granted(isYes(CaptureData), "capture data"))
        openChild<frmAccountTypesListing>(QStringLiteral("frmAccountTypesListing"));
}

void frmMain::mnuRecordsCurrencies_Click()
{
    // Being an administrator is not enough by itself here, unlike in orderingGate: the first way
    // in needs Admin, General and SystemAudit together. A user lacking one of them goes on to
    // orderingSteps, where a refusal is named Currency whichever of the two announced steps
    // failed.
    if ((isYes(Admin) && isYes(General) && isYes(SystemAudit)) || orderingSteps("Currency", "Currency"))
        openChild<frmCurrenciesListing>(QStringLiteral("frmCurrenciesListing"));
}

void frmMain::mnuVerifyCheckDetails_Click()
{
    if (granted(isYes(General) && isYes(SystemAudit), kGeneralAccess))
        openChild<frmVerifyCheckDetails>(QStringLiteral("frmVerifyCheckDetails"));
}

// --- Order controls

void frmMain::mnuOrderControlsPlaceOrder_Click()
{
    if (orderingGate("Place Orders", "Placeorders"))
        openChild<frmRequestOrder>(QStringLiteral("frmRequestOrder"));
}

void frmMain::mnuOrderControlsReceiveTextOrders_Click()
{
    if (orderingGate("Place Orders", "Placeorders"))
        openChild<frmReceiveTextOrders>(QStringLiteral("frmReceiveTextOrders"));
}

void frmMain::mnuOrderControlsReceiveTextOrdersWithoutSeries_Click()
{
    if (orderingGate("Place Orders", "Placeorders"))
        openChild<frmReceiveTextOrdersWithoutSeries>(QStringLiteral("frmReceiveTextOrdersWithoutSeries"));
}

void frmMain::mnuOrderControlsReview_Click()
{
    // CanReviewOrders, like CanAuthorize and CanSendOrders below, is already a truth value and
    // goes to granted directly; the other rights are texts that need isYes or isNo.
    if (granted(CanReviewOrders, kGeneralAccess))
        openChild<frmReviewOrders>(QStringLiteral("frmReviewOrders"));
}

void frmMain::mnuOrderControlsAuthorize_Click()
{
    if (granted(CanAuthorize, kGeneralAccess))
        openChild<frmAuthorizeOrder>(QStringLiteral("frmAuthorizeOrder"));
}

void frmMain::mnufax_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(isYes(PlaceOrder), kOrderingPrivilege))
        printPendingOrders();
}

void frmMain::mnuOrderControlsSendOrder_Click()
{
    // Tested before the print question, so a user without the right is neither asked nor able to
    // print from here.
    if (!granted(CanSendOrders, kGeneralAccess))
        return;
    // A step that fails is skipped: the wizard opens even when printing did not.
    try {
        if (Platform::MsgBox(QStringLiteral("Before you send this Order, it is important for you to print a copy for "
                                            "future refrence.\nDo you want to Print the current order?\nClick 'Yes' "
                                            "to print 'No' to continue"),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Print Order Method Confirmation"))
            == Platform::vbYes)
            printPendingOrders();
    } catch (const VbError &) {
    }
    // A try block of its own, separate from the printing. A VbError while opening is dropped too,
    // and the command then ends without a wizard; other kinds of exception still pass through.
    try {
        openChild<frmSendOrderWizard>(QStringLiteral("frmSendOrderWizard"));
    } catch (const VbError &) {
    }
}

void frmMain::mnuOrderControlsRejectedOrders_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(CanReviewOrders, kOrderingPrivilege))
        openChild<frmRejectedOrders>(QStringLiteral("frmRejectedOrders"));
}

void frmMain::mnuOrderControlsResend_Click()
{
    if (!granted(isYes(General), kGeneralAccess) || !granted(isYes(Admin) && isYes(PlaceOrder), kOrderingPrivilege))
        return;
    // The re-order window offers the send-order wizard, which lives above it.
    QPointer<frmMain> self(this);
    // Set before the re-order window opens, so the wizard is on offer from the start. The hook may
    // outlive this window, so it holds a QPointer and does nothing once the window is gone, where
    // a plain this would dangle.
    GenModule::setSendOrderWizardHook([self] {
        if (self)
            self->openChild<frmSendOrderWizard>(QStringLiteral("frmSendOrderWizard"));
    });
    openChild<frmResendOrder>(QStringLiteral("frmResendOrder"));
}

void frmMain::mnuOrderControlsReceive_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(isYes(PlaceOrder), kOrderingPrivilege))
        openChild<frmReceiveOrders>(QStringLiteral("frmReceiveOrders"));
}

// Builds the query for the orders to print, for one branch or for all. With the branch setting at
// 1, its default, and sort code 1000, the text gains a condition with one placeholder and values
// holds 1000. With the setting at 0 the sort code is not read, no condition is added and values
// stays empty.
ReportQuery frmMain::pendingOrdersStatement()
{
    QString s;
    if (VbText::Val(ReadIni(QStringLiteral("Send For This Branch Only"), QStringLiteral("1"))) == 1)
        s = ReadIni(QStringLiteral("sortCode"), QString());
    // The report's connection is on the configured database, so no schema is named.
    // The branch is matched whole: a sort code inside a longer one (1000 in 10001)
    // is another branch. No sort code takes every branch.
    ReportQuery q{QStringLiteral(
                      "SELECT cachedorders1.OrderTrace, cachedorders1.AuthorisedBy, cachedorders1.OrderID, "
                      "cachedorders1.AccountType, cachedorders1.CurrencyName, cachedorders1.OrderDate, "
                      "cachedorders1.NoofBooks, cachedorders1.NoOfLeaves, cachedorders1.BookSize, "
                      "cachedorders1.StartingChequeNo, cachedorders1.EndChequeNo, cachedorders1.ClientName, "
                      "cachedorders1.ClientNo, cachedorders1.AlternateClientNo, branches1.SortCode, "
                      "branches1.BranchName FROM cachedorders cachedorders1, branches branches1 "
                      "WHERE cachedorders1.Sortcode = branches1.SortCode%1 "
                      "ORDER BY branches1.SortCode ASC, cachedorders1.OrderDate ASC, cachedorders1.AccountType ASC, "
                      "cachedorders1.StartingChequeNo ASC"),
                  {}};
    // Both branches must fill %1, since a marker left in the text would reach the database as part
    // of the statement. The sort code travels as a bound value, so quotes in it cannot change the
    // SQL, and the number of question marks must stay equal to the number of values.
    if (s.isEmpty()) {
        q.sql = q.sql.arg(QString());
    } else {
        q.sql = q.sql.arg(QStringLiteral(" AND cachedorders1.Sortcode = ?"));
        q.values << s;
    }
    return q;
}

void frmMain::printPendingOrders() { loadOrderPrinting(pendingOrdersStatement()); }

// Reuses an open printing window and only loads the new statement into it, so repeated printing
// does not pile up windows. The report is loaded before the window is shown, and windowOpened is
// emitted for a reused window as well as for a new one.
void frmMain::loadOrderPrinting(const ReportQuery &statement)
{
    auto *w = ChildWindows::findWindow<frmOrderPrinting>(QStringLiteral("frmOrderPrinting"));
    if (!w)
        w = new frmOrderPrinting;
    w->loadReport(statement.sql, statement.values);
    ChildWindows::show(w);
    emit windowOpened(QStringLiteral("frmOrderPrinting"));
}

// --- Reports

void frmMain::mnuReportsOrdersAll_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(isYes(CreateReport), kViewReports))
        openChild<frmAllOrders>(QStringLiteral("frmAllOrders"));
}

void frmMain::mnuReportsOrdersAllCached_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(isYes(CreateReport), "generate reports"))
        openChild<frmRptAllCachedOrders>(QStringLiteral("frmRptAllCachedOrders"));
}

void frmMain::mnuReportsOrdersAllSent_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(isYes(CreateReport), "generate reports"))
        openChild<frmRptAllSentOrders>(QStringLiteral("frmRptAllSentOrders"));
}

void frmMain::mnuReportsOrdersClientHistory_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(isYes(CreateReport), "create report"))
        openChild<frmRptClientOrdering>(QStringLiteral("frmRptClientOrdering"));
}

// Both menu items open the same window, under the same rights.
void frmMain::mnuReportsOrdersClientOrders_Click() { mnuReportsOrdersClientHistory_Click(); }

void frmMain::mnuReportsAccountTypes_Click()
{
    if (granted(isYes(General) && isYes(SystemAudit), kGeneralAccess) && granted(isYes(CreateReport), kViewReports))
        openChild<frmRptAccountTypes>(QStringLiteral("frmRptAccountTypes"));
}

void frmMain::mnuReportsClientsDetails_Click()
{
    // Auditors are kept out of the clients' details, but not an administrator.
    const bool allowed = isYes(General) && (!isYes(SystemAudit) || isYes(Admin));
    // General access is needed in every case. With it, a user who is both auditor and
    // administrator passes, and one who is auditor only is refused under general access.
    if (granted(allowed, kGeneralAccess) && granted(isYes(CreateReport), kViewReports))
        openChild<frmRptClientDetails>(QStringLiteral("frmRptClientDetails"));
}

void frmMain::mnuReportsUsersControlsUsers_Click()
{
    // SystemAudit is enough by itself, even without general access, while an administrator needs
    // general access as well. The groups list below uses the same rule.
    if (granted((isYes(General) && isYes(Admin)) || isYes(SystemAudit), "Administration"))
        openChild<frmRptUsers>(QStringLiteral("frmRptUsers"));
}

void frmMain::mnuReportsUsersControlsGroups_Click()
{
    if (granted((isYes(General) && isYes(Admin)) || isYes(SystemAudit), "Administration"))
        openChild<frmRptGroups>(QStringLiteral("frmRptGroups"));
}

void frmMain::mnuReportsCustom_Click()
{
    // A VbError while the report window opens is dropped, so the command ends without a window or
    // a message. Refused rights are still announced, as that happens inside granted.
    try {
        if (granted(isYes(General), kGeneralAccess) && granted(isYes(CreateReport), kViewReports))
            openChild<frmRptCustomReport>(QStringLiteral("frmRptCustomReport"));
    } catch (const VbError &) {
    }
}

void frmMain::mnuAuditReport_Click()
{
    if (granted(isYes(General), kGeneralAccess) && granted(isYes(SystemAudit), kCaptureOrInsertion))
        openChild<frmAuditReport>(QStringLiteral("frmAuditReport"));
}

// --- Configurations

void frmMain::mnuConfigurationsConfigWindow_Click()
{
    if (yesNoOther(ConfigWindow, kGeneralAccess, "Configure Database connection"))
        openChild<frmConfigureWindow>(QStringLiteral("frmConfigureWindow"));
}

void frmMain::mnuUsergroups_Click()
{
    // The toolbar's group settings button arrives here too, so this test covers both routes.
    if (granted(isYes(General) && isYes(Insertgrp), "Group Control"))
        openChild<frmGroups>(QStringLiteral("frmGroups"));
}

void frmMain::mnuUsers_Click()
{
    if (granted(isYes(General) && isYes(Insertuser), "User Control"))
        openChild<frmUsers>(QStringLiteral("frmUsers"));
}

void frmMain::mnuConfigurationsChangePass_Click()
{
    // No right is tested: every user who has reached the main window may open the password change.
    openStandalone<frmChangePassword>(QStringLiteral("frmChangePassword"));
}

void frmMain::mnuConfigurationsTileCascVertical_Click() { MdiArrange::tileVertical(mdiArea_); }
void frmMain::mnuConfigurationsTileCascTileHorizontal_Click() { MdiArrange::tileHorizontal(mdiArea_); }
void frmMain::mnuConfigurationsTileCascArrange_Click() { MdiArrange::arrangeIcons(mdiArea_); }
void frmMain::mnuConfigurationsTileCascCascade_Click() { mdiArea_->cascadeSubWindows(); }

// --- Help

void frmMain::mnuHelpAbout_Click() { openStandalone<frmAbout>(QStringLiteral("frmAbout")); }

// --- Timers and exit

void frmMain::tmrReceiveTextOrders_Timer() { WatchedFolder::tick(); }

// Asks for the Alert setting at every tick. A missing setting counts as No, and the comparison is
// exact, case included. A VbError is dropped, so a failed check does not disturb the user and the
// next tick, a minute later, tries again.
void frmMain::tmrTasks_Timer()
{
    try {
        if (ReadIni(QStringLiteral("Alert"), QStringLiteral("No")) != QLatin1String("No"))
            tasksWindow(true);
    } catch (const VbError &) {
    }
}

// Returns true to keep the program open and false to let it end, so true is a veto and not a
// consent. No is the default button, which means that pressing Enter by habit does not end the
// program.
bool frmMain::MDIForm_QueryUnload()
{
    if (Platform::MsgBox(QStringLiteral("Are you sure you want to exit Pelquin application?"),
                         Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2,
                         QStringLiteral("Exit confrmation"))
        == Platform::vbNo)
        return true;
    // An import on its own thread ends its file (stored whole or not at all) before the program does.
    WatchedFolder::waitForImport();
    // Written only after the user has confirmed, so a cancelled exit leaves no logout entry in the
    // log. It has to stay ahead of EndProgram.
    WriteLog(QString::fromUtf8(AuditAction::LogingOut), QString());
    Platform::EndProgram();
    return false;
}

// Turns the veto into Qt's terms: an ignored close event leaves the window open, an accepted one
// lets it close.
void frmMain::closeEvent(QCloseEvent *event)
{
    if (MDIForm_QueryUnload())
        event->ignore();
    else
        event->accept();
}
