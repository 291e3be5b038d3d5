/*
 * Leads the user through three steps that share one window: naming the authorising official,
 * checking the listed orders, then storing them as a batch with an encrypted order file that can
 * go out by e-mail. Continue in step 2 does the real work: it freezes the listing, asks for
 * confirmation and hands the orders to a BatchSender. Finish in step 3 deals with the file that
 * came out of it. Counting and sending let the window process events, so slots can run in the
 * middle of either; sending_, stopAsked_ and batchSent_ tell them what they may still do. Each new
 * listing starts a new batch and resets what was kept of the old one.
 */
#include "dispatch/frmSendOrderWizard.h"
#include "core/WindowKeys.h"
#include "orders/OrderList.h"

#include "core/GenModule.h"
#include "core/VbError.h"
#include "dispatch/OrderMail.h"
#include "dispatch/OrderSending.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

namespace {

QLabel *wrappedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// The name is more than a label: showSent and cmdFinish_Click find buttons by it with findChild,
// and WindowKeys::bind is given such names. A name changed at a call of this helper must change
// there too.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QFrame *frame(const QString &name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}

// Takes the icon from the parent's style, so it follows the platform's look. Without a name the
// label stays unnamed, which suits pictures that no code looks up.
QLabel *picture(QWidget *parent, QStyle::StandardPixmap which, const QString &name = QString())
{
    auto *img = new QLabel(parent);
    if (!name.isEmpty())
        img->setObjectName(name);
    img->setPixmap(parent->style()->standardIcon(which).pixmap(64, 64));
    img->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return img;
}

} // namespace

