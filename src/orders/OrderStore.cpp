/*
 * Works out the numbers of a new order and stores it as a pending one. Numbers computed for
 * display are only a proposal, because they are read without a lock. Saving takes the branch's
 * numbering lock, reads the same numbers again, compares them with the proposal when one was
 * given, and inserts the order and its audit line in one transaction. A refusal comes back as a
 * status with the fresh numbers, while a database failure is thrown. Both forms of saveOrder go
 * through save.
 */
#include "orders/OrderStore.h"

#include "core/AuditActions.h"
#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "orders/OrderNumbering.h"
#include "orders/OrderSql.h"

namespace OrderStore {

using namespace OrderNumbering;

Numbers numbersFor(GenConnectionClass &c, const NewOrder &o)
{
    Numbers n;
    n.trace = nextOrderTrace(c, o.sortCode);
    n.serial = clientOrderSerial(c, o.sortCode, o.clientNo);
    const std::optional<qint64> last = lastUsedChequeNo(c, o.seriesType, o.sortCode, o.clientNo, o.accountType);
    // Without a last number the trace and serial are still returned, with start, end and
    // identifier empty; save takes a blank start and end as a series that was not computed.
    if (!last)
        return n;
    n.start = firstChequeNo(*last);
    // The end must be known before the identifier, which closes with it. After a last number of
    // 700, 2 books of 50 leaves give 000701 to 000800 (701 + 100 - 1).
    n.end = lastChequeNo(n.start, o.leaves, o.books);
    n.orderId = composeOrderID(o.bankInitials, o.sortCode, o.clientNo, n.serial, n.end);
    return n;
}

namespace {

// The same numbers as numbersFor, read under the lock in one statement (two for a
// client with a former number), so that the lock is held for as few round trips
// as possible. known: whether the client number is registered in the branch.
Numbers numbersNow(GenConnectionClass &c, const NewOrder &o, bool withSeries, bool *known)
{
    const SeriesMode mode = seriesMode(o.seriesType);
    // The counts are asked with a blank account type, since only the series rules depend on it.
    const RuleInputs counted = ruleInputs(o.sortCode, o.sortCode, o.clientNo, o.clientNo, QString());
    const RuleInputs client = ruleInputs(o.sortCode, o.sortCode, o.clientNo, o.clientNo, o.accountType);
    // A RuleSource keeps a reference to its inputs, so these must be named variables that live as
    // long as it does, not temporaries.
    const RuleSource countIn = RuleSource::bound(counted), in = RuleSource::bound(client);
    QStringList columns{QStringLiteral("(SELECT COUNT(*) FROM clientdetails WHERE ClientNo = ? AND SortCode = ?) AS Known")};
    QVariantList values{o.clientNo, o.sortCode};
    // Text and values are appended together because the ? marks are matched by position; adding
    // one without the other would shift every later value.
    auto add = [&](const Sql &sql, const char *name) {
        columns << QStringLiteral("(%1) AS %2").arg(sql.text, QLatin1String(name));
        values += sql.values;
    };
    add(lastOrderTrace(o.sortCode), "LastTrace");
    add(sentOrderCount(countIn), "SentN");
    add(pendingOrderCount(countIn, PendingCount::ByClientNo), "PendingN");
    add(rejectedOrderCount(countIn), "RejectedN");
    const bool series = withSeries && mode != SeriesMode::Unsupported;
    if (series) {
        // The former number is known only once this statement has run, so the maxima here leave it
        // out and a second statement adds its part when there is one.
        add(registeredClientColumn(o.sortCode, in, RenumberedClients::Left, "LastNo"), "RegisteredNo");
        add(registeredClientColumn(o.sortCode, in, RenumberedClients::Left, "OldClientNo"), "FormerNo");
        add(highestSentChequeNo(mode, in, SeriesPart::WithoutFormerNo), "SentNo");
        add(highestPendingChequeNo(mode, in, SeriesPart::WithoutFormerNo), "PendingNo");
    }
    RecordSetPtr rs = OrderSql::query(c, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")), values);
    rs->moveFirst();
    *known = rs->field(QStringLiteral("Known")).toLongLong() > 0;
    Numbers n;
    n.trace = traceAfter(rs->field(QStringLiteral("LastTrace")));
    // The serial is one above the sum of the three counts: 3 sent, 1 pending and 1 rejected give
    // 6.
    n.serial = QString::number(rs->field(QStringLiteral("SentN")).toLongLong()
                               + rs->field(QStringLiteral("PendingN")).toLongLong()
                               + rs->field(QStringLiteral("RejectedN")).toLongLong() + 1);
    if (!series)
        return n;
    // NULL stays absent instead of turning into 0, since the choice of the last number treats no
    // sent order differently from one that ends at 0.
    auto number = [](const QVariant &v) { return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong()); };
    std::optional<qint64> sent = number(rs->field(QStringLiteral("SentNo")));
    std::optional<qint64> pending = number(rs->field(QStringLiteral("PendingNo")));
    const qint64 registered = rs->field(QStringLiteral("RegisteredNo")).toLongLong();
    const QString formerNo = rs->textOrEmpty(QStringLiteral("FormerNo"));
    if (!formerNo.trimmed().isEmpty()) {
        const RuleInputs former = ruleInputs(o.sortCode, o.sortCode, o.clientNo, o.clientNo, o.accountType, formerNo);
        const RuleSource formerIn = RuleSource::bound(former);
        QStringList more;
        QVariantList moreValues;
        for (const auto &[sql, name] : {std::pair{highestSentChequeNo(mode, formerIn, SeriesPart::FormerNoOnly), "SentNo"},
                                        std::pair{highestPendingChequeNo(mode, formerIn, SeriesPart::FormerNoOnly),
                                                  "PendingNo"}}) {
            more << QStringLiteral("(%1) AS %2").arg(sql.text, QLatin1String(name));
            moreValues += sql.values;
        }
        RecordSetPtr f = OrderSql::query(c, QStringLiteral("SELECT ") + more.join(QStringLiteral(", ")), moreValues);
        f->moveFirst();
        // An absent side gives way to the other: absent and 800 give 800, and two absent sides
        // stay absent.
        auto greater = [](std::optional<qint64> a, std::optional<qint64> b) {
            return !a ? b : !b ? a : std::optional<qint64>(std::max(*a, *b));
        };
        sent = greater(sent, number(f->field(QStringLiteral("SentNo"))));
        pending = greater(pending, number(f->field(QStringLiteral("PendingNo"))));
    }
    // The 0 lets the registered number count: with no orders and 500 registered, the series starts
    // at 000501, whereas an absent sent number would leave the 500 out. The running modes keep the
    // absence.
    if (mode == SeriesMode::Individual) {
        // As lastUsedChequeNo: a client without orders counts as 0 there.
        sent = sent.value_or(0);
        pending = pending.value_or(0);
    }
    const qint64 last = chooseLastUsedChequeNo(mode, sent, pending, registered);
    n.start = firstChequeNo(last);
    n.end = lastChequeNo(n.start, o.leaves, o.books);
    n.orderId = composeOrderID(o.bankInitials, o.sortCode, o.clientNo, n.serial, n.end);
    return n;
}

// Declared ahead because both saveOrder forms stand before its body. A null pointer means that
// there are no shown numbers to compare.
SaveResult save(GenConnectionClass &c, const NewOrder &o, const Numbers *shownOrNone);

// Compared as text, so 701 and 000701 differ. The identifier contains the serial, so a changed
// order count of the client is noticed even when the cheque range is the same.
bool sameSeries(const Numbers &a, const Numbers &b)
{
    return a.start == b.start && a.end == b.end && a.orderId == b.orderId;
}

} // namespace

SaveResult saveOrder(GenConnectionClass &c, const NewOrder &o, const Numbers &shown) { return save(c, o, &shown); }

// With nothing to compare, the order takes whatever numbers are due under the lock, and
// NumbersTaken cannot result.
SaveResult saveOrder(GenConnectionClass &c, const NewOrder &o) { return save(c, o, nullptr); }

namespace {

SaveResult save(GenConnectionClass &c, const NewOrder &o, const Numbers *shownOrNone)
{
    // Kept outside the transaction's work so that the status and numbers outlive it, whether it
    // returns false or throws.
    SaveResult result;
    const Numbers shown = shownOrNone ? *shownOrNone : Numbers();
    // A series the window could not compute (it said why) is stored as it stands,
    // blank; its trace is still taken at the save.
    const bool withSeries = !shownOrNone || !(shown.start.isEmpty() && shown.end.isEmpty());
    Transaction::Outcome outcome;
    // The branch's lock is held from its row to COMMIT: each statement in
    // between is sent once, prepared at the connection's first save.
    const GenConnectionClass::KeptStatements kept(c);
    try {
        outcome = Transaction::run(c, [&] {
            // The lock comes before the reading; otherwise two workstations could read the same
            // maxima and give out the same cheques.
            Transaction::lockNumbering(c, {o.sortCode});
            // Every writer of the branch's client numbers takes the lock too, so
            // the client read now stays as it is until this order is in.
            bool known = false;
            result.numbers = numbersNow(c, o, withSeries, &known);
            if (!known) {
                result.status = SaveStatus::ClientGone;
                return false;
            }
            // The shown values replace the blank ones, so the comparison further down finds them
            // equal and lets the order through.
            if (!withSeries) {
                result.numbers.start = shown.start;
                result.numbers.end = shown.end;
                result.numbers.orderId = shown.orderId;
            }
            // A blank start at this point means a series type that is not supported, for which
            // numbersNow returns before computing any cheque numbers.
            if (withSeries && result.numbers.start.isEmpty()) {
                result.status = SaveStatus::NoSeries;
                return false;
            }
            // A send of the branch moves only the trace: the order takes the
            // trace due at its save, without a refusal.
            if (shownOrNone && !sameSeries(result.numbers, shown)) {
                result.status = SaveStatus::NumbersTaken;
                return false;
            }
            // The empty AuthorisedBy makes the order wait for authorisation. The client number is
            // stored filled to the account size (4242 with size 10 becomes 0000004242), and a
            // longer one is kept whole.
            const bool stored = c.GetRecordSet(
                QStringLiteral("INSERT INTO cachedorders (OrderTrace, Sortcode, AuthorisedBy, OrderID, AccountType, "
                               "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                               "ClientName, ClientNo, AlternateClientNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {result.numbers.trace, o.sortCode, QStringLiteral(""), result.numbers.orderId, o.accountType, o.currency,
                 o.orderDate, o.books, o.leaves, o.bookSize, result.numbers.start, result.numbers.end, o.clientName,
                 leftPadZeros(o.clientNo, o.accountSize), o.alternateClientNo}) != nullptr;
            // A duplicate key is told apart from other failures so that it becomes a status and
            // not an error text.
            if (!stored && c.lastWasDuplicateKey()) {
                result.status = SaveStatus::Duplicate;
                return false;
            }
            if (!stored)
                throw VbError(c.lastNativeCode().toInt(), Transaction::failureText(c));
            // Written inside the transaction: when the audit line is refused the work ends there,
            // and the order is not kept without it.
            OrderSql::writeLog(c, QLatin1String(AuditAction::AddedOrder),
                               result.numbers.trace + QLatin1Char(' ') + result.numbers.orderId);
            // Set before the COMMIT, so it counts only if no error follows and the outcome is not
            // unknown.
            result.status = SaveStatus::Saved;
            return true;
        });
    } catch (const VbError &) {
        // An error that arrives after the duplicate was found must not hide it; with any other
        // status the error goes on to the caller.
        if (result.status == SaveStatus::Duplicate)
            return result; // told by the caller in its own words
        throw;
    }
    if (outcome == Transaction::Outcome::CommitUnknown) {
        // The answer to COMMIT was lost: the identifier tells whether it is in.
        RecordSetPtr rs = c.GetRecordSet(
            QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders WHERE OrderID = ? AND StartingChequeNo = ? AND "
                           "EndChequeNo = ? AND OrderTrace = ?"),
            {result.numbers.orderId, result.numbers.start, result.numbers.end, result.numbers.trace});
        // When the question itself fails, neither answer may be given: calling the order lost
        // could lead to its being placed twice.
        if (!rs)
            throw VbError(Transaction::kBroken,
                          QStringLiteral("The answer of the server to the saving of order %1 was lost, and the server "
                                         "cannot be asked now whether it was stored. Look for it in the review "
                                         "window before placing it again.")
                              .arg(result.numbers.orderId));
        rs->moveFirst();
        if (rs->field(QStringLiteral("n")).toInt() == 0)
            throw VbError(Transaction::kBroken,
                          QStringLiteral("The connection to the server broke while order %1 was being saved; it was "
                                         "not stored. Please place it again.")
                              .arg(result.numbers.orderId));
        result.status = SaveStatus::Saved;
    }
    return result;
}

} // namespace

// Expects the numbers a refused save returned, not those shown before. The lock is gone by then,
// so they are again a proposal and the next save can refuse them too.
QString numbersTakenText(const Numbers &now)
{
    return QStringLiteral("The numbers shown were taken meanwhile by another workstation, which placed or sent orders "
                          "of this branch, so this order has not been saved. The window now shows its new cheque "
                          "series %1 to %2, identifier %3 and trace %4; place the order again to save it with them.")
        .arg(now.start, now.end, now.orderId, now.trace);
}

QString clientGoneText(const QString &clientNo, const QString &sortCode)
{
    // Both values are filled in by one call, so a % sequence inside the client number is not taken
    // for a placeholder.
    return QStringLiteral("The client account number %1 is no longer registered in branch %2; another workstation may "
                          "have renumbered or deleted it. The order has not been saved. Please select the client "
                          "number from the combo again.")
        .arg(clientNo, sortCode);
}

} // namespace OrderStore
