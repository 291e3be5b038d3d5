/*
 * Asks for name, password and group, and lets the user in by opening a database connection under
 * his own account. cmdOkey_Click() calls validateLogin(), which checks the account and fills the
 * program-wide rights, branches and user name, and then finishLogin(), which opens the main window
 * and closes this one. When the server demands a new password first, validateLogin() returns false
 * and passwordChanged() later runs the same two steps with the new one. The connection in conn_
 * stays open after a successful check because announceRejectedOrders() reads through it. Groups
 * are offered from what earlier logins stored at the workstation.
 */
#include "frame/frmLogin.h"
#include "core/WindowKeys.h"
#include "frame/Artwork.h"
#include "core/GenModule.h"
#include "core/ServerAccount.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/OrderSending.h"
#include "core/VbError.h"
#include "frame/frmChangePassword.h"
#include "frame/frmMain.h"
#include "frame/frmSplash.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace GenModule;

frmLogin::frmLogin(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    WindowKeys::bind(this, {QStringLiteral("cmdOkey")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("Pelquin Login"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromUtf8(name));
        return w;
    };
    Image1 = static_cast<QLabel *>(named(new QLabel(this), "Image1"));
    Image1->setPixmap(pelquinBanner(110, 150));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Image2 = static_cast<QLabel *>(named(new QLabel(this), "Image2"));
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    lblUserName = static_cast<QLabel *>(named(new QLabel(QStringLiteral("User Name"), this), "lblUserName"));
    lblPassword = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Password"), this), "lblPassword"));
    lblGroup = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Group"), this), "lblGroup"));
    txtUserName = static_cast<QLineEdit *>(named(new QLineEdit(this), "txtUserName"));
    txtPassword = static_cast<QLineEdit *>(named(new QLineEdit(this), "txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    cboGroup = static_cast<QComboBox *>(named(new QComboBox(this), "cboGroup"));
    cboGroup->setEditable(true);
    // Typed text must not join the list: preselectGroup() takes the only entry as the group when
    // there is just one.
    cboGroup->setInsertPolicy(QComboBox::NoInsert);
    cmdOkey = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("O&K"), this), "cmdOkey"));
    cmdOkey->setDefault(true);
    cmdCancel = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel"));
    lblSoftwareVersion = static_cast<QLabel *>(named(new QLabel(this), "lblSoftwareVersion"));

    auto *fields = new QGridLayout;
    fields->addWidget(lblUserName, 0, 0);
    fields->addWidget(txtUserName, 0, 1);
    fields->addWidget(lblPassword, 1, 0);
    fields->addWidget(txtPassword, 1, 1);
    fields->addWidget(lblGroup, 2, 0);
    fields->addWidget(cboGroup, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Image2);
    buttons->addWidget(lblSoftwareVersion);
    buttons->addStretch(1);
    buttons->addWidget(cmdOkey);
    buttons->addWidget(cmdCancel);
    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch(1);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Image1);
    layout->addLayout(right, 1);
    resize(440, 180);

    connect(cmdOkey, &QPushButton::clicked, this, &frmLogin::cmdOkey_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    helpAssistantModule::onFocus(txtUserName, [this] { txtUserName_GotFocus(); });
    // textChanged also fires when the program sets the text, so a name filled in by Form_Load()
    // picks its group too.
    connect(txtUserName, &QLineEdit::textChanged, this, &frmLogin::preselectGroup);
    // A group the user chose himself is not changed behind his back.
    connect(cboGroup, &QComboBox::activated, this, [this] { groupPreselected_ = false; });
    // textEdited and activated come only from the user's own action; the changes preselectGroup()
    // makes to the box do not clear the flag.
    connect(cboGroup->lineEdit(), &QLineEdit::textEdited, this, [this] { groupPreselected_ = false; });

    Form_Load();
}

void frmLogin::Form_Load()
{
    lblSoftwareVersion->setText(QStringLiteral("Ver:") + versionText());
    // The list must be filled before the name is set, since preselectGroup() looks the group up in
    // it.
    loadGroups();
    txtUserName->setText(Platform::osUserName());
    // Needed when the system gives no user name: the text then stays empty and no change signal
    // fires.
    preselectGroup();
    loginAttempts_ = 0;
}

void frmLogin::loadGroups()
{
    // Nothing can be read before the user has logged on: the groups are those the
    // server listed at this workstation's last login.
    const QStringList groups =
        Platform::GetSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("Groups"), QString())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &g : groups)
        cboGroup->addItem(g);
    // QComboBox selects the first item added to an empty box; this undoes it, so no group is
    // suggested without a reason.
    cboGroup->setCurrentIndex(-1);
}

