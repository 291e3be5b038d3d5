// Several workstations on one database at the same moment: separate processes
// (race_workstation), each with its own settings and connections, enter orders,
// import files with and without series, authorise, delete, reject, resend, send
// and renumber clients through the real windows for a bounded number of actions.
// The workstations of one branch also import shared files, with and without
// series, each in a form of its own (line ends, a blank line after the last),
// the first of each kind all at the same moment.
// Afterwards the tables must show no cheque number given twice in one series
// scope, every order in one state, nothing sent that a workstation had withdrawn,
// every batch's orders under its trace, no workstation that crashed or showed
// the server's raw deadlock text, and no line of a shared file stored twice. The
// checks are first run on faults planted by hand, so that a clean race means
// what it says.
//
// RACE_SEED and RACE_ACTIONS override the seeds and the number of actions of
// each workstation; RACE_LOGS names a folder that keeps each workstation's log
// and every finding.
#include "RaceLog.h"
#include "LoginFixture.h"
#include "TestEnv.h"
#include "platform/RecordingDialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>

namespace {

// The branches table, the clients and the planted identifiers all use these two sort codes. The
// identifiers in checksFindPlantedFaults() spell 10001 out, so a change here must be made there as
// well.
const QString kMain = QStringLiteral("10001");
const QString kOther = QStringLiteral("10002");
const QString kGroup = QStringLiteral("Officers");
const QString kPassword = QStringLiteral("Race#Pass1");
// initTestCase() creates one user for each number below this, clerk0 to clerk4, and race() logs
// workstation i in as clerk i. A race over more branches than this would start workstations
// without a user.
constexpr int kWorkstations = 5; // the last one works for the other branch
// Seeded and planted ranges start at 1000001. The shared files use 800001 to 802300, and the
// blocks given to workstations start at 900000 in steps of 10000, so that five of them start at
// 900000 to 940000. sourceOf() tells an import with series from an entry by this border alone.
constexpr qint64 kSeriesBase = 1000000; // entry numbers lie above, file ranges below
// The alternate number of every line of a shared file begins so, and names the line.
const QString kSharedMark = QStringLiteral("SHARED-");

// One seeded client. An empty second marks a client that keeps its number: race() passes those as
// the stable ones, and the others as pairs to renumber.
struct Client {
    QString sortCode, number, name, second; // second: the number it is renumbered to and back
};

// Pads to ten digits with zeros, so 100001 becomes "0000100001". This is the form stored in the
// tables and spelled out in the planted identifiers.
QString clientNo(int n) { return QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0')); }

// Three clients of each branch that the import files name, two that are
// renumbered back and forth; the other branch uses the same numbers, so that a
// check that forgets the branch finds overlaps there.
QList<Client> clients()
{
    // The first index is the branch, the second the client's place in it, so names[1][0] belongs
    // to client 100001 of kOther.
    static const char *const names[2][5] = {
        {"Alpha Traders", "Bravo Mills", "Charlie Farms", "Delta Stores", "Echo Motors"},
        {"Foxtrot Foods", "Golf Garage", "Hotel Supplies", "India Imports", "Juliet Joinery"}};
    // The order of the list matters: the five clients of kMain come first, those that keep their
    // number before the two that are renumbered. writeSharedFiles() takes the first three by
    // position, and seedTables() derives each cheque range from the position.
    QList<Client> out;
    for (int b = 0; b < 2; ++b)
        for (int k = 1; k <= 5; ++k)
            out << Client{b == 0 ? kMain : kOther, clientNo(100000 + k), QLatin1String(names[b][k - 1]),
                          k > 3 ? clientNo(200000 + k) : QString()};
    return out;
}

// A number as the rules read it: the digits after leading blanks and zeros.
std::optional<qint64> number(const QVariant &v)
{
    // A null or blank value, or one with other characters among the digits, gives no number. "
    // 1000601" gives 1000601 and "0000100001" gives 100001, so values padded in different ways
    // compare equal.
    const QString t = v.toString().trimmed();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok && !t.isEmpty() ? std::optional<qint64>(n) : std::nullopt;
}

// Which writer made an order, told by the form of its identifier: the import
// without series ends it with a four-digit serial, the import with series with
// a last cheque number from the files' ranges below kSeriesBase.
QString sourceOf(const QString &orderId)
{
    // "XB-10001-0000100001-0002" matches the first pattern. "XB-10001-0000100002-002_1000650"
    // matches the second, and as 1000650 is not below kSeriesBase it counts as an entry. A
    // re-order ending in "*R" matches neither and falls through to "entry" too.
    static const QRegularExpression plain(QStringLiteral("-\\d{4}$")), withEnd(QStringLiteral("_(\\d+)$"));
    if (plain.match(orderId).hasMatch())
        return QStringLiteral("import without series");
    const auto m = withEnd.match(orderId);
    // An identifier ending in "_800100", the last number of the first line of shared-0.txt, is
    // below the border and so comes from a file with series.
    if (m.hasMatch() && m.captured(1).toLongLong() < kSeriesBase)
        return QStringLiteral("import with series");
    return QStringLiteral("entry");
}

// One workstation as the test saw it end.
struct Workstation {
    // The position in the list of branches given to race(). It also names the folder (ws0, ws1 and
    // so on) and the user (clerk0, clerk1 and so on).
    int index = 0;
    QString sortCode;
    // Kept in the order of the log. withdrawnButSent() needs a batch's "listed" before its
    // "sendResult", and toldNothingStored() needs the two messages in the order the clerk saw
    // them.
    QList<RaceLog::Event> events;
    // Also set when the process had to be killed because the time ran out, or when it could not be
    // waited for at all.
    bool crashed = false;
    int exitCode = 0;
    QString stderrText;
};

// What each invariant found, by its letter.
struct Findings {
    // check() enters a list for every letter, empty when that check found nothing, so the presence
    // of a key says nothing; only the length of its list counts.
    QMap<QString, QStringList> violations; // "a" .. "f"
    QStringList notes;                     // counts worth knowing, not faults
    // Joins the letters of the checks that found something, in the map's sorted order: findings
    // under "d" and "b" give "bd". An empty string means that no invariant was broken. The planted
    // faults compare this string for equality.
    QString failing() const
    {
        QString letters;
        for (auto it = violations.begin(); it != violations.end(); ++it)
            if (!it.value().isEmpty())
                letters += it.key();
        return letters;
    }
};

// Compares the tables with the workstations' logs and changes neither. Its queries run one after
// another, not on one snapshot, so the workstations must have ended before check() is called, or
// an order moving between two queries would look like a fault.
class Checker {
public:
    // The map leads from the second number to the first: "10001/200004" to "10001/100004". Both go
    // through number() to drop their leading zeros, as scopeOf() builds its keys the same way. The
    // results can be dereferenced without a test because clientNo() yields digits alone.
    Checker(const TestEnv &env, QString seriesType) : env_(env), seriesType_(std::move(seriesType))
    {
        // A renumbered client's two numbers are one client: its series runs on
        // across the renumbering.
        for (const Client &c : clients())
            if (!c.second.isEmpty())
                family_.insert(c.sortCode + QLatin1Char('/') + QString::number(*number(c.second)),
                               c.sortCode + QLatin1Char('/') + QString::number(*number(c.number)));
    }

    // Runs every check even after one has found something, so that a single race shows all the
    // invariants it broke. The checks share no results; they only add to the same notes, in the
    // order of the calls.
    Findings check(const QList<Workstation> &stations)
    {
        Findings f;
        f.violations[QStringLiteral("a")] = overlaps(&f.notes);
        f.violations[QStringLiteral("b")] = states();
        f.violations[QStringLiteral("c")] = withdrawnButSent(stations, &f.notes);
        f.violations[QStringLiteral("d")] = batchTraces(stations, &f.notes);
        f.violations[QStringLiteral("e")] = crashesAndRawTexts(stations);
        f.violations[QStringLiteral("f")] = sharedLinesTwice(stations, &f.notes);
        // Goes into the notes and not under a letter, so it never fails a race.
        f.notes << toldNothingStored(stations);
        return f;
    }

private:
    // Held by reference: the environment must outlive the checker.
    const TestEnv &env_;
    // Only "Individual", in whatever case, gives each client a series of its own. Any other value
    // means one series for the branch.
    QString seriesType_;
    // Keys and values have the form "sort code/client number without leading zeros".
    QHash<QString, QString> family_;

    // Returns each row as text, a NULL as an empty string, so that callers can compare and print
    // without caring for column types. Callers read columns with value(i), which gives an empty
    // string past the end of a short row.
    QList<QStringList> rows(const QString &sql) const
    {
        QSqlQuery q(env_.admin());
        QList<QStringList> out;
        if (!q.exec(sql)) {
            // The statement itself becomes the one row of the result. states(), which turns each
            // row into a finding, then reports the failed query instead of passing it as a clean
            // table.
            out << QStringList{QStringLiteral("<query failed: %1>").arg(sql)};
            return out;
        }
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i).toString();
            out << r;
        }
        return out;
    }

    // Names the series an order draws its numbers from. With "Running" this is the sort code. With
    // "Individual" client "0000200004" of 10001 first gives "10001/200004", and family_ then turns
    // it into "10001/100004", the scope of its former number.
    QString scopeOf(const QString &sortCode, const QString &client) const
    {
        if (seriesType_.compare(QLatin1String("Individual"), Qt::CaseInsensitive) != 0)
            return sortCode;
        const std::optional<qint64> n = number(client);
        // A client number that is no number still needs a scope of its own, so its trimmed text
        // stands in for the digits.
        const QString key = sortCode + QLatin1Char('/') + (n ? QString::number(*n) : client.trimmed());
        // A client that was never given a second number is not in the map and keeps its own key.
        return family_.value(key, key);
    }

