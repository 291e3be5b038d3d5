#include "dispatch/ImportStatements.h"

#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"

#include <QSqlQuery>

namespace ImportWithoutSeries {

namespace {

// Failures after which the server no longer holds the transaction (or may not),
// as the connection counts them.
bool endsTransaction(const QString &code)
{
    return GenConnectionClass::isRetryable(code) || code == QLatin1String("1180") || code == QLatin1String("1181")
           || code == QLatin1String("1047");
}

QString wordsFor(const QSqlError &error)
{
    if (GenConnectionClass::isRetryable(error.nativeErrorCode()))
        return Transaction::busyText();
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace

Statements::~Statements() { dropPrepared(); }

void Statements::dropPrepared()
{
    qDeleteAll(prepared_);
    prepared_.clear();
}

bool Statements::execute(const Sql &sql, int line, Failure *failure, bool duplicateIsFine)
{
    if (ended_) {
        *failure = *ended_;
        failure->line = line;
        return false;
    }
    if (!sql.values.isEmpty() && conn_.isOpen() && conn_.transactionLostCode().isEmpty()) {
        // Every line runs the same few statements: prepared once per file.
        QSqlQuery *q = prepared_.value(sql.text);
        if (!q) {
            q = new QSqlQuery(conn_.database());
            q->setForwardOnly(true);
            if (q->prepare(sql.text)) {
                prepared_.insert(sql.text, q);
            } else {
                const QSqlError error = q->lastError();
                delete q;
                q = nullptr;
                // The first command after another node's commit aborted the transaction
                // hears of it, a PREPARE too; what followed would run on its own.
                if (conn_.inTransaction() && endsTransaction(error.nativeErrorCode())) {
                    dropPrepared();
                    ended_ = Failure{line, wordsFor(error), false, true,
                                     GenConnectionClass::isRetryable(error.nativeErrorCode())};
                    *failure = *ended_;
                    return false;
                }
            }
        }
        if (q) {
            for (int i = 0; i < sql.values.size(); ++i) {
                const QVariant &v = sql.values.at(i);
                // A null QString means empty text; NULL is an invalid QVariant.
                q->bindValue(i, v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QString(""))
                                                                                          : v);
            }
            if (q->exec()) {
                last_ = q->isSelect() ? RecordSet::fromQuery(*q) : RecordSet::closedSet(q->numRowsAffected(), {});
                q->finish();
                return true;
            }
            const QSqlError error = q->lastError();
            dropPrepared();
            if (conn_.inTransaction() && endsTransaction(error.nativeErrorCode())) {
                // The server has rolled the transaction back (or may have): run
                // again, the statement would stand on its own and be committed.
                const bool busy = GenConnectionClass::isRetryable(error.nativeErrorCode());
                ended_ = Failure{line, wordsFor(error), false, true, busy};
                *failure = *ended_;
                return false;
            }
            // Run it again the ordinary way, which reports and reconnects as
            // every statement does; a broken connection sends nothing more.
        }
    }
    last_ = sql.values.isEmpty() ? conn_.GetRecordSet(sql.text) : conn_.GetRecordSet(sql.text, sql.values);
    if (!conn_.lastFailed())
        return true;
    if (duplicateIsFine && conn_.lastWasDuplicateKey()) {
        last_ = RecordSet::closedSet(0, {});
        return true;
    }
    describeFailure(line, failure);
    return false;
}

RecordSetPtr Statements::query(const Sql &sql, int line, Failure *failure)
{
    if (!execute(sql, line, failure))
        return nullptr;
    if (!last_ || !last_->isOpen()) {
        *failure = Failure{line, VbError::objectNotSet().description};
        return nullptr;
    }
    return last_;
}

void Statements::describeFailure(int line, Failure *failure) const
{
    if (ended_) {
        *failure = *ended_;
        failure->line = line;
        return;
    }
    const QString lost = conn_.transactionLostCode();
    failure->line = line;
    failure->broken =
        GenConnectionClass::classify(conn_.lastNativeCode(), true) == GenConnectionClass::FailureKind::Broken
        || lost == QLatin1String("2013");
    failure->ended = failure->broken || !lost.isEmpty() || (conn_.inTransaction() && conn_.lastWasRetryable());
    failure->busy = GenConnectionClass::isRetryable(lost) || conn_.lastWasRetryable();
    failure->reason = Transaction::failureText(conn_);
}

} // namespace ImportWithoutSeries
