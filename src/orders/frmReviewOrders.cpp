/*
 * Shows rows of the cachedorders table in a tree and lets the user delete, reject, clear, edit or
 * export them. Startup, the List button, Refresh and a typing pause meet in cmdList_Click, where
 * listOrders turns the search box, branch check box and sort boxes into one parameterised
 * statement for the model to run. Delete and Reject take the selected row, hand it to OrderMoves
 * after a confirmation and list again, so the tree follows the table. Listing and moves share one
 * connection, made on first use and dropped when the window closes.
 */
#include "orders/frmReviewOrders.h"
#include "orders/OrderListModel.h"
#include "orders/OrderMoves.h"
#include "orders/OrderSql.h"
#include "orders/ReviewExport.h"
#include "orders/frmModifySeries.h"
#include "orders/frmRequestOrder.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "reports/ProgressBox.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Title for failures of the toolbar commands; failures while listing are titled "Listing Error"
// instead.
const QString kLoadingError = QStringLiteral("Loading Error");

// One toolbar entry. The key is at once the caption, the object name and the text
// tblReviewOrders_ButtonClick compares, so a key changed here must be changed there too, or its
// button does nothing.
struct ToolbarButton {
    const char *key;
    const char *toolTip;
    QStyle::StandardPixmap icon;
    // False leaves the action greyed out; the dispatcher has no branch for those keys.
    bool acts;
};

// Edit, Update and Search have nothing to do here: they are shown, not offered.
const ToolbarButton kButtons[] = {
    {"Add", "Add another order request", QStyle::SP_FileIcon, true},
    {"Edit", "Edit the selected order", QStyle::SP_FileDialogDetailedView, false},
    {"Update", "Update The Changes Made", QStyle::SP_DialogSaveButton, false},
    {"Reject Order", "Reject the selected order and send it back to its branch", QStyle::SP_ArrowBack, true},
    {"Delete", "Delete The selected order record", QStyle::SP_TrashIcon, true},
    {"Search", "Search  for an record", QStyle::SP_FileDialogContentsView, false},
    {"Refresh", "Refresh the list", QStyle::SP_BrowserReload, true},
    {"Close", "Close", QStyle::SP_DialogCloseButton, true},
};

// Columns the search text is matched against. listOrders adds one LIKE and one bound value per
// entry, so the placeholders and values stay in step when a column is added.
const char *const kSearchColumns[] = {"OrderTrace", "SortCode", "OrderID", "ClientName", "AccountType",
                                      "CurrencyName"};

} // namespace

// Serves twice: it fills the Sort By box, and listOrders checks the chosen name against it before
// putting it into the SQL. Each entry must therefore be a real column of cachedorders.
const QStringList &frmReviewOrders::sortColumns()
{
    static const QStringList columns = {QStringLiteral("OrderTrace"), QStringLiteral("SortCode"),
                                        QStringLiteral("OrderID"),    QStringLiteral("ClientNo"),
                                        QStringLiteral("ClientName"), QStringLiteral("AuthorisedBy"),
                                        QStringLiteral("AccountType")};
    return columns;
}

const QStringList &frmReviewOrders::sortMethods()
{
    // These words go into the ORDER BY clause as they stand, so they have to remain SQL keywords.
    static const QStringList methods = {QStringLiteral("ASC"), QStringLiteral("DESC")};
    return methods;
}

