// One file without series: framed into lines, planned line by line and stored
// in one transaction, then archived (or, from the watched folder, set aside).
#include "dispatch/ImportWithoutSeries.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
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
    std::optional<Failure> planLines(const QVector<QStringList> &fields);
    void finish(const std::optional<Failure> &failure);
    void reportBroken(const Failure &failure);
    void archiveStoredBefore();
    bool watched() const;
    QDateTime now() const;

    GenConnectionClass &conn_;
    const LoginValues login_;
    QString path_, delimiter_;
    QByteArray content_;
    QStringList lines_;
    FileIdentity identity_;
    Statements statements_{conn_};
    RowWriter rows_{statements_};
};

void FileImport::run()
{
    // A file whose rows are stored already (the answer to its COMMIT lost, or a
    // copy dropped again) is archived, never stored twice.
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
                                                     "nine fields each followed by the delimiter"),
                               false};
            break;
        }
        if (const auto fault = lineFault(*f)) {
            badFrame = Failure{i + 1, *fault, false};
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

    // Row locks only, no gap locks, while window events run between lines.
    conn_.GetRecordSet(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    if (!conn_.beginTrans()) {
        Failure f;
        statements_.describeFailure(1, &f);
        reportBroken(f);
        return;
    }
    std::optional<Failure> failure = fields.isEmpty() ? std::nullopt : planLines(fields);
    if (failure && failure->broken) {
        reportBroken(*failure);
        return;
    }
    // The lines before the failing one (or all of them) are stored, each whole.
    Failure stored;
    if (!rows_.store(&stored)) {
        if (stored.broken) {
            reportBroken(stored);
            return;
        }
        failure = stored;
    }
    if (!failure && badFrame)
        failure = badFrame;
    finish(failure);
}

std::optional<Failure> FileImport::planLines(const QVector<QStringList> &fields)
{
    Failure f;
    TextKeys keys;
    LinePlanner planner(statements_, keys, rows_, OrderNumbering::seriesMode(login_.seriesType), login_.sortCode,
                        login_.bankInitials);
    if (!keys.open(statements_, &f) || !planner.prepare(fields, &f))
        return f;
    for (int i = 0; i < fields.size(); ++i) {
        if (!planner.plan(fields.at(i), i + 1, &f)) {
            rows_.dropLine();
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

void FileImport::finish(const std::optional<Failure> &failure)
{
    // Another workstation that took the same file at the same time stored it
    // meanwhile, and a row of ours clashed with one of its rows: the file is not
    // at fault and must not be set aside as if it were.
    if (failure && identityStored(conn_, identity_) == Stored::Yes) {
        conn_.rollbackTrans();
        archiveStoredBefore();
        return;
    }
    const QFileInfo info(path_);
    const bool fromWatched = watched();
    const QDateTime when = now();
    // The lines stored: all, or those before the failing one.
    const int storedLines = failure ? failure->line - 1 : int(lines_.size());
    const qsizetype split = failure ? lineStart(content_, failure->line) : content_.size();
    const QByteArray storedPart = content_.left(split);

    QString archived, rest;
    if (storedLines > 0) {
        const QString folder = importArchiveFolder(info.absoluteFilePath(), when);
        if (QDir().mkpath(folder))
            archived = freePath(folder, importArchiveName(info.fileName(), when));
        if (archived.isEmpty()) {
            conn_.rollbackTrans();
            Platform::MsgBox(QStringLiteral("Path/File access error: the archive folder below ")
                                 + QDir::toNativeSeparators(info.absolutePath())
                                 + QStringLiteral(" could not be made. Nothing of the file ")
                                 + QDir::toNativeSeparators(path_) + QStringLiteral(" was stored."),
                             Platform::vbExclamation, kErrorTitle);
            return;
        }
        // The file and, when it is cut, the part kept in the archive are known from now on.
        bool ok = storeIdentity(conn_, identity_, storedLines, login_.currentUser);
        if (ok && failure)
            ok = storeIdentity(conn_, FileIdentity::of(QFileInfo(archived).fileName(), storedPart), storedLines,
                               login_.currentUser);
        if (!ok) {
            const bool duplicate = conn_.lastWasDuplicateKey();
            conn_.rollbackTrans();
            if (duplicate)
                archiveStoredBefore(); // another workstation stored it meanwhile
            else if (!conn_.lastWasBroken())
                Platform::MsgBox(conn_.lastError().text() + QStringLiteral("\n\nNothing of the file ")
                                     + QDir::toNativeSeparators(path_)
                                     + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                                 Platform::vbExclamation, kErrorTitle);
            return;
        }
    }
    if (!conn_.commitTrans()) {
        // A lost answer: the server is asked whether the file is in.
        const Stored in = storedLines > 0 && conn_.lastWasBroken() ? identityStored(conn_, identity_) : Stored::No;
        if (in != Stored::Yes) {
            if (in == Stored::No) {
                conn_.rollbackTrans();
                Platform::MsgBox(QStringLiteral("Nothing of the file ") + QDir::toNativeSeparators(path_)
                                     + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                                 Platform::vbExclamation, kErrorTitle);
            }
            return; // Unknown: it stays, and the next read asks again
        }
    }

    // Stored: the file leaves its place. Should a move fail, the stored identity
    // keeps the next read from storing it again.
    bool moved = true;
    if (storedLines > 0 && !failure) {
        moved = QFile::rename(info.absoluteFilePath(), archived);
    } else if (storedLines > 0) {
        const QString restFolder = fromWatched ? failedFolderPath() : info.absolutePath();
        const QString restName =
            fromWatched ? info.fileName() : ImportFiles::restFileName(info.fileName(), failure->line);
        rest = QDir().mkpath(restFolder) ? freePath(restFolder, restName) : QString();
        moved = writeNew(archived, storedPart) && writeNew(rest, content_.mid(split))
                && QFile::remove(info.absoluteFilePath());
    } else if (fromWatched) {
        rest = QDir().mkpath(failedFolderPath()) ? freePath(failedFolderPath(), info.fileName()) : QString();
        moved = !rest.isEmpty() && QFile::rename(info.absoluteFilePath(), rest);
    }
    if (!moved) {
        Platform::MsgBox(QStringLiteral("Path/File access error: the file ") + QDir::toNativeSeparators(path_)
                             + QStringLiteral(" could not be moved. ")
                             + (storedLines > 0 ? QStringLiteral("Its orders are stored and will not be stored again.")
                                                : QStringLiteral("Nothing of it was stored.")),
                         Platform::vbExclamation, kErrorTitle);
        return;
    }
    if (!failure)
        return;
    QString text = failure->reason + QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(path_)
                   + QStringLiteral("\nLine: ") + QString::number(failure->line) + QStringLiteral("\n\n");
    if (storedLines > 0)
        text += QStringLiteral("The lines before it are stored and kept in ") + QDir::toNativeSeparators(archived)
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
