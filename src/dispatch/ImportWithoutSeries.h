#pragma once
// Orders without cheque numbers, read from delimited text files (chosen by hand or
// dropped into the watched folder) and stored as pending, unauthorised orders.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class GenConnectionClass;
class QFileInfo;

namespace ImportWithoutSeries {

// The lines of a file as the reader sees them: CR, LF or CR LF end a line, and
// a terminator at the very end does not open another (empty) line.
QStringList splitLines(const QString &text);

// The nine fields of one line: its first character is skipped and every field
// is followed by the delimiter. Nothing when a delimiter is missing.
std::optional<QStringList> parseLine(const QString &line, const QString &delimiter);

// Why a line's nine fields cannot be stored as they stand, naming the field:
// a text wider than its column, a number that is not a whole number above zero
// or whose cheque count leaves the 32-bit range, a required field left empty,
// a control character, or a date that is not year-month-day. Nothing when the
// line is sound.
std::optional<QString> lineFault(const QStringList &fields);

// The bytes of a file without a UTF-8 byte-order mark at its start.
QByteArray withoutByteOrderMark(const QByteArray &content);

// The largest file an import reads (also named in the README).
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

// Why the file at path is not read: not a regular file (a link, a device, a
// pipe), or larger than kMaxFileBytes. Links are refused only when asked, as
// a file chosen by hand may well be one.
std::optional<QString> unreadableFile(const QString &path, bool refuseLinks);

// "Small" up to 25 leaves, "Medium" up to 50, "Large" above.
QString leavesSizeClass(double leaves);

// archive/<year>/<month> below the file's folder, and the name: day, hour,
// minute and second without leading zeros, then the file's own name.
QString importArchiveFolder(const QString &filePath, const QDateTime &when);
QString importArchiveName(const QString &fileName, const QDateTime &when);

// "<data folder>/fileorders", and the folder its refused files are moved to.
QString watchedFolderPath();
QString failedFolderPath();

// A path in folder that is not taken yet: the name itself, else "name(2).ext", ...
QString freePath(const QString &folder, const QString &fileName);

// The account type, currency and book size of the clients that an import
// registers in the working branch: the settings ImportAccountType,
// ImportCurrency and ImportBookSize, these when absent or empty.
struct NewClient {
    QString accountType = QStringLiteral("CURRENT");
    QString currency = QStringLiteral("KENYA SHILLINGS");
    QString bookSize = QStringLiteral("Large");
    static NewClient fromSettings();
};

// The login values an import works with, taken as it starts: the working branch
// may be switched while a file is imported on another thread.
struct LoginValues {
    QString sortCode, bankInitials, seriesType, currentUser;
    // What a client new to the working branch is registered with.
    NewClient newClient = NewClient{};
    // From the login state and the settings, on the window's thread.
    static LoginValues current();
};

// True while a file is being imported; a second import does not start meanwhile.
bool isRunning();
// Takes the one import that may run at a time, from any thread: false while
// another holds it. The holder imports with importFile and then releases it.
bool claim();
void release();
// What an import says of a file of the watched folder that is gone before it
// could be claimed: the watched folder's run says nothing (another program took
// it), a file chosen by hand is "File not found".
enum class WhenGone { Tell, Quiet };
// The import of one file for a caller that holds the claim, on the caller's
// thread and on a connection made there; shows its own messages. A file of the
// watched folder is first moved into this program's claim folder
// (ImportFiles::claimFile) and read, archived or set aside from there; a file
// chosen elsewhere is read once, and what is archived is checked to be what
// was read. Files left claimed by a killed program are settled first.
// What a window hears of a running import and how it stops it, both called on
// the import's thread: lines done of the file's lines (the first, the last, and
// at most every ImportFiles::kProgressMs between), and whether to stop before
// the next line. A stopped import stores nothing.
struct Progress {
    std::function<void(const QString &path, int done, int total)> linesDone;
    std::function<bool()> stopRequested;
};
void importFile(const QString &path, const QString &delimiter, const LoginValues &login,
                WhenGone whenGone = WhenGone::Tell, const Progress &progress = {});

// Files claimed by a program of this host that no longer runs: each is
// archived when the server holds its orders (its stored lines kept, the rest
// set aside in failed/), put back into the watched folder when it holds none,
// and left for the next start when the server cannot be asked.
bool leftClaimsExist();
void settleLeftClaims();
void settleLeftClaims(GenConnectionClass &connection);
// False when the server could not be asked.
bool settleLeftFile(GenConnectionClass &connection, const QFileInfo &file);

// Called after each line has been worked out, where window events are let run.
// Tests use it to act in the middle of a file.
void setLineObserver(std::function<void(int lineNumber, GenConnectionClass &connection)> observer);
// The moment the archive name is taken from; an empty function restores the clock.
void setClock(std::function<QDateTime()> now);

} // namespace ImportWithoutSeries

namespace GenModule {

// Imports the file at path with the given field delimiter, shows its own
// messages, and always returns an empty text. Does nothing while another
// import is running.
QString receiveOrdersWithoutSeries(QString path, QString delimiter);

} // namespace GenModule
