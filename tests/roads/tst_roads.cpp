// Whole roads of an order through the windows that touch it, from where it
// comes in to the order file the printer reads and the receipt of its books:
// each window's own click handlers, offscreen, on the test server.
#include "../dispatch/DispatchFixture.h"
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "core/MainWindowHooks.h"
#include "dispatch/encryptModule.h"
#include "dispatch/frmReceiveOrders.h"
#include "dispatch/frmReceiveTextOrders.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "dispatch/frmSendOrderWizard.h"
#include "orders/OrderList.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmRejectedOrders.h"
#include "orders/frmRequestOrder.h"
#include "orders/frmResendOrder.h"
#include "orders/frmReviewOrders.h"
#include "platform/RecordingDialogs.h"
#include "records/frmChangeAccountNumbers2.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Names the columns that stored() selects and described() prints. The keys of an Order are
// case-sensitive, so a lookup has to spell them as here: "NoofBooks", but "NoOfLeaves".
const QStringList kOrderColumns{"OrderTrace", "SortCode",   "AuthorisedBy",     "OrderID",     "AccountType",
                                "CurrencyName", "OrderDate", "NoofBooks",        "NoOfLeaves",  "BookSize",
                                "StartingChequeNo", "EndChequeNo", "ClientName", "ClientNo", "AlternateClientNo"};

// One order's columns by name as stored; dates as yyyy-MM-dd, NULL as "<null>".
using Order = QMap<QString, QString>;

// "Column=value" of every order column, so that a difference names its column.
QStringList described(const Order &o)
{
    // An order that was not found is an empty map and gives "OrderTrace=<missing>" and so on,
    // which tells it apart from a row holding NULL or empty text.
    QStringList out;
    for (const QString &c : kOrderColumns)
        out << c + QLatin1Char('=') + o.value(c, QStringLiteral("<missing>"));
    return out;
}

// A number field of the order file: the value without its leading zeros, after
// one blank.
QString numberText(const QString &stored) { return QLatin1Char(' ') + QString::number(stored.trimmed().toLongLong()); }

// In the form in which stored() gives dates, so the two can be compared as text.
QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// Finds a row by its exact text in one column; the receipt window keeps the order ID in column 1,
// the others used here in column 0. Gives nullptr when there is no such row, which the tests use
// both ways: to demand a row and to show that it has gone.
template <typename Tree> QTreeWidgetItem *itemOf(Tree *list, const QString &id, int column = 0)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(column) == id)
            return list->topLevelItem(i);
    return nullptr;
}

// The pending-order lists, once their listing has ended.
int rowOf(OrderListModel *list, const QString &id)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->text(r, 0) == id)
            return r;
    // Absent, or not listed yet: callers wait for the listing with waitForRows() first, since
    // otherwise -1 could not tell the two apart.
    return -1;
}

// Reads the model behind the pending-order lists. For an OrderListModel the compiler prefers this
// over the template of the same name below, which serves the tree widgets.
QStringList column(OrderListModel *list, int c)
{
    QStringList texts;
    for (int r = 0; r < list->rowCount(); ++r)
        texts << list->text(r, c);
    return texts;
}

