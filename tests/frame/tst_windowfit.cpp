// On the least screen the program is made for (1024 x 768), whatever size the
// settings give the main window, every window opens wholly on the screen or
// inside the main window's area, and no field lies over another or is squeezed
// below its least size: as the window opens, at its least size and maximised.
#include "LoginFixture.h"
#include "MainCommands.h"
#include "TestEnv.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "core/helpAssistantModule.h"
#include "dispatch/WatchedFolder.h"
#include "frame/frmLogin.h"
#include "frame/frmMain.h"
#include "platform/RecordingDialogs.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using namespace LoginFixture;

namespace {

// main() writes this size into the offscreen platform's configuration and initTestCase() checks
// that it took effect, so both must use this one constant.
const QSize kScreen(1024, 768);

// Names a widget in the fault texts by object name and class; the class still tells something when
// the object name is empty.
QString describe(const QWidget *w)
{
    return w->objectName() + QStringLiteral(" (") + QLatin1String(w->metaObject()->className()) + QLatin1Char(')');
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Decides what crowded() looks at. QAbstractButton takes in push buttons, check boxes and radio
// buttons, and QAbstractItemView lists, tables and trees. Labels, frames and group boxes are left
// out, so a frame around its fields is not reported as lying over them.
bool isInput(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w)
           || qobject_cast<const QAbstractButton *>(w);
}

// A part of another input (a combo's text box, a list's editor, a tab bar's
// scroll buttons) or of a scrolled area, which may lie past the window's edge by
// design.
bool partOfAnother(const QWidget *w, const QWidget *window)
{
    // The climb ends below the window, so the window's own class never excuses its fields.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (isInput(p) || qobject_cast<const QScrollArea *>(p) || qobject_cast<const QTabBar *>(p))
            return true;
    return false;
}

// The fields that lie over another, run past the window or are squeezed.
QStringList crowded(QWidget *window, const QString &when)
{
    // Collects the fields first and then tests each for three faults: past the window's edge,
    // smaller than its least size, over another field. It returns texts and fails nothing itself,
    // so the caller can add up the faults of several windows and sizes; an empty list means none.
    // The word in `when` tells the passes apart.
    QList<QWidget *> fields;
    // isVisibleTo() leaves out fields on hidden pages or steps, which may share the same place
    // without ever being seen together.
    for (QWidget *w : window->findChildren<QWidget *>())
        if (isInput(w) && w->isVisibleTo(window) && !partOfAnother(w, window))
            fields << w;
    // Fields can have different parents, so their places compare only after being mapped to the
    // window's coordinates.
    auto at = [window](const QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    QStringList out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QWidget *f = fields[i];
        if (!window->rect().contains(at(f)))
            out << when + QStringLiteral(": ") + describe(f) + QStringLiteral(" at ") + rectText(at(f))
                       + QStringLiteral(" runs past ") + describe(window) + QLatin1Char(' ') + rectText(window->rect());
        // A widget without a hint gives -1 x -1, which the expandedTo() below raises to at least
        // 0.
        QSize least = f->minimumSizeHint();
        // With the Ignored policy a layout pays no heed to the hint, so it sets no lower limit in
        // that direction; a minimum size set on the widget still counts.
        if (f->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            least.setWidth(0);
        if (f->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
            least.setHeight(0);
        // The widget's own limits win over the hint: a hint of 80 x 24 with a maximum width of 40
        // gives 40 x 24, so a button made narrow on purpose is no fault.
        least = least.expandedTo(f->minimumSize()).boundedTo(f->maximumSize());
        if (f->width() < least.width() || f->height() < least.height())
            out << when + QStringLiteral(": ") + describe(f) + QStringLiteral(" squeezed to %1x%2 (least %3x%4)")
                                                             .arg(f->width())
                                                             .arg(f->height())
                                                             .arg(least.width())
                                                             .arg(least.height());
        // Starting at i + 1 names each pair once. Fields that merely touch do not intersect: one
        // at x 0 with width 100 ends at 99, and its neighbour may start at 100.
        for (qsizetype j = i + 1; j < fields.size(); ++j)
            if (at(f).intersects(at(fields[j])))
                out << when + QStringLiteral(": ") + describe(f) + QStringLiteral(" over ") + describe(fields[j]);
    }
    return out;
}

// Handling one round of events can post more, as when a resize leads to a new layout, so a few
// rounds run before sizes are read. It does not wait for timers that are due later.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Opens the program's windows on the small offscreen screen made by main() and measures them.
// openMain() brings up a fresh main window with chosen settings, a menu action or a direct call
// opens the window to test, and crowded() reports on its fields. windows() gathers the faults of
// all sizes before failing, so a single run shows everything wrong with a command. cleanup()
// disposes of the windows, which the tests do not own or delete themselves.
class tst_windowfit : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Made by openMain(), or by windows() for the login, and deleted by cleanup(). A test must
    // therefore call openMain() only once.
    Platform::RecordingDialogService *boxes = nullptr;


    // The main window's place and size in twips as each kind of workstation has them.
    void useSettings(const QString &kind)
    {
        // Keys and values are paired by position. A pixel is 15 twips at 96 dpi, so "far and huge"
        // asks for 6000 x 4000 pixels with the top at -200.
        const QStringList keys{"MainLeft", "MainTop", "MainWidth", "MainHeight"};
        // Stays empty for "wizard", and the loop then removes the four keys, which an earlier row
        // may have written.
        QStringList values;
        if (kind == QLatin1String("run.sh"))
            values = {"300", "300", "18600", "10800"}; // 1240 x 720 pixels
        else if (kind == QLatin1String("fits"))
            values = {"150", "150", "15000", "10500"}; // 10,10 1000 x 700 pixels
        else if (kind == QLatin1String("far and huge"))
            values = {"40000", "-3000", "90000", "60000"};
        // The set-up wizard writes none: 6500 twips each, 433 x 433 pixels.
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (values.isEmpty())
                QVERIFY(removeSetting(keys[i]));
            else
                env->setSetting(keys[i], values[i]);
    }

    // The order matters: the reset comes before the rights are granted, and the settings are
    // written before frmMain::load(), so the window finds them. Gives null if the window is not
    // exposed in time, so callers check the result before using it.
    frmMain *openMain(const QString &settings)
    {
        TestEnv::resetProgramState();
        MainCommands::grantEverything();
        boxes = new Platform::RecordingDialogService;
        useSettings(settings);
        frmMain *main = frmMain::load();
        main->show();
        if (!QTest::qWaitForWindowExposed(main))
            return nullptr;
        settle();
        return main;
    }

private slots:
    void initTestCase()
    {
        // Stops the run if the screen configuration was not taken up; on a larger screen the other
        // tests could pass without proving anything.
        QCOMPARE(QGuiApplication::primaryScreen()->size(), kScreen);
        env = std::make_unique<TestEnv>(QStringLiteral("windowfit"));
        REQUIRE_ENV(*env);
        QVERIFY(MainCommands::prepare(*env));
    }
    void cleanupTestCase()
    {
        // The commands were prepared on env, so they are released while it still exists.
        MainCommands::release();
        env.reset();
    }
    void cleanup()
    {
        // The windows go first, while the recorder is still there for any box raised as they
        // close.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }

    void mainWindow_data()
    {
        // An empty QRect is not valid and means that only fit and least size are checked; just the
        // "fits" row has an exact place to keep.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QRect>("placed"); // where the settings put it, when it fits
        QTest::newRow("run.sh") << "run.sh" << QRect();
        QTest::newRow("set-up wizard") << "wizard" << QRect();
        QTest::newRow("far and huge") << "far and huge" << QRect();
        QTest::newRow("fits") << "fits" << QRect(10, 10, 1000, 700);
    }
    void mainWindow()
    {
        QFETCH(QString, settings);
        QFETCH(QRect, placed);
        frmMain *main = openMain(settings);
        QVERIFY(main);
        // The frame with its title bar has to fit, so frameGeometry() is compared and not
        // geometry(), which leaves the frame out.
        const QRect free = main->screen()->availableGeometry();
        QVERIFY2(free.contains(main->frameGeometry()), qPrintable(rectText(main->frameGeometry())));
        // The least usable size is capped by the free area, so the test never asks for a window
        // larger than the screen.
        const QSize least = frmMain::leastUsableSize().boundedTo(free.size());
        QVERIFY2(main->width() >= least.width() && main->height() >= least.height(),
                 qPrintable(rectText(main->geometry())));
        if (placed.isValid())
            QCOMPARE(QRect(main->pos(), main->size()), placed); // pos() is the frame's
    }

    void windows_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("command"); // empty: the login window
        // This runs once ahead of the rows, outside the usual cleanup(), so it resets the state
        // and disposes of its windows itself.
        TestEnv::resetProgramState();
        QPointer<frmMain> main = frmMain::load();
        // The names are copied out before the main window is deleted; each row later finds the
        // action by name in a main window of its own.
        const QStringList commands = MainCommands::windowCommands(main);
        delete main;
        disposeWindows();
        // Both kinds of settings get one row for the login and one per command: 10 commands would
        // make 22 rows.
        for (const QString &settings : {QStringLiteral("run.sh"), QStringLiteral("wizard")}) {
            QTest::addRow("login, %s", qPrintable(settings)) << settings << QString();
            for (const QString &command : commands)
                QTest::addRow("%s, %s", qPrintable(command), qPrintable(settings)) << settings << command;
        }
    }
    void windows()
    {
        QFETCH(QString, settings);
        QFETCH(QString, command);
        // Marks what was open beforehand. For the login it has to be taken before the window is
        // made, so that the login is the one left to check below.
        QList<QWidget *> before = QApplication::topLevelWidgets();
        frmMain *main = nullptr;
        if (command.isEmpty()) {
            TestEnv::resetProgramState();
            boxes = new Platform::RecordingDialogService;
            useSettings(settings);
            (new frmLogin)->show(); // as the program opens it
        } else {
            main = openMain(settings);
            QVERIFY(main);
            // Taken again now that the main window is up, so only windows opened by the command
            // count as new.
            before = QApplication::topLevelWidgets();
            // A command that asks something modally gets its answer at once.
            QTimer closer;
            // A timer of 0 ms fires on each pass of the event loop, also in the nested loop of a
            // modal dialog. It rejects the dialog from there; with no modal dialog open the cast
            // gives null and nothing happens.
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    d->reject();
            });
            closer.start(0);
            auto *action = main->findChild<QAction *>(command);
            QVERIFY(action);
            // trigger() runs the command to its end, so one that waits in a modal dialog returns
            // only because the timer rejects it.
            action->trigger();
            settle();
            closer.stop();
        }

        QStringList faults;
        if (main) {
            QMdiArea *area = main->mdiArea();
            // Subwindows are children of the viewport, so its rect and their geometry share one
            // set of coordinates.
            const QRect room = area->viewport()->rect();
            for (QMdiSubWindow *sub : area->subWindowList()) {
                QWidget *w = sub->widget();
                if (!w || !sub->isVisible())
                    continue;
                if (!room.contains(sub->geometry()))
                    faults << describe(w) + QStringLiteral(" at ") + rectText(sub->geometry())
                                  + QStringLiteral(" in ") + rectText(room);
                faults << crowded(w, QStringLiteral("opened"));
                // Qt raises 0 x 0 to the smallest size the window allows, which is the least size
                // wanted here.
                sub->resize(0, 0);
                settle();
                faults << crowded(w, QStringLiteral("least size"));
                sub->showMaximized();
                settle();
                faults << crowded(w, QStringLiteral("maximised"));
                // Puts the window back, so it no longer fills the area while the next one is
                // measured.
                sub->showNormal();
            }
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (before.contains(w) || !w->isVisible() || w == main)
                continue;
            // A window outside the main window's area is held against the screen instead. It is
            // checked as opened and at its least size, but not maximised.
            const QRect free = w->screen()->availableGeometry();
            if (!free.contains(w->frameGeometry()))
                faults << describe(w) + QStringLiteral(" at ") + rectText(w->frameGeometry())
                              + QStringLiteral(" by itself on ") + rectText(free);
            faults << crowded(w, QStringLiteral("opened"));
            w->resize(0, 0);
            settle();
            faults << crowded(w, QStringLiteral("least size"));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The help shown while the user types in the order window stands beside it,
    // not over its fields, wherever the settings put its corner.
    void helpBesideTheOrderWindow_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("corner");
        for (const char *settings : {"run.sh", "wizard"})
            for (const char *corner : {"Bottom Left", "Bottom Right", "Top Left", "Top Right", "Centre"})
                QTest::addRow("%s, %s", settings, corner) << settings << corner;
    }
    void helpBesideTheOrderWindow()
    {
        QFETCH(QString, settings);
        QFETCH(QString, corner);
        // Lies in the settings before openMain() starts the program, as the user's choice would.
        env->setSetting(QStringLiteral("HelpPosition"), corner);
        frmMain *main = openMain(settings);
        QVERIFY(main);
        // Set after openMain(), which resets the program state first.
        GenModule::ShowHelp = QStringLiteral("Yes");
        main->findChild<QAction *>(QStringLiteral("mnuOrderControlsPlaceOrder"))->trigger();
        settle();
        QWidget *order = ChildWindows::find(QStringLiteral("frmRequestOrder"));
        QVERIFY(order);
        helpAssistantModule::ShowHelpAssistant(QStringLiteral("Client No"), QStringLiteral("Pick the client."),
                                               QStringLiteral("Normal"));
        settle();
        QWidget *help = ChildWindows::find(QStringLiteral("frmHelpAssistant"));
        QVERIFY(help && help->isVisible());
        // The parent of each window is its MDI subwindow. Its geometry includes the title bar and
        // is in the viewport's coordinates, so the two can be compared directly.
        const QRect orderFrame = order->parentWidget()->geometry(), helpFrame = help->parentWidget()->geometry();
        QVERIFY2(!helpFrame.intersects(orderFrame),
                 qPrintable(QStringLiteral("help at %1, order window at %2").arg(rectText(helpFrame), rectText(orderFrame))));
        // Standing clear of the order window is not enough: help pushed past the edge of the area
        // would pass the check above.
        QVERIFY2(main->mdiArea()->viewport()->rect().contains(helpFrame), qPrintable(rectText(helpFrame)));
        QStringList faults = crowded(help, QStringLiteral("help"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

// Written out in place of QTEST_MAIN because the platform plugin reads its configuration while
// QApplication is constructed, so file and variable must be ready before that.
int main(int argc, char **argv)
{
    // The offscreen platform's screen, made the size of the least screen.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!dir.isValid() || !f.open(QIODevice::WriteOnly))
        return 2;
    // With a pixel ratio of 1 and 96 dpi, sizes in the tests equal screen pixels and the 15 twips
    // to a pixel hold.
    f.write(QStringLiteral("{\"screens\": [{\"name\": \"least\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                           "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                .arg(kScreen.width())
                .arg(kScreen.height())
                .toUtf8());
    // Closing flushes the text to disk; Qt would otherwise find an empty or partial file.
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    tst_windowfit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
