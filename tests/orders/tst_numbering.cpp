// The numbering rules on the real server: trace, serial, cheque series and
// identifier of an order for one client, over tables whose stored numbers come in
// the mixed forms the program writes ("000620", " 700", "99").
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "orders/OrderNumbering.h"
#include "platform/RecordingDialogs.h"

#include <QtTest>

using namespace OrderNumbering;

namespace {

// Most fixtures and the expected identifiers carry this number as plain text, so a change here has
// to be made in client() and id() as well.
const QString kBranch = QStringLiteral("10001");

// Both number arguments go into the statement as raw SQL, so the caller brings the quotes: "'0'"
// stores a text, "NULL" a real NULL and "''" an empty text. The rows need all three apart.
QString client(const QString &no, const char *lastChequeNo, const char *oldNo = "NULL")
{
    return QStringLiteral("INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, AccountType, "
                          "LastChequeNo) VALUES ('%1', %2, 'Client %1', '10001', 'Current', %3)")
        .arg(no, QLatin1String(oldNo), QLatin1String(lastChequeNo));
}

// Orders and cachedorders take the same columns here, so one statement serves both tables. The
// multi-argument arg() fills all placeholders in one pass, so a value that contains a percent sign
// and a digit is not replaced again.
QString order(const char *table, const QString &id, const QString &clientNo, const QString &end,
              const QString &type, const QString &branch)
{
    return QStringLiteral("INSERT INTO %1 (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, ClientNo, "
                          "EndChequeNo) VALUES ('1', '%2', '', '%3', '%4', '%5', '%6')")
        .arg(QLatin1String(table), branch, id, type, clientNo, end);
}

// The end number stays text and is stored exactly as given, blanks and zeros included, because the
// rows test how such forms are compared.
QString sent(const QString &id, const QString &clientNo, const QString &end, const QString &type = "Current",
             const QString &branch = kBranch)
{
    return order("orders", id, clientNo, end, type, branch);
}

// A pending order starts with an empty authoriser, which lifeCycle_data() changes afterwards by an
// UPDATE where it needs another state.
QString pending(const QString &id, const QString &clientNo, const QString &end, const QString &type = "Current")
{
    return order("cachedorders", id, clientNo, end, type, kBranch);
}

// Traces are read from orders_auto and not from orders: the rows with sent orders, which all store
// trace 1, still expect 1 as the next trace. The identifier joins trace and branch, so rows of one
// fixture do not collide.
QString trace(const QString &trace, const QString &branch = kBranch)
{
    return QStringLiteral("INSERT INTO orders_auto (OrderTrace, OrderID, SortCode) VALUES ('%1', 'T%1-%2', '%2')")
        .arg(trace, branch);
}

} // namespace

