/*
 * Carries blocks of rows from a reader thread to the thread that shows them. The reader announces
 * its field names, puts blocks and finishes; the other side waits for the names and then takes
 * blocks until the end is marked. Both sides share the queue and the end marks under one mutex,
 * with a condition variable for plain waits. On the application's thread a wait can run an event
 * loop instead, which polls the same conditions. BlockSender decides on the reader's side when a
 * block is large or old enough to hand over.
 */
#include "reports/ReportFeed.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {
// Set per thread, so a ServingWaits made on one thread does not alter how another waits; each
// keeps the former value, which lets them nest.
thread_local bool servingWaits = false;
} // namespace

ReportFeed::ServingWaits::ServingWaits() : was_(std::exchange(servingWaits, true)) {}
ReportFeed::ServingWaits::~ServingWaits() { servingWaits = was_; }

bool ReportFeed::serving()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return servingWaits && app && QThread::currentThread() == app->thread();
}

void ReportFeed::serveUntil(const std::function<bool()> &ready)
{
    QEventLoop loop;
    // The reader's word wakes the loop; the tick, a word sent before the loop ran.
    connect(this, &ReportFeed::arrived, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer tick;
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    // The condition is tested again after each wake, since a tick or word says only that something
    // may have changed. setFields() emits no signal, so here the names are noticed by the tick.
    while (!ready())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

ReportFeed::ReportFeed() = default;

ReportFeed::~ReportFeed()
{
    // The flag must be set before the join, or the join would last for the whole read; the reader
    // has to look at cancelled() itself.
    cancel();
    if (thread_.joinable())
        thread_.join();
}

void ReportFeed::start(std::function<void(ReportFeed &)> reader)
{
    thread_ = std::thread([this, reader = std::move(reader)] {
        reader(*this);
        bool ended = false;
        {
            std::lock_guard lock(mutex_);
            ended = finished_;
        }
        // A reader that returned without calling finish() is ended here, so that no waiter hangs.
        // One that did finish keeps its error, which a second call would wipe.
        if (!ended)
            finish();
    });
}

void ReportFeed::setFields(const QStringList &fields)
{
    {
        std::lock_guard lock(mutex_);
        fields_ = fields;
        haveFields_ = true;
    }
    changed_.notify_all();
}

void ReportFeed::put(std::shared_ptr<const ReportRows::Block> block)
{
    if (!block || block->size() == 0)
        return;
    {
        std::lock_guard lock(mutex_);
        pendingRows_ += block->size();
        blocks_.push_back(std::move(block));
    }
    changed_.notify_all();
    notify();
}

void ReportFeed::finish(const QString &error, bool tooLarge)
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        error_ = error;
        tooLarge_ = tooLarge;
    }
    changed_.notify_all();
    notify();
}

// Every block and the end are told: with two readers of one feed (a grid and its
// report), a word saved because one was already on its way could reach a reader
// that had taken nothing, and the other would never hear of the last rows.
void ReportFeed::notify() { emit arrived(); }

bool ReportFeed::waitForFields(QStringList *fields, QString *error)
{
    if (serving())
        serveUntil([this] {
            std::lock_guard lock(mutex_);
            return haveFields_ || finished_;
        });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return haveFields_ || finished_; });
    if (!haveFields_) {
        *error = error_;
        return false;
    }
    *fields = fields_;
    return true;
}

void ReportFeed::take(ReportRows &rows, size_t atLeast, bool wait)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!blocks_.empty()) {
            pendingRows_ -= blocks_.front()->size();
            rows.append(std::move(blocks_.front()));
            blocks_.pop_front();
        }
        if (!wait || finished_ || rows.size() >= atLeast)
            return;
        if (serving()) {
            // serveUntil() locks the mutex in its test, so it must be free here. An event served
            // meanwhile may take the blocks itself, hence the fresh start of the loop.
            lock.unlock();
            serveUntil([this] {
                std::lock_guard held(mutex_);
                return !blocks_.empty() || finished_;
            });
            lock.lock();
            continue;
        }
        changed_.wait(lock, [this] { return !blocks_.empty() || finished_; });
    }
}

bool ReportFeed::finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

size_t ReportFeed::pending() const
{
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

QString ReportFeed::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

bool ReportFeed::tooLarge() const
{
    std::lock_guard lock(mutex_);
    return tooLarge_;
}

void ReportFeed::cancel() { cancelled_.store(true); }

void BlockSender::rowAdded()
{
    // Wide rows go in smaller blocks: a block grows by copying itself.
    if (block_->size() >= limit_ || block_->bytes() >= kBlockBytes
        || (block_->size() % 64 == 0 && sinceLast_.elapsed() > 50)) {
        send();
        // Block limits run 64, 256, 1024, 4096 and then stay at 8192 rows.
        limit_ = qMin<size_t>(limit_ * 4, 8192);
    }
}

void BlockSender::send()
{
    feed_.put(std::move(block_));
    block_ = std::make_shared<ReportRows::Block>();
    sinceLast_.restart();
}
