#pragma once
// One database connection, opened from the settings file when the object is made
// and closed when it goes. Every statement runs through GetRecordSet, which also
// owns the reaction to a refused statement and to a broken connection.
#include "core/RecordSet.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>
#include <functional>

class GenConnectionClass {
public:
    // ReadOnly: the session cannot change data (every transaction read-only, DDL
    // refused) and takes one statement per call. A connection that cannot be made
    // so stays closed rather than open for writing.
    enum class Access { ReadWrite, ReadOnly };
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

    bool lastFailed() const { return lastFailed_; }
    QSqlError lastError() const { return lastError_; }
    QString lastNativeCode() const { return lastError_.nativeErrorCode(); }
    // True when the last failure was a duplicate key (1062).
    bool lastWasDuplicateKey() const { return lastFailed_ && lastNativeCode() == QLatin1String("1062"); }
    RecordSetPtr lastRecordSet() const { return last_; }

    // For work that must be stored whole or not at all.
    bool beginTrans();
    bool commitTrans();
    bool rollbackTrans();

    // For windows that bind a table model to this connection.
    QSqlDatabase database() const;
    // The configured schema, for statements that must name it.
    QString databaseName() const { return dbName_; }
    bool isOpen() const;

    // How a failure of GetRecordSet is classed by its native error code.
    enum class FailureKind { Refused, Broken, Other };
    static FailureKind classify(const QString &nativeCode, bool connectionOpen);

private:
    void Class_Initialize();
    bool makeReadOnly(QSqlDatabase &db);
    RecordSetPtr run(const QString &sql, const QVariantList *values);
    void handleFailure(const QSqlError &error);

    QString connectionName_;
    Access access_ = Access::ReadWrite;
    QString dbName_;
    RecordSetPtr last_;
    QSqlError lastError_;
    bool lastFailed_ = false;
};

namespace GenModule {
// What a broken connection opens after reconnecting: the set-up wizard.
// Tests install their own to observe it.
void setSetupWizardLauncher(std::function<void()> launcher);
void showSetupWizard();
} // namespace GenModule
