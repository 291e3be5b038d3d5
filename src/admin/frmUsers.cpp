/*
 * Keeps the user accounts: lists them, shows the chosen one's group, status, rights and branches,
 * and stores additions, edits, password resets, deletions and branch changes. A list click loads
 * an account; a toolbar key sets mode_ and editing_, and Update sends the form to saveUser, which
 * goes by the mode. Writing takes two steps: a transaction reads the data and asks the rights
 * rules, then, after it has ended, a stored procedure on the server makes the change.
 * passwordTyped_ decides whether an edit writes a password, so code that empties the password box
 * also resets it. Branch changes are stored at once, without Update.
 */
#include "admin/frmUsers.h"
#include "admin/AdminCommon.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"
#include "records/RecordsCommon.h"

#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using namespace GenModule;

namespace {

void showHelp(const char *title, std::initializer_list<const char *> parts)
{
    helpAssistantModule::ShowHelpAssistant(QString::fromUtf8(title), Admin::paragraphs(parts), QStringLiteral("Normal"));
}

// Shown by both Delete and Change when no user is chosen in the list.
const QString kNothingSelected = QStringLiteral(" No record was selected for this action");

} // namespace

frmUsers::frmUsers(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUsers"));
    setWindowTitle(Records::captionWithUser(QStringLiteral("User Login Details")));
    setAttribute(Qt::WA_DeleteOnClose);

    // The order of the buttons matters: setUserButtons passes its eight values by position, and
    // lstUsers_Click enables buttons by number, Edit being 1, Delete 4 and Change 5. The second
    // text of each entry is the key that tblUsers_ButtonClick compares and keyPressEvent looks up,
    // so neither order nor keys can change alone.
    tblUsers = Admin::makeKeyedToolbar(this, QStringLiteral("tblUsers"),
                                       {{QStringLiteral("Add"), QStringLiteral("CreateUser"), QStringLiteral("Create a new User")},
                                        {QStringLiteral("Edit"), QStringLiteral("Edit"), QStringLiteral("Edit an existing User")},
                                        {QStringLiteral("Update"), QStringLiteral("Update"), QStringLiteral("Update User Details")},
                                        {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("Cancel changes")},
                                        {QStringLiteral("Delete"), QStringLiteral("Delete"), QStringLiteral("Delete User")},
                                        {QStringLiteral("Change"), QStringLiteral("Change"), QStringLiteral("Change User Password")},
                                        {QStringLiteral("Search"), QStringLiteral("Search"), QStringLiteral("Search a User")},
                                        {QStringLiteral("Refresh"), QStringLiteral("Refresh"), QStringLiteral("Refresh your Data")}},
                                       [this](const QString &key) { tblUsers_ButtonClick(key); });

    lstUsers = new QListWidget(this);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));

    auto *FrmUser = new QGroupBox(QStringLiteral("User Account &Details"), this);
    FrmUser->setObjectName(QStringLiteral("FrmUser"));
    txtUserName = new QLineEdit(FrmUser);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtUserName->setEnabled(false);
    txtPassword = new QLineEdit(FrmUser);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    // Character 42 is the asterisk, shown in place of each typed character.
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    txtPassword->setEnabled(false);
    cboGroup = Admin::makeCombo(FrmUser, "cboGroup", {});
    cboGroup->setToolTip(QStringLiteral("Select a valid GroupName e.g Sales"));
    cboStatus = Admin::makeCombo(FrmUser, "cboStatus",
                          {QStringLiteral("Enabled"), QStringLiteral("Suspended"), QStringLiteral("Disabled"),
                           QStringLiteral("Closed")});
    cboStatus->setToolTip(QStringLiteral("Enable an existing user to make changes to the database or disable a "
                                         "non-existing user"));
    chkAuthorize = Admin::makeCheck(FrmUser, "chkAuthorize", "Authorize");
    chkReviewOrders = Admin::makeCheck(FrmUser, "chkReviewOrders", "Review Orders");
    chkSendOrders = Admin::makeCheck(FrmUser, "chkSendOrders", "Send Orders");
    chkCanModifySeries = Admin::makeCheck(FrmUser, "chkCanModifySeries", "Can Modify Series");
    cboPasswordDays = Admin::makeCombo(FrmUser, "cboPasswordDays",
                                {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("30"),
                                 QStringLiteral("45"), QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("120"),
                                 QStringLiteral("240"), QStringLiteral("366"), QStringLiteral("1000")});
    auto *userForm = new QFormLayout(FrmUser);
    userForm->addRow(QStringLiteral("UserName:"), txtUserName);
    userForm->addRow(QStringLiteral("Password:"), txtPassword);
    userForm->addRow(QStringLiteral("GroupName:"), cboGroup);
    userForm->addRow(QStringLiteral("Status:"), cboStatus);
    auto *rights = new QGridLayout;
    rights->addWidget(chkAuthorize, 0, 0);
    rights->addWidget(chkReviewOrders, 0, 1);
    rights->addWidget(chkSendOrders, 1, 0);
    rights->addWidget(chkCanModifySeries, 1, 1);
    userForm->addRow(rights);
    userForm->addRow(QStringLiteral("Password Days"), cboPasswordDays);

    auto *Frame1 = new QGroupBox(QStringLiteral("Allowed Branches"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    cboBranches = Admin::makeCombo(Frame1, "cboBranches", {});
    cmdAdd = new QPushButton(QStringLiteral("Add"), Frame1);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    lstAllowedBranches = new QListWidget(Frame1);
    lstAllowedBranches->setObjectName(QStringLiteral("lstAllowedBranches"));
    auto *branchRow = new QHBoxLayout;
    branchRow->addWidget(new QLabel(QStringLiteral("Select"), Frame1));
    branchRow->addWidget(cboBranches, 1);
    branchRow->addWidget(cmdAdd);
    auto *branchLayout = new QVBoxLayout(Frame1);
    branchLayout->addLayout(branchRow);
    branchLayout->addWidget(lstAllowedBranches, 1);

    cmdUnload = new QPushButton(QStringLiteral("&Close"), this);
    cmdUnload->setObjectName(QStringLiteral("cmdUnload"));

    auto *right = new QVBoxLayout;
    right->addWidget(FrmUser);
    right->addWidget(Frame1, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(lstUsers, 1);
    body->addLayout(right, 2);
    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(cmdUnload);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(tblUsers);
    outer->addLayout(body, 1);
    outer->addLayout(foot);

    setTabOrder(lstUsers, txtUserName);
    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, cboGroup);
    setTabOrder(cboGroup, cboStatus);
    setTabOrder(cboStatus, chkAuthorize);
    setTabOrder(chkAuthorize, chkReviewOrders);
    setTabOrder(chkReviewOrders, chkSendOrders);
    setTabOrder(chkSendOrders, chkCanModifySeries);
    setTabOrder(chkCanModifySeries, cboPasswordDays);
    setTabOrder(cboPasswordDays, cboBranches);
    setTabOrder(cboBranches, cmdAdd);
    setTabOrder(cmdAdd, lstAllowedBranches);
    setTabOrder(lstAllowedBranches, cmdUnload);
    resize(sizeHint());

    // Emptying the list and beginAdd both set the current row to -1. That must not load an
    // account, or the fields just typed or cleared would be overwritten.
    connect(lstUsers, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            lstUsers_Click();
    });
    // A click on the user already chosen loads it again too, dropping what was typed.
    connect(lstUsers, &QListWidget::itemClicked, this, [this] { lstUsers_Click(); });
    // One click on a listed branch takes it away from the user, with no question asked first.
    connect(lstAllowedBranches, &QListWidget::itemClicked, this, [this] { lstAllowedBranches_Click(); });
    connect(cmdAdd, &QPushButton::clicked, this, &frmUsers::cmdAdd_Click);
    connect(cmdUnload, &QPushButton::clicked, this, &frmUsers::cmdUnload_Click);
    // Only what the user types counts: filling the box from the database does not.
    connect(txtPassword, &QLineEdit::textEdited, this, &frmUsers::txtPassword_KeyUp);

    helpAssistantModule::onFocus(cboGroup, [] {
        showHelp("Group",
                 {"A group name may have several user accounts registered under it. Always user straight forward group "
                  "names e.g According to departments i.e Sales, Account, engineering ect or according to the job "
                  "description i.e Clerks, managers, cashier",
                  " Account Name maybe names of users i.e Tom, Dick and Sally. Avoid creating accounts with simmilar "
                  "account name in the same group ."});
    });
    helpAssistantModule::onFocus(cboStatus, [] {
        showHelp("Status",
                 {"There are only two state under which a user account can be put under i.e  Enabled or Diabled states.",
                  "Enabled  state allows the user to be able to log into the system and access it. The Disabled state "
                  "will lock any user account and hence they will not be able to long into they system at all. Incase "
                  "the adminstrator does not want a regular system user to be able to use the system, He/She can "
                  "always put there accounts in a Diabled state by selecting Disabled."});
    });
    helpAssistantModule::onMouseOver(cmdUnload, [] {
        showHelp("Close",
                 {"Use this button to close this form. However this will not make you exit from this application. In "
                  "order to Exit from this application , you will have to do so from the main form",
                  "It is also advisable for you to close this application only after finishing the ordering process."});
    });
    helpAssistantModule::onFocus(lstUsers, [] {
        showHelp("Users per Group",
                 {"This list box will Shows you authorised list of user account in a group. Each and every Group will "
                  "have severel user accounts as per the administrators preference.",
                  " Those user accounts that do not exist in any of the Group will have to be created by the "
                  "adminstrator who will allocate them groups. The administrator should avoid creating soo many "
                  "groups that may contain only one user account. Instead it better for that adminstrator to create "
                  "one group with many user accounts.This is done for easy management of user accounts."});
    });
    helpAssistantModule::onFocus(txtPassword, [] {
        showHelp("Password",
                 {"Your password should not be less than six characters and not more tha sixteen characters. Password "
                  "may include special characters and no spaces. System user should never share passwords at any "
                  "instance.",
                  " Password that can be easily cracked should be avoided e.g Names of family members, girl friends, "
                  "boy friends, wife, husbands etc should be avoided as much as possible."});
    });
    helpAssistantModule::onFocus(txtUserName, [] {
        showHelp("User Name",
                 {"Input your User Account Name Please.user name may include special characters and must be unique "
                  "from one account to the other. The user name may be as long as the user may wish so long as the "
                  "user can remember the name when loging in",
                  " New account names must be created by the administrator only who while have rights and previleges "
                  "do this."});
    });

    // Comes last because it fills the list and the combo boxes and sets the toolbar, all of which
    // must exist by then.
    Form_Load();
}

