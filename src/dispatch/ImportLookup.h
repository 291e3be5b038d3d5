#pragma once
// What the database says about a file's lines before any of them is stored, asked
// once for each distinct client of the file, and again for one line once the
// file's own client changes may have altered its answer. The
// questions are the numbering rules of order entry (registered number, highest
// numbers used, order counts), with the import's own client lookups.
#include "dispatch/ImportStatements.h"
#include "orders/OrderNumbering.h"

#include <QHash>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace ImportWithoutSeries {

// A line's answers.
struct LineLookup {
    // The client in the working branch.
    bool ownWorking = false;
    QVariant clientSort, clientNo, formerNo; // its registered row (NULL: none)
    qint64 registered = 0;
    // The ordering branch's row of the client number when its name holds the file's name.
    QVariant matchSort, matchNo;
    // The highest numbers already used, the former number aside, and the counts of the serial.
    std::optional<qint64> sent, pending;
    qint64 sentCount = 0, pendingCount = 0;
    // Rejected orders that can still be resent: their identifiers stay theirs.
    qint64 rejectedCount = 0;
    qint64 counted() const { return sentCount + pendingCount + rejectedCount; }
};

class Lookup {
public:
    Lookup(Statements &s, OrderNumbering::SeriesMode mode, QString working)
        : s_(s), mode_(mode), working_(std::move(working))
    {
    }
    // The inputs of a line as the rules compare them.
    OrderNumbering::RuleInputs inputs(const QStringList &fields, const QString &formerNo = QString()) const;
    // Every line's answers, in line order.
    bool all(const QVector<QStringList> &lines, QVector<LineLookup> &out, Failure *failure);
    // The client answers of lines again (the highest numbers and counts are
    // not asked), out in their order.
    bool clients(const QVector<QStringList> &fields, int line, QVector<LineLookup> &out, Failure *failure);
    // The highest numbers used under the client's former number (individual series only).
    bool underFormerNo(const QStringList &fields, const QString &formerNo, int line, LineLookup &out,
                       Failure *failure);

private:
    // Questions whose first column q is their number, asked many to a statement;
    // read gets each row with its number. lines: the line that asks each.
    bool askTogether(const QVector<OrderNumbering::Sql> &questions, const QVector<int> &lines,
                     const std::function<void(qsizetype, const RecordSet &)> &read, Failure *failure);
    QVector<std::pair<const char *, OrderNumbering::Sql>> clientParts(const OrderNumbering::RuleSource &in,
                                                                      const QString &clientName) const;
    // The client's registered row, as the statement's further columns and FROM.
    OrderNumbering::Sql registeredRow(const OrderNumbering::RuleSource &in) const;
    bool reach(const char *table, const QString &sortCode, OrderNumbering::BranchReach &out, int line,
               Failure *failure);

    Statements &s_;
    OrderNumbering::SeriesMode mode_;
    QString working_;
    QHash<QString, OrderNumbering::BranchReach> reach_[2]; // sent, pending: by sort code
};

} // namespace ImportWithoutSeries