// Builds the widgets, then the model, then the layout, and lists the orders before it returns.
// Form_Load therefore has to stay below the creation of the combo boxes, the model and the timer,
// all of which a listing or its follow-ups use.
frmReviewOrders::frmReviewOrders(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReviewOrders"));
    setWindowTitle(QStringLiteral("Review Orders"));

    tblReviewOrders = new QToolBar(this);
    tblReviewOrders->setObjectName(QStringLiteral("tblReviewOrders"));
    tblReviewOrders->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tblReviewOrders->setIconSize(QSize(20, 20));
    for (const ToolbarButton &b : kButtons) {
        const QString key = QLatin1String(b.key);
        QAction *a = tblReviewOrders->addAction(style()->standardIcon(b.icon), key);
        a->setObjectName(key);
        a->setToolTip(QLatin1String(b.toolTip));
        a->setEnabled(b.acts);
        // The key is captured by value because the loop's own string is gone by the time the
        // button is pressed.
        connect(a, &QAction::triggered, this, [this, key] { tblReviewOrders_ButtonClick(key); });
        if (key == QLatin1String("Delete")) {
            auto *menu = new QMenu(this);
            QAction *clear = menu->addAction(QStringLiteral("Clear All Pending Orders"));
            clear->setObjectName(QStringLiteral("Clear"));
            connect(clear, &QAction::triggered, this,
                    [this] { tblReviewOrders_ButtonMenuClick(QStringLiteral("Clear")); });
            a->setMenu(menu);
            // MenuButtonPopup splits the button: a click on its face still deletes the selected
            // order, while the arrow opens the menu with the clear command.
            if (auto *button = qobject_cast<QToolButton *>(tblReviewOrders->widgetForAction(a)))
                button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }

    txtSearchStr = new QLineEdit(this);
    txtSearchStr->setObjectName(QStringLiteral("txtSearchStr"));
    chkFilterAsYouType = new QCheckBox(QStringLiteral("Filter as you type"), this);
    chkFilterAsYouType->setObjectName(QStringLiteral("chkFilterAsYouType"));
    chkFilterAsYouType->setChecked(true);
    chkShowOtherBranches = new QCheckBox(QStringLiteral("Show Other Branches"), this);
    chkShowOtherBranches->setObjectName(QStringLiteral("chkShowOtherBranches"));
    cboSortBy = new QComboBox(this);
    cboSortBy->setObjectName(QStringLiteral("cboSortBy"));
    cboSortBy->addItems(sortColumns());
    cboSortMethod = new QComboBox(this);
    cboSortMethod->setObjectName(QStringLiteral("cboSortMethod"));
    cboSortMethod->addItems(sortMethods());
    cmdList = new QPushButton(QStringLiteral("&List"), this);
    cmdList->setObjectName(QStringLiteral("cmdList"));
    cmdExport = new QPushButton(QStringLiteral("&Export List"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    lstReviewOrders = new QTreeView(this);
    lstReviewOrders->setObjectName(QStringLiteral("lstReviewOrders"));
    lstReviewOrders->setRootIsDecorated(false);
    // Equal row heights spare the view from measuring each row, which matters for long lists.
    lstReviewOrders->setUniformRowHeights(true);
    lstReviewOrders->setAlternatingRowColors(true);
    orders_ = new OrderListModel(OrderListModel::Kind::Review, lstReviewOrders);
    lstReviewOrders->setModel(orders_);
    // A listed order is always the selected one, as the row actions expect; one
    // the user picked while rows still arrive stays picked.
    connect(orders_, &QAbstractItemModel::rowsInserted, this, [this] {
        // Runs for each batch of inserted rows, but picks the first row just when nothing is
        // current, so later batches do not move the selection.
        if (!lstReviewOrders->currentIndex().isValid())
            lstReviewOrders->setCurrentIndex(orders_->index(0, 0));
    });
    typingTimer_ = new QTimer(this);
    typingTimer_->setSingleShot(true);
    // Milliseconds of quiet before listing. With keys at 0, 100 and 200 ms, each one restarts the
    // timer, and a single listing starts at about 500 ms.
    typingTimer_->setInterval(300);
    connect(typingTimer_, &QTimer::timeout, this, &frmReviewOrders::typingPaused);
    lstReviewOrders->setColumnWidth(0, 220);
    lstReviewOrders->setColumnWidth(3, 170);

    auto *filter = new QGridLayout;
    auto *searchLabel = new QLabel(QStringLiteral("Search String"), this);
    searchLabel->setBuddy(txtSearchStr);
    auto *sortLabel = new QLabel(QStringLiteral("Sort By"), this);
    sortLabel->setBuddy(cboSortBy);
    auto *methodLabel = new QLabel(QStringLiteral("Sort Method"), this);
    methodLabel->setBuddy(cboSortMethod);
    filter->addWidget(searchLabel, 0, 0);
    filter->addWidget(txtSearchStr, 0, 1, 1, 3);
    filter->addWidget(chkFilterAsYouType, 0, 4);
    filter->addWidget(chkShowOtherBranches, 0, 5);
    filter->addWidget(sortLabel, 1, 0);
    filter->addWidget(cboSortBy, 1, 1);
    filter->addWidget(methodLabel, 1, 2);
    filter->addWidget(cboSortMethod, 1, 3);
    filter->setColumnStretch(1, 1);
    filter->setColumnStretch(3, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdList);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdClose);
    filter->addLayout(buttons, 1, 4, 1, 2);

    auto *layout = new QVBoxLayout(this);
    // The toolbar takes the layout's menu bar place, which keeps it at the top edge, outside the
    // margins around the other widgets.
    layout->setMenuBar(tblReviewOrders);
    layout->addLayout(filter);
    layout->addWidget(lstReviewOrders, 1);

    setTabOrder(txtSearchStr, chkFilterAsYouType);
    setTabOrder(chkFilterAsYouType, chkShowOtherBranches);
    setTabOrder(chkShowOtherBranches, cboSortBy);
    setTabOrder(cboSortBy, cboSortMethod);
    setTabOrder(cboSortMethod, cmdList);
    setTabOrder(cmdList, cmdExport);
    setTabOrder(cmdExport, cmdClose);
    setTabOrder(cmdClose, lstReviewOrders);

    // QLineEdit has no signal for gaining focus, so the window watches the box's events in
    // eventFilter.
    txtSearchStr->installEventFilter(this);
    WindowKeys::bind(this, {QStringLiteral("cmdList")}, {QStringLiteral("cmdClose")});

    // Starts the first listing, so a new window already shows orders without a click on List.
    Form_Load();

    connect(txtSearchStr, &QLineEdit::textChanged, this, &frmReviewOrders::txtSearchStr_Change);
    connect(cmdList, &QPushButton::clicked, this, &frmReviewOrders::cmdList_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmReviewOrders::cmdExport_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmReviewOrders::cmdClose_Click);
    connect(lstReviewOrders, &QTreeView::doubleClicked, this, &frmReviewOrders::lstReviewOrders_DblClick);
}

frmReviewOrders::~frmReviewOrders() = default;

QSize frmReviewOrders::sizeHint() const { return {980, 480}; }

// Connects on first use and hands out the same connection afterwards. After closeEvent has dropped
// it, the next call makes a new one, so callers should not keep the reference beyond a close.
GenConnectionClass &frmReviewOrders::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

bool frmReviewOrders::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSearchStr && event->type() == QEvent::FocusIn)
        txtSearchStr_GotFocus();
    // The event is passed on rather than swallowed, so the box still gets its cursor and normal
    // focus handling.
    return QWidget::eventFilter(watched, event);
}


