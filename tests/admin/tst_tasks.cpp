// The pending-order alert window: its two blocks of rows, NULL AuthorisedBy as
// unauthorised, hiding under Alert "No", its own timer's ticks, and the hooks
// through which the main window loads and shows it.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/AdminWindows.h"
#include "admin/frmTasks.h"
#include "core/ChildWindows.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"

#include <QPointer>
#include <QTimer>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

using namespace LoginFixture;

// Opens the order alert window against a test database and compares the rows of its list model
// with what the test put into cachedorders. The window reads its rows in the background, so column
// and rowCount wait for them first, while cell reads the model as it stands and has to follow one
// of those two. Before each test init empties the table, sets Alert back to "Yes" and puts a fresh
// recording dialog service in place; cleanup disposes of the windows and then of that service.
// Tests therefore create windows with new and do not delete them.
class tst_tasks : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Platform::RecordingDialogService *boxes = nullptr;

    // SortCode, account type, currency and date are the same for each order, so a test varies just
    // the trace, the id and the authoriser. An empty QVariant as authorisedBy stores NULL.
    bool addOrder(const QString &trace, const QString &id, const QVariant &authorisedBy) const
    {
        // The bound values follow the placeholders (trace, authoriser, id), not the order of the
        // parameters.
        return env->exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                        "AccountType, CurrencyName, OrderDate) VALUES (?, '10001', ?, ?, 'Current', "
                                        "'ZMW', '2026-03-02')"),
                         {trace, authorisedBy, id});
    }
    // Heading rows are included, so a column other than the first shows them as empty strings.
    static QStringList column(frmTasks *w, int c)
    {
        w->waitForRows();
        QStringList out;
        const QAbstractItemModel *m = w->list()->model();
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->index(i, c).data().toString();
        return out;
    }
    static QVariant cell(frmTasks *w, int row, int c, int role = Qt::DisplayRole)
    {
        return w->list()->model()->index(row, c).data(role);
    }
    // Counts the two heading rows as well: a window without orders gives 2.
    static int rowCount(frmTasks *w)
    {
        w->waitForRows();
        return w->list()->model()->rowCount();
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("tasks"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    }
    void init()
    {
        TestEnv::resetProgramState();
        env->truncate({QStringLiteral("cachedorders")});
        // alertOffHidesButReloads leaves this setting at "No", so it is set again before each
        // test.
        env->setSetting(QStringLiteral("Alert"), QStringLiteral("Yes"));
        GenModule::branchName = QStringLiteral("Cairo Road");
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        // The hook outlives the window in GenModule, so an empty one replaces it before the
        // windows go.
        GenModule::setTasksWindowHook({});
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    void rows_data()
    {
        QTest::addColumn<QStringList>("authorisers"); // one order each; "NULL" stores NULL
        QTest::addColumn<QStringList>("index");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("no orders") << QStringList{} << QStringList{"Unauthorised Orders", "Unsent Orders"}
                                   << QStringList{"", ""};
        // The numbers in the index column are positions in the whole list, headings included:
        // headings stand at 0 and 3, so the second block starts at 4. That block lists all three
        // orders, the unauthorised ones again too.
        QTest::newRow("two waiting, one authorised")
            << QStringList{"", "NULL", "admin"}
            << QStringList{"Unauthorised Orders", " 1", " 2", "Unsent Orders", " 4", " 5", " 6"}
            << QStringList{"", "EB-1", "EB-2", "", "EB-1", "EB-2", "EB-3"};
    }
    void rows()
    {
        QFETCH(QStringList, authorisers);
        QFETCH(QStringList, index);
        QFETCH(QStringList, ids);
        // Traces start at 3 while ids start at 1, so the trace column cannot pass by showing the
        // row number: row 1 must show " 3".
        for (int i = 0; i < authorisers.size(); ++i)
            QVERIFY(addOrder(QString::number(i + 3), QStringLiteral("EB-%1").arg(i + 1),
                             authorisers[i] == QLatin1String("NULL") ? QVariant() : QVariant(authorisers[i])));
        // Emptied so that the comparison below proves that opening the window fills it from the
        // settings.
        GenModule::sortCode.clear();
        auto *w = new frmTasks;
        QCOMPARE(w->windowTitle(), QStringLiteral("Alerts - Cairo Road"));
        QCOMPARE(GenModule::sortCode, QStringLiteral("10001"));
        QCOMPARE(column(w, 0), index);
        QCOMPARE(column(w, 2), ids);
        QVERIFY(cell(w, 0, 0, Qt::FontRole).value<QFont>().bold());
        QCOMPARE(cell(w, 0, 0, Qt::UserRole).toString(), QStringLiteral("Unauthorised"));
        QVERIFY(w->list()->isFirstColumnSpanned(0, QModelIndex()));
        const int unsent = index.indexOf(QStringLiteral("Unsent Orders"));
        QVERIFY(cell(w, unsent, 0, Qt::FontRole).value<QFont>().bold());
        QCOMPARE(cell(w, unsent, 0, Qt::UserRole).toString(), QStringLiteral("Unsent"));
        QVERIFY(w->list()->isFirstColumnSpanned(unsent, QModelIndex()));
        // With two rows there are just headings, and row 1 would be the second heading instead of
        // an order.
        if (rowCount(w) > 2) {
            QVERIFY(!cell(w, 1, 0, Qt::FontRole).value<QFont>().bold());
            QVERIFY(!w->list()->isFirstColumnSpanned(1, QModelIndex()));
            QCOMPARE(cell(w, 1, 0, Qt::UserRole).toString(), QStringLiteral("Line 2"));
            QCOMPARE(cell(w, 1, 1).toString(), QStringLiteral(" 3"));
            QCOMPARE(cell(w, 1, 3).toString(), QStringLiteral("Current"));
            QCOMPARE(cell(w, 1, 4).toString(), QStringLiteral("2026-03-02"));
        }
        QVERIFY(boxes->boxes.isEmpty());
    }

    void alertOffHidesButReloads()
    {
        env->setSetting(QStringLiteral("Alert"), QStringLiteral("No"));
        frmTasks *w = frmTasks::showTasks();
        w->Form_Load();
        QVERIFY(!w->isVisible());
        QVERIFY(addOrder(QStringLiteral("1"), QStringLiteral("EB-1"), QString()));
        for (int i = 0; i < 5; ++i)
            w->tmrTasks_Timer();
        // Two headings plus the one order in both blocks make 4 rows, so the fifth tick reloaded
        // although the window is hidden.
        QCOMPARE(rowCount(w), 4);
    }

    void timerTicks()
    {
        auto *w = new frmTasks;
        w->waitForRows();
        QCOMPARE(w->timer()->interval(), 60000);
        QVERIFY(w->timer()->isActive());
        QCOMPARE(w->tickCount(), qint16(0));
        QVERIFY(addOrder(QStringLiteral("1"), QStringLiteral("EB-1"), QString()));
        // First reload at the fifth tick, then every fourth.
        QList<int> rowsAfterTick;
        // The slot is called directly, so nine minutes of ticks pass at once. The reloads fall on
        // ticks 5 and 9.
        for (int tick = 1; tick <= 9; ++tick) {
            w->tmrTasks_Timer();
            rowsAfterTick << rowCount(w);
            // Added after the reload of tick 5, so it must stay unseen until tick 9. Being
            // authorised, it adds one row and not two: 4 becomes 5.
            if (tick == 5)
                QVERIFY(addOrder(QStringLiteral("2"), QStringLiteral("EB-2"), QStringLiteral("admin")));
        }
        QCOMPARE(rowsAfterTick, (QList<int>{2, 2, 2, 2, 4, 4, 4, 4, 5}));
        // The reloading tick leaves the count at 1, which is why four more ticks are enough: 1, 2,
        // 3, 4, then the reload.
        QCOMPARE(w->tickCount(), qint16(1));
    }

    void mainWindowHooks()
    {
        AdminWindows::install();
        GenModule::tasksWindow(false);
        // The QPointer turns null when the window is deleted, which is how the test sees the
        // unloading further down.
        QPointer<frmTasks> hidden = ChildWindows::findWindow<frmTasks>(QStringLiteral("frmTasks"));
        QVERIFY(hidden);
        QVERIFY(!hidden->isVisible());
        // Marks this instance: a count of 1 after the showing proves that the same window came up
        // and was not started afresh.
        hidden->tmrTasks_Timer();
        GenModule::tasksWindow(true);
        QCOMPARE(ChildWindows::findWindow<frmTasks>(QStringLiteral("frmTasks")), hidden.data());
        QVERIFY(hidden->isVisible());
        QCOMPARE(hidden->tickCount(), qint16(1));

        // Close unloads it; the next showing is a fresh window.
        hidden->cmdClose_Click();
        // A deferred deletion waits for the event loop, which does not run inside this test, so it
        // is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!hidden);
        GenModule::tasksWindow(true);
        auto *again = ChildWindows::findWindow<frmTasks>(QStringLiteral("frmTasks"));
        QVERIFY(again && again->isVisible());
        QCOMPARE(again->tickCount(), qint16(0));

        GenModule::showSetupWizard();
        QVERIFY(ChildWindows::find(QStringLiteral("frmSystemConfigurator")));
    }

    void bigListHoldsTheStatementsRows_data()
    {
        QTest::addColumn<int>("orders");     // every third one authorised
        QTest::addColumn<int>("nullTraceAt"); // 0: none
        // Of 5000 orders 1666 are authorised, which leaves 3334 for the first block and 8336 rows
        // with both headings.
        QTest::newRow("more than one block") << 5000 << 0;
        // 2000 is not divisible by three, so that order is unauthorised and its NULL trace stands
        // in both blocks.
        QTest::newRow("a missing trace ends its block") << 3000 << 2000;
    }
    void bigListHoldsTheStatementsRows()
    {
        QFETCH(int, orders);
        QFETCH(int, nullTraceAt);
        // seq_1_to_N is a sequence table of MariaDB. The first arg fills its length, the second
        // the trace to be NULL; 0 matches no number of the sequence.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, "
                                         "AccountType, CurrencyName, OrderDate) SELECT IF(seq = %2, NULL, seq), "
                                         "'10001', IF(seq % 3 = 0, 'admin', NULL), CONCAT('EB-', LPAD(seq, 6, '0')), "
                                         "'Current', 'ZMW', '2026-03-02' FROM seq_1_to_%1")
                              .arg(orders)
                              .arg(nullTraceAt)));
        // Each block as the server gives its rows, up to a missing trace.
        auto block = [](const QString &where) {
            GenConnectionClass c;
            QStringList ids;
            RecordSetPtr rs = c.GetRecordSet(
                QStringLiteral("SELECT OrderTrace,OrderID,AccountType,CurrencyName,OrderDate FROM cachedorders") + where);
            for (; rs && !rs->eof() && !rs->isNull(QStringLiteral("OrderTrace")); rs->moveNext())
                ids << rs->text(QStringLiteral("OrderID"));
            return ids;
        };
        const QStringList unauthorised = block(QStringLiteral(" WHERE AuthorisedBy='' OR AuthorisedBy IS NULL"));
        const QStringList all = block(QString());
        QVERIFY(unauthorised.size() > 1000);
        QCOMPARE(all.size(), nullTraceAt ? nullTraceAt - 1 : orders);

        auto *w = new frmTasks;
        const QStringList ids = column(w, 2);
        QCOMPARE(ids, QStringList{""} + unauthorised + QStringList{""} + all);
        const QStringList index = column(w, 0);
        QCOMPARE(index.first(), QStringLiteral("Unauthorised Orders"));
        QCOMPARE(index.at(unauthorised.size() + 1), QStringLiteral("Unsent Orders"));
        QCOMPARE(index.last(), VbText::Str(qint64(index.size() - 1)));
        QCOMPARE(cell(w, index.size() - 1, 0, Qt::UserRole).toString(),
                 QStringLiteral("Line") + VbText::Str(qint64(index.size())));
        QVERIFY(cell(w, unauthorised.size() + 1, 0, Qt::FontRole).value<QFont>().bold());
        QVERIFY(w->list()->isFirstColumnSpanned(unauthorised.size() + 1, QModelIndex()));
        QCOMPARE(cell(w, 1, 1).toString(), QStringLiteral(" 1"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void reloadListsAfterTheRowsArrive()
    {
        // The rows come through the event loop alone, as in the running program.
        auto *w = new frmTasks;
        QTRY_VERIFY(!w->listing());
        // Attached after the first listing has finished, so it counts the reload alone.
        QSignalSpy finished(w, &frmTasks::listingFinished);
        QVERIFY(addOrder(QStringLiteral("7"), QStringLiteral("EB-7"), QString()));
        w->Form_Load();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!w->listing());
        QCOMPARE(column(w, 2), (QStringList{"", "EB-7", "", "EB-7"}));
    }

    void failedReadListsTheHeadingsAsBefore()
    {
        QVERIFY(addOrder(QStringLiteral("1"), QStringLiteral("EB-1"), QString()));
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE cachedorders TO cachedorders_away")));
        auto *w = new frmTasks;
        const QStringList ids = column(w, 0);
        // Renamed back before the first comparison, because a failing QCOMPARE leaves the function
        // at once and later tests need the table.
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE cachedorders_away TO cachedorders")));
        // The window's own connection reads again and fails as it always did.
        QCOMPARE(ids, (QStringList{"Unauthorised Orders", "Unsent Orders"}));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void brokenReadListsThroughTheWindowsConnection()
    {
        QVERIFY(addOrder(QStringLiteral("1"), QStringLiteral("EB-1"), QString()));
        QVERIFY(addOrder(QStringLiteral("2"), QStringLiteral("EB-2"), QStringLiteral("admin")));
        QVERIFY(env->exec(QStringLiteral("LOCK TABLES cachedorders WRITE")));
        // The window opens although both reads wait for the table.
        auto *w = new frmTasks;
        QVERIFY(w->listing());
        QList<qint64> readers;
        // The expression is evaluated again on each try, so readers ends up holding the two
        // blocked connections, one for each block.
        QTRY_COMPARE((readers = env->waitingReaders()).size(), 2);
        for (qint64 id : readers)
            QVERIFY(env->exec(QStringLiteral("KILL CONNECTION %1").arg(id)));
        QVERIFY(env->exec(QStringLiteral("UNLOCK TABLES")));
        QCOMPARE(column(w, 2), (QStringList{"", "EB-1", "", "EB-1", "EB-2"}));
        QVERIFY(boxes->boxes.isEmpty());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(tst_tasks)
#include "tst_tasks.moc"
