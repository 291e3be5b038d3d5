/*
 * Builds the program's report windows from one table, whose entries give a window's captions,
 * report file, grid, SQL statement and load steps. The constructor looks up the entry and makes a
 * report tab and a grid tab, then Form_Load runs the steps in the entry's order until one throws.
 * Steps hand results on through chosenFile_, report_ and gridRows_, so their order decides whether
 * the report can share the grid's rows. A read that ends early, in viewer or grid, is told through
 * tellReadEnded, once per load.
 */
#include "reports/ReportWindow.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "platform/Dialogs.h"
#include "platform/System.h"
#include "reports/DataGrid.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFeed.h"
#include "reports/ReportQueryCheck.h"
#include "reports/ReportViewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace {

using S = ReportWindowMember;

// At 96 dots per inch a pixel is 1440 / 96 = 15 twips, the unit of the size limits in Form_Resize.
constexpr int TwipsPerPixel = 15;
// Rows the grid waits for before the window goes on; the rest join as they come.
constexpr int kFirstGridRows = 1000;

// Statements read the configured database: a schema named here would send every
// installation to the same one.
const QString kSentOrders = QStringLiteral(
    "SELECT OrderTrace, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, NoOfBooks, NoOfLeaves, "
    "BookSize, StartingChequeNo, EndChequeNo, ClientNo FROM orders ORDER BY OrderDate ASC");
const QString kPendingOrders = QStringLiteral(
    "SELECT OrderTrace, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, "
    "BookSize, StartingChequeNo, EndChequeNo, ClientNo FROM cachedorders ORDER BY OrderDate ASC");

// An empty report file makes Open use the file chosen in Dialog. An empty statement makes Grid run
// the report's own query, so such an entry needs Open before Grid. An empty caption prefix keeps
// the design caption.
QVector<ReportWindowMember> makeMembers()
{
    const QString reportError = QStringLiteral("Report error");
    const QString reportErrorCap = QStringLiteral("Report Error");
    const int warning = Platform::vbExclamation;
    // Grid comes before View so that gridRows_ is set when View offers it to the report. With View
    // first, as for frmRptClientDetails, there is nothing to share yet and the data is read twice.
    const QVector<S::Step> gridFirstShown = {S::Grid, S::Open, S::View, S::Wait, S::Zoom, S::ViewerShown};
    // Lists without ViewerShown, unlike these two, leave the tab that was in front before the
    // load.
    const QVector<S::Step> settingsGridShown = {S::Settings, S::Grid, S::Open, S::View, S::ViewerShown};
    return {
        {"frmAllOrders", "ALL ORDER(S) - ", "All Orders", "all_orders.rpt", "dtgAllOrders",
         QStringLiteral("SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
                        "NoOfBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo "
                        "FROM orders ORDER BY OrderDate ASC"),
         gridFirstShown, reportError, warning},
        {"frmAuditReport", "ALL ORDER(S) - ", "Audit Report", "AuditReport.rpt", "dtgAllOrders",
         QStringLiteral("SELECT audit.users_log_serial, audit.UserName, audit.log_date, audit.log_action, "
                        "audit.log_details FROM users_logs AS audit"),
         gridFirstShown, reportError, warning},
        {"frmRptAccountTypes", "ACCOUNT TYPE(S) REPORT - ", "Account Types Report", "AccountTypes.rpt", "dtgAllOrders",
         QString(), {S::Open, S::View, S::Grid}, QStringLiteral("Error on report view"), Platform::vbInformation},
        {"frmRptAllCachedOrders", "CASHED ORDER(S)REPORT - ", "All Cached Orders", "CachedOrders.rpt", "dtgAllOrders",
         kPendingOrders, settingsGridShown, reportErrorCap, warning},
        {"frmRptAllSentOrders", "ALL ORDER(S) - ", "All Sent Orders", "SentOrders.rpt", "dtgAllOrders",
         kSentOrders, settingsGridShown, reportErrorCap, warning},
        {"frmRptClientDetails", "CLIENT DETAILS REPORT - ", "Client Details Report", "ClientDetails.rpt",
         "dtgAllClients",
         QStringLiteral("SELECT clientdetails.ClientName, clientdetails.ClientNo, clientdetails.DateRegistered, "
                        "clientdetails.AccountType, clientdetails.PreferedCurrency, clientdetails.PreferedBookSize, "
                        "currencies.Suffix, currencies.Prefix FROM clientdetails LEFT OUTER JOIN currencies "
                        "ON clientdetails.PreferedCurrency = currencies.CurrencyName "
                        "ORDER BY clientdetails.AccountType ASC"),
         {S::Settings, S::Open, S::View, S::Grid}, reportError, warning},
        {"frmRptClientOrdering", "ALL CLIENT ORDER(S) - ", "Clients Order History", "ClientOrders.rpt", "dtgAllOrders",
         kSentOrders, {S::Settings, S::Grid, S::Open, S::View}, reportErrorCap, warning},
        {"frmRptCustomReport", "CUSTOMS REPORT - ", "Custom Reports", QString(), "dtgAllOrders", QString(),
         {S::Settings, S::Dialog, S::Open, S::Grid, S::SavedData, S::View, S::Title},
         QStringLiteral("Custom report error"), warning},
        {"frmRptGroups", QString(), "Show All Groups", "Groups.rpt", "dtgAllGroups",
         QStringLiteral("SELECT GroupName, Insertgrp, Updategrp, Deletegrp, Printgrp, Admin, PlaceOrder, CreateReport, "
                        "CaptureData, ShutDown, Backup, General FROM groups ORDER BY General ASC"),
         {S::Grid, S::Open, S::View}, reportError, warning},
        {"frmRptUsers", "ALL USERS REPORT - ", "All Users Report", "Users.rpt", "dtgAllUsers",
         QStringLiteral("SELECT users.UserName, users.GroupName, users.Status, groups.Insertgrp, groups.Updategrp, "
                        "groups.Deletegrp, groups.Printgrp, groups.Admin, groups.PlaceOrder, groups.CreateReport, "
                        "groups.CaptureData, groups.ShutDown, groups.Backup, groups.General "
                        "FROM users LEFT OUTER JOIN groups ON users.GroupName = groups.GroupName "
                        "ORDER BY users.GroupName ASC"),
         {S::Grid, S::Open, S::View}, reportError, warning},
    };
}

} // namespace

