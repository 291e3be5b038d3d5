/*
 * Builds the widgets of the administration windows, and reads accounts and groups from the
 * database to decide whether a change may go on. The readers and the refusal checks send their
 * statements through exec, which throws instead of returning null, so their callers must be ready
 * for VbError. readAccount fetches the account's row, then the flags of its group through
 * groupFlags and readGroup, then its branches. accountRefusal and groupDeletionRefusal return an
 * empty Refusal when they have no objection. With lock set, they must run in the same transaction
 * as the write that follows, or the locks end before it.
 */
#include "admin/AdminCommon.h"
#include "core/FirstAdministrator.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

namespace Admin {

QToolBar *makeKeyedToolbar(QWidget *parent, const QString &objectName, const QVector<KeyedButton> &buttons,
                           const std::function<void(const QString &key)> &clicked)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(objectName);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const KeyedButton &b : buttons) {
        QAction *a = bar->addAction(b.caption);
        a->setObjectName(b.key);
        a->setToolTip(b.tip);
        const QString key = b.key;
        // The bar is the context object, so the connections end with it. clicked and key are
        // captured by value because the lambda outlives both the loop and the caller's argument.
        QObject::connect(a, &QAction::triggered, bar, [clicked, key] { clicked(key); });
    }
    return bar;
}

void setButtonsEnabled(QToolBar *bar, const QVector<bool> &on)
{
    const QList<QAction *> actions = bar->actions();
    // Goes by position, so the flags must follow the order in which the buttons were added; flags
    // beyond the last button are ignored.
    for (int i = 0; i < actions.size() && i < on.size(); ++i)
        actions[i]->setEnabled(on[i]);
}

bool mayManageUsers()
{
    using namespace GenModule;
    // Both flags are needed; with either one missing the user is refused and the caller must stop.
    if (isYes(General) && isYes(Insertuser))
        return true;
    AccessDenied(QStringLiteral("User Control"));
    return false;
}

QString paragraphs(std::initializer_list<const char *> parts)
{
    QStringList out;
    for (const char *p : parts)
        out << QString::fromUtf8(p);
    return out.join(QLatin1Char('\r'));
}

QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Adding items to an empty box selects the first one, so the choice is cleared after addItems.
    c->setCurrentIndex(-1);
    return c;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const char *caption)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QLineEdit *makeBox(QWidget *parent, const char *name, bool secret)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (secret) {
        e->setEchoMode(QLineEdit::Password);
        // 42 is the character code of the star; without this the style's own masking character
        // would appear.
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    return e;
}

QPushButton *makeButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    // In a dialog a QPushButton is an auto-default button unless told otherwise, and Enter could
    // press it.
    b->setAutoDefault(false);
    return b;
}

RecordSetPtr exec(GenConnectionClass &c, const QString &sql, const QVariantList &values)
{
    RecordSetPtr rs = c.GetRecordSet(sql, values);
    if (rs)
        return rs;
    // Tested before the server's code is read, so that callers can tell a lost connection, by
    // kBroken, from a statement that failed.
    if (c.lastWasBroken())
        throw VbError(Transaction::kBroken, QString());
    throw VbError(c.lastNativeCode().toInt(), Transaction::failureText(c));
}

void Refusal::show() const
{
    // Does nothing unless refused(), so a caller can show a result without testing it first.
    if (refused())
        Platform::MsgBox(text, Platform::vbInformation, title);
}

