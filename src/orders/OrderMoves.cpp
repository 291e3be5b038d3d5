/*
 * Carries out what can happen to a pending, rejected or sent order as single database moves, so
 * that two workstations acting on the same order cannot both win. A move hands its statements to
 * runMove as one piece of work: true keeps its writes, false drops them and leaves a Result that
 * tells the user why. Moves on a listed order put the values it was listed with into the WHERE
 * clause, and when no row matches, found() reads the order again to say what became of it. Moves
 * that give out or take back cheque numbers lock the numbering of the branch before they read or
 * write. When the answer to a COMMIT is lost, settle() asks the server whether the move's end
 * state is there. Statements that fail leave through VbError, not through a Result.
 */
#include "orders/OrderMoves.h"

#include "core/AuditActions.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "orders/OrderNumbering.h"
#include "orders/OrderSql.h"

#include <QDate>
#include <QStringList>

namespace OrderMoves {

namespace {

// Holds the one observer shared by setObserver and notify. It is a function-local static, so it
// exists by the first call whatever the initialisation order, and it starts empty, which notify
// takes as nobody listening.
std::function<void(Moment, GenConnectionClass &)> &observer()
{
    static std::function<void(Moment, GenConnectionClass &)> o;
    return o;
}

// Runs the observer on the connection of the move itself. At Starting no transaction of the move
// is open yet; at Copied the order stands in both tables inside the open transaction. An exception
// from the observer passes through the move to its caller.
void notify(Moment moment, GenConnectionClass &c)
{
    if (observer())
        observer()(moment, c);
}

// A refused statement and a broken connection had their box from GetRecordSet.
bool boxShown(const GenConnectionClass &c)
{
    return c.lastWasBroken()
           || GenConnectionClass::classify(c.lastNativeCode(), true) == GenConnectionClass::FailureKind::Refused;
}

// Reads the connection's last error, so it must come directly after the failed statement, before
// another one runs on c. The description is left empty when a box was shown already, which keeps
// the user from being told twice. A native code that is no number becomes 0.
[[noreturn]] void fail(const GenConnectionClass &c)
{
    throw VbError(c.lastNativeCode().toInt(), boxShown(c) ? QString() : Transaction::failureText(c));
}

// Turns the null result of a failed statement into a VbError, so callers can use the returned set
// without testing it. Statements whose failure is an expected answer, such as a duplicate key,
// call GetRecordSet themselves.
RecordSetPtr exec(GenConnectionClass &c, const QString &sql, const QVariantList &values = {})
{
    RecordSetPtr rs = c.GetRecordSet(sql, values);
    if (!rs)
        fail(c);
    return rs;
}

// A failed query throws instead of answering false, so a broken connection is not mistaken for a
// missing row.
bool exists(GenConnectionClass &c, const QString &sql, const QVariantList &values)
{
    return !exec(c, sql, values)->eof();
}

// A SQL NULL is bound as one, not as empty text.
QVariant bound(const QVariant &v) { return v.isNull() ? QVariant() : v; }
// A null QString stands for NULL and an empty one for empty text; listedFrom keeps that difference
// for the sort code, and it must last until the value is bound.
QVariant bound(const QString &text) { return text.isNull() ? QVariant() : QVariant(text); }

// The condition that the order is still pending as it was listed.
QString asListed(const Listed &o, QVariantList &values)
{
    // The values are appended in the order of the placeholders below. Callers put the values of
    // their own SET or SELECT part in front of this list, since those placeholders come before the
    // WHERE clause.
    values << o.orderId << bound(o.sortCode) << bound(o.start)
           << bound(o.end) << bound(o.books) << bound(o.leaves);
    // <=> is MySQL's equality that also holds between two NULLs. With a plain = an order listed
    // with a NULL sort code or cheque number would match no row and could not be acted on.
    QString sql = QStringLiteral("OrderID = ? AND SortCode <=> ? AND StartingChequeNo <=> ? AND EndChequeNo <=> ? AND "
                                 "NoofBooks <=> ? AND NoOfLeaves <=> ? AND ");
    // The condition for an unauthorised order takes no value of its own, so six values are bound
    // in this case and seven when the order was listed as authorised.
    if (OrderNumbering::isUnauthorised(o.authorisedBy)) {
        sql += QLatin1String(OrderNumbering::unauthorisedCondition);
    } else {
        sql += QStringLiteral("AuthorisedBy = ?");
        values << o.authorisedBy;
    }
    return sql;
}

// NULL equals NULL but not empty text, although toString() gives an empty string for both.
// Otherwise the texts are compared, so a number 50 equals the text "50", while "050" differs from
// it.
bool same(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

QString shown(const QVariant &v) { return v.isNull() ? QStringLiteral("(none)") : v.toString(); }

QString goneText(const QString &orderId, const QString &how)
{
    return QStringLiteral("Another workstation was first: order %1 is no longer pending; it was %2 after it was "
                          "listed here. Nothing was changed.")
        .arg(orderId, how);
}

// Where a listed order stands now: Done when it is still exactly as listed,
// else what another workstation made of it.
Result found(GenConnectionClass &c, const Listed &o)
{
    // Selects by the identifier alone, not by the listed values, so that a changed row is still
    // found and its differences can be named.
    RecordSetPtr rs = exec(c,
                           QStringLiteral("SELECT SortCode, AuthorisedBy, StartingChequeNo, EndChequeNo, NoofBooks, "
                                          "NoOfLeaves FROM cachedorders WHERE OrderID = ?"),
                           {o.orderId});
    if (rs->eof()) {
        QString how = QStringLiteral("deleted");
        // Sent is asked before rejected because a rejection row stays in its table after a resend.
        // An order rejected, resent and then sent is found in both places, and sent is what
        // happened to it last.
        if (exists(c,
                   QStringLiteral("SELECT 1 FROM sentorders WHERE OrderID = ? UNION ALL "
                                  "SELECT 1 FROM orders WHERE OrderID = ? LIMIT 1"),
                   {o.orderId, o.orderId}))
            how = QStringLiteral("sent");
        else if (exists(c, QStringLiteral("SELECT 1 FROM cachedorders_rejected WHERE OrderID = ? LIMIT 1"),
                        {o.orderId}))
            how = QStringLiteral("rejected");
        return {Status::Gone, goneText(o.orderId, how)};
    }
    QStringList changes;
    const QVariant by = rs->field(QStringLiteral("AuthorisedBy"));
    const bool wasUnauthorised = OrderNumbering::isUnauthorised(o.authorisedBy);
    // Two unauthorised values count as equal whatever they hold. A change is a switch between
    // authorised and unauthorised, or another authoriser: listed under A and now under B, the
    // order is reported as authorised by B.
    if (OrderNumbering::isUnauthorised(by) != wasUnauthorised
        || (!wasUnauthorised && by.toString() != o.authorisedBy.toString()))
        changes << (OrderNumbering::isUnauthorised(by) ? QStringLiteral("it is no longer authorised")
                                                       : QStringLiteral("it has been authorised by ") + by.toString());
    const QVariant start = rs->field(QStringLiteral("StartingChequeNo"));
    const QVariant end = rs->field(QStringLiteral("EndChequeNo"));
    const QVariant books = rs->field(QStringLiteral("NoofBooks"));
    const QVariant leaves = rs->field(QStringLiteral("NoOfLeaves"));
    // The four values describe one series, so a difference in one of them reports all four as they
    // are now, with "(none)" for a NULL.
    if (!same(start, o.start) || !same(end, o.end) || !same(books, o.books) || !same(leaves, o.leaves))
        changes << QStringLiteral("its cheque series is now %1 to %2 in %3 books of %4 leaves")
                       .arg(shown(start), shown(end), shown(books), shown(leaves));
    const QVariant sortCode = rs->field(QStringLiteral("SortCode"));
    // bound() gives a null sort code as a null QVariant, which same() can then match with a NULL
    // column.
    if (!same(sortCode, bound(o.sortCode)))
        changes << QStringLiteral("it now belongs to branch ") + shown(sortCode);
    if (changes.isEmpty())
        return {};
    return {Status::Changed,
            QStringLiteral("Another workstation was first: order %1 was changed after it was listed here (%2). "
                           "Nothing was changed; look at the order as it is now before acting on it.")
                .arg(o.orderId, changes.join(QStringLiteral("; ")))};
}

// Found after a write that matched nothing: the order cannot be as listed.
Result notAsListed(GenConnectionClass &c, const Listed &o)
{
    // found() compares texts in the program while the write compared in SQL, and the row may have
    // changed in between, so it can still answer Done. That answer is replaced, because a move
    // that wrote nothing must not report success.
    Result r = found(c, o);
    if (r.done())
        r = {Status::Changed, QStringLiteral("Another workstation was first: order %1 is not as it was listed here. "
                                             "Nothing was changed.")
                                  .arg(o.orderId)};
    return r;
}

// The observer is told before Transaction::run, so what it does on c lies outside the move's
// transaction. The moves clear their result at the top of the work, so a run of it starts without
// the answer of an earlier one.
Transaction::Outcome runMove(GenConnectionClass &c, const std::function<bool()> &work)
{
    notify(Moment::Starting, c);
    return Transaction::run(c, work);
}

// After a COMMIT whose answer was lost, the server is asked whether the move is in.
void settle(Transaction::Outcome outcome, const std::function<bool()> &stored, const QString &what)
{
    // With any other outcome there is nothing to ask: the move's Result already says what
    // happened. After a lost answer, settle returns normally if stored() finds the end state, and
    // throws both when it is missing and when the question itself fails.
    if (outcome != Transaction::Outcome::CommitUnknown)
        return;
    bool in = false;
    try {
        in = stored();
    } catch (const VbError &) {
        throw VbError(Transaction::kBroken,
                      QStringLiteral("The answer of the server to %1 was lost, and the server cannot be asked now "
                                     "whether it was done. Look at the orders again before doing it again.")
                          .arg(what));
    }
    // The server answered and the end state is not there, so trying again is sound advice here,
    // unlike above, where the move may have been stored.
    if (!in)
        throw VbError(Transaction::kBroken, QStringLiteral("The connection to the server broke while %1; nothing "
                                                           "of it was stored. Please try again.")
                                                .arg(what));
}

// An order of the branch that holds some of the cheque numbers start..end in the
// series scope of the order r (joined by its key), other than r itself and the
// sent order r re-orders: "pending" or "sent" and its identifier, or nothing.
struct Holder {
    QString state, orderId;
};
// Two ranges overlap when each starts no later than the other ends, which is why end is bound
// before start. If an order holds 101 to 150, asking for 150 to 199 finds it (101 <= 199 and 150
// >= 150), while 151 to 200 does not (150 >= 151 fails). The casts compare as numbers, since as
// text "99" would sort after "100". A NULL start or end makes the comparison unknown, so it yields
// no holder.
Holder holderOf(GenConnectionClass &c, const char *orderJoin, const QVariant &key, const QVariant &start,
                const QVariant &end, const QString &seriesType)
{
    QString scope;
    switch (OrderNumbering::seriesMode(seriesType)) {
    case OrderNumbering::SeriesMode::Individual:
        // The client's series follows it through a renumbering, one step either way, as the
        // numbering reads it: its orders may stand under its former or its later number.
        scope = QStringLiteral(
            " AND (h.ClientNo = r.ClientNo "
            "OR h.ClientNo IN (SELECT d.OldClientNo FROM clientdetails d WHERE d.SortCode = r.SortCode "
            "AND d.ClientNo = r.ClientNo) "
            "OR h.ClientNo IN (SELECT d.ClientNo FROM clientdetails d WHERE d.SortCode = r.SortCode "
            "AND d.OldClientNo = r.ClientNo))");
        break;
    // Under this mode the same numbers may be in use once per account type, so orders of another
    // type do not count as holders.
    case OrderNumbering::SeriesMode::AccountTypeRunning:
        scope = QStringLiteral(" AND h.AccountType = r.AccountType");
        break;
    default: // running, and a type no rule knows: the whole branch
        break;
    }
    // Table, join and scope are put into the text because placeholders cannot stand for them; they
    // come from literals in this code, while the data is bound. SUBSTRING_INDEX gives the part
    // before the first '*', or the whole identifier if it has none, so for r "A7*1" the order "A7"
    // is left out. A pending holder is reported before a sent one.
    for (const char *table : {"cachedorders", "orders"}) {
        RecordSetPtr holder = exec(
            c,
            QStringLiteral("SELECT h.OrderID FROM %1 h JOIN %2 "
                           "WHERE h.SortCode = r.SortCode AND h.IsReorder = 0 AND h.OrderID <> r.OrderID "
                           "AND h.OrderID <> SUBSTRING_INDEX(r.OrderID, '*', 1)%3 "
                           "AND CAST(TRIM(h.StartingChequeNo) AS SIGNED) <= CAST(TRIM(?) AS SIGNED) "
                           "AND CAST(TRIM(h.EndChequeNo) AS SIGNED) >= CAST(TRIM(?) AS SIGNED) "
                           "ORDER BY h.OrderID LIMIT 1")
                .arg(QLatin1String(table), QLatin1String(orderJoin), scope),
            {key, bound(end), bound(start)});
        if (!holder->eof())
            return {QLatin1String(table) == QLatin1String("orders") ? QStringLiteral("sent") : QStringLiteral("pending"),
                    holder->textOrEmpty(QStringLiteral("OrderID"))};
    }
    // An empty orderId is how callers recognise that the numbers are free.
    return {};
}

// Gives orders with a NULL sort code a lock scope too, instead of passing a null text to the lock.
QString lockScope(const QString &sortCode) { return sortCode.isNull() ? QStringLiteral("") : sortCode; }

// Serves as both the INSERT list and the SELECT list when an order is copied between cachedorders
// and cachedorders_rejected, which keeps the columns paired. A name added here must exist in both
// tables; columns not named take their defaults in the copy.
const char *const kOrderColumns = "OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
                                  "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                                  "ClientNo, AlternateClientNo";

} // namespace

// Takes the values as they were read, without trimming or converting numbers, because asListed
// later compares them with the stored row. A change of form here would make an untouched order
// look changed. The orderId is the exception: a NULL there becomes empty text.
Listed listedFrom(const RecordSet &row)
{
    Listed o;
    o.orderId = row.textOrEmpty(QStringLiteral("OrderID"));
    const QVariant sortCode = row.field(QStringLiteral("SortCode"));
    o.sortCode = sortCode.isNull() ? QString() : sortCode.toString();
    o.authorisedBy = row.field(QStringLiteral("AuthorisedBy"));
    o.start = row.field(QStringLiteral("StartingChequeNo"));
    o.end = row.field(QStringLiteral("EndChequeNo"));
    o.books = row.field(QStringLiteral("NoofBooks"));
    o.leaves = row.field(QStringLiteral("NoOfLeaves"));
    return o;
}

QString raceTitle() { return QStringLiteral("Changed Elsewhere"); }

QString reorderedText(const QString &orderId)
{
    return orderId + QStringLiteral(": it has been re-ordered already as ") + reorderId(orderId)
           + QStringLiteral(", which is pending or sent; the same cheques must not be printed a third time.");
}

// Replaces the previous observer; an empty function switches the notices off.
void setObserver(std::function<void(Moment, GenConnectionClass &)> o) { observer() = std::move(o); }

Result deletePending(GenConnectionClass &c, const Listed &o)
{
    Result result;
    const auto outcome = runMove(c, [&] {
        result = {};
        QVariantList values;
        const QString where = asListed(o, values);
        // The check and the deletion are one statement, so no other workstation can change the
        // order between them. The log entry is written within the same work and is kept or dropped
        // with the deletion.
        if (exec(c, QStringLiteral("DELETE FROM cachedorders WHERE ") + where, values)->rowsAffected() == 1) {
            OrderSql::writeLog(c, QLatin1String(AuditAction::DeletedOrder), o.orderId);
            return true;
        }
        result = notAsListed(c, o);
        return false;
    });
    // The order's absence from cachedorders is taken as the proof that the deletion was stored.
    settle(outcome,
           [&] { return !exists(c, QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ?"), {o.orderId}); },
           QStringLiteral("deleting order ") + o.orderId);
    return result;
}

Result rejectPending(GenConnectionClass &c, const Listed &o, const QString &reason)
{
    Result result;
    const auto outcome = runMove(c, [&] {
        result = {};
        QVariantList values;
        const QString where = asListed(o, values);
        // The arg() call applies to the literal before the condition is appended, so it fills in
        // the column list in both places and leaves the condition alone. The reason and the user
        // come first in the values because their placeholders stand in the SELECT list.
        const int copied =
            exec(c,
                 QStringLiteral("INSERT INTO cachedorders_rejected (%1, rejection_reason, date_rejected, rejected_by) "
                                "SELECT %1, ?, now(), ? FROM cachedorders WHERE ")
                         .arg(QLatin1String(kOrderColumns))
                     + where,
                 QVariantList{reason, GenModule::currentUser} + values)
                ->rowsAffected();
        if (copied != 1) {
            result = notAsListed(c, o);
            return false;
        }
        notify(Moment::Copied, c);
        // The same condition is tested again, so the row deleted is still the one that was copied.
        // If it is not, returning false also drops the copy made above; otherwise the order would
        // be both pending and rejected.
        if (exec(c, QStringLiteral("DELETE FROM cachedorders WHERE ") + where, values)->rowsAffected() != 1) {
            result = notAsListed(c, o);
            return false;
        }
        OrderSql::writeLog(c, QLatin1String(AuditAction::RejectedOrder), o.orderId);
        return true;
    });
    settle(outcome,
           [&] {
               // Absence alone would also fit an order deleted or sent by someone else, so a
               // rejection not yet resent must be there too. Older rejections that were resent
               // have is_resent = 1 and do not count.
               return !exists(c, QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ?"), {o.orderId})
                      && exists(c,
                                QStringLiteral("SELECT 1 FROM cachedorders_rejected WHERE OrderID = ? AND "
                                               "is_resent = 0 LIMIT 1"),
                                {o.orderId});
           },
           QStringLiteral("rejecting order ") + o.orderId);
    return result;
}

Result authorise(GenConnectionClass &c, const Listed &o)
{
    Result result;
    // Kept in a local so that the update and the later question to the server use the same name.
    const QString user = GenModule::currentUser;
    const auto outcome = runMove(c, [&] {
        result = {};
        QVariantList values;
        const QString where = asListed(o, values);
        // The condition includes the listed authorisation, so if someone else authorised the order
        // first, no row matches and the first authoriser's name is not overwritten.
        if (exec(c, QStringLiteral("UPDATE cachedorders SET AuthorisedBy = ? WHERE ") + where,
                 QVariantList{user} + values)
                ->rowsAffected()
            == 1) {
            OrderSql::writeLog(c, QLatin1String(AuditAction::AuthorisedOrder), o.orderId);
            return true;
        }
        result = notAsListed(c, o);
        return false;
    });
    settle(outcome,
           [&] {
               return exists(c, QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ? AND AuthorisedBy = ?"),
                             {o.orderId, user});
           },
           QStringLiteral("authorising order ") + o.orderId);
    return result;
}

Result changeSeries(GenConnectionClass &c, const Listed &o, const Series &to, const QString &seriesType)
{
    Result result;
    const auto outcome = runMove(c, [&] {
        result = {};
        // The lock comes before the write and the search for a holder, so that another move taking
        // the same lock cannot give out these numbers between the search and the commit.
        Transaction::lockNumbering(c, {lockScope(o.sortCode)});
        QVariantList values;
        const QString where = asListed(o, values);
        if (exec(c,
                 QStringLiteral("UPDATE cachedorders SET StartingChequeNo = ?, EndChequeNo = ?, NoofBooks = ?, "
                                "NoOfLeaves = ? WHERE ")
                     + where,
                 QVariantList{to.start, to.end, to.books, to.leaves} + values)
                ->rowsAffected()
            != 1) {
            // Saved unchanged, the row matches and nothing is written.
            result = found(c, o);
            // No affected row has two meanings. An order listed as 101 to 150 and saved as 101 to
            // 150 is found as listed, and the move goes on with a Done result; an order that
            // differs or is gone ends it here.
            if (!result.done())
                return false;
        }
        // The row already carries its new numbers at this point, which does no harm: holderOf
        // leaves out the order itself, and returning false takes the update back.
        const Holder holder = holderOf(c, "cachedorders r ON r.OrderID = ?", o.orderId, to.start, to.end, seriesType);
        if (!holder.orderId.isEmpty()) {
            result = {Status::Refused,
                      QStringLiteral("The cheque numbers %1 to %2 are held by the %3 order %4 of the same series, "
                                     "and the same cheques must not be printed twice. The series of order %5 was "
                                     "not changed.")
                          .arg(to.start, to.end, holder.state, holder.orderId, o.orderId)};
            return false;
        }
        // The entry holds the new series, not the old one, for example "A7 From 101 To 150 Books
        // 1".
        OrderSql::writeLog(c, QLatin1String(AuditAction::ModifiedSerialInOrder),
                           o.orderId + QStringLiteral(" From ") + to.start + QStringLiteral(" To ") + to.end
                               + QStringLiteral(" Books ") + to.books);
        return true;
    });
    settle(outcome,
           [&] {
               return exists(c,
                             QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ? AND StartingChequeNo = ? AND "
                                            "EndChequeNo = ? AND NoofBooks = ? AND NoOfLeaves = ?"),
                             {o.orderId, to.start, to.end, to.books, to.leaves});
           },
           QStringLiteral("changing the series of order ") + o.orderId);
    return result;
}

// Reads without a transaction or a lock, so the answer may be out of date as soon as it is given.
// The moves do not rely on it and test the order again in their own statements.
Result whereIs(GenConnectionClass &c, const Listed &order) { return found(c, order); }

// Has no listed state to compare with: it empties the table for all branches, including orders
// that arrived since the caller last looked, and returns how many went. An empty table is what
// settle takes as proof.
int clearAllPending(GenConnectionClass &c)
{
    int deleted = 0;
    const auto outcome = runMove(c, [&] {
        deleted = exec(c, QStringLiteral("DELETE FROM cachedorders"))->rowsAffected();
        return true;
    });
    settle(outcome, [&] { return !exists(c, QStringLiteral("SELECT 1 FROM cachedorders LIMIT 1"), {}); },
           QStringLiteral("clearing the pending orders"));
    return deleted;
}

Result resendRejected(GenConnectionClass &c, const QString &orderId, const QString &sortCode,
                      const QString &seriesType)
{
    Result result;
    const QString user = GenModule::currentUser;
    const auto outcome = runMove(c, [&] {
        result = {};
        // First: what is read next is what every other writer of the branch committed.
        Transaction::lockNumbering(c, {lockScope(sortCode)});
        if (exists(c, QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ?"), {orderId})) {
            result = {Status::Refused,
                      QStringLiteral("The order %1 is already pending, so it was not resent.").arg(orderId)};
            return false;
        }
        // Looks in both tables because either one is enough to show that the order left the
        // pending list by being sent.
        if (exists(c,
                   QStringLiteral("SELECT 1 FROM sentorders WHERE OrderID = ? UNION ALL "
                                  "SELECT 1 FROM orders WHERE OrderID = ? LIMIT 1"),
                   {orderId, orderId})) {
            result = {Status::Refused,
                      QStringLiteral("The order %1 has been sent already, so it was not resent.").arg(orderId)};
            return false;
        }
        // An order rejected more than once comes back as it was last rejected.
        RecordSetPtr rejected =
            exec(c,
                 QStringLiteral("SELECT RowSerial, StartingChequeNo, EndChequeNo FROM cachedorders_rejected "
                                "WHERE OrderID = ? AND SortCode = ? AND is_resent = 0 "
                                "ORDER BY date_rejected DESC, RowSerial DESC LIMIT 1 FOR UPDATE"),
                 {orderId, sortCode});
        // FOR UPDATE holds the rejection until the transaction ends, so a second resend waits and
        // then finds is_resent set. No open row is therefore read as resent already.
        if (rejected->eof()) {
            result = {Status::Refused,
                      QStringLiteral("The order %1 has been resent already, so it was not resent again.").arg(orderId)};
            return false;
        }
        // An identifier can have several rejections, so the row's own serial is what names the one
        // to check and copy.
        const QVariant row = rejected->field(QStringLiteral("RowSerial"));

        // Its numbers were free for others once it was rejected.
        const Holder holder = holderOf(c, "cachedorders_rejected r ON r.RowSerial = ?", row,
                                       rejected->field(QStringLiteral("StartingChequeNo")),
                                       rejected->field(QStringLiteral("EndChequeNo")), seriesType);
        if (!holder.orderId.isEmpty()) {
            result = {Status::Refused,
                      QStringLiteral("The order %1 cannot be resent: since it was rejected, its cheque numbers %2 to "
                                     "%3 have been given to the %4 order %5, and the same cheques must not be "
                                     "printed twice. Please place a new order for this client instead.")
                          .arg(orderId, rejected->textOrEmpty(QStringLiteral("StartingChequeNo")),
                               rejected->textOrEmpty(QStringLiteral("EndChequeNo")), holder.state, holder.orderId)};
            return false;
        }

        // Calls GetRecordSet directly because a duplicate key is an answer here, not a failure:
        // the order became pending after the check above. Other errors go through fail().
        if (!c.GetRecordSet(QStringLiteral("INSERT INTO cachedorders (%1) SELECT %1 FROM cachedorders_rejected "
                                           "WHERE RowSerial = ?")
                                .arg(QLatin1String(kOrderColumns)),
                            {row})) {
            if (!c.lastWasDuplicateKey())
                fail(c);
            result = {Status::Refused,
                      QStringLiteral("The order %1 is already pending, so it was not resent.").arg(orderId)};
            return false;
        }
        notify(Moment::Copied, c);
        // Closes all open rejections of the order in this branch, not just the copied one; an
        // older one left open could be resent later as a second copy. The question to the server
        // below relies on this, as it wants no open rejection left.
        exec(c,
             QStringLiteral("UPDATE cachedorders_rejected SET is_resent = 1, date_resent = now(), resent_by = ? "
                            "WHERE OrderID = ? AND SortCode = ? AND is_resent = 0"),
             {user, orderId, sortCode});
        // A resend is logged under the rejection's action.
        OrderSql::writeLog(c, QLatin1String(AuditAction::RejectedOrder), orderId);
        return true;
    });
    settle(outcome,
           [&] {
               return exists(c, QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ?"), {orderId})
                      && !exists(c,
                                 QStringLiteral("SELECT 1 FROM cachedorders_rejected WHERE OrderID = ? AND "
                                                "SortCode = ? AND is_resent = 0 LIMIT 1"),
                                 {orderId, sortCode});
           },
           QStringLiteral("resending order ") + orderId);
    return result;
}

Result reorderSent(GenConnectionClass &c, const QString &orderId, const QString &sortCode)
{
    Result result;
    // The qualified name is needed because the local variable hides the function of the same name.
    const QString reorderId = OrderMoves::reorderId(orderId);
    const auto outcome = runMove(c, [&] {
        result = {};
        Transaction::lockNumbering(c, {lockScope(sortCode)});
        RecordSetPtr sent =
            exec(c, QStringLiteral("SELECT * FROM orders WHERE OrderID = ? AND SortCode = ?"), {orderId, sortCode});
        if (sent->eof()) {
            result = {Status::Gone,
                      orderId + QStringLiteral(": it is no longer among the sent orders of branch ") + sortCode};
            return false;
        }
        const RecordSet &o = *sent;
        const auto whole = [](const QString &text) { return OrderNumbering::numberText(VbText::Val(text)); };
        QVariantList pending, entry;
        // The values are read in full before anything is written. A VbError raised while reading
        // them becomes a refusal with its text, such as "A7: the order has no order date". The
        // statements further down stand outside this try, so their errors still leave the move as
        // exceptions.
        try {
            const QDate orderDate = o.field(QStringLiteral("OrderDate")).toDate();
            if (!orderDate.isValid())
                throw VbError(VbError::InvalidUseOfNull, QStringLiteral("the order has no order date"));
            const QString trace = whole(o.text(QStringLiteral("OrderTrace")));
            // The order of these fifteen values must follow the column list of the INSERT below.
            // The sent order's authoriser is carried over, and the identifier is the one replaced
            // value.
            pending = {trace,
                       o.text(QStringLiteral("SortCode")),
                       o.text(QStringLiteral("AuthorisedBy")),
                       reorderId,
                       o.text(QStringLiteral("AccountType")),
                       o.text(QStringLiteral("CurrencyName")),
                       orderDate.toString(QStringLiteral("yyyy-MM-dd")),
                       whole(o.text(QStringLiteral("NoofBooks"))),
                       whole(o.text(QStringLiteral("NoOfLeaves"))),
                       o.text(QStringLiteral("BookSize")),
                       whole(o.text(QStringLiteral("StartingChequeNo"))),
                       whole(o.text(QStringLiteral("EndChequeNo"))),
                       o.text(QStringLiteral("ClientName")),
                       o.text(QStringLiteral("ClientNo")),
                       // The send wizard cannot send a NULL alternate number.
                       o.textOrEmpty(QStringLiteral("AlternateClientNo"))};
            // Follows the column list of the reorders INSERT. The date is taken from the
            // workstation's clock, not from the server's now() as in the rejection columns.
            entry = {trace, orderId, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                     reorderLogId(orderId), GenModule::currentUser};
        } catch (const VbError &e) {
            result = {Status::Refused, orderId + QStringLiteral(": ") + e.description};
            return false;
        }
        // Its re-order holds its cheque numbers until it is deleted or rejected.
        if (exists(c,
                   QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ? UNION ALL "
                                  "SELECT 1 FROM orders WHERE OrderID = ? UNION ALL "
                                  "SELECT 1 FROM sentorders WHERE OrderID = ? LIMIT 1"),
                   {reorderId, reorderId, reorderId})) {
            result = {Status::Refused, reorderedText(orderId)};
            return false;
        }
        // Goes through exec, so a duplicate key here is an error and not a refusal; the check
        // above has already dealt with a re-order that exists.
        exec(c,
             QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                            "CurrencyName, OrderDate, NoOfBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                            "ClientName, ClientNo, AlternateClientNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                            "?)"),
             pending);
        exec(c,
             QStringLiteral("INSERT INTO reorders (OrderTrace, OrderID, DateReordered, Re_OrderID, UserName) "
                            "VALUES (?, ?, ?, ?, ?)"),
             entry);
        return true;
    });
    // Asking for the pending order is enough, since its reorders entry was written in the same
    // transaction.
    settle(outcome,
           [&] { return exists(c, QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ?"), {reorderId}); },
           QStringLiteral("re-ordering order ") + orderId);
    return result;
}

Result insertTyped(GenConnectionClass &c, const TypedOrder &o)
{
    Result result;
    const auto outcome = runMove(c, [&] {
        result = {};
        Transaction::lockNumbering(c, {lockScope(o.sortCode)});
        // The insert itself tests whether the identifier is free, so there is no gap between a
        // check and the write. A duplicate key becomes a refusal and leaves the pending order that
        // has the identifier as it was.
        if (c.GetRecordSet(QStringLiteral("INSERT INTO cachedorders (Sortcode, AuthorisedBy, OrderID, AccountType, "
                                          "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                          "EndChequeNo, ClientName, ClientNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                          "?, ?)"),
                           {o.sortCode, o.authorisedBy, o.orderId, o.accountType, o.currency, o.orderDate, o.books,
                            o.leaves, o.bookSize, o.start, o.end, o.clientName, o.clientNo}))
            return true;
        if (!c.lastWasDuplicateKey())
            fail(c);
        result = {Status::Refused,
                  QStringLiteral("An order with the identifier %1 is pending already, so this one was not saved.")
                      .arg(o.orderId)};
        return false;
    });
    settle(outcome,
           [&] { return exists(c, QStringLiteral("SELECT 1 FROM cachedorders WHERE OrderID = ?"), {o.orderId}); },
           QStringLiteral("saving order ") + o.orderId);
    return result;
}

} // namespace OrderMoves
