#include "dispatch/ImportWithoutSeries.h"

#include "core/GenModule.h"
#include "core/VbError.h"
#include "dispatch/NeedleMatcher.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <cmath>
#include <limits>

namespace ImportWithoutSeries {

namespace {

bool running = false;

std::function<void(int, GenConnectionClass &)> &lineObserver()
{
    static std::function<void(int, GenConnectionClass &)> observer;
    return observer;
}

const QString kErrorTitle = QStringLiteral("System Encountered An Error");

QString trimSpaces(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// How the database compares two texts with "=": without letter case and
// without trailing blanks.
QString eqKey(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.left(e).toLower();
}

struct Max {
    double value = 0;
    bool present = false;
    void add(double v)
    {
        if (!present || v > value)
            value = v;
        present = true;
    }
    std::optional<double> get() const { return present ? std::optional<double>(value) : std::nullopt; }
};

std::optional<double> larger(std::optional<double> a, std::optional<double> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

// What the import needs to know of one table's orders (sent or pending) in one
// branch, re-orders left out, gathered once per file.
struct OrderIndex {
    Max all;
    QHash<QString, Max> byType;   // eqKey(AccountType)
    QHash<QString, Max> byClient; // eqKey(ClientNo)
    QHash<int, Max> containing;   // needle id: OrderID contains it
    QHash<int, Max> endingWith;   // needle id: ClientNo ends with it
    QHash<int, int> counted;      // needle id: OrderID contains it or ClientNo equals it
};

struct Needles {
    NeedleMatcher matcher;
    QHash<QString, QVector<int>> byEqKey; // eqKey(needle) -> needle ids
};

void addOrder(OrderIndex &index, const Needles &needles, const QString &orderId, const QVariant &clientNo,
              const QVariant &endNo, const QVariant &accountType)
{
    if (orderId.contains(QLatin1Char('*')))
        return; // re-orders take part in no count and no maximum
    NeedleMatcher::Ids found, suffixes, counted;
    needles.matcher.scan(orderId.toLower(), found);
    for (int id : found)
        counted.append(id);
    if (!clientNo.isNull()) {
        const QString client = clientNo.toString();
        NeedleMatcher::Ids anywhere;
        needles.matcher.scan(client.toLower(), anywhere, &suffixes);
        for (int id : needles.byEqKey.value(eqKey(client)))
            if (std::find(counted.cbegin(), counted.cend(), id) == counted.cend())
                counted.append(id);
    }
    for (int id : counted)
        ++index.counted[id];
    if (endNo.isNull())
        return;
    const double end = VbText::Val(endNo.toString());
    index.all.add(end);
    if (!accountType.isNull())
        index.byType[eqKey(accountType.toString())].add(end);
    if (!clientNo.isNull())
        index.byClient[eqKey(clientNo.toString())].add(end);
    for (int id : found)
        index.containing[id].add(end);
    for (int id : suffixes)
        index.endingWith[id].add(end);
}

struct Statement {
    QString sql;
    QVariantList values;
    bool duplicateIsFine = false; // the Part's "a rejected insert is passed over", kept where harmless
};

struct PlannedLine {
    int number = 0;
    QVector<Statement> clientWrites;
    QVariantList pending; // the twelve bound values of the pending order
};

struct Failure {
    int line = 0;
    QString reason;
    bool broken = false; // the connection went away: nothing of the file is stored
};

const char *const kPendingColumns =
    "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
    "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ";
const char *const kPendingRow = "(?, ?, '', ?, ?, ?, ?, ?, ?, 'Medium', ?, ?, ?, ?, ?)";

std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}

class FileImport {
public:
    FileImport(GenConnectionClass &connection, QString path, QString delimiter, QStringList lines)
        : conn_(connection), path_(std::move(path)), delimiter_(std::move(delimiter)), lines_(std::move(lines))
    {
    }
    ~FileImport() { dropPrepared(); }
    FileImport(const FileImport &) = delete;
    FileImport &operator=(const FileImport &) = delete;
    void run();

private:
    bool execute(const Statement &s, Failure *failure, int line);
    RecordSetPtr query(const QString &sql, const QVariantList &values, Failure *failure, int line);
    bool loadBranch(const QString &sortCode, Failure *failure);
    bool planLine(int index, Failure *failure);
    bool flush(Failure *failure);
    bool replay(int count, Failure *failure);
    void finish(const std::optional<Failure> &failure);
    void reportBroken(const Failure &failure);

    GenConnectionClass &conn_;
    QString path_, delimiter_;
    QStringList lines_;
    QVector<QStringList> fields_;
    QVector<PlannedLine> planned_;
    QString mode_, working_;
    Needles needles_;
    QHash<QString, OrderIndex> sent_, pending_; // by eqKey(SortCode)
    QHash<QString, QString> traces_;
    QHash<QString, QSqlQuery *> prepared_;
    RecordSetPtr last_;
    void dropPrepared()
    {
        qDeleteAll(prepared_);
        prepared_.clear();
    }
};

bool FileImport::execute(const Statement &s, Failure *failure, int line)
{
    if (!s.values.isEmpty() && conn_.isOpen()) {
        // The statements of every line are prepared once per file.
        QSqlQuery *q = prepared_.value(s.sql);
        if (!q) {
            q = new QSqlQuery(conn_.database());
            q->setForwardOnly(true);
            if (!q->prepare(s.sql)) {
                delete q;
                q = nullptr;
            } else {
                prepared_.insert(s.sql, q);
            }
        }
        if (q) {
            for (int i = 0; i < s.values.size(); ++i) {
                const QVariant &v = s.values.at(i);
                q->bindValue(i, v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QString(""))
                                                                                          : v);
            }
            if (q->exec()) {
                last_ = q->isSelect() ? RecordSet::fromQuery(*q) : RecordSet::closedSet(q->numRowsAffected(), {});
                q->finish();
                return true;
            }
            // Run it again the ordinary way, which reports and reconnects as every statement does.
            dropPrepared();
        }
    }
    last_.reset();
    if (s.values.isEmpty())
        last_ = conn_.GetRecordSet(s.sql);
    else
        last_ = conn_.GetRecordSet(s.sql, s.values);
    if (!conn_.lastFailed() || (s.duplicateIsFine && conn_.lastWasDuplicateKey()))
        return true;
    failure->line = line;
    failure->broken =
        GenConnectionClass::classify(conn_.lastNativeCode(), true) == GenConnectionClass::FailureKind::Broken;
    failure->reason = conn_.lastError().databaseText().trimmed();
    if (failure->reason.isEmpty())
        failure->reason = conn_.lastError().text().trimmed();
    return false;
}

RecordSetPtr FileImport::query(const QString &sql, const QVariantList &values, Failure *failure, int line)
{
    Statement s{sql, values};
    if (!execute(s, failure, line))
        return nullptr;
    RecordSetPtr rs = last_;
    if (!rs) {
        failure->line = line;
        failure->reason = VbError::objectNotSet().description;
    }
    return rs;
}

bool FileImport::loadBranch(const QString &sortCode, Failure *failure)
{
    const QString key = eqKey(sortCode);
    if (sent_.contains(key))
        return true;
    for (int table = 0; table < 2; ++table) {
        const QString sql = table == 0 ? QStringLiteral("SELECT OrderID, ClientNo, EndChequeNo, AccountType FROM orders "
                                                        "WHERE SortCode = ?")
                                       : QStringLiteral("SELECT OrderID, ClientNo, EndChequeNo, AccountType FROM "
                                                        "cachedorders WHERE SortCode = ?");
        RecordSetPtr rs = query(sql, {sortCode}, failure, 1);
        if (!rs)
            return false;
        OrderIndex &index = table == 0 ? sent_[key] : pending_[key];
        for (const auto &row : rs->rows())
            addOrder(index, needles_, row.at(0).toString(), row.at(1), row.at(2), row.at(3));
    }
    return true;
}

void FileImport::run()
{
    std::optional<Failure> badFrame;
    for (int i = 0; i < lines_.size(); ++i) {
        auto fields = parseLine(lines_.at(i), delimiter_);
        if (!fields) {
            badFrame = Failure{i + 1, QStringLiteral("Invalid procedure call or argument: the line does not hold "
                                                     "nine fields each followed by the delimiter")};
            break;
        }
        fields_.append(*fields);
    }

    mode_ = GenModule::SeriesType.toLower();
    working_ = GenModule::sortCode;
    if (!fields_.isEmpty() && mode_ != QLatin1String("individual") && mode_ != QLatin1String("running")
        && mode_ != QLatin1String("account type running")) {
        Platform::MsgBox(QStringLiteral("The specified cheque book series ") + GenModule::SeriesType
                             + QStringLiteral(" is not supported. Please consult your Pelq support team."),
                         Platform::vbInformation, QStringLiteral("Unsupported Series"));
        return;
    }

    for (const QStringList &f : std::as_const(fields_)) {
        const int f2 = needles_.matcher.add(f.at(1).toLower());
        needles_.byEqKey[eqKey(f.at(1))].append(f2);
        needles_.matcher.add(VbText::Str(VbText::Val(f.at(1))).remove(QLatin1Char(' ')).toLower());
    }
    needles_.matcher.build();

    // Row locks only, no gap locks, while window events run between lines.
    conn_.GetRecordSet(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    std::optional<Failure> failure;
    Failure f;
    if (!conn_.beginTrans()) {
        f.line = 1;
        f.broken = true;
        f.reason = conn_.lastError().text();
        reportBroken(f);
        return;
    }
    for (const QStringList &fields : std::as_const(fields_)) {
        if (!loadBranch(fields.at(0), &f)) {
            failure = f;
            break;
        }
    }
    if (!failure && mode_ == QLatin1String("account type running") && !loadBranch(working_, &f))
        failure = f;
    if (!failure) {
        for (int i = 0; i < fields_.size(); ++i) {
            if (!planLine(i, &f)) {
                failure = f;
                break;
            }
            if (lineObserver())
                lineObserver()(i + 1, conn_);
            QCoreApplication::processEvents();
        }
    }
    if (failure && failure->broken) {
        reportBroken(*failure);
        return;
    }
    if (failure) {
        // The failing line may have written part of itself: store the lines before it again, each whole.
        const int upTo = failure->line - 1;
        if (!replay(upTo, &f)) {
            if (f.broken) {
                reportBroken(f);
                return;
            }
            failure = f;
        }
    } else if (!flush(&f)) {
        if (f.broken) {
            reportBroken(f);
            return;
        }
        // Find the line that the database refuses, storing each line before it whole.
        if (!replay(int(planned_.size()), &f)) {
            if (f.broken) {
                reportBroken(f);
                return;
            }
            failure = f;
        }
    }
    if (!failure && badFrame)
        failure = badFrame;
    finish(failure);
}

bool FileImport::planLine(int index, Failure *failure)
{
    const QStringList &f = fields_.at(index);
    const int number = index + 1;
    const QString &sortCode = f.at(0), &clientNo = f.at(1), &clientName = f.at(2), &accountType = f.at(3);
    const QString clientTrimmed = trimSpaces(clientNo);
    const QString n = VbText::Str(VbText::Val(clientNo)).remove(QLatin1Char(' '));
    const QString sizeClass = leavesSizeClass(VbText::Val(f.at(6)));
    const bool ownBranch = eqKey(sortCode) == eqKey(working_);

    // Every lookup goes through a key: the client's own row by its number, a
    // renumbered client by its former number.
    static const QString readClient = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM clientdetails WHERE SortCode = ? AND ClientNo = ?) AS ownWorking, "
        "(SELECT ClientNo FROM clientdetails WHERE SortCode = ? AND ClientNo = ?) AS aNo, "
        "(SELECT IFNULL(CAST(LastChequeNo AS SIGNED), 0) FROM clientdetails WHERE SortCode = ? AND ClientNo = ?) "
        "AS aLeaf, "
        "(SELECT OldClientNo FROM clientdetails WHERE SortCode = ? AND ClientNo = ?) AS aOld, "
        "(SELECT MIN(ClientNo) FROM clientdetails WHERE SortCode = ? AND OldClientNo = ?) AS bNo, "
        "(SELECT IFNULL(CAST(LastChequeNo AS SIGNED), 0) FROM clientdetails WHERE SortCode = ? AND ClientNo = "
        "(SELECT MIN(ClientNo) FROM clientdetails WHERE SortCode = ? AND OldClientNo = ?)) AS bLeaf, "
        "(SELECT OldClientNo FROM clientdetails WHERE SortCode = ? AND ClientNo = "
        "(SELECT MIN(ClientNo) FROM clientdetails WHERE SortCode = ? AND OldClientNo = ?)) AS bOld, "
        "(SELECT COUNT(*) FROM clientdetails WHERE SortCode = ? AND OldClientNo = ? AND ClientNo < ?) AS bBeforeA, "
        "(SELECT COUNT(*) FROM clientdetails WHERE SortCode = ? AND OldClientNo = ? AND ClientNo < ?) AS bBeforeNew, "
        "(SELECT ClientNo FROM clientdetails WHERE SortCode = ? AND ClientNo = ? AND INSTR(ClientName, ?) > 0) "
        "AS ownMatch");
    const QString &w = working_;
    RecordSetPtr rs = query(readClient,
                            {w, clientNo, w, clientTrimmed, w, clientTrimmed, w, clientTrimmed, w, clientNo, w, w,
                             clientNo, w, w, clientNo, w, clientNo, clientTrimmed, w, clientNo, clientNo, sortCode,
                             clientNo, clientName},
                            failure, number);
    if (!rs)
        return false;

