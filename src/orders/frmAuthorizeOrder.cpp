#include "orders/frmAuthorizeOrder.h"
#include "core/Accessibility.h"
#include "core/WindowKeys.h"
#include "orders/OrderList.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "reports/frmReportsViewer.h"
#include "orders/OrderMoves.h"
#include "orders/OrderNumbering.h"
#include "orders/OrderSql.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kAll = QStringLiteral("All");

// The conditions the list and its printout share, with the branch and the
// search text bound.
QString filterSql(const QString &table, const QString &branch, const QString &search, QVariantList &values)
{
    auto value = [&values](const QString &v) {
        values << v;
        return QStringLiteral("?");
    };
    const QString unauthorised = QStringLiteral("(%1AuthorisedBy = '' OR %1AuthorisedBy IS NULL)").arg(table);
    QString sql = QStringLiteral(" WHERE ") + unauthorised;
    if (branch != kAll)
        sql += QStringLiteral(" AND %1SortCode = %2").arg(table, value(branch.trimmed()));
    QStringList contains;
    const QString pattern = OrderSql::likeContains(search);
    for (const char *column : {"OrderTrace", "OrderID", "ClientName", "AccountType", "CurrencyName"})
        contains << table + QLatin1String(column) + QStringLiteral(" LIKE ") + value(pattern);
    sql += QStringLiteral(" AND (") + contains.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return sql;
}

QString validSortColumn(const QString &sortBy)
{
    return frmAuthorizeOrder::sortColumns().contains(sortBy) ? sortBy : QStringLiteral("OrderID");
}

} // namespace

const QStringList &frmAuthorizeOrder::sortColumns()
{
    static const QStringList columns = {
        QStringLiteral("AccountType"),  QStringLiteral("ClientName"), QStringLiteral("ClientNo"),
        QStringLiteral("CurrencyName"), QStringLiteral("EndChequeNo"), QStringLiteral("NoOfBooks"),
        QStringLiteral("NoOfLeaves"),   QStringLiteral("OrderID"),     QStringLiteral("OrderTrace"),
        QStringLiteral("SortCode"),     QStringLiteral("StartingChequeNo")};
    return columns;
}

ReportQuery frmAuthorizeOrder::printStatement(const QString &branch, const QString &search, const QString &sortBy)
{
    // The report's connection is on the configured database, so no schema is named.
    ReportQuery q;
    q.sql = QStringLiteral("SELECT cachedorders1.Sortcode, cachedorders1.AuthorisedBy, cachedorders1.OrderID, "
                           "cachedorders1.AccountType, cachedorders1.CurrencyName, cachedorders1.OrderDate, "
                           "cachedorders1.BookSize, cachedorders1.StartingChequeNo, cachedorders1.EndChequeNo, "
                           "cachedorders1.ClientName, cachedorders1.ClientNo, branches1.BranchName "
                           "FROM cachedorders cachedorders1 INNER JOIN branches branches1 "
                           "ON cachedorders1.Sortcode = branches1.SortCode")
            + filterSql(QStringLiteral("cachedorders1."), branch, search, q.values)
            + QStringLiteral(" ORDER BY cachedorders1.") + validSortColumn(sortBy) + QStringLiteral(" ASC");
    return q;
}

