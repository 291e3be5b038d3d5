// Receipt of delivered books: which sent orders are listed, the checks before
// listing and receiving, and that one receipt is stored whole or not at all.
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "dispatch/frmReceiveOrders.h"
#include "reports/frmReportsViewer.h"
#include "platform/RecordingDialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QAccessible>
#include <QtTest>

// Drives frmReceiveOrders through its widgets and click methods, then reads the outcome from the
// list, the recorded boxes and the tables. The usual path is to choose a sort code, choose how to
// list, list, tick rows, type a delivery note and receive. Before each data row init rebuilds the
// same four orders, so the expected ids follow from that seed. Static observers let a test step in
// between a receipt's writes or at its COMMIT, and a launcher hook catches the printed report's
// statement.
class tst_receiveOrders : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Null whenever no test is running: cleanup resets it, so deleting it again after an init that
    // failed before creating the service does nothing.
    Platform::RecordingDialogService *boxes = nullptr;
    // The date in the form the tables use. It is bound into the seeded orders and later compared
    // with the dates a receipt stores.
    QString today = QDate::currentDate().toString("yyyy-MM-dd");

    // Returns the order ids, read from column 1, from top to bottom, so comparisons also check the
    // sequence of the rows.
    static QStringList listed(frmReceiveOrders &w)
    {
        QStringList ids;
        auto *list = w.findChild<QTreeWidget *>("lstReceiveOrders");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            ids << list->topLevelItem(i)->text(1);
        return ids;
    }
    // Sets the entry and then calls the form's click method directly. Setting an index that is
    // already current emits no change signal, so without the call choosing "Client" a second time
    // would not be sure to reach the form. The sort code goes first in the tests that list, since
    // what is offered depends on the branch.
    static void choose(frmReceiveOrders &w, const char *combo, const QString &text)
    {
        auto *c = w.findChild<QComboBox *>(combo);
        c->setCurrentIndex(c->findText(text));
        if (QLatin1String(combo) == QLatin1String("cboSortCode"))
            w.cboSortCode_Click();
        else if (QLatin1String(combo) == QLatin1String("cboListBy"))
            w.cboListBy_Click();
    }

