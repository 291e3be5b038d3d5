/*
 * Prepares groups and users in the test database and drives the login window as a user would. A
 * test normally stores the group and the user first and then logs in, either in a new window or in
 * one it already holds. Windows may delete themselves through deferred deletion, so the code
 * delivers those events itself and keeps guarded pointers. The rest edits configs.ini in the
 * working directory and clears away windows left open.
 */
#include "LoginFixture.h"
#include "TestEnv.h"
#include "frame/frmLogin.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>

namespace LoginFixture {

// Each flag is stored as Yes if yesFlags names it and as No otherwise. Names must match exactly,
// and one that is not in the list here is ignored without notice.
bool addGroup(const TestEnv &env, const QString &name, const QStringList &yesFlags)
{
    static const QStringList flags = {
        QStringLiteral("Insertgrp"),    QStringLiteral("Updategrp"),      QStringLiteral("Deletegrp"),
        QStringLiteral("Printgrp"),     QStringLiteral("Admin"),          QStringLiteral("PlaceOrder"),
        QStringLiteral("CreateReport"), QStringLiteral("CaptureData"),    QStringLiteral("ShutDown"),
        QStringLiteral("Backup"),       QStringLiteral("General"),        QStringLiteral("SystemAudit"),
        QStringLiteral("Insertuser"),   QStringLiteral("ClientRegister"), QStringLiteral("ConfigWindow"),
        QStringLiteral("BranchRegister")};
    QStringList marks;
    QVariantList values{name};
    for (const QString &f : flags) {
        marks << QStringLiteral("?");
        values << (yesFlags.contains(f) ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    // REPLACE drops a group already stored under the same key, so a test can redefine one. The
    // name and the 16 flags are bound as 17 values in column order.
    return env.exec(QStringLiteral("REPLACE INTO groups (GroupName, %1) VALUES (?, %2)")
                        .arg(flags.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    values);
}

bool addUser(const TestEnv &env, const User &u)
{
    QVariantList values{u.name, u.group, u.status, int(u.canAuthorize), int(u.canReview), int(u.canSend),
                        int(u.canModify), u.passwordDays};
    // lastChangeSql is pasted into the statement as SQL, so it can be an expression such as NOW(),
    // and a literal date must bring its own quotes.
    if (!env.exec(QStringLiteral("REPLACE INTO users (UserName, GroupName, PassWord, Status, CanAuthorize, "
                                 "CanReviewOrders, CanSendOrders, CanModifySeries, PasswordDays, "
                                 "LastPasswordChangeDate) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, %1)")
                      .arg(u.lastChangeSql),
                  values))
        return false;
    // His own server account, as the upgrade of an older database makes it: expired
    // while the user has never changed his password.
    if (!u.password.isValid())
        return env.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(env.dbName() + QLatin1Char('/') + u.name));
    env.rememberPassword(u.name, u.password.toString());
    return env.exec(QStringLiteral("CALL pq_move_user_over(?, ?)"), {u.name, u.password});
}

void pressOk(frmLogin *window, const QString &user, const QString &password, const QString &group)
{
    window->findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(user);
    window->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
    window->findChild<QComboBox *>(QStringLiteral("cboGroup"))->setEditText(group);
    window->cmdOkey_Click();
}

frmLogin *login(const QString &user, const QString &password, const QString &group)
{
    // The pointer turns null if the window is destroyed. The line after pressOk delivers pending
    // deferred deletions, so a caller gets null for a window that has gone and the open window
    // otherwise.
    QPointer<frmLogin> w = new frmLogin;
    pressOk(w, user, password, group);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w;
}

// Removes the lines starting with the key and an equals sign, in either case: MainLeft drops
// "mainleft=300" but keeps "MainLeft2=5". Returns true even if no line matched, and false if the
// file cannot be read or written.
bool removeSetting(const QString &key)
{
    QFile f(QStringLiteral("configs.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArrayList kept;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!QString::fromLatin1(line).startsWith(key + QLatin1Char('='), Qt::CaseInsensitive))
            kept << line;
    f.close();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(kept.join('\n')) >= 0;
}

void disposeWindows()
{
    // The windows are listed before any is deleted, because deleting changes the set being walked.
    // Those with a parent are left to it. If one deletion takes another window along, its pointer
    // is null and the delete does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace LoginFixture
