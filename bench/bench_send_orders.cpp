// Sends 2,000 authorised orders through the wizard on the test server (listing,
// moving, scrambling, writing) and prints how long each step took.
// Run with the test server's settings, e.g.
//   PELQUIN_DB_DIR=/work/pqdb QT_QPA_PLATFORM=offscreen build/bench/bench_send_orders [COUNT]
#include "../tests/dispatch/DispatchFixture.h"
#include "core/GenModule.h"
#include "dispatch/frmSendOrderWizard.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const double budgetSeconds = 10.0;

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

    // The pending orders and their clients, in a few large statements.
    QStringList orders, clients;
    for (int i = 1; i <= count; ++i) {
        const QString client = QString::number(100000 + i);
        orders << QStringLiteral("('7', '10001', 'supervisor', 'EB-10001-%1-001_150', 'Current', 'ZMW', '2024-01-02', "
                                 "'1', '50', 'Medium', '000101', '000150', 'Client %2 Ltd', '%1', 'ALT')")
                      .arg(client)
                      .arg(i);
        clients << QStringLiteral("('%1', 'Client %2 Ltd', '10001', '100')").arg(client).arg(i);
        if (orders.size() == 500 || i == count) {
            env.exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                                    "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                    "EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ")
                     + orders.join(QLatin1Char(',')));
            env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES ")
                     + clients.join(QLatin1Char(',')));
            orders.clear();
            clients.clear();
        }
    }

    frmSendOrderWizard wizard;
    QElapsedTimer total;
    total.start();
    wizard.cmdContinueStep1_Click();
    const qint64 listed = total.elapsed();
    wizard.cmdContinueStep2_Click();
    const qint64 sent = total.elapsed() - listed;
    const double seconds = total.elapsed() / 1000.0;

    const int moved = env.count(QStringLiteral("sentorders"));
    out << "orders: " << count << ", moved: " << moved << "\n"
        << "list (with audit lines): " << listed << " ms\n"
        << "move, scramble and write: " << sent << " ms\n"
        << "total: " << seconds << " s (budget " << budgetSeconds << " s)\n";
    for (const Platform::RecordedBox &box : boxes.boxes)
        out << "box: " << box.title << ": " << box.text << "\n";
    const bool ok = moved == count && boxes.boxes.isEmpty() && QFile::exists(wizard.orderFilePath())
                    && seconds < budgetSeconds;
    out << (ok ? "OK" : "FAILED") << "\n";
    return ok ? 0 : 1;
}
