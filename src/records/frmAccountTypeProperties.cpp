/*
 * Shows one account type in a details window and writes it back with statements that bind their
 * values. A load fills the boxes and notes the serial in loadedSerial_; preparing a new one puts
 * starting values in place and waits for Save. Toolbar clicks end in onToolbarKey, where Update
 * writes to the row of loadedSerial_ and Save inserts a row and takes over its new serial. Both
 * statements get their values from boxValues, whose order has to match their column lists. A
 * change of mode is followed by setToolbarState, so the buttons fit the mode.
 */
#include "records/frmAccountTypeProperties.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

using Records::ErrorTrap;

namespace {

// The object names given here are the keys that line(), check() and date() are called with below,
// so a box renamed here must be renamed there too.
DetailsDescription accountTypeDescription()
{
    DetailsDescription s;
    s.objectName = QStringLiteral("frmAccountTypeProperties");
    s.caption = QStringLiteral("Account Type Properties");
    s.toolbarName = QStringLiteral("tblAccountTypeProperties");
    s.toolbar = DetailsWindow::familyToolbar();
    s.fields = {{QStringLiteral("txtAccountTypeSerial"), QStringLiteral("Account Type Serial"), DetailsField::ReadOnlyLine},
                {QStringLiteral("txtAccountType"), QStringLiteral("AccountType:")},
                {QStringLiteral("txtAccountTypeAlias"), QStringLiteral("Account Type Alias")},
                {QStringLiteral("txtAccountTypeIdentifier"), QStringLiteral("Type Identifier")},
                {QStringLiteral("dtpDateCreated"), QStringLiteral("DateCreated:"), DetailsField::Date},
                {QStringLiteral("chkIsEnabled"), QStringLiteral("Is Enabled"), DetailsField::Check},
                {QStringLiteral("txtDescription"), QStringLiteral("Description:")}};
    s.statusBarName = QStringLiteral("stbAccountTypeProperties");
    // Error 91, which requireRecordSet raises when a statement gives no record set, shows as an
    // exclamation box without text; other failures show their description.
    s.trap = {QStringLiteral("Loading Error"), ErrorTrap::Kind91::EmptyBox};
    s.toolbarTrap = s.trap;
    return s;
}

} // namespace

frmAccountTypeProperties::frmAccountTypeProperties(QWidget *parent) : DetailsWindow(accountTypeDescription(), parent) {}

// The serial may carry the leading blank the list puts before a number, as in " 7", so it is
// turned into a number before it is bound to the query.
void frmAccountTypeProperties::loadAccountType(const QString &serial)
{
    trapped([&] {
        loadedSerial_ = serial;
        RecordSetPtr rs = Records::requireRecordSet(
            connection(), {QStringLiteral("SELECT * FROM accounttypes WHERE AccountTypeSerial = ?"),
                           {qint64(VbText::toNumber(serial))}});
        // The boxes are filled when exactly one row comes back. With no row, or with several, they
        // keep their contents and the mode stays as it was.
        if (rs->recordCount() == 1) {
            line(QStringLiteral("txtAccountTypeSerial"))->setText(rs->textOrEmpty(QStringLiteral("AccountTypeSerial")));
            line(QStringLiteral("txtAccountTypeIdentifier"))
                ->setText(rs->textOrEmpty(QStringLiteral("AccountTypeIdentifier")));
            // Just the value 1 ticks the box. A NULL converts to 0 and leaves it unticked, as does
            // a value such as 2.
            check(QStringLiteral("chkIsEnabled"))->setChecked(rs->field(QStringLiteral("IsEnabled")).toInt() == 1);
            line(QStringLiteral("txtAccountType"))->setText(rs->textOrEmpty(QStringLiteral("AccountType")));
            date(QStringLiteral("dtpDateCreated"))->setDate(rs->field(QStringLiteral("DateCreated")).toDate());
            line(QStringLiteral("txtDescription"))->setText(rs->textOrEmpty(QStringLiteral("Description")));
            line(QStringLiteral("txtAccountTypeAlias"))->setText(rs->textOrEmpty(QStringLiteral("AccountTypeAlias")));
            setMode(QStringLiteral("View"));
        } else {
            Platform::MsgBox(QStringLiteral("You request resulted to an erroneous response."), Platform::vbExclamation,
                             QStringLiteral("Loading Error"));
        }
        // Runs after both outcomes, but not when the query throws, because the exception leaves
        // the lambda first.
        setToolbarState();
    });
}

