#pragma once
// What the administration windows share: toolbars whose buttons carry a caption
// other than their key, and the rights that let a user manage accounts.
#include "admin/UserRights.h"
#include "core/RecordSet.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

class GenConnectionClass;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolBar;
class QWidget;

namespace Admin {

struct KeyedButton {
    QString caption;
    QString key; // the action's objectName
    QString tip;
};

// A toolbar whose buttons are told apart by their keys; clicked(key) runs for each click.
QToolBar *makeKeyedToolbar(QWidget *parent, const QString &objectName, const QVector<KeyedButton> &buttons,
                           const std::function<void(const QString &key)> &clicked);
// Enables the toolbar's buttons in their order; missing flags leave a button as it is.
void setButtonsEnabled(QToolBar *bar, const QVector<bool> &on);

// The test of the main window's Users command; refuses with AccessDenied.
bool mayManageUsers();

// An editable list that offers items and starts with none chosen.
QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items);
QCheckBox *makeCheck(QWidget *parent, const char *name, const char *caption);
// A secret box shows stars for what is typed.
QLineEdit *makeBox(QWidget *parent, const char *name, bool secret = false);
// A button that Enter does not press by itself: the window's keys decide.
QPushButton *makeButton(QWidget *parent, const char *name, const char *caption);

// Paragraphs of a help text, joined as the help window expects them.
QString paragraphs(std::initializer_list<const char *> parts);

// A statement inside a transaction's work: its record set, or VbError with the
// server's words (kBroken and no text when the connection broke: its box was shown).
RecordSetPtr exec(GenConnectionClass &c, const QString &sql, const QVariantList &values = {});

// What a save or a deletion would do to an account.
struct AccountChange {
    QString userName;
    bool deleting = false;
    QString group;  // after a save
    QString status; // after a save
};

// The changes that would lock every user out: the logged-in user deleting or
// disabling their own account, and the last enabled member of the
// Administrators group deleted, disabled or moved out of it. With lock, the
// rows it reads stay locked to the end of the caller's transaction, so that
// two administrators at once cannot both pass.
Refusal accountRefusal(GenConnectionClass &c, const AccountChange &change, bool lock);
// What the logged-in user holds, as the login state says.
UserRights::Rights loginRights();
// The account as stored, with its group's flags and its allowed branches;
// false when there is none. With lock, its row stays locked and the rows of
// its group and branches shared to the end of the caller's transaction.
bool readAccount(GenConnectionClass &c, const QString &userName, bool lock, UserRights::Account *account);
// The flags that are Yes of a group as stored; none when there is no such group.
QStringList groupFlags(GenConnectionClass &c, const QString &group, bool lock);
// The sixteen flag values of a group as stored; false when there is no such group.
bool readGroup(GenConnectionClass &c, const QString &group, bool lock, UserRights::Group *out);

// A group that still has members cannot be deleted: they could not log in.
Refusal groupDeletionRefusal(GenConnectionClass &c, const QString &group, bool lock);

} // namespace Admin
