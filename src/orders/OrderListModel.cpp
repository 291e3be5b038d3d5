/*
 * Lists orders as a table model. list() starts a reader that runs the statement on a connection of
 * its own, checks and packs each row, and hands the rows through a ReportFeed to rowsArrived(),
 * which shows them while the rest is still being read. If the reader fails, the caller's again
 * callback supplies the rows instead; setRecordSet() shows rows already read. Reader rows are
 * addressed by position, so a statement must begin with selectList(). shown_ bounds the rows that
 * views may see, and each new listing starts with reset().
 */
#include "orders/OrderListModel.h"
#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "reports/ReportFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <mysql.h>

namespace {

// This order is shared by kFields, by the rows the reader packs and by reviewHeaders(), because
// fieldOf() casts a Review column straight to a Field. A field added or moved here must change in
// those lists too. FieldCount is also the least number of columns a statement may give.
enum Field {
    OrderID, ClientNo, AlternateClientNo, ClientName, NoOfLeaves, StartingChequeNo, EndChequeNo, OrderDate,
    CurrencyName, AccountType, NoOfBooks, OrderTrace, SortCode, AuthorisedBy, FieldCount
};

const char *const kFields[FieldCount] = {"OrderID",          "ClientNo",    "AlternateClientNo", "ClientName",
                                         "NoOfLeaves",       "StartingChequeNo", "EndChequeNo", "OrderDate",
                                         "CurrencyName",     "AccountType", "NoOfBooks",         "OrderTrace",
                                         "SortCode",         "AuthorisedBy"};

// The authorisation list and the send wizard show the same columns.
const Field kOrderColumns[] = {OrderID,    OrderTrace,   SortCode,  ClientNo,    ClientName,  StartingChequeNo,
                               EndChequeNo, NoOfBooks,   OrderDate, AccountType, CurrencyName};

// One title for each entry of kOrderColumns, in the same order; columnCount() takes its number
// from this list, so a title too many would make fieldOf() read past that array.
const QStringList &orderHeaders()
{
    static const QStringList headers = {
        QStringLiteral("Order ID"),       QStringLiteral("Order Trace"),  QStringLiteral("Sort Code"),
        QStringLiteral("Account Number"), QStringLiteral("Account Name"), QStringLiteral("Starting No"),
        QStringLiteral("Ending No"),      QStringLiteral("Num Of Books"), QStringLiteral("Order Date"),
        QStringLiteral("Account Type"),   QStringLiteral("Currency Name")};
    return headers;
}

// One title for each Field, in the enum's order.
const QStringList &reviewHeaders()
{
    static const QStringList headers = {
        QStringLiteral("Order ID"),     QStringLiteral("Client Number"), QStringLiteral("Alternate Acc"),
        QStringLiteral("Client Name"),  QStringLiteral("Leaves"),        QStringLiteral("Starting"),
        QStringLiteral("Ending"),       QStringLiteral("Order Date"),    QStringLiteral("Currency"),
        QStringLiteral("Account Type"), QStringLiteral("Books"),         QStringLiteral("Trace"),
        QStringLiteral("Sort Code"),    QStringLiteral("Authoriser")};
    return headers;
}

Field fieldOf(OrderListModel::Kind kind, int column)
{
    // Column 7 is OrderDate in a Review list but NoOfBooks in the other kinds. The column is not
    // tested here, so callers must keep it in range.
    return kind == OrderListModel::Kind::Review ? Field(column) : kOrderColumns[column];
}

// Digits alone, blanks around them allowed: a number without parsing it, as
// almost every stored cheque number is.
bool plainDigits(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).isSpace())
        ++from;
    while (to > from && text.at(to - 1).isSpace())
        --to;
    // Empty text and text of blanks only are no number. " 000123 " passes, "12.5" does not and is
    // left to VbText::toNumber.
    if (from == to)
        return false;
    for (qsizetype i = from; i < to; ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

// A cheque or book number of the authorisation list that is no number stops the
// listing there, as the number cannot be shown. The values in select-list order.
// The send also writes the trace, and every shown value, into its order file.
void checkSendValues(const QVariant *row)
{
    for (Field f : {OrderTrace, NoOfBooks, StartingChequeNo, EndChequeNo}) {
        const QVariant &v = row[f];
        if (v.isNull())
            throw VbError(VbError::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
        // The result is dropped: the call is made for the VbError it throws when the text is no
        // number.
        VbText::toNumber(v.toString());
    }
    // AlternateClientNo, NoOfLeaves and AuthorisedBy are not tested, so a null in them does not
    // stop a send listing.
    for (Field f : {OrderDate, OrderID, ClientNo, ClientName, SortCode, AccountType, CurrencyName})
        if (row[f].isNull())
            throw VbError(VbError::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
}

// Tests a row from the again callback. The reader makes the same tests on the server's bytes in
// readRows(), so a rule changed here must change there too, or a listing would end at different
// rows depending on which path read it. Review rows are not tested.
void checkValues(OrderListModel::Kind kind, const QVariant *row)
{
    if (kind == OrderListModel::Kind::Send)
        checkSendValues(row);
    if (kind != OrderListModel::Kind::Authorise)
        return;
    for (Field f : {StartingChequeNo, EndChequeNo, NoOfBooks}) {
        const QVariant &v = row[f];
        if (v.isNull())
            throw VbError(VbError::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
        const QString text = v.toString();
        if (!plainDigits(text))
            VbText::toNumber(text);
    }
}

// A cheque or book number as the server sent it; VbError as for checkValues.
void checkNumber(const char *bytes, unsigned long length, bool null)
{
    if (null)
        throw VbError(VbError::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    // Looks at the bytes in place, so that the common case of plain digits makes no QString. Other
    // text is converted and left to VbText::toNumber to accept or refuse.
    unsigned long from = 0, to = length;
    while (from < to && bytes[from] == ' ')
        ++from;
    while (to > from && bytes[to - 1] == ' ')
        --to;
    bool digits = from < to;
    for (unsigned long k = from; digits && k < to; ++k)
        digits = bytes[k] >= '0' && bytes[k] <= '9';
    if (!digits)
        VbText::toNumber(QString::fromUtf8(bytes, qsizetype(length)));
}

// "yyyy-MM-dd"; invalid for anything else (a zero date).
QDate dateOf(const char *p, unsigned long n)
{
    // Reads count digits from position at, or gives -1 when one of them is not a digit.
    auto digits = [p](int at, int count) {
        int v = 0;
        for (int k = at; k < at + count; ++k) {
            if (p[k] < '0' || p[k] > '9')
                return -1;
            v = v * 10 + (p[k] - '0');
        }
        return v;
    };
    // The length is tested first, as the bytes at 4 and 7 may not exist in shorter text. Anything
    // after the tenth byte is ignored.
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return QDate();
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    // "2024-03-09" gives 2024, 3 and 9. "0000-00-00" passes the digit test, but QDate makes an
    // invalid date of month 0.
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

QString stmtError(MYSQL_STMT *stmt)
{
    return QString::fromUtf8(mysql_stmt_error(stmt)) + QStringLiteral(" (") + QString::number(mysql_stmt_errno(stmt))
           + QStringLiteral(").");
}

// The statement's rows one by one from the client library, its values bound, each
// packed straight from the server's bytes: Qt's driver would hold the whole
// result before giving the first row, and make a QVariant of every cell.
QString readRows(ReportFeed &feed, MYSQL *mysql, const QString &sql, const QVariantList &values,
                 OrderListModel::Kind kind, std::optional<VbError> *bad)
{
    MYSQL_STMT *stmt = mysql_stmt_init(mysql);
    if (!stmt)
        return QString::fromUtf8(mysql_error(mysql)) + QLatin1Char('.');
    // Closes the statement on every way out from here on. The error texts are built before it
    // runs, while the statement still holds them.
    const auto closing = qScopeGuard([stmt] { mysql_stmt_close(stmt); });
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(stmt, text.constData(), (unsigned long)text.size()) != 0)
        return stmtError(stmt);
    // mysql_stmt_bind_param reads one MYSQL_BIND for each mark, so with fewer values it would read
    // past the end of params.
    if (mysql_stmt_param_count(stmt) != (unsigned long)values.size())
        return QStringLiteral("The statement's values do not match its marks.");
    // The binds keep addresses into these vectors until the statement has run. So params and
    // valueLength get their full size at once, and the texts are all made before the first address
    // is taken.
    std::vector<QByteArray> valueText;
    std::vector<MYSQL_BIND> params(size_t(values.size()));
    std::vector<unsigned long> valueLength(size_t(values.size()));
    my_bool isNullValue = 1;
    for (qsizetype k = 0; k < values.size(); ++k)
        valueText.push_back(values[k].toString().toUtf8());
    for (size_t k = 0; k < params.size(); ++k) {
        MYSQL_BIND &b = params[k];
        memset(&b, 0, sizeof b);
        // Each value goes as text, whatever its QVariant type, and the server converts it; a null
        // QVariant goes as NULL.
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = const_cast<char *>(valueText[k].constData());
        b.buffer_length = valueLength[k] = (unsigned long)valueText[k].size();
        b.length = &valueLength[k];
        if (values[qsizetype(k)].isNull())
            b.is_null = &isNullValue;
    }
    if ((!params.empty() && mysql_stmt_bind_param(stmt, params.data()) != 0) || mysql_stmt_execute(stmt) != 0)
        return stmtError(stmt);
    MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
    if (!meta)
        return QStringLiteral("The statement gives no rows.");
    const unsigned n = mysql_num_fields(meta);
    const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    std::vector<bool> isDate(n);
    std::vector<QByteArray> buffers(n);
    std::vector<MYSQL_BIND> columns(n);
    std::vector<unsigned long> lengths(n);
    // These hold my_bool and not bool, because the binds need the address of each element, which
    // std::vector<bool> cannot give.
    std::vector<my_bool> nulls(n), truncated(n);
    for (unsigned k = 0; k < n; ++k) {
        isDate[k] = fields[k].type == MYSQL_TYPE_DATE;
        // Room for the declared length, kept between 32 and 4096 bytes, plus one: a column of
        // length 10 gets 33 bytes, one of 65535 gets 4097. Longer values are caught as truncated
        // below.
        buffers[k].resize(qsizetype(qBound<unsigned long>(32, fields[k].length, 4096)) + 1);
        MYSQL_BIND &b = columns[k];
        memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = buffers[k].data();
        b.buffer_length = (unsigned long)buffers[k].size();
        b.length = &lengths[k];
        b.is_null = &nulls[k];
        b.error = &truncated[k];
    }
    mysql_free_result(meta);
    // The checks below index the columns by Field, so fewer would read outside the vectors.
    // Further columns after these are allowed and packed as well.
    if (n < FieldCount)
        return QStringLiteral("The list's columns are missing.");
    if (mysql_stmt_bind_result(stmt, columns.data()) != 0)
        return stmtError(stmt);

    BlockSender sender(feed);
    for (;;) {
        if (feed.cancelled()) {
            // Reading the rest only to throw it away would hold the reader.
            mariadb_cancel(mysql);
            return QString();
        }
        const int got = mysql_stmt_fetch(stmt);
        if (got == MYSQL_NO_DATA)
            break;
        if (got == 1)
            return stmtError(stmt);
        // lengths holds the full length even when the buffer was too small. A value of 5000 bytes
        // in a buffer of 4097 makes it grow to 5001, and the column is then fetched again from
        // offset 0.
        if (got == MYSQL_DATA_TRUNCATED) {
            for (unsigned k = 0; k < n; ++k) {
                if (!truncated[k])
                    continue;
                buffers[k].resize(qsizetype(lengths[k]) + 1);
                columns[k].buffer = buffers[k].data();
                columns[k].buffer_length = (unsigned long)buffers[k].size();
                if (mysql_stmt_fetch_column(stmt, &columns[k], k, 0) != 0)
                    return stmtError(stmt);
            }
            // The larger buffers serve the rows after this one.
            if (mysql_stmt_bind_result(stmt, columns.data()) != 0)
                return stmtError(stmt);
        }
        // The row is tested before any of it is packed, so a refused row leaves nothing in the
        // block.
        if (kind == OrderListModel::Kind::Authorise) {
            try {
                for (Field f : {StartingChequeNo, EndChequeNo, NoOfBooks})
                    checkNumber(buffers[f].constData(), lengths[f], nulls[f]);
            } catch (const VbError &e) {
                *bad = e;
                // Leaves the loop, not the function: the rows before this one are still sent, and
                // the empty result marks the read itself as good.
                break;
            }
        }
        if (kind == OrderListModel::Kind::Send) {
            try {
                for (Field f : {OrderTrace, NoOfBooks, StartingChequeNo, EndChequeNo})
                    checkNumber(buffers[f].constData(), lengths[f], nulls[f]);
                for (Field f : {OrderDate, OrderID, ClientNo, ClientName, SortCode, AccountType, CurrencyName})
                    if (nulls[f])
                        throw VbError(VbError::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
            } catch (const VbError &e) {
                *bad = e;
                break;
            }
        }
        ReportRows::Block &block = sender.block();
        block.beginRow();
        for (unsigned k = 0; k < n; ++k) {
            const char *bytes = buffers[k].constData();
            // A null keeps the column's type, date or text. The other columns are all packed as
            // text, numbers included.
            if (nulls[k]) {
                block.putNull(isDate[k] ? QMetaType::QDate : QMetaType::QString);
            } else if (isDate[k]) {
                const QDate d = dateOf(bytes, lengths[k]);
                // A date that is not valid is stored as an invalid QDate and not as a null, so
                // isNull() need not be relied on to tell the two apart from text.
                if (d.isValid())
                    block.putDate(d.toJulianDay());
                else
                    block.put(QVariant(d));
            } else {
                block.putText(bytes, qsizetype(lengths[k]));
            }
        }
        sender.rowAdded();
    }
    // Hands over the last, partly filled block; without it the final rows would never arrive.
    sender.send();
    return QString();
}

// On the reader's thread, on a connection of its own (one belongs to the thread
// that made it). Nothing here shows a box: a failure only ends the read, and the
// window reads again on its own connection, which tells it. A row that cannot be
// listed ends the read after the rows before it, in *bad.
QString read(ReportFeed &feed, const QString &sql, const QVariantList &values, OrderListModel::Kind kind,
             std::optional<VbError> *bad)
{
    // The client handle used below belongs to this connection, so it must live until readRows()
    // has returned.
    GenConnectionClass c;
    QSqlDatabase db = c.database();
    if (!db.isOpen())
        return c.lastError().text() + QLatin1Char('.');
    // On a cluster the list shows every commit made before it, whichever node made it.
    QSqlQuery q(db);
    if (c.onCluster() && !q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1")))
        return q.lastError().text() + QLatin1Char('.');
    const QVariant handle = db.driver()->handle();
    // The type name of the handle differs between builds of Qt's driver. It must be one of these
    // two before the untyped pointer may be read as a MYSQL pointer.
    if (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0)
        return QStringLiteral("The connection offers no client handle.");
    MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData());
    if (!mysql)
        return QStringLiteral("The connection offers no client handle.");
    return readRows(feed, mysql, sql, values, kind, bad);
}

// Readers still running when the program ends are stopped before the
// connections and the driver go.
std::mutex readersMutex;
// Weak pointers, so that this list does not keep a feed alive after its model has let it go.
std::vector<std::weak_ptr<ReportFeed>> readers;

// Takes strong references under the lock, then cancels and drains the feeds without it, so the
// mutex is not held while a reader winds up.
void stopReaders()
{
    std::vector<std::shared_ptr<ReportFeed>> running;
    {
        std::lock_guard lock(readersMutex);
        for (const auto &r : readers)
            if (auto feed = r.lock())
                running.push_back(std::move(feed));
        readers.clear();
    }
    for (const auto &feed : running) {
        feed->cancel();
        ReportRows dropped;
        feed->take(dropped, size_t(-1), true);
    }
}

void keep(const std::shared_ptr<ReportFeed> &feed)
{
    // A static's initialiser runs once, so the routine is registered with the first feed only. Qt
    // runs it when the application object is destroyed.
    static const bool stopAtEnd = (qAddPostRoutine(stopReaders), true);
    Q_UNUSED(stopAtEnd);
    std::lock_guard lock(readersMutex);
    readers.erase(std::remove_if(readers.begin(), readers.end(), [](const auto &r) { return r.expired(); }),
                  readers.end());
    readers.push_back(feed);
}

// A feed given up while its reader still runs is let go once the reader ends,
// so that a new listing need not wait for the old one's rows.
void release(std::shared_ptr<ReportFeed> feed, QObject *listener)
{
    if (!feed)
        return;
    // Blocks still on their way from the old feed must not reach the model, which may already be
    // filling with a new listing.
    QObject::disconnect(feed.get(), nullptr, listener, nullptr);
    feed->cancel();
    if (feed->finished())
        return;
    ReportFeed *raw = feed.get();
    // The connection owns the feed through held, so the feed keeps itself alive until its reader
    // has finished. Emptying held breaks that circle, and the zero timer drops the last reference
    // from the event loop, not inside the feed's own signal.
    auto held = std::make_shared<std::shared_ptr<ReportFeed>>(std::move(feed));
    QObject::connect(raw, &ReportFeed::arrived, raw, [held] {
        if (*held && (*held)->finished())
            QTimer::singleShot(0, [last = std::exchange(*held, nullptr)] {});
    });
    // The reader may have ended before the connection was made.
    if (raw->finished())
        QTimer::singleShot(0, [last = std::exchange(*held, nullptr)] {});
}

} // namespace

OrderListModel::OrderListModel(Kind kind, QObject *parent) : QAbstractTableModel(parent), kind_(kind)
{
    for (int f = 0; f < FieldCount; ++f)
        at_.push_back(f);
}

// The reader stops at its next row; the window waits for that, not for the rest.
OrderListModel::~OrderListModel() = default;

// The column list for a statement given to list(), in the order of Field, which is how the
// reader's rows are addressed.
QString OrderListModel::selectList()
{
    QStringList names;
    for (const char *f : kFields)
        names << QLatin1String(f);
    return names.join(QStringLiteral(", "));
}

// Drops the rows, the record set, the ticks and the running feed. at_ goes back to "field f is at
// position f", since setRecordSet() may have changed it. The callbacks are left for list() to
// replace or clear() to drop.
void OrderListModel::reset()
{
    release(std::exchange(feed_, nullptr), this);
    beginResetModel();
    rows_.clear();
    set_.reset();
    checked_.clear();
    shown_ = 0;
    at_.assign(FieldCount, 0);
    for (int f = 0; f < FieldCount; ++f)
        at_[f] = f;
    endResetModel();
}

void OrderListModel::clear()
{
    reset();
    again_ = nullptr;
    failed_ = nullptr;
}

// Returns at once; the rows follow through rowsArrived(). again must supply all the rows from the
// first one, not the remainder. failed is called at most once, and listingEnded() follows it.
void OrderListModel::list(const QString &sql, const QVariantList &values, std::function<RecordSetPtr()> again,
                          std::function<void(const VbError &)> failed)
{
    reset();
    again_ = std::move(again);
    failed_ = std::move(failed);
    feed_ = std::make_shared<ReportFeed>();
    // Each listing has its own place for the refused row, shared with its reader, so a cancelled
    // reader that is still running cannot write into the next listing's.
    badRow_ = std::make_shared<std::optional<VbError>>();
    // Connected and registered before the start, so that no arrival is missed and stopReaders()
    // can find the feed.
    connect(feed_.get(), &ReportFeed::arrived, this, &OrderListModel::rowsArrived);
    keep(feed_);
    feed_->start([sql, values, kind = kind_, bad = badRow_](ReportFeed &f) {
        const QString failure = read(f, sql, values, kind, bad.get());
        // A cancelled read finishes without an error, since nobody wants its rows and they need
        // not be read again.
        f.finish(failure.isEmpty() || f.cancelled() ? QString() : failure);
    });
}

// Shows the first count rows of a record set, which must hold at least that many. Its columns are
// found by name, so they may stand in another order than selectList(). The values are not checked
// here.
void OrderListModel::setRecordSet(RecordSetPtr rs, int count)
{
    reset();
    if (!rs)
        return;
    for (int f = 0; f < FieldCount; ++f)
        at_[f] = rs->columnOf(QLatin1String(kFields[f]));
    beginInsertRows(QModelIndex(), 0, qMax(0, count - 1));
    set_ = std::move(rs);
    // Set before endInsertRows(), because listeners to rowsInserted read the new rows at once and
    // text() gives nothing for rows beyond shown_.
    shown_ = count;
    checked_.assign(size_t(count), 0);
    endInsertRows();
}

// Takes over what the reader has delivered and, once it has finished with nothing pending, ends
// the listing or falls back to the again callback.
void OrderListModel::rowsArrived()
{
    if (!feed_)
        return;
    feed_->take(rows_, 0, false);
    const bool done = feed_->finished() && feed_->pending() == 0;
    admit();
    // feed_ is tested again because admit() signals new rows, and a listener may have cleared the
    // model meanwhile.
    if (done && feed_) {
        const QString failure = feed_->error();
        release(std::exchange(feed_, nullptr), this);
        if (failure.isEmpty()) {
            const std::optional<VbError> bad = *badRow_;
            ended(bad);
            return;
        }
        // The window's connection reads the rows instead, and tells its failure.
        try {
            RecordSetPtr rs = again_ ? again_() : RecordSetPtr();
            if (!rs)
                throw VbError::objectNotSet();
            // The second reading starts at the first row, so the rows already shown must go or
            // they would appear twice. This happens only after again_ has succeeded; if it throws,
            // the rows listed so far stay.
            beginResetModel();
            rows_.clear();
            checked_.clear();
            shown_ = 0;
            endResetModel();
            // checkValues() indexes the row by Field without testing its size.
            if (rs->fieldCount() < FieldCount)
                throw VbError::objectNotSet();
            std::optional<VbError> bad;
            for (const QVector<QVariant> &row : rs->rows()) {
                try {
                    checkValues(kind_, row.constData());
                } catch (const VbError &e) {
                    bad = e;
                    break;
                }
                rows_.push_back(row);
            }
            admit();
            ended(bad);
        } catch (const VbError &e) {
            ended(e);
        }
    }
}

// Takes in the rows read so far.
void OrderListModel::admit()
{
    // rows_ may run ahead of shown_: with 200 shown and 450 read, rows 200 to 449 are announced.
    // New rows start unticked, and ticks already set stay.
    const int now = int(rows_.size());
    if (now <= shown_)
        return;
    beginInsertRows(QModelIndex(), shown_, now - 1);
    shown_ = now;
    checked_.resize(size_t(now), 0);
    endInsertRows();
}

void OrderListModel::ended(const std::optional<VbError> &failure)
{
    // The callbacks are taken out before the call, so that a failed callback that starts another
    // listing does not have its new callbacks wiped here.
    auto failed = std::exchange(failed_, nullptr);
    again_ = nullptr;
    if (failure && failed)
        failed(*failure);
    emit listingEnded();
}

// Gathers the rest of the listing before returning. Each turn hands the rows to rowsArrived(),
// which resets feed_ at the end and so stops the loop.
void OrderListModel::waitForRows()
{
    while (feed_) {
        // This copy keeps the feed alive while rowsArrived() gives up the model's own reference.
        std::shared_ptr<ReportFeed> feed = feed_;
        feed->take(rows_, size_t(-1), true);
        rowsArrived();
    }
}

// The raw value of a Field. row must be below shown_, which callers test. A negative position, for
// a field the record set lacks, gives a null value.
QVariant OrderListModel::value(int row, int field) const
{
    const int at = at_[size_t(field)];
    if (at < 0)
        return QVariant();
    if (set_)
        return set_->rows()[size_t(row)].value(at);
    return rows_[size_t(row)].value(at);
}

QString OrderListModel::text(int row, int column) const
{
    if (row < 0 || row >= shown_ || column < 0 || column >= columnCount())
        return QString();
    const Field f = fieldOf(kind_, column);
    const QVariant v = value(row, f);
    // The C locale keeps the month names English whatever the user's settings: 9 March 2024 shows
    // as "2024-Mar,09". A null date shows as empty text.
    if (f == OrderDate)
        return QLocale::c().toString(v.toDate(), QStringLiteral("yyyy-MMM,dd"));
    // The authorisation list shows these as whole numbers, so "000123" appears as 123; the other
    // kinds show the stored text.
    if (kind_ == Kind::Authorise && (f == StartingChequeNo || f == EndChequeNo || f == NoOfBooks))
        return QString::number(qint64(std::nearbyint(VbText::toNumber(v.toString()))));
    return v.isNull() ? QString() : v.toString();
}

// column is the position in the row read, not the column on screen: in an authorisation listing by
// list(), cell(r, 7) is the OrderDate while text(r, 7) is the number of books.
QVariant OrderListModel::cell(int row, int column) const
{
    if (row < 0 || row >= shown_)
        return QVariant();
    if (set_)
        return set_->rows()[size_t(row)].value(column);
    return rows_[size_t(row)].value(column);
}

// Collects one order's values for OrderMoves. A row out of range gives a default Listed. The
// numbers stay as read, nulls included, unlike the texts shown.
OrderMoves::Listed OrderListModel::listed(int row) const
{
    OrderMoves::Listed o;
    if (row < 0 || row >= shown_)
        return o;
    const QVariant id = value(row, OrderID);
    o.orderId = id.isNull() ? QString() : id.toString();
    const QVariant sortCode = value(row, SortCode);
    o.sortCode = sortCode.isNull() ? QString() : sortCode.toString();
    o.authorisedBy = value(row, AuthorisedBy);
    o.start = value(row, StartingChequeNo);
    o.end = value(row, EndChequeNo);
    o.books = value(row, NoOfBooks);
    o.leaves = value(row, NoOfLeaves);
    return o;
}

QList<int> OrderListModel::checkedRows() const
{
    QList<int> rows;
    for (int r = 0; r < shown_; ++r)
        if (checked_[size_t(r)])
            rows << r;
    return rows;
}

void OrderListModel::setAllChecked(bool checked)
{
    if (shown_ == 0)
        return;
    std::fill(checked_.begin(), checked_.end(), checked ? 1 : 0);
    // One signal covers the whole column, so a long list is not announced row by row.
    emit dataChanged(index(0, 0), index(shown_ - 1, 0), {Qt::CheckStateRole});
}

int OrderListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : shown_; }

int OrderListModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return kind_ == Kind::Review ? int(reviewHeaders().size()) : int(orderHeaders().size());
}

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown_)
        return QVariant();
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::CheckStateRole && kind_ == Kind::Authorise && index.column() == 0)
        return checked_[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool OrderListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the tick in the first column of the authorisation list can be edited; views show no box
    // elsewhere, as data() and flags() make the same test.
    if (!index.isValid() || index.row() >= shown_ || role != Qt::CheckStateRole || kind_ != Kind::Authorise
        || index.column() != 0)
        return false;
    // A partly checked state counts as unticked.
    checked_[size_t(index.row())] = value.toInt() == Qt::Checked ? 1 : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags OrderListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && kind_ == Kind::Authorise && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant OrderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // value() gives an empty title for a section outside the list instead of failing.
    return (kind_ == Kind::Review ? reviewHeaders() : orderHeaders()).value(section);
}