    // The registered number comes from the first, by client number, of the
    // client's own row and the rows renumbered from it. A client unknown in the
    // working branch is registered there first, and its row takes part here as
    // the database would show it.
    const bool registers = rs->field(QStringLiteral("ownWorking")).toLongLong() == 0;
    const bool registeredInGroups = registers && !clientNo.startsWith(QLatin1Char(' '));
    const bool hasOwn = !rs->isNull(QStringLiteral("aNo"));
    const bool hasRenumbered = !rs->isNull(QStringLiteral("bNo"));
    double registered = 0;
    QVariant former;
    if (hasRenumbered && (!hasOwn || rs->field(QStringLiteral("bBeforeA")).toLongLong() > 0)
        && (!registeredInGroups || rs->field(QStringLiteral("bBeforeNew")).toLongLong() > 0)) {
        registered = rs->field(QStringLiteral("bLeaf")).toDouble();
        former = rs->field(QStringLiteral("bOld"));
    } else if (hasOwn) {
        registered = rs->field(QStringLiteral("aLeaf")).toDouble();
        former = rs->field(QStringLiteral("aOld"));
    } else if (registeredInGroups) {
        former = QString(QLatin1String(""));
    } else {
        failure->line = number;
        failure->reason = QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                         "Requested operation requires a current record.");
        return false;
    }

