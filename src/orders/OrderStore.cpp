#include "orders/OrderStore.h"

#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "orders/OrderNumbering.h"
#include "orders/OrderSql.h"

namespace OrderStore {

using namespace OrderNumbering;

Numbers numbersFor(GenConnectionClass &c, const NewOrder &o)
{
    Numbers n;
    n.trace = nextOrderTrace(c, o.sortCode);
    n.serial = clientOrderSerial(c, o.sortCode, o.clientNo);
    const std::optional<qint64> last = lastUsedChequeNo(c, o.seriesType, o.sortCode, o.clientNo, o.accountType);
    if (!last)
        return n;
    n.start = firstChequeNo(*last);
    n.end = lastChequeNo(n.start, o.leaves, o.books);
    n.orderId = composeOrderID(o.bankInitials, o.sortCode, o.clientNo, n.serial, n.end);
    return n;
}

SaveResult saveOrder(GenConnectionClass &c, const NewOrder &o, const Numbers &shown)
{
    SaveResult result;
    // A series the window could not compute (it said why) is stored as it stands,
    // blank; its trace is still taken at the save.
    const bool withSeries = !(shown.start.isEmpty() && shown.end.isEmpty());
    Transaction::Outcome outcome;
    try {
        outcome = Transaction::run(c, [&] {
            Transaction::lockNumbering(c, {o.sortCode});
            // Held to the end, so that no other workstation deletes or renumbers the
            // client before this order is in.
            RecordSetPtr client = OrderSql::query(
                c, QStringLiteral("SELECT ClientNo FROM clientdetails WHERE ClientNo = ? AND SortCode = ? LOCK IN SHARE MODE"),
                {o.clientNo, o.sortCode});
            if (client->eof()) {
                result.status = SaveStatus::ClientGone;
                return false;
            }
            if (withSeries) {
                result.numbers = numbersFor(c, o);
            } else {
                result.numbers = shown;
                result.numbers.trace = nextOrderTrace(c, o.sortCode);
            }
            if (withSeries && result.numbers.start.isEmpty()) {
                result.status = SaveStatus::NoSeries;
                return false;
            }
            if (!(result.numbers == shown)) {
                result.status = SaveStatus::NumbersTaken;
                return false;
            }
            const bool stored = c.GetRecordSet(
                QStringLiteral("INSERT INTO cachedorders (OrderTrace, Sortcode, AuthorisedBy, OrderID, AccountType, "
                               "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                               "ClientName, ClientNo, AlternateClientNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {result.numbers.trace, o.sortCode, QStringLiteral(""), result.numbers.orderId, o.accountType, o.currency,
                 o.orderDate, o.books, o.leaves, o.bookSize, result.numbers.start, result.numbers.end, o.clientName,
                 leftPadZeros(o.clientNo, o.accountSize), o.alternateClientNo}) != nullptr;
            if (!stored && c.lastWasDuplicateKey()) {
                result.status = SaveStatus::Duplicate;
                return false;
            }
            if (!stored)
                throw VbError(c.lastNativeCode().toInt(), Transaction::failureText(c));
            result.status = SaveStatus::Saved;
            return true;
        });
    } catch (const VbError &) {
        if (result.status == SaveStatus::Duplicate)
            return result; // told by the caller in its own words
        throw;
    }
    if (outcome == Transaction::Outcome::CommitUnknown) {
        // The answer to COMMIT was lost: the identifier tells whether it is in.
        RecordSetPtr rs = c.GetRecordSet(
            QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders WHERE OrderID = ? AND StartingChequeNo = ? AND "
                           "EndChequeNo = ? AND OrderTrace = ?"),
            {result.numbers.orderId, result.numbers.start, result.numbers.end, result.numbers.trace});
        if (!rs)
            throw VbError(Transaction::kBroken,
                          QStringLiteral("The answer of the server to the saving of order %1 was lost, and the server "
                                         "cannot be asked now whether it was stored. Look for it in the review "
                                         "window before placing it again.")
                              .arg(result.numbers.orderId));
        rs->moveFirst();
        if (rs->field(QStringLiteral("n")).toInt() == 0)
            throw VbError(Transaction::kBroken,
                          QStringLiteral("The connection to the server broke while order %1 was being saved; it was "
                                         "not stored. Please place it again.")
                              .arg(result.numbers.orderId));
        result.status = SaveStatus::Saved;
    }
    return result;
}

QString numbersTakenText(const Numbers &now)
{
    return QStringLiteral("The numbers shown were taken meanwhile by another workstation, which placed or sent orders "
                          "of this branch, so this order has not been saved. The window now shows its new cheque "
                          "series %1 to %2, identifier %3 and trace %4; place the order again to save it with them.")
        .arg(now.start, now.end, now.orderId, now.trace);
}

QString clientGoneText(const QString &clientNo, const QString &sortCode)
{
    return QStringLiteral("The client account number %1 is no longer registered in branch %2; another workstation may "
                          "have renumbered or deleted it. The order has not been saved. Please select the client "
                          "number from the combo again.")
        .arg(clientNo, sortCode);
}

} // namespace OrderStore