    // (a) No two orders, pending or sent, of one series scope share a cheque
    // number; re-orders repeat numbers on purpose and are left out.
    QStringList overlaps(QStringList *notes) const
    {
        // One stored range, both ends included. where tells the table it came from, for the text
        // of the finding.
        struct Order {
            QString where, id;
            qint64 start, end;
        };
        QMap<QString, QList<Order>> scopes;
        // The order of these columns is read by position below: after the word for the table at 0
        // come the identifier at 1, sort code at 2, client at 3, first number at 4 and last number
        // at 5.
        const QString columns = QStringLiteral("OrderID, SortCode, ClientNo, StartingChequeNo, EndChequeNo");
        // Re-orders are known by the asterisk in their identifier. The "%*%" pattern passes
        // through arg() untouched, as "%*" is no place marker, while both "%1" are replaced by the
        // columns. An order that stands in both tables with its numbers comes back twice and so
        // overlaps itself.
        const auto all = rows(QStringLiteral("SELECT 'pending', %1 FROM cachedorders WHERE OrderID NOT LIKE '%*%' "
                                             "UNION ALL SELECT 'sent', %1 FROM orders WHERE OrderID NOT LIKE '%*%'")
                                  .arg(columns));
        for (const QStringList &r : all) {
            const auto start = number(r.value(4)), end = number(r.value(5));
            if (!start || !end)
                continue; // stored without a series: no number to give twice
            scopes[scopeOf(r.value(2), r.value(3))] << Order{r.value(0), r.value(1), *start, *end};
        }
        QStringList found;
        QMap<QString, int> byWriters;
        for (auto it = scopes.begin(); it != scopes.end(); ++it) {
            QList<Order> &orders = it.value();
            // Sorting by the first number lets the inner loop stop at the first order that starts
            // after orders[i] ends: those behind it start no earlier.
            std::sort(orders.begin(), orders.end(), [](const Order &x, const Order &y) { return x.start < y.start; });
            // As j starts behind i, a pair is reported once. The ends are part of the ranges,
            // hence the "<=": 1000001-1000100 and 1000050-1000149 overlap because 1000050 is not
            // above 1000100, whereas a range from 1000101 on would be free.
            for (qsizetype i = 0; i < orders.size(); ++i)
                for (qsizetype j = i + 1; j < orders.size() && orders[j].start <= orders[i].end; ++j) {
                    // Sorted so that an entry against an import and an import against an entry are
                    // counted under one name.
                    QStringList writers{sourceOf(orders[i].id), sourceOf(orders[j].id)};
                    writers.sort();
                    ++byWriters[writers.join(QStringLiteral(" & "))];
                    found << QStringLiteral("scope %1: %2 %3 (%4, %5-%6) and %7 %8 (%9, %10-%11)")
                                 .arg(it.key(), orders[i].where, orders[i].id, sourceOf(orders[i].id))
                                 .arg(orders[i].start)
                                 .arg(orders[i].end)
                                 .arg(orders[j].where, orders[j].id, sourceOf(orders[j].id))
                                 .arg(orders[j].start)
                                 .arg(orders[j].end);
                }
        }
        // The count by kinds of writer goes into the notes, as it shows which two paths of the
        // program met, which the single findings tell less quickly.
        QStringList pairs;
        for (auto it = byWriters.begin(); it != byWriters.end(); ++it)
            pairs << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        if (!pairs.isEmpty())
            *notes << QStringLiteral("numbers given twice, by the writers of the two orders: ") + pairs.join(QStringLiteral("; "));
        return found;
    }

    // (b) Every order is in one state: pending, or sent with all its rows.
    QStringList states() const
    {
        QStringList found;
        // Each statement must give the text of the finding in its first column and return no rows
        // on clean tables; a new case needs no other code. The first one wraps the numbers in
        // IFNULL because CONCAT gives NULL as soon as one part is NULL, and the identifier would
        // be lost with it.
        const struct {
            const char *what, *sql;
        } cases[] = {
            // Numbers that differ tell two orders under one identifier from one order in two tables.
            {"pending and sent",
             "SELECT CONCAT(c.OrderID, ' (pending ', IFNULL(c.StartingChequeNo, ''), '-', IFNULL(c.EndChequeNo, ''), "
             "', sent ', IFNULL(o.StartingChequeNo, ''), '-', IFNULL(o.EndChequeNo, ''), ')') FROM cachedorders c "
             "JOIN orders o ON o.OrderID = c.OrderID"},
            {"pending and in sentorders",
             "SELECT c.OrderID FROM cachedorders c JOIN sentorders s ON s.OrderID = c.OrderID"},
            {"in sentorders without its order",
             "SELECT s.OrderID FROM sentorders s LEFT JOIN orders o ON o.OrderID = s.OrderID WHERE o.OrderID IS NULL"},
            {"sent without its sentorders row",
             "SELECT o.OrderID FROM orders o LEFT JOIN sentorders s ON s.OrderID = o.OrderID WHERE s.OrderID IS NULL"},
            {"sent in no batch",
             "SELECT o.OrderID FROM orders o WHERE NOT EXISTS (SELECT 1 FROM orders_auto a WHERE a.OrderID = o.OrderID)"},
            {"in a batch without its order",
             "SELECT a.OrderID FROM orders_auto a LEFT JOIN orders o ON o.OrderID = a.OrderID WHERE o.OrderID IS NULL"},
            {"in two batches", "SELECT OrderID FROM orders_auto GROUP BY OrderID HAVING COUNT(*) > 1"},
        };
        // A single order can show up under several cases. One that is pending and fully sent is
        // found by the first and the second case alike.
        for (const auto &c : cases)
            for (const QStringList &r : rows(QLatin1String(c.sql)))
                found << QStringLiteral("%1: %2").arg(QLatin1String(c.what), r.value(0));
        return found;
    }