namespace {

// Each user's group as his last login at this workstation found it, one
// "name<TAB>group" a line: a user has one group, known once the server let him on.
QHash<QString, QString> knownGroups()
{
    QHash<QString, QString> known;
    const QString stored =
        Platform::GetSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("UserGroups"), QString());
    for (const QString &line : stored.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Skips a line without a tab (-1) and one with an empty name (0). "anna<TAB>Tellers" gives
        // the name "anna" and the group "Tellers".
        if (tab > 0)
            known.insert(line.left(tab), line.mid(tab + 1));
    }
    return known;
}

// The user name must come trimmed and in lower case, as validateLogin() gets it, because
// preselectGroup() looks it up in that form.
void rememberGroup(const QString &user, const QString &group)
{
    QHash<QString, QString> known = knownGroups();
    if (known.value(user) == group)
        return;
    known.insert(user, group);
    QStringList lines;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        lines << it.key() + QLatin1Char('\t') + it.value();
    // A hash has no fixed order; sorting keeps the stored text the same for the same entries.
    lines.sort();
    Platform::SaveSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("UserGroups"),
                          lines.join(QLatin1Char('\n')));
}

} // namespace

// Runs at each change of the name. If "anna" is known and her group is in the list, the group
// appears with the last letter; typing on to "annab" finds nothing and empties the box again, but
// only while groupPreselected_ says the program had filled it.
void frmLogin::preselectGroup()
{
    QString group = knownGroups().value(txtUserName->text().trimmed().toLower());
    if (group.isEmpty() && cboGroup->count() == 1)
        group = cboGroup->itemText(0);
    // MatchFixedString compares the whole text without regard to case. A remembered group that is
    // no longer listed gives -1 and counts as no match.
    const int index = group.isEmpty() ? -1 : cboGroup->findText(group, Qt::MatchFixedString);
    if (index >= 0) {
        cboGroup->setCurrentIndex(index);
        groupPreselected_ = true;
    } else if (groupPreselected_) {
        cboGroup->setCurrentIndex(-1);
        cboGroup->setEditText(QString());
        groupPreselected_ = false;
    }
}

void frmLogin::txtUserName_GotFocus()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("User name"),
        QStringLiteral("Input your user name always before longing into the system. Also not that you may not be "
                       "able to log into the system is the Administrator has not created an account for you as a "
                       "user of this system. Users who are un known (have no account)in the system must consult the "
                       "administrator for help."),
        QStringLiteral("normal"));
}

void frmLogin::cmdCancel_Click() { Platform::EndProgram(); }

void frmLogin::cmdOkey_Click()
{
    try {
        // Each click counts, also one that fails because the server cannot be reached. Three
        // clicks are checked; the fourth ends the program without asking the server.
        ++loginAttempts_;
        if (loginAttempts_ > 3) {
            Platform::MsgBox(QStringLiteral("You have attempted to login more than 3 times, the application will quit"),
                             Platform::vbExclamation, QStringLiteral("Login failure"));
            Platform::EndProgram();
            return;
        }
        const QString user = txtUserName->text().trimmed().toLower();
        // Not const: validateLogin() puts the user's own group in when the box was left empty, and
        // finishLogin() needs that value.
        QString group = cboGroup->currentText().trimmed();
        if (!validateLogin(user, txtPassword->text().trimmed(), group))
            return;
        finishLogin(user, group);
    } catch (const VbError &e) {
        Platform::MsgBox(QString::number(e.number), Platform::vbExclamation, QStringLiteral("Login error"));
    }
}

// Call only after validateLogin() has returned true: it relies on the session, the global values
// and the open conn_ set there.
void frmLogin::finishLogin(const QString &user, const QString &group)
{
    {
        // Order files a killed send left pending are settled against the stored
        // batches, and import files a killed program had claimed by their stored
        // identity: the first connection that can read them is the user's own.
        GenConnectionClass connection;
        // Without a connection the settling is skipped and the login goes on; what was left over
        // stays for a later login. The inner block ends this connection before any window opens.
        if (connection.isOpen())
            OrderSending::settleLeftSends(connection);
        if (connection.isOpen() && ImportWithoutSeries::leftClaimsExist())
            ImportWithoutSeries::settleLeftClaims(connection);
    }
    (new frmSplash)->show();
    LoadPrivileges(group, user);
    frmMain::load()->setCaptionFromLogin();
    // A forced password change stays in front of the main window just shown.
    if (auto *change = ChildWindows::findWindow<frmChangePassword>(QStringLiteral("frmChangePassword"))) {
        change->setCaptionFromLogin();
        change->raise();
        change->activateWindow();
    }
    if (isYes(PlaceOrder))
        announceRejectedOrders();
    // Must stay last: with WA_DeleteOnClose set, closing also disposes of this window and conn_.
    close();
}

