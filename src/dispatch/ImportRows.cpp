/*
 * Gathers the database writes of a file and stores them in few large statements, with a replay
 * line by line to fall back on. A line's writes collect in current_ between startLine() and
 * finishLine(); registrations wait in queued_ for a flush, last cheque numbers in held_ for
 * store(). begin() must come before the writes, because the replay returns to its savepoint. If a
 * large statement fails or again_ is set, store() replays lines_ one at a time, which finds the
 * line at fault and keeps the ones before it.
 */
#include "dispatch/ImportRows.h"

#include <QMap>
#include <algorithm>
#include <numeric>

namespace ImportWithoutSeries {

namespace {

const char *const kPendingColumns =
    "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
    "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ";
// The marks stand in the order of the values given to finishLine(). A mark added before the
// identifier would shift kOrderId.
const char *const kPendingRow = "(?, ?, '', ?, ?, ?, ?, ?, ?, 'Medium', ?, ?, ?, ?, ?)";

// Where a pending order's values hold its OrderID.
constexpr qsizetype kOrderId = 2;

// Two levels: import_file undoes the whole file before a replay, import_line undoes the one line
// that fails during it.
const Sql kFileStart{QStringLiteral("SAVEPOINT import_file"), {}};
const Sql kBackToFileStart{QStringLiteral("ROLLBACK TO SAVEPOINT import_file"), {}};
const Sql kSavepoint{QStringLiteral("SAVEPOINT import_line"), {}};
const Sql kBackToSavepoint{QStringLiteral("ROLLBACK TO SAVEPOINT import_line"), {}};

Sql setLastNo(const ClientRow &row, const QString &text)
{
    return {QStringLiteral("UPDATE clientdetails SET LastChequeNo = ? WHERE SortCode = ? AND ClientNo = ?"),
            {text, row.first, row.second}};
}

} // namespace

RowWriter::RowWriter(Statements &s)
    : RowWriter(s, QLatin1String(kPendingColumns), QLatin1String(kPendingRow))
{
}

RowWriter::RowWriter(Statements &s, QString pendingInsert, QString pendingRow)
    : s_(s), pendingInsert_(std::move(pendingInsert)), pendingRow_(std::move(pendingRow))
{
}

bool RowWriter::begin(Failure *failure) { return s_.execute(kFileStart, 1, failure); }

void RowWriter::startLine(int number)
{
    current_ = Line{};
    current_.number = number;
    currentWritten_ = false;
}

// Kept twice, in clientWrites for a replay and in queued_ for the joint INSERT. flush() uses the
// texts of the latest call for all queued rows, so the calls must pass the same ones.
void RowWriter::registerClient(const QString &registration, const QString &row, const QVariantList &values)
{
    registration_ = registration;
    registrationRow_ = row;
    current_.clientWrites.append({{registration + row, values}, false});
    queued_.append({current_.number, values});
}

bool RowWriter::flush(Failure *failure)
{
    constexpr int kRowsPerInsert = 400;
    for (qsizetype from = 0; from < queued_.size(); from += kRowsPerInsert) {
        Sql insert{registration_, {}};
        for (qsizetype i = from; i < std::min(queued_.size(), from + kRowsPerInsert); ++i) {
            insert.text += i > from ? QStringLiteral(", ") + registrationRow_ : registrationRow_;
            insert.values += queued_.at(i).second;
        }
        // A failed joint INSERT is reported under the line of its first row, which need not be the
        // one at fault; again_ makes store() go through the lines singly.
        if (!s_.execute(insert, queued_.at(from).first, failure)) {
            again_ = true;
            return false;
        }
    }
    // Rows are queued in line order, so the last one tells whether the current line has reached
    // the database, which dropLine() needs to know.
    if (!queued_.isEmpty() && queued_.last().first == current_.number)
        currentWritten_ = true;
    queued_.clear();
    return true;
}

bool RowWriter::writeClient(const Sql &sql, bool duplicateIsFine, Failure *failure)
{
    // Queued registrations come from this line or earlier ones and must be in place before the
    // statement runs.
    if (!flush(failure))
        return false;
    current_.clientWrites.append({sql, duplicateIsFine});
    if (!s_.execute(sql, current_.number, failure, duplicateIsFine)) {
        again_ = true;
        return false;
    }
    currentWritten_ = true;
    return true;
}

// Takes effect in finishLine(), so a dropped line leaves held_ untouched. A second call within a
// line replaces the first.
void RowWriter::holdLastNo(const ClientRow &row, const QString &text) { current_.lastNo = {{row, text}}; }

void RowWriter::forgetLastNo(const ClientRow &row) { current_.renumbered.append(row); }

std::optional<QString> RowWriter::heldLastNo(const ClientRow &row) const
{
    const auto it = held_.constFind(row);
    return it == held_.cend() ? std::nullopt : std::optional<QString>(*it);
}

void RowWriter::finishLine(const QVariantList &pending)
{
    current_.pending = pending;
    // Removal comes before the insertion, so a number held by the same line survives.
    for (const ClientRow &row : std::as_const(current_.renumbered))
        held_.remove(row);
    if (current_.lastNo)
        held_.insert(current_.lastNo->first, current_.lastNo->second);
    lines_.append(std::move(current_));
    current_ = Line{};
    currentWritten_ = false;
}

void RowWriter::dropLine()
{
    // Registrations not yet sent can simply leave the queue. Rows already written are undone by
    // the replay, which starts from the file's savepoint and no longer includes this line.
    while (!queued_.isEmpty() && queued_.last().first == current_.number)
        queued_.removeLast();
    if (currentWritten_)
        again_ = true;
    current_ = Line{};
    currentWritten_ = false;
}

bool RowWriter::store(Failure *failure)
{
    if (!again_) {
        // The joint attempt reports into its own Failure, because the replay will find the line
        // and reason itself. A failure marked ended rules out a replay and is passed on.
        Failure f;
        if (storeTogether(&f))
            return true;
        if (f.ended) {
            *failure = f;
            return false;
        }
    }
    return replay(failure);
}

bool RowWriter::storeTogether(Failure *failure)
{
    if (!flush(failure))
        return false;
    // One statement per branch and batch of clients for the last numbers; each
    // row is named by its stored texts, so a CASE arm matches that row only.
    constexpr int kRowsPerUpdate = 250, kRowsPerInsert = 400;
    QMap<QString, QVector<std::pair<QString, QString>>> byBranch;
    for (auto it = held_.cbegin(); it != held_.cend(); ++it)
        byBranch[it.key().first].append({it.key().second, it.value()});
    for (auto branch = byBranch.cbegin(); branch != byBranch.cend(); ++branch) {
        const auto &rows = branch.value();
        for (qsizetype from = 0; from < rows.size(); from += kRowsPerUpdate) {
            const qsizetype to = std::min(rows.size(), from + kRowsPerUpdate);
            // Two clients give CASE ClientNo WHEN ? THEN ? WHEN ? THEN ? END WHERE SortCode = ?
            // AND ClientNo IN (?, ?), and the values are bound in that order. The IN list is
            // needed, because a row without a matching arm would get NULL.
            Sql update{QStringLiteral("UPDATE clientdetails SET LastChequeNo = CASE ClientNo"), {}};
            QVariantList clients;
            QString marks;
            for (qsizetype i = from; i < to; ++i) {
                update.text += QStringLiteral(" WHEN ? THEN ?");
                update.values << rows.at(i).first << rows.at(i).second;
                clients << rows.at(i).first;
                marks += i > from ? QStringLiteral(", ?") : QStringLiteral("?");
            }
            update.text += QStringLiteral(" END WHERE SortCode = ? AND ClientNo IN (") + marks + QLatin1Char(')');
            update.values << branch.key();
            update.values += clients;
            if (!s_.execute(update, 0, failure))
                return false;
        }
    }
    // In the order of the primary key: the rows go to the end of the table's
    // pages instead of splitting them all over, which costs twice the time.
    QVector<QString> keys;
    keys.reserve(lines_.size());
    for (const Line &line : std::as_const(lines_))
        keys.append(line.pending.value(kOrderId).toString().toCaseFolded());
    QVector<qsizetype> order(lines_.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Sorts positions and not the lines themselves, so lines_ keeps the file's order for a replay.
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys.at(a) < keys.at(b); });
    for (qsizetype from = 0; from < order.size(); from += kRowsPerInsert) {
        Sql insert{pendingInsert_, {}};
        for (qsizetype i = from; i < std::min(order.size(), from + kRowsPerInsert); ++i) {
            insert.text += i > from ? QStringLiteral(", ") + pendingRow_ : pendingRow_;
            insert.values += lines_.at(order.at(i)).pending;
        }
        if (!s_.execute(insert, lines_.at(order.at(from)).number, failure))
            return false;
    }
    return true;
}

