/*
 * Lists the account types that match a search text and lets the user add, open, delete and print
 * them. The description at the top configures the shared listing window; this class supplies the
 * statement it runs and the reactions to its toolbar, double click and print button. Adding and
 * opening hand over to the properties window, which does its own reading and writing. The printed
 * list has a query of its own, built from the same search box but with other conditions and
 * another order than the list on screen.
 */
#include "records/frmAccountTypesListing.h"
#include "reports/frmReportsViewer.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "records/frmAccountTypeProperties.h"

#include <QLineEdit>
#include <QPushButton>

using Records::ErrorTrap;

namespace {

// The second text of a column is the name of a result column in accountTypeListStatement, so
// Serial and Status are the aliases made there and not names in the table. Changing an alias means
// changing it in both places.
ListingDescription accountTypesDescription()
{
    ListingDescription s;
    s.objectName = QStringLiteral("frmAccountTypesListing");
    s.caption = QStringLiteral("Account Types Listing");
    s.listName = QStringLiteral("lstAccountTypesListing");
    s.columns = {{QStringLiteral("Serial"), QStringLiteral("Serial"), Records::CellFormat::NumberWithBlank, 60},
                 {QStringLiteral("Account Type"), QStringLiteral("AccountType"), Records::CellFormat::Text, 140},
                 {QStringLiteral("DateCreated"), QStringLiteral("DateCreated"), Records::CellFormat::ShortMonthDate},
                 {QStringLiteral("Status"), QStringLiteral("Status"), Records::CellFormat::Text, 70},
                 {QStringLiteral("Identifier"), QStringLiteral("AccountTypeIdentifier"),
                  Records::CellFormat::NumberWithBlank, 70},
                 {QStringLiteral("Alias"), QStringLiteral("AccountTypeAlias"), Records::CellFormat::Text, 70},
                 {QStringLiteral("Description"), QStringLiteral("Description"), Records::CellFormat::Text, 200}};
    s.searchLabel = {QStringLiteral("Label1"), QStringLiteral("Search Account Types")};
    s.filterBox = {QStringLiteral("chkFilter"), QStringLiteral("Filter as you type")};
    s.sortLabel = {QStringLiteral("lblSort"), QStringLiteral("Sort By")};
    s.sortItems = {QStringLiteral("AccountType"), QStringLiteral("DateCreated"), QStringLiteral("Description"),
                   QStringLiteral("IsEnabled")};
    s.initialSort = QStringLiteral("AccountType");
    s.sortMethodLabel = {QStringLiteral("lblSortMethod"), QStringLiteral("Sort Method")};
    s.toolbarName = QStringLiteral("tblAccountTypes");
    s.toolbar = {{QStringLiteral("Add"), QStringLiteral("Add New Account Type")},
                 {QStringLiteral("Edit"), QString()},
                 {QStringLiteral("Update"), QString()},
                 {QStringLiteral("Cancel"), QString()},
                 {QStringLiteral("Delete"), QStringLiteral("Delete Selected Account Type")},
                 {QStringLiteral("Search"), QString()},
                 {QStringLiteral("Refresh"), QStringLiteral("Refresh Account Types")}};
    s.buttons = {{QStringLiteral("cmdPrintList"), QStringLiteral("Print List")},
                 {QStringLiteral("cmdList"), QStringLiteral("&List")},
                 {QStringLiteral("cmdClose"), QStringLiteral("&Close")}};
    s.listButton = QStringLiteral("cmdList");
    s.statusBarName = QStringLiteral("stbAccountTypes");
    // The four numbers are, in order, the width below which the window is too narrow, the width it
    // then gets, and the same pair for the height. At 15 twips to a pixel the window is kept at
    // 638 by 291 pixels or more.
    s.minimumSize = {9570, 9570, 4365, 4365};
    // The list procedure reports nothing itself: each caller has its box.
    s.listTrap = ErrorTrap::none();
    s.listButtonTrap = {QStringLiteral("Listing Error")};
    s.loadTrap = {QStringLiteral("Listing Error")};
    // Error 91, a statement without a record set, is handled differently by the next traps: a
    // search names the number, while the toolbar and the double click show a box without text.
    s.searchTrap = {QStringLiteral("Searching Error"), ErrorTrap::Kind91::NumberedBox};
    s.toolbarTrap = {QStringLiteral("Action Error"), ErrorTrap::Kind91::EmptyBox};
    s.doubleClickTrap = {QStringLiteral("Loading Error"), ErrorTrap::Kind91::EmptyBox};
    return s;
}

// An open properties window is used again, so adding or opening a second type replaces what it
// shows. A new one is not visible yet; the callers fill it first and then show it.
frmAccountTypeProperties *properties()
{
    return Records::openWindow<frmAccountTypeProperties>(QStringLiteral("frmAccountTypeProperties"));
}

} // namespace

