#include "dispatch/OrderSending.h"

#include "core/GenConnectionClass.h"
#include "core/AuditActions.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "dispatch/OrderFile.h"
#include "dispatch/encryptModule.h"
#include "orders/OrderNumbering.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace OrderSending {

struct OrderMove {
    QVariant orderTrace;
    QString sortCode, authorisedBy, orderId, accountType, currencyName, orderDate, books, leaves, bookSize,
        start7, end7, clientName, client10, alternate, clientNoStored, lastChequeNo, history14;
    QStringList listed; // its values of kTakenColumns as listed
};

namespace {

// The columns of a pending order that its line in the order file and its sent rows
// take: an order is sent only while each of them is as it was listed.
constexpr const char *kTakenColumns[] = {"OrderID",     "OrderTrace",   "SortCode",         "AuthorisedBy",
                                         "AccountType", "CurrencyName", "NoofBooks",        "NoOfLeaves",
                                         "BookSize",    "StartingChequeNo", "EndChequeNo",  "ClientName",
                                         "ClientNo",    "AlternateClientNo"};
constexpr int kAuthorisedBy = 3; // its place in kTakenColumns
// Orders moved by one set of statements: 15 values a row stay far below the
// server's limit of bound values in one statement.
constexpr size_t kChunk = 500;
// The runs of one send are bounded by time, not by a count.
constexpr int kManyRuns = 1 << 20;
std::atomic<int> runAgainForMs{60000};

const QString kPendingSuffix = QStringLiteral(".pending");

// The pending files of sends still running in this program: not left by a
// killed one, so never settled.
std::mutex runningMutex;
QSet<QString> runningFiles;

void setRunning(const QString &path, bool running)
{
    if (path.isEmpty())
        return;
    std::lock_guard lock(runningMutex);
    if (running)
        runningFiles.insert(QFileInfo(path).fileName());
    else
        runningFiles.remove(QFileInfo(path).fileName());
}

bool isRunning(const QString &fileName)
{
    std::lock_guard lock(runningMutex);
    return runningFiles.contains(fileName);
}

QString notSentLine(const QString &fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("The orders were not sent: nothing of them is stored, and no order file was written.");
    return QStringLiteral("The orders were not sent: nothing of them is stored, and their order file %1 was not kept.")
        .arg(fileName);
}

QString withReason(const QString &reason, const QString &line)
{
    return reason.isEmpty() ? line : reason + QStringLiteral("\r\n\r\n") + line;
}

// Senders that lost to each other and start again at once would meet again: each
// waits a random while, longer with every run.
void backOff(int run)
{
    const int most = std::min(1000, 10 << std::min(run, 7));
    QThread::msleep(QRandomGenerator::global()->bounded(most / 2, most + 1));
}


QVariant asNumber(const QString &text)
{
    const double v = VbText::toNumber(text);
    if (v == double(qint64(v)))
        return qint64(v);
    return v;
}

// A zero-filled number sent as a number keeps no leading zeros.
QString withoutLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

OrderMove prepareMove(const RecordSet &o)
{
    OrderMove m;
    m.orderTrace = asNumber(o.text(QStringLiteral("OrderTrace")));
    m.sortCode = o.text(QStringLiteral("Sortcode"));
    m.authorisedBy = o.text(QStringLiteral("AuthorisedBy"));
    m.orderId = o.text(QStringLiteral("OrderID"));
    m.accountType = o.text(QStringLiteral("AccountType"));
    m.currencyName = o.text(QStringLiteral("CurrencyName"));
    m.orderDate = o.field(QStringLiteral("orderDate")).toDate().toString(QStringLiteral("yyyy-MM-dd"));
    m.books = OrderFile::numberText(o.text(QStringLiteral("NoofBooks")));
    m.leaves = OrderFile::numberText(o.text(QStringLiteral("NoOfLeaves")));
    m.bookSize = o.text(QStringLiteral("BookSize"));
    const QString end = o.text(QStringLiteral("EndChequeNo"));
    m.start7 = BatchSender::padWithZeros(o.text(QStringLiteral("StartingChequeNo")), 7);
    m.end7 = BatchSender::padWithZeros(end, 7);
    m.clientName = o.text(QStringLiteral("ClientName"));
    m.clientNoStored = o.text(QStringLiteral("ClientNo"));
    m.client10 = BatchSender::padWithZeros(m.clientNoStored, 10);
    m.history14 = withoutLeadingZeros(BatchSender::padWithZeros(m.clientNoStored, 14));
    m.alternate = o.text(QStringLiteral("AlternateClientNo"));
    m.lastChequeNo = OrderFile::numberText(end);
    for (const char *column : kTakenColumns)
        m.listed << o.text(QLatin1String(column));
    return m;
}

// Rows of one statement: a multi-row statement is sent once for many orders,
// each row's values still bound.
QString rowsOf(const QString &row, size_t count, const QString &separator = QStringLiteral(", "))
{
    QStringList rows;
    rows.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        rows << row;
    return rows.join(separator);
}

QString branchFilter(bool branchOnly) { return branchOnly ? QStringLiteral(" AND SortCode = ?") : QString(); }

} // namespace

