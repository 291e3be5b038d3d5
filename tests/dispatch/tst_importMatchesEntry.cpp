// The import without series and order entry number a client's cheques by one
// rule. Random branches (fixed seeds) with account types and names written with
// and without accents, in other letter case and with trailing blanks, re-orders
// and renumbered clients go through both: each file line must start one after
// the number order entry gives as last used at that moment, and a file imported
// whole must store exactly what its lines store imported one by one. Both imports
// pass a client's rejected orders in its serial, as order entry does.
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithSeries.h"
#include "dispatch/ImportWithoutSeries.h"
#include "orders/OrderNumbering.h"
#include "platform/Cp1252.h"
#include "platform/RecordingDialogs.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QString kBranch = QStringLiteral("10001");

// Account types and names as different clerks write them; the database holds
// the spellings of one word equal.
const QStringList kTypes = {"Épargne", "EPARGNE", "epargne  ", "Epargne", "Current", "CURRENT ",
                            "current", "Chèque",  "CHEQUE",    "chèque"};
const QStringList kNames = {"Zoë Mbeki", "Chanda Phiri", "Lüsaka Traders", "Accent Test", "Mwansa & Sons"};
// Numbers chosen so that some end with others.
const QStringList kClients = {"4242", "14242", "424", "77", "1077", "5001", "123456", "23456", "808"};
const QStringList kNewClients = {"8080", "90", "3030303", "242"};

QString sqlText(const QString &s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), "''") + QLatin1Char('\''); }

// A cheque number in one of the text forms the program stores.
QString endText(QRandomGenerator &r, int n)
{
    switch (r.bounded(3)) {
    case 0:
        return OrderNumbering::leftPadZeros(QString::number(n), 6);
    case 1:
        return QLatin1Char(' ') + QString::number(n);
    default:
        return QString::number(n);
    }
}

QString nameVariant(QRandomGenerator &r, const QString &name)
{
    QString v = name;
    switch (r.bounded(4)) {
    case 0:
        v = v.toUpper();
        break;
    case 1:
        v = v.toLower();
        break;
    case 2:
        v = v.split(QLatin1Char(' ')).last(); // a part of the name
        break;
    default:
        break;
    }
    return r.bounded(3) == 0 ? v + QStringLiteral("  ") : v;
}

// The branch before the file: clients, sent and pending orders, a trace.
QStringList randomBranch(QRandomGenerator &r)
{
    QStringList sql{"INSERT INTO orders_auto (OrderTrace, OrderID, SortCode) VALUES ('7', 'T7', '10001')"};
    QHash<QString, QString> old; // client -> its former number
    for (int i = 0; i < kClients.size(); ++i)
        if (r.bounded(4) == 0)
            old.insert(kClients.at(i), QStringLiteral("99000000%1").arg(i, 2, 10, QLatin1Char('0')));
    QSet<QString> sentUnder; // numbers with a sent order under them
    auto order = [&](const char *table, int i, bool sent) {
        const QString client = r.bounded(6) == 0 && !old.isEmpty() ? old.values().at(r.bounded(int(old.size())))
                                                                  : kClients.at(r.bounded(int(kClients.size())));
        const int end = 1 + r.bounded(3000);
        QString id = QStringLiteral("XB-10001-%1-%2_%3").arg(OrderNumbering::leftPadZeros(client, 10)).arg(i).arg(end);
        if (r.bounded(6) == 0)
            id += QStringLiteral("*R");
        const QString branch = r.bounded(8) == 0 ? QStringLiteral("20002") : kBranch;
        if (sent && branch == kBranch && !id.contains(QLatin1Char('*')))
            sentUnder.insert(client);
        return QStringLiteral("INSERT INTO %1 (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, ClientNo, "
                              "EndChequeNo) VALUES ('7', '%2', '', %3, %4, '%5', '%6')")
            .arg(QLatin1String(table), branch, sqlText(id + (sent ? "" : "P")),
                 sqlText(kTypes.at(r.bounded(int(kTypes.size())))), client, endText(r, end));
    };
    for (int i = 0; i < 25; ++i)
        sql << order("orders", i, true);
    for (int i = 0; i < 15; ++i)
        sql << order("cachedorders", 100 + i, false);
    for (int i = 0; i < kClients.size(); ++i) {
        const QString &no = kClients.at(i);
        // A registered number only beside a sent order under the client's own
        // number: without one the import leaves it aside and order entry does not.
        const QString last = sentUnder.contains(no) ? QString::number(r.bounded(3500)) : QStringLiteral("0");
        sql << QStringLiteral("INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, AccountType, "
                              "LastChequeNo) VALUES ('%1', %2, %3, '10001', %4, %5)")
                   .arg(no, old.contains(no) ? sqlText(old.value(no)) : QStringLiteral("NULL"),
                        sqlText(kNames.at(i % kNames.size())), sqlText(kTypes.at(r.bounded(int(kTypes.size())))),
                        r.bounded(5) == 0 && last == QLatin1String("0") ? QStringLiteral("NULL") : sqlText(last));
    }
    return sql;
}

