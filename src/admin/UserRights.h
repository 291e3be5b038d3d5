#pragma once
// Who may give which rights to whom. The rules of the user and group windows,
// kept apart from the windows and from the database, so that they can be read
// beside the server's own checks of the same changes.
#include <QString>
#include <QStringList>
#include <array>

namespace Admin {

// Why a change is refused, told in one information box; empty when it is not.
struct Refusal {
    QString title;
    QString text;
    bool refused() const { return !text.isEmpty(); }
    void show() const;
};

namespace UserRights {

// The users columns of the four order rights, in this order.
inline constexpr std::array<const char *, 4> kOrderRights = {"CanAuthorize", "CanReviewOrders", "CanSendOrders",
                                                             "CanModifySeries"};
// What the Administrators group never loses: without them nobody can open
// the Users and Groups windows again.
inline constexpr std::array<const char *, 5> kAdministratorsKeep = {"Admin", "Insertuser", "Insertgrp", "Updategrp",
                                                                    "General"};

// What an account can do: the flags of its group that are Yes (as the groups
// columns are named), its order rights and its allowed branches.
struct Rights {
    QStringList flags;
    std::array<bool, 4> order{};
    QStringList branches;
    // Only the editor's own rights set this: a holder of Admin holds every
    // branch, or a new branch could never be given to anybody.
    bool everyBranch = false;
};

// The rights of wanted that holder lacks, named as a refusal names them:
// flag columns, order rights, "branch 10002".
QStringList notHeld(const Rights &holder, const Rights &wanted);

// An account as stored, or as a change would leave it.
struct Account {
    QString name;
    QString group;
    QString status;
    int passwordDays = 0;
    Rights rights; // flags: those of its group
};

enum class AccountChange { Add, Edit, ResetPassword, Delete, AddBranch, RemoveBranch };

// A change of an account, before and after (nullptr where there is none: no
// before for Add, no after for Delete). Nobody raises his own rights. Another
// account can be touched only by a user who holds every right it has and
// every right it will have: its group's flags, its order rights, its branches.
Refusal accountRightsRefusal(const QString &editor, const Rights &held, AccountChange change, const Account *before,
                             const Account *after);

// The audit details of a change: the name, then each field that changed as
// "field old->new" ("officer: CanAuthorize 0->1, GroupName Clerks->Officers,
// password reset"); every value for an account added or deleted. Never a password.
QString accountDetails(const Account *before, const Account *after, bool passwordReset);
// Its audit action: Reset Password when nothing but the password changed,
// Updated User for any other save (an added account too), Deleted User.
QString accountAction(const Account *before, const Account *after, bool passwordReset);

// A group's flag column value as stored means Yes ("Yes" in any case, blanks around).
bool flagSet(const QString &value);

// A group as stored, or as a change would leave it: the sixteen flag columns'
// values in the groups table's column order (GenModule::privilegeFlags()).
struct Group {
    QString name;
    QStringList values;
    QStringList flags() const; // the columns whose value is Yes
};

// A change of a group (before nullptr: added; after nullptr: deleted).
// members: the accounts of the group as stored; editorsGroup: the group the
// editor's account is in as stored. The Administrators group (administrators:
// its name) keeps its name, its existence and the rights of
// kAdministratorsKeep; a group with members keeps its name; nobody gives his
// own group a right; only a user who holds every right of a group, before and
// after, changes or deletes it.
Refusal groupRightsRefusal(const Rights &held, const Group *before, const Group *after, const QString &administrators,
                           int members, const QString &editorsGroup);

// The audit details of a group's change, like accountDetails.
QString groupDetails(const Group *before, const Group *after);

} // namespace UserRights
} // namespace Admin
