/*
 * Edits one row of the branches table through a table model and a widget mapper, both of which
 * hold changes back until told to write. loadBranch narrows the model to one sort code, or inserts
 * a blank row for "new", and points the mapper at it. Typing stays in the boxes until writeRow
 * moves it into the model and submits it; addingRow_ tells it whether that row is new. After a
 * write the model is filtered again by the key just written, so the window keeps its row even when
 * the sort code was changed. Database failures become exceptions through failWith.
 */
#include "records/frmBranchRegisterDetails.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QDataWidgetMapper>
#include <QLineEdit>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>

namespace {

// A box name is a three-letter prefix followed by the exact column name, because columnOf cuts off
// the first three characters: txtBuilding_Floor is bound to Building_Floor and cboProvince to
// Province. A new box needs a column of that name. The double ampersand in a caption is shown as
// one; a single one would mark a shortcut letter.
DetailsDescription branchDetailsDescription()
{
    DetailsDescription s;
    s.objectName = QStringLiteral("frmBranchRegisterDetails");
    s.caption = QStringLiteral("Branch Details");
    s.toolbarName = QStringLiteral("tblDetails");
    s.toolbar = DetailsWindow::familyToolbar();
    s.frames = {{QStringLiteral("fraLocation"), QStringLiteral("Locational Details")}};
    const QString loc = QStringLiteral("fraLocation");
    s.fields = {{QStringLiteral("txtSortCode"), QStringLiteral("SortCode:")},
                {QStringLiteral("txtBranchName"), QStringLiteral("BranchName:")},
                {QStringLiteral("txtBranchCode"), QStringLiteral("BranchCode:")},
                {QStringLiteral("txtClearingCode"), QStringLiteral("ClearingCode:")},
                {QStringLiteral("txtContactName"), QStringLiteral("ContactName:")},
                {QStringLiteral("txtAddress"), QStringLiteral("Address:")},
                {QStringLiteral("txtMobile"), QStringLiteral("Mobile:")},
                {QStringLiteral("txtEmail"), QStringLiteral("Email:")},
                {QStringLiteral("txtFax"), QStringLiteral("Fax:")},
                {QStringLiteral("txtTelephoneNo"), QStringLiteral("TelephoneNo:")},
                {QStringLiteral("txtBuilding_Floor"), QStringLiteral("Building && Floor:"), DetailsField::Line, loc},
                {QStringLiteral("txtStreet"), QStringLiteral("Street:"), DetailsField::Line, loc},
                {QStringLiteral("txtTown"), QStringLiteral("Town:"), DetailsField::Line, loc},
                {QStringLiteral("txtDistrict"), QStringLiteral("District:"), DetailsField::Line, loc},
                {QStringLiteral("cboProvince"), QStringLiteral("Province:"), DetailsField::Combo, loc,
                 {QStringLiteral("Central"), QStringLiteral("Nairobi"), QStringLiteral("Coast"),
                  QStringLiteral("Rift Valley"), QStringLiteral("Nyanza"), QStringLiteral("Western"),
                  QStringLiteral("North Eastern")}},
                {QStringLiteral("cboCountry"), QStringLiteral("Country:"), DetailsField::Combo, loc,
                 {QStringLiteral("Kenya"), QStringLiteral("Tanzania"), QStringLiteral("Uganda")}}};
    s.trap = {QStringLiteral("Loading error")};
    s.toolbarTrap = s.trap;
    return s;
}

// The column each box is bound to: the box's name without its prefix.
QString columnOf(const QString &boxName) { return boxName.mid(3); }

// Does not return, so callers need no exit after it. The database's own text is preferred, and
// Qt's general text stands in when the driver gave none.
void failWith(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    throw VbError(-2147467259, text.isEmpty() ? e.text() : text);
}

} // namespace

frmBranchRegisterDetails::frmBranchRegisterDetails(QWidget *parent) : DetailsWindow(branchDetailsDescription(), parent) {}

// Both objects are created without a parent and belong to this window. If no branch was ever
// loaded they are null, and deleting null does nothing.
frmBranchRegisterDetails::~frmBranchRegisterDetails()
{
    // The model must go before the connection it reads through.
    delete mapper_;
    delete adoRecordControl;
}

