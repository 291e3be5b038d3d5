// One workstation of the race test (tst_workstations starts several at once): a
// process of its own with its own working folder, configs.ini and connections,
// logged in through the login window as a user with every right. It takes a
// seeded random series of actions on the real windows, keeping some windows open
// between actions as a clerk does (an entry window with its numbers shown, a send
// listed and not yet continued, a listing not yet acted on), and writes what it
// did and every box it was shown to race.log in its folder (RaceLog.h).
//
// race_workstation --dir DIR --index N --seed S --actions COUNT --user U
//                  --password P --group G --block FIRST [--shared DIR --peers N]
//                  [--stable NO:NAME,...] [--pairs NO:NO,...] [--mix send]
// --block: the first cheque number of the range its files with series take;
// --shared: files with series (shared-*.txt) and without (plain-*.txt) that
// other workstations import too, each in its own equivalent form; --peers: how
// many workstations import them, meeting for the first of each kind, which they
// import at the same moment; --stable: clients its import files name; --pairs:
// the two numbers each renumbered client moves between; --mix send: only entries,
// authorisations and sends, for the send races. Exits 0 when it ran its
// actions, 3 when it could not start.
#include "TestEnv.h"
#include "LoginFixture.h"
#include "RaceLog.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/VbError.h"
#include "dispatch/frmReceiveTextOrders.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "dispatch/frmSendOrderWizard.h"
#include "frame/frmHelpAssistant.h"
#include "frame/frmLogin.h"
#include "orders/OrderList.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmModifySeries.h"
#include "orders/frmRejectedOrders.h"
#include "orders/frmRequestOrder.h"
#include "orders/frmResendOrder.h"
#include "orders/frmReviewOrders.h"
#include "platform/Cp1252.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"
#include "records/frmChangeAccountNumbers2.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

struct Options {
    QString dir, user, password, group, sharedDir;
    int index = 0;
    quint32 seed = 1;
    int actions = 30;
    qint64 block = 900000;
    int peers = 0;
    QString mix; // "send": only entry, authorise and send
    QList<QPair<QString, QString>> stable; // number, name
    QList<QPair<QString, QString>> pairs;  // the two numbers of a renumbered client
};

// A fault of this program, not of the one it drives.
struct DriverError {
    QString what;
};

// The recording service, answering as the clerk of this test does: Yes to every
// confirmation (the send wizard's question before it stores the orders among
// them), No to another order, to mailing from this computer and to
// opening the authorisation window after an import; a Retry/Cancel box is
// retried twice in one action, then cancelled. Every box goes to the log.
class ClerkDialogs : public Platform::RecordingDialogService {
public:
    explicit ClerkDialogs(RaceLog::Writer &log) : log_(log) {}
    QString action;
    int retries = 0;
    bool endRequested = false;

    int msgBox(const QString &text, int style, const QString &title) override
    {
        log_.write(QStringLiteral("box"), {action, QString::number(style), title, text});
        static const QStringList answeredNo{QStringLiteral("Another order confirmation"),
                                            QStringLiteral("Send Method Confirmation"), QStringLiteral("Send directly"),
                                            QStringLiteral("Authorisation request"),
                                            QStringLiteral("Resend question")};
        int answer = Platform::vbOK;
        if (answeredNo.contains(title))
            answer = Platform::vbNo;
        else if ((style & 7) == Platform::vbYesNo)
            answer = Platform::vbYes;
        else if ((style & 7) == Platform::vbRetryCancel)
            answer = ++retries <= 2 ? Platform::vbRetry : Platform::vbCancel;
        answers.clear();
        answers.push_back(answer);
        return RecordingDialogService::msgBox(text, style, title);
    }
    void endProgram() override
    {
        log_.write(QStringLiteral("endProgram"), {action});
        endRequested = true;
        RecordingDialogService::endProgram();
    }

private:
    RaceLog::Writer &log_;
};

template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        throw DriverError{QStringLiteral("no control %1 in %2").arg(QLatin1String(name), w->metaObject()->className())};
    return c;
}

template <class W>
void dispose(QPointer<W> &w)
{
    delete w.data();
    w.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList column(QTreeWidget *list, int col)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

QStringList column(const OrderListModel *list, int col)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->text(r, col);
    return out;
}

