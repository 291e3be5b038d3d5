// The splash, about and help windows, and the context help of the frame's windows.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "frame/Twips.h"
#include "frame/frmAbout.h"
#include "frame/frmChangePassword.h"
#include "frame/frmHelpAssistant.h"
#include "frame/frmLogin.h"
#include "frame/frmMain.h"
#include "frame/frmOpenBranches.h"
#include "frame/frmSplash.h"
#include "core/helpAssistantModule.h"
#include "platform/RecordingDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Opens the splash, about, help, login, password and branches windows on a test database and
// checks what they show, where help appears and when windows go away. Most tests set program state
// in GenModule or a stored setting, open a window or send it an event, and then ask helpShown(),
// helpTitle() and helpText(), which look the help window up afresh through ChildWindows on each
// call. Program state and stored settings are separate sources, and several tests give them
// different values to show which one a window reads. init() resets both, so a test must set what
// it needs before it makes its windows.
frmHelpAssistant *helpWindow()
{
    return ChildWindows::findWindow<frmHelpAssistant>(QStringLiteral("frmHelpAssistant"));
}

// A window that does not exist and one that is hidden both count as no help.
bool helpShown()
{
    frmHelpAssistant *h = helpWindow();
    return h && h->isVisible();
}

// Use only once helpShown() is true: without a window, helpWindow() is null and this crashes.
QString helpTitle() { return helpWindow()->findChild<QLineEdit *>(QStringLiteral("txtTitle"))->text(); }
// toPlainText() parts paragraphs with a line feed, whatever separator the text was given with; the
// tests rely on that when they compare or count paragraphs.
QString helpText() { return helpWindow()->findChild<QTextEdit *>(QStringLiteral("rtfMessage"))->toPlainText(); }

} // namespace

