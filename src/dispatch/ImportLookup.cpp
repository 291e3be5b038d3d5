#include "dispatch/ImportLookup.h"

#include "dispatch/ImportKeys.h"

namespace ImportWithoutSeries {

using namespace OrderNumbering;

namespace {

// The columns of the session table of inputs, named as RuleInputs names them.
const char *const kInputColumns[] = {"sentSortCode", "sortCode",     "clientNo",     "clientTrimmed",
                                     "sentSuffix",   "digitsSuffix", "digitsInside", "numberInside",
                                     "accountType",  "formerNo",     "clientName"};

QVariantList inputValues(const RuleInputs &in, const QString &clientName)
{
    return {in.sentSortCode, in.sortCode,    in.clientNo,    in.clientTrimmed, in.sentSuffix, in.digitsSuffix,
            in.digitsInside, in.numberInside, in.accountType, in.formerNo,      clientName};
}

Sql select(const QVector<std::pair<const char *, Sql>> &parts, const QString &from = QString())
{
    Sql sql{QStringLiteral("SELECT "), {}};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        sql.text += (i ? QStringLiteral(", (") : QStringLiteral("(")) + parts.at(i).second.text
                    + QStringLiteral(") AS ") + QLatin1String(parts.at(i).first);
        sql.values += parts.at(i).second.values;
    }
    sql.text += from;
    return sql;
}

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

QVector<std::pair<const char *, Sql>> Lookup::clientParts(const RuleSource &in, const QString *clientName) const
{
    const auto renumbered = RenumberedClients::Included;
    Sql own{QStringLiteral("SELECT COUNT(*) FROM clientdetails WHERE SortCode = ? AND ClientNo = "), {working_}};
    own.text += in.take(&RuleInputs::clientNo, "clientNo", own.values);
    // The ordering branch's row of the number, when its name holds the file's name.
    auto match = [&](const char *column) {
        Sql sql{QStringLiteral("SELECT %1 FROM clientdetails WHERE SortCode = ").arg(QLatin1String(column)), {}};
        sql.text += in.take(&RuleInputs::sortCode, "sortCode", sql.values) + QStringLiteral(" AND ClientNo = ");
        sql.text += in.take(&RuleInputs::clientNo, "clientNo", sql.values) + QStringLiteral(" AND INSTR(ClientName, ");
        if (!clientName) {
            sql.text += QStringLiteral("k.clientName) > 0");
        } else {
            sql.text += QStringLiteral("?) > 0");
            sql.values << *clientName;
        }
        return sql;
    };
    auto registered = [&](const char *column) {
        const Sql sql = registeredClientColumn(working_, in, renumbered, column);
        return Sql{sql.text.mid(1, sql.text.size() - 2), sql.values}; // without its parentheses
    };
    return {{"ownWorking", own},
            {"clientSort", registered("SortCode")},
            {"clientNo", registered("ClientNo")},
            {"registered", registered("LastNo")},
            {"formerNo", registered("OldClientNo")},
            {"matchSort", match("SortCode")},
            {"matchNo", match("ClientNo")}};
}

bool Lookup::all(const QVector<QStringList> &lines, const TextKeys &keys, QVector<LineLookup> &out, Failure *failure)
{
    QString columns = QStringLiteral("id INT NOT NULL PRIMARY KEY");
    for (const char *column : kInputColumns)
        columns += QStringLiteral(", ") + QLatin1String(column) + QStringLiteral(" TEXT");
    QString table = QStringLiteral("CREATE TEMPORARY TABLE import_lines (") + columns + QStringLiteral(") DEFAULT CHARSET=utf8mb4");
    if (!keys.collation().isEmpty())
        table += QStringLiteral(" COLLATE ") + keys.collation();
    if (!s_.execute({QStringLiteral("DROP TEMPORARY TABLE IF EXISTS import_lines"), {}}, 1, failure)
        || !s_.execute({table, {}}, 1, failure))
        return false;
    constexpr int kRowsPerInsert = 300;
    const QString marks = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (qsizetype from = 0; from < lines.size(); from += kRowsPerInsert) {
        Sql insert{QStringLiteral("INSERT INTO import_lines VALUES "), {}};
        for (qsizetype i = from; i < std::min(lines.size(), from + kRowsPerInsert); ++i) {
            insert.text += i > from ? QStringLiteral(", ") + marks : marks;
            insert.values << int(i) + 1;
            insert.values += inputValues(inputs(lines.at(i)), lines.at(i).at(2));
        }
        if (!s_.execute(insert, int(from) + 1, failure))
            return false;
    }

    const RuleSource in = RuleSource::columns(QStringLiteral("k"));
    auto parts = clientParts(in, nullptr);
    parts.append({"sentMax", highestSentChequeNo(mode_, in, SeriesPart::WithoutFormerNo)});
    parts.append({"pendingMax", highestPendingChequeNo(mode_, in, SeriesPart::WithoutFormerNo)});
    parts.append({"sentCount", sentOrderCount(in)});
    parts.append({"pendingCount", pendingOrderCount(in, PendingCount::ByClientNoOrIdentifier)});
    RecordSetPtr rs = s_.query(select(parts, QStringLiteral(" FROM import_lines k ORDER BY k.id")), 1, failure);
    if (!rs)
        return false;
    out.clear();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        LineLookup l;
        readClient(*rs, l);
        l.sent = number(*rs, "sentMax");
        l.pending = number(*rs, "pendingMax");
        l.sentCount = rs->field(QStringLiteral("sentCount")).toLongLong();
        l.pendingCount = rs->field(QStringLiteral("pendingCount")).toLongLong();
        out.append(l);
    }
    return true;
}

bool Lookup::client(const QStringList &f, int line, LineLookup &out, Failure *failure)
{
    const RuleInputs in = inputs(f);
    RecordSetPtr rs = s_.query(select(clientParts(RuleSource::bound(in), &f.at(2))), line, failure);
    if (!rs)
        return false;
    readClient(*rs, out);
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
    const auto larger = [](std::optional<qint64> a, std::optional<qint64> b) {
        return !a ? b : !b ? a : std::optional<qint64>(std::max(*a, *b));
    };
    out.sent = larger(out.sent, number(*rs, "sentMax"));
    out.pending = larger(out.pending, number(*rs, "pendingMax"));
    return true;
}

} // namespace ImportWithoutSeries