class Workstation {
public:
    Workstation(const Options &o, RaceLog::Writer &log, ClerkDialogs &boxes)
        : o_(o), log_(log), boxes_(boxes), rng_(o.seed), nextCheque_(o.block)
    {
        if (o.sharedDir.isEmpty())
            return;
        for (const QString &f : QDir(o.sharedDir).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
            sharedLeft_ << QDir(o.sharedDir).filePath(f);
        // The first file of each kind is imported by every workstation at once.
        for (const char *first : {"shared-0.txt", "plain-0.txt"}) {
            const QString path = QDir(o.sharedDir).filePath(QLatin1String(first));
            if (o.peers > 0 && sharedLeft_.removeAll(path))
                together_ << path;
        }
    }

    void run()
    {
        for (int n = 1; n <= o_.actions && !boxes_.endRequested; ++n) {
            const QString name = together_.isEmpty() ? chooseAction() : QStringLiteral("importTogether");
            boxes_.action = name;
            boxes_.retries = 0;
            const qint64 t0 = RaceLog::now();
            QString outcome;
            try {
                outcome = perform(name);
            } catch (const VbError &e) {
                // A window let an error escape its handler; the real program has no
                // one to catch it there.
                log_.write(QStringLiteral("exception"), {name, QString::number(e.number), e.description});
                outcome = QStringLiteral("error escaped the window");
            }
            log_.write(QStringLiteral("action"), {QString::number(n), name, outcome, QString::number(t0)});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        dispose(entry_);
        dispose(wizard_);
        dispose(authorise_);
        dispose(review_);
        dispose(rejected_);
    }

private:
    const Options &o_;
    RaceLog::Writer &log_;
    ClerkDialogs &boxes_;
    QRandomGenerator rng_;
    GenConnectionClass probe_; // the driver's own reads, not the windows'
    qint64 nextCheque_;
    int files_ = 0, batches_ = 0;
    QStringList sharedLeft_, together_;
    int meetings_ = 0;

    QPointer<frmRequestOrder> entry_;
    QPointer<frmSendOrderWizard> wizard_;
    QPointer<frmAuthorizeOrder> authorise_;
    QPointer<frmReviewOrders> review_;
    QPointer<frmRejectedOrders> rejected_;
    struct Listing {
        int batch = 0;
        qint64 l0 = 0, l1 = 0;
        QStringList ids;
    } listing_;

    bool chance(int percent) { return int(rng_.bounded(100)) < percent; }

    QString chooseAction()
    {
        struct Weighted {
            const char *name;
            int weight;
        };
        if (o_.mix == QLatin1String("send")) {
            const int pick = int(rng_.bounded(100));
            return pick < 45 ? QStringLiteral("entry") : pick < 70 ? QStringLiteral("authorise") : QStringLiteral("send");
        }
        QList<Weighted> table{{"entry", 30},        {"send", 12},         {"authorise", 16},
                              {"review", 12},       {"resend", 6},        {"importWithoutSeries", 8},
                              {"importWithSeries", 7}, {"renumber", o_.pairs.isEmpty() ? 0 : 6},
                              {"importShared", sharedLeft_.isEmpty() ? 0 : 3}, {"reorder", 5},
                              {"series", 5}};
        int total = 0;
        for (const Weighted &w : table)
            total += w.weight;
        int pick = int(rng_.bounded(total));
        for (const Weighted &w : table) {
            if (pick < w.weight)
                return QLatin1String(w.name);
            pick -= w.weight;
        }
        return QStringLiteral("entry");
    }

    QString perform(const QString &name)
    {
        if (name == QLatin1String("entry"))
            return entry();
        if (name == QLatin1String("send"))
            return send();
        if (name == QLatin1String("authorise"))
            return authorise();
        if (name == QLatin1String("review"))
            return review();
        if (name == QLatin1String("resend"))
            return resend();
        if (name == QLatin1String("importWithoutSeries"))
            return importWithoutSeries();
        if (name == QLatin1String("importWithSeries"))
            return importWithSeries(QString());
        if (name == QLatin1String("reorder"))
            return reorder();
        if (name == QLatin1String("series"))
            return series();
        if (name == QLatin1String("importShared"))
            return importShared(sharedLeft_.takeAt(int(rng_.bounded(sharedLeft_.size()))));
        if (name == QLatin1String("importTogether")) {
            const QString path = together_.takeFirst();
            const bool met = meet(++meetings_);
            const QString outcome = importShared(path);
            return met ? outcome : QStringLiteral("alone (the others did not come), ") + outcome;
        }
        return renumber();
    }

    int boxMark() const { return int(boxes_.boxes.size()); }
    QStringList titlesSince(int mark) const
    {
        QStringList t;
        for (qsizetype i = mark; i < boxes_.boxes.size(); ++i)
            t << boxes_.boxes.at(i).title;
        return t;
    }
    QString boxesText(int mark) const
    {
        const QStringList t = titlesSince(mark);
        return t.isEmpty() ? QStringLiteral("no box") : t.join(QStringLiteral(", "));
    }

    qint64 count(const QString &sql, const QVariantList &values)
    {
        RecordSetPtr rs = probe_.GetRecordSet(sql, values);
        if (!rs || rs->eof())
            return -1;
        return rs->field(QStringLiteral("n")).toLongLong();
    }
    qint64 auditLines(const char *action, const QString &orderId)
    {
        return count(QStringLiteral("SELECT COUNT(*) AS n FROM users_logs WHERE UserName = ? AND log_action = ? AND "
                                    "log_details = ?"),
                     {GenModule::currentUser, QLatin1String(action), orderId});
    }

    // Order entry: a client picked and its numbers shown in one action, PLACE ORDER
    // in the same or a later one; when the save finds the numbers taken the
    // window shows new ones, and the clerk places the order again.
    QString entry()
    {
        QString opened;
        if (!entry_) {
            entry_ = new frmRequestOrder;
            entry_->show();
            auto *clients = child<QComboBox>(entry_, "cboClientNo");
            if (clients->count() == 0) {
                dispose(entry_);
                return QStringLiteral("no client listed");
            }
            const int i = int(rng_.bounded(clients->count()));
            const int mark = boxMark();
            clients->setCurrentIndex(i);
            emit clients->activated(i);
            if (entry_->isLoadingClient()) {
                dispose(entry_);
                return QStringLiteral("client did not load: ") + boxesText(mark);
            }
            auto *books = child<QLineEdit>(entry_, "txtNoOfBooks");
            books->setText(QString::number(1 + rng_.bounded(2)));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier);
            QApplication::sendEvent(books, &release);
            if (chance(50))
                return QStringLiteral("client loaded");
            opened = QStringLiteral("client loaded, ");
        }
        for (int attempt = 1; attempt <= 6; ++attempt) {
            const QStringList shown{child<QLineEdit>(entry_, "txtOrderID")->text(),
                                    child<QLineEdit>(entry_, "txtStartingLeafNo")->text(),
                                    child<QLineEdit>(entry_, "txtEndingLeafNo")->text(),
                                    child<QLineEdit>(entry_, "txtOrderNumber")->text()};
            const int mark = boxMark();
            const qint64 clicked = RaceLog::now();
            entry_->cmdRequestOrders_Click();
            const QStringList titles = titlesSince(mark);
            if (titles.contains(QStringLiteral("Another order confirmation"))) {
                log_.write(QStringLiteral("saved"), shown + QStringList{QString::number(attempt), QString::number(clicked)});
                dispose(entry_);
                return opened + (attempt == 1 ? QStringLiteral("saved") : QStringLiteral("saved with the new numbers"));
            }
            if (!entry_ || !titles.contains(QStringLiteral("Order numbers taken"))) {
                dispose(entry_);
                return opened + QStringLiteral("not saved: ") + boxesText(mark);
            }
        }
        dispose(entry_);
        return opened + QStringLiteral("numbers taken six times");
    }

    // The send wizard: step 1 lists in one action, Continue (confirmed with Yes)
    // moves the listed orders in the same or a later one, Finish hands the file
    // over without mail.
    QString send()
    {
        QString opened;
        if (!wizard_) {
            wizard_ = new frmSendOrderWizard;
            wizard_->show();
            const int mark = boxMark();
            listing_ = {++batches_, RaceLog::now(), 0, {}};
            wizard_->cmdContinueStep1_Click();
            OrderList::model(child<QTreeView>(wizard_, "lstAuthorizeOrders"))->waitForRows(); // read off the window's thread
            listing_.l1 = RaceLog::now();
            if (wizard_->windowTitle() != QLatin1String("Send Order Wizard - Step 2")) {
                dispose(wizard_);
                return QStringLiteral("not listed: ") + boxesText(mark);
            }
            listing_.ids = column(OrderList::model(child<QTreeView>(wizard_, "lstAuthorizeOrders")), 0);
            log_.write(QStringLiteral("listed"), {QString::number(listing_.batch), QString::number(listing_.l0),
                                                  QString::number(listing_.l1), listing_.ids.join(QLatin1Char(','))});
            if (listing_.ids.isEmpty()) {
                wizard_->cmdCancel_Click();
                dispose(wizard_);
                return QStringLiteral("nothing to send");
            }
            if (chance(50))
                return QStringLiteral("listed");
            opened = QStringLiteral("listed, ");
        }
        for (int attempt = 1;; ++attempt) {
            const int mark = boxMark();
            const qint64 m0 = RaceLog::now();
            wizard_->cmdContinueStep2_Click();
            const qint64 m1 = RaceLog::now();
            const QStringList told = titlesSince(mark);
            const bool failed = told.contains(QStringLiteral("Order Error"));
            if (!failed && !told.contains(QStringLiteral("Send confirmation")))
                throw DriverError{QStringLiteral("Continue stored the orders without asking first")};
            log_.write(QStringLiteral("sendResult"),
                       {QString::number(listing_.batch), GenModule::sortCode, wizard_->batchTrace(),
                        QString::number(m0), QString::number(m1), failed ? QStringLiteral("0") : QStringLiteral("1"),
                        wizard_->orderFilePath()});
            if (!failed) {
                wizard_->cmdFinish_Click();
                dispose(wizard_);
                return opened + (attempt == 1 ? QStringLiteral("sent") : QStringLiteral("sent as listed again"));
            }
            // A wizard that lists the orders as they are now, back in step 2, is
            // continued again, as its box asks.
            OrderList::model(child<QTreeView>(wizard_, "lstAuthorizeOrders"))->waitForRows();
            const QStringList relisted =
                wizard_->windowTitle() == QLatin1String("Send Order Wizard - Step 2")
                    ? column(OrderList::model(child<QTreeView>(wizard_, "lstAuthorizeOrders")), 0)
                    : QStringList();
            if (attempt == 3 || relisted.isEmpty()) {
                dispose(wizard_);
                return opened + QStringLiteral("not sent: ") + boxesText(mark);
            }
            listing_ = {++batches_, m0, m1, relisted};
            log_.write(QStringLiteral("listed"), {QString::number(listing_.batch), QString::number(listing_.l0),
                                                  QString::number(listing_.l1), relisted.join(QLatin1Char(','))});
        }
    }

    QString authorise()
    {
        if (!authorise_) {
            authorise_ = new frmAuthorizeOrder;
            authorise_->show();
            authorise_->cmdList_Click();
            if (chance(50))
                return QStringLiteral("listed");
        }
        authorise_->waitForRows();
        OrderListModel *list = authorise_->listModel();
        const int listed = list->rowCount();
        int ticked = 0;
        for (int i = 0; i < listed; ++i)
            if (chance(70)) {
                list->setData(list->index(i, 0), Qt::Checked, Qt::CheckStateRole);
                ++ticked;
            }
        const int mark = boxMark();
        if (ticked > 0)
            authorise_->cmdAuthorizeSelected_Click();
        dispose(authorise_);
        return QStringLiteral("%1 of %2 ticked, %3").arg(ticked).arg(listed).arg(boxesText(mark));
    }

    // Delete or reject the order picked in a listing that may be old by now. Done
    // when the window wrote its audit line or its rejected row, which it writes
    // only when it removed the pending order.
    QString review()
    {
        if (!review_) {
            review_ = new frmReviewOrders;
            review_->show();
            if (chance(50))
                return QStringLiteral("listed");
        }
        review_->waitForRows();
        OrderListModel *list = review_->listModel();
        if (list->rowCount() == 0) {
            dispose(review_);
            return QStringLiteral("nothing listed");
        }
        const int row = int(rng_.bounded(list->rowCount()));
        child<QTreeView>(review_, "lstReviewOrders")->setCurrentIndex(list->index(row, 0));
        const QString id = list->text(row, 0);
        const bool deleting = chance(50);
        const qint64 before = deleting ? auditLines("Deleted Order", id)
                                       : count(QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders_rejected WHERE "
                                                              "OrderID = ? AND rejected_by = ?"),
                                               {id, GenModule::currentUser});
        boxes_.inputAnswers = {QStringLiteral("Rejected by workstation %1").arg(o_.index)};
        const int mark = boxMark();
        const qint64 d0 = RaceLog::now();
        review_->tblReviewOrders_ButtonClick(deleting ? QStringLiteral("Delete") : QStringLiteral("Reject Order"));
        const qint64 d1 = RaceLog::now();
        const qint64 after = deleting ? auditLines("Deleted Order", id)
                                      : count(QStringLiteral("SELECT COUNT(*) AS n FROM cachedorders_rejected WHERE "
                                                             "OrderID = ? AND rejected_by = ?"),
                                              {id, GenModule::currentUser});
        dispose(review_);
        const QString kind = deleting ? QStringLiteral("deleted") : QStringLiteral("rejected");
        if (after > before && before >= 0) {
            log_.write(QStringLiteral("withdrawn"), {kind, id, QString::number(d0), QString::number(d1)});
            return kind + QStringLiteral(", ") + boxesText(mark);
        }
        return QStringLiteral("not ") + kind + QStringLiteral(", ") + boxesText(mark);
    }

