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
#include <QMap>
#include <QRegularExpression>
#include <QSet>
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
    bool duplicateIsFine = false; // a refused duplicate is passed over, where that is harmless
};

// The client changes a line can make, each also kept as the statement that makes
// it alone (for storing the lines one by one).
enum class ClientChange { Register, SetLastNo, Renumber, Insert };

struct PlannedLine {
    int number = 0;
    QVector<Statement> clientWrites;
    QVariantList pending; // the twelve bound values of the pending order
};

struct Failure {
    enum State {
        Clean,   // nothing of the failing line reached the database
        Dirty,   // part of the failing line did: the lines before it are stored again one by one
        Settled, // the database already holds exactly the lines before it
    };
    int line = 0;
    QString reason;
    bool broken = false; // the connection went away: nothing of the file is stored
    State state = Clean;
};

const char *const kPendingColumns =
    "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
    "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, AlternateClientNo) VALUES ";
const char *const kPendingRow = "(?, ?, '', ?, ?, ?, ?, ?, ?, 'Medium', ?, ?, ?, ?, ?)";
const char *const kRegisterColumns =
    "INSERT INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
    "DateRegistered, PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES ";
const char *const kRegisterRow = "(?, '', ?, ?, 'CURRENT', 'KENYA SHILLINGS', NOW(), 'Large', ?, ?)";
const char *const kInsertColumns = "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, "
                                   "PreferedCurrency, DateRegistered, PreferedBookSize, LastChequeNo) VALUES ";
const char *const kInsertRow = "(?, ?, ?, ?, ?, ?, ?, ?)";
const char *const kSetLastNo = "UPDATE clientdetails SET LastChequeNo = ? WHERE ClientNo = ? AND SortCode = ?";
const char *const kRenumber =
    "UPDATE clientdetails SET ClientNo = ?, OldClientNo = ?, LastChequeNo = ? WHERE ClientNo = ? AND SortCode = ?";
const char *const kClientRows = "SELECT ClientNo, OldClientNo, ClientName, IFNULL(CAST(LastChequeNo AS SIGNED), 0) "
                                "AS lastNo FROM clientdetails WHERE SortCode = ? AND ";

// "(?, ?, ?)" for n marks.
QString marks(int n)
{
    QString s = QStringLiteral("(");
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return s + QLatin1Char(')');
}

