// bench_send_orders [COUNT...] (2,000 and 8,000 orders, then the listing of 100,000, by default)
// bench_send_orders --listing [COUNT] (100,000 orders by default)
// Sends COUNT authorised orders through the wizard on the test server (listing,
// moving with the audit lines, scrambling, writing) and times the same moves
// made by the mariadb command-line client as set statements run by the server
// (INSERT ... SELECT and DELETE over the branch's authorised orders) in one
// transaction; prints both, their ratio
// (goal: at most 3) and the time an order, which should stay flat as COUNT grows.
// With --listing: the wizard's first step, from the click until the last row is
// in the list, against the mariadb client reading the same rows (its own start
// taken off), in interleaved rounds on fresh tables, and the longest time the
// window's thread went without serving its events (goals: 1.5 and 100 ms).
// Run with the test server's settings, e.g.
//   PELQUIN_DB_DIR=/work/pqdb QT_QPA_PLATFORM=offscreen build/bench/bench_send_orders 2000 8000
#include "ListTiming.h"
#include "Median.h"
#include "../tests/dispatch/DispatchFixture.h"
#include "core/GenModule.h"
#include "dispatch/OrderSending.h"
#include "dispatch/frmSendOrderWizard.h"
#include "orders/OrderList.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTextStream>
#include <QTreeView>
#include <algorithm>
#include <vector>

namespace {

const QStringList kSentTables{QStringLiteral("cachedorders"), QStringLiteral("clientdetails"),
                              QStringLiteral("orders"),       QStringLiteral("orders_auto"),
                              QStringLiteral("sentorders"),   QStringLiteral("orderhistory"),
                              QStringLiteral("sentbatches"),  QStringLiteral("users_logs")};

// The pending orders and their clients, in a few large statements; every earlier
// run's rows and order files are gone first.
void seed(TestEnv &env, int count)
{
    env.truncate(kSentTables);
    QDir orders(env.programDir() + QStringLiteral("/orders"));
    for (const QString &f : orders.entryList(QDir::Files | QDir::Hidden))
        orders.remove(f);
    QStringList rows, clients;
    for (int i = 1; i <= count; ++i) {
        const QString client = QString::number(100000 + i);
        rows << QStringLiteral("('7', '10001', 'supervisor', 'EB-10001-%1-001_150', 'Current', 'ZMW', '2024-01-02', "
                               "'1', '50', 'Medium', '000101', '000150', 'Client %2 Ltd', '%1', 'ALT')")
                    .arg(client)
                    .arg(i);
        clients << QStringLiteral("('%1', 'Client %2 Ltd', '10001', '100')").arg(client).arg(i);
        if (rows.size() == 500 || i == count) {
            env.exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                                    "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                    "EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ")
                     + rows.join(QLatin1Char(',')));
            env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES ")
                     + clients.join(QLatin1Char(',')));
            rows.clear();
            clients.clear();
        }
    }
}

