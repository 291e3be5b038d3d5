// The administration windows inside the main window: each opens from its command
// as a child window at a usable size, once, and the alert window and the wizard
// come through the hooks the program installs at start.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/AdminWindows.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

using namespace LoginFixture;

// Runs opensInside once for each row of opensInside_data. The test environment is made once and
// shared by all rows, while program state, privileges, hooks and the dialog recorder are set up
// afresh before each row and taken down after it.
class tst_adminmain : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made in init and deleted in cleanup, so a box recorded in one row cannot fail the next.
    Platform::RecordingDialogService *boxes = nullptr;

    // Finds a child window by the object name of the widget inside it; nullptr when there is none.
    // A frame without a widget is passed over.
    static QMdiSubWindow *frameOf(frmMain *main, const QString &name)
    {
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == name)
                return sub;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("adminmain"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
    }
    void init()
    {
        TestEnv::resetProgramState();
        // Comes after the reset, which could otherwise undo it. The flags are pointers to the
        // program's own strings, so this grants every listed privilege directly.
        for (const auto &f : GenModule::privilegeFlags())
            *f.flag = QStringLiteral("yes");
        boxes = new Platform::RecordingDialogService;
        AdminWindows::install();
    }
    void cleanup()
    {
        GenModule::setTasksWindowHook({});
        // Runs even when a check in the test failed and returned early. The windows go before the
        // recorder, so a box raised while they close still finds it alive.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void opensInside_data()
    {
        QTest::addColumn<QString>("command"); // a menu item or toolbar key
        QTest::addColumn<QString>("window");
        QTest::newRow("users") << "mnuUsers" << "frmUsers";
        QTest::newRow("groups") << "mnuUsergroups" << "frmGroups";
        QTest::newRow("group settings button") << "GroupSettings" << "frmGroups";
        QTest::newRow("configure window") << "mnuConfigurationsConfigWindow" << "frmConfigureWindow";
        // Rows with an empty command have no action to trigger; opensInside recognises them by
        // window name and calls the hook functions instead.
        QTest::newRow("alerts") << "" << "frmTasks";
        QTest::newRow("wizard") << "" << "frmSystemConfigurator";
    }
    void opensInside()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        frmMain *main = frmMain::load();
        main->resize(1000, 760);
        main->show();
        // Opens the window twice on purpose: the second time must bring back the first frame, so
        // the count below has to be 1, not 2.
        for (int i = 0; i < 2; ++i) {
            if (window == QLatin1String("frmTasks"))
                GenModule::tasksWindow(true);
            else if (window == QLatin1String("frmSystemConfigurator"))
                GenModule::showSetupWizard();
            else
                main->findChild<QAction *>(command)->trigger();
        }
        QMdiSubWindow *sub = frameOf(main, window);
        QVERIFY2(sub, qPrintable(window));
        QVERIFY(sub->isVisible());
        QVERIFY(sub->widget()->isVisible());
        int frames = 0;
        for (QMdiSubWindow *s : main->mdiArea()->subWindowList())
            frames += s->widget() && s->widget()->objectName() == window;
        QCOMPARE(frames, 1);
        const QSize size = sub->widget()->size();
        QVERIFY2(size.width() >= sub->widget()->minimumSizeHint().width()
                     && size.height() >= sub->widget()->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        // A fixed floor is checked as well, because a plain QWidget without a layout has an
        // invalid minimum size hint of -1 by -1, which any size would satisfy.
        QVERIFY(size.width() >= 400 && size.height() >= 250);
        QVERIFY(boxes->boxes.isEmpty());
    }
};

QTEST_MAIN(tst_adminmain)
#include "tst_adminmain.moc"
