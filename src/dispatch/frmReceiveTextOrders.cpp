/*
 * Walks the user through a two-step import of a delimited order file. Step 1 takes the path and
 * the delimiter, and runImport hands both to ImportWithSeries and blocks until it returns.
 * Meanwhile the progress callback pumps window events, so clicks and close requests arrive in the
 * middle of the import and are turned into the flags stop_ and closeWhenDone_. The caption of
 * cmdNext holds the current step: "&Next" starts an import, "&Finish" closes the window and offers
 * the authorisation window.
 */
#include "dispatch/frmReceiveTextOrders.h"

#include "core/ChildWindows.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "dispatch/ImportWithSeries.h"
#include "dispatch/ImportWindows.h"
#include "dispatch/ImportWithoutSeries.h"
#include "orders/frmAuthorizeOrder.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Hands back the pointer with its own type, so that a widget can be created, named and assigned in
// one expression without a cast.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

const QString kRunningTitle = QStringLiteral("Import In Progress");

} // namespace

frmReceiveTextOrders::frmReceiveTextOrders(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReceiveTextOrders"));
    // The keys are bound by object name before the buttons exist, so these strings must match the
    // names given to cmdNext and cmdCancel further down.
    WindowKeys::bind(this, {QStringLiteral("cmdNext")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("Receive Text Orders"));

    fraStep1 = named(new QGroupBox(this), "fraStep1");
    Label1 = named(new QLabel(QStringLiteral("Text File")), "Label1");
    txtTextFile = named(new QLineEdit, "txtTextFile");
    cmdBrowse = named(new QPushButton(QStringLiteral("&Browse")), "cmdBrowse");
    lblDelimiter = named(new QLabel(QStringLiteral("Delimiter")), "lblDelimiter");
    cboDelimiter = named(new QComboBox, "cboDelimiter");
    cboDelimiter->addItems({QStringLiteral("Pipe"), QStringLiteral("Tab"), QStringLiteral("Space"), QStringLiteral("Custom")});
    // Qt selects the first item when an empty combo box is filled. Index -1 undoes that, so no
    // delimiter looks chosen while txtDelimiter is still empty.
    cboDelimiter->setCurrentIndex(-1);
    txtDelimiter = named(new QLineEdit, "txtDelimiter");
    txtDelimiter->setAccessibleName(QStringLiteral("Custom delimiter"));
    auto *step1 = new QGridLayout(fraStep1);
    step1->addWidget(Label1, 0, 0);
    step1->addWidget(txtTextFile, 0, 1, 1, 3);
    step1->addWidget(cmdBrowse, 0, 4);
    step1->addWidget(lblDelimiter, 1, 0);
    step1->addWidget(cboDelimiter, 1, 1);
    step1->addWidget(txtDelimiter, 1, 2);
    txtDelimiter->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 6);
    cboDelimiter->setMinimumContentsLength(8);
    // The spare width goes to column 3, which the path field spans but the delimiter widgets do
    // not: the path grows with the window and the short fields stay short.
    step1->setColumnStretch(3, 1);
    fraStep1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    fraStep2 = named(new QGroupBox(this), "fraStep2");
    Label2 = named(new QLabel(QStringLiteral("This is a list of orders that were read/input from a text file. You need "
                                             "to authorise these orders. Click next to proceed.")),
                   "Label2");
    Label2->setWordWrap(true);
    lstCachedOrders = named(new QTreeWidget, "lstCachedOrders");
    lstCachedOrders->setRootIsDecorated(false);
    lstCachedOrders->setHeaderLabels({QStringLiteral("Client No"), QStringLiteral("Alternate Account"),
                                      QStringLiteral("Client Name"), QStringLiteral("Account Type"),
                                      QStringLiteral("Prefered Currency"), QStringLiteral("Date Registered"),
                                      QStringLiteral("Book Size"), QStringLiteral("Last Cheque No")});
    auto *step2 = new QVBoxLayout(fraStep2);
    step2->addWidget(Label2);
    step2->addWidget(lstCachedOrders, 1);

    cmdNext = named(new QPushButton(QStringLiteral("&Next")), "cmdNext");
    cmdCancel = named(new QPushButton(QStringLiteral("&Cancel")), "cmdCancel");
    pgbReceiveTextOrders = named(new QProgressBar, "pgbReceiveTextOrders");
    pgbReceiveTextOrders->setRange(0, 1);
    stbReceiveTextOrders = named(new QStatusBar, "stbReceiveTextOrders");
    stbReceiveTextOrders->setSizeGripEnabled(false);
    panel1 = named(new QLabel, "stbReceiveTextOrdersPanel1");
    panel2 = named(new QLabel, "stbReceiveTextOrdersPanel2");
    stbReceiveTextOrders->addWidget(panel1, 1);
    stbReceiveTextOrders->addWidget(panel2, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraStep1);
    layout->addWidget(fraStep2, 1);
    // Takes up the leftover height while fraStep2 is hidden, since fraStep1 may not grow beyond
    // its size hint.
    layout->addStretch(0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pgbReceiveTextOrders, 1);
    buttons->addStretch();
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    layout->addWidget(stbReceiveTextOrders);
    // Tab order can be set just between widgets of the same window, so this follows the layouts,
    // which give the widgets their parent.
    setTabOrder(txtTextFile, cmdBrowse);
    setTabOrder(cmdBrowse, cboDelimiter);
    setTabOrder(cboDelimiter, txtDelimiter);
    setTabOrder(txtDelimiter, cmdNext);
    setTabOrder(cmdNext, cmdCancel);
    resize(sizeHint());

    // The activated signal comes from a choice by the user, even of the item already selected, and
    // not from setCurrentIndex in code.
    connect(cboDelimiter, &QComboBox::activated, this, &frmReceiveTextOrders::cboDelimiter_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmReceiveTextOrders::cmdBrowse_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmReceiveTextOrders::cmdNext_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmReceiveTextOrders::cmdCancel_Click);
    Form_Load();
}

