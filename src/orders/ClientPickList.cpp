/*
 * Serves a branch's clients to a view in batches. load() empties the model and reads the first
 * batch; the view then asks canFetchMore() and calls fetchMore() for the next, which continues
 * after lastClientNo_. matching() queries the table directly, so it also finds clients not yet
 * scrolled to. load() must come first, as it sets the branch that both kinds of query use.
 */
#include "orders/ClientPickList.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "orders/OrderSql.h"

ClientPickList::ClientPickList(std::function<GenConnectionClass &()> connection, QObject *parent)
    : QAbstractListModel(parent), connection_(std::move(connection))
{
}

void ClientPickList::load(const QString &sortCode)
{
    beginResetModel();
    items_.clear();
    lastClientNo_.clear();
    sortCode_ = sortCode;
    // Kept false while the reset is announced, so that a view asking for more at that moment does
    // not start a read of its own.
    more_ = false;
    endResetModel();
    more_ = true;
    readBatch();
}

void ClientPickList::readBatch()
{
    // The branch's key (SortCode, ClientNo) gives each batch from where the last
    // one ended, without reading the clients before it again.
    const bool first = items_.isEmpty();
    RecordSetPtr rs = OrderSql::query(
        connection_(),
        QStringLiteral("SELECT ClientNo, ClientName FROM clientdetails WHERE SortCode = ?%1 ORDER BY ClientNo ASC "
                       "LIMIT %2")
            .arg(first ? QString() : QStringLiteral(" AND ClientNo > ?"))
            .arg(kBatch),
        first ? QVariantList{sortCode_} : QVariantList{sortCode_, lastClientNo_});
    QStringList batch;
    for (const auto &r : rs->rows()) {
        batch << r.value(0).toString() + QLatin1Char('\t') + r.value(1).toString();
        lastClientNo_ = r.value(0).toString();
    }
    // A full batch means there may be more. 450 clients come as 200, 200 and 50, and the 50 end
    // the reading; 400 clients need a third, empty read.
    more_ = batch.size() == kBatch;
    if (batch.isEmpty())
        return;
    // The last row is inclusive: 200 items and a batch of 50 announce rows 200 to 249.
    beginInsertRows(QModelIndex(), int(items_.size()), int(items_.size() + batch.size() - 1));
    items_ += batch;
    endInsertRows();
}

QStringList ClientPickList::matching(const QString &prefix, int limit) const
{
    // The first character of likeEndsWith's result is cut off and a % put at its end, which ties
    // the pattern to the start of the number.
    RecordSetPtr rs = OrderSql::query(
        connection_(),
        QStringLiteral("SELECT ClientNo, ClientName FROM clientdetails WHERE SortCode = ? AND ClientNo LIKE ? "
                       "ORDER BY ClientNo ASC LIMIT %1")
            .arg(limit),
        {sortCode_, OrderSql::likeEndsWith(prefix).mid(1) + QLatin1Char('%')});
    QStringList found;
    for (const auto &r : rs->rows())
        found << r.value(0).toString() + QLatin1Char('\t') + r.value(1).toString();
    return found;
}

int ClientPickList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant ClientPickList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return items_.at(index.row());
}

bool ClientPickList::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && more_; }

void ClientPickList::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !more_)
        return;
    try {
        readBatch();
    } catch (const VbError &) {
        more_ = false; // the list shows what it has; reopening the window reads it again
    }
}

bool ClientPickList::removeRows(int row, int count, const QModelIndex &parent)
{
    // A range that does not fit is refused whole, before a view is told anything.
    if (parent.isValid() || row < 0 || count < 0 || row + count > items_.size())
        return false;
    if (count == 0)
        return true;
    beginRemoveRows(parent, row, row + count - 1);
    items_.remove(row, count);
    endRemoveRows();
    // What was read after them is no longer next in line: read nothing more until loaded again.
    more_ = false;
    return true;
}
