#pragma once
// Changing client account numbers from lists of old and new numbers: reading the
// two file forms, and renumbering a branch's clients in one transaction.
#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class GenConnectionClass;

namespace AccountRenumbering {

// The lines of a text: CR LF, LF or CR end a line, and a line end at the very
// end opens no further line. A last line without a line end is a line.
QStringList splitLines(const QString &text);

// The delimiter typed or chosen: the first character once blanks are trimmed,
// a tab for the list item "TAB"; a null character when there is none.
QChar fieldDelimiter(const QString &comboText);

// Field n (from 1) of a renumbering line: the first character is skipped and
// every field read must be closed by the delimiter. Nothing when it is not.
std::optional<QString> getField(const QString &line, QChar delimiter, int n);

// One line of a renumbering file that names an account: its type field is
// unreadable, or it is CA or SB. Other types are left out.
struct RenumberingLine {
    int number = 0;      // in the file, from 1
    QString oldNo, newNo;
    int unreadField = 0; // the first field not closed by the delimiter; 0 when all were
};
QVector<RenumberingLine> readRenumberingLines(const QString &text, QChar delimiter);

// A transfer file: the old number, a TAB, the new number, a line end; further
// fields are ignored and blank lines skipped. The first line that holds fewer
// than two numbers, or a number longer than its column holds (a width of -1
// holds any), refuses the whole file.
struct TransferRecord {
    int line = 0;
    QString oldNo, newNo;
};
struct TransferFile {
    QVector<TransferRecord> records;
    int badLine = 0; // 0 when every line was read
    QString reason;
};
TransferFile readTransferFile(const QString &text, int oldWidth = -1, int newWidth = -1);

struct Pair {
    QString oldNo, newNo;
};
struct ClientNumbers {
    QString clientNo, oldClientNo;
};

// A number as the database compares it: without trailing blanks, case folded.
QString numberKey(const QString &number);

// What one pair did: the row it moved (an index of rows), or -1 and why not.
struct Step {
    int row = -1;
    QString reason;
};

// The pairs applied one after another, as listed: each moves the client that
// holds its old number at that moment, so a later pair may move a client on
// again. A pair moves nothing when no client holds its old number, the client
// is exempted, another client holds its new number, or its new number is empty,
// its old one, or longer than numberWidth (-1: any length). rows are the
// branch's clients whose numbers the pairs name.
QVector<Step> plan(const QVector<Pair> &pairs, const QVector<ClientNumbers> &rows, const QSet<QString> &exemptKeys,
                   const QString &sortCode, int numberWidth = -1);

// The number of characters a text column holds; -1 when the server does not say.
// A failed look-up raises a VbError.
int columnWidth(GenConnectionClass &connection, const QString &table, const QString &column);

struct BranchPairs {
    QString sortCode;
    QVector<Pair> pairs;
    // Numbers of the branch's clients that were listed to the user and kept out;
    // each must still be registered when the pairs are applied.
    QStringList exempt;
};

enum class Former {
    Set,  // a moved client's former number becomes the old number of the last pair that moved it
    Keep, // former numbers are left as they are
};

// Renumbers the clients of each branch as plan() says, all in one transaction
// that takes the numbering lock of every branch first, so that no order is
// saved meanwhile for a number that is leaving. Gives, per branch and pair,
// what the pair did. A failure raises a VbError whose description says that nothing was
// changed (in plain words for a deadlock or a lock wait); an exempted number no
// longer registered raises kListChanged with exemptGoneText(). A commit whose
// answer was lost is looked up before it is called failed.
QVector<QVector<Step>> renumber(GenConnectionClass &connection, const QVector<BranchPairs> &branches,
                                Former former, const QSet<QString> &exemptKeys = {});

// One client's move, for its orders: in branch sortCode from fromNo to toNo.
struct OrderMove {
    QString sortCode, fromNo, toNo;
};

// Moves the orders not yet sent of each client (pending ones, re-orders among
// them, and rejected ones that can still be resent) from its old number to its
// new one, inside the caller's transaction, which holds the branches' numbering
// locks. An order stored under the number filled with zeros keeps its width.
// Sent orders keep the number they were sent under. A failure raises a VbError.
void movePendingOrders(GenConnectionClass &connection, const QVector<OrderMove> &moves);

// The error number of an action refused because another workstation changed
// what the user was shown ("row cannot be located for updating").
inline constexpr int kListChanged = -2147217864;
QString exemptGoneText(const QString &clientNo, const QString &sortCode);
// The first sentence for a client that left its number after the user saw it;
// seen says when ("the list was made").
QString clientGoneText(const QString &clientNo, const QString &sortCode, const QString &seen);

// Called once the moving clients have left their old numbers and before they
// take their new ones; tests use it to break the connection there.
void setMidwayObserver(std::function<void(GenConnectionClass &)> observer);

} // namespace AccountRenumbering
