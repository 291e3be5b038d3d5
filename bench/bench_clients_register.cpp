// How long the client register makes the user wait, beside a bare client reading
// the same rows: opening the window and listing a branch of 100,000 clients (the
// list shows 32,767 of them), the first screen of that listing, and the listing
// of each keystroke of a search on 30,000 clients. The reference is the client
// library on a connection of its own (connected, as the window's reader is, for
// each listing), reading the rows the window shows with the window's statement.
// Program and reference run in turns, on tables filled afresh; medians of the
// rounds. Needs the test server (PELQUIN_TEST_DB_CNF, as the tests do).
//   [BENCH_TRACE=1] bench_clients_register [rounds, at least 5]
#include "ListTiming.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"
#include "records/RecordList.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>
#include <algorithm>
#include <mysql.h>

namespace {

using namespace ListTiming;

QTextStream out(stdout);
const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE");

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("unknown");
}

// The rows the window shows for a search: its statement, written out, reading no
// more than the list holds.
QString shownRows(const TestEnv &env, const QString &search)
{
    const frmClientsRegister::Condition c{QStringLiteral("optSearchAll"), QStringLiteral("10001"), search.trimmed(),
                                          QStringLiteral("ClientName")};
    QVariantList values;
    QString sql = frmClientsRegister::listSql(c, values);
    const qsizetype limit = sql.lastIndexOf(QStringLiteral(" LIMIT "));
    if (limit >= 0)
        sql.truncate(limit);
    return withValues(env, sql + QStringLiteral(" LIMIT %1").arg(Records::MaxListRows), values);
}

// Whether the window's last listing searched as shownRows says.
bool listedAs(const frmClientsRegister &w, const QString &search)
{
    const frmClientsRegister::Condition c = w.lastCondition();
    return c.option == QLatin1String("optSearchAll") && c.branch == QLatin1String("10001")
           && c.search == search.trimmed() && c.sortColumn == QLatin1String("ClientName");
}

// The reference: connects, reads every row of the statement as the server sends
// them, and disconnects; milliseconds, or -1 with the reason on stderr.
double referenceMs(const TestEnv &env, const QString &sql, qint64 *rows)
{
    QElapsedTimer t;
    t.start();
    MYSQL *m = mysql_init(nullptr);
    const QByteArray cnf = qgetenv("PELQUIN_TEST_DB_CNF");
    const QByteArray db = env.dbName().toUtf8();
    mysql_options(m, MYSQL_READ_DEFAULT_FILE, cnf.constData());
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    double ms = -1;
    *rows = 0;
    if (mysql_real_connect(m, nullptr, nullptr, nullptr, db.constData(), 0, nullptr, 0)) {
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(m, text.constData(), (unsigned long)text.size()) == 0) {
            if (MYSQL_RES *r = mysql_use_result(m)) {
                const unsigned n = mysql_num_fields(r);
                size_t bytes = 0;
                while (MYSQL_ROW row = mysql_fetch_row(r)) {
                    const unsigned long *lengths = mysql_fetch_lengths(r);
                    for (unsigned i = 0; i < n; ++i)
                        bytes += row[i] ? lengths[i] : 0;
                    ++*rows;
                }
                mysql_free_result(r);
                ms = t.nsecsElapsed() / 1e6;
                Q_UNUSED(bytes);
            }
        }
    }
    if (ms < 0)
        QTextStream(stderr) << "bench: reference failed: " << mysql_error(m) << "\n";
    mysql_close(m);
    return ms;
}

struct Listing {
    double firstScreen = -1; // from the start of the listing to its first rows drawn
    double all = 0;          // to every row drawn
};

// Runs start and waits, serving the window's events as the program's own loop
// does, until the list has every row and is drawn.
Listing timeListing(frmClientsRegister &w, const std::function<void()> &start)
{
    RecordListModel *model = w.list()->listModel();
    QEventLoop loop;
    bool finished = false;
    const auto done = QObject::connect(model, &RecordListModel::listingFinished, &loop, [&] {
        finished = true;
        loop.quit();
    }, Qt::QueuedConnection);
    Listing l;
    QElapsedTimer t;
    const auto first = QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, [&] {
        if (l.firstScreen < 0)
            QTimer::singleShot(0, &loop, [&] {
                if (l.firstScreen < 0)
                    l.firstScreen = t.nsecsElapsed() / 1e6; // the events before it drew them
            });
    });
    t.start();
    start();
    if (!finished)
        loop.exec();
    QApplication::processEvents(); // the list is drawn before the user sees it
    l.all = t.nsecsElapsed() / 1e6;
    if (l.firstScreen < 0)
        l.firstScreen = l.all;
    QObject::disconnect(done);
    QObject::disconnect(first);
    return l;
}

void printRatio(const QString &name, double program, double reference, double goal)
{
    out << QStringLiteral("ratio %1 %2 goal %3\n").arg(name).arg(reference > 0 ? program / reference : -1, 0, 'f', 2).arg(goal);
}

} // namespace

