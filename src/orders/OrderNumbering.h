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

// Sent orders of the client (A) and its pending ones (B), re-orders left out.
struct OrderCounts {
    qint64 sent = 0;
    qint64 pending = 0;
    QString serial() const { return QString::number(sent + pending + 1); }
};
// Throws VbError when a count cannot be read.
OrderCounts clientOrderCounts(GenConnectionClass &c, const QString &sortCode, const QString &clientNo);
QString clientOrderSerial(GenConnectionClass &c, const QString &sortCode, const QString &clientNo);

enum class SeriesMode { Individual, Running, AccountTypeRunning, Unsupported };
// The series type compared in lower case.
SeriesMode seriesMode(const QString &seriesType);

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
