/*
 * Shows one client of one branch in a modal window and lets the user edit, add or delete it. A
 * caller uses loadClient for an existing client or addClient for a new one; onToolbarKey then
 * switches the mode or runs updateClient, saveClient or deleteClient. These three write inside
 * Transaction::run after taking the numbering lock, and read the row back when the outcome of the
 * commit is unknown. loadedClientNo_ holds the number the client is stored under, so updates and
 * deletes find the row even after the number's box has been edited.
 */
#include "records/frmClientRegisterDetails.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "records/AccountRenumbering.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include <optional>

namespace {

// Describes the window as data for DetailsWindow. The rest of the class reaches the fields by
// these object names through line(), combo() and date(), so a name changed here must be changed in
// those calls too.
DetailsDescription clientDescription()
{
    DetailsDescription s;
    s.objectName = QStringLiteral("frmClientRegisterDetails");
    s.caption = QStringLiteral("Details");
    s.toolbarName = QStringLiteral("tblDetails");
    s.toolbar = DetailsWindow::familyToolbar(
        {QStringLiteral("Edit Client Details"), QStringLiteral("Update the changed record"),
         QStringLiteral("Save this added client details"), QStringLiteral("Cancel the changes made"),
         QStringLiteral("Delete this current client"), QStringLiteral("Print This Client Ordering History"),
         QStringLiteral("Preview This Client Performmance"), QStringLiteral("Close This Modal Window")});
    s.frames = {{QStringLiteral("Frame1"), QStringLiteral("Account settings")}};
    const QString frame = QStringLiteral("Frame1");
    // Only cboPreferedBookSize carries its choices here; the account types and currencies come
    // from their tables in Form_Load.
    s.fields = {
        {QStringLiteral("txtClientNo"), QStringLiteral("ClientNo:"), DetailsField::Line, QString(), {}, 50},
        {QStringLiteral("txtAlternateClientNo"), QStringLiteral("Alternate ClientNo:"), DetailsField::Line, QString(),
         {}, 50},
        {QStringLiteral("txtClientName"), QStringLiteral("ClientName:")},
        {QStringLiteral("txtSortCode"), QStringLiteral("SortCode:"), DetailsField::ReadOnlyLine},
        {QStringLiteral("cboAccountType"), QStringLiteral("AccountType:"), DetailsField::Combo, frame},
        {QStringLiteral("cboPreferedCurrency"), QStringLiteral("PreferedCurrency:"), DetailsField::Combo, frame},
        {QStringLiteral("dtpDateRegistered"), QStringLiteral("DateRegistered:"), DetailsField::Date, frame},
        {QStringLiteral("cboPreferedBookSize"), QStringLiteral("PreferedBookSize:"), DetailsField::Combo, frame,
         {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"), QStringLiteral("Very Small")}},
        {QStringLiteral("txtLastChequeNo"), QStringLiteral("LastChequeNo:")}};
    s.trap = {QStringLiteral("Loading Error")};
    s.toolbarTrap = {QStringLiteral("Toolbar Activation Error")};
    return s;
}

// Empties a list and its text, then lists the first column of every row.
void fillCombo(QComboBox *combo, const RecordSetPtr &rs)
{
    // rs must not be null, and each row needs at least one column.
    combo->clear();
    combo->setEditText(QString());
    for (const auto &row : rs->rows())
        combo->addItem(row[0].toString());
    // Adding items to an empty combo box makes the first one current, so the text is cleared a
    // second time; otherwise the first currency or account type would look chosen.
    combo->setEditText(QString());
}

} // namespace

frmClientRegisterDetails::frmClientRegisterDetails(QWidget *parent) : DetailsWindow(clientDescription(), parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false); // the caller owns each use's instance
    setModal(true);
    // addClient does not touch this box, so a new client starts out as Medium, while loadClient
    // replaces it with the stored size.
    combo(QStringLiteral("cboPreferedBookSize"))->setEditText(QStringLiteral("Medium"));
    // setText() emits textChanged as well, so the slot also runs when loadClient fills the box,
    // not just when the user types.
    connect(line(QStringLiteral("txtClientNo")), &QLineEdit::textChanged, this,
            &frmClientRegisterDetails::txtClientNo_Change);
    Form_Load();
}

// Has to run before loadClient: fillCombo empties the text of both boxes, so a later call would
// wipe the type and currency of the client on display.
void frmClientRegisterDetails::Form_Load()
{
    trapped([this] {
        setWindowTitle(Records::captionWithUser(description().caption));
        fillCombo(combo(QStringLiteral("cboPreferedCurrency")),
                  Records::requireRecordSet(connection(),
                                            {QStringLiteral("SELECT CurrencyName as currName FROM currencies"), {}}));
        fillCombo(combo(QStringLiteral("cboAccountType")),
                  Records::requireRecordSet(connection(), {QStringLiteral("SELECT accountType FROM accounttypes"), {}}));
    });
}

// Reads the client by number and branch and fills the boxes only when exactly one row matches.
// With none or several, a message is shown and loaded_ stays as it was, though loadedClientNo_ and
// branchSortCode_ already hold the new values.
void frmClientRegisterDetails::loadClient(const QString &clientNo, const QString &sortCode)
{
    trapped([&] {
        loadedClientNo_ = clientNo;
        branchSortCode_ = sortCode;
        loadedRow_ = Records::requireRecordSet(
            connection(),
            {QStringLiteral("SELECT ClientNo, AlternateClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
                            "DateRegistered, PreferedBookSize, LastChequeNo FROM clientdetails "
                            "WHERE ClientNo = ? AND SortCode = ?"),
             {clientNo, sortCode}});
        const RecordSet &rs = *loadedRow_;
        if (rs.recordCount() == 1) {
            line(QStringLiteral("txtClientNo"))->setText(rs.textOrEmpty(QStringLiteral("ClientNo")));
            line(QStringLiteral("txtAlternateClientNo"))->setText(rs.textOrEmpty(QStringLiteral("AlternateClientNo")));
            line(QStringLiteral("txtClientName"))->setText(rs.textOrEmpty(QStringLiteral("ClientName")));
            line(QStringLiteral("txtSortCode"))->setText(rs.textOrEmpty(QStringLiteral("SortCode")));
            // Set as text and not by index, so a stored type that is missing from the list can
            // still be shown.
            combo(QStringLiteral("cboAccountType"))->setEditText(rs.textOrEmpty(QStringLiteral("AccountType")));
            combo(QStringLiteral("cboPreferedCurrency"))->setEditText(rs.textOrEmpty(QStringLiteral("PreferedCurrency")));
            date(QStringLiteral("dtpDateRegistered"))->setDate(rs.field(QStringLiteral("DateRegistered")).toDate());
            combo(QStringLiteral("cboPreferedBookSize"))->setEditText(rs.textOrEmpty(QStringLiteral("PreferedBookSize")));
            line(QStringLiteral("txtLastChequeNo"))->setText(rs.textOrEmpty(QStringLiteral("LastChequeNo")));
            loaded_ = true;
            // Kept for updateClient, which refuses to write once the stored number differs from
            // this one.
            loadedLastChequeNo_ = rs.textOrEmpty(QStringLiteral("LastChequeNo"));
            setMode(QStringLiteral("view"));
        } else if (rs.recordCount() > 1) {
            Platform::MsgBox(QStringLiteral("There are more than clients with this bank account number."),
                             Platform::vbInformation, QStringLiteral("Duplicate Registration"));
        } else {
            // The register listed it; another workstation renumbered or deleted it since.
            Platform::MsgBox(AccountRenumbering::clientGoneText(clientNo, sortCode, QStringLiteral("the list was made"))
                                 + QStringLiteral(" Close this window and list the clients again to see them as they "
                                                  "are now."),
                             Platform::vbExclamation, QStringLiteral("Client not found"));
        }
        setToolbarState();
    });
}

// Prepares the boxes for a new client of the branch. It leaves loaded_ and loadedClientNo_ alone,
// since no stored row stands behind the window yet; updateClient and deleteClient stay silent
// about a missing row while loaded_ is false.
void frmClientRegisterDetails::addClient(const QString &sortCode)
{
    trapped([&] {
        branchSortCode_ = sortCode;
        line(QStringLiteral("txtSortCode"))->setText(sortCode);
        line(QStringLiteral("txtLastChequeNo"))->setText(QStringLiteral("0"));
        setMode(QStringLiteral("add"));
        date(QStringLiteral("dtpDateRegistered"))->setDate(QDate::currentDate());
        setToolbarState();
    });
}

// The "cbo" prefix decides which kind of widget is looked up, so combo fields must keep it in
// their names. Callers take the two client numbers exactly as typed and have the other values
// trimmed.
QString frmClientRegisterDetails::typed(const QString &box, bool trimmed) const
{
    QString t = box.startsWith(QLatin1String("cbo")) ? combo(box)->currentText() : line(box)->text();
    return trimmed ? t.trimmed() : t;
}

// Gives the date as a statement value in year, month, day order with leading zeros, whatever
// format the box displays.
QString frmClientRegisterDetails::dateText() const
{
    return date(QStringLiteral("dtpDateRegistered"))->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Clears clientNoChanged_ along with the mode, so a number change that was cancelled or already
// written does not steer the next update.
void frmClientRegisterDetails::toView()
{
    setMode(QStringLiteral("view"));
    clientNoChanged_ = false;
    setToolbarState();
}

namespace {

// Tells clientGoneText since when the client has been missing. loadClient passes "the list was
// made" instead, because there the window has not loaded anything yet.
const char *const kLoaded = "this window loaded it";

// A write that ended without its own words had its box from GetRecordSet (a broken
// connection, a refused statement): nothing more is shown for it.
bool runQuietlyOnBroken(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const VbError &e) {
        if (!e.description.isEmpty())
            throw;
        // False keeps onToolbarKey from going on to toView after Update or Delete, so the window
        // stays in its present mode.
        return false;
    }
}

// After a commit whose answer was lost (its box was shown): the client's last
// cheque number as stored, nothing when it has no row or the server cannot say.
std::optional<QString> storedLastChequeNo(GenConnectionClass &c, const QString &clientNo, const QString &sortCode)
{
    RecordSetPtr rs = c.GetRecordSet(
        QStringLiteral("SELECT LastChequeNo FROM clientdetails WHERE ClientNo = ? AND SortCode = ?"),
        {clientNo, sortCode});
    // A query without a result and a missing row both come back empty. updateClient and saveClient
    // then take the write as not stored, while deleteClient takes the row as gone.
    if (!rs || rs->eof())
        return std::nullopt;
    return rs->textOrEmpty(QStringLiteral("LastChequeNo"));
}

} // namespace

// Writes the boxes to the client's row, but only if the row still exists and its last cheque
// number is the one this window loaded. The remembered number and cheque number move on after the
// transaction, not inside it, so an update that was declined leaves them as they were.
void frmClientRegisterDetails::updateClient()
{
    GenConnectionClass &c = connection();
    const QString whereNo = loadedClientNo_;
    // The box is read-only, so this is the branch that loadClient or addClient put there, not
    // something the user typed.
    const QString whereSortCode = typed(QStringLiteral("txtSortCode"), true);
    const QString newNo = typed(QStringLiteral("txtClientNo"), false);
    const QString lastChequeNo = typed(QStringLiteral("txtLastChequeNo"), true);
    Records::SqlStatement s;
    // A changed number is written without the alternate number, and an unchanged one with it. The
    // values must follow the order of the placeholders: three or two values here, five shared
    // ones, the alternate number if it is written, then the two of the WHERE clause, which makes
    // ten in either case.
    if (clientNoChanged_) {
        s.sql = QStringLiteral("UPDATE clientdetails SET ClientNo = ?, LastChequeNo = ?, ClientName = ?, "
                               "SortCode = ?, AccountType = ?, PreferedCurrency = ?, DateRegistered = ?, "
                               "PreferedBookSize = ? WHERE ClientNo = ? AND SortCode = ?");
        s.values = {newNo, lastChequeNo, typed(QStringLiteral("txtClientName"), true)};
    } else {
        s.sql = QStringLiteral("UPDATE clientdetails SET ClientName = ?, LastChequeNo = ?, SortCode = ?, "
                               "AccountType = ?, PreferedCurrency = ?, DateRegistered = ?, PreferedBookSize = ?, "
                               "AlternateClientNo = ? WHERE ClientNo = ? AND SortCode = ?");
        s.values = {typed(QStringLiteral("txtClientName"), true), lastChequeNo};
    }
    s.values << branchSortCode_ << typed(QStringLiteral("cboAccountType"), true)
             << typed(QStringLiteral("cboPreferedCurrency"), true) << dateText()
             << typed(QStringLiteral("cboPreferedBookSize"), true);
    if (!clientNoChanged_)
        s.values << typed(QStringLiteral("txtAlternateClientNo"), false);
    s.values << whereNo << whereSortCode;

    // Both statements write the client's number or last cheque number, which
    // order entry reads under the branch's numbering lock.
    enum class Found { Loaded, Gone, OtherLastNo } found = Found::Loaded;
    QString storedLastNo;
    const Transaction::Outcome outcome = Transaction::run(c, [&] {
        Transaction::lockNumbering(c, {branchSortCode_, whereSortCode});
        // FOR UPDATE holds the row until the transaction ends, so the cheque number compared below
        // is still the stored one when the UPDATE runs.
        RecordSetPtr row = c.GetRecordSet(QStringLiteral("SELECT LastChequeNo FROM clientdetails WHERE ClientNo = ? "
                                                         "AND SortCode = ? FOR UPDATE"),
                                          {whereNo, whereSortCode});
        if (!row)
            return false;
        if (row->eof()) {
            // Carries the reason out of the lambda, since the returned false says only that the
            // work was declined.
            found = Found::Gone;
            return false;
        }
        storedLastNo = row->textOrEmpty(QStringLiteral("LastChequeNo"));
        // Written back as loaded, a number raised meanwhile would give its cheques again.
        if (loaded_ && storedLastNo != loadedLastChequeNo_) {
            found = Found::OtherLastNo;
            return false;
        }
        // Set here as well as at the declaration, so it fits this pass even if the work is run
        // again after one that ended otherwise.
        found = Found::Loaded;
        RecordSetPtr written = c.GetRecordSet(s.sql, s.values);
        if (!written)
            return false;
        // Anything but exactly one row declines the transaction, and the user is told that the
        // client is gone.
        if (written->rowsAffected() != 1) {
            found = Found::Gone;
            return false;
        }
        // Its orders not yet sent go with it, or they would be sent under a retired number.
        if (clientNoChanged_)
            AccountRenumbering::movePendingOrders(c, {{whereSortCode, whereNo, newNo}});
        return true;
    });
    if (outcome == Transaction::Outcome::Declined) {
        // Nothing was loaded after an add that was cancelled: the statement addresses no one.
        if (!loaded_)
            return;
        if (found == Found::Gone)
            Platform::MsgBox(AccountRenumbering::clientGoneText(whereNo, whereSortCode, QLatin1String(kLoaded))
                                 + QStringLiteral(" Nothing was changed. Close this window and open the client again "
                                                  "from the register."),
                             Platform::vbExclamation, QStringLiteral("Client not updated"));
        else
            Platform::MsgBox(QStringLiteral("Another workstation changed the last cheque number of client %1 in branch "
                                            "%2 from %3 to %4 after this window loaded it. Nothing was changed, so "
                                            "that no cheque number is given twice. Close this window and open the "
                                            "client again from the register to edit it as it is now.")
                                 .arg(whereNo, whereSortCode, loadedLastChequeNo_, storedLastNo),
                             Platform::vbExclamation, QStringLiteral("Client not updated"));
        return;
    }
    // The number the row has once the update is stored: the read-back below must look under it,
    // and the next update must address it.
    const QString storedNo = clientNoChanged_ ? newNo : whereNo;
    // When the commit's answer was lost, the row is read back and its last cheque number compared
    // with the one written. If 15 was written, a stored 15 goes on, while 12 or no row at all
    // returns here.
    if (outcome == Transaction::Outcome::CommitUnknown
        && storedLastChequeNo(c, storedNo, whereSortCode) != std::optional<QString>(lastChequeNo))
        return; // not stored: the window still expects the client as loaded
    // Brings the remembered state up to what was just written. Without it, after a change from 10
    // to 20 a second update in this window would look for 10 and find no row.
    updatedClient_ = true;
    loaded_ = true;
    loadedLastChequeNo_ = lastChequeNo;
    loadedClientNo_ = storedNo;
}

// Deletes by the loaded number and branch, so an edited number box has no effect on which client
// goes. The log entry is written only once the transaction was not declined and no row was read
// back after an unknown commit.
void frmClientRegisterDetails::deleteClient()
{
    GenConnectionClass &c = connection();
    const QString clientNo = loadedClientNo_;
    const Transaction::Outcome outcome = Transaction::run(c, [&] {
        Transaction::lockNumbering(c, {branchSortCode_});
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("DELETE FROM clientdetails WHERE ClientNo = ? AND SortCode = ?"),
                                         {clientNo, branchSortCode_});
        // Deleting no row counts as declined, which leads to the message below that the client is
        // gone.
        return rs && rs->rowsAffected() > 0;
    });
    if (outcome == Transaction::Outcome::CommitUnknown && storedLastChequeNo(c, clientNo, branchSortCode_))
        return; // still registered: not deleted
    if (outcome != Transaction::Outcome::Declined) {
        // Keeps a second Delete in this window quiet: it finds no row either, but by this window's
        // own doing.
        deletedHere_ = true;
        GenModule::WriteLog(QLatin1String(AuditAction::DeletedClient), clientNo);
    } else if (loaded_ && !deletedHere_) {
        Platform::MsgBox(AccountRenumbering::clientGoneText(clientNo, branchSortCode_, QLatin1String(kLoaded))
                             + QStringLiteral(" Nothing was deleted. Close this window and open the client again "
                                              "from the register."),
                         Platform::vbExclamation, QStringLiteral("Client not deleted"));
    }
}

