// One file with cheque series: read whole, stored line by line inside one
// transaction (a savepoint per line), with the file's identity, so that a
// stopped file leaves no half line behind and a file is never stored twice. The
// transaction takes the numbering lock of the file's branches first; when the
// server ends it (a deadlock, a lock wait), the file is stored again from its start.
#include "dispatch/ImportWithSeries.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "dispatch/ImportFields.h"
#include "dispatch/ImportFiles.h"
#include "dispatch/ImportStatements.h"
#include "dispatch/ImportWithoutSeries.h"
#include "orders/OrderNumbering.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QVector>

namespace ImportWithSeries {

namespace {

using namespace OrderNumbering;
using ImportFields::Kind;
using ImportWithoutSeries::Failure;
using ImportWithoutSeries::Statements;

bool running = false;

std::function<void(int, GenConnectionClass &)> &lineObserver()
{
    static std::function<void(int, GenConnectionClass &)> observer;
    return observer;
}

const QString kErrorTitle = QStringLiteral("System Encountered An Error");
constexpr int kOrderIdWidth = 100; // cachedorders.OrderID

// In the order of the line; the widths are those of the columns the fields go to.
const ImportFields::Field kFields[12] = {
    {"sort code", 10, true},
    {"client number", 30, true},
    // An empty name would be found in every client's name.
    {"client name", 255, true},
    {"account type", 100, false},
    {"currency", 50, false},
    {"book size", 20, false},
    {"number of books", 20, true, Kind::Count},
    {"number of leaves", 20, true, Kind::Count},
    {"first cheque number", 20, true, Kind::Digits},
    {"last cheque number", 20, true, Kind::Digits},
    {"order date", 0, true, Kind::Date},
    {"alternate client number", 50, false},
};

const char *const kFirstByName =
    "SELECT ClientNo, ClientName FROM clientdetails WHERE SortCode = ? AND INSTR(ClientName, ?) > 0 "
    "ORDER BY ClientNo = ? DESC, ClientNo LIMIT 1";
const char *const kLastNo = "UPDATE clientdetails SET LastChequeNo = ? WHERE ClientNo = ? AND SortCode = ?";
const char *const kNumberHeld = "SELECT COUNT(*) AS n FROM clientdetails WHERE SortCode = ? AND ClientNo = ?";
const char *const kRenumber =
    "UPDATE clientdetails SET ClientNo = ?, OldClientNo = ?, LastChequeNo = ? WHERE ClientNo = ? AND SortCode = ?";
const char *const kRegister = "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                              "PreferedCurrency, DateRegistered, PreferedBookSize, LastChequeNo) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
const char *const kPending =
    "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
    "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) "
    "VALUES (?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

class FileImport {
public:
    FileImport(GenConnectionClass &connection, QString path, QString delimiter, QByteArray content,
               const Watcher &watcher)
        : conn_(connection), path_(std::move(path)), delimiter_(std::move(delimiter)), content_(std::move(content)),
          watcher_(watcher), identity_(ImportFiles::FileIdentity::of(QFileInfo(path_).fileName(), content_))
    {
    }
    void run();

private:
    // How one attempt at storing the file ended.
    enum class End {
        Stored,    // committed with its lines
        NotStored, // no line to store: rolled back
        Told,      // its box is shown; nothing more to say
        Busy,      // lost a deadlock or a lock wait: rolled back, to be tried again
    };
    End storeOnce(const QStringList &branches, const QStringList &lines);
    End abandon(const Failure &failure);
    bool readAliases();
    QString accountType(const QString &alias) const;
    bool storeLine(const QStringList &f, int line, Failure *failure);
    bool count(const Sql &sql, int line, Failure *failure, qint64 *n);
    // Ends a file whose transaction holds stored lines.
    End commit();
    void reportBroken(const Failure &failure);
    void reportStop(int stored, int fromLine, const QString &reason, bool cancelled);
    void reportMeanwhile();
    QString notRenamedText() const;

