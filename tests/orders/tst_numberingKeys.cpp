// The numbering rules read orders through the invisible keyed columns: their
// answers must be those of the plain conditions they stand for (a scan of the
// branch), and they must not read the branch's orders to give them.
#include "TestEnv.h"
#include "orders/OrderNumbering.h"
#include "platform/RecordingDialogs.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace OrderNumbering;

namespace {

// The branch of the identifier table and of the bulk orders in readsThroughKeys(). The tests with
// exact maxima for their own bulk data use branches 20002 and 30003, so these rows cannot disturb
// them.
const QString kBranch = QStringLiteral("10001");

// Identifiers that hold the searched texts in every place a part can: the client
// part with and without leading zeros, the last part, the first and middle
// parts, across letter case, blanks, wildcards and non-ASCII text.
const char *const kIdentifiers[][3] = {
    // OrderID, ClientNo, EndChequeNo
    {"XB-10001-0000004242-001_50", "0000004242", "000050"},
    {"XB-10001-4242-0001", "4242", " 700"},
    {"XB-10001-14242-0001", "14242", "99"},
    {"XB-10001-42421-0002", "42421", "120"},
    {"XB-10001-0042420-0003", "A4242", "130"},
    {"XB-10001-0000000777-002_4242", "0000000777", "4242"},
    {"XB-10001-0000000777-003_0004242", "0000000777", "4300"},
    {"XB-10001-0000000778-003_942429", "0000000778", "942429"},
    {"XB4242-10001-0000000779-001_10", "0000000779", "10"},
    {"XB-10001-0000000780-4242_10", "0000000780", "11"},
    {"XB-10001-0000000781-04242-7-10", "0000000781", "12"},
    {"X-4242", "4242 ", "13"},
    {"X4242", "", "14"},
    {"XB-10001-ab4242CD-0001", "AB4242CD", "15"},
    {"XB-10001-0000004242-001_9000*R", "0000004242", "9000"},
    {"XB-10001-0000004242", "0000004242", "16"},
    {"XB-10001-00000-0001", "0", "17"},
    {"xb-10001-ABC-0001", "ABC", "18"},
    {"XB-10001-abc-0002", "abc", "19"},
    {"XB-10001-42 42-0001", "42 42", "20"},
    {"XB-10001-%42-0001", "%42", "21"},
    {"XB-10001-\xc3\x84" "BC-0003", "\xc3\x84" "BC", "22"},
    {"XB-10001-4-2-0001", "4-2", "23"},
    {"XB-10001-42_0-0001", "42_0", "24"},
    {"XB-10001-0000009999-001_4242", nullptr, "25"},
    {"XB-10001-0004242-0004", " 4242", "26"},
    {"XB-10001-ABC4242-0001", "ABC4242", "27"},
    {"XB-10001-5-0000000777", "5", "28"},
    {"XB-10001-00000007770-001_29", "00000007770", "29"},
};

// The conditions the keyed statements stand for, as a scan of the branch reads them.
const char *const kNoReorder = " AND OrderID NOT LIKE '%*%'";

// Makes a client number literal inside a LIKE pattern: 42_0 becomes 42\_0 and no longer matches
// 42x0. The backslash is escaped as well because it is MySQL's default escape character.
QString escapedLike(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

// Two kinds of checks share the data: sameAsScan() compares each keyed statement with its plain
// condition, and the other tests limit how many rows a statement reads. Nothing is emptied between
// tests. Each bulk fixture is inserted by the first data row that finds it absent and is then used
// by the following rows.
class tst_numberingKeys : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Present during each test in case a rule shows a box; no test in this class reads what it
    // recorded.
    Platform::RecordingDialogService *boxes = nullptr;

    // Runs a statement and returns its single number. -1 stands for NULL, as MAX gives when no
    // order matches, and -2 for a statement that failed, so the two outcomes stay apart.
    qint64 value(const Sql &sql)
    {
        // Must be the connection that reads() uses too: the server keeps the counters per session,
        // and a statement run elsewhere would not show up in them.
        QSqlQuery q(env->admin());
        if (!q.prepare(sql.text))
            return -2;
        // The values are bound by position, so their order in the list must follow the question
        // marks in the text.
        for (int i = 0; i < sql.values.size(); ++i)
            q.bindValue(i, sql.values.at(i));
        if (!q.exec() || !q.next()) {
            qWarning() << q.lastError().text() << sql.text;
            return -2;
        }
        return q.value(0).isNull() ? -1 : q.value(0).toLongLong();
    }
    // The handler reads the server counts for this session so far.
    qint64 reads()
    {
        QSqlQuery q(env->admin());
        q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Handler_read%'"));
        qint64 n = 0;
        // The server returns one row for each kind of read, with the name first and the count
        // second. The sum covers key lookups, steps along a key and table scans alike.
        while (q.next())
            n += q.value(1).toLongLong();
        return n;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("numberingkeys"));
        REQUIRE_ENV(*env);
        // Every identifier goes into both tables, so the sent and the pending rules face the same
        // awkward texts. A nullptr client number is bound as an SQL NULL, which is not the same as
        // the empty one in the row X4242.
        for (const auto &row : kIdentifiers)
            for (const char *table : {"orders", "cachedorders"})
                QVERIFY(env->exec(QStringLiteral("INSERT INTO %1 (SortCode, OrderID, AccountType, ClientNo, "
                                                 "EndChequeNo) VALUES (?, ?, 'Current', ?, ?)")
                                      .arg(QLatin1String(table)),
                                  {kBranch, QString::fromUtf8(row[0]),
                                   row[1] ? QVariant(QString::fromUtf8(row[1])) : QVariant(),
                                   QString::fromUtf8(row[2])}));
    }
    void init() { boxes = new Platform::RecordingDialogService; }
    // The pointer keeps its old value until the next init() replaces it, so nothing may use it in
    // between.
    void cleanup() { delete boxes; }

