// One file with cheque series: read whole, worked out line by line and stored
// together inside one transaction, with the file's identity, so that a stopped
// file leaves no half line behind and a file is never stored twice. The
// transaction takes the numbering lock of the file's branches first; when the
// server ends it (a deadlock, a lock wait), the file is stored again from its start.
#include "dispatch/ImportWithSeries.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/LoginState.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "dispatch/ClientNames.h"
#include "dispatch/ImportFields.h"
#include "dispatch/ImportFiles.h"
#include "dispatch/ImportPlan.h"
#include "dispatch/ImportRows.h"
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
using ImportWithoutSeries::TextKeys;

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
const char *const kRenumber =
    "UPDATE clientdetails SET ClientNo = ?, OldClientNo = ?, LastChequeNo = ? WHERE ClientNo = ? AND SortCode = ?";
const char *const kRegister = "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                              "PreferedCurrency, DateRegistered, PreferedBookSize, LastChequeNo) VALUES ";
const char *const kRegisterRow = "(?, ?, ?, ?, ?, ?, ?, ?)";
const char *const kPending =
    "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
    "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) "
    "VALUES ";
const char *const kPendingRow = "(?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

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
    // Reads once what the lines ask of the database; then plans each line,
    // holding its writes, up to the first line that fails, which is returned.
    std::optional<Failure> planLines(const QVector<QStringList> &fields, int readable,
                                     const std::optional<Failure> &badFrame);
    bool prepare(const QVector<QStringList> &fields, Failure *failure);
    // The orders of the tables whose cheques overlap a line's, of the same client.
    bool readHolders(const QVector<QStringList> &fields, Failure *failure);
    // Why the line's cheques cannot be given: an order (stored, or of an earlier
    // line of the file) holds some of them.
    std::optional<QString> chequesHeld(const QStringList &f, int line) const;
    bool planLine(const QStringList &f, int line, Failure *failure);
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
    std::optional<ImportWithoutSeries::RowWriter> rows_;
    std::optional<TextKeys> keys_;
    std::optional<ClientNames> names_;
    std::optional<ImportWithoutSeries::FileOrders> orders_; // the file's own pending orders
    QHash<QStringList, qint64> counted_; // sort code, client number -> orders in the tables
    QHash<QString, QString> traces_;     // by the sort code as the file gives it
    QHash<int, QString> heldBy_;         // line -> the stored order that holds some of its cheques
    struct Range {
        qint64 first, last;
        int line;
        QString orderId;
    };
    QHash<QStringList, QVector<Range>> planned_; // sort code, client number -> the file's orders
    QVector<std::pair<QString, QString>> aliases_; // alias, account type
    int stored_ = 0;
    std::optional<Failure> failure_;
    bool cancelled_ = false;
    // The answer to COMMIT was lost and the server said the file is in.
    bool answerLost_ = false;
    // The connection broke and opened again: the file is stored anew.
    std::optional<Failure> broken_;
    // Clients found by name that kept their number, by line, each as the end message names it.
    QVector<std::pair<int, QString>> notRenamed_;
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

