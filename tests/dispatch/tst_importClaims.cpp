// An import reads, stores and moves one and the same file: a file of the watched
// folder is claimed (moved into the program's own folder) before it is read, a
// file chosen elsewhere is checked to be the one read before it is archived, two
// programs on one watched folder never take each other's files, and a file left
// claimed by a killed program is settled by its stored identity at the next start.
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "dispatch/ImportFiles.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/WatchedFolder.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

QByteArray orderText(const QList<int> &clients)
{
    QString text;
    for (int client : clients)
        text += QStringLiteral("|10001|%1|CLIENT %1|CURRENT|KWACHA|2|50|2024-03-05|ALT%1|\r\n").arg(client);
    return Platform::encodeCp1252(text);
}

bool write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Whole at once, as a program that drops files should.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && f.commit();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

const ImportWithoutSeries::LoginValues kLogin{QStringLiteral("10001"), QStringLiteral("XB"),
                                              QStringLiteral("Individual"), QStringLiteral("clerk1")};

// The children: a program killed as its import's COMMIT goes out or once the
// server committed, and one that claims a file and holds it until told to end.
int importAndDie(const QString &moment, const QString &path)
{
    Platform::RecordingDialogService boxes;
    const auto when = moment == QLatin1String("before") ? GenConnectionClass::CommitMoment::Before
                                                        : GenConnectionClass::CommitMoment::Committed;
    GenConnectionClass::setCommitObserver([when](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
        if (m == when)
            ::raise(SIGKILL);
        return false;
    });
    ImportWithoutSeries::importFile(path, QStringLiteral("|"), kLogin);
    return 3; // not reached
}

int claimAndWait(const QString &path)
{
    bool gone = false;
    if (ImportFiles::claimFile(path, &gone).isEmpty())
        return 2;
    std::printf("claimed\n");
    std::fflush(stdout);
    std::getchar();
    return 0;
}

} // namespace

