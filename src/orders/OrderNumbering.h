#pragma once
// How an order's trace, serial, cheque series and identifier are computed, and
// which state an order is in. Every rule reads the tables when it runs and
// reserves nothing. Traces and cheque numbers are stored as text in mixed forms
// ("000620", " 700", "99"), so their maxima are always taken numerically.
#include <QString>
#include <QVariant>
#include <optional>

class GenConnectionClass;

namespace OrderNumbering {

// Trimmed, then "0" put in front until it is width characters long; works on
// the characters (no number conversion) and never cuts a longer text.
QString leftPadZeros(const QString &text, int width);

// The leaves per book of a book size ("Very Small" 20, "Small" 25, "Medium" 50,
// "Large" 100, compared exactly); nothing for any other text.
std::optional<QString> leavesForBookSize(const QString &bookSize);

// An identifier holding "*" anywhere is a re-order, left out of every count and maximum.
bool reorderMarker(const QString &orderId);

// A number written as plain decimal digits, the way the order boxes show it.
QString numberText(double value);

// The first cheque number after the last used one, zero-filled to 6 digits.
QString firstChequeNo(qint64 lastUsed);
// Start + leaves x books - 1, each read as the numeric value of its box text,
// zero-filled to 6 digits.
QString lastChequeNo(const QString &startText, const QString &leavesText, const QString &booksText);

// Bank initials, sort code, client number filled to 10, serial filled to 3,
// then "_" and the last cheque number without leading zeros.
QString composeOrderID(const QString &bankInitials, const QString &sortCode, const QString &clientNo,
                       const QString &serial, const QString &endingText);

// The branch's next batch number, "1" when it has sent nothing.
// Throws VbError when the table cannot be read.
QString nextOrderTrace(GenConnectionClass &c, const QString &sortCode);

// A statement of a rule, or a part of one that another statement can embed as
// a subquery: its text and the values bound to its "?" marks, in order.
struct Sql {
    QString text;
    QVariantList values;
};

// The number with which a client number begins, without its leading zeros, as
// plain digits ("0004242" gives "4242", "0" when it begins with no digit); kept
// as text so that long account numbers stay exact.
QString clientDigits(const QString &clientNo);

// Sent orders of the client (A) and its pending ones (B), re-orders left out.
struct OrderCounts {
    qint64 sent = 0;
    qint64 pending = 0;
    QString serial() const { return QString::number(sent + pending + 1); }
};
// Count A: sent orders of the branch under the client number or whose
// identifier holds it. Selects one column n.
Sql sentOrderCount(const QString &sortCode, const QString &clientNo);
// Count B: pending orders of the branch under the client number; the import also
// counts those whose identifier holds it.
enum class PendingCount { ByClientNo, ByClientNoOrIdentifier };
Sql pendingOrderCount(const QString &sortCode, const QString &clientNo, PendingCount by);
// Throws VbError when a count cannot be read.
OrderCounts clientOrderCounts(GenConnectionClass &c, const QString &sortCode, const QString &clientNo);
QString clientOrderSerial(GenConnectionClass &c, const QString &sortCode, const QString &clientNo);

// The branch's greatest trace, as one column LastTrace (NULL when it sent nothing).
Sql lastOrderTrace(const QString &sortCode);
// The greatest trace plus one, "1" for none.
QString traceAfter(const QVariant &lastTrace);

enum class SeriesMode { Individual, Running, AccountTypeRunning, Unsupported };
// The series type compared in lower case.
SeriesMode seriesMode(const QString &seriesType);

// The client's registered number C: rows SortCode, ClientNo, LastNo (NULL taken
// as 0) and OldClientNo of the branch whose ClientNo is the trimmed client
// number, in ClientNo order; the first row counts. The import also takes the
// clients renumbered from that number (OldClientNo equal to it).
enum class RenumberedClients { Left, Included };
Sql registeredClient(const QString &sortCode, const QString &clientNo, RenumberedClients renumbered);

// Which orders count for the highest cheque number already used.
struct SeriesScope {
    SeriesMode mode = SeriesMode::Individual;
    QString sentSortCode;    // branch of the sent orders
    QString pendingSortCode; // branch of the pending orders
    // Individual: a sent order is the client's under its number, under a number
    // ending with sentSuffix or under its former number; a pending one under its
    // trimmed number, a number ending with digits, its former number, or an
    // identifier holding digits.
    QString clientNo;
    QString sentSuffix;
    QString digits;
    Sql formerNo; // an expression giving the former number; blank or NULL names none
    // Account type running: the type, compared trimmed.
    QString accountType;
};
// The greatest end number of the sent (O) or pending (K) orders in scope, as one
// column LastNo, NULL when none qualifies. Re-orders are left out.
Sql highestSentChequeNo(const SeriesScope &scope);
Sql highestPendingChequeNo(const SeriesScope &scope);

// The last used number from O, K and C: the individual mode takes C when O is
// there and not above it, the running modes never; then the greater of that and
// K. Without O it is K, or 0.
qint64 chooseLastUsedChequeNo(SeriesMode mode, std::optional<qint64> sent, std::optional<qint64> pending,
                              qint64 registered);

// The last cheque number already used for the client by the series type, or 0.
// An unsupported type shows "Unsupported Series" and gives nothing; a value that
// cannot be read shows "General series error" and counts as absent.
std::optional<qint64> lastUsedChequeNo(GenConnectionClass &c, const QString &seriesType, const QString &sortCode,
                                       const QString &clientNo, const QString &accountType);

// Where an order stands, from the table that holds it.
enum class OrderState { PendingUnauthorised, PendingAuthorised, Rejected, Sent, Received, Deleted };
QString stateName(OrderState state);
// A pending order waits for authorisation while AuthorisedBy is empty or NULL.
bool isUnauthorised(const QVariant &authorisedBy);
// The same as a condition on cachedorders.
inline constexpr const char *unauthorisedCondition = "(AuthorisedBy = '' OR AuthorisedBy IS NULL)";
// Throws VbError when the tables cannot be read.
OrderState orderLifeCycle(GenConnectionClass &c, const QString &orderId);

} // namespace OrderNumbering
