#include "core/GenConnectionClass.h"
#include "core/ConnectionSecurity.h"
#include "core/ServerAccount.h"
#include "core/Settings.h"
#include "platform/Dialogs.h"

#include <mysql.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QThread>
#include <QSqlDriver>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <utility>

namespace {

QAtomicInt connectionCounter;

std::function<void()> &wizardLauncher()
{
    static std::function<void()> launcher;
    return launcher;
}

GenConnectionClass::CommitObserver &commitObserver()
{
    static GenConnectionClass::CommitObserver observer;
    return observer;
}

constexpr int kLockWaitSeconds = 10;
// A report's query takes no row lock; should one be asked for, it gives up at once.
constexpr int kReportLockWaitSeconds = 1;

QAtomicInt reportSeconds = 10;

const char *const kBrokenSentence =
    " The server has been shut down, connection broken or the connection properties to the server changed. "
    "If the problem persists, contact the support team.";

} // namespace

namespace GenModule {
void setSetupWizardLauncher(std::function<void()> launcher) { wizardLauncher() = std::move(launcher); }
void showSetupWizard()
{
    if (!wizardLauncher())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        wizardLauncher()();
        return;
    }
    // A connection of work off the window's thread broke: the wizard is a window,
    // so it opens there, after the boxes that came before it.
    QMetaObject::invokeMethod(
        app,
        [] {
            Platform::showQueuedMessages();
            if (wizardLauncher())
                wizardLauncher()();
        },
        Qt::QueuedConnection);
}
} // namespace GenModule

GenConnectionClass::GenConnectionClass(Access access)
    : connectionName_(QStringLiteral("pelquin-%1").arg(connectionCounter.fetchAndAddRelaxed(1))), access_(access)
{
    Class_Initialize();
}

