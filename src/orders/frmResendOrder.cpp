/*
 * Lists a branch's stored orders in a grid and stores re-orders of the listed ones. Two exclusive
 * panels build the query, one by column, operator and value, the other by day or date range; both
 * hand their recordset to bindGrid, which keeps it in orders_ and copies it into the grid.
 * Re-ordering walks orders_ rather than the grid, so the grid's row numbers must keep matching the
 * recordset's. The connection is created on first use, shared by the queries and the re-orders,
 * and dropped with the recordset when the window closes.
 */
#include "orders/frmResendOrder.h"
#include "orders/OrderMoves.h"
#include "orders/OrderSql.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCR = QStringLiteral("\r");

// A column name cannot be bound to a ? placeholder, so it is placed in the statement as a
// backtick-quoted identifier. A backtick inside the name is doubled so that it cannot end the
// quoting early: a`b becomes `a``b`.
QString quotedColumn(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}

} // namespace

// The same list fills cboOperator and is checked again before a statement is built, so an operator
// added here is both offered and accepted. Its text goes into the SQL as it stands, so each entry
// must be a valid comparison operator.
const QStringList &frmResendOrder::operators()
{
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral(">="),
                                    QStringLiteral("<="), QStringLiteral("!="), QStringLiteral("LIKE")};
    return ops;
}

frmResendOrder::frmResendOrder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmResendOrder"));

    optFilterByValues = new QRadioButton(QStringLiteral("Filter By Field Values"), this);
    optFilterByValues->setObjectName(QStringLiteral("optFilterByValues"));
    // Set before showPanels runs at the end of the constructor, which reads the buttons to decide
    // which panel is visible. The two buttons share this parent, so Qt keeps them mutually
    // exclusive.
    optFilterByValues->setChecked(true);
    optFilterByDates = new QRadioButton(QStringLiteral("Filter By Dates"), this);
    optFilterByDates->setObjectName(QStringLiteral("optFilterByDates"));

    fraFields = new QGroupBox(this);
    fraFields->setObjectName(QStringLiteral("fraFields"));
    cboField = new QComboBox(fraFields);
    cboField->setObjectName(QStringLiteral("cboField"));
    cboOperator = new QComboBox(fraFields);
    cboOperator->setObjectName(QStringLiteral("cboOperator"));
    cboOperator->addItems(operators());
    txtValue = new QLineEdit(fraFields);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    cmdListCriteria = new QPushButton(QStringLiteral("List Re-Order"), fraFields);
    cmdListCriteria->setObjectName(QStringLiteral("cmdListCriteria"));
    auto *fields = new QHBoxLayout(fraFields);
    fields->addWidget(new QLabel(QStringLiteral("Field"), fraFields));
    fields->addWidget(cboField, 2);
    fields->addWidget(new QLabel(QStringLiteral("Operator"), fraFields));
    fields->addWidget(cboOperator);
    fields->addWidget(new QLabel(QStringLiteral("Value"), fraFields));
    fields->addWidget(txtValue, 2);
    fields->addWidget(cmdListCriteria);

    fraDate = new QGroupBox(this);
    fraDate->setObjectName(QStringLiteral("fraDate"));
    dtpFrom = new QDateEdit(fraDate);
    dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
    dtpFrom->setCalendarPopup(true);
    dtpFrom->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpTo = new QDateEdit(fraDate);
    dtpTo->setObjectName(QStringLiteral("dtpTo"));
    dtpTo->setCalendarPopup(true);
    dtpTo->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    fraDay = new QGroupBox(QStringLiteral("Or Choose day"), fraDate);
    fraDay->setObjectName(QStringLiteral("fraDay"));
    cboDay = new QComboBox(fraDay);
    cboDay->setObjectName(QStringLiteral("cboDay"));
    cboDay->addItems({QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("Day Before Yesterday")});
    // Adding items to an empty combo box selects the first one. Clearing the selection leaves the
    // text empty, which cmdListDate_Click takes to mean that the From and To dates apply.
    cboDay->setCurrentIndex(-1);
    auto *day = new QHBoxLayout(fraDay);
    day->addWidget(new QLabel(QStringLiteral("Orders made this day"), fraDay));
    day->addWidget(cboDay, 1);
    cmdListDate = new QPushButton(QStringLiteral("List Re-order"), fraDate);
    cmdListDate->setObjectName(QStringLiteral("cmdListDate"));
    auto *dates = new QHBoxLayout(fraDate);
    dates->addWidget(new QLabel(QStringLiteral("From"), fraDate));
    dates->addWidget(dtpFrom);
    dates->addWidget(new QLabel(QStringLiteral("To"), fraDate));
    dates->addWidget(dtpTo);
    dates->addWidget(fraDay, 1);
    dates->addWidget(cmdListDate);

    dtgResendOrder = new QTableWidget(this);
    dtgResendOrder->setObjectName(QStringLiteral("dtgResendOrder"));
    dtgResendOrder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dtgResendOrder->setSelectionBehavior(QAbstractItemView::SelectRows);
    dtgResendOrder->setSelectionMode(QAbstractItemView::SingleSelection);
    dtgResendOrder->setAlternatingRowColors(true);
    dtgResendOrder->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    cmdResend = new QPushButton(QStringLiteral("Re-Order"), this);
    cmdResend->setObjectName(QStringLiteral("cmdResend"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *options = new QHBoxLayout;
    options->addWidget(optFilterByValues);
    options->addWidget(optFilterByDates);
    options->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdResend);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(fraFields);
    layout->addWidget(fraDate);
    layout->addWidget(dtgResendOrder, 1);
    layout->addLayout(buttons);

    // The chain runs through both panels. Qt passes over hidden widgets when tabbing, so the one
    // order serves whichever panel is shown.
    setTabOrder(optFilterByValues, optFilterByDates);
    setTabOrder(optFilterByDates, cboField);
    setTabOrder(cboField, cboOperator);
    setTabOrder(cboOperator, txtValue);
    setTabOrder(txtValue, cmdListCriteria);
    setTabOrder(cmdListCriteria, dtpFrom);
    setTabOrder(dtpFrom, dtpTo);
    setTabOrder(dtpTo, cboDay);
    setTabOrder(cboDay, cmdListDate);
    setTabOrder(cmdListDate, dtgResendOrder);
    setTabOrder(dtgResendOrder, cmdResend);
    setTabOrder(cmdResend, cmdClose);
    // These strings repeat the object names set above; a renamed button has to be renamed here as
    // well.
    WindowKeys::bind(this, {QStringLiteral("cmdListCriteria"), QStringLiteral("cmdListDate")},
                     {QStringLiteral("cmdClose")});

    // Needs the widgets built above, and already queries the server for the column names, so
    // constructing the window opens the connection.
    Form_Load();
    showPanels();

    connect(optFilterByDates, &QRadioButton::clicked, this, &frmResendOrder::optFilterByDates_Click);
    connect(optFilterByValues, &QRadioButton::clicked, this, &frmResendOrder::optFilterByValues_Click);
    connect(cmdListCriteria, &QPushButton::clicked, this, &frmResendOrder::cmdListCriteria_Click);
    connect(cmdListDate, &QPushButton::clicked, this, &frmResendOrder::cmdListDate_Click);
    connect(cmdResend, &QPushButton::clicked, this, &frmResendOrder::cmdResend_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmResendOrder::cmdClose_Click);
    helpAssistantModule::onFocus(cboField, [this] { cboField_GotFocus(); });
    helpAssistantModule::onFocus(cboOperator, [this] { cboOperator_GotFocus(); });
}

