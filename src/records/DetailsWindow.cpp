/*
 * Builds a dialog from a data description (toolbar, optional frames, one widget per field) and
 * lets a derived class act on the toolbar keys. The constructor lays everything out through
 * build(), and the widgets are found again later by object name, so the names in the description
 * are the link between layout and derived code. A toolbar click passes through
 * toolbarButtonClick() to the derived onToolbarKey() under the toolbar's own error trap, while
 * load procedures go through trapped(). The mode word and the toolbar are separate state: after
 * setMode(), setToolbarState() must be called for the buttons to follow.
 */
#include "records/DetailsWindow.h"

#include "core/GenConnectionClass.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

DetailsWindow::DetailsWindow(DetailsDescription description, QWidget *parent) : QDialog(parent), description_(std::move(description))
{
    setObjectName(description_.objectName);
    setWindowTitle(description_.caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Closing deletes the window, so it must be created with new, and a pointer kept to it dangles
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    build();
}

DetailsWindow::~DetailsWindow() = default;

// Empty keys take no tip, so tips lists texts for the eight real buttons alone: tips[3] goes to
// Cancel although that is the sixth entry. A list that is too short leaves the remaining tips
// empty.
QVector<ToolbarButtonDescription> DetailsWindow::familyToolbar(const QStringList &tips)
{
    const QStringList keys = {QString(), QStringLiteral("Edit"), QStringLiteral("Update"), QStringLiteral("Save"),
                              QString(), QStringLiteral("Cancel"), QStringLiteral("Delete"), QStringLiteral("Print"),
                              QStringLiteral("Preview"), QStringLiteral("Close")};
    QVector<ToolbarButtonDescription> buttons;
    int tip = 0;
    for (const QString &k : keys)
        buttons.push_back({k, k.isEmpty() ? QString() : tips.value(tip++)});
    return buttons;
}

void DetailsWindow::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(Records::makeToolbar(this, description_.toolbarName, description_.toolbar,
                                          [this](const QString &key) { toolbarButtonClick(key); }));
    auto *main = new QFormLayout;
    outer->addLayout(main);
    QMap<QString, QFormLayout *> frames;
    for (const NamedText &f : description_.frames) {
        auto *box = new QGroupBox(f.text, this);
        box->setObjectName(f.name);
        frames.insert(f.name, new QFormLayout(box));
    }
    QSet<QFormLayout *> placed;
    for (const DetailsField &f : description_.fields) {
        // An empty or unknown frame name falls back to the main form.
        QFormLayout *form = frames.value(f.frame, main);
        // A frame stands where its first box does.
        if (form != main && !placed.contains(form)) {
            placed.insert(form);
            main->addRow(form->parentWidget());
        }
        QWidget *host = form->parentWidget() ? form->parentWidget() : this;
        QWidget *w = nullptr;
        switch (f.kind) {
        case DetailsField::Line:
        case DetailsField::ReadOnlyLine: {
            auto *e = new QLineEdit(host);
            e->setReadOnly(f.kind == DetailsField::ReadOnlyLine);
            // A length of 0 leaves Qt's own default limit in place.
            if (f.maxLength > 0)
                e->setMaxLength(f.maxLength);
            w = e;
            break;
        }
        case DetailsField::Combo: {
            auto *c = new QComboBox(host);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->addItems(f.items);
            // Adding items to an empty combo selects the first one, so the text is cleared
            // afterwards to start blank. The current index stays on that first item; read the
            // text, not the index.
            c->setEditText(QString());
            w = c;
            break;
        }
        case DetailsField::Date: {
            auto *d = new QDateEdit(host);
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            d->setDate(QDate::currentDate());
            w = d;
            break;
        }
        case DetailsField::Check:
            w = new QCheckBox(f.label, host);
            break;
        case DetailsField::Button:
            w = new QPushButton(f.label, host);
            // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a
            // line edit would then click one.
            static_cast<QPushButton *>(w)->setAutoDefault(false);
            break;
        }
        // The lookups below search by this name and by widget type, so asking line() for a combo's
        // name gives null.
        w->setObjectName(f.name);
        if (f.kind == DetailsField::Check || f.kind == DetailsField::Button)
            form->addRow(w);
        else
            form->addRow(f.label, w);
    }
    if (description_.closeButton) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *close = new QPushButton(QStringLiteral("&Close"), this);
        close->setObjectName(QStringLiteral("cmdClose"));
        close->setAutoDefault(false);
        connect(close, &QPushButton::clicked, this, &DetailsWindow::cmdClose_Click);
        row->addWidget(close);
        outer->addLayout(row);
    }
    if (!description_.statusBarName.isEmpty())
        outer->addWidget(Records::makeStatusBar(this, description_.statusBarName));
}

QAction *DetailsWindow::toolbarButton(const QString &key) const
{
    QToolBar *bar = findChild<QToolBar *>(description_.toolbarName);
    return bar ? bar->findChild<QAction *>(key) : nullptr;
}

QLineEdit *DetailsWindow::line(const QString &name) const { return findChild<QLineEdit *>(name); }
QComboBox *DetailsWindow::combo(const QString &name) const { return findChild<QComboBox *>(name); }
QDateEdit *DetailsWindow::date(const QString &name) const { return findChild<QDateEdit *>(name); }
QCheckBox *DetailsWindow::check(const QString &name) const { return findChild<QCheckBox *>(name); }

void DetailsWindow::setToolbarState()
{
    static const QStringList keys = {QStringLiteral("Edit"),   QStringLiteral("Update"), QStringLiteral("Save"),
                                     QStringLiteral("Cancel"), QStringLiteral("Delete"), QStringLiteral("Print"),
                                     QStringLiteral("Preview"), QStringLiteral("Close")};
    // Each row holds one flag per entry of keys, in the same order, so a new key needs a flag in
    // all three rows. Mode "Add" finds the "add" row and enables Save, Cancel and Close.
    static const QMap<QString, QVector<bool>> table = {
        {QStringLiteral("add"), {false, false, true, true, false, false, false, true}},
        {QStringLiteral("edit"), {false, true, false, true, false, false, false, true}},
        {QStringLiteral("view"), {true, false, false, false, true, true, true, true}}};
    // The members spell the words "add" or "Add"; both mean the same row of the table.
    const auto row = table.constFind(mode_.toLower());
    if (row == table.constEnd())
        return;
    for (int i = 0; i < keys.size(); ++i)
        if (QAction *a = toolbarButton(keys[i]))
            a->setEnabled(row.value()[i]);
}

void DetailsWindow::toolbarButtonClick(const QString &key)
{
    Records::runTrapped(description_.toolbarTrap, [&] { onToolbarKey(key); });
}

bool DetailsWindow::trapped(const std::function<void()> &body) { return Records::runTrapped(description_.trap, body); }

void DetailsWindow::cmdClose_Click() { close(); }

// Created on first use and owned by the window, so the reference must not outlive it.
GenConnectionClass &DetailsWindow::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

void DetailsWindow::keyPressEvent(QKeyEvent *event)
{
    // These windows close only through their Close commands.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would treat Escape as reject() and dismiss the window, so the key stops here;
        // other keys keep the dialog's handling.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
