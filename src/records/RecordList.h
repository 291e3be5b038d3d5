#pragma once
// The report-style list of the registers: a view over the rows of a buffered
// record set, or of rows read on a thread of their own while the window goes on.
// Cells are formatted when they are drawn, so tens of thousands of rows list at once.
#include "core/RecordSet.h"
#include "records/RecordsCommon.h"

#include <QAbstractTableModel>
#include <QTreeView>
#include <QVector>
#include <memory>
#include <vector>

struct ReportData;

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
    // How a read on its own thread ended.
    enum class Ending { None, ReadFailed, Overflow, UnknownColumn };

    explicit RecordListModel(QVector<Records::ListColumn> columns, QObject *parent = nullptr);
    ~RecordListModel() override;

    void clear();
    // Lists the set's rows in order. Past MaxListRows the fill stops there and
    // raises the counter's overflow (VbError 6); an unknown column raises 3265.
    void fill(const RecordSetPtr &rows);
    // Empties the list and lists the statement's rows as a reader thread hands
    // them over; false (list emptied, nothing started) when no reader account is set up.
    bool stream(const Records::SqlStatement &statement);
    bool listing() const { return bool(streamed_) && !ended_; }
    // Takes every row of the running read, blocking until it has ended.
    void waitForRows();
    Ending ending() const { return ending_; }

    QString text(int row, int column) const;
    RecordSetPtr recordSet() const { return rows_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A read on its own thread ended (see ending()); not sent for fill().
    void listingFinished();

private:
    void rowsArrived();
    void end(Ending how);
    void dropStream();
    QVariant value(int row, int field) const;

    QVector<Records::ListColumn> columns_;
    QVector<int> fieldIndex_;
    RecordSetPtr rows_;
    std::shared_ptr<ReportData> streamed_;
    // Reads replaced before they ended: kept until their threads are done, so
    // dropping them never waits on the window's thread.
    std::vector<std::shared_ptr<ReportData>> retired_;
    bool ended_ = false;
    Ending ending_ = Ending::None;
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
    // The rows of a read running on its own thread, all of them once it ended.
    void waitForRows() { model_->waitForRows(); }

    // The text of the selected item; VbError 91 when none is selected.
    QString selectedText(int column = 0) const;
    bool hasSelection() const;
    void selectRow(int row);

private:
    RecordListModel *model_;
};
