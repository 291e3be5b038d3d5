// How long the program takes from its start to its login window on the screen,
// beside a plain Qt program opening a window of the same kind (startup_bare_window),
// both started afresh as the user starts them, in turns. Each tells the moment its
// window's first exposure is painted (QT_LOGGING_RULES="pelquin.startup.info=true").
// The program's settings ask for TLS with the test server's certificate authority;
// it makes no connection before its login window (the user logs on with his own
// account there), and the bare window makes none either: the bench fails when the
// program connected in every run, as the reference would then have to connect too.
// Needs the test server (PELQUIN_TEST_DB_CNF, as the tests do).
//   bench_startup [--runs N]      (N rounds of each, 9 at least; default 11)
#include "Median.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>
#include <algorithm>
#include <cstdio>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

struct Start {
    double ms = -1;     // to the window on the screen; -1 when it never came
    qint64 connections = 0; // connections the server took in the meantime (others' too)
};

qint64 serverConnections(const TestEnv &env)
{
    return env
        .scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                               "WHERE VARIABLE_NAME = 'CONNECTIONS'"))
        .toLongLong();
}

Start timeStart(const TestEnv &env, const QString &exe, const QProcessEnvironment &environment)
{
    Start s;
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setWorkingDirectory(env.workDir());
    p.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 before = serverConnections(env);
    QElapsedTimer t;
    t.start();
    p.start(exe, {});
    QByteArray said;
    while (p.waitForReadyRead(30000)) {
        said += p.readAll();
        if (said.contains("login window shown")) {
            s.ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    s.connections = serverConnections(env) - before;
    p.kill();
    p.waitForFinished();
    if (s.ms < 0)
        err << exe << " showed no window; it said:\n" << QString::fromLocal8Bit(said) << Qt::endl;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 11;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at > 0 && at + 1 < args.size())
        runs = std::max(9, args.at(at + 1).toInt());

    TestEnv env(QStringLiteral("startup"));
    if (!env.ok()) {
        err << "test database: " << env.error() << Qt::endl;
        return 1;
    }
    env.setSetting(QStringLiteral("DBCAFile"), TestEnv::serverCaFile());
    env.setSetting(QStringLiteral("DBRequireTLS"), QStringLiteral("1"));

    // A workstation where users logged on before: the groups of the last login.
    QTemporaryDir home;
    const QString config = home.path() + QStringLiteral("/config");
    {
        QSettings registry(config + QStringLiteral("/Pelquin/Pelquin.conf"), QSettings::IniFormat);
        registry.setValue(QStringLiteral("Login/Groups"), QStringLiteral("Administrators\nClerks\nSupervisors"));
        registry.setValue(QStringLiteral("Login/UserGroups"), QStringLiteral("admin\tAdministrators"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pelquin.startup.info=true"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("PELQUIN_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("USER"), QStringLiteral("admin"));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const QString program = QStringLiteral(PELQUIN_EXECUTABLE);
    const QString bare = QStringLiteral(BARE_WINDOW_EXECUTABLE);
    // The first start of each reads its libraries from the disk; not counted.
    if (timeStart(env, program, environment).ms < 0 || timeStart(env, bare, environment).ms < 0)
        return 1;

    QVector<double> programMs, bareMs, roundRatio;
    qint64 fewestConnections = -1;
    for (int i = 0; i < runs; ++i) {
        Start a, b;
        if (i % 2 == 0) {
            a = timeStart(env, program, environment);
            b = timeStart(env, bare, environment);
        } else {
            b = timeStart(env, bare, environment);
            a = timeStart(env, program, environment);
        }
        if (a.ms < 0 || b.ms < 0)
            return 1;
        programMs << a.ms;
        bareMs << b.ms;
        roundRatio << a.ms / b.ms;
        fewestConnections = fewestConnections < 0 ? a.connections : std::min(fewestConnections, a.connections);
        out << "round " << i + 1 << ": program " << QString::number(a.ms, 'f', 1) << " ms, bare window "
            << QString::number(b.ms, 'f', 1) << " ms" << Qt::endl;
    }
    out << "start to the login window: program median " << QString::number(median(programMs), 'f', 1)
        << " ms (worst " << QString::number(worstOf(programMs), 'f', 1) << "), bare window median "
        << QString::number(median(bareMs), 'f', 1) << " ms (worst " << QString::number(worstOf(bareMs), 'f', 1)
        << "), " << runs << " rounds" << Qt::endl;
    out << "server connections during the program's start, fewest of all rounds: " << fewestConnections << Qt::endl;
    if (fewestConnections > 0) {
        err << "The program connected to the server before its login window in every round: the bare window "
               "must then make the same connection and queries."
            << Qt::endl;
        return 1;
    }
    ratioLine(QStringLiteral("startup_vs_bare_median"), median(programMs) / median(bareMs), 1.2);
    // Each round's two starts ran one after the other, under the same load.
    ratioLine(QStringLiteral("startup_vs_bare_worst"), worstOf(roundRatio), 1.2);
    return 0;
}