void frmClientRegisterDetails::saveClient()
{
    GenConnectionClass &c = connection();
    const QString name = typed(QStringLiteral("txtClientName"), true);
    const QString clientNo = typed(QStringLiteral("txtClientNo"), false);
    // A new number in the branch: taken under the lock like every change of one.
    const Transaction::Outcome outcome = Transaction::run(c, [&] {
        Transaction::lockNumbering(c, {branchSortCode_});
        // LastChequeNo is not among the columns, so the new row takes the table's own default for
        // it.
        return c.GetRecordSet(
                   QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                  "PreferedCurrency, DateRegistered, PreferedBookSize, AlternateClientNo) VALUES "
                                  "(?, ?, ?, ?, ?, ?, ?, ?)"),
                   {clientNo, name, branchSortCode_,
                    typed(QStringLiteral("cboAccountType"), true), typed(QStringLiteral("cboPreferedCurrency"), true),
                    dateText(), typed(QStringLiteral("cboPreferedBookSize"), true),
                    typed(QStringLiteral("txtAlternateClientNo"), false)})
               != nullptr;
    });
    if (outcome == Transaction::Outcome::CommitUnknown && !storedLastChequeNo(c, clientNo, branchSortCode_))
        return; // not stored: the dialog stays open to save it again
    // An added client is logged by name, whereas deleteClient logs the number.
    GenModule::WriteLog(QLatin1String(AuditAction::AddedClient), name);
    Platform::MsgBox(QStringLiteral("Your request for adding a new client was accomplished successfully."),
                     Platform::vbInformation, QStringLiteral("Saving Confirmation"));
    close();
}

