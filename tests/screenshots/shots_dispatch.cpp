// Windows of order dispatch.
#include "../dispatch/DispatchFixture.h"
#include "ShotRegistry.h"
#include "frame/frmMain.h"
#include "dispatch/frmOrderPrinting.h"
#include "dispatch/frmSendOrderWizard.h"
#include "platform/RecordingDialogs.h"

#include <QMessageBox>

namespace {

// Fills the pending orders that the two wizard shots at step 2 list. The count lets a second shot
// reuse the rows of the first: one row in cachedorders, whoever put it there, is enough to skip
// both inserts.
void pendingOrders(TestEnv &env)
{
    if (env.count(QStringLiteral("cachedorders")) > 0)
        return;
    // This order sets only its id, client and first cheque number; its remaining fields keep the
    // defaults of PendingOrder, while the second order sets more of them itself.
    PendingOrder a;
    a.id = QStringLiteral("EB-10001-0000123456-001_200");
    a.clientNo = QStringLiteral("0000123456");
    a.clientName = QStringLiteral("Mwansa Trading Ltd");
    a.start = QStringLiteral("000151");
    insertPending(env, a);
    PendingOrder b;
    b.id = QStringLiteral("EB-10001-0000123457-001_025");
    b.clientNo = QStringLiteral("0000123457");
    b.clientName = QStringLiteral("Banda Farms");
    b.accountType = QStringLiteral("Savings");
    b.books = QStringLiteral("1");
    b.leaves = QStringLiteral("25");
    b.bookSize = QStringLiteral("Small");
    b.start = QStringLiteral("000001");
    b.end = QStringLiteral("000025");
    insertPending(env, b);
}

ShotRegistrar wizard(QStringLiteral("frmSendOrderWizard"), [](ShotContext &) { return new frmSendOrderWizard; });

ShotRegistrar wizardList(QStringLiteral("frmSendOrderWizard-step2"), [](ShotContext &ctx) {
    pendingOrders(*ctx.env);
    auto *w = new frmSendOrderWizard;
    w->cmdContinueStep1_Click();
    return w;
});

// The question before the listed orders are stored, as the user sees it.
ShotRegistrar wizardQuestion(QStringLiteral("frmSendOrderWizard-question"), [](ShotContext &ctx) -> QWidget * {
    pendingOrders(*ctx.env);
    auto *service = dynamic_cast<Platform::RecordingDialogService *>(&Platform::dialogs());
    auto *w = new frmSendOrderWizard;
    w->cmdContinueStep1_Click();
    // The cast gives null when another dialog service is active. Step 2 is then not clicked, as
    // nothing would answer its question, and the shot is the wizard itself.
    if (!service)
        return w;
    service->clear();
    // The answer has to be in place before the click, which asks the question while it runs.
    service->answers = {Platform::vbNo};
    w->cmdContinueStep2_Click();
    // A copy, so it outlives the wizard deleted next. With no box recorded, value(0) gives a
    // default one instead of failing.
    const Platform::RecordedBox asked = service->boxes.value(0);
    delete w;
    auto *box = new QMessageBox(QMessageBox::Question, asked.title, asked.text);
    box->addButton(QMessageBox::Yes);
    box->setDefaultButton(box->addButton(QMessageBox::No));
    return box;
});

ShotRegistrar printing(QStringLiteral("frmOrderPrinting"), [](ShotContext &) {
    auto *w = new frmOrderPrinting;
    const ReportQuery q = frmMain::pendingOrdersStatement();
    w->loadReport(q.sql, q.values);
    return w;
});

} // namespace
