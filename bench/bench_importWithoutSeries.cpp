// bench_importWithoutSeries [LINES] [SENT_ORDERS_ALREADY_STORED] [OTHER_CLIENTS] [CLIENTS] [RUNS]
// Times the import of a file without series (10,000 lines for 500 clients by
// default) against the mariadb command-line client inserting the same pending
// rows as one multi-row INSERT in one transaction, both from the same freshly
// truncated tables, taking turns run after run; prints the medians and their
// ratio. Then times 10-line files for branch 10001, which has sent nothing, and
// for branch 20002, which holds 100,000 sent orders (200 of them for each of the
// small files' own clients), taking turns, and prints that ratio too. Then the
// same large file imported through its window (offscreen, Next pressed as a
// user does) against the import called directly, taking turns. Each comparison
// ends with a line "ratio <name> <value> goal <goal>".
#include "Median.h"
#include "PendingReference.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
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
    const int history = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    const int otherClients = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    const int clients = std::max(1, argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 500);
    const int runs = std::max(5, argc > 5 ? QString::fromLocal8Bit(argv[5]).toInt() : 5);
    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        out << "no database: " << env.error() << "\n";
        return 1;
    }
    Platform::RecordingDialogService boxes;
    GenModule::sortCode = QStringLiteral("10001");
    GenModule::bankInitials = QStringLiteral("XB");
    GenModule::SeriesType = QStringLiteral("Individual");

    // Sent orders in a branch, so that lookups meet a filled table; from is the
    // first one's number, and ownClients of them (200 each) belong to the clients
    // from 2000000 on.
    const auto addHistory = [&env](const QString &branch, int from, int count, int ownClients) {
        for (int i = from; i < from + count; i += 1000) {
            QString sql =
                QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo, AccountType) VALUES ");
            for (int j = i; j < std::min(from + count, i + 1000); ++j) {
                const int own = j - from;
                const QString client = own < ownClients * 200 ? QString::number(2000000 + own / 200)
                                                              : QString::number(5000000 + j);
                sql += QStringLiteral("%1('XB-%2-%3-%4_%5', '%2', '%3', '%5', 'CURRENT')")
                           .arg(j > i ? QStringLiteral(", ") : QString(), branch, client)
                           .arg(own % 200 + 1, 3, 10, QLatin1Char('0'))
                           .arg(j * 50 + 50);
            }
            env.exec(sql);
        }
        env.exec(QStringLiteral("ANALYZE TABLE orders"));
    };
    addHistory(QStringLiteral("10001"), 0, history, 0);
    // The branch as each import finds it: clients of the branch that the file
    // does not name, and half the file's clients registered already.
    const auto freshBranch = [&]() {
        env.exec(QStringLiteral("TRUNCATE TABLE cachedorders"));
        env.exec(QStringLiteral("TRUNCATE TABLE importedfiles"));
        env.exec(QStringLiteral("TRUNCATE TABLE clientdetails"));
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
        for (int i = 0; i < std::min(lines, clients); i += 2)
            env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                                    "('%1', 'CLIENT %1 LTD', '10001', '%2')")
                         .arg(1000000 + i)
                         .arg(i * 10));
    };

    const QString path = env.workDir() + QStringLiteral("/orders.txt");
    const auto writeFile = [&]() {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int i = 0; i < lines; ++i)
            f.write(QStringLiteral("|10001|%1|CLIENT %1 LTD|CURRENT|KWACHA|%2|50|2024-03-05|ALT%1|\r\n")
                        .arg(1000000 + i % clients)
                        .arg(1 + i % 3)
                        .toLatin1());
    };

    const QString sqlPath = env.workDir() + QStringLiteral("/rows.sql");
    // The rows as the import stored them, as one multi-row INSERT in one transaction.
    const auto writeReference = [&]() { PendingReference::write(env, sqlPath); };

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
    const auto direct = [&]() {
        freshBranch();
        writeFile();
        boxes.clear();
        QElapsedTimer timer;
        timer.start();
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        const double seconds = timer.nsecsElapsed() / 1e9;
        check("import");
        return seconds;
    };
    // As a user runs it: the window shown, the file and delimiter typed, Next pressed.
    const auto throughWindow = [&]() {
        freshBranch();
        writeFile();
        boxes.clear();
        frmReceiveTextOrdersWithoutSeries w;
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

    std::vector<double> program, reference;
    for (int run = 0; run < runs; ++run) {
        program.push_back(direct());
        if (run == 0)
            writeReference();
        // The same fresh table as the import's.
        QString error;
        const double seconds = PendingReference::run(env, sqlPath, &error);
        reference.push_back(seconds);
        if (seconds < 0 || env.count(QStringLiteral("cachedorders")) != lines) {
            out << "mariadb client failed: " << error << "\n";
            return 1;
        }
    }
    const double importSeconds = median(program), clientSeconds = median(reference);
    out << QStringLiteral("lines: %1, clients: %2, sent orders already in the branch: %3, other clients: %4, "
                          "runs: %5 (medians)\n")
               .arg(lines)
               .arg(clients)
               .arg(history)
               .arg(otherClients)
               .arg(runs);
    out << QStringLiteral("import:                          %1 s\n").arg(importSeconds, 0, 'f', 3);
    out << QStringLiteral("mariadb client, multi-row INSERT: %1 s\n").arg(clientSeconds, 0, 'f', 3);
    out << QStringLiteral("ratio importWithoutSeries %1 goal 2\n").arg(importSeconds / clientSeconds, 0, 'f', 2);
    out.flush();

    std::vector<double> window, called;
    for (int run = 0; run < runs; ++run) {
        window.push_back(throughWindow());
        called.push_back(direct());
    }
    const double wi = median(window), di = median(called);
    out << QStringLiteral("through the window:              %1 s\n").arg(wi, 0, 'f', 3);
    out << QStringLiteral("called directly:                 %1 s\n").arg(di, 0, 'f', 3);
    out << QStringLiteral("ratio importWithoutSeriesWindow %1 goal 1.2\n").arg(wi / di, 0, 'f', 2);
    out.flush();

    // A small file costs the same whatever the branch has sent, its own clients'
    // orders among them: 10-line files (clients new to the file each time) for
    // a branch that has sent nothing and for one with 100,000 sent orders.
    constexpr int kSmallRuns = 5;
    env.exec(QStringLiteral("TRUNCATE TABLE orders"));
    addHistory(QStringLiteral("20002"), 0, 100000, kSmallRuns * 10);
    int batch = 0;
    std::vector<double> empty, filled;
    const auto smallFile = [&](const QString &branch, int clientsFrom) {
        env.exec(QStringLiteral("TRUNCATE TABLE cachedorders"));
        env.exec(QStringLiteral("TRUNCATE TABLE importedfiles"));
        GenModule::sortCode = branch;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int i = 0; i < 10; ++i)
            f.write(QStringLiteral("|%1|%2|SMALL %2 LTD|CURRENT|KWACHA|1|50|2024-03-05|ALT%2|\r\n")
                        .arg(branch)
                        .arg(clientsFrom + i)
                        .toLatin1());
        f.close();
        QElapsedTimer timer;
        timer.start();
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        return timer.nsecsElapsed() / 1e9;
    };
    for (int run = 0; run < kSmallRuns; ++run, ++batch) {
        empty.push_back(smallFile(QStringLiteral("10001"), 2000000 + batch * 10));
        filled.push_back(smallFile(QStringLiteral("20002"), 2000000 + batch * 10));
    }
    const double small0 = median(empty), small100k = median(filled);
    out << QStringLiteral("10-line file, no sent orders in the branch:       %1 s\n").arg(small0, 0, 'f', 4);
    out << QStringLiteral("10-line file, 100,000 sent orders in the branch:  %1 s\n").arg(small100k, 0, 'f', 4);
    out << QStringLiteral("ratio importWithoutSeriesSmallFile %1 goal 2\n").arg(small100k / small0, 0, 'f', 2);
    return 0;
}
