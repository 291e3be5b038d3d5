#pragma once
// The order file for the security printer: one line of sixteen TAB-separated
// fields per order, scrambled as a whole, in Windows-1252, under a name that
// carries the date, the branch, the batch trace and the number of orders.
#include <QByteArray>
#include <QDate>
#include <QString>

class RecordSet;

namespace OrderFile {

// A number field: the stored value read as a number and written with the
// leading blank of a non-negative number (" 101"); VbError 13 when it is no number.
QString numberText(const QString &stored);

// The line of the listed order at the record set's current row, without its line
// end. VbError 94 for a missing value, 13 for a number field that is no number,
// and 5 for a value the layout or the code page cannot carry.
QString orderTextLine(const RecordSet &order, const QString &bankInitials);

// "Pelquin Order of Dec-15-2024 - [Sortcode =01234, Trace =6,apo = 3].plq"
QString fileName(const QDate &date, const QString &sortCode, const QString &batchTrace, int orderCount);

// <program folder>/orders
QString ordersFolder();

// Writes content to path through a temporary file renamed into place, so that a
// half-written file never stands under the real name. False (and *error) when
// the file cannot be made there.
bool tryWrite(const QString &path, const QByteArray &content, QString *error);

// Writes the file into the orders folder; when that fails, where the "Choose
// Folder" dialog says; when that fails too, into the documents folder. Returns
// the path written; VbError when no road works. With a suffix the file is
// written under its name and the suffix, while the dialog offers the name alone.
QString write(const QByteArray &content, const QString &name, const QString &suffix = QString());

} // namespace OrderFile
