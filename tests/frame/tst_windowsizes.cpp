// Every command of the main window, with every right granted, opens its window at a
// usable size: a window without a size hint used to open inside the main window as a
// bare title bar. The commands are read from the menus and the toolbar themselves, so
// a window added later is covered without touching this file.
#include "LoginFixture.h"
#include "MainCommands.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "dispatch/WatchedFolder.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"
#include "core/ChildWindows.h"
#include "reports/frmReportsViewer.h"
#include "reports/ReportViewer.h"

#include <QAction>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

QString describe(const QWidget *w)
{
    return w->objectName() + QStringLiteral(" (") + w->metaObject()->className() + QLatin1Char(')');
}

} // namespace

class tst_windowsizes : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;


private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("windowsizes"));
        REQUIRE_ENV(*env);
        QVERIFY(MainCommands::prepare(*env));
    }
    void cleanupTestCase()
    {
        MainCommands::release();
        env.reset();
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QSize>("screen"); // the main window fills a screen of this size
        // The main window is made here only to read its commands.
        TestEnv::resetProgramState();
        QPointer<frmMain> main = frmMain::load();
        for (const QSize &screen : {QSize(1280, 800), QSize(1024, 768)})
            for (const QString &command : MainCommands::windowCommands(main))
                QTest::addRow("%s %dx%d", qPrintable(command), screen.width(), screen.height())
                    << command << screen;
        delete main;
        LoginFixture::disposeWindows();
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QSize, screen);
        TestEnv::resetProgramState();
        MainCommands::grantEverything();
        boxes = new Platform::RecordingDialogService;
        QPointer<frmMain> main = frmMain::load();
        // Less the window manager's title bar and the desktop's panel.
        main->setGeometry(0, 0, screen.width(), screen.height() - 60);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        const QList<QWidget *> before = QApplication::topLevelWidgets();
        // A command that asks something modally gets its answer at once.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        closer.start(0);
        auto *action = main->findChild<QAction *>(command);
        QVERIFY(action);
        action->trigger();
        QCoreApplication::processEvents();
        closer.stop();

        QMdiArea *area = main->mdiArea();
        const QSize room = area->viewport()->size();
        QStringList tooSmall;
        for (QMdiSubWindow *sub : area->subWindowList()) {
            QWidget *w = sub->widget();
            if (!w || !sub->isVisible())
                continue;
            // The frame holds the window at no less than its minimum and its contents'
            // size hint (as far as the main window has room).
            const QSize inside = w->size();
            const QSize want = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(room - QSize(40, 60));
            if (!w->sizeHint().isValid() || inside.width() < want.width() || inside.height() < want.height()
                || inside.height() < 100)
                tooSmall << describe(w) + QStringLiteral(": %1x%2, wants %3x%4")
                                              .arg(inside.width())
                                              .arg(inside.height())
                                              .arg(w->sizeHint().width())
                                              .arg(w->sizeHint().height());
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (before.contains(w) || !w->isVisible() || w == main)
                continue;
            const QSize want = w->sizeHint().expandedTo(w->minimumSize());
            if (!w->sizeHint().isValid() || w->width() < want.width() || w->height() < want.height())
                tooSmall << describe(w) + QStringLiteral(": %1x%2 by itself").arg(w->width()).arg(w->height());
        }
        QVERIFY2(tooSmall.isEmpty(), qPrintable(tooSmall.join(QStringLiteral("; "))));

        // Every frame lies wholly inside the main window's area, every window by
        // itself wholly on the screen, and a report page fits across its viewer.
        QStringList outside;
        const QRect inside = area->viewport()->rect();
        for (QMdiSubWindow *sub : area->subWindowList())
            if (sub->isVisible() && !inside.contains(sub->geometry()))
                outside << describe(sub->widget()) + QStringLiteral(" at %1,%2 %3x%4 in %5x%6")
                                                         .arg(sub->x())
                                                         .arg(sub->y())
                                                         .arg(sub->width())
                                                         .arg(sub->height())
                                                         .arg(inside.width())
                                                         .arg(inside.height());
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (before.contains(w) || !w->isVisible() || w == main)
                continue;
            const QRect free = w->screen()->availableGeometry().intersected(QRect(QPoint(0, 0), screen));
            if (!free.contains(w->frameGeometry()))
                outside << describe(w) + QStringLiteral(" at %1,%2 %3x%4 by itself")
                                             .arg(w->frameGeometry().x())
                                             .arg(w->frameGeometry().y())
                                             .arg(w->frameGeometry().width())
                                             .arg(w->frameGeometry().height());
        }
        for (ReportViewer *viewer : main->findChildren<ReportViewer *>()) {
            auto *pages = viewer->findChild<QAbstractScrollArea *>(QStringLiteral("pageView"));
            if (viewer->isVisible() && viewer->pageCount() > 0 && pages->horizontalScrollBar()->maximum() > 0)
                outside << QStringLiteral("a report page is wider than its viewer at %1%").arg(viewer->zoomPercent());
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
    }
    // Windows opened one after another are placed one below and right of the
    // other; the later ones must not be put past the main window's edges.
    void windowsOpenedInTurnStayInside_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void windowsOpenedInTurnStayInside()
    {
        QFETCH(QSize, screen);
        TestEnv::resetProgramState();
        MainCommands::grantEverything();
        boxes = new Platform::RecordingDialogService;
        QPointer<frmMain> main = frmMain::load();
        main->setGeometry(0, 0, screen.width(), screen.height() - 60);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QStringList outside;
        for (const char *command : {"mnuRecordsBranchesRegister", "mnuRecordsAccountTypes", "mnuReportsOrdersAll",
                                    "mnuOrderControlsReview", "mnuOrderControlsAuthorize", "mnuRecordsCurrencies",
                                    "mnuReportsOrdersAllSent", "mnuRecordsClientsRegister"}) {
            main->findChild<QAction *>(QLatin1String(command))->trigger();
            QCoreApplication::processEvents();
            const QRect inside = main->mdiArea()->viewport()->rect();
            QMdiSubWindow *sub = main->mdiArea()->activeSubWindow();
            QVERIFY2(sub, command);
            if (!inside.contains(sub->geometry()))
                outside << QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                               .arg(QLatin1String(command))
                               .arg(sub->x())
                               .arg(sub->y())
                               .arg(sub->width())
                               .arg(sub->height())
                               .arg(inside.width())
                               .arg(inside.height());
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
    }

    // A window by itself is brought wholly onto the screen, whatever size and
    // place it asked for.
    void placedOnScreen_data()
    {
        QTest::addColumn<QRect>("asked");
        QTest::newRow("below the bottom") << QRect(100, 500, 400, 300);
        QTest::newRow("past the right edge") << QRect(700, 10, 400, 300);
        QTest::newRow("taller than the screen") << QRect(0, 0, 400, 2000);
        QTest::newRow("above and left") << QRect(-50, -80, 300, 200);
    }
    void placedOnScreen()
    {
        QFETCH(QRect, asked);
        QWidget w;
        w.setGeometry(asked);
        ChildWindows::placeOnScreen(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect free = w.screen()->availableGeometry();
        QVERIFY2(free.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())));
    }

    // The lists that other windows print open in the shared report viewer.
    void reportViewer()
    {
        TestEnv::resetProgramState();
        MainCommands::grantEverything();
        boxes = new Platform::RecordingDialogService;
        QPointer<frmMain> main = frmMain::load();
        main->resize(1240, 720);
        main->show();
        Reports::load_Reports(QStringLiteral("AccountTypes"), QStringLiteral("SELECT * FROM accounttypes"), {});
        QCoreApplication::processEvents();
        auto *viewer = ChildWindows::find(QStringLiteral("frmReportsViewer"));
        QVERIFY(viewer);
        QVERIFY(qobject_cast<QMdiSubWindow *>(viewer->parentWidget()));
        const QSize want = viewer->sizeHint().boundedTo(main->mdiArea()->viewport()->size() - QSize(40, 60));
        QVERIFY2(viewer->sizeHint().isValid() && viewer->height() >= 300 && viewer->width() >= want.width()
                     && viewer->height() >= want.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(viewer->width()).arg(viewer->height())));
    }
    void cleanup()
    {
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
};

QTEST_MAIN(tst_windowsizes)
#include "tst_windowsizes.moc"