    // (c) An order a workstation deleted or rejected (and nobody resent since) is
    // not sent. An identifier can come back (a new order of the same client with
    // the same serial and numbers), so an order counts as sent after its
    // withdrawal when the batch that sent it had listed it before the withdrawal
    // began; a batch listed after the withdrawal ended sent the new order.
    QStringList withdrawnButSent(const QList<Workstation> &stations, QStringList *notes) const
    {
        // One try at sending, put together from two log events. "listed" gives the time span l0 to
        // l1 of the listing and the identifiers read in it; "sendResult" adds the branch, the
        // trace, the time span m0 to m1 and whether it went. Without a "sendResult" the branch
        // stays empty and sent stays false.
        struct Batch {
            int station;
            qint64 l0, l1;
            QStringList ids;
            QString sortCode, trace;
            qint64 m0 = 0, m1 = 0; // while its orders moved
            bool sent = false;
        };
        // One deletion or rejection, with the times it began (d0) and ended (d1). An event takes
        // time, so the judgement below compares spans and not points.
        struct Withdrawal {
            int station;
            QString kind, id;
            qint64 d0, d1;
        };
        QList<Batch> batches;
        QList<Withdrawal> withdrawals;
        // Resends by identifier, each with its begin and end. An order can be rejected and resent
        // more than once, so one identifier may hold several spans.
        QMultiHash<QString, QPair<qint64, qint64>> resends;
        // The earliest time in the logs. It serves the texts alone, which give times as seconds
        // since the start of the race; the comparisons use the logged times as they are.
        qint64 origin = std::numeric_limits<qint64>::max();
        for (const Workstation &w : stations) {
            // Made anew for each workstation, so that equal keys in two logs do not mix. It holds
            // positions and not pointers, because appending to batches can move its elements.
            QHash<QString, int> listedAt;
            for (const RaceLog::Event &e : w.events) {
                origin = std::min(origin, e.time);
                if (e.kind == QLatin1String("listed")) {
                    // The size before the append is the position the new batch gets. A key listed
                    // again points to the newer batch from then on.
                    listedAt[e.field(0)] = int(batches.size());
                    // An empty field gives an empty list here; without SkipEmptyParts it would
                    // give one empty identifier.
                    batches << Batch{w.index, e.number(1), e.number(2), e.field(3).split(QLatin1Char(','), Qt::SkipEmptyParts),
                                     {}, {}};
                } else if (e.kind == QLatin1String("sendResult") && listedAt.contains(e.field(0))) {
                    // Completes the batch entered by the "listed" event with the same first field.
                    // A result without such an event is passed over by the condition above.
                    Batch &b = batches[listedAt.value(e.field(0))];
                    b.sortCode = e.field(1);
                    b.trace = e.field(2);
                    b.m0 = e.number(3);
                    b.m1 = e.number(4);
                    b.sent = e.field(5) == QLatin1String("1");
                } else if (e.kind == QLatin1String("withdrawn")) {
                    withdrawals << Withdrawal{w.index, e.field(0), e.field(1), e.number(2), e.number(3)};
                } else if (e.kind == QLatin1String("resent")) {
                    resends.insert(e.field(0), {e.number(1), e.number(2)});
                }
            }
        }
        // The logged times are in microseconds, so a difference of 1500000 reads "1.500 s".
        auto at = [origin](qint64 t) { return QStringLiteral("%1 s").arg((t - origin) / 1e6, 0, 'f', 3); };

        QHash<QString, QPair<QString, QString>> sentIn; // id -> branch, batch trace
        for (const QStringList &r : rows(QStringLiteral("SELECT o.OrderID, a.SortCode, a.OrderTrace FROM orders o "
                                                        "LEFT JOIN orders_auto a ON a.OrderID = o.OrderID")))
            sentIn.insert(r.value(0), {r.value(1), r.value(2)});

        QStringList found;
        // Each withdrawal of an order that is in the sent table ends either as a finding or in one
        // of these four counts, which the note shows, so that a race with no findings can be told
        // from one in which hardly anything was judged.
        int resentBeforeMove = 0, cameBack = 0, undecided = 0, sentBefore = 0;
        for (const Withdrawal &w : withdrawals) {
            // The order is not among the sent ones, so the withdrawal held.
            if (!sentIn.contains(w.id))
                continue;
            const auto [branch, trace] = sentIn.value(w.id);
            // The batch that says it sent the order, else one that tried.
            const Batch *sender = nullptr;
            // The traces are compared as numbers, so padding does not keep a batch from its
            // orders. A batch that went replaces one that only tried, never the other way round.
            // The pointer stays valid because batches no longer grows at this point.
            for (const Batch &b : batches)
                if (b.sortCode == branch && number(b.trace) == number(trace) && b.ids.contains(w.id)
                    && (!sender || (b.sent && !sender->sent)))
                    sender = &b;
            // The order is in the sent table, yet no logged listing under that branch and trace
            // contains it. This is a finding whatever the times say.
            if (!sender) {
                found << QStringLiteral("%1, %2 by workstation %3 at %4, is sent in batch %5 of branch %6, which no "
                                        "workstation listed it in")
                             .arg(w.id, w.kind)
                             .arg(w.station)
                             .arg(at(w.d0), trace, branch);
            } else if (sender->m1 < w.d0) {
                // The whole move lay before the withdrawal. In the planted case the move ends at
                // 1200 and the deletion begins at 5000, so what was deleted cannot be the order
                // that was sent.
                ++sentBefore; // the order withdrawn was another one under the same identifier
            } else if (sender->l1 < w.d0) {
                // A rejected order resent before the batch moved it went back to
                // pending as it was listed.
                bool resentFirst = false;
                // The resend must lie wholly between the start of the rejection and the start of
                // the move. With a rejection from 300 and a move from 1100, a resend at 500-600
                // excuses the sending; one at 1400-1500 came too late and does not. A deleted
                // order gets no such excuse.
                for (const auto &r : resends.values(w.id))
                    resentFirst = resentFirst || (w.kind == QLatin1String("rejected") && r.first >= w.d0 && r.second < sender->m0);
                if (resentFirst) {
                    ++resentBeforeMove;
                    continue;
                }
                // The listing had ended before the withdrawal began, and nothing brought the order
                // back before the move: the batch took an order that was already withdrawn.
                found << QStringLiteral("%1: listed by workstation %2 for batch %3 (listing done at %4), %5 by "
                                        "workstation %6 at %7, then sent in that batch")
                             .arg(w.id)
                             .arg(sender->station)
                             .arg(trace, at(sender->l1), w.kind)
                             .arg(w.station)
                             .arg(at(w.d0));
            } else if (sender->l0 > w.d1) {
                // The listing began after the withdrawal had ended, so what it read was a new or
                // resent order. In the planted case the deletion ends at 200 and the listing
                // begins at 500.
                ++cameBack;
            } else {
                // The two spans overlap, and the logs cannot tell which of the two reached the
                // database first.
                ++undecided;
            }
        }
        *notes << QStringLiteral("withdrawals logged: %1; resent before the batch that had listed it moved it: %2; "
                                 "listed again after its withdrawal (placed again or resent) and sent: %3; listing "
                                 "and withdrawal at the same moment (not judged): %4; sent before another order "
                                 "under its identifier was withdrawn: %5")
                      .arg(withdrawals.size())
                      .arg(resentBeforeMove)
                      .arg(cameBack)
                      .arg(undecided)
                      .arg(sentBefore);
        return found;
    }

    // (d) The orders of a batch carry its trace, and each batch of a branch has
    // one trace and one stored identity that counts its orders. An order keeps
    // the trace it took at its save (the order file carries it so): one left out
    // of that batch, unauthorised, goes in a later one under its own trace. What
    // must never happen is an order saved with the trace of a batch that was
    // already gone when its save began (a stale reading), or a trace beyond the
    // batch it went in.
    QStringList batchTraces(const QList<Workstation> &stations, QStringList *notes) const
    {
        // When each save at the entry window began and each batch was sent.
        QHash<QString, qint64> placed, sent;
        // Built from the logs, as the tables keep no such times. sent is keyed by "sort
        // code/trace" and holds the end of the move, for batches that went; placed holds the
        // moment the save began, which is field 5 and earlier than the event's own time.
        for (const Workstation &w : stations)
            for (const RaceLog::Event &e : w.events) {
                if (e.kind == QLatin1String("saved"))
                    placed.insert(e.field(0), e.number(5));
                else if (e.kind == QLatin1String("sendResult") && e.field(5) == QLatin1String("1"))
                    sent.insert(e.field(1) + QLatin1Char('/') + QString::number(number(e.field(2)).value_or(-1)),
                                e.number(4));
            }
        QStringList found;
        int waited = 0;
        // The first trace is that of the batch the order went in, from orders_auto; the second is
        // the one the order itself carries.
        for (const QStringList &r : rows(QStringLiteral("SELECT a.OrderID, a.SortCode, a.OrderTrace, o.OrderTrace FROM "
                                                        "orders_auto a JOIN orders o ON o.OrderID = a.OrderID"))) {
            // Compared as numbers, so a difference in padding alone is no finding.
            const auto batch = number(r.value(2)), own = number(r.value(3));
            if (batch == own)
                continue;
            // Must have the same form as the keys of sent, or the lookup below would never match.
            const QString ownBatch = r.value(1) + QLatin1Char('/') + QString::number(own.value_or(-1));
            // Tested before the waiting orders, since a stale order also carries a lower trace
            // than its batch and would pass as one that waited. With batch 3 gone at 400, a save
            // begun at 500 under trace 3 is a finding; one begun at 100 and sent in batch 4
            // waited. An order without a logged save cannot be called stale.
            if (placed.contains(r.value(0)) && sent.contains(ownBatch) && sent.value(ownBatch) < placed.value(r.value(0)))
                found << QStringLiteral("%1 (%2) saved after batch %3 of branch %4 had gone, under its trace; sent in "
                                        "batch %5")
                             .arg(r.value(0), sourceOf(r.value(0)), r.value(3), r.value(1), r.value(2));
            else if (own && batch && *own < *batch)
                ++waited;
            else
                found << QStringLiteral("%1 (%2) sent in batch %3 of branch %4 carries the later or no trace %5")
                             .arg(r.value(0), sourceOf(r.value(0)), r.value(2), r.value(1), r.value(3));
        }
        if (waited)
            *notes << QStringLiteral("%1 orders waited for a later batch than the one of their trace").arg(waited);
        // The columns are branch, trace, orders in the batch, stored batches with that trace, and
        // the sum of their counts. Both comparisons are needed: a second stored batch that counts
        // 0 orders leaves the sum right and shows only in the number of batches. SUM over no rows
        // is NULL, hence the IFNULL.
        for (const QStringList &r : rows(QStringLiteral(
                 "SELECT a.SortCode, a.OrderTrace, COUNT(*), (SELECT COUNT(*) FROM sentbatches b WHERE b.SortCode = "
                 "a.SortCode AND b.BatchTrace = a.OrderTrace), (SELECT IFNULL(SUM(OrderCount), 0) FROM sentbatches b "
                 "WHERE b.SortCode = a.SortCode AND b.BatchTrace = a.OrderTrace) FROM orders_auto a "
                 "GROUP BY a.SortCode, a.OrderTrace")))
            if (r.value(3) != QLatin1String("1") || r.value(4) != r.value(2))
                found << QStringLiteral("batch %1 of branch %2: %3 orders, %4 stored batches counting %5 orders")
                             .arg(r.value(1), r.value(0), r.value(2), r.value(3), r.value(4));
        // The query above starts from the orders and so cannot see a stored batch that has none;
        // this one looks from the other side.
        for (const QStringList &r :
             rows(QStringLiteral("SELECT b.FileName, b.SortCode, b.BatchTrace FROM sentbatches b WHERE NOT EXISTS "
                                 "(SELECT 1 FROM orders_auto a WHERE a.SortCode = b.SortCode AND a.OrderTrace = "
                                 "b.BatchTrace)")))
            found << QStringLiteral("batch file %1 (branch %2, trace %3) stored without orders")
                         .arg(r.value(0), r.value(1), r.value(2));
        return found;
    }

    // (f) A line of a shared file is one order, however many workstations
    // imported the file in whatever form: pending, sent or rejected, it has one
    // identifier (re-orders repeat it on purpose and are left out).
    QStringList sharedLinesTwice(const QList<Workstation> &stations, QStringList *notes) const
    {
        QStringList found;
        // The distinct identifiers are counted and not the rows, so an order that stands in the
        // rejected table and again among the pending ones under the same identifier is one order.
        // The mark turns the first pattern into "SHARED-%", which keeps other orders out.
        for (const QStringList &r : rows(QStringLiteral(
                 "SELECT AlternateClientNo, GROUP_CONCAT(DISTINCT OrderID ORDER BY OrderID SEPARATOR ', ') FROM (SELECT "
                 "OrderID, AlternateClientNo FROM cachedorders UNION ALL SELECT OrderID, AlternateClientNo FROM orders "
                 "UNION ALL SELECT OrderID, AlternateClientNo FROM cachedorders_rejected) o WHERE AlternateClientNo "
                 "LIKE '%1%' AND OrderID NOT LIKE '%*%' GROUP BY AlternateClientNo HAVING COUNT(DISTINCT OrderID) > 1")
                                                   .arg(kSharedMark)))
            found << QStringLiteral("line %1 of a shared file is stored as %2").arg(r.value(0), r.value(1));
        // Counts what the imports of shared files reported, by file and outcome. section() drops
        // the part of the file name before its first hyphen, so "x-plain-0.txt" is counted as
        // "plain-0.txt".
        QMap<QString, int> outcomes;
        for (const Workstation &w : stations)
            for (const RaceLog::Event &e : w.events)
                if (e.kind == QLatin1String("imported") && e.field(0).startsWith(QLatin1String("shared")))
                    ++outcomes[QFileInfo(e.field(1)).fileName().section(QLatin1Char('-'), 1) + QStringLiteral(": ")
                               + e.field(2)];
        QStringList told;
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            told << QStringLiteral("%1 x %2").arg(it.value()).arg(it.key());
        if (!told.isEmpty())
            *notes << QStringLiteral("shared files, by what each import told: ") + told.join(QStringLiteral("; "));
        return found;
    }