template <typename Tree> QStringList column(Tree *list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

// Makes the directory if need be, overwrites the file and returns its path, or an empty string if
// it cannot be opened. The text is in code page 1252, and every line ends in CR LF, the last one
// too: two lines a and b give "a\r\nb\r\n".
QString writeText(const QString &path, const QStringList &lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(Platform::encodeCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return path;
}

} // namespace

// Each test takes an order through the helpers in the order of the real work: enter() or an import
// window, authorise(), send(), checkOrderFile(), receive(). The pending row is read with stored()
// and becomes the yardstick for the later steps. A failed check inside a helper returns from that
// helper alone, and the test carries on, marked as failed; that is why lists are read with
// value(0), which gives an empty string on an empty list.
class tst_roads : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir home;
    // Made in init() and deleted in cleanup(). The windows are not given it, yet their boxes and
    // questions arrive here.
    Platform::RecordingDialogService *boxes = nullptr;

    const QString clientNo = QStringLiteral("0001234567");

    // Reads one row through the test's own admin connection, not through the windows' code. Table
    // and column names cannot be bound as values and are put into the text; the ID is bound. A
    // failed query and an unknown ID both give an empty Order.
    Order stored(const QString &table, const QString &id) const
    {
        QSqlQuery q(env->admin());
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE OrderID = ?")
                      .arg(kOrderColumns.join(QStringLiteral(", ")), table));
        q.addBindValue(id);
        Order o;
        if (!q.exec() || !q.next())
            return o;
        for (const QString &c : kOrderColumns) {
            const QVariant v = q.value(c);
            // NULL is looked at first: a NULL date would otherwise turn into empty text and pass
            // for an empty column.
            o.insert(c, v.isNull()                            ? QStringLiteral("<null>")
                        : v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                         : v.toString());
        }
        return o;
    }
    // Sorted by ID, so that the result can be compared with a fixed list.
    QStringList pendingIds() const
    {
        QStringList ids;
        QSqlQuery q(env->admin());
        q.exec(QStringLiteral("SELECT OrderID FROM cachedorders ORDER BY OrderID"));
        while (q.next())
            ids << q.value(0).toString();
        return ids;
    }

    // Order entry: the client picked from the list, the order placed, no other.
    void enter(const QString &client)
    {
        frmRequestOrder w;
        w.show();
        auto *box = w.findChild<QComboBox *>(QStringLiteral("cboClientNo"));
        int index = -1;
        // An entry of the list is tab-separated with the client number first; the rest of it does
        // not matter here.
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).section(QLatin1Char('\t'), 0, 0) == client)
                index = i;
        QVERIFY2(index >= 0, qPrintable(client));
        box->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt sends when a user picks an entry.
        // It is sent by hand so that the window reacts as it would to a real choice.
        emit box->activated(index);
        boxes->clear();
        boxes->answers = {Platform::vbNo}; // no other order
        w.cmdRequestOrders_Click();
        // The list is compared whole and in order, so a further box, such as a complaint about the
        // client, fails the test.
        QCOMPARE(boxes->titles(), (QStringList{"Another order confirmation", "Pelquin"}));
        boxes->clear();
    }

    // The authorisation window lists the branch's unauthorised orders; those
    // given are ticked and authorised by the officer.
    QStringList authorise(const QStringList &ids, const QString &officer = QStringLiteral("officer1"))
    {
        // The signed-in user is the one the order is authorised by, so the switch comes before the
        // window is made. The helper signs clerk1 in again before it returns, as the steps that
        // follow expect.
        TestEnv::signIn(officer);
        frmAuthorizeOrder w;
        w.show();
        w.findChild<QComboBox *>(QStringLiteral("cboBranch"))->setEditText(QStringLiteral("10001"));
        w.cmdList_Click();
        // The listing ends some time after the click; reading the model earlier could find it
        // without its rows.
        w.waitForRows();
        OrderListModel *list = w.listModel();
        // Copied before anything is authorised, as the list may change after that. Callers look in
        // the returned list to see whether an order was offered; with no IDs given, the call does
        // nothing but answer that question.
        const QStringList listed = column(list, 0);
        // An ID that is not in the list is passed over silently, which is why callers check the
        // returned list.
        for (const QString &id : ids)
            if (const int r = rowOf(list, id); r >= 0)
                list->setData(list->index(r, 0), Qt::Checked, Qt::CheckStateRole);
        w.cmdAuthorizeSelected_Click();
        TestEnv::signIn(QStringLiteral("clerk1"));
        return listed;
    }

    // The send wizard from its first step to the written file. Step 2 stores the
    // batch and writes the file; a question asked there is answered from
    // boxes->answers, set before the call (each unanswered box gets its first
    // button).
    struct Sent {
        // Both stay empty unless the wizard reaches its third step; checkOrderFile() takes an
        // empty trace as a batch that was not sent.
        QString trace, file;
        QStringList titles; // the boxes shown on the way
    };
    Sent send()
    {
        // The pointer turns null if the wizard is deleted while its handlers run, so the check and
        // the delete below are right either way.
        QPointer<frmSendOrderWizard> w = new frmSendOrderWizard;
        w->show();
        // Empties the record of shown boxes and nothing else; boxes->answers keeps what the caller
        // has set.
        boxes->boxes.clear();
        w->cmdContinueStep1_Click();
        w->cmdContinueStep2_Click();
        Sent sent;
        // The expected question is taken off the list, so a smooth run leaves {}. If it did not
        // come first, a marker is put in its place and the callers' comparison with an empty list
        // fails with a telling text.
        sent.titles = boxes->titles();
        // The wizard asks once before it stores the batch; the roads answer Yes.
        if (!sent.titles.isEmpty() && sent.titles.first() == QLatin1String("Send confirmation"))
            sent.titles.removeFirst();
        else
            sent.titles.prepend(QStringLiteral("(no Send confirmation)"));
        if (w && w->windowTitle() == QLatin1String("Send Order Wizard - Step 3")) {
            sent.trace = w->batchTrace();
            sent.file = w->orderFilePath();
        }
        delete w.data();
        boxes->clear();
        return sent;
    }

    // The file of a batch: its name, its text unscrambled (and scrambled again by
    // the program to the very same bytes), and each line field by field against
    // the order as it stood pending, authoriser included.
    void checkOrderFile(const Sent &sent, const QList<Order> &orders)
    {
        // When nothing was sent, the message lists the boxes shown, and with them the one that
        // stopped the wizard.
        QVERIFY2(!sent.trace.isEmpty(), qPrintable(sent.titles.join(QLatin1Char(','))));
        // The name carries the day, the batch trace and the number of orders: a first batch of one
        // order ends in "[Sortcode =10001, Trace =1,apo = 1].plq". The month's name follows the
        // default locale, as QLocale() is used.
        const QString name = QStringLiteral("Pelquin Order of %1 - [Sortcode =10001, Trace =%2,apo = %3].plq")
                                 .arg(QLocale().toString(QDate::currentDate(), QStringLiteral("MMM-dd-yyyy")),
                                      sent.trace)
                                 .arg(orders.size());
        QCOMPARE(sent.file, env->programDir() + QStringLiteral("/orders/") + name);
        QFile f(sent.file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray scrambled = f.readAll();
        QByteArray plain;
        QVERIFY(unscrambleBytes(scrambled, &plain));
        QCOMPARE(encryptModule::scrambleBytes(plain), scrambled);
        const QString text = Platform::decodeCp1252(plain);
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
        // The closing CR LF is cut off first; split() would otherwise add an empty last line and
        // the count would be one too high.
        const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), orders.size());
        for (int i = 0; i < orders.size(); ++i) {
            const Order &o = orders.at(i);
            const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
            // Sixteen fields: the fifteen order columns with the bank's initials put in second
            // place. The date is the day of sending, not the stored OrderDate. Number fields lose
            // their zeros and gain a blank, so "000101" becomes " 101", while ClientNo keeps its
            // zeros as text.
            const QStringList expected{numberText(o["OrderTrace"]), GenModule::bankInitials,  o["SortCode"],
                                       o["AuthorisedBy"],           o["OrderID"],             o["AccountType"],
                                       o["CurrencyName"],           today(),                  numberText(o["NoofBooks"]),
                                       numberText(o["NoOfLeaves"]), o["BookSize"],            numberText(o["StartingChequeNo"]),
                                       numberText(o["EndChequeNo"]), o["ClientName"],         o["ClientNo"],
                                       o["AlternateClientNo"]};
            QCOMPARE(fields, expected);
        }
    }

    // The receipt window: the branch's sent orders listed, the order ticked and
    // received under a delivery note.
    void receive(const QString &id, const QString &note)
    {
        // This name has to turn up in ReceivedBy below.
        TestEnv::signIn(QStringLiteral("storekeeper"));
        frmReceiveOrders w;
        w.show();
        // Sets a box without telling the window, as setCurrentIndex() does not send the signal of
        // a user's choice; the click handlers are therefore called by hand after it. A text that
        // is not in the list gives index -1 and leaves the box without a choice.
        auto choose = [&w](const char *name, const QString &text) {
            auto *c = w.findChild<QComboBox *>(QLatin1String(name));
            c->setCurrentIndex(c->findText(text));
        };
        choose("cboSortCode", QStringLiteral("10001"));
        w.cboSortCode_Click();
        choose("cboListBy", QStringLiteral("List All"));
        w.cboListBy_Click();
        w.cmdList_Click();
        auto *list = w.findChild<QTreeWidget *>(QStringLiteral("lstReceiveOrders"));
        QTreeWidgetItem *item = itemOf(list, id, 1);
        QVERIFY2(item, qPrintable(column(list, 1).join(QLatin1Char(','))));
        item->setCheckState(0, Qt::Checked);
        w.findChild<QLineEdit *>(QStringLiteral("txtDeliveryNoteNo"))->setText(note);
        w.cmdReceiveSelected_Click();
        // A received order leaves the list at once, in the same window.
        QVERIFY(!itemOf(list, id, 1));
        TestEnv::signIn(QStringLiteral("clerk1"));
        // CONCAT_WS leaves NULL values out, so a column that was not filled makes the text shorter
        // and the comparison fails. For the first road it reads "DN-1|storekeeper|", the day, and
        // "|1".
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT_WS('|', DeliveryNoteNo, ReceivedBy, DateReceived, IsReceived) "
                                            "FROM finishedorders WHERE OrderID = ?"),
                             {id})
                     .toString(),
                 QStringList({note, "storekeeper", today(), "1"}).join(QLatin1Char('|')));
        // The receipt is marked in a second table too: the order's row among the sent orders has
        // to carry it, and there must be exactly one.
        QCOMPARE(env->count(QStringLiteral("sentorders"), QStringLiteral("OrderID = ? AND IsReceived = 1"), {id}), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(useTestUser(home));
        env = std::make_unique<TestEnv>(QStringLiteral("roads"));
        REQUIRE_ENV(*env);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Main')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW')")));
        // The batch files are expected in this directory, and init() clears it before each test.
        QVERIFY(QDir(env->programDir()).mkpath(QStringLiteral("orders")));
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // Emptied so that the roads do not see each other's orders and numbering starts afresh:
        // the first road expects order trace 1 and batch trace 1. Branches and currencies are not
        // in the list and stay from initTestCase().
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("cachedorders_rejected"), QStringLiteral("orders"),
                       QStringLiteral("orders_auto"), QStringLiteral("sentbatches"), QStringLiteral("sentorders"),
                       QStringLiteral("orderhistory"), QStringLiteral("finishedorders"), QStringLiteral("reorders"),
                       QStringLiteral("clientdetails"), QStringLiteral("accounttypes"), QStringLiteral("importedfiles"),
                       QStringLiteral("users_logs")});
        // The aliases are what the text files use: "SB" in the import with series stands for
        // Savings, and "CA" in the renumbering file for Current.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType, AccountTypeAlias, "
                                         "AccountTypeIdentifier, IsEnabled) VALUES ('Current', 'CA', 1, 1), "
                                         "('Savings', 'SB', 2, 1)")));
        // The last cheque number of 100 sets the first series: one book of 50 leaves runs from
        // 000101 to 000150. The quote in the name is there to go through every window and into the
        // order file unharmed.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
            "PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "
            "(?, 'O''Neil Trading', '10001', 'Current', 'ZMW', 'Medium', 'ALT-1', '100')"),
                          {clientNo}));
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("AccountSize"), QStringLiteral("10"));
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        env->setSetting(QStringLiteral("Send For This Branch Only"), QStringLiteral("1"));
        GenModule::resetSharedConnection();
        GenModule::sortCode = QStringLiteral("10001");
        GenModule::branchName = QStringLiteral("Main");
        GenModule::bankInitials = QStringLiteral("XB");
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::SeriesType = QStringLiteral("Individual");
        GenModule::CanSendOrders = true;
        GenModule::CanModifySeries = true;
        GenModule::General = GenModule::PlaceOrder = GenModule::Admin = QStringLiteral("yes");
        // Batch numbers start over with each test, so a file left by an earlier one could bear the
        // same name as a new one.
        for (const QString &f : filesBelow(env->programDir() + QStringLiteral("/orders")))
            QFile::remove(f);
    }
    void cleanup()
    {
        // The hook set in the re-order test refers to a local variable of that test and must not
        // be called once the test has returned.
        GenModule::setSendOrderWizardHook({});
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase() { env.reset(); }

    // Entered, authorised, rejected at review, sent back from the rejected
    // orders, sent and received: each copy carries every column unchanged.
    void enteredRejectedResentSentReceived()
    {
        enter(clientNo);
        // The ID joins the bank's initials, the sort code and the client number, and ends in the
        // last cheque number without its zeros: 000150 gives "_150".
        QCOMPARE(pendingIds(), QStringList{"XB-10001-0001234567-001_150"});
        const QString id = pendingIds().value(0);
        const Order entered = stored(QStringLiteral("cachedorders"), id);
        QCOMPARE(described(entered),
                 described(Order{{"OrderTrace", "1"},
                                 {"SortCode", "10001"},
                                 {"AuthorisedBy", ""},
                                 {"OrderID", id},
                                 {"AccountType", "Current"},
                                 {"CurrencyName", "ZMW"},
                                 {"OrderDate", today()},
                                 {"NoofBooks", "1"},
                                 {"NoOfLeaves", "50"},
                                 {"BookSize", "Medium"},
                                 {"StartingChequeNo", "000101"},
                                 {"EndChequeNo", "000150"},
                                 {"ClientName", "O'Neil Trading"},
                                 {"ClientNo", clientNo},
                                 {"AlternateClientNo", "ALT-1"}}));

        QVERIFY(authorise({id}).contains(id));
        // The expected row is the entered one with a single column changed, so anything else
        // altered on the way shows up by name.
        Order authorised = entered;
        authorised["AuthorisedBy"] = QStringLiteral("officer1");
        QCOMPARE(described(stored(QStringLiteral("cachedorders"), id)), described(authorised));

        {
            TestEnv::signIn(QStringLiteral("officer1"));
            frmReviewOrders review;
            review.show();
            review.waitForRows();
            const int r = rowOf(review.listModel(), id);
            QVERIFY(r >= 0);
            // The toolbar's action works on the current row of the tree, so the order has to be
            // selected first.
            review.findChild<QTreeView *>(QStringLiteral("lstReviewOrders"))->setCurrentIndex(review.listModel()->index(r, 0));
            // Yes to the confirmation, then the reason typed into the input box; the reason has to
            // reappear in the rejected orders' window.
            boxes->answers = {Platform::vbYes};
            boxes->inputAnswers = {QStringLiteral("Wrong book size")};
            review.tblReviewOrders_ButtonClick(QStringLiteral("Reject Order"));
            QCOMPARE(boxes->titles(), QStringList{"Reject Confirmation"});
            // The list is read again after the rejection. Without the wait, a row that is missing
            // for the moment could pass for one that has gone.
            review.waitForRows();
            QCOMPARE(rowOf(review.listModel(), id), -1);
            boxes->clear();
        }
        QVERIFY(pendingIds().isEmpty());
        QCOMPARE(described(stored(QStringLiteral("cachedorders_rejected"), id)), described(authorised));

        {
            // A different clerk from the one who entered the order, to show that the rejected
            // orders are not kept to their author.
            TestEnv::signIn(QStringLiteral("clerk2"));
            frmRejectedOrders rejected;
            rejected.show();
            auto *list = rejected.findChild<QTreeWidget *>(QStringLiteral("lstReviewOrders"));
            QTreeWidgetItem *item = itemOf(list, id);
            QVERIFY(item);
            QCOMPARE(item->text(9), QStringLiteral("Wrong book size"));
            list->setCurrentItem(item);
            boxes->answers = {Platform::vbYes};
            rejected.cmdReSendOrder_Click();
            // Sending back asks under the same title as rejecting did.
            QCOMPARE(boxes->titles(), QStringList{"Reject Confirmation"});
            boxes->clear();
            TestEnv::signIn(QStringLiteral("clerk1"));
        }
        // The authorisation given before the rejection is still there: the row equals the one that
        // was rejected, AuthorisedBy included.
        QCOMPARE(described(stored(QStringLiteral("cachedorders"), id)), described(authorised));
        // Authorised already: not offered for authorisation again.
        QVERIFY(!authorise({}).contains(id));

        const Sent sent = send();
        QCOMPARE(sent.titles, QStringList{});
        QCOMPARE(sent.trace, QStringLiteral("1"));
        checkOrderFile(sent, {authorised});
        QVERIFY(pendingIds().isEmpty());
        receive(id, QStringLiteral("DN-1"));
    }

    // Entered and sent while unauthorised (it waits), authorised and sent; then
    // re-ordered from the sent orders, which comes back already authorised and
    // goes out in the next batch with the authoriser of the first.
    void enteredSentReorderedSentAgain()
    {
        enter(clientNo);
        const QString id = pendingIds().value(0);
        const Order entered = stored(QStringLiteral("cachedorders"), id);

        {
            // Goes no further than the first step. The box says why, the wizard's list stays
            // empty, and the checks after the block show that the order still waits and nothing
            // reached the orders table.
            frmSendOrderWizard waiting;
            waiting.show();
            waiting.cmdContinueStep1_Click();
            QCOMPARE(boxes->titles(), (QStringList{"Unauthorised Orders"}));
            QCOMPARE(OrderList::model(waiting.findChild<QTreeView *>(QStringLiteral("lstAuthorizeOrders")))->rowCount(), 0);
            boxes->clear();
        }
        QCOMPARE(pendingIds(), QStringList{id});
        QCOMPARE(env->count(QStringLiteral("orders")), 0);

        QVERIFY(authorise({id}).contains(id));
        Order authorised = entered;
        authorised["AuthorisedBy"] = QStringLiteral("officer1");
        const Sent first = send();
        QCOMPARE(first.titles, QStringList{});
        checkOrderFile(first, {authorised});

        QPointer<frmSendOrderWizard> wizard;
        // Would fill wizard if the re-order window asked for the send wizard. The question is
        // answered No, so the pointer must still be null after the block.
        GenModule::setSendOrderWizardHook([&] { wizard = new frmSendOrderWizard; });
        {
            QPointer<frmResendOrder> reorder = new frmResendOrder;
            reorder->show();
            reorder->findChild<QComboBox *>(QStringLiteral("cboField"))->setCurrentText(QStringLiteral("OrderID"));
            reorder->findChild<QComboBox *>(QStringLiteral("cboOperator"))->setCurrentText(QStringLiteral("="));
            reorder->findChild<QLineEdit *>(QStringLiteral("txtValue"))->setText(id);
            reorder->cmdListCriteria_Click();
            QCOMPARE(reorder->findChild<QTableWidget *>(QStringLiteral("dtgResendOrder"))->rowCount(), 1);
            boxes->answers = {Platform::vbNo}; // the wizard is started below, as the main window would
            reorder->cmdResend_Click();
            QCOMPARE(boxes->titles(), QStringList{"Resend question"});
            boxes->clear();
            delete reorder.data();
        }
        QVERIFY(!wizard);
        // A re-order takes the ID of the sent order with "*R" added, which lets both be received
        // separately at the end.
        const QString again = id + QStringLiteral("*R");
        QCOMPARE(pendingIds(), QStringList{again});
        // The sent order's values, its numbers as numbers, its entry date and its authoriser.
        const Order reordered = stored(QStringLiteral("cachedorders"), again);
        // Compared column by column, since the row is not the same text as the first: the starting
        // number comes back as 101, where the entered order had 000101.
        QCOMPARE(reordered["AuthorisedBy"], QStringLiteral("officer1"));
        QCOMPARE(reordered["OrderDate"], entered["OrderDate"]);
        QCOMPARE(reordered["StartingChequeNo"], QStringLiteral("101"));
        QVERIFY(!authorise({}).contains(again));

        const Sent second = send();
        QCOMPARE(second.titles, QStringList{});
        // The second batch follows the first one directly in number.
        QCOMPARE(second.trace.toInt(), first.trace.toInt() + 1);
        checkOrderFile(second, {reordered});
        // The first order was sent but not yet received when it was re-ordered; each of the two
        // gets its own delivery note.
        receive(id, QStringLiteral("DN-2"));
        receive(again, QStringLiteral("DN-3"));
    }

    // A text file of orders without series: the client is registered, the
    // order numbered, then authorised, sent and received.
    void importedWithoutSeriesSent()
    {
        // Client 0000777 is not among the clients of init(), so the import has to register it. The
        // fields stand between bars, with one at each end of the line as well.
        const QString path = writeText(env->workDir() + QStringLiteral("/hand/day.txt"),
                                       {QStringLiteral("|10001|0000777|Banda Farms|Savings|ZMW|2|25|2024-03-05|ALT-7|")});
        {
            frmReceiveTextOrdersWithoutSeries w;
            w.show();
            w.findChild<QLineEdit *>(QStringLiteral("txtTextFile"))->setText(path);
            w.findChild<QLineEdit *>(QStringLiteral("txtDelimiter"))->setText(QStringLiteral("|"));
            // The first click reads the file and leads to step 2, the second carries out the
            // import.
            w.cmdNext_Click();
            QCOMPARE(w.step(), 2);
            w.cmdNext_Click();
        }
        QCOMPARE(boxes->titles(), QStringList{"File Imported"});
        boxes->clear();
        const QStringList ids = pendingIds();
        QCOMPARE(ids.size(), 1);
        // The program picks the number of the order, so the ID is taken from the pending orders
        // instead of being foretold.
        const QString id = ids.value(0);
        const Order imported = stored(QStringLiteral("cachedorders"), id);
        QCOMPARE(imported["ClientName"], QStringLiteral("Banda Farms"));
        // Empty text and not NULL, which stored() would give as "<null>".
        QCOMPARE(imported["AuthorisedBy"], QString());

        QVERIFY(authorise({id}).contains(id));
        Order authorised = imported;
        authorised["AuthorisedBy"] = QStringLiteral("officer1");
        const Sent sent = send();
        QCOMPARE(sent.titles, QStringList{});
        checkOrderFile(sent, {authorised});
        receive(id, QStringLiteral("DN-4"));
    }

    // A text file of orders with their series: the import offers the
    // authorisation window, which authorises it; then sent and received.
    void importedWithSeriesSent()
    {
        // Two books of 50 leaves make 100 cheques, 000101 to 000200. The type "SB" differs from
        // the Current type held for this client, so the check for Savings shows that the file's
        // own type is the one stored.
        const QString path = writeText(env->workDir() + QStringLiteral("/hand/series.txt"),
                                       {QLatin1Char('|')
                                        + QStringList{"10001", clientNo, "O'Neil Trading", "SB", "ZMW", "Medium", "2",
                                                      "50", "000101", "000200", "2024-03-05", "ALT9"}
                                              .join(QLatin1Char('|'))
                                        + QLatin1Char('|')});
        {
            frmReceiveTextOrders w;
            w.show();
            w.findChild<QLineEdit *>(QStringLiteral("txtTextFile"))->setText(path);
            w.findChild<QLineEdit *>(QStringLiteral("txtDelimiter"))->setText(QStringLiteral("|"));
            // This click imports the file; the next one puts the question about the authorisation
            // window.
            w.cmdNext_Click();
            QCOMPARE(boxes->titles(), QStringList{"File Imported"});
            boxes->clear();
            boxes->answers = {Platform::vbYes}; // open the authorisation window
            w.cmdNext_Click();
            QCOMPARE(boxes->titles(), QStringList{"Authorisation request"});
            boxes->clear();
        }
        const QString id = pendingIds().value(0);
        QCOMPARE(pendingIds(), QStringList{id});
        const Order imported = stored(QStringLiteral("cachedorders"), id);
        QCOMPARE(imported["AccountType"], QStringLiteral("Savings"));
        QCOMPARE(imported["StartingChequeNo"], QStringLiteral("000101"));
        QCOMPARE(imported["EndChequeNo"], QStringLiteral("000200"));

        // The window the import opened.
        QPointer<frmAuthorizeOrder> offered;
        // The import hands out no pointer to the window it opened, so it is looked for among all
        // widgets of the program. It has to outlive the import window, which was destroyed at the
        // end of the block above.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *a = qobject_cast<frmAuthorizeOrder *>(w))
                offered = a;
        QVERIFY(offered);
        // Another user works in a program of his own: his window, his connection.
        delete offered;
        TestEnv::signIn(QStringLiteral("officer2"));
        offered = new frmAuthorizeOrder;
        offered->findChild<QComboBox *>(QStringLiteral("cboBranch"))->setEditText(QStringLiteral("10001"));
        offered->cmdList_Click();
        offered->waitForRows();
        const int r = rowOf(offered->listModel(), id);
        QVERIFY(r >= 0);
        offered->listModel()->setData(offered->listModel()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
        offered->cmdAuthorizeSelected_Click();
        TestEnv::signIn(QStringLiteral("clerk1"));
        Order authorised = imported;
        // officer2, not the usual officer1: this shows that the name comes from whoever is signed
        // in when the order is authorised.
        authorised["AuthorisedBy"] = QStringLiteral("officer2");
        QCOMPARE(described(stored(QStringLiteral("cachedorders"), id)), described(authorised));

        const Sent sent = send();
        QCOMPARE(sent.titles, QStringList{});
        checkOrderFile(sent, {authorised});
        receive(id, QStringLiteral("DN-5"));
    }

    // A client renumbered by the renumbering wizard, then ordered for under its
    // new number: the series goes on from the orders sent under the old one.
    void renumberedThenEntered()
    {
        // An order already sent under the old number: 4 books of 50 leaves, 000101 to 000300. The
        // new order has to go on after its last cheque.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
            "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) "
            "VALUES ('4', '10001', 'officer1', 'XB-10001-0001234567-001_300', 'Current', 'ZMW', '2024-01-05', '4', "
            "'50', 'Medium', '000101', '000300', 'O''Neil Trading', ?, 'ALT-1')"),
                          {clientNo}));
        // The numbering table holds trace 4 as well, so that the next order gets 5.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, SortCode, OrderID) VALUES ('4', "
                                         "'10001', 'XB-10001-0001234567-001_300')")));
        const QString newNo = QStringLiteral("0001234599");
        {
            QTemporaryDir files;
            frmChangeAccountNumbers2 w;
            w.show();
            // The line gives the account type's alias, the old number and the new one, with
            // fillers x and y between them.
            w.findChild<QLineEdit *>(QStringLiteral("txtInputFileName"))
                ->setText(writeText(files.filePath(QStringLiteral("renumber.txt")),
                                    {QStringLiteral("|x|CA|y|%1|%2|").arg(clientNo, newNo)}));
            w.cmdNext_Click();
            QCOMPARE(column(w.findChild<QTreeWidget *>(QStringLiteral("lstConverted")), 1), QStringList{newNo});
            QCOMPARE(boxes->titles(), QStringList{});
        }
        // The old number is kept beside the new one. The query needs no condition, as init()
        // leaves a single client.
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT_WS('|', ClientNo, OldClientNo) FROM clientdetails")).toString(),
                 newNo + QLatin1Char('|') + clientNo);

        enter(newNo);
        // The new series starts at 301 and takes 50 leaves, so the ID ends in 350. The client's
        // own last cheque number of 100 would have led to 000101 and 000150 instead, so the start
        // shows that the orders under the old number were counted.
        const QString id = QStringLiteral("XB-10001-0001234599-001_350");
        QCOMPARE(pendingIds(), QStringList{id});
        const Order entered = stored(QStringLiteral("cachedorders"), id);
        QCOMPARE(entered["ClientNo"], newNo);
        QCOMPARE(entered["StartingChequeNo"], QStringLiteral("000301"));
        QCOMPARE(entered["OrderTrace"], QStringLiteral("5"));

        QVERIFY(authorise({id}).contains(id));
        Order authorised = entered;
        authorised["AuthorisedBy"] = QStringLiteral("officer1");
        const Sent sent = send();
        QCOMPARE(sent.titles, QStringList{});
        checkOrderFile(sent, {authorised});
        receive(id, QStringLiteral("DN-6"));
    }
};

QTEST_MAIN(tst_roads)
#include "tst_roads.moc"
