// Times the import of a 10,000-line file without series against the mariadb
// command-line client inserting the same pending rows in one transaction.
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

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int history = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    const int otherClients = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        out << "no database: " << env.error() << "\n";
        return 1;
    }
    Platform::RecordingDialogService boxes;
    GenModule::sortCode = QStringLiteral("10001");
    GenModule::bankInitials = QStringLiteral("XB");
    GenModule::SeriesType = QStringLiteral("Individual");

    // Sent orders already in the branch, so that lookups meet a filled table.
    for (int i = 0; i < history; i += 1000) {
        QString sql = QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo, AccountType) VALUES ");
        for (int j = i; j < std::min(history, i + 1000); ++j)
            sql += QStringLiteral("%1('XB-10001-%2-001_%3', '10001', '%2', '%3', 'CURRENT')")
                       .arg(j > i ? QStringLiteral(", ") : QString())
                       .arg(5000000 + j)
                       .arg(j * 50 + 50);
        env.exec(sql);
    }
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
    for (int i = 0; i < lines; i += 2)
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
                        .arg(1000000 + i)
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

    // The same rows as the import stored them, as one INSERT each in one transaction.
    const QString sqlPath = env.workDir() + QStringLiteral("/rows.sql");
    {
        QFile f(sqlPath);
        f.open(QIODevice::WriteOnly);
        QSqlQuery q(env.admin());
        q.exec(QStringLiteral("SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
                              "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                              "ClientNo, AlternateClientNo FROM cachedorders"));
        f.write("START TRANSACTION;\n");
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < 15; ++c)
                values << QLatin1Char('\'') + q.value(c).toString().replace(QLatin1Char('\''), QLatin1String("''"))
                              + QLatin1Char('\'');
            f.write(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                   "AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, "
                                   "StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES (%1);\n")
                        .arg(values.join(QStringLiteral(", ")))
                        .toUtf8());
        }
        f.write("COMMIT;\n");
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
    out << QStringLiteral("lines: %1, sent orders already in the branch: %2, other clients: %3\n")
               .arg(lines)
               .arg(history)
               .arg(otherClients);
    out << QStringLiteral("import:         %1 s\n").arg(importSeconds, 0, 'f', 3);
    out << QStringLiteral("mariadb client: %1 s\n").arg(clientSeconds, 0, 'f', 3);
    out << QStringLiteral("ratio:          %1\n").arg(importSeconds / clientSeconds, 0, 'f', 2);
    return 0;
}
