/*
 * Changes clients' account numbers from lists of old and new numbers, together with the orders
 * still waiting under them. The readers turn a file's text into numbered lines, plan() decides in
 * memory which pairs can be carried out, and renumber() does the work in one transaction: lock,
 * plan, move. Numbers are changed in two steps, first to a waiting number (token) and then to the
 * final one, so chains and exchanges do not collide. When the answer to the commit is lost, the
 * stored numbers are looked at to find out what happened.
 */
#include "records/AccountRenumbering.h"

#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"

#include <QHash>

namespace AccountRenumbering {

namespace {

// Called by renumber() between the two steps, when the moving clients hold their tokens; an empty
// function means no call.
std::function<void(GenConnectionClass &)> &midwayObserver()
{
    static std::function<void(GenConnectionClass &)> observer;
    return observer;
}

// Statements carry at most this many numbers, so a long file never builds one
// huge statement.
constexpr int kChunk = 200;

// placeholders(3) gives "?, ?, ?". For 0 it gives an empty text and the statement would end up
// with "IN ()", so callers pass at least one value.
QString placeholders(int n)
{
    QString marks;
    marks.reserve(n * 3);
    for (int i = 0; i < n; ++i)
        marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return marks;
}

QString failureText(const GenConnectionClass &connection) { return Transaction::failureText(connection); }

[[noreturn]] void fail(const GenConnectionClass &connection) { throw VbError(-2147467259, failureText(connection)); }

// Values are bound in the order of the question marks. A null record set is turned into an
// exception, so callers can use the result without a test.
RecordSetPtr run(GenConnectionClass &connection, const QString &sql, const QVariantList &values)
{
    RecordSetPtr rs = connection.GetRecordSet(sql, values);
    if (!rs)
        fail(connection);
    return rs;
}

// The branch's clients holding any of the numbers, locked until the end of the
// transaction so that the plan still holds when it is written.
QVector<ClientNumbers> lockClients(GenConnectionClass &connection, const QString &sortCode, const QVector<Pair> &pairs)
{
    // New numbers are asked for as well as old ones, because plan() must see which clients already
    // hold a wanted number. Empty numbers are left out.
    QStringList numbers;
    QSet<QString> seen;
    for (const Pair &p : pairs)
        for (const QString &n : {p.oldNo, p.newNo})
            if (!numberKey(n).isEmpty() && !seen.contains(n)) {
                seen.insert(n);
                numbers << n;
            }
    QVector<ClientNumbers> rows;
    // Numbers are told apart here as they are spelled, so two spellings of one number can fall
    // into different chunks and both find the same client. Listing it twice would give plan() two
    // rows for one account.
    QSet<QString> listed;
    for (int from = 0; from < numbers.size(); from += kChunk) {
        const QStringList part = numbers.mid(from, kChunk);
        QVariantList values{sortCode};
        for (const QString &n : part)
            values << n;
        RecordSetPtr rs = run(connection,
                              QStringLiteral("SELECT ClientNo, OldClientNo FROM clientdetails WHERE SortCode = ? AND "
                                             "ClientNo IN (")
                                  + placeholders(part.size()) + QStringLiteral(") FOR UPDATE"),
                              values);
        for (; !rs->eof(); rs->moveNext()) {
            const QString clientNo = rs->textOrEmpty(QStringLiteral("ClientNo"));
            if (listed.contains(clientNo))
                continue;
            listed.insert(clientNo);
            rows.append({clientNo, rs->textOrEmpty(QStringLiteral("OldClientNo"))});
        }
    }
    return rows;
}

// One client's way through the run, however many pairs touch it. For the pairs 1 to 2 and 2 to 3,
// the client that held 1 has clientNo 1, finalNo 3 and formerNo 2.
struct Move {
    QString sortCode;
    QString clientNo; // as stored before the run
    QString finalNo;  // after the last pair that moved it
    QString formerNo; // the old number of that pair
    QString token;    // the number the client holds between the two steps
};

// Sets ClientNo from one value to another for a run of the moves of one branch.
void moveChunk(GenConnectionClass &connection, const QVector<Move> &moves, int from, int count, bool toTokens,
               Former former)
{
    // Builds one "WHEN ? THEN ?" for each move; the same text serves both columns and just the
    // bound values differ.
    QString cases;
    QVariantList caseValues, oldValues, keys;
    for (int i = from; i < from + count; ++i) {
        const Move &m = moves.at(i);
        cases += QStringLiteral(" WHEN ? THEN ?");
        if (toTokens) {
            caseValues << m.clientNo << m.token;
        } else {
            caseValues << m.token << m.finalNo;
            oldValues << m.token << m.formerNo;
        }
        // The number the client holds at this moment: its stored one in the first step, its token
        // in the second.
        keys << (toTokens ? m.clientNo : m.token);
    }
    QString sql = QStringLiteral("UPDATE clientdetails SET ");
    QVariantList values;
    if (!toTokens && former == Former::Set) {
        // Listed first, so that it still sees the token whichever way the server
        // orders the assignments.
        sql += QStringLiteral("OldClientNo = CASE ClientNo") + cases + QStringLiteral(" END, ");
        values << oldValues;
    }
    sql += QStringLiteral("ClientNo = CASE ClientNo") + cases + QStringLiteral(" END WHERE SortCode = ? AND ClientNo IN (")
           + placeholders(count) + QLatin1Char(')');
    // The order must match the statement: the values for OldClientNo if present, those for
    // ClientNo, the branch, then the keys of the IN list.
    values << caseValues << moves.at(from).sortCode << keys;
    RecordSetPtr rs = run(connection, sql, values);
    // Each move gives its client a different number, so the rows changed must equal the moves.
    // Another count means that a client has gone or that a number fits more than one row, and the
    // exception ends the run.
    if (rs->rowsAffected() != count)
        throw VbError(-2147467259, QStringLiteral("The clients of branch %1 changed while their numbers were being "
                                                  "changed.")
                                       .arg(moves.at(from).sortCode));
}

// Cuts the moves into runs of one branch and at most kChunk, as moveChunk() binds a single sort
// code. 250 moves of one branch followed by 10 of another go out as 200, 50 and 10. The moves of a
// branch should stand together, or the runs get short.
void moveAll(GenConnectionClass &connection, const QVector<Move> &moves, bool toTokens, Former former)
{
    int from = 0;
    while (from < moves.size()) {
        int count = 1;
        while (from + count < moves.size() && count < kChunk
               && moves.at(from + count).sortCode == moves.at(from).sortCode)
            ++count;
        moveChunk(connection, moves, from, count, toTokens, former);
        from += count;
    }
}

// After a commit whose answer was lost: whether the moves are stored, told by
// a number one of them gave up and none took; nothing when the server cannot
// tell either.
std::optional<bool> committed(GenConnectionClass &connection, const QVector<Move> &moves)
{
    // Numbers taken in any branch count, which at worst passes over a usable move.
    QSet<QString> taken;
    for (const Move &m : moves)
        taken.insert(numberKey(m.finalNo));
    for (const Move &m : moves) {
        // If another client was to take this number, finding it in use would prove nothing.
        if (taken.contains(numberKey(m.clientNo)))
            continue;
        RecordSetPtr rs = connection.GetRecordSet(
            QStringLiteral("SELECT COUNT(*) AS n FROM clientdetails WHERE SortCode = ? AND ClientNo = ?"),
            {m.sortCode, m.clientNo});
        if (!rs || rs->eof())
            return std::nullopt;
        // One move speaks for the rest, since they were stored in a single transaction: no client
        // left under the old number means that it went through.
        return rs->field(0).toLongLong() == 0;
    }
    // Reached when each number given up was taken again, as in an exchange of 1 and 2; the numbers
    // in use look the same before and after.
    return std::nullopt;
}

// A LIKE pattern for the texts that begin with text.
QString likeBeginning(const QString &text)
{
    QString t = text;
    // The backslash goes first, or the ones added for % and _ would themselves be doubled. "5_1"
    // becomes "5\_1%".
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return t + QLatin1Char('%');
}

// Works on whole code points, so a character stored as two QChars is not torn apart.
QString reversedText(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    const QList<uint> back(points.crbegin(), points.crend());
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(back.constData()), back.size());
}

// The tables that hold orders not yet sent, and which of their rows still count.
struct UnsentTable {
    const char *name;
    // Extra condition pasted into the WHERE clause; empty when all rows of the table count.
    const char *unsent;
    bool reversedIndex; // keeps ClientNoRev, so a number filled with zeros is found through an index
};
// Names and conditions go into the SQL as text and not as bound values, so they must stay
// constants.
constexpr UnsentTable kUnsentTables[] = {
    {"cachedorders", "", true},
    {"cachedorders_rejected", " AND is_resent = 0", false},
};

} // namespace