class tst_helpwindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // No test here reads the recorded boxes; the service stands in so that a message box is
    // recorded instead of waiting for a click.
    Platform::RecordingDialogService *boxes = nullptr;

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("helpwin"));
        REQUIRE_ENV(*env);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('00000', 'Head Office')")));
    }
    void init()
    {
        TestEnv::resetProgramState();
        // The settings outlive a test. Without this, the No that hideMeHoldsForTheNextRun() leaves
        // behind, or a corner or colour set by another test, would carry over.
        for (const char *key : {"ShowHelp", "HelpColor", "HelpPosition"})
            QVERIFY(LoginFixture::removeSetting(QLatin1String(key)));
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void splashShowsBankOpensMainAndClosesOnce()
    {
        GenModule::bankName = QStringLiteral("Example Bank");
        GenModule::bankInitials = QStringLiteral("EB");
        // The sort code differs between program state (10001) and settings (10009), which shows
        // that the splash reads the state. The about window does the opposite.
        GenModule::sortCode = QStringLiteral("10001");
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10009"));
        QPointer<frmSplash> splash = new frmSplash;
        splash->show();
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("lblBankName"))->text(), QStringLiteral("Example Bank"));
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("lblBankInitials"))->text(), QStringLiteral("EB"));
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("lblSortCode"))->text(), QStringLiteral("10001"));
        // Showing the splash is what opens the main window, before the timer has ticked.
        QVERIFY(frmMain::instance() && frmMain::instance()->isVisible());

        auto *timer = splash->findChild<QTimer *>(QStringLiteral("tmrSplash"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        // Called directly, so the test does not wait the two seconds.
        splash->tmrSplash_Timer();
        QVERIFY(!timer->isActive()); // no second tick
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!splash);
        QVERIFY(frmMain::instance()->isVisible());
    }

    void aboutShowsSettingsAndClosesOnClick()
    {
        GenModule::sortCode = QStringLiteral("10001");
        // Here the setting, 10003, must win over the 10001 in program state.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10003"));
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        env->setSetting(QStringLiteral("bankInitials"), QStringLiteral("EB"));
        QPointer<frmAbout> about = new frmAbout;
        about->show();
        QCOMPARE(about->findChild<QLabel *>(QStringLiteral("lblSortCode"))->text(), QStringLiteral("10003"));
        QCOMPARE(about->findChild<QLabel *>(QStringLiteral("lblBankName"))->text(), QStringLiteral("Example Bank"));
        QCOMPARE(about->findChild<QLabel *>(QStringLiteral("lblBankInitials"))->text(), QStringLiteral("EB"));
        QVERIFY(!about->findChild<QTextEdit *>(QStringLiteral("txtMsg"))->toPlainText().isEmpty());
        // A text edit takes its mouse events in its viewport, so the click has to go there. A
        // click on the message must close the window just as one beside it, not be swallowed by
        // the text.
        QTest::mouseClick(about->findChild<QTextEdit *>(QStringLiteral("txtMsg"))->viewport(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!about);
    }

    // The comparison is exact: yes in lower case counts as off, just like No.
    void helpOnlyWhileShowHelpIsYes_data()
    {
        QTest::addColumn<QString>("showHelp");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("yes in lower case") << "yes" << false;
        QTest::newRow("No") << "No" << false;
    }
    void helpOnlyWhileShowHelpIsYes()
    {
        QFETCH(QString, showHelp);
        QFETCH(bool, shown);
        GenModule::ShowHelp = showHelp;
        helpAssistantModule::ShowHelpAssistant(QStringLiteral("Title"), QStringLiteral("one\rtwo"),
                                               QStringLiteral("normal"));
        QCOMPARE(helpShown(), shown);
        if (shown) {
            QCOMPARE(helpTitle(), QStringLiteral("Title"));
            QCOMPARE(helpText(), QStringLiteral("one\ntwo"));
            QCOMPARE(helpWindow()->windowTitle(), QStringLiteral("Help Assistant"));
        }
    }

    void hideMeHoldsForTheNextRun()
    {
        helpAssistantModule::ShowHelpAssistant(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("normal"));
        QVERIFY(helpShown());
        helpWindow()->cmdHideMe_Click();
        QVERIFY(!helpShown());
        // The choice is kept twice: in memory for this run and in the settings for the next.
        QCOMPARE(GenModule::ShowHelp, QStringLiteral("No"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("ShowHelp")), QStringLiteral("No"));
        helpAssistantModule::ShowHelpAssistant(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("normal"));
        QVERIFY(!helpShown());

        // The next run: once the main window read the setting, the login's
        // user-name field shows no help.
        LoginFixture::disposeWindows();
        TestEnv::resetProgramState();
        // Emptied as in a fresh run, so that the value has to come from the setting, which the
        // main window reads when it opens.
        GenModule::ShowHelp = QString();
        frmMain::load()->show();
        auto *login = new frmLogin;
        // Sent by hand, so the handler runs though the login window is neither shown nor active.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(login->findChild<QLineEdit *>(QStringLiteral("txtUserName")), &focus);
        QVERIFY(!helpShown());
    }

    // Help is switched on by the main window's opening; a login window of its own
    // must not switch it on before that.
    void loginHelpOnlyOnceTheMainWindowOpened_data()
    {
        // The setting is Yes in both rows. The one difference is whether the main window was
        // opened, since that is what brings the setting into the program state.
        QTest::addColumn<bool>("mainOpened");
        QTest::addColumn<bool>("helpExpected");
        QTest::newRow("first login of the run") << false << false;
        QTest::newRow("login shown again after the main window opened") << true << true;
    }
    void loginHelpOnlyOnceTheMainWindowOpened()
    {
        QFETCH(bool, mainOpened);
        QFETCH(bool, helpExpected);
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("Yes"));
        GenModule::ShowHelp = QString();
        if (mainOpened)
            frmMain::load()->show();
        auto *login = new frmLogin;
        login->show();
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(login->findChild<QWidget *>(QStringLiteral("txtUserName")), &focus);
        QCOMPARE(helpShown(), helpExpected);
    }

    // The right and bottom corners subtract the help window's size and a margin from the main
    // window's. Worked out, Bottom Left is (0, 2650), Bottom Right (4050, 2650) and Top Right
    // (4200, 0). A text that matches no corner, such as Centre or top left in lower case, gives
    // (0, 2850).
    void cornerPosition_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QPoint>("twips"); // for a main window of 9000 x 7500 twips and a help window of 4500 x 3000
        QTest::newRow("Bottom Left") << "Bottom Left" << QPoint(0, 7500 - (3000 + 1850));
        QTest::newRow("Bottom Right") << "Bottom Right" << QPoint(9000 - (4500 + 450), 7500 - (3000 + 1850));
        QTest::newRow("Top Left") << "Top Left" << QPoint(0, 0);
        QTest::newRow("Top Right") << "Top Right" << QPoint(9000 - (4500 + 300), 0);
        QTest::newRow("Centre") << "Centre" << QPoint(0, 7500 - (3000 + 1650));
        QTest::newRow("case counts") << "top left" << QPoint(0, 7500 - (3000 + 1650));
    }
    void cornerPosition()
    {
        QFETCH(QString, position);
        QFETCH(QPoint, twips);
        // At 96 dots per inch 15 twips make a pixel, so the main window of 9000 x 7500 twips is
        // 600 x 500 pixels.
        auto px = [](int t) { return Twips::toPixels(t); };
        const QPoint at = frmHelpAssistant::cornerPosition(position, QSize(px(9000), px(7500)),
                                                           QSize(px(4500), px(3000)));
        // Each term is rounded on its own, so allow a pixel per term.
        QVERIFY2(qAbs(at.x() - px(twips.x())) <= 2 && qAbs(at.y() - px(twips.y())) <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    }

    void helpSitsInItsCornerOfTheMainWindow()
    {
        env->setSetting(QStringLiteral("HelpPosition"), QStringLiteral("Top Right"));
        frmMain *main = frmMain::load();
        main->resize(900, 700);
        main->show();
        helpAssistantModule::ShowHelpAssistant(QStringLiteral("T"), QStringLiteral("t"), QStringLiteral("normal"));
        // Help opens inside the main window's MDI area, so its parent must be a sub-window, and
        // that is what gets placed.
        auto *sub = qobject_cast<QMdiSubWindow *>(helpWindow()->parentWidget());
        QVERIFY(sub);
        QCOMPARE(sub->mdiArea(), main->mdiArea());
        // Measured from the main window's frame, not from the MDI area. With a frame 900 pixels
        // wide, a sub-window of 300 and 96 dots per inch, x is 900 - (300 + 20) = 580.
        QCOMPARE(sub->pos(), QPoint(main->frameGeometry().width() - (sub->width() + Twips::toPixels(300, main)), 0));
    }

    // The setting is a decimal number with red in the lowest byte: 255 is red, 16711680 is
    // 0xFF0000 and so blue, 32768 is 0x8000 and so green 128. Text, negative numbers and anything
    // above 0xFFFFFF, such as 16777216, give the fallback colour.
    void helpColour_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QColor>("colour"); // invalid: the tool-tip colour
        QTest::newRow("red") << "255" << QColor(255, 0, 0);
        QTest::newRow("blue") << "16711680" << QColor(0, 0, 255);
        QTest::newRow("mixed") << "32768" << QColor(0, 128, 0);
        QTest::newRow("system tool-tip colour") << "-2147483624" << QColor();
        QTest::newRow("not a number") << "yellow" << QColor();
        QTest::newRow("out of range") << "16777216" << QColor();
    }
    void helpColour()
    {
        QFETCH(QString, setting);
        QFETCH(QColor, colour);
        const QColor toolTip = QApplication::palette().color(QPalette::ToolTipBase);
        QCOMPARE(frmHelpAssistant::colorFromSetting(setting, toolTip), colour.isValid() ? colour : toolTip);
    }

    // helpColour() tests the conversion alone; this shows that its result reaches the window's
    // background.
    void helpColourFromSettings()
    {
        env->setSetting(QStringLiteral("HelpColor"), QStringLiteral("255"));
        helpAssistantModule::ShowHelpAssistant(QStringLiteral("T"), QStringLiteral("t"), QStringLiteral("normal"));
        QCOMPARE(helpWindow()->palette().color(QPalette::Window), QColor(255, 0, 0));
    }

    void fieldKeepsFocusWhenHelpShows()
    {
        frmMain *main = frmMain::load();
        main->resize(900, 700);
        main->show();
        // focusWidget() gives null unless a window of the program is active.
        QApplication::setActiveWindow(main);
        auto *form = new QWidget;
        auto *field = new QLineEdit(form);
        auto *button = new QLineEdit(form);
        helpAssistantModule::onMouseOver(button, [] {
            helpAssistantModule::ShowHelpAssistant(QStringLiteral("F"), QStringLiteral("f"), QStringLiteral("normal"));
        });
        ChildWindows::show(form);
        // Remembered before help appears: help becomes a sub-window of the same area and must not
        // take over as the active one.
        QMdiSubWindow *formSub = main->mdiArea()->activeSubWindow();
        field->setFocus();
        // Activation and focus changes may still be queued. They have to settle before the first
        // check, and again after help shows, or a late loss of focus would go unseen.
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), field);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(button, &enter);
        QApplication::processEvents();
        QVERIFY(helpShown());
        QCOMPARE(helpTitle(), QStringLiteral("F"));
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(main->mdiArea()->activeSubWindow(), formSub);
    }

    // The texts are compared by their beginning and their number of paragraphs, so the beginnings
    // must match the windows' wording letter for letter, odd spellings included.
    void contextHelpOfTheFrame_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("onFocus"); // else when the mouse comes over it
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<int>("paragraphs");
        QTest::newRow("login user name") << "frmLogin" << "txtUserName" << true << "User name"
                                         << "Input your user name always before longing" << 1;
        QTest::newRow("old password") << "frmChangePassword" << "txtOldPass" << true << "Old Password"
                                      << "In this text box you will be expected to input your old Password." << 3;
        QTest::newRow("new password") << "frmChangePassword" << "txtNewPass" << true << "New Password"
                                      << "In this text box you will be expected to input your New Password." << 3;
        QTest::newRow("confirm password") << "frmChangePassword" << "txtConfirmPass" << true << "Confirm Password"
                                          << "In this text box you will be expected to Confirm Password" << 3;
        QTest::newRow("change button") << "frmChangePassword" << "cmdChange" << false << "Change Button"
                                       << "After confirming your password" << 2;
        QTest::newRow("cancel password") << "frmChangePassword" << "cmdCancel" << false << "Cancel Button"
                                         << "In order to reject your changes" << 3;
        QTest::newRow("open branch") << "frmOpenBranches" << "cmdBranch" << false << "Open Branch"
                                     << "This Button is used to open the branch" << 2;
        QTest::newRow("cancel branch") << "frmOpenBranches" << "cmdCancel" << false << "Cancel"
                                       << "This Button is used to either cancel your choise" << 1;
        QTest::newRow("branch list") << "frmOpenBranches" << "lstBranches" << false << "Branches"
                                     << "This list box shows all the branches" << 2;
    }
    void contextHelpOfTheFrame()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(bool, onFocus);
        QFETCH(QString, title);
        QFETCH(QString, textStart);
        QFETCH(int, paragraphs);
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("Yes"));
        // The code of the branch added in initTestCase(), so that the branches window has one to
        // list.
        GenModule::allowedBranches = QStringLiteral("00000");
        QWidget *w = nullptr;
        // The last case takes every other name, so a further window in the data needs its own
        // branch here.
        if (window == QLatin1String("frmLogin"))
            w = new frmLogin;
        else if (window == QLatin1String("frmChangePassword"))
            w = new frmChangePassword;
        else
            w = new frmOpenBranches;
        w->show();
        QWidget *c = w->findChild<QWidget *>(control);
        QVERIFY(c);
        // Text fields answer to the focus, buttons and the list to the mouse. Both events are sent
        // by hand, so neither the real focus nor the pointer's place matters.
        if (onFocus) {
            QFocusEvent focus(QEvent::FocusIn);
            QApplication::sendEvent(c, &focus);
        } else {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(c, &enter);
        }
        QVERIFY(helpShown());
        QCOMPARE(helpTitle(), title);
        QVERIFY2(helpText().startsWith(textStart), qPrintable(helpText()));
        // Splitting gives one part more than there are line feeds: a text without any counts as 1,
        // and a trailing one would add an empty paragraph.
        QCOMPARE(int(helpText().split(QLatin1Char('\n')).size()), paragraphs);
    }
};

QTEST_MAIN(tst_helpwindows)
#include "tst_helpwindows.moc"
