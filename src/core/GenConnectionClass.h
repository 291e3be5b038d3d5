#pragma once
// One database connection, opened from the settings file when the object is made
// and closed when it goes. Every statement runs through GetRecordSet, which also
// owns the reaction to a refused statement and to a broken connection.
#include "core/RecordSet.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <utility>

class GenConnectionClass {
public:
    // Report: the session cannot change data (every transaction read-only, DDL
    // refused) and takes one statement per call; a connection that cannot be made
    // so stays closed rather than open for writing. It logs on with the user's own
    // account under a role that only reads, and every statement is stopped after
    // reportStatementSeconds().
    // Its reads lock nothing (READ COMMITTED) and wait at most a second for a lock.
    enum class Access { ReadWrite, Report };
    // A Report connection has an account to log on with: somebody is logged on.
    static bool reportAccountSet();
    explicit GenConnectionClass(Access access = Access::ReadWrite);
    ~GenConnectionClass();
    GenConnectionClass(const GenConnectionClass &) = delete;
    GenConnectionClass &operator=(const GenConnectionClass &) = delete;

    // Runs one statement. A query gives an open set positioned on its first row;
    // any other statement a closed set with the number of rows it changed; a
    // failure gives nullptr (after the boxes of a refused statement or a broken
    // connection), and lastFailed() tells it apart from success.
    RecordSetPtr GetRecordSet(const QString &sql);
    // The same with values bound to the statement's "?" marks, in order.
    RecordSetPtr GetRecordSet(const QString &sql, const QVariantList &values);
    // While one lives, statements with bound values are prepared once on this
    // connection and run again from then on (until it opens anew), so that work
    // repeated under a lock sends each statement once, not twice.
    class KeptStatements {
    public:
        explicit KeptStatements(GenConnectionClass &c) : c_(c), was_(std::exchange(c.keep_, true)) {}
        ~KeptStatements() { c_.keep_ = was_; }
        KeptStatements(const KeptStatements &) = delete;
        KeptStatements &operator=(const KeptStatements &) = delete;

    private:
        GenConnectionClass &c_;
        bool was_;
    };

    bool lastFailed() const { return lastFailed_; }
    QSqlError lastError() const { return lastError_; }
    QString lastNativeCode() const { return lastError_.nativeErrorCode(); }
    // True when the last failure was a duplicate key (1062).
    bool lastWasDuplicateKey() const { return lastFailed_ && lastNativeCode() == QLatin1String("1062"); }
    // True when the last failure was a broken connection (the box was shown and a
    // reconnect tried): a loop over many rows ends there.
    bool lastWasBroken() const { return lastFailed_ && lastBroken_; }
    RecordSetPtr lastRecordSet() const { return last_; }

    // For work that must be stored whole or not at all. A statement that ends the
    // transaction on the server (a deadlock, a lock wait time-out, a broken
    // connection) ends it here too: until ROLLBACK, every further statement is
    // refused without being sent, so nothing runs in what is left of it. COMMIT
    // is sent only while the server still holds the transaction open.
    bool beginTrans();
    bool commitTrans();
    bool rollbackTrans();
    bool inTransaction() const { return inTransaction_; }
    // The native code that ended the current (or last) transaction, empty if none did.
    QString transactionLostCode() const { return lostCode_; }
    // A deadlock or lock wait time-out, or a cluster node that left the cluster's
    // primary component (1047): nothing of the transaction was stored, and the
    // whole of it may be run again.
    static bool isRetryable(const QString &nativeCode);
    // The cluster's node had left its primary component (membership change).
    static bool isNodeUnavailable(const QString &nativeCode) { return nativeCode == QLatin1String("1047"); }
    // Whatever its number, an answer that says the node is out of the cluster's
    // primary component; such a failure is recorded as 1047 (its text kept).
    static bool saysNodeOutOfCluster(const QString &nativeCode, const QString &text);
    bool lastWasRetryable() const { return lastFailed_ && isRetryable(lastNativeCode()); }

    // Test seam around COMMIT: called just before it is sent and just after the
    // server has answered that it committed. Returning true after the commit makes
    // commitTrans() fail as a lost answer does: the connection breaks (one box,
    // reconnect) and the caller cannot tell whether the work is in.
    enum class CommitMoment { Before, Committed };
    using CommitObserver = std::function<bool(CommitMoment, GenConnectionClass &)>;
    static void setCommitObserver(CommitObserver observer);

