/*
 * Offers the branches named in the login state's allowedBranches and makes the chosen one the
 * working branch. Form_Load() fills the list once, from the constructor, with one
 * "SortCode<TAB>BranchName" entry per branch. cmdBranch_Click() takes the selected entry apart
 * again, so both must keep to that format. It writes the settings file first, then the shared
 * branchName and sortCode, and last asks the main window to renew its caption. The mouse handlers
 * only show help texts.
 */
#include "frame/frmOpenBranches.h"
#include "core/WindowKeys.h"
#include "frame/frmMain.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace GenModule;

// Builds the controls, connects them and then loads the list. The Open button and a double click
// on an entry run the same slot, which reads the list's current item and not the item the signal
// carries.
frmOpenBranches::frmOpenBranches(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOpenBranches"));
    WindowKeys::bind(this, {QStringLiteral("cmdBranch")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("Open a branch"));

    lstBranches = new QListWidget(this);
    lstBranches->setObjectName(QStringLiteral("lstBranches"));
    lstBranches->setMouseTracking(true);
    cmdBranch = new QPushButton(QStringLiteral("&Open"), this);
    cmdBranch->setObjectName(QStringLiteral("cmdBranch"));
    cmdBranch->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdBranch);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lstBranches, 1);
    layout->addLayout(buttons);
    resize(360, 260);

    connect(cmdBranch, &QPushButton::clicked, this, &frmOpenBranches::cmdBranch_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOpenBranches::cmdCancel_Click);
    connect(lstBranches, &QListWidget::itemDoubleClicked, this, &frmOpenBranches::cmdBranch_Click);
    helpAssistantModule::onMouseOver(cmdBranch, [this] { cmdBranch_MouseMove(); });
    helpAssistantModule::onMouseOver(cmdCancel, [this] { cmdCancel_MouseMove(); });
    helpAssistantModule::onMouseOver(lstBranches, [this] { lstBranches_MouseMove(); });

    // Must come after the list widget is made, since the loading adds its entries straight to it.
    Form_Load();
}

// Reads the names of the allowed branches, sorted by code. A code without a row in the branches
// table gives no entry. A VbError is shown in a box and goes no further, so the window still
// opens, with an empty or partly filled list.
void frmOpenBranches::Form_Load()
{
    try {
        // Empty parts are dropped: "01,,02" gives the two codes 01 and 02, and an empty setting
        // gives none.
        const QStringList codes = allowedBranches.split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Without codes the statement would hold "IN ()", which MySQL refuses as a syntax error;
        // the list just stays empty.
        if (codes.isEmpty())
            return;
        // One mark for each code: three codes give "IN (?, ?, ?)". Only the marks go into the
        // statement's text; the codes are bound as values in the same order.
        QStringList marks;
        QVariantList values;
        for (const QString &code : codes) {
            marks << QStringLiteral("?");
            values << code;
        }
        RecordSetPtr rs = conn_.GetRecordSet(QStringLiteral("SELECT BranchName, SortCode FROM branches WHERE SortCode "
                                                            "IN (%1) ORDER BY SortCode")
                                                 .arg(marks.join(QStringLiteral(", "))),
                                             values);
        if (!rs)
            throw VbError::objectNotSet();
        for (; !rs->eof(); rs->moveNext())
            lstBranches->addItem(rs->textOrEmpty(QStringLiteral("SortCode")) + QLatin1Char('\t')
                                 + rs->textOrEmpty(QStringLiteral("BranchName")));
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, QStringLiteral("Branches Error"));
    }
}

// Makes the selected branch the working one. The window closes only after success; with nothing
// selected or a failed write it stays open and the login state keeps its old branch.
void frmOpenBranches::cmdBranch_Click()
{
    QListWidgetItem *item = lstBranches->currentItem();
    // An item can be current, having the keyboard focus, without being selected, so both are
    // tested.
    if (!item || !item->isSelected()) {
        Platform::MsgBox(QStringLiteral("You must select one entry from the list. Please select and then click open."),
                         Platform::vbInformation, QStringLiteral("Branch not selected"));
        return;
    }
    const QString entry = item->text();
    // The first tab parts the entry: "0012<TAB>Main Street" gives the code "0012" and the name
    // "Main Street". Without a tab, left(-1) would give the whole entry as the code and the name
    // would be empty.
    const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
    // The working branch changes only once the settings file holds it.
    if (!WriteIniChecked(QStringLiteral("sortCode"), entry.left(tab))) {
        Platform::MsgBox(QStringLiteral("The branch could not be stored in the settings file configs.ini, so the "
                                        "working branch was not changed. Please consult your administrator."),
                         Platform::vbExclamation, QStringLiteral("Branch not saved"));
        return;
    }
    branchName = tab < 0 ? QString() : entry.mid(tab + 1);
    // The code is read back from the settings and trimmed, so that the login state holds what a
    // later reading of the file would give.
    sortCode = ReadIni(QStringLiteral("sortCode"), QString()).trimmed();
    // The main window names the working branch too.
    if (frmMain *main = frmMain::instance())
        main->setCaptionFromLogin();
    close();
}

void frmOpenBranches::cmdCancel_Click() { close(); }

void frmOpenBranches::cmdBranch_MouseMove()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("Open Branch"),
        QStringLiteral("This Button is used to open the branch that you have selected in the list box\r Once you "
                       "selected a branch, the captions of all the forms will bear that Branch name on them in order "
                       "to indicate to you that it is the branch that has been enforced."),
        QStringLiteral("Normal"));
}

void frmOpenBranches::cmdCancel_MouseMove()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("Cancel"),
        QStringLiteral("This Button is used to either cancel your choise or unload the form. In order to open this "
                       "form again, click file the click start a branch."),
        QStringLiteral("Normal"));
}

void frmOpenBranches::lstBranches_MouseMove()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("Branches"),
        QStringLiteral("This list box shows all the branches that have been created in this system in form of a list. "
                       "In case a branch is not on the list and you wish to place an order for it, Create it first in "
                       "the branch register then open this form again to select it.\r If you realize the Branch name "
                       "or sort code are not correct, edit them from the branch register form then save them before "
                       "opening this form to chose your desired branch. To select a branch, Click on it then click "
                       "open button. To close the form, click cancel."),
        QStringLiteral("Normal"));
}
