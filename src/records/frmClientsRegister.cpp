/*
 * Lists the clients of one branch and starts the work on them: the modal client dialog, deletion,
 * the order series window and the printed list. A static description configures the ListingWindow
 * base, which calls back through the overridden hooks. For a listing the controls are read into a
 * Condition, which becomes SQL with bound values and is kept in lastCondition_, so that printing
 * can use it again. The text of cboBranch is the branch for all these actions, and onLoad fills it
 * first.
 */
#include "records/frmClientsRegister.h"
#include "reports/frmReportsViewer.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "records/AccountRenumbering.h"
#include "records/frmClientRegisterDetails.h"
#include "records/frmClientSeries.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using Records::ErrorTrap;

namespace {

// Holds data alone, read by the base class while it builds the window. The field names in the
// columns must be those that listSql selects, and the object names are used again as plain strings
// further down.
ListingDescription clientsDescription()
{
    ListingDescription s;
    s.objectName = QStringLiteral("frmClientsRegister");
    s.caption = QStringLiteral("Clients Register");
    s.captionWithUser = true;
    s.listName = QStringLiteral("lstClientsRegister");
    s.columns = {{QStringLiteral("Client No"), QStringLiteral("ClientNo"), Records::CellFormat::Text, 110},
                 {QStringLiteral("Alternate Account"), QStringLiteral("AlternateClientNo"), Records::CellFormat::Text, 110},
                 {QStringLiteral("Client Name"), QStringLiteral("ClientName"), Records::CellFormat::Text, 180},
                 {QStringLiteral("Account Type"), QStringLiteral("AccountType")},
                 {QStringLiteral("Prefered Currency"), QStringLiteral("PreferedCurrency")},
                 {QStringLiteral("Date Registered"), QStringLiteral("DateRegistered"), Records::CellFormat::ShortMonthDate},
                 {QStringLiteral("Book Size"), QStringLiteral("PreferedBookSize"), Records::CellFormat::Text, 80},
                 {QStringLiteral("Last Cheque No"), QStringLiteral("LastChequeNo")}};
    s.searchLabel = {QStringLiteral("lblSearchStr"), QStringLiteral("Search String")};
    s.filterBox = {QStringLiteral("chkFilterAsYouType"), QStringLiteral("Filter As You Type")};
    s.trimSearch = true;
    s.optionFrame = {QStringLiteral("fraFilterType"), QStringLiteral("Filter type")};
    // The object name of the chosen option comes back as Condition::option and is compared with
    // these exact strings in conditionSql. A name changed here alone would make that option search
    // all five columns.
    s.options = {{QStringLiteral("optSearchFromNo"), QStringLiteral("Search from client number")},
                 {QStringLiteral("optSerchFromName"), QStringLiteral("Search from client name")},
                 {QStringLiteral("optSearchAll"), QStringLiteral("Search from possible details")}};
    s.initialOption = 2;
    s.sortLabel = {QStringLiteral("lblSortBy"), QStringLiteral("Sort By")};
    s.filterFrameName = QStringLiteral("fraListFilter");
    s.toolbarName = QStringLiteral("tblClientRegister");
    s.toolbar = {{QStringLiteral("Add"), QStringLiteral("Add A new Client")},
                 {QStringLiteral("Edit"), QStringLiteral("Edit the selected client")},
                 {QStringLiteral("Update"), QStringLiteral("Update The Changes Made")},
                 {QStringLiteral("Cancel"), QStringLiteral("Cancel The Changes made")},
                 {QStringLiteral("Delete"), QStringLiteral("Delete The selected Record")},
                 {QStringLiteral("Search"), QStringLiteral("Search  for a record")},
                 {QStringLiteral("Refresh"), QStringLiteral("Refresh")}};
    // The constructor fetches cmdListSeries and cmdPrintList by these names to connect them, so a
    // name must be changed in both places.
    s.buttons = {{QStringLiteral("cmdListClients"), QStringLiteral("&List Clients")},
                 {QStringLiteral("cmdListSeries"), QStringLiteral("List &Series")},
                 {QStringLiteral("cmdPrintList"), QStringLiteral("&Print List")},
                 {QStringLiteral("cmdClose"), QStringLiteral("&Close")}};
    s.buttonsInFilterFrame = true;
    s.listButton = QStringLiteral("cmdListClients");
    s.minimumSize = {9500, 9550, 5100, 5100};
    s.listOnLoad = false;
    s.listOffThread = true;
    s.filterPause = 300;
    s.listTrap = {QStringLiteral("Clients Listing Error")};
    s.loadTrap = {QStringLiteral("Loading Error")};
    s.toolbarTrap = {QStringLiteral("Toolbar activation error")};
    return s;
}

// Holds the one runner that all windows of this class share. It is returned by reference so that
// setDialogRunner can assign to it, and as a function static it exists before its first use,
// whatever the order of initialisation.
frmClientsRegister::DialogRunner &dialogRunner()
{
    static frmClientsRegister::DialogRunner runner = [](frmClientRegisterDetails &d) { d.exec(); };
    return runner;
}

} // namespace

