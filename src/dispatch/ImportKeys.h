#pragma once
// What the database holds to be the same text, for the pending-order columns on
// which a file's own orders are compared while they wait in memory. The server
// is asked once per character which characters it holds equal (letter case and
// accents under the columns' collation), so that the comparisons made here give
// exactly what its "=" and LIKE give. This holds for collations that compare
// character by character, such as the schema's utf8mb4 general and binary ones.
#include "dispatch/ImportStatements.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>

namespace ImportWithoutSeries {

class TextKeys {
public:
    // Pending-order columns, then client columns.
    enum Column {
        SortCode,
        ClientNo,
        OrderID,
        AccountType,
        ClientSortCode,
        ClientClientNo,
        ClientOldClientNo,
        ClientName
    };
    static constexpr int kColumns = 8;

    // Reads the columns' sizes and collation and makes the session's table of characters.
    bool open(Statements &s, Failure *failure);
    // Learns the characters of texts not seen yet.
    bool learn(Statements &s, const QStringList &texts, int line, Failure *failure);

    // The text as the column stores it: cut to the column's size, as the server cuts it.
    QString stored(Column column, const QString &text) const;
    // A text as "=" compares it with the column: one mark per character class,
    // trailing blanks dropped where the column pads with blanks. A text the
    // column holds is keyed as stored().
    QString equalKey(Column column, const QString &text) const;
    // The same as LIKE compares it, trailing blanks kept.
    QString likeKey(Column column, const QString &text) const;
    // The collation of the pending orders' client numbers, which the file's
    // inputs are compared under.
    QString collation() const { return collation_; }
    // The characters a column holds, 0 when unknown.
    int size(const QString &table, const QString &column) const { return sizes_.value(table + '.' + column.toLower()); }

private:
    QString marks(Column column, const QString &text) const;

    QHash<char32_t, int> ids_;                   // learnt character -> its row
    std::array<QHash<int, char16_t>, kColumns> class_; // row -> mark of its class, by column
    std::array<bool, kColumns> padSpace_{};
    QHash<QString, int> sizes_; // "table.column" in lower case -> characters
    QString collation_;
    mutable std::array<QHash<QString, QString>, kColumns> marked_; // text -> its marks, by column
};

} // namespace ImportWithoutSeries
