#pragma once
// The report-style list of the registers: a view over the rows of a buffered
// record set. Cells are formatted when they are drawn, so tens of thousands of
// rows list at once.
#include "core/RecordSet.h"

#include <QAbstractTableModel>
#include <QTreeView>
#include <QVector>

namespace Records {

// The list counts its rows in a 16-bit signed counter.
constexpr int MaxListRows = 32767;

enum class CellFormat {
    Text,            // as stored; NULL empty
    NumberWithBlank, // " 12"
    ShortMonthDate   // "2005-Mar,07"
};

struct ListColumn {
    ListColumn(QString heading, QString field, CellFormat format = CellFormat::Text, int width = 100)
        : heading(std::move(heading)), field(std::move(field)), format(format), width(width)
    {
    }
    QString heading;
    QString field; // the record set's column
    CellFormat format = CellFormat::Text;
    int width = 100; // pixels
};

} // namespace Records

class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QVector<Records::ListColumn> columns, QObject *parent = nullptr);

    void clear();
    // Lists the set's rows in order. Past MaxListRows the fill stops there and
    // raises the counter's overflow (VbError 6); an unknown column raises 3265.
    void fill(const RecordSetPtr &rows);
    QString text(int row, int column) const;
    RecordSetPtr recordSet() const { return rows_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<Records::ListColumn> columns_;
    QVector<int> fieldIndex_;
    RecordSetPtr rows_;
    int shown_ = 0;
};

class RecordList : public QTreeView {
    Q_OBJECT
public:
    RecordList(const QString &objectName, QVector<Records::ListColumn> columns, QWidget *parent = nullptr);

    RecordListModel *listModel() const { return model_; }
    int count() const { return model_->rowCount(); }
    QString itemText(int row, int column = 0) const { return model_->text(row, column); }

    // Empties the list, then lists the rows of a statement's result: VbError 91
    // when the statement gave none.
    void listRows(const RecordSetPtr &rows);

    // The text of the selected item; VbError 91 when none is selected.
    QString selectedText(int column = 0) const;
    bool hasSelection() const;
    void selectRow(int row);

private:
    RecordListModel *model_;
};
