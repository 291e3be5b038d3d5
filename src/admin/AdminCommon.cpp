#include "admin/AdminCommon.h"
#include "core/GenModule.h"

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
        QObject::connect(a, &QAction::triggered, bar, [clicked, key] { clicked(key); });
    }
    return bar;
}

void setButtonsEnabled(QToolBar *bar, const QVector<bool> &on)
{
    const QList<QAction *> actions = bar->actions();
    for (int i = 0; i < actions.size() && i < on.size(); ++i)
        actions[i]->setEnabled(on[i]);
}

bool mayManageUsers()
{
    using namespace GenModule;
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
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    return e;
}

QPushButton *makeButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace Admin
