// configs.ini: the private-profile format the installations already hold.
#include "core/Settings.h"
#include "platform/ProfileIni.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

// Makes a file or folder refuse changes, or take them again. Root passes over
// permission bits, so for root the immutable attribute does it.
bool lock(const QString &path, bool locked)
{
    // The attribute needs chattr and a file system that supports it. If the program is missing or
    // fails, the result is false, and the caller skips its checks.
    if (geteuid() == 0) {
        QProcess p;
        p.start(QStringLiteral("chattr"), {locked ? QStringLiteral("+i") : QStringLiteral("-i"), path});
        return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    const bool folder = QFileInfo(path).isDir();
    // A locked folder keeps its execute bit, without which the files inside could not be reached
    // at all. Lacking the write bit, it takes no new names. A locked file is left with reading
    // only.
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | (folder ? QFileDevice::ExeOwner : QFileDevice::Permissions());
    if (!locked)
        perms |= QFileDevice::WriteOwner;
    return QFile::setPermissions(path, perms);
}

} // namespace

// Checks settings by putting exact bytes into configs.ini, calling the read and write functions,
// and comparing the value or the bytes that result. The name is relative, so the tests depend on
// the current folder: initTestCase moves into a temporary one, and init removes the file before
// each test and data row. GenModule's functions work on the "Pelquin Suite" section, while the
// Platform functions take the path and section from the caller. Tests that alter permissions or
// the environment collect their results first, undo the change, and only then compare.
class tst_settings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString previous;

    // Writes without text translation, so line endings and byte-order marks reach the reader as
    // given. The file is closed on return, before anything reads it.
    void writeFile(const QByteArray &bytes)
    {
        QFile f(QStringLiteral("configs.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty array; tests that must tell them apart
    // ask QFile::exists.
    QByteArray fileBytes()
    {
        QFile f(QStringLiteral("configs.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    // Leaves the temporary folder before dir's destructor deletes it.
    void cleanupTestCase() { QDir::setCurrent(previous); }
    void init() { QFile::remove(QStringLiteral("configs.ini")); }

    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");

        const QByteArray basic = "[Pelquin Suite]\r\nDBipNum=10.0.0.5\r\nsortCode=10001\r\n"
                                 "Send For This Branch Only=0\r\nEmpty=\r\n";
        QTest::newRow("present") << basic << "DBipNum" << "127.0.0.1" << "10.0.0.5";
        QTest::newRow("key in other case") << basic << "dbipnum" << "127.0.0.1" << "10.0.0.5";
        QTest::newRow("key with blanks") << basic << "Send For This Branch Only" << "1" << "0";
        QTest::newRow("absent key gives default") << basic << "DBName" << "tarvo_pelquin_client"
                                                  << "tarvo_pelquin_client";
        // A key with nothing after the equals sign counts as present, so the result is an empty
        // string and not the default "x".
        QTest::newRow("empty value is not absent") << basic << "Empty" << "x" << "";
        QTest::newRow("section in other case") << QByteArray("[pelquin suite]\nbankName=Example\n") << "bankName"
                                               << "" << "Example";
        // The same key stands earlier in the file under another section. A search that ignored
        // sections would return No.
        QTest::newRow("other section ignored") << QByteArray("[Other]\nbankName=No\n[Pelquin Suite]\nbankName=Yes\n")
                                               << "bankName" << "" << "Yes";
        // Blanks go on both sides of the key and at the end of the value: "Alert = Yes  " is read
        // as key "Alert" and value "Yes".
        QTest::newRow("blanks around the equals sign") << QByteArray("[Pelquin Suite]\nAlert = Yes  \n") << "Alert"
                                                       << "No" << "Yes";
        // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this
        // row tells the two encodings apart; 0xe9 is é in both.
        QTest::newRow("8-bit text is Windows-1252") << QByteArray("[Pelquin Suite]\nbankName=Caf\xe9 \x80\n")
                                                    << "bankName" << "" << QStringLiteral("Café €");
        // A byte-order mark is no part of the section's line; the text after it is in
        // the encoding it names.
        QTest::newRow("UTF-8 mark") << QByteArray("\xef\xbb\xbf[Pelquin Suite]\r\nsortCode=10001\r\n") << "sortCode"
                                    << "" << "10001";
        // The same text as the Windows-1252 row, now with é as two bytes and the euro sign as
        // three. Without heeding the mark, each byte would turn into a character of its own.
        QTest::newRow("UTF-8 mark, 8-bit text in UTF-8")
            << QByteArray("\xef\xbb\xbf[Pelquin Suite]\r\nbankName=Caf\xc3\xa9 \xe2\x82\xac\r\n") << "bankName" << ""
            << QStringLiteral("Café €");
        QTest::newRow("UTF-16 mark") << QByteArray("\xff\xfe")
                                            + QByteArray(QStringEncoder(QStringConverter::Utf16LE)
                                                             .encode(u"[Pelquin Suite]\r\nAlert=Yes\r\n"))
                                     << "Alert" << "No" << "Yes";
        // A value of 300 characters comes back as its first 254, with no error and without falling
        // back to the default.
        QTest::newRow("value cut to 254") << (QByteArray("[Pelquin Suite]\nPelqEmail=") + QByteArray(300, 'a') + "\n")
                                          << "PelqEmail" << "" << QString(254, QLatin1Char('a'));
    }
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);
        writeFile(file);
        QCOMPARE(GenModule::ReadIni(key, defaultValue), expected);
    }

    void absentFileGivesDefaults()
    {
        QCOMPARE(GenModule::ReadIni(QStringLiteral("DBUserName"), QStringLiteral("tarvoAdmin")),
                 QStringLiteral("tarvoAdmin"));
        // Reading must not create the file; only a write may.
        QVERIFY(!QFile::exists(QStringLiteral("configs.ini")));
    }

    void firstWriteCreatesPrivateFile()
    {
        // The 0 is no proof of storage: unkeepableValueIsRefused gets 0 for a refused value too.
        // The file's content is therefore compared below.
        QCOMPARE(GenModule::WriteIni(QStringLiteral("DBPassWord"), QStringLiteral("s3cret")), 0);
        QVERIFY(QFile::exists(QStringLiteral("configs.ini")));
        // The mask picks out the read and write bits of group and others, and none may be set, as
        // the file can hold the database password.
        QCOMPARE(QFile::permissions(QStringLiteral("configs.ini"))
                     & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(fileBytes(), QByteArray("[Pelquin Suite]\r\nDBPassWord=s3cret\r\n"));
    }

    void writeReplacesKeepsOthersAndSurvivesReread()
    {
        // sortCode stands in two sections, and in ours it is spelt in capitals. The write must
        // match it regardless of case and leave the one under [Other] alone.
        writeFile("; comment\r\n[Other]\r\nsortCode=99999\r\n[Pelquin Suite]\r\nSORTCODE=10001\r\nbankName=B\r\n");
        GenModule::WriteIni(QStringLiteral("sortCode"), QStringLiteral("10002"));
        GenModule::WriteIni(QStringLiteral("Send For This Branch Only"), QStringLiteral("0"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("sortCode")), QStringLiteral("10002"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("bankName")), QStringLiteral("B"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("Send For This Branch Only"), QStringLiteral("1")),
                 QStringLiteral("0"));
        QCOMPARE(Platform::readProfileString(QStringLiteral("./configs.ini"), QStringLiteral("Other"),
                                             QStringLiteral("sortCode"), QString()),
                 QStringLiteral("99999"));
        const QByteArray bytes = fileBytes();
        QVERIFY(bytes.startsWith("; comment\r\n"));
        QVERIFY(bytes.contains("Send For This Branch Only=0\r\n"));
        // One key belongs to [Other] and one to our section, whichever spelling the write leaves
        // there. Had the new value been added beside the old one, the sum would be 3.
        QCOMPARE(bytes.count("sortCode") + bytes.count("SORTCODE"), 2); // replaced, not added
    }

    void writingAFileWithAByteOrderMark()
    {
        // Read as absent, the section was added a second time and every key read its default.
        writeFile("\xef\xbb\xbf[Pelquin Suite]\r\nbankName=Example Bank\r\nsortCode=10001\r\n");
        QVERIFY(GenModule::WriteIniChecked(QStringLiteral("sortCode"), QStringLiteral("10002")));
        // The mark is gone after the write, the section stands once, and the untouched key keeps
        // its place.
        QCOMPARE(fileBytes(), QByteArray("[Pelquin Suite]\r\nbankName=Example Bank\r\nsortCode=10002\r\n"));
    }

    void unkeepableValueIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        // In a file of one setting per line, a line break ends the value, so the text after it
        // would be read as a new line. A lone CR counts as a break too.
        QTest::newRow("CR LF") << QStringLiteral("Example\r\nPasswordKey=chosen");
        QTest::newRow("LF") << QStringLiteral("Example\nPasswordKey=chosen");
        QTest::newRow("CR") << QStringLiteral("Example\rPasswordKey=chosen");
        QTest::newRow("a new section") << QStringLiteral("Example\n[Pelquin Suite]\nPasswordKey=chosen");
        // Stored as question marks, they broke the next start without a word.
        QTest::newRow("Cyrillic password") << QStringLiteral("пароль");
        // Omega does not exist in Windows-1252. One such character is enough to refuse the whole
        // value; the rest is not stored without it.
        QTest::newRow("one Greek letter in a bank name") << QStringLiteral("Bank \u03a9");
    }
    void unkeepableValueIsRefused()
    {
        // Written as it stood, the rest of the value became a key of its own.
        QFETCH(QString, value);
        // PasswordKey is already in the file, so the test can show that neither its value nor any
        // other byte changes.
        const QByteArray before = "[Pelquin Suite]\r\nPasswordKey=k1\r\nbankName=B\r\n";
        writeFile(before);
        QVERIFY(!GenModule::WriteIniChecked(QStringLiteral("bankName"), value));
        // WriteIni gives 0 for the refused value as well; a caller who needs to know the outcome
        // must use WriteIniChecked.
        QCOMPARE(GenModule::WriteIni(QStringLiteral("bankName"), value), 0);
        QCOMPARE(fileBytes(), before);
        QCOMPARE(GenModule::ReadIni(QStringLiteral("PasswordKey")), QStringLiteral("k1"));
        // A refused write must not leave its temporary file behind.
        QVERIFY(!QFile::exists(QStringLiteral("configs.ini.new")));
        // Keys are held to the same rule as values: a line break in the name is refused.
        QVERIFY(!Platform::writeProfileString(QStringLiteral("./configs.ini"), QStringLiteral("Pelquin Suite"),
                                              QStringLiteral("a\nb"), QStringLiteral("c")));
        QCOMPARE(fileBytes(), before);
    }

    void everyWriteLeavesTheFileToItsOwner_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("written") << QStringLiteral("s3cret");
        QTest::newRow("refused") << QStringLiteral("s3\ncret");
    }
    void everyWriteLeavesTheFileToItsOwner()
    {
        // A file made by hand with wider rights kept them, and with them the password.
        QFETCH(QString, value);
        writeFile("[Pelquin Suite]\r\nbankName=B\r\n");
        // Owner and group may read and write, and others may read: mode 0664.
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                              | QFileDevice::WriteGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(QStringLiteral("configs.ini"), everyone));
        // The result is ignored on purpose, since the permissions must be narrowed in the refused
        // row as well as in the written one.
        GenModule::WriteIni(QStringLiteral("DBPassWord"), value);
        QCOMPARE(QFile::permissions(QStringLiteral("configs.ini"))
                     & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // A working folder that takes no new file while configs.ini itself may be
    // written: the settings are still stored ("Hide me", the branch switcher).
    void folderThatTakesNoNewFile_data()
    {
        QTest::addColumn<bool>("filePresent");
        QTest::addColumn<bool>("fileLocked");
        QTest::addColumn<bool>("stored");
        QTest::newRow("file writable: written in place") << true << false << true;
        QTest::newRow("no file to write in place") << false << false << false;
        QTest::newRow("file refuses too") << true << true << false;
    }
    void folderThatTakesNoNewFile()
    {
        QFETCH(bool, filePresent);
        QFETCH(bool, fileLocked);
        QFETCH(bool, stored);
        // A subfolder is locked rather than dir itself, which the other tests still have to write
        // to.
        const QString work = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QDir::setCurrent(work);
        const QByteArray before = "[Pelquin Suite]\r\nShowHelp=Yes\r\nsortCode=10001\r\nbankName=Example Bank\r\n";
        if (filePresent) {
            writeFile(before);
            QVERIFY(QFile::setPermissions(QStringLiteral("configs.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // The folder is locked only after the file has been put there. The file's own lock is
        // tried only when the folder's has worked.
        const bool folderLocked = lock(work, true);
        const bool locked = folderLocked && (!fileLocked || lock(work + QStringLiteral("/configs.ini"), true));
        // Tries the lock out, because a file system may accept the change and still let new files
        // in. The settings are exercised only if this probe cannot be created.
        QFile probe(QStringLiteral("probe"));
        const bool refuses = !probe.open(QIODevice::WriteOnly);
        // Results are kept in variables while the folder is locked. A failed check returns at
        // once, which would leave behind a folder that cannot be deleted.
        bool ok = false, switched = false;
        QString help;
        QByteArray after;
        if (locked && refuses) {
            ok = GenModule::WriteIniChecked(QStringLiteral("ShowHelp"), QStringLiteral("No"));
            switched = GenModule::WriteIniChecked(QStringLiteral("sortCode"), QStringLiteral("10002"));
            help = GenModule::ReadIni(QStringLiteral("ShowHelp"), QStringLiteral("Yes"));
            after = fileBytes();
        }
        // Unlocking must come before the removals below, which the locks would refuse.
        if (fileLocked)
            lock(work + QStringLiteral("/configs.ini"), false);
        if (folderLocked)
            lock(work, false);
        QFile::remove(QStringLiteral("configs.ini"));
        // Steps out of the work folder before deleting it, so that the following tests have a
        // valid current folder.
        QDir::setCurrent(dir.path());
        QDir(work).removeRecursively();
        // Comes after the cleaning up, since QSKIP also returns from the slot.
        if (!locked || !refuses)
            QSKIP("this machine lets no folder refuse new files here");

        QCOMPARE(ok, stored);
        QCOMPARE(switched, stored);
        // When nothing was stored the answer is Yes either way: from the locked file where there
        // is one, otherwise from the default passed to ReadIni.
        QCOMPARE(help, stored ? QStringLiteral("No") : QStringLiteral("Yes"));
        // No is one letter shorter than Yes, so a write in place must also cut the file to its new
        // length, or an old byte would remain at the end.
        if (stored)
            QCOMPARE(after, QByteArray("[Pelquin Suite]\r\nShowHelp=No\r\nsortCode=10002\r\nbankName=Example Bank\r\n"));
        else
            QCOMPARE(after, filePresent ? before : QByteArray());
    }

    // Which configs.ini the program reads and writes: the working folder's when it
    // holds one; else, installed, the one in the user's settings folder, never
    // the build tree's.
    void whichFile_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("inWorkingFolder");
        QTest::addColumn<bool>("inUserFolder");
        QTest::addColumn<QString>("read");          // DBName as read
        QTest::addColumn<bool>("writesUserFolder"); // else the working folder's file
        QTest::newRow("build tree, no file") << false << false << false << "default" << false;
        QTest::newRow("build tree ignores the user's file") << false << false << true << "default" << false;
        QTest::newRow("build tree, working file") << false << true << true << "working" << false;
        QTest::newRow("installed, no file") << true << false << false << "default" << true;
        QTest::newRow("installed, user's file") << true << false << true << "user" << true;
        QTest::newRow("installed, working file wins") << true << true << true << "working" << false;
        QTest::newRow("installed, working file alone") << true << true << false << "working" << false;
    }
    void whichFile()
    {
        QFETCH(bool, installed);
        QFETCH(bool, inWorkingFolder);
        QFETCH(bool, inUserFolder);
        QFETCH(QString, read);
        QFETCH(bool, writesUserFolder);
        QTemporaryDir root;
        const QString prefix = root.filePath(QStringLiteral("usr"));
        // Builds a small stand-alone tree: the program's folder is usr/bin, and only the presence
        // of usr/share/pelquin beside it makes the program count as installed.
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
        if (installed)
            QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/pelquin")));
        Platform::setExecutableFolderOverride(prefix + QStringLiteral("/bin"));
        // The user's settings folder is found through this variable. Pointing it into root keeps
        // the test away from the real settings of whoever runs it.
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        const QString userFile = root.filePath(QStringLiteral("config/pelquin/configs.ini"));
        if (inUserFolder) {
            QVERIFY(QDir().mkpath(QFileInfo(userFile).path()));
            QFile f(userFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Pelquin Suite]\r\nDBName=user\r\n");
        }
        if (inWorkingFolder)
            writeFile("[Pelquin Suite]\r\nDBName=working\r\n");

        const QString got = GenModule::ReadIni(QStringLiteral("DBName"), QStringLiteral("default"));
        // Writes a key that neither prepared file holds, so finding it afterwards shows which file
        // the write chose.
        const bool written = GenModule::WriteIniChecked(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        const QString userFolder = QFileInfo(userFile).path();
        const QFileInfo userFolderInfo(userFolder);
        const QByteArray working = fileBytes();
        QFile user(userFile);
        const QByteArray userBytes = user.open(QIODevice::ReadOnly) ? user.readAll() : QByteArray();
        const auto userPermissions = QFile::permissions(userFile);
        // The override and the variable apply to the whole process, so they are put back before
        // the first check that could end the slot.
        Platform::setExecutableFolderOverride(QString());
        // A null array means that the variable was not set; it is then removed again rather than
        // left behind empty.
        if (previousConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig);

        QCOMPARE(got, read);
        QVERIFY(written);
        // Together with the next line, this demands that exactly one of the two files received the
        // key.
        QCOMPARE(userBytes.contains("bankName=Example Bank"), writesUserFolder);
        QCOMPARE(working.contains("bankName=Example Bank"), !writesUserFolder);
        if (writesUserFolder) {
            // A write to the user's folder must not also create a file in the working folder,
            // because that file would win at the next read.
            QVERIFY(!QFile::exists(QStringLiteral("configs.ini")));
            const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            QCOMPARE(userPermissions & others, QFileDevice::Permissions());
            if (!inUserFolder) // made by the write: the folder is its owner's only, too
                QCOMPARE(userFolderInfo.permissions() & others, QFileDevice::Permissions());
        }
    }

    // The folder lies under blocked/, so init's removal of configs.ini does not touch it, and it
    // disappears with the temporary folder.
    void unwritableFileReportsFailure()
    {
        // A folder in the file's place refuses the write even to root.
        QVERIFY(QDir().mkpath(QStringLiteral("blocked/configs.ini")));
        QVERIFY(!Platform::writeProfileString(QStringLiteral("blocked/configs.ini"), QStringLiteral("Pelquin Suite"),
                                              QStringLiteral("a"), QStringLiteral("b")));
    }
};

QTEST_MAIN(tst_settings)
#include "tst_settings.moc"
