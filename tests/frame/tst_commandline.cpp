// pelquin --help and --version: answered on standard output, without a display,
// and the version is the project's. pelquin --first-administrator adds the
// first administrator to a new database only, never to one that has users.
#include "TestEnv.h"
#include "core/ServerAccount.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

class tst_commandline : public QObject {
    Q_OBJECT

private slots:
    void answersAndExits_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("expected"); // lines of standard output, in order
        const QString version = QStringLiteral("pelquin " PELQUIN_PROJECT_VERSION);
        QTest::newRow("--version") << "--version" << QStringList{version};
        QTest::newRow("-v") << "-v" << QStringList{version};
        const QStringList help{"Usage: pelquin [--first-administrator | --help | --version]",
                               "  --first-administrator  adds the first administrator to the database of the",
                               "  --help                 shows this help and exits",
                               "  --version              shows the version and exits"};
        QTest::newRow("--help") << "--help" << help;
        QTest::newRow("-h") << "-h" << help;
    }
    void answersAndExits()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, expected);
        QTemporaryDir work;
        QProcess p;
        p.setWorkingDirectory(work.path());
        // No display at all: a program that made its windows' application would stop here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PELQUIN_EXECUTABLE), {option});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QString());
        const QStringList lines = out.split(QLatin1Char('\n'));
        qsizetype at = 0;
        for (const QString &line : expected) {
            at = lines.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(line, out)));
        }
        if (expected.size() == 1)
            QCOMPARE(out, expected.first() + QLatin1Char('\n'));
        // Asking for help makes no settings file and no folders in the working folder.
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void firstAdministratorOnlyForANewDatabase_data()
    {
        QTest::addColumn<bool>("hasUsers");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error"); // standard error
        QTest::newRow("a new database") << false << 0 << "";
        QTest::newRow("a database with users")
            << true << 1
            << "first administrator: the database %1 already has users; nothing was added. Add users in the Users "
               "window.\n";
    }
    void firstAdministratorOnlyForANewDatabase()
    {
        QFETCH(bool, hasUsers);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        TestEnv env(QStringLiteral("commandline"));
        REQUIRE_ENV(env);
        // The set-up made the environment's own administrator; a new database has none.
        if (!hasUsers)
            QVERIFY(env.exec(QStringLiteral("DELETE FROM users")));
        const QString users = env.tableText(QStringLiteral("users")) + env.tableText(QStringLiteral("users_allowed_branches"));
        QProcess p;
        p.setWorkingDirectory(env.workDir());
        p.start(QStringLiteral(PELQUIN_EXECUTABLE), {QStringLiteral("--first-administrator")});
        QVERIFY(p.waitForStarted(30000));
        // The first administrator's name and password, then the server administrator's.
        p.write(QStringLiteral("boss\nBoss#Pass12\n%1\n%2\n").arg(env.serverUser(), env.serverPassword()).toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), error.contains(u'%') ? error.arg(env.dbName()) : error);
        QCOMPARE(p.exitCode(), exitCode);
        if (hasUsers) {
            QCOMPARE(env.tableText(QStringLiteral("users")) + env.tableText(QStringLiteral("users_allowed_branches")),
                     users);
        } else {
            QCOMPARE(env.count(QStringLiteral("users")), 1);
            QCOMPARE(env.count(QStringLiteral("users"),
                               QStringLiteral("UserName = 'boss' AND GroupName = 'Administrators' AND "
                                              "PassWord IS NULL AND LastPasswordChangeDate IS NULL")),
                     1);
            // His own account, whose one-time password logs on only to be changed.
            const ServerAccount::Outcome once = ServerAccount::checkPassword(
                env.dbName(), ServerAccount::accountName(env.dbName(), QStringLiteral("boss")), QStringLiteral("Boss#Pass12"));
            QVERIFY2(once.ok, qPrintable(once.error));
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("boss"));
            db.setHostName(env.serverHost());
            db.setDatabaseName(env.dbName());
            db.setUserName(ServerAccount::accountName(env.dbName(), QStringLiteral("boss")));
            db.setPassword(QStringLiteral("Boss#Pass12"));
            QVERIFY(!db.open());
            QCOMPARE(db.lastError().nativeErrorCode(), QString::number(ServerAccount::kMustChangePassword));
        }
    }
};

QTEST_MAIN(tst_commandline)
#include "tst_commandline.moc"