// Builds all three steps at once and leaves it to showWizardStep to show one. The step buttons sit
// in frames of their own, beside Cancel and Close and not around them, so a step's buttons can be
// disabled while Cancel still works.
frmSendOrderWizard::frmSendOrderWizard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSendOrderWizard"));
    WindowKeys::bind(this, {QStringLiteral("cmdContinueStep1"), QStringLiteral("cmdContinueStep2"), QStringLiteral("cmdFinish")},
                    {QStringLiteral("cmdCancel"), QStringLiteral("cmdClose")});
    resize(720, 460);

    // Step 1
    fraStep1 = frame(QStringLiteral("fraStep1"), this);
    {
        auto *row = new QHBoxLayout(fraStep1);
        row->addWidget(picture(fraStep1, QStyle::SP_FileDialogDetailedView, QStringLiteral("imgWizard")));
        auto *col = new QVBoxLayout;
        col->addWidget(wrappedLabel(QStringLiteral("Label1"),
                                    QStringLiteral("   This wizard will assist you in preparing an order. It prepares all "
                                                   "cached orders and send it to your email e-mail application. When it "
                                                   "finishes, please go to your email application(e.g. Outlok express "
                                                   "or Eudora)."),
                                    fraStep1));
        auto *who = new QHBoxLayout;
        who->addWidget(wrappedLabel(QStringLiteral("lblAuthorizer"), QStringLiteral("Authorizing Official"), fraStep1));
        txtAuthoriser = new QLineEdit(fraStep1);
        txtAuthoriser->setObjectName(QStringLiteral("txtAuthoriser"));
        who->addWidget(txtAuthoriser, 1);
        col->addLayout(who);
        col->addWidget(wrappedLabel(QStringLiteral("Label2"),
                                    QStringLiteral("   View the list in the next step and confirm if they are the actuall "
                                                   "orders to be sent to the security printing company."),
                                    fraStep1));
        col->addStretch(1);
        row->addLayout(col, 1);
    }
    fraStep1Buttons = frame(QStringLiteral("fraStep1Buttons"), this);
    {
        auto *row = new QHBoxLayout(fraStep1Buttons);
        row->setContentsMargins(0, 0, 0, 0);
        auto *go = button(QStringLiteral("cmdContinueStep1"), QStringLiteral("C&ontinue >>"), fraStep1Buttons);
        row->addWidget(go);
        connect(go, &QPushButton::clicked, this, &frmSendOrderWizard::cmdContinueStep1_Click);
    }

    // Step 2
    fraStep2 = frame(QStringLiteral("fraStep2"), this);
    {
        auto *col = new QVBoxLayout(fraStep2);
        lstAuthorizeOrders = OrderList::make(fraStep2, OrderListModel::Kind::Send);
        col->addWidget(lstAuthorizeOrders, 1);
        // The note goes with the batch's rows, so it is written before Continue stores them.
        col->addWidget(wrappedLabel(QStringLiteral("lblMsg"), QStringLiteral("Attach a note to the order"), fraStep2));
        txtNote = new QLineEdit(QStringLiteral("Find attached order"), fraStep2);
        txtNote->setObjectName(QStringLiteral("txtNote"));
        col->addWidget(txtNote);
        auto *row = new QHBoxLayout;
        row->addWidget(picture(fraStep2, QStyle::SP_MessageBoxInformation));
        QLabel *info = wrappedLabel(QStringLiteral("lblInfo"),
                                    QStringLiteral("Only authorised orders will be sent to the printing firm. To authorise, "
                                                   "please login with the authorisation account or request the "
                                                   "authoriser to authorise. Orders that ar enot authorised will not be "
                                                   "printed by Pelquin server."),
                                    fraStep2);
        // A window's least size does not follow a wrapped text's height: the note
        // keeps a width, and the height all its lines need at that width.
        constexpr int kLeastNoteWidth = 360;
        info->setMinimumWidth(kLeastNoteWidth);
        info->setMinimumHeight(info->heightForWidth(kLeastNoteWidth));
        row->addWidget(info, 1);
        col->addLayout(row);
    }
    fraStep2Buttons = frame(QStringLiteral("fraStep2Buttons"), this);
    {
        auto *row = new QHBoxLayout(fraStep2Buttons);
        row->setContentsMargins(0, 0, 0, 0);
        auto *back = button(QStringLiteral("cmdBackStep2"), QStringLiteral("<< &Back"), fraStep2Buttons);
        auto *go = button(QStringLiteral("cmdContinueStep2"), QStringLiteral("C&ontinue >>"), fraStep2Buttons);
        row->addWidget(back);
        row->addWidget(go);
        connect(back, &QPushButton::clicked, this, &frmSendOrderWizard::cmdBackStep2_Click);
        connect(go, &QPushButton::clicked, this, &frmSendOrderWizard::cmdContinueStep2_Click);
    }

    // Step 3
    fraStep3 = frame(QStringLiteral("fraStep3"), this);
    {
        auto *row = new QHBoxLayout(fraStep3);
        row->addWidget(picture(fraStep3, QStyle::SP_DriveNetIcon));
        auto *col = new QVBoxLayout;
        col->addWidget(wrappedLabel(QStringLiteral("Label4"),
                                    QStringLiteral("  In this last step, the wizard reads the orders requested, converts the "
                                                   "order register to an encrypted form and saves it as a file. This "
                                                   "encrypted file is sent to the security printing firm."),
                                    fraStep3));
        lblProgress = wrappedLabel(QStringLiteral("lblProgress"), QStringLiteral("Reading the unsent orders"), fraStep3);
        col->addWidget(lblProgress);
        pbProgress = new QProgressBar(fraStep3);
        pbProgress->setObjectName(QStringLiteral("pbProgress"));
        // 0 to 100 is the resting range, which tmrTimer_Timer counts through. During a send the
        // range becomes the number of orders and is set back afterwards.
        pbProgress->setRange(0, 100);
        pbProgress->setValue(0);
        col->addWidget(pbProgress);
        lblOrderFile = wrappedLabel(QStringLiteral("lblOrderFile"), QString(), fraStep3);
        lblOrderFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lblOrderFile->hide();
        col->addWidget(lblOrderFile);
        col->addStretch(1);
        row->addLayout(col, 1);
    }
    fraStep3Buttons = frame(QStringLiteral("fraStep3Buttons"), this);
    {
        auto *row = new QHBoxLayout(fraStep3Buttons);
        row->setContentsMargins(0, 0, 0, 0);
        auto *back = button(QStringLiteral("cmdBackStep3"), QStringLiteral("<< &Back"), fraStep3Buttons);
        auto *finish = button(QStringLiteral("cmdFinish"), QStringLiteral("&Finish"), fraStep3Buttons);
        row->addWidget(back);
        row->addWidget(finish);
        connect(back, &QPushButton::clicked, this, &frmSendOrderWizard::cmdBackStep3_Click);
        connect(finish, &QPushButton::clicked, this, &frmSendOrderWizard::cmdFinish_Click);
    }

    auto *cancel = button(QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &frmSendOrderWizard::cmdCancel_Click);
    // Once the orders are stored there is nothing left to cancel: Close takes its place.
    auto *closeButton = button(QStringLiteral("cmdClose"), QStringLiteral("&Close"), this);
    closeButton->hide();
    connect(closeButton, &QPushButton::clicked, this, &frmSendOrderWizard::cmdClose_Click);

    auto *main = new QVBoxLayout(this);
    main->addWidget(fraStep1, 1);
    main->addWidget(fraStep2, 1);
    main->addWidget(fraStep3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fraStep1Buttons);
    buttons->addWidget(fraStep2Buttons);
    buttons->addWidget(fraStep3Buttons);
    buttons->addWidget(cancel);
    buttons->addWidget(closeButton);
    main->addLayout(buttons);

    tmrTimer = new QTimer(this);
    tmrTimer->setObjectName(QStringLiteral("tmrTimer"));
    tmrTimer->setInterval(50);
    connect(tmrTimer, &QTimer::timeout, this, &frmSendOrderWizard::tmrTimer_Timer);

    // Comes last because it shows a step, fills the authoriser's box and starts the timer, all of
    // which must exist by then.
    Form_Load();
}