frmUsers::~frmUsers() = default;

// Made at the first query and then used for all reads and writes of this window, so a transaction
// and the checks inside it run on the same connection.
GenConnectionClass &frmUsers::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

void frmUsers::setUserButtons(bool add, bool edit, bool update, bool cancel, bool del, bool change, bool search,
                              bool refresh)
{
    Admin::setButtonsEnabled(tblUsers, {add, edit, update, cancel, del, change, search, refresh});
}

// Serves as the first load and, through reload, as the refresh after each action. It touches
// neither the name and password boxes nor the tick boxes, so what was typed there survives a save
// that was refused.
void frmUsers::Form_Load()
{
    setUserButtons(true, true, true, false, true, true, true, true);
    fillUserList();
    fillGroupCombo();
    fillBranchCombo();
}

void frmUsers::reload() { Form_Load(); }

// Clearing the list also drops the choice, so after a reload selectedUser is empty and Edit,
// Delete and Change ask for a user again.
void frmUsers::fillUserList()
{
    lstUsers->clear();
    if (RecordSetPtr rs = connection().GetRecordSet(QStringLiteral("SELECT UserName FROM users")))
        for (; !rs->eof(); rs->moveNext())
            lstUsers->addItem(rs->textOrEmpty(QStringLiteral("UserName")));
}

