#pragma once
// How an order's trace, serial, cheque series and identifier are computed, and
// which state an order is in. Every rule reads the tables when it runs and
// reserves nothing. Traces and cheque numbers are stored as text in mixed forms
// ("000620", " 700", "99"), so their maxima are always taken numerically.
#include <QString>
#include <QVariant>
#include <limits>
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

// The identifier the text-order imports give: bank initials, sort code and client
// number as the file gives them, and the serial filled by PadZeros to width,
// joined by "-"; a file with cheque series adds "_" and its last cheque number.
QString importOrderID(const QString &bankInitials, const QString &sortCode, const QString &clientNo, qint64 serial,
                      int serialWidth);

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

// How "the identifier holds this text" is found through keys. The tables keep,
// for each identifier split at "-" and "_", its third part and its last part
// (from the fourth on) without leading zeros (IdNo, IdEnd, with their reversals)
// and lengths (IdInner: the longer of the two; IdRest: the longest other part).
// A text without "-", "_" or non-ASCII characters lies inside one part, so once
// its leading zeros (which cannot start a match in a zero-cut part) are cut it
// begins or ends such a part, lies strictly inside a long enough one, or sits in
// another part at least as long as itself. Those candidates are then tested with
// the rule's own LIKE, so the answer is the same as a scan's. Any other text is
// searched for the plain way.
// A text that begins with "0" (a client number filled with zeros) is found
// where the client part is kept as written (IdClient): it is that part, or it
// lies in a part longer than itself (IdRoom), since the zero-cut parts cannot
// tell 0000000001 from 0000012345.
struct Needle {
    bool keyed = false;
    bool written = false; // found through IdClient and IdRoom
    QString whole;        // the text itself
    int length = 0;
    QString head;  // IdNo / IdEnd LIKE head: a part begins with it
    QString tail;  // IdNoRev / IdEndRev LIKE tail: a part ends with it
    int inner = 0; // IdInner >= inner: it may lie strictly inside one
    int width = 0; // IdRest >= width: it may lie in another part
    QString exact, exactReversed; // IdNo / IdNoRev equal to it: the whole part is the text
};
Needle needleOf(const QString &text);

// What one table's orders of a branch can hold at most, read once where many
// questions follow (an import file): parts that cannot find anything are left
// out. By default everything is possible.
struct BranchReach {
    bool any = true;                              // the branch has orders there at all
    qint64 inner = std::numeric_limits<qint64>::max(); // greatest IdInner
    qint64 rest = std::numeric_limits<qint64>::max();  // greatest IdRest
};
// Columns anyOrder, innerMax, restMax of a branch's orders in orders or cachedorders.
Sql branchReach(const char *table, const QString &sortCode);

// What the series and count rules compare, worked out once from the inputs of
// a window or a file line: numbers as given and trimmed, the LIKE patterns (with
// their wildcards escaped), the account type trimmed.
struct RuleInputs {
    QString sentSortCode; // branch of the sent orders of the series
    QString sortCode;     // branch of the pending orders and of the counts
    QString clientNo;
    QString clientTrimmed;
    QString sentSuffix;   // a sent order's ClientNo ending with the given text
    QString digitsSuffix; // a pending order's ClientNo ending with the client's digits
    QString digitsInside; // an identifier holding the client's digits
    QString numberInside; // an identifier holding the client number (counts)
    QString accountType;
    QString formerNo; // the client's former number; blank names none
    // The suffixes as prefixes of the reversed client number (ClientNoRev).
    QString sentSuffixReversed, digitsSuffixReversed;
    // The same reversed, as ClientNoRev equals them, when they are plain ASCII
    // letters and digits (then equal implies LIKE); empty otherwise.
    QString sentSuffixEqual, digitsSuffixEqual;
    Needle digitsNeedle, numberNeedle;
    BranchReach sentReach, pendingReach;
};
RuleInputs ruleInputs(const QString &sentSortCode, const QString &sortCode, const QString &clientNo,
                      const QString &sentSuffix, const QString &accountType, const QString &formerNo = QString());

