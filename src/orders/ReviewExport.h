#pragma once
// The review list as a spreadsheet workbook: one sheet, the headers in the first
// row, every cell stored as text so that numbers keep their zeros, each column
// as wide as its longest text. The window hands the workbook to the desktop's opener.
#include <QList>
#include <QString>
#include <QStringList>

namespace ReviewExport {

// Where an export is saved: "0.xlsx" in the user's documents folder. The name
// keeps the review list's file name; the extension is the one its contents
// (Office Open XML) carry, so that spreadsheet programs open it without a warning.
QString exportFileName();
QString exportPath();

// Writes the workbook to path; false and *error when it cannot be written.
bool writeTextWorkbook(const QString &path, const QStringList &headers, const QList<QStringList> &rows,
                       QString *error);

// A column's width in characters: its longest text, with a little room.
double fittedWidth(const QStringList &texts);

} // namespace ReviewExport