void movePendingOrders(GenConnectionClass &connection, const QVector<OrderMove> &moves)
{
    // In two steps, as the clients: every order leaves its client's old number
    // before any takes a new one, so a number that one client leaves and another
    // takes in the same run never carries the first one's orders on. The waiting
    // number keeps whether the stored number was filled with zeros, and to what width.
    auto token = [](int k) { return QChar(1) + QStringLiteral("o") + QString::number(k); };
    // With 12 moving to 7 as the first move, an order stored under "0012" gets the token followed
    // by "p4", which keeps the width 4. An order stored under plain "12" gets the bare token.
    for (const UnsentTable &t : kUnsentTables) {
        for (int k = 0; k < moves.size(); ++k) {
            const OrderMove &m = moves.at(k);
            QVariantList values{m.fromNo, token(k), token(k), m.sortCode, m.fromNo};
            QString padded = QStringLiteral("CHAR_LENGTH(ClientNo) > CHAR_LENGTH(?) AND ClientNo = LPAD(?, "
                                            "CHAR_LENGTH(ClientNo), '0')");
            if (t.reversedIndex) {
                // Zeros in front of a number stand at the end of its reverse: "0012" is "2100"
                // reversed, which begins with "21". That makes it a search by beginning, which an
                // index can serve; the conditions after it still decide.
                padded.prepend(QStringLiteral("ClientNoRev LIKE ? AND "));
                values << likeBeginning(reversedText(m.fromNo));
            }
            // For the two question marks of the zero-filled test, which come after the optional
            // LIKE in the statement.
            values << m.fromNo << m.fromNo;
            run(connection,
                QStringLiteral("UPDATE %1 SET ClientNo = IF(ClientNo = ?, ?, CONCAT(?, 'p', CHAR_LENGTH(ClientNo))) "
                               "WHERE SortCode = ?%2 AND (ClientNo = ? OR (%3))")
                    .arg(QLatin1String(t.name), QLatin1String(t.unsent), padded),
                values);
        }
    }
    // Starts after both tables have gone through the first step.
    for (const UnsentTable &t : kUnsentTables) {
        for (int k = 0; k < moves.size(); ++k) {
            const OrderMove &m = moves.at(k);
            // SUBSTRING counts from 1, so the width begins at the token's length plus 2, just past
            // the "p": "0012" comes back as "0007" when 12 moves to 7. GREATEST keeps a longer new
            // number whole, since LPAD cuts to the width it is given. The "p" also keeps token 1
            // from matching orders that wait under token 10.
            run(connection,
                QStringLiteral("UPDATE %1 SET ClientNo = IF(ClientNo = ?, ?, LPAD(?, GREATEST(CHAR_LENGTH(?), "
                               "CAST(SUBSTRING(ClientNo, ?) AS UNSIGNED)), '0')) WHERE SortCode = ?%2 AND "
                               "(ClientNo = ? OR ClientNo LIKE ?)")
                    .arg(QLatin1String(t.name), QLatin1String(t.unsent)),
                {token(k), m.toNo, m.toNo, m.toNo, int(token(k).size()) + 2, m.sortCode, token(k),
                 token(k) + QStringLiteral("p%")});
        }
    }
}

