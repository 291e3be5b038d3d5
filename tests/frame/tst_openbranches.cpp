// The branch switcher: the user's allowed branches, and the working branch
// changed in the settings file and the login state together or not at all.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "frame/frmMain.h"
#include "frame/frmOpenBranches.h"
#include "platform/RecordingDialogs.h"

#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

// Each test drives a frmOpenBranches over a test database and then looks at three places: the
// configs.ini settings file, the branch held in GenModule, and the boxes the recorder caught.
// init() puts file and GenModule on branch 10001, which is not in the allowed list, so a refused
// or cancelled switch shows as 10001 still standing in both. cleanup() undoes what a test may have
// left open or switched, since the tests share one environment.
class tst_openbranches : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made anew by init() and deleted by cleanup(). Nothing here hands it to a window: creating it
    // is enough for the boxes to be recorded.
    Platform::RecordingDialogService *boxes = nullptr;

    // Gives the rows in the order shown, each as sort code, tab and branch name. The list is found
    // by its object name, so renaming that widget breaks the tests at this point.
    static QStringList entries(frmOpenBranches *w)
    {
        QStringList out;
        auto *list = w->findChild<QListWidget *>(QStringLiteral("lstBranches"));
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // The row counts in the order shown, which is by sort code and not the order of
    // allowedBranches.
    static void choose(frmOpenBranches *w, int row)
    {
        auto *list = w->findChild<QListWidget *>(QStringLiteral("lstBranches"));
        list->setCurrentRow(row);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("branches"));
        REQUIRE_ENV(*env);
        // Inserted out of order, so the sorted rows expected later cannot come from the order of
        // insertion.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10003', 'Ndola'), "
                                         "('00000', 'Head Office'), ('10001', 'Cairo Road'), ('10002', 'Kitwe Main')")));
    }
    void init()
    {
        TestEnv::resetProgramState();
        // File and memory start out equal, so a switch that changes just one of them is noticed.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::branchName = QStringLiteral("Cairo Road");
        GenModule::allowedBranches = QStringLiteral("00000,10003,10002");
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        // Windows go before the recorder, so none is left that could still ask for a box after it
        // is deleted.
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
        // refusedListShowsBranchesError() leaves the limited account in use; without this the next
        // test would run under it.
        env->useAdminAccount();
    }
    void cleanupTestCase() { env.reset(); }

    void listsAllowedBranches_data()
    {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("several") << "00000,10003,10002"
                                 << QStringList{"00000\tHead Office", "10002\tKitwe Main", "10003\tNdola"};
        QTest::newRow("none of the user's own") << "00000" << QStringList{"00000\tHead Office"};
        // 99999 has no row in the branches table, so it adds no entry and raises no box.
        QTest::newRow("unknown branch") << "00000,99999" << QStringList{"00000\tHead Office"};
        // Pasted between quotes, this text would close the list of codes and add a condition true
        // for all rows, giving four entries. One entry shows that it is compared as a plain value.
        QTest::newRow("stored text that rewrites the statement")
            << "00000,1') OR ('1'='1" << QStringList{"00000\tHead Office"};
    }
    void listsAllowedBranches()
    {
        QFETCH(QString, allowed);
        QFETCH(QStringList, expected);
        // Must be set before the window is made: the entries are read without a show(), so the
        // constructor has already filled the list.
        GenModule::allowedBranches = allowed;
        frmOpenBranches w;
        QCOMPARE(entries(&w), expected);
        QCOMPARE(w.windowTitle(), QStringLiteral("Open a branch"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void openWritesSettingsAndLoginState()
    {
        GenModule::bankName = QStringLiteral("Example Bank");
        TestEnv::signIn(QStringLiteral("admin"));
        QPointer<frmMain> main = frmMain::load();
        // Sets the caption for Cairo Road first, so the check for Ndola further down proves that
        // the switch renewed it.
        main->setCaptionFromLogin();
        QPointer<frmOpenBranches> w = new frmOpenBranches;
        w->show();
        // Rows are 00000, 10002, 10003, so row 2 is Ndola.
        choose(w, 2);
        w->cmdBranch_Click();
        // A deletion put off with deleteLater() waits for the event loop, which does not run here.
        // Flushing it lets the QPointer turn null if the window deletes itself on closing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(boxes->boxes.isEmpty());
        QCOMPARE(GenModule::ReadIni(QStringLiteral("sortCode")), QStringLiteral("10003"));
        QCOMPARE(GenModule::sortCode, QStringLiteral("10003"));
        QCOMPARE(GenModule::branchName, QStringLiteral("Ndola"));
        QVERIFY(!w || !w->isVisible());
        // The main window's caption follows the switch, not only the child windows'.
        QCOMPARE(main->windowTitle(), QStringLiteral("Pelquin_CLIENT - Example Bank-Ndola-<User: admin>"));
        delete main;

        // The next start reads the chosen branch.
        TestEnv::resetProgramState();
        // The state was just reset, so 10003 can reach GenModule only from the settings file.
        GenModule::Main();
        QCOMPARE(GenModule::sortCode, QStringLiteral("10003"));
    }

    void openWithoutSelection()
    {
        frmOpenBranches w;
        w.show();
        // No row was chosen, so the list must not open with one already current, or Open would
        // switch to it.
        w.cmdBranch_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Branch not selected")});
        QCOMPARE(boxes->lastStyle(), 64);
        QCOMPARE(boxes->lastText(),
                 QStringLiteral("You must select one entry from the list. Please select and then click open."));
        QVERIFY(w.isVisible());
        QCOMPARE(GenModule::ReadIni(QStringLiteral("sortCode")), QStringLiteral("10001"));
        QCOMPARE(GenModule::branchName, QStringLiteral("Cairo Road"));
    }

    void settingsFileThatCannotBeWritten()
    {
        frmOpenBranches w;
        w.show();
        // Row 1 is 10002, unlike the current 10001, so a GenModule changed ahead of the failed
        // write would show.
        choose(&w, 1);
        // Here "configs.ini" is a folder: the settings file cannot be written.
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("configs.ini")));
        const QString home = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        w.cmdBranch_Click();
        // Goes back before the checks: a failed QCOMPARE returns at once and would leave the later
        // tests in the temporary folder.
        QDir::setCurrent(home);
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Branch not saved")});
        QCOMPARE(boxes->lastStyle(), 48);
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
        QCOMPARE(GenModule::branchName, QStringLiteral("Cairo Road"));
        QVERIFY(w.isVisible());
    }

    void sortCodeHoldingALineBreak()
    {
        // Written as stored, the rest of the sort code became a key of its own.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES (?, 'Broken')"),
                          {QStringLiteral("10004\nX=1")}));
        GenModule::allowedBranches = QStringLiteral("00000,10004\nX=1");
        QFile f(QStringLiteral("configs.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The whole file is kept, so an added line is caught as well as a changed sort code.
        const QByteArray before = f.readAll();
        f.close();
        frmOpenBranches w;
        w.show();
        // value(1) gives an empty string when the list is too short, so the check fails instead of
        // reading past the end.
        QCOMPARE(entries(&w).value(1), QStringLiteral("10004\nX=1\tBroken"));
        choose(&w, 1);
        w.cmdBranch_Click();
        // Removed before the checks, because a failed one returns and would leave the row for the
        // tests that follow.
        env->exec(QStringLiteral("DELETE FROM branches WHERE BranchName = 'Broken'"));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Branch not saved")});
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
        QCOMPARE(GenModule::branchName, QStringLiteral("Cairo Road"));
        QVERIFY(w.isVisible());
    }

    void cancelChangesNothing()
    {
        QPointer<frmOpenBranches> w = new frmOpenBranches;
        w->show();
        // A row is chosen first, so Cancel has a real choice to discard.
        choose(w, 1);
        w->cmdCancel_Click();
        QVERIFY(!w->isVisible());
        QCOMPARE(GenModule::ReadIni(QStringLiteral("sortCode")), QStringLiteral("10001"));
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
        QCOMPARE(GenModule::branchName, QStringLiteral("Cairo Road"));
    }

    void refusedListShowsBranchesError()
    {
        // The account is asked for with INSERT alone, so reading the branches is refused. The
        // process id keeps the account names of runs at the same time apart.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pqt_brro_%1").arg(QCoreApplication::applicationPid()),
                                       QStringLiteral("INSERT")));
        frmOpenBranches w;
        // The general data error comes first and the window's own box second. The outer
        // parentheses stop the macro from splitting its arguments at the comma inside the braces.
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Error on data access"), QStringLiteral("Branches Error")}));
        QCOMPARE(boxes->lastStyle(), 48);
        QVERIFY(entries(&w).isEmpty());
    }
};

QTEST_MAIN(tst_openbranches)
#include "tst_openbranches.moc"
