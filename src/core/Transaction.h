#pragma once
// Work that many workstations do on the same rows at once: run as one
// transaction, rolled back whole on any failure, and run again from its start
// when the server chose it as the loser of a deadlock or a lock wait.
#include <QString>
#include <QStringList>
#include <functional>

class GenConnectionClass;

namespace Transaction {

enum class Outcome {
    Committed,     // the work is stored
    Declined,      // the work returned false: rolled back, nothing stored
    CommitUnknown, // the answer to COMMIT was lost: ask the server for the work's identity
};

// Runs work between START TRANSACTION and COMMIT. Work reads and writes through
// the connection and returns false to store nothing; returning false right after
// a failed statement, or throwing VbError, is a failure. A transaction the server
// ended is never committed, whatever work returns. After a deadlock or a lock
// wait time-out, at any statement or at COMMIT, everything is rolled back and
// work runs again from its start, up to attempts times; then VbError with
// busyText(). Any other failure rolls back and is thrown as VbError carrying
// the failure's plain words (a VbError thrown by work passes through as it is);
// when several database addresses are set, work whose connection broke before
// COMMIT, or whose node left the cluster's primary component, goes on with the
// next address and runs again too (when those tries run out, kBroken with
// unavailableText());
// with no text when GetRecordSet showed its own box (a refused statement, a
// broken connection: number kBroken), so that a caller shows nothing more.
inline constexpr int kBroken = 2013;
Outcome run(GenConnectionClass &c, const std::function<bool()> &work, int attempts = 6);

// Ends work after a failed statement: VbError with failureText(), or without
// text when GetRecordSet showed its box.
[[noreturn]] void fail(const GenConnectionClass &c);

// What a user is told when the server's answer was a deadlock or a lock wait.
QString busyText();
// What a user is told when the cluster's node left the cluster's primary
// component and the tries ran out.
QString unavailableText();
// The words for a failed statement: busyText() for a deadlock or lock wait,
// unavailableText() for a node out of its cluster, the server's own message otherwise.
QString failureText(const GenConnectionClass &c);

// Takes the numbering lock of each branch (sort code), in one order so that two
// workstations cannot wait on each other: a write to the branch's own row of
// numberingscopes, held to the end of the transaction. Every writer that takes
// or changes an order's numbers (cheque series, serial, trace, identifier) or a
// client number of a branch takes it first, before any other read, so that what
// it reads next is what the others committed. A write, not a read FOR UPDATE, so
// that two nodes of a cluster see the conflict at COMMIT. VbError on failure,
// without text when GetRecordSet showed its box.
void lockNumbering(GenConnectionClass &c, QStringList sortCodes);

} // namespace Transaction