private slots:
    // Branches are inserted once for the run; init leaves that table alone when it empties the
    // others.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("receive"));
        REQUIRE_ENV(*env);
        QVERIFY(env->exec("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Main'), ('10002', 'North')"));
    }
    // Every order has a purpose. O1 is open and dated today, O2 is open, ten days old and has a
    // quote in its client number, O3 is already received, and O4 belongs to branch 10002. A
    // correct listing of 10001 can therefore hold only O1 and O2.
    void init()
    {
        env->truncate({"orders", "sentorders", "finishedorders", "clientdetails", "users_logs"});
        const QString old = QDate::currentDate().addDays(-10).toString("yyyy-MM-dd");
        // The doubled quote is SQL's way of writing one, so the stored client number is 4'56.
        QVERIFY(env->exec(
            "INSERT INTO orders (OrderID, SortCode, OrderTrace, ClientNo, ClientName, OrderDate, AuthorisedBy) VALUES "
            "('O1', '10001', '3', '0000123', 'ACME', ?, NULL), ('O2', '10001', '4', '4''56', 'BETA', ?, 'boss'), "
            "('O3', '10001', '3', '0000123', 'ACME', ?, 'boss'), ('O4', '10002', '3', '0000789', 'GAMMA', ?, 'boss')",
            {today, old, today, today}));
        QVERIFY(env->exec("INSERT INTO sentorders (OrderID, IsReceived) VALUES ('O1', 0), ('O2', 0), ('O3', 1), "
                          "('O4', 0)"));
        QVERIFY(env->exec("INSERT INTO clientdetails (ClientNo, ClientName, SortCode) VALUES ('0000123', 'ACME', "
                          "'10001'), ('4''56', 'BETA', '10001'), ('0000789', 'GAMMA', '10002')"));
        GenModule::branchName = QStringLiteral("Main");
        TestEnv::signIn(QStringLiteral("clerk"));
        boxes = new Platform::RecordingDialogService;
    }
    // The hooks are static and hold lambdas that refer to a test's locals. Clearing them here also
    // covers tests that returned early at a failed check.
    void cleanup()
    {
        ReceiveOrders::setBetweenWritesObserver({});
        GenConnectionClass::setCommitObserver({});
        Reports::setReportsLauncher({});
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void opens()
    {
        frmReceiveOrders w;
        QCOMPARE(w.windowTitle(), QStringLiteral("RECEIVE BOOK(S) - Main-<user : clerk>"));
        QCOMPARE(w.findChild<QComboBox *>("cboSortCode")->count(), 2);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void listing_data()
    {
        QTest::addColumn<QString>("listBy");
        QTest::addColumn<QString>("value"); // trace or client as typed
        QTest::addColumn<QStringList>("ids");
        // O1, O3 and O4 all have trace 3. O3 drops out because it is received and O4 because of
        // its branch, which leaves O1; the row for today's dates narrows down in the same way.
        QTest::newRow("trace") << "Order Trace" << "3" << QStringList{"O1"};
        QTest::newRow("dates from today to today") << "Dates" << "" << QStringList{"O1"};
        QTest::newRow("client with a quote") << "Client" << "4'56" << QStringList{"O2"};
        QTest::newRow("all, by order date") << "List All" << "" << QStringList{"O2", "O1"};
    }
    void listing()
    {
        QFETCH(QString, listBy);
        QFETCH(QString, value);
        QFETCH(QStringList, ids);
        frmReceiveOrders w;
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", listBy);
        // Typed only after the list choice, because choosing "Order Trace" fills in the highest
        // trace by itself. Both boxes get the same text, so the listing has to use the one that
        // belongs to the choice.
        w.findChild<QComboBox *>("cboOrderTrace")->setEditText(value);
        w.findChild<QComboBox *>("cboClient")->setEditText(value);
        auto *from = w.findChild<QDateEdit *>("dtpFrom");
        // Set for every row, not just "Dates". O2 is ten days old and must still appear by client
        // and under "List All", which shows that the date limits nothing there.
        from->setDate(QDate::currentDate());
        w.cmdList_Click();
        QCOMPARE(listed(w), ids);
        QVERIFY(boxes->boxes.isEmpty());
        if (listBy == QLatin1String("Order Trace")) {
            QTreeWidgetItem *row = w.findChild<QTreeWidget *>("lstReceiveOrders")->topLevelItem(0);
            // The trace is shown with a space in front, so a comparison with the typed "3" would
            // not match this text. A listed row starts with its box unticked.
            QCOMPARE(row->text(0), QStringLiteral(" 3"));
            QCOMPARE(row->text(8), QStringLiteral("None"));
            QCOMPARE(row->checkState(0), Qt::Unchecked);
        }
    }

    // Zeros count as no entry: trace "0" and client "0000" are refused just like an empty box.
    // With no list choice made, the form falls back to asking for a trace.
    void refusals_data()
    {
        QTest::addColumn<QString>("sortCode");
        QTest::addColumn<QString>("listBy");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("title");
        QTest::newRow("no branch") << "" << "Client" << "" << "Select SortCode";
        QTest::newRow("no choice yet: a trace is asked for") << "10001" << "" << "" << "Please Enter A Trace";
        QTest::newRow("trace 0") << "10001" << "Order Trace" << "0" << "Please Enter A Trace";
        QTest::newRow("client of zeros") << "10001" << "Client" << "0000" << "Choose Client Number";
    }
    void refusals()
    {
        QFETCH(QString, sortCode);
        QFETCH(QString, listBy);
        QFETCH(QString, value);
        QFETCH(QString, title);
        frmReceiveOrders w;
        if (!sortCode.isEmpty())
            choose(w, "cboSortCode", sortCode);
        if (!listBy.isEmpty())
            choose(w, "cboListBy", listBy);
        w.findChild<QComboBox *>("cboOrderTrace")->setEditText(value);
        w.findChild<QComboBox *>("cboClient")->setEditText(value);
        // Without a branch the refusal must come from choosing "Client" alone, before any listing
        // is asked for.
        if (!sortCode.isEmpty())
            w.cmdList_Click();
        // Comparing the whole list of titles also proves that there was only one box.
        QCOMPARE(boxes->titles(), QStringList{title});
        QVERIFY(listed(w).isEmpty());
    }

    // Checks that the client list is kept while the branch stays the same and is filled again when
    // the branch changes.
    void clientListIsLoadedOncePerBranch()
    {
        frmReceiveOrders w;
        auto *clients = w.findChild<QComboBox *>("cboClient");
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", "Client");
        // Two entries for three orders: O1 and O3 share a client, who is offered once.
        QCOMPARE(clients->count(), 2);
        QCOMPARE(clients->itemText(1), QStringLiteral("4'56\tBETA"));
        // Gives branch 10001 an open order for a third client number. Choosing "Client" again must
        // still show two entries, since the list is not read a second time for the same branch.
        env->exec("INSERT INTO orders (OrderID, SortCode, ClientNo) VALUES ('O5', '10001', '0000789')");
        env->exec("INSERT INTO sentorders (OrderID) VALUES ('O5')");
        choose(w, "cboListBy", "Client");
        QCOMPARE(clients->count(), 2);
        choose(w, "cboSortCode", "10002");
        choose(w, "cboListBy", "Client");
        QCOMPARE(clients->count(), 1);

        // Picking an entry leaves its number; a typed number stays as typed.
        clients->setCurrentIndex(0);
        // The entry itself holds number, tab and name; once picked, only the part before the tab
        // remains, ready to be used as the client number. The typed text below contains a space,
        // which must not be taken for such a separator.
        QCOMPARE(clients->currentText(), QStringLiteral("0000789"));
        clients->setEditText(QStringLiteral("12 34"));
        QCOMPARE(clients->currentText(), QStringLiteral("12 34"));
    }

    void receivingTheTickedOrders_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::newRow("ticked with the mouse") << false;
        QTest::newRow("ticked by a screen reader") << true;
    }
    // Receives O1 after one refused note number, then presses the button again with nothing
    // ticked. The mouse and the accessible route differ only in how the tick is set; from there on
    // both must give the same result.
    void receivingTheTickedOrders()
    {
        QFETCH(bool, reader);
        QAccessible::setActive(reader);
        // The accessibility flag belongs to the whole process, so it is switched off again even
        // when a check ends the test early.
        const auto quiet = qScopeGuard([] { QAccessible::setActive(false); });
        frmReceiveOrders w;
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", "List All");
        w.cmdList_Click();
        auto *list = w.findChild<QTreeWidget *>("lstReceiveOrders");
        if (reader) {
            // Through the list's accessible table alone, as a screen reader ticks a row.
            QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
            QVERIFY(table && table->tableInterface());
            // Row 1, column 0 is the tick cell of O1, the same row as topLevelItem(1) in the other
            // branch, because "List All" puts the older O2 first.
            QAccessibleInterface *cell = table->tableInterface()->cellAt(1, 0);
            QVERIFY(cell && cell->actionInterface());
            cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QVERIFY(cell->state().checked);
        } else {
            list->topLevelItem(1)->setCheckState(0, Qt::Checked); // O1
        }
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
        auto *note = w.findChild<QLineEdit *>("txtDeliveryNoteNo");
        note->setText(QStringLiteral("DN'"));
        // The note "DN'" is refused before anything is written. O1 has to stay ticked through the
        // refusal, because the second press receives it without ticking it again.
        w.cmdReceiveSelected_Click();
        QCOMPARE(boxes->titles(), QStringList{"Enter DNote Number"});
        QCOMPARE(env->count("finishedorders"), 0);

        note->setText(QStringLiteral("DN'1"));
        w.cmdReceiveSelected_Click();
        QCOMPARE(boxes->titles(), (QStringList{"Enter DNote Number", "Books Received"}));
        QCOMPARE(boxes->lastText(), QStringLiteral("1 order was received."));
        QCOMPARE(listed(w), QStringList{"O2"});
        // One audit line for the receipt, naming its note and its order.
        QCOMPARE(env->count("users_logs", "log_action = 'Received Orders'"), 1);
        QCOMPARE(env->scalar("SELECT log_details FROM users_logs WHERE log_action = 'Received Orders'").toString(),
                 QStringLiteral("Delivery note DN'1: 1 order(s): O1"));
        QCOMPARE(env->count("sentorders", "OrderID = 'O1' AND IsReceived = 1"), 1);
        // Read on the environment's own connection, so these values are what was really stored and
        // not what the form believes. The quote in the note number must arrive unchanged.
        QSqlQuery q(env->admin());
        QVERIFY(q.exec("SELECT DeliveryNoteNo, ReceivedBy, DateReceived, DateFinished, IsReceived FROM finishedorders"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("DN'1"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("clerk"));
        QCOMPARE(q.value(2).toString(), today);
        QCOMPARE(q.value(3).toString(), today);
        QCOMPARE(q.value(4).toInt(), 1);

        // Nothing ticked: nothing written, the list is rebuilt.
        w.cmdReceiveSelected_Click();
        QCOMPARE(env->count("finishedorders"), 1);
        QCOMPARE(listed(w), QStringList{"O2"});
        // Still the two boxes from before: a press with nothing ticked adds neither a box nor an
        // audit line.
        QCOMPARE(boxes->boxes.size(), 2);
        QCOMPARE(env->count("users_logs", "log_action = 'Received Orders'"), 1);
    }

    // The receipt shows how far it is, and Cancel or Escape before its COMMIT
    // stores nothing of it, its audit line neither, and says so.
    void aReceiptCanBeStopped_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void aReceiptCanBeStopped()
    {
        QFETCH(bool, escape);
        frmReceiveOrders w;
        // The window must be shown, since the progress bar and the Cancel button could not report
        // themselves visible inside a hidden one.
        w.show();
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", "List All");
        w.cmdList_Click();
        auto *list = w.findChild<QTreeWidget *>("lstReceiveOrders");
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);
        w.findChild<QLineEdit *>("txtDeliveryNoteNo")->setText(QStringLiteral("DN-55"));
        auto *bar = w.findChild<QProgressBar *>("pgbReceive");
        auto *cancel = w.findChild<QPushButton *>("cmdCancel");
        QVERIFY(bar && cancel);
        QVERIFY(!bar->isVisible() && !cancel->isVisible());
        int calls = 0;
        // Called between the writes of an order, so the stop arrives when part of the receipt has
        // already been written and has to be undone. Only the first call acts. A failed check in
        // here leaves just the lambda, but the test is still marked as failed.
        ReceiveOrders::setBetweenWritesObserver([&](GenConnectionClass &) {
            if (calls++ > 0)
                return;
            QVERIFY(bar->isVisible());
            // Two orders are ticked, so the bar runs to 2.
            QCOMPARE(bar->maximum(), 2);
            QVERIFY(!w.findChild<QPushButton *>("cmdClose")->isEnabled());
            if (escape)
                QTest::keyClick(&w, Qt::Key_Escape);
            else
                cancel->click();
        });
        w.cmdReceiveSelected_Click();
        // One call means that the second order was not begun after the stop.
        QCOMPARE(calls, 1);
        QCOMPARE(boxes->titles(), QStringList{"Receipt Cancelled"});
        QVERIFY(boxes->lastText().contains(QLatin1String("Nothing was received")));
        QCOMPARE(env->count("finishedorders"), 0);
        QCOMPARE(env->count("sentorders", "OrderID IN ('O1', 'O2') AND IsReceived = 1"), 0);
        QCOMPARE(env->count("users_logs", "log_action = 'Received Orders'"), 0);
        // Both orders are offered again, so the same receipt can simply be repeated.
        QCOMPARE(listed(w), (QStringList{"O2", "O1"}));
        QVERIFY(!bar->isVisible() && !cancel->isVisible());
        QVERIFY(w.isVisible()); // Escape stopped the receipt, not the window
        QVERIFY(w.findChild<QPushButton *>("cmdClose")->isEnabled());
    }

    // The window says the highest trace is the default: it is the one chosen,
    // by its number, and listing at once lists its orders.
    void theHighestTraceIsChosen()
    {
        QVERIFY(env->exec("INSERT INTO orders (OrderID, SortCode, OrderTrace, ClientNo, OrderDate) VALUES "
                          "('O9', '10001', '9', '0000123', ?), ('O10', '10001', '10', '0000123', ?)",
                          {today, today}));
        QVERIFY(env->exec("INSERT INTO sentorders (OrderID, IsReceived) VALUES ('O9', 0), ('O10', 0)"));
        frmReceiveOrders w;
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", "Order Trace");
        QCOMPARE(w.findChild<QComboBox *>("cboOrderTrace")->currentText(), QStringLiteral("10"));
        w.cmdList_Click();
        QCOMPARE(listed(w), QStringList{"O10"});
        QVERIFY(boxes->boxes.isEmpty());
    }

    // Breaks the connection in the middle of O2, the first ticked order. Its mark in sentorders
    // has been sent but not committed, so neither table may show anything of it afterwards.
    void receiptIsStoredWholeOrNotAtAll()
    {
        frmReceiveOrders w;
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", "List All");
        w.cmdList_Click();
        auto *list = w.findChild<QTreeWidget *>("lstReceiveOrders");
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);
        w.findChild<QLineEdit *>("txtDeliveryNoteNo")->setText(QStringLiteral("DN-77"));
        int calls = 0;
        ReceiveOrders::setBetweenWritesObserver([&](GenConnectionClass &c) {
            if (calls++ == 0)
                QVERIFY(env->killConnection(c)); // the server goes away after the first order's mark
        });
        w.cmdReceiveSelected_Click();
        QCOMPARE(env->count("finishedorders", "OrderID = 'O2'"), 0);
        QCOMPARE(env->count("sentorders", "OrderID = 'O2' AND IsReceived = 1"), 0);
        // The loop ends at the broken connection: one box, the next order is left alone.
        QCOMPARE(calls, 1);
        QCOMPARE(env->count("finishedorders", "OrderID = 'O1'"), 0);
        // A single box also means that no "Books Received" follows the error.
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Fatal error on data source"));
        QCOMPARE(listed(w), (QStringList{"O2", "O1"}));
        QCOMPARE(env->count("users_logs", "log_action = 'Received Orders'"), 0);
    }

    // Two workstations with the same list, or a receipt whose COMMIT answer was
    // lost and that is received again: each order gets one finishedorders row.
    void eachOrderIsReceivedOnce_data()
    {
        QTest::addColumn<bool>("otherWorkstationFirst");
        QTest::addColumn<bool>("commitAnswerLost");
        QTest::newRow("another workstation received O2 since the listing") << true << false;
        QTest::newRow("the answer to COMMIT of O2 was lost") << false << true;
    }
    // In the first row the form works from a list that has gone stale; in the second the receipt
    // is stored but the form does not hear so. Either way each order must end with one
    // finishedorders row and leave the list.
    void eachOrderIsReceivedOnce()
    {
        QFETCH(bool, otherWorkstationFirst);
        QFETCH(bool, commitAnswerLost);
        frmReceiveOrders w;
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", "List All");
        w.cmdList_Click();
        QCOMPARE(listed(w), (QStringList{"O2", "O1"}));
        // A second form plays the other workstation and receives O2 under its own note. The first
        // form still lists O2 and ticks it below, so it must notice this at receipt time and take
        // only O1.
        if (otherWorkstationFirst) {
            frmReceiveOrders other;
            choose(other, "cboSortCode", "10001");
            choose(other, "cboListBy", "List All");
            other.cmdList_Click();
            other.findChild<QTreeWidget *>("lstReceiveOrders")->topLevelItem(0)->setCheckState(0, Qt::Checked);
            other.findChild<QLineEdit *>("txtDeliveryNoteNo")->setText(QStringLiteral("DN-other"));
            other.cmdReceiveSelected_Click();
            QCOMPARE(env->count("finishedorders", "OrderID = 'O2'"), 1);
        }
        int commits = 0;
        if (commitAnswerLost)
            GenConnectionClass::setCommitObserver([&](GenConnectionClass::CommitMoment m, GenConnectionClass &) {
                // Returns true once, at the first Committed moment, which stands for a lost
                // answer. The moment is tested before the counter is raised, so other moments do
                // not use up that one time and the repeated attempt goes through undisturbed.
                return m == GenConnectionClass::CommitMoment::Committed && commits++ == 0;
            });
        auto *list = w.findChild<QTreeWidget *>("lstReceiveOrders");
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);
        w.findChild<QLineEdit *>("txtDeliveryNoteNo")->setText(QStringLiteral("DN-77"));
        w.cmdReceiveSelected_Click();
        GenConnectionClass::setCommitObserver({});
        QCOMPARE(env->count("finishedorders", "OrderID = 'O2'"), 1);
        QCOMPARE(env->count("finishedorders", "OrderID = 'O1'"), 1);
        QCOMPARE(env->count("sentorders", "OrderID IN ('O1', 'O2') AND IsReceived = 1"), 2);
        QVERIFY(listed(w).isEmpty());
        if (otherWorkstationFirst) {
            // The other workstation's receipt, then this one's: one box each.
            QCOMPARE(boxes->titles(), (QStringList{"Books Received", "Already Received"}));
            QVERIFY(boxes->lastText().startsWith(QStringLiteral("1 order was received.")));
            QVERIFY(boxes->lastText().endsWith(QStringLiteral("left as they are:\nO2")));
            // The first receipt's note number must survive; DN-77 may not overwrite it.
            QCOMPARE(env->count("finishedorders", "OrderID = 'O2' AND DeliveryNoteNo = 'DN-other'"), 1);
        } else {
            // The lost answer's box; the server then says the receipt is in.
            QCOMPARE(boxes->titles(), (QStringList{"Fatal error on data source", "Books Received"}));
            QCOMPARE(boxes->lastText(), QStringLiteral("2 orders were received."));
            // The receipt was tried again after the lost answer, yet it leaves only one audit
            // line.
            QCOMPARE(env->count("users_logs", "log_action = 'Received Orders'"), 1);
        }
    }

    // The sequence differs from the window's: here O1 comes before the older O2, while "List All"
    // in the window shows O2 first.
    void printedListBindsTheTypedValues_data()
    {
        QTest::addColumn<QString>("listBy");
        QTest::addColumn<QString>("value"); // trace or client as typed
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("trace") << "Order Trace" << "3" << QStringList{"O1"};
        QTest::newRow("dates from today to today") << "Dates" << "" << QStringList{"O1", "O5"};
        QTest::newRow("client with a quote and a backslash") << "Client" << "O'Brien\\" << QStringList{"O5"};
        QTest::newRow("all") << "List All" << "" << QStringList{"O1", "O2", "O5"};
    }
    void printedListBindsTheTypedValues()
    {
        QFETCH(QString, listBy);
        QFETCH(QString, value);
        QFETCH(QStringList, ids);
        // O5 carries a client number with a quote and a backslash, the two characters that would
        // break a pasted literal. It has no clientdetails row and is still expected in the print.
        QVERIFY(env->exec("INSERT INTO orders (OrderID, SortCode, OrderTrace, ClientNo, ClientName, OrderDate) VALUES "
                          "('O5', '10001', '5', ?, 'DELTA', ?)",
                          {QStringLiteral("O'Brien\\"), today}));
        QVERIFY(env->exec("INSERT INTO sentorders (OrderID, IsReceived) VALUES ('O5', 0)"));
        QString name, statement;
        QVariantList values;
        // Keeps the report name, statement and values instead of opening a report, so the test can
        // inspect them and run the statement itself.
        Reports::setReportsLauncher([&](const QString &n, const QString &s, const QVariantList &v) {
            name = n;
            statement = s;
            values = v;
        });
        frmReceiveOrders w;
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", listBy);
        w.findChild<QComboBox *>("cboOrderTrace")->setEditText(value);
        w.findChild<QComboBox *>("cboClient")->setEditText(value);
        w.findChild<QDateEdit *>("dtpFrom")->setDate(QDate::currentDate());
        w.cmdPrint_Click();
        QCOMPARE(name, QStringLiteral("SentOrdersReport"));
        // Every typed value, date and sort code is bound: the text holds no literal.
        QVERIFY2(!statement.contains(QLatin1Char('\'')), qPrintable(statement));
        // Each placeholder needs its value; one too many or too few would make the statement fail
        // or shift the values.
        QCOMPARE(statement.count(QLatin1Char('?')), values.size());
        // "Dates" and "List All" type nothing, so there is no value to look for.
        if (!value.isEmpty())
            QVERIFY(values.contains(value));
        // Run as the report engine runs it: on a connection from the settings.
        GenConnectionClass c;
        RecordSetPtr rs = c.GetRecordSet(statement, values);
        QVERIFY2(rs, qPrintable(c.lastError().text()));
        QStringList got;
        for (; !rs->eof(); rs->moveNext()) {
            got << rs->text("OrderID");
            QCOMPARE(rs->text("BranchName"), QStringLiteral("Main"));
        }
        QCOMPARE(got, ids);
        QVERIFY(boxes->boxes.isEmpty());
    }

    // The table is moved away only after the choices are made, so the listing is the step that
    // fails.
    void failedListingShowsAnErrorBox()
    {
        frmReceiveOrders w;
        choose(w, "cboSortCode", "10001");
        choose(w, "cboListBy", "List All");
        QVERIFY(env->exec("RENAME TABLE sentorders TO sentorders_away"));
        w.cmdList_Click();
        // Moved back before the first check: a failed check returns at once, and every later init
        // needs sentorders to exist.
        QVERIFY(env->exec("RENAME TABLE sentorders_away TO sentorders"));
        QCOMPARE(boxes->titles(), QStringList{"Listing Error"});
        // A failed listing is reported and the program goes on; it must not be treated as an error
        // that ends it.
        QCOMPARE(boxes->endProgramCalls, 0);
    }
};

QTEST_MAIN(tst_receiveOrders)
#include "tst_receiveOrders.moc"