    const OrderIndex &sent = sent_[eqKey(sortCode)];
    OrderIndex &pending = pending_[eqKey(sortCode)];
    const int nId = needles_.matcher.idOf(n.toLower());
    const int clientId = needles_.matcher.idOf(clientNo.toLower());
    auto byClient = [](const OrderIndex &ix, const QString &c) { return ix.byClient.value(eqKey(c)).get(); };
    std::optional<double> sentMax, pendingMax;
    if (mode_ == QLatin1String("individual")) {
        sentMax = larger(byClient(sent, clientNo), sent.endingWith.value(nId).get());
        pendingMax = larger(byClient(pending, clientTrimmed), pending.endingWith.value(nId).get());
        pendingMax = larger(pendingMax, pending.containing.value(nId).get());
        if (!former.isNull()) {
            sentMax = larger(sentMax, byClient(sent, former.toString()));
            pendingMax = larger(pendingMax, byClient(pending, trimSpaces(former.toString())));
        }
    } else if (mode_ == QLatin1String("running")) {
        sentMax = sent.all.get();
        pendingMax = pending.all.get();
    } else {
        const QString type = eqKey(trimSpaces(accountType));
        sentMax = sent_[eqKey(working_)].byType.value(type).get();
        pendingMax = pending.byType.value(type).get();
    }
    const double last = importLastUsedChequeNo(mode_, sentMax, pendingMax, registered);
    const double startValue = std::nearbyint(last + 1);
    if (!(startValue >= std::numeric_limits<qint32>::min() && startValue <= std::numeric_limits<qint32>::max())) {
        failure->line = number;
        failure->reason = QStringLiteral("Overflow");
        return false;
    }
    const qint32 start = qint32(startValue);
    const double end = VbText::Val(f.at(5)) * VbText::Val(f.at(6)) + start - 1;
    const QString startText = VbText::Str(qint64(start));
    const QString endText = VbText::Str(end);