frmSendOrderWizard::~frmSendOrderWizard() = default;

void frmSendOrderWizard::Form_Load()
{
    // Read again for each wizard, as this value goes into the batch inputs, the next order trace
    // and the subject of the e-mail.
    GenModule::sortCode = GenModule::ReadIni(QStringLiteral("sortCode")).trimmed();
    showWizardStep(1);
    txtAuthoriser->setText(GenModule::currentUser);
    tmrTimer->start();
    // A send cut off here or on another workstation is settled before anything
    // else is sent, and the user learns what became of its file.
    OrderSending::settleLeftSends(connection());
}

// Made on first use, which is already in Form_Load, and then shared by the listing, the preview
// and the send. The count in countPending does not use it, as that runs in another thread.
GenConnectionClass &frmSendOrderWizard::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

// Folder 5 gives the documents folder; any other number gives an empty string, which callers must
// expect.
QString frmSendOrderWizard::fGetSpecialFolder(int folder) const
{
    return folder == 5 ? Platform::documentsFolder() : QString();
}

// Changes what is visible and nothing else, so the typed note, the listing and the progress text
// outlast a move between steps. Any number other than 1 or 2 counts as step 3: a call with 7 shows
// step 3 and puts "Step 3" in the title.
void frmSendOrderWizard::showWizardStep(int step)
{
    fraStep1->setVisible(step == 1);
    fraStep1Buttons->setVisible(step == 1);
    fraStep2->setVisible(step == 2);
    fraStep2Buttons->setVisible(step == 2);
    fraStep3->setVisible(step != 1 && step != 2);
    fraStep3Buttons->setVisible(step != 1 && step != 2);
    setWindowTitle(QStringLiteral("Send Order Wizard - Step %1").arg(step == 1 || step == 2 ? step : 3));
}