namespace {

bool sameName(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

const QString kNothingChanged = QStringLiteral(" Nothing was changed.");

} // namespace

Refusal accountRefusal(GenConnectionClass &c, const AccountChange &change, bool lock)
{
    const QString name = change.userName.trimmed();
    const bool enabledAfter = !change.deleting && sameName(change.status, QStringLiteral("Enabled"));
    const QString admins = GenModule::firstAdministratorsGroup();
    // The account ends up as an enabled administrator, so neither rule below can be broken and no
    // row has to be read or locked.
    if (enabledAfter && sameName(change.group, admins))
        return {};

    // The server compares the names, as the login and the writes do.
    QString sql = QStringLiteral("SELECT UserName = ? AS IsTarget, Status = 'Enabled' AS IsEnabled, GroupName = ? "
                                 "AND Status = 'Enabled' AS IsAdmin FROM users WHERE UserName = ? OR GroupName = ?");
    if (lock)
        sql += QStringLiteral(" FOR UPDATE");
    // The values fill the placeholders in order: two for the computed columns, two for the WHERE.
    // The target is read even when it is outside the administrators' group, because the
    // own-account rule needs its status.
    RecordSetPtr rs = exec(c, sql, {name, admins, name, admins});
    bool targetEnabled = false, targetIsAdmin = false;
    int enabledAdmins = 0;
    for (; !rs->eof(); rs->moveNext()) {
        const bool admin = rs->field(QStringLiteral("IsAdmin")).toInt() != 0;
        enabledAdmins += admin ? 1 : 0;
        if (rs->field(QStringLiteral("IsTarget")).toInt() != 0) {
            targetEnabled = rs->field(QStringLiteral("IsEnabled")).toInt() != 0;
            targetIsAdmin = admin;
        }
    }

    // An account that is not enabled may keep its status when its password changes.
    if (sameName(name, GenModule::currentUser) && !enabledAfter && (change.deleting || targetEnabled)) {
        const QString what = change.deleting ? QStringLiteral("delete your own account")
                                             : QStringLiteral("set your own account to \"%1\"").arg(change.status.trimmed());
        // Both values go into one arg call, so a "%2" inside the user name is not taken for a
        // placeholder.
        return {QStringLiteral("Own account"),
                QStringLiteral("You are logged in as %1 and cannot %2: you could not log in again.").arg(name, what)
                    + kNothingChanged + QStringLiteral(" Another administrator can do it.")};
    }
    // enabledAdmins includes the target itself. With two enabled administrators, deleting the
    // first counts 2 and passes; deleting the other then counts 1 and is refused. A target that is
    // not an enabled administrator cannot lower the number.
    if (!targetIsAdmin || enabledAdmins > 1)
        return {};
    QString what;
    if (change.deleting)
        what = QStringLiteral("deleted");
    else if (!enabledAfter)
        what = QStringLiteral("set to \"%1\"").arg(change.status.trimmed());
    else
        what = QStringLiteral("moved to the group \"%1\"").arg(change.group.trimmed());
    return {QStringLiteral("Last administrator"),
            QStringLiteral("%1 is the last enabled member of the %2 group and cannot be %3: nobody could manage users "
                           "and groups any more.")
                    .arg(name, admins, what)
                + kNothingChanged + QStringLiteral(" Enable or add another administrator first.")};
}

UserRights::Rights loginRights()
{
    using namespace GenModule;
    UserRights::Rights r;
    for (const auto &f : privilegeFlags())
        if (isYes(*f.flag))
            r.flags << QLatin1String(f.column);
    // The positions must match UserRights::kOrderRights, since readAccount fills order by that
    // index and notHeld compares by it.
    r.order = {CanAuthorize, CanReviewOrders, CanSendOrders, CanModifySeries};
    r.branches = allowedBranches.split(QLatin1Char(','), Qt::SkipEmptyParts);
    r.everyBranch = isYes(GenModule::Admin);
    return r;
}

QStringList groupFlags(GenConnectionClass &c, const QString &group, bool lock)
{
    UserRights::Group g;
    return readGroup(c, group, lock, &g) ? g.flags() : QStringList();
}

bool readGroup(GenConnectionClass &c, const QString &group, bool lock, UserRights::Group *out)
{
    QStringList columns;
    for (const auto &f : GenModule::privilegeFlags())
        columns << QLatin1String(f.column);
    // Column names cannot be bound as values, so they are put into the text from privilegeFlags;
    // the group name is bound.
    QString sql = QStringLiteral("SELECT GroupName, %1 FROM groups WHERE GroupName = ?").arg(columns.join(u','));
    // A shared lock lets others read the group but holds back changes to its flags until the
    // transaction ends.
    if (lock)
        sql += QStringLiteral(" LOCK IN SHARE MODE");
    RecordSetPtr rs = exec(c, sql, {group.trimmed()});
    if (rs->eof())
        return false;
    out->name = rs->textOrEmpty(QStringLiteral("GroupName"));
    out->values.clear();
    // The values stay in privilegeFlags order, one for each column; Group::flags pairs them with
    // the names by index.
    for (const QString &column : columns)
        out->values << rs->textOrEmpty(column);
    return true;
}

bool readAccount(GenConnectionClass &c, const QString &userName, bool lock, UserRights::Account *account)
{
    QString sql = QStringLiteral("SELECT UserName, GroupName, Status, CanAuthorize, CanReviewOrders, CanSendOrders, "
                                 "CanModifySeries, PasswordDays FROM users WHERE UserName = ?");
    if (lock)
        sql += QStringLiteral(" FOR UPDATE");
    RecordSetPtr rs = exec(c, sql, {userName.trimmed()});
    if (rs->eof())
        return false;
    account->name = rs->textOrEmpty(QStringLiteral("UserName"));
    account->group = rs->textOrEmpty(QStringLiteral("GroupName"));
    account->status = rs->textOrEmpty(QStringLiteral("Status"));
    account->passwordDays = rs->field(QStringLiteral("PasswordDays")).toInt();
    account->rights = {};
    for (size_t i = 0; i < UserRights::kOrderRights.size(); ++i)
        account->rights.order[i] = rs->field(QLatin1String(UserRights::kOrderRights[i])).toInt() != 0;
    // A group that does not exist gives no flags, which leaves such an account with its order
    // rights and branches only.
    account->rights.flags = groupFlags(c, account->group, lock);
    QString branches = QStringLiteral("SELECT SortCode FROM users_allowed_branches WHERE UserName = ?");
    if (lock)
        branches += QStringLiteral(" FOR UPDATE");
    // Looks the branches up by the name as stored, not as it was passed in.
    for (RecordSetPtr b = exec(c, branches, {account->name}); !b->eof(); b->moveNext())
        account->rights.branches << b->textOrEmpty(QStringLiteral("SortCode"));
    return true;
}

Refusal groupDeletionRefusal(GenConnectionClass &c, const QString &group, bool lock)
{
    QString sql = QStringLiteral("SELECT UserName FROM users WHERE GroupName = ? ORDER BY UserName");
    if (lock)
        sql += QStringLiteral(" FOR UPDATE");
    // Disabled members count too, as the query does not look at Status.
    RecordSetPtr rs = exec(c, sql, {group.trimmed()});
    QStringList members;
    for (; !rs->eof(); rs->moveNext())
        members << rs->textOrEmpty(QStringLiteral("UserName"));
    if (members.isEmpty())
        return {};
    constexpr int kNamed = 5;
    // Seven members read as the first five names "and 2 more"; with five or fewer, every name is
    // shown.
    QString who = members.mid(0, kNamed).join(QStringLiteral(", "));
    if (members.size() > kNamed)
        who += QStringLiteral(" and %1 more").arg(members.size() - kNamed);
    return {QStringLiteral("Group in use"),
            QStringLiteral("The group %1 still has %2 (%3) and cannot be deleted: %4 could not log in any more.")
                    .arg(group.trimmed(),
                         members.size() == 1 ? QStringLiteral("a member") : QStringLiteral("%1 members").arg(members.size()),
                         who, members.size() == 1 ? QStringLiteral("that user") : QStringLiteral("they"))
                + kNothingChanged + QStringLiteral(" Move the members to another group first.")};
}

} // namespace Admin