frmResendOrder::~frmResendOrder() = default;

QSize frmResendOrder::sizeHint() const { return {900, 460}; }

// Creates the connection on the first call and returns the same one until closeEvent drops it; a
// later call then makes a new one. Don't hold the reference across a close.
GenConnectionClass &frmResendOrder::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}


void frmResendOrder::closeEvent(QCloseEvent *event)
{
    // The recordset goes before the connection it was read through. With orders_ null,
    // cmdResend_Click has nothing to re-order, even though the grid still holds its text until the
    // next bindGrid.
    orders_.reset();
    connection_.reset();
    QWidget::closeEvent(event);
}

void frmResendOrder::Form_Load()
{
    setWindowTitle(QStringLiteral("RE - ORDER(S) - ") + GenModule::branchName + QStringLiteral("-<user : ")
                   + GenModule::currentUser + QLatin1Char('>'));
    // Both ends start at today, so an untouched range covers the current day alone.
    dtpFrom->setDate(QDate::currentDate());
    dtpTo->setDate(QDate::currentDate());
    // Emptied first so that a repeated call does not list the columns twice.
    cboField->clear();
    // The table's invisible columns are keys of the numbering rules, not fields of an order.
    if (RecordSetPtr rs = connection().GetRecordSet(QStringLiteral("DESC orders")); rs && rs->isOpen())
        for (; !rs->eof(); rs->moveNext())
            if (!rs->textOrEmpty(QStringLiteral("Extra")).contains(QLatin1String("INVISIBLE"), Qt::CaseInsensitive))
                cboField->addItem(rs->textOrEmpty(QStringLiteral("Field")));
}

