/*
 * Asks the database about the clients, highest cheque numbers and order counts behind a file's
 * lines, in few statements. Lookup::all() turns each distinct client into one numbered SELECT made
 * of subqueries, askTogether() joins these with UNION ALL, and the number in each row leads its
 * answer back to the lines that need it. clients() repeats the client part alone, and
 * underFormerNo() adds to an answer already given. What a branch can hold is kept in reach_ and
 * not read again, so a Lookup serves one file transaction.
 */
#include "dispatch/ImportLookup.h"

#include "core/VbError.h"

#include <QHash>
#include <algorithm>

namespace ImportWithoutSeries {

using namespace OrderNumbering;

namespace {

// The clients whose questions one statement asks: fewer round trips, and a
// statement the server still parses quickly.
constexpr qsizetype kQuestionsPerStatement = 25;

// Each part becomes a subquery named as its column. The values are bound by position, so they are
// gathered in the order in which their placeholders stand in the text: the parts first, then from.
Sql select(const QVector<std::pair<const char *, Sql>> &parts, const Sql &from = Sql())
{
    Sql sql{QStringLiteral("SELECT "), {}};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        sql.text += (i ? QStringLiteral(", (") : QStringLiteral("(")) + parts.at(i).second.text
                    + QStringLiteral(") AS ") + QLatin1String(parts.at(i).first);
        sql.values += parts.at(i).second.values;
    }
    sql.text += from.text;
    sql.values += from.values;
    return sql;
}

// The question numbered q, so that its row is found among the others' whatever their order.
Sql numbered(Sql question, qsizetype q)
{
    // The text must begin with "SELECT ", whose seven characters give the position. The new
    // placeholder stands before all the others, so its value goes to the front.
    question.text.insert(qsizetype(7), QStringLiteral("CAST(? AS SIGNED) AS q, ")); // after "SELECT "
    question.values.prepend(qint64(q));
    return question;
}

// NULL stays apart from 0: it says that no number was found at all.
std::optional<qint64> number(const RecordSet &rs, const char *name)
{
    const QVariant v = rs.field(QLatin1String(name));
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

void readClient(const RecordSet &rs, LineLookup &out)
{
    out.ownWorking = rs.field(QStringLiteral("ownWorking")).toLongLong() > 0;
    out.clientSort = rs.field(QStringLiteral("clientSort"));
    out.clientNo = rs.field(QStringLiteral("clientNo"));
    out.registered = rs.field(QStringLiteral("registered")).toLongLong();
    out.formerNo = rs.field(QStringLiteral("formerNo"));
    out.matchSort = rs.field(QStringLiteral("matchSort"));
    out.matchNo = rs.field(QStringLiteral("matchNo"));
}

} // namespace

RuleInputs Lookup::inputs(const QStringList &f, const QString &formerNo) const
{
    // The sent orders of an account type's series are the working branch's.
    const QString sentSortCode = mode_ == SeriesMode::AccountTypeRunning ? working_ : f.at(0);
    return ruleInputs(sentSortCode, f.at(0), f.at(1), clientDigits(f.at(1)), f.at(3), formerNo);
}

// The result goes into select() as subqueries. The values are added to each part in step with its
// text, since in.take() may add values of its own where it is called.
QVector<std::pair<const char *, Sql>> Lookup::clientParts(const RuleSource &in, const QString &clientName) const
{
    Sql own{QStringLiteral("SELECT COUNT(*) FROM clientdetails WHERE SortCode = ? AND ClientNo = "), {working_}};
    own.text += in.take(&RuleInputs::clientNo, "clientNo", own.values);
    // The ordering branch's row of the number, when its name holds the file's name.
    auto match = [&](const char *column) {
        Sql sql{QStringLiteral("SELECT %1 FROM clientdetails WHERE SortCode = ").arg(QLatin1String(column)), {}};
        sql.text += in.take(&RuleInputs::sortCode, "sortCode", sql.values) + QStringLiteral(" AND ClientNo = ");
        // INSTR finds the file's name anywhere in the stored one, so a shortened name still
        // matches, and an empty name matches any stored name that is not NULL.
        sql.text += in.take(&RuleInputs::clientNo, "clientNo", sql.values) + QStringLiteral(" AND INSTR(ClientName, ?) > 0");
        sql.values << clientName;
        return sql;
    };
    return {{"ownWorking", own}, {"matchSort", match("SortCode")}, {"matchNo", match("ClientNo")}};
}

// Joined to a single made-up row, the client's columns come back as NULL when there is no such
// client. The question thus still gives its one row, which askTogether() counts on.
Sql Lookup::registeredRow(const RuleSource &in) const
{
    // The registered row's columns come from one join, not a subquery each.
    const Sql first = registeredClientNo(working_, in, RenumberedClients::Included);
    return {QStringLiteral(", c.SortCode AS clientSort, c.ClientNo AS clientNo, CAST(IFNULL(c.LastChequeNo, 0) AS "
                           "SIGNED) AS registered, c.OldClientNo AS formerNo FROM (SELECT 1) AS one LEFT JOIN "
                           "clientdetails c ON c.SortCode = ? AND c.ClientNo = ")
                + first.text,
            QVariantList{working_} + first.values};
}

// Reads from the server once for each table and sort code, then answers from memory. A failed read
// is not kept, and out is then left as it was.
bool Lookup::reach(const char *table, const QString &sortCode, BranchReach &out, int line, Failure *failure)
{
    QHash<QString, BranchReach> &known = reach_[qstrcmp(table, "orders") == 0 ? 0 : 1];
    const auto it = known.constFind(sortCode);
    if (it != known.cend()) {
        out = *it;
        return true;
    }
    RecordSetPtr rs = s_.query(branchReach(table, sortCode), line, failure);
    if (!rs)
        return false;
    rs->moveFirst();
    out.any = rs->field(QStringLiteral("anyOrder")).toLongLong() > 0;
    out.inner = rs->field(QStringLiteral("innerMax")).toLongLong();
    out.rest = rs->field(QStringLiteral("restMax")).toLongLong();
    known.insert(sortCode, out);
    return true;
}

// Three lines of clients A, A and B give two questions, and questionOf becomes 0, 0, 1. The key
// holds the four fields that the questions depend on; a question that came to read another field
// would need it in the key too. out is replaced only once everything has been read, so a failure
// leaves it untouched.
bool Lookup::all(const QVector<QStringList> &lines, QVector<LineLookup> &out, Failure *failure)
{
    // Each question goes through keys, so it is asked once for each distinct
    // set of inputs (a client's lines ask the same), with its values bound, and
    // the questions of many clients travel in one statement.
    QHash<QStringList, qsizetype> asked; // the line's inputs -> its question
    QVector<qsizetype> questionOf(lines.size());
    QVector<Sql> questions;
    QVector<int> askedBy; // the line of each question
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList &f = lines.at(i);
        const QStringList key{f.at(0), f.at(1), f.at(2), f.at(3)};
        const auto seen = asked.constFind(key);
        if (seen != asked.cend()) {
            questionOf[i] = *seen;
            continue;
        }
        RuleInputs inputs = this->inputs(f);
        // The file's lines are all asked inside its transaction, which sees the
        // tables as they were at its first read: what a branch can hold is read once.
        if (!reach("orders", inputs.sentSortCode, inputs.sentReach, int(i) + 1, failure)
            || !reach("cachedorders", inputs.sortCode, inputs.pendingReach, int(i) + 1, failure))
            return false;
        const RuleSource in = RuleSource::bound(inputs);
        auto parts = clientParts(in, f.at(2));
        // The former number is known only from this very answer, so its series is left out here
        // and can be added with underFormerNo().
        parts.append({"sentMax", highestSentChequeNo(mode_, in, SeriesPart::WithoutFormerNo)});
        parts.append({"pendingMax", highestPendingChequeNo(mode_, in, SeriesPart::WithoutFormerNo)});
        // The serial counts the ordering branch's own orders, whichever branch the series reads.
        RuleInputs counted = inputs;
        // In the account type's series the sent orders are those of the working branch, so the
        // count needs the ordering branch and that branch's own reach. In the other modes both are
        // the same branch and reach() answers from memory.
        counted.sentSortCode = inputs.sortCode;
        if (!reach("orders", counted.sortCode, counted.sentReach, int(i) + 1, failure))
            return false;
        const RuleSource countIn = RuleSource::bound(counted);
        parts.append({"sentCount", sentOrderCount(countIn)});
        parts.append({"pendingCount", pendingOrderCount(countIn, PendingCount::ByClientNoOrIdentifier)});
        parts.append({"rejectedCount", rejectedOrderCount(countIn)});
        // The size before the append is the new question's position, and the same number goes into
        // its q column. These lines must stay ahead of the append.
        questionOf[i] = questions.size();
        asked.insert(key, questions.size());
        questions.append(numbered(select(parts, registeredRow(in)), questions.size()));
        askedBy.append(int(i) + 1);
    }

