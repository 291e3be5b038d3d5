// bench_importHistory [ORDERS_PER_CLIENT] [RUNS]
// Times a 10-line import for clients without sent orders and for the same
// clients with 2,000 sent orders each of their own, for the import with cheque
// series and for the import without series under each series type. Branch 10001
// holds the clients without orders, branch 20002 the same clients with their
// history; the two are imported in turn, run after run, each from freshly
// truncated pending orders, and the medians and their ratio are printed, each
// as a line "ratio <name> <value> goal 1.2".
#include "Median.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithSeries.h"
#include "dispatch/ImportWithoutSeries.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

constexpr int kClients = 10;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int history = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int runs = std::max(5, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        out << "no database: " << env.error() << "\n";
        return 1;
    }
    Platform::RecordingDialogService boxes;
    GenModule::bankInitials = QStringLiteral("XB");

    // The clients' own sent orders in branch 20002, under their numbers and identifiers.
    for (int c = 0; c < kClients; ++c) {
        for (int i = 0; i < history; i += 1000) {
            QString sql = QStringLiteral(
                "INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo, AccountType) VALUES ");
            for (int j = i; j < std::min(history, i + 1000); ++j)
                sql += QStringLiteral("%1('XB-20002-%2-%3_%4', '20002', '%2', '%4', 'CURRENT')")
                           .arg(j > i ? QStringLiteral(", ") : QString())
                           .arg(1000000 + c)
                           .arg(j + 1, 4, 10, QLatin1Char('0'))
                           .arg(j * 50 + 50);
            env.exec(sql);
        }
    }
    // Other clients' orders in both branches, so that neither is empty.
    for (const char *branch : {"10001", "20002"}) {
        QString sql = QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo, AccountType) VALUES ");
        for (int j = 0; j < 1000; ++j)
            sql += QStringLiteral("%1('XB-%2-%3-001_50', '%2', '%3', '50', 'CURRENT')")
                       .arg(j ? QStringLiteral(", ") : QString(), QLatin1String(branch))
                       .arg(5000000 + j);
        env.exec(sql);
    }
    env.exec(QStringLiteral("ANALYZE TABLE orders"));

    const QString path = env.workDir() + QStringLiteral("/orders.txt");
    const auto fresh = [&]() {
        env.exec(QStringLiteral("TRUNCATE TABLE cachedorders"));
        env.exec(QStringLiteral("TRUNCATE TABLE importedfiles"));
        env.exec(QStringLiteral("TRUNCATE TABLE clientdetails"));
        for (const char *branch : {"10001", "20002"})
            for (int c = 0; c < kClients; ++c)
                env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) "
                                        "VALUES ('%1', 'CLIENT %1 LTD', '%2', '%3')")
                             .arg(1000000 + c)
                             .arg(QLatin1String(branch))
                             .arg(history * 50));
    };
    GenConnectionClass connection;
    // One import of a 10-line file for branch, with series or under a series type.
    const auto import = [&](const QString &branch, const QString &seriesType) {
        fresh();
        GenModule::sortCode = branch;
        GenModule::SeriesType = seriesType;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int c = 0; c < kClients; ++c) {
            const QString client = QString::number(1000000 + c);
            if (seriesType.isEmpty())
                f.write(QStringLiteral("|%1|%2|CLIENT %2 LTD|CURRENT|KWACHA|Medium|1|50|%3|%4|2024-03-05|ALT%2|\r\n")
                            .arg(branch, client)
                            .arg(history * 50 + 1)
                            .arg(history * 50 + 50)
                            .toLatin1());
            else
                f.write(QStringLiteral("|%1|%2|CLIENT %2 LTD|CURRENT|KWACHA|1|50|2024-03-05|ALT%2|\r\n")
                            .arg(branch, client)
                            .toLatin1());
        }
        f.close();
        boxes.clear();
        QElapsedTimer timer;
        timer.start();
        if (seriesType.isEmpty())
            ImportWithSeries::importFile(connection, path, QStringLiteral("|"), ImportWithSeries::Watcher());
        else
            GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (boxes.titles() != QStringList{QStringLiteral("File Imported")}
            || env.count(QStringLiteral("cachedorders")) != kClients) {
            out << "import failed: " << boxes.lastTitle() << " " << boxes.lastText() << "\n";
            out.flush();
            std::exit(1);
        }
        return seconds;
    };

    out << QStringLiteral("10-line import, clients with 0 and with %1 sent orders each (medians of %2 runs)\n")
               .arg(history)
               .arg(runs);
    for (const QString &type : {QString(), QStringLiteral("Individual"), QStringLiteral("Running"),
                                QStringLiteral("Account Type Running")}) {
        std::vector<double> none, many;
        for (int run = 0; run < runs; ++run) {
            none.push_back(import(QStringLiteral("10001"), type));
            many.push_back(import(QStringLiteral("20002"), type));
        }
        const double a = median(none), b = median(many);
        out << QStringLiteral("%1  0: %2 s  %3: %4 s\n")
                   .arg(type.isEmpty() ? QStringLiteral("with series         ")
                                       : QStringLiteral("without, %1").arg(type, -11))
                   .arg(a, 0, 'f', 4)
                   .arg(history)
                   .arg(b, 0, 'f', 4);
        out << QStringLiteral("ratio importHistory%1 %2 goal 1.2\n")
                   .arg(type.isEmpty() ? QStringLiteral("WithSeries")
                                       : QStringLiteral("Without") + QString(type).remove(QLatin1Char(' ')))
                   .arg(b / a, 0, 'f', 2);
        out.flush();
    }
    return 0;
}