// Takes CR, LF and CR LF each as one line end. Empty lines in between are kept, so that positions
// match the file's line numbers: "a", CR LF, CR LF, "b" gives three lines. A line end at the very
// end adds no further line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// " ; " gives the semicolon and the word TAB gives a tab. Text of blanks alone gives a null
// character, which getField() refuses, so a blank cannot be the delimiter.
QChar fieldDelimiter(const QString &comboText)
{
    const QString t = comboText.trimmed();
    if (t == QLatin1String("TAB"))
        return QLatin1Char('\t');
    // Trimming blanks only: a typed tab is a delimiter.
    QString kept = comboText;
    while (kept.startsWith(QLatin1Char(' ')))
        kept.remove(0, 1);
    return kept.isEmpty() ? QChar() : kept.at(0);
}

std::optional<QString> getField(const QString &line, QChar delimiter, int n)
{
    if (delimiter.isNull() || n < 1)
        return std::nullopt;
    // The scan starts at index 1, so the line's first character belongs to no field. In
    // ";1;CA;x;12;34;" field 2 is "CA", field 4 is "12" and field 5 is "34".
    qsizetype start = 1;
    for (int k = 1;; ++k) {
        if (start > line.size())
            return std::nullopt;
        const qsizetype end = line.indexOf(delimiter, start);
        // A field counts just when a delimiter closes it: without the last semicolon of that line,
        // field 5 could not be read.
        if (end < 0)
            return std::nullopt;
        // Two delimiters in a row give an empty text, which is not the same as the nullopt of a
        // missing field.
        if (k == n)
            return line.mid(start, end - start);
        start = end + 1;
    }
}