GenConnectionClass::~GenConnectionClass()
{
    last_.reset();
    kept_.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (marked_ && mark_ > 0 && db.isOpen()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM sessionmarks WHERE SessionKey = ?"));
            q.addBindValue(sessionKey_);
            q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

namespace {
QStringList parseAddresses(const QString &setting);
}

QStringList GenConnectionClass::serverAddresses()
{
    return parseAddresses(GenModule::ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
}

void GenConnectionClass::useFirstAddress(QSqlDatabase &db, const QString &setting)
{
    const QString address = parseAddresses(setting).constFirst();
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    db.setHostName(address.left(colon));
    db.setPort(address.mid(colon + 1).toInt());
}

namespace {
QStringList parseAddresses(const QString &setting)
{
    QString port = GenModule::ReadIni(QStringLiteral("DBPort"), QStringLiteral("3306")).trimmed();
    if (port.isEmpty())
        port = QStringLiteral("3306");
    QStringList out;
    const QStringList listed = setting.split(QLatin1Char(','));
    for (const QString &entry : listed) {
        const QString a = entry.trimmed();
        if (!a.isEmpty())
            out << (a.count(QLatin1Char(':')) == 1 ? a : a + QLatin1Char(':') + port);
    }
    if (out.isEmpty())
        out << QLatin1Char(':') + port; // no host: the client library's default
    return out;
}
} // namespace

QString GenConnectionClass::currentAddress() const
{
    return current_ >= 0 && current_ < addresses_.size() ? addresses_.at(current_) : QString();
}

namespace {
// A node of a Galera cluster takes statements only while it is in the cluster's
// primary component; a plain server (no wsrep_on, or off) always does.
bool readyForWork(QSqlDatabase &db, bool *cluster)
{
    QSqlQuery q(db);
    *cluster = false;
    if (!q.exec(QStringLiteral("SELECT @@wsrep_on")) || !q.next())
        return true;
    *cluster = q.value(0).toInt() == 1;
    if (!*cluster)
        return true;
    // A node cut off from the others may still say it is ready for a moment; only
    // one of the primary component can tell what the cluster holds.
    if (!q.exec(QStringLiteral("SHOW STATUS WHERE Variable_name IN ('wsrep_ready', 'wsrep_cluster_status')")))
        return false;
    int good = 0;
    while (q.next()) {
        const QString value = q.value(1).toString();
        good += value.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0
                || value.compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0;
    }
    return good == 2;
}
} // namespace

void GenConnectionClass::Class_Initialize(bool next)
{
    // Read each time, so that a reconnect follows the settings as they are now.
    addresses_ = serverAddresses();
    const bool report = access_ == Access::Report;
    dbName_ = GenModule::ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client"));
    // After a login every connection, reports' too, is the user's own account: the
    // server holds his rights. Reports' sessions are still made read-only below.
    const QString user = ServerAccount::sessionAccount(dbName_);
    const QString password = ServerAccount::sessionPassword();
    openRefusal_ = QSqlError();

    kept_.clear(); // prepared on the session that closes now
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                          ? QSqlDatabase::database(connectionName_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName_);
    db.close();
    cluster_ = false;
    marked_ = false;
    mark_ = 0;
    markRaised_ = false;
    syncedReads_ = false;
    if (user.isEmpty()) {
        // No file holds an account: before a login there is nobody to log on as.
        lastError_ = openRefusal_ = QSqlError(QStringLiteral("Nobody is logged on, so there is no account to reach "
                                                             "the database with."),
                                              QString(), QSqlError::ConnectionError);
        return;
    }
    // The first that answers; after a break, the next one first.
    const int count = int(addresses_.size());
    const int first = next && current_ >= 0 ? (current_ + 1) % count : 0;
    QSqlError firstError;
    for (int k = 0; k < count; ++k) {
        const int i = (first + k) % count;
        const QString &address = addresses_.at(i);
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        db.setHostName(address.left(colon));
        db.setPort(address.mid(colon + 1).toInt());
        db.setDatabaseName(dbName_);
        db.setUserName(user);
        db.setPassword(password);
        // No client-side reconnect: a broken connection must be seen, not papered over.
        // An update reports the rows it matched, not only those it changed, so that
        // saving a row as it stands counts as done.
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;CLIENT_FOUND_ROWS;")
                             + ConnectionSecurity::connectOptions());
        if (!db.open()) {
            if (!firstError.isValid())
                firstError = db.lastError();
            continue;
        }
        bool cluster = false;
        if (!readyForWork(db, &cluster)) {
            db.close();
            if (!firstError.isValid())
                firstError = QSqlError(QStringLiteral("WSREP has not yet prepared node for application use"),
                                       QString(), QSqlError::ConnectionError, QStringLiteral("1047"));
            continue;
        }
        current_ = i;
        cluster_ = cluster;
        break;
    }
    if (!db.isOpen()) {
        lastError_ = firstError;
        return; // reported by the first statement
    }
    if (const QString refused = ConnectionSecurity::refusal(db); !refused.isEmpty()) {
        db.close();
        lastError_ = openRefusal_ = QSqlError(refused, refused, QSqlError::ConnectionError, QStringLiteral("2026"));
        return;
    }
    // The statements rely on the lenient dialect: no strict mode, no
    // ONLY_FULL_GROUP_BY, backslash escapes on.
    QSqlQuery q(db);
    const bool dialectSet = q.exec(QStringLiteral("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'"));
    // A window waits for another workstation's lock at most this long before it
    // is told; the server's default of 50 s, run again, would freeze it for minutes.
    if (access_ == Access::ReadWrite)
        q.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(kLockWaitSeconds));
    // The row itself is written by the session's first transaction: opening a
    // session writes nothing.
    if (access_ == Access::ReadWrite && cluster_) {
        sessionKey_ = QRandomGenerator::system()->generate64() >> 1;
        marked_ = q.exec(QStringLiteral("SELECT 1 FROM sessionmarks LIMIT 0"));
    }
    // A user's own account reads reports under a role that only reads: the one that
    // also reads the audit trail when he may, else the other.
    if (report && ServerAccount::sessionIsUsers() && !takeReadingRole(db)) {
        db.close();
        lastError_ = QSqlError(QStringLiteral("The connection could not take its reading role."), QString(),
                               QSqlError::ConnectionError);
        return;
    }
    if (access_ != Access::ReadWrite && !makeReadOnly(db)) {
        db.close();
        lastError_ = QSqlError(QStringLiteral("The connection could not be made read-only."), QString(),
                               QSqlError::ConnectionError);
        return;
    }
    // A report's query must not hold a window (and the server) for long, nor
    // wait long behind a writer. Its reads take no locks even where the server's
    // default isolation is SERIALIZABLE, which would lock every row read. Its
    // query was checked against the dialect set above.
    if (report
        && (!dialectSet || !q.exec(QStringLiteral("SET SESSION max_statement_time = %1").arg(reportStatementSeconds()))
            || !q.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(kReportLockWaitSeconds))
            || !q.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")))) {
        db.close();
        lastError_ = QSqlError(QStringLiteral("The report connection could not be given its limits."), QString(),
                               QSqlError::ConnectionError);
    }
}

bool GenConnectionClass::reportAccountSet() { return ServerAccount::hasSession(); }

int GenConnectionClass::reportStatementSeconds() { return reportSeconds.loadRelaxed(); }
void GenConnectionClass::setReportStatementSeconds(int seconds) { reportSeconds.storeRelaxed(seconds); }

bool GenConnectionClass::setSyncWait(bool on)
{
    if (!cluster_ || !isOpen())
        return false;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = %1").arg(on ? 1 : 0))) {
        // Inside a transaction this may be the first statement to hear that another
        // node's commit aborted it: the statements after it must not run on their own.
        handleFailure(q.lastError());
        return false;
    }
    syncedReads_ = on;
    return true;
}

