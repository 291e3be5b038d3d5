#pragma once
// The clients of a file's branches, read once for the file, and the first client
// of a branch whose name holds a text, as the server's
//   ... WHERE SortCode = ? AND INSTR(ClientName, ?) > 0 ORDER BY ClientNo = ? DESC, ClientNo LIMIT 1
// gives it, without reading the branch for every line. The file's names are
// found in every client's name in one pass (NeedleMatcher), compared as the
// columns' collations compare (TextKeys). Rows the file registers or renumbers
// have no known place in the server's order: a name they hold is asked of the
// server, unless the line's own client holds it.
#include "dispatch/ImportKeys.h"
#include "dispatch/NeedleMatcher.h"

#include <QHash>
#include <QStringList>
#include <QVector>

namespace ImportWithSeries {

using ImportWithoutSeries::Failure;
using ImportWithoutSeries::Statements;
using ImportWithoutSeries::TextKeys;

class ClientNames {
public:
    ClientNames(Statements &s, TextKeys &keys) : s_(s), keys_(keys) {}

    // Reads the clients of the lines' branches (field 1), for the lines' names (field 3).
    bool load(const QVector<QStringList> &lines, Failure *failure);

    struct Row {
        QString sortCode, clientNo, name; // as stored
        bool placed = true;               // its place in ClientNo order is known
        NeedleMatcher::Ids needles;       // the file's names it holds
    };
    enum class Answer { None, Found, AskServer };
    // The first client of the branch whose name holds name, the client numbered
    // clientNo first; row receives it when found.
    Answer first(const QString &sortCode, const QString &name, const QString &clientNo, int *row) const;
    // The branch's client under the number, -1 when there is none.
    int find(const QString &sortCode, const QString &clientNo) const;
    const Row &row(int index) const { return rows_.at(index); }

    // A client the file registers, as stored.
    void registered(const QString &sortCode, const QString &clientNo, const QString &name);
    void renumbered(int index, const QString &clientNo);

private:
    // A name of the file in one branch: the first clients holding it, in ClientNo
    // order, and how many unplaced ones hold it.
    struct Holders {
        QVector<int> first;
        bool more = false;
        int unplaced = 0;
    };
    struct Branch {
        QHash<int, Holders> names; // by needle
        QHash<QString, int> rows;  // by equal key of ClientNo
    };
    static constexpr int kKept = 8;
    QString branchKey(const QString &sortCode) const;
    void unplace(Branch &branch, const Row &row);

    Statements &s_;
    TextKeys &keys_;
    NeedleMatcher matcher_;
    QHash<QString, Branch> branches_; // by equal key of SortCode
    QVector<Row> rows_;
};

} // namespace ImportWithSeries
