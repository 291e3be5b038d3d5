// The folders the program writes to: made at start, owner-only, in the
// installation's data folder and never beside the program.
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class tst_folders : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        Platform::setDataFolder(QString());
        qunsetenv("PELQUIN_HOME");
    }

    void madeOwnerOnlyWhenMissing_data()
    {
        QTest::addColumn<QString>("folder");
        for (const char *f : {"", "/orders", "/fileorders", "/fileorders/archive", "/fileorders/failed"})
            QTest::newRow(*f ? f : "data folder") << QString::fromLatin1(f);
    }
    void madeOwnerOnlyWhenMissing()
    {
        QFETCH(QString, folder);
        QTemporaryDir home;
        Platform::setDataFolder(home.path() + QStringLiteral("/pelquin"));
        QVERIFY(Platform::ensureDataFolders());
        const QFileInfo info(Platform::dataFolder() + folder);
        QVERIFY(info.isDir());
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
};

QTEST_MAIN(tst_folders)
#include "tst_folders.moc"
