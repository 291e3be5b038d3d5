// bench_importWithoutSeries [LINES] [SENT_ORDERS_ALREADY_STORED] [OTHER_CLIENTS] [CLIENTS]
// Times the import of a file without series (10,000 lines for 500 clients by
// default) against the mariadb command-line client inserting the same pending
// rows as one multi-row INSERT in one transaction, and prints the ratio. Then
// times a 10-line file with no sent orders in the branch and again after
// 100,000 sent orders were added to it, and prints that ratio too.
#include "TestEnv.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithoutSeries.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int history = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    const int otherClients = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    const int clients = std::max(1, argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 500);
    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        out << "no database: " << env.error() << "\n";
        return 1;
    }
    Platform::RecordingDialogService boxes;
    GenModule::sortCode = QStringLiteral("10001");
    GenModule::bankInitials = QStringLiteral("XB");
    GenModule::SeriesType = QStringLiteral("Individual");

    // Sent orders in the branch, so that lookups meet a filled table; from is the
    // first one's number.
    const auto addHistory = [&env](int from, int count) {
        for (int i = from; i < from + count; i += 1000) {
            QString sql =
                QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo, AccountType) VALUES ");
            for (int j = i; j < std::min(from + count, i + 1000); ++j)
                sql += QStringLiteral("%1('XB-10001-%2-001_%3', '10001', '%2', '%3', 'CURRENT')")
                           .arg(j > i ? QStringLiteral(", ") : QString())
                           .arg(5000000 + j)
                           .arg(j * 50 + 50);
            env.exec(sql);
        }
        env.exec(QStringLiteral("ANALYZE TABLE orders"));
    };
    addHistory(0, history);
    // Clients of the branch that the file does not name, so that lookups meet a filled table.
    for (int i = 0; i < otherClients; i += 1000) {
        QString sql = QStringLiteral("INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, "
                                     "LastChequeNo) VALUES ");
        for (int j = i; j < std::min(otherClients, i + 1000); ++j)
            sql += QStringLiteral("%1('%2', '%3', 'OTHER %2 LTD', '10001', '%4')")
                       .arg(j > i ? QStringLiteral(", ") : QString())
                       .arg(3000000 + j)
                       .arg(j % 7 ? QString() : QString::number(7000000 + j))
                       .arg(j * 10);
        env.exec(sql);
    }
    // Half the file's clients are registered already, half are new.
    for (int i = 0; i < std::min(lines, clients); i += 2)
        env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                                "('%1', 'CLIENT %1 LTD', '10001', '%2')")
                     .arg(1000000 + i)
                     .arg(i * 10));

    const QString path = env.workDir() + QStringLiteral("/orders.txt");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < lines; ++i)
            f.write(QStringLiteral("|10001|%1|CLIENT %1 LTD|CURRENT|KWACHA|%2|50|2024-03-05|ALT%1|\r\n")
                        .arg(1000000 + i % clients)
                        .arg(1 + i % 3)
                        .toLatin1());
    }

    QElapsedTimer timer;
    timer.start();
    GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
    const double importSeconds = timer.nsecsElapsed() / 1e9;
    if (!boxes.boxes.isEmpty() || env.count(QStringLiteral("cachedorders")) != lines) {
        out << "import failed: " << boxes.lastTitle() << " " << boxes.lastText() << "\n";
        return 1;
    }

    // The same rows as the import stored them, as one multi-row INSERT in one transaction.
    const QString sqlPath = env.workDir() + QStringLiteral("/rows.sql");
    {
        QFile f(sqlPath);
        f.open(QIODevice::WriteOnly);
        QSqlQuery q(env.admin());
        q.exec(QStringLiteral("SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
                              "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                              "ClientNo, AlternateClientNo FROM cachedorders"));
        f.write("START TRANSACTION;\nINSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                "AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                "ClientName, ClientNo, AlternateClientNo) VALUES\n");
        bool first = true;
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < 15; ++c)
                values << QLatin1Char('\'') + q.value(c).toString().replace(QLatin1Char('\''), QLatin1String("''"))
                              + QLatin1Char('\'');
            f.write(QStringLiteral("%1(%2)").arg(first ? QString() : QStringLiteral(",\n"), values.join(QStringLiteral(", "))).toUtf8());
            first = false;
        }
        f.write(";\nCOMMIT;\n");
    }
    env.exec(QStringLiteral("DELETE FROM cachedorders"));

    QProcess client;
    client.setStandardInputFile(sqlPath);
    const QString cnf = qEnvironmentVariable("PELQUIN_TEST_DB_CNF");
    timer.restart();
    client.start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-extra-file=") + cnf, env.dbName()});
    client.waitForFinished(-1);
    const double clientSeconds = timer.nsecsElapsed() / 1e9;
    if (client.exitCode() != 0 || env.count(QStringLiteral("cachedorders")) != lines) {
        out << "mariadb client failed: " << client.readAllStandardError() << "\n";
        return 1;
    }
    out << QStringLiteral("lines: %1, clients: %2, sent orders already in the branch: %3, other clients: %4\n")
               .arg(lines)
               .arg(clients)
               .arg(history)
               .arg(otherClients);
    out << QStringLiteral("import:                          %1 s\n").arg(importSeconds, 0, 'f', 3);
    out << QStringLiteral("mariadb client, multi-row INSERT: %1 s\n").arg(clientSeconds, 0, 'f', 3);
    out << QStringLiteral("ratio:                           %1 (goal: at most 2)\n").arg(importSeconds / clientSeconds, 0, 'f', 2);
    out.flush();

    // A small file costs the same whatever the branch has sent: the median of
    // five 10-line files (clients new to the file each time) before and after
    // 100,000 sent orders join the branch.
    env.exec(QStringLiteral("DELETE FROM orders"));
    env.exec(QStringLiteral("DELETE FROM cachedorders"));
    int batch = 0;
    const auto smallFile = [&]() {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run, ++batch) {
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            for (int i = 0; i < 10; ++i)
                f.write(QStringLiteral("|10001|%1|SMALL %1 LTD|CURRENT|KWACHA|1|50|2024-03-05|ALT%1|\r\n")
                            .arg(2000000 + batch * 10 + i)
                            .toLatin1());
            f.close();
            timer.restart();
            GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
            times.push_back(timer.nsecsElapsed() / 1e9);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double small0 = smallFile();
    addHistory(0, 100000);
    const double small100k = smallFile();
    out << QStringLiteral("10-line file, no sent orders in the branch:       %1 s\n").arg(small0, 0, 'f', 4);
    out << QStringLiteral("10-line file, 100,000 sent orders in the branch:  %1 s\n").arg(small100k, 0, 'f', 4);
    out << QStringLiteral("ratio:                                            %1 (goal: at most 2)\n")
               .arg(small100k / small0, 0, 'f', 2);
    return 0;
}
