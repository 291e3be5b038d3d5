/*
 * Shows the cached orders in a grid, stores a newly typed order and deletes a listed one. The
 * toolbar drives it: its buttons lead to tblPlaceorders_ButtonClick, which switches the button
 * states, stores the boxes through saveCachedOrder or deletes the order of the current grid row,
 * and reloads. readGrid fills dtgUnsentOrders and gridOrders_ together, row for row, and a
 * deletion depends on that match. The order of kButtons fixes the order of the toolbar, on which
 * setToolbarButtons relies.
 */
#include "orders/frmPlaceOrders.h"
#include "orders/OrderMoves.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QAction>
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
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One toolbar button. The key serves both as the object name of the action and as the text that
// tblPlaceorders_ButtonClick tells the buttons apart by.
struct Button {
    const char *key;
    const char *toolTip;
    QStyle::StandardPixmap icon;
};
// The order must stay that of the parameters of setToolbarButtons, which reaches the actions by
// position. A new entry in the middle would shift the states of the buttons after it.
const Button kButtons[] = {
    {"AddNewOrder", "Add a client to your order", QStyle::SP_FileIcon},
    {"EditRecord", "Edit the selected client series", QStyle::SP_FileDialogDetailedView},
    {"UpdateRecord", "Update your order", QStyle::SP_DialogSaveButton},
    {"Cancel", "Cancel changes made before updating", QStyle::SP_DialogCancelButton},
    {"Delete", "Delete a client from your order", QStyle::SP_TrashIcon},
    {"Search", "Search client", QStyle::SP_FileDialogContentsView},
    {"Refresh", "Refresh your order", QStyle::SP_BrowserReload},
};

// Makes a read-only grid where a click selects one whole row, so the current row stands for one
// order. Sorting is left off: it would move the rows of dtgUnsentOrders away from their entries in
// gridOrders_.
QTableWidget *makeGrid(const char *name, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    return grid;
}

// Puts the caption above the grid on a page of its own. The grid is made with the window as its
// parent and passes to the page here, so it is shown and deleted with its tab.
QWidget *gridPage(QTableWidget *grid, const QString &caption, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(caption, page));
    layout->addWidget(grid, 1);
    grid->setParent(page);
    return page;
}

// Read from the settings at each call, so a sort code stored while the window is open is picked
// up.
QString storedSortCode()
{
    return Platform::GetSetting(Platform::appTitle(), QStringLiteral("Settings"), QStringLiteral("sortCode"));
}

} // namespace

const QStringList &frmPlaceOrders::buttonKeys()
{
    // Built once, on the first call, from the table the toolbar is made from, so the two cannot
    // differ.
    static const QStringList keys = [] {
        QStringList k;
        for (const Button &b : kButtons)
            k << QLatin1String(b.key);
        return k;
    }();
    return keys;
}