// Keeps the text in the box while the list under it is renewed, since this also runs each time the
// window becomes active, perhaps in the middle of an edit. Adding the first item to an empty combo
// box selects it, so the index goes back to -1 before the old text is restored.
void frmUsers::fillGroupCombo()
{
    const QString shown = cboGroup->currentText();
    cboGroup->clear();
    if (RecordSetPtr rs = connection().GetRecordSet(QStringLiteral("SELECT groupname FROM groups")))
        for (; !rs->eof(); rs->moveNext())
            cboGroup->addItem(rs->textOrEmpty(QStringLiteral("GroupName")));
    cboGroup->setCurrentIndex(-1);
    cboGroup->setEditText(shown);
}

void frmUsers::fillBranchCombo()
{
    cboBranches->clear();
    if (RecordSetPtr rs = connection().GetRecordSet(QStringLiteral("SELECT b.`SortCode` FROM branches b")))
        for (; !rs->eof(); rs->moveNext())
            cboBranches->addItem(rs->textOrEmpty(QStringLiteral("SortCode")));
    // Without this the first branch would stand selected, and a press of Add could give the user a
    // branch nobody chose.
    cboBranches->setCurrentIndex(-1);
}

void frmUsers::fillAllowedBranches(const QString &userName)
{
    lstAllowedBranches->clear();
    if (RecordSetPtr rs = connection().GetRecordSet(
            QStringLiteral("SELECT SortCode FROM users_allowed_branches WHERE UserName = ?"), {userName}))
        for (; !rs->eof(); rs->moveNext())
            lstAllowedBranches->addItem(rs->textOrEmpty(QStringLiteral("SortCode")));
}

QString frmUsers::selectedUser() const
{
    const QListWidgetItem *item = lstUsers->currentItem();
    return item ? item->text() : QString();
}

