#include "dispatch/ImportStatements.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"

#include <QSqlQuery>

namespace ImportWithoutSeries {

Statements::~Statements() { dropPrepared(); }

void Statements::dropPrepared()
{
    qDeleteAll(prepared_);
    prepared_.clear();
}

bool Statements::execute(const Sql &sql, int line, Failure *failure, bool duplicateIsFine)
{
    if (!sql.values.isEmpty() && conn_.isOpen()) {
        // Every line runs the same few statements: prepared once per file.
        QSqlQuery *q = prepared_.value(sql.text);
        if (!q) {
            q = new QSqlQuery(conn_.database());
            q->setForwardOnly(true);
            if (q->prepare(sql.text)) {
                prepared_.insert(sql.text, q);
            } else {
                delete q;
                q = nullptr;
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
            // Run it again the ordinary way, which reports and reconnects as every statement does.
            dropPrepared();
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
        failure->line = line;
        failure->broken = false;
        failure->reason = VbError::objectNotSet().description;
        return nullptr;
    }
    return last_;
}

void Statements::describeFailure(int line, Failure *failure) const
{
    failure->line = line;
    failure->broken =
        GenConnectionClass::classify(conn_.lastNativeCode(), true) == GenConnectionClass::FailureKind::Broken;
    failure->reason = conn_.lastError().databaseText().trimmed();
    if (failure->reason.isEmpty())
        failure->reason = conn_.lastError().text().trimmed();
}

} // namespace ImportWithoutSeries
