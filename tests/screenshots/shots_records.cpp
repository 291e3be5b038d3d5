// The windows of the reference records.
#include "ShotRegistry.h"
#include "TestEnv.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include "records/frmAccountTypeProperties.h"
#include "records/frmAccountTypesListing.h"
#include "records/frmBranchRegisterDetails.h"
#include "records/frmBranchesRegister.h"
#include "records/frmChangeAccountNumbers2.h"
#include "records/frmClientRegisterDetails.h"
#include "records/frmClientSeries.h"
#include "records/frmClientsRegister.h"
#include "records/frmCurrencies.h"
#include "records/frmCurrenciesListing.h"
#include "records/frmFixClientsLastChequeNo.h"
#include "records/frmcurrencyDetails.h"

static ShotRegistrar branches(QStringLiteral("frmBranchesRegister"), [](ShotContext &) { return new frmBranchesRegister; });
static ShotRegistrar branchDetails(QStringLiteral("frmBranchRegisterDetails"), [](ShotContext &) {
    auto *w = new frmBranchRegisterDetails;
    // The branch is asked for by its sort code, the same 10001 that the orders and clients of
    // these shots use.
    w->loadBranch(QStringLiteral("10001"));
    return w;
});
static ShotRegistrar accountTypes(QStringLiteral("frmAccountTypesListing"),
                                  [](ShotContext &) { return new frmAccountTypesListing; });
static ShotRegistrar accountType(QStringLiteral("frmAccountTypeProperties"), [](ShotContext &) {
    auto *w = new frmAccountTypeProperties;
    // The leading space belongs to the key that is passed; without it a different value would be
    // asked for.
    w->loadAccountType(QStringLiteral(" 1"));
    return w;
});
static ShotRegistrar currencies(QStringLiteral("frmCurrenciesListing"), [](ShotContext &) { return new frmCurrenciesListing; });
static ShotRegistrar currency(QStringLiteral("frmcurrencyDetails"), [](ShotContext &) {
    auto *w = new frmcurrencyDetails;
    w->loadCurrencyDetails(QStringLiteral("USD"));
    return w;
});
static ShotRegistrar olderCurrencies(QStringLiteral("frmCurrencies"), [](ShotContext &) { return new frmCurrencies; });
static ShotRegistrar clients(QStringLiteral("frmClientsRegister"), [](ShotContext &) {
    auto *w = new frmClientsRegister;
    w->cmdListClients_Click();
    // Waits for the list to have its rows before the window is handed over; without it the picture
    // could be taken too early.
    w->list()->waitForRows();
    return w;
});
static ShotRegistrar client(QStringLiteral("frmClientRegisterDetails"), [](ShotContext &) {
    auto *w = new frmClientRegisterDetails;
    // The client number comes first here and the sort code second, the reverse of
    // frmClientSeries::loadClient below. Both are strings, so the compiler does not notice a swap.
    w->loadClient(QStringLiteral("0000123456"), QStringLiteral("10001"));
    return w;
});
static ShotRegistrar series(QStringLiteral("frmClientSeries"), [](ShotContext &ctx) {
    // Goes in before the window loads the client, so that the series has a sent order to show. Two
    // books of 50 leaves make 100 cheques, 0001001 to 0001100. The insert has neither IGNORE nor a
    // count, so it is meant to run once per database.
    ctx.env->exec(QStringLiteral(
        "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
        "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
        "('1', '10001', 'admin', 'EB-10001-0000123456-001_1100', 'Current', 'ZMW', CURDATE(), '2', '50', 'Medium', "
        "'0001001', '0001100', 'Mwansa Trading Ltd', '0000123456')"));
    auto *w = new frmClientSeries;
    w->loadClient(QStringLiteral("10001"), QStringLiteral("0000123456"));
    return w;
});

