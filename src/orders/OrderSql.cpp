/*
 * Runs statements on the caller's connection and turns a missing record set into an exception, so
 * that callers need not test each result. The pattern builders escape the text first and add their
 * own % afterwards, so only that one acts as a wildcard.
 */
#include "orders/OrderSql.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"

namespace OrderSql {

namespace {
QString likeEscaped(const QString &text)
{
    QString out = text;
    // The backslash goes first: replaced later, it would double the backslashes just put before %
    // and _. The text a_5% becomes a\_5\%.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('%'), QLatin1String("\\%"));
    out.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return out;
}
} // namespace

RecordSetPtr query(GenConnectionClass &c, const QString &sql, const QVariantList &values)
{
    RecordSetPtr rs = c.GetRecordSet(sql, values);
    if (!rs || !rs->isOpen())
        throw VbError::objectNotSet();
    return rs;
}

int write(GenConnectionClass &c, const QString &sql, const QVariantList &values)
{
    RecordSetPtr rs = c.GetRecordSet(sql, values);
    if (!rs)
        throw VbError(c.lastNativeCode().toInt(), lastMessage(c));
    return rs->rowsAffected();
}

QString lastMessage(const GenConnectionClass &c) { return Transaction::failureText(c); }

void writeLog(GenConnectionClass &c, const QString &action, const QString &details)
{
    if (!c.GetRecordSet(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES (?, ?, ?)"),
                        {GenModule::currentUser, action, details}))
        Transaction::fail(c);
}

QString likeContains(const QString &text) { return QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%'); }
QString likeEndsWith(const QString &text) { return QLatin1Char('%') + likeEscaped(text); }

} // namespace OrderSql