    // The settings' database addresses: DBipNum holds one or more, separated by
    // commas, each a host or host:port (DBPort, default 3306, for those without).
    // The connection opens on the first that answers; when it breaks, or its node
    // leaves the cluster, it goes on with the next.
    static QStringList serverAddresses();
    // For a connection of its own (the set-up wizard's): the first address of the
    // setting's value, with its port.
    static void useFirstAddress(QSqlDatabase &db, const QString &setting);
    int addressCount() const { return int(addresses_.size()); }
    QString currentAddress() const;
    // Several addresses and one of them answered again after a break: the set-up
    // wizard is not needed, and work that broke before its COMMIT can run again.
    bool failedOver() const { return addresses_.size() > 1 && isOpen(); }

    // On a node of a Galera cluster (wsrep_on). A read made while a SyncedReads
    // lives waits until its node has applied every commit the cluster made before
    // it (wsrep_sync_wait), so that a node that is behind cannot answer "not
    // stored" for work another node committed. Nothing is set on a plain server.
    bool onCluster() const { return cluster_; }
    class SyncedReads {
    public:
        explicit SyncedReads(GenConnectionClass &c);
        ~SyncedReads();
        SyncedReads(const SyncedReads &) = delete;
        SyncedReads &operator=(const SyncedReads &) = delete;

    private:
        GenConnectionClass &c_;
        bool set_ = false;
    };
    // The same from now until the next beginTrans(): for the reads that follow a
    // lost answer to COMMIT, wherever they are made.
    void syncReadsUntilNextTransaction();

    // While work runs in Transaction::run, the box of a broken connection that
    // reconnected to another address waits: the work runs again and there is
    // nothing to tell, or the box is shown when the work ends.
    void deferBrokenBox(bool defer) { deferBrokenBox_ = defer; }
    void dropDeferredBrokenBox() { deferredBox_.clear(); }
    void showDeferredBrokenBox();

    // For windows that bind a table model to this connection.
    QSqlDatabase database() const;
    // The configured schema, for statements that must name it.
    QString databaseName() const { return dbName_; }
    bool isOpen() const;

    // The longest a statement of a Report connection runs (seconds) before the
    // server stops it with 1969; tests shorten it.
    static int reportStatementSeconds();
    static void setReportStatementSeconds(int seconds);

    // How a failure of GetRecordSet is classed by its native error code.
    enum class FailureKind { Refused, Broken, Other };
    static FailureKind classify(const QString &nativeCode, bool connectionOpen);

private:
    void Class_Initialize(bool next = false);
    bool openOn(QSqlDatabase &db, const QString &address);
    bool makeReadOnly(QSqlDatabase &db);
    bool takeReadingRole(QSqlDatabase &db);
    RecordSetPtr run(const QString &sql, const QVariantList *values);
    void handleFailure(const QSqlError &error);

    QString connectionName_;
    Access access_ = Access::ReadWrite;
    QString dbName_;
    RecordSetPtr last_;
    QSqlError lastError_;
    QSqlError openRefusal_; // why an opened connection was closed again at once
    bool lastFailed_ = false;
    bool lastBroken_ = false;
    bool inTransaction_ = false;
    QString lostCode_;
    QStringList addresses_;
    int current_ = -1;
    bool cluster_ = false;
    // On a cluster, another node's write set can roll a transaction back while one
    // of its statements runs and the statement still answers OK; what follows would
    // then run on its own. And a COMMIT can report a failure for work that went in.
    // The session's own row of sessionmarks, raised at each begin and committed or
    // rolled back with the transaction, tells which happened.
    bool marked_ = false;
    quint64 sessionKey_ = 0;
    qint64 mark_ = 0;
    bool markRaised_ = false; // by the open transaction; undone with it
    void markUndone();
    bool transactionStillOurs(bool *ours);
    bool decidedOnPrimary(quint64 key, qint64 mark, bool *in, bool *leftNode);
    bool syncedReads_ = false;
    bool setSyncWait(bool on);
    bool deferBrokenBox_ = false;
    QString deferredBox_;
    bool keep_ = false;
    std::map<QString, QSqlQuery> kept_;
};

namespace GenModule {
// What a broken connection opens after reconnecting: the set-up wizard.
// Tests install their own to observe it.
void setSetupWizardLauncher(std::function<void()> launcher);
void showSetupWizard();
} // namespace GenModule
