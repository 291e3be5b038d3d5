#pragma once
// Which statements a report may send, read the way the server reads them: quoted
// texts and names, comments, numbers and words. A report runs one SELECT (or
// WITH ... SELECT) that locks no row, writes no file and holds nothing the
// server would run besides. The report account's grants and its read-only
// session are the server's own guards; this one keeps a report from holding
// up other workstations, which no grant prevents.
#include <QString>

namespace ReportQueryCheck {

enum class Verdict {
    Accepted,
    Empty,           // nothing but blanks and comments
    NotSingleSelect, // another kind of statement, or more than one
    TakesLocks,      // LOCK IN SHARE MODE, FOR SHARE, FOR UPDATE
    WritesFile,      // INTO OUTFILE, INTO DUMPFILE
    RunsComment,     // /*! */ or /*M! */: the server runs what such a comment holds
    Unclosed,        // a quote or comment left open, or a NUL character
};

Verdict check(const QString &sql);
// What the user is told of a refused query; empty for Accepted.
QString refusal(Verdict verdict);

} // namespace ReportQueryCheck
