/*
 * Renumbers client accounts from a tab delimited file in three steps shown one at a time in a
 * single window. The first step stores the file's pairs for one branch in accountstransfers, the
 * second gathers the accounts to keep out, and the third lists what was moved and what was not.
 * The pairs pass between steps through the table, not through memory, so the transfer works on
 * every row stored there, whichever branch or file it came from. Database work shares one
 * connection made on first use, and its errors travel as VbError to the trap around each handler.
 */
#include "records/frmFixClientsLastChequeNo.h"

#include "core/GenConnectionClass.h"
#include "core/LoginState.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "records/AccountRenumbering.h"
#include "records/RecordsCommon.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Five values are bound per row, so a full statement carries 1000 parameters. A file of 450 pairs
// goes out as statements of 200, 200 and 50 rows.
constexpr int kRowsPerInsert = 200;

// The sort code of a branch item ("10001<TAB>Cairo Road") or of a typed code.
QString sortCodeOf(const QString &text)
{
    // Text without a tab is taken whole, so a listed branch and a typed code both come out as the
    // bare code, without surrounding blanks.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return (tab < 0 ? text : text.left(tab)).trimmed();
}

QGroupBox *frame(QWidget *parent, const char *name)
{
    auto *f = new QGroupBox(parent);
    f->setObjectName(QLatin1String(name));
    return f;
}

} // namespace

