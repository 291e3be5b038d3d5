/*
 * Lets a user replace the password of their own database server account, by choice, when forced
 * to, or when it has expired. The change handler runs its checks, alters the account, then renews
 * the session's password and calls a stored procedure. The flags forced_ and done_ decide whether
 * closeEvent lets the window go or first offers to leave the program. For an expired password,
 * expiredUser_ takes the place of currentUser and a callback receives the new password. The focus
 * and mouse handlers only send help texts to the assistant.
 */
#include "frame/frmChangePassword.h"
#include "core/WindowKeys.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/GenConnectionClass.h"
#include "core/ServerAccount.h"
#include "core/Settings.h"
#include "core/VbError.h"
#include "frame/frmMain.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

using namespace GenModule;

namespace {

const char *const kNewPassHelp2 =
    " Passwords are case sensitive, for example the password tom,TOM and Tom are totally different and this system "
    "will interprete them as totally different passwords and they will be Hashed differently.";
const char *const kForgottenHelp =
    "In case you happen to have forgotten your old pass word, contact your system administrator in order to be given "
    "assistance. It is important for you to not that blank Passwords are not acceptable.";

// The lengths the window accepts; the help and the refusals name the same.
constexpr int kShortestPassword = 8;
constexpr int kLongestPassword = 20;
// Must stand before kPasswordRule, which is built from it: these objects are initialised in the
// order they are defined.
const QString kLengthRule = QStringLiteral("between %1 and %2 characters").arg(kShortestPassword).arg(kLongestPassword);

// Told before the first try and again with each refusal, in the same words.
const QString kPasswordRule = QStringLiteral("The password must be ") + kLengthRule
                              + QStringLiteral(" and must Contain At least 1 number , 1 lowercase letter, 1 "
                                               "uppercase letter,1 special character.\rSpecial charaters include "
                                               "!@#$%^&+=.");

// Joins the paragraphs with carriage returns and leaves any %1 in place, so a caller can fill it
// in on the joined text.
QString crJoined(std::initializer_list<const char *> parts)
{
    QStringList out;
    for (const char *p : parts)
        out << QString::fromUtf8(p);
    return out.join(QLatin1Char('\r'));
}

void help(const char *title, const QString &text)
{
    helpAssistantModule::ShowHelpAssistant(QString::fromUtf8(title), text, QStringLiteral("normal"));
}

} // namespace

frmChangePassword::frmChangePassword(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    WindowKeys::bind(this, {QStringLiteral("cmdChange")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("Change Password"));
    // The object is deleted after closing, so the pointers from showForced and showExpired are
    // good only while the window is open.
    setAttribute(Qt::WA_DeleteOnClose);

    // The rule carries a carriage return, which is turned into a line feed for the label. Wrapping
    // it in QString() makes a copy, so the shared constant stays as it is.
    Label1 = new QLabel(QStringLiteral("  This form allows you to change your password. Please ensure your caps lock is "
                                       "in the right case before you proceed.\n")
                            + QString(kPasswordRule).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DialogResetButton).pixmap(48, 48));
    auto field = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        return e;
    };
    txtOldPass = field("txtOldPass");
    txtNewPass = field("txtNewPass");
    txtConfirmPass = field("txtConfirmPass");
    auto label = [this](const char *name, const char *text) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::fromUtf8(name));
        return l;
    };
    cmdChange = new QPushButton(QStringLiteral("C&hange"), this);
    cmdChange->setObjectName(QStringLiteral("cmdChange"));
    cmdChange->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(label("lblOldPass", "Old Password"), 0, 0);
    grid->addWidget(txtOldPass, 0, 1);
    grid->addWidget(label("Label2", "New Password"), 1, 0);
    grid->addWidget(txtNewPass, 1, 1);
    grid->addWidget(label("Label3", "Confirm Password"), 2, 0);
    grid->addWidget(txtConfirmPass, 2, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(Label1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdChange);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(sizeHint().expandedTo(QSize(440, 230))); // tall enough for the rule it states

    connect(cmdChange, &QPushButton::clicked, this, &frmChangePassword::cmdChange_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmChangePassword::cmdCancel_Click);
    helpAssistantModule::onFocus(txtOldPass, [this] { txtOldPass_GotFocus(); });
    helpAssistantModule::onFocus(txtNewPass, [this] { txtNewPass_GotFocus(); });
    helpAssistantModule::onFocus(txtConfirmPass, [this] { txtConfirmPass_GotFocus(); });
    helpAssistantModule::onMouseOver(cmdChange, [this] { cmdChange_MouseMove(); });
    helpAssistantModule::onMouseOver(cmdCancel, [this] { cmdCancel_MouseMove(); });

    Form_Load();
}

void frmChangePassword::Form_Load() { setCaptionFromLogin(); }

