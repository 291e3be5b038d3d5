// Orders without series from text files: the line framing and numbering, and how
// a file is stored whole, line by line, or not at all, by hand and from the
// watched folder.
#include "TestEnv.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/WatchedFolder.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "platform/Cp1252.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QDirIterator>
#include <QtTest>

#include <atomic>

namespace {

// One order line: leading "|", nine fields each followed by "|".
QString orderLine(const QString &sortCode, const QString &client, const QString &name, int books = 2,
                  int leaves = 50, const QString &type = QStringLiteral("CURRENT"))
{
    // The four-text arg() call fills %1 to %4 in one pass, and %2 stands twice, so the client
    // number also makes the ninth field; books and leaves then fill %5 and %6. orderLine("10001",
    // "1", "A") gives |10001|1|A|CURRENT|KWACHA|2|50|2024-03-05|ALT1|, which is 2 books of 50
    // leaves and so 100 cheque numbers.
    return QStringLiteral("|%1|%2|%3|%4|KWACHA|%5|%6|2024-03-05|ALT%2|")
        .arg(sortCode, client, name, type)
        .arg(books)
        .arg(leaves);
}

} // namespace

// Each test writes a text file, imports it through GenModule::receiveOrdersWithoutSeries, the
// window or two runs of the watched-folder job, and then compares the database rows, the recorded
// message boxes and the place where the file ended up. init() puts tables, folders and static
// settings back before each row, so the rows do not depend on each other's orders.
class tst_importWithoutSeries : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by hand: init() makes one for each row and cleanup() deletes it, so titles() holds
    // just the messages of the running row unless the test clears it midway.
    Platform::RecordingDialogService *boxes = nullptr;

    // Asked for afresh on each call, so the tests use the same folder as the job itself and not a
    // copy of its path.
    QString watched() const { return ImportWithoutSeries::watchedFolderPath(); }

    // The ending follows each line, the last one too, so two lines make a file with two line
    // breaks and no unfinished line. Tests that need another end append to the file or write it
    // again themselves.
    QString writeFile(const QString &path, const QStringList &lines, const QString &ending = QStringLiteral("\r\n"))
    {
        // The folder may be absent: init() removes both the watched and the hand folder before
        // each row.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // qFatal ends the whole run, because a test that goes on without its file would report a
        // misleading failure about the import.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        QString text;
        for (const QString &l : lines)
            text += l + ending;
        // One byte for each character, as in "é" of the client registration test. The file is
        // closed when f goes out of scope at the return, so the caller can import it at once.
        f.write(Platform::encodeCp1252(text));
        return path;
    }

    // OrderID, start, end and trace of every pending order, by OrderID.
    QStringList pendingRows() const
    {
        // A column that is NULL reads as an empty text here, which is why fixture rows without
        // start and trace appear as "A||99||10001". Rows the import wrote show their numbers with
        // the leading blank they are stored with, such as "| 101| 125|".
        QStringList rows;
        QSqlQuery q(env->admin());
        q.exec(QStringLiteral("SELECT OrderID, StartingChequeNo, EndChequeNo, OrderTrace, SortCode FROM cachedorders "
                              "ORDER BY OrderID"));
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4|%5").arg(q.value(0).toString(), q.value(1).toString(),
                                                          q.value(2).toString(), q.value(3).toString(),
                                                          q.value(4).toString());
        return rows;
    }
    // Counts the fixture's own pending orders too, so a test that puts one in first must add it to
    // its expectation.
    int pending() const { return env->count(QStringLiteral("cachedorders")); }

    // One run of the watched-folder job and the import it handed over, if any.
    static bool tick()
    {
        // The job can hand the import over and return before it is done. qWaitFor keeps the event
        // loop turning until importing() is false and gives false after 60 seconds, so callers
        // wrap the call in QVERIFY. A new file needs two of these runs: it is noted at the first
        // and imported at the second if it has not changed.
        WatchedFolder::tick();
        return QTest::qWaitFor([] { return !WatchedFolder::importing(); }, 60000);
    }

