// The deliveries window, by itself and inside the main window. No command opens
// it, so inside the main window it is put where any child window goes.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "core/ChildWindows.h"
#include "dispatch/frmRecievedBooks.h"
#include "frame/frmMain.h"

#include <QComboBox>

namespace {

// Puts in two sent orders and one history line. Both shots below call this, so it has to bear
// repeating: IGNORE turns a duplicate key into a skipped row.
void sentOrders(TestEnv &env)
{
    env.exec(QStringLiteral(
        "INSERT IGNORE INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
        "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) "
        "VALUES ('1', '10001', 'supervisor', 'EB-10001-0000123456-000_150', 'Current', 'ZMW', '2026-03-02', '3', "
        "'50', 'Medium', '0000001', '0000150', 'Mwansa Trading Ltd', '0000123456', ''), "
        "('1', '10001', 'supervisor', 'EB-10001-0000123460-001_100', 'Savings', 'USD', '2026-03-02', '1', '100', "
        "'Large', '0000001', '0000100', 'Tembo Holdings', '0000123460', '')"));
    // This insert has no IGNORE, so the count is what keeps a second call from adding the history
    // line again.
    if (env.count(QStringLiteral("orderhistory"), QStringLiteral("orderID = 'EB-10001-0000123456-000_150'")) == 0)
        env.exec(QStringLiteral("INSERT INTO orderhistory (clientNo, orderID, dateOrdered, accountType, SortCode) "
                                "VALUES ('0000123456', 'EB-10001-0000123456-000_150', '2026-03-02', 'Current', '10001')"));
}

// The orders go in before the window is built, so whatever it reads on opening already includes
// them. setEditText writes the text without selecting a list entry, so the order ID need not be in
// the list.
frmRecievedBooks *withOrderChosen(ShotContext &ctx)
{
    sentOrders(*ctx.env);
    auto *w = new frmRecievedBooks;
    w->findChild<QComboBox *>(QStringLiteral("cboTrace"))->setEditText(QStringLiteral("1"));
    w->findChild<QComboBox *>(QStringLiteral("cboOrderId"))->setEditText(QStringLiteral("EB-10001-0000123456-000_150"));
    return w;
}

ShotRegistrar alone(QStringLiteral("frmRecievedBooks"), [](ShotContext &ctx) -> QWidget * {
    QWidget *w = withOrderChosen(ctx);
    // expandedTo takes the larger width and the larger height separately: a hint of 400x300 and a
    // minimum of 450x200 give 450x300.
    w->resize(w->sizeHint().expandedTo(w->minimumSizeHint()));
    return w;
});

ShotRegistrar inMain(QStringLiteral("frmRecievedBooks-in-main"), [](ShotContext &ctx) -> QWidget * {
    frmMain *main = frmMain::load();
    main->setCaptionFromLogin();
    main->resize(1240, 720);
    main->show();
    ChildWindows::show(withOrderChosen(ctx));
    return main;
});

} // namespace
