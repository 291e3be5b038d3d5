// The order entry and authorisation windows, with a client loaded and a few
// pending orders listed.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmRequestOrder.h"

#include <QComboBox>

static ShotRegistrar requestOrder(QStringLiteral("frmRequestOrder"), [](ShotContext &ctx) -> QWidget * {
    // A client without an alternate number cannot be loaded.
    ctx.env->exec(QStringLiteral("UPDATE clientdetails SET AlternateClientNo = '' WHERE AlternateClientNo IS NULL"));
    // Built after the update, which changes each client with a NULL alternate number and stays in
    // force for later shots on the same database.
    auto *w = new frmRequestOrder;
    auto *clients = w->findChild<QComboBox *>(QStringLiteral("cboClientNo"));
    // With no client listed there is nothing to load, and the form is shown blank. Otherwise the
    // first client is selected and the click handler called directly, as a user's choice would do.
    if (clients->count() > 0) {
        clients->setCurrentIndex(0);
        w->cboClientNo_Click();
    }
    return w;
});

static ShotRegistrar authorizeOrder(QStringLiteral("frmAuthorizeOrder"), [](ShotContext &ctx) -> QWidget * {
    // IGNORE skips a row whose key is already stored. The numbers agree with the leaves: one book
    // of 50 from 000151 ends at 000200, one of 25 from 000001 at 000025.
    ctx.env->exec(QStringLiteral(
        "INSERT IGNORE INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
        "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
        "('1', '10001', '', 'EB-10001-0000123456-001_200', 'Current', 'ZMW', '2026-03-05', '1', '50', 'Medium', "
        "'000151', '000200', 'Mwansa Trading Ltd', '0000123456'), "
        "('1', '10001', '', 'EB-10001-0000123457-001_25', 'Savings', 'ZMW', '2026-03-05', '1', '25', 'Small', "
        "'000001', '000025', 'Banda Farms', '0000123457')"));
    auto *w = new frmAuthorizeOrder;
    w->resize(1000, 420);
    w->cmdList_Click();
    return w;
});
