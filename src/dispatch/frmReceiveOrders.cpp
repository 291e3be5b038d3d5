/*
 * Lists the sent orders of a branch under one of four filters and receives the ticked ones under a
 * delivery note number. The visible filter frame decides the filter, which currentFilter collects
 * for both the list and the print. A receipt runs inside cmdReceiveSelected_Click on the window's
 * own thread; its progress callback lets events through, so receiving_ and cancelAsked_ carry the
 * state between that call and the Cancel and close handlers. Afterwards the result is told and the
 * list is read again.
 */
#include "dispatch/frmReceiveOrders.h"
#include "core/Accessibility.h"
#include "core/WindowKeys.h"

#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Hands the same pointer back with its type, so that a widget is made, named and stored in one
// expression.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}
constexpr int kMaxListRows = 32767; // the list's row counter is 16 bits
} // namespace

// Builds the widgets, then connects them and calls Form_Load last, because that fills boxes which
// must already exist.
frmReceiveOrders::frmReceiveOrders(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReceiveOrders"));
    WindowKeys::bind(this, {QStringLiteral("cmdList")}, {QStringLiteral("cmdCancel"), QStringLiteral("cmdClose")});
    setWindowTitle(QStringLiteral("Receive Orders"));
    // 10620 x 4620 twips
    setMinimumSize(708, 308);

    lblSortCode = named(new QLabel(QStringLiteral("Sort Code")), "lblSortCode");
    cboSortCode = named(new QComboBox, "cboSortCode");
    lblListBy = named(new QLabel(QStringLiteral("List By")), "lblListBy");
    cboListBy = named(new QComboBox, "cboListBy");

    fraOrderTrace = named(new QGroupBox(QStringLiteral("Filter By An Order Trace")), "fraOrderTrace");
    Label1 = named(new QLabel(QStringLiteral("Choose a trace number to filter list")), "Label1");
    cboOrderTrace = named(new QComboBox, "cboOrderTrace");
    cboOrderTrace->setEditable(true);
    auto *traceLayout = new QHBoxLayout(fraOrderTrace);
    traceLayout->addWidget(Label1);
    traceLayout->addWidget(cboOrderTrace, 1);

    fraDates = named(new QGroupBox(QStringLiteral("Filter All Receivable Books By Dates")), "fraDates");
    Label2 = named(new QLabel(QStringLiteral("From")), "Label2");
    dtpFrom = named(new QDateEdit, "dtpFrom");
    Label3 = named(new QLabel(QStringLiteral("To")), "Label3");
    dtpTo = named(new QDateEdit, "dtpTo");
    dtpFrom->setCalendarPopup(true);
    dtpTo->setCalendarPopup(true);
    auto *datesLayout = new QHBoxLayout(fraDates);
    datesLayout->addWidget(Label2);
    datesLayout->addWidget(dtpFrom, 1);
    datesLayout->addWidget(Label3);
    datesLayout->addWidget(dtpTo, 1);

    fraClient = named(new QGroupBox(QStringLiteral("List All Customers Who Have Requested Orders")), "fraClient");
    lblClient = named(new QLabel(QStringLiteral("Choose Customer")), "lblClient");
    cboClient = named(new QComboBox, "cboClient");
    cboClient->setEditable(true);
    auto *clientLayout = new QHBoxLayout(fraClient);
    clientLayout->addWidget(lblClient);
    clientLayout->addWidget(cboClient, 1);

    fraListAll = named(new QGroupBox(QStringLiteral("Show All Receivable Books")), "fraListAll");
    new QHBoxLayout(fraListAll);

    cmdList = named(new QPushButton(QStringLiteral("List")), "cmdList");
    lstReceiveOrders = named(new QTreeWidget, "lstReceiveOrders");
    Accessibility::makeTicksOperable(lstReceiveOrders);
    lstReceiveOrders->setRootIsDecorated(false);
    lstReceiveOrders->setHeaderLabels({QStringLiteral("Trace"), QStringLiteral("Order ID"), QStringLiteral("Client No"),
                                       QStringLiteral("Account Type"), QStringLiteral("StartingChequeNo"),
                                       QStringLiteral("EndChequeNo"), QStringLiteral("ClientName"),
                                       QStringLiteral("CurrencyName"), QStringLiteral("AuthorisedBy")});
    lblDeliveryNoteNo = named(new QLabel(QStringLiteral("Delivery Note No")), "lblDeliveryNoteNo");
    txtDeliveryNoteNo = named(new QLineEdit, "txtDeliveryNoteNo");
    fraButtons = named(new QGroupBox, "fraButtons");
    cmdPrint = named(new QPushButton(QStringLiteral("&Print")), "cmdPrint");
    cmdClose = named(new QPushButton(QStringLiteral("Close")), "cmdClose");
    cmdReceiveSelected = named(new QPushButton(QStringLiteral("&Receive Selected")), "cmdReceiveSelected");
    // Shown only while a receipt runs.
    cmdCancel = named(new QPushButton(QStringLiteral("&Cancel")), "cmdCancel");
    cmdCancel->hide();
    pgbReceive = named(new QProgressBar, "pgbReceive");
    pgbReceive->setFormat(QStringLiteral("%v of %m orders"));
    pgbReceive->hide();
    auto *buttons = new QHBoxLayout(fraButtons);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdReceiveSelected);

    auto *top = new QGridLayout;
    top->addWidget(lblSortCode, 0, 0);
    top->addWidget(cboSortCode, 0, 1);
    top->addWidget(lblListBy, 1, 0);
    top->addWidget(cboListBy, 1, 1);
    // The four filter frames lie on top of one another.
    for (QGroupBox *frame : {fraOrderTrace, fraDates, fraClient, fraListAll}) {
        // The frames share one grid cell, so each paints its own background; otherwise a frame
        // lying behind would show through.
        frame->setAutoFillBackground(true);
        top->addWidget(frame, 0, 2, 2, 1);
    }
    // Until a filter is chosen the trace frame is the one in front.
    for (QGroupBox *frame : {fraDates, fraClient, fraListAll})
        frame->hide();
    top->addWidget(cmdList, 0, 3, 2, 1);
    top->setColumnStretch(2, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblDeliveryNoteNo);
    bottom->addWidget(txtDeliveryNoteNo);
    bottom->addStretch();
    bottom->addWidget(pgbReceive, 1);
    bottom->addWidget(fraButtons);
    // The widgets and inner layouts were made without a parent. Adding top and bottom to this
    // layout makes the window their owner, so they are deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lstReceiveOrders, 1);
    layout->addLayout(bottom);
    resize(760, 420);

    // activated comes only from a choice by the user, so filling the boxes or resetting their
    // index in code does not run these handlers.
    connect(cboSortCode, &QComboBox::activated, this, &frmReceiveOrders::cboSortCode_Click);
    connect(cboListBy, &QComboBox::activated, this, &frmReceiveOrders::cboListBy_Click);
    connect(cboClient, &QComboBox::editTextChanged, this, &frmReceiveOrders::cboClient_Change);
    connect(cmdList, &QPushButton::clicked, this, &frmReceiveOrders::cmdList_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmReceiveOrders::cmdPrint_Click);
    connect(cmdReceiveSelected, &QPushButton::clicked, this, &frmReceiveOrders::cmdReceiveSelected_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmReceiveOrders::cmdClose_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmReceiveOrders::cmdCancel_Click);
    Form_Load();
}