class tst_importClaims : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    QString watched() const { return ImportWithoutSeries::watchedFolderPath(); }
    int pending() const { return env->count(QStringLiteral("cachedorders")); }
    // Each client's orders once: the files' clients, each one order.
    int clientsOnce(int clients) const
    {
        return env->scalar(QStringLiteral("SELECT COUNT(DISTINCT ClientNo) FROM cachedorders")).toInt() == clients
                   && pending() == clients
               ? clients
               : -1;
    }
    QList<QByteArray> archived(QString below = QString()) const
    {
        QList<QByteArray> files;
        for (QDirIterator it((below.isEmpty() ? watched() : below) + QStringLiteral("/archive"), QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            files << contents(it.next());
        std::sort(files.begin(), files.end());
        return files;
    }
    static bool tick()
    {
        WatchedFolder::tick();
        return QTest::qWaitFor([] { return !WatchedFolder::importing(); }, 60000);
    }
    QProcess *child(const QStringList &arguments)
    {
        auto *p = new QProcess(this);
        p->setWorkingDirectory(QDir::currentPath());
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PELQUIN_HOME"), Platform::dataFolder());
        p->setProcessEnvironment(e);
        p->start(QCoreApplication::applicationFilePath(), arguments);
        return p;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("importclaims"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        env->truncate({QStringLiteral("clientdetails"), QStringLiteral("orders"), QStringLiteral("cachedorders"),
                       QStringLiteral("orders_auto"), QStringLiteral("importedfiles")});
        QDir(watched()).removeRecursively();
        QDir(env->workDir() + QStringLiteral("/hand")).removeRecursively();
        TestEnv::signIn(kLogin.currentUser);
        GenModule::sortCode = kLogin.sortCode;
        GenModule::bankInitials = kLogin.bankInitials;
        GenModule::SeriesType = kLogin.seriesType;
        env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("1"));
        WatchedFolder::reset();
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        WatchedFolder::waitForImport();
        ImportWithoutSeries::setLineObserver({});
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // Another file is put at the path after the file was read and before it is
    // moved: the file read is the one archived, the other stays to be imported
    // on its own, and each file's orders are stored once.
    void fileSwappedDuringItsImport_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("inWatched");
        QTest::newRow("watched folder's run") << "tick" << true;
        QTest::newRow("by hand from the watched folder") << "hand" << true;
        QTest::newRow("by hand from another folder") << "hand" << false;
    }
    void fileSwappedDuringItsImport()
    {
        QFETCH(QString, how);
        QFETCH(bool, inWatched);
        const QString path =
            (inWatched ? watched() : env->workDir() + QStringLiteral("/hand")) + QStringLiteral("/day.txt");
        const QByteArray first = orderText({1, 2}), second = orderText({3});
        QVERIFY(write(path, first));
        QVERIFY(QDir().mkpath(watched()));
        std::atomic<int> swapped = 0;
        ImportWithoutSeries::setLineObserver([&](int line, GenConnectionClass &) {
            if (line == 1 && swapped++ == 0) {
                QFile old(path);
                // Rewritten in place where the file is still there, as an editor would.
                if (old.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    old.write(second);
                else
                    write(path, second);
            }
        });
        const auto import = [&] {
            if (how == QLatin1String("tick")) {
                QVERIFY(tick());
                QVERIFY(tick());
            } else {
                GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
            }
        };
        import();
        Platform::showQueuedMessages();
        QCOMPARE(int(swapped), 1);
        QCOMPARE(pending(), 2);
        QCOMPARE(contents(path), second);
        const QString folder = QFileInfo(path).absolutePath();
        QCOMPARE(archived(folder), QList<QByteArray>{first});
        if (!inWatched) {
            // The user hears of the file that was not read.
            QVERIFY2(boxes->lastText().contains(QStringLiteral("was not read and waits at ")
                                                + QDir::toNativeSeparators(path)),
                     qPrintable(boxes->lastText()));
        } else {
            QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        }

        // The second file, imported in its turn.
        ImportWithoutSeries::setLineObserver({});
        boxes->clear();
        import();
        QCOMPARE(clientsOnce(3), 3);
        QCOMPARE(env->count(QStringLiteral("importedfiles")), 2);
        QVERIFY(!QFile::exists(path));
        QList<QByteArray> both{first, second};
        std::sort(both.begin(), both.end());
        QCOMPARE(archived(folder), both);
    }

    // Two programs' import threads on one watched folder, each importing what it
    // finds there, while files are dropped one after another under one name:
    // every file is stored once and archived once.
    void twoProgramsOnOneWatchedFolder()
    {
        QVERIFY(QDir().mkpath(watched()));
        const int files = 10;
        const QString path = watched() + QStringLiteral("/drop.txt");
        std::atomic<bool> stop = false;
        const auto program = [&] {
            while (!stop) {
                const QFileInfoList found = QDir(watched()).entryInfoList(QDir::Files, QDir::Name);
                for (const QFileInfo &file : found)
                    ImportWithoutSeries::importFile(file.absoluteFilePath(), QStringLiteral("|"), kLogin,
                                                    ImportWithoutSeries::WhenGone::Quiet);
                QThread::msleep(1);
            }
        };
        std::unique_ptr<QThread> a(QThread::create(program)), b(QThread::create(program));
        a->start();
        b->start();
        QList<QByteArray> dropped;
        for (int i = 1; i <= files; ++i) {
            // The next file as soon as the name is free again.
            QDeadlineTimer deadline(60000);
            while (QFileInfo::exists(path) && !deadline.hasExpired())
                QThread::usleep(200);
            dropped << orderText({i});
            QVERIFY(write(path, dropped.last()));
        }
        const bool all = QTest::qWaitFor([&] { return env->count(QStringLiteral("importedfiles")) == files; }, 120000);
        // What is still in hand is finished before the threads end.
        const bool taken = QTest::qWaitFor([&] { return !QFileInfo::exists(path); }, 10000);
        stop = true;
        QVERIFY(a->wait(120000));
        QVERIFY(b->wait(120000));
        Platform::showQueuedMessages();
        QVERIFY2(all && taken, qPrintable(boxes->titles().join(QLatin1String(", "))));
        QCOMPARE(clientsOnce(files), files);
        std::sort(dropped.begin(), dropped.end());
        QCOMPARE(archived(), dropped);
        // Neither program was told of a file it did not take: one message for each file stored.
        QStringList told;
        for (const auto &b : boxes->boxes)
            if (b.title != QLatin1String("File Imported"))
                told << b.title + QStringLiteral(": ") + b.text;
        QVERIFY2(told.isEmpty(), qPrintable(told.join(QStringLiteral(" | "))));
        QCOMPARE(boxes->titles(), QStringList(files, QStringLiteral("File Imported")));
    }

    // An empty file holds no orders; it is archived like any other, and the user told.
    void emptyFileIsArchivedAndTold_data()
    {
        QTest::addColumn<bool>("inWatched");
        QTest::newRow("chosen by hand") << false;
        QTest::newRow("watched folder") << true;
    }
    void emptyFileIsArchivedAndTold()
    {
        QFETCH(bool, inWatched);
        const QString path =
            (inWatched ? watched() : env->workDir() + QStringLiteral("/hand")) + QStringLiteral("/empty.txt");
        QVERIFY(write(path, QByteArray()));
        if (inWatched) {
            QVERIFY(tick());
            QVERIFY(tick());
        } else {
            GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        }
        QVERIFY2(!QFile::exists(path), qPrintable(boxes->lastText()));
        QDirIterator it(QFileInfo(path).absolutePath() + QStringLiteral("/archive"), {QStringLiteral("*empty.txt")},
                        QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        const QString archive = it.next();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Empty File")});
        QCOMPARE(boxes->lastText(), QStringLiteral("The file %1 holds no orders; nothing was stored. The file was moved "
                                                   "to %2.")
                                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(archive)));
        QCOMPARE(pending(), 0);
    }

    // A program killed in the middle of a file leaves it claimed. The next start
    // asks the server: stored, it is archived; not stored, it is put back and
    // imported. Either way each order is stored once. A live program's claim is
    // never touched.
    void claimLeftByAKilledProgram_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("badLast");
        QTest::newRow("killed before COMMIT went out") << "before" << false << false;
        QTest::newRow("killed after the server committed") << "committed" << true << false;
        QTest::newRow("killed after committing the lines before a bad one") << "committed" << true << true;
    }
    void claimLeftByAKilledProgram()
    {
        QFETCH(QString, moment);
        QFETCH(bool, stored);
        QFETCH(bool, badLast);
        const QString path = watched() + QStringLiteral("/day.txt");
        const QByteArray bad = "|10001|3|CLIENT 3|CURRENT|KWACHA|2|50|2024-03-05|ALT3\r\n";
        const QByteArray text = orderText({1, 2}) + (badLast ? bad : QByteArray());
        QVERIFY(write(path, text));
        std::unique_ptr<QProcess> killed(child({QStringLiteral("--import-and-die"), moment, path}));
        QVERIFY(killed->waitForStarted(60000));
        const qint64 pid = killed->processId();
        QVERIFY(killed->waitForFinished(60000));
        QCOMPARE(killed->exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(pending(), stored ? 2 : 0);
        const QString left = watched() + QStringLiteral("/importing/") + QSysInfo::machineHostName()
                             + QLatin1Char('-') + QString::number(pid);
        QVERIFY(QFile::exists(left + QStringLiteral("/day.txt")));

        // The next start settles it.
        QVERIFY(tick());
        Platform::showQueuedMessages();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Import Not Finished")});
        QVERIFY(!QFileInfo::exists(left));
        if (badLast) {
            QCOMPARE(archived(), QList<QByteArray>{orderText({1, 2})});
            QCOMPARE(contents(watched() + QStringLiteral("/failed/day.txt")), bad);
            QVERIFY2(boxes->lastText().contains(QStringLiteral("Its first 2 lines are stored")),
                     qPrintable(boxes->lastText()));
        } else if (stored) {
            QCOMPARE(archived(), QList<QByteArray>{text});
            QVERIFY2(boxes->lastText().contains(QStringLiteral("Its 2 orders are stored; it was moved to ")),
                     qPrintable(boxes->lastText()));
        } else {
            QCOMPARE(contents(path), text);
            QVERIFY2(boxes->lastText().contains(QStringLiteral("None of its orders are stored; it was put back at ")
                                                + QDir::toNativeSeparators(path)),
                     qPrintable(boxes->lastText()));
            QVERIFY(tick());
            QVERIFY(tick());
            QCOMPARE(archived(), QList<QByteArray>{text});
        }
        QCOMPARE(clientsOnce(2), 2);
        // A cut file is known whole and by the part it stored.
        QCOMPARE(env->count(QStringLiteral("importedfiles")), badLast ? 2 : 1);
    }
    void claimOfARunningProgramIsLeftAlone()
    {
        const QString path = watched() + QStringLiteral("/held.txt");
        QVERIFY(write(path, orderText({1})));
        std::unique_ptr<QProcess> holder(child({QStringLiteral("--claim-and-wait"), path}));
        QVERIFY(holder->waitForReadyRead(60000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("claimed"));
        const QString claimed = watched() + QStringLiteral("/importing/") + QSysInfo::machineHostName()
                                + QLatin1Char('-') + QString::number(holder->processId()) + QStringLiteral("/held.txt");
        QVERIFY(QFile::exists(claimed));
        QVERIFY(!ImportWithoutSeries::leftClaimsExist());
        ImportWithoutSeries::settleLeftClaims();
        QVERIFY(tick());
        // An import of another file starts with the settling too.
        const QString other = env->workDir() + QStringLiteral("/hand/other.txt");
        QVERIFY(write(other, orderText({2})));
        GenModule::receiveOrdersWithoutSeries(other, QStringLiteral("|"));
        QCOMPARE(pending(), 1);
        QVERIFY(QFile::exists(claimed));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});

        holder->kill();
        QVERIFY(holder->waitForFinished(60000));
        QVERIFY(ImportWithoutSeries::leftClaimsExist());
        QVERIFY(tick());
        Platform::showQueuedMessages();
        QVERIFY(!QFile::exists(claimed));
        QVERIFY(QFile::exists(path));
        QCOMPARE(boxes->titles(), (QStringList{"File Imported", "Import Not Finished"}));
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--import-and-die") == 0) {
        QCoreApplication app(argc, argv);
        TestEnv::adoptParentSession();
        return importAndDie(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--claim-and-wait") == 0) {
        QCoreApplication app(argc, argv);
        TestEnv::adoptParentSession();
        return claimAndWait(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    tst_importClaims test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importClaims.moc"
