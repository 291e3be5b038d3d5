#include "dispatch/ReceiveOrders.h"
#include "reports/frmReportsViewer.h"

#include "core/GenModule.h"
#include "core/VbError.h"

namespace ReceiveOrders {

namespace {

const char *const kReceivable = " FROM orders INNER JOIN sentorders ON orders.OrderID = sentorders.OrderID "
                                "WHERE sentorders.IsReceived <> 1 AND orders.SortCode = ?";


std::function<void(GenConnectionClass &)> &betweenWrites()
{
    static std::function<void(GenConnectionClass &)> observer;
    return observer;
}

QString literal(const QString &value) { return QLatin1Char('\'') + GenModule::EscapeQuotes(value) + QLatin1Char('\''); }

} // namespace

Statement listStatement(const Filter &filter)
{
    Statement s;
    s.sql = QStringLiteral("SELECT orders.OrderTrace, orders.OrderID AS OrderIdentifier, orders.ClientNo, "
                           "orders.AccountType, orders.StartingChequeNo, orders.EndChequeNo, orders.ClientName, "
                           "orders.CurrencyName, orders.AuthorisedBy")
            + QLatin1String(kReceivable);
    s.values << filter.sortCode;
    switch (filter.kind) {
    case FilterKind::Trace:
        s.sql += QStringLiteral(" AND orders.OrderTrace = ?");
        s.values << qint64(VbText::Val(filter.trace));
        break;
    case FilterKind::Dates:
        s.sql += QStringLiteral(" AND orders.OrderDate >= ? AND orders.OrderDate <= ?");
        s.values << filter.from.toString(QStringLiteral("yyyy-MM-dd")) << filter.to.toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case FilterKind::Client:
        s.sql += QStringLiteral(" AND orders.ClientNo = ?");
        s.values << filter.client;
        break;
    case FilterKind::All:
        break;
    }
    s.sql += QStringLiteral(" ORDER BY orders.OrderDate");
    return s;
}

Statement clientListStatement(const QString &sortCode)
{
    return {QStringLiteral("SELECT DISTINCT clientdetails.ClientNo, clientdetails.ClientName FROM clientdetails "
                           "WHERE clientdetails.ClientNo IN (SELECT orders.ClientNo")
                + QLatin1String(kReceivable) + QStringLiteral(") ORDER BY clientdetails.ClientNo"),
            {sortCode}};
}

Statement traceListStatement(const QString &sortCode)
{
    return {QStringLiteral("SELECT DISTINCT orders.OrderTrace") + QLatin1String(kReceivable), {sortCode}};
}

QString printStatement(const Filter &filter, const QString &schema)
{
    const QString db = QLatin1Char('`') + QString(schema).replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
    QString sql = QStringLiteral(
        "SELECT orders1.OrderTrace, orders1.SortCode, orders1.AuthorisedBy, orders1.OrderID, orders1.AccountType, "
        "orders1.CurrencyName, orders1.OrderDate, orders1.NoOfBooks, orders1.StartingChequeNo, orders1.EndChequeNo, "
        "orders1.ClientName, orders1.ClientNo, sentorders1.DateSent, sentorders1.IsReceived, branches1.BranchName "
        "FROM %1.orders orders1 INNER JOIN %1.sentorders sentorders1 ON orders1.OrderID = sentorders1.OrderID "
        "INNER JOIN %1.branches branches1 ON orders1.SortCode = branches1.SortCode "
        "WHERE sentorders1.IsReceived <> 1 AND orders1.SortCode = %2")
                      .arg(db, literal(filter.sortCode));
    switch (filter.kind) {
    case FilterKind::Trace:
        sql += QStringLiteral(" AND orders1.OrderTrace = ") + literal(filter.trace);
        break;
    case FilterKind::Dates:
        sql += QStringLiteral(" AND orders1.OrderDate >= %1 AND orders1.OrderDate <= %2 AND orders1.SortCode = %3")
                   .arg(literal(filter.from.toString(QStringLiteral("yyyy-MM-dd"))),
                        literal(filter.to.toString(QStringLiteral("yyyy-MM-dd"))), literal(filter.sortCode));
        break;
    case FilterKind::Client:
        sql += QStringLiteral(" AND orders1.ClientNo = ") + literal(filter.client);
        break;
    case FilterKind::All:
        break;
    }
    sql += QStringLiteral(" ORDER BY branches1.BranchName, orders1.OrderTrace, orders1.AccountType");
    return sql;
}

bool markOrderReceived(GenConnectionClass &connection, const QString &orderId, const QString &deliveryNote,
                       const QString &user, const QDate &today)
{
    if (!connection.beginTrans())
        return false;
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    connection.GetRecordSet(QStringLiteral("INSERT INTO finishedorders (OrderID, DateReceived, DateFinished, "
                                           "ReceivedBy, DeliveryNoteNo, IsReceived) VALUES (?, ?, ?, ?, ?, 1)"),
                            {orderId, date, date, user, deliveryNote});
    if (!connection.lastFailed()) {
        if (betweenWrites())
            betweenWrites()(connection);
        RecordSetPtr marked = connection.GetRecordSet(
            QStringLiteral("UPDATE sentorders SET IsReceived = 1 WHERE OrderID = ?"), {orderId});
        if (!connection.lastFailed() && marked && marked->rowsAffected() >= 0 && connection.commitTrans())
            return true;
    }
    connection.rollbackTrans();
    return false;
}

void loadReport(const QString &reportName, const QString &statement)
{
    // The receipt window goes on whatever printing does.
    try {
        Reports::load_Reports(reportName, statement);
    } catch (const VbError &) {
    }
}

void setBetweenWritesObserver(std::function<void(GenConnectionClass &)> observer)
{
    betweenWrites() = std::move(observer);
}

} // namespace ReceiveOrders
