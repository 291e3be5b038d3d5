#pragma once
// The statements of the receipt of delivered books, apart from the window so that
// they can be checked on their own.
#include "reports/ReportEngine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class GenConnectionClass;

namespace ReceiveOrders {

enum class FilterKind { Trace, Dates, Client, All };

struct Filter {
    FilterKind kind = FilterKind::Trace;
    QString sortCode;
    QString trace; // as typed
    QDate from, to;
    QString client;
};

struct Statement {
    QString sql;
    QVariantList values;
};

// The sent orders of the branch not yet received, with the filter's condition.
Statement listStatement(const Filter &filter);
// The distinct clients, and the distinct traces, of the branch's receivable orders.
Statement clientListStatement(const QString &sortCode);
Statement traceListStatement(const QString &sortCode);
// The printed list: the branch's receivable orders under the filter, with the
// typed values bound.
ReportQuery printStatement(const Filter &filter);

// Receives the orders in one transaction with one audit line: each order's
// sentorders mark and finishedorders row, only while it is not yet received. An
// order another workstation received since the listing is left as it is. Work
// that lost to another workstation or node, or whose connection broke before its
// COMMIT and opened again on another address, runs again whole. progress is told
// the orders done of the total before each order and once more before COMMIT;
// returning false stops the receipt and stores nothing.
struct ReceiptResult {
    enum class Outcome {
        Received,  // received (those of another workstation listed apart); an empty list too
        Cancelled, // stopped before COMMIT: nothing stored
        Failed,    // nothing stored; message says why in plain words, or is empty when a box told it
        Unknown,   // the answer to COMMIT was lost and the server could not be asked; message says so
    };
    Outcome outcome = Outcome::Received;
    QStringList received, elsewhere;
    QString message;
};
using Progress = std::function<bool(int done, int total)>;
ReceiptResult receive(GenConnectionClass &connection, const QStringList &orderIds, const QString &deliveryNote,
                      const QString &user, const QDate &today, const Progress &progress = {});

// One order alone. TakenElsewhere: another workstation received it since the
// listing (nothing written). Broken: the connection broke and the receipt could
// not be run again (its box was shown); nothing is stored.
enum class Receipt { Received, TakenElsewhere, Failed, Broken };
Receipt markOrderReceived(GenConnectionClass &connection, const QString &orderId, const QString &deliveryNote,
                       const QString &user, const QDate &today);

// Where the printed list goes: the shared report viewer's load_Reports.
void loadReport(const QString &reportName, const ReportQuery &query);

// Called between the two writes of one receipt; tests break the connection there.
void setBetweenWritesObserver(std::function<void(GenConnectionClass &)> observer);

} // namespace ReceiveOrders
