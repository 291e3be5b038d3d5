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

RuleInputs ruleInputs(const QString &sentSortCode, const QString &sortCode, const QString &clientNo,
                      const QString &sentSuffix, const QString &accountType, const QString &formerNo)
{
    const QString digits = clientDigits(clientNo);
    RuleInputs in;
    in.sentSortCode = sentSortCode;
    in.sortCode = sortCode;
    in.clientNo = clientNo;
    in.clientTrimmed = trimBlanks(clientNo);
    in.sentSuffix = OrderSql::likeEndsWith(sentSuffix);
    in.digitsSuffix = OrderSql::likeEndsWith(digits);
    in.digitsInside = OrderSql::likeContains(digits);
    in.numberInside = OrderSql::likeContains(clientNo);
    in.accountType = trimBlanks(accountType);
    in.formerNo = formerNo;
    return in;
}

QString RuleSource::take(QString RuleInputs::*input, const char *column, QVariantList &values) const
{
    if (inputs_) {
        values << (*inputs_).*input;
        return QStringLiteral("?");
    }
    return alias_ + QLatin1Char('.') + QLatin1String(column);
}

// An input by its member and the column of the same name.
#define RULE_INPUT(in, member, values) (in).take(&RuleInputs::member, #member, values)

Sql sentOrderCount(const RuleSource &in)
{
    Sql sql{QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE SortCode = "), {}};
    sql.text += RULE_INPUT(in, sortCode, sql.values) + QStringLiteral(" AND (ClientNo = ");
    sql.text += RULE_INPUT(in, clientNo, sql.values) + QStringLiteral(" OR OrderID LIKE ");
    sql.text += RULE_INPUT(in, numberInside, sql.values) + QLatin1Char(')') + QLatin1String(kNoReorder);
    return sql;
}

Sql pendingOrderCount(const RuleSource &in, PendingCount by)
{
    Sql sql{QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders WHERE SortCode = "), {}};
    sql.text += RULE_INPUT(in, sortCode, sql.values) + QStringLiteral(" AND (ClientNo = ");
    sql.text += RULE_INPUT(in, clientNo, sql.values);
    if (by == PendingCount::ByClientNoOrIdentifier)
        sql.text += QStringLiteral(" OR OrderID LIKE ") + RULE_INPUT(in, numberInside, sql.values);
    sql.text += QLatin1Char(')') + QLatin1String(kNoReorder);
    return sql;
}

OrderCounts clientOrderCounts(GenConnectionClass &c, const QString &sortCode, const QString &clientNo)
{
    auto count = [&c](const Sql &sql) {
        RecordSetPtr rs = OrderSql::query(c, sql.text, sql.values);
        rs->moveFirst();
        return rs->field(QStringLiteral("n")).toLongLong();
    };
    const RuleInputs inputs = ruleInputs(sortCode, sortCode, clientNo, clientNo, QString());
    const RuleSource in = RuleSource::bound(inputs);
    OrderCounts counts;
    counts.sent = count(sentOrderCount(in));
    counts.pending = count(pendingOrderCount(in, PendingCount::ByClientNo));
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

Sql registeredClientNo(const QString &sortCode, const RuleSource &in, RenumberedClients renumbered)
{
    Sql own{QStringLiteral("SELECT ClientNo FROM clientdetails WHERE SortCode = ? AND ClientNo = "), {sortCode}};
    own.text += RULE_INPUT(in, clientTrimmed, own.values);
    if (renumbered == RenumberedClients::Left)
        return {QLatin1Char('(') + own.text + QLatin1Char(')'), own.values};
    // Each part goes through a key; one OR over both columns makes the server
    // merge two indexes and is many times slower.
    // Left to itself the server reads the branch in ClientNo order looking for
    // the first renumbered row, which is the whole branch when there is none.
    Sql from{QStringLiteral("SELECT MIN(ClientNo) FROM clientdetails IGNORE INDEX (PRIMARY) WHERE SortCode = ? AND "
                            "OldClientNo = "),
             {sortCode}};
    from.text += RULE_INPUT(in, clientNo, from.values);
    const QString a = QLatin1Char('(') + own.text + QLatin1Char(')'), b = QLatin1Char('(') + from.text + QLatin1Char(')');
    Sql first{QStringLiteral("COALESCE(LEAST(%1, %2), %1, %2)").arg(a, b), {}};
    for (int i = 0; i < 2; ++i)
        first.values += own.values + from.values;
    return first;
}

Sql registeredClientColumn(const QString &sortCode, const RuleSource &in, RenumberedClients renumbered,
                           const char *column)
{
    const QString expression = qstrcmp(column, "LastNo") == 0
                                   ? QStringLiteral("CAST(IFNULL(LastChequeNo, 0) AS SIGNED)")
                                   : QLatin1String(column);
    const Sql first = registeredClientNo(sortCode, in, renumbered);
    return {QStringLiteral("(SELECT %1 FROM clientdetails WHERE SortCode = ? AND ClientNo = %2)")
                .arg(expression, first.text),
            QVariantList{sortCode} + first.values};
}

Sql registeredClient(const QString &sortCode, const RuleSource &in, RenumberedClients renumbered)
{
    const Sql first = registeredClientNo(sortCode, in, renumbered);
    return {QStringLiteral("SELECT SortCode, ClientNo, CAST(IFNULL(LastChequeNo, 0) AS SIGNED) AS LastNo, "
                           "OldClientNo FROM clientdetails WHERE SortCode = ? AND ClientNo = ")
                + first.text,
            QVariantList{sortCode} + first.values};
}

namespace {

Sql highest(SeriesMode mode, bool sent, const RuleSource &in, SeriesPart part)
{
    Sql sql{QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) AS LastNo FROM %1 WHERE SortCode = ")
                .arg(QLatin1String(sent ? "orders" : "cachedorders")),
            {}};
    sql.text += sent ? RULE_INPUT(in, sentSortCode, sql.values) : RULE_INPUT(in, sortCode, sql.values);
    sql.text += QLatin1String(kNoReorder);
    if (mode == SeriesMode::Individual) {
        QStringList either;
        if (part != SeriesPart::FormerNoOnly) {
            if (sent) {
                either << QStringLiteral("ClientNo = ") + RULE_INPUT(in, clientNo, sql.values)
                       << QStringLiteral("ClientNo LIKE ") + RULE_INPUT(in, sentSuffix, sql.values);
            } else {
                either << QStringLiteral("ClientNo = ") + RULE_INPUT(in, clientTrimmed, sql.values)
                       << QStringLiteral("ClientNo LIKE ") + RULE_INPUT(in, digitsSuffix, sql.values)
                       << QStringLiteral("OrderID LIKE ") + RULE_INPUT(in, digitsInside, sql.values);
            }
        }
        // A blank former number names no client, so it must not match orders
        // whose client number is empty.
        if (part != SeriesPart::WithoutFormerNo)
            either << QStringLiteral("ClientNo = NULLIF(TRIM(") + RULE_INPUT(in, formerNo, sql.values)
                          + QStringLiteral("), '')");
        sql.text += QStringLiteral(" AND (") + either.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    } else if (mode == SeriesMode::AccountTypeRunning) {
        sql.text += QStringLiteral(" AND AccountType = ") + RULE_INPUT(in, accountType, sql.values);
    }
    return sql;
}

} // namespace

Sql highestSentChequeNo(SeriesMode mode, const RuleSource &in, SeriesPart part)
{
    return highest(mode, true, in, part);
}

Sql highestPendingChequeNo(SeriesMode mode, const RuleSource &in, SeriesPart part)
{
    return highest(mode, false, in, part);
}

#undef RULE_INPUT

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
        const RuleInputs client = ruleInputs(sortCode, sortCode, clientNo, clientNo, accountType);
        const Sql sql = registeredClient(sortCode, RuleSource::bound(client), RenumberedClients::Left);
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

    const RuleInputs inputs = ruleInputs(sortCode, sortCode, clientNo, clientNo, accountType, oldClientNo);
    const RuleSource in = RuleSource::bound(inputs);
    std::optional<qint64> sent = greatest(c, highestSentChequeNo(mode, in));
    std::optional<qint64> pending = greatest(c, highestPendingChequeNo(mode, in));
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