int main(int argc, char **argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 7;
    Platform::RecordingDialogService boxes;
    TestEnv env(QStringLiteral("bench"));
    if (!ready(env))
        return 1;
    out << "load average at start: " << loadAverage() << "\n";
    GenModule::sortCode = QStringLiteral("10001");
    env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')"));
    // A database of the run's own: the tables hold only these rows.
    addClients(env, 100000);
    env.exec(QStringLiteral("ANALYZE TABLE clientdetails"));

    // Opening the window and listing the branch, as a user does: the list stops at
    // its limit of 32,767 rows.
    QVector<double> opened, firstScreens, listings, programMs, referenceMs_;
    qint64 referenceRows = 0;
    int listed = 0;
    const QString statement = shownRows(env, QString());
    bool sameRows = true;
    for (int r = 0; r < rounds; ++r) {
        auto program = [&] {
            boxes.clear();
            QElapsedTimer t;
            t.start();
            frmClientsRegister w;
            w.resize(1000, 700);
            w.show();
            w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
            QApplication::processEvents();
            const double open = t.nsecsElapsed() / 1e6;
            const Listing l = timeListing(w, [&w] { w.cmdListClients_Click(); });
            opened << open;
            firstScreens << l.firstScreen;
            listings << l.all;
            programMs << open + l.all;
            listed = w.list()->count();
            sameRows = sameRows && listedAs(w, QString());
            if (trace)
                out << QStringLiteral("  round %1: opened in %2 ms, first screen %3 ms, listed in %4 ms\n")
                           .arg(r + 1)
                           .arg(open, 0, 'f', 1)
                           .arg(l.firstScreen, 0, 'f', 1)
                           .arg(l.all, 0, 'f', 1);
        };
        auto reference = [&] {
            const double ms = referenceMs(env, statement, &referenceRows);
            referenceMs_ << ms;
            if (trace)
                out << QStringLiteral("  round %1: reference %2 ms, %3 rows\n").arg(r + 1).arg(ms, 0, 'f', 1).arg(referenceRows);
        };
        // Each takes the lead in turn.
        if (r % 2 == 0) {
            program();
            reference();
        } else {
            reference();
            program();
        }
    }
    out << "rows listed: " << listed << ", rows the reference read: " << referenceRows
        << (sameRows ? "" : " (the window listed another search!)") << " (boxes: "
        << boxes.titles().join(QStringLiteral(", ")) << ")\n";
    out << QStringLiteral("clients register, 100,000 clients: opened in %1 ms; after List, first screen in %2 ms "
                          "and every row in %3 ms; opened and listed in %4 ms; reference %5 ms (medians of %6)\n")
               .arg(median(opened), 0, 'f', 1)
               .arg(median(firstScreens), 0, 'f', 1)
               .arg(median(listings), 0, 'f', 1)
               .arg(median(programMs), 0, 'f', 1)
               .arg(median(referenceMs_), 0, 'f', 1)
               .arg(rounds);
    out << QStringLiteral("first screen clients_register %1 ms goal 300\n").arg(median(firstScreens), 0, 'f', 1);
    // The user's wait for the list: from List to every row drawn.
    printRatio(QStringLiteral("clients_register_list"), median(listings), median(referenceMs_), 1.5);

    // Filtering as the user types, on a branch of 30,000 clients filled afresh.
    env.exec(QStringLiteral("TRUNCATE TABLE clientdetails"));
    addClients(env, 30000);
    env.exec(QStringLiteral("ANALYZE TABLE clientdetails"));
    frmClientsRegister w;
    w.resize(1000, 700);
    w.show();
    w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
    QApplication::processEvents();
    const QString typed = QStringLiteral("client 12 b");
    QVector<double> keys, keysRef;
    for (int r = 0; r < rounds; ++r) {
        w.searchBox()->clear();
        for (int i = 1; i <= typed.size(); ++i) {
            // Each keystroke as if the typing paused after it: the listing it then runs.
            auto program = [&] {
                const Listing l = timeListing(w, [&] {
                    w.searchBox()->setText(typed.left(i));
                    w.tmrFilter_Timer();
                });
                keys << l.all;
                if (trace)
                    out << "  " << typed.left(i) << ": " << l.all << " ms, " << w.list()->count() << " rows\n";
            };
            qint64 rows = 0;
            if ((r + i) % 2 == 0) {
                program();
                keysRef << referenceMs(env, shownRows(env, typed.left(i)), &rows);
            } else {
                keysRef << referenceMs(env, shownRows(env, typed.left(i)), &rows);
                program();
            }
            sameRows = sameRows && listedAs(w, typed.left(i)) && rows == w.list()->count();
        }
    }
    if (!sameRows)
        out << "the window and the reference read different rows!\n";
    out << QStringLiteral("filter per keystroke on 30,000 clients (\"%1\"): register median %2 ms, worst %3 ms; "
                          "reference median %4 ms, worst %5 ms\n")
               .arg(typed)
               .arg(median(keys), 0, 'f', 1)
               .arg(*std::max_element(keys.begin(), keys.end()), 0, 'f', 1)
               .arg(median(keysRef), 0, 'f', 1)
               .arg(*std::max_element(keysRef.begin(), keysRef.end()), 0, 'f', 1);
    printRatio(QStringLiteral("clients_register_filter"), median(keys), median(keysRef), 1.5);
    out << "load average at end: " << loadAverage() << "\n";
    return 0;
}
