#pragma once
// Planning one line of a file without series: its client's registration and
// change, its cheque series, serial, identifier and trace. The database answers
// for what it holds, through the numbering rules that order entry uses; the
// file's own earlier orders, which are stored only at the end, are kept here and
// compared as the database compares them (TextKeys).
#include "dispatch/ImportKeys.h"
#include "dispatch/ImportLookup.h"
#include "dispatch/ImportRows.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/NeedleMatcher.h"
#include "orders/OrderNumbering.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <optional>

namespace ImportWithoutSeries {

// The greatest end number of a set of orders, absent while the set is empty.
struct Highest {
    std::optional<qint64> value;
    void add(qint64 v)
    {
        if (!value || v > *value)
            value = v;
    }
};

// The pending orders of the lines planned so far, indexed by what the rules ask.
class FileOrders {
public:
    FileOrders(const TextKeys &keys, OrderNumbering::SeriesMode mode) : keys_(keys), mode_(mode) {}
    // Every client number the file's lines will ask about; before the first add().
    void prepare(const QVector<QStringList> &fields);
    // The highest end number of the file's orders that the line's rule takes;
    // former is the client's former number, trimmed.
    std::optional<qint64> highest(const QStringList &fields, const QString &former) const;
    // The file's orders that the line's serial counts.
    qint64 count(const QStringList &fields) const;
    void add(const QStringList &fields, const QString &orderId, const QString &endText);

private:
    struct Branch {
        Highest all;
        QHash<QString, Highest> byType;   // equal key of AccountType
        QHash<QString, Highest> byClient; // equal key of ClientNo
        QHash<int, Highest> endingWith;   // digits needle: ClientNo ends with it
        QHash<int, Highest> containing;   // digits needle: OrderID holds it
        QHash<int, qint64> counted;       // number needle: ClientNo equals it or OrderID holds it
    };
    const Branch *branchOf(const QString &sortCode) const;

    const TextKeys &keys_;
    OrderNumbering::SeriesMode mode_;
    QHash<QString, Branch> branches_; // equal key of SortCode
    NeedleMatcher digitsInClientNo_, digitsInOrderId_, numbersInOrderId_;
    QHash<QString, QVector<int>> numbersByClientNo_; // equal key of ClientNo -> number needles
};

class LinePlanner {
public:
    LinePlanner(Statements &s, TextKeys &keys, RowWriter &rows, OrderNumbering::SeriesMode mode, QString working,
                QString bankInitials, NewClient newClient = NewClient{})
        : s_(s), keys_(keys), rows_(rows), mode_(mode), working_(working), bankInitials_(std::move(bankInitials)),
          newClient_(std::move(newClient)), lookup_(s, mode, std::move(working)), orders_(keys, mode)
    {
    }
    // Asks the database about every line; before the first plan().
    bool prepare(const QVector<QStringList> &fields, Failure *failure);
    // Plans line number line (from 1), writing its client changes.
    bool plan(const QStringList &fields, int line, Failure *failure);

private:
    QString rowKey(const QString &sortCode, const QString &clientNo) const;
    bool changedByFile(const QStringList &fields) const;
    void created(const QString &sortCode, const QString &clientNo);
    // The client answers of a line asked again, reused while the file has
    // changed no client row since.
    bool askAgain(const QStringList &fields, int line, LineLookup &l, Failure *failure);

    Statements &s_;
    TextKeys &keys_;
    RowWriter &rows_;
    OrderNumbering::SeriesMode mode_;
    QString working_;
    QString bankInitials_;
    NewClient newClient_;
    Lookup lookup_;
    FileOrders orders_;
    QVector<LineLookup> answers_;
    // Client rows the file's lines created, and former numbers they wrote: a
    // later line that asks about them asks the database again.
    QSet<QString> createdRows_, writtenFormerNos_;
    bool askAgain_ = false; // a client was renumbered: every later line asks again
    QHash<QString, QString> traces_; // by the sort code as the file gives it
    int clientChanges_ = 0; // client rows written or queued by the file so far
    QHash<QStringList, std::pair<LineLookup, int>> asked_; // by the line's client fields, with clientChanges_
    QVector<QStringList> fields_; // every line's, from prepare()
    // The identifier a line gets: its serial moved past identifiers that stand
    // already (a serial counts orders, so a deleted one frees a count but not
    // the identifiers after it) and past those of the file's earlier lines.
    bool freeOrderId(const QString &sortCode, const QString &clientNo, qint64 serial, bool history, int line,
                     QString &orderId, Failure *failure);
    QSet<QString> plannedIds_; // case-folded
    // Whether an identifier stands already, asked at once for the first serials
    // of every client with orders, so that a line asks only past them.
    bool askStanding(const QVector<QStringList> &fields, Failure *failure);
    bool askStanding(const QStringList &ids, int line, Failure *failure);
    QHash<QString, bool> standing_;
};

// What CAST(text AS SIGNED) gives: the whole number the text begins with.
qint64 castSigned(const QString &text);

} // namespace ImportWithoutSeries
