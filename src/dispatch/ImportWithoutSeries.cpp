// One file without series: framed into lines, planned line by line and stored
// in one transaction, then archived (or, from the watched folder, set aside).
// The transaction takes the numbering lock of the branches the file touches
// first; when the server ends it (a deadlock, a lock wait), the file is planned
// and stored again from its start.
#include "dispatch/ImportWithoutSeries.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Settings.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "dispatch/ImportFiles.h"
#include "dispatch/ImportPlan.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cerrno>

namespace ImportWithoutSeries {

namespace {

std::atomic<bool> running{false};

std::function<void(int, GenConnectionClass &)> &lineObserver()
{
    static std::function<void(int, GenConnectionClass &)> observer;
    return observer;
}

std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}

const QString kErrorTitle = QStringLiteral("System Encountered An Error");

using ImportFiles::FileIdentity;
using ImportFiles::identityStored;
using ImportFiles::lineStart;
using ImportFiles::Stored;
using ImportFiles::storeIdentity;
using ImportFiles::writeNew;

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// Blank lines at a file's end are no lines of it.
QStringList withoutBlankEnd(QStringList lines)
{
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

bool inWatchedFolder(const QString &path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath()
           == QFileInfo(watchedFolderPath()).canonicalFilePath();
}

// source is where the file was chosen or dropped, and what the messages name;
// path is where it is read and moved from: the program's claim folder when it
// was claimed from the watched folder, else source itself.
class FileImport {
public:
    FileImport(GenConnectionClass &connection, QString source, QString path, bool claimed, QString delimiter,
               QByteArray content, LoginValues login, const Progress &progress)
        : conn_(connection), login_(std::move(login)), progress_(progress), source_(std::move(source)), path_(std::move(path)),
          claimed_(claimed), delimiter_(std::move(delimiter)), content_(std::move(content)),
          lines_(withoutBlankEnd(splitLines(Platform::decodeCp1252(content_)))),
          identity_(FileIdentity::of(QFileInfo(source_).fileName(), content_))
    {
    }
    void run();
    // A claimed file that was neither archived nor set aside goes back to the
    // watched folder (under a free name should a new file stand at its old
    // one); returns where the file waits.
    QString putBack();

private:
    // How one attempt at storing the file ended.
    enum class End {
        Stored, // committed, with the lines before failure_ (all when there is none)
        Told,   // its box is shown; the file stays where it is
        Busy,   // lost a deadlock or a lock wait: rolled back, to be tried again
    };
    End storeOnce(const QVector<QStringList> &fields, const std::optional<Failure> &badFrame,
                  const QStringList &branches);
    End commit();
    End abandon(const Failure &failure);
    std::optional<Failure> planLines(const QVector<QStringList> &fields);
    void finish();
    void reportBroken(const Failure &failure);
    void archiveStoredBefore();
    void archiveEmpty();
    bool watched() const;
    QDateTime now() const;
    int storedLines() const { return failure_ ? failure_->line - 1 : int(lines_.size()); }
    // Moves exactly the file that was read to target; a file put at its path
    // meanwhile is left there (foreign_ tells where).
    bool take(const QString &target);
    bool removeRead();
    // Where the file waits when nothing of it was stored, for the messages.
    QString waitText(bool unknown = false);
    QString foreignText() const;

    GenConnectionClass &conn_;
    const LoginValues login_;
    const Progress &progress_;
    bool cancelled_ = false;
    void reportCancelled();
    QString source_, path_;
    const bool claimed_;
    QString delimiter_;
    QByteArray content_;
    QStringList lines_;
    FileIdentity identity_;
    // Made again for each attempt, with every client change and order held for the file.
    std::optional<Statements> statements_;
    std::optional<RowWriter> rows_;
    // What the attempt that stored the file leaves to the file's moves.
    std::optional<Failure> failure_;
    QString archived_;
    QDateTime when_;
    // The answer to COMMIT was lost and the server said the file is in.
    bool answerLost_ = false;
    // The connection broke and opened again: the file is stored anew.
    std::optional<Failure> broken_;
    QString foreign_;
    bool putBack_ = false;
};

QString FileImport::putBack()
{
    if (!claimed_ || putBack_ || !QFileInfo::exists(path_))
        return path_;
    const QString folder = QFileInfo(source_).absolutePath();
    const QString name = QFileInfo(source_).fileName();
    for (int i = 0; i < 100; ++i) {
        const QString target = freePath(folder, name);
        if (ImportFiles::moveNew(path_, target)) {
            path_ = target;
            putBack_ = true;
            return target;
        }
        if (errno != EEXIST)
            break;
    }
    return path_; // stays claimed; settled as a left file once this program has ended
}

QString FileImport::waitText(bool unknown)
{
    const QString at = putBack();
    const QString where = !watched()       ? QStringLiteral("it stays where it is")
                          : at == source_ ? QStringLiteral("it stays in the watched folder")
                                          : QStringLiteral("it waits at ") + shown(at);
    if (unknown)
        return where + (watched() ? QStringLiteral(", and the folder's next run stores its orders only if they are not "
                                                   "stored.")
                                  : QStringLiteral(", and importing it again stores its orders only if they are not "
                                                   "stored."));
    return where + (watched() ? QStringLiteral(" and is read again at the folder's next run.")
                              : QStringLiteral(" and can be imported again."));
}

QString FileImport::foreignText() const
{
    if (foreign_.isEmpty())
        return QString();
    return QStringLiteral(" Another file was put at its place while it was imported; that file was not read and "
                          "waits at ")
           + shown(foreign_) + QStringLiteral(", to be imported on its own.");
}

bool FileImport::take(const QString &target)
{
    if (claimed_)
        return ImportFiles::moveNew(path_, target);
    QString foreign;
    const bool ok = ImportFiles::moveExact(path_, content_, target, &foreign);
    if (!foreign.isEmpty())
        foreign_ = foreign;
    return ok;
}

bool FileImport::removeRead()
{
    if (claimed_)
        return QFile::remove(path_);
    // Renamed first, so that what is removed is the file that was read.
    const QFileInfo info(path_);
    const QString aside = freePath(info.absolutePath(), QStringLiteral(".") + info.fileName() + QStringLiteral(".read"));
    return take(aside) && QFile::remove(aside);
}

void FileImport::run()
{
    // A file whose rows are stored already (the answer to its COMMIT lost, or a
    // copy dropped again) is archived, never stored twice. The answer that
    // counts is given again under the numbering lock.
    const Stored before = identityStored(conn_, identity_);
    if (before == Stored::Unknown)
        return; // the connection's box was shown; the file stays for the next read
    if (before == Stored::Yes) {
        archiveStoredBefore();
        return;
    }
    QVector<QStringList> fields;
    std::optional<Failure> badFrame;
    for (int i = 0; i < lines_.size(); ++i) {
        auto f = parseLine(lines_.at(i), delimiter_);
        if (!f) {
            badFrame = Failure{i + 1, QStringLiteral("Invalid procedure call or argument: the line does not hold "
                                                     "nine fields each followed by the delimiter")};
            break;
        }
        if (const auto fault = lineFault(*f)) {
            badFrame = Failure{i + 1, *fault};
            break;
        }
        fields.append(*f);
    }

    const OrderNumbering::SeriesMode mode = OrderNumbering::seriesMode(login_.seriesType);
    if (!fields.isEmpty() && mode == OrderNumbering::SeriesMode::Unsupported) {
        Platform::MsgBox(QStringLiteral("The specified cheque book series ") + login_.seriesType
                             + QStringLiteral(" is not supported. Please consult your Pelq support team."),
                         Platform::vbInformation, QStringLiteral("Unsupported Series"));
        return;
    }
    // The working branch, where clients are registered and an account type's
    // sent orders are counted, and every branch the lines order for.
    QStringList branches{login_.sortCode};
    for (const QStringList &f : std::as_const(fields))
        branches << f.at(0);

    const ImportFiles::DeferredBrokenBox deferred(conn_);
    for (int attempt = 1;; ++attempt) {
        ImportFiles::beforeAttempt(attempt, conn_);
        if (broken_)
            conn_.dropDeferredBrokenBox();
        broken_.reset();
        // Set again on a connection opened again.
        const End end = ImportFiles::setIsolation(conn_) ? storeOnce(fields, badFrame, branches) : [this] {
            Failure f;
            Statements(conn_).describeFailure(1, &f);
            return abandon(f);
        }();
        if (end == End::Stored)
            break;
        if (end == End::Told)
            return;
        if (attempt == ImportFiles::kAttempts) {
            if (broken_)
                Platform::MsgBox(ImportFiles::brokenEveryTimeText(source_, broken_->reason, waitText()),
                                 Platform::vbExclamation, kErrorTitle);
            else
                Platform::MsgBox(Transaction::busyText() + QStringLiteral("\n\nFile: ") + shown(source_)
                                     + QStringLiteral("\n\nNothing of this file was stored (0 orders); ") + waitText(),
                                 Platform::vbExclamation, kErrorTitle);
            return;
        }
    }
    finish();
}

FileImport::End FileImport::storeOnce(const QVector<QStringList> &fields, const std::optional<Failure> &badFrame,
                                      const QStringList &branches)
{
    rows_.reset();
    statements_.emplace(conn_);
    rows_.emplace(*statements_);
    failure_.reset();
    Failure f;
    if (!ImportFiles::beginLocked(conn_, branches)) {
        statements_->describeFailure(1, &f);
        return abandon(f);
    }
    // Another workstation that took the same file held the lock until its file was in.
    const Stored stored = identityStored(conn_, identity_);
    if (stored == Stored::Yes) {
        conn_.rollbackTrans();
        archiveStoredBefore();
        return End::Told;
    }
    if (stored == Stored::Unknown || !rows_->begin(&f)) {
        statements_->describeFailure(1, &f);
        return abandon(f);
    }
    cancelled_ = false;
    failure_ = fields.isEmpty() ? std::nullopt : planLines(fields);
    if (failure_ && failure_->ended)
        return abandon(*failure_);
    if (cancelled_) {
        reportCancelled();
        return End::Told;
    }
    // The lines before the failing one (or all of them) are stored, each whole.
    if (!rows_->store(&f)) {
        if (f.ended)
            return abandon(f);
        failure_ = f;
    }
    if (!failure_ && badFrame)
        failure_ = badFrame;
    return commit();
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

FileImport::End FileImport::commit()
{
    const QFileInfo info(source_);
    when_ = now();
    archived_.clear();
    if (storedLines() > 0) {
        const QString folder = importArchiveFolder(info.absoluteFilePath(), when_);
        if (QDir().mkpath(folder))
            archived_ = freePath(folder, importArchiveName(info.fileName(), when_));
        if (archived_.isEmpty()) {
            conn_.rollbackTrans();
            Platform::MsgBox(QStringLiteral("Path/File access error: the archive folder below ")
                                 + shown(info.absolutePath()) + QStringLiteral(" could not be made. Nothing of the file ")
                                 + shown(source_) + QStringLiteral(" was stored (0 orders); ") + waitText(),
                             Platform::vbExclamation, kErrorTitle);
            return End::Told;
        }
        // The file and, when it is cut, the part kept in the archive are known from now on.
        bool ok = storeIdentity(conn_, identity_, storedLines(), login_.currentUser);
        if (ok && failure_)
            ok = storeIdentity(conn_,
                               FileIdentity::of(QFileInfo(archived_).fileName(),
                                                content_.left(lineStart(content_, failure_->line))),
                               storedLines(), login_.currentUser);
        if (ok) {
            QStringList ids;
            for (int i = 0; i < std::min(storedLines(), rows_->lineCount()); ++i)
                ids << rows_->pendingOf(i).at(2).toString();
            ok = ImportFiles::writeAudit(conn_, login_.currentUser, source_, ids);
        }
        if (!ok) {
            const bool duplicate = conn_.lastWasDuplicateKey();
            Failure f;
            statements_->describeFailure(storedLines() + 1, &f);
            if (f.busy || (f.broken && conn_.isOpen()))
                return abandon(f);
            conn_.rollbackTrans();
            if (duplicate)
                archiveStoredBefore(); // another workstation stored it meanwhile
            else if (!f.broken)
                Platform::MsgBox(f.reason + QStringLiteral("\n\nNothing of the file ") + shown(source_)
                                     + QStringLiteral(" was stored (0 orders); ") + waitText(),
                                 Platform::vbExclamation, kErrorTitle);
            else
                putBack();
            return End::Told;
        }
    }
    if (conn_.commitTrans())
        return End::Stored;
    if (!conn_.lastWasBroken()) {
        Failure f;
        statements_->describeFailure(storedLines() + 1, &f);
        if (f.busy)
            return abandon(f);
    }
    // A lost answer: the server is asked whether the file is in, and the user told what is true.
    const bool lost = conn_.lastWasBroken();
    const QString words = lost ? Transaction::failureText(conn_) : QString();
    const Stored in = storedLines() > 0 && lost ? identityStored(conn_, identity_) : Stored::No;
    if (in == Stored::Yes) {
        answerLost_ = true;
        return End::Stored;
    }
    if (in == Stored::No && lost && conn_.isOpen()) {
        conn_.rollbackTrans();
        broken_ = Failure{storedLines() + 1, words, true, true};
        return End::Busy;
    }
    conn_.rollbackTrans();
    if (in == Stored::No)
        Platform::MsgBox((lost ? QStringLiteral("The connection to the server broke as the file was being stored; the "
                                                "server was asked, and it holds none of its orders.\n\n")
                               : QString())
                             + QStringLiteral("Nothing of the file ") + shown(source_) + QStringLiteral(" was stored (0 orders); ")
                             + waitText(),
                         Platform::vbExclamation, kErrorTitle);
    else
        Platform::MsgBox(QStringLiteral("The connection to the server broke as the file ") + shown(source_)
                             + QStringLiteral(" was being stored, and the server could not be asked whether its "
                                              "orders are stored; ")
                             + waitText(true),
                         Platform::vbExclamation, kErrorTitle);
    return End::Told;
}

std::optional<Failure> FileImport::planLines(const QVector<QStringList> &fields)
{
    Failure f;
    TextKeys keys;
    LinePlanner planner(*statements_, keys, *rows_, OrderNumbering::seriesMode(login_.seriesType), login_.sortCode,
                        login_.bankInitials, login_.newClient);
    if (!keys.open(*statements_, &f) || !planner.prepare(fields, &f))
        return f;
    ImportFiles::ProgressPace pace;
    for (int i = 0; i < fields.size(); ++i) {
        if (!planner.plan(fields.at(i), i + 1, &f)) {
            rows_->dropLine();
            return f;
        }
        // A few times a second, not per line: the window is told and painted.
        if (pace.due(i + 1, int(fields.size()))) {
            if (progress_.linesDone)
                progress_.linesDone(source_, i + 1, int(fields.size()));
            else if (QCoreApplication::instance()
                     && QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::processEvents();
        }
        if (lineObserver())
            lineObserver()(i + 1, conn_);
        if (progress_.stopRequested && progress_.stopRequested()) {
            cancelled_ = true;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void FileImport::reportCancelled()
{
    conn_.rollbackTrans();
    const QString at = putBack();
    const QString where = !watched()       ? QStringLiteral("it stays where it is and can be imported again.")
                          : at == source_ ? QStringLiteral("it stays in the watched folder")
                                          : QStringLiteral("it waits at ") + shown(at);
    Platform::MsgBox(QStringLiteral("The import of the file ") + shown(source_)
                         + QStringLiteral(" was cancelled. Nothing of it was stored (0 orders); ") + where
                         + (watched() ? QStringLiteral(" and is read again once it changes or the program starts "
                                                       "again.")
                                      : QString()),
                     Platform::vbInformation, QStringLiteral("Import Cancelled"));
}

void FileImport::reportBroken(const Failure &failure)
{
    conn_.rollbackTrans();
    Platform::MsgBox(failure.reason + QStringLiteral("\n\nNothing of the file ") + shown(source_)
                         + QStringLiteral(" was stored (0 orders); ") + waitText(),
                     Platform::vbExclamation, kErrorTitle);
}

bool FileImport::watched() const { return claimed_ || inWatchedFolder(source_); }

QDateTime FileImport::now() const { return clock() ? clock()() : QDateTime::currentDateTime(); }

void FileImport::archiveStoredBefore()
{
    const QFileInfo info(source_);
    const QDateTime when = now();
    const QString folder = importArchiveFolder(info.absoluteFilePath(), when);
    const QString target = QDir().mkpath(folder) ? freePath(folder, importArchiveName(info.fileName(), when)) : QString();
    QString text = QStringLiteral("The orders of the file ") + shown(source_)
                   + QStringLiteral(" are stored already; they were not stored again.");
    if (!target.isEmpty() && take(target))
        text += QStringLiteral(" The file was moved to ") + shown(target) + QLatin1Char('.');
    else if (claimed_)
        text += QStringLiteral(" The file waits at ") + shown(putBack()) + QLatin1Char('.');
    Platform::MsgBox(text + foreignText(), Platform::vbInformation, QStringLiteral("File Already Imported"));
}

void FileImport::archiveEmpty()
{
    const QFileInfo info(source_);
    const QDateTime when = now();
    const QString folder = importArchiveFolder(info.absoluteFilePath(), when);
    const QString target = QDir().mkpath(folder) ? freePath(folder, importArchiveName(info.fileName(), when)) : QString();
    QString text = QStringLiteral("The file ") + shown(source_) + QStringLiteral(" holds no orders; nothing was stored.");
    if (!target.isEmpty() && take(target))
        text += QStringLiteral(" The file was moved to ") + shown(target) + QLatin1Char('.');
    else
        text += QStringLiteral(" It could not be moved to the archive; it waits at ") + shown(putBack())
                + QLatin1Char('.');
    Platform::MsgBox(text + foreignText(), Platform::vbInformation, QStringLiteral("Empty File"));
}

void FileImport::finish()
{
    // Stored: the file leaves its place. Should a move fail, the stored identity
    // keeps the next read from storing it again.
    const QFileInfo info(source_);
    const bool fromWatched = watched();
    const int stored = storedLines();
    if (stored == 0 && !failure_) {
        archiveEmpty();
        return;
    }
    const qsizetype split = failure_ ? lineStart(content_, failure_->line) : content_.size();
    // A file chosen by hand in a folder that another workstation shares may have
    // been archived there by one that waited for this one's lock with the same file.
    const auto gone = [&] { return !claimed_ && foreign_.isEmpty() && !QFileInfo::exists(path_); };
    QString rest;
    bool moved = true;
    if (stored > 0 && !failure_) {
        moved = take(archived_) || gone();
    } else if (stored > 0) {
        const QString restFolder = fromWatched ? failedFolderPath() : info.absolutePath();
        const QString restName =
            fromWatched ? info.fileName() : ImportFiles::restFileName(info.fileName(), failure_->line);
        rest = QDir().mkpath(restFolder) ? freePath(restFolder, restName) : QString();
        moved = writeNew(archived_, content_.left(split)) && writeNew(rest, content_.mid(split))
                && (removeRead() || gone());
    } else if (fromWatched) {
        rest = QDir().mkpath(failedFolderPath()) ? freePath(failedFolderPath(), info.fileName()) : QString();
        moved = !rest.isEmpty() && take(rest);
    }
    const QString lostText = QStringLiteral("The connection to the server broke as the file was being stored; the "
                                            "server was asked, and it holds the file's orders.");
    if (!moved) {
        QString where;
        if (claimed_)
            where = QStringLiteral(" It waits at ") + shown(putBack()) + QLatin1Char('.');
        Platform::MsgBox((answerLost_ ? lostText + QStringLiteral("\n\n") : QString())
                             + QStringLiteral("Path/File access error: the file ") + shown(source_)
                             + QStringLiteral(" could not be moved. ")
                             + (stored > 0 ? QStringLiteral("Its %1 orders are stored and will not be stored again.")
                                                 .arg(stored)
                                           : QStringLiteral("Nothing of it was stored."))
                             + where + foreignText(),
                         Platform::vbExclamation, kErrorTitle);
        return;
    }
    if (!failure_) {
        Platform::MsgBox((answerLost_ ? lostText + QStringLiteral("\n\n") : QString())
                             + QStringLiteral("All %1 orders of the file %2 are stored. The file was moved to %3.")
                                   .arg(stored)
                                   .arg(shown(source_), shown(archived_))
                             + foreignText(),
                         Platform::vbInformation, QStringLiteral("File Imported"));
        return;
    }
    QString text = (answerLost_ ? lostText + QStringLiteral("\n\n") : QString()) + failure_->reason
                   + QStringLiteral("\n\nFile: ") + shown(source_) + QStringLiteral("\nLine: ")
                   + QString::number(failure_->line) + QStringLiteral("\n\n");
    if (stored > 0)
        text += QStringLiteral("The %1 lines before it are stored and kept in ").arg(stored) + shown(archived_)
                + QStringLiteral("; this line and the lines after it are not stored and were moved to ") + shown(rest)
                + QStringLiteral(", to be corrected and imported again.");
    else if (fromWatched)
        text += QStringLiteral("No line of the file is stored. The file was moved to ") + shown(rest)
                + QStringLiteral(" so that it is not read again.");
    else
        text += QStringLiteral("No line of the file is stored. The file stays where it is.");
    Platform::MsgBox(text + foreignText(), Platform::vbExclamation, kErrorTitle);
}

} // namespace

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

bool isRunning() { return running.load(); }

bool claim()
{
    bool expected = false;
    return running.compare_exchange_strong(expected, true);
}

void release() { running.store(false); }

NewClient NewClient::fromSettings()
{
    NewClient c;
    const auto read = [](const char *key, const QString &fallback) {
        const QString value = GenModule::ReadIni(QLatin1String(key), fallback).trimmed();
        return value.isEmpty() ? fallback : value;
    };
    c.accountType = read("ImportAccountType", c.accountType);
    c.currency = read("ImportCurrency", c.currency);
    c.bookSize = read("ImportBookSize", c.bookSize);
    return c;
}

LoginValues LoginValues::current()
{
    return {GenModule::sortCode, GenModule::bankInitials, GenModule::SeriesType, GenModule::currentUser,
            NewClient::fromSettings()};
}

void settleLeftClaims(GenConnectionClass &connection)
{
    for (const QString &folder : ImportFiles::takeLeftFolders()) {
        const QFileInfoList files =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &file : files)
            if (!file.fileName().startsWith(QStringLiteral("owner.lock")) && !settleLeftFile(connection, file))
                break; // the server cannot be asked: the rest waits for the next start too
        ImportFiles::releaseLeftFolder(folder);
    }
}

bool settleLeftFile(GenConnectionClass &connection, const QFileInfo &file)
{
    QString why;
    const auto content = ImportFiles::readChosenFile(file.absoluteFilePath(), &why);
    if (!content)
        return true; // not a file that an import claims; left alone
    const QString name = file.fileName();
    const QString source = watchedFolderPath() + QLatin1Char('/') + name;
    int linesStored = 0;
    const Stored in = identityStored(connection, FileIdentity::of(name, *content), &linesStored);
    if (in == Stored::Unknown)
        return false;
    const QString left = QStringLiteral("The file ") + shown(name) + QStringLiteral(" was left in ")
                         + shown(file.absolutePath())
                         + QStringLiteral(" by an import that did not end (its program was stopped). ");
    if (in == Stored::No) {
        const QString back = freePath(watchedFolderPath(), name);
        if (ImportFiles::moveNew(file.absoluteFilePath(), back))
            Platform::MsgBox(left + QStringLiteral("None of its orders are stored; it was put back at ") + shown(back)
                                 + QStringLiteral(" and is read again at the folder's next run."),
                             Platform::vbInformation, QStringLiteral("Import Not Finished"));
        return true;
    }
    const QDateTime when = clock() ? clock()() : QDateTime::currentDateTime();
    const QString folder = importArchiveFolder(source, when);
    const QString archived = QDir().mkpath(folder) ? freePath(folder, importArchiveName(name, when)) : QString();
    const int lines = int(withoutBlankEnd(splitLines(Platform::decodeCp1252(*content))).size());
    QString text;
    if (linesStored >= lines) {
        if (archived.isEmpty() || !ImportFiles::moveNew(file.absoluteFilePath(), archived))
            return true; // its orders are in: moved at the next start
        text = QStringLiteral("Its %1 orders are stored; it was moved to %2.").arg(lines).arg(shown(archived));
    } else {
        // Stopped at a bad line: the lines before it are in, the others are set aside.
        const qsizetype split = lineStart(*content, linesStored + 1);
        const QString rest = QDir().mkpath(failedFolderPath()) ? freePath(failedFolderPath(), name) : QString();
        if (archived.isEmpty() || rest.isEmpty() || !writeNew(archived, content->left(split))
            || !writeNew(rest, content->mid(split)) || !QFile::remove(file.absoluteFilePath()))
            return true;
        text = QStringLiteral("Its first %1 lines are stored and kept in %2; the lines after them are not stored and "
                              "were moved to %3, to be corrected and imported again.")
                   .arg(linesStored)
                   .arg(shown(archived), shown(rest));
    }
    Platform::MsgBox(left + text, Platform::vbInformation, QStringLiteral("Import Not Finished"));
    return true;
}

bool leftClaimsExist() { return ImportFiles::leftFoldersExist(); }

void settleLeftClaims()
{
    if (!leftClaimsExist())
        return;
    GenConnectionClass connection;
    settleLeftClaims(connection);
}

void importFile(const QString &path, const QString &delimiter, const LoginValues &login, WhenGone whenGone,
                const Progress &progress)
{
    GenConnectionClass connection;
    // What a killed run left is settled before this program claims a file of its own.
    settleLeftClaims(connection);
    QString readPath = path;
    // A link, a device or a pipe is not claimed: it is refused where it stands.
    const QFileInfo info(path);
    const bool claim = !path.isEmpty() && inWatchedFolder(path)
                       && (!info.exists() || (info.isFile() && !info.isSymLink()));
    if (claim) {
        bool gone = false;
        readPath = ImportFiles::claimFile(path, &gone);
        if (readPath.isEmpty()) {
            if (gone && whenGone == WhenGone::Quiet)
                return; // another program took it
            Platform::MsgBox(gone ? QStringLiteral("File not found")
                                  : QStringLiteral("Path/File access error: the file ") + shown(path)
                                        + QStringLiteral(" could not be moved into ") + shown(ImportFiles::claimFolder())
                                        + QStringLiteral(" to be imported; it stays where it is."),
                             Platform::vbExclamation, kErrorTitle);
            return;
        }
    }
    QString why;
    const auto read = ImportFiles::readChosenFile(readPath, &why);
    if (!read) {
        if (claim)
            ImportFiles::moveNew(readPath, freePath(QFileInfo(path).absolutePath(), QFileInfo(path).fileName()));
        if (path.isEmpty() || !QFileInfo::exists(path))
            Platform::MsgBox(QStringLiteral("File not found"), Platform::vbExclamation, kErrorTitle);
        else
            Platform::MsgBox(QStringLiteral("The file ") + shown(path) + QStringLiteral(" was not read: ") + why
                                 + QStringLiteral(". Nothing of it was stored (0 orders)."),
                             Platform::vbExclamation, kErrorTitle);
        return;
    }
    FileImport file(connection, path, readPath, claim, delimiter, *read, login, progress);
    try {
        file.run();
    } catch (const VbError &e) {
        connection.rollbackTrans();
        Platform::MsgBox(e.description + QStringLiteral("\n\nNothing of the file ") + shown(path)
                             + QStringLiteral(" was stored (0 orders)."),
                         Platform::vbExclamation, kErrorTitle);
    }
    // Not stored, or not known to be (its box was shown): back where it was found.
    file.putBack();
}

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
    if (!claim())
        return QString();
    struct Held {
        ~Held() { release(); }
    } held;
    importFile(path, delimiter, LoginValues::current());
    return QString();
}

} // namespace GenModule