// Where a statement of the rules reads its inputs: values bound to its marks.
class RuleSource {
public:
    static RuleSource bound(const RuleInputs &inputs) { return RuleSource(inputs); }
    // The expression for one input; its value is appended to values.
    QString take(QString RuleInputs::*input, const char *column, QVariantList &values) const;
    const RuleInputs &inputs() const { return inputs_; }

private:
    explicit RuleSource(const RuleInputs &inputs) : inputs_(inputs) {}
    const RuleInputs &inputs_;
};

// Sent orders of the client (A), its pending ones (B) and its rejected ones
// that were not resent (they can come back under their identifiers), re-orders
// left out.
struct OrderCounts {
    qint64 sent = 0;
    qint64 pending = 0;
    qint64 rejected = 0;
    QString serial() const { return QString::number(sent + pending + rejected + 1); }
};
// Count A: sent orders of the branch under the client number or whose
// identifier holds it. Selects one column n.
Sql sentOrderCount(const RuleSource &in);
// Count B: pending orders of the branch under the client number; the import also
// counts those whose identifier holds it.
enum class PendingCount { ByClientNo, ByClientNoOrIdentifier };
Sql pendingOrderCount(const RuleSource &in, PendingCount by);
// The client's rejected orders of the branch not resent, by identifier, under
// the client number as pending orders are counted. Selects one column n.
Sql rejectedOrderCount(const RuleSource &in);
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

// The client's registered number C comes from the first, by ClientNo, of the
// rows of the branch whose ClientNo is the trimmed client number; the import
// also takes the clients renumbered from that number (OldClientNo equal to it).
enum class RenumberedClients { Left, Included };
// That row's ClientNo, as an expression (NULL when there is none).
Sql registeredClientNo(const QString &sortCode, const RuleSource &in, RenumberedClients renumbered);
// One column of that row, as an expression: SortCode, ClientNo, OldClientNo, or
// LastNo (its LastChequeNo as a number, NULL taken as 0).
Sql registeredClientColumn(const QString &sortCode, const RuleSource &in, RenumberedClients renumbered,
                           const char *column);
// The row itself: SortCode, ClientNo, LastNo, OldClientNo.
Sql registeredClient(const QString &sortCode, const RuleSource &in, RenumberedClients renumbered);

// The greatest end number of the sent (O) or pending (K) orders that count for
// the series, as one column LastNo, NULL when none qualifies; re-orders are left
// out. Individual: a sent order is the client's under its number, a number
// ending with sentSuffix or its former number; a pending one under its trimmed
// number, a number ending with its digits, its former number or an identifier
// holding its digits. Running: every order of the branch. Account type running:
// those of the account type. The former number can be asked apart (a series
// maximum is the greater of the two parts).
enum class SeriesPart { All, WithoutFormerNo, FormerNoOnly };
Sql highestSentChequeNo(SeriesMode mode, const RuleSource &in, SeriesPart part = SeriesPart::All);
Sql highestPendingChequeNo(SeriesMode mode, const RuleSource &in, SeriesPart part = SeriesPart::All);

// The last used number from O, K and C: the individual mode takes C when O is
// there and not above it, the running modes never; then the greater of that and
// K. Without O it is K, or 0.
qint64 chooseLastUsedChequeNo(SeriesMode mode, std::optional<qint64> sent, std::optional<qint64> pending,
                              qint64 registered);

// The last cheque number already used for the client by the series type, or 0.
// An unsupported type shows "Unsupported Series" and gives nothing; a value that
// cannot be read shows "General series error" and counts as absent. With
// clientGone given, a client number the branch no longer registers (renumbered
// or deleted by another workstation) sets it and gives nothing, without a box.
std::optional<qint64> lastUsedChequeNo(GenConnectionClass &c, const QString &seriesType, const QString &sortCode,
                                       const QString &clientNo, const QString &accountType,
                                       bool *clientGone = nullptr);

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