frmAuthorizeOrder::frmAuthorizeOrder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAuthorizeOrder"));
    WindowKeys::bind(this, {QStringLiteral("cmdList")}, {QStringLiteral("cmdClose")});
    setWindowTitle(QStringLiteral("Authorize Order"));
    // The list needs this much room for its columns and the filter above it.
    setMinimumSize(736, 242);

    fraListFilter = new QGroupBox(QStringLiteral("List Filter"), this);
    fraListFilter->setObjectName(QStringLiteral("fraListFilter"));
    cboBranch = new QComboBox(fraListFilter);
    cboBranch->setObjectName(QStringLiteral("cboBranch"));
    cboBranch->setEditable(true);
    cboBranch->setInsertPolicy(QComboBox::NoInsert);
    cboBranch->setMinimumWidth(200);
    txtSearchStr = new QLineEdit(fraListFilter);
    txtSearchStr->setObjectName(QStringLiteral("txtSearchStr"));
    chkFilterAsYouType = new QCheckBox(QStringLiteral("Filter As You Type"), fraListFilter);
    chkFilterAsYouType->setObjectName(QStringLiteral("chkFilterAsYouType"));
    cboSortBy = new QComboBox(fraListFilter);
    cboSortBy->setObjectName(QStringLiteral("cboSortBy"));
    cboSortBy->addItems(sortColumns());
    cmdList = new QPushButton(QStringLiteral("&List"), fraListFilter);
    cmdList->setObjectName(QStringLiteral("cmdList"));

    chkSelectAll = new QCheckBox(QStringLiteral("Select All"), this);
    chkSelectAll->setObjectName(QStringLiteral("chkSelectAll"));
    cmdAuthorizeSelected = new QPushButton(QStringLiteral("&Authorize Selected"), this);
    cmdAuthorizeSelected->setObjectName(QStringLiteral("cmdAuthorizeSelected"));
    cmdDeleteSelected = new QPushButton(QStringLiteral("&Delete Selected"), this);
    cmdDeleteSelected->setObjectName(QStringLiteral("cmdDeleteSelected"));
    cmdPrintList = new QPushButton(QStringLiteral("&Print List"), this);
    cmdPrintList->setObjectName(QStringLiteral("cmdPrintList"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    lstAuthorizeOrders = OrderList::make(this, OrderListModel::Kind::Authorise);
    Accessibility::makeTicksOperable(lstAuthorizeOrders);
    orders_ = OrderList::model(lstAuthorizeOrders);
    typingTimer_ = new QTimer(this);
    typingTimer_->setSingleShot(true);
    typingTimer_->setInterval(300);
    connect(typingTimer_, &QTimer::timeout, this, &frmAuthorizeOrder::typingPaused);
    lstAuthorizeOrders->setAlternatingRowColors(true);
    lstAuthorizeOrders->setColumnWidth(0, 230);
    lstAuthorizeOrders->setColumnWidth(4, 180);

    auto *filter = new QHBoxLayout(fraListFilter);
    filter->addWidget(new QLabel(QStringLiteral("Branch")));
    filter->addWidget(cboBranch);
    filter->addWidget(new QLabel(QStringLiteral("Search String")));
    filter->addWidget(txtSearchStr, 1);
    filter->addWidget(chkFilterAsYouType);
    filter->addWidget(new QLabel(QStringLiteral("Sort By")));
    filter->addWidget(cboSortBy);
    filter->addWidget(cmdList);

    auto *actions = new QHBoxLayout;
    actions->addWidget(chkSelectAll);
    actions->addStretch();
    actions->addWidget(cmdAuthorizeSelected);
    actions->addWidget(cmdDeleteSelected);
    actions->addWidget(cmdPrintList);
    actions->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraListFilter);
    layout->addLayout(actions);
    layout->addWidget(lstAuthorizeOrders, 1);

    txtSearchStr->installEventFilter(this);

    Form_Load();

    connect(cboBranch, &QComboBox::editTextChanged, this, &frmAuthorizeOrder::cboBranch_Change);
    connect(txtSearchStr, &QLineEdit::textChanged, this, &frmAuthorizeOrder::txtSearchStr_Change);
    connect(chkFilterAsYouType, &QCheckBox::clicked, this, &frmAuthorizeOrder::chkFilterAsYouType_Click);
    connect(cmdList, &QPushButton::clicked, this, &frmAuthorizeOrder::cmdList_Click);
    connect(chkSelectAll, &QCheckBox::clicked, this, &frmAuthorizeOrder::chkSelectAll_Click);
    connect(cmdAuthorizeSelected, &QPushButton::clicked, this, &frmAuthorizeOrder::cmdAuthorizeSelected_Click);
    connect(cmdDeleteSelected, &QPushButton::clicked, this, &frmAuthorizeOrder::cmdDeleteSelected_Click);
    connect(cmdPrintList, &QPushButton::clicked, this, &frmAuthorizeOrder::cmdPrintList_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmAuthorizeOrder::cmdClose_Click);
}

frmAuthorizeOrder::~frmAuthorizeOrder() = default;

GenConnectionClass &frmAuthorizeOrder::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