// Loads the chosen account into the form and discards unsaved typing. Clearing the password box
// from code does not emit textEdited, so passwordTyped_ is reset by hand; otherwise an earlier
// keystroke for another user would make the next Update demand a password.
void frmUsers::lstUsers_Click()
{
    const QString name = selectedUser().trimmed();
    txtUserName->setText(name);
    RecordSetPtr rs = connection().GetRecordSet(
        QStringLiteral("SELECT GroupName, Status, CanAuthorize, CanReviewOrders, CanSendOrders, "
                       "PasswordDays, CanModifySeries FROM users WHERE UserName = ?"),
        {name});
    // The stored password is never shown nor kept: the box stays empty and a
    // password is written only when one is typed.
    txtPassword->clear();
    if (rs && !rs->eof()) {
        // The rights come as numbers: a value other than zero ticks the box.
        auto ticked = [&rs](const char *column) { return VbText::Val(rs->textOrEmpty(QLatin1String(column))) != 0; };
        cboGroup->setEditText(rs->textOrEmpty(QStringLiteral("GroupName")));
        cboStatus->setEditText(rs->textOrEmpty(QStringLiteral("Status")));
        chkAuthorize->setChecked(ticked("CanAuthorize"));
        chkReviewOrders->setChecked(ticked("CanReviewOrders"));
        chkSendOrders->setChecked(ticked("CanSendOrders"));
        chkCanModifySeries->setChecked(ticked("CanModifySeries"));
        cboPasswordDays->setEditText(rs->textOrEmpty(QStringLiteral("PasswordDays")));
    }
    passwordTyped_ = false;
    fillAllowedBranches(name);
    const QList<QAction *> buttons = tblUsers->actions();
    // Edit, Delete and Change, by their positions in the toolbar: the actions that need a chosen
    // user.
    for (int i : {1, 4, 5})
        buttons[i]->setEnabled(true);
}

// Leaves Update, Cancel and Refresh as the ways on. The group and status boxes are enabled again
// here because Change may have disabled them.
void frmUsers::beginEdit()
{
    setUserButtons(false, false, true, true, false, false, false, true);
    Platform::MsgBox(QStringLiteral(" Make changes to Existing User Account and click the update button."));
    txtPassword->setEnabled(true);
    cboGroup->setEnabled(true);
    cboStatus->setEnabled(true);
}

// With no row chosen, selectedUser is empty, so cmdAdd_Click refuses branches until the new
// account is stored and picked from the list. The name box, disabled when the window is made, is
// opened here because a new account needs a name.
void frmUsers::beginAdd()
{
    Platform::MsgBox(QStringLiteral("Add user Details then click the update button."));
    setUserButtons(false, true, true, true, false, false, false, true);
    // A new account starts from nothing of the user shown before: no group, no
    // rights, no branches; status and days as the users table gives them.
    lstUsers->setCurrentRow(-1);
    cboGroup->setEnabled(true);
    cboStatus->setEnabled(true);
    txtUserName->setEnabled(true);
    txtPassword->setEnabled(true);
    txtUserName->clear();
    txtPassword->clear();
    cboGroup->setCurrentIndex(-1);
    cboGroup->setEditText(QString());
    cboStatus->setEditText(QStringLiteral("Enabled"));
    for (QCheckBox *right : {chkAuthorize, chkReviewOrders, chkSendOrders, chkCanModifySeries})
        right->setChecked(false);
    cboPasswordDays->setEditText(QStringLiteral("30"));
    lstAllowedBranches->clear();
    passwordTyped_ = false;
    txtUserName->setFocus();
}