    GenConnectionClass &conn_;
    QString path_, delimiter_;
    QByteArray content_;
    const Watcher &watcher_;
    ImportFiles::FileIdentity identity_;
    // Made again for each attempt, with what the attempt counts.
    std::optional<Statements> statements_;
    QVector<std::pair<QString, QString>> aliases_; // alias, account type
    int stored_ = 0;
    std::optional<Failure> failure_;
    bool cancelled_ = false;
    // The answer to COMMIT was lost and the server said the file is in.
    bool answerLost_ = false;
    // Clients found by name that kept their number, each as the end message names it.
    QStringList notRenamed_;
};

bool FileImport::readAliases()
{
    RecordSetPtr rs = conn_.GetRecordSet(QStringLiteral("SELECT AccountType,AccountTypeAlias FROM accounttypes WHERE "
                                                        "AccountTypeAlias <> '' ORDER BY AccountTypeIdentifier"));
    if (!rs || !rs->isOpen())
        return false;
    for (; !rs->eof(); rs->moveNext())
        aliases_.append({rs->field(QStringLiteral("AccountTypeAlias")).toString(),
                         rs->field(QStringLiteral("AccountType")).toString()});
    return true;
}

QString FileImport::accountType(const QString &alias) const
{
    for (const auto &[known, type] : aliases_)
        if (known == alias)
            return type;
    return alias;
}

bool FileImport::count(const Sql &sql, int line, Failure *failure, qint64 *n)
{
    RecordSetPtr rs = statements_->query(sql, line, failure);
    if (!rs)
        return false;
    *n = rs->field(QStringLiteral("n")).toLongLong();
    return true;
}

bool FileImport::storeLine(const QStringList &f, int line, Failure *failure)
{
    const QString &sortCode = f.at(0), &clientNo = f.at(1), &clientName = f.at(2), &lastCheque = f.at(9);
    const QString type = accountType(f.at(3));

    // The first client of the ordering branch whose name holds the file's name
    // decides; the client's own row comes first when it is one of them.
    RecordSetPtr match =
        statements_->query({QLatin1String(kFirstByName), {sortCode, clientName, clientNo}}, line, failure);
    if (!match)
        return false;
    if (!match->eof()) {
        const QString found = match->field(QStringLiteral("ClientNo")).toString();
        if (found == clientNo) {
            if (!statements_->execute({QLatin1String(kLastNo), {lastCheque, found, sortCode}}, line, failure))
                return false;
        } else if (found.size() == 10) {
            // Another client of the branch holding the number keeps it; this one
            // keeps its own. The numbering lock keeps the answer true to the commit.
            qint64 held = 0;
            if (!count({QLatin1String(kNumberHeld), {sortCode, clientNo}}, line, failure, &held))
                return false;
            if (held > 0) {
                notRenamed_ << QStringLiteral("%1 (client %2 of branch %3), line %4: the number %5 belongs to another "
                                              "client.")
                                   .arg(match->field(QStringLiteral("ClientName")).toString(), found, sortCode)
                                   .arg(line)
                                   .arg(clientNo);
            } else if (!statements_->execute({QLatin1String(kRenumber), {clientNo, found, lastCheque, found, sortCode}},
                                             line, failure)) {
                return false;
            }
        }
    } else {
        // A client of that number under another name is left as it is.
        const Sql registration{QLatin1String(kRegister),
                               {clientNo, clientName, sortCode, type, f.at(4),
                                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), f.at(5), lastCheque}};
        if (!statements_->execute(registration, line, failure, true))
            return false;
    }

    const RuleInputs inputs = ruleInputs(sortCode, sortCode, clientNo, clientNo, QString());
    const RuleSource in = RuleSource::bound(inputs);
    qint64 sent = 0, pending = 0;
    if (!count(sentOrderCount(in), line, failure, &sent)
        || !count(pendingOrderCount(in, PendingCount::ByClientNoOrIdentifier), line, failure, &pending))
        return false;
    const QString orderId =
        importOrderID(GenModule::bankInitials, sortCode, clientNo, sent + pending + 1, 3) + QLatin1Char('_') + lastCheque;
    if (orderId.size() > kOrderIdWidth) {
        *failure = {line,
                    QStringLiteral("The order identifier %1 does not fit: it holds %2 characters, at most %3 fit.")
                        .arg(orderId)
                        .arg(orderId.size())
                        .arg(kOrderIdWidth),
                    false};
        return false;
    }
    RecordSetPtr last = statements_->query(lastOrderTrace(sortCode), line, failure);
    if (!last)
        return false;
    const QString trace = traceAfter(last->field(QStringLiteral("LastTrace")));
    return statements_->execute({QLatin1String(kPending),
                                 {trace, sortCode, orderId, type, f.at(4), f.at(10), f.at(6), f.at(7), f.at(5), f.at(8),
                                  lastCheque, clientName, clientNo, f.at(11)}},
                                line, failure);
}