bool FileImport::prepare(const QVector<QStringList> &fields, Failure *failure)
{
    keys_.emplace();
    names_.emplace(*statements_, *keys_);
    orders_.emplace(*keys_, SeriesMode::Running);
    counted_.clear();
    traces_.clear();
    QStringList texts{GenModule::bankInitials, QStringLiteral("-_*0123456789")};
    for (const QStringList &f : fields)
        texts << f.at(0) << f.at(1) << f.at(9);
    if (!keys_->open(*statements_, failure) || !keys_->learn(*statements_, texts, 1, failure)
        || !names_->load(fields, failure))
        return false;
    orders_->prepare(fields);
    if (!readHolders(fields, failure))
        return false;

    // The orders in the tables that each client's serial counts (rejected ones
    // that can be resent among them), asked once per client; the file's own are
    // counted as they are planned.
    QHash<QString, std::pair<BranchReach, BranchReach>> reach; // sent, pending: by sort code
    for (int i = 0; i < fields.size(); ++i) {
        const QStringList &f = fields.at(i);
        const QStringList key{f.at(0), f.at(1)};
        if (counted_.contains(key))
            continue;
        if (!reach.contains(f.at(0))) {
            std::pair<BranchReach, BranchReach> r;
            for (BranchReach *out : {&r.first, &r.second}) {
                RecordSetPtr rs = statements_->query(branchReach(out == &r.first ? "orders" : "cachedorders", f.at(0)),
                                                     i + 1, failure);
                if (!rs)
                    return false;
                rs->moveFirst();
                out->any = rs->field(QStringLiteral("anyOrder")).toLongLong() > 0;
                out->inner = rs->field(QStringLiteral("innerMax")).toLongLong();
                out->rest = rs->field(QStringLiteral("restMax")).toLongLong();
            }
            reach.insert(f.at(0), r);
        }
        RuleInputs inputs = ruleInputs(f.at(0), f.at(0), f.at(1), f.at(1), QString());
        inputs.sentReach = reach.value(f.at(0)).first;
        inputs.pendingReach = reach.value(f.at(0)).second;
        const RuleSource in = RuleSource::bound(inputs);
        const Sql sent = sentOrderCount(in);
        const Sql pending = pendingOrderCount(in, PendingCount::ByClientNoOrIdentifier);
        const Sql rejected = rejectedOrderCount(in);
        RecordSetPtr rs = statements_->query({QStringLiteral("SELECT (%1) + (%2) + (%3) AS n")
                                                  .arg(sent.text, pending.text, rejected.text),
                                              sent.values + pending.values + rejected.values},
                                             i + 1, failure);
        if (!rs)
            return false;
        rs->moveFirst();
        counted_.insert(key, rs->field(QStringLiteral("n")).toLongLong());
    }
    return true;
}

bool FileImport::readHolders(const QVector<QStringList> &fields, Failure *failure)
{
    heldBy_.clear();
    planned_.clear();
    // In pieces, so that a long file stays within the statement's marks.
    constexpr int kPiece = 500;
    for (int from = 0; from < fields.size(); from += kPiece) {
        QStringList rows;
        QVariantList values;
        for (int i = from; i < std::min<int>(from + kPiece, fields.size()); ++i) {
            const QStringList &f = fields.at(i);
            rows << (rows.isEmpty() ? QStringLiteral("SELECT ? AS n, ? AS s, ? AS c, ? AS a, ? AS b")
                                    : QStringLiteral("SELECT ?, ?, ?, ?, ?"));
            values << i + 1 << f.at(0) << f.at(1) << f.at(8).toLongLong() << f.at(9).toLongLong();
        }
        const QString lines = rows.join(QStringLiteral(" UNION ALL "));
        // Only a line that the client's highest end number reaches can meet a
        // holder: that number is read from the end of the client's key group, so
        // a line above the client's history (the usual case) reads no order of it.
        const QString highest = QStringLiteral("(SELECT h.EndNo FROM %2 h FORCE INDEX (idx_%2_byclient) WHERE h.SortCode = "
                                               "l.s AND h.ClientNo = l.c AND h.IsReorder = %3 ORDER BY h.EndNo DESC "
                                               "LIMIT 1) >= l.a");
        const QString holders =
            QStringLiteral("SELECT l.n, o.OrderID, o.StartingChequeNo, o.EndChequeNo FROM (%1) l JOIN %2 o FORCE INDEX "
                           "(idx_%2_byclient) ON o.SortCode = l.s AND o.ClientNo = l.c AND CAST(o.StartingChequeNo AS "
                           "UNSIGNED) <= l.b AND CAST(o.EndChequeNo AS UNSIGNED) >= l.a WHERE ")
            + highest.arg(QStringLiteral("%2"), QStringLiteral("0")) + QStringLiteral(" OR ")
            + highest.arg(QStringLiteral("%2"), QStringLiteral("1"));
        RecordSetPtr rs = statements_->query(
            {holders.arg(lines, QStringLiteral("cachedorders")) + QStringLiteral(" UNION ALL ")
                 + holders.arg(lines, QStringLiteral("orders")) + QStringLiteral(" ORDER BY 1, 2"),
             values + values},
            from + 1, failure);
        if (!rs)
            return false;
        for (; !rs->eof(); rs->moveNext()) {
            const int n = rs->field(QStringLiteral("n")).toInt();
            if (!heldBy_.contains(n))
                heldBy_.insert(n, QStringLiteral("%1 (cheques %2 to %3)")
                                      .arg(rs->field(QStringLiteral("OrderID")).toString(),
                                           rs->field(QStringLiteral("StartingChequeNo")).toString().trimmed(),
                                           rs->field(QStringLiteral("EndChequeNo")).toString().trimmed()));
        }
    }
    return true;
}