// The send's moves written as set statements that the server runs over the
// branch's authorised orders, with the listing read and its audit lines.
QByteArray referenceScript(int count)
{
    const QString in = QStringLiteral(" WHERE SortCode = '10001' AND AuthorisedBy <> ''");
    QString sql;
    sql += QStringLiteral("SELECT OrderTrace, Sortcode, AuthorisedBy, OrderID, AccountType, CurrencyName, CURDATE(), "
                          "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                          "AlternateClientNo FROM cachedorders WHERE AuthorisedBy <> '' AND SortCode = '10001';\n");
    // The same work as the program: the branch's numbering lock first, then the
    // listed orders read again under row locks; the audit lines in the transaction.
    sql += QStringLiteral("START TRANSACTION;\nINSERT INTO numberingscopes (SortCode, Writes) VALUES ('10001', 1) "
                          "ON DUPLICATE KEY UPDATE Writes = Writes + 1;\n");
    sql += QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) SELECT 'bench', 'Sent Order', "
                          "CONCAT(OrderID, ' for ', ClientNo) FROM cachedorders")
           + in + QStringLiteral(";\n");
    sql += QStringLiteral("SELECT OrderID, OrderTrace, SortCode, AuthorisedBy, AccountType, CurrencyName, NoofBooks, "
                          "NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                          "AlternateClientNo FROM cachedorders")
           + in + QStringLiteral(" FOR UPDATE;\n");
    sql += QStringLiteral("INSERT INTO orders_auto (OrderTrace, TraceDate, OrderID, SortCode) "
                          "SELECT '1', CURDATE(), OrderID, SortCode FROM cachedorders")
           + in + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
                          "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                          "ClientNo, AlternateClientNo) SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                          "CurrencyName, CURDATE(), NoofBooks, NoOfLeaves, BookSize, LPAD(StartingChequeNo, 7, '0'), "
                          "LPAD(EndChequeNo, 7, '0'), ClientName, LPAD(ClientNo, 10, '0'), AlternateClientNo "
                          "FROM cachedorders")
           + in + QStringLiteral(";\n");
    sql += QStringLiteral("UPDATE clientdetails c JOIN cachedorders o ON o.SortCode = c.SortCode AND o.ClientNo = "
                          "c.ClientNo SET c.LastChequeNo = o.EndChequeNo + 0 WHERE o.SortCode = '10001' AND o.AuthorisedBy <> '';\n");
    sql += QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, Authorizer, Comments) "
                          "SELECT OrderID, CURDATE(), 'bench', 'note' FROM cachedorders")
           + in + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO orderhistory (clientNo, orderID, dateOrdered, accountType, SortCode, EndLeafNo, "
                          "AlternateClientNo) SELECT ClientNo, OrderID, CURDATE(), AccountType, SortCode, "
                          "LPAD(EndChequeNo, 7, '0'), AlternateClientNo FROM cachedorders")
           + in + QStringLiteral(";\n");
    sql += QStringLiteral("DELETE FROM cachedorders") + in + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO sentbatches (FileName, SortCode, BatchTrace, OrderCount, DateSent, SentBy) "
                          "VALUES ('bench.txt', '10001', '1', %1, NOW(), 'bench');\nCOMMIT;\n")
               .arg(count);
    return sql.toUtf8();
}

