// How the long lists of the alert window (100,000 pending orders) and the
// client register (100,000 clients of one branch) fill: the time to a full
// list beside the mariadb command-line client's time for the same statements,
// the longest the window's thread went without serving its events, and how many
// listings six quickly typed characters cause in the register's filter. The
// alert window is timed as it opens (its own listing), in turn with a reference
// reader on one open connection.
// Needs the test server (PELQUIN_TEST_DB_CNF, as the tests do).
//   [BENCH_TRACE=1] bench_lists [rounds]
#include "ClientReader.h"
#include "ListTiming.h"
#include "TestEnv.h"
#include "admin/frmTasks.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

namespace {

using namespace ListTiming;

QTextStream out(stdout);

// A window that lists on threads of its own tells the end of a listing with its
// "listingFinished" signal; one without it has listed when the call returns.
struct Listing {
    double ms = 0;
    double stall = 0;
};

// The alert window from its construction to its full list on the screen.
Listing timeOpening(StallMeter &stall, frmTasks *&w)
{
    Listing l;
    QElapsedTimer t;
    stall.start();
    t.start();
    w = new frmTasks;
    w->resize(900, 600);
    w->show();
    while (w->listing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents(); // the list is drawn before the user sees it
    l.ms = t.nsecsElapsed() / 1e6;
    l.stall = stall.stop();
    return l;
}

double medianRatio(const QVector<Listing> &runs, const QVector<double> &cli)
{
    QVector<double> r;
    for (int i = 0; i < runs.size() && i < cli.size(); ++i)
        if (cli[i] > 0)
            r << runs[i].ms / cli[i];
    return median(r);
}

Listing timeListing(QObject *signaller, StallMeter &stall, const std::function<void()> &start)
{
    const bool tells = signaller->metaObject()->indexOfSignal("listingFinished()") >= 0;
    std::unique_ptr<QSignalSpy> finished;
    if (tells)
        finished = std::make_unique<QSignalSpy>(signaller, SIGNAL(listingFinished()));
    Listing l;
    QElapsedTimer t;
    stall.start();
    t.start();
    start();
    while (finished && finished->isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents(); // the list is drawn before the user sees it
    l.ms = t.nsecsElapsed() / 1e6;
    l.stall = stall.stop();
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        out << QStringLiteral("  listed in %1 ms, longest stall %2 ms\n").arg(l.ms, 0, 'f', 1).arg(l.stall, 0, 'f', 1);
    return l;
}

void report(const QString &what, const QVector<Listing> &runs, const QVector<double> &cli, int rounds)
{
    QVector<double> ms, stalls;
    for (const Listing &l : runs) {
        ms << l.ms;
        stalls << l.stall;
    }
    const double program = median(ms);
    const double client = median(cli);
    out << QStringLiteral("%1: program %2 ms, mariadb client %3 ms, ratio %4; longest stall of the window's "
                          "thread %5 ms (medians of %6)\n")
               .arg(what)
               .arg(program, 0, 'f', 1)
               .arg(client, 0, 'f', 1)
               .arg(client > 0 ? program / client : 0, 0, 'f', 2)
               .arg(median(stalls), 0, 'f', 1)
               .arg(rounds);
}

} // namespace

int main(int argc, char **argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    Platform::RecordingDialogService boxes;
    TestEnv env(QStringLiteral("bench"));
    if (!ready(env))
        return 1;
    env.setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    env.setSetting(QStringLiteral("Alert"), QStringLiteral("Yes"));
    env.setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    GenModule::sortCode = QStringLiteral("10001");
    env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')"));
    StallMeter stall;
    // The same meter while nothing runs: what the machine's own load costs.
    QVector<double> idle;
    for (int i = 0; i < rounds; ++i) {
        stall.start();
        pump(500);
        idle << stall.stop();
    }
    out << QStringLiteral("idle window thread: longest gap between 5 ms ticks %1 ms over 500 ms (median of %2)\n")
               .arg(median(idle), 0, 'f', 1)
               .arg(rounds);

    // The alert window: 100,000 pending orders, a third of them authorised.
    env.exec(QStringLiteral(
        "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
        "ClientNo, ClientName) SELECT seq, '10001', IF(seq % 3 = 0, 'admin', NULL), CONCAT('EB-', LPAD(seq, 7, '0'), "
        "'-', seq % 977), ELT(1 + seq % 3, 'Current', 'Savings', 'Loan'), ELT(1 + seq % 2, 'ZMW', 'USD'), "
        "DATE '2020-01-01' + INTERVAL (seq % 1500) DAY, LPAD(seq, 10, '0'), CONCAT('Client ', seq) "
        "FROM seq_1_to_100000"));
    {
        // The listing the window makes as it opens, where the user waits, in turn
        // with the reference reader on one open connection reading the same rows.
        const QString statements = QStringLiteral(
            "SELECT OrderTrace,OrderID,AccountType,CurrencyName,OrderDate FROM cachedorders WHERE AuthorisedBy='' "
            "OR AuthorisedBy IS NULL; SELECT OrderTrace,OrderID,AccountType,CurrencyName,OrderDate FROM cachedorders");
        ClientReader reader(env.dbName());
        if (!reader.ok())
            return 1;
        QVector<Listing> runs;
        QVector<double> cli;
        int listed = 0;
        for (int i = 0; i < rounds + 1; ++i) {
            frmTasks *w = nullptr;
            const Listing l = timeOpening(stall, w);
            const double c = reader.readMs(statements);
            if (i > 0) { // the first round warms the server's caches for both
                runs << l;
                cli << c;
            }
            listed = w->findChild<QAbstractItemView *>(QStringLiteral("lstTasks"))->model()->rowCount();
            delete w;
        }
        out << "alert window rows listed: " << listed << " (boxes: " << boxes.boxes.size() << ")\n";
        report(QStringLiteral("alert window, 100,000 pending orders, as it opens"), runs, cli, rounds);
        ratioLine(QStringLiteral("alert_window_open_vs_reader"), medianRatio(runs, cli), 1.5);
    }

    // The client register: 100,000 clients of one branch; the list stops at its limit.
    addClients(env, 100000);
    {
        frmClientsRegister w;
        w.resize(1000, 700);
        w.show();
        w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
        QApplication::processEvents();
        auto *view = w.findChild<QAbstractItemView *>(QStringLiteral("lstClientsRegister"));
        QAbstractItemModel *model = view->model();
        boxes.clear();
        QVector<Listing> runs;
        for (int i = 0; i < rounds; ++i)
            runs << timeListing(model, stall, [&w] { w.cmdListClients_Click(); });
        // The client reads the rows the list shows (the window reads one more, to tell there are more).
        QString shown = listStatement(env, w);
        shown = shown.left(shown.lastIndexOf(QStringLiteral(" LIMIT "))) + QStringLiteral(" LIMIT %1").arg(Records::MaxListRows);
        QVector<double> cli;
        for (int i = 0; i < rounds; ++i)
            cli << cliMs(env, shown, 120000);
        out << "client register rows listed: " << view->model()->rowCount() << " (boxes: " << boxes.titles().join(", ")
            << " \"" << boxes.lastText() << "\")\n";
        report(QStringLiteral("client register, 100,000 clients"), runs, cli, rounds);

        // Six characters typed 60 ms apart. A listing empties the list and fills it
        // (one reset, or two at once when the rows are read on the window's thread).
        QVector<double> listings, typingStalls;
        const bool tells = model->metaObject()->indexOfSignal("listingFinished()") >= 0;
        for (int r = 0; r < rounds; ++r) {
            w.searchBox()->clear();
            w.cmdListClients_Click(); // lists at once, and ends any pause the clearing started
            std::unique_ptr<QSignalSpy> finished;
            if (tells)
                finished = std::make_unique<QSignalSpy>(model, SIGNAL(listingFinished()));
            while (finished && finished->isEmpty())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (finished)
                finished->clear();
            int count = 0;
            qsizetype finishedBeforeLast = 0;
            QElapsedTimer sinceReset;
            auto c = QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
                if (!sinceReset.isValid() || sinceReset.elapsed() > 2)
                    ++count;
                sinceReset.start();
                finishedBeforeLast = finished ? finished->count() : 0;
            });
            auto *pause = w.findChild<QTimer *>(QStringLiteral("tmrFilter"));
            stall.start();
            for (const QChar ch : QStringLiteral("13 Zul")) {
                w.searchBox()->insert(QString(ch));
                pump(60);
            }
            while ((pause && pause->isActive()) || (finished && finished->count() <= finishedBeforeLast))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            typingStalls << stall.stop();
            QObject::disconnect(c);
            listings << count;
        }
        out << QStringLiteral("client register, 6 characters typed 60 ms apart: %1 listings, longest stall while "
                              "typing %2 ms (medians of %3); rows at the end: %4\n")
                   .arg(median(listings))
                   .arg(median(typingStalls), 0, 'f', 1)
                   .arg(rounds)
                   .arg(view->model()->rowCount());
    }
    return 0;
}