// Edit, CreateUser and Change only prepare the form and record the mode; nothing is stored until
// Update. Delete acts by itself after a question. The choice in the list is read once at the top,
// before a branch can reload the list and lose it.
void frmUsers::tblUsers_ButtonClick(const QString &key)
{
    const bool selected = !selectedUser().isEmpty();
    if (key == QLatin1String("Edit")) {
        if (selected) {
            mode_ = QStringLiteral("edit");
            editing_ = true;
            beginEdit();
        } else {
            Platform::MsgBox(QStringLiteral("This action is not allowed because you did not select a user. Please "
                                            "click on a user in users list to edit."));
        }
    } else if (key == QLatin1String("CreateUser")) {
        mode_ = QStringLiteral("add ");
        editing_ = true;
        beginAdd();
    } else if (key == QLatin1String("Update")) {
        const QString name = txtUserName->text().trimmed();
        const QString password = txtPassword->text().trimmed();
        const QString group = cboGroup->currentText().trimmed();
        // A password is needed only where one is written: for a new account, or
        // when one was typed; an edit that leaves the box alone keeps the stored one.
        const bool writesPassword = mode() == QLatin1String("add") || passwordTyped_;
        // In an edit with the password box untouched, passwordTyped_ is false and an empty box
        // passes. If something was typed and then erased, passwordTyped_ is true and the password
        // empty, so the update is refused rather than a blank password stored.
        if (name.isEmpty() || group.isEmpty() || (writesPassword && password.isEmpty())) {
            Platform::MsgBox(QStringLiteral("This action is not allowed because you cannot update a blank password. "
                                            "Please enter all details before you click update button."));
            return;
        }
        const bool stored = saveUser();
        // editing_ stays true after a failed save, so the user can correct the fields and press
        // Enter or Update again. The audit texts were set by saveUser and belong to this save
        // alone.
        if (stored) {
            editing_ = false;
            WriteLog(auditAction_, auditDetails_);
        }
        // The list is read again after a failed save too, as another workstation may have changed
        // the accounts meanwhile.
        reload();
        if (stored)
            Platform::MsgBox(QStringLiteral("Changes succesfully made."));
    } else if (key == QLatin1String("Refresh")) {
        reload();
    } else if (key == QLatin1String("Cancel")) {
        // Blanks match neither "edit" nor "add", so an Update after Cancel falls through to
        // saveUser's message that nothing was done.
        mode_ = QStringLiteral("    ");
        editing_ = false;
        txtUserName->clear();
        txtPassword->clear();
        passwordTyped_ = false;
        cboGroup->setEnabled(true);
        cboStatus->setEnabled(true);
        reload();
        // Must follow reload: Form_Load switches Update on, and after a cancel it has to be off.
        setUserButtons(true, true, false, false, true, true, true, true);
    } else if (key == QLatin1String("Delete")) {
        if (!selected) {
            Platform::MsgBox(kNothingSelected);
            return;
        }
        const QString name = txtUserName->text().trimmed();
        // Asked only when the answer can count; the transaction asks the database again.
        try {
            // A first look without locks, so that nobody is asked to confirm a deletion that would
            // be refused anyway. Its answer may be out of date by the time the user replies, which
            // is why deleteUser repeats both checks with locks.
            Admin::Refusal refusal =
                Admin::accountRefusal(connection(), {name.toLower(), true, QString(), QString()}, false);
            if (Admin::UserRights::Account before;
                !refusal.refused() && Admin::readAccount(connection(), name, false, &before))
                refusal = Admin::UserRights::accountRightsRefusal(currentUser, Admin::loginRights(),
                                                                  Admin::UserRights::AccountChange::Delete, &before,
                                                                  nullptr);
            if (refusal.refused()) {
                refusal.show();
                return;
            }
        } catch (const VbError &) {
            // The deletion itself reports what keeps the database from answering.
        }
        if (Platform::MsgBox(QStringLiteral("Are you sure You want to Delete this User Account"),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Deletion confirmation"))
            == Platform::vbYes) {
            QString details;
            const Deletion done = deleteUser(name.toLower(), &details);
            // A refusal has already been shown, and the form keeps the account on view. A user who
            // was already gone gives NotFound: no audit entry is written, but the list is read
            // again and the fields are emptied, as after a deletion.
            if (done == Deletion::Refused)
                return;
            if (done == Deletion::Deleted)
                WriteLog(QString::fromUtf8(AuditAction::DeletedUser), details);
            editing_ = false;
            reload();
            txtUserName->clear();
            txtPassword->clear();
            passwordTyped_ = false;
            lstAllowedBranches->clear();
        } else {
            Platform::MsgBox(QStringLiteral("Deletion cancelled"), Platform::vbInformation,
                             QStringLiteral("Deletion cancelled"));
        }
    } else if (key == QLatin1String("Change")) {
        if (!selected) {
            Platform::MsgBox(kNothingSelected);
            return;
        }
        // A password change is an ordinary edit with group and status held fixed. Update then goes
        // through saveUser's edit path, which stores the other fields as shown, and typing in the
        // box is what makes it write the password as well.
        mode_ = QStringLiteral("edit");
        editing_ = true;
        txtPassword->setEnabled(true);
        cboGroup->setEnabled(false);
        cboStatus->setEnabled(false);
        Platform::MsgBox(QStringLiteral(" Please change your Password and click update."));
    }
    // Search has no action.
}

namespace {
// Days between password changes: a whole number the column and the login can
// use. Text that is no number throws the type mismatch, as before.
bool passwordDaysAccepted(const QString &text, int *days)
{
    // The range test is written so that a value which is not a number fails it too. The floor test
    // refuses fractions: 30 passes, 30.5 does not. What passes is a whole number from 1 to 1000,
    // so the cast to int loses nothing.
    const double d = VbText::toNumber(text);
    if (!(d >= 1 && d <= 1000) || d != std::floor(d)) {
        Platform::MsgBox(QStringLiteral("Password Days must be a whole number from 1 to 1000. Nothing was saved."),
                         Platform::vbInformation, QStringLiteral("Invalid Password Days"));
        return false;
    }
    *days = int(d);
    return true;
}
} // namespace

namespace {
// The account as the form shows it, its group's flags read (locked) on c.
void fillFromForm(GenConnectionClass &c, Admin::UserRights::Account &account, const QString &name,
                  const QString &group, const QString &status, int days, const std::array<bool, 4> &order)
{
    // The branches are not touched: an edit's account keeps those copied from its earlier state,
    // and a new account has none from here.
    account.name = name;
    account.group = group;
    account.status = status;
    account.passwordDays = days;
    // Both callers give the four rights in one order: authorise, review, send, modify series.
    account.rights.order = order;
    account.rights.flags = Admin::groupFlags(c, group, true);
}
} // namespace

// Returns true only when the server call went through; otherwise the user has been told why and
// the caller logs nothing. Errors thrown on the way, including the type mismatch from the days
// field, end in the one catch at the bottom. The caller has already checked that name and group
// are filled in.
bool frmUsers::saveUser()
{
    try {
        const QString name = txtUserName->text().trimmed();
        const QString group = cboGroup->currentText().trimmed();
        const QString password = txtPassword->text().trimmed();
        const QString status = cboStatus->currentText().trimmed();
        const QString m = mode();
        auto box = [](const QCheckBox *c) { return c->isChecked() ? 1 : 0; };

        if (m == QLatin1String("edit")) {
            int days = 0;
            // Checked before the transaction starts, so its message box does not stand open while
            // rows are locked.
            if (!passwordDaysAccepted(cboPasswordDays->currentText(), &days))
                return false;
            GenConnectionClass &c = connection();
            Admin::Refusal refusal;
            // The body only reads, locks and decides. It returns false on a refusal and leaves the
            // message in refusal, which is shown after run has ended, so no lock waits for
            // somebody to close a box.
            const Transaction::Outcome outcome = Transaction::run(c, [&] {
                // Read and locked with the administrators, so that what is checked is what is changed.
                Admin::UserRights::Account before;
                if (!Admin::readAccount(c, name, true, &before))
                    throw VbError(VbError::NoCurrentRecord, QStringLiteral("The user account ") + name
                                                                + QStringLiteral(" does not exist;"));
                refusal = Admin::accountRefusal(c, {name, false, group, status}, true);
                // Starting from a copy keeps what the form does not show, such as the branches,
                // equal on both sides, so the rules and the audit text see only real differences.
                Admin::UserRights::Account after = before;
                fillFromForm(c, after, name, group, status, days,
                             {chkAuthorize->isChecked(), chkReviewOrders->isChecked(), chkSendOrders->isChecked(),
                              chkCanModifySeries->isChecked()});
                // The second set of rules is asked only when the first has not refused, so the
                // first reason found is the one shown. A typed password makes the change a reset,
                // which the rules are told apart from a plain edit.
                if (!refusal.refused())
                    refusal = Admin::UserRights::accountRightsRefusal(
                        currentUser, Admin::loginRights(),
                        passwordTyped_ ? Admin::UserRights::AccountChange::ResetPassword
                                       : Admin::UserRights::AccountChange::Edit,
                        &before, &after);
                if (refusal.refused())
                    return false;
                // Built here because both states of the account are at hand; the toolbar's Update
                // branch writes them to the log once this method has returned true.
                auditAction_ = Admin::UserRights::accountAction(&before, &after, passwordTyped_);
                auditDetails_ = Admin::UserRights::accountDetails(&before, &after, passwordTyped_);
                return true;
            });
            if (refusal.refused()) {
                refusal.show();
                return false;
            }
            // With the result of the commit unknown the server call must not follow. The empty
            // description makes the catch below stay silent, so the user is not told twice.
            if (outcome == Transaction::Outcome::CommitUnknown)
                throw VbError(Transaction::kBroken, QString()); // the broken connection was told
            // The server changes the user and his account after checking the same
            // rules on its own tables; a password set here is the user's no longer
            // than to the next login.
            Admin::exec(c, QStringLiteral("CALL pq_update_user(?, ?, ?, ?, ?, ?, ?, ?)"),
                        {name.toLower(), group, status, box(chkAuthorize), box(chkReviewOrders), box(chkSendOrders),
                         box(chkCanModifySeries), days});
            // An edit without typing leaves the stored password alone. The name goes in lower
            // case, as in the call above, so "JSmith" is sent as "jsmith" to both.
            if (passwordTyped_)
                Admin::exec(c, QStringLiteral("CALL pq_reset_password(?, ?)"), {name.toLower(), password});
            Platform::MsgBox(QStringLiteral("Your request for updating ") + name
                                 + QStringLiteral("' record was successfuly"),
                             Platform::vbInformation, QStringLiteral("Update successful"));
            setUserButtons(true, true, false, false, true, true, true, true);
            return true;
        }
        if (m == QLatin1String("add")) {
            // A name can turn out to be taken at three points: in this early look, as a duplicate
            // key error in the transaction, and in the answer of pq_add_user. All three end in the
            // same message, because another workstation may add the name at any moment between
            // them.
            RecordSetPtr existing = Records::requireRecordSet(
                connection(), {QStringLiteral("SELECT UserName FROM users WHERE UserName = ?"), {name}});
            auto refuseExisting = [] {
                Platform::MsgBox(QStringLiteral("This User Name already exists. Please try another login name"),
                                 Platform::vbInformation, QStringLiteral("Existing User"));
                return false;
            };
            if (!existing->eof())
                return refuseExisting();
            int days = 0;
            if (!passwordDaysAccepted(cboPasswordDays->currentText(), &days))
                return false;
            GenConnectionClass &c = connection();
            Admin::Refusal refusal;
            // Declared outside the try block because it is read again after it.
            Transaction::Outcome outcome{};
            try {
                outcome = Transaction::run(c, [&] {
                    Admin::UserRights::Account after;
                    fillFromForm(c, after, name, group, status, days,
                             {chkAuthorize->isChecked(), chkReviewOrders->isChecked(), chkSendOrders->isChecked(),
                              chkCanModifySeries->isChecked()});
                    // A new account has no earlier state, so nullptr stands for it here and in the
                    // audit calls. The audit calls get false because the first password is part of
                    // the creation, not a reset.
                    refusal = Admin::UserRights::accountRightsRefusal(
                        currentUser, Admin::loginRights(), Admin::UserRights::AccountChange::Add, nullptr, &after);
                    if (refusal.refused())
                        return false;
                    auditAction_ = Admin::UserRights::accountAction(nullptr, &after, false);
                    auditDetails_ = Admin::UserRights::accountDetails(nullptr, &after, false);
                    return true;
                });
            } catch (const VbError &e) {
                if (e.number == 1062) // the same name, stored meanwhile by another workstation
                    return refuseExisting();
                throw;
            }
            if (refusal.refused()) {
                refusal.show();
                return false;
            }
            if (outcome == Transaction::Outcome::CommitUnknown)
                throw VbError(Transaction::kBroken, QString()); // the broken connection was told
            // The server makes the user and his own account, its password expired so
            // that his first login asks for a new one.
            try {
                Admin::exec(c, QStringLiteral("CALL pq_add_user(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {name.toLower(), password, group, status, box(chkAuthorize), box(chkReviewOrders),
                             box(chkSendOrders), box(chkCanModifySeries), days});
            } catch (const VbError &e) {
                // The procedure reports a taken name by its text, not by the number tested above,
                // so the words are matched; other errors go on to the outer catch.
                if (e.description.contains(QLatin1String("already exists")))
                    return refuseExisting();
                throw;
            }
            return true;
        }
        // Reached when Update is pressed without Edit, Change or Add before it, or after Cancel.
        Platform::MsgBox(QStringLiteral(" No action was taken because You did not attempt to edit or add a Record."));
        return false;
    } catch (const VbError &e) {
        // Silent in just one case, a broken connection with an empty description, which the user
        // has already been told of. A broken connection that brings a text is still shown.
        if (e.number != Transaction::kBroken || !e.description.isEmpty())
            Platform::MsgBox(e.description + QStringLiteral(" occured during user creation"), Platform::vbInformation,
                             QStringLiteral("User creation Error"));
        return false;
    }
}

// Checks and locks in a transaction first, then lets the server delete. Returns Refused when a
// rule or an error stopped it, and NotFound when the account was already gone, which is no error.
// details is filled only when no rule refused, so the caller must not use it after Refused.
frmUsers::Deletion frmUsers::deleteUser(const QString &userName, QString *details)
{
    GenConnectionClass &c = connection();
    Admin::Refusal refusal;
    bool deleted = false;
    try {
        const Transaction::Outcome outcome = Transaction::run(c, [&] {
            refusal = Admin::accountRefusal(c, {userName, true, QString(), QString()}, true);
            Admin::UserRights::Account before;
            const bool found = Admin::readAccount(c, userName, true, &before);
            if (!refusal.refused() && found)
                refusal = Admin::UserRights::accountRightsRefusal(GenModule::currentUser, Admin::loginRights(),
                                                                  Admin::UserRights::AccountChange::Delete, &before,
                                                                  nullptr);
            if (refusal.refused())
                return false;
            *details = found ? Admin::UserRights::accountDetails(&before, nullptr, false) : userName;
            // An account not found lets the body succeed with deleted still false: the procedure
            // is not called, and the result becomes NotFound.
            deleted = found;
            return true;
        });
        // The server deletes the user, his branches and his account.
        if (outcome == Transaction::Outcome::Committed && deleted && !refusal.refused())
            Admin::exec(c, QStringLiteral("CALL pq_delete_user(?)"), {userName});
    } catch (const VbError &e) {
        // An empty description means the failure was already reported, so no blank box is shown.
        if (!e.description.isEmpty())
            Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("User not deleted"));
        return Deletion::Refused;
    }
    if (refusal.refused()) {
        refusal.show();
        return Deletion::Refused;
    }
    setUserButtons(true, true, false, false, true, true, true, true);
    return deleted ? Deletion::Deleted : Deletion::NotFound;
}

