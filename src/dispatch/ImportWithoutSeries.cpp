// One file without series: framed into lines, planned line by line and stored
// in one transaction, then archived (or, from the watched folder, set aside).
// The transaction takes the numbering lock of the branches the file touches
// first; when the server ends it (a deadlock, a lock wait), the file is planned
// and stored again from its start.
#include "dispatch/ImportWithoutSeries.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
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

class FileImport {
public:
    FileImport(GenConnectionClass &connection, QString path, QString delimiter, QByteArray content, LoginValues login)
        : conn_(connection), login_(std::move(login)), path_(std::move(path)), delimiter_(std::move(delimiter)),
          content_(std::move(content)),
          lines_(splitLines(Platform::decodeCp1252(content_))),
          identity_(FileIdentity::of(QFileInfo(path_).fileName(), content_))
    {
    }
    void run();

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
    bool watched() const;
    QDateTime now() const;
    int storedLines() const { return failure_ ? failure_->line - 1 : int(lines_.size()); }

    GenConnectionClass &conn_;
    const LoginValues login_;
    QString path_, delimiter_;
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
};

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

    // Row locks only, no gap locks, while window events run between lines.
    conn_.GetRecordSet(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    for (int attempt = 1;; ++attempt) {
        ImportFiles::beforeAttempt(attempt, conn_);
        const End end = storeOnce(fields, badFrame, branches);
        if (end == End::Stored)
            break;
        if (end == End::Told)
            return;
        if (attempt == ImportFiles::kAttempts) {
            Platform::MsgBox(Transaction::busyText() + QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(path_)
                                 + QStringLiteral("\n\nNothing of this file was stored; ")
                                 + (watched() ? QStringLiteral("it stays in the watched folder and is read again "
                                                               "at the folder's next run.")
                                              : QStringLiteral("it stays where it is and can be imported again.")),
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
    failure_ = fields.isEmpty() ? std::nullopt : planLines(fields);
    if (failure_ && failure_->ended)
        return abandon(*failure_);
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
    if (!failure.busy) {
        reportBroken(failure);
        return End::Told;
    }
    conn_.rollbackTrans();
    return End::Busy;
}

FileImport::End FileImport::commit()
{
    const QFileInfo info(path_);
    when_ = now();
    archived_.clear();
    if (storedLines() > 0) {
        const QString folder = importArchiveFolder(info.absoluteFilePath(), when_);
        if (QDir().mkpath(folder))
            archived_ = freePath(folder, importArchiveName(info.fileName(), when_));
        if (archived_.isEmpty()) {
            conn_.rollbackTrans();
            Platform::MsgBox(QStringLiteral("Path/File access error: the archive folder below ")
                                 + QDir::toNativeSeparators(info.absolutePath())
                                 + QStringLiteral(" could not be made. Nothing of the file ")
                                 + QDir::toNativeSeparators(path_) + QStringLiteral(" was stored."),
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
        if (!ok) {
            const bool duplicate = conn_.lastWasDuplicateKey();
            Failure f;
            statements_->describeFailure(storedLines() + 1, &f);
            if (f.busy)
                return abandon(f);
            conn_.rollbackTrans();
            if (duplicate)
                archiveStoredBefore(); // another workstation stored it meanwhile
            else if (!f.broken)
                Platform::MsgBox(f.reason + QStringLiteral("\n\nNothing of the file ") + QDir::toNativeSeparators(path_)
                                     + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                                 Platform::vbExclamation, kErrorTitle);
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
    // A lost answer: the server is asked whether the file is in.
    const Stored in = storedLines() > 0 && conn_.lastWasBroken() ? identityStored(conn_, identity_) : Stored::No;
    if (in == Stored::Yes)
        return End::Stored;
    if (in == Stored::No) {
        conn_.rollbackTrans();
        Platform::MsgBox(QStringLiteral("Nothing of the file ") + QDir::toNativeSeparators(path_)
                             + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                         Platform::vbExclamation, kErrorTitle);
    }
    return End::Told; // Unknown: it stays, and the next read asks again
}

std::optional<Failure> FileImport::planLines(const QVector<QStringList> &fields)
{
    Failure f;
    TextKeys keys;
    LinePlanner planner(*statements_, keys, *rows_, OrderNumbering::seriesMode(login_.seriesType), login_.sortCode,
                        login_.bankInitials);
    if (!keys.open(*statements_, &f) || !planner.prepare(fields, &f))
        return f;
    for (int i = 0; i < fields.size(); ++i) {
        if (!planner.plan(fields.at(i), i + 1, &f)) {
            rows_->dropLine();
            return f;
        }
        if (lineObserver())
            lineObserver()(i + 1, conn_);
        // Off the window's thread there is no window to keep alive.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents();
    }
    return std::nullopt;
}

void FileImport::reportBroken(const Failure &failure)
{
    conn_.rollbackTrans();
    Platform::MsgBox(failure.reason + QStringLiteral("\n\nNothing of the file ") + QDir::toNativeSeparators(path_)
                         + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                     Platform::vbExclamation, kErrorTitle);
}

bool FileImport::watched() const
{
    return QFileInfo(QFileInfo(path_).absolutePath()).canonicalFilePath()
           == QFileInfo(watchedFolderPath()).canonicalFilePath();
}

QDateTime FileImport::now() const { return clock() ? clock()() : QDateTime::currentDateTime(); }

void FileImport::archiveStoredBefore()
{
    const QFileInfo info(path_);
    const QDateTime when = now();
    const QString folder = importArchiveFolder(info.absoluteFilePath(), when);
    const QString target = QDir().mkpath(folder) ? freePath(folder, importArchiveName(info.fileName(), when)) : QString();
    QString text = QStringLiteral("The orders of the file ") + QDir::toNativeSeparators(path_)
                   + QStringLiteral(" are stored already; they were not stored again.");
    if (!target.isEmpty() && QFile::rename(info.absoluteFilePath(), target))
        text += QStringLiteral(" The file was moved to ") + QDir::toNativeSeparators(target) + QLatin1Char('.');
    Platform::MsgBox(text, Platform::vbInformation, QStringLiteral("File Already Imported"));
}

void FileImport::finish()
{
    // Stored: the file leaves its place. Should a move fail, the stored identity
    // keeps the next read from storing it again. A workstation that waited for
    // this one's lock with the same file finds it stored when the lock is free,
    // and may have moved it to the archive already.
    const QFileInfo info(path_);
    const bool fromWatched = watched();
    const int stored = storedLines();
    const qsizetype split = failure_ ? lineStart(content_, failure_->line) : content_.size();
    const auto gone = [&] { return !QFileInfo::exists(info.absoluteFilePath()); };
    QString rest;
    bool moved = true;
    if (stored > 0 && !failure_) {
        moved = QFile::rename(info.absoluteFilePath(), archived_) || gone();
    } else if (stored > 0) {
        const QString restFolder = fromWatched ? failedFolderPath() : info.absolutePath();
        const QString restName =
            fromWatched ? info.fileName() : ImportFiles::restFileName(info.fileName(), failure_->line);
        rest = QDir().mkpath(restFolder) ? freePath(restFolder, restName) : QString();
        moved = writeNew(archived_, content_.left(split)) && writeNew(rest, content_.mid(split))
                && (QFile::remove(info.absoluteFilePath()) || gone());
    } else if (fromWatched) {
        rest = QDir().mkpath(failedFolderPath()) ? freePath(failedFolderPath(), info.fileName()) : QString();
        moved = !rest.isEmpty() && QFile::rename(info.absoluteFilePath(), rest);
    }
    if (!moved) {
        Platform::MsgBox(QStringLiteral("Path/File access error: the file ") + QDir::toNativeSeparators(path_)
                             + QStringLiteral(" could not be moved. ")
                             + (stored > 0 ? QStringLiteral("Its orders are stored and will not be stored again.")
                                           : QStringLiteral("Nothing of it was stored.")),
                         Platform::vbExclamation, kErrorTitle);
        return;
    }
    if (!failure_)
        return;
    QString text = failure_->reason + QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(path_)
                   + QStringLiteral("\nLine: ") + QString::number(failure_->line) + QStringLiteral("\n\n");
    if (stored > 0)
        text += QStringLiteral("The lines before it are stored and kept in ") + QDir::toNativeSeparators(archived_)
                + QStringLiteral("; this line and the lines after it are not stored and were moved to ")
                + QDir::toNativeSeparators(rest) + QStringLiteral(", to be corrected and imported again.");
    else if (fromWatched)
        text += QStringLiteral("No line of the file is stored. The file was moved to ") + QDir::toNativeSeparators(rest)
                + QStringLiteral(" so that it is not read again.");
    else
        text += QStringLiteral("No line of the file is stored. The file stays where it is.");
    Platform::MsgBox(text, Platform::vbExclamation, kErrorTitle);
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

LoginValues LoginValues::current()
{
    return {GenModule::sortCode, GenModule::bankInitials, GenModule::SeriesType, GenModule::currentUser};
}

void importFile(const QString &path, const QString &delimiter, const LoginValues &login)
{
    QString why;
    const auto read = ImportFiles::readChosenFile(path, &why);
    if (!read) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            Platform::MsgBox(QStringLiteral("File not found"), Platform::vbExclamation, kErrorTitle);
        else
            Platform::MsgBox(QStringLiteral("The file ") + QDir::toNativeSeparators(path)
                                 + QStringLiteral(" was not read: ") + why + QLatin1Char('.'),
                             Platform::vbExclamation, kErrorTitle);
        return;
    }
    const QByteArray &content = *read;
    GenConnectionClass connection;
    try {
        FileImport(connection, path, delimiter, content, login).run();
    } catch (const VbError &e) {
        connection.rollbackTrans();
        Platform::MsgBox(e.description, Platform::vbExclamation, kErrorTitle);
    }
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