GenConnectionClass::SyncedReads::SyncedReads(GenConnectionClass &c) : c_(c)
{
    set_ = !c_.syncedReads_ && c_.setSyncWait(true);
}

GenConnectionClass::SyncedReads::~SyncedReads()
{
    // A connection that broke meanwhile has a new session, which never had it.
    if (set_ && c_.syncedReads_)
        c_.setSyncWait(false);
}

void GenConnectionClass::syncReadsUntilNextTransaction()
{
    if (!syncedReads_)
        setSyncWait(true);
}

bool GenConnectionClass::takeReadingRole(QSqlDatabase &db)
{
    QString prefix = dbName_;
    prefix.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("''"));
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SET ROLE '%1/cap:readaudit'").arg(prefix))
           || q.exec(QStringLiteral("SET ROLE '%1/cap:read'").arg(prefix));
}

bool GenConnectionClass::makeReadOnly(QSqlDatabase &db)
{
    // Qt's MySQL driver always asks for several statements per call and offers no
    // option against it, so the session is told directly.
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0)
        return false;
    MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData());
    if (!mysql || mysql_set_server_option(mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0)
        return false;
    // The session default, not one transaction's: a DDL statement's implicit
    // commit would otherwise leave a READ ONLY transaction behind it.
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
}

QSqlDatabase GenConnectionClass::database() const { return QSqlDatabase::database(connectionName_, false); }

bool GenConnectionClass::isOpen() const { return database().isOpen(); }

GenConnectionClass::FailureKind GenConnectionClass::classify(const QString &code, bool connectionOpen)
{
    // 1370: a procedure the account may not run.
    static const QStringList refused = {QStringLiteral("1142"), QStringLiteral("1143"), QStringLiteral("1044"),
                                        QStringLiteral("1370")};
    // 2026: over TLS a connection the server dropped ends in a TLS error, not 2013.
    // 1927: the server killed the session.
    static const QStringList broken = {QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2005"),
                                       QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2026"),
                                       QStringLiteral("2055"), QStringLiteral("4031"), QStringLiteral("1927")};
    if (!connectionOpen || broken.contains(code))
        return FailureKind::Broken;
    if (refused.contains(code))
        return FailureKind::Refused;
    return FailureKind::Other;
}