bool frmAuthorizeOrder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSearchStr && event->type() == QEvent::FocusIn) {
        searchFocusHandled_ = true;
        txtSearchStr_GotFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void frmAuthorizeOrder::closeEvent(QCloseEvent *event)
{
    connection_.reset();
    QWidget::closeEvent(event);
}

void frmAuthorizeOrder::Form_Load()
{
    try {
        setWindowTitle(QStringLiteral("Authorize Order - AUTHORIZE ORDER(S)- USER:--") + GenModule::currentUser);
        GenModule::sortCode = GenModule::ReadIni(QStringLiteral("sortCode"), QString());
        cboBranch->clear();
        RecordSetPtr rs = OrderSql::query(connection(),
                                          QStringLiteral("SELECT SortCode,BranchName FROM branches ORDER BY BranchName ASC"));
        QStringList items;
        for (const auto &r : rs->rows())
            items << r.value(0).toString() + QLatin1Char('\t') + r.value(1).toString();
        items << kAll;
        cboBranch->addItems(items);
        cboBranch->setCurrentIndex(-1);
        cboBranch->setEditText(GenModule::sortCode);
        cboSortBy->setCurrentText(QStringLiteral("OrderID"));
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Authorisation error"));
    }
}

void frmAuthorizeOrder::cboBranch_Change()
{
    const QString text = cboBranch->currentText();
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        cboBranch->setEditText(text.left(tab));
}

void frmAuthorizeOrder::txtSearchStr_GotFocus() { txtSearchStr->clear(); }

// A burst of keystrokes lists once, when the typing pauses.
void frmAuthorizeOrder::txtSearchStr_Change()
{
    if (chkFilterAsYouType->isChecked())
        typingTimer_->start();
}

void frmAuthorizeOrder::typingPaused()
{
    typingTimer_->stop();
    try {
        listOrders(QStringLiteral("Searching error"));
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Searching error"));
    }
}

void frmAuthorizeOrder::chkFilterAsYouType_Click()
{
    // Moving the focus empties the search box, even where the window is not
    // active and so gets no focus event.
    searchFocusHandled_ = false;
    txtSearchStr->setFocus();
    if (!searchFocusHandled_)
        txtSearchStr_GotFocus();
}

void frmAuthorizeOrder::cmdList_Click()
{
    try {
        listOrders(QStringLiteral("Listing error"));
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Listing error"));
    }
}

void frmAuthorizeOrder::listOrders(const QString &failureTitle)
{
    const QString search = txtSearchStr->text().trimmed();
    QVariantList values;
    const QString sql = QStringLiteral("SELECT ") + OrderListModel::selectList() + QStringLiteral(" FROM cachedorders")
                        + filterSql(QString(), cboBranch->currentText(), search, values)
                        + QStringLiteral(" ORDER BY ") + validSortColumn(cboSortBy->currentText())
                        + QStringLiteral(" ASC");
    orders_->list(
        sql, values, [this, sql, values] { return OrderSql::query(connection(), sql, values); },
        [failureTitle](const VbError &e) {
            if (!e.description.isEmpty())
                Platform::MsgBox(e.description, Platform::vbInformation, failureTitle);
        });
}

void frmAuthorizeOrder::waitForRows() { orders_->waitForRows(); }

// The rows ticked among those listed so far.
QList<OrderMoves::Listed> frmAuthorizeOrder::tickedOrders() const
{
    QList<OrderMoves::Listed> ticked;
    for (int row : orders_->checkedRows())
        ticked << orders_->listed(row);
    return ticked;
}

void frmAuthorizeOrder::chkSelectAll_Click()
{
    try {
        orders_->setAllChecked(chkSelectAll->isChecked());
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Selection Error"));
    }
}

namespace {
// The orders another workstation changed or took first, told together once the
// action is over.
void tellRaces(const QStringList &messages)
{
    if (!messages.isEmpty())
        Platform::MsgBox(messages.join(QStringLiteral("\n\n")), Platform::vbExclamation, OrderMoves::raceTitle());
}

// An empty text: GetRecordSet showed the box already.
void showFailure(const VbError &e, const QString &title)
{
    if (!e.description.isEmpty())
        Platform::MsgBox(e.description, Platform::vbInformation, title);
}
} // namespace

// Only an order that is still as listed (unauthorised, same series) is
// authorised or deleted; one that another workstation changed or took is left as
// it is, not logged, and named in one box.
void frmAuthorizeOrder::cmdAuthorizeSelected_Click()
{
    QStringList races;
    try {
        for (const OrderMoves::Listed &order : tickedOrders()) {
            const OrderMoves::Result result = OrderMoves::authorise(connection(), order);
            if (!result.done())
                races << result.message;
        }
        tellRaces(races);
        listOrders(QStringLiteral("Authorisation error"));
    } catch (const VbError &e) {
        tellRaces(races);
        showFailure(e, QStringLiteral("Authorisation error"));
    }
}

void frmAuthorizeOrder::cmdDeleteSelected_Click()
{
    QStringList races;
    for (const OrderMoves::Listed &order : tickedOrders()) {
        try {
            const int answer = Platform::MsgBox(
                QStringLiteral("This order will be deleted from the cached orders. The order is identified by the "
                               "Order ID ")
                    + order.orderId + QStringLiteral(". Do you want to proceed deleting it?"),
                Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete confirmation"));
            if (answer != Platform::vbYes)
                continue;
            const OrderMoves::Result result = OrderMoves::deletePending(connection(), order);
            if (!result.done())
                races << result.message;
        } catch (const VbError &e) {
            showFailure(e, QStringLiteral("Listing error"));
        }
    }
    tellRaces(races);
    cmdList_Click();
}

void frmAuthorizeOrder::cmdPrintList_Click()
{
    try {
        const ReportQuery q =
            printStatement(cboBranch->currentText(), txtSearchStr->text().trimmed(), cboSortBy->currentText());
        Reports::load_Reports(QStringLiteral("AuthorisationReports"), q.sql, q.values);
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Printing List Error"));
    }
}

void frmAuthorizeOrder::cmdClose_Click() { close(); }