    QVector<LineLookup> answers(questions.size());
    // Answers are placed by q and not by the order of the rows, which UNION ALL does not promise.
    const bool read = askTogether(questions, askedBy, [&answers](qsizetype q, const RecordSet &rs) {
        LineLookup &l = answers[q];
        readClient(rs, l);
        l.sent = number(rs, "sentMax");
        l.pending = number(rs, "pendingMax");
        l.sentCount = rs.field(QStringLiteral("sentCount")).toLongLong();
        l.pendingCount = rs.field(QStringLiteral("pendingCount")).toLongLong();
        l.rejectedCount = rs.field(QStringLiteral("rejectedCount")).toLongLong();
    }, failure);
    if (!read)
        return false;
    out.clear();
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.append(answers.at(questionOf.at(i)));
    return true;
}

// The highest numbers and the counts keep their defaults in out, so a caller that refreshes an
// earlier answer should take over the client fields alone. After a failure out may be filled in
// part.
bool Lookup::clients(const QVector<QStringList> &fields, int line, QVector<LineLookup> &out, Failure *failure)
{
    QVector<Sql> questions;
    for (const QStringList &f : fields) {
        const RuleInputs in = inputs(f);
        const RuleSource source = RuleSource::bound(in);
        questions.append(numbered(select(clientParts(source, f.at(2)), registeredRow(source)), questions.size()));
    }
    out = QVector<LineLookup>(fields.size());
    return askTogether(questions, QVector<int>(questions.size(), line),
                       [&out](qsizetype q, const RecordSet &rs) { readClient(rs, out[q]); }, failure);
}

