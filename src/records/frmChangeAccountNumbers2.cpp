/*
 * Runs a two-page wizard: the first page takes a file path and a field delimiter, the second shows
 * which account numbers changed and which did not. cmdNext_Click checks the path, reads and
 * decodes the whole file and hands the text to renumberFile, which parses it, sends the readable
 * pairs to AccountRenumbering::renumber in one batch and fills the two result lists. The pages are
 * swapped only after renumberFile returns, so a VbError thrown on the way leaves the first page up
 * for another try. The caption of cmdNext doubles as the wizard's state: any text other than
 * kNextCaption means the work is done and the button closes the window.
 */
#include "records/frmChangeAccountNumbers2.h"

#include "core/GenConnectionClass.h"
#include "core/LoginState.h"
#include "core/VbError.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "records/AccountRenumbering.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shared by the constructor and the test in cmdNext_Click; a caption spelled differently in either
// place would make the first click close the window.
const char *const kNextCaption = "&Next >>";

QTreeWidget *accountList(QWidget *parent, const char *name)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Old Account Number"), QStringLiteral("New Account Number")});
    list->setColumnWidth(0, 140);
    return list;
}

// The third column is added only when there is a reason, so rows of the converted list keep to its
// two columns.
void addAccount(QTreeWidget *list, const QString &oldNo, const QString &newNo, const QString &reason = QString())
{
    QStringList columns{oldNo, newNo};
    if (!reason.isEmpty())
        columns << reason;
    list->addTopLevelItem(new QTreeWidgetItem(columns));
}

// A tab would be invisible in a message, so it is given by name; any other delimiter is shown as
// itself in quotes.
QString delimiterName(QChar delimiter)
{
    return delimiter == QLatin1Char('\t') ? QStringLiteral("TAB") : QStringLiteral("\"%1\"").arg(delimiter);
}

} // namespace

frmChangeAccountNumbers2::frmChangeAccountNumbers2(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmChangeAccountNumbers2"));
    setWindowTitle(QStringLiteral("Change Account Numbers"));
    // An accepted close() also deletes the widget, so an instance must be made with new and its
    // pointer must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    fraStep1 = named(new QGroupBox(this), "fraStep1");
    lblInputFile = named(new QLabel(QStringLiteral("Input File")), "lblInputFile");
    txtInputFileName = named(new QLineEdit, "txtInputFileName");
    cmdBrowse = named(new QPushButton(QStringLiteral("&Browse")), "cmdBrowse");
    Label3 = named(new QLabel(QStringLiteral("Field Delimiter")), "Label3");
    cboDelimiter = named(new QComboBox, "cboDelimiter");
    cboDelimiter->setEditable(true);
    // A delimiter typed into the box is used through currentText() without being added to the list
    // of choices.
    cboDelimiter->setInsertPolicy(QComboBox::NoInsert);
    cboDelimiter->addItems({QStringLiteral("|"), QStringLiteral("&"), QStringLiteral("^"), QStringLiteral("TAB")});
    cboDelimiter->setEditText(QStringLiteral("|"));
    // The wizard reads the type, old and new numbers from these columns; the
    // boxes show them and are not for typing.
    auto columnBox = [&](const char *name, const char *text) {
        auto *box = named(new QLineEdit(QLatin1String(text)), name);
        box->setReadOnly(true);
        box->setMaximumWidth(60);
        return box;
    };
    lblAccountTypeColumnNo = named(new QLabel(QStringLiteral("Account Type Column No")), "lblAccountTypeColumnNo");
    txtAccountTypeColumnNo = columnBox("txtAccountTypeColumnNo", "2");
    lblOldAccountNumberColumn =
        named(new QLabel(QStringLiteral("Old Account Number Column No")), "lblOldAccountNumberColumn");
    txtOldAccountNumberColumn = columnBox("txtOldAccountNumberColumn", "4");
    lblNewAccountNumberColumn =
        named(new QLabel(QStringLiteral("New Account Number Column No")), "lblNewAccountNumberColumn");
    txtNewAccountNumberColumn = columnBox("txtNewAccountNumberColumn", "5");
    // The labels were created without a parent; from here fraStep1 owns them. The edit boxes and
    // the other input widgets get the same parent when the grid below takes them in.
    for (QLabel *l : {lblInputFile, Label3, lblAccountTypeColumnNo, lblOldAccountNumberColumn, lblNewAccountNumberColumn})
        l->setParent(fraStep1);
    auto *step1 = new QGridLayout(fraStep1);
    step1->addWidget(lblInputFile, 0, 0);
    step1->addWidget(txtInputFileName, 0, 1, 1, 2);
    step1->addWidget(cmdBrowse, 0, 3);
    step1->addWidget(Label3, 1, 0);
    step1->addWidget(cboDelimiter, 1, 1);
    step1->addWidget(lblAccountTypeColumnNo, 2, 0);
    step1->addWidget(txtAccountTypeColumnNo, 2, 1);
    step1->addWidget(lblOldAccountNumberColumn, 3, 0);
    step1->addWidget(txtOldAccountNumberColumn, 3, 1);
    step1->addWidget(lblNewAccountNumberColumn, 4, 0);
    step1->addWidget(txtNewAccountNumberColumn, 4, 1);
    step1->setColumnStretch(2, 1);
    step1->setRowStretch(5, 1);

    fraStep2 = named(new QGroupBox(this), "fraStep2");
    Label1 = named(new QLabel(QStringLiteral("Converted Accounts"), fraStep2), "Label1");
    lstConverted = accountList(fraStep2, "lstConverted");
    Label2 = named(new QLabel(QStringLiteral("Unconverted Accounts"), fraStep2), "Label2");
    lstNotConverted = accountList(fraStep2, "lstNotConverted");
    // Three labels on a list made with two widen it to three columns, which makes room for the
    // reason.
    lstNotConverted->setHeaderLabels(
        {QStringLiteral("Old Account Number"), QStringLiteral("New Account Number"), QStringLiteral("Reason")});
    auto *step2 = new QGridLayout(fraStep2);
    step2->addWidget(Label1, 0, 0);
    step2->addWidget(lstConverted, 1, 0);
    step2->addWidget(Label2, 0, 1);
    step2->addWidget(lstNotConverted, 1, 1);
    fraStep2->hide();

    fraButtons = named(new QGroupBox(this), "fraButtons");
    cmdNext = named(new QPushButton(QLatin1String(kNextCaption), fraButtons), "cmdNext");
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), fraButtons), "cmdCancel");
    auto *buttons = new QHBoxLayout(fraButtons);
    buttons->addStretch();
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    // Both pages sit in the same layout, and a hidden widget takes no room, so hiding one and
    // showing the other swaps them in place.
    layout->addWidget(fraStep1, 1);
    layout->addWidget(fraStep2, 1);
    layout->addWidget(fraButtons);
    resize(620, 400);

    // Each call puts its second widget right after its first in the focus chain, so the pairs have
    // to be given in sequence.
    setTabOrder(txtInputFileName, cmdBrowse);
    setTabOrder(cmdBrowse, cboDelimiter);
    setTabOrder(cboDelimiter, cmdNext);
    setTabOrder(cmdNext, cmdCancel);

    connect(cmdBrowse, &QPushButton::clicked, this, &frmChangeAccountNumbers2::cmdBrowse_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmChangeAccountNumbers2::cmdNext_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmChangeAccountNumbers2::cmdCancel_Click);
}

