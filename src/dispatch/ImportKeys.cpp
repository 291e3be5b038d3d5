/*
 * Makes keys that let orders waiting in memory be compared as the server would compare them, by
 * having the server sort characters into classes of equals. open() reads the column sizes, makes a
 * temporary table and learns the blank as its row 1. learn() must then see a text's characters
 * before a key is made of it. marks() replaces each character with the mark of its class, and both
 * key methods build on that. The table belongs to the database session, so all calls need the same
 * connection.
 */
#include "dispatch/ImportKeys.h"

#include <QRegularExpression>
#include <QSet>

namespace ImportWithoutSeries {

namespace {

// The column of each key, as the table of characters names it, and where it comes from.
const char *const kColumnNames[] = {"SortCode",   "ClientNo",   "OrderID",       "AccountType",
                                    "CdSortCode", "CdClientNo", "CdOldClientNo", "CdClientName"};
// In the order of the Column enum and of kColumnNames, since one number indexes all three; in
// lower case, as the keys of sizes_ are.
const char *const kSourceColumns[] = {"cachedorders.sortcode", "cachedorders.clientno", "cachedorders.orderid",
                                      "cachedorders.accounttype", "clientdetails.sortcode", "clientdetails.clientno",
                                      "clientdetails.oldclientno", "clientdetails.clientname"};

// A character is one code point; a string is cut and compared by them.
QList<char32_t> codePoints(const QString &text)
{
    QList<char32_t> points;
    for (const uint c : text.toUcs4())
        points.append(char32_t(c));
    return points;
}

} // namespace

bool TextKeys::open(Statements &s, Failure *failure)
{
    for (auto &known : marked_)
        known.clear();
    RecordSetPtr columns = s.query({QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH, "
                                                   "COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA "
                                                   "= DATABASE() AND TABLE_NAME IN ('cachedorders', 'clientdetails')"),
                                    {}},
                                   1, failure);
    if (!columns)
        return false;
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    for (const auto &row : columns->rows()) {
        // Lookups use lower case, whatever case the server reports. A column without a character
        // length gives NULL, thus size 0, which stored() takes as unknown.
        const QString key = (row.at(0).toString() + QLatin1Char('.') + row.at(1).toString()).toLower();
        sizes_.insert(key, row.at(2).toInt());
        if (key == QLatin1String("cachedorders.clientno") && name.match(row.at(3).toString()).hasMatch())
            collation_ = row.at(3).toString();
    }
    // The columns copied with their character sets and collations; with a primary
    // key, as a cluster that requires one everywhere asks of temporary tables too.
    return s.execute({QStringLiteral("DROP TEMPORARY TABLE IF EXISTS import_chars"), {}}, 1, failure)
           && s.execute({QStringLiteral("CREATE TEMPORARY TABLE import_chars (id INT NOT NULL PRIMARY KEY) ENGINE=MEMORY SELECT "
                                        "o.SortCode, o.ClientNo, o.OrderID, o.AccountType, c.SortCode AS CdSortCode, "
                                        "c.ClientNo AS CdClientNo, c.OldClientNo AS CdOldClientNo, c.ClientName AS "
                                        "CdClientName FROM cachedorders o, "
                                        "clientdetails c LIMIT 0"),
                         {}},
                        1, failure)
           && learn(s, {QStringLiteral(" ")}, 1, failure);
}

