/*
 * Runs a one-shot import of a delimited order file through ImportWithoutSeries, which has to be
 * claimed before the import and released after it. The number step_ decides what cmdNext does: at
 * 1 it starts the import, at 2 it closes the window. The import blocks inside that click while its
 * progress callback pumps window events, so Cancel and close requests work by setting stop_ and
 * closeWhenDone_. The code after the import acts on them once importFile has returned.
 */
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "core/WindowKeys.h"

#include "core/VbError.h"
#include "core/GenModule.h"
#include "dispatch/ImportWindows.h"
#include "dispatch/ImportWithoutSeries.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

frmReceiveTextOrdersWithoutSeries::frmReceiveTextOrdersWithoutSeries(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReceiveTextOrdersWithoutSeries"));
    // Names the buttons before they are created, so the strings must equal the object names given
    // to them below.
    WindowKeys::bind(this, {QStringLiteral("cmdNext")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("Receive Text Orders Without Series"));
    // The lambda returns a plain QWidget pointer, hence the static_cast at each call. A cast is
    // valid as long as its type is the one created in the same expression.
    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    fraStep1 = static_cast<QGroupBox *>(named(new QGroupBox(this), "fraStep1"));
    Label1 = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Text File")), "Label1"));
    txtTextFile = static_cast<QLineEdit *>(named(new QLineEdit, "txtTextFile"));
    cmdBrowse = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("&Browse")), "cmdBrowse"));
    lblDelimiter = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Delimiter")), "lblDelimiter"));
    cboDelimiter = static_cast<QComboBox *>(named(new QComboBox, "cboDelimiter"));
    cboDelimiter->addItems({QStringLiteral("Pipe"), QStringLiteral("Tab"), QStringLiteral("Space"), QStringLiteral("Custom")});
    // Clears the first item, which Qt selects by itself on filling the box, so that the box does
    // not show a delimiter that txtDelimiter lacks.
    cboDelimiter->setCurrentIndex(-1);
    txtDelimiter = static_cast<QLineEdit *>(named(new QLineEdit, "txtDelimiter"));
    txtDelimiter->setAccessibleName(QStringLiteral("Custom delimiter"));
    // Shows the user the order of the fields. The pipes here are just part of the text: the import
    // splits by what txtDelimiter holds.
    lblDescription = static_cast<QLabel *>(named(
        new QLabel(QStringLiteral("Sort code | Account No| Account Name | Acount Type | Currency Name | No Of Books | "
                                  "No Of Leaves | Order Date | Alternate Acc No|")),
        "lblDescription"));
    lblDescription->setWordWrap(true);
    auto *step1 = new QGridLayout(fraStep1);
    step1->addWidget(Label1, 0, 0);
    step1->addWidget(txtTextFile, 0, 1, 1, 2);
    step1->addWidget(cmdBrowse, 0, 3);
    step1->addWidget(lblDelimiter, 1, 0);
    step1->addWidget(cboDelimiter, 1, 1);
    step1->addWidget(txtDelimiter, 1, 2);
    step1->addWidget(lblDescription, 2, 0, 1, 4);

    fraListOrders = static_cast<QGroupBox *>(named(new QGroupBox(this), "fraListOrders"));
    lstReceivedOrders = static_cast<QTreeWidget *>(named(new QTreeWidget, "lstReceivedOrders"));
    lstReceivedOrders->setRootIsDecorated(false);
    lstReceivedOrders->setHeaderLabels({QStringLiteral("Account Number"), QStringLiteral("Account Name"),
                                        QStringLiteral("Account Type"), QStringLiteral("Currency"),
                                        QStringLiteral("Num Of Books"), QStringLiteral("Num Of Leaves"),
                                        QStringLiteral("Starting"), QStringLiteral("Ending"),
                                        QStringLiteral("Sort Code"), QStringLiteral("Branch")});
    (new QVBoxLayout(fraListOrders))->addWidget(lstReceivedOrders);

    cmdNext = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("&Next")), "cmdNext"));
    cmdCancel = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("&Cancel")), "cmdCancel"));
    stbReceiveTextOrders = static_cast<QStatusBar *>(named(new QStatusBar, "stbReceiveTextOrders"));
    stbReceiveTextOrders->setSizeGripEnabled(false);
    panel1 = static_cast<QLabel *>(named(new QLabel, "stbReceiveTextOrdersPanel1"));
    pgbReceiveTextOrders = static_cast<QProgressBar *>(named(new QProgressBar, "pgbReceiveTextOrders"));
    pgbReceiveTextOrders->setRange(0, 1);
    // Stays hidden in the status bar until cmdNext_Click starts an import, and is hidden again
    // afterwards.
    pgbReceiveTextOrders->hide();
    stbReceiveTextOrders->addWidget(panel1, 1);
    stbReceiveTextOrders->addWidget(pgbReceiveTextOrders, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraStep1);
    layout->addWidget(fraListOrders, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    layout->addWidget(stbReceiveTextOrders);
    resize(720, 420);

    // Connected to activated rather than to an index change, so that choosing the same entry again
    // also reaches the handler.
    connect(cboDelimiter, &QComboBox::activated, this, &frmReceiveTextOrdersWithoutSeries::cboDelimiter_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmReceiveTextOrdersWithoutSeries::cmdBrowse_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmReceiveTextOrdersWithoutSeries::cmdNext_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmReceiveTextOrdersWithoutSeries::cmdCancel_Click);
    Form_Load();
}