// Sixty questions go out as statements of 25, 25 and 10; with none, nothing is sent and the result
// is true. A failure is reported under the line of the first question in its statement, whichever
// of them caused it.
bool Lookup::askTogether(const QVector<Sql> &questions, const QVector<int> &lines,
                         const std::function<void(qsizetype, const RecordSet &)> &read, Failure *failure)
{
    for (qsizetype from = 0; from < questions.size(); from += kQuestionsPerStatement) {
        const qsizetype to = std::min(questions.size(), from + kQuestionsPerStatement);
        Sql sql;
        for (qsizetype q = from; q < to; ++q) {
            sql.text += (q > from ? QStringLiteral(" UNION ALL (") : QStringLiteral("(")) + questions.at(q).text
                        + QLatin1Char(')');
            sql.values += questions.at(q).values;
        }
        RecordSetPtr rs = s_.query(sql, lines.at(from), failure);
        if (!rs)
            return false;
        qsizetype rows = 0;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext(), ++rows)
            read(rs->field(QStringLiteral("q")).toLongLong(), *rs);
        // Each question owes exactly one row. Fewer would leave an answer at its defaults, as if
        // the client had no orders, and more would overwrite one with another. The rows have
        // already gone to read by now, so what it gathered counts only when the result is true.
        if (rows != to - from) {
            *failure = Failure{lines.at(from), VbError::objectNotSet().description};
            return false;
        }
    }
    return true;
}

bool Lookup::underFormerNo(const QStringList &f, const QString &formerNo, int line, LineLookup &out,
                           Failure *failure)
{
    const RuleInputs in = inputs(f, formerNo);
    const RuleSource source = RuleSource::bound(in);
    RecordSetPtr rs = s_.query(select({{"sentMax", highestSentChequeNo(mode_, source, SeriesPart::FormerNoOnly)},
                                       {"pendingMax", highestPendingChequeNo(mode_, source, SeriesPart::FormerNoOnly)}}),
                               line, failure);
    if (!rs)
        return false;
    // A missing number gives way to one that is there, and of two the larger wins: 500 and 720
    // give 720, none and 640 give 640, none and none stay none.
    const auto larger = [](std::optional<qint64> a, std::optional<qint64> b) {
        return !a ? b : !b ? a : std::optional<qint64>(std::max(*a, *b));
    };
    // Merged into the values out already holds, so out must come from all() first. The next number
    // then lies beyond what was used under either client number.
    out.sent = larger(out.sent, number(*rs, "sentMax"));
    out.pending = larger(out.pending, number(*rs, "pendingMax"));
    return true;
}

} // namespace ImportWithoutSeries
