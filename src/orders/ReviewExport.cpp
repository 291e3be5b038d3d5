#include "orders/ReviewExport.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

namespace ReviewExport {

QString exportFileName() { return QStringLiteral("0.xlsx"); }

QString exportPath() { return QDir(Platform::exportFolder()).filePath(exportFileName()); }

double fittedWidth(const QStringList &texts)
{
    qsizetype longest = 0;
    for (const QString &t : texts)
        longest = std::max(longest, t.size());
    // Spreadsheet programs refuse columns wider than 255 characters.
    return std::min<double>(double(longest) + 2, 255);
}

bool writeTextWorkbook(const QString &path, const QStringList &headers, const QList<QStringList> &rows,
                       QString *error)
{
    // The list holds clients' accounts: the file is its owner's only before a
    // byte is written (the writer keeps the modes of the file it truncates).
    {
        QFile owned(path);
        if (!owned.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || !Platform::makeOwnerOnly(path)) {
            *error = owned.errorString();
            return false;
        }
    }
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *book = workbook_new(file.constData());
    if (!book) {
        *error = QStringLiteral("the workbook could not be created");
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_error status = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;

    auto put = [&](lxw_row_t row, lxw_col_t col, const QString &text) {
        if (status != LXW_NO_ERROR)
            return;
        // An empty string would make a blank cell; text cells keep every character.
        if (text.isEmpty())
            return;
        const QByteArray utf8 = text.toUtf8();
        status = worksheet_write_string(sheet, row, col, utf8.constData(), nullptr);
    };
    for (int c = 0; c < headers.size(); ++c)
        put(0, lxw_col_t(c), headers.at(c));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            put(lxw_row_t(r + 1), lxw_col_t(c), rows.at(r).at(c));
    for (int c = 0; c < headers.size() && status == LXW_NO_ERROR; ++c) {
        QStringList column{headers.at(c)};
        for (const QStringList &row : rows)
            column << row.value(c);
        status = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), fittedWidth(column), nullptr);
    }

    // Closing writes the file and frees the workbook, also after a failed step.
    const lxw_error closed = workbook_close(book);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(status));
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace ReviewExport
