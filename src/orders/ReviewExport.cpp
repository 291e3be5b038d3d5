#include "orders/ReviewExport.h"
#include "platform/System.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <xlsxwriter.h>

namespace ReviewExport {

QString exportFileName() { return QStringLiteral("0.xlsx"); }

QString exportPath() { return QDir(Platform::exportFolder()).filePath(exportFileName()); }

const QList<Cell> &reviewCells()
{
    using C = Cell;
    // Order ID, Client Number, Alternate Acc, Client Name, Leaves, Starting, Ending,
    // Order Date, Currency, Account Type, Books, Trace, Sort Code, Authoriser.
    static const QList<Cell> cells = {C::Text,         C::Text, C::Text, C::Text,   C::Number,
                                      C::ChequeNumber, C::ChequeNumber, C::Date, C::Text, C::Text,
                                      C::Number,       C::Number, C::Text, C::Text};
    return cells;
}

namespace {

// Whole numbers only: a count or a cheque number with a fraction or a sign was
// typed as something else, and shows as typed.
bool plainDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > 15) // beyond 15 digits a spreadsheet rounds
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

double fittedWidth(const QStringList &texts)
{
    qsizetype longest = 0;
    for (const QString &t : texts)
        longest = std::max(longest, t.size());
    // Spreadsheet programs refuse columns wider than 255 characters.
    return std::min<double>(double(longest) + 2, 255);
}

bool writeWorkbook(const QString &path, const QStringList &headers, const QList<Cell> &cells,
                   const QList<QStringList> &rows, QString *error, const Progress &progress)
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
    lxw_format *dated = workbook_add_format(book);
    lxw_error status = sheet && dated ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    if (dated)
        format_set_num_format(dated, "yyyy-mmm,dd"); // the list's own form

    auto put = [&](lxw_row_t row, lxw_col_t col, const QString &text) {
        if (status != LXW_NO_ERROR)
            return;
        // An empty string would make a blank cell; text cells keep every character.
        if (text.isEmpty())
            return;
        const QByteArray utf8 = text.toUtf8();
        status = worksheet_write_string(sheet, row, col, utf8.constData(), nullptr);
    };
    auto putTyped = [&](lxw_row_t row, lxw_col_t col, Cell cell, const QString &text) {
        if (status != LXW_NO_ERROR)
            return;
        const QString bare = text.trimmed();
        switch (cell) {
        case Cell::Text:
            return put(row, col, text);
        case Cell::Number:
            if (plainDigits(bare)) {
                status = worksheet_write_number(sheet, row, col, bare.toDouble(), nullptr);
                return;
            }
            return put(row, col, text);
        case Cell::ChequeNumber:
            if (plainDigits(bare) && (bare.size() == 1 || !bare.startsWith(QLatin1Char('0')))) {
                status = worksheet_write_number(sheet, row, col, bare.toDouble(), nullptr);
                return;
            }
            return put(row, col, bare);
        case Cell::Date: {
            const QDate d = QLocale::c().toDate(bare, QStringLiteral("yyyy-MMM,dd"));
            if (!d.isValid())
                return put(row, col, text);
            lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
            status = worksheet_write_datetime(sheet, row, col, &when, dated);
            return;
        }
        }
    };
    for (int c = 0; c < headers.size(); ++c)
        put(0, lxw_col_t(c), headers.at(c));
    bool stopped = false;
    for (int r = 0; r < rows.size() && status == LXW_NO_ERROR; ++r) {
        if (progress && r % 256 == 0 && !progress(r, int(rows.size()))) {
            stopped = true;
            break;
        }
        for (int c = 0; c < rows.at(r).size(); ++c)
            putTyped(lxw_row_t(r + 1), lxw_col_t(c), cells.value(c, Cell::Text), rows.at(r).at(c));
    }
    for (int c = 0; c < headers.size() && status == LXW_NO_ERROR; ++c) {
        QStringList column{headers.at(c)};
        for (const QStringList &row : rows)
            column << row.value(c);
        status = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), fittedWidth(column), nullptr);
    }

    // Closing writes the file and frees the workbook, also after a failed step.
    const lxw_error closed = workbook_close(book);
    if (stopped) {
        // Part of the list would pass for the whole.
        error->clear();
        QFile::remove(path);
        return false;
    }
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
