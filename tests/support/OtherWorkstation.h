#pragma once
// Another workstation at the same moment: a transaction on a program connection
// and thread of its own that runs its holding statements and keeps their locks,
// then (after letGo) waits until the code under test is seen waiting for them,
// runs its finishing statements and commits. Code that did not lock would not
// wait, and the test would see it (sawAWaiter stays false).
#include "core/GenConnectionClass.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSemaphore>
#include <QThread>
#include <QVariantList>
#include <memory>

class OtherWorkstation {
public:
    struct Statement {
        QString sql;
        QVariantList values;
    };
    QList<Statement> holding, finishing;
    bool afterAWaiter = false;
    // What happened, read after join().
    bool sawAWaiter = false;
    QString failure;

    ~OtherWorkstation()
    {
        if (thread_) {
            letGo();
            join();
        }
    }
    bool begin()
    {
        thread_.reset(QThread::create([this] { body(); }));
        thread_->start();
        ready_.acquire();
        return failure.isEmpty();
    }
    void letGo()
    {
        if (!released_)
            go_.release();
        released_ = true;
    }
    bool join() { return thread_->wait(60000); }

private:
    void body()
    {
        GenConnectionClass c;
        auto run = [&](const Statement &s) {
            if (failure.isEmpty() && !c.GetRecordSet(s.sql, s.values))
                failure = c.lastNativeCode() + QLatin1Char(' ') + c.lastError().text();
        };
        if (!c.beginTrans())
            failure = c.lastError().text();
        for (const Statement &s : holding)
            run(s);
        ready_.release();
        go_.acquire();
        QDeadlineTimer deadline(30000);
        while (afterAWaiter && !sawAWaiter && !deadline.hasExpired()) {
            // A statement of another session that has run this long is waiting for
            // one of these locks (information_schema.INNODB_TRX is a cache that
            // steady polling keeps from refreshing).
            RecordSetPtr rs = c.GetRecordSet(
                QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                               "AND ID <> CONNECTION_ID() AND INFO IS NOT NULL AND TIME_MS > 200"));
            sawAWaiter = rs && rs->field(QStringLiteral("n")).toInt() > 0;
            if (!sawAWaiter)
                QThread::msleep(10);
        }
        for (const Statement &s : finishing)
            run(s);
        if (failure.isEmpty() && !c.commitTrans())
            failure = c.lastNativeCode() + QLatin1Char(' ') + c.lastError().text();
        else if (!failure.isEmpty())
            c.rollbackTrans();
    }
    std::unique_ptr<QThread> thread_;
    QSemaphore ready_, go_;
    bool released_ = false;
};
