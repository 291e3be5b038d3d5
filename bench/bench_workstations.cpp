// bench_workstations [--seconds S] [--workstations N] [--pause MS] [--statements N]
// Workstations saving orders for one branch in "Running" mode as fast as they
// can, each a process of its own with its own connection: N of them at once (8
// by default) and one alone, S seconds each (10 by default, so that a run takes
// well under a minute), in two ways. "At the save": OrderStore::saveOrder taking
// whatever numbers are due under the branch's lock, the cost every writer of the
// branch pays for the lock; the goal (p99 under 50 ms with N, no save failed) is
// judged on it. "As the window": the numbers computed first as the window does
// (OrderStore::numbersFor, not timed), then saveOrder with them, placed again
// with the new numbers while it finds them taken, as a clerk told so would; at
// this pace nearly every save finds its numbers taken, which a clerk entering an
// order in a minute meets rarely. Prints p50 and p99 of one save alone and with
// N, their ratio, the saves that failed; for reference, the same INSERT made by
// the mariadb command-line client, one statement after the other. Then --rounds
// rounds (5 by default) of N workstations saving at once against N mariadb
// clients at once making the same locked save (the branch's lock row, the
// numbers read, the order and its audit line, one transaction), each on fresh
// tables, interleaved; their p99s' medians and "ratio" lines. --pause lets
// each workstation wait about that long between two orders, as a clerk does.
// Run with the test server's settings, e.g. bench/workstations.sh, or
//   PELQUIN_TEST_DB_CNF=... QT_QPA_PLATFORM=offscreen build/bench/bench_workstations
#include "Median.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "orders/OrderStore.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const QString kBranch = QStringLiteral("10001");
constexpr int kClients = 100;

qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString clientNo(int i) { return QStringLiteral("%1").arg(300000 + i, 10, 10, QLatin1Char('0')); }

OrderStore::NewOrder orderFor(int client)
{
    OrderStore::NewOrder o;
    o.sortCode = kBranch;
    o.bankInitials = QStringLiteral("XB");
    o.seriesType = QStringLiteral("Running");
    o.clientNo = clientNo(client);
    o.clientName = QStringLiteral("Client %1").arg(client);
    o.accountType = QStringLiteral("Current");
    o.currency = QStringLiteral("ZMW");
    o.orderDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    o.books = QStringLiteral("1");
    o.leaves = QStringLiteral("50");
    o.bookSize = QStringLiteral("Medium");
    return o;
}