// Runs the action of one toolbar key; a key that is not listed does nothing. Errors that carry a
// description pass through to the caller, and the rest of the branch is then skipped.
void frmClientRegisterDetails::onToolbarKey(const QString &key)
{
    if (key == QLatin1String("Edit")) {
        setMode(QStringLiteral("edit"));
        Platform::MsgBox(QStringLiteral("The system is ready for editing this record."));
        // The edit starts with the number counted as unchanged; updateClient picks its statement
        // by this flag.
        clientNoChanged_ = false;
        setToolbarState();
    } else if (key == QLatin1String("Update")) {
        // An update that was declined with a message also counts as finished here, so the window
        // returns to view; only an error without a description keeps it in edit mode.
        if (runQuietlyOnBroken([this] { updateClient(); }))
            toView();
    } else if (key == QLatin1String("Save")) {
        runQuietlyOnBroken([this] { saveClient(); });
    } else if (key == QLatin1String("Cancel")) {
        toView();
    } else if (key == QLatin1String("Delete")) {
        // The order of the conditions matters: deleteClient runs only after a Yes. Answering No
        // and a finished deletion both end in toView, while an error without a description returns
        // before it.
        if (Platform::MsgBox(QStringLiteral("This action will cause deletion of this active client details record. "
                                            "Please confirm if you want to delete anyway."),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
                == Platform::vbYes
            && !runQuietlyOnBroken([this] { deleteClient(); }))
            return;
        toView();
    } else if (key == QLatin1String("Print") || key == QLatin1String("Preview")) {
        toView();
    } else if (key == QLatin1String("Close")) {
        close();
    }
}