frmFixClientsLastChequeNo::frmFixClientsLastChequeNo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmFixClientsLastChequeNo"));
    setWindowTitle(QStringLiteral("Fix Clients Last Cheque No"));
    // Closing the window also deletes it, and its database connection with it, so no pointer to it
    // may be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // Hands back the same pointer with its own type, so that a widget can be created, named and
    // assigned in one expression.
    auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    // Step 1: the branch and the file.
    fraStep1 = frame(this, "fraStep1");
    lblBranch = named(new QLabel(QStringLiteral("Branch"), fraStep1), "lblBranch");
    cboBranch = named(new QComboBox(fraStep1), "cboBranch");
    // Editable so that a sort code can be typed, and so that the box can show a bare code that
    // matches no item's text. NoInsert keeps typed text from becoming a list item.
    cboBranch->setEditable(true);
    cboBranch->setInsertPolicy(QComboBox::NoInsert);
    Label1 = named(new QLabel(QStringLiteral("File Name"), fraStep1), "Label1");
    txtFileName = named(new QLineEdit(fraStep1), "txtFileName");
    cmdBrowse = named(new QPushButton(QStringLiteral("&Browse"), fraStep1), "cmdBrowse");
    cmdProcessFile = named(new QPushButton(QStringLiteral("&Process File"), fraStep1), "cmdProcessFile");
    lblInfo = named(new QLabel(QStringLiteral("The file is a tab delimited text file of two columns: the old account "
                                              "number, a TAB and the new account number, one account per line."),
                               fraStep1),
                    "lblInfo");
    lblInfo->setWordWrap(true);
    lblInfo2 = named(new QLabel(QStringLiteral("     Please contact your DB admin for further details."), fraStep1),
                     "lblInfo2");
    auto *step1 = new QGridLayout(fraStep1);
    step1->addWidget(lblBranch, 0, 0);
    step1->addWidget(cboBranch, 0, 1, 1, 2);
    step1->addWidget(Label1, 1, 0);
    step1->addWidget(txtFileName, 1, 1);
    step1->addWidget(cmdBrowse, 1, 2);
    step1->addWidget(cmdProcessFile, 2, 2);
    step1->addWidget(lblInfo, 3, 0, 1, 3);
    step1->addWidget(lblInfo2, 4, 0, 1, 3);
    step1->setColumnStretch(1, 1);
    step1->setRowStretch(5, 1);
    fraButtonStep1 = frame(this, "fraButtonStep1");
    cmdButtonStep1Next = named(new QPushButton(QStringLiteral("&Next >>"), fraButtonStep1), "cmdButtonStep1Next");
    // Opened by cmdProcessFile_Click once a file is stored. keyPressEvent reads this same state to
    // decide what Enter does.
    cmdButtonStep1Next->setEnabled(false);
    auto *buttons1 = new QHBoxLayout(fraButtonStep1);
    buttons1->addStretch();
    buttons1->addWidget(cmdButtonStep1Next);

    // Step 2: the accounts kept out.
    fraStep2 = frame(this, "fraStep2");
    Label2 = named(new QLabel(QStringLiteral("Exempt the following accounts"), fraStep2), "Label2");
    lblExempt = named(new QLabel(QStringLiteral("Double-click an account to take it off the list."), fraStep2),
                      "lblExempt");
    cboExempt = named(new QComboBox(fraStep2), "cboExempt");
    lstExempt = named(new QListWidget(fraStep2), "lstExempt");
    auto *step2 = new QGridLayout(fraStep2);
    step2->addWidget(Label2, 0, 0);
    step2->addWidget(cboExempt, 0, 1);
    step2->addWidget(lstExempt, 1, 1);
    step2->addWidget(lblExempt, 2, 1);
    step2->setColumnStretch(1, 1);
    step2->setRowStretch(1, 1);
    fraButtonStep2 = frame(this, "fraButtonStep2");
    cmdButtonStep2Back = named(new QPushButton(QStringLiteral("<< &Back"), fraButtonStep2), "cmdButtonStep2Back");
    cmdButtonStep2Next = named(new QPushButton(QStringLiteral("&Next >>"), fraButtonStep2), "cmdButtonStep2Next");
    auto *buttons2 = new QHBoxLayout(fraButtonStep2);
    buttons2->addStretch();
    buttons2->addWidget(cmdButtonStep2Back);
    buttons2->addWidget(cmdButtonStep2Next);

    // Step 3: what the transfer did.
    fraStep3 = frame(this, "fraStep3");
    Label3 = named(new QLabel(QStringLiteral("Results of the transfer"), fraStep3), "Label3");
    lblUpdatedClientAccounts =
        named(new QLabel(QStringLiteral("Updated Client Accounts"), fraStep3), "lblUpdatedClientAccounts");
    lstUpdatedClientAccounts = named(new QListWidget(fraStep3), "lstUpdatedClientAccounts");
    lblNewClientAccounts = named(new QLabel(QStringLiteral("New Client Accounts"), fraStep3), "lblNewClientAccounts");
    lstNewClientAccounts = named(new QListWidget(fraStep3), "lstNewClientAccounts");
    lblUnmappedAccounts = named(new QLabel(QStringLiteral("Unmapped Accounts"), fraStep3), "lblUnmappedAccounts");
    lstUnmappedAccounts = named(new QListWidget(fraStep3), "lstUnmappedAccounts");
    auto *step3 = new QGridLayout(fraStep3);
    step3->addWidget(Label3, 0, 0, 1, 3);
    step3->addWidget(lblUpdatedClientAccounts, 1, 0);
    step3->addWidget(lblNewClientAccounts, 1, 1);
    step3->addWidget(lblUnmappedAccounts, 1, 2);
    step3->addWidget(lstUpdatedClientAccounts, 2, 0);
    step3->addWidget(lstNewClientAccounts, 2, 1);
    step3->addWidget(lstUnmappedAccounts, 2, 2);
    fraButtonStep3 = frame(this, "fraButtonStep3");
    Command5 = named(new QPushButton(QStringLiteral("&Finish"), fraButtonStep3), "Command5");
    cmdClose = named(new QPushButton(QStringLiteral("&Close"), fraButtonStep3), "cmdClose");
    auto *buttons3 = new QHBoxLayout(fraButtonStep3);
    buttons3->addStretch();
    buttons3->addWidget(Command5);
    buttons3->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    // All three steps sit in one layout and showStep hides two of them. The stretch gives the
    // visible step the free height, while the button rows keep their own.
    for (QGroupBox *step : {fraStep1, fraStep2, fraStep3})
        layout->addWidget(step, 1);
    for (QGroupBox *buttons : {fraButtonStep1, fraButtonStep2, fraButtonStep3})
        layout->addWidget(buttons);
    resize(600, 380);

    setTabOrder(cboBranch, txtFileName);
    setTabOrder(txtFileName, cmdBrowse);
    setTabOrder(cmdBrowse, cmdProcessFile);
    setTabOrder(cmdProcessFile, cmdButtonStep1Next);

    // activated fires on the user's choice and not on changes made in code, so filling the box in
    // Form_Load starts no query for accounts.
    connect(cboBranch, &QComboBox::activated, this, &frmFixClientsLastChequeNo::cboBranch_Click);
    connect(cboExempt, &QComboBox::activated, this, &frmFixClientsLastChequeNo::cboExempt_Click);
    connect(lstExempt, &QListWidget::itemDoubleClicked, this, &frmFixClientsLastChequeNo::lstExempt_DblClick);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmFixClientsLastChequeNo::cmdBrowse_Click);
    connect(cmdProcessFile, &QPushButton::clicked, this, &frmFixClientsLastChequeNo::cmdProcessFile_Click);
    connect(cmdButtonStep1Next, &QPushButton::clicked, this, &frmFixClientsLastChequeNo::cmdButtonStep1Next_Click);
    connect(cmdButtonStep2Back, &QPushButton::clicked, this, &frmFixClientsLastChequeNo::cmdButtonStep2Back_Click);
    connect(cmdButtonStep2Next, &QPushButton::clicked, this, &frmFixClientsLastChequeNo::cmdButtonStep2Next_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmFixClientsLastChequeNo::cmdClose_Click);
    // Comes last because it fills cboBranch and hides frames, which must all exist by then.
    Form_Load();
}

