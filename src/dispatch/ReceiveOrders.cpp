/*
 * Builds the SQL for listing, filtering and printing one branch's sent but not yet received
 * orders, and records their receipt. The statement builders run nothing: they return text with
 * placeholders and the values in the same order. A receipt marks the rows in sentorders, adds rows
 * to finishedorders and writes one audit line, all in a single transaction. If the answer to
 * COMMIT is lost, the database is asked what became of the rows before an outcome is reported.
 * Printing is separate, and its VbError failures do not reach the caller.
 */
#include "dispatch/ReceiveOrders.h"
#include "reports/frmReportsViewer.h"

#include "core/AuditActions.h"
#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"

#include <optional>
#include <utility>

namespace ReceiveOrders {

namespace {

// Begins with a space so that it can follow a select list directly. Its one placeholder is the
// sort code, which must therefore be the first value bound by each statement that appends it.
const char *const kReceivable = " FROM orders INNER JOIN sentorders ON orders.OrderID = sentorders.OrderID "
                                "WHERE sentorders.IsReceived <> 1 AND orders.SortCode = ?";


// Holds the one observer shared by the whole process; it is empty until set, so callers test it
// before calling.
std::function<void(GenConnectionClass &)> &betweenWrites()
{
    static std::function<void(GenConnectionClass &)> observer;
    return observer;
}

} // namespace

// Each filter appends its condition and its values together, which keeps placeholders and values
// in step: a date filter ends with sort code, from, to.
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
        // Bound as a whole number, since the conversion to qint64 drops any fraction.
        s.values << qint64(VbText::Val(filter.trace));
        break;
    case FilterKind::Dates:
        // Both end dates are included; a from date later than the to date simply lists nothing.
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

// The shared condition sits inside the subquery, so the closing bracket has to come after it. A
// client with receivable orders but no clientdetails row does not appear.
Statement clientListStatement(const QString &sortCode)
{
    return {QStringLiteral("SELECT DISTINCT clientdetails.ClientNo, clientdetails.ClientName FROM clientdetails "
                           "WHERE clientdetails.ClientNo IN (SELECT orders.ClientNo")
                + QLatin1String(kReceivable) + QStringLiteral(") ORDER BY clientdetails.ClientNo"),
            {sortCode}};
}

// There is no ORDER BY, so callers cannot rely on the order of the traces.
Statement traceListStatement(const QString &sortCode)
{
    return {QStringLiteral("SELECT DISTINCT orders.OrderTrace") + QLatin1String(kReceivable), {sortCode}};
}

// Uses its own table aliases, so the shared condition cannot be appended here and a change to it
// must be repeated by hand. The inner join to branches leaves out orders whose sort code has no
// branches row, although the listing shows them.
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
        // The sort code is bound a second time because this condition repeats it: four
        // placeholders take sort code, from, to, sort code.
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

namespace {
// The audit line's details: the note and the orders, as many as its column takes.
QString auditDetails(const QString &deliveryNote, const QStringList &received)
{
    QString details = QStringLiteral("Delivery note %1: %2 order(s): ").arg(deliveryNote).arg(received.size());
    constexpr qsizetype kRoom = 60000;
    for (qsizetype i = 0; i < received.size(); ++i) {
        // The 2 leaves space for the separator. With 59990 characters so far, an identifier of 9
        // gives 60001 and the list ends in "..."; the count at the front still covers all the
        // orders.
        if (details.size() + received.at(i).size() + 2 > kRoom) {
            details += QStringLiteral("...");
            break;
        }
        details += (i ? QStringLiteral(", ") : QString()) + received.at(i);
    }
    return details;
}
} // namespace

namespace {
// Runs one attempt at the receipt. After a lost COMMIT answer it calls itself at most once more,
// with lastRound set, and only when the rows are known to be absent and the connection failed
// over.
ReceiptResult receiveOnce(GenConnectionClass &connection, const QStringList &orderIds, const QString &deliveryNote,
                          const QString &user, const QDate &today, const Progress &progress, bool lastRound)
{
    using Outcome = ReceiptResult::Outcome;
    ReceiptResult result;
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    const int total = int(orderIds.size());
    bool cancelled = false;
    Transaction::Outcome outcome;
    try {
        outcome = Transaction::run(connection, [&] {
            // Cleared inside the body so that a repeated run does not add to the lists of an
            // earlier one.
            result.received.clear();
            result.elsewhere.clear();
            for (int done = 0; done < total; ++done) {
                // Asked before each order and once after the last: three orders give 0, 1, 2 and
                // then 3 of 3, and even that last call can still cancel.
                if (progress && !progress(done, total)) {
                    cancelled = true;
                    return false;
                }
                const QString &orderId = orderIds.at(done);
                // Marked first and only while unreceived, so that two workstations
                // receiving the same list record each order once.
                RecordSetPtr marked = connection.GetRecordSet(
                    QStringLiteral("UPDATE sentorders SET IsReceived = 1 WHERE OrderID = ? AND IsReceived = 0"),
                    {orderId});
                if (!marked)
                    Transaction::fail(connection);
                // An identifier given twice counts as received the first time and lands in
                // elsewhere the second, because its row is already marked by then.
                if (marked->rowsAffected() != 1) {
                    result.elsewhere << orderId;
                    continue;
                }
                if (betweenWrites())
                    betweenWrites()(connection);
                if (!connection.GetRecordSet(
                        QStringLiteral("INSERT INTO finishedorders (OrderID, DateReceived, DateFinished, ReceivedBy, "
                                       "DeliveryNoteNo, IsReceived) VALUES (?, ?, ?, ?, ?, 1)"),
                        {orderId, date, date, user, deliveryNote}))
                    Transaction::fail(connection);
                result.received << orderId;
            }
            if (progress && !progress(total, total)) {
                cancelled = true;
                return false;
            }
            // Without this, a list taken entirely by others would still leave an audit line about
            // 0 orders.
            if (result.received.isEmpty())
                return false; // nothing to store
            if (!connection.GetRecordSet(
                    QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES (?, ?, ?)"),
                    {user, QString::fromLatin1(AuditAction::ReceivedOrders),
                     auditDetails(deliveryNote, result.received)}))
                Transaction::fail(connection);
            return true;
        });
    } catch (const VbError &e) {
        // The lists may be partly filled when a statement fails, so they are emptied to report no
        // order as received.
        result.received.clear();
        result.elsewhere.clear();
        result.outcome = Outcome::Failed;
        result.message = e.description;
        return result;
    }
    if (cancelled) {
        result.received.clear();
        result.elsewhere.clear();
        result.outcome = Outcome::Cancelled;
        return result;
    }
    if (outcome != Transaction::Outcome::CommitUnknown)
        return result;
    // The answer to COMMIT was lost: the reconnected session asks whether the
    // rows of this receipt are in (all or none of them are).
    const auto in = [&](const QString &orderId) {
        // User, note and date are matched too, so that a receipt of the same order under other
        // details is not mistaken for this one. A failed query gives no value, which is kept apart
        // from "not there".
        RecordSetPtr rs = connection.GetRecordSet(
            QStringLiteral("SELECT COUNT(*) AS n FROM finishedorders WHERE OrderID = ? AND ReceivedBy = ? "
                           "AND DeliveryNoteNo = ? AND DateReceived = ?"),
            {orderId, user, deliveryNote, date});
        return rs ? std::optional<bool>(rs->field(QStringLiteral("n")).toInt() > 0) : std::nullopt;
    };
    // One order answers for all because they share a transaction. The list has a first element
    // here, since the body asks for a COMMIT only when something was received.
    const std::optional<bool> stored = in(result.received.constFirst());
    if (stored.value_or(false))
        return result;
    // Moves the list out so that the result names no order as received, while its size remains for
    // the message.
    const QStringList received = std::exchange(result.received, {});
    result.elsewhere.clear();
    // Tests whether there was an answer at all, not whether the answer was yes.
    if (!stored) {
        result.outcome = Outcome::Unknown;
        result.message = QStringLiteral("The answer of the server to the receipt of %1 order(s) was lost, and the "
                                        "server cannot be asked now whether they were received. List the orders "
                                        "again: those still listed were not received.")
                             .arg(received.size());
        return result;
    }
    // Not in, and another node took over: the receipt runs again there.
    if (!lastRound && connection.failedOver())
        return receiveOnce(connection, orderIds, deliveryNote, user, today, progress, true);
    result.outcome = Outcome::Failed;
    result.message = QStringLiteral("The connection to the server broke while the orders were being received; "
                                    "nothing was received. Please receive them again.");
    return result;
}
} // namespace

ReceiptResult receive(GenConnectionClass &connection, const QStringList &orderIds, const QString &deliveryNote,
                      const QString &user, const QDate &today, const Progress &progress)
{
    return receiveOnce(connection, orderIds, deliveryNote, user, today, progress, false);
}

// With a single order, an empty received list under the Received outcome can only mean that its
// row was not there to be marked.
Receipt markOrderReceived(GenConnectionClass &connection, const QString &orderId, const QString &deliveryNote,
                          const QString &user, const QDate &today)
{
    const ReceiptResult r = receive(connection, {orderId}, deliveryNote, user, today);
    if (r.outcome == ReceiptResult::Outcome::Received)
        return r.received.isEmpty() ? Receipt::TakenElsewhere : Receipt::Received;
    return r.message.isEmpty() || connection.lastWasBroken() ? Receipt::Broken : Receipt::Failed;
}

void loadReport(const QString &reportName, const ReportQuery &query)
{
    // The receipt window goes on whatever printing does.
    try {
        Reports::load_Reports(reportName, query.sql, query.values);
    } catch (const VbError &) {
    }
}

// Passing an empty function switches the observer off again.
void setBetweenWritesObserver(std::function<void(GenConnectionClass &)> observer)
{
    betweenWrites() = std::move(observer);
}

} // namespace ReceiveOrders
