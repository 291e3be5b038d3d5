/*
 * Keeps a register's rows in a table model and shows them in a tree view. Rows come from a
 * complete record set through fill(), or from a reader thread through stream() and repeated calls
 * of rowsArrived(). Either way fieldIndex_ maps list columns to result fields, and shown_ is the
 * number of rows the view knows of. Only one source, rows_ or streamed_, is held at a time, and
 * value() reads from whichever it is.
 */
#include "records/RecordList.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFeed.h"

#include <QHeaderView>

RecordListModel::RecordListModel(QVector<Records::ListColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

RecordListModel::~RecordListModel()
{
    // Every reader is told to stop before the first is waited for.
    if (streamed_)
        streamed_->feed->cancel();
    for (const auto &r : retired_)
        r->feed->cancel();
}

// Lets go of the current read without waiting for its thread. It is disconnected, told to stop and
// parked in retired_; reads parked there are released on a later call once their feeds have
// finished.
void RecordListModel::dropStream()
{
    if (streamed_) {
        disconnect(streamed_->feed.get(), nullptr, this, nullptr);
        streamed_->feed->cancel();
        retired_.push_back(std::move(streamed_));
    }
    streamed_.reset();
    std::erase_if(retired_, [](const std::shared_ptr<ReportData> &r) { return r->feed->finished(); });
}

// Everything changes between the begin and end of one reset, so the view never asks for rows of a
// source that is gone.
void RecordListModel::clear()
{
    beginResetModel();
    dropStream();
    rows_.reset();
    fieldIndex_.clear();
    ended_ = false;
    ending_ = Ending::None;
    shown_ = 0;
    endResetModel();
}

void RecordListModel::fill(const RecordSetPtr &rows)
{
    // The mapping is worked out before the model is touched, so an unknown column throws with the
    // model unchanged.
    QVector<int> index;
    for (const Records::ListColumn &c : columns_) {
        const int i = rows->columnOf(c.field);
        if (i < 0)
            throw VbError(VbError::ItemNotFound,
                          QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                         "name or ordinal."));
        index << i;
    }
    beginResetModel();
    dropStream();
    rows_ = rows;
    fieldIndex_ = index;
    shown_ = std::min(rows->recordCount(), Records::MaxListRows);
    endResetModel();
    // Thrown only after the reset is complete, so a set of 40000 rows leaves the first 32767
    // listed and usable.
    if (rows->recordCount() > Records::MaxListRows)
        throw VbError(6, QStringLiteral("Overflow"));
}

bool RecordListModel::stream(const Records::SqlStatement &statement)
{
    clear();
    if (!GenConnectionClass::reportAccountSet())
        return false;
    // Row by row from the server: Qt's driver would hold the whole result before the first row.
    streamed_ = startRows(statement.sql, statement.values);
    // The queued connection makes rowsArrived run from the event loop of the model's thread, not
    // on the reader's.
    connect(streamed_->feed.get(), &ReportFeed::arrived, this, &RecordListModel::rowsArrived, Qt::QueuedConnection);
    // Rows that came before the connection are told by this call.
    QMetaObject::invokeMethod(this, &RecordListModel::rowsArrived, Qt::QueuedConnection);
    return true;
}

void RecordListModel::waitForRows()
{
    if (!listing())
        return;
    streamed_->pullAll();
    // Called directly so that the rows just taken are listed without waiting for the event loop.
    rowsArrived();
}

// ended_ is set before the signal, so listing() is already false for the receiver. streamed_ is
// kept because value() still reads its rows. A receiver may start a new listing, which replaces
// streamed_, so callers must return without touching the read again.
void RecordListModel::end(Ending how)
{
    ended_ = true;
    ending_ = how;
    emit listingFinished();
}

