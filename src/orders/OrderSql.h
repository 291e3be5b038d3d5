#pragma once
// Statement helpers shared by the order rules and windows: a failed statement
// becomes a VbError for the caller's error trap instead of a silent nothing.
#include "core/RecordSet.h"

#include <QString>
#include <QVariantList>

class GenConnectionClass;

namespace OrderSql {

// The rows of a query; VbError 91 (object not set) when the statement failed.
RecordSetPtr query(GenConnectionClass &c, const QString &sql, const QVariantList &values = {});
// The number of rows a write changed; a VbError carrying the database's message
// when it was refused.
int write(GenConnectionClass &c, const QString &sql, const QVariantList &values = {});
// The database's message for the connection's last failure, in plain words for a
// deadlock or lock wait.
QString lastMessage(const GenConnectionClass &c);

// An audit line written on the connection, so that it is stored (or rolled back)
// with the change of the transaction it is written in. Ends the work through
// Transaction::fail when it is refused.
void writeLog(GenConnectionClass &c, const QString &action, const QString &details);

// LIKE patterns that match the text itself, its wildcards included.
QString likeContains(const QString &text);
QString likeEndsWith(const QString &text);

} // namespace OrderSql
