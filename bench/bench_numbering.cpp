// bench_numbering [--small N] [--large N] [--clients N]
// Loading a client into the order entry window computes its serial, cheque series,
// identifier and trace through keys, so it takes about as long in a branch that
// has sent 100,000 orders as in one that has sent 10,000. Fills one branch with
// each (2,000 clients apiece) in a database of its own, times the load of 30
// clients of each branch under every series type, and prints the medians and
// their ratio (goal: at most 2, and under 10 ms).
#include "Median.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "orders/frmRequestOrder.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

// Numbers are one-based and zero-padded to ten digits: client 0 gives 0000000001 and client 2000
// gives 0000002001.
QString clientNoOf(int client) { return QStringLiteral("%1").arg(client + 1, 10, 10, QLatin1Char('0')); }

// Sends the rows as multi-row INSERTs, so head must end in VALUES. A count of 0 sends nothing and
// returns true; a failed statement ends the loop and leaves the earlier batches in the table.
bool insertRows(TestEnv &env, const QString &head, int count, const std::function<QString(int)> &row)
{
    QStringList batch;
    for (int i = 0; i < count; ++i) {
        batch << row(i);
        // The second test flushes the last, partly filled batch: 2,500 rows go out as 1,000, 1,000
        // and 500.
        if (batch.size() == 1000 || i == count - 1) {
            if (!env.exec(head + batch.join(QLatin1Char(','))))
                return false;
            batch.clear();
        }
    }
    return true;
}

