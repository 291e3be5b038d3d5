// Orders with cheque series from a text file chosen by hand: the line's fields as
// they stand, alias and client rules, serial and identifier, the window's progress,
// and how a file is stored whole, up to a bad line, or once only.
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "dispatch/ImportWithSeries.h"
#include "dispatch/frmReceiveTextOrders.h"
#include "platform/Cp1252.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// A sound line's twelve fields; a test changes the ones it is about.
QStringList fields(const QString &clientNo = QStringLiteral("0000123"), const QString &name = QStringLiteral("ACME LTD"),
                   const QString &alias = QStringLiteral("SB"))
{
    // The order is the file's own: sort code, client number, name, account type alias, currency,
    // book size, books, leaves, first and last cheque, date, alternate number. Tests change fields
    // by zero-based index, so f[8] and f[9] are the cheque range. The range fits the quantities: 2
    // books of 50 leaves make 100 cheques, 000101 to 000200.
    return {"10001", clientNo, name, alias, "KWACHA", "Medium", "2", "50", "000101", "000200", "2024-03-05", "ALT9"};
}

// The one message of a file stored whole.
const QStringList kImported{QStringLiteral("File Imported")};

// A delimiter stands before the first field and after the last, so twelve fields carry thirteen
// delimiters. Tests take the closing one off with chopped(1) to get a line that is not framed.
QString line(const QStringList &f) { return QLatin1Char('|') + f.join(QLatin1Char('|')) + QLatin1Char('|'); }

// Every line, the last one too, ends in CR LF, so an empty string in the list becomes a blank
// line. Tests that need other line ends, or none after the last line, put their bytes together
// themselves.
QByteArray fileText(const QStringList &lines)
{
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    // The bytes are Windows-1252, so a comparison with a file on disk is made byte for byte on
    // what was written and not on decoded text.
    return Platform::encodeCp1252(text);
}

// A file that cannot be opened gives the word "missing" and not an empty array, so that an absent
// file is never taken for an empty one in a comparison.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

} // namespace

