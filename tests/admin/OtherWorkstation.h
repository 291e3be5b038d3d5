#pragma once
// A second administrator at the same moment: a transaction on a connection and
// thread of its own that makes its changes, holds them while the window under
// test starts its own write, and commits only once the window waits for its
// locks. A window that checked without locking would not wait, and would pass.
#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <memory>

class OtherWorkstation {
public:
    OtherWorkstation(const TestEnv &env, QStringList statements)
        : connection_(env.admin().connectionName()), db_(env.dbName()), statements_(std::move(statements))
    {
    }
    ~OtherWorkstation() { finish(); }

    // Returns once the statements ran and hold their locks; false when one failed.
    bool begin()
    {
        thread_.reset(QThread::create([this] { run(); }));
        thread_->start();
        held_.acquire();
        return ok_;
    }
    // Waits for the commit; true when the window under test waited for the locks.
    bool finish()
    {
        if (thread_) {
            thread_->wait();
            thread_.reset();
        }
        return waited_;
    }
    QString error() const { return error_; }

private:
    void run()
    {
        const QString name = connection_ + QStringLiteral("-other");
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(connection_, name);
            ok_ = db.open();
            QSqlQuery q(db);
            ok_ = ok_ && q.exec(QStringLiteral("USE `%1`").arg(db_)) && q.exec(QStringLiteral("START TRANSACTION"));
            for (const QString &sql : statements_)
                if (ok_ && !q.exec(sql)) {
                    ok_ = false;
                    error_ = q.lastError().text();
                }
            held_.release();
            // Another statement on this database that lasts is the window's, waiting
            // for these locks: nothing else of the test runs meanwhile. (INNODB_TRX
            // lags by seconds while other tests read it too.)
            QDeadlineTimer deadline(15000);
            while (ok_ && !waited_ && !deadline.hasExpired()) {
                QSqlQuery w(db);
                w.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1' AND "
                                      "ID <> CONNECTION_ID() AND INFO IS NOT NULL AND TIME_MS >= 200")
                           .arg(db_));
                waited_ = w.next() && w.value(0).toInt() > 0;
                if (!waited_)
                    QThread::msleep(10);
            }
            q.exec(ok_ ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString connection_, db_;
    QStringList statements_;
    std::unique_ptr<QThread> thread_;
    QSemaphore held_;
    std::atomic<bool> ok_{false}, waited_{false};
    QString error_;
};