// Defined here, where GenConnectionClass is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
frmChangeAccountNumbers2::~frmChangeAccountNumbers2() = default;

// Nothing is created until the first call; after that the same session serves every call. The
// window owns it, so the reference must not outlive the window.
GenConnectionClass &frmChangeAccountNumbers2::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

QString frmChangeAccountNumbers2::renumberingBranch()
{
    return GenModule::storedOrWorkingSortCode();
}

void frmChangeAccountNumbers2::cmdBrowse_Click()
{
    try {
        const QString chosen = Platform::dialogs().openFileName(
            QStringLiteral("Enter the file to update account numbers"), QString(), QString());
        // A cancelled dialog keeps the path that was there.
        if (!chosen.isEmpty())
            txtInputFileName->setText(chosen);
    } catch (const VbError &e) {
        if (e.number == VbError::ObjectNotSet)
            Platform::MsgBox(QString(), Platform::vbInformation, QStringLiteral("Invalid Object"));
        else
            Platform::dialogs().msgBox(e.description, Platform::vbInformation, QString());
    }
}

void frmChangeAccountNumbers2::cmdNext_Click()
{
    // Tested before anything else, so that after a finished run the button can only close the
    // window and not renumber from the same file again.
    if (cmdNext->text() != QLatin1String(kNextCaption)) {
        close();
        return;
    }
    try {
        const QString path = txtInputFileName->text();
        // Turned away before the disk is touched: "a.txt" has five characters and stops here,
        // "ab.txt" has six and goes on.
        if (path.size() < 6) {
            Platform::MsgBox(QStringLiteral("You have entered a none valid file or no file. Entering an invalid file "
                                            "might cause non-repairable damages to your system."),
                             Platform::vbCritical, QStringLiteral("Invalid Input File"));
            return;
        }
        lstConverted->clear();
        lstNotConverted->clear();
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            Platform::MsgBox(QStringLiteral("Please select the input file to be used in migrating client account "
                                            "numbers. This file has records delimited to distinguish old numbers, new "
                                            "numbers and their respective branches code numbers"),
                             Platform::vbInformation, QStringLiteral("Invalid File"));
            return;
        }
        const QByteArray bytes = file.readAll();
        // readAll() does not report a failure through its result, so the file's error state is
        // checked afterwards. A read cut short stops here instead of renumbering from part of the
        // list.
        if (file.error() != QFileDevice::NoError)
            throw VbError(57, file.errorString());
        file.close();
        renumberFile(path, Platform::decodeCp1252(bytes));
        cmdNext->setText(QStringLiteral("&Finish !!"));
        fraStep1->hide();
        fraStep2->show();
    } catch (const VbError &e) {
        Platform::MsgBox(e.description);
    }
}

