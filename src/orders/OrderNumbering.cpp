#include "orders/OrderNumbering.h"
#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "orders/OrderSql.h"
#include "platform/Dialogs.h"

namespace OrderNumbering {

QString leftPadZeros(const QString &text, int width)
{
    QString out = text.trimmed();
    if (out.size() < width)
        out.prepend(QString(width - out.size(), QLatin1Char('0')));
    return out;
}

std::optional<QString> leavesForBookSize(const QString &bookSize)
{
    if (bookSize == QLatin1String("Very Small"))
        return QStringLiteral("20");
    if (bookSize == QLatin1String("Small"))
        return QStringLiteral("25");
    if (bookSize == QLatin1String("Medium"))
        return QStringLiteral("50");
    if (bookSize == QLatin1String("Large"))
        return QStringLiteral("100");
    return std::nullopt;
}

bool reorderMarker(const QString &orderId) { return orderId.contains(QLatin1Char('*')); }

QString numberText(double value) { return QString::number(value, 'g', 15); }

QString firstChequeNo(qint64 lastUsed) { return leftPadZeros(QString::number(lastUsed + 1), 6); }

QString lastChequeNo(const QString &startText, const QString &leavesText, const QString &booksText)
{
    const double last = VbText::Val(startText) + VbText::Val(leavesText) * VbText::Val(booksText) - 1;
    return leftPadZeros(numberText(last), 6);
}

QString composeOrderID(const QString &bankInitials, const QString &sortCode, const QString &clientNo,
                       const QString &serial, const QString &endingText)
{
    return bankInitials + QLatin1Char('-') + sortCode + QLatin1Char('-') + leftPadZeros(clientNo, 10)
           + QLatin1Char('-') + leftPadZeros(serial, 3) + QLatin1Char('_') + numberText(VbText::Val(endingText));
}

namespace {

// Blanks cut at both ends, as the rules trim the numbers and types they compare.
QString trimBlanks(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

void seriesError(const VbError &e)
{
    Platform::MsgBox(e.description, Platform::vbExclamation, QStringLiteral("General series error"));
}

// The greatest cheque number a query gives, nothing when it matched no order.
std::optional<qint64> greatest(GenConnectionClass &c, const Sql &sql)
{
    try {
        RecordSetPtr rs = OrderSql::query(c, sql.text, sql.values);
        rs->moveFirst();
        const QVariant v = rs->field(QStringLiteral("LastNo"));
        if (v.isNull())
            return std::nullopt;
        return v.toLongLong();
    } catch (const VbError &e) {
        seriesError(e);
        return std::nullopt;
    }
}

const char *const kNoReorder = " AND OrderID NOT LIKE '%*%'";

} // namespace

Sql lastOrderTrace(const QString &sortCode)
{
    return {QStringLiteral("SELECT MAX(CAST(OrderTrace AS SIGNED)) AS LastTrace FROM orders_auto WHERE SortCode = ?"),
            {sortCode}};
}

QString traceAfter(const QVariant &lastTrace)
{
    return lastTrace.isNull() ? QStringLiteral("1") : QString::number(lastTrace.toLongLong() + 1);
}

QString nextOrderTrace(GenConnectionClass &c, const QString &sortCode)
{
    const Sql sql = lastOrderTrace(sortCode);
    RecordSetPtr rs = OrderSql::query(c, sql.text, sql.values);
    rs->moveFirst();
    return traceAfter(rs->field(QStringLiteral("LastTrace")));
}

QString clientDigits(const QString &clientNo)
{
    const QString t = trimBlanks(clientNo);
    int end = 0;
    while (end < t.size() && t.at(end) >= QLatin1Char('0') && t.at(end) <= QLatin1Char('9'))
        ++end;
    int start = 0;
    while (start < end - 1 && t.at(start) == QLatin1Char('0'))
        ++start;
    return end == 0 ? QStringLiteral("0") : t.mid(start, end - start);
}

Sql sentOrderCount(const QString &sortCode, const QString &clientNo)
{
    return {QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE SortCode = ? AND (ClientNo = ? OR OrderID LIKE ?)")
                + QLatin1String(kNoReorder),
            {sortCode, clientNo, OrderSql::likeContains(clientNo)}};
}

Sql pendingOrderCount(const QString &sortCode, const QString &clientNo, PendingCount by)
{
    if (by == PendingCount::ByClientNo)
        return {QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders WHERE SortCode = ? AND ClientNo = ?")
                    + QLatin1String(kNoReorder),
                {sortCode, clientNo}};
    return {QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders WHERE SortCode = ? AND (ClientNo = ? OR OrderID "
                           "LIKE ?)")
                + QLatin1String(kNoReorder),
            {sortCode, clientNo, OrderSql::likeContains(clientNo)}};
}

OrderCounts clientOrderCounts(GenConnectionClass &c, const QString &sortCode, const QString &clientNo)
{
    auto count = [&c](const Sql &sql) {
        RecordSetPtr rs = OrderSql::query(c, sql.text, sql.values);
        rs->moveFirst();
        return rs->field(QStringLiteral("n")).toLongLong();
    };
    OrderCounts counts;
    counts.sent = count(sentOrderCount(sortCode, clientNo));
    counts.pending = count(pendingOrderCount(sortCode, clientNo, PendingCount::ByClientNo));
    return counts;
}

QString clientOrderSerial(GenConnectionClass &c, const QString &sortCode, const QString &clientNo)
{
    return clientOrderCounts(c, sortCode, clientNo).serial();
}

SeriesMode seriesMode(const QString &seriesType)
{
    const QString t = seriesType.toLower();
    if (t == QLatin1String("individual"))
        return SeriesMode::Individual;
    if (t == QLatin1String("running"))
        return SeriesMode::Running;
    if (t == QLatin1String("account type running"))
        return SeriesMode::AccountTypeRunning;
    return SeriesMode::Unsupported;
}

Sql registeredClient(const QString &sortCode, const QString &clientNo, RenumberedClients renumbered)
{
    // Each branch of the union goes through a key; one OR over both columns
    // makes the server merge two indexes and is many times slower.
    static const QString columns =
        QStringLiteral("SELECT SortCode, ClientNo, CAST(IFNULL(LastChequeNo, 0) AS SIGNED) AS LastNo, OldClientNo "
                       "FROM clientdetails WHERE SortCode = ? AND ");
    Sql sql{columns + QStringLiteral("ClientNo = ?"), {sortCode, trimBlanks(clientNo)}};
    if (renumbered == RenumberedClients::Included) {
        sql.text += QStringLiteral(" UNION ALL ") + columns + QStringLiteral("OldClientNo = ?");
        sql.values << sortCode << clientNo;
    }
    sql.text += QStringLiteral(" ORDER BY ClientNo");
    return sql;
}

namespace {

Sql highest(const char *table, const QString &sortCode, const SeriesScope &scope, bool sent)
{
    Sql sql{QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) AS LastNo FROM %1 WHERE SortCode = ?")
                .arg(QLatin1String(table))
            + QLatin1String(kNoReorder),
            {sortCode}};
    if (scope.mode == SeriesMode::Individual) {
        // A blank former number names no client, so it must not match orders
        // whose client number is empty.
        if (sent) {
            sql.text += QStringLiteral(" AND (ClientNo = ? OR ClientNo LIKE ?");
            sql.values << scope.clientNo << OrderSql::likeEndsWith(scope.sentSuffix);
        } else {
            sql.text += QStringLiteral(" AND (ClientNo = ? OR ClientNo LIKE ? OR OrderID LIKE ?");
            sql.values << trimBlanks(scope.clientNo) << OrderSql::likeEndsWith(scope.digits)
                       << OrderSql::likeContains(scope.digits);
        }
        sql.text += QStringLiteral(" OR ClientNo = NULLIF(TRIM(") + scope.formerNo.text + QStringLiteral("), ''))");
        sql.values += scope.formerNo.values;
    } else if (scope.mode == SeriesMode::AccountTypeRunning) {
        sql.text += QStringLiteral(" AND AccountType = ?");
        sql.values << trimBlanks(scope.accountType);
    }
    return sql;
}

} // namespace

Sql highestSentChequeNo(const SeriesScope &scope) { return highest("orders", scope.sentSortCode, scope, true); }

Sql highestPendingChequeNo(const SeriesScope &scope)
{
    return highest("cachedorders", scope.pendingSortCode, scope, false);
}

qint64 chooseLastUsedChequeNo(SeriesMode mode, std::optional<qint64> sent, std::optional<qint64> pending,
                              qint64 registered)
{
    qint64 last = 0;
    if (sent) {
        last = (mode == SeriesMode::Individual && *sent <= registered) ? registered : *sent;
        if (pending && *pending > last)
            last = *pending;
    } else if (pending) {
        last = *pending;
    }
    return last;
}

std::optional<qint64> lastUsedChequeNo(GenConnectionClass &c, const QString &seriesType, const QString &sortCode,
                                       const QString &clientNo, const QString &accountType)
{
    const SeriesMode mode = seriesMode(seriesType);

    // The number registered with the client, read whatever the series type.
    qint64 registered = 0;
    QString oldClientNo;
    try {
        const Sql sql = registeredClient(sortCode, clientNo, RenumberedClients::Left);
        RecordSetPtr rs = OrderSql::query(c, sql.text, sql.values);
        rs->moveFirst();
        registered = rs->field(QStringLiteral("LastNo")).toLongLong();
        oldClientNo = rs->textOrEmpty(QStringLiteral("OldClientNo"));
    } catch (const VbError &e) {
        seriesError(e);
    }

    if (mode == SeriesMode::Unsupported) {
        Platform::MsgBox(QStringLiteral("The specified cheque book series ") + seriesType
                             + QStringLiteral(" is not supported. Please consult your Pelq support team."),
                         Platform::vbInformation, QStringLiteral("Unsupported Series"));
        return std::nullopt;
    }

    SeriesScope scope;
    scope.mode = mode;
    scope.sentSortCode = scope.pendingSortCode = sortCode;
    scope.clientNo = scope.sentSuffix = clientNo;
    scope.digits = clientDigits(clientNo);
    scope.formerNo = {QStringLiteral("?"), {oldClientNo}};
    scope.accountType = accountType;
    std::optional<qint64> sent = greatest(c, highestSentChequeNo(scope));
    std::optional<qint64> pending = greatest(c, highestPendingChequeNo(scope));
    if (mode == SeriesMode::Individual) {
        // Here a client without orders counts as 0, so its registered number takes part.
        sent = sent.value_or(0);
        pending = pending.value_or(0);
    }
    return chooseLastUsedChequeNo(mode, sent, pending, registered);
}

QString stateName(OrderState state)
{
    switch (state) {
    case OrderState::PendingUnauthorised:
        return QStringLiteral("pending, unauthorised");
    case OrderState::PendingAuthorised:
        return QStringLiteral("pending, authorised");
    case OrderState::Rejected:
        return QStringLiteral("rejected");
    case OrderState::Sent:
        return QStringLiteral("sent");
    case OrderState::Received:
        return QStringLiteral("received");
    case OrderState::Deleted:
        return QStringLiteral("deleted");
    }
    return QString();
}

bool isUnauthorised(const QVariant &authorisedBy)
{
    return authorisedBy.isNull() || authorisedBy.toString().isEmpty();
}

OrderState orderLifeCycle(GenConnectionClass &c, const QString &orderId)
{
    // A resent order stands both in the rejected table and again as pending;
    // the pending row decides.
    RecordSetPtr rs =
        OrderSql::query(c, QStringLiteral("SELECT AuthorisedBy FROM cachedorders WHERE OrderID = ?"), {orderId});
    if (!rs->eof())
        return isUnauthorised(rs->field(QStringLiteral("AuthorisedBy"))) ? OrderState::PendingUnauthorised
                                                                         : OrderState::PendingAuthorised;
    rs = OrderSql::query(c, QStringLiteral("SELECT IsReceived FROM sentorders WHERE OrderID = ?"), {orderId});
    if (!rs->eof())
        return rs->field(QStringLiteral("IsReceived")).toInt() == 1 ? OrderState::Received : OrderState::Sent;
    rs = OrderSql::query(c, QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders_rejected WHERE OrderID = ?"),
                         {orderId});
    rs->moveFirst();
    if (rs->field(QStringLiteral("n")).toLongLong() > 0)
        return OrderState::Rejected;
    return OrderState::Deleted;
}

} // namespace OrderNumbering