void frmReviewOrders::closeEvent(QCloseEvent *event)
{
    // Released on close and not left to the destructor, since a closed window object can live on.
    // Showing and listing again simply reconnects.
    connection_.reset();
    QWidget::closeEvent(event);
}

void frmReviewOrders::Form_Load()
{
    // setCurrentText on a box that is not editable selects a matching entry and does nothing if
    // there is none, so both defaults must be in sortColumns and sortMethods.
    cboSortBy->setCurrentText(QStringLiteral("OrderID"));
    cboSortMethod->setCurrentText(QStringLiteral("ASC"));
    cmdList_Click();
}

void frmReviewOrders::cmdList_Click()
{
    // Catches what is thrown before listOrders returns. Errors the model reports go to the handler
    // passed to it, which shows the same kind of box.
    try {
        listOrders();
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbOKCancel + Platform::vbInformation, QStringLiteral("Listing Error"));
    }
}

// Builds the WHERE clause and the value list side by side; the values are bound by position, so
// each must be appended in the order its question mark appears. With other branches hidden there
// are seven values, the sort code and six search patterns; with them shown, just the six patterns.
void frmReviewOrders::listOrders()
{
    const QString search = txtSearchStr->text().trimmed();
    QVariantList values;
    QString sql = QStringLiteral("SELECT ") + OrderListModel::selectList() + QStringLiteral(" FROM cachedorders WHERE ");
    if (!chkShowOtherBranches->isChecked()) {
        sql += QStringLiteral("SortCode = ? AND ");
        // The working branch's code is read from the settings at each listing, so a changed
        // setting takes effect at the next one.
        values << GenModule::ReadIni(QStringLiteral("sortCode"), QString()).trimmed();
    }
    QStringList contains;
    for (const char *column : kSearchColumns) {
        contains << QLatin1String(column) + QStringLiteral(" LIKE ?");
        values << OrderSql::likeContains(search);
    }
    // The brackets matter: AND binds tighter than OR, so without them the branch condition would
    // limit just the OrderTrace match, and rows of other branches would come in through the
    // remaining columns.
    sql += QLatin1Char('(') + contains.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // Only names from the two lists reach the statement.
    const QString sortBy =
        sortColumns().contains(cboSortBy->currentText()) ? cboSortBy->currentText() : QStringLiteral("OrderID");
    // Column names and sort directions cannot be bound as values, so they are joined into the
    // text, and anything not in the lists falls back to OrderID or ASC.
    const QString method =
        sortMethods().contains(cboSortMethod->currentText()) ? cboSortMethod->currentText() : QStringLiteral("ASC");
    sql += QStringLiteral(" ORDER BY ") + sortBy + QLatin1Char(' ') + method;

    // The statement and its values are captured as copies, so the callback does not depend on this
    // method's locals if it runs after the method has returned. The connection is fetched inside
    // the callback, when the query actually runs.
    orders_->list(
        sql, values, [this, sql, values] { return OrderSql::query(connection(), sql, values); },
        [](const VbError &e) {
            Platform::MsgBox(e.description, Platform::vbOKCancel + Platform::vbInformation,
                             QStringLiteral("Listing Error"));
        });
}

