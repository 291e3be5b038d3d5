#pragma once
// Moving a listed batch of authorised orders into the sent registers and writing
// its order file, stored whole or not at all.
#include "core/VbError.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

class GenConnectionClass;
class RecordSet;

namespace OrderSending {

// The authorised pending orders with the database's date, in the columns the
// wizard's list reads (listingColumns()); with branchOnly, bound to one sort code.
QString listingStatement(bool branchOnly);
QStringList listingColumns();
// Every pending order, authorised or not, under the same limit: column "n", and
// "authorised" for those the listing takes.
QString pendingCountStatement(bool branchOnly);

// The branch's next batch trace: its highest trace in orders_auto plus one, "1"
// when it has none. Reads without a lock: only for a batch that writes nothing.
QString nextOrderTrace(GenConnectionClass &connection, const QString &sortCode);

// A failure's reason, then that the orders were not sent and what became of
// their file (empty: none was written).
QString notSentText(const QString &reason, const QString &fileName);

// What a batch's order file is called until its rows are known to be committed:
// no printer's reader takes it for an order file.
QString pendingName(const QString &orderFileName);

// Settles the order files a killed or cut-off send left in the orders folder: a
// pending file whose batch is stored gets its real name, one whose batch is not
// stored is removed. Files the server cannot be asked about stay for the next
// time. Returns the paths of the order files it named; *removed gets the names
// of the pending files it removed.
QStringList reconcileOrdersFolder(GenConnectionClass &connection, QStringList *removed = nullptr);

// The same, and the user is told in one box what became of each file: at the
// start of a workstation and whenever the send wizard opens.
void settleLeftSends(GenConnectionClass &connection);

struct OrderMove; // the values of one order as the sent registers store them

// Listed orders that another workstation took away or changed between the listing
// and the send; nothing was sent. The description names each order in one text.
struct ListingChanged : VbError {
    QStringList gone;         // no longer pending: deleted, rejected or sent elsewhere
    QStringList unauthorised; // still pending, but its authorisation withdrawn
    QStringList changed;      // still pending and authorised, with other values than listed
    ListingChanged(QStringList gone, QStringList unauthorised, QStringList changed);
};

struct BatchInputs {
    QString sortCode;     // the configured branch: its trace numbers the batch
    QString bankInitials;
    QString note;         // the comment of every sentorders row
    QString user;         // the sender recorded in sentorders
    QDate today;          // the workstation's date of sending
};

struct BatchResult {
    QString batchTrace;
    QString filePath;
    int orderCount = 0;
};

class BatchSender {
public:
    explicit BatchSender(GenConnectionClass &connection) : c_(connection) {}

    // Called for each order once the set of orders it is moved with has been
    // moved, with its position from 0 and the connection that moves it; lets
    // tests break the connection between orders.
    std::function<void(int, GenConnectionClass &)> afterEachOrder;
    // Called as each run of the send's transaction starts (from 1), before its
    // first statement; lets tests shorten the session's lock waits or let go of
    // a lock another workstation holds.
    std::function<void(int, GenConnectionClass &)> atAttemptStart;
    // Progress texts for the window.
    std::function<void(const QString &)> onProgress;
    // Called as each run starts (0 done), after each set of orders is moved and
    // just before COMMIT, with the orders moved so far and their total. Returning
    // false stops the send: it is rolled back and VbError kStopped says that
    // nothing was sent.
    std::function<bool(int done, int total)> onOrdersMoved;
    static constexpr int kStopped = 18;

    // How long a send that keeps losing to other writers (or to a cluster that is
    // changing) is run again before the user is told; tests shorten it.
    static void setRunAgainFor(int milliseconds);

    // Sends every row of listed (at least one). Either every order is moved and
    // the file exists, or nothing is moved and no file is left: VbError whose
    // text says that the orders were not sent and what became of their file
    // (after the reason, unless GetRecordSet showed its box), ListingChanged when
    // a listed order is no longer pending, authorised and as listed. A deadlock,
    // a lock wait or a failover runs the whole send again, with growing pauses,
    // until setRunAgainFor's time has passed. The batch's file name is stored
    // with its rows, so that a COMMIT whose answer was lost, or a connection that
    // broke, is settled by asking the server.
    BatchResult send(RecordSet &listed, const BatchInputs &inputs);

    // What a send of listed would be, read now without taking the numbering lock:
    // the branches of its orders (sorted) and the full path of its order file. A
    // send by another workstation in between may give the batch a later trace.
    struct Preview {
        QStringList branches;
        QString filePath;
        int orderCount = 0;
    };
    Preview preview(RecordSet &listed, const BatchInputs &inputs);

    // Zero-filled to width after reading the text as a number; never shortens.
    static QString padWithZeros(const QString &text, int width);

private:
    void checkStillAsListed(const std::vector<OrderMove> &moves);
    QString batchTrace(const QString &sendingBranch, const QStringList &branches);
    [[noreturn]] void failStatement();
    void moveChunk(const std::vector<OrderMove> &moves, size_t from, size_t to, const QVariantList &batchFields,
                   const QString &dateSent, const BatchInputs &inputs);
    bool batchStored(const QString &fileName);
    // The server asked after a broken connection: true when the batch is stored.
    bool storedAfterBreak(const QString &fileName);
    GenConnectionClass &c_;
};

} // namespace OrderSending
