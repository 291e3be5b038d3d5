// bench_importWithSeries [LINES] [CLIENTS] [RUNS]
// Times the import of a file with cheque series (10,000 lines for 500 clients by
// default, half of them registered already) against the mariadb command-line
// client inserting the same pending rows as one multi-row INSERT in one
// transaction. Both start from the same freshly truncated tables and take turns,
// run after run; the medians and their ratio are printed. Then the same import
// through its window (offscreen, Next pressed as a user does) against the
// import called directly, taking turns. Then the same file is imported into a
// branch of 500 clients and into one of 20,000, taking turns. Each comparison
// ends with a line "ratio <name> <value> goal <goal>".
#include "Median.h"
#include "PendingReference.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithSeries.h"
#include "dispatch/frmReceiveTextOrders.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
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
    const int clients = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 500);
    const int runs = std::max(5, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5);
    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        out << "no database: " << env.error() << "\n";
        return 1;
    }
    Platform::RecordingDialogService boxes;
    GenModule::sortCode = QStringLiteral("10001");
    GenModule::bankInitials = QStringLiteral("XB");

    // The branch as each import finds it: the file's registered clients and
    // others clients it does not name, on freshly made tables.
    const auto freshBranch = [&](int otherClients) {
        env.exec(QStringLiteral("TRUNCATE TABLE cachedorders"));
        env.exec(QStringLiteral("TRUNCATE TABLE importedfiles"));
        env.exec(QStringLiteral("TRUNCATE TABLE clientdetails"));
        for (int i = 0; i < std::min(lines, clients); i += 2)
            env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                                    "('%1', 'CLIENT %1 LTD', '10001', '%2')")
                         .arg(1000000 + i)
                         .arg(i * 10));
        for (int i = 0; i < otherClients; i += 1000) {
            QString sql = QStringLiteral("INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, "
                                         "LastChequeNo) VALUES ");
            for (int j = i; j < std::min(otherClients, i + 1000); ++j)
                sql += QStringLiteral("%1('%2', '', 'OTHER %2 TRADING', '10001', '%3')")
                           .arg(j > i ? QStringLiteral(", ") : QString())
                           .arg(3000000 + j)
                           .arg(j * 10);
            env.exec(sql);
        }
        env.exec(QStringLiteral("ANALYZE TABLE clientdetails"));
    };
    // Some sent orders in the branch, of the file's clients and of others.
    for (int i = 0; i < 5000; i += 1000) {
        QString sql = QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES ");
        for (int j = i; j < i + 1000; ++j)
            sql += QStringLiteral("%1('XB-10001-%2-%3_%4', '10001', '%2', '%4')")
                       .arg(j > i ? QStringLiteral(", ") : QString())
                       .arg(j % 2 ? 1000000 + j % clients : 5000000 + j)
                       .arg(j / clients + 1, 3, 10, QLatin1Char('0'))
                       .arg(j * 50 + 50);
        env.exec(sql);
    }
    env.exec(QStringLiteral("ANALYZE TABLE orders"));

    const QString path = env.workDir() + QStringLiteral("/orders.txt");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < lines; ++i)
            f.write(QStringLiteral("|10001|%1|CLIENT %1 LTD|CURRENT|KWACHA|Medium|1|50|%2|%3|2024-03-05|ALT%1|\r\n")
                        .arg(1000000 + i % clients)
                        .arg(100000 + i * 50 + 1)
                        .arg(100000 + i * 50 + 50)
                        .toLatin1());
    }
    GenConnectionClass connection;
    // Stored whole: its one message says so, and nothing else is shown.
    const auto check = [&](const char *what) {
        if (boxes.titles() != QStringList{QStringLiteral("File Imported")}
            || env.count(QStringLiteral("cachedorders")) != lines) {
            out << what << " failed: " << boxes.lastTitle() << " " << boxes.lastText() << "\n";
            out.flush();
            std::exit(1);
        }
        boxes.clear();
    };
    const auto import = [&]() {
        boxes.clear();
        QElapsedTimer timer;
        timer.start();
        ImportWithSeries::importFile(connection, path, QStringLiteral("|"), ImportWithSeries::Watcher());
        const double seconds = timer.nsecsElapsed() / 1e9;
        check("import");
        return seconds;
    };
    // As a user runs it: the window shown, the file and delimiter typed, Next pressed.
    const auto throughWindow = [&]() {
        boxes.clear();
        frmReceiveTextOrders w;
        w.show();
        w.findChild<QLineEdit *>(QStringLiteral("txtTextFile"))->setText(path);
        w.findChild<QLineEdit *>(QStringLiteral("txtDelimiter"))->setText(QStringLiteral("|"));
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        w.cmdNext_Click();
        const double seconds = timer.nsecsElapsed() / 1e9;
        check("window");
        return seconds;
    };

    const QString sqlPath = env.workDir() + QStringLiteral("/rows.sql");
    const auto writeReference = [&]() { PendingReference::write(env, sqlPath); };
    const auto reference = [&]() {
        QString error;
        const double seconds = PendingReference::run(env, sqlPath, &error);
        if (seconds < 0 || env.count(QStringLiteral("cachedorders")) != lines) {
            out << "mariadb client failed: " << error << "\n";
            out.flush();
            std::exit(1);
        }
        return seconds;
    };

    std::vector<double> program, client, window, direct, small, large;
    for (int run = 0; run < runs; ++run) {
        freshBranch(0);
        program.push_back(import());
        if (run == 0)
            writeReference();
        client.push_back(reference());
    }
    const double p = median(program), c = median(client);
    out << QStringLiteral("lines: %1, clients: %2, runs: %3 (medians)\n").arg(lines).arg(clients).arg(runs);
    out << QStringLiteral("import:                           %1 s\n").arg(p, 0, 'f', 3);
    out << QStringLiteral("mariadb client, multi-row INSERT: %1 s\n").arg(c, 0, 'f', 3);
    out << QStringLiteral("ratio importWithSeries %1 goal 2\n").arg(p / c, 0, 'f', 2);
    out.flush();

    // Through the window against the direct call, each on fresh tables.
    for (int run = 0; run < runs; ++run) {
        freshBranch(0);
        window.push_back(throughWindow());
        freshBranch(0);
        direct.push_back(import());
    }
    const double wi = median(window), di = median(direct);
    out << QStringLiteral("through the window:               %1 s\n").arg(wi, 0, 'f', 3);
    out << QStringLiteral("called directly:                  %1 s\n").arg(di, 0, 'f', 3);
    out << QStringLiteral("ratio importWithSeriesWindow %1 goal 1.2\n").arg(wi / di, 0, 'f', 2);
    out.flush();

    // The same file in a branch of 500 clients and in one of 20,000, taking turns.
    for (int run = 0; run < runs; ++run) {
        freshBranch(500 - std::min(lines, clients) / 2);
        small.push_back(import());
        freshBranch(20000 - std::min(lines, clients) / 2);
        large.push_back(import());
    }
    const double s = median(small), l = median(large);
    out << QStringLiteral("branch of 500 clients:            %1 s\n").arg(s, 0, 'f', 3);
    out << QStringLiteral("branch of 20,000 clients:         %1 s\n").arg(l, 0, 'f', 3);
    out << QStringLiteral("ratio importWithSeriesBranchSize %1 goal 2\n").arg(l / s, 0, 'f', 2);
    return 0;
}
