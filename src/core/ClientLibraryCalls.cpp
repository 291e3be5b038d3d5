// The client library (and the TLS library under it) is loaded when the program
// first talks to the server, not before its first window: Qt's driver plugin
// brings it with the first connection, and our own calls reach it through these,
// which find it by name the first time they run.
#include "core/LateLibrary.h"

#include <mysql.h>

#include <cstdarg>

namespace ClientLibrary {

constexpr const char *kWhat = "database client library";

// The library Qt's MySQL driver plugin is linked with, so both use one copy.
void *handle()
{
    static void *const library = LateLibrary::open("libmariadb.so.3", kWhat);
    return library;
}

template <typename F>
F function(const char *name)
{
    return LateLibrary::function<F>(handle(), kWhat, name);
}

} // namespace ClientLibrary

#define CLIENT_CALL(name, args)                                                                                   \
    static const auto library = ClientLibrary::function<decltype(&name)>(#name);                                 \
    return library args;

extern "C" {

MYSQL *STDCALL mysql_init(MYSQL *mysql) { CLIENT_CALL(mysql_init, (mysql)) }
void STDCALL mysql_close(MYSQL *sock) { CLIENT_CALL(mysql_close, (sock)) }
unsigned int STDCALL mysql_errno(MYSQL *mysql) { CLIENT_CALL(mysql_errno, (mysql)) }
const char *STDCALL mysql_error(MYSQL *mysql) { CLIENT_CALL(mysql_error, (mysql)) }
int STDCALL mysql_real_query(MYSQL *mysql, const char *q, unsigned long length)
{
    CLIENT_CALL(mysql_real_query, (mysql, q, length))
}
unsigned long STDCALL mysql_real_escape_string(MYSQL *mysql, char *to, const char *from, unsigned long length)
{
    CLIENT_CALL(mysql_real_escape_string, (mysql, to, from, length))
}
int STDCALL mysql_set_server_option(MYSQL *mysql, enum enum_mysql_set_option option)
{
    CLIENT_CALL(mysql_set_server_option, (mysql, option))
}
int STDCALL mariadb_cancel(MYSQL *mysql) { CLIENT_CALL(mariadb_cancel, (mysql)) }
MYSQL_RES *STDCALL mysql_use_result(MYSQL *mysql) { CLIENT_CALL(mysql_use_result, (mysql)) }
MYSQL_FIELD *STDCALL mysql_fetch_fields(MYSQL_RES *res) { CLIENT_CALL(mysql_fetch_fields, (res)) }
unsigned long *STDCALL mysql_fetch_lengths(MYSQL_RES *result) { CLIENT_CALL(mysql_fetch_lengths, (result)) }
MYSQL_ROW STDCALL mysql_fetch_row(MYSQL_RES *result) { CLIENT_CALL(mysql_fetch_row, (result)) }
void STDCALL mysql_free_result(MYSQL_RES *result) { CLIENT_CALL(mysql_free_result, (result)) }
unsigned int STDCALL mysql_num_fields(MYSQL_RES *res) { CLIENT_CALL(mysql_num_fields, (res)) }

MYSQL_STMT *STDCALL mysql_stmt_init(MYSQL *mysql) { CLIENT_CALL(mysql_stmt_init, (mysql)) }
int STDCALL mysql_stmt_prepare(MYSQL_STMT *stmt, const char *query, unsigned long length)
{
    CLIENT_CALL(mysql_stmt_prepare, (stmt, query, length))
}
int STDCALL mysql_stmt_execute(MYSQL_STMT *stmt) { CLIENT_CALL(mysql_stmt_execute, (stmt)) }
int STDCALL mysql_stmt_fetch(MYSQL_STMT *stmt) { CLIENT_CALL(mysql_stmt_fetch, (stmt)) }
int STDCALL mysql_stmt_fetch_column(MYSQL_STMT *stmt, MYSQL_BIND *bind_arg, unsigned int column, unsigned long offset)
{
    CLIENT_CALL(mysql_stmt_fetch_column, (stmt, bind_arg, column, offset))
}
unsigned long STDCALL mysql_stmt_param_count(MYSQL_STMT *stmt) { CLIENT_CALL(mysql_stmt_param_count, (stmt)) }
my_bool STDCALL mysql_stmt_bind_param(MYSQL_STMT *stmt, MYSQL_BIND *bnd)
{
    CLIENT_CALL(mysql_stmt_bind_param, (stmt, bnd))
}
my_bool STDCALL mysql_stmt_bind_result(MYSQL_STMT *stmt, MYSQL_BIND *bnd)
{
    CLIENT_CALL(mysql_stmt_bind_result, (stmt, bnd))
}
my_bool STDCALL mysql_stmt_close(MYSQL_STMT *stmt) { CLIENT_CALL(mysql_stmt_close, (stmt)) }
MYSQL_RES *STDCALL mysql_stmt_result_metadata(MYSQL_STMT *stmt) { CLIENT_CALL(mysql_stmt_result_metadata, (stmt)) }
unsigned int STDCALL mysql_stmt_errno(MYSQL_STMT *stmt) { CLIENT_CALL(mysql_stmt_errno, (stmt)) }
const char *STDCALL mysql_stmt_error(MYSQL_STMT *stmt) { CLIENT_CALL(mysql_stmt_error, (stmt)) }

// Every option the program sets or reads takes one value, given by its address.
int mysql_optionsv(MYSQL *mysql, enum mysql_option option, ...)
{
    va_list values;
    va_start(values, option);
    void *value = va_arg(values, void *);
    va_end(values);
    CLIENT_CALL(mysql_optionsv, (mysql, option, value))
}
int mysql_get_optionv(MYSQL *mysql, enum mysql_option option, void *arg, ...)
{
    CLIENT_CALL(mysql_get_optionv, (mysql, option, arg))
}

} // extern "C"
