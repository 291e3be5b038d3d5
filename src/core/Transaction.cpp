#include "core/Transaction.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"

#include <QRandomGenerator>
#include <QThread>

namespace Transaction {

QString busyText()
{
    return QStringLiteral("Other workstations were changing the same records at the same moment, and this work could "
                          "not be finished. Nothing of it was stored; please try again.");
}

QString failureText(const GenConnectionClass &c)
{
    if (GenConnectionClass::isRetryable(c.lastNativeCode()) || GenConnectionClass::isRetryable(c.transactionLostCode()))
        return busyText();
    QString text = c.lastError().databaseText().trimmed();
    if (text.isEmpty())
        text = c.lastError().text().trimmed();
    return text;
}

namespace {
// A refused statement and a broken connection had their box from GetRecordSet.
QString unlessShown(const GenConnectionClass &c)
{
    return GenConnectionClass::classify(c.lastNativeCode(), c.isOpen()) == GenConnectionClass::FailureKind::Other
               ? failureText(c)
               : QString();
}

bool lostToAnother(const GenConnectionClass &c)
{
    return GenConnectionClass::isRetryable(c.transactionLostCode()) || c.lastWasRetryable();
}

// A deadlock is told at once and is worth several tries; a lock wait has already
// cost its time-out, so it is tried again only once.
bool worthAnother(const GenConnectionClass &c, int attempt, int attempts)
{
    if (!lostToAnother(c) || attempt >= attempts)
        return false;
    const QString code = c.transactionLostCode().isEmpty() ? c.lastNativeCode() : c.transactionLostCode();
    return code != QLatin1String("1205") || attempt < 2;
}

void pause(int attempt)
{
    // Two losers that retry at once would meet again.
    QThread::msleep(5 * attempt + QRandomGenerator::global()->bounded(5 * attempt + 5));
}
} // namespace

void fail(const GenConnectionClass &c) { throw VbError(c.lastNativeCode().toInt(), unlessShown(c)); }

Outcome run(GenConnectionClass &c, const std::function<bool()> &work, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        if (!c.beginTrans())
            throw VbError(c.lastNativeCode().toInt(), unlessShown(c));
        // How the attempt failed, read before ROLLBACK clears the connection's last error.
        struct Failed {
            bool lost, again, broken;
            int code;
            QString text;
        };
        auto rollBack = [&] {
            const Failed f{lostToAnother(c), worthAnother(c, attempt, attempts),
                           c.lastWasBroken() || c.transactionLostCode() == QLatin1String("2013"),
                           c.lastNativeCode().toInt(), unlessShown(c)};
            c.rollbackTrans();
            if (f.again)
                pause(attempt);
            return f;
        };
        bool store = false;
        try {
            store = work();
        } catch (const VbError &) {
            const Failed f = rollBack();
            if (f.again)
                continue;
            if (f.lost)
                throw VbError(1213, busyText());
            throw;
        } catch (...) {
            c.rollbackTrans();
            throw;
        }
        if (store && c.transactionLostCode().isEmpty()) {
            if (c.commitTrans())
                return Outcome::Committed;
            if (c.lastWasBroken())
                return Outcome::CommitUnknown;
        }
        // Declined, a statement that failed, or a COMMIT the server refused.
        const bool failed = store || c.lastFailed() || !c.transactionLostCode().isEmpty();
        const Failed f = rollBack();
        if (f.again)
            continue;
        if (f.lost)
            throw VbError(1213, busyText());
        if (f.broken)
            throw VbError(kBroken, QString());
        if (failed)
            throw VbError(f.code, f.text);
        return Outcome::Declined;
    }
}

void lockNumbering(GenConnectionClass &c, QStringList sortCodes)
{
    sortCodes.sort();
    sortCodes.removeDuplicates();
    for (const QString &sortCode : sortCodes) {
        if (!c.GetRecordSet(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES (?, 1) "
                                           "ON DUPLICATE KEY UPDATE Writes = Writes + 1"),
                            {sortCode}))
            throw VbError(c.lastNativeCode().toInt(), unlessShown(c));
    }
}

} // namespace Transaction