// Keeps the lines whose second field is exactly CA or SB, and also those where that field cannot
// be read, so that the caller can report them. Lines with another type are dropped silently.
QVector<RenumberingLine> readRenumberingLines(const QString &text, QChar delimiter)
{
    QVector<RenumberingLine> lines;
    const QStringList all = splitLines(text);
    for (int i = 0; i < all.size(); ++i) {
        const QString &line = all.at(i);
        if (line.trimmed().isEmpty())
            continue;
        RenumberingLine l;
        l.number = i + 1;
        const auto type = getField(line, delimiter, 2);
        if (!type) {
            l.unreadField = 2;
            lines << l;
            continue;
        }
        if (*type != QLatin1String("CA") && *type != QLatin1String("SB"))
            continue;
        const auto oldNo = getField(line, delimiter, 4);
        const auto newNo = getField(line, delimiter, 5);
        l.oldNo = oldNo.value_or(QString());
        l.newNo = newNo.value_or(QString());
        // Names the first field that could not be read, or 0 when both numbers are there. An empty
        // number still counts as read here; plan() refuses it later.
        l.unreadField = !oldNo ? 4 : !newNo ? 5 : 0;
        lines << l;
    }
    return lines;
}

// All or nothing: the first bad line empties the records and is reported with its number and
// reason. A negative width, as columnWidth() gives for an unknown one, turns that length test off.
// Fields after the second are ignored.
TransferFile readTransferFile(const QString &text, int oldWidth, int newWidth)
{
    TransferFile file;
    const QStringList lines = splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        QString reason;
        // The count must be tested first, as the later conditions read the first two fields.
        if (fields.size() < 2)
            reason = QStringLiteral("it holds no TAB between the old and the new number.");
        else if (numberKey(fields.at(0)).isEmpty())
            reason = QStringLiteral("its old number is empty.");
        else if (numberKey(fields.at(1)).isEmpty())
            reason = QStringLiteral("its new number is empty.");
        else if (oldWidth >= 0 && fields.at(0).size() > oldWidth)
            reason = QStringLiteral("its old number is longer than %1 characters.").arg(oldWidth);
        else if (newWidth >= 0 && fields.at(1).size() > newWidth)
            reason = QStringLiteral("its new number is longer than %1 characters.").arg(newWidth);
        if (!reason.isEmpty()) {
            file.records.clear();
            file.badLine = i + 1;
            file.reason = reason;
            return file;
        }
        file.records.append({i + 1, fields.at(0), fields.at(1)});
    }
    return file;
}

// The form in which numbers are compared: trailing blanks and case do not matter, leading blanks
// and zeros do. "ab1 " equals "AB1", but "012" is not "12".
QString numberKey(const QString &number)
{
    qsizetype end = number.size();
    while (end > 0 && number.at(end - 1) == QLatin1Char(' '))
        --end;
    return number.left(end).toCaseFolded();
}