frmPlaceOrders::frmPlaceOrders(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPlaceOrders"));
    setWindowTitle(QStringLiteral("Place orders - (cached orders but not sent)"));

    tblPlaceorders = new QToolBar(this);
    tblPlaceorders->setObjectName(QStringLiteral("tblPlaceorders"));
    for (const Button &b : kButtons) {
        const QString key = QLatin1String(b.key);
        QAction *a = tblPlaceorders->addAction(style()->standardIcon(b.icon), QString());
        a->setObjectName(key);
        a->setToolTip(QLatin1String(b.toolTip));
        // The key is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        connect(a, &QAction::triggered, this, [this, key] { tblPlaceorders_ButtonClick(key); });
    }

    tblOrderGrid = new QTabWidget(this);
    tblOrderGrid->setObjectName(QStringLiteral("tblOrderGrid"));
    dtgCachedOrders = makeGrid("dtgCachedOrders", this);
    dtgOrdersReceived = makeGrid("dtgOrdersReceived", this);
    dtgUnsentOrders = makeGrid("dtgUnsentOrders", this);
    tblOrderGrid->addTab(gridPage(dtgCachedOrders, QStringLiteral("Cached orders"), tblOrderGrid),
                         QStringLiteral("&All Orders"));
    tblOrderGrid->addTab(gridPage(dtgOrdersReceived, QStringLiteral("Received orders"), tblOrderGrid),
                         QStringLiteral(" Orders &Received"));
    tblOrderGrid->addTab(gridPage(dtgUnsentOrders, QStringLiteral("This is a list of all unsent orders"), tblOrderGrid),
                         QStringLiteral("&Unsent Orders"));

    auto *fraChequebookdetails = new QGroupBox(QStringLiteral("Cheque Book Details"), this);
    fraChequebookdetails->setObjectName(QStringLiteral("fraChequebookdetails"));
    auto line = [fraChequebookdetails](const char *name) {
        auto *e = new QLineEdit(fraChequebookdetails);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    // An editable list also takes text that is not among its entries, and saveCachedOrder passes
    // on whatever it shows. Of the lists below only the currency has to be picked.
    auto combo = [fraChequebookdetails](const char *name, bool editable) {
        auto *c = new QComboBox(fraChequebookdetails);
        c->setObjectName(QLatin1String(name));
        c->setEditable(editable);
        return c;
    };
    txtSortCode = line("txtSortCode");
    cboClientNo = combo("cboClientNo", true);
    txtClientName = line("txtClientName");
    txtAuthorisedBy = line("txtAuthorisedBy");
    txtOrderID = line("txtOrderID");
    cboAccountType = combo("cboAccountType", true);
    cboCurrency = combo("cboCurrency", false);
    dtpdate = new QDateEdit(QDate::currentDate(), fraChequebookdetails);
    dtpdate->setObjectName(QStringLiteral("dtpdate"));
    dtpdate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpdate->setCalendarPopup(true);
    cboBookSize = combo("cboBookSize", true);
    cboBookSize->addItems({QStringLiteral("Small"), QStringLiteral("Large"), QStringLiteral("Medium"),
                           QStringLiteral("Custom"), QStringLiteral("Very Small")});
    // Nothing is chosen at first, so the first size is not stored for a user who skipped the list.
    cboBookSize->setCurrentIndex(-1);
    cboNumberOfLeaves = combo("cboNumberOfLeaves", true);
    cboNumberOfLeaves->addItems({QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")});
    cboNumberOfLeaves->setCurrentIndex(-1);
    txtNoOfBooks = line("txtNoOfBooks");
    txtStartingLeafNo = line("txtStartingLeafNo");
    txtendleafno = line("txtendleafno");

    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("Sort Code:"), txtSortCode);
    left->addRow(QStringLiteral("Client No:"), cboClientNo);
    left->addRow(QStringLiteral("Client Name:"), txtClientName);
    left->addRow(QStringLiteral("Authorised By:"), txtAuthorisedBy);
    left->addRow(QStringLiteral("Order Id:"), txtOrderID);
    left->addRow(QStringLiteral("Account Type:"), cboAccountType);
    auto *right = new QFormLayout;
    right->addRow(QStringLiteral("Currency"), cboCurrency);
    right->addRow(QStringLiteral("Order Date:"), dtpdate);
    right->addRow(QStringLiteral("Book Size:"), cboBookSize);
    right->addRow(QStringLiteral("No of Leaves:"), cboNumberOfLeaves);
    right->addRow(QStringLiteral("No of Books:"), txtNoOfBooks);
    right->addRow(QStringLiteral("Starting leaf No"), txtStartingLeafNo);
    right->addRow(QStringLiteral("End Leave No."), txtendleafno);
    auto *details = new QHBoxLayout(fraChequebookdetails);
    details->addLayout(left, 1);
    details->addLayout(right, 1);

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    // As the menu bar of the layout, the toolbar runs along the top edge, outside the margins
    // around the other widgets.
    layout->setMenuBar(tblPlaceorders);
    layout->addWidget(tblOrderGrid, 1);
    layout->addWidget(fraChequebookdetails);
    layout->addLayout(bottom);

    WindowKeys::bind(this, {}, {QStringLiteral("cmdClose")});
    // Needs the toolbar, the grids and the lists made above, since it fills or switches them.
    Form_Load();

    // The sort code box is still empty here, because Form_Load does not fill it. AddNewOrder does,
    // and so does the first keystroke in the box.
    connect(txtSortCode, &QLineEdit::textChanged, this, &frmPlaceOrders::txtSortCode_Change);
    connect(cmdClose, &QPushButton::clicked, this, &frmPlaceOrders::cmdClose_Click);
    installHelp();
}

// Defined where GenConnectionClass is a whole type, as the unique_ptr needs in order to delete it.
frmPlaceOrders::~frmPlaceOrders() = default;

QSize frmPlaceOrders::sizeHint() const { return {900, 600}; }

// Made when first asked for, which is during the constructor through readGrid, and then shared by
// the reads, the insert and the delete.
GenConnectionClass &frmPlaceOrders::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}


void frmPlaceOrders::closeEvent(QCloseEvent *event)
{
    // Gives the connection up at closing without waiting for the window to be deleted; a later use
    // makes a new one.
    connection_.reset();
    QWidget::closeEvent(event);
}

// Reloads the grid from the pending orders and rebuilds gridOrders_ beside it. Entry r of
// gridOrders_ is the order shown in row r, so whatever changes one must change the other.
void frmPlaceOrders::readGrid()
{
    dtgUnsentOrders->clear();
    dtgUnsentOrders->setRowCount(0);
    dtgUnsentOrders->setColumnCount(0);
    // Emptied before the query, together with the grid. When no open record set comes back, no old
    // order is left that a deletion could reach.
    gridOrders_.clear();
    RecordSetPtr rs = connection().GetRecordSet(QStringLiteral("SELECT * FROM cachedorders"));
    if (!rs || !rs->isOpen())
        return;
    dtgUnsentOrders->setColumnCount(rs->fieldCount());
    dtgUnsentOrders->setHorizontalHeaderLabels(rs->fieldNames());
    // The rows and columns must exist before the cells are set, as the table does not grow by
    // itself.
    dtgUnsentOrders->setRowCount(rs->recordCount());
    int r = 0;
    for (; !rs->eof(); rs->moveNext(), ++r) {
        for (int c = 0; c < rs->fieldCount(); ++c) {
            // Dates are written as yyyy-MM-dd, like the date box, and do not depend on the default
            // text form of a date.
            const QVariant v = rs->field(c);
            dtgUnsentOrders->setItem(r, c, new QTableWidgetItem(v.typeId() == QMetaType::QDate
                                                                     ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                                     : v.toString()));
        }
        // Taken while the record set still stands on this row, before moveNext. It keeps the order
        // as it was listed, which deletePending later needs.
        gridOrders_ << OrderMoves::listedFrom(*rs);
    }
    dtgUnsentOrders->resizeColumnsToContents();
    // Makes the first order the current one, so after each reload a deletion applies to row 0
    // until the user selects another. An empty grid has no current row.
    if (r > 0)
        dtgUnsentOrders->setCurrentCell(0, 0);
}

// Fills a list from the first column of the statement. The list is cleared first, so without an
// open record set it stays empty and does not keep old entries.
void frmPlaceOrders::fillList(QComboBox *list, const QString &sql)
{
    list->clear();
    RecordSetPtr rs = connection().GetRecordSet(sql);
    if (!rs || !rs->isOpen())
        return;
    for (const auto &row : rs->rows())
        list->addItem(row.value(0).toString());
    // The first entry added became the current one; this takes the choice back and also empties
    // the text of an editable list.
    list->setCurrentIndex(-1);
}

// Serves as the reset after an update, a cancel or a delete as well as the first load. The client
// number, account type and currency lose their choice, while the text boxes, the book size and the
// number of leaves keep theirs.
void frmPlaceOrders::Form_Load()
{
    readGrid();
    // The resting state: Update and Cancel are off until AddNewOrder or EditRecord turns them on.
    setToolbarButtons(true, true, false, false, true, true, true);
    fillList(cboClientNo, QStringLiteral("SELECT ClientNo FROM clientdetails"));
    fillList(cboAccountType, QStringLiteral("SELECT AccountType FROM accounttypes"));
    // The currencies register names its currencies in CurrencyName.
    fillList(cboCurrency, QStringLiteral("SELECT CurrencyName FROM currencies"));
}

void frmPlaceOrders::setToolbarButtons(bool add, bool edit, bool update, bool cancel, bool del, bool search,
                                       bool refresh)
{
    const bool states[] = {add, edit, update, cancel, del, search, refresh};
    const QList<QAction *> actions = tblPlaceorders->actions();
    // Stops at the shorter of the toolbar and the seven states, so neither is read past its end.
    for (int i = 0; i < actions.size() && i < 7; ++i)
        actions[i]->setEnabled(states[i]);
}

void frmPlaceOrders::txtSortCode_Change()
{
    // The box shows the stored branch and nothing else.
    const QString stored = storedSortCode();
    // Undoes typing at once: each change that differs from the stored code is replaced by it.
    if (txtSortCode->text() != stored) {
        // Without the blocker setText would enter this slot a second time, only to find the texts
        // equal.
        const QSignalBlocker block(txtSortCode);
        txtSortCode->setText(stored);
    }
}

// Handles the buttons by key. The states set by AddNewOrder and EditRecord last until an update,
// cancel or delete ends in Form_Load; Refresh reads the grid again and leaves the buttons and
// boxes alone.
void frmPlaceOrders::tblPlaceorders_ButtonClick(const QString &key)
{
    try {
        if (key == QLatin1String("AddNewOrder")) {
            setToolbarButtons(false, true, true, true, false, true, true);
            const QSignalBlocker block(txtSortCode);
            txtSortCode->setText(storedSortCode());
        } else if (key == QLatin1String("EditRecord")) {
            setToolbarButtons(false, true, true, true, false, true, true);
        } else if (key == QLatin1String("UpdateRecord")) {
            // A client name is the only box required here. The other values go on as typed, and
            // OrderMoves::insertTyped may still refuse them.
            if (!txtClientName->text().isEmpty()) {
                if (saveCachedOrder())
                    Platform::MsgBox(QStringLiteral("Changes successfully made"));
            } else {
                Platform::MsgBox(QStringLiteral("This action is not allowed because you cannot update a blank record. "
                                                "Please enter all details before you click update button."));
            }
            // Runs whether the order was stored, refused or blank, so after a refusal too the
            // three database lists have to be chosen again.
            Form_Load();
        } else if (key == QLatin1String("Cancel")) {
            Platform::MsgBox(QStringLiteral("Action canceled"));
            readGrid();
            Form_Load();
        } else if (key == QLatin1String("Delete")) {
            if (!txtClientName->text().isEmpty()) {
                if (Platform::MsgBox(QStringLiteral("Are you sure you want to delete the selected order?"),
                                     Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Deletion confirmation"))
                    == Platform::vbYes) {
                    // The order to delete comes from the grid row and not from the boxes; the
                    // client name only decides whether the question is asked.
                    const int row = dtgUnsentOrders->currentRow();
                    // With three orders the valid rows are 0 to 2, and a grid without a current
                    // row gives -1. The check keeps at() inside the list.
                    if (row < 0 || row >= gridOrders_.size())
                        throw VbError::objectNotSet();
                    // Only the order as the grid shows it.
                    const OrderMoves::Result result = OrderMoves::deletePending(connection(), gridOrders_.at(row));
                    // A refusal is told here and is not thrown, so the reload below still follows
                    // and shows the orders as they now stand.
                    if (!result.done())
                        Platform::MsgBox(result.message, Platform::vbExclamation, OrderMoves::raceTitle());
                } else {
                    Platform::MsgBox(QStringLiteral("Deletion cancelled"), Platform::vbInformation,
                                     QStringLiteral("Deletion cancelled"));
                }
            } else {
                Platform::MsgBox(QStringLiteral("This action is not allowed because you cannot delete a blank record. "
                                                "Please select a record then click Delete button."));
            }
            // Reads the orders again after a deletion, a refusal or a No alike, which brings the
            // rows and gridOrders_ up to date together.
            Form_Load();
        } else if (key == QLatin1String("Refresh")) {
            readGrid();
        }
    } catch (const VbError &e) {
        // An empty text: GetRecordSet showed the box already.
        if (!e.description.isEmpty())
            Platform::MsgBox(QString::number(e.number) + QStringLiteral(": ") + e.description, Platform::vbExclamation,
                             QStringLiteral("Place orders error"));
    }
}

// Stored as typed, under the branch's numbering lock; a refused row is
// reported, never announced as saved.
bool frmPlaceOrders::saveCachedOrder()
{
    // The values go by position: sort code, authoriser, order id, account type, currency, date,
    // books, leaves, size, first leaf, last leaf, client name, client number. They are nearly all
    // plain texts, so two swapped entries would still compile and end up in the wrong fields.
    const OrderMoves::Result result = OrderMoves::insertTyped(
        connection(),
        {txtSortCode->text(), txtAuthorisedBy->text(), txtOrderID->text(), cboAccountType->currentText(),
         cboCurrency->currentText(), dtpdate->date().toString(QStringLiteral("yyyy-MM-dd")), txtNoOfBooks->text(),
         cboNumberOfLeaves->currentText(), cboBookSize->currentText(), txtStartingLeafNo->text(),
         txtendleafno->text(), txtClientName->text(), cboClientNo->currentText()});
    // Returning false keeps the caller from announcing a success. An error thrown by the insert
    // passes through to the catch in tblPlaceorders_ButtonClick.
    if (!result.done()) {
        Platform::MsgBox(result.message, Platform::vbExclamation, QStringLiteral("Place orders error"));
        return false;
    }
    Platform::MsgBox(QStringLiteral("changes successfully made to your system"));
    return true;
}

void frmPlaceOrders::cmdClose_Click() { close(); }

// Ties a help text to each control: on focus where something is entered or chosen, on mouse-over
// for the grids, the date and the Close button.
void frmPlaceOrders::installHelp()
{
    using helpAssistantModule::onFocus;
    using helpAssistantModule::onMouseOver;
    // Returns a function that keeps only the two pointers, so the texts must be string literals,
    // which last as long as the program. They are read as Latin-1, so other characters would show
    // wrongly.
    auto help = [](const char *title, const char *text) {
        return [title, text] {
            helpAssistantModule::ShowHelpAssistant(QLatin1String(title), QLatin1String(text), QStringLiteral("normal"));
        };
    };
    onFocus(cboAccountType, help("Account Type", "The account type follows from the client number you chose."));
    onFocus(cboBookSize, help("Book size", "Choose the size of cheque book the client ordered."));
    onFocus(cboClientNo, help("Search client", "Find the client by typing or choosing the account number."));
    onFocus(cboCurrency, help("Currency Type", "Choose the currency of the client's account."));
    onFocus(cboNumberOfLeaves, help("Number of leaves", "Choose the number of leaves in each book."));
    onMouseOver(cmdClose, help("Close", "Closing this form does not end the application."));
    // The help function takes no arguments; Qt lets a slot leave out those of the signal, here the
    // row and the column.
    connect(dtgCachedOrders, &QTableWidget::cellClicked, this,
            help("Order selected", "The order you selected is the one the toolbar acts on."));
    onMouseOver(dtgCachedOrders, help("Cached orders", "This grid shows the orders waiting to be sent."));
    onMouseOver(dtgOrdersReceived, help("Order date", "Choose the date of the order."));
    onMouseOver(dtpdate, help("Order date", "Choose the date of the order."));
    onFocus(txtAuthorisedBy, help("Authorised by", "The branch manager who authorises the order."));
    onFocus(txtClientName, help("Client name", "The client's name follows from the client number."));
    onFocus(txtendleafno, help("End Leave No.", "The ending cheque number, computed from the series."));
    // Tied to the text and not to the focus, so the help shows at each change of the number of
    // books.
    connect(txtNoOfBooks, &QLineEdit::textChanged, this,
            help("number of books", "Type the number of books the client ordered."));
    onFocus(txtOrderID, help("Order id", "Type the identifier of the order."));
    onFocus(txtStartingLeafNo, help("Starting leaf No", "Type the first cheque number of the series."));
}