private slots:
    void initTestCase()
    {
        // One environment serves the whole class; what differs between rows is reset in init().
        env = std::make_unique<TestEnv>(QStringLiteral("importns"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        // importedfiles must be emptied with the orders. Several tests write the very same lines,
        // and content remembered from an earlier row would end in "File Already Imported" with
        // nothing stored.
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("orders"), QStringLiteral("cachedorders"),
                       QStringLiteral("orders_auto"), QStringLiteral("importedfiles")});
        // Removes the archive and failed folders below it as well, so a file found there later was
        // put there by the running row.
        QDir(watched()).removeRecursively();
        QDir(env->workDir() + QStringLiteral("/hand")).removeRecursively();
        // These are static members that outlive a test: examples() changes the series type and
        // newClientsTakeTheSettings() the working branch. The initials are the first part of each
        // OrderID, as in XB-10001-1-0001.
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::bankInitials = QStringLiteral("XB");
        GenModule::SeriesType = QStringLiteral("Individual");
        // Switches the job on again after fileStillBeingWrittenWaits() and settingReadsAsTrue()
        // have stored other values.
        env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("1"));
        // The job remembers between runs which files it has seen. Without the reset a file of the
        // same name from an earlier test could count as seen before, and the number of ticks the
        // tests rely on would be wrong.
        WatchedFolder::reset();
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        // The observer and the clock capture locals of the test by reference. They are taken out
        // here because cleanup() also runs when a failed QCOMPARE left the test early; a later
        // import would otherwise call into dead variables.
        ImportWithoutSeries::setLineObserver({});
        ImportWithoutSeries::setClock({});
        delete boxes;
        boxes = nullptr;
    }
    // Ends the environment after the last test, before the test object itself is destroyed.
    void cleanupTestCase() { env.reset(); }

    void lineFraming_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("fields"); // empty: the line is refused
        // The expected result for a sound line, in file order; the rows below change one item of a
        // copy where the parser's answer differs.
        const QStringList nine = {"10001", "0000123", "ACME", "CURRENT", "KWACHA", "2", "50", "2024-03-05", "9"};
        QTest::newRow("framed") << "|10001|0000123|ACME|CURRENT|KWACHA|2|50|2024-03-05|9|" << "|" << nine;
        QTest::newRow("text after the ninth is ignored") << "|10001|0000123|ACME|CURRENT|KWACHA|2|50|2024-03-05|9|x|y"
                                                         << "|" << nine;
        // The first character is dropped without a look at what it is. "10001|..." therefore
        // becomes "0001|...", and the remaining eight fields are read as usual.
        QStringList shorter = nine;
        shorter[0] = "0001";
        QTest::newRow("no leading delimiter loses a character") << "10001|0000123|ACME|CURRENT|KWACHA|2|50|2024-03-05|9|"
                                                                << "|" << shorter;
        // Parsing does not trim: " ACME " comes back with both blanks.
        QStringList blanks = nine;
        blanks[2] = " ACME ";
        QTest::newRow("fields keep their blanks") << "|10001|0000123| ACME |CURRENT|KWACHA|2|50|2024-03-05|9|" << "|"
                                                  << blanks;
        QTest::newRow("tab") << "\t10001\t0000123\tACME\tCURRENT\tKWACHA\t2\t50\t2024-03-05\t9\t" << "\t" << nine;
        // The ninth field ends at a delimiter, not at the end of the line, so the same text
        // without its last "|" is refused as a whole and no shorter list is returned.
        QTest::newRow("no last delimiter") << "|10001|0000123|ACME|CURRENT|KWACHA|2|50|2024-03-05|9" << "|"
                                           << QStringList();
        QTest::newRow("empty line") << "" << "|" << QStringList();
        // An empty delimiter gives no fields, even for a line that is otherwise sound.
        QTest::newRow("empty delimiter") << "|10001|0000123|ACME|CURRENT|KWACHA|2|50|2024-03-05|9|" << ""
                                         << QStringList();
    }
    void lineFraming()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, fields);
        const auto parsed = ImportWithoutSeries::parseLine(line, delimiter);
        // An empty expected list stands for a refusal, so this checks acceptance and refusal with
        // one comparison. The fields are compared afterwards just for accepted lines, as an empty
        // optional must not be dereferenced.
        QCOMPARE(parsed.has_value(), !fields.isEmpty());
        if (parsed)
            QCOMPARE(*parsed, fields);
    }

    void lineSplitting()
    {
        using ImportWithoutSeries::splitLines;
        // CR LF, LF alone and CR alone each end a line and may be mixed in one file; CR LF counts
        // as one break, or an empty line would appear between "a" and "b".
        QCOMPARE(splitLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
        // A break at the very end closes the last line and does not open another.
        QCOMPARE(splitLines("a\r\n"), QStringList{"a"});
        QCOMPARE(splitLines("a\r\n\r\n"), (QStringList{"a", ""})); // an empty last line is a line
        // No text means no lines at all, which differs from one empty line.
        QVERIFY(splitLines("").isEmpty());
    }

    void sizeClass_data()
    {
        QTest::addColumn<double>("leaves");
        QTest::addColumn<QString>("sizeClass");
        // The four rows sit on both sides of the two limits: 25 is the last Small, 26 the first
        // Medium, 50 the last Medium and 51 the first Large.
        QTest::newRow("25") << 25.0 << "Small";
        QTest::newRow("26") << 26.0 << "Medium";
        QTest::newRow("50") << 50.0 << "Medium";
        QTest::newRow("51") << 51.0 << "Large";
    }
    void sizeClass()
    {
        QFETCH(double, leaves);
        QFETCH(QString, sizeClass);
        QCOMPARE(ImportWithoutSeries::leavesSizeClass(leaves), sizeClass);
    }

    void archivePath()
    {
        // Every part of this date and time except the year has one digit, so padding with zeros
        // would show: the folder is 2031/3, not 2031/03.
        const QDateTime when(QDate(2031, 3, 5), QTime(9, 7, 3));
        QCOMPARE(ImportWithoutSeries::importArchiveFolder("/x/fileorders/orders.txt", when),
                 QStringLiteral("/x/fileorders/archive/2031/3"));
        // The name is put together from day, hour, minute and second without zeros, then the file
        // name: 5, 9, 7 and 3 give 5973orders.txt. Different moments can give the same digits, see
        // repeatedArchiveNameKeepsBoth().
        QCOMPARE(ImportWithoutSeries::importArchiveName("orders.txt", when), QStringLiteral("5973orders.txt"));
    }

    // The worked examples, each imported from a file through the database.
    void examples_data()
    {
        // The fixture is SQL run before the import, and stored lists all pending orders
        // afterwards, the fixture's included, in OrderID order. A stored row ends with trace and
        // sort code.
        QTest::addColumn<QString>("seriesType");
        QTest::addColumn<QStringList>("fixture");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("stored"); // OrderID|start|end|trace|sort code
        const QString client = QStringLiteral("0000123");
        // The higher of sent 500 and pending 600 decides, so the order starts at 601, and 2 books
        // of 50 leaves end it at 700. The trace follows the numeric maximum: 10 gives 11, where a
        // comparison of texts would pick 9. The sent order under 0000000123 counts for client
        // 0000123 as well, which makes the serial 0002.
        QTest::newRow("running: above the highest sent and pending numbers")
            << "Running"
            << QStringList{"INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000000123-001_500', '10001', '0000000123', '000500')",
                           "INSERT INTO cachedorders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000000999-001_600', '10001', '0000000999', '000600')",
                           "INSERT INTO orders_auto (OrderTrace, SortCode) VALUES ('9', '10001'), ('10', '10001')"}
            << QStringList{orderLine("10001", client, "ACME LTD")}
            << QStringList{"XB-10001-0000000999-001_600||000600||10001",
                           "XB-10001-0000123-0002| 601| 700|11|10001"};
        // mid(1) takes away the leading "|", so the parser drops the "1" of 10001 instead. The
        // order is stored under branch 0001 all the same; with nothing sent or pending there it
        // begins at serial 0001, number 1 and trace 1.
        QTest::newRow("no leading delimiter: the sort code loses its first digit")
            << "Running" << QStringList{} << QStringList{orderLine("10001", client, "ACME LTD").mid(1)}
            << QStringList{"XB-0001-0000123-0001| 1| 100|1|0001"};
        // With no sent order the pending 30 decides, although 40 is registered: the order runs
        // from 31 to 55 for one book of 25. The pending order, stored under the ten-character
        // number, is counted and gives serial 0002.
        QTest::newRow("individual: no sent order, registered 40, pending 30")
            << "Individual"
            << QStringList{"INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                           "('0000123', 'ACME LTD', '10001', '40')",
                           "INSERT INTO cachedorders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000000123-001_30', '10001', '0000000123', '000030')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-10001-0000000123-001_30||000030||10001",
                           "XB-10001-0000123-0002| 31| 55|1|10001"};
        // Pending 45 is above both others, so the numbers run from 46 to 70. One sent and one
        // pending order make the serial 0003.
        QTest::newRow("individual: sent 35, registered 40, pending 45")
            << "Individual"
            << QStringList{"INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                           "('0000123', 'ACME LTD', '10001', '40')",
                           "INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000000123-001_35', '10001', '0000123', '35')",
                           "INSERT INTO cachedorders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('P1', '10001', '0000123', '45')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"P1||45||10001", "XB-10001-0000123-0003| 46| 70|1|10001"};
        // Nothing is pending, and sent 50 is above registered 40, so the order takes 51 to 75. The
        // one sent order gives serial 0002.
        QTest::newRow("individual: sent 50 above registered 40, nothing pending")
            << "Individual"
            << QStringList{"INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                           "('0000123', 'ACME LTD', '10001', '40')",
                           "INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('S1', '10001', '0000123', '50')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-10001-0000123-0002| 51| 75|1|10001"};
        // The second line must see what the first one stored in the same import: 1 to 25 is
        // followed by 26 to 50 and serial 0001 by 0002. The trace belongs to the file, not to the
        // line: the highest is 4, and both orders get 5.
        QTest::newRow("two lines of one client: next serial, same trace")
            << "Individual" << QStringList{"INSERT INTO orders_auto (OrderTrace, SortCode) VALUES ('4', '10001')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25), orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-10001-0000123-0001| 1| 25|5|10001", "XB-10001-0000123-0002| 26| 50|5|10001"};
        // An OrderID ending in "*R" is left out of both the highest number and the count. If it
        // counted, the new order would start at 901 with serial 0002 instead of 1 and 0001.
        QTest::newRow("re-orders count for nothing")
            << "Running"
            << QStringList{"INSERT INTO cachedorders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000123-0001*R', '10001', '0000123', '900')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-10001-0000123-0001| 1| 25|1|10001", "XB-10001-0000123-0001*R||900||10001"};
        // Just the sent CURRENT order matters to a CURRENT line: 300 gives 301 to 325, and the 800
        // of SAVINGS is passed by. Neither fixture order names a client, so the serial is 0001.
        QTest::newRow("account type running: other types do not count")
            << "Account Type Running"
            << QStringList{"INSERT INTO orders (OrderID, SortCode, AccountType, EndChequeNo) VALUES "
                           "('S1', '10001', 'SAVINGS', '800'), ('S2', '10001', 'CURRENT', '300')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-10001-0000123-0001| 301| 325|1|10001"};
        // The series of an account type reads the working branch's sent orders,
        // but the serial counts those of the line's branch.
        QTest::newRow("account type running: another branch's serial counts its own orders")
            << "Account Type Running"
            << QStringList{"INSERT INTO orders (OrderID, SortCode, ClientNo, AccountType, EndChequeNo) VALUES "
                           "('XB-20002-0000123-0001', '20002', '0000123', 'CURRENT', '100')"}
            << QStringList{orderLine("20002", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-20002-0000123-0002| 1| 25|1|20002"};
        // As text "99" is above " 100"; as numbers it is below, so the order starts at 101. The
        // series type is written in lower case here to show that case does not matter.
        QTest::newRow("maxima are numeric: 99 is below 100")
            << "running"
            << QStringList{"INSERT INTO cachedorders (OrderID, SortCode, EndChequeNo) VALUES ('A', '10001', '99'), "
                           "('B', '10001', ' 100')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"A||99||10001", "B|| 100||10001", "XB-10001-0000123-0001| 101| 125|1|10001"};
        // A deleted order frees a count but its successor's identifier stands:
        // the serial moves past it, or the order could never be sent.
        QTest::newRow("a serial whose identifier is sent already moves on")
            << "Running"
            << QStringList{"INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000123-0001', '10001', '0000123', '100'), "
                           "('XB-10001-0000123-0003', '10001', '0000123', '200')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25), orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-10001-0000123-0004| 201| 225|1|10001", "XB-10001-0000123-0005| 226| 250|1|10001"};
        // The client has one order of its own in the branch, so counting suggests 0002, but 0002
        // to 0011 are sent under another branch and 0012 is pending. The serial therefore ends at
        // 0013. The pending one begins with "xb-", which shows that identifiers are compared
        // without regard to case. The cheque numbers follow the client's own 100.
        QTest::newRow("a serial moves on past a long run of identifiers standing")
            << "Running"
            << QStringList{"INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000123-0001', '10001', '0000123', '100'), "
                           "('XB-10001-0000123-0002', '20002', '5', '1'), ('XB-10001-0000123-0003', '20002', '5', '1'), "
                           "('XB-10001-0000123-0004', '20002', '5', '1'), ('XB-10001-0000123-0005', '20002', '5', '1'), "
                           "('XB-10001-0000123-0006', '20002', '5', '1'), ('XB-10001-0000123-0007', '20002', '5', '1'), "
                           "('XB-10001-0000123-0008', '20002', '5', '1'), ('XB-10001-0000123-0009', '20002', '5', '1'), "
                           "('XB-10001-0000123-0010', '20002', '5', '1'), ('XB-10001-0000123-0011', '20002', '5', '1')",
                           "INSERT INTO cachedorders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('xb-10001-0000123-0012', '20002', '5', '1')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"xb-10001-0000123-0012||1||20002", "XB-10001-0000123-0013| 101| 125|1|10001"};
        // One pending order makes the count suggest 0002, which is the identifier of that very
        // order, so 0003 is taken.
        QTest::newRow("a serial whose identifier is pending already moves on")
            << "Running"
            << QStringList{"INSERT INTO cachedorders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                           "('XB-10001-0000123-0002', '10001', '0000123', '100')"}
            << QStringList{orderLine("10001", client, "ACME LTD", 1, 25)}
            << QStringList{"XB-10001-0000123-0002||100||10001", "XB-10001-0000123-0003| 101| 125|1|10001"};
        // Any series type outside the known ones refuses the whole import. examples() has a branch
        // of its own for this row, tied to the name "Monthly".
        QTest::newRow("unsupported series stores nothing") << "Monthly" << QStringList{}
                                                           << QStringList{orderLine("10001", client, "ACME LTD")}
                                                           << QStringList{};
    }
    void examples()
    {
        QFETCH(QString, seriesType);
        QFETCH(QStringList, fixture);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, stored);
        // Set before the file is read; init() puts "Individual" back for the next row.
        GenModule::SeriesType = seriesType;
        for (const QString &sql : fixture)
            QVERIFY(env->exec(sql));
        const QString path = writeFile(env->workDir() + QStringLiteral("/hand/orders.txt"), lines);
        // By hand there is no waiting for a second sighting: the import is over when the call
        // returns, so the rows can be read straight away.
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        QStringList got = pendingRows();
        QCOMPARE(got, stored);
        // The refusal comes before anything is written. No client is registered and the file stays
        // in its place, so it can be imported once the series is set.
        if (seriesType == QLatin1String("Monthly")) {
            QCOMPARE(boxes->titles(), QStringList{"Unsupported Series"});
            QCOMPARE(boxes->lastText(), QStringLiteral("The specified cheque book series Monthly is not supported. "
                                                       "Please consult your Pelq support team."));
            QCOMPARE(env->count(QStringLiteral("clientdetails")), 0);
            QVERIFY(QFile::exists(path));
        } else {
            // Exactly one message is expected, so an extra warning before or after it would fail
            // the row too.
            QCOMPARE(boxes->titles(), QStringList{"File Imported"});
            QVERIFY(!QFile::exists(path)); // archived
        }
    }

    void sameContentUnderAnotherNameIsKnown_data()
    {
        QTest::addColumn<QString>("copy"); // "%w" the watched folder, "%h" the folder chosen by hand
        QTest::newRow("by hand, another name") << "%h/day (copy).txt";
        QTest::newRow("by hand, another folder") << "%h/elsewhere/day.txt";
        QTest::newRow("watched, another name") << "%w/day (copy).txt";
    }
    // The import knows a file by its content, not by its name or folder. The first import stores
    // two orders; a second file with the same bytes must store none, whichever way it comes in.
    void sameContentUnderAnotherNameIsKnown()
    {
        QFETCH(QString, copy);
        // The placeholders are filled in here, since the watched path and the work folder come
        // from the running environment.
        copy.replace(QLatin1String("%w"), watched()).replace(QLatin1String("%h"), env->workDir() + QStringLiteral("/hand"));
        const QStringList lines{orderLine("10001", "1", "A"), orderLine("10001", "2", "B")};
        GenModule::receiveOrdersWithoutSeries(writeFile(env->workDir() + QStringLiteral("/hand/day.txt"), lines),
                                              QStringLiteral("|"));
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        QCOMPARE(pending(), 2);
        boxes->clear();
        writeFile(copy, lines);
        // A watched copy needs two runs, one to be noted and one to be read; a file chosen by hand
        // is read in a single call.
        if (copy.startsWith(watched())) {
            QVERIFY(tick());
            QVERIFY(tick());
        } else {
            GenModule::receiveOrdersWithoutSeries(copy, QStringLiteral("|"));
        }
        QCOMPARE(boxes->titles(), QStringList{"File Already Imported"});
        QCOMPARE(pending(), 2);
        // The counts of clients and remembered files stay as the first import left them, so the
        // repeat neither touches the clients nor adds a second record of the content.
        QCOMPARE(env->count("clientdetails"), 2);
        QCOMPARE(env->count("importedfiles"), 1);
    }

    void clientRegistrationAndUpdate()
    {
        // A new client: registered under the working branch, its last number the order's end.
        const QString path = writeFile(env->workDir() + QStringLiteral("/hand/a.txt"),
                                       {QStringLiteral("|10001|0000777|O'Brien \\ Sons é|CURRENT|KWACHA|1|25|2024-03-05|"
                                                       "A7|")});
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        QSqlQuery q(env->admin());
        QVERIFY(q.exec(QStringLiteral("SELECT ClientName, SortCode, AccountType, PreferedCurrency, PreferedBookSize, "
                                      "AlternateClientNo, LastChequeNo, OldClientNo FROM clientdetails")));
        QVERIFY(q.next());
        // The apostrophe and backslash must reach the database as data, not as part of the SQL,
        // and "é" must survive the way through a one-byte encoding.
        QCOMPARE(q.value(0).toString(), QStringLiteral("O'Brien \\ Sons é"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("10001"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("CURRENT"));
        // Currency and book size come from the settings' fallback values and not from the line,
        // which says KWACHA and has 25 leaves, a Small book by leavesSizeClass().
        QCOMPARE(q.value(3).toString(), QStringLiteral("KENYA SHILLINGS"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("Large"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("A7"));
        // The end number is kept in the same form as in the order, with its leading blank.
        QCOMPARE(q.value(6).toString(), QStringLiteral(" 25"));
        QCOMPARE(q.value(7).toString(), QString(""));
        QVERIFY(!q.next());

        // A client of another branch matched by a 10-character number is renumbered there.
        QVERIFY(env->exec("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                          "('0000000888', 'ZULU TRADERS LTD', '20002', '10')"));
        // The name is free again because the first file was archived, and the content is new, so
        // the import does not take it for a known file.
        writeFile(path, {orderLine("20002", "888", "ZULU TRADERS")});
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        // The file's 888 finds 0000000888 although the registered name is longer. The row takes
        // the short number, keeps the long one in OldClientNo, and gets the end of the new order,
        // 100 for 2 books of 50, in place of 10.
        QCOMPARE(env->scalar("SELECT CONCAT(ClientNo, '/', OldClientNo, '/', LastChequeNo) FROM clientdetails WHERE "
                             "SortCode = '20002'")
                     .toString(),
                 QStringLiteral("888/0000000888/ 100"));
        QCOMPARE(env->count("clientdetails", "SortCode = '10001' AND ClientNo = '888'"), 1); // registered too
        QCOMPARE(boxes->titles(), (QStringList{"File Imported", "File Imported"}));
    }

    // Blank lines at the end are no lines of the file: it is stored whole, and
    // a file of nothing else holds no orders.
    void blankEnds_data()
    {
        QTest::addColumn<QString>("end"); // after the two lines' own breaks
        QTest::addColumn<int>("stored");
        // Adds one more break after the last line's own, which splitLines() reports as an empty
        // third line.
        QTest::newRow("an empty last line") << "\r\n" << 2;
        // Three blank lines of different kinds: spaces, a tab, and a final space with no break
        // after it. All count as blank.
        QTest::newRow("blank lines of spaces") << "  \r\n\t\n " << 2;
        // With nothing to store, blankEnds() writes an empty line and a line of two spaces instead
        // of orders.
        QTest::newRow("only blank lines") << "" << 0;
    }
    void blankEnds()
    {
        QFETCH(QString, end);
        QFETCH(int, stored);
        const QString path = env->workDir() + QStringLiteral("/hand/day.txt");
        writeFile(path, stored ? QStringList{orderLine("10001", "1", "A"), orderLine("10001", "2", "B")}
                               : QStringList{QString(), QStringLiteral("  ")});
        QFile f(path);
        // Appended as raw bytes, because writeFile() would put its own ending after the text and
        // could not leave a last line unfinished.
        QVERIFY(f.open(QIODevice::Append));
        f.write(end.toLatin1());
        f.close();
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        QCOMPARE(pending(), stored);
        QCOMPARE(boxes->titles(), QStringList{stored ? "File Imported" : "Empty File"});
        QVERIFY(boxes->lastText().startsWith(stored ? QStringLiteral("All 2 orders of the file")
                                                    : QStringLiteral("The file %1 holds no orders")
                                                          .arg(QDir::toNativeSeparators(path))));
        // The file leaves its place in both cases, also when it held no orders.
        QVERIFY(!QFile::exists(path));
        // Had the blank end been taken for a bad third line, the rest of the file would have been
        // set aside under this name.
        QVERIFY(!QFile::exists(env->workDir() + QStringLiteral("/hand/day from line 3.txt")));
    }

    // Lines before a bad line are stored once; the file never comes back.
    void badLine_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("badLine");
        QTest::addColumn<QString>("reason");
        // Clients 1 and 2, one order each. These two lines stand before the bad one in the rows
        // below and must be stored once and archived.
        const QStringList good = {orderLine("10001", "1", "A"), orderLine("10001", "2", "B")};
        QTest::newRow("missing last delimiter")
            << (good + QStringList{orderLine("10001", "3", "C").chopped(1), orderLine("10001", "4", "D")}) << 3
            << "nine fields";
        // A blank line with an order after it is a bad line, unlike the blank lines at the end in
        // blankEnds().
        QTest::newRow("empty line") << (good + QStringList{QString(), orderLine("10001", "4", "D")}) << 3
                                    << "nine fields";
        QTest::newRow("refused pending order")
            << (good + QStringList{orderLine("10001", "3", "C"), orderLine("10001", "4", "D")}) << 3 << "Duplicate";

        // Line 3 with one field spoilt: refused whole, never cut or guessed by the server.
        const QStringList sound{"10001", "3", "C", "CURRENT", "KWACHA", "2", "50", "2024-03-05", "ALT3"};
        auto spoilt = [&](int field, const QString &value) {
            QStringList f = sound;
            f[field] = value;
            return good + QStringList{QLatin1Char('|') + f.join(QLatin1Char('|')) + QLatin1Char('|'),
                                      orderLine("10001", "4", "D")};
        };
        // field is the zero-based place in the list, while the messages count from 1, so field 5
        // is reported as "field 6". value is a QString and not a char pointer, so that it can hold
        // the NUL character.
        const struct {
            const char *name;
            int field;
            QString value;
            const char *reason;
        } fields[] = {
            {"sort code too wide", 0, "10001-BRANCH", "The sort code (field 1) does not fit"},
            {"client number too wide", 1, QString(40, QLatin1Char('7')), "The client number (field 2) does not fit"},
            {"client name too wide", 2, QString(256, QLatin1Char('N')), "The client name (field 3) does not fit"},
            {"account type too wide", 3, QString(101, QLatin1Char('T')), "The account type (field 4) does not fit"},
            {"currency too wide", 4, QString(51, QLatin1Char('K')), "The currency (field 5) does not fit"},
            {"alternate number too wide", 8, QString(51, QLatin1Char('9')),
             "The alternate client number (field 9) does not fit"},
            {"empty sort code", 0, "", "The sort code (field 1) is empty"},
            {"blank client number", 1, "   ", "The client number (field 2) is empty"},
            {"empty books", 5, "", "The number of books (field 6) is empty"},
            {"empty leaves", 6, " ", "The number of leaves (field 7) is empty"},
            {"negative books", 5, "-5", "The number of books (field 6) is not a whole number"},
            {"books in words", 5, "two", "The number of books (field 6) is not a whole number"},
            {"books with a fraction", 5, "2.5", "The number of books (field 6) is not a whole number"},
            {"zero leaves", 6, "0", "The number of leaves (field 7) is not a whole number"},
            {"leaves as an exponent", 6, "1e308", "The number of leaves (field 7) is not a whole number"},
            {"books beyond 32 bits", 5, "99999999999", "The number of books (field 6) is not a whole number"},
            {"NUL in the client number", 1, QStringLiteral("12") + QChar(0) + QStringLiteral("3"),
             "The client number (field 2) holds a control character"},
            {"tab in the client name", 2, "C\tD", "The client name (field 3) holds a control character"},
            {"day first date", 7, "05/11/2024", "The order date (field 8) cannot be read as a date"},
            {"no such day", 7, "2024-02-30", "The order date (field 8) cannot be read as a date"},
            {"empty date", 7, "", "The order date (field 8) is empty"},
        };
        // Each entry becomes a row of its own, and the bad line is the third in all of them, after
        // the two good ones.
        for (const auto &c : fields) {
            QTest::newRow(c.name) << spoilt(c.field, c.value) << 3 << c.reason;
        }
        // Each factor fits 32 bits by itself, but 100000 times 100000 is 10000000000, so the
        // product has to be checked as well as the fields.
        QStringList many = sound;
        many[5] = QStringLiteral("100000");
        many[6] = QStringLiteral("100000");
        QTest::newRow("books times leaves beyond 32 bits")
            << (good + QStringList{QLatin1Char('|') + many.join(QLatin1Char('|')) + QLatin1Char('|')}) << 3
            << "times the number of leaves (field 7) is beyond 2147483647";
        // Client 1's numbers are taken already, so a full 32-bit run from there overflows.
        QStringList past = sound;
        past[1] = QStringLiteral("1");
        past[5] = QStringLiteral("1");
        past[6] = QStringLiteral("2147483647");
        QTest::newRow("cheque numbers past 32 bits")
            << (good + QStringList{QLatin1Char('|') + past.join(QLatin1Char('|')) + QLatin1Char('|')}) << 3
            << "Overflow: the cheque numbers";
        // Ten delimiters frame nine empty fields, so the line passes the parser and is refused for
        // its first empty field, not for the number of fields.
        QTest::newRow("only delimiters") << (good + QStringList{QStringLiteral("||||||||||")}) << 3
                                         << "The sort code (field 1) is empty";
        // Registered with its blank, then looked up trimmed: no such client.
        QTest::newRow("client number with a leading blank, unknown in the branch")
            << (good + QStringList{orderLine("10001", " 3", "C"), orderLine("10001", "4", "D")}) << 3
            << "Requested operation requires a current record";
    }
    void badLine()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, badLine);
        QFETCH(QString, reason);
        // An order of another branch already holds the identifier line 3 will compute.
        QVERIFY(env->exec("INSERT INTO cachedorders (OrderID, SortCode, ClientNo) VALUES ('XB-10001-3-0001', "
                          "'99999', 'X')"));
        const QString path = writeFile(watched() + QStringLiteral("/day.txt"), lines);
        QVERIFY(tick());
        QCOMPARE(pending(), 1); // seen for the first time: waits
        QVERIFY(tick());
        QCOMPARE(pending(), 1 + badLine - 1);
        QVERIFY(!QFile::exists(path));
        // Only the bad line and the lines after it are set aside; the stored ones are archived.
        auto text = [](const QStringList &part) {
            QString t;
            for (const QString &l : part)
                t += l + QStringLiteral("\r\n");
            return Platform::encodeCp1252(t);
        };
        // A file that cannot be opened gives the text "missing", so it cannot pass for an empty
        // one.
        auto contents = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
        };
        const QString failed = watched() + QStringLiteral("/failed/day.txt");
        QCOMPARE(contents(failed), text(lines.mid(badLine - 1)));
        // The archive name starts with digits from the real clock and lies in a year and month
        // folder, so the file is searched for by its ending instead of by a fixed path.
        QDirIterator archive(watched() + QStringLiteral("/archive"), {QStringLiteral("*day.txt")}, QDir::Files,
                             QDirIterator::Subdirectories);
        QVERIFY(archive.hasNext());
        QCOMPARE(contents(archive.next()), text(lines.mid(0, badLine - 1)));
        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        // The user needs four things from the one message: the reason, the number of the bad line,
        // the name of the file and the place of the lines set aside.
        QVERIFY2(boxes->lastText().contains(reason), qPrintable(boxes->lastText()));
        QVERIFY(boxes->lastText().contains(QStringLiteral("Line: %1").arg(badLine)));
        QVERIFY(boxes->lastText().contains(QDir::toNativeSeparators(path)));
        QVERIFY(boxes->lastText().contains(QDir::toNativeSeparators(failed)));
        // The bad line's client change went with it.
        QCOMPARE(env->count("clientdetails"), badLine - 1);

        // Two more runs would be enough to import a new file. The unchanged count shows that the
        // job does not pick up files from its own failed and archive folders.
        QVERIFY(tick());
        QVERIFY(tick());
        QCOMPARE(pending(), 1 + badLine - 1);

        // The whole file dropped again is known and archived, not stored a second time.
        boxes->clear();
        writeFile(path, lines);
        QVERIFY(tick());
        QVERIFY(tick());
        QCOMPARE(pending(), 1 + badLine - 1);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(boxes->titles(), QStringList{"File Already Imported"});

        // The set-aside lines, corrected, store each order once.
        env->exec("DELETE FROM cachedorders WHERE OrderID = 'XB-10001-3-0001'");
        boxes->clear();
        const QStringList corrected = QStringList{orderLine("10001", "3", "C"), orderLine("10001", "4", "D")};
        // The corrected part has content of its own, so it is not taken for the file already
        // known.
        writeFile(watched() + QStringLiteral("/day-corrected.txt"), corrected);
        QVERIFY(tick());
        QVERIFY(tick());
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        QCOMPARE(pending(), 4);
        QCOMPARE(env->count("clientdetails"), 4);

        // Chosen by hand on a fresh database: the stored lines go to the archive below it, the
        // rest into a file beside it, and the message says where.
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("clientdetails"), QStringLiteral("importedfiles")});
        QVERIFY(env->exec("INSERT INTO cachedorders (OrderID, SortCode, ClientNo) VALUES ('XB-10001-3-0001', "
                          "'99999', 'X')"));
        boxes->clear();
        const QString byHand = writeFile(env->workDir() + QStringLiteral("/hand/day.txt"), lines);
        GenModule::receiveOrdersWithoutSeries(byHand, QStringLiteral("|"));
        QCOMPARE(pending(), 1 + badLine - 1);
        QVERIFY(!QFile::exists(byHand));
        const QString beside = env->workDir() + QStringLiteral("/hand/day from line %1.txt").arg(badLine);
        QCOMPARE(contents(beside), text(lines.mid(badLine - 1)));
        QVERIFY(boxes->lastText().contains(QStringLiteral("Line: %1").arg(badLine)));
        QVERIFY(boxes->lastText().contains(QDir::toNativeSeparators(beside)));
    }

    void byteOrderMarkIsSkipped()
    {
        const QString path = watched() + QStringLiteral("/marked.txt");
        QDir().mkpath(watched());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written by hand because writeFile() has no way to put the three bytes of the UTF-8 mark
        // first. The order lines are plain ASCII, so Latin-1 writes the same bytes as CP1252.
        f.write("\xEF\xBB\xBF" + (orderLine("10001", "1", "A") + QStringLiteral("\r\n") + orderLine("10001", "2", "B")
                                  + QStringLiteral("\r\n"))
                                     .toLatin1());
        f.close();
        QVERIFY(tick());
        QVERIFY(tick());
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        const QStringList rows = pendingRows();
        QCOMPARE(rows.size(), 2);
        // The parser drops just one character of a line. If the mark were left in, the rest of it
        // would stand before the first line's sort code, which is why the row is checked for both
        // its beginning and its "|10001" end.
        QVERIFY2(rows.at(0).startsWith("XB-10001-1-") && rows.at(0).endsWith("|10001"), qPrintable(rows.at(0)));
        QVERIFY2(rows.at(1).startsWith("XB-10001-2-") && rows.at(1).endsWith("|10001"), qPrintable(rows.at(1)));
    }

    void onlyRegularFilesOfBoundedSizeAreRead()
    {
        QDir().mkpath(watched());
        const QString link = watched() + QStringLiteral("/zero.txt");
        // The device yields zeros without end and so has no last byte to wait for; an import that
        // followed the link and read to the end would hang.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
        const QString big = watched() + QStringLiteral("/big.txt");
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte above the limit is the smallest size that must be refused.
            QVERIFY(f.resize(ImportWithoutSeries::kMaxFileBytes + 1)); // sparse: no disk used
        }
        const QString good = writeFile(watched() + QStringLiteral("/good.txt"), {orderLine("10001", "1", "A")});
        // The first run notes the files, the second imports the good one, and the third shows that
        // the two others are not reported again.
        for (int i = 0; i < 3; ++i)
            QVERIFY(tick());
        // One message for each, not one each run; the good file beside them is stored.
        QCOMPARE(boxes->titles(), (QStringList{"File Passed Over", "File Passed Over", "File Imported"}));
        // The texts are joined because the test does not care which of the two passed-over files
        // is reported first.
        QString texts;
        for (const auto &b : boxes->boxes)
            texts += b.text + QLatin1Char('\n');
        QVERIFY2(texts.contains("it is a link, not a regular file"), qPrintable(texts));
        QVERIFY2(texts.contains("larger than 32 MiB"), qPrintable(texts));
        QCOMPARE(pending(), 1);
        QVERIFY(!QFile::exists(good));
        // Passed-over files are left where they are, neither moved to failed nor archived.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(big));

        // Chosen by hand, a device is refused before it is read.
        boxes->clear();
        // The name itself is the device here, not a link to it, so the message is another one and
        // the check must work without the link.
        GenModule::receiveOrdersWithoutSeries(QStringLiteral("/dev/zero"), QStringLiteral("|"));
        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        QVERIFY(boxes->lastText().contains("not a regular file"));
        // Removes the link itself, not what it points to.
        QFile::remove(link);
        QFile::remove(big);
    }

    void lineFailingAfterItsClientWasWritten()
    {
        // Client 3 was renumbered from 0000000003, whose registered number leaves
        // no room for another series: line 3 registers client 3, reads the
        // renumbered row and fails. Its registration must go with it.
        QVERIFY(env->exec("INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, LastChequeNo) "
                          "VALUES ('0000000003', '3', 'OLD THREE', '10001', '2147483647')"));
        QVERIFY(env->exec("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES ('S3', '10001', '3', "
                          "'10')"));
        const QString path = writeFile(env->workDir() + QStringLiteral("/hand/day.txt"),
                                       {orderLine("10001", "1", "A"), orderLine("10001", "2", "B"),
                                        orderLine("10001", "3", "C"), orderLine("10001", "4", "D")});
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        QCOMPARE(pending(), 2);
        // The two lines before the failure keep their clients as well as their orders.
        QCOMPARE(env->count("clientdetails", "SortCode = '10001' AND ClientNo IN ('1', '2')"), 2);
        // Client 3 is gone because its registration was undone with the line, client 4 because its
        // line was not reached.
        QCOMPARE(env->count("clientdetails", "ClientNo IN ('3', '4')"), 0);
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(env->workDir() + QStringLiteral("/hand/day from line 3.txt")));
        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        QVERIFY2(boxes->lastText().startsWith(QStringLiteral("Overflow")), qPrintable(boxes->lastText()));
        QVERIFY(boxes->lastText().contains(QStringLiteral("Line: 3")));
    }

    // A connection that breaks mid-file opens again and the file is stored anew
    // in the same run, each line once; when it breaks every time, nothing is
    // stored, the user is told so in plain words, and the file stays.
    void serverGoneMidFile_data()
    {
        QTest::addColumn<int>("kills");
        QTest::addColumn<int>("stored");
        QTest::newRow("once") << 1 << 3;
        // 100 is far above the 4 tries the message speaks of, so the connection breaks in each of
        // them.
        QTest::newRow("every time") << 100 << 0;
    }
    void serverGoneMidFile()
    {
        QFETCH(int, kills);
        QFETCH(int, stored);
        // An empty launcher, so that no setup wizard can open and hold up the test while the
        // connection is down.
        GenModule::setSetupWizardLauncher([] {});
        // init() does not empty this table, and the test counts its rows.
        env->truncate({QStringLiteral("users_logs")});
        const QString path = writeFile(watched() + QStringLiteral("/day.txt"),
                                       {orderLine("10001", "1", "A"), orderLine("10001", "2", "B"),
                                        orderLine("10001", "3", "C")});
        // Called on the import's thread.
        std::atomic<int> killed = 0;
        ImportWithoutSeries::setLineObserver([&](int line, GenConnectionClass &c) {
            if (line == 2 && killed < kills && env->killConnection(c))
                ++killed;
        });
        QVERIFY(tick());
        QVERIFY(tick());
        QVERIFY(killed >= 1);
        // All three lines or none; two would mean that part of a broken try was kept.
        QCOMPARE(pending(), stored);
        QCOMPARE(env->count("clientdetails"), stored);
        // The audit line is written with the orders and goes with them, so a repeated try leaves
        // one entry and a failed import none.
        QCOMPARE(env->count("users_logs", "log_action = 'Imported Orders'"), stored ? 1 : 0);
        // Archived after success, left in the watched folder when nothing was stored.
        QCOMPARE(QFile::exists(path), stored == 0);
        if (stored) {
            QCOMPARE(boxes->lastTitle(), QStringLiteral("File Imported"));
            return;
        }
        QCOMPARE(boxes->lastTitle(), QStringLiteral("System Encountered An Error"));
        QVERIFY2(boxes->lastText().startsWith(
                     QStringLiteral("The connection to the database server broke while the file %1 was being stored, "
                                    "and again each time it was stored anew (4 tries). Nothing of the file was stored "
                                    "(0 orders)")
                         .arg(QDir::toNativeSeparators(path))),
                 qPrintable(boxes->lastText()));
        QVERIFY(boxes->lastText().contains(QStringLiteral("it stays in the watched folder")));
    }

    // The import's audit line, written with its orders: the file and the orders stored.
    void auditLine()
    {
        // The query below reads the table without a condition, so the import's entry must be the
        // sole one.
        env->truncate({QStringLiteral("users_logs")});
        GenModule::currentUser = QStringLiteral("clerk1");
        const QString path = writeFile(env->workDir() + QStringLiteral("/hand/day.txt"),
                                       {orderLine("10001", "1", "A"), orderLine("10001", "2", "B")});
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        QCOMPARE(pending(), 2);
        // The identifiers are listed in file order. The serials count by client, so both orders
        // end in 0001.
        QCOMPARE(env->scalar("SELECT CONCAT_WS('|', log_action, log_details) FROM users_logs").toString(),
                 QStringLiteral("Imported Orders|File %1: 2 orders stored (XB-10001-1-0001, XB-10001-2-0001)")
                     .arg(QDir::toNativeSeparators(path)));
    }

    // Clients new to the working branch take the account type, currency and
    // book size of the settings, today's values when these are absent or empty.
    void newClientsTakeTheSettings_data()
    {
        QTest::addColumn<QStringList>("settings"); // type, currency, size
        QTest::addColumn<QString>("client");
        QTest::newRow("set") << QStringList{"SAVINGS", "KWACHA", "Medium"} << "SAVINGS|KWACHA|Medium";
        // Empty and blank values are treated alike, as if the setting were missing. This row also
        // runs last and leaves the three settings blank, which matters because init() does not put
        // them back.
        QTest::newRow("empty") << QStringList{"", " ", ""} << "CURRENT|KENYA SHILLINGS|Large";
    }
    void newClientsTakeTheSettings()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, client);
        // In the same order as the values in the settings column; the loop pairs them by position.
        const QStringList keys{"ImportAccountType", "ImportCurrency", "ImportBookSize"};
        for (int i = 0; i < keys.size(); ++i)
            env->setSetting(keys.at(i), settings.at(i));
        // The client is registered in the working branch, not in the branch of the order line, so
        // the row checked below is the one under 20002.
        GenModule::sortCode = QStringLiteral("20002"); // the file orders for 10001
        const QString path = writeFile(env->workDir() + QStringLiteral("/hand/day.txt"), {orderLine("10001", "7", "A")});
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        QCOMPARE(pending(), 1);
        QCOMPARE(env->scalar("SELECT CONCAT_WS('|', AccountType, PreferedCurrency, PreferedBookSize) FROM clientdetails "
                             "WHERE SortCode = '20002' AND ClientNo = '7'")
                     .toString(),
                 client);
    }

    // Lines done of the file's lines, as a user counts them, a few times a
    // second; Cancel or Escape stops before the next line and stores nothing;
    // the end is one message: how many were stored and where the file went.
    void windowProgress_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("stop"); // at line 2: "cancel", "escape", "close" or none
        // The blank line at the end is not counted: the window must say 2 of 2, not 2 of 3.
        QTest::newRow("two lines and a blank one") << 2 << "\r\n\r\n" << "";
        QTest::newRow("300 lines") << 300 << "\n" << "";
        // Four lines, so that a stop at the second leaves lines before and after it.
        QTest::newRow("Cancel") << 4 << "\r\n" << "cancel";
        QTest::newRow("Escape") << 4 << "\r\n" << "escape";
        QTest::newRow("closing the window") << 4 << "\r\n" << "close";
    }
    void windowProgress()
    {
        QFETCH(int, lines);
        QFETCH(QString, ending);
        QFETCH(QString, stop);
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text << orderLine("10001", QString::number(i), QStringLiteral("CLIENT %1").arg(i));
        const QString path = env->workDir() + QStringLiteral("/hand/day.txt");
        writeFile(path, text);
        // Writes the file again with CR LF between the lines and the row's ending after the last
        // one alone.
        if (ending != QLatin1String("\r\n")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write((text.join(QStringLiteral("\r\n")) + ending).toLatin1());
        }
        // A fixed time makes the archive path predictable. The lambda refers to this local, which
        // is why cleanup() takes the clock out again.
        const QDateTime when(QDate(2031, 4, 1), QTime(9, 7, 3));
        ImportWithoutSeries::setClock([&] { return when; });
        auto w = std::make_unique<frmReceiveTextOrdersWithoutSeries>();
        w->show();
        auto *bar = w->findChild<QProgressBar *>("pgbReceiveTextOrders");
        // Counts the paint events of the progress bar. Returning false lets each event go on to
        // the bar, so watching does not change what is drawn.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++count;
                return false;
            }
        } paints;
        bar->installEventFilter(&paints);
        // Filled by the observer at each line and read after the import, so they keep what the
        // window showed at the last line and not what it shows once the import is over.
        QString shown;
        int value = -1, maximum = -1;
        // It reads and drives widgets directly, so it relies on being called on the window's own
        // thread while cmdNext_Click() is still running.
        ImportWithoutSeries::setLineObserver([&](int line, GenConnectionClass &) {
            shown = w->findChild<QLabel *>("stbReceiveTextOrdersPanel1")->text();
            value = bar->value();
            maximum = bar->maximum();
            if (line != 2 || stop.isEmpty())
                return;
            // Three ways for a user to stop, each taken from inside the running import, as a real
            // click or key press would arrive.
            if (stop == QLatin1String("cancel"))
                w->cmdCancel_Click();
            else if (stop == QLatin1String("escape"))
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else
                w->close();
        });
        w->findChild<QLineEdit *>("txtTextFile")->setText(path);
        w->findChild<QLineEdit *>("txtDelimiter")->setText("|");
        QElapsedTimer clock;
        clock.start();
        // Returns when the import is over, so the time measured covers all of the lines.
        w->cmdNext_Click();
        const qint64 ms = clock.elapsed();
        if (!stop.isEmpty()) {
            QCOMPARE(pending(), 0);
            QCOMPARE(env->count("clientdetails"), 0);
            QCOMPARE(boxes->titles(), QStringList{"Import Cancelled"});
            QCOMPARE(boxes->lastText(), QStringLiteral("The import of the file %1 was cancelled. Nothing of it was "
                                                       "stored (0 orders); it stays where it is and can be imported "
                                                       "again.")
                                            .arg(QDir::toNativeSeparators(path)));
            QVERIFY(QFile::exists(path));
            // Cancel and Escape stop the import and leave the window open for another try; closing
            // it stops the import and hides the window as well.
            QCOMPARE(w->isVisible(), stop == QLatin1String("cancel") || stop == QLatin1String("escape") ? true : false);
            return;
        }
        QCOMPARE(pending(), lines);
        // The one argument fills both places of %1, so the last text must show the total twice,
        // such as "300 of 300".
        QCOMPARE(shown, QStringLiteral("Lines read =  %1 of %1").arg(lines));
        QCOMPARE(value, lines);
        QCOMPARE(maximum, lines);
        // Allows one paint for each 50 ms and 4 more for showing the window and for the end. An
        // import of 300 lines that took 1000 ms could paint 24 times, so a repaint at each line
        // would fail.
        QVERIFY2(paints.count <= ms / 50 + 4, qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(ms)));
        // Day 1 at 9:07:03 gives 1973, in the folder of 2031/4.
        const QString archived = env->workDir() + QStringLiteral("/hand/archive/2031/4/1973day.txt");
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        QCOMPARE(boxes->lastText(), QStringLiteral("All %1 orders of the file %2 are stored. The file was moved to %3.")
                                        .arg(lines)
                                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(archived)));
        QVERIFY(QFile::exists(archived));
    }

    void repeatedArchiveNameKeepsBoth()
    {
        // Day 1 at 11:01:01 and day 11 at 1:01:01 give the same name.
        QDateTime when(QDate(2031, 4, 1), QTime(11, 1, 1));
        ImportWithoutSeries::setClock([&] { return when; });
        const QString path = watched() + QStringLiteral("/o.txt");
        writeFile(path, {orderLine("10001", "1", "A")});
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        // The clock lambda holds a reference to when, so this moves the time without setting the
        // clock again. The digits are 1-11-1-1 before and 11-1-1-1 now, both 11111.
        when = QDateTime(QDate(2031, 4, 11), QTime(1, 1, 1));
        writeFile(path, {orderLine("10001", "2", "B")});
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        const QString folder = watched() + QStringLiteral("/archive/2031/4/");
        // The second file gets its number before the extension, so it remains a .txt file.
        QFile first(folder + QStringLiteral("11111o.txt")), second(folder + QStringLiteral("11111o(2).txt"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(second.open(QIODevice::ReadOnly));
        // Reading both shows that the first was not overwritten and that each name holds its own
        // order.
        QVERIFY(first.readAll().contains("|1|A|"));
        QVERIFY(second.readAll().contains("|2|B|"));
        QCOMPARE(pending(), 2);
    }

    void fileStillBeingWrittenWaits()
    {
        const QString path = watched() + QStringLiteral("/growing.txt");
        writeFile(path, {orderLine("10001", "1", "A")});
        QVERIFY(tick());
        // A first sighting stores nothing, even if the file happens to be complete.
        QCOMPARE(pending(), 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(orderLine("10001", "2", "B").toLatin1() + "\r\n");
        f.close();
        QVERIFY(tick());
        // The file has grown since the last run, so this counts as a first sighting again.
        // Importing now could take a file whose writer is not done.
        QCOMPARE(pending(), 0);
        // No change between two runs: now it is read, with both lines.
        QVERIFY(tick());
        QCOMPARE(pending(), 2);

        // Switched off: nothing is read.
        env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("0"));
        // Two runs would be enough to import this file if the job were on; it is left untouched.
        writeFile(path, {orderLine("10001", "3", "C")});
        QVERIFY(tick());
        QVERIFY(tick());
        QVERIFY(QFile::exists(path));
    }

    void settingReadsAsTrue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << "1" << true;
        // Any of the rows 1, -1 and true switches the job on; a word such as "yes" does not,
        // although it is not empty.
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("True") << "true" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("text") << "yes" << false;
    }
    void settingReadsAsTrue()
    {
        QFETCH(QString, value);
        QFETCH(bool, on);
        // Overwrites the value init() stored, so enabled() must read the setting as it is now and
        // not one kept from earlier.
        env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), value);
        QCOMPARE(WatchedFolder::enabled(), on);
    }

    void noSecondImportWhileOneRuns()
    {
        const QString first = writeFile(env->workDir() + QStringLiteral("/hand/first.txt"),
                                        {orderLine("10001", "1", "A"), orderLine("10001", "2", "B")});
        const QString second = writeFile(watched() + QStringLiteral("/second.txt"), {orderLine("10001", "3", "C")});
        QVERIFY(tick()); // the watched file has been seen once: the next tick would import it
        int calls = 0;
        // From within the running import both other ways in are tried at each line. QVERIFY leaves
        // just the lambda when it fails, not the test, but the failure is still recorded.
        ImportWithoutSeries::setLineObserver([&](int, GenConnectionClass &) {
            ++calls;
            QVERIFY(ImportWithoutSeries::isRunning());
            // The job's own tick and not the helper of this class, which would wait for an import
            // to end.
            WatchedFolder::tick();
            GenModule::receiveOrdersWithoutSeries(second, QStringLiteral("|"));
        });
        GenModule::receiveOrdersWithoutSeries(first, QStringLiteral("|"));
        // One call for each line of the first file. A second import slipping in would call the
        // observer for its line too and raise the count.
        QCOMPARE(calls, 2);
        QCOMPARE(pending(), 2);
        QVERIFY(QFile::exists(second));
        QVERIFY(!ImportWithoutSeries::isRunning());
        // Taken out before the next import, or it would start nested imports from there again.
        ImportWithoutSeries::setLineObserver({});
        // One run is enough, because the file was noted before the first import began and has not
        // changed since.
        QVERIFY(tick());
        QCOMPARE(pending(), 3);
    }

    void emptyDelimiterIsRefusedBeforeReading()
    {
        const QString path = writeFile(env->workDir() + QStringLiteral("/hand/a.txt"), {orderLine("10001", "1", "A")});
        GenModule::receiveOrdersWithoutSeries(path, QString());
        // The same message as in the window. The file is neither archived nor remembered, so it
        // can be chosen again with a delimiter.
        QCOMPARE(boxes->titles(), QStringList{"Incomplete Request"});
        QCOMPARE(pending(), 0);
        QVERIFY(QFile::exists(path));
    }

    void windowSteps()
    {
        const QString path = writeFile(env->workDir() + QStringLiteral("/hand/w.txt"), {orderLine("10001", "1", "A")});
        frmReceiveTextOrdersWithoutSeries w;
        w.show();
        auto *cbo = w.findChild<QComboBox *>("cboDelimiter");
        auto *delimiter = w.findChild<QLineEdit *>("txtDelimiter");
        auto *next = w.findChild<QPushButton *>("cmdNext");
        // findChild gives null for an unknown name, so a renamed widget fails here instead of
        // crashing further down.
        QVERIFY(cbo && delimiter && next);
        QCOMPARE(w.windowTitle(), QStringLiteral("Receive Text Orders Without Series"));
        QVERIFY(w.findChild<QLabel *>("lblDescription")
                    ->text()
                    .contains(QStringLiteral("| No Of Books | No Of Leaves | Order Date |")));
        // No delimiter is preset, which is why a first click on Next without a choice is refused
        // below.
        QVERIFY(delimiter->text().isEmpty());

        // Each choice fills in the delimiter and locks the field, except Custom, which starts from
        // a blank and lets the user type. Pipe comes after Custom, so the locking is also tested
        // on a field that was open.
        const struct {
            const char *choice;
            const char *text;
            bool enabled;
        } choices[] = {{"Tab", "\t", false}, {"Space", " ", false}, {"Custom", " ", true}, {"Pipe", "|", false}};
        for (const auto &c : choices) {
            cbo->setCurrentText(QLatin1String(c.choice));
            // Called directly, so the test does not depend on which signal of the box leads to it.
            w.cboDelimiter_Click();
            QCOMPARE(delimiter->text(), QLatin1String(c.text));
            QCOMPARE(delimiter->isEnabled(), c.enabled);
        }

        // One answer for each Browse click, in order; the empty one stands for a cancelled dialog
        // and must not wipe the name already chosen.
        boxes->fileAnswers = {path, QString()};
        w.cmdBrowse_Click();
        w.cmdBrowse_Click(); // cancelled: keeps the name
        QCOMPARE(w.findChild<QLineEdit *>("txtTextFile")->text(), path);
        QCOMPARE(boxes->fileCaptions.first(), QStringLiteral("Select the file to load"));

        // Pipe had filled the field in the loop above. Without a delimiter the window stays on
        // step 1 and stores nothing.
        delimiter->clear();
        w.cmdNext_Click();
        QCOMPARE(boxes->titles(), QStringList{"Incomplete Request"});
        QCOMPARE(w.step(), 1);
        QCOMPARE(pending(), 0);

        delimiter->setText(QStringLiteral("|"));
        w.cmdNext_Click();
        // The import ran inside the click, and the window moved on to its last step after it.
        QCOMPARE(w.step(), 2);
        QCOMPARE(next->text(), QStringLiteral("&Finish"));
        QVERIFY(!w.findChild<QGroupBox *>("fraStep1")->isVisible());
        QCOMPARE(pending(), 1);
        // On step 2 the same button finishes: it closes the window and does not import a second
        // time.
        w.cmdNext_Click();
        QVERIFY(!w.isVisible());
    }
};

// With the widget headers included this macro makes a QApplication, which the window tests need.
// The moc file has to be included after it because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(tst_importWithoutSeries)
#include "tst_importWithoutSeries.moc"