// Plays the pairs through in their order without touching the database; steps run parallel to
// pairs and hold either a row or a reason. If 1 and 2 are in use, "1 to 3, 2 to 1" works because
// the first pair frees 1, while "2 to 1, 1 to 3" has its first pair refused. An exchange needs a
// spare number: 1 to 9, 2 to 1, 9 to 2.
QVector<Step> plan(const QVector<Pair> &pairs, const QVector<ClientNumbers> &rows, const QSet<QString> &exemptKeys,
                   const QString &sortCode, int numberWidth)
{
    QHash<QString, int> rowByKey; // each number as it stands after the pairs so far
    for (int r = 0; r < rows.size(); ++r)
        rowByKey.insert(numberKey(rows.at(r).clientNo), r);

    QVector<Step> steps(pairs.size());
    for (int j = 0; j < pairs.size(); ++j) {
        const Pair &p = pairs.at(j);
        const QString oldKey = numberKey(p.oldNo);
        const QString newKey = numberKey(p.newNo);
        QString &reason = steps[j].reason;
        if (oldKey.isEmpty()) {
            reason = QStringLiteral("no old number");
        } else if (newKey.isEmpty()) {
            reason = QStringLiteral("no new number");
        } else if (oldKey == newKey) {
            reason = QStringLiteral("the new number is the old one");
        } else if (numberWidth >= 0 && p.newNo.size() > numberWidth) {
            // The column would store it cut.
            reason = QStringLiteral("the new number is longer than %1 characters").arg(numberWidth);
        } else if (!rowByKey.contains(oldKey)) {
            reason = QStringLiteral("no account %1 in branch %2").arg(p.oldNo.trimmed(), sortCode);
        } else if (exemptKeys.contains(oldKey)
                   || exemptKeys.contains(numberKey(rows.at(rowByKey.value(oldKey)).clientNo))) {
            // Tested by the number the pair names and by the one the client held before the run,
            // so an earlier pair cannot lead around the exemption.
            reason = QStringLiteral("kept out");
        } else if (rowByKey.contains(newKey)) {
            reason = QStringLiteral("%1 is held by another account").arg(p.newNo.trimmed());
        } else {
            // The old number becomes free and the new one taken for the pairs that follow; the row
            // stays the same client.
            const int row = rowByKey.take(oldKey);
            rowByKey.insert(newKey, row);
            steps[j].row = row;
        }
    }
    return steps;
}