// Leaves the model with the row of that sort code, or with no rows when nothing matches, which is
// not an error. Changes not yet submitted are lost by the select.
void frmBranchRegisterDetails::selectBranch(const QString &sortCode)
{
    // setFilter takes plain WHERE text without placeholders, so the driver formats the value. The
    // string type makes it quote the code: 0123 becomes '0123' and keeps its leading zero.
    QSqlField key(QStringLiteral("SortCode"), QMetaType(QMetaType::QString));
    key.setValue(sortCode);
    adoRecordControl->setFilter(QStringLiteral("SortCode = ") + connection().database().driver()->formatValue(key));
    if (!adoRecordControl->select())
        failWith(adoRecordControl->lastError());
}

// The mapper is created after the model, so testing it alone is enough before a first load. Its
// index is compared with the row count as well, since it can outlast the row, for example when a
// later filter finds nothing.
int frmBranchRegisterDetails::currentRow() const
{
    const int row = mapper_ ? mapper_->currentIndex() : -1;
    return row >= 0 && row < adoRecordControl->rowCount() ? row : -1;
}

void frmBranchRegisterDetails::loadBranch(const QString &sortCode)
{
    trapped([&] {
        loadedSortCode_ = sortCode;
        // Built on the first load and then kept; later loads change just the filter and the
        // current row.
        if (!adoRecordControl) {
            adoRecordControl = new QSqlTableModel(nullptr, connection().database());
            adoRecordControl->setEditStrategy(QSqlTableModel::OnManualSubmit);
            // Has to come before the mapping loop, because fieldIndex finds a column only after
            // the table's columns have been read.
            adoRecordControl->setTable(QStringLiteral("branches"));
            mapper_ = new QDataWidgetMapper;
            mapper_->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
            mapper_->setModel(adoRecordControl);
            for (const DetailsField &f : description().fields)
                mapper_->addMapping(findChild<QWidget *>(f.name), adoRecordControl->fieldIndex(columnOf(f.name)));
        }
        // Drops what an earlier load left pending, such as a new row that was never saved.
        adoRecordControl->revertAll();
        selectBranch(sortCode);
        // The boxes are emptied by hand because toFirst does nothing on a model without rows; an
        // unknown sort code would otherwise leave the previous branch on display.
        for (const DetailsField &f : description().fields) {
            QWidget *box = findChild<QWidget *>(f.name);
            if (auto *cb = qobject_cast<QComboBox *>(box))
                cb->setEditText(QString());
            else if (auto *le = qobject_cast<QLineEdit *>(box))
                le->clear();
        }
        addingRow_ = sortCode == QLatin1String("new");
        if (addingRow_) {
            // The filter for "new" normally matches nothing, so the count is 0 and the blank row
            // becomes row 0. Taking the count also works if rows are present.
            const int row = adoRecordControl->rowCount();
            adoRecordControl->insertRow(row);
            mapper_->setCurrentIndex(row);
            setMode(QStringLiteral("add"));
        } else {
            mapper_->toFirst();
            setMode(QStringLiteral("view"));
        }
        setWindowTitle(description().caption + QStringLiteral(" - ") + sortCode);
        // A failed select has already left the lambda, so the window is brought up only after its
        // row and mode are set.
        ChildWindows::show(this);
        setToolbarState();
    });
}