namespace ReportWindows {

const QVector<ReportWindowMember> &members()
{
    // Built on the first call and never changed afterwards, so references handed out by member()
    // stay good.
    static const QVector<ReportWindowMember> all = makeMembers();
    return all;
}

// The match is exact, case included. The constructor calls this in its initialiser list, so an
// unknown name throws before a tab or grid exists.
const ReportWindowMember &member(const QString &window)
{
    for (const ReportWindowMember &m : members())
        if (m.window == window)
            return m;
    throw VbError(VbError::ItemNotFound, QStringLiteral("No report window is named ") + window + QLatin1Char('.'));
}

// The window has no parent, so the caller takes it over, and its load has already run when this
// returns. An unknown name gives null here, where member() throws. A new window needs an entry
// both here and in makeMembers().
ReportWindow *make(const QString &window)
{
    static const QHash<QString, std::function<ReportWindow *()>> makers = {
        {QStringLiteral("frmAllOrders"), [] { return new frmAllOrders; }},
        {QStringLiteral("frmAuditReport"), [] { return new frmAuditReport; }},
        {QStringLiteral("frmRptAccountTypes"), [] { return new frmRptAccountTypes; }},
        {QStringLiteral("frmRptAllCachedOrders"), [] { return new frmRptAllCachedOrders; }},
        {QStringLiteral("frmRptAllSentOrders"), [] { return new frmRptAllSentOrders; }},
        {QStringLiteral("frmRptClientDetails"), [] { return new frmRptClientDetails; }},
        {QStringLiteral("frmRptClientOrdering"), [] { return new frmRptClientOrdering; }},
        {QStringLiteral("frmRptCustomReport"), [] { return new frmRptCustomReport; }},
        {QStringLiteral("frmRptGroups"), [] { return new frmRptGroups; }},
        {QStringLiteral("frmRptUsers"), [] { return new frmRptUsers; }},
    };
    // A missing name yields an empty std::function, which must be tested first: calling it would
    // throw.
    const auto maker = makers.value(window);
    return maker ? maker() : nullptr;
}

} // namespace ReportWindows

