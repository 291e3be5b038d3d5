// The folders the program writes to: made at start, owner-only, in the
// installation's data folder and never beside the program.
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Checks how Platform finds its data, program and config folders and how ensureDataFolders() makes
// the data folders. Each test points Platform at a temporary folder, by an override or an
// environment variable, and then compares the path or the permissions it gets. Overrides and
// variables hold for the whole process, so they have to be undone before the next test, by
// cleanup() or in the test itself.
class tst_folders : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Takes the override away again; placeOfTheDataFolder() needs the default place and would
        // otherwise see the folder of an earlier test.
        Platform::setDataFolder(QString());
        qunsetenv("PELQUIN_HOME");
    }

    void madeOwnerOnly_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("existed"); // 0755 before the start
        // The empty entry is the data folder itself. Five folders, each missing or already there,
        // give ten rows.
        for (const char *f : {"", "/orders", "/fileorders", "/fileorders/archive", "/fileorders/failed"}) {
            const QString name = QString::fromLatin1(*f ? f : "data folder");
            QTest::newRow(qPrintable(name + QStringLiteral(", missing"))) << QString::fromLatin1(f) << false;
            QTest::newRow(qPrintable(name + QStringLiteral(", open to all"))) << QString::fromLatin1(f) << true;
        }
    }
    void madeOwnerOnly()
    {
        QFETCH(QString, folder);
        QFETCH(bool, existed);
        QTemporaryDir home;
        // The temporary folder exists already, so the data folder is set one level below it;
        // otherwise the "missing" rows would not start from a missing folder.
        Platform::setDataFolder(home.path() + QStringLiteral("/pelquin"));
        if (existed) {
            QVERIFY(QDir().mkpath(Platform::dataFolder() + folder));
            // Set outright, because the permissions mkpath() gives depend on the umask of whoever
            // runs the test. ensureDataFolders() must then narrow them.
            QVERIFY(QFile::setPermissions(Platform::dataFolder() + folder,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        QVERIFY(Platform::ensureDataFolders());
        const QFileInfo info(Platform::dataFolder() + folder);
        QVERIFY(info.isDir());
        // Qt reports the rights of the current user in separate User bits beside the Owner bits.
        // They are masked out, so what remains must be exactly 0700, with nothing for group or
        // others.
        QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void existingFoldersAndFilesAreLeftAlone()
    {
        QTemporaryDir home;
        Platform::setDataFolder(home.path());
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/orders")));
        QFile kept(home.path() + QStringLiteral("/orders/kept.plq"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QVERIFY(Platform::ensureDataFolders());
        QVERIFY(kept.exists());
    }

    void placeOfTheDataFolder()
    {
        // Not the program's own folder, which may be a build tree or read-only.
        QVERIFY(Platform::dataFolder() != Platform::programFolder());
        QVERIFY(Platform::dataFolder().endsWith(QStringLiteral("/pelquin")));
        QTemporaryDir home;
        // The variable is followed at the next call and names the data folder itself: no
        // "/pelquin" is added to it, unlike the default place.
        qputenv("PELQUIN_HOME", home.path().toLocal8Bit());
        QCOMPARE(Platform::dataFolder(), home.path());
    }

    void folderThatCannotBeMade()
    {
        QTemporaryDir home;
        QFile blocker(home.path() + QStringLiteral("/pelquin"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        Platform::setDataFolder(blocker.fileName());
        QVERIFY(!Platform::ensureDataFolders());
    }

    // What the program only reads: beside it in the build tree, in the share
    // folder of the prefix it is installed in.
    void programFolderOfALayout_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("installed");
        QTest::newRow("build tree") << "build" << QStringList{"build/reports", "build/data"} << "build" << false;
        QTest::newRow("installed in /usr")
            << "usr/bin" << QStringList{"usr/share/pelquin/reports", "usr/share/pelquin/data"}
            << "usr/share/pelquin" << true;
        // Both share folders exist here. The one under the program's own prefix must win:
        // usr/local/bin leads to usr/local/share/pelquin and not to usr/share/pelquin.
        QTest::newRow("installed in /usr/local")
            << "usr/local/bin" << QStringList{"usr/share/pelquin/reports", "usr/local/share/pelquin/reports"}
            << "usr/local/share/pelquin" << true;
        // A share folder beside bin does not make an installation. Without a pelquin folder in it
        // the answer falls back to the executable's folder.
        QTest::newRow("another program's share folder") << "opt/bin" << QStringList{"opt/share/other/reports"}
                                                        << "opt/bin" << false;
    }
    void programFolderOfALayout()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        QFETCH(bool, installed);
        QTemporaryDir root;
        // The temporary path may run through a symbolic link. Its resolved form is used so that
        // the comparison of paths as text does not fail on that.
        const QString top = QDir(root.path()).canonicalPath() + QLatin1Char('/');
        QVERIFY(QDir().mkpath(top + executable));
        for (const QString &f : folders)
            QVERIFY(QDir().mkpath(top + f));
        Platform::setExecutableFolderOverride(top + executable);
        const QString folder = Platform::programFolder();
        const bool runsInstalled = Platform::runsInstalled();
        // Both answers are taken and the override removed before the comparisons, since a failed
        // one returns at once and would leave the override to later tests.
        Platform::setExecutableFolderOverride(QString());
        QCOMPARE(folder, top + expected);
        QCOMPARE(runsInstalled, installed);
    }

    void configFolderFollowsXdg()
    {
        // Kept so that the real value can be put back before anything is compared. A null result
        // means the variable was not set, which differs from set but empty; in that case it stays
        // unset.
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QString set = Platform::configFolder();
        qunsetenv("XDG_CONFIG_HOME");
        const QString unset = Platform::configFolder();
        if (!previous.isNull())
            qputenv("XDG_CONFIG_HOME", previous);
        QCOMPARE(set, config.path() + QStringLiteral("/pelquin"));
        QCOMPARE(unset, QDir::homePath() + QStringLiteral("/.config/pelquin"));
    }
};

QTEST_MAIN(tst_folders)
#include "tst_folders.moc"
