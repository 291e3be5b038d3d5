#pragma once
// What the list benchmarks measure beside the program: the mariadb client's
// time for the same statements, and how long the window's thread went without
// serving its events; and the client register's branch of many clients.
#include "Median.h"
#include "TestEnv.h"
#include "records/frmClientsRegister.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlField>
#include <QTextStream>
#include <QTimer>
#include <QVariantList>
#include <QVector>
#include <algorithm>

namespace ListTiming {

// Offscreen unless the caller names a platform; before the QApplication is made.
inline void offscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// False, with the reason on stderr, when the benchmark's database could not be made.
inline bool ready(const TestEnv &env)
{
    if (!env.ok())
        QTextStream(stderr) << "bench: " << env.error() << "\n";
    return env.ok();
}

// Wall time of the command-line client running the statements, its rows thrown
// away; -1 when it failed or outlasted timeoutMs.
inline double cliMs(const TestEnv &env, const QString &statements, int timeoutMs = 60000)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-file=") + qEnvironmentVariable("PELQUIN_TEST_DB_CNF"),
                                        env.dbName(), QStringLiteral("-e"), statements});
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// A statement with its bound values written in, for the command-line client.
inline QString withValues(const TestEnv &env, QString sql, const QVariantList &values)
{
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

// The register's last listing statement with its values written in.
inline QString listStatement(const TestEnv &env, const frmClientsRegister &w)
{
    QVariantList values;
    const QString sql = frmClientsRegister::listSql(w.lastCondition(), values);
    return withValues(env, sql, values);
}

// n clients of branch 10001 with numbers 0000000001 up, named in another order.
inline bool addClients(const TestEnv &env, int n)
{
    return env.exec(QStringLiteral(
        "INSERT INTO clientdetails (ClientNo, AlternateClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
        "DateRegistered, PreferedBookSize, LastChequeNo) SELECT LPAD(seq, 10, '0'), IF(seq % 7 = 0, NULL, "
        "CONCAT('ALT', seq)), CONCAT('Client ', seq, ' ', ELT(1 + seq % 5, 'Banda', 'Phiri', 'Mwale', 'Zulu', "
        "'Tembo')), '10001', ELT(1 + seq % 3, 'Current', 'Savings', 'Loan'), ELT(1 + seq % 2, 'ZMW', 'USD'), "
        "DATE '2020-01-01' + INTERVAL (seq % 1500) DAY, ELT(1 + seq % 4, 'Small', 'Medium', 'Large', 'Very Small'), "
        "seq % 900 FROM seq_1_to_%1").arg(n));
}

// Serves the thread's events for ms milliseconds.
inline void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The longest gap between the ticks of a 5 ms timer: how long the window's
// thread went without serving its events.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        worst_ = 0;
        last_.start();
        timer_.start();
    }
    double stop()
    {
        tick();
        timer_.stop();
        return worst_;
    }

private:
    void tick()
    {
        worst_ = std::max(worst_, last_.nsecsElapsed() / 1e6);
        last_.restart();
    }
    QTimer timer_;
    QElapsedTimer last_;
    double worst_ = 0;
};

} // namespace ListTiming
