#include "orders/OrderNumbering.h"

#include "core/GenModule.h"
#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "orders/OrderSql.h"
#include "platform/Dialogs.h"

namespace OrderNumbering {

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

} // namespace

QString leftPadZeros(const QString &text, int width)
{
    QString out = trimBlanks(text);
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

// IsReorder is the stored OrderID LIKE '%*%', kept in the keys.
const char *const kNoReorder = " AND IsReorder = 0";

// A text as a LIKE prefix: its wildcards escaped, then "%".
QString likeStartsWith(const QString &text)
{
    QString pattern = OrderSql::likeEndsWith(text);
    return pattern.mid(1) + QLatin1Char('%');
}

QString reversed(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    QList<uint> back(points.crbegin(), points.crend());
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(back.constData()), back.size());
}

// The text reversed when it holds only ASCII letters and digits: a value the
// collation finds equal to it is the text and trailing blanks, which LIKE
// "text%" finds as well. Empty for any other text.
QString plainReversed(const QString &text)
{
    if (text.isEmpty())
        return QString();
    for (const QChar c : text)
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return QString();
    return reversed(text);
}

} // namespace

QString importOrderID(const QString &bankInitials, const QString &sortCode, const QString &clientNo, qint64 serial,
                      int serialWidth)
{
    return bankInitials + QLatin1Char('-') + sortCode + QLatin1Char('-') + clientNo + QLatin1Char('-')
           + GenModule::PadZeros(QString::number(serial), serialWidth);
}

