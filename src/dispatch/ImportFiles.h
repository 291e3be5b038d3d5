#pragma once
// What both text-order imports know about a file as a whole: its identity in
// importedfiles, which keeps a file from being stored twice, and the pieces a
// stopped file is cut into.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class GenConnectionClass;

namespace ImportFiles {

// A file's content as its identity reads it: every line end (CR LF, CR, LF) as
// LF, the blank lines at its end left out, and the last line ended.
QByteArray identityContent(const QByteArray &content);

// What an import file is recorded under in importedfiles: its own name, and the
// size and hash of its identityContent. It is known by its size and hash alone.
struct FileIdentity {
    QString name;
    qint64 size = 0;
    QString hash;
    static FileIdentity of(const QString &name, const QByteArray &content);
};

enum class Stored { Yes, No, Unknown };

// Whether the file's orders are stored already; Unknown when the server could
// not be asked (its box was shown). The one read that decides what became of a
// file after a failure; *linesStored, when given, is how many of its lines are in.
Stored identityStored(GenConnectionClass &conn, const FileIdentity &id, int *linesStored = nullptr);

// Starts a file's transaction with the numbering lock of its branches, first, so
// that every read after it sees what the others committed before it. False when
// either failed (the connection tells why).
bool beginLocked(GenConnectionClass &conn, const QStringList &branches);
// Inside the import's transaction, so that the identity and the orders are
// stored together or not at all.
bool storeIdentity(GenConnectionClass &conn, const FileIdentity &id, int lines, const QString &user);

// The audit line of an import, in its transaction: the file, how many orders
// it stored and their identifiers (the first and the last when there are many).
bool writeAudit(GenConnectionClass &conn, const QString &user, const QString &path, const QStringList &orderIds);

// How often a running import tells its window how far it is.
constexpr int kProgressMs = 50;
// True for the first line, the last one, and then at most every kProgressMs.
class ProgressPace {
public:
    bool due(int done, int total);

private:
    qint64 last_ = -1;
};

// Where line (from 1) starts in content, read with the same line ends as the
// line reader.
qsizetype lineStart(const QByteArray &content, int line);

// Writes a file that does not exist yet; false when it exists or cannot be written.
bool writeNew(const QString &path, const QByteArray &content);

// Renames from to to in one step, never over a file that stands at to; no copy
// is made when the two lie on different file systems. False when from is gone
// (errno ENOENT), to is taken, or the rename fails.
bool moveNew(const QString &from, const QString &to);

// Moves the file at path to target and checks that it is the file whose
// content was read: when another file was put at path meanwhile, that one is
// moved back beside it (to path when free, *foreign tells where), and content
// is written to target instead. False when nothing could be moved or written.
bool moveExact(const QString &path, const QByteArray &content, const QString &target, QString *foreign);

// The folder into which this running program claims the files it imports from
// the watched folder, inside the watched folder so that the claim is one
// rename: "importing/<host>-<process id>", held by a lock file while the
// program runs. Made (and locked) on first use; empty when it cannot be.
QString claimFolder();
// Moves a file of the watched folder into the claim folder, so that no other
// program reads or moves it and a file put at its path later is a new file.
// The path it now has, or empty (*gone when another program took it first).
QString claimFile(const QString &path, bool *gone);
// The claim folders of this host whose program no longer runs (killed), each
// locked by this program until released with releaseLeftFolder. Another host's
// folders are left to that host.
QStringList takeLeftFolders();
void releaseLeftFolder(const QString &folder);
// Whether takeLeftFolders would find any, without taking them.
bool leftFoldersExist();

// "<name> from line N.<ext>": the lines of a stopped file from its bad line on.
QString restFileName(const QString &fileName, int line);

// A connection that broke while a file was being stored (before its COMMIT)
// and opened again has stored nothing of it: the file is stored again from its
// start. What the user is told when it broke every time.
// where says what becomes of the file, when it is more than that it can be
// imported again.
QString brokenEveryTimeText(const QString &path, const QString &serverWords, const QString &where = QString());
// The session's isolation for a file's transaction, set again on a connection
// that was opened again: row locks only, no gap locks, while the lines are planned.
bool setIsolation(GenConnectionClass &conn);

// How often a file whose transaction lost a deadlock or a lock wait to another
// workstation, or whose connection broke, is stored again from its start, in all.
constexpr int kAttempts = 4;
// Before each attempt at storing a file (from 1): a short pause after a lost
// one, so that two losers do not meet again at once.
void beforeAttempt(int attempt, GenConnectionClass &conn);
// While it lives, a connection that breaks and opens again on another address keeps
// its box back: it is said only when the file could not be stored anew.
class DeferredBrokenBox {
public:
    explicit DeferredBrokenBox(GenConnectionClass &c);
    ~DeferredBrokenBox();
    DeferredBrokenBox(const DeferredBrokenBox &) = delete;
    DeferredBrokenBox &operator=(const DeferredBrokenBox &) = delete;

private:
    GenConnectionClass &c_;
};
// Called before each attempt, on the import's thread and connection. Tests use
// it to make the session's lock waits short and to count the attempts.
void setAttemptObserver(std::function<void(int attempt, GenConnectionClass &connection)> observer);

// The content of a file chosen by hand, without a UTF-8 byte-order mark, or why
// it is not read (not a regular file, too large, cannot be opened).
std::optional<QByteArray> readChosenFile(const QString &path, QString *why);

} // namespace ImportFiles
