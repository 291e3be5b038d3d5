#pragma once
// Every move of an order between the state tables and every change of a listed
// pending order, in one place that the windows call. Each acts only on the order
// as the window listed it: its state and the columns the action relies on are in
// the statement's condition and the count of rows is checked, so that an order
// another workstation deleted, rejected, sent or changed meanwhile is left alone
// and the window can say so. Moves that take or free cheque numbers run under
// the branch's numbering lock, taken before anything is read.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>

class GenConnectionClass;
class RecordSet;

namespace OrderMoves {

// A pending order as a window listed or loaded it: what an action relies on.
struct Listed {
    QString orderId;
    QString sortCode;
    QVariant authorisedBy; // empty or NULL: unauthorised
    QVariant start, end, books, leaves;
};
// From the current row of a set read from cachedorders.
Listed listedFrom(const RecordSet &row);

enum class Status {
    Done,    // stored
    Gone,    // another workstation took the order out of the pending table first
    Changed, // another workstation changed what the action relies on first
    Refused, // not allowed as things stand now
};

struct Result {
    Status status = Status::Done;
    QString message; // what the user is told when it is not Done
    bool done() const { return status == Status::Done; }
};

// The title of the box that tells a user another workstation was first.
QString raceTitle();

// Each move below runs as one transaction, run again after a deadlock or lock
// wait; it throws VbError in plain words when the server refuses, with an empty
// text when a box was shown already (a broken connection). Audit lines are
// written in the move's transaction.

// Deletes the pending order.
Result deletePending(GenConnectionClass &c, const Listed &order);
// Copies the pending order to the rejected orders with the reason, the server's
// time and the user, and deletes it from the pending ones.
Result rejectPending(GenConnectionClass &c, const Listed &order, const QString &reason);
// Writes the user as the order's authoriser.
Result authorise(GenConnectionClass &c, const Listed &order);

// A series as the series editor stores it.
struct Series {
    QString start, end, books, leaves;
};
// Refused when the new range meets the cheque numbers of another pending or
// sent order of the order's series scope (by seriesType).
Result changeSeries(GenConnectionClass &c, const Listed &order, const Series &to, const QString &seriesType);
// Where a listed order stands now: Done while it is still pending as listed,
// else what the user is told (Gone: deleted, rejected or sent).
Result whereIs(GenConnectionClass &c, const Listed &order);

// Every pending order of every branch; the number deleted.
int clearAllPending(GenConnectionClass &c);

// Puts a rejected order of the branch back among the pending orders and marks its
// rejected rows that were not resent yet. Refused when the order is pending or
// sent, when it was resent already, and when its cheque numbers now belong to a
// pending or sent order of its series scope (by seriesType).
Result resendRejected(GenConnectionClass &c, const QString &orderId, const QString &sortCode,
                      const QString &seriesType);

// The identifier a re-order of orderId is pending under, and its reorders entry.
inline QString reorderId(const QString &orderId) { return orderId + QStringLiteral("*R"); }
QString reorderedText(const QString &orderId);
inline QString reorderLogId(const QString &orderId) { return orderId + QStringLiteral("-R"); }

// A new pending order repeating the sent order, under its identifier with "*R",
// and its entry in reorders; both taken from the sent order as it is now.
// Refused with reorderedText() while a re-order of it is pending or sent.
Result reorderSent(GenConnectionClass &c, const QString &orderId, const QString &sortCode);

// An order typed whole by hand (older editor): stored as typed, under the lock.
struct TypedOrder {
    QString sortCode, authorisedBy, orderId, accountType, currency, orderDate, books, leaves, bookSize, start, end,
        clientName, clientNo;
};
Result insertTyped(GenConnectionClass &c, const TypedOrder &order);

// Test seam: called with the move's connection before its transaction starts,
// and inside it after a rejection's or resend's copy.
enum class Moment { Starting, Copied };
void setObserver(std::function<void(Moment, GenConnectionClass &)> observer);

} // namespace OrderMoves

Q_DECLARE_METATYPE(OrderMoves::Listed)
