#pragma once
// The statements of the receipt of delivered books, apart from the window so that
// they can be checked on their own.
#include "reports/ReportEngine.h"

#include <QDate>
#include <QString>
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

// Stores the receipt of one order: its sentorders mark and its finishedorders row,
// both or neither, only while the order is not yet received. TakenElsewhere: another
// workstation received it since the listing (nothing written). Broken: the
// connection broke (its box was shown); the order is received only if the server
// says so after the reconnect, and then Received is returned instead.
enum class Receipt { Received, TakenElsewhere, Failed, Broken };
Receipt markOrderReceived(GenConnectionClass &connection, const QString &orderId, const QString &deliveryNote,
                       const QString &user, const QDate &today);

// Where the printed list goes: the shared report viewer's load_Reports.
void loadReport(const QString &reportName, const ReportQuery &query);

// Called between the two writes of one receipt; tests break the connection there.
void setBetweenWritesObserver(std::function<void(GenConnectionClass &)> observer);

} // namespace ReceiveOrders