    // The client change: the first client of the ordering branch whose name holds
    // the file's name decides; the client's own row comes first when it matches.
    PlannedLine line;
    line.number = number;
    QVariant matched;
    bool foldIntoRegistration = false;
    if (registers && ownBranch) {
        matched = clientNo;
        foldIntoRegistration = true;
    } else if (!rs->isNull(QStringLiteral("ownMatch"))) {
        matched = rs->field(QStringLiteral("ownMatch"));
    } else {
        RecordSetPtr other = query(QStringLiteral("SELECT ClientNo FROM clientdetails WHERE SortCode = ? AND "
                                                  "INSTR(ClientName, ?) > 0 LIMIT 1"),
                                   {sortCode, clientName}, failure, number);
        if (!other)
            return false;
        if (!other->eof())
            matched = other->field(QStringLiteral("ClientNo"));
    }
    if (registers) {
        line.clientWrites.append(
            {QStringLiteral("INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, AccountType, "
                            "PreferedCurrency, DateRegistered, PreferedBookSize, AlternateClientNo, LastChequeNo) "
                            "VALUES (?, '', ?, ?, 'CURRENT', 'KENYA SHILLINGS', NOW(), 'Large', ?, ?)"),
             {clientNo, clientName, working_, f.at(8),
              foldIntoRegistration ? endText : QStringLiteral("0")}});
    }
    if (!foldIntoRegistration) {
        if (matched.isValid() && !matched.isNull()) {
            const QString r = matched.toString();
            if (r == clientNo) {
                line.clientWrites.append({QStringLiteral("UPDATE clientdetails SET LastChequeNo = ? WHERE ClientNo = ? "
                                                         "AND SortCode = ?"),
                                          {endText, r, sortCode}});
            } else if (r.size() == 10) {
                line.clientWrites.append({QStringLiteral("UPDATE clientdetails SET ClientNo = ?, OldClientNo = ?, "
                                                         "LastChequeNo = ? WHERE ClientNo = ? AND SortCode = ?"),
                                          {clientNo, r, endText, r, sortCode},
                                          true});
            }
        } else {
            line.clientWrites.append(
                {QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                "PreferedCurrency, DateRegistered, PreferedBookSize, LastChequeNo) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {clientNo, clientName, sortCode, accountType, f.at(4),
                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), sizeClass, endText},
                 true});
        }
    }
    for (const Statement &s : std::as_const(line.clientWrites))
        if (!execute(s, failure, number))
            return false;

    const int serial = sent.counted.value(clientId) + pending.counted.value(clientId) + 1;
    const QString orderId = GenModule::bankInitials + QLatin1Char('-') + sortCode + QLatin1Char('-') + clientNo
                            + QLatin1Char('-') + GenModule::PadZeros(QString::number(serial), 4);

    const QString branchKey = eqKey(sortCode);
    if (!traces_.contains(branchKey)) {
        RecordSetPtr t = query(QStringLiteral("SELECT MAX(CAST(OrderTrace AS SIGNED)) AS t FROM orders_auto WHERE "
                                              "SortCode = ?"),
                               {sortCode}, failure, number);
        if (!t)
            return false;
        traces_.insert(branchKey, t->isNull(QStringLiteral("t"))
                                      ? QStringLiteral("1")
                                      : QString::number(t->field(QStringLiteral("t")).toLongLong() + 1));
    }

    line.pending = {traces_.value(branchKey), sortCode, orderId,   accountType, f.at(4),     f.at(7),
                    f.at(5),                  f.at(6),  startText, endText,     clientName,  clientNo};
    line.pending.append(f.at(8));
    addOrder(pending, needles_, orderId, clientNo, endText, accountType);
    planned_.append(std::move(line));
    return true;
}

