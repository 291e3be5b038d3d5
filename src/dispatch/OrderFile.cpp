/*
 * Turns one listed order into its text line, builds the order file's name, and puts finished bytes
 * on disk. orderTextLine throws for a value it cannot carry, so a caller that builds its lines
 * first learns of a bad order before a file exists. The caller adds line ends, encodes and
 * scrambles between that step and write. tryWrite reports failure by its return value instead,
 * which lets write move on to the next place and throw only after the last. Nothing is remembered
 * between calls.
 */
#include "dispatch/OrderFile.h"

#include "core/RecordSet.h"
#include "core/VbError.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

namespace OrderFile {

namespace {

// A stored text that goes into the line as it stands. The format has no escape,
// so a TAB or line break would shift every later field for the printer's reader.
QString asStored(const RecordSet &order, const char *column)
{
    const QString value = order.text(QLatin1String(column));
    auto refuse = [&](const QString &what) {
        return VbError(5, QStringLiteral("The order %1 cannot be written to the order file: its %2 holds %3. "
                                         "Correct the order and send again.")
                              .arg(order.textOrEmpty(QStringLiteral("OrderID")), QLatin1String(column), what));
    };
    // The value is refused, not cleaned: dropping or replacing a character would make the file
    // differ from the stored order. The error names the order and the column so that the user can
    // find it.
    for (QChar c : value) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            throw refuse(QStringLiteral("a tab or a line break"));
        if (!Platform::fitsCp1252(c))
            throw refuse(QStringLiteral("the character \"%1\", which the order file cannot carry").arg(c));
    }
    return value;
}

QString numberField(const RecordSet &order, const char *column)
{
    return numberText(order.text(QLatin1String(column)));
}

} // namespace

// Leading zeros are lost: a stored "0101" becomes " 101". The sender also uses this for the books,
// leaves and last cheque number it stores, so a change here reaches the database as well as the
// file.
QString numberText(const QString &stored)
{
    return VbText::Str(VbText::toNumber(stored));
}

QString orderTextLine(const RecordSet &order, const QString &bankInitials)
{
    // The initials are a setting, not a column, so asStored cannot check them and the message
    // points to the setting instead of an order.
    for (QChar c : bankInitials)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || !Platform::fitsCp1252(c))
            throw VbError(5, QStringLiteral("The bank initials cannot be written to the order file. Correct the "
                                            "setting bankInitials and send again."));
    // A null date would otherwise convert to an invalid QDate, whose text is empty, and the line
    // would go out with a blank date field.
    const QVariant date = order.field(QStringLiteral("orderDate"));
    if (date.isNull())
        throw VbError(VbError::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    // The reader knows a field only by its position, so the order here is the format. An empty
    // text still takes its place between two TABs, which keeps the count at sixteen.
    const QStringList fields{
        numberField(order, "OrderTrace"),
        bankInitials,
        asStored(order, "Sortcode"),
        asStored(order, "AuthorisedBy"),
        asStored(order, "OrderID"),
        asStored(order, "AccountType"),
        asStored(order, "CurrencyName"),
        date.toDate().toString(QStringLiteral("yyyy-MM-dd")),
        numberField(order, "NoofBooks"),
        numberField(order, "NoOfLeaves"),
        asStored(order, "BookSize"),
        numberField(order, "StartingChequeNo"),
        numberField(order, "EndChequeNo"),
        asStored(order, "ClientName"),
        asStored(order, "ClientNo"),
        asStored(order, "AlternateClientNo"),
    };
    return fields.join(QLatin1Char('\t'));
}

// The blank in "apo = 3" comes from Str, while the trace is put in as given. The sender stores
// this same name with the batch and later matches a left pending file against it.
QString fileName(const QDate &date, const QString &sortCode, const QString &batchTrace, int orderCount)
{
    // The printer binds the name, so its month is English whatever the workstation's language.
    return QStringLiteral("Pelquin Order of ") + QLocale::c().toString(date, QStringLiteral("MMM-dd-yyyy"))
           + QStringLiteral(" - [Sortcode =") + sortCode + QStringLiteral(", Trace =") + batchTrace
           + QStringLiteral(",apo =") + VbText::Str(qint64(orderCount)) + QStringLiteral("].plq");
}

QString ordersFolder() { return Platform::dataFolder() + QStringLiteral("/orders"); }

bool tryWrite(const QString &path, const QByteArray &content, QString *error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("Path not found");
        return false;
    }
    // Permissions are narrowed before the first byte goes in, and commit comes last because it
    // does the renaming. If an earlier step fails, the destructor discards the temporary file and
    // whatever stood at path stays.
    QSaveFile file(path);
    // The file lists clients' accounts and cheque numbers: its owner's only.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(content) != content.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QString write(const QByteArray &content, const QString &name, const QString &suffix)
{
    // The name comes partly from the settings; it must stay one file name.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || suffix.contains(QLatin1Char('/')))
        throw VbError(52, QStringLiteral("Bad file name or number: ") + name);

    QString error;
    QString path = ordersFolder() + QLatin1Char('/') + name + suffix;
    if (tryWrite(path, content, &error))
        return path;

    path = Platform::dialogs().saveFileName(QStringLiteral("Choose Folder"), name,
                                            QStringLiteral("Order Files (*.plq)"));
    // The suffix is added after the choice: "a.plq" picked with ".pending" is written as
    // "a.plq.pending", and the sender chops it off again.
    if (!path.isEmpty() && tryWrite(path + suffix, content, &error))
        return path + suffix;
    if (path.isEmpty())
        tryWrite(path, content, &error);

    // Reached after a cancelled dialog as well as after a failed write to the chosen place.
    const QString documents = Platform::documentsFolder();
    if (!documents.isEmpty()) {
        path = documents + QLatin1Char('/') + name + suffix;
        if (tryWrite(path, content, &error))
            return path;
    } else {
        error = QStringLiteral("Path not found");
    }
    // Only the reason from the last place tried is reported.
    throw VbError(75, QStringLiteral("The order file could not be written: ") + error);
}

} // namespace OrderFile
