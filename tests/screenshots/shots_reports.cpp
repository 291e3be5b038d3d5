// The report windows, each showing a report of the fixture database: the shared
// viewer; the Reports menu's windows, the cheque check and the client history,
// each alone, and the menu's windows inside the main window as their commands
// open them.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"
#include "reports/ReportWindow.h"
#include "reports/frmReportsViewer.h"
#include "reports/frmSpecificClientOrderHistory.h"
#include "reports/frmVerifyCheckDetails.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace {

// The program folder of the fixture holds no reports until a window needs them.
void provideReport(const TestEnv &env, const QString &name)
{
    // Copies one report by its name without the extension: "Account Types" becomes reports/Account
    // Types.rpt under the program folder. mkpath accepts a folder that exists already. QFile::copy
    // never overwrites, so on a repeated call the first copy stays; its result is not looked at
    // here.
    const QString folder = env.programDir() + QStringLiteral("/reports");
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(PELQUIN_SOURCE_DIR "/reports/") + name + QStringLiteral(".rpt"),
                folder + QLatin1Char('/') + name + QStringLiteral(".rpt"));
}

static ShotRegistrar viewer(QStringLiteral("frmReportsViewer"), [](ShotContext &ctx) -> QWidget * {
    provideReport(*ctx.env, QStringLiteral("Account Types"));
    // The report is copied first, so that the file is in place when load_Reports is called. The
    // window comes from shared() and is not made for this shot, so the size set below stays with
    // it.
    auto *w = frmReportsViewer::shared();
    // Only a VbError is caught; any other exception would leave the shot.
    try {
        w->load_Reports(QStringLiteral("Account Types"),
                        QStringLiteral("SELECT accounttypes1.`AccountType`, accounttypes1.`Description`, "
                                       "accounttypes1.`AccountTypeSerial`, accounttypes1.`AccountTypeAlias`, "
                                       "accounttypes1.`AccountTypeIdentifier`, accounttypes1.`IsEnabled`, "
                                       "accounttypes1.`DateCreated` FROM accounttypes accounttypes1 "
                                       "ORDER BY accounttypes1.IsEnabled ASC"),
                        {});
    } catch (const VbError &) {
        // The shot then shows the empty viewer, which is worth seeing too.
    }
    w->resize(1000, 720);
    return w;
});

} // namespace


namespace {

// A few sent and pending orders and audit lines, so that grids and reports show rows.
void provideOrders(TestEnv &env)
{
    // The flag lives as long as the process and is not tied to env, so the rows go in once, with
    // the first shot that asks. It is needed because the inserts below are plain ones and would
    // add their rows again for each report shot.
    static bool done = false;
    if (done)
        return;
    // Set before the inserts, so they are not tried a second time even if one fails.
    done = true;
    // The sent order of 2 books of 50 leaves covers 100 cheques, 000151 to 000250. The history
    // line below gives the same last leaf, 250, and the pending order carries on from 000251 to
    // 000350, so the three tables tell one consistent story for client 0000123456.
    env.exec(QStringLiteral(
        "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
        "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
        "('1', '10001', 'admin', 'EB-10001-0000123456-001_200', 'Current', 'ZMW', '2026-03-02', '2', '50', 'Medium', "
        "'000151', '000250', 'Mwansa Trading Ltd', '0000123456'), "
        "('1', '10001', 'admin', 'EB-10001-0000123457-001_25', 'Savings', 'ZMW', '2026-03-02', '1', '25', 'Small', "
        "'000001', '000025', 'Banda Farms', '0000123457')"));
    env.exec(QStringLiteral(
        "INSERT INTO orderhistory (clientNo, orderID, dateOrdered, SortCode, DatePrinted, LastLeafNo) VALUES "
        "('0000123456', 'EB-10001-0000123456-001_200', '2026-03-02', '10001', '2026-03-03', '250')"));
    env.exec(QStringLiteral(
        "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
        "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
        "('', '10001', '', 'EB-10001-0000123456-002_300', 'Current', 'ZMW', '2026-04-01', '2', '50', 'Medium', "
        "'000251', '000350', 'Mwansa Trading Ltd', '0000123456')"));
    // The second audit line names the pending order inserted just above; keep the two ids alike
    // when changing either.
    env.exec(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES "
                            "('admin', 'User Login', ''), ('admin', 'Added Order', 'EB-10001-0000123456-002_300')"));
}