// An empty runner restores the normal modal exec(), which lets a test undo its replacement by
// passing {}.
void frmClientsRegister::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = runner ? std::move(runner) : [](frmClientRegisterDetails &d) { d.exec(); };
}

frmClientsRegister::frmClientsRegister(QWidget *parent) : ListingWindow(clientsDescription(), parent)
{
    auto *label = new QLabel(QStringLiteral("Branch"), filterGrid()->parentWidget());
    label->setObjectName(QStringLiteral("lblBranch"));
    cboBranch = new QComboBox(filterGrid()->parentWidget());
    cboBranch->setObjectName(QStringLiteral("cboBranch"));
    // A sort code may be typed as well as picked. NoInsert keeps Enter from adding the typed text
    // to the list of branches.
    cboBranch->setEditable(true);
    cboBranch->setInsertPolicy(QComboBox::NoInsert);
    filterGrid()->addWidget(label, 0, 0);
    filterGrid()->addWidget(cboBranch, 0, 1, 1, 3);
    // Connected before the load, so that the texts set while the branch box is filled also pass
    // through cboBranch_Change.
    connect(cboBranch, &QComboBox::editTextChanged, this, &frmClientsRegister::cboBranch_Change);
    connect(button(QStringLiteral("cmdListSeries")), &QPushButton::clicked, this,
            &frmClientsRegister::cmdListSeries_Click);
    connect(button(QStringLiteral("cmdPrintList")), &QPushButton::clicked, this, &frmClientsRegister::cmdPrintList_Click);
    // Comes last because loading needs cboBranch, and because virtual calls made while the base
    // constructor runs would not reach the overrides of this class.
    Form_Load();
}

void frmClientsRegister::onLoad()
{
    // The caption comes first, so a failing branch list leaves it in place.
    setWindowTitle(Records::captionWithUser(description().caption));
    RecordSetPtr branches = Records::requireRecordSet(
        connection(), {QStringLiteral("SELECT SortCode,BranchName FROM branches ORDER BY BranchName ASC"), {}});
    // Clearing first keeps a repeated load from doubling the entries. Each entry is sort code,
    // tab, branch name, such as "01001", tab, "Main Street"; cboBranch_Change cuts the tab and the
    // name off once an entry becomes the text.
    cboBranch->clear();
    for (const auto &row : branches->rows())
        cboBranch->addItem(row[0].toString() + QLatin1Char('\t') + row[1].toString());
    // Filling an empty combo box makes its first entry current, so the preset branch has to be
    // written after the loop.
    cboBranch->setEditText(GenModule::sortCode);

    // DESC gives one row per column of the table with its name in "Field", so the sort box offers
    // real column names that can go into ORDER BY.
    RecordSetPtr columns = Records::requireRecordSet(connection(), {QStringLiteral("DESC clientdetails"), {}});
    sortBy()->clear();
    for (; !columns->eof(); columns->moveNext()) {
        sortBy()->addItem(columns->field(QStringLiteral("Field")).toString());
        // Each added column becomes the current one, so the table's last column is the sort order
        // until the user picks another.
        sortBy()->setCurrentIndex(sortBy()->count() - 1);
    }
}

// Reduces a picked entry to its sort code. With "01001", tab, "Main Street" the tab is at index 5
// and the first 5 characters stay. Setting that text raises the change signal again, but the
// second call finds no tab and ends, so there is no endless loop.
void frmClientsRegister::cboBranch_Change()
{
    const QString text = cboBranch->currentText();
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        cboBranch->setEditText(text.left(tab));
}

// Tests the length alone: "0100" is refused with a box, "01001" passes. A code that belongs to no
// branch also passes and simply matches no client.
bool frmClientsRegister::branchChosen()
{
    if (cboBranch->currentText().length() >= 5)
        return true;
    Platform::MsgBox(QStringLiteral("You have not specified the branch to list clients in. Please choose from the drop "
                                    "doen box."),
                     Platform::vbInformation, QStringLiteral("Incomplete Data"));
    return false;
}

// Puts the branch check in front of a listing; when it answers false, the user has already been
// told why.
bool frmClientsRegister::listAllowed() { return branchChosen(); }

// The values stand in the order of the fields of Condition. Without a current sort entry the
// column stays empty, and conditionSql then leaves ORDER BY out.
frmClientsRegister::Condition frmClientsRegister::currentCondition() const
{
    return {chosenOption(), cboBranch->currentText().trimmed(), searchBox()->text().trimmed(),
            sortBy()->currentIndex() >= 0 ? sortBy()->currentText().trimmed() : QString()};
}