// One workstation: saves from the agreed moment until its time is up and writes
// the time of each save (microseconds) and its counts to result.txt.
int workstation(const QString &dir, qint64 startAt, double seconds, quint32 seed, int pauseMs, bool asWindow)
{
    if (!QDir::setCurrent(dir))
        return 3;
    TestEnv::adoptParentSession(); // the parent's server account
    Platform::RecordingDialogService boxes; // a box would be a failure, never a wait
    GenConnectionClass c;
    if (!c.GetRecordSet(QStringLiteral("SELECT 1")))
        return 3;
    QRandomGenerator rng(seed);
    std::vector<qint64> times, calls; // a save with its retries; each call of saveOrder
    int failed = 0, retries = 0;
    QStringList failures;
    while (nowMicros() < startAt)
        QThread::usleep(200);
    const qint64 end = startAt + qint64(seconds * 1e6);
    while (nowMicros() < end) {
        const OrderStore::NewOrder o = orderFor(int(rng.bounded(kClients)));
        OrderStore::Numbers shown;
        if (asWindow)
            shown = OrderStore::numbersFor(c, o);
        const qint64 t0 = nowMicros();
        bool saved = false;
        try {
            for (int attempt = 0; attempt < 100 && !saved; ++attempt) {
                const qint64 a0 = nowMicros();
                const OrderStore::SaveResult r =
                    asWindow ? OrderStore::saveOrder(c, o, shown) : OrderStore::saveOrder(c, o);
                calls.push_back(nowMicros() - a0);
                if (r.status == OrderStore::SaveStatus::Saved) {
                    saved = true;
                } else if (r.status == OrderStore::SaveStatus::NumbersTaken) {
                    shown = r.numbers; // the window shows them and the clerk places the order again
                    ++retries;
                } else {
                    failures << QStringLiteral("status %1").arg(int(r.status));
                    break;
                }
            }
            if (!saved && failures.isEmpty())
                failures << QStringLiteral("the numbers were taken 100 times in a row");
        } catch (const VbError &e) {
            failures << e.description;
        }
        if (saved)
            times.push_back(nowMicros() - t0);
        else
            ++failed;
        if (pauseMs > 0) // on average; drawn, so that the workstations do not keep step
            QThread::msleep(rng.bounded(2 * pauseMs + 1));
    }
    QFile f(dir + QStringLiteral("/result.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 3;
    QTextStream out(&f);
    out << "saved " << times.size() << " failed " << failed << " retries " << retries << " boxes "
        << boxes.boxes.size() << "\n";
    for (const QString &why : failures.mid(0, 5))
        out << "failure " << QString(why).replace(QLatin1Char('\n'), QLatin1Char(' ')) << "\n";
    for (const qint64 t : times)
        out << t << "\n";
    for (const qint64 t : calls)
        out << "call " << t << "\n";
    return 0;
}

std::vector<double> sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

double percentileOf(const std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    const std::vector<double> s = sorted(v);
    return s[std::min(s.size() - 1, size_t(p * double(s.size())))];
}

struct Phase {
    std::vector<double> ms;    // every save of every workstation
    std::vector<double> calls; // every call of saveOrder, a save being one or more
    int failed = 0, retries = 0, boxes = 0;
    QStringList failures;
    double seconds = 0;
    double percentile(double p) const { return percentileOf(ms, p); }
};

// Cheque numbers given twice in the branch: overlapping ranges of its orders.
int overlaps(const TestEnv &env)
{
    QSqlQuery q(env.admin());
    q.exec(QStringLiteral("SELECT CAST(StartingChequeNo AS UNSIGNED), CAST(EndChequeNo AS UNSIGNED) FROM cachedorders "
                          "ORDER BY 1"));
    int found = 0;
    qint64 reach = -1;
    while (q.next()) {
        if (q.value(0).toLongLong() <= reach)
            ++found;
        reach = std::max(reach, q.value(1).toLongLong());
    }
    return found;
}

Phase run(TestEnv &env, int count, double seconds, int pauseMs, bool asWindow)
{
    env.truncate({QStringLiteral("cachedorders"), QStringLiteral("numberingscopes")});
    Phase phase;
    phase.seconds = seconds;
    std::vector<std::unique_ptr<QProcess>> processes;
    const qint64 startAt = nowMicros() + 1500000; // every process connected and waiting by then
    for (int i = 0; i < count; ++i) {
        const QString dir = env.workDir() + QStringLiteral("/ws%1").arg(i);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QFile::copy(env.workDir() + QStringLiteral("/configs.ini"), dir + QStringLiteral("/configs.ini"));
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--workstation"), dir, QString::number(startAt), QString::number(seconds),
                  QString::number(7001 + i), QString::number(pauseMs), asWindow ? QStringLiteral("window")
                                                                                  : QStringLiteral("save")});
        processes.push_back(std::move(p));
    }
    for (int i = 0; i < count; ++i) {
        processes[i]->waitForFinished(int(seconds * 1000) + 60000);
        QFile f(env.workDir() + QStringLiteral("/ws%1/result.txt").arg(i));
        if (processes[i]->exitCode() != 0 || !f.open(QIODevice::ReadOnly)) {
            phase.failures << QStringLiteral("workstation %1 ended with code %2").arg(i).arg(processes[i]->exitCode());
            continue;
        }
        const QStringList head = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char(' '));
        phase.failed += head.value(3).toInt();
        phase.retries += head.value(5).toInt();
        phase.boxes += head.value(7).toInt();
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(QLatin1String("failure ")))
                phase.failures << line.mid(8);
            else if (line.startsWith(QLatin1String("call ")))
                phase.calls.push_back(line.mid(5).toLongLong() / 1000.0);
            else if (!line.isEmpty())
                phase.ms.push_back(line.toLongLong() / 1000.0);
        }
    }
    return phase;
}

QString adminCnf()
{
    return qEnvironmentVariable("PELQUIN_TEST_DB_CNF",
                                QDir::homePath() + QStringLiteral("/.local/share/pelquin/mariadb/admin.cnf"));
}