void frmReviewOrders::waitForRows() { orders_->waitForRows(); }

// Turns the tree's current row into the order that OrderMoves works on. With no current row, as in
// an empty list, it throws, and the toolbar handler shows the error instead of moving anything.
OrderMoves::Listed frmReviewOrders::selectedOrder() const
{
    const QModelIndex current = lstReviewOrders->currentIndex();
    if (!current.isValid())
        throw VbError::objectNotSet();
    return orders_->listed(current.row());
}

// A move that another workstation beat is told in one box; the list then shows
// the orders as they are now.
void frmReviewOrders::tell(const OrderMoves::Result &result)
{
    // Speaks up just for a move that was not done; a successful one shows in the new listing.
    if (!result.done())
        Platform::MsgBox(result.message, Platform::vbExclamation, OrderMoves::raceTitle());
}

// A burst of keystrokes lists once, when the typing pauses.
void frmReviewOrders::txtSearchStr_Change()
{
    // Calling start on a running timer begins the wait again. With the box unticked, typing
    // changes nothing until the user lists.
    if (chkFilterAsYouType->isChecked())
        typingTimer_->start();
}

void frmReviewOrders::typingPaused()
{
    // The slot can also be called directly while the timer runs; stopping it prevents a second
    // listing shortly after this one.
    typingTimer_->stop();
    cmdList_Click();
}

