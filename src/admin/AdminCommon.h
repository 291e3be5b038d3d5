#pragma once
// What the administration windows share: toolbars whose buttons carry a caption
// other than their key, and the rights that let a user manage accounts.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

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

} // namespace Admin