RecordSetPtr GenConnectionClass::GetRecordSet(const QString &sql) { return run(sql, nullptr); }

RecordSetPtr GenConnectionClass::GetRecordSet(const QString &sql, const QVariantList &values)
{
    return run(sql, &values);
}

bool GenConnectionClass::saysNodeOutOfCluster(const QString &code, const QString &text)
{
    if (isNodeUnavailable(code))
        return true;
    // A conflict with another node's commit also speaks of wsrep, and is no reason
    // to leave the node: only the words of a node without its primary component count.
    static const QStringList codes = {QStringLiteral("1180"), QStringLiteral("1181"), QStringLiteral("1213"),
                                      QStringLiteral("1205"), QStringLiteral("1105"), QStringLiteral("1030"),
                                      QStringLiteral("1290")};
    static const QRegularExpression words(
        QStringLiteral("primary component|not yet prepared node|non-primary|wsrep_ready|"
                       "error 6 \"No such device or address\" during (COMMIT|ROLLBACK)"),
        QRegularExpression::CaseInsensitiveOption);
    return codes.contains(code) && words.match(text).hasMatch();
}

bool GenConnectionClass::isRetryable(const QString &code)
{
    return code == QLatin1String("1213") || code == QLatin1String("1205") || isNodeUnavailable(code);
}

namespace {
// Failures after which the server no longer holds the transaction (or may not).
bool endsTransaction(const QString &code, bool broken)
{
    return broken || GenConnectionClass::isRetryable(code) || code == QLatin1String("1180")
           || code == QLatin1String("1181") || code == QLatin1String("1047") || code == QLatin1String("4031");
}
} // namespace

RecordSetPtr GenConnectionClass::run(const QString &sql, const QVariantList *values)
{
    last_.reset();
    lastFailed_ = false;
    if (inTransaction_ && !lostCode_.isEmpty()) {
        // The server has ended this transaction: a statement now would run on its
        // own, outside it, and be committed by itself.
        lastFailed_ = true;
        lastBroken_ = false;
        return nullptr;
    }
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        // Never opened, or closed after a failed reconnect.
        QSqlError e = openRefusal_.isValid() ? openRefusal_ : db.lastError();
        if (!e.isValid() || e.text().trimmed().isEmpty())
            e = QSqlError(QStringLiteral("Operation is not allowed when the object is closed."), QString(),
                          QSqlError::ConnectionError);
        handleFailure(e);
        return nullptr;
    }
    QSqlQuery fresh(db);
    QSqlQuery *query = &fresh;
    bool ok;
    if (values) {
        auto kept = keep_ ? kept_.find(sql) : kept_.end();
        if (kept != kept_.end()) {
            query = &kept->second;
            ok = true;
        } else {
            query->setForwardOnly(true);
            ok = query->prepare(sql);
            if (ok && keep_) {
                if (kept_.size() >= 64)
                    kept_.clear();
                query = &kept_.try_emplace(sql, std::move(fresh)).first->second;
            }
        }
        if (ok) {
            int i = 0;
            for (const QVariant &v : *values) {
                // A null QString means empty text here; NULL is bound as an invalid QVariant.
                if (v.typeId() == QMetaType::QString && v.toString().isNull())
                    query->bindValue(i++, QStringLiteral(""));
                else
                    query->bindValue(i++, v);
            }
            ok = query->exec();
        }
    } else {
        fresh.setForwardOnly(true);
        ok = fresh.exec(sql);
    }
    QSqlQuery &q = *query;
    if (!ok) {
        const QSqlError error = q.lastError();
        kept_.erase(sql); // prepared again next time, whatever went wrong
        handleFailure(error);
        return nullptr;
    }
    if (q.isSelect())
        last_ = RecordSet::fromQuery(q);
    else
        last_ = RecordSet::closedSet(q.numRowsAffected(), q.lastInsertId());
    if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError) {
        // A result that broke off while it was being fetched.
        const QSqlError error = q.lastError();
        last_.reset();
        kept_.erase(sql);
        handleFailure(error);
        return nullptr;
    }
    if (query != &fresh)
        q.finish(); // ready to run again
    return last_;
}

