// How fast the review and authorisation windows list 100,000 pending orders of a
// branch, beside the time the mariadb command-line client takes for the same
// statement, and how long the window's thread stops answering while they do;
// then how many listings six quick keystrokes in the review window's search box
// cause. Needs the test server (PELQUIN_TEST_DB_CNF, as the tests do).
//   bench_order_lists [rounds] [rows]
#include "ListTiming.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmReviewOrders.h"
#include "platform/RecordingDialogs.h"
#if __has_include("orders/OrderListModel.h")
#include "orders/OrderListModel.h"
#endif

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

namespace {

using namespace ListTiming;

QTextStream out(stdout);

// The columns the windows select.
QString columns()
{
#if __has_include("orders/OrderListModel.h")
    // With the list model's header present, the client fetches exactly the columns the windows
    // fetch; a build without it falls back to every column, so both sides still read the same
    // data.
    return OrderListModel::selectList();
#else
    return QStringLiteral("*");
#endif
}

// The windows' statements for branch 10001 and an empty search, values written in.
QString reviewStatement()
{
    // An empty search leaves the pattern '%%', which matches any value but NULL. A NULL in one
    // column does no harm, since the terms are joined with OR and SortCode is already fixed to
    // '10001'.
    return QStringLiteral("SELECT ") + columns()
           + QStringLiteral(" FROM cachedorders WHERE SortCode = '10001' AND (OrderTrace LIKE '%%' OR SortCode LIKE "
                            "'%%' OR OrderID LIKE '%%' OR ClientName LIKE '%%' OR AccountType LIKE '%%' OR "
                            "CurrencyName LIKE '%%') ORDER BY OrderID ASC");
}

QString authoriseStatement()
{
    // Both tests on AuthorisedBy are needed: main() stores '' for even seq and NULL for odd, so
    // dropping one would list only half the rows.
    return QStringLiteral("SELECT ") + columns()
           + QStringLiteral(" FROM cachedorders WHERE (AuthorisedBy = '' OR AuthorisedBy IS NULL) AND SortCode = "
                            "'10001' AND (OrderTrace LIKE '%%' OR OrderID LIKE '%%' OR ClientName LIKE '%%' OR "
                            "AccountType LIKE '%%' OR CurrencyName LIKE '%%') ORDER BY OrderID ASC");
}

// One timed listing, both figures in milliseconds: the whole fill, and the longest stall the meter
// saw during it.
struct Fill {
    double ms;
    double stall;
};

// From the click until the list holds every row and has been drawn.
Fill timedFill(QAbstractItemView *list, int rows, const std::function<void()> &click)
{
    // The meter starts before the click, so time spent blocked inside the click handler counts as
    // a stall too.
    StallMeter meter;
    meter.start();
    QElapsedTimer t;
    t.start();
    click();
    // Rows left from an earlier listing would end this wait at once, so the click must have
    // emptied the model by the time it returns. After 120 s the wait gives up and the time is
    // returned regardless; callers compare the row count to notice.
    while (list->model()->rowCount() < rows && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // One more pass handles the repaint that the last rows asked for, so drawing is inside the
    // measured time.
    QCoreApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    return {ms, meter.stop()};
}

// Needs at least one fill, because the worst stall dereferences max_element; main() ensures it by
// keeping rounds at 1 or more.
void report(const char *window, int rows, const QVector<Fill> &fills, const QVector<double> &cli)
{
    QVector<double> ms, stalls;
    for (const Fill &f : fills) {
        ms << f.ms;
        stalls << f.stall;
    }
    // Each side's median is taken separately and then divided: 300 ms against 200 ms prints ratio
    // 1.50. A client time of 0 prints 0 instead of dividing by it.
    const double program = median(ms), client = median(cli);
    out << QStringLiteral("%1, %2 rows: program %3 ms, mariadb client %4 ms, ratio %5; longest stall %6 ms "
                          "(median of %7; worst stall %8 ms)\n")
               .arg(QLatin1String(window))
               .arg(rows)
               .arg(program, 0, 'f', 1)
               .arg(client, 0, 'f', 1)
               .arg(client > 0 ? program / client : 0, 0, 'f', 2)
               .arg(median(stalls), 0, 'f', 1)
               .arg(fills.size())
               .arg(*std::max_element(stalls.begin(), stalls.end()), 0, 'f', 1);
    out << QStringLiteral("ratio %1_list_vs_client %2 goal 1.5\n")
               .arg(QLatin1String(window))
               .arg(client > 0 ? program / client : 0, 0, 'f', 2);
    // Carries the "ratio" prefix like the line above, but the value is a time in ms with a goal of
    // 100. Goals are only printed; they do not change the exit code.
    out << QStringLiteral("ratio %1_list_stall_ms %2 goal 100\n").arg(QLatin1String(window)).arg(median(stalls), 0, 'f', 1);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    offscreenByDefault();
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and max turns that, or a negative value, into 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int rows = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    Platform::RecordingDialogService boxes;
    TestEnv env(QStringLiteral("benchlists"));
    if (!ready(env))
        return 1;
    // This branch must stay the one written into both statements and into the rows stored below,
    // or the window and the client would list different sets.
    env.setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    GenModule::sortCode = QStringLiteral("10001");
    GenModule::currentUser = QStringLiteral("officer1");
    env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')"));
    // Unauthorised pending orders of one branch, as the import stores them.
    if (!env.exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
            "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
            "AlternateClientNo) SELECT seq % 50, '10001', IF(seq % 2 = 0, '', NULL), CONCAT('EB-10001-', "
            "LPAD(seq, 10, '0'), '-001_', 50 * (seq % 40 + 1)), ELT(1 + seq % 3, 'Current', 'Savings', 'Loan'), "
            "ELT(1 + seq % 2, 'ZMW', 'USD'), DATE '2026-01-01' + INTERVAL (seq % 300) DAY, '1', '50', 'Medium', "
            "LPAD(50 * (seq % 40) + 1, 6, '0'), LPAD(50 * (seq % 40 + 1), 6, '0'), CONCAT('Client ', seq, ' ', "
            "ELT(1 + seq % 5, 'Banda', 'Phiri', 'Mwale', 'Zulu', 'Tembo')), LPAD(seq, 10, '0'), IF(seq % 7 = 0, "
            "NULL, CONCAT('ALT', seq)) FROM seq_1_to_%1")
                      .arg(rows))) {
        // The fill reads seq_1_to_N, a table of MariaDB's Sequence engine, so a server without
        // that engine ends here.
        QTextStream(stderr) << "bench: the orders could not be stored\n";
        return 1;
    }