    void sameAsScan_data()
    {
        QTest::addColumn<QString>("clientNo");
        // The numbers cover zero-filled and bare forms, parts of other numbers, an empty one,
        // blanks at either end, wildcards, letter case and texts from other parts of the
        // identifier such as XB and 10001.
        for (const char *no : {"4242", "0000004242", "0004242", "42", "2", "0", "", "00", "ABC", "abc", "42 42",
                               "%42", "4-2", "42_0", "\xc3\x84" "BC", "abc ", " 4242", "10001", "XB", "4242-0001",
                               "942429", "0000000777", "4242 "})
            QTest::newRow(no[0] ? no : "(empty)") << QString::fromUtf8(no);
    }
    // The expected side of each comparison is a condition written out over the branch, and both
    // sides run over the same rows. If a rule changes its meaning, the plain condition here has to
    // change with it.
    void sameAsScan()
    {
        QFETCH(QString, clientNo);
        const QString digits = clientDigits(clientNo);
        // The last argument is the former client number. It is fixed, so every row also tests that
        // its orders join the sent series.
        const RuleInputs inputs = ruleInputs(kBranch, kBranch, clientNo, clientNo, QStringLiteral("Current"),
                                             QStringLiteral("0000000777"));
        const RuleSource in = RuleSource::bound(inputs);
        // The counts search for the number as it was given, zeros included. For the empty number
        // the pattern is two percent signs, which matches every identifier.
        const QString contains = QLatin1Char('%') + escapedLike(clientNo) + QLatin1Char('%');
        // One OR over both conditions counts an order once even if it matches by client number and
        // by identifier. The keyed statement must give the same count.
        const QString whereCount = QStringLiteral(" WHERE SortCode = ? AND (ClientNo = ? OR OrderID LIKE ?)")
                                   + QLatin1String(kNoReorder);
        QCOMPARE(value(sentOrderCount(in)),
                 value({QStringLiteral("SELECT COUNT(*) FROM orders") + whereCount, {kBranch, clientNo, contains}}));
        QCOMPARE(value(pendingOrderCount(in, PendingCount::ByClientNoOrIdentifier)),
                 value({QStringLiteral("SELECT COUNT(*) FROM cachedorders") + whereCount,
                        {kBranch, clientNo, contains}}));
        // This variant leaves the identifier out, so an order that merely mentions the number is
        // not counted.
        QCOMPARE(value(pendingOrderCount(in, PendingCount::ByClientNo)),
                 value({QStringLiteral("SELECT COUNT(*) FROM cachedorders WHERE SortCode = ? AND ClientNo = ?")
                            + QLatin1String(kNoReorder),
                        {kBranch, clientNo}}));

        // The cast makes the maximum numeric: as text, " 700" would sort below "000050".
        const QString max = QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) FROM %1 WHERE SortCode = ?")
                            + QLatin1String(kNoReorder);
        // An empty former number would turn into NULL and match nothing, instead of matching the
        // orders with an empty client number.
        const QString former = QStringLiteral(" OR ClientNo = NULLIF(TRIM('0000000777'), '')");
        // For 4242 the answer is 4300, from an order of the former number 0000000777. The client's
        // own highest would be 700, since the order ending at 9000 is a re-order.
        QCOMPARE(value(highestSentChequeNo(SeriesMode::Individual, in)),
                 value({max.arg(QStringLiteral("orders"))
                            + QStringLiteral(" AND (ClientNo = ? OR ClientNo LIKE ?") + former + QLatin1Char(')'),
                        {kBranch, clientNo, QLatin1Char('%') + escapedLike(clientNo)}}));
        // The pending series searches for the digits and also looks into the identifier. For 4242
        // that gives 942429, from an order whose identifier holds the digits in its last part
        // alone.
        QCOMPARE(value(highestPendingChequeNo(SeriesMode::Individual, in, SeriesPart::WithoutFormerNo)),
                 value({max.arg(QStringLiteral("cachedorders"))
                            + QStringLiteral(" AND (ClientNo = ? OR ClientNo LIKE ? OR OrderID LIKE ?)"),
                        {kBranch, inputs.clientTrimmed, QLatin1Char('%') + digits,
                         QLatin1Char('%') + digits + QLatin1Char('%')}}));
        // The running series has no condition on the client, so its answer is the same for every
        // data row.
        QCOMPARE(value(highestPendingChequeNo(SeriesMode::Running, in)),
                 value({max.arg(QStringLiteral("cachedorders")), {kBranch}}));
        QCOMPARE(value(highestSentChequeNo(SeriesMode::AccountTypeRunning, in)),
                 value({max.arg(QStringLiteral("orders")) + QStringLiteral(" AND AccountType = 'Current'"), {kBranch}}));
    }

    // The rules of a client load read a few key entries, not the branch's
    // orders, however many the branch holds: also for a number whose digits
    // begin every other client's once the zeros are cut.
    void readsThroughKeys_data()
    {
        QTest::addColumn<QString>("clientNo");
        // This client comes from the identifier table, with several orders among the thousands of
        // others.
        QTest::newRow("0000004242") << "0000004242";
        // Without its zeros this number is 1, and the client numbers of the bulk orders, 1000000
        // to 1003999, all begin with it.
        QTest::newRow("0000000001") << "0000000001";
        // One of the bulk clients, with a single order.
        QTest::newRow("0001000001") << "0001000001";
    }
    void readsThroughKeys()
    {
        QFETCH(QString, clientNo);
        const int others = 4000;
        // An empty orders_auto means the bulk orders are not there yet. It is filled after the
        // last batch, so the condition holds for all four batches and keeps later data rows from
        // inserting them again.
        for (int from = 0; from < others && env->count(QStringLiteral("orders_auto")) == 0; from += 1000) {
            QString sql = QStringLiteral("INSERT INTO orders (SortCode, OrderID, AccountType, ClientNo, EndChequeNo, "
                                         "OrderTrace) VALUES ");
            for (int i = from; i < from + 1000; ++i) {
                const QString no = QStringLiteral("%1").arg(1000000 + i, 10, 10, QLatin1Char('0'));
                // The first arg() call fills %1 and %2 together and the next two fill %3 and %4.
                // For i = 120 the client is 0001000120, the end number 170 and the trace 120 / 50
                // + 1 = 3.
                sql += QStringLiteral("%1('10001', 'XB-10001-%2-001_%3', 'Current', '%2', '%3', '%4')")
                           .arg(i > from ? QStringLiteral(", ") : QString(), no)
                           .arg(50 + i)
                           .arg(i / 50 + 1);
            }
            QVERIFY(env->exec(sql));
        }
        if (env->count(QStringLiteral("orders_auto")) == 0) {
            QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, OrderID, SortCode) SELECT "
                                             "OrderTrace, OrderID, SortCode FROM orders")));
            // Refreshes the table statistics, so the server plans its reads for the table's
            // present size and not for the few rows it began with.
            QVERIFY(env->exec(QStringLiteral("ANALYZE TABLE orders, orders_auto, cachedorders")));
        }

        const RuleInputs inputs = ruleInputs(kBranch, kBranch, clientNo, clientNo, QStringLiteral("Current"));
        const RuleSource in = RuleSource::bound(inputs);
        // The pending series is missing here because its cost depends on how common the digits
        // are; pendingSeriesOfShortNumber() gives it limits of its own.
        const QList<std::pair<const char *, Sql>> statements{
            {"sent count", sentOrderCount(in)},
            {"individual series", highestSentChequeNo(SeriesMode::Individual, in)},
            {"running series", highestSentChequeNo(SeriesMode::Running, in)},
            {"account type series", highestSentChequeNo(SeriesMode::AccountTypeRunning, in)},
            {"trace", lastOrderTrace(kBranch)}};
        // Two readings in a row with nothing between them: their difference is what one call of
        // reads() adds to the counters.
        const qint64 first = reads();
        const qint64 idle = reads() - first; // what asking for the counts costs
        for (const auto &[name, sql] : statements) {
            const qint64 before = reads();
            QVERIFY2(value(sql) != -2, name);
            // The second reading also counts the cost of asking, so idle is taken off and what
            // remains belongs to the statement.
            const qint64 read = reads() - before - idle;
            // The limit lies far below the 4,000 bulk orders, so a scan of the branch fails
            // whatever the exact plan is.
            QVERIFY2(read < 300, qPrintable(QStringLiteral("%1 read %2 rows").arg(QLatin1String(name)).arg(read)));
        }
    }

    // A short number lies in most identifiers: a client's pending series is then
    // read from the branch's highest orders, and from its keys when none of
    // those holds it.
    void pendingSeriesOfShortNumber_data()
    {
        QTest::addColumn<QString>("clientNo");
        QTest::addColumn<qint64>("highest");
        // The limit is tighter where the highest orders already hold the digits, and wider where
        // the search has to turn to the keys.
        QTest::addColumn<int>("mostReads");
        // Cut to 3, the number lies in every identifier through the branch 30003 itself, so the
        // very highest order, 99999, already matches.
        QTest::newRow("every identifier holds it") << "0000000003" << qint64(99999) << 600;
        // The digit 7 occurs in the low order alone, so the search passes the high orders without
        // a match and must still find 10.
        QTest::newRow("only a low order holds it") << "0000000007" << qint64(10) << 3000;
        // No order matches, and value() reports the NULL maximum as -1.
        QTest::newRow("none holds it") << "0000000777" << qint64(-1) << 3000;
    }
    void pendingSeriesOfShortNumber()
    {
        QFETCH(QString, clientNo);
        QFETCH(qint64, highest);
        QFETCH(int, mostReads);
        const QString branch = QStringLiteral("30003");
        if (env->count(QStringLiteral("cachedorders"), QStringLiteral("SortCode = '30003'")) == 0) {
            // 1,000 orders above the low one, none of which holds a 7.
            QString sql = QStringLiteral("INSERT INTO cachedorders (SortCode, OrderID, AccountType, ClientNo, "
                                         "EndChequeNo) VALUES ('30003', 'XB-30003-0000000007-001_10', 'Current', "
                                         "'0000000007', '10')");
            // Used for end numbers and client numbers alike, since a 7 in either would put the
            // digit into the identifier and break the expected maximum of 10.
            const auto noSeven = [](int n) { return !QString::number(n).contains(QLatin1Char('7')); };
            // End numbers run down from 99999 and client numbers up from 200000, each skipping
            // values with a 7. The loop ends on the orders added, not on the numbers tried, so
            // exactly 1,000 are made.
            for (int added = 0, end = 99999, client = 200000; added < 1000; --end, ++client) {
                while (!noSeven(end))
                    --end;
                while (!noSeven(client))
                    ++client;
                sql += QStringLiteral(", ('30003', 'XB-30003-%1-001_%2', 'Current', '%1', '%2')")
                           .arg(client, 10, 10, QLatin1Char('0'))
                           .arg(end);
                ++added;
            }
            QVERIFY(env->exec(sql));
            QVERIFY(env->exec(QStringLiteral("ANALYZE TABLE cachedorders")));
        }
        const RuleInputs inputs = ruleInputs(branch, branch, clientNo, clientNo, QStringLiteral("Current"));
        const RuleSource in = RuleSource::bound(inputs);
        const QString digits = clientDigits(clientNo);
        const qint64 scanned =
            value({QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) FROM cachedorders WHERE SortCode = ? AND "
                                  "(ClientNo = ? OR ClientNo LIKE ? OR OrderID LIKE ?)")
                       + QLatin1String(kNoReorder),
                   {branch, inputs.clientTrimmed, QLatin1Char('%') + digits, QLatin1Char('%') + digits + QLatin1Char('%')}});
        // Checks the fixture against the plain condition first, so a wrong expected number is not
        // mistaken for a wrong keyed statement.
        QCOMPARE(scanned, highest);
        const Sql sql = highestPendingChequeNo(SeriesMode::Individual, in, SeriesPart::WithoutFormerNo);
        // Measuring starts after the plain scan has run, which keeps the rows it read out of the
        // result.
        const qint64 first = reads();
        const qint64 idle = reads() - first;
        const qint64 before = reads();
        QCOMPARE(value(sql), highest);
        const qint64 read = reads() - before - idle;
        QVERIFY2(read < mostReads, qPrintable(QStringLiteral("read %1 rows").arg(read)));
    }

    // A client's series are read from the end of its own group of the keys, not
    // along its orders, however many it has sent.
    void seriesOfLongHistory_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("highest");
        // The other client's number 90000004242 ends with 0000004242, so its order ending at
        // 200000 belongs to the individual series as well.
        QTest::newRow("individual") << int(SeriesMode::Individual) << qint64(200000);
        QTest::newRow("running") << int(SeriesMode::Running) << qint64(200000);
        // The order ending at 200000 is of type Savings and drops out, which leaves the client's
        // own highest, 2000 * 50 = 100000.
        QTest::newRow("account type running") << int(SeriesMode::AccountTypeRunning) << qint64(100000);
    }
    void seriesOfLongHistory()
    {
        QFETCH(int, mode);
        QFETCH(qint64, highest);
        const QString branch = QStringLiteral("20002"), clientNo = QStringLiteral("0000004242");
        if (env->count(QStringLiteral("orders"), QStringLiteral("SortCode = '20002'")) == 0) {
            QString sql = QStringLiteral("INSERT INTO orders (SortCode, OrderID, AccountType, ClientNo, EndChequeNo) "
                                         "VALUES ");
            // One client gets 2,000 orders with serials 0001 to 2000 and end numbers from 50 to
            // 100000, so reading along its history would far exceed the limit below.
            for (int i = 1; i <= 2000; ++i)
                sql += QStringLiteral("%1('20002', 'XB-20002-%2-%3_%4', 'Current', '%2', '%4')")
                           .arg(i > 1 ? QStringLiteral(", ") : QString(), clientNo)
                           .arg(i, 4, 10, QLatin1Char('0'))
                           .arg(i * 50);
            // Another client whose number ends with this one's, of another account type.
            sql += QStringLiteral(", ('20002', 'XB-20002-90000004242-0001_200000', 'Savings', '90000004242', "
                                  "'200000')");
            QVERIFY(env->exec(sql));
            QVERIFY(env->exec(QStringLiteral("ANALYZE TABLE orders")));
        }
        // The former number has no orders in this branch. It is given so that the individual
        // statement is measured with that part included.
        const RuleInputs inputs = ruleInputs(branch, branch, clientNo, clientNo, QStringLiteral("Current"),
                                             QStringLiteral("0000000777"));
        const RuleSource in = RuleSource::bound(inputs);
        const Sql sql = highestSentChequeNo(SeriesMode(mode), in);
        const qint64 first = reads();
        const qint64 idle = reads() - first;
        const qint64 before = reads();
        QCOMPARE(value(sql), highest);
        const qint64 read = reads() - before - idle;
        // The branch holds 2,001 orders, so fewer than 50 reads are possible only if the maximum
        // is taken from the end of a key.
        QVERIFY2(read < 50, qPrintable(QStringLiteral("read %1 rows").arg(read)));
    }
};

QTEST_MAIN(tst_numberingKeys)
#include "tst_numberingKeys.moc"
