// The main window: each command's privilege test, the toolbar, the opening from
// the settings, the exit question, the two timers and the pending-order statement.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "frame/MdiArrange.h"
#include "frame/Twips.h"
#include "frame/frmMain.h"
#include "dispatch/WatchedFolder.h"
#include "platform/RecordingDialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

// Drives the main window through its real actions and slots and compares what came of it: windows
// opened, message boxes shown, rows logged, hook calls recorded. Qt Test runs init() and cleanup()
// around every data row, so each row starts with a reset program state, emptied tables and a new
// recording dialog service. A test sets privileges or settings first and loads frmMain afterwards.
// Where a command asks a question, the reply is queued in boxes->answers before the trigger. The
// tasks and importer hooks installed in initTestCase() replace the real work with lists that the
// timer tests read back.
class tst_mainwindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by this fixture through a raw pointer: created in init() and deleted in cleanup(), so
    // it is valid only while a test row runs. Its recorded boxes therefore count from zero in each
    // row, which the tests that expect exactly one box rely on.
    Platform::RecordingDialogService *boxes = nullptr;
    // One entry per call of the tasks window hook, in call order, holding the show argument.
    // Loading the main window already adds a false, so a test interested in later calls has to
    // clear the list after the load.
    QList<bool> tasksCalls;
    // Filled by the importer hook, which runs on the import thread. There is no lock, so read it
    // only after WatchedFolder::importing() has returned false.
    QStringList importedFiles;

    // Puts every privilege flag into one of three states, because the commands tell them apart:
    // "yes" grants, "no " with its trailing space refuses, and an empty text is a flag that was
    // not filled in. A column named in both lists counts as yes, since that list is looked up
    // first. Flags named in neither become "no ", so a row has to list everything its command
    // needs.
    static void setLoginState(const QStringList &yes, const QStringList &rights, const QStringList &blank = {})
    {
        for (const auto &f : GenModule::privilegeFlags()) {
            const QString column = QLatin1String(f.column);
            *f.flag = yes.contains(column) ? QStringLiteral("yes")
                                           : (blank.contains(column) ? QString() : QStringLiteral("no "));
        }
        // These four rights are plain booleans beside the text flags. They are assigned on every
        // call, so a right left out of the list is switched off and not carried over from an
        // earlier call.
        GenModule::CanReviewOrders = rights.contains(QStringLiteral("review"));
        GenModule::CanAuthorize = rights.contains(QStringLiteral("authorize"));
        GenModule::CanSendOrders = rights.contains(QStringLiteral("send"));
        GenModule::CanModifySeries = rights.contains(QStringLiteral("modify"));
    }

    // Picks the refusals out of all recorded boxes by the start of their title, so that a question
    // such as the print confirmation is not counted as a refusal.
    QStringList deniedTitles() const
    {
        QStringList out;
        for (const QString &t : boxes->titles())
            if (t.startsWith(QLatin1String("Access denied on ")))
                out << t;
        return out;
    }

    // What the command did: the window it opened, its refusal, or "" for nothing.
    QString outcome(const QSignalSpy &opened) const
    {
        // Refusals come first and opened windows after them, whatever order they happened in. Two
        // opened windows give "frmOrderPrinting|frmSendOrderWizard", and a command that did
        // nothing gives an empty text. A command that both refused and opened a window would show
        // both parts and fail the comparison.
        QStringList out = deniedTitles();
        for (const auto &args : opened)
            out << args.at(0).toString();
        return out.join(QLatin1Char('|'));
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("mainwindow"));
        REQUIRE_ENV(*env);
        // Both hooks capture this, so cleanupTestCase() has to replace them with empty ones before
        // the fixture goes away.
        GenModule::setTasksWindowHook([this](bool show) { tasksCalls << show; });
        WatchedFolder::setImporter([this](const QString &path, const QString &separator) {
            // The separator is glued to the bare file name so that one comparison covers both
            // arguments: "a-orders.txt|" means that file was handed over with "|" as its
            // separator.
            importedFiles << QFileInfo(path).fileName() + separator;
        });
    }
    void init()
    {
        TestEnv::resetProgramState();
        // The exit test counts rows in users_logs and the statement test inserts its own branches
        // and orders, so leftovers from an earlier row would change their results.
        env->truncate({QStringLiteral("users_logs"), QStringLiteral("cachedorders"), QStringLiteral("branches")});
        tasksCalls.clear();
        importedFiles.clear();
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        // Windows are disposed of while the dialog service still exists, and the service is
        // deleted afterwards. QCOMPARE and QVERIFY leave a test function early on failure, but
        // cleanup() still runs, which is why the disposal is here and not at the end of each test.
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase()
    {
        GenModule::setTasksWindowHook({});
        WatchedFolder::setImporter({});
        env.reset();
    }

    void commandGates_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("yes");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("blank");
        QTest::addColumn<QString>("outcome");
        const QStringList none;
        // The outcome comes before blank in the parameters so that blank can be left out, while
        // the columns have blank before the outcome. The stream below follows the column order;
        // changing one without the other would put values under the wrong column.
        auto row = [](const char *name, const char *item, const QStringList &yes, const QStringList &rights,
                      const QString &outcome, const QStringList &blank = {}) {
            QTest::newRow(name) << QString::fromUtf8(item) << yes << rights << blank << outcome;
        };
        const QString GA = QStringLiteral("Access denied on general access");
        auto denied = [](const char *name) { return QStringLiteral("Access denied on ") + QLatin1String(name); };

        row("start branch", "mnuFileStartBranch", {"General"}, none, "frmOpenBranches");
        row("start branch refused", "mnuFileStartBranch", {"Admin"}, none, GA);
        row("branches register", "mnuRecordsBranchesRegister", {"BranchRegister"}, none, "frmBranchesRegister");
        row("branches register no", "mnuRecordsBranchesRegister", {"General"}, none, GA);
        // The same command under three flag states: "yes" opens the register, "no " gives the
        // general refusal, and a blank flag gives a refusal with a title of its own. The clients
        // register and the configuration window have the same trio of rows.
        row("branches register blank", "mnuRecordsBranchesRegister", {"General"}, none,
            denied("capture data or insertion denied"), {"BranchRegister"});
        row("clients register", "mnuRecordsClientsRegister", {"ClientRegister"}, none, "frmClientsRegister");
        row("clients register no", "mnuRecordsClientsRegister", {"General"}, none, GA);
        row("clients register blank", "mnuRecordsClientsRegister", {"General"}, none,
            denied("capture data or insertion denied"), {"ClientRegister"});
        row("account types", "mnuRecordsAccountTypes", {"General", "Admin", "CaptureData"}, none,
            "frmAccountTypesListing");
        // The title shows which test refused. With General and Admin but no CaptureData the
        // refusal names the capture privilege; with CaptureData but no Admin it is the general
        // one.
        row("account types without capture", "mnuRecordsAccountTypes", {"General", "Admin"}, none,
            denied("capture data"));
        row("account types without admin", "mnuRecordsAccountTypes", {"General", "CaptureData"}, none, GA);
        row("currencies by audit", "mnuRecordsCurrencies", {"Admin", "General", "SystemAudit"}, none,
            "frmCurrenciesListing");
        // There are two ways in. Admin with General needs SystemAudit as well, while PlaceOrder
        // with General needs a group right such as Updategrp. Failing the first way is refused
        // with a box, but PlaceOrder with General and no group right ends without a window or a
        // message, hence the empty outcome further down.
        row("currencies admin alone is not enough", "mnuRecordsCurrencies", {"Admin", "General"}, none,
            denied("Currency"));
        row("currencies without general", "mnuRecordsCurrencies", {"PlaceOrder"}, none, denied("Currency"));
        row("currencies by ordering", "mnuRecordsCurrencies", {"PlaceOrder", "General", "Updategrp"}, none,
            "frmCurrenciesListing");
        row("currencies ordering without rights", "mnuRecordsCurrencies", {"PlaceOrder", "General"}, none, "");
        row("verify cheque", "mnuVerifyCheckDetails", {"General", "SystemAudit"}, none, "frmVerifyCheckDetails");
        row("verify cheque refused", "mnuVerifyCheckDetails", {"General"}, none, GA);
        row("place order by admin alone", "mnuOrderControlsPlaceOrder", {"Admin"}, none, "frmRequestOrder");
        // Any one group right is enough beside PlaceOrder and General; this row uses Deletegrp and
        // the row for receiving without series uses Insertgrp. Admin alone also gets in, without
        // General.
        row("place order with delete only", "mnuOrderControlsPlaceOrder", {"PlaceOrder", "General", "Deletegrp"},
            none, "frmRequestOrder");
        row("place order without rights does nothing", "mnuOrderControlsPlaceOrder", {"PlaceOrder", "General"}, none,
            "");
        // Two nearly equal titles tell two refusals apart: "Place Orders" when the PlaceOrder flag
        // is missing, "Placeorders" when General is missing. Tidying one to match the other would
        // hide which test refused.
        row("place order without PlaceOrder", "mnuOrderControlsPlaceOrder", {"General", "Insertgrp"}, none,
            denied("Place Orders"));
        row("place order without general", "mnuOrderControlsPlaceOrder", {"PlaceOrder", "Insertgrp"}, none,
            denied("Placeorders"));
        row("receive text orders", "mnuOrderControlsReceiveTextOrders", {"Admin"}, none, "frmReceiveTextOrders");
        row("receive without series", "mnuOrderControlsReceiveTextOrdersWithoutSeries",
            {"PlaceOrder", "General", "Insertgrp"}, none, "frmReceiveTextOrdersWithoutSeries");
        row("review", "mnuOrderControlsReview", none, {"review"}, "frmReviewOrders");
        // The review, authorize and send rights do not stand in for one another. This row has
        // Admin, General and the authorize right, and is still refused because review is missing.
        row("review refused", "mnuOrderControlsReview", {"Admin", "General"}, {"authorize"}, GA);
        row("authorize", "mnuOrderControlsAuthorize", none, {"authorize"}, "frmAuthorizeOrder");
        row("authorize refused", "mnuOrderControlsAuthorize", {"Admin"}, {"review", "send"}, GA);
        row("print current order", "mnufax", {"General", "PlaceOrder"}, none, "frmOrderPrinting");
        row("print without PlaceOrder", "mnufax", {"General"}, none, denied("Ordering privilege"));
        row("print without general", "mnufax", {"PlaceOrder"}, none, GA);
        // Only the refusal is in this table. With the send right the command asks a question first
        // and needs a queued answer, so that path is tested by sendOrderAsksToPrintFirst().
        row("send refused", "mnuOrderControlsSendOrder", {"Admin", "General"}, {"authorize"}, GA);
        row("rejected orders", "mnuOrderControlsRejectedOrders", {"General"}, {"review"}, "frmRejectedOrders");
        row("rejected orders without review", "mnuOrderControlsRejectedOrders", {"General"}, none,
            denied("Ordering privilege"));
        row("rejected orders without general", "mnuOrderControlsRejectedOrders", none, {"review"}, GA);
        row("re-edit sent", "mnuOrderControlsResend", {"General", "Admin", "PlaceOrder"}, none, "frmResendOrder");
        row("re-edit sent without PlaceOrder", "mnuOrderControlsResend", {"General", "Admin"}, none,
            denied("Ordering privilege"));
        row("receive sent", "mnuOrderControlsReceive", {"General", "PlaceOrder"}, none, "frmReceiveOrders");
        row("receive sent refused", "mnuOrderControlsReceive", {"General"}, none, denied("Ordering privilege"));
        row("all orders", "mnuReportsOrdersAll", {"General", "CreateReport"}, none, "frmAllOrders");
        row("all orders refused", "mnuReportsOrdersAll", {"General"}, none, denied("view reports"));
        row("all orders without general", "mnuReportsOrdersAll", {"CreateReport"}, none, GA);
        row("all cached", "mnuReportsOrdersAllCached", {"General", "CreateReport"}, none, "frmRptAllCachedOrders");
        row("all cached refused", "mnuReportsOrdersAllCached", {"General"}, none, denied("generate reports"));
        row("all sent", "mnuReportsOrdersAllSent", {"General", "CreateReport"}, none, "frmRptAllSentOrders");
        row("all sent refused", "mnuReportsOrdersAllSent", {"General"}, none, denied("generate reports"));
        row("client history", "mnuReportsOrdersClientHistory", {"General", "CreateReport"}, none,
            "frmRptClientOrdering");
        row("client history refused", "mnuReportsOrdersClientHistory", {"General"}, none, denied("create report"));
        row("client orders", "mnuReportsOrdersClientOrders", {"General", "CreateReport"}, none,
            "frmRptClientOrdering");
        row("client orders refused", "mnuReportsOrdersClientOrders", {"General"}, none, denied("create report"));
        row("account types report", "mnuReportsAccountTypes", {"General", "SystemAudit", "CreateReport"}, none,
            "frmRptAccountTypes");
        row("account types report without audit", "mnuReportsAccountTypes", {"General", "CreateReport"}, none, GA);
        row("account types report refused", "mnuReportsAccountTypes", {"General", "SystemAudit"}, none,
            denied("view reports"));
        row("client details", "mnuReportsClientsDetails", {"General", "CreateReport"}, none, "frmRptClientDetails");
        // Here SystemAudit takes access away: General and CreateReport open the window, adding
        // SystemAudit refuses it, and adding Admin on top opens it again.
        row("client details refused to auditors", "mnuReportsClientsDetails",
            {"General", "SystemAudit", "CreateReport"}, none, GA);
        row("client details for an administrator auditor", "mnuReportsClientsDetails",
            {"General", "SystemAudit", "Admin", "CreateReport"}, none, "frmRptClientDetails");
        row("client details without reports", "mnuReportsClientsDetails", {"General"}, none, denied("view reports"));
        row("users list by audit", "mnuReportsUsersControlsUsers", {"SystemAudit"}, none, "frmRptUsers");
        row("users list by admin", "mnuReportsUsersControlsUsers", {"General", "Admin"}, none, "frmRptUsers");
        row("users list refused", "mnuReportsUsersControlsUsers", {"General"}, none, denied("Administration"));
        row("groups list", "mnuReportsUsersControlsGroups", {"SystemAudit"}, none, "frmRptGroups");
        row("groups list refused", "mnuReportsUsersControlsGroups", {"Admin"}, none, denied("Administration"));
        row("custom reports", "mnuReportsCustom", {"General", "CreateReport"}, none, "frmRptCustomReport");
        row("custom reports refused", "mnuReportsCustom", {"General"}, none, denied("view reports"));
        row("audit report", "mnuAuditReport", {"General", "SystemAudit"}, none, "frmAuditReport");
        row("audit report refused", "mnuAuditReport", {"General"}, none, denied("capture data or insertion denied"));
        row("audit report without general", "mnuAuditReport", {"SystemAudit"}, none, GA);
        row("configure window", "mnuConfigurationsConfigWindow", {"ConfigWindow"}, none, "frmConfigureWindow");
        row("configure window no", "mnuConfigurationsConfigWindow", {"Admin"}, none, GA);
        row("configure window blank", "mnuConfigurationsConfigWindow", none, none,
            denied("Configure Database connection"), {"ConfigWindow"});
        row("groups", "mnuUsergroups", {"General", "Insertgrp"}, none, "frmGroups");
        row("groups refused", "mnuUsergroups", {"General"}, none, denied("Group Control"));
        row("users", "mnuUsers", {"General", "Insertuser"}, none, "frmUsers");
        row("users refused", "mnuUsers", {"Insertuser"}, none, denied("User Control"));
        row("change password needs nothing", "mnuConfigurationsChangePass", none, none, "frmChangePassword");
        row("about needs nothing", "mnuHelpAbout", none, none, "frmAbout");
        // Expects neither a window nor a refusal, even for an administrator, so a handler that
        // began to do either would fail this row.
        row("change account numbers does nothing", "mnuRecordsChangeAccountNumbers", {"Admin"}, none, "");
    }
    void commandGates()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, yes);
        QFETCH(QStringList, rights);
        QFETCH(QStringList, blank);
        QFETCH(QString, outcome);
        // The flags are set before the window is loaded, and the spy is attached after the load
        // and before the trigger, so only windows opened by the command itself are counted.
        setLoginState(yes, rights, blank);
        frmMain *main = frmMain::load();
        QSignalSpy opened(main, &frmMain::windowOpened);
        auto *action = main->findChild<QAction *>(item);
        QVERIFY2(action, qPrintable(item));
        action->trigger();
        // The fetched outcome variable hides the member function of the same name, so the call has
        // to go through this.
        QCOMPARE(this->outcome(opened), outcome);
        // A refused row must also carry the common style and wording. Rows that open a window or
        // do nothing have no refusal box to examine and skip this.
        if (!deniedTitles().isEmpty()) {
            QCOMPARE(boxes->lastStyle(), 48);
            QCOMPARE(boxes->lastText(), QStringLiteral("You do not have privileges to access this application "
                                                       "control. For further details, please consult your "
                                                       "administrator"));
        }
    }

    void sendOrderAsksToPrintFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("outcome");
        // Answering yes adds the printing window and does not replace the wizard: both open,
        // printing first. Answering no goes straight to the wizard.
        QTest::newRow("print first") << int(Platform::vbYes) << "frmOrderPrinting|frmSendOrderWizard";
        QTest::newRow("send only") << int(Platform::vbNo) << "frmSendOrderWizard";
    }
    void sendOrderAsksToPrintFirst()
    {
        QFETCH(int, answer);
        QFETCH(QString, outcome);
        // Only the send right is given and every text flag is "no ", so reaching the question
        // shows that this command does not depend on General or Admin.
        setLoginState({}, {QStringLiteral("send")});
        QVERIFY(env->installReports());
        frmMain *main = frmMain::load();
        QSignalSpy opened(main, &frmMain::windowOpened);
        boxes->answers = {answer};
        main->findChild<QAction *>(QStringLiteral("mnuOrderControlsSendOrder"))->trigger();
        // Exactly one box means the question was asked once and nothing was refused, also in the
        // row that goes on to open the printing window.
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Print Order Method Confirmation"));
        QCOMPARE(boxes->lastStyle(), 36);
        QCOMPARE(boxes->lastText(), QStringLiteral("Before you send this Order, it is important for you to print a copy "
                                                   "for future refrence.\nDo you want to Print the current order?\n"
                                                   "Click 'Yes' to print 'No' to continue"));
        QCOMPARE(this->outcome(opened), outcome);
    }

    void toolbarRunsItsCommand_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("ClientReg") << "ClientReg" << "Open the clients register(records)" << "frmClientsRegister";
        QTest::newRow("PlaceOrder") << "PlaceOrder" << "Place an order. This takes you to the order pool"
                                    << "frmRequestOrder";
        QTest::newRow("AuthorizeOrders") << "AuthorizeOrders" << "Authorize orders. " << "frmAuthorizeOrder";
        QTest::newRow("SendOrder") << "SendOrder" << "Send Order to DUREVEVA VOR" << "frmSendOrderWizard";
        QTest::newRow("AccountTypes") << "AccountTypes" << "Open Account Types" << "frmAccountTypesListing";
        QTest::newRow("Receiveorder") << "Receiveorder" << "Receive Sent Orders" << "frmReceiveOrders";
        // The key does not say what this button does: its tooltip and its window are both about
        // starting a branch. The test pins the pairing of key, tooltip and command as it stands.
        QTest::newRow("ClientOrderHist") << "ClientOrderHist" << "Start a Branch" << "frmOpenBranches";
        QTest::newRow("GroupSettings") << "GroupSettings" << "Open group Settings" << "frmGroups";
    }
    void toolbarRunsItsCommand()
    {
        QFETCH(QString, key);
        QFETCH(QString, toolTip);
        QFETCH(QString, outcome);
        // Grants every text flag, so a failing row points at the wiring of the button and not at a
        // missing privilege.
        QStringList all;
        for (const auto &f : GenModule::privilegeFlags())
            all << QLatin1String(f.column);
        setLoginState(all, {QStringLiteral("review"), QStringLiteral("authorize"), QStringLiteral("send")});
        frmMain *main = frmMain::load();
        QSignalSpy opened(main, &frmMain::windowOpened);
        // Needed by the SendOrder row, whose command asks about printing first. With no as the
        // reply only the wizard opens, which is the single window that row expects.
        boxes->answers = {Platform::vbNo};
        QAction *button = main->findChild<QAction *>(key);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), toolTip);
        button->trigger();
        QCOMPARE(this->outcome(opened), outcome);

        opened.clear();
        // A key that belongs to no button must fall through without opening anything. The spy is
        // cleared first because the real button has just filled it.
        main->tblMain_ButtonClick(QStringLiteral("NoSuchKey"));
        QCOMPARE(opened.size(), 0);
    }

    void startBranchOpensInsideMainWindow()
    {
        setLoginState({QStringLiteral("General")}, {});
        frmMain *main = frmMain::load();
        // Called twice on purpose: the second call has to reuse the window that is already open,
        // so the area still holds one subwindow and not two.
        main->mnuFileStartBranch_Click();
        main->mnuFileStartBranch_Click();
        QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(main->mdiArea()->subWindowList().first()->widget()->objectName(), QStringLiteral("frmOpenBranches"));
    }

    // The report windows and the cheque check open once, inside the main window,
    // at a size their contents can be used at.
    void reportWindowsOpenInside_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("all orders") << "mnuReportsOrdersAll" << "frmAllOrders";
        QTest::newRow("all cached") << "mnuReportsOrdersAllCached" << "frmRptAllCachedOrders";
        QTest::newRow("all sent") << "mnuReportsOrdersAllSent" << "frmRptAllSentOrders";
        // History and orders are separate menu commands that lead to the same window class, so
        // both rows expect the same name.
        QTest::newRow("client history") << "mnuReportsOrdersClientHistory" << "frmRptClientOrdering";
        QTest::newRow("client orders") << "mnuReportsOrdersClientOrders" << "frmRptClientOrdering";
        QTest::newRow("account types") << "mnuReportsAccountTypes" << "frmRptAccountTypes";
        QTest::newRow("client details") << "mnuReportsClientsDetails" << "frmRptClientDetails";
        QTest::newRow("users") << "mnuReportsUsersControlsUsers" << "frmRptUsers";
        QTest::newRow("groups") << "mnuReportsUsersControlsGroups" << "frmRptGroups";
        QTest::newRow("custom") << "mnuReportsCustom" << "frmRptCustomReport";
        QTest::newRow("audit") << "mnuAuditReport" << "frmAuditReport";
        QTest::newRow("verify cheque") << "mnuVerifyCheckDetails" << "frmVerifyCheckDetails";
    }
    void reportWindowsOpenInside()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QStringList all;
        for (const auto &f : GenModule::privilegeFlags())
            all << QLatin1String(f.column);
        // Client details are refused to auditors.
        if (window == QLatin1String("frmRptClientDetails"))
            all.removeAll(QStringLiteral("SystemAudit"));
        setLoginState(all, {});
        QVERIFY(env->installReports());
        frmMain *main = frmMain::load();
        // The window gets a generous size and is shown before the command runs, so the child's
        // size is measured inside a laid-out area and is not squeezed by a small main window.
        main->resize(1200, 900);
        main->show();
        QAction *action = main->findChild<QAction *>(item);
        QVERIFY(action);
        action->trigger();
        // The second trigger checks that an open window is reused; a second copy would make the
        // subwindow count 2.
        action->trigger();
        QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
        QMdiSubWindow *frame = main->mdiArea()->subWindowList().first();
        QCOMPARE(frame->widget()->objectName(), window);
        // Guards against a child that opens collapsed or too small to use. On failure the message
        // gives the actual size, for example "120x30".
        QVERIFY2(frame->widget()->width() >= 400 && frame->widget()->height() >= 240,
                 qPrintable(QStringLiteral("%1x%2").arg(frame->widget()->width()).arg(frame->widget()->height())));
        QVERIFY(deniedTitles().isEmpty());
    }

    void twipsToPixels_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("an inch at 96 dpi") << 1440.0 << 96.0 << 96;
        QTest::newRow("one pixel") << 15.0 << 96.0 << 1;
        // The conversion is twips * dpi / 1440, as an inch has 1440 twips. Here 1000 * 96 / 1440 =
        // 66.67, so 67 shows that the result is rounded; cutting off the fraction would give 66.
        QTest::newRow("rounded") << 1000.0 << 96.0 << 67;
        QTest::newRow("an inch at 120 dpi") << 1440.0 << 120.0 << 120;
        QTest::newRow("nothing") << 0.0 << 96.0 << 0;
    }
    void twipsToPixels()
    {
        QFETCH(double, twips);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        QCOMPARE(Twips::toPixelsAt(twips, dpi), pixels);
    }

    void openingFollowsSettings_data()
    {
        QTest::addColumn<QStringList>("settings"); // left, top, width, height; empty = absent
        QTest::addColumn<QRect>("twips");
        // The QRect only carries four numbers in twips: left, top, width and height. With no
        // settings, 6500 twips at 96 dpi become 433 pixels, before the least usable size is
        // applied.
        QTest::newRow("defaults") << QStringList{} << QRect(1000, 1000, 6500, 6500);
        QTest::newRow("set") << QStringList{"1500", "3000", "12000", "9000"} << QRect(1500, 3000, 12000, 9000);
        // Text is read up to the first character that is not part of a number: "abc" gives 0 and
        // "30x" gives 30. Bad text therefore does not bring back the default of 1000.
        QTest::newRow("text is no number") << QStringList{"abc", "30x", "12000", "9000"} << QRect(0, 30, 12000, 9000);
    }
    void openingFollowsSettings()
    {
        QFETCH(QStringList, settings);
        QFETCH(QRect, twips);
        const char *keys[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
        // All four keys are removed first, so a row with an empty list really meets absent keys
        // and not values written by an earlier row. The settings list is matched to the keys by
        // position.
        for (const char *k : keys)
            QVERIFY(LoginFixture::removeSetting(QLatin1String(k)));
        for (int i = 0; i < settings.size(); ++i)
            env->setSetting(QLatin1String(keys[i]), settings.at(i));
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));

        frmMain *main = frmMain::load();
        const double dpi = main->screen()->logicalDotsPerInch();
        auto px = [dpi](int t) { return Twips::toPixelsAt(t, dpi); };
        // Where and how large the settings say, as far as the screen allows, and no
        // smaller than the window's least usable size (tst_windowfit holds the rest).
        const QRect free = main->screen()->availableGeometry();
        const QSize frame(40, 60); // room for the window manager's frame, at most
        // Each dimension is raised separately to the least usable size. In the "set" row at 96
        // dpi, 1500, 3000, 12000 and 9000 twips come to 100, 200, 800 and 600 pixels, and a width
        // or height below the minimum would be replaced by it.
        const QRect asked(QPoint(px(twips.x()), px(twips.y())),
                          QSize(px(twips.width()), px(twips.height())).expandedTo(frmMain::leastUsableSize()));
        const QString got = QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                .arg(main->x())
                                .arg(main->y())
                                .arg(main->width())
                                .arg(main->height())
                                .arg(free.width())
                                .arg(free.height());
        QVERIFY2(free.contains(main->geometry()), qPrintable(got));
        QVERIFY2(main->width() <= asked.width() && main->height() <= asked.height(), qPrintable(got));
        // The window may shrink only as far as the screen forces it to. With 1024 pixels free and
        // 800 asked, the bound is min(800, 984) = 800, so together with the check above the width
        // must be exactly 800. With 800 free and 800 asked, anything from 760 to 800 passes.
        QVERIFY2(main->width() >= qMin(asked.width(), free.width() - frame.width())
                     && main->height() >= qMin(asked.height(), free.height() - frame.height()),
                 qPrintable(got));
        // The exact position and size are demanded only when the request plus the frame allowance
        // fits on the free screen area. Otherwise the result depends on the screen and only the
        // bounds above hold.
        if (free.contains(asked.adjusted(0, 0, frame.width(), frame.height())))
            QCOMPARE(main->geometry(), asked);
        QCOMPARE(GenModule::ShowHelp, QStringLiteral("No"));
        QCOMPARE(main->findChild<QLabel *>(QStringLiteral("StatusBar1Panel1"))->text(),
                 QStringLiteral("Version: ") + GenModule::versionText());
        QCOMPARE(tasksCalls, QList<bool>{false}); // the alert window loaded hidden
        auto *receive = main->findChild<QTimer *>(QStringLiteral("tmrReceiveTextOrders"));
        auto *tasks = main->findChild<QTimer *>(QStringLiteral("tmrTasks"));
        // Loading the window starts both timers. The other tests call the timer slots directly, so
        // they do not wait the 10 or 60 seconds.
        QVERIFY(receive->isActive() && tasks->isActive());
        QCOMPARE(receive->interval(), 10000);
        QCOMPARE(tasks->interval(), 60000);
        // Loading also registers the window's MDI area with ChildWindows. arrangements() depends
        // on this when it shows its children through ChildWindows::show().
        QCOMPARE(ChildWindows::mdiArea(), main->mdiArea());
    }

    void exitQuestion_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<int>("answer");
        // Both ways out must ask the same question and have the same effect, so each answer is
        // tried through the menu and through the close box.
        QTest::newRow("menu, no") << true << int(Platform::vbNo);
        QTest::newRow("menu, yes") << true << int(Platform::vbYes);
        QTest::newRow("close box, no") << false << int(Platform::vbNo);
        QTest::newRow("close box, yes") << false << int(Platform::vbYes);
    }
    void exitQuestion()
    {
        QFETCH(bool, byMenu);
        QFETCH(int, answer);
        TestEnv::signIn(QStringLiteral("mwansa"));
        frmMain *main = frmMain::load();
        main->show();
        boxes->answers = {answer};
        if (byMenu)
            main->findChild<QAction *>(QStringLiteral("mnuFileExit"))->trigger();
        else
            main->close();
        // The count also guards the menu path against asking twice, once in the command and again
        // when the window closes.
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Exit confrmation"));
        QCOMPARE(boxes->lastStyle(), 292);
        QCOMPARE(boxes->lastText(), QStringLiteral("Are you sure you want to exit Pelquin application?"));
        const bool leaves = answer == Platform::vbYes;
        QCOMPARE(main->isVisible(), !leaves);
        // The dialog service counts the request to end the program, so the test process survives a
        // yes and can go on to look at the log.
        QCOMPARE(boxes->endProgramCalls, leaves ? 1 : 0);
        QCOMPARE(env->count(QStringLiteral("users_logs"),
                            QStringLiteral("log_action = 'Loging Out' AND UserName = 'mwansa' AND log_details = ''")),
                 leaves ? 1 : 0);
        // The count above looks for the one exact log row; this one counts all rows. Together they
        // show that a yes writes that row and no other, and that a no writes nothing.
        QCOMPARE(env->count(QStringLiteral("users_logs")), leaves ? 1 : 0);
    }

    void alertTimer_data()
    {
        QTest::addColumn<QString>("alert"); // a null text leaves the key absent
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << QString() << false;
        QTest::newRow("No") << "No" << false;
        // The comparison is case-sensitive: only the exact text "No" turns the alert off, so "no"
        // still shows it. An absent key shows nothing, just like "No".
        QTest::newRow("lower-case no") << "no" << true;
        QTest::newRow("Yes") << "Yes" << true;
    }
    void alertTimer()
    {
        QFETCH(QString, alert);
        QFETCH(bool, shown);
        QVERIFY(LoginFixture::removeSetting(QStringLiteral("Alert")));
        if (!alert.isNull())
            env->setSetting(QStringLiteral("Alert"), alert);
        frmMain *main = frmMain::load();
        // Drops the false recorded while the window loaded, so that only the two ticks below are
        // counted.
        tasksCalls.clear();
        main->tmrTasks_Timer();
        main->tmrTasks_Timer();
        // The hook is called on every tick and not just the first, so two ticks give two entries;
        // with the alert off it is not called at all, not even with false.
        const QList<bool> expected = shown ? QList<bool>{true, true} : QList<bool>{};
        QCOMPARE(tasksCalls, expected);
    }

    void watchedFolderTimer_data()
    {
        QTest::addColumn<QString>("automate");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QStringList>("imported");
        // The files are created with b before a, yet a is expected first, so the import order has
        // to come from sorting by name and not from the order of creation.
        const QStringList both = {"a-orders.txt|", "b-orders.txt|"};
        QTest::newRow("absent") << QString() << true << QStringList{};
        QTest::newRow("0") << "0" << true << QStringList{};
        QTest::newRow("1") << "1" << true << both;
        QTest::newRow("-1") << "-1" << true << both;
        QTest::newRow("True") << "True" << true << both;
        QTest::newRow("False") << "False" << true << QStringList{};
        QTest::newRow("text") << "sometimes" << true << QStringList{};
        // Automation is on but the folder is missing: the ticks have to pass quietly with nothing
        // imported.
        QTest::newRow("no folder") << "1" << false << QStringList{};
    }
    void watchedFolderTimer()
    {
        QFETCH(QString, automate);
        QFETCH(bool, makeFolder);
        QFETCH(QStringList, imported);
        const QString folder = env->programDir() + QStringLiteral("/fileorders");
        // Removes the folder an earlier row may have left behind; otherwise the "no folder" row
        // would find one.
        QDir(folder).removeRecursively();
        if (makeFolder) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/archive")));
            for (const char *name : {"b-orders.txt", "a-orders.txt"}) {
                QFile f(folder + QLatin1Char('/') + QLatin1String(name));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        QVERIFY(LoginFixture::removeSetting(QStringLiteral("Automate Orders Receiving Without Series")));
        // A null text means the key stays absent, which is different from writing an empty value.
        // The alert and pending-order tests use the same convention.
        if (!automate.isNull())
            env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), automate);
        frmMain *main = frmMain::load();
        // Clears the watcher's state before the first tick, so the files count as newly seen there
        // and are not compared with what an earlier row left.
        WatchedFolder::reset();
        // A file is taken once it is unchanged since the previous tick.
        main->tmrReceiveTextOrders_Timer();
        QVERIFY(!WatchedFolder::importing());
        QCOMPARE(importedFiles, QStringList{});
        // The files are imported on a thread of their own, one after the other.
        main->tmrReceiveTextOrders_Timer();
        // Waits up to a minute for the import thread while keeping the event loop running. In rows
        // that import nothing, importing() is false at once and the list is compared while still
        // empty.
        QTRY_VERIFY_WITH_TIMEOUT(!WatchedFolder::importing(), 60000);
        QCOMPARE(importedFiles, imported);
    }

    void pendingOrdersStatement_data()
    {
        QTest::addColumn<QString>("thisBranchOnly");
        QTest::addColumn<QString>("sortCode");
        QTest::addColumn<QStringList>("orders");
        QTest::newRow("working branch") << "1" << "10001" << QStringList{"A2", "A1", "A3"};
        // The order is by sort code first: C1 of branch 1000 leads and B1 of 10002 ends the list
        // although its order date is the earliest. Within 10001, A2 is a day earlier than the
        // others. A1 and A3 share a date, and A1 (Current) precedes A3 (Savings) although its
        // cheque number is higher.
        QTest::newRow("every branch") << "0" << "10001" << QStringList{"C1", "A2", "A1", "A3", "B1"};
        QTest::newRow("absent means this branch") << QString() << "10002" << QStringList{"B1"};
        // The code has to match as a whole. A match on the beginning would make 1000 take in the
        // orders of 10001 and 10002 too, and a match anywhere inside would let 0001 in the next
        // row find A1 to A3.
        QTest::newRow("a branch whose code starts longer codes") << "1" << "1000" << QStringList{"C1"};
        QTest::newRow("part of a sort code is no branch") << "1" << "0001" << QStringList{};
        QTest::newRow("no sort code set takes every branch") << "1" << "" << QStringList{"C1", "A2", "A1", "A3", "B1"};
        QTest::newRow("quote and backslash in the sort code") << "1" << "O'Brien\\" << QStringList{};
    }
    void pendingOrdersStatement()
    {
        QFETCH(QString, thisBranchOnly);
        QFETCH(QString, sortCode);
        QFETCH(QStringList, orders);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Kitwe Main'), ('1000', 'Ndola')")));
        // X1 belongs to sort code 99999, which has no row in branches. No expected list contains
        // it, not even those for every branch, so an order needs a known branch to be listed.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderID, SortCode, OrderDate, AccountType, StartingChequeNo) VALUES "
            "('A1', '10001', '2026-03-02', 'Current', '000151'), ('A2', '10001', '2026-03-01', 'Savings', '000001'), "
            "('A3', '10001', '2026-03-02', 'Savings', '000001'), ('B1', '10002', '2026-01-01', 'Current', '000001'), "
            "('C1', '1000', '2026-02-01', 'Current', '000001'), "
            "('X1', '99999', '2026-01-01', 'Current', '000001')")));
        QVERIFY(LoginFixture::removeSetting(QStringLiteral("Send For This Branch Only")));
        if (!thisBranchOnly.isNull())
            env->setSetting(QStringLiteral("Send For This Branch Only"), thisBranchOnly);
        env->setSetting(QStringLiteral("sortCode"), sortCode);

        // The statement is built without loading the main window; it takes the settings just
        // written, which is why they have to be set before this call.
        const ReportQuery q = frmMain::pendingOrdersStatement();
        // The setting is bound, not written into the statement.
        QVERIFY2(sortCode.isEmpty() || !q.sql.contains(sortCode), qPrintable(q.sql));
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(q.sql, q.values);
        // Without a recordset the loop below would dereference null, so the row stops here with
        // the database error. The sort code with a quote and a backslash has to get through this
        // too and simply find no orders.
        QVERIFY2(rs, qPrintable(c.lastError().text()));
        QStringList got;
        for (; !rs->eof(); rs->moveNext())
            got << rs->text(QStringLiteral("OrderID"));
        QCOMPARE(got, orders);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void arrangements()
    {
        frmMain *main = frmMain::load();
        main->resize(900, 700);
        main->show();
        QMdiArea *area = main->mdiArea();
        QList<QMdiSubWindow *> subs;
        for (int i = 0; i < 4; ++i) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("child%1").arg(i));
            ChildWindows::show(w);
            // The children are plain widgets; once shown in the MDI area, the parent of each is
            // its QMdiSubWindow. The geometry checks need that frame and not the widget inside it.
            subs << qobject_cast<QMdiSubWindow *>(w->parentWidget());
        }
        // One child is minimised beforehand so that tiling has something to leave out: the three
        // others must share the whole area and this one must stay minimised.
        subs[3]->showMinimized();
        // Taken once and used for every arrangement below, so the main window must not change size
        // from here on.
        const QRect r = area->viewport()->rect();

        main->mnuConfigurationsTileCascVertical_Click();
        // Walks the columns from left to right in opening order. Each one must start where the
        // previous one ended, so a gap, an overlap or a swapped pair fails at the first wrong
        // window.
        int x = 0;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(subs[i]->geometry().x(), x);
            QCOMPARE(subs[i]->geometry().top(), r.top());
            QCOMPARE(subs[i]->geometry().height(), r.height());
            x += subs[i]->width();
        }
        // The widths must add up to the full area even when it does not divide by three. With 898
        // pixels, three columns of 299 make 897, so one column has to take the remaining pixel.
        QCOMPARE(x, r.width());
        QVERIFY(subs[3]->isMinimized());

        main->mnuConfigurationsTileCascTileHorizontal_Click();
        int y = 0;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(subs[i]->geometry().y(), y);
            QCOMPARE(subs[i]->width(), r.width());
            y += subs[i]->height();
        }
        QCOMPARE(y, r.height());

        // Minimised after subs[3], yet expected to its left below. The icons are therefore placed
        // by the order in which the windows were opened and not by when they were minimised.
        subs[1]->showMinimized();
        main->mnuConfigurationsTileCascArrange_Click();
        // Minimised windows line up along the bottom, in the order they were opened.
        QCOMPARE(subs[1]->geometry().bottom(), r.bottom());
        QCOMPARE(subs[3]->geometry().bottom(), r.bottom());
        QCOMPARE(subs[1]->x(), 0);
        QCOMPARE(subs[3]->x(), subs[1]->width());

        main->mnuConfigurationsTileCascCascade_Click();
        // Only the downward step of the cascade is checked, between the two windows that are not
        // minimised; the size of the step is left open.
        QVERIFY(subs[2]->y() > subs[0]->y());
    }
};

// Supplies main() with a QApplication, which the widgets need. The Q_OBJECT class is defined in
// this source file and not in a header, so its moc code has to be included after it.
QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