bool TextKeys::learn(Statements &s, const QStringList &texts, int line, Failure *failure)
{
    // Characters learnt now change the marks of texts that hold them.
    for (auto &known : marked_)
        known.clear();
    QList<char32_t> fresh;
    QSet<char32_t> seen;
    for (const QString &text : texts)
        for (char32_t c : codePoints(text))
            if (!ids_.contains(c) && !seen.contains(c)) {
                // ids_ is filled only after the rows are in, so a character that comes twice in
                // these texts has to be caught here, or it would get two rows.
                seen.insert(c);
                fresh.append(c);
            }
    if (fresh.isEmpty())
        return true;
    // Rows are numbered from 1 without gaps, and i runs on across the batches. With 30 characters
    // known, 450 new ones go in as 200, 200 and 50 rows, numbered 31 to 480.
    const int first = int(ids_.size()) + 1;
    constexpr int kRowsPerInsert = 200;
    for (qsizetype from = 0; from < fresh.size(); from += kRowsPerInsert) {
        Sql insert{QStringLiteral("INSERT INTO import_chars (id, SortCode, ClientNo, OrderID, AccountType, CdSortCode, "
                                  "CdClientNo, CdOldClientNo, CdClientName) VALUES "),
                   {}};
        for (qsizetype i = from; i < std::min(fresh.size(), from + kRowsPerInsert); ++i) {
            const QString ch = QString::fromUcs4(&fresh.at(i), 1);
            insert.text += QLatin1String(i > from ? ", (?, ?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?, ?)");
            insert.values << first + int(i);
            for (int c = 0; c < kColumns; ++c)
                insert.values << ch;
        }
        if (!s.execute(insert, line, failure))
            return false;
    }
    for (qsizetype i = 0; i < fresh.size(); ++i)
        ids_.insert(fresh.at(i), first + int(i));

    // Each new character joins the class of the first character the server holds equal to it.
    for (int c = 0; c < kColumns; ++c) {
        const QString column = QLatin1String(kColumnNames[c]);
        // Only new rows are asked about: the smallest equal of an older row has a lower number
        // than any new one, so its class stands. If A is row 2 and a comes in as row 9, a column
        // that ignores case answers 2 and both carry mark 0x102; a binary column answers 9, and a
        // gets 0x109.
        RecordSetPtr classes = s.query({QStringLiteral("SELECT a.id, MIN(b.id) FROM import_chars a JOIN import_chars b "
                                                       "ON a.%1 = b.%1 WHERE a.id >= ? GROUP BY a.id")
                                            .arg(column),
                                        {first}},
                                       line, failure);
        if (!classes)
            return false;
        for (const auto &row : classes->rows())
            class_[c].insert(row.at(0).toInt(), char16_t(0x100 + row.at(1).toInt()));
    }
    // The first call comes from open() with the blank alone, so row 1 is the blank. A column that
    // holds it equal to an empty text ignores trailing blanks under "=", and equalKey() must do
    // the same.
    if (first == 1) {
        QStringList blank;
        for (const char *column : kColumnNames)
            blank << QLatin1String(column) + QStringLiteral(" = ''");
        RecordSetPtr pad = s.query(
            {QStringLiteral("SELECT ") + blank.join(QStringLiteral(", ")) + QStringLiteral(" FROM import_chars WHERE id = 1"),
             {}},
            line, failure);
        if (!pad)
            return false;
        for (int c = 0; c < kColumns; ++c)
            padSpace_[c] = pad->field(c).toInt() == 1;
    }
    return true;
}

// Sizes count code points, so a character of two QChar units is never cut in half. With size 10, a
// text of 12 code points keeps its first 10; with an unknown size it stays whole.
QString TextKeys::stored(Column column, const QString &text) const
{
    const int size = sizes_.value(QLatin1String(kSourceColumns[column]));
    const QList<char32_t> points = codePoints(text);
    if (size <= 0 || points.size() <= size)
        return text;
    return QString::fromUcs4(points.constData(), size);
}

// A character not learnt has no class and gets mark 0, so two different ones would look equal:
// learn() has to come first. Results are kept by column until learn() or open() clears them.
QString TextKeys::marks(Column column, const QString &text) const
{
    // A file names the same branches, clients and types line after line.
    const auto known = marked_[column].constFind(text);
    if (known != marked_[column].cend())
        return *known;
    QString out;
    for (char32_t c : codePoints(text))
        out.append(QChar(class_[column].value(ids_.value(c))));
    marked_[column].insert(text, out);
    return out;
}

QString TextKeys::equalKey(Column column, const QString &text) const
{
    QString key = marks(column, text);
    if (padSpace_[column]) {
        // The mark of row 1 also stands for other characters the column holds equal to a blank, so
        // these are dropped at the end too.
        const QChar blank(class_[column].value(1));
        while (!key.isEmpty() && key.back() == blank)
            key.chop(1);
    }
    return key;
}

QString TextKeys::likeKey(Column column, const QString &text) const { return marks(column, text); }

} // namespace ImportWithoutSeries
