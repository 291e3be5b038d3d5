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
    // tooLarge: the reader stopped at a limit of the report's read (error says so).
    void finish(const QString &error = QString(), bool tooLarge = false);

    // The window's side.
    // Waits for the field names; false (with the reason) when the read failed first.
    bool waitForFields(QStringList *fields, QString *error);
    // Moves the blocks that have arrived into rows; with wait, waits until rows
    // holds at least atLeast or the read has ended.
    void take(ReportRows &rows, size_t atLeast, bool wait);
    bool finished() const;
    size_t pending() const;
    QString error() const;
    bool tooLarge() const;
    void cancel();

    // While one lives on the application's thread, the waits above serve that
    // thread's events (user input aside), so that a window being made goes on
    // painting and its timers run while the first rows come.
    class ServingWaits {
    public:
        ServingWaits();
        ~ServingWaits();
        ServingWaits(const ServingWaits &) = delete;
        ServingWaits &operator=(const ServingWaits &) = delete;

    private:
        bool was_;
    };

signals:
    // Rows came or the read ended; sent once until the rows are taken.
    void arrived();

private:
    void notify();
    static bool serving();
    // Serves events until ready() holds (called without the lock).
    void serveUntil(const std::function<bool()> &ready);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<const ReportRows::Block>> blocks_;
    size_t pendingRows_ = 0;
    QStringList fields_;
    bool haveFields_ = false;
    bool finished_ = false;
    QString error_;
    bool tooLarge_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

// Hands a reader's rows over in blocks: small ones first, so the first screen need
// not wait for the rest, then larger ones; a slow server still hands over what it
// has every 50 ms.
class BlockSender {
public:
    explicit BlockSender(ReportFeed &feed) : feed_(feed) { sinceLast_.start(); }
    // The most rows and field bytes the read may take in; none by default.
    void setLimits(quint64 rows, quint64 bytes)
    {
        maxRows_ = rows;
        maxBytes_ = bytes;
    }
    ReportRows::Block &block() { return *block_; }
    void rowAdded();
    // A row of `bytes` field bytes went into the block. False once the rows read
    // go past a limit: the reader stops, and the block is not sent.
    bool rowAdded(quint64 bytes)
    {
        bytes_ += bytes;
        if (++rows_ > maxRows_ || bytes_ > maxBytes_)
            return false;
        rowAdded();
        return true;
    }
    quint64 rowsRead() const { return rows_; }
    void send();

private:
    static constexpr size_t kBlockBytes = 1 << 20;
    ReportFeed &feed_;
    std::shared_ptr<ReportRows::Block> block_ = std::make_shared<ReportRows::Block>();
    size_t limit_ = 64;
    QElapsedTimer sinceLast_;
    quint64 rows_ = 0, bytes_ = 0;
    quint64 maxRows_ = ~quint64(0), maxBytes_ = ~quint64(0);
};
