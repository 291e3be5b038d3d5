// The approval windows as the main window opens them (inside it, at a usable
// size; the re-order window reaching the send-order wizard), and the two older
// windows no command opens: the order summary's lookups, which leave the working
// branch alone, and the older editor, which never announces a refused row as saved.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "frame/frmMain.h"
#include "orders/frmOrderSummary.h"
#include "orders/frmPlaceOrders.h"
#include "orders/frmRejectedOrders.h"
#include "orders/frmResendOrder.h"
#include "orders/frmReviewOrders.h"
#include "orders/frmReviewOrders2.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QSignalSpy>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QtTest>

// One environment is built for the whole run, while init() and cleanup() run around each test
// function and again around each of its data rows. Windows are driven by calling their handlers
// directly or by looking up child widgets by object name, so renaming a widget breaks these tests
// without a compile error.
class tst_orderwindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by hand: created in init(), deleted in cleanup(). Tests queue replies in answers
    // before the call that asks, and read back the boxes shown afterwards.
    Platform::RecordingDialogService *boxes = nullptr;

    // Keeps the order of the box, so a comparison against a fixed list also checks sorting and
    // repeated entries.
    static QStringList items(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("orderwindows"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        // The summary lookups are checked against these three orders. They are spread on purpose:
        // trace 4 and currency USD each occur in both branches, O-1 alone is Medium, and each
        // order has its own date. Changing a row here means recalculating the expected lists in
        // orderSummaryLooksUpWithoutTouchingTheBranch_data().
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
            "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) VALUES "
            "('3', '10001', 's', 'O-1', 'Current', 'ZMW', '2026-03-05', '1', '50', 'Medium', '1', '50', 'A', '1'), "
            "('4', '10002', 's', 'O-2', 'Savings', 'USD', '2026-03-06', '1', '25', 'Small', '1', '25', 'B', '2'), "
            "('4', '10001', 's', 'O-3', 'Current', 'USD', '2026-03-07', '1', '25', 'Small', '26', '50', 'C', '3')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType) VALUES ('Current'), ('Savings')")));
    }
    void init()
    {
        TestEnv::resetProgramState();
        // Created before a test opens its first window, so that a box raised while a window is
        // being constructed is recorded too.
        boxes = new Platform::RecordingDialogService;
        // Only the pending orders are emptied between tests. The rows put into orders and
        // accounttypes by initTestCase() must survive, because they are inserted once.
        env->truncate({QStringLiteral("cachedorders")});
    }
    void cleanup()
    {
        // Windows go first, while the dialog recorder still exists. Deleting the recorder earlier
        // would leave an open window without it during its own teardown.
        LoginFixture::disposeWindows();
        // An empty hook keeps a main window that has just been disposed of from being reached by
        // the next test.
        GenModule::setSendOrderWizardHook({});
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void commandsOpenInsideTheMainWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("review") << "mnuOrderControlsReview" << "frmReviewOrders";
        QTest::newRow("rejected orders") << "mnuOrderControlsRejectedOrders" << "frmRejectedOrders";
        QTest::newRow("re-order") << "mnuOrderControlsResend" << "frmResendOrder";
    }
    // Finds the menu command by object name, triggers it and examines the single sub-window that
    // results, so a command that opened a free-standing window would fail on the count.
    void commandsOpenInsideTheMainWindow()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        // The flags are pointers to the program's own strings, so writing through them grants each
        // listed privilege globally. CanReviewOrders is a separate boolean and has to be set by
        // itself.
        for (const auto &f : GenModule::privilegeFlags())
            *f.flag = QStringLiteral("yes");
        GenModule::CanReviewOrders = true;
        frmMain *main = frmMain::load();
        main->resize(1280, 800);
        main->show();
        QAction *action = main->findChild<QAction *>(command);
        QVERIFY(action);
        action->trigger();
        action->trigger(); // once per run
        const QList<QMdiSubWindow *> subs = main->mdiArea()->subWindowList();
        // Two triggers must leave one sub-window: the second may not open another copy.
        QCOMPARE(subs.size(), 1);
        QWidget *w = subs.first()->widget();
        QCOMPARE(w->objectName(), window);
        // The layout's own minimum is checked first, then a fixed floor of 560 by 300. The floor
        // is needed because a widget without a layout reports a minimum size hint of -1 by -1,
        // which any size would satisfy.
        QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));
        QVERIFY(w->width() >= 560 && w->height() >= 300);
        QVERIFY(boxes->boxes.isEmpty());
    }

    // Follows the whole path: the menu command opens the re-order window, its question is answered
    // with yes, and the send-order wizard must then be the one window left in the main window's
    // area.
    void reorderQuestionOpensTheWizardInTheMainWindow()
    {
        for (const auto &f : GenModule::privilegeFlags())
            *f.flag = QStringLiteral("yes");
        frmMain *main = frmMain::load();
        main->findChild<QAction *>(QStringLiteral("mnuOrderControlsResend"))->trigger();
        auto *reorder = qobject_cast<frmResendOrder *>(main->mdiArea()->subWindowList().first()->widget());
        QVERIFY(reorder);
        // The reply has to be queued beforehand, since the question is asked and answered inside
        // cmdResend_Click().
        boxes->answers = {Platform::vbYes};
        reorder->cmdResend_Click();
        // A window closed with deleteLater() lives on until its deferred delete is delivered,
        // which does not happen by itself while the test function is running. Without this flush
        // the closed re-order window could still be counted below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList open;
        // A sub-window whose inner widget is already gone is skipped, as it has no name to report.
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
            if (sub->widget())
                open << sub->widget()->objectName();
        QCOMPARE(open, QStringList{QStringLiteral("frmSendOrderWizard")});
    }

    // For dates the value holds start and end joined by a bar, which the test splits again; for
    // the other criteria it is the text to choose. The found lists are in sorted order because the
    // test sorts what it reads.
    void orderSummaryLooksUpWithoutTouchingTheBranch_data()
    {
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("one day") << "Between Dates" << "2026-03-06|2026-03-06" << QStringList{"O-2"};
        // A reversed range gives an empty list and no message: the test also requires that no box
        // was shown.
        QTest::newRow("start after end") << "Between Dates" << "2026-03-07|2026-03-05" << QStringList{};
        QTest::newRow("account type, every branch") << "Limit Account Types" << "Current" << QStringList{"O-1", "O-3"};
        // USD finds O-2 of branch 10002 beside O-3 of 10001 while the working branch is 10001, so
        // the lookup is not limited to the working branch.
        QTest::newRow("currency") << "Limit Currencies" << "USD" << QStringList{"O-2", "O-3"};
        QTest::newRow("trace") << "Orders In A Trace" << "4" << QStringList{"O-2", "O-3"};
        QTest::newRow("book size") << "Book Sizes" << "Medium" << QStringList{"O-1"};
    }
    // Sets a criterion, runs the matching lookup and reads the order numbers offered in
    // cboOrderNumber. The working branch is compared both after construction and at the end,
    // because either step could overwrite the global.
    void orderSummaryLooksUpWithoutTouchingTheBranch()
    {
        QFETCH(QString, criterion);
        QFETCH(QString, value);
        // Both globals must be set before the window is constructed, since the title is checked
        // straight afterwards and contains the branch name.
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::branchName = QStringLiteral("Cairo Road");
        frmOrderSummary w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Order Summary - Cairo Road"));
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
        // Small occurs in two orders but is offered once, and it comes before Medium although M
        // sorts before S and the Medium order was inserted first.
        QCOMPARE(items(w.findChild<QComboBox *>(QStringLiteral("cboBookSize"))),
                 (QStringList{"Small", "Medium"}));
        QCOMPARE(items(w.findChild<QComboBox *>(QStringLiteral("cboTrace"))), (QStringList{"3", "4"}));
        w.findChild<QComboBox *>(QStringLiteral("cboCriteria"))->setCurrentText(criterion);
        w.cboCriteria_Click();
        if (criterion == QLatin1String("Between Dates")) {
            w.findChild<QDateEdit *>(QStringLiteral("dtpStartdate"))
                ->setDate(QDate::fromString(value.section('|', 0, 0), Qt::ISODate));
            w.findChild<QDateEdit *>(QStringLiteral("dtpTodate"))
                ->setDate(QDate::fromString(value.section('|', 1, 1), Qt::ISODate));
            w.cmdSelect_Click();
        } else if (criterion == QLatin1String("Book Sizes")) {
            // No handler is called here, unlike in the other branches: editing the text must start
            // the lookup by itself.
            w.findChild<QComboBox *>(QStringLiteral("cboBookSize"))->setEditText(value);
        } else {
            // Anything that is neither account type nor currency falls through to the trace box,
            // so a new criterion in the data table needs its own case here.
            const char *box = criterion == QLatin1String("Limit Account Types") ? "cboAccountType"
                              : criterion == QLatin1String("Limit Currencies")  ? "cboCurrency"
                                                                                : "cboTrace";
            w.findChild<QComboBox *>(QLatin1String(box))->setCurrentText(value);
            if (criterion == QLatin1String("Limit Account Types"))
                w.cboAccountType_Click();
            else if (criterion == QLatin1String("Limit Currencies"))
                w.cboCurrency_Click();
            else
                w.cboTrace_Click();
        }
        QStringList got = items(w.findChild<QComboBox *>(QStringLiteral("cboOrderNumber")));
        // Sorted so that the test does not depend on the order in which the database returns the
        // rows.
        got.sort();
        QTEST(got, "found");
        int visible = 0;
        // Exactly one group besides frmCriteria may be shown for a criterion. isHidden() is used
        // because the window itself is never shown, and isVisible() would therefore be false for
        // every group.
        for (QGroupBox *f : w.findChildren<QGroupBox *>())
            if (f->objectName() != QLatin1String("frmCriteria") && !f->isHidden())
                ++visible;
        QCOMPARE(visible, 1);
        QVERIFY(boxes->boxes.isEmpty());
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
    }

    // This criterion has no group of its own, so frmCriteria alone stays unhidden and the user
    // gets a message instead.
    void textSearchShowsNoCriterion()
    {
        frmOrderSummary w;
        w.findChild<QComboBox *>(QStringLiteral("cboCriteria"))->setCurrentText(QStringLiteral("Text Search"));
        w.cboCriteria_Click();
        for (QGroupBox *f : w.findChildren<QGroupBox *>())
            QCOMPARE(f->isHidden(), f->objectName() != QLatin1String("frmCriteria"));
        QCOMPARE(boxes->lastText(), QStringLiteral("no text"));
    }

    // An empty list of texts marks the row as a refusal; otherwise the texts are the boxes
    // expected, in the order shown.
    void olderEditorReportsARefusedRow_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("stored as typed") << "OLD-1"
                                         << QStringList{"changes successfully made to your system",
                                                        "Changes successfully made"};
        QTest::newRow("a taken identifier is refused") << "TAKEN" << QStringList{};
    }
    // Adds an order through the toolbar handlers in the order a user would: AddNewOrder, fill in
    // the fields, UpdateRecord. With TAKEN as identifier the new row collides with the one
    // inserted first, and the table must still hold one row.
    void olderEditorReportsARefusedRow()
    {
        QFETCH(QString, orderId);
        QFETCH(QStringList, texts);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode) VALUES ('TAKEN', '10001')")));
        frmPlaceOrders w;
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("dtgUnsentOrders"))->rowCount(), 1);
        w.tblPlaceorders_ButtonClick(QStringLiteral("AddNewOrder"));
        w.findChild<QLineEdit *>(QStringLiteral("txtOrderID"))->setText(orderId);
        // The apostrophe would end a string literal early if the name were pasted into the SQL
        // text, so finding the row again by this exact name shows that it was stored intact.
        w.findChild<QLineEdit *>(QStringLiteral("txtClientName"))->setText(QStringLiteral("O'Brien & Sons"));
        w.tblPlaceorders_ButtonClick(QStringLiteral("UpdateRecord"));
        if (texts.isEmpty()) {
            // The complete list of titles is compared, so a success message shown next to the
            // error would fail as well.
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Place orders error")});
            QCOMPARE(env->count(QStringLiteral("cachedorders")), 1);
        } else {
            QStringList shown;
            for (const auto &b : boxes->boxes)
                shown << b.text;
            QCOMPARE(shown, texts);
            QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ? AND ClientName = ?"),
                                {orderId, QStringLiteral("O'Brien & Sons")}),
                     1);
            QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("dtgUnsentOrders"))->rowCount(), 2);
        }
    }

    // A row whose series and authoriser are NULL is still the row as shown.
    void olderEditorDeletesTheRowAsShown()
    {
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode) VALUES ('BARE', '10001')")));
        frmPlaceOrders w;
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("dtgUnsentOrders"));
        QCOMPARE(grid->rowCount(), 1);
        grid->setCurrentCell(0, 0);
        // Typed but not saved, so the field now differs from the stored row. The deletion must
        // still find the row, and must remove it from both the table and the grid.
        w.findChild<QLineEdit *>(QStringLiteral("txtClientName"))->setText(QStringLiteral("Shown"));
        boxes->answers = {Platform::vbYes};
        w.tblPlaceorders_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Deletion confirmation")});
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 0);
        QCOMPARE(grid->rowCount(), 0);
    }

    // Each row names a window, the field that receives the key and the one button that key must
    // press. An empty field sends the key to the window itself.
    void keys_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed");
        const int enter = Qt::Key_Return, esc = Qt::Key_Escape;
        auto row = [](const char *name, const char *window, const char *field, int key, const char *pressed) {
            QTest::newRow(name) << QString::fromUtf8(window) << QString::fromUtf8(field) << key
                                << QString::fromUtf8(pressed);
        };
        row("review: enter lists", "frmReviewOrders", "txtSearchStr", enter, "cmdList");
        row("review: escape", "frmReviewOrders", "txtSearchStr", esc, "cmdClose");
        row("rejected: enter resends", "frmRejectedOrders", "", enter, "cmdReSendOrder");
        row("rejected: escape", "frmRejectedOrders", "", esc, "cmdClose");
        row("re-order: enter lists by the field", "frmResendOrder", "txtValue", enter, "cmdListCriteria");
        row("re-order: escape", "frmResendOrder", "txtValue", esc, "cmdClose");
        row("older editor: escape", "frmPlaceOrders", "txtOrderID", esc, "cmdClose");
        row("older review: enter", "frmReviewOrders2", "", enter, "cmdList");
        row("summary: escape", "frmOrderSummary", "", esc, "cmdClose");
    }
    // Presses one key in a freshly shown window and collects every button that reported a click,
    // so a key that presses the wrong button, or two buttons at once, is caught.
    void keys()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        QPointer<QWidget> w;
        if (window == QLatin1String("frmReviewOrders"))
            w = new frmReviewOrders;
        else if (window == QLatin1String("frmRejectedOrders"))
            w = new frmRejectedOrders;
        else if (window == QLatin1String("frmResendOrder"))
            w = new frmResendOrder;
        else if (window == QLatin1String("frmPlaceOrders"))
            w = new frmPlaceOrders;
        else if (window == QLatin1String("frmReviewOrders2"))
            w = new frmReviewOrders2;
        else
            w = new frmOrderSummary;
        // Must be shown first: the last check reads isVisible(), which would be false for a window
        // that was never shown and would look like a close.
        w->show();
        QWidget *target = field.isEmpty() ? w.data() : w->findChild<QWidget *>(field);
        QVERIFY2(target, qPrintable(field));
        const QList<QAbstractButton *> buttons = w->findChildren<QAbstractButton *>();
        QList<std::shared_ptr<QSignalSpy>> spies;
        // The spies are kept in the same order as buttons, so index i below refers to the same
        // button in both lists.
        for (QAbstractButton *b : buttons)
            spies << std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked);
        // Pressing a button may raise a question, as resending a rejected order does. Answering no
        // lets the click be observed without the action going through.
        boxes->answers = {Platform::vbNo};
        QTest::keyClick(target, Qt::Key(key));
        QStringList got;
        for (int i = 0; i < buttons.size(); ++i)
            if (!spies[i]->isEmpty())
                got << buttons[i]->objectName();
        QCOMPARE(got, QStringList{pressed});
        // Closing is checked in both directions: cmdClose must hide the window, and no other
        // button may do so.
        QCOMPARE(!w->isVisible(), pressed == QLatin1String("cmdClose"));
    }

    // One pending order is placed in each of two branches, and only one may be listed. The count
    // alone is checked, not which of the two it is.
    void olderReviewListsTheWorkingBranch()
    {
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode) VALUES ('P-1', '10001'), "
                                         "('P-2', '10002')")));
        frmReviewOrders2 w;
        w.cmdList_Click();
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("msfReviewOrders"));
        QCOMPARE(grid->rowCount(), 1);
    }
};

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_orderwindows)
#include "tst_orderwindows.moc"
