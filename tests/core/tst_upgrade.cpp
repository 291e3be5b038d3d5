// data/Upgrade.sql on a database made by the previous set-up script: the
// tables must come out as the current set-up script makes them, old rows and
// other installations (SELECT *, inserts without a column list) must see them
// exactly as before, and a second run must change nothing.
#include "TestEnv.h"
#include "core/SetupScript.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// The tables positionalInserts fills and upgradesInPlace snapshots. Each needs an OrderID column,
// because selectAll sorts by it.
const QStringList kTables{QStringLiteral("cachedorders"), QStringLiteral("orders"), QStringLiteral("orders_auto")};

// An unreadable file gives an empty string, the same as an empty file. Callers must check for
// that, since a script without statements would report no failures and look like a success.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Two databases on one server are compared: env->admin() is the reference and old() is the one
// being upgraded. initTestCase builds the old one, and the single test then changes it in steps
// that depend on their order.
class tst_upgrade : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QString oldName;
    QString connection = QStringLiteral("tst_upgrade_old");

    // Looked up by name at each use and never kept in a member, so that no handle outlives
    // cleanupTestCase. The false stops the lookup from opening a closed connection.
    QSqlDatabase old() const { return QSqlDatabase::database(connection, false); }

    // Runs a script the way the set-up wizard does, statement by statement.
    QStringList run(QSqlDatabase db, const QString &script)
    {
        // An empty list means that no statement was reported as failed. Each entry pairs the
        // server's error with the first 120 characters of its statement.
        QStringList failures;
        SetupScript::run(db, SetupScript::statements(script), [&failures](const QString &sql, const QSqlError &e) {
            failures << e.text() + QStringLiteral(" in ") + sql.left(120);
        });
        return failures;
    }
    QString createTable(QSqlDatabase db, const QString &table)
    {
        QSqlQuery q(db);
        // Column 0 of the answer is the table's name, column 1 the CREATE statement.
        QString text = q.exec(QStringLiteral("SHOW CREATE TABLE ") + table) && q.next() ? q.value(1).toString() : QString();
        // The next serial depends on the rows, not on the table's shape.
        return text.remove(QRegularExpression(QStringLiteral(" AUTO_INCREMENT=\\d+")));
    }
    // The extra condition is pasted in as it stands, so it must begin with AND; it can refer to
    // the outer table as t. A failed query returns its error text as the only entry, which makes a
    // comparison with an empty list fail visibly.
    QStringList tablesOf(QSqlDatabase db, const QString &where = QString())
    {
        QSqlQuery q(db);
        QStringList names;
        if (!q.exec(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES t WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND TABLE_TYPE = 'BASE TABLE'")
                    + where + QStringLiteral(" ORDER BY TABLE_NAME")))
            return {q.lastError().text()};
        while (q.next())
            names << q.value(0).toString();
        return names;
    }
    // Column names and every value of SELECT * on a table, in key order.
    QStringList selectAll(const QString &table)
    {
        QSqlQuery q(old());
        // Without a fixed order, two reads of unchanged rows could differ once the upgrade has
        // altered the table.
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY OrderID").arg(table)))
            return {q.lastError().text()};
        QStringList out;
        QStringList names;
        // The names come first, so a column that newly shows up in SELECT * is noticed even in a
        // table without rows.
        for (int c = 0; c < q.record().count(); ++c)
            names << q.record().fieldName(c);
        out << names.join(QLatin1Char(','));
        while (q.next()) {
            QStringList row;
            // NULL is spelled out to keep it apart from an empty string, which leaves nothing
            // between the bars.
            for (int c = 0; c < q.record().count(); ++c)
                row << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString());
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }
    // The suffix becomes part of the order number: "1" gives XB-10001-0000004242-001_50 and "2"
    // gives 002_50, so a second call adds new orders. With no column list, the server refuses a
    // row whose value count differs from the visible columns.
    bool positionalInserts(const QString &suffix)
    {
        QSqlQuery q(old());
        return q.exec(QStringLiteral("INSERT INTO orders VALUES ('7', '10001', 'officer', 'XB-10001-0000004242-00%1_50', "
                                     "'Current', 'ZMW', '2025-06-01', '1', '50', 'Medium', '000001', '000050', "
                                     "'Client', '0000004242', '')")
                          .arg(suffix))
               && q.exec(QStringLiteral("INSERT INTO cachedorders VALUES ('8', '10001', '', 'XB-10001-0000004242-00%1_100', "
                                        "'Current', 'ZMW', '2025-06-02', '1', '50', 'Medium', '000051', '000100', "
                                        "'Client', '0000004242', '')")
                             .arg(suffix))
               && q.exec(QStringLiteral("INSERT INTO orders_auto VALUES ('7', '2025-06-01', 'XB-10001-0000004242-00%1_50', "
                                        "'10001')")
                             .arg(suffix));
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("upgrade"));
        REQUIRE_ENV(*env);
        oldName = env->dbName() + QStringLiteral("_old");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
        db.setHostName(env->serverHost());
        db.setPort(3306);
        db.setUserName(env->serverUser());
        db.setPassword(env->serverPassword());
        // No database is named here because the old one does not exist yet. The script has to
        // leave it selected on this connection, as later queries use bare table names and
        // DATABASE().
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        // Clears what a run that never reached its cleanup left behind.
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(oldName));
        const QString previous = readFile(QStringLiteral(PELQUIN_SOURCE_DIR "/tests/data/InitScript-previous.sql"));
        QVERIFY(!previous.isEmpty());
        const QStringList failures = run(db, SetupScript::withDatabaseName(previous, oldName));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
    void cleanupTestCase()
    {
        if (old().isOpen())
            QSqlQuery(old()).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(oldName));
        // Qt wants no handle or query alive on a connection being removed; the temporaries above
        // are gone by now.
        QSqlDatabase::removeDatabase(connection);
    }

    void upgradesInPlace()
    {
        // These become the old rows, so they must go in before both the snapshot and the upgrade.
        QVERIFY(positionalInserts(QStringLiteral("1")));
        QMap<QString, QStringList> before;
        for (const QString &t : kTables)
            before[t] = selectAll(t);

        const QString upgrade = readFile(QStringLiteral(PELQUIN_SOURCE_DIR "/data/Upgrade.sql"));
        QVERIFY(!upgrade.isEmpty());
        QStringList failures = run(old(), upgrade);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        // The same tables as a new installation gets, each with a primary key (a
        // cluster that requires one refuses writes to a table without).
        const QStringList all = tablesOf(env->admin());
        QCOMPARE(tablesOf(old()), all);
        QMap<QString, QString> created;
        for (const QString &t : all) {
            created[t] = createTable(old(), t);
            QCOMPARE(created[t], createTable(env->admin(), t));
        }
        const QString withoutKey = QStringLiteral(
            " AND NOT EXISTS (SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c WHERE c.TABLE_SCHEMA = "
            "t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME AND c.CONSTRAINT_TYPE = 'PRIMARY KEY')");
        QCOMPARE(tablesOf(env->admin(), withoutKey), QStringList());
        QCOMPARE(tablesOf(old(), withoutKey), QStringList());
        // Old rows and what other installations see are unchanged; the new
        // columns are filled for the old rows too.
        for (const QString &t : kTables)
            QCOMPARE(selectAll(t), before[t]);
        // Only after the comparison with the snapshot, which these extra rows would upset.
        QVERIFY(positionalInserts(QStringLiteral("2")));
        QSqlQuery q(old());
        // Sorted by OrderID, the first row is 001_50, the one stored before the upgrade.
        QVERIFY(q.exec(QStringLiteral("SELECT EndNo, IsReorder, ClientNoRev, IdNo, IdEnd FROM orders ORDER BY OrderID")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 50);
        QCOMPARE(q.value(1).toInt(), 0);
        // The client number 0000004242 read backwards; the next value is the same number without
        // its leading zeros.
        QCOMPARE(q.value(2).toString(), QStringLiteral("2424000000"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("4242"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("50"));
        // No order is needed: both rows were inserted with trace 7.
        QVERIFY(q.exec(QStringLiteral("SELECT TraceNo FROM orders_auto")) && q.next());
        QCOMPARE(q.value(0).toLongLong(), 7);

        // Run again: nothing fails and nothing changes.
        failures = run(old(), upgrade);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        for (const QString &t : all)
            QCOMPARE(createTable(old(), t), created[t]);
    }
};

QTEST_MAIN(tst_upgrade)
#include "tst_upgrade.moc"