    QString resend()
    {
        if (!rejected_) {
            rejected_ = new frmRejectedOrders;
            rejected_->show();
            if (chance(50))
                return QStringLiteral("listed");
        }
        auto *list = child<QTreeWidget>(rejected_, "lstReviewOrders");
        QList<QTreeWidgetItem *> notResent;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list->topLevelItem(i);
            if (!item->isHidden() && item->text(item->columnCount() - 1) == QLatin1String("Not Resent"))
                notResent << item;
        }
        if (notResent.isEmpty()) {
            dispose(rejected_);
            return QStringLiteral("nothing to resend");
        }
        QTreeWidgetItem *item = notResent.at(int(rng_.bounded(notResent.size())));
        list->setCurrentItem(item);
        const QString id = item->text(0);
        const qint64 before = auditLines("Rejected Order", id);
        const int mark = boxMark();
        const qint64 t0 = RaceLog::now();
        rejected_->cmdReSendOrder_Click();
        const qint64 t1 = RaceLog::now();
        const qint64 after = auditLines("Rejected Order", id);
        dispose(rejected_);
        if (after > before && before >= 0) {
            log_.write(QStringLiteral("resent"), {id, QString::number(t0), QString::number(t1)});
            return QStringLiteral("resent, ") + boxesText(mark);
        }
        return QStringLiteral("not resent, ") + boxesText(mark);
    }

    // Identifiers of the branch's orders in a table, read by the driver.
    QStringList idsOf(const char *table)
    {
        QStringList ids;
        RecordSetPtr rs = probe_.GetRecordSet(
            QStringLiteral("SELECT OrderID FROM %1 WHERE SortCode = ? ORDER BY OrderID").arg(QLatin1String(table)),
            {GenModule::sortCode});
        if (rs)
            for (const auto &r : rs->rows())
                ids << r.value(0).toString();
        return ids;
    }

    // The re-order window on one sent order of the branch, picked among the
    // sent ones (re-orders too), often one re-ordered before.
    QString reorder()
    {
        const QStringList sent = idsOf("orders");
        if (sent.isEmpty())
            return QStringLiteral("nothing sent");
        const QString id = sent.at(int(rng_.bounded(sent.size())));
        QPointer<frmResendOrder> w = new frmResendOrder;
        w->show();
        child<QComboBox>(w, "cboField")->setCurrentText(QStringLiteral("OrderID"));
        child<QComboBox>(w, "cboOperator")->setCurrentText(QStringLiteral("="));
        child<QLineEdit>(w, "txtValue")->setText(id);
        w->cmdListCriteria_Click();
        const int listed = child<QTableWidget>(w, "dtgResendOrder")->rowCount();
        const int mark = boxMark();
        w->cmdResend_Click();
        dispose(w);
        return QStringLiteral("%1 listed, %2").arg(listed).arg(boxesText(mark));
    }

    // The series editor on one pending order of the branch: moved a few books
    // on, onto the first number of another order of the branch, or past the
    // branch's highest number.
    QString series()
    {
        // Orders of the entry window only: the files' ranges below its numbers
        // are imported later, and the import with series does not yet check
        // what the editor moved into them.
        QStringList pending;
        RecordSetPtr ids = probe_.GetRecordSet(
            QStringLiteral("SELECT OrderID FROM cachedorders WHERE SortCode = ? AND CAST(StartingChequeNo AS SIGNED) "
                           ">= 1000000 ORDER BY OrderID"),
            {GenModule::sortCode});
        if (ids)
            for (const auto &r : ids->rows())
                pending << r.value(0).toString();
        if (pending.isEmpty())
            return QStringLiteral("nothing pending");
        const QString id = pending.at(int(rng_.bounded(pending.size())));
        QPointer<frmModifySeries> w = new frmModifySeries;
        w->loadClientSeries(id);
        auto *start = child<QLineEdit>(w, "txtStartingNumber");
        qint64 to = start->text().trimmed().toLongLong() + 50 * (1 + rng_.bounded(3));
        const int way = int(rng_.bounded(10));
        if (way < 3) {
            for (const char *table : {"orders", "cachedorders"}) {
                RecordSetPtr rs = probe_.GetRecordSet(
                    QStringLiteral("SELECT MAX(CAST(EndChequeNo AS SIGNED)) AS n FROM %1 WHERE SortCode = ?")
                        .arg(QLatin1String(table)),
                    {GenModule::sortCode});
                if (rs && !rs->eof())
                    to = std::max(to, rs->field(QStringLiteral("n")).toLongLong() + 1);
            }
        } else if (way < 7) {
            const char *table = chance(50) ? "orders" : "cachedorders";
            RecordSetPtr rs = probe_.GetRecordSet(
                QStringLiteral("SELECT StartingChequeNo FROM %1 WHERE SortCode = ? AND OrderID <> ? AND "
                               "CAST(StartingChequeNo AS SIGNED) >= 1000000 ORDER BY OrderID")
                    .arg(QLatin1String(table)),
                {GenModule::sortCode, id});
            if (rs && rs->recordCount() > 0) {
                const auto rows = rs->rows();
                to = rows.at(size_t(rng_.bounded(int(rows.size())))).value(0).toString().trimmed().toLongLong();
            }
        }
        start->setText(QString::number(to));
        const int mark = boxMark();
        w->cmdOkey_Click();
        dispose(w);
        return QStringLiteral("series of %1 from %2: %3").arg(id).arg(to).arg(boxesText(mark));
    }

    QString writeFile(const QString &name, const QStringList &lines)
    {
        const QString path = o_.dir + QStringLiteral("/files/") + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DriverError{QStringLiteral("cannot write ") + path};
        f.write(Platform::encodeCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return path;
    }

    QPair<QString, QString> someStableClient()
    {
        return o_.stable.at(int(rng_.bounded(o_.stable.size())));
    }

    // Waits until every workstation that imports the shared files has come to
    // the same meeting (a file of each in the shared folder), so that their
    // imports of one file start together. False when the others did not come.
    bool meet(int meeting)
    {
        const QDir dir(o_.sharedDir);
        QFile here(dir.filePath(QStringLiteral("met-%1-%2").arg(meeting).arg(o_.index)));
        if (!here.open(QIODevice::WriteOnly))
            throw DriverError{QStringLiteral("cannot write ") + here.fileName()};
        here.close();
        const QDeadlineTimer deadline(30000);
        while (dir.entryList({QStringLiteral("met-%1-*").arg(meeting)}, QDir::Files).size() < o_.peers) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(2);
        }
        return true;
    }

    // A shared file as this workstation's clerk saved it: the same orders, with
    // its own line ends and perhaps a blank line after the last.
    QString equivalentCopy(const QString &shared)
    {
        QFile in(shared);
        if (!in.open(QIODevice::ReadOnly))
            throw DriverError{QStringLiteral("cannot read ") + shared};
        const QList<QByteArray> lines = in.readAll().replace("\r", "").split('\n');
        static const char *const forms[][2] = {{"\r\n", ""}, {"\n", ""}, {"\r\n", "\r\n"}, {"\n", "  \n"}};
        const auto &form = forms[o_.index % 4];
        QByteArray text;
        for (const QByteArray &l : lines)
            if (!l.isEmpty())
                text += l + form[0];
        text += form[1];
        const QString path = o_.dir + QStringLiteral("/files/ws%1-%2").arg(o_.index).arg(QFileInfo(shared).fileName());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
            throw DriverError{QStringLiteral("cannot write ") + path};
        return path;
    }

    QString importShared(const QString &shared)
    {
        return QFileInfo(shared).fileName().startsWith(QLatin1String("plain-")) ? importWithoutSeries(shared)
                                                                                : importWithSeries(shared);
    }

    // A file without series for one to three clients, written into this
    // workstation's own folder, or its copy of a shared one. A file the import
    // says nothing of was stored is imported once more, as a clerk would.
    QString importWithoutSeries(const QString &shared = QString())
    {
        QString path;
        if (!shared.isEmpty()) {
            path = equivalentCopy(shared);
        } else {
            if (o_.stable.isEmpty())
                return QStringLiteral("no client for a file");
            QStringList lines;
            const int n = 1 + int(rng_.bounded(3));
            for (int i = 0; i < n; ++i) {
                const auto client = someStableClient();
                lines << QStringLiteral("|%1|%2|%3|Current|ZMW|%4|%5|%6|ALT%2|")
                             .arg(GenModule::sortCode, client.first, client.second)
                             .arg(1 + rng_.bounded(2))
                             .arg(chance(50) ? 25 : 50)
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            }
            path = writeFile(QStringLiteral("ws%1-plain-%2.txt").arg(o_.index).arg(++files_), lines);
        }
        QString outcome;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QPointer<frmReceiveTextOrdersWithoutSeries> w = new frmReceiveTextOrdersWithoutSeries;
            w->show();
            child<QLineEdit>(w, "txtTextFile")->setText(path);
            child<QLineEdit>(w, "txtDelimiter")->setText(QStringLiteral("|"));
            const int mark = boxMark();
            w->cmdNext_Click();
            if (w)
                w->cmdNext_Click();
            dispose(w);
            outcome = boxesText(mark);
            bool nothingStored = false;
            for (qsizetype i = mark; i < boxes_.boxes.size(); ++i)
                nothingStored = nothingStored || boxes_.boxes.at(i).text.contains(QStringLiteral("Nothing of the file"));
            if (!nothingStored || !QFile::exists(path))
                break;
            outcome += QStringLiteral(", imported again: ");
        }
        log_.write(QStringLiteral("imported"), {shared.isEmpty() ? QStringLiteral("without series")
                                                                 : QStringLiteral("shared without series"),
                                                path, outcome});
        return outcome;
    }

    // A file with series: the cheque numbers come from this workstation's own
    // range, or the file is its copy of one of the shared ones that several
    // workstations import at the same time, of which each must be stored once.
    QString importWithSeries(QString path)
    {
        const bool shared = !path.isEmpty();
        if (shared) {
            path = equivalentCopy(path);
        } else {
            if (o_.stable.isEmpty() || nextCheque_ > o_.block + 9000)
                return QStringLiteral("no numbers left for a file");
            QStringList lines;
            const int n = 1 + int(rng_.bounded(3));
            for (int i = 0; i < n; ++i) {
                const auto client = someStableClient();
                const int books = 1 + int(rng_.bounded(2));
                const int leaves = chance(50) ? 25 : 50;
                const qint64 start = nextCheque_ + 1;
                nextCheque_ += books * leaves;
                lines << QStringLiteral("|%1|%2|%3|CA|ZMW|Medium|%4|%5|%6|%7|%8|ALT%2|")
                             .arg(GenModule::sortCode, client.first, client.second)
                             .arg(books)
                             .arg(leaves)
                             .arg(start, 6, 10, QLatin1Char('0'))
                             .arg(nextCheque_, 6, 10, QLatin1Char('0'))
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            }
            path = writeFile(QStringLiteral("ws%1-series-%2.txt").arg(o_.index).arg(++files_), lines);
        }
        QString outcome;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QPointer<frmReceiveTextOrders> w = new frmReceiveTextOrders;
            w->show();
            child<QLineEdit>(w, "txtTextFile")->setText(path);
            child<QLineEdit>(w, "txtDelimiter")->setText(QStringLiteral("|"));
            const int mark = boxMark();
            w->cmdNext_Click();
            if (w && !w->importing())
                w->cmdNext_Click(); // Finish: the question whether to authorise is answered No
            dispose(w);
            outcome = boxesText(mark);
            bool nothingStored = false;
            for (qsizetype i = mark; i < boxes_.boxes.size(); ++i)
                nothingStored = nothingStored || boxes_.boxes.at(i).text.contains(QStringLiteral("Nothing of the file"));
            if (!nothingStored)
                break;
            outcome += QStringLiteral(", imported again: ");
        }
        log_.write(QStringLiteral("imported"),
                   {shared ? QStringLiteral("shared with series") : QStringLiteral("with series"), path, outcome});
        return outcome;
    }

    // Moves a client between its two numbers through the renumbering wizard.
    QString renumber()
    {
        const auto pair = o_.pairs.at(int(rng_.bounded(o_.pairs.size())));
        RecordSetPtr rs = probe_.GetRecordSet(
            QStringLiteral("SELECT ClientNo FROM clientdetails WHERE SortCode = ? AND ClientNo IN (?, ?)"),
            {GenModule::sortCode, pair.first, pair.second});
        QStringList now;
        for (; rs && !rs->eof(); rs->moveNext())
            now << rs->text(QStringLiteral("ClientNo"));
        if (now.size() != 1)
            return QStringLiteral("client holds %1 of its numbers").arg(now.size());
        const QString from = now.first();
        const QString to = from == pair.first ? pair.second : pair.first;
        const QString path = writeFile(QStringLiteral("ws%1-renumber-%2.txt").arg(o_.index).arg(++files_),
                                       {QStringLiteral("|x|CA|y|%1|%2|").arg(from, to)});
        QPointer<frmChangeAccountNumbers2> w = new frmChangeAccountNumbers2;
        w->show();
        child<QLineEdit>(w, "txtInputFileName")->setText(path);
        child<QComboBox>(w, "cboDelimiter")->setEditText(QStringLiteral("|"));
        const int mark = boxMark();
        const qint64 t0 = RaceLog::now();
        w->cmdNext_Click();
        const qint64 t1 = RaceLog::now();
        const bool converted = w && column(child<QTreeWidget>(w, "lstConverted"), 0).contains(from);
        dispose(w);
        log_.write(QStringLiteral("renumbered"), {from, to, QString::number(t0), QString::number(t1),
                                                  converted ? QStringLiteral("1") : QStringLiteral("0")});
        return (converted ? QStringLiteral("renumbered, ") : QStringLiteral("not renumbered, ")) + boxesText(mark);
    }
};

