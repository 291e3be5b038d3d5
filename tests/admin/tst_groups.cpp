// The group window: adding, updating, renaming and deleting groups through the
// bound record set, the users of the group shown, flags other than Yes or No
// refused, and the rights behind its Create User button.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/frmGroups.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSqlTableModel>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace LoginFixture;

class tst_groups : public QObject {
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
    static void showGroup(frmGroups *w, const QString &name)
    {
        QSqlTableModel *m = w->records();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, m->fieldIndex(QStringLiteral("GroupName")))).toString() == name) {
                w->dgdGroups_Click(r);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no group ") + name));
    }
    QString flag(const QString &group, const QString &column) const
    {
        return env->scalar(QStringLiteral("SELECT %1 FROM groups WHERE GroupName = ?").arg(column), {group}).toString();
    }
    QStringList shownUsers(frmGroups *w) const
    {
        QAbstractItemModel *m = child<QTableView>(w, "dtgUsers")->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        out.sort();
        return out;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("groups"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    }
    void init()
    {
        TestEnv::resetProgramState();
        env->exec(QStringLiteral("DELETE FROM groups WHERE GroupName <> 'Administrators'"));
        env->exec(QStringLiteral("DELETE FROM users WHERE UserName <> 'admin'"));
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"), {QStringLiteral("General"), QStringLiteral("Insertgrp")}));
        for (const char *name : {"mwansa", "banda"}) {
            User u;
            u.name = QLatin1String(name);
            u.password = QStringLiteral("Pass#1234");
            QVERIFY(addUser(*env, u));
        }
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void opening()
    {
        GenModule::branchName = QStringLiteral("Cairo Road");
        GenModule::currentUser = QStringLiteral("admin");
        auto *w = new frmGroups;
        QCOMPARE(w->windowTitle(), QStringLiteral("Groups - Cairo Road-<user : admin>"));
        QCOMPARE(w->records()->rowCount(), 2);
        QVERIFY(!child<QLineEdit>(w, "txtGroupName")->text().isEmpty());
        // Backup and System Audit have boxes of their own.
        QCOMPARE(w->findChildren<QComboBox *>(QStringLiteral("cboBackup")).size(), 1);
        QVERIFY(w->findChild<QComboBox *>(QStringLiteral("cboSystemAudit")));
        auto *bar = child<QToolBar>(w, "tblUserGroup");
        for (const char *key : {"Add", "Edit", "Updategroups", "Cancel", "DeleteGroup", "Refresh"})
            QVERIFY2(bar->findChild<QAction *>(QLatin1String(key))->isEnabled(), key);

        showGroup(w, QStringLiteral("Clerks"));
        QCOMPARE(child<QComboBox>(w, "cboGeneral")->currentText(), QStringLiteral("Yes"));
        QCOMPARE(child<QComboBox>(w, "cboAdmin")->currentText(), QStringLiteral("No"));
        QCOMPARE(shownUsers(w), QStringList({QStringLiteral("banda"), QStringLiteral("mwansa")}));
        // Every keystroke in the name box shows that name's users; the name is a bound value.
        child<QLineEdit>(w, "txtGroupName")->setText(QStringLiteral("Clerks' OR '1'='1"));
        QCOMPARE(shownUsers(w), QStringList());
    }

    void add()
    {
        QPointer<frmGroups> w = new frmGroups;
        w->show();
        w->tblUserGroup_ButtonClick(QStringLiteral("Add"));
        QVERIFY(!child<QWidget>(w, "cmdClose")->isEnabled());
        QVERIFY(!child<QWidget>(w, "adoGroups")->isEnabled());
        w->cmdClose_Click(); // a new row keeps the window open
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w && w->isVisible());
        child<QLineEdit>(w, "txtGroupName")->setText(QStringLiteral("Tellers"));
        child<QComboBox>(w, "cboPlaceOrder")->setCurrentText(QStringLiteral("Yes"));
        child<QComboBox>(w, "cboSystemAudit")->setCurrentText(QStringLiteral("yes"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Changes successfully made"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("PlaceOrder")), QStringLiteral("Yes"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("SystemAudit")), QStringLiteral("Yes"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("Backup")), QStringLiteral("No"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("Admin")), QStringLiteral("No"));
        QCOMPARE(w->records()->rowCount(), 3);
        QVERIFY(child<QWidget>(w, "cmdClose")->isEnabled());
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    void update_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("lastBox");
        QTest::addColumn<QString>("stored"); // the Deletegrp of Clerks afterwards

        QTest::newRow("yes") << "Clerks" << "cboDeletegrp" << "Yes" << "Changes successfully made" << "Yes";
        QTest::newRow("other flag") << "Clerks" << "cboBackup" << "Yes" << "Changes successfully made" << "No";
        QTest::newRow("anything else is refused")
            << "Clerks" << "cboDeletegrp" << "Maybe"
            << "A privilege can only be Yes or No. Please choose Yes or No for Deletegrp before you click update button."
            << "No";
        QTest::newRow("blank name")
            << "" << "cboDeletegrp" << "Yes"
            << "This action is not allowed because you cannot update a blank record. Please enter all details before "
               "you click update button."
            << "No";
    }
    void update()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, lastBox);
        QFETCH(QString, stored);
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Clerks"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Edit"));
        child<QLineEdit>(w, "txtGroupName")->setText(name);
        w->findChild<QComboBox *>(box)->setCurrentText(value);
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QCOMPARE(boxes->lastText(), lastBox);
        QCOMPARE(flag(QStringLiteral("Clerks"), QStringLiteral("Deletegrp")), stored);
        QCOMPARE(env->count(QStringLiteral("groups")), 2);
    }

    void renameLeavesTheUsers()
    {
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Clerks"));
        child<QLineEdit>(w, "txtGroupName")->setText(QStringLiteral("Officers"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Officers' AND General = 'Yes'")), 1);
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Clerks'")), 0);
        // The accounts keep the old name, so no user shows for the new one.
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("GroupName = 'Clerks'")), 2);
        showGroup(w, QStringLiteral("Officers"));
        QCOMPARE(shownUsers(w), QStringList());
    }

    void renameToATakenNameIsRefused()
    {
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Clerks"));
        child<QLineEdit>(w, "txtGroupName")->setText(QStringLiteral("Administrators"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("User group error"));
        QCOMPARE(boxes->lastStyle(), 48);
        QVERIFY(!boxes->lastText().isEmpty());
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Clerks'")), 1);
    }

    void remove_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("groupsAfter");
        QTest::newRow("yes") << int(Platform::vbYes) << 1;
        QTest::newRow("no") << int(Platform::vbNo) << 2;
    }
    void remove()
    {
        QFETCH(int, answer);
        QFETCH(int, groupsAfter);
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Clerks"));
        boxes->answers = {answer};
        w->tblUserGroup_ButtonClick(QStringLiteral("DeleteGroup"));
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Deletion confirmation"));
        QCOMPARE(boxes->boxes.first().style, 36);
        QCOMPARE(env->count(QStringLiteral("groups")), groupsAfter);
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Administrators'")), 1);
        // A deleted group's accounts keep its name.
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("GroupName = 'Clerks'")), 2);
        if (answer == Platform::vbNo)
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Deletion cancelled"));
        QCOMPARE(w->records()->rowCount(), groupsAfter);
    }

    void createUserNeedsTheUsersRights_data()
    {
        QTest::addColumn<QStringList>("yes");
        QTest::addColumn<bool>("opens");
        QTest::newRow("general and insert user") << QStringList{"General", "Insertuser"} << true;
        QTest::newRow("insert group only") << QStringList{"General", "Insertgrp"} << false;
    }
    void createUserNeedsTheUsersRights()
    {
        QFETCH(QStringList, yes);
        QFETCH(bool, opens);
        for (const auto &f : GenModule::privilegeFlags())
            *f.flag = yes.contains(QLatin1String(f.column)) ? QStringLiteral("yes") : QStringLiteral("no ");
        auto *w = new frmGroups;
        w->tblUserGroup_ButtonClick(QStringLiteral("Refresh"));
        QCOMPARE(ChildWindows::find(QStringLiteral("frmUsers")) != nullptr, opens);
        QCOMPARE(boxes->titles().contains(QStringLiteral("Access denied on User Control")), !opens);
    }
};

QTEST_MAIN(tst_groups)
#include "tst_groups.moc"
