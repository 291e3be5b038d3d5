// The watched folder's files are imported on a thread of their own: the window
// keeps handling its events meanwhile, the import's boxes still reach the user on
// the window's thread, no second import starts beside it, two programs on one
// database store a file once, and closing the program waits for the file.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/GenConnectionClass.h"
#include "dispatch/ImportFiles.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/WatchedFolder.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

namespace {

QString orderLine(int client)
{
    return QStringLiteral("|10001|%1|CLIENT %1 LTD|CURRENT|KWACHA|%2|50|2024-03-05|ALT%1|")
        .arg(2000000 + client % 400)
        .arg(1 + client % 3);
}

QStringList orderLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << orderLine(i);
    return lines;
}

// Records the thread each box is shown on, besides the box.
class BoxesAndThreads : public Platform::RecordingDialogService {
public:
    QList<QThread *> threads;
    std::function<void(const QString &title)> onBox;
    int msgBox(const QString &text, int style, const QString &title) override
    {
        threads << QThread::currentThread();
        if (onBox)
            onBox(title);
        return RecordingDialogService::msgBox(text, style, title);
    }
    bool allOnWindowThread() const
    {
        for (QThread *t : threads)
            if (t != QCoreApplication::instance()->thread())
                return false;
        return true;
    }
};

// Starts the job's thread on a file it has seen and holds it inside the file's
// first line until goOn is released (at the latest when this ends).
struct HeldAtFirstLine {
    QSemaphore inFile, goOn;
    bool start()
    {
        ImportWithoutSeries::setLineObserver([this](int line, GenConnectionClass &) {
            if (line == 1) {
                inFile.release();
                goOn.tryAcquire(1, 120000);
            }
        });
        WatchedFolder::tick();
        return inFile.tryAcquire(1, 120000);
    }
    ~HeldAtFirstLine() { goOn.release(); }
};

} // namespace

