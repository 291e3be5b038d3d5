// The user window: creating, editing, changing the password of and deleting an
// account, the allowed branches, and no success said for what was not stored.
// Nobody locks every user out (the last administrator, one's own account), also
// with two administrators at once; nobody gives a right, group or branch they
// do not hold, raises their own, or resets the password of an account that
// holds more; each change's audit line names it; a click reloads the user,
// Add starts empty, and Enter saves only an edit.
#include "LoginFixture.h"
#include "OtherWorkstation.h"
#include "TestEnv.h"
#include "core/ServerAccount.h"
#include "admin/frmUsers.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolBar>
#include <QtTest>

using namespace LoginFixture;

// Works the user window through its controls, found by object name, and through its click
// handlers, then checks the recorded message boxes, the stored rows and the lines of users_logs.
// Before each test init rebuilds the same two accounts, admin with every right and mwansa as an
// ordinary clerk with branch 10002, and signs admin in. What the logged-in user may do is global
// state in GenModule, so a test about a lesser user overwrites it before opening the window.
// Calling boxes->clear() just before the decisive click keeps the prompts of the preparation out
// of the comparison.
class tst_users : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made in init and deleted in cleanup, after the windows. Besides recording the boxes it
    // supplies the replies to questions, taken from its answers list.
    Platform::RecordingDialogService *boxes = nullptr;

    // qFatal ends the whole program when the control is not found, so callers use the result
    // without a null check. The object names are thus a contract between the window and these
    // tests.
    template <class T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // Chooses the user by making the entry current in code, without mouse events. Tests that
    // depend on the click itself use click instead.
    static void select(frmUsers *w, const QString &user)
    {
        auto *list = child<QListWidget>(w, "lstUsers");
        const auto found = list->findItems(user, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(user));
        list->setCurrentItem(found.first());
    }
    // A real click on the user's entry, as a mouse gives it.
    static void click(frmUsers *w, const QString &user)
    {
        auto *list = child<QListWidget>(w, "lstUsers");
        const auto found = list->findItems(user, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(user));
        // visualItemRect gives viewport coordinates, so the event goes to the viewport and not to
        // the list widget. The callers show the window first, so that the entry has its place on
        // the screen.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }
    // Taken before and after an action, this text shows whether anything in the table changed,
    // whichever column it was.
    QString dump(const QString &table) const { return env->tableText(table, QStringLiteral("1, 2")); }
    // Adds a member of Administrators holding all four order rights. The fixed password matters:
    // lastAdministratorAtOnce opens a session as boss with it. The status is a parameter because
    // only an enabled administrator counts for the lock-out rules.
    bool addAdministrator(const QString &name, const QString &status) const
    {
        User u;
        u.name = name;
        u.password = QStringLiteral("Boss#1234");
        u.group = QStringLiteral("Administrators");
        u.status = status;
        u.canAuthorize = u.canReview = u.canSend = u.canModify = true;
        return addUser(*env, u);
    }
    // The keys go through the box as real typing does. QLineEdit emits textEdited for them but not
    // for setText, so the two are not interchangeable where the window has to know that a password
    // was typed.
    static void typePassword(frmUsers *w, const QString &password)
    {
        auto *box = child<QLineEdit>(w, "txtPassword");
        box->clear();
        QTest::keyClicks(box, password);
    }
    bool passwordIs(const QString &user, const QString &password) const
    {
        // The user's own server account logs on with it (a new or reset one only to be changed).
        return ServerAccount::checkPassword(env->dbName(), ServerAccount::accountName(env->dbName(), user), password).ok;
    }
    // The audit lines of that action about that user (their details begin with the name).
    int audits(const QString &action, const QString &user) const
    {
        // The colon belongs to the pattern: "mwansa: %" does not count lines about a longer name
        // such as mwansa2.
        return env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = ? AND log_details LIKE ?"),
                          {action, user + QStringLiteral(": %")});
    }
    // Every audit line, "UserName action: details", in the order written.
    QStringList auditLines() const
    {
        QSqlQuery q(env->admin());
        // The program's own lines; the server adds a "Rights Changed" line of its own to each change.
        q.exec(QStringLiteral("SELECT CONCAT(UserName, ' ', log_action, ': ', log_details) FROM users_logs "
                              "WHERE log_action <> 'Rights Changed' ORDER BY users_log_serial"));
        // Repeated actions give repeated lines, so a comparison with this list checks the number
        // and the order of the lines as well as their words.
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &b : boxes->boxes)
            out << b.text;
        return out;
    }
    // Returns the keys in toolbar order, so the expected lists have to be written in that order
    // too. These object names are the same keys that tblUsers_ButtonClick takes.
    QStringList enabledKeys(frmUsers *w) const
    {
        QStringList on;
        for (QAction *a : child<QToolBar>(w, "tblUsers")->actions())
            if (a->isEnabled())
                on << a->objectName();
        return on;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("users"));
        REQUIRE_ENV(*env);
        // The three groups differ in their rights on purpose: Clerks gives General alone, Officers
        // adds PlaceOrder, and Cashiers holds both of these and three rights for managing users
        // and groups. So a cashier may move somebody into Officers without giving away more than
        // he has.
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"), {QStringLiteral("General")}));
        QVERIFY(addGroup(*env, QStringLiteral("Cashiers"),
                         {QStringLiteral("General"), QStringLiteral("PlaceOrder"), QStringLiteral("Insertuser"),
                          QStringLiteral("Insertgrp"), QStringLiteral("Updategrp")}));
        QVERIFY(addGroup(*env, QStringLiteral("Officers"), {QStringLiteral("General"), QStringLiteral("PlaceOrder")}));
        // These two rows are the whole branch register. The picker is expected to hold two
        // entries, and 99999 is refused later because it is not among them.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Kitwe Main')")));
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    }
    void init()
    {
        TestEnv::resetProgramState();
        // The groups and the branches are not reset here, so a test that adds a group has to
        // delete it again.
        env->truncate({QStringLiteral("users_logs"), QStringLiteral("users_allowed_branches")});
        // The tests add accounts freely; their rows are removed so that the checks on the number
        // of users start from a known state.
        env->exec(QStringLiteral("DELETE FROM users WHERE UserName <> 'admin'"));
        env->dropUserAccounts({env->adminUser()});
        User first; // the only enabled administrator, as a test may have left it otherwise
        first.name = env->adminUser();
        first.password = env->adminPassword();
        first.group = QStringLiteral("Administrators");
        first.canAuthorize = first.canReview = first.canSend = first.canModify = true;
        // The row of admin survives the DELETE above, but lockOuts may have moved that account to
        // another group or deleted it. Writing it again brings back the group, the status and the
        // rights.
        QVERIFY(addUser(*env, first));
        // The other fields keep the defaults of User, which the tests rely on: group Clerks,
        // status Enabled and 30 password days.
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Old#Pass12");
        QVERIFY(addUser(*env, u));
        // Several tests count on exactly this one branch row, for example to see it go with the
        // account or stay after a refusal.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_allowed_branches VALUES ('mwansa', '10002')")));
        TestEnv::signIn(QStringLiteral("admin"));
        // Each entry points at one of the global right flags, which are strings: "yes" grants the
        // right. The four order rights are separate booleans and are set below.
        for (const auto &f : GenModule::privilegeFlags()) // an administrator holds every right
            *f.flag = QStringLiteral("yes");
        GenModule::CanAuthorize = GenModule::CanReviewOrders = GenModule::CanSendOrders = GenModule::CanModifySeries =
            true;
        // A comma-separated list. Branch 10002, which mwansa holds, is not in it, so admin manages
        // that account by his Admin right and not by sharing its branches.
        GenModule::allowedBranches = QStringLiteral("00000,10001");
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        // The windows go while the dialog service still exists, then the service is deleted.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
        // nothingSaidForARefusedWrite runs the program under an account that may only read. The
        // administrator's account has to be back before the next init writes to the tables.
        env->useAdminAccount();
    }
    void cleanupTestCase() { env.reset(); }

    // Checks the window as it opens, before a user is chosen, and then what choosing mwansa loads
    // into the fields.
    void opening()
    {
        GenModule::branchName = QStringLiteral("Cairo Road");
        auto *w = new frmUsers;
        QCOMPARE(w->windowTitle(), QStringLiteral("User Login Details - Cairo Road-<user : admin>"));
        QStringList users;
        for (int i = 0; i < child<QListWidget>(w, "lstUsers")->count(); ++i)
            users << child<QListWidget>(w, "lstUsers")->item(i)->text();
        // Sorted so that the comparison does not depend on the order in which the window lists the
        // users.
        users.sort();
        QCOMPARE(users, QStringList({QStringLiteral("admin"), QStringLiteral("mwansa")}));
        QCOMPARE(child<QComboBox>(w, "cboBranches")->count(), 2);
        QVERIFY(child<QComboBox>(w, "cboGroup")->findText(QStringLiteral("Clerks")) >= 0);
        QVERIFY(!child<QLineEdit>(w, "txtUserName")->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "txtPassword")->isEnabled());
        // Only Cancel is disabled. Update can be pressed although no mode is set, and then answers
        // with the refusal that refusals() checks; after a Cancel it is disabled, see
        // cancelEndsTheMode.
        QCOMPARE(enabledKeys(w), QStringList({"CreateUser", "Edit", "Update", "Delete", "Change", "Search", "Refresh"}));
        QCOMPARE(w->mode(), QString());

        select(w, QStringLiteral("mwansa"));
        // The stored password is never put into the box.
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->text(), QString());
        QCOMPARE(child<QComboBox>(w, "cboGroup")->currentText(), QStringLiteral("Clerks"));
        // The one branch is 10002, stored by init, so choosing a user loads the branches along
        // with the account.
        QCOMPARE(child<QListWidget>(w, "lstAllowedBranches")->count(), 1);
        QVERIFY(w->sizeHint().width() >= 400 && w->sizeHint().height() >= 300);
    }

    // The texts the window is built with: frames, labels, buttons, check boxes,
    // tool tips and the toolbar's captions and tips. "label" names a label's text
    // beside the named control (empty: a label anywhere in the window).
    void staticCaptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::newRow("details frame") << "title" << "FrmUser" << "User Account &Details";
        QTest::newRow("branches frame") << "title" << "Frame1" << "Allowed Branches";
        QTest::newRow("name label") << "label" << "txtUserName" << "UserName:";
        QTest::newRow("password label") << "label" << "txtPassword" << "Password:";
        QTest::newRow("group label") << "label" << "cboGroup" << "GroupName:";
        QTest::newRow("status label") << "label" << "cboStatus" << "Status:";
        QTest::newRow("days label") << "label" << "cboPasswordDays" << "Password Days";
        QTest::newRow("branch picker label") << "label" << "" << "Select";
        QTest::newRow("authorise") << "text" << "chkAuthorize" << "Authorize";
        QTest::newRow("review") << "text" << "chkReviewOrders" << "Review Orders";
        QTest::newRow("send") << "text" << "chkSendOrders" << "Send Orders";
        QTest::newRow("modify series") << "text" << "chkCanModifySeries" << "Can Modify Series";
        QTest::newRow("add branch") << "text" << "cmdAdd" << "Add";
        QTest::newRow("close") << "text" << "cmdUnload" << "&Close";
        QTest::newRow("group tip") << "tip" << "cboGroup" << "Select a valid GroupName e.g Sales";
        QTest::newRow("status tip") << "tip" << "cboStatus"
                                    << "Enable an existing user to make changes to the database or disable a "
                                       "non-existing user";
        // Each row holds the key, the caption and the tool tip. Key and caption can differ: the
        // button with the key CreateUser reads "Add".
        const char *const toolbar[][3] = {{"CreateUser", "Add", "Create a new User"},
                                          {"Edit", "Edit", "Edit an existing User"},
                                          {"Update", "Update", "Update User Details"},
                                          {"Cancel", "Cancel", "Cancel changes"},
                                          {"Delete", "Delete", "Delete User"},
                                          {"Change", "Change", "Change User Password"},
                                          {"Search", "Search", "Search a User"},
                                          {"Refresh", "Refresh", "Refresh your Data"}};
        // Caption and tip are joined into one expected text, such as "Add|Create a new User", so
        // that one comparison covers both.
        for (const auto &b : toolbar)
            QTest::addRow("toolbar %s", b[0]) << "button" << QString::fromLatin1(b[0])
                                              << QString::fromLatin1(b[1]) + QLatin1Char('|') + QString::fromLatin1(b[2]);
    }
    void staticCaptions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, object);
        QFETCH(QString, text);
        // Owned by the test function, so the window is gone after each data row, also when a check
        // fails and returns early.
        std::unique_ptr<frmUsers> w(new frmUsers);
        // Stays empty when the object or label is not found, so the comparison at the end fails
        // instead of passing unnoticed.
        QString shown;
        if (kind == QLatin1String("button")) {
            const QList<QAction *> actions = child<QToolBar>(w.get(), "tblUsers")->actions();
            for (const QAction *a : actions)
                if (a->objectName() == object)
                    shown = a->text() + QLatin1Char('|') + a->toolTip();
        } else if (kind == QLatin1String("label") && object.isEmpty()) {
            // A label without a named control is searched by its text, so here the text found is
            // the expected one or nothing.
            for (const QLabel *l : w->findChildren<QLabel *>())
                if (l->text() == text)
                    shown = text;
        } else {
            QWidget *target = w->findChild<QWidget *>(object);
            QVERIFY2(target, qPrintable(object));
            // Buttons and check boxes both have a Qt property called text, so one branch serves
            // both. A label is reached through the form layout of the control's parent, which
            // knows which label belongs to which field; without such a layout the text stays
            // empty.
            if (kind == QLatin1String("title"))
                shown = qobject_cast<QGroupBox *>(target)->title();
            else if (kind == QLatin1String("tip"))
                shown = target->toolTip();
            else if (kind == QLatin1String("text"))
                shown = target->property("text").toString();
            else if (auto *form = qobject_cast<QFormLayout *>(target->parentWidget()->layout()))
                if (auto *label = qobject_cast<QLabel *>(form->labelForField(target)))
                    shown = label->text();
        }
        QCOMPARE(shown, text);
    }

    void create_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("lastBox"); // text of the last box
        QTest::addColumn<bool>("stored");

        // One text serves the blank password, the blank name and the blank group.
        const QString blank = QStringLiteral("This action is not allowed because you cannot update a blank password. "
                                             "Please enter all details before you click update button.");
        QTest::newRow("new account") << "Tembo" << "Tmp#1234" << "Clerks" << "30" << "Changes succesfully made." << true;
        // mwansa exists in small letters, so this row proves that the check for a taken name
        // ignores case.
        QTest::newRow("name taken, other case") << "MWANSA" << "Tmp#1234" << "Clerks" << "30"
                                                << "This User Name already exists. Please try another login name"
                                                << false;
        // Three spaces count as blank, so it is not enough that something was typed.
        QTest::newRow("blank password") << "Tembo" << "   " << "Clerks" << "30" << blank << false;
        QTest::newRow("blank name") << "" << "Tmp#1234" << "Clerks" << "30" << blank << false;
        QTest::newRow("blank group") << "Tembo" << "Tmp#1234" << "" << "30" << blank << false;
        // Text that is no number gets the type mismatch message. The values further down are
        // numbers, 1e300 among them, and get the message about the range instead.
        QTest::newRow("days not a number") << "Tembo" << "Tmp#1234" << "Clerks" << "many"
                                           << "Type mismatch occured during user creation" << false;
        const QString days = QStringLiteral("Password Days must be a whole number from 1 to 1000. Nothing was saved.");
        QTest::newRow("days below one") << "Tembo" << "Tmp#1234" << "Clerks" << "-5" << days << false;
        QTest::newRow("days beyond the column") << "Tembo" << "Tmp#1234" << "Clerks" << "1e300" << days << false;
        QTest::newRow("days not whole") << "Tembo" << "Tmp#1234" << "Clerks" << "30.5" << days << false;
        // 1001 and 1000 are the two sides of the upper limit: the first is refused, the second is
        // stored.
        QTest::newRow("days past the list") << "Tembo" << "Tmp#1234" << "Clerks" << "1001" << days << false;
        QTest::newRow("days at the list's end") << "Tembo" << "Tmp#1234" << "Clerks" << "1000"
                                                << "Changes succesfully made." << true;
    }
    // Fills in the form in add mode, presses Update once and checks box, row, audit line and
    // password together, so that success is reported exactly when the account was stored.
    void create()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, group);
        QFETCH(QString, days);
        QFETCH(QString, lastBox);
        QFETCH(bool, stored);
        auto *w = new frmUsers;
        w->tblUsers_ButtonClick(QStringLiteral("CreateUser"));
        QCOMPARE(w->mode(), QStringLiteral("add"));
        QVERIFY(child<QLineEdit>(w, "txtUserName")->isEnabled());
        child<QLineEdit>(w, "txtUserName")->setText(name);
        typePassword(w, password);
        // setEditText puts in text that need not be in the drop-down list, as a user could type
        // it. The refused values for the days reach the window in this way.
        child<QComboBox>(w, "cboGroup")->setEditText(group);
        child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Enabled"));
        child<QComboBox>(w, "cboPasswordDays")->setEditText(days);
        // Just one of the order rights is ticked. The query below expects CanAuthorize 1 beside
        // CanReviewOrders 0, which would catch check boxes stored in the wrong columns.
        child<QCheckBox>(w, "chkAuthorize")->setChecked(true);
        const int before = env->count(QStringLiteral("users"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(boxes->lastText(), lastBox);
        QCOMPARE(env->count(QStringLiteral("users")), before + (stored ? 1 : 0));
        // A new account is logged under the same action as a change, "Updated User". In the blank
        // name row the pattern is just ": %", so a line without a name would be counted as well.
        QCOMPARE(audits(QStringLiteral("Updated User"), name.trimmed()), stored ? 1 : 0);
        // Searches all the boxes and not only the last, so a success message followed by an error
        // would be caught too.
        QCOMPARE(texts().contains(QStringLiteral("Changes succesfully made.")), stored);
        if (stored) {
            QVERIFY(passwordIs(name, password));
            // A new account changes its password at the first login.
            QCOMPARE(env->count(QStringLiteral("users"),
                                QStringLiteral("UserName = ? AND LastPasswordChangeDate IS NULL AND CanAuthorize = 1 "
                                               "AND CanReviewOrders = 0 AND PasswordDays = ? AND Status = 'Enabled'"),
                                {name, days.toInt()}),
                     1);
            // A second Update in the same mode finds the name taken.
            boxes->clear();
            // The form still holds the same name and is still in add mode, so the name just stored
            // now stands in its own way.
            w->tblUsers_ButtonClick(QStringLiteral("Update"));
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Existing User"));
        }
    }

    // Values typed where the window offers a list: refused with one box, and
    // neither the account nor its branches change.
    void typedValuesOutsideTheListsRefused_data()
    {
        // Each row fills either days or branch. The test looks at which one is set to choose
        // between saving an edit and adding a branch.
        QTest::addColumn<QString>("days");   // typed while editing mwansa, or empty
        QTest::addColumn<QString>("branch"); // typed as an allowed branch, or empty
        QTest::addColumn<QString>("title");
        QTest::newRow("days below one") << "-5" << "" << "Invalid Password Days";
        QTest::newRow("days beyond the column") << "1e300" << "" << "Invalid Password Days";
        QTest::newRow("a branch not in the register") << "" << "99999" << "Unknown Branch";
        // This value begins with the registered sort code 10001, so a lookup that used only its
        // first five characters would wrongly find a branch.
        QTest::newRow("a branch longer than a sort code") << "" << "1000100000999" << "Unknown Branch";
    }
    void typedValuesOutsideTheListsRefused()
    {
        QFETCH(QString, days);
        QFETCH(QString, branch);
        QFETCH(QString, title);
        // Both tables go into one text, so a refused value that was stored in either of them makes
        // the comparison fail.
        const QString before = env->tableText(QStringLiteral("users")) + env->tableText(QStringLiteral("users_allowed_branches"));
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        if (!days.isEmpty()) {
            w->tblUsers_ButtonClick(QStringLiteral("Edit"));
            child<QComboBox>(w, "cboPasswordDays")->setEditText(days);
            boxes->clear();
            w->tblUsers_ButtonClick(QStringLiteral("Update"));
        } else {
            // The branch is typed into the picker and not chosen from it, so no entry of the list
            // stands behind the text.
            child<QComboBox>(w, "cboBranches")->setEditText(branch);
            boxes->clear();
            w->cmdAdd_Click();
        }
        // Comparing the whole list of titles also proves that there was one box and not two.
        QCOMPARE(boxes->titles(), QStringList{title});
        QCOMPARE(env->tableText(QStringLiteral("users")) + env->tableText(QStringLiteral("users_allowed_branches")), before);
    }

    // A password typed for one user must not leak into the next one edited in the same window.
    // boss gets a new password first, then mwansa is edited without typing one, and in the end the
    // old password of mwansa must still log on.
    void editKeepsThePassword()
    {
        QVERIFY(addAdministrator(QStringLiteral("boss"), QStringLiteral("Enabled")));
        auto *w = new frmUsers;
        // Another user's password is changed first, in the same window.
        select(w, QStringLiteral("boss"));
        w->tblUsers_ButtonClick(QStringLiteral("Change"));
        typePassword(w, QStringLiteral("Admin#New1"));
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(passwordIs(QStringLiteral("boss"), QStringLiteral("Admin#New1")));

        select(w, QStringLiteral("mwansa"));
        // Choosing another user clears the mark that a password was typed; otherwise the Update
        // below would treat the edit as a reset.
        QVERIFY(!w->passwordTyped());
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Edit"));
        QCOMPARE(boxes->lastText(), QStringLiteral(" Make changes to Existing User Account and click the update button."));
        // While editing, the keys that start something else are disabled, so an edit ends by
        // Update or Cancel.
        QCOMPARE(enabledKeys(w), QStringList({"Update", "Cancel", "Refresh"}));
        // Admin may do this because init gives him every right that the Administrators group
        // gives.
        child<QComboBox>(w, "cboGroup")->setEditText(QStringLiteral("Administrators"));
        child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Suspended"));
        child<QCheckBox>(w, "chkSendOrders")->setChecked(true);
        child<QComboBox>(w, "cboPasswordDays")->setEditText(QStringLiteral("60"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        // An edit reports in two boxes, one naming the user and one for the whole. A new account
        // gives just the second text, as enterSavesOnlyAnEdit expects.
        QCOMPARE(boxes->boxes.size(), 2);
        QCOMPARE(boxes->boxes[0].title, QStringLiteral("Update successful"));
        QCOMPARE(boxes->boxes[0].style, 64);
        QCOMPARE(boxes->boxes[0].text, QStringLiteral("Your request for updating mwansa' record was successfuly"));
        QCOMPARE(boxes->boxes[1].text, QStringLiteral("Changes succesfully made."));
        QCOMPARE(env->count(QStringLiteral("users"),
                            QStringLiteral("UserName = 'mwansa' AND GroupName = 'Administrators' AND Status = "
                                           "'Suspended' AND CanSendOrders = 1 AND PasswordDays = 60")),
                 1);
        QVERIFY(passwordIs(QStringLiteral("mwansa"), QStringLiteral("Old#Pass12")));
        QCOMPARE(audits(QStringLiteral("Updated User"), QStringLiteral("mwansa")), 1);
    }

    // A password change leaves group and status alone, and it refuses a box that was typed in and
    // then emptied.
    void changeStoresOnlyThePassword()
    {
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Change"));
        QCOMPARE(boxes->lastText(), QStringLiteral(" Please change your Password and click update."));
        // These fields are disabled in this mode, so a change of the password cannot carry other
        // changes with it.
        QVERIFY(!child<QComboBox>(w, "cboGroup")->isEnabled());
        QVERIFY(!child<QComboBox>(w, "cboStatus")->isEnabled());
        typePassword(w, QStringLiteral("New#Pass34"));
        QVERIFY(w->passwordTyped());
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(passwordIs(QStringLiteral("mwansa"), QStringLiteral("New#Pass34")));
        // The first title is checked because a second box follows after a successful save.
        QCOMPARE(boxes->titles().first(), QStringLiteral("Update successful"));
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mwansa' AND GroupName = 'Clerks' AND "
                                                                    "Status = 'Enabled'")),
                 1);

        // A typed password that is then emptied is refused, not stored blank.
        select(w, QStringLiteral("mwansa"));
        w->tblUsers_ButtonClick(QStringLiteral("Change"));
        // One letter is typed and removed again, which leaves an empty box that has been touched.
        // An Update must neither store the blank nor report success, and the password set above
        // has to go on working.
        typePassword(w, QStringLiteral("x"));
        child<QLineEdit>(w, "txtPassword")->clear();
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(boxes->lastText().startsWith(QLatin1String("This action is not allowed because you cannot update a blank")));
        QVERIFY(passwordIs(QStringLiteral("mwansa"), QStringLiteral("New#Pass34")));
    }

    // Keys pressed without the selection or the mode they need. An empty first column means that
    // no user is chosen.
    void refusals_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("update without edit or add")
            << "mwansa" << "Update" << " No action was taken because You did not attempt to edit or add a Record.";
        QTest::newRow("edit without a user")
            << "" << "Edit"
            << "This action is not allowed because you did not select a user. Please click on a user in users list to edit.";
        QTest::newRow("delete without a user") << "" << "Delete" << " No record was selected for this action";
        QTest::newRow("change without a user") << "" << "Change" << " No record was selected for this action";
    }
    void refusals()
    {
        QFETCH(QString, select);
        QFETCH(QString, key);
        QFETCH(QString, text);
        auto *w = new frmUsers;
        // The class name is needed because the fetched variable select hides the helper of the
        // same name.
        if (!select.isEmpty())
            tst_users::select(w, select);
        boxes->clear();
        w->tblUsers_ButtonClick(key);
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastText(), text);
        QCOMPARE(boxes->lastStyle(), 0);
        // A refused key leaves no trace: there is no audit line, and the two accounts of init are
        // still there.
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
        QCOMPARE(env->count(QStringLiteral("users")), 2);
    }

    void remove_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << int(Platform::vbYes) << true;
        QTest::newRow("no") << int(Platform::vbNo) << false;
    }
    void remove()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        // The reply that the recording service gives to the confirmation question.
        boxes->answers = {answer};
        w->tblUsers_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Deletion confirmation"));
        QCOMPARE(boxes->boxes.first().style, 36);
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mwansa'")), deleted ? 0 : 1);
        // The branch rows of the user go together with the account, and after a "No" the row from
        // init is still there.
        QCOMPARE(env->count(QStringLiteral("users_allowed_branches"), QStringLiteral("UserName = 'mwansa'")),
                 deleted ? 0 : 1);
        QCOMPARE(audits(QStringLiteral("Deleted User"), QStringLiteral("mwansa")), deleted ? 1 : 0);
        // A "No" is confirmed by a box of its own. After a "Yes" the list in the window must have
        // dropped the user without a Refresh.
        if (!deleted)
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Deletion cancelled"));
        else
            QVERIFY(child<QListWidget>(w, "lstUsers")->findItems(QStringLiteral("mwansa"), Qt::MatchExactly).isEmpty());
    }

    void nothingSaidForAnAccountThatIsGone()
    {
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        w->tblUsers_ButtonClick(QStringLiteral("Edit"));
        // Deleted directly in the database while the window still shows the user in edit mode, as
        // if another workstation had done it. The save then finds no row to change and must report
        // an error instead of success.
        QVERIFY(env->exec(QStringLiteral("DELETE FROM users WHERE UserName = 'mwansa'")));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("User creation Error"));
        QVERIFY(!boxes->titles().contains(QStringLiteral("Update successful")));
        QVERIFY(!texts().contains(QStringLiteral("Changes succesfully made.")));
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    void nothingSaidForARefusedWrite()
    {
        // An account with the SELECT privilege alone lets the window open and load the user, while
        // the server refuses the write.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pq_users_ro"), QStringLiteral("SELECT")));
        // The shared connection was opened with the former account, so it is dropped to make the
        // window log on with the limited one.
        GenModule::resetSharedConnection();
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        w->tblUsers_ButtonClick(QStringLiteral("Edit"));
        child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Closed"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        // Two failures are reported: first the error from the database, then the window's own
        // message that the account was not saved.
        QVERIFY(boxes->titles().contains(QStringLiteral("Error on data access")));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("User creation Error"));
        QVERIFY(!texts().contains(QStringLiteral("Changes succesfully made.")));
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mwansa' AND Status = 'Enabled'")), 1);
    }

    void allowedBranches()
    {
        // A holder of Admin gives a branch he is not allowed himself: else a new
        // branch could never be given to anybody, since nobody gives himself one.
        GenModule::allowedBranches = QStringLiteral("00000");
        auto *w = new frmUsers;
        auto *allowed = child<QListWidget>(w, "lstAllowedBranches");
        auto *branches = child<QComboBox>(w, "cboBranches");

        // Nothing chosen: refused, nothing stored.
        branches->setCurrentIndex(branches->findText(QStringLiteral("10001")));
        // A branch is chosen but no user yet. The next attempt is the reverse, a user without a
        // branch; both get the same box.
        w->cmdAdd_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Incomplete Request"));
        select(w, QStringLiteral("mwansa"));
        branches->setCurrentIndex(-1);
        boxes->clear();
        w->cmdAdd_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Incomplete Request"));
        QCOMPARE(env->count(QStringLiteral("users_allowed_branches")), 1);

        branches->setCurrentIndex(branches->findText(QStringLiteral("10001")));
        w->cmdAdd_Click();
        // Adding the same branch twice is allowed and stores two rows. With 10002 from init the
        // list then shows three entries.
        w->cmdAdd_Click();
        QCOMPARE(allowed->count(), 3);
        QCOMPARE(env->count(QStringLiteral("users_allowed_branches"), QStringLiteral("UserName = 'mwansa' AND SortCode = '10001'")), 2);
        // One click on a repeated sort code removes both rows, without a question.
        allowed->setCurrentItem(allowed->findItems(QStringLiteral("10001"), Qt::MatchExactly).first());
        boxes->clear();
        w->lstAllowedBranches_Click();
        QVERIFY(boxes->boxes.isEmpty());
        QCOMPARE(allowed->count(), 1);
        QCOMPARE(env->count(QStringLiteral("users_allowed_branches"), QStringLiteral("UserName = 'mwansa'")), 1);
        // Each addition has its line, but the removal of the two rows is a single action and gives
        // a single line.
        QCOMPARE(auditLines(), (QStringList{"admin Updated User: mwansa: branch 10001 added",
                                            "admin Updated User: mwansa: branch 10001 added",
                                            "admin Updated User: mwansa: branch 10001 removed"}));
    }

    // Changes that would leave nobody able to manage the users, or that an
    // administrator makes to their own account: one box, nothing changed.
    void lockOuts_data()
    {
        // The user who is logged in decides which rule is tested. mwansa acting on admin meets the
        // rule about the last administrator; somebody acting on their own account meets the other
        // one.
        QTest::addColumn<QString>("current");      // the logged-in user
        QTest::addColumn<QStringList>("others");   // more administrators, name and status
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("action");       // Delete, or Edit with the group and status below
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");        // of the refusal; empty when it is stored
        QTest::addColumn<QString>("text");

        // The place marker takes the attempted action, such as deleted or moved to the group
        // "Clerks", so one text covers each way of losing the last administrator.
        const QString last = QStringLiteral("admin is the last enabled member of the Administrators group and cannot "
                                            "be %1: nobody could manage users and groups any more. Nothing was "
                                            "changed. Enable or add another administrator first.");
        const QString own = QStringLiteral("You are logged in as %1 and cannot %2: you could not log in again. Nothing "
                                           "was changed. Another administrator can do it.");
        const QStringList none;
        QTest::newRow("delete the last administrator") << "mwansa" << none << "admin" << "Delete" << "" << ""
                                                       << "Last administrator" << last.arg("deleted");
        QTest::newRow("disable the last administrator")
            << "mwansa" << none << "admin" << "Edit" << "Administrators" << "Disabled" << "Last administrator"
            << last.arg("set to \"Disabled\"");
        QTest::newRow("move the last administrator out")
            << "mwansa" << none << "admin" << "Edit" << "Clerks" << "Enabled" << "Last administrator"
            << last.arg("moved to the group \"Clerks\"");
        // boss is a member of the group but suspended, so admin still counts as the last one who
        // can log in and manage the users.
        QTest::newRow("a suspended administrator does not count")
            << "mwansa" << QStringList{"boss", "Suspended"} << "admin" << "Delete" << "" << "" << "Last administrator"
            << last.arg("deleted");
        QTest::newRow("delete yourself") << "mwansa" << none << "mwansa" << "Delete" << "" << "" << "Own account"
                                         << own.arg("mwansa", "delete your own account");
        QTest::newRow("suspend yourself") << "mwansa" << none << "mwansa" << "Edit" << "Clerks" << "Suspended"
                                          << "Own account"
                                          << own.arg("mwansa", "set your own account to \"Suspended\"");
        // The login name is compared with the account without regard to case, and the message
        // shows the name as it is stored.
        QTest::newRow("yourself, logged in with capitals")
            << "MWANSA" << none << "mwansa" << "Delete" << "" << "" << "Own account"
            << own.arg("mwansa", "delete your own account");
        // Both rules apply here: admin is the last administrator and acts on himself. The refusal
        // about the own account is the one shown.
        QTest::newRow("the last administrator closes their own account")
            << "admin" << none << "admin" << "Edit" << "Administrators" << "Closed" << "Own account"
            << own.arg("admin", "set your own account to \"Closed\"");
        // What stays allowed.
        QTest::newRow("delete an administrator while another is enabled")
            << "boss" << QStringList{"boss", "Enabled"} << "admin" << "Delete" << "" << "" << "" << "";
        // Leaving the group differs from disabling oneself: the account can still log in, so
        // another enabled administrator is enough to allow it.
        QTest::newRow("move yourself out while another administrator is enabled")
            << "admin" << QStringList{"boss", "Enabled"} << "admin" << "Edit" << "Clerks" << "Enabled" << "" << "";
        QTest::newRow("disable another user") << "admin" << none << "mwansa" << "Edit" << "Clerks" << "Disabled" << ""
                                              << "";
    }
    void lockOuts()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, others);
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(QString, group);
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The list holds names and statuses in turn, so the step is two: {"boss", "Enabled"} adds
        // one administrator.
        for (int i = 0; i + 1 < others.size(); i += 2)
            QVERIFY(addAdministrator(others[i], others[i + 1]));
        // The right flags from init are left as they are, so a refusal below comes from the
        // lock-out rules and not from a lack of rights.
        TestEnv::signIn(current);
        auto *w = new frmUsers;
        select(w, target);
        if (action == QLatin1String("Edit")) {
            w->tblUsers_ButtonClick(QStringLiteral("Edit"));
            child<QComboBox>(w, "cboGroup")->setEditText(group);
            child<QComboBox>(w, "cboStatus")->setEditText(status);
        }
        // Taken after the form was filled in and before the decisive click, so a difference can
        // come only from that click.
        const QString users = dump(QStringLiteral("users"));
        const QString branches = dump(QStringLiteral("users_allowed_branches"));
        boxes->clear();
        w->tblUsers_ButtonClick(action == QLatin1String("Edit") ? QStringLiteral("Update") : action);
        if (!title.isEmpty()) {
            // One box also means that a refused deletion is not preceded by the confirmation
            // question.
            QCOMPARE(boxes->boxes.size(), 1);
            QCOMPARE(boxes->lastTitle(), title);
            QCOMPARE(boxes->lastStyle(), 64);
            QCOMPARE(boxes->lastText(), text);
            QCOMPARE(dump(QStringLiteral("users")), users);
            QCOMPARE(dump(QStringLiteral("users_allowed_branches")), branches);
            QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
            return;
        }
        if (action == QLatin1String("Delete")) {
            // No answer is queued in this test, yet the deletion goes through: the recording
            // service answers the question with yes by itself.
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Deletion confirmation")});
            QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = ?"), {target}), 0);
            QCOMPARE(audits(QStringLiteral("Deleted User"), target), 1);
        } else {
            QCOMPARE(boxes->lastText(), QStringLiteral("Changes succesfully made."));
            QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = ? AND GroupName = ? AND Status = ?"),
                                {target, group, status}),
                     1);
            QCOMPARE(audits(QStringLiteral("Updated User"), target), 1);
        }
    }

    // A user who may manage accounts but does not hold every right of a group
    // cannot make anybody a member of it, nor change or delete its members.
    void rightsNotHeld_data()
    {
        QTest::addColumn<QString>("action"); // Add, Edit or Delete
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("group");  // after an add or edit
        QTest::addColumn<QString>("refusal"); // the group named in it; empty when it is stored
        QTest::newRow("add an administrator") << "Add" << "newboss" << "Administrators" << "Administrators";
        QTest::newRow("move a clerk into the administrators") << "Edit" << "mwansa" << "Administrators"
                                                              << "Administrators";
        // The group the account is in now counts as well as the new one. Clerks would be harmless,
        // but admin belongs to Administrators, so that is the group named in the refusal.
        QTest::newRow("move an administrator out") << "Edit" << "admin" << "Clerks" << "Administrators";
        QTest::newRow("delete an administrator") << "Delete" << "admin" << "" << "Administrators";
        QTest::newRow("add a clerk") << "Add" << "newclerk" << "Clerks" << "";
        QTest::newRow("change a clerk") << "Edit" << "mwansa" << "Clerks" << "";
    }
    void rightsNotHeld()
    {
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(QString, group);
        QFETCH(QString, refusal);
        // A second enabled administrator keeps the last-administrator rule out of the way, so
        // moving or deleting admin can fail only for the rights.
        QVERIFY(addAdministrator(QStringLiteral("boss"), QStringLiteral("Enabled")));
        GenModule::clearPrivilegeFlags();
        // General covers all that the Clerks group gives, so clerks can be managed. Administrators
        // gives more, Admin among it, and is out of reach.
        GenModule::General = GenModule::Insertuser = QStringLiteral("yes");
        // No account called keeper is created; the name alone makes the logged-in user somebody
        // other than the targets.
        TestEnv::signIn(QStringLiteral("keeper"));
        // A branch counts as a right too. Without 10002 in this list the change of mwansa would
        // touch an account that holds more than the logged-in user.
        GenModule::allowedBranches = QStringLiteral("00000,10002"); // mwansa's
        auto *w = new frmUsers;
        if (action == QLatin1String("Add")) {
            w->tblUsers_ButtonClick(QStringLiteral("CreateUser"));
            child<QLineEdit>(w, "txtUserName")->setText(target);
            typePassword(w, QStringLiteral("New#Pass12"));
            child<QComboBox>(w, "cboGroup")->setEditText(group);
            child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Enabled"));
        } else {
            select(w, target);
            if (action == QLatin1String("Edit")) {
                w->tblUsers_ButtonClick(QStringLiteral("Edit"));
                child<QComboBox>(w, "cboGroup")->setEditText(group);
            }
        }
        const QString users = dump(QStringLiteral("users"));
        boxes->clear();
        w->tblUsers_ButtonClick(action == QLatin1String("Delete") ? action : QStringLiteral("Update"));
        if (refusal.isEmpty()) {
            // The list of titles is given as the failure message, so a wrong refusal can be read
            // in the test log.
            QVERIFY2(!boxes->titles().contains(QStringLiteral("Rights not held")), qPrintable(boxes->titles().join(u'|')));
            QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = ? AND GroupName = ?"), {target, group}),
                     1);
            return;
        }
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Rights not held"));
        // The beginning and the end of the text are fixed, the list of rights in between is not.
        // Just Admin is looked for there, so a new right in the group does not break this test.
        QVERIFY2(boxes->lastText().startsWith(QStringLiteral("The group %1 gives the rights ").arg(refusal)),
                 qPrintable(boxes->lastText()));
        QVERIFY(boxes->lastText().contains(QStringLiteral("Admin")));
        QVERIFY(boxes->lastText().endsWith(QStringLiteral("Nothing was changed.")));
        QCOMPARE(dump(QStringLiteral("users")), users);
    }

    // A clerk who may add users (General, PlaceOrder, Insertuser, Insertgrp,
    // Updategrp; no order rights; branch 10001) tries to give himself or
    // others what he does not hold, or to take over an account that holds
    // more than he does: one box naming what, and nothing stored. What lies
    // within his own rights still works, with an audit line naming the change.
    void clerkGivesOnlyWhatHeHolds_data()
    {
        QTest::addColumn<QString>("action"); // edit, change (the password), add, delete, branch+, branch-
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("group");   // set while editing or adding; empty: left as it is
        QTest::addColumn<QString>("status");  // likewise
        QTest::addColumn<QString>("days");    // likewise
        QTest::addColumn<QStringList>("ticks"); // check boxes ticked
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QStringList>("heldAtLogin"); // order rights the login state holds besides
        QTest::addColumn<QString>("title");   // of the refusal; empty when it is stored
        QTest::addColumn<QString>("text");    // the refusal, or the audit line when stored

        const QStringList none;
        // The second marker stands twice and takes "it" or "them", so the sentence fits one right
        // as well as several.
        const QString own = QStringLiteral("You cannot give yourself %1: nobody may raise their own rights. Nothing "
                                           "was changed. A user who holds %2 can give %2 to you.");
        QTest::newRow("own Authorize") << "edit" << "clerk" << "" << "" << "" << QStringList{"chkAuthorize"} << "" << none
                                       << "Own rights" << own.arg("the right CanAuthorize", "it");
        QTest::newRow("own Review, Send and Modify Series")
            << "edit" << "clerk" << "" << "" << "" << QStringList{"chkReviewOrders", "chkSendOrders", "chkCanModifySeries"}
            << "" << none << "Own rights"
            << own.arg("the rights CanReviewOrders, CanSendOrders, CanModifySeries", "them");
        // The flag in memory says yes while the stored account says no. The refusal proves that
        // the rights are read from the database at the time of the change and not taken from the
        // login.
        QTest::newRow("own Authorize, held at login but taken away since")
            << "edit" << "clerk" << "" << "" << "" << QStringList{"chkAuthorize"} << "" << QStringList{"CanAuthorize"}
            << "Own rights" << own.arg("the right CanAuthorize", "it");
        // The rights listed are those of Administrators that the clerk lacks. His own five, such
        // as PlaceOrder and Insertuser, do not appear.
        QTest::newRow("himself into the administrators")
            << "edit" << "clerk" << "Administrators" << "" << "" << none << "" << none << "Own rights"
            << own.arg("the rights Deletegrp, Printgrp, Admin, CreateReport, CaptureData, ShutDown, Backup, "
                       "SystemAudit, ClientRegister, ConfigWindow, BranchRegister",
                       "them");
        // He holds 10001 only. The sort code is named in the message as a right like the others.
        QTest::newRow("himself a branch") << "branch+" << "clerk" << "" << "" << "" << none << "10002" << none
                                          << "Own rights" << own.arg("the right branch 10002", "it");
        QTest::newRow("a new account with Authorize and Send")
            << "add" << "eve" << "Cashiers" << "Enabled" << "" << QStringList{"chkAuthorize", "chkSendOrders"} << "" << none
            << "Rights not held"
            << "You cannot give eve the rights CanAuthorize, CanSendOrders: you do not hold them yourself. Nothing was "
               "changed.";
        // For a group the message names the group and its rights, whereas the row before, about
        // order rights, names the new user.
        QTest::newRow("a new account in the administrators")
            << "add" << "eve" << "Administrators" << "Enabled" << "" << none << "" << none << "Rights not held"
            << "The group Administrators gives the rights Deletegrp, Printgrp, Admin, CreateReport, CaptureData, "
               "ShutDown, Backup, SystemAudit, ClientRegister, ConfigWindow, BranchRegister, which you do not hold "
               "yourself, so you cannot add, change or delete its accounts or move an account into it. Nothing was "
               "changed.";
        QTest::newRow("Authorize for another clerk")
            << "edit" << "teller" << "" << "" << "" << QStringList{"chkAuthorize"} << "" << none << "Rights not held"
            << "You cannot give teller the right CanAuthorize: you do not hold it yourself. Nothing was changed.";
        QTest::newRow("a branch he does not hold, for another clerk")
            << "branch+" << "teller" << "" << "" << "" << none << "10002" << none << "Rights not held"
            << "You cannot give teller the right branch 10002: you do not hold it yourself. Nothing was changed.";
        // The Officers group lies within the clerk's rights, so the order right of the single
        // account is what protects it. The same account is then tried with a suspension and a
        // deletion, and only the end of the sentence changes.
        QTest::newRow("the password of an officer who authorises")
            << "change" << "officer" << "" << "" << "" << none << "" << none << "Rights not held"
            << "officer holds the right CanAuthorize, which you do not hold yourself, so you cannot reset its "
               "password. Nothing was changed.";
        QTest::newRow("an officer who authorises suspended")
            << "edit" << "officer" << "" << "Suspended" << "" << none << "" << none << "Rights not held"
            << "officer holds the right CanAuthorize, which you do not hold yourself, so you cannot change the "
               "account. Nothing was changed.";
        QTest::newRow("an officer who authorises deleted")
            << "delete" << "officer" << "" << "" << "" << none << "" << none << "Rights not held"
            << "officer holds the right CanAuthorize, which you do not hold yourself, so you cannot delete the "
               "account. Nothing was changed.";

        // Within his own rights.
        QTest::newRow("own password days") << "edit" << "clerk" << "" << "" << "60" << none << "" << none << ""
                                           << "clerk Updated User: clerk: PasswordDays 30->60";
        // A new account has no old values, so its line lists the starting value of each field
        // instead of a change with an arrow. The days were left alone and come out as 30.
        QTest::newRow("a new clerk") << "add" << "eve" << "Cashiers" << "Enabled" << "" << none << "" << none << ""
                                     << "clerk Updated User: eve: new account, CanAuthorize 0, CanReviewOrders 0, "
                                        "CanSendOrders 0, CanModifySeries 0, GroupName Cashiers, Status Enabled, "
                                        "PasswordDays 30";
        // A password set for somebody else is logged under its own action, "Reset Password".
        QTest::newRow("another clerk's password") << "change" << "teller" << "" << "" << "" << none << "" << none << ""
                                                  << "clerk Reset Password: teller: password reset";
        QTest::newRow("a branch he holds, for another clerk") << "branch+" << "teller" << "" << "" << "" << none << "10001"
                                                              << none << ""
                                                              << "clerk Updated User: teller: branch 10001 added";
        // Officers gives General and PlaceOrder, and the clerk holds both, so the move gives
        // nothing that he lacks.
        QTest::newRow("another clerk into a group of fewer rights")
            << "edit" << "teller" << "Officers" << "" << "" << none << "" << none << ""
            << "clerk Updated User: teller: GroupName Cashiers->Officers";
        // Giving up a right of one's own is allowed; the rule about own rights forbids just
        // raising them.
        QTest::newRow("own branch given up") << "branch-" << "clerk" << "" << "" << "" << none << "10001" << none << ""
                                             << "clerk Updated User: clerk: branch 10001 removed";
        // The line keeps the last state of the account, because its row can no longer be looked up
        // after the deletion.
        QTest::newRow("another clerk deleted")
            << "delete" << "teller" << "" << "" << "" << none << "" << none << ""
            << "clerk Deleted User: teller: account deleted, CanAuthorize 0, CanReviewOrders 0, CanSendOrders 0, "
               "CanModifySeries 0, GroupName Cashiers, Status Enabled, PasswordDays 30, branches none";
    }
    // Builds the three accounts, puts the clerk's rights into the login state, carries out one
    // action and compares the tables before and after. Refused rows must leave one box, unchanged
    // tables and no audit line; stored rows must leave exactly the expected audit line.
    void clerkGivesOnlyWhatHeHolds()
    {
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(QString, group);
        QFETCH(QString, status);
        QFETCH(QString, days);
        QFETCH(QStringList, ticks);
        QFETCH(QString, branch);
        QFETCH(QStringList, heldAtLogin);
        QFETCH(QString, title);
        QFETCH(QString, text);
        for (const char *name : {"clerk", "teller", "officer"}) {
            User u;
            u.name = QLatin1String(name);
            u.password = QStringLiteral("Pass#1234");
            u.group = qstrcmp(name, "officer") == 0 ? QStringLiteral("Officers") : QStringLiteral("Cashiers");
            // officer is the only one of the three with an order right. The others keep the
            // defaults, which the audit lines show as 0.
            u.canAuthorize = qstrcmp(name, "officer") == 0;
            QVERIFY(addUser(*env, u));
        }
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_allowed_branches VALUES ('clerk', '10001'), "
                                         "('officer', '10001')")));
        GenModule::clearPrivilegeFlags();
        // These flags repeat by hand what the Cashiers group gives in initTestCase, so the two
        // lists have to be changed together.
        GenModule::General = GenModule::PlaceOrder = GenModule::Insertuser = GenModule::Insertgrp =
            GenModule::Updategrp = QStringLiteral("yes");
        // init has set the four order rights for the administrator, so they are cleared before the
        // one under test is set.
        GenModule::clearOrderRights();
        // Sets only the state in memory. The stored account of the clerk stays without the right,
        // which is the difference that one row of the data is about.
        GenModule::CanAuthorize = heldAtLogin.contains(QStringLiteral("CanAuthorize"));
        GenModule::allowedBranches = QStringLiteral("00000,10001");
        TestEnv::signIn(QStringLiteral("clerk"));

        auto *w = new frmUsers;
        // Deletions and branch changes need the user chosen but no mode, so just the three other
        // actions press a toolbar key here.
        if (action == QLatin1String("add")) {
            w->tblUsers_ButtonClick(QStringLiteral("CreateUser"));
            child<QLineEdit>(w, "txtUserName")->setText(target);
            typePassword(w, QStringLiteral("New#Pass34"));
        } else {
            select(w, target);
            if (action == QLatin1String("edit"))
                w->tblUsers_ButtonClick(QStringLiteral("Edit"));
            else if (action == QLatin1String("change"))
                w->tblUsers_ButtonClick(QStringLiteral("Change"));
            if (action == QLatin1String("change"))
                typePassword(w, QStringLiteral("New#Pass34"));
        }
        // An empty column leaves the field as the window filled it in, so the audit line can show
        // that untouched fields are not reported.
        if (!group.isEmpty())
            child<QComboBox>(w, "cboGroup")->setEditText(group);
        if (!status.isEmpty())
            child<QComboBox>(w, "cboStatus")->setEditText(status);
        for (const QString &box : ticks)
            child<QCheckBox>(w, box.toLatin1().constData())->setChecked(true);
        if (!days.isEmpty())
            child<QComboBox>(w, "cboPasswordDays")->setEditText(days);

        // The groups table is included because a refused change of an account must not alter the
        // rights of a group either.
        const QString before = dump(QStringLiteral("users")) + dump(QStringLiteral("users_allowed_branches"))
                               + env->tableText(QStringLiteral("groups"));
        boxes->clear();
        // Queued after clear. For the refused deletion the yes stays unused, since the expected
        // single box is the refusal.
        boxes->answers = {Platform::vbYes};
        if (action == QLatin1String("delete")) {
            w->tblUsers_ButtonClick(QStringLiteral("Delete"));
        } else if (action == QLatin1String("branch+")) {
            auto *branches = child<QComboBox>(w, "cboBranches");
            branches->setCurrentIndex(branches->findText(branch));
            w->cmdAdd_Click();
        } else if (action == QLatin1String("branch-")) {
            auto *allowed = child<QListWidget>(w, "lstAllowedBranches");
            // value(0) gives a null pointer when the branch is not listed, where first() would
            // need a non-empty list.
            allowed->setCurrentItem(allowed->findItems(branch, Qt::MatchExactly).value(0));
            w->lstAllowedBranches_Click();
        } else {
            w->tblUsers_ButtonClick(QStringLiteral("Update"));
        }
        const QString after = dump(QStringLiteral("users")) + dump(QStringLiteral("users_allowed_branches"))
                              + env->tableText(QStringLiteral("groups"));
        if (!title.isEmpty()) {
            // One box with the exact words also proves that several rights which are not held are
            // reported together and not one by one.
            QCOMPARE(boxes->boxes.size(), 1);
            QCOMPARE(boxes->lastTitle(), title);
            QCOMPARE(boxes->lastStyle(), 64);
            QCOMPARE(boxes->lastText(), text);
            QCOMPARE(after, before);
            QCOMPARE(auditLines(), QStringList());
            return;
        }
        QVERIFY2(!boxes->titles().contains(QStringLiteral("Rights not held"))
                     && !boxes->titles().contains(QStringLiteral("Own rights")),
                 qPrintable(boxes->lastText()));
        // Guards against an action that is logged but not stored.
        QVERIFY(after != before);
        QCOMPARE(auditLines(), QStringList{text});
        if (action == QLatin1String("change")) {
            QVERIFY(passwordIs(target, QStringLiteral("New#Pass34")));
            // Set by somebody else: its user changes it at the next login.
            QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = ? AND LastPasswordChangeDate IS NULL"),
                                {target}),
                     1);
        }
    }

    // The audit line of a saved account names each field that changed, old and
    // new, and a password reset without the password; the reset also makes the
    // user choose a new password at the next login.
    void auditNamesTheChanges()
    {
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        w->tblUsers_ButtonClick(QStringLiteral("Edit"));
        // Group, one order right and password are changed in one edit, while status and days stay
        // as they were and so must not appear in the line.
        child<QComboBox>(w, "cboGroup")->setEditText(QStringLiteral("Officers"));
        child<QCheckBox>(w, "chkAuthorize")->setChecked(true);
        typePassword(w, QStringLiteral("Secret#987"));
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        // One save gives one line with the changes separated by commas, and the password is
        // mentioned without its value.
        QCOMPARE(auditLines(), QStringList{QStringLiteral(
                                   "admin Updated User: mwansa: CanAuthorize 0->1, GroupName Clerks->Officers, password reset")});
        QVERIFY(passwordIs(QStringLiteral("mwansa"), QStringLiteral("Secret#987")));
        QCOMPARE(env->count(QStringLiteral("users"),
                            QStringLiteral("UserName = 'mwansa' AND LastPasswordChangeDate IS NULL")),
                 1);
        // Searches the details of each line for a part of the password, so it would be noticed in
        // lines written under another action too.
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_details LIKE '%Secret%'")), 0);
    }

    // Two administrators at once, each taking away the other: the second waits
    // for the first and is refused, so one enabled administrator remains.
    void lastAdministratorAtOnce_data()
    {
        // The window acts as boss on admin, while the statement in the last column takes boss away
        // at the same moment. Each change alone would be allowed, since the other administrator
        // would remain.
        QTest::addColumn<QString>("action"); // Delete, or Edit with the group and status below
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("other"); // what the other administrator does meanwhile
        QTest::newRow("delete while the other is disabled")
            << "Delete" << "" << "" << "UPDATE users SET Status = 'Disabled' WHERE UserName = 'boss'";
        QTest::newRow("disable while the other is deleted")
            << "Edit" << "Administrators" << "Disabled" << "DELETE FROM users WHERE UserName = 'boss'";
        QTest::newRow("move out while the other is moved out")
            << "Edit" << "Clerks" << "Enabled" << "UPDATE users SET GroupName = 'Clerks' WHERE UserName = 'boss'";
    }
    void lastAdministratorAtOnce()
    {
        QFETCH(QString, action);
        QFETCH(QString, group);
        QFETCH(QString, status);
        QFETCH(QString, other);
        QVERIFY(addAdministrator(QStringLiteral("boss"), QStringLiteral("Enabled")));
        TestEnv::signIn(QStringLiteral("boss"));
        auto *w = new frmUsers;
        // The user is loaded and the form filled in before the other party begins, so the window
        // works from what it read while both administrators were enabled.
        select(w, QStringLiteral("admin"));
        if (action == QLatin1String("Edit")) {
            w->tblUsers_ButtonClick(QStringLiteral("Edit"));
            child<QComboBox>(w, "cboGroup")->setEditText(group);
            child<QComboBox>(w, "cboStatus")->setEditText(status);
        }
        // The other party changes the users table itself: the server's administrator.
        ServerAccount::setAccountSession(env->serverUser(), env->serverPassword());
        // The other party holds its change open until somebody waits for it. That makes the
        // overlap certain and independent of timing.
        OtherWorkstation second;
        second.holding << OtherWorkstation::Statement{other, {}};
        second.afterAWaiter = true;
        const bool begun = second.begin();
        // Back to boss's own account, without touching the locked table.
        ServerAccount::setSession(QStringLiteral("boss"), QStringLiteral("Boss#1234"));
        QVERIFY2(begun, qPrintable(second.failure));
        // The click below blocks this thread until the other party is done, so the leave to finish
        // has to be given before it.
        second.letGo();
        boxes->clear();
        w->tblUsers_ButtonClick(action == QLatin1String("Edit") ? QStringLiteral("Update") : action);
        QVERIFY(second.join());
        // Proves that the window really had to wait; without this check the test could pass with
        // the two changes simply following one another.
        QVERIFY(second.sawAWaiter);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Last administrator"));
        // Unlike in lockOuts, the question has already been asked when the refusal comes: before
        // the wait boss still counted as an enabled administrator, after it no longer.
        QCOMPARE(boxes->boxes.size(), action == QLatin1String("Delete") ? 2 : 1); // Delete asks first
        // This is the point of the test: whoever comes second is refused, so admin is left as he
        // was.
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'admin' AND GroupName = "
                                                                    "'Administrators' AND Status = 'Enabled'")),
                 1);
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    // A click on the user shown loads it again: what was typed is dropped and is
    // not stored by the next Update.
    void clickOnTheShownUserReloadsIt()
    {
        auto *w = new frmUsers;
        w->show();
        click(w, QStringLiteral("mwansa"));
        w->tblUsers_ButtonClick(QStringLiteral("Edit"));
        typePassword(w, QStringLiteral("Typed#999"));
        child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Closed"));
        QVERIFY(w->passwordTyped());
        // The user is already the current entry, and QListWidget reports no change of the current
        // item then. The reload has to come from the click itself.
        click(w, QStringLiteral("mwansa"));
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->text(), QString());
        QCOMPARE(child<QComboBox>(w, "cboStatus")->currentText(), QStringLiteral("Enabled"));
        QVERIFY(!w->passwordTyped());
        // Whatever mode the window is in after the reload, this Update must store neither the
        // typed password nor the status Closed.
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(passwordIs(QStringLiteral("mwansa"), QStringLiteral("Old#Pass12")));
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mwansa' AND Status = 'Enabled'")), 1);
    }

    // Add shows nothing of the user shown before, and stores nothing of it.
    void addStartsEmpty()
    {
        User u;
        u.name = QStringLiteral("banda");
        u.password = QStringLiteral("Pass#1234");
        // banda is the opposite of an empty form: all four rights, 90 days and a branch. Anything
        // left over after Add would therefore show.
        u.canAuthorize = u.canSend = u.canReview = u.canModify = true;
        u.passwordDays = 90;
        QVERIFY(addUser(*env, u));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_allowed_branches VALUES ('banda', '10001')")));
        auto *w = new frmUsers;
        select(w, QStringLiteral("banda"));
        QVERIFY(child<QCheckBox>(w, "chkAuthorize")->isChecked());
        QCOMPARE(child<QListWidget>(w, "lstAllowedBranches")->count(), 1);

        w->tblUsers_ButtonClick(QStringLiteral("CreateUser"));
        QCOMPARE(child<QComboBox>(w, "cboGroup")->currentText(), QString());
        for (const char *right : {"chkAuthorize", "chkReviewOrders", "chkSendOrders", "chkCanModifySeries"})
            QVERIFY2(!child<QCheckBox>(w, right)->isChecked(), right);
        QCOMPARE(child<QListWidget>(w, "lstAllowedBranches")->count(), 0);
        // An empty form is not blank throughout: the status starts as Enabled and the days as 30,
        // and both are stored below without being typed.
        QCOMPARE(child<QComboBox>(w, "cboStatus")->currentText(), QStringLiteral("Enabled"));
        QCOMPARE(child<QComboBox>(w, "cboPasswordDays")->currentText(), QStringLiteral("30"));
        // With no current entry the branch button has no user to act on, which the refused
        // addition below confirms.
        QVERIFY(child<QListWidget>(w, "lstUsers")->currentItem() == nullptr);
        // A branch added now would have gone to the user shown before.
        auto *branches = child<QComboBox>(w, "cboBranches");
        branches->setCurrentIndex(branches->findText(QStringLiteral("10002")));
        w->cmdAdd_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Incomplete Request"));

        child<QLineEdit>(w, "txtUserName")->setText(QStringLiteral("tembo"));
        typePassword(w, QStringLiteral("Tmp#1234"));
        child<QComboBox>(w, "cboGroup")->setEditText(QStringLiteral("Clerks"));
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Changes succesfully made."));
        QCOMPARE(env->count(QStringLiteral("users"),
                            QStringLiteral("UserName = 'tembo' AND CanAuthorize = 0 AND CanReviewOrders = 0 AND "
                                           "CanSendOrders = 0 AND CanModifySeries = 0 AND PasswordDays = 30 AND "
                                           "Status = 'Enabled'")),
                 1);
        // The single row is the one given to banda above, so neither tembo nor banda received
        // branch 10002.
        QCOMPARE(env->count(QStringLiteral("users_allowed_branches"), QStringLiteral("UserName <> 'mwansa'")), 1);
    }

    // A group made while the window is open is offered once the window comes to the front.
    void groupsReadAgainWhenActivated()
    {
        // Builds a small main window, so that ChildWindows::show places the windows inside its MDI
        // area as in the program.
        auto *main = new QMainWindow;
        auto *area = new QMdiArea(main);
        main->setCentralWidget(area);
        main->show();
        ChildWindows::setMdiArea(area);
        auto *w = new frmUsers;
        ChildWindows::show(w);
        // Shown last and therefore active, which puts the user window in the background while the
        // group is added.
        auto *other = new QWidget;
        other->setObjectName(QStringLiteral("other"));
        ChildWindows::show(other);
        QCOMPARE(area->activeSubWindow()->widget(), other);
        QVERIFY(addGroup(*env, QStringLiteral("Auditors"), {QStringLiteral("General")}));
        auto *groups = child<QComboBox>(w, "cboGroup");
        // Shows that the new group is not there before the activation, so the later find is the
        // work of the activation.
        QCOMPARE(groups->findText(QStringLiteral("Auditors")), -1);
        // Inside the area the parent of the window is its QMdiSubWindow, and that is what the area
        // can activate.
        area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
        QVERIFY(groups->findText(QStringLiteral("Auditors")) >= 0);
        // ChildWindows must let go of the area before the main window is deleted, since the area
        // is a child of it and goes with it.
        ChildWindows::setMdiArea(nullptr);
        delete main;

        // By itself, outside the main window, likewise.
        w = new frmUsers;
        ChildWindows::show(w);
        // The former combo box was deleted with its window, so the pointer has to be fetched again
        // from the new one.
        groups = child<QComboBox>(w, "cboGroup");
        auto *elsewhere = new QWidget;
        elsewhere->show();
        // The offscreen platform activates no window by itself.
        QApplication::setActiveWindow(elsewhere);
        QVERIFY(addGroup(*env, QStringLiteral("Tellers"), {QStringLiteral("General")}));
        QCOMPARE(groups->findText(QStringLiteral("Tellers")), -1);
        QApplication::setActiveWindow(w);
        QVERIFY(groups->findText(QStringLiteral("Tellers")) >= 0);
        // init does not reset the groups, so the two made here are removed by hand for the tests
        // that follow.
        env->exec(QStringLiteral("DELETE FROM groups WHERE GroupName IN ('Auditors', 'Tellers')"));
    }

    // Enter presses Update only while something is being edited: otherwise it
    // would say that nothing was done, or store what nobody changed.
    void enterSavesOnlyAnEdit_data()
    {
        QTest::addColumn<QString>("before"); // what is done before Enter
        QTest::addColumn<QStringList>("boxes");
        // An edit and a password change both end with these two boxes, a new account with the
        // second alone.
        const QStringList edited{"Your request for updating mwansa' record was successfuly", "Changes succesfully made."};
        QTest::newRow("nothing chosen") << "" << QStringList{};
        QTest::newRow("a user chosen") << "select" << QStringList{};
        QTest::newRow("after Cancel") << "cancel" << QStringList{};
        QTest::newRow("an edit") << "edit" << edited;
        QTest::newRow("a new account") << "add" << QStringList{"Changes succesfully made."};
        QTest::newRow("a password change") << "change" << edited;
    }
    void enterSavesOnlyAnEdit()
    {
        QFETCH(QString, before);
        // This local list holds the expected texts and hides the recording service of the same
        // name, hence the this-> further down.
        QFETCH(QStringList, boxes);
        auto *w = new frmUsers;
        w->show();
        // The control that receives Enter. It stays the user list where nothing is edited, and
        // otherwise becomes the field last worked in.
        QWidget *field = child<QListWidget>(w, "lstUsers");
        // Adding needs no user, and the first row tests Enter with none chosen, so both skip the
        // click.
        if (before != QLatin1String("") && before != QLatin1String("add"))
            click(w, QStringLiteral("mwansa"));
        if (before == QLatin1String("cancel")) {
            w->tblUsers_ButtonClick(QStringLiteral("Edit"));
            w->tblUsers_ButtonClick(QStringLiteral("Cancel"));
        } else if (before == QLatin1String("edit")) {
            w->tblUsers_ButtonClick(QStringLiteral("Edit"));
            // A real change, so that the comparison of the users table below can tell a stored
            // edit from one that was only reported.
            child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Suspended"));
            field = child<QComboBox>(w, "cboStatus");
        } else if (before == QLatin1String("add")) {
            w->tblUsers_ButtonClick(QStringLiteral("CreateUser"));
            QTest::keyClicks(child<QLineEdit>(w, "txtUserName"), QStringLiteral("tembo"));
            typePassword(w, QStringLiteral("Tmp#1234"));
            child<QComboBox>(w, "cboGroup")->setEditText(QStringLiteral("Clerks"));
            field = child<QLineEdit>(w, "txtPassword");
        } else if (before == QLatin1String("change")) {
            w->tblUsers_ButtonClick(QStringLiteral("Change"));
            typePassword(w, QStringLiteral("New#Pass34"));
            field = child<QLineEdit>(w, "txtPassword");
        }
        const QString users = dump(QStringLiteral("users"));
        this->boxes->clear();
        // Sent to the field and not to the window, so it takes the way a key pressed by a user
        // takes.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(texts(), boxes);
        // The boxes decide what is expected of the table: without a message nothing may have
        // changed, with one something must have.
        if (boxes.isEmpty())
            QCOMPARE(dump(QStringLiteral("users")), users);
        else
            QVERIFY(dump(QStringLiteral("users")) != users);
        // Once stored, nothing is being edited any more.
        this->boxes->clear();
        // The Enter key of the number pad has its own key code, apart from Return. Sent to the
        // window itself after the save, it must do nothing.
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(texts(), QStringList());
    }

    void cancelEndsTheMode()
    {
        auto *w = new frmUsers;
        w->tblUsers_ButtonClick(QStringLiteral("CreateUser"));
        w->tblUsers_ButtonClick(QStringLiteral("Cancel"));
        QCOMPARE(w->mode(), QString());
        // Update is not enabled here, although it was when the window opened. With no mode left
        // there is nothing it could save.
        QCOMPARE(enabledKeys(w), QStringList({"CreateUser", "Edit", "Delete", "Change", "Search", "Refresh"}));
        QCOMPARE(child<QLineEdit>(w, "txtUserName")->text(), QString());
    }
};

// QtTest runs the slots in the order of their declaration, with init and cleanup around each data
// row, so each row starts from the two accounts of init.
QTEST_MAIN(tst_users)
#include "tst_users.moc"
