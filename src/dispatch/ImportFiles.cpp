/*
 * Guards the storing of an import file: it moves the file into a folder that belongs to this
 * process, recognises content that was imported before, and supplies steps for the storing
 * transaction. Claims rest on renames that never replace a file and on an owner.lock in each claim
 * folder, held by the process and listed in heldLocks under claimsMutex. A folder whose lock can
 * be taken was left by a process that ended; takeLeftFolders hands it out for settling and
 * releaseLeftFolder gives it back. Identity rests on the size and hash of normalised content, so a
 * file's name does not matter.
 */
#include "dispatch/ImportFiles.h"

#include "core/AuditActions.h"
#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "dispatch/ImportWithoutSeries.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ImportFiles {

namespace {
std::function<void(int, GenConnectionClass &)> &attemptObserver()
{
    static std::function<void(int, GenConnectionClass &)> observer;
    return observer;
}
} // namespace

bool ProgressPace::due(int done, int total)
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    const qint64 now = clock.elapsed();
    // The first and the last item are due whatever the time, so a display starts at once and ends
    // on the total. In between, kProgressMs must have passed since the last due call; a negative
    // last_ makes the call due as well.
    if (done > 1 && done < total && last_ >= 0 && now - last_ < kProgressMs)
        return false;
    last_ = now;
    return true;
}

QString brokenEveryTimeText(const QString &path, const QString &serverWords, const QString &where)
{
    // The server's words are added after the last arg, so a percent sign in them is not taken for
    // a place marker.
    return QStringLiteral("The connection to the database server broke while the file %1 was being stored, and again "
                          "each time it was stored anew (%2 tries). Nothing of the file was stored (0 orders); %3")
               .arg(QDir::toNativeSeparators(path))
               .arg(kAttempts)
               .arg(where.isEmpty() ? QStringLiteral("it can be imported again once the server answers.") : where)
           + (serverWords.isEmpty() ? QString() : QStringLiteral("\n\nThe server's words: ") + serverWords);
}

bool setIsolation(GenConnectionClass &conn)
{
    // The level belongs to the server session, so a new connection needs it set again.
    return bool(conn.GetRecordSet(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")));
}

void beforeAttempt(int attempt, GenConnectionClass &conn)
{
    // Later tries wait longer, with a random part so that programs which collided do not meet
    // again in step: try 3 waits 60 to 119 ms.
    if (attempt > 1)
        QThread::msleep(20 * attempt + QRandomGenerator::global()->bounded(20 * attempt));
    if (attemptObserver())
        attemptObserver()(attempt, conn);
}

void setAttemptObserver(std::function<void(int, GenConnectionClass &)> observer)
{
    attemptObserver() = std::move(observer);
}

QByteArray identityContent(const QByteArray &content)
{
    QByteArray text;
    text.reserve(content.size());
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content.at(i);
        // CRLF and a lone CR each become one LF, so both forms of a line end hash alike.
        if (c == '\r') {
            text.append('\n');
            if (i + 1 < content.size() && content.at(i + 1) == '\n')
                ++i;
        } else {
            text.append(c);
        }
    }
    // Blank lines at the end are no lines to the readers.
    qsizetype end = text.size();
    // Walks back line by line while the last one is blank. For "a", LF, blank, LF the end moves
    // from 4 to 3 and then to 1, which leaves "a".
    for (qsizetype lineEnd = text.size(); lineEnd > 0;) {
        const qsizetype start = text.lastIndexOf('\n', lineEnd - 1) + 1;
        if (!text.mid(start, lineEnd - start).trimmed().isEmpty())
            break;
        end = start > 0 ? start - 1 : 0;
        lineEnd = end;
    }
    text.truncate(end);
    // One line end closes the text whether or not the file had one; content made of blank lines
    // only stays empty.
    if (!text.isEmpty())
        text.append('\n');
    return text;
}

FileIdentity FileIdentity::of(const QString &name, const QByteArray &content)
{
    // A copy that differs only in its line ends or in blank lines at its end
    // holds the same orders: it is the same file.
    const QByteArray text = identityContent(content);
    // The size is that of the normalised text, so FileSize in the table can differ from the size
    // on disk.
    return {name, text.size(), QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex())};
}

