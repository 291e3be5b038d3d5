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

QString nextOrderTrace(GenConnectionClass &c, const QString &sortCode)
{
    RecordSetPtr rs = OrderSql::query(
        c, QStringLiteral("SELECT MAX(CAST(OrderTrace AS SIGNED)) AS LastTrace FROM orders_auto WHERE SortCode = ?"),
        {sortCode});
    rs->moveFirst();
    const QVariant last = rs->field(QStringLiteral("LastTrace"));
    if (last.isNull())
        return QStringLiteral("1");
    return QString::number(last.toLongLong() + 1);
}

OrderCounts clientOrderCounts(GenConnectionClass &c, const QString &sortCode, const QString &clientNo)
{
    OrderCounts counts;
    RecordSetPtr rs = OrderSql::query(
        c,
        QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE SortCode = ? AND (ClientNo = ? OR OrderID LIKE ?) "
                       "AND OrderID NOT LIKE '%*%'"),
        {sortCode, clientNo, OrderSql::likeContains(clientNo)});
    rs->moveFirst();
    counts.sent = rs->field(QStringLiteral("n")).toLongLong();
    rs = OrderSql::query(c,
                         QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders WHERE SortCode = ? AND ClientNo = ? "
                                        "AND OrderID NOT LIKE '%*%'"),
                         {sortCode, clientNo});
    rs->moveFirst();
    counts.pending = rs->field(QStringLiteral("n")).toLongLong();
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

namespace {

void seriesError(const VbError &e)
{
    Platform::MsgBox(e.description, Platform::vbExclamation, QStringLiteral("General series error"));
}

// The number with which a text begins, without its leading zeros, kept as
// text so that long account numbers stay exact; "0" when it has none.
QString plainDigits(const QString &text)
{
    const QString t = text.trimmed();
    int end = 0;
    while (end < t.size() && t.at(end) >= QLatin1Char('0') && t.at(end) <= QLatin1Char('9'))
        ++end;
    int start = 0;
    while (start < end - 1 && t.at(start) == QLatin1Char('0'))
        ++start;
    return end == 0 ? QStringLiteral("0") : t.mid(start, end - start);
}

// The greatest cheque number a query gives, NULL when it matched nothing.
std::optional<qint64> greatest(GenConnectionClass &c, const QString &sql, const QVariantList &values)
{
    try {
        RecordSetPtr rs = OrderSql::query(c, sql, values);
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

} // namespace

std::optional<qint64> lastUsedChequeNo(GenConnectionClass &c, const QString &seriesType, const QString &sortCode,
                                       const QString &clientNo, const QString &accountType)
{
    const SeriesMode mode = seriesMode(seriesType);

    // The number registered with the client, read whatever the series type.
    qint64 registered = 0;
    QString oldClientNo;
    try {
        RecordSetPtr rs = OrderSql::query(
            c,
            QStringLiteral("SELECT ClientNo, MAX(CAST(IFNULL(LastChequeNo, 0) AS SIGNED)) AS LastNo, OldClientNo "
                           "FROM clientdetails WHERE SortCode = ? AND ClientNo = ? GROUP BY ClientNo"),
            {sortCode, clientNo.trimmed()});
        rs->moveFirst();
        registered = rs->field(QStringLiteral("LastNo")).toLongLong();
        oldClientNo = rs->textOrEmpty(QStringLiteral("OldClientNo")).trimmed();
    } catch (const VbError &e) {
        seriesError(e);
    }

    if (mode == SeriesMode::Unsupported) {
        Platform::MsgBox(QStringLiteral("The specified cheque book series ") + seriesType
                             + QStringLiteral(" is not supported. Please consult your Pelq support team."),
                         Platform::vbInformation, QStringLiteral("Unsupported Series"));
        return std::nullopt;
    }

    std::optional<qint64> sent, pending;
    if (mode == SeriesMode::Individual) {
        // An empty old number names no client, so it must not match orders
        // whose client number is empty.
        QString sentSql = QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) AS LastNo FROM orders "
                                         "WHERE SortCode = ? AND OrderID NOT LIKE '%*%' AND (ClientNo = ? OR ClientNo LIKE ?");
        QVariantList sentValues{sortCode, clientNo, OrderSql::likeEndsWith(clientNo)};
        const QString digits = plainDigits(clientNo);
        QString pendingSql = QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) AS LastNo FROM cachedorders "
                                            "WHERE SortCode = ? AND OrderID NOT LIKE '%*%' AND (ClientNo = ? OR "
                                            "ClientNo LIKE ? OR OrderID LIKE ?");
        QVariantList pendingValues{sortCode, clientNo.trimmed(), OrderSql::likeEndsWith(digits),
                                   OrderSql::likeContains(digits)};
        if (!oldClientNo.isEmpty()) {
            sentSql += QStringLiteral(" OR ClientNo = ?");
            sentValues << oldClientNo;
            pendingSql += QStringLiteral(" OR ClientNo = ?");
            pendingValues << oldClientNo;
        }
        sentSql += QLatin1Char(')');
        pendingSql += QLatin1Char(')');
        sent = greatest(c, sentSql, sentValues).value_or(0);
        pending = greatest(c, pendingSql, pendingValues).value_or(0);
    } else {
        QString where = QStringLiteral(" WHERE SortCode = ? AND OrderID NOT LIKE '%*%'");
        QVariantList values{sortCode};
        if (mode == SeriesMode::AccountTypeRunning) {
            where += QStringLiteral(" AND AccountType = ?");
            values << accountType.trimmed();
        }
        sent = greatest(c, QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) AS LastNo FROM orders") + where,
                        values);
        pending = greatest(
            c, QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) AS LastNo FROM cachedorders") + where, values);
    }

    // The individual mode takes the greatest of the three numbers; the running
    // modes the greater of the two order tables, the registered number aside.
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