// One environment serves the whole run, while tables, folder, signed-in user and message recorder
// are set up anew for each test and each data row. Most tests write a file, drive the real window
// through its Next button, then compare the boxes shown, the rows in the database and the files
// left in the folder.
class tst_importWithSeries : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by the fixture through a plain pointer: init() creates it and cleanup() deletes it, so
    // it holds the boxes of one test or data row only. A test that imports twice calls clear() in
    // between to look at the second import alone.
    Platform::RecordingDialogService *boxes = nullptr;

    // The place of the hand-picked files. init() removes it whole, so it does not exist until a
    // test writes into it.
    QString folder() const { return env->workDir() + QStringLiteral("/hand"); }

    // The bytes in before go ahead of the text as they are, without encoding, which is how a byte
    // order mark gets in front of the first line.
    QString writeFile(const QString &name, const QStringList &lines, const QByteArray &before = {})
    {
        // Only the folder itself is made here. A name with a folder of its own, such as
        // elsewhere/day.txt, needs that folder made by the caller first.
        QDir().mkpath(folder());
        const QString path = folder() + QLatin1Char('/') + name;
        QFile f(path);
        // QVERIFY leaves a function with a bare return, which a function returning a path cannot
        // do, so a file that cannot be written ends the whole run here.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        // The file is flushed and closed when f goes out of scope at the return, so the import
        // that follows reads all of it.
        f.write(before + fileText(lines));
        return path;
    }

    // The window, pointed at a file with the pipe as delimiter, after its import ran.
    std::unique_ptr<frmReceiveTextOrders> import(const QString &path, const QString &delimiter = QStringLiteral("|"))
    {
        auto w = std::make_unique<frmReceiveTextOrders>();
        // The window has to be shown: isVisible() of a child such as fraStep1 is false for as long
        // as its window is hidden, and several tests ask for it.
        w->show();
        w->findChild<QLineEdit *>("txtTextFile")->setText(path);
        w->findChild<QLineEdit *>("txtDelimiter")->setText(delimiter);
        // The import runs inside this call, so when it returns the boxes and tables can be
        // compared at once, with no waiting.
        w->cmdNext_Click();
        // The caller gets the window to look at its state after the import. Where the result is
        // not kept, the window is destroyed at the end of that statement.
        return w;
    }

    // Columns of every pending order, by OrderID.
    QStringList pendingRows(const QString &columns = QStringLiteral("OrderID, AccountType, StartingChequeNo, "
                                                                     "EndChequeNo")) const
    {
        QStringList rows;
        QSqlQuery q(env->admin());
        // The column list is pasted into the statement, so it may be any select list. The order by
        // OrderID makes the rows comparable with a fixed list.
        q.exec(QStringLiteral("SELECT %1 FROM cachedorders ORDER BY OrderID").arg(columns));
        while (q.next()) {
            QStringList row;
            // A NULL column turns into an empty string here, so the joined row does not tell NULL
            // from empty text.
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows << row.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Gives each client as number, old number, name and last cheque number, for example
    // 0000123|1234567890|ACME LTD|000200 for one that was renumbered.
    QStringList clients() const
    {
        QStringList rows;
        QSqlQuery q(env->admin());
        // IFNULL makes a client without an old number show two bars in a row. The rows are ordered
        // by number alone, so two clients with the same number in different branches come in no
        // fixed order; a test with such a pair sorts the list again.
        q.exec(QStringLiteral("SELECT ClientNo, IFNULL(OldClientNo, ''), ClientName, LastChequeNo FROM clientdetails "
                              "ORDER BY ClientNo"));
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(),
                                                      q.value(2).toString(), q.value(3).toString());
        return rows;
    }
    // Counts the orders of every branch, so rows that a test inserts itself are included and have
    // to be allowed for in the expected number.
    int pending() const { return env->count(QStringLiteral("cachedorders")); }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("importws"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        // Emptying importedfiles matters as much as emptying the orders: many tests write the very
        // same sound line, and a file remembered from an earlier test would be answered with File
        // Already Imported.
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("orders"), QStringLiteral("cachedorders"),
                       QStringLiteral("orders_auto"), QStringLiteral("importedfiles"), QStringLiteral("accounttypes")});
        // The alias SB stands for two types, with identifiers 2 and 3, so that tests can see which
        // one is taken. LOAN has an empty alias.
        QVERIFY(env->exec("INSERT INTO accounttypes (AccountType, AccountTypeAlias, AccountTypeIdentifier) VALUES "
                          "('CURRENT', 'CA', 1), ('SAVINGS', 'SB', 2), ('STAFF SAVINGS', 'SB', 3), ('LOAN', '', 4)"));
        // Files with the rest of a stopped import would otherwise stay behind and upset the tests
        // that list this folder.
        QDir(folder()).removeRecursively();
        GenModule::bankInitials = QStringLiteral("XB");
        TestEnv::signIn(QStringLiteral("clerk1"));
        boxes = new Platform::RecordingDialogService;
    }
    // Qt Test calls this after a failed test as well, so what is undone here needs no undoing at
    // the end of each test.
    void cleanup()
    {
        // The observers are static and outlive the test, while their lambdas refer to its local
        // variables and window. Left in place, the next import would call into objects that are
        // gone.
        ImportWithSeries::setLineObserver({});
        GenConnectionClass::setCommitObserver({});
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void lineFraming_data()
    {
        // The row for text after the twelfth field expects the same twelve fields as the sound
        // line: what follows the last delimiter is dropped, even if it holds another delimiter.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<bool>("framed");
        const QString sound = line(fields());
        QTest::newRow("framed") << sound << "|" << true;
        QTest::newRow("text after the twelfth is ignored") << sound + "x|y" << "|" << true;
        // The delimiter is whatever the user gives, so the same line written with tabs parses when
        // a tab is passed.
        QTest::newRow("tab") << QString(sound).replace('|', '\t') << "\t" << true;
        QTest::newRow("no last delimiter") << sound.chopped(1) << "|" << false;
        QTest::newRow("empty line") << "" << "|" << false;
    }
    void lineFraming()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(bool, framed);
        const auto parsed = ImportWithSeries::parseLine(text, delimiter);
        // Checked before the fields are compared, since reading the value of an empty optional is
        // undefined; QCOMPARE leaves the test if the two differ.
        QCOMPARE(parsed.has_value(), framed);
        if (framed)
            QCOMPARE(*parsed, fields());
    }

    void progressValue_data()
    {
        QTest::addColumn<int>("nextLine");
        QTest::addColumn<int>("value");
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("20") << 20 << 20;
        QTest::newRow("21") << 21 << 1;
        QTest::newRow("40") << 40 << 1;
        QTest::newRow("46") << 46 << 6;
    }
    void progressValue()
    {
        QFETCH(int, nextLine);
        QFETCH(int, value);
        QCOMPARE(ImportWithSeries::progressValue(nextLine), value);
    }

    // An earlier sent order of the client gives serial 002; the cheque numbers and
    // the client number stay as the file gives them; the alias becomes the type.
    void workedExample()
    {
        // The identifier is put together from bank initials, sort code, client number, a
        // three-digit serial and the last cheque. With serial 001 taken here, the file's line has
        // to become XB-10001-0000123-002_000200. This order ends at cheque 000100, so it does not
        // overlap the line's 000101 to 000200.
        QVERIFY(env->exec("INSERT INTO orders (OrderID, SortCode, ClientNo, EndChequeNo) VALUES "
                          "('XB-10001-0000123-001_000100', '10001', '0000123', '000100')"));
        // The branch's trace stands at 9, so the new order is expected with OrderTrace 10.
        QVERIFY(env->exec("INSERT INTO orders_auto (OrderTrace, SortCode) VALUES ('9', '10001'), ('4', '20002')"));
        const QString path = writeFile("day.txt", {line(fields())});
        QStringList panels;
        int bar = -1;
        // The window is built by hand and not through import(), because the observer needs it
        // while the import is still running.
        auto w = std::make_unique<frmReceiveTextOrders>();
        w->show();
        // The panels and the bar have to be read during the import: afterwards the second panel
        // says Finished Reading and the bar is hidden.
        ImportWithSeries::setLineObserver([&](int, GenConnectionClass &) {
            panels << w->findChild<QLabel *>("stbReceiveTextOrdersPanel1")->text()
                   << w->findChild<QLabel *>("stbReceiveTextOrdersPanel2")->text();
            bar = w->findChild<QProgressBar *>("pgbReceiveTextOrders")->value();
        });
        w->findChild<QLineEdit *>("txtTextFile")->setText(path);
        w->findChild<QLineEdit *>("txtDelimiter")->setText("|");
        w->cmdNext_Click();

        QCOMPARE(boxes->titles(), kImported);
        QCOMPARE(boxes->lastText(), QStringLiteral("All 1 orders of the file %1 are stored; the file stays where it is "
                                                   "and is known as imported. They wait for authorisation.")
                                        .arg(QDir::toNativeSeparators(path)));
        // The empty place between 10001 and SAVINGS is AuthorisedBy: the order is stored without
        // an authoriser. The alias SB has become SAVINGS, and both cheque numbers keep their
        // leading zeros.
        QCOMPARE(pendingRows("OrderID, OrderTrace, SortCode, AuthorisedBy, AccountType, CurrencyName, OrderDate, "
                             "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
                             "AlternateClientNo"),
                 QStringList{"XB-10001-0000123-002_000200|10|10001||SAVINGS|KWACHA|2024-03-05|2|50|Medium|000101|"
                             "000200|ACME LTD|0000123|ALT9"});
        // The list has exactly two entries, so the observer ran once for the one line, and by then
        // the window already counted that line as read.
        QCOMPARE(panels, (QStringList{"Lines read =  1 of 1", "Customer : 0000123 :: ACME LTD"}));
        QCOMPARE(bar, 1);
        QCOMPARE(w->findChild<QLabel *>("stbReceiveTextOrdersPanel2")->text(), QStringLiteral("Finished Reading"));
        QVERIFY(!w->findChild<QProgressBar *>("pgbReceiveTextOrders")->isVisible());
        // The window has moved from the file choice to its second step, where the same button
        // reads Finish and no longer starts an import.
        QVERIFY(!w->findChild<QGroupBox *>("fraStep1")->isVisible());
        QVERIFY(w->findChild<QGroupBox *>("fraStep2")->isVisible());
        QCOMPARE(w->findChild<QPushButton *>("cmdNext")->text(), QStringLiteral("&Finish"));

        // The file stays where it is, and is known: the same file again stores nothing.
        QCOMPARE(contents(path), fileText({line(fields())}));
        // Drops the message of the first import, so that the titles below come from the second one
        // alone.
        boxes->clear();
        auto again = import(path);
        QCOMPARE(boxes->titles(), QStringList{"File Already Imported"});
        QVERIFY(boxes->lastText().contains(QDir::toNativeSeparators(path)));
        QCOMPARE(pending(), 1);
        QVERIFY(QFile::exists(path));
    }

    void sameContentUnderAnotherNameIsKnown_data()
    {
        QTest::addColumn<QString>("copy"); // below the folder of the first
        QTest::newRow("another name") << "day (copy).txt";
        QTest::newRow("another folder") << "elsewhere/day.txt";
    }
    void sameContentUnderAnotherNameIsKnown()
    {
        QFETCH(QString, copy);
        // Both files hold the same single line, so only the name or the folder tells them apart.
        const QStringList lines{line(fields())};
        import(writeFile("day.txt", lines));
        QCOMPARE(boxes->titles(), kImported);
        QCOMPARE(pending(), 1);
        // writeFile() makes only the hand folder, so the folder of elsewhere/day.txt has to exist
        // before it is called.
        QDir().mkpath(QFileInfo(folder() + QLatin1Char('/') + copy).absolutePath());
        const QString path = writeFile(copy, lines);
        boxes->clear();
        import(path);
        QCOMPARE(boxes->titles(), QStringList{"File Already Imported"});
        // The message names the copy that was just chosen, not the file that was stored first.
        QVERIFY(boxes->lastText().contains(QDir::toNativeSeparators(path)));
        QCOMPARE(pending(), 1);
        // The refused copy adds no record of its own: one content, one row.
        QCOMPARE(env->count("importedfiles"), 1);
    }

    // A copy that differs only in its line ends or in blank lines at its end is
    // the same file taken again; one that differs in a line is another file.
    void equivalentFileIsTheSameFile_data()
    {
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<bool>("same");
        // The two lines carry no line break, so that each row adds its own. The first file always
        // holds them with CR LF after both.
        const QByteArray a = line(fields("1", "A")).toLatin1(), b = line(fields("2", "B")).toLatin1();
        QTest::newRow("LF for CR LF") << a + "\n" + b + "\n" << true;
        QTest::newRow("CR for CR LF") << a + "\r" + b + "\r" << true;
        QTest::newRow("mixed line ends") << a + "\r" + b + "\r\n" << true;
        QTest::newRow("no break after the last line") << a + "\r\n" + b << true;
        QTest::newRow("a blank line at the end") << a + "\r\n" + b + "\r\n\r\n" << true;
        // Lines of spaces or tabs count as blank at the end of the file, even when the last of
        // them has no line break.
        QTest::newRow("blank lines of spaces at the end") << a + "\n" + b + "\n  \n\t\n " << true;
        // A blank line is passed over at the end only. Between two lines it belongs to the content
        // and makes another file.
        QTest::newRow("a blank line between the lines") << a + "\r\n\r\n" + b + "\r\n" << false;
        // The parser ignores what stands after the twelfth field, but the comparison of files does
        // not: one space there is enough to make the file a different one.
        QTest::newRow("a blank at a line's end") << a + " \r\n" + b + "\r\n" << false;
        QTest::newRow("another line") << a + "\r\n" + line(fields("3", "C")).toLatin1() + "\r\n" << false;
    }
    void equivalentFileIsTheSameFile()
    {
        QFETCH(QByteArray, copy);
        QFETCH(bool, same);
        auto first = import(writeFile("day.txt", {line(fields("1", "A")), line(fields("2", "B"))}));
        QCOMPARE(pending(), 2);
        QDir().mkpath(folder());
        const QString path = folder() + QStringLiteral("/copy.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(copy);
        // f lives on until the test ends, so it has to be closed here; otherwise the import could
        // read the file before its buffered bytes are written.
        f.close();
        boxes->clear();
        auto second = import(path);
        QCOMPARE(boxes->titles().contains(QStringLiteral("File Already Imported")), same);
        // Read as another file, its first line meets the cheques the first file holds.
        QCOMPARE(boxes->lastText().contains(QStringLiteral("held by the order")), !same);
        QCOMPARE(pending(), 2);
        // A file refused at its first line is not recorded either, so the count stays at one
        // whichever way the row goes.
        QCOMPARE(env->count("importedfiles"), 1);
    }

    // No cheque number twice to one client: a line whose cheques overlap an
    // order of the client, pending or sent, or an earlier line's, is refused
    // with the order that holds them; the lines before it are stored.
    void overlappingChequesAreRefused_data()
    {
        QTest::addColumn<QString>("fixture");   // an order of the tables, or empty
        QTest::addColumn<QStringList>("lines"); // client, first and last cheque of each line
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("holder"); // named in the refusal; empty: every line stored
        // The places are branch, client, first and last cheque. The order is named P1 here and S1
        // in the template for sent orders, so the refusal shows which table the holder came from.
        const QString pending = QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, ClientNo, "
                                               "StartingChequeNo, EndChequeNo) VALUES ('P1', '%1', '%2', '%3', '%4')");
        const QString sent = QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, StartingChequeNo, "
                                            "EndChequeNo) VALUES ('S1', '%1', '%2', '%3', '%4')");
        // The shared cheques are 000150 to 000200: the order begins inside the line's range and
        // ends beyond it.
        QTest::newRow("a pending order holds the last cheques")
            << pending.arg("10001", "0000123", "000150", "000250") << QStringList{"0000123 000101 000200"} << 0
            << "P1 (cheques 000150 to 000250)";
        // The stored numbers have a leading blank and no zeros, and still have to be compared as
        // numbers: 1 to 101 and 101 to 200 share just cheque 101. The message shows them without
        // the blank.
        QTest::newRow("a sent order holds the first cheque")
            << sent.arg("10001", "0000123", " 1", " 101") << QStringList{"0000123 000101 000200"} << 0
            << "S1 (cheques 1 to 101)";
        // Neither end of the line's range lies inside 120 to 130, so a check of the two ends alone
        // would miss this order. The first line belongs to another client and is stored, which
        // makes the refused line number 2.
        QTest::newRow("a sent order inside the range")
            << sent.arg("10001", "0000123", "120", "130") << QStringList{"0000777 000001 000050", "0000123 000101 000200"}
            << 1 << "S1 (cheques 120 to 130)";
        QTest::newRow("a pending re-order holds them")
            << QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, ClientNo, StartingChequeNo, EndChequeNo) "
                              "VALUES ('S0*R', '10001', '0000123', '000190', '000199')")
            << QStringList{"0000123 000101 000200"} << 0 << "S0*R (cheques 000190 to 000199)";
        // The client's first order ends at 50 and is no obstacle; the second one holds 150 to 160.
        // Looking at one order of the client is therefore not enough.
        QTest::newRow("held above an older order of the client")
            << QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo, StartingChequeNo, EndChequeNo) VALUES "
                              "('S0', '10001', '0000123', '000001', '000050'), ('S1', '10001', '0000123', '000150', "
                              "'000160')")
            << QStringList{"0000123 000101 000200"} << 0 << "S1 (cheques 000150 to 000160)";
        // The second line begins with cheque 000200, the last one of the first line, and both ends
        // of a range belong to it. As the holder comes from the same file, the message gives its
        // line number in place of a cheque range.
        QTest::newRow("an earlier line of the file")
            << QString() << QStringList{"0000123 000101 000200", "0000123 000200 000300"} << 1
            << "XB-10001-0000123-001_000200 of line 1 of this file";
        // Ranges that only touch are no overlap: 100 is followed by 101 and 200 by 201, so both
        // lines are stored.
        QTest::newRow("next to each other") << pending.arg("10001", "0000123", "000001", "000100")
                                            << QStringList{"0000123 000101 000200", "0000123 000201 000300"} << 2
                                            << QString();
        // The same cheque numbers may be held by another client, and in the next row by a client
        // of the same number in another branch.
        QTest::newRow("another client's order") << sent.arg("10001", "0000124", "000101", "000200")
                                                << QStringList{"0000123 000101 000200"} << 1 << QString();
        QTest::newRow("another branch's order") << pending.arg("20002", "0000123", "000101", "000200")
                                                << QStringList{"0000123 000101 000200"} << 1 << QString();
    }
    void overlappingChequesAreRefused()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, lines);
        QFETCH(int, stored);
        QFETCH(QString, holder);
        if (!fixture.isEmpty())
            QVERIFY(env->exec(fixture));
        // A fixture may itself be a pending order, so the test measures the growth and not the
        // total.
        const int before = pending();
        QStringList text;
        // Each entry holds client, first and last cheque with one space between. The client's name
        // is made from its number, so lines of different clients do not match each other by name.
        for (const QString &l : lines) {
            const QStringList parts = l.split(QLatin1Char(' '));
            QStringList f = fields(parts.at(0), QStringLiteral("CLIENT ") + parts.at(0));
            f[8] = parts.at(1);
            f[9] = parts.at(2);
            text << line(f);
        }
        auto w = import(writeFile("day.txt", text));
        QCOMPARE(pending() - before, stored);
        // For a line that is meant to be stored, the stored count above and the absence of an
        // error box say it all; there is no refusal text to look at.
        if (holder.isEmpty()) {
            QVERIFY(!boxes->titles().contains(QStringLiteral("System Encountered An Error")));
            return;
        }
        QCOMPARE(boxes->titles().last(), QStringLiteral("System Encountered An Error"));
        QVERIFY2(boxes->lastText().contains(QStringLiteral("held by the order ") + holder), qPrintable(boxes->lastText()));
        // The refused line is the one after those stored: with one line stored the message has to
        // say Line: 2.
        QVERIFY(boxes->lastText().contains(QStringLiteral("Line: %1").arg(stored + 1)));
    }

    void aliasesAndSerials()
    {
        // The second order of the same client needs cheques of its own, 000201 to 000300, or it
        // would be refused as overlapping the first.
        QStringList later = fields("0000123", "ACME LTD", "SB");
        later[8] = QStringLiteral("000201");
        later[9] = QStringLiteral("000300");
        // Two lines for one client and one for another show that the serial goes on within the
        // file, 001 then 002, and that client 0000777 begins at 001 again.
        const QString path = writeFile("aliases.txt", {line(fields("0000123", "ACME LTD", "SB")), line(later),
                                                       line(fields("0000777", "BETA", "XY"))});
        auto w = import(path);
        QCOMPARE(boxes->titles(), kImported);
        // The first alias by identifier wins; an unknown one is stored as it stands.
        QCOMPARE(pendingRows("OrderID, AccountType"),
                 (QStringList{"XB-10001-0000123-001_000200|SAVINGS", "XB-10001-0000123-002_000300|SAVINGS",
                              "XB-10001-0000777-001_000200|XY"}));
        // The client that the file registered also gets the type the alias stands for, not the
        // alias itself.
        QCOMPARE(env->scalar("SELECT AccountType FROM clientdetails WHERE ClientNo = '0000123'").toString(),
                 QStringLiteral("SAVINGS"));
    }

    // The first client of the line's branch whose name holds the file's name decides.
    void clientMatch_data()
    {
        QTest::addColumn<QString>("fixture"); // clientdetails rows (ClientNo, ClientName, SortCode, LastChequeNo)
        QTest::addColumn<QString>("name");    // the file's name for client 0000123
        QTest::addColumn<QStringList>("after"); // ClientNo|OldClientNo|ClientName|LastChequeNo
        // The client keeps its full name ACME LTD although the file only says ACME; what changes
        // is the last cheque number, from 50 to the line's 000200.
        QTest::newRow("own number: last cheque number set")
            << "('0000123', 'ACME LTD', '10001', '50')" << "ACME" << QStringList{"0000123||ACME LTD|000200"};
        QTest::newRow("own row first among several")
            << "('1234567890', 'ACME HOLDINGS', '10001', '7'), ('0000123', 'ACME LTD', '10001', '50')" << "ACME"
            << QStringList{"0000123||ACME LTD|000200", "1234567890||ACME HOLDINGS|7"};
        // The client found by name takes the file's number, and its former number moves to
        // OldClientNo. This happens to a number of ten characters; the next row shows that one of
        // five characters is left alone.
        QTest::newRow("10-character number renumbered")
            << "('1234567890', 'ACME LTD', '10001', '50')" << "ACME"
            << QStringList{"0000123|1234567890|ACME LTD|000200"};
        // The last cheque number stays at 50 as well, yet the order is stored: the test expects
        // one pending order in every row.
        QTest::newRow("other length: nothing changed, nothing registered")
            << "('12345', 'ACME LTD', '10001', '50')" << "ACME" << QStringList{"12345||ACME LTD|50"};
        QTest::newRow("no name match: registered")
            << "('1234567890', 'BETA', '10001', '50')" << "ACME LTD"
            << QStringList{"0000123||ACME LTD|000200", "1234567890||BETA|50"};
        // The name matches, but the branch is 20002 and the line's is 10001, so a new client is
        // registered and the other keeps its number.
        QTest::newRow("a match in another branch does not count")
            << "('1234567890', 'ACME LTD', '20002', '50')" << "ACME LTD"
            << QStringList{"0000123||ACME LTD|000200", "1234567890||ACME LTD|50"};
        // Taken as a wildcard, A%C would match ABC LTD and renumber that client. The expected
        // result is a new client whose name really is A%C.
        QTest::newRow("% in the name is a percent sign")
            << "('1234567890', 'ABC LTD', '10001', '50')" << "A%C"
            << QStringList{"0000123||A%C|000200", "1234567890||ABC LTD|50"};
        // As a pattern, the underscore would stand for the B of ABC LTD.
        QTest::newRow("_ in the name is an underscore")
            << "('1234567890', 'ABC LTD', '10001', '50')" << "A_C"
            << QStringList{"0000123||A_C|000200", "1234567890||ABC LTD|50"};
        // The C++ literal is A\%C with one backslash. If the backslash were read as an escape, the
        // text would mean A%C and match the client A%C LTD.
        QTest::newRow("backslash in the name is a backslash")
            << "('1234567890', 'A%C LTD', '10001', '50')" << "A\\%C"
            << QStringList{"0000123||A\\%C|000200", "1234567890||A%C LTD|50"};
        // The counterpart of the three rows before: when the name does hold these characters, the
        // client is found and renumbered.
        QTest::newRow("% and _ found where they stand")
            << "('1234567890', '50% OFF_SHOP', '10001', '50')" << "50% OFF_"
            << QStringList{"0000123|1234567890|50% OFF_SHOP|000200"};
        QTest::newRow("letter case and accents as the server compares them")
            << "('1234567890', 'Économie ACME Ltd', '10001', '50')" << "ECONOMIE acme"
            << QStringList{"0000123|1234567890|Économie ACME Ltd|000200"};
        // The higher number is inserted first, so taking the row that was inserted first would
        // give ACME B. The expected choice is 1234567890, the lower number.
        QTest::newRow("the lowest number among several")
            << "('2234567890', 'ACME B', '10001', '7'), ('1234567890', 'ACME A', '10001', '50')" << "ACME"
            << QStringList{"0000123|1234567890|ACME A|000200", "2234567890||ACME B|7"};
    }
    void clientMatch()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(QStringList, after);
        QVERIFY(env->exec("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES " + fixture));
        auto w = import(writeFile("clients.txt", {line(fields("0000123", name))}));
        // No row ends in an error box: whether the client is updated, renumbered, left alone or
        // registered, the file counts as stored.
        QCOMPARE(boxes->titles(), kImported);
        QCOMPARE(clients(), after);
        QCOMPARE(pending(), 1);
    }

    // A later line finds the clients that the file's earlier lines registered or
    // renumbered, where the server would put them.
    void earlierLinesChangeTheMatch_data()
    {
        QTest::addColumn<QString>("fixture"); // clientdetails rows (ClientNo, ClientName, SortCode, LastChequeNo)
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("after"); // ClientNo|OldClientNo|ClientName|LastChequeNo
        QTest::newRow("a client registered by the file is found by a later line")
            << "" << QStringList{line(fields("1234567899", "NEW ACME")), line(fields("0000999", "NEW ACME"))}
            << QStringList{"0000999|1234567899|NEW ACME|000200"};
        QTest::newRow("a renumbered client comes before the rest by its new number")
            << "('1234567890', 'ACME LTD', '10001', '50'), ('2234567890', 'ACME Z', '10001', '50')"
            << QStringList{line(fields("0000123", "ACME")), line(fields("0000124", "ACME"))}
            << QStringList{"0000123|1234567890|ACME LTD|000200", "2234567890||ACME Z|50"};
    }
    void earlierLinesChangeTheMatch()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, after);
        // Without rows the statement would end at VALUES and be refused, so an empty fixture is
        // left out.
        if (!fixture.isEmpty())
            QVERIFY(env->exec("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                              + fixture));
        auto w = import(writeFile("clients.txt", lines));
        QCOMPARE(boxes->titles(), kImported);
        QCOMPARE(clients(), after);
        QCOMPARE(pending(), lines.size());
    }

    // A client found by name whose new number another client of its branch holds
    // keeps its own number; its order is stored and the end message names it.
    void renamingThatClashesIsPassedOver_data()
    {
        QTest::addColumn<QString>("holder"); // the branch of client 0000123
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("after"); // ClientNo|OldClientNo|ClientName|LastChequeNo, sorted
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("title");    // empty: no box
        QTest::addColumn<bool>("named");
        // This line finds ACME LTD by name and wants to give it the number 0000123, which the
        // client ZETA holds in the branch given by the row.
        const QString clash = line(fields("0000123", "ACME"));
        const QString beta = line(fields("0000777", "BETA"));
        // ACME LTD keeps its number and also its last cheque number 50. The line after it is
        // handled as usual and registers BETA.
        QTest::newRow("held in the branch: passed over")
            << "10001" << QStringList{clash, beta}
            << QStringList{"0000123||ZETA|9", "0000777||BETA|000200", "1234567890||ACME LTD|50"} << 2
            << "Clients Not Renamed" << true;
        QTest::newRow("then a bad line: told with the stop")
            << "10001" << QStringList{clash, beta.chopped(1)} << QStringList{"0000123||ZETA|9", "1234567890||ACME LTD|50"} << 1
            << "System Encountered An Error" << true;
        QTest::newRow("a line refused after the passed over renaming is not named")
            << "10001" << QStringList{beta, line(fields("3", "ACME"))}
            << QStringList{"0000123||ZETA|9", "0000777||BETA|000200", "1234567890||ACME LTD|50"} << 1
            << "System Encountered An Error" << false;
        // A client number has to be unique within its branch only: afterwards two clients have the
        // number 0000123, one in each branch.
        QTest::newRow("held in another branch only: renamed")
            << "20002" << QStringList{clash, beta}
            << QStringList{"0000123|1234567890|ACME LTD|000200", "0000123||ZETA|9", "0000777||BETA|000200"} << 2
            << "" << false;
    }
    void renamingThatClashesIsPassedOver()
    {
        QFETCH(QString, holder);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, after);
        QFETCH(int, pending);
        QFETCH(QString, title);
        QFETCH(bool, named);
        // Client 3 holds the number of the refused line's client.
        QVERIFY(env->exec("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) VALUES "
                          "('1234567890', 'ACME LTD', '10001', '50'), ('0000123', 'ZETA', ?, '9'), "
                          "('3', 'ZETA', '10001', '9')",
                          {holder}));
        // Another branch's order holds the identifier the refused line gets.
        QVERIFY(env->exec("INSERT INTO cachedorders (OrderID, SortCode, ClientNo) VALUES "
                          "('XB-10001-3-001_000200', '99999', 'X')"));
        auto w = import(writeFile("clash.txt", lines));

        QStringList clientRows = clients();
        // Client 3 is in every fixture and should not change, so it is left out of the expected
        // lists. Only the exact row is removed: had the import changed it, it would stay in the
        // list and fail the comparison.
        clientRows.removeAll(QStringLiteral("3||ZETA|9"));
        // Needed for the row with two clients numbered 0000123, which the query alone does not put
        // in a fixed order.
        clientRows.sort();
        QCOMPARE(clientRows, after);
        // Only branch 10001 is counted, which leaves out the order inserted above under 99999.
        QCOMPARE(env->count("cachedorders", "SortCode = '10001'"), pending);
        // An empty title in the table means that the usual File Imported box comes and no other.
        QCOMPARE(boxes->titles(), title.isEmpty() ? kImported : QStringList{title});
        const QString text = boxes->lastText();
        const QString note = QStringLiteral("ACME LTD (client 1234567890 of branch 10001), line %1: the number %2 "
                                            "belongs to another client.")
                                 .arg(named ? 1 : 2)
                                 .arg(named ? "0000123" : "3");
        QVERIFY2(text.contains(note) == named, qPrintable(text));
        // Goes beyond the single client looked for above: in the rows where none is named, the
        // message must not speak of renaming at all.
        QVERIFY2(text.contains("were not renamed") == named, qPrintable(text));
        if (title == QLatin1String("Clients Not Renamed"))
            QVERIFY2(text.startsWith("All 2 orders of the file "), qPrintable(text));
    }

    void registeredClientTakesTheLine()
    {
        // The client table is empty, so no name can match and the line has to register its client.
        auto w = import(writeFile("new.txt", {line(fields("0000123", "ACME LTD", "SB"))}));
        QSqlQuery q(env->admin());
        QVERIFY(q.exec("SELECT SortCode, AccountType, PreferedCurrency, DateRegistered, PreferedBookSize, "
                       "LastChequeNo FROM clientdetails"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("10001"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("SAVINGS"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("KWACHA"));
        // The date of registration is the day of the import, not the order date 2024-03-05 of the
        // line.
        QCOMPARE(q.value(3).toDate(), QDate::currentDate());
        QCOMPARE(q.value(4).toString(), QStringLiteral("Medium"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("000200"));
    }

    // A bad line stops the file there: the lines before it are stored with the
    // file's identity, nothing of it is, and it and the rest are written beside the file.
    void badLine_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("badLine");
        QTest::addColumn<QString>("reason");
        const QStringList good{line(fields("1")), line(fields("2", "BETA"))};
        const QString after = line(fields("4", "DELTA"));
        // Builds a file of four lines: two good ones, the third with one field spoilt, and a sound
        // fourth. The sound line at the end shows that the import does not go on after a bad one.
        // The index counts from zero while the messages count from one, so index 8 is reported as
        // field 9.
        auto spoilt = [&](int field, const QString &value) {
            QStringList f = fields("3", "GAMMA");
            f[field] = value;
            return good + QStringList{line(f), after};
        };
        QTest::newRow("no last delimiter") << good + QStringList{line(fields("3", "GAMMA")).chopped(1), after} << 3
                                           << "does not hold twelve fields";
        // Unlike at the end of the file, an empty line with another line after it is a bad line
        // and stops the import.
        QTest::newRow("empty line") << good + QStringList{QString(), after} << 3 << "does not hold twelve fields";
        // Thirteen delimiters frame twelve empty fields, so the line passes the framing check and
        // the first empty field is reported instead.
        QTest::newRow("only delimiters") << good + QStringList{QString(13, '|'), after} << 3
                                         << "The sort code (field 1) is empty";
        // Each case spoils one field and gives the start of the reason expected. Fields are judged
        // as they stand: the blank before 000200 is not trimmed away, 1e308 is not taken as a
        // number of leaves, and a date is wanted in the form 2024-03-05, so 05/11/2024 is refused.
        const struct {
            const char *name;
            int field;
            QString value;
            const char *reason;
        } cases[] = {
            {"sort code too wide", 0, "10001-BRANC", "The sort code (field 1) does not fit"},
            {"client number too wide", 1, QString(31, '7'), "The client number (field 2) does not fit"},
            {"client name too wide", 2, QString(256, 'N'), "The client name (field 3) does not fit"},
            {"empty client name", 2, "", "The client name (field 3) is empty"},
            {"alias too wide", 3, QString(101, 'T'), "The account type (field 4) does not fit"},
            {"currency too wide", 4, QString(51, 'K'), "The currency (field 5) does not fit"},
            {"book size too wide", 5, QString(21, 'M'), "The book size (field 6) does not fit"},
            {"negative books", 6, "-5", "The number of books (field 7) is not a whole number"},
            {"books in words", 6, "two", "The number of books (field 7) is not a whole number"},
            {"empty books", 6, "", "The number of books (field 7) is empty"},
            {"leaves as an exponent", 7, "1e308", "The number of leaves (field 8) is not a whole number"},
            {"zero leaves", 7, "0", "The number of leaves (field 8) is not a whole number"},
            {"start with a letter", 8, "000I01", "The first cheque number (field 9) is not a number"},
            {"negative start", 8, "-101", "The first cheque number (field 9) is not a number"},
            {"empty start", 8, "", "The first cheque number (field 9) is empty"},
            {"end with a blank", 9, " 000200", "The last cheque number (field 10) is not a number"},
            {"end beyond 32 bits", 9, "99999999999", "The last cheque number (field 10) is not a number"},
            {"day first date", 10, "05/11/2024", "The order date (field 11) cannot be read as a date"},
            {"no such day", 10, "2024-02-30", "The order date (field 11) cannot be read as a date"},
            {"empty date", 10, "", "The order date (field 11) is empty"},
            {"alternate number too wide", 11, QString(51, '9'), "The alternate client number (field 12) does not fit"},
            {"NUL in the client number", 1, QStringLiteral("12") + QChar(0) + QStringLiteral("3"),
             "The client number (field 2) holds a control character"},
            {"tab in the name", 2, "GAM\tMA", "The client name (field 3) holds a control character"},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << spoilt(c.field, c.value) << 3 << c.reason;
        // Another branch's order holds the identifier line 3 gets: the server refuses it
        // after the line registered its client, which goes with it.
        QTest::newRow("refused by the database") << good + QStringList{line(fields("3", "GAMMA")), after} << 3
                                                 << "Duplicate";
        // With the first line bad there is nothing before it to store, which is the case the test
        // treats apart further down.
        QTest::newRow("bad first line") << QStringList{line(fields("1")).chopped(1), after} << 1
                                        << "does not hold twelve fields";
    }
    void badLine()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, badLine);
        QFETCH(QString, reason);
        // This order is there in every row, but matters in only two places: the row refused by the
        // database, and the import of the corrected rest, before which it is deleted.
        QVERIFY(env->exec("INSERT INTO cachedorders (OrderID, SortCode, ClientNo) VALUES "
                          "('XB-10001-3-001_000200', '99999', 'X')"));
        const QString path = writeFile("day.txt", lines);
        auto w = import(path);

        QCOMPARE(pending(), 1 + badLine - 1);
        // Each stored line registers one client. A client registered by the refused line would
        // make the count one too high, so this also shows that the line is undone as a whole.
        QCOMPARE(env->count("clientdetails"), badLine - 1);
        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        const QString text = boxes->lastText();
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Line: %1").arg(badLine)));
        QVERIFY(text.contains(QDir::toNativeSeparators(path)));
        QCOMPARE(contents(path), fileText(lines)); // never moved or changed

        const QString rest = folder() + QStringLiteral("/day from line %1.txt").arg(badLine);
        // When the first line is bad the rest would be the whole file, so no second file is
        // written. The file is not recorded as imported either, and so can be corrected and taken
        // again under its own name.
        if (badLine == 1) {
            QVERIFY(!QFile::exists(rest));
            QCOMPARE(env->count("importedfiles"), 0);
            return;
        }
        QVERIFY(text.contains(QDir::toNativeSeparators(rest)));
        QCOMPARE(contents(rest), fileText(lines.mid(badLine - 1)));
        QCOMPARE(env->scalar("SELECT LinesStored FROM importedfiles").toInt(), badLine - 1);

        // The file itself is known; its rest, corrected, stores the remaining lines once.
        boxes->clear();
        auto again = import(path);
        QCOMPARE(boxes->titles(), QStringList{"File Already Imported"});
        // Still the two stored orders and the inserted one, three in all: the second try added
        // nothing.
        QCOMPARE(pending(), badLine);
        // The corrected file gives client 3 the same identifier as before, so the order that holds
        // it has to go first.
        env->exec("DELETE FROM cachedorders WHERE SortCode = '99999'");
        boxes->clear();
        // The name can be fixed because every row that gets this far has its bad line at 3. It
        // overwrites the rest file that the import wrote.
        const QString corrected = writeFile("day from line 3.txt", {line(fields("3", "GAMMA")), line(fields("4", "DELTA"))});
        auto rested = import(corrected);
        QCOMPARE(boxes->titles(), kImported);
        // Two orders from the first import and two from the corrected rest; the inserted one is
        // deleted.
        QCOMPARE(pending(), 4);
    }

    // Blank lines at the end are not lines of the file; a file of none is told.
    void blankEnds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("pending");
        QTest::newRow("empty file") << QByteArray() << QStringList{"Empty File"} << 0;
        // Lines of nothing but spaces are blank too, so this file is told as empty and not as one
        // with a bad first line.
        QTest::newRow("only blank lines") << QByteArray("\r\n  \r\n\n") << QStringList{"Empty File"} << 0;
        QTest::newRow("a blank line at the end") << fileText({line(fields()), QString()}) << kImported << 1;
        // The file ends in a line of spaces, an empty line and a single space without a line
        // break, and still counts as two lines.
        QTest::newRow("blank lines at the end, no last line break")
            << fileText({line(fields()), line(fields("0000777", "BETA")), "  ", ""}) + " " << kImported << 2;
    }
    void blankEnds()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, titles);
        QFETCH(int, pending);
        QDir().mkpath(folder());
        const QString path = folder() + QStringLiteral("/blank.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closed by hand, since f is still in scope while the import reads the file.
        f.close();
        auto w = import(path);
        QCOMPARE(boxes->titles(), titles);
        if (pending == 0)
            QCOMPARE(boxes->lastText(), QStringLiteral("The file %1 holds no orders; nothing was stored.")
                                            .arg(QDir::toNativeSeparators(path)));
        // The data column hides the method of the same name, so the method has to be called
        // through this.
        QCOMPARE(this->pending(), pending);
        // An empty file is not recorded as imported. Otherwise any other empty file would be
        // answered as already known.
        QCOMPARE(env->count("importedfiles"), pending > 0 ? 1 : 0);
        // No rest file for the blank lines.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"blank.txt"});
    }

    void byteOrderMarkIsSkipped()
    {
        // The three bytes are the UTF-8 byte order mark. Left in the text they would stand before
        // the first delimiter; the sort code and client number below have to come out clean.
        auto w = import(writeFile("marked.txt", {line(fields())}, "\xEF\xBB\xBF"));
        QCOMPARE(boxes->titles(), kImported);
        QCOMPARE(pendingRows("SortCode, ClientNo"), QStringList{"10001|0000123"});
    }

    // Refused before anything is read or stored; the window stays at the file choice.
    void fileNotRead_data()
    {
        QTest::addColumn<QString>("path"); // relative to the test's folder
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // ok.txt exists and is sound, so the missing delimiter is the only thing that can stop
        // this import.
        QTest::newRow("empty delimiter") << "hand/ok.txt" << "" << "Incomplete Request" << "delimiter";
        QTest::newRow("empty path") << "" << "|" << "Incomplete Request" << "file";
        QTest::newRow("no such file") << "hand/none.txt" << "|" << "System Encountered An Error"
                                      << "does not exist or cannot be opened";
        QTest::newRow("a folder") << "hand" << "|" << "System Encountered An Error" << "not a regular file";
        // Reading /dev/zero would never come to an end, so the kind of file has to be checked
        // before reading begins.
        QTest::newRow("a device") << "/dev/zero" << "|" << "System Encountered An Error" << "not a regular file";
    }
    void fileNotRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, delimiter);
        QFETCH(QString, title);
        QFETCH(QString, text);
        writeFile("ok.txt", {line(fields())});
        // An empty path and an absolute one go to the window as they are; the others are taken
        // below the work folder. An empty path with the folder put before it would test something
        // else.
        const QString full = path.isEmpty() || path.startsWith('/') ? path : env->workDir() + '/' + path;
        auto w = import(full, delimiter);
        QCOMPARE(boxes->titles(), QStringList{title});
        QVERIFY2(boxes->lastText().contains(text), qPrintable(boxes->lastText()));
        QCOMPARE(pending(), 0);
        // The user can put the entry right and press the same button again: the first step still
        // shows and the button still reads Next.
        QVERIFY(w->findChild<QGroupBox *>("fraStep1")->isVisible());
        QCOMPARE(w->findChild<QPushButton *>("cmdNext")->text(), QStringLiteral("&Next"));
    }

    // Cancel (or Escape) stops before the next line; nothing of the file is
    // stored, and it can be imported again whole.
    void cancelStopsBetweenLines_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelStopsBetweenLines()
    {
        QFETCH(bool, escape);
        const QStringList lines{line(fields("1")), line(fields("2", "B")), line(fields("3", "C")),
                                line(fields("4", "D"))};
        const QString path = writeFile("day.txt", lines);
        auto w = std::make_unique<frmReceiveTextOrders>();
        w->show();
        ImportWithSeries::setLineObserver([&](int n, GenConnectionClass &) {
            if (n != 2)
                return;
            // The key goes to the window itself and is handled before keyClick returns, so both
            // rows cancel at the same moment of the import.
            if (escape)
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else
                w->cmdCancel_Click();
        });
        w->findChild<QLineEdit *>("txtTextFile")->setText(path);
        w->findChild<QLineEdit *>("txtDelimiter")->setText("|");
        w->cmdNext_Click();

        // Cancelling also closes the window, unlike a refused file, which leaves it open at the
        // file choice.
        QVERIFY(!w->isVisible());
        QCOMPARE(pending(), 0);
        QCOMPARE(env->count("clientdetails"), 0);
        QCOMPARE(env->count("importedfiles"), 0);
        QCOMPARE(boxes->titles(), QStringList{"Import Cancelled"});
        QCOMPARE(boxes->lastText(), QStringLiteral("The import of the file %1 was cancelled. Nothing of it was stored "
                                                   "(0 orders); the file stays where it is and can be imported again.")
                                        .arg(QDir::toNativeSeparators(path)));
        // A cancelled import writes no file with the remaining lines, since the original is still
        // whole and wanted.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"day.txt"});
        QCOMPARE(contents(path), fileText(lines));

        ImportWithSeries::setLineObserver({});
        boxes->clear();
        auto again = import(path);
        QCOMPARE(boxes->titles(), kImported);
        QCOMPARE(pending(), 4);
    }

    // Lines done of the file's lines, as a user counts them, shown a few times a
    // second rather than for every line: the bar is painted at most once every
    // 50 ms or so, and the window ends at the whole file.
    void progressIsPaced_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QByteArray>("end"); // after the last line
        // The blank line of the first row must not count: the window is expected to end at 2 of 2
        // there too.
        QTest::newRow("two lines and a blank one") << 2 << QByteArray("\r\n\r\n");
        QTest::newRow("two lines, no last break") << 2 << QByteArray();
        QTest::newRow("400 lines") << 400 << QByteArray("\n");
    }
    void progressIsPaced()
    {
        QFETCH(int, lines);
        QFETCH(QByteArray, end);
        QByteArray text;
        // Every line has a client number and name of its own, so the same cheque range can be used
        // throughout without any line being refused as overlapping.
        for (int i = 1; i <= lines; ++i)
            text += line(fields(QString::number(i), QStringLiteral("CLIENT %1").arg(i))).toLatin1()
                    + (i < lines ? QByteArray("\r\n") : end);
        QDir().mkpath(folder());
        const QString path = folder() + QStringLiteral("/day.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();

        auto w = std::make_unique<frmReceiveTextOrders>();
        w->show();
        auto *bar = w->findChild<QProgressBar *>("pgbReceiveTextOrders");
        // Counts the paint events of the bar from outside. It returns false so that each event
        // still reaches the bar and it paints as usual.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++count;
                return false;
            }
        } paints;
        QStringList shown;
        int lastValue = -1, lastMaximum = -1;
        // Called for each line, while the window is brought up to date less often, so the list may
        // hold the same text several times. Only its last entry, taken at the last line, is
        // compared.
        ImportWithSeries::setLineObserver([&](int, GenConnectionClass &) {
            shown << w->findChild<QLabel *>("stbReceiveTextOrdersPanel1")->text();
            lastValue = bar->value();
            lastMaximum = bar->maximum();
        });
        // Installed after the window is shown and just before the import, so that what is counted
        // belongs to the run timed below.
        bar->installEventFilter(&paints);
        w->findChild<QLineEdit *>("txtTextFile")->setText(path);
        w->findChild<QLineEdit *>("txtDelimiter")->setText("|");
        QElapsedTimer clock;
        clock.start();
        w->cmdNext_Click();
        const qint64 ms = clock.elapsed();
        QCOMPARE(pending(), lines);
        // One arg() call fills both places marked %1, so for 400 lines the text has to read 400 of
        // 400, paced or not.
        QCOMPARE(shown.last(), QStringLiteral("Lines read =  %1 of %1").arg(lines));
        QCOMPARE(lastValue, lines);
        QCOMPARE(lastMaximum, lines);
        // The limit grows with the time taken: a run of 1000 ms may paint 24 times. The extra 4
        // leaves room for paints outside the pace, such as the first and the last; a paint for
        // each of 400 lines would go far beyond it.
        QVERIFY2(paints.count <= ms / 50 + 4, qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(ms)));
    }

    // Window events run between lines: Finish (or Enter) then must not finish.
    void finishRefusedWhileRunning()
    {
        const QString path = writeFile("day.txt", {line(fields("1")), line(fields("2", "B"))});
        auto w = std::make_unique<frmReceiveTextOrders>();
        w->show();
        bool importing = false;
        ImportWithSeries::setLineObserver([&](int n, GenConnectionClass &) {
            if (n == 1) {
                importing = w->importing();
                w->cmdNext_Click();
                QTest::keyClick(w.get(), Qt::Key_Return);
            }
        });
        w->findChild<QLineEdit *>("txtTextFile")->setText(path);
        w->findChild<QLineEdit *>("txtDelimiter")->setText("|");
        w->cmdNext_Click();
        QVERIFY(importing);
        // One refusal in all is expected for the click and the key together, then the usual end
        // message: the import went on undisturbed.
        QCOMPARE(boxes->titles(), (QStringList{"Import In Progress", "File Imported"}));
        QCOMPARE(pending(), 2);
        QVERIFY(w->isVisible());
        // Only now, with the import over, does the button offer Finish.
        QCOMPARE(w->findChild<QPushButton *>("cmdNext")->text(), QStringLiteral("&Finish"));
    }

    // The answer to COMMIT lost: the server is asked, and the file counts as stored once.
    void lostCommitAnswer()
    {
        const QString path = writeFile("day.txt", {line(fields("1")), line(fields("2", "B"))});
        int commits = 0;
        // Returning true for the first Committed moment plays the lost answer: the server has
        // stored the file, but the program does not hear of it. The counter stands after the &&,
        // so it counts Committed moments only.
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
            return m == GenConnectionClass::CommitMoment::Committed && commits++ == 0;
        });
        auto w = import(path);
        // A second COMMIT would mean that the file was sent again although the server already had
        // it.
        QCOMPARE(commits, 1);
        // The connection reports the break first, then the import tells how the file ended, so the
        // user sees two boxes.
        QCOMPARE(boxes->titles(), (QStringList{"Fatal error on data source", "File Imported"}));
        QCOMPARE(boxes->lastText(), QStringLiteral("The connection to the server broke as the file %1 was being stored; "
                                                   "the server was asked, and 2 orders of it are stored. The file "
                                                   "stays where it is and is known as imported.")
                                        .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(pending(), 2);
        QCOMPARE(env->count("importedfiles"), 1);
        boxes->clear();
        // The file has to be known after the lost answer too, or taking it again would meet its
        // own orders.
        auto again = import(path);
        QCOMPARE(boxes->titles(), QStringList{"File Already Imported"});
        QCOMPARE(pending(), 2);
    }

    // A connection that breaks mid-file (or just before COMMIT) opens again and
    // the file is stored anew, whole and once, with one audit line; when it
    // breaks every time, the user is told in plain words that nothing is stored.
    void serverGoneMidFile_data()
    {
        QTest::addColumn<int>("killAtLine"); // 0: before COMMIT
        // A count of 100 is more than the import ever tries, so in that row each attempt loses its
        // connection.
        QTest::addColumn<int>("kills");
        QTest::addColumn<int>("stored");
        QTest::newRow("at the first line") << 1 << 1 << 3;
        QTest::newRow("at the last line") << 3 << 1 << 3;
        QTest::newRow("before COMMIT") << 0 << 1 << 3;
        QTest::newRow("every time") << 2 << 100 << 0;
    }
    void serverGoneMidFile()
    {
        QFETCH(int, killAtLine);
        QFETCH(int, kills);
        QFETCH(int, stored);
        // Puts an empty function in place of the setup wizard, so that a broken connection does
        // not open it in the middle of the test.
        GenModule::setSetupWizardLauncher([] {});
        // init() does not empty this table, and the test counts the audit lines in it.
        env->truncate({QStringLiteral("users_logs")});
        const QString path =
            writeFile("day.txt", {line(fields("1")), line(fields("2", "BETA")), line(fields("3", "GAMMA"))});
        int killed = 0;
        // Counts only the connections that were really ended, and stops at the number the row asks
        // for. With one kill the next attempt passes the same line unharmed and can store the
        // file.
        const auto kill = [&](GenConnectionClass &c) {
            if (killed < kills && env->killConnection(c))
                ++killed;
        };
        // Lines count from 1, so the value 0 never matches here and leaves the kill to the commit
        // observer.
        ImportWithSeries::setLineObserver([&](int n, GenConnectionClass &c) {
            if (n == killAtLine)
                kill(c);
        });
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &c) {
            if (killAtLine == 0 && m == GenConnectionClass::CommitMoment::Before)
                kill(c);
            // False leaves the answer to COMMIT alone; here the break comes from the killed
            // connection and not from a pretended loss.
            return false;
        });
        auto w = import(path);
        // Guards the test itself: had no connection been ended, the rows that expect three orders
        // would pass without showing anything.
        QVERIFY(killed >= 1);
        // Orders, clients, the file's record and the audit line have to agree: three, three, one
        // and one, or none of each. A leftover of a broken attempt would show as a higher count.
        QCOMPARE(pending(), stored);
        QCOMPARE(env->count("clientdetails"), stored);
        QCOMPARE(env->count("importedfiles"), stored ? 1 : 0);
        QCOMPARE(env->count("users_logs", "log_action = 'Imported Orders'"), stored ? 1 : 0);
        QVERIFY(!boxes->titles().isEmpty());
        if (stored) {
            // Only the last box is compared, since the breaks may have brought messages of their
            // own before it.
            QCOMPARE(boxes->lastTitle(), QStringLiteral("File Imported"));
            QVERIFY(boxes->lastText().startsWith(QStringLiteral("All 3 orders of the file")));
            return;
        }
        QCOMPARE(boxes->lastTitle(), QStringLiteral("System Encountered An Error"));
        QVERIFY2(boxes->lastText().startsWith(
                     QStringLiteral("The connection to the database server broke while the file %1 was being stored, "
                                    "and again each time it was stored anew (4 tries). Nothing of the file was stored "
                                    "(0 orders)")
                         .arg(QDir::toNativeSeparators(path))),
                 qPrintable(boxes->lastText()));
    }

    // The import's audit line names the file and its orders; a file refused at
    // its first line writes none.
    void auditLine()
    {
        env->truncate({QStringLiteral("users_logs")});
        const QString path = writeFile("day.txt", {line(fields("1")), line(fields("2", "B"))});
        auto w = import(path);
        QCOMPARE(env->count("users_logs"), 1);
        // The three columns are joined into one text, so user, action and details are compared
        // together. The details list the identifiers in the order of the lines.
        QCOMPARE(env->scalar("SELECT CONCAT_WS('|', UserName, log_action, log_details) FROM users_logs").toString(),
                 QStringLiteral("clerk1|Imported Orders|File %1: 2 orders stored (XB-10001-1-001_000200, "
                                "XB-10001-2-002_000200)")
                     .arg(QDir::toNativeSeparators(path)));
        // The client's name differs from the first file, so this is not a known file; but client 1
        // already holds these cheques, and its only line is refused.
        auto refused = import(writeFile("bad.txt", {line(fields("1", "A"))}));
        QVERIFY(boxes->lastText().contains(QStringLiteral("held by the order")));
        QCOMPARE(env->count("users_logs"), 1);
    }

    void authorisationOffer_data()
    {
        // The three rights are given as the texts yes and no with a trailing blank, the form the
        // program's settings have here. The denied title shows which right is missed: with both a
        // refusal and an opened window ruled out, the row answered No expects just the question.
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("placeOrder");
        QTest::addColumn<QString>("admin");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("denied"); // empty: none
        QTest::addColumn<bool>("opened");
        QTest::newRow("placing orders without admin") << "yes" << "yes" << "no " << int(Platform::vbYes)
                                                      << "Access denied on Authorizing Orders" << false;
        QTest::newRow("no general access") << "no " << "yes" << "yes" << int(Platform::vbYes)
                                           << "Access denied on general access" << false;
        QTest::newRow("allowed") << "yes" << "yes" << "yes" << int(Platform::vbYes) << "" << true;
        QTest::newRow("answered No") << "yes" << "yes" << "yes" << int(Platform::vbNo) << "" << false;
    }
    void authorisationOffer()
    {
        QFETCH(QString, general);
        QFETCH(QString, placeOrder);
        QFETCH(QString, admin);
        QFETCH(int, answer);
        QFETCH(QString, denied);
        QFETCH(bool, opened);
        // Set after init() has signed the user in and before the import, so the window works with
        // these rights when it is finished.
        GenModule::General = general;
        GenModule::PlaceOrder = placeOrder;
        GenModule::Admin = admin;
        auto w = import(writeFile("day.txt", {line(fields())}));
        QCOMPARE(boxes->titles(), kImported);
        boxes->clear();
        // The answer for the question that the next click brings up; it has to be in place before
        // the click.
        boxes->answers = {answer};
        // The second press of the same button: the import is done, so it now finishes and asks
        // about authorisation.
        w->cmdNext_Click();
        QVERIFY(!w->isVisible());
        QStringList titles{"Authorisation request"};
        if (!denied.isEmpty())
            titles << denied;
        QCOMPARE(boxes->titles(), titles);
        QCOMPARE(boxes->boxes.first().style, Platform::vbYesNo | Platform::vbQuestion);
        // The window is looked up by its object name among the top-level windows, so the test does
        // not need its class.
        QWidget *authorise = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("frmAuthorizeOrder"))
                authorise = top;
        QCOMPARE(authorise != nullptr, opened);
        // Must go before the next row, which would otherwise find this window and take it for its
        // own. Deleting a null pointer does nothing, so the rows without a window need no check.
        delete authorise;
    }
};

// Makes main() with an application object, which the windows need, and runs every private slot
// with its data rows. The moc file has to be included below because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_MAIN(tst_importWithSeries)
#include "tst_importWithSeries.moc"
