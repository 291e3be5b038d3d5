// The windows of the reference records.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "records/frmAccountTypeProperties.h"
#include "records/frmAccountTypesListing.h"
#include "records/frmBranchRegisterDetails.h"
#include "records/frmBranchesRegister.h"
#include "records/frmClientRegisterDetails.h"
#include "records/frmClientSeries.h"
#include "records/frmClientsRegister.h"
#include "records/frmCurrencies.h"
#include "records/frmCurrenciesListing.h"
#include "records/frmcurrencyDetails.h"

static ShotRegistrar branches(QStringLiteral("frmBranchesRegister"), [](ShotContext &) { return new frmBranchesRegister; });
static ShotRegistrar branchDetails(QStringLiteral("frmBranchRegisterDetails"), [](ShotContext &) {
    auto *w = new frmBranchRegisterDetails;
    w->loadBranch(QStringLiteral("10001"));
    return w;
});
static ShotRegistrar accountTypes(QStringLiteral("frmAccountTypesListing"),
                                  [](ShotContext &) { return new frmAccountTypesListing; });
static ShotRegistrar accountType(QStringLiteral("frmAccountTypeProperties"), [](ShotContext &) {
    auto *w = new frmAccountTypeProperties;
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
    return w;
});
static ShotRegistrar client(QStringLiteral("frmClientRegisterDetails"), [](ShotContext &) {
    auto *w = new frmClientRegisterDetails;
    w->loadClient(QStringLiteral("0000123456"), QStringLiteral("10001"));
    return w;
});
static ShotRegistrar series(QStringLiteral("frmClientSeries"), [](ShotContext &ctx) {
    ctx.env->exec(QStringLiteral(
        "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
        "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
        "('1', '10001', 'admin', 'EB-10001-0000123456-001_1100', 'Current', 'ZMW', CURDATE(), '2', '50', 'Medium', "
        "'0001001', '0001100', 'Mwansa Trading Ltd', '0000123456')"));
    auto *w = new frmClientSeries;
    w->loadClient(QStringLiteral("10001"), QStringLiteral("0000123456"));
    return w;
});