std::optional<QString> FileImport::chequesHeld(const QStringList &f, int line) const
{
    const QString refused = QStringLiteral("The cheques %1 to %2 of client %3 of branch %4 are held by the order ")
                                .arg(f.at(8), f.at(9), f.at(1), f.at(0));
    const QString twice = QStringLiteral("; a cheque number is not given twice.");
    if (heldBy_.contains(line))
        return refused + heldBy_.value(line) + twice;
    const qint64 first = f.at(8).toLongLong(), last = f.at(9).toLongLong();
    for (const Range &r : planned_.value({f.at(0), f.at(1)}))
        if (r.first <= last && r.last >= first)
            return refused + QStringLiteral("%1 of line %2 of this file").arg(r.orderId).arg(r.line) + twice;
    return std::nullopt;
}

bool FileImport::planLine(const QStringList &f, int line, Failure *failure)
{
    const QString &sortCode = f.at(0), &clientNo = f.at(1), &clientName = f.at(2), &lastCheque = f.at(9);
    const QString type = accountType(f.at(3));
    rows_->startLine(line);
    if (const auto held = chequesHeld(f, line)) {
        *failure = {line, *held, false};
        return false;
    }

    // The first client of the ordering branch whose name holds the file's name
    // decides; the client's own row comes first when it is one of them.
    int row = -1;
    ClientNames::Answer answer = names_->first(sortCode, clientName, clientNo, &row);
    QString foundNo, foundName, foundSort;
    if (answer == ClientNames::Answer::AskServer) {
        if (!rows_->flush(failure))
            return false;
        RecordSetPtr match =
            statements_->query({QLatin1String(kFirstByName), {sortCode, clientName, clientNo}}, line, failure);
        if (!match)
            return false;
        answer = match->eof() ? ClientNames::Answer::None : ClientNames::Answer::Found;
        if (!match->eof()) {
            foundNo = match->field(QStringLiteral("ClientNo")).toString();
            foundName = match->field(QStringLiteral("ClientName")).toString();
            foundSort = sortCode;
            row = names_->find(sortCode, foundNo);
        }
    } else if (answer == ClientNames::Answer::Found) {
        foundNo = names_->row(row).clientNo;
        foundName = names_->row(row).name;
    }
    if (row >= 0)
        foundSort = names_->row(row).sortCode;
    if (answer == ClientNames::Answer::Found) {
        if (foundNo == clientNo) {
            rows_->holdLastNo({foundSort, foundNo}, lastCheque);
        } else if (foundNo.size() == 10) {
            // Another client of the branch holding the number keeps it; this one
            // keeps its own. The numbering lock keeps the answer true to the commit.
            if (names_->find(sortCode, clientNo) >= 0) {
                notRenamed_.append({line, QStringLiteral("%1 (client %2 of branch %3), line %4: the number %5 belongs "
                                                         "to another client.")
                                              .arg(foundName, foundNo, sortCode)
                                              .arg(line)
                                              .arg(clientNo)});
            } else {
                if (!rows_->writeClient({QLatin1String(kRenumber), {clientNo, foundNo, lastCheque, foundNo, sortCode}},
                                        false, failure))
                    return false;
                rows_->forgetLastNo({foundSort, foundNo});
                if (row >= 0)
                    names_->renumbered(row, clientNo);
            }
        }
    } else if (names_->find(sortCode, clientNo) < 0) {
        // A client of that number under another name is left as it is.
        rows_->registerClient(QLatin1String(kRegister), QLatin1String(kRegisterRow),
                              {clientNo, clientName, sortCode, type, f.at(4),
                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), f.at(5), lastCheque});
        names_->registered(sortCode, clientNo, clientName);
    }

    const qint64 serial = counted_.value({sortCode, clientNo}) + orders_->count(f) + 1;
    const QString orderId = importOrderID(GenModule::bankInitials, sortCode, clientNo, serial, 3) + QLatin1Char('_')
                            + lastCheque;
    if (orderId.size() > kOrderIdWidth) {
        *failure = {line,
                    QStringLiteral("The order identifier %1 does not fit: it holds %2 characters, at most %3 fit.")
                        .arg(orderId)
                        .arg(orderId.size())
                        .arg(kOrderIdWidth),
                    false};
        return false;
    }
    if (!traces_.contains(sortCode)) {
        RecordSetPtr last = statements_->query(lastOrderTrace(sortCode), line, failure);
        if (!last)
            return false;
        traces_.insert(sortCode, traceAfter(last->field(QStringLiteral("LastTrace"))));
    }
    orders_->add(f, orderId, lastCheque);
    planned_[{sortCode, clientNo}].append({f.at(8).toLongLong(), lastCheque.toLongLong(), line, orderId});
    rows_->finishLine({traces_.value(sortCode), sortCode, orderId, type, f.at(4), f.at(10), f.at(6), f.at(7), f.at(5),
                       f.at(8), lastCheque, clientName, clientNo, f.at(11)});
    return true;
}