// How a general_ci column compares texts of ASCII characters: without letter
// case and without trailing blanks. Nothing for other texts, which are left to
// the database.
std::optional<QString> asciiKey(const QString &s, bool dropTrailingBlanks = true)
{
    qsizetype e = s.size();
    while (dropTrailingBlanks && e > 0 && s.at(e - 1) == QLatin1Char(' '))
        --e;
    QString key(e, Qt::Uninitialized);
    for (qsizetype i = 0; i < e; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c >= 0x80)
            return std::nullopt;
        key[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    return key;
}

// A client row as the file's lines can ask about it.
struct ClientRow {
    QString clientNo;                   // as stored
    QVariant oldClientNo;               // null for NULL
    std::optional<QVariant> clientName; // unknown when the stored text may differ from the one written
    std::optional<double> lastNo;       // IFNULL(CAST(LastChequeNo AS SIGNED), 0); unknown likewise
};

// The rows of one branch whose number or former number a line of the file asks
// about, read once per file and kept as the file's lines change them.
struct BranchClients {
    QString sortCode; // as a line gives it
    QSet<QString> keys;
    QHash<QString, ClientRow> rows;          // key of ClientNo
    QMultiHash<QString, QString> renumbered; // key of OldClientNo -> key of ClientNo

    void remove(const QString &key)
    {
        const auto it = rows.constFind(key);
        if (it == rows.cend())
            return;
        if (!it->oldClientNo.isNull())
            renumbered.remove(*asciiKey(it->oldClientNo.toString()), key);
        rows.erase(it);
    }
    // False when a number is not plain ASCII (the row is then not kept).
    bool put(ClientRow row)
    {
        const auto key = asciiKey(row.clientNo);
        const auto old =
            row.oldClientNo.isNull() ? std::optional<QString>(QString()) : asciiKey(row.oldClientNo.toString());
        if (!key || !old)
            return false;
        remove(*key);
        if (!row.oldClientNo.isNull())
            renumbered.insert(*old, *key);
        rows.insert(*key, std::move(row));
        return true;
    }
};

// What the working branch's client rows tell about a line's client, and whether
// the ordering branch's own row carries the file's name.
struct ClientLookup {
    bool ownWorking = false;
    bool hasOwn = false;
    double ownLastNo = 0;
    QVariant ownFormer;
    bool hasRenumbered = false;
    double renumberedLastNo = 0;
    QVariant renumberedFormer;
    qint64 renumberedBeforeOwn = 0, renumberedBeforeNew = 0;
    bool nameMatchKnown = true;
    QVariant nameMatch; // null: the own row does not carry the name
};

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
    bool loadClients(Failure *failure);
    bool readClientRows(BranchClients &branch, const QString &column, const QStringList &values, Failure *failure,
                        int line);
    const BranchClients &branchOf(const QString &sortCode) const;
    bool lookUpInMemory(const QStringList &f, ClientLookup &look) const;
    bool lookUpInDatabase(const QStringList &f, int line, ClientLookup &look, Failure *failure);
    void remember(ClientChange change, const QVariantList &values);
    bool isDuplicate(ClientChange change, const QVariantList &values) const;
    std::optional<double> lastNoAfterWriting(const QString &text) const;
    std::optional<QVariant> nameAfterWriting(const QString &name) const;
    bool planLine(int index, Failure *failure);
    bool writeQueued(Failure *failure);
    bool writePending(int count, Failure *failure);
    bool settle(Failure *failure);
    bool store(int count, Failure *failure);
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

    // Client rows are answered from memory while every text involved compares
    // in memory as the database compares it; otherwise each line asks the database.
    bool inMemory_ = false;
    QHash<QString, BranchClients> clients_; // by asciiKey(SortCode)
    QHash<QString, int> columnSize_;        // lower-case column name -> characters
    // Client changes of planned lines not written yet, in line order.
    QVector<std::pair<ClientChange, QVariantList>> queued_;
    int storedPending_ = 0; // planned lines whose pending order is stored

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

bool FileImport::readClientRows(BranchClients &branch, const QString &column, const QStringList &values,
                                Failure *failure, int line)
{
    constexpr int kKeysPerQuery = 500;
    for (qsizetype from = 0; from < values.size(); from += kKeysPerQuery) {
        const QStringList chunk = values.mid(from, kKeysPerQuery);
        QVariantList bound{branch.sortCode};
        for (const QString &v : chunk)
            bound.append(v);
        RecordSetPtr rs =
            query(QLatin1String(kClientRows) + column + QStringLiteral(" IN ") + marks(int(chunk.size())), bound,
                  failure, line);
        if (!rs)
            return false;
        for (const auto &row : rs->rows()) {
            if (!branch.put({row.at(0).toString(), row.at(1), row.at(2), row.at(3).toDouble()}))
                inMemory_ = false;
        }
    }
    return true;
}

bool FileImport::loadClients(Failure *failure)
{
    // Memory compares as the database does only under a general_ci collation, and
    // holds what was written only while nothing is cut to the column's size.
    Failure ignored;
    RecordSetPtr columns = query(QStringLiteral("SELECT COLUMN_NAME, COLLATION_NAME, CHARACTER_MAXIMUM_LENGTH FROM "
                                                "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                                                "TABLE_NAME = 'clientdetails'"),
                                 {}, &ignored, 1);
    if (!columns) {
        if (!ignored.broken)
            return true;
        *failure = ignored;
        return false;
    }
    const QStringList used = {"clientno", "oldclientno", "clientname", "sortcode", "lastchequeno"};
    for (const auto &row : columns->rows()) {
        const QString name = row.at(0).toString().toLower();
        if (used.contains(name) && row.at(1).toString().endsWith(QLatin1String("_general_ci")))
            columnSize_.insert(name, row.at(2).toInt());
    }
    if (columnSize_.size() != used.size())
        return true;

    auto fits = [&](const QString &text, const char *column) {
        return asciiKey(text, false) && text.size() <= columnSize_.value(QLatin1String(column));
    };
    if (!fits(working_, "sortcode"))
        return true;
    const QString workingKey = *asciiKey(working_);
    clients_[workingKey].sortCode = working_;
    for (const QStringList &f : std::as_const(fields_)) {
        if (!fits(f.at(0), "sortcode") || !fits(f.at(1), "clientno"))
            return true;
        const QString number = *asciiKey(f.at(1)), trimmed = *asciiKey(trimSpaces(f.at(1)));
        BranchClients &ordering = clients_[*asciiKey(f.at(0))];
        if (ordering.sortCode.isNull())
            ordering.sortCode = f.at(0);
        ordering.keys << number << trimmed;
        clients_[workingKey].keys << number << trimmed;
    }
    inMemory_ = true;
    for (BranchClients &branch : clients_) {
        const QStringList keys(branch.keys.cbegin(), branch.keys.cend());
        if (!readClientRows(branch, QStringLiteral("ClientNo"), keys, failure, 1)
            || !readClientRows(branch, QStringLiteral("OldClientNo"), keys, failure, 1)) {
            inMemory_ = false;
            return false;
        }
    }
    return true;
}

const BranchClients &FileImport::branchOf(const QString &sortCode) const
{
    static const BranchClients none;
    const auto it = clients_.constFind(*asciiKey(sortCode));
    return it == clients_.cend() ? none : *it;
}

bool FileImport::lookUpInMemory(const QStringList &f, ClientLookup &look) const
{
    const BranchClients &working = branchOf(working_);
    const QString number = *asciiKey(f.at(1)), trimmed = *asciiKey(trimSpaces(f.at(1)));
    // Which renumbered row comes first depends on how the database orders numbers.
    if (working.renumbered.contains(number))
        return false;
    look.ownWorking = working.rows.contains(number);
    const auto own = working.rows.constFind(trimmed);
    if (own != working.rows.cend()) {
        if (!own->lastNo)
            return false;
        look.hasOwn = true;
        look.ownLastNo = *own->lastNo;
        look.ownFormer = own->oldClientNo;
    }
    const BranchClients &ordering = branchOf(f.at(0));
    const auto row = ordering.rows.constFind(number);
    if (row == ordering.rows.cend())
        return true;
    if (!row->clientName) {
        look.nameMatchKnown = false;
        return true;
    }
    if (row->clientName->isNull())
        return true;
    const auto name = asciiKey(row->clientName->toString(), false), part = asciiKey(f.at(2), false);
    if (!name || !part)
        look.nameMatchKnown = false;
    else if (part->isEmpty() || name->contains(*part))
        look.nameMatch = row->clientNo;
    return true;
}

bool FileImport::lookUpInDatabase(const QStringList &f, int line, ClientLookup &look, Failure *failure)
{
    const QString &sortCode = f.at(0), &clientNo = f.at(1), &clientName = f.at(2);
    const QString clientTrimmed = trimSpaces(clientNo);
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
                            failure, line);
    if (!rs)
        return false;
    look.ownWorking = rs->field(QStringLiteral("ownWorking")).toLongLong() != 0;
    look.hasOwn = !rs->isNull(QStringLiteral("aNo"));
    look.ownLastNo = rs->field(QStringLiteral("aLeaf")).toDouble();
    look.ownFormer = rs->field(QStringLiteral("aOld"));
    look.hasRenumbered = !rs->isNull(QStringLiteral("bNo"));
    look.renumberedLastNo = rs->field(QStringLiteral("bLeaf")).toDouble();
    look.renumberedFormer = rs->field(QStringLiteral("bOld"));
    look.renumberedBeforeOwn = rs->field(QStringLiteral("bBeforeA")).toLongLong();
    look.renumberedBeforeNew = rs->field(QStringLiteral("bBeforeNew")).toLongLong();
    look.nameMatchKnown = true;
    look.nameMatch = rs->field(QStringLiteral("ownMatch"));
    return true;
}

std::optional<double> FileImport::lastNoAfterWriting(const QString &text) const
{
    // A plain whole number reads back as itself; other texts are left to the database.
    static const QRegularExpression plain(QStringLiteral("^ ?-?[0-9]{1,15}$"));
    if (text.size() > columnSize_.value(QStringLiteral("lastchequeno")) || !plain.match(text).hasMatch())
        return std::nullopt;
    return double(text.trimmed().toLongLong());
}

std::optional<QVariant> FileImport::nameAfterWriting(const QString &name) const
{
    if (name.size() > columnSize_.value(QStringLiteral("clientname")))
        return std::nullopt;
    return QVariant(name.isNull() ? QStringLiteral("") : name);
}

// An insert the database would refuse as a duplicate.
bool FileImport::isDuplicate(ClientChange change, const QVariantList &v) const
{
    return change == ClientChange::Insert && branchOf(v.at(2).toString()).rows.contains(*asciiKey(v.at(0).toString()));
}

void FileImport::remember(ClientChange change, const QVariantList &v)
{
    switch (change) {
    case ClientChange::Register: // ClientNo, ClientName, SortCode, AlternateClientNo, LastChequeNo
        clients_[*asciiKey(v.at(2).toString())].put({v.at(0).toString(), QVariant(QStringLiteral("")),
                                                     nameAfterWriting(v.at(1).toString()),
                                                     lastNoAfterWriting(v.at(4).toString())});
        break;
    case ClientChange::Insert: // ClientNo, ClientName, SortCode, ..., LastChequeNo
        if (isDuplicate(change, v))
            break;
        clients_[*asciiKey(v.at(2).toString())].put({v.at(0).toString(), QVariant(),
                                                     nameAfterWriting(v.at(1).toString()),
                                                     lastNoAfterWriting(v.at(7).toString())});
        break;
    case ClientChange::SetLastNo: { // LastChequeNo, ClientNo, SortCode
        BranchClients &branch = clients_[*asciiKey(v.at(2).toString())];
        const auto key = asciiKey(v.at(1).toString());
        if (key && branch.rows.contains(*key))
            branch.rows[*key].lastNo = lastNoAfterWriting(v.at(0).toString());
        break;
    }
    case ClientChange::Renumber:
        break; // read back from the database
    }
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

    ClientLookup look;
    if (!inMemory_ || !lookUpInMemory(f, look)) {
        if (!settle(failure) || !lookUpInDatabase(f, number, look, failure))
            return false;
    }

    // The registered number comes from the first, by client number, of the
    // client's own row and the rows renumbered from it. A client unknown in the
    // working branch is registered there first, and its row takes part here as
    // the database would show it.
    const bool registers = !look.ownWorking;
    const bool registeredInGroups = registers && !clientNo.startsWith(QLatin1Char(' '));
    double registered = 0;
    QVariant former;
    if (look.hasRenumbered && (!look.hasOwn || look.renumberedBeforeOwn > 0)
        && (!registeredInGroups || look.renumberedBeforeNew > 0)) {
        registered = look.renumberedLastNo;
        former = look.renumberedFormer;
    } else if (look.hasOwn) {
        registered = look.ownLastNo;
        former = look.ownFormer;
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

    // The client change: the first client of the ordering branch whose name holds
    // the file's name decides; the client's own row comes first when it matches.
    QVariant matched;
    bool foldIntoRegistration = false;
    if (registers && ownBranch) {
        matched = clientNo;
        foldIntoRegistration = true;
    } else {
        if (!look.nameMatchKnown) {
            RecordSetPtr own;
            if (!settle(failure)
                || !(own = query(QStringLiteral("SELECT ClientNo FROM clientdetails WHERE SortCode = ? AND "
                                                "ClientNo = ? AND INSTR(ClientName, ?) > 0"),
                                 {sortCode, clientNo, clientName}, failure, number)))
                return false;
            if (!own->eof())
                look.nameMatch = own->field(QStringLiteral("ClientNo"));
        }
        if (!look.nameMatch.isNull()) {
            matched = look.nameMatch;
        } else {
            RecordSetPtr other;
            if (!settle(failure)
                || !(other = query(QStringLiteral("SELECT ClientNo FROM clientdetails WHERE SortCode = ? AND "
                                                  "INSTR(ClientName, ?) > 0 LIMIT 1"),
                                   {sortCode, clientName}, failure, number)))
                return false;
            if (!other->eof())
                matched = other->field(QStringLiteral("ClientNo"));
        }
    }
    QVector<std::pair<ClientChange, Statement>> writes;
    if (registers) {
        writes.append({ClientChange::Register,
                       {QLatin1String(kRegisterColumns) + QLatin1String(kRegisterRow),
                        {clientNo, clientName, working_, f.at(8),
                         foldIntoRegistration ? endText : QStringLiteral("0")}}});
    }
    QString renumbered;
    if (!foldIntoRegistration) {
        if (matched.isValid() && !matched.isNull()) {
            const QString r = matched.toString();
            if (r == clientNo) {
                writes.append({ClientChange::SetLastNo, {QLatin1String(kSetLastNo), {endText, r, sortCode}}});
            } else if (r.size() == 10) {
                renumbered = r;
                writes.append({ClientChange::Renumber,
                               {QLatin1String(kRenumber), {clientNo, r, endText, r, sortCode}, true}});
            }
        } else {
            writes.append({ClientChange::Insert,
                           {QLatin1String(kInsertColumns) + QLatin1String(kInsertRow),
                            {clientNo, clientName, sortCode, accountType, f.at(4),
                             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), sizeClass, endText},
                            true}});
        }
    }
    PlannedLine line;
    line.number = number;
    for (const auto &w : std::as_const(writes))
        line.clientWrites.append(w.second);

    if (!inMemory_ || !renumbered.isNull()) {
        // Written at once, each statement by itself; a renumbered row is read back.
        if (!settle(failure))
            return false;
        for (const Statement &s : std::as_const(line.clientWrites)) {
            if (!execute(s, failure, number)) {
                failure->state = Failure::Dirty;
                return false;
            }
        }
        if (inMemory_) {
            for (const auto &w : std::as_const(writes))
                remember(w.first, w.second.values);
            const auto a = asciiKey(renumbered), b = asciiKey(clientNo);
            BranchClients &branch = clients_[*asciiKey(sortCode)];
            if (a && b) {
                branch.remove(*a);
                branch.remove(*b);
                if (!readClientRows(branch, QStringLiteral("ClientNo"), {renumbered, clientNo}, failure, number)) {
                    failure->state = Failure::Dirty;
                    return false;
                }
            } else {
                inMemory_ = false;
            }
        }
    } else {
        for (const auto &w : std::as_const(writes)) {
            if (isDuplicate(w.first, w.second.values))
                continue; // passed over by the database too
            queued_.append({w.first, w.second.values});
            remember(w.first, w.second.values);
        }
    }

    const int serial = sent.counted.value(clientId) + pending.counted.value(clientId) + 1;
    const QString orderId = GenModule::bankInitials + QLatin1Char('-') + sortCode + QLatin1Char('-') + clientNo
                            + QLatin1Char('-') + GenModule::PadZeros(QString::number(serial), 4);
    line.pending = {traces_.value(branchKey), sortCode, orderId,   accountType, f.at(4),     f.at(7),
                    f.at(5),                  f.at(6),  startText, endText,     clientName,  clientNo};
    line.pending.append(f.at(8));
    addOrder(pending, needles_, orderId, clientNo, endText, accountType);
    planned_.append(std::move(line));
    return true;
}

bool FileImport::writeQueued(Failure *failure)
{
    constexpr int kRowsPerInsert = 400, kRowsPerUpdate = 250;
    // Inserts first (no two of them share a key), then the last numbers, the
    // n-th change of each row in the n-th round: each row sees its changes in order.
    for (ClientChange kind : {ClientChange::Register, ClientChange::Insert}) {
        QVector<const QVariantList *> rows;
        for (const auto &q : std::as_const(queued_))
            if (q.first == kind)
                rows.append(&q.second);
        const QLatin1String columns(kind == ClientChange::Register ? kRegisterColumns : kInsertColumns);
        const QLatin1String row(kind == ClientChange::Register ? kRegisterRow : kInsertRow);
        for (qsizetype from = 0; from < rows.size(); from += kRowsPerInsert) {
            Statement s;
            s.sql = columns;
            for (qsizetype i = from; i < std::min(rows.size(), from + kRowsPerInsert); ++i) {
                s.sql += i > from ? QStringLiteral(", ") + row : QString(row);
                s.values += *rows.at(i);
            }
            if (!execute(s, failure, 0))
                return false;
        }
    }
    // round -> branch key -> (sort code, [client, last number]...)
    QVector<QMap<QString, std::pair<QString, QVariantList>>> rounds;
    QHash<QString, int> seen;
    for (const auto &q : std::as_const(queued_)) {
        if (q.first != ClientChange::SetLastNo)
            continue;
        const QString branch = *asciiKey(q.second.at(2).toString());
        const QString client = q.second.at(1).toString();
        const int round = seen[branch + QLatin1Char('\n') + asciiKey(client).value_or(client)]++;
        if (round == rounds.size())
            rounds.resize(round + 1);
        auto &changes = rounds[round][branch];
        changes.first = q.second.at(2).toString();
        changes.second << q.second.at(1) << q.second.at(0);
    }
    for (const auto &round : std::as_const(rounds)) {
        for (const auto &[sortCode, changes] : round) {
            for (qsizetype from = 0; from < changes.size(); from += 2 * kRowsPerUpdate) {
                const QVariantList chunk = changes.mid(from, 2 * kRowsPerUpdate);
                Statement s;
                s.sql = QStringLiteral("UPDATE clientdetails SET LastChequeNo = CASE ClientNo");
                QVariantList clients;
                for (qsizetype i = 0; i < chunk.size(); i += 2) {
                    s.sql += QStringLiteral(" WHEN ? THEN ?");
                    clients << chunk.at(i);
                }
                s.sql += QStringLiteral(" END WHERE SortCode = ? AND ClientNo IN ") + marks(int(clients.size()));
                s.values = chunk;
                s.values << sortCode;
                s.values += clients;
                if (!execute(s, failure, 0))
                    return false;
            }
        }
    }
    queued_.clear();
    return true;
}

bool FileImport::writePending(int count, Failure *failure)
{
    constexpr int kRowsPerStatement = 400;
    for (int from = storedPending_; from < count; from += kRowsPerStatement) {
        const int to = std::min(count, from + kRowsPerStatement);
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
    storedPending_ = std::max(storedPending_, count);
    return true;
}

// Writes the queued client changes, so that the database shows every planned line.
bool FileImport::settle(Failure *failure)
{
    if (queued_.isEmpty())
        return true;
    Failure f;
    if (writeQueued(&f))
        return true;
    if (f.broken) {
        *failure = f;
        return false;
    }
    // One of the queued changes was refused: store the planned lines one by one to find it.
    if (!replay(int(planned_.size()), failure)) {
        failure->state = Failure::Settled;
        return false;
    }
    return true;
}

// Stores the first count planned lines: all together, else one by one up to a
// line the database refuses.
bool FileImport::store(int count, Failure *failure)
{
    Failure f;
    if (writeQueued(&f) && writePending(count, &f))
        return true;
    if (f.broken) {
        *failure = f;
        return false;
    }
    return replay(count, failure);
}

bool FileImport::replay(int count, Failure *failure)
{
    queued_.clear();
    storedPending_ = 0;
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
    storedPending_ = count;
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
    if (!failure && !fields_.isEmpty() && !loadClients(&f))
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
    if (!failure || failure->state != Failure::Settled) {
        // The lines before the failing one (or all of them) are stored, each whole.
        const int upTo = failure ? failure->line - 1 : int(planned_.size());
        Failure g;
        const bool stored = failure && failure->state == Failure::Dirty ? replay(upTo, &g) : store(upTo, &g);
        if (!stored) {
            if (g.broken) {
                reportBroken(g);
                return;
            }
            failure = g;
        }
    }
    if (!failure && badFrame)
        failure = badFrame;
    finish(failure);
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
