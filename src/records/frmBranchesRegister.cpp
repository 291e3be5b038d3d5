/*
 * Lists the branches that match a search text in a chosen set of columns, and removes single
 * branches or the blank ones in one go. The description sets up the shared listing window, which
 * asks listStatement for its query; the chosen option decides which columns are searched. Adding,
 * editing and double clicking pass a sort code to the details window, which loads, shows and
 * stores the branch itself. Deletions run from here, after a question, and the list is then run
 * again.
 */
#include "records/frmBranchesRegister.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "records/frmBranchRegisterDetails.h"

#include <QLineEdit>
#include <QPushButton>

using Records::ErrorTrap;

namespace {

ListingDescription branchDescription()
{
    ListingDescription s;
    s.objectName = QStringLiteral("frmBranchesRegister");
    s.caption = QStringLiteral("Branches Register");
    s.captionWithUser = true;
    s.listName = QStringLiteral("lstBranchesRegister");
    // The second text of each column must be a column of the SELECT in branchListStatement.
    s.columns = {{QStringLiteral("Sortcode"), QStringLiteral("SortCode")},
                 {QStringLiteral("Branch Name"), QStringLiteral("BranchName"), Records::CellFormat::Text, 160},
                 {QStringLiteral("Branch Code"), QStringLiteral("BranchCode")},
                 {QStringLiteral("Telephone No"), QStringLiteral("TelephoneNo")},
                 {QStringLiteral("Email"), QStringLiteral("Email"), Records::CellFormat::Text, 140},
                 {QStringLiteral("Country"), QStringLiteral("Country")},
                 {QStringLiteral("Province"), QStringLiteral("Province")},
                 {QStringLiteral("District"), QStringLiteral("District")},
                 {QStringLiteral("Town"), QStringLiteral("Town")}};
    s.searchLabel = {QStringLiteral("Label1"), QStringLiteral("Search Branch")};
    s.filterBox = {QStringLiteral("chkFilter"), QStringLiteral("Filter as you type")};
    s.trimSearch = true;
    s.optionFrame = {QStringLiteral("fraFilterField"), QStringLiteral("Filtering field")};
    // The name of the chosen option is what branchListStatement receives, so these names are
    // compared there letter by letter.
    s.options = {{QStringLiteral("optAll"), QStringLiteral("All posible fields")},
                 {QStringLiteral("optBranch"), QStringLiteral("Branch name")},
                 {QStringLiteral("optLocation"), QStringLiteral("Location(district, building,location)")}};
    s.sortLabel = {QStringLiteral("lblSort"), QStringLiteral("Sort By")};
    s.sortItems = {QStringLiteral("BranchName"), QStringLiteral("District"), QStringLiteral("Province"),
                   QStringLiteral("SortCode")};
    s.initialSort = QStringLiteral("SortCode");
    s.sortMethodLabel = {QStringLiteral("lblSortMethod"), QStringLiteral("Sort Method")};
    s.toolbarName = QStringLiteral("tblAccountTypes");
    s.toolbar = {{QStringLiteral("Add"), QStringLiteral("Add New Branch")},
                 {QStringLiteral("Edit"), QStringLiteral("Edit Branch")},
                 {QStringLiteral("Update"), QStringLiteral("Update Branch")},
                 {QStringLiteral("Cancel"), QStringLiteral("Cancel")},
                 {QStringLiteral("Delete"), QStringLiteral("Delete Current Branch")},
                 {QStringLiteral("Search"), QStringLiteral("Search For A Branch")},
                 {QStringLiteral("Refresh"), QStringLiteral("Refresh Branches")}};
    s.buttons = {{QStringLiteral("cmdDeleteUnused"), QStringLiteral("Delete Unused")},
                 {QStringLiteral("cmdList"), QStringLiteral("&List")},
                 {QStringLiteral("cmdClose"), QStringLiteral("&Close")}};
    s.listButton = QStringLiteral("cmdList");
    // Thresholds and new sizes differ slightly here: a window narrower than 9900 twips (660
    // pixels) is set to 9915 (661), and one lower than 5805 (387 pixels) to 5850 (390).
    s.minimumSize = {9900, 9915, 5805, 5850};
    // The list procedure has a title of its own here, so a failed listing is reported under it
    // whichever button started the run.
    s.listTrap = {QStringLiteral("Branch listing error")};
    s.loadTrap = {QStringLiteral("Loading error")};
    s.doubleClickTrap = {QStringLiteral("Loading error")};
    s.toolbarTrap = {QStringLiteral("Action error")};
    return s;
}

// No call to show the window is needed, because the details window shows itself once its branch is
// loaded. An open one is used again and switches to the new branch.
void loadBranch(const QString &sortCode)
{
    Records::openWindow<frmBranchRegisterDetails>(QStringLiteral("frmBranchRegisterDetails"))->loadBranch(sortCode);
}

} // namespace

