/*
 * Shows a small login window and lets the database server decide whether the user may enter. Okey
 * counts the try and calls validateLogin, which stores the typed name and password as the session
 * account, opens a connection with it and compares the group and status the server returns. When
 * the check returns false, it has already cleared the session account again and the window stays
 * open for another try. When it returns true, the account stays set, the splash window is shown,
 * the privileges are loaded and the window closes.
 */
#include "admin/frmLogin1.h"
#include "core/WindowKeys.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/ServerAccount.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace GenModule;

frmLogin1::frmLogin1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLogin1"));
    // The buttons do not exist yet, so they are given by object name; these strings must match the
    // setObjectName calls below.
    WindowKeys::bind(this, {QStringLiteral("cmdOkey")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("Pelquin Login"));
    // close() therefore also destroys the window. Qt defers the deletion, so a click handler that
    // calls close() can still finish.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto *Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    cboGroup = new QComboBox(this);
    cboGroup->setObjectName(QStringLiteral("cboGroup"));
    // A group can be typed as well as picked, which is needed on a workstation that has no saved
    // list yet. NoInsert keeps the typed text out of the list.
    cboGroup->setEditable(true);
    cboGroup->setInsertPolicy(QComboBox::NoInsert);
    auto *cmdOkey = new QPushButton(QStringLiteral("&Okey"), this);
    cmdOkey->setObjectName(QStringLiteral("cmdOkey"));
    cmdOkey->setDefault(true);
    auto *cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("User Name"), this), 0, 0);
    fields->addWidget(txtUserName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
    fields->addWidget(txtPassword, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Group"), this), 2, 0);
    fields->addWidget(cboGroup, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Image2);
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
    resize(sizeHint());

    connect(cmdOkey, &QPushButton::clicked, this, &frmLogin1::cmdOkey_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin1::cmdCancel_Click);
    helpAssistantModule::onFocus(txtUserName, [this] { txtUserName_GotFocus(); });

    // Comes last, since it fills the boxes made above.
    Form_Load();
}

// Fills the name box with the operating system's user name and the group list from the saved
// setting, one group to a line. Empty lines are skipped: "A\n\nB" gives two entries.
void frmLogin1::Form_Load()
{
    txtUserName->setText(Platform::osUserName());
    // Nothing can be read before the user has logged on: the groups are those the
    // server listed at this workstation's last login.
    for (const QString &g :
         Platform::GetSetting(QStringLiteral("Pelquin"), QStringLiteral("Login"), QStringLiteral("Groups"), QString())
             .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        cboGroup->addItem(g);
    // Adding the first item to an empty list selects it; this takes the choice back, so that the
    // user names the group himself.
    cboGroup->setCurrentIndex(-1);
    loginAttempts_ = 0;
}

void frmLogin1::txtUserName_GotFocus()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("User name"),
        QStringLiteral("Input your user name always before longing into the system. Also not that you may not be "
                       "able to log into the system is the Administrator has not created an account for you as a "
                       "user of this system. Users who are un known (have no account)in the system must consult the "
                       "administrator for help."),
        QStringLiteral("normal"));
}

void frmLogin1::cmdCancel_Click() { close(); }

// The press is counted before anything is checked: presses one to three reach validateLogin, the
// fourth makes the count 4 and ends the program.
void frmLogin1::cmdOkey_Click()
{
    ++loginAttempts_;
    if (loginAttempts_ > 3) {
        Platform::MsgBox(QStringLiteral("You have attempted to login more than 3 times, the application will quit"),
                         Platform::vbExclamation, QStringLiteral("Login failure"));
        Platform::EndProgram();
        return;
    }
    // The name becomes the server account in lower case and without outer blanks: " Jane " logs on
    // as "jane". The group is only trimmed, because validateLogin compares it without regard to
    // case.
    const QString user = txtUserName->text().trimmed().toLower();
    const QString group = cboGroup->currentText().trimmed();
    bool ok = false;
    try {
        ok = validateLogin(user, txtPassword->text().trimmed(), group);
    } catch (const VbError &) {
        ok = false; // any failure of the check refuses the login
    }
    if (!ok)
        return;
    showSplashWindow();
    // The group is passed on as typed; the check has only shown that it equals the stored one
    // apart from upper and lower case.
    LoadPrivileges(group, user);
    close();
}

bool frmLogin1::validateLogin(const QString &user, const QString &password, const QString &group)
{
    // The server checks the password: the user's own account logs on only with it.
    ServerAccount::setSession(user, password);
    // Drops a shared connection that may have been opened under another account, before one is
    // opened with the new account.
    resetSharedConnection();
    GenConnectionClass c;
    const auto refuse = [](const char *) {
        ServerAccount::clearSession();
        resetSharedConnection();
    };
    if (!c.isOpen()) {
        // Read before refuse() clears the account and resets the shared connection.
        const QString code = c.lastNativeCode();
        refuse(nullptr);
        if (ServerAccount::isWrongPassword(code.toInt())
            || code == QString::number(ServerAccount::kMustChangePassword)) {
            // An account whose password must be changed gets the same answer as a wrong password,
            // since this window has no boxes for a new one.
            Platform::MsgBox(QStringLiteral("You have entered a wrong password or group name. See your admin if the "
                                            "problem persists"),
                             Platform::vbExclamation, QStringLiteral("Wrong password or group"));
            return false;
        }
        c.GetRecordSet(QStringLiteral("SELECT 1")); // the connection's own boxes say why
        return false;
    }
    // The query names no user: the row that comes back is taken as that of the account just logged
    // on.
    RecordSetPtr row = c.GetRecordSet(QStringLiteral("SELECT GroupName, Status FROM pq_myself"));
    if (!row)
        throw VbError::objectNotSet();
    // The order matters: the failure is reported over the connection of the account being refused,
    // and only then is that account cleared.
    const auto failed = [&c, &refuse](const char *reason) {
        c.GetRecordSet(QStringLiteral("CALL pq_failed_login(?)"), {QString::fromUtf8(reason)});
        refuse(reason);
    };
    if (row->eof()) {
        failed(kUnknownUser);
        Platform::MsgBox(QStringLiteral("The name entered could not be traced in our list of users. Consult the admin "
                                        "for account creation"),
                         Platform::vbInformation, QStringLiteral("Unknown user account"));
        return false;
    }
    // The message is the same as for a wrong password, so it does not tell the user which of the
    // two was wrong.
    if (row->text(QStringLiteral("GroupName")).toLower() != group.toLower()) {
        failed(kWrongGroup);
        Platform::MsgBox(QStringLiteral("You have entered a wrong password or group name. See your admin if the "
                                        "problem persists"),
                         Platform::vbExclamation, QStringLiteral("Wrong password or group"));
        return false;
    }
    // Any status other than "enabled", in whatever letter case, counts as disabled, an empty one
    // included.
    if (row->text(QStringLiteral("Status")).toLower() != QLatin1String("enabled")) {
        failed(kAccountDisabled);
        Platform::MsgBox(QStringLiteral("Your account has been disabled, please see your administrator"),
                         Platform::vbCritical, QStringLiteral("Account disabled"));
        return false;
    }
    return true;
}

// The window is placed at its first showing only, so that a later show event leaves it where the
// user moved it.
void frmLogin1::showEvent(QShowEvent *event)
{
    if (!placed_) {
        placed_ = true;
        ChildWindows::placeOnScreen(this);
    }
    QWidget::showEvent(event);
}