Stored identityStored(GenConnectionClass &conn, const FileIdentity &id, int *linesStored)
{
    // The name is left out: a file copied or renamed is the same file. On a
    // cluster, a node that is behind must not answer "not imported".
    GenConnectionClass::SyncedReads synced(conn);
    // The aggregates give one row even when nothing matches: n is then 0 and storedLines NULL,
    // which reads as 0.
    RecordSetPtr rs = conn.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n, MAX(LinesStored) AS storedLines FROM "
                                                       "importedfiles WHERE ContentHash = ? AND FileSize = ?"),
                                        {id.hash, id.size});
    // A failed query must not pass for No, or a file that is already stored could be stored again.
    if (!rs)
        return Stored::Unknown;
    if (linesStored)
        *linesStored = rs->field(QStringLiteral("storedLines")).toInt();
    return rs->field(QStringLiteral("n")).toInt() > 0 ? Stored::Yes : Stored::No;
}

bool storeIdentity(GenConnectionClass &conn, const FileIdentity &id, int lines, const QString &user)
{
    return bool(conn.GetRecordSet(QStringLiteral("INSERT INTO importedfiles (FileName, FileSize, ContentHash, "
                                                 "LinesStored, DateImported, ImportedBy) VALUES (?, ?, ?, ?, NOW(), ?)"),
                                  {id.name, id.size, id.hash, lines, user}));
}

bool writeAudit(GenConnectionClass &conn, const QString &user, const QString &path, const QStringList &orderIds)
{
    constexpr int kListed = 50;
    // Up to 50 ids are listed in full; from 51 on only the first and the last are named. An empty
    // list takes the join, so first() is not called on it.
    const QString ids = orderIds.size() <= kListed
                            ? orderIds.join(QStringLiteral(", "))
                            : orderIds.first() + QStringLiteral(" to ") + orderIds.last();
    const QString details = QStringLiteral("File %1: %2 orders stored (%3)")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(orderIds.size())
                                .arg(ids);
    return bool(conn.GetRecordSet(
        QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES (?, ?, ?)"),
        {user, QLatin1String(AuditAction::ImportedOrders), details}));
}

qsizetype lineStart(const QByteArray &content, int line)
{
    qsizetype pos = 0;
    for (int n = 1; n < line && pos < content.size(); ++n) {
        while (pos < content.size() && content.at(pos) != '\r' && content.at(pos) != '\n')
            ++pos;
        if (pos < content.size() && content.at(pos) == '\r' && pos + 1 < content.size() && content.at(pos + 1) == '\n')
            ++pos;
        ++pos;
    }
    // A last line without an end leaves pos one beyond the content, hence the limit; a line past
    // the end gives the content's size.
    return std::min(pos, content.size());
}