QString listingStatement(bool branchOnly)
{
    // The columns in the order the wizard's list reads them, the listing date as
    // the order date, and the book size after them.
    return QStringLiteral("SELECT OrderID, ClientNo, AlternateClientNo, ClientName, NoOfLeaves, StartingChequeNo, "
                          "EndChequeNo, CURDATE() AS OrderDate, CurrencyName, AccountType, NoofBooks, OrderTrace, "
                          "SortCode, AuthorisedBy, BookSize FROM cachedorders WHERE AuthorisedBy <> ''")
           + branchFilter(branchOnly);
}

QStringList listingColumns()
{
    return {QStringLiteral("OrderID"),      QStringLiteral("ClientNo"),     QStringLiteral("AlternateClientNo"),
            QStringLiteral("ClientName"),   QStringLiteral("NoOfLeaves"),   QStringLiteral("StartingChequeNo"),
            QStringLiteral("EndChequeNo"),  QStringLiteral("OrderDate"),    QStringLiteral("CurrencyName"),
            QStringLiteral("AccountType"),  QStringLiteral("NoofBooks"),    QStringLiteral("OrderTrace"),
            QStringLiteral("SortCode"),     QStringLiteral("AuthorisedBy"), QStringLiteral("BookSize")};
}

QString pendingCountStatement(bool branchOnly)
{
    return QStringLiteral("SELECT COUNT(OrderID) AS n, COUNT(CASE WHEN AuthorisedBy <> '' THEN 1 END) AS authorised "
                          "FROM cachedorders WHERE 1 = 1")
           + branchFilter(branchOnly);
}

QString notSentText(const QString &reason, const QString &fileName)
{
    return withReason(reason, notSentLine(fileName));
}

QString nextOrderTrace(GenConnectionClass &c, const QString &sortCode)
{
    return OrderNumbering::nextOrderTrace(c, sortCode);
}

QString BatchSender::padWithZeros(const QString &text, int width) { return GenModule::PadZeros(text, width); }

void BatchSender::failStatement()
{
    // A broken connection or a refused statement had its box from GetRecordSet.
    const auto kind = GenConnectionClass::classify(c_.lastNativeCode(), c_.isOpen());
    if (kind != GenConnectionClass::FailureKind::Other)
        throw VbError(kind == GenConnectionClass::FailureKind::Broken ? Transaction::kBroken
                                                                      : c_.lastNativeCode().toInt(),
                      QString());
    QString reason = Transaction::failureText(c_);
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    throw VbError(3146, reason);
}

ListingChanged::ListingChanged(QStringList goneOrders, QStringList unauthorisedOrders, QStringList changedOrders)
    : VbError(3146, QString()), gone(std::move(goneOrders)), unauthorised(std::move(unauthorisedOrders)),
      changed(std::move(changedOrders))
{
    QStringList lines{QStringLiteral("Nothing was sent and no order file was written: another workstation changed "
                                     "listed orders after they were listed.")};
    for (const QString &id : gone)
        lines << QStringLiteral("%1 is no longer pending: it was deleted, rejected or sent by another workstation.")
                     .arg(id);
    for (const QString &id : unauthorised)
        lines << QStringLiteral("%1 is no longer authorised.").arg(id);
    for (const QString &id : changed)
        lines << QStringLiteral("%1 was changed: its series, books, client or authoriser are not as listed.").arg(id);
    lines << QStringLiteral("The list now shows the authorised orders as they are; check it and continue again to "
                            "send them.");
    description = lines.join(QStringLiteral("\r\n"));
}