class tst_watchedFolderThread : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    BoxesAndThreads *boxes = nullptr;

    QString watched() const { return ImportWithoutSeries::watchedFolderPath(); }
    int pending() const { return env->count(QStringLiteral("cachedorders")); }

    QString writeFile(const QString &path, const QStringList &lines)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
        return path;
    }
    static bool waitForImport()
    {
        return QTest::qWaitFor([] { return !WatchedFolder::importing(); }, 120000);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("watchedthread"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("orders"), QStringLiteral("cachedorders"),
                       QStringLiteral("orders_auto"), QStringLiteral("importedfiles"), QStringLiteral("users_logs")});
        QDir(watched()).removeRecursively();
        QDir(env->workDir() + QStringLiteral("/hand")).removeRecursively();
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::bankInitials = QStringLiteral("XB");
        GenModule::SeriesType = QStringLiteral("Individual");
        env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("1"));
        WatchedFolder::reset();
        boxes = new BoxesAndThreads;
    }
    void cleanup()
    {
        WatchedFolder::waitForImport(); // a failed check must not leave a thread behind
        ImportWithoutSeries::setLineObserver({});
        ImportFiles::setAttemptObserver({});
        GenConnectionClass::setCommitObserver({});
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // An import on the window's thread would hold the window until the file ends:
    // a timer started before the run would not fire once between its return and
    // the end of the import.
    void windowKeepsHandlingEventsWhileImporting()
    {
        const int lines = 3000;
        QStringList text = orderLines(lines);
        text << QStringLiteral("|10001|9|cut short|"); // refused, and told in a box
        const QString path = writeFile(watched() + QStringLiteral("/big.txt"), text);
        WatchedFolder::tick(); // seen once: the next run takes it
        QVERIFY(!WatchedFolder::importing());

        std::atomic<QThread *> importThread = nullptr;
        ImportWithoutSeries::setLineObserver([&](int line, GenConnectionClass &) {
            if (line == 1)
                importThread = QThread::currentThread();
        });
        int fired = 0;
        QTimer timer;
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [&] { ++fired; });
        QSignalSpy finished(WatchedFolder::events(), &WatchedFolderEvents::importFinished);
        timer.start();
        WatchedFolder::tick();
        const int firedBeforeReturn = fired;
        QVERIFY(WatchedFolder::importing());
        QVERIFY(finished.wait(120000));
        timer.stop();
        QVERIFY2(fired - firedBeforeReturn >= 5, qPrintable(QString::number(fired - firedBeforeReturn)));
        QCOMPARE(finished.count(), 1);
        QVERIFY(importThread.load() && importThread.load() != QThread::currentThread());

        // Stored as before, and the box reached the window's thread before the end was told.
        QCOMPARE(pending(), lines);
        QCOMPARE(boxes->titles(), QStringList{"System Encountered An Error"});
        QVERIFY2(boxes->lastText().contains(QStringLiteral("Line: %1").arg(lines + 1)), qPrintable(boxes->lastText()));
        QVERIFY(boxes->allOnWindowThread());
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(watched() + QStringLiteral("/failed/big.txt")));
        QVERIFY(!ImportWithoutSeries::isRunning());
    }

    // A broken connection on the import's thread: its box and the set-up wizard
    // come up on the window's thread, and nothing of the file is stored.
    void brokenConnectionIsToldOnTheWindowThread()
    {
        const QString path = writeFile(watched() + QStringLiteral("/day.txt"), orderLines(3));
        WatchedFolder::tick();
        std::atomic<bool> killed = false;
        ImportWithoutSeries::setLineObserver([&](int line, GenConnectionClass &c) {
            if (line == 2 && !killed)
                killed = env->killConnection(c);
        });
        QThread *wizardThread = nullptr;
        GenModule::setSetupWizardLauncher([&] { wizardThread = QThread::currentThread(); });
        WatchedFolder::tick();
        QVERIFY(waitForImport());
        GenModule::setSetupWizardLauncher({});
        QVERIFY(killed);
        // Opened again, the file is stored anew, whole.
        QCOMPARE(pending(), 3);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(boxes->titles(), (QStringList{"Fatal error on data source", "File Imported"}));
        QVERIFY(boxes->allOnWindowThread());
        QCOMPARE(wizardThread, QThread::currentThread());
    }

    // The job's file shows its lines done of its lines (the blank line at its end
    // is no line); Cancel stops it before its next line, nothing of it is stored,
    // and it stays in the folder, not read again until it changes.
    void progressAndCancel()
    {
        const QString path = watched() + QStringLiteral("/day.txt");
        QDir().mkpath(watched());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((orderLines(3).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")).toLatin1());
        f.close();
        QSignalSpy progress(WatchedFolder::events(), &WatchedFolderEvents::progress);
        WatchedFolder::tick();
        ImportWithoutSeries::setLineObserver([](int line, GenConnectionClass &) {
            if (line == 2)
                WatchedFolder::stop();
        });
        WatchedFolder::tick();
        QVERIFY(waitForImport());
        QCOMPARE(pending(), 0);
        QCOMPARE(env->count("clientdetails"), 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(boxes->titles(), QStringList{"Import Cancelled"});
        QCOMPARE(boxes->lastText(), QStringLiteral("The import of the file %1 was cancelled. Nothing of it was stored "
                                                   "(0 orders); it stays in the watched folder and is read again once "
                                                   "it changes or the program starts again.")
                                        .arg(QDir::toNativeSeparators(path)));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first().at(1).toInt(), 1);
        QCOMPARE(progress.first().at(2).toInt(), 3);

        // Left alone while it stays as it is.
        ImportWithoutSeries::setLineObserver({});
        boxes->clear();
        progress.clear();
        WatchedFolder::tick();
        WatchedFolder::tick();
        QVERIFY(waitForImport());
        QCOMPARE(pending(), 0);
        QVERIFY(progress.isEmpty());

        // Changed, it is taken again, to its last line.
        writeFile(path, orderLines(3));
        WatchedFolder::tick();
        WatchedFolder::tick();
        QVERIFY(waitForImport());
        QCOMPARE(pending(), 3);
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(1).toInt(), 3);
        QCOMPARE(progress.last().at(2).toInt(), 3);
    }

    // While the thread is in the middle of a file, neither the job nor a file
    // chosen by hand starts a second import.
    void noSecondImportBesideTheThread()
    {
        writeFile(watched() + QStringLiteral("/a.txt"), orderLines(2));
        WatchedFolder::tick();
        HeldAtFirstLine held;
        QVERIFY(held.start());

        const QString later = writeFile(watched() + QStringLiteral("/b.txt"), {orderLine(7)});
        WatchedFolder::tick();
        WatchedFolder::tick();
        const QString byHand = writeFile(env->workDir() + QStringLiteral("/hand/c.txt"), {orderLine(8)});
        GenModule::receiveOrdersWithoutSeries(byHand, QStringLiteral("|"));
        frmReceiveTextOrdersWithoutSeries window;
        window.findChild<QLineEdit *>(QStringLiteral("txtTextFile"))->setText(byHand);
        window.findChild<QLineEdit *>(QStringLiteral("txtDelimiter"))->setText(QStringLiteral("|"));
        window.cmdNext_Click();
        QCOMPARE(window.step(), 1);
        QCOMPARE(boxes->titles(), QStringList{"Import In Progress"});

        held.goOn.release();
        QVERIFY(waitForImport());
        QCOMPARE(pending(), 2);
        QVERIFY(QFile::exists(later));
        QVERIFY(QFile::exists(byHand));

        // Afterwards both go in as usual.
        ImportWithoutSeries::setLineObserver({});
        WatchedFolder::tick();
        WatchedFolder::tick();
        QVERIFY(waitForImport());
        GenModule::receiveOrdersWithoutSeries(byHand, QStringLiteral("|"));
        QCOMPARE(pending(), 4);
        QVERIFY(!QFile::exists(later));
        QCOMPARE(boxes->titles(),
                 (QStringList{"Import In Progress", "File Imported", "File Imported", "File Imported"}));
    }

    // The working branch switched while the thread is in the middle of a file: the
    // whole file goes in under the login values it was taken with.
    void fileKeepsTheLoginItWasTakenWith()
    {
        writeFile(watched() + QStringLiteral("/day.txt"), orderLines(3));
        WatchedFolder::tick();
        HeldAtFirstLine held;
        QVERIFY(held.start());
        GenModule::sortCode = QStringLiteral("20002");
        GenModule::bankInitials = QStringLiteral("ZB");
        TestEnv::signIn(QStringLiteral("officer2"));
        held.goOn.release();
        QVERIFY(waitForImport());
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID LIKE 'XB-10001-%'")), 3);
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("SortCode = '20002'")), 0);
        QCOMPARE(env->count(QStringLiteral("importedfiles"), QStringLiteral("ImportedBy = 'clerk1'")), 1);
    }

    // Two programs on one database (each its own connection and thread) take the
    // same file at the same moment, one from the watched folder, the other a copy
    // chosen by hand: the one that is in the file holds its branch's numbering
    // lock, the other waits for it before it looks whether the file is stored,
    // and then finds it stored and says so. Woken by the COMMIT, it moves its
    // file to the archive before the first has moved its own.
    void twoProgramsStoreOneFileOnce()
    {
        const int lines = 200;
        const QString path = writeFile(watched() + QStringLiteral("/shared.txt"), orderLines(lines));
        const QString copy = writeFile(env->workDir() + QStringLiteral("/hand/shared.txt"), orderLines(lines));
        QMutex mutex;
        QVariantList sessions;
        ImportFiles::setAttemptObserver([&](int, GenConnectionClass &c) {
            RecordSetPtr id = c.GetRecordSet(QStringLiteral("SELECT CONNECTION_ID() AS id"));
            QMutexLocker lock(&mutex);
            sessions << (id ? id->field(QStringLiteral("id")) : QVariant());
        });
        QSemaphore inFile, goOn;
        std::atomic<int> firstLines = 0;
        ImportWithoutSeries::setLineObserver([&](int line, GenConnectionClass &) {
            if (line == 1 && firstLines++ == 0) {
                inFile.release();
                goOn.tryAcquire(1, 120000);
            }
        });
        const auto login = ImportWithoutSeries::LoginValues::current();
        std::unique_ptr<QThread> first(QThread::create([&] { ImportWithoutSeries::importFile(path, "|", login); }));
        std::unique_ptr<QThread> second(QThread::create([&] { ImportWithoutSeries::importFile(copy, "|", login); }));
        GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
            if (m == GenConnectionClass::CommitMoment::Committed)
                // The other may also be waiting at its own COMMIT: then neither ends, and
                // the wait's end lets this one go on.
                (void)QTest::qWaitFor([&] { return first->isFinished() || second->isFinished(); }, 60000);
            return false;
        });
        first->start();
        second->start();
        const bool held = inFile.tryAcquire(1, 120000);
        // The other program waits for the lock (found running its statement while
        // the first holds it), not yet past the check of the stored files.
        const bool waited = held && QTest::qWaitFor([&] {
            QMutexLocker lock(&mutex);
            return sessions.size() == 2
                   && env->count(QStringLiteral("information_schema.PROCESSLIST"),
                                 QStringLiteral("ID IN (?, ?) AND INFO LIKE 'INSERT INTO numberingscopes %'"),
                                 {sessions.at(0), sessions.at(1)})
                          == 1;
        }, 60000);
        goOn.release();
        QVERIFY(QTest::qWaitFor([&] { return first->isFinished() && second->isFinished(); }, 120000));
        Platform::showQueuedMessages();
        ImportFiles::setAttemptObserver({});
        GenConnectionClass::setCommitObserver({});
        QVERIFY(held);
        QVERIFY(waited);
        QCOMPARE(firstLines, 1);

        QCOMPARE(pending(), lines);
        QCOMPARE(env->count(QStringLiteral("importedfiles")), 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(copy));
        int archived = 0;
        for (QDirIterator it(watched() + QStringLiteral("/archive"), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++archived;
        QCOMPARE(archived, 1);
        // The one that waited is told the file is in, not that it is faulty; nothing is set aside.
        QCOMPARE(boxes->titles().count(QStringLiteral("File Already Imported")), 1);
        QCOMPARE(boxes->titles().count(QStringLiteral("File Imported")), 1);
        QCOMPARE(boxes->titles().size(), 2);
        QVERIFY(!QDir(watched() + QStringLiteral("/failed")).exists());
        QVERIFY(boxes->allOnWindowThread());
    }

    // Closing the program while the thread is in the middle of a file: the file is
    // stored whole before the program ends and says goodbye.
    void closingWaitsForTheImport()
    {
        const int lines = 50;
        writeFile(watched() + QStringLiteral("/day.txt"), orderLines(lines));
        frmMain *main = frmMain::load();
        main->show();
        WatchedFolder::tick();
        HeldAtFirstLine held;
        QVERIFY(held.start());
        int pendingWhenAsked = -1;
        boxes->onBox = [&](const QString &title) {
            if (title == QLatin1String("Exit confrmation")) {
                pendingWhenAsked = pending();
                held.goOn.release(); // the thread goes on only once the user has said yes
            }
        };
        boxes->answers = {Platform::vbYes};
        QSignalSpy finished(WatchedFolder::events(), &WatchedFolderEvents::importFinished);
        main->close();
        QCOMPARE(pendingWhenAsked, 0);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!WatchedFolder::importing());
        QCOMPARE(pending(), lines);
        QCOMPARE(boxes->endProgramCalls, 1);
        QCOMPARE(env->count(QStringLiteral("users_logs"), QStringLiteral("log_action = 'Loging Out'")), 1);
    }
};

QTEST_MAIN(tst_watchedFolderThread)
#include "tst_watchedFolderThread.moc"