Sql lastOrderTrace(const QString &sortCode)
{
    // TraceNo is the stored CAST(OrderTrace AS SIGNED), keyed with the branch.
    return {QStringLiteral("SELECT MAX(TraceNo) AS LastTrace FROM orders_auto FORCE INDEX (idx_orders_auto_traceno) "
                           "WHERE SortCode = ?"),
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
    in.sentSuffixReversed = likeStartsWith(reversed(sentSuffix));
    in.digitsSuffixReversed = likeStartsWith(reversed(digits));
    in.sentSuffixEqual = plainReversed(sentSuffix);
    in.digitsSuffixEqual = plainReversed(digits);
    in.digitsNeedle = needleOf(digits);
    in.numberNeedle = needleOf(clientNo);
    return in;
}

Sql branchReach(const char *table, const QString &sortCode)
{
    return {QStringLiteral("SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM %1 FORCE INDEX (idx_%1_idinner) WHERE SortCode "
                           "= ? LIMIT 1) AS one) AS anyOrder, (SELECT MAX(IdInner) FROM %1 FORCE INDEX (idx_%1_idinner) "
                           "WHERE SortCode = ?) AS innerMax, (SELECT MAX(IdRest) FROM %1 FORCE INDEX (idx_%1_idrest) WHERE "
                           "SortCode = ?) AS restMax")
                .arg(QLatin1String(table)),
            {sortCode, sortCode, sortCode}};
}

Needle needleOf(const QString &text)
{
    Needle n;
    for (const QChar c : text)
        if (c.unicode() > 0x7f || c == QLatin1Char('-') || c == QLatin1Char('_'))
            return n;
    qsizetype zeros = 0;
    while (zeros < text.size() && text.at(zeros) == QLatin1Char('0'))
        ++zeros;
    const QString rest = text.mid(zeros);
    if (rest.isEmpty())
        return n;
    n.keyed = true;
    n.written = zeros > 0;
    n.whole = text;
    n.length = int(text.size());
    n.head = likeStartsWith(rest);
    n.tail = likeStartsWith(reversed(rest));
    n.inner = int(rest.size()) + 2;
    n.width = int(text.size());
    n.exact = rest;
    n.exactReversed = reversed(rest);
    return n;
}

QString RuleSource::take(QString RuleInputs::*input, const char *, QVariantList &values) const
{
    values << inputs_.*input;
    return QStringLiteral("?");
}

namespace {

const char *const kBelowAll = "-99999999999999999999";

// One way of finding the orders a rule takes: a condition and the key that
// serves it (idx_<table>_<key>). The key is named, since weighing every key of
// the branch for each part costs more than the lookups themselves.
struct Part {
    const char *key;
    QString text;
    QVariantList values;
    // For the parts after it in a count, what it did not find, when a key can
    // pass over what it found (NOT IFNULL(text, FALSE) otherwise).
    QString missed = {};
    QVariantList missedValues = {};
    // A maximum read down the branch's end numbers (idx_<table>_endno), stopping
    // at the first order the part finds.
    bool fromTop = false;
};

// The orders of a branch, re-orders left out, that any of the parts finds. Each
// part is a subquery of its own that reads its own key, where one condition
// joining them with OR would read the branch; no temporary table is made.
// Counts: each part leaves out what the parts before it found, and the counts
// are added up. Maxima: the greatest of the parts' maxima, NULL when none found one.
enum class Gather { Count, Highest };
Sql gather(Gather what, const char *table, const QString &sortCode, const QVector<Part> &parts,
           const BranchReach &reach)
{
    if (!reach.any || parts.isEmpty())
        return {what == Gather::Count ? QStringLiteral("SELECT 0 AS n") : QStringLiteral("SELECT NULL AS LastNo"), {}};
    const QString select = what == Gather::Count ? QStringLiteral("COUNT(*)") : QStringLiteral("MAX(EndNo)");
    QStringList subqueries;
    QVariantList values;
    QString before;
    QVariantList beforeValues;
    for (const Part &part : parts) {
        // What the parts before found is left out first: on the key, a client's
        // own orders are passed over before the part's own (slower) tests.
        if (what == Gather::Highest && part.fromTop)
            subqueries << QStringLiteral("(SELECT EndNo FROM %1 FORCE INDEX (idx_%1_endno) WHERE SortCode = ?%2 AND "
                                         "EndNo IS NOT NULL AND %3 ORDER BY EndNo DESC LIMIT 1)")
                              .arg(QLatin1String(table), QLatin1String(kNoReorder), part.text);
        else
            subqueries << QStringLiteral("(SELECT %1 FROM %2 FORCE INDEX (idx_%2_%3) WHERE SortCode = ?%4%5 AND %6)")
                              .arg(select, QLatin1String(table), QLatin1String(part.key), QLatin1String(kNoReorder),
                                   before, part.text);
        values << sortCode;
        if (what == Gather::Count)
            values += beforeValues;
        values += part.values;
        if (what == Gather::Count) {
            // NULL (a NULL ClientNo) is taken as "not found by that part".
            if (part.missed.isEmpty()) {
                before += QStringLiteral(" AND NOT IFNULL(%1, FALSE)").arg(part.text);
                beforeValues += part.values;
            } else {
                before += QStringLiteral(" AND ") + part.missed;
                beforeValues += part.missedValues;
            }
        }
    }
    Sql sql;
    if (what == Gather::Count) {
        sql.text = QStringLiteral("SELECT ") + subqueries.join(QStringLiteral(" + ")) + QStringLiteral(" AS n");
        sql.values = values;
    } else if (subqueries.size() == 1 && !parts.first().fromTop) {
        sql.text = QStringLiteral("SELECT MAX(EndNo) AS LastNo FROM %1 FORCE INDEX (idx_%1_%2) WHERE SortCode = ?%3 AND %4")
                       .arg(QLatin1String(table), QLatin1String(parts.first().key), QLatin1String(kNoReorder),
                            parts.first().text);
        sql.values = values;
    } else {
        // A part that found nothing counts as a number below every BIGINT (a
        // DECIMAL), which is NULL again at the end.
        QStringList least;
        for (const QString &q : std::as_const(subqueries))
            least << QStringLiteral("IFNULL(%1, %2)").arg(q, QLatin1String(kBelowAll));
        sql.text = QStringLiteral("SELECT CAST(NULLIF(GREATEST(%1), %2) AS SIGNED) AS LastNo")
                       .arg(least.join(QStringLiteral(", ")), QLatin1String(kBelowAll));
        sql.values = values;
    }
    return sql;
}

// The parts that find the identifiers holding a text: pattern is its LIKE
// pattern, needle how its candidates are found.
QVector<Part> holding(const QString &pattern, const Needle &needle, const BranchReach &reach)
{
    if (!needle.keyed)
        return {{"byclient", QStringLiteral("OrderID LIKE ?"), {pattern}}}; // the branch, read in full
    const QString test = QStringLiteral(" AND OrderID LIKE ?");
    if (needle.written) {
        // The client part is the text (a client's own orders), or the text lies
        // in a part with room for it: a longer client part, or any other part at
        // least as long.
        return {{"byidclient", QStringLiteral("IdClient = ?") + test, {needle.whole, pattern},
                 QStringLiteral("(IdClient < ? OR IdClient > ?)"), {needle.whole, needle.whole}},
                {"idroom", QStringLiteral("IdRoom >= ?") + test, {needle.length, pattern}}};
    }
    // A client's own identifiers hold its number as their whole third part:
    // that part is read apart, on a range of the key that a count's client
    // number can cut the client's own orders out of.
    const QVariant exact = needle.exact, exactReversed = needle.exactReversed;
    QVector<Part> parts{{"byidno", QStringLiteral("IdNo = ? AND IdNo LIKE ?") + test, {exact, needle.head, pattern}},
                        {"byidno", QStringLiteral("(IdNo < ? OR IdNo > ?) AND IdNo LIKE ?") + test,
                         {exact, exact, needle.head, pattern}},
                        {"byidnorev", QStringLiteral("IdNoRev = ? AND IdNoRev LIKE ?") + test,
                         {exactReversed, needle.tail, pattern}},
                        {"byidnorev", QStringLiteral("(IdNoRev < ? OR IdNoRev > ?) AND IdNoRev LIKE ?") + test,
                         {exactReversed, exactReversed, needle.tail, pattern}},
                        {"byidend", QStringLiteral("IdEnd LIKE ?") + test, {needle.head, pattern}},
                        {"byidendrev", QStringLiteral("IdEndRev LIKE ?") + test, {needle.tail, pattern}}};
    if (needle.inner <= reach.inner)
        parts.append({"idinner", QStringLiteral("IdInner >= ?") + test, {needle.inner, pattern}});
    if (needle.width <= reach.rest)
        parts.append({"idrest", QStringLiteral("IdRest >= ?") + test, {needle.width, pattern}});
    return parts;
}

} // namespace

// An input by its member and the column of the same name.
#define RULE_INPUT(in, member, values) (in).take(&RuleInputs::member, #member, values)

Sql sentOrderCount(const RuleSource &in)
{
    const RuleInputs &i = in.inputs();
    QVector<Part> parts{{"byclient", QStringLiteral("ClientNo = ?"), {i.clientNo},
                         QStringLiteral("(ClientNo IS NULL OR ClientNo < ? OR ClientNo > ?)"), {i.clientNo, i.clientNo}}};
    parts += holding(i.numberInside, i.numberNeedle, i.sentReach);
    return gather(Gather::Count, "orders", i.sortCode, parts, i.sentReach);
}

Sql pendingOrderCount(const RuleSource &in, PendingCount by)
{
    const RuleInputs &i = in.inputs();
    if (by == PendingCount::ByClientNo)
        return {QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders FORCE INDEX (idx_cachedorders_byclient) "
                               "WHERE SortCode = ?%1 AND ClientNo = ?")
                    .arg(QLatin1String(kNoReorder)),
                {i.sortCode, i.clientNo}};
    QVector<Part> parts{{"byclient", QStringLiteral("ClientNo = ?"), {i.clientNo},
                         QStringLiteral("(ClientNo IS NULL OR ClientNo < ? OR ClientNo > ?)"), {i.clientNo, i.clientNo}}};
    parts += holding(i.numberInside, i.numberNeedle, i.pendingReach);
    return gather(Gather::Count, "cachedorders", i.sortCode, parts, i.pendingReach);
}