// Two checks guard the way to step 2: a name for the official and the user's right to send. The
// orders are listed anew each time step 2 is entered from here, whereas Back from step 3 returns
// to the listing as it was.
void frmSendOrderWizard::cmdContinueStep1_Click()
{
    // Refuses names of fewer than three characters: "AB" is turned away, "ABC" passes.
    if (txtAuthoriser->text().size() < 3) {
        Platform::MsgBox(QStringLiteral("There must be an authorising official for the order. Please loggin with an "
                                        "account that can send an order. To login with a different name, exit the "
                                        "application and login again"),
                         Platform::vbExclamation, QStringLiteral("Permision denied"));
        return;
    }
    if (!GenModule::CanSendOrders) {
        Platform::MsgBox(QStringLiteral("You do not have order placing permisions. To login with a different name, "
                                        "exit the application and login again"),
                         Platform::vbExclamation, QStringLiteral("Permision denied"));
        return;
    }
    showWizardStep(2);
    listOrders();
}

// Works in a fixed order: forget the old batch, count the pending orders, warn about unauthorised
// ones, then start the reading of rows, which goes on after this returns. Errors therefore arrive
// in two ways: those raised here reach the catch below, those of the reader reach the callback
// given to the model.
void frmSendOrderWizard::listOrders(bool warnUnauthorised)
{
    // A fresh listing is a new batch.
    batchSent_ = false;
    // Without these resets takeListing would hand out the old rows, and a failure of the earlier
    // listing would stop the next send.
    listedOrders_.reset();
    listingFailure_.reset();
    OrderListModel *model = OrderList::model(lstAuthorizeOrders);
    model->clear();
    try {
        // The fallback "1" limits the listing to this branch. A value that Val does not read as 1,
        // such as "0", lifts the limit. The flag and the values belong together: the sort code is
        // passed just when the statements are made for one branch.
        const bool branchOnly = VbText::Val(GenModule::ReadIni(QStringLiteral("Send For This Branch Only"),
                                                               QStringLiteral("1")))
                                == 1;
        QVariantList branch;
        if (branchOnly)
            branch << GenModule::ReadIni(QStringLiteral("sortCode"), QString());
        // countPending processes events while it waits, so the user can close the window and it
        // may be deleted meanwhile. Nothing of this object may be used after the call until self
        // has been tested.
        QPointer<frmSendOrderWizard> self(this);
        const PendingCount pending = countPending(OrderSending::pendingCountStatement(branchOnly), branch);
        if (!self)
            return; // closed while the server counted
        // No answer from the server is not the same as no orders: read stays false if the query
        // gave no record set, and the listing ends with an error.
        if (!pending.read)
            throw VbError::objectNotSet();
        // Told before the rows come in, as the count already says it.
        if (warnUnauthorised && pending.all != pending.authorised)
            Platform::MsgBox(QStringLiteral("There are unauthorised orders. Only authorised orders will be sent to the "
                                            "Kandrels Security. You are advised to authotise all or delete the unwanted "
                                            "orders from the list."),
                             Platform::vbInformation, QStringLiteral("Unauthorised Orders"));
        // The rows come in from a reader of their own while the window goes on; a
        // row that cannot be sent stops them there, the rows before it listed.
        const QString sql = OrderSending::listingStatement(branchOnly);
        // The failure is shown at once and also kept as a copy, because the user may still press
        // Continue. cmdContinueStep2_Click then finds the copy and refuses to send the part that
        // was listed.
        model->list(
            sql, branch, [this, sql, branch] { return connection().GetRecordSet(sql, branch); },
            [this](const VbError &e) {
                listingFailure_ = std::make_shared<VbError>(e);
                Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("General error"));
            });
        // An earlier listing that did not reach its end would have left its handler connected.
        // Dropping it first keeps the columns from being sized twice for one listing.
        disconnect(model, &OrderListModel::listingEnded, this, nullptr);
        connect(model, &OrderListModel::listingEnded, this, [this, model] {
            // Serves one listing and then disconnects itself; the next call of listOrders connects
            // a new one.
            disconnect(model, &OrderListModel::listingEnded, this, nullptr);
            // Sized by the rows in sight: measuring every one of 100,000 rows
            // would hold the window.
            lstAuthorizeOrders->header()->setResizeContentsPrecision(0);
            for (int col = 0; col < model->columnCount(); ++col)
                lstAuthorizeOrders->resizeColumnToContents(col);
        });
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("General error"));
    }
}