// Clearing a box that held text also emits textChanged, so with filtering as you type on, entering
// the box leads to a listing without search text.
void frmReviewOrders::txtSearchStr_GotFocus() { txtSearchStr->clear(); }

void frmReviewOrders::cmdClose_Click() { close(); }

// Routes a toolbar key to its command and is the one place where errors thrown by adding,
// rejecting or deleting are caught. A key without a branch is ignored.
void frmReviewOrders::tblReviewOrders_ButtonClick(const QString &key)
{
    try {
        if (key == QLatin1String("Add"))
            openOrderEntry();
        else if (key == QLatin1String("Reject Order"))
            rejectOrder();
        else if (key == QLatin1String("Delete"))
            deleteOrder();
        else if (key == QLatin1String("Refresh"))
            cmdList_Click();
        else if (key == QLatin1String("Close"))
            close();
    } catch (const VbError &e) {
        trapped(e);
    }
}

void frmReviewOrders::tblReviewOrders_ButtonMenuClick(const QString &key)
{
    try {
        if (key == QLatin1String("Clear"))
            clearAllPending();
    } catch (const VbError &e) {
        trapped(e);
    }
}

// A failure whose box GetRecordSet showed already gets no second one.
void frmReviewOrders::trapped(const VbError &e)
{
    // A missing selection is reported even if its error has no text; any other error is reported
    // when it has a description. An error with another number and an empty text is dropped here.
    if (e.number == VbError::ObjectNotSet || !e.description.isEmpty())
        ErrorBoxes::trapped(e, kLoadingError);
}

void frmReviewOrders::openOrderEntry()
{
    // Reuses an order window that is already open, so pressing Add twice does not produce two. A
    // new one gets no parent and so is a window of its own.
    auto *w = ChildWindows::findWindow<frmRequestOrder>(QStringLiteral("frmRequestOrder"));
    if (!w)
        w = new frmRequestOrder;
    ChildWindows::show(w);
}

