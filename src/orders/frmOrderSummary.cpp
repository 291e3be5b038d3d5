/*
 * Finds order identifiers by one criterion at a time and puts them in the Order Number list. The
 * chosen criterion decides which of five group boxes is visible; the control in that box then
 * calls lookUp with a condition and its values, and lookUp replaces the contents of
 * cboOrderNumber. Form_Load fills the choice lists from the database and hides the boxes, and the
 * constructor runs it before it connects the signals. The reads share one connection, made on
 * first use and dropped when the window closes.
 */
#include "orders/frmOrderSummary.h"
#include "orders/OrderSql.h"
#include "core/GenModule.h"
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
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kLoadingError = QStringLiteral("Loading Error");

// Shows the description without the error number, for failures of the load and of the lookups
// alike.
void loadingError(const VbError &e) { Platform::MsgBox(e.description, Platform::vbExclamation, kLoadingError); }

// The box belongs to the parent, which deletes it, so callers keep plain pointers.
QGroupBox *frame(const char *name, const QString &caption, QWidget *parent)
{
    auto *f = new QGroupBox(caption, parent);
    f->setObjectName(QLatin1String(name));
    return f;
}

QComboBox *combo(const char *name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}
} // namespace

frmOrderSummary::frmOrderSummary(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOrderSummary"));

    auto *frmCriteria = frame("frmCriteria", QStringLiteral("Criteria"), this);
    cboCriteria = combo("cboCriteria", frmCriteria);
    // cboCriteria_Click compares these texts word for word, so an entry changed here must be
    // changed there too, or its box stays hidden. The captions of the boxes take no part in the
    // comparison.
    cboCriteria->addItems({QStringLiteral("Between Dates"), QStringLiteral("Limit Account Types"),
                           QStringLiteral("Limit Currencies"), QStringLiteral("Orders In A Trace"),
                           QStringLiteral("Book Sizes"), QStringLiteral("Text Search")});
    // Starts with no criterion chosen, to agree with the boxes that Form_Load hides.
    cboCriteria->setCurrentIndex(-1);
    auto *criteria = new QFormLayout(frmCriteria);
    criteria->addRow(QStringLiteral("Criteria"), cboCriteria);

    frmBetweenDate = frame("frmBetweenDate", QStringLiteral("Between Dates"), this);
    // Both dates start at today, so a range left untouched asks for the orders of today only.
    dtpStartdate = new QDateEdit(QDate::currentDate(), frmBetweenDate);
    dtpStartdate->setObjectName(QStringLiteral("dtpStartdate"));
    dtpTodate = new QDateEdit(QDate::currentDate(), frmBetweenDate);
    dtpTodate->setObjectName(QStringLiteral("dtpTodate"));
    for (QDateEdit *d : {dtpStartdate, dtpTodate}) {
        // Affects the display only; cmdSelect_Click formats the dates for the query by itself.
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    cmdSelect = new QPushButton(QStringLiteral("&List"), frmBetweenDate);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    auto *between = new QFormLayout(frmBetweenDate);
    between->addRow(QStringLiteral("Start Date"), dtpStartdate);
    between->addRow(QStringLiteral("End Date"), dtpTodate);
    between->addRow(QString(), cmdSelect);

    frmLimitAccounttypes = frame("frmLimitAccounttypes", QStringLiteral("Limit Account Types"), this);
    cboAccountType = combo("cboAccountType", frmLimitAccounttypes);
    (new QFormLayout(frmLimitAccounttypes))->addRow(QStringLiteral("Account Type:"), cboAccountType);
    frmLimitCurrencies = frame("frmLimitCurrencies", QStringLiteral("Limit Currencies"), this);
    cboCurrency = combo("cboCurrency", frmLimitCurrencies);
    (new QFormLayout(frmLimitCurrencies))->addRow(QStringLiteral("Currency"), cboCurrency);
    frmOrderTrace = frame("frmOrderTrace", QStringLiteral("Orders in A Trace"), this);
    cboTrace = combo("cboTrace", frmOrderTrace);
    (new QFormLayout(frmOrderTrace))->addRow(QStringLiteral("Order Trace"), cboTrace);
    frmBookSize = frame("frmBookSize", QStringLiteral("Book Sizes"), this);
    cboBookSize = combo("cboBookSize", frmBookSize);
    // A size may be typed as well as picked, which is why its lookup follows editTextChanged and
    // not activated as the other lists do.
    cboBookSize->setEditable(true);
    (new QFormLayout(frmBookSize))->addRow(QStringLiteral("Book Size:"), cboBookSize);

    cboOrderNumber = combo("cboOrderNumber", this);
    lstOrderSummary = new QListWidget(this);
    lstOrderSummary->setObjectName(QStringLiteral("lstOrderSummary"));
    cmdSearch = new QPushButton(QStringLiteral("Search"), this);
    cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    cmdSearch->setEnabled(false); // nothing to search by yet
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *found = new QFormLayout;
    found->addRow(QStringLiteral("Order Number/ID"), cboOrderNumber);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSearch);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frmCriteria);
    for (QGroupBox *f : {frmBetweenDate, frmLimitAccounttypes, frmLimitCurrencies, frmOrderTrace, frmBookSize})
        layout->addWidget(f);
    layout->addLayout(found);
    layout->addWidget(lstOrderSummary, 1);
    layout->addLayout(buttons);

    WindowKeys::bind(this, {QStringLiteral("cmdSelect")}, {QStringLiteral("cmdClose")});
    // Must come before the connections below: filling an editable list changes its text, and
    // cboBookSize would start lookups while the window is still loading.
    Form_Load();

    // activated fires only when the user picks an entry, so filling or clearing these lists from
    // code starts nothing.
    connect(cboCriteria, &QComboBox::activated, this, &frmOrderSummary::cboCriteria_Click);
    connect(cmdSelect, &QPushButton::clicked, this, &frmOrderSummary::cmdSelect_Click);
    connect(cboAccountType, &QComboBox::activated, this, &frmOrderSummary::cboAccountType_Click);
    connect(cboCurrency, &QComboBox::activated, this, &frmOrderSummary::cboCurrency_Click);
    connect(cboTrace, &QComboBox::activated, this, &frmOrderSummary::cboTrace_Click);
    connect(cboBookSize, &QComboBox::editTextChanged, this, &frmOrderSummary::cboBookSize_Change);
    connect(cmdClose, &QPushButton::clicked, this, &frmOrderSummary::cmdClose_Click);
    helpAssistantModule::onMouseOver(cmdSearch, [this] { cmdSearch_MouseMove(); });
    helpAssistantModule::onMouseOver(lstOrderSummary, [this] { lstOrderSummary_MouseMove(); });
}