// Serves Update, Save and Close alike: addingRow_ and not the key pressed decides between a new
// row and a changed one.
void frmBranchRegisterDetails::writeRow()
{
    const int row = currentRow();
    if (row < 0)
        return; // no row: nothing was found, or it was deleted
    if (addingRow_) {
        // Copies the boxes into the model's new row. Nothing is written yet, since the model waits
        // for submitAll.
        mapper_->submit();
        // A blank new branch is stored with empty texts, so "Delete Unused" finds it.
        for (int col = 0; col < adoRecordControl->columnCount(); ++col) {
            const QModelIndex i = adoRecordControl->index(row, col);
            if (adoRecordControl->isDirty(i) && i.data().isNull())
                adoRecordControl->setData(i, QStringLiteral(""));
        }
    } else {
        // Only what was typed: an empty box over a NULL column is no typing, and
        // writing '' there would put the branch into searches that skip NULLs.
        for (const DetailsField &f : description().fields) {
            QWidget *box = findChild<QWidget *>(f.name);
            const auto *cb = qobject_cast<QComboBox *>(box);
            const auto *le = qobject_cast<QLineEdit *>(box);
            const QString typed = cb ? cb->currentText() : le ? le->text() : QString();
            const QModelIndex i = adoRecordControl->index(row, adoRecordControl->fieldIndex(columnOf(f.name)));
            const QVariant stored = i.data(Qt::EditRole);
            // A NULL column with an empty box is skipped, and so is a stored Kisumu that still
            // reads Kisumu. A NULL column with typed text is written, and a stored text whose box
            // was emptied becomes an empty text.
            if (stored.isNull() ? typed.isEmpty() : stored.toString() == typed)
                continue;
            adoRecordControl->setData(i, typed);
        }
    }
    // Read before the submit, because a successful submitAll reloads the model under the old
    // filter. If the code was changed from 100 to 200, that filter still asks for 100 and finds
    // nothing; selecting 200 brings the row back.
    const QString key = adoRecordControl->index(row, adoRecordControl->fieldIndex(QStringLiteral("SortCode"))).data().toString();
    if (!adoRecordControl->submitAll())
        failWith(adoRecordControl->lastError());
    // Reached only after a successful write. When the submit fails the flag stays set, so another
    // Save still treats the row as new.
    addingRow_ = false;
    // The window goes on holding the row it wrote, under its key as written.
    selectBranch(key);
    mapper_->toFirst();
}

// Unlike writeRow, which quietly does nothing without a row, this raises an error, so the caller's
// success message is not shown.
void frmBranchRegisterDetails::deleteRow()
{
    const int row = currentRow();
    if (row < 0)
        throw VbError(VbError::NoCurrentRecord,
                      QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                     "Requested operation requires a current record."));
    // Discards pending edits, so that the submit below carries the deletion alone.
    adoRecordControl->revertAll();
    adoRecordControl->removeRow(row);
    if (!adoRecordControl->submitAll()) {
        // The error is copied before the model is touched again. The revert then takes back the
        // deletion mark, which would otherwise be carried out by the next submit.
        const QSqlError e = adoRecordControl->lastError();
        adoRecordControl->revertAll();
        failWith(e);
    }
    // The boxes keep showing the deleted branch; no row stands behind them any more.
}

// The steps rely on exceptions: when writeRow or deleteRow throws, the mode change, the success
// message or the closing after it does not happen.
void frmBranchRegisterDetails::onToolbarKey(const QString &key)
{
    if (key == QLatin1String("Edit")) {
        setMode(QStringLiteral("edit"));
        setToolbarState();
    } else if (key == QLatin1String("Update")) {
        writeRow();
        setMode(QStringLiteral("view"));
        setToolbarState();
    } else if (key == QLatin1String("Save")) {
        writeRow();
        Platform::MsgBox(QStringLiteral("Your request for adding a new branch was accomplished successfully."),
                         Platform::vbInformation, QStringLiteral("Saving Confirmation"));
        setMode(QStringLiteral("view"));
        setToolbarState();
    } else if (key == QLatin1String("Delete")) {
        if (Platform::MsgBox(QStringLiteral("Are you sure you want to delete this branch? Click Yes to delete or No "
                                            "to escape."),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
            == Platform::vbYes) {
            deleteRow();
            Platform::MsgBox(QStringLiteral("The active branch was deleted successfully."));
        }
    } else if (key == QLatin1String("Print") || key == QLatin1String("Preview")) {
        setMode(QStringLiteral("view"));
    } else if (key == QLatin1String("Close")) {
        // Closing by this key writes without asking, and that includes a new branch never saved
        // before. If the write fails, the window stays open with the typing in it.
        writeRow();
        close();
    }
}
