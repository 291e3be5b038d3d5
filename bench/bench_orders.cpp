// bench_orders [--clients N] [--sent-per-client N | --sent N] [--pending N] [--rounds N]
// Does the order entry window slow down as its branch gets more clients? One
// database holds the same clients and orders twice (20,000 clients, 5 sent orders
// each, 10,000 pending by default): once in one branch of 20,000 clients, once
// spread over ten branches of 2,000. Each round, in turns, opens the entry window
// in the large branch and in one small one under each series type and picks the
// same 30 clients in both (clients that have sent orders, the first ones a pending
// one too). --sent N gives each layout N sent orders in all. Prints the medians
// over the rounds and "ratio" lines: a pick and an opening in the large branch
// against the small one (goal 2), a pick in the large branch in ms (goal 10).
// Then lists every unauthorised order in the authorisation window (goal 2 s).
// Exits 1 when a goal is missed.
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
#include <functional>
#include <map>

namespace {

struct Options {
    int clients = 20000;
    int sentPerClient = 5;
    int pending = 10000;
    int rounds = 5;
};

const QString kLarge = QStringLiteral("10001");
constexpr int kSmallBranches = 10;
// Small branch b of the spread layout.
QString smallBranch(int b) { return QString::number(20001 + b); }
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

// One layout: branchOf(c) holds client c, its sent and pending orders.
bool fillLayout(TestEnv &env, const Options &o, const std::function<QString(int)> &branchOf)
{
    bool ok = insertRows(env,
                         QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                        "PreferedCurrency, PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "),
                         o.clients, [&](int c) {
                             return QStringLiteral("('%1', 'Client %2', '%3', '%4', 'ZMW', 'Medium', '', '0')")
                                 .arg(clientNoOf(c))
                                 .arg(c)
                                 .arg(branchOf(c), c % 2 ? QStringLiteral("Savings") : QStringLiteral("Current"));
                         });
    // Sent order i is the (i / clients + 1)th order of client i % clients, in batches of 50.
    auto sentRow = [&](int i) {
        const int c = i % o.clients;
        const int serial = i / o.clients + 1;
        const qint64 end = qint64(serial) * 50;
        // Most numbers zero-filled to 7 as sending writes them, some as the import without series does.
        const QString endText = i % 7 ? QStringLiteral("%1").arg(end, 7, 10, QLatin1Char('0'))
                                      : QStringLiteral(" %1").arg(end);
        return QStringLiteral("('%1', '%2', 'officer', 'XB-%2-%3-%4_%5', '%6', 'ZMW', '2025-06-01', ' 1', ' 50', "
                              "'Medium', '%7', '%8', 'Client %9', '%3', '')")
            .arg(QString::number(i / 500 + 1), branchOf(c), clientNoOf(c))
            .arg(serial, 3, 10, QLatin1Char('0'))
            .arg(end)
            .arg(c % 2 ? QStringLiteral("Savings") : QStringLiteral("Current"),
                 QStringLiteral("%1").arg(end - 49, 7, 10, QLatin1Char('0')), endText)
            .arg(c);
    };
    const QString orderColumns = QStringLiteral(
        "(OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, "
        "BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ");
    ok = ok && insertRows(env, QStringLiteral("INSERT INTO orders ") + orderColumns, o.clients * o.sentPerClient, sentRow);
    // Pending orders: one more order for the first clients, none authorised yet.
    ok = ok && insertRows(env, QStringLiteral("INSERT INTO cachedorders ") + orderColumns, o.pending, [&](int i) {
        const int c = i % o.clients;
        const qint64 end = 1000000 + qint64(i) * 50;
        return QStringLiteral("('%1', '%2', '', 'XB-%2-%3-%4_%5', 'Current', 'ZMW', '2026-03-05', '1', '50', "
                              "'Medium', '%6', '%7', 'Client %8', '%3', '')")
            .arg(QString::number(o.clients * o.sentPerClient / 500 + 2), branchOf(c), clientNoOf(c))
            .arg(i / o.clients + 900)
            .arg(end)
            .arg(QStringLiteral("%1").arg(end - 49, 6, 10, QLatin1Char('0')),
                 QStringLiteral("%1").arg(end, 6, 10, QLatin1Char('0')))
            .arg(c);
    });
    return ok;
}

bool fill(TestEnv &env, const Options &o)
{
    QTextStream out(stdout);
    out << "filling: " << o.clients << " clients with " << o.sentPerClient << " sent orders each and " << o.pending
        << " pending orders, in one branch and again over " << kSmallBranches << " branches\n";
    out.flush();
    QStringList branches{QStringLiteral("('%1', 'Large')").arg(kLarge)};
    for (int b = 0; b < kSmallBranches; ++b)
        branches << QStringLiteral("('%1', 'Small %2')").arg(smallBranch(b)).arg(b);
    bool ok = env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ") + branches.join(QLatin1Char(',')));
    ok = ok && env.exec(QStringLiteral("INSERT INTO accounttypes (AccountType, IsEnabled) VALUES ('Current', 1), "
                                       "('Savings', 1)"));
    ok = ok && env.exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW'), ('USD')"));
    ok = ok && fillLayout(env, o, [](int) { return kLarge; });
    ok = ok && fillLayout(env, o, [](int c) { return smallBranch(c % kSmallBranches); });
    ok = ok && env.exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) "
                                       "SELECT OrderTrace, OrderDate, OrderID, SortCode FROM orders"));
    ok = ok && env.exec(QStringLiteral("ANALYZE TABLE orders, orders_auto, cachedorders, clientdetails"));
    return ok;
}