// Shows exactly one of the two panels. It reads only optFilterByDates, as the other button is its
// opposite.
void frmResendOrder::showPanels()
{
    const bool dates = optFilterByDates->isChecked();
    fraDate->setVisible(dates);
    fraFields->setVisible(!dates);
}

void frmResendOrder::optFilterByDates_Click() { showPanels(); }
void frmResendOrder::optFilterByValues_Click() { showPanels(); }

// Replaces the listing. A null or unopened recordset leaves an empty grid and a null orders_, so
// an earlier listing cannot be re-ordered by mistake. Otherwise grid row r shows recordset row r,
// which cmdResend_Click relies on; sorting the grid by itself would break that match.
void frmResendOrder::bindGrid(RecordSetPtr rs)
{
    orders_ = (rs && rs->isOpen()) ? rs : nullptr;
    dtgResendOrder->clear();
    // clear() removes the items and headers but keeps the grid's dimensions, so rows and columns
    // are set to zero separately.
    dtgResendOrder->setRowCount(0);
    dtgResendOrder->setColumnCount(0);
    if (!orders_)
        return;
    dtgResendOrder->setColumnCount(orders_->fieldCount());
    dtgResendOrder->setHorizontalHeaderLabels(orders_->fieldNames());
    const auto &rows = orders_->rows();
    dtgResendOrder->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < orders_->fieldCount(); ++c) {
            const QVariant &v = rows[size_t(r)][c];
            const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                                 : v.toString();
            // The grid takes ownership of the item and deletes it when it is replaced or cleared.
            dtgResendOrder->setItem(r, c, new QTableWidgetItem(text));
        }
    dtgResendOrder->resizeColumnsToContents();
    // Makes the first row current, so that re-ordering without a choice by the user starts at the
    // top of the listing.
    if (!rows.empty())
        dtgResendOrder->setCurrentCell(0, 0);
}

void frmResendOrder::cmdListCriteria_Click()
{
    const QString field = cboField->currentText();
    const QString op = cboOperator->currentText();
    // Only a column of the table and an operator of the list reach the statement.
    if (cboField->findText(field, Qt::MatchExactly) < 0 || !operators().contains(op)) {
        Platform::MsgBox(QStringLiteral("Choose a field and an operator to list by."), Platform::vbInformation,
                         QStringLiteral("Incomplete Request"));
        return;
    }
    // LIKE gets its value through likeContains, for a contains match; the other operators compare
    // with the text as typed.
    const bool like = op == QLatin1String("LIKE");
    // The values are bound in the order of the placeholders, branch first. Choosing OrderID and
    // LIKE gives: SELECT * FROM orders WHERE SortCode = ? AND `OrderID` LIKE ?
    bindGrid(connection().GetRecordSet(
        QStringLiteral("SELECT * FROM orders WHERE SortCode = ? AND ") + quotedColumn(field) + QLatin1Char(' ') + op
            + QStringLiteral(" ?"),
        {GenModule::sortCode, like ? OrderSql::likeContains(txtValue->text()) : txtValue->text()}));
}

// A chosen day takes precedence over the From and To dates. If the query throws, bindGrid is not
// reached, so the previous listing stays in the grid and in orders_.
void frmResendOrder::cmdListDate_Click()
{
    try {
        const QString day = cboDay->currentText();
        RecordSetPtr rs;
        // Tells a chosen day from an empty box: the shortest entry, Today, has five characters.
        if (day.size() > 4) {
            int back = 0;
            // Today keeps back at 0. On the 10th of a month, Yesterday asks for the 9th and Day
            // Before Yesterday for the 8th.
            if (day == QLatin1String("Yesterday"))
                back = 1;
            else if (day == QLatin1String("Day Before Yesterday"))
                back = 2;
            rs = connection().GetRecordSet(QStringLiteral("SELECT * FROM orders WHERE SortCode = ? AND OrderDate = ?"),
                                           {GenModule::sortCode,
                                            QDate::currentDate().addDays(-back).toString(QStringLiteral("yyyy-MM-dd"))});
        } else {
            // Both ends are part of the range; a From date later than the To date matches nothing.
            rs = connection().GetRecordSet(
                QStringLiteral("SELECT * FROM orders WHERE SortCode = ? AND OrderDate >= ? AND OrderDate <= ?"),
                {GenModule::sortCode, dtpFrom->date().toString(QStringLiteral("yyyy-MM-dd")),
                 dtpTo->date().toString(QStringLiteral("yyyy-MM-dd"))});
        }
        bindGrid(rs);
    } catch (const VbError &e) {
        Platform::MsgBox(QString::number(e.number), Platform::vbExclamation, QStringLiteral("General select error"));
    }
}

