// A send batch and an import file are stored exactly once whatever fails around
// COMMIT: a program killed while COMMIT is in flight (this executable run again as
// a child that kills itself there), a lost answer, and a database made before the
// stored identities existed.
#include "DispatchFixture.h"
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/WatchedFolder.h"
#include "frame/frmLogin.h"
#include "dispatch/OrderFile.h"
#include "dispatch/OrderSending.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

namespace {

// Two lines with different clients make two orders, the number that the import cases count. Those
// cases share this content, so its stored identity has to be cleared between them.
const char kFile[] = "|10001|1|A|CURRENT|KWACHA|2|50|2024-03-05|ALT1|\r\n"
                     "|10001|2|B|CURRENT|KWACHA|2|50|2024-03-05|ALT2|\r\n";

// The child: lists the pending orders, sends them, and is killed just before
// COMMIT goes out or just after the server committed.
int sendAndDie(const QString &moment)
{
    Platform::RecordingDialogService boxes;
    // Any word other than "before" selects the moment after the server's commit, so the words in
    // the data rows and this test must agree.
    const auto when = moment == QLatin1String("before") ? GenConnectionClass::CommitMoment::Before
                                                        : GenConnectionClass::CommitMoment::Committed;
    GenConnectionClass::setCommitObserver([when](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
        // SIGKILL cannot be caught: no destructor, rollback or clean-up runs, and whatever is on
        // disk and on the server stays exactly as it was at this moment.
        if (m == when)
            ::raise(SIGKILL);
        // Returning false lets the commit go on as usual; the import case below returns true to
        // have the answer count as lost.
        return false;
    });
    GenConnectionClass c;
    RecordSetPtr listed = c.GetRecordSet(OrderSending::listingStatement(false));
    // Ending with a code, here or below, is a normal exit, which the parent tells apart from the
    // kill and rejects.
    if (!listed)
        return 2;
    OrderSending::BatchSender sender(c);
    OrderSending::BatchInputs in{QStringLiteral("10001"), QStringLiteral("EB"), QString(), QStringLiteral("clerk1"),
                                 QDate::currentDate()};
    sender.send(*listed, in);
    return 3; // not reached
}

} // namespace