Sql rejectedOrderCount(const RuleSource &in)
{
    const RuleInputs &i = in.inputs();
    return {QStringLiteral("SELECT COUNT(DISTINCT OrderID) AS n FROM cachedorders_rejected WHERE SortCode = ? AND "
                           "ClientNo = ? AND is_resent = 0 AND LOCATE('*', OrderID) = 0"),
            {i.sortCode, i.clientNo}};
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
    counts.rejected = count(rejectedOrderCount(in));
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

// The orders whose client number ends with a suffix, for a maximum. The
// client's own number is usually the suffix itself: that group is taken apart
// by equality, so its greatest number is read from the end of the key and the
// range reads only the other clients' orders.
QVector<Part> endingWith(const QString &reversedPattern, const QString &equal)
{
    if (equal.isEmpty())
        return {{"byclientrev", QStringLiteral("ClientNoRev LIKE ?"), {reversedPattern}}};
    return {{"byclientrev", QStringLiteral("ClientNoRev = ?"), {equal}},
            {"byclientrev", QStringLiteral("(ClientNoRev < ? OR ClientNoRev > ?) AND ClientNoRev LIKE ?"),
             {equal, equal, reversedPattern}}};
}

Sql highest(SeriesMode mode, bool sent, const RuleSource &in, SeriesPart part)
{
    const RuleInputs &i = in.inputs();
    const char *table = sent ? "orders" : "cachedorders";
    const QString &sortCode = sent ? i.sentSortCode : i.sortCode;
    QVector<Part> parts;
    if (mode == SeriesMode::Individual) {
        if (part != SeriesPart::FormerNoOnly) {
            if (sent) {
                parts << Part{"byclient", QStringLiteral("ClientNo = ?"), {i.clientNo}};
                parts += endingWith(i.sentSuffixReversed, i.sentSuffixEqual);
            } else {
                parts << Part{"byclient", QStringLiteral("ClientNo = ?"), {i.clientTrimmed}};
                parts += endingWith(i.digitsSuffixReversed, i.digitsSuffixEqual);
                // Digits no longer than the sort code may lie in it, that is in
                // every identifier of the branch, so their keys would read the
                // branch; down the end numbers the first holder is usually near.
                if (i.digitsNeedle.keyed && clientDigits(i.clientNo).size() > trimBlanks(sortCode).size())
                    parts += holding(i.digitsInside, i.digitsNeedle, i.pendingReach);
                else
                    parts << Part{"endno", QStringLiteral("OrderID LIKE ?"), {i.digitsInside}, {}, {}, true};
            }
        }
        // A blank former number names no client, so it must not match orders
        // whose client number is empty.
        if (part != SeriesPart::WithoutFormerNo)
            parts << Part{"byclient", QStringLiteral("ClientNo = NULLIF(TRIM(?), '')"), {i.formerNo}};
    } else if (mode == SeriesMode::AccountTypeRunning) {
        parts << Part{"typeno", QStringLiteral("AccountType = ?"), {i.accountType}};
    } else {
        parts << Part{"endno", QStringLiteral("TRUE"), {}};
    }
    return gather(Gather::Highest, table, sortCode, parts, sent ? i.sentReach : i.pendingReach);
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
                                       const QString &clientNo, const QString &accountType, bool *clientGone)
{
    if (clientGone)
        *clientGone = false;
    const SeriesMode mode = seriesMode(seriesType);

    // The number registered with the client, read whatever the series type.
    qint64 registered = 0;
    QString oldClientNo;
    try {
        const RuleInputs client = ruleInputs(sortCode, sortCode, clientNo, clientNo, accountType);
        const Sql sql = registeredClient(sortCode, RuleSource::bound(client), RenumberedClients::Left);
        RecordSetPtr rs = OrderSql::query(c, sql.text, sql.values);
        if (clientGone && rs->eof()) {
            *clientGone = true;
            return std::nullopt;
        }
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