// Lists again whether the user answers yes or no. If no row is selected, selectedOrder throws and
// the listing is skipped as well.
void frmReviewOrders::deleteOrder()
{
    if (Platform::MsgBox(QStringLiteral("Are you sure you want to delete this pending order? For you to send it again "
                                        "you must request it afresh."),
                         Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
        == Platform::vbYes)
        tell(OrderMoves::deletePending(connection(), selectedOrder()));
    cmdList_Click();
}

// Unlike deleteOrder, a declined confirmation returns at once and leaves the list as it is.
void frmReviewOrders::rejectOrder()
{
    if (Platform::MsgBox(QStringLiteral("Are you sure you want to reject this order? The order will be sent back to "
                                        "the requesting branch."),
                         Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Reject Confirmation"))
        != Platform::vbYes)
        return;
    // The last argument is the text already filled in, so pressing Enter accepts it as the reason.
    const QString reason = Platform::InputBox(QStringLiteral("Enter the rejection reason"),
                                              QStringLiteral("Rejection Reason"), QStringLiteral("Insufficient Funds"));
    tell(OrderMoves::rejectPending(connection(), selectedOrder(), reason));
    cmdList_Click();
}

// Passes on nothing but the connection: the search text and branch choice on screen do not narrow
// what is cleared.
void frmReviewOrders::clearAllPending()
{
    if (Platform::MsgBox(QStringLiteral("Are you sure you want to clear all pending orders? You will have to order "
                                        "all books again. This is relevant only when you need to re-organise you "
                                        "cabinet."),
                         Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
        == Platform::vbYes)
        OrderMoves::clearAllPending(connection());
    cmdList_Click();
}

void frmReviewOrders::lstReviewOrders_DblClick()
{
    const QModelIndex current = lstReviewOrders->currentIndex();
    // A double click without a current row is not an error here, so it returns quietly instead of
    // throwing as selectedOrder does.
    if (!current.isValid())
        return;
    // The permission is checked before the editor is built, so a user without it never sees the
    // series.
    if (!GenModule::CanModifySeries) {
        GenModule::AccessDenied(QStringLiteral("Modify Cheque Series"));
        return;
    }
    frmModifySeries editor(this);
    // The text of column 0 tells the editor which order to load, so the model's first column
    // cannot be changed without changing this call.
    editor.loadClientSeries(orders_->text(current.row(), 0));
    editor.exec();
}

void frmReviewOrders::cmdExport_Click()
{
    const QString caption = windowTitle();
    // The whole list goes out, not the rows read so far.
    orders_->waitForRows();
    if (orders_->rowCount() == 0) {
        Platform::MsgBox(QStringLiteral("No data to export"), Platform::vbInformation, caption);
        return;
    }
    const int columns = orders_->columnCount();
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers << orders_->headerData(c, Qt::Horizontal).toString();
    // All cells are copied as text before any question or progress box appears, so a change in the
    // list meanwhile does not alter what is written.
    QList<QStringList> rows;
    rows.reserve(orders_->rowCount());
    for (int r = 0; r < orders_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << orders_->text(r, c);
        rows << cells;
    }

    const QString path = ReviewExport::exportPath();
    const QFileInfo target(path);
    // The second button, No, is the default, so pressing Enter by reflex keeps the existing file.
    if (target.exists()
        && Platform::MsgBox(QStringLiteral("A file named \"") + target.fileName()
                                + QStringLiteral("\" already exists in ") + QDir::toNativeSeparators(target.absolutePath())
                                + QStringLiteral(". Do you want to replace it?"),
                            Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2, caption)
               != Platform::vbYes)
        return;
    // Rows done of all, a few times a second; Cancel or Escape stops.
    ProgressBox progress(this, QStringLiteral("dlgExportProgress"), caption, QStringLiteral("Exporting the list..."));
    // Handed to the writer as its progress callback; the value returned comes from the progress
    // box. It hides the member function tell within this method. The inner lambda builds the text,
    // with digits grouped by locale, such as 1,200.
    const auto tell = [&](int done, int all) {
        return progress.tell(done, all,
                             [&] { return QStringLiteral("Exporting the list: %L1 of %L2 rows.").arg(done).arg(all); });
    };
    QString error;
    // mkpath also succeeds when the folder already exists. If it fails, the writer is not called
    // and the error text stays empty, which the failure message below relies on.
    const bool folder = QDir().mkpath(target.absolutePath());
    const bool written =
        folder && ReviewExport::writeWorkbook(path, headers, ReviewExport::reviewCells(), rows, &error, tell);
    // Closed before any result box opens, so the two are not on screen together.
    progress.close();
    const bool stopped = progress.stopped();
    // Tested before the failure case, so that a stop by the user is not reported as an error.
    if (stopped) {
        Platform::MsgBox(QStringLiteral("The export was stopped. Nothing was written to ")
                             + QDir::toNativeSeparators(path) + QLatin1Char('.'),
                         Platform::vbInformation, caption);
        return;
    }
    if (!written) {
        // Fills in the one cause known here when no text came from the writer.
        if (error.isEmpty())
            error = QStringLiteral("the folder cannot be created");
        Platform::MsgBox(QStringLiteral("The list could not be exported to ") + QDir::toNativeSeparators(path)
                             + QStringLiteral(": ") + error,
                         Platform::vbExclamation, caption);
        return;
    }
    Platform::MsgBox(QStringLiteral("Export Completed. %L1 rows were saved as ").arg(rows.size())
                         + QDir::toNativeSeparators(path) + QLatin1Char('.'),
                     Platform::vbInformation, caption);
    // Opening is a separate step: if it fails, the workbook stays saved and the message says so.
    if (!Platform::openWithDesktop(path, &error))
        Platform::MsgBox(QStringLiteral("The list was exported to ") + QDir::toNativeSeparators(path)
                             + QStringLiteral(" but could not be opened: ") + error,
                         Platform::vbExclamation, caption);
}
