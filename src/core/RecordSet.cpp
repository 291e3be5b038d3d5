/*
 * Copies a query's result into memory and moves a cursor over it. An open set starts on its first
 * row; the cursor can run from -1, before the rows, to the row count, after them. Reads by name go
 * through a lower-case index to the read by column number, where both the column and the cursor
 * are checked.
 */
#include "core/RecordSet.h"
#include "core/VbError.h"

#include <QSqlQuery>
#include <QSqlRecord>

std::shared_ptr<RecordSet> RecordSet::fromQuery(QSqlQuery &query)
{
    auto rs = std::make_shared<RecordSet>();
    rs->open_ = true;
    const QSqlRecord rec = query.record();
    const int n = rec.count();
    for (int i = 0; i < n; ++i) {
        rs->names_ << rec.fieldName(i);
    }
    // Later duplicates must not shadow the first column of a name.
    for (int i = n - 1; i >= 0; --i)
        rs->index_.insert(rec.fieldName(i).toLower(), i);
    // The size is -1 when the driver cannot tell it, and then the rows grow without a reservation.
    if (query.size() > 0)
        rs->rows_.reserve(size_t(query.size()));
    while (query.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = query.value(i);
        rs->rows_.push_back(std::move(row));
    }
    rs->rowsAffected_ = -1;
    return rs;
}

// Each row must hold as many values as there are names, because field checks a column against the
// names, not against the row.
std::shared_ptr<RecordSet> RecordSet::fromRows(const QStringList &names, std::vector<QVector<QVariant>> rows)
{
    auto rs = std::make_shared<RecordSet>();
    rs->open_ = true;
    rs->names_ = names;
    // Runs from last to first because insert replaces an existing key: with ID, Name, id the key
    // id gets 2, then 0, so the first column wins.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        rs->index_.insert(names.at(i).toLower(), int(i));
    rs->rows_ = std::move(rows);
    return rs;
}

std::shared_ptr<RecordSet> RecordSet::closedSet(int rowsAffected, const QVariant &lastInsertId)
{
    auto rs = std::make_shared<RecordSet>();
    rs->open_ = false;
    rs->rowsAffected_ = rowsAffected;
    rs->lastInsertId_ = lastInsertId;
    return rs;
}

void RecordSet::moveNext()
{
    // Stops one past the last row, so further calls at the end change nothing.
    if (!eof())
        ++pos_;
}

void RecordSet::movePrevious()
{
    if (pos_ >= 0)
        --pos_;
}

void RecordSet::moveFirst()
{
    if (rows_.empty())
        throw VbError(VbError::NoCurrentRecord,
                      QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                     "Requested operation requires a current record."));
    pos_ = 0;
}

void RecordSet::moveLast()
{
    // Called for its check: on an empty set it throws before the position could become -1.
    moveFirst();
    pos_ = int(rows_.size()) - 1;
}

int RecordSet::columnOf(const QString &name) const { return index_.value(name.toLower(), -1); }

QVariant RecordSet::field(int column) const
{
    // An unknown name arrives as -1 from columnOf and fails here, before the row is checked, so it
    // gives ItemNotFound even on an empty set.
    if (column < 0 || column >= fieldCount())
        throw VbError(VbError::ItemNotFound,
                      QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
    if (pos_ < 0 || eof())
        throw VbError(VbError::NoCurrentRecord,
                      QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                     "Requested operation requires a current record."));
    return rows_[size_t(pos_)][column];
}

QVariant RecordSet::field(const QString &name) const { return field(columnOf(name)); }

QString RecordSet::text(const QString &name) const
{
    const QVariant v = field(name);
    if (v.isNull())
        throw VbError(VbError::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    return v.toString();
}

QString RecordSet::textOrEmpty(const QString &name) const
{
    const QVariant v = field(name);
    return v.isNull() ? QString() : v.toString();
}
