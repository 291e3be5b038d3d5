/*
 * Lists the orders of one client in one branch, sorted by a chosen column. The constructor builds
 * the controls and ends with Form_Load, which fixes the branch and fills the client list and the
 * sort list from the database. cmdDisplay_Click then joins the history with the orders and binds
 * the rows to the grid. Both use one connection, made on first need, and both turn a VbError into
 * a message box, so the window stays open after a failure.
 */
#include "reports/frmSpecificClientOrderHistory.h"

#include "core/GenConnectionClass.h"
#include "core/LoginState.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "reports/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kGeneralError = QStringLiteral("General Error");

// Turns a missing record set into a VbError, so that Form_Load's single catch also covers a query
// that returned nothing to read.
RecordSetPtr required(RecordSetPtr rs)
{
    if (!rs)
        throw VbError::objectNotSet();
    return rs;
}

} // namespace

frmSpecificClientOrderHistory::frmSpecificClientOrderHistory(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSpecificClientOrderHistory"));
    setWindowTitle(QStringLiteral("Specific Client Order History"));

    Label1 = new QLabel(QStringLiteral("Client Number"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cboClientNumber = new QComboBox(this);
    cboClientNumber->setObjectName(QStringLiteral("cboClientNumber"));
    cboClientNumber->setEditable(true);
    // A client number may be typed as well as picked; typing one searches for it without adding it
    // to the list.
    cboClientNumber->setInsertPolicy(QComboBox::NoInsert);
    cboClientNumber->setMinimumContentsLength(14);
    Label1->setBuddy(cboClientNumber);
    Label2 = new QLabel(QStringLiteral("Sort By"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cboSortBy = new QComboBox(this);
    cboSortBy->setObjectName(QStringLiteral("cboSortBy"));
    cboSortBy->setMinimumContentsLength(14);
    Label2->setBuddy(cboSortBy);
    cmdDisplay = new QPushButton(QStringLiteral("Display"), this);
    cmdDisplay->setObjectName(QStringLiteral("cmdDisplay"));
    cmdDisplay->setDefault(true);
    dtgSpecificClientOrderHistory = new DataGrid(QStringLiteral("dtgSpecificClientOrderHistory"), this);

    auto *choices = new QHBoxLayout;
    choices->addWidget(Label1);
    choices->addWidget(cboClientNumber);
    choices->addSpacing(12);
    choices->addWidget(Label2);
    choices->addWidget(cboSortBy);
    choices->addStretch(1);
    choices->addWidget(cmdDisplay);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    choices->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(dtgSpecificClientOrderHistory, 1);
    setTabOrder(cboClientNumber, cboSortBy);
    setTabOrder(cboSortBy, cmdDisplay);
    setTabOrder(cmdDisplay, dtgSpecificClientOrderHistory);
    resize(sizeHint());

    connect(cmdDisplay, &QPushButton::clicked, this, &frmSpecificClientOrderHistory::cmdDisplay_Click);

    // Must stay last, since it fills the combo boxes made above. It appends to the caption and to
    // both lists, so it is meant to run once for each window.
    Form_Load();
}

frmSpecificClientOrderHistory::~frmSpecificClientOrderHistory() = default;

GenConnectionClass &frmSpecificClientOrderHistory::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

void frmSpecificClientOrderHistory::Form_Load()
{
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + GenModule::branchName);
    // Kept for the life of the window, so the client list and every later display use the same
    // branch.
    sortCode_ = GenModule::storedOrWorkingSortCode();
    try {
        RecordSetPtr clients = required(connection().GetRecordSet(
            QStringLiteral("SELECT ClientNo FROM clientdetails WHERE SortCode = ?"), {sortCode_}));
        for (; !clients->eof(); clients->moveNext())
            cboClientNumber->addItem(clients->textOrEmpty(QStringLiteral("ClientNo")));
        RecordSetPtr columns = required(connection().GetRecordSet(QStringLiteral("DESCRIBE orderhistory")));
        // The invisible serial is the table's key, not a field of the history.
        for (; !columns->eof(); columns->moveNext())
            if (!columns->textOrEmpty(QStringLiteral("Extra")).contains(QLatin1String("INVISIBLE"), Qt::CaseInsensitive))
                sortColumns_ << columns->textOrEmpty(QStringLiteral("Field"));
        // Reached only when both queries worked. After a failure the sort list stays empty and
        // cmdDisplay_Click has no column to accept.
        cboSortBy->addItems(sortColumns_);
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, kGeneralError);
    }
}

void frmSpecificClientOrderHistory::cmdDisplay_Click()
{
    try {
        const QString wanted = cboSortBy->currentText().trimmed();
        QString column;
        // A column name cannot be bound to a "?" mark, so it has to go into the statement's text.
        // The text used is the server's own spelling from sortColumns_, not the combo's: a choice
        // that differs only in case still matches, and anything else leaves column empty and is
        // refused below.
        for (const QString &name : sortColumns_)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                column = name;
        if (column.isEmpty())
            throw VbError(VbError::ItemNotFound, QStringLiteral("Choose the column to sort by from the list."));
        // Trace numbers are counted per branch, so the rows stay in the working branch.
        const QString sql = QStringLiteral(
            "SELECT h.clientNo AS ClientNo, h.orderID AS OrderID, h.dateOrdered AS DateOrdered, h.DatePrinted, "
            "h.DateReceived, h.LastLeafNo, o.OrderTrace, o.AuthorisedBy, o.CurrencyName, o.NoofBooks AS NoOfBooks, "
            "o.NoOfLeaves, o.StartingChequeNo, o.EndChequeNo "
            "FROM orderhistory AS h INNER JOIN orders AS o ON h.orderID = o.OrderID "
            "WHERE h.clientNo = ? AND h.SortCode = ? GROUP BY o.OrderTrace ORDER BY h.`%1`")
                                .arg(QString(column).replace(QLatin1Char('`'), QStringLiteral("``")));
        // Values follow the order of the marks: client number first, then sort code. The number is
        // trimmed because it may have been typed with spaces around it.
        RecordSetPtr rows =
            connection().GetRecordSet(sql, {cboClientNumber->currentText().trimmed(), sortCode_});
        // Reports the database's own error text here, which tells the user more than the general
        // error that required() throws.
        if (!rows)
            throw VbError(VbError::ObjectNotSet, connection().lastError().text());
        dtgSpecificClientOrderHistory->bind(rows);
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, kGeneralError);
    }
}

// Receives the keys that the focused control does not use up. Enter has to be handled here because
// Qt acts on a default button only inside a QDialog, and this window is a plain QWidget.
void frmSpecificClientOrderHistory::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cmdDisplay_Click();
        return;
    }
    if (event->key() == Qt::Key_Escape) { // an enquiry has nothing to save
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