std::optional<Failure> FileImport::planLines(const QVector<QStringList> &fields, int readable,
                                             const std::optional<Failure> &badFrame)
{
    Failure f;
    if (!fields.isEmpty() && !prepare(fields, &f))
        return f;
    ImportFiles::ProgressPace pace;
    for (int i = 0; i < readable + (badFrame ? 1 : 0); ++i) {
        if (watcher_.stopRequested && watcher_.stopRequested()) {
            cancelled_ = true;
            return std::nullopt;
        }
        if (i == readable)
            return badFrame;
        const int line = i + 1;
        if (!planLine(fields.at(i), line, &f)) {
            rows_->dropLine();
            return f;
        }
        if (watcher_.linesDone && pace.due(line, readable))
            watcher_.linesDone(line, readable, fields.at(i));
        if (lineObserver())
            lineObserver()(line, conn_);
    }
    return std::nullopt;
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
    const ImportFiles::DeferredBrokenBox deferred(conn_);
    broken_.reset();
    for (int attempt = 1;; ++attempt) {
        ImportFiles::beforeAttempt(attempt, conn_);
        if (broken_)
            conn_.dropDeferredBrokenBox();
        broken_.reset();
        End end;
        if (ImportFiles::setIsolation(conn_)) {
            end = storeOnce(branches, lines);
        } else {
            Failure f;
            Statements(conn_).describeFailure(1, &f);
            end = abandon(f);
        }
        if (end == End::Told)
            return;
        if (end != End::Busy)
            break;
        if (attempt == ImportFiles::kAttempts) {
            if (broken_)
                Platform::MsgBox(ImportFiles::brokenEveryTimeText(path_, broken_->reason), Platform::vbExclamation,
                                 kErrorTitle);
            else
                Platform::MsgBox(Transaction::busyText() + QStringLiteral("\n\nFile: ") + shown(path_)
                                     + QStringLiteral("\n\nNothing of this file was stored (0 orders); it can be "
                                                      "imported again."),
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
    else if (stored_ > 0 && !notRenamed_.isEmpty())
        Platform::MsgBox(QStringLiteral("All %1 orders of the file %2 are stored; the file stays where it is and is "
                                        "known as imported.\n\n")
                                 .arg(stored_)
                                 .arg(shown(path_))
                             + notRenamedText(),
                         Platform::vbInformation, QStringLiteral("Clients Not Renamed"));
    else if (stored_ > 0 && !answerLost_)
        Platform::MsgBox(QStringLiteral("All %1 orders of the file %2 are stored; the file stays where it is and is "
                                        "known as imported. They wait for authorisation.")
                             .arg(stored_)
                             .arg(shown(path_)),
                         Platform::vbInformation, QStringLiteral("File Imported"));
}

QString FileImport::notRenamedText() const
{
    return QStringLiteral("These clients found by name were not renamed to the file's client number, since another "
                          "client of the branch holds it; they keep their numbers and their orders are stored:\n")
           + [this] {
                 QStringList texts;
                 for (const auto &entry : notRenamed_)
                     texts << entry.second;
                 return texts.join(QLatin1Char('\n'));
             }();
}

FileImport::End FileImport::storeOnce(const QStringList &branches, const QStringList &lines)
{
    rows_.reset();
    names_.reset();
    orders_.reset();
    keys_.reset();
    statements_.emplace(conn_);
    rows_.emplace(*statements_, QLatin1String(kPending), QLatin1String(kPendingRow));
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
    if (stored == ImportFiles::Stored::Unknown || !readAliases() || !rows_->begin(&f)) {
        statements_->describeFailure(1, &f);
        return abandon(f);
    }
    // The lines up to the first one that cannot be read.
    QVector<QStringList> fields;
    std::optional<Failure> badFrame;
    for (int i = 0; i < lines.size(); ++i) {
        const auto parsed = parseLine(lines.at(i), delimiter_);
        if (!parsed) {
            badFrame = Failure{i + 1,
                               QStringLiteral("The line does not hold twelve fields each followed by the delimiter.")};
            break;
        }
        if (const auto fault = lineFault(*parsed)) {
            badFrame = Failure{i + 1, *fault};
            break;
        }
        fields.append(*parsed);
    }
    failure_ = planLines(fields, int(fields.size()), badFrame);
    if (failure_ && failure_->ended)
        return abandon(*failure_);
    if (cancelled_) {
        conn_.rollbackTrans();
        Platform::MsgBox(QStringLiteral("The import of the file ") + shown(path_)
                             + QStringLiteral(" was cancelled. Nothing of it was stored (0 orders); the file stays "
                                              "where it is and can be imported again."),
                         Platform::vbInformation, QStringLiteral("Import Cancelled"));
        return End::Told;
    }
    // The lines before the failing one (or all those planned) are stored, each whole.
    if (!rows_->store(&f)) {
        if (f.ended)
            return abandon(f);
        failure_ = f;
        cancelled_ = false;
    }
    stored_ = failure_ ? failure_->line - 1 : rows_->lineCount();
    notRenamed_.erase(std::remove_if(notRenamed_.begin(), notRenamed_.end(),
                                     [this](const auto &entry) { return entry.first > stored_; }),
                      notRenamed_.end());
    if (stored_ > 0)
        return commit();
    conn_.rollbackTrans();
    return End::NotStored;
}

FileImport::End FileImport::abandon(const Failure &failure)
{
    // Opened again after the break: nothing of the file stayed, and it is stored anew.
    if ((failure.broken || conn_.lastWasBroken()) && conn_.isOpen()) {
        conn_.rollbackTrans();
        broken_ = failure;
        return End::Busy;
    }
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
    QStringList ids;
    for (int i = 0; i < std::min(stored_, rows_->lineCount()); ++i)
        ids << rows_->pendingOf(i).at(2).toString();
    if (!ImportFiles::storeIdentity(conn_, identity_, stored_, GenModule::currentUser)
        || !ImportFiles::writeAudit(conn_, GenModule::currentUser, path_, ids)) {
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
    if (lost)
        f.reason = Transaction::failureText(conn_);
    const ImportFiles::Stored in = lost ? ImportFiles::identityStored(conn_, identity_) : ImportFiles::Stored::No;
    if (in == ImportFiles::Stored::Yes) {
        answerLost_ = true;
        return End::Stored;
    }
    if (in == ImportFiles::Stored::No && lost && conn_.isOpen()) {
        conn_.rollbackTrans();
        broken_ = f;
        return End::Busy;
    }
    if (in == ImportFiles::Stored::No) {
        conn_.rollbackTrans();
        Platform::MsgBox((lost ? QStringLiteral("The connection to the server broke as the file was being stored; the "
                                                "server was asked, and it holds none of its orders.\n\n")
                               : QString())
                             + QStringLiteral("Nothing of the file ") + shown(path_)
                             + QStringLiteral(" was stored (0 orders); it can be imported again."),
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
                         + QStringLiteral(" was stored (0 orders); it can be imported again."),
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
        text += QStringLiteral("The %1 lines before it are stored. ").arg(stored);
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
                             + QStringLiteral(". Nothing of it was stored (0 orders)."),
                         Platform::vbExclamation, kErrorTitle);
        return false;
    }
    try {
        FileImport(connection, path, delimiter, *content, watcher).run();
    } catch (const VbError &e) {
        connection.rollbackTrans();
        Platform::MsgBox(e.description + QStringLiteral("\n\nNothing of the file ") + shown(path)
                             + QStringLiteral(" was stored (0 orders); it can be imported again."),
                         Platform::vbExclamation, kErrorTitle);
    }
    return true;
}

} // namespace ImportWithSeries