// The custom report's dialog "chooses" a report of the fixture's reports folder.
void chooseCustomReport(TestEnv &env)
{
    // Assigning replaces the list, so exactly one answer is waiting however many shots have called
    // this before. With another dialog service the cast gives null and nothing is prepared.
    if (auto *service = dynamic_cast<Platform::RecordingDialogService *>(&Platform::dialogs()))
        service->fileAnswers = {env.programDir() + QStringLiteral("/reports/ClientDetails.rpt")};
}

// Each row pairs a window name, which also names the shot, with the object name of the menu action
// that opens it. Adding a row is enough to get both of its pictures; the 11 rows give 10 windows
// alone and 11 inside the main window.
const char *const kMenuCommands[][2] = {
    {"frmAllOrders", "mnuReportsOrdersAll"},
    {"frmAuditReport", "mnuAuditReport"},
    {"frmRptAccountTypes", "mnuReportsAccountTypes"},
    {"frmRptAllCachedOrders", "mnuReportsOrdersAllCached"},
    {"frmRptAllSentOrders", "mnuReportsOrdersAllSent"},
    {"frmRptClientDetails", "mnuReportsClientsDetails"},
    {"frmRptClientOrdering", "mnuReportsOrdersClientHistory"},
    {"frmRptCustomReport", "mnuReportsCustom"},
    {"frmRptGroups", "mnuReportsUsersControlsGroups"},
    {"frmRptUsers", "mnuReportsUsersControlsUsers"},
    {"frmVerifyCheckDetails", "mnuVerifyCheckDetails"},
};

// Registers the shots of the table from its constructor, which runs when the object declared after
// the closing brace is initialised, before main(). A loop needs such a place, since a
// ShotRegistrar covers one shot only.
struct ReportWindowShots {
    ReportWindowShots()
    {
        for (const auto &entry : kMenuCommands) {
            const QString window = QLatin1String(entry[0]);
            const QString command = QLatin1String(entry[1]);
            // This window is left out here because it has a registrar of its own below, which also
            // enters a number to check. A second entry would use the same name twice.
            if (window != QLatin1String("frmVerifyCheckDetails")) {
                // The name is captured by value because the lambda runs long after this loop and
                // its local strings are gone. The order rows and the file answer are prepared for
                // every window alike, before it is made.
                shotRegistry().push_back({window, [window](ShotContext &ctx) -> QWidget * {
                                              provideOrders(*ctx.env);
                                              chooseCustomReport(*ctx.env);
                                              return ReportWindows::make(window);
                                          }});
            }
            // The suffix keeps the two pictures of a row apart: frmAllOrders and
            // frmAllOrders-in-main.
            shotRegistry().push_back({window + QStringLiteral("-in-main"), [command](ShotContext &ctx) -> QWidget * {
                                          provideOrders(*ctx.env);
                                          chooseCustomReport(*ctx.env);
                                          frmMain *main = frmMain::load();
                                          main->setCaptionFromLogin();
                                          main->resize(1200, 860);
                                          main->show();
                                          // The window opens through its own command, so this
                                          // picture also depends on the action's name in the table
                                          // matching the main window's.
                                          main->findChild<QAction *>(command)->trigger();
                                          return main;
                                      }});
        }
    }
} reportWindowShots;

static ShotRegistrar verify(QStringLiteral("frmVerifyCheckDetails"), [](ShotContext &) -> QWidget * {
    auto *w = new frmVerifyCheckDetails;
    // Sort code 10001, account 0000123456, cheque 000151.
    w->findChild<QLineEdit *>(QStringLiteral("txtBarcodeNumber"))->setText(QStringLiteral("165514030201100000001"));
    // This shot adds no orders itself, so the check runs against whatever the database holds by
    // then.
    w->cmdVerify_Click();
    return w;
});

static ShotRegistrar clientHistory(QStringLiteral("frmSpecificClientOrderHistory"), [](ShotContext &ctx) -> QWidget * {
    provideOrders(*ctx.env);
    auto *w = new frmSpecificClientOrderHistory;
    // This client has the one orderhistory line that provideOrders adds. Client and sort column
    // are both set before Display is pressed, since the handler takes no arguments and can only go
    // by the form.
    w->findChild<QComboBox *>(QStringLiteral("cboClientNumber"))->setCurrentText(QStringLiteral("0000123456"));
    w->findChild<QComboBox *>(QStringLiteral("cboSortBy"))->setCurrentText(QStringLiteral("dateOrdered"));
    w->cmdDisplay_Click();
    return w;
});

} // namespace
