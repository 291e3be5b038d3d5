#pragma once
// A buffered query result: the whole result is in memory when it arrives, so the
// count is exact and the reader moves freely. Statements that return no rows give
// a closed set that carries only the number of rows they changed.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

class QSqlQuery;

class RecordSet {
public:
    RecordSet() = default;
    static std::shared_ptr<RecordSet> fromQuery(QSqlQuery &query);
    static std::shared_ptr<RecordSet> closedSet(int rowsAffected, const QVariant &lastInsertId);
    // An open set of rows read another way (a list's reader), under these names.
    static std::shared_ptr<RecordSet> fromRows(const QStringList &names, std::vector<QVector<QVariant>> rows);

    bool isOpen() const { return open_; }
    int rowsAffected() const { return rowsAffected_; }
    QVariant lastInsertId() const { return lastInsertId_; }

    bool eof() const { return pos_ >= int(rows_.size()); }
    bool bof() const { return pos_ < 0 || rows_.empty(); }
    int recordCount() const { return int(rows_.size()); }
    int position() const { return pos_; }
    void moveNext();
    void movePrevious();
    void moveFirst(); // VbError 3021 on an empty set
    void moveLast();  // VbError 3021 on an empty set

    int fieldCount() const { return int(names_.size()); }
    QString fieldName(int column) const { return names_.value(column); }
    const QStringList &fieldNames() const { return names_; }
    int columnOf(const QString &name) const; // -1 when absent

    // The current row's value; a null QVariant for SQL NULL. VbError 3265 for an
    // unknown column, 3021 when there is no current row.
    QVariant field(const QString &name) const;
    QVariant field(int column) const;
    bool isNull(const QString &name) const { return field(name).isNull(); }
    // The value as text; VbError 94 for NULL, as reading Null into text is.
    QString text(const QString &name) const;
    // The value as text, empty for NULL.
    QString textOrEmpty(const QString &name) const;

    const std::vector<QVector<QVariant>> &rows() const { return rows_; }

private:
    bool open_ = false;
    int rowsAffected_ = -1;
    QVariant lastInsertId_;
    QStringList names_;
    QHash<QString, int> index_; // lower-case name -> column
    std::vector<QVector<QVariant>> rows_;
    int pos_ = 0;
};

using RecordSetPtr = std::shared_ptr<RecordSet>;