struct Times {
    std::vector<double> open, pick; // one round's
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    Options o;
    const QStringList args = app.arguments();
    int sent = -1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--clients"))
            o.clients = std::max(kSmallBranches * 30, value);
        else if (args.at(i) == QLatin1String("--sent-per-client"))
            o.sentPerClient = std::max(1, value);
        else if (args.at(i) == QLatin1String("--sent"))
            sent = value;
        else if (args.at(i) == QLatin1String("--pending"))
            o.pending = std::max(0, value);
        else if (args.at(i) == QLatin1String("--rounds"))
            o.rounds = std::max(5, value);
    }
    if (sent >= 0)
        o.sentPerClient = std::max(1, sent / o.clients);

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

    env.setSetting(QStringLiteral("sortCode"), kLarge);
    GenModule::Main();
    GenModule::currentUser = QStringLiteral("clerk");
    GenModule::bankInitials = QStringLiteral("XB");

    // The window opened in a branch (it reads the branch from the settings) and
    // the same 30 clients picked: those of the first small branch, all of which
    // have sent orders, the first ones a pending order too.
    const auto round = [&](const QString &branch, Times &times) {
        boxes.clear();
        env.setSetting(QStringLiteral("sortCode"), branch);
        QElapsedTimer opening;
        opening.start();
        frmRequestOrder entry;
        times.open.push_back(opening.nsecsElapsed() / 1e6);
        auto *clients = entry.findChild<QComboBox *>(QStringLiteral("cboClientNo"));
        for (int c = 0; c < 30 * kSmallBranches; c += kSmallBranches) {
            clients->setEditText(clientNoOf(c));
            QElapsedTimer t;
            t.start();
            entry.cboClientNo_Click();
            times.pick.push_back(t.nsecsElapsed() / 1e6);
            if (entry.isLoadingClient()) {
                out << "bench_orders: client " << clientNoOf(c) << " did not load in " << branch << ": "
                    << boxes.titles().join(QStringLiteral(", ")) << " " << boxes.lastText() << "\n";
                return false;
            }
        }
        return true;
    };
    const QStringList seriesTypes{QStringLiteral("Individual"), QStringLiteral("Running"),
                                  QStringLiteral("Account Type Running")};
    // By series type, then large and small: each round's medians.
    std::map<QString, std::vector<double>> largePick, smallPick;
    std::vector<double> largeOpen, smallOpen;
    for (int r = 0; r < o.rounds; ++r) {
        for (const QString &seriesType : seriesTypes) {
            GenModule::SeriesType = seriesType;
            Times large, small;
            // Turn about, so that neither always runs on what the other warmed.
            const bool largeFirst = r % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool isLarge = (turn == 0) == largeFirst;
                if (!round(isLarge ? kLarge : smallBranch(0), isLarge ? large : small))
                    return 2;
            }
            largePick[seriesType].push_back(median(large.pick));
            smallPick[seriesType].push_back(median(small.pick));
            largeOpen.insert(largeOpen.end(), large.open.begin(), large.open.end());
            smallOpen.insert(smallOpen.end(), small.open.begin(), small.open.end());
        }
        out << "round " << r + 1 << " of " << o.rounds << " done\n";
        out.flush();
    }

    bool met = true;
    const int smallClients = o.clients / kSmallBranches;
    for (const QString &seriesType : seriesTypes) {
        const double l = median(largePick[seriesType]), s = median(smallPick[seriesType]);
        out << QStringLiteral("pick (%1): %2 clients %3 ms, %4 clients %5 ms (medians of %6 rounds)\n")
                   .arg(seriesType)
                   .arg(o.clients)
                   .arg(l, 0, 'f', 2)
                   .arg(smallClients)
                   .arg(s, 0, 'f', 2)
                   .arg(o.rounds);
        QString name = seriesType.toLower();
        out.flush();
        ratioLine(QStringLiteral("pick_%1_vs_%2_%3").arg(o.clients).arg(smallClients).arg(name), l / s, 2);
        ratioLine(QStringLiteral("pick_ms_%1").arg(name), l, 10);
        met = met && l / s <= 2 && l < 10;
    }
    const double lo = median(largeOpen), so = median(smallOpen);
    out << QStringLiteral("opening the window: %1 clients %2 ms, %3 clients %4 ms\n")
               .arg(o.clients)
               .arg(lo, 0, 'f', 2)
               .arg(smallClients)
               .arg(so, 0, 'f', 2);
    out.flush();
    ratioLine(QStringLiteral("open_%1_vs_%2").arg(o.clients).arg(smallClients), lo / so, 2);
    met = met && lo / so <= 2;

    frmAuthorizeOrder officer;
    officer.findChild<QComboBox *>(QStringLiteral("cboBranch"))->setEditText(QStringLiteral("All"));
    std::vector<double> listings;
    int listed = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        officer.cmdList_Click();
        officer.waitForRows();
        QApplication::processEvents();
        listings.push_back(t.nsecsElapsed() / 1e6);
        listed = officer.listModel()->rowCount();
    }
    const double listMedian = median(listings);
    out << "listing " << listed << " unauthorised orders: median " << listMedian << " ms, max "
        << worstOf(listings) << " ms\n";
    out.flush();
    ratioLine(QStringLiteral("authorisation_list_s"), listMedian / 1000, 2);
    met = met && listMedian < 2000 && listed == 2 * o.pending;
    out << (met ? "within goals" : "GOAL MISSED") << "\n";
    return met ? 0 : 1;
}
