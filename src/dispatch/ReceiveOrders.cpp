#include "dispatch/ReceiveOrders.h"
#include "reports/frmReportsViewer.h"

#include "core/GenConnectionClass.h"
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

ReportQuery printStatement(const Filter &filter)
{
    // The report's connection is on the configured database, so no schema is named.
    ReportQuery q;
    q.sql = QStringLiteral(
        "SELECT orders1.OrderTrace, orders1.SortCode, orders1.AuthorisedBy, orders1.OrderID, orders1.AccountType, "
        "orders1.CurrencyName, orders1.OrderDate, orders1.NoOfBooks, orders1.StartingChequeNo, orders1.EndChequeNo, "
        "orders1.ClientName, orders1.ClientNo, sentorders1.DateSent, sentorders1.IsReceived, branches1.BranchName "
        "FROM orders orders1 INNER JOIN sentorders sentorders1 ON orders1.OrderID = sentorders1.OrderID "
        "INNER JOIN branches branches1 ON orders1.SortCode = branches1.SortCode "
        "WHERE sentorders1.IsReceived <> 1 AND orders1.SortCode = ?");
    q.values << filter.sortCode;
    switch (filter.kind) {
    case FilterKind::Trace:
        // The trace as typed: the listing's number is not taken here.
        q.sql += QStringLiteral(" AND orders1.OrderTrace = ?");
        q.values << filter.trace;
        break;
    case FilterKind::Dates:
        q.sql += QStringLiteral(" AND orders1.OrderDate >= ? AND orders1.OrderDate <= ? AND orders1.SortCode = ?");
        q.values << filter.from.toString(QStringLiteral("yyyy-MM-dd"))
                 << filter.to.toString(QStringLiteral("yyyy-MM-dd")) << filter.sortCode;
        break;
    case FilterKind::Client:
        q.sql += QStringLiteral(" AND orders1.ClientNo = ?");
        q.values << filter.client;
        break;
    case FilterKind::All:
        break;
    }
    q.sql += QStringLiteral(" ORDER BY branches1.BranchName, orders1.OrderTrace, orders1.AccountType");
    return q;
}

Receipt markOrderReceived(GenConnectionClass &connection, const QString &orderId, const QString &deliveryNote,
                          const QString &user, const QDate &today)
{
    const auto failed = [&connection]() {
        const bool broken = connection.lastWasBroken();
        connection.rollbackTrans(); // after a break too: the new session must not stay refused
        return broken ? Receipt::Broken : Receipt::Failed;
    };
    if (!connection.beginTrans())
        return failed();
    // Marked first and only while unreceived, so that two workstations receiving
    // the same list record each order once.
    RecordSetPtr marked = connection.GetRecordSet(
        QStringLiteral("UPDATE sentorders SET IsReceived = 1 WHERE OrderID = ? AND IsReceived = 0"), {orderId});
    if (!marked)
        return failed();
    if (marked->rowsAffected() != 1) {
        connection.rollbackTrans();
        return Receipt::TakenElsewhere;
    }
    if (betweenWrites())
        betweenWrites()(connection);
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    if (!connection.GetRecordSet(QStringLiteral("INSERT INTO finishedorders (OrderID, DateReceived, DateFinished, "
                                                "ReceivedBy, DeliveryNoteNo, IsReceived) VALUES (?, ?, ?, ?, ?, 1)"),
                                 {orderId, date, date, user, deliveryNote}))
        return failed();
    if (connection.commitTrans())
        return Receipt::Received;
    if (!connection.lastWasBroken()) {
        connection.rollbackTrans();
        return Receipt::Failed;
    }
    // The answer to COMMIT was lost: the reconnected session asks whether our row is in.
    GenConnectionClass::SyncedReads synced(connection);
    RecordSetPtr in = connection.GetRecordSet(
        QStringLiteral("SELECT COUNT(*) AS n FROM finishedorders WHERE OrderID = ? AND ReceivedBy = ? "
                       "AND DeliveryNoteNo = ? AND DateReceived = ?"),
        {orderId, user, deliveryNote, date});
    if (in && in->field(QStringLiteral("n")).toInt() > 0)
        return Receipt::Received;
    return Receipt::Broken;
}

void loadReport(const QString &reportName, const ReportQuery &query)
{
    // The receipt window goes on whatever printing does.
    try {
        Reports::load_Reports(reportName, query.sql, query.values);
    } catch (const VbError &) {
    }
}

void setBetweenWritesObserver(std::function<void(GenConnectionClass &)> observer)
{
    betweenWrites() = std::move(observer);
}

} // namespace ReceiveOrders
