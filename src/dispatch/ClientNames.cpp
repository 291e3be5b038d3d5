/*
 * Answers from memory which client of a branch comes first for a name, and says AskServer where
 * memory cannot tell. load has to run first: it numbers the file's names as needles, reads each
 * branch once in ClientNo order and notes for each needle the first rows that hold it. registered
 * and renumbered keep rows_ in step with what the file changes, but count such rows as unplaced,
 * which turns later answers for their names into AskServer unless the line's own client holds the
 * name. Clients are referred to by their index in rows_, which only grows.
 */
#include "dispatch/ClientNames.h"

#include <algorithm>

namespace ImportWithSeries {

QString ClientNames::branchKey(const QString &sortCode) const
{
    return keys_.equalKey(TextKeys::ClientSortCode, sortCode);
}

bool ClientNames::load(const QVector<QStringList> &lines, Failure *failure)
{
    QStringList texts;
    for (const QStringList &f : lines)
        texts << f.at(0) << f.at(1) << f.at(2);
    // The texts are learned before a key of them is taken; the rows read from each branch get the
    // same treatment below.
    if (!keys_.learn(s_, texts, 1, failure))
        return false;
    QHash<QString, QString> branches; // key -> the sort code as a line gives it
    for (const QStringList &f : lines) {
        const QString key = branchKey(f.at(0));
        if (!branches.contains(key))
            branches.insert(key, f.at(0));
        matcher_.add(keys_.likeKey(TextKeys::ClientName, f.at(2)));
    }
    matcher_.build();
    // The ids are taken only after build. The bare subscript creates an entry for each name its
    // branch's lines use, so that a hit on a name used only in another branch can be told apart
    // and skipped.
    for (const QStringList &f : lines)
        branches_[branchKey(f.at(0))].names[matcher_.idOf(keys_.likeKey(TextKeys::ClientName, f.at(2)))];

    for (auto it = branches.cbegin(); it != branches.cend(); ++it) {
        // In the server's ClientNo order, which the primary key gives.
        RecordSetPtr rs = s_.query({QStringLiteral("SELECT SortCode, ClientNo, ClientName FROM clientdetails WHERE "
                                                   "SortCode = ? ORDER BY ClientNo"),
                                    {it.value()}},
                                   1, failure);
        if (!rs)
            return false;
        const qsizetype from = rows_.size();
        QStringList seen;
        for (const auto &r : rs->rows()) {
            Row row;
            row.sortCode = r.at(0).toString();
            row.clientNo = r.at(1).toString();
            row.name = r.at(2).toString();
            seen << row.clientNo << row.name << row.sortCode;
            rows_.append(row);
        }
        if (!keys_.learn(s_, seen, 1, failure))
            return false;
        Branch &branch = branches_[it.key()];
        for (qsizetype i = from; i < rows_.size(); ++i) {
            Row &row = rows_[i];
            branch.rows.insert(keys_.equalKey(TextKeys::ClientClientNo, row.clientNo), int(i));
            NeedleMatcher::Ids found;
            matcher_.scan(keys_.likeKey(TextKeys::ClientName, row.name), found);
            for (int needle : found) {
                const auto holders = branch.names.find(needle);
                if (holders == branch.names.end())
                    continue;
                row.needles.append(needle);
                // Rows arrive in ClientNo order, so the first eight holders are kept; a ninth only
                // sets more.
                if (holders->first.size() < kKept)
                    holders->first.append(int(i));
                else
                    holders->more = true;
            }
        }
    }
    return true;
}

ClientNames::Answer ClientNames::first(const QString &sortCode, const QString &name, const QString &clientNo,
                                       int *row) const
{
    const auto branch = branches_.constFind(branchKey(sortCode));
    if (branch == branches_.cend())
        return Answer::AskServer;
    const int needle = matcher_.idOf(keys_.likeKey(TextKeys::ClientName, name));
    const auto holders = branch->names.constFind(needle);
    // A branch that registered alone created has no names either, so it ends here and the server
    // is asked.
    if (holders == branch->names.cend())
        return Answer::AskServer;
    // The line's own client wins even when it is unplaced, as ClientNo = ? DESC puts it before all
    // others.
    const int own = branch->rows.value(keys_.equalKey(TextKeys::ClientClientNo, clientNo), -1);
    if (own >= 0 && rows_.at(own).needles.contains(needle)) {
        *row = own;
        return Answer::Found;
    }
    // An unplaced holder might sort before the kept rows, so memory cannot name the first one.
    if (holders->unplaced > 0)
        return Answer::AskServer;
    for (int r : holders->first)
        if (rows_.at(r).placed) {
            *row = r;
            return Answer::Found;
        }
    return holders->more ? Answer::AskServer : Answer::None;
}

int ClientNames::find(const QString &sortCode, const QString &clientNo) const
{
    const auto branch = branches_.constFind(branchKey(sortCode));
    return branch == branches_.cend() ? -1
                                      : branch->rows.value(keys_.equalKey(TextKeys::ClientClientNo, clientNo), -1);
}

void ClientNames::unplace(Branch &branch, const Row &row)
{
    for (int needle : row.needles)
        ++branch.names[needle].unplaced;
}

void ClientNames::registered(const QString &sortCode, const QString &clientNo, const QString &name)
{
    Branch &branch = branches_[branchKey(sortCode)];
    Row row;
    row.sortCode = sortCode;
    row.clientNo = clientNo;
    row.name = name;
    row.placed = false;
    NeedleMatcher::Ids found;
    matcher_.scan(keys_.likeKey(TextKeys::ClientName, name), found);
    // The test keeps unplace, which uses the subscript, from creating entries for names that the
    // branch's lines do not use.
    for (int needle : found)
        if (branch.names.contains(needle))
            row.needles.append(needle);
    unplace(branch, row);
    branch.rows.insert(keys_.equalKey(TextKeys::ClientClientNo, clientNo), int(rows_.size()));
    rows_.append(row);
}

void ClientNames::renumbered(int index, const QString &clientNo)
{
    Row &row = rows_[index];
    Branch &branch = branches_[branchKey(row.sortCode)];
    branch.rows.remove(keys_.equalKey(TextKeys::ClientClientNo, row.clientNo));
    row.clientNo = clientNo;
    branch.rows.insert(keys_.equalKey(TextKeys::ClientClientNo, clientNo), index);
    // A row is counted as unplaced once only; a second renumbering must not raise the counters
    // again.
    if (row.placed) {
        row.placed = false;
        unplace(branch, row);
    }
}

} // namespace ImportWithSeries