// The renumbering wizards put the fixture's numbers back after their run, so the
// windows photographed after them see the fixture as it was.
static ShotRegistrar renumbering(QStringLiteral("frmChangeAccountNumbers2"),
                                 [](ShotContext &) { return new frmChangeAccountNumbers2; });
// Runs the wizard's first step on a small file and returns it with the outcome showing. The file
// has two lines: one moves Banda Farms from 0000123457 to 0000223457, the other is for an account
// named Unknown.
static ShotRegistrar renumbered(QStringLiteral("frmChangeAccountNumbers2-step2"), [](ShotContext &ctx) {
    // The folder and its file are removed when the lambda returns, so the wizard has to be done
    // reading by the end of cmdNext_Click.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("renumber.txt"));
    QFile file(path);
    // The cast gives this return the same type as the one at the end, which a lambda without a
    // declared return type requires.
    if (!file.open(QIODevice::WriteOnly))
        return static_cast<frmChangeAccountNumbers2 *>(nullptr);
    file.write("|1|CA|Banda Farms|0000123457|0000223457|\r\n|2|SB|Unknown|0000999999|0000999998|\r\n");
    // Closing writes out what is still buffered; before that the wizard could find the file empty.
    file.close();
    auto *w = new frmChangeAccountNumbers2;
    w->findChild<QLineEdit *>(QStringLiteral("txtInputFileName"))->setText(path);
    w->cmdNext_Click();
    // Puts the old number back after the click and clears OldClientNo, so later shots find client
    // 0000123457 again. If no client has the new number, it changes nothing.
    ctx.env->exec(QStringLiteral("UPDATE clientdetails SET ClientNo = '0000123457', OldClientNo = NULL "
                                 "WHERE SortCode = '10001' AND ClientNo = '0000223457'"));
    return w;
});
static ShotRegistrar transfers(QStringLiteral("frmFixClientsLastChequeNo"),
                              [](ShotContext &) { return new frmFixClientsLastChequeNo; });
static ShotRegistrar exempting(QStringLiteral("frmFixClientsLastChequeNo-step2"), [](ShotContext &) {
    auto *w = new frmFixClientsLastChequeNo;
    auto *branch = w->findChild<QComboBox *>(QStringLiteral("cboBranch"));
    // The entries are matched by how they begin, so text after the sort code does not matter. If
    // none matches, findText gives -1 and the box is left with no selection.
    branch->setCurrentIndex(branch->findText(QStringLiteral("10001"), Qt::MatchStartsWith));
    w->cboBranch_Click();
    // Chosen only after the branch handler has run, and by position, so it takes whatever account
    // is first in the list at that time.
    w->findChild<QComboBox *>(QStringLiteral("cboExempt"))->setCurrentIndex(0);
    w->cboExempt_Click();
    w->cmdButtonStep1Next_Click();
    return w;
});
static ShotRegistrar transferred(QStringLiteral("frmFixClientsLastChequeNo-step3"), [](ShotContext &ctx) {
    // Step 3 is reached without walking through step 1: the transfers are written straight into
    // the table and the second step's button is pressed. The first pair is a client of the
    // fixture, the one restored below.
    ctx.env->exec(QStringLiteral(
        "INSERT INTO accountstransfers (SortCode, OldAccountNo, NewAccountNo, DateOfTransfer, TransferOfficial) VALUES "
        "('10001', '0000123457', '0000223457', CURDATE(), 'admin'), "
        "('10001', '0000999999', '0000999998', CURDATE(), 'admin')"));
    auto *w = new frmFixClientsLastChequeNo;
    w->cmdButtonStep2Next_Click();
    ctx.env->exec(QStringLiteral("UPDATE clientdetails SET ClientNo = '0000123457', OldClientNo = NULL "
                                 "WHERE SortCode = '10001' AND ClientNo = '0000223457'"));
    // Empties the whole table, not just the two rows added above, so no other shot may count on
    // transfers of its own surviving this one.
    ctx.env->exec(QStringLiteral("DELETE FROM accountstransfers"));
    return w;
});