// Defined here because the header merely forward-declares GenConnectionClass, and the unique_ptr
// needs the complete type to delete it.
frmReceiveTextOrders::~frmReceiveTextOrders() = default;

// Each dimension is raised to its minimum separately: a layout hint of 500 x 450 becomes 680 x
// 450.
QSize frmReceiveTextOrders::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(680, 400)); }

void frmReceiveTextOrders::Form_Load()
{
    try {
        fraStep1->show();
        fraStep2->hide();
        pgbReceiveTextOrders->hide();
        stop_ = false;
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation,
                         e.number == VbError::ObjectNotSet ? QStringLiteral("Invalid Object") : QString());
    }
}

void frmReceiveTextOrders::cboDelimiter_Click() { ImportWindows::delimiterChosen(cboDelimiter, txtDelimiter); }

void frmReceiveTextOrders::cmdBrowse_Click() { ImportWindows::browse(txtTextFile, lastDialogFile_); }

void frmReceiveTextOrders::cmdNext_Click()
{
    // Window events run between the lines: a second click must not finish
    // (or start) anything while the import runs.
    if (importing_) {
        Platform::MsgBox(QStringLiteral("The import is still running. Please wait until it has finished, or press "
                                        "Cancel to stop it after the current line."),
                         Platform::vbInformation, kRunningTitle);
        return;
    }
    // The caption is compared exactly, with its ampersand, so a changed button text must be
    // changed here and in runImport too.
    if (cmdNext->text() == QLatin1String("&Next"))
        runImport();
    else
        finishStep();
}