// A branch whose clients have sent the given number of orders, a few pending ones too.
bool fillBranch(TestEnv &env, const QString &branch, int firstClient, int clients, int sent)
{
    // Once a step fails, ok stays false and short-circuiting skips the inserts after it.
    bool ok = env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES (?, ?)"),
                       {branch, QStringLiteral("Branch ") + branch});
    ok = ok && insertRows(env,
                          QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                         "PreferedCurrency, PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "),
                          clients, [&](int c) {
                              return QStringLiteral("('%1', 'Client %1', '%2', '%3', 'ZMW', 'Medium', '', '0')")
                                  .arg(clientNoOf(firstClient + c), branch,
                                       c % 2 ? QStringLiteral("Savings") : QStringLiteral("Current"));
                          });
    const QString columns = QStringLiteral(
        "(OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, "
        "BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ");
    ok = ok && insertRows(env, QStringLiteral("INSERT INTO orders ") + columns, sent, [&](int i) {
        // Orders are dealt round the clients, and the serial rises after each full round. With
        // 2,000 clients from 0, order 4001 goes to client 1 as its third: serial 3, cheques 000101
        // to 000150, trace 81, OrderID XB-10001-0000000002-003_150 in branch 10001.
        const int c = firstClient + i % clients;
        const int serial = i / clients + 1;
        const qint64 end = qint64(serial) * 50;
        return QStringLiteral("('%1', '%2', 'officer', 'XB-%2-%3-%4_%5', '%6', 'ZMW', '2025-06-01', '1', '50', "
                              "'Medium', '%7', '%8', 'Client %3', '%3', '')")
            .arg(QString::number(i / 50 + 1), branch, clientNoOf(c))
            .arg(serial, 3, 10, QLatin1Char('0'))
            .arg(end)
            .arg(c % 2 ? QStringLiteral("Savings") : QStringLiteral("Current"),
                 QStringLiteral("%1").arg(end - 49, 6, 10, QLatin1Char('0')),
                 QStringLiteral("%1").arg(end, 6, 10, QLatin1Char('0')));
    });
    // Copied from the orders just inserted, so this has to come after them; trace, date and
    // identifier then agree in both tables.
    ok = ok && env.exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) SELECT "
                                       "OrderTrace, OrderDate, OrderID, SortCode FROM orders WHERE SortCode = ?"),
                        {branch});
    ok = ok && insertRows(env, QStringLiteral("INSERT INTO cachedorders ") + columns, 100, [&](int i) {
        // Steps of seven, as in the timed loads, so with the default 2,000 clients the first 30
        // pending orders belong to the 30 clients that are timed.
        const int c = firstClient + i * 7 % clients;
        // Serials from 900 and end numbers from 900050 keep the pending rows clear of the sent
        // ones at the default sizes; i = 7 gives 907_900057. Their trace lies past the last sent
        // one: 10,000 sent orders end at trace 200, and these take 202.
        return QStringLiteral("('%1', '%2', '', 'XB-%2-%3-9%4_%5', 'Current', 'ZMW', '2026-03-05', '1', '50', "
                              "'Medium', '900001', '%5', 'Client %3', '%3', '')")
            .arg(QString::number(sent / 50 + 2), branch, clientNoOf(c))
            .arg(i, 2, 10, QLatin1Char('0'))
            .arg(900050 + i);
    });
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    int small = 10000, large = 100000, clients = 2000;
    const QStringList args = app.arguments();
    // Options are read in name and value pairs: an unknown name is skipped with its value, a name
    // without a value is ignored, and a value that is not a number becomes 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = std::max(1, args.at(i + 1).toInt());
        if (args.at(i) == QLatin1String("--small"))
            small = value;
        else if (args.at(i) == QLatin1String("--large"))
            large = value;
        else if (args.at(i) == QLatin1String("--clients"))
            clients = value;
    }

    Platform::RecordingDialogService boxes;
    TestEnv env(QStringLiteral("benchnumbering"));
    if (!env.ok()) {
        out << "bench_numbering: " << env.error() << "\n";
        return 2;
    }
    const QString smallBranch = QStringLiteral("10001"), largeBranch = QStringLiteral("10002");
    out << "filling: " << small << " and " << large << " sent orders in two branches\n";
    out.flush();
    // The second branch's clients start where the first's end, so no client number occurs in both.
    // ANALYZE runs last so that the optimizer's statistics describe the filled tables.
    if (!env.exec(QStringLiteral("INSERT INTO accounttypes (AccountType, IsEnabled) VALUES ('Current', 1), "
                                 "('Savings', 1)"))
        || !env.exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW')"))
        || !fillBranch(env, smallBranch, 0, clients, small) || !fillBranch(env, largeBranch, clients, clients, large)
        || !env.exec(QStringLiteral("ANALYZE TABLE orders, orders_auto, cachedorders, clientdetails"))) {
        out << "bench_numbering: the fill failed\n";
        return 2;
    }

    env.setSetting(QStringLiteral("sortCode"), smallBranch);
    GenModule::Main();
    GenModule::currentUser = QStringLiteral("clerk");
    // The same prefix as in the OrderIDs the fill wrote.
    GenModule::bankInitials = QStringLiteral("XB");

    // The median load of 30 clients of a branch, each loaded 3 times.
    const auto loads = [&](const QString &branch, int firstClient) {
        // Set before the window is built, and a new window is built for each call, so none is
        // carried over from the other branch or series type.
        env.setSetting(QStringLiteral("sortCode"), branch);
        frmRequestOrder entry;
        auto *box = entry.findChild<QComboBox *>(QStringLiteral("cboClientNo"));
        std::vector<double> times;
        // Goes through all 30 clients before repeating one, giving 90 samples.
        for (int round = 0; round < 3; ++round)
            for (int c = 0; c < 30; ++c) {
                // The last client is 29 * 7 = 203 past the first, so a branch needs at least 204
                // clients. The text is entered before the timer starts and is not part of the
                // time.
                box->setEditText(clientNoOf(firstClient + c * 7));
                QElapsedTimer t;
                t.start();
                entry.cboClientNo_Click();
                times.push_back(t.nsecsElapsed() / 1e6);
                // A load still running when the click returns would be timed only in part, so -1
                // marks the whole measurement as failed.
                if (entry.isLoadingClient())
                    return -1.0;
            }
        return median(times);
    };
    bool ok = true;
    for (const QString &seriesType : {QStringLiteral("Individual"), QStringLiteral("Running"),
                                      QStringLiteral("Account Type Running")}) {
        GenModule::SeriesType = seriesType;
        const double a = loads(smallBranch, 0), b = loads(largeBranch, clients);
        if (a < 0 || b < 0) {
            out << "bench_numbering: a client did not load\n";
            return 2;
        }
        out << QStringLiteral("%1: %2 sent orders %3 ms, %4 sent orders %5 ms, ratio %6\n")
                   .arg(seriesType)
                   .arg(small)
                   .arg(a, 0, 'f', 2)
                   .arg(large)
                   .arg(b, 0, 'f', 2)
                   .arg(b / a, 0, 'f', 2);
        const QString name = seriesType.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
        out << QStringLiteral("ratio numbering_%1 %2 goal 2\n").arg(name).arg(b / a, 0, 'f', 2);
        // Here the value is the large branch's median in milliseconds, not a quotient, printed in
        // the same line format.
        out << QStringLiteral("ratio numbering_ms_%1 %2 goal 10\n").arg(name).arg(b, 0, 'f', 2);
        // A miss is kept while the remaining series types still run and print. The test uses
        // unrounded values, so 2.004 misses although it prints as 2.00.
        ok = ok && b / a <= 2 && b < 10;
    }
    out << (ok ? "within goals" : "GOAL MISSED") << " (ratio at most 2, under 10 ms)\n";
    // Exit status 1 means a goal was missed; 2, returned earlier, means nothing could be concluded
    // because the database, the fill or a load failed.
    return ok ? 0 : 1;
}