void GenConnectionClass::handleFailure(const QSqlError &answer)
{
    QSqlError error = answer;
    if (!isNodeUnavailable(answer.nativeErrorCode())
        && saysNodeOutOfCluster(answer.nativeErrorCode(), answer.databaseText() + QLatin1Char(' ') + answer.driverText()))
        error = QSqlError(answer.driverText(), answer.databaseText(), answer.type(), QStringLiteral("1047"));
    lastFailed_ = true;
    lastError_ = error;
    const FailureKind kind = classify(error.nativeErrorCode(), database().isOpen());
    lastBroken_ = kind == FailureKind::Broken;
    if (inTransaction_ && lostCode_.isEmpty() && endsTransaction(error.nativeErrorCode(), lastBroken_))
        lostCode_ = error.nativeErrorCode().isEmpty() ? QStringLiteral("2013") : error.nativeErrorCode();
    // A savepoint gone means the transaction that set it was rolled back unreported.
    if (inTransaction_ && lostCode_.isEmpty() && cluster_ && error.nativeErrorCode() == QLatin1String("1305"))
        lostCode_ = QStringLiteral("1213");
    switch (kind) {
    case FailureKind::Refused:
        Platform::MsgBox(QStringLiteral("Your data access method resulted to an error. Please ensure the "
                                        "arguments are valid or the values are permited."),
                         Platform::vbInformation, QStringLiteral("Error on data access"));
        break;
    case FailureKind::Broken: {
        QString description = error.databaseText().trimmed();
        if (description.isEmpty())
            description = error.text().trimmed();
        if (addresses_.size() <= 1) {
            Platform::MsgBox(description + QLatin1String(kBrokenSentence), Platform::vbCritical,
                             QStringLiteral("Fatal error on data source"));
            Class_Initialize();
            lastError_ = error; // the caller wants the statement's failure, not the reconnect's
            GenModule::showSetupWizard();
            break;
        }
        // Another address may answer; only when none does is the set-up wizard needed.
        Class_Initialize(true);
        lastError_ = error;
        if (deferBrokenBox_ && isOpen())
            deferredBox_ = description + QLatin1String(kBrokenSentence);
        else
            Platform::MsgBox(description + QLatin1String(kBrokenSentence), Platform::vbCritical,
                             QStringLiteral("Fatal error on data source"));
        if (!isOpen())
            GenModule::showSetupWizard();
        break;
    }
    case FailureKind::Other:
        // The node left the cluster's primary component: the work goes on with the next.
        if (isNodeUnavailable(error.nativeErrorCode()) && addresses_.size() > 1) {
            Class_Initialize(true);
            lastError_ = error;
        }
        break;
    }
}

void GenConnectionClass::showDeferredBrokenBox()
{
    if (deferredBox_.isEmpty())
        return;
    const QString text = std::exchange(deferredBox_, QString());
    Platform::MsgBox(text, Platform::vbCritical, QStringLiteral("Fatal error on data source"));
}