// Kept out of the header, where GenConnectionClass is only declared and the unique_ptr could not
// delete it.
frmOrderSummary::~frmOrderSummary() = default;

QSize frmOrderSummary::sizeHint() const { return {480, 420}; }

// The first call makes the connection, in practice from Form_Load in the constructor; later calls
// reuse it until closeEvent drops it.
GenConnectionClass &frmOrderSummary::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}


void frmOrderSummary::closeEvent(QCloseEvent *event)
{
    // The window object may outlive its closing. If it is used again, connection() makes a new
    // connection.
    connection_.reset();
    QWidget::closeEvent(event);
}

// Lists the first column of each row, in the order the statement returns them. The statement runs
// as given with no values bound, so it must be fixed text.
void frmOrderSummary::fill(QComboBox *list, const QString &sql)
{
    list->clear();
    for (const auto &row : OrderSql::query(connection(), sql)->rows())
        list->addItem(row.value(0).toString());
    // The first entry added to an empty list becomes the current one. Clearing the choice keeps it
    // from passing for a pick by the user.
    list->setCurrentIndex(-1);
}

// The working branch stays as the login made it: this window lists every branch.
void frmOrderSummary::Form_Load()
{
    // One failure skips the lists after it: if the currencies cannot be read, the account types
    // stay filled while the book sizes and traces are not loaded.
    try {
        setWindowTitle(QStringLiteral("Order Summary - ") + GenModule::branchName);
        fill(cboAccountType, QStringLiteral("SELECT DISTINCT AccountType FROM accounttypes"));
        fill(cboCurrency, QStringLiteral("SELECT DISTINCT CurrencyName FROM orders"));
        fill(cboBookSize, QStringLiteral("SELECT DISTINCT BookSize FROM orders ORDER BY BookSize DESC"));
        fill(cboTrace, QStringLiteral("SELECT DISTINCT OrderTrace FROM orders ORDER BY OrderTrace asc"));
    } catch (const VbError &e) {
        loadingError(e);
    }
    // Stands outside the try, so the boxes are hidden after a failed load too.
    for (QGroupBox *f : {frmBetweenDate, frmLimitAccounttypes, frmLimitCurrencies, frmOrderTrace, frmBookSize})
        f->hide();
}

