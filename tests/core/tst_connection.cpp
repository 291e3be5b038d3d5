// The connection and its record sets on the real server: the contract callers rely
// on, and the three ways a statement can fail.
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/ServerAccount.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"

#include <QtTest>

// Runs GenConnectionClass against a database made once by TestEnv, with recorded dialogs in place
// of real ones. GetRecordSet gives an open set for a query, a closed one with a row count for a
// write, and a null pointer for a failure. The failures differ in what the user sees: bad syntax
// shows nothing, a refused statement shows a box, and a broken connection shows a box, reconnects
// and may start the set-up wizard. The tests share the three branches inserted at the start, so
// later counts rely on those rows staying.
class tst_connection : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("connection"));
        REQUIRE_ENV(*env);
        // The three BranchCode values are an empty text, a Null and a plain text, so that
        // recordSetContract() can tell the first two apart. Other tests count on exactly three
        // rows.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName, BranchCode) VALUES "
                                         "('10001', 'Main', ''), ('10002', 'North', NULL), ('10003', 'South', 'S')")));
    }
    // A new recorder for each test, so the box counts start from zero.
    void init() { boxes = new Platform::RecordingDialogService; }
    void cleanup()
    {
        delete boxes;
        boxes = nullptr;
        env->useAdminAccount();
        env->setSetting(QStringLiteral("DBPort"), QStringLiteral("3306"));
        // The launchers set by the tests hold a local counter by reference; one left in place
        // would write to a variable that is gone.
        GenModule::setSetupWizardLauncher({});
    }
    void cleanupTestCase() { env.reset(); }

    void recordSetContract()
    {
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT SortCode, BranchName AS Name, BranchCode "
                                                        "FROM branches ORDER BY SortCode"));
        QVERIFY(rs);
        QVERIFY(rs->isOpen());
        QCOMPARE(rs->recordCount(), 3);
        QVERIFY(!rs->eof());
        // Fields by name in any case, aliases included.
        QCOMPARE(rs->field(QStringLiteral("sortcode")).toString(), QStringLiteral("10001"));
        QCOMPARE(rs->field(QStringLiteral("NAME")).toString(), QStringLiteral("Main"));
        // Empty text is not Null.
        QVERIFY(!rs->isNull(QStringLiteral("BranchCode")));
        QCOMPARE(rs->text(QStringLiteral("BranchCode")), QString(""));
        rs->moveNext();
        QVERIFY(rs->isNull(QStringLiteral("BranchCode")));
        // The second row holds the Null. Asking for its text raises, so callers must test isNull()
        // first.
        QVERIFY_THROWS_EXCEPTION(VbError, rs->text(QStringLiteral("BranchCode")));
        // Two moves from the second row: the first reaches 10003, the second passes the last row
        // and sets eof. From there moveFirst() can still go back.
        rs->moveNext();
        rs->moveNext();
        QVERIFY(rs->eof());
        rs->moveFirst();
        QCOMPARE(rs->text(QStringLiteral("SortCode")), QStringLiteral("10001"));
        try {
            rs->field(QStringLiteral("NoSuchColumn"));
            QFAIL("an unknown column must raise");
        } catch (const VbError &e) {
            QCOMPARE(e.number, VbError::ItemNotFound);
        }
        QVERIFY(boxes->boxes.isEmpty());
    }

    void emptyResult()
    {
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT * FROM branches WHERE SortCode = ?"), {QStringLiteral("x")});
        QVERIFY(rs);
        QVERIFY(rs->eof());
        QCOMPARE(rs->recordCount(), 0);
        try {
            // Going to the first row of an empty set raises instead of quietly staying at eof, so
            // callers have to check eof() before they move.
            rs->moveFirst();
            QFAIL("moveFirst on an empty set must raise");
        } catch (const VbError &e) {
            QCOMPARE(e.number, VbError::NoCurrentRecord);
        }
    }

    // An update counts the rows it matched, so re-saving a row as it was is no
    // failure to callers that take "no row" for one.
    void writesReturnClosedSetWithCount_data()
    {
        QTest::addColumn<QString>("fax");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("rows");
        QTest::newRow("two rows changed") << "211-1" << "SortCode IN ('10001','10002')" << 2;
        // Runs after the row above has stored 211-1 in both branches, so nothing changes here. A
        // count of changed rows would be 0, while the count of matched rows is 2.
        QTest::newRow("the same value again") << "211-1" << "SortCode IN ('10001','10002')" << 2;
        QTest::newRow("one row already so, one changed") << "211-2" << "SortCode IN ('10002','10003')" << 2;
        QTest::newRow("no row matched") << "211-3" << "SortCode = '99999'" << 0;
    }
    void writesReturnClosedSetWithCount()
    {
        QFETCH(QString, fax);
        QFETCH(QString, where);
        GenConnectionClass c;
        // Sets 10002 to the new value beforehand. The update then matches 10002 and 10003 but
        // changes just 10003, and the expected count is still 2.
        if (QTest::currentDataTag() == QLatin1String("one row already so, one changed"))
            QVERIFY(env->exec(QStringLiteral("UPDATE branches SET Fax = '211-2' WHERE SortCode = '10002'")));
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("UPDATE branches SET Fax = ? WHERE ") + where, {fax});
        QVERIFY(rs);
        // A write that worked gives a set that exists but is closed. That keeps "no row matched",
        // a closed set with count 0, apart from a failed statement, which gives no set.
        QVERIFY(!rs->isOpen());
        QTEST(rs->rowsAffected(), "rows");
        QVERIFY(!c.lastFailed());
    }

    void boundValuesStoredExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << QStringLiteral("O'Brien");
        QTest::newRow("backslash") << QStringLiteral("C:\\orders\\");
        // Pasted into the statement as text, this value would end the literal and comment out the
        // rest. Bound, it is mere data and must come back unchanged.
        QTest::newRow("both") << QStringLiteral("\\' OR 1=1 -- ");
        // A null QString has to be stored as empty text and not as Null, which the isNull() check
        // after the read makes sure of.
        QTest::newRow("empty") << QString();
        QTest::newRow("unicode") << QStringLiteral("Zoë Mwansa");
    }
    void boundValuesStoredExactly()
    {
        QFETCH(QString, value);
        GenConnectionClass c;
        // The reply to the write is not enough proof, so the value is read back by a second
        // statement that binds nothing.
        c.GetRecordSet(QStringLiteral("UPDATE branches SET ContactName = ? WHERE SortCode = '10003'"), {value});
        QVERIFY(!c.lastFailed());
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT ContactName FROM branches WHERE SortCode = '10003'"));
        QVERIFY(rs);
        QVERIFY(!rs->isNull(QStringLiteral("ContactName")));
        QCOMPARE(rs->text(QStringLiteral("ContactName")), value.isNull() ? QString("") : value);
    }

    void syntaxErrorIsSilentButVisibleToCaller()
    {
        GenConnectionClass c;
        // No set and no box: lastFailed() and the null pointer are the caller's signs that the
        // statement went wrong.
        QVERIFY(!c.GetRecordSet(QStringLiteral("SELEC nothing FROM")));
        QVERIFY(c.lastFailed());
        QVERIFY(boxes->boxes.isEmpty());
    }

    void refusedStatementShowsDataAccessBox()
    {
        // The process id in the account name keeps test runs on the same server from using each
        // other's account. The connection is made after the switch, so it signs in with the
        // limited rights.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pqt_ro_%1").arg(QCoreApplication::applicationPid()),
                                       QStringLiteral("SELECT")));
        GenConnectionClass c;
        // The query must work first. It shows that the account can sign in and read, so the
        // failure of the update comes from the missing right.
        QVERIFY(c.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM branches")));
        QVERIFY(!c.GetRecordSet(QStringLiteral("UPDATE branches SET Town = 'x'")));
        QVERIFY(c.lastFailed());
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Error on data access"));
        QCOMPARE(boxes->lastStyle(), 64);
        QCOMPARE(boxes->lastText(), QStringLiteral("Your data access method resulted to an error. Please ensure the "
                                                   "arguments are valid or the values are permited."));
        QCOMPARE(env->count(QStringLiteral("branches"), QStringLiteral("Town = 'x'")), 0);
    }

    void brokenConnectionReportsReconnectsAndShowsWizard()
    {
        int wizardShown = 0;
        GenModule::setSetupWizardLauncher([&] { ++wizardShown; });
        GenConnectionClass c;
        QVERIFY(c.GetRecordSet(QStringLiteral("SELECT 1 AS one")));
        // Ends the session of c on the server. The object finds out when it sends its next
        // statement.
        QVERIFY(env->killConnection(c));

        // The statement that meets the break is lost: it returns no set even though the connection
        // is opened again. Callers have to send it anew.
        QVERIFY(!c.GetRecordSet(QStringLiteral("SELECT SortCode FROM branches")));
        QVERIFY(c.lastFailed());
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Fatal error on data source"));
        QCOMPARE(boxes->lastStyle(), 16);
        QVERIFY2(boxes->lastText().endsWith(
                     QStringLiteral(" The server has been shut down, connection broken or the connection properties to "
                                    "the server changed. If the problem persists, contact the support team.")),
                 qPrintable(boxes->lastText()));
        // The fixed ending is 152 characters long, so a text of more than 170 has at least 19
        // characters in front of it.
        QVERIFY(boxes->lastText().size() > 170); // the error's own description comes first
        QCOMPARE(wizardShown, 1);

        // The connection came back: the next statement works without a box.
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM branches"));
        QVERIFY(rs);
        QCOMPARE(rs->field(QStringLiteral("n")).toInt(), 3);
        // Still the one box from the break, so the statement after it added none.
        QCOMPARE(boxes->boxes.size(), 1);
    }

    // Several addresses: the connection opens on the first that answers, and when
    // it breaks it goes on with another without sending the user to the set-up
    // wizard; only when none answers is the wizard needed.
    void severalAddresses_data()
    {
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QString>("port");
        // The address the connection should report once open, or an empty text when no address
        // answers. The test takes a separate path for that case.
        QTest::addColumn<QString>("openedOn");
        // The second address names no port and is expected to open on 3306, the value cleanup()
        // also puts back into DBPort. The next row writes that setting itself.
        QTest::newRow("the first does not answer") << "127.0.0.1:1, 127.0.0.1" << "" << "127.0.0.1:3306";
        QTest::newRow("the port of the setting") << "127.0.0.1" << "3306" << "127.0.0.1:3306";
        QTest::newRow("the second does not answer") << "127.0.0.1,127.0.0.1:1" << "" << "127.0.0.1:3306";
        QTest::newRow("none answers") << "127.0.0.1:1,127.0.0.1:2" << "" << "";
    }
    void severalAddresses()
    {
        QFETCH(QString, addresses);
        QFETCH(QString, port);
        QFETCH(QString, openedOn);
        int wizardShown = 0;
        GenModule::setSetupWizardLauncher([&] { ++wizardShown; });
        // The settings have to be stored before the connection is constructed, because it opens,
        // or fails to, in its constructor.
        env->setSetting(QStringLiteral("DBipNum"), addresses);
        if (!port.isEmpty())
            env->setSetting(QStringLiteral("DBPort"), port);
        GenConnectionClass c;
        QCOMPARE(c.isOpen(), !openedOn.isEmpty());
        if (openedOn.isEmpty()) {
            // A connection that found no server raises nothing when it is made. The first
            // statement reports it, with the box and the wizard.
            QVERIFY(!c.GetRecordSet(QStringLiteral("SELECT 1")));
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Fatal error on data source")});
            QCOMPARE(wizardShown, 1);
            return;
        }
        QCOMPARE(c.currentAddress(), openedOn);
        QVERIFY(!c.onCluster()); // a plain server
        // The kill ends the session and not the server, so the address just used can answer again.
        // This is why the row whose other address is dead can still go on.
        QVERIFY(env->killConnection(c));
        // Having a second address does not save the statement in progress. It fails and shows the
        // box as with one address; the difference lies in the wizard.
        QVERIFY(!c.GetRecordSet(QStringLiteral("SELECT SortCode FROM branches")));
        QVERIFY(c.lastWasBroken());
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Fatal error on data source")});
        QCOMPARE(wizardShown, c.addressCount() > 1 ? 0 : 1);
        QVERIFY(c.failedOver() == (c.addressCount() > 1));
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM branches"));
        QVERIFY(rs);
        QCOMPARE(rs->field(QStringLiteral("n")).toInt(), 3);
        QCOMPARE(boxes->boxes.size(), 1);
    }

    void connectionThatNeverOpenedIsBroken()
    {
        int wizardShown = 0;
        GenModule::setSetupWizardLauncher([&] { ++wizardShown; });
        // The server answers but refuses the login. The first statement must treat this like a
        // lost connection, with the same box and the wizard.
        ServerAccount::setSession(env->adminUser(), QStringLiteral("wrong-password"));
        // A failed check returns from the test at once, and the guard puts the working account
        // back on that path too.
        const auto restore = qScopeGuard([this] { env->useAdminAccount(); });
        GenConnectionClass c; // no box when it fails to open
        QVERIFY(boxes->boxes.isEmpty());
        QVERIFY(!c.GetRecordSet(QStringLiteral("SELECT 1")));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Fatal error on data source")});
        QCOMPARE(wizardShown, 1);
    }

    void transactionRollsBack()
    {
        GenConnectionClass c;
        QVERIFY(c.beginTrans());
        c.GetRecordSet(QStringLiteral("UPDATE branches SET Town = 'Ndola'"));
        QVERIFY(c.rollbackTrans());
        QCOMPARE(env->count(QStringLiteral("branches"), QStringLiteral("Town = 'Ndola'")), 0);
        // A second transaction on the same connection shows that the rollback ended the first one
        // and left the connection usable.
        QVERIFY(c.beginTrans());
        c.GetRecordSet(QStringLiteral("UPDATE branches SET Town = 'Kitwe' WHERE SortCode = '10001'"));
        QVERIFY(c.commitTrans());
        QCOMPARE(env->count(QStringLiteral("branches"), QStringLiteral("Town = 'Kitwe'")), 1);
    }

    void datesComeBackAsDates()
    {
        // Bound statements use the binary protocol, whose dates an outdated
        // client library (10.11.18) returns invalid.
        GenConnectionClass c;
        c.GetRecordSet(QStringLiteral("INSERT INTO clientdetails (ClientNo, SortCode, DateRegistered) "
                                      "VALUES ('d1', '10001', '2005-03-07')"));
        const QString select = QStringLiteral("SELECT DateRegistered, NOW() AS n FROM clientdetails WHERE ClientNo = ");
        // The same query runs first with the client number written into the text and then with it
        // bound, so both protocols must give the same date.
        for (const bool bound : {false, true}) {
            RecordSetPtr rs = bound ? c.GetRecordSet(select + QLatin1Char('?'), {QStringLiteral("d1")})
                                    : c.GetRecordSet(select + QStringLiteral("'d1'"));
            QVERIFY(rs);
            QCOMPARE(rs->field(QStringLiteral("DateRegistered")).toDate(), QDate(2005, 3, 7));
            QVERIFY(rs->field(QStringLiteral("n")).toDateTime().isValid());
        }
        c.GetRecordSet(QStringLiteral("DELETE FROM clientdetails WHERE ClientNo = 'd1'"));
    }

    void sessionDialectIsLenient()
    {
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT @@SESSION.sql_mode AS m"));
        QVERIFY(rs);
        const QString mode = rs->text(QStringLiteral("m"));
        // STRICT matches both STRICT_TRANS_TABLES and STRICT_ALL_TABLES. In these modes the server
        // refuses unfit values that it would otherwise adjust with a warning.
        QVERIFY2(!mode.contains(QLatin1String("STRICT")), qPrintable(mode));
        QVERIFY(!mode.contains(QLatin1String("ONLY_FULL_GROUP_BY")));
        // With this mode on, a backslash in a literal is an ordinary character, and text escaped
        // with backslashes, as EscapeQuotes() does it, would no longer read back as itself.
        QVERIFY(!mode.contains(QLatin1String("NO_BACKSLASH_ESCAPES")));
    }
};

QTEST_MAIN(tst_connection)
#include "tst_connection.moc"
