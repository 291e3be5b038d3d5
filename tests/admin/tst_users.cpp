// The user window: creating, editing, changing the password of and deleting an
// account, the allowed branches, and no success said for what was not stored.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/frmUsers.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolBar>
#include <QtTest>

using namespace LoginFixture;

class tst_users : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    template <class T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static void select(frmUsers *w, const QString &user)
    {
        auto *list = child<QListWidget>(w, "lstUsers");
        const auto found = list->findItems(user, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(user));
        list->setCurrentItem(found.first());
    }
    static void typePassword(frmUsers *w, const QString &password)
    {
        auto *box = child<QLineEdit>(w, "txtPassword");
        box->clear();
        QTest::keyClicks(box, password);
    }
    bool passwordIs(const QString &user, const QString &password) const
    {
        return env->count(QStringLiteral("users"), QStringLiteral("UserName = ? AND PassWord = AES_ENCRYPT(?, ?)"),
                          {user, password, env->passwordKey()})
               == 1;
    }
    int audits(const QString &action, const QString &details) const
    {
        return env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = ? AND log_details = ?"),
                          {action, details});
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &b : boxes->boxes)
            out << b.text;
        return out;
    }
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
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"), {QStringLiteral("General")}));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Kitwe Main')")));
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    }
    void init()
    {
        TestEnv::resetProgramState();
        env->truncate({QStringLiteral("users_logs"), QStringLiteral("users_allowed_branches")});
        env->exec(QStringLiteral("DELETE FROM users WHERE UserName <> 'admin'"));
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Old#Pass12");
        QVERIFY(addUser(*env, u));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_allowed_branches VALUES ('mwansa', '10002')")));
        GenModule::currentUser = QStringLiteral("admin");
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        disposeWindows();
        delete boxes;
        boxes = nullptr;
        env->useAdminAccount();
    }
    void cleanupTestCase() { env.reset(); }

    void opening()
    {
        GenModule::branchName = QStringLiteral("Cairo Road");
        auto *w = new frmUsers;
        QCOMPARE(w->windowTitle(), QStringLiteral("User Login Details - Cairo Road-<user : admin>"));
        QStringList users;
        for (int i = 0; i < child<QListWidget>(w, "lstUsers")->count(); ++i)
            users << child<QListWidget>(w, "lstUsers")->item(i)->text();
        users.sort();
        QCOMPARE(users, QStringList({QStringLiteral("admin"), QStringLiteral("mwansa")}));
        QCOMPARE(child<QComboBox>(w, "cboBranches")->count(), 2);
        QVERIFY(child<QComboBox>(w, "cboGroup")->findText(QStringLiteral("Clerks")) >= 0);
        QVERIFY(!child<QLineEdit>(w, "txtUserName")->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "txtPassword")->isEnabled());
        QCOMPARE(enabledKeys(w), QStringList({"CreateUser", "Edit", "Update", "Delete", "Change", "Search", "Refresh"}));
        QCOMPARE(w->mode(), QString());

        select(w, QStringLiteral("mwansa"));
        // The stored password is never put into the box.
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->text(), QString());
        QCOMPARE(child<QComboBox>(w, "cboGroup")->currentText(), QStringLiteral("Clerks"));
        QCOMPARE(child<QListWidget>(w, "lstAllowedBranches")->count(), 1);
        QVERIFY(w->sizeHint().width() >= 400 && w->sizeHint().height() >= 300);
    }

    void create_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("lastBox"); // text of the last box
        QTest::addColumn<bool>("stored");

        const QString blank = QStringLiteral("This action is not allowed because you cannot update a blank password. "
                                             "Please enter all details before you click update button.");
        QTest::newRow("new account") << "Tembo" << "Tmp#1234" << "Clerks" << "30" << "Changes succesfully made." << true;
        QTest::newRow("name taken, other case") << "MWANSA" << "Tmp#1234" << "Clerks" << "30"
                                                << "This User Name already exists. Please try another login name"
                                                << false;
        QTest::newRow("blank password") << "Tembo" << "   " << "Clerks" << "30" << blank << false;
        QTest::newRow("blank name") << "" << "Tmp#1234" << "Clerks" << "30" << blank << false;
        QTest::newRow("blank group") << "Tembo" << "Tmp#1234" << "" << "30" << blank << false;
        QTest::newRow("days not a number") << "Tembo" << "Tmp#1234" << "Clerks" << "many"
                                           << "Type mismatch occured during user creation" << false;
    }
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
        child<QComboBox>(w, "cboGroup")->setEditText(group);
        child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Enabled"));
        child<QComboBox>(w, "cboPasswordDays")->setEditText(days);
        child<QCheckBox>(w, "chkAuthorize")->setChecked(true);
        const int before = env->count(QStringLiteral("users"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(boxes->lastText(), lastBox);
        QCOMPARE(env->count(QStringLiteral("users")), before + (stored ? 1 : 0));
        QCOMPARE(audits(QStringLiteral("Updated User"), name.trimmed()), stored ? 1 : 0);
        QCOMPARE(texts().contains(QStringLiteral("Changes succesfully made.")), stored);
        if (stored) {
            QVERIFY(passwordIs(name, password));
            // A new account changes its password at the first login.
            QCOMPARE(env->count(QStringLiteral("users"),
                                QStringLiteral("UserName = ? AND LastPasswordChangeDate IS NULL AND CanAuthorize = 1 "
                                               "AND CanReviewOrders = 0 AND PasswordDays = 30 AND Status = 'Enabled'"),
                                {name}),
                     1);
            // A second Update in the same mode finds the name taken.
            boxes->clear();
            w->tblUsers_ButtonClick(QStringLiteral("Update"));
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Existing User"));
        }
    }

    void editKeepsThePassword()
    {
        auto *w = new frmUsers;
        // Another user's password is changed first, in the same window.
        select(w, QStringLiteral("admin"));
        w->tblUsers_ButtonClick(QStringLiteral("Change"));
        typePassword(w, QStringLiteral("Admin#New1"));
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(passwordIs(QStringLiteral("admin"), QStringLiteral("Admin#New1")));

        select(w, QStringLiteral("mwansa"));
        QVERIFY(!w->passwordTyped());
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Edit"));
        QCOMPARE(boxes->lastText(), QStringLiteral(" Make changes to Existing User Account and click the update button."));
        QCOMPARE(enabledKeys(w), QStringList({"Update", "Cancel", "Refresh"}));
        child<QComboBox>(w, "cboGroup")->setEditText(QStringLiteral("Administrators"));
        child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Suspended"));
        child<QCheckBox>(w, "chkSendOrders")->setChecked(true);
        child<QComboBox>(w, "cboPasswordDays")->setEditText(QStringLiteral("60"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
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

    void changeStoresOnlyThePassword()
    {
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Change"));
        QCOMPARE(boxes->lastText(), QStringLiteral(" Please change your Password and click update."));
        QVERIFY(!child<QComboBox>(w, "cboGroup")->isEnabled());
        QVERIFY(!child<QComboBox>(w, "cboStatus")->isEnabled());
        typePassword(w, QStringLiteral("New#Pass34"));
        QVERIFY(w->passwordTyped());
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(passwordIs(QStringLiteral("mwansa"), QStringLiteral("New#Pass34")));
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mwansa' AND GroupName = 'Clerks' AND "
                                                                    "Status = 'Enabled'")),
                 1);

        // A typed password that is then emptied is refused, not stored blank.
        select(w, QStringLiteral("mwansa"));
        w->tblUsers_ButtonClick(QStringLiteral("Change"));
        typePassword(w, QStringLiteral("x"));
        child<QLineEdit>(w, "txtPassword")->clear();
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(boxes->lastText().startsWith(QLatin1String("This action is not allowed because you cannot update a blank")));
        QVERIFY(passwordIs(QStringLiteral("mwansa"), QStringLiteral("New#Pass34")));
    }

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
        if (!select.isEmpty())
            tst_users::select(w, select);
        boxes->clear();
        w->tblUsers_ButtonClick(key);
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastText(), text);
        QCOMPARE(boxes->lastStyle(), 0);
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
        boxes->answers = {answer};
        w->tblUsers_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Deletion confirmation"));
        QCOMPARE(boxes->boxes.first().style, 36);
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mwansa'")), deleted ? 0 : 1);
        QCOMPARE(env->count(QStringLiteral("users_allowed_branches"), QStringLiteral("UserName = 'mwansa'")),
                 deleted ? 0 : 1);
        QCOMPARE(audits(QStringLiteral("Deleted User"), QStringLiteral("mwansa")), deleted ? 1 : 0);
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
        QVERIFY(env->useLimitedAccount(QStringLiteral("pq_users_ro"), QStringLiteral("SELECT")));
        GenModule::resetSharedConnection();
        auto *w = new frmUsers;
        select(w, QStringLiteral("mwansa"));
        w->tblUsers_ButtonClick(QStringLiteral("Edit"));
        child<QComboBox>(w, "cboStatus")->setEditText(QStringLiteral("Closed"));
        boxes->clear();
        w->tblUsers_ButtonClick(QStringLiteral("Update"));
        QVERIFY(boxes->titles().contains(QStringLiteral("Error on data access")));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("User creation Error"));
        QVERIFY(!texts().contains(QStringLiteral("Changes succesfully made.")));
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("UserName = 'mwansa' AND Status = 'Enabled'")), 1);
    }

    void allowedBranches()
    {
        auto *w = new frmUsers;
        auto *allowed = child<QListWidget>(w, "lstAllowedBranches");
        auto *branches = child<QComboBox>(w, "cboBranches");

        // Nothing chosen: refused, nothing stored.
        branches->setCurrentIndex(branches->findText(QStringLiteral("10001")));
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
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    void cancelEndsTheMode()
    {
        auto *w = new frmUsers;
        w->tblUsers_ButtonClick(QStringLiteral("CreateUser"));
        w->tblUsers_ButtonClick(QStringLiteral("Cancel"));
        QCOMPARE(w->mode(), QString());
        QCOMPARE(enabledKeys(w), QStringList({"CreateUser", "Edit", "Delete", "Change", "Search", "Refresh"}));
        QCOMPARE(child<QLineEdit>(w, "txtUserName")->text(), QString());
    }
};

QTEST_MAIN(tst_users)
#include "tst_users.moc"