// The wizard's listing through its window against the client's read of the same rows.
int listingBench(TestEnv &env, int count, QTextStream &out)
{
    constexpr int kRounds = 5;
    seed(env, count);
    const QString sql = ListTiming::withValues(env, OrderSending::listingStatement(true), {QStringLiteral("10001")});
    std::vector<double> program, client, stalls;
    for (int round = 0; round < kRounds; ++round) {
        {
            frmSendOrderWizard wizard;
            wizard.show();
            OrderListModel *model = OrderList::model(wizard.findChild<QTreeView *>(QStringLiteral("lstAuthorizeOrders")));
            ListTiming::StallMeter meter;
            meter.start();
            QElapsedTimer t;
            t.start();
            wizard.cmdContinueStep1_Click();
            while (model->listing() && t.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            QCoreApplication::processEvents();
            program.push_back(t.nsecsElapsed() / 1e6);
            stalls.push_back(meter.stop());
            if (model->rowCount() != count) {
                out << "the wizard listed " << model->rowCount() << " of " << count << " orders\n";
                return 1;
            }
        }
        const double start = ListTiming::cliMs(env, QStringLiteral("SELECT 1"));
        const double read = ListTiming::cliMs(env, sql, 600000);
        if (start < 0 || read < 0) {
            out << "mariadb client failed\n";
            return 1;
        }
        client.push_back(read - start);
    }
    const double p = median(program), c = median(client), s = median(stalls);
    out << QStringLiteral("listing %1 orders: window %2 ms, mariadb client %3 ms (its start taken off), longest "
                          "stall %4 ms (medians of %5 interleaved rounds; worst stall %6 ms)\n")
               .arg(count)
               .arg(p, 0, 'f', 1)
               .arg(c, 0, 'f', 1)
               .arg(s, 0, 'f', 1)
               .arg(kRounds)
               .arg(*std::max_element(stalls.begin(), stalls.end()), 0, 'f', 1);
    out << QStringLiteral("ratio send_listing %1 goal 1.5\n").arg(c > 0 ? p / c : 0, 0, 'f', 2);
    out << QStringLiteral("ratio send_listing_stall_ms %1 goal 100\n").arg(s, 0, 'f', 1);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const bool listing = argc > 1 && qstrcmp(argv[1], "--listing") == 0;
    QList<int> counts;
    for (int i = listing ? 2 : 1; i < argc; ++i)
        counts << QByteArray(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {2000, 8000};
    constexpr int kRuns = 3;

    Platform::RecordingDialogService boxes;
    TestEnv env(QStringLiteral("bench_send"));
    if (!env.ok()) {
        out << "bench_send_orders: " << env.error() << "\n";
        return 1;
    }
    env.setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    QDir(env.programDir()).mkpath(QStringLiteral("orders"));
    GenModule::currentUser = QStringLiteral("bench");
    GenModule::bankInitials = QStringLiteral("EB");
    GenModule::CanSendOrders = true;
    const QString cnf = qEnvironmentVariable("PELQUIN_TEST_DB_CNF");
    if (listing)
        return listingBench(env, counts.isEmpty() ? 100000 : counts.first(), out);

    bool ok = true;
    for (const int count : counts) {
        std::vector<double> program, reference, listing;
        for (int run = 0; run < kRuns; ++run) {
            seed(env, count);
            boxes.clear();
            QElapsedTimer timer;
            {
                frmSendOrderWizard wizard;
                timer.start();
                wizard.cmdContinueStep1_Click();
                listing.push_back(timer.nsecsElapsed() / 1e9);
                wizard.cmdContinueStep2_Click();
                program.push_back(timer.nsecsElapsed() / 1e9);
                // The wizard asks once before it sends (answered Yes); any other box is a failure.
                const bool confirmedOnly = boxes.titles() == QStringList{QStringLiteral("Send confirmation")};
                const bool moved = env.count(QStringLiteral("sentorders")) == count && confirmedOnly
                                   && QFile::exists(wizard.orderFilePath());
                if (!moved) {
                    for (const Platform::RecordedBox &box : boxes.boxes)
                        out << "box: " << box.title << ": " << box.text << "\n";
                    out << "the send failed\n";
                    return 1;
                }
            }

            seed(env, count);
            const QString sqlPath = env.workDir() + QStringLiteral("/send.sql");
            {
                QFile f(sqlPath);
                f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                f.write(referenceScript(count));
            }
            QProcess client;
            client.setStandardInputFile(sqlPath);
            client.setStandardOutputFile(QProcess::nullDevice());
            timer.restart();
            client.start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-extra-file=") + cnf, env.dbName()});
            client.waitForFinished(-1);
            reference.push_back(timer.nsecsElapsed() / 1e9);
            if (client.exitCode() != 0 || env.count(QStringLiteral("sentorders")) != count) {
                out << "mariadb client failed: " << client.readAllStandardError() << "\n";
                return 1;
            }
        }
        const double p = median(program), r = median(reference);
        out << QStringLiteral("orders: %1 (median of %2 runs)\n").arg(count).arg(kRuns);
        out << QStringLiteral("  send through the wizard:           %1 s (%2 ms an order)\n")
                   .arg(p, 0, 'f', 3)
                   .arg(p * 1000 / count, 0, 'f', 3);
        out << QStringLiteral("    of which the listing:           %1 s\n").arg(median(listing), 0, 'f', 3);
        out << QStringLiteral("  mariadb client, set statements:    %1 s (%2 ms an order)\n")
                   .arg(r, 0, 'f', 3)
                   .arg(r * 1000 / count, 0, 'f', 3);
        out << QStringLiteral("  ratio:                             %1 (goal: at most 3)\n").arg(p / r, 0, 'f', 2);
        out << QStringLiteral("ratio send_%1 %2 goal 3\n").arg(count).arg(p / r, 0, 'f', 2);
        out.flush();
        ok = ok && p / r <= 3;
    }
    out << (ok ? "OK" : "ABOVE GOAL") << "\n";
    // Without arguments the listing of 100,000 orders too, so that one run gives every figure.
    if (argc == 1)
        return listingBench(env, 100000, out);
    return 0;
}
