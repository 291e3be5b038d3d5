// Client numbers changed from many workstations: every window that renumbers or
// deletes a client, or writes its last cheque number, waits for the branch's
// numbering lock that order entry holds while it saves, says so in plain words
// when it cannot have it, and acts only on the client as the user saw it.
#include "RecordsTestCase.h"
#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "platform/System.h"
#include "records/AccountRenumbering.h"
#include "records/frmChangeAccountNumbers2.h"
#include "records/frmClientRegisterDetails.h"
#include "records/frmClientsRegister.h"
#include "records/frmFixClientsLastChequeNo.h"
#include "orders/OrderStore.h"
#include "orders/frmRequestOrder.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <thread>

// The recording boxes, calling back when a box comes: the moment a window is
// half-way through its work.
class HookedBoxes : public Platform::RecordingDialogService {
public:
    std::function<void(const QString &title)> onBox;
    int msgBox(const QString &text, int style, const QString &title) override
    {
        if (onBox)
            onBox(title);
        return RecordingDialogService::msgBox(text, style, title);
    }
};

class tst_recordsRaces : public RecordsTestCase {
    Q_OBJECT

    QTemporaryDir files_;
    QTemporaryDir home_;
    bool holding_ = false;

    // A window brought to the moment before the user's action.
    struct Scenario {
        std::unique_ptr<QWidget> window;
        GenConnectionClass *session = nullptr;
        std::function<void()> act;
    };

    static void type(DetailsWindow &d, const char *box, const QString &text)
    {
        d.line(QLatin1String(box))->setText(text);
    }

    Scenario prepare(const QString &action)
    {
        Scenario s;
        if (action == QLatin1String("register delete")) {
            auto *w = new frmClientsRegister;
            s.window.reset(w);
            w->sortBy()->setCurrentText(QStringLiteral("ClientNo"));
            w->cmdListClients_Click();
            w->list()->waitForRows();
            w->list()->selectRow(0);
            s.session = &w->connection();
            s.act = [this, w] {
                boxes->answers = {Platform::vbYes};
                w->tblClientRegister_ButtonClick(QStringLiteral("Delete"));
            };
        } else if (action.startsWith(QLatin1String("dialog"))) {
            auto *d = new frmClientRegisterDetails;
            s.window.reset(d);
            s.session = &d->connection();
            if (action == QLatin1String("dialog save")) {
                d->addClient(QStringLiteral("10001"));
                type(*d, "txtClientNo", QStringLiteral("999"));
                type(*d, "txtClientName", QStringLiteral("Golf"));
                s.act = [d] { d->tblDetails_ButtonClick(QStringLiteral("Save")); };
            } else if (action == QLatin1String("dialog delete")) {
                d->loadClient(QStringLiteral("111"), QStringLiteral("10001"));
                s.act = [this, d] {
                    boxes->answers = {Platform::vbYes};
                    d->tblDetails_ButtonClick(QStringLiteral("Delete"));
                };
            } else {
                d->loadClient(QStringLiteral("111"), QStringLiteral("10001"));
                d->tblDetails_ButtonClick(QStringLiteral("Edit"));
                if (action == QLatin1String("dialog renumber"))
                    type(*d, "txtClientNo", QStringLiteral("211"));
                else if (action == QLatin1String("dialog last cheque no"))
                    type(*d, "txtLastChequeNo", QStringLiteral("40"));
                else
                    type(*d, "txtClientName", QStringLiteral("Alpha Ltd"));
                s.act = [d] { d->tblDetails_ButtonClick(QStringLiteral("Update")); };
            }
        } else if (action == QLatin1String("file wizard")) {
            auto *w = new frmChangeAccountNumbers2;
            s.window.reset(w);
            const QString path = files_.filePath(QStringLiteral("accounts.txt"));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("|x|CA|y|111|211|\r\n");
            f.close();
            w->findChild<QLineEdit *>(QStringLiteral("txtInputFileName"))->setText(path);
            s.session = &w->connection();
            s.act = [w] { w->cmdNext_Click(); };
        } else if (action == QLatin1String("transfer wizard")) {
            // Two pairs stored; Bravo is picked from the branch's list to stay.
            env->exec(QStringLiteral("INSERT INTO accountstransfers (SortCode, OldAccountNo, NewAccountNo, "
                                     "DateOfTransfer, TransferOfficial) VALUES ('10001', '111', '211', '2026-01-02', "
                                     "'a'), ('10001', '333', '433', '2026-01-02', 'a')"));
            auto *w = new frmFixClientsLastChequeNo;
            s.window.reset(w);
            auto *branch = w->findChild<QComboBox *>(QStringLiteral("cboBranch"));
            branch->setCurrentIndex(branch->findText(QStringLiteral("10001\tCairo Road")));
            w->cboBranch_Click();
            auto *exempt = w->findChild<QComboBox *>(QStringLiteral("cboExempt"));
            exempt->setCurrentIndex(exempt->findText(QStringLiteral("333")));
            w->cboExempt_Click();
            w->cmdButtonStep1Next_Click();
            s.session = &w->connection();
            s.act = [w] { w->cmdButtonStep2Next_Click(); };
        }
        return s;
    }

