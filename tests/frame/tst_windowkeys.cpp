// Enter presses a window's main action and Escape its Cancel or Close, through real
// key events typed into a field of the window: plain widgets have no default
// button, so these keys used to do nothing.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/frmLogin1.h"
#include "admin/frmSystemConfigurator.h"
#include "admin/frmTasks.h"
#include "core/GenModule.h"
#include "core/WindowKeys.h"
#include "dispatch/frmReceiveOrders.h"
#include "dispatch/frmReceiveTextOrders.h"
#include "dispatch/frmRecievedBooks.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "dispatch/frmSendOrderWizard.h"
#include "frame/frmAbout.h"
#include "frame/frmChangePassword.h"
#include "frame/frmLogin.h"
#include "frame/frmOpenBranches.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmRequestOrder.h"
#include "platform/RecordingDialogs.h"
#include "records/frmBranchesRegister.h"
#include "records/frmClientsRegister.h"
#include "records/frmCurrencies.h"
#include "records/frmCurrenciesListing.h"
#include "reports/ReportWindow.h"
#include "reports/frmReportsViewer.h"
#include "reports/frmSpecificClientOrderHistory.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <map>

namespace {

using Maker = std::function<QWidget *()>;

// Holds functions and not windows, so a window is constructed only when its row runs, after init()
// has signed in and set the branch. The caller gets a new widget without a parent. A name used in
// keys_data() needs an entry here, since keys() looks it up with at(), which throws for an unknown
// one.
const std::map<QString, Maker> &makers()
{
    static const std::map<QString, Maker> m = {
        {QStringLiteral("frmLogin"), [] { return new frmLogin; }},
        {QStringLiteral("frmChangePassword"), [] { return new frmChangePassword; }},
        {QStringLiteral("frmOpenBranches"), [] { return new frmOpenBranches; }},
        {QStringLiteral("frmBranchesRegister"), [] { return new frmBranchesRegister; }},
        {QStringLiteral("frmClientsRegister"), [] { return new frmClientsRegister; }},
        {QStringLiteral("frmCurrencies"), [] { return new frmCurrencies; }},
        {QStringLiteral("frmRequestOrder"), [] { return new frmRequestOrder; }},
        {QStringLiteral("frmAuthorizeOrder"), [] { return new frmAuthorizeOrder; }},
        {QStringLiteral("frmReceiveTextOrdersWithoutSeries"), [] { return new frmReceiveTextOrdersWithoutSeries; }},
        {QStringLiteral("frmSendOrderWizard"), [] { return new frmSendOrderWizard; }},
        {QStringLiteral("frmReceiveOrders"), [] { return new frmReceiveOrders; }},
        {QStringLiteral("frmReceiveTextOrders"), [] { return new frmReceiveTextOrders; }},
        {QStringLiteral("frmRecievedBooks"), [] { return new frmRecievedBooks; }},
        {QStringLiteral("frmLogin1"), [] { return new frmLogin1; }},
        {QStringLiteral("frmSystemConfigurator"), [] { return new frmSystemConfigurator; }},
        {QStringLiteral("frmTasks"), [] { return new frmTasks; }},
    };
    return m;
}

} // namespace