bool GenConnectionClass::beginTrans()
{
    inTransaction_ = false;
    lostCode_.clear();
    if (syncedReads_)
        setSyncWait(false);
    // Statements after a rollback the server did not report then wait for our
    // ROLLBACK instead of being committed one by one.
    if (marked_ && !GetRecordSet(QStringLiteral("SET SESSION autocommit = 0")))
        return false;
    GetRecordSet(QStringLiteral("START TRANSACTION"));
    inTransaction_ = !lastFailed_;
    if (inTransaction_ && marked_) {
        if (!GetRecordSet(QStringLiteral("INSERT INTO sessionmarks (SessionKey, Mark) VALUES (?, 1) "
                                         "ON DUPLICATE KEY UPDATE Mark = Mark + 1"),
                          {sessionKey_})) {
            rollbackTrans();
            lastFailed_ = true;
            return false;
        }
        ++mark_;
        markRaised_ = true;
    }
    return !lastFailed_;
}

void GenConnectionClass::markUndone()
{
    if (std::exchange(markRaised_, false))
        --mark_;
}

// Whether the open transaction is still the one begun: by the mark where the
// session has one, else by the server's word. False when it could not be asked
// (the failure is recorded as usual).
bool GenConnectionClass::transactionStillOurs(bool *ours)
{
    RecordSetPtr rs = marked_ ? GetRecordSet(QStringLiteral("SELECT Mark = ? AS ours FROM sessionmarks "
                                                            "WHERE SessionKey = ?"),
                                             {mark_, sessionKey_})
                              : GetRecordSet(QStringLiteral("SELECT @@in_transaction = 1 AS ours"));
    if (!rs)
        return false;
    *ours = !rs->eof() && rs->field(QStringLiteral("ours")).toInt() == 1;
    return true;
}

// Whether the transaction that raised the session mark key to mark is stored, as
// a node of the primary component sees it after every commit of the cluster. The
// connection leaves a node that is not in that component for the next address.
// False when no such node answers.
bool GenConnectionClass::decidedOnPrimary(quint64 key, qint64 mark, bool *in, bool *leftNode)
{
    *leftNode = !isOpen() || sessionKey_ != key;
    if (!*leftNode) {
        QSqlDatabase db = database();
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
        q.exec(QStringLiteral("SET SESSION autocommit = 1"));
        bool cluster = false;
        if (!readyForWork(db, &cluster)) {
            *leftNode = true;
            Class_Initialize(true);
        }
    }
    if (!isOpen() || !cluster_)
        return false;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1")))
        return false;
    q.prepare(QStringLiteral("SELECT Mark FROM sessionmarks WHERE SessionKey = ?"));
    q.addBindValue(key);
    const bool read = q.exec();
    *in = read && q.next() && q.value(0).toLongLong() == mark;
    q.finish();
    if (!syncedReads_)
        q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 0"));
    if (read && *leftNode) {
        // The left session's row; nobody else will remove it.
        q.prepare(QStringLiteral("DELETE FROM sessionmarks WHERE SessionKey = ?"));
        q.addBindValue(key);
        q.exec();
    }
    return read;
}

void GenConnectionClass::setCommitObserver(CommitObserver observer) { commitObserver() = std::move(observer); }

