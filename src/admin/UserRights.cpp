/*
 * Decides whether a user may change an account or a group, and words the audit entries for such
 * changes. No query runs here: callers pass the state before and after, where a null before means
 * creation and a null after deletion. notHeld and flagsNotHeld work out which rights are missing;
 * accountRightsRefusal and groupRightsRefusal turn the first objection they meet into a Refusal,
 * and an empty one means that no rule here objects. accountDetails, accountAction and groupDetails
 * describe the same pair of states for the audit.
 */
#include "admin/UserRights.h"
#include "core/AuditActions.h"
#include "core/LoginState.h"

#include <algorithm>

namespace Admin::UserRights {

namespace {

bool sameName(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

const QString kNothingChanged = QStringLiteral(" Nothing was changed.");

// "the right X" or "the rights X, Y".
QString rights(const QStringList &names)
{
    return (names.size() == 1 ? QStringLiteral("the right ") : QStringLiteral("the rights "))
           + names.join(QStringLiteral(", "));
}
QString itOrThem(const QStringList &names) { return names.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"); }

QStringList flagsNotHeld(const Rights &holder, const QStringList &flags)
{
    QStringList out;
    for (const QString &f : flags)
        if (!holder.flags.contains(f, Qt::CaseInsensitive))
            out << f;
    return out;
}

QStringList uniqueBranches(const QStringList &branches)
{
    // Blank entries drop out and the first of equal ones stays: "01", " 01 " and "" become just
    // "01".
    QStringList out;
    for (const QString &b : branches)
        if (!b.trimmed().isEmpty() && !out.contains(b.trimmed()))
            out << b.trimmed();
    return out;
}

// The order rights and branches of an account, without its group's flags.
Rights ownRights(const Rights &r)
{
    // The group's flags are judged apart, with a message that names the group, so they are cleared
    // here to keep them out of the account's own list.
    Rights out = r;
    out.flags.clear();
    return out;
}

QString shown(const QString &value) { return value.trimmed().isEmpty() ? QStringLiteral("(blank)") : value.trimmed(); }

// An account's fields in the order its audit details name them.
QVector<QPair<QString, QString>> fields(const Account &a)
{
    // changes() pairs two of these lists by index, so every account must give the same fields in
    // the same order, whatever their values.
    QVector<QPair<QString, QString>> out;
    for (size_t i = 0; i < kOrderRights.size(); ++i)
        out.append({QLatin1String(kOrderRights[i]), a.rights.order[i] ? QStringLiteral("1") : QStringLiteral("0")});
    out.append({QStringLiteral("GroupName"), shown(a.group)});
    out.append({QStringLiteral("Status"), shown(a.status)});
    out.append({QStringLiteral("PasswordDays"), QString::number(a.passwordDays)});
    return out;
}

QString branchList(const QStringList &branches)
{
    const QStringList b = uniqueBranches(branches);
    return b.isEmpty() ? QStringLiteral("none") : b.join(QLatin1Char(' '));
}

QStringList columns()
{
    // The names come in privilegeFlags order, the order in which Admin::readGroup stores a group's
    // values.
    QStringList out;
    for (const auto &f : GenModule::privilegeFlags())
        out << QLatin1String(f.column);
    return out;
}

} // namespace

// An empty list means that holder has everything in wanted. The entries double as message text: a
// holder of branch 01 only, measured against 01 and 02, yields "branch 02".
QStringList notHeld(const Rights &holder, const Rights &wanted)
{
    QStringList out = flagsNotHeld(holder, wanted.flags);
    for (size_t i = 0; i < kOrderRights.size(); ++i)
        if (wanted.order[i] && !holder.order[i])
            out << QLatin1String(kOrderRights[i]);
    if (!holder.everyBranch) {
        const QStringList held = uniqueBranches(holder.branches);
        for (const QString &b : uniqueBranches(wanted.branches))
            if (!held.contains(b))
                out << QStringLiteral("branch ") + b;
    }
    return out;
}

// The order of the tests decides which message appears. One's own account is settled first and
// ends there; then come the flags of the groups, then the order rights and branches the account
// has, and last those it would get. change only words one message and has no part in the decision.
Refusal accountRightsRefusal(const QString &editor, const Rights &held, AccountChange change, const Account *before,
                             const Account *after)
{
    const Account *account = before ? before : after;
    if (!account)
        return {};
    const QString name = account->name.trimmed();

    if (sameName(name, editor)) {
        // What one holds now is the limit of one's own account, whoever else could give more.
        const QStringList raised = before && after ? notHeld(before->rights, after->rights) : QStringList();
        // Deleting one's own account leaves raised empty and passes here; Admin::accountRefusal is
        // the check that refuses it.
        if (raised.isEmpty())
            return {};
        return {QStringLiteral("Own rights"),
                QStringLiteral("You cannot give yourself %1: nobody may raise their own rights.").arg(rights(raised))
                    + kNothingChanged
                    + QStringLiteral(" A user who holds %1 can give %1 to you.").arg(itOrThem(raised))};
    }

    // after goes first, so a move between two groups beyond the editor's rights names the new
    // group. before is tested too, or an editor could pull an account out of a group that gives
    // more than they hold.
    for (const Account *a : {after, before}) {
        if (!a)
            continue;
        const QStringList missing = flagsNotHeld(held, a->rights.flags);
        if (!missing.isEmpty())
            return {QStringLiteral("Rights not held"),
                    QStringLiteral("The group %1 gives %2, which you do not hold yourself, so you cannot add, change "
                                   "or delete its accounts or move an account into it.")
                            .arg(a->group.trimmed(), rights(missing))
                        + kNothingChanged};
    }
    // Taking rights away is limited as well: without this test an editor could strip or delete an
    // account that holds more than they do.
    if (before) {
        const QStringList missing = notHeld(held, ownRights(before->rights));
        if (!missing.isEmpty()) {
            QString what;
            switch (change) {
            case AccountChange::ResetPassword:
                what = QStringLiteral("reset its password");
                break;
            case AccountChange::Delete:
                what = QStringLiteral("delete the account");
                break;
            case AccountChange::AddBranch:
            case AccountChange::RemoveBranch:
                what = QStringLiteral("change its allowed branches");
                break;
            default:
                what = QStringLiteral("change the account");
            }
            return {QStringLiteral("Rights not held"),
                    QStringLiteral("%1 holds %2, which you do not hold yourself, so you cannot %3.")
                            .arg(name, rights(missing), what)
                        + kNothingChanged};
        }
    }
    if (after) {
        // What the account already had has passed the test above, so whatever is missing here
        // would be newly given.
        const QStringList missing = notHeld(held, ownRights(after->rights));
        if (!missing.isEmpty())
            return {QStringLiteral("Rights not held"),
                    QStringLiteral("You cannot give %1 %2: you do not hold %3 yourself.")
                            .arg(name, rights(missing), itOrThem(missing))
                        + kNothingChanged};
    }
    return {};
}

namespace {

// What a save changes in an account that stays, field by field.
QStringList changes(const Account &before, const Account &after)
{
    QStringList parts;
    const auto was = fields(before), now = fields(after);
    for (int i = 0; i < was.size(); ++i)
        if (was[i].second != now[i].second)
            parts << QStringLiteral("%1 %2->%3").arg(was[i].first, was[i].second, now[i].second);
    // A branch can be listed twice; a second row of it is a change as well.
    auto rows = [](const QStringList &branches, const QString &b) {
        // Counts rows instead of testing presence: going from one row of "01" to two compares 2
        // with 1 and gives "branch 01 added", once however many rows were added.
        return std::count_if(branches.begin(), branches.end(), [&b](const QString &x) { return x.trimmed() == b; });
    };
    const QStringList all = uniqueBranches(before.rights.branches + after.rights.branches);
    for (const QString &b : all)
        if (rows(after.rights.branches, b) > rows(before.rights.branches, b))
            parts << QStringLiteral("branch %1 added").arg(b);
    for (const QString &b : all)
        if (rows(after.rights.branches, b) < rows(before.rights.branches, b))
            parts << QStringLiteral("branch %1 removed").arg(b);
    return parts;
}

} // namespace

// An edit reads like "u1: Status Enabled->Disabled, branch 02 added, password reset". A created or
// deleted account lists all its fields instead, and an edit without effect still says "no change",
// so the text is empty only when both accounts are null.
QString accountDetails(const Account *before, const Account *after, bool passwordReset)
{
    const Account *account = after ? after : before;
    if (!account)
        return {};
    QStringList parts;
    if (!before || !after) {
        parts << (before ? QStringLiteral("account deleted") : QStringLiteral("new account"));
        for (const auto &f : fields(*account))
            parts << f.first + QLatin1Char(' ') + f.second;
        if (before)
            parts << QStringLiteral("branches ") + branchList(before->rights.branches);
    } else {
        parts = changes(*before, *after);
        if (passwordReset)
            parts << QStringLiteral("password reset");
        if (parts.isEmpty())
            parts << QStringLiteral("no change");
    }
    return account->name.trimmed() + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString accountAction(const Account *before, const Account *after, bool passwordReset)
{
    if (!after)
        return QString::fromUtf8(AuditAction::DeletedUser);
    // Only a reset that changes nothing else counts as ResetPassword; together with another
    // change, or for a new account, the action is UpdatedUser.
    if (before && passwordReset && changes(*before, *after).isEmpty())
        return QString::fromUtf8(AuditAction::ResetPassword);
    return QString::fromUtf8(AuditAction::UpdatedUser);
}

bool flagSet(const QString &value) { return value.trimmed().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0; }

QStringList Group::flags() const
{
    const QStringList names = columns();
    QStringList out;
    // values may be shorter than the columns: a missing value counts as not set, like anything
    // other than Yes.
    for (int i = 0; i < names.size() && i < values.size(); ++i)
        if (flagSet(values[i]))
            out << names[i];
    return out;
}

// A deletion is settled first and returns. For a save, the administrators' group comes first, then
// renaming, then the editor's own group, and at the end the flags the editor must hold. members
// matters only for renaming; a deletion with members is refused by Admin::groupDeletionRefusal.
Refusal groupRightsRefusal(const Rights &held, const Group *before, const Group *after, const QString &administrators,
                           int members, const QString &editorsGroup)
{
    // Goes by the stored name, so giving the group a new name in the same save does not lift its
    // protection.
    const bool administratorsGroup = before && sameName(before->name, administrators);
    if (!after) {
        if (!before)
            return {};
        if (administratorsGroup)
            return {QStringLiteral("Administrators group"),
                    QStringLiteral("The group %1 is the administrators' group and cannot be deleted: nobody could "
                                   "manage users and groups any more.")
                            .arg(before->name.trimmed())
                        + kNothingChanged};
        const QStringList missing = flagsNotHeld(held, before->flags());
        if (!missing.isEmpty())
            return {QStringLiteral("Rights not held"),
                    QStringLiteral("You cannot delete the group %1: it gives %2, which you do not hold yourself.")
                            .arg(before->name.trimmed(), rights(missing))
                        + kNothingChanged};
        return {};
    }

    if (administratorsGroup) {
        const QStringList kept = after->flags();
        QStringList lost;
        for (const char *f : kAdministratorsKeep)
            if (!kept.contains(QLatin1String(f)))
                lost << QLatin1String(f);
        if (!lost.isEmpty())
            return {QStringLiteral("Administrators group"),
                    QStringLiteral("The group %1 cannot lose %2: without %3 no administrator could open the Users and "
                                   "Groups windows any more.")
                            .arg(before->name.trimmed(), rights(lost), itOrThem(lost))
                        + kNothingChanged};
    }
    // Case matters here although sameName ignores it: "Clerks" to "clerks" counts as renaming and
    // is refused while the group has members.
    if (before && before->name.trimmed() != after->name.trimmed()) {
        if (administratorsGroup)
            return {QStringLiteral("Administrators group"),
                    QStringLiteral("The group %1 cannot be renamed: the administrators log in with that name.")
                            .arg(before->name.trimmed())
                        + kNothingChanged};
        if (members > 0)
            return {QStringLiteral("Group in use"),
                    QStringLiteral("The group %1 still has %2 and cannot be renamed: %3 could not log in any more.")
                            .arg(before->name.trimmed(),
                                 members == 1 ? QStringLiteral("a member") : QStringLiteral("%1 members").arg(members),
                                 members == 1 ? QStringLiteral("that user") : QStringLiteral("they"))
                        + kNothingChanged + QStringLiteral(" Move the members to another group first.")};
    }
    if (before && !editorsGroup.trimmed().isEmpty() && sameName(before->name, editorsGroup)) {
        // What the group gives now is the limit, whatever the login said.
        Rights now;
        // held may still contain a flag that was taken from the group since; measured against the
        // stored group, giving it back to one's own group is refused.
        now.flags = before->flags();
        const QStringList raised = flagsNotHeld(now, after->flags());
        if (!raised.isEmpty())
            return {QStringLiteral("Own rights"),
                    QStringLiteral("You cannot give your own group %1 %2: nobody may raise their own rights.")
                            .arg(before->name.trimmed(), rights(raised))
                        + kNothingChanged};
    }
    if (before) {
        // This also stops an editor from taking away a flag they lack: the whole group is out of
        // reach, not only that flag.
        const QStringList missing = flagsNotHeld(held, before->flags());
        if (!missing.isEmpty())
            return {QStringLiteral("Rights not held"),
                    QStringLiteral("You cannot change the group %1: it gives %2, which you do not hold yourself.")
                            .arg(before->name.trimmed(), rights(missing))
                        + kNothingChanged};
    }
    // For an existing group, what is missing here is new to it; for a new group, every flag it
    // starts with is tested.
    const QStringList missing = flagsNotHeld(held, after->flags());
    if (!missing.isEmpty())
        return {QStringLiteral("Rights not held"),
                QStringLiteral("You cannot give the group %1 %2: you do not hold %3 yourself, and only a holder of a "
                               "right can give it.")
                        .arg(after->name.trimmed(), rights(missing), itOrThem(missing))
                    + kNothingChanged};
    return {};
}

QString groupDetails(const Group *before, const Group *after)
{
    const QStringList names = columns();
    if (!before || !after) {
        const Group *g = before ? before : after;
        if (!g)
            return {};
        QStringList parts{before ? QStringLiteral("group deleted") : QStringLiteral("new group")};
        for (const QString &f : g->flags())
            parts << f + QStringLiteral(" Yes");
        return g->name.trimmed() + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    QStringList parts;
    if (before->name.trimmed() != after->name.trimmed())
        parts << QStringLiteral("GroupName %1->%2").arg(shown(before->name), shown(after->name));
    for (int i = 0; i < names.size(); ++i) {
        const QString was = before->values.value(i), now = after->values.value(i);
        // Compares meaning, not spelling: "yes" to "Yes" is no change. A stored blank is listed
        // all the same, for example as "(blank)->No", though both count as not set.
        if (flagSet(was) != flagSet(now) || was.trimmed().isEmpty())
            parts << QStringLiteral("%1 %2->%3").arg(names[i], shown(was), shown(now));
    }
    // An empty text tells the caller that nothing changed, where accountDetails would say "no
    // change".
    if (parts.isEmpty())
        return {};
    return after->name.trimmed() + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

} // namespace Admin::UserRights