QList<QPair<QString, QString>> pairList(const QString &text)
{
    QList<QPair<QString, QString>> out;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << qMakePair(item.section(QLatin1Char(':'), 0, 0), item.section(QLatin1Char(':'), 1));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnv::adoptParentSession();
    QApplication::setApplicationName(QStringLiteral("Pelquin"));
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &key = args.at(i), &value = args.at(i + 1);
        if (key == QLatin1String("--dir"))
            o.dir = QDir(value).absolutePath();
        else if (key == QLatin1String("--index"))
            o.index = value.toInt();
        else if (key == QLatin1String("--seed"))
            o.seed = value.toUInt();
        else if (key == QLatin1String("--actions"))
            o.actions = value.toInt();
        else if (key == QLatin1String("--user"))
            o.user = value;
        else if (key == QLatin1String("--password"))
            o.password = value;
        else if (key == QLatin1String("--group"))
            o.group = value;
        else if (key == QLatin1String("--block"))
            o.block = value.toLongLong();
        else if (key == QLatin1String("--shared"))
            o.sharedDir = value;
        else if (key == QLatin1String("--peers"))
            o.peers = value.toInt();
        else if (key == QLatin1String("--stable"))
            o.stable = pairList(value);
        else if (key == QLatin1String("--pairs"))
            o.pairs = pairList(value);
        else if (key == QLatin1String("--mix"))
            o.mix = value;
    }
    if (o.dir.isEmpty() || !QDir::setCurrent(o.dir)) {
        std::fprintf(stderr, "race_workstation: no working folder\n");
        return 3;
    }
    QDir().mkpath(QStringLiteral("files"));
    Platform::setProgramFolder(o.dir);
    Platform::setDataFolder(o.dir + QStringLiteral("/data"));
    Platform::ensureDataFolders();

    RaceLog::Writer log;
    if (!log.open(o.dir + QStringLiteral("/race.log"))) {
        std::fprintf(stderr, "race_workstation: cannot write race.log\n");
        return 3;
    }
    ClerkDialogs boxes(log);
    frmHelpAssistant::install();
    boxes.action = QStringLiteral("login");
    GenModule::Main(); // the settings the program reads at start: sort code, bank, series type
    const QPointer<frmLogin> login = LoginFixture::login(o.user, o.password, o.group);
    if (login || GenModule::currentUser != o.user.toLower()) {
        log.write(QStringLiteral("loginFailed"));
        std::fprintf(stderr, "race_workstation: the login failed\n");
        return 3;
    }
    log.write(QStringLiteral("start"), {QString::number(o.index), GenModule::sortCode, GenModule::SeriesType,
                                        QString::number(o.seed), QString::number(o.actions)});
    try {
        Workstation ws(o, log, boxes);
        ws.run();
    } catch (const DriverError &e) {
        log.write(QStringLiteral("driverError"), {e.what});
        std::fprintf(stderr, "race_workstation: %s\n", qPrintable(e.what));
        return 3;
    }
    log.write(QStringLiteral("end"));
    // A run shorter than the splash's two seconds ends with the splash still up; Qt does
    // not delete top-level windows itself, and the leak check would count them.
    QList<QPointer<QWidget>> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            open << w;
    for (const QPointer<QWidget> &w : open)
        delete w.data();
    return 0;
}
