#pragma once
// Encryption (TLS) of the program's connections to the database server, from the
// settings: DBCAFile names the certificate authority the server's certificate
// must come from, and the certificate must name the server as it is addressed;
// DBRequireTLS=1 refuses a server that offers no TLS (a named CA file asks the
// same). When either is set, nothing, not even the user name, goes to a server
// before TLS is up. Whatever the settings, a password never leaves in a form the
// server could read back: only the challenge methods (mysql_native_password,
// ed25519) are allowed, never mysql_clear_password or dialog.
//
// Qt's MySQL driver has no options for this and makes its client handles itself,
// so the program's own mysql_real_connect (ClientLibraryHook.cpp, in every
// executable) applies them to every connection of the process.
#include <QSqlDatabase>
#include <QString>

#include <optional>

typedef struct st_mysql MYSQL;

namespace ConnectionSecurity {

struct Policy {
    QString caFile;        // empty: the server's certificate is not verified
    bool required = false; // TLS or no connection; also when caFile is set
};

// What configs.ini asks.
Policy settingsPolicy();
// What a connection made now on this thread follows: an Override's, else the settings'.
Policy policy();

// While it lives, connections made on this thread follow the given policy, not the
// settings: the set-up wizard's, before the settings hold what it was given.
class Override {
public:
    explicit Override(const Policy &p);
    ~Override();
    Override(const Override &) = delete;
    Override &operator=(const Override &) = delete;

private:
    std::optional<Policy> previous_;
};

// The driver's options that make a connection use TLS whenever the server offers
// it, verified against DBCAFile when set; to be added to the other options.
QString connectOptions();

// Sets on a client handle, before it connects to host:port, what policy() asks:
// TLS, the server's certificate and host name checked against the CA file, the
// challenge password methods only. A connection of our own made with the client
// library needs nothing more than mysql_real_connect, which calls this itself.
// False when the connection must not be made (TLS required and the server offers
// none); the handle's error (mysql_error) then says why.
bool applyClientOptions(MYSQL *mysql, const char *host, unsigned int port);

// Whether the server at host:port offers TLS, from its greeting; nothing is sent.
enum class TlsOffer { Offered, NotOffered, NoAnswer };
TlsOffer serverOffersTls(const QString &host, int port, int timeoutSeconds = 5);

// After db opened: empty when the connection may be used, else the reason it
// may not (TLS required and not in use); the caller closes it.
QString refusal(QSqlDatabase db);

// True when the connection is encrypted.
bool encrypted(QSqlDatabase db);

} // namespace ConnectionSecurity