void FileImport::run()
{
    // A quick answer for a file known already; the answer that counts is given
    // under the numbering lock.
    const ImportFiles::Stored before = ImportFiles::identityStored(conn_, identity_);
    if (before == ImportFiles::Stored::Unknown)
        return; // the connection's box was shown
    if (before == ImportFiles::Stored::Yes) {
        Platform::MsgBox(QStringLiteral("The orders of the file ") + shown(path_)
                             + QStringLiteral(" were imported before; they were not stored again."),
                         Platform::vbInformation, QStringLiteral("File Already Imported"));
        return;
    }
    QStringList lines = ImportWithoutSeries::splitLines(Platform::decodeCp1252(content_));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        Platform::MsgBox(QStringLiteral("The file ") + shown(path_)
                             + QStringLiteral(" holds no orders; nothing was stored."),
                         Platform::vbInformation, QStringLiteral("Empty File"));
        return;
    }
    // The branches the file writes to: those of its lines up to the first one that cannot be read.
    QStringList branches;
    for (const QString &text : lines) {
        const auto fields = parseLine(text, delimiter_);
        if (!fields || lineFault(*fields))
            break;
        branches << fields->at(0);
    }
    // Row locks only, no gap locks, while window events run between lines.
    if (!conn_.GetRecordSet(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"))) {
        Failure f;
        Statements(conn_).describeFailure(1, &f);
        reportBroken(f);
        return;
    }
    for (int attempt = 1;; ++attempt) {
        ImportFiles::beforeAttempt(attempt, conn_);
        const End end = storeOnce(branches, lines);
        if (end == End::Told)
            return;
        if (end != End::Busy)
            break;
        if (attempt == ImportFiles::kAttempts) {
            Platform::MsgBox(Transaction::busyText() + QStringLiteral("\n\nFile: ") + shown(path_)
                                 + QStringLiteral("\n\nNothing of this file was stored; it can be imported again."),
                             Platform::vbExclamation, kErrorTitle);
            return;
        }
    }
    if (answerLost_)
        Platform::MsgBox(QStringLiteral("The connection to the server broke as the file %1 was being stored; the server "
                                        "was asked, and %2 orders of it are stored. The file stays where it is and is "
                                        "known as imported.")
                             .arg(shown(path_))
                             .arg(stored_),
                         Platform::vbInformation, QStringLiteral("File Imported"));
    if (failure_)
        reportStop(stored_, failure_->line, failure_->reason, false);
    else if (cancelled_)
        reportStop(stored_, stored_ + 1, QString(), true);
    else if (stored_ > 0 && !notRenamed_.isEmpty())
        Platform::MsgBox(QStringLiteral("Every order of the file %1 is stored.\n\n").arg(shown(path_))
                             + notRenamedText(),
                         Platform::vbInformation, QStringLiteral("Clients Not Renamed"));
}

QString FileImport::notRenamedText() const
{
    return QStringLiteral("These clients found by name were not renamed to the file's client number, since another "
                          "client of the branch holds it; they keep their numbers and their orders are stored:\n")
           + notRenamed_.join(QLatin1Char('\n'));
}

