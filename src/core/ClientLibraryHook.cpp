// Qt's MySQL driver makes its client handle and connects it in one call, with no
// option for checking the server's certificate, requiring TLS or refusing the
// clear-text password methods. This mysql_real_connect, linked into every
// executable and exported, is the one the driver (and our own code) reaches
// through the global symbol scope: it sets those options on the handle, then
// hands over to the client library's own.
#include "core/ConnectionSecurity.h"

#include <dlfcn.h>
#include <errmsg.h>
#include <mysql.h>

namespace ClientLibrary {
void *handle();
}

extern "C" MYSQL *STDCALL mysql_real_connect(MYSQL *mysql, const char *host, const char *user, const char *passwd,
                                             const char *db, unsigned int port, const char *unix_socket,
                                             unsigned long clientflag)
{
    using Connect = MYSQL *(STDCALL *)(MYSQL *, const char *, const char *, const char *, const char *, unsigned int,
                                       const char *, unsigned long);
    static const Connect library = reinterpret_cast<Connect>(dlsym(ClientLibrary::handle(), "mysql_real_connect"));
    if (!mysql)
        return nullptr;
    if (!library) {
        SET_CLIENT_ERROR(mysql, CR_UNKNOWN_ERROR, "HY000", "The database client library could not be found.");
        return nullptr;
    }
    if (!ConnectionSecurity::applyClientOptions(mysql, host, port))
        return nullptr;
    return library(mysql, host, user, passwd, db, port, unix_socket, clientflag);
}
