#include "orders/frmRejectedOrders.h"
#include "orders/OrderSql.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kListingError = QStringLiteral("Listing Error");

void listingError(const QString &description)
{
    Platform::MsgBox(description, Platform::vbOKCancel + Platform::vbInformation, kListingError);
}
} // namespace

frmRejectedOrders::frmRejectedOrders(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRejectedOrders"));
    setWindowTitle(QStringLiteral("Rejected Orders"));

    txtSearchStr = new QLineEdit(this);
    txtSearchStr->setObjectName(QStringLiteral("txtSearchStr"));
    txtSearchStr->setToolTip(QStringLiteral("Shows only the listed orders that contain this text"));
    cmdReSendOrder = new QPushButton(QStringLiteral("Resend Selected"), this);
    cmdReSendOrder->setObjectName(QStringLiteral("cmdReSendOrder"));
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    lstReviewOrders = new QTreeWidget(this);
    lstReviewOrders->setObjectName(QStringLiteral("lstReviewOrders"));
    lstReviewOrders->setRootIsDecorated(false);
    lstReviewOrders->setUniformRowHeights(true);
    lstReviewOrders->setAlternatingRowColors(true);
    lstReviewOrders->setHeaderLabels({QStringLiteral("Order ID"), QStringLiteral("Trace"),
                                      QStringLiteral("Client Name"), QStringLiteral("Client Number"),
                                      QStringLiteral("Starting"), QStringLiteral("Ending"), QStringLiteral("Books"),
                                      QStringLiteral("Rejection Date"), QStringLiteral("Currency"),
                                      QStringLiteral("Reason"), QStringLiteral("Alert"), QStringLiteral("Resent")});
    lstReviewOrders->setColumnWidth(0, 220);
    lstReviewOrders->setColumnWidth(2, 160);

    auto *top = new QHBoxLayout;
    auto *searchLabel = new QLabel(QStringLiteral("Search String"), this);
    searchLabel->setBuddy(txtSearchStr);
    top->addWidget(searchLabel);
    top->addWidget(txtSearchStr, 1);
    top->addWidget(cmdReSendOrder);
    top->addWidget(cmdRefresh);
    top->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lstReviewOrders, 1);

    setTabOrder(txtSearchStr, cmdReSendOrder);
    setTabOrder(cmdReSendOrder, cmdRefresh);
    setTabOrder(cmdRefresh, cmdClose);
    setTabOrder(cmdClose, lstReviewOrders);
    WindowKeys::bind(this, {QStringLiteral("cmdReSendOrder")}, {QStringLiteral("cmdClose")});

    Form_Load();

    connect(cmdRefresh, &QPushButton::clicked, this, &frmRejectedOrders::cmdRefresh_Click);
    connect(cmdReSendOrder, &QPushButton::clicked, this, &frmRejectedOrders::cmdReSendOrder_Click);
    connect(txtSearchStr, &QLineEdit::textChanged, this, &frmRejectedOrders::txtSearchStr_Change);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

frmRejectedOrders::~frmRejectedOrders() = default;

QSize frmRejectedOrders::sizeHint() const { return {980, 420}; }

GenConnectionClass &frmRejectedOrders::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}


void frmRejectedOrders::closeEvent(QCloseEvent *event)
{
    connection_.reset();
    QWidget::closeEvent(event);
}

void frmRejectedOrders::Form_Load() { cmdRefresh_Click(); }

void frmRejectedOrders::cmdRefresh_Click()
{
    try {
        listOrders();
    } catch (const VbError &e) {
        listingError(e.description);
    }
}