    // Not judged, but told: a file the import said nothing of was stored, which
    // the same clerk's next try then finds imported.
    static QStringList toldNothingStored(const QList<Workstation> &stations)
    {
        // The captured path must be the exact text that the second message repeats, since the
        // search below looks for it between fixed words. If the program words either message
        // differently, this note falls silent.
        static const QRegularExpression nothing(QStringLiteral("Nothing of the file (.+) was stored"));
        QStringList out;
        for (const Workstation &w : stations) {
            // Files this workstation has been told nothing was stored of, up to the current event.
            // A message about an earlier import counts only when it comes after that.
            QSet<QString> told;
            for (const RaceLog::Event &e : w.events) {
                if (e.kind != QLatin1String("box"))
                    continue;
                const auto m = nothing.match(e.field(3));
                if (m.hasMatch())
                    told.insert(m.captured(1));
                for (const QString &path : std::as_const(told))
                    if (e.field(3).contains(QStringLiteral("The orders of the file ") + path
                                            + QStringLiteral(" were imported before"))) {
                        out << QStringLiteral("workstation %1 was told nothing of %2 was stored, and then that it was "
                                              "imported before")
                                   .arg(w.index)
                                   .arg(QFileInfo(path).fileName());
                        // Removed so that one contradiction is noted once. The loop must end here,
                        // as the set it walks through has just changed.
                        told.remove(path);
                        break;
                    }
            }
        }
        return out;
    }

    // (e) Every workstation ran to its end, no window let an error escape, and
    // no box showed the server's own words for a deadlock, a lock wait or a key
    // taken twice.
    static QStringList crashesAndRawTexts(const QList<Workstation> &stations)
    {
        // Works on the logs and on how the processes ended, not on the tables, so it needs no
        // member of the checker.
        QStringList found;
        for (const Workstation &w : stations) {
            // For a process that crashed or was killed the exit code means nothing, so it is
            // looked at only for one that ended by itself. The last 300 characters of the error
            // output are kept, where the cause of the end is most likely to stand.
            if (w.crashed)
                found << QStringLiteral("workstation %1 crashed: %2").arg(w.index).arg(w.stderrText.right(300));
            else if (w.exitCode != 0)
                found << QStringLiteral("workstation %1 ended with code %2: %3")
                             .arg(w.index)
                             .arg(w.exitCode)
                             .arg(w.stderrText.right(300));
            // A workstation that stops early can still exit with code 0; the missing "end" event
            // is what gives it away.
            bool ended = false;
            for (const RaceLog::Event &e : w.events) {
                ended = ended || e.kind == QLatin1String("end");
                // Any error that escaped a window is a finding, whatever its text.
                if (e.kind == QLatin1String("exception"))
                    found << QStringLiteral("workstation %1, %2: an error escaped the window: %3")
                                 .arg(w.index)
                                 .arg(e.field(0), e.field(2));
                // Field 3 holds the text of the box and field 2 its title. The three phrases are
                // those of the database server. They are searched for anywhere in the text,
                // because a window may put words of its own in front of them.
                if (e.kind == QLatin1String("box")
                    && (e.field(3).contains(QLatin1String("Deadlock found"), Qt::CaseInsensitive)
                        || e.field(3).contains(QLatin1String("Lock wait timeout"), Qt::CaseInsensitive)
                        || e.field(3).contains(QLatin1String("Duplicate entry"), Qt::CaseInsensitive)))
                    found << QStringLiteral("workstation %1, %2: box \"%3\" shows the server's text: %4")
                                 .arg(w.index)
                                 .arg(e.field(0), e.field(2), e.field(3).left(200));
            }
            // A crash is already reported above and naturally leaves no "end", so it is not
            // reported a second time.
            if (!ended && !w.crashed)
                found << QStringLiteral("workstation %1 did not finish its actions").arg(w.index);
        }
        return found;
    }
};

} // namespace