// Gives the chosen user a branch in three steps: both values must be there, the branch must be in
// the register, and changeAllowedBranch then applies the rights rules. The combo box can hold
// typed text, hence the look into the register.
void frmUsers::cmdAdd_Click()
{
    const QString user = selectedUser();
    const QString branch = cboBranches->currentText().trimmed();
    if (user.trimmed().isEmpty() || branch.isEmpty()) {
        Platform::MsgBox(QStringLiteral("Please select a user and a branch before you click Add."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return;
    }
    // Only a branch of the register: a typed one that is not there, or longer
    // than a sort code, would be stored (or cut) as typed.
    RecordSetPtr known = connection().GetRecordSet(
        QStringLiteral("SELECT COUNT(*) AS n FROM branches WHERE SortCode = BINARY ?"), {branch});
    if (!known)
        return;
    // BINARY makes the comparison exact, so a code typed in another letter case, such as "ab1" for
    // "AB1", counts as unknown instead of being stored as typed.
    if (known->field(QStringLiteral("n")).toInt() == 0) {
        Platform::MsgBox(QStringLiteral("The branch ") + branch
                             + QStringLiteral(" is not in the branch register. Please choose a branch from the list."),
                         Platform::vbInformation, QStringLiteral("Unknown Branch"));
        return;
    }
    changeAllowedBranch(branch, true);
}

// The text is handed over before the list is refilled; changeAllowedBranch clears the list at its
// end, and the item goes with it.
void frmUsers::lstAllowedBranches_Click()
{
    const QListWidgetItem *item = lstAllowedBranches->currentItem();
    if (!item || selectedUser().trimmed().isEmpty())
        return;
    changeAllowedBranch(item->text(), false);
}

// Gives or takes one branch for the chosen user, by the same two steps as saveUser: check under
// lock, then call the server. The user is taken from the list, not from the name box, so the
// change goes to the account that is highlighted.
void frmUsers::changeAllowedBranch(const QString &sortCode, bool add)
{
    const QString listed = selectedUser();
    const QString user = listed.trimmed();
    GenConnectionClass &c = connection();
    Admin::Refusal refusal;
    QString details;
    try {
        const Transaction::Outcome outcome = Transaction::run(c, [&] {
            Admin::UserRights::Account before;
            if (!Admin::readAccount(c, user, true, &before)) {
                refusal = {QStringLiteral("Unknown user"),
                           QStringLiteral("The user account %1 no longer exists. Nothing was changed.").arg(user)};
                return false;
            }
            // Only the branch list differs between before and after, so the rules judge this one
            // branch. removeAll also clears a code that is listed twice.
            Admin::UserRights::Account after = before;
            if (add)
                after.rights.branches << sortCode;
            else
                after.rights.branches.removeAll(sortCode);
            refusal = Admin::UserRights::accountRightsRefusal(
                currentUser, Admin::loginRights(),
                add ? Admin::UserRights::AccountChange::AddBranch : Admin::UserRights::AccountChange::RemoveBranch,
                &before, &after);
            if (refusal.refused())
                return false;
            details = Admin::UserRights::accountDetails(&before, &after, false);
            return true;
        });
        // The log entry comes after the server call, so if the call throws, the change is not
        // recorded as made.
        if (outcome == Transaction::Outcome::Committed && !refusal.refused()) {
            // The server checks again that the branch is the giver's to give.
            Admin::exec(c, QStringLiteral("CALL pq_allow_branch(?, ?, ?)"), {user, sortCode, add ? 1 : 0});
            WriteLog(QString::fromUtf8(AuditAction::UpdatedUser), details);
        }
    } catch (const VbError &e) {
        if (!e.description.isEmpty())
            Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Allowed Branches"));
    }
    refusal.show();
    // Read again after success, refusal and error alike, so the list shows what the database holds
    // and not what was clicked.
    fillAllowedBranches(user);
}

// Stays set even if the typed text is erased again, which lets Update tell an emptied box from an
// untouched one.
void frmUsers::txtPassword_KeyUp() { passwordTyped_ = true; }

// Groups may have been added in another window since this one was last in front.
void frmUsers::Form_Activate() { fillGroupCombo(); }

bool frmUsers::event(QEvent *event)
{
    // By itself the window is activated; inside the main window its frame is.
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    // The window is created first and put into its frame later, so the frame can only be connected
    // when the parent changes. The unique connection keeps a second change to the same frame from
    // making each activation refill the groups twice.
    if (event->type() == QEvent::ParentChange) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            connect(frame, &QMdiSubWindow::windowStateChanged, this, &frmUsers::frameStateChanged,
                    Qt::UniqueConnection);
    }
    return QWidget::event(event);
}

void frmUsers::frameStateChanged(Qt::WindowStates before, Qt::WindowStates now)
{
    // The signal also comes when an active frame is maximised or restored. Only the step from
    // inactive to active counts, so those changes do not cause a needless query.
    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
        Form_Activate();
}

void frmUsers::cmdUnload_Click() { close(); }

void frmUsers::keyPressEvent(QKeyEvent *event)
{
    // Closing also deletes the window, because WA_DeleteOnClose is set, so nothing of it may be
    // used after this call.
    if (event->key() == Qt::Key_Escape) {
        cmdUnload_Click();
        return;
    }
    // Enter stands for Update only while an edit or addition is open and the button is enabled.
    // Otherwise the key is swallowed and has no effect.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // With nothing being edited, Update would only say that nothing was done.
        if (QAction *update = tblUsers->findChild<QAction *>(QStringLiteral("Update"));
            editing_ && update && update->isEnabled())
            tblUsers_ButtonClick(QStringLiteral("Update"));
        return;
    }
    QWidget::keyPressEvent(event);
}