bool writeNew(const QString &path, const QByteArray &content)
{
    // commit would replace a file that stands at path, so an existing one is refused first.
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    // QSaveFile writes to a temporary file and puts it at path only on commit, so a failed write
    // leaves no half file there.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

bool moveNew(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    // The flag makes the test for a taken target and the rename one step. A taken target fails
    // with EEXIST, and errno must reach the callers unchanged, as claimFile and moveExact decide
    // by it.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second name, then the first one dropped.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// Archives path as target if it still holds content. The move comes before the comparison, so what
// is compared is the file that was moved and not whatever stands at path by then. On true with
// foreign set, target was written anew from content and foreign names the place of the other file;
// on false with foreign empty, the first move failed.
bool moveExact(const QString &path, const QByteArray &content, const QString &target, QString *foreign)
{
    foreign->clear();
    if (!moveNew(path, target))
        return false;
    QFile moved(target);
    if (moved.open(QIODevice::ReadOnly) && moved.size() == content.size() && moved.readAll() == content)
        return true;
    moved.close();
    // Another file was put at the path after the read: it is left to be imported on its own.
    const QFileInfo info(path);
    QString back = info.absoluteFilePath();
    // The other file goes back to its old name or, if that is taken by now, to orders(2).csv,
    // orders(3).csv and so on. An error other than a taken name ends the search.
    for (int i = 2; !moveNew(target, back); ++i) {
        if (errno != EEXIST || i > 1000) {
            *foreign = target; // stays under the archive name; the message says where
            return false;
        }
        back = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('(') + QString::number(i)
               + QLatin1Char(')') + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    }
    *foreign = back;
    return writeNew(target, content);
}

namespace {

const QString kLockName = QStringLiteral("owner.lock");

QString claimsRoot() { return ImportWithoutSeries::watchedFolderPath() + QStringLiteral("/importing"); }

QString hostPrefix()
{
    // A process id is unique on one machine only, so the host name goes before it; a slash in it
    // would split the folder name.
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QLatin1Char('_'));
    return (host.isEmpty() ? QStringLiteral("host") : host) + QLatin1Char('-');
}

QMutex &claimsMutex()
{
    static QMutex m;
    return m;
}

// Every lock this program holds, by folder: its own claim folder, and the left
// folders it is settling.
QHash<QString, std::shared_ptr<QLockFile>> &heldLocks()
{
    // Read and changed only with claimsMutex held. An entry keeps its lock alive; removing the
    // last pointer to it runs the deleter set in lockFolder.
    static QHash<QString, std::shared_ptr<QLockFile>> locks;
    return locks;
}

// Takes the folder's lock when its program no longer runs; the lock never ages,
// so a live program keeps its folder however long it imports.
std::shared_ptr<QLockFile> lockFolder(const QString &folder)
{
    std::shared_ptr<QLockFile> lock(new QLockFile(folder + QLatin1Char('/') + kLockName), [](QLockFile *l) {
        if (QFileInfo::exists(l->fileName())) {
            delete l;
            return;
        }
        // Its folder was removed meanwhile: nothing is left to unlock, and unlocking would complain.
        static auto *gone = new QList<QLockFile *>;
        gone->append(l);
    });
    lock->setStaleLockTime(0);
    // Does not wait: a lock held by a running process gives null at once. The lock file of a
    // process that ended is still taken over with a stale time of 0, as QLockFile checks the
    // process id as well.
    return lock->tryLock(0) ? lock : nullptr;
}

} // namespace

QString claimFolder()
{
    const QString folder =
        claimsRoot() + QLatin1Char('/') + hostPrefix() + QString::number(QCoreApplication::applicationPid());
    // Held across the lookup and the locking: otherwise a second thread could find the lock taken
    // by this very process and get an empty path.
    QMutexLocker hold(&claimsMutex());
    if (heldLocks().contains(folder) && QFileInfo(folder).isDir())
        return folder;
    if (!QDir().mkpath(folder))
        return QString();
    // Left by a killed program that had the same process id: settled as any left folder.
    auto lock = lockFolder(folder);
    if (!lock)
        return QString();
    heldLocks().insert(folder, lock);
    return folder;
}

// Moves path into this process's claim folder and returns its new place. An empty result means no
// claim was made; gone then tells whether that was because the file is no longer there.
QString claimFile(const QString &path, bool *gone)
{
    *gone = false;
    const QString folder = claimFolder();
    if (folder.isEmpty())
        return QString();
    const QString name = QFileInfo(path).fileName();
    for (int i = 1; i < 1000; ++i) {
        // A taken name is followed by 2-orders.csv, 3-orders.csv and so on. A file that is itself
        // called owner.lock gets an underscore in front, so that it cannot stand in the lock
        // file's place.
        const QString target = folder + QLatin1Char('/') + (i == 1 ? QString() : QString::number(i) + QLatin1Char('-'))
                               + (name == kLockName ? QStringLiteral("_") + name : name);
        if (moveNew(path, target))
            return target;
        // ENOENT can come from either side of the rename, so path is looked at again: gone is set
        // only when the file itself is missing.
        if (errno == ENOENT) {
            *gone = !QFileInfo::exists(path);
            if (*gone)
                return QString();
        } else if (errno != EEXIST) {
            return QString();
        }
    }
    return QString();
}

// The locks of the returned folders stay held until releaseLeftFolder is called for each, which
// keeps other processes from settling the same files.
QStringList takeLeftFolders()
{
    QStringList taken;
    const QString own = hostPrefix() + QString::number(QCoreApplication::applicationPid());
    QMutexLocker hold(&claimsMutex());
    const QStringList folders = QDir(claimsRoot()).entryList({hostPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : folders) {
        const QString folder = claimsRoot() + QLatin1Char('/') + name;
        if (heldLocks().contains(folder))
            continue; // this program's own, or being settled here already
        if (name == own) {
            // Left by a killed program that had this process id: take it as this program's own.
            if (auto lock = lockFolder(folder)) {
                // claimFolder finds this entry and uses the folder without trying to lock it a
                // second time.
                heldLocks().insert(folder, lock);
                taken << folder;
            }
            continue;
        }
        // Fails for a folder whose process still runs, which is then passed over.
        if (auto lock = lockFolder(folder)) {
            heldLocks().insert(folder, lock);
            taken << folder;
        }
    }
    return taken;
}

void releaseLeftFolder(const QString &folder)
{
    QMutexLocker hold(&claimsMutex());
    const QString own = claimsRoot() + QLatin1Char('/') + hostPrefix() + QString::number(QCoreApplication::applicationPid());
    if (folder == own)
        return; // kept for this program's own claims
    // Listed before the unlocking, which deletes the lock file: owner.lock alone in the list means
    // that no claimed file is left and the folder can go. Hidden entries count too, and a folder
    // that still holds something stays for a later takeLeftFolders.
    const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    heldLocks().remove(folder); // unlocks
    if (files == QStringList{kLockName})
        QDir(folder).removeRecursively();
}

// Keeps no lock, unlike takeLeftFolders, so another process may take the folder before the caller
// acts on the answer.
bool leftFoldersExist()
{
    const QString own = hostPrefix() + QString::number(QCoreApplication::applicationPid());
    const QStringList folders = QDir(claimsRoot()).entryList({hostPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    QMutexLocker hold(&claimsMutex());
    for (const QString &name : folders) {
        const QString folder = claimsRoot() + QLatin1Char('/') + name;
        if (heldLocks().contains(folder))
            continue;
        QLockFile probe(folder + QLatin1Char('/') + kLockName);
        probe.setStaleLockTime(0);
        if (probe.tryLock(0))
            return true; // unlocked again as probe ends
    }
    return false;
}

QString restFileName(const QString &fileName, int line)
{
    const QFileInfo info(fileName);
    return info.completeBaseName() + QStringLiteral(" from line ") + QString::number(line)
           + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
}

std::optional<QByteArray> readChosenFile(const QString &path, QString *why)
{
    using namespace ImportWithoutSeries;
    // A device or a pipe would be read without end (a pipe even blocks the opening).
    if (const auto refused = QFileInfo::exists(path) ? unreadableFile(path, false) : std::nullopt) {
        *why = *refused;
        return std::nullopt;
    }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("it does not exist or cannot be opened");
        return std::nullopt;
    }
    // Asks for one byte more than is allowed: getting it proves the file too large without reading
    // the rest.
    const QByteArray content = file.read(kMaxFileBytes + 1);
    if (content.size() > kMaxFileBytes) { // grown since it was looked at
        *why = QStringLiteral("it is larger than %1 MiB").arg(kMaxFileBytes / (1024 * 1024));
        return std::nullopt;
    }
    return withoutByteOrderMark(content);
}

bool beginLocked(GenConnectionClass &conn, const QStringList &branches)
{
    if (!conn.beginTrans())
        return false;
    try {
        // A failure here arrives as an exception and is turned into the same false as a failed
        // begin, so callers have one result to test.
        Transaction::lockNumbering(conn, branches);
    } catch (const VbError &) {
        return false;
    }
    return true;
}

// The reference is used again in the destructor, so the connection must outlive this object.
DeferredBrokenBox::DeferredBrokenBox(GenConnectionClass &c) : c_(c) { c_.deferBrokenBox(true); }

DeferredBrokenBox::~DeferredBrokenBox()
{
    // Deferral ends with the scope, and what is still held back is dropped, so a caller who needs
    // it must act before then.
    c_.deferBrokenBox(false);
    c_.dropDeferredBrokenBox();
}

} // namespace ImportFiles