// Never returns null: a failed query becomes a VbError with the connection's error text. Each
// caller therefore runs it inside a try block and shows the text in its own box.
RecordSetPtr frmReceiveOrders::run(const ReceiveOrders::Statement &s)
{
    RecordSetPtr rs = conn.GetRecordSet(s.sql, s.values);
    if (!rs)
        throw VbError(VbError::ObjectNotSet, conn.lastError().text());
    return rs;
}

void frmReceiveOrders::Form_Load()
{
    try {
        setWindowTitle(QStringLiteral("RECEIVE BOOK(S) - ") + GenModule::branchName + QStringLiteral("-<user : ")
                       + GenModule::currentUser + QLatin1Char('>'));
        cboListBy->addItems({QStringLiteral("Order Trace"), QStringLiteral("Dates"), QStringLiteral("Client"),
                             QStringLiteral("List All")});
        // The box selects its first entry when it is filled, so the index is set back to make the
        // user choose. The same is done for the sort codes below, where an empty text is what
        // cboListBy_Click takes as no branch chosen.
        cboListBy->setCurrentIndex(-1);
        const QDate today = QDate::currentDate();
        // The range offered starts a week back: opened on the 15th, it runs from the 8th to the
        // 15th.
        dtpFrom->setDate(today.addDays(-7));
        dtpTo->setDate(today);
        cboSortCode->clear();
        RecordSetPtr rs = run({QStringLiteral("SELECT SortCode FROM branches"), {}});
        for (; !rs->eof(); rs->moveNext())
            cboSortCode->addItem(rs->textOrEmpty(QStringLiteral("SortCode")));
        cboSortCode->setCurrentIndex(-1);
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Load Error"));
    }
}

