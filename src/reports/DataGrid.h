#pragma once
// The grid of the report windows and enquiries: read-only rows of a record set
// or of a report's query, one column per field, headed by the field's name.
#include "core/RecordSet.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <QVector>
#include <vector>

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QStringList &fields, const std::vector<QVector<QVariant>> &rows);
    void clear();
    const QStringList &fields() const { return fields_; }
    // A cell as the grid writes it: NULL empty, dates in ISO form.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList fields_;
    std::vector<QVector<QVariant>> rows_;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(const QString &objectName, QWidget *parent = nullptr);

    DataGridModel *gridModel() const { return model_; }
    // Binds the grid to a record set's rows; VbError 91 when there is none.
    void bind(const RecordSetPtr &rs);
    void bind(const QStringList &fields, const std::vector<QVector<QVariant>> &rows);
    int rowCount() const { return model_->rowCount(); }
    QString text(int row, const QString &field) const;

private:
    DataGridModel *model_;
};
