/*
 * Shows read-only rows that come either from a record set or from a report whose read may still be
 * running. Both ways end in setReportData, which resets the model and listens to the feed if there
 * is one. rowsArrived then pulls new rows and announces them as insertions, with shown_ counting
 * the rows the view has been told of. A read that ends in failure empties the grid and emits
 * readEndedShort.
 */
#include "reports/DataGrid.h"

#include "core/VbError.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportFeed.h"

#include <QHeaderView>

void DataGridModel::setRows(const QStringList &fields, const std::vector<QVector<QVariant>> &rows)
{
    auto data = std::make_shared<ReportData>();
    data->fields = fields;
    data->rows = ReportRows::from(rows);
    setReportData(std::move(data));
}

void DataGridModel::setReportData(std::shared_ptr<const ReportData> data)
{
    beginResetModel();
    // Done while data_ still reaches the old feed, which others may share and keep alive; it would
    // otherwise go on calling rowsArrived here.
    if (data_ && data_->feed)
        disconnect(data_->feed.get(), nullptr, this, nullptr);
    data_ = std::move(data);
    fields_ = data_ ? data_->fields : QStringList();
    shown_ = data_ ? int(data_->rows.size()) : 0;
    endResetModel();
    if (data_ && data_->feed) {
        if (!data_->complete())
            connect(data_->feed.get(), &ReportFeed::arrived, this, &DataGridModel::rowsArrived);
        // Called once by hand, after connecting, for rows that came before the connection and for
        // a read that has already ended.
        rowsArrived();
    }
}

void DataGridModel::rowsArrived()
{
    if (!data_)
        return;
    data_->pull();
    if (data_->complete() && !data_->failure().isEmpty()) {
        // Both values are taken first, because setReportData(nullptr) lets go of the data they
        // come from.
        const QString why = data_->failure();
        const bool tooLarge = data_->tooLarge();
        setReportData(nullptr);
        emit readEndedShort(why, tooLarge);
        return;
    }
    const int now = int(data_->rows.size());
    if (now <= shown_)
        return;
    // The range includes both ends: with 40 rows shown and 100 present, rows 40 to 99 are
    // announced.
    beginInsertRows(QModelIndex(), shown_, now - 1);
    // Until this line rowCount and text keep to the old rows, although pull has already added the
    // new ones.
    shown_ = now;
    endInsertRows();
}

void DataGridModel::clear() { setReportData(nullptr); }

QString DataGridModel::text(int row, int column) const
{
    if (!data_ || row < 0 || row >= shown_ || column < 0 || column >= fields_.size())
        return QString();
    return shownText(ReportFormat::plainText(data_->rows[size_t(row)].value(column)));
}

int DataGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : shown_; }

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
    // Checked before anything changes, so the grid keeps its former rows when this throws.
    if (!rs || !rs->isOpen())
        throw VbError::objectNotSet();
    bind(rs->fieldNames(), rs->rows());
}

void DataGrid::bind(const QStringList &fields, const std::vector<QVector<QVariant>> &rows)
{
    model_->setRows(fields, rows);
    resizeColumnsToContents();
}

void DataGrid::bind(std::shared_ptr<const ReportData> data)
{
    model_->setReportData(std::move(data));
    // Widths are measured once, here; rows that arrive later do not change them.
    resizeColumnsToContents();
}

QString DataGrid::text(int row, const QString &field) const
{
    // The first field that matches regardless of case is used; an unknown field gives an empty
    // string, as a NULL cell does.
    const QStringList &fields = model_->fields();
    for (int c = 0; c < fields.size(); ++c)
        if (fields[c].compare(field, Qt::CaseInsensitive) == 0)
            return model_->text(row, c);
    return QString();
}