// Only marks the client and trace lists as out of date. They are read for the new branch when
// their filter is next chosen in cboListBy, which spares the queries for a filter nobody opens.
void frmReceiveOrders::cboSortCode_Click()
{
    clientListLoaded = false;
    traceListLoaded = false;
}

// Brings the frame of the chosen filter to the front and fills its list on first use for the
// branch. The branch must be chosen first, because both lists are read for its sort code.
void frmReceiveOrders::cboListBy_Click()
{
    try {
        if (cboSortCode->currentText().isEmpty()) {
            Platform::MsgBox(QStringLiteral("Please select the branch code to receive books for. This is a five digit "
                                            "code."),
                             Platform::vbInformation, QStringLiteral("Select SortCode"));
            // The frames stay as they were, so the earlier filter remains in force whatever this
            // box now says.
            return;
        }
        const QString choice = cboListBy->currentText();
        QGroupBox *shown = choice == QLatin1String("Order Trace") ? fraOrderTrace
                           : choice == QLatin1String("Dates")     ? fraDates
                           : choice == QLatin1String("Client")    ? fraClient
                           : choice == QLatin1String("List All")  ? fraListAll
                                                                  : nullptr;
        if (!shown)
            return;
        for (QGroupBox *frame : {fraOrderTrace, fraDates, fraClient, fraListAll})
            frame->setHidden(frame != shown);
        if (shown == fraClient && !clientListLoaded) {
            // Emptied first, so that reading again for another branch, or after a failure halfway,
            // does not leave old or double entries.
            cboClient->clear();
            RecordSetPtr rs = run(ReceiveOrders::clientListStatement(cboSortCode->currentText()));
            for (; !rs->eof(); rs->moveNext())
                cboClient->addItem(rs->textOrEmpty(QStringLiteral("ClientNo")) + QLatin1Char('\t')
                                   + rs->textOrEmpty(QStringLiteral("ClientName")));
            cboClient->setCurrentIndex(-1);
            // Set only after every row was read: if the query throws, the flag stays false and the
            // next choice of this filter tries again.
            clientListLoaded = true;
        } else if (shown == fraOrderTrace && !traceListLoaded) {
            cboOrderTrace->clear();
            RecordSetPtr rs = run(ReceiveOrders::traceListStatement(cboSortCode->currentText()));
            // The highest trace, the most recent, is the one offered.
            int highest = -1;
            double highestValue = 0;
            // Compares the traces as numbers, since as text 9 would come after 10. With rows 12,
            // 9, 30 the index goes 0, 0, 2. Null traces are left out, and of equal values the
            // first one is kept.
            for (; !rs->eof(); rs->moveNext())
                if (!rs->isNull(QStringLiteral("OrderTrace"))) {
                    const QString trace = rs->text(QStringLiteral("OrderTrace"));
                    const double value = VbText::Val(trace);
                    if (highest < 0 || value > highestValue) {
                        // The count before the entry is added is the index it is about to get.
                        highest = cboOrderTrace->count();
                        highestValue = value;
                    }
                    cboOrderTrace->addItem(trace);
                }
            // Without any trace this is still -1, so nothing is selected.
            cboOrderTrace->setCurrentIndex(highest);
            traceListLoaded = true;
        }
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Listing Error"));
    }
}

