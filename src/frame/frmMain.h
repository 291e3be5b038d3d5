#pragma once
// The program's frame: menus, toolbar, status bar, the child windows' area and
// the two periodic jobs. Each command tests the login state first and either
// opens its window or refuses with AccessDenied.
#include "core/ChildWindows.h"
#include "reports/ReportEngine.h"

#include <QMainWindow>

class QCloseEvent;
class QLabel;
class QMdiArea;
class QTimer;
class QToolBar;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The main window while it exists, else nullptr.
    static frmMain *instance();
    // The main window, made (and opened, not shown) on first use.
    static frmMain *load();

    // Called once the login is complete, so that it names the working branch and the user.
    void setCaptionFromLogin();
    // The statement that lists the pending orders to print: the working branch's
    // only, or every branch's, as the settings say.
    static ReportQuery pendingOrdersStatement();

    QMdiArea *mdiArea() const { return mdiArea_; }
    // Room for the largest child window at its least size; a smaller size from the
    // settings is raised to it (as far as the screen allows).
    static QSize leastUsableSize();

signals:
    // A command passed its test and opened (or brought forward) the named window.
    void windowOpened(const QString &name);

public slots:
    void mnuFileStartBranch_Click();
    void mnuFileExit_Click();
    void mnuRecordsBranchesRegister_Click();
    void mnuRecordsClientsRegister_Click();
    void mnuRecordsAccountTypes_Click();
    void mnuRecordsCurrencies_Click();
    void mnuVerifyCheckDetails_Click();
    void mnuOrderControlsPlaceOrder_Click();
    void mnuOrderControlsReceiveTextOrders_Click();
    void mnuOrderControlsReceiveTextOrdersWithoutSeries_Click();
    void mnuOrderControlsReview_Click();
    void mnuOrderControlsAuthorize_Click();
    void mnufax_Click();
    void mnuOrderControlsSendOrder_Click();
    void mnuOrderControlsRejectedOrders_Click();
    void mnuOrderControlsResend_Click();
    void mnuOrderControlsReceive_Click();
    void mnuReportsOrdersAll_Click();
    void mnuReportsOrdersAllCached_Click();
    void mnuReportsOrdersAllSent_Click();
    void mnuReportsOrdersClientHistory_Click();
    void mnuReportsOrdersClientOrders_Click();
    void mnuReportsAccountTypes_Click();
    void mnuReportsClientsDetails_Click();
    void mnuReportsUsersControlsUsers_Click();
    void mnuReportsUsersControlsGroups_Click();
    void mnuReportsCustom_Click();
    void mnuAuditReport_Click();
    void mnuConfigurationsConfigWindow_Click();
    void mnuUsergroups_Click();
    void mnuUsers_Click();
    void mnuConfigurationsChangePass_Click();
    void mnuConfigurationsTileCascVertical_Click();
    void mnuConfigurationsTileCascTileHorizontal_Click();
    void mnuConfigurationsTileCascArrange_Click();
    void mnuConfigurationsTileCascCascade_Click();
    void mnuHelpAbout_Click();

    // Runs the command of the toolbar button with that key; other keys do nothing.
    void tblMain_ButtonClick(const QString &key);
    void tmrReceiveTextOrders_Timer();
    void tmrTasks_Timer();
    // The exit question; true when the user chose to stay.
    bool MDIForm_QueryUnload();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void MDIForm_Load();
    void buildMenus();
    void buildToolbar();

    // The refusal: shows AccessDenied with deniedName unless granted.
    static bool granted(bool test, const char *deniedName);
    // A flag that is "no" refuses with noName, "yes" grants, anything else refuses with otherName.
    static bool yesNoOther(const QString &flag, const char *noName, const char *otherName);
    // The ordering test: Admin opens at once, else the ordering steps.
    static bool orderingGate(const char *placeDenied, const char *generalDenied);
    // PlaceOrder, then General, then one of Delete/Update/Insert (refused silently).
    static bool orderingSteps(const char *placeDenied, const char *generalDenied);

    void printPendingOrders();
    void loadOrderPrinting(const ReportQuery &statement);

    // A command whose window is not part of the program yet: it has passed its test.
    void openPending(const QString &name) { emit windowOpened(name); }
    // A single-instance window inside the main window.
    template <class W> void openChild(const QString &name)
    {
        W *w = ChildWindows::findWindow<W>(name);
        if (!w)
            w = new W;
        ChildWindows::show(w);
        emit windowOpened(name);
    }
    // A single-instance window that stands by itself.
    template <class W> void openStandalone(const QString &name)
    {
        W *w = ChildWindows::findWindow<W>(name);
        if (!w)
            w = new W;
        ChildWindows::placeOnScreen(w);
        w->show();
        w->raise();
        w->activateWindow();
        emit windowOpened(name);
    }

    QMdiArea *mdiArea_ = nullptr;
    QToolBar *tblMain = nullptr;
    QLabel *statusPanel1 = nullptr;
    QTimer *tmrReceiveTextOrders = nullptr;
    QTimer *tmrTasks = nullptr;
};