frmAccountTypesListing::frmAccountTypesListing(QWidget *parent) : ListingWindow(accountTypesDescription(), parent)
{
    connect(button(QStringLiteral("cmdPrintList")), &QPushButton::clicked, this,
            &frmAccountTypesListing::cmdPrintList_Click);
    // Called from this constructor and not left to the base class, because overrides such as
    // listStatement can be reached only once construction has got this far.
    Form_Load();
}

// Static, so the statement depends on nothing but its two arguments. One pattern is bound three
// times, once for each LIKE. ELT counts from 1: IsEnabled 0 picks 'Disabled', 1 picks 'Enabled',
// and NULL or another value gives a NULL status. The sort clause is joined on as text, since a
// placeholder cannot stand for a column name or a direction; it has to bring its own leading
// blank.
Records::SqlStatement frmAccountTypesListing::accountTypeListStatement(const QString &searchText,
                                                                       const QString &orderBy)
{
    const QString pattern = Records::likePattern(searchText);
    return {QStringLiteral("SELECT AccountTypeSerial AS Serial,AccountType,AccountTypeAlias,AccountTypeIdentifier,"
                           "DateCreated,ELT(IsEnabled+1,'Disabled','Enabled') AS Status,Description FROM accounttypes "
                           "WHERE AccountType LIKE ? OR DateCreated LIKE ? OR Description LIKE ?")
                + orderBy,
            {pattern, pattern, pattern}};
}

// Searches the type and its alias, where the list on screen searches type, date and description,
// so the two can hold different rows for one search text. Ascending IsEnabled puts disabled types
// (0) before enabled ones (1).
ReportQuery frmAccountTypesListing::printStatement(const QString &searchText)
{
    // The report's connection is on the configured database, so no schema is named.
    const QString p = Records::likePattern(searchText.trimmed());
    return {QStringLiteral("SELECT accounttypes1.`AccountType`, accounttypes1.`Description`, "
                           "accounttypes1.`AccountTypeSerial`, accounttypes1.`AccountTypeAlias`, "
                           "accounttypes1.`AccountTypeIdentifier`, accounttypes1.`IsEnabled`, "
                           "accounttypes1.`DateCreated` From `accounttypes` accounttypes1 "
                           "WHERE accounttypes1.AccountType LIKE ? OR accounttypes1.AccountTypeAlias LIKE ? "
                           "ORDER BY accounttypes1.IsEnabled ASC"),
            {p, p}};
}

Records::SqlStatement frmAccountTypesListing::listStatement()
{
    return accountTypeListStatement(searchBox()->text(), orderByClause());
}

void frmAccountTypesListing::onToolbarKey(const QString &key)
{
    if (key == QLatin1String("Add")) {
        frmAccountTypeProperties *w = properties();
        // Fills the boxes before the window is shown, so the contents of an earlier account type
        // do not appear first.
        w->addNewAccountType();
        ChildWindows::show(w);
    } else if (key == QLatin1String("Delete")) {
        // The selected text is the serial as the list displays it, and it is converted back to a
        // number for the DELETE. The list is run again after either answer, which takes a deleted
        // row off the screen.
        if (Platform::MsgBox(QStringLiteral("This action will delete the selected account type permanently. Do you "
                                            "want to proceed with this action?"),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
            == Platform::vbYes)
            connection().GetRecordSet(QStringLiteral("DELETE FROM accounttypes WHERE AccountTypeSerial = ?"),
                                      {qint64(VbText::toNumber(list()->selectedText()))});
        runList();
    } else if (key == QLatin1String("Refresh")) {
        runList();
    }
}

// A serial that is no longer in the table is reported by loadAccountType itself, and the window is
// shown all the same.
void frmAccountTypesListing::onDoubleClick()
{
    frmAccountTypeProperties *w = properties();
    w->loadAccountType(list()->selectedText());
    ChildWindows::show(w);
}

void frmAccountTypesListing::cmdPrintList_Click()
{
    // The print button is connected straight to this slot, so it needs a trap of its own: an
    // exception must not travel on into Qt's signal handling. The text is read at the moment of
    // the click, even if the list on screen was run with an earlier one.
    Records::runTrapped({QStringLiteral("Printing List Error")}, [this] {
        const ReportQuery q = printStatement(searchBox()->text());
        Reports::load_Reports(QStringLiteral("Account Types"), q.sql, q.values);
    });
}
