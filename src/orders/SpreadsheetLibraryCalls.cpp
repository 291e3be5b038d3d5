// The spreadsheet library is loaded with the review list's first export, not
// before the program's first window: the export's calls reach it through these,
// which find it by name the first time they run.
#include "core/LateLibrary.h"

#include <xlsxwriter.h>

namespace {

constexpr const char *kWhat = "spreadsheet library";

void *spreadsheetLibrary()
{
    static void *const library = LateLibrary::open("libxlsxwriter.so.4", kWhat);
    return library;
}

template <typename F>
F function(const char *name)
{
    return LateLibrary::function<F>(spreadsheetLibrary(), kWhat, name);
}

} // namespace

#define SPREADSHEET_CALL(name, args)                                                                              \
    static const auto library = function<decltype(&name)>(#name);                                               \
    return library args;

extern "C" {

lxw_workbook *workbook_new(const char *filename) { SPREADSHEET_CALL(workbook_new, (filename)) }
lxw_worksheet *workbook_add_worksheet(lxw_workbook *workbook, const char *sheetname)
{
    SPREADSHEET_CALL(workbook_add_worksheet, (workbook, sheetname))
}
lxw_format *workbook_add_format(lxw_workbook *workbook) { SPREADSHEET_CALL(workbook_add_format, (workbook)) }
lxw_error workbook_close(lxw_workbook *workbook) { SPREADSHEET_CALL(workbook_close, (workbook)) }
void format_set_num_format(lxw_format *format, const char *num_format)
{
    SPREADSHEET_CALL(format_set_num_format, (format, num_format))
}
lxw_error worksheet_set_column(lxw_worksheet *worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                               lxw_format *format)
{
    SPREADSHEET_CALL(worksheet_set_column, (worksheet, first_col, last_col, width, format))
}
lxw_error worksheet_write_number(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, double number,
                                 lxw_format *format)
{
    SPREADSHEET_CALL(worksheet_write_number, (worksheet, row, col, number, format))
}
lxw_error worksheet_write_string(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, const char *string,
                                 lxw_format *format)
{
    SPREADSHEET_CALL(worksheet_write_string, (worksheet, row, col, string, format))
}
lxw_error worksheet_write_datetime(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime *datetime,
                                   lxw_format *format)
{
    SPREADSHEET_CALL(worksheet_write_datetime, (worksheet, row, col, datetime, format))
}
char *lxw_strerror(lxw_error error_num) { SPREADSHEET_CALL(lxw_strerror, (error_num)) }

} // extern "C"
