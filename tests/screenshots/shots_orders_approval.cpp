// The approval windows: review with the series editor, rejected orders, re-order,
// the older editors and the order summary, alone and inside the main window.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "frame/frmMain.h"
#include "orders/frmModifySeries.h"
#include "orders/frmOrderSummary.h"
#include "orders/frmPlaceOrders.h"
#include "orders/frmRejectedOrders.h"
#include "orders/frmResendOrder.h"
#include "orders/frmReviewOrders.h"
#include "orders/frmReviewOrders2.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

namespace {

// Fills the three tables the approval windows are shown with: pending, rejected and sent orders.
// Each shot here calls it before building its window, directly or through insideMain, so no shot
// depends on another having run. It can be repeated because two inserts skip duplicate keys and
// the third is guarded by a count.
void approvalFixture(TestEnv &env)
{
    // One order has an empty AuthorisedBy and the other names a supervisor, so both states are
    // there to be shown.
    env.exec(QStringLiteral(
        "INSERT IGNORE INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
        "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
        "AlternateClientNo) VALUES "
        "('1', '10001', '', 'EB-10001-0000123456-001_200', 'Current', 'ZMW', '2026-03-05', '1', '50', 'Medium', "
        "'000151', '000200', 'Mwansa Trading Ltd', '0000123456', ''), "
        "('1', '10001', 'supervisor', 'EB-10001-0000123457-001_25', 'Savings', 'ZMW', '2026-03-05', '1', '25', "
        "'Small', '000001', '000025', 'Banda Farms', '0000123457', '')"));
    // The count covers the whole table, so a single row from elsewhere also prevents this insert.
    // The two rows differ on purpose in their flags: the first is alerted and not resent, with a
    // NULL resent_by, the second is resent by admin and not alerted.
    if (env.count(QStringLiteral("cachedorders_rejected")) == 0)
        env.exec(QStringLiteral(
            "INSERT INTO cachedorders_rejected (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
            "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
            "rejection_reason, date_rejected, rejected_by, is_alerted, alert_user, is_resent, resent_by) VALUES "
            "('1', '10001', '', 'EB-10001-0000123458-001_50', 'Current', 'ZMW', '2026-03-04', '1', '50', 'Medium', "
            "'000001', '000050', 'Phiri Motors', '0000123458', 'Insufficient Funds', '2026-03-06 10:00', 'admin', 1, "
            "'clerk', 0, NULL), "
            "('1', '10001', 'supervisor', 'EB-10001-0000123459-001_25', 'Savings', 'ZMW', '2026-03-04', '1', '25', "
            "'Small', '000001', '000025', 'Lungu Stores', '0000123459', 'Signature missing', '2026-03-06 11:00', "
            "'admin', 0, NULL, 1, 'admin')"));
    // CURDATE() dates these orders on the day of the run, unlike the fixed dates above. A row
    // already stored under the same key is skipped and keeps its earlier date. The series fit the
    // books: 3 books of 50 leaves run from 0000001 to 0000150.
    env.exec(QStringLiteral(
        "INSERT IGNORE INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
        "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) "
        "VALUES ('1', '10001', 'supervisor', 'EB-10001-0000123456-000_150', 'Current', 'ZMW', CURDATE(), '3', '50', "
        "'Medium', '0000001', '0000150', 'Mwansa Trading Ltd', '0000123456', ''), "
        "('1', '10001', 'supervisor', 'EB-10001-0000123460-001_100', 'Savings', 'USD', CURDATE(), '1', '100', "
        "'Large', '0000001', '0000100', 'Tembo Holdings', '0000123460', '')"));
}

// Alone, a window opens at the size it asks for, as it does inside the main window.
QWidget *sized(QWidget *w)
{
    // Call this last, once the window has its contents, because the size hint may depend on them.
    // It hands back the same pointer, so it can wrap the return value of a shot.
    w->resize(w->sizeHint().expandedTo(w->minimumSizeHint()));
    return w;
}

// Opens a window the way a user does, through its menu command, and returns the main window that
// surrounds it. The command must be the object name of an action under the main window, since
// findChild gives null for any other name and the result is used directly.
QWidget *insideMain(ShotContext &ctx, const char *command)
{
    approvalFixture(*ctx.env);
    frmMain *main = frmMain::load();
    main->setCaptionFromLogin();
    main->resize(1280, 800);
    main->show();
    // trigger() acts at once, before the return. A disabled action ignores it, and the picture
    // would then show the main window without the child.
    main->findChild<QAction *>(QLatin1String(command))->trigger();
    return main;
}

ShotRegistrar review(QStringLiteral("frmReviewOrders"), [](ShotContext &ctx) -> QWidget * {
    approvalFixture(*ctx.env);
    return sized(new frmReviewOrders);
});

ShotRegistrar reviewInMain(QStringLiteral("frmReviewOrders-inMain"),
                           [](ShotContext &ctx) { return insideMain(ctx, "mnuOrderControlsReview"); });

ShotRegistrar modifySeries(QStringLiteral("frmModifySeries"), [](ShotContext &ctx) -> QWidget * {
    approvalFixture(*ctx.env);
    auto *w = new frmModifySeries;
    // The id must be one that approvalFixture puts into cachedorders; this is its first pending
    // order.
    w->loadClientSeries(QStringLiteral("EB-10001-0000123456-001_200"));
    return w;
});

ShotRegistrar rejected(QStringLiteral("frmRejectedOrders"), [](ShotContext &ctx) -> QWidget * {
    approvalFixture(*ctx.env);
    return sized(new frmRejectedOrders);
});

ShotRegistrar rejectedInMain(QStringLiteral("frmRejectedOrders-inMain"),
                             [](ShotContext &ctx) { return insideMain(ctx, "mnuOrderControlsRejectedOrders"); });

ShotRegistrar resend(QStringLiteral("frmResendOrder"), [](ShotContext &ctx) -> QWidget * {
    approvalFixture(*ctx.env);
    auto *w = new frmResendOrder;
    // On a list that cannot be edited, setCurrentText selects the entry with exactly this text and
    // changes nothing if there is none. Field and operator are set before the list handler runs,
    // so that it works with both.
    w->findChild<QComboBox *>(QStringLiteral("cboField"))->setCurrentText(QStringLiteral("ClientName"));
    w->findChild<QComboBox *>(QStringLiteral("cboOperator"))->setCurrentText(QStringLiteral("LIKE"));
    w->cmdListCriteria_Click();
    return sized(w);
});

ShotRegistrar resendInMain(QStringLiteral("frmResendOrder-inMain"),
                           [](ShotContext &ctx) { return insideMain(ctx, "mnuOrderControlsResend"); });

ShotRegistrar placeOrders(QStringLiteral("frmPlaceOrders"), [](ShotContext &ctx) -> QWidget * {
    approvalFixture(*ctx.env);
    auto *w = new frmPlaceOrders;
    // Tabs count from 0, so this is the third one.
    w->findChild<QTabWidget *>(QStringLiteral("tblOrderGrid"))->setCurrentIndex(2);
    return sized(w);
});

ShotRegistrar review2(QStringLiteral("frmReviewOrders2"), [](ShotContext &ctx) -> QWidget * {
    approvalFixture(*ctx.env);
    auto *w = new frmReviewOrders2;
    // The list handler is called before sized(), so the window is measured after listing.
    w->cmdList_Click();
    return sized(w);
});

ShotRegistrar summary(QStringLiteral("frmOrderSummary"), [](ShotContext &ctx) -> QWidget * {
    approvalFixture(*ctx.env);
    auto *w = new frmOrderSummary;
    // Each choice is followed by its own handler before the next is made, as when a user works
    // down the form. The currency is picked by position, so the list must be filled by then.
    w->findChild<QComboBox *>(QStringLiteral("cboCriteria"))->setCurrentText(QStringLiteral("Limit Currencies"));
    w->cboCriteria_Click();
    w->findChild<QComboBox *>(QStringLiteral("cboCurrency"))->setCurrentIndex(0);
    w->cboCurrency_Click();
    return sized(w);
});

} // namespace
