#pragma once
// How the import runs its statements: each prepared once per file on the
// import's connection, and a failure told apart as refused or broken.
#include "core/RecordSet.h"
#include "orders/OrderNumbering.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <optional>

class GenConnectionClass;
class QSqlQuery;

namespace ImportWithoutSeries {

// Why a file stopped: the line, the database's or the reader's words, and
// whether the connection went away (then nothing of the file is stored).
struct Failure {
    int line = 0;
    QString reason;
    bool broken = false;
    // The server ended the file's transaction (a broken connection among the
    // causes): nothing more of the file may run in it, and nothing of it stays.
    bool ended = false;
    // It ended on a deadlock or a lock wait: the file may be imported again from its start.
    bool busy = false;
};

using OrderNumbering::Sql;

class Statements {
public:
    explicit Statements(GenConnectionClass &connection) : conn_(connection) {}
    ~Statements();
    Statements(const Statements &) = delete;
    Statements &operator=(const Statements &) = delete;

    GenConnectionClass &connection() { return conn_; }

    // Runs a statement for the given line. A refused duplicate counts as done
    // where duplicateIsFine. On failure fills failure and returns false.
    bool execute(const Sql &sql, int line, Failure *failure, bool duplicateIsFine = false);
    // The rows of a query; nullptr (failure filled) when it failed.
    RecordSetPtr query(const Sql &sql, int line, Failure *failure);
    // Rows changed by the last statement that execute() ran.
    int rowsAffected() const { return last_ ? last_->rowsAffected() : 0; }
    // Fills failure from the connection's last error.
    void describeFailure(int line, Failure *failure) const;

private:
    void dropPrepared();

    GenConnectionClass &conn_;
    QHash<QString, QSqlQuery *> prepared_;
    RecordSetPtr last_;
    // What ended the transaction under a prepared statement, which the
    // connection does not see: no statement runs after it.
    std::optional<Failure> ended_;
};

} // namespace ImportWithoutSeries