// Runs the query in a worker thread and waits in a nested event loop, so to the caller it looks
// like a plain call. The task copies the statement and its values and holds no pointer to the
// window, so it can finish even if the window is closed. An error thrown in the task travels
// through the future and comes out in the caller's thread.
frmSendOrderWizard::PendingCount frmSendOrderWizard::countPending(const QString &sql, const QVariantList &values)
{
    // On a connection of its own, so that the window goes on serving its events
    // (its step buttons held) while the server counts a large branch.
    auto counting = std::make_shared<std::packaged_task<PendingCount()>>([sql, values] {
        PendingCount count;
        {
            // The inner block ends the connection's life before the count is handed back, so the
            // connection is opened, used and closed in the worker thread.
            GenConnectionClass c;
            if (RecordSetPtr rs = c.GetRecordSet(sql, values)) {
                count.read = true;
                count.all = rs->field(QStringLiteral("n")).toLongLong();
                count.authorised = rs->field(QStringLiteral("authorised")).toLongLong();
            }
        }
        return count;
    });
    std::future<PendingCount> done = counting->get_future();
    // The task is run first and the empty event posted after it, so the result is ready when the
    // event arrives. Without that event the loop below could sleep on a finished result until
    // something else happened. The thread's copy of the shared pointer keeps the task alive after
    // detaching.
    std::thread([counting] {
        (*counting)();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection); // wakes the wait
    }).detach();
    // The frame can be deleted with the window while the loop runs, so it is held by a QPointer
    // and tested before it is enabled again. Disabling it keeps Back and Continue from starting
    // other work on a listing that is not there yet.
    QPointer<QWidget> buttons(fraStep2Buttons);
    buttons->setEnabled(false);
    // The zero wait just asks whether the result is there; the sleeping is done by processEvents.
    // The loop uses local variables alone, so it still works if the window is gone.
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (buttons)
        buttons->setEnabled(true);
    return done.get();
}

// Copies the listed rows into a record set once and returns that same set until listOrders resets
// it. The confirmation and the send therefore work on identical orders, also when a failed send is
// tried again.
RecordSetPtr frmSendOrderWizard::takeListing()
{
    OrderListModel *model = OrderList::model(lstAuthorizeOrders);
    model->waitForRows(); // Continue before the last rows came in sends them all
    if (listedOrders_)
        return listedOrders_;
    // Cell k of a model row is stored under column k of listingColumns, so the model and that list
    // must keep the same column order. Three listed orders give three rows, each as wide as the
    // list.
    const int columns = int(OrderSending::listingColumns().size());
    std::vector<QVector<QVariant>> rows(size_t(model->rowCount()));
    for (int r = 0; r < model->rowCount(); ++r) {
        QVector<QVariant> &row = rows[size_t(r)];
        row.resize(columns);
        for (int k = 0; k < columns; ++k)
            row[k] = model->cell(r, k);
    }
    listedOrders_ = RecordSet::fromRows(OrderSending::listingColumns(), std::move(rows));
    return listedOrders_;
}

void frmSendOrderWizard::cmdBackStep2_Click() { showWizardStep(1); }

void frmSendOrderWizard::cmdBackStep3_Click()
{
    if (!batchSent_ && !sending_) // the stored orders cannot be listed again
        showWizardStep(2);
}

// Shows what a send with these inputs would do and returns true on Yes alone. takeListing must
// have run before, as listedOrders_ is used here without a test. The second button, No, is the
// default, so a stray Enter sends nothing.
bool frmSendOrderWizard::confirmSend(GenConnectionClass &c, const OrderSending::BatchInputs &inputs)
{
    OrderSending::BatchSender sender(c);
    const OrderSending::BatchSender::Preview p = sender.preview(*listedOrders_, inputs);
    // The number goes in first, then the other three texts in a single arg call. A percent sign in
    // a folder name is thus not taken for a place marker.
    const QString text =
        QStringLiteral("Send %1 order(s) of %2 %3 to the security printer?\r\n\r\nThey will be moved to the sent "
                       "orders and written to the order file\r\n%4\r\n\r\nSent orders cannot be taken back or "
                       "sent again from this wizard.")
            .arg(p.orderCount)
            .arg(p.branches.size() == 1 ? QStringLiteral("branch") : QStringLiteral("branches"),
                 p.branches.join(QStringLiteral(", ")), QDir::toNativeSeparators(p.filePath));
    return Platform::MsgBox(text, Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2,
                            QStringLiteral("Send confirmation"))
           == Platform::vbYes;
}

