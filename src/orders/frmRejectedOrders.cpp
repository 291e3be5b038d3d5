/*
 * Lists the rejected orders of the branch in GenModule::sortCode, narrows them by typed text and
 * resends the row that is current. A load, a refresh and a resend all end in listOrders, which
 * rebuilds the rows from the database and then applies the search again, so the filter outlives a
 * reload. The search also moves the current row onto a visible one, and the resend handler takes
 * that current row as its order. Database work shares one connection, opened on first use and
 * dropped when the window closes. A failure arrives as VbError and is shown by the slot that
 * started the work.
 */
#include "orders/frmRejectedOrders.h"
#include "orders/OrderMoves.h"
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

// An empty text: GetRecordSet showed the box already.
void listingError(const QString &description)
{
    if (!description.isEmpty())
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
    // The buttons are passed by object name, so a button renamed above needs the same change in
    // these strings.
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
    // Opened at the first query, and again at the next one if the window is used after a close has
    // dropped it.
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}


void frmRejectedOrders::closeEvent(QCloseEvent *event)
{
    // A closed widget may only be hidden, so the connection is given up here instead of waiting
    // for the destructor.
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
    // Emptied before the query runs: if the query throws, the list stays empty and shows no stale
    // rows beside the error box.
    lstReviewOrders->clear();
    // The two flags become readable words in the query itself, so the search box can match them
    // like any other column. The branch goes in as a bound value.
    RecordSetPtr rs = OrderSql::query(
        connection(),
        QStringLiteral("SELECT cr.OrderTrace, cr.OrderID, cr.ClientName, cr.ClientNo, cr.StartingChequeNo, "
                       "cr.EndChequeNo, cr.NoofBooks, cr.CurrencyName, cr.rejection_reason, cr.date_rejected, "
                       "If(cr.is_alerted, Concat('Alerted To ', cr.alert_user),'No Alert') AS is_alerted, "
                       "If(cr.is_resent, Concat('Resent By ', cr.resent_by), 'Not Resent') AS is_resent, "
                       "cr.SortCode "
                       "FROM cachedorders_rejected cr WHERE cr.SortCode = ?"),
        {GenModule::sortCode});
    // The C locale keeps the month names English on every workstation: 5 March 2024 reads
    // "2024-Mar,05".
    const QLocale c = QLocale::c();
    QList<QTreeWidgetItem *> items;
    items.reserve(rs->recordCount());
    for (; !rs->eof(); rs->moveNext()) {
        // The texts must follow the order of the header labels. The fields are fetched by name, so
        // the order of the SELECT does not matter.
        auto *item = new QTreeWidgetItem(QStringList{
            rs->textOrEmpty(QStringLiteral("OrderID")), rs->textOrEmpty(QStringLiteral("OrderTrace")),
            rs->textOrEmpty(QStringLiteral("ClientName")), rs->textOrEmpty(QStringLiteral("ClientNo")),
            rs->textOrEmpty(QStringLiteral("StartingChequeNo")), rs->textOrEmpty(QStringLiteral("EndChequeNo")),
            rs->textOrEmpty(QStringLiteral("NoofBooks")),
            c.toString(rs->field(QStringLiteral("date_rejected")).toDate(), QStringLiteral("yyyy-MMM,dd")),
            rs->textOrEmpty(QStringLiteral("CurrencyName")), rs->textOrEmpty(QStringLiteral("rejection_reason")),
            rs->textOrEmpty(QStringLiteral("is_alerted")), rs->textOrEmpty(QStringLiteral("is_resent"))});
        // The branch has no column of its own, so it travels hidden on the first column; resending
        // reads it back from there together with the order's identifier.
        item->setData(0, Qt::UserRole, rs->textOrEmpty(QStringLiteral("SortCode")));
        items << item;
    }
    lstReviewOrders->addTopLevelItems(items);
    // Called by hand because new rows do not change the search text, so textChanged would not fire
    // and the fresh rows would all be shown.
    txtSearchStr_Change();
}

// The search box narrows the listed rows; the row that acts is always one shown.
void frmRejectedOrders::txtSearchStr_Change()
{
    const QString text = txtSearchStr->text().trimmed();
    QTreeWidgetItem *firstShown = nullptr;
    for (int i = 0; i < lstReviewOrders->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstReviewOrders->topLevelItem(i);
        // An empty search shows every row; otherwise the first column that contains the text
        // settles it. Typing "resent" matches both "Resent By ..." and "Not Resent", while "resent
        // by" finds only the orders already resent, unless another column holds the same words.
        bool match = text.isEmpty();
        for (int col = 0; !match && col < item->columnCount(); ++col)
            match = item->text(col).contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && !firstShown)
            firstShown = item;
    }
    // A current row that is still visible is kept. When nothing matches, firstShown is null and no
    // row is current, which the resend handler checks for.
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
        // Guards against an empty list or a search without matches; the throw lands in the catch
        // below, which shows its text.
        if (!item || item->isHidden())
            throw VbError::objectNotSet();
        const OrderMoves::Result result = OrderMoves::resendRejected(
            connection(), item->text(0), item->data(0, Qt::UserRole).toString(), GenModule::SeriesType);
        if (!result.done())
            listingError(result.message);
        // Read again after a refusal as well as a success, so the Resent column shows what the
        // database now holds. A thrown error skips this and leaves the rows as they were.
        listOrders();
    } catch (const VbError &e) {
        listingError(e.description);
    }
}
