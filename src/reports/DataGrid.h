#pragma once
// The grid of the report windows and enquiries: read-only rows of a record set
// or of a report's query, one column per field, headed by the field's name.
#include "core/RecordSet.h"

#include <QAbstractTableModel>
#include <memory>
#include <QStringList>
#include <QTableView>
#include <QVector>
#include <vector>

struct ReportData;

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QStringList &fields, const std::vector<QVector<QVariant>> &rows);
    // A report's rows, shared with its pages; rows still being read join as they come.
    void setReportData(std::shared_ptr<const ReportData> data);
    void clear();
    const QStringList &fields() const { return fields_; }
    const std::shared_ptr<const ReportData> &reportData() const { return data_; }
    // A cell as the grid writes it: NULL empty, dates in ISO form, a very long text cut (shownText).
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The report's read ended early (stopped as too large, or failed): the grid
    // has dropped its rows, as a part would pass for the whole.
    void readEndedShort(const QString &why, bool tooLarge);

private:
    void rowsArrived();

    QStringList fields_;
    std::shared_ptr<const ReportData> data_;
    int shown_ = 0;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(const QString &objectName, QWidget *parent = nullptr);

    DataGridModel *gridModel() const { return model_; }
    // Binds the grid to a record set's rows; VbError 91 when there is none.
    void bind(const RecordSetPtr &rs);
    void bind(const QStringList &fields, const std::vector<QVector<QVariant>> &rows);
    void bind(std::shared_ptr<const ReportData> data);
    int rowCount() const { return model_->rowCount(); }
    QString text(int row, const QString &field) const;

private:
    DataGridModel *model_;
};