// Puts the window in its final state, both after a finished send and after an e-mail that failed.
// orderFilePath_ and sentCount_ must be set before the call, as the closing text is built from
// them.
void frmSendOrderWizard::showSent()
{
    // What is stored stays stored: no Back, no Cancel, only Finish and Close.
    findChild<QPushButton *>(QStringLiteral("cmdBackStep3"))->hide();
    findChild<QPushButton *>(QStringLiteral("cmdCancel"))->hide();
    findChild<QPushButton *>(QStringLiteral("cmdClose"))->show();
    const QFileInfo file(orderFilePath_);
    lblOrderFile->setText(QStringLiteral("%1 order(s) were sent. Their order file %2 is in the folder %3: %4")
                              .arg(sentCount_)
                              .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()),
                                   QDir::toNativeSeparators(orderFilePath_)));
    lblOrderFile->show();
}

void frmSendOrderWizard::cmdContinueStep2_Click()
{
    // The send processes events, so this slot could be entered again before it has returned. A
    // second send must not start inside the first.
    if (sending_)
        return;
    if (batchSent_) {
        showWizardStep(3);
        return; // the orders of this listing are already sent and in their file
    }
    try {
        GenConnectionClass &c = connection();
        if (!takeListing())
            throw VbError::objectNotSet();
        // Gathered once and used for both the preview and the send, so the file and date the user
        // confirms do not shift if midnight passes in between.
        const OrderSending::BatchInputs inputs{GenModule::sortCode, GenModule::bankInitials, txtNote->text(),
                                               GenModule::currentUser, QDate::currentDate()};
        // An empty listing has nothing to confirm. If the user declines, the wizard stays in step
        // 2 with the listing and the note unchanged.
        if (listedOrders_->recordCount() > 0 && !confirmSend(c, inputs))
            return;
        showWizardStep(3);
        if (listedOrders_->recordCount() == 0) {
            // With no orders to store, an existing file is chosen instead. The trace is still
            // needed, because the subject and text of the e-mail in cmdFinish_Click are made from
            // it. batchSent_ stays false here, so Back still works.
            batchTrace_ = OrderSending::nextOrderTrace(c, GenModule::sortCode);
            Platform::MsgBox(QStringLiteral("The list of Cached Orders seem empty. You can select the orders file you "
                                            "want to send"),
                             Platform::vbInformation, QStringLiteral("Choose the order file"));
            orderFilePath_ = Platform::dialogs().openFileName(QString(), QString(), QString());
        } else {
            OrderSending::BatchSender sender(c);
            sender.afterEachOrder = afterEachOrder;
            sender.atAttemptStart = atAttemptStart;
            sender.onProgress = [this](const QString &text) { lblProgress->setText(text); };
            // The bar counts the orders moved; the window paints and hears Cancel a
            // few times a second, not at every order.
            tmrTimer->stop();
            // The timer is not valid until its first restart, so the first report is shown at
            // once. After that at least 200 ms must pass, which means about five updates a second,
            // and the last order is shown whatever the time. With reports 50 ms apart, the first,
            // fifth and ninth are shown.
            QElapsedTimer shown;
            sender.onOrdersMoved = [this, &shown](int done, int total) {
                if (!shown.isValid() || shown.elapsed() >= 200 || done == total) {
                    pbProgress->setRange(0, total);
                    pbProgress->setValue(done);
                    lblProgress->setText(QStringLiteral("%1 of %2 orders moved").arg(done).arg(total));
                    // This is where a click on Cancel or an attempt to close the window gets
                    // through during a send. Both set stopAsked_, which is read right below.
                    QCoreApplication::processEvents();
                    shown.restart();
                }
                // Read at each report and not just when the window is painted. False asks the
                // sender to stop, which comes back as a VbError numbered kStopped.
                return !stopAsked_;
            };
            sending_ = true;
            stopAsked_ = false;
            // Holds Back and Finish for the length of the send. Cancel lies outside this frame and
            // stays usable.
            fraStep3Buttons->setEnabled(false);
            // Undoes the sending state on every way out of this block, exceptions included. It
            // runs before the catch blocks, so they can list the orders again or show boxes with
            // sending_ already false. The range goes back to 100 so that the final setValue(100)
            // fills the bar whatever the number of orders was.
            const auto sendEnds = qScopeGuard([this] {
                sending_ = false;
                fraStep3Buttons->setEnabled(true);
                pbProgress->setRange(0, 100);
            });
            // A listing stopped at a row that cannot be sent sends nothing.
            if (listingFailure_)
                throw VbError(listingFailure_->number,
                              OrderSending::notSentText(listingFailure_->description, QString()));
            // The members below are set after send has returned. If it throws, batchSent_ stays
            // false, and the user can go back and continue again.
            const OrderSending::BatchResult sent = sender.send(*listedOrders_, inputs);
            batchSent_ = true;
            batchTrace_ = sent.batchTrace;
            orderFilePath_ = sent.filePath;
            sentCount_ = sent.orderCount;
            lblProgress->setText(QStringLiteral("Encrypting and writing to file :::: finished"));
            showSent();
        }
        tmrTimer->stop();
        pbProgress->setValue(100);
    } catch (const OrderSending::ListingChanged &e) {
        // What is confirmed is what goes: the user sees the orders as they are now
        // and continues again.
        showWizardStep(2);
        // This gives up the frozen rows, so the next Continue takes and confirms the new ones. The
        // warning about unauthorised orders is left out, as the user has already had it for this
        // batch.
        listOrders(false);
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Order Error"));
    } catch (const VbError &e) {
        // The error may come before step 3 was shown, for instance while the listing is taken or
        // the preview is made. Showing it here puts all failures in the same place.
        showWizardStep(3);
        const bool stopped = e.number == OrderSending::BatchSender::kStopped;
        if (stopped)
            lblProgress->setText(QStringLiteral("Stopped: nothing was sent"));
        if (!e.description.isEmpty()) // otherwise GetRecordSet has shown its box
            Platform::MsgBox(e.description, Platform::vbInformation,
                             stopped ? QStringLiteral("Send stopped") : QStringLiteral("Order Error"));
    }
}

