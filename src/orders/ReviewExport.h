#pragma once
// The review list as a spreadsheet workbook: one sheet, the headers in the first
// row, counts as numbers and dates as dates (so that they sum and sort), the
// rest as text so that numbers keep their zeros, each column as wide as its
// longest text. The window hands the workbook to the desktop's opener.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ReviewExport {

// Where an export is saved: "0.xlsx" in the user's documents folder. The name
// keeps the review list's file name; the extension is the one its contents
// (Office Open XML) carry, so that spreadsheet programs open it without a warning.
QString exportFileName();
QString exportPath();

// What a column's cells hold, from the text the list shows.
enum class Cell {
    Text,         // as shown
    Number,       // a count; text when it does not read as one
    ChequeNumber, // a number without its blanks; zero-filled ones stay text with their zeros
    Date,         // shown as "yyyy-MMM,dd"; written as a date of that form
};
// The review list's fourteen columns, in list order.
const QList<Cell> &reviewCells();

// Told every few hundred rows: rows written of all; false stops the writing.
using Progress = std::function<bool(int rowsDone, int rowsAll)>;

// Writes the workbook to path, each column as cells says (text past its end);
// false and *error when it cannot be written. Stopped by progress, it leaves
// no file and *error empty.
bool writeWorkbook(const QString &path, const QStringList &headers, const QList<Cell> &cells,
                   const QList<QStringList> &rows, QString *error, const Progress &progress = {});

// A column's width in characters: its longest text, with a little room.
double fittedWidth(const QStringList &texts);

} // namespace ReviewExport
