/*
 * Records the delivery of ordered books: the user picks an order trace, then an order of it, sees
 * that order's client, and stores a delivery date and comment on its history row. Text changes in
 * the first combo box fill the second, and text changes in the second load the grid and the client
 * fields, so typing and picking take the same path. The queries share one connection, made on
 * first use and dropped when the window closes. A failed query becomes a VbError, which passes
 * through the helpers to the slot that began the work and ends there in a message box.
 */
#include "dispatch/frmRecievedBooks.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "core/helpAssistantModule.h"
#include "orders/frmRequestOrder.h"
#include "platform/Dialogs.h"
#include "reports/DataGrid.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kGeneralDataError = QStringLiteral("General data error");
constexpr int kCommentWidth = 255; // orderhistory.Comments

// Hands the widget back with its own type, so that creating, naming and storing it in a typed
// member fit in one expression. The names set here are also the ones the constructor passes to
// WindowKeys::bind.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// NoInsert keeps Enter from adding typed text to the list, so the list holds just what a query put
// there, while the user may still type an identifier by hand.
QComboBox *editableCombo(const char *name, QWidget *parent)
{
    auto *box = named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// Turns a null record set into an exception, so that callers can use the result at once. The
// message is the connection's last error, so the connection passed in must be the one that ran the
// query.
RecordSetPtr required(GenConnectionClass &c, RecordSetPtr rs)
{
    if (!rs)
        throw VbError(VbError::ObjectNotSet, c.lastError().text());
    return rs;
}

// The title has two uses: it heads the help and it selects the help text, so a changed title must
// still be one that helpText knows.
void showHelp(const QString &title)
{
    helpAssistantModule::ShowHelpAssistant(title, frmRequestOrder::helpText(title), QStringLiteral("Normal"));
}

} // namespace

frmRecievedBooks::frmRecievedBooks(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRecievedBooks"));
    setWindowTitle(QStringLiteral("Manage Deliveries"));

    SSTab1 = named(new QTabWidget(this), "SSTab1");
    dtgsentorders = new DataGrid(QStringLiteral("dtgsentorders"), SSTab1);
    dtgUdelivered = new DataGrid(QStringLiteral("dtgUdelivered"), SSTab1);
    auto *delivered = named(new QWidget(SSTab1), "tabDelivered");
    SSTab1->addTab(dtgsentorders, QStringLiteral("SENT ORDERS"));
    SSTab1->addTab(dtgUdelivered, QStringLiteral("UN DELIVERED BOOKS"));
    SSTab1->addTab(delivered, QStringLiteral("  DELIVERED BOOKS"));

    fraBooksRecieved = named(new QGroupBox(QStringLiteral("Books Manager"), this), "fraBooksRecieved");
    cboTrace = editableCombo("cboTrace", fraBooksRecieved);
    cboOrderId = editableCombo("cboOrderId", fraBooksRecieved);
    cboOrderId->setMinimumContentsLength(28);
    cboClientNo = editableCombo("cboClientNo", fraBooksRecieved);
    txtClientName = named(new QLineEdit(fraBooksRecieved), "txtClientName");
    txtAccountType = named(new QLineEdit(fraBooksRecieved), "txtAccountType");
    txtorderdate = named(new QLineEdit(fraBooksRecieved), "txtorderdate");
    // These three show what the database holds for the order and are filled by showOrder alone. As
    // the user cannot type into them, a filled client name also tells the Update button that an
    // order was found.
    for (QLineEdit *shown : {txtClientName, txtAccountType, txtorderdate})
        shown->setReadOnly(true);
    dtpDateDelivered = named(new QDateEdit(fraBooksRecieved), "dtpDateDelivered");
    dtpDateDelivered->setCalendarPopup(true);
    txtcomment = named(new QLineEdit(fraBooksRecieved), "txtcomment");
    // Longer text would be cut by the column without a word.
    txtcomment->setMaxLength(kCommentWidth);

    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("Order Trace"), cboTrace);
    left->addRow(QStringLiteral("Order Id:"), cboOrderId);
    left->addRow(QStringLiteral("Client No:"), cboClientNo);
    left->addRow(QStringLiteral("Client Name:"), txtClientName);
    auto *right = new QFormLayout;
    right->addRow(QStringLiteral("Account Type:"), txtAccountType);
    right->addRow(QStringLiteral("Order Date:"), txtorderdate);
    right->addRow(QStringLiteral(" Delivery Date:-"), dtpDateDelivered);
    right->addRow(QStringLiteral("Comment"), txtcomment);
    auto *books = new QHBoxLayout(fraBooksRecieved);
    books->addLayout(left, 1);
    books->addLayout(right, 1);

    fraControls = named(new QGroupBox(QStringLiteral("Controls"), this), "fraControls");
    cmdRequestOrders = named(new QPushButton(QStringLiteral("&Update"), fraControls), "cmdRequestOrders");
    cmdRequestOrders->setDefault(true);
    cmdCancel = named(new QPushButton(QStringLiteral("C&ancel"), fraControls), "cmdCancel");
    cmdClose = named(new QPushButton(QStringLiteral("Close"), fraControls), "cmdClose");
    auto *controls = new QVBoxLayout(fraControls);
    controls->addWidget(cmdRequestOrders);
    controls->addWidget(cmdCancel);
    controls->addWidget(cmdClose);
    controls->addStretch();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(fraBooksRecieved, 1);
    bottom->addWidget(fraControls);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(bottom);

    QWidget *order[] = {SSTab1,        cboTrace,         cboOrderId, cboClientNo,      txtClientName, txtAccountType,
                        txtorderdate,  dtpDateDelivered, txtcomment, cmdRequestOrders, cmdCancel,     cmdClose};
    // Links each widget to the one before it, hence the start at 1: twelve widgets make eleven
    // links.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    resize(sizeHint());

    WindowKeys::bind(this, {QStringLiteral("cmdRequestOrders")}, {QStringLiteral("cmdClose")});
    Form_Load();

    // editTextChanged fires for picked and for typed text alike, so each keystroke in either box
    // runs its slot and may query the database. The connections come after Form_Load, so the first
    // filling of the window starts no further queries.
    connect(cboTrace, &QComboBox::editTextChanged, this, &frmRecievedBooks::cboTrace_Change);
    connect(cboOrderId, &QComboBox::editTextChanged, this, &frmRecievedBooks::cboOrderId_Change);
    connect(cmdRequestOrders, &QPushButton::clicked, this, &frmRecievedBooks::cmdRequestOrders_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmRecievedBooks::cmdCancel_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmRecievedBooks::cmdClose_Click);
    helpAssistantModule::onFocus(cboClientNo, [this] { cboClientNo_GotFocus(); });
    helpAssistantModule::onFocus(txtorderdate, [this] { txtorderdate_GotFocus(); });
    helpAssistantModule::onMouseOver(cmdCancel, [this] { cmdCancel_MouseMove(); });
    helpAssistantModule::onMouseOver(cmdClose, [this] { cmdClose_MouseMove(); });
}