// Called from the password window, not from a click here, so the attempt count does not change.
// The group is taken by value because validateLogin() may write to it.
void frmLogin::passwordChanged(const QString &user, const QString &newPassword, QString group)
{
    try {
        if (validateLogin(user, newPassword, group))
            finishLogin(user, group);
    } catch (const VbError &e) {
        // The catch in cmdOkey_Click() is long gone when this runs, and an exception must not
        // escape into Qt's event loop.
        Platform::MsgBox(QString::number(e.number), Platform::vbExclamation, QStringLiteral("Login error"));
    }
}

// True means the rights, branches and user are set and the login is logged. Each return of false
// has dropped conn_ and the session's credentials or handed over to the password window, so the
// next try starts afresh. The group is both input and output.
bool frmLogin::validateLogin(const QString &user, const QString &password, QString &group)
{
    // The server checks the password: the connection of the user's own account opens
    // only with the right one.
    ServerAccount::setSession(user, password);
    // The session comes first because the new connection is given no name or password here. The
    // shared connection is reset so that it does not go on under an earlier session.
    resetSharedConnection();
    conn_ = std::make_unique<GenConnectionClass>();
    if (!conn_->isOpen()) {
        // Read now, since the code is gone once conn_ is reset.
        const QString code = conn_->lastNativeCode();
        ServerAccount::clearSession();
        if (code == QString::number(ServerAccount::kMustChangePassword)) {
            // A new, reset or expired password logs on only to be changed.
            conn_.reset();
            Platform::MsgBox(QStringLiteral("Your password has has not been changed. Please change it."));
            // The password window outlives this call, and the login window may be closed
            // meanwhile; the guarded pointer then turns the callback into a no-op. User and group
            // are captured as copies because the caller's variables will be gone.
            QPointer<frmLogin> self(this);
            frmChangePassword::showExpired(user, [self, user, group](const QString &changed) {
                if (self)
                    self->passwordChanged(user, changed, group);
            });
            return false;
        }
        if (ServerAccount::isWrongPassword(code.toInt())) {
            conn_.reset();
            Platform::MsgBox(QStringLiteral("You have entered a wrong password or group name or your Account has been "
                                            "Disabled. See your admin if the problem persists"),
                             Platform::vbExclamation, QStringLiteral("Wrong password or group"));
            return false;
        }
        // The server cannot be reached: the connection's own boxes say so.
        conn_->GetRecordSet(QStringLiteral("SELECT 1"));
        conn_.reset();
        return false;
    }

    // The query names no user: the row has to follow from the account that logged on. The days are
    // counted by the server, so a wrong clock at the workstation does not matter.
    RecordSetPtr row = conn_->GetRecordSet(
        QStringLiteral("SELECT GroupName, Status, CanReviewOrders, CanAuthorize, CanSendOrders, CanModifySeries, "
                       "PasswordDays, DATE(LastPasswordChangeDate) AS LastChange, CURDATE() AS TodaysDate, "
                       "DATEDIFF(CURDATE(), DATE(LastPasswordChangeDate)) AS DaysSinceChange FROM pq_myself"));
    // The order counts: the reason is recorded through the connection while it is still open, and
    // only then are connection and session dropped. Callers refuse before they show a box, so the
    // record does not wait for the user.
    const auto refuse = [this](const char *reason) {
        conn_->GetRecordSet(QStringLiteral("CALL pq_failed_login(?)"), {QString::fromUtf8(reason)});
        conn_.reset();
        ServerAccount::clearSession();
        resetSharedConnection();
    };
    if (!row || row->eof()) {
        // An account of the server without a user of the program.
        refuse(kUnknownUser);
        Platform::MsgBox(QStringLiteral("The name entered could not be traced in our list of users. Consult the admin "
                                        "for account creation"),
                         Platform::vbInformation, QStringLiteral("Unknown user account"));
        return false;
    }

    // From here every failure (a NULL where a value must be, a statement that
    // did not run) throws, and the caller refuses the login.
    // A user has one group: left empty, the group box means his own.
    if (group.isEmpty())
        group = row->text(QStringLiteral("GroupName"));
    // Case is ignored because the group may have been typed by hand.
    if (row->text(QStringLiteral("GroupName")).toLower() != group.toLower()) {
        refuse(kWrongGroup);
        Platform::MsgBox(QStringLiteral("You have entered a wrong password or group name or your Account has been "
                                        "Disabled. See your admin if the problem persists"),
                         Platform::vbExclamation, QStringLiteral("Wrong password or group"));
        return false;
    }

    const QString status = row->text(QStringLiteral("Status")).toLower();
    if (status != QLatin1String("enabled")) {
        // Any status other than enabled refuses the login; all but "suspended" are reported as
        // disabled.
        refuse(status == QLatin1String("suspended") ? kAccountSuspended : kAccountDisabled);
        if (status == QLatin1String("suspended"))
            Platform::MsgBox(QStringLiteral("Your account has been suspended, please see your administrator"),
                             Platform::vbCritical, QStringLiteral("Account Suspended"));
        else
            Platform::MsgBox(QStringLiteral("Your account has been disabled, please see your administrator"),
                             Platform::vbCritical, QStringLiteral("Account disabled"));
        return false;
    }

    auto right = [&row](const char *column) { return VbText::toNumber(row->text(QLatin1String(column))) != 0; };
    // All values are read into locals first. If one of them throws, the global rights below are
    // still untouched.
    const bool canReview = right("CanReviewOrders");
    const bool canAuthorize = right("CanAuthorize");
    const bool canSend = right("CanSendOrders");
    const bool canModify = right("CanModifySeries");
    const bool neverChanged = row->isNull(QStringLiteral("LastChange"));
    // neverChanged is tested first, as the day count is NULL without a date and could not be
    // turned into a number. With PasswordDays 30, a password changed 29 days ago still holds and
    // one changed 30 days ago has expired.
    const bool expired =
        !neverChanged
        && VbText::toNumber(row->text(QStringLiteral("DaysSinceChange")))
               >= VbText::toNumber(row->text(QStringLiteral("PasswordDays")));

    CanReviewOrders = canReview;
    CanAuthorize = canAuthorize;
    CanSendOrders = canSend;
    CanModifySeries = canModify;

    // Unlike the case where the server itself refuses the password, the login goes on here and
    // returns true; the main window is merely disabled until the change is done.
    if (neverChanged || expired) {
        Platform::MsgBox(neverChanged ? QStringLiteral("Your password has has not been changed. Please change it.")
                                      : QStringLiteral("Your password has expired. Please change it."));
        frmMain::load()->setEnabled(false);
        frmChangePassword::showForced();
    }

    // The list is never empty: a user without branches gets just "00000", one with 10101 and 10202
    // gets "00000,10101,10202".
    QString branches = QStringLiteral("00000");
    if (RecordSetPtr rs = conn_->GetRecordSet(QStringLiteral("SELECT SortCode FROM pq_mybranches"))) {
        for (; !rs->eof(); rs->moveNext())
            branches += QLatin1Char(',') + rs->textOrEmpty(QStringLiteral("SortCode"));
    }
    allowedBranches = branches;
    currentUser = user;
    // The next login at this workstation offers the groups.
    QStringList groups;
    // If the query yields no record set, the list stored earlier stays as it is. The line breaks
    // match the split in loadGroups().
    if (RecordSetPtr rs = conn_->GetRecordSet(QStringLiteral("SELECT GroupName FROM groups ORDER BY GroupName"))) {
        for (; !rs->eof(); rs->moveNext())
            groups << rs->textOrEmpty(QStringLiteral("GroupName"));
        Platform::SaveSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("Groups"),
                              groups.join(QLatin1Char('\n')));
    }
    // Stores the group as the server spells it, not as it was typed.
    rememberGroup(user, row->text(QStringLiteral("GroupName")));
    // Comes after currentUser is set, because the call passes no user name.
    WriteLog(QString::fromUtf8(AuditAction::UserLogin), QString());
    return true;
}

