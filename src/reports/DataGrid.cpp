#include "reports/DataGrid.h"

#include "core/VbError.h"
#include "reports/ReportDefinition.h"

#include <QHeaderView>

void DataGridModel::setRows(const QStringList &fields, const std::vector<QVector<QVariant>> &rows)
{
    beginResetModel();
    fields_ = fields;
    rows_ = rows;
    endResetModel();
}

void DataGridModel::clear() { setRows({}, {}); }

QString DataGridModel::text(int row, int column) const
{
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= rows_[row].size())
        return QString();
    return ReportFormat::plainText(rows_[row][column]);
}

int DataGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int DataGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : fields_.size(); }

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return text(index.row(), index.column());
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return fields_.value(section);
    return section + 1;
}

DataGrid::DataGrid(const QString &objectName, QWidget *parent) : QTableView(parent), model_(new DataGridModel(this))
{
    setObjectName(objectName);
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
}

void DataGrid::bind(const RecordSetPtr &rs)
{
    if (!rs || !rs->isOpen())
        throw VbError::objectNotSet();
    bind(rs->fieldNames(), rs->rows());
}

void DataGrid::bind(const QStringList &fields, const std::vector<QVector<QVariant>> &rows)
{
    model_->setRows(fields, rows);
    resizeColumnsToContents();
}

QString DataGrid::text(int row, const QString &field) const
{
    const QStringList &fields = model_->fields();
    for (int c = 0; c < fields.size(); ++c)
        if (fields[c].compare(field, Qt::CaseInsensitive) == 0)
            return model_->text(row, c);
    return QString();
}