// Defined here and not in the header, because the unique_ptr needs the full GenConnectionClass to
// delete it and the header just declares that name.
frmRecievedBooks::~frmRecievedBooks() = default;

QSize frmRecievedBooks::sizeHint() const { return {860, 560}; }

// Makes the connection when it is first asked for. After closeEvent has dropped it, a window that
// is shown and used again gets a new one here.
GenConnectionClass &frmRecievedBooks::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

// A closed widget can live on hidden, so the connection is released at closing and does not wait
// for the destructor.
void frmRecievedBooks::closeEvent(QCloseEvent *event)
{
    connection_.reset();
    QWidget::closeEvent(event);
}

// Works on digits as text, so no number is too long for it. " 0012345" gives "0000012345", "-7"
// gives "-0000000007", "12A" gives "0000000012", and a twelve-digit number keeps all its digits.
// Text that does not begin with a number, empty text included, gives ten zeros.
QString frmRecievedBooks::clientNoText(const QString &stored)
{
    // The number with which the text begins; long numbers stay exact as digits.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?)0*(\\d+)"));
    const auto m = leading.match(stored);
    QString digits = m.hasMatch() ? m.captured(2) : QStringLiteral("0");
    // For "-000" the pattern must leave one zero for the digits, so they are "0" and the sign is
    // dropped: zero is shown without a minus.
    const bool negative = m.hasMatch() && m.captured(1) == QLatin1String("-") && digits != QLatin1String("0");
    if (digits.size() < 10)
        digits.prepend(QString(10 - digits.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + digits : digits;
}

void frmRecievedBooks::Form_Load()
{
    dtpDateDelivered->setDate(QDate::currentDate());
    try {
        // Clearing and filling an editable combo changes its text. Without the blocker a later
        // call of this slot would run cboTrace_Change for those changes too.
        QSignalBlocker quiet(cboTrace);
        cboTrace->clear();
        // Traces are numbers kept as text: 10 comes after 9.
        RecordSetPtr rs = required(connection(), connection().GetRecordSet(QStringLiteral(
                                                     "SELECT DISTINCT OrderTrace FROM orders WHERE OrderTrace IS NOT NULL "
                                                     "ORDER BY CAST(OrderTrace AS UNSIGNED), OrderTrace")));
        for (; !rs->eof(); rs->moveNext())
            cboTrace->addItem(rs->text(QStringLiteral("OrderTrace")));
        // Qt selects the first item added to an empty combo. Going back to -1 empties the text
        // again, so that no trace looks chosen before the user picks one.
        cboTrace->setCurrentIndex(-1);
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, QStringLiteral("Loading Error"));
    }
}

// Replaces the order list with the orders of the trace now in the box. A half-typed trace that
// matches nothing leaves the list empty without a message; just a failed query is reported.
void frmRecievedBooks::cboTrace_Change()
{
    try {
        // Keeps the refilling from running cboOrderId_Change, which would query for an order the
        // user has not chosen.
        QSignalBlocker quiet(cboOrderId);
        cboOrderId->clear();
        RecordSetPtr rs = required(connection(), connection().GetRecordSet(
                                                     QStringLiteral("SELECT OrderID FROM orders WHERE OrderTrace = ?"),
                                                     {cboTrace->currentText().trimmed()}));
        for (; !rs->eof(); rs->moveNext())
            cboOrderId->addItem(rs->text(QStringLiteral("OrderID")));
        cboOrderId->setCurrentIndex(-1);
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, kGeneralDataError);
    }
}