QVector<QVector<Step>> renumber(GenConnectionClass &connection, const QVector<BranchPairs> &branches,
                                Former former, const QSet<QString> &exemptKeys)
{
    QVector<QVector<Step>> steps;
    QVector<Move> moves;
    const QString nothingChanged = QStringLiteral("No account number was changed.");
    Transaction::Outcome outcome = Transaction::Outcome::Committed;
    try {
        // Negative when the width is unknown; plan() then lets a number of whatever length
        // through.
        const int width = columnWidth(connection, QStringLiteral("clientdetails"), QStringLiteral("ClientNo"));
        QStringList sortCodes;
        for (const BranchPairs &branch : branches)
            sortCodes << branch.sortCode;
        outcome = Transaction::run(connection, [&] {
            // Run again from here after a deadlock: nothing read before it counts.
            steps = QVector<QVector<Step>>(branches.size());
            moves.clear();
            Transaction::lockNumbering(connection, sortCodes);
            for (int b = 0; b < branches.size(); ++b) {
                const BranchPairs &branch = branches.at(b);
                // Accounts to keep out are read and locked with the others; their empty new number
                // is passed over by lockClients().
                QVector<Pair> named = branch.pairs;
                for (const QString &n : branch.exempt)
                    named.append({n, QString()});
                const QVector<ClientNumbers> rows = lockClients(connection, branch.sortCode, named);
                QSet<QString> registered;
                for (const ClientNumbers &row : rows)
                    registered.insert(numberKey(row.clientNo));
                QSet<QString> exempt = exemptKeys;
                for (const QString &n : branch.exempt) {
                    // An account picked to be kept out may have been renumbered since. Going on
                    // would move it under a number the user never saw, so the whole run stops.
                    if (!registered.contains(numberKey(n)))
                        throw VbError(kListChanged, exemptGoneText(n, branch.sortCode));
                    exempt.insert(numberKey(n));
                }
                steps[b] = plan(branch.pairs, rows, exempt, branch.sortCode, width);
                // Each client moves once, from where it stood to where its last pair left it.
                QHash<int, int> moveOfRow;
                for (int j = 0; j < steps.at(b).size(); ++j) {
                    const int row = steps.at(b).at(j).row;
                    // A refused pair has a negative row and moves nothing; its reason goes back to
                    // the caller in steps.
                    if (row < 0)
                        continue;
                    // The first pair that moves a client fixes its stored number and token. Tokens
                    // are numbered across the branches, so no two moves share one.
                    if (!moveOfRow.contains(row)) {
                        moveOfRow.insert(row, int(moves.size()));
                        // A character no account number holds keeps the waiting numbers apart from real ones.
                        moves.append({branch.sortCode, rows.at(row).clientNo, QString(), QString(),
                                      QChar(1) + QString::number(moves.size())});
                    }
                    Move &m = moves[moveOfRow.value(row)];
                    // Later pairs overwrite this, so the last one decides both numbers.
                    m.finalNo = branch.pairs.at(j).newNo;
                    m.formerNo = branch.pairs.at(j).oldNo;
                }
            }
            // Every moving client leaves its number before any takes its new one,
            // so the order of the statements does not matter.
            moveAll(connection, moves, true, former);
            if (midwayObserver())
                midwayObserver()(connection);
            moveAll(connection, moves, false, former);
            // Their orders not yet sent go with them, or they would be sent under a retired number.
            QVector<OrderMove> orderMoves;
            // Orders go straight from the stored number to the final one; the numbers in between
            // were never written to the database.
            for (const Move &m : moves)
                orderMoves.append({m.sortCode, m.clientNo, m.finalNo});
            movePendingOrders(connection, orderMoves);
            return true;
        });
    } catch (const VbError &e) {
        // A broken connection had its box; busy and a changed list say it all.
        if (e.description.isEmpty())
            throw VbError(e.number, nothingChanged);
        // 1213 is the server's code for a deadlock. These two are passed on as they stand, without
        // the sentence that nothing was changed.
        if (e.number == 1213 || e.number == kListChanged)
            throw;
        throw VbError(e.number, e.description + QStringLiteral("\n\n") + nothingChanged);
    }
    // Without moves there is nothing whose storing could be in doubt.
    if (outcome != Transaction::Outcome::CommitUnknown || moves.isEmpty())
        return steps;
    // Three results: stored counts as success, not stored lets the message say that nothing
    // changed, and no answer gives the message that leaves it open.
    const std::optional<bool> stored = committed(connection, moves);
    if (stored && *stored)
        return steps;
    const QString reason = QStringLiteral("The connection to the server broke while the account numbers were being "
                                          "stored.");
    if (stored)
        throw VbError(Transaction::kBroken, reason + QStringLiteral("\n\n") + nothingChanged);
    throw VbError(Transaction::kBroken,
                  reason + QStringLiteral("\n\nWhether the account numbers were changed could not be found out. "
                                          "Running the same list again changes only the accounts that still hold "
                                          "their old numbers."));
}

QString exemptGoneText(const QString &clientNo, const QString &sortCode)
{
    // Both values are put in by one arg() call, so a percent sign in the first is not taken for a
    // place marker by the second.
    return QStringLiteral("The account %1 was listed in branch %2 to be kept out of the transfer, but another "
                          "workstation has renumbered or deleted it since. No account number was changed. Choose the "
                          "branch again and pick the accounts to keep out as they are now.")
        .arg(clientNo, sortCode);
}

// seen completes the sentence after "after", so it must be a phrase that fits there.
QString clientGoneText(const QString &clientNo, const QString &sortCode, const QString &seen)
{
    return QStringLiteral("The client account number %1 is no longer registered in branch %2: another workstation "
                          "renumbered or deleted it after %3.")
        .arg(clientNo, sortCode, seen);
}

int columnWidth(GenConnectionClass &connection, const QString &table, const QString &column)
{
    RecordSetPtr rs = run(connection,
                          QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH AS width FROM information_schema.COLUMNS WHERE "
                                         "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = ?"),
                          {table, column});
    // Gives -1 when the column is not found or has no character length, as with a numeric one. A
    // failing query throws instead.
    return rs->eof() || rs->isNull(QStringLiteral("width")) ? -1 : rs->field(QStringLiteral("width")).toInt();
}

void setMidwayObserver(std::function<void(GenConnectionClass &)> observer) { midwayObserver() = std::move(observer); }

} // namespace AccountRenumbering