// Sends single keys to real windows and watches what they set off. keys() puts a spy on each
// button of a window and compares the ones clicked with the one expected, so it covers both a key
// that does nothing and a key that presses too much. escapeClosesViewingWindows() looks at the
// outcome instead, that the window is gone or hidden, and multiLineFieldKeepsEnter() tries
// WindowKeys::bind() on a bare widget. init() signs in as admin before each row and cleanup()
// disposes of the windows.
class tst_windowkeys : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // A new one for each row, so the boxes of one window never count against the next.
    Platform::RecordingDialogService *boxes = nullptr;

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("windowkeys"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        // Comes before the sign-in and the branch, which the windows made later in the row are to
        // find in place.
        TestEnv::resetProgramState();
        TestEnv::signIn(QStringLiteral("admin"));
        GenModule::sortCode = QStringLiteral("10001");
        boxes = new Platform::RecordingDialogService;
        boxes->endThrows = false;
    }
    void cleanup()
    {
        // Windows are disposed of while the recorder still exists, in case closing one raises a
        // box.
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void keys_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field"); // where the key is typed; empty for the window itself
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed"); // the button the key presses; empty for none
        auto row = [](const char *name, const char *window, const char *field, int key, const char *pressed) {
            QTest::newRow(name) << QString::fromUtf8(window) << QString::fromUtf8(field) << key
                                << QString::fromUtf8(pressed);
        };
        // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so a binding
        // that knows one of them would miss the other.
        const int enter = Qt::Key_Return, keypad = Qt::Key_Enter, esc = Qt::Key_Escape;
        row("login: enter in the password", "frmLogin", "txtPassword", enter, "cmdOkey");
        row("login: keypad enter", "frmLogin", "txtUserName", keypad, "cmdOkey");
        row("login: escape", "frmLogin", "txtUserName", esc, "cmdCancel");
        row("password change: enter", "frmChangePassword", "txtConfirmPass", enter, "cmdChange");
        row("password change: escape", "frmChangePassword", "txtOldPass", esc, "cmdCancel");
        row("branch switcher: enter", "frmOpenBranches", "", enter, "cmdBranch");
        row("branch switcher: escape", "frmOpenBranches", "", esc, "cmdCancel");
        row("branches register: enter in the search", "frmBranchesRegister", "txtSearchStr", enter, "cmdList");
        row("branches register: escape", "frmBranchesRegister", "txtSearchStr", esc, "cmdClose");
        row("clients register: enter", "frmClientsRegister", "txtSearchStr", enter, "cmdListClients");
        row("currencies: escape", "frmCurrencies", "", esc, "cmdClose");
        // Enter must press nothing at all here, not fall back on Close or on the first button.
        row("currencies: enter has no main action", "frmCurrencies", "", enter, "");
        row("order entry: enter", "frmRequestOrder", "txtNoOfBooks", enter, "cmdRequestOrders");
        row("order entry: escape closes", "frmRequestOrder", "txtNoOfBooks", esc, "cmdClose");
        row("authorisation: enter lists", "frmAuthorizeOrder", "txtSearchStr", enter, "cmdList");
        row("import: enter", "frmReceiveTextOrdersWithoutSeries", "txtDelimiter", enter, "cmdNext");
        // The wizard has just been made, so it stands on its first step and Enter must press that
        // step's button.
        row("send wizard: enter on the first step", "frmSendOrderWizard", "", enter, "cmdContinueStep1");
        row("send wizard: escape", "frmSendOrderWizard", "", esc, "cmdCancel");
        row("receipt: enter", "frmReceiveOrders", "txtDeliveryNoteNo", enter, "cmdList");
        row("receipt: escape", "frmReceiveOrders", "txtDeliveryNoteNo", esc, "cmdClose");
        row("import with series: enter in the file", "frmReceiveTextOrders", "txtTextFile", enter, "cmdNext");
        row("import with series: escape", "frmReceiveTextOrders", "txtTextFile", esc, "cmdCancel");
        row("deliveries: enter in the comment", "frmRecievedBooks", "txtcomment", enter, "cmdRequestOrders");
        row("deliveries: escape", "frmRecievedBooks", "txtcomment", esc, "cmdClose");
        row("older login: enter", "frmLogin1", "txtPassword", enter, "cmdOkey");
        row("older login: escape", "frmLogin1", "txtUserName", esc, "cmdCancel");
        row("set-up wizard: escape", "frmSystemConfigurator", "", esc, "cmdCancel");
        row("alert window: escape", "frmTasks", "", esc, "cmdClose");
        // The alert window has one button for both keys, so Enter and Escape are expected to do
        // the same.
        row("alert window: enter", "frmTasks", "", enter, "cmdClose");
    }
    void keys()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, pressed);

        QPointer<QWidget> w = makers().at(window)();
        w->show();
        // An empty field sends the key to the window itself, as when no field in it has the focus.
        QWidget *target = field.isEmpty() ? w.data() : w->findChild<QWidget *>(field);
        QVERIFY2(target, qPrintable(field));

        // Collected before the key is sent and without regard to the expected name, so a wrong or
        // second button pressed by the same key shows up in the result.
        QList<QAbstractButton *> buttons = w->findChildren<QAbstractButton *>();
        QList<std::shared_ptr<QSignalSpy>> spies;
        // QSignalSpy is a QObject and cannot be copied, so the list holds shared pointers. Spies
        // and buttons keep the same index, which the loop below relies on.
        for (QAbstractButton *b : buttons)
            spies << std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked);

        // The event goes straight to the target, so the test does not depend on which window has
        // the focus. A key the field does not accept passes on to its parents.
        QTest::keyClick(target, Qt::Key(key));

        // The buttons are held by plain pointers and their names are read after the key, so no
        // pending deletion may be flushed in between: a window that closed itself must still exist
        // here. A button is named once, however often it was clicked.
        QStringList got;
        for (int i = 0; i < buttons.size(); ++i)
            if (!spies[i]->isEmpty())
                got << buttons[i]->objectName();
        // For no expected button this must be an empty list; a list holding one empty string would
        // never match.
        QCOMPARE(got, pressed.isEmpty() ? QStringList() : QStringList{pressed});
    }

    // Windows that only show something close on Escape, typed where the user
    // reads: the report's pages, its grid, the notice text, the listing.
    void escapeClosesViewingWindows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::newRow("about") << "frmAbout" << "txtMsg";
        QTest::newRow("currencies listing") << "frmCurrenciesListing" << "lstCurrencies";
        QTest::newRow("report viewer") << "frmReportsViewer" << "pageView";
        // The same window comes twice, because its pages and its grid sit on different tabs and
        // each has to let Escape through.
        QTest::newRow("report window, report tab") << "frmRptAccountTypes" << "pageView";
        QTest::newRow("report window, grid tab") << "frmRptAccountTypes" << "dtgAllOrders";
        QTest::newRow("client order history") << "frmSpecificClientOrderHistory" << "dtgSpecificClientOrderHistory";
    }
    void escapeClosesViewingWindows()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QVERIFY(env->installReports());
        QPointer<QWidget> w;
        if (window == QLatin1String("frmAbout"))
            w = new frmAbout;
        else if (window == QLatin1String("frmCurrenciesListing"))
            w = new frmCurrenciesListing;
        else if (window == QLatin1String("frmSpecificClientOrderHistory"))
            w = new frmSpecificClientOrderHistory;
        else if (window == QLatin1String("frmReportsViewer")) {
            // The viewer comes from shared() and not from new, and is given a report before it is
            // shown.
            auto *viewer = frmReportsViewer::shared();
            viewer->load_Reports(QStringLiteral("AccountTypes"), QStringLiteral("SELECT * FROM accounttypes"), {});
            w = viewer;
        } else {
            // Takes any name not handled above and treats it as a report window, so another plain
            // window in the table needs a branch of its own.
            auto *r = ReportWindows::make(window);
            // The tab holding the field must be in front, tab 0 for the pages and tab 1 for the
            // grid, or the check that the field is visible fails.
            r->tabs()->setCurrentIndex(field == QLatin1String("pageView") ? 0 : 1);
            w = r;
        }
        // Makes closing delete the window, whether or not it asks for that itself, so none stays
        // behind for the next row.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.data()));
        QWidget *target = w->findChild<QWidget *>(field);
        QVERIFY2(target && target->isVisible(), qPrintable(field));
        // The Close button it has for the mouse.
        auto *close = w->findChild<QAbstractButton *>(QStringLiteral("cmdClose"));
        QVERIFY(close && close->isVisible());
        QTest::keyClick(target, Qt::Key_Escape);
        // The deletion on closing is only posted, and no event loop runs here to carry it out.
        // After this the QPointer is null for a deleted window, and the next check also accepts
        // one that is merely hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w || !w->isVisible());
        // Leaving a window that only shows something must not ask a question.
        QVERIFY(boxes->boxes.isEmpty());
    }

    // A field that takes Enter for itself keeps it.
    void multiLineFieldKeepsEnter()
    {
        // A bare widget with one field and one button, so the result depends on bind() alone and
        // not on a program window.
        auto *w = new QWidget;
        auto *edit = new QPlainTextEdit(w);
        auto *ok = new QPushButton(QStringLiteral("OK"), w);
        // bind() is given the name and not the button, so the button has to carry it.
        ok->setObjectName(QStringLiteral("cmdOK"));
        WindowKeys::bind(w, {QStringLiteral("cmdOK")});
        w->show();
        QSignalSpy spy(ok, &QAbstractButton::clicked);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(spy.isEmpty());
        // The text edit starts empty, and one Enter splits it into two empty lines, read back as a
        // single line break. This proves that the key reached the field, where an unpressed button
        // alone could also mean that it was lost.
        QCOMPARE(edit->toPlainText(), QStringLiteral("\n"));
        // Deletes the field and the button too, as both are its children.
        delete w;
    }
};

QTEST_MAIN(tst_windowkeys)
#include "tst_windowkeys.moc"
