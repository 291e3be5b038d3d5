#include "records/RecordList.h"

#include "core/VbError.h"
#include "records/RecordsCommon.h"

#include <QHeaderView>

RecordListModel::RecordListModel(QVector<Records::ListColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

void RecordListModel::clear()
{
    beginResetModel();
    rows_.reset();
    fieldIndex_.clear();
    shown_ = 0;
    endResetModel();
}

void RecordListModel::fill(const RecordSetPtr &rows)
{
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
    rows_ = rows;
    fieldIndex_ = index;
    shown_ = std::min(rows->recordCount(), Records::MaxListRows);
    endResetModel();
    if (rows->recordCount() > Records::MaxListRows)
        throw VbError(6, QStringLiteral("Overflow"));
}

QString RecordListModel::text(int row, int column) const
{
    if (row < 0 || row >= shown_ || column < 0 || column >= columns_.size())
        return QString();
    const QVariant &v = rows_->rows()[size_t(row)][fieldIndex_[column]];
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
