/*
 * Takes one cheque book order for a client of the working branch, works out its cheque range and
 * identifier and hands it to OrderStore to save. Picking a client runs loadClient, which fills in
 * the details and the serial and then calls computeSeries for the first cheque number;
 * computeEndAndIdentifier derives the last number and the identifier from the boxes. Changing the
 * size, leaves or books re-enters this chain at its last step. While loadingClient_ is set, the
 * numbering and the saving both refuse to run. If the numbers on screen turn out to be taken, the
 * new ones are shown and the clerk has to place the order again.
 */
#include "orders/frmRequestOrder.h"
#include "core/WindowKeys.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "orders/ClientPickList.h"
#include "orders/OrderNumbering.h"
#include "orders/OrderSql.h"
#include "orders/OrderStore.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QVBoxLayout>
#include <cmath>

using namespace OrderNumbering;

namespace {

const QString kReminder = QStringLiteral(
    "Before you send this Order, it is important for you to review it since what you order is what will be "
    "printed. It must also be Authorized, Un authorised orders will be deemed invalid and will not be printed. "
    "Click OK to continue");

// One help entry. The control is matched against a widget's object name, shownOn is the event that
// opens the help, and the title is also the key that helpText looks up. An entry whose control
// does not exist is skipped when the filters are installed.
struct HelpText {
    const char *control;
    QEvent::Type shownOn;
    const char *title;
    const char *text;
};

// Paragraphs are joined by a carriage return, as the help window expects.
const HelpText kHelp[] = {
    {"cboClientNo", QEvent::FocusIn, "Client No",
     "The client number must be unique for each and every client unless they have a joint account.\r"
     "Pick the client from the list of the clients registered at this branch; the client's name, account type, "
     "currency and book size are then filled in and the cheque series is computed.\r"
     "A client who is not in the list must first be registered in the client register."},
    {"txtClientName", QEvent::FocusIn, "Client Name",
     "Once the client No. has been selected, the system will generate all the client information including the "
     "client Name.\r"
     "The name cannot be typed here. If it is wrong, correct it in the client details form and pick the client "
     "again."},
    {"cboAccountType", QEvent::FocusIn, "Account Type",
     "All the account types that have been registered in the system will be displayed in the account types combo "
     "box.\r"
     "The client's own account type is chosen when the client is picked. Picking another account type from the "
     "list computes the cheque series again."},
    {"cboBookSize", QEvent::FocusIn, "Book Size",
     "Different Banks have different policies that they use to geven there book sizes.\r"
     "A Very Small book has 20 leaves, a Small one 25, a Medium one 50 and a Large one 100. Choosing a size sets "
     "the number of leaves and computes the last cheque number again."},
    {"cboCurrency", QEvent::FocusIn, "Currency",
     "Different Banks have also different special foriegn currencies that they would like to be printed on there "
     "cheque books\r"
     "The client's preferred currency is chosen when the client is picked; choose another one from the list when "
     "this order needs it."},
    {"dtpdate", QEvent::FocusIn, "Order Date",
     "The user should always select order dates or else the system will either save blank dates or register an old "
     "date if the computer systems date and time are wrong.\r"
     "The date is set to today when the window opens and after every new order."},
    {"cmdRequestOrders", QEvent::Enter, "Add Button",
     "This button allow you to add Clients to your order.\r"
     "The order is kept as a pending order. It must be reviewed and authorised before it is sent to the printer."},
    {"cmdCancel", QEvent::Enter, "Cancel",
     "This button is used to cancel a Client No. that you have selected from the list in client register.\r"
     "The lists are read again and the order gets a new order trace."},
    {"cmdClose", QEvent::Enter, "Close Button",
     "This button is used to close the request an order form.\r"
     "Remember that the orders you have placed must be reviewed and authorised before they can be sent."},
};

// Only the alignment is set. There is no validator, so the box for the number of books can hold
// any text when that text is passed on for numbering or saving.
QLineEdit *numberBox(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

frmRequestOrder::frmRequestOrder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRequestOrder"));
    // The buttons do not exist yet; they are given by the object names they receive further down,
    // and those names have to match these strings.
    WindowKeys::bind(this, {QStringLiteral("cmdRequestOrders")}, {QStringLiteral("cmdClose")});
    setWindowTitle(QStringLiteral("REQUEST ORDER(S)"));

    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    // Typed text is accepted but not added to the list. A first batch of items would select the
    // first of them, so the index is put back to -1 and the box starts blank.
    auto combo = [this, &named](const char *name, const QStringList &items = {}) {
        auto *box = new QComboBox(this);
        named(box, name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(items);
        box->setCurrentIndex(-1);
        return box;
    };

    cboClientNo = combo("cboClientNo");
    cboClientNo->setMinimumWidth(260);
    // Given a function, not a reference, because the connection is created on demand and dropped
    // on close; each call fetches the one that is live.
    clientList_ = new ClientPickList([this]() -> GenConnectionClass & { return connection(); }, this);
    cboClientNo->setModel(clientList_);
    // A typed number is completed from the branch's clients that begin with it,
    // whether or not the list has read them yet.
    clientMatches_ = new QStringListModel(this);
    clientCompleter_ = new QCompleter(clientMatches_, this);
    clientCompleter_->setCaseSensitivity(Qt::CaseInsensitive);
    clientCompleter_->setCompletionMode(QCompleter::PopupCompletion);
    // Replaces the completer that an editable combo brings along, which searches only the rows
    // already in its model.
    cboClientNo->lineEdit()->setCompleter(clientCompleter_);
    txtClientName = new QLineEdit(this);
    named(txtClientName, "txtClientName");
    // Filled only by loadClient, so a name in this box shows that a client was found; placing an
    // order checks its length for that reason.
    txtClientName->setReadOnly(true);
    txtAlternateAccountNo = new QLineEdit(this);
    named(txtAlternateAccountNo, "txtAlternateAccountNo");
    cboAccountType = combo("cboAccountType");
    cboCurrency = combo("cboCurrency");
    cboBookSize = combo("cboBookSize", {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"),
                                        QStringLiteral("Very Small")});
    cboNumberOfLeaves = combo("cboNumberOfLeaves", {QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("50"),
                                                    QStringLiteral("100")});
    txtNoOfBooks = numberBox(this);
    named(txtNoOfBooks, "txtNoOfBooks");
    txtNoOfBooks->setText(QStringLiteral("1"));
    txtStartingLeafNo = numberBox(this);
    named(txtStartingLeafNo, "txtStartingLeafNo");
    txtStartingLeafNo->setReadOnly(true);
    txtEndingLeafNo = numberBox(this);
    named(txtEndingLeafNo, "txtEndingLeafNo");
    txtEndingLeafNo->setReadOnly(true);
    dtpdate = new QDateEdit(this);
    named(dtpdate, "dtpdate");
    dtpdate->setCalendarPopup(true);
    dtpdate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    txtOrderNumber = numberBox(this);
    named(txtOrderNumber, "txtOrderNumber");
    txtOrderNumber->setReadOnly(true);
    txtOrderNumber->setEnabled(false);
    txtOrderID = numberBox(this);
    named(txtOrderID, "txtOrderID");
    txtOrderID->setReadOnly(true);
    txtOrderID->setEnabled(false);
    txtOrderID->setMaxLength(255);
    txtOrderID->setMinimumWidth(230);
    txtAuthorisedBy = new QLineEdit(this);
    named(txtAuthorisedBy, "txtAuthorisedBy");
    txtAuthorisedBy->setEnabled(false);
    txtAuthorisedBy->setReadOnly(true);
    txtAuthorisedBy->setFocusPolicy(Qt::NoFocus);
    cmdRequestOrders = new QPushButton(QStringLiteral("PLACE ORDER"), this);
    named(cmdRequestOrders, "cmdRequestOrders");
    cmdCancel = new QPushButton(QStringLiteral("UN-DO/CANCEL"), this);
    named(cmdCancel, "cmdCancel");
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    named(cmdClose, "cmdClose");

    auto *request = new QGroupBox(QStringLiteral("Order Request"), this);
    auto *requestGrid = new QGridLayout(request);
    // Each field takes two grid columns, the label in c and the field in c + 1, so the second
    // block of fields starts at column 2.
    auto row = [](QGridLayout *grid, int r, int c, const QString &label, QWidget *field) {
        grid->addWidget(new QLabel(label), r, c);
        grid->addWidget(field, r, c + 1);
    };
    row(requestGrid, 0, 0, QStringLiteral("Client No:"), cboClientNo);
    row(requestGrid, 1, 0, QStringLiteral("Client Name:"), txtClientName);
    row(requestGrid, 2, 0, QStringLiteral("Alternate Acc"), txtAlternateAccountNo);
    row(requestGrid, 3, 0, QStringLiteral("Account Type:"), cboAccountType);
    row(requestGrid, 4, 0, QStringLiteral("Currency"), cboCurrency);
    row(requestGrid, 0, 2, QStringLiteral("Order Date:"), dtpdate);
    row(requestGrid, 1, 2, QStringLiteral("Order Trace"), txtOrderNumber);
    row(requestGrid, 2, 2, QStringLiteral("Order Id:"), txtOrderID);
    row(requestGrid, 3, 2, QStringLiteral("Authorised By:"), txtAuthorisedBy);

    auto *leaves = new QGroupBox(QStringLiteral("Leaf Settings"), this);
    auto *leafGrid = new QGridLayout(leaves);
    row(leafGrid, 0, 0, QStringLiteral("Book Size:"), cboBookSize);
    row(leafGrid, 1, 0, QStringLiteral("No of Leaves:"), cboNumberOfLeaves);
    row(leafGrid, 2, 0, QStringLiteral("No of Books:"), txtNoOfBooks);
    row(leafGrid, 0, 2, QStringLiteral("Starting leaf No"), txtStartingLeafNo);
    row(leafGrid, 1, 2, QStringLiteral("End Leave No."), txtEndingLeafNo);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdRequestOrders);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    buttons->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(request);
    layout->addWidget(leaves);
    layout->addLayout(buttons);

    for (const HelpText &h : kHelp)
        if (QWidget *w = findChild<QWidget *>(QLatin1String(h.control)))
            w->installEventFilter(this);
    // The mouse acts on the line edit inside the combo, so a double-click would not reach a filter
    // set on the combo alone.
    cboClientNo->lineEdit()->installEventFilter(this);
    // This box has no help entry and so got no filter from the loop above; it needs one for its
    // key releases.
    txtNoOfBooks->installEventFilter(this);

    // Runs before the signals are connected, so filling the boxes for the first time starts no
    // numbering.
    Form_Load();

    connect(cboClientNo, &QComboBox::activated, this, &frmRequestOrder::cboClientNo_Click);
    connect(cboClientNo->lineEdit(), &QLineEdit::textEdited, this, &frmRequestOrder::offerClients);
    // The text is put in the box first because loadClient reads the client number from there.
    // Setting it by code does not emit textEdited, so no new suggestions are looked up.
    connect(clientCompleter_, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &item) {
        cboClientNo->setEditText(item);
        cboClientNo_Click();
    });
    // The activated signal comes only from a choice by the user. The account type that loadClient
    // writes into the box therefore does not start the series before the load is finished.
    connect(cboAccountType, &QComboBox::activated, this, &frmRequestOrder::cboAccountType_Click);
    // Both signals are needed: choosing the size already shown changes no text, yet it must put
    // the leaves back after they were edited by hand.
    connect(cboBookSize, &QComboBox::editTextChanged, this, &frmRequestOrder::cboBookSize_Change);
    connect(cboBookSize, &QComboBox::activated, this, &frmRequestOrder::cboBookSize_Click);
    connect(cboNumberOfLeaves, &QComboBox::editTextChanged, this, &frmRequestOrder::cboNumberOfLeaves_Change);
    connect(cboNumberOfLeaves, &QComboBox::activated, this, &frmRequestOrder::cboNumberOfLeaves_Click);
    connect(cmdRequestOrders, &QPushButton::clicked, this, &frmRequestOrder::cmdRequestOrders_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmRequestOrder::cmdCancel_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmRequestOrder::cmdClose_Click);
}

