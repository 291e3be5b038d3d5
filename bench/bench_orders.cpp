// bench_orders [--branches N] [--sent N] [--pending N] [--clients N]
// Fills a database of its own on the test server with sent and pending orders
// (100,000 and 10,000 by default, spread over 10 branches), then times the two
// things a clerk and an officer wait for: loading a client into the order entry
// window with its serial and series, and listing every unauthorised order in the
// authorisation window. Exits 1 when either misses its target (50 ms, 2 s).
#include "Median.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "orders/OrderListModel.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmRequestOrder.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

namespace {

struct Options {
    int branches = 10;
    int sent = 100000;
    int pending = 10000;
    int clients = 20000;
};

QString sortCodeOf(int branch) { return QString::number(10001 + branch); }
QString clientNoOf(int client) { return QStringLiteral("%1").arg(client + 1, 10, 10, QLatin1Char('0')); }

// Inserts rows in batches, so that the fill takes seconds, not minutes.
bool insertRows(TestEnv &env, const QString &head, int count, const std::function<QString(int)> &row)
{
    QStringList batch;
    for (int i = 0; i < count; ++i) {
        batch << row(i);
        if (batch.size() == 1000 || i == count - 1) {
            if (!env.exec(head + batch.join(QLatin1Char(','))))
                return false;
            batch.clear();
        }
    }
    return true;
}

bool fill(TestEnv &env, const Options &o)
{
    QTextStream out(stdout);
    out << "filling: " << o.branches << " branches, " << o.clients << " clients, " << o.sent << " sent and "
        << o.pending << " pending orders\n";
    out.flush();
    bool ok = insertRows(env, QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES "), o.branches,
                         [](int b) { return QStringLiteral("('%1', 'Branch %1')").arg(sortCodeOf(b)); });
    ok = ok && env.exec(QStringLiteral("INSERT INTO accounttypes (AccountType, IsEnabled) VALUES ('Current', 1), "
                                       "('Savings', 1)"));
    ok = ok && env.exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW'), ('USD')"));
    // Client c belongs to branch c % branches.
    ok = ok && insertRows(env,
                          QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                         "PreferedCurrency, PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "),
                          o.clients, [&](int c) {
                              return QStringLiteral("('%1', 'Client %2', '%3', '%4', 'ZMW', 'Medium', '', '0')")
                                  .arg(clientNoOf(c))
                                  .arg(c)
                                  .arg(sortCodeOf(c % o.branches),
                                       c % 2 ? QStringLiteral("Savings") : QStringLiteral("Current"));
                          });
    // Sent order i is the (i / clients + 1)th order of client i % clients; batches of 50 per branch.
    auto sentRow = [&](int i) {
        const int c = i % o.clients;
        const int serial = i / o.clients + 1;
        const qint64 end = qint64(serial) * 50;
        const QString branch = sortCodeOf(c % o.branches);
        // Most numbers zero-filled to 7 as sending writes them, some as the import without series does.
        const QString endText = i % 7 ? QStringLiteral("%1").arg(end, 7, 10, QLatin1Char('0'))
                                      : QStringLiteral(" %1").arg(end);
        return QStringLiteral("('%1', '%2', 'officer', 'XB-%2-%3-%4_%5', '%6', 'ZMW', '2025-06-01', ' 1', ' 50', "
                              "'Medium', '%7', '%8', 'Client %9', '%3', '')")
            .arg(QString::number(i / (50 * o.branches) + 1), branch, clientNoOf(c))
            .arg(serial, 3, 10, QLatin1Char('0'))
            .arg(end)
            .arg(c % 2 ? QStringLiteral("Savings") : QStringLiteral("Current"),
                 QStringLiteral("%1").arg(end - 49, 7, 10, QLatin1Char('0')), endText)
            .arg(c);
    };
    const QString orderColumns = QStringLiteral(
        "(OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, "
        "BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ");
    ok = ok && insertRows(env, QStringLiteral("INSERT INTO orders ") + orderColumns, o.sent, sentRow);
    ok = ok && env.exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) "
                                       "SELECT OrderTrace, OrderDate, OrderID, SortCode FROM orders"));
    // Pending orders: one more order for the first clients, none authorised yet.
    ok = ok && insertRows(env, QStringLiteral("INSERT INTO cachedorders ") + orderColumns, o.pending, [&](int i) {
        const int c = i % o.clients;
        const qint64 end = 1000000 + qint64(i) * 50;
        const QString branch = sortCodeOf(c % o.branches);
        return QStringLiteral("('%1', '%2', '', 'XB-%2-%3-%4_%5', 'Current', 'ZMW', '2026-03-05', '1', '50', "
                              "'Medium', '%6', '%7', 'Client %8', '%3', '')")
            .arg(QString::number(o.sent / (50 * o.branches) + 2), branch, clientNoOf(c))
            .arg(i / o.clients + 900)
            .arg(end)
            .arg(QStringLiteral("%1").arg(end - 49, 6, 10, QLatin1Char('0')),
                 QStringLiteral("%1").arg(end, 6, 10, QLatin1Char('0')))
            .arg(c);
    });
    ok = ok && env.exec(QStringLiteral("ANALYZE TABLE orders, orders_auto, cachedorders, clientdetails"));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--branches"))
            o.branches = std::max(1, value);
        else if (args.at(i) == QLatin1String("--sent"))
            o.sent = std::max(0, value);
        else if (args.at(i) == QLatin1String("--pending"))
            o.pending = std::max(0, value);
        else if (args.at(i) == QLatin1String("--clients"))
            o.clients = std::max(1, value);
    }

    Platform::RecordingDialogService boxes; // "Existing Order" and the like must not block
    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        out << "bench_orders: " << env.error() << "\n";
        return 2;
    }
    QElapsedTimer fillTime;
    fillTime.start();
    if (!fill(env, o)) {
        out << "bench_orders: the fill failed\n";
        return 2;
    }
    out << "filled in " << fillTime.elapsed() / 1000.0 << " s\n";

    env.setSetting(QStringLiteral("sortCode"), sortCodeOf(0));
    GenModule::Main();
    GenModule::currentUser = QStringLiteral("clerk");
    GenModule::bankInitials = QStringLiteral("XB");

    // Loading a client: every client of branch 0 among the first hundred, which
    // have sent orders and a pending one.
    std::vector<double> loads;
    for (const QString &seriesType : {QStringLiteral("Individual"), QStringLiteral("Running"),
                                      QStringLiteral("Account Type Running")}) {
        GenModule::SeriesType = seriesType;
        QElapsedTimer opening;
        opening.start();
        frmRequestOrder entry;
        if (seriesType == QLatin1String("Individual"))
            out << "opening the entry window (client list and trace): " << opening.nsecsElapsed() / 1e6 << " ms\n";
        auto *clients = entry.findChild<QComboBox *>(QStringLiteral("cboClientNo"));
        std::vector<double> times;
        for (int c = 0; c < 100 * o.branches && int(times.size()) < 30; c += o.branches) {
            clients->setEditText(clientNoOf(c));
            QElapsedTimer t;
            t.start();
            entry.cboClientNo_Click();
            times.push_back(t.nsecsElapsed() / 1e6);
            if (entry.isLoadingClient()) {
                out << "bench_orders: client " << clientNoOf(c) << " did not load\n";
                return 2;
            }
        }
        out << "client load and series (" << seriesType << "): median " << median(times) << " ms, max "
            << *std::max_element(times.begin(), times.end()) << " ms over " << times.size() << " clients\n";
        loads.insert(loads.end(), times.begin(), times.end());
    }

    frmAuthorizeOrder officer;
    officer.findChild<QComboBox *>(QStringLiteral("cboBranch"))->setEditText(QStringLiteral("All"));
    std::vector<double> listings;
    int listed = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        officer.cmdList_Click();
        officer.waitForRows();
        QApplication::processEvents();
        listings.push_back(t.nsecsElapsed() / 1e6);
        listed = officer.listModel()->rowCount();
    }
    out << "listing " << listed << " unauthorised orders: median " << median(listings) << " ms, max "
        << *std::max_element(listings.begin(), listings.end()) << " ms\n";

    const double loadMedian = median(loads), listMedian = median(listings);
    const bool ok = loadMedian < 50 && listMedian < 2000 && listed == o.pending;
    out << (ok ? "within targets" : "TARGET MISSED") << " (client load < 50 ms, listing < 2000 ms)\n";
    return ok ? 0 : 1;
}