// During a send this event is handled from within the send itself, which still needs the window.
// The close is therefore refused and turned into a request to stop; the window stays open
// afterwards and has to be closed again.
void frmSendOrderWizard::closeEvent(QCloseEvent *event)
{
    if (sending_) {
        stopAsked_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Either mails the order file from this computer or just tells the user where it lies. Both ways
// end by closing the wizard, except when the e-mail fails: then the window stays open and keeps
// the file's place in view.
void frmSendOrderWizard::cmdFinish_Click()
{
    if (sending_)
        return;
    const int how = Platform::MsgBox(
        QStringLiteral("There are two options of sending this order. 1- By sending from this computer directly, 2: By "
                       "allowing the admin to send where in this case it must be attached from the orders folder.\r\n"
                       "Do you want to use your computer to send?\r\nClick 'Yes' to use your computer else 'No'"),
        Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Send Method Confirmation"));
    // Begins with a space because it is joined to the end of the failure message. Where it opens a
    // message of its own, mid(1) takes the space off.
    const QString where = QStringLiteral(" The encrypted order file is ") + orderFilePath_;
    if (how == Platform::vbYes) {
        lblProgress->setText(QStringLiteral("Sending to outbox"));
        OrderMail::OrderMailItem item{
            GenModule::ReadIni(QStringLiteral("PelqEmail")),
            GenModule::ReadIni(QStringLiteral("CCFields")),
            GenModule::ReadIni(QStringLiteral("BCCFields"), QStringLiteral(" ")),
            OrderMail::subjectFor(GenModule::ReadIni(QStringLiteral("bankName")), GenModule::sortCode,
                                  QDate::currentDate(), batchTrace_),
            OrderMail::bodyFor(txtNote->text(), batchTrace_),
            orderFilePath_};
        QString error;
        // This first build is a trial: a message that cannot be made is reported before the user
        // is asked how to send it.
        bool sent = !OrderMail::buildMessage(item, &error).isEmpty();
        if (sent) {
            const int direct = Platform::MsgBox(
                QStringLiteral("Do you wish to send this order directly without editing the message body? If you click "
                               "yes, it will close outlook window and send."),
                Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2, QStringLiteral("Send directly"));
            // Built again because the answer matters to the message: the last argument is true
            // when the user wants to edit it first and false when it goes out directly.
            const QByteArray message = OrderMail::buildMessage(item, &error, direct != Platform::vbYes);
            QString draft;
            // An empty message stops the expression at its first part, so nothing is sent or
            // displayed and error keeps the reason. displayMessage alone is given draft to fill,
            // so the box about a remaining draft cannot appear after a direct send.
            sent = !message.isEmpty()
                   && (direct == Platform::vbYes
                           ? OrderMail::sendMessage(message, &error)
                           : OrderMail::displayMessage(message, QFileInfo(orderFilePath_).completeBaseName(), &error,
                                                       &draft));
            if (sent && !draft.isEmpty())
                Platform::MsgBox(QStringLiteral("The draft of this e-mail stays at ") + draft
                                     + QStringLiteral(", readable by you only, so that your mail client can open it. "
                                                      "It holds the order file and is removed when a draft is made a "
                                                      "day or more later."),
                                 Platform::vbInformation, QStringLiteral("Order e-mail"));
        }
        if (!sent) {
            Platform::MsgBox(QStringLiteral("The order e-mail was not sent: ") + error + QLatin1Char('.') + where
                                 + QStringLiteral(" Please send it from there."),
                             Platform::vbExclamation, QStringLiteral("Order e-mail"));
            // The wizard ends here: the file stays where it is said to be, to send by hand.
            tmrTimer->stop();
            pbProgress->setValue(100);
            lblProgress->setText(QStringLiteral("The order e-mail was not sent."));
            showSent();
            findChild<QPushButton *>(QStringLiteral("cmdFinish"))->hide();
            return;
        }
    } else {
        Platform::MsgBox(where.mid(1) + QStringLiteral(" Please note it down"), Platform::vbInformation,
                         QStringLiteral("Order File"));
    }
    Platform::MsgBox(QStringLiteral("Order requisition was successful. Click OK to close this wizard"),
                     Platform::vbInformation, QStringLiteral("Order requisition done"));
    close();
}

void frmSendOrderWizard::cmdClose_Click() { close(); }

// What Cancel means depends on the state. During a send it asks for a stop, which takes effect at
// the sender's next report; after a stored batch it simply closes; otherwise it asks first, and No
// leads back to step 1, from where Continue lists the orders afresh.
void frmSendOrderWizard::cmdCancel_Click()
{
    if (sending_) {
        // Nothing is stored before COMMIT: stopping needs no question.
        stopAsked_ = true;
        lblProgress->setText(QStringLiteral("Stopping the send"));
        return;
    }
    if (batchSent_) {
        cmdClose_Click();
        return;
    }
    if (Platform::MsgBox(QStringLiteral("Are you sure you want to exit send order wizard?"),
                         Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2,
                         QStringLiteral("Exit confirmation"))
        == Platform::vbYes)
        close();
    else
        showWizardStep(1);
}

// Shows that the wizard is alive and measures no work: at 50 ms a tick the bar fills in about five
// seconds, then starts again at 0. It has to be stopped before real progress is shown, because
// both write to the same bar.
void frmSendOrderWizard::tmrTimer_Timer()
{
    if (pbProgress->value() < 100)
        pbProgress->setValue(pbProgress->value() + 1);
    else
        pbProgress->setValue(0);
}