bool FileImport::flush(Failure *failure)
{
    constexpr int kRowsPerStatement = 400;
    for (int from = 0; from < planned_.size(); from += kRowsPerStatement) {
        const int to = std::min<int>(int(planned_.size()), from + kRowsPerStatement);
        Statement s;
        s.sql = QLatin1String(kPendingColumns);
        for (int i = from; i < to; ++i) {
            if (i > from)
                s.sql += QLatin1String(", ");
            s.sql += QLatin1String(kPendingRow);
            s.values += planned_.at(i).pending;
        }
        if (!execute(s, failure, planned_.at(from).number))
            return false;
    }
    return true;
}

bool FileImport::replay(int count, Failure *failure)
{
    conn_.rollbackTrans();
    if (conn_.lastFailed() || !conn_.beginTrans()) {
        failure->line = count + 1;
        failure->broken = true;
        failure->reason = conn_.lastError().text();
        return false;
    }
    const QString row = QLatin1String(kPendingColumns) + QLatin1String(kPendingRow);
    for (int i = 0; i < count; ++i) {
        const PlannedLine &line = planned_.at(i);
        if (!execute({QStringLiteral("SAVEPOINT import_line"), {}}, failure, line.number))
            return false;
        bool ok = true;
        for (const Statement &s : line.clientWrites)
            if (!(ok = execute(s, failure, line.number)))
                break;
        if (ok)
            ok = execute({row, line.pending}, failure, line.number);
        if (!ok) {
            if (!failure->broken) {
                Failure ignored;
                execute({QStringLiteral("ROLLBACK TO SAVEPOINT import_line"), {}}, &ignored, line.number);
                failure->broken = ignored.broken;
            }
            return false;
        }
    }
    return true;
}