// Every refusal comes before the first change to the window, so that step 1 stays as the user
// filled it in.
void frmReceiveTextOrders::runImport()
{
    // The text is not trimmed, so a single space counts as a delimiter.
    if (txtDelimiter->text().isEmpty()) {
        Platform::MsgBox(QStringLiteral("Please choose or type the delimiter that separates the fields of the file."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return;
    }
    if (txtTextFile->text().isEmpty()) {
        Platform::MsgBox(QStringLiteral("Please choose the text file to load."), Platform::vbInformation,
                         QStringLiteral("Incomplete Request"));
        return;
    }
    // Both importers are asked, because the events handled during an import let the user start
    // another one from a different window.
    if (ImportWithSeries::isRunning() || ImportWithoutSeries::isRunning()) {
        Platform::MsgBox(QStringLiteral("Another import of text orders is running. Please try again when it has "
                                        "finished."),
                         Platform::vbInformation, kRunningTitle);
        return;
    }
    fraStep1->hide();
    fraStep2->show();
    cmdNext->setText(QStringLiteral("&Finish"));
    cmdNext->setEnabled(false);
    pgbReceiveTextOrders->setValue(0);
    pgbReceiveTextOrders->show();
    importing_ = true;

    // Events handled during the import may destroy this window. The guarded pointer then turns
    // null, which a plain this cannot show.
    QPointer<frmReceiveTextOrders> self(this);
    ImportWithSeries::Watcher watcher;
    watcher.stopRequested = [this] { return stop_; };
    // Told a few times a second, not for every line, so that the window paints
    // without costing the import its time.
    watcher.linesDone = [this](int done, int total, const QStringList &fields) {
        pgbReceiveTextOrders->setRange(0, total);
        pgbReceiveTextOrders->setValue(done);
        panel1->setText(QStringLiteral("Lines read = ") + VbText::Str(qint64(done)) + QStringLiteral(" of ")
                        + QString::number(total));
        // The callback relies on at least three fields, as at(1) and at(2) do no fallback for a
        // shorter list.
        panel2->setText(QStringLiteral("Customer : ") + fields.at(1) + QStringLiteral(" :: ") + fields.at(2));
        // Repaints the window and delivers clicks. Without it stop_ could not change before
        // importFile returns, as the import occupies the same thread.
        QCoreApplication::processEvents();
    };
    // Kept for the life of the window, so a second attempt after a failed start reuses it.
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    const bool read = ImportWithSeries::importFile(*connection_, txtTextFile->text(), txtDelimiter->text(), watcher);
    // No member may be touched once the window is gone, so this test must stay directly after the
    // import.
    if (!self)
        return;
    // Must be cleared before the close() below, since closeEvent refuses to close while it is set.
    importing_ = false;
    pgbReceiveTextOrders->hide();
    cmdNext->setEnabled(true);
    if (!read) {
        // Nothing was started: the file can be chosen again.
        fraStep2->hide();
        fraStep1->show();
        // Restoring the caption makes the next click run runImport again instead of finishStep.
        cmdNext->setText(QStringLiteral("&Next"));
        return;
    }
    panel2->setText(QStringLiteral("Finished Reading"));
    // A close request made during the import was refused at the time and is carried out here.
    // Otherwise the window stays open with Finish enabled.
    if (closeWhenDone_ || stop_)
        close();
}

void frmReceiveTextOrders::finishStep()
{
    // Closing deletes the frame later; it would stand empty behind the question.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    close();
    if (frame)
        frame->hide();
    // The window is already closed at this point, so nothing from here on uses its members.
    if (Platform::MsgBox(QStringLiteral("Would you like to open the authorisation window? This window will assist you "
                                        "in enforcing authenticity of cheque book requests. Orders not authorised "
                                        "cannot be sent to the printing firm."),
                         Platform::vbYesNo | Platform::vbQuestion, QStringLiteral("Authorisation request"))
        != Platform::vbYes)
        return;
    // General access is tested first and has its own message. Beyond it both PlaceOrder and Admin
    // are needed: a user with General and PlaceOrder but without Admin is denied.
    if (!GenModule::isYes(GenModule::General)) {
        GenModule::AccessDenied(QStringLiteral("general access"));
    } else if (GenModule::isYes(GenModule::PlaceOrder) && GenModule::isYes(GenModule::Admin)) {
        // An authorisation window that is already open is shown again, and a new one is made when
        // none is found.
        auto *w = ChildWindows::findWindow<frmAuthorizeOrder>(QStringLiteral("frmAuthorizeOrder"));
        ChildWindows::show(w ? w : new frmAuthorizeOrder);
    } else {
        GenModule::AccessDenied(QStringLiteral("Authorizing Orders"));
    }
}

// During an import close() is refused by closeEvent, and the flags set on the way make runImport
// close the window later. With no import running the window closes at once.
void frmReceiveTextOrders::cmdCancel_Click()
{
    stop_ = true;
    close();
}

void frmReceiveTextOrders::closeEvent(QCloseEvent *event)
{
    // The import runs inside this window's click; the window goes once it has
    // stopped after the current line.
    if (importing_) {
        stop_ = true;
        closeWhenDone_ = true;
        // An ignored close event keeps the widget open. The close() at the end of runImport sends
        // a new event, which passes because importing_ is false by then.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