bool RowWriter::replay(Failure *failure)
{
    // The numbers were taken under the locks this transaction holds: a new
    // transaction could not store them.
    if (!s_.execute(kBackToFileStart, lines_.isEmpty() ? 1 : lines_.first().number, failure)) {
        failure->ended = true; // what stays is not known: the whole file goes
        return false;
    }
    const Sql row{pendingInsert_ + pendingRow_, {}};
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_.at(i);
        if (!s_.execute(kSavepoint, line.number, failure))
            return false;
        // Client writes come first, then the last cheque number, then the order; the first failure
        // skips the rest of the line.
        bool ok = true;
        for (const auto &[sql, duplicateIsFine] : line.clientWrites)
            if (!(ok = s_.execute(sql, line.number, failure, duplicateIsFine)))
                break;
        if (ok && line.lastNo)
            ok = s_.execute(setLastNo(line.lastNo->first, line.lastNo->second), line.number, failure);
        if (ok)
            ok = s_.execute({row.text, line.pending}, line.number, failure);
        // Undoes this line alone and cuts lines_ to the ones before it, which stay stored. back is
        // separate, so the line's own reason survives a rollback that works; if the rollback fails
        // too, its failure is reported and marked ended.
        if (!ok) {
            if (!failure->ended) {
                Failure back;
                if (!s_.execute(kBackToSavepoint, line.number, &back)) {
                    *failure = back;
                    failure->ended = true;
                }
            }
            lines_.resize(i);
            return false;
        }
    }
    return true;
}

} // namespace ImportWithoutSeries