void FileImport::reportBroken(const Failure &failure)
{
    conn_.rollbackTrans();
    Platform::MsgBox(failure.reason + QStringLiteral("\n\nNothing of the file ") + QDir::toNativeSeparators(path_)
                         + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                     Platform::vbExclamation, kErrorTitle);
}

void FileImport::finish(const std::optional<Failure> &failure)
{
    const QFileInfo info(path_);
    const bool watched = QFileInfo(info.absolutePath()).canonicalFilePath()
                         == QFileInfo(watchedFolderPath()).canonicalFilePath();
    const QDateTime now = clock() ? clock()() : QDateTime::currentDateTime();

    QString target;
    if (!failure) {
        const QString folder = importArchiveFolder(info.absoluteFilePath(), now);
        if (QDir().mkpath(folder))
            target = freePath(folder, importArchiveName(info.fileName(), now));
    } else if (watched) {
        if (QDir().mkpath(failedFolderPath()))
            target = freePath(failedFolderPath(), info.fileName());
    }
    const bool moves = !failure || watched;
    if (moves && (target.isEmpty() || !QFile::rename(info.absoluteFilePath(), target))) {
        // Stored only together with the file leaving its folder, so nothing is stored twice.
        conn_.rollbackTrans();
        Platform::MsgBox(QStringLiteral("Path/File access error: the file ") + QDir::toNativeSeparators(path_)
                             + QStringLiteral(" could not be moved to ")
                             + QDir::toNativeSeparators(target.isEmpty() ? info.absolutePath() : target)
                             + QStringLiteral(". Nothing of it was stored."),
                         Platform::vbExclamation, kErrorTitle);
        return;
    }
    if (!conn_.commitTrans()) {
        if (moves)
            QFile::rename(target, info.absoluteFilePath());
        Platform::MsgBox(conn_.lastError().text() + QStringLiteral("\n\nNothing of the file ")
                             + QDir::toNativeSeparators(path_)
                             + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                         Platform::vbExclamation, kErrorTitle);
        return;
    }
    if (!failure)
        return;
    QString text = failure->reason + QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(path_)
                   + QStringLiteral("\nLine: ") + QString::number(failure->line) + QStringLiteral("\n\n");
    text += failure->line > 1 ? QStringLiteral("The lines before it are stored; this line and the lines after it are not.")
                              : QStringLiteral("No line of the file is stored.");
    if (watched)
        text += QStringLiteral(" The file was moved to ") + QDir::toNativeSeparators(target)
                + QStringLiteral(" so that it is not read again.");
    else
        text += QStringLiteral(" The file stays where it is.");
    Platform::MsgBox(text, Platform::vbExclamation, kErrorTitle);
}

