#pragma once
// Encryption (TLS) of the program's connections to the database server, from the
// settings: DBCAFile names the certificate authority the server's certificate
// must come from; DBRequireTLS=1 refuses a server that offers no TLS (a named CA
// file asks the same, as a connection that falls back to plain text would not be
// verified at all).
#include <QSqlDatabase>
#include <QString>

namespace ConnectionSecurity {

// The driver's options that make a connection use TLS whenever the server offers
// it, verified against DBCAFile when set; to be added to the other options.
QString connectOptions();

// After db opened: empty when the connection may be used, else the reason it
// may not (TLS required and not in use); the caller closes it.
QString refusal(QSqlDatabase db);

// True when the connection is encrypted.
bool encrypted(QSqlDatabase db);

} // namespace ConnectionSecurity