// Shows the rejected orders of the working branch that nobody has been told of yet, one box each.
// It needs the conn_ that validateLogin() left open.
void frmLogin::announceRejectedOrders()
{
    RecordSetPtr rs = conn_->GetRecordSet(
        QStringLiteral("SELECT OrderID, ClientName, ClientNo, CONCAT(StartingChequeNo, ' to ', EndChequeNo) AS series, "
                       "rejection_reason FROM cachedorders_rejected WHERE Sortcode = ? AND is_alerted = 0"),
        {sortCode});
    // Ends in the catch of the calling login step, which shows the error number; the login window
    // then stays open, as close() was not reached.
    if (!rs)
        throw VbError::objectNotSet();
    for (; !rs->eof(); rs->moveNext()) {
        // The row is marked only after the box is closed, so an order whose box was never answered
        // is announced again at a later login. A missing cheque number makes the whole CONCAT
        // NULL, and the series is then shown blank.
        Platform::MsgBox(QStringLiteral("This book was rejected ") + rs->textOrEmpty(QStringLiteral("ClientName"))
                         + QStringLiteral(" : ") + rs->textOrEmpty(QStringLiteral("series")) + QStringLiteral(" : ")
                         + rs->textOrEmpty(QStringLiteral("rejection_reason")));
        // A row announced before keeps the date and user of its first announcement.
        conn_->GetRecordSet(QStringLiteral("UPDATE cachedorders_rejected SET is_alerted = 1, alert_date = NOW(), "
                                          "alert_user = ? WHERE OrderID = ? AND is_alerted = 0"),
                           {currentUser, rs->text(QStringLiteral("OrderID"))});
    }
}
