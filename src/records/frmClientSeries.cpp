/*
 * Lists the orders of one client in one branch whose order date falls between two dates the user
 * can change. The constructor builds the widgets and presets the dates; loadClient then stores the
 * branch and client and runs the first listing. The List button runs the same query again with the
 * stored keys and the dates now shown. Loading and listing run inside Records::runTrapped, each
 * under its own error title.
 */
#include "records/frmClientSeries.h"
#include "core/WindowKeys.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "records/RecordList.h"
#include "records/RecordsCommon.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Both widgets get their parent here because the row layout is not yet part of the window when
// this runs. The returned editor belongs to that parent, so the caller keeps a plain pointer and
// must not delete it.
QDateEdit *addDate(QWidget *parent, QHBoxLayout *row, const char *label, const char *labelName, const char *name)
{
    auto *l = new QLabel(QLatin1String(label), parent);
    l->setObjectName(QLatin1String(labelName));
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    row->addWidget(l);
    row->addWidget(d);
    return d;
}

} // namespace

frmClientSeries::frmClientSeries(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmClientSeries"));
    // The two buttons named here are created further down under these same object names; rename
    // them in both places.
    WindowKeys::bind(this, {QStringLiteral("cmdList")}, {QStringLiteral("cmdClose")});
    setWindowTitle(QStringLiteral("Client Series"));
    // Closing destroys the window, so a pointer to it must not be used after cmdClose_Click.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    dtpFrom = addDate(this, top, "From", "lblFrom", "dtpFrom");
    dtpTo = addDate(this, top, "To", "lblTo", "dtpTo");
    auto *list = new QPushButton(QStringLiteral("&List"), this);
    list->setObjectName(QStringLiteral("cmdList"));
    top->addWidget(list);
    top->addStretch();
    outer->addLayout(top);

    using Records::ListColumn;
    // Each column pairs a heading with a field of the SELECT in cmdList_Click. "Authoriser" is the
    // alias given there to AuthorisedBy, so alias and column must change together.
    lstClientSeries = new RecordList(QStringLiteral("lstClientSeries"),
                                     {ListColumn(QStringLiteral("Order ID"), QStringLiteral("OrderID"),
                                                 Records::CellFormat::Text, 220),
                                      {QStringLiteral("Client Number"), QStringLiteral("ClientNo")},
                                      {QStringLiteral("Starting No"), QStringLiteral("StartingChequeNo")},
                                      {QStringLiteral("Ending No"), QStringLiteral("EndChequeNo")},
                                      {QStringLiteral("Leaves"), QStringLiteral("NoOfLeaves"), Records::CellFormat::Text, 60},
                                      {QStringLiteral("Book Size"), QStringLiteral("BookSize"), Records::CellFormat::Text, 80},
                                      {QStringLiteral("Books"), QStringLiteral("NoOfBooks"), Records::CellFormat::Text, 60},
                                      {QStringLiteral("Client Name"), QStringLiteral("ClientName"), Records::CellFormat::Text, 160},
                                      {QStringLiteral("Authoriser"), QStringLiteral("Authoriser")},
                                      {QStringLiteral("Currency"), QStringLiteral("CurrencyName")}},
                                     this);
    outer->addWidget(lstClientSeries, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    bottom->addWidget(close);
    outer->addLayout(bottom);
    QStatusBar *status = Records::makeStatusBar(this, QStringLiteral("StatusBar1"));
    status->addWidget(new QLabel(QStringLiteral("You can change the listing by adjusting the starting date and end dates"),
                                 status));
    outer->addWidget(status);
    resize(900, 420);

    connect(list, &QPushButton::clicked, this, &frmClientSeries::cmdList_Click);
    connect(close, &QPushButton::clicked, this, &frmClientSeries::cmdClose_Click);
    Form_Load();
}

// Defined here because the header has just a forward declaration of GenConnectionClass, and
// unique_ptr needs the complete type to delete it.
frmClientSeries::~frmClientSeries() = default;

void frmClientSeries::Form_Load()
{
    Records::runTrapped({QStringLiteral("Loading Error")}, [this] {
        setWindowTitle(Records::captionWithUser(QStringLiteral("Client Series")));
        // The range starts 90 days back: opened on 31 March 2024, it runs from 1 January to 31
        // March.
        dtpFrom->setDate(QDate::currentDate().addDays(-90));
        dtpTo->setDate(QDate::currentDate());
    });
}

// The keys must be stored before the listing, which reads them from the members. A second call
// switches the window to another client and keeps the dates the user has set.
void frmClientSeries::loadClient(const QString &sortCode, const QString &clientNo)
{
    sortCode_ = sortCode;
    clientNo_ = clientNo;
    cmdList_Click();
}

void frmClientSeries::cmdList_Click()
{
    Records::runTrapped({QStringLiteral("Listing Error")}, [this] {
        // The session is opened by the first listing and reused by later ones.
        if (!connection_)
            connection_ = std::make_unique<GenConnectionClass>();
        const QString format = QStringLiteral("yyyy-MM-dd");
        // Values follow the order of the marks: branch, client, from, to. Both dates are
        // inclusive, so equal dates ask for one day and a From later than To finds nothing.
        // DISTINCT folds rows that agree in all the selected columns.
        RecordSetPtr rs = connection_->GetRecordSet(
            QStringLiteral("SELECT DISTINCT OrderID, ClientNo, StartingChequeNo, EndChequeNo, NoOfLeaves, BookSize, "
                           "NoOfBooks, ClientName, AuthorisedBy AS Authoriser, CurrencyName FROM orders "
                           "WHERE SortCode = ? AND ClientNo = ? AND OrderDate >= ? AND OrderDate <= ?"),
            {sortCode_, clientNo_, dtpFrom->date().toString(format), dtpTo->date().toString(format)});
        lstClientSeries->listRows(rs);
    });
}
