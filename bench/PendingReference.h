#pragma once
// The reference of the import benchmarks: the pending orders an import stored,
// written as one multi-row INSERT in one transaction, and the mariadb client
// running that file on the same database.
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStringList>

namespace PendingReference {

inline void write(const TestEnv &env, const QString &sqlPath)
{
    QFile f(sqlPath);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QSqlQuery q(env.admin());
    q.exec(QStringLiteral("SELECT OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
                          "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, "
                          "ClientNo, AlternateClientNo FROM cachedorders"));
    f.write("START TRANSACTION;\nINSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
            "AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
            "ClientName, ClientNo, AlternateClientNo) VALUES\n");
    bool first = true;
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < 15; ++c)
            values << QLatin1Char('\'') + q.value(c).toString().replace(QLatin1Char('\''), QLatin1String("''"))
                          + QLatin1Char('\'');
        f.write(QStringLiteral("%1(%2)")
                    .arg(first ? QString() : QStringLiteral(",\n"), values.join(QStringLiteral(", ")))
                    .toUtf8());
        first = false;
    }
    f.write(";\nCOMMIT;\n");
}

// Runs the file on a freshly truncated cachedorders; the seconds it took, or a
// negative number with the client's complaint in error.
inline double run(const TestEnv &env, const QString &sqlPath, QString *error)
{
    env.exec(QStringLiteral("TRUNCATE TABLE cachedorders"));
    QProcess client;
    client.setStandardInputFile(sqlPath);
    QElapsedTimer timer;
    timer.start();
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--defaults-extra-file=") + qEnvironmentVariable("PELQUIN_TEST_DB_CNF"), env.dbName()});
    client.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (client.exitCode() != 0) {
        *error = QString::fromLocal8Bit(client.readAllStandardError());
        return -1;
    }
    return seconds;
}

} // namespace PendingReference
