#pragma once
// The pending-order alert window: the orders nobody has authorised yet and all
// orders not yet sent, reloaded on a timer of its own whether shown or hidden.
// The orders are read on threads of their own, so a long list never holds the window.
#include "core/GenConnectionClass.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QKeyEvent;
class QTimer;
class QTreeView;
struct ReportData;

// The two blocks, each under its bold heading row; "List Index" counts
// positions over the whole list. The second block shows once the first is whole.
class TaskListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Block {
        QString key;     // the heading's UserRole data
        QString heading;
        std::shared_ptr<const ReportData> data;
        std::array<int, 4> field{{-1, -1, -1, -1}}; // OrderTrace, OrderID, AccountType, OrderDate
        int rows = 0;      // rows of data listed
        bool done = false; // read to its end, or cut at its first failing row
    };

    explicit TaskListModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    void reset(const QString &firstKey, const QString &firstHeading, const QString &secondKey,
               const QString &secondHeading);
    // Gives a block its rows (nullptr: none); a block given again starts over.
    void setRows(int block, std::shared_ptr<const ReportData> data);
    // Takes in the rows that have arrived, at most a screenful of thousands at a
    // time so the window's thread stays free; more tells that some wait still.
    // True once both blocks are whole.
    bool update(bool *more = nullptr);
    const Block &block(int b) const { return blocks_[size_t(b)]; }
    // The row of a heading, -1 while it is not listed.
    int headingRow(int b) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int listedRows() const;
    int takeRows(Block &b, int most);

    std::array<Block, 2> blocks_;
    int shown_ = 0;
};

class frmTasks : public QWidget {
    Q_OBJECT
public:
    explicit frmTasks(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {620, 360}; }
    ~frmTasks() override;

    // The main window's two calls: load the window hidden, or show it.
    static frmTasks *loadHidden();
    static frmTasks *showTasks();

    qint16 tickCount() const { return tickCount_; }
    QTreeView *list() const { return lstTasks; }
    TaskListModel *listModel() const { return model_; }
    QTimer *timer() const { return tmrTasks; }
    // True while the orders are still being read.
    bool listing() const { return listing_; }
    // Takes in every row of the running reads, blocking until they have ended.
    void waitForRows();

signals:
    // Both blocks are listed whole.
    void listingFinished();

public slots:
    void Form_Load();
    void tmrTasks_Timer();
    void cmdClose_Click();
    void lstTasks_GotFocus();

private:
    void startBlock(int block, const QString &sql);
    void blockStarted(quint64 load, int block, std::shared_ptr<const ReportData> rows);
    void readHere(int block);
    void rowsArrived();
    void hideSelf();
    GenConnectionClass &connection();

    QTreeView *lstTasks = nullptr;
    TaskListModel *model_ = nullptr;
    QTimer *tmrTasks = nullptr;
    QTimer *takeRows_ = nullptr; // takes in arrived rows a part at a time between other events
    qint16 tickCount_ = 0;
    bool listing_ = false;
    std::array<QString, 2> sql_;
    quint64 load_ = 0; // counts the loads, so a late start of an older one is dropped
    // Threads that open a block's read: opening waits for the server.
    struct Starter {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Starter> starters_;
    std::unique_ptr<GenConnectionClass> connection_;
};