bool GenConnectionClass::commitTrans()
{
    if (inTransaction_ && !lostCode_.isEmpty()) {
        lastFailed_ = true; // lastError_ still holds what ended it
        lastBroken_ = false;
        return false;
    }
    if (inTransaction_) {
        // A transaction the server ended by itself must not be taken for committed work.
        bool ours = false;
        if (!transactionStillOurs(&ours)) {
            if (lastBroken_)
                inTransaction_ = false; // gone with its session, and nothing of it committed
            return false;
        }
        if (!ours) {
            // On a cluster, a write set of another node that conflicted with this
            // transaction rolled it back: a deadlock, to be run again.
            lostCode_ = cluster_ ? QStringLiteral("1213") : QStringLiteral("1180");
            lastError_ = QSqlError(cluster_ ? QStringLiteral("Deadlock found when trying to get lock; try restarting "
                                                             "transaction")
                                            : QStringLiteral("The transaction was ended by the server before it "
                                                             "was committed."),
                                   QString(), QSqlError::TransactionError, lostCode_);
            lastFailed_ = true;
            lastBroken_ = false;
            return false;
        }
    }
    const quint64 key = sessionKey_;
    const qint64 mark = mark_;
    const bool markedCluster = marked_ && cluster_;
    if (commitObserver())
        commitObserver()(CommitMoment::Before, *this);
    GetRecordSet(QStringLiteral("COMMIT"));
    // Committed or rolled back, the transaction is over once COMMIT was sent; what
    // follows (asking whether the work is in) runs on its own.
    inTransaction_ = false;
    if (!lastFailed_ && commitObserver() && commitObserver()(CommitMoment::Committed, *this)) {
        // What the client sees when the server's answer never arrives.
        kept_.clear();
        database().close();
        last_.reset();
        handleFailure(QSqlError(QStringLiteral("Lost connection to server during query"),
                                QStringLiteral("Lost connection to server during query"),
                                QSqlError::ConnectionError, QStringLiteral("2013")));
    }
    if (markedCluster && lastFailed_ && !lastBroken_) {
        // A node that has just left the cluster refuses a COMMIT that the others may
        // have taken: only a node of the primary component can tell.
        QSqlError refusal = lastError_;
        const bool sameSession = isOpen() && sessionKey_ == key;
        bool in = false, leftNode = false;
        if (!decidedOnPrimary(key, mark, &in, &leftNode)) {
            // Nobody can tell now: as when the answer was lost.
            lastError_ = refusal;
            lastFailed_ = true;
            lastBroken_ = true;
            return false;
        }
        if (sameSession && !leftNode) {
            if (in)
                markRaised_ = false;
            else
                markUndone();
        }
        if (in) {
            lastFailed_ = false;
            return true;
        }
        if (leftNode && !isRetryable(refusal.nativeErrorCode()))
            refusal = QSqlError(refusal.driverText(), refusal.databaseText(), refusal.type(), QStringLiteral("1047"));
        lastError_ = refusal;
        lostCode_ = refusal.nativeErrorCode();
        lastFailed_ = true;
        lastBroken_ = false;
        return false;
    }
    // A broken connection took the transaction, and the mark, with its session.
    if (marked_ && isOpen() && !lastBroken_) {
        // The mark tells what COMMIT did: a refused COMMIT may still have committed,
        // and a rollback unreported during the check before it leaves COMMIT an
        // empty transaction to commit (the work is not in, nothing else went with it).
        const bool refused = lastFailed_;
        const QSqlError refusal = lastError_;
        bool in = false;
        const bool read = transactionStillOurs(&in);
        if (refused)
            GetRecordSet(QStringLiteral("ROLLBACK"));
        GetRecordSet(QStringLiteral("SET SESSION autocommit = 1"));
        if (read ? in : !refused) {
            markRaised_ = false;
            lastFailed_ = false;
            return true;
        }
        markUndone();
        lastError_ = refused ? refusal
                             : QSqlError(QStringLiteral("Deadlock found when trying to get lock; try restarting "
                                                        "transaction"),
                                         QString(), QSqlError::TransactionError, QStringLiteral("1213"));
        lastFailed_ = true;
        lastBroken_ = false;
        return false;
    }
    return !lastFailed_;
}

bool GenConnectionClass::rollbackTrans()
{
    const QSqlError kept = lastError_;
    const bool lost = !lostCode_.isEmpty();
    inTransaction_ = false;
    if (!isOpen())
        return true; // the transaction went with its session
    GetRecordSet(QStringLiteral("ROLLBACK"));
    markUndone();
    const bool rolledBack = !lastFailed_;
    if (marked_ && isOpen())
        GetRecordSet(QStringLiteral("SET SESSION autocommit = 1"));
    lastFailed_ = !rolledBack;
    if (lost && rolledBack)
        lastError_ = kept; // the caller still asks why the transaction ended
    return !lastFailed_;
}