// N mariadb clients at once, each making saves locked saves as the program's
// makes them: its own transaction with the branch's lock row first, one read of
// what the numbers come from, the order with the numbers due and its audit line.
// Each save is timed by the server's clock read before and after it.
Phase racingClients(TestEnv &env, int count, int saves)
{
    env.truncate({QStringLiteral("cachedorders"), QStringLiteral("numberingscopes"), QStringLiteral("users_logs")});
    Phase phase;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    std::vector<std::unique_ptr<QProcess>> clients;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < count; ++i) {
        const QString path = env.workDir() + QStringLiteral("/client%1.sql").arg(i);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return phase;
        for (int n = 0; n < saves; ++n) {
            const QString client = clientNo((i * 37 + n) % kClients);
            const QString b = QStringLiteral("'%1'").arg(kBranch), c = QStringLiteral("'%1'").arg(client);
            const QString numbers =
                QStringLiteral("(SELECT GREATEST(IFNULL((SELECT MAX(EndNo) FROM orders WHERE SortCode = %1 AND IsReorder "
                               "= 0), 0), IFNULL((SELECT MAX(EndNo) FROM cachedorders WHERE SortCode = %1 AND IsReorder "
                               "= 0), 0)) AS m, IFNULL((SELECT MAX(TraceNo) FROM orders_auto WHERE SortCode = %1), 0) + "
                               "1 AS t, (SELECT COUNT(*) FROM orders WHERE SortCode = %1 AND ClientNo = %2 AND "
                               "IsReorder = 0) + (SELECT COUNT(*) FROM cachedorders WHERE SortCode = %1 AND ClientNo = "
                               "%2 AND IsReorder = 0) + 1 AS s)")
                    .arg(b, c);
            f.write(QStringLiteral(
                        "SELECT 'T', UNIX_TIMESTAMP(NOW(6));\n"
                        "START TRANSACTION;\n"
                        "INSERT INTO numberingscopes (SortCode, Writes) VALUES (%1, 1) ON DUPLICATE KEY UPDATE Writes "
                        "= Writes + 1;\n"
                        "SELECT (SELECT COUNT(*) FROM clientdetails WHERE ClientNo = %2 AND SortCode = %1), x.* FROM "
                        "%3 x;\n"
                        "INSERT INTO cachedorders (OrderTrace, Sortcode, AuthorisedBy, OrderID, AccountType, "
                        "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                        "ClientName, ClientNo, AlternateClientNo) SELECT t, %1, '', CONCAT('XB-', %1, '-', %2, '-', "
                        "LPAD(s, 3, '0'), '_', m + 50), 'Current', 'ZMW', '%4', '1', '50', 'Medium', LPAD(m + 1, 6, "
                        "'0'), LPAD(m + 50, 6, '0'), 'Client', %2, '' FROM %3 x;\n"
                        "INSERT INTO users_logs (UserName, log_action, log_details) SELECT 'clerk', 'Added Order', "
                        "OrderID FROM cachedorders WHERE SortCode = %1 ORDER BY EndNo DESC LIMIT 1;\n"
                        "COMMIT;\n"
                        "SELECT 'T', UNIX_TIMESTAMP(NOW(6));\n")
                        .arg(b, c, numbers, today)
                        .toUtf8());
        }
        f.close();
        auto p = std::make_unique<QProcess>();
        p->setStandardInputFile(path);
        p->start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-extra-file=") + adminCnf(),
                                             QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                                             env.dbName()});
        clients.push_back(std::move(p));
    }
    for (auto &p : clients) {
        p->waitForFinished(-1);
        if (p->exitCode() != 0) {
            phase.failures << QString::fromUtf8(p->readAllStandardError()).trimmed();
            ++phase.failed;
            continue;
        }
        double begun = -1;
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            if (!line.startsWith("T\t"))
                continue;
            const double at = line.mid(2).toDouble();
            if (begun < 0) {
                begun = at;
            } else {
                phase.ms.push_back((at - begun) * 1000.0);
                begun = -1;
            }
        }
    }
    phase.seconds = wall.nsecsElapsed() / 1e9;
    return phase;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--workstation"))
        return workstation(args.value(2), args.value(3).toLongLong(), args.value(4).toDouble(), args.value(5).toUInt(),
                           args.value(6).toInt(), args.value(7) == QLatin1String("window"));

    QTextStream out(stdout);
    double seconds = 5;
    int count = 8, statements = 2000, pauseMs = 0, rounds = 5;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--seconds"))
            seconds = std::max(1.0, args.at(i + 1).toDouble());
        else if (args.at(i) == QLatin1String("--workstations"))
            count = std::max(2, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--pause"))
            pauseMs = std::max(0, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--statements"))
            statements = std::max(100, args.at(i + 1).toInt());
    }

    Platform::RecordingDialogService boxes;
    TestEnv env(QStringLiteral("bench_ws"));
    if (!env.ok()) {
        out << "bench_workstations: " << env.error() << "\n";
        return 1;
    }
    env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES (?, 'Cairo Road')"), {kBranch});
    env.exec(QStringLiteral("INSERT INTO accounttypes (AccountType, IsEnabled) VALUES ('Current', 1)"));
    env.exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW')"));
    QStringList rows;
    for (int i = 0; i < kClients; ++i)
        rows << QStringLiteral("('%1', 'Client %2', '%3', 'Current', 'ZMW', 'Medium', '', '0')")
                    .arg(clientNo(i))
                    .arg(i)
                    .arg(kBranch);
    env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
                            "PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES ")
             + rows.join(QLatin1Char(',')));

    out << QStringLiteral("saving orders for one branch, Running series, %1 s a phase, %2 ms between two orders of "
                          "a workstation\n")
               .arg(seconds)
               .arg(pauseMs);
    out.flush();
    const Phase alone = run(env, 1, seconds, pauseMs, false);
    const int aloneOverlaps = overlaps(env);
    const Phase many = run(env, count, seconds, pauseMs, false);
    const int manyOverlaps = overlaps(env);
    const Phase windowAlone = run(env, 1, seconds, pauseMs, true);
    const int windowAloneOverlaps = overlaps(env);
    const Phase windowMany = run(env, count, seconds, pauseMs, true);
    const int windowManyOverlaps = overlaps(env);

    // The reference: the same INSERT, one statement after the other, each
    // committed by itself, read by the mariadb client from a file.
    env.truncate({QStringLiteral("cachedorders")});
    const QString sqlPath = env.workDir() + QStringLiteral("/inserts.sql");
    {
        QFile f(sqlPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        for (int i = 0; i < statements; ++i) {
            const qint64 end = qint64(i + 1) * 50;
            f.write(QStringLiteral("INSERT INTO cachedorders (OrderTrace, Sortcode, AuthorisedBy, OrderID, AccountType, "
                                   "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, "
                                   "EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ('1', '%1', '', "
                                   "'XB-%1-%2-%3_%4', 'Current', 'ZMW', '%5', '1', '50', 'Medium', '%6', '%7', "
                                   "'Client %8', '%2', '');\n")
                        .arg(kBranch, clientNo(i % kClients))
                        .arg(i + 1, 3, 10, QLatin1Char('0'))
                        .arg(end)
                        .arg(today)
                        .arg(end - 49, 6, 10, QLatin1Char('0'))
                        .arg(end, 6, 10, QLatin1Char('0'))
                        .arg(i % kClients)
                        .toUtf8());
        }
    }
    QProcess client;
    client.setStandardInputFile(sqlPath);
    client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    client.start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-extra-file=")
                                                 + qEnvironmentVariable("PELQUIN_TEST_DB_CNF",
                                                                        QDir::homePath()
                                                                            + QStringLiteral("/.local/share/pelquin/"
                                                                                             "mariadb/admin.cnf")),
                                             env.dbName()});
    client.waitForFinished(-1);
    const double referenceMs = timer.nsecsElapsed() / 1e6 / statements;
    const bool referenceOk =
        client.exitCode() == 0 && env.count(QStringLiteral("cachedorders")) == statements;

    auto line = [&](const QString &what, const Phase &p, int overlapping) {
        out << QStringLiteral("  %1 %2 saves (%3 a second): p50 %4 ms, p99 %5 ms, max %6 ms; placed again with new "
                              "numbers %7 times; failed %8; boxes %9; numbers given twice %10\n")
                   .arg(what)
                   .arg(p.ms.size(), 6)
                   .arg(p.ms.size() / p.seconds, 0, 'f', 0)
                   .arg(p.percentile(0.50), 0, 'f', 2)
                   .arg(p.percentile(0.99), 0, 'f', 2)
                   .arg(p.ms.empty() ? 0.0 : *std::max_element(p.ms.begin(), p.ms.end()), 0, 'f', 2)
                   .arg(p.retries)
                   .arg(p.failed)
                   .arg(p.boxes)
                   .arg(overlapping);
        out << QStringLiteral("      one call of saveOrder (%1 calls): p50 %2 ms, p99 %3 ms\n")
                   .arg(p.calls.size())
                   .arg(percentileOf(p.calls, 0.5), 0, 'f', 2)
                   .arg(percentileOf(p.calls, 0.99), 0, 'f', 2);
        for (const QString &why : p.failures.mid(0, 3))
            out << "      failure: " << why << "\n";
    };
    auto ratio = [&](const Phase &a, const Phase &m) {
        out << QStringLiteral("  ratio %1 to 1: p50 %2, p99 %3\n")
                   .arg(count)
                   .arg(m.percentile(0.5) / std::max(0.001, a.percentile(0.5)), 0, 'f', 2)
                   .arg(m.percentile(0.99) / std::max(0.001, a.percentile(0.99)), 0, 'f', 2);
    };
    out << "numbers taken at the save:\n";
    line(QStringLiteral("1 workstation: "), alone, aloneOverlaps);
    line(QStringLiteral("%1 workstations:").arg(count), many, manyOverlaps);
    ratio(alone, many);
    out << "as the window (numbers shown first, placed again when taken):\n";
    line(QStringLiteral("1 workstation: "), windowAlone, windowAloneOverlaps);
    line(QStringLiteral("%1 workstations:").arg(count), windowMany, windowManyOverlaps);
    ratio(windowAlone, windowMany);
    if (referenceOk)
        out << QStringLiteral("  reference, the INSERT alone by the mariadb client: %1 ms a statement (%2 statements); "
                              "one save alone is %3 times that\n")
                   .arg(referenceMs, 0, 'f', 3)
                   .arg(statements)
                   .arg(alone.percentile(0.5) / referenceMs, 0, 'f', 1);
    else
        out << "  reference failed: " << client.readAllStandardError() << "\n";

    // Interleaved rounds on fresh tables: the program's N workstations, then N
    // mariadb clients making as many locked saves each.
    out << QStringLiteral("%1 workstations against %1 mariadb clients making the same locked save, %2 rounds:\n")
               .arg(count)
               .arg(rounds);
    out.flush();
    std::vector<double> programP99, clientP99, programP50, clientP50;
    bool roundsOk = true;
    for (int r = 1; r <= rounds; ++r) {
        const Phase program = run(env, count, seconds, pauseMs, false);
        roundsOk = roundsOk && program.failed == 0 && program.failures.isEmpty() && overlaps(env) == 0;
        const int each = std::max(20, int(program.ms.size()) / count);
        const Phase clients = racingClients(env, count, each);
        roundsOk = roundsOk && clients.failed == 0 && overlaps(env) == 0;
        programP99.push_back(program.percentile(0.99));
        clientP99.push_back(clients.percentile(0.99));
        programP50.push_back(program.percentile(0.5));
        clientP50.push_back(clients.percentile(0.5));
        out << QStringLiteral("  round %1: program %2 saves p50 %3 ms p99 %4 ms; clients %5 saves p50 %6 ms p99 %7 ms%8\n")
                   .arg(r)
                   .arg(program.ms.size())
                   .arg(program.percentile(0.5), 0, 'f', 2)
                   .arg(program.percentile(0.99), 0, 'f', 2)
                   .arg(clients.ms.size())
                   .arg(clients.percentile(0.5), 0, 'f', 2)
                   .arg(clients.percentile(0.99), 0, 'f', 2)
                   .arg(clients.failures.isEmpty() ? QString() : QStringLiteral(" (client: %1)").arg(clients.failures.first()));
        out.flush();
    }
    const double p99 = median(programP99), referenceP99 = median(clientP99);
    out << QStringLiteral("  median p99: program %1 ms, %2 mariadb clients %3 ms; median p50: program %4 ms, clients "
                          "%5 ms\n")
               .arg(p99, 0, 'f', 2)
               .arg(count)
               .arg(referenceP99, 0, 'f', 2)
               .arg(median(programP50), 0, 'f', 2)
               .arg(median(clientP50), 0, 'f', 2);
    out << QStringLiteral("ratio save_p99_%1_workstations_to_50ms %2 goal 1\n").arg(count).arg(p99 / 50.0, 0, 'f', 2);
    out << QStringLiteral("ratio save_p99_%1_workstations_to_%1_clients %2 goal info\n")
               .arg(count)
               .arg(p99 / std::max(0.001, referenceP99), 0, 'f', 2);
    if (!roundsOk)
        out << "  a round failed a save or gave a number twice\n";

    const bool met = p99 < 50 && roundsOk && many.percentile(0.99) < 50 && many.failed == 0 && alone.failed == 0 && many.failures.isEmpty()
                     && manyOverlaps == 0 && windowManyOverlaps == 0 && windowAloneOverlaps == 0;
    out << QStringLiteral("goal (at the save: p99 under 50 ms with %1, no save failed; no number twice): %2\n")
               .arg(count)
               .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
    return 0;
}