// With optSearchFromNo, branch "01001", search "12", sort column ClientName and no prefix this
// gives SortCode = ? AND (ClientNo LIKE ?) ORDER BY the quoted ClientName. The values appended are
// "01001" and the pattern made from "12". A caller with marks of its own before this text must
// have appended their values first.
QString frmClientsRegister::conditionSql(const Condition &c, const QString &columnPrefix, QVariantList &values)
{
    // Appends the value and returns its mark in one step, so marks and values stay in the same
    // order and number.
    auto value = [&values](const QString &v, bool pattern) {
        values << (pattern ? Records::likePattern(v) : v);
        return QStringLiteral("?");
    };
    // An option that is neither of the two named ones, an empty one included, searches all five
    // columns.
    QStringList searched;
    if (c.option == QLatin1String("optSearchFromNo"))
        searched = {QStringLiteral("ClientNo")};
    else if (c.option == QLatin1String("optSerchFromName"))
        searched = {QStringLiteral("ClientName")};
    else
        searched = {QStringLiteral("ClientName"), QStringLiteral("ClientNo"), QStringLiteral("AccountType"),
                    QStringLiteral("PreferedCurrency"), QStringLiteral("PreferedBookSize")};
    // The parentheses keep the OR terms within the branch. AND binds tighter than OR, so without
    // them a match in the second or a later column would bring in clients of other branches.
    QString sql = columnPrefix + QStringLiteral("SortCode = ") + value(c.branch, false) + QStringLiteral(" AND (");
    QStringList terms;
    for (const QString &column : searched)
        terms << columnPrefix + column + QStringLiteral(" LIKE ") + value(c.search, true);
    sql += terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // A column name cannot be bound as a value, so it goes into the text as a quoted identifier.
    if (!c.sortColumn.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + columnPrefix + Records::quotedIdentifier(c.sortColumn);
    return sql;
}

ReportQuery frmClientsRegister::printStatement(const Condition &c)
{
    // The report's connection is on the configured database, so no schema is named.
    ReportQuery q;
    // Both tables have a SortCode, so the condition needs the clientdetails1 prefix to be
    // unambiguous. The join adds the branch name and drops clients whose sort code has no row in
    // branches. There is no LIMIT, so the print can hold more clients than the list.
    q.sql = QStringLiteral("SELECT clientdetails1.`ClientNo`, clientdetails1.`ClientName`, clientdetails1.`SortCode`, "
                           "clientdetails1.`AccountType`, clientdetails1.`PreferedCurrency`, "
                           "clientdetails1.`DateRegistered`, clientdetails1.`LastChequeNo`, "
                           "clientdetails1.`PreferedBookSize`, branches1.`BranchName` "
                           "FROM `clientdetails` clientdetails1, `branches` branches1 "
                           "WHERE clientdetails1.`SortCode` = branches1.`SortCode` AND ")
            + conditionSql(c, QStringLiteral("clientdetails1."), q.values);
    return q;
}

// The text from conditionSql ends with the ordering, so LIMIT has to follow it. Were MaxListRows
// 1000, the statement would ask for 1001 rows.
QString frmClientsRegister::listSql(const Condition &c, QVariantList &values)
{
    // No index serves a search inside the texts, so the branch's part of the primary key
    // is read in order; the name index would cost a lookup per row.
    // The list counts at most MaxListRows; one row more tells that there were more, and
    // the server neither sorts nor sends the rest of a large branch.
    return QStringLiteral("SELECT ClientNo, AlternateClientNo, ClientName, AccountType, PreferedCurrency, "
                          "DateRegistered, PreferedBookSize, LastChequeNo FROM clientdetails USE INDEX (PRIMARY) WHERE ")
           + conditionSql(c, QString(), values) + QStringLiteral(" LIMIT %1").arg(Records::MaxListRows + 1);
}

// Stores the condition before its SQL is built, so the print can repeat what was listed. With no
// option chosen the previous condition is listed again.
Records::SqlStatement frmClientsRegister::listStatement()
{
    if (!chosenOption().isEmpty())
        lastCondition_ = currentCondition();
    Records::SqlStatement s;
    s.sql = listSql(lastCondition_, s.values);
    return s;
}

// The dialog lives on the stack until afterClose has run, so afterClose can still read its
// results, but neither callback may keep the reference. The callbacks may capture the caller's
// locals by reference because everything finishes before this returns.
void frmClientsRegister::runDialog(const std::function<void(frmClientRegisterDetails &)> &prepare,
                                   const std::function<void(frmClientRegisterDetails &)> &afterClose)
{
    frmClientRegisterDetails dialog(this);
    prepare(dialog);
    dialogRunner()(dialog);
    if (afterClose)
        afterClose(dialog);
}

void frmClientsRegister::onToolbarKey(const QString &key)
{
    const QString branch = cboBranch->currentText();
    if (key == QLatin1String("Add")) {
        runDialog([&](frmClientRegisterDetails &d) { d.addClient(branch); });
    } else if (key == QLatin1String("Edit")) {
        const QString clientNo = list()->selectedText();
        runDialog([&](frmClientRegisterDetails &d) { d.loadClient(clientNo, branch); });
    } else if (key == QLatin1String("Update")) {
        // The number is read before the dialog opens, so the log entry names the client that was
        // loaded.
        const QString clientNo = list()->selectedText();
        runDialog([&](frmClientRegisterDetails &d) { d.loadClient(clientNo, branch); },
                  [&](frmClientRegisterDetails &d) {
                      // The audit trail names only updates that were stored.
                      if (d.updatedClient())
                          GenModule::WriteLog(QLatin1String(AuditAction::UpdatedClient), clientNo);
                  });
    } else if (key == QLatin1String("Cancel") || key == QLatin1String("Refresh")) {
        runList();
    } else if (key == QLatin1String("Delete")) {
        if (Platform::MsgBox(QStringLiteral("This action will permanently delete this client account records.Please "
                                            "confirm if you want to delete it."),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete confirmation"))
            == Platform::vbYes) {
            // A false answer means the failure has been shown, and the list is left as it was.
            if (deleteClient(list()->selectedText(), branch))
                runList();
        }
    } else if (key == QLatin1String("Search")) {
        searchBox()->setText(QStringLiteral("Type letters or digits to search for a client"));
    }
}

// Returns true when the list should be made again: after a deletion, but also when the client was
// already gone. False is kept for a failure that had its box; other errors are rethrown to the
// caller.
bool frmClientsRegister::deleteClient(const QString &clientNo, const QString &sortCode)
{
    GenConnectionClass &c = connection();
    Transaction::Outcome outcome = Transaction::Outcome::Committed;
    try {
        outcome = Transaction::run(c, [&] {
            // Order entry checks the client under this lock, so no order is saved
            // for it once it is gone.
            Transaction::lockNumbering(c, {sortCode});
            // Both keys are needed, so that a client with the same number in another branch is
            // left alone.
            RecordSetPtr rs = c.GetRecordSet(
                QStringLiteral("DELETE FROM clientdetails WHERE ClientNo = ? AND SortCode = ?"), {clientNo, sortCode});
            if (!rs)
                Transaction::fail(c);
            // No affected row makes the outcome Declined, which is reported after the transaction
            // has ended, so the message box does not hold the branch's lock.
            return rs->rowsAffected() > 0;
        });
    } catch (const VbError &e) {
        // An empty description marks an error the user has already seen; rethrowing it would lead
        // to a second, blank message.
        if (e.description.isEmpty())
            return false; // GetRecordSet showed its box
        throw;
    }
    if (outcome == Transaction::Outcome::Declined)
        Platform::MsgBox(AccountRenumbering::clientGoneText(clientNo, sortCode, QStringLiteral("the list was made"))
                             + QStringLiteral(" Nothing was deleted; the list now shows the clients of the branch as "
                                              "they are."),
                         Platform::vbExclamation, QStringLiteral("Client not deleted"));
    // After a lost answer to COMMIT the list shows whether the client went.
    return true;
}

void frmClientsRegister::onDoubleClick()
{
    if (!branchChosen())
        return;
    const QString clientNo = list()->selectedText();
    const QString branch = cboBranch->currentText();
    runDialog([&](frmClientRegisterDetails &d) { d.loadClient(clientNo, branch); });
}

// The client is loaded before the window is shown, so it appears with its list filled. A new
// window starts with the dates its constructor set.
void frmClientsRegister::cmdListSeries_Click()
{
    if (!branchChosen())
        return;
    const QString clientNo = list()->hasSelection() ? list()->selectedText() : QString();
    auto *series = Records::openWindow<frmClientSeries>(QStringLiteral("frmClientSeries"));
    series->loadClient(cboBranch->currentText(), clientNo);
    ChildWindows::show(series);
}

// Prints the condition of the last listing even if the user has since changed the search, branch
// or order, so the paper agrees with the list on screen.
void frmClientsRegister::cmdPrintList_Click()
{
    Records::runTrapped({QStringLiteral("Loading Error"), ErrorTrap::Kind91::NumberedBox}, [this] {
        // Before the first listing the list's own controls give the condition.
        const Condition c = lastCondition_.isEmpty() ? currentCondition() : lastCondition_;
        const ReportQuery q = printStatement(c);
        Reports::load_Reports(QStringLiteral("ClietsRegisterdetails"), q.sql, q.values);
    });
}