QStringList randomLines(QRandomGenerator &r, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const bool known = r.bounded(4) != 0;
        const int pick = r.bounded(int(known ? kClients.size() : kNewClients.size()));
        QString client = known ? kClients.at(pick) : kNewClients.at(pick);
        if (r.bounded(8) == 0)
            client += QLatin1Char(' ');
        const QString name = nameVariant(r, kNames.at((known ? pick : pick + 2) % kNames.size()));
        const QString sortCode = r.bounded(10) == 0 ? kBranch + QLatin1Char(' ') : kBranch;
        lines << QStringLiteral("|%1|%2|%3|%4|ZMW|%5|%6|2024-12-01|L%7|")
                     .arg(sortCode, client, name, kTypes.at(r.bounded(int(kTypes.size()))))
                     .arg(1 + r.bounded(3))
                     .arg(QStringList{"20", "25", "50", "100"}.at(r.bounded(4)))
                     .arg(i + 1);
    }
    return lines;
}

} // namespace

class tst_importMatchesEntry : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    void reset(const QStringList &fixture)
    {
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("orders"), QStringLiteral("cachedorders"),
                       QStringLiteral("orders_auto"), QStringLiteral("importedfiles")});
        for (const QString &sql : fixture)
            QVERIFY2(env->exec(sql), qPrintable(sql));
    }

    bool import(const QStringList &lines)
    {
        const QString path = env->workDir() + QStringLiteral("/in/orders.txt");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(Platform::encodeCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        f.close();
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        return !QFile::exists(path); // archived: every line stored
    }

    // What order entry gives as the last used number for the line's client now.
    // A client the import has not seen yet is registered first, as the import
    // registers it, and taken back afterwards.
    qint64 entryLastUsed(const QString &line)
    {
        const QStringList f = *ImportWithoutSeries::parseLine(line, QStringLiteral("|"));
        GenConnectionClass c;
        c.beginTrans();
        if (env->count(QStringLiteral("clientdetails"), QStringLiteral("SortCode = ? AND ClientNo = ?"),
                       {kBranch, f.at(1)})
            == 0)
            c.GetRecordSet(QStringLiteral("INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, "
                                          "LastChequeNo) VALUES (?, '', ?, ?, '0')"),
                           {f.at(1), f.at(2), kBranch});
        const auto last = OrderNumbering::lastUsedChequeNo(c, GenModule::SeriesType, kBranch, f.at(1).trimmed(),
                                                           f.at(3));
        c.rollbackTrans();
        return last.value_or(-1);
    }

    // Every stored pending order and client row, in one comparable form.
    QStringList stored() const
    {
        QStringList rows;
        QSqlQuery q(env->admin());
        q.exec(QStringLiteral("SELECT CONCAT_WS('|', OrderTrace, SortCode, OrderID, StartingChequeNo, EndChequeNo, "
                              "ClientNo, AlternateClientNo) FROM cachedorders ORDER BY OrderID"));
        while (q.next())
            rows << q.value(0).toString();
        q.exec(QStringLiteral("SELECT CONCAT_WS('|', SortCode, ClientNo, IFNULL(OldClientNo, 'NULL'), ClientName, "
                              "LastChequeNo) FROM clientdetails ORDER BY SortCode, ClientNo"));
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("importentry"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        GenModule::sortCode = kBranch;
        GenModule::bankInitials = QStringLiteral("XB");
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void sameNumbers_data()
    {
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<quint32>("seed");      // 0: the fixture and lines below
        QTest::addColumn<QStringList>("fixture");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("starts"); // expected, when given

        // The import once compared account types by letter case only and gave
        // this order 1 to 50, over a series already issued.
        QTest::newRow("accented type, other case")
            << "Account Type Running" << 0u
            << QStringList{"INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, LastChequeNo) "
                           "VALUES ('4242', 'Accent Test', '10001', 'Épargne', '1500')",
                           "INSERT INTO orders (SortCode, OrderID, AccountType, ClientNo, EndChequeNo) VALUES "
                           "('10001', 'XB-10001-0000004242-001_1500', 'Épargne', '4242', '1500')",
                           "INSERT INTO cachedorders (SortCode, OrderID, AccountType, ClientNo, EndChequeNo) VALUES "
                           "('10001', 'XB-10001-0000004242-002_2068', 'Épargne', '4242', '002068')"}
            << QStringList{"|10001|4242|Accent Test|EPARGNE|ZMW|1|50|2024-12-01|X6|"}
            << QStringList{" 2069| 2118"};
        QTest::newRow("individual") << "Individual" << 11u << QStringList() << QStringList() << QStringList();
        QTest::newRow("running") << "Running" << 23u << QStringList() << QStringList() << QStringList();
        QTest::newRow("account type running") << "ACCOUNT TYPE RUNNING" << 37u << QStringList() << QStringList()
                                              << QStringList();
        QTest::newRow("individual, second branch") << "individual" << 41u << QStringList() << QStringList()
                                                   << QStringList();
    }
    void sameNumbers()
    {
        QFETCH(QString, seriesType);
        QFETCH(quint32, seed);
        QFETCH(QStringList, fixture);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, starts);
        GenModule::SeriesType = seriesType;
        if (seed) {
            QRandomGenerator r(seed);
            fixture = randomBranch(r);
            lines = randomLines(r, 64);
        }

        // Line by line, each its own file, against order entry's number.
        reset(fixture);
        for (int i = 0; i < lines.size(); ++i) {
            const qint64 last = entryLastUsed(lines.at(i));
            QVERIFY2(import({lines.at(i)}), qPrintable(lines.at(i) + boxes->lastText()));
            const QString got = env->scalar(QStringLiteral("SELECT CONCAT(StartingChequeNo, '|', EndChequeNo) FROM "
                                                           "cachedorders WHERE AlternateClientNo = ?"),
                                            {lines.at(i).section(QLatin1Char('|'), 9, 9)})
                                    .toString();
            QVERIFY2(got.section(QLatin1Char('|'), 0, 0).trimmed().toLongLong() == last + 1,
                     qPrintable(QStringLiteral("line %1 %2: stored %3, order entry's last used %4")
                                    .arg(i + 1)
                                    .arg(lines.at(i), got)
                                    .arg(last)));
            if (!starts.isEmpty())
                QCOMPARE(got, starts.at(i));
        }
        const QStringList oneByOne = stored();

        // The same lines as one file store the same rows.
        reset(fixture);
        boxes->clear();
        QVERIFY2(import(lines), qPrintable(boxes->lastText()));
        QCOMPARE(stored(), oneByOne);
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
    }

    // A rejected order can come back under its identifier at any time: a new
    // order of the client that took it would meet it as a duplicate, or be sent
    // beside it under one identifier.
    void serialPassesRejectedOrders_data()
    {
        QTest::addColumn<bool>("withSeries");
        QTest::addColumn<QStringList>("rejected"); // OrderID, is_resent
        QTest::addColumn<QString>("orderId");      // the imported order's
        const QString id = QStringLiteral("XB-10001-0000123-"); // the client's identifiers begin so
        QTest::newRow("without series: none") << false << QStringList() << id + "0001";
        QTest::newRow("without series: rejected, not resent") << false << QStringList{id + "0001", "0"} << id + "0002";
        QTest::newRow("without series: rejected twice, the last not resent")
            << false << QStringList{id + "0001", "1", id + "0001", "0"} << id + "0002";
        QTest::newRow("without series: resent and deleted since") << false << QStringList{id + "0001", "1"}
                                                                   << id + "0001";
        QTest::newRow("without series: a rejected re-order") << false << QStringList{id + "0001*R", "0"} << id + "0001";
        // Its count is one, but the identifier one further on is the rejected order's.
        QTest::newRow("without series: the identifier after the count is rejected")
            << false << QStringList{id + "0002", "0"} << id + "0003";
        QTest::newRow("with series: none") << true << QStringList() << id + "001_000200";
        QTest::newRow("with series: rejected, not resent") << true << QStringList{id + "001_000200", "0"}
                                                           << id + "002_000200";
        QTest::newRow("with series: two rejected") << true << QStringList{id + "001_000200", "0", id + "002_000400", "0"}
                                                   << id + "003_000200";
        QTest::newRow("with series: resent and deleted since") << true << QStringList{id + "001_000200", "1"}
                                                               << id + "001_000200";
    }
    void serialPassesRejectedOrders()
    {
        QFETCH(bool, withSeries);
        QFETCH(QStringList, rejected);
        QFETCH(QString, orderId);
        GenModule::SeriesType = QStringLiteral("Individual");
        TestEnv::signIn(QStringLiteral("clerk1"));
        reset({});
        env->truncate({QStringLiteral("cachedorders_rejected")});
        for (int i = 0; i + 1 < rejected.size(); i += 2)
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (OrderTrace, SortCode, OrderID, "
                                             "StartingChequeNo, EndChequeNo, ClientNo, is_resent) VALUES ('1', "
                                             "'10001', ?, '000901', '000950', '0000123', ?)"),
                              {rejected.at(i), rejected.at(i + 1).toInt()}));
        if (withSeries) {
            const QString path = env->workDir() + QStringLiteral("/in/series.txt");
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("|10001|0000123|ACME LTD|CURRENT|KWACHA|Medium|2|50|000101|000200|2024-03-05|ALT9|\r\n");
            f.close();
            GenConnectionClass c;
            QVERIFY(ImportWithSeries::importFile(c, path, QStringLiteral("|"), {}));
        } else {
            QVERIFY(import({QStringLiteral("|10001|0000123|ACME LTD|CURRENT|KWACHA|2|50|2024-03-05|ALT9|")}));
        }
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        QCOMPARE(env->scalar(QStringLiteral("SELECT GROUP_CONCAT(OrderID) FROM cachedorders")).toString(), orderId);
        env->truncate({QStringLiteral("cachedorders_rejected")});
    }
};

QTEST_MAIN(tst_importMatchesEntry)
#include "tst_importMatchesEntry.moc"
