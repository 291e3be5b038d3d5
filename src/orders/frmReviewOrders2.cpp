/*
 * Fills a plain grid with all columns of the working branch's rows in cachedorders. The
 * constructor only lays out the window and connects the buttons, so the grid stays empty until
 * List is pressed. Each press empties the grid, runs the query and copies the whole record set
 * into table items. The connection is made at the first listing and dropped on close.
 */
#include "orders/frmReviewOrders2.h"
#include "orders/OrderSql.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

// Just the grid and the List and Close buttons become members; the disabled controls are locals
// that live on as children of the window.
frmReviewOrders2::frmReviewOrders2(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReviewOrders2"));
    setWindowTitle(QStringLiteral("Review Orders"));

    // These controls have nothing to do in this window; they are shown, not offered.
    auto *tblReviewOrders = new QToolBar(this);
    tblReviewOrders->setObjectName(QStringLiteral("tblReviewOrders"));
    for (const char *key : {"Add", "Edit", "Update", "Cancel", "Delete", "Search", "Refresh", "Close"})
        tblReviewOrders->addAction(QLatin1String(key))->setEnabled(false);
    auto *cboSortBy = new QComboBox(this);
    cboSortBy->setObjectName(QStringLiteral("cboSortBy"));
    cboSortBy->setEnabled(false);
    auto *txtSearchStr = new QLineEdit(this);
    txtSearchStr->setObjectName(QStringLiteral("txtSearchStr"));
    txtSearchStr->setEnabled(false);
    auto *chkFilterAsYouType = new QCheckBox(QStringLiteral("Filter as you type"), this);
    chkFilterAsYouType->setObjectName(QStringLiteral("chkFilterAsYouType"));
    chkFilterAsYouType->setEnabled(false);
    auto *cmdPrintList = new QPushButton(QStringLiteral("&Print List"), this);
    cmdPrintList->setObjectName(QStringLiteral("cmdPrintList"));
    cmdPrintList->setEnabled(false);

    cmdList = new QPushButton(QStringLiteral("&List"), this);
    cmdList->setObjectName(QStringLiteral("cmdList"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    msfReviewOrders = new QTableWidget(this);
    msfReviewOrders->setObjectName(QStringLiteral("msfReviewOrders"));
    // The cells are copies of the record set and nothing writes them back, so editing is switched
    // off.
    msfReviewOrders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    msfReviewOrders->setAlternatingRowColors(true);

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Search String"), this));
    filter->addWidget(txtSearchStr, 1);
    filter->addWidget(chkFilterAsYouType);
    filter->addWidget(new QLabel(QStringLiteral("Sort By"), this));
    filter->addWidget(cboSortBy);
    filter->addWidget(cmdList);
    filter->addWidget(cmdPrintList);
    filter->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(tblReviewOrders);
    layout->addLayout(filter);
    layout->addWidget(msfReviewOrders, 1);

    connect(cmdList, &QPushButton::clicked, this, &frmReviewOrders2::cmdList_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    WindowKeys::bind(this, {QStringLiteral("cmdList")}, {QStringLiteral("cmdClose")});
}

frmReviewOrders2::~frmReviewOrders2() = default;

QSize frmReviewOrders2::sizeHint() const { return {880, 420}; }

// Connects on first use and then returns the same connection; a listing after a close connects
// again.
GenConnectionClass &frmReviewOrders2::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}


void frmReviewOrders2::closeEvent(QCloseEvent *event)
{
    // Ends the connection with the close, even if the window object is kept.
    connection_.reset();
    QWidget::closeEvent(event);
}

// The branch this window lists is the one the settings file names.
void frmReviewOrders2::cmdList_Click()
{
    try {
        // clear removes the items and headers but keeps the table's size, so the rows are taken
        // away separately. Both happen before the query, so a failed listing leaves no old rows
        // that could pass for current ones.
        msfReviewOrders->clear();
        msfReviewOrders->setRowCount(0);
        RecordSetPtr rs = OrderSql::query(connection(), QStringLiteral("SELECT * FROM cachedorders WHERE SortCode = ?"),
                                          {GenModule::ReadIni(QStringLiteral("sortCode"), QString()).trimmed()});
        // The columns must exist before the labels are set, because labels beyond the column count
        // are ignored. The same goes for the row count below: setItem needs a cell inside the
        // table.
        msfReviewOrders->setColumnCount(rs->fieldCount());
        msfReviewOrders->setHorizontalHeaderLabels(rs->fieldNames());
        msfReviewOrders->setRowCount(rs->recordCount());
        int r = 0;
        for (const auto &row : rs->rows()) {
            // Grid columns follow the order of the record set's fields, so cell c belongs under
            // header c.
            for (int c = 0; c < rs->fieldCount(); ++c) {
                const QVariant &v = row[c];
                // The table takes ownership of each item. Plain dates are written in a fixed form,
                // such as 2024-03-05, whatever the locale; other types use their own text form.
                msfReviewOrders->setItem(r, c,
                                         new QTableWidgetItem(v.typeId() == QMetaType::QDate
                                                                  ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                                  : v.toString()));
            }
            ++r;
        }
        // Done after the loop, since the widths depend on the cell texts.
        msfReviewOrders->resizeColumnsToContents();
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbOKCancel + Platform::vbInformation, QStringLiteral("Listing Error"));
    }
}