ReportWindow::ReportWindow(const QString &window, QWidget *parent)
    : QWidget(parent), member_(ReportWindows::member(window))
{
    setObjectName(member_.window);
    setWindowTitle(member_.designCaption);

    tbTab = new QTabWidget(this);
    tbTab->setObjectName(QStringLiteral("tbTab"));
    CRViewer = new ReportViewer;
    CRViewer->setObjectName(QStringLiteral("CRViewer"));
    grid_ = new DataGrid(member_.gridName);
    // Viewer and grid can be reading the same rows, so one early end may be reported by both. Both
    // routes lead to the window's own teller, which drops the second.
    CRViewer->setReadEndTeller([this](const QString &why, bool tooLarge) { tellReadEnded(why, tooLarge); });
    connect(grid_->gridModel(), &DataGridModel::readEndedShort, this, &ReportWindow::tellReadEnded);
    tbTab->addTab(CRViewer, QStringLiteral("View As Report"));
    tbTab->addTab(grid_, QStringLiteral("View As Grid"));
    // Until the load puts the report in front, the grid is what shows.
    tbTab->setCurrentIndex(currentTab_);
    // Connected after the first setCurrentIndex, so choosing the starting tab does not run the
    // click handler. currentTab_ is updated before the handler is called, so a nested change would
    // see the right tab.
    connect(tbTab, &QTabWidget::currentChanged, this, [this](int now) {
        const int previous = currentTab_;
        currentTab_ = now;
        if (previous != now)
            tbTab_Click(previous);
    });

    // Close sits beside the tabs, so that it is there on both.
    auto *close = new QPushButton(QStringLiteral("&Close"), tbTab);
    // The WindowKeys::bind call below uses this same name; change both together.
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    tbTab->setCornerWidget(close, Qt::TopRightCorner);
    WindowKeys::bind(this, {}, {QStringLiteral("cmdClose")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 8, 5, 5);
    layout->addWidget(tbTab);
    resize(sizeHint());

    // Has to stay last: the steps use the tabs, viewer and grid, and may process events while the
    // constructor is still running.
    Form_Load();
}

ReportWindow::~ReportWindow()
{
    // The viewer lets go of the report before the engine goes.
    CRViewer->setReportSource(nullptr);
}

// Made on first use. Among the load steps, Grid asks for it when the streamed read could not be
// started.
GenConnectionClass &ReportWindow::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

void ReportWindow::tellReadEnded(const QString &why, bool tooLarge)
{
    // exchange returns the old value: false on the first call, which goes on, and true on later
    // ones, which return. The flag is set before the box opens, so an end arriving while the box
    // is up is not told again.
    if (std::exchange(toldReadEnded_, true))
        return;
    ReportViewer::tellReadEnded(why, tooLarge);
}

void ReportWindow::Form_Load()
{
    toldReadEnded_ = false;
    // With branch North and user clerk, frmAllOrders reads "ALL ORDER(S) - North-<user : clerk>".
    // frmRptGroups has no prefix and keeps "Show All Groups".
    if (!member_.captionPrefix.isEmpty())
        setWindowTitle(member_.captionPrefix + GenModule::branchName + QStringLiteral("-") + QStringLiteral("<user : ")
                       + GenModule::currentUser + QStringLiteral(">"));
    // Done before the steps, as the viewer wants these off before a report is loaded. The export
    // button keeps its default, on.
    for (auto option : {ReportViewer::GroupTree, ReportViewer::SearchBox, ReportViewer::RefreshButton,
                        ReportViewer::StatusBar})
        CRViewer->setDisplayOption(option, false);
    // A throw skips the remaining steps: if Open fails for frmAllOrders, the grid stays filled and
    // in front, as ViewerShown is not reached. The serving object is destroyed before the handler
    // runs, so the box opens after it has ended.
    try {
        // The first rows of a long table take a while: the other windows paint meanwhile.
        ReportFeed::ServingWaits serving;
        for (ReportWindowMember::Step step : member_.loadOrder)
            runStep(step);
    } catch (const VbError &e) {
        // The steps done so far stay done; the window stays open.
        if (e.number == ReportErrors::TooLarge)
            tellReadEnded(e.description, true);
        else
            Platform::MsgBox(e.description, member_.failureStyle, member_.failureTitle);
    }
}

// Relies on what earlier steps left behind; a VbError thrown here ends the load in Form_Load.
void ReportWindow::runStep(ReportWindowMember::Step step)
{
    switch (step) {
    case S::Settings:
        // Stored in GenModule, so the value is shared by the whole program and not kept per
        // window.
        GenModule::sortCode = GenModule::ReadIni(QStringLiteral("sortCode"), QString()).trimmed();
        break;
    case S::Grid:
        if (member_.gridStatement.isEmpty()) {
            if (!report_)
                throw VbError::objectNotSet();
            // The file's own query, on the engine's read-only connection.
            grid_->bind(report_->runQuery());
        } else {
            // Read on a thread of its own, so a large table does not hold the
            // window; a statement that fails runs again on the window's own
            // connection, which reports it.
            std::shared_ptr<const ReportData> rows;
            // If the check accepts the statement, the error is dropped and rows stays null, which
            // selects the fallback below. Otherwise the original error goes on to Form_Load.
            try {
                rows = streamRows(member_.gridStatement);
            } catch (const VbError &) {
                // A statement refused before it was sent is not sent elsewhere.
                if (ReportQueryCheck::check(member_.gridStatement) != ReportQueryCheck::Verdict::Accepted)
                    throw;
            }
            // The pull is outside the try, so an error while fetching the first rows is not
            // retried on the other connection. gridRows_ is set on this path alone; after the
            // fallback, View has nothing to share.
            if (rows) {
                rows->pull(kFirstGridRows, true);
                grid_->bind(rows);
                gridRows_ = rows;
            } else {
                grid_->bind(connection().GetRecordSet(member_.gridStatement));
            }
        }
        break;
    // Has to run before Open, which reads chosenFile_ when the entry names no report file.
    case S::Dialog:
        chosenFile_ = Platform::dialogs().openFileName(
            QStringLiteral("Open"), QDir(Platform::programFolder()).filePath(QStringLiteral("reports")),
            QStringLiteral("All Crystal Reports files(*.rpt)"));
        break;
    case S::Open: {
        // Kept for later opens and owned by the window, as the engine must outlive its report.
        if (!application_)
            application_ = std::make_unique<ReportApplication>();
        // all_orders.rpt becomes reports/all_orders.rpt under the program folder; a chosen file's
        // path is used as it is.
        const QString path = member_.reportFile.isEmpty()
                                 ? chosenFile_
                                 : QDir(Platform::programFolder()).filePath(QStringLiteral("reports/") + member_.reportFile);
        report_ = application_->openReport(path);
        break;
    }
    // Rows are shared before viewReport(), because that call runs the query.
    case S::View:
        // A report whose query is the grid's statement shows the rows the grid reads.
        if (report_ && gridRows_)
            report_->shareRows(member_.gridStatement, gridRows_);
        CRViewer->setReportSource(report_);
        CRViewer->viewReport();
        break;
    // Processing events lets the viewer get on with its work. Busy covers a run up to its first
    // page, so later rows may still be arriving when the next step starts.
    case S::Wait:
        while (CRViewer->isBusy())
            QCoreApplication::processEvents();
        break;
    case S::Zoom:
        // A whole page across: at a fixed zoom a landscape page is wider than the viewer.
        CRViewer->fitToWidth();
        break;
    case S::ViewerShown:
        showViewer(true);
        break;
    // Belongs before View, so that the saved rows are gone when the viewer runs the report.
    case S::SavedData:
        if (report_ && report_->hasSavedData())
            report_->discardSavedData();
        break;
    // Replaces the caption set by Form_Load; a load that fails earlier keeps that one.
    case S::Title:
        if (report_)
            setWindowTitle(report_->title());
        break;
    }
}

// The indexes follow the addTab order in the constructor: 0 is the report, 1 the grid.
void ReportWindow::showViewer(bool viewer) { tbTab->setCurrentIndex(viewer ? 0 : 1); }

// Leaving the grid (1) asks for the report (0), and leaving the report asks for the grid. That tab
// is already current by then, so no further change signal follows.
void ReportWindow::tbTab_Click(int previousTab)
{
    // The tab strip itself switches pages; the handler keeps the page that
    // shows in step with the tab that was left, as the strip always did.
    showViewer(previousTab == 1);
}

void ReportWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void ReportWindow::Form_Resize()
{
    // Measured on the whole window, frame included. Too small a window (a
    // minimised one among them) leaves the tabs where they are.
    const auto *frame = qobject_cast<const QMdiSubWindow *>(parentWidget());
    const QSize outer = frame ? frame->size() : frameGeometry().size();
    // The limits are 100 pixels high (1500 / 15) and 54 wide: 53 * 15 = 795 falls short of 800, 54
    // * 15 = 810 passes.
    const bool fits = outer.height() * TwipsPerPixel >= 1500 && outer.width() * TwipsPerPixel >= 800;
    // The layout's enabled flag remembers the last outcome, so work is done just when the size
    // crosses a limit. While disabled, the layout ignores resizes and the tabs keep their
    // geometry.
    if (fits == layout()->isEnabled())
        return;
    layout()->setEnabled(fits);
    if (fits)
        layout()->setGeometry(rect()); // the resize it missed while off
}