// An entry holds the client number, a tab and the name, but the filter needs the number alone.
// Choosing 1042, tab, name leaves 1042 in the box. Setting the text calls this method once more;
// that call finds no tab and ends there.
void frmReceiveOrders::cboClient_Change()
{
    const QString text = cboClient->currentText();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        cboClient->setEditText(text.left(tab));
}

// Takes the values of all the frames, whichever is shown; kind tells which of them counts.
ReceiveOrders::Filter frmReceiveOrders::currentFilter() const
{
    using ReceiveOrders::FilterKind;
    ReceiveOrders::Filter f;
    f.sortCode = cboSortCode->currentText();
    // isHidden tells whether a frame itself was hidden, so the answer holds even while the window
    // is not on the screen; isVisible would then be false for all four. Before any choice the
    // trace frame is the one not hidden, which makes Trace the starting filter.
    f.kind = !fraOrderTrace->isHidden() ? FilterKind::Trace
             : !fraDates->isHidden()    ? FilterKind::Dates
             : !fraClient->isHidden()   ? FilterKind::Client
                                        : FilterKind::All;
    f.trace = cboOrderTrace->currentText();
    f.from = dtpFrom->date();
    f.to = dtpTo->date();
    f.client = cboClient->currentText();
    return f;
}

// Reads the list for the current filter. Besides the List button it serves
// cmdReceiveSelected_Click, which calls it when nothing is ticked and again after a receipt.
void frmReceiveOrders::cmdList_Click()
{
    using ReceiveOrders::FilterKind;
    const ReceiveOrders::Filter filter = currentFilter();
    // A trace or client whose number is not above 0 is refused before any query. Dates and All
    // have no such check.
    if (filter.kind == FilterKind::Trace && VbText::Val(filter.trace) <= 0) {
        Platform::MsgBox(QStringLiteral("Please choose an order trace. The highest trace number is by default the most "
                                        "recent order trace."),
                         Platform::vbInformation, QStringLiteral("Please Enter A Trace"));
        return;
    }
    if (filter.kind == FilterKind::Client && VbText::Val(filter.client) <= 0) {
        Platform::MsgBox(QStringLiteral("Please select the customer/client number from the drop down list."),
                         Platform::vbInformation, QStringLiteral("Choose Client Number"));
        return;
    }
    try {
        RecordSetPtr rs = run(ReceiveOrders::listStatement(filter));
        // Cleared only once the query has succeeded, so a failed one leaves the earlier rows and
        // their ticks in place.
        lstReceiveOrders->clear();
        // Collected first and added in one call, so the tree does not have to update itself row by
        // row.
        QList<QTreeWidgetItem *> items;
        for (; !rs->eof(); rs->moveNext()) {
            // Tested before the next row is made: 32767 rows fit, and the 32768th raises the
            // error. The rows so far go into the tree first, so they are shown and the tree owns
            // them.
            if (items.size() == kMaxListRows) {
                lstReceiveOrders->addTopLevelItems(items);
                throw VbError(6, QStringLiteral("Overflow"));
            }
            auto orNone = [&](const char *column) {
                return rs->isNull(QLatin1String(column)) ? QStringLiteral("None") : rs->text(QLatin1String(column));
            };
            // The conversion to a whole number drops a fraction: 12.7 would show as 12.
            const QString trace = rs->isNull(QStringLiteral("OrderTrace"))
                                      ? QStringLiteral("None")
                                      : VbText::Str(qint64(VbText::Val(rs->text(QStringLiteral("OrderTrace")))));
            // The order of the texts must match the header labels. Column 1, the order ID, is also
            // what cmdReceiveSelected_Click reads back to know which orders to receive.
            auto *item = new QTreeWidgetItem(
                QStringList{trace, rs->textOrEmpty(QStringLiteral("OrderIdentifier")),
                            rs->textOrEmpty(QStringLiteral("ClientNo")), rs->textOrEmpty(QStringLiteral("AccountType")),
                            rs->textOrEmpty(QStringLiteral("StartingChequeNo")),
                            rs->textOrEmpty(QStringLiteral("EndChequeNo")), rs->textOrEmpty(QStringLiteral("ClientName")),
                            rs->textOrEmpty(QStringLiteral("CurrencyName")), orNone("AuthorisedBy")});
            // An item shows a tick box only once it has a check state, so this line is what makes
            // the row selectable for a receipt.
            item->setCheckState(0, Qt::Unchecked);
            items.append(item);
        }
        lstReceiveOrders->addTopLevelItems(items);
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Listing Error"));
    }
}

