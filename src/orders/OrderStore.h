#pragma once
// The one place where a new pending order is stored. Its numbers (the last used
// cheque number and so its series, the serial, the trace and the identifier) are
// taken again inside the save's transaction, under the branch's numbering lock,
// so that two workstations never store the same cheque numbers.
#include <QString>

class GenConnectionClass;

namespace OrderStore {

// An order as the entry window holds it; numbers as their boxes show them.
struct NewOrder {
    QString sortCode;
    QString bankInitials;
    QString seriesType;
    QString clientNo; // as chosen; stored filled with zeros to accountSize
    int accountSize = 10;
    QString clientName;
    QString alternateClientNo;
    QString accountType;
    QString currency;
    QString orderDate; // yyyy-MM-dd
    QString books;
    QString leaves;
    QString bookSize;
};

struct Numbers {
    QString trace;
    QString serial;
    QString start;
    QString end;
    QString orderId;
    bool operator==(const Numbers &o) const
    {
        return trace == o.trace && start == o.start && end == o.end && orderId == o.orderId;
    }
};

enum class SaveStatus {
    Saved,        // stored with the numbers shown
    NumbersTaken, // another workstation took them: nothing stored, numbers holds what is due now
    ClientGone,   // the client number is not (or no longer) registered in the branch
    Duplicate,    // an order with this identifier exists already
    NoSeries,     // the series could not be computed (its box was shown)
};

struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    Numbers numbers;
};

// The numbers an order would take now, read without a lock. Empty series when it
// cannot be computed (the rule showed why).
Numbers numbersFor(GenConnectionClass &c, const NewOrder &order);

// Stores the order as unauthorised pending, with its "Added Order" audit line,
// if, under the branch's lock, its series and identifier are still those shown
// and its client is still registered; it takes the trace due then. Shown
// without a series (the window could not compute one), only the trace is taken
// again and the blank series is stored as it stands. Retries a
// deadlock itself; VbError (plain words) when the server refuses, number
// Transaction::kBroken when the connection broke (its box was shown).
SaveResult saveOrder(GenConnectionClass &c, const NewOrder &order, const Numbers &shown);
// The same, storing whatever numbers are due at the save (never NumbersTaken),
// for work that showed no numbers before.
SaveResult saveOrder(GenConnectionClass &c, const NewOrder &order);

// What the window says when the save found its numbers taken or its client gone.
QString numbersTakenText(const Numbers &now);
QString clientGoneText(const QString &clientNo, const QString &sortCode);

} // namespace OrderStore