// The cases share one database and one data folder, also with the child process. They compare
// whole folder listings and table counts, so init has to empty both before each case.
class tst_exactlyOnce : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Created in init and deleted in cleanup, so it is null between cases.
    Platform::RecordingDialogService *boxes = nullptr;

    QStringList ordersFolder() const { return QDir(OrderFile::ordersFolder()).entryList(QDir::Files); }
    // A sent order has a row in each of the two tables, so two orders sent once give 4. A batch
    // stored in part or twice would give another number.
    int sent() const { return env->count(QStringLiteral("orders")) + env->count(QStringLiteral("sentorders")); }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("exactlyonce"));
        REQUIRE_ENV(*env);
        QVERIFY(QDir().mkpath(OrderFile::ordersFolder()));
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // The identity tables are emptied along with the orders: an identity left in importedfiles
        // would make the next case's file, which has the same content, count as already imported.
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("orders"), QStringLiteral("orders_auto"),
                       QStringLiteral("sentbatches"), QStringLiteral("sentorders"), QStringLiteral("orderhistory"),
                       QStringLiteral("importedfiles"), QStringLiteral("clientdetails")});
        // Also removes a file that an earlier case left under its pending name, which would
        // otherwise be settled in the wrong case.
        QDir(OrderFile::ordersFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(OrderFile::ordersFolder()));
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::SeriesType = QStringLiteral("Individual");
    }
    // Runs after a failed case too. The observers and the clock belong to the whole program and
    // may refer to variables of the case that set them, so they must not outlive it.
    void cleanup()
    {
        GenConnectionClass::setCommitObserver({});
        ImportWithoutSeries::setLineObserver({});
        ImportWithoutSeries::setClock({});
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // The upgrade runs on a database without the identity tables, and again on one with them.
    void upgradeScriptRunsTwice()
    {
        // Dropping both tables gives the first round a database as it was before the identities;
        // the second round then meets the tables the first one made.
        QVERIFY(env->exec(QStringLiteral("DROP TABLE sentbatches")));
        QVERIFY(env->exec(QStringLiteral("DROP TABLE importedfiles")));
        QFile script(QStringLiteral(PELQUIN_SOURCE_DIR "/data/Upgrade.sql"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(script.readAll());
        for (int round = 0; round < 2; ++round)
            for (QString statement : text.split(QLatin1Char(';'))) {
                // The script is cut at semicolons before its comment lines are taken out, so a
                // semicolon within a comment or a quoted text would split a statement in two.
                QStringList code;
                for (const QString &line : statement.split(QLatin1Char('\n')))
                    if (!line.trimmed().startsWith(QLatin1String("--")))
                        code << line;
                statement = code.join(QLatin1Char('\n')).trimmed();
                // The piece after the last semicolon is empty, and so is one that held nothing but
                // comments; neither can be run.
                if (!statement.isEmpty())
                    QVERIFY2(env->exec(statement), qPrintable(statement));
            }
        QCOMPARE(env->count(QStringLiteral("sentbatches")), 0);
        QCOMPARE(env->count(QStringLiteral("importedfiles")), 0);
    }

    void killedDuringCommitIsReconciled_data()
    {
        QTest::addColumn<QString>("moment");
        // Whether the server holds the batch after the kill, which decides the fate of the file.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("atLogin"); // settled by the next login, which tells the user
        QTest::newRow("killed before COMMIT went out") << "before" << false << false;
        QTest::newRow("killed after the server committed") << "committed" << true << false;
        QTest::newRow("killed after the server committed, settled at the next login") << "committed" << true << true;
        QTest::newRow("killed before COMMIT went out, settled at the next login") << "before" << false << true;
    }
    // A child sends two pending orders and dies, leaving an order file under its pending name.
    // Settling then asks the server about the batch: if it is stored the file gets its final name,
    // if not the file is removed. Either the next login or a direct call does the settling.
    void killedDuringCommitIsReconciled()
    {
        QFETCH(QString, moment);
        QFETCH(bool, stored);
        QFETCH(bool, atLogin);
        for (const char *id : {"EB-10001-0000000001-001_050", "EB-10001-0000000002-001_050"}) {
            PendingOrder o;
            o.id = QLatin1String(id);
            QVERIFY(insertPending(*env, o));
        }
        QProcess child;
        child.setWorkingDirectory(QDir::currentPath());
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Gives the child this test's data folder, so that the file it writes lands in the folder
        // checked below.
        e.insert(QStringLiteral("PELQUIN_HOME"), Platform::dataFolder());
        child.setProcessEnvironment(e);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--send-and-die"), moment});
        QVERIFY(child.waitForFinished(60000));
        // Shows that the child was killed and did not return; exit codes 2 and 3 would count as a
        // normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QString name = OrderFile::fileName(QDate::currentDate(), QStringLiteral("10001"), QStringLiteral("1"), 2);
        // The file is written before COMMIT and renamed after it, so both moments leave the same
        // single file under its pending name.
        QCOMPARE(ordersFolder(), QStringList{OrderSending::pendingName(name)});
        // All or nothing: a kill must not leave one of the two orders sent.
        QCOMPARE(sent(), stored ? 4 : 0);

        if (atLogin) {
            QVERIFY(LoginFixture::addGroup(*env, QStringLiteral("Clerks"),
                                           {QStringLiteral("PlaceOrder"), QStringLiteral("General")}));
            LoginFixture::User u;
            u.name = QStringLiteral("mwansa");
            u.password = QStringLiteral("Good#Pass1");
            QVERIFY(LoginFixture::addUser(*env, u));
            // The login needs a branch, a user and a group of its own, since init signs in without
            // passing through the login window.
            env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
            env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
            // A QPointer turns null when its window is destroyed, so the check for null below
            // means that the login was accepted and its window has gone.
            QPointer<frmLogin> w =
                LoginFixture::login(QStringLiteral("mwansa"), QStringLiteral("Good#Pass1"), QStringLiteral("Clerks"));
            // Closes the windows that the login opened on every way out of this block, including a
            // failed check.
            const auto closing = qScopeGuard([] { LoginFixture::disposeWindows(); });
            QVERIFY2(!w, qPrintable(boxes->titles().join(QLatin1Char('|'))));
            QCOMPARE(boxes->titles().count(QStringLiteral("Order file settled")), 1);
            const int at = boxes->titles().indexOf(QStringLiteral("Order file settled"));
            // For a stored batch the message must give the full path of the finished file; for one
            // that was not stored it names the file alone, which no longer exists.
            QVERIFY2(boxes->boxes.at(at).text.contains(stored ? QDir::toNativeSeparators(OrderFile::ordersFolder()
                                                                                         + QLatin1Char('/') + name)
                                                              : name),
                     qPrintable(boxes->boxes.at(at).text));
            QCOMPARE(ordersFolder(), stored ? QStringList{name} : QStringList());
            return;
        }
        // The other way to settle: the same decision, without a login and its message.
        GenConnectionClass c;
        OrderSending::reconcileOrdersFolder(c);
        QCOMPARE(ordersFolder(), stored ? QStringList{name} : QStringList());
        // A stored batch leaves no pending orders, so there is nothing to send again.
        if (stored)
            return;
        // Sent again, each order moves once, under the trace the killed run never used.
        RecordSetPtr listed = c.GetRecordSet(OrderSending::listingStatement(false));
        QVERIFY(listed);
        OrderSending::BatchSender sender(c);
        const auto result = sender.send(*listed, {QStringLiteral("10001"), QStringLiteral("EB"), QString(),
                                                  QStringLiteral("clerk1"), QDate::currentDate()});
        // The path carries the same trace 1 as the name worked out for the killed run, so that run
        // did not use the number up.
        QCOMPARE(result.filePath, OrderFile::ordersFolder() + QLatin1Char('/') + name);
        QCOMPARE(sent(), 4);
        QCOMPARE(ordersFolder(), QStringList{name});
    }

    // The answer to the import's COMMIT lost: the server is asked, the file is
    // archived and the user told that its orders are stored and where it went;
    // the same file again finds nothing to store.
    void importWithLostCommitAnswerIsStoredOnce_data()
    {
        QTest::addColumn<bool>("inWatched");
        QTest::addColumn<bool>("byTick");
        QTest::newRow("watched folder's run") << true << true;
        QTest::newRow("by hand from the watched folder") << true << false;
        QTest::newRow("by hand from another folder") << false << false;
    }
    void importWithLostCommitAnswerIsStoredOnce()
    {
        QFETCH(bool, inWatched);
        QFETCH(bool, byTick);
        // Only the watched folder has a run of its own; the folder named hand stands for any other
        // place from which a user picks a file.
        const QString folder = inWatched ? ImportWithoutSeries::watchedFolderPath()
                                         : QDir::currentPath() + QStringLiteral("/hand");
        // Both folders are cleared with their archives, because the fixed clock gives every row
        // the same archive name.
        QDir(ImportWithoutSeries::watchedFolderPath()).removeRecursively();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/day.txt");
        const auto drop = [&] {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kFile);
        };
        const auto import = [&] {
            if (byTick) {
                env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("1"));
                WatchedFolder::reset();
                // Two runs, each awaited to its end before the next starts, so the counts below
                // are not taken while an import is still at work.
                for (int run = 0; run < 2; ++run) {
                    WatchedFolder::tick();
                    QVERIFY(QTest::qWaitFor([] { return !WatchedFolder::importing(); }, 60000));
                }
            } else {
                GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
            }
        };
        // A fixed time makes the archive path predictable.
        ImportWithoutSeries::setClock([] { return QDateTime(QDate(2031, 4, 11), QTime(1, 1, 1)); });
        drop();
        int commits = 0;
        // Reports the answer as lost at the first commit alone. The counter rises only at the
        // Committed moment, so it also tells how many commits the server carried out.
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
            return m == GenConnectionClass::CommitMoment::Committed && commits++ == 0;
        });
        import();
        const int stored = env->count(QStringLiteral("cachedorders"));
        QCOMPARE(stored, 2);
        // One commit for two orders: after the lost answer the import asked the server and did not
        // store the file again.
        QCOMPARE(commits, 1);
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Fatal error on data source"), QStringLiteral("File Imported")}));
        // Year and month are folders; the day 11 and the time 01:01:01 are joined without zeros as
        // 11111 in front of the file name.
        const QString archive = folder + QStringLiteral("/archive/2031/4/11111day.txt");
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("The connection to the server broke as the file was being stored; the server was "
                                "asked, and it holds the file's orders.\n\nAll 2 orders of the file %1 are stored. "
                                "The file was moved to %2.")
                     .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(archive)));
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(archive));
        QCOMPARE(env->count(QStringLiteral("importedfiles")), 1);

        // The same file again: known, archived, not stored twice.
        boxes->clear();
        // The observer is still set, but its counter has passed 0, so no further answer is lost
        // and the file is refused for its identity alone.
        drop();
        import();
        QCOMPARE(env->count(QStringLiteral("cachedorders")), stored);
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("File Already Imported")});
        QVERIFY(!QFile::exists(path));
    }

    // The answer lost and the server not holding the file: the user is told
    // nothing of it is stored and where it waits.
    void importWithLostAnswerNotStoredSaysWhereTheFileWaits()
    {
        const QString folder = ImportWithoutSeries::watchedFolderPath();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/day.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kFile);
        }
        // The connection dies before COMMIT reaches the server.
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &c) {
            // The connection is cut at every attempt, not just the first, so that trying again
            // cannot store the file either.
            if (m == GenConnectionClass::CommitMoment::Before)
                env->killConnection(c);
            return false;
        });
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        // Must be removed before the second import below, which would otherwise lose its
        // connection in the same way.
        GenConnectionClass::setCommitObserver({});
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        // It broke at every try: told in plain words, with where the file waits.
        QVERIFY2(boxes->lastText().contains(QStringLiteral("the file %1 was being stored").arg(QDir::toNativeSeparators(path))),
                 qPrintable(boxes->lastText()));
        QVERIFY2(boxes->lastText().contains(QStringLiteral("Nothing of the file was stored (0 orders); it stays in the "
                                                           "watched folder and is read again at the folder's next run.")),
                 qPrintable(boxes->lastText()));
        // The file has to be at its old path again, since the next call reads it from there.
        QVERIFY(QFile::exists(path));
        GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        // The same content is accepted this time, because the failed attempts left no identity
        // behind; two orders show that nothing was doubled.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 2);
    }
};

// A main of its own instead of QTEST_MAIN, because the program also plays the child. The child's
// arguments are checked first, so the test library does not see them and no test runs in the
// child.
int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--send-and-die") == 0) {
        QCoreApplication app(argc, argv);
        TestEnv::adoptParentSession();
        return sendAndDie(QString::fromLatin1(argv[2]));
    }
    // The login case opens widgets and so needs a QApplication, while the child above makes do
    // with a QCoreApplication.
    QApplication app(argc, argv);
    tst_exactlyOnce test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exactlyOnce.moc"