// Prints from the filter as it stands now, not from the rows on the screen. If the filter was
// changed since the last listing, the print follows the new one.
void frmReceiveOrders::cmdPrint_Click()
{
    ReceiveOrders::loadReport(QStringLiteral("SentOrdersReport"), ReceiveOrders::printStatement(currentFilter()));
}

// Receives the ticked orders and returns only when the receipt has ended. The checks come first,
// then the controls are frozen, the receipt runs, the controls are freed and the outcome is shown.
void frmReceiveOrders::cmdReceiveSelected_Click()
{
    // The callback below runs window events while this method is still at work, so it could
    // otherwise be entered a second time.
    if (receiving_)
        return;
    // Only the length counts: three characters are refused and any four are accepted.
    if (txtDeliveryNoteNo->text().size() < 4) {
        Platform::MsgBox(QStringLiteral("Please enter the delivery note number of the orders you want to receive. This "
                                        "is in the DNote form."),
                         Platform::vbInformation, QStringLiteral("Enter DNote Number"));
        return;
    }
    // The IDs are copied out of the tree, so the receipt does not depend on its rows.
    QStringList ticked;
    for (int i = 0; i < lstReceiveOrders->topLevelItemCount(); ++i)
        if (lstReceiveOrders->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked << lstReceiveOrders->topLevelItem(i)->text(1);
    // With nothing ticked the button works as List, giving the user rows to tick.
    if (ticked.isEmpty()) {
        cmdList_Click();
        return;
    }
    // The window keeps painting while the receipt runs; nothing else may start meanwhile.
    const QList<QWidget *> frozen{cmdList, cmdPrint, cmdClose, cmdReceiveSelected, lstReceiveOrders,
                                  txtDeliveryNoteNo, cboSortCode, cboListBy};
    for (QWidget *w : frozen)
        w->setEnabled(false);
    receiving_ = true;
    // Cleared for each run; a stop asked for during an earlier receipt would otherwise end this
    // one at its first progress call.
    cancelAsked_ = false;
    pgbReceive->setRange(0, int(ticked.size()));
    pgbReceive->setValue(0);
    pgbReceive->show();
    cmdCancel->show();
    cmdCancel->setEnabled(true);
    QElapsedTimer shown;
    shown.start();
    const ReceiveOrders::ReceiptResult r = ReceiveOrders::receive(
        conn, ticked, txtDeliveryNoteNo->text(), GenModule::currentUser, QDate::currentDate(),
        [&](int done, int total) {
            // A few times a second is enough to see it move.
            if (done == 0 || done == total || shown.elapsed() >= 200) {
                // The first and last calls always get here, the others once 200 ms have passed. At
                // 20 ms an order that is about every tenth order.
                pgbReceive->setValue(done);
                // Repaints the bar and delivers clicks on Cancel. It must come before
                // receiptProgress is asked, so that a click handled here stops the receipt in this
                // same call.
                QCoreApplication::processEvents();
                shown.restart();
            }
            return receiptProgress(done, total);
        });
    // Ended before the result is shown, so that the window can be closed again from then on.
    receiving_ = false;
    cmdCancel->hide();
    pgbReceive->hide();
    for (QWidget *w : frozen)
        w->setEnabled(true);
    showReceipt(r);
    // The new reading drops the received orders from the list and clears the remaining ticks. On a
    // closed connection it is left out, and the old rows stay on view.
    if (conn.isOpen())
        cmdList_Click();
}

// The answer that receive gets before each order and before COMMIT: false stops it with nothing
// stored. The counts are not needed, as the caller has already moved the bar.
bool frmReceiveOrders::receiptProgress(int, int) { return !cancelAsked_; }

// Shows at most one box for the outcome of a receipt.
void frmReceiveOrders::showReceipt(const ReceiveOrders::ReceiptResult &r)
{
    using Outcome = ReceiveOrders::ReceiptResult::Outcome;
    switch (r.outcome) {
    case Outcome::Cancelled:
        Platform::MsgBox(QStringLiteral("The receipt was stopped before it was stored. Nothing was received; the orders "
                                        "stay in the list."),
                         Platform::vbInformation, QStringLiteral("Receipt Cancelled"));
        return;
    // Both show the message they carry, but only Failed adds that no order was received. After
    // Unknown that cannot be said, because the answer to COMMIT was lost.
    case Outcome::Failed:
    case Outcome::Unknown:
        // An empty text: the connection's own box told it, and the list shows what is left.
        if (!r.message.isEmpty())
            Platform::MsgBox(r.outcome == Outcome::Failed
                                 ? r.message + QStringLiteral("\n\nNo order was received; the orders stay in the list.")
                                 : r.message,
                             Platform::vbExclamation, QStringLiteral("Receiving Error"));
        return;
    case Outcome::Received:
        break;
    }
    // The count can be 0, when every ticked order was taken elsewhere or the list was empty. With
    // three ticked and one taken elsewhere the text says 2 orders, and the third is listed below
    // it.
    const QString done = r.received.size() == 1 ? QStringLiteral("1 order was received.")
                                                : QStringLiteral("%1 orders were received.").arg(r.received.size());
    if (r.elsewhere.isEmpty()) {
        Platform::MsgBox(done, Platform::vbInformation, QStringLiteral("Books Received"));
        return;
    }
    Platform::MsgBox(done
                         + QStringLiteral("\nThese orders were received at another workstation since the list was "
                                          "made and were left as they are:\n")
                         + r.elsewhere.join(QLatin1Char('\n')),
                     Platform::vbInformation, QStringLiteral("Already Received"));
}

// Only leaves a request; the receipt ends when its callback next looks at the flag. Outside a
// receipt a click changes nothing.
void frmReceiveOrders::cmdCancel_Click()
{
    if (receiving_)
        cancelAsked_ = true;
}

void frmReceiveOrders::closeEvent(QCloseEvent *event)
{
    // A receipt under way is stopped first; the window closes after it.
    if (receiving_) {
        // The same flag that Cancel sets, so the next progress call tells receive to stop.
        cancelAsked_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Goes through closeEvent like the window's own close button, so both follow the same rule during
// a receipt.
void frmReceiveOrders::cmdClose_Click() { close(); }
