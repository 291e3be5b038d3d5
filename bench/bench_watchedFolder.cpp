// bench_watchedFolder [LINES] [RUNS]
// How long the window's event loop stalls while a file dropped into the watched
// folder (5,000 lines for 500 clients by default) is imported: a 1 ms timer on
// the window's thread notes the longest gap between its timeouts. The job's run
// (the import on a thread of its own) is compared, in the same run, with the same
// import done on the window's thread, letting window events run after each line.
// Prints the median of RUNS runs of each (5 by default, at least 5), then
// "ratio watchedFolderStall" (the job's longest stall over the 100 ms allowed,
// goal 1) and "ratio watchedFolderTime" (the job's import time over the same
// import on the window's thread, goal 1.2).
#include "Median.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/WatchedFolder.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

struct Measure {
    double longestStallMs = 0;
    double importSeconds = 0;
};

// Runs the event loop from start() until done() holds, with a 1 ms timer whose
// longest gap between timeouts is the longest stall.
Measure measure(const std::function<void()> &start, const std::function<bool()> &done)
{
    QEventLoop loop;
    QElapsedTimer clock, since;
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
        if (done())
            loop.quit();
    });
    clock.start();
    since.start();
    tick.start();
    QTimer::singleShot(0, &loop, start);
    loop.exec();
    return {longest, clock.nsecsElapsed() / 1e9};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    const int runs = std::max(5, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
    const int clients = 500;
    TestEnv env(QStringLiteral("benchwatch"));
    if (!env.ok()) {
        out << "no database: " << env.error() << "\n";
        return 1;
    }
    Platform::RecordingDialogService boxes;
    GenModule::currentUser = QStringLiteral("clerk1");
    GenModule::sortCode = QStringLiteral("10001");
    GenModule::bankInitials = QStringLiteral("XB");
    GenModule::SeriesType = QStringLiteral("Individual");
    env.setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("1"));

    const QString folder = ImportWithoutSeries::watchedFolderPath();
    const QString path = folder + QStringLiteral("/orders.txt");
    // The same start for every run: half the file's clients registered, nothing stored.
    const auto prepare = [&] {
        env.truncate({QStringLiteral("clientdetails"), QStringLiteral("cachedorders"), QStringLiteral("orders_auto"),
                      QStringLiteral("importedfiles")});
        for (int i = 0; i < clients; i += 2)
            env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                                    "('%1', 'CLIENT %1 LTD', '10001', '%2')")
                         .arg(1000000 + i)
                         .arg(i * 10));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < lines; ++i)
            f.write(QStringLiteral("|10001|%1|CLIENT %1 LTD|CURRENT|KWACHA|%2|50|2024-03-05|ALT%1|\r\n")
                        .arg(1000000 + i % clients)
                        .arg(1 + i % 3)
                        .toLatin1());
        f.close();
        boxes.clear();
    };
    const auto stored = [&] {
        if (boxes.titles() != QStringList{QStringLiteral("File Imported")}
            || env.count(QStringLiteral("cachedorders")) != lines || QFile::exists(path)) {
            out << "import failed: " << boxes.lastTitle() << " " << boxes.lastText() << "\n";
            return false;
        }
        boxes.clear();
        return true;
    };

    std::vector<double> threadStall, threadTime, windowStall, windowTime;
    for (int run = 0; run < runs; ++run) {
        // The job: the run that hands the file over, then the import on its thread.
        prepare();
        WatchedFolder::reset();
        WatchedFolder::tick(); // seen once; the next run takes it
        bool finished = false;
        const auto connection = QObject::connect(WatchedFolder::events(), &WatchedFolderEvents::importFinished,
                                                 [&] { finished = true; });
        const Measure job = measure([] { WatchedFolder::tick(); }, [&] { return finished; });
        QObject::disconnect(connection);
        if (!stored())
            return 1;
        threadStall.push_back(job.longestStallMs);
        threadTime.push_back(job.importSeconds);

        // The same file imported on the window's thread.
        prepare();
        bool done = false;
        const Measure inWindow = measure(
            [&] {
                GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
                done = true;
            },
            [&] { return done; });
        if (!stored())
            return 1;
        windowStall.push_back(inWindow.longestStallMs);
        windowTime.push_back(inWindow.importSeconds);
    }

    const double onThread = median(threadStall), onWindow = median(windowStall);
    out << QStringLiteral("lines: %1, clients: %2, runs: %3 (medians)\n").arg(lines).arg(clients).arg(runs);
    out << QStringLiteral("import on its own thread:    longest stall %1 ms, import %2 s\n")
               .arg(onThread, 0, 'f', 1)
               .arg(median(threadTime), 0, 'f', 3);
    out << QStringLiteral("import on the window thread: longest stall %1 ms, import %2 s\n")
               .arg(onWindow, 0, 'f', 1)
               .arg(median(windowTime), 0, 'f', 3);
    out << QStringLiteral("ratio watchedFolderStall %1 goal 1\n").arg(onThread / 100.0, 0, 'f', 2);
    out << QStringLiteral("ratio watchedFolderTime %1 goal 1.2\n")
               .arg(median(threadTime) / median(windowTime), 0, 'f', 2);
    return 0;
}
