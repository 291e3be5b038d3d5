// How fast the client register lists a full branch and filters while the user
// types, beside the time the mariadb command-line client takes for the same
// statement. Needs the test server (PELQUIN_TEST_DB_CNF, as the tests do).
//   [BENCH_TRACE=1] bench_clients_register [rounds]
#include "ListTiming.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTextStream>
#include <algorithm>

namespace {

using namespace ListTiming;

QTextStream out(stdout);

double timed(const std::function<void()> &step)
{
    QElapsedTimer t;
    t.start();
    step();
    QApplication::processEvents(); // the list is drawn before the user sees it
    return t.nsecsElapsed() / 1e6;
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
    GenModule::sortCode = QStringLiteral("10001");
    env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')"));
    addClients(env, 32767);

    frmClientsRegister w;
    w.resize(1000, 700);
    w.show();
    w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
    QApplication::processEvents();

    // A full branch: the list's limit of 32,767 rows.
    QVector<double> full;
    for (int i = 0; i < rounds; ++i)
        full << timed([&] {
            w.cmdListClients_Click();
            w.list()->waitForRows();
        });
    QVector<double> fullCli;
    for (int i = 0; i < rounds; ++i)
        fullCli << cliMs(env, listStatement(env, w));
    out << "rows listed: " << w.list()->count() << " (boxes: " << boxes.boxes.size() << ")\n";
    out << QStringLiteral("list 32,767 clients: register %1 ms, mariadb client %2 ms (median of %3)\n")
               .arg(median(full), 0, 'f', 1)
               .arg(median(fullCli), 0, 'f', 1)
               .arg(rounds);

    // Filtering as the user types, on 30,000 clients.
    env.exec(QStringLiteral("DELETE FROM clientdetails WHERE ClientNo > '0000030000'"));
    const QString typed = QStringLiteral("client 12 b");
    const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE"); // each keystroke's time
    QVector<double> keys, keysCli;
    for (int r = 0; r < rounds; ++r) {
        w.searchBox()->clear();
        for (int i = 1; i <= typed.size(); ++i) {
            // Each keystroke as if the typing paused after it: the listing it then runs.
            keys << timed([&] {
                w.searchBox()->setText(typed.left(i));
                w.tmrFilter_Timer();
                w.list()->waitForRows();
            });
            if (trace)
                out << "  " << typed.left(i) << ": " << keys.last() << " ms, " << w.list()->count() << " rows\n";
            if (r == 0)
                keysCli << cliMs(env, listStatement(env, w));
        }
    }
    out << QStringLiteral("filter per keystroke on 30,000 clients (\"%1\"): register median %2 ms, worst %3 ms; "
                          "mariadb client median %4 ms, worst %5 ms\n")
               .arg(typed)
               .arg(median(keys), 0, 'f', 1)
               .arg(*std::max_element(keys.begin(), keys.end()), 0, 'f', 1)
               .arg(median(keysCli), 0, 'f', 1)
               .arg(*std::max_element(keysCli.begin(), keysCli.end()), 0, 'f', 1);
    return 0;
}