// Step 1 waits for the file and the delimiter. Step 2 means that an import has returned, and no
// code here goes back from it to 1.
void frmReceiveTextOrdersWithoutSeries::Form_Load() { step_ = 1; }

void frmReceiveTextOrdersWithoutSeries::cboDelimiter_Click() { ImportWindows::delimiterChosen(cboDelimiter, txtDelimiter); }

void frmReceiveTextOrdersWithoutSeries::cmdBrowse_Click() { ImportWindows::browse(txtTextFile, lastDialogFile_); }

// The tests run in a fixed order. During an import step_ is still 1, so without the first test a
// second click would fall through to claim() instead of getting the message about this window's
// own import.
void frmReceiveTextOrdersWithoutSeries::cmdNext_Click()
{
    // Window events run between the lines: Enter must not finish the window meanwhile.
    if (importing_) {
        Platform::MsgBox(QStringLiteral("The import is still running. Please wait until it has finished, or press "
                                        "Cancel to stop it; nothing of the file is then stored."),
                         Platform::vbInformation, QStringLiteral("Import In Progress"));
        return;
    }
    if (step_ != 1) {
        close();
        return;
    }
    // A single space passes, because the text is tested without trimming.
    if (txtDelimiter->text().isEmpty()) {
        Platform::MsgBox(QStringLiteral("Please choose or type the delimiter that separates the fields of the file."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return;
    }
    // Claimed before anything in the window changes, so that a refusal leaves step 1 ready for
    // another try. Each successful claim needs a release, which Held below takes care of.
    if (!ImportWithoutSeries::claim()) {
        Platform::MsgBox(QStringLiteral("Another import of text orders is running. Please try again when it has "
                                        "finished."),
                         Platform::vbInformation, QStringLiteral("Import In Progress"));
        return;
    }
    fraStep1->hide();
    cmdNext->setText(QStringLiteral("&Finish"));
    cmdNext->setEnabled(false);
    // Set before the import, because from the first handled event on cmdNext_Click,
    // cmdCancel_Click and closeEvent choose their path by it.
    importing_ = true;
    stop_ = false;
    pgbReceiveTextOrders->setValue(0);
    pgbReceiveTextOrders->show();
    // Turns null if the window is destroyed by an event handled during the import.
    QPointer<frmReceiveTextOrdersWithoutSeries> self(this);
    ImportWithoutSeries::Progress progress;
    // The text passed as the first argument is not shown, so it has no name. As a QProgressBar
    // ignores values outside its range, the total is set before the count: 40 of 200 would be
    // dropped under the initial range 0 to 1.
    progress.linesDone = [this](const QString &, int done, int total) {
        pgbReceiveTextOrders->setRange(0, total);
        pgbReceiveTextOrders->setValue(done);
        panel1->setText(QStringLiteral("Lines read = ") + VbText::Str(qint64(done)) + QStringLiteral(" of ")
                        + QString::number(total));
        // Lets the window repaint and lets a click on Cancel reach stop_ while importFile still
        // holds the thread.
        QCoreApplication::processEvents();
    };
    // Reads the member at each call, so a stop asked for after the import began is seen too.
    progress.stopRequested = [this] { return stop_; };
    {
        // The destructor gives the claim back at the end of this block, also when importFile
        // throws. It uses no member of the window, so it works even if the window has gone.
        struct Held {
            ~Held() { ImportWithoutSeries::release(); }
        } held;
        // The login values are taken once, as the call is made, and handed over as an argument.
        ImportWithoutSeries::importFile(txtTextFile->text(), txtDelimiter->text(),
                                        ImportWithoutSeries::LoginValues::current(),
                                        ImportWithoutSeries::WhenGone::Tell, progress);
    }
    // Has to come before any member is used again. The claim has been released by now.
    if (!self)
        return;
    // Cleared ahead of close(), which closeEvent would otherwise refuse.
    importing_ = false;
    pgbReceiveTextOrders->hide();
    cmdNext->setEnabled(true);
    // Set after a stopped import as well: fraStep1 stays hidden and the button, now reading
    // Finish, closes the window.
    step_ = 2;
    // Set by closeEvent alone, so a close request made during the import ends here with the window
    // closing.
    if (closeWhenDone_)
        close();
}

// During an import Cancel asks for a stop but not for closing, so the window stays open afterwards
// and Finish or a second Cancel closes it. The title bar's close button, through closeEvent, asks
// for both.
void frmReceiveTextOrdersWithoutSeries::cmdCancel_Click()
{
    if (importing_)
        stop_ = true;
    else
        close();
}

void frmReceiveTextOrdersWithoutSeries::closeEvent(QCloseEvent *event)
{
    // Window events run during the import: it is stopped, and the window goes once it has.
    if (importing_) {
        stop_ = true;
        closeWhenDone_ = true;
        // Keeps the window alive under the running import. The later close() from cmdNext_Click
        // finds importing_ false and takes the other branch.
        event->ignore();
    } else {
        QWidget::closeEvent(event);
    }
}