    // Each client of the branch as "number|last cheque number|name".
    QStringList clientsOf(const QString &sortCode) const
    {
        return rowsOf(QStringLiteral("SELECT ClientNo, LastChequeNo, ClientName FROM clientdetails WHERE SortCode = "
                                     "'%1' ORDER BY ClientNo")
                          .arg(sortCode));
    }
    int auditLines() const { return env->count(QStringLiteral("users_logs")); }

    // Another workstation saving an order of the branch: it holds the numbering
    // row until it commits.
    bool holdNumbering(const QString &sortCode)
    {
        holding_ = env->exec(QStringLiteral("START TRANSACTION"))
                   && env->exec(QStringLiteral("INSERT INTO numberingscopes (SortCode, Writes) VALUES (?, 1) ON "
                                               "DUPLICATE KEY UPDATE Writes = Writes + 1"),
                                {sortCode});
        return holding_;
    }
    void release()
    {
        if (holding_)
            env->exec(QStringLiteral("ROLLBACK"));
        holding_ = false;
    }

    // Each order of a table as "identifier|client number".
    QStringList ordersOf(const QString &table) const
    {
        return rowsOf(QStringLiteral("SELECT OrderID, ClientNo FROM %1 ORDER BY OrderID").arg(table));
    }
    // An order of a client of branch 10001 as order entry saves it, on a session of its own.
    static OrderStore::SaveStatus saveOrderOf(const QString &clientNo)
    {
        GenConnectionClass c;
        OrderStore::NewOrder o;
        o.sortCode = QStringLiteral("10001");
        o.bankInitials = QStringLiteral("EB");
        o.seriesType = QStringLiteral("Individual");
        o.clientNo = clientNo;
        o.clientName = QStringLiteral("Alpha");
        o.accountType = QStringLiteral("CA");
        o.currency = QStringLiteral("ZMW");
        o.orderDate = QStringLiteral("2026-01-05");
        o.books = QStringLiteral("1");
        o.leaves = QStringLiteral("50");
        o.bookSize = QStringLiteral("Medium");
        return OrderStore::saveOrder(c, o).status;
    }