frmBranchesRegister::frmBranchesRegister(QWidget *parent) : ListingWindow(branchDescription(), parent)
{
    connect(button(QStringLiteral("cmdDeleteUnused")), &QPushButton::clicked, this,
            &frmBranchesRegister::cmdDeleteUnused_Click);
    // Comes last, when the button is connected and this class's overrides are in force; a call
    // from the base constructor would not reach them.
    Form_Load();
}

// Joins one LIKE term per searched column with OR. For optBranch the condition is "BranchName LIKE
// ?" with one value; for optLocation it is the same on Address. Any other option, an empty one
// included, searches five columns and binds five values.
Records::SqlStatement frmBranchesRegister::branchListStatement(const QString &option, const QString &searchText,
                                                               const QString &orderBy)
{
    QStringList columns;
    if (option == QLatin1String("optBranch"))
        columns = {QStringLiteral("BranchName")};
    else if (option == QLatin1String("optLocation"))
        columns = {QStringLiteral("Address")};
    else
        columns = {QStringLiteral("BranchName"), QStringLiteral("SortCode"), QStringLiteral("District"),
                   QStringLiteral("ContactName"), QStringLiteral("Address")};
    Records::SqlStatement s;
    QStringList terms;
    // Term and value are added in the same pass, so the number of placeholders and of bound values
    // cannot drift apart. The column names come from the fixed lists above and can go into the
    // text; the search text is bound.
    for (const QString &c : columns) {
        terms << c + QStringLiteral(" LIKE ?");
        s.values << Records::likePattern(searchText);
    }
    // The OR terms stand without brackets. A further condition joined with AND would bind to the
    // last term alone unless brackets are put around them. The sort clause follows directly and
    // must begin with a blank.
    s.sql = QStringLiteral("SELECT SortCode, BranchName, BranchCode, ClearingCode, TelephoneNo, Email, Country, "
                           "Province, District, Town FROM branches WHERE ")
            + terms.join(QStringLiteral(" OR ")) + orderBy;
    return s;
}

Records::SqlStatement frmBranchesRegister::listStatement()
{
    return branchListStatement(chosenOption(), searchBox()->text().trimmed(), orderByClause());
}

void frmBranchesRegister::onToolbarKey(const QString &key)
{
    if (key == QLatin1String("Add")) {
        // The word "new" stands in place of a sort code and makes the details window open a blank
        // branch.
        loadBranch(QStringLiteral("new"));
    } else if (key == QLatin1String("Edit")) {
        loadBranch(list()->selectedText().trimmed());
    } else if (key == QLatin1String("Update") || key == QLatin1String("Cancel") || key == QLatin1String("Refresh")) {
        // Update and Cancel have nothing to store here, as editing takes place in the details
        // window, so they reload the list just as Refresh does.
        runList();
    } else if (key == QLatin1String("Delete")) {
        // The sort code is bound as text, without the number conversion a numeric key would need.
        // The list is run again after a No as well.
        if (Platform::MsgBox(QStringLiteral("Are you sure you want to delete the selected branch? To delete click "
                                            "'Yes' else click 'No'."),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
            == Platform::vbYes)
            connection().GetRecordSet(QStringLiteral("DELETE FROM branches WHERE SortCode = ?"),
                                      {list()->selectedText().trimmed()});
        runList();
    }
}

void frmBranchesRegister::onDoubleClick() { loadBranch(list()->selectedText()); }

void frmBranchesRegister::cmdDeleteUnused_Click()
{
    // This slot is connected directly to the button and so brings its own trap. If the DELETE
    // yields no record set, requireRecordSet raises error 91 and the box names that number.
    Records::runTrapped({QStringLiteral("Loading Error"), ErrorTrap::Kind91::NumberedBox}, [this] {
        // A branch goes only when name and code are both missing, each either NULL or an empty
        // text. One with a name but no code stays. The test for empty texts matters because the
        // details window stores a blank new branch with '' and not with NULL.
        if (Platform::MsgBox(QStringLiteral("Are you sure you want to delete the un-used branches. These are "
                                            "branches that have no name and branch code."),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
            == Platform::vbYes)
            Records::requireRecordSet(connection(),
                                      {QStringLiteral("DELETE FROM branches WHERE (BranchName IS NULL OR BranchName = '') "
                                                      "AND (BranchCode IS NULL OR BranchCode = '')"),
                                       {}});
        // Skipped when the DELETE throws, so the list then stays as it was; after a No it is still
        // reloaded.
        runList();
    });
}
