/*
 * Turns the lines of an order file, one by one, into pending orders with cheque numbers, a serial
 * and an identifier, and changes the client rows they touch. LinePlanner::prepare() first asks the
 * database about the whole file and gives the client numbers to FileOrders; plan() must then run
 * in line order, since it builds on what earlier lines created. Orders of earlier lines are not in
 * the database yet, so FileOrders answers for them from memory. Client rows are written through
 * RowWriter, and clientChanges_ tells when a client answer fetched earlier has gone stale.
 */
#include "dispatch/ImportPlan.h"

#include "core/GenModule.h"
#include "core/VbError.h"
#include "dispatch/ImportWithoutSeries.h"

#include <QDate>
#include <cmath>
#include <limits>

namespace ImportWithoutSeries {

using namespace OrderNumbering;

namespace {

// Strips the space character alone; tabs and other white space stay, unlike with
// QString::trimmed(). A text of nothing but blanks gives an empty one.
QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// An absent value means that no order was found and must not count as 0: absent and -5 give -5,
// and two absent values stay absent.
std::optional<qint64> larger(std::optional<qint64> a, std::optional<qint64> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

// Head and row are kept apart so that RowWriter can join many rows into one INSERT. LastChequeNo
// starts at '0', which plan() relies on when it sets registered to 0 without asking.
const char *const kRegister =
    "INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
    "DateRegistered, PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES ";
const char *const kRegisterRow = "(?, '', ?, ?, ?, ?, NOW(), ?, ?, '0')";
const char *const kInsert = "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
                            "DateRegistered, PreferedBookSize, LastChequeNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// The matched number is bound twice, as the new OldClientNo and as the row to find, so it survives
// the change.
const char *const kRenumber =
    "UPDATE clientdetails SET ClientNo = ?, OldClientNo = ?, LastChequeNo = ? WHERE ClientNo = ? AND SortCode = ?";
const char *const kOtherMatch =
    "SELECT SortCode, ClientNo FROM clientdetails WHERE SortCode = ? AND INSTR(ClientName, ?) > 0 LIMIT 1";
// The first row of the identifiers looked up, numbered by k. Its number is
// typed: prepared, the server loses the rows whose bare mark k was bound to a
// number of two digits or more.
const char *const kFirstCandidate = "SELECT CAST(? AS SIGNED) AS k, ? AS id";
// The candidate identifiers (k, id) that an order holds: pending, sent, or
// rejected and still to be resent under it.
const char *const kStanding =
    "SELECT k FROM (%1) c WHERE EXISTS (SELECT 1 FROM cachedorders o WHERE o.OrderID = c.id) OR EXISTS (SELECT 1 "
    "FROM orders o WHERE o.OrderID = c.id) OR EXISTS (SELECT 1 FROM cachedorders_rejected o WHERE o.OrderID = c.id "
    "AND o.is_resent = 0)";
// Identifiers a line looks up at a time, past those asked for the whole file.
constexpr int kProbed = 8;
// Identifiers looked up by one statement.
constexpr int kStandingChunk = 400;
// Lines whose client answers are asked together when one of them must ask again.
constexpr qsizetype kAskedAhead = 25;

} // namespace

// The limits belong to the lower class: 25 is Small, 26 and 50 are Medium, 51 is Large.
QString leavesSizeClass(double leaves)
{
    if (leaves <= 25)
        return QStringLiteral("Small");
    if (leaves <= 50)
        return QStringLiteral("Medium");
    return QStringLiteral("Large");
}

// Skips leading white space, takes one sign and then digits up to the first other character:
// "12abc" gives 12, "-7" gives -7, and a text without a leading number gives 0. Values beyond the
// range stop at the nearest limit instead of wrapping.
qint64 castSigned(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    quint64 value = 0;
    bool overflow = false;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Tested before multiplying, because value * 10 + digit could already have wrapped. The
        // flag stays set, so a later digit that fits again cannot hide the overflow.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (negative) {
        // The magnitude may be one greater than on the positive side: 9223372036854775808 is the
        // lowest qint64 without its sign, and subtracting in unsigned arithmetic reaches it
        // without signed overflow.
        if (overflow || value > quint64(std::numeric_limits<qint64>::max()) + 1)
            return std::numeric_limits<qint64>::min();
        return qint64(0 - value);
    }
    if (overflow || value > quint64(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

// ---- the file's own orders ----

void FileOrders::prepare(const QVector<QStringList> &fields)
{
    // Three needle sets are built, because an order can match a client by digits at the end of its
    // client number, by digits within its identifier, or by the full number within its identifier.
    // A client number not registered here has no needle for add() to find.
    for (const QStringList &f : fields) {
        const QString digits = clientDigits(f.at(1));
        digitsInClientNo_.add(keys_.likeKey(TextKeys::ClientNo, digits));
        digitsInOrderId_.add(keys_.likeKey(TextKeys::OrderID, digits));
        const int number = numbersInOrderId_.add(keys_.likeKey(TextKeys::OrderID, f.at(1)));
        // Numbers written differently may compare equal in ClientNo and still differ as needles,
        // so one equal key can carry several needle ids.
        QVector<int> &same = numbersByClientNo_[keys_.equalKey(TextKeys::ClientNo, f.at(1))];
        if (!same.contains(number))
            same.append(number);
    }
    digitsInClientNo_.build();
    digitsInOrderId_.build();
    numbersInOrderId_.build();
}

// Null means that no earlier line has entered an order for the branch. The pointer leads into
// branches_, so it must not be kept across add(), which may insert a branch and move the others.
const FileOrders::Branch *FileOrders::branchOf(const QString &sortCode) const
{
    const auto it = branches_.constFind(keys_.equalKey(TextKeys::SortCode, sortCode));
    return it == branches_.cend() ? nullptr : &*it;
}

std::optional<qint64> FileOrders::highest(const QStringList &f, const QString &former) const
{
    const Branch *b = branchOf(f.at(0));
    if (!b)
        return std::nullopt;
    auto byClient = [&](const QString &clientNo) {
        return b->byClient.value(keys_.equalKey(TextKeys::ClientNo, clientNo)).value;
    };
    switch (mode_) {
    case SeriesMode::Running:
        return b->all.value;
    case SeriesMode::AccountTypeRunning:
        return b->byType.value(keys_.equalKey(TextKeys::AccountType, trimBlanks(f.at(3)))).value;
    // The client's series is the greatest of up to four: orders under its number, orders whose
    // ClientNo ends with its digits, orders whose OrderID holds those digits, and orders under its
    // former number. With 150, none, 200 and 120 the answer is 200. One order may fall under
    // several of these, which does not change a maximum.
    case SeriesMode::Individual: {
        const QString digits = clientDigits(f.at(1));
        std::optional<qint64> h = byClient(trimBlanks(f.at(1)));
        h = larger(h, b->endingWith.value(digitsInClientNo_.idOf(keys_.likeKey(TextKeys::ClientNo, digits))).value);
        h = larger(h, b->containing.value(digitsInOrderId_.idOf(keys_.likeKey(TextKeys::OrderID, digits))).value);
        if (!former.isEmpty())
            h = larger(h, byClient(former));
        return h;
    }
    case SeriesMode::Unsupported:
        break;
    }
    return std::nullopt;
}

// An unknown branch, or a number that no order of the file has matched, gives 0.
qint64 FileOrders::count(const QStringList &f) const
{
    const Branch *b = branchOf(f.at(0));
    return b ? b->counted.value(numbersInOrderId_.idOf(keys_.likeKey(TextKeys::OrderID, f.at(1)))) : 0;
}

// Enters a planned order under the indexes that highest() and count() read. The keys are taken
// from the texts as stored, so that a text the column alters is still compared as the database
// would compare it.
void FileOrders::add(const QStringList &f, const QString &orderId, const QString &endText)
{
    // The order as the table will hold it.
    const auto stored = [&](TextKeys::Column column, const QString &text) { return keys_.stored(column, text); };
    const QString id = keys_.likeKey(TextKeys::OrderID, stored(TextKeys::OrderID, orderId));
    const QString clientNo = stored(TextKeys::ClientNo, f.at(1));
    if (id.contains(keys_.likeKey(TextKeys::OrderID, QStringLiteral("*"))))
        return; // a re-order's number: counted by nothing
    Branch &b = branches_[keys_.equalKey(TextKeys::SortCode, stored(TextKeys::SortCode, f.at(0)))];
    const qint64 end = castSigned(endText);
    b.all.add(end);
    b.byType[keys_.equalKey(TextKeys::AccountType, stored(TextKeys::AccountType, f.at(3)))].add(end);
    b.byClient[keys_.equalKey(TextKeys::ClientNo, clientNo)].add(end);

    // What counts here is the needles at the end of the client number; matches elsewhere,
    // collected in found, are dropped.
    NeedleMatcher::Ids found, ending;
    digitsInClientNo_.scan(keys_.likeKey(TextKeys::ClientNo, clientNo), found, &ending);
    for (int n : ending)
        b.endingWith[n].add(end);
    found.clear();
    digitsInOrderId_.scan(id, found);
    for (int n : found)
        b.containing[n].add(end);
    found.clear();
    // An order whose identifier holds the number and whose ClientNo also equals it must count
    // once, so the needles of equal client numbers are added just where the scan has not found
    // them.
    numbersInOrderId_.scan(id, found);
    for (int n : numbersByClientNo_.value(keys_.equalKey(TextKeys::ClientNo, clientNo)))
        if (!found.contains(n))
            found.append(n);
    for (int n : found)
        ++b.counted[n];
}

// ---- one line ----

bool LinePlanner::prepare(const QVector<QStringList> &fields, Failure *failure)
{
    // keys_ must learn these texts before orders_.prepare() takes keys. Besides the file's own
    // fields they include the star that FileOrders::add() looks for in identifiers.
    QStringList texts{bankInitials_, QStringLiteral("-*0123456789"), working_};
    for (const QStringList &f : fields)
        texts << f.at(0) << f.at(1) << f.at(3);
    if (!keys_.learn(s_, texts, 1, failure))
        return false;
    orders_.prepare(fields);
    fields_ = fields;
    // answers_ gets one entry per line, in line order; askStanding() and plan() index it by
    // position.
    return lookup_.all(fields, answers_, failure) && askStanding(fields, failure);
}

bool LinePlanner::askStanding(const QVector<QStringList> &fields, Failure *failure)
{
    // A client's serials move on from its count by the file's earlier orders,
    // mostly its own lines: the identifiers those lines take when none of them
    // stands are asked here, all at once.
    QHash<QStringList, int> linesOf;
    for (const QStringList &f : fields)
        ++linesOf[{f.at(0), f.at(1)}];
    QStringList ids;
    int from = 0; // the line of the first identifier asked
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // A client without counted orders is skipped, because freeOrderId() takes its serials
        // without asking.
        const LineLookup &l = answers_.at(i);
        if (l.counted() == 0)
            continue;
        const QStringList &f = fields.at(i);
        const qint64 first = l.counted() + 1;
        // A client with 5 counted orders and 3 lines in the file asks for serials 6, 7 and 8.
        for (qint64 n = first; n < first + linesOf.value({f.at(0), f.at(1)}); ++n) {
            const QString id = importOrderID(bankInitials_, f.at(0), f.at(1), n, 4);
            // Further lines of the same client yield the same identifiers; the entry made here
            // keeps them from being asked twice.
            if (!standing_.contains(id)) {
                standing_.insert(id, false);
                ids << id;
                from = from ? from : int(i) + 1;
            }
        }
    }
    return askStanding(ids, from, failure);
}

// Marks the identifiers false in standing_ and then true where the query returns them. The query
// sends back k, the place in the chunk, so the answer does not depend on how the tables spell the
// identifier. 900 identifiers take three statements, of 400, 400 and 100; an empty list takes
// none.
bool LinePlanner::askStanding(const QStringList &ids, int line, Failure *failure)
{
    for (qsizetype from = 0; from < ids.size(); from += kStandingChunk) {
        const QStringList chunk = ids.mid(from, kStandingChunk);
        QString candidates;
        QVariantList values;
        for (qsizetype k = 0; k < chunk.size(); ++k) {
            // The first row names the columns k and id for the whole union, so the later rows need
            // no names.
            candidates += candidates.isEmpty() ? QLatin1String(kFirstCandidate)
                                               : QStringLiteral(" UNION ALL SELECT ?, ?");
            values << qint64(k) << chunk.at(k);
            standing_.insert(chunk.at(k), false);
        }
        RecordSetPtr rs = s_.query({QString::fromLatin1(kStanding).arg(candidates), values}, line, failure);
        if (!rs)
            return false;
        for (const auto &row : rs->rows())
            standing_.insert(chunk.value(row.at(0).toLongLong()), true);
    }
    return true;
}

// The line feed keeps the two parts apart: "12" with "3" and "1" with "23" make different keys.
QString LinePlanner::rowKey(const QString &sortCode, const QString &clientNo) const
{
    return keys_.equalKey(TextKeys::ClientSortCode, sortCode) + QLatin1Char('\n')
           + keys_.equalKey(TextKeys::ClientClientNo, clientNo);
}

// Records the texts as the columns will hold them, so that a later line is compared with the row
// as it stands in the table.
void LinePlanner::created(const QString &sortCode, const QString &clientNo)
{
    createdRows_.insert(rowKey(keys_.stored(TextKeys::ClientSortCode, sortCode),
                               keys_.stored(TextKeys::ClientClientNo, clientNo)));
}

bool LinePlanner::changedByFile(const QStringList &f) const
{
    // What the line asks of the client rows: the working branch's rows under its
    // number (as given and trimmed) or renumbered from it, and the ordering
    // branch's row under its number.
    const QString &clientNo = f.at(1);
    const QString former = keys_.equalKey(TextKeys::ClientSortCode, working_) + QLatin1Char('\n')
                           + keys_.equalKey(TextKeys::ClientOldClientNo, clientNo);
    // A needless true costs a query, while a missed change would plan the line from outdated
    // client rows.
    return askAgain_ || createdRows_.contains(rowKey(working_, clientNo))
           || createdRows_.contains(rowKey(working_, trimBlanks(clientNo))) || writtenFormerNos_.contains(former)
           || createdRows_.contains(rowKey(f.at(0), clientNo));
}

bool LinePlanner::askAgain(const QStringList &f, int line, LineLookup &l, Failure *failure)
{
    // Lines that share these four fields share one answer, which holds as long as clientChanges_
    // is still the count stored with it.
    const QStringList key{f.at(0), f.at(1), f.at(2), f.at(3)};
    const auto it = asked_.constFind(key);
    LineLookup answer;
    if (it != asked_.cend() && it->second == clientChanges_) {
        answer = it->first;
    } else {
        // Registrations still queued must reach the database before it is asked, or the answer
        // would miss them.
        if (!rows_.flush(failure))
            return false;
        // The lines ahead whose client rows the file has changed too ask now
        // with this one: their answers hold while no client row changes.
        QVector<QStringList> batch{f};
        QSet<QStringList> keys{key};
        // line counts from 1, so fields_.at(line) is already the next line. Passed over are lines
        // with the same four fields, lines whose answer is current and lines whose client rows the
        // file has not changed. The batch holds at most 25 lines, this one included.
        for (qsizetype next = line; next < fields_.size() && batch.size() < kAskedAhead; ++next) {
            const QStringList &g = fields_.at(next);
            const QStringList ahead{g.at(0), g.at(1), g.at(2), g.at(3)};
            const auto known = asked_.constFind(ahead);
            if (keys.contains(ahead) || (known != asked_.cend() && known->second == clientChanges_)
                || !changedByFile(g))
                continue;
            keys.insert(ahead);
            batch.append(g);
        }
        QVector<LineLookup> answers;
        if (!lookup_.clients(batch, line, answers, failure))
            return false;
        for (qsizetype i = 0; i < batch.size(); ++i)
            asked_.insert({batch.at(i).at(0), batch.at(i).at(1), batch.at(i).at(2), batch.at(i).at(3)},
                          {answers.at(i), clientChanges_});
        answer = answers.first();
    }
    // Just the client part is replaced. The order figures in l stay as they are: the file's own
    // orders are not in the database, and orders_ adds them in plan().
    l.ownWorking = answer.ownWorking;
    l.clientSort = answer.clientSort;
    l.clientNo = answer.clientNo;
    l.formerNo = answer.formerNo;
    l.registered = answer.registered;
    l.matchSort = answer.matchSort;
    l.matchNo = answer.matchNo;
    return true;
}

// Settles a line in a fixed order: client row, last cheque number, start and end, trace, client
// change, identifier. The line joins those to be stored at finishLine(), so a false return on the
// way leaves it out.
bool LinePlanner::plan(const QStringList &f, int line, Failure *failure)
{
    const QString &sortCode = f.at(0), &clientNo = f.at(1), &clientName = f.at(2), &accountType = f.at(3);
    rows_.startLine(line);

    // A copy, because the steps below overwrite parts of it.
    LineLookup l = answers_.at(line - 1);
    if (changedByFile(f) && !askAgain(f, line, l, failure))
        return false;

    // A client unknown to the working branch is registered there first, and
    // takes part in what follows as the database then shows it.
    if (!l.ownWorking) {
        rows_.registerClient(QLatin1String(kRegister), QLatin1String(kRegisterRow),
                             {clientNo, clientName, working_, newClient_.accountType, newClient_.currency,
                              newClient_.bookSize, f.at(8)});
        // Raised although the row is merely queued: client answers stored before it no longer
        // hold.
        ++clientChanges_;
        created(working_, clientNo);
        // The registration writes a former number as well, and client rows are also looked up by
        // that, so it is recorded too.
        writtenFormerNos_.insert(keys_.equalKey(TextKeys::ClientSortCode, working_) + QLatin1Char('\n')
                                 + keys_.equalKey(TextKeys::ClientOldClientNo, QString()));
        // If the columns keep the texts unchanged, the new row is known without a query. If one
        // would be altered, or the name is longer than its column, the database is asked what it
        // holds.
        const bool stored = keys_.stored(TextKeys::ClientClientNo, clientNo) == clientNo
                            && keys_.stored(TextKeys::ClientSortCode, working_) == working_
                            && clientName.size() <= keys_.size(QStringLiteral("clientdetails"), QStringLiteral("ClientName"));
        // The registered number is looked up trimmed, which misses a number
        // stored with leading blanks.
        const bool foundTrimmed = keys_.equalKey(TextKeys::ClientClientNo, clientNo)
                                  == keys_.equalKey(TextKeys::ClientClientNo, trimBlanks(clientNo));
        if (l.clientNo.isNull() && stored && foundTrimmed) {
            // The new row is the only one registered under the number.
            l.clientSort = working_;
            l.clientNo = clientNo;
            l.registered = 0;
            l.formerNo = QStringLiteral("");
            // The new row can match in the ordering branch if that is the working branch.
            // Otherwise matchNo keeps its value, and if that is null the lookup by name further
            // down decides.
            if (keys_.equalKey(TextKeys::ClientSortCode, sortCode) == keys_.equalKey(TextKeys::ClientSortCode, working_)) {
                l.matchSort = working_; // its name is the file's name
                l.matchNo = clientNo;
            }
        } else if (!askAgain(f, line, l, failure)) {
            return false;
        }
    }
    // Can still be null after a registration, for instance when the number has leading blanks and
    // the trimmed lookup misses it.
    if (l.clientNo.isNull()) {
        failure->line = line;
        failure->broken = false;
        failure->reason = QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                         "Requested operation requires a current record.");
        return false;
    }
    qint64 registered = l.registered;
    // Last cheque numbers are held back until the file is stored, so one held for this row by an
    // earlier line is newer than the database's answer and replaces it.
    if (const auto held = rows_.heldLastNo({l.clientSort.toString(), l.clientNo.toString()}))
        registered = castSigned(*held);
    const QString former = trimBlanks(l.formerNo.toString());
    // The former number comes from the database and was not among the texts learnt in prepare().
    // It must be learnt before orders_.highest() takes its key.
    if (mode_ == SeriesMode::Individual && !former.isEmpty()
        && (!keys_.learn(s_, {former}, line, failure) || !lookup_.underFormerNo(f, former, line, l, failure)))
        return false;

    // Orders of earlier lines count as pending: with 300 pending in the database and 350 from the
    // file, 350 is passed on.
    const qint64 last =
        chooseLastUsedChequeNo(mode_, l.sent, larger(l.pending, orders_.highest(f, former)), registered);
    // Computed in double, since castSigned() can return the greatest qint64, to which 1 cannot be
    // added. The range is checked before the cast to qint32, which is undefined for a value that
    // does not fit.
    const double startValue = double(last) + 1;
    if (!(startValue >= std::numeric_limits<qint32>::min() && startValue <= std::numeric_limits<qint32>::max())) {
        failure->line = line;
        failure->broken = false;
        failure->reason = QStringLiteral("Overflow");
        return false;
    }
    const qint32 start = qint32(startValue);
    // Both ends are inclusive: 2 books of 50 leaves from 101 end at 2 * 50 + 101 - 1 = 200. The
    // product stays in double, so a huge one is found too large instead of wrapping.
    const double end = VbText::Val(f.at(5)) * VbText::Val(f.at(6)) + start - 1;
    if (end > std::numeric_limits<qint32>::max()) {
        failure->line = line;
        failure->broken = false;
        failure->reason = QStringLiteral("Overflow: the cheque numbers of the number of books (field 6) and the "
                                         "number of leaves (field 7) run past 2147483647.");
        return false;
    }
    const QString startText = VbText::Str(qint64(start));
    const QString endText = VbText::Str(end);

    // Asked once per sort code, so the lines that give the same sort code share one trace.
    if (!traces_.contains(sortCode)) {
        RecordSetPtr t = s_.query(lastOrderTrace(sortCode), line, failure);
        if (!t)
            return false;
        traces_.insert(sortCode, traceAfter(t->field(QStringLiteral("LastTrace"))));
    }

    // The client change: the first client of the ordering branch whose name holds
    // the file's name decides; the client's own row comes first when it matches.
    if (l.matchNo.isNull()) {
        // The query must see the registrations still queued, as one of them may hold the name
        // sought.
        if (!rows_.flush(failure))
            return false;
        RecordSetPtr other = s_.query({QLatin1String(kOtherMatch), {sortCode, clientName}}, line, failure);
        if (!other)
            return false;
        if (!other->eof()) {
            l.matchSort = other->field(QStringLiteral("SortCode"));
            l.matchNo = other->field(QStringLiteral("ClientNo"));
        }
    }
    if (!l.matchNo.isNull()) {
        const ClientRow matched{l.matchSort.toString(), l.matchNo.toString()};
        // If the row already carries the file's number, its last cheque number is held for later.
        // If it carries another number of 10 characters, it is renumbered at once. With any other
        // number the row is left as it is.
        if (matched.second == clientNo) {
            rows_.holdLastNo(matched, endText);
        } else if (matched.second.size() == 10) {
            const Sql renumber{QLatin1String(kRenumber), {clientNo, matched.second, endText, matched.second, sortCode}};
            ++clientChanges_;
            if (!rows_.writeClient(renumber, true, failure))
                return false;
            // Once renumbered, the row is gone from its old key, so a number held under that key
            // would update nothing. The renumbering has itself written endText.
            if (rows_.rowsAffected() > 0) {
                rows_.forgetLastNo(matched);
                askAgain_ = true;
            }
        }
    } else {
        const Sql insert{QLatin1String(kInsert),
                         {clientNo, clientName, sortCode, accountType, f.at(4),
                          QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                          leavesSizeClass(VbText::Val(f.at(6))), endText}};
        ++clientChanges_;
        if (!rows_.writeClient(insert, true, failure))
            return false;
        created(sortCode, clientNo);
    }

    // 5 counted orders in the database and 2 from earlier lines give serial 8. The line's own
    // order enters orders_ after this, or it would count itself.
    const qint64 serial = l.counted() + orders_.count(f) + 1;
    QString orderId;
    if (!freeOrderId(sortCode, clientNo, serial, l.counted() > 0, line, orderId, failure))
        return false;
    orders_.add(f, orderId, endText);
    // The values follow the marks of the pending row in RowWriter; the identifier must stay third,
    // because the rows are sorted by it before they are stored.
    rows_.finishLine({traces_.value(sortCode), sortCode, orderId, accountType, f.at(4), f.at(7), f.at(5), f.at(6),
                      startText, endText, clientName, clientNo, f.at(8)});
    return true;
}

// Moves up from the serial until an identifier is neither planned by the file nor standing: with
// serial 8, and 8 and 9 standing, the line gets the identifier of 10.
bool LinePlanner::freeOrderId(const QString &sortCode, const QString &clientNo, qint64 serial, bool history,
                              int line, QString &orderId, Failure *failure)
{
    // Without orders of its own the client has no identifier standing. Otherwise
    // the identifiers are taken in turn, as far as they are known; the next few
    // unknown ones are looked up at once, by key, as the tables compare them.
    for (qint64 n = serial;; ++n) {
        const QString id = importOrderID(bankInitials_, sortCode, clientNo, n, 4);
        if (plannedIds_.contains(id.toCaseFolded()))
            continue;
        if (history) {
            auto known = standing_.constFind(id);
            if (known == standing_.cend()) {
                QStringList ids;
                // id itself is unknown and unplanned at this point, so it is the first of the
                // eight asked, and the second search in standing_ is sure to find it.
                for (qint64 k = n; ids.size() < kProbed; ++k) {
                    const QString next = importOrderID(bankInitials_, sortCode, clientNo, k, 4);
                    if (!standing_.contains(next) && !plannedIds_.contains(next.toCaseFolded()))
                        ids << next;
                }
                if (!askStanding(ids, line, failure))
                    return false;
                known = standing_.constFind(id);
            }
            if (*known)
                continue;
        }
        orderId = id;
        plannedIds_.insert(orderId.toCaseFolded());
        return true;
    }
}

} // namespace ImportWithoutSeries