// Nothing reaches the database here: the new type exists as box contents until Save inserts it,
// enabled and dated today unless the user changes that.
void frmAccountTypeProperties::addNewAccountType()
{
    trapped([&] {
        // The serial stays blank because the INSERT does not name AccountTypeSerial; the database
        // supplies it.
        line(QStringLiteral("txtAccountTypeSerial"))->clear();
        line(QStringLiteral("txtAccountType"))->clear();
        line(QStringLiteral("txtDescription"))->clear();
        check(QStringLiteral("chkIsEnabled"))->setChecked(true);
        date(QStringLiteral("dtpDateCreated"))->setDate(QDate::currentDate());
        setMode(QStringLiteral("Add"));
        setToolbarState();
    });
}

// Gives the six values in the order type, alias, identifier, date, enabled, description, which is
// the order of the placeholders in both the UPDATE and the INSERT. The flag decides how the
// identifier is bound: typed as 007, it goes to the INSERT as that text and to the UPDATE as the
// number 7. The date goes out as yyyy-MM-dd, for instance 2005-03-07, whatever format the box
// displays.
QVariantList frmAccountTypeProperties::boxValues(bool identifierAsTyped) const
{
    const QString identifier = line(QStringLiteral("txtAccountTypeIdentifier"))->text();
    return {line(QStringLiteral("txtAccountType"))->text(),
            line(QStringLiteral("txtAccountTypeAlias"))->text(),
            identifierAsTyped ? QVariant(identifier) : QVariant(VbText::Val(identifier)),
            date(QStringLiteral("dtpDateCreated"))->date().toString(QStringLiteral("yyyy-MM-dd")),
            check(QStringLiteral("chkIsEnabled"))->isChecked() ? 1 : 0,
            line(QStringLiteral("txtDescription"))->text()};
}

// A failed write throws out of requireWrite, so the lines after it are skipped and the window
// stays in its mode with the typing intact.
void frmAccountTypeProperties::onToolbarKey(const QString &key)
{
    if (key == QLatin1String("Edit")) {
        setMode(QStringLiteral("Edit"));
        setToolbarState();
    } else if (key == QLatin1String("Update")) {
        QVariantList values = boxValues(false);
        // The serial goes last because the seventh placeholder stands in the WHERE clause, after
        // the six columns.
        values << qint64(VbText::Val(loadedSerial_));
        Records::requireWrite(connection(),
                              {QStringLiteral("UPDATE accounttypes SET AccountType = ?, AccountTypeAlias = ?, "
                                              "AccountTypeIdentifier = ?, DateCreated = ?, IsEnabled = ?, "
                                              "Description = ? WHERE AccountTypeSerial = ?"),
                               values});
        setMode(QStringLiteral("View"));
        setToolbarState();
    } else if (key == QLatin1String("Save")) {
        // The new serial is read from the connection's last record set right after this, so no
        // other statement may run on the connection in between.
        Records::requireWrite(connection(),
                              {QStringLiteral("INSERT INTO accounttypes (AccountType, AccountTypeAlias, "
                                              "AccountTypeIdentifier, DateCreated, IsEnabled, Description) "
                                              "VALUES (?, ?, ?, ?, ?, ?)"),
                               boxValues(true)});
        // From now on the window holds the new row, so Update changes it and no other.
        loadedSerial_ = connection().lastRecordSet()->lastInsertId().toString();
        setMode(QStringLiteral("View"));
        setToolbarState();
    } else if (key == QLatin1String("Close")) {
        close();
    }
}