// Every listed order, read again under a row lock that keeps it until COMMIT: still
// pending, still authorised, and as listed in every column the send takes from it.
// Otherwise nothing goes, and the orders are named.
void BatchSender::checkStillAsListed(const std::vector<OrderMove> &moves)
{
    QStringList columns;
    for (const char *column : kTakenColumns)
        columns << QLatin1String(column);
    QStringList gone, unauthorised, changed;
    for (size_t from = 0; from < moves.size(); from += kChunk) {
        const size_t to = std::min(moves.size(), from + kChunk);
        QVariantList ids;
        for (size_t i = from; i < to; ++i)
            ids << moves[i].orderId;
        RecordSetPtr now = c_.GetRecordSet(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
                                               + QStringLiteral(" FROM cachedorders WHERE OrderID IN (")
                                               + rowsOf(QStringLiteral("?"), to - from)
                                               + QStringLiteral(") FOR UPDATE"),
                                           ids);
        if (!now)
            failStatement();
        // The key compares without case; a changed case is a changed identifier.
        QHash<QString, const QVector<QVariant> *> stored;
        for (const QVector<QVariant> &row : now->rows())
            stored.insert(row.at(0).toString().toCaseFolded(), &row);
        for (size_t i = from; i < to; ++i) {
            const OrderMove &m = moves[i];
            const QVector<QVariant> *row = stored.value(m.orderId.toCaseFolded());
            if (!row) {
                gone << m.orderId;
                continue;
            }
            const QVariant by = row->at(kAuthorisedBy);
            if (by.isNull() || by.toString().count(QLatin1Char(' ')) == by.toString().size()) {
                unauthorised << m.orderId;
                continue;
            }
            for (qsizetype k = 0; k < m.listed.size(); ++k)
                if (row->at(k).isNull() || row->at(k).toString() != m.listed.at(k)) {
                    changed << m.orderId;
                    break;
                }
        }
    }
    if (!gone.isEmpty() || !unauthorised.isEmpty() || !changed.isEmpty())
        throw ListingChanged(gone, unauthorised, changed);
}

// The sending branch's next trace, raised past every trace already used by a
// branch the batch writes orders_auto rows under and by the sending branch's
// earlier batches: a batch of other branches' orders leaves no row under the
// sending branch, so its trace alone would be handed out again.
QString BatchSender::batchTrace(const QString &sendingBranch, const QStringList &branches)
{
    qint64 trace = nextOrderTrace(c_, sendingBranch).toLongLong();
    for (const QString &branch : branches)
        if (branch != sendingBranch)
            trace = std::max(trace, nextOrderTrace(c_, branch).toLongLong());
    RecordSetPtr sent = c_.GetRecordSet(
        QStringLiteral("SELECT MAX(CAST(BatchTrace AS UNSIGNED)) AS LastTrace FROM sentbatches WHERE SortCode = ?"),
        {sendingBranch});
    if (!sent)
        failStatement();
    const QVariant last = sent->field(QStringLiteral("LastTrace"));
    if (!last.isNull())
        trace = std::max(trace, last.toLongLong() + 1);
    return QString::number(trace);
}

QString pendingName(const QString &orderFileName) { return orderFileName + kPendingSuffix; }

QStringList reconcileOrdersFolder(GenConnectionClass &c, QStringList *removed)
{
    QStringList named;
    const QDir folder(OrderFile::ordersFolder());
    const QStringList pending = folder.entryList({QStringLiteral("*.pending")}, QDir::Files | QDir::Hidden);
    if (pending.isEmpty())
        return named;
    // A node of a cluster that is behind would answer "not sent" for a batch
    // another node stored, and its file would go.
    GenConnectionClass::SyncedReads synced(c);
    for (const QString &file : pending) {
        if (isRunning(file))
            continue;
        const QString orderName = file.chopped(int(kPendingSuffix.size()));
        RecordSetPtr rs =
            c.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM sentbatches WHERE FileName = ?"), {orderName});
        if (!rs)
            return named; // asked again next time
        if (rs->field(QStringLiteral("n")).toInt() > 0) {
            if (QFile::rename(folder.filePath(file), folder.filePath(orderName))) // never over another file
                named << folder.filePath(orderName);
        } else if (QFile::remove(folder.filePath(file)) && removed) {
            *removed << orderName;
        }
    }
    return named;
}