// The texts differ, so at most one box is visible, and Text Search shows none. Identifiers found
// earlier stay in cboOrderNumber until the next lookup.
void frmOrderSummary::cboCriteria_Click()
{
    const QString chosen = cboCriteria->currentText();
    frmBetweenDate->setVisible(chosen == QLatin1String("Between Dates"));
    frmLimitAccounttypes->setVisible(chosen == QLatin1String("Limit Account Types"));
    frmLimitCurrencies->setVisible(chosen == QLatin1String("Limit Currencies"));
    frmOrderTrace->setVisible(chosen == QLatin1String("Orders In A Trace"));
    frmBookSize->setVisible(chosen == QLatin1String("Book Sizes"));
    if (chosen == QLatin1String("Text Search"))
        Platform::MsgBox(QStringLiteral("no text"));
}

// The condition is joined to the statement as it stands, so it must be fixed text with one ? for
// each entry of values, in the same order. Anything typed or picked belongs in values.
void frmOrderSummary::lookUp(const QString &condition, const QVariantList &values)
{
    try {
        // Cleared before the query, so a failure or a lookup without a match leaves an empty list
        // and not the identifiers of the previous criterion. Unlike fill, this leaves the first
        // identifier found as the current one.
        cboOrderNumber->clear();
        for (const auto &row :
             OrderSql::query(connection(), QStringLiteral("SELECT OrderID FROM orders WHERE ") + condition, values)->rows())
            cboOrderNumber->addItem(row.value(0).toString());
    } catch (const VbError &e) {
        loadingError(e);
    }
}

void frmOrderSummary::cmdSelect_Click()
{
    // Both ends belong to the range. A start date later than the end date is not refused; it
    // matches nothing.
    lookUp(QStringLiteral("orderDate >= ? AND orderDate <= ?"),
           {dtpStartdate->date().toString(QStringLiteral("yyyy-MM-dd")),
            dtpTodate->date().toString(QStringLiteral("yyyy-MM-dd"))});
}

void frmOrderSummary::cboAccountType_Click()
{
    lookUp(QStringLiteral("AccountType = ?"), {cboAccountType->currentText().trimmed()});
}

void frmOrderSummary::cboCurrency_Click()
{
    lookUp(QStringLiteral("CurrencyName = ?"), {cboCurrency->currentText().trimmed()});
}

void frmOrderSummary::cboTrace_Click() { lookUp(QStringLiteral("OrderTrace = ?"), {cboTrace->currentText().trimmed()}); }

// Queries at each change of the text, so a size typed by hand is looked up in its unfinished forms
// too, and an emptied box asks for orders whose size is empty.
void frmOrderSummary::cboBookSize_Change()
{
    lookUp(QStringLiteral("BookSize = ?"), {cboBookSize->currentText().trimmed()});
}

void frmOrderSummary::cmdClose_Click() { close(); }

// Called through the mouse-over hook set in the constructor and not by an event handler of this
// class.
void frmOrderSummary::cmdSearch_MouseMove()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("Search record"),
        QStringLiteral("After selecting a field to search ,the operator you want to search with and finally keying in "
                       "the value by which to search your record, click the search button.If the system finds any "
                       "record that meets your search criteria, it will return it, otherwise it will return nothing "
                       "meaning that there is no record in the system that meets such a Criteria. Should this "
                       "happen,change your field, operator and values until you find your record."),
        QStringLiteral("Normal"));
}

void frmOrderSummary::lstOrderSummary_MouseMove()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("Review Order"),
        QStringLiteral("All the orders that you have reviewed or are waiting reviewal will appear on this gride.")
            + QLatin1Char('\r')
            + QStringLiteral("Incase you intended to order a book and it is missing on this list then you will have to "
                             "order it again"),
        QStringLiteral("Normal"));
}
