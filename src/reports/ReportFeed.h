#pragma once
// Rows handed from a reader thread to the window's thread. The reader fills
// blocks on its own connection (a connection belongs to the thread that made
// it) and puts them here; the window's thread takes them into a report's rows.
// Going away stops the reader and waits for it.
#include "reports/ReportRows.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ReportFeed : public QObject {
    Q_OBJECT
public:
    ReportFeed();
    ~ReportFeed() override;

    // Runs the reader on a thread of its own.
    void start(std::function<void(ReportFeed &)> reader);

    // The reader's side.
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void setFields(const QStringList &fields);
    void put(std::shared_ptr<const ReportRows::Block> block);
    void finish(const QString &error = QString());

    // The window's side.
    // Waits for the field names; false (with the reason) when the read failed first.
    bool waitForFields(QStringList *fields, QString *error);
    // Moves the blocks that have arrived into rows; with wait, waits until rows
    // holds at least atLeast or the read has ended.
    void take(ReportRows &rows, size_t atLeast, bool wait);
    bool finished() const;
    size_t pending() const;
    QString error() const;
    void cancel();

signals:
    // Rows came or the read ended; sent once until the rows are taken.
    void arrived();

private:
    void notify();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<const ReportRows::Block>> blocks_;
    size_t pendingRows_ = 0;
    QStringList fields_;
    bool haveFields_ = false;
    bool finished_ = false;
    QString error_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

// Hands a reader's rows over in blocks: small ones first, so the first screen need
// not wait for the rest, then larger ones; a slow server still hands over what it
// has every 50 ms.
class BlockSender {
public:
    explicit BlockSender(ReportFeed &feed) : feed_(feed) { sinceLast_.start(); }
    void add(const QVector<QVariant> &row)
    {
        block_->append(row.constData(), int(row.size()));
        rowAdded();
    }
    ReportRows::Block &block() { return *block_; }
    void rowAdded();
    void send();

private:
    ReportFeed &feed_;
    std::shared_ptr<ReportRows::Block> block_ = std::make_shared<ReportRows::Block>();
    size_t limit_ = 64;
    QElapsedTimer sinceLast_;
};