// Each data row runs the same way: init() sets up a new box recorder and empties the tables, the
// test fills in its fixture, calls the rules through a GenConnectionClass and compares the answers
// and often the boxes shown. The database environment is shared by the whole run, so a test that
// changes the schema must undo that itself.
class tst_numbering : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by the test object through init() and cleanup(), and valid only between the two.
    Platform::RecordingDialogService *boxes = nullptr;

    // Runs before every data row, since the counts and maxima cover whole tables and a leftover
    // order would shift the next row's numbers.
    void clearTables()
    {
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("orders"), QStringLiteral("cachedorders"),
                       QStringLiteral("orders_auto"), QStringLiteral("sentorders"),
                       QStringLiteral("cachedorders_rejected")});
    }
    // QVERIFY2 returns from this helper alone. After a failed insert the test is marked as failed,
    // but the calling method still runs on.
    void fill(const QStringList &fixture)
    {
        for (const QString &sql : fixture)
            QVERIFY2(env->exec(sql), qPrintable(sql));
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("numbering"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        // A new recorder for each row keeps boxes of an earlier row out of titles(), which the
        // tests compare as a complete list.
        boxes = new Platform::RecordingDialogService;
        clearTables();
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed row too, so the recorder is released however the
        // test method was left.
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // Each row computes one order from scratch, as the entry window does.
    void numbering_data()
    {
        QTest::addColumn<QStringList>("fixture");
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QString>("clientNo");
        QTest::addColumn<QString>("accountType");
        QTest::addColumn<QString>("bookSize");
        // Used when the book size yields no leaves of its own; rows with a known size leave it
        // empty.
        QTest::addColumn<QString>("leaves");
        QTest::addColumn<QString>("books");
        // From here on the columns hold expected results, which numbering() compares by column
        // name through QTEST.
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("orderId");

        // The same client in its short and its ten-character form; orders may be stored under
        // either.
        const QString c7 = QStringLiteral("1234567");
        const QString c10 = QStringLiteral("0001234567");
        const QString other = QStringLiteral("555555");
        // Identifiers carry the client number filled to ten characters, so every row for c7 shares
        // this beginning and differs in serial and end number.
        auto id = [](const char *serialAndEnd) { return QStringLiteral("XB-10001-0001234567-") + QLatin1String(serialAndEnd); };

        // Trace 7 belongs to branch 10002, so 10001 starts at 1. Medium stands for 50 leaves,
        // which gives 1 + 50 - 1 = 50 as the last number.
        QTest::newRow("branch never sent, client without orders")
            << QStringList{client(c7, "'0'"), trace("7", "10002")} << "Individual" << c7 << "Current" << "Medium" << ""
            << "1" << "1" << "1" << "000001" << "000050" << id("001_50");
        // A registered NULL counts as 0 and shows no box, so the series starts at 1.
        QTest::newRow("last number NULL")
            << QStringList{client(c7, "NULL")} << "Individual" << c7 << "Current" << "" << "50" << "1"
            << "1" << "1" << "000001" << "000050" << id("001_50");
        // A text maximum gives "9" and hands out trace 10 for ever.
        QTest::newRow("trace ten after nine")
            << QStringList{client(c7, "'0'"), trace("9"), trace("10"), trace("40", "10002")} << "Individual" << c7
            << "Current" << "" << "50" << "1" << "11" << "1" << "000001" << "000050" << id("001_50");
        // The highest of 500, 450 and 620 wins, so the book runs from 621 to 620 + 50 = 670. One
        // sent and one pending order make the serial 3, although the sent one is stored under the
        // zero-filled number.
        QTest::newRow("registered 500, sent 450, pending 620")
            << QStringList{client(c7, "'500'"), sent(id("001_450"), c10, "0000450"), pending(id("002_620"), c7, "000620")}
            << "Individual" << c7 << "Current" << "" << "50" << "1" << "1" << "3" << "000621" << "000670" << id("003_670");
        // The registered 900 beats the sent 450. The series type is written in small letters here
        // and must still be recognised.
        QTest::newRow("registered number above the orders")
            << QStringList{client(c7, "'900'"), sent("S1", c7, "0000450")} << "individual" << c7 << "Current" << ""
            << "50" << "1" << "1" << "2" << "000901" << "000950" << id("002_950");
        // As text " 700" < "0000099" < "000620", and the series would restart at 621.
        QTest::newRow("numeric maximum of mixed text forms")
            << QStringList{client(c7, "'0'"), sent("S1", c7, " 700"), sent("S2", c7, "0000099"), pending("P1", c7, "000620")}
            << "Individual" << c7 << "Current" << "" << "50" << "1" << "1" << "4" << "000701" << "000750" << id("004_750");
        // The old client number reaches the series but not the count: 300 leads to 301, while the
        // serial stays 1.
        QTest::newRow("sent under the old client number")
            << QStringList{client(c7, "'0'", "'777'"), sent("S1", "777", "300")} << "Individual" << c7 << "Current"
            << "" << "50" << "1" << "1" << "1" << "000301" << "000350" << id("001_350");
        // An empty old number must not be compared as a value. It would match the orders with an
        // empty client number, and 5000 or 6000 would push the start up from 1.
        QTest::newRow("no old number matches no order without client number")
            << QStringList{client(c7, "'0'", "''"), sent("S1", "", "5000"), pending("P1", "", "6000")} << "Individual"
            << c7 << "Current" << "" << "50" << "1" << "1" << "1" << "000001" << "000050" << id("001_50");
        // The count also looks into the identifier, the sent series only at the client number. The
        // order therefore raises the serial to 2, but its end number 50 does not move the start
        // from 1.
        QTest::newRow("sent order found by its identifier only")
            << QStringList{client(c7, "'0'"), sent(id("001_50"), "99", "50")} << "Individual" << c7 << "Current" << ""
            << "50" << "1" << "1" << "2" << "000001" << "000050" << id("002_50");
        // The count searches the number anywhere in the identifier, so 12345678 counts for 1234567
        // too.
        QTest::newRow("sent order whose identifier's client part begins with the number")
            << QStringList{client(c7, "'0'"), sent("XB-10001-12345678-001_50", "99", "50")} << "Individual" << c7
            << "Current" << "" << "50" << "1" << "1" << "2" << "000001" << "000050" << id("002_50");
        // The same search from the other side: 91234567 holds the number at its end and raises the
        // serial to 2.
        QTest::newRow("sent order whose identifier's client part ends with the number")
            << QStringList{client(c7, "'0'"), sent("XB-10001-91234567-001_50", "99", "50")} << "Individual" << c7
            << "Current" << "" << "50" << "1" << "1" << "2" << "000001" << "000050" << id("002_50");
        // The order matches by client number and by identifier. Adding up two separate counts
        // would give serial 3 instead of 2.
        QTest::newRow("own order under its number and identifier counted once")
            << QStringList{client(c7, "'0'"), sent(id("001_50"), c7, "50")} << "Individual" << c7 << "Current" << ""
            << "50" << "1" << "1" << "2" << "000051" << "000100" << id("002_100");
        // The count wants the client number exactly as given or inside the identifier, and P1
        // offers neither. The series also accepts a stored number that ends with 12345, so it goes
        // on from 80.
        QTest::newRow("pending stored zero-filled: unseen by the count, seen by the series")
            << QStringList{client("12345", "'0'"), pending("P1", "0000012345", "000080")} << "Individual" << "12345"
            << "Current" << "" << "50" << "1" << "1" << "1" << "000081" << "000130" << "XB-10001-0000012345-001_130";
        // Serial and series both stay within the branch: the 9000 of branch 10002 changes neither.
        QTest::newRow("other branch apart")
            << QStringList{client(c7, "'0'"), sent("S1", c7, "9000", "Current", "10002")} << "Individual" << c7
            << "Current" << "" << "50" << "1" << "1" << "1" << "000001" << "000050" << id("001_50");
        // A star anywhere in the identifier marks a re-order, at the end as in S1*R or in front as
        // in *P2. What remains is one order ending at 400, hence serial 2 and start 401.
        QTest::newRow("re-orders left out of counts and maxima")
            << QStringList{client(c7, "'0'"), sent("S1", c7, "400"), sent("S1*R", c7, "900"), pending("*P2", c7, "950")}
            << "Individual" << c7 << "Current" << "" << "50" << "1" << "1" << "2" << "000401" << "000450" << id("002_450");
        // A running series belongs to the branch, so the client's registered 300 plays no part and
        // an empty branch starts at 1.
        QTest::newRow("running, branch without orders")
            << QStringList{client(c7, "'300'")} << "Running" << c7 << "Current" << "" << "50" << "1" << "1" << "1"
            << "000001" << "000050" << id("001_50");
        // Another client's pending order is enough to move the branch series. 99 leads to 100,
        // filled to six characters, and 100 + 50 - 1 = 149; the serial stays 1 because the order
        // is not this client's.
        QTest::newRow("running, only pending ending at 99")
            << QStringList{client(c7, "'0'"), pending("P1", other, "99")} << "Running" << c7 << "Current" << "" << "50"
            << "1" << "1" << "1" << "000100" << "000149" << id("001_149");
        QTest::newRow("running ignores the registered number")
            << QStringList{client(c7, "'900'"), sent("S1", other, "0000300")} << "Running" << c7 << "Current" << ""
            << "50" << "1" << "1" << "1" << "000301" << "000350" << id("001_350");
        QTest::newRow("running in capitals, re-orders left out")
            << QStringList{client(c7, "'0'"), sent("S1", other, "300"), pending("P1*R", other, "999")} << "RUNNING" << c7
            << "Current" << "" << "50" << "1" << "1" << "1" << "000301" << "000350" << id("001_350");
        // The blanks around the account type must be trimmed before the comparison. Savings with
        // 800 is left out, and of 200 sent and 250 pending the higher one leads to 251.
        QTest::newRow("account type running: other types do not raise")
            << QStringList{client(c7, "'0'"), sent("S1", other, "200", "Current"), sent("S2", other, "800", "Savings"),
                           pending("P1", other, "250", "Current")}
            << "Account Type Running" << c7 << " Current " << "" << "50" << "1" << "1" << "1" << "000251" << "000300"
            << id("001_300");
        QTest::newRow("one book of 50 from 101")
            << QStringList{client(c7, "'100'")} << "Individual" << c7 << "Current" << "Medium" << "" << "1" << "1"
            << "1" << "000101" << "000150" << id("001_150");
        // The last number is first + leaves * books - 1, so no books give 101 + 0 - 1 = 100.
        QTest::newRow("no books: one below the first")
            << QStringList{client(c7, "'100'")} << "Individual" << c7 << "Current" << "" << "50" << "0" << "1" << "1"
            << "000101" << "000100" << id("001_100");
        // "2x" is read as 2. Very Small has 20 leaves, so two books end at 1 + 40 - 1 = 40.
        QTest::newRow("books read up to the first letter")
            << QStringList{client(c7, "'0'")} << "Individual" << c7 << "Current" << "Very Small" << "" << "2x" << "1"
            << "1" << "000001" << "000040" << id("001_40");
        // Book sizes are matched by exact letter case. "small" is not known, so the given 30
        // leaves stand instead of the 25 that "Small" would bring.
        QTest::newRow("book size in other letter case keeps the leaves")
            << QStringList{client(c7, "'0'")} << "Individual" << c7 << "Current" << "small" << "30" << "1" << "1" << "1"
            << "000001" << "000030" << id("001_30");
        // Six is the least width and not a limit: 999999 + 25 - 1 = 1000023 keeps its seventh
        // digit in the number and in the identifier.
        QTest::newRow("six nines and 25 leaves give seven digits")
            << QStringList{client(c7, "'999998'")} << "Individual" << c7 << "Current" << "Small" << "" << "1" << "1"
            << "1" << "999999" << "1000023" << id("001_1000023");
        // Ten is likewise the least width of the client part, and a longer number is not cut.
        QTest::newRow("12-character client number kept whole")
            << QStringList{client("000012345678", "'0'")} << "Individual" << "000012345678" << "Current" << "Large" << ""
            << "1" << "1" << "1" << "000001" << "000100" << "XB-10001-000012345678-001_100";
    }
    // Follows the order in which the values depend on each other: the last used number gives the
    // first, the first with leaves and books gives the last, and serial and last go into the
    // identifier.
    void numbering()
    {
        QFETCH(QStringList, fixture);
        QFETCH(QString, seriesType);
        QFETCH(QString, clientNo);
        QFETCH(QString, accountType);
        QFETCH(QString, bookSize);
        QFETCH(QString, leaves);
        QFETCH(QString, books);
        fill(fixture);
        GenConnectionClass c;
        QTEST(nextOrderTrace(c, kBranch), "trace");
        const QString serial = clientOrderSerial(c, kBranch, clientNo);
        QTEST(serial, "serial");
        const std::optional<qint64> lastUsed = lastUsedChequeNo(c, seriesType, kBranch, clientNo, accountType);
        // An empty result means an unsupported series; the check leaves the test before the value
        // is dereferenced below.
        QVERIFY(lastUsed);
        const QString first = firstChequeNo(*lastUsed);
        QTEST(first, "first");
        // The leaves of a known book size take precedence over the leaves column.
        const QString last = lastChequeNo(first, leavesForBookSize(bookSize).value_or(leaves), books);
        QTEST(last, "last");
        QTEST(composeOrderID(QStringLiteral("XB"), kBranch, clientNo, serial, last), "orderId");
        // None of the rows may show a box, so a read that failed but still led to the right number
        // is caught here.
        QCOMPARE(boxes->titles(), QStringList());
    }

    void zeroFillWorksOnCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("filled");
        QTest::newRow("blanks trimmed") << " 151 " << 6 << "000151";
        QTest::newRow("not a number") << "AB" << 4 << "00AB";
        QTest::newRow("longer kept whole") << "1234567" << 6 << "1234567";
        // The tabs count as characters: the text is five long and gets one zero in front to reach
        // six.
        QTest::newRow("only blanks trimmed, not tabs") << "\t151\t" << 6 << "0\t151\t";
    }
    void zeroFillWorksOnCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QTEST(leftPadZeros(text, width), "filled");
    }

    // The three parts are treated differently: the client is filled to ten characters, a serial of
    // four digits stays whole, and the end number loses its leading zeros, so 000050 becomes 50.
    void identifierFillsClientAndSerial()
    {
        QCOMPARE(composeOrderID(QStringLiteral("XB"), kBranch, QStringLiteral("1234567"), QStringLiteral("1000"),
                                QStringLiteral("000050")),
                 QStringLiteral("XB-10001-0001234567-1000_50"));
    }

    // The registered number is read before the series type is looked at, so a
    // failing read is reported first.
    void unsupportedSeriesType_data()
    {
        QTest::addColumn<QString>("clientNo");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("registered client") << "1234567" << QStringList{"Unsupported Series"};
        QTest::newRow("client not registered") << "7654321"
                                               << QStringList{"General series error", "Unsupported Series"};
    }
    void unsupportedSeriesType()
    {
        QFETCH(QString, clientNo);
        fill({client(QStringLiteral("1234567"), "'0'")});
        GenConnectionClass c;
        // An unsupported type gives no number at all, unlike a failed read, after which the rule
        // goes on with what it has.
        QVERIFY(!lastUsedChequeNo(c, QStringLiteral("Weekly"), kBranch, clientNo, QString()));
        QTEST(boxes->titles(), "titles");
        QCOMPARE(boxes->lastStyle(), 64);
        QCOMPARE(boxes->lastText(), QStringLiteral("The specified cheque book series Weekly is not supported. "
                                                   "Please consult your Pelq support team."));
    }

    void failingReadShowsBoxAndGoesOn()
    {
        fill({client(QStringLiteral("1234567"), "'0'"),
              pending(QStringLiteral("P1"), QStringLiteral("1234567"), QStringLiteral("000620"))});
        // Taking the table away makes the read of the sent orders fail while the registered number
        // and the pending orders can still be read.
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE orders TO orders_away")));
        GenConnectionClass c;
        const std::optional<qint64> last =
            lastUsedChequeNo(c, QStringLiteral("Individual"), kBranch, QStringLiteral("1234567"), QString());
        // The table comes back before any result is compared. A failing comparison leaves the
        // method at once, and the following tests would then find no orders table.
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE orders_away TO orders")));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("General series error")});
        QCOMPARE(boxes->lastStyle(), 48);
        QVERIFY(last);
        // The failed part drops out of the maximum: 0 registered and 620 pending remain.
        QCOMPARE(*last, qint64(620));
    }

    // Each fixture puts one identifier into the tables that mark its state; the state travels as
    // an int and is cast back in lifeCycle().
    void lifeCycle_data()
    {
        QTest::addColumn<QStringList>("fixture");
        QTest::addColumn<int>("state");
        const QString id = QStringLiteral("XB-10001-0001234567-001_50");
        QTest::newRow("pending, empty authoriser") << QStringList{pending(id, QStringLiteral("1"), QStringLiteral("50"))}
                                                   << int(OrderState::PendingUnauthorised);
        // NULL and empty text both mean that nobody has authorised the order. The UPDATE needs no
        // condition, as the table holds this one order.
        QTest::newRow("pending, NULL authoriser")
            << QStringList{pending(id, QStringLiteral("1"), QStringLiteral("50")),
                           QStringLiteral("UPDATE cachedorders SET AuthorisedBy = NULL")}
            << int(OrderState::PendingUnauthorised);
        QTest::newRow("pending, authorised")
            << QStringList{pending(id, QStringLiteral("1"), QStringLiteral("50")),
                           QStringLiteral("UPDATE cachedorders SET AuthorisedBy = 'officer'")}
            << int(OrderState::PendingAuthorised);
        QTest::newRow("rejected")
            << QStringList{QStringLiteral("INSERT INTO cachedorders_rejected (OrderID) VALUES ('%1')").arg(id)}
            << int(OrderState::Rejected);
        // The rejected row stays in its table after a resend, so its mark is_resent has to let the
        // pending order decide.
        QTest::newRow("rejected and resent is pending again")
            << QStringList{QStringLiteral("INSERT INTO cachedorders_rejected (OrderID, is_resent) VALUES ('%1', 1)").arg(id),
                           pending(id, QStringLiteral("1"), QStringLiteral("50"))}
            << int(OrderState::PendingUnauthorised);
        QTest::newRow("sent") << QStringList{QStringLiteral("INSERT INTO sentorders (OrderID) VALUES ('%1')").arg(id)}
                              << int(OrderState::Sent);
        QTest::newRow("received")
            << QStringList{QStringLiteral("INSERT INTO sentorders (OrderID, IsReceived) VALUES ('%1', 1)").arg(id)}
            << int(OrderState::Received);
        // No table knows the identifier, and that absence is what the deleted state means here.
        QTest::newRow("deleted") << QStringList{} << int(OrderState::Deleted);
    }
    void lifeCycle()
    {
        QFETCH(QStringList, fixture);
        QFETCH(int, state);
        fill(fixture);
        GenConnectionClass c;
        // Comparing the names instead of the enum values makes a failure message readable.
        QCOMPARE(stateName(orderLifeCycle(c, QStringLiteral("XB-10001-0001234567-001_50"))),
                 stateName(OrderState(state)));
    }
};

QTEST_MAIN(tst_numbering)
#include "tst_numbering.moc"
