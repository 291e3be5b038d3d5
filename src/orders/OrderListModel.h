#pragma once
// The rows of a pending-order list (authorisation, send wizard, review): kept
// packed as read, written into cell texts only when a cell is drawn. A listing
// reads its rows on a connection of a thread of its own and they join the list
// in blocks while the window goes on.
#include "core/RecordSet.h"
#include "core/VbError.h"
#include "orders/OrderMoves.h"
#include "reports/ReportRows.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ReportFeed;
struct VbError;

class OrderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Which window's columns and cell texts.
    enum class Kind { Authorise, Send, Review };
    explicit OrderListModel(Kind kind, QObject *parent = nullptr);
    ~OrderListModel() override;

    // The columns a listing statement selects, in this order.
    static QString selectList();

    // Reads the statement's rows. When that read fails, again() reads them on the
    // window's own connection, which shows its boxes and throws as it always did.
    // failed() gets what stops the listing: again()'s error, or a row whose
    // cheque or book number is no number (the rows before it stay listed).
    void list(const QString &sql, const QVariantList &values, std::function<RecordSetPtr()> again,
              std::function<void(const VbError &)> failed);
    // The first count rows of a set read already.
    void setRecordSet(RecordSetPtr rs, int count);
    void clear();

    // True while rows are still arriving.
    bool listing() const { return bool(feed_); }
    // Returns once the listing has ended, its rows in and any failure told.
    void waitForRows();

    QString text(int row, int column) const;
    // A value of the listing statement's column, as read (the send takes its
    // listed orders from here).
    QVariant cell(int row, int column) const;
    // What a row action relies on, as the row was listed.
    OrderMoves::Listed listed(int row) const;
    QList<int> checkedRows() const;
    void setAllChecked(bool checked);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The listing ended: every row in, or stopped by a failure already told.
    void listingEnded();

private:
    void reset();
    void rowsArrived();
    void admit();
    void ended(const std::optional<VbError> &failure);
    QVariant value(int row, int field) const;

    Kind kind_;
    ReportRows rows_;
    RecordSetPtr set_;
    std::vector<int> at_; // each field's column in the rows read
    std::vector<char> checked_;
    int shown_ = 0;
    std::shared_ptr<ReportFeed> feed_;
    std::shared_ptr<std::optional<VbError>> badRow_; // written by the reader before it finishes
    std::function<RecordSetPtr()> again_;
    std::function<void(const VbError &)> failed_;
};
