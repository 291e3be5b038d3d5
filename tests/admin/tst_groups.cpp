// The group window: adding, updating, renaming and deleting groups through the
// bound record set, the users of the group shown, flags other than Yes or No
// refused, and the rights behind its Create User button. A group with members
// is neither deleted nor renamed, the Administrators group keeps its name and
// its managing rights, nobody gives a right they do not hold or changes a group
// above their own, every change leaves an audit line naming it, and Enter
// saves only what is being edited.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/frmGroups.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QSqlRecord>
#include <QPointer>
#include <QSqlTableModel>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace LoginFixture;

// Every test starts from the same three groups, which init() restores: Administrators with sixteen
// rights, Clerks with two members, and Auditors with none. A test picks a row with showGroup(),
// changes the boxes, presses a toolbar key through tblUserGroup_ButtonClick(), and then compares
// three things: the message in boxes, the tables read through env, and the audit lines. Rights
// exist twice, as the program's flags set by holdRights() and as the signed-in user's group row on
// the server, and some tests make the two differ.
class tst_groups : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made new by init() and deleted by cleanup(), so counts of boxes start at zero in every test.
    // The same object also holds the answers the window's questions will get.
    Platform::RecordingDialogService *boxes = nullptr;

    // Ends the program when the name is unknown, so callers may use the result without a null
    // check. Tests that expect a control to be possibly absent call findChild() themselves.
    template <class T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // Looks the name up in the window's own record set and clicks that row, so it works on the
    // rows as the window holds them, not on a fresh query. The match is exact, capitals included.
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
    // Reads the stored flag from the database, not from the window's boxes. A column name cannot
    // be a bound value, so it is put into the text with arg(), while the group name is bound.
    QString flag(const QString &group, const QString &column) const
    {
        return env->scalar(QStringLiteral("SELECT %1 FROM groups WHERE GroupName = ?").arg(column), {group}).toString();
    }
    // The whole table as text, to see that nothing in it changed.
    QString dump(const QString &table) const { return env->tableText(table, QStringLiteral("1")); }
    // Sets the program's own flags, those the window consults, and leaves the group rows on the
    // server alone. A list holding just "all" turns every flag on. The values are "yes" and "no "
    // with a blank behind it, three characters each.
    static void holdRights(const QStringList &yes)
    {
        for (const auto &f : GenModule::privilegeFlags())
            *f.flag = yes.contains(QLatin1String(f.column)) || yes == QStringList{QStringLiteral("all")}
                          ? QStringLiteral("yes")
                          : QStringLiteral("no ");
    }
    // The window's own audit lines; the server's lines of every change to the
    // rights' tables are read apart (serverAudits).
    QStringList audits(bool server = false) const
    {
        QSqlQuery q(env->admin());
        q.prepare(QStringLiteral("SELECT CONCAT(UserName, ' ', log_action, ': ', log_details) FROM users_logs "
                                 "WHERE (log_action = 'Rights Changed') = ? ORDER BY users_log_serial"));
        q.addBindValue(server ? 1 : 0);
        q.exec();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QStringList serverAudits() const { return audits(true); }
    // Reads the model behind the user grid and sorts the names, so the comparisons do not depend
    // on the order in which the grid lists them.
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
        // Program state and tables are put back before each test, because the tests rename, delete
        // and add groups in one shared database. The other groups are removed first, which also
        // clears what a test added under names of its own.
        TestEnv::resetProgramState();
        env->exec(QStringLiteral("DELETE FROM groups WHERE GroupName <> 'Administrators'"));
        // The Administrators row survives the DELETE above, and a test may have taken a right from
        // it; addGroup() on a name that exists sets its rights again. nobodyTakesOverTheGroups()
        // relies on the same thing for Tellers.
        QVERIFY(addGroup(*env, QStringLiteral("Administrators"),
                         {"Insertgrp", "Updategrp", "Deletegrp", "Printgrp", "Admin", "PlaceOrder", "CreateReport",
                          "CaptureData", "ShutDown", "Backup", "General", "SystemAudit", "Insertuser", "ClientRegister",
                          "ConfigWindow", "BranchRegister"}));
        env->exec(QStringLiteral("DELETE FROM users WHERE UserName <> 'admin'"));
        // One row of nobodyTakesOverTheGroups() moves admin to Clerks, so his membership is
        // restored here.
        env->exec(QStringLiteral("UPDATE users SET GroupName = 'Administrators' WHERE UserName = 'admin'"));
        // Emptied so that tests can compare the complete list of audit lines, not just look for
        // one among older lines.
        env->truncate({QStringLiteral("users_logs")});
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"), {QStringLiteral("General"), QStringLiteral("Insertgrp")}));
        QVERIFY(addGroup(*env, QStringLiteral("Auditors"), {QStringLiteral("General")})); // no members
        // No group is set on these two, which puts them in Clerks, the default of User; opening()
        // sees both there. They are added as mwansa, then banda, while messages and lists name
        // them in alphabetical order.
        for (const char *name : {"mwansa", "banda"}) {
            User u;
            u.name = QLatin1String(name);
            u.password = QStringLiteral("Pass#1234");
            QVERIFY(addUser(*env, u));
        }
        boxes = new Platform::RecordingDialogService;
        // An administrator, unless a test says otherwise.
        TestEnv::signIn(QStringLiteral("admin"));
        holdRights({QStringLiteral("all")});
    }
    void cleanup()
    {
        // Windows are disposed of before the recorder is deleted, so none is left that could still
        // send it a message.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // Branch and user are set before the window is built, since both go into its title. The window
    // opens with a record on show, hence a name box that is not empty, and its record set holds
    // the three groups of init().
    void opening()
    {
        GenModule::branchName = QStringLiteral("Cairo Road");
        TestEnv::signIn(QStringLiteral("admin"));
        auto *w = new frmGroups;
        QCOMPARE(w->windowTitle(), QStringLiteral("Groups - Cairo Road-<user : admin>"));
        QCOMPARE(w->records()->rowCount(), 3);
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

    // The texts the window is built with; the toolbar's last two buttons carry
    // each other's keys, so each key keeps its own caption and tip.
    void staticCaptions_data()
    {
        QTest::addColumn<QString>("object"); // a toolbar key, a named control, or "" for a label anywhere
        QTest::addColumn<QString>("text");
        const char *const toolbar[][3] = {{"Add", "Add", "Add a new group the existing groups"},
                                          {"Edit", "Edit", "Edit an existing group"},
                                          {"Updategroups", "Update", "Save the chenged value for the group"},
                                          {"Cancel", "Cancel", "Cancel the action just taken"},
                                          {"DeleteGroup", "Delete", "Delete this active(selected)Group"},
                                          {"CreateUser", "Refresh", "Create or view users to this system"},
                                          {"Refresh", "Create User", "Refresh your Group"}};
        // Caption and tip are joined with "|" into one expected text, the form staticCaptions()
        // builds from the action. The key CreateUser carries the caption Refresh and the key
        // Refresh the caption Create User, which is why createUserNeedsTheUsersRights() presses
        // Refresh.
        for (const auto &b : toolbar)
            QTest::addRow("toolbar %s", b[0]) << QString::fromLatin1(b[0])
                                              << QString::fromLatin1(b[1]) + QLatin1Char('|') + QString::fromLatin1(b[2]);
        QTest::newRow("privileges frame") << "fraPrivileges" << "&Group privileges";
        QTest::newRow("close") << "cmdClose" << "&Close";
        QTest::newRow("name label") << "" << "GroupName:";
    }
    void staticCaptions()
    {
        QFETCH(QString, object);
        QFETCH(QString, text);
        // Owned by the test, so this window is gone when the function ends and cleanup() finds
        // nothing of it.
        std::unique_ptr<frmGroups> w(new frmGroups);
        QString shown;
        for (const QAction *a : child<QToolBar>(w.get(), "tblUserGroup")->actions())
            if (a->objectName() == object)
                shown = a->text() + QLatin1Char('|') + a->toolTip();
        // The lookup goes from the toolbar to labels, frames and buttons. An empty object name
        // stands for a label found by its text alone; a name that fits none of them leaves shown
        // empty and fails the comparison.
        if (object.isEmpty()) {
            for (const QLabel *l : w->findChildren<QLabel *>())
                if (l->text() == text)
                    shown = text;
        } else if (auto *frame = w->findChild<QGroupBox *>(object)) {
            shown = frame->title();
        } else if (auto *button = w->findChild<QPushButton *>(object)) {
            shown = button->text();
        }
        QCOMPARE(shown, text);
    }

    void add()
    {
        QPointer<frmGroups> w = new frmGroups;
        w->show();
        // While the new row is unsaved, the Close button and the record navigator are disabled.
        // The slot of Close is then called directly, past the disabled button, to show that the
        // slot itself refuses as well.
        w->tblUserGroup_ButtonClick(QStringLiteral("Add"));
        QVERIFY(!child<QWidget>(w, "cmdClose")->isEnabled());
        QVERIFY(!child<QWidget>(w, "adoGroups")->isEnabled());
        w->cmdClose_Click(); // a new row keeps the window open
        // Without this a window that had queued its own deletion would still look alive to the
        // check that follows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w && w->isVisible());
        child<QLineEdit>(w, "txtGroupName")->setText(QStringLiteral("Tellers"));
        child<QComboBox>(w, "cboPlaceOrder")->setCurrentText(QStringLiteral("Yes"));
        // Small letters are accepted and stored as "Yes", as the comparison further down shows.
        // Boxes left alone are stored as "No", which the Backup and Admin checks cover.
        child<QComboBox>(w, "cboSystemAudit")->setCurrentText(QStringLiteral("yes"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Changes successfully made"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("PlaceOrder")), QStringLiteral("Yes"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("SystemAudit")), QStringLiteral("Yes"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("Backup")), QStringLiteral("No"));
        QCOMPARE(flag(QStringLiteral("Tellers"), QStringLiteral("Admin")), QStringLiteral("No"));
        QCOMPARE(w->records()->rowCount(), 4);
        QVERIFY(child<QWidget>(w, "cmdClose")->isEnabled());
        // The window's line names only the rights that were given and leaves out those stored as
        // No. The server writes a line of its own for the same insert, so one added group gives
        // one line in each list.
        QCOMPARE(audits(), QStringList{QStringLiteral("admin Added Group: Tellers: new group, PlaceOrder Yes, "
                                                      "SystemAudit Yes")});
        QCOMPARE(serverAudits(),
                 QStringList{QStringLiteral("admin Rights Changed: group Tellers added: PlaceOrder SystemAudit")});
    }

    // The stored column is the Deletegrp of Clerks in every row, also where another box is
    // changed: "other flag" turns on Backup and must leave Deletegrp at No. Clerks starts with
    // General and Insertgrp only, so No also stands for "nothing was written" in the two refused
    // rows.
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
        // In the rows that save, the name typed is the one already there. That counts as no
        // rename, which matters because Clerks has members and a real rename would be refused.
        child<QLineEdit>(w, "txtGroupName")->setText(name);
        w->findChild<QComboBox *>(box)->setCurrentText(value);
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QCOMPARE(boxes->lastText(), lastBox);
        QCOMPARE(flag(QStringLiteral("Clerks"), QStringLiteral("Deletegrp")), stored);
        // Still three groups: an update changes the row it stands on and adds none.
        QCOMPARE(env->count(QStringLiteral("groups")), 3);
    }

    // A group without members is renamed in its own row only.
    void renameLeavesTheUsers()
    {
        const QString users = dump(QStringLiteral("users"));
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Auditors"));
        // Edit is not pressed first; typing in the name box is enough for Updategroups to store
        // the change.
        child<QLineEdit>(w, "txtGroupName")->setText(QStringLiteral("Officers"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        // The General right under the new name shows that the old row was renamed with its flags
        // and not replaced by an empty one.
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Officers' AND General = 'Yes'")), 1);
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Auditors'")), 0);
        QCOMPARE(dump(QStringLiteral("users")), users);
        showGroup(w, QStringLiteral("Officers"));
        QCOMPARE(shownUsers(w), QStringList());
    }

    // Auditors is used because it has no members; for Clerks the refusal over members would come
    // first. Only the title, the style and the presence of some text are checked, and the old name
    // has to survive.
    void renameToATakenNameIsRefused()
    {
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Auditors"));
        child<QLineEdit>(w, "txtGroupName")->setText(QStringLiteral("Administrators"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("User group error"));
        QCOMPARE(boxes->lastStyle(), 48);
        QVERIFY(!boxes->lastText().isEmpty());
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Auditors'")), 1);
    }

    void remove_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("groupsAfter");
        QTest::newRow("yes") << int(Platform::vbYes) << 2;
        QTest::newRow("no") << int(Platform::vbNo) << 3;
    }
    void remove()
    {
        QFETCH(int, answer);
        QFETCH(int, groupsAfter);
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Auditors"));
        // The answer waits in the recorder before the key is pressed, since the question is asked
        // and answered inside the click. Of the three groups one goes on Yes, leaving 2, and none
        // on No, leaving 3.
        boxes->answers = {answer};
        w->tblUserGroup_ButtonClick(QStringLiteral("DeleteGroup"));
        // The question is the first box. On No a second one follows with the notice of the
        // cancelled deletion, so the last box would not do here.
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Deletion confirmation"));
        QCOMPARE(boxes->boxes.first().style, 36);
        QCOMPARE(env->count(QStringLiteral("groups")), groupsAfter);
        // Clerks must still be there in both cases: the group deleted is the one on show and not
        // another row.
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Clerks'")), 1);
        if (answer == Platform::vbNo)
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Deletion cancelled"));
        // The window's own record set has to follow the table, so a deleted group is gone from the
        // grid too.
        QCOMPARE(w->records()->rowCount(), groupsAfter);
    }

    // Its members could not log in any more (the login reads their group's row).
    void groupWithMembersIsKept_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("memberGroup"); // a member's GroupName as stored; empty for none added
        QTest::addColumn<QString>("text");
        QTest::newRow("clerks")
            << "Clerks" << ""
            << "The group Clerks still has 2 members (banda, mwansa) and cannot be deleted: they could not log in any "
               "more. Nothing was changed. Move the members to another group first.";
        QTest::newRow("the administrators")
            << "Administrators" << ""
            << "The group Administrators still has a member (admin) and cannot be deleted: that user could not log in "
               "any more. Nothing was changed. Move the members to another group first.";
        QTest::newRow("a member written in other letters")
            << "Auditors" << "AUDITORS"
            << "The group Auditors still has a member (tembo) and cannot be deleted: that user could not log in any "
               "more. Nothing was changed. Move the members to another group first.";
    }
    void groupWithMembersIsKept()
    {
        QFETCH(QString, group);
        QFETCH(QString, memberGroup);
        QFETCH(QString, text);
        if (!memberGroup.isEmpty()) {
            User u;
            u.name = QStringLiteral("tembo");
            u.password = QStringLiteral("Pass#1234");
            u.group = memberGroup;
            QVERIFY(addUser(*env, u));
        }
        const QString groupsBefore = dump(QStringLiteral("groups"));
        const QString usersBefore = dump(QStringLiteral("users"));
        auto *w = new frmGroups;
        showGroup(w, group);
        w->tblUserGroup_ButtonClick(QStringLiteral("DeleteGroup"));
        // Refused before the question: one box.
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Group in use"));
        QCOMPARE(boxes->lastStyle(), 64);
        QCOMPARE(boxes->lastText(), text);
        QCOMPARE(dump(QStringLiteral("groups")), groupsBefore);
        QCOMPARE(dump(QStringLiteral("users")), usersBefore);
        QCOMPARE(child<QLineEdit>(w, "txtGroupName")->text(), group);
    }

    // Another administrator moves a user into the group while it is being
    // deleted: the deletion waits for that and is refused. The move is made on a
    // server administrator's connection (program accounts change users only through
    // the server's procedures), holding the row until the window waits for it.
    void memberJoiningMeanwhileKeepsTheGroup()
    {
        auto *w = new frmGroups;
        showGroup(w, QStringLiteral("Auditors"));
        // The names are read on the main thread beforehand. The connection itself is cloned inside
        // the thread, because a QSqlDatabase may only be used by the thread that created it.
        const QString base = env->admin().connectionName();
        const QString name = base + QStringLiteral("-other");
        const QString database = env->dbName();
        QString failure;
        bool sawAWaiter = false;
        QSemaphore holding;
        std::unique_ptr<QThread> other(QThread::create([&] {
            {
                // The inner braces end the life of db and q before removeDatabase() is called on
                // the connection; Qt requires that no object still uses it by then.
                QSqlDatabase db = QSqlDatabase::cloneDatabase(base, name);
                db.setDatabaseName(database);
                QSqlQuery q(db);
                if (!db.open() || !db.transaction()
                    || !q.exec(QStringLiteral("UPDATE users SET GroupName = 'Auditors' WHERE UserName = 'banda'")))
                    failure = db.lastError().text() + q.lastError().text();
                // Released whether the UPDATE worked or not, so the main thread cannot hang in
                // acquire(). It also makes it sound to read failure there: on success the thread
                // does not write it again until the commit.
                holding.release();
                // A statement of another session that has run this long waits for the row.
                QDeadlineTimer deadline(30000);
                // Looks every 10 ms, for 30 seconds at most, for a statement of another session on
                // this database that has run longer than 200 ms. The loop ends on a database error
                // recorded earlier, on a waiter or on the deadline, and the commit comes after it
                // in any case without an error, so the row is not held forever.
                while (failure.isEmpty() && !sawAWaiter && !deadline.hasExpired()) {
                    sawAWaiter = q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                       "WHERE DB = DATABASE() AND ID <> CONNECTION_ID() AND "
                                                       "INFO IS NOT NULL AND TIME_MS > 200"))
                                 && q.next() && q.value(0).toInt() > 0;
                    if (!sawAWaiter)
                        QThread::msleep(10);
                }
                if (failure.isEmpty() && !db.commit())
                    failure = db.lastError().text();
            }
            QSqlDatabase::removeDatabase(name);
        }));
        other->start();
        holding.acquire();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Blocks the main thread until the helper commits, which is why the helper and not the
        // test has to decide when to let go.
        w->tblUserGroup_ButtonClick(QStringLiteral("DeleteGroup")); // asked, answered Yes
        // Twice the helper's own 30 second limit. Only after this wait may failure and sawAWaiter
        // be read again, as the thread writes both while it runs.
        QVERIFY(other->wait(60000));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Without a waiter the two sessions ran one after the other, and the refusal would say
        // nothing about a member who joins in between.
        QVERIFY(sawAWaiter);
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Deletion confirmation"), QStringLiteral("Group in use")}));
        QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Auditors'")), 1);
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("GroupName = 'Auditors'")), 1);
    }

    void rights_data()
    {
        QTest::addColumn<QStringList>("held");  // the logged-in user's flags, his group's on the server too
        QTest::addColumn<QString>("group");     // shown; empty: a new group by Add
        QTest::addColumn<QString>("name");      // typed in the name box; empty: left as it is
        QTest::addColumn<QStringList>("set");   // flag box, value
        QTest::addColumn<QString>("refusal");   // the box's text; empty when stored
        QTest::addColumn<QString>("audit");     // the audit line's action and details; empty for none

        const QStringList clerk{"General", "Insertgrp", "Updategrp", "Printgrp"};
        // A row either has a refusal and an empty audit, or an empty refusal and the audit line
        // expected after the user's name. The set column holds pairs, box and value, so one row
        // can change several rights or none.
        QTest::newRow("a right held")
            << clerk << "Clerks" << "" << QStringList{"cboPrintgrp", "Yes"} << "" << "Updated Group: Clerks: Printgrp No->Yes";
        QTest::newRow("admin without holding it")
            << clerk << "Clerks" << "" << QStringList{"cboAdmin", "Yes"}
            << "You cannot give the group Clerks the right Admin: you do not hold it yourself, and only a holder of a "
               "right can give it. Nothing was changed."
            << "";
        QTest::newRow("admin typed in small letters")
            << clerk << "Clerks" << "" << QStringList{"cboAdmin", "yes"}
            << "You cannot give the group Clerks the right Admin: you do not hold it yourself, and only a holder of a "
               "right can give it. Nothing was changed."
            << "";
        // Printgrp is held and therefore missing from the refusal; one right not held is enough to
        // stop the whole change, Printgrp included. The box cboAddUser stands for the column
        // Insertuser, and the message uses the column's name.
        QTest::newRow("one held, two not")
            << clerk << "Clerks" << "" << QStringList{"cboPrintgrp", "Yes", "cboBackup", "Yes", "cboAddUser", "Yes"}
            << "You cannot give the group Clerks the rights Backup, Insertuser: you do not hold them yourself, and only "
               "a holder of a right can give it. Nothing was changed."
            << "";
        QTest::newRow("taking a right away")
            << clerk << "Clerks" << "" << QStringList{"cboGeneral", "No"} << "" << "Updated Group: Clerks: General Yes->No";
        // Taking away a right the editor does hold is refused too, because the group as a whole
        // stands above him: of its sixteen rights he holds four, and the message lists the other
        // twelve.
        QTest::newRow("a group whose rights the editor lacks")
            << clerk << "Administrators" << "" << QStringList{"cboPrintgrp", "No"}
            << "You cannot change the group Administrators: it gives the rights Deletegrp, Admin, "
               "PlaceOrder, CreateReport, CaptureData, ShutDown, Backup, SystemAudit, Insertuser, ClientRegister, "
               "ConfigWindow, BranchRegister, which you do not hold yourself. Nothing was changed."
            << "";
        QTest::newRow("an administrator gives admin")
            << QStringList{"all"} << "Clerks" << "" << QStringList{"cboAdmin", "Yes"} << ""
            << "Updated Group: Clerks: Admin No->Yes";
        QTest::newRow("two changes in one line")
            << QStringList{"all"} << "Clerks" << "" << QStringList{"cboPrintgrp", "Yes", "cboGeneral", "No"} << ""
            << "Updated Group: Clerks: Printgrp No->Yes, General Yes->No";
        QTest::newRow("a new group with a right not held")
            << clerk << "" << "Tellers" << QStringList{"cboPlaceOrder", "Yes"}
            << "You cannot give the group Tellers the right PlaceOrder: you do not hold it yourself, and only a holder "
               "of a right can give it. Nothing was changed."
            << "";
        QTest::newRow("a new group with a right held")
            << clerk << "" << "Tellers" << QStringList{"cboInsertgrp", "Yes"} << ""
            << "Added Group: Tellers: new group, Insertgrp Yes";
        // A rename and a right in one save give one audit line under the new name, with the rename
        // first and each change as old->new.
        QTest::newRow("renamed, a right given")
            << QStringList{"all"} << "Auditors" << "Officers" << QStringList{"cboBackup", "Yes"} << ""
            << "Updated Group: Officers: GroupName Auditors->Officers, Backup No->Yes";
        QTest::newRow("renamed only") << clerk << "Auditors" << "Officers" << QStringList{} << ""
                                      << "Updated Group: Officers: GroupName Auditors->Officers";
    }
    void rights()
    {
        QFETCH(QStringList, held);
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QStringList, set);
        QFETCH(QString, refusal);
        QFETCH(QString, audit);
        // In a group of his own, which none of the rows edits.
        QStringList flags;
        // The rights go on the server with the group Keepers and, through holdRights(), into the
        // program's flags, so both sides agree about what the editor holds. "all" becomes the full
        // list of columns here.
        for (const auto &f : GenModule::privilegeFlags())
            if (held.contains(QLatin1String(f.column)) || held == QStringList{QStringLiteral("all")})
                flags << QLatin1String(f.column);
        QVERIFY(addGroup(*env, QStringLiteral("Keepers"), flags));
        User keeper;
        keeper.name = QStringLiteral("keeper");
        keeper.password = QStringLiteral("Pass#1234");
        keeper.group = QStringLiteral("Keepers");
        QVERIFY(addUser(*env, keeper));
        TestEnv::signIn(keeper.name);
        holdRights(held);
        auto *w = new frmGroups;
        if (group.isEmpty()) {
            w->tblUserGroup_ButtonClick(QStringLiteral("Add"));
        } else {
            showGroup(w, group);
            w->tblUserGroup_ButtonClick(QStringLiteral("Edit"));
        }
        if (!name.isEmpty())
            child<QLineEdit>(w, "txtGroupName")->setText(name);
        for (int i = 0; i + 1 < set.size(); i += 2)
            w->findChild<QComboBox *>(set[i])->setCurrentText(set[i + 1]);
        // Taken after the boxes are filled and just before the save, so the comparison covers what
        // Updategroups does and already includes the Keepers group.
        const QString before = dump(QStringLiteral("groups"));
        w->tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        QStringList shown;
        for (const auto &b : boxes->boxes)
            shown << b.title + QStringLiteral(": ") + b.text;
        // Exactly one box in every row. When there are more, the failure message prints them all,
        // joined with " | ".
        QVERIFY2(boxes->boxes.size() == 1, qPrintable(shown.join(QStringLiteral(" | "))));
        const QString shownAs = name.isEmpty() ? group : name;
        // A refusal has to leave the whole groups table as it was and write no audit line, neither
        // the window's nor the server's.
        if (!refusal.isEmpty()) {
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Rights not held"));
            QCOMPARE(boxes->lastStyle(), 64);
            QCOMPARE(boxes->lastText(), refusal);
            QCOMPARE(dump(QStringLiteral("groups")), before);
            QCOMPARE(audits(), QStringList());
            QCOMPARE(serverAudits(), QStringList());
            // What was typed stays, to be mended.
            QCOMPARE(child<QLineEdit>(w, "txtGroupName")->text(), shownAs);
            // Each refused row sets at least one box, so the first pair exists. The text is
            // compared as typed: the small "yes" must still read "yes".
            QCOMPARE(w->findChild<QComboBox *>(set[0])->currentText(), set[1]);
            return;
        }
        QCOMPARE(boxes->lastText(), QStringLiteral("Changes successfully made"));
        for (int i = 0; i + 1 < set.size(); i += 2) {
            // The column is the box's name without its first three letters, cboPrintgrp giving
            // Printgrp. cboAddUser is the one exception, its column being Insertuser.
            const QString column = set[i] == QLatin1String("cboAddUser") ? QStringLiteral("Insertuser") : set[i].mid(3);
            QCOMPARE(flag(shownAs, column), set[i + 1]);
        }
        QCOMPARE(audits(), audit.isEmpty() ? QStringList() : QStringList{QStringLiteral("keeper ") + audit});
        // The server's own line of the same change, once.
        const QStringList server = serverAudits();
        // One line for one save, even where two flags change or a rename comes with a flag. The
        // lines left by setting up Keepers would show up here if there were any.
        QCOMPARE(server.size(), 1);
        QVERIFY2(server[0].startsWith(QStringLiteral("keeper Rights Changed: group ")), qPrintable(server[0]));
    }

    // A clerk who may manage groups (General, PlaceOrder, Insertuser, Insertgrp,
    // Updategrp) tries to lock the administrators out or to change a group
    // above his own: one box naming what, and nothing stored. The Administrators
    // group keeps its managing rights and its name even against an
    // administrator. Changes within the editor's rights are stored, each with an
    // audit line naming the change.
    void nobodyTakesOverTheGroups_data()
    {
        // clerk (in Tellers), clerk+a right held at login besides, clerk=a right Tellers
        // gives besides on the server too, or admin
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("action");   // edit, add, delete
        QTest::addColumn<QString>("group");    // shown; empty for add
        QTest::addColumn<QString>("name");     // typed in the name box; empty: left as it is
        QTest::addColumn<QStringList>("set");  // flag box, value
        QTest::addColumn<QString>("title");    // of the refusal; empty when it is stored
        QTest::addColumn<QString>("text");     // the refusal, or the audit line when stored

        const QStringList none;
        // %1 takes the right or rights and %2 the matching "it" or "them", so the rows cover the
        // singular and the plural wording.
        const QString keep = QStringLiteral("The group Administrators cannot lose %1: without %2 no administrator "
                                            "could open the Users and Groups windows any more. Nothing was changed.");
        // The clerk does not hold Admin himself, yet the title is Administrators group and not
        // Rights not held: the rule for this group is applied ahead of the comparison of rights.
        QTest::newRow("the administrators without Admin")
            << "clerk" << "edit" << "Administrators" << "" << QStringList{"cboAdmin", "No"} << "Administrators group"
            << keep.arg("the right Admin", "it");
        QTest::newRow("the administrators without Add User, Insertgrp, Updategrp and General")
            << "clerk" << "edit" << "Administrators" << ""
            << QStringList{"cboAddUser", "No", "cboInsertgrp", "No", "cboUpdategrp", "No", "cboGeneral", "No"}
            << "Administrators group" << keep.arg("the rights Insertuser, Insertgrp, Updategrp, General", "them");
        QTest::newRow("the administrators without Admin, by an administrator")
            << "admin" << "edit" << "Administrators" << "" << QStringList{"cboAdmin", "No"} << "Administrators group"
            << keep.arg("the right Admin", "it");
        QTest::newRow("the administrators renamed")
            << "clerk" << "edit" << "Administrators" << "Admins" << none << "Administrators group"
            << "The group Administrators cannot be renamed: the administrators log in with that name. Nothing was "
               "changed.";
        QTest::newRow("a group with members renamed")
            << "admin" << "edit" << "Clerks" << "Officers" << none << "Group in use"
            << "The group Clerks still has 2 members and cannot be renamed: they could not log in any more. Nothing "
               "was changed. Move the members to another group first.";
        QTest::newRow("a group above his own stripped")
            << "clerk" << "edit" << "Supervisors" << "" << QStringList{"cboDeletegrp", "No"} << "Rights not held"
            << "You cannot change the group Supervisors: it gives the right Deletegrp, which you do not hold "
               "yourself. Nothing was changed.";
        QTest::newRow("a group given a right he lacks")
            << "clerk" << "edit" << "Clerks" << "" << QStringList{"cboAdmin", "Yes"} << "Rights not held"
            << "You cannot give the group Clerks the right Admin: you do not hold it yourself, and only a holder of a "
               "right can give it. Nothing was changed.";
        // The program still believes he holds Deletegrp, so the check on rights held would let
        // this pass. His own group on the server lacks it, and raising one's own group is refused
        // under a title of its own.
        QTest::newRow("his own group a right, held at login but taken away since")
            << "clerk+Deletegrp" << "edit" << "Tellers" << "" << QStringList{"cboDeletegrp", "Yes"} << "Own rights"
            << "You cannot give your own group Tellers the right Deletegrp: nobody may raise their own rights. "
               "Nothing was changed.";
        QTest::newRow("a new group with a right he lacks")
            << "clerk" << "add" << "" << "Cashiers" << QStringList{"cboDeletegrp", "Yes"} << "Rights not held"
            << "You cannot give the group Cashiers the right Deletegrp: you do not hold it yourself, and only a "
               "holder of a right can give it. Nothing was changed.";
        QTest::newRow("a group above his own deleted")
            << "clerk" << "delete" << "Supervisors" << "" << none << "Rights not held"
            << "You cannot delete the group Supervisors: it gives the right Deletegrp, which you do not hold "
               "yourself. Nothing was changed.";
        // Reachable only with nobody left in the group, as its members would otherwise be the
        // reason given. The test moves admin to Clerks for this row.
        QTest::newRow("the administrators deleted once without members")
            << "admin" << "delete" << "Administrators" << "" << none << "Administrators group"
            << "The group Administrators is the administrators' group and cannot be deleted: nobody could manage "
               "users and groups any more. Nothing was changed.";

        // Within the editor's rights.
        QTest::newRow("a right taken from a group within his own")
            << "clerk" << "edit" << "Clerks" << "" << QStringList{"cboInsertgrp", "No"} << ""
            << "clerk Updated Group: Clerks: Insertgrp Yes->No";
        QTest::newRow("a right he holds given") << "clerk" << "edit" << "Auditors" << ""
                                                << QStringList{"cboPlaceOrder", "Yes"} << ""
                                                << "clerk Updated Group: Auditors: PlaceOrder No->Yes";
        QTest::newRow("a group without members renamed")
            << "clerk" << "edit" << "Auditors" << "Reviewers" << none << ""
            << "clerk Updated Group: Reviewers: GroupName Auditors->Reviewers";
        QTest::newRow("a new group within his rights")
            << "clerk" << "add" << "" << "Cashiers" << QStringList{"cboPlaceOrder", "Yes", "cboGeneral", "Yes"} << ""
            << "clerk Added Group: Cashiers: new group, PlaceOrder Yes, General Yes";
        QTest::newRow("a group within his rights deleted") << "clerk=Deletegrp" << "delete" << "Auditors" << "" << none << ""
                                                           << "clerk Deleted Group: Auditors: group deleted, General Yes";
        // The window asks no delete right; the server does, and its refusal is shown.
        QTest::newRow("a group within his rights deleted without the right to delete")
            << "clerk" << "delete" << "Auditors" << "" << none << "Group not deleted"
            << "You do not hold the right Deletegrp.";
        // Printgrp is not among the managing rights that the group must keep (Admin, Insertuser,
        // Insertgrp, Updategrp, General), so an administrator may take it away.
        QTest::newRow("another right of the administrators")
            << "admin" << "edit" << "Administrators" << "" << QStringList{"cboPrintgrp", "No"} << ""
            << "admin Updated Group: Administrators: Printgrp Yes->No";
    }
    void nobodyTakesOverTheGroups()
    {
        QFETCH(QString, editor);
        QFETCH(QString, action);
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QStringList, set);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QVERIFY(addGroup(*env, QStringLiteral("Supervisors"), {QStringLiteral("General"), QStringLiteral("Deletegrp")}));
        const QStringList clerk{"General", "PlaceOrder", "Insertuser", "Insertgrp", "Updategrp"};
        QVERIFY(addGroup(*env, QStringLiteral("Tellers"), clerk));
        // The signed-in user stays admin; only his row in users names another group, which leaves
        // Administrators empty for the deletion.
        if (action == QLatin1String("delete") && group == QLatin1String("Administrators"))
            QVERIFY(env->exec(QStringLiteral("UPDATE users SET GroupName = 'Clerks' WHERE UserName = 'admin'")));
        if (editor.startsWith(QLatin1String("clerk"))) {
            // "clerk=Deletegrp" gives the list Deletegrp from the part after '='. Plain "clerk"
            // and "clerk+Deletegrp" have no '=' and give an empty list, so Tellers keeps its five
            // rights on the server.
            const QStringList given = editor.section(u'=', 1).split(u'=', Qt::SkipEmptyParts);
            QVERIFY(addGroup(*env, QStringLiteral("Tellers"), clerk + given));
            User u;
            u.name = QStringLiteral("clerk");
            u.password = QStringLiteral("Pass#1234");
            u.group = QStringLiteral("Tellers");
            QVERIFY(addUser(*env, u));
            TestEnv::signIn(u.name);
            // For "clerk+Deletegrp" the part before '=' is the whole text and the piece after '+'
            // is Deletegrp: the program's flags then hold one right more than the group on the
            // server. For "clerk=Deletegrp" nothing follows a '+', and both sides hold the same
            // six.
            holdRights(clerk + given + editor.section(u'=', 0, 0).section(u'+', 1).split(u'+', Qt::SkipEmptyParts));
        } else {
            // The flags are not set again for admin, as init() has turned them all on.
            TestEnv::signIn(editor);
        }
        auto *w = new frmGroups;
        if (action == QLatin1String("add")) {
            w->tblUserGroup_ButtonClick(QStringLiteral("Add"));
        } else {
            showGroup(w, group);
            if (action == QLatin1String("edit"))
                w->tblUserGroup_ButtonClick(QStringLiteral("Edit"));
        }
        if (!name.isEmpty())
            child<QLineEdit>(w, "txtGroupName")->setText(name);
        for (int i = 0; i + 1 < set.size(); i += 2)
            w->findChild<QComboBox *>(set[i])->setCurrentText(set[i + 1]);
        // Groups and users are compared as one text, so a refused change may not touch either
        // table, and a stored one must alter at least one of them.
        const QString before = dump(QStringLiteral("groups")) + dump(QStringLiteral("users"));
        // Only a deletion that gets as far as its question uses this answer. In the refused rows
        // that end with one box, the refusal comes instead of the question.
        boxes->answers = {Platform::vbYes};
        w->tblUserGroup_ButtonClick(action == QLatin1String("delete") ? QStringLiteral("DeleteGroup")
                                                                     : QStringLiteral("Updategroups"));
        const QString after = dump(QStringLiteral("groups")) + dump(QStringLiteral("users"));
        if (!title.isEmpty()) {
            // The server refuses a deletion only once it was confirmed.
            QCOMPARE(boxes->boxes.size(), title == QLatin1String("Group not deleted") ? 2 : 1);
            QCOMPARE(boxes->lastTitle(), title);
            QCOMPARE(boxes->lastStyle(), 64);
            QCOMPARE(boxes->lastText(), text);
            QCOMPARE(after, before);
            QCOMPARE(audits(), QStringList());
            QCOMPARE(serverAudits(), QStringList());
            return;
        }
        // A deletion that works shows no box after its question, so the question is still the last
        // text; a save ends with its own notice.
        QCOMPARE(boxes->lastText(), action == QLatin1String("delete") ? QStringLiteral("Are you sure You want to Delete this Group")
                                                                      : QStringLiteral("Changes successfully made"));
        QVERIFY(after != before);
        QCOMPARE(audits(), QStringList{text});
        const QStringList server = serverAudits();
        QCOMPARE(server.size(), 1);
        // The user's name is the first word of the expected audit line, "clerk" for instance, so
        // the server must have recorded the signed-in user and not the account behind the
        // connection.
        QVERIFY2(server[0].startsWith(text.section(u' ', 0, 0) + QStringLiteral(" Rights Changed: group ")),
                 qPrintable(server[0]));
    }

    // Enter saves what is being edited, and does nothing otherwise: no box saying
    // a change was made when none was.
    void enterSavesOnlyAnEdit_data()
    {
        QTest::addColumn<QString>("edit"); // what is done before Enter
        QTest::addColumn<QString>("box");  // the box Enter brings; empty for none
        QTest::addColumn<QString>("printgrp"); // Clerks' Printgrp afterwards
        QTest::newRow("nothing") << "" << "" << "No";
        QTest::newRow("another group chosen") << "choose" << "" << "No";
        // Changing a flag counts as editing even without pressing Edit. Pressing Edit counts as
        // well with nothing changed: Enter then saves and says so, and Printgrp stays at No.
        QTest::newRow("a flag changed") << "flag" << "Changes successfully made" << "Yes";
        QTest::newRow("edit pressed") << "Edit" << "Changes successfully made" << "No";
        QTest::newRow("a group added") << "Add" << "Changes successfully made" << "No";
    }
    void enterSavesOnlyAnEdit()
    {
        QFETCH(QString, edit);
        QFETCH(QString, box);
        QFETCH(QString, printgrp);
        auto *w = new frmGroups;
        w->show();
        // Clerks is put on show in every row first, so that choosing Auditors afterwards is a real
        // move from one group to another, which must not count as an edit.
        showGroup(w, QStringLiteral("Clerks"));
        if (edit == QLatin1String("choose"))
            showGroup(w, QStringLiteral("Auditors"));
        else if (edit == QLatin1String("flag"))
            child<QComboBox>(w, "cboPrintgrp")->setCurrentText(QStringLiteral("Yes"));
        else if (edit == QLatin1String("Edit"))
            w->tblUserGroup_ButtonClick(edit);
        else if (edit == QLatin1String("Add")) {
            w->tblUserGroup_ButtonClick(edit);
            QTest::keyClicks(child<QLineEdit>(w, "txtGroupName"), QStringLiteral("Tellers"));
        }
        const QString before = dump(QStringLiteral("groups"));
        // Sent to the name box, as if Enter were pressed while typing there. With no edit under
        // way the recorder has no box and lastText() is empty, the value the first two rows
        // expect.
        QTest::keyClick(child<QLineEdit>(w, "txtGroupName"), Qt::Key_Return);
        QCOMPARE(boxes->lastText(), box);
        QCOMPARE(boxes->boxes.size(), box.isEmpty() ? 0 : 1);
        QCOMPARE(flag(QStringLiteral("Clerks"), QStringLiteral("Printgrp")), printgrp);
        if (edit == QLatin1String("Add"))
            QCOMPARE(env->count(QStringLiteral("groups"), QStringLiteral("GroupName = 'Tellers'")), 1);
        else if (box.isEmpty())
            QCOMPARE(dump(QStringLiteral("groups")), before);
        // Keypad Enter likewise, and nothing more once the edit is stored.
        boxes->clear();
        // Return and keypad Enter are different key codes in Qt, so both are tried. This second
        // press comes after any edit was stored and must bring no box, in each row.
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(boxes->boxes.size(), 0);
    }

    // Both rows include General; what decides is Insertuser against Insertgrp. The right to add
    // groups does not open the users window.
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
        // The key named Refresh belongs to the button captioned Create User, as
        // staticCaptions_data() lists it.
        w->tblUserGroup_ButtonClick(QStringLiteral("Refresh"));
        // Either the users window is there or the refusal is, and not both or neither: the two
        // comparisons take opposite values of opens.
        QCOMPARE(ChildWindows::find(QStringLiteral("frmUsers")) != nullptr, opens);
        QCOMPARE(boxes->titles().contains(QStringLiteral("Access denied on User Control")), !opens);
    }
};

// Gives the file a main() of its own, so these tests run as a separate program. The moc file
// follows because tst_groups, with its Q_OBJECT, is defined here and not in a header.
QTEST_MAIN(tst_groups)
#include "tst_groups.moc"