FileImport::End FileImport::storeOnce(const QStringList &branches, const QStringList &lines)
{
    statements_.emplace(conn_);
    aliases_.clear();
    stored_ = 0;
    failure_.reset();
    cancelled_ = false;
    answerLost_ = false;
    notRenamed_.clear();
    Failure f;
    if (!ImportFiles::beginLocked(conn_, branches)) {
        statements_->describeFailure(1, &f);
        return abandon(f);
    }
    // Another workstation that took the same file held the lock until its file was in.
    const ImportFiles::Stored stored = ImportFiles::identityStored(conn_, identity_);
    if (stored == ImportFiles::Stored::Yes) {
        conn_.rollbackTrans();
        reportMeanwhile();
        return End::Told;
    }
    if (stored == ImportFiles::Stored::Unknown || !readAliases()) {
        statements_->describeFailure(1, &f);
        return abandon(f);
    }
    for (int i = 0; i < lines.size(); ++i) {
        if (watcher_.stopRequested && watcher_.stopRequested()) {
            cancelled_ = true;
            break;
        }
        const int line = i + 1;
        const auto fields = parseLine(lines.at(i), delimiter_);
        if (!fields) {
            failure_ = Failure{line,
                               QStringLiteral("The line does not hold twelve fields each followed by the delimiter.")};
            break;
        }
        if (const auto fault = lineFault(*fields)) {
            failure_ = Failure{line, *fault};
            break;
        }
        const qsizetype notRenamedBefore = notRenamed_.size();
        if (!statements_->execute({QStringLiteral("SAVEPOINT line_start"), {}}, line, &f)
            || !storeLine(*fields, line, &f)) {
            notRenamed_.resize(notRenamedBefore);
            // Gone with the transaction: no statement of the file runs after it.
            if (f.ended)
                return abandon(f);
            // Nothing of the line stays; the lines before it do.
            if (!statements_->execute({QStringLiteral("ROLLBACK TO SAVEPOINT line_start"), {}}, line, &f))
                return abandon(f);
            failure_ = f;
            break;
        }
        ++stored_;
        if (watcher_.lineStored)
            watcher_.lineStored(line + 1, *fields);
        if (lineObserver())
            lineObserver()(line, conn_);
    }
    if (stored_ > 0)
        return commit();
    conn_.rollbackTrans();
    return End::NotStored;
}

FileImport::End FileImport::abandon(const Failure &failure)
{
    if (!failure.busy) {
        reportBroken(failure);
        return End::Told;
    }
    conn_.rollbackTrans();
    return End::Busy;
}

void FileImport::reportMeanwhile()
{
    Platform::MsgBox(QStringLiteral("The orders of the file ") + shown(path_)
                         + QStringLiteral(" were imported meanwhile; they were not stored again."),
                     Platform::vbInformation, QStringLiteral("File Already Imported"));
}

FileImport::End FileImport::commit()
{
    Failure f;
    if (!ImportFiles::storeIdentity(conn_, identity_, stored_, GenModule::currentUser)) {
        const bool duplicate = conn_.lastWasDuplicateKey();
        statements_->describeFailure(stored_ + 1, &f);
        if (!duplicate)
            return abandon(f);
        conn_.rollbackTrans();
        reportMeanwhile();
        return End::Told;
    }
    if (conn_.commitTrans())
        return End::Stored;
    if (!conn_.lastWasBroken()) {
        statements_->describeFailure(stored_ + 1, &f);
        if (f.busy)
            return abandon(f);
    }
    // A lost answer: the server is asked whether the file is in.
    const bool lost = conn_.lastWasBroken();
    const ImportFiles::Stored in = lost ? ImportFiles::identityStored(conn_, identity_) : ImportFiles::Stored::No;
    if (in == ImportFiles::Stored::Yes) {
        answerLost_ = true;
        return End::Stored;
    }
    if (in == ImportFiles::Stored::No) {
        conn_.rollbackTrans();
        Platform::MsgBox((lost ? QStringLiteral("The connection to the server broke as the file was being stored; the "
                                                "server was asked, and it holds none of its orders.\n\n")
                               : QString())
                             + QStringLiteral("Nothing of the file ") + shown(path_)
                             + QStringLiteral(" was stored; it can be imported again."),
                         Platform::vbExclamation, kErrorTitle);
    } else {
        Platform::MsgBox(QStringLiteral("It could not be told whether the orders of the file ") + shown(path_)
                             + QStringLiteral(" were stored. Importing it again is refused if they were."),
                         Platform::vbExclamation, kErrorTitle);
    }
    return End::Told;
}