// Holds one database environment for all its tests. Each race and each planted fault begins with
// seedTables() and ends with a Checker over the same tables, so the tests do not depend on each
// other's rows, but they cannot run side by side.
class tst_workstations : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Platform::RecordingDialogService> boxes;

    // Plants an order in the full sent state that states() asks for: its row in orders, its place
    // in a batch and its sentorders row, with its history besides. orderTrace is what the order
    // carries and batchTrace the batch it went in; giving them different values plants a trace
    // fault. The caller must also store the batch with insertBatch(), or check (d) finds one
    // missing.
    bool insertSent(const QString &id, const QString &sortCode, const QString &client, qint64 start, qint64 end,
                    const QString &orderTrace, const QString &batchTrace)
    {
        // Bound by position: the order must follow the question marks of the statement below.
        const QVariantList order{orderTrace, sortCode, id, QString::number(start).rightJustified(7, QLatin1Char('0')),
                                 QString::number(end).rightJustified(7, QLatin1Char('0')), client};
        return env->exec(QStringLiteral("INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                                        "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                        "EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES (?, ?, 'seed', ?, "
                                        "'Current', 'ZMW', CURDATE(), ' 1', ' 100', 'Large', ?, ?, 'Seeded', ?, '')"),
                         order)
               && env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) VALUES "
                                           "(?, CURDATE(), ?, ?)"),
                            {batchTrace, id, sortCode})
               && env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer, Comments) VALUES "
                                           "(?, CURDATE(), 'seed', 'seeded')"),
                            {id})
               && env->exec(QStringLiteral("INSERT INTO orderhistory (clientNo, orderID, dateOrdered, accountType, "
                                           "SortCode, EndLeafNo) VALUES (?, ?, CURDATE(), 'Current', ?, ?)"),
                            {client, id, sortCode, QString::number(end)});
    }
    // count must equal the number of orders planted under this branch and trace, as check (d)
    // compares the two. The number of batches already stored ends the file name, so two batches
    // with the same branch and trace still get different names: "batch-10001-1-0.plq" and, after
    // the seeding, "batch-10001-1-2.plq".
    bool insertBatch(const QString &sortCode, const QString &trace, int count)
    {
        return env->exec(QStringLiteral("INSERT INTO sentbatches (FileName, SortCode, BatchTrace, OrderCount, DateSent, "
                                        "SentBy) VALUES (?, ?, ?, ?, NOW(), 'seed')"),
                         {QStringLiteral("batch-%1-%2-%3.plq").arg(sortCode, trace).arg(env->count(QStringLiteral("sentbatches"))),
                          sortCode, trace, count});
    }
    // Plants a pending order under trace 2, the one after the seeded batch. The numbers are passed
    // as text so that a test can leave them empty or put a blank in front of them.
    bool insertPending(const QString &id, const QString &sortCode, const QString &client, const QString &start,
                       const QString &end)
    {
        return env->exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                        "AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, "
                                        "StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES "
                                        "('2', ?, '', ?, 'Current', 'ZMW', CURDATE(), '1', '50', 'Medium', ?, ?, "
                                        "'Planted', ?, '')"),
                         {sortCode, id, start, end, client});
    }

    // The clients and, before any workstation starts, one sent batch (trace 1) in
    // each branch with an order of every client above kSeriesBase, so that every
    // rule's series starts above the ranges the files with series take.
    void seedTables()
    {
        // Every run plants the same identifiers and ranges, so rows left by the run before would
        // show as overlaps, duplicates or orders in two states. Users, branches, account types and
        // currencies are not in the list: initTestCase() enters them once for all tests.
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("cachedorders"), QStringLiteral("orders"),
                       QStringLiteral("orders_auto"), QStringLiteral("sentorders"), QStringLiteral("orderhistory"),
                       QStringLiteral("sentbatches"), QStringLiteral("cachedorders_rejected"),
                       QStringLiteral("importedfiles"), QStringLiteral("users_logs"), QStringLiteral("numberingscopes"),
                       QStringLiteral("accountstransfers")});
        int k = 0;
        for (const Client &c : clients()) {
            // Gives ends of 1000100 to 1000500 within each branch, and the same ones again in the
            // other branch. Client 100001 gets 1000001-1000100 and client 100004 gets
            // 1000301-1000400; the planted faults rely on these ranges.
            const qint64 end = kSeriesBase + (k % 5 + 1) * 100;
            QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                             "PreferedCurrency, PreferedBookSize, AlternateClientNo, LastChequeNo, "
                                             "DateRegistered) VALUES (?, ?, ?, 'Current', 'ZMW', 'Medium', '', ?, "
                                             "CURDATE())"),
                              {c.number, c.name, c.sortCode, QString::number(end)}));
            // Yields identifiers such as "XB-10001-0000100001-001_1000100", which some planted
            // faults repeat word for word. With end - 99 as its start, each order covers 100
            // numbers.
            QVERIFY(insertSent(QStringLiteral("XB-%1-%2-001_%3").arg(c.sortCode, c.number).arg(end), c.sortCode,
                               c.number, end - 99, end, QStringLiteral("1"), QStringLiteral("1")));
            ++k;
        }
        // Five is the number of clients per branch in clients(), each with one order in the batch.
        // With another client added, check (d) would fail on clean tables unless this count
        // follows.
        QVERIFY(insertBatch(kMain, QStringLiteral("1"), 5));
        QVERIFY(insertBatch(kOther, QStringLiteral("1"), 5));
    }

    // Tells how often each action and each box came up. It judges nothing, but shows whether a
    // race really did the work it was meant to do.
    static QString summary(const QList<Workstation> &stations)
    {
        QMap<QString, int> actions, titles;
        int count = 0;
        for (const Workstation &w : stations)
            for (const RaceLog::Event &e : w.events) {
                if (e.kind == QLatin1String("action")) {
                    ++count;
                    // The outcome without the boxes' titles, which are counted apart.
                    actions[e.field(1) + QStringLiteral(": ") + e.field(2).section(QStringLiteral(", "), 0, 0)]++;
                } else if (e.kind == QLatin1String("box")) {
                    titles[e.field(2).isEmpty() ? QStringLiteral("(application title)") : e.field(2)]++;
                }
            }
        QStringList lines{QStringLiteral("%1 actions").arg(count)};
        for (auto it = actions.begin(); it != actions.end(); ++it)
            lines << QStringLiteral("  %1 x %2").arg(it.value(), 4).arg(it.key());
        lines << QStringLiteral("boxes by title:");
        for (auto it = titles.begin(); it != titles.end(); ++it)
            lines << QStringLiteral("  %1 x %2").arg(it.value(), 4).arg(it.key());
        return lines.join(QLatin1Char('\n'));
    }

    // Lists each invariant with its number of findings, those with none too, and at most
    // perInvariant of the findings themselves. The test output keeps to the default; the findings
    // file is written without a practical limit.
    static QString describe(const Findings &f, int perInvariant = 8)
    {
        static const QMap<QString, QString> names{
            {QStringLiteral("a"), QStringLiteral("cheque numbers given twice in one series scope")},
            {QStringLiteral("b"), QStringLiteral("orders not in exactly one state")},
            {QStringLiteral("c"), QStringLiteral("withdrawn orders sent")},
            {QStringLiteral("d"), QStringLiteral("batch orders without their batch's trace")},
            {QStringLiteral("e"), QStringLiteral("crashes and raw server texts")},
            {QStringLiteral("f"), QStringLiteral("lines of a shared file stored twice")}};
        QStringList lines;
        for (auto it = f.violations.begin(); it != f.violations.end(); ++it) {
            lines << QStringLiteral("(%1) %2: %3").arg(it.key(), names.value(it.key())).arg(it.value().size());
            for (const QString &v : it.value().mid(0, perInvariant))
                lines << QStringLiteral("      ") + v;
            if (it.value().size() > perInvariant)
                lines << QStringLiteral("      ... and %1 more").arg(it.value().size() - perInvariant);
        }
        lines << f.notes;
        return lines.join(QLatin1Char('\n'));
    }

    // A working folder of its own: configs.ini as the test's, pointed at its
    // branch, and a mail transport that fails if anything ever tries to mail.
    QString prepareFolder(int index, const QString &sortCode, const QString &seriesType)
    {
        // An empty return value means that a step failed, which race() turns into a failed test.
        const QString dir = env->workDir() + QStringLiteral("/ws%1").arg(index);
        // The folders are named by index and used again by the next race. A race.log left in one
        // of them would otherwise be read as the log of a workstation that wrote none.
        QDir(dir).removeRecursively();
        // race() points HOME, XDG_CONFIG_HOME and PELQUIN_HOME at these folders and puts bin at
        // the front of PATH, so that a workstation keeps its files apart from the user's and from
        // the other workstations'.
        for (const char *sub : {"files", "data", "home/.config", "bin"})
            if (!QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub)))
                return QString();
        if (!QFile::copy(env->workDir() + QStringLiteral("/configs.ini"), dir + QStringLiteral("/configs.ini")))
            return QString();
        // Found before the system's own sendmail because race() puts this bin folder first in
        // PATH. The script does nothing but return a failure code.
        QFile mail(dir + QStringLiteral("/bin/sendmail"));
        if (!mail.open(QIODevice::WriteOnly) || mail.write("#!/bin/sh\nexit 75\n") < 0)
            return QString();
        mail.close();
        // Without the right to execute, the search through PATH would pass over the script and go
        // on to the system's sendmail.
        mail.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // setSetting() is given no folder, so the current one is changed to make the settings land
        // in this workstation's configs.ini. The current folder belongs to the whole process and
        // must be put back before returning, which is why nothing returns early in between.
        const QString back = QDir::currentPath();
        QDir::setCurrent(dir);
        QList<QPair<QString, QString>> settings{
            {QStringLiteral("sortCode"), sortCode},
            {QStringLiteral("SeriesType"), seriesType},
            {QStringLiteral("bankInitials"), QStringLiteral("XB")},
            {QStringLiteral("bankName"), QStringLiteral("Race Bank")},
            {QStringLiteral("AccountSize"), QStringLiteral("10")},
            {QStringLiteral("Send For This Branch Only"), QStringLiteral("1")},
            {QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("0")},
            {QStringLiteral("ShowHelp"), QStringLiteral("No")}};
        // On a cluster each workstation starts on another node, and knows the others.
        const QStringList nodes = TestEnv::clusterAddresses();
        // Each workstation gets the same list of nodes, turned by its index. With nodes A, B and
        // C, workstation 1 gets B, C, A, and workstation 3 starts with A again.
        if (!nodes.isEmpty()) {
            QStringList spread;
            for (int k = 0; k < nodes.size(); ++k)
                spread << nodes.at((index + k) % nodes.size());
            settings.append({QStringLiteral("DBipNum"), spread.join(QLatin1Char(','))});
        }
        for (const auto &s : settings)
            env->setSetting(s.first, s.second);
        QDir::setCurrent(back);
        return dir;
    }

    // Files with series and without that every workstation of the main branch
    // may import at the same moment; each line must be stored once.
    QString writeSharedFiles()
    {
        // Returns the folder, or an empty string when a file could not be written. The folder is
        // emptied first so that it holds just the files of this race.
        const QString dir = env->workDir() + QStringLiteral("/shared");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The lines use positions 0 to 2, which are clients of kMain that are never renumbered, so
        // a line names the same client throughout the race.
        const QList<Client> all = clients();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        for (int f = 0; f < 3; ++f) {
            QString text;
            for (int line = 0; line < 3; ++line) {
                const Client &c = all.at(line);
                const qint64 start = 800000 + f * 1000 + line * 100 + 1;
                // The last field becomes, say, "SHARED-S0-1": the mark, S for a file with series,
                // the file and the line. sharedLinesTwice() groups the orders by it, so it must
                // differ from line to line.
                text += QStringLiteral("|%1|%2|%3|CA|ZMW|Medium|2|50|%4|%5|%6|%7S%8-%9|\r\n")
                            .arg(c.sortCode, c.number, c.name)
                            .arg(start)
                            .arg(start + 99)
                            .arg(today, kSharedMark)
                            .arg(f)
                            .arg(line + 1);
            }
            QFile file(dir + QStringLiteral("/shared-%1.txt").arg(f));
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0)
                return QString();
        }
        // The files without series carry P in their marks, which keeps them apart from the S
        // lines.
        for (int f = 0; f < 2; ++f) {
            QString text;
            for (int line = 0; line < 3; ++line) {
                // File 0 names clients 1, 2, 3 and file 1 names clients 2, 3, 1, so two imports
                // can reach the same clients in a different order.
                const Client &c = all.at((f + line) % 3);
                text += QStringLiteral("|%1|%2|%3|Current|ZMW|%4|50|%5|%6P%7-%8|\r\n")
                            .arg(c.sortCode, c.number, c.name)
                            .arg(1 + line % 2)
                            .arg(today, kSharedMark)
                            .arg(f)
                            .arg(line + 1);
            }
            QFile file(dir + QStringLiteral("/plain-%1.txt").arg(f));
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0)
                return QString();
        }
        return dir;
    }

    // One race: a workstation process for each branch named, each on a folder of its
    // own; an empty mix is every action a clerk takes, "send" only entry, authorise and
    // send. What the workstations logged comes back in stations.
    void race(const QString &seriesType, quint32 seed, const QStringList &branches, const QString &mix,
              QList<Workstation> &stations)
    {
        // Overrides the seed of every race, and workstation i still adds its index to it. To
        // repeat one race, give the first of the seeds its output shows and run that one test.
        if (!qEnvironmentVariable("RACE_SEED").isEmpty())
            seed = qEnvironmentVariable("RACE_SEED").toUInt();
        // The send races take more actions, as most of a send's turns find nothing authorised yet.
        const int actions = qEnvironmentVariableIntValue("RACE_ACTIONS") > 0 ? qEnvironmentVariableIntValue("RACE_ACTIONS")
                            : mix.isEmpty()                                  ? 40
                                                                             : 80;
        // Times the three parts of a race: preparing, racing and checking.
        QElapsedTimer clock;
        clock.start();
        seedTables();
        // A QVERIFY that fails inside seedTables() leaves only that function, so the failure has
        // to be asked for here, or the race would run on half-filled tables.
        if (QTest::currentTestFailed())
            return;
        const QString shared = mix.isEmpty() ? writeSharedFiles() : QString();
        // Shared files belong to the full mix alone. The two sides differ exactly when the mix is
        // empty and writeSharedFiles() failed.
        QVERIFY(mix.isEmpty() == !shared.isEmpty());
        const int count = int(branches.size());
        // How many other workstations import the shared files: with four of the five on the main
        // branch this is 3. Only workstations of that branch are given the folder and this number.
        const int peers = int(branches.count(kMain)) - 1;

        stations.clear();
        // All processes are prepared in this loop and started after it, so that the time taken by
        // the folders does not spread out their starts.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < count; ++i) {
            const QString sortCode = branches.at(i);
            const QString dir = prepareFolder(i, sortCode, seriesType);
            QVERIFY(!dir.isEmpty());
            // The clients of the workstation's own branch: "number:name" for those that keep their
            // number, "number:second" for those it may renumber.
            QStringList stable, pairs;
            for (const Client &c : clients()) {
                if (c.sortCode != sortCode)
                    continue;
                if (c.second.isEmpty())
                    stable << c.number + QLatin1Char(':') + c.name;
                else
                    pairs << c.number + QLatin1Char(':') + c.second;
            }
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("HOME"), dir + QStringLiteral("/home"));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/home/.config"));
            environment.insert(QStringLiteral("PELQUIN_HOME"), dir + QStringLiteral("/data"));
            environment.insert(QStringLiteral("PATH"), dir + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(environment);
            p->setWorkingDirectory(dir);
            // The output goes to files because the processes are waited for one after another.
            // With pipes, a workstation that wrote much could fill its pipe and stand still until
            // its turn came.
            p->setStandardOutputFile(dir + QStringLiteral("/stdout.txt"));
            p->setStandardErrorFile(dir + QStringLiteral("/stderr.txt"));
            // Seeds count up from the race's seed so that the workstations draw different actions.
            // The blocks are 10000 numbers apart, so two workstations' own files with series do
            // not meet unless one of them uses up its block.
            QStringList args{QStringLiteral("--dir"),     dir,
                             QStringLiteral("--index"),   QString::number(i),
                             QStringLiteral("--seed"),    QString::number(seed + i),
                             QStringLiteral("--actions"), QString::number(actions),
                             QStringLiteral("--user"),    QStringLiteral("clerk%1").arg(i),
                             QStringLiteral("--password"), kPassword,
                             QStringLiteral("--group"),   kGroup,
                             QStringLiteral("--block"),   QString::number(900000 + i * 10000),
                             QStringLiteral("--stable"),  stable.join(QLatin1Char(',')),
                             QStringLiteral("--pairs"),   pairs.join(QLatin1Char(','))};
            if (sortCode == kMain && !shared.isEmpty())
                args << QStringLiteral("--shared") << shared << QStringLiteral("--peers") << QString::number(peers);
            if (!mix.isEmpty())
                args << QStringLiteral("--mix") << mix;
            p->setProgram(QStringLiteral(RACE_WORKSTATION));
            p->setArguments(args);
            // Entered at the same position as its process; the loop that waits uses one index for
            // both lists.
            stations << Workstation{i, sortCode, {}, false, 0, {}};
            processes.push_back(std::move(p));
        }
        // Read before the first start, so that the time given for the race leaves out the
        // preparation.
        const qint64 prepared = clock.elapsed();
        for (auto &p : processes)
            p->start();
        // One limit of 90 seconds for all the workstations together, not for each: they run at the
        // same time, so waiting for the first also uses up the time of the others.
        QDeadlineTimer deadline(90000);
        for (int i = 0; i < count; ++i) {
            QProcess &p = *processes[i];
            // At least one millisecond is passed even when the time is used up, since the
            // workstations behind a slow one may long have ended and must still be collected. A
            // process that could not be started also gives false here and is marked as crashed.
            if (!p.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())))) {
                p.kill(); // a workstation that hangs is a finding, not a reason to hang the suite
                p.waitForFinished(5000);
                stations[i].crashed = true;
            }
            const QString dir = env->workDir() + QStringLiteral("/ws%1").arg(i);
            // A process killed above keeps its mark, and one that ended by a crash within the time
            // gets it here.
            stations[i].crashed = stations[i].crashed || p.exitStatus() == QProcess::CrashExit;
            stations[i].exitCode = p.exitCode();
            QFile err(dir + QStringLiteral("/stderr.txt"));
            if (err.open(QIODevice::ReadOnly))
                stations[i].stderrText = QString::fromLocal8Bit(err.readAll());
            bool read = false;
            stations[i].events = RaceLog::read(dir + QStringLiteral("/race.log"), &read);
            // Copied before the test below can leave the function, so that the log of a failed
            // race is kept too.
            if (!qEnvironmentVariable("RACE_LOGS").isEmpty()) {
                const QString keep = qEnvironmentVariable("RACE_LOGS");
                QDir().mkpath(keep);
                const QString copy = keep + QStringLiteral("/%1-ws%2.log").arg(seriesType).arg(i);
                // QFile::copy() does not overwrite, so the copy of an earlier run has to go first.
                QFile::remove(copy);
                QFile::copy(dir + QStringLiteral("/race.log"), copy);
            }
            // Leaving here destroys the remaining QProcess objects, which ends any workstation
            // still running. Without its log a workstation's withdrawals and sends would be
            // unknown, so nothing is checked at all.
            QVERIFY2(read, qPrintable(QStringLiteral("workstation %1 left no log: %2").arg(i).arg(stations[i].stderrText)));
        }
        const qint64 raced = clock.elapsed();

        // Every process has ended by now, so the tables stand still while the checks read them.
        Checker checker(*env, seriesType);
        const Findings found = checker.check(stations);
        qInfo().noquote() << QStringLiteral("%1 workstations x %2 actions, %3 series, seeds %4..%5: prepared in %6 s, "
                                            "raced in %7 s, checked in %8 s")
                                 .arg(count)
                                 .arg(actions)
                                 .arg(seriesType)
                                 .arg(seed)
                                 .arg(seed + count - 1)
                                 .arg(prepared / 1000.0)
                                 .arg((raced - prepared) / 1000.0)
                                 .arg((clock.elapsed() - raced) / 1000.0);
        qInfo().noquote() << summary(stations);
        qInfo().noquote() << QStringLiteral("tables: %1 pending, %2 sent in %3 batches, %4 rejected rows")
                                 .arg(env->count(QStringLiteral("cachedorders")))
                                 .arg(env->count(QStringLiteral("orders")))
                                 .arg(env->count(QStringLiteral("sentbatches")))
                                 .arg(env->count(QStringLiteral("cachedorders_rejected")));
        qInfo().noquote() << describe(found);
        // The output above cuts each list short; the file gets every finding. It is written before
        // the final test, which leaves the function when an invariant is broken.
        if (!qEnvironmentVariable("RACE_LOGS").isEmpty()) {
            QFile all(qEnvironmentVariable("RACE_LOGS") + QStringLiteral("/%1-findings.txt").arg(seriesType));
            if (all.open(QIODevice::WriteOnly | QIODevice::Truncate))
                all.write(describe(found, std::numeric_limits<int>::max()).toUtf8() + '\n');
        }
        QVERIFY2(found.failing().isEmpty(), qPrintable(QStringLiteral("invariants broken: ") + found.failing()));
    }