    {
        frmReviewOrders w;
        w.resize(1000, 700);
        w.show();
        auto *list = w.findChild<QAbstractItemView *>(QStringLiteral("lstReviewOrders"));
        // Waited for but not recorded, so that the first timed click does not overlap the
        // opening's own listing.
        timedFill(list, rows, [] {}); // the window lists as it opens
        QVector<Fill> fills;
        QVector<double> cli;
        for (int i = 0; i < rounds; ++i) {
            fills << timedFill(list, rows, [&] { w.cmdList_Click(); });
            // The wait stops at rows or more, so this reports both a timeout and surplus rows.
            if (list->model()->rowCount() != rows)
                out << "review listed " << list->model()->rowCount() << " rows\n";
        }
        for (int i = 0; i < rounds; ++i)
            cli << cliMs(env, reviewStatement());
        report("review", rows, fills, cli);

        // Six characters typed 40 ms apart, filtering ticked; each listing
        // empties the list first.
        QVector<double> listings;
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"));
        w.findChild<QCheckBox *>(QStringLiteral("chkFilterAsYouType"))->setChecked(true);
        for (int r = 0; r < rounds; ++r) {
            // Signals are blocked so that clearing the box does not count as a keystroke and start
            // a listing.
            search->blockSignals(true);
            search->clear();
            search->blockSignals(false);
            // Lets work left from the previous round run before the counter is connected.
            pump(400);
            int resets = 0;
            const auto counted = QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
            const QString typed = QStringLiteral("Client");
            // Sets "C", "Cl" and so on up to "Client", six text changes in all.
            for (int i = 1; i <= typed.size(); ++i) {
                search->setText(typed.left(i));
                pump(40);
            }
            pump(1000);
            // Every stored name begins with "Client ", so the finished search brings back all the
            // rows and this wait can be met.
            timedFill(list, rows, [] {});
            // The lambda holds a reference to resets, which ends with this round, so the
            // connection must go first.
            QObject::disconnect(counted);
            listings << resets;
        }
        out << QStringLiteral("review, typing \"Client\" quickly with filtering ticked: %1 listing(s) (median of %2)\n")
                   .arg(median(listings))
                   .arg(rounds);
    }

    {
        frmAuthorizeOrder w;
        w.resize(1000, 700);
        w.show();
        // Chosen before the first click, so that the window lists the same branch as
        // authoriseStatement().
        w.findChild<QComboBox *>(QStringLiteral("cboBranch"))->setEditText(QStringLiteral("10001"));
        auto *list = w.findChild<QAbstractItemView *>(QStringLiteral("lstAuthorizeOrders"));
        QVector<Fill> fills;
        QVector<double> cli;
        for (int i = 0; i < rounds; ++i) {
            fills << timedFill(list, rows, [&] { w.cmdList_Click(); });
            if (list->model()->rowCount() != rows)
                out << "authorisation listed " << list->model()->rowCount() << " rows\n";
        }
        for (int i = 0; i < rounds; ++i)
            cli << cliMs(env, authoriseStatement());
        report("authorisation", rows, fills, cli);
    }
    if (!boxes.boxes.isEmpty())
        out << "boxes: " << boxes.titles().join(QStringLiteral(", ")) << "\n";
    return 0;
}