void settleLeftSends(GenConnectionClass &c)
{
    if (!c.isOpen())
        return;
    QStringList removed;
    const QStringList named = reconcileOrdersFolder(c, &removed);
    if (named.isEmpty() && removed.isEmpty())
        return;
    QStringList lines;
    for (const QString &path : named)
        lines << QStringLiteral("A send that was cut off had stored its orders: they were sent, and their order file "
                                "is %1.")
                     .arg(QDir::toNativeSeparators(path));
    for (const QString &name : removed)
        lines << QStringLiteral("A send that was cut off stored nothing: its orders were not sent and are still "
                                "pending, and its unfinished order file %1 was removed.")
                     .arg(name);
    Platform::MsgBox(lines.join(QStringLiteral("\r\n\r\n")), Platform::vbInformation,
                     QStringLiteral("Order file settled"));
}

void BatchSender::setRunAgainFor(int milliseconds) { runAgainForMs = milliseconds; }

BatchResult BatchSender::send(RecordSet &listed, const BatchInputs &in)
{
    BatchResult result;
    // Each run of the transaction writes its own pending file; it goes before the
    // next run starts and when the send fails, so that a run again never leaves a
    // second file nor writes over one.
    QString fileName, pending;
    const auto dropPending = [&pending] {
        if (!pending.isEmpty())
            QFile::remove(pending);
        setRunning(pending, false);
        pending.clear();
    };
    Transaction::Outcome outcome = Transaction::Outcome::Declined;
    bool storedAfterAll = false;
    try {
        // Everything that can refuse an order is checked before anything is stored.
        std::vector<OrderMove> moves;
        moves.reserve(listed.recordCount());
        QString text;
        QJsonArray audit;
        listed.moveFirst(); // an empty batch is the caller's error (3021)
        for (; !listed.eof(); listed.moveNext()) {
            text += OrderFile::orderTextLine(listed, in.bankInitials);
            text += QLatin1String("\r\n");
            moves.push_back(prepareMove(listed));
            audit.append(moves.back().orderId + QStringLiteral(" for ") + moves.back().clientNoStored);
        }
        bool encoded = true;
        const QByteArray scrambled = encryptModule::scrambleBytes(Platform::encodeCp1252(text, &encoded));
        Q_ASSERT(encoded); // each field was checked against the code page
        // The audit lines go as one statement whatever the batch's size: one bound
        // value holds them all.
        const QString auditLines = QString::fromUtf8(QJsonDocument(audit).toJson(QJsonDocument::Compact));

        const QString traceDate = in.today.toString(QStringLiteral("yyyy-MM-dd"));
        // The sending date is written without leading zeros (2024-3-7).
        const QString dateSent =
            QStringLiteral("%1-%2-%3").arg(in.today.year()).arg(in.today.month()).arg(in.today.day());

        result.orderCount = int(moves.size());
        QStringList branches{in.sortCode};
        for (const OrderMove &m : moves)
            branches << m.sortCode;
        // What a killed run left is settled before a new file can stand beside it.
        reconcileOrdersFolder(c_);

        int attempt = 0;
        QElapsedTimer running;
        running.start();
        outcome = Transaction::run(
            c_,
            [&] {
                dropPending();
                ++attempt;
                if (attempt > 1) {
                    if (running.elapsed() >= runAgainForMs)
                        throw VbError(1213, Transaction::busyText());
                    backOff(attempt);
                }
                if (atAttemptStart)
                    atAttemptStart(attempt, c_);
                const int total = int(moves.size());
                const auto moved = [this, total](int done) {
                    if (onOrdersMoved && !onOrdersMoved(done, total))
                        throw VbError(kStopped, QStringLiteral("The send was stopped before the orders were stored."));
                };
                moved(0);
                // First, before any read: the trace and the orders read next are then
                // what every other sender and numbering writer of these branches committed.
                try {
                    Transaction::lockNumbering(c_, branches);
                } catch (const VbError &) {
                    failStatement();
                }
                checkStillAsListed(moves);
                result.batchTrace = batchTrace(in.sortCode, branches);
                fileName = OrderFile::fileName(in.today, in.sortCode, result.batchTrace, result.orderCount);
                const QVariantList batchFields{result.batchTrace, traceDate};
                for (size_t from = 0; from < moves.size(); from += kChunk) {
                    const size_t to = std::min(moves.size(), from + kChunk);
                    moveChunk(moves, from, to, batchFields, dateSent, in);
                    if (afterEachOrder)
                        for (size_t i = from; i < to; ++i)
                            afterEachOrder(int(i), c_);
                    if (to < moves.size())
                        moved(int(to));
                }
                if (!c_.GetRecordSet(
                        QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) SELECT ?, ?, j.d "
                                       "FROM JSON_TABLE(?, '$[*]' COLUMNS (n FOR ORDINALITY, d TEXT CHARACTER SET "
                                       "utf8mb4 PATH '$')) AS j ORDER BY j.n"),
                        {in.user, QString::fromLatin1(AuditAction::SentOrder), auditLines}))
                    failStatement();
                // The batch's identity, committed with its rows or not at all.
                if (!c_.GetRecordSet(
                        QStringLiteral("INSERT INTO sentbatches (FileName, SortCode, BatchTrace, OrderCount, "
                                       "DateSent, SentBy) VALUES (?, ?, ?, ?, NOW(), ?)"),
                        {fileName, in.sortCode, result.batchTrace, result.orderCount, in.user}))
                    failStatement();
                if (onProgress)
                    onProgress(QStringLiteral("Encrypting and writing to file"));
                pending = OrderFile::write(scrambled, fileName, kPendingSuffix);
                setRunning(pending, true);
                if (QFileInfo::exists(pending.chopped(kPendingSuffix.size())))
                    throw VbError(58, QStringLiteral("An order file named %1 already stands there.").arg(fileName));
                moved(total); // the last moment to stop
                return true;
            },
            kManyRuns);
    } catch (const ListingChanged &) {
        dropPending();
        throw;
    } catch (const VbError &e) {
        QString reason = e.description;
        const bool broken = e.number == Transaction::kBroken || c_.lastWasBroken() || !c_.isOpen();
        if (broken) {
            // Nothing goes in before COMMIT; the server holds the answer all the same.
            storedAfterAll = !fileName.isEmpty() && !pending.isEmpty() && storedAfterBreak(fileName);
            if (reason.isEmpty() && !storedAfterAll)
                reason = QStringLiteral("The connection to the server broke while the orders were being sent.");
        }
        if (!storedAfterAll) {
            // A file without its orders stored would be printed twice at the next send.
            dropPending();
            throw VbError(e.number, withReason(reason, notSentLine(fileName)));
        }
    }
    if (!storedAfterAll && outcome == Transaction::Outcome::CommitUnknown && !batchStored(fileName)) {
        dropPending();
        throw VbError(Transaction::kBroken,
                      withReason(QStringLiteral("The connection to the server broke as the orders were being stored; "
                                                "the server was asked, and it does not hold them."),
                                 notSentLine(fileName)));
    }
    // Only now is the file an order file; a name already taken is never written over.
    result.filePath = pending.chopped(kPendingSuffix.size());
    const bool named = QFile::rename(pending, result.filePath);
    setRunning(pending, false);
    if (!named)
        throw VbError(58, QStringLiteral("The orders were sent, but their order file could not be named %1; it "
                                         "stands as %2.")
                              .arg(result.filePath, pending));
    return result;
}