private slots:
    // Enters what all tests share and seedTables() leaves alone: the group, the users, the
    // branches, the account types and the currency.
    void initTestCase()
    {
        boxes = std::make_unique<Platform::RecordingDialogService>();
        env = std::make_unique<TestEnv>(QStringLiteral("workstations"));
        REQUIRE_ENV(*env);
        QVERIFY(LoginFixture::addGroup(
            *env, kGroup,
            {"Insertgrp", "Updategrp", "Deletegrp", "Printgrp", "Admin", "PlaceOrder", "CreateReport", "CaptureData",
             "ShutDown", "Backup", "General", "SystemAudit", "Insertuser", "ClientRegister", "ConfigWindow",
             "BranchRegister"}));
        // The names must match the --user argument that race() builds from the workstation's
        // index.
        for (int i = 0; i < kWorkstations; ++i) {
            LoginFixture::User u;
            u.name = QStringLiteral("clerk%1").arg(i);
            u.password = kPassword;
            u.group = kGroup;
            // Every clerk may take every step, so that no action of the race is turned away for
            // lack of a right.
            u.canReview = u.canAuthorize = u.canSend = u.canModify = true;
            QVERIFY(LoginFixture::addUser(*env, u));
        }
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES (?, 'Cairo Road'), "
                                         "(?, 'Kitwe Main')"),
                          {kMain, kOther}));
        // The shared files with series call the account type "CA" and those without call it
        // "Current", so both the name and the alias have to exist.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType, AccountTypeAlias, "
                                         "AccountTypeIdentifier, IsEnabled) VALUES ('Current', 'CA', 1, 1), "
                                         "('Savings', 'SB', 2, 1)")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW')")));
    }
    void cleanupTestCase()
    {
        env.reset();
        boxes.reset();
    }

    // The checks on faults put in by hand (and on clean tables, where they must
    // find nothing), each with the invariants it must break.
    void checksFindPlantedFaults_data()
    {
        // failing holds the exact letters expected. A fault that sets off a second check as well
        // fails the test, so each plant must be sound in all other respects. The rows that expect
        // nothing guard against checks that report what is allowed.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QString>("failing");
        QTest::newRow("nothing planted, Running") << "none" << "Running" << "";
        QTest::newRow("nothing planted, Individual") << "none" << "Individual" << "";
        QTest::newRow("another client's order in a sent range, Running") << "other client" << "Running" << "a";
        QTest::newRow("another client's order in a sent range, Individual") << "other client" << "Individual" << "";
        QTest::newRow("a client's pending order inside its sent one") << "same client" << "Individual" << "a";
        QTest::newRow("the numbers of a client's former number") << "former number" << "Individual" << "a";
        QTest::newRow("the same numbers in two branches") << "two branches" << "Running" << "";
        QTest::newRow("a re-order repeats its numbers") << "re-order" << "Running" << "";
        QTest::newRow("an order pending and sent") << "pending and sent" << "Running" << "b";
        QTest::newRow("a re-order pending beside the same re-order sent") << "re-order twice" << "Running" << "b";
        QTest::newRow("a sentorders row without its order") << "sentorders only" << "Running" << "b";
        QTest::newRow("deleted after the listing, then sent") << "deleted, sent" << "Running" << "c";
        QTest::newRow("rejected after the listing, then sent") << "rejected, sent" << "Running" << "c";
        QTest::newRow("rejected, resent, then sent") << "rejected, resent, sent" << "Running" << "";
        QTest::newRow("rejected after the listing, sent, then resent") << "rejected, sent, resent" << "Running" << "c";
        QTest::newRow("rejected after the listing and resent before the move") << "rejected, resent, moved"
                                                                                << "Running" << "";
        QTest::newRow("deleted, placed again, listed and sent") << "deleted, placed again" << "Running" << "";
        QTest::newRow("sent, then another order under its identifier deleted") << "sent, other deleted" << "Running"
                                                                                << "";
        QTest::newRow("deleted and sent in a batch that did not list it") << "deleted, sent unlisted" << "Running"
                                                                           << "c";
        QTest::newRow("an order under a later trace than its batch") << "later trace" << "Running" << "d";
        QTest::newRow("an order saved under the trace of a batch gone before") << "stale trace" << "Running" << "d";
        QTest::newRow("an order that waited for a later batch") << "waited" << "Running" << "";
        QTest::newRow("two batches of a branch with one trace") << "one trace twice" << "Running" << "d";
        QTest::newRow("the server's deadlock text in a box") << "deadlock text" << "Running" << "e";
        QTest::newRow("the server's lock wait text in a box") << "lock wait text" << "Running" << "e";
        QTest::newRow("the server's duplicate-key text in a box") << "duplicate text" << "Running" << "e";
        QTest::newRow("a workstation crashed") << "crash" << "Running" << "e";
        QTest::newRow("a workstation stopped before its end") << "no end" << "Running" << "e";
        QTest::newRow("a shared file's line stored twice") << "shared line twice" << "Individual" << "f";
        QTest::newRow("a shared file's line sent and pending again") << "shared line sent" << "Running" << "f";
        QTest::newRow("a shared file's line rejected and resent") << "shared line resent" << "Running" << "";
    }
    void checksFindPlantedFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, seriesType);
        seedTables();
        // seedTables() can fail without ending this function; see race().
        if (QTest::currentTestFailed())
            return;
        const QString client1 = clientNo(100001), client2 = clientNo(100002);
        // The order most plants use: the second one of client 100002, with numbers
        // 1000601-1000650. These lie above all seeded ranges, whose last number is 1000500, so the
        // order breaks no rule by itself.
        const QString x = QStringLiteral("XB-10001-0000100002-002_1000650");
        auto event = [](qint64 t, const char *kind, const QStringList &fields) {
            return RaceLog::Event{t, QLatin1String(kind), fields};
        };
        // Two workstations that ran without fault. The plants put their events between "start" and
        // "end", which is why they insert at positions 1 and 2.
        Workstation sender{0, kMain, {event(1, "start", {}), event(1000, "end", {})}, false, 0, {}};
        Workstation clerk{1, kMain, {event(1, "start", {}), event(1000, "end", {})}, false, 0, {}};
        // Plants x as sent in batch 2 in every table, and the log of the workstation that sent it.
        // The listing runs from l0 to l1 and the move from l1 + 900 to l1 + 1000: with 100 and 200
        // the move lasts from 1100 to 1200. A QVERIFY that fails in here leaves the lambda, not
        // the test.
        auto sentBatch2 = [&](qint64 l0, qint64 l1) {
            QVERIFY(insertSent(x, kMain, client2, 1000601, 1000650, QStringLiteral("2"), QStringLiteral("2")));
            QVERIFY(insertBatch(kMain, QStringLiteral("2"), 1));
            sender.events.insert(1, event(l1, "listed", {"1", QString::number(l0), QString::number(l1), x}));
            sender.events.insert(2, event(l1 + 1000, "sendResult", {"1", kMain, "2", QString::number(l1 + 900),
                                                                   QString::number(l1 + 1000), "1", "file"}));
        };
        // Logs that the clerk withdrew x between d0 and d1. The fields stand in the order
        // withdrawnButSent() reads them: kind, identifier, begin, end.
        auto withdrawn = [&](const char *kind, qint64 d0, qint64 d1) {
            clerk.events.insert(1, event(d1, "withdrawn", {QLatin1String(kind), x, QString::number(d0),
                                                           QString::number(d1)}));
        };
        if (fault == QLatin1String("other client")) {
            // The range lies inside 1000001-1000100, sent for client 100001. With one series for
            // the branch this is a clash; with a series per client it is none, as client 100002
            // was sent 1000101-1000200.
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000100002-002_1000050"), kMain, client2,
                                  QStringLiteral("1000001"), QStringLiteral("1000050")));
        } else if (fault == QLatin1String("same client")) {
            // Shares 1000050 to 1000100 with the client's own sent order, so it is a clash even
            // when each client has a series of its own.
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000100001-002_1000149"), kMain, client1,
                                  QStringLiteral("1000050"), QStringLiteral("1000149")));
        } else if (fault == QLatin1String("former number")) {
            // The client moves to its second number while its sent order, 1000301-1000400, keeps
            // the former one. The pending order below repeats half of that range under the new
            // number, which is seen only if the checker treats both numbers as one client.
            QVERIFY(env->exec(QStringLiteral("UPDATE clientdetails SET ClientNo = ?, OldClientNo = ? WHERE SortCode = ? "
                                             "AND ClientNo = ?"),
                              {clientNo(200004), clientNo(100004), kMain, clientNo(100004)}));
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000200004-001_1000350"), kMain, clientNo(200004),
                                  QStringLiteral("1000301"), QStringLiteral("1000350")));
        } else if (fault == QLatin1String("two branches")) {
            // The numbers are free in both branches, so the two orders meet only if a check
            // forgets the branch.
            for (const QString &branch : {kMain, kOther})
                QVERIFY(insertPending(QStringLiteral("XB-%1-0000100001-002_1000550").arg(branch), branch, client1,
                                      QStringLiteral("1000501"), QStringLiteral("1000550")));
        } else if (fault == QLatin1String("re-order")) {
            // The same numbers as the client's seeded order, but the asterisk marks it as a
            // re-order, which check (a) leaves out.
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000100001-001_1000100*R"), kMain, client1,
                                  QStringLiteral("1000001"), QStringLiteral("1000100")));
        } else if (fault == QLatin1String("re-order twice")) {
            // Check (a) passes over both copies because of the asterisk; check (b) must not, as
            // one identifier is both pending and sent.
            const QString r = QStringLiteral("XB-10001-0000100001-001_1000100*R");
            QVERIFY(insertSent(r, kMain, client1, 1000001, 1000100, QStringLiteral("2"), QStringLiteral("2")));
            QVERIFY(insertBatch(kMain, QStringLiteral("2"), 1));
            QVERIFY(insertPending(r, kMain, client1, QStringLiteral("1000001"), QStringLiteral("1000100")));
        } else if (fault == QLatin1String("pending and sent")) {
            // The pending copy has no numbers. With them it would overlap its own sent row, and
            // check (a) would report it along with check (b).
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000100001-001_1000100"), kMain, client1, QString(),
                                  QString()));
        } else if (fault == QLatin1String("sentorders only")) {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent) VALUES ('XB-ghost', CURDATE())")));
        } else if (fault == QLatin1String("deleted, sent")) {
            // The listing ended at 200, the deletion began at 300 and the move ran from 1100 to
            // 1200: the batch sent what it had read before the deletion.
            sentBatch2(100, 200);
            withdrawn("deleted", 300, 400);
        } else if (fault == QLatin1String("rejected, sent")) {
            sentBatch2(100, 200);
            withdrawn("rejected", 300, 400);
        } else if (fault == QLatin1String("rejected, sent, resent")) {
            sentBatch2(100, 200);
            withdrawn("rejected", 300, 400);
            // The resend begins at 1400, after the move that started at 1100, so it cannot explain
            // why the batch took the order.
            clerk.events.insert(2, event(1500, "resent", {x, "1400", "1500"}));
        } else if (fault == QLatin1String("rejected, resent, moved")) {
            sentBatch2(100, 200);
            withdrawn("rejected", 300, 400);
            // The resend ends at 600 and the move starts at 1100, so the order was pending again
            // when the batch moved it.
            clerk.events.insert(2, event(600, "resent", {x, "500", "600"}));
        } else if (fault == QLatin1String("rejected, resent, sent")) {
            // The order is resent before the listing begins at 500, so the batch read it as an
            // ordinary pending order.
            withdrawn("rejected", 100, 200);
            clerk.events.insert(2, event(400, "resent", {x, "300", "400"}));
            sentBatch2(500, 600);
        } else if (fault == QLatin1String("deleted, placed again")) {
            // The log shows no second save. The listing at 500, after the deletion ended at 200,
            // is enough to tell that the order was there again.
            withdrawn("deleted", 100, 200);
            sentBatch2(500, 600);
        } else if (fault == QLatin1String("sent, other deleted")) {
            sentBatch2(100, 200);
            withdrawn("deleted", 5000, 5100);
        } else if (fault == QLatin1String("deleted, sent unlisted")) {
            // The tables say that x went in batch 2, but no workstation logs a listing of it, so
            // the helper that logs the sender's events is not used here.
            QVERIFY(insertSent(x, kMain, client2, 1000601, 1000650, QStringLiteral("2"), QStringLiteral("2")));
            QVERIFY(insertBatch(kMain, QStringLiteral("2"), 1));
            withdrawn("deleted", 300, 400);
        } else if (fault == QLatin1String("later trace")) {
            // The order carries trace 3 but went in batch 2. The batch itself counts its one order
            // rightly, so nothing but the order's own trace is wrong.
            QVERIFY(insertSent(x, kMain, client2, 1000601, 1000650, QStringLiteral("3"), QStringLiteral("2")));
            QVERIFY(insertBatch(kMain, QStringLiteral("2"), 1));
        } else if (fault == QLatin1String("stale trace") || fault == QLatin1String("waited")) {
            // Batch 3 went at 400; the order's save began after it (a stale trace)
            // or before it (the order was left out of batch 3 and waited for 4).
            const QString y = QStringLiteral("XB-10001-0000100001-001_1000550");
            // Batch 3 needs an order of its own, or check (d) would report it as stored without
            // orders and the waiting order would not pass.
            QVERIFY(insertSent(y, kMain, client1, 1000501, 1000550, QStringLiteral("3"), QStringLiteral("3")));
            QVERIFY(insertBatch(kMain, QStringLiteral("3"), 1));
            sender.events.insert(1, event(300, "listed", {"9", "200", "300", y}));
            sender.events.insert(2, event(400, "sendResult", {"9", kMain, "3", "350", "400", "1", "file3"}));
            const qint64 clicked = fault == QLatin1String("stale trace") ? 500 : 100;
            // Field 5, the moment the save began, decides between the two cases; the event itself
            // is logged a little later.
            clerk.events.insert(1, event(clicked + 10, "saved", {x, "000001", "000050", "3", "1",
                                                                 QString::number(clicked)}));
            QVERIFY(insertSent(x, kMain, client2, 1000601, 1000650, QStringLiteral("3"), QStringLiteral("4")));
            QVERIFY(insertBatch(kMain, QStringLiteral("4"), 1));
        } else if (fault == QLatin1String("one trace twice")) {
            // Counts 0 orders so that the sum for trace 1 stays at 5. The only fault left is that
            // two stored batches share the trace.
            QVERIFY(insertBatch(kMain, QStringLiteral("1"), 0));
        } else if (fault == QLatin1String("deadlock text")) {
            clerk.events.insert(1, event(500, "box", {"entry", "48", "General data error",
                                                      "Deadlock found when trying to get lock; try restarting "
                                                      "transaction"}));
        } else if (fault == QLatin1String("lock wait text")) {
            // The server's words stand behind a sentence of the program's own, which a check of
            // the beginning alone would miss.
            clerk.events.insert(1, event(500, "box", {"send", "64", "Order Error",
                                                      "The orders were not sent: Lock wait timeout exceeded; try "
                                                      "restarting transaction"}));
        } else if (fault == QLatin1String("duplicate text")) {
            clerk.events.insert(1, event(500, "box", {"send", "16", "Order Error",
                                                      "Duplicate entry 'XB-10001-0000100001-001_1000100*R' for key "
                                                      "'PRIMARY'"}));
        } else if (fault == QLatin1String("crash")) {
            clerk.crashed = true;
            // A crashed workstation never gets to write its "end".
            clerk.events.removeLast();
        } else if (fault == QLatin1String("no end")) {
            clerk.events.removeLast();
        } else if (fault == QLatin1String("shared line twice")) {
            // The two orders have different numbers, so check (a) stays silent, and the blanks in
            // front of them must not disturb it. After the common step below, both carry the mark
            // of one line and so count as that line stored twice.
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000100001-0002"), kMain, client1, QStringLiteral(" 1000601"),
                                  QStringLiteral(" 1000650")));
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000100001-0003"), kMain, client1, QStringLiteral(" 1000651"),
                                  QStringLiteral(" 1000700")));
        } else if (fault == QLatin1String("shared line sent")) {
            // One line under two identifiers, the first already sent and the second pending, each
            // with numbers of its own. The mark is set on the sent row here and on the pending one
            // in the common step below.
            QVERIFY(insertSent(x, kMain, client2, 1000601, 1000650, QStringLiteral("2"), QStringLiteral("2")));
            QVERIFY(insertBatch(kMain, QStringLiteral("2"), 1));
            QVERIFY(insertPending(QStringLiteral("XB-10001-0000100002-003_1000700"), kMain, client2,
                                  QStringLiteral("1000651"), QStringLiteral("1000700")));
            QVERIFY(env->exec(QStringLiteral("UPDATE orders SET AlternateClientNo = ? WHERE OrderID = ?"),
                              {kSharedMark + QStringLiteral("S0-2"), x}));
        } else if (fault == QLatin1String("shared line resent")) {
            // The pending and the rejected row have the same identifier, so the line is still one
            // order and nothing may be reported.
            QVERIFY(insertPending(x, kMain, client2, QStringLiteral("1000601"), QStringLiteral("1000650")));
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (OrderTrace, SortCode, OrderID, "
                                             "StartingChequeNo, EndChequeNo, ClientNo, AlternateClientNo, is_resent) "
                                             "VALUES ('2', ?, ?, '1000601', '1000650', ?, ?, 1)"),
                              {kMain, x, client2, kSharedMark + QStringLiteral("S0-2")}));
        }
        // The orders planted for a shared file carry its line's mark.
        if (fault.startsWith(QLatin1String("shared line")))
            QVERIFY(env->exec(QStringLiteral("UPDATE cachedorders SET AlternateClientNo = ?"),
                              {kSharedMark + QLatin1String(fault == QLatin1String("shared line twice") ? "P0-1" : "S0-2")}));
        // Both workstations are always passed, even when the plant is in the tables alone, as a
        // missing log or "end" would itself be a finding.
        Checker checker(*env, seriesType);
        const Findings found = checker.check({sender, clerk});
        QFETCH(QString, failing);
        QVERIFY2(found.failing() == failing, qPrintable(describe(found)));
    }

    // The race itself, once with a series per branch and once per client.
    void workstationsRace_data()
    {
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<quint32>("seed");
        // Each race uses its seed and the four after it, so the two races share none.
        QTest::newRow("Running") << "Running" << quint32(2501);
        QTest::newRow("Individual") << "Individual" << quint32(2601);
    }
    void workstationsRace()
    {
        QFETCH(QString, seriesType);
        QFETCH(quint32, seed);
        QStringList branches;
        for (int i = 0; i < kWorkstations; ++i)
            branches << (i == kWorkstations - 1 ? kOther : kMain); // the last one works for the other branch
        QList<Workstation> stations;
        // The empty mix asks for the full range of actions and brings in the shared files.
        race(seriesType, seed, branches, QString(), stations);
    }

    // Sends racing: two or three workstations entering, authorising and sending, all for
    // one branch or for two. Each send that loses a race runs again until it goes; none
    // may give up (on a cluster, where the workstations start on different nodes, too).
    void sendsRacing_data()
    {
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<quint32>("seed");
        // Workstation i adds its index to the seed, so steps of ten keep the rows from sharing a
        // seed. The rows with two branches race sends that touch different orders and batches in
        // the same tables.
        QTest::newRow("send-same, 2 workstations") << QStringList{kMain, kMain} << quint32(2701);
        QTest::newRow("send-same, 3 workstations") << QStringList{kMain, kMain, kMain} << quint32(2711);
        QTest::newRow("send-branches, 2 workstations") << QStringList{kMain, kOther} << quint32(2721);
        QTest::newRow("send-branches, 3 workstations") << QStringList{kMain, kOther, kMain} << quint32(2731);
    }
    void sendsRacing()
    {
        QFETCH(QStringList, branches);
        QFETCH(quint32, seed);
        QList<Workstation> stations;
        race(QStringLiteral("Running"), seed, branches, QStringLiteral("send"), stations);
        // A QVERIFY that fails in race() returns here, and the logs in stations may then be
        // incomplete.
        if (QTest::currentTestFailed())
            return;
        int sends = 0;
        QStringList gaveUp;
        for (const Workstation &w : stations)
            for (const RaceLog::Event &e : w.events) {
                // Counts every logged result, whether the batch went or not.
                if (e.kind == QLatin1String("sendResult"))
                    ++sends;
                else if (e.kind == QLatin1String("box") && e.field(0) == QLatin1String("send")
                         && e.field(3).contains(QLatin1String("please try again")))
                    gaveUp << QStringLiteral("workstation %1: %2").arg(w.index).arg(e.field(3));
            }
        qInfo().noquote() << QStringLiteral("%1 sends tried, %2 gave up").arg(sends).arg(gaveUp.size());
        // With no send logged, the list of those that gave up would be empty as well and the test
        // would pass without having raced anything.
        QVERIFY(sends > 0);
        // Compared with an empty list and not by size, so that a failure shows the text of the
        // first box that asked the clerk to try again.
        QCOMPARE(gaveUp, QStringList());
    }
};

// The class with Q_OBJECT lives in this source file and not in a header, so the generated moc code
// has to be included below it.
QTEST_MAIN(tst_workstations)
#include "tst_workstations.moc"