void FileImport::reportBroken(const Failure &failure)
{
    conn_.rollbackTrans();
    Platform::MsgBox(failure.reason + QStringLiteral("\n\nNothing of the file ") + shown(path_)
                         + QStringLiteral(" was stored; it can be imported again."),
                     Platform::vbExclamation, kErrorTitle);
}

void FileImport::reportStop(int stored, int fromLine, const QString &reason, bool cancelled)
{
    const QFileInfo info(path_);
    QString text = cancelled ? QStringLiteral("The import was cancelled before line %1.").arg(fromLine) : reason;
    text += QStringLiteral("\n\nFile: ") + shown(path_) + QStringLiteral("\nLine: ") + QString::number(fromLine)
            + QStringLiteral("\n\n");
    if (stored == 0) {
        text += QStringLiteral("No line of the file is stored; it can be corrected and imported again.");
    } else {
        // The file stays as it is and is known as imported: the lines not stored
        // are put beside it to be imported from there.
        const QString rest = ImportWithoutSeries::freePath(info.absolutePath(),
                                                           ImportFiles::restFileName(info.fileName(), fromLine));
        text += QStringLiteral("The lines before it are stored. ");
        if (ImportFiles::writeNew(rest, content_.mid(ImportFiles::lineStart(content_, fromLine))))
            text += QStringLiteral("This line and the lines after it are not stored; they were written to ")
                    + shown(rest) + QStringLiteral(", to be imported from there.");
        else
            text += QStringLiteral("This line and the lines after it are not stored, and they could not be written to ")
                    + shown(rest) + QStringLiteral("; import them from a copy of the file that holds only them.");
        text += QStringLiteral(" The file itself is known as imported and will not be imported again.");
        if (!notRenamed_.isEmpty())
            text += QStringLiteral("\n\n") + notRenamedText();
    }
    Platform::MsgBox(text, Platform::vbExclamation,
                     cancelled ? QStringLiteral("Import Cancelled") : kErrorTitle);
}

// Holds the one import that may run at a time (shared with the watched folder's
// thread) as well as this import's own flag.
struct RunningFlag {
    RunningFlag() { running = true; }
    ~RunningFlag()
    {
        running = false;
        ImportWithoutSeries::release();
    }
};

} // namespace

std::optional<QStringList> parseLine(const QString &line, const QString &delimiter)
{
    return ImportFields::split(line, delimiter, 12);
}

std::optional<QString> lineFault(const QStringList &fields)
{
    if (fields.size() < 12)
        return QStringLiteral("The line does not hold twelve fields.");
    return ImportFields::fault(fields, kFields);
}

int progressValue(int nextLine)
{
    if (nextLine <= 20)
        return nextLine;
    const int rest = nextLine % 20;
    return rest == 0 ? 1 : rest;
}

bool isRunning() { return running; }

void setLineObserver(std::function<void(int, GenConnectionClass &)> observer) { lineObserver() = std::move(observer); }

bool importFile(GenConnectionClass &connection, const QString &path, const QString &delimiter, const Watcher &watcher)
{
    if (running || !ImportWithoutSeries::claim())
        return false;
    RunningFlag flag;
    QString why;
    const auto content = ImportFiles::readChosenFile(path, &why);
    if (!content) {
        Platform::MsgBox(QStringLiteral("The file ") + shown(path) + QStringLiteral(" was not read: ") + why
                             + QLatin1Char('.'),
                         Platform::vbExclamation, kErrorTitle);
        return false;
    }
    try {
        FileImport(connection, path, delimiter, *content, watcher).run();
    } catch (const VbError &e) {
        connection.rollbackTrans();
        Platform::MsgBox(e.description + QStringLiteral("\n\nNothing of the file ") + shown(path)
                             + QStringLiteral(" was stored; it can be imported again."),
                         Platform::vbExclamation, kErrorTitle);
    }
    return true;
}

} // namespace ImportWithSeries
