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

QString unavailableText()
{
    return QStringLiteral("The database server was leaving or joining its cluster, and this work could not be "
                          "finished. Nothing of it was stored; please try again.");
}

QString failureText(const GenConnectionClass &c)
{
    const QString code = c.transactionLostCode().isEmpty() ? c.lastNativeCode() : c.transactionLostCode();
    if (GenConnectionClass::isNodeUnavailable(code))
        return unavailableText();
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

QString lostCode(const GenConnectionClass &c)
{
    return c.transactionLostCode().isEmpty() ? c.lastNativeCode() : c.transactionLostCode();
}

// A deadlock is told at once and is worth several tries; a lock wait has already
// cost its time-out, so it is tried again only once. A connection that broke
// before COMMIT and opened again on another address of the cluster stored nothing.
bool worthAnother(const GenConnectionClass &c, int attempt, int attempts, bool brokenBeforeCommit)
{
    if (attempt >= attempts)
        return false;
    if (brokenBeforeCommit)
        return c.failedOver();
    if (!lostToAnother(c))
        return false;
    return lostCode(c) != QLatin1String("1205") || attempt < 2;
}

void pause(int attempt, const QString &code)
{
    // A node that left the cluster needs a moment for the cluster to settle.
    if (GenConnectionClass::isNodeUnavailable(code)) {
        QThread::msleep(250 * attempt);
        return;
    }
    // Two losers that retry at once would meet again.
    QThread::msleep(5 * attempt + QRandomGenerator::global()->bounded(5 * attempt + 5));
}

// The box of a connection that broke and reconnected to another address waits
// until it is known whether the work runs again.
struct DeferredBox {
    GenConnectionClass &c;
    explicit DeferredBox(GenConnectionClass &conn) : c(conn) { c.deferBrokenBox(true); }
    ~DeferredBox()
    {
        c.deferBrokenBox(false);
        c.showDeferredBrokenBox();
    }
};
// Work whose connection broke and could not be run again. With one address its
// box told it; where another node took over and the tries ran out, the user is
// told in plain words instead of the server's.
VbError brokenEnd(GenConnectionClass &c)
{
    if (!c.failedOver())
        return VbError(kBroken, QString());
    c.dropDeferredBrokenBox();
    return VbError(kBroken, unavailableText());
}
} // namespace

void fail(const GenConnectionClass &c) { throw VbError(c.lastNativeCode().toInt(), unlessShown(c)); }

Outcome run(GenConnectionClass &c, const std::function<bool()> &work, int attempts)
{
    DeferredBox box(c);
    for (int attempt = 1;; ++attempt) {
        if (!c.beginTrans()) {
            if ((c.lastWasBroken() || GenConnectionClass::isNodeUnavailable(c.lastNativeCode())) && attempt < attempts
                && c.failedOver()) {
                c.dropDeferredBrokenBox();
                pause(attempt, c.lastNativeCode());
                continue;
            }
            if (GenConnectionClass::isNodeUnavailable(c.lastNativeCode()))
                throw VbError(1047, unavailableText());
            if (c.lastWasBroken() && c.failedOver()) {
                c.dropDeferredBrokenBox();
                throw VbError(kBroken, unavailableText());
            }
            throw VbError(c.lastNativeCode().toInt(), unlessShown(c));
        }
        // How the attempt failed, read before ROLLBACK clears the connection's last error.
        struct Failed {
            bool lost, again, broken;
            int code;
            QString text;
        };
        auto rollBack = [&](bool atCommit = false) {
            const bool broken = c.lastWasBroken()
                                || (!c.transactionLostCode().isEmpty()
                                    && GenConnectionClass::classify(c.transactionLostCode(), true)
                                           == GenConnectionClass::FailureKind::Broken);
            const QString code = lostCode(c);
            const Failed f{lostToAnother(c), worthAnother(c, attempt, attempts, broken && !atCommit), broken,
                           c.lastNativeCode().toInt(), unlessShown(c)};
            c.rollbackTrans();
            if (f.again) {
                c.dropDeferredBrokenBox();
                pause(attempt, code);
            }
            return f;
        };
        // What a user is told when the tries ran out.
        const auto lostText = [&c] {
            return GenConnectionClass::isNodeUnavailable(lostCode(c)) ? unavailableText() : busyText();
        };
        bool store = false;
        try {
            store = work();
        } catch (const VbError &) {
            const QString told = lostText();
            const Failed f = rollBack();
            if (f.again)
                continue;
            if (f.lost)
                throw VbError(1213, told);
            if (f.broken)
                throw brokenEnd(c); // however the library numbered it
            throw;
        } catch (...) {
            c.rollbackTrans();
            throw;
        }
        if (store && c.transactionLostCode().isEmpty()) {
            if (c.commitTrans())
                return Outcome::Committed;
            if (c.lastWasBroken()) {
                // Whoever asks now whether the work is in must see every commit of a cluster.
                c.syncReadsUntilNextTransaction();
                return Outcome::CommitUnknown;
            }
        }
        // Declined, a statement that failed, or a COMMIT the server refused.
        const bool failed = store || c.lastFailed() || !c.transactionLostCode().isEmpty();
        const QString told = lostText();
        const Failed f = rollBack();
        if (f.again)
            continue;
        if (f.lost)
            throw VbError(1213, told);
        if (f.broken)
            throw brokenEnd(c);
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