// Defined here, where GenConnectionClass is a complete type, as the unique_ptr needs in order to
// delete it.
frmFixClientsLastChequeNo::~frmFixClientsLastChequeNo() = default;

GenConnectionClass &frmFixClientsLastChequeNo::connection()
{
    // Made on first use and then kept, so the reads, the inserts and the renumbering all run on
    // the same connection.
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

void frmFixClientsLastChequeNo::Form_Load()
{
    // The trap covers only the branch list. showStep stands outside it, so that a failed query
    // still leaves a window with one step visible and not all three.
    Records::runTrapped(Records::ErrorTrap(QStringLiteral("Error On Loading")), [&] {
        RecordSetPtr rs = Records::requireRecordSet(
            connection(), {QStringLiteral("SELECT SortCode,BranchName FROM branches ORDER BY BranchName ASC"), {}});
        cboBranch->clear();
        // The tab between code and name is what cboBranch_Click and sortCodeOf split on, so the
        // separator must stay the same in all three places.
        for (; !rs->eof(); rs->moveNext())
            cboBranch->addItem(rs->textOrEmpty(QStringLiteral("SortCode")) + QLatin1Char('\t')
                               + rs->textOrEmpty(QStringLiteral("BranchName")));
        // Puts in a bare code without choosing an item, so no accounts are loaded into cboExempt
        // until the user picks a branch.
        cboBranch->setEditText(GenModule::sortCode);
    });
    showStep(1);
}

void frmFixClientsLastChequeNo::cboBranch_Click()
{
    Records::runTrapped(Records::ErrorTrap(QStringLiteral("Branch encoding error")), [&] {
        const QString text = cboBranch->currentText();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        // Items from Form_Load always hold a tab; text without one did not come from the list, and
        // no branch can be cut from it.
        if (tab < 0)
            throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
        const QString sortCode = text.left(tab);
        // Leaves only the code in the box: "10001<TAB>Cairo Road" becomes "10001". sortCodeOf
        // accepts either form later.
        cboBranch->setEditText(sortCode);
        // Not emptied first: choosing further branches adds their accounts to the picker.
        RecordSetPtr rs = Records::requireRecordSet(
            connection(), {QStringLiteral("SELECT ClientNo FROM clientdetails WHERE SortCode = ? ORDER BY ClientNo ASC"),
                           {sortCode}});
        // Each number keeps its branch and its stored form, so that keeping it out
        // means the client the user saw.
        for (; !rs->eof(); rs->moveNext()) {
            const QString clientNo = rs->textOrEmpty(QStringLiteral("ClientNo"));
            // The label is trimmed for reading, while the data hold exactly two strings in this
            // order: sort code, then the number as stored. cmdButtonStep2Next_Click relies on both
            // the count and the order.
            cboExempt->addItem(clientNo.trimmed(), QStringList{sortCode, clientNo});
        }
    });
}

void frmFixClientsLastChequeNo::cboExempt_Click()
{
    if (cboExempt->currentIndex() < 0)
        return;
    // Giving lstExempt as parent appends the item and makes the list its owner. An account picked
    // twice is listed twice, but counts once when the transfer gathers the exemptions.
    auto *item = new QListWidgetItem(cboExempt->currentText(), lstExempt);
    // Carries the branch along with the number. Without it the item would be read as a plain
    // number and kept out in every branch.
    item->setData(Qt::UserRole, cboExempt->currentData());
}

void frmFixClientsLastChequeNo::lstExempt_DblClick()
{
    // Deleting an item also takes it out of its list, and deleting null when no item is current
    // does nothing. The account stays in cboExempt and can be picked again.
    delete lstExempt->currentItem();
}

void frmFixClientsLastChequeNo::cmdBrowse_Click()
{
    const QString chosen = Platform::dialogs().openFileName(QStringLiteral("Enter the flat file"), QString(),
                                                            QStringLiteral("*.txt (*.txt)"));
    // An empty result means the dialog was cancelled; the path already in the box is then kept.
    if (!chosen.isEmpty())
        txtFileName->setText(chosen);
}

void frmFixClientsLastChequeNo::cmdProcessFile_Click()
{
    Records::runTrapped(Records::ErrorTrap(QStringLiteral("Error on processing file")), [&] {
        const QString sortCode = sortCodeOf(cboBranch->currentText());
        if (sortCode.isEmpty())
            throw VbError(5, QStringLiteral("Choose the branch whose accounts the file renumbers."));
        storePairs(txtFileName->text().trimmed(), sortCode);
        // Reached only if storePairs returns. Anything it throws goes straight to the trap and
        // skips this line, so a failed file does not open the next step.
        cmdButtonStep1Next->setEnabled(true);
    });
}

// Reads and checks the whole file before the first write, then inserts all pairs in one
// transaction, so that a file is stored entirely or not at all. Each failure is thrown as a
// VbError for the caller's trap to show.
void frmFixClientsLastChequeNo::storePairs(const QString &path, const QString &sortCode)
{
    QFile file(path);
    // isFile also turns away a folder and an empty path, which therefore end in the same error as
    // a missing file.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw VbError(53, QStringLiteral("File not found: ") + QDir::toNativeSeparators(path));
    const QByteArray bytes = file.readAll();
    // readAll signals no failure by itself: a broken read looks like a short or empty file. The
    // error state must be asked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw VbError(57, file.errorString());
    file.close();

    GenConnectionClass &c = connection();
    const QString table = QStringLiteral("accountstransfers");
    const AccountRenumbering::TransferFile transfers = AccountRenumbering::readTransferFile(
        Platform::decodeCp1252(bytes), AccountRenumbering::columnWidth(c, table, QStringLiteral("OldAccountNo")),
        AccountRenumbering::columnWidth(c, table, QStringLiteral("NewAccountNo")));
    const int codeWidth = AccountRenumbering::columnWidth(c, table, QStringLiteral("SortCode"));
    // A negative width turns the check off. Otherwise a code of six characters against a width of
    // five is refused here, before any insert.
    if (codeWidth >= 0 && sortCode.size() > codeWidth)
        throw VbError(5, QStringLiteral("The branch %1 is not a sort code: it is longer than %2 characters.")
                             .arg(sortCode)
                             .arg(codeWidth));
    // badLine is zero when every line could be read. Path and reason are filled in by one arg
    // call, so a percent sign followed by a digit in the path is not taken for a placeholder.
    if (transfers.badLine)
        throw VbError(5, QStringLiteral("Line %1 of the file %2 cannot be read: %3 Nothing of the file was stored.")
                             .arg(transfers.badLine)
                             .arg(QDir::toNativeSeparators(path), transfers.reason));

    // Taken once before the loop, so all rows of a file carry the same date even if midnight
    // passes meanwhile.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString nothingStored = QStringLiteral("Nothing of the file was stored.");
    Transaction::Outcome outcome;
    try {
        outcome = Transaction::run(c, [&] {
            // With no records the body never runs, so no INSERT without rows is built.
            for (int from = 0; from < transfers.records.size(); from += kRowsPerInsert) {
                QString sql = QStringLiteral("INSERT INTO accountstransfers (SortCode, OldAccountNo, NewAccountNo, "
                                             "DateOfTransfer, TransferOfficial) VALUES ");
                QVariantList values;
                const int to = std::min<int>(from + kRowsPerInsert, transfers.records.size());
                for (int i = from; i < to; ++i) {
                    const AccountRenumbering::TransferRecord &r = transfers.records.at(i);
                    // One group of five placeholders per row, with a comma before all but the
                    // first row of each statement. The comparison is with from and not zero,
                    // because the second statement starts at row 200.
                    sql += (i > from ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?, ?, ?)");
                    // Must follow the column order of the INSERT above, as the values are bound by
                    // position.
                    values << sortCode << r.oldNo << r.newNo << today << GenModule::currentUser;
                }
                Records::requireWrite(c, {sql, values});
            }
            return true;
        });
    } catch (const VbError &e) {
        // A broken connection had its box already.
        throw VbError(e.number, e.description.isEmpty() ? nothingStored
                                                        : e.description + QLatin1Char(' ') + nothingStored);
    }
    // Thrown outside the try block, so that the catch above cannot add that nothing was stored,
    // which is not known here. The throw also keeps the caller from enabling Next.
    if (outcome == Transaction::Outcome::CommitUnknown)
        throw VbError(Transaction::kBroken,
                      QStringLiteral("Whether the file was stored is not known. Processing it again may store its "
                                     "pairs twice; a pair whose account has moved already finds no account to "
                                     "move."));
}

void frmFixClientsLastChequeNo::cmdButtonStep1Next_Click() { showStep(2); }

void frmFixClientsLastChequeNo::cmdButtonStep2Back_Click() { showStep(1); }

void frmFixClientsLastChequeNo::cmdButtonStep2Next_Click()
{
    const bool done = Records::runTrapped(Records::ErrorTrap(QStringLiteral("Transfer Error")), [&] {
        // One after another by old number, pairs of one old number as loaded, so
        // that a pair may move on an account an earlier one moved.
        RecordSetPtr rs = Records::requireRecordSet(
            connection(), {QStringLiteral("SELECT SortCode, OldAccountNo, NewAccountNo FROM accountstransfers "
                                          "ORDER BY OldAccountNo ASC, RowSerial ASC"),
                           {}});
        // Groups the rows by sort code, in the order in which each code first appears, as renumber
        // takes its pairs branch by branch. The list called order remembers where each row went,
        // so that the results can be shown in reading order.
        QVector<AccountRenumbering::BranchPairs> branches;
        QVector<std::pair<int, int>> order; // branch and pair of each stored row, as read
        for (; !rs->eof(); rs->moveNext()) {
            const QString sortCode = rs->textOrEmpty(QStringLiteral("SortCode"));
            int b = 0;
            while (b < branches.size() && branches.at(b).sortCode != sortCode)
                ++b;
            if (b == branches.size())
                branches.append({sortCode, {}, {}});
            // Must precede the append below: the size before it is the index the new pair will
            // get. Rows of branches A, B, A give (0,0), (1,0), (0,1).
            order.append({b, int(branches[b].pairs.size())});
            branches[b].pairs.append({rs->textOrEmpty(QStringLiteral("OldAccountNo")),
                                      rs->textOrEmpty(QStringLiteral("NewAccountNo"))});
        }
        // A number picked from a branch's list keeps that client out; one of no
        // known branch keeps the number out everywhere.
        QSet<QString> exempt;
        for (int i = 0; i < lstExempt->count(); ++i) {
            const QListWidgetItem *item = lstExempt->item(i);
            const QStringList listed = item->data(Qt::UserRole).toStringList();
            // Items from cboExempt carry two strings. Any other item has only its text, which goes
            // into the general set under the form numberKey gives it.
            if (listed.size() != 2) {
                exempt.insert(AccountRenumbering::numberKey(item->text()));
                continue;
            }
            // The exemption goes to the group with the same sort code, once per client. A client
            // of a branch without stored pairs matches no group and has no effect.
            for (AccountRenumbering::BranchPairs &b : branches)
                if (b.sortCode == listed.at(0) && !b.exempt.contains(listed.at(1)))
                    b.exempt << listed.at(1);
        }

        // The result has the shape of the input: steps[b][j] tells what became of
        // branches[b].pairs[j]. The display loop below depends on that.
        const QVector<QVector<AccountRenumbering::Step>> steps =
            AccountRenumbering::renumber(connection(), branches, AccountRenumbering::Former::Keep, exempt);
        // Cleared only after renumber has returned, so that a failed transfer leaves the lists as
        // they were.
        lstUpdatedClientAccounts->clear();
        lstNewClientAccounts->clear();
        lstUnmappedAccounts->clear();
        for (const auto &[b, j] : order) {
            const AccountRenumbering::Pair &p = branches.at(b).pairs.at(j);
            const AccountRenumbering::Step &step = steps.at(b).at(j);
            // A row of zero or more marks a pair that found its account. Its old and new numbers
            // are added together, so equal positions in the two lists belong to one account; the
            // rest are listed with their reason.
            if (step.row >= 0) {
                lstUpdatedClientAccounts->addItem(p.oldNo);
                lstNewClientAccounts->addItem(p.newNo);
            } else {
                lstUnmappedAccounts->addItem(p.oldNo + QStringLiteral(" to ") + p.newNo + QStringLiteral(": ")
                                             + step.reason);
            }
        }
    });
    // After an error the window stays on step 2, with the exempt list intact for another try.
    if (done)
        showStep(3);
}

void frmFixClientsLastChequeNo::showStep(int n)
{
    // Steps count from 1. Another number is ignored, as it would hide all the frames and leave
    // step_ matching none of them.
    if (n < 1 || n > 3)
        return;
    // Kept in line with the visible frame, because keyPressEvent chooses its button by it.
    step_ = n;
    QGroupBox *const steps[] = {fraStep1, fraStep2, fraStep3};
    QGroupBox *const buttons[] = {fraButtonStep1, fraButtonStep2, fraButtonStep3};
    for (int i = 0; i < 3; ++i) {
        steps[i]->setVisible(i + 1 == n);
        buttons[i]->setVisible(i + 1 == n);
    }
}

void frmFixClientsLastChequeNo::cmdClose_Click() { close(); }

void frmFixClientsLastChequeNo::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Each step's main action: processing the file until it is stored, then going on.
        if (step_ == 1)
            (cmdButtonStep1Next->isEnabled() ? cmdButtonStep1Next : cmdProcessFile)->click();
        else if (step_ == 2)
            cmdButtonStep2Next->click();
        else
            cmdClose->click();
        break;
    case Qt::Key_Escape:
        // close() deletes this window through a deferred delete, so the object is still alive when
        // control returns here.
        cmdClose_Click();
        break;
    default:
        // Other keys go to the base class, which ignores those it does not use so that they can
        // pass on to a parent.
        QWidget::keyPressEvent(event);
    }
}
