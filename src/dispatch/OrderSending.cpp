#include "dispatch/OrderSending.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "dispatch/OrderFile.h"
#include "dispatch/encryptModule.h"
#include "orders/OrderNumbering.h"
#include "platform/Cp1252.h"

#include <QCryptographicHash>
#include <QFile>
#include <vector>

namespace OrderSending {

namespace {

constexpr int kLockWaitSeconds = 20;

// The values of one order as the sent registers store them.
struct OrderMove {
    QVariant orderTrace;
    QString sortCode, authorisedBy, orderId, accountType, currencyName, orderDate, books, leaves, bookSize,
        start7, end7, clientName, client10, alternate, clientNoStored, lastChequeNo, history14;
};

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
    return m;
}

QString branchFilter(bool branchOnly) { return branchOnly ? QStringLiteral(" AND SortCode = ?") : QString(); }

} // namespace

QString listingStatement(bool branchOnly)
{
    return QStringLiteral("SELECT OrderTrace, Sortcode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
                          "CURDATE() AS orderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                          "ClientName, ClientNo, AlternateClientNo FROM cachedorders WHERE AuthorisedBy <> ''")
           + branchFilter(branchOnly);
}

QString pendingCountStatement(bool branchOnly)
{
    return QStringLiteral("SELECT COUNT(OrderID) AS n FROM cachedorders WHERE 1 = 1") + branchFilter(branchOnly);
}

QString nextOrderTrace(GenConnectionClass &c, const QString &sortCode)
{
    return OrderNumbering::nextOrderTrace(c, sortCode);
}

QString BatchSender::padWithZeros(const QString &text, int width) { return GenModule::PadZeros(text, width); }

void BatchSender::failStatement()
{
    QString why = c_.lastError().databaseText().trimmed();
    if (why.isEmpty())
        why = c_.lastError().text().trimmed();
    throw VbError(3146, QStringLiteral("The orders were not sent: %1. Nothing was moved and no order file was kept.")
                            .arg(why));
}

// Two workstations sending for one branch must not take the same trace: the
// branch's trace is read and used while holding a server lock named after it.
QString BatchSender::takeBranchLock(const QString &sortCode)
{
    const QString name = QStringLiteral("pqtrace_")
                         + QString::fromLatin1(QCryptographicHash::hash((c_.databaseName() + QLatin1Char('\n') + sortCode)
                                                                            .toUtf8(),
                                                                        QCryptographicHash::Sha1)
                                                   .toHex());
    if (!c_.GetRecordSet(QStringLiteral("SET @pelquin_trace_lock = GET_LOCK(?, ?)"), {name, kLockWaitSeconds}))
        failStatement();
    RecordSetPtr rs = c_.GetRecordSet(QStringLiteral("SELECT @pelquin_trace_lock AS got"));
    if (!rs)
        failStatement();
    if (rs->field(QStringLiteral("got")).toInt() != 1)
        throw VbError(3146, QStringLiteral("Another workstation is sending the orders of branch %1. Nothing was "
                                           "moved; please send again in a moment.")
                                .arg(sortCode));
    return name;
}

void BatchSender::releaseBranchLock(const QString &name)
{
    if (!name.isEmpty() && c_.isOpen())
        c_.GetRecordSet(QStringLiteral("DO RELEASE_LOCK(?)"), {name});
}

BatchResult BatchSender::send(RecordSet &listed, const BatchInputs &in)
{
    // Everything that can refuse an order is checked before anything is stored.
    std::vector<OrderMove> moves;
    moves.reserve(listed.recordCount());
    QString text;
    listed.moveFirst(); // an empty batch is the caller's error (3021)
    for (; !listed.eof(); listed.moveNext()) {
        text += OrderFile::orderTextLine(listed, in.bankInitials);
        text += QLatin1String("\r\n");
        moves.push_back(prepareMove(listed));
    }
    bool encoded = true;
    const QByteArray scrambled = encryptModule::scrambleBytes(Platform::encodeCp1252(text, &encoded));
    Q_ASSERT(encoded); // each field was checked against the code page

    const QString traceDate = in.today.toString(QStringLiteral("yyyy-MM-dd"));
    // The sending date is written without leading zeros (2024-3-7).
    const QString dateSent = QStringLiteral("%1-%2-%3").arg(in.today.year()).arg(in.today.month()).arg(in.today.day());

    BatchResult result;
    result.orderCount = int(moves.size());
    QString lock;
    QString written;
    if (!c_.beginTrans())
        failStatement();
    try {
        lock = takeBranchLock(in.sortCode);
        result.batchTrace = nextOrderTrace(c_, in.sortCode);
        for (size_t i = 0; i < moves.size(); ++i) {
            const OrderMove &m = moves[i];
            if (!c_.GetRecordSet(QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) "
                                                "VALUES (?, ?, ?, ?)"),
                                 {result.batchTrace, traceDate, m.orderId, m.sortCode})
                || !c_.GetRecordSet(QStringLiteral("INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                                   "AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, "
                                                   "StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) "
                                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                    {m.orderTrace, m.sortCode, m.authorisedBy, m.orderId, m.accountType, m.currencyName,
                                     m.orderDate, m.books, m.leaves, m.bookSize, m.start7, m.end7, m.clientName,
                                     m.client10, m.alternate})
                || !c_.GetRecordSet(QStringLiteral("UPDATE clientdetails SET LastChequeNo = ? "
                                                   "WHERE SortCode = ? AND ClientNo = ?"),
                                    {m.lastChequeNo, m.sortCode, m.clientNoStored})
                || !c_.GetRecordSet(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {m.orderId})
                || !c_.GetRecordSet(QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer, Comments) "
                                                   "VALUES (?, ?, ?, ?)"),
                                    {m.orderId, dateSent, in.user, in.note})
                || !c_.GetRecordSet(QStringLiteral("INSERT INTO orderhistory (clientNo, orderID, dateOrdered, "
                                                   "accountType, SortCode, EndLeafNo, AlternateClientNo) "
                                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                    {m.history14, m.orderId, m.orderDate, m.accountType, m.sortCode, m.end7,
                                     m.alternate}))
                failStatement();
            if (afterEachOrder)
                afterEachOrder(int(i), c_);
        }
        if (onProgress)
            onProgress(QStringLiteral("Encrypting and writing to file"));
        written = OrderFile::write(scrambled,
                                   OrderFile::fileName(in.today, in.sortCode, result.batchTrace, result.orderCount));
        if (!c_.commitTrans())
            failStatement();
    } catch (const VbError &) {
        // A file without its orders stored would be printed twice at the next send.
        if (!written.isEmpty())
            QFile::remove(written);
        if (c_.isOpen())
            c_.rollbackTrans();
        releaseBranchLock(lock);
        throw;
    }
    releaseBranchLock(lock);
    result.filePath = written;
    return result;
}

} // namespace OrderSending