void frmChangePassword::setCaptionFromLogin()
{
    setWindowTitle(QStringLiteral("CHANGE PASSWORD - ") + branchName + QStringLiteral("-<user : ") + currentUser
                   + QLatin1Char('>'));
}

// Reuses the window that findWindow returns rather than making a second, and one opened by choice
// then becomes forced too. Text already typed in it stays.
frmChangePassword *frmChangePassword::showForced()
{
    auto *w = ChildWindows::findWindow<frmChangePassword>(QStringLiteral("frmChangePassword"));
    if (!w)
        w = new frmChangePassword;
    w->forced_ = true;
    ChildWindows::placeOnScreen(w);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// Each lookahead tests one condition without using up text, so the characters may come in any
// order. The leading .* can back off to nothing, which lets the tests see the whole text: Abcdef1!
// passes with exactly 8 characters, while abcdef1! fails for want of a capital. A symbol outside
// the set, such as * or -, is allowed but does not count as the special character.
bool frmChangePassword::isStrongPassword(const QString &text)
{
    static const QRegularExpression strong(
        QStringLiteral("^.*(?=.{8,})(?=.*\\d)(?=.*[a-z])(?=.*[A-Z])(?=.*[!@#$%^&+=]).*$"));
    return strong.match(text).hasMatch();
}

// The caption is set after showForced because the constructor writes one from the login values. A
// non-empty expiredUser_ marks this case later on; with an empty user, cmdChange_Click would fall
// back to currentUser.
frmChangePassword *frmChangePassword::showExpired(const QString &user, std::function<void(const QString &)> done)
{
    frmChangePassword *w = showForced();
    w->expiredUser_ = user;
    w->onExpiredChanged_ = std::move(done);
    w->setWindowTitle(QStringLiteral("CHANGE PASSWORD - <user : ") + user + QLatin1Char('>'));
    return w;
}

// Tests the confirmation, the old password at the server, the length and then the character mix,
// so a wrong old password is reported before a weak new one. Each refusal leaves the window open
// with the fields as typed.
void frmChangePassword::cmdChange_Click()
{
    try {
        // Spaces at either end are dropped from all three fields, so they can neither cause a
        // mismatch nor become part of the new password.
        const QString oldPassword = txtOldPass->text().trimmed();
        const QString newPassword = txtNewPass->text().trimmed();
        if (newPassword != txtConfirmPass->text().trimmed()) {
            Platform::MsgBox(QStringLiteral("The new password given is not properly confirmed.Ensure it's in the "
                                            "correct case and confirm it."),
                             Platform::vbRetryCancel + Platform::vbInformation, QStringLiteral("Un-confirmed password"));
            return;
        }
        // The server checks the old password: it is the one the account logs on with.
        const QString user = expiredUser_.isEmpty() ? currentUser : expiredUser_;
        const QString database = ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client"));
        const QString account = ServerAccount::accountName(database, user);
        const ServerAccount::Outcome check = ServerAccount::checkPassword(database, account, oldPassword);
        if (!check.ok) {
            if (ServerAccount::isWrongPassword(check.nativeCode))
                Platform::MsgBox(QStringLiteral("The old password given is not your current password. Please type it "
                                                "again, in the right case"),
                                 Platform::vbInformation, QStringLiteral("Wrong old password"));
            else
                Platform::MsgBox(QStringLiteral("Your password could not be changed; nothing was stored. ")
                                     + check.error,
                                 Platform::vbExclamation, QStringLiteral("Change Password error"));
            return;
        }
        // The upper limit is tested only here, as isStrongPassword has none. Lengths of 7 and 21
        // stop at this point; 8 and 20 go on.
        if (newPassword.size() < kShortestPassword || newPassword.size() > kLongestPassword) {
            Platform::MsgBox(QStringLiteral("The password must be ") + kLengthRule + QStringLiteral(". Please try again"),
                             Platform::vbInformation, QStringLiteral("Invalid password"));
            return;
        }
        if (!isStrongPassword(newPassword)) {
            Platform::MsgBox(kPasswordRule + QStringLiteral("Please try again"),
                             Platform::vbInformation, QStringLiteral("Invalid password"));
            return;
        }
        const ServerAccount::Outcome change =
            ServerAccount::changeOwnPassword(database, account, oldPassword, newPassword);
        // Reads changed, where the check above read ok: what matters from here on is whether the
        // account has the new password.
        if (!change.changed) {
            Platform::MsgBox(QStringLiteral("Your password could not be changed; nothing was stored. Please try "
                                            "again or consult your administrator. ")
                                 + change.error,
                             Platform::vbExclamation, QStringLiteral("Change Password error"));
            return;
        }
        // Every connection opened from now on logs on with the new password; the
        // date of the change is the user's own row's.
        const bool wasLoggedIn = ServerAccount::hasSession();
        ServerAccount::setSession(user, newPassword);
        {
            // The braces end this connection before the session is cleared below. The procedure's
            // result is not needed, so the record set is dropped.
            GenConnectionClass c;
            c.GetRecordSet(QStringLiteral("CALL pq_password_changed()"));
        }
        // Without an earlier login, the session set above served only that call. Clearing it and
        // resetting the shared connection comes before the callback, which therefore starts
        // without a session.
        if (!wasLoggedIn) {
            ServerAccount::clearSession();
            resetSharedConnection();
        }
        Platform::MsgBox(QStringLiteral("Password Updated Successfully"));
        // Set before close(), because closeEvent reads it; left false, a forced window would ask
        // about leaving the program even after a successful change.
        done_ = true;
        if (frmMain *main = frmMain::instance())
            main->setEnabled(true);
        // Taken out of the member first, because close() marks this window for deletion and the
        // callback should not depend on it. It is empty unless showExpired supplied one.
        const auto then = std::move(onExpiredChanged_);
        close();
        if (then)
            then(newPassword);
    } catch (const VbError &e) {
        // Errors thrown by the callback land here too, as it runs inside the try block. The box
        // shows only the number.
        Platform::MsgBox(QString::number(e.number), Platform::vbExclamation, QStringLiteral("Change Password error"));
    }
}

// Goes through closeEvent, so Cancel in a forced window brings up the question about leaving too.
void frmChangePassword::cmdCancel_Click() { close(); }

// Returns true when the user chose to leave. No is the default button, so a stray Enter keeps the
// program running.
bool frmChangePassword::offerToLeave()
{
    if (Platform::MsgBox(QStringLiteral("Your password must be changed before you can work in Pelquin. Do you want "
                                        "to leave the program?"),
                         Platform::vbYesNo + Platform::vbQuestion + Platform::vbDefaultButton2,
                         QStringLiteral("Password change required"))
        != Platform::vbYes)
        return false;
    // Only a logged-in user has a logout to record; with expiredUser_ set, the log entry is left
    // out.
    if (expiredUser_.isEmpty())
        WriteLog(QString::fromUtf8(AuditAction::LogingOut), QString());
    Platform::EndProgram();
    return true;
}

// The tests run left to right, so a window that is not forced, or whose change is done, closes
// without a question. Answering No ignores the event and keeps it open.
void frmChangePassword::closeEvent(QCloseEvent *event)
{
    // After a forced change the main window stays disabled: closing this window
    // would leave the user in a window that cannot be used.
    if (forced_ && !done_ && !offerToLeave()) {
        event->ignore();
        return;
    }
    event->accept();
}

void frmChangePassword::txtOldPass_GotFocus()
{
    help("Old Password",
         crJoined({"In this text box you will be expected to input your old Password. You should also not that the "
                   "password are case sensitive and the right old Password should be input into this text box.",
                   " For example the password tom,TOM and Tom are totally different and this system will interprete "
                   "them as totally different passwords and they will be Hashed differently.",
                   kForgottenHelp}));
}

void frmChangePassword::txtNewPass_GotFocus()
{
    // The %1 stands in the first paragraph, and arg works on the joined text, where it becomes
    // "between 8 and 20 characters".
    help("New Password",
         crJoined({"In this text box you will be expected to input your New Password. New pasword should be %1. It is "
                   "also a good habit for you  not to use password that consist of name of friends, girl friends, boy "
                   "friends and relatives since they are easily identified by Hacker.",
                   kNewPassHelp2, kForgottenHelp})
             .arg(kLengthRule));
}

void frmChangePassword::txtConfirmPass_GotFocus()
{
    help("Confirm Password",
         crJoined({"In this text box you will be expected to Confirm Password by input your New Password again then "
                   "click the Change Button. New pasword should be %1. It is also a good habit for you  not to use "
                   "password that consist of name of friends, girl friends, boy friends and relatives since they are "
                   "easily identified by Hacker.",
                   kNewPassHelp2, kForgottenHelp})
             .arg(kLengthRule));
}

void frmChangePassword::cmdChange_MouseMove()
{
    help("Change Button",
         crJoined({"After confirming your password you are expected to click on this button in order for your changes "
                   "to take effect.If you followed the procedure correctly, your password will be changed and when "
                   "you next login, you will be required to use it.",
                   " There are a number of reasons as to why the system may refuse to change your password e.g. When "
                   "the password is not %1, when blank password are used,when wrong old passwords are used,and "
                   "finally when the New password is different from the confirmed password."})
             .arg(kLengthRule));
}

void frmChangePassword::cmdCancel_MouseMove()
{
    // These paragraphs hold no %1, so no arg call follows; quoting the length rule here would need
    // one.
    help("Cancel Button",
         crJoined({"In order to reject your changes, you can click on cancel button. Please not that when this button "
                   "is clicked, your changes are cancelled and this form is closed.",
                   "It is very important for you to also not that once you click on change button, your changes can "
                   "never be cancelled again.",
                   "If you encounter problems when changing your password please contact your system administrator "
                   "for assistance."}));
}
