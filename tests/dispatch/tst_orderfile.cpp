// The order file: the line the printer reads, the file name, what is refused
// before anything is written, and where the file goes when its folder refuses it.
#include "DispatchFixture.h"
#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "dispatch/OrderFile.h"
#include "dispatch/OrderSending.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QtTest>

// Checks how a cached order becomes a line of text and how a finished file reaches the disk. The
// line tests insert one row into the database, read it back through OrderSending's listing
// statement and hand the record set to OrderFile::orderTextLine. The write tests make folders
// missing or read-only, queue a dialog answer, call OrderFile::write and look through the folders
// that could hold the file. The tests share one database and one home folder, so init and cleanup
// empty them in between, and cleanup must give write access back before it can delete anything.
class tst_orderfile : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir home;
    Platform::RecordingDialogService *boxes = nullptr;

    QString documents() const { return home.path() + QStringLiteral("/Documents"); }

    // The caller passes the connection in and declares it before the record set, so the record set
    // is released first. The cursor is moved only when there are rows, and the result may be null,
    // which is why callers test both rs and the count.
    RecordSetPtr listed(GenConnectionClass &c)
    {
        RecordSetPtr rs = c.GetRecordSet(OrderSending::listingStatement(false) + QStringLiteral(" ORDER BY OrderID"));
        if (rs && rs->recordCount())
            rs->moveFirst();
        return rs;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(useTestUser(home));
        env = std::make_unique<TestEnv>(QStringLiteral("orderfile"));
        REQUIRE_ENV(*env);
    }
    // The recorded captions and queued answers start empty because the service is new for each
    // test. The emptied table lets a test expect exactly the one row it inserts, and the orders
    // folder has to be made again because cleanup deletes it.
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        env->truncate({QStringLiteral("cachedorders")});
        QDir(env->programDir()).mkpath(QStringLiteral("orders"));
    }
    void cleanup()
    {
        delete boxes;
        const QString orders = OrderFile::ordersFolder();
        // Write access comes back first, since a read-only folder does not let its entries be
        // deleted. Qt Test runs cleanup after a failed test too, so a test that returned early
        // leaves no locked folder to the next one.
        setFolderReadOnly(orders, false);
        setFolderReadOnly(documents(), false);
        QDir(orders).removeRecursively();
        for (const QString &f : filesBelow(documents()))
            QFile::remove(f);
    }
    // Members are destroyed in reverse order of declaration, so without this reset the home folder
    // would vanish while the test environment still existed.
    void cleanupTestCase() { env.reset(); }

    // Numbers lose their leading zeros and gain one leading space: "07" becomes " 7" and "0000101"
    // becomes " 101". Texts pass through unchanged, trailing space included, and the account
    // number keeps its zeros because it is text. Sixteen fields need fifteen tabs, so the line
    // ends in a tab followed by the empty alternate number.
    void lineHoldsSixteenFieldsInTheirForms()
    {
        PendingOrder o;
        o.id = QStringLiteral("EB-10001-0000012345-004_150");
        o.trace = QStringLiteral("07");
        o.start = QStringLiteral("0000101");
        o.end = QStringLiteral(" 150");
        o.books = QStringLiteral("1");
        o.clientName = QStringLiteral("O'Neil & Sons ");   // stored texts stay as they are
        o.clientNo = QStringLiteral("0000012345");
        // An empty string, unlike the null QVariant that the refusal table below expects to end in
        // error 94.
        o.alternate = QStringLiteral("");                 // empty is a value
        o.currency = QStringLiteral("\u20AC");            // in Windows-1252
        QVERIFY(insertPending(*env, o));
        GenConnectionClass c;
        RecordSetPtr rs = listed(c);
        QVERIFY(rs && rs->recordCount() == 1);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(OrderFile::orderTextLine(*rs, QStringLiteral("EB")),
                 QStringLiteral(" 7\tEB\t10001\tsupervisor\tEB-10001-0000012345-004_150\tCurrent\t\u20AC\t") + today
                     + QStringLiteral("\t 1\t 50\tMedium\t 101\t 150\tO'Neil & Sons \t0000012345\t"));
    }

    void valuesTheFileCannotCarryAreRefused_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("error");
        // These are Visual Basic's run-time error numbers: 5 for an invalid argument, 94 for an
        // invalid use of Null, 13 for a type mismatch. A tab inside a value would shift the fields
        // after it, and a line break would split the order over two lines.
        QTest::newRow("tab in a name") << "clientName" << QVariant(QStringLiteral("Banda\tFarms")) << 5;
        QTest::newRow("line feed in an account type") << "accountType" << QVariant(QStringLiteral("Cur\nrent")) << 5;
        QTest::newRow("carriage return in an alternate number") << "alternate" << QVariant(QStringLiteral("A\r1")) << 5;
        QTest::newRow("character outside Windows-1252") << "clientName" << QVariant(QStringLiteral("\u041C\u0438\u0440")) << 5;
        QTest::newRow("missing alternate number") << "alternate" << QVariant() << 94;
        QTest::newRow("book count that is no number") << "books" << QVariant(QStringLiteral("two")) << 13;
        // Empty text is accepted for the alternate number but not here, because the cheque number
        // has to be converted to a number.
        QTest::newRow("empty cheque number") << "end" << QVariant(QStringLiteral("")) << 13;
    }
    // Storing the bad value must succeed; the refusal has to come from orderTextLine. The value
    // travels as a QVariant so that a null reaches the database as a null.
    void valuesTheFileCannotCarryAreRefused()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, error);
        PendingOrder o;
        o.id = QStringLiteral("EB-1");
        // A new column name in the table above needs a branch here. Without one the order is
        // stored with its default values and the test ends at QFAIL.
        if (column == QLatin1String("clientName")) o.clientName = value;
        if (column == QLatin1String("accountType")) o.accountType = value;
        if (column == QLatin1String("alternate")) o.alternate = value;
        if (column == QLatin1String("books")) o.books = value;
        if (column == QLatin1String("end")) o.end = value;
        QVERIFY(insertPending(*env, o));
        GenConnectionClass c;
        RecordSetPtr rs = listed(c);
        QVERIFY(rs && rs->recordCount() == 1);
        try {
            OrderFile::orderTextLine(*rs, QStringLiteral("EB"));
            QFAIL("the order must be refused");
        } catch (const VbError &e) {
            QCOMPARE(e.number, error);
            // Only the error 5 cases must name the order, so that the user can find the one with
            // the bad character.
            if (error == 5)
                QVERIFY2(e.description.contains(QLatin1String("EB-1")), qPrintable(e.description));
        }
    }

    // The printer binds the name exactly, so the month never follows the
    // workstation's language (en_GB and its kin write "Sept", German "März").
    void fileName_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        QTest::newRow("three orders") << "en_US" << QDate(2024, 12, 15) << "6" << 3
                                      << "Pelquin Order of Dec-15-2024 - [Sortcode =01234, Trace =6,apo = 3].plq";
        // The day is padded to two digits, 7 giving "07", while the trace and the count are
        // written as they come. The sort code is passed as text and so keeps its leading zero.
        QTest::newRow("first batch of twelve") << "en_US" << QDate(2024, 3, 7) << "1" << 12
                                               << "Pelquin Order of Mar-07-2024 - [Sortcode =01234, Trace =1,apo = 12].plq";
        QTest::newRow("British September") << "en_GB" << QDate(2025, 9, 15) << "11" << 3
                                           << "Pelquin Order of Sep-15-2025 - [Sortcode =01234, Trace =11,apo = 3].plq";
        QTest::newRow("Kenyan September") << "en_KE" << QDate(2025, 9, 1) << "2" << 1
                                          << "Pelquin Order of Sep-01-2025 - [Sortcode =01234, Trace =2,apo = 1].plq";
        QTest::newRow("German March") << "de_DE" << QDate(2025, 3, 4) << "3" << 2
                                      << "Pelquin Order of Mar-04-2025 - [Sortcode =01234, Trace =3,apo = 2].plq";
        QTest::newRow("German December") << "de_DE" << QDate(2025, 12, 24) << "4" << 2
                                         << "Pelquin Order of Dec-24-2025 - [Sortcode =01234, Trace =4,apo = 2].plq";
        QTest::newRow("French December") << "fr_FR" << QDate(2025, 12, 1) << "5" << 2
                                         << "Pelquin Order of Dec-01-2025 - [Sortcode =01234, Trace =5,apo = 2].plq";
    }
    void fileName()
    {
        QFETCH(QString, locale);
        QFETCH(QDate, date);
        QFETCH(QString, trace);
        QFETCH(int, count);
        QFETCH(QString, name);
        QLocale::setDefault(QLocale(locale));
        const QString built = OrderFile::fileName(date, QStringLiteral("01234"), trace, count);
        // The default locale belongs to the whole process. It is set back before the comparison
        // because a failing QCOMPARE returns from the function at once.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(built, name);
    }

    void fallBacks_data()
    {
        QTest::addColumn<QString>("orders");      // "present", "missing", "read-only"
        QTest::addColumn<QString>("dialogAnswer"); // "chosen", "cancel", "read-only"
        QTest::addColumn<bool>("documentsReadOnly");
        QTest::addColumn<QString>("expected");     // "orders", "chosen", "documents", "none"
        // The rows follow the order in which folders are tried: the orders folder, then the one
        // picked in the dialog, then Documents. When all three refuse, write throws.
        QTest::newRow("orders folder present") << "present" << "" << false << "orders";
        QTest::newRow("orders folder missing, folder chosen") << "missing" << "chosen" << false << "chosen";
        QTest::newRow("orders folder read-only, dialog cancelled") << "read-only" << "cancel" << false << "documents";
        QTest::newRow("chosen folder read-only too") << "read-only" << "read-only" << false << "documents";
        QTest::newRow("no folder takes it") << "read-only" << "cancel" << true << "none";
    }
    void fallBacks()
    {
        QFETCH(QString, orders);
        QFETCH(QString, dialogAnswer);
        QFETCH(bool, documentsReadOnly);
        QFETCH(QString, expected);
        const QString name = QStringLiteral("Pelquin Order of Dec-15-2024 - [Sortcode =01234, Trace =6,apo = 3].plq");
        // The length is given explicitly: 9 letters, CR, LF and two bytes that are not text make
        // 13. Any line-end or character conversion on the way to the disk would change them.
        const QByteArray content("scrambled\r\n\x01\xff", 13);
        QTemporaryDir chosenDir;
        const QString chosen = chosenDir.filePath(name);
        if (orders == QLatin1String("missing"))
            QVERIFY(QDir(OrderFile::ordersFolder()).removeRecursively());
        if (orders == QLatin1String("read-only"))
            QVERIFY(setFolderReadOnly(OrderFile::ordersFolder(), true));
        if (dialogAnswer == QLatin1String("read-only"))
            QVERIFY(setFolderReadOnly(chosenDir.path(), true));
        if (documentsReadOnly)
            QVERIFY(setFolderReadOnly(documents(), true));
        // An empty answer is a cancelled dialog; otherwise the answer is a full file path, not
        // just a folder. It is queued even when no dialog is expected, and cleanup discards it
        // with the service.
        boxes->fileAnswers.push_back(dialogAnswer == QLatin1String("cancel") ? QString() : chosen);

        QString written;
        try {
            // In the row where no folder takes the file, this call must throw. The variable then
            // stays empty, which is what the path comparison further down expects.
            written = OrderFile::write(content, name);
            QVERIFY(expected != QLatin1String("none"));
        } catch (const VbError &e) {
            QCOMPARE(expected, QStringLiteral("none"));
            QVERIFY(!e.description.isEmpty());
        }
        // Unlocked before the comparisons, which may return, so that QTemporaryDir can delete its
        // folder.
        setFolderReadOnly(chosenDir.path(), false);

        const QString expectedPath = expected == QLatin1String("orders")   ? OrderFile::ordersFolder() + '/' + name
                                     : expected == QLatin1String("chosen") ? chosen
                                     : expected == QLatin1String("documents") ? documents() + '/' + name
                                                                              : QString();
        QCOMPARE(written, expectedPath);
        // The dialog appears only when the orders folder refuses the file.
        QCOMPARE(boxes->fileCaptions,
                 orders == QLatin1String("present") ? QStringList() : QStringList{QStringLiteral("Choose Folder")});
        // Exactly one file, whole, and nothing else left anywhere: no temporary file either.
        QStringList everywhere = filesBelow(OrderFile::ordersFolder()) + filesBelow(chosenDir.path())
                                 + filesBelow(documents());
        if (expectedPath.isEmpty()) {
            QCOMPARE(everywhere, QStringList());
        } else {
            QCOMPARE(everywhere, QStringList{expectedPath});
            // On Unix, Qt also reports the current user's own access in the User flags. They are
            // masked out below, and what remains must be exactly read and write for the owner,
            // mode 0600.
            QFile f(expectedPath);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
            // It lists clients' accounts: nobody but its owner reads it.
            QCOMPARE(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    // The old content has 27 bytes and the new one 3, so writing over it without cutting it short
    // would leave a visible tail.
    void fileOfTheSameNameIsReplaced()
    {
        const QString path = OrderFile::ordersFolder() + QStringLiteral("/same.plq");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older and longer content");
        // Closing puts the old bytes on disk before write runs and lets the same QFile be opened
        // again for reading.
        old.close();
        QCOMPARE(OrderFile::write("new", QStringLiteral("same.plq")), path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("new"));
    }

    // A bad name is an error in itself, not a folder that refuses the file, so the dialog must not
    // appear and no other folder is tried. The path checked is one level above the orders folder,
    // where "../" would lead.
    void nameThatLeavesTheFolderIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(VbError, OrderFile::write("x", QStringLiteral("../escaped.plq")));
        QVERIFY(!QFile::exists(env->programDir() + QStringLiteral("/escaped.plq")));
        QCOMPARE(boxes->fileCaptions, QStringList());
    }
};

QTEST_MAIN(tst_orderfile)
#include "tst_orderfile.moc"
