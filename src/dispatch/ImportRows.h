#pragma once
// The rows an import writes, all inside the file's one transaction: new clients
// in batches (written before anything reads or changes client rows again), other
// client changes at once, the clients' last cheque numbers and the pending
// orders together at the end of the file. Every line's writes are kept, so that
// after a failure the lines before it can be stored again, in line order.
#include "dispatch/ImportStatements.h"

#include <QHash>
#include <QPair>
#include <QVector>
#include <optional>

namespace ImportWithoutSeries {

// A clientdetails row by its stored sort code and client number, as the
// database returned them.
using ClientRow = QPair<QString, QString>;

class RowWriter {
public:
    explicit RowWriter(Statements &s);
    // The pending orders written by pendingInsert (an INSERT up to its VALUES)
    // with one pendingRow of marks for each order's bound values.
    RowWriter(Statements &s, QString pendingInsert, QString pendingRow);

    // Marks where the file's writes begin in its transaction, after its locks.
    bool begin(Failure *failure);
    void startLine(int number);
    // A client registered by the current line (the bound values of one row of
    // registration, an INSERT whose VALUES part is row).
    void registerClient(const QString &registration, const QString &row, const QVariantList &values);
    // Writes the registrations not written yet.
    bool flush(Failure *failure);
    // A client change of the current line, run at once (after the registrations).
    bool writeClient(const Sql &sql, bool duplicateIsFine, Failure *failure);
    int rowsAffected() const { return s_.rowsAffected(); }
    // The last cheque number of a client row, written once at the end of the file.
    void holdLastNo(const ClientRow &row, const QString &text);
    // A row renumbered by the current line: its held number is void.
    void forgetLastNo(const ClientRow &row);
    // The number held for a row by the lines before the current one.
    std::optional<QString> heldLastNo(const ClientRow &row) const;
    // The current line is complete with this pending order (its bound values;
    // the third is its OrderID, the table's primary key).
    void finishLine(const QVariantList &pending);
    // The current line failed: nothing of it is stored.
    void dropLine();

    // Stores every completed line. When the database refuses something, the
    // file's writes are undone and its lines stored again one by one, in the
    // same transaction and under the same locks, up to the line it refuses,
    // which failure then names; the lines before it stay stored. When the
    // server ends the transaction, nothing more runs.
    bool store(Failure *failure);
    // The completed lines (after store(), those stored).
    int lineCount() const { return int(lines_.size()); }
    // The bound values of a completed line's pending order (from 0).
    const QVariantList &pendingOf(int index) const { return lines_.at(index).pending; }

private:
    struct Line {
        int number = 0;
        QVector<std::pair<Sql, bool>> clientWrites; // with duplicateIsFine
        std::optional<std::pair<ClientRow, QString>> lastNo;
        QVector<ClientRow> renumbered;
        QVariantList pending;
    };
    bool storeTogether(Failure *failure);
    bool replay(Failure *failure);

    Statements &s_;
    QString pendingInsert_, pendingRow_;
    QVector<Line> lines_;
    Line current_;
    QString registration_, registrationRow_;
    QVector<std::pair<int, QVariantList>> queued_; // line, values
    // Something of a failed line reached the database: the completed lines are
    // stored again from the start.
    bool again_ = false;
    bool currentWritten_ = false; // the current line has something in the database
    QHash<ClientRow, QString> held_;
};

} // namespace ImportWithoutSeries