// Runs many times during one read and takes what has come so far. A queued call left over from a
// replaced read does no harm: it works on the current read, or returns when there is none.
void RecordListModel::rowsArrived()
{
    if (!listing())
        return;
    ReportFeed &feed = *streamed_->feed;
    // The fields are matched once per read, and only when a row is waiting or the reader has
    // ended, so the window is not held up waiting for names.
    if (fieldIndex_.isEmpty() && (feed.pending() > 0 || feed.finished())) {
        // The reader names its fields before it hands over a row or ends.
        QString why;
        if (!feed.waitForFields(&streamed_->fields, &why))
            return end(Ending::ReadFailed);
        QVector<int> index;
        for (const Records::ListColumn &c : columns_) {
            const int i = streamed_->fieldIndex(c.field);
            if (i < 0) {
                feed.cancel();
                return end(Ending::UnknownColumn);
            }
            index << i;
        }
        fieldIndex_ = index;
    }
    // Nothing has come yet; a later arrival calls again.
    if (fieldIndex_.isEmpty())
        return;
    streamed_->pull();
    const size_t have = streamed_->rows.size();
    const int now = int(std::min<size_t>(have, size_t(Records::MaxListRows)));
    // The last row given to beginInsertRows is inclusive: with 100 rows shown and 250 present,
    // rows 100 to 249 are added. shown_ rises between the two calls so that rowCount() agrees with
    // what the view is told.
    if (now > shown_) {
        beginInsertRows(QModelIndex(), shown_, now - 1);
        shown_ = now;
        endInsertRows();
    }
    // Exactly 32767 rows end normally; row 32768 is what ends the read as an overflow.
    if (have > size_t(Records::MaxListRows)) {
        feed.cancel();
        return end(Ending::Overflow);
    }
    if (streamed_->complete())
        end(streamed_->failure().isEmpty() ? Ending::None : Ending::ReadFailed);
}

// Does no range check of its own; text() has already held the row below shown_.
QVariant RecordListModel::value(int row, int field) const
{
    if (streamed_)
        return streamed_->rows[size_t(row)].value(field);
    return rows_->rows()[size_t(row)][field];
}

// A position outside the list gives an empty string. Past that check fieldIndex_ is filled, since
// shown_ rises above 0 only after the columns are matched.
QString RecordListModel::text(int row, int column) const
{
    if (row < 0 || row >= shown_ || column < 0 || column >= columns_.size())
        return QString();
    const QVariant v = value(row, fieldIndex_[column]);
    switch (columns_[column].format) {
    case Records::CellFormat::NumberWithBlank:
        return Records::numberWithBlank(v);
    case Records::CellFormat::ShortMonthDate:
        return Records::shortMonthDate(v);
    case Records::CellFormat::Text:
        break;
    }
    return v.isNull() ? QString() : v.toString();
}

// A valid parent is a row, and rows have no children, which keeps the tree view flat.
int RecordListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : shown_; }

int RecordListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return text(index.row(), index.column());
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QVariant();
    return columns_[section].heading;
}

RecordList::RecordList(const QString &objectName, QVector<Records::ListColumn> columns, QWidget *parent)
    : QTreeView(parent)
{
    setObjectName(objectName);
    // The widths are copied first because the columns are moved into the model, and they can be
    // applied only once the model has given the header its sections.
    QVector<int> widths;
    for (const auto &c : columns)
        widths << c.width;
    model_ = new RecordListModel(std::move(columns), this);
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps long lists fast
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    for (int i = 0; i < widths.size(); ++i)
        setColumnWidth(i, widths[i]);
}

// The list is emptied before the check, so a statement without a result leaves no old rows on
// show.
void RecordList::listRows(const RecordSetPtr &rows)
{
    model_->clear();
    if (!rows)
        throw VbError::objectNotSet();
    model_->fill(rows);
}

bool RecordList::hasSelection() const { return selectionModel()->hasSelection(); }

QString RecordList::selectedText(int column) const
{
    // With single selection of whole rows this holds at most one index, and any column of that row
    // can be read.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        throw VbError::objectNotSet();
    return model_->text(rows.first().row(), column);
}

void RecordList::selectRow(int row)
{
    const QModelIndex i = model_->index(row, 0);
    setCurrentIndex(i);
    selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