    const QStringList initial{"111|25|Alpha", "333|0|Bravo"};
    const QStringList otherBranch{"111|7|Echo"};

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/.config")).toLocal8Bit());
        openEnv(QStringLiteral("recordsraces"));
        REQUIRE_ENV(*env);
        Platform::SaveSetting(Platform::appTitle(), QStringLiteral("Settings"), QStringLiteral("sortCode"), QString());
    }
    void init()
    {
        beginCase();
        env->truncate({QStringLiteral("branches"), QStringLiteral("clientdetails"), QStringLiteral("accountstransfers"),
                       QStringLiteral("users_logs"), QStringLiteral("numberingscopes"), QStringLiteral("cachedorders"),
                       QStringLiteral("cachedorders_rejected"), QStringLiteral("orders"),
                       QStringLiteral("orders_auto"), QStringLiteral("accounttypes"), QStringLiteral("currencies")});
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Arcades')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, LastChequeNo) "
                                         "VALUES ('111', 'Alpha', '10001', '25'), ('333', 'Bravo', '10001', '0'), "
                                         "('111', 'Echo', '10002', '7')")));
    }
    void cleanup()
    {
        AccountRenumbering::setMidwayObserver({});
        release();
        endCase();
    }
    void cleanupTestCase() { env.reset(); }

    // While another workstation holds the branch's numbering lock, the action
    // cannot have it: it is told in plain words and changes nothing. Once the
    // lock is free, the same action goes through.
    void waitsForTheNumberingLock_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("busyTitles"); // the last box says the others were busy
        QTest::addColumn<QStringList>("doneTitles");
        QTest::addColumn<QStringList>("clients");
        QTest::newRow("register delete") << "register delete"
                                         << QStringList{"Delete confirmation", "Toolbar activation error"}
                                         << QStringList{"Delete confirmation"} << QStringList{"333|0|Bravo"};
        QTest::newRow("dialog delete") << "dialog delete"
                                       << QStringList{"Delete Confirmation", "Toolbar Activation Error"}
                                       << QStringList{"Delete Confirmation"} << QStringList{"333|0|Bravo"};
        QTest::newRow("dialog renumber") << "dialog renumber" << QStringList{"Toolbar Activation Error"}
                                         << QStringList{} << QStringList{"211|25|Alpha", "333|0|Bravo"};
        QTest::newRow("dialog last cheque no") << "dialog last cheque no" << QStringList{"Toolbar Activation Error"}
                                               << QStringList{} << QStringList{"111|40|Alpha", "333|0|Bravo"};
        QTest::newRow("dialog save") << "dialog save" << QStringList{"Toolbar Activation Error"}
                                     << QStringList{"Saving Confirmation"}
                                     << QStringList{"111|25|Alpha", "333|0|Bravo", "999|0|Golf"};
        QTest::newRow("file wizard") << "file wizard" << QStringList{Platform::appTitle()} << QStringList{}
                                     << QStringList{"211|25|Alpha", "333|0|Bravo"};
        QTest::newRow("transfer wizard, Bravo kept out")
            << "transfer wizard" << QStringList{"Transfer Error"} << QStringList{}
            << QStringList{"211|25|Alpha", "333|0|Bravo"};
    }
    void waitsForTheNumberingLock()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, busyTitles);
        QFETCH(QStringList, doneTitles);
        QFETCH(QStringList, clients);

        Scenario s = prepare(action);
        QVERIFY(s.session);
        QVERIFY(s.session->GetRecordSet(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 0")));
        boxes->clear();
        QVERIFY(holdNumbering(QStringLiteral("10001")));
        s.act();
        QCOMPARE(boxes->titles(), busyTitles);
        QCOMPARE(boxes->lastText(), Transaction::busyText());
        release();
        QCOMPARE(clientsOf(QStringLiteral("10001")), initial);

        boxes->clear();
        s.act();
        QCOMPARE(boxes->titles(), doneTitles);
        QCOMPARE(clientsOf(QStringLiteral("10001")), clients);
        QCOMPARE(clientsOf(QStringLiteral("10002")), otherBranch);
    }

    // Another workstation renumbered, deleted or changed the client between the
    // listing (or loading) and the action: one box says so, nothing changes.
    void actsOnlyOnTheClientAsSeen_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("clients");
        const QString renumbered =
            QStringLiteral("UPDATE clientdetails SET ClientNo = '211', OldClientNo = '111' WHERE ClientNo = '111' AND "
                           "SortCode = '10001'");
        const QString deleted = QStringLiteral("DELETE FROM clientdetails WHERE ClientNo = '111' AND SortCode = '10001'");
        const QString gone = QStringLiteral("The client account number 111 is no longer registered in branch 10001: "
                                            "another workstation renumbered or deleted it after ");
        const QStringList afterRenumbering{"211|25|Alpha", "333|0|Bravo"};
        const QStringList afterDeletion{"333|0|Bravo"};

        QTest::newRow("register delete, renumbered meanwhile")
            << "register delete" << renumbered << QStringList{"Delete confirmation", "Client not deleted"}
            << gone + "the list was made. Nothing was deleted" << afterRenumbering;
        QTest::newRow("register delete, deleted meanwhile")
            << "register delete" << deleted << QStringList{"Delete confirmation", "Client not deleted"}
            << gone + "the list was made." << afterDeletion;
        QTest::newRow("dialog delete, renumbered meanwhile")
            << "dialog delete" << renumbered << QStringList{"Delete Confirmation", "Client not deleted"}
            << gone + "this window loaded it. Nothing was deleted." << afterRenumbering;
        QTest::newRow("dialog renumber, deleted meanwhile")
            << "dialog renumber" << deleted << QStringList{"Client not updated"}
            << gone + "this window loaded it. Nothing was changed." << afterDeletion;
        QTest::newRow("dialog last cheque no, renumbered meanwhile")
            << "dialog last cheque no" << renumbered << QStringList{"Client not updated"}
            << gone + "this window loaded it." << afterRenumbering;
        QTest::newRow("dialog name, last cheque no raised meanwhile")
            << "dialog name"
            << "UPDATE clientdetails SET LastChequeNo = '500' WHERE ClientNo = '111' AND SortCode = '10001'"
            << QStringList{"Client not updated"}
            << "Another workstation changed the last cheque number of client 111 in branch 10001 from 25 to 500"
            << QStringList{"111|500|Alpha", "333|0|Bravo"};
        QTest::newRow("transfer wizard, kept-out account renumbered meanwhile")
            << "transfer wizard"
            << "UPDATE clientdetails SET ClientNo = '433' WHERE ClientNo = '333' AND SortCode = '10001'"
            << QStringList{"Transfer Error"} << AccountRenumbering::exemptGoneText("333", "10001")
            << QStringList{"111|25|Alpha", "433|0|Bravo"};
    }
    void actsOnlyOnTheClientAsSeen()
    {
        QFETCH(QString, action);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, titles);
        QFETCH(QString, text);
        QFETCH(QStringList, clients);

        Scenario s = prepare(action);
        QVERIFY(env->exec(meanwhile));
        boxes->clear();
        s.act();
        QCOMPARE(boxes->titles(), titles);
        QCOMPARE(boxes->lastStyle(), action.startsWith(QLatin1String("transfer")) ? 64 : 48);
        QVERIFY2(boxes->lastText().contains(text), qPrintable(boxes->lastText()));
        QCOMPARE(clientsOf(QStringLiteral("10001")), clients);
        QCOMPARE(clientsOf(QStringLiteral("10002")), otherBranch);
        QCOMPARE(auditLines(), 0);
    }

    // Renumbering a client moves its orders that are not sent yet (pending ones,
    // a pending re-order, a rejected one that can still be resent), whether they
    // carry its number as typed or filled with zeros, so that none is sent under
    // the retired number. Sent orders, a resent rejection, a number that only ends
    // like it and the same number in another branch stay as they are.
    void pendingOrdersTakeTheNewNumber_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("dialog renumber") << "dialog renumber";
        QTest::newRow("file wizard") << "file wizard";
        QTest::newRow("transfer wizard") << "transfer wizard";
    }
    void pendingOrdersTakeTheNewNumber()
    {
        QFETCH(QString, action);
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderID, SortCode, ClientNo, StartingChequeNo, EndChequeNo) VALUES "
            "('EB-10001-0000000111-001_50', '10001', '0000000111', '1', '50'), "
            "('EB-10001-0000000111-001_50*R', '10001', '0000000111', '1', '50'), "
            "('EB-10001-0000000111-002_100', '10001', '111', '51', '100'), "
            "('EB-10001-0000001111-001_50', '10001', '1111', '1', '50'), "
            "('EB-10001-0000000333-001_50', '10001', '333', '1', '50'), "
            "('EB-10002-0000000111-001_50', '10002', '111', '1', '50')")));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders_rejected (OrderID, SortCode, ClientNo, is_resent) VALUES "
            "('EB-10001-0000000111-003_150', '10001', '111', 0), ('EB-10001-0000000111-004_200', '10001', '111', 1), "
            "('EB-10002-0000000111-002_100', '10002', '111', 0)")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo) VALUES "
                                         "('EB-10001-0000000111-000_0', '10001', '111')")));
        const QString sentBefore = env->tableText(QStringLiteral("orders"));

        Scenario s = prepare(action);
        boxes->clear();
        s.act();
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"211|25|Alpha", "333|0|Bravo"}));
        QCOMPARE(ordersOf(QStringLiteral("cachedorders")),
                 (QStringList{"EB-10001-0000000111-001_50|0000000211", "EB-10001-0000000111-001_50*R|0000000211",
                              "EB-10001-0000000111-002_100|211", "EB-10001-0000000333-001_50|333",
                              "EB-10001-0000001111-001_50|1111", "EB-10002-0000000111-001_50|111"}));
        QCOMPARE(ordersOf(QStringLiteral("cachedorders_rejected")),
                 (QStringList{"EB-10001-0000000111-003_150|211", "EB-10001-0000000111-004_200|111",
                              "EB-10002-0000000111-002_100|111"}));
        QCOMPARE(env->tableText(QStringLiteral("orders")), sentBefore);
    }

    // Two clients swap numbers in one file: each one's orders follow it and do
    // not move on with the other.
    void swappedNumbersKeepTheirOrdersApart()
    {
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderID, SortCode, ClientNo) VALUES ('A-1', '10001', '0000000111'), "
            "('B-1', '10001', '333')")));
        const QString path = files_.filePath(QStringLiteral("swap.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("|x|CA|y|111|999|\r\n|x|CA|y|333|111|\r\n|x|CA|y|999|333|\r\n");
        f.close();
        frmChangeAccountNumbers2 w;
        w.findChild<QLineEdit *>(QStringLiteral("txtInputFileName"))->setText(path);
        w.cmdNext_Click();
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"111|0|Bravo", "333|25|Alpha"}));
        QCOMPARE(ordersOf(QStringLiteral("cachedorders")), (QStringList{"A-1|0000000333", "B-1|111"}));
    }

    // An order saved for the client while it is being renumbered: saved before,
    // it moves with the client; one that waits for the renumbering to end finds
    // the old number gone and is not stored; saved after, it takes the new
    // number. No order is left under the retired number.
    void racingSaveNeverLandsUnderTheRetiredNumber_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("file wizard") << "file wizard";
        QTest::newRow("transfer wizard") << "transfer wizard";
    }
    void racingSaveNeverLandsUnderTheRetiredNumber()
    {
        QFETCH(QString, action);
        QCOMPARE(saveOrderOf(QStringLiteral("111")), OrderStore::SaveStatus::Saved);
        Scenario s = prepare(action);

        OrderStore::SaveStatus racing = OrderStore::SaveStatus::Saved;
        bool busy = false;
        std::thread clerk;
        bool waited = false;
        AccountRenumbering::setMidwayObserver([&](GenConnectionClass &) {
            if (clerk.joinable())
                return; // a renumbering run again after a deadlock: the clerk is on his way already
            clerk = std::thread([&racing, &busy] {
                try {
                    racing = saveOrderOf(QStringLiteral("111"));
                } catch (const VbError &e) {
                    // On a loaded server the wait may outlast the clerk's lock wait: told busy, nothing stored.
                    busy = e.description == Transaction::busyText();
                    if (!busy)
                        qWarning("the clerk's save failed: %d %s", e.number, qPrintable(e.description));
                }
            });
            // Gives the clerk's save time to queue for the branch's numbering lock that the
            // renumbering holds; whenever it comes, it can only come after the renumbering.
            for (int i = 0; i < 500 && !waited; ++i) {
                waited = env->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX t JOIN "
                                                    "information_schema.PROCESSLIST p ON p.ID = t.trx_mysql_thread_id "
                                                    "WHERE t.trx_state = 'LOCK WAIT' AND p.DB = DATABASE()"))
                             .toInt()
                         > 0;
                if (!waited)
                    QTest::qWait(10);
            }
        });
        s.act();
        AccountRenumbering::setMidwayObserver({});
        if (clerk.joinable())
            clerk.join();
        if (!waited)
            qWarning("the clerk's save was not seen waiting for the renumbering");
        QVERIFY(busy || racing == OrderStore::SaveStatus::ClientGone);
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"211|25|Alpha", "333|0|Bravo"}));
        QCOMPARE(saveOrderOf(QStringLiteral("211")), OrderStore::SaveStatus::Saved);
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("ClientNo = '0000000111'")), 0);
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("ClientNo = '0000000211'")), 2);
    }

    // The client details dialog opened from the list for a client renumbered
    // after the list was made says so in plain words.
    void dialogForAClientRenumberedSinceTheList()
    {
        frmClientsRegister w;
        w.sortBy()->setCurrentText(QStringLiteral("ClientNo"));
        w.cmdListClients_Click();
        w.list()->waitForRows();
        w.list()->selectRow(0);
        QVERIFY(env->exec(QStringLiteral("UPDATE clientdetails SET ClientNo = '211', OldClientNo = '111' WHERE "
                                         "ClientNo = '111' AND SortCode = '10001'")));
        frmClientsRegister::setDialogRunner([](frmClientRegisterDetails &) {});
        boxes->clear();
        w.lstClientsRegister_DblClick();
        frmClientsRegister::setDialogRunner({});
        QCOMPARE(boxes->titles(), QStringList{"Client not found"});
        QCOMPARE(boxes->lastText(),
                 AccountRenumbering::clientGoneText("111", "10001", "the list was made")
                     + " Close this window and list the clients again to see them as they are now.");
    }

    // A client renumbered while the order window loads it: the window says the
    // number is no longer registered and shows no series for it, rather than a
    // series error about an empty record set.
    void orderWindowLoadingAClientRenumberedMeanwhile()
    {
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("AccountSize"), QStringLiteral("10"));
        GenModule::SeriesType = QStringLiteral("Individual");
        GenModule::bankInitials = QStringLiteral("EB");
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType) VALUES ('CA')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW')")));
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
            "PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES ('0000000444', 'Hotel', '10001', 'CA', 'ZMW', "
            "'Medium', '', '0')")));
        // A pending order: the window says so while it loads the client.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, ClientNo, StartingChequeNo, "
                                         "EndChequeNo) VALUES ('EB-10001-0000000444-001_50', '10001', '0000000444', "
                                         "'000001', '000050')")));
        HookedBoxes hooked;
        frmRequestOrder w;
        hooked.onBox = [this](const QString &title) {
            if (title == QLatin1String("Existing Order"))
                env->exec(QStringLiteral("UPDATE clientdetails SET ClientNo = '0000000544', OldClientNo = "
                                         "'0000000444' WHERE ClientNo = '0000000444' AND SortCode = '10001'"));
        };
        w.findChild<QComboBox *>(QStringLiteral("cboClientNo"))->setEditText(QStringLiteral("0000000444"));
        w.cboClientNo_Click();
        hooked.onBox = {};
        QCOMPARE(hooked.titles(), (QStringList{"Existing Order", "Unrecognised account"}));
        QCOMPARE(hooked.lastText(),
                 QStringLiteral("The client account number 0000000444 is no longer registered in branch 10001: "
                                "another workstation renumbered or deleted it while this window was loading it. "
                                "Please select the client number from the combo again."));
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("txtStartingLeafNo"))->text(), QString());
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("txtOrderID"))->text(), QString());
    }

    // What the dialog stored itself is what it expects next: after renumbering a
    // client it updates and deletes it under its new number, and a second Delete
    // of a client it deleted finds nothing without blaming anyone.
    void dialogFollowsItsOwnChanges()
    {
        frmClientRegisterDetails d;
        d.loadClient(QStringLiteral("111"), QStringLiteral("10001"));
        d.tblDetails_ButtonClick(QStringLiteral("Edit"));
        type(d, "txtClientNo", QStringLiteral("211"));
        type(d, "txtLastChequeNo", QStringLiteral("30"));
        d.tblDetails_ButtonClick(QStringLiteral("Update"));
        d.tblDetails_ButtonClick(QStringLiteral("Edit"));
        type(d, "txtLastChequeNo", QStringLiteral("35"));
        d.tblDetails_ButtonClick(QStringLiteral("Update"));
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"211|35|Alpha", "333|0|Bravo"}));
        boxes->clear();
        boxes->answers = {Platform::vbYes, Platform::vbYes};
        d.tblDetails_ButtonClick(QStringLiteral("Delete"));
        d.tblDetails_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->titles(), (QStringList{"Delete Confirmation", "Delete Confirmation"}));
        QCOMPARE(clientsOf(QStringLiteral("10001")), QStringList{"333|0|Bravo"});
        QCOMPARE(rowsOf(QStringLiteral("SELECT log_action, log_details FROM users_logs")),
                 QStringList{"Deleted Client|211"});
    }
};

QTEST_MAIN(tst_recordsRaces)
#include "tst_recordsRaces.moc"
