/*
 * Shows one row of the currencies table in seven text boxes and writes it back. A load that finds
 * exactly one row sets currencyLoaded_ and remembers the name it was looked up by; the flag then
 * decides whether Update sends an UPDATE or an INSERT, and the name is what UPDATE and DELETE
 * search for. That name is kept apart from the name box, so a currency can be renamed and its old
 * row still found. It moves on only after a save that the connection did not report as failed.
 */
#include "records/frmcurrencyDetails.h"

#include "core/GenConnectionClass.h"
#include "platform/Dialogs.h"

#include <QFormLayout>
#include <QLineEdit>

namespace {

// Form_Load empties exactly these boxes. They are looked up by name, so each entry must match a
// text field of the description below.
const char *const kBoxes[] = {"txtName", "txtSuffix", "txtPrefix", "txtFontName", "txtAsciiPosition", "txtAppearance",
                              "txtDescription"};

DetailsDescription currencyDescription()
{
    DetailsDescription s;
    s.objectName = QStringLiteral("frmcurrencyDetails");
    s.caption = QStringLiteral("Currency Details");
    s.toolbarName = QStringLiteral("tblCurrency");
    // onToolbarKey tests for the same two words; keep both places in step.
    s.toolbar = {{QStringLiteral("Update"), QStringLiteral("Click the button to update")},
                 {QStringLiteral("Delete"), QStringLiteral("Click to delete a Selected Record")}};
    s.frames = {{QStringLiteral("fraInitials"), QStringLiteral("Initials e.g. US in US$")},
                {QStringLiteral("fraCharacter"), QStringLiteral("Character representation")}};
    const QString initials = QStringLiteral("fraInitials"), character = QStringLiteral("fraCharacter");
    s.fields = {{QStringLiteral("txtName"), QString()},
                {QStringLiteral("txtSuffix"), QStringLiteral("Suffix:"), DetailsField::Line, initials},
                {QStringLiteral("txtPrefix"), QStringLiteral("Prefix:"), DetailsField::Line, initials},
                {QStringLiteral("txtFontName"), QStringLiteral("FontName:"), DetailsField::Line, character},
                {QStringLiteral("txtAsciiPosition"), QStringLiteral("AsciiPosition:"), DetailsField::Line, character},
                {QStringLiteral("txtAppearance"), QStringLiteral("Preview"), DetailsField::Line, character},
                {QStringLiteral("cmdGetFont"), QStringLiteral("..."), DetailsField::Button, character},
                {QStringLiteral("txtDescription"), QStringLiteral("Description:")}};
    s.closeButton = false;
    s.trap = Records::ErrorTrap::ignored(); // what GetRecordSet reports is all the user sees
    return s;
}

} // namespace

frmcurrencyDetails::frmcurrencyDetails(QWidget *parent) : DetailsWindow(currencyDescription(), parent)
{
    QLineEdit *preview = line(QStringLiteral("txtAppearance"));
    if (auto *form = qobject_cast<QFormLayout *>(preview->parentWidget()->layout()))
        if (QWidget *label = form->labelForField(preview))
            label->setObjectName(QStringLiteral("lblPreview"));
    // A new window therefore starts with no currency held, and an Update before any load inserts a
    // row.
    Form_Load();
}

void frmcurrencyDetails::Form_Load()
{
    // The flag has to go together with the text: if it stayed set, the next Update would overwrite
    // the former row with what is typed into the emptied boxes.
    currencyLoaded_ = false;
    loadedCurrencyName_.clear();
    for (const char *name : kBoxes)
        line(QLatin1String(name))->clear();
}

void frmcurrencyDetails::loadCurrencyDetails(const QString &currencyName)
{
    trapped([&] {
        RecordSetPtr rs = connection().GetRecordSet(QStringLiteral("SELECT * FROM currencies WHERE CurrencyName = ?"),
                                                    {currencyName});
        // No match, or several rows of that name, leaves the boxes and the remembered currency as
        // they were.
        if (!rs || rs->recordCount() != 1)
            return;
        line(QStringLiteral("txtName"))->setText(rs->textOrEmpty(QStringLiteral("CurrencyName")));
        line(QStringLiteral("txtSuffix"))->setText(rs->textOrEmpty(QStringLiteral("Suffix")));
        line(QStringLiteral("txtPrefix"))->setText(rs->textOrEmpty(QStringLiteral("Prefix")));
        line(QStringLiteral("txtAsciiPosition"))->setText(rs->textOrEmpty(QStringLiteral("AsciiPosition")));
        line(QStringLiteral("txtFontName"))->setText(rs->textOrEmpty(QStringLiteral("FontName")));
        // This box holds the FontSize column, and Update writes it back to the same column.
        line(QStringLiteral("txtAppearance"))->setText(rs->textOrEmpty(QStringLiteral("FontSize")));
        line(QStringLiteral("txtDescription"))->setText(rs->textOrEmpty(QStringLiteral("Description")));
        currencyLoaded_ = true;
        loadedCurrencyName_ = currencyName;
    });
}

void frmcurrencyDetails::onToolbarKey(const QString &key)
{
    if (key == QLatin1String("Update")) {
        const QString name = line(QStringLiteral("txtName"))->text();
        // The order is that of the placeholders in both statements, with the font size sixth; the
        // UPDATE needs one value more.
        QVariantList values = {name,
                               line(QStringLiteral("txtSuffix"))->text(),
                               line(QStringLiteral("txtPrefix"))->text(),
                               line(QStringLiteral("txtAsciiPosition"))->text(),
                               line(QStringLiteral("txtFontName"))->text(),
                               line(QStringLiteral("txtAppearance"))->text(),
                               line(QStringLiteral("txtDescription"))->text()};
        if (currencyLoaded_) {
            // The eighth value is the name as loaded or last saved. Renaming Dollar to US Dollar
            // sends US Dollar first and Dollar last, so the WHERE still finds the old row.
            values << loadedCurrencyName_;
            connection().GetRecordSet(QStringLiteral("UPDATE currencies SET CurrencyName = ?, Suffix = ?, Prefix = ?, "
                                                     "AsciiPosition = ?, FontName = ?, FontSize = ?, Description = ? "
                                                     "WHERE CurrencyName = ?"),
                                      values);
        } else {
            connection().GetRecordSet(QStringLiteral("INSERT INTO currencies (CurrencyName, Suffix, Prefix, "
                                                     "AsciiPosition, FontName, FontSize, Description) "
                                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                      values);
        }
        // After a failure the flag and the name stay, so another Update tries the same kind of
        // statement on the same row.
        if (connection().lastFailed())
            return;
        // After an INSERT the window holds the new row, so a second Update changes it instead of
        // inserting it again; after a rename the new name becomes the one to search for.
        currencyLoaded_ = true;
        loadedCurrencyName_ = name;
    } else if (key == QLatin1String("Delete")) {
        // Goes by the remembered name, not the box, so a name typed but not saved does not decide
        // which row is deleted.
        connection().GetRecordSet(QStringLiteral("DELETE FROM currencies WHERE CurrencyName = ?"),
                                  {loadedCurrencyName_});
        if (connection().lastFailed())
            return; // nothing was deleted, so nothing is announced
        Platform::MsgBox(QStringLiteral("Selected currency has been deleted. Please refresh the currencies list."));
        close();
    }
}