BatchSender::Preview BatchSender::preview(RecordSet &listed, const BatchInputs &in)
{
    Preview p;
    QStringList branches{in.sortCode};
    if (listed.recordCount() > 0)
        listed.moveFirst();
    for (; !listed.eof(); listed.moveNext()) {
        const QString branch = listed.text(QStringLiteral("Sortcode"));
        branches << branch;
        if (!p.branches.contains(branch))
            p.branches << branch;
        ++p.orderCount;
    }
    p.branches.sort();
    p.filePath = OrderFile::ordersFolder() + QLatin1Char('/')
                 + OrderFile::fileName(in.today, in.sortCode, batchTrace(in.sortCode, branches), p.orderCount);
    return p;
}

// Moves the orders from..to with one statement a table. The clients' last numbers
// are set by one UPDATE whose CASE lists the later orders first, so that a client
// ordering twice ends with the number of its last order, as one UPDATE an order did;
// its rows are found by branch and IN lists, which the server reads as key lookups
// (an OR of pairs is planned far more slowly).
void BatchSender::moveChunk(const std::vector<OrderMove> &moves, size_t from, size_t to,
                            const QVariantList &batchFields, const QString &dateSent, const BatchInputs &in)
{
    const size_t n = to - from;
    QVariantList autoRows, orderRows, ids, sentRows, historyRows, cases;
    QStringList branches;
    QHash<QString, QVariantList> clientsOf;
    for (size_t i = from; i < to; ++i) {
        const OrderMove &m = moves[i];
        autoRows << batchFields << m.orderId << m.sortCode;
        orderRows << m.orderTrace << m.sortCode << m.authorisedBy << m.orderId << m.accountType << m.currencyName
                  << m.orderDate << m.books << m.leaves << m.bookSize << m.start7 << m.end7 << m.clientName
                  << m.client10 << m.alternate;
        ids << m.orderId;
        sentRows << m.orderId << dateSent << in.user << in.note;
        historyRows << m.history14 << m.orderId << m.orderDate << m.accountType << m.sortCode << m.end7 << m.alternate;
        if (!clientsOf.contains(m.sortCode))
            branches << m.sortCode;
        clientsOf[m.sortCode] << m.clientNoStored;
    }
    QVariantList keys;
    QStringList groups;
    for (const QString &branch : branches) {
        const QVariantList &clients = clientsOf.value(branch);
        keys << branch << clients;
        groups << QStringLiteral("(SortCode = ? AND ClientNo IN (") + rowsOf(QStringLiteral("?"), size_t(clients.size()))
                      + QStringLiteral("))");
    }
    for (size_t i = to; i-- > from;)
        cases << moves[i].sortCode << moves[i].clientNoStored << moves[i].lastChequeNo;
    const auto run = [this](const QString &sql, const QVariantList &values) {
        RecordSetPtr rs = c_.GetRecordSet(sql, values);
        if (!rs)
            failStatement();
        return rs;
    };
    run(QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) VALUES ")
            + rowsOf(QStringLiteral("(?, ?, ?, ?)"), n),
        autoRows);
    run(QStringLiteral("INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
                       "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                       "ClientNo, AlternateClientNo) VALUES ")
            + rowsOf(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), n),
        orderRows);
    run(QStringLiteral("UPDATE clientdetails SET LastChequeNo = CASE ")
            + rowsOf(QStringLiteral("WHEN SortCode = ? AND ClientNo = ? THEN ?"), n, QStringLiteral(" "))
            + QStringLiteral(" ELSE LastChequeNo END WHERE ") + groups.join(QStringLiteral(" OR ")),
        cases + keys);
    // The rows were read under lock just before; fewer gone means something took
    // them all the same, and nothing of the batch may stand.
    const int removed = run(QStringLiteral("DELETE FROM cachedorders WHERE OrderID IN (")
                                + rowsOf(QStringLiteral("?"), n) + QLatin1Char(')'),
                            ids)
                            ->rowsAffected();
    if (removed != int(n))
        throw VbError(3146, QStringLiteral("Only %1 of the %2 orders being moved were still pending when they were "
                                           "taken off the pending list; please list the orders again.")
                                .arg(removed)
                                .arg(n));
    run(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer, Comments) VALUES ")
            + rowsOf(QStringLiteral("(?, ?, ?, ?)"), n),
        sentRows);
    run(QStringLiteral("INSERT INTO orderhistory (clientNo, orderID, dateOrdered, accountType, SortCode, EndLeafNo, "
                       "AlternateClientNo) VALUES ")
            + rowsOf(QStringLiteral("(?, ?, ?, ?, ?, ?, ?)"), n),
        historyRows);
}

// After a COMMIT whose answer was lost: whether the batch is in after all. When the
// server cannot say, the pending file stays for the reconciliation at the next send
// or start.
bool BatchSender::batchStored(const QString &fileName)
{
    GenConnectionClass::SyncedReads synced(c_);
    RecordSetPtr rs =
        c_.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM sentbatches WHERE FileName = ?"), {fileName});
    if (!rs)
        throw VbError(3146, QStringLiteral("The answer of the server to the sending of %1 was lost and the server "
                                           "cannot be asked now whether the orders were sent. Their order file is "
                                           "kept as %2; when the program starts or the send wizard opens, it is "
                                           "asked again and you are told whether they were sent.")
                                .arg(fileName, pendingName(fileName)));
    return rs->field(QStringLiteral("n")).toInt() > 0;
}

bool BatchSender::storedAfterBreak(const QString &fileName)
{
    if (!c_.isOpen())
        return false;
    GenConnectionClass::SyncedReads synced(c_);
    RecordSetPtr rs =
        c_.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM sentbatches WHERE FileName = ?"), {fileName});
    return rs && rs->field(QStringLiteral("n")).toInt() > 0;
}

} // namespace OrderSending