frmRequestOrder::~frmRequestOrder() = default;

// The title must match exactly, including case; an unknown one gives an empty string.
QString frmRequestOrder::helpText(const QString &title)
{
    for (const HelpText &h : kHelp)
        if (title == QLatin1String(h.title))
            return QLatin1String(h.text);
    return QString();
}

GenConnectionClass &frmRequestOrder::connection()
{
    // Created on first use, and again if the window is used after a close.
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

bool frmRequestOrder::eventFilter(QObject *watched, QEvent *event)
{
    // The key release is used, not the press, because by then the box already holds the typed
    // digit and the end number is computed from the new text.
    if (watched == cboClientNo->lineEdit() && event->type() == QEvent::MouseButtonDblClick)
        cboClientNo_DblClick();
    else if (watched == txtNoOfBooks && event->type() == QEvent::KeyRelease)
        txtNoOfBooks_KeyUp();
    else if (event->type() == QEvent::FocusIn || event->type() == QEvent::Enter)
        for (const HelpText &h : kHelp)
            if (event->type() == h.shownOn && watched->objectName() == QLatin1String(h.control))
                helpAssistantModule::ShowHelpAssistant(QLatin1String(h.title), QLatin1String(h.text), QStringLiteral("Normal"));
    // The base class returns false, so the event still reaches its widget; the filter only
    // watches.
    return QWidget::eventFilter(watched, event);
}

void frmRequestOrder::closeEvent(QCloseEvent *event)
{
    // Dropped on close, since a closed widget may live on hidden and would otherwise hold its
    // connection open.
    connection_.reset();
    QWidget::closeEvent(event);
}

// Fills a list from a query and leaves the text typed in its box as it was.
void frmRequestOrder::fillList(QComboBox *box, const QString &sql)
{
    // Kept aside because setting the index to -1 also empties the edit text. The new items are
    // appended to those present, so a caller that wants a fresh list clears it first, as
    // cmdCancel_Click does.
    const QString text = box->currentText();
    QSignalBlocker block(box);
    QStringList items;
    // Runs before the box is touched: if the query throws, the list and its text stay as they
    // were.
    RecordSetPtr rs = OrderSql::query(connection(), sql);
    for (const auto &r : rs->rows())
        items << r.value(0).toString();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// The branch's clients, the first batch now and the rest as the list is scrolled.
void frmRequestOrder::loadClientList()
{
    const QString text = cboClientNo->currentText();
    // Holds back the combo's signals while its text is emptied and restored, as fillList does.
    QSignalBlocker block(cboClientNo);
    clientList_->load(GenModule::sortCode);
    cboClientNo->setCurrentIndex(-1);
    cboClientNo->setEditText(text);
}

void frmRequestOrder::offerClients(const QString &typed)
{
    QStringList found;
    // A tab marks an entry taken whole from the list, as loadClient also assumes, so there is
    // nothing left to complete.
    if (!typed.isEmpty() && !typed.contains(QLatin1Char('\t'))) {
        try {
            found = clientList_->matching(typed, 50);
        } catch (const VbError &) {
            // Nothing offered; the number can still be typed in full.
        }
    }
    // Set in every case, so that suggestions for an earlier text disappear when the box is emptied
    // or the lookup fails.
    clientMatches_->setStringList(found);
}

void frmRequestOrder::Form_Load()
{
    // Each step that fails is skipped; the window opens with what the others gave.
    auto step = [](auto &&work) {
        try {
            work();
        } catch (const VbError &) {
        }
    };
    step([this] {
        setWindowTitle(QStringLiteral("REQUEST ORDER(S) - ") + GenModule::branchName + QStringLiteral("-<user : ")
                       + GenModule::currentUser + QLatin1Char('>'));
    });
    // Must come before the client list and the order trace, which both read this branch code.
    step([] { GenModule::sortCode = GenModule::ReadIni(QStringLiteral("sortCode"), QString()); });
    step([this] { loadClientList(); });
    step([this] { fillList(cboCurrency, QStringLiteral("SELECT CurrencyName FROM currencies")); });
    step([this] { fillList(cboAccountType, QStringLiteral("SELECT AccountType FROM accounttypes")); });
    step([this] { dtpdate->setDate(QDate::currentDate()); });
    // The trace is only a proposal until the order is saved; saveOrder hands back the one that
    // counts, and it replaces this one.
    step([this] {
        orderTrace_ = nextOrderTrace(connection(), GenModule::sortCode);
        txtOrderNumber->setText(orderTrace_);
    });
}

int frmRequestOrder::accountSize() const
{
    // Rounded half to even, as a conversion to a 16-bit integer rounds.
    const double width = VbText::Val(GenModule::ReadIni(QStringLiteral("AccountSize"), QStringLiteral("10")));
    // With the usual rounding mode, 12.5 gives 12 and 13.5 gives 14. Bounding first keeps the
    // result within 16 bits: 40000 becomes 32767.
    return int(std::nearbyint(qBound(-32768.0, width, 32767.0)));
}

void frmRequestOrder::cboClientNo_Click() { loadClient(); }

// Reached through the event filter; it loads a number typed in full without a pick from the list.
void frmRequestOrder::cboClientNo_DblClick() { loadClient(); }

void frmRequestOrder::loadClient()
{
    // Stays set when the load stops early, so that nothing is computed (and
    // nothing saved) from a half-loaded client.
    loadingClient_ = true;
    try {
        QString clientNo = cboClientNo->currentText();
        // Too short to be a client number. The return is silent, but loadingClient_ stays set, so
        // no order can be placed from this state.
        if (clientNo.size() < 2)
            return;
        // A list entry carries more text after a tab. The box is cut back to the bare number
        // because computeSeries, the identifier and the saved order all read it from there.
        const int tab = clientNo.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            clientNo = clientNo.left(tab);
            cboClientNo->setEditText(clientNo);
        }
        RecordSetPtr rs = OrderSql::query(connection(),
                                          QStringLiteral("SELECT * FROM clientdetails WHERE ClientNo = ? AND SortCode = ?"),
                                          {clientNo, GenModule::sortCode});
        // The other boxes still show the previous client at this point, which is why the flag must
        // stay set on this return.
        if (rs->eof()) {
            Platform::MsgBox(QStringLiteral("This client account number does not exist. Please type the correct number"),
                             Platform::vbExclamation, QStringLiteral("Unrecognised account"));
            return;
        }
        txtClientName->setText(rs->text(QStringLiteral("ClientName")));
        txtAlternateAccountNo->setText(rs->text(QStringLiteral("AlternateClientNo")));

        const QString accountType = rs->text(QStringLiteral("AccountType"));
        // Written as text, since the type may be missing from the list. The warning does not stop
        // the load; the clerk can still pick another type, which computes the series again.
        cboAccountType->setEditText(accountType);
        if (cboAccountType->findText(accountType, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            Platform::MsgBox(QStringLiteral("This account type is no longer supported or does not exist in the banks "
                                            "account types. Please change in the clients details form."),
                             Platform::vbExclamation, QStringLiteral("Unsupported account type"));

        const QString currency = rs->text(QStringLiteral("PreferedCurrency"));
        // Treated like the account type: a currency missing from the list is shown and warned
        // about, and the load goes on.
        cboCurrency->setEditText(currency);
        if (cboCurrency->findText(currency, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            Platform::MsgBox(QStringLiteral("The currency in the client account is not supported by this bank. Please "
                                            "change from the clients details"),
                             Platform::vbExclamation, QStringLiteral("Unsupported currency detected"));

        const QString bookSize = rs->text(QStringLiteral("PreferedBookSize"));
        {
            // Holds back the change signal so that the explicit call below applies the size
            // exactly once. The leaves it sets do not number anything yet: computeEndAndIdentifier
            // returns while loadingClient_ is set, since the starting number is still the last
            // client's.
            QSignalBlocker block(cboBookSize);
            cboBookSize->setEditText(bookSize);
        }
        cboBookSize_Change(); // a new book size, even when it reads as the last one

        // A pending order only brings up a notice. The same counts supply the serial that goes
        // into the identifier, so they must be read before computeSeries runs.
        const OrderCounts counts = clientOrderCounts(connection(), GenModule::sortCode, clientNo);
        if (counts.pending > 0)
            Platform::MsgBox(QStringLiteral("You have another request pending(not sent) for this customer ") + clientNo,
                             Platform::vbInformation, QStringLiteral("Existing Order"));
        orderSerial_ = counts.serial();
        // Cleared as the last step of the try block, so an exception anywhere above leaves it set,
        // and before computeSeries, which would otherwise return at once.
        loadingClient_ = false;
    } catch (const VbError &) {
        Platform::MsgBox(QStringLiteral("A general error occured during order creation. Please ensure all details are "
                                        "entered correctly."),
                         Platform::vbOKOnly, QString());
        return;
    }
    computeSeries();
}

// The last used cheque number is looked up by account type among other things, so a new type needs
// a new starting number and not just a new end.
void frmRequestOrder::cboAccountType_Click() { computeSeries(); }

// Finds the first cheque number for the client in the box. Each way out after the loading check
// either fills the three number boxes or empties them, so numbers of another client do not remain.
void frmRequestOrder::computeSeries()
{
    if (loadingClient_)
        return;
    const QString clientNo = cboClientNo->currentText();
    // A series that is not computed here must not be the last client's: an order
    // saved with it would repeat cheque numbers already given to another account.
    auto forgetSeries = [this] {
        txtStartingLeafNo->clear();
        txtEndingLeafNo->clear();
        txtOrderID->clear();
    };
    // Both limits are inclusive: with an account size of 10, "12345" passes while "1234" and a
    // number of 11 characters are refused.
    if (clientNo.size() < 5 || clientNo.size() > accountSize()) {
        forgetSeries();
        Platform::MsgBox(QStringLiteral("Please select a customer number/account number. This parameter is compulsory."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return;
    }
    bool clientGone = false;
    // The starting number depends on the series type, the branch, the client and the account type.
    // A client that has vanished is reported through clientGone and is checked first, because it
    // needs its own message.
    const std::optional<qint64> last = lastUsedChequeNo(connection(), GenModule::SeriesType, GenModule::sortCode,
                                                        clientNo, cboAccountType->currentText(), &clientGone);
    if (clientGone) {
        // Renumbered or deleted elsewhere after its details were read.
        forgetSeries();
        Platform::MsgBox(QStringLiteral("The client account number %1 is no longer registered in branch %2: another "
                                        "workstation renumbered or deleted it while this window was loading it. "
                                        "Please select the client number from the combo again.")
                             .arg(clientNo, GenModule::sortCode),
                         Platform::vbExclamation, QStringLiteral("Unrecognised account"));
        return;
    }
    // Without a last number there is nothing to count on from; the boxes are emptied and no
    // message is shown here.
    if (!last) {
        forgetSeries();
        return;
    }
    // Must be in its box before the next call, which reads the starting number from there and
    // takes no argument.
    txtStartingLeafNo->setText(firstChequeNo(*last));
    computeEndAndIdentifier();
}

void frmRequestOrder::cboNumberOfLeaves_Change() { computeEndAndIdentifier(); }
void frmRequestOrder::cboNumberOfLeaves_Click() { computeEndAndIdentifier(); }
void frmRequestOrder::txtNoOfBooks_KeyUp() { computeEndAndIdentifier(); }

void frmRequestOrder::computeEndAndIdentifier()
{
    // A change of leaves during a load, or after one that stopped early, leaves the old numbers
    // standing; they cannot be saved because cmdRequestOrders_Click checks the same flag.
    if (loadingClient_)
        return;
    try {
        // The end is worked out from what the boxes hold now, so leaves or a number of books typed
        // by hand count just like chosen ones.
        txtEndingLeafNo->setText(
            lastChequeNo(txtStartingLeafNo->text(), cboNumberOfLeaves->currentText(), txtNoOfBooks->text()));
        // The identifier contains the ending number, so it has to be composed after that box is
        // filled and again whenever the end moves.
        txtOrderID->setText(composeOrderID(GenModule::bankInitials, GenModule::sortCode, cboClientNo->currentText(),
                                           orderSerial_, txtEndingLeafNo->text()));
    } catch (const VbError &e) {
        ErrorBoxes::trapped(e, QStringLiteral("Loading Error"));
    }
}

void frmRequestOrder::cboBookSize_Change() { applyBookSize(); }
void frmRequestOrder::cboBookSize_Click() { applyBookSize(); }

void frmRequestOrder::applyBookSize()
{
    // A text that yields no number of leaves keeps the leaves as they are. If the number is the
    // one already shown, no change signal follows and the end is not computed again.
    if (const std::optional<QString> leaves = leavesForBookSize(cboBookSize->currentText()))
        cboNumberOfLeaves->setEditText(*leaves); // a change of the leaves: recomputes the end
}

void frmRequestOrder::cmdRequestOrders_Click()
{
    try {
        // Also stops an order right after cmdCancel_Click, which empties the name but leaves the
        // client number in its box.
        if (txtClientName->text().size() < 2) {
            Platform::MsgBox(QStringLiteral("You have not specified the client name. Please select the client number "
                                            "from the combo."),
                             Platform::vbInformation, QStringLiteral("Unspecified client name"));
            return;
        }
        if (loadingClient_) {
            // A load that stopped early left the new client number beside the
            // last client's details.
            Platform::MsgBox(QStringLiteral("The client has not been loaded completely, so this order would mix the "
                                            "details of two clients. Please select the client number from the combo."),
                             Platform::vbInformation, QStringLiteral("Incomplete client details"));
            return;
        }
        // Filled from the boxes, not from the client's record, so another account type, currency
        // or book size chosen for this order is what gets saved.
        OrderStore::NewOrder order;
        order.sortCode = GenModule::sortCode;
        order.bankInitials = GenModule::bankInitials;
        order.seriesType = GenModule::SeriesType;
        order.clientNo = cboClientNo->currentText();
        order.accountSize = accountSize();
        order.clientName = txtClientName->text();
        order.alternateClientNo = txtAlternateAccountNo->text().trimmed();
        order.accountType = cboAccountType->currentText();
        order.currency = cboCurrency->currentText();
        // The box displays day first, but the order carries the ISO form: 05/03/2024 goes in as
        // "2024-03-05".
        order.orderDate = dtpdate->date().toString(QStringLiteral("yyyy-MM-dd"));
        order.books = txtNoOfBooks->text();
        order.leaves = cboNumberOfLeaves->currentText();
        order.bookSize = cboBookSize->currentText();
        // What the clerk sees is sent along with the order, so that saveOrder can answer with
        // other numbers when these no longer hold. The values are matched by position: trace,
        // serial, start, end, identifier.
        const OrderStore::Numbers shown{orderTrace_, orderSerial_, txtStartingLeafNo->text(), txtEndingLeafNo->text(),
                                        txtOrderID->text()};
        const OrderStore::SaveResult saved = OrderStore::saveOrder(connection(), order, shown);
        const QString orderId = saved.numbers.orderId;
        // Only Saved leaves the switch by break. The other cases return with the window open, so
        // the code after it runs for a stored order only.
        switch (saved.status) {
        case OrderStore::SaveStatus::Saved:
            break;
        case OrderStore::SaveStatus::NumbersTaken:
            // The clerk saves what is seen: the new numbers stand in the boxes first.
            orderTrace_ = saved.numbers.trace;
            // Kept in step with the boxes: a later change of leaves composes the identifier again
            // from this member and would bring the taken serial back.
            orderSerial_ = saved.numbers.serial;
            txtOrderNumber->setText(orderTrace_);
            txtStartingLeafNo->setText(saved.numbers.start);
            txtEndingLeafNo->setText(saved.numbers.end);
            txtOrderID->setText(orderId);
            Platform::MsgBox(OrderStore::numbersTakenText(saved.numbers), Platform::vbExclamation,
                             QStringLiteral("Order numbers taken"));
            return;
        case OrderStore::SaveStatus::ClientGone:
            Platform::MsgBox(OrderStore::clientGoneText(order.clientNo, order.sortCode), Platform::vbExclamation,
                             QStringLiteral("Unrecognised account"));
            return;
        case OrderStore::SaveStatus::Duplicate:
            Platform::MsgBox(QStringLiteral("The order ") + orderId
                                 + QStringLiteral(" has not been saved, because an order with this identifier "
                                                  "already exists; another workstation may have placed it just "
                                                  "now. Select the client number from the combo again to take "
                                                  "the next serial."),
                             Platform::vbExclamation, QStringLiteral("General data error"));
            return;
        case OrderStore::SaveStatus::NoSeries:
            // Emptied as in computeSeries, so the numbers of a series that could not be worked out
            // are not sent again.
            txtStartingLeafNo->clear();
            txtEndingLeafNo->clear();
            txtOrderID->clear();
            return;
        }
        // Shows the trace that was really stored while the question below is on screen.
        orderTrace_ = saved.numbers.trace;
        txtOrderNumber->setText(orderTrace_);
        // The second button, No, is the default, so pressing Enter ends the work with the reminder
        // and closes the window.
        const int answer = Platform::MsgBox(
            QStringLiteral("Do you want to place another order? If yes, click yes button."),
            Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2,
            QStringLiteral("Another order confirmation"));
        if (answer == Platform::vbYes) {
            // Prepares the window for the next order: the lists are read again and a new trace is
            // fetched.
            cmdCancel_Click();
        } else {
            showReminder();
            close();
        }
    } catch (const VbError &e) {
        if (!e.description.isEmpty()) // a broken connection has had its box
            Platform::MsgBox(e.description, Platform::vbExclamation, QStringLiteral("General data error"));
    }
}

// Returns the window to a fresh order by emptying the lists and boxes first and then running
// Form_Load, which fills the lists, sets today's date and takes the next trace. A step that fails
// is skipped, as it is there.
void frmRequestOrder::cmdCancel_Click()
{
    auto step = [](auto &&work) {
        try {
            work();
        } catch (const VbError &) {
        }
    };
    // These lists have to be emptied here because fillList appends; without it, each currency and
    // account type would appear twice after the first cancel.
    for (QComboBox *list : {cboClientNo, cboCurrency, cboAccountType}) {
        step([list] {
            // Emptying a list leaves the text in its box.
            const QString text = list->currentText();
            QSignalBlocker block(list);
            list->clear();
            list->setEditText(text);
        });
    }
    txtClientName->clear();
    txtStartingLeafNo->clear();
    txtEndingLeafNo->clear();
    // Set by code, so no key release follows and no numbers are computed from the emptied starting
    // box.
    txtNoOfBooks->setText(QStringLiteral("1"));
    Form_Load();
}

// Reached from the Close button and from answering No after an order. Closing by the window frame
// goes straight to closeEvent and does not show it.
void frmRequestOrder::showReminder() { Platform::MsgBox(kReminder, Platform::vbInformation, QString()); }

void frmRequestOrder::cmdClose_Click()
{
    showReminder();
    close();
}