void frmRejectedOrders::listOrders()
{
    lstReviewOrders->clear();
    RecordSetPtr rs = OrderSql::query(
        connection(),
        QStringLiteral("SELECT cr.OrderTrace, cr.OrderID, cr.ClientName, cr.ClientNo, cr.StartingChequeNo, "
                       "cr.EndChequeNo, cr.NoofBooks, cr.CurrencyName, cr.rejection_reason, cr.date_rejected, "
                       "If(cr.is_alerted, Concat('Alerted To ', cr.alert_user),'No Alert') AS is_alerted, "
                       "If(cr.is_resent, Concat('Resent By ', cr.resent_by), 'Not Resent') AS is_resent "
                       "FROM cachedorders_rejected cr WHERE cr.SortCode = ?"),
        {GenModule::sortCode});
    const QLocale c = QLocale::c();
    QList<QTreeWidgetItem *> items;
    items.reserve(rs->recordCount());
    for (; !rs->eof(); rs->moveNext()) {
        items << new QTreeWidgetItem(QStringList{
            rs->textOrEmpty(QStringLiteral("OrderID")), rs->textOrEmpty(QStringLiteral("OrderTrace")),
            rs->textOrEmpty(QStringLiteral("ClientName")), rs->textOrEmpty(QStringLiteral("ClientNo")),
            rs->textOrEmpty(QStringLiteral("StartingChequeNo")), rs->textOrEmpty(QStringLiteral("EndChequeNo")),
            rs->textOrEmpty(QStringLiteral("NoofBooks")),
            c.toString(rs->field(QStringLiteral("date_rejected")).toDate(), QStringLiteral("yyyy-MMM,dd")),
            rs->textOrEmpty(QStringLiteral("CurrencyName")), rs->textOrEmpty(QStringLiteral("rejection_reason")),
            rs->textOrEmpty(QStringLiteral("is_alerted")), rs->textOrEmpty(QStringLiteral("is_resent"))});
    }
    lstReviewOrders->addTopLevelItems(items);
    txtSearchStr_Change();
}

// The search box narrows the listed rows; the row that acts is always one shown.
void frmRejectedOrders::txtSearchStr_Change()
{
    const QString text = txtSearchStr->text().trimmed();
    QTreeWidgetItem *firstShown = nullptr;
    for (int i = 0; i < lstReviewOrders->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstReviewOrders->topLevelItem(i);
        bool match = text.isEmpty();
        for (int col = 0; !match && col < item->columnCount(); ++col)
            match = item->text(col).contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && !firstShown)
            firstShown = item;
    }
    QTreeWidgetItem *current = lstReviewOrders->currentItem();
    if (!current || current->isHidden())
        lstReviewOrders->setCurrentItem(firstShown);
}

void frmRejectedOrders::cmdReSendOrder_Click()
{
    try {
        if (Platform::MsgBox(QStringLiteral("Are you sure you want to resend this rejected order? "),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Reject Confirmation"))
            != Platform::vbYes)
            return;
        const QTreeWidgetItem *item = lstReviewOrders->currentItem();
        if (!item || item->isHidden())
            throw VbError::objectNotSet();
        resend(item->text(0));
        listOrders();
    } catch (const VbError &e) {
        listingError(e.description);
    }
}

// The copy back and the marking stand or fall together, so a row marked as
// resent always has its pending order.
void frmRejectedOrders::resend(const QString &orderId)
{
    GenConnectionClass &c = connection();
    if (!c.beginTrans())
        throw VbError(c.lastNativeCode().toInt(), OrderSql::lastMessage(c));
    int copied = 0;
    try {
        // An order rejected more than once comes back as it was last rejected.
        copied = OrderSql::write(
            c,
            QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                           "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                           "ClientName, ClientNo, AlternateClientNo) "
                           "SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
                           "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                           "AlternateClientNo FROM cachedorders_rejected WHERE OrderID = ? "
                           "ORDER BY date_rejected DESC LIMIT 1"),
            {orderId});
        if (afterResendCopy)
            afterResendCopy(c);
        if (copied > 0) {
            OrderSql::write(c,
                            QStringLiteral("UPDATE cachedorders_rejected SET is_resent = 1, date_resent = now(), "
                                           "resent_by = ? WHERE OrderID = ?"),
                            {GenModule::currentUser, orderId});
            if (!c.commitTrans())
                throw VbError(c.lastNativeCode().toInt(), OrderSql::lastMessage(c));
        } else {
            c.rollbackTrans();
        }
    } catch (const VbError &e) {
        const bool pendingAlready = c.lastWasDuplicateKey();
        c.rollbackTrans();
        if (pendingAlready)
            throw VbError(e.number, QStringLiteral("The order ") + orderId
                                        + QStringLiteral(" is already pending, so it was not resent."));
        throw;
    }
    if (copied > 0)
        GenModule::WriteLog(QLatin1String(AuditAction::RejectedOrder), orderId);
}