// Works in three passes: collect the readable pairs and count the other lines, submit the pairs,
// then walk the lines again to sort the results into the two lists. Unreadable lines do not hold
// back the readable ones.
void frmChangeAccountNumbers2::renumberFile(const QString &path, const QString &text)
{
    const QChar delimiter = AccountRenumbering::fieldDelimiter(cboDelimiter->currentText());
    const QVector<AccountRenumbering::RenumberingLine> lines = AccountRenumbering::readRenumberingLines(text, delimiter);

    // One box for all the lines that cannot be read, not one for each.
    QVector<AccountRenumbering::Pair> pairs;
    // Points into lines, which is const and lives to the end of the method, so the pointer stays
    // valid.
    const AccountRenumbering::RenumberingLine *firstUnread = nullptr;
    int unread = 0;
    for (const AccountRenumbering::RenumberingLine &l : lines) {
        // Zero means the line was read; otherwise this is the number of the field that could not
        // be.
        if (l.unreadField) {
            if (!firstUnread)
                firstUnread = &l;
            ++unread;
        } else {
            pairs.append({l.oldNo, l.newNo});
        }
    }
    if (firstUnread) {
        QString description =
            delimiter.isNull()
                ? QStringLiteral("No field delimiter is given, so no line of the file %1 can be read.")
                      .arg(QDir::toNativeSeparators(path))
                : QStringLiteral("Line %1 of the file %2: field %3 is not closed by the delimiter %4.")
                      .arg(firstUnread->number)
                      .arg(QDir::toNativeSeparators(path))
                      .arg(firstUnread->unreadField)
                      .arg(delimiterName(delimiter));
        // The first line is already described, hence the minus one: three unread lines give "2
        // more lines". Without a delimiter the text already speaks of every line.
        if (unread > 1 && !delimiter.isNull())
            description += QStringLiteral(" The same holds for %1 more lines.").arg(unread - 1);
        description += unread > 1 ? QStringLiteral(" No account of these lines was changed.")
                                  : QStringLiteral(" No account of this line was changed.");
        Platform::MsgBox(QStringLiteral("An error occured in processing field value") + QLatin1Char('\n') + description,
                         Platform::vbCritical, QStringLiteral("Error in field value"));
    }

    // One group is passed for the one branch, so its steps are at index 0. The loop below relies
    // on one step for each pair, in the order the pairs were given. An error thrown here leaves
    // both lists empty.
    const QVector<QVector<AccountRenumbering::Step>> steps = AccountRenumbering::renumber(
        connection(), {{renumberingBranch(), pairs, {}}}, AccountRenumbering::Former::Set);
    // Advances only for lines that were submitted as a pair. If the second of three lines is
    // unreadable, the first and third take steps 0 and 1.
    int pair = 0;
    for (const AccountRenumbering::RenumberingLine &l : lines) {
        if (l.unreadField == 2)
            continue; // its type is unknown, so it names no account
        // Listed with whatever numbers the line has, but no step is taken for it, since no pair
        // was sent.
        if (l.unreadField) {
            addAccount(lstNotConverted, l.oldNo, l.newNo,
                       QStringLiteral("field %1 cannot be read").arg(l.unreadField));
            continue;
        }
        const AccountRenumbering::Step &step = steps.at(0).at(pair++);
        // A row of zero or more counts as converted; a negative one puts the pair in the other
        // list with the step's reason.
        if (step.row >= 0)
            addAccount(lstConverted, l.oldNo, l.newNo);
        else
            addAccount(lstNotConverted, l.oldNo, l.newNo, step.reason);
    }
}

// Asks on either page, also when reached by Escape; any answer but Yes leaves the window as it
// was.
void frmChangeAccountNumbers2::cmdCancel_Click()
{
    if (Platform::MsgBox(QStringLiteral("This action will close this wizard and procesig will stop. Are you sure you "
                                        "want to quit the wizard?"),
                         Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Wizard close confirmation"))
        == Platform::vbYes)
        close();
}

// Return and Enter stand in for Next and Escape for Cancel, which a plain QWidget does not provide
// as a QDialog would. A key arrives here only if the focused child ignored it.
void frmChangeAccountNumbers2::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        cmdNext_Click();
        break;
    case Qt::Key_Escape:
        cmdCancel_Click();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