// The sent order is read again under the branch's numbering lock, and its
// re-order stored with its reorders entry, together or not at all.
QString frmResendOrder::reorderCurrentRow(bool *broken)
{
    *broken = false;
    // The caller must have a listing in orders_ and its cursor on a row. Only the identifier and
    // branch code are taken from that row; an empty return means the order was re-ordered.
    const RecordSet &o = *orders_;
    const QString orderId = o.textOrEmpty(QStringLiteral("OrderID"));
    try {
        // Uses the branch code stored with the row, not GenModule::sortCode, which cmdResend_Click
        // may have changed since the listing was made.
        const OrderMoves::Result result =
            OrderMoves::reorderSent(connection(), orderId, o.textOrEmpty(QStringLiteral("SortCode")));
        return result.done() ? QString() : result.message;
    } catch (const VbError &e) {
        // An empty text: the connection broke and its box was shown.
        *broken = e.description.isEmpty() || e.number == Transaction::kBroken;
        // Never empty, since the caller reads an empty text as success. That is why a missing
        // identifier and a missing description each get a substitute wording.
        return (orderId.isEmpty() ? QStringLiteral("a listed order") : orderId) + QStringLiteral(": ")
               + (e.description.isEmpty() ? QStringLiteral("the connection to the server broke") : e.description);
    }
}

// Re-orders the current row and every row after it, not just the highlighted one. Each order is
// handled by its own call, so a failure is noted and the loop goes on, and those already stored
// remain.
void frmResendOrder::cmdResend_Click()
{
    // Replaces the branch code shared through GenModule, so whatever reads it afterwards sees this
    // value.
    GenModule::sortCode = GenModule::ReadIni(QStringLiteral("sortCode"), QString());
    QStringList notReordered;
    if (orders_ && orders_->recordCount() > 0) {
        // currentRow is -1 when no cell is current, which counts as the first row here. With five
        // rows and the third one current, first is 2, the cursor moves on twice and rows three to
        // five are re-ordered.
        const int first = std::max(0, dtgResendOrder->currentRow());
        orders_->moveFirst();
        for (int i = 0; i < first; ++i)
            orders_->moveNext();
        for (; !orders_->eof(); orders_->moveNext()) {
            bool broken = false;
            const QString failure = reorderCurrentRow(&broken);
            if (failure.isEmpty())
                continue;
            notReordered << failure;
            // After a broken connection the rest would fail the same way.
            if (broken)
                break;
        }
    }
    if (!notReordered.isEmpty())
        Platform::MsgBox(QStringLiteral("These orders were not re-ordered:\n") + notReordered.join(QLatin1Char('\n')),
                         Platform::vbExclamation, QStringLiteral("Re-Order"));
    // Asked even when nothing was listed or some orders failed. No is the default button, so
    // pressing Enter does not start the wizard.
    if (Platform::MsgBox(QStringLiteral("This form will close and start 'Send Order Wizard'. Note, all resent orders "
                                        "have an R at end or orderid. Do you want to start sending order?"),
                         Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2,
                         QStringLiteral("Resend question"))
        == Platform::vbYes)
        GenModule::showSendOrderWizard();
    // Reached after either answer. Closing runs closeEvent, which drops the listing, so these
    // orders cannot be re-ordered again from it.
    close();
}

void frmResendOrder::cmdClose_Click() { close(); }

void frmResendOrder::cboField_GotFocus()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("Field name"),
        QStringLiteral(" Choose a field or property of the selection criteria") + kCR + kCR
            + QStringLiteral("  A field is a column heading or property name of any tabular data. A field in this "
                             "case is the property of an order or value.")
            + kCR + kCR + QStringLiteral(" For further details, goto to your manual or consult your support professional"),
        QStringLiteral("normal"));
}

void frmResendOrder::cboOperator_GotFocus()
{
    // These lines are written out separately from operators(), with <> and != sharing one, so a
    // change to that list has to be repeated here.
    QString text = QStringLiteral(" Choose an appropriate operator to compare values.") + kCR + kCR
                   + QStringLiteral(" The following operators are supported");
    for (const char *line : {"=  equals", ">= greater than equals+", "<= Less than equals", "<> and != not equals",
                             "LIKE contains in field"})
        text += kCR + QLatin1Char('\t') + QLatin1String(line);
    helpAssistantModule::ShowHelpAssistant(QStringLiteral("Operator symbol"), text, QStringLiteral("normal"));
}