void frmRecievedBooks::cboOrderId_Change()
{
    try {
        // Set whole each time, so that choosing orders does not lengthen it.
        setWindowTitle(QStringLiteral("Manage Deliveries - ") + GenModule::branchName);
        // An empty text or a single character is not looked up, which spares the queries while an
        // identifier is barely begun.
        if (cboOrderId->currentText().size() <= 1)
            return;
        // The grid shows the whole trace within this sort code, not just the chosen order. It is
        // loaded first, so if its query fails the client fields are left untouched.
        dtgsentorders->bind(required(
            connection(),
            connection().GetRecordSet(
                QStringLiteral("SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
                               "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                               "ClientNo, AlternateClientNo FROM orders WHERE OrderTrace = ? AND SortCode = ?"),
                {cboTrace->currentText().trimmed(), GenModule::storedOrWorkingSortCode()})));
        showOrder(cboOrderId->currentText().trimmed());
    } catch (const VbError &e) {
        Platform::MsgBox(QString::number(e.number), Platform::vbExclamation, QStringLiteral("Recieved Books error"));
    }
}

// Catches nothing itself: a failed query goes to the caller's handler. Filling the client box sets
// off no further work, as its text changes are connected to no slot.
void frmRecievedBooks::showOrder(const QString &orderId)
{
    RecordSetPtr rs = required(
        connection(),
        connection().GetRecordSet(
            QStringLiteral("SELECT ClientNo, ClientName, AccountType, OrderDate FROM orders WHERE OrderID = ?"),
            {orderId}));
    // While an identifier is being typed it names no order yet: the last
    // order's client must not stay beside it.
    if (rs->eof()) {
        clearOrder();
        return;
    }
    cboClientNo->setEditText(clientNoText(rs->textOrEmpty(QStringLiteral("ClientNo"))));
    txtClientName->setText(rs->textOrEmpty(QStringLiteral("ClientName")));
    txtAccountType->setText(rs->textOrEmpty(QStringLiteral("AccountType")));
    txtorderdate->setText(rs->textOrEmpty(QStringLiteral("OrderDate")));
}

// Leaves the delivery date and the comment, which are the user's own input. The emptied client
// name makes the Update button refuse until an order is found again.
void frmRecievedBooks::clearOrder()
{
    cboClientNo->setEditText(QString());
    txtClientName->clear();
    txtAccountType->clear();
    txtorderdate->clear();
}

void frmRecievedBooks::cmdRequestOrders_Click()
{
    // The client name stands for "an order was found": showOrder fills it and clearOrder empties
    // it. A name of fewer than two characters is refused before the database is touched.
    if (txtClientName->text().size() < 2) {
        Platform::MsgBox(QStringLiteral("You have not specified the client name. Please select the client number from "
                                        "the combo."),
                         Platform::vbInformation, QStringLiteral("Unspecified client name"));
        return;
    }
    const QString orderId = cboOrderId->currentText().trimmed();
    try {
        // orderID's collation ignores case, so the match does and still uses the key.
        RecordSetPtr rs = required(
            connection(),
            connection().GetRecordSet(
                QStringLiteral("UPDATE orderhistory SET DateReceived = ?, Comments = ? WHERE orderID = ?"),
                {dtpDateDelivered->date(), txtcomment->text().trimmed(), orderId}));
        // An UPDATE that matches no row is no SQL error and throws nothing, so this case needs its
        // own test and message.
        if (rs->rowsAffected() <= 0) {
            Platform::MsgBox(QStringLiteral("No order history row matches the order identifier '") + orderId
                                 + QStringLiteral("', so nothing was updated. Choose the order from the list."),
                             Platform::vbExclamation, QStringLiteral("Order not found"));
            return;
        }
        Platform::MsgBox(QStringLiteral("Your request for updating this ") + orderId
                             + QStringLiteral("' record was successfuly"),
                         Platform::vbInformation, QStringLiteral("Update successful"));
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, kGeneralDataError);
    }
}

// Emptying the client name is enough to block Update, which checks it first. The chosen order, the
// date and the comment stay as they are, and a change of the order text looks the client up again.
void frmRecievedBooks::cmdCancel_Click() { txtClientName->clear(); }

void frmRecievedBooks::cmdClose_Click() { close(); }

void frmRecievedBooks::cboClientNo_GotFocus() { showHelp(QStringLiteral("Client No")); }

void frmRecievedBooks::txtorderdate_GotFocus() { showHelp(QStringLiteral("Order Date")); }

void frmRecievedBooks::cmdCancel_MouseMove() { showHelp(QStringLiteral("Cancel")); }

void frmRecievedBooks::cmdClose_MouseMove() { showHelp(QStringLiteral("Close Button")); }
