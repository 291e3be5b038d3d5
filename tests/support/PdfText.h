#pragma once
// The text of a PDF file as pdftotext reads it (poppler-utils), for tests that
// check what a printed or exported report holds.
#include <QString>

// The whole text, pages separated by form feeds, columns laid out as on the page.
// Empty when the tool fails; *error then says why.
QString pdfText(const QString &path, QString *error = nullptr);
// The number of pages pdftotext finds (form feeds end each page).
int pdfPageCount(const QString &text);