struct RunningFlag {
    RunningFlag() { running = true; }
    ~RunningFlag() { running = false; }
};

} // namespace

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

std::optional<QStringList> parseLine(const QString &line, const QString &delimiter)
{
    if (delimiter.isEmpty())
        return std::nullopt;
    QStringList fields;
    qsizetype from = 1;
    qsizetype at = line.indexOf(delimiter, from);
    if (at < 0)
        return std::nullopt;
    fields.append(line.mid(from, at - from));
    for (int i = 2; i <= 9; ++i) {
        from = at + delimiter.size();
        at = line.indexOf(delimiter, from);
        if (at < 0)
            return std::nullopt;
        fields.append(line.mid(from, at - from));
    }
    return fields;
}

QString leavesSizeClass(double leaves)
{
    if (leaves <= 25)
        return QStringLiteral("Small");
    if (leaves <= 50)
        return QStringLiteral("Medium");
    return QStringLiteral("Large");
}

double importLastUsedChequeNo(const QString &seriesType, std::optional<double> sentMax,
                              std::optional<double> pendingMax, double registered)
{
    if (!sentMax)
        return pendingMax.value_or(0);
    if (*sentMax > registered || seriesType != QLatin1String("individual"))
        return larger(sentMax, pendingMax).value_or(0);
    return larger(registered, pendingMax).value_or(0);
}

QString importArchiveFolder(const QString &filePath, const QDateTime &when)
{
    return QFileInfo(filePath).absolutePath() + QStringLiteral("/archive/") + QString::number(when.date().year())
           + QLatin1Char('/') + QString::number(when.date().month());
}

QString importArchiveName(const QString &fileName, const QDateTime &when)
{
    return QString::number(when.date().day()) + QString::number(when.time().hour())
           + QString::number(when.time().minute()) + QString::number(when.time().second()) + fileName;
}

QString watchedFolderPath() { return Platform::programFolder() + QStringLiteral("/fileorders"); }
QString failedFolderPath() { return watchedFolderPath() + QStringLiteral("/failed"); }

QString freePath(const QString &folder, const QString &fileName)
{
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    QString candidate = folder + QLatin1Char('/') + fileName;
    for (int i = 2; QFileInfo::exists(candidate); ++i)
        candidate = folder + QLatin1Char('/') + base + QLatin1Char('(') + QString::number(i) + QLatin1Char(')') + suffix;
    return candidate;
}

bool isRunning() { return running; }

void setLineObserver(std::function<void(int, GenConnectionClass &)> observer)
{
    lineObserver() = std::move(observer);
}

void setClock(std::function<QDateTime()> now) { clock() = std::move(now); }

} // namespace ImportWithoutSeries

namespace GenModule {

QString receiveOrdersWithoutSeries(QString path, QString delimiter)
{
    using namespace ImportWithoutSeries;
    if (isRunning())
        return QString();
    if (delimiter.isEmpty()) {
        Platform::MsgBox(QStringLiteral("Please choose or type the delimiter that separates the fields of the file."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return QString();
    }
    RunningFlag flag;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Platform::MsgBox(QStringLiteral("File not found"), Platform::vbExclamation, kErrorTitle);
        return QString();
    }
    const QStringList lines = splitLines(Platform::decodeCp1252(file.readAll()));
    file.close();
    GenConnectionClass connection;
    try {
        FileImport(connection, path, delimiter, lines).run();
    } catch (const VbError &e) {
        connection.rollbackTrans();
        Platform::MsgBox(e.description, Platform::vbExclamation, kErrorTitle);
    }
    return QString();
}

} // namespace GenModule
