// How fast the client register lists a full branch and filters while the user
// types, beside the time the mariadb command-line client takes for the same
// statement. Needs the test server (PELQUIN_TEST_DB_CNF, as the tests do).
//   [BENCH_TRACE=1] bench_clients_register [rounds]
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"
#include "records/frmClientsRegister.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlField>
#include <QTextStream>
#include <algorithm>

namespace {

QTextStream out(stdout);

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Wall time of the command-line client running the statement, its rows thrown away.
double cliMs(const TestEnv &env, const QString &statement)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-file=") + qEnvironmentVariable("PELQUIN_TEST_DB_CNF"),
                                        env.dbName(), QStringLiteral("-e"), statement});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

double timed(const std::function<void()> &step)
{
    QElapsedTimer t;
    t.start();
    step();
    QApplication::processEvents(); // the list is drawn before the user sees it
    return t.nsecsElapsed() / 1e6;
}

// The register's statement with its values written in, for the command-line client.
QString listStatement(const TestEnv &env, const frmClientsRegister &w)
{
    QVariantList values;
    QString sql = frmClientsRegister::listSql(w.lastCondition(), values);
    const QSqlDriver *driver = env.admin().driver();
    qsizetype at = 0;
    for (const QVariant &v : values) {
        QSqlField field(QString(), v.metaType());
        field.setValue(v);
        const QString literal = driver->formatValue(field);
        at = sql.indexOf(QLatin1Char('?'), at);
        sql.replace(at, 1, literal);
        at += literal.size();
    }
    return sql;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    Platform::RecordingDialogService boxes;
    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        QTextStream(stderr) << "bench: " << env.error() << "\n";
        return 1;
    }
    GenModule::sortCode = QStringLiteral("10001");
    env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road')"));
    env.exec(QStringLiteral(
        "INSERT INTO clientdetails (ClientNo, AlternateClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
        "DateRegistered, PreferedBookSize, LastChequeNo) SELECT LPAD(seq, 10, '0'), IF(seq % 7 = 0, NULL, "
        "CONCAT('ALT', seq)), CONCAT('Client ', seq, ' ', ELT(1 + seq % 5, 'Banda', 'Phiri', 'Mwale', 'Zulu', "
        "'Tembo')), '10001', ELT(1 + seq % 3, 'Current', 'Savings', 'Loan'), ELT(1 + seq % 2, 'ZMW', 'USD'), "
        "DATE '2020-01-01' + INTERVAL (seq % 1500) DAY, ELT(1 + seq % 4, 'Small', 'Medium', 'Large', 'Very Small'), "
        "seq % 900 FROM seq_1_to_32767"));

    frmClientsRegister w;
    w.resize(1000, 700);
    w.show();
    w.sortBy()->setCurrentText(QStringLiteral("ClientName"));
    QApplication::processEvents();

    // A full branch: the list's limit of 32,767 rows.
    QVector<double> full;
    for (int i = 0; i < rounds; ++i)
        full << timed([&] { w.cmdListClients_Click(); });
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
            keys << timed([&] { w.searchBox()->setText(typed.left(i)); });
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
